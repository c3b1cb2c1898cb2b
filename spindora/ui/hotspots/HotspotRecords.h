// The hotspot editor's records of point and polygon hotspots. The editor reads them from the
// project's "hotspots" node once, the point/polygon view and the editor's fields change them, and
// the editor writes them back on OK. Coordinates are pixels of the unprocessed picture of the cell
// they belong to (not relative to the crop).
//
// Ownership: a record owns its positions, cells and polygons; the records themselves are held by
// HotspotImageWidget's lists and deleted by the editor. GUI thread only.
#pragma once

#include <QList>
#include <QPolygon>
#include <QString>

#include <memory>
#include <vector>

// One position of a point hotspot: the cell and the place in its picture.
struct PointHotspotPosition {
    int column = 0;
    int row = 0;
    int state = 0;
    int x = 0;
    int y = 0;

    bool inCell(int c, int r, int s) const { return column == c && row == r && state == s; }
};

struct PointHotspot {
    QString id;
    QString title;
    QString url;
    QString target;
    QString skinId;
    // At most one entry per cell is the rule of the editor, but files may hold more; every one
    // is kept and shown.
    std::vector<std::unique_ptr<PointHotspotPosition>> positions;
};

// The polygons of a polygon hotspot on one cell.
struct PolyHotspotCell {
    int column = 0;
    int row = 0;
    int state = 0;
    std::vector<std::unique_ptr<QPolygon>> polygons;

    bool inCell(int c, int r, int s) const { return column == c && row == r && state == s; }
};

struct PolyHotspot {
    QString id;
    QString title;
    QString url;
    QString target;
    QString skinId;
    bool reuseColumn = false; // "Reuse in all columns": shown in every column of the cell's row
    bool reuseRow = false;    // "Reuse in all rows": shown in every row of the cell's column
    bool reuseState = false;  // "Reuse for state": shown in every cell of the cell's state
    std::vector<std::unique_ptr<PolyHotspotCell>> cells;

    // Whether cell entry e is shown in cell (c, r, s): its own cell, or reused there.
    bool cellVisible(const PolyHotspotCell& e, int c, int r, int s) const
    {
        return e.inCell(c, r, s) || (e.column == c && reuseRow) || (e.row == r && reuseColumn) ||
               (e.state == s && reuseState);
    }
};

// Mask polygons: the record that the editors and the processing chain pass around, the choice of
// the polygons that apply to one cell, and the one-bit mask picture of a cell.
#pragma once

#include "spindora/core/TwPolygonText.h"

#include <QImage>
#include <QPointF>
#include <QPolygon>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

class RtvConfigObjectMaskPoly;
class RtvConfigObjectMasks;

// One mask polygon, copied from its node. Lists of records (QVector of pointers) own their
// records: they are deleted before a list is refilled or dropped.
struct TwMaskPoly {
    QPolygon polygon;  // vertices in picture pixels of the cell it was drawn on
    QString id;        // identifier of the mask polygon node
    int column = 0;
    int row = 0;
    int state = 0;
    bool reuseColumn = false;
    bool reuseRow = false;
    bool reuseState = false;
};

// Whether the polygon of the node applies to the cell (column, row, state):
// - the node's own cell;
// - "reuserow": every row of the node's column, in every state;
// - "reusecolumn": every column of the node's row, in every state;
// - "reusestate": the node's column and row in every state (the editor offers the flag as
//   "Reuse in all states").
bool maskPolyApplies(const RtvConfigObjectMaskPoly* node, int column, int row, int state);

// Deletes the records of list, empties it and appends a record for every polygon of the masks
// node that applies to the cell, in list order. A null masks node leaves the list empty.
void collectMaskPolygons(QVector<TwMaskPoly*>& list, const RtvConfigObjectMasks* masks, int column, int row,
                         int state);

// Deletes the records of list and empties it.
void clearMaskPolygons(QVector<TwMaskPoly*>& list);

// The one-bit mask for a processed picture of the given size, set pixels masked: the polygons
// filled (odd-even rule) after mapping each vertex p to scale * (p - offset) - cropRect.topLeft(),
// then a one-pixel line along every border that the masks node selects ("maskleft", "masktop",
// "maskright", "maskbottom"). A null image for an empty size.
QImage renderMaskImage(const QVector<TwMaskPoly*>& polygons, const RtvConfigObjectMasks* masks, const QSize& size,
                       const QRect& cropRect, float scale, const QPointF& offset);

// The picture view of the hotspot editor's point/polygon page: the picture of one cell with the
// point markers and hotspot polygons placed on it. The user selects a hotspot by clicking it,
// drags point markers and polygon vertices, inserts a vertex by pressing on an edge, removes one
// with a right click, places a point or starts a polygon with a double click, removes the current
// hotspot's geometry from the shown cell with Delete, and drops tour nodes
// ("globara/node_details") to create or move point hotspots.
//
// The view holds the editor's records in pointHotspots and polyHotspots (owning them); the editor
// reads and writes them and the current hotspots directly and repaints the view after a change.
// Every change the view makes itself is announced (currentHotspotChanged, pointHSDataUpdated), and
// a change of the current hotspot beforehand too (currentHotspotAboutToChange).
// Hits are tested in picture pixels with tolerances of 6 / zoom (vertices, closing a polygon) and
// 16 / zoom (point markers). GUI thread only.
#pragma once

#include "spindora/ui/hotspots/HotspotRecords.h"
#include "spindora/ui/imageprocessing/ImageWidget.h"

#include <QImage>

#include <memory>
#include <vector>

class HotspotImageWidget : public ImageWidget {
    Q_OBJECT
public:
    // The MIME type of tour nodes dragged from the tour editor; the payload is XML whose first
    // "node" element names the node in its "nodeId" attribute ("{hall}") and may hold a "title".
    static const char* const nodeMimeType;

    HotspotImageWidget(TwObjectProject* project, QWidget* parent = nullptr);
    ~HotspotImageWidget() override;

    std::vector<std::unique_ptr<PointHotspot>> pointHotspots;
    std::vector<std::unique_ptr<PolyHotspot>> polyHotspots;
    // At most one of the two is set.
    PointHotspot* currentPointHotspot = nullptr;
    PolyHotspot* currentPolyHotspot = nullptr;
    bool showColumnHints = false;
    bool showRowHints = false;

    // Removes a record from its list and destroys it; the current hotspot is cleared when it is
    // that record. Nothing when the record is not listed.
    void removePointHotspot(PointHotspot* hotspot);
    void removePolyHotspot(PolyHotspot* hotspot);
    // Shown cell's point position of a hotspot, or null.
    PointHotspotPosition* positionInShownCell(const PointHotspot* hotspot) const;

    // State of the mouse, for the editor and tests.
    bool isCreatingPolygon() const { return m_drawingPolygon; }
    bool isDraggingPoint() const { return m_draggingPoint; }
    bool isDraggingVertex() const { return m_draggingVertex; }
    QPolygon* editPolygon() const { return m_editPolygon; }

    // Where a point of the shown cell's picture lies in widget coordinates (the inverse of the
    // picture position of a mouse event, up to rounding).
    QPoint widgetPosition(const QPoint& picturePos) const;

signals:
    // While the hotspot that was current still is: what was typed into the editor's fields belongs
    // to it, and a drop takes no focus from the field, so its text is taken here.
    void currentHotspotAboutToChange();
    void currentHotspotChanged();
    // A dropped node names a point hotspot that does not exist: the editor creates it with this
    // id, lists it and makes it current before the emission returns.
    void createPointHotspot(QString id);
    void pointHSDataUpdated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Makes one of them (or none) current, announced before and after.
    void makeCurrent(PointHotspot* point, PolyHotspot* poly);
    QPoint picturePosition(const QPoint& widgetPos) const;
    // The square of size 2 h centred on picture point p of the shown cell, in painter
    // coordinates.
    QRect markerRect(int x, int y, int h) const;
    void finishPolygon();
    PolyHotspotCell* polyCellForCurrentImage() const;
    bool pressOnCurrentPolygon(const QPoint& p, Qt::MouseButton button);

    TwObjectProject* m_project;
    QImage m_blueMarker;
    QImage m_redMarker;
    QImage m_greyMarker;
    bool m_draggingPoint = false;
    bool m_drawingPolygon = false;
    bool m_draggingVertex = false;
    int m_draggedVertex = -1;
    QPoint m_rubberBandPoint;
    QPolygon* m_editPolygon = nullptr;
    PolyHotspotCell* m_editCell = nullptr;
};

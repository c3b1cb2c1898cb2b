// The canvas of the image editors: paints the visible image that its scroll frame
// (TwObjectImageViewer) produced for the shown part of the picture, draws the editing overlays
// (crop frame with handles and grid, offset frames, mask polygons, guides, the helper picture)
// and turns mouse and key input into edit requests. It never changes the project: every finished
// edit leaves as a signal with deltas or a changed polygon record, which the window turns into an
// undo command before it tells the canvas to reload.
//
// Coordinates: picture pixels (of the source picture), zoomed picture pixels (times zoom) and
// widget pixels. The canvas is the picture at zoom with margin on every side. In the full-picture
// tools (crop, or with the transform enabled the crop-position, offset and dewobble tools) a widget
// point (wx, wy) lies at the zoomed position (wx - margin + scrollX * zoom, ...); otherwise the
// view shows the cell's crop rectangle c only and the point lies at ((scrollX + c.left) * zoom +
// wx - margin, ...).
//
// The scroll frame writes the public state (zoom, scroll, image placement and size, tool flags)
// directly. The images and guides are borrowed; the mask polygon records are owned.
// User-interface thread only.
#pragma once

#include "spindora/ui/imageprocessing/DewobbleType.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QVector>
#include <QWidget>

class QCursor;
class QPainter;
class RtvConfigObjectImageProcessing;
class TwImage;
class TwObjectProject;
struct Guide;
struct TwMaskPoly;

class ImageWidget : public QWidget {
    Q_OBJECT
public:
    // Which part of the crop frame a crop drag holds.
    enum class CropGrab { None, TopLeft, TopRight, BottomLeft, BottomRight, Top, Left, Right, Bottom, Inside };
    // Seven values of the dewobble node of the shown row and state.
    struct DewobbleValues {
        int anchorImage = 0;
        int majorOffX = 0;
        int majorOffY = 0;
        int minorOffX = 0;
        int minorOffY = 0;
        int rowOffX = 0;
        int rowOffY = 0;
    };

    ImageWidget(TwObjectProject* project, QWidget* parent);
    ~ImageWidget() override;

    // The image to paint (owned by the scroll frame).
    void setVisibleImage(TwImage* image);
    TwImage* visibleImage() const { return m_visibleImage; }
    // The helper picture of the offset tools; every pixel that is not fully transparent gets the
    // alpha helperAlpha.
    void setBackImage(TwImage* image);
    TwImage* backImage() const { return m_backImage; }

    void loadDewobbleData();
    void loadIndividualOffset();
    // Refills the polygons of the shown cell, keeping the selection by id (a selection whose
    // polygon is gone is announced as cleared).
    void reloadMaskPolygons();
    // The crop rectangle of a cell (the shown one for row -1) in picture pixels, moved by the
    // cell's total offset; the whole picture when cropping is off. With clamp, right and bottom
    // stay inside the picture.
    QRect cellCropRect(bool clamp, int row = -1, int column = -1, int state = -1) const;
    // Widget point to picture position, limited to the picture (full-picture tools) or the cell's
    // crop; zoomed pixels, or picture pixels with divide.
    void toImagePos(int* x, int* y, int wx, int wy, bool divide) const;
    // Whether the whole picture is shown (crop tool, or a transform tool with the transform on).
    bool fullPictureView() const;
    QRect cropFrameRect() const;
    QRect scaledCropRect() const;
    static bool polygonContains(const QPolygon& points, int x, int y);
    bool nearSegment(const QPoint& a, const QPoint& b, const QPoint& p) const;
    void drawMaskPolygon(const QPolygon& points, bool selected, bool withRubberBand, QPainter* painter, int row = -1,
                         int column = -1, int state = -1);

    void addGuide(Guide* guide);
    void moveGuide(const QString& id, double position);
    void removeGuide(const QString& id);
    const QVector<Guide*>& guides() const { return m_guides; }

    const QVector<TwMaskPoly*>& maskPolygons() const { return m_maskPolygons; }
    TwMaskPoly* selectedPolygon() const { return m_selectedPolygon; }
    bool isDrawingPolygon() const { return m_drawingPolygon; }
    QRect cropRect() const { return m_cropRect; }
    CropGrab cropGrab() const { return m_grab; }
    int offsetX() const { return m_offsetX; }
    int offsetY() const { return m_offsetY; }
    DewobbleValues dewobbleValues() const { return m_dewobble; }
    QPoint helperOffset1() const { return m_helperOffset1; }
    QPoint helperOffset2() const { return m_helperOffset2; }
    int helperRow() const { return m_helperRow; }
    int helperColumn() const { return m_helperColumn; }

    // Written by the scroll frame and the window.
    TwImage* sourceImage = nullptr;
    int helperAlpha = 51;
    int margin = 20;
    int imageWidth = 0;
    int imageHeight = 0;
    float zoom = 1.0f;
    int scrollX = 0;
    int scrollY = 0;
    int imageTop = 20;
    int imageLeft = 20;
    bool eyedropperMode = false;
    bool cropMode = false;
    bool cropTransformMode = false;
    bool maskMode = false;
    bool indTransMode = false;
    bool dewobbleMode = false;
    DewobbleType dewobbleType = DewobbleMajor;
    int row = 0;
    int column = 0;
    int state = 0;
    bool showGuides = false;

signals:
    void signalCropChanged(int dx, int dy, int dwidth, int dheight);
    void signalCropChanging(QRect cropRect);
    void signalCropFinished();
    void signalCreateMaskPoly(TwMaskPoly* maskPoly);
    void signalDeleteMaskPoly(TwMaskPoly* maskPoly);
    void signalModifyMaskPoly(TwMaskPoly* maskPoly);
    void signalMaskPolySelected(TwMaskPoly* maskPoly);
    void signalIndTransChanged(int dx, int dy, int row, int column, int state);
    void signalDewobbleTransformChanged(int row, int state, int dMajorX, int dMajorY, int dMinorX, int dMinorY,
                                        int dRowX, int dRowY);
    void signalDewobbleChanged();
    void signalIndOffChanged();
    void signalColorSampled(QColor originalColor, QColor processedColor);

public slots:
    void slotCropChanged();
    void slotIndTransChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    RtvConfigObjectImageProcessing* processing() const;
    bool cropEnabled() const;
    bool transformEnabled() const;
    bool masksEnabled() const;
    bool noToolActive() const;
    bool cropToolActive() const;
    void sampleColor(QMouseEvent* event);
    void finishMaskPolygon();
    void dragCrop(const QPoint& p, Qt::KeyboardModifiers modifiers);
    CropGrab handleAt(const QPoint& p) const;
    void hoverCrop(const QPoint& p);
    // The cell's offset of the shown cell (dewobble + row + individual) and of the dewobble pair.
    QPoint wholeOffset() const;
    QPoint dewobblePair() const;
    void setDewobblePair(const QPoint& pair);
    void drawCropShade(QPainter& painter, const QRect& r);
    void drawCropGrid(QPainter& painter, const QRect& r);
    void drawOffsetShade(QPainter& painter, const QRect& r, int dx, int dy, bool strong);
    void drawGuides(QPainter& painter);
    // Picture x or y to painter coordinate in the current view.
    int mapX(double x) const;
    int mapY(double y) const;

    TwObjectProject* m_project;
    TwImage* m_visibleImage = nullptr;
    TwImage* m_backImage = nullptr;
    QRect m_cropRect;
    QRect m_dragStartCropRect;
    CropGrab m_grab = CropGrab::None;
    bool m_offsetDragging = false;
    bool m_dewobbleDragging = false;
    QPoint m_pressPos;
    bool m_drawingPolygon = false;
    QPoint m_rubberBandPoint;
    QImage m_vertexHandleImage;
    int m_offsetX = 0;
    int m_offsetY = 0;
    int m_dragStartOffsetX = 0;
    int m_dragStartOffsetY = 0;
    int m_helperRow = 0;
    int m_helperColumn = 0;
    QVector<TwMaskPoly*> m_maskPolygons;
    TwMaskPoly* m_selectedPolygon = nullptr;
    bool m_draggingVertex = false;
    int m_draggedVertex = -1;
    DewobbleValues m_dewobble;
    QPoint m_helperOffset1;
    QPoint m_helperOffset2;
    QPoint m_dragStartDewobble;
    QVector<Guide*> m_guides;
    QCursor* m_sizeAllCursor = nullptr;
    QCursor* m_sizeBDiagCursor = nullptr;
    QCursor* m_sizeFDiagCursor = nullptr;
    QCursor* m_sizeHorCursor = nullptr;
    QCursor* m_sizeVerCursor = nullptr;
};

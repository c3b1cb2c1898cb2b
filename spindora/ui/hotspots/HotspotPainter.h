// The canvas of the area hotspot page: shows one cell's picture blended with its area mask and
// paints mouse strokes into the mask with pen, rectangle, rounded rectangle, ellipse, polygon and
// (through colour index 0) eraser. It knows nothing of files, cells or hotspot texts: the hotspot
// editor hands it the picture and the mask, chooses tool, index and zoom, and loads and saves the
// mask (HotspotMasks.h).
//
// The mask is Format_ARGB32 at the picture's size. A pixel's red byte is the area index; painting
// writes opaque grey (i, i, i), so a painted or loaded pixel is never 0, while a mask that was never
// painted stays all 0 (transparent) — which is how "nothing to save" is told from "erased to 0".
// (In a 32-bit RGB image fill(0) stores opaque black and every visited picture would count as
// painted.) Strokes go straight into the mask at picture resolution, without antialiasing,
// whatever the zoom; the blend is rebuilt only when something marked it dirty.
// User-interface thread only.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPolygon>
#include <QWidget>

class QKeyEvent;
class QPainter;

class HotspotPainter : public QWidget {
    Q_OBJECT
public:
    enum PainterTool { None = 0, Pen = 1, Rectangle = 2, RoundedRectangle = 3, Ellipse = 4, Polygon = 5 };

    explicit HotspotPainter(QWidget* parent = nullptr);
    ~HotspotPainter() override;

    // The picture as shown and its mask, of one size (the mask is converted to Format_ARGB32 when
    // it comes in another format; a mask of another size than the picture is replaced by a blank
    // one). Drops the stroke in progress, refits the widget at the current zoom and repaints.
    // False, with no pictures held, when memory for the three pictures cannot be had.
    bool setImages(const QImage& source, const QImage& mask);
    // Lets go of the three pictures (before the next cell's picture is loaded).
    void clearImages();
    // Lets go of the picture and hands out the mask, keeping the blend's memory for the next
    // pictures of the same size: on some machines first touching fresh memory costs more than
    // the work done in it. The painter shows nothing until setImages.
    QImage takeMaskForReuse();
    // Lets go of the picture and hands it out, so that the next picture of its size can be
    // decoded into its memory (TwObjectImage::loadDisplayImage). Call before takeMaskForReuse.
    QImage takeSourceForReuse();
    // A blank mask (all 0: never painted) of the picture's size.
    static QImage blankMask(const QSize& size);
    const QImage& sourceImage() const { return m_sourceImage; }
    const QImage& maskImage() const { return m_maskImage; }
    const QImage& compositeImage() const { return m_compositeImage; }
    // Sets every mask pixel of index to no hotspot (0, painted); true when any pixel changed.
    bool clearIndex(int index);
    // Whether a stroke or clearIndex changed the mask since setImages: what the editor has not
    // written to the mask's file yet.
    bool isMaskEdited() const { return m_maskEdited; }

    int colorIndex() const { return m_colorIndex; }
    void setColorIndex(int index);
    int tool() const { return m_tool; }
    void setTool(int tool);
    float zoom() const { return m_zoom; }
    // A zoom above 0 becomes the zoom (0 or less keeps it, which refits the size to the picture);
    // an unchanged zoom does nothing. A change drops the stroke in progress.
    void setZoom(float zoom);
    int penWidth() const { return m_penWidth; }
    bool isDrawing() const { return m_drawing; }
    QPolygon strokePoints() const { return m_strokePoints; }

signals:
    // Every key but Escape pressed while the painter has the focus.
    void keyPressed(QKeyEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPoint toPicture(const QPoint& widgetPos) const;
    void dropStroke();
    void recompose();
    void drawShape(QPainter& painter, bool commit) const;
    void commitStroke();
    void markDirty();

    quint8 m_colorIndex = 0;
    quint8 m_penWidth = 10;
    QImage m_sourceImage;
    QImage m_maskImage;
    QImage m_compositeImage;
    float m_zoom = 1.0f;
    bool m_dirty = false;
    bool m_maskEdited = false;
    QPolygon m_strokePoints;
    int m_tool = None;
    bool m_drawing = false;
    QPoint m_pressPoint;
    QPoint m_currentPoint;
};

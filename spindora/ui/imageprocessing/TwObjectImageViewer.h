// The scroll frame around an ImageWidget: owns the canvas, its two scroll bars and the zoom, and
// makes what the canvas paints. For the part of the picture that is on screen it runs the
// project's processing chain at the display scale, so that the editors show the processed result:
// below 100 % from a copy of the picture scaled once per zoom, at 100 % from the picture, above
// 100 % at full resolution and enlarged by point sampling. Drags in progress repaint the overlays
// without processing. It also makes the half-transparent helper picture of the offset tools,
// reports the ruler ranges, turns Ctrl+drag and the wheel into scrolling and zoom requests and
// arrow keys into cell navigation requests, and relays the canvas's edit signals.
//
// The source and helper pictures are borrowed (the window owns them); the scaled copies and the
// processed visible images are owned. User-interface thread only; a regeneration blocks it while
// the image engine's workers process the visible part.
#pragma once

#include "spindora/ui/imageprocessing/DewobbleType.h"

#include <QColor>
#include <QFrame>
#include <QPoint>
#include <QRect>

#include <memory>

class ImageWidget;
class QGridLayout;
class QScrollBar;
class TwImage;
class TwObjectProject;
struct Guide;
struct TwMaskPoly;

class TwObjectImageViewer : public QFrame {
    Q_OBJECT
public:
    enum DisplayMode { DisplayNormal = 0, DisplayHighlights = 1, DisplaySeethrough = 2 };

    // Takes the canvas over (it becomes a child).
    TwObjectImageViewer(ImageWidget* canvas, TwObjectProject* project, QWidget* parent);
    ~TwObjectImageViewer() override;

    // The picture shown (borrowed); null shows none.
    void setImage(TwImage* image);
    void setHelperImage(TwImage* image);
    void setZoom(float zoom);
    void setCell(int row, int column, int state);
    // Whether a picture smaller than the view sits in the view's middle (else at its top left
    // corner, the margin away). Off at first.
    void setCentred(bool centred);
    bool isCentred() const { return m_centred; }
    void updateLayout();
    void generateVisibleImage(bool reprocess);

    ImageWidget* imageWidget() const { return m_canvas; }
    float zoom() const { return m_zoom; }
    TwImage* sourceImage() const { return m_sourceImage; }
    TwImage* visibleImage() const { return m_visibleImage.get(); }
    TwImage* visibleHelperImage() const { return m_visibleHelperImage.get(); }
    QScrollBar* horizontalBar() const { return m_horizontalBar; }
    QScrollBar* verticalBar() const { return m_verticalBar; }
    int contentWidth() const { return m_contentWidth; }
    int contentHeight() const { return m_contentHeight; }
    int scrollX() const { return m_scrollX; }
    int scrollY() const { return m_scrollY; }
    QRect cropRect() const { return m_cropRect; }
    DisplayMode displayMode() const { return m_displayMode; }
    bool isCropMode() const { return m_cropMode; }
    bool isCropTransformMode() const { return m_cropTransformMode; }
    // How many times the chain ran for the shown picture, and for the helper picture.
    int regenerations() const { return m_regenerations; }

signals:
    void signalZoomIn();
    void signalZoomOut();
    void signalZoom100();
    void signalColumnChanged(int);
    void signalRowChanged(int);
    void signalStateChanged(int);
    void signalCropChanged(int dx, int dy, int dwidth, int dheight);
    void signalCropChanging(QRect cropRect);
    void signalCropFinished();
    void signalRulersCropMode(bool crop);
    void signalCreateMaskPoly(TwMaskPoly* maskPoly);
    void signalDeleteMaskPoly(TwMaskPoly* maskPoly);
    void signalModifyMaskPoly(TwMaskPoly* maskPoly);
    void signalMaskPolySelected(TwMaskPoly* maskPoly);
    void signalIndTransChanged(int dx, int dy, int row, int column, int state);
    void signalDewobbleTransformChanged(int row, int state, int dMajorX, int dMajorY, int dMinorX, int dMinorY,
                                        int dRowX, int dRowY);
    void signalColorSampled(QColor originalColor, QColor processedColor);
    void signalRulerLimitsHor(int low, int high, int offset);
    void signalRulerLimitsVert(int low, int high, int offset);
    void signalRulerZoom(float zoom);

public slots:
    void setCropMode(bool cropMode);
    void setCropTransformMode(bool cropTransformMode);
    void setMaskMode(bool maskMode);
    void setIndividualTransformMode(bool individualTransformMode);
    void setDewobbleMode(bool dewobbleMode, DewobbleType dewobbleType);
    void setHelperAlpha(int alpha);
    void setDisplayMode(TwObjectImageViewer::DisplayMode displayMode);
    void slotCropChanged();
    void slotCropFinished();
    void slotDewobbleTransformChanged();
    void slotCreateMaskPoly(TwMaskPoly* maskPoly);
    void slotDeleteMaskPoly(TwMaskPoly* maskPoly);
    void slotModifyMaskPoly(TwMaskPoly* maskPoly);
    void slotMaskPolySelected(TwMaskPoly* maskPoly);
    void slotIndTransChanged();
    void slotAddNewGuide(Guide* guide);
    void slotMoveGuide(QString id, double position);
    void slotDeleteGuide(QString id);
    void slotShowGuides(bool show);
    void scrollBarsChanged();
    void slotEmitCropChanged(int dx, int dy, int dwidth, int dheight);
    void slotCropChanging(QRect cropRect);
    void slotEmitIndTransChanged(int dx, int dy, int row, int column, int state);
    void slotIndTransChanging();
    void slotEmitDewobbleTransformChanged(int row, int state, int dMajorX, int dMajorY, int dMinorX, int dMinorY,
                                          int dRowX, int dRowY);
    void slotEmitColorSampled(QColor originalColor, QColor processedColor);
    void generateVisibleBackImage();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Placement of the shown part: gaps before the picture, sizes in picture and widget pixels,
    // and the origin in picture pixels (before any move by the crop or the offsets).
    struct Viewport {
        int left = 0, top = 0;
        int srcW = 0, srcH = 0, dstW = 0, dstH = 0;
        int srcX = 0, srcY = 0;
    };
    bool fullPictureView() const;
    bool transformEnabled() const;
    Viewport viewport(bool fullPicture, int width, int height) const;
    void setHorizontalBarVisible(bool on);
    void setVerticalBarVisible(bool on);
    // How many picture pixels a picture with room widget pixels to spare in one direction moves
    // to sit in the middle; 0 unless centred.
    int centringShift(int room) const;
    void readCropRect();
    // The processed region of image (a scaled copy below 100 %) for the cell; null when the view
    // shows nothing or the chain failed.
    std::unique_ptr<TwImage> render(TwImage* source, TwImage* scaled, const Viewport& v, int column, int row,
                                    int state, bool copyProfile);
    std::unique_ptr<TwImage> scaledCopy(TwImage* image) const;
    void applyDisplayMode(std::unique_ptr<TwImage>& image);

    TwObjectProject* m_project;
    ImageWidget* m_canvas;
    TwImage* m_sourceImage = nullptr;
    std::unique_ptr<TwImage> m_scaledSource;
    std::unique_ptr<TwImage> m_visibleImage;
    TwImage* m_helperImage = nullptr;
    std::unique_ptr<TwImage> m_scaledHelper;
    std::unique_ptr<TwImage> m_visibleHelperImage;
    float m_zoom = 1.0f;
    bool m_cropMode = false;
    bool m_cropTransformMode = false;
    QRect m_cropRect;
    QScrollBar* m_horizontalBar = nullptr;
    QScrollBar* m_verticalBar = nullptr;
    QGridLayout* m_layout = nullptr;
    QPoint m_lastPanPos;
    int m_contentWidth = 0;
    int m_contentHeight = 0;
    int m_viewportHeight = 0;
    int m_scrollX = 0;
    int m_scrollY = 0;
    bool m_maskMode = false;
    bool m_updatingBars = false;
    bool m_centred = false;
    bool m_indTransMode = false;
    bool m_dewobbleMode = false;
    DewobbleType m_dewobbleType = DewobbleMajor;
    DisplayMode m_displayMode = DisplayNormal;
    int m_regenerations = 0;
};

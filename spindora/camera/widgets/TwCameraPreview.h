// The capture window's picture view: the latest live-view frame or a reviewed capture, fitted to
// the widget or at a fixed zoom, shown as it is or as a highlight- or shadow-clipping view, with
// framing guides and a small RGB histogram in the top-right corner. The context menu sets zoom
// and display mode; the arrow keys ask for the neighbouring column, row or state; a click on the
// histogram switches its size.
//
// Work per picture: setImage counts the histogram in one pass over the pixels and builds the
// displayed picture (a clipping view only in modes 1 and 2); a paint only scales. GUI thread only.
#pragma once

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>

class QMenu;

class TwCameraPreview : public QWidget {
    Q_OBJECT
public:
    enum DisplayMode { Normal = 0, Highlights = 1, Shadows = 2 };
    Q_ENUM(DisplayMode)

    explicit TwCameraPreview(QWidget* parent = nullptr);

    void setImage(QImage image, int column, int row, int state);
    // 0 fits the picture into the widget.
    void setZoom(double zoom);
    void setDisplayMode(DisplayMode mode);
    // Turns the picture by degrees / 90 quarter turns clockwise; size and histogram stay.
    void setOrientation(int degrees);

    double zoom() const { return m_zoom; }
    DisplayMode displayMode() const { return m_displayMode; }
    bool isLargeHistogram() const { return m_largeHistogram; }
    const QImage& sourceImage() const { return m_sourceImage; }
    const QImage& displayImage() const { return m_displayImage; }
    const QImage& histogramImage() const { return m_histogram; }
    // The counters of red, green, blue and luminance.
    const std::array<std::array<uint32_t, 256>, 4>& histogramCounts() const { return m_histogramCounts; }
    // The picture's rectangle at the last paint: width and height (-1 before the first).
    int shownWidth() const { return m_shownWidth; }
    int shownHeight() const { return m_shownHeight; }
    // The size of the focus-point space clicks are mapped to (-1, -1: none).
    void setFocusSpace(int width, int height);
    // The context menu as it pops up at a right click; the caller owns it.
    QMenu* createContextMenu();
    // The rectangle the picture is drawn into (inclusive corners as QRect keeps them).
    QRect imageRect() const;

    // The zoom factors of the menu; 0 is "Fit".
    static const double zoomFactors[8];

signals:
    void changeFocusPoint(int x, int y);
    void changeZoom(double v);
    void changeDisplayMode(TwCameraPreview::DisplayMode mode);
    void isReviewImage(int column, int row, int state);
    void changeColumnRowState(int deltacolumn, int deltarow, int deltastate);

protected slots:
    void setZoomMenu();
    void setDisplayModeMenu();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateSize();
    void updateDisplayImage();
    void computeHistogram();
    QImage makeHistogramImage() const;

    int m_focusWidth = -1;
    int m_focusHeight = -1;
    int m_shownWidth = -1;
    int m_shownHeight = -1;
    QImage m_displayImage;
    QImage m_sourceImage;
    QImage m_histogram;
    DisplayMode m_displayMode = Normal;
    double m_zoom = 0;
    bool m_largeHistogram = false;
    std::array<std::array<uint32_t, 256>, 4> m_histogramCounts {};
};

// The histogram of the levels panel: the summed red, green and blue counts of the unprocessed
// picture as bars, and the black point, gamma and white point as markers below them that can be
// dragged (changes leave on release, as differences against the stored levels) and double-clicked
// (back to 0, 1 or 255). Level positions on the x axis are 10 + W' x level / 256.
#pragma once

#include <QImage>
#include <QWidget>

class TwImage;
class TwObjectProject;

class HistogramWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int DrawingHeight = 120;

    HistogramWidget(TwObjectProject* project, QWidget* parent);

    // Counts the picture's levels (null: no bars) and repaints.
    void setImage(TwImage* image);
    const int* counts() const { return m_counts; }
    // The second-highest count; 0 before a picture or for a picture of one level.
    int scale() const { return m_scale; }
    // W': the widget's width less 10 pixels on each side.
    int drawingWidth() const { return width() - 20; }
    // Where a level's marker sits (its centre).
    int levelX(int level) const;
    // The level of the gamma marker for the stored levels.
    int gammaPosition() const;

signals:
    void signalLevelsChanged(int dblack, float dgamma, int dwhite);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    enum Marker { None, Black, Gamma, White };
    Marker hit(const QPoint& p) const;
    int storedBlack() const;
    int storedWhite() const;
    double storedGamma() const;

    TwObjectProject* m_project;
    int m_counts[256] = {};
    int m_scale = 0;
    QImage m_markers[3];
    QImage m_dimmed[3];
    Marker m_drag = None;
    int m_pressX = 0;
    int m_start = 0;
    int m_current = 0;
};

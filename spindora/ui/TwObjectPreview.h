// A small viewer of a project's thumbnails that turns the object the way the output's player
// would: dragging (grabber), pointing (absolute) or holding the mouse off the press point
// (joystick), and with the arrow, +/- and page keys. It shows the current cell's thumbnail
// centred on white and emits moved() after every change the user made. The control type and the
// five flags are set by the owner; the preview reads the grid and the thumbnails from the
// project, which it does not own and which must outlive it. GUI thread only.
#pragma once

#include <QWidget>

class QTimer;
class TwObjectProject;

class TwObjectPreview : public QWidget {
    Q_OBJECT
public:
    explicit TwObjectPreview(TwObjectProject* project, QWidget* parent = nullptr);
    ~TwObjectPreview() override;

    // How the joystick steps: every joystickInterval ms while pressed; a point further than
    // dragThreshold pixels from the anchor steps (grabber and joystick alike).
    static constexpr int joystickInterval = 200;
    static constexpr int dragThreshold = 20;

    // Control settings, written by the owner. controlType: 0 grabber, 1 absolute, 2 joystick.
    int controlType = 0;
    bool wrapHorizontal = true;
    bool reverseHorizontal = false;
    bool wrapVertical = false;
    bool reverseVertical = false;
    bool swapVerticalHorizontal = false;

    // The current cell; the animation stays 0.
    int column = 0;
    int row = 0;
    int animation = 0;
    int state = 0;

    bool isPressed() const { return m_pressed; }
    QTimer* joystickTimer() const { return m_timer; }

    // Brings the position back into the grid: columns and rows wrap or stop at the edge as
    // their flags say; states never wrap.
    void limitPosition();
    // One key step of (dx, dy, dstate); moved() unless all three are 0.
    void stepPosition(int dx, int dy, int dstate);
    // Absolute control: the cell whose place in the picture lies under point.
    void setPositionFromPoint(const QPoint& point);

signals:
    void moved();

public slots:
    // The joystick's step; the widget's timer calls it every joystickInterval ms.
    void timerEvent();

protected:
    using QWidget::timerEvent;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The thumbnail of the current cell; null when there is none.
    QImage currentThumbnail() const;
    // A step of (stepX, stepY) cells from a drag or the joystick: swap, reverse, move, limit.
    void applyDragStep(int stepX, int stepY);
    int columns() const;
    int rows() const;
    int states() const;

    bool m_pressed = false;
    QPoint m_anchor;
    QPoint m_current;
    TwObjectProject* m_project;
    QTimer* m_timer;
};

// A combo box whose value is also chosen by dragging across it: pressed left of the drop-down
// arrow, the mouse moves the selection one entry per 5 pixels (clamped to the first and last
// entry) and no list pops up; a press on the arrow opens the list as usual. The cursor shows the
// horizontal resize shape where a drag starts. GUI thread only.
#pragma once

#include <QComboBox>

class TwQuickAccessCombobox : public QComboBox {
    Q_OBJECT
public:
    explicit TwQuickAccessCombobox(QWidget* parent = nullptr);

    // Pixels per entry of a drag.
    static constexpr int dragPixels = 5;
    int arrowAreaWidth() const { return arrowWidth; }
    bool isDragging() const { return dragging; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int arrowWidth = 0;
    bool dragging = false;
    int dragStartX = 0;
    int dragStartIndex = 0;
    int dragFactor = 1;
};

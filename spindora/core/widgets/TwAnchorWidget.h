// A 3 x 3 anchor picker (which corner, edge or the centre something is attached to). Its value
// is column + 3 * row, 0 top left to 8 bottom right, or -1 for none.
#pragma once

#include <QWidget>

class TwAnchorWidget : public QWidget {
    Q_OBJECT
public:
    explicit TwAnchorWidget(QWidget* parent = nullptr);
    ~TwAnchorWidget() override;

    // Values outside 0 to 8 become -1. Emits idChanged when the value changes; repaints always.
    void setId(int value);
    // The cell at a point of the widget, or -1 when the point lies outside the grid.
    static int cellAt(const QPoint& position);

    int id = -1;

signals:
    void idChanged(int v);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void selectAt(const QPoint& position);
};

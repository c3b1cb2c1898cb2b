// The scroll area around the skin editor's canvas. A press beside the canvas (presses on the
// canvas stay with the canvas) is reported, and the window deselects everything.
//
// GUI thread only.
#pragma once

#include <QScrollArea>

class EditorScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit EditorScrollArea(QWidget* parent = nullptr);

signals:
    void signalCanvasClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

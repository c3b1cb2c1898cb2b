// A label that reports mouse presses, for texts the capture window makes clickable ("More
// Options"). The press is not passed on to the label.
#pragma once

#include <QLabel>

class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(const QString& text);

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

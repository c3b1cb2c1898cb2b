/*
 * Turns a press of any mouse button on the text into a signal.
 */
#include "spindora/capture/ClickLabel.h"

#include <QMouseEvent>

ClickLabel::ClickLabel(const QString& text) : QLabel(text) {}

void ClickLabel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit pressed();
}

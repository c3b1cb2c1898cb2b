#include "spindora/ui/skineditor/EditorScrollArea.h"

#include <QMouseEvent>

EditorScrollArea::EditorScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
}

void EditorScrollArea::mousePressEvent(QMouseEvent* event)
{
    emit signalCanvasClicked();
    QScrollArea::mousePressEvent(event);
}

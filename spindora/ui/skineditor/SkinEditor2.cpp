#include "spindora/ui/skineditor/SkinEditor2.h"

#include "spindora/skin/SkinElement.h"
#include "spindora/ui/skineditor/SkinModel2.h"

#include <QMouseEvent>
#include <QPainter>
#include <QQueue>

SkinEditor2::SkinEditor2(SkinModel2* model, QWidget* window)
    : m_model(model)
    , m_editorWindow(window)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_model, &SkinModel2::changed, this, qOverload<>(&QWidget::update));
    applySize();
}

void SkinEditor2::setZoom(double factor)
{
    zoom = factor;
    applySize();
}

void SkinEditor2::setCanvasSize(int width, int height)
{
    canvasWidth = width;
    canvasHeight = height;
    applySize();
}

void SkinEditor2::slotUpdateEditor()
{
    canvasWidth = m_model->width();
    canvasHeight = m_model->height();
    grid = m_model->grid();
    applySize();
}

void SkinEditor2::applySize()
{
    setFixedSize(int(canvasWidth * zoom), int(canvasHeight * zoom));
    update();
}

void SkinEditor2::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.scale(zoom, zoom);
    // The frames of the elements shown in the editor, selected ones in red.
    QQueue<SkinElement*> queue;
    for (SkinElement* child : m_model->rootElement()->children())
        queue.enqueue(child);
    while (!queue.isEmpty()) {
        SkinElement* element = queue.dequeue();
        if (!element->guiVisible())
            continue;
        const bool selected = m_model->selectedElements.contains(element);
        painter.setPen(selected ? QColor(255, 0, 0) : QColor(128, 128, 128));
        painter.drawRect(element->boundingRect());
        for (SkinElement* child : element->children())
            queue.enqueue(child);
    }
}

EditorScrollArea::EditorScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
}

void EditorScrollArea::mousePressEvent(QMouseEvent* event)
{
    // Presses on the canvas itself go to the canvas; what arrives here lies beside it.
    emit signalCanvasClicked();
    QScrollArea::mousePressEvent(event);
}

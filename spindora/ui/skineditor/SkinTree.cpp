#include "spindora/ui/skineditor/SkinTree.h"

#include "spindora/skin/SkinElement.h"
#include "spindora/skin/SkinTextHelpers.h"
#include "spindora/ui/skineditor/SkinModel2.h"

#include <QPainter>

namespace {

// The elements below root in the order of the tree's rows: depth first, the topmost child (the
// last) first, closed branches left out.
void collectRows(SkinElement* element, QVector<SkinElement*>& rows)
{
    const QVector<SkinElement*>& children = element->children();
    for (int i = children.size() - 1; i >= 0; --i) {
        rows.append(children.at(i));
        if (children.at(i)->guiTreeOpen())
            collectRows(children.at(i), rows);
    }
}

} // namespace

SkinTree::SkinTree(SkinModel2* model, QWidget* window)
    : m_model(model)
    , m_editorWindow(window)
{
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    slotUpdateTree();
}

void SkinTree::slotUpdateTree()
{
    m_model->rootElement()->layoutTreeRows(-1);
    QVector<SkinElement*> rows;
    collectRows(m_model->rootElement(), rows);
    setMinimumHeight(rows.size() * rowHeight());
    update();
}

void SkinTree::slotDeselectSounds()
{
    m_model->currentSound = nullptr;
}

void SkinTree::setCompactMode(bool compact)
{
    m_compact = compact;
    slotUpdateTree();
}

void SkinTree::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QVector<SkinElement*> rows;
    collectRows(m_model->rootElement(), rows);
    const int height = rowHeight();
    for (int row = 0; row < rows.size(); ++row) {
        SkinElement* element = rows.at(row);
        const QRect line(0, row * height, width(), height);
        const bool selected = m_model->selectedElements.contains(element);
        if (selected)
            painter.fillRect(line, palette().highlight());
        painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
        const int indent = 8 + 16 * element->treeDepth();
        QString text = element->id();
        elideTextToWidth(text, width() - indent - 4, &painter);
        painter.drawText(line.adjusted(indent, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

TreeScrollArea::TreeScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
}

/*
 * Ties a read-only light table to a capture window and asks that window for its project on each
 * use, so the table holds no project of its own. The context menu, a double click and showImageAt
 * each set m_anchorImage first; reshoot and openInPreview take no cell as an argument and work on
 * that anchor. Both look up the anchor's column, row and state in the project at the moment of the
 * call.
 */
#include "spindora/capture/ObjectControlLightTable.h"

#include "spindora/camera/widgets/TwCameraPreview.h"
#include "spindora/capture/DlgObjectControl.h"
#include "spindora/capture/TwTurntableSequence.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/image/TwImage.h"
#include "spindora/project/TwObjectProject.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>

#include <memory>

// The pointer handed to the base serves its constructor, which needs a project for the first
// layout; afterwards the override below answers. The true makes the base refuse drops, selection
// and deletion.
ObjectControlLightTable::ObjectControlLightTable(DlgObjectControl* window)
    : ObjectLightTable(window ? window->project() : nullptr, nullptr, true)
    , m_window(window)
{
}

TwObjectProject* ObjectControlLightTable::project() const
{
    return m_window ? m_window->project() : nullptr;
}

void ObjectControlLightTable::showImageAt(int column, int row, int state)
{
    TwObjectProject* shown = project();
    m_anchorImage = shown ? shown->image(column, row, state, 0) : TwObjectImagePtr();
    update();
    // With no anchor this returns at once and the preview keeps its former picture.
    openInPreview();
}

QMenu* ObjectControlLightTable::createContextMenu(const TwObjectImagePtr& cell)
{
    auto* menu = new QMenu(this);
    if (!cell)
        return menu;
    const bool hasFile = !cell->isEmpty();
    // Reshoot stays enabled for a cell without a picture, while the other two entries need a file
    // to show.
    menu->addAction(tr("Reshoot"), this, &ObjectControlLightTable::reshoot);
    menu->addAction(tr("Show in Preview Window"), this, &ObjectControlLightTable::openInPreview)->setEnabled(hasFile);
    menu->addAction(QApplication::translate("System", "Show in Explorer"), this, &ObjectLightTable::openInFinder)
        ->setEnabled(hasFile);
    return menu;
}

void ObjectControlLightTable::contextMenuEvent(QContextMenuEvent* event)
{
    m_anchorImage = imageAtPosition(event->pos().x(), event->pos().y());
    // createContextMenu also makes the table the menu's parent; deleting the menu here once exec
    // has returned keeps menus from piling up until the table goes.
    std::unique_ptr<QMenu> menu(createContextMenu(m_anchorImage));
    if (!menu->isEmpty())
        menu->exec(event->globalPos());
    event->accept();
}

void ObjectControlLightTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    const TwObjectImagePtr cell = imageAtPosition(event->pos().x(), event->pos().y());
    if (!cell)
        return;
    m_anchorImage = cell;
    openInPreview();
}

void ObjectControlLightTable::reshoot()
{
    TwObjectProject* shown = project();
    if (!m_anchorImage || !shown || !m_window)
        return;
    const int column = shown->columnOfImage(m_anchorImage.data());
    const int row = shown->rowOfImage(m_anchorImage.data());
    const int state = shown->stateOfImage(m_anchorImage.data());
    // A cell the project no longer holds is no place to shoot into.
    if (column < 0 || row < 0 || state < 0)
        return;
    if (TwTurntableSequence* sequence = m_window->currentSequence()) {
        // One cycle at a time: a second one would take the running one's picture or turn the
        // table under it.
        if (m_window->refuseWhileBusy())
            return;
        sequence->reshoot(column, row, state);
        return;
    }
    TwPrompt::warning(this, tr("Reshoot"), tr("Reshooting not possible!"));
}

void ObjectControlLightTable::openInPreview()
{
    TwObjectProject* shown = project();
    if (!m_anchorImage || !shown || !m_window)
        return;
    const QString file = m_anchorImage->absoluteFilename();
    if (file.isEmpty())
        return;
    TwImage image;
    if (!image.load(file, nullptr))
        return;
    QImage picture;
    const int orientation = DlgObjectControl::projectOrientation(shown);
    if (orientation != 0) {
        // The argument counts quarter turns, so 270 degrees becomes 3, and the result belongs to
        // this function.
        std::unique_ptr<TwImage> turned(image.rotated(orientation / 90));
        picture = turned->toQImage();
    } else {
        picture = image.toQImage();
    }
    m_window->previewWidget()->setImage(picture, shown->columnOfImage(m_anchorImage.data()),
                                        shown->rowOfImage(m_anchorImage.data()),
                                        shown->stateOfImage(m_anchorImage.data()));
    m_window->rightTabWidget()->setCurrentIndex(0);
}

// The skin editor's "Add Default Loading Bar": a container "default loading bar" at (10, 10),
// 180 x 30, in the root, holding the text "loading text" (180 x 18, "<b>Loading...$p%</b>",
// left-aligned, no background, no border) above the bar "loading bar" (180 x 10 at 20 below,
// a dark blue border of 2 around a translucent blue box) whose width follows the loading
// progress; the container hides itself when loading has finished. One undo step removes it all.
#include "spindora/ui/skineditor/DialogSkin2.h"

#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/ui/skineditor/SkinClipboard.h"
#include "spindora/ui/skineditor/SkinModel2.h"

#include <QUndoStack>

namespace {

// The ids of the keyword tables: the "scalex" modifier, the "hide" action, the "loading" and
// "loaded" sources.
const int modifierScaleX = 3;
const int sourceLoading = 11;
const int actionHide = 32;
const int sourceLoaded = 11;

} // namespace

void DialogSkin2::addDefaultLoadingBar()
{
    SkinElement* root = m_model->rootElement();
    m_model->clearSelection();
    emit m_model->changed();

    auto* container = new SkinElementContainer(m_model);
    container->setId(QStringLiteral("default loading bar"));
    container->setWidth(180, true);
    container->setHeight(30, true);

    auto* text = new SkinElementText(m_model);
    text->setId(QStringLiteral("loading text"));
    text->setText(tr("<b>Loading...$p%</b>"));
    text->setBackgroundEnabled(false);
    text->setBorderWidth(0);
    text->setTextAlign(0);
    text->setWidth(180, true);
    text->setHeight(18, true);
    container->appendChild(text);

    auto* bar = new SkinElementRectangle(m_model);
    bar->setId(QStringLiteral("loading bar"));
    bar->setBorderWidth(2);
    // Scaled from its left edge's middle.
    bar->setCenter(3);
    bar->setBorderColor(QColor(0, 0, 128, 255));
    bar->setBackgroundColor(QColor(0, 0, 255, 76));
    bar->setWidth(180, true);
    bar->setHeight(10, true);
    bar->setY(20);
    auto* progress = new SkinElementModifier(bar);
    progress->setType(modifierScaleX);
    progress->setSource(sourceLoading);
    progress->setOffset(0.0f);
    progress->setFactor(1.0f);
    bar->appendModifier(progress);
    container->appendChild(bar);

    auto* hide = new SkinElementAction(container);
    hide->setSource(sourceLoaded);
    hide->setActionType(actionHide);
    hide->setTarget(QStringLiteral("$self"));
    container->appendAction(hide);

    root->appendChild(container);
    container->setAbsoluteX(10, false);
    container->setAbsoluteY(10, false);
    container->setParent(nullptr);

    m_undoStack->beginMacro(tr("Add Default Loading Bar"));
    m_undoStack->push(new PasteElementUndoCommand(m_model, container, root));
    m_undoStack->endMacro();
    slotSelectionChanged();
}

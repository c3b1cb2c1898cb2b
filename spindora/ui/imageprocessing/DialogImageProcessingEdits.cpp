// The edit slots of the image-processing window: every change that a panel or the view reports
// becomes one named undo command on the window's stack (the push applies it), followed by the
// refresh of what shows it; undo and redo refresh everything; mask polygons are copied over the
// grid as one undo step.
#include "spindora/ui/imageprocessing/DialogImageProcessing.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/project/TwMaskPoly.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/imageprocessing/AllParams.h"
#include "spindora/ui/imageprocessing/CropParams.h"
#include "spindora/ui/imageprocessing/ImageProcessingCommands.h"
#include "spindora/ui/imageprocessing/ImageWidget.h"
#include "spindora/ui/imageprocessing/LevelsParams.h"
#include "spindora/ui/imageprocessing/MaskParams.h"
#include "spindora/ui/imageprocessing/SharpenParams.h"
#include "spindora/ui/imageprocessing/TransformParams.h"
#include "spindora/ui/imageprocessing/TwObjectImageViewer.h"

#include <QUndoStack>
#include <QUuid>

namespace {

// Names the command and pushes it; the push runs its redo().
void pushNamed(QUndoStack* stack, QUndoCommand* command, const QString& text)
{
    // The text goes on before the push: push() takes ownership of the command and may merge it
    // into the one before and delete it, so the pointer must not be touched afterwards.
    command->setText(text);
    stack->push(command);
}

} // namespace

// Pushes nothing itself, so it can run when no command was made. The warning is worked out last,
// after the view and both panels have been told about the crop.
void DialogImageProcessing::refreshCrop()
{
    m_viewer->slotCropChanged();
    m_cropParams->slotCropChanged();
    m_transformParams->slotCropChanged();
    updateCropWarning();
}

void DialogImageProcessing::slotCropChanged(int dx, int dy, int dwidth, int dheight)
{
    const RtvConfigObject* configuration = m_project->configuration();
    // Without a configuration the crop stays null and the push below is skipped; imageprocessing
    // itself is taken to be there whenever a configuration is.
    const RtvConfigObjectCrop* crop = configuration ? configuration->imageprocessing->crop : nullptr;
    // A crop that was never set up (no picture shown yet) is no base for a difference.
    if (crop && crop->width() != 0 && crop->height() != 0)
        pushNamed(m_undoStack, new CropUndoCommand(m_project, dx, dy, dwidth, dheight), tr("Change crop"));
    // Outside the condition on purpose: the view and panels are brought back in line with the
    // stored crop even when the edit was not turned into a command.
    refreshCrop();
}

void DialogImageProcessing::slotOrientationChanged(int orientation)
{
    // The command reloads the shown picture itself: the orientation changes its pixels.
    pushNamed(m_undoStack, new OrientationUndoCommand(m_project, this, orientation), tr("Change Orientation"));
    // These calls rely on the push having run the command already: m_currentImage is read after
    // the reload, and reading it earlier could hand the viewer the picture from before the change.
    m_viewer->slotCropChanged();
    m_viewer->setImage(m_currentImage);
    m_cropParams->slotCropChanged();
}

void DialogImageProcessing::slotBGColorChanged(int dred, int dgreen, int dblue, bool changeTransparent)
{
    pushNamed(m_undoStack, new BGColorUndoCommand(m_project, dred, dgreen, dblue, changeTransparent),
              tr("Change background color"));
    m_cropParams->slotBGColorChanged();
    relayout();
}

void DialogImageProcessing::slotMaskParamsChanged(int dred, int dgreen, int dblue, int dfeather)
{
    // One command carries colour and feather; only its name differs. Differences of (5, 0, 0, 0)
    // are named as a colour change, (5, 0, 0, 2) as a parameter change, because any feather
    // difference decides the name.
    pushNamed(m_undoStack, new MaskParamsUndoCommand(m_project, dred, dgreen, dblue, dfeather),
              dfeather != 0 ? tr("Change Mask Parameter") : tr("Change Mask Color"));
    relayout();
    m_maskParams->updateParams();
}

void DialogImageProcessing::slotMaskBordersChanged(bool top, bool bottom, bool left, bool right)
{
    pushNamed(m_undoStack, new ModifyMaskBordersUndoCommand(m_project, top, bottom, left, right),
              tr("Modify Mask Borders"));
    relayout();
    m_maskParams->updateParams();
}

void DialogImageProcessing::slotMaskPolyCreated(TwMaskPoly* maskPoly)
{
    // The view shows the new polygon already.
    pushNamed(m_undoStack, new CreateMaskPolyUndoCommand(m_project, maskPoly), tr("Create Mask Polygon"));
}

void DialogImageProcessing::slotMaskPolyDeleted(TwMaskPoly* maskPoly)
{
    // The push comes before the reload, so the canvas reads the polygons as they stand once the
    // deletion has run.
    pushNamed(m_undoStack, new DeleteMaskPolyUndoCommand(m_project, maskPoly), tr("Delete Mask Polygon"));
    canvas()->reloadMaskPolygons();
}

// Pushes the same command under the same name as slotMaskPolyParamsModified() but refreshes
// nothing, whereas that slot also reloads the polygons and lays the picture out again.
void DialogImageProcessing::slotMaskPolyPointsModified(TwMaskPoly* maskPoly)
{
    pushNamed(m_undoStack, new ModifyMaskPolyUndoCommand(m_project, maskPoly), tr("Modify Mask Polygon"));
}

void DialogImageProcessing::slotMaskPolyParamsModified(TwMaskPoly* maskPoly)
{
    pushNamed(m_undoStack, new ModifyMaskPolyUndoCommand(m_project, maskPoly), tr("Modify Mask Polygon"));
    canvas()->reloadMaskPolygons();
    relayout();
}

// Puts a copy of the polygon into each other cell along one dimension, within a single macro. With
// 3 columns and a polygon in column 1, copies are made for columns 0 and 2; its row and state are
// kept.
void DialogImageProcessing::copyMask(TwMaskPoly* maskPoly, CopyDimension dimension)
{
    // Must stay ahead of beginMacro(), or a null polygon would leave a macro open.
    if (!maskPoly)
        return;
    QString text;
    // Points at a flag inside the caller's polygon. It stays null for a dimension without a case
    // below and is dereferenced after the switch, so a new CopyDimension value needs a case in
    // both switches.
    bool* reuse = nullptr;
    int count = 1, own = 0;
    switch (dimension) {
    case CopyDimension::Column:
        text = tr("Copy mask to columns");
        reuse = &maskPoly->reuseColumn;
        count = m_project->columns();
        own = maskPoly->column;
        break;
    case CopyDimension::Row:
        text = tr("Copy mask to rows");
        reuse = &maskPoly->reuseRow;
        count = m_project->rows();
        own = maskPoly->row;
        break;
    case CopyDimension::State:
        text = tr("Copy mask to states");
        reuse = &maskPoly->reuseState;
        count = m_project->states();
        own = maskPoly->state;
        break;
    }
    // One step, also when there is nothing to copy to.
    m_undoStack->beginMacro(text);
    if (*reuse) {
        // The copies take over the other cells of the dimension.
        *reuse = false;
        // Pushed without a name, like the copies below, since the undo step shows the text of the
        // macro. The flag is cleared before this, so the command is built from the changed
        // polygon.
        m_undoStack->push(new ModifyMaskPolyUndoCommand(m_project, maskPoly));
    }
    for (int i = 0; i < count; ++i) {
        // The source polygon already fills its own cell; a copy there would lie on top of it.
        if (i == own)
            continue;
        // Copied after the reuse flag was cleared, so the copies do not carry it either. Flags for
        // the other two dimensions are passed on as they are.
        TwMaskPoly copy = *maskPoly;
        // Without an id of its own, each copy would share that of the source polygon.
        copy.id = QUuid::createUuid().toString();
        switch (dimension) {
        case CopyDimension::Column: copy.column = i; break;
        case CopyDimension::Row: copy.row = i; break;
        case CopyDimension::State: copy.state = i; break;
        }
        // The copy lives for this pass of the loop only, so the command has to take its values and
        // not keep the address.
        m_undoStack->push(new CreateMaskPolyUndoCommand(m_project, &copy));
    }
    // Closes the macro on the only way out of this stretch. A return added between begin and end
    // would leave it open, and later edits would be swallowed by the same undo step.
    m_undoStack->endMacro();
    m_maskParams->updateParams();
    canvas()->reloadMaskPolygons();
}

void DialogImageProcessing::slotCopyMaskColumn(TwMaskPoly* maskPoly)
{
    copyMask(maskPoly, CopyDimension::Column);
}

void DialogImageProcessing::slotCopyMaskRow(TwMaskPoly* maskPoly)
{
    copyMask(maskPoly, CopyDimension::Row);
}

void DialogImageProcessing::slotCopyMaskState(TwMaskPoly* maskPoly)
{
    copyMask(maskPoly, CopyDimension::State);
}

void DialogImageProcessing::slotLevelsChanged(int dblack, float dgamma, int dwhite, int dtemp, int dtint)
{
    // Picks the name only; all five differences travel in one command. A change of 3 in black and
    // 5 in temperature is called a levels change, and the other name appears when black, gamma and
    // white are all unchanged.
    const bool levels = dblack != 0 || dgamma != 0.0f || dwhite != 0;
    pushNamed(m_undoStack, new LevelsUndoCommand(m_project, dblack, dgamma, dwhite, dtemp, dtint),
              levels ? tr("Change levels") : tr("Change temperature/tint"));
    relayout();
    m_levelsParams->slotLevelsChanged();
}

void DialogImageProcessing::slotSharpenAmountChanged(double damount)
{
    // The command takes differences, so the two zeros stand for no change in threshold and radius.
    // The next two slots fill in their own place in the same way.
    pushNamed(m_undoStack, new SharpenUndoCommand(m_project, damount, 0.0, 0.0), tr("Change sharpen"));
    relayout();
    m_sharpenParams->slotSharpenAmountChanged();
}

void DialogImageProcessing::slotSharpenThresholdChanged(double dthreshold)
{
    pushNamed(m_undoStack, new SharpenUndoCommand(m_project, 0.0, dthreshold, 0.0), tr("Change sharpen"));
    relayout();
    m_sharpenParams->slotSharpenThresholdChanged();
}

void DialogImageProcessing::slotSharpenRadiusChanged(double dradius)
{
    pushNamed(m_undoStack, new SharpenUndoCommand(m_project, 0.0, 0.0, dradius), tr("Change sharpen"));
    relayout();
    m_sharpenParams->slotSharpenRadiusChanged();
}

void DialogImageProcessing::slotSharpenValuesChanged(double damount, double dthreshold, double dradius)
{
    // All three differences go into one command, so a single undo takes them back together;
    // calling the three slots above would push three.
    pushNamed(m_undoStack, new SharpenUndoCommand(m_project, damount, dthreshold, dradius), tr("Change sharpen"));
    relayout();
    m_sharpenParams->slotSharpenAmountChanged();
    m_sharpenParams->slotSharpenThresholdChanged();
    m_sharpenParams->slotSharpenRadiusChanged();
}

void DialogImageProcessing::slotIndTransChanged(int dx, int dy, int row, int column, int state)
{
    pushNamed(m_undoStack, new IndTransUndoCommand(m_project, dx, dy, row, column, state),
              tr("Change individual transform"));
    m_viewer->slotIndTransChanged();
    m_transformParams->slotIndTransChanged();
    updateCropWarning();
}

void DialogImageProcessing::slotDewobbleAnchorImageChanged(int row, int state, int dimage)
{
    pushNamed(m_undoStack, new SetDewobbleAnchorImageUndoCommand(m_project, row, state, dimage),
              tr("Change dewobble anchor image"));
    // Only a flag is raised: this slot loads no helper images itself.
    m_helperImagesPending = true;
    updateCropWarning();
}

void DialogImageProcessing::slotDewobbleTransformChanged(int row, int state, int dMajorX, int dMajorY, int dMinorX,
                                                         int dMinorY, int dRowX, int dRowY)
{
    pushNamed(m_undoStack,
              new DewobbleUndoCommand(m_project, row, state, dMajorX, dMajorY, dMinorX, dMinorY, dRowX, dRowY),
              tr("Change dewobble transform"));
    m_viewer->slotDewobbleTransformChanged();
    m_transformParams->slotDewobbleTransformChanged();
    updateCropWarning();
    // Checked for the edited row and state alone, unlike the crop warning, which takes no cell.
    checkDewobbleWarning(row, state);
}

// The slot is not told which command was undone or redone, so it runs the refreshes of the edit
// slots together. A new kind of edit with its own refresh needs that call here too, or undo leaves
// its panel showing old values.
void DialogImageProcessing::slotUndoRedo()
{
    m_viewer->slotCropChanged();
    relayout();
    canvas()->reloadMaskPolygons();
    m_viewer->slotDewobbleTransformChanged();
    m_viewer->slotIndTransChanged();
    m_cropParams->slotCropChanged();
    m_cropParams->slotBGColorChanged();
    m_levelsParams->slotLevelsChanged();
    m_sharpenParams->slotSharpenAmountChanged();
    m_sharpenParams->slotSharpenThresholdChanged();
    m_sharpenParams->slotSharpenRadiusChanged();
    m_maskParams->updateParams();
    m_transformParams->slotCropChanged();
    m_transformParams->slotDewobbleTransformChanged();
    m_transformParams->slotIndTransChanged();
    // None of the edit slots refreshes m_allParams; this is the one place here that does.
    m_allParams->updateCheckboxes();
    // An undone crop or offset can make the warning right or wrong again.
    updateCropWarning();
}

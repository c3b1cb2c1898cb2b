/*
 * Changes the image-processing part of a project's configuration and takes the changes back. Most
 * commands send redo() and undo() through one apply(sign), which adds sign times the stored
 * differences to the values the node holds now, so both directions share the same arithmetic. On
 * the way forward AddedKeys looks at the node before the first setter runs; on the way back it
 * removes elements after the last setter, because the setters write the keys again. Offset nodes
 * can vanish when their values return to zero, so those commands treat a missing node as zeros and
 * create it when needed.
 */
#include "spindora/ui/imageprocessing/ImageProcessingCommands.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/TwPolygonText.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/project/TwWhiteBalance.h"
#include "spindora/ui/imageprocessing/DialogImageProcessing.h"

#include <cmath>

namespace {

// A null project or one without a configuration gives null, which the commands take to mean that
// there is nothing to change.
RtvConfigObjectImageProcessing* processingOf(TwObjectProject* project)
{
    RtvConfigObject* configuration = project ? project->configuration() : nullptr;
    return configuration ? configuration->imageprocessing : nullptr;
}

// Looks at direct children only, so an element of the same name deeper in the tree does not count.
// The result is a null element when the key is absent; node itself must not be null.
QDomElement keyElement(const TwConfigNode* node, const char* key)
{
    return node->domNode().firstChildElement(QString::fromLatin1(key));
}

// A component that is cut here loses the excess: 250 + 10 becomes 255, and taking 10 away again
// gives 245. Undo is exact as long as the stored differences lead to a colour inside the range.
int clampComponent(int value)
{
    return qBound(0, value, 255);
}

// color moved by sign times the differences of its red, green and blue, each kept in 0..255.
QColor shiftedColor(const QColor& color, int sign, int dred, int dgreen, int dblue)
{
    QColor shifted = color;
    // The alpha has to be passed on, since setRgb() would otherwise fall back to 255 and make a
    // translucent colour opaque.
    shifted.setRgb(clampComponent(color.red() + sign * dred), clampComponent(color.green() + sign * dgreen),
                   clampComponent(color.blue() + sign * dblue), color.alpha());
    return shifted;
}

// Leaves the id out, so that a modify command can overwrite the node's contents without changing
// which polygon it is. The points are stored as text and come back through stringToPolygon() in
// readMaskPoly().
void writeMaskPoly(RtvConfigObjectMaskPoly* node, const TwMaskPoly& record)
{
    node->setColumn(record.column);
    node->setRow(record.row);
    node->setState(record.state);
    node->setReuseColumn(record.reuseColumn);
    node->setReuseRow(record.reuseRow);
    node->setReuseState(record.reuseState);
    node->setPolygon(polygonToString(record.polygon));
}

// Unlike writeMaskPoly() this includes the id, because the record is later used to find the node
// again.
TwMaskPoly readMaskPoly(const RtvConfigObjectMaskPoly* node)
{
    TwMaskPoly record;
    record.id = node->id();
    record.column = node->column();
    record.row = node->row();
    record.state = node->state();
    record.reuseColumn = node->reuseColumn();
    record.reuseRow = node->reuseRow();
    record.reuseState = node->reuseState();
    record.polygon = stringToPolygon(node->polygon());
    return record;
}

// Sets the id here because writeMaskPoly() skips it. Without it the delete and modify commands,
// which look nodes up by id, could not find the new node.
RtvConfigObjectMaskPoly* createMaskPolyNode(RtvConfigObjectMasks* masks, const TwMaskPoly& record)
{
    RtvConfigObjectMaskPoly* node = masks->addMaskPoly();
    node->setId(record.id);
    writeMaskPoly(node, record);
    return node;
}

// The order must match that of m_d in DewobbleUndoCommand (major x and y, minor x and y, row x and
// y), since apply() uses one index for both arrays.
const char* const dewobbleOffsetKeys[6] = {"majoroffx", "majoroffy", "minoroffx", "minoroffy", "rowoffx", "rowoffy"};

} // namespace

// --- AddedKeys -----------------------------------------------------------------------------------

void AddedKeys::note(const TwConfigNode* node, std::initializer_list<const char*> keys)
{
    m_keys.clear();
    for (const char* key : keys) {
        // A key that already has an element is left out, so undo keeps it and just writes its
        // value back. For a node that has xpos alone, a crop redo notes ypos, width and height.
        if (keyElement(node, key).isNull())
            m_keys.insert(QByteArray(key));
    }
}

void AddedKeys::drop(TwConfigNode* node) const
{
    // With an empty set, as after a redo that found no node to look at, this does nothing. The set
    // itself is kept; the next redo replaces it.
    for (const QByteArray& key : m_keys) {
        QDomElement element = keyElement(node, key.constData());
        // A noted key need not have been written, for example the transparency flag when only the
        // background colour changed, so a missing element is skipped.
        if (!element.isNull())
            node->domNode().removeChild(element);
    }
}

// --- Crop ----------------------------------------------------------------------------------------

CropUndoCommand::CropUndoCommand(TwObjectProject* project, int dx, int dy, int dwidth, int dheight)
    : m_project(project), m_dx(dx), m_dy(dy), m_dwidth(dwidth), m_dheight(dheight)
{
}

// Adds the differences for sign 1 and subtracts them for sign -1. With a width of 400 and m_dwidth
// of -50, redo writes 350 and undo reads 350 and writes 400. The values are not checked against
// the picture size here.
void CropUndoCommand::apply(int sign)
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (!ip)
        return;
    RtvConfigObjectCrop* crop = ip->crop;
    if (sign > 0)
        m_added.note(crop, {"xpos", "ypos", "width", "height"});
    crop->setXpos(crop->xpos() + sign * m_dx);
    crop->setYpos(crop->ypos() + sign * m_dy);
    crop->setWidth(crop->width() + sign * m_dwidth);
    crop->setHeight(crop->height() + sign * m_dheight);
    // Must follow the setters: they write all four keys, so an earlier removal would be undone by
    // them.
    if (sign < 0)
        m_added.drop(crop);
}

void CropUndoCommand::redo()
{
    apply(1);
}

void CropUndoCommand::undo()
{
    apply(-1);
}

// --- Orientation ---------------------------------------------------------------------------------

OrientationUndoCommand::OrientationUndoCommand(TwObjectProject* project, DialogImageProcessing* window,
                                               int orientation)
    : m_project(project), m_window(window), m_orientation(orientation)
{
}

// Works in place on all six values, one quarter turn at a time. A 30 x 20 crop at (10, 5) in a 100
// x 60 picture turned by 90 goes to x = 60 - 5 - 20 = 35, y = 10, size 20 x 30, in a 60 x 100
// picture. Turning that by -90 gives x = 10, y = 60 - 35 - 20 = 5 and the old sizes.
void OrientationUndoCommand::rotateCrop(int& x, int& y, int& w, int& h, int& W, int& H, int angle)
{
    // The number of quarter turns, rounded up: 90 gives 179 / 90 = 1, 270 gives 359 / 90 = 3, and
    // 0 gives 89 / 90 = 0, so the loop is skipped.
    const int turns = angle > 0 ? (angle + 89) / 90 : (-angle + 89) / 90;
    for (int i = 0; i < turns; ++i) {
        // Both formulas need the old x and y, so the results wait in separate variables until both
        // are computed.
        int nx, ny;
        if (angle > 0) {
            nx = H - y - h;
            ny = x;
        } else {
            nx = y;
            ny = W - x - w;
        }
        x = nx;
        y = ny;
        // The sizes are exchanged after the position is computed, which still needs the old ones;
        // the next quarter turn then starts from the turned picture.
        std::swap(w, h);
        std::swap(W, H);
    }
}

// Works on the difference of the two orientations, which may be negative: going from 270 to 0
// means three turns anticlockwise. Undo calls it with the arguments exchanged and so runs the same
// steps backwards.
void OrientationUndoCommand::turn(int from, int to)
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (!ip)
        return;
    RtvConfigObjectCrop* crop = ip->crop;
    // The uncropped size in the orientation being left, taken before the new orientation is
    // written (a picture loaded for it must still be turned the old way).
    const QSize size = m_project->outputSize(false);
    crop->setOrientation(to);
    const int angle = to - from;
    int x = crop->xpos(), y = crop->ypos(), w = crop->width(), h = crop->height();
    // rotateCrop() overwrites w and h, so the sizes before the turn are kept for the exchange
    // below.
    const int oldWidth = w, oldHeight = h;
    int W = size.width(), H = size.height();
    rotateCrop(x, y, w, h, W, H, angle);
    crop->setXpos(x);
    crop->setYpos(y);
    // True for differences of 90 and 270 in either direction. A half turn moves the crop but
    // leaves its width and height, and those of the cells, as they are.
    if (angle % 180 != 0) {
        crop->setWidth(oldHeight);
        crop->setHeight(oldWidth);
        // Exchanging the sizes is its own inverse, so the undo restores them through this same
        // loop. Empty entries in the list are skipped.
        for (const TwObjectImagePtr& cell : m_project->images()) {
            if (cell)
                cell->setImageSize(cell->imageHeight(), cell->imageWidth());
        }
    }
}

void OrientationUndoCommand::redo()
{
    if (RtvConfigObjectImageProcessing* ip = processingOf(m_project)) {
        m_added.note(ip->crop, {"orientation", "xpos", "ypos", "width", "height"});
        // Read at each redo and before turn() overwrites it, so undo returns to the orientation
        // that was really in force.
        m_previous = ip->crop->orientation();
        turn(m_previous, m_orientation);
    }
    // Comes after the configuration has changed, so that the reload sees the new orientation. It
    // also happens when there was no configuration to change.
    if (m_window)
        m_window->reloadCurrentImage();
}

void OrientationUndoCommand::undo()
{
    if (RtvConfigObjectImageProcessing* ip = processingOf(m_project)) {
        turn(m_orientation, m_previous);
        m_added.drop(ip->crop);
    }
    if (m_window)
        m_window->reloadCurrentImage();
}

// --- Background colour ---------------------------------------------------------------------------

BGColorUndoCommand::BGColorUndoCommand(TwObjectProject* project, int dred, int dgreen, int dblue,
                                       bool changeTransparent)
    : m_project(project), m_dred(dred), m_dgreen(dgreen), m_dblue(dblue), m_changeTransparent(changeTransparent)
{
}

// The colour moves by differences, but transparency is toggled. A toggle is its own inverse, so it
// needs no sign and serves redo and undo alike.
void BGColorUndoCommand::apply(int sign)
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (!ip)
        return;
    RtvConfigObjectCrop* crop = ip->crop;
    if (sign > 0)
        m_added.note(crop, {"bgcolor", "bgtransparent"});
    crop->setBgColor(shiftedColor(crop->bgColor(), sign, m_dred, m_dgreen, m_dblue));
    if (m_changeTransparent)
        crop->setBgTransparent(!crop->bgTransparent());
    if (sign < 0)
        m_added.drop(crop);
}

void BGColorUndoCommand::redo()
{
    apply(1);
}

void BGColorUndoCommand::undo()
{
    apply(-1);
}

// --- Levels --------------------------------------------------------------------------------------

LevelsUndoCommand::LevelsUndoCommand(TwObjectProject* project, int dblack, float dgamma, int dwhite, int dtemp,
                                     int dtint)
    : m_project(project), m_dblack(dblack), m_dgamma(dgamma), m_dwhite(dwhite), m_dtemp(dtemp), m_dtint(dtint)
{
}

// Plain floor(x + 0.5) would take -2.5 to -2 but 2.5 to 3. Treating the two signs separately gives
// -3 and 3, so temperature and tint behave the same on both sides of zero.
int LevelsUndoCommand::roundSlider(double x)
{
    return int(x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5));
}

// The raw texts rather than the numbers, so that they can be compared and put back without passing
// through a conversion that might format them differently.
static QStringList neutralTexts(const RtvConfigObjectLevels* levels)
{
    return {levels->getString("neutralcolorred"), levels->getString("neutralcolorgreen"),
            levels->getString("neutralcolorblue")};
}

// Black point, gamma and white point move by plain differences. The neutral colour is first turned
// into temperature and tint, moved there in whole slider steps, and turned back into red, green
// and blue.
void LevelsUndoCommand::apply(int sign)
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (!ip)
        return;
    RtvConfigObjectLevels* levels = ip->levels;
    if (sign > 0) {
        m_added.note(levels, {"blackpoint", "gamma", "whitepoint", "neutralcolorred", "neutralcolorgreen",
                              "neutralcolorblue"});
        m_neutralBefore = neutralTexts(levels);
    }
    // Taken before the neutral colour is written; it shows whether undo still finds exactly what
    // the last redo left.
    const QStringList found = neutralTexts(levels);
    levels->setBlackPoint(levels->blackPoint() + sign * m_dblack);
    levels->setGamma(levels->gamma() + sign * double(m_dgamma));
    levels->setWhitePoint(levels->whitePoint() + sign * m_dwhite);

    WhiteBalance balance;
    balance.red = float(levels->neutralColorRed());
    balance.green = float(levels->neutralColorGreen());
    balance.blue = float(levels->neutralColorBlue());
    float t = 0.0f, u = 0.0f;
    balance.temperatureTint(t, u);
    // Rounding before adding puts the old value on a whole slider step. A temperature of 0.1
    // becomes step 20; with m_dtemp of 5 it goes to 25 and is written back as 25 / 200 = 0.125.
    const int temperature = roundSlider(double(t) * 200.0) + sign * m_dtemp;
    const int tint = roundSlider(double(u) * 200.0) + sign * m_dtint;
    balance.setTemperatureTint(float(temperature) / 200.0f, float(tint) / 200.0f);
    if (sign < 0 && found == m_neutralAfter) {
        // Undo right after this command's redo: the colour it found comes back as it was.
        const char* const keys[3] = {"neutralcolorred", "neutralcolorgreen", "neutralcolorblue"};
        // A null text is not written back. If its key was missing before the redo, the element
        // goes away with drop() below.
        for (int i = 0; i < 3; ++i) {
            if (!m_neutralBefore.at(i).isNull())
                levels->setString(keys[i], m_neutralBefore.at(i));
        }
    } else {
        levels->setNeutralColorRed(double(balance.red));
        levels->setNeutralColorGreen(double(balance.green));
        levels->setNeutralColorBlue(double(balance.blue));
    }
    // Read back from the node after the setters, so the comparison in undo uses the text form in
    // which the node really holds the colour.
    if (sign > 0)
        m_neutralAfter = neutralTexts(levels);
    else
        m_added.drop(levels);
}

void LevelsUndoCommand::redo()
{
    apply(1);
}

void LevelsUndoCommand::undo()
{
    apply(-1);
}

// --- Sharpen -------------------------------------------------------------------------------------

SharpenUndoCommand::SharpenUndoCommand(TwObjectProject* project, double damount, double dthreshold, double dradius)
    : m_project(project), m_damount(damount), m_dthreshold(dthreshold), m_dradius(dradius)
{
}

// Follows the pattern of the crop command. For a missing key, redo writes the getter's value plus
// the difference, and undo removes the element instead of leaving that value written out.
void SharpenUndoCommand::apply(int sign)
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (!ip)
        return;
    RtvConfigObjectSharpen* sharpen = ip->sharpen;
    if (sign > 0)
        m_added.note(sharpen, {"amount", "threshold", "radius"});
    sharpen->setAmount(sharpen->amount() + sign * m_damount);
    sharpen->setThreshold(sharpen->threshold() + sign * m_dthreshold);
    sharpen->setRadius(sharpen->radius() + sign * m_dradius);
    if (sign < 0)
        m_added.drop(sharpen);
}

void SharpenUndoCommand::redo()
{
    apply(1);
}

void SharpenUndoCommand::undo()
{
    apply(-1);
}

// --- Mask colour and feather ---------------------------------------------------------------------

MaskParamsUndoCommand::MaskParamsUndoCommand(TwObjectProject* project, int dred, int dgreen, int dblue, int dfeather)
    : m_project(project), m_dred(dred), m_dgreen(dgreen), m_dblue(dblue), m_dfeather(dfeather)
{
}

// The masks node also holds the border flags and the polygons; noting just these two keys keeps
// undo from touching the others.
void MaskParamsUndoCommand::apply(int sign)
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (!ip)
        return;
    RtvConfigObjectMasks* masks = ip->masks;
    if (sign > 0)
        m_added.note(masks, {"color", "feather"});
    masks->setColor(shiftedColor(masks->color(), sign, m_dred, m_dgreen, m_dblue));
    masks->setFeather(masks->feather() + sign * m_dfeather);
    if (sign < 0)
        m_added.drop(masks);
}

void MaskParamsUndoCommand::redo()
{
    apply(1);
}

void MaskParamsUndoCommand::undo()
{
    apply(-1);
}

// --- Mask polygons -------------------------------------------------------------------------------

CreateMaskPolyUndoCommand::CreateMaskPolyUndoCommand(TwObjectProject* project, const TwMaskPoly* maskPoly,
                                                     QUndoCommand* parent)
    : QUndoCommand(parent), m_project(project), m_maskPoly(*maskPoly)
{
}

void CreateMaskPolyUndoCommand::redo()
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (!ip)
        return;
    // Always a fresh node: the one an undo removed stays a detached child and is not reused.
    m_node = createMaskPolyNode(ip->masks, m_maskPoly);
}

void CreateMaskPolyUndoCommand::undo()
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    // Compares the pointer with the current list before using it, so a node that has already left
    // the masks is not removed twice.
    if (ip && m_node && ip->masks->maskPolys.contains(m_node))
        ip->masks->removeMaskPoly(m_node);
    // A later redo builds another node, so the old pointer must not be kept.
    m_node = nullptr;
}

DeleteMaskPolyUndoCommand::DeleteMaskPolyUndoCommand(TwObjectProject* project, const TwMaskPoly* maskPoly,
                                                     QUndoCommand* parent)
    : QUndoCommand(parent), m_project(project), m_maskPoly(*maskPoly)
{
}

void DeleteMaskPolyUndoCommand::redo()
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (!ip)
        return;
    // Found by id, not by pointer, because undoing and redoing a creation puts a different node in
    // place of the earlier one.
    RtvConfigObjectMaskPoly* node = ip->masks->maskPoly(m_maskPoly.id);
    m_removed = node != nullptr;
    if (node)
        ip->masks->removeMaskPoly(node);
}

// Brings back the record given to the constructor, not the contents the node had at the time of
// removal. The caller must therefore pass a record that matches the node.
void DeleteMaskPolyUndoCommand::undo()
{
    // Only what the redo removed comes back: a record whose node was gone already adds nothing.
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (ip && m_removed)
        createMaskPolyNode(ip->masks, m_maskPoly);
}

// Starts with both records equal and replaces the old one by what the node holds now. If no node
// has the id, m_found stays false and both redo and undo do nothing.
ModifyMaskPolyUndoCommand::ModifyMaskPolyUndoCommand(TwObjectProject* project, const TwMaskPoly* maskPoly,
                                                     QUndoCommand* parent)
    : QUndoCommand(parent), m_project(project), m_old(*maskPoly), m_new(*maskPoly)
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (const RtvConfigObjectMaskPoly* node = ip ? ip->masks->maskPoly(maskPoly->id) : nullptr) {
        m_old = readMaskPoly(node);
        m_found = true;
    }
}

// Looks the node up again by id, since deleting and restoring the polygon in between replaces it.
// Nothing happens when it is gone.
void ModifyMaskPolyUndoCommand::redo()
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (RtvConfigObjectMaskPoly* node = ip && m_found ? ip->masks->maskPoly(m_new.id) : nullptr)
        writeMaskPoly(node, m_new);
}

void ModifyMaskPolyUndoCommand::undo()
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (RtvConfigObjectMaskPoly* node = ip && m_found ? ip->masks->maskPoly(m_old.id) : nullptr)
        writeMaskPoly(node, m_old);
}

// --- Border masks --------------------------------------------------------------------------------

ModifyMaskBordersUndoCommand::ModifyMaskBordersUndoCommand(TwObjectProject* project, bool top, bool bottom,
                                                           bool left, bool right)
    : m_project(project), m_new {top, bottom, left, right}
{
}

// The four flags share one order, top, bottom, left, right, in m_new and m_old. The old ones are
// read before the first setter runs.
void ModifyMaskBordersUndoCommand::redo()
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (!ip)
        return;
    RtvConfigObjectMasks* masks = ip->masks;
    m_added.note(masks, {"masktop", "maskbottom", "maskleft", "maskright"});
    m_old[0] = masks->maskTop();
    m_old[1] = masks->maskBottom();
    m_old[2] = masks->maskLeft();
    m_old[3] = masks->maskRight();
    masks->setMaskTop(m_new[0]);
    masks->setMaskBottom(m_new[1]);
    masks->setMaskLeft(m_new[2]);
    masks->setMaskRight(m_new[3]);
}

void ModifyMaskBordersUndoCommand::undo()
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (!ip)
        return;
    RtvConfigObjectMasks* masks = ip->masks;
    masks->setMaskTop(m_old[0]);
    masks->setMaskBottom(m_old[1]);
    masks->setMaskLeft(m_old[2]);
    masks->setMaskRight(m_old[3]);
    m_added.drop(masks);
}

// --- Offsets -------------------------------------------------------------------------------------

IndTransUndoCommand::IndTransUndoCommand(TwObjectProject* project, int dx, int dy, int row, int column, int state)
    : m_project(project), m_dx(dx), m_dy(dy), m_row(row), m_column(column), m_state(state)
{
}

// A missing node counts as offset (0, 0). With an offset of (3, 0) and a difference of (-3, 0),
// redo reaches zero and removes the node; undo finds none, computes 0 + 3 and adds it again.
void IndTransUndoCommand::apply(int sign)
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (!ip)
        return;
    RtvConfigObjectTransform* transform = ip->transform;
    RtvConfigObjectTransformIndividual* node = transform->individualTransform(m_row, m_column, m_state);
    // note() is skipped when there is no node, so keys left from an earlier redo must be cleared
    // here. Otherwise undo would remove them from a node they do not belong to.
    if (sign > 0)
        m_added = AddedKeys();
    if (sign > 0 && node)
        m_added.note(node, {"offx", "offy"});
    const int x = (node ? node->offX() : 0) + sign * m_dx;
    const int y = (node ? node->offY() : 0) + sign * m_dy;
    if (x == 0 && y == 0) {
        if (node)
            transform->removeIndividualTransform(node);
        return;
    }
    if (!node)
        node = transform->addIndividualTransform(m_row, m_column, m_state);
    node->setOffX(x);
    node->setOffY(y);
    // Also matters for a node that undo has just added again: keys that the removed node lacked
    // are taken out of the new one.
    if (sign < 0)
        m_added.drop(node);
}

void IndTransUndoCommand::redo()
{
    apply(1);
}

void IndTransUndoCommand::undo()
{
    apply(-1);
}

SetDewobbleAnchorImageUndoCommand::SetDewobbleAnchorImageUndoCommand(TwObjectProject* project, int row, int state,
                                                                     int dimage)
    : m_project(project), m_row(row), m_state(state), m_dimage(dimage)
{
}

// A missing node counts as zero, so a caller can ask before knowing whether there is one.
static bool offsetsAreZero(const RtvConfigObjectTransformDewobble* node)
{
    return !node
        || (node->majorOffX() == 0 && node->majorOffY() == 0 && node->minorOffX() == 0 && node->minorOffY() == 0
            && node->rowOffX() == 0 && node->rowOffY() == 0);
}

// Anchor and offsets share one node for a row and state. It is removed when the anchor comes to 0
// and the six offsets are zero too; with any other offset it stays, even with anchor 0.
void SetDewobbleAnchorImageUndoCommand::apply(int sign)
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (!ip)
        return;
    if (sign > 0)
        m_added = AddedKeys();
    RtvConfigObjectTransform* transform = ip->transform;
    RtvConfigObjectTransformDewobble* node = transform->dewobbleTransform(m_row, m_state);
    // Notes the offset keys as well, although just the anchor is written. If redo removes the node
    // and undo adds it again, keys that the old node lacked are then dropped from the new one.
    if (sign > 0 && node)
        m_added.note(node, {"anchorimage", "majoroffx", "majoroffy", "minoroffx", "minoroffy", "rowoffx", "rowoffy"});
    const int anchor = (node ? node->anchorImage() : 0) + sign * m_dimage;
    if (anchor == 0 && offsetsAreZero(node)) {
        if (node)
            transform->removeDewobbleTransform(node);
        return;
    }
    if (!node)
        node = transform->addDewobbleTransform(m_row, m_state);
    node->setAnchorImage(anchor);
    if (sign < 0)
        m_added.drop(node);
}

void SetDewobbleAnchorImageUndoCommand::redo()
{
    apply(1);
}

void SetDewobbleAnchorImageUndoCommand::undo()
{
    apply(-1);
}

DewobbleUndoCommand::DewobbleUndoCommand(TwObjectProject* project, int row, int state, int dMajorX, int dMajorY,
                                         int dMinorX, int dMinorY, int dRowX, int dRowY)
    : m_project(project), m_row(row), m_state(state), m_d {dMajorX, dMajorY, dMinorX, dMinorY, dRowX, dRowY}
{
}

// Computes the six new offsets before it touches the node, since whether to keep, remove or add it
// depends on them together.
void DewobbleUndoCommand::apply(int sign)
{
    RtvConfigObjectImageProcessing* ip = processingOf(m_project);
    if (!ip)
        return;
    if (sign > 0)
        m_added = AddedKeys();
    RtvConfigObjectTransform* transform = ip->transform;
    RtvConfigObjectTransformDewobble* node = transform->dewobbleTransform(m_row, m_state);
    if (sign > 0 && node)
        m_added.note(node, {"anchorimage", "majoroffx", "majoroffy", "minoroffx", "minoroffy", "rowoffx", "rowoffy"});
    int values[6] = {};
    bool allZero = true;
    for (int i = 0; i < 6; ++i) {
        values[i] = (node ? node->getInt(dewobbleOffsetKeys[i], 0) : 0) + sign * m_d[i];
        allZero = allZero && values[i] == 0;
    }
    // The anchor must be 0 as well, or removing the node would lose it. With a major x of 4, a
    // difference of -4, other offsets zero and anchor 0, redo removes the node and undo adds one
    // with 0 + 4.
    if (allZero && (!node || node->anchorImage() == 0)) {
        if (node)
            transform->removeDewobbleTransform(node);
        return;
    }
    if (!node)
        node = transform->addDewobbleTransform(m_row, m_state);
    // Writes the six keys, including those whose value did not change; undo later removes the ones
    // that were missing before.
    for (int i = 0; i < 6; ++i)
        node->setInt(dewobbleOffsetKeys[i], values[i]);
    if (sign < 0)
        m_added.drop(node);
}

void DewobbleUndoCommand::redo()
{
    apply(1);
}

void DewobbleUndoCommand::undo()
{
    apply(-1);
}

/*
 * Runs one export as a sequence of overridable steps and builds the XML document along the way.
 * createOutput is the entry point: a step that goes wrong records its message through fail(), and
 * the stopped() check after it turns that, or a cancel, into an early return of -1. The window and
 * frame sizes must be computed before the sections are built, because addInput writes them as they
 * stand in the members. The hooks with empty bodies give derived writers their place in the
 * sequence. The form values receive the file list and then the document text only at the end,
 * after the earlier steps have succeeded.
 */
#include "spindora/outputbase/player/TwXmlVrObject.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectControl.h"
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/core/RtvConfigObjectOutputPlayer.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/core/TwProductInfo.h"
#include "spindora/core/TwProgress.h"
#include "spindora/core/TwSafeXml.h"
#include "spindora/outputbase/OutputLogging.h"
#include "spindora/outputbase/player/PlayerXmlValues.h"
#include "spindora/outputbase/player/TwPlayerSizes.h"
#include "spindora/project/TwObjectProject.h"

#include <QDateTime>
#include <QDir>
#include <QDomComment>
#include <QDomImplementation>
#include <QFileInfo>

#include <cmath>
#include <limits>

using PlayerXml::colorText;
using PlayerXml::doubleText;
using PlayerXml::flagText;
using PlayerXml::noteUnknownKeyword;

namespace {

// The largest side a window or frame may have: what the int members hold. The products of the
// size arithmetic (two ints) stay within 64 bits.
constexpr qint64 largestSide = std::numeric_limits<int>::max();

// A QMap returns its values in ascending order of their int keys, so the names come out in key
// order, not in the order in which the table was written.
QStringList keywordList(const QMap<int, QString>& table)
{
    return table.values();
}

} // namespace

// Only path is cleaned; the single literal part in names keeps the name exactly as passed, so the
// caller has to supply it absolute. confinedTo stays empty, which stands for a writer that writes
// through any link.
TwOutputFiles TwOutputFiles::oneFile(Kind kind, const QString& name, const QString& content)
{
    TwOutputFiles file;
    file.kind = kind;
    file.path = QDir::cleanPath(name);
    file.names = {TwFileNamePart{name}};
    file.content = content;
    return file;
}

// Takes the cropped output size once, so a later change of the project's size does not reach
// outputWidth and outputHeight. A null project is accepted and leaves both at 0; createOutput then
// refuses to run.
TwXmlVrObject::TwXmlVrObject(TwObjectProject* project_, RtvConfigObjectOutputPlayer* outputItem_,
                             QVariantMap* formValues_)
    : project(project_), outputItem(outputItem_), formValues(formValues_)
{
    if (project) {
        const QSize size = project->outputSize(true);
        outputWidth = size.width();
        outputHeight = size.height();
    }
}

TwXmlVrObject::~TwXmlVrObject() = default;

// Replaces the item's list rather than adding to it. The item gets the absolute paths even when
// there are no form values; only the relative copy is left out then. With the output file in
// /a/out, the written file /a/out/img/1.jpg is stored as img/1.jpg. It reads the project and the
// output item unchecked, so both must be set.
void TwXmlVrObject::storeFileList()
{
    const QDir folder = QFileInfo(project->absoluteFilePath(outputItem->filename(), true)).absoluteDir();
    outputItem->writtenFiles = writtenFiles;
    if (!formValues)
        return;
    QStringList relative;
    relative.reserve(writtenFiles.size());
    for (const QString& path : writtenFiles)
        relative.append(folder.relativeFilePath(path));
    formValues->insert(QStringLiteral("_tw_filelist"), relative);
}

// The members change only on success, so after a failure they still hold their earlier values. The
// frame size ends up in tileWidth and tileHeight, which here mean one whole exported frame and not
// a level tile.
bool TwXmlVrObject::computeSizes(TwProgress* progress)
{
    TwPlayerSizes sizes;
    QString error;
    if (!sizes.compute(project, outputItem, largestSide, &error)) {
        fail(error, progress);
        return false;
    }
    windowWidth = sizes.windowWidth;
    windowHeight = sizes.windowHeight;
    tileWidth = sizes.frameWidth;
    tileHeight = sizes.frameHeight;
    return true;
}

// A cancel is turned into a failure, so every later call in the run returns true without asking
// progress again. The failure is tested first, which keeps a cancel that follows an error from
// being reported as a second one.
bool TwXmlVrObject::stopped(TwProgress* progress)
{
    if (failed())
        return true;
    if (progress && progress->isCancelled()) {
        fail(tr("The export was cancelled."), progress);
        return true;
    }
    return false;
}

// Resets the error, the document and, before the images, the report of frames without tiles.
// messages and writtenFiles are not cleared here, which fits a writer that runs once. The checks
// at the top let the later steps use the project and the output item without testing them again.
int TwXmlVrObject::createOutput(TwProgress* progress)
{
    m_errorString.clear();
    document = QDomDocument();
    // The toolkit's invalid-data policy is left alone: it is process-wide, and Qt 5's "drop" also
    // drops characters beyond the basic plane from every text parsed or created later (skin and
    // project texts). The element names here are fixed; the comment is cleaned where it is made.

    if (!project || !outputItem || !project->configuration()) {
        fail(tr("There is no project or output to export."), progress);
        return -1;
    }
    // Every file of the output is placed beside the output file.
    if (outputItem->filename().trimmed().isEmpty()) {
        fail(tr("The output has no file name."), progress);
        return -1;
    }
    if (!computeSizes(progress))
        return -1;

    // From here on the steps return nothing, so their failures are seen only through stopped(). A
    // new step needs the same check after it, or the run would carry on after an error.
    prepareImages(progress);
    if (stopped(progress))
        return -1;
    addSkin(progress);
    if (stopped(progress))
        return -1;

    QDomElement root = document.createElement(QStringLiteral("vrobject"));
    document.appendChild(root);
    addConfigElements(root);
    if (stopped(progress))
        return -1;

    // Has to be emptied before addImages, since the test after it takes any text found here as a
    // frame that failed in this run.
    m_framesWithoutTiles.clear();
    addImages(progress);
    if (stopped(progress))
        return -1;
    // Reported through progress already; a frame without tiles keeps those an earlier export left.
    if (!m_framesWithoutTiles.isEmpty()
        && project->unreadablePictures() == TwObjectProject::UnreadablePictures::Fail) {
        fail(m_framesWithoutTiles);
        return -1;
    }
    // Comes after the frames, so a run that fails on a frame exports no hotspot pictures.
    if (project->configuration()->hotspots && project->configuration()->hotspots->enabled()) {
        exportHotspotImages(progress);
        if (stopped(progress))
            return -1;
    }

    // The two pieces meet without a separator and the time is followed by two spaces, as the
    // comment has always read in these documents.
    const QString comment =
        QStringLiteral(" %1, object movie configuration,").arg(productNameAndVersion()) +
        QStringLiteral("created %1  ").arg(QDateTime::currentDateTime().toString(Qt::ISODate));
    // The comment becomes the first child of the root, in front of the input element. It is made
    // after the pictures are exported, so the time in it is close to the end of the run and not
    // its start.
    root.insertBefore(document.createComment(TwSafeXml::withoutInvalidCharacters(comment)), root.firstChild());

    // Must come before storeFileList so that files the player step adds to writtenFiles are in the
    // stored list, and before documentText so that its changes to the document are in the stored
    // text.
    writePlayer();
    if (stopped(progress))
        return -1;
    storeFileList();

    if (formValues)
        formValues->insert(QStringLiteral("_tw_object"), documentText());
    return 0;
}

// The XML declaration is put in front as text because the document built here holds only the root
// element and what is inside it. Adding a declaration node to the document as well would give two.
QString TwXmlVrObject::documentText() const
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + document.toString(2);
}

// The call order is the order of the elements in the document. Passing root by value is enough, as
// copies of a QDomElement refer to the same node.
void TwXmlVrObject::addConfigElements(QDomElement root)
{
    addInput(root);
    addControl(root);
    addView(root);
    addAutorotate(root);
    addUserdata(root);
    addHotspots(root);
}

// The element is appended before the user data is looked up, so a project without user data still
// gets an empty userdata element.
QDomElement TwXmlVrObject::addUserdata(QDomElement root)
{
    QDomElement element = document.createElement(QStringLiteral("userdata"));
    root.appendChild(element);
    const RtvConfigObjectUserdata* userdata = project->configuration() ? project->configuration()->userdata : nullptr;
    if (!userdata)
        return element;
    const struct {
        const char* attribute;
        QString value;
    } fields[] = {
        {"title", userdata->title()},         {"description", userdata->description()},
        {"author", userdata->author()},       {"datetime", userdata->dateTime()},
        {"copyright", userdata->copyright()}, {"source", userdata->source()},
        {"info", userdata->information()},    {"comment", userdata->comment()},
    };
    // All eight attributes are set even when a text is empty, and placeholders are expanded in
    // each of them.
    for (const auto& field : fields)
        element.setAttribute(QString::fromLatin1(field.attribute), project->expandPlaceholders(field.value));
    return element;
}

// Besides writing the element, this stores the start cell in startColumn, startRow and startState,
// which hold -1 until then. Code that needs the checked start has to run after it.
QDomElement TwXmlVrObject::addView(QDomElement root)
{
    QDomElement view = document.createElement(QStringLiteral("view"));
    root.appendChild(view);

    const RtvConfigObjectControl* control = project->configuration() ? project->configuration()->control : nullptr;
    // A start beyond the grid is the first cell; a negative one is passed on as it is.
    auto inGrid = [](int value, int count) { return value >= count ? 0 : value; };
    // With 36 columns a start of 35 stays 35, while 36 or more becomes 0 and -1 stays -1. Without
    // control settings the start is cell 0 in each direction.
    startColumn = inGrid(control ? control->startColumn() : 0, project->columns());
    startRow = inGrid(control ? control->startRow() : 0, project->rows());
    startState = inGrid(control ? control->startState() : 0, project->states());
    QDomElement start = document.createElement(QStringLiteral("start"));
    start.setAttribute(QStringLiteral("column"), startColumn);
    start.setAttribute(QStringLiteral("row"), startRow);
    start.setAttribute(QStringLiteral("state"), startState);
    view.appendChild(start);

    QDomElement zoom = document.createElement(QStringLiteral("zoom"));
    // With zoom switched off, minimum, default and maximum are all 1, which leaves no range to
    // zoom in, and no centre is written. The stored zoom settings are not used in that case.
    if (outputItem->allowZoom()) {
        zoom.setAttribute(QStringLiteral("min"), QStringLiteral("1"));
        zoom.setAttribute(QStringLiteral("default"), doubleText(outputItem->zoomDefault()));
        zoom.setAttribute(QStringLiteral("max"), doubleText(outputItem->zoomMax()));
        zoom.setAttribute(QStringLiteral("centerx"), doubleText(outputItem->centerX()));
        zoom.setAttribute(QStringLiteral("centery"), doubleText(outputItem->centerY()));
    } else {
        zoom.setAttribute(QStringLiteral("min"), QStringLiteral("1"));
        zoom.setAttribute(QStringLiteral("default"), QStringLiteral("1"));
        zoom.setAttribute(QStringLiteral("max"), QStringLiteral("1"));
    }
    view.appendChild(zoom);

    QDomElement viewer = document.createElement(QStringLiteral("viewer"));
    viewer.setAttribute(QStringLiteral("background"), flagText(outputItem->background()));
    viewer.setAttribute(QStringLiteral("backgroundcolor"), colorText(outputItem->backgroundColor()));
    noteUnknownKeyword(outputItem, "imagescaling", keywordList(imageScalingKeys));
    viewer.setAttribute(QStringLiteral("imagescaling"), outputItem->imageScaling());
    view.appendChild(viewer);
    return view;
}

// Speed and delay are written in every mode. Mode 1 only sets start, mode 2 sets start and
// pingpong, mode 3 sets onlyonce with start off, and any other value leaves start off and adds
// neither extra attribute.
QDomElement TwXmlVrObject::addAutorotate(QDomElement root)
{
    QDomElement element = document.createElement(QStringLiteral("autorotate"));
    root.appendChild(element);
    noteUnknownKeyword(outputItem, "autoplay", keywordList(autoPlayKeys));
    const int mode = outputItem->autoPlay();
    element.setAttribute(QStringLiteral("speed"), doubleText(outputItem->autoPlaySpeed()));
    // Rotating once starts only after the delay.
    element.setAttribute(QStringLiteral("start"), flagText(mode == 1 || mode == 2));
    element.setAttribute(QStringLiteral("delay"), doubleText(outputItem->autoPlayDelay()));
    if (mode == 2)
        element.setAttribute(QStringLiteral("pingpong"), QStringLiteral("1"));
    if (mode == 3)
        element.setAttribute(QStringLiteral("onlyonce"), QStringLiteral("1"));
    return element;
}

// The settings come from two places: wrapping, reversing, axis swapping and the controller type
// from the project's control settings, the rest from the output item. Without control settings
// those first five attributes are missing altogether and are not written as off.
QDomElement TwXmlVrObject::addControl(QDomElement root)
{
    QDomElement element = document.createElement(QStringLiteral("control"));
    root.appendChild(element);
    const RtvConfigObjectControl* control = project->configuration() ? project->configuration()->control : nullptr;
    if (control) {
        element.setAttribute(QStringLiteral("wrapx"), flagText(control->wrapHorizontal()));
        element.setAttribute(QStringLiteral("wrapy"), flagText(control->wrapVertical()));
        element.setAttribute(QStringLiteral("revx"), flagText(control->reverseHorizontal()));
        element.setAttribute(QStringLiteral("revy"), flagText(control->reverseVertical()));
        element.setAttribute(QStringLiteral("swapxy"), flagText(control->swapVerticalHorizontal()));
        noteUnknownKeyword(control, "type", keywordList(controlTypeKeys));
    }
    // The player numbers its controllers differently from the project: grabber 1, joystick 2,
    // absolute 3.
    const int type = control ? control->controlType() : 0;
    // Type 1 gives 3, type 2 gives 2, and 0 or any unknown value gives 1, so a project with an
    // unexpected type still gets the grabber.
    element.setAttribute(QStringLiteral("controller"), type == 1 ? 3 : type == 2 ? 2 : 1);
    element.setAttribute(QStringLiteral("sensitivity"), outputItem->sensitivity());
    element.setAttribute(QStringLiteral("simulatemass"), flagText(outputItem->massSimulation()));
    element.setAttribute(QStringLiteral("lockedmouse"), flagText(outputItem->mouseLocked()));
    element.setAttribute(QStringLiteral("lockedkeyboard"), flagText(outputItem->keyboardLocked()));
    element.setAttribute(QStringLiteral("lockedwheel"), flagText(outputItem->lockedWheel()));
    element.setAttribute(QStringLiteral("invertwheel"), flagText(outputItem->invertWheel()));
    element.setAttribute(QStringLiteral("trapwheel"), flagText(outputItem->trapWheel()));
    element.setAttribute(QStringLiteral("speedwheel"), doubleText(outputItem->speedWheel()));
    element.setAttribute(QStringLiteral("automovemode"), flagText(outputItem->autoMoveMode()));
    element.setAttribute(QStringLiteral("dblclickfullscreen"), flagText(outputItem->dblclickFullscreen()));
    return element;
}

// Writes windowWidth, windowHeight and, without level tiles, the frame size as they stand, so
// computeSizes must have succeeded before. With level tiles it also sorts the output item's own
// list of levels, a change that outlasts this call.
QDomElement TwXmlVrObject::addInput(QDomElement root)
{
    QDomElement input = document.createElement(QStringLiteral("input"));
    root.appendChild(input);
    input.setAttribute(QStringLiteral("columns"), project->columns());
    input.setAttribute(QStringLiteral("rows"), project->rows());
    input.setAttribute(QStringLiteral("states"), project->states());
    input.setAttribute(QStringLiteral("windowwidth"), windowWidth);
    input.setAttribute(QStringLiteral("windowheight"), windowHeight);
    // An output whose frames are not separate files overrides hasExternalImages, and both the
    // extension and the path are then left out. Format 1 is written as jpg and any other value as
    // png.
    if (hasExternalImages()) {
        input.setAttribute(QStringLiteral("fileextension"),
                           outputItem->imageFormat() == 1 ? QStringLiteral("jpg") : QStringLiteral("png"));
        input.setAttribute(QStringLiteral("imagepath"), project->expandPlaceholders(outputItem->imagePath()));
    }
    input.setAttribute(QStringLiteral("preload"), flagText(outputItem->preloadImages()));
    const int previewResolution = outputItem->previewResolution();
    // The attribute holds the preview's resolution, not a flag: 0 means no preview, and a
    // resolution of 0 or below counts as none even when the preview is switched on.
    input.setAttribute(QStringLiteral("preview"),
                       outputItem->preview() != 0 && previewResolution > 0 ? previewResolution : 0);

    if (outputItem->levelTileEnabled() && !outputItem->levelTiles.isEmpty()) {
        // The sort has to come before first() is read, because the first level's width is taken as
        // that of the largest one and becomes the width of the whole input.
        outputItem->sortLevelTiles();
        const QSize output = project->outputSize(true);
        const qint64 w = output.width();
        const qint64 h = output.height();
        const int largest = outputItem->levelTiles.first()->width();
        input.setAttribute(QStringLiteral("width"), largest);
        // The height follows from the output picture's aspect ratio, multiplied first in 64 bits
        // and then truncated. For a picture of 4000 x 2667 and a width of 1000 this is 2667000 /
        // 4000, or 666. Without an output width the attribute is left out instead of dividing by
        // zero.
        if (w > 0)
            input.setAttribute(QStringLiteral("height"), QString::number(largest * h / w));
        input.setAttribute(QStringLiteral("leveltilesize"), outputItem->levelTileSize());
        input.setAttribute(QStringLiteral("levelbias"), doubleText(outputItem->levelSwitchBias()));
        input.setAttribute(QStringLiteral("overlap"), flagText(outputItem->levelTileOverlap()));
        input.setAttribute(QStringLiteral("leveltileurl"),
                           project->expandPlaceholders(outputItem->levelTileFilename()));
        input.setAttribute(QStringLiteral("levelmemraw"), outputItem->levelMemRaw());
        input.setAttribute(QStringLiteral("levelmembmp"), outputItem->levelMemBmp());
        input.setAttribute(QStringLiteral("levelqueueraw"), outputItem->levelQueueRaw());
        input.setAttribute(QStringLiteral("levelqueuebmp"), outputItem->levelQueueBmp());
        for (const RtvConfigObjectOutputLevelTile* tile : qAsConst(outputItem->levelTiles)) {
            QDomElement level = document.createElement(QStringLiteral("level"));
            const qint64 width = tile->width();
            level.setAttribute(QStringLiteral("width"), QString::number(width));
            // Uses the same formula as the input's height, so the first level and the input
            // element agree to the pixel. Changing the rounding in one place means changing it in
            // both.
            if (w > 0)
                level.setAttribute(QStringLiteral("height"), QString::number(width * h / w));
            level.setAttribute(QStringLiteral("embed"), flagText(tile->embed()));
            level.setAttribute(QStringLiteral("preload"), flagText(tile->loadStart()));
            level.setAttribute(QStringLiteral("predecode"), flagText(tile->decodeStart()));
            input.appendChild(level);
        }
    } else {
        // Also reached when level tiles are switched on but the list of levels is empty; the plain
        // frame size is written then.
        input.setAttribute(QStringLiteral("width"), tileWidth);
        input.setAttribute(QStringLiteral("height"), tileHeight);
    }

    if (outputItem->repeatLastImage()) {
        // A missing picture shows the last existing one before it, in the order the grid is
        // walked: state outermost, column innermost.
        QDomElement aliases = document.createElement(QStringLiteral("aliases"));
        const QString cellFormat = QStringLiteral("%1.%2.%3.%4");
        // Not reset between rows or states, so a gap at the start of a row is filled by the last
        // picture of the row before it. Gaps before the first existing picture get no alias, as
        // there is nothing to show in their place.
        QString lastExisting;
        for (int state = 0; state < project->states(); ++state) {
            for (int row = 0; row < project->rows(); ++row) {
                for (int column = 0; column < project->columns(); ++column) {
                    const TwObjectImagePtr cell = project->image(column, row, state, 0);
                    const QString path = cell ? cell->absoluteFilename() : QString();
                    const QString id = cellFormat.arg(column).arg(row).arg(state).arg(0);
                    if (!path.isEmpty() && QFileInfo::exists(path)) {
                        lastExisting = id;
                    } else if (!lastExisting.isEmpty()) {
                        QDomElement alias = document.createElement(QStringLiteral("alias"));
                        alias.setAttribute(QStringLiteral("id"), id);
                        alias.setAttribute(QStringLiteral("replace"), lastExisting);
                        aliases.appendChild(alias);
                    }
                }
            }
        }
        // An aliases element without entries is never attached, so the document has none when no
        // gap can be filled.
        if (aliases.hasChildNodes())
            input.appendChild(aliases);
    }
    return input;
}

void TwXmlVrObject::addImages(TwProgress* progress)
{
    if (progress) {
        progress->setText(QCoreApplication::translate("Export", "Adding Images"));
        progress->increment();
    }
    // Only the switch decides, not the number of levels. tileImages is called even when no files
    // are to be generated and receives that as its flag.
    if (outputItem->levelTileEnabled())
        tileImages(progress, outputItem->levelTileGenerateFiles() != 0);
    else
        exportImages(progress);
}

void TwXmlVrObject::prepareImages(TwProgress*) {}

void TwXmlVrObject::exportHotspotImages(TwProgress*) {}

void TwXmlVrObject::addSkin(TwProgress*) {}

void TwXmlVrObject::writePlayer() {}

// The text goes to messages only. A file that belongs in the stored file list has to be added to
// writtenFiles separately.
void TwXmlVrObject::addFile(const QString& text)
{
    messages.append(text);
}

void TwXmlVrObject::exportImages(TwProgress*) {}

// Read by addInput to decide whether the document names a picture folder and file extension.
bool TwXmlVrObject::hasExternalImages()
{
    return true;
}

namespace {

// name with the project's placeholders expanded, absolute against the folder of file.
QString besideFile(const TwObjectProject* project, const QString& file, const QString& name)
{
    const QDir folder = QFileInfo(project->absoluteFilePath(file, true)).absoluteDir();
    // An already absolute name is kept and not joined to the folder, and ".." parts are resolved,
    // so the result need not lie inside the folder. A caller that needs it there must check for
    // itself.
    return QDir::cleanPath(folder.absoluteFilePath(project->expandPlaceholders(name)));
}

} // namespace

QString TwXmlVrObject::outputFolderPath(const QString& name) const
{
    return besideFile(project, outputItem->filename(), name);
}

// Reads the output's html settings without a test, so it may be called only for an output that has
// them.
QString TwXmlVrObject::htmlFolderPath(const QString& name) const
{
    return besideFile(project, outputItem->html->filename(), name);
}

// The message must not be empty, because failed() recognises a failure by the stored text alone.
// Progress hears only of the first failure, and only if that call passes it: when the first call
// comes without progress, as for the frames without tiles, a later call does not make up for it.
void TwXmlVrObject::fail(const QString& message, TwProgress* progress)
{
    if (m_errorString.isEmpty()) {
        m_errorString = message;
        if (progress)
            progress->error(message);
    }
    qCWarning(lcOutput).noquote() << message;
}

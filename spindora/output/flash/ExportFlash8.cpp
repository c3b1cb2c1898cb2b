#include "spindora/output/flash/ExportFlash8.h"
#include "spindora/output/flash/FlashWriterSupport.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectControl.h"
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImage.h"
#include "spindora/outputbase/TwImageEncoding.h"
#include "spindora/outputbase/TwIndexOrder.h"
#include "spindora/outputbase/player/TwPlayerSizes.h"
#include "spindora/output/flash/FlashLogging.h"
#include "spindora/output/swf/SwfFile.h"
#include "spindora/output/swf/SwfTagBuilders.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/project/TwOutputEncoding.h"
#include "spindora/skin/SkinTextHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

const char* const templateMovie = ":/resources/flashtemplates/object8_empty.swf";
// Character id of the loading picture; the frame and hotspot pictures count from firstId.
constexpr int loadingPictureId = 98;
constexpr int firstId = 100;
// The player's grid orders hold this many entries at most.
constexpr int maximumGridSide = 10000;
// A bitmap record holds sides up to this many pixels.
constexpr int maximumPictureSide = 65535;

class Flash8Writer {
    Q_DECLARE_TR_FUNCTIONS(Flash8Writer)
public:
    Flash8Writer(const QString& templateFile, TwObjectProject* project, RtvConfigObjectOutputFlash* item,
                 TwProgress* progress)
        : templateFile(templateFile), project(project), item(item), progress(progress)
    {
    }

    int run();
    QString error;

private:
    bool fail(const QString& message);
    bool computeSizes();
    bool set(const QByteArray& name, const QString& value);
    void set(const QByteArray& name, int value) { actions += actionSetVariable(name, value); }
    void set(const QByteArray& name, float value) { actions += actionSetVariable(name, value); }
    void set(const QByteArray& name, bool value) { actions += actionSetVariable(name, value); }
    bool push(const QString& text);
    bool composeActions();
    bool addLoadingPicture();
    bool addFrames();
    bool addHotspots();

    QString templateFile;
    TwObjectProject* project;
    RtvConfigObjectOutputFlash* item;
    TwProgress* progress;
    SwfFile movie;
    QByteArray actions;
    int insertAt = 0;
    int nextId = firstId;
    int outWidth = 0;
    int outHeight = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    float ratio = 1.0f;
    int startColumn = 0;
    int startRow = 0;
};

// Indices 0 to count - 1, nearest to start first; equal distances keep the lower index first.
std::vector<int> orderByDistance(int count, int start)
{
    std::vector<int> order(size_t(std::max(count, 0)));
    orderIndicesByDistance(order.data(), count, start);
    return order;
}

int alphaPercent(const QColor& colour)
{
    return colour.alpha() * 100 / 255;
}

bool Flash8Writer::fail(const QString& message)
{
    if (error.isEmpty()) {
        error = message;
        qCDebug(lcFlash, "Flash 8 export failed: %s", qPrintable(message));
        if (progress)
            progress->error(message);
    }
    return false;
}

bool Flash8Writer::set(const QByteArray& name, const QString& value)
{
    const QByteArray record = actionSetVariable(name, value);
    if (record.isEmpty())
        return fail(tr("The text of \"%1\" is too long for a Flash 8 movie.").arg(QString::fromLatin1(name)));
    actions += record;
    return true;
}

bool Flash8Writer::push(const QString& text)
{
    const QByteArray record = actionPushString(text);
    if (record.isEmpty())
        return fail(tr("The text \"%1\" is too long for a Flash 8 movie.").arg(text.left(80)));
    actions += record;
    return true;
}

bool Flash8Writer::computeSizes()
{
    const QSize output = project->outputSize(true);
    outWidth = output.width();
    outHeight = output.height();
    TwPlayerSizes sizes;
    QString error;
    // The stage is the window: a movie's stage holds fewer pixels a side than its pictures.
    if (!sizes.compute(project, item, SwfFile::maximumStageSide, maximumPictureSide, &error))
        return fail(error);
    windowWidth = sizes.windowWidth;
    windowHeight = sizes.windowHeight;
    frameWidth = sizes.frameWidth;
    frameHeight = sizes.frameHeight;
    ratio = float(windowWidth) / float(frameWidth);
    return true;
}

bool Flash8Writer::addLoadingPicture()
{
    const QString name = item->loading->image->filename();
    const QString path = project->absoluteFilePath(name, true);
    QImage picture(path);
    if (picture.isNull())
        return fail(tr("The loading picture \"%1\" cannot be read.").arg(QDir::toNativeSeparators(path)));
    if (!movie.insertExportedLossless(insertAt, loadingPictureId, picture, "preloadimage"))
        return fail(tr("The loading picture \"%1\" is too large for a Flash 8 movie.")
                        .arg(QDir::toNativeSeparators(path)));
    insertAt += 2;
    return true;
}

bool Flash8Writer::composeActions()
{
    const RtvConfigObject* config = project->configuration();
    const RtvConfigObjectUserdata* userdata = config->userdata;
    const RtvConfigObjectOutputFlashLoading* loading = item->loading;
    const RtvConfigObjectControl* control = config->control;

    if (!set("Main.title_string", QString()) || !set("Main.userdata_copyright", userdata->copyright()) ||
        !set("Main.userdata_author", userdata->author()) || !set("Main.userdata_source", userdata->source()) ||
        !set("Main.userdata_date", userdata->dateTime()) || !set("Main.userdata_title", userdata->title()) ||
        !set("Main.userdata_comment", userdata->comment()) ||
        !set("Main.userdata_description", userdata->description()) ||
        !set("Main.userdata_information", userdata->information()))
        return false;
    set("pre_enabled", loading->getInt("enabled", 0) != 0);
    const QColor backColor = loading->bar->backColor();
    const QColor barColor = loading->bar->color();
    set("pre_bar_bgcolor", int(backColor.rgb()));
    set("pre_bar_bgalpha", alphaPercent(backColor));
    set("pre_bar_color", int(barColor.rgb()));
    set("pre_bar_alpha", alphaPercent(barColor));
    set("pre_text_fmt.color", int(loading->text->color().rgb()));
    set("pre_text_rect.left", loading->text->left());
    set("pre_text_rect.top", loading->text->top());
    set("pre_bar_rect.left", loading->bar->left());
    set("pre_bar_rect.top", loading->bar->top());
    set("pre_bar_rect.width", loading->bar->width());
    set("pre_bar_rect.height", loading->bar->height());
    if (!loading->image->filename().isEmpty()) {
        set("pre_image", 1);
        set("pre_imagex", loading->image->left());
        set("pre_imagey", loading->image->top());
        set("pre_image_anchor", loading->getInt("anchor", 0));
    }

    const int columns = project->columns();
    const int rows = project->rows();
    startColumn = control->getInt("startcolumn", 0);
    if (startColumn >= columns)
        startColumn = 0;
    startRow = control->getInt("startrow", 0);
    if (startRow >= rows)
        startRow = 0;
    set("obj.imgMaxX", columns);
    set("obj.imgMaxY", rows);
    set("obj.imgStartX", startColumn);
    set("obj.imgStartY", startRow);
    if (item->getInt("allowzoom", 0) != 0) {
        set("obj.zoom", float(item->getDouble("zoomdefault", 1.0) * ratio * 100));
        set("obj.zoomMin", float(ratio * 100));
        set("obj.zoomMax", float(item->getDouble("zoommax", 2.0) * ratio * 100));
        set("obj.centerX", float(-item->getDouble("centerx", 0.0)));
        set("obj.centerY", float(-item->getDouble("centery", 0.0)));
    }
    set("obj.windowWidth", windowWidth);
    set("obj.windowHeight", windowHeight);
    set("obj.autoplay", item->autoPlay());
    set("obj.wrapX", control->getInt("wraphorizontal", 1) != 0);
    set("obj.wrapY", control->getInt("wrapvertical", 0) != 0);
    set("obj.revX", control->getInt("reversehorizontal", 0) != 0);
    set("obj.revY", control->getInt("reversevertical", 0) != 0);
    set("obj.swapXY", control->getInt("swapverticalhorizontal", 0) != 0);
    static const int controlIds[] = {1, 3, 2};
    const int type = control->controlType();
    set("obj.control", type >= 0 && type <= 2 ? controlIds[type] : 0);
    // The speed field allows values at which 10 / (speed + 0.1) is no delay: the player needs one
    // of at least a tick.
    const double speed = std::clamp(item->getDouble("autoplayspeed", 1.0), 0.0, 100.0);
    set("obj.autodelay", std::max(1, int(std::floor(10.0 / (speed + 0.1)))));
    // Where the movie lies in a player of another size, as in the Flash 9/10 movie.
    if (!set("obj.scaleMode", flashStageScaling(item)))
        return false;
    set("obj.imageScaling", item->imageScaling());

    const QString controller = item->controllerFile();
    if (!controller.isEmpty()) {
        const int anchor = item->getInt("controlleranchor", 0);
        actions += actionPushInt(item->getInt("controlleralpha", 100));
        actions += actionPushInt((anchor % 3) * 3 + anchor / 3);
        if (!push(controller))
            return false;
        actions += actionCallMethod("obj", "addController", 3);
    }
    const RtvConfigObjectHotspots* hotspots = config->hotspots;
    if (hotspots->enabled()) {
        for (const RtvConfigObjectHotspotItem* hotspot : hotspots->hotspots) {
            if (hotspot->itemType() != 0)
                continue;
            if (!push(hotspot->target()) || !push(hotspot->url()) || !push(escapeXml(hotspot->title())))
                return false;
            actions += actionPushInt(hotspot->id().toInt());
            actions += actionCallMethod("obj", "addQtHotspot", 4);
        }
        set("obj.hotspotGroups", hotspots->reuseType());
    }
    actions += char(0);
    return true;
}

bool Flash8Writer::addFrames()
{
    const int columns = project->columns();
    const int rows = project->rows();
    // The frames go through the project's processing chain on the image engine's threads first,
    // encoded and cached in their cells, as the other writers make them.
    TwOutputImageOptions options;
    options.format = TwOutputImageOptions::Format::Jpeg;
    options.quality = item->getInt("quality", 90);
    options.size = QSize(frameWidth, frameHeight);
    options.stateLimit = 1;  // the movie has no states: only state 0 is shown
    if (!project->prepareOutputImages(options, progress)) {
        if (progress && progress->isCancelled())
            return fail(tr("The export was cancelled."));
        return fail(tr("The output pictures cannot be made: %1").arg(project->errorString()));
    }
    if (progress)
        progress->setText(QCoreApplication::translate("Export", "Adding Images"));
    for (const int row : orderByDistance(rows, startRow)) {
        for (const int column : orderByDistance(columns, startColumn)) {
            if (progress && progress->isCancelled())
                return fail(tr("The export was cancelled."));
            const auto cell = project->image(column, row, 0, 0);
            const QByteArray jpeg = cell ? cell->cachedJpeg() : QByteArray();
            const QByteArray name = QStringLiteral("img_%1_%2").arg(row).arg(column).toLatin1();
            if (jpeg.isEmpty() || !movie.insertExportedJpeg(insertAt, nextId, jpeg, name))
                return fail(tr("The picture of column %1, row %2 cannot be put into the movie.")
                                .arg(column + 1)
                                .arg(row + 1));
            ++nextId;
            insertAt += 2;
            movie.insertShowFrame(insertAt);
            ++insertAt;
        }
    }
    return true;
}

bool Flash8Writer::addHotspots()
{
    const int reuse = project->configuration()->hotspots->reuseType();
    const int rows = (reuse & 0x20) ? 1 : project->rows();
    const int columns = (reuse & 0x10) ? 1 : project->columns();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QImage picture =
                flashHotspotPicture(project->image(column, row, 0, 0), QSize(frameWidth, frameHeight), nullptr);
            const QByteArray name = QStringLiteral("hs_%1_%2").arg(row).arg(column).toLatin1();
            if (!movie.insertExportedLossless(insertAt, nextId, picture, name))
                return fail(tr("The hotspot picture of column %1, row %2 cannot be put into the movie.")
                                .arg(column + 1)
                                .arg(row + 1));
            ++nextId;
            insertAt += 2;
        }
    }
    return true;
}

int Flash8Writer::run()
{
    if (!project || !item || !project->configuration()) {
        fail(tr("There is no project or output to export."));
        return -1;
    }
    if (item->filename().trimmed().isEmpty()) {
        fail(tr("The output has no file name."));
        return -1;
    }
    const int columns = project->columns();
    const int rows = project->rows();
    if (progress) {
        progress->setText(QCoreApplication::translate("Flash Export", "Create Flash output"));
        progress->start();
        progress->setMaximum(columns * rows * project->states() + 5);
    }
    if (columns > maximumGridSide || rows > maximumGridSide) {
        fail(tr("A Flash 8 movie holds at most %1 columns and %1 rows.").arg(maximumGridSide));
        return -1;
    }
    if (!computeSizes())
        return -1;
    if (!movie.load(templateFile)) {
        fail(tr("The Flash 8 template movie \"%1\" cannot be read: %2")
                 .arg(QDir::toNativeSeparators(templateFile), movie.errorString()));
        return -1;
    }
    // Both markers are checked before anything is taken out, so a template without them is refused
    // instead of having tags removed at the wrong places.
    const int loadingMarker = movie.findExportedAsset("pre_dummy.png");
    const int frameMarker = movie.findExportedAsset("dummy.png");
    if (loadingMarker < 1 || frameMarker < 1 || frameMarker <= loadingMarker) {
        qCDebug(lcFlash, "The Flash 8 template has no marker pictures (%d, %d)", loadingMarker, frameMarker);
        fail(tr("The Flash 8 template movie lacks the marker pictures \"pre_dummy.png\" and \"dummy.png\"."));
        return -1;
    }

    movie.tags.remove(loadingMarker);
    insertAt = loadingMarker - 1;
    if (!item->loading->image->filename().isEmpty() && !addLoadingPicture())
        return -1;
    if (!composeActions())
        return -1;
    SwfTag doAction;
    doAction.code = SwfTag::DoAction;
    doAction.body = actions;
    movie.tags.insert(insertAt, doAction);

    const int frameExport = movie.findExportedAsset("dummy.png");
    movie.tags.remove(frameExport);
    insertAt = frameExport - 1;
    nextId = firstId;
    if (!addFrames())
        return -1;
    if (project->configuration()->hotspots->enabled() && !addHotspots())
        return -1;
    movie.frameRate = item->getInt("framerate", 50) * 256;
    // The stage is the player's window: the template's own size would frame the object in white.
    movie.width = windowWidth;
    movie.height = windowHeight;

    const QString path = project->absoluteFilePath(item->filename(), true);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        fail(tr("The folder \"%1\" cannot be created.").arg(QDir::toNativeSeparators(folder)));
        return -1;
    }
    const QString saveError = saveFlashMovie(movie, path, progress);
    if (!saveError.isEmpty()) {
        fail(saveError);
        return -1;
    }
    if (progress)
        progress->finish();
    return 0;
}

} // namespace

int exportFlash8(TwObjectProject* project, RtvConfigObjectOutputFlash* item, TwProgress* progress, QString* error)
{
    return exportFlash8WithTemplate(QString::fromLatin1(templateMovie), project, item, progress, error);
}

int exportFlash8WithTemplate(const QString& templateFile, TwObjectProject* project, RtvConfigObjectOutputFlash* item,
                             TwProgress* progress, QString* error)
{
    Flash8Writer writer(templateFile, project, item, progress);
    const int result = writer.run();
    if (error)
        *error = writer.error;
    return result;
}

#include "spindora/output/html5/TwHtmlObject.h"

#include "spindora/output/html5/TwHtmlPlayerScript.h"

#include "spindora/core/CheckedSaveFile.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/core/RtvConfigObjectOutputHtmlCss.h"
#include "spindora/core/TwProductInfo.h"
#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImage.h"
#include "spindora/outputbase/SwfAssetList.h"
#include "spindora/outputbase/TwImageEncoding.h"
#include "spindora/outputbase/player/TwPlayerSizes.h"
#include "spindora/output/html5/Html5Logging.h"
#include "spindora/outputbase/template/HtmlTemplateOutput.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinFlashXmlWriter.h"
#include "spindora/skin/SkinHtml5Generator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The reuse flags of the hotspot node: one hotspot picture serves every column, row or state.
constexpr int reuseColumns = 0x10;
constexpr int reuseRows = 0x20;
constexpr int reuseStates = 0x40;

// How many skin script names of other outputs a folder may hold before an export gives up.
constexpr int maxSkinScriptNames = 100;

// How long an export waits for another process that holds the folder of the skin scripts.
constexpr int folderLockTimeoutMs = 120000;

// Holds the folder of the skin scripts against the exports of other processes, from the choice
// of this output's script name to the writing of that script: two exports started at once (a job
// runner running one process per project) would otherwise both find "skin.js" free, both take it,
// and one page would load the other project's skin. The lock is flock on the folder itself, so no
// file is left among the output, and it goes with the process however that ends. Where the file
// system has no such locks the export goes on without one.
class SkinFolderLock {
public:
    explicit SkinFolderLock(const QString& folder)
    {
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) {
            qCDebug(lcHtml5) << "the skin script folder" << folder << "cannot be locked:" << qt_error_string(errno);
            return;
        }
        QElapsedTimer clock;
        clock.start();
        int pause = 1;
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                qCDebug(lcHtml5) << "the skin script folder" << folder << "cannot be locked:" << qt_error_string(errno);
                return;
            }
            if (clock.elapsed() > folderLockTimeoutMs) {
                m_timedOut = true;
                return;
            }
            // Another export writes its skin script there, which takes a moment.
            QThread::msleep(ulong(pause));
            pause = qMin(pause * 2, 50);
        }
    }
    ~SkinFolderLock()
    {
        // Closing the folder releases the lock.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SkinFolderLock(const SkinFolderLock&) = delete;
    SkinFolderLock& operator=(const SkinFolderLock&) = delete;

    // Another process held the folder for longer than the export waits.
    bool timedOut() const { return m_timedOut; }

private:
    int m_fd = -1;
    bool m_timedOut = false;
};

// "%4/<prefix>_%1_%2_%3<suffix>": state, row, column, in the image folder.
QString cellFileName(const QString& folder, const char* prefix, int state, int row, int column, const char* suffix)
{
    return QStringLiteral("%4/%5_%1_%2_%3%6")
        .arg(state)
        .arg(row)
        .arg(column)
        .arg(folder, QLatin1String(prefix), QLatin1String(suffix));
}

// The item's image folder after the project's placeholders, with "/" separators.
QString imageFolderName(const TwObjectProject* project, const RtvConfigObjectOutputPlayer* item)
{
    return QDir::fromNativeSeparators(project->expandPlaceholders(item->imagePath()));
}

// The file that owns the item's scripts: the page, or the XML file when the page is off.
QString scriptOwnerFile(const RtvConfigObjectOutputPlayer* item)
{
    return item->html->enabled() ? item->html->filename() : item->filename();
}

// The name of the file that owns the item's scripts, without its folder.
QString scriptOwnerName(const TwObjectProject* project, const RtvConfigObjectOutputPlayer* item)
{
    return QFileInfo(project->absoluteFilePath(scriptOwnerFile(item), true)).fileName();
}

// The folder of the item's skin and player scripts: the folder of the file that owns them.
QString scriptFolderOf(const TwObjectProject* project, const RtvConfigObjectOutputPlayer* item)
{
    const QDir folder = QFileInfo(project->absoluteFilePath(scriptOwnerFile(item), true)).absoluteDir();
    return QFileInfo(QDir::cleanPath(folder.absoluteFilePath(QStringLiteral("skin.js")))).absolutePath();
}

// The item's skin file (TwObjectProject::skinFilePath); empty when the item names none.
QString skinFileOf(const TwObjectProject* project, const RtvConfigObjectOutputHtmlCss* item)
{
    return project->skinFilePath(item->skinFile(), skinDirectory);
}

// The name of the skin script of the output whose scripts owner (a file name) owns, in folder:
// the first that is no other output's script (see the header), nor one that taken (may be empty)
// gives to another output. Empty when too many are.
QString skinScriptNameIn(const QString& folder, const QString& owner, const std::function<bool(const QString&)>& taken)
{
    const QByteArray ownerLine = TwHtmlObject::skinScriptOwnerLine(owner).toUtf8();
    // The page's name as a plain part of a file name and of an address.
    QString stem = QFileInfo(owner).completeBaseName();
    static const QRegularExpression unplain(QStringLiteral("[^A-Za-z0-9._-]"));
    stem.replace(unplain, QStringLiteral("_"));
    if (stem.isEmpty())
        stem = QStringLiteral("output");
    // The first name that is no other output's script: free, this output's own, or something
    // else in the way (a folder), which then fails the write as any file in the way does.
    for (int n = 1; n <= maxSkinScriptNames; ++n) {
        const QString name = n == 1   ? QStringLiteral("skin.js")
                             : n == 2 ? stem + QStringLiteral("_skin.js")
                                      : QStringLiteral("%1_%2_skin.js").arg(stem).arg(n - 1);
        const QFileInfo info(folder + QLatin1Char('/') + name);
        if (taken && taken(info.filePath()))
            continue;
        if (!info.isFile())
            return name;
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly)) {
            // The owner line stands among the header lines, before the script.
            const QList<QByteArray> lines = file.read(4096).split('\n');
            for (int i = 0; i < qMin(8, lines.size()); ++i) {
                if (lines.at(i) == ownerLine)
                    return name;
            }
        }
    }
    return QString();
}

// The folder of the skin's images, relative to the script's: the item's skin image folder, and
// in it one named after the script when that is not "skin.js".
QString skinImageFolderOf(const TwObjectProject* project, const RtvConfigObjectOutputHtmlCss* item,
                          const QString& scriptName)
{
    QString skinImages = project->expandPlaceholders(item->skinImagePath());
    if (scriptName != QLatin1String("skin.js")) {
        const QString own = QFileInfo(scriptName).completeBaseName();
        skinImages = skinImages.isEmpty() ? own : QDir::fromNativeSeparators(skinImages) + QLatin1Char('/') + own;
    }
    return skinImages;
}

// The skin as the output writes it, its images in skinImages: the lines of the skin script with
// the images (generator, made with skinImages), and the skin in the Flash player's XML form
// (flashSkin) with its pictures as files (assets).
QStringList generateSkin(Skin* skin, const QString& skinImages, SkinHtml5Generator& generator, SwfAssetList& assets,
                         QString& flashSkin)
{
    const QStringList lines = generator.generate(skin);
    assets.setExternal(true);
    SkinFlashXmlWriter flashWriter(&assets);
    QString prefix = skinImages;
    if (!prefix.isEmpty() && !prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    flashWriter.setImagePathPrefix(prefix);
    flashSkin = flashWriter.skinXml(skin);
    return lines;
}

// What decides the bytes of an asset written as a file (SwfAssetList::writeExternalFiles): its
// kind, quality, ready bytes and picture.
QString assetContent(const SwfAsset& asset)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(asset.data);
    if (!asset.image.isNull()) {
        const QImage& image = asset.image;
        hash.addData(QByteArray::number(int(image.format())) + ' ' + QByteArray::number(image.width()) + ' '
                     + QByteArray::number(image.height()) + ' ' + QByteArray::number(image.bytesPerLine()));
        hash.addData(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes()));
    }
    return QStringLiteral("skin picture %1 quality %2 %3")
        .arg(asset.kind)
        .arg(asset.quality)
        .arg(QString::fromLatin1(hash.result().toHex()));
}

} // namespace

QString TwHtmlObject::defaultPlayerSource()
{
    return TwHtmlPlayerScript::defaultSource();
}

TwHtmlObject::TwHtmlObject(TwObjectProject* project_, RtvConfigObjectOutputHtmlCss* outputItem_,
                           QVariantMap* formValues_)
    : TwXmlVrObject(project_, outputItem_, formValues_), htmlItem(outputItem_)
{
}

TwHtmlObject::~TwHtmlObject()
{
    delete skin;
}

int TwHtmlObject::createOutput(TwProgress* progress)
{
    m_progress = progress;
    const int result = TwXmlVrObject::createOutput(progress);
    m_progress = nullptr;
    return result;
}

QString TwHtmlObject::pathInside(const QString& folder, const QString& name)
{
    if (!QDir().mkpath(folder)) {
        fail(tr("The folder \"%1\" cannot be created.").arg(QDir::toNativeSeparators(folder)), m_progress);
        return QString();
    }
    QString reason;
    const QString checked = HtmlTemplateOutput::destinationFile(folder, name, &reason);
    if (checked.isEmpty()) {
        fail(tr("The output file \"%1\" cannot be written: %2").arg(name, reason), m_progress);
        return QString();
    }
    // The check answers the path under the folder's canonical form; the files are listed under
    // the folder as the project names it, as the file list is made relative to that.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return QDir::cleanPath(folder + QLatin1Char('/') + checked.mid(canonical.size() + 1));
}

bool TwHtmlObject::writeFile(const QString& path, const QByteArray& bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        fail(tr("The file \"%1\" cannot be written: its folder \"%2\" cannot be created.")
                 .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(folder)),
             m_progress);
        return false;
    }
    CheckedSaveFile file(path);
    if (!file.open() || !file.write(bytes) || !file.commit()) {
        fail(tr("The file \"%1\" cannot be written: %2").arg(QDir::toNativeSeparators(path), file.reason()),
             m_progress);
        return false;
    }
    return true;
}

QString TwHtmlObject::scriptFolder() const
{
    return scriptFolderOf(project, outputItem);
}

QString TwHtmlObject::scriptOwner() const
{
    return scriptOwnerName(project, outputItem);
}

QString TwHtmlObject::skinScriptOwnerLine(const QString& owner)
{
    return QStringLiteral("// Output: ") + QString::fromLatin1(QUrl::toPercentEncoding(owner));
}

QString TwHtmlObject::imageFolder() const
{
    return imageFolderName(project, outputItem);
}

QList<TwOutputFiles> TwHtmlObject::imageFolderPictures(const TwObjectProject* project,
                                                       const RtvConfigObjectOutputHtmlCss* item)
{
    QList<TwOutputFiles> pictures;
    if (!project || !item)
        return pictures;
    TwPlayerSizes sizes;
    QString error;
    if (!sizes.compute(project, item, std::numeric_limits<int>::max(), &error))
        return pictures;
    const QString outputFolder = QFileInfo(project->absoluteFilePath(item->filename(), true)).absolutePath();
    const QString folder = QDir::cleanPath(outputFolder + QLatin1Char('/') + imageFolderName(project, item));
    const QString frame = QStringLiteral("%1 x %2").arg(sizes.frameWidth).arg(sizes.frameHeight);
    // "<prefix>_<state>_<row>_<column><suffix>" in the image folder (cellFileName).
    const auto cells = [&](const QString& prefix, const QString& suffix, int states, int rows, int columns,
                           const QString& content) {
        TwOutputFiles files;
        files.kind = TwOutputFiles::Kind::ImageFolder;
        files.path = folder;
        files.names = {TwFileNamePart(folder + QLatin1Char('/') + prefix + QLatin1Char('_')),
                       TwFileNamePart::number(1, 0, states, QStringLiteral("state")),
                       TwFileNamePart(QStringLiteral("_")),
                       TwFileNamePart::number(1, 0, rows, QStringLiteral("row")),
                       TwFileNamePart(QStringLiteral("_")),
                       TwFileNamePart::number(1, 0, columns, QStringLiteral("column")),
                       TwFileNamePart(suffix)};
        files.content = content;
        // exportImages and exportHotspotImages write them through pathInside.
        files.confinedTo = outputFolder;
        pictures.append(files);
    };
    // With level tiles the cells go to the tiles instead (TwXmlVrObject::levelTileFiles).
    if (!item->levelTileEnabled()) {
        // PNG pictures come out the same whatever the quality says.
        const bool jpeg = item->imageFormat() == 1;
        cells(QStringLiteral("img"), jpeg ? QStringLiteral(".jpg") : QStringLiteral(".png"), project->states(),
              project->rows(), project->columns(),
              jpeg ? frame + QStringLiteral(" quality %1").arg(item->quality()) : frame);
    }
    const RtvConfigObjectHotspots* hotspots = project->configuration() ? project->configuration()->hotspots : nullptr;
    if (hotspots && hotspots->enabled()) {
        // As exportHotspotImages goes over the grid.
        const int reuse = hotspots->reuseType();
        cells(QStringLiteral("hs"), QStringLiteral(".png"), reuse & reuseStates ? 1 : project->states(),
              reuse & reuseRows ? 1 : project->rows(), reuse & reuseColumns ? 1 : project->columns(), frame);
    }
    return pictures;
}

QString TwHtmlObject::skinScriptPath(const TwObjectProject* project, const RtvConfigObjectOutputHtmlCss* item,
                                     const std::function<bool(const QString&)>& taken)
{
    if (!project || !item || !QFileInfo(skinFileOf(project, item)).isFile())
        return QString();
    const QString folder = scriptFolderOf(project, item);
    const QString name = skinScriptNameIn(folder, scriptOwnerName(project, item), taken);
    return name.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

QList<TwOutputFiles> TwHtmlObject::outputFiles(const TwObjectProject* project,
                                               const RtvConfigObjectOutputHtmlCss* item, const QString& skinScript)
{
    QList<TwOutputFiles> files = imageFolderPictures(project, item);
    if (!project || !item)
        return files;
    const QString folder = scriptFolderOf(project, item);
    // The same script for every output of the run (writePlayer).
    files.append(TwOutputFiles::oneFile(TwOutputFiles::Kind::File, folder + QStringLiteral("/rotavue_player.js"),
                                        QStringLiteral("player script")));
    if (skinScript.isEmpty())
        return files;
    files.append(TwOutputFiles::oneFile(TwOutputFiles::Kind::File, skinScript));
    files.last().confinedTo = folder;
    // The skin's files as addSkin writes them; a skin that does not load fails the run before.
    Skin skin;
    if (skin.load(skinFileOf(project, item)) != 0)
        return files;
    skin.prepareCodeIds();
    const QString skinImages = skinImageFolderOf(project, item, QFileInfo(skinScript).fileName());
    SkinHtml5Generator generator(skinImages);
    generator.svgToPng = item->skinSvgToPng();
    SwfAssetList assets;
    QString flashSkin;
    generateSkin(&skin, skinImages, generator, assets, flashSkin);
    // By name, each with the content of the last that writes it: the Flash player's pictures come
    // after the skin script's images and may have their names.
    QMap<QString, QString> skinFiles;
    QSet<QString> confined;
    for (auto it = generator.imageFiles.constBegin(); it != generator.imageFiles.constEnd(); ++it) {
        const QByteArray hash = QCryptographicHash::hash(it.value(), QCryptographicHash::Sha1).toHex();
        const QString file = QDir::cleanPath(folder + QLatin1Char('/') + it.key());
        skinFiles.insert(file, QStringLiteral("skin image %1").arg(QString::fromLatin1(hash)));
        confined.insert(file);
    }
    for (int i = 0; i < assets.count(); ++i) {
        const SwfAsset* asset = assets.asset(i);
        // The files writeExternalFiles writes.
        const QString name = SwfAssetList::externalFileName(*asset);
        if (!name.isEmpty())
            skinFiles.insert(QDir::cleanPath(folder + QLatin1Char('/') + name), assetContent(*asset));
    }
    for (auto it = skinFiles.constBegin(); it != skinFiles.constEnd(); ++it) {
        files.append(TwOutputFiles::oneFile(TwOutputFiles::Kind::File, it.key(), it.value()));
        // addSkin checks the names of the skin script's images with pathInside, not the others.
        if (confined.contains(it.key()))
            files.last().confinedTo = folder;
    }
    return files;
}

void TwHtmlObject::addConfigElements(QDomElement root)
{
    TwXmlVrObject::addConfigElements(root);
    const QString path = project->absoluteFilePath(outputItem->filename(), true);
    if (writeFile(path, documentText().toUtf8()))
        writtenFiles.append(path);
}

bool TwHtmlObject::prepareCellPictures(TwProgress* progress)
{
    TwOutputImageOptions options;
    options.format = outputItem->imageFormat() == 1 ? TwOutputImageOptions::Format::Jpeg
                                                    : TwOutputImageOptions::Format::Png;
    options.quality = outputItem->quality();
    options.size = QSize(tileWidth, tileHeight);
    options.preview = TwOutputImageOptions::Preview::None;
    options.previewQuality = 0;
    options.previewSize = QSize(-1, -1);
    if (project->prepareOutputImages(options, progress))
        return true;
    // A cancel ends the run in the base; a failure the project has reported through progress.
    if (!(progress && progress->isCancelled()))
        fail(project->errorString().isEmpty() ? tr("The output pictures could not be prepared.")
                                              : project->errorString());
    return false;
}

void TwHtmlObject::prepareImages(TwProgress* progress)
{
    m_cellPicturesPrepared = !outputItem->levelTileEnabled() && prepareCellPictures(progress);
}

void TwHtmlObject::exportImages(TwProgress* progress)
{
    const bool jpeg = outputItem->imageFormat() == 1;
    // Made of the pictures as they were read before the first file was written: a picture that
    // went since goes out as it was read, with every file of the run made of the same reads.
    if (!m_cellPicturesPrepared && !prepareCellPictures(progress))
        return;

    const int columns = project->columns();
    const int rows = project->rows();
    const int states = project->states();
    TwProgress* sub = progress ? progress->subProgress() : nullptr;
    if (sub) {
        sub->setMaximum(columns * rows * states);
        sub->setText(QCoreApplication::translate("HTML5 Export", "Image Export"));
        sub->start();
    }
    const QString folder = imageFolder();
    const QString outputFolder = QFileInfo(project->absoluteFilePath(outputItem->filename(), true)).absolutePath();
    for (int state = 0; state < states; ++state) {
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                if (progress && progress->isCancelled())
                    return;
                if (sub)
                    sub->increment();
                const TwObjectImagePtr cell = project->image(column, row, state, 0);
                const QByteArray bytes = cell ? (jpeg ? cell->cachedJpeg() : cell->cachedPng()) : QByteArray();
                const QString name = cellFileName(folder, "img", state, row, column, jpeg ? ".jpg" : ".png");
                if (bytes.isEmpty()) {
                    fail(tr("The picture \"%1\" was not prepared.").arg(name), m_progress);
                    return;
                }
                const QString path = pathInside(outputFolder, name);
                if (path.isEmpty() || !writeFile(path, bytes))
                    return;
                writtenFiles.append(path);
            }
        }
    }
    if (sub)
        sub->finish();
}

QImage TwHtmlObject::hotspotPicture(const QImage& picture, const QSize& size)
{
    QImage indexed;
    if (!picture.isNull()) {
        indexed = imageToMacPalette(picture);
    } else {
        indexed = QImage(size, QImage::Format_Indexed8);
        indexed.setColorTable(macSystemPalette());
        indexed.fill(0);
    }
    // The player reads a hotspot's number from the red channel; green steps 16 times as fast,
    // so that neighbouring numbers look apart.
    QVector<QRgb> palette(256);
    for (int k = 0; k < 256; ++k)
        palette[k] = qRgb(k, (16 * k) & 0xff, k);
    indexed.setColorTable(palette);
    if (indexed.size() != size)
        indexed = indexed.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Scaling may leave the indexed format; the player needs the palette form.
    if (indexed.format() != QImage::Format_Indexed8)
        indexed = indexed.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither);
    return indexed;
}

void TwHtmlObject::exportHotspotImages(TwProgress* progress)
{
    const RtvConfigObjectHotspots* hotspots = project->configuration()->hotspots;
    const int reuse = hotspots ? hotspots->reuseType() : 8;
    const int columns = reuse & reuseColumns ? 1 : project->columns();
    const int rows = reuse & reuseRows ? 1 : project->rows();
    const int states = reuse & reuseStates ? 1 : project->states();

    TwProgress* sub = progress ? progress->subProgress() : nullptr;
    TwProgress* cellProgress = sub ? sub->subProgress() : nullptr;
    if (sub) {
        sub->setMaximum(columns * rows * states);
        sub->setText(QCoreApplication::translate("HTML5 Export", "Hotspot Export"));
        sub->start();
    }
    const QString folder = imageFolder();
    const QString outputFolder = QFileInfo(project->absoluteFilePath(outputItem->filename(), true)).absolutePath();
    const QSize frame(tileWidth, tileHeight);
    for (int state = 0; state < states; ++state) {
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                if (progress && progress->isCancelled())
                    return;
                if (sub)
                    sub->increment();
                QImage picture;
                if (const TwObjectImagePtr cell = project->image(column, row, state, 0)) {
                    std::unique_ptr<TwImage> hotspot(cell->processedHotspotImage(cellProgress));
                    if (hotspot)
                        picture = hotspot->toQImage();
                }
                const QString name = cellFileName(folder, "hs", state, row, column, ".png");
                // The folder is made here too: with level tiles no cell picture made it.
                const QString path = pathInside(outputFolder, name);
                if (path.isEmpty())
                    return;
                const QByteArray png = imageToPngDataKeepFormat(hotspotPicture(picture, frame));
                if (png.isEmpty()) {
                    fail(tr("The hotspot picture \"%1\" could not be encoded.").arg(name), m_progress);
                    return;
                }
                if (!writeFile(path, png))
                    return;
                writtenFiles.append(path);
            }
        }
    }
}

QByteArray TwHtmlObject::playerHeader()
{
    const QByteArray rule(70, '/');
    const QString title = QStringLiteral("%1/%2 Object Player").arg(productNameAndVersion()).arg(playerBuild);
    QByteArray header = rule + '\n';
    header += "// " + title.leftJustified(64).toUtf8() + " //\n";
    header += rule + '\n';
    header += '\n';
    return header;
}

void TwHtmlObject::writePlayer()
{
    const QString source = QSettings().value(QStringLiteral("html5/player"), defaultPlayerSource()).toString();
    QFile file(source);
    QByteArray body;
    bool read = file.open(QIODevice::ReadOnly | QIODevice::Text);
    if (read) {
        body = file.readAll();
        read = file.error() == QFileDevice::NoError;
    }
    if (!read) {
        const QString message =
            QCoreApplication::translate("Export", "Can not read from file '%1'").arg(QDir::toNativeSeparators(source));
        addFile(message);
        fail(message, m_progress);
        return;
    }
    const QString name = QStringLiteral("rotavue_player.js");
    const QString path = outputItem->html->enabled() ? htmlFolderPath(name) : outputFolderPath(name);
    if (writeFile(path, playerHeader() + body))
        writtenFiles.append(path);
}

void TwHtmlObject::addSkin(TwProgress* progress)
{
    Q_UNUSED(progress);
    const auto setMargins = [this](int left, int top, int right, int bottom) {
        if (!formValues)
            return;
        formValues->insert(QStringLiteral("_tw_margin_left"), left);
        formValues->insert(QStringLiteral("_tw_margin_top"), top);
        formValues->insert(QStringLiteral("_tw_margin_right"), right);
        formValues->insert(QStringLiteral("_tw_margin_bottom"), bottom);
    };

    const QString skinPath = skinFileOf(project, htmlItem);
    if (skinPath.isEmpty() || !QFileInfo(skinPath).isFile()) {
        if (!skinPath.isEmpty())
            qCWarning(lcHtml5).noquote()
                << tr("The skin file \"%1\" does not exist; the output has no skin.").arg(QDir::toNativeSeparators(skinPath));
        setMargins(0, 0, 0, 0);
        return;
    }

    delete skin;
    skin = new Skin;
    if (skin->load(skinPath) != 0) {
        // The skin's message names the file.
        fail(skin->errorString().isEmpty()
                 ? tr("The skin \"%1\" cannot be read.").arg(QDir::toNativeSeparators(skinPath))
                 : skin->errorString(),
             m_progress);
        return;
    }
    skin->prepareCodeIds();

    // This output's own skin script; another output's skin script keeps its name and images.
    // The name is chosen and the script written under the folder's lock, so that no other
    // export chooses the same name meanwhile.
    const QString folder = scriptFolder();
    if (!QDir().mkpath(folder)) {
        fail(tr("The folder \"%1\" cannot be created.").arg(QDir::toNativeSeparators(folder)), m_progress);
        return;
    }
    const SkinFolderLock lock(folder);
    if (lock.timedOut()) {
        fail(tr("The skin script cannot be written: another export has held the folder \"%1\" for more than %n "
                "seconds.", nullptr, folderLockTimeoutMs / 1000)
                 .arg(QDir::toNativeSeparators(folder)),
             m_progress);
        return;
    }
    const QString scriptName = skinScriptNameIn(folder, scriptOwner(), nullptr);
    if (scriptName.isEmpty()) {
        fail(tr("The folder \"%1\" holds the skin scripts of too many other outputs.").arg(QDir::toNativeSeparators(folder)),
             m_progress);
        return;
    }
    const QString skinImages = skinImageFolderOf(project, htmlItem, scriptName);
    SkinHtml5Generator generator(skinImages);
    generator.svgToPng = htmlItem->skinSvgToPng();
    // The skin in the Flash player's form too, its pictures as files beside skin.js.
    SwfAssetList assets;
    QString flashSkin;
    const QStringList lines = generateSkin(skin, skinImages, generator, assets, flashSkin);
    for (const QString& problem : generator.problems())
        qCInfo(lcHtml5).noquote() << "skin:" << problem;

    // The generator writes its images itself; their names are checked first.
    for (auto it = generator.imageFiles.constBegin(); it != generator.imageFiles.constEnd(); ++it) {
        if (pathInside(folder, it.key()).isEmpty())
            return;
    }
    const int generationProblems = generator.problems().size();
    if (!generator.writeImages(folder, &writtenFiles)) {
        // The generator's messages name the files.
        const QStringList problems = generator.problems().mid(generationProblems);
        fail(problems.isEmpty() ? tr("The skin's images cannot be written.") : problems.join(QLatin1Char('\n')),
             m_progress);
        return;
    }
    // The owner line follows the generator's header lines.
    QStringList script = lines;
    script.insert(qMin(4, script.size()), skinScriptOwnerLine(scriptOwner()));
    const QString skinScript = pathInside(folder, scriptName);
    if (skinScript.isEmpty() || !writeFile(skinScript, script.join(QLatin1Char('\n')).toUtf8()))
        return;
    if (formValues)
        formValues->insert(QStringLiteral("_tw_skin_script"), scriptName);

    setMargins(skin->marginLeft(), skin->marginTop(), skin->marginRight(), skin->marginBottom());

    QString reason;
    if (!assets.writeExternalFiles(QDir(folder), &reason)) {
        fail(tr("The skin's images for the Flash player cannot be written: %1").arg(reason), m_progress);
        return;
    }
    if (formValues)
        formValues->insert(QStringLiteral("_tw_skin"), flashSkin.toUtf8());
}

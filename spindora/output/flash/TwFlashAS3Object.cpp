/*
 * Fills a template SWF movie with configuration, skin, pictures and sounds and saves it as a
 * single file. createOutput sets the order: the template is checked first, then the base class's
 * run builds the document with the help of the overrides here, then sounds, configuration,
 * metadata and stage size follow. Assets gather in assetList while texts are patched straight into
 * movie, and the two meet only shortly before saving. The skin that addSkin loads is read again
 * for the sounds and the stage size, so those steps must come after the base run. Each frame
 * number given to an asset grows with its distance from the start view.
 */
#include "spindora/output/flash/TwFlashAS3Object.h"
#include "spindora/output/flash/FlashWriterSupport.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/core/TwProductInfo.h"
#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImage.h"
#include "spindora/outputbase/TwImageEncoding.h"
#include "spindora/output/flash/FlashLogging.h"
#include "spindora/output/flash/ObjectSkinTextParser.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/project/TwOutputEncoding.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinFlashXmlWriter.h"
#include "spindora/skin/SkinTextHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cstdlib>
#include <memory>

// The ":/" prefix names a Qt resource, so this template is built into the program and needs no
// file on disk.
const char* const TwFlashAS3Object::defaultTemplate = ":/resources/flashtemplates/object10_empty.swf";

namespace {

// Each text is replaced by a different step: the configuration by createOutput, the skin by
// addSkin, the sounds by addSounds. loadTemplate looks for all three beforehand.
const QByteArray configPlaceholder = QByteArrayLiteral("<vrobject></vrobject>");
const QByteArray skinPlaceholder = QByteArrayLiteral("<skin></skin>");
const QByteArray soundsPlaceholder = QByteArrayLiteral("<sounds></sounds>");

} // namespace

TwFlashAS3Object::TwFlashAS3Object(TwObjectProject* project, RtvConfigObjectOutputFlash* item, QVariantMap* formValues)
    : TwXmlVrObject(project, item, formValues), flashItem(item)
{
    assetList.setExternal(false);
}

TwFlashAS3Object::~TwFlashAS3Object()
{
    // The skin made in addSkin belongs to this object; deleting null is harmless when there was
    // none. The pointer is cleared because the base class, which holds it, is destroyed only after
    // this body.
    delete skin;
    skin = nullptr;
}

// Steps along the columns plus steps along the rows from the start cell. With the start at column
// 0, row 2, the cell at column 3, row 1 is 3 + 1 = 4 away.
int TwFlashAS3Object::distance(int column, int row) const
{
    return std::abs(column - startColumn) + std::abs(row - startRow);
}

bool TwFlashAS3Object::patch(const QByteArray& placeholder, const QByteArray& text, TwProgress* progress)
{
    if (movie.patchAbc(placeholder, text))
        return true;
    fail(tr("The Flash template movie has no place for \"%1\" in its code. Choose a template made for this "
            "program.")
             .arg(QString::fromLatin1(placeholder)),
         progress);
    return false;
}

bool TwFlashAS3Object::loadTemplate(TwProgress* progress)
{
    QString path = QString::fromLatin1(defaultTemplate);
    const QString chosen = QSettings().value(QStringLiteral("flash9/template")).toString();
    // A template set by the user replaces the built-in one completely; if it cannot be read, the
    // export fails and does not fall back.
    if (!chosen.isEmpty())
        path = chosen;
    if (!movie.load(path)) {
        fail(tr("The Flash template movie \"%1\" cannot be read: %2")
                 .arg(QDir::toNativeSeparators(path), movie.errorString()),
             progress);
        return false;
    }
    // Check every placeholder now, on a copy, so that a template without them fails before any
    // picture is made.
    SwfFile probe = movie;
    // Each replacement is the placeholder plus one space. movie itself keeps the plain
    // placeholders, which the real patches later have to find.
    for (const QByteArray& placeholder : {configPlaceholder, skinPlaceholder, soundsPlaceholder}) {
        if (!probe.patchAbc(placeholder, placeholder + ' ')) {
            fail(tr("The Flash template movie \"%1\" has no place for \"%2\" in its code. Choose a template made "
                    "for this program.")
                     .arg(QDir::toNativeSeparators(path), QString::fromLatin1(placeholder)),
                 progress);
            return false;
        }
    }
    return true;
}

int TwFlashAS3Object::createOutput(TwProgress* progress)
{
    if (!project || !flashItem) {
        fail(tr("There is no project or output to export."), progress);
        return -1;
    }
    if (progress) {
        progress->setText(QCoreApplication::translate("Flash Export", "Create Flash output"));
        progress->start();
        // One step for each cell and ten for the work around them: 36 columns, 1 row and 1 state
        // give 46.
        progress->setMaximum(project->columns() * project->rows() * project->states() + 10);
    }
    if (!loadTemplate(progress))
        return -1;

    // Must run before addSounds and the stage size below, which both read the skin loaded during
    // this run. A result other than 0 goes back to the caller unchanged.
    const int result = TwXmlVrObject::createOutput(progress);
    if (result != 0)
        return result;
    if (!addSounds(progress))
        return -1;

    // Set on the root element before documentText() turns the document into text; an attribute set
    // after that would not reach the movie.
    document.firstChildElement().setAttribute(QStringLiteral("hideabout"), QStringLiteral("1"));
    const QByteArray configuration = documentText().toUtf8();
    if (!patch(configPlaceholder, configuration, progress))
        return -1;
    qCDebug(lcFlash, "%s", configuration.constData());

    if (progress) {
        progress->setText(QCoreApplication::translate("Flash Export", "Flash: Adding Metadata"));
        progress->increment();
    }
    addMetadata();
    movie.setUseNetwork(flashItem->getInt("networkaccess", 0) != 0);

    movie.width = windowWidth;
    movie.height = windowHeight;
    // skin is null when none was named or its file was not found, and the stage is then just the
    // player window. A window of 640 x 480 with margins of 20 left, 20 right and 40 at the bottom
    // gives 680 x 520.
    if (skin) {
        movie.width += skin->marginLeft() + skin->marginRight();
        movie.height += skin->marginTop() + skin->marginBottom();
    }
    // Checked before the output folder is made, so a stage that is too large leaves nothing on the
    // disk.
    if (movie.width > SwfFile::maximumStageSide || movie.height > SwfFile::maximumStageSide) {
        fail(tr("The Flash stage of %1 x %2 pixels (the player window and the skin's margins) is too large: a Flash "
                "movie allows at most %3 pixels a side. Set a smaller window width and height (with the aspect ratio "
                "kept, the width alone), or use a skin with smaller margins.")
                 .arg(movie.width)
                 .arg(movie.height)
                 .arg(SwfFile::maximumStageSide),
             progress);
        return -1;
    }
    qCDebug(lcFlash, "Write Adobe Flash file: %s", qPrintable(flashItem->filename()));
    if (progress) {
        progress->setText(QCoreApplication::translate("Flash Export", "Flash: Writing files"));
        progress->increment();
    }
    // The rate is stored in 256ths of a frame per second, the 8.8 fixed-point form of the SWF
    // header: 50 becomes 12800. A setting below 1 leaves the rate that movie already has.
    const int frameRate = flashItem->getInt("framerate", 50);
    if (frameRate >= 1)
        movie.frameRate = frameRate * 256;

    const QString path = project->absoluteFilePath(flashItem->filename(), true);
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists, so exporting again into the same place
    // passes.
    if (!QDir().mkpath(folder)) {
        fail(tr("The folder \"%1\" cannot be created.").arg(QDir::toNativeSeparators(folder)), progress);
        return -1;
    }
    // The list has to be complete by now: pictures and skin assets came with the base run, sounds
    // with addSounds.
    assetList.distributeFrames(50);
    if (!movie.addAssetRepository(assetList)) {
        fail(tr("The pictures and sounds cannot be embedded in the Flash template movie: %1")
                 .arg(movie.errorString()),
             progress);
        return -1;
    }
    // An empty string means that the movie was saved; any other text is the reason for the
    // failure.
    const QString saveError = saveFlashMovie(movie, path, progress);
    if (!saveError.isEmpty()) {
        fail(saveError, progress);
        return -1;
    }
    if (progress)
        progress->finish();
    return 0;
}

// Loads the skin, lets its texts run, and patches its description into the movie. Every early
// return leaves the margins in formValues at zero; the real ones are written only when all steps
// have succeeded.
void TwFlashAS3Object::addSkin(TwProgress* progress)
{
    if (formValues) {
        for (const char* key : {"_tw_margin_left", "_tw_margin_top", "_tw_margin_right", "_tw_margin_bottom"})
            formValues->insert(QString::fromLatin1(key), 0);
    }
    if (flashItem->skinFile().isEmpty())
        return;
    const QString path = project->skinFilePath(flashItem->skinFile(), skinDirectory);
    // A skin file that is not there is reported to progress without going through fail(), and skin
    // stays null so that later steps treat the export as one without a skin. A file that exists
    // but cannot be read goes through fail() instead.
    if (!QFileInfo(path).isFile()) {
        if (progress)
            progress->error(QCoreApplication::translate("Flash", "Skin not found") + QLatin1Char('\n') +
                            QCoreApplication::translate("Flash", "Unable to open skin '%1'")
                                .arg(QDir::toNativeSeparators(path)));
        return;
    }

    SkinFlashXmlWriter writer(&assetList);
    // Held in the member from the start, so the destructor also frees a skin whose loading fails
    // below.
    skin = new Skin;
    if (skin->load(path) != 0) {
        fail(tr("The skin \"%1\" cannot be read: %2").arg(QDir::toNativeSeparators(path), skin->errorString()),
             progress);
        return;
    }
    skin->prepareCodeIds();
    assetList.setExternal(false);
    // Installed before skinXml, because the texts of the skin are evaluated while its XML is
    // written.
    auto* parser = new ObjectSkinTextParser(project, flashItem);
    skin->setTextParser(parser);
    const QString xml = writer.skinXml(skin);
    // parse returns an ordinary string even for a text that failed, so the XML alone would not
    // show the error. This check is what turns a failing skin text into a failed export.
    if (!parser->errorString().isEmpty()) {
        fail(parser->errorString(), progress);
        return;
    }
    // ActionScript 3 keeps its string constants as UTF-8.
    if (!patch(skinPlaceholder, xml.toUtf8(), progress))
        return;
    if (formValues) {
        formValues->insert(QStringLiteral("_tw_margin_left"), skin->marginLeft());
        formValues->insert(QStringLiteral("_tw_margin_top"), skin->marginTop());
        formValues->insert(QStringLiteral("_tw_margin_right"), skin->marginRight());
        formValues->insert(QStringLiteral("_tw_margin_bottom"), skin->marginBottom());
    }
}

// The base class adds its elements first, and the display element follows them under the same
// root.
void TwFlashAS3Object::addConfigElements(QDomElement root)
{
    TwXmlVrObject::addConfigElements(root);
    addDisplay(root);
}

// The element is already in the tree when its attributes are set. A QDomElement is a handle to a
// shared node, so these attributes, and those a caller adds to the returned element, land in
// document.
QDomElement TwFlashAS3Object::addDisplay(QDomElement root)
{
    QDomElement display = document.createElement(QStringLiteral("display"));
    root.appendChild(display);
    display.setAttribute(QStringLiteral("fullscreenmenu"), flashItem->getInt("fullscreencontext", 0));
    display.setAttribute(QStringLiteral("smoothing"), flashItem->getInt("bitmapsmoothing", 1));
    display.setAttribute(QStringLiteral("scalemode"), flashStageScaling(flashItem));
    // Escaped here and again by the document: the player has always unescaped the menu texts
    // once more, so an "&" reaches it as "&amp;amp;".
    display.setAttribute(QStringLiteral("custommenutext"), escapeXml(flashItem->customMenuText()));
    display.setAttribute(QStringLiteral("custommenulink"), escapeXml(flashItem->customMenuLink()));
    return display;
}

// Adds one picture for each cell and, when previews are on, a small one beside it. The nesting of
// the loops matters for repeated pictures: "last" means last in the order state, row, column.
void TwFlashAS3Object::exportImages(TwProgress* progress)
{
    const int previewResolution = flashItem->getInt("previewresolution", 4);
    const int imageFormat = flashItem->getInt("imageformat", 1);
    const int previewQuality = flashItem->getInt("previewquality", 25);
    const int quality = flashItem->getInt("quality", 90);
    const int previewMode = flashItem->preview();
    // The test for a resolution above zero also protects the divisions that compute the preview
    // size below.
    const bool previews = previewMode != 0 && previewResolution > 0;
    const bool repeatLast = flashItem->getInt("repeatlastimage", 0) != 0;

    TwOutputImageOptions options;
    // Format 1 asks for JPEG data and everything else for PNG. The loop below then splits the PNG
    // case: 0 is embedded lossless, other values as JPEG with an alpha channel.
    options.format = imageFormat == 1 ? TwOutputImageOptions::Format::Jpeg : TwOutputImageOptions::Format::Png;
    options.quality = quality;
    options.size = QSize(tileWidth, tileHeight);
    // A tile of 750 x 562 with a resolution of 4 gives previews of 187 x 140, as the integer
    // division drops the fraction.
    if (previews) {
        options.preview = TwOutputImageOptions::Preview(previewMode);
        options.previewQuality = previewQuality;
        // At least a pixel a side: frames of a few pixels give no pixel at 1:N.
        options.previewSize = QSize(qMax(1, tileWidth / previewResolution), qMax(1, tileHeight / previewResolution));
    }
    // The loop below only fetches encoded data from the cells, so the pictures must be prepared
    // before it starts. A cancelled run returns without an error text, since the user ended it.
    if (!project->prepareOutputImages(options, progress)) {
        if (!(progress && progress->isCancelled()))
            fail(tr("The output pictures cannot be made: %1").arg(project->errorString()), progress);
        return;
    }

    QString lastName;
    QString lastPreviewName;
    for (int state = 0; state < project->states(); ++state) {
        for (int row = 0; row < project->rows(); ++row) {
            for (int column = 0; column < project->columns(); ++column) {
                const auto cell = project->image(column, row, state, 0);
                // Only a cell without a picture is repeated, and only when the setting asks for
                // it; a null cell counts as empty.
                const bool repeat = repeatLast && (!cell || cell->isEmpty());
                const QString name = QStringLiteral("__img_%1_%2_%3").arg(state).arg(row).arg(column);
                // A cell before the first picture has nothing to repeat: it keeps its own, empty
                // picture.
                if (repeat && !lastName.isEmpty()) {
                    // Stores the name of the earlier picture in place of picture data. If columns
                    // 1 and 2 of a row have pictures and 3 and 4 have none, __img_0_0_3 and
                    // __img_0_0_4 both hold "__img_0_0_2". lastName is not changed here, so an
                    // entry never points to another repeated one.
                    assetList.addFrameData(name, lastName.toLatin1());
                } else {
                    lastName = name;
                    // The start cell gets 1000, a cell three columns away 1003, and the start cell
                    // of the neighbouring state 1100.
                    const int frame = (std::abs(state - startState) + 10) * 100 + distance(column, row);
                    if (imageFormat == 1) {
                        assetList.addJpegData(cell ? cell->cachedJpeg() : QByteArray(), name, frame);
                    } else {
                        QImage picture = cell ? imageFromData(cell->cachedPng()) : QImage();
                        // An empty cell or data that cannot be decoded becomes a fully transparent
                        // picture of the tile size, because both calls below need an actual image.
                        // The JPEG branch above passes on empty data instead.
                        if (picture.isNull()) {
                            picture = QImage(tileWidth, tileHeight, QImage::Format_ARGB32);
                            picture.fill(Qt::transparent);
                        }
                        if (imageFormat == 0)
                            assetList.addLosslessImage(picture, name, frame);
                        else
                            assetList.addJpegAlphaImage(picture, name, quality, frame);
                    }
                }
                if (!previews)
                    continue;
                // Previews keep a last name of their own, so a repeated preview refers to a
                // preview and not to a full picture. They are added with frame 0, below the 1000
                // at which full pictures begin.
                const QString previewName = QStringLiteral("__pimg_%1_%2_%3").arg(state).arg(row).arg(column);
                if (repeat && !lastPreviewName.isEmpty()) {
                    assetList.addFrameData(previewName, lastPreviewName.toLatin1());
                } else {
                    lastPreviewName = previewName;
                    assetList.addJpegData(cell ? cell->cachedPreview() : QByteArray(), previewName, 0);
                }
            }
        }
    }
}

void TwFlashAS3Object::exportHotspotImages(TwProgress* progress)
{
    TwProgress* sub = progress ? progress->subProgress() : nullptr;
    // The bits 0x10, 0x20 and 0x40 stand for columns, rows and states that share their hotspots. A
    // set bit cuts that loop to index 0: 36 columns and 2 rows with 0x10 need 2 pictures, not 72.
    const int reuse = project->configuration()->hotspots->reuseType();
    const int columns = (reuse & 0x10) ? 1 : project->columns();
    const int rows = (reuse & 0x20) ? 1 : project->rows();
    const int states = (reuse & 0x40) ? 1 : project->states();
    for (int state = 0; state < states; ++state) {
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                // Tested before each picture, so a cancelled export stops after the one in work.
                if (progress && progress->isCancelled())
                    return;
                const QImage picture =
                    flashHotspotPicture(project->image(column, row, state, 0), QSize(tileWidth, tileHeight), sub);
                const QString name = QStringLiteral("__hsimg_%1_%2_%3").arg(state).arg(row).arg(column);
                // Hotspot pictures of the start state begin at 2000, where its ordinary pictures
                // begin at 1000.
                const int frame = (std::abs(state - startState) + 20) * 100 + distance(column, row);
                assetList.addLosslessImage(picture, name, frame);
            }
        }
    }
}

// Levels with a higher index get lower frames. With three levels, index 0 starts at (3 - 0 + 5) *
// 200 = 1600 and index 2 at 1200; there the tile in column 2, row 1 gets 1203 and a name ending in
// "_2_1".
void TwFlashAS3Object::addTileImage(TwImage* tile, int quality, int column, int row, const QString& name,
                                    int levelIndex)
{
    const QString assetName = name + QStringLiteral("_%1_%2").arg(column).arg(row);
    const int frame = (flashItem->levelTiles.size() - levelIndex + 5) * 200 + column + row;
    assetList.addJpegData(twImageToJpegData(tile, quality), assetName, frame);
}

// Without a skin the placeholder is still replaced, by a sound list with no entries.
bool TwFlashAS3Object::addSounds(TwProgress* progress)
{
    QByteArray list;
    if (skin) {
        for (const SkinSound* sound : skin->sounds()) {
            // Each attribute is filled by its own arg() call, so a "%1" within a sound's id is not
            // taken for a placeholder. QString::number writes a point as decimal sign whatever the
            // user's locale is.
            const QString line = QStringLiteral("<sound ") + QStringLiteral("id=\"%1\" ").arg(sound->id()) +
                                 QStringLiteral("level=\"%1\" ").arg(QString::number(sound->level(), 'g', 6)) +
                                 QStringLiteral("mode=\"%1\" ").arg(0) + QStringLiteral("keep=\"%1\" ").arg(1) +
                                 QStringLiteral("loop=\"%1\" ").arg(sound->loop()) + QStringLiteral("/>");
            // The id passes through Latin-1 here just as it does in the list below, so asset name
            // and list entry agree even for characters that Latin-1 lacks.
            assetList.addSound(sound->data(), QStringLiteral("media_") + QString::fromLatin1(sound->id().toLatin1()),
                               sound->frame());
            list += line.toLatin1();
        }
    }
    return patch(soundsPlaceholder, QByteArrayLiteral("<sounds>\n") + list + QByteArrayLiteral("</sounds>"), progress);
}

// Builds the text anew on each call, with the current local time in it, so two calls can give
// different results. The user's fields go through escapeXml, which keeps a "<" in a title from
// breaking the markup.
QString TwFlashAS3Object::metadataText() const
{
    const RtvConfigObjectUserdata* userdata = project->configuration()->userdata;
    // The xmp prefix stays undeclared: the players that read the block have always taken it so.
    QString text;
    text += QStringLiteral("<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n");
    text += QStringLiteral("<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>\n");
    text += QStringLiteral("<dc:title>%1</dc:title>\n").arg(escapeXml(userdata->title()));
    text += QStringLiteral("<dc:description>%1</dc:description>\n").arg(escapeXml(userdata->description()));
    text += QStringLiteral("<dc:creator>%1</dc:creator>\n").arg(escapeXml(userdata->author()));
    text += QStringLiteral("<dc:date>%1</dc:date>\n").arg(escapeXml(userdata->dateTime()));
    text += QStringLiteral("<dc:source>%1</dc:source>\n").arg(escapeXml(userdata->source()));
    text += QStringLiteral("<dc:rights>&#0169; %1</dc:rights>\n").arg(escapeXml(userdata->copyright()));
    text += QStringLiteral("<xmp:CreateDate>%1</xmp:CreateDate>\n")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    text += QStringLiteral("<xmp:CreatorTool>%1/10618</xmp:CreatorTool>\n").arg(productNameAndVersion());
    text += QStringLiteral("</rdf:Description>\n");
    text += QStringLiteral("</rdf:RDF>\n");
    return text;
}

// The text is built once and used twice, so the log shows the same creation time as the movie.
void TwFlashAS3Object::addMetadata()
{
    const QString text = metadataText();
    movie.setMetadata(text);
    qCDebug(lcFlash, "%s", qPrintable(text));
}

// Runs one writer from start to end. The error text is copied out before the writer is destroyed,
// and *error is left untouched on success.
int exportFlashAS3(TwObjectProject* project, RtvConfigObjectOutputFlash* item, TwProgress* progress,
                   QVariantMap* formValues, QString* error)
{
    TwFlashAS3Object writer(project, item, formValues);
    const int result = writer.createOutput(progress);
    if (result != 0) {
        qCDebug(lcFlash, "Flash export failed: %s", qPrintable(writer.errorString()));
        if (error)
            *error = writer.errorString();
    }
    return result;
}

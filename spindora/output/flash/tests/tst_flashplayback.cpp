// The Flash movies as users meet them: a fixture project (columns, rows, states, an area, a point
// and a polygon hotspot, a skin with a text and a button) exported as Flash 9/10 and as Flash 8
// and played in Ruffle in headless Chromium (browser/flash_browser_test.js). The script reads the
// stage pixels: the start frame, a drag and a key turning the expected way, a hotspot's label on
// hover, the skin's text and markers, the zoom (keys zoom about the centre, a drag moves the zoomed frame
// instead of turning it) and the level tiles (embedded and beside the movie); and no Ruffle panic
// or console error. Hostile project texts go through both writers and must reach the movie as
// data: it still plays and opens no script address. A table of link addresses, followed through
// hotspots and skin buttons, opens only http, https, mailto and relative addresses (a
// scheme-relative one only from a movie on the web, not from a page opened from disk), in the
// window the skin's action names (a new one or the movie's page); and both
// movies in a larger player lie where each stage scaling (and image scaling) puts them.
#include "FlashTestSupport.h"
#include "SchemeRelativeLinks.h"
#include "ToolAvailability.h"

#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/output/flash/ExportFlash8.h"
#include "spindora/output/flash/TwFlashAS3Object.h"
#include "spindora/output/swf/SwfFile.h"
#include "spindora/output/swf/SwfTagBuilders.h"
#include "spindora/outputbase/TwImageEncoding.h"
#include "spindora/outputbase/template/HtmlTemplateOutput.h"
#include "spindora/skin/SkinKeywords.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

using namespace FlashTest;

namespace {

constexpr int columns = 4;
constexpr int rows = 2;
constexpr int states = 2;
const QSize frameSize(160, 120);
constexpr int areaHotspotId = 5;

QColor frameColour(int column, int row, int state)
{
    return QColor(30 + 60 * column, 50 + 140 * row, 70 + 150 * state);
}

// Every picture has a block of this colour over its middle third, which zooming enlarges.
const QColor blockColour(255, 0, 128);

// What a playback row adds to the fixture and checks.
enum class Variant { Plain, AutoRotation, Zoom, LevelTiles };

// The cells' pictures in their colours, each with a hotspot mask whose lower left quarter is the
// area hotspot.
bool writeCells(const ProjectFolder& folder)
{
    const QVector<QRgb> palette = macSystemPalette();
    for (int s = 0; s < states; ++s) {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const QString name = QStringLiteral("cell_%1_%2_%3").arg(c).arg(r).arg(s);
                QImage picture(frameSize, QImage::Format_RGB32);
                picture.fill(frameColour(c, r, s));
                for (int y = frameSize.height() / 3; y < frameSize.height() * 2 / 3; ++y)
                    for (int x = frameSize.width() / 3; x < frameSize.width() * 2 / 3; ++x)
                        picture.setPixelColor(x, y, blockColour);
                QImage mask(frameSize, QImage::Format_RGB32);
                mask.fill(palette.value(0));
                for (int y = frameSize.height() / 2; y < frameSize.height(); ++y)
                    for (int x = 0; x < frameSize.width() / 2; ++x)
                        mask.setPixel(x, y, palette.value(areaHotspotId));
                if (!picture.save(folder.path(name + QStringLiteral(".png"))) ||
                    !mask.save(folder.path(name + QStringLiteral("_hs.png"))))
                    return false;
            }
        }
    }
    return true;
}

QString hotspotsXml(const QString& title, const QString& url)
{
    const QString t = title.toHtmlEscaped();
    const QString u = url.toHtmlEscaped();
    return QStringLiteral("<hotspot><id>%1</id><title>%2</title><url>%3</url><target></target></hotspot>")
               .arg(areaHotspotId)
               .arg(t, u) +
           QStringLiteral("<hotspot><type>point</type><id>7</id><title>%1</title><url>%2</url>"
                          "<pointitem><column>1</column><row>0</row><state>0</state><xpos>120</xpos>"
                          "<ypos>30</ypos></pointitem></hotspot>")
               .arg(t, u) +
           QStringLiteral("<hotspot><type>poly</type><id>8</id><title>%1</title><url>%2</url>"
                          "<polyitem><column>1</column><row>0</row><state>0</state>"
                          "<polygons>(90,70)(150,70)(150,110)(90,110)</polygons></polyitem></hotspot>")
               .arg(t, u);
}

// A movie of our own: one frame with a green rectangle of 40 x 24 pixels (a DefineShape with
// one solid fill, placed at depth 1). Version 8 is the Flash 8 player's controller; version 10,
// marked as ActionScript 3, the skin's SWF and external elements of the Flash 9/10 player.
constexpr int controllerWidth = 40;
constexpr int controllerHeight = 24;

QByteArray greenMovie(int version)
{
    const int w = controllerWidth * 20;  // twips
    const int h = controllerHeight * 20;
    constexpr int edgeBits = 12;         // signed, enough for the sides in twips
    QString bits;
    // Shape records: a style change that moves to (0, 0) and takes fill style 1, four straight
    // edges round the rectangle, the end record.
    bits += QStringLiteral("000101") + bitString(1, 5) + bitString(0, 1) + bitString(0, 1) + bitString(1, 1);
    const struct {
        int dx, dy;
    } edges[] = {{w, 0}, {0, h}, {-w, 0}, {0, -h}};
    for (const auto& e : edges) {
        bits += QStringLiteral("11") + bitString(edgeBits - 2, 4) + QStringLiteral("0");
        bits += e.dx != 0 ? QStringLiteral("0") + bitString(e.dx, edgeBits)
                          : QStringLiteral("1") + bitString(e.dy, edgeBits);
    }
    bits += QStringLiteral("000000");
    QByteArray shape = littleEndian16(1) + swfRect(0, 0, w, h, 12);
    shape += char(1);                        // one fill style:
    shape += QByteArray::fromHex("0000ff00"); // solid, green
    shape += char(0);                        // no line style
    shape += char(0x10);                     // 1 fill bit, 0 line bits
    shape += bitStringToBytes(bits);

    SwfFile movie;
    movie.version = version;
    movie.frameRate = 12 * 256;
    movie.frameCount = 1;
    movie.width = controllerWidth;
    movie.height = controllerHeight;
    movie.tags = {SwfTag{2, shape}, SwfTag{26, QByteArray::fromHex("02") + littleEndian16(1) + littleEndian16(1)},
                  SwfTag{SwfTag::ShowFrame, {}}, SwfTag{SwfTag::End, {}}};
    if (version >= 9)
        movie.tags.prepend(SwfTag{SwfTag::FileAttributes, QByteArray::fromHex("08000000")});
    return movie.toBytes(false);
}

// Silent MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz, stereo; no side information, so no
// sample data): a second of sound any decoder plays.
QByteArray silentMp3()
{
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    return frame.repeated(40);
}

// A skin with a 40 pixel top margin holding a text on yellow, an embedded SWF element and an
// external one (both the green movie), a red square that a modifier moves a quarter of the pan
// angle to the right, a button that turns right and one that plays the sound "click" until it is
// stopped; and two markers of tour nodes that show copies of a hidden blue square (normal) and a
// hidden orange one (active): one opens its node (the project's link) on a click, the other turns
// right instead.
constexpr int markerSize = 16;
const QColor markerNormal(0, 0, 255);
const QColor markerActive(255, 128, 0);
const QPoint markerOpening(290, 250);
const QPoint markerTurning(260, 250);

bool writeSkinFile(const QString& fileName, const QString& text, const QString& markerNode)
{
    Skin skin;
    skin.setMarginTop(40);
    auto* label = SkinTest::addElement<SkinElementText>(skin, skin.rootElement(), QStringLiteral("caption"));
    label->setText(text);
    label->setX(4);
    label->setY(4);
    label->setWidth(120);
    label->setHeight(32);
    label->setTextColor(Qt::black);
    label->setBackgroundColor(QColor(255, 255, 0));
    label->setBackgroundEnabled(true);
    auto* button = SkinTest::addElement<SkinElementButton>(skin, skin.rootElement(), QStringLiteral("turn"));
    QImage picture(24, 24, QImage::Format_ARGB32);
    picture.fill(QColor(200, 0, 200));
    button->setImage(picture);
    button->setAnchor(2);  // first: setting the anchor keeps the place on the skin's canvas
    button->setX(-30);
    button->setY(6);
    constexpr int panRight = 2;  // the action "panright"
    SkinTest::addAction(button, panRight, SkinEventSource::Click, QString(), QString(), QString());
    auto* soundButton = SkinTest::addElement<SkinElementButton>(skin, skin.rootElement(), QStringLiteral("sound"));
    soundButton->setImage(picture);
    soundButton->setAnchor(2);
    soundButton->setX(-60);
    soundButton->setY(6);
    constexpr int playSound = 44; // the action "playsound": the sound's id as target, loops as value
    SkinTest::addAction(soundButton, playSound, SkinEventSource::Click, QStringLiteral("0"), QString(),
                        QStringLiteral("click"));
    auto* swf = SkinTest::addElement<SkinElementSwf>(skin, skin.rootElement(), QStringLiteral("embedded"));
    swf->setSwfData(greenMovie(10));
    swf->setX(130);
    swf->setY(8);
    swf->setWidth(controllerWidth);
    swf->setHeight(controllerHeight);
    auto* external = SkinTest::addElement<SkinElementExternal>(skin, skin.rootElement(), QStringLiteral("external"));
    external->setUrl(QStringLiteral("element.swf"));
    external->setX(175);
    external->setY(8);
    external->setWidth(controllerWidth);
    external->setHeight(controllerHeight);
    auto* square = SkinTest::addElement<SkinElementRectangle>(skin, skin.rootElement(), QStringLiteral("square"));
    square->setX(220);
    square->setY(10);
    square->setWidth(10);
    square->setHeight(10);
    square->setBackgroundColor(Qt::red);
    square->setBorderWidth(0);
    constexpr int moveX = 5, byPan = 1;  // the modifier "movex" from "pan"
    SkinTest::addModifier(square, moveX, byPan, 0.0f, 0.25f);
    const struct {
        const char* id;
        QColor colour;
    } copies[] = {{"dotnormal", markerNormal}, {"dotactive", markerActive}};
    for (const auto& c : copies) {
        auto* dot = SkinTest::addElement<SkinElementRectangle>(skin, skin.rootElement(), QLatin1String(c.id));
        dot->setWidth(markerSize);
        dot->setHeight(markerSize);
        dot->setBackgroundColor(c.colour);
        dot->setBorderWidth(0);
        dot->setVisible(false);
    }
    const struct {
        const char* id;
        QPoint at;
        QString node;
    } markers[] = {{"opening", markerOpening, markerNode}, {"turning", markerTurning, QStringLiteral("linked.html?own")}};
    for (const auto& m : markers) {
        auto* marker = SkinTest::addElement<SkinElementMarker>(skin, skin.rootElement(), QLatin1String(m.id));
        marker->setX(m.at.x());
        marker->setY(m.at.y());
        marker->setNodeId(m.node);
        marker->setNormalCloneId(QStringLiteral("dotnormal"));
        marker->setActiveCloneId(QStringLiteral("dotactive"));
        if (m.at == markerTurning)
            SkinTest::addAction(marker, panRight, SkinEventSource::Click, QString(), QString(), QString());
    }
    auto* sound = new SkinSound(&skin);
    sound->setId(QStringLiteral("click"));
    sound->setLevel(1.0f);
    sound->setData(silentMp3());
    skin.appendSound(sound);
    return skin.save(fileName) == 0;
}

struct Fixture {
    ProjectFolder folder;
    std::unique_ptr<TwObjectProject> project;
};

// The fixture project with the texts given, its Flash output set to format ("flash10" or "flash8").
bool makeFixture(Fixture& f, const QString& title, const QString& url, const QString& skinText, Variant variant,
                 QString* error)
{
    if (!writeCells(f.folder)) {
        *error = QStringLiteral("cannot write the pictures");
        return false;
    }
    ProjectSpec spec;
    spec.columns = columns;
    spec.rows = rows;
    spec.states = states;
    spec.outputTag = QStringLiteral("flash");
    spec.outputFile = QStringLiteral("movie.swf");
    spec.settings = QStringLiteral("hotspots:enabled=1;control:startcolumn=1;control:wraphorizontal=1;"
                                   "output:windowwidth=320;output:windowheight=240;output:framerate=30;"
                                   "userdata:title=") + title +
                    (variant == Variant::AutoRotation ? QStringLiteral(";output:autoplay=rotate") : QString()) +
                    (variant == Variant::Zoom || variant == Variant::LevelTiles
                         ? QStringLiteral(";output:allowzoom=1;output:zoommax=2")
                         : QString()) +
                    (variant == Variant::LevelTiles ? QStringLiteral(";output:leveltileenabled=1;output:leveltilesize=64")
                                                    : QString());
    spec.hotspotsXml = hotspotsXml(title, url);
    f.project = f.folder.project(spec);
    if (!f.project) {
        *error = QStringLiteral("cannot load the project");
        return false;
    }
    for (int s = 0; s < states; ++s)
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                f.project->image(c, r, s)->setFileName(QStringLiteral("cell_%1_%2_%3.png").arg(c).arg(r).arg(s));
    const QString skinFile = f.folder.path(QStringLiteral("skin.twsk"));
    if (!writeSkinFile(skinFile, skinText, url)) {
        *error = QStringLiteral("cannot write the skin");
        return false;
    }
    flashOf(f.project.get())->setString("skinfile", skinFile);
    // The Flash 8 player's controller in the top right corner at half opacity, and its loading
    // display with a picture; the Flash 9/10 writer leaves them out.
    if (!writeBytes(f.folder.path(QStringLiteral("controller.swf")), greenMovie(8)) ||
        !writeBytes(f.folder.path(QStringLiteral("element.swf")), greenMovie(10)) ||
        !f.folder.writePicture(QStringLiteral("loading.png"), QSize(20, 10))) {
        *error = QStringLiteral("cannot write the controller or the loading picture");
        return false;
    }
    flashOf(f.project.get())->setString("controllerfile", QStringLiteral("controller.swf"));
    flashOf(f.project.get())->setInt("controlleranchor", 2);
    flashOf(f.project.get())->setInt("controlleralpha", 50);
    flashOf(f.project.get())->loading->setEnabled(true);
    flashOf(f.project.get())->loading->image->setFilename(f.folder.path(QStringLiteral("loading.png")));
    if (variant == Variant::LevelTiles) {
        // A small level inside the movie and a large one in tile files beside it (5 x 4 tiles),
        // which the window at zoom 1 already asks for.
        flashOf(f.project.get())->addLevelTile()->setWidth(320);
        RtvConfigObjectOutputLevelTile* small = flashOf(f.project.get())->addLevelTile();
        small->setWidth(80);
        small->setEmbed(true);
    }
    return true;
}

int exportAs(Fixture& f, const QString& format, const QString& fileName, QString* error)
{
    RtvConfigObjectOutputFlash* flash = flashOf(f.project.get());
    flash->setString("filename", fileName);
    if (format == QLatin1String("flash8"))
        return exportFlash8(f.project.get(), flash, nullptr, error);
    return exportFlashAS3(f.project.get(), flash, nullptr, nullptr, error);
}

QString nodeProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("node"));
}

// Plays the movies of fixture f's folder in the browser session against expect: a skip where the
// script finds no Chromium or Ruffle (its exit code 77), else a failure with its output unless
// every check held.
#define PLAY_AND_CHECK(f, expect)                                                                                      \
    do {                                                                                                               \
        QString output;                                                                                                \
        const int code = browser.play((f).folder.path(QString()), (expect), &output);                                  \
        if (code == 77)                                                                                                \
            QSKIP(qPrintable(output.trimmed()));                                                                       \
        qInfo().noquote() << output.trimmed();                                                                         \
        QVERIFY2(code == 0, qPrintable(output));                                                                       \
    } while (false)

// One browser script for the whole test (browser/flash_browser_test.js --serve): it keeps one
// Chromium and one page server, and plays each movie in a page of its own, so that a row costs
// its checks and not a browser start. Started by the first row that plays.
class BrowserSession {
public:
    ~BrowserSession() { stop(); }

    // Plays the movie of the folder; the expectations go as JSON. Returns the job's status, 77
    // for a skipped run (no Chromium or Ruffle outside continuous integration).
    int play(const QString& folder, const QJsonObject& expect, QString* output)
    {
        if (node.state() == QProcess::NotRunning && !start(output))
            return -1;
        const QJsonObject job{{"folder", folder}, {"expect", expect}};
        node.write(QJsonDocument(job).toJson(QJsonDocument::Compact) + '\n');
        // A bound the script stays far below: every condition it waits for has its own deadline.
        QElapsedTimer clock;
        clock.start();
        QByteArray report;
        for (;;) {
            report += node.readAll();
            const int mark = report.indexOf("@@result ");
            if (mark >= 0 && report.indexOf('\n', mark) > 0) {
                *output = QString::fromUtf8(report.left(mark));
                return report.mid(mark + 9, report.indexOf('\n', mark) - mark - 9).trimmed().toInt();
            }
            if (node.state() == QProcess::NotRunning) {
                // It ended before the job: a skip (77) or a failure, said in its output.
                report += node.readAll();
                *output = QString::fromUtf8(report);
                return node.exitStatus() == QProcess::NormalExit && node.exitCode() != 0 ? node.exitCode() : -1;
            }
            if (clock.hasExpired(600000)) {
                *output = QString::fromUtf8(report) + QStringLiteral("\nthe browser test did not finish");
                stop();
                return -1;
            }
            node.waitForReadyRead(1000);
        }
    }

    // The browser closes once its input ends; a script that does not end within its bound is
    // stopped.
    void stop()
    {
        if (node.state() == QProcess::NotRunning)
            return;
        node.closeWriteChannel();
        if (!node.waitForFinished(60000)) {
            node.kill();
            node.waitForFinished(5000);
        }
    }

private:
    bool start(QString* output)
    {
        node.setProcessChannelMode(QProcess::MergedChannels);
        node.start(nodeProgram(), {QStringLiteral(FLASH_BROWSER_TEST), QStringLiteral("--serve")});
        if (!node.waitForStarted(30000)) {
            *output = node.errorString();
            return false;
        }
        return true;
    }

    QProcess node;
};

QJsonArray colourOf(int column, int row, int state)
{
    const QColor c = frameColour(column, row, state);
    return {c.red(), c.green(), c.blue()};
}

QJsonObject expectations(const QString& format, const QString& url, Variant variant)
{
    QJsonArray frames;
    for (int s = 0; s < states; ++s)
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                frames.append(QJsonObject{{"column", c}, {"row", r}, {"state", s}, {"colour", colourOf(c, r, s)}});
    const bool flash8 = format == QLatin1String("flash8");
    return QJsonObject{
        {"movie", "movie.swf"},
        {"format", format},
        // The Flash 8 player has no skin; the Flash 9/10 movie carries the skin's margin above.
        {"width", 320},
        {"height", flash8 ? 240 : 280},
        {"top", flash8 ? 0 : 40},
        {"frames", frames},
        {"start", QJsonObject{{"column", 1}, {"row", 0}, {"state", 0}}},
        {"columns", columns},
        {"areaHotspot", QJsonArray{0.25, 0.75}},
        {"pointHotspot", flash8 ? QJsonValue() : QJsonValue(QJsonArray{0.75, 0.25})},
        {"skinText", flash8 ? QJsonValue() : QJsonValue(QJsonArray{4, 4, 120, 32})},
        // Points of the skin's SWF and external elements, and where the moved square lies at the
        // start column 1 (pan 90 degrees) and where it would lie unmoved.
        {"skinMovies", flash8 ? QJsonValue() : QJsonValue(QJsonArray{QJsonArray{150, 20}, QJsonArray{195, 20}})},
        {"skinModified", flash8 ? QJsonValue() : QJsonValue(QJsonArray{220 + 22 + 5, 15, 220 + 5, 15})},
        {"skinButton", flash8 ? QJsonValue() : QJsonValue(QJsonArray{320 - 30 + 12, 6 + 12})},
        {"skinSound", flash8 ? QJsonValue() : QJsonValue(QJsonArray{320 - 60 + 12, 6 + 12})},
        // The markers' middles and nodes (the first opens its node, the second turns right), and
        // the colours of their normal and active copies.
        {"skinMarkers", flash8 ? QJsonValue()
                               : QJsonValue(QJsonObject{
                                     {"opening", QJsonArray{markerOpening.x() + markerSize / 2,
                                                            markerOpening.y() + markerSize / 2, url}},
                                     {"turning", QJsonArray{markerTurning.x() + markerSize / 2,
                                                            markerTurning.y() + markerSize / 2, "linked.html?own"}},
                                     {"normal", QJsonArray{markerNormal.red(), markerNormal.green(), markerNormal.blue()}},
                                     {"active", QJsonArray{markerActive.red(), markerActive.green(), markerActive.blue()}},
                                 })},
        // The Flash 8 controller: a point of it, its colour and opacity; and the movie's report
        // of its loading picture.
        {"controller", flash8 ? QJsonValue(QJsonArray{320 - controllerWidth / 2, controllerHeight / 2}) : QJsonValue()},
        {"controllerColour", QJsonArray{0, 255, 0}},
        {"controllerAlpha", 0.5},
        {"loadingPicture", flash8},
        {"autorotate", variant == Variant::AutoRotation},
        {"block", QJsonArray{blockColour.red(), blockColour.green(), blockColour.blue()}},
        // The zoom rows check the zoom after the start frame; the level tiles all the rest too.
        {"zoom", variant == Variant::Zoom ? QJsonValue("only")
                                          : variant == Variant::LevelTiles ? QJsonValue("also") : QJsonValue()},
        {"tileFiles", variant == Variant::LevelTiles ? QJsonValue("tiles/") : QJsonValue()},
        {"scriptLink", url.contains(QLatin1String("javascript:"), Qt::CaseInsensitive)},
    };
}

// --- Links -------------------------------------------------------------------------------------

// One address of the link table. project: the text of the hotspot's <url> in the project file
// (XML, with its character references), or empty where the file cannot hold it; runtime: the
// text as the model and the skin hold it, or null where it adds nothing to the project's form;
// opens: the address it opens from a movie on the web, relative to the page, or null when it must
// not; otherHost: it resolves to another host with the scheme of the movie's address, so that it
// must not open from a movie opened from disk.
struct Link {
    const char* name;
    QString project;
    QString runtime;
    QString opens;
    bool otherHost = false;
};

// Script that tells the page it ran.
QString ran(const char* name)
{
    return QStringLiteral("void((opener||window).ranLink('%1'))").arg(QLatin1String(name));
}

QVector<Link> linkTable()
{
    const QString none;
    const auto xml = [](const QString& text) { return text.toHtmlEscaped(); };
    QVector<Link> table;
    const auto add = [&](const char* name, const QString& project, const QString& runtime, const QString& opens) {
        table.append(Link{name, project, runtime, opens});
    };
    const auto same = [&](const char* name, const QString& text, const QString& opens) { add(name, xml(text), text, opens); };
    same("javascript", QStringLiteral("javascript:") + ran("javascript"), none);
    same("JavaScript", QStringLiteral("JavaScript:") + ran("JavaScript"), none);
    add("tab in the scheme", QStringLiteral("java&#9;script:") + xml(ran("tab")), QStringLiteral("java\tscript:") + ran("tab"), none);
    add("line feed in the scheme", QStringLiteral("java&#10;script:") + xml(ran("lf")), QStringLiteral("java\nscript:") + ran("lf"),
        none);
    add("control character before", none, QStringLiteral("\x01javascript:") + ran("control"), none);
    same("blanks before", QStringLiteral("   javascript:") + ran("blanks"), none);
    add("controls and blanks around", none, QStringLiteral("\x1f\x0b \x0cJavaScript:") + ran("around") + QStringLiteral(" \x1f"),
        none);
    add("character references", QStringLiteral("&#106;ava&#x73;cript:") + xml(ran("references")), QString(), none);
    same("vbscript", QStringLiteral("vbscript:ranLink(\"vbscript\")"), none);
    same("data", QStringLiteral("data:text/html,<script>opener.ranLink('data')</script>"), none);
    same("file", QStringLiteral("file:///etc/hostname"), none);
    same("http", QStringLiteral("http://links.invalid/http"), QStringLiteral("http://links.invalid/http"));
    same("https", QStringLiteral("https://links.invalid/https"), QStringLiteral("https://links.invalid/https"));
    same("HTTPS in capitals", QStringLiteral("HTTPS://links.invalid/capitals"), QStringLiteral("https://links.invalid/capitals"));
    same("mailto", QStringLiteral("mailto:someone@links.invalid"), QStringLiteral("mailto:someone@links.invalid"));
    same("relative", QStringLiteral("linked.html?relative"), QStringLiteral("linked.html?relative"));
    add("relative between blanks", QStringLiteral("  linked.html?blanks&#9; "), QStringLiteral("  linked.html?blanks\t "),
        QStringLiteral("linked.html?blanks"));
    same("%-escaped scheme", QStringLiteral("%6Aavascript:void(0)"), QStringLiteral("%6Aavascript:void(0)"));
    same("%-escaped colon", QStringLiteral("javascript%3Avoid(0)"), QStringLiteral("javascript%3Avoid(0)"));
    add("reference as text", QStringLiteral("java&amp;#9;script:void(0)"), QString(), QStringLiteral("java&#9;script:void(0)"));
    // Scheme-relative: to the host links.invalid, with the scheme of the address it is read against.
    for (const LinkTest::SchemeRelativeLink& link : LinkTest::schemeRelativeLinks()) {
        add(link.name, link.project, link.runtime, QStringLiteral("http://links.invalid/") + QLatin1String(link.path));
        table.last().otherHost = true;
    }
    return table;
}

// A skin button's link in the window its action names: "Go To URL" takes the window from its
// second value (its "Target:"), as the HTML5 skin passes it; an action with none there takes it
// from its target, as older skins may have it. "Open next" holds the next movie's view in its
// second value, which names no window. value2 and target: the action's texts; newWindow: the
// address opens in a window of its own and the movie's page stays, else the page itself goes
// there.
struct WindowLink {
    const char* name;
    int actionType;
    QString address;
    QString value2;
    QString target;
    bool newWindow;
};

QVector<WindowLink> windowLinkTable()
{
    constexpr int gotoUrl = 7, gotoNext = 8;
    return {
        {"Go To URL in _blank", gotoUrl, QStringLiteral("window.html?url-blank"), QStringLiteral("_blank"), QString(), true},
        {"Go To URL in _self", gotoUrl, QStringLiteral("window.html?url-self"), QStringLiteral("_self"), QString(), false},
        {"Go To URL in _blank by its target", gotoUrl, QStringLiteral("window.html?url-target"), QString(),
         QStringLiteral("_blank"), true},
        {"Open next with a view", gotoNext, QStringLiteral("window.html?next-view"), QStringLiteral("10/20/70"), QString(), false},
        {"Open next in the page", gotoNext, QStringLiteral("window.html?next-page"), QString(), QString(), false},
    };
}

// The link movie: 4 columns of 320 x 240 pixels in their colours; area hotspot i + 1 covers cell i
// of a grid of 9 x 3 cells. Skin buttons lie in four rows in a margin of 126 pixels above the
// frame: those of the link table, then those of the window table.
constexpr int linkGridColumns = 9;
const QSize linkCell(35, 80);
constexpr int linkMargin = 126;

QRect linkCellRect(int i)
{
    return QRect((i % linkGridColumns) * linkCell.width(), (i / linkGridColumns) * linkCell.height(), linkCell.width(),
                 linkCell.height());
}

QPoint linkButtonAt(int i)
{
    return QPoint(6 + 30 * (i % 10), 6 + 30 * (i / 10));
}

// The link project for format, and the clicks of the table as the browser script takes them, for
// a movie on the web or one opened from disk.
bool makeLinkFixture(Fixture& f, const QString& format, bool fromDisk, QJsonArray* clicks, QString* error)
{
    const QVector<Link> table = linkTable();
    if (table.size() > linkGridColumns * 3) {
        *error = QStringLiteral("the link table has more rows than the frame has cells");
        return false;
    }
    const bool flash8 = format == QLatin1String("flash8");
    const QVector<QRgb> palette = macSystemPalette();
    QString hotspots;
    QVector<int> hotspotOf(table.size(), -1);
    int id = 0;
    for (int i = 0; i < table.size(); ++i) {
        const Link& link = table.at(i);
        // The Flash 8 writer hands the model's texts to the movie as they are, control
        // characters too; the configuration XML of Flash 9/10 takes what a project file holds.
        if (link.project.isNull() && (!flash8 || link.runtime.isNull()))
            continue;
        hotspotOf[i] = ++id;
        hotspots += QStringLiteral("<hotspot><id>%1</id><title></title><url>%2</url><target></target></hotspot>")
                        .arg(id)
                        .arg(link.project);
    }
    const QSize size(320, 240);
    for (int c = 0; c < columns; ++c) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(frameColour(c, 0, 0));
        QImage mask(size, QImage::Format_RGB32);
        mask.fill(palette.value(0));
        for (int i = 0; i < table.size(); ++i) {
            if (hotspotOf.at(i) < 0)
                continue;
            const QRect r = linkCellRect(i).adjusted(3, 3, -3, -3);
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    mask.setPixel(x, y, palette.value(hotspotOf.at(i)));
        }
        const QString name = QStringLiteral("cell_%1_0_0").arg(c);
        if (!picture.save(f.folder.path(name + QStringLiteral(".png"))) ||
            !mask.save(f.folder.path(name + QStringLiteral("_hs.png")))) {
            *error = QStringLiteral("cannot write the pictures");
            return false;
        }
    }
    ProjectSpec spec;
    spec.columns = columns;
    spec.outputTag = QStringLiteral("flash");
    spec.outputFile = QStringLiteral("movie.swf");
    spec.settings = QStringLiteral("hotspots:enabled=1;control:startcolumn=1;control:wraphorizontal=1;"
                                   "output:windowwidth=320;output:windowheight=240;output:framerate=30");
    spec.hotspotsXml = hotspots;
    f.project = f.folder.project(spec);
    if (!f.project) {
        *error = QStringLiteral("cannot load the project");
        return false;
    }
    for (int c = 0; c < columns; ++c)
        f.project->image(c, 0, 0)->setFileName(QStringLiteral("cell_%1_0_0.png").arg(c));
    const QList<RtvConfigObjectHotspotItem*> items = f.project->configuration()->hotspots->hotspots;
    for (int i = 0; i < table.size(); ++i) {
        if (hotspotOf.at(i) > 0 && table.at(i).project.isNull())
            items.value(hotspotOf.at(i) - 1)->setUrl(table.at(i).runtime);
    }
    if (!flash8) {
        Skin skin;
        skin.setMarginTop(linkMargin);
        QImage picture(24, 24, QImage::Format_ARGB32);
        picture.fill(QColor(200, 0, 200));
        constexpr int gotoUrl = 7;
        for (int i = 0; i < table.size(); ++i) {
            if (table.at(i).runtime.isNull())
                continue;
            auto* button = SkinTest::addElement<SkinElementButton>(skin, skin.rootElement(), QStringLiteral("link%1").arg(i));
            button->setImage(picture);
            button->setX(linkButtonAt(i).x());
            button->setY(linkButtonAt(i).y());
            SkinTest::addAction(button, gotoUrl, SkinEventSource::Click, table.at(i).runtime, QString(), QString());
        }
        const QVector<WindowLink> windows = windowLinkTable();
        for (int k = 0; k < windows.size(); ++k) {
            const WindowLink& link = windows.at(k);
            const QPoint at = linkButtonAt(table.size() + k);
            if (at.y() + picture.height() > linkMargin) {
                *error = QStringLiteral("the skin's margin has no room for the window table's buttons");
                return false;
            }
            auto* button = SkinTest::addElement<SkinElementButton>(skin, skin.rootElement(), QStringLiteral("window%1").arg(k));
            button->setImage(picture);
            button->setX(at.x());
            button->setY(at.y());
            SkinTest::addAction(button, link.actionType, SkinEventSource::Click, link.address, link.value2, link.target);
        }
        // The page the window table opens, beside the movie both on the web and on disk.
        if (!writeBytes(f.folder.path(QStringLiteral("window.html")), "<!DOCTYPE html><title>window</title>")) {
            *error = QStringLiteral("cannot write window.html");
            return false;
        }
        const QString skinFile = f.folder.path(QStringLiteral("links.twsk"));
        if (skin.save(skinFile) != 0) {
            *error = QStringLiteral("cannot write the skin");
            return false;
        }
        flashOf(f.project.get())->setString("skinfile", skinFile);
    }
    const int top = flash8 ? 0 : linkMargin;
    for (int i = 0; i < table.size(); ++i) {
        const Link& link = table.at(i);
        const bool refused = link.opens.isNull() || (fromDisk && link.otherHost);
        const QJsonValue opens = refused ? QJsonValue() : QJsonValue(link.opens);
        if (hotspotOf.at(i) > 0) {
            const QPoint at = linkCellRect(i).center();
            clicks->append(QJsonObject{{"name", QLatin1String(link.name)}, {"kind", "hotspot"}, {"x", at.x()},
                                       {"y", top + at.y()}, {"expect", opens}});
        }
        if (!flash8 && !link.runtime.isNull()) {
            const QPoint at = linkButtonAt(i) + QPoint(12, 12);
            clicks->append(QJsonObject{{"name", QLatin1String(link.name)}, {"kind", "skin button"}, {"x", at.x()},
                                       {"y", at.y()}, {"expect", opens}});
        }
    }
    if (!flash8) {
        const QVector<WindowLink> windows = windowLinkTable();
        for (int k = 0; k < windows.size(); ++k) {
            const QPoint at = linkButtonAt(table.size() + k) + QPoint(12, 12);
            clicks->append(QJsonObject{{"name", QLatin1String(windows.at(k).name)}, {"kind", "skin button"},
                                       {"x", at.x()}, {"y", at.y()}, {"expect", windows.at(k).address},
                                       {"window", windows.at(k).newWindow ? "new" : "page"}});
        }
    }
    return true;
}

// --- Stage scaling -------------------------------------------------------------------------------

// What a point of the player shows when the frame lies at frame (player pixels): its corners in
// the frame's colour, its middle third in the block's (just inside and outside its edges), and
// beside it, where the player has room, the white background.
QJsonArray frameProbes(const QRectF& frame, const QSize& player, const QColor& colour)
{
    const auto rgb = [](const QColor& c) { return QJsonArray{c.red(), c.green(), c.blue()}; };
    QJsonArray probes;
    const auto add = [&](double x, double y, const QColor& c, const char* what) {
        probes.append(QJsonObject{{"x", qRound(x)}, {"y", qRound(y)}, {"colour", rgb(c)}, {"what", QLatin1String(what)}});
    };
    const QRectF seen = frame.intersected(QRectF(QPointF(0, 0), QSizeF(player)));
    constexpr double inset = 5;
    add(seen.left() + inset, seen.top() + inset, colour, "top left of the frame");
    add(seen.right() - inset, seen.top() + inset, colour, "top right of the frame");
    add(seen.left() + inset, seen.bottom() - inset, colour, "bottom left of the frame");
    add(seen.right() - inset, seen.bottom() - inset, colour, "bottom right of the frame");
    // The block over the middle third: just inside its edges, and just outside them the frame.
    const QRectF block(frame.left() + frame.width() / 3, frame.top() + frame.height() / 3, frame.width() / 3,
                       frame.height() / 3);
    add(block.center().x(), block.center().y(), blockColour, "middle of the frame");
    add(block.left() + inset, block.center().y(), blockColour, "left edge of the block");
    add(block.right() - inset, block.center().y(), blockColour, "right edge of the block");
    add(block.center().x(), block.top() + inset, blockColour, "top edge of the block");
    add(block.center().x(), block.bottom() - inset, blockColour, "bottom edge of the block");
    add(block.left() - inset, block.center().y(), colour, "left of the block");
    add(block.right() + inset, block.center().y(), colour, "right of the block");
    add(block.center().x(), block.top() - inset, colour, "above the block");
    add(block.center().x(), block.bottom() + inset, colour, "below the block");
    const QColor white(255, 255, 255);
    if (frame.left() >= 2 * inset)
        add(frame.left() - inset, frame.center().y(), white, "left of the frame");
    if (player.width() - frame.right() >= 2 * inset)
        add(frame.right() + inset, frame.center().y(), white, "right of the frame");
    if (frame.top() >= 2 * inset)
        add(frame.center().x(), frame.top() - inset, white, "above the frame");
    if (player.height() - frame.bottom() >= 2 * inset)
        add(frame.center().x(), frame.bottom() + inset, white, "below the frame");
    return probes;
}

} // namespace

Q_DECLARE_METATYPE(Variant)

class TestFlashPlayback : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { PlayerTest::initTestCase(QStringLiteral("tst_flashplayback")); }
    void cleanupTestCase() { browser.stop(); }
    void playsInRuffle_data();
    void playsInRuffle();
    void shippedPagePlays();
    void hostileTexts_data();
    void hostileTexts();
    void linksOpenOnlyWhatTheyMay_data();
    void linksOpenOnlyWhatTheyMay();
    void stageScaling_data();
    void stageScaling();

private:
    void run(const QString& format, const QString& title, const QString& url, const QString& skinText,
             Variant variant = Variant::Plain);

    BrowserSession browser;
};

void TestFlashPlayback::run(const QString& format, const QString& title, const QString& url, const QString& skinText,
                            Variant variant)
{
    if (nodeProgram().isEmpty())
        SKIP_WITHOUT_TOOL("node (Debian package nodejs) is not installed");
    Fixture f;
    QString error;
    QVERIFY2(makeFixture(f, title, url, skinText, variant, &error), qPrintable(error));
    QCOMPARE(exportAs(f, format, QStringLiteral("movie.swf"), &error), 0);
    QVERIFY(writeBytes(f.folder.path(QStringLiteral("linked.html")), "<!DOCTYPE html><title>linked</title>"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    PLAY_AND_CHECK(f, expectations(format, url, variant));
}

void TestFlashPlayback::playsInRuffle_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<Variant>("variant");
    QTest::newRow("flash 9/10") << QStringLiteral("flash10") << Variant::Plain;
    QTest::newRow("flash 8") << QStringLiteral("flash8") << Variant::Plain;
    QTest::newRow("flash 9/10 auto-rotation") << QStringLiteral("flash10") << Variant::AutoRotation;
    QTest::newRow("flash 8 auto-rotation") << QStringLiteral("flash8") << Variant::AutoRotation;
    QTest::newRow("flash 9/10 zoom") << QStringLiteral("flash10") << Variant::Zoom;
    QTest::newRow("flash 8 zoom") << QStringLiteral("flash8") << Variant::Zoom;
    // Flash 8 has no level tiles: its writer scales the frames to the largest zoom instead.
    QTest::newRow("flash 9/10 level tiles") << QStringLiteral("flash10") << Variant::LevelTiles;
}

void TestFlashPlayback::playsInRuffle()
{
    QFETCH(QString, format);
    QFETCH(Variant, variant);
    run(format, QStringLiteral("Spout"), QStringLiteral("linked.html?spout"), QStringLiteral("Rotavue"), variant);
}

// The shipped Flash page, served with Ruffle beside it, plays the movie in place of its notice.
void TestFlashPlayback::shippedPagePlays()
{
    if (nodeProgram().isEmpty())
        SKIP_WITHOUT_TOOL("node (Debian package nodejs) is not installed");
    Fixture f;
    QString error;
    QVERIFY2(makeFixture(f, QStringLiteral("Spout"), QStringLiteral("linked.html"), QStringLiteral("Rotavue"),
                         Variant::Plain, &error),
             qPrintable(error));
    flashOf(f.project.get())->setString("skinfile", QString());
    QCOMPARE(exportAs(f, QStringLiteral("flash10"), QStringLiteral("movie.swf"), &error), 0);

    HtmlTemplateJob job;
    job.kind = QStringLiteral("flash");
    job.templateName = QStringLiteral("normal.twt");
    job.project = f.project.get();
    job.config = f.project->scriptConfiguration();
    job.outputItem = flashOf(f.project.get());
    job.outputFile = f.folder.path(QStringLiteral("page.html"));
    QCOMPARE(HtmlTemplateOutput::run(job, nullptr, &error), int(HtmlTemplateOutput::Ok));
    const QByteArray page = readAll(job.outputFile);
    // Without Ruffle the page keeps its notice and download link.
    QVERIFY2(page.contains("<script src=\"ruffle/ruffle.js\"></script>"), page.constData());
    QVERIFY2(page.contains("Browsers no longer play Flash") && page.contains("download>"), page.constData());

    QJsonObject expect = expectations(QStringLiteral("flash10"), QString(), Variant::Plain);
    expect.insert(QStringLiteral("page"), QStringLiteral("page.html"));
    expect.insert(QStringLiteral("height"), 240);
    expect.insert(QStringLiteral("top"), 0);
    PLAY_AND_CHECK(f, expect);
}

void TestFlashPlayback::hostileTexts_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");
    const QString longText = QString(5000, QLatin1Char('W'));
    const struct {
        const char* name;
        QString text;
        QString url;
    } cases[] = {
        {"quotes", QStringLiteral("a\"b'c\" onmouseover=\"x"), QStringLiteral("linked.html?q")},
        {"backslashes", QStringLiteral("\\\\\\\"; \\u0041 \\x41"), QStringLiteral("linked.html?b")},
        {"closing tags", QStringLiteral("</script></skin></vrobject><b>bold</b>"), QStringLiteral("linked.html?t")},
        {"control characters", QStringLiteral("a\x01\x07\x1b\tb"), QStringLiteral("linked.html?c")},
        {"script address", QStringLiteral("Click"), QStringLiteral(" JavaScript:window.__pwned=1")},
        {"very long", longText, QStringLiteral("linked.html?l")},
        {"beyond Latin-1", QStringLiteral("Ελληνικά 旋转台 😀 € –"), QStringLiteral("linked.html?u")},
    };
    for (const char* format : {"flash10", "flash8"}) {
        for (const auto& c : cases)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(format), QLatin1String(c.name))))
                << QString::fromLatin1(format) << c.text << c.url;
    }
}

void TestFlashPlayback::hostileTexts()
{
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(QString, url);
    run(format, text, url, text);
}

// Every link of the table followed in the movie, through its hotspot and (Flash 9/10) a skin
// button: script, vbscript:, data: and file: addresses never open and never run, however they are
// written; http, https, mailto and relative addresses open, cleaned as a browser reads them. A
// scheme-relative address opens as http from a movie on the web; from a movie on a page opened
// from disk it would be another host's file and does not open. Skin buttons that open their
// address in a window of its own ("_blank") open a popup there and leave the movie's page; with
// "_self" or no window they take the page itself there.
void TestFlashPlayback::linksOpenOnlyWhatTheyMay_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("fromDisk");
    QTest::newRow("flash 9/10") << QStringLiteral("flash10") << false;
    QTest::newRow("flash 8") << QStringLiteral("flash8") << false;
    QTest::newRow("flash 9/10 from disk") << QStringLiteral("flash10") << true;
    QTest::newRow("flash 8 from disk") << QStringLiteral("flash8") << true;
}

void TestFlashPlayback::linksOpenOnlyWhatTheyMay()
{
    QFETCH(QString, format);
    QFETCH(bool, fromDisk);
    if (nodeProgram().isEmpty())
        SKIP_WITHOUT_TOOL("node (Debian package nodejs) is not installed");
    Fixture f;
    QString error;
    QJsonArray clicks;
    QVERIFY2(makeLinkFixture(f, format, fromDisk, &clicks, &error), qPrintable(error));
    QCOMPARE(exportAs(f, format, QStringLiteral("movie.swf"), &error), 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const bool flash8 = format == QLatin1String("flash8");
    QJsonArray frames;
    for (int c = 0; c < columns; ++c)
        frames.append(QJsonObject{{"column", c}, {"row", 0}, {"state", 0}, {"colour", colourOf(c, 0, 0)}});
    const QJsonObject expect{
        {"movie", "movie.swf"},
        {"format", format},
        {"width", 320},
        {"height", flash8 ? 240 : 240 + linkMargin},
        {"top", flash8 ? 0 : linkMargin},
        {"frames", frames},
        {"start", QJsonObject{{"column", 1}, {"row", 0}, {"state", 0}}},
        {"columns", columns},
        {"links", clicks},
        {"fromDisk", fromDisk},
    };
    PLAY_AND_CHECK(f, expect);
}

// The default export in a player larger than the movie, per stage scaling (and, with the window,
// per image scaling), as Flash 9/10 and as Flash 8: the frame lies where the scaling puts it. The
// player is 640 x 360 for a movie of 320 x 240: twice as wide, one and a half times as high.
void TestFlashPlayback::stageScaling_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("scaling");
    QTest::addColumn<QString>("imageScaling");
    QTest::addColumn<bool>("withSkin");
    QTest::addColumn<QRectF>("frame");
    const QRectF unscaled(160, 60, 320, 240), fitted(80, 0, 480, 360), filled(0, -60, 640, 480);
    const struct {
        const char* name;
        const char* scaling;
        const char* imageScaling;
        QRectF frame;
    } rows[] = {
        {"None: unscaled in the middle", "no", "min", unscaled},
        {"Exact Fit: stretched", "exact", "min", QRectF(0, 0, 640, 360)},
        {"Show All: fitted in the middle", "showall", "min", fitted},
        {"No Border: filled in the middle", "noborder", "min", filled},
        {"With Window, Min", "stage", "min", fitted},
        {"With Window, Max", "stage", "max", filled},
        {"With Window, Horizontal", "stage", "horizontal", filled},
        {"With Window, Vertical", "stage", "vertical", fitted},
        {"With Window, None", "stage", "no", unscaled},
    };
    const struct {
        const char* format;
        const char* name;
    } formats[] = {{"flash10", "flash 9/10"}, {"flash8", "flash 8"}};
    for (const auto& f : formats) {
        for (const auto& r : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(f.name), QLatin1String(r.name))))
                << QString::fromLatin1(f.format) << QString::fromLatin1(r.scaling)
                << QString::fromLatin1(r.imageScaling) << false << r.frame;
    }
    // With a skin of a 40 pixel top margin the window is the player below it, and the skin's
    // elements keep their size and their anchors' places (the Flash 8 movie has no skin).
    QTest::newRow("flash 9/10 With Window and a skin")
        << "flash10" << "stage" << "min" << true << QRectF(80, 40, 480, 360);
}

void TestFlashPlayback::stageScaling()
{
    QFETCH(QString, format);
    QFETCH(QString, scaling);
    QFETCH(QString, imageScaling);
    QFETCH(bool, withSkin);
    QFETCH(QRectF, frame);
    if (nodeProgram().isEmpty())
        SKIP_WITHOUT_TOOL("node (Debian package nodejs) is not installed");
    Fixture f;
    QString error;
    QVERIFY2(makeFixture(f, QStringLiteral("Spout"), QStringLiteral("linked.html"), QStringLiteral("Rotavue"), Variant::Plain,
                         &error),
             qPrintable(error));
    RtvConfigObjectOutputFlash* flash = flashOf(f.project.get());
    if (!withSkin)
        flash->setString("skinfile", QString());
    // The Flash 8 controller would cover the frame's top right corner.
    flash->setString("controllerfile", QString());
    flash->setString("scaling", scaling);
    flash->setString("imagescaling", imageScaling);
    QCOMPARE(exportAs(f, format, QStringLiteral("movie.swf"), &error), 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const QSize player(640, withSkin ? 400 : 360);
    QJsonArray probes = frameProbes(frame, player, frameColour(1, 0, 0));
    if (withSkin) {
        // The text on yellow at the top left, and the two buttons 30 and 60 pixels from the right.
        const auto probe = [&](int x, int y, const QColor& c, const char* what) {
            probes.append(QJsonObject{{"x", x}, {"y", y}, {"colour", QJsonArray{c.red(), c.green(), c.blue()}},
                                      {"what", QLatin1String(what)}});
        };
        probe(110, 32, QColor(255, 255, 0), "the skin's text");
        probe(player.width() - 30 + 20, 6 + 20, QColor(200, 0, 200), "the button anchored at the right");
        probe(player.width() - 60 + 4, 6 + 4, QColor(200, 0, 200), "the second button anchored at the right");
        probe(player.width() - 33, 18, QColor(255, 255, 255), "between the buttons");
    }
    QJsonObject expect = expectations(format, QString(), Variant::Plain);
    expect.insert(QStringLiteral("height"), withSkin ? 280 : 240);
    expect.insert(QStringLiteral("top"), withSkin ? 40 : 0);
    expect.insert(QStringLiteral("player"), QJsonArray{player.width(), player.height()});
    expect.insert(QStringLiteral("probes"), probes);
    expect.insert(QStringLiteral("probesName"), QStringLiteral("stage scaling %1, image scaling %2").arg(scaling, imageScaling));
    PLAY_AND_CHECK(f, expect);
}

QTEST_GUILESS_MAIN(TestFlashPlayback)
#include "tst_flashplayback.moc"


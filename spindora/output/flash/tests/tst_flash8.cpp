// The Flash 8 writer: a fixture project exported and read back by the independent walker, the
// variables its settings give, and the inputs that must end in an error with no movie written.
#include "FlashTestSupport.h"

#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/output/flash/ExportFlash8.h"

#include <QRegularExpression>
#include <QtTest>

using namespace FlashTest;

namespace {

// Cropping on (40 x 30 at 4, 6 of the 64 x 48 pictures), hotspots on with one area hotspot, a
// controller, a loading picture, zoom, and a window of 400 pixels whose height follows the crop.
const QString fixtureSettings = QStringLiteral(
    "crop:enable=1;crop:xpos=4;crop:ypos=6;crop:width=40;crop:height=30;hotspots:enabled=1;"
    "output:windowwidth=400;output:windowheight=999;output:framerate=25;output:allowzoom=1;output:zoommax=2;"
    "output:controllerfile=ctrl.swf;output:controlleranchor=1;output:controlleralpha=80;output:autoplayspeed=0;"
    "userdata:title=Spinning top;userdata:copyright=Ann");
// The variables one DoAction sets, by name, and its method calls in order.
struct Actions {
    // A name set twice keeps its last value here, because insert replaces the earlier one; order
    // still lists both.
    QMap<QString, QJsonValue> variables;
    // The names in the sequence they were set. The map above sorts its keys, so only this list can
    // show which assignment came first or last.
    QStringList order;
    // Each call is kept as the whole record, ["call", object, method, [arguments]], so the
    // arguments are found at index 3.
    QList<QJsonArray> calls;
};

// Goes through the movie's action blocks and gathers the records of those that begin by setting
// Main.title_string, skipping other blocks. Several matching blocks would be merged. With no match
// the result is empty, so a caller must check it before reading a call or a last name.
Actions writerActions(const QJsonObject& walked)
{
    Actions found;
    for (const QJsonValue& block : walked.value(QStringLiteral("actions")).toArray()) {
        const QJsonArray records = block.toArray();
        // A block is known by its first record, whose index 1 is the variable name. A shorter
        // record gives an undefined value there, which reads as an empty string and doesn't match.
        if (records.isEmpty() || records.at(0).toArray().at(1).toString() != QLatin1String("Main.title_string"))
            continue;
        for (const QJsonValue& value : records) {
            const QJsonArray record = value.toArray();
            // A set record is ["set", name, value]. Records of kinds other than "set" and "call"
            // are passed over.
            if (record.at(0).toString() == QLatin1String("set")) {
                found.variables.insert(record.at(1).toString(), record.at(2));
                found.order << record.at(1).toString();
            } else if (record.at(0).toString() == QLatin1String("call")) {
                found.calls << record;
            }
        }
    }
    return found;
}

} // namespace

// Qt Test runs the private slots in the order declared here, after initTestCase. A slot ending in
// _data isn't a test itself: it fills the rows for the slot of the same name without that ending,
// which then runs once per row.
class TestFlash8 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { PlayerTest::initTestCase(QStringLiteral("tst_flash8")); }
    void walkerTable();
    void variables_data();
    void variables();
    void rendersOnlyTheFirstState();
    void failures_data();
    void failures();
};

// Exports one project with many settings at once and checks the result in three steps: the
// walker's tables, then the variables and calls from writerActions, then the pixels of one frame.
// A failing check ends the whole test, so later steps may rely on earlier ones.
void TestFlash8::walkerTable()
{
    ProjectFolder folder;
    // Three columns and two rows differ on purpose, as swapped axes would then show in the
    // exported names and in imgMaxX and imgMaxY.
    auto project = flashProject(folder, 3, 2, fixtureSettings);
    QVERIFY(project);
    RtvConfigObjectOutputFlash* flash = flashOf(project.get());
    QVERIFY(flash);
    QVERIFY(folder.writePicture(QStringLiteral("loading.png"), QSize(20, 10)));
    flash->loading->image->setFilename(folder.path(QStringLiteral("loading.png")));
    // The id is given as text and the title holds an ampersand, so that the call checked below
    // shows both the conversion to a number and the escaping.
    RtvConfigObjectHotspotItem* hotspot = project->configuration()->hotspots->addHotspot();
    hotspot->setString("type", QStringLiteral("area"));
    hotspot->setString("id", QStringLiteral("7"));
    hotspot->setTitle(QStringLiteral("A & B"));
    hotspot->setUrl(QStringLiteral("http://x"));
    hotspot->setTarget(QStringLiteral("_blank"));
    // A second hotspot of type point. It must not lead to a call of its own, which the count of
    // two calls below confirms: one for the controller, one for the area hotspot.
    project->configuration()->hotspots->addHotspot()->setString("type", QStringLiteral("point"));

    RecordingProgress progress;
    QString error;
    QCOMPARE(exportFlash8(project.get(), flash, &progress, &error), 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const QString movieFile = folder.path(QStringLiteral("out/deeper/movie.swf"));
    const QJsonObject walked = walk(movieFile);
    QVERIFY(!walked.isEmpty());
    QCOMPARE(walked.value(QStringLiteral("version")).toInt(), 8);
    // The SWF header stores the rate as a fixed-point number with eight fraction bits, so 25
    // frames per second read as 6400.
    QCOMPARE(walked.value(QStringLiteral("frame_rate")).toInt(), 25 * 256);
    // The template's three frames and one per picture.
    QCOMPARE(walked.value(QStringLiteral("frame_count")).toInt(), 3 + 6);
    // The header's count and the number of ShowFrame tags are written separately and must agree.
    QCOMPARE(walked.value(QStringLiteral("show_frames")).toInt(), 3 + 6);

    const QJsonObject exports = walked.value(QStringLiteral("exports")).toObject();
    QVERIFY(!exports.contains(QStringLiteral("pre_dummy.png")));
    QVERIFY(!exports.contains(QStringLiteral("dummy.png")));
    QCOMPARE(exports.value(QStringLiteral("preloadimage")).toInt(), 98);
    // Ids run on from 100 row by row, first through the frames and then through the hotspot
    // pictures. In this 3 x 2 grid img_1_2 is 100 + 1 * 3 + 2 = 105, hs_0_0 follows with 106 and
    // hs_1_2 ends with 111. The exported names put the row first, while the fixture's cell files
    // put the column first.
    int id = 100;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            QCOMPARE(exports.value(QStringLiteral("img_%1_%2").arg(r).arg(c)).toInt(), id++);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            QCOMPARE(exports.value(QStringLiteral("hs_%1_%2").arg(r).arg(c)).toInt(), id++);

    // Frames and hotspot pictures have the cropped size (the crop is smaller than the window).
    int frames = 0, hotspots = 0;
    // Each entry is [tag code, character id, width, height]. Frames are told from hotspot pictures
    // by their tag, as both have the same size. Ids below 100, such as the 98 exported as
    // preloadimage, stay out of both counts.
    for (const QJsonValue& value : walked.value(QStringLiteral("bitmaps")).toArray()) {
        const QJsonArray bitmap = value.toArray();
        const QSize size(bitmap.at(2).toInt(), bitmap.at(3).toInt());
        if (bitmap.at(1).toInt() >= 100 && bitmap.at(0).toInt() == SwfTag::DefineBitsJPEG2 && size == QSize(40, 30))
            ++frames;
        if (bitmap.at(1).toInt() >= 100 && bitmap.at(0).toInt() == SwfTag::DefineBitsLossless2 &&
            size == QSize(40, 30))
            ++hotspots;
    }
    QCOMPARE(frames, 6);
    QCOMPARE(hotspots, 6);

    const Actions actions = writerActions(walked);
    // value(0) gives an empty string for an empty list, so a movie without the expected block
    // fails here and the later order.last() isn't reached with nothing in the list.
    QCOMPARE(actions.order.value(0), QStringLiteral("Main.title_string"));
    QCOMPARE(actions.variables.value(QStringLiteral("Main.userdata_title")).toString(), QStringLiteral("Spinning top"));
    QCOMPARE(actions.variables.value(QStringLiteral("pre_bar_bgalpha")).toInt(), 50);
    QCOMPARE(actions.variables.value(QStringLiteral("pre_bar_alpha")).toInt(), 87);
    QCOMPARE(actions.variables.value(QStringLiteral("pre_image")).toInt(), 1);
    QCOMPARE(actions.variables.value(QStringLiteral("obj.imgMaxX")).toInt(), 3);
    QCOMPARE(actions.variables.value(QStringLiteral("obj.imgMaxY")).toInt(), 2);
    // The window keeps the crop's aspect ratio; frames of 40 pixels give r = 10.
    QCOMPARE(actions.variables.value(QStringLiteral("obj.windowWidth")).toInt(), 400);
    // 400 * 30 / 40 = 300, so the 999 asked for in the settings is overridden.
    QCOMPARE(actions.variables.value(QStringLiteral("obj.windowHeight")).toInt(), 300);
    // The zoom is 100 times the ratio of window width to frame width: 400 / 40 = 10 gives 1000. It
    // is also the minimum, and zoommax=2 doubles it to 2000.
    QCOMPARE(actions.variables.value(QStringLiteral("obj.zoom")).toDouble(), 1000.0);
    QCOMPARE(actions.variables.value(QStringLiteral("obj.zoomMin")).toDouble(), 1000.0);
    QCOMPARE(actions.variables.value(QStringLiteral("obj.zoomMax")).toDouble(), 2000.0);
    QCOMPARE(actions.variables.value(QStringLiteral("obj.autodelay")).toInt(), 100);
    QCOMPARE(actions.variables.value(QStringLiteral("obj.control")).toInt(), 1);
    QCOMPARE(actions.variables.value(QStringLiteral("obj.wrapX")).toBool(), true);
    QCOMPARE(actions.variables.value(QStringLiteral("obj.hotspotGroups")).toInt(), 8);
    QCOMPARE(actions.order.last(), QStringLiteral("obj.hotspotGroups"));
    QCOMPARE(actions.calls.size(), 2);
    // The controller's anchor 1 arrives as 3, by the conversion that the anchor rows of
    // variables_data spell out, while the alpha of 80 passes unchanged.
    QCOMPARE(actions.calls.at(0), (QJsonArray{QStringLiteral("call"), QStringLiteral("obj"),
                                              QStringLiteral("addController"),
                                              QJsonArray{QStringLiteral("ctrl.swf"), 3, 80}}));
    // The id must arrive as the number 7, since a JSON comparison tells it from the text "7", and
    // the title must be escaped exactly once.
    QCOMPARE(actions.calls.at(1), (QJsonArray{QStringLiteral("call"), QStringLiteral("obj"),
                                              QStringLiteral("addQtHotspot"),
                                              QJsonArray{7, QStringLiteral("A &amp; B"), QStringLiteral("http://x"),
                                                         QStringLiteral("_blank")}}));

    // The frames are the cropped pictures, not the whole source scaled down: the first frame's
    // corners show the source pixels (4, 6) and (43, 35), whose red value is their x.
    SwfFile movie;
    // The walker's bitmap entries are used above only for their sizes, so the pixels are taken
    // from the raw tags instead.
    QVERIFY(movie.load(movieFile));
    QImage first;
    // The body of a DefineBitsJPEG2 tag starts with the character id as two bytes, low byte first,
    // and the picture data follows. The bytes 100 and 0 are therefore id 100, which is img_0_0,
    // and mid(2) is its picture. The size check comes first so that both id bytes can be read.
    for (const SwfTag& tag : movie.tags)
        if (tag.code == SwfTag::DefineBitsJPEG2 && tag.body.size() > 2 && uchar(tag.body[0]) == 100 &&
            tag.body[1] == 0)
            first = QImage::fromData(tag.body.mid(2));
    // If the tag was missing or its data unreadable, the image is null with size 0 x 0, and the
    // test ends here before pixel() is asked for a place outside it.
    QCOMPARE(first.size(), QSize(40, 30));
    QVERIFY2(qAbs(qRed(first.pixel(0, 0)) - 4) <= 6, qPrintable(QString::number(qRed(first.pixel(0, 0)))));
    // The far corner tells cropping from scaling: 4 + 39 = 43 for the crop, but about 63 if the
    // whole 64 pixels had been squeezed into 40. The margin of 6 allows for the loss of JPEG
    // compression.
    QVERIFY2(qAbs(qRed(first.pixel(39, 29)) - 43) <= 6, qPrintable(QString::number(qRed(first.pixel(39, 29)))));
    // Green stands for the source's y, here 6 + 29 = 35.
    QVERIFY2(qAbs(qGreen(first.pixel(39, 29)) - 35) <= 6, qPrintable(QString::number(qGreen(first.pixel(39, 29)))));
}

// Each row holds settings, the variable they influence and its expected value, for a project of
// two columns and one row of 64 x 48 pictures. The name "anchor" is no variable: it makes
// variables() look at the controller call instead.
void TestFlash8::variables_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("variable");
    // Values are compared as doubles. A JSON boolean reads as 0 that way, so a variable such as
    // obj.wrapX can't be tested by a row here.
    QTest::addColumn<double>("value");
    // A higher speed means a smaller delay: 9 at speed 1, and still 1 rather than 0 at speed 1000.
    // Speeds of zero and below give 100.
    QTest::newRow("speed 1") << QStringLiteral("output:autoplayspeed=1") << QStringLiteral("obj.autodelay") << 9.0;
    QTest::newRow("speed 0") << QStringLiteral("output:autoplayspeed=0") << QStringLiteral("obj.autodelay") << 100.0;
    QTest::newRow("speed -0.1") << QStringLiteral("output:autoplayspeed=-0.1") << QStringLiteral("obj.autodelay")
                                << 100.0;
    QTest::newRow("speed -5") << QStringLiteral("output:autoplayspeed=-5") << QStringLiteral("obj.autodelay") << 100.0;
    QTest::newRow("speed 1000") << QStringLiteral("output:autoplayspeed=1000") << QStringLiteral("obj.autodelay")
                                << 1.0;
    // Columns count from 0, so 2 is the first one past the end of two. It must give 0; holding it
    // at the last column would give 1.
    QTest::newRow("start past the end") << QStringLiteral("control:startcolumn=2") << QStringLiteral("obj.imgStartX")
                                        << 0.0;
    QTest::newRow("joystick") << QStringLiteral("control:type=joystick") << QStringLiteral("obj.control") << 2.0;
    QTest::newRow("absolute") << QStringLiteral("control:type=absolute") << QStringLiteral("obj.control") << 3.0;
    QTest::newRow("no aspect") << QStringLiteral("output:keepwindowaspectratio=0;output:windowheight=123")
                               << QStringLiteral("obj.windowHeight") << 123.0;
    // Without cropping the picture's own ratio counts: 320 * 48 / 64 = 240.
    QTest::newRow("aspect kept") << QStringLiteral("output:windowwidth=320") << QStringLiteral("obj.windowHeight")
                                 << 240.0;
    QTest::newRow("tile width") << QStringLiteral("output:tilewidthauto=0;output:tilewidth=32;output:allowzoom=1")
                                << QStringLiteral("obj.zoomMin") << 2000.0;
    // The two numberings of a 3 x 3 grid have rows and columns exchanged, so the passed value is
    // (anchor % 3) * 3 + anchor / 3. Anchor 5 gives 2 * 3 + 1 = 7 and anchor 1 gives 3, while 0, 4
    // and 8 on the diagonal stay as they are.
    for (const auto& [anchor, passed] : {std::pair{0, 0}, {1, 3}, {3, 1}, {4, 4}, {5, 7}, {8, 8}}) {
        QTest::newRow(qPrintable(QStringLiteral("anchor %1").arg(anchor)))
            << QStringLiteral("output:controllerfile=c.swf;output:controlleranchor=%1").arg(anchor)
            << QStringLiteral("anchor") << double(passed);
    }
}

// Exports with one row's settings and looks up a single result. It passes no progress object, so
// it also covers an export without one.
void TestFlash8::variables()
{
    QFETCH(QString, settings);
    QFETCH(QString, variable);
    QFETCH(double, value);
    ProjectFolder folder;
    auto project = flashProject(folder, 2, 1, settings);
    QVERIFY(project);
    QString error;
    QCOMPARE(exportFlash8(project.get(), flashOf(project.get()), nullptr, &error), 0);
    const QJsonObject walked = walk(folder.path(QStringLiteral("out/deeper/movie.swf")));
    QVERIFY(!walked.isEmpty());
    const Actions actions = writerActions(walked);
    // The anchor rows set up no hotspots, so the controller's call must be the only one. Its
    // arguments are at index 3, and the anchor is the second of them.
    if (variable == QLatin1String("anchor")) {
        QCOMPARE(actions.calls.size(), 1);
        QCOMPARE(actions.calls.at(0).at(3).toArray().at(1).toDouble(), value);
    } else {
        // A missing name would read as 0 and let the row that expects 0 pass, so its presence is
        // checked first.
        QVERIFY(actions.variables.contains(variable));
        QCOMPARE(actions.variables.value(variable).toDouble(), value);
    }
}

// The movie shows state 0 only: the pictures of the other states are not made for it.
void TestFlash8::rendersOnlyTheFirstState()
{
    // The project is put together by hand because flashProject writes pictures for state 0 only.
    // The file names give column, row and state in that order.
    ProjectFolder folder;
    ProjectSpec spec;
    spec.columns = 2;
    spec.states = 3;
    spec.outputTag = QStringLiteral("flash");
    spec.outputFile = QStringLiteral("out/movie.swf");
    for (int s = 0; s < spec.states; ++s)
        for (int c = 0; c < spec.columns; ++c)
            QVERIFY(folder.writePicture(QStringLiteral("cell_%1_0_%2.png").arg(c).arg(s), QSize(64, 48)));
    auto project = folder.project(spec);
    QVERIFY(project);
    QString error;
    QCOMPARE(exportFlash8(project.get(), flashOf(project.get()), nullptr, &error), 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (int s = 0; s < spec.states; ++s) {
        for (int c = 0; c < spec.columns; ++c) {
            // The cached JPEG serves as the trace that a picture was rendered. The exported names
            // can't show this, as they carry only row and column.
            const bool made = !project->image(c, 0, s)->cachedJpeg().isEmpty();
            QVERIFY2(made == (s == 0), qPrintable(QStringLiteral("column %1, state %2").arg(c).arg(s)));
        }
    }
    const QStringList exports =
        walk(folder.path(QStringLiteral("out/movie.swf"))).value(QStringLiteral("exports")).toObject().keys();
    // keys() returns the names sorted, so the comparison doesn't depend on the order in which the
    // movie exports them.
    QCOMPARE(exports.filter(QRegularExpression(QStringLiteral("^img_"))), (QStringList{"img_0_0", "img_0_1"}));
}

// The message column is a part of the expected error text. Template rows and the loading picture
// row are recognized in failures() by their names, so renaming one here without changing it there
// makes the row test something else.
void TestFlash8::failures_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("outputFile");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing template") << QString() << QStringLiteral("out/movie.swf") << QStringLiteral("cannot be read");
    QTest::newRow("foreign template") << QString() << QStringLiteral("out/movie.swf") << QStringLiteral("cannot be read");
    QTest::newRow("template without markers") << QString() << QStringLiteral("out/movie.swf")
                                              << QStringLiteral("marker pictures");
    QTest::newRow("window width 0") << QStringLiteral("output:windowwidth=0") << QStringLiteral("out/movie.swf")
                                    << QStringLiteral("window");
    QTest::newRow("crop of width 0") << QStringLiteral("crop:enable=1;crop:width=0;crop:height=30")
                                     << QStringLiteral("out/movie.swf") << QStringLiteral("no size");
    // The height follows the picture's ratio: 1 * 48 / 64 is 0.75, which is cut to 0.
    QTest::newRow("tile width without height")
        << QStringLiteral("output:tilewidthauto=0;output:tilewidth=1") << QStringLiteral("out/movie.swf")
        << QStringLiteral("Frames of 1 x 0");
    // failures() creates blocker as a plain file, so no folder of that name can be made.
    QTest::newRow("folder cannot be made") << QString() << QStringLiteral("blocker/movie.swf")
                                           << QStringLiteral("blocker");
    QTest::newRow("output name is a folder") << QString() << QStringLiteral("taken/movie.swf")
                                             << QStringLiteral("cannot be written");
    // The setting is not what fails this row: failures() points the loading picture at a file that
    // doesn't exist.
    QTest::newRow("missing loading picture") << QStringLiteral("output:x=1") << QStringLiteral("out/movie.swf")
                                             << QStringLiteral("loading picture");
}

// Prepares the obstacles for all rows alike, so that each row differs only in its settings, output
// name, template or loading picture, and then expects -1, a fitting message and nothing written.
void TestFlash8::failures()
{
    QFETCH(QString, settings);
    QFETCH(QString, outputFile);
    QFETCH(QString, message);
    ProjectFolder folder;
    auto project = flashProject(folder, 2, 1, settings);
    QVERIFY(project);
    RtvConfigObjectOutputFlash* flash = flashOf(project.get());
    flash->setString("filename", outputFile);
    if (QTest::currentDataTag() == QLatin1String("missing loading picture"))
        flash->loading->image->setFilename(folder.path(QStringLiteral("nowhere.png")));
    QFile blocker(folder.path(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder takes the place of the movie itself. This is why the check at the end asks for
    // isFile() and not merely whether the name exists.
    QVERIFY(QDir().mkpath(folder.path(QStringLiteral("taken/movie.swf"))));

    // Other templates: none, a project file, and the Flash 9/10 template, which has no markers.
    QString templateFile = QStringLiteral(":/resources/flashtemplates/object8_empty.swf");
    if (QTest::currentDataTag() == QLatin1String("missing template"))
        templateFile = folder.path(QStringLiteral("nowhere.swf"));
    else if (QTest::currentDataTag() == QLatin1String("foreign template"))
        templateFile = folder.path(QStringLiteral("p.rtvr"));
    else if (QTest::currentDataTag() == QLatin1String("template without markers"))
        templateFile = QStringLiteral(":/resources/flashtemplates/object10_empty.swf");

    RecordingProgress progress;
    QString error;
    // The template is handed over as an argument here, so the rows can swap it without touching
    // stored settings.
    QCOMPARE(exportFlash8WithTemplate(templateFile, project.get(), flash, &progress, &error), -1);
    QVERIFY2(error.contains(message), qPrintable(error));
    // The same text must reach both the caller's string and the progress object.
    QVERIFY(progress.errors.contains(error));
    QVERIFY(!QFileInfo(folder.path(outputFile)).isFile());
    // Hidden files are listed too, so a temporary file left behind also fails the test. A folder
    // that was never made gives an empty list and passes.
    QVERIFY(QDir(QFileInfo(folder.path(outputFile)).absolutePath())
                .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty());
}

// The tests need no window system, so the main function sets up an application without GUI. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestFlash8)
#include "tst_flash8.moc"

// The player configuration document: the window and frame sizes, the attributes of each section
// per setting, level tiles and aliases for missing pictures, the course of one run with its
// hooks, file list and failures, the same text under any locale, and a project of real pictures
// whose document another XML reader reads back.
#include "PlayerTestSupport.h"
#include "ToolTestSupport.h"

#include "spindora/core/RtvConfigObjectControl.h"

#include <QDomComment>
#include <QDomImplementation>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <clocale>

using namespace PlayerTest;

namespace {

// The output pictures are 1000 x 500 through the crop; no picture is needed for that.
const QString cropped = QStringLiteral("crop:enable=1;crop:width=1000;crop:height=500;");

// Holds all that one export leaves behind, so that a test can look at it after runWriter has
// returned. The writer is declared after the project and therefore destroyed before it, because it
// works on the project through a plain pointer. It also uses the address of formValues from
// construction until createOutput, so a Run has to stay where it was created.
struct Run {
    std::unique_ptr<TwObjectProject> project;
    std::unique_ptr<RecordingWriter> writer;
    // Receives what the writer hands on: the document text under "_tw_object" and the list of
    // written files under "_tw_filelist".
    QVariantMap formValues;
    RecordingProgress progress;
    // The value createOutput returned: 0 for success, -1 for a failed or cancelled run, whose
    // cause is then in the writer's errorString().
    int result = 0;
};

// Loads the project and runs a recording writer over its output with a form-value map.
void runWriter(const ProjectFolder& folder, const ProjectSpec& spec, Run& run, bool writeFrames = false)
{
    run.project = folder.project(spec);
    QVERIFY(run.project);
    RtvConfigObjectOutputPlayer* output = outputOf(run.project.get());
    QVERIFY(output);
    run.writer = std::make_unique<RecordingWriter>(run.project.get(), output, &run.formValues);
    // The flag has to be set before createOutput, which calls the export hooks. Tests that look at
    // frames on disk pass true; the others need the document and the recorded calls.
    run.writer->writeFrames = writeFrames;
    run.result = run.writer->createOutput(&run.progress);
}

// The document text without its comment, whose time changes from run to run.
QString withoutComment(QString text)
{
    // The dot matches no line break, so the pattern relies on the comment standing on a single
    // line. remove() changes the string it is called on, hence the parameter by value.
    return text.remove(QRegularExpression(QStringLiteral("<!--.*-->")));
}

} // namespace

// Qt Test calls the private slots in the order of their declaration. A slot whose name ends in
// "_data" fills a table, and the slot of the same name without the ending then runs once for each
// row. A new test therefore needs its declaration here, and a renamed table has to be renamed
// together with its test.
class TestXmlVrObject : public QObject {
    Q_OBJECT
private slots:
    // Qt Test knows this name and runs the slot once, before the first test.
    void initTestCase();

    void frameAndWindowSizes_data();
    void frameAndWindowSizes();
    void sizesThatCannotBeMade_data();
    void sizesThatCannotBeMade();
    void sectionAttributes_data();
    void sectionAttributes();
    void unknownKeywordsTakeTheDefault_data();
    void unknownKeywordsTakeTheDefault();
    void levelTiles();
    void levelTilingWithoutLevels();
    void levelHeightsWithoutOutputSize();
    void embeddedFramesNameNoFiles();
    void aliasesForMissingPictures();
    void runOrderAndFileList();
    void cancelEndsTheRun_data();
    void cancelEndsTheRun();
    void outputWithoutFileName();
    void folderPaths();
    void sameTextUnderAnyLocale();
    void commentAndInvalidCharacters();
    void readBackByAnotherReader();
};

void TestXmlVrObject::initTestCase()
{
    // The namespace has to be spelled out: within the class, the plain name would find this member
    // function and call it again without end.
    PlayerTest::initTestCase(QStringLiteral("tst_xmlvrobject"));
}

void TestXmlVrObject::frameAndWindowSizes_data()
{
    // Column names and types have to agree with the QFETCH lines of the test. A row that starts
    // with a plain literal still fits the QString column, since Qt Test converts it while
    // streaming.
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("frame");

    // The stored height of 480 gives way: with the aspect ratio kept, the height follows from the
    // width, 640 x 500 / 1000 = 320. The pictures are wider than the window, so the frames take
    // the window's size.
    QTest::newRow("aspect kept") << cropped + "output:windowwidth=640;output:windowheight=480" << QSize(640, 320)
                                 << QSize(640, 320);
    // With the ratio free, the frames take the window's 640 x 480 as well and not the 2 : 1 shape
    // of the pictures.
    QTest::newRow("aspect free") << cropped + "output:keepwindowaspectratio=0" << QSize(640, 480) << QSize(640, 480);
    // 640 x 500 / 999 is 320.3, and the fraction is cut off.
    QTest::newRow("aspect kept truncates")
        << "crop:enable=1;crop:width=999;crop:height=500;output:windowwidth=640" << QSize(640, 320)
        << QSize(640, 320);
    // 1280 x 640 would exceed the pictures, so the frames are the pictures.
    QTest::newRow("zoom beyond the pictures")
        << cropped + "output:allowzoom=1;output:zoommax=2" << QSize(640, 320) << QSize(1000, 500);
    // The frames grow with the largest zoom as long as the pictures can supply the pixels: 640 x 2
    // = 1280 is below 2000, and the height is 1280 x 1000 / 2000 = 640.
    QTest::newRow("zoom within the pictures")
        << "crop:enable=1;crop:width=2000;crop:height=1000;output:allowzoom=1;output:zoommax=2" << QSize(640, 320)
        << QSize(1280, 640);
    // floor(1e300 x 640) fits no int; the pictures' size takes its place.
    QTest::newRow("zoom beyond int") << "crop:enable=1;crop:width=2000;crop:height=1000;output:allowzoom=1;"
                                        "output:zoommax=1e300"
                                     << QSize(640, 320) << QSize(2000, 1000);
    // 333 x 1.5 is 499.5, which becomes 499 and not 500. The pictures are square, so the height is
    // the same.
    QTest::newRow("zoom floors") << "crop:enable=1;crop:width=1000;crop:height=1000;output:windowwidth=333;"
                                    "output:allowzoom=1;output:zoommax=1.5"
                                 << QSize(333, 333) << QSize(499, 499);
    // Zooming is off unless it is switched on, so a stored zoommax of 3 must not make the frames
    // larger than the window.
    QTest::newRow("zoom off ignores zoommax") << cropped + "output:zoommax=3" << QSize(640, 320) << QSize(640, 320);
    // The window may exceed the pictures, here 800 x 400, but automatic frames are not enlarged
    // with it and stay at 400 x 200.
    QTest::newRow("window wider than the pictures")
        << "crop:enable=1;crop:width=400;crop:height=200;output:windowwidth=800" << QSize(800, 400)
        << QSize(400, 200);
    // A set tile width wins over the zoom. Zooming by the default of 2 would ask for 1280 and end
    // at the pictures' 1000 x 500; instead the width is 400 and the height 400 x 500 / 1000 = 200.
    QTest::newRow("tile width set") << cropped + "output:tilewidthauto=0;output:tilewidth=400;output:allowzoom=1"
                                    << QSize(640, 320) << QSize(400, 200);
    // A set tile width is taken as it is, even above the pictures' width.
    QTest::newRow("tile width above the pictures")
        << cropped + "output:tilewidthauto=0;output:tilewidth=1600" << QSize(640, 320) << QSize(1600, 800);
    // A width of 0 counts as not set, even with the automatic switched off, and the frames fall
    // back to the window's 640 x 320.
    QTest::newRow("tile width 0 is automatic")
        << cropped + "output:tilewidthauto=0;output:tilewidth=0" << QSize(640, 320) << QSize(640, 320);
    QTest::newRow("tile width ignored when automatic")
        << cropped + "output:tilewidthauto=1;output:tilewidth=300" << QSize(640, 320) << QSize(640, 320);

    // Without a stored window width the window is the default window of the pictures: the largest
    // in their aspect ratio within 640 x 480 pixels, at least a pixel a side.
    const auto crop = [](int width, int height) {
        return QStringLiteral("crop:enable=1;crop:width=%1;crop:height=%2;").arg(width).arg(height);
    };
    // The height is the limit: 480 x 3 / 200 = 7.2, cut to 7. The frames stay at the 3 x 200 of
    // the pictures, as they are not enlarged to the window.
    QTest::newRow("default window: 3 x 200") << crop(3, 200) << QSize(7, 480) << QSize(3, 200);
    // Here the width is the limit: 640 x 3 / 200 = 9.6, cut to 9.
    QTest::newRow("default window: 200 x 3") << crop(200, 3) << QSize(640, 9) << QSize(200, 3);
    // A square of 640 would be too high for the 480 limit, so the window is 480 x 480.
    QTest::newRow("default window: 1 x 1") << crop(1, 1) << QSize(480, 480) << QSize(1, 1);
    QTest::newRow("default window: 4000 x 3000") << crop(4000, 3000) << QSize(640, 480) << QSize(640, 480);
    QTest::newRow("default window: 640 x 480") << crop(640, 480) << QSize(640, 480) << QSize(640, 480);
    // Upright pictures end at the height: 480 x 1500 / 2000 = 360.
    QTest::newRow("default window: 1500 x 2000") << crop(1500, 2000) << QSize(360, 480) << QSize(360, 480);
    // 640 x 1 / 1000 is 0.64 and is raised to one pixel. The same pictures with a stored width of
    // 640 are an error instead, see "aspect gives height 0" below.
    QTest::newRow("default window: 1000 x 1") << crop(1000, 1) << QSize(640, 1) << QSize(640, 1);
    // The width would be far below one pixel and is raised to 1. The product of 480 or 640 with
    // such a side fits no 32-bit int, so the row also guards the width of the arithmetic.
    QTest::newRow("default window: 1 x 2000000000") << crop(1, 2000000000) << QSize(1, 480) << QSize(1, 480);
    // A window the output stores is taken as stored.
    QTest::newRow("stored width kept: 3 x 200") << crop(3, 200) + "output:windowwidth=30" << QSize(30, 2000)
                                                << QSize(3, 200);
    // With the ratio free, both stored sides are used as they are, whatever the shape of the
    // pictures.
    QTest::newRow("stored free window kept: 3 x 200")
        << crop(3, 200) + "output:keepwindowaspectratio=0;output:windowwidth=640;output:windowheight=480"
        << QSize(640, 480) << QSize(3, 200);
    // Without a ratio to keep, the default is the full 640 x 480, where the kept ratio above gives
    // 7 x 480.
    QTest::newRow("default free window: 3 x 200") << crop(3, 200) + "output:keepwindowaspectratio=0"
                                                  << QSize(640, 480) << QSize(3, 200);
}

void TestXmlVrObject::frameAndWindowSizes()
{
    QFETCH(QString, settings);
    QFETCH(QSize, window);
    QFETCH(QSize, frame);

    // Each row gets a folder and a project of its own, so no setting or file carries over to the
    // next.
    ProjectFolder folder;
    ProjectSpec spec;
    spec.settings = settings;
    Run run;
    runWriter(folder, spec, run);
    QCOMPARE(run.result, 0);
    QCOMPARE(run.writer->errorString(), QString());
    // The sizes are checked in the writer's members here and in the document below. A writer that
    // computes the right size and writes another one fails at the second check.
    QCOMPARE(QSize(run.writer->windowWidth, run.writer->windowHeight), window);
    QCOMPARE(QSize(run.writer->tileWidth, run.writer->tileHeight), frame);
    const QDomElement input = elementAt(run.writer->document, QStringLiteral("input"));
    // checkAttributes returns an empty text when the attributes match. Comparing with an empty
    // QString makes the failure message show its description of the difference.
    QCOMPARE(checkAttributes(input, QStringLiteral("windowwidth=%1;windowheight=%2;width=%3;height=%4")
                                        .arg(window.width())
                                        .arg(window.height())
                                        .arg(frame.width())
                                        .arg(frame.height())),
             QString());
}

void TestXmlVrObject::sizesThatCannotBeMade_data()
{
    QTest::addColumn<QString>("settings");
    // A part of the error message that tells which of the three sizes failed: the pictures, the
    // player window or the frames.
    QTest::addColumn<QString>("cause");

    // The pictures are checked first. Both ratios are derived from them, so neither a window nor a
    // frame height could be worked out from a side of 0.
    QTest::newRow("output width 0") << "crop:enable=1;crop:width=0;crop:height=500" << "output pictures";
    QTest::newRow("output height 0") << "crop:enable=1;crop:width=1000;crop:height=0" << "output pictures";
    // The window's sides and the frame width come from elsewhere here: a free window by default
    // and a tile width of 100. The run still has to stop at the pictures and name them as the
    // cause.
    QTest::newRow("output width 0, aspect free, tile width set")
        << "crop:enable=1;crop:width=0;crop:height=500;output:keepwindowaspectratio=0;output:tilewidthauto=0;"
           "output:tilewidth=100"
        << "output pictures";
    // A stored 0 is a real value for the window, not a request for the default; it differs in this
    // from a tile width of 0.
    QTest::newRow("window 0 x 0")
        << cropped + "output:keepwindowaspectratio=0;output:windowwidth=0;output:windowheight=0" << "player window";
    QTest::newRow("window width 0, aspect kept") << cropped + "output:windowwidth=0" << "player window";
    QTest::newRow("window height 0, aspect free")
        << cropped + "output:keepwindowaspectratio=0;output:windowheight=0" << "player window";
    // The height derived from -640 is negative too. Checking for 0 alone would let this window
    // through.
    QTest::newRow("negative window") << cropped + "output:windowwidth=-640" << "player window";
    // 640 x 1 / 1000 is 0.
    QTest::newRow("aspect gives height 0")
        << "crop:enable=1;crop:width=1000;crop:height=1;output:windowwidth=640" << "player window";
    // 1 x 500 / 1000 is 0.
    QTest::newRow("tile width gives height 0")
        << cropped + "output:tilewidthauto=0;output:tilewidth=1" << "Frames of";
    // 640 x 0 and 640 x -2 give widths of 0 and -1280. Neither is raised to one pixel, the run
    // fails.
    QTest::newRow("zoom 0") << cropped + "output:allowzoom=1;output:zoommax=0" << "Frames of";
    QTest::newRow("zoom negative") << cropped + "output:allowzoom=1;output:zoommax=-2" << "Frames of";
    // 640 x 2000000000 / 1 does not fit an int.
    QTest::newRow("aspect gives a window beyond int")
        << "crop:enable=1;crop:width=1;crop:height=2000000000;output:windowwidth=640"
        << "player window of 640 x 1280000000000 pixels is too large";
}

void TestXmlVrObject::sizesThatCannotBeMade()
{
    QFETCH(QString, settings);
    QFETCH(QString, cause);

    ProjectFolder folder;
    ProjectSpec spec;
    spec.settings = settings;
    Run run;
    runWriter(folder, spec, run);
    // All these cases must fail in the same way: -1 as the result, the cause in errorString(), and
    // that same text reported to the progress once.
    QCOMPARE(run.result, -1);
    QVERIFY2(run.writer->errorString().contains(cause), qPrintable(run.writer->errorString()));
    QCOMPARE(run.progress.errors, QStringList{run.writer->errorString()});
    // Nothing was exported and nothing handed on.
    QCOMPARE(run.writer->calls, QStringList());
    QVERIFY(run.formValues.isEmpty());
}

void TestXmlVrObject::sectionAttributes_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("path");
    // Attributes as "name=value" pairs separated by semicolons. The next column lists, separated
    // by commas, the names that must not be there at all, which is not the same as an empty or
    // zero value.
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("absent");

    // Input.
    QTest::newRow("input defaults") << cropped << "input"
                                    << "columns=4;rows=2;states=3;fileextension=jpg;imagepath=images;preload=1;"
                                       "preview=4"
                                    << "leveltilesize,levelbias";
    // Image format 2 stands for png in the document; the default row above shows jpg.
    QTest::newRow("input png") << cropped + "output:imageformat=2" << "input" << "fileextension=png" << "";
    // The placeholder in the folder name is replaced by the project's name, which is "p" in these
    // tests, before the path is written.
    QTest::newRow("input imagepath expanded") << cropped + "output:imagepath=$n_pictures" << "input"
                                              << "imagepath=p_pictures" << "";
    QTest::newRow("input no preload") << cropped + "output:preloadimages=0" << "input" << "preload=0" << "";
    // Both a preview of "none" and a resolution of 0 switch the preview off, and both are written
    // as preview=0. Otherwise the attribute carries the resolution, 4 by default and 8 in the
    // sepia row.
    QTest::newRow("input preview off") << cropped + "output:preview=none" << "input" << "preview=0" << "";
    QTest::newRow("input preview resolution 0") << cropped + "output:previewresolution=0" << "input" << "preview=0"
                                                << "";
    QTest::newRow("input preview sepia 8") << cropped + "output:preview=sepia;output:previewresolution=8" << "input"
                                           << "preview=8" << "";
    // Control.
    QTest::newRow("control defaults")
        << cropped << "control"
        << "wrapx=1;wrapy=0;revx=0;revy=0;swapxy=0;controller=1;sensitivity=10;simulatemass=1;lockedmouse=0;"
           "lockedkeyboard=0;lockedwheel=0;invertwheel=0;trapwheel=1;speedwheel=1;automovemode=1;"
           "dblclickfullscreen=0"
        << "";
    // Each setting is the opposite of its default above, so a mixed-up pair of attributes shows.
    // The 7 is written as 1, because the setting is a flag and any value but 0 switches it on.
    QTest::newRow("control from the project")
        << cropped + "control:wraphorizontal=0;control:wrapvertical=1;control:reversehorizontal=1;"
                     "control:reversevertical=7;control:swapverticalhorizontal=1"
        << "control" << "wrapx=0;wrapy=1;revx=1;revy=1;swapxy=1" << "";
    // The control type is written as a number: grabber 1, joystick 2, absolute 3.
    QTest::newRow("control absolute") << cropped + "control:type=absolute" << "control" << "controller=3" << "";
    QTest::newRow("control joystick") << cropped + "control:type=joystick" << "control" << "controller=2" << "";
    QTest::newRow("control grabber") << cropped + "control:type=grabber" << "control" << "controller=1" << "";
    // These settings come from the output object and not from the project's control object, though
    // both end up in the one "control" element.
    QTest::newRow("control from the output")
        << cropped + "output:sensitivity=3;output:masssimulation=0;output:keyboardlocked=1;output:lockedwheel=1;"
                     "output:invertwheel=1;output:trapwheel=0;output:speedwheel=0.5;output:automovemode=0;"
                     "output:dblclickfullscreen=1"
        << "control"
        << "sensitivity=3;simulatemass=0;lockedkeyboard=1;lockedwheel=1;invertwheel=1;trapwheel=0;"
           "speedwheel=0.5;automovemode=0;dblclickfullscreen=1"
        << "";
    // The dialog writes "mouselocked"; older projects hold "locked".
    QTest::newRow("mouse locked") << cropped + "output:mouselocked=1" << "control" << "lockedmouse=1" << "";
    QTest::newRow("mouse locked, old key") << cropped + "output:locked=1" << "control" << "lockedmouse=1" << "";
    // As soon as the newer key is stored it decides, even with 0. Falling back whenever it is not
    // set to 1 would lock the mouse here.
    QTest::newRow("mouse unlocked over the old key") << cropped + "output:locked=1;output:mouselocked=0" << "control"
                                                     << "lockedmouse=0" << "";
    // View.
    QTest::newRow("start") << cropped + "control:startcolumn=3;control:startrow=1;control:startstate=2"
                           << "view/start" << "column=3;row=1;state=2" << "";
    // Indexes count from 0, so in a grid of 4 columns, 2 rows and 3 states each of these is one
    // past the last. Each is written as 0 instead of pointing outside the grid.
    QTest::newRow("start at the grid's end") << cropped + "control:startcolumn=4;control:startrow=2;"
                                                          "control:startstate=3"
                                             << "view/start" << "column=0;row=0;state=0" << "";
    QTest::newRow("start beyond the grid") << cropped + "control:startcolumn=40" << "view/start" << "column=0" << "";
    // Negative indexes are passed on unchanged; the correction above applies to the upper end.
    QTest::newRow("start negative") << cropped + "control:startcolumn=-2;control:startstate=-1" << "view/start"
                                    << "column=-2;state=-1" << "";
    // With zooming off, all three factors are written as 1 whatever is stored, and the centre is
    // left out.
    QTest::newRow("zoom off") << cropped + "output:zoomdefault=3;output:zoommax=4;output:centerx=0.5" << "view/zoom"
                              << "min=1;default=1;max=1" << "centerx,centery";
    QTest::newRow("zoom on") << cropped + "output:allowzoom=1;output:zoomdefault=1.5;output:zoommax=4;"
                                          "output:centerx=-0.25;output:centery=0.125"
                             << "view/zoom" << "min=1;default=1.5;max=4;centerx=-0.25;centery=0.125" << "";
    QTest::newRow("zoom on defaults") << cropped + "output:allowzoom=1" << "view/zoom"
                                      << "min=1;default=1;max=2;centerx=0;centery=0" << "";
    QTest::newRow("viewer defaults") << cropped << "view/viewer"
                                     << "background=1;backgroundcolor=0xffffff;imagescaling=1" << "";
    // The colour is written in lower-case hexadecimal, and the part after the comma does not get
    // into the attribute.
    QTest::newRow("viewer set") << cropped + "output:background=0;output:backgroundcolor=#A0B0C0,128;"
                                             "output:imagescaling=vertical"
                                << "view/viewer" << "background=0;backgroundcolor=0xa0b0c0;imagescaling=4" << "";
    QTest::newRow("viewer no scaling") << cropped + "output:imagescaling=no" << "view/viewer" << "imagescaling=0"
                                       << "";
    // Auto play.
    QTest::newRow("autoplay off") << cropped << "autorotate" << "speed=1;start=0;delay=5" << "pingpong,onlyonce";
    QTest::newRow("autoplay rotate") << cropped + "output:autoplay=rotate;output:autoplayspeed=2.5;"
                                                  "output:autoplaydelay=0.5"
                                     << "autorotate" << "speed=2.5;start=1;delay=0.5" << "pingpong,onlyonce";
    QTest::newRow("autoplay pingpong") << cropped + "output:autoplay=pingpong" << "autorotate"
                                       << "start=1;pingpong=1" << "onlyonce";
    // Rotating once is marked by onlyonce=1 while start stays 0, unlike the two other modes, which
    // set start=1.
    QTest::newRow("autoplay rotateonce") << cropped + "output:autoplay=rotateonce" << "autorotate"
                                         << "start=0;onlyonce=1" << "pingpong";
    // User data.
    QTest::newRow("userdata")
        << cropped + "userdata:title=Vase of $n;userdata:description=d;userdata:author=a;userdata:datetime=2026;"
                     "userdata:copyright=c;userdata:source=s;userdata:information=i;userdata:comment=x & y"
        << "userdata"
        << "title=Vase of p;description=d;author=a;datetime=2026;copyright=c;source=s;info=i;comment=x & y"
        << "information";
    // Without user data the attributes are still written, with empty values. The setting
    // "information" goes by the shorter name "info" in the document, as the row above shows.
    QTest::newRow("userdata empty") << cropped << "userdata"
                                    << "title=;description=;author=;datetime=;copyright=;source=;info=;comment=" << "";
}

void TestXmlVrObject::sectionAttributes()
{
    QFETCH(QString, settings);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QFETCH(QString, absent);

    ProjectFolder folder;
    ProjectSpec spec;
    // A different count for columns, rows and states makes a mix-up of the three visible. The rows
    // on the start cell depend on these numbers.
    spec.columns = 4;
    spec.rows = 2;
    spec.states = 3;
    spec.settings = settings;
    Run run;
    runWriter(folder, spec, run);
    QCOMPARE(run.result, 0);
    QCOMPARE(checkAttributes(elementAt(run.writer->document, path), expected, absent), QString());
    // The start cell is also kept in members of the writer. They have to hold the corrected values
    // of the document, not the stored ones: for column 4 both are 0.
    if (path == QLatin1String("view/start")) {
        const QDomElement start = elementAt(run.writer->document, path);
        QCOMPARE(run.writer->startColumn, start.attribute(QStringLiteral("column")).toInt());
        QCOMPARE(run.writer->startRow, start.attribute(QStringLiteral("row")).toInt());
        QCOMPARE(run.writer->startState, start.attribute(QStringLiteral("state")).toInt());
    }
}

void TestXmlVrObject::unknownKeywordsTakeTheDefault_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // The setting's name and the unknown word. Both are expected in the debug message that the
    // writer logs when it falls back to the default.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");

    QTest::newRow("autoplay") << "output:autoplay=bounce" << "autorotate" << "start=0" << "autoplay" << "bounce";
    // "stage" is not a keyword for the scaling here, so the default 1 is written.
    QTest::newRow("imagescaling of another table") << "output:imagescaling=stage" << "view/viewer"
                                                   << "imagescaling=1" << "imagescaling" << "stage";
    QTest::newRow("control type") << "control:type=mouse" << "control" << "controller=1" << "type" << "mouse";
    // Keywords are compared with their case, so "Disabled" is unknown. The settings column is
    // empty because the test sets this value on the hotspot style object itself.
    QTest::newRow("viewmode upper case") << "" << "hotspots/polystyle" << "mode=0"
                                         << "viewmode" << "Disabled";
}

void TestXmlVrObject::unknownKeywordsTakeTheDefault()
{
    QFETCH(QString, settings);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QFETCH(QString, key);
    QFETCH(QString, text);

    ProjectFolder folder;
    ProjectSpec spec;
    spec.settings = cropped + settings;
    std::unique_ptr<TwObjectProject> project = folder.project(spec);
    QVERIFY(project);
    RtvConfigObjectOutputPlayer* output = outputOf(project.get());
    if (key == QLatin1String("viewmode"))
        output->hotspotstyle->setString("viewmode", text);

    // The message is logged at debug level in this category, which has to be switched on for it to
    // get through.
    QLoggingCategory::setFilterRules(QStringLiteral("spindora.output.debug=true"));
    // The word is escaped so that a special character in it would be taken literally. The pattern
    // leaves open what stands between the two quoted names.
    const QString pattern = QStringLiteral("\"%1\".*\"%2\"").arg(key, QRegularExpression::escape(text));
    // This does more than hide the message: Qt Test fails a test in which an announced message
    // does not arrive. It has to stand before the run that logs it.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(pattern));
    RecordingWriter writer(project.get(), output, nullptr);
    const int result = writer.createOutput(nullptr);
    // The filter is reset before the first check, because a failing QCOMPARE returns at once and
    // would leave the category switched on for the tests after it.
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(result, 0);
    QCOMPARE(checkAttributes(elementAt(writer.document, path), expected), QString());
}

void TestXmlVrObject::levelTiles()
{
    ProjectFolder folder;
    ProjectSpec spec;
    // Level tiling is a flag: any value but 0 switches it on.
    spec.settings = cropped + "output:leveltileenabled=5;output:leveltilefilename=t/$n_%c_%r.jpg;"
                              "output:leveltileoverlap=0;output:leveltilesize=256;output:levelmemraw=1;"
                              "output:levelmembmp=2;output:levelqueueraw=3;output:levelqueuebmp=4";
    std::unique_ptr<TwObjectProject> project = folder.project(spec);
    QVERIFY(project);
    RtvConfigObjectOutputPlayer* output = outputOf(project.get());
    // The widths are added out of order on purpose. The document must list them from the widest to
    // the narrowest, 1600, 801, 400, each with its own flags, so flags sorted apart from their
    // widths would show.
    const struct {
        int width;
        bool embed, loadStart, decodeStart;
    } levels[] = {{400, true, false, false}, {1600, false, true, false}, {801, false, false, true}};
    for (const auto& level : levels) {
        RtvConfigObjectOutputLevelTile* tile = output->addLevelTile();
        tile->setWidth(level.width);
        tile->setEmbed(level.embed);
        tile->setLoadStart(level.loadStart);
        tile->setDecodeStart(level.decodeStart);
    }

    RecordingWriter writer(project.get(), output, nullptr);
    QCOMPARE(writer.createOutput(nullptr), 0);
    const QDomElement input = elementAt(writer.document, QStringLiteral("input"));
    // With levels, "width" and "height" give the widest level, 1600 x 800, instead of the frame
    // size. The bias is 0.4 held as a float and written with the digits of a double, which is why
    // it is not a plain 0.4. In the url the project name is filled in while %c and %r stay as they
    // are.
    QCOMPARE(checkAttributes(input, QStringLiteral("width=1600;height=800;leveltilesize=256;"
                                                   "levelbias=0.4000000059604645;overlap=0;leveltileurl=t/p_%c_%r.jpg;"
                                                   "levelmemraw=1;levelmembmp=2;levelqueueraw=3;levelqueuebmp=4")),
             QString());
    QCOMPARE(childTags(input), QString("level level level").split(' '));
    // The number after "#" picks one of several children with the same name, counted from 0.
    QCOMPARE(checkAttributes(elementAt(writer.document, QStringLiteral("input/level#0")),
                             QStringLiteral("width=1600;height=800;embed=0;preload=1;predecode=0")),
             QString());
    // 801 x 500 / 1000 = 400.5, truncated.
    QCOMPARE(checkAttributes(elementAt(writer.document, QStringLiteral("input/level#1")),
                             QStringLiteral("width=801;height=400;embed=0;preload=0;predecode=1")),
             QString());
    QCOMPARE(checkAttributes(elementAt(writer.document, QStringLiteral("input/level#2")),
                             QStringLiteral("width=400;height=200;embed=1;preload=0;predecode=0")),
             QString());
    // The filter keeps every call with "Images" in its name, so this also shows that no frames
    // were exported beside the tiles.
    QCOMPARE(writer.calls.filter(QStringLiteral("Images")), QStringList{QStringLiteral("tileImages generate=1")});

    // Generating files is a flag as well.
    output->setString("leveltilegeneratefiles", QStringLiteral("0"));
    // A new writer begins with an empty list of calls, so the first run's entry cannot be mistaken
    // for this one's.
    RecordingWriter withoutFiles(project.get(), output, nullptr);
    QCOMPARE(withoutFiles.createOutput(nullptr), 0);
    QCOMPARE(withoutFiles.calls.filter(QStringLiteral("Images")),
             QStringList{QStringLiteral("tileImages generate=0")});
}

void TestXmlVrObject::levelTilingWithoutLevels()
{
    // No level attributes, the frame size as "width"/"height", yet the tile path is taken, so
    // neither frames nor tiles are exported.
    ProjectFolder folder;
    ProjectSpec spec;
    spec.settings = cropped + "output:leveltileenabled=1";
    Run run;
    runWriter(folder, spec, run);
    QCOMPARE(run.result, 0);
    const QDomElement input = elementAt(run.writer->document, QStringLiteral("input"));
    // The frames are those of the default window, 640 x 320. The export path depends on the flag
    // alone and not on the number of levels.
    QCOMPARE(checkAttributes(input, QStringLiteral("width=640;height=320"), QStringLiteral("leveltilesize,levelbias")),
             QString());
    QCOMPARE(childTags(input), QStringList());
    QCOMPARE(run.writer->calls.filter(QStringLiteral("Images")), QStringList{QStringLiteral("tileImages generate=1")});
}

void TestXmlVrObject::levelHeightsWithoutOutputSize()
{
    // A run stops before the sections for pictures without a size; a section written on its own
    // leaves the heights out instead of dividing by zero.
    ProjectFolder folder;
    ProjectSpec spec;
    spec.settings = "crop:enable=1;crop:width=0;crop:height=500;output:leveltileenabled=1";
    std::unique_ptr<TwObjectProject> project = folder.project(spec);
    QVERIFY(project);
    RtvConfigObjectOutputPlayer* output = outputOf(project.get());
    output->addLevelTile()->setWidth(800);
    TwXmlVrObject writer(project.get(), output, nullptr);
    // addInput is called here without createOutput, so the root element that a run would make has
    // to be made and put into the document first.
    QDomElement root = writer.document.createElement(QStringLiteral("vrobject"));
    writer.document.appendChild(root);
    const QDomElement input = writer.addInput(root);
    QCOMPARE(checkAttributes(input, QStringLiteral("width=800"), QStringLiteral("height")), QString());
    QCOMPARE(checkAttributes(input.firstChildElement(QStringLiteral("level")), QStringLiteral("width=800"),
                             QStringLiteral("height")),
             QString());
}

void TestXmlVrObject::embeddedFramesNameNoFiles()
{
    ProjectFolder folder;
    ProjectSpec spec;
    spec.settings = cropped + "output:imageformat=2";
    std::unique_ptr<TwObjectProject> project = folder.project(spec);
    QVERIFY(project);
    RecordingWriter writer(project.get(), outputOf(project.get()), nullptr);
    // Frames that are not separate files need no extension and no folder, so both attributes are
    // left out although the image format is set. Preloading still applies and is written.
    writer.externalImages = false;
    QCOMPARE(writer.createOutput(nullptr), 0);
    QCOMPARE(checkAttributes(elementAt(writer.document, QStringLiteral("input")), QStringLiteral("preload=1"),
                             QStringLiteral("fileextension,imagepath")),
             QString());
}

void TestXmlVrObject::aliasesForMissingPictures()
{
    ProjectFolder folder;
    ProjectSpec spec;
    // The order of the grid decides the aliases: columns run within a state, so the picture before
    // (1,0,1) is (0,0,1).
    spec.columns = 3;
    spec.rows = 1;
    spec.states = 2;
    spec.settings = cropped + "output:repeatlastimage=1";
    // Present: (1,0,0) and (0,0,1); missing: (0,0,0) before any, (2,0,0), (1,0,1), (2,0,1).
    QVERIFY(folder.writePicture(QStringLiteral("cell_1_0_0.png"), QSize(8, 8)));
    QVERIFY(folder.writePicture(QStringLiteral("cell_0_0_1.png"), QSize(8, 8)));
    Run run;
    runWriter(folder, spec, run);
    QCOMPARE(run.result, 0);
    const QDomElement aliases = elementAt(run.writer->document, QStringLiteral("input/aliases"));
    QCOMPARE(childTags(aliases), QString("alias alias alias").split(' '));
    QStringList pairs;
    for (QDomElement alias = aliases.firstChildElement(); !alias.isNull(); alias = alias.nextSiblingElement())
        pairs.append(alias.attribute(QStringLiteral("id")) + " -> " + alias.attribute(QStringLiteral("replace")));
    QCOMPARE(pairs, (QStringList{"2.0.0.0 -> 1.0.0.0", "1.0.1.0 -> 0.0.1.0", "2.0.1.0 -> 0.0.1.0"}));

    // Without the setting, or with nothing to alias, there is no element at all.
    ProjectFolder other;
    spec.settings = cropped;
    Run off;
    runWriter(other, spec, off);
    QVERIFY(elementAt(off.writer->document, QStringLiteral("input/aliases")).isNull());
    // The folder still holds no pictures, so there is none to repeat and not one alias can be
    // made. An empty "aliases" element must not be left behind.
    spec.settings = cropped + "output:repeatlastimage=1";
    Run nothing;
    runWriter(other, spec, nothing);
    QVERIFY(elementAt(nothing.writer->document, QStringLiteral("input/aliases")).isNull());
}

void TestXmlVrObject::runOrderAndFileList()
{
    ProjectFolder folder;
    ProjectSpec spec;
    spec.columns = 2;
    // The pictures are small because this run does write its frames; at 40 x 20 the window of 640
    // x 320 does not enlarge them.
    spec.settings = "crop:enable=1;crop:width=40;crop:height=20;output:imagepath=img;hotspots:enabled=1";
    Run run;
    runWriter(folder, spec, run, true);
    QCOMPARE(run.result, 0);
    // This list fixes the order of the hooks. The file list comes last, as it has to contain what
    // the hooks before it have written.
    QCOMPARE(run.writer->calls, (QStringList{"addSkin", "addConfigElements", "exportImages", "exportHotspotImages",
                                             "writePlayer", "storeFileList"}));
    QCOMPARE(run.progress.texts, QStringList{QStringLiteral("Adding Images")});
    QCOMPARE(run.progress.increments, 1);

    // The file names are made of column, row and state. The writer and the output object hold full
    // paths, whereas the form value holds them relative to the output folder.
    const QStringList written = {folder.path("out/img/0_0_0.jpg"), folder.path("out/img/1_0_0.jpg")};
    QCOMPARE(run.writer->writtenFiles, written);
    QCOMPARE(outputOf(run.project.get())->writtenFiles, written);
    QCOMPARE(run.formValues.value(QStringLiteral("_tw_filelist")).toStringList(),
             (QStringList{"img/0_0_0.jpg", "img/1_0_0.jpg"}));
    const QString text = run.formValues.value(QStringLiteral("_tw_object")).toString();
    // The start of the text is compared with its line breaks and two-space indent, so a changed
    // layout of the document shows here too.
    QVERIFY(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vrobject>\n  <!--")));
    QCOMPARE(childTags(run.writer->document.documentElement()),
             (QStringList{"input", "control", "view", "autorotate", "userdata", "qthotspots", "hotspots"}));

    // Hotspot pictures only when the project's hotspots are switched on.
    ProjectFolder other;
    spec.settings = cropped;
    Run off;
    runWriter(other, spec, off);
    QVERIFY(!off.writer->calls.contains(QStringLiteral("exportHotspotImages")));
}

void TestXmlVrObject::cancelEndsTheRun_data()
{
    QTest::addColumn<QString>("hook");
    // True cancels through the progress, false lets the writer itself fail. The calls end with the
    // hook in which it happened: that hook is recorded, and nothing after it may run.
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("cancel in the skin") << "addSkin" << true << QStringList{"addSkin"};
    QTest::newRow("cancel in the images") << "exportImages" << true
                                          << QStringList{"addSkin", "addConfigElements", "exportImages"};
    QTest::newRow("failure in the images") << "exportImages" << false
                                           << QStringList{"addSkin", "addConfigElements", "exportImages"};
    QTest::newRow("failure in the player") << "writePlayer" << false
                                           << QStringList{"addSkin", "addConfigElements", "exportImages",
                                                          "writePlayer"};
}

void TestXmlVrObject::cancelEndsTheRun()
{
    QFETCH(QString, hook);
    QFETCH(bool, cancel);
    QFETCH(QStringList, calls);

    ProjectFolder folder;
    ProjectSpec spec;
    spec.settings = cropped;
    std::unique_ptr<TwObjectProject> project = folder.project(spec);
    QVERIFY(project);
    QVariantMap formValues;
    RecordingProgress progress;
    RecordingWriter writer(project.get(), outputOf(project.get()), &formValues);
    // The action runs inside the named hook, in the middle of createOutput. It captures the writer
    // and the progress by reference, and both outlive the call.
    writer.during.insert(hook, [&writer, &progress, cancel](TwProgress*) {
        if (cancel)
            progress.setCancelled(true);
        else
            writer.fail(QStringLiteral("disk full"), &progress);
    });
    QCOMPARE(writer.createOutput(&progress), -1);
    QCOMPARE(writer.calls, calls);
    QCOMPARE(writer.errorString(), cancel ? QStringLiteral("The export was cancelled.") : QStringLiteral("disk full"));
    QCOMPARE(progress.errors, QStringList{writer.errorString()});
    // A run that ended early must not hand on a document, however much of it was already built.
    QVERIFY(!formValues.contains(QStringLiteral("_tw_object")));

    // A later run starts afresh.
    writer.during.clear();
    progress.setCancelled(false);
    QCOMPARE(writer.createOutput(&progress), 0);
    QCOMPARE(writer.errorString(), QString());
    QVERIFY(formValues.contains(QStringLiteral("_tw_object")));
}

void TestXmlVrObject::outputWithoutFileName()
{
    ProjectFolder folder;
    ProjectSpec spec;
    spec.settings = cropped;
    std::unique_ptr<TwObjectProject> project = folder.project(spec);
    QVERIFY(project);
    outputOf(project.get())->setFilename(QString());
    RecordingProgress progress;
    RecordingWriter writer(project.get(), outputOf(project.get()), nullptr);
    // The name is checked before anything else is done: no hook is called, not even the skin's.
    QCOMPARE(writer.createOutput(&progress), -1);
    QCOMPARE(progress.errors, QStringList{QStringLiteral("The output has no file name.")});
    QCOMPARE(writer.calls, QStringList());
}

void TestXmlVrObject::folderPaths()
{
    ProjectFolder folder;
    ProjectSpec spec;
    spec.settings = cropped;
    std::unique_ptr<TwObjectProject> project = folder.project(spec);
    QVERIFY(project);
    RtvConfigObjectOutputPlayer* output = outputOf(project.get());
    output->setFilename(QStringLiteral("$n/web/movie.xml"));
    output->html->setFilename(QStringLiteral("pages/$n.html"));
    TwXmlVrObject writer(project.get(), output, nullptr);
    // The file name is expanded to p/web/movie.xml, and the path is taken from its folder. The
    // placeholder in the argument is expanded as well, so $n_1 becomes p_1.
    QCOMPARE(writer.outputFolderPath(QStringLiteral("images/$n_1.jpg")), folder.path("p/web/images/p_1.jpg"));
    // The path is cleaned: p/web/../up.js comes back as p/up.js. An absolute path, as in the next
    // line, is returned unchanged.
    QCOMPARE(writer.outputFolderPath(QStringLiteral("../up.js")), folder.path("p/up.js"));
    QCOMPARE(writer.outputFolderPath(QStringLiteral("/abs/x.png")), QStringLiteral("/abs/x.png"));
    // The page's own folder is the base here, which may differ from the folder of the output:
    // pages against p/web.
    QCOMPARE(writer.htmlFolderPath(QStringLiteral("skin.js")), folder.path("pages/skin.js"));
    // The default page lies in the project folder.
    output->html->setFilename(QStringLiteral("$n.html"));
    QCOMPARE(writer.htmlFolderPath(QStringLiteral("skin.js")), folder.path("skin.js"));
}

void TestXmlVrObject::sameTextUnderAnyLocale()
{
    ProjectFolder folder;
    ProjectSpec spec;
    spec.columns = 2;
    // The settings are chosen for their fractions, since a locale with a decimal comma would show
    // in them. The level adds the bias, and the hotspots add positions that are divided by the
    // picture size.
    spec.settings = cropped + "output:allowzoom=1;output:zoomdefault=1.5;output:centerx=-0.25;"
                              "output:autoplayspeed=0.75;output:speedwheel=2.5;output:leveltileenabled=1";
    spec.hotspotsXml = QStringLiteral(
        "<hotspot><type>point</type><pointitem><column>1</column><xpos>333</xpos><ypos>125</ypos></pointitem>"
        "</hotspot><hotspot><type>poly</type><polyitem><polygons>(1,2)(500,250)(999,499)</polygons></polyitem>"
        "</hotspot>");
    std::unique_ptr<TwObjectProject> project = folder.project(spec);
    QVERIFY(project);
    RtvConfigObjectOutputPlayer* output = outputOf(project.get());
    output->addLevelTile()->setWidth(800);

    // QCOMPARE contains a bare return and cannot be used in a lambda that returns a text. A run
    // that failed would give an empty text, which the checks on the first text below would notice.
    auto documentText = [&]() {
        QVariantMap formValues;
        TwXmlVrObject writer(project.get(), output, &formValues);
        writer.createOutput(nullptr);
        return withoutComment(formValues.value(QStringLiteral("_tw_object")).toString());
    };
    const QString inC = documentText();
    // These checks make sure that the fractions really are in the text; otherwise the comparison
    // at the end could hold without testing a decimal point. The x position is 333 / 1000.
    QVERIFY(inC.contains(QStringLiteral("default=\"1.5\"")));
    QVERIFY(inC.contains(QStringLiteral("levelbias=\"0.4000000059604645\"")));
    QVERIFY(inC.contains(QStringLiteral("x=\"0.333\"")));

    const QLocale before;
    // Two settings are changed: Qt's default locale, and the one of the C library, which affects
    // functions such as printf and strtod. Code that formats numbers by either way would write a
    // comma in German.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const bool systemGerman = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    const QString inGerman = documentText();
    // Both locales are set back before the comparison, which returns from the test when it fails
    // and would leave German to the tests that follow.
    QLocale::setDefault(before);
    std::setlocale(LC_ALL, "C");
    if (!systemGerman)
        qWarning("de_DE.UTF-8 is not installed: only the toolkit's default locale was German");
    QCOMPARE(inGerman, inC);
}

void TestXmlVrObject::commentAndInvalidCharacters()
{
    ProjectFolder folder;
    ProjectSpec spec;
    spec.settings = cropped;
    std::unique_ptr<TwObjectProject> project = folder.project(spec);
    QVERIFY(project);
    QVariantMap formValues;
    // The policy has to be read before the writer exists, so that a change made by its constructor
    // would be noticed as well.
    const QDomImplementation::InvalidDataPolicy policyBefore = QDomImplementation::invalidDataPolicy();
    TwXmlVrObject writer(project.get(), outputOf(project.get()), &formValues);
    QCOMPARE(writer.createOutput(nullptr), 0);

    const QDomNode first = writer.document.documentElement().firstChild();
    QVERIFY(first.isComment());
    // The pattern is anchored at both ends, so the spaces count too: one after the opening and two
    // before the end. The time is matched by its form, down to the second, since its value differs
    // in each run.
    const QRegularExpression form(QStringLiteral(
        "^ VANTOR Spindora 1\\.3\\.0, object movie configuration,"
        "created \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d  $"));
    QVERIFY2(form.match(first.toComment().data()).hasMatch(), qPrintable(first.toComment().data()));

    // The run leaves the toolkit's process-wide policy as it was: Qt 5's "drop" would also drop
    // characters beyond the basic plane from every text parsed or created afterwards.
    QCOMPARE(QDomImplementation::invalidDataPolicy(), policyBefore);
    QDomDocument later;
    // The four bytes are one character beyond the basic plane, which a QString holds as two
    // surrogates. It has to come through a document parsed after the run.
    const QString emoji = QString::fromUtf8("vase \xF0\x9F\x8F\xBA");
    QVERIFY(later.setContent(QStringLiteral("<t>%1</t>").arg(emoji)));
    QCOMPARE(later.documentElement().text(), emoji);
}

void TestXmlVrObject::readBackByAnotherReader()
{
    // A second reader tells whether the text is well-formed XML by itself, and not just readable
    // by the toolkit that wrote it.
    const QString python = ToolTest::find(QStringLiteral("python3"));
    if (python.isEmpty())
        SKIP_WITHOUT_TOOL("python3 is not installed");

    // Three columns and two rows of real pictures, PNG and JPEG, no crop: the output size comes
    // from the first picture.
    ProjectFolder folder;
    ProjectSpec spec;
    spec.columns = 3;
    spec.rows = 2;
    spec.settings = "output:windowwidth=200;userdata:title=Vase <\"grün\"> & Co;hotspots:enabled=1";
    spec.hotspotsXml = QStringLiteral("<hotspot><type>point</type><id>7</id><title>Griff</title>"
                                      "<pointitem><column>2</column><row>1</row><xpos>150</xpos><ypos>50</ypos>"
                                      "</pointitem></hotspot>");
    Run run;
    // The steps of runWriter are spelled out here because the pictures have to be assigned between
    // loading the project and running the writer.
    run.project = folder.project(spec);
    QVERIFY(run.project);
    // Row 0 PNG, row 1 JPEG.
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            const QString name = QStringLiteral("cell_%1_%2_0.%3").arg(c).arg(r).arg(r == 0 ? "png" : "jpg");
            QVERIFY(folder.writePicture(name, QSize(300, 200)));
            // The name has to be set for each cell, as the extension changes from row to row.
            run.project->image(c, r)->setFileName(name);
        }
    }
    run.writer = std::make_unique<RecordingWriter>(run.project.get(), outputOf(run.project.get()), &run.formValues);
    run.writer->writeFrames = true;
    run.result = run.writer->createOutput(&run.progress);
    QCOMPARE(run.result, 0);
    QCOMPARE(run.writer->writtenFiles.size(), 6);
    // The first picture is 300 x 200 and the window 200 wide, so a frame is 200 x 133, from 200 x
    // 200 / 300 = 133.3. Opening the files shows that this size was really written and not just
    // stated in the document.
    for (const QString& file : run.writer->writtenFiles)
        QVERIFY2(QImage(file).size() == QSize(200, 133), qPrintable(file));

    const QString xmlFile = folder.path(QStringLiteral("out/movie.xml"));
    {
        // The inner block closes the file at its end. The text is then completely on disk before
        // the other program opens it.
        QFile file(xmlFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The declaration at the top of the text names UTF-8, so the bytes have to be written in
        // that encoding; the title contains a letter beyond ASCII.
        file.write(run.formValues.value(QStringLiteral("_tw_object")).toString().toUtf8());
    }
    // The script prints what it has read as JSON, which Qt can parse without depending on the XML
    // code under test. It skips text nodes before the comment, because the indent after the root's
    // tag is a text node of its own. With "-c", sys.argv[1] is the first argument after the
    // script.
    const QString script = QStringLiteral(R"(
import json, sys, xml.dom.minidom
doc = xml.dom.minidom.parse(sys.argv[1])
root = doc.documentElement
def attrs(e):
    return {k: v for k, v in e.attributes.items()}
first = root.firstChild
while first.nodeType == first.TEXT_NODE:
    first = first.nextSibling
out = {
    "root": root.tagName,
    "comment": first.data if first.nodeType == first.COMMENT_NODE else None,
    "children": [c.tagName for c in root.childNodes if c.nodeType == c.ELEMENT_NODE],
    "input": attrs(root.getElementsByTagName("input")[0]),
    "userdata": attrs(root.getElementsByTagName("userdata")[0]),
    "location": attrs(root.getElementsByTagName("location")[0]),
}
print(json.dumps(out))
)");
    QByteArray output;
    QCOMPARE(ToolTest::run(python, {QStringLiteral("-c"), script, xmlFile}, QString(), &output), 0);
    const QJsonObject read = QJsonDocument::fromJson(output).object();
    QCOMPARE(read.value("root").toString(), QStringLiteral("vrobject"));
    QVERIFY(read.value("comment").toString().startsWith(QStringLiteral(" VANTOR Spindora 1.3.0, object movie")));
    QCOMPARE(read.value("children").toVariant().toStringList(),
             (QStringList{"input", "control", "view", "autorotate", "userdata", "qthotspots", "hotspots"}));
    const QJsonObject input = read.value("input").toObject();
    QCOMPARE(input.value("columns").toString(), QStringLiteral("3"));
    QCOMPARE(input.value("rows").toString(), QStringLiteral("2"));
    QCOMPARE(input.value("windowwidth").toString(), QStringLiteral("200"));
    QCOMPARE(input.value("windowheight").toString(), QStringLiteral("133"));
    QCOMPARE(input.value("width").toString(), QStringLiteral("200"));
    QCOMPARE(input.value("height").toString(), QStringLiteral("133"));
    // The quotes, the angle bracket and the ampersand all need escaping within an attribute. Here
    // they must come back exactly as the settings gave them.
    QCOMPARE(read.value("userdata").toObject().value("title").toString(), QStringLiteral("Vase <\"grün\"> & Co"));
    const QJsonObject location = read.value("location").toObject();
    QCOMPARE(location.value("column").toString(), QStringLiteral("2"));
    QCOMPARE(location.value("row").toString(), QStringLiteral("1"));
    // Positions are fractions of the original picture and not of the smaller frame: 150 / 300 =
    // 0.5 and 50 / 200 = 0.25.
    QCOMPARE(location.value("x").toString(), QStringLiteral("0.5"));
    QCOMPARE(location.value("y").toString(), QStringLiteral("0.25"));
}

// The macro makes a main function with a QCoreApplication, so the test runs without a display;
// QImage works without one. The moc file has to be included below, as the class with Q_OBJECT is
// declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestXmlVrObject)
#include "tst_xmlvrobject.moc"

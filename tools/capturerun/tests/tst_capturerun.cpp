// The capturerun tool: captures into a folder and is read back by what it printed, wrote and
// returned; failures and command-line errors give their exit codes. With a watched folder, a
// writer of the test's own writes the pictures the ways other programs do, and ImageMagick's
// identify reads back what reached the cells.
#include "BuildPace.h"
#include "CaptureRunHome.h"
#include "SkewedClockShare.h"
#include "ToolTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

class TestCaptureRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void runs_data();
    void runs();
    void watched_data();
    void watched();
    void othersFilesStay_data();
    void othersFilesStay();
    void waitForAPictureSleeps();

private:
    // The turntable script's settings go to the test's folder, never to the user's.
    QProcessEnvironment environment() const;
    // One capture of watched(), in the folder base; the watched folder on share where one is given.
    void watchedRun(const QString& base, const SkewedClockShare* share, const QString& grid, const QStringList& plan,
                    bool renamed, const QStringList& arguments, int exitCode, const QStringList& said,
                    const QList<int>& widths);

    QTemporaryDir m_dir;
};

QProcessEnvironment TestCaptureRun::environment() const
{
    return CaptureRunHome::environment(m_dir.path());
}

void TestCaptureRun::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFileInfo(QStringLiteral(CAPTURERUN_PROGRAM)).isExecutable());
    CaptureRunHome::prepare(m_dir.path());
}

void TestCaptureRun::runs_data()
{
    QTest::addColumn<QStringList>("arguments");   // "FOLDER" stands for the row's folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");            // in standard output and error together
    QTest::addColumn<QStringList>("files");       // the pictures the folder must hold afterwards

    QStringList camera;
    for (int i = 1; i <= 6; ++i)
        camera << QStringLiteral("DSC_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
    QTest::newRow("3 x 2 x 1") << QStringList{"--grid", "3,2,1", "FOLDER"} << 0 << "captured 6 pictures into" << camera;
    QTest::newRow("renamed") << QStringList{"--grid", "2,1,2", "--rename", "'s' + state + '_c' + column + '.jpg'", "FOLDER"}
                             << 0 << "written: " << QStringList{"s0_c0.jpg", "s0_c1.jpg", "s1_c0.jpg", "s1_c1.jpg"};
    QTest::newRow("the vantor script") << QStringList{"--grid", "3,1,1", "--script", ":/resources/turntables/vantor.qs", "FOLDER"}
                                       << 0 << "captured 3 pictures into" << QStringList(camera.mid(0, 3));
    QTest::newRow("pattern leaves the folder") << QStringList{"--grid", "2,1,1", "--rename", "'../x' + column + '.jpg'", "FOLDER"}
                                               << 1 << "the run of row 1, state 1 was aborted" << QStringList();
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--grid" << QStringList();
    QTest::newRow("version") << QStringList{"--version"} << 0 << "capturerun" << QStringList();
    QTest::newRow("no folder") << QStringList{"--grid", "2,1,1"} << 2 << "no folder given" << QStringList();
    QTest::newRow("bad grid") << QStringList{"--grid", "2,0,1", "FOLDER"} << 2 << "is no grid" << QStringList();
    QTest::newRow("unknown option") << QStringList{"--spin", "FOLDER"} << 2 << "Unknown option" << QStringList();
    QTest::newRow("help names the watched folder") << QStringList{"--help"} << 0 << "--watched <DROP>" << QStringList();
    QTest::newRow("help says what happens to files in the folder")
        << QStringList{"--help"} << 0 << "A file in FOLDER that the run did not write is never replaced" << QStringList();
    QTest::newRow("help says that a renamed file is the same picture")
        << QStringList{"--help"} << 0 << "A file renamed within DROP is the\nsame picture, taken once" << QStringList();
    QTest::newRow("watched folder missing") << QStringList{"--watched", "/nonexistent/drop", "FOLDER"} << 2
                                            << "\"/nonexistent/drop\" is no folder to watch" << QStringList();
    QTest::newRow("bad time-out") << QStringList{"--timeout", "soon", "FOLDER"} << 2 << "\"soon\" is no time-out" << QStringList();
    QTest::newRow("give-up without a watched folder") << QStringList{"--give-up", "100", "FOLDER"} << 2
                                                      << "--give-up needs --watched" << QStringList();
    // The watched folder's mode, as the capture window's: only with a watched folder, and one of three.
    QTest::newRow("mode without a watched folder") << QStringList{"--mode", "link", "FOLDER"} << 2
                                                   << "--mode needs --watched" << QStringList();
    QTest::newRow("bad mode") << QStringList{"--watched", m_dir.path(), "--mode", "sideways", "FOLDER"} << 2
                              << "\"sideways\" is no mode: link, copy or move" << QStringList();
    QTest::newRow("help names the mode") << QStringList{"--help"} << 0 << "--mode <link|copy|move>" << QStringList();
    QTest::newRow("help says that the time-out bounds the reading of the files already there")
        << QStringList{"--help"} << 0
        << "waited longer than --timeout for a picture or for what the files already in DROP hold\nto be read" << QStringList();
}

void TestCaptureRun::runs()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(QStringList, files);
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    arguments.replaceInStrings(QStringLiteral("FOLDER"), folder);
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(CAPTURERUN_PROGRAM), arguments);
    QVERIFY(process.waitForFinished(240000));
    const QString output = QString::fromLocal8Bit(process.readAll());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == exitCode, qPrintable(output));
    QVERIFY2(output.contains(said), qPrintable(output));
    if (!files.isEmpty()) {
        QStringList found = QDir(folder).entryList({QStringLiteral("*.jpg"), QStringLiteral("*.JPG")}, QDir::Files, QDir::Name);
        files.sort();
        QCOMPARE(found, files);
        for (const QString& file : files) {
            QVERIFY2(output.contains(QStringLiteral("written: ") + folder + QLatin1Char('/') + file), qPrintable(file));
            QFile picture(QDir(folder).filePath(file));
            QVERIFY(picture.open(QIODevice::ReadOnly));
            QVERIFY(picture.read(2) == QByteArray("\xFF\xD8", 2));
        }
        // The project beside the pictures names them.
        QFile project(QDir(folder).filePath(QStringLiteral("capture.rtvr")));
        QVERIFY(project.open(QIODevice::ReadOnly));
        const QByteArray xml = project.readAll();
        for (const QString& file : files)
            QVERIFY2(xml.contains(file.toUtf8()), xml.constData());
    }
    if (exitCode == 1) {
        // Nothing was written outside the folder.
        QVERIFY(QDir(m_dir.path()).entryList({QStringLiteral("x*.jpg")}, QDir::Files).isEmpty());
        QVERIFY(output.contains(QStringLiteral("error: The file name '../x0.jpg' lies outside the download folder")));
    }
}

void TestCaptureRun::watched_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QStringList>("plan");        // the writer's steps, a file each (tests/dropwriter.py; "whole K":
                                                  // named as step K's), or "wait S", "exiftool K", "exchange K L",
                                                  // "rename K L", "remove K" (K, L: steps of the plan), "until K" (the
                                                  // picture of cell K stored), "stop", "cont" (the run stopped and let
                                                  // go on), "wander K" (step K's file renamed at random moments
                                                  // once taken), "storm K" (renamed a thousand times), "part"
                                                  // (written whole as "NAME.part" and left); and for the run:
                                                  // "crowd N" (N other files in the folder before it is
                                                  // watched), "before K" (a picture of an earlier
                                                  // object under step K's name in the folder before it is
                                                  // watched, 45 pixels wide), "alias K L" (a hard link under step L's
                                                  // name to step K's earlier picture, before the folder is watched),
                                                  // "retime K [DATE]" (step K's file given new times by touch(1),
                                                  // nothing written), "look K L C" (step K's file renamed to L's name
                                                  // between a look's listing and its look at the name, once
                                                  // cell C is stored), "open K" (step K's ".part" file renamed
                                                  // to its name just before its whole read opens it), "refuse
                                                  // K S" (the opens of step K's file find no file for S
                                                  // seconds from the first); "churn S" (another program's
                                                  // temporary files come and go for S seconds beside the
                                                  // next steps), "calm" (until the churn is over); "half"
                                                  // (a picture half written, its file left open), "finish K"
                                                  // (step K's half written file written whole and closed),
                                                  // "flood" (another program's temporary files come and go,
                                                  // more events than the kernel holds for the run); "padded",
                                                  // "mapped" (a new picture written into an earlier one at its
                                                  // size, in place or through a shared mapping), "chmod K
                                                  // MODE" (step K's file given new permissions), "nudge"
                                                  // (another program's folder made and removed, so that the
                                                  // run looks), "outlink K" (a hard link outside the folder
                                                  // to step K's file), "through K" (a new picture written
                                                  // into step K's file through its name outside the folder,
                                                  // opened with truncation); "server MODE ..." (the step
                                                  // done by the server of the share the folder is on, to the
                                                  // file as it keeps it); and for the run: "share" (the
                                                  // folder is on a share that another machine writes too,
                                                  // tools/skewfs),
                                                  // "before K large" (the earlier picture larger than any new
                                                  // one), "outside K" (a hard link outside the folder to step
                                                  // K's earlier picture, before the folder is watched), "kept
                                                  // K" (step K's earlier picture holds afterwards what it held)
    QTest::addColumn<bool>("renamed");            // stored under the rename pattern, else under the watched names
    QTest::addColumn<QStringList>("arguments");   // besides the grid, the rename pattern, DROP and FOLDER
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("said");        // "DROP" stands for the watched folder
    QTest::addColumn<QList<int>>("widths");       // each cell's picture afterwards, told by its width; 0: none
    QTest::addColumn<int>("runs");                // captures of the same kind, one after the other

    const QString notAPicture = QStringLiteral(
        "error: The file 'DROP/%1' is not a picture the program can read: No picture of a format the program opens");
    const QString empty = QStringLiteral("error: The file 'DROP/%1' is empty; it is not taken as a picture.");
    // Every cell gets the next whole picture, in the order they came, beside the user's picture of
    // the same name; the files that never become pictures are named and passed over.
    QList<int> written;
    for (int picture = 0; picture < 12; ++picture)
        written << 60 + picture;
    QTest::newRow("12 cells, every kind of writer")
        << "12,1,1"
        << QStringList{"whole", "touch", "junk", "slow", "empty", "whole", "touch", "magick",
                       "whole", "slow", "touch", "whole", "whole", "magick"}
        // Longer than a writer's pauses: a file between its parts is no whole picture yet.
        << true << QStringList{"--give-up", "2500"} << 0
        << QStringList{"captured 12 pictures into", notAPicture.arg("shot_02.jpg"), empty.arg("shot_04.jpg")} << written << 1;
    // Files whose header reads before their data does: a writer that closes its file between
    // parts, and PNGs damaged after a good header, which never become whole; a link to a FIFO is
    // passed over without being opened.
    const QString damaged = QStringLiteral("error: The file 'DROP/%1' is not a picture the program can read: %2");
    QTest::newRow("written in parts, damaged, a link to a FIFO")
        << "4,1,1" << QStringList{"damagedpng", "badcrc", "fifo", "parts", "parts", "parts", "whole"}
        // Longer than a writer's pauses; the damaged files are named before the last picture comes.
        << true << QStringList{"--give-up", "3000"} << 0
        << QStringList{"captured 4 pictures into", damaged.arg("shot_00.jpg", "IDAT: invalid block type"),
                       damaged.arg("shot_01.jpg", "IDAT: CRC error")}
        << QList<int>{60, 61, 62, 63} << 1;
    // Each picture once, in order: a writer that renames its file a second and a half after closing
    // it (the final name is no new picture), and pictures that arrive as links, which no writer
    // closes.
    QTest::newRow("renamed after closing") << "3,1,1" << QStringList{"renamed", "renamed", "renamed"} << true
                                           << QStringList{"--timeout", "60000"} << 0
                                           << QStringList{"captured 3 pictures into"} << QList<int>{60, 61, 62} << 1;
    QTest::newRow("a symbolic and a hard link") << "2,1,1" << QStringList{"symlink", "hardlink"} << true
                                                << QStringList{"--timeout", "60000"} << 0
                                                << QStringList{"captured 2 pictures into"} << QList<int>{60, 61} << 1;
    // A picture saved again in place through a temporary file after it was taken (exiftool writes
    // the file anew and renames it over the picture) is no new picture: each picture once.
    QTest::newRow("tagged in place by exiftool after they were taken")
        << "3,1,1"
        << QStringList{"whole", "wait 1.5", "exiftool 0", "whole", "wait 1.5", "exiftool 3", "whole", "wait 1.5", "exiftool 6"}
        << true << QStringList{"--timeout", "60000"} << 0 << QStringList{"captured 3 pictures into"} << QList<int>{60, 61, 62}
        << 1;
    // Two taken pictures that swap names in one step are taken again under neither; the next
    // picture is the next cell's.
    QTest::newRow("two taken pictures exchanged")
        << "3,1,1" << QStringList{"whole", "wait 2.5", "whole", "wait 2.5", "exchange 0 2", "whole"}
        << true << QStringList{"--timeout", "60000"} << 0 << QStringList{"captured 3 pictures into"} << QList<int>{60, 61, 62}
        << 1;
    // Two taken pictures swapped and one of them renamed at once, all seen in one look (the run
    // stopped meanwhile) or as they come: each is the picture it was, and the next two are the
    // next cells' pictures.
    QTest::newRow("two taken pictures swapped, then one renamed, in one look")
        << "4,1,1" << QStringList{"whole", "whole", "until 1", "stop", "exchange 0 1", "rename 1 99", "cont", "whole", "whole"}
        << true << QStringList{"--timeout", "60000"} << 0 << QStringList{"captured 4 pictures into"}
        << QList<int>{60, 61, 62, 63} << 1;
    QTest::newRow("two taken pictures swapped, then one renamed")
        << "4,1,1" << QStringList{"whole", "whole", "until 1", "exchange 0 1", "rename 1 99", "whole", "whole"}
        << true << QStringList{"--timeout", "60000"} << 0 << QStringList{"captured 4 pictures into"}
        << QList<int>{60, 61, 62, 63} << 2;
    // A taken picture renamed there and back, and a new picture under the name it passed through,
    // in one look: the new one is the next cell's picture.
    QTest::newRow("renamed there and back, a new picture under the passed name, in one look")
        << "2,1,1" << QStringList{"whole", "until 0", "stop", "rename 0 50", "rename 50 0", "whole 50", "cont"}
        << true << QStringList{"--timeout", "60000"} << 0 << QStringList{"captured 2 pictures into"}
        << QList<int>{60, 61} << 1;
    QTest::newRow("renamed there and back, a new picture under the passed name")
        << "2,1,1" << QStringList{"whole", "until 0", "rename 0 50", "rename 50 0", "whole 50"}
        << true << QStringList{"--timeout", "60000"} << 0 << QStringList{"captured 2 pictures into"}
        << QList<int>{60, 61} << 2;
    // Copied under the watched names, which the writer gives its files two and a half seconds after
    // they were taken under ".part" names: the stored pictures take the final names (free ones
    // beside the user's pictures of those names), and no ".part" file stays. The last picture
    // comes whole, after the last rename.
    QTest::newRow("copied, renamed from .part later")
        << "4,1,1" << QStringList{"partlate", "partlate", "partlate", "whole"} << false << QStringList{"--timeout", "60000"} << 0
        << QStringList{"captured 4 pictures into",
                       "message: 'shot_00.jpg.part' was renamed to 'shot_00.jpg' in the watched folder; the picture stored from "
                       "it is now 'FOLDER/shot_00_1.jpg'."}
        << QList<int>{60, 61, 62, 63} << 1;
    // A writer that renames each file as soon as it is written, about a second apart: however late
    // the rename is seen, no file is said to have disappeared (the check of every row).
    QTest::newRow("renamed at once") << "5,1,1" << QStringList{"quick", "quick", "quick", "quick", "quick"} << true
                                     << QStringList{"--timeout", "60000"} << 0 << QStringList{"captured 5 pictures into"}
                                     << QList<int>{60, 61, 62, 63, 64} << 3;
    // The cell gets no picture, and the run gives up after its time-out.
    // The time-out leaves room for a writer that starts late on a loaded machine: the files are
    // named a few file ticks after they come.
    // Renames at the moments where a look or a read sees the folder change under it, placed there by
    // a library preloaded into the run (tests/renameatmoment.c): a taken picture renamed between a
    // look's listing and its look at the name is missed by that look and found by the next, and a
    // picture renamed just before its whole read opens it is read under its new name. Each picture
    // once, in order.
    QTest::newRow("a taken picture renamed between a look's listing and its look at the name")
        << "4,1,1" << QStringList{"whole", "whole", "until 1", "look 0 9 1", "whole", "wait 2.5", "whole"} << true
        << QStringList{"--timeout", "60000"} << 0 << QStringList{"captured 4 pictures into"}
        << QList<int>{60, 61, 62, 63} << 1;
    QTest::newRow("a picture renamed just before its whole read opens it")
        << "3,1,1" << QStringList{"part", "open 0", "until 0", "whole", "whole"} << true << QStringList{"--timeout", "60000"} << 0
        << QStringList{"captured 3 pictures into"} << QList<int>{60, 61, 62} << 1;
    // Looks over a folder of ten thousand files take a while: pictures renamed at random moments
    // after they were taken land within some of them. Each picture comes once the one before was
    // taken, so that their order is the cells'.
    QStringList wandering {QStringLiteral("crowd 10000")};
    for (int picture = 0; picture < 4; ++picture) {
        const int step = wandering.size();
        wandering << QStringLiteral("whole") << QStringLiteral("wander %1").arg(step) << QStringLiteral("until %1").arg(picture);
    }
    QTest::newRow("10000 files, taken pictures renamed at random moments")
        << "4,1,1" << wandering << true << QStringList{"--timeout", "60000"} << 0 << QStringList{"captured 4 pictures into"}
        << QList<int>{60, 61, 62, 63} << 1;
    QTest::newRow("a taken picture renamed a thousand times")
        << "2,1,1" << QStringList{"whole", "until 0", "storm 0", "whole"} << true << QStringList{"--timeout", "60000"} << 0
        << QStringList{"captured 2 pictures into"} << QList<int>{60, 61} << 1;
    // Another program makes a temporary file every 5 ms and removes each 300 ms later for four
    // seconds, in a folder of a thousand files, while the third and fourth pictures come; the fifth
    // comes after it. The looks keep their pace: each picture once, in order, and the run ends soon
    // after the churn (the temporary files the looks saw are said to have disappeared).
    QTest::newRow("a folder churned by another program")
        << "5,1,1"
        << QStringList{"crowd 10000", "whole", "whole", "until 1", "churn 4", "whole", "until 2", "whole", "calm", "whole"}
        << true << QStringList{"--timeout", "60000"} << 0 << QStringList{"captured 5 pictures into"}
        << QList<int>{60, 61, 62, 63, 64} << 1;
    // The run stopped while a picture is half written and thousands of another program's temporary
    // files come and go, more events than the kernel holds for the run: the picture's close is
    // dropped with them. It is taken in its cell all the same, and the next picture in the next.
    QTest::newRow("a picture's close dropped when the folder's events overflowed")
        << "3,1,1" << QStringList{"whole", "until 0", "half", "stop", "flood", "finish 2", "cont", "until 1", "whole"}
        << true << QStringList{"--timeout", "60000"} << 0
        << QStringList{"captured 3 pictures into", "Events of the watched folder DROP were lost"}
        << QList<int>{60, 61, 62} << 1;
    // The whole read's opens of the first picture find no file for four seconds while the folder
    // lists it (a mount whose cache lags): it is read again at the pace of the looks, and taken.
    QTest::newRow("opens that find no file while the folder lists the picture")
        << "2,1,1" << QStringList{"whole", "refuse 0 4", "until 0", "whole"} << true << QStringList{"--timeout", "60000"} << 0
        << QStringList{"captured 2 pictures into"} << QList<int>{60, 61} << 1;
    // A studio photographs object after object into one watched folder, the camera numbering each
    // object's shots from the same start: the folder holds the last object's shots under the names
    // the new ones get. Those are no pictures of the run, but each new shot is, whether it is written
    // in place, comes through a temporary file renamed over the old one, or comes after the old ones
    // were removed; nothing is said to be saved again.
    const QStringList earlierObject {"before 0", "before 1", "before 2", "before 3"};
    QTest::newRow("new shots written in place over an earlier object's")
        << "4,1,1" << earlierObject + QStringList{"whole 0", "wait 3", "whole 1", "wait 3", "whole 2", "wait 3", "whole 3"}
        << false << QStringList{"--timeout", "60000"} << 0 << QStringList{"captured 4 pictures into"}
        << QList<int>{60, 61, 62, 63} << 1;
    QTest::newRow("new shots renamed over an earlier object's")
        << "4,1,1" << earlierObject + QStringList{"renamed 0", "until 0", "renamed 1", "until 1", "renamed 2", "until 2", "renamed 3"}
        << true << QStringList{"--timeout", "60000"} << 0 << QStringList{"captured 4 pictures into"}
        << QList<int>{60, 61, 62, 63} << 1;
    QTest::newRow("new shots under an earlier object's names after they were removed")
        << "4,1,1"
        << earlierObject + QStringList{"remove 0", "remove 1", "remove 2", "remove 3", "wait 3", "whole 0", "until 0", "renamed 1",
                                       "until 1", "whole 2", "until 2", "renamed 3"}
        << true << QStringList{"--timeout", "60000"} << 0 << QStringList{"captured 4 pictures into"}
        << QList<int>{60, 61, 62, 63} << 1;
    // One of the earlier object's shots only gets new times while the run waits (touch, a backup
    // tool): nothing was written into it, so it is no picture of the run, and every new shot after
    // it is; the log says why it was passed over.
    const QString onlyTimes = QStringLiteral("message: The file 'DROP/%1' was in the watched folder before the capture began; "
                                             "only its times or attributes changed since, nothing was written into it, so it "
                                             "is not taken.");
    for (const QString& when : {QString(), QStringLiteral(" 2020-01-01")}) {
        QTest::newRow(qPrintable(QStringLiteral("an earlier object's shot given new times") + when))
            << "4,1,1"
            << earlierObject + QStringList{"wait 2", "retime 2" + when, "wait 1", "renamed 10", "until 0", "renamed 11",
                                           "until 1", "renamed 12", "until 2", "renamed 13"}
            << true << QStringList{"--timeout", "60000"} << 0
            << QStringList{"captured 4 pictures into", onlyTimes.arg(QStringLiteral("shot_02.jpg"))}
            << QList<int>{60, 61, 62, 63} << 1;
    }
    // An earlier shot with a second name (a hard link) gets a new shot written into it: one
    // picture, and the next shot is the next cell's.
    QTest::newRow("a new shot written into an earlier shot that has a second name")
        << "2,1,1" << QStringList{"before 0", "alias 0 9", "whole 0", "until 0", "renamed 1"} << true
        << QStringList{"--timeout", "60000"} << 0
        << QStringList{"captured 2 pictures into",
                       "message: The file 'DROP/shot_09.jpg' is another name of 'DROP/shot_00.jpg', which the capture knows "
                       "already; it is not taken."}
        << QList<int>{60, 61} << 1;
    // A new shot written into an earlier shot where the folder's events tell nothing of the write:
    // written by another machine on the share the folder is on (at the earlier shot's size, at
    // another, or renamed over it), through a shared mapping, or through the file's other name
    // outside the folder. It is a new picture all the same, and so is the next shot. Where nothing in
    // the folder changes with the write (the server's, the other name's), the run looks at the next
    // change of the folder's listing, another program's here.
    const QStringList bySharesServer {"share", "before 0 large", "wait 2"};
    const QStringList afterItTheNext {"nudge", "until 0", "whole 1"};
    const QList<QPair<QString, QString>> serverWrites {{QStringLiteral("at its size"), QStringLiteral("server padded 0")},
                                                       {QStringLiteral("at another size"), QStringLiteral("server whole 0")},
                                                       {QStringLiteral("renamed over it"), QStringLiteral("server renamed 0")}};
    for (const auto& write : serverWrites) {
        QTest::newRow(qPrintable(QStringLiteral("a new shot written into an earlier shot on a share by another machine, ")
                                 + write.first))
            << "2,1,1" << bySharesServer + QStringList{write.second} + afterItTheNext << true
            << QStringList{"--timeout", "60000"} << 0 << QStringList{"captured 2 pictures into"} << QList<int>{60, 61} << 1;
    }
    // One that the other machine only gave new times holds what it held: no picture of the run.
    QTest::newRow("an earlier shot on a share given new times by another machine")
        << "2,1,1"
        << QStringList{"share", "before 0", "wait 2", "server retime 0", "nudge", "renamed 10", "until 0", "renamed 11", "kept 0"}
        << true << QStringList{"--timeout", "60000"} << 0
        << QStringList{"captured 2 pictures into", onlyTimes.arg(QStringLiteral("shot_00.jpg"))} << QList<int>{60, 61} << 1;
    QTest::newRow("a new shot written into an earlier shot through a shared mapping")
        << "2,1,1" << QStringList{"before 0 large", "wait 2", "mapped 0", "until 0", "whole 1"} << true
        << QStringList{"--timeout", "60000"} << 0 << QStringList{"captured 2 pictures into"} << QList<int>{60, 61} << 1;
    QTest::newRow("a new shot written into an earlier shot through its name outside the folder")
        << "2,1,1" << QStringList{"before 0", "outside 0", "wait 2", "through 0"} + afterItTheNext << true
        << QStringList{"--timeout", "60000"} << 0 << QStringList{"captured 2 pictures into"} << QList<int>{60, 61} << 1;
    // An earlier shot gets new permissions or a name outside the folder, which the run looks at;
    // then, while the run is stopped, more events than the kernel holds are dropped and the shot
    // gets new times. It holds what it held when the run began: no picture of the run, and each
    // new shot is the next cell's.
    for (const QString& attribute : {QStringLiteral("chmod 2 600"), QStringLiteral("outlink 2")}) {
        const QString what = attribute.startsWith(QLatin1String("chmod")) ? QStringLiteral("new permissions")
                                                                          : QStringLiteral("a name outside the folder");
        QTest::newRow(qPrintable(QStringLiteral("an earlier shot given %1, then touched while the run's events were dropped")
                                     .arg(what)))
            << "4,1,1"
            << earlierObject + QStringList{"wait 2", attribute, "nudge", "wait 1.5", "stop", "flood", "retime 2", "cont",
                                           "renamed 10", "until 0", "renamed 11", "until 1", "renamed 12", "until 2",
                                           "renamed 13", "kept 2"}
            << true << QStringList{"--timeout", "60000"} << 0
            << QStringList{"captured 4 pictures into", "Events of the watched folder DROP were lost",
                           onlyTimes.arg(QStringLiteral("shot_02.jpg"))}
            << QList<int>{60, 61, 62, 63} << 1;
    }
    QTest::newRow("no whole picture comes") << "1,1,1" << QStringList{"junk", "empty"} << true
                                            << QStringList{"--give-up", "1000", "--timeout", "15000"} << 1
                                            << QStringList{"the image (1/1/1) got no whole picture from \"DROP\" within 15000 ms",
                                                           notAPicture.arg("shot_00.jpg"), empty.arg("shot_01.jpg")}
                                            << QList<int>{0} << 1;
}

// Each cell's picture is the next whole picture written into the watched folder, copied into the
// folder, where a user's picture under the name the pattern (or the watched file) gives stays byte
// for byte (the cell's picture takes a free name beside it); a file created first and filled
// later, or written slowly, is taken only once whole, a file that never becomes a picture reaches
// no cell, and a rename is never taken for a new picture nor for one that disappeared.
void TestCaptureRun::watched()
{
    QFETCH(QString, grid);
    QFETCH(QStringList, plan);
    QFETCH(bool, renamed);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, said);
    QFETCH(QList<int>, widths);
    QFETCH(int, runs);
    const QString convert = ToolTest::find(QStringLiteral("convert"));
    const QString identify = ToolTest::find(QStringLiteral("identify"));
    if (convert.isEmpty() || identify.isEmpty())
        SKIP_WITHOUT_TOOL("ImageMagick (convert, identify) is not installed");
    if (!plan.filter(QRegularExpression(QStringLiteral("^exiftool "))).isEmpty() && !ToolTest::has(QStringLiteral("exiftool")))
        SKIP_WITHOUT_TOOL("exiftool is not installed");
    // A watched folder on a share that another machine writes too, mounted for the row's runs.
    std::unique_ptr<SkewedClockShare> share;
    if (plan.contains(QStringLiteral("share"))) {
        share = std::make_unique<SkewedClockShare>(0);
        if (!share->isMounted())
            QSKIP(qPrintable(QStringLiteral("No share can be mounted here: %1").arg(share->whyNot())));
    }
    const QString row = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    for (int run = 0; run < runs; ++run) {
        const QString base = runs == 1 ? row : row + QStringLiteral("/run_%1").arg(run + 1);
        watchedRun(base, share.get(), grid, plan, renamed, arguments, exitCode, said, widths);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestCaptureRun::watchedRun(const QString& base, const SkewedClockShare* share, const QString& grid,
                                const QStringList& plan, bool renamed, const QStringList& arguments, int exitCode,
                                const QStringList& said, const QList<int>& widths)
{
    const QString convert = ToolTest::find(QStringLiteral("convert"));
    const QString identify = ToolTest::find(QStringLiteral("identify"));
    // On a share, the watched folder is the run's folder there, and the server keeps its files in
    // the folder behind the share ("server" steps write there, as another machine does).
    const QString onShare = share ? QDir(m_dir.path()).relativeFilePath(base) + QStringLiteral("/drop") : QString();
    const QString drop = share ? share->path() + QLatin1Char('/') + onShare : base + QStringLiteral("/drop");
    const QString server = share ? share->folder() + QLatin1Char('/') + onShare : QString();
    const QString folder = base + QStringLiteral("/pictures");
    const QString sources = base + QStringLiteral("/sources");
    // Other names of the watched files, outside the watched folder.
    const QString outside = base + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(drop) && QDir().mkpath(folder) && QDir().mkpath(sources) && QDir().mkpath(outside));

    // The writer's steps; the names of the pictures written, in order.
    const auto shot = [](int step) { return QStringLiteral("shot_%1.jpg").arg(step, 2, 10, QLatin1Char('0')); };
    const QString fifo = base + QStringLiteral("/special.fifo");
    QStringList steps;
    QStringList writtenNames;
    int pictures = 0;
    // What the run is given besides the writer's steps.
    int crowd = 0;
    QStringList earlier;
    QStringList largeEarlier;                 // those of them larger than any new picture
    QList<QPair<QString, QString>> aliases;   // the earlier picture, its other name
    QStringList outsideNames;                 // the earlier pictures with another name outside the folder
    QStringList keptEarlier;                  // the earlier pictures that stay byte for byte
    int churnSeconds = 0;
    int refuseSeconds = 0;
    QProcessEnvironment runEnvironment = environment();
    const auto preload = [&runEnvironment] {
        runEnvironment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(RENAME_PRELOAD));
        // Preloaded before a sanitizer's runtime, which is then not the first library.
        runEnvironment.insert(QStringLiteral("ASAN_OPTIONS"),
                              runEnvironment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    };
    for (int i = 0; i < plan.size(); ++i) {
        QStringList words = plan.at(i).split(QLatin1Char(' '));
        // A step of the share's server writes the file as the folder behind the share holds it.
        const bool onServer = words.first() == QLatin1String("server");
        if (onServer) {
            QVERIFY2(share, qPrintable(plan.at(i)));
            words.removeFirst();
        }
        const auto named = [&](int step) { return onServer ? server + QLatin1Char('/') + shot(step) : shot(step); };
        const QString mode = words.first();
        if (mode == QLatin1String("share"))
            continue;
        if (mode == QLatin1String("crowd")) {
            crowd = words.at(1).toInt();
            continue;
        }
        if (mode == QLatin1String("before")) {
            earlier << shot(words.at(1).toInt());
            if (words.size() > 2 && words.at(2) == QLatin1String("large"))
                largeEarlier << earlier.last();
            continue;
        }
        if (mode == QLatin1String("alias")) {
            aliases << qMakePair(shot(words.at(1).toInt()), shot(words.at(2).toInt()));
            continue;
        }
        if (mode == QLatin1String("outside")) {
            outsideNames << shot(words.at(1).toInt());
            continue;
        }
        if (mode == QLatin1String("outlink")) {
            steps << QStringLiteral("hardlink") << drop + QLatin1Char('/') + shot(words.at(1).toInt())
                  << outside + QLatin1Char('/') + shot(words.at(1).toInt());
            continue;
        }
        if (mode == QLatin1String("kept")) {
            keptEarlier << shot(words.at(1).toInt());
            continue;
        }
        if (mode == QLatin1String("retime")) {
            steps << mode << (words.size() > 2 ? words.at(2) : QStringLiteral("now")) << named(words.at(1).toInt());
            continue;
        }
        if (mode == QLatin1String("chmod")) {
            steps << mode << words.at(2) << named(words.at(1).toInt());
            continue;
        }
        if (mode == QLatin1String("refuse")) {
            preload();
            refuseSeconds = words.at(2).toInt();
            runEnvironment.insert(QStringLiteral("REFUSE_OPEN"), drop + QLatin1Char('/') + shot(words.at(1).toInt())
                                                                     + QStringLiteral("|%1").arg(refuseSeconds * 1000));
            continue;
        }
        if (mode == QLatin1String("churn")) {
            churnSeconds = words.at(1).toInt();
            steps << mode << words.at(1) << QStringLiteral("-");
            continue;
        }
        if (mode == QLatin1String("calm") || mode == QLatin1String("flood") || mode == QLatin1String("nudge")) {
            steps << mode << QStringLiteral("-") << QStringLiteral("-");
            continue;
        }
        if (mode == QLatin1String("look") || mode == QLatin1String("open")) {
            const QString from = drop + QLatin1Char('/') + shot(words.at(1).toInt());
            preload();
            if (mode == QLatin1String("look"))
                runEnvironment.insert(QStringLiteral("RENAME_AT_LOOK"),
                                      from + QLatin1Char('|') + drop + QLatin1Char('/') + shot(words.at(2).toInt()) + QLatin1Char('|')
                                          + folder + QStringLiteral("/cell_%1_1.jpg").arg(words.at(3)));
            else
                runEnvironment.insert(QStringLiteral("RENAME_AT_OPEN"), from + QStringLiteral(".part|") + from);
            continue;
        }
        if (mode == QLatin1String("wander")) {
            // Once the picture of its cell is stored.
            const int cell = writtenNames.indexOf(shot(words.at(1).toInt()));
            QVERIFY(cell >= 0);
            steps << mode << folder + QStringLiteral("/cell_%1_1.jpg").arg(cell) << shot(words.at(1).toInt());
            continue;
        }
        if (mode == QLatin1String("storm")) {
            steps << mode << QStringLiteral("-") << shot(words.at(1).toInt());
            continue;
        }
        if (mode == QLatin1String("wait")) {
            steps << mode << words.at(1) << QStringLiteral("-");
            continue;
        }
        if (mode == QLatin1String("exiftool")) {
            steps << mode << QStringLiteral("-") << shot(words.at(1).toInt());
            continue;
        }
        if (mode == QLatin1String("exchange") || mode == QLatin1String("rename")) {
            steps << mode << shot(words.at(1).toInt()) << shot(words.at(2).toInt());
            continue;
        }
        if (mode == QLatin1String("remove") || mode == QLatin1String("finish")) {
            steps << mode << QStringLiteral("-") << shot(words.at(1).toInt());
            continue;
        }
        if (mode == QLatin1String("stop") || mode == QLatin1String("cont")) {
            steps << mode << QStringLiteral("PID") << QStringLiteral("-");
            continue;
        }
        if (mode == QLatin1String("until")) {
            // The picture of the cell, stored beside the user's of its name.
            steps << mode << folder + QStringLiteral("/cell_%1_1.jpg").arg(words.at(1)) << QStringLiteral("-");
            continue;
        }
        QString source = QStringLiteral("-");
        if (mode == QLatin1String("fifo")) {
            source = fifo;
        } else if (!QStringList{"junk", "empty", "damagedpng", "badcrc"}.contains(mode)) {
            source = sources + QStringLiteral("/picture_%1.jpg").arg(pictures);
            QCOMPARE(ToolTest::run(convert, {QStringLiteral("-size"), QStringLiteral("%1x40").arg(60 + pictures),
                                             QStringLiteral("gradient:red-blue"), source}),
                     0);
            ++pictures;
            writtenNames << shot(words.size() > 1 ? words.at(1).toInt() : i);
        }
        const int step = words.size() > 1 ? words.at(1).toInt() : i;
        // Written through the file's other name outside the folder, opened with truncation.
        if (mode == QLatin1String("through"))
            steps << QStringLiteral("whole") << source << outside + QLatin1Char('/') + shot(step);
        else
            steps << mode << source << named(step);
    }

    // The user's pictures under the names the cells' pictures are stored under (the pattern's or
    // the watched files'), 30 pixels wide; the writer's, 60 and more.
    QStringList expectedFiles;
    QList<QByteArray> usersPictures;
    for (int cell = 0; cell < widths.size(); ++cell) {
        expectedFiles << (renamed ? QStringLiteral("cell_%1.jpg").arg(cell) : writtenNames.at(cell));
        QCOMPARE(ToolTest::run(convert, {QStringLiteral("-size"), QStringLiteral("30x40"), QStringLiteral("gradient:blue-yellow"),
                                         folder + QLatin1Char('/') + expectedFiles.last()}),
                 0);
        QFile picture(folder + QLatin1Char('/') + expectedFiles.last());
        QVERIFY(picture.open(QIODevice::ReadOnly));
        usersPictures << picture.readAll();
    }
    // The FIFO a link in the folder may lead to: it is never opened. The test holds its other end
    // open for a moment whenever a reader waits on it, so that a fault fails the run's checks
    // instead of hanging it.
    bool fifoOpened = false;
    QTimer fifoWatcher;
    connect(&fifoWatcher, &QTimer::timeout, this, [&] {
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
            fifoOpened = true;
            ::close(writer);
        }
    });
    fifoWatcher.start(2);
    // Other files, there before the folder is watched. A large one carries a long comment (a
    // camera's notes), so that a new picture padded to its size fits in.
    QMap<QString, QByteArray> earlierContent;
    for (const QString& name : qAsConst(earlier)) {
        QStringList options {QStringLiteral("-size"), QStringLiteral("45x40"), QStringLiteral("gradient:green-white")};
        if (largeEarlier.contains(name))
            options << QStringLiteral("-set") << QStringLiteral("comment") << QString(1500, QLatin1Char('n'));
        QCOMPARE(ToolTest::run(convert, options << drop + QLatin1Char('/') + name), 0);
        QFile picture(drop + QLatin1Char('/') + name);
        QVERIFY(picture.open(QIODevice::ReadOnly));
        earlierContent.insert(name, picture.readAll());
    }
    for (const auto& alias : qAsConst(aliases))
        QCOMPARE(::link(QFile::encodeName(drop + QLatin1Char('/') + alias.first).constData(),
                        QFile::encodeName(drop + QLatin1Char('/') + alias.second).constData()),
                 0);
    for (const QString& name : qAsConst(outsideNames))
        QCOMPARE(::link(QFile::encodeName(drop + QLatin1Char('/') + name).constData(),
                        QFile::encodeName(outside + QLatin1Char('/') + name).constData()),
                 0);
    for (int i = 0; i < crowd; ++i) {
        const int file = ::open(QFile::encodeName(drop + QStringLiteral("/crowd_%1.txt").arg(i, 5, 10, QLatin1Char('0'))).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(file >= 0);
        ::close(file);
    }

    QProcess process;
    process.setProcessEnvironment(runEnvironment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QString output;
    connect(&process, &QProcess::readyRead, this, [&] { output += QString::fromLocal8Bit(process.readAll()); });
    const QStringList pattern = renamed ? QStringList{QStringLiteral("--rename"), QStringLiteral("'cell_' + column + '.jpg'")}
                                        : QStringList();
    process.start(QStringLiteral(CAPTURERUN_PROGRAM),
                  QStringList{QStringLiteral("--grid"), grid} + pattern + QStringList{QStringLiteral("--watched"), drop}
                      + arguments + QStringList{folder});
    // Files that are there before the folder is watched do not count.
    QVERIFY2(QTest::qWaitFor([&] { return output.contains(QStringLiteral("watching: ") + drop); }, 120000), qPrintable(output));
    QProcess writer;
    writer.setProcessChannelMode(QProcess::MergedChannels);
    // How long the run went on after another program's churn was over; -1 while it goes on.
    QString written;
    QElapsedTimer calm;
    qint64 endedAfterChurn = -1;
    connect(&writer, &QProcess::readyRead, this, [&] {
        written += QString::fromLocal8Bit(writer.readAll());
        if (!calm.isValid() && written.contains(QStringLiteral("dropwriter: the churn is over")))
            calm.start();
    });
    connect(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, [&] {
        if (calm.isValid())
            endedAfterChurn = calm.elapsed();
    });
    steps.replaceInStrings(QRegularExpression(QStringLiteral("^PID$")), QString::number(process.processId()));
    writer.start(QStringLiteral(PYTHON3), QStringList{QStringLiteral(DROP_WRITER), drop} + steps);
    // The run goes on whatever became of a writer that stopped it.
    QVERIFY(QTest::qWaitFor([&] { return writer.state() == QProcess::NotRunning; }, 240000));
    if (process.state() != QProcess::NotRunning)
        ::kill(pid_t(process.processId()), SIGCONT);
    QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 240000));
    written += QString::fromLocal8Bit(writer.readAll());
    output += QString::fromLocal8Bit(process.readAll());
    QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0,
             qPrintable(written + QStringLiteral("the run's output ends:\n") + output.right(600)));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // The end of the output says why the run ended so (a failure's text is cut after a while).
    QVERIFY2(process.exitCode() == exitCode,
             qPrintable(QStringLiteral("exit %1 instead of %2; the output ends:\n%3").arg(process.exitCode()).arg(exitCode).arg(output.right(600))));
    for (QString line : said) {
        line.replace(QLatin1String("DROP"), drop).replace(QLatin1String("FOLDER"), folder);
        QVERIFY2(output.contains(line), qPrintable(line + QLatin1Char('\n') + output));
    }
    // A file renamed within the folder never disappeared (another program's temporary files do),
    // nor does a picture taken again come after the last cell. No error but those the row expects.
    const QRegularExpression temporary(QStringLiteral("^error: The file '%1/\\.churn_\\d+\\.tmp' disappeared before it was complete\\.$")
                                           .arg(QRegularExpression::escape(drop)));
    QStringList expectedErrors;
    for (QString line : said)
        expectedErrors << line.replace(QLatin1String("DROP"), drop).replace(QLatin1String("FOLDER"), folder);
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (churnSeconds > 0 && temporary.match(line).hasMatch())
            continue;
        QVERIFY2(!line.contains(QStringLiteral("disappeared before it was complete")), qPrintable(line + QLatin1Char('\n') + output));
        QVERIFY2(line != QStringLiteral("error: No current image!"), qPrintable(output));
        if (line.startsWith(QLatin1String("error: ")))
            QVERIFY2(expectedErrors.contains(line), qPrintable(line + QLatin1Char('\n') + output));
    }
    // Files there before the run are no pictures of it, and what comes under their names is no
    // picture saved again.
    if (!earlier.isEmpty())
        QVERIFY2(!output.contains(QStringLiteral("saved again")), qPrintable(output));
    // Those that only got new times or attributes hold what they held.
    for (const QString& name : qAsConst(keptEarlier)) {
        QFile picture(drop + QLatin1Char('/') + name);
        QVERIFY2(picture.open(QIODevice::ReadOnly), qPrintable(name));
        QVERIFY2(picture.readAll() == earlierContent.value(name), qPrintable(name));
    }
    // The looks keep their pace through another program's churn: the run ends soon after it (a
    // sanitised build looks at the ten thousand files several times slower).
    if (churnSeconds > 0)
        QVERIFY2(endedAfterChurn >= 0 && endedAfterChurn <= BuildPace::limitMs(churnSeconds * 5000),
                 qPrintable(QStringLiteral("the run ended %1 ms after the churn\n").arg(endedAfterChurn) + output));
    // Opens that find no file are tried again at the pace of the looks (a second), not at once.
    if (refuseSeconds > 0) {
        const QRegularExpressionMatch refused =
            QRegularExpression(QStringLiteral("renameatmoment: refused (\\d+) opens of ")).match(output);
        QVERIFY2(refused.hasMatch(), qPrintable(output));
        const int opens = refused.captured(1).toInt();
        QVERIFY2(opens >= 1 && opens <= 3 * (refuseSeconds + 2), qPrintable(refused.captured(0)));
    }
    // A link to a FIFO is passed over: never opened, never reported.
    fifoWatcher.stop();
    QVERIFY(!fifoOpened);
    for (int i = 0; i < plan.size(); ++i) {
        const QString name = drop + QLatin1Char('/') + shot(i) + QLatin1Char('\'');
        if (plan.at(i) == QLatin1String("fifo"))
            QVERIFY2(!output.contains(name), qPrintable(output));
    }

    // The user's pictures stay byte for byte. Read back by a reader of another make: whole JPEG
    // pictures, each cell's the one expected, under a free name.
    QStringList stored;
    for (int cell = 0; cell < widths.size(); ++cell) {
        const QString users = folder + QLatin1Char('/') + expectedFiles.at(cell);
        QFile picture(users);
        QVERIFY(picture.open(QIODevice::ReadOnly));
        QVERIFY2(picture.readAll() == usersPictures.at(cell), qPrintable(users));
        if (widths.at(cell) == 0)
            continue;
        const QFileInfo named(users);
        const QString file = folder + QLatin1Char('/') + named.completeBaseName() + QStringLiteral("_1.") + named.suffix();
        stored << QFileInfo(file).fileName();
        const QString kept = QStringLiteral("message: '%1' is there already and belongs to none of the project's images; it is "
                                            "kept, and the picture is stored as '%2'.")
                                 .arg(users, file);
        QVERIFY2(output.contains(kept), qPrintable(kept + QLatin1Char('\n') + output));
        QByteArray described;
        // Warnings (a stream cut short) count as errors.
        QCOMPARE(ToolTest::run(identify, {QStringLiteral("-regard-warnings"), QStringLiteral("-format"), QStringLiteral("%m %w %h"), file},
                               QString(), &described),
                 0);
        QCOMPARE(QString::fromLatin1(described).trimmed(), QStringLiteral("JPEG %1 40").arg(widths.at(cell)));
        if (exitCode == 0)
            QVERIFY2(output.contains(QStringLiteral("written: ") + file), qPrintable(output));
    }
    // The saved project names each cell's picture, in the cells' order.
    if (exitCode == 0) {
        QFile project(folder + QStringLiteral("/capture.rtvr"));
        QVERIFY(project.open(QIODevice::ReadOnly));
        const QByteArray xml = project.readAll();
        int previous = -1;
        for (const QString& file : stored) {
            const int at = xml.indexOf(file.toUtf8());
            QVERIFY2(at > previous, xml.constData());
            previous = at;
        }
    }
    // Nothing else reached the folder: no file that is not a picture, nothing half written, no
    // file under a name the writer gave for a moment.
    expectedFiles << stored;
    if (exitCode == 0)
        expectedFiles << QStringLiteral("capture.rtvr");
    expectedFiles.sort();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expectedFiles);
}

void TestCaptureRun::othersFilesStay_data()
{
    QTest::addColumn<QStringList>("arguments");   // "FOLDER" stands for the row's folder
    QTest::addColumn<QStringList>("users");       // the user's files in the folder before
    QTest::addColumn<int>("runs");                // capturerun into the folder, one run after another
    QTest::addColumn<QStringList>("pictures");    // what the last run wrote
    QTest::addColumn<QString>("project");         // where the last run saved its project

    const QStringList grid {QStringLiteral("--grid"), QStringLiteral("2,1,1")};
    QTest::newRow("the camera's names") << grid + QStringList {"FOLDER"} << QStringList {"DSC_0001.JPG", "capture.rtvr"} << 1
                                        << QStringList {"DSC_0001_1.JPG", "DSC_0002.JPG"} << "capture_1.rtvr";
    QTest::newRow("renamed") << grid + QStringList {"--rename", "'image_' + column + '.jpg'", "FOLDER"}
                             << QStringList {"image_0.jpg", "image_1.jpg"} << 1
                             << QStringList {"image_0_1.jpg", "image_1_1.jpg"} << "capture.rtvr";
    // The earlier run's project and pictures are the user's now.
    QTest::newRow("a second run") << grid + QStringList {"FOLDER"} << QStringList() << 2
                                  << QStringList {"DSC_0001_1.JPG", "DSC_0002_1.JPG"} << "capture_1.rtvr";
}

// A file in the folder that the run did not write stays byte for byte: the picture or the
// project that would have its name takes a free one beside it, and the log says so.
void TestCaptureRun::othersFilesStay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, users);
    QFETCH(int, runs);
    QFETCH(QStringList, pictures);
    QFETCH(QString, project);
    const QString folder = m_dir.filePath(QStringLiteral("others_") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    QVERIFY(QDir().mkpath(folder));
    for (const QString& name : users) {
        QFile file(folder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("the user's " + name.toUtf8()) > 0);
    }
    arguments.replaceInStrings(QStringLiteral("FOLDER"), folder);
    QMap<QString, QByteArray> before;
    QString output;
    for (int run = 0; run < runs; ++run) {
        before.clear();
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            QFile file(folder + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            before.insert(name, file.readAll());
        }
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(CAPTURERUN_PROGRAM), arguments);
        QVERIFY(process.waitForFinished(240000));
        output = QString::fromLocal8Bit(process.readAll());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 0, qPrintable(output));
    }
    QVERIFY(!before.isEmpty());
    for (auto file = before.cbegin(); file != before.cend(); ++file) {
        QFile kept(folder + QLatin1Char('/') + file.key());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QVERIFY2(kept.readAll() == file.value(), qPrintable(file.key()));
    }
    QStringList expected = before.keys() + pictures + QStringList {project};
    expected.sort();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    for (const QString& picture : pictures) {
        const QString path = folder + QLatin1Char('/') + picture;
        QVERIFY2(output.contains(QStringLiteral("written: ") + path), qPrintable(output));
        // A free name for one the folder held: "_1" before the suffix.
        const QFileInfo info(picture);
        const QString taken = info.completeBaseName().chopped(2) + QLatin1Char('.') + info.suffix();
        if (info.completeBaseName().endsWith(QLatin1String("_1")) && before.contains(taken)) {
            const QString said = QStringLiteral("message: '%1/%2' is there already and belongs to none of the project's images; "
                                                "it is kept, and the picture is stored as '%3'.")
                                     .arg(folder, taken, path);
            QVERIFY2(output.contains(said), qPrintable(said + QLatin1Char('\n') + output));
        }
    }
    QVERIFY2(output.contains(QStringLiteral("project: ") + folder + QLatin1Char('/') + project), qPrintable(output));
}

namespace {

// The CPU time a process used so far (user and system), in clock ticks; -1 when it is gone.
qint64 cpuTicksOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name in parentheses, which may hold spaces: utime and stime
    // are the 14th and 15th fields of the line.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

} // namespace

// A tethered capture spends most of its time waiting for the next picture: the wait sleeps until
// the run's end or its time-out comes, costing next to nothing, and the time-out is still noticed.
void TestCaptureRun::waitForAPictureSleeps()
{
    const QString base = m_dir.filePath(QStringLiteral("sleeps"));
    const QString drop = base + QStringLiteral("/drop");
    const QString folder = base + QStringLiteral("/pictures");
    QVERIFY(QDir().mkpath(drop) && QDir().mkpath(folder));
    const int timeoutMs = BuildPace::limitMs(8000);
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    QString output;
    connect(&process, &QProcess::readyRead, this, [&] { output += QString::fromLocal8Bit(process.readAll()); });
    process.start(QStringLiteral(CAPTURERUN_PROGRAM), {QStringLiteral("--grid"), QStringLiteral("1,1,1"), QStringLiteral("--watched"), drop,
                                                       QStringLiteral("--timeout"), QString::number(timeoutMs), folder});
    // Waiting for the first cell's picture: the camera was released.
    QVERIFY2(QTest::qWaitFor([&] { return output.contains(QStringLiteral("message: State: Download Image")); }, 120000),
             qPrintable(output));
    QElapsedTimer clock;
    clock.start();
    const qint64 before = cpuTicksOf(process.processId());
    QVERIFY(before >= 0);
    // A while of the wait, measured while the process still waits.
    const qint64 measuredMs = timeoutMs / 2;
    QVERIFY(QTest::qWaitFor([&] { return clock.elapsed() >= measuredMs; }, timeoutMs));
    const qint64 after = cpuTicksOf(process.processId());
    const qint64 wallMs = clock.elapsed();
    QVERIFY2(after >= before && process.state() == QProcess::Running, qPrintable(output));
    const double cpuMs = double(after - before) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
    QVERIFY2(cpuMs < 0.1 * double(wallMs),
             qPrintable(QStringLiteral("%1 ms of CPU time in %2 ms of waiting").arg(cpuMs).arg(wallMs)));

    // The time-out ends the wait, with its reason.
    QVERIFY(process.waitForFinished(4 * timeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    output += QString::fromLocal8Bit(process.readAll());
    QVERIFY2(output.contains(QStringLiteral("got no whole picture from \"%1\" within %2 ms").arg(drop).arg(timeoutMs)),
             qPrintable(output));
}

QTEST_GUILESS_MAIN(TestCaptureRun)
#include "tst_capturerun.moc"

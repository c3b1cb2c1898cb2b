// The capturerun tool with a watched folder in each of the capture window's modes (--mode copy,
// link, move), read back by what it printed, stored and returned: pictures that the server of a
// share writes, of which the folder's events say nothing, and a file that was in the folder before
// the capture and changes while the capture reads what the files there hold. Beside tst_capturerun,
// so that a parallel ctest runs both at once.
#include "BuildPace.h"
#include "CaptureRunHome.h"
#include "SkewedClockShare.h"
#include "ToolTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A capturerun, its output gathered as it comes.
class CaptureRun {
public:
    explicit CaptureRun(const QProcessEnvironment& environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead, &m_process,
                         [this] { m_output += QString::fromLocal8Bit(m_process.readAll()); });
    }

    void start(const QStringList& arguments) { m_process.start(QStringLiteral(CAPTURERUN_PROGRAM), arguments); }
    const QString& output() const { return m_output; }
    // Until the output holds text, or the program ended, for ms at most; whether it does.
    bool waitFor(const QString& text, int ms)
    {
        return waitUntil([&] { return m_output.contains(text); }, ms);
    }
    // Until condition holds, or the program ended, for ms at most; whether it holds.
    template<typename Condition>
    bool waitUntil(Condition condition, int ms)
    {
        if (QTest::qWaitFor([&] { return condition() || m_process.state() == QProcess::NotRunning; }, ms)
            && m_process.state() == QProcess::NotRunning)
            m_output += QString::fromLocal8Bit(m_process.readAll());
        return condition();
    }
    // Until count cells got a picture, or the program ended, for ms at most; whether they did.
    bool waitForWritten(int count, int ms)
    {
        return waitUntil([&] { return written().size() >= count; }, ms);
    }
    // Until the program ended, for ms at most; whether it did.
    bool waitForEnd(int ms)
    {
        if (!QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, ms))
            return false;
        m_output += QString::fromLocal8Bit(m_process.readAll());
        return true;
    }
    // How the run ended, and the end of its output, for a failure's message (whose text is cut
    // after a while).
    QString ending() const
    {
        const QString status = m_process.state() != QProcess::NotRunning ? QStringLiteral("still running")
                               : m_process.exitStatus() == QProcess::NormalExit
                                   ? QStringLiteral("exit %1").arg(m_process.exitCode())
                                   : QStringLiteral("crashed");
        return QStringLiteral("capturerun %1; its output ends:\n%2").arg(status, m_output.right(600));
    }
    bool succeeded() const
    {
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit
               && m_process.exitCode() == 0;
    }
    // The files the cells were pointed at, in order ("written: " lines).
    QStringList written() const
    {
        QStringList files;
        for (const QString& line : m_output.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("written: ")))
                files << line.mid(9);
        return files;
    }

private:
    QProcess m_process;
    QString m_output;
};

// A folder of a row's own, kept where the row failed, so that its evidence stays.
class RowFolder : public QTemporaryDir {
public:
    using QTemporaryDir::QTemporaryDir;
    ~RowFolder()
    {
        if (QTest::currentTestFailed() && isValid()) {
            setAutoRemove(false);
            qWarning("The row's folder is kept in %s", qPrintable(path()));
        }
    }
    RowFolder(const RowFolder&) = delete;
    RowFolder& operator=(const RowFolder&) = delete;
};

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes bytes into path and closes it: a new file, or one that was there cut and written anew.
bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// A JPEG picture width pixels wide, made by ImageMagick at path; empty when it could not be.
QByteArray picture(const QString& convert, const QString& path, int width, const QString& colours)
{
    if (ToolTest::run(convert, {QStringLiteral("-size"), QStringLiteral("%1x40").arg(width), QStringLiteral("gradient:") + colours,
                                path})
        != 0)
        return QByteArray();
    return contentOf(path);
}

// The command line's mode: Copy is the one without --mode.
QStringList modeArguments(const QString& mode)
{
    return mode == QLatin1String("copy") ? QStringList() : QStringList{QStringLiteral("--mode"), mode};
}

// Each cell holds its shot, in the order of names, where the mode keeps it: a file of the shot's
// name in folder (copy, move; moved, it is gone from drop), or the shot's file in drop itself
// (link), of which folder holds nothing but the project. The project names them in that order.
void verifyCells(const CaptureRun& run, const QString& mode, const QString& drop, const QString& folder,
                 const QStringList& names, const QList<QByteArray>& shots)
{
    const bool linked = mode == QLatin1String("link");
    QStringList stored;
    for (const QString& name : names)
        stored << (linked ? drop : folder) + QLatin1Char('/') + name;
    QVERIFY2(run.written() == stored, qPrintable(QStringLiteral("the cells got\n  %1\ninstead of\n  %2\n")
                                                     .arg(run.written().join(QStringLiteral("\n  ")),
                                                          stored.join(QStringLiteral("\n  ")))
                                                 + run.ending().section(QLatin1Char('\n'), 0, 0)));
    for (int cell = 0; cell < names.size(); ++cell) {
        QVERIFY2(contentOf(stored.at(cell)) == shots.at(cell), qPrintable(stored.at(cell)));
        const QString watched = drop + QLatin1Char('/') + names.at(cell);
        if (mode == QLatin1String("move"))
            QVERIFY2(!QFileInfo::exists(watched), qPrintable(watched));
        else
            QVERIFY2(contentOf(watched) == shots.at(cell), qPrintable(watched));
    }
    QStringList inFolder = linked ? QStringList() : names;
    inFolder << QStringLiteral("capture.rtvr");
    inFolder.sort();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), inFolder);
    const QByteArray project = contentOf(folder + QStringLiteral("/capture.rtvr"));
    int previous = -1;
    for (const QString& name : names) {
        const int at = project.indexOf(name.toUtf8() + "</filename>");
        QVERIFY2(at > previous, project.constData());
        previous = at;
    }
}

} // namespace

class TestCaptureRunModes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void shareWrittenByItsServer_data();
    void shareWrittenByItsServer();
    void earlierFileChangedAsTheCaptureBegins_data();
    void earlierFileChangedAsTheCaptureBegins();
    void readThatDoesNotAnswerEndsAtTheTimeout_data();
    void readThatDoesNotAnswerEndsAtTheTimeout();
    void slowShareOfManyFiles();
    void shareWhoseServerWent();
    void runThatCannotBeginEndsAtOnce();

private:
    QTemporaryDir m_dir;
};

void TestCaptureRunModes::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFileInfo(QStringLiteral(CAPTURERUN_PROGRAM)).isExecutable());
    CaptureRunHome::prepare(m_dir.path());
}

void TestCaptureRunModes::shareWrittenByItsServer_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("writes");   // the server's, a cell's shot each: "new NAME" (a file of its own),
                                               // "into NAME" (written into the earlier file of the name),
                                               // "over NAME" (written beside the folder and renamed over it)

    const QList<QPair<QString, QStringList>> shoots {
        {QStringLiteral("new names only"), {QStringLiteral("new A.JPG"), QStringLiteral("new B.JPG"), QStringLiteral("new C.JPG")}},
        {QStringLiteral("a new shot written into an earlier file"),
         {QStringLiteral("new A.JPG"), QStringLiteral("into IMG_0000.JPG"), QStringLiteral("new C.JPG")}},
        {QStringLiteral("a new shot renamed over an earlier file"),
         {QStringLiteral("new A.JPG"), QStringLiteral("over IMG_0000.JPG"), QStringLiteral("new C.JPG")}}};
    for (const QString& mode : {QStringLiteral("copy"), QStringLiteral("link"), QStringLiteral("move")})
        for (const auto& shoot : shoots)
            QTest::newRow(qPrintable(shoot.first + QStringLiteral(", ") + mode)) << mode << shoot.second;
}

// Another machine writes the shots into a watched folder on a share; this machine writes nothing
// there, so the folder's events say nothing at all. The capture looks at the folder by itself while
// it waits for a picture: each shot is taken a few checks after it is written, in its cell, and the
// run ends by itself. A file that was there before is no picture, but a new shot under its name is.
void TestCaptureRunModes::shareWrittenByItsServer()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, writes);
    const QString convert = ToolTest::find(QStringLiteral("convert"));
    if (convert.isEmpty())
        SKIP_WITHOUT_TOOL("ImageMagick (convert) is not installed");
    SkewedClockShare share(0);
    if (!share.isMounted())
        QSKIP(qPrintable(QStringLiteral("No share can be mounted here: %1").arg(share.whyNot())));
    RowFolder row(QDir::tempPath() + QStringLiteral("/capturerun_share-XXXXXX"));
    QVERIFY(row.isValid());
    const QString folder = row.filePath(QStringLiteral("pictures"));
    const QString sources = row.filePath(QStringLiteral("sources"));
    // The watched folder as the server keeps it and as this machine sees it; the server writes a
    // shot that it renames over an earlier one in a folder of its own beside it.
    const QString server = share.folder() + QStringLiteral("/drop");
    const QString drop = share.path() + QStringLiteral("/drop");
    const QString elsewhere = share.folder() + QStringLiteral("/incoming");
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(sources) && QDir().mkpath(server) && QDir().mkpath(elsewhere));
    // An earlier object's shot, there before the capture.
    QVERIFY(!picture(convert, server + QStringLiteral("/IMG_0000.JPG"), 45, QStringLiteral("green-white")).isEmpty());
    QStringList names;
    QList<QByteArray> shots;
    for (int cell = 0; cell < writes.size(); ++cell) {
        names << writes.at(cell).section(QLatin1Char(' '), 1);
        shots << picture(convert, sources + QStringLiteral("/shot_%1.jpg").arg(cell), 60 + cell, QStringLiteral("red-blue"));
        QVERIFY(!shots.last().isEmpty());
    }

    // Longer than the test waits for a shot, so that a shot never taken shows in how the run ends.
    const int timeoutMs = BuildPace::limitMs(30000);
    // A few checks of a second each, generously.
    const int takenWithinMs = BuildPace::limitMs(10000);
    CaptureRun run(CaptureRunHome::environment(m_dir.path()));
    run.start(QStringList{QStringLiteral("--grid"), QStringLiteral("%1,1,1").arg(writes.size()), QStringLiteral("--watched"), drop}
              + modeArguments(mode) + QStringList{QStringLiteral("--timeout"), QString::number(timeoutMs), folder});
    QVERIFY2(run.waitFor(QStringLiteral("watching: ") + drop, 120000), qPrintable(run.ending()));
    for (int cell = 0; cell < writes.size(); ++cell) {
        const QString how = writes.at(cell).section(QLatin1Char(' '), 0, 0);
        const QString target = server + QLatin1Char('/') + names.at(cell);
        QVERIFY2(QFileInfo::exists(target) == (how != QLatin1String("new")), qPrintable(target));
        if (how == QLatin1String("over")) {
            const QString written = elsewhere + QLatin1Char('/') + names.at(cell);
            QVERIFY(writeWhole(written, shots.at(cell)));
            QCOMPARE(::rename(QFile::encodeName(written).constData(), QFile::encodeName(target).constData()), 0);
        } else {
            QVERIFY(writeWhole(target, shots.at(cell)));
        }
        if (!run.waitForWritten(cell + 1, takenWithinMs)) {
            run.waitForEnd(timeoutMs + 60000);
            QFAIL(qPrintable(QStringLiteral("'%1', written by the share's server, was not taken within %2 ms; ")
                                 .arg(names.at(cell))
                                 .arg(takenWithinMs)
                             + run.ending()));
        }
    }
    QVERIFY2(run.waitForEnd(BuildPace::limitMs(60000)), qPrintable(run.ending()));
    QVERIFY2(run.succeeded(), qPrintable(run.ending()));
    verifyCells(run, mode, drop, folder, names, shots);
}

void TestCaptureRunModes::earlierFileChangedAsTheCaptureBegins_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("change");   // what becomes of the earlier file before its first read:
                                           // "touch" (touch(1)), "chmod" (permissions 600), "link" (a
                                           // hard link outside the folder)

    for (const QString& mode : {QStringLiteral("copy"), QStringLiteral("link"), QStringLiteral("move")}) {
        QTest::newRow(qPrintable(QStringLiteral("touched, ") + mode)) << mode << QStringLiteral("touch");
        QTest::newRow(qPrintable(QStringLiteral("new permissions, then touched, ") + mode)) << mode << QStringLiteral("chmod");
    }
    QTest::newRow("a hard link outside the folder, then touched, copy") << QStringLiteral("copy") << QStringLiteral("link");
}

// A camera's folder of two thousand earlier shots, the last of them (by name) a picture that
// another program touches, gives new permissions or links elsewhere as the capture begins: before
// the capture has read what that file holds, which a library preloaded into the run
// (tests/renameatmoment.c) holds back until the change is made. Then it is touched again once the
// capture runs. Nothing was written into it: it is no picture of the run, stays as it was (also in
// mode Move), and the log says why; the four new shots are the four cells. The capture says that
// it waits while the files are read, and says "watching:" only after.
void TestCaptureRunModes::earlierFileChangedAsTheCaptureBegins()
{
    QFETCH(QString, mode);
    QFETCH(QString, change);
    const QString convert = ToolTest::find(QStringLiteral("convert"));
    const QString touch = ToolTest::find(QStringLiteral("touch"));
    if (convert.isEmpty() || touch.isEmpty())
        SKIP_WITHOUT_TOOL("ImageMagick (convert) or touch is not installed");
    // Two thousand files of 100 KiB, kept only where the row failed.
    RowFolder row(QDir::tempPath() + QStringLiteral("/capturerun_earlier-XXXXXX"));
    QVERIFY(row.isValid());
    const QString drop = row.filePath(QStringLiteral("drop"));
    const QString folder = row.filePath(QStringLiteral("pictures"));
    const QString sources = row.filePath(QStringLiteral("sources"));
    const QString outside = row.filePath(QStringLiteral("outside"));
    const QString gate = row.filePath(QStringLiteral("gate"));
    QVERIFY(QDir().mkpath(drop) && QDir().mkpath(folder) && QDir().mkpath(sources) && QDir().mkpath(outside));
    QByteArray bytes(100 * 1024, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / int(sizeof(quint32)));
    for (int shot = 0; shot < 1999; ++shot) {
        const QByteArray number = QByteArray::number(shot);
        QVERIFY(writeWhole(drop + QStringLiteral("/IMG_%1.JPG").arg(shot, 4, 10, QLatin1Char('0')),
                           bytes.left(bytes.size() - number.size()) + number));
    }
    const QString earlier = drop + QStringLiteral("/IMG_1999.JPG");
    const QByteArray earlierContent = picture(convert, earlier, 45, QStringLiteral("green-white"));
    QVERIFY(!earlierContent.isEmpty());
    QStringList names;
    QList<QByteArray> shots;
    for (int cell = 0; cell < 4; ++cell) {
        names << QStringLiteral("IMG_%1.JPG").arg(2000 + cell);
        shots << picture(convert, sources + QLatin1Char('/') + names.last(), 60 + cell, QStringLiteral("red-blue"));
        QVERIFY(!shots.last().isEmpty());
    }

    QProcessEnvironment environment = CaptureRunHome::environment(m_dir.path());
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(RENAME_PRELOAD));
    // Preloaded before a sanitizer's runtime, which is then not the first library.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    environment.insert(QStringLiteral("HOLD_OPEN"), earlier + QLatin1Char('|') + gate);
    const QString holding = QStringLiteral("renameatmoment: holding the open of ") + earlier;
    const QString watching = QStringLiteral("watching: ") + drop;
    const QString reading = QStringLiteral("message: Reading what the files that were in the watched folder before the capture hold");
    const QString read = QStringLiteral("message: The files that were in the watched folder before the capture are read.");
    CaptureRun run(environment);
    run.start(QStringList{QStringLiteral("--grid"), QStringLiteral("4,1,1"), QStringLiteral("--watched"), drop} + modeArguments(mode)
              + QStringList{QStringLiteral("--timeout"), QString::number(BuildPace::limitMs(60000)), folder});
    // The first read of the earlier file is held until the gate opens; the files count from
    // "watching:", which must wait for that read.
    QVERIFY2(run.waitUntil([&] { return run.output().contains(holding) || run.output().contains(watching); }, 120000),
             qPrintable(run.ending()));
    const bool heldFirst = !run.output().contains(watching);
    const QByteArray path = QFile::encodeName(earlier);
    const QString changed = change == QLatin1String("touch") ? QStringLiteral("touched")
                          : change == QLatin1String("chmod") ? QStringLiteral("given new permissions")
                                                             : QStringLiteral("linked outside the folder");
    if (change == QLatin1String("touch"))
        QCOMPARE(ToolTest::run(touch, {earlier}), 0);
    else if (change == QLatin1String("chmod"))
        QCOMPARE(::chmod(path.constData(), 0600), 0);
    else
        QCOMPARE(::link(path.constData(), QFile::encodeName(outside + QStringLiteral("/IMG_1999.JPG")).constData()), 0);
    // While the read is held, the capture says that it waits for it.
    if (heldFirst)
        QVERIFY2(run.waitUntil([&] { return run.output().contains(reading) || run.output().contains(watching); },
                               BuildPace::limitMs(30000)),
                 qPrintable(run.ending()));
    QVERIFY(writeWhole(gate, QByteArray()));
    QVERIFY2(run.waitFor(watching, 120000), qPrintable(run.ending()));
    QVERIFY2(run.waitFor(QStringLiteral("renameatmoment: let go the open of ") + earlier, 120000), qPrintable(run.ending()));
    // At any later moment of the run.
    QCOMPARE(ToolTest::run(touch, {earlier}), 0);
    for (int cell = 0; cell < 4; ++cell) {
        QVERIFY(writeWhole(drop + QLatin1Char('/') + names.at(cell), shots.at(cell)));
        QVERIFY2(run.waitForWritten(cell + 1, BuildPace::limitMs(30000)), qPrintable(run.ending()));
    }
    QVERIFY2(run.waitForEnd(BuildPace::limitMs(60000)), qPrintable(run.ending()));
    QVERIFY2(run.succeeded(), qPrintable(run.ending()));
    verifyCells(run, mode, drop, folder, names, shots);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(contentOf(earlier) == earlierContent,
             qPrintable(QStringLiteral("the earlier file, %1 as the capture began, does not hold what it held\n").arg(changed)
                        + run.ending()));
    const QString passedOver = QStringLiteral("message: The file '%1' was in the watched folder before the capture began; only its "
                                              "times or attributes changed since, nothing was written into it, so it is not taken.")
                                   .arg(earlier);
    QVERIFY2(run.output().count(passedOver) == 1, qPrintable(passedOver + QLatin1Char('\n') + run.ending()));
    const QString output = run.output();
    const int readingAt = output.indexOf(QRegularExpression(QRegularExpression::escape(reading)
                                                            + QStringLiteral(R"( \(\d+ still to read\): the capture begins once they are read\.)")));
    QVERIFY2(readingAt >= 0 && readingAt < output.indexOf(read) && output.indexOf(read) < output.indexOf(watching),
             qPrintable(run.ending()));
}

void TestCaptureRunModes::readThatDoesNotAnswerEndsAtTheTimeout_data()
{
    QTest::addColumn<QString>("what");   // the read that does not answer: "earlier" (what the file there before the
                                         // capture holds, read before "watching:"), "shot" (the whole read of the
                                         // first new shot)
    QTest::newRow("an earlier file's read") << QStringLiteral("earlier");
    QTest::newRow("a new shot's read") << QStringLiteral("shot");
}

// A read of a file in the watched folder that its file system does not answer (a server that
// stopped answering reads; played by the preloaded library, which holds the program's own open of
// the file until a gate the test never opens during the run): the run ends at its time-out with its
// line and exit status 1, whatever the read does; it does not wait for the read.
void TestCaptureRunModes::readThatDoesNotAnswerEndsAtTheTimeout()
{
    QFETCH(QString, what);
    const QString convert = ToolTest::find(QStringLiteral("convert"));
    if (convert.isEmpty())
        SKIP_WITHOUT_TOOL("ImageMagick (convert) is not installed");
    RowFolder row(QDir::tempPath() + QStringLiteral("/capturerun_held-XXXXXX"));
    QVERIFY(row.isValid());
    const QString drop = row.filePath(QStringLiteral("drop"));
    const QString folder = row.filePath(QStringLiteral("pictures"));
    const QString gate = row.filePath(QStringLiteral("gate"));
    QVERIFY(QDir().mkpath(drop) && QDir().mkpath(folder));
    const QString earlier = drop + QStringLiteral("/IMG_0000.JPG");
    QVERIFY(!picture(convert, earlier, 45, QStringLiteral("green-white")).isEmpty());
    const QString shot = drop + QStringLiteral("/NEW.JPG");
    const QByteArray shotBytes = picture(convert, row.filePath(QStringLiteral("NEW.JPG")), 60, QStringLiteral("red-blue"));
    QVERIFY(!shotBytes.isEmpty());
    const bool earlierRead = what == QLatin1String("earlier");
    const QString held = earlierRead ? earlier : shot;

    QProcessEnvironment environment = CaptureRunHome::environment(m_dir.path());
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(RENAME_PRELOAD));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    environment.insert(QStringLiteral("HOLD_OPEN"), held + QLatin1Char('|') + gate);
    // Well below the library's own limit of a minute for a held open.
    const int timeoutMs = 4000;
    CaptureRun run(environment);
    const auto letGo = qScopeGuard([&] {
        writeWhole(gate, QByteArray());
        run.waitForEnd(120000);
    });
    run.start({QStringLiteral("--grid"), QStringLiteral("1,1,1"), QStringLiteral("--watched"), drop, QStringLiteral("--timeout"),
               QString::number(timeoutMs), folder});
    const QString holding = QStringLiteral("renameatmoment: holding the open of ") + held;
    if (!earlierRead) {
        QVERIFY2(run.waitFor(QStringLiteral("watching: ") + drop, 120000), qPrintable(run.ending()));
        QVERIFY(writeWhole(shot, shotBytes));
    }
    QVERIFY2(run.waitFor(holding, 120000), qPrintable(run.ending()));
    QElapsedTimer sinceHeld;
    sinceHeld.start();
    // The time-out counts from the start or from "watching:": a few seconds after the open was
    // held at most, however loaded the machine, and far below the minute the open is held for.
    QVERIFY2(run.waitForEnd(timeoutMs + BuildPace::limitMs(15000)),
             qPrintable(QStringLiteral("still running %1 ms after the read was held; ").arg(sinceHeld.elapsed()) + run.ending()));
    QVERIFY2(!run.output().contains(QStringLiteral("renameatmoment: no gate came")), qPrintable(run.ending()));
    QVERIFY2(!run.succeeded(), qPrintable(run.ending()));
    const QString line = earlierRead ? QStringLiteral("capturerun: the files already in \"%1\" were not read within %2 ms").arg(drop).arg(timeoutMs)
                                     : QStringLiteral("capturerun: the image (1/1/1) got no whole picture from \"%1\" within %2 ms").arg(drop).arg(timeoutMs);
    QVERIFY2(run.output().contains(line), qPrintable(line + QLatin1Char('\n') + run.ending()));
    QVERIFY2(run.written().isEmpty(), qPrintable(run.ending()));
}

// A share whose server answers each stat, listing and lookup in 20 ms, a thousand earlier files in
// the watched folder: once the run waits for its picture, a shot the server writes under a new name
// is taken within a few checks, however many files a whole look at the folder asks.
void TestCaptureRunModes::slowShareOfManyFiles()
{
    const QString convert = ToolTest::find(QStringLiteral("convert"));
    if (convert.isEmpty())
        SKIP_WITHOUT_TOOL("ImageMagick (convert) is not installed");
    SkewedClockShare share(0);
    if (!share.isMounted())
        QSKIP(qPrintable(QStringLiteral("No share can be mounted here: %1").arg(share.whyNot())));
    RowFolder row(QDir::tempPath() + QStringLiteral("/capturerun_slow-XXXXXX"));
    QVERIFY(row.isValid());
    const QString folder = row.filePath(QStringLiteral("pictures"));
    const QString server = share.folder() + QStringLiteral("/drop");
    const QString drop = share.path() + QStringLiteral("/drop");
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(server));
    const QByteArray filler(10 * 1024, 'x');
    for (int i = 0; i < 1000; ++i)
        QVERIFY(writeWhole(server + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), filler));
    const QByteArray shot = picture(convert, row.filePath(QStringLiteral("S.JPG")), 60, QStringLiteral("red-blue"));
    QVERIFY(!shot.isEmpty());

    CaptureRun run(CaptureRunHome::environment(m_dir.path()));
    run.start({QStringLiteral("--grid"), QStringLiteral("1,1,1"), QStringLiteral("--watched"), drop, QStringLiteral("--timeout"),
               QString::number(BuildPace::limitMs(120000)), folder});
    QVERIFY2(run.waitFor(QStringLiteral("watching: ") + drop, 180000), qPrintable(run.ending()));
    QVERIFY2(run.waitFor(QStringLiteral("message: State: Download Image (1/1)"), 60000), qPrintable(run.ending()));
    QVERIFY2(share.setDelay(20), qPrintable(share.whyNot()));
    const auto fast = qScopeGuard([&share] { share.setDelay(0); });
    QVERIFY(writeWhole(server + QStringLiteral("/.S.JPG.part"), shot));
    QVERIFY(QFile::rename(server + QStringLiteral("/.S.JPG.part"), server + QStringLiteral("/S.JPG")));
    QElapsedTimer written;
    written.start();
    const int withinMs = BuildPace::limitMs(15000);
    QVERIFY2(run.waitForWritten(1, withinMs),
             qPrintable(QStringLiteral("not taken within %1 ms; ").arg(withinMs) + run.ending()));
    QVERIFY2(run.waitForEnd(BuildPace::limitMs(60000)), qPrintable(run.ending()));
    QVERIFY2(run.succeeded(), qPrintable(run.ending()));
    verifyCells(run, QStringLiteral("copy"), drop, folder, {QStringLiteral("S.JPG")}, {shot});
}

// The share's server goes while the run waits for its picture (the mount answers "Transport
// endpoint is not connected"): the log says once that the watched folder cannot be read, and why,
// and the run ends at its time-out with exit status 1.
void TestCaptureRunModes::shareWhoseServerWent()
{
    SkewedClockShare share(0);
    if (!share.isMounted())
        QSKIP(qPrintable(QStringLiteral("No share can be mounted here: %1").arg(share.whyNot())));
    RowFolder row(QDir::tempPath() + QStringLiteral("/capturerun_gone-XXXXXX"));
    QVERIFY(row.isValid());
    const QString folder = row.filePath(QStringLiteral("pictures"));
    const QString drop = share.path() + QStringLiteral("/drop");
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(share.folder() + QStringLiteral("/drop")));
    const int timeoutMs = 5000;
    CaptureRun run(CaptureRunHome::environment(m_dir.path()));
    run.start({QStringLiteral("--grid"), QStringLiteral("1,1,1"), QStringLiteral("--watched"), drop, QStringLiteral("--timeout"),
               QString::number(timeoutMs), folder});
    QVERIFY2(run.waitFor(QStringLiteral("message: State: Download Image (1/1)"), 120000), qPrintable(run.ending()));
    QVERIFY2(share.stopServer(), qPrintable(share.whyNot()));
    // A look the server had taken when it went fails with ECONNABORTED, the later ones with ENOTCONN.
    QStringList said;
    for (const int error : {ENOTCONN, ECONNABORTED})
        said << QStringLiteral("error: The watched folder '%1' cannot be read: %2. The capture looks at it again until it can.")
                    .arg(drop, QString::fromLocal8Bit(std::strerror(error)));
    QVERIFY2(run.waitUntil([&] { return run.output().contains(said.at(0)) || run.output().contains(said.at(1)); },
                           BuildPace::limitMs(10000)),
             qPrintable(said.join(QLatin1Char('\n')) + QLatin1Char('\n') + run.ending()));
    QVERIFY2(run.waitForEnd(timeoutMs + BuildPace::limitMs(15000)), qPrintable(run.ending()));
    QVERIFY2(!run.succeeded(), qPrintable(run.ending()));
    QCOMPARE(run.output().count(QStringLiteral("cannot be read")), 1);
    const QString line = QStringLiteral("capturerun: the image (1/1/1) got no whole picture from \"%1\" within %2 ms").arg(drop).arg(timeoutMs);
    QVERIFY2(run.output().contains(line), qPrintable(line + QLatin1Char('\n') + run.ending()));
}

// The watched folder goes (a share unmounted, the folder renamed) while the capture reads what the
// file already in it holds, which a library preloaded into the run (tests/renameatmoment.c) holds
// back until the folder is gone. The read finds no file, and "watching:" comes; then the run's
// start is refused, as the sequence says, and capturerun ends at once, long before its time-out:
// exit 1 with a line saying that the run could not begin, no cell named, no picture, no project.
void TestCaptureRunModes::runThatCannotBeginEndsAtOnce()
{
    RowFolder row(QDir::tempPath() + QStringLiteral("/capturerun_gone-XXXXXX"));
    QVERIFY(row.isValid());
    const QString drop = row.filePath(QStringLiteral("drop"));
    const QString folder = row.filePath(QStringLiteral("pictures"));
    const QString gate = row.filePath(QStringLiteral("gate"));
    QVERIFY(QDir().mkpath(drop) && QDir().mkpath(folder));
    const QString earlier = drop + QStringLiteral("/IMG_0001.JPG");
    QVERIFY(writeWhole(earlier, QByteArray(4096, 'e')));

    QProcessEnvironment environment = CaptureRunHome::environment(m_dir.path());
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(RENAME_PRELOAD));
    // Preloaded before a sanitizer's runtime, which is then not the first library.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    environment.insert(QStringLiteral("HOLD_OPEN"), earlier + QLatin1Char('|') + gate);
    CaptureRun run(environment);
    const int timeoutMs = BuildPace::limitMs(120000);
    run.start({QStringLiteral("--grid"), QStringLiteral("2,1,1"), QStringLiteral("--watched"), drop, QStringLiteral("--timeout"),
               QString::number(timeoutMs), folder});
    QVERIFY2(run.waitFor(QStringLiteral("renameatmoment: holding the open of ") + earlier, 120000), qPrintable(run.ending()));
    QVERIFY(!run.output().contains(QStringLiteral("watching: ")));
    QVERIFY(QDir().rename(drop, drop + QStringLiteral("_gone")));
    QVERIFY(writeWhole(gate, QByteArray()));
    // At once: well within the time-out the run would wait for a picture.
    QVERIFY2(run.waitForEnd(timeoutMs / 2), qPrintable(run.ending()));
    QVERIFY2(!run.succeeded(), qPrintable(run.ending()));
    QVERIFY2(run.ending().startsWith(QStringLiteral("capturerun exit 1;")), qPrintable(run.ending()));
    const QString output = run.output();
    const int watching = output.indexOf(QStringLiteral("watching: ") + drop);
    const int refused = output.indexOf(QStringLiteral("error: The watched folder '%1' does not exist.").arg(drop));
    const int couldNot = output.indexOf(QStringLiteral("capturerun: the run of row 1, state 1 could not begin"));
    QVERIFY2(watching >= 0 && watching < refused && refused < couldNot, qPrintable(run.ending()));
    QVERIFY2(!output.contains(QStringLiteral("got no whole picture")) && !output.contains(QStringLiteral("did not end in time")),
             qPrintable(run.ending()));
    QVERIFY(run.written().isEmpty());
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestCaptureRunModes)
#include "tst_capturerun_modes.moc"

// Project files passed on by someone else: documents that would crash the program or take the
// machine's memory are refused with an error and leave the project as it was; characters XML
// cannot hold never reach a saved file (checked with Python's expat, a reader we did not write);
// the import of older panorama projects reports its errors without widgets. Runs without a
// widget application, as the project model must.
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/core/TwProgress.h"
#include "BuildPace.h"
#include "ToolTestSupport.h"
#include "spindora/project/TwObjectProject.h"

#include "ProjectFileTestSupport.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using ProjectFileTest::readFile;
using ProjectFileTest::RecordingProgress;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList cellNames(const TwObjectProject& project)
{
    QStringList names;
    for (const TwObjectImagePtr& cell : project.images())
        names.append(cell->fileName());
    return names;
}

const char* const goodProject = R"(<?xml version="1.0" encoding="UTF-8"?>
<rotavueconfig>
  <object>
    <input>
      <type>images</type>
      <columns>3</columns>
      <images>
        <image><orderid>1,0,0,0</orderid><filename>pics/b.jpg</filename></image>
      </images>
    </input>
    <userdata><title>Teapot</title></userdata>
  </object>
</rotavueconfig>
)";

QByteArray projectText(const QByteArray& insideObject, const QByteArray& before = QByteArray())
{
    return before + "<rotavueconfig><object>" + insideObject + "</object></rotavueconfig>\n";
}

// A byte string with the NUL bytes it holds.
template <int size>
QByteArray bytes(const char (&text)[size])
{
    return QByteArray(text, size - 1);
}

QByteArray nesting(int depth)
{
    return QByteArray("<d>").repeated(depth) + QByteArray("</d>").repeated(depth);
}

// Expat without namespaces: exit code 0 when the file is well-formed XML.
const char* const expatScript = "import sys, xml.parsers.expat\n"
                                "p = xml.parsers.expat.ParserCreate()\n"
                                "p.ParseFile(open(sys.argv[1], 'rb'))\n";

// The child process of runningOutOfMemoryIsAnError: loads the file with its address space held to
// what it uses at start plus budget MiB, and prints the result and the error text.
const char* const loadChildVariable = "TST_PROJECTFILE_LOAD_CHILD";

long addressSpaceKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

int loadChild(int argc, char** argv, const QByteArray& arguments)
{
    QCoreApplication app(argc, argv);
    const QList<QByteArray> parts = arguments.split(';');
    const long start = addressSpaceKiB();
    if (parts.size() != 2 || start <= 0)
        return 2;
    const rlim_t limit = rlim_t(start + parts.at(1).toLong() * 1024) * 1024;
    const struct rlimit bound = {limit, limit};
    if (setrlimit(RLIMIT_AS, &bound) != 0)
        return 2;
    TwObjectProject project;
    const int result = project.load(QString::fromLocal8Bit(parts.at(0)), nullptr);
    std::printf("%d\n%s\n", result, project.errorString().toUtf8().constData());
    return 0;
}

} // namespace

class TestProjectFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileFilesAreRefused_data();
    void hostileFilesAreRefused();
    void hostileTextForSetXmlIsRefused();
    void invalidCharactersNeverReachTheFile_data();
    void invalidCharactersNeverReachTheFile();
    void documentEditedPastTheNodesSavesWellFormed();
    void obpImportErrorsNeedNoWidgets();
    void largestSequenceLoadsInSeconds();
    void settingsAmongManyElementsLoadInSeconds_data();
    void settingsAmongManyElementsLoadInSeconds();
    void derivedNodesCountTowardsTheLimit_data();
    void derivedNodesCountTowardsTheLimit();
    void runningOutOfMemoryIsAnError();

private:
    // Runs expat on the file; skips the test when python3 is missing.
    bool expatReads(const QString& path);
};

void TestProjectFile::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("tst_projectfile"));
    Q_INIT_RESOURCE(core);
}

bool TestProjectFile::expatReads(const QString& path)
{
    return ToolTest::run(QStringLiteral("python3"), {QStringLiteral("-c"), QLatin1String(expatScript), path}) == 0;
}

void TestProjectFile::hostileFilesAreRefused_data()
{
    // Empty content: "sparse" a sparse file just above the size limit, "fifo" a named pipe
    // without writer (opening it would block), "device" a device without end.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("special");
    QTest::addColumn<int>("result");

    // 42 KB that used to overflow the stack when the loaded document was turned back into text.
    QTest::newRow("6000 nested elements") << projectText(nesting(6000)) << QString() << -2;
    // 400 KB that used to expand to 10^10 characters and abort on an uncaught std::bad_alloc.
    QTest::newRow("entity of 100,000 characters referenced 100,000 times")
        << projectText("<userdata><title>" + QByteArray("&e;").repeated(100000) + "</title></userdata>",
                       "<!DOCTYPE rotavueconfig [<!ENTITY e \"" + QByteArray(100000, 'x') + "\">]>")
        << QString() << -2;
    QTest::newRow("external entity")
        << projectText("<userdata><title>&e;</title></userdata>",
                       "<!DOCTYPE rotavueconfig [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>")
        << QString() << -2;
    QTest::newRow("document type only") << projectText(QByteArray(), "<!DOCTYPE rotavueconfig>") << QString() << -2;
    QTest::newRow("one node more than the limit")
        << projectText(QByteArray("<a/>").repeated(int(TwObjectProject::maximumNodes) + 1)) << QString() << -2;
    // Under the depth limit, but written back with its indentation far beyond the size limit:
    // 600 chains 250 deep, 1 MB of file, write back as about 76 million characters.
    QTest::newRow("nesting that would write back too long")
        << projectText(nesting(250).repeated(600)) << QString() << -2;
    QTest::newRow("reference to a character XML cannot hold")
        << projectText("<userdata><title>a&#0;b</title></userdata>") << QString() << -2;
    QTest::newRow("larger than the size limit") << QByteArray() << "sparse" << -1;
    QTest::newRow("named pipe without writer") << QByteArray() << "fifo" << -1;
    QTest::newRow("device without end") << QByteArray() << "device" << -1;
}

void TestProjectFile::hostileFilesAreRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, special);
    QFETCH(int, result);

    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.rtvr"));
    QVERIFY(writeFile(good, goodProject));
    TwObjectProject project;
    QCOMPARE(project.load(good, nullptr), 0);
    project.image(2, 0)->setFileName(QStringLiteral("pics/unsaved.jpg"));
    const QString xmlBefore = project.toXml();
    const QStringList namesBefore = cellNames(project);
    const RtvConfigObject* configBefore = project.configuration();

    QString bad = dir.filePath(QStringLiteral("bad.rtvr"));
    if (special == QLatin1String("sparse")) {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(TwObjectProject::maximumFileSize + 1));
    } else if (special == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
    } else if (special == QLatin1String("device")) {
        bad = QStringLiteral("/dev/zero");
    } else {
        QVERIFY(writeFile(bad, content));
    }
    RecordingProgress progress;
    QCOMPARE(project.load(bad, &progress), result);
    QCOMPARE(progress.errors.size(), 1);
    QVERIFY2(progress.errors.first().startsWith(result == -2 ? QLatin1String("Error: ")
                                                             : QLatin1String("File can't be opened!")),
             qPrintable(progress.errors.first()));
    QCOMPARE(project.errorString(), progress.errors.first());

    QCOMPARE(project.projectFile(), good);
    QCOMPARE(project.configuration(), configBefore);
    QCOMPARE(cellNames(project), namesBefore);
    QCOMPARE(project.toXml(), xmlBefore);
    QVERIFY(project.isModified());
}

void TestProjectFile::hostileTextForSetXmlIsRefused()
{
    TwObjectProject project;
    QCOMPARE(project.setXml(QString::fromUtf8(goodProject)), 0);
    const QString before = project.toXml();
    QCOMPARE(project.setXml(QString::fromLatin1(projectText(nesting(6000)))), TwObjectProject::LoadXmlError);
    QVERIFY(!project.errorString().isEmpty());
    QCOMPARE(project.setXml(QString::fromLatin1(
                 projectText("&e;", "<!DOCTYPE rotavueconfig [<!ENTITY e \"x\">]>"))),
             TwObjectProject::LoadXmlError);
    QCOMPARE(project.toXml(), before);
    QCOMPARE(project.columns(), 3);
}

void TestProjectFile::invalidCharactersNeverReachTheFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("dropped");

    QTest::newRow("NUL in a value") << projectText(bytes("<userdata><title>Tea\0pot</title></userdata>"))
                                    << "Teapot" << 1;
    // Word's manual line break, pasted into a field.
    QTest::newRow("vertical tab in a value")
        << projectText("<userdata><title>Tea\x0bpot</title></userdata>") << "Teapot" << 1;
    QTest::newRow("control characters in unknown parts")
        << projectText("<vendor note='a\x01'>x\x03y<!-- \x1f --><?app \x02?></vendor><userdata><title>Teapot</title>"
                   "</userdata>")
        << "Teapot" << 4;
    QTest::newRow("U+FFFE in UTF-8") << projectText("<userdata><title>Tea\xef\xbf\xbepot</title></userdata>")
                                     << "Teapot" << 1;
}

void TestProjectFile::invalidCharactersNeverReachTheFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, title);
    QFETCH(int, dropped);

    // They are dropped where they enter: older writers stored them as they were, so such files
    // still load.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.rtvr"));
    QVERIFY(writeFile(path, content));
    TwObjectProject project;
    QCOMPARE(project.load(path, nullptr), 0);
    QCOMPARE(project.configuration()->userdata->title(), title);
    QCOMPARE(project.loadWarnings().size(), 1);
    QVERIFY2(project.loadWarnings().first().startsWith(QString::number(dropped)),
             qPrintable(project.loadWarnings().first()));
    QVERIFY(!project.isModified());

    const QString saved = dir.filePath(QStringLiteral("saved.rtvr"));
    QCOMPARE(project.save(saved, nullptr), 0);
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("python3 is not installed: the check with expat is skipped");
    QVERIFY2(expatReads(saved), readFile(saved).constData());
    TwObjectProject again;
    QCOMPARE(again.load(saved, nullptr), 0);
    QVERIFY(again.loadWarnings().isEmpty());
    QCOMPARE(again.toXml(), project.toXml());
}

void TestProjectFile::documentEditedPastTheNodesSavesWellFormed()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.rtvr"));
    QVERIFY(writeFile(path, goodProject));
    TwObjectProject project;
    QCOMPARE(project.load(path, nullptr), 0);

    // Code that writes into the document itself, not through a node's setters.
    QDomDocument& document = project.document();
    QDomElement note = document.createElement(QStringLiteral("note"));
    note.setAttribute(QStringLiteral("by"), QString::fromLatin1("a\0b", 3));
    note.appendChild(document.createTextNode(QString::fromLatin1("x\x01y", 3)));
    note.appendChild(document.createComment(QStringLiteral("a--b-")));
    note.appendChild(document.createCDATASection(QStringLiteral("c]]>d")));
    document.documentElement().firstChildElement().appendChild(note);

    QCOMPARE(project.save(QString(), nullptr), 0);
    const QByteArray bytes = readFile(path);
    QVERIFY(!bytes.contains('\0'));
    QVERIFY(!bytes.contains('\x01'));
    TwObjectProject again;
    QCOMPARE(again.load(path, nullptr), 0);
    const QDomElement back = again.document().documentElement().firstChildElement().firstChildElement(
        QStringLiteral("note"));
    QCOMPARE(back.attribute(QStringLiteral("by")), QStringLiteral("ab"));
    QCOMPARE(back.text(), QStringLiteral("xyc]]>d"));
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("python3 is not installed: the check with expat is skipped");
    QVERIFY2(expatReads(path), bytes.constData());
}

void TestProjectFile::obpImportErrorsNeedNoWidgets()
{
    QTemporaryDir dir;
    TwObjectProject project;
    QCOMPARE(project.load(QStringLiteral(":/resources/new_project.rtvr"), nullptr), 0);
    const QString before = project.toXml();

    // No message box: this program has no widget application, and a box would abort it.
    QCOMPARE(project.importObp(dir.filePath(QStringLiteral("missing.obp"))), -1);
    QVERIFY(project.errorString().contains(QLatin1String("missing.obp")));
    QVERIFY(project.projectFile().isEmpty());
    QCOMPARE(project.toXml(), before);
}

void TestProjectFile::largestSequenceLoadsInSeconds()
{
    // 150 bytes that used to keep the program busy for some 90 seconds: a fresh script engine
    // for each of a quarter of a million names.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sequence.rtvr"));
    QVERIFY(writeFile(path, projectText("<input><type>sequence</type><sequencepattern>'img_' + row + '_' + column"
                                        "</sequencepattern><columns>512</columns><rows>512</rows></input>")));
    TwObjectProject project;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(project.load(path, nullptr), 0);
    qInfo("loaded in %lld ms", clock.elapsed());
    QCOMPARE(project.imageCount(), 512 * 512);
    QCOMPARE(QFileInfo(project.image(3, 2)->fileName()).fileName(), QStringLiteral("img_2_3"));
    // On a slow machine the names may run out of time; then the window is told.
    if (QFileInfo(project.image(511, 511)->fileName()).fileName() != QLatin1String("img_511_511"))
        QVERIFY(!project.loadWarnings().isEmpty());
    QVERIFY2(clock.elapsed() < BuildPace::limitMs(45000), "the names of a grid must not take minutes");
}

void TestProjectFile::settingsAmongManyElementsLoadInSeconds_data()
{
    QTest::addColumn<QByteArray>("input");

    QTest::newRow("images") << QByteArray("<input><type>images</type><columns>256</columns><rows>256</rows></input>");
    QTest::newRow("sequence") << QByteArray("<input><type>sequence</type><sequencepattern>'p' + column"
                                            "</sequencepattern><columns>256</columns><rows>256</rows></input>");
}

void TestProjectFile::settingsAmongManyElementsLoadInSeconds()
{
    QFETCH(QByteArray, input);

    // A setting is found by scanning its element's children. With half a million elements beside
    // the settings of "object" and of the user data, reading the base path and the user data
    // once per cell made a load of 65536 cells scan some 10^11 elements.
    const QByteArray many = QByteArray("<x/>").repeated(500000);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.rtvr"));
    QVERIFY(writeFile(path, projectText(many + input + "<userdata>" + many + "</userdata>")));
    TwObjectProject project;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(project.load(path, nullptr), 0);
    qInfo("loaded in %lld ms", clock.elapsed());
    QCOMPARE(project.imageCount(), 65536);
    QCOMPARE(project.save(dir.filePath(QStringLiteral("copy/many.rtvr")), nullptr), -1);  // no such folder
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("copy")));
    QCOMPARE(project.save(dir.filePath(QStringLiteral("copy/many.rtvr")), nullptr), 0);
    qInfo("loaded and saved in %lld ms", clock.elapsed());
    QVERIFY2(clock.elapsed() < BuildPace::limitMs(60000), "a load must not take minutes");
}

void TestProjectFile::derivedNodesCountTowardsTheLimit_data()
{
    QTest::addColumn<QByteArray>("content");

    // Small files that the configuration tree and the grid would make many times larger.
    const int outputs = int(TwObjectProject::maximumNodes / 17) + 1;
    QTest::newRow("empty Flash outputs") << projectText("<output>" + QByteArray("<flash/>").repeated(outputs)
                                                        + "</output>");
    const int guides = int(TwObjectProject::maximumNodes / 2) + 1;
    QTest::newRow("empty guides") << projectText("<imageprocessing>" + QByteArray("<guide/>").repeated(guides)
                                                 + "</imageprocessing>");
    QTest::newRow("largest grid beside many elements")
        << projectText("<input><columns>512</columns><rows>512</rows></input>"
                       + QByteArray("<x/>").repeated(int(TwObjectProject::maximumNodes) - 6 * 512 * 512));
}

void TestProjectFile::derivedNodesCountTowardsTheLimit()
{
    QFETCH(QByteArray, content);

    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.rtvr"));
    QVERIFY(writeFile(good, goodProject));
    const QString bad = dir.filePath(QStringLiteral("bad.rtvr"));
    QVERIFY(writeFile(bad, content));
    TwObjectProject project;
    QCOMPARE(project.load(good, nullptr), 0);
    const QString before = project.toXml();
    QCOMPARE(project.load(bad, nullptr), TwObjectProject::LoadXmlError);
    QVERIFY2(project.errorString().contains(QString::number(TwObjectProject::maximumNodes)),
             qPrintable(project.errorString()));
    QCOMPARE(project.projectFile(), good);
    QCOMPARE(project.toXml(), before);
}

void TestProjectFile::runningOutOfMemoryIsAnError()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("the sanitizers reserve more address space than the bound leaves");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    QSKIP("the sanitizers reserve more address space than the bound leaves");
#endif
#endif
    // A million elements need some 250 MB; with less the load fails, at whatever allocation the
    // memory ran out, with an error and not an abort.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.rtvr"));
    QVERIFY(writeFile(path, projectText(QByteArray("<a/>").repeated(1000000))));
    int refused = 0;
    int loaded = 0;
    for (const int budgetMiB : {10, 40, 80, 120, 160, 200, 300, 1000}) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(loadChildVariable), path + QLatin1Char(';') + QString::number(budgetMiB));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAllStandardOutput();
        const QString row = QStringLiteral("budget %1 MiB: %2").arg(budgetMiB).arg(QString::fromUtf8(output));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(row));
        if (output.startsWith("0\n")) {
            ++loaded;
        } else {
            QVERIFY2(output.startsWith("-2\nError: ") || output.startsWith("-2\nThere is not enough memory"),
                     qPrintable(row));
            QVERIFY2(output.contains("memory"), qPrintable(row));
            ++refused;
        }
    }
    QVERIFY(refused > 0);
    QVERIFY(loaded > 0);
}

int main(int argc, char** argv)
{
    const QByteArray child = qgetenv(loadChildVariable);
    if (!child.isEmpty())
        return loadChild(argc, argv, child);
    QCoreApplication app(argc, argv);
    TestProjectFile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_projectfile.moc"

// The built program run offscreen with a table of command lines: batch export of a fixture
// project, a folder given as a droplet gives it, a count mismatch, projects that are missing, do
// not parse, are no projects or have no pictures or outputs, outputs that fail, bad switches,
// projects and folders exported once whose pictures then went or turned into no pictures;
// each with its exit status, standard error and files. Then the progress on standard error (as
// lines, as a bar on a terminal, silenced), and command lines run without a display; the pages of
// outputs without page names and outputs that would share a file (also through a linked folder)
// or write other pictures into one image folder or over the project's own files (also through
// symbolic links among the pictures, a numbered folder, a chain of links), one file under two of
// an output's names, names through a loop of links or more than the system follows, the player
// window of thin pictures, and control characters in the paths on standard output. Every run has its own home, settings and working folder.
#include "spindora/core/ProjectEnums.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinKeywords.h"

#include "SymbolicLinkChains.h"
#include "ToolTestSupport.h"
#include "platform/tests/FileSizeLimit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <memory>

namespace {

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writePicture(const QString& path, int shade, const QSize& size = QSize(64, 48))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(qRgb(shade, 100, 200 - shade));
    return image.save(path);
}

// A page that lists what the writer wrote.
const QByteArray pageTemplate = "<html><body>\n"
                                "<?tws\n"
                                "document.writeln('files=' + formvalue._tw_filelist.join(','));\n"
                                "?>\n"
                                "</body></html>\n";

// A page that names its output's own file.
const QByteArray moviePageTemplate = "<html><body>\n"
                                     "<?tws\n"
                                     "document.writeln('movie=' + outputfile);\n"
                                     "?>\n"
                                     "</body></html>\n";

// A page that names its skin script.
const QByteArray skinPageTemplate = "<html><body>\n"
                                    "<?tws\n"
                                    "document.writeln('skin=' + formvalue._tw_skin_script);\n"
                                    "?>\n"
                                    "</body></html>\n";

// A skin of its own for each project: a title naming the project and a row of pictures, each
// written as a file of its own by the export.
bool writeNamedSkin(const QString& path, const QString& title, int pictures)
{
    Skin skin;
    auto* text = new SkinElementText(&skin);
    text->setId(QStringLiteral("title"));
    text->setText(title);
    text->setWidth(200);
    text->setHeight(20);
    skin.rootElement()->appendChild(text);
    for (int i = 0; i < pictures; ++i) {
        auto* picture = new SkinElementImage(&skin);
        picture->setId(QStringLiteral("picture%1").arg(i));
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(qRgba(i * 8, 100, 200, 255));
        picture->setImage(image);
        picture->setX(i * 16);
        picture->setY(30);
        skin.rootElement()->appendChild(picture);
    }
    return skin.save(path) == 0;
}

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Every file below folder (links not followed) by its path, with its bytes.
void readFilesBelow(const QString& folder, QMap<QString, QByteArray>* files)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        files->insert(file.fileName(), file.readAll());
    }
}

// The files below folder are those of before, byte for byte; report tells what ran.
void verifyFilesBelow(const QString& folder, const QMap<QString, QByteArray>& before, const QString& report)
{
    QMap<QString, QByteArray> after;
    readFilesBelow(folder, &after);
    for (auto file = after.cbegin(); file != after.cend(); ++file)
        QVERIFY2(file.value() == before.value(file.key()), qPrintable(file.key() + QLatin1Char('\n') + report));
    QCOMPARE(after.keys(), before.keys());
}

} // namespace

class TestBatchProgram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void batchRuns_data();
    void batchRuns();
    void helpAndVersion();
    void batchWithoutDisplay();
    void withoutDisplay_data();
    void withoutDisplay();
    void progressLines();
    void progressBarOnTerminal();
    void quietRun();
    void fullDiskKeepsTheProject();
    void parallelProcesses();
    void parallelExportsIntoOneFolder();
    void debugCategories_data();
    void debugCategories();
    void controlCharactersInNames_data();
    void controlCharactersInNames();
    void controlCharactersInPageNames_data();
    void controlCharactersInPageNames();
    void outputsWriteFilesOfTheirOwn_data();
    void outputsWriteFilesOfTheirOwn();
    void imageFolderSharedOnlyByEqualPictures_data();
    void imageFolderSharedOnlyByEqualPictures();
    void projectFilesStayUntouched_data();
    void projectFilesStayUntouched();
    void missingPicturesRefused_data();
    void missingPicturesRefused();
    void sequenceTemplateOverAFolder();
    void linkedPicturesStayUntouched_data();
    void linkedPicturesStayUntouched();
    void tilesInAStoreKeepTheirFormat_data();
    void tilesInAStoreKeepTheirFormat();
    void defaultWindowOfThinPictures_data();
    void defaultWindowOfThinPictures();
    void sampleProject();
    void pictureDamagedWhileTheWriterWorks_data();
    void pictureDamagedWhileTheWriterWorks();

private:
    // A project of two cells over pictures of pictureSize in its folder (absolute names, pictures
    // the name of column "%1"), with the outputs of outputXml.
    bool writeProject(const QString& path, const QString& outputXml, bool withPictures = true,
                      const QSize& pictureSize = QSize(64, 48),
                      const QString& pictures = QStringLiteral("cell_%1.png"));
    // The program's environment: its home, configuration, data and state folders in the test's
    // folder, on the offscreen platform.
    QProcessEnvironment programEnvironment() const;
    // withoutDisplay: neither QT_QPA_PLATFORM nor a display in the environment. A fileSizeLimit
    // above 0 bounds the files the program may write, as a full disk does.
    Run run(const QStringList& arguments, bool withoutDisplay = false, int timeout = 240000, rlim_t fileSizeLimit = 0);
    QString path(const QString& name) const { return QDir::cleanPath(m_dir->filePath(name)); }
    // A copy of the bundled sample project in folder: its project file, skin and 36 frames.
    void copySample(const QString& folder);

    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_settingsText; // the settings file as init wrote it
    // Variables every run of the current test gets besides the program's environment.
    QProcessEnvironment m_extraEnvironment;
};

void TestBatchProgram::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    initSkinKeywordTables();
    initProjectEnumTables();
    QVERIFY(QFileInfo(QStringLiteral(SPINDORA_PROGRAM)).isExecutable());
}

void TestBatchProgram::init()
{
    m_extraEnvironment = QProcessEnvironment();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(writeBytes(path("templates/html5/normal.twt"), pageTemplate));
    // Written by Qt's own INI writer, as an earlier run of the program does: it puts the group
    // "general" under "[%General]", which the program must read back as "general".
    {
        QVERIFY(QDir().mkpath(path("home/.config/DrHaldor")));
        QSettings written(path("home/.config/DrHaldor/Spindora.conf"), QSettings::IniFormat);
        written.setValue(QStringLiteral("general/html/dir"), path("templates"));
        written.setValue(QStringLiteral("general/language"), QStringLiteral("en"));
        written.sync();
        QCOMPARE(written.status(), QSettings::NoError);
    }
    QFile settings(path("home/.config/DrHaldor/Spindora.conf"));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    m_settingsText = settings.readAll();
    QVERIFY(m_settingsText.contains("[%General]"));

    const QString good = QStringLiteral("<htmlcss><filename>out/movie.xml</filename></htmlcss>");
    QVERIFY(writeProject(path("good/p.rtvr"), good));
    QVERIFY(writeProject(path("template.rtvr"), good, false));
    QVERIFY(writeProject(path("notemplate/p.rtvr"),
                         "<htmlcss><filename>out/movie.xml</filename><html><template>missing.twt</template></html>"
                         "</htmlcss>"));
    QVERIFY(writeProject(path("blocked/p.rtvr"), good));
    // A file where the output folder should be.
    QVERIFY(writeBytes(path("blocked/out"), "not a folder"));
    QVERIFY(writeBytes(path("broken.rtvr"), "<rotavueconfig><object>"));
    // Well-formed XML, but a page that was named like a project.
    QVERIFY(writeBytes(path("page.rtvr"), "<html><body><p>A page</p></body></html>\n"));
    // Projects that take a QuickTime VR movie as their input: missing, or a file that is none.
    const QByteArray movieProject = "<rotavueconfig><object><filename>%1</filename><input><type>qtvr</type></input>"
                                    "<output><htmlcss><filename>out/movie.xml</filename></htmlcss></output>"
                                    "</object></rotavueconfig>";
    QVERIFY(writeBytes(path("movie/p.rtvr"), QByteArray(movieProject).replace("%1", "missing.mov")));
    QVERIFY(writeBytes(path("badmovie/p.rtvr"), QByteArray(movieProject).replace("%1", "garbage.mov")));
    QVERIFY(writeBytes(path("badmovie/garbage.mov"), QByteArray(5000, '\x7f')));
    // A grid without its image list, and a project without outputs.
    QVERIFY(writeBytes(path("nopictures/p.rtvr"),
                       "<rotavueconfig><object><input><type>images</type><columns>2</columns><rows>1</rows></input>"
                       "<output><htmlcss><filename>out/movie.xml</filename></htmlcss></output></object>"
                       "</rotavueconfig>"));
    QVERIFY(writeProject(path("nooutput/p.rtvr"), QString()));
    QVERIFY(writeProject(path("skinless/p.rtvr"),
                         "<htmlcss><filename>out/movie.xml</filename><skinfile>missing.twsk</skinfile></htmlcss>"));
    // What a camera writes, in capitals, with a preview that does not count.
    QVERIFY(writePicture(path("shots/DSC_0002.JPG"), 40));
    QVERIFY(writePicture(path("shots/dsc_0001.jpg"), 80));
    QVERIFY(writePicture(path("shots/dsc_0001.preview.jpg"), 80));
    QVERIFY(writePicture(path("fewshots/dsc_0001.jpg"), 80));
    QVERIFY(writeBytes(path("badshots/a.jpg"), "this is not a JPEG file"));
    QVERIFY(writePicture(path("badshots/b.jpg"), 80));
}

void TestBatchProgram::cleanup()
{
    if (QTest::currentTestFailed()) {
        m_dir->setAutoRemove(false);
        qWarning("Evidence kept in %s", qPrintable(m_dir->path()));
    }
}

bool TestBatchProgram::writeProject(const QString& projectPath, const QString& outputXml, bool withPictures,
                                    const QSize& pictureSize, const QString& pictures)
{
    const QString folder = QFileInfo(projectPath).absolutePath();
    TwObjectProject project;
    const QString xml = QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>2</columns>"
                                       "<rows>1</rows><states>1</states><animations>1</animations></input>"
                                       "<output>%1</output><basepath>.</basepath></object></rotavueconfig>")
                            .arg(outputXml);
    if (project.setXml(xml) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        const QString picture = folder + QLatin1Char('/') + pictures.arg(i);
        if (withPictures && !writePicture(picture, 60 * i, pictureSize))
            return false;
        project.imageAt(i)->setFileName(picture);
    }
    QDir().mkpath(folder);
    return project.save(projectPath, nullptr) == 0;
}

QProcessEnvironment TestBatchProgram::programEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), path("home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("home/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path("home/.local/share"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), path("home/.local/state"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString& name : m_extraEnvironment.keys())
        environment.insert(name, m_extraEnvironment.value(name));
    return environment;
}

Run TestBatchProgram::run(const QStringList& arguments, bool withoutDisplay, int timeout, rlim_t fileSizeLimit)
{
    QProcess process;
    QProcessEnvironment environment = programEnvironment();
    if (withoutDisplay) {
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QLatin1String(name));
    }
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_dir->path());
    {
        // The child takes the limit (and SIGXFSZ ignored) with it when it is forked here.
        std::unique_ptr<FileSizeLimit> limit;
        if (fileSizeLimit > 0) {
            limit = std::make_unique<FileSizeLimit>(fileSizeLimit);
            if (!limit->isActive())
                return Run();
        }
        process.start(QStringLiteral(SPINDORA_PROGRAM), arguments);
    }
    Run result;
    if (!process.waitForFinished(timeout)) {
        process.kill();
        process.waitForFinished(10000);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

void TestBatchProgram::batchRuns_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("succeeds");
    // Texts standard error must hold ("%D" stands for the test folder).
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QStringList>("absent");

    QTest::newRow("project exported")
        << QStringList{"-x", "%D/good/p.rtvr"} << true << QStringList{"Exporting %D/good/p.rtvr"}
        << QStringList{"good/p.html", "good/out/movie.xml", "good/out/images/img_0_0_0.jpg",
                       "good/out/images/img_0_0_1.jpg"}
        << QStringList{};
    QTest::newRow("droplet: project over a folder of camera files")
        << QStringList{"--createprojectfile", "-t", "%D/template.rtvr", "-x", "%D/shots"} << true << QStringList{}
        << QStringList{"shots/shots.rtvr", "shots/shots.html", "shots/out/movie.xml", "shots/out/images/img_0_0_1.jpg"}
        << QStringList{};
    QTest::newRow("droplet: folder count mismatch")
        << QStringList{"-t", "%D/template.rtvr", "-x", "%D/fewshots"} << false
        << QStringList{"%D/fewshots: error: Number of images in the folder (1) doesn't match the number of images in "
                       "the project (2)!"}
        << QStringList{} << QStringList{"fewshots/fewshots.html", "fewshots/out"};
    QTest::newRow("droplet: folder before -x is expanded into files")
        << QStringList{"-t", "%D/template.rtvr", "%D/fewshots", "-x"} << false
        << QStringList{"You need to provide a folder with images (%D/fewshots/dsc_0001.jpg)!"} << QStringList{}
        << QStringList{"fewshots/out"};
    QTest::newRow("missing project")
        << QStringList{"-x", "%D/nope.rtvr"} << false << QStringList{"%D/nope.rtvr: error: The project '%D/nope.rtvr'"}
        << QStringList{} << QStringList{};
    QTest::newRow("project that does not parse")
        << QStringList{"-x", "%D/broken.rtvr"} << false << QStringList{"%D/broken.rtvr: error: The project"}
        << QStringList{} << QStringList{};
    QTest::newRow("one failing, the next still exported")
        << QStringList{"-x", "%D/nope.rtvr", "%D/good/p.rtvr"} << false << QStringList{"%D/nope.rtvr: error:"}
        << QStringList{"good/p.html", "good/out/movie.xml"} << QStringList{};
    QTest::newRow("page template missing")
        << QStringList{"-x", "%D/notemplate/p.rtvr"} << false
        << QStringList{"%D/notemplate/p.rtvr: error:", "missing.twt"} << QStringList{"notemplate/out/movie.xml"}
        << QStringList{"notemplate/p.html"};
    QTest::newRow("output folder cannot be written")
        << QStringList{"-x", "%D/blocked/p.rtvr"} << false << QStringList{"%D/blocked/p.rtvr: error:"}
        << QStringList{} << QStringList{"blocked/p.html"};
    QTest::newRow("picture that does not decode")
        << QStringList{"-t", "%D/template.rtvr", "-x", "%D/badshots"} << false
        << QStringList{"%D/badshots: error:", "a.jpg"} << QStringList{} << QStringList{"badshots/badshots.html"};
    QTest::newRow("unknown switch") << QStringList{"--bogus", "-x", "%D/good/p.rtvr"} << false
                                    << QStringList{"Unknown option: --bogus", "--help"} << QStringList{}
                                    << QStringList{"good/p.html"};
    QTest::newRow("-t without its project")
        << QStringList{"-x", "%D/good/p.rtvr", "-t"} << false << QStringList{"-t"} << QStringList{}
        << QStringList{"good/p.html"};
    QTest::newRow("movie without a project")
        << QStringList{"-x", "%D/clip.mov"} << false << QStringList{"clip.mov"} << QStringList{} << QStringList{};
    QTest::newRow("page named like a project")
        << QStringList{"-x", "%D/page.rtvr"} << false << QStringList{"%D/page.rtvr: error:", "not a project file"}
        << QStringList{} << QStringList{"page.html", "out"};
    QTest::newRow("input movie missing")
        << QStringList{"-x", "%D/movie/p.rtvr"} << false
        << QStringList{"%D/movie/p.rtvr: error: The QuickTime VR movie \"%D/movie/missing.mov\" cannot be read:"}
        << QStringList{} << QStringList{"movie/p.html", "movie/out"};
    QTest::newRow("input movie that is no movie")
        << QStringList{"-x", "%D/badmovie/p.rtvr"} << false
        << QStringList{"%D/badmovie/p.rtvr: error: The QuickTime VR movie \"%D/badmovie/garbage.mov\" cannot be "
                       "read: it is not a QuickTime movie"}
        << QStringList{} << QStringList{"badmovie/p.html", "badmovie/out"};
    QTest::newRow("no image list")
        << QStringList{"-x", "%D/nopictures/p.rtvr"} << false
        << QStringList{"%D/nopictures/p.rtvr: error: The project '%D/nopictures/p.rtvr' names no pictures."}
        << QStringList{} << QStringList{"nopictures/p.html", "nopictures/out"};
    QTest::newRow("no outputs")
        << QStringList{"-x", "%D/nooutput/p.rtvr"} << false
        << QStringList{"%D/nooutput/p.rtvr: error: The project '%D/nooutput/p.rtvr' has no output to export."}
        << QStringList{} << QStringList{};
    QTest::newRow("no outputs wanted") << QStringList{"--nooutput", "-x", "%D/nooutput/p.rtvr"} << true
                                       << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("missing skin: exported without it, with a warning")
        << QStringList{"-x", "%D/skinless/p.rtvr"} << true << QStringList{"%D/skinless/p.rtvr: warning:", "missing.twsk"}
        << QStringList{"skinless/p.html", "skinless/out/movie.xml"} << QStringList{};
}

void TestBatchProgram::batchRuns()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, succeeds);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, written);
    QFETCH(QStringList, absent);
    for (QString& argument : arguments)
        argument.replace(QLatin1String("%D"), m_dir->path());
    const Run result = run(arguments);
    const QString report = QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(result.exitCode).arg(result.out, result.err);
    QVERIFY2(result.exitCode >= 0, qPrintable(report));
    QVERIFY2((result.exitCode == 0) == succeeds, qPrintable(report));
    if (!succeeds)
        QVERIFY2(!result.err.trimmed().isEmpty(), qPrintable(report));
    for (QString error : errors) {
        error.replace(QLatin1String("%D"), m_dir->path());
        QVERIFY2(result.err.contains(error), qPrintable(error + QStringLiteral("\nnot in\n") + report));
    }
    // A writer's failure is logged and reported: it shows once, as the error.
    const QRegularExpression warningLine(QStringLiteral("^.*: warning: (.*)$"), QRegularExpression::MultilineOption);
    for (auto it = warningLine.globalMatch(result.err); it.hasNext();) {
        const QString message = it.next().captured(1);
        QVERIFY2(!result.err.contains(QStringLiteral(": error: ") + message), qPrintable(report));
    }
    for (const QString& name : written)
        QVERIFY2(QFileInfo(path(name)).size() > 0, qPrintable(name + QLatin1Char('\n') + report));
    for (const QString& name : absent)
        QVERIFY2(!QFileInfo::exists(path(name)),
                 qPrintable(name + QLatin1Char('\n') + report));
    // Every page written is named on standard output, and only those; each comes from the template
    // folder the settings name ("general/html/dir"), not from the shipped templates.
    for (const QString& name : written) {
        if (!name.endsWith(QLatin1String(".html")))
            continue;
        QVERIFY2(result.out.contains(path(name)), qPrintable(report));
        QFile page(path(name));
        QVERIFY(page.open(QIODevice::ReadOnly));
        QVERIFY2(page.readAll().contains("files="), qPrintable(name));
    }
    // No temporary file is left beside what was written.
    QDirIterator it(m_dir->path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QVERIFY2(!file.contains(QLatin1String(".tmp")) && !QFileInfo(file).fileName().startsWith(QLatin1Char('.')),
                 qPrintable(file));
    }
}

void TestBatchProgram::helpAndVersion()
{
    const Run help = run({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.out.startsWith(QLatin1String("Usage: spindora")), qPrintable(help.out));
    QVERIFY(help.out.contains(QLatin1String("--createprojectfile")));
    const Run version = run({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringLiteral("VANTOR Spindora 1.3.0\n"));
}

// Batch runs, --help and --version need no display and no platform chosen for them.
void TestBatchProgram::batchWithoutDisplay()
{
    const Run batch = run({QStringLiteral("-x"), path("good/p.rtvr")}, true);
    QVERIFY2(batch.exitCode == 0, qPrintable(batch.err));
    QCOMPARE(batch.out, path("good/p.html") + QLatin1Char('\n'));
    const Run version = run({QStringLiteral("--version")}, true);
    QCOMPARE(version.exitCode, 0);
}

void TestBatchProgram::withoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::newRow("-x with nothing to export") << QStringList{"-x"} << 2 << "The option -x needs";
    QTest::newRow("-x with a project but no folder") << QStringList{"-x", "-t", "%D/template.rtvr"} << 2
                                                     << "The option -x needs";
    QTest::newRow("unknown option") << QStringList{"--bogus", "%D/good/p.rtvr"} << 2 << "Unknown option: --bogus";
    QTest::newRow("the window") << QStringList{"%D/good/p.rtvr"} << 1 << "The window needs a display";
    QTest::newRow("the window for a project given with -t") << QStringList{"-t", "%D/template.rtvr"} << 1
                                                            << "The window needs a display";
}

// What cannot run, or needs the window, says so and ends: no wait, no abort inside the toolkit.
void TestBatchProgram::withoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    for (QString& argument : arguments)
        argument.replace(QLatin1String("%D"), m_dir->path());
    const Run result = run(arguments, true, 60000);
    QVERIFY2(result.exitCode == exitCode, qPrintable(QStringLiteral("exit %1\n%2").arg(result.exitCode).arg(result.err)));
    QVERIFY2(result.err.startsWith(error), qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
}

// Standard error of a run that is no terminal: the project, each output and a line per step of
// the pictures, for the thumbnails and for the writer.
void TestBatchProgram::progressLines()
{
    const Run result = run({QStringLiteral("-x"), path("good/p.rtvr")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(result.out, path("good/p.html") + QLatin1Char('\n'));
    const QStringList lines = result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(!result.err.contains(QLatin1Char('\r')), qPrintable(result.err));
    QCOMPARE(lines.value(0), QStringLiteral("Exporting ") + path("good/p.rtvr"));
    QVERIFY2(lines.contains(QStringLiteral("  Exporting movie.xml (1/1)")), qPrintable(result.err));
    // Two pictures: a figure for each, read first (the thumbnails), then written by the output.
    const int output = lines.indexOf(QStringLiteral("  Exporting movie.xml (1/1)"));
    QVERIFY2(output > 0, qPrintable(result.err));
    QCOMPARE(lines.mid(1, output - 1),
             (QStringList{"    Loading Thumbnails 1/2 (50%)", "    Loading Thumbnails 2/2 (100%)"}));
    const QRegularExpression figure(QStringLiteral("^    \\S.* (\\d+)/(\\d+) \\((\\d+)%\\)$"));
    QSet<int> written;
    for (const QString& line : lines.mid(output + 1)) {
        const QRegularExpressionMatch match = figure.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        // The figures of the first stage after the output line are those of its pictures.
        if (match.captured(2) == figure.match(lines.value(output + 1)).captured(2))
            written.insert(match.captured(1).toInt());
    }
    QVERIFY2(written.contains(1) && written.contains(2), qPrintable(result.err));
}

// On a terminal the steps are a bar drawn in place, taken away before the next line and at the
// end; the lines of the project and its outputs stay.
void TestBatchProgram::progressBarOnTerminal()
{
    const QString python = ToolTest::find(QStringLiteral("python3"));
    if (python.isEmpty())
        SKIP_WITHOUT_TOOL("python3 is needed for the pseudo-terminal");
    // The program on a pseudo-terminal; everything it wrote comes back on standard output.
    const QString terminal = QStringLiteral(
        "import os, pty, sys\n"
        "pid, fd = pty.fork()\n"
        "if pid == 0:\n"
        "    os.execv(sys.argv[1], sys.argv[1:])\n"
        "out = b''\n"
        "while True:\n"
        "    try:\n"
        "        data = os.read(fd, 65536)\n"
        "    except OSError:\n"
        "        break\n"
        "    if not data:\n"
        "        break\n"
        "    out += data\n"
        "_, status = os.waitpid(pid, 0)\n"
        "sys.stdout.buffer.write(out)\n"
        "sys.exit(os.waitstatus_to_exitcode(status))\n");
    QProcess process;
    process.setProcessEnvironment(programEnvironment());
    process.setWorkingDirectory(m_dir->path());
    process.start(python, {QStringLiteral("-c"), terminal, QStringLiteral(SPINDORA_PROGRAM),
                                              QStringLiteral("-x"), path("good/p.rtvr")});
    QVERIFY(process.waitForFinished(240000));
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    QVERIFY2(process.exitCode() == 0, qPrintable(out + QString::fromLocal8Bit(process.readAllStandardError())));
    const QString shown = QString(out).replace(QLatin1Char('\r'), QLatin1String("<CR>")).replace(QChar(27), QLatin1String("<ESC>"));
    QVERIFY2(out.contains(QRegularExpression(QStringLiteral("\\r    Loading Thumbnails \\[#+\\.*\\] 2/2 \\(100%\\)"))),
             qPrintable(shown));
    QVERIFY2(out.contains(QStringLiteral("Exporting ") + path("good/p.rtvr")), qPrintable(shown));
    QVERIFY2(out.contains(QStringLiteral("\r\x1b[K  Exporting movie.xml (1/1)")), qPrintable(shown));
    // No bar is left behind: the last one was taken away before the page was named.
    const int lastBar = out.lastIndexOf(QStringLiteral("\r    "));
    QVERIFY2(out.indexOf(QStringLiteral("\r\x1b[K"), lastBar) > lastBar, qPrintable(shown));
    QVERIFY2(out.trimmed().endsWith(path("good/p.html")), qPrintable(shown));
}

// --quiet: no progress at all, the page still named; errors still shown.
void TestBatchProgram::quietRun()
{
    const Run good = run({QStringLiteral("--quiet"), QStringLiteral("-x"), path("good/p.rtvr")});
    QVERIFY2(good.exitCode == 0, qPrintable(good.err));
    QCOMPARE(good.out, path("good/p.html") + QLatin1Char('\n'));
    QCOMPARE(good.err, QString());
    const Run failing = run({QStringLiteral("--quiet"), QStringLiteral("-x"), path("nope.rtvr"), path("good/p.rtvr")});
    QCOMPARE(failing.exitCode, 1);
    QCOMPARE(failing.out, path("good/p.html") + QLatin1Char('\n'));
    const QStringList errors = failing.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(path("nope.rtvr") + QStringLiteral(": error: ")), qPrintable(failing.err));
}

// A project saved on a full disk (the file-size limit of the program stands in for it): the run
// fails and says why, and the project file stays as it was, with nothing beside it.
void TestBatchProgram::fullDiskKeepsTheProject()
{
    const QString project = path("nooutput/p.rtvr");
    QFile file(project);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    QVERIFY(before.size() > 200);
    const QStringList arguments{QStringLiteral("-x"), QStringLiteral("--createprojectfile"), QStringLiteral("--nooutput"),
                                project};
    const Run full = run(arguments, false, 240000, rlim_t(before.size() / 2));
    const QString report = QStringLiteral("exit %1\nstderr:\n%2").arg(full.exitCode).arg(full.err);
    QVERIFY2(full.exitCode > 0, qPrintable(report));
    QVERIFY2(full.err.contains(project + QStringLiteral(": error: The project file '%1' could not be written: ").arg(project)),
             qPrintable(report));
    QVERIFY2(full.err.contains(qt_error_string(EFBIG)), qPrintable(report));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    file.close();
    QCOMPARE(QDir(path("nooutput")).entryList({QStringLiteral("p.rtvr*")}, QDir::Files | QDir::Hidden),
             QStringList(QStringLiteral("p.rtvr")));
    // Without the limit the same run writes it.
    const Run good = run(arguments);
    QVERIFY2(good.exitCode == 0, qPrintable(good.err));
}

// One process per project at once, as a job runner starts them, all with the debug log in the
// same folder: every project exported, every log line whole, the settings still readable.
void TestBatchProgram::parallelProcesses()
{
    constexpr int count = 4;
    QProcessEnvironment environment = programEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("spindora.*.debug=true"));
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < count; ++i) {
        const QString project = path(QStringLiteral("many/p%1/p.rtvr").arg(i));
        QVERIFY(writeProject(project, QStringLiteral("<htmlcss><filename>out/movie.xml</filename></htmlcss>")));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(m_dir->path());
        process->start(QStringLiteral(SPINDORA_PROGRAM), {QStringLiteral("--debug"), QStringLiteral("-x"), project});
        processes.push_back(std::move(process));
    }
    for (int i = 0; i < count; ++i) {
        QProcess& process = *processes[size_t(i)];
        QVERIFY(process.waitForFinished(240000));
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 process.readAllStandardError().constData());
        QVERIFY(QFileInfo(path(QStringLiteral("many/p%1/p.html").arg(i))).size() > 0);
    }
    QFile log(path("rotavue.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    QVERIFY(lines.size() > count);
    QVERIFY(lines.last().isEmpty());
    int exports = 0;
    for (int i = 0; i < lines.size() - 1; ++i) {
        const QByteArray& line = lines.at(i);
        QVERIFY2(line.startsWith("Debug: ") || line.startsWith("Warning: ") || line.startsWith("Critical: "),
                 line.left(200).constData());
        if (line.startsWith("Debug: Export All:"))
            ++exports;
    }
    QCOMPARE(exports, count);
    // A batch run writes no settings.
    QFile settings(path("home/.config/DrHaldor/Spindora.conf"));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QCOMPARE(settings.readAll(), m_settingsText);
}

// Projects exported at once into one folder, as a job runner starts them ("parallel spindora -x
// ::: *.rtvr"): each page loads the skin script written for it, whatever runs beside it. One of
// them gets "skin.js", the others scripts of their own. Without the choice of the name and the
// writing of the script made one step across processes, two runs would both take "skin.js" and
// one page would show the other project's skin. Each round starts in an empty folder.
void TestBatchProgram::parallelExportsIntoOneFolder()
{
    constexpr int processes = 6;
    constexpr int rounds = 6;
    QVERIFY(writeBytes(path("templates/html5/skinpage.twt"), skinPageTemplate));
    for (int round = 0; round < rounds; ++round) {
        const QString folder = path(QStringLiteral("shared%1").arg(round));
        QStringList projects;
        for (int i = 0; i < processes; ++i) {
            const QString skin = QStringLiteral("%1/skin%2.twsk").arg(folder).arg(i);
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(writeNamedSkin(skin, QStringLiteral("Project number %1").arg(i), 12));
            const QString project = QStringLiteral("%1/p%2.rtvr").arg(folder).arg(i);
            QVERIFY(writeProject(project, QStringLiteral("<htmlcss><filename>p%1/movie.xml</filename><skinfile>%2</skinfile>"
                                                         "<html><filename>p%1.html</filename><template>skinpage.twt</template>"
                                                         "</html></htmlcss>")
                                              .arg(i)
                                              .arg(skin)));
            projects << project;
        }
        std::vector<std::unique_ptr<QProcess>> running;
        for (const QString& project : qAsConst(projects)) {
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(programEnvironment());
            process->setWorkingDirectory(m_dir->path());
            process->start(QStringLiteral(SPINDORA_PROGRAM), {QStringLiteral("--quiet"), QStringLiteral("-x"), project});
            running.push_back(std::move(process));
        }
        QSet<QString> scripts;
        for (int i = 0; i < processes; ++i) {
            QProcess& process = *running[size_t(i)];
            QVERIFY(process.waitForFinished(240000));
            QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                     process.readAllStandardError().constData());
        }
        for (int i = 0; i < processes; ++i) {
            const QString page = QStringLiteral("p%1.html").arg(i);
            QFile pageFile(folder + QLatin1Char('/') + page);
            QVERIFY(pageFile.open(QIODevice::ReadOnly));
            const QRegularExpressionMatch named =
                QRegularExpression(QStringLiteral("skin=(\\S+)")).match(QString::fromUtf8(pageFile.readAll()));
            QVERIFY2(named.hasMatch(), qPrintable(page));
            const QString script = named.captured(1);
            const QString where = QStringLiteral("round %1: %2 loads %3").arg(round).arg(page, script);
            QVERIFY2(!scripts.contains(script), qPrintable(where + QStringLiteral(", which another page loads too")));
            scripts.insert(script);
            QFile scriptFile(folder + QLatin1Char('/') + script);
            QVERIFY2(scriptFile.open(QIODevice::ReadOnly), qPrintable(where));
            const QByteArray code = scriptFile.readAll();
            QVERIFY2(code.contains("\n// Output: " + page.toUtf8() + '\n'), qPrintable(where));
            QVERIFY2(code.contains("Project number " + QByteArray::number(i)), qPrintable(where));
            for (int other = 0; other < processes; ++other)
                QVERIFY2(other == i || !code.contains("Project number " + QByteArray::number(other)),
                         qPrintable(where));
        }
        QVERIFY2(scripts.contains(QStringLiteral("skin.js")), qPrintable(QStringList(scripts.values()).join(' ')));
    }
}

// --debug turns the program's own debug messages on together with the log; rules given in
// QT_LOGGING_RULES still decide.
void TestBatchProgram::debugCategories_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("debugLines");
    QTest::newRow("--debug alone") << QString() << true;
    QTest::newRow("rules turn them off") << QStringLiteral("spindora.*.debug=false") << false;
}

void TestBatchProgram::debugCategories()
{
    QFETCH(QString, rules);
    QFETCH(bool, debugLines);
    const QString project = path(QStringLiteral("p/p.rtvr"));
    QVERIFY(writeProject(project, QStringLiteral("<htmlcss><filename>out/movie.xml</filename></htmlcss>")));
    QProcessEnvironment environment = programEnvironment();
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    if (!rules.isEmpty())
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_dir->path());
    process.start(QStringLiteral(SPINDORA_PROGRAM), {QStringLiteral("--debug"), QStringLiteral("-x"), project});
    QVERIFY(process.waitForFinished(240000));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAllStandardError().constData());
    QFile log(path("rotavue.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll().contains("Debug: Export All:"), debugLines);
}

void TestBatchProgram::controlCharactersInNames_data()
{
    QTest::addColumn<QString>("name");      // of the project file, in the test folder
    QTest::addColumn<QString>("escaped");   // as standard error, standard output and the log show it
    QTest::newRow("CR LF") << QStringLiteral("b\r\nerror: FORGED.rtvr") << QStringLiteral("b\\x0d\\x0aerror: FORGED.rtvr");
    QTest::newRow("LF") << QStringLiteral("b\nerror: FORGED.rtvr") << QStringLiteral("b\\x0aerror: FORGED.rtvr");
    QTest::newRow("CR") << QStringLiteral("b\rerror: FORGED.rtvr") << QStringLiteral("b\\x0derror: FORGED.rtvr");
    QTest::newRow("terminal escape") << QStringLiteral("b\x1b[2Kerror: FORGED.rtvr")
                                     << QStringLiteral("b\\x1b[2Kerror: FORGED.rtvr");
    QTest::newRow("line separator") << QStringLiteral("b\u2028error: FORGED.rtvr")
                                    << QStringLiteral("b\\u2028error: FORGED.rtvr");
}

// A file name cannot forge a line on standard error, standard output or in the debug log: what
// would break the line or steer the terminal is written as an escape, in the entry's line, its
// error, the log and the path of the page (which takes the project's name, "$n.html").
void TestBatchProgram::controlCharactersInNames()
{
    QFETCH(QString, name);
    QFETCH(QString, escaped);
    const QString good = path(name);
    QVERIFY(writeProject(good, QStringLiteral("<htmlcss><filename>out/movie.xml</filename></htmlcss>")));
    const QString missing = path(QStringLiteral("missing ") + name);
    const Run result = run({QStringLiteral("--debug"), QStringLiteral("-x"), good, missing});
    const QString report =
        QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(result.exitCode).arg(result.out, result.err);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(QFileInfo::exists(path(QString(name).replace(QLatin1String(".rtvr"), QLatin1String(".html")))),
             qPrintable(report));
    QCOMPARE(result.out, path(QString(escaped).replace(QLatin1String(".rtvr"), QLatin1String(".html"))) + QLatin1Char('\n'));
    QVERIFY2(result.err.contains(QStringLiteral("Exporting ") + path(escaped)), qPrintable(report));
    QVERIFY2(result.err.contains(path(QStringLiteral("missing ") + escaped) + QStringLiteral(": error: ")), qPrintable(report));
    QVERIFY2(!result.err.contains(QLatin1Char('\r')) && !result.err.contains(QChar(0x1b))
                 && !result.err.contains(QChar(0x2028)),
             qPrintable(report));
    const QStringList lines = result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines)
        QVERIFY2(!line.startsWith(QLatin1String("error: FORGED")), qPrintable(report));

    QFile log(path("rotavue.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(log.readAll());
    // The log names the entry (quoted messages in Qt's own escapes, the others in ours).
    QVERIFY2(text.contains(QStringLiteral("error: FORGED.rtvr")), qPrintable(text.left(2000)));
    const QStringList logLines = text.split(QLatin1Char('\n'));
    QVERIFY(logLines.last().isEmpty());
    for (int i = 0; i < logLines.size() - 1; ++i) {
        const QString& line = logLines.at(i);
        QVERIFY2(line.startsWith(QLatin1String("Debug: ")) || line.startsWith(QLatin1String("Warning: "))
                     || line.startsWith(QLatin1String("Critical: ")),
                 qPrintable(line.left(200)));
        QVERIFY2(!line.contains(QLatin1Char('\r')) && !line.contains(QChar(0x1b)) && !line.contains(QChar(0x2028)),
                 qPrintable(line.left(200)));
    }
}

void TestBatchProgram::controlCharactersInPageNames_data()
{
    QTest::addColumn<QByteArray>("stored");  // the page's name as the project file holds it
    QTest::addColumn<QString>("escaped");    // the name as standard output shows it
    QTest::newRow("CR LF") << QByteArray("x&#13;&#10;error: FORGED2.html") << QStringLiteral("x\\x0d\\x0aerror: FORGED2.html");
    QTest::newRow("LF") << QByteArray("x&#10;error: FORGED2.html") << QStringLiteral("x\\x0aerror: FORGED2.html");
    QTest::newRow("tab") << QByteArray("x&#9;FORGED2.html") << QStringLiteral("x\\x09FORGED2.html");
    QTest::newRow("next line") << QByteArray("x&#x85;error: FORGED2.html") << QStringLiteral("x\\x85error: FORGED2.html");
    QTest::newRow("paragraph separator") << QByteArray("x&#x2029;error: FORGED2.html")
                                         << QStringLiteral("x\\u2029error: FORGED2.html");
}

// A page named in the project file: standard output, which scripts read a page per line, shows
// its path escaped as standard error does, one line whatever the name holds.
void TestBatchProgram::controlCharactersInPageNames()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, escaped);
    const QString project = path("named/p.rtvr");
    QVERIFY(writeProject(project, QStringLiteral("<htmlcss><filename>out/movie.xml</filename><html><filename>PAGE"
                                                 "</filename></html></htmlcss>")));
    QFile file(project);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray xml = file.readAll();
    file.close();
    QCOMPARE(xml.count("PAGE"), 1);
    QVERIFY(writeBytes(project, xml.replace("PAGE", stored)));
    const Run result = run({QStringLiteral("-x"), project});
    const QString report =
        QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(result.exitCode).arg(result.out, result.err);
    QVERIFY2(result.exitCode == 0, qPrintable(report));
    QCOMPARE(result.out, path(QStringLiteral("named/") + escaped) + QLatin1Char('\n'));
    // The page itself has the name as stored.
    QCOMPARE(QDir(path("named")).entryList({QStringLiteral("x*")}, QDir::Files).size(), 1);
}

void TestBatchProgram::outputsWriteFilesOfTheirOwn_data()
{
    QTest::addColumn<QString>("outputs");
    // Each page written, in the order standard output names them, as "page:movie" (the movie the
    // page names, relative to the page); empty when the export is refused.
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QStringList>("errors");  // standard error must hold them ("%D" the project's folder)
    QTest::addColumn<QStringList>("links");   // symbolic links "name>target" made in the folder first

    QTest::newRow("two Flash and two QuickTime outputs without page names")
        << "<flash><filename>out/a.swf</filename></flash><flash><filename>out/b.swf</filename></flash>"
           "<qtvr><filename>out/a.mov</filename></qtvr><qtvr><filename>out/b.mov</filename></qtvr>"
        << QStringList{"p.html:out/a.swf", "p_2.html:out/b.swf", "p_3.html:out/a.mov", "p_4.html:out/b.mov"}
        << QStringList{} << QStringList{};
    QTest::newRow("a page without a name goes around a stored one")
        << "<flash><filename>out/a.swf</filename></flash>"
           "<qtvr><filename>out/a.mov</filename><html><filename>p.html</filename></html></qtvr>"
        << QStringList{"p_2.html:out/a.swf", "p.html:out/a.mov"} << QStringList{} << QStringList{};
    QTest::newRow("two outputs storing one page name")
        << "<flash><filename>out/a.swf</filename><html><filename>same.html</filename></html></flash>"
           "<htmlcss><filename>out/movie.xml</filename></htmlcss>"
           "<qtvr><filename>out/a.mov</filename><html><filename>same.html</filename></html></qtvr>"
        << QStringList{}
        << QStringList{"%D/p.rtvr: error: Two outputs would write the page \"%D/same.html\": output 1 "
                       "(\"%D/out/a.swf\") and output 3 (\"%D/out/a.mov\"). Give one of them a page name of its "
                       "own."}
        << QStringList{};
    QTest::newRow("two outputs writing one movie")
        << "<flash><filename>out/a.swf</filename></flash><flash><filename>out/a.swf</filename></flash>"
        << QStringList{}
        << QStringList{"%D/p.rtvr: error: Two outputs would write the file \"%D/out/a.swf\": output 1 "
                       "(\"%D/out/a.swf\") and output 2 (\"%D/out/a.swf\")."}
        << QStringList{};
    // The QuickTime page would replace the Flash page: "link" is the folder "out" (made by the
    // Flash output first).
    QTest::newRow("two pages that are one file through a linked folder")
        << "<flash><filename>out/m.swf</filename><html><filename>out/p.html</filename></html></flash>"
           "<qtvr><filename>link/m.mov</filename><html><filename>link/p.html</filename></html></qtvr>"
        << QStringList{}
        << QStringList{"%D/p.rtvr: error: Two outputs would write one page: \"%D/out/p.html\" of output 1 "
                       "(\"%D/out/m.swf\") and \"%D/link/p.html\" of output 2 (\"%D/link/m.mov\") are the same "
                       "file. Give one of them a page name of its own."}
        << QStringList{"link>out"};
    // The Flash movie's level tiles would replace the HTML5 output's pictures.
    QTest::newRow("level tiles named like another output's pictures")
        << "<htmlcss><filename>out/movie.xml</filename></htmlcss>"
           "<flash><filename>out/b.swf</filename><leveltileenabled>1</leveltileenabled>"
           "<leveltilefilename>images/img_0_0_%c.jpg</leveltilefilename><leveltile><width>40</width></leveltile>"
           "</flash>"
        << QStringList{}
        << QStringList{"%D/p.rtvr: error: Two outputs would write the file \"%D/out/images/img_0_0_0.jpg\": output 1 "
                       "(\"%D/out/movie.xml\") and output 2 (\"%D/out/b.swf\"). Give one of them a file name of its "
                       "own."}
        << QStringList{};
    QTest::newRow("pages in a linked folder and the folder it links to")
        << "<flash><filename>out/m.swf</filename><html><filename>out/p.html</filename></html></flash>"
           "<qtvr><filename>link/m.mov</filename><html><filename>link/q.html</filename></html></qtvr>"
        << QStringList{"out/p.html:m.swf", "link/q.html:m.mov"} << QStringList{}
        << QStringList{"link>out"};
}

// An export never writes one file for two outputs. Pages without a stored name get names of their
// own, as the project window names new outputs' pages; files two outputs would still share (a
// page name stored twice, one movie name) refuse the export before anything is written.
void TestBatchProgram::outputsWriteFilesOfTheirOwn()
{
    QFETCH(QString, outputs);
    QFETCH(QStringList, pages);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, links);
    QVERIFY(writeBytes(path("templates/flash/normal.twt"), moviePageTemplate));
    QVERIFY(writeBytes(path("templates/qtvr/normal.twt"), moviePageTemplate));
    QVERIFY(writeBytes(path("templates/html5/normal.twt"), moviePageTemplate));
    const QString folder = path("outputs");
    QVERIFY(writeProject(folder + QStringLiteral("/p.rtvr"), outputs));
    QStringList entries{"cell_0.png", "cell_1.png", "p.rtvr"};
    for (const QString& link : qAsConst(links)) {
        const QString name = link.section(QLatin1Char('>'), 0, 0);
        QVERIFY(QFile::link(link.section(QLatin1Char('>'), 1), folder + QLatin1Char('/') + name));
        entries << name;
    }
    entries.sort();
    const Run result = run({QStringLiteral("-x"), folder + QStringLiteral("/p.rtvr")});
    const QString report =
        QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(result.exitCode).arg(result.out, result.err);
    QCOMPARE(result.exitCode, errors.isEmpty() ? 0 : 1);
    for (QString error : errors)
        QVERIFY2(result.err.contains(error.replace(QLatin1String("%D"), folder)), qPrintable(error + "\n" + report));
    QStringList named;
    for (const QString& entry : qAsConst(pages)) {
        const QString page = folder + QLatin1Char('/') + entry.section(QLatin1Char(':'), 0, 0);
        named << page;
        QFile file(page);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(page + QLatin1Char('\n') + report));
        QVERIFY2(file.readAll().contains("movie=" + entry.section(QLatin1Char(':'), 1).toUtf8()),
                 qPrintable(page + QLatin1Char('\n') + report));
    }
    QCOMPARE(result.out, named.isEmpty() ? QString() : named.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // A refused export writes nothing at all (a link to a folder not made yet is listed as a system
    // entry).
    const QDir::Filters all = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden;
    if (!errors.isEmpty())
        QVERIFY2(QDir(folder).entryList(all, QDir::Name) == entries,
                 qPrintable(QDir(folder).entryList(all, QDir::Name).join(' ') + '\n' + report));
}

void TestBatchProgram::imageFolderSharedOnlyByEqualPictures_data()
{
    QTest::addColumn<QString>("second");  // settings of the second HTML5 output, beside the first
    QTest::addColumn<bool>("refused");

    QTest::newRow("a smaller player window and another quality")
        << "<windowwidth>160</windowwidth><quality>10</quality>" << true;
    QTest::newRow("another quality") << "<quality>10</quality>" << true;
    QTest::newRow("the same settings") << QString() << false;
    // Pictures of other names beside the first output's.
    QTest::newRow("PNG pictures of another quality") << "<imageformat>0</imageformat><quality>10</quality>" << false;
    QTest::newRow("an image folder of its own")
        << "<windowwidth>160</windowwidth><quality>10</quality><imagepath>images_b</imagepath>" << false;
}

// An HTML5 output added by hand beside an exported one, with the same image folder: where its
// pictures would differ the export is refused before anything is written and the first output's
// pictures stay as they were; with the same settings its pictures are the same bytes and both
// are exported, as older projects are.
void TestBatchProgram::imageFolderSharedOnlyByEqualPictures()
{
    QFETCH(QString, second);
    QFETCH(bool, refused);
    const QString folder = path("shared");
    const QString project = folder + QStringLiteral("/p.rtvr");
    const QString first =
        QStringLiteral("<htmlcss><filename>out/a.xml</filename><windowwidth>320</windowwidth></htmlcss>");
    QVERIFY(writeProject(project, first, true, QSize(320, 240)));
    const Run earlier = run({QStringLiteral("-x"), project});
    QVERIFY2(earlier.exitCode == 0, qPrintable(earlier.err));
    const QStringList pictures{"out/images/img_0_0_0.jpg", "out/images/img_0_0_1.jpg"};
    QMap<QString, QByteArray> before;
    for (const QString& picture : pictures) {
        QFile file(folder + QLatin1Char('/') + picture);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(picture));
        before.insert(picture, file.readAll());
    }
    QCOMPARE(QImage(folder + QStringLiteral("/out/images/img_0_0_0.jpg")).size(), QSize(320, 240));
    const QStringList images = QDir(folder + QStringLiteral("/out/images")).entryList(QDir::Files, QDir::Name);

    const QString both = first + QStringLiteral("<htmlcss><filename>out/b.xml</filename>%1</htmlcss>").arg(second);
    QVERIFY(writeProject(project, both, true, QSize(320, 240)));
    const Run result = run({QStringLiteral("-x"), project});
    const QString report =
        QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(result.exitCode).arg(result.out, result.err);
    QCOMPARE(result.exitCode, refused ? 1 : 0);
    for (const QString& picture : pictures) {
        QFile file(folder + QLatin1Char('/') + picture);
        QVERIFY2(file.open(QIODevice::ReadOnly) && file.readAll() == before.value(picture),
                 qPrintable(picture + QLatin1Char('\n') + report));
    }
    if (!refused) {
        QVERIFY2(QFileInfo::exists(folder + QStringLiteral("/out/b.xml")), qPrintable(report));
        QVERIFY2(!result.err.contains(QLatin1String(": error: ")), qPrintable(report));
        return;
    }
    const QString expected =
        QStringLiteral("%1: error: Two HTML5 outputs would write different pictures into the image folder "
                       "\"%2/out/images\": output 1 (\"%2/out/a.xml\") and output 2 (\"%2/out/b.xml\"). Give one "
                       "of them an image folder of its own")
            .arg(project, folder);
    QVERIFY2(result.err.contains(expected), qPrintable(report));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/out/b.xml")));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/p_2.html")));
    QCOMPARE(QDir(folder + QStringLiteral("/out/images")).entryList(QDir::Files, QDir::Name), images);
}

void TestBatchProgram::projectFilesStayUntouched_data()
{
    QTest::addColumn<QString>("outputs");   // of the project over the earlier export's pictures
    QTest::addColumn<QStringList>("links"); // symbolic links "name>target" made in the folder first
    QTest::addColumn<QString>("error");     // standard error holds it ("%D" the folder); empty: exported

    QTest::newRow("smaller pictures into the image folder they are in")
        << "<htmlcss><filename>out/a.xml</filename><windowwidth>160</windowwidth></htmlcss>" << QStringList{}
        << "%D/p.rtvr: error: The export would replace the project's own file \"%D/out/images/img_0_0_0.jpg\": "
           "output 1 (\"%D/out/a.xml\") writes it. Give the output an image folder of its own (Image Output Path).";
    QTest::newRow("the same through a linked folder")
        << "<htmlcss><filename>alias/a.xml</filename><windowwidth>160</windowwidth></htmlcss>"
        << QStringList{"alias>out"}
        << "%D/p.rtvr: error: The export would replace the project's own file \"%D/out/images/img_0_0_0.jpg\": "
           "\"%D/alias/images/img_0_0_0.jpg\" of output 1 (\"%D/alias/a.xml\") is the same file. Give the output an "
           "image folder of its own (Image Output Path).";
    QTest::newRow("a page named like the project file")
        << "<qtvr><filename>m.mov</filename><html><filename>p.rtvr</filename></html></qtvr>" << QStringList{}
        << "%D/p.rtvr: error: The export would replace the project's own file \"%D/p.rtvr\": output 1 "
           "(\"%D/m.mov\") writes it. Give the output a page name of its own.";
    QTest::newRow("an image folder of its own")
        << "<htmlcss><filename>out/a.xml</filename><windowwidth>160</windowwidth><imagepath>small</imagepath>"
           "</htmlcss>"
        << QStringList{} << QString();
}

// A user whose originals are gone makes a project of an earlier HTML5 export's pictures. Exporting
// it over those pictures, or over the project file, is refused before anything is written: exit 1,
// standard error naming the output and the file, and every file as it was, byte for byte.
void TestBatchProgram::projectFilesStayUntouched()
{
    QFETCH(QString, outputs);
    QFETCH(QStringList, links);
    QFETCH(QString, error);
    QVERIFY(writeBytes(path("templates/qtvr/normal.twt"), moviePageTemplate));
    const QString folder = path("reexport");
    const QString earlier = folder + QStringLiteral("/earlier.rtvr");
    QVERIFY(writeProject(earlier,
                         "<htmlcss><filename>out/a.xml</filename><windowwidth>320</windowwidth><quality>95</quality>"
                         "<html><enabled>0</enabled></html></htmlcss>",
                         true, QSize(320, 240)));
    const Run first = run({QStringLiteral("-x"), earlier});
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    for (const char* gone : {"earlier.rtvr", "cell_0.png", "cell_1.png"})
        QVERIFY(QFile::remove(folder + QLatin1Char('/') + QLatin1String(gone)));
    QVERIFY(writeProject(folder + QStringLiteral("/p.rtvr"), outputs, false, QSize(),
                         QStringLiteral("out/images/img_0_0_%1.jpg")));
    QCOMPARE(QImage(folder + QStringLiteral("/out/images/img_0_0_1.jpg")).size(), QSize(320, 240));
    for (const QString& link : qAsConst(links))
        QVERIFY(QFile::link(link.section(QLatin1Char('>'), 1),
                            folder + QLatin1Char('/') + link.section(QLatin1Char('>'), 0, 0)));
    QMap<QString, QByteArray> before;
    readFilesBelow(folder, &before);
    if (QTest::currentTestFailed())
        return;

    const Run result = run({QStringLiteral("-x"), folder + QStringLiteral("/p.rtvr")});
    const QString report =
        QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(result.exitCode).arg(result.out, result.err);
    QCOMPARE(result.exitCode, error.isEmpty() ? 0 : 1);
    for (const char* picture : {"out/images/img_0_0_0.jpg", "out/images/img_0_0_1.jpg"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(picture));
        QVERIFY2(file.open(QIODevice::ReadOnly) && file.readAll() == before.value(file.fileName()),
                 qPrintable(QLatin1String(picture) + QLatin1Char('\n') + report));
    }
    if (error.isEmpty()) {
        QCOMPARE(QImage(folder + QStringLiteral("/out/small/img_0_0_0.jpg")).size(), QSize(160, 120));
        return;
    }
    QVERIFY2(result.err.contains(QString(error).replace(QLatin1String("%D"), folder)), qPrintable(report));
    QCOMPARE(result.out, QString());
    verifyFilesBelow(folder, before, report);
}

void TestBatchProgram::missingPicturesRefused_data()
{
    QTest::addColumn<bool>("droplet");           // a folder of pictures under the template, else a project
    QTest::addColumn<QStringList>("gone");       // pictures removed after the first export
    QTest::addColumn<QStringList>("unreadable"); // pictures then holding text
    QTest::addColumn<QStringList>("emptied");    // pictures then of no bytes
    QTest::addColumn<QStringList>("errors");     // "%D" the folder of the pictures

    QTest::newRow("project: every picture moved away")
        << false << QStringList{"cell_0.png", "cell_1.png"} << QStringList{} << QStringList{}
        << QStringList{"%D/p.rtvr: error: 2 of the 2 cells of the project '%D/p.rtvr' have no picture."};
    QTest::newRow("project: one of two moved away")
        << false << QStringList{"cell_1.png"} << QStringList{} << QStringList{}
        << QStringList{"%D/p.rtvr: error: 1 of the 2 cells of the project '%D/p.rtvr' have no picture."};
    QTest::newRow("project: a picture that is no picture")
        << false << QStringList{} << QStringList{"cell_0.png"} << QStringList{}
        << QStringList{"%D/p.rtvr: error: The picture '%D/cell_0.png' cannot be read."};
    // A folder's pictures are those it lists: one that went is a count that does not match.
    QTest::newRow("droplet: every picture emptied")
        << true << QStringList{} << QStringList{} << QStringList{"a.jpg", "b.jpg"}
        << QStringList{"%D: error: The picture '%D/a.jpg' cannot be read.",
                       "%D: error: The picture '%D/b.jpg' cannot be read."};
    QTest::newRow("droplet: one of two that is no picture")
        << true << QStringList{} << QStringList{"b.jpg"} << QStringList{}
        << QStringList{"%D: error: The picture '%D/b.jpg' cannot be read."};
}

// A project, or a folder of pictures under a template, exported once, whose pictures then went or
// turned into something that is no picture: the next run refuses with exit 1, standard error
// naming what is missing, and every file as it was, byte for byte (no empty frame over a good one).
void TestBatchProgram::missingPicturesRefused()
{
    QFETCH(bool, droplet);
    QFETCH(QStringList, gone);
    QFETCH(QStringList, unreadable);
    QFETCH(QStringList, emptied);
    QFETCH(QStringList, errors);
    const QString folder = path("shots2");
    QStringList arguments{QStringLiteral("-x"), folder + QStringLiteral("/p.rtvr")};
    if (droplet) {
        QVERIFY(writePicture(folder + QStringLiteral("/a.jpg"), 20));
        QVERIFY(writePicture(folder + QStringLiteral("/b.jpg"), 90));
        arguments = QStringList{QStringLiteral("--createprojectfile"), QStringLiteral("-t"), path("template.rtvr"),
                                QStringLiteral("-x"), folder};
    } else {
        QVERIFY(writeProject(folder + QStringLiteral("/p.rtvr"),
                             "<htmlcss><filename>out/movie.xml</filename></htmlcss>"
                             "<qtvr><filename>out/movie.mov</filename><html><enabled>0</enabled></html></qtvr>"));
    }
    const Run first = run(arguments);
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    for (const char* written : {"out/movie.xml", "out/images/img_0_0_1.jpg"})
        QVERIFY2(QFileInfo(folder + QLatin1Char('/') + QLatin1String(written)).size() > 0, written);
    for (const QString& name : qAsConst(gone))
        QVERIFY(QFile::remove(folder + QLatin1Char('/') + name));
    for (const QString& name : qAsConst(unreadable))
        QVERIFY(writeBytes(folder + QLatin1Char('/') + name, "no picture"));
    for (const QString& name : qAsConst(emptied))
        QVERIFY(writeBytes(folder + QLatin1Char('/') + name, QByteArray()));
    QMap<QString, QByteArray> before;
    readFilesBelow(folder, &before);
    if (QTest::currentTestFailed())
        return;

    const Run result = run(arguments);
    const QString report =
        QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(result.exitCode).arg(result.out, result.err);
    QVERIFY2(result.exitCode == 1, qPrintable(report));
    for (const QString& error : qAsConst(errors))
        QVERIFY2(result.err.contains(QString(error).replace(QLatin1String("%D"), folder)), qPrintable(report));
    QCOMPARE(result.out, QString());
    verifyFilesBelow(folder, before, report);
}

// A droplet whose template is an image sequence names its cells from the dropped folder: the
// folder's pictures are exported, not the template's own, and the project written there finds them.
void TestBatchProgram::sequenceTemplateOverAFolder()
{
    const QByteArray sequence = "<rotavueconfig><object><basepath>pics</basepath><input><type>sequence</type>"
                                "<columns>2</columns><rows>1</rows><states>1</states><animations>1</animations>"
                                "<sequencepattern>'shot_' + column + '.jpg'</sequencepattern></input>"
                                "<output><htmlcss><filename>out/movie.xml</filename></htmlcss></output>"
                                "</object></rotavueconfig>";
    QVERIFY(writeBytes(path("seqtemplate/t.rtvr"), sequence));
    const int templateShade = 200;
    const int shades[] = {20, 120};
    for (int column = 0; column < 2; ++column) {
        QVERIFY(writePicture(path("seqtemplate/pics/shot_%1.jpg").arg(column), templateShade));
        QVERIFY(writePicture(path("seqshots/shot_%1.jpg").arg(column), shades[column]));
    }
    const Run result = run({QStringLiteral("--createprojectfile"), QStringLiteral("-t"), path("seqtemplate/t.rtvr"),
                            QStringLiteral("-x"), path("seqshots")});
    const QString report = QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(result.exitCode).arg(result.out, result.err);
    QVERIFY2(result.exitCode == 0, qPrintable(report));
    for (int column = 0; column < 2; ++column) {
        const QImage frame(path("seqshots/out/images/img_0_0_%1.jpg").arg(column));
        QVERIFY2(!frame.isNull(), qPrintable(report));
        // Through JPEG twice: the shade within a few levels, far from the template's.
        const int red = qRed(frame.pixel(frame.width() / 2, frame.height() / 2));
        QVERIFY2(qAbs(red - shades[column]) <= 12,
                 qPrintable(QStringLiteral("frame %1: red %2, the folder's picture has %3, the template's %4")
                                .arg(column)
                                .arg(red)
                                .arg(shades[column])
                                .arg(templateShade)));
    }
    TwObjectProject written;
    QCOMPARE(written.load(path("seqshots/seqshots.rtvr"), nullptr), 0);
    for (int column = 0; column < 2; ++column)
        QCOMPARE(QFileInfo(written.imageAt(column)->absoluteFilename()).canonicalFilePath(),
                 QFileInfo(path("seqshots/shot_%1.jpg").arg(column)).canonicalFilePath());
}

void TestBatchProgram::linkedPicturesStayUntouched_data()
{
    QTest::addColumn<QString>("outputs");
    QTest::addColumn<QString>("originals");   // the pictures, "%1" the column
    QTest::addColumn<QString>("cells");       // the names the project reads them by
    QTest::addColumn<QStringList>("links");   // "name>target", made for each column where "%1" is in it
    QTest::addColumn<QStringList>("earlier"); // pictures an earlier export left
    QTest::addColumn<QString>("error");       // standard error holds it ("%D" the folder)

    const QString html5 = "<htmlcss><filename>out/a.xml</filename><windowwidth>160</windowwidth><quality>90</quality>"
                          "<html><enabled>0</enabled></html></htmlcss>";
    const QString folderHint = " Give the output an image folder of its own (Image Output Path).";
    QTest::newRow("pictures that are links named like the HTML5 pictures")
        << html5 << "out/orig/shot_%1.jpg" << "out/images/img_0_0_%1.jpg"
        << QStringList{"out/images/img_0_0_%1.jpg>../orig/shot_%1.jpg"} << QStringList{}
        << "%D/p.rtvr: error: The export would replace the project's own file \"%D/out/images/img_0_0_0.jpg\": "
           "output 1 (\"%D/out/a.xml\") writes it."
               + folderHint;
    QTest::newRow("level tiles named like linked source frames")
        << "<htmlcss><filename>out/a.xml</filename><leveltileenabled>1</leveltileenabled>"
           "<leveltilefilename>frames/frame_%c.jpg</leveltilefilename><leveltile><width>160</width></leveltile>"
           "<html><enabled>0</enabled></html></htmlcss>"
        << "out/orig/shot_%1.jpg" << "out/frames/frame_%1.jpg"
        << QStringList{"out/frames/frame_%1.jpg>../orig/shot_%1.jpg"} << QStringList{}
        << "%D/p.rtvr: error: The export would replace the project's own file \"%D/out/frames/frame_0.jpg\": "
           "output 1 (\"%D/out/a.xml\") writes it. Give the output a tile name of its own.";
    QTest::newRow("pictures of the image folder that are links out of the output folder")
        << html5 << "orig/shot_%1.jpg" << "orig/shot_%1.jpg"
        << QStringList{"out/images/img_0_0_%1.jpg>../../orig/shot_%1.jpg"} << QStringList{}
        << "%D/p.rtvr: error: The export would replace the project's own file \"%D/orig/shot_0.jpg\": "
           "\"%D/out/images/img_0_0_0.jpg\" of output 1 (\"%D/out/a.xml\") is the same file."
               + folderHint;
    QTest::newRow("Flash level tiles in a numbered folder that links to the pictures")
        << "<flash><filename>out/a.swf</filename><leveltileenabled>1</leveltileenabled>"
           "<leveltilefilename>t%c/frame_0.jpg</leveltilefilename><leveltile><width>160</width></leveltile>"
           "<html><enabled>0</enabled></html></flash>"
        << "frames/frame_%1.jpg" << "frames/frame_%1.jpg" << QStringList{"out/t0>../frames"} << QStringList{}
        << "%D/p.rtvr: error: The export would replace the project's own file \"%D/frames/frame_0.jpg\": "
           "\"%D/out/t0/frame_0.jpg\" of output 1 (\"%D/out/a.swf\") is the same file. Give the output a tile name "
           "of its own.";
    QTest::newRow("a picture 41 links away from the project's")
        << html5 << "orig/shot_%1.jpg" << "orig/shot_%1.jpg"
        << LinkTest::linkChain(41, "out/images/img_0_0_0.jpg", "../../orig/shot_0.jpg") << QStringList{}
        << "%D/p.rtvr: error: The export cannot write \"%D/out/images/img_0_0_0.jpg\" of output 1 "
           "(\"%D/out/a.xml\"): more than 40 symbolic links lead to it, more than the system follows in one path."
               + folderHint;
    // As a tool that replaces equal files by links leaves an earlier export.
    QTest::newRow("a picture that links to another picture of the output")
        << html5 << "orig/shot_%1.jpg" << "orig/shot_%1.jpg" << QStringList{"out/images/img_0_0_1.jpg>img_0_0_0.jpg"}
        << QStringList{"out/images/img_0_0_0.jpg"}
        << "%D/p.rtvr: error: Two names of output 1 (\"%D/out/a.xml\") are one file: "
           "\"%D/out/images/img_0_0_0.jpg\" and \"%D/out/images/img_0_0_1.jpg\". The export would write one over the "
           "other."
               + folderHint;
    QTest::newRow("two pictures of the output that link to each other")
        << html5 << "orig/shot_%1.jpg" << "orig/shot_%1.jpg"
        << QStringList{"out/images/img_0_0_0.jpg>img_0_0_1.jpg", "out/images/img_0_0_1.jpg>img_0_0_0.jpg"}
        << QStringList{}
        << "%D/p.rtvr: error: The export cannot write \"%D/out/images/img_0_0_0.jpg\" of output 1 "
           "(\"%D/out/a.xml\"): the symbolic link \"%D/out/images/img_0_0_0.jpg\" is part of a loop."
               + folderHint;
    QTest::newRow("a picture of the output that links to nothing")
        << html5 << "orig/shot_%1.jpg" << "orig/shot_%1.jpg" << QStringList{"out/images/img_0_0_1.jpg>gone.jpg"}
        << QStringList{}
        << "%D/p.rtvr: error: The export would write \"%D/out/images/img_0_0_1.jpg\" of output 1 "
           "(\"%D/out/a.xml\") through the dangling symbolic link \"%D/out/images/img_0_0_1.jpg\", which points to "
           "nothing."
               + folderHint;
}

// A project whose pictures are symbolic links named like the files its output writes (or whose
// output's names are links to its pictures, a folder of them numbered or not, through as many
// links as the system follows), or whose output has two names that are one file or a name no file
// can be written through (more links than the system follows, a loop), is refused before anything
// is written: exit 1, standard error naming the output and the file, no configuration file, the
// links as they were and the pictures they lead to byte for byte (cmp against copies made before).
void TestBatchProgram::linkedPicturesStayUntouched()
{
    QFETCH(QString, outputs);
    QFETCH(QString, originals);
    QFETCH(QString, cells);
    QFETCH(QStringList, links);
    QFETCH(QStringList, earlier);
    QFETCH(QString, error);
    const QString folder = path("linked");
    QVERIFY(writeProject(folder + QStringLiteral("/p.rtvr"), outputs, false, QSize(), cells));
    for (int i = 0; i < 2; ++i) {
        const QString original = folder + QLatin1Char('/') + originals.arg(i);
        QVERIFY(writePicture(original, 60 * i, QSize(320, 240)));
        QVERIFY(QDir().mkpath(path("copies")));
        QVERIFY(QFile::copy(original, path(QStringLiteral("copies/%1.jpg").arg(i))));
    }
    for (const QString& picture : qAsConst(earlier))
        QVERIFY(writePicture(folder + QLatin1Char('/') + picture, 30, QSize(160, 120)));
    // Each link by its name.
    QStringList made;
    for (const QString& link : qAsConst(links)) {
        const bool each = link.contains(QLatin1String("%1"));
        for (int i = 0; i < (each ? 2 : 1); ++i) {
            const QString spec = each ? link.arg(i) : link;
            const QString name = folder + QLatin1Char('/') + spec.section(QLatin1Char('>'), 0, 0);
            QVERIFY(QDir().mkpath(QFileInfo(name).absolutePath()));
            QVERIFY2(QFile::link(spec.section(QLatin1Char('>'), 1), name), qPrintable(name));
            made << name;
        }
    }
    for (int i = 0; i < 2; ++i)
        QCOMPARE(QImage(folder + QLatin1Char('/') + cells.arg(i)).size(), QSize(320, 240));
    QMap<QString, QByteArray> before;
    readFilesBelow(folder, &before);
    if (QTest::currentTestFailed())
        return;

    const Run result = run({QStringLiteral("-x"), folder + QStringLiteral("/p.rtvr")});
    const QString report =
        QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(result.exitCode).arg(result.out, result.err);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(QString(error).replace(QLatin1String("%D"), folder)), qPrintable(report));
    QCOMPARE(result.out, QString());
    QVERIFY2(!QFileInfo::exists(folder + QStringLiteral("/out/a.xml")), qPrintable(report));
    for (const QString& link : qAsConst(made))
        QVERIFY2(QFileInfo(link).isSymLink(), qPrintable(link + QLatin1Char('\n') + report));
    const QString cmp = ToolTest::find(QStringLiteral("cmp"));
    if (cmp.isEmpty())
        WARN_WITHOUT_TOOL("cmp is needed to compare the pictures independently");
    for (int i = 0; i < 2 && !cmp.isEmpty(); ++i) {
        QProcess compare;
        compare.start(cmp,
                      {path(QStringLiteral("copies/%1.jpg").arg(i)), folder + QLatin1Char('/') + originals.arg(i)});
        QVERIFY(compare.waitForFinished(30000));
        QVERIFY2(compare.exitStatus() == QProcess::NormalExit && compare.exitCode() == 0,
                 qPrintable(QString::fromLocal8Bit(compare.readAll()) + report));
    }
    verifyFilesBelow(folder, before, report);
}

void TestBatchProgram::tilesInAStoreKeepTheirFormat_data()
{
    QTest::addColumn<QString>("suffix"); // of the tile names
    QTest::addColumn<QString>("store");  // the file a tile is moved to, "%1" its bytes' hash
    QTest::addColumn<int>("links");      // how many links lead from the tile's name to it
    QTest::addColumn<QString>("type");   // what the file tool reads in it

    QTest::newRow("PNG tiles in a store named by content") << "png" << "store/%1" << 1 << "image/png";
    QTest::newRow("JPEG tiles in a store named by content") << "jpg" << "store/%1" << 1 << "image/jpeg";
    QTest::newRow("PNG tiles in store files named .jpg") << "png" << "store/%1.jpg" << 1 << "image/png";
    QTest::newRow("JPEG tiles in store files named .png") << "jpg" << "store/%1.png" << 1 << "image/jpeg";
    QTest::newRow("PNG tiles through chains of links") << "png" << "store/%1" << 3 << "image/png";
}

// Level tiles that a de-duplicating tool moved into a store named by content, leaving links at
// their names (t/frame_0.png -> ../store/<hash>), are exported again in the format of their own
// names: exit 0, the links stay links, and each store file holds its tile as the first export
// wrote it, byte for byte.
void TestBatchProgram::tilesInAStoreKeepTheirFormat()
{
    QFETCH(QString, suffix);
    QFETCH(QString, store);
    QFETCH(int, links);
    QFETCH(QString, type);
    if (!ToolTest::has(QStringLiteral("file")))
        SKIP_WITHOUT_TOOL("file is needed to read the format of the tiles from their bytes");
    const QString folder = path("store");
    const QString project = folder + QStringLiteral("/p.rtvr");
    QVERIFY(writeProject(project,
                         QStringLiteral("<htmlcss><filename>out/a.xml</filename><leveltileenabled>1</leveltileenabled>"
                                        "<leveltilefilename>t/frame_%c.%1</leveltilefilename><leveltile><width>160"
                                        "</width></leveltile><html><enabled>0</enabled></html></htmlcss>")
                             .arg(suffix),
                         true, QSize(320, 240)));
    const Run first = run({QStringLiteral("-x"), project});
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));

    QStringList tiles;
    QStringList held;
    QList<QByteArray> bytes;
    for (int i = 0; i < 2; ++i) {
        const QString tile = folder + QStringLiteral("/out/t/frame_%1.%2").arg(i).arg(suffix);
        QFile file(tile);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(tile));
        bytes << file.readAll();
        file.close();
        QCOMPARE(ToolTest::contentType(tile), type);
        const QString name =
            store.arg(QString::fromLatin1(QCryptographicHash::hash(bytes.last(), QCryptographicHash::Sha256).toHex()));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/store")));
        QVERIFY(QFile::rename(tile, folder + QLatin1Char('/') + name));
        QString failed;
        QVERIFY2(LinkTest::makeEntries(folder, LinkTest::linkChain(links, QStringLiteral("out/t/frame_%1.%2").arg(i).arg(suffix),
                                                                   QStringLiteral("../../") + name),
                                       &failed),
                 qPrintable(failed));
        tiles << tile;
        held << folder + QLatin1Char('/') + name;
        QCOMPARE(QFileInfo(tile).canonicalFilePath(), held.last());
    }

    const Run again = run({QStringLiteral("-x"), project});
    const QString report =
        QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(again.exitCode).arg(again.out, again.err);
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(!again.err.contains(QLatin1String(": error: ")), qPrintable(report));
    for (int i = 0; i < 2; ++i) {
        QVERIFY2(QFileInfo(tiles.at(i)).isSymLink(), qPrintable(tiles.at(i) + QLatin1Char('\n') + report));
        QCOMPARE(QFileInfo(tiles.at(i)).canonicalFilePath(), held.at(i));
        QCOMPARE(ToolTest::contentType(held.at(i)), type);
        QFile file(held.at(i));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(file.readAll() == bytes.at(i), qPrintable(held.at(i) + QLatin1Char('\n') + report));
    }
    // Nothing else in the store: no tile of another format beside, nothing half-written.
    QCOMPARE(QDir(folder + QStringLiteral("/store")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestBatchProgram::defaultWindowOfThinPictures_data()
{
    QTest::addColumn<QString>("settings");          // of every output
    QTest::addColumn<QString>("window");            // of the HTML5 configuration, "w x h"
    QTest::addColumn<QStringList>("errors");
    QTest::newRow("no window stored: the default window fits 640 x 480")
        << QString() << "7 x 480" << QStringList{};
    // A stored window is taken as stored: the HTML5 player holds it, the movies say what to set.
    QTest::newRow("a stored window width is kept")
        << "<windowwidth>640</windowwidth>" << "640 x 42666"
        << QStringList{"The player window of 640 x 42666 pixels is too large: this output allows at most 32767 pixels "
                       "a side. Set a window width of at most 491 pixels",
                       "The player window of 640 x 42666 pixels is too large: this output allows at most 26214 pixels "
                       "a side. Set a window width of at most 393 pixels",
                       "The Flash stage of 640 x 42666 pixels (the player window and the skin's margins) is too "
                       "large"};
}

// Pictures of 3 x 200 pixels without a stored window: every output gets the default window, at
// most 640 x 480 pixels in the pictures' aspect ratio, not 640 x 42666. A window that is stored
// stays; the outputs that cannot hold it say it is too large and what to set.
void TestBatchProgram::defaultWindowOfThinPictures()
{
    QFETCH(QString, settings);
    QFETCH(QString, window);
    QFETCH(QStringList, errors);
    const QString project = path("thin/p.rtvr");
    QVERIFY(writeProject(project,
                         QStringLiteral("<htmlcss><filename>out/movie.xml</filename>%1</htmlcss>"
                                        "<flash><filename>out/as3.swf</filename>%1<html><enabled>0</enabled></html></flash>"
                                        "<flash><version>8</version><filename>out/f8.swf</filename>%1"
                                        "<html><enabled>0</enabled></html></flash>"
                                        "<qtvr><filename>out/q.mov</filename>%1<html><enabled>0</enabled></html></qtvr>")
                             .arg(settings),
                         true, QSize(3, 200)));
    const Run result = run({QStringLiteral("-x"), project});
    const QString report =
        QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(result.exitCode).arg(result.out, result.err);
    QVERIFY2((result.exitCode == 0) == errors.isEmpty(), qPrintable(report));
    for (const QString& error : errors)
        QVERIFY2(result.err.contains(error), qPrintable(error + "\n" + report));
    QVERIFY2(!result.err.contains(QLatin1String("at least 1")), qPrintable(report));
    QFile xml(path("thin/out/movie.xml"));
    QVERIFY2(xml.open(QIODevice::ReadOnly), qPrintable(report));
    const QString text = QString::fromUtf8(xml.readAll());
    const QString input = QRegularExpression(QStringLiteral("<input [^>]*>")).match(text).captured();
    const auto attribute = [&](const QString& name) {
        return QRegularExpression(QStringLiteral(" %1=\"(\\d+)\"").arg(name)).match(input).captured(1);
    };
    QCOMPARE(attribute(QStringLiteral("windowwidth")) + QStringLiteral(" x ") + attribute(QStringLiteral("windowheight")),
             window);
    if (errors.isEmpty()) {
        for (const char* movie : {"thin/out/as3.swf", "thin/out/f8.swf", "thin/out/q.mov"})
            QVERIFY2(QFileInfo(path(QLatin1String(movie))).size() > 0, movie);
    }
}

// The shipped sample exports through a template of the test's own and names its page.
void TestBatchProgram::copySample(const QString& sample)
{
    QVERIFY(QFileInfo::exists(QStringLiteral(SAMPLE_PROJECT)));
    QVERIFY(QDir().mkpath(sample));
    QDir source = QFileInfo(QStringLiteral(SAMPLE_PROJECT)).dir();
    // The project names its frames and its skin relative to itself, so a copy exports anywhere.
    for (const QString& name : {QStringLiteral("sample.rtvr"), QStringLiteral("sample.twsk")})
        QVERIFY(QFile::copy(source.filePath(name), sample + QLatin1Char('/') + name));
    QVERIFY(QDir().mkpath(sample + QStringLiteral("/frames")));
    const QStringList frames = QDir(source.filePath(QStringLiteral("frames"))).entryList(QDir::Files);
    QCOMPARE(frames.size(), 36);
    for (const QString& frame : frames)
        QVERIFY(QFile::copy(source.filePath(QStringLiteral("frames/") + frame), sample + QStringLiteral("/frames/") + frame));
}

void TestBatchProgram::sampleProject()
{
    const QString sample = path("sample");
    copySample(sample);
    if (QTest::currentTestFailed())
        return;
    const Run result = run({QStringLiteral("-x"), sample + QStringLiteral("/sample.rtvr")});
    const QString report = QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(result.exitCode).arg(result.out, result.err);
    QVERIFY2(result.exitCode == 0, qPrintable(report));
    const QString page = sample + QStringLiteral("/sample_html5.html");
    QCOMPARE(result.out, page + QLatin1Char('\n'));
    QVERIFY(QFileInfo(sample + QStringLiteral("/sample_html5/sample.xml")).size() > 0);
    QVERIFY(QFileInfo(sample + QStringLiteral("/sample_html5/images/img_0_0_35.jpg")).size() > 0);
    QVERIFY(QFileInfo(sample + QStringLiteral("/skin.js")).size() > 0);
    QFile xml(sample + QStringLiteral("/sample_html5/sample.xml"));
    QVERIFY(xml.open(QIODevice::ReadOnly));
    QVERIFY(xml.readAll().contains("skinid=\"badge\""));
}

void TestBatchProgram::pictureDamagedWhileTheWriterWorks_data()
{
    QTest::addColumn<bool>("atTheRead"); // before the writer's own read, else at its first output file
    QTest::addColumn<int>("size");       // what the picture is cut to: -1 removed, -2 half of it

    QTest::newRow("removed before the writer reads it") << true << -1;
    QTest::newRow("cut to half before the writer reads it") << true << -2;
    QTest::newRow("cut to nothing before the writer reads it") << true << 0;
    QTest::newRow("removed once the writer opened its first output file") << false << -1;
}

// The sample exported, then exported again while one of its frames is removed or cut short from
// inside the program (a preloaded library). Just before the writer's own read of it (the program's
// last open of the file; the first run counts them): the run fails with exit 1, standard error
// names the frame, and every file of the earlier export stays as it was, byte for byte, as the
// writer reads every frame before it writes a file. Once the writer has opened its first output
// file it has read the frame whole: the run succeeds with that frame as it was read, never black.
void TestBatchProgram::pictureDamagedWhileTheWriterWorks()
{
#ifndef CHANGE_PRELOAD
    QSKIP("The library that damages a picture from inside the program is built with the capture's tests.");
#else
    QFETCH(bool, atTheRead);
    QFETCH(int, size);
    const QString sample = path("sample");
    copySample(sample);
    if (QTest::currentTestFailed())
        return;
    const QStringList arguments{QStringLiteral("-x"), sample + QStringLiteral("/sample.rtvr")};
    const QString frame = sample + QStringLiteral("/frames/frame_05.png");
    const qint64 whole = QFileInfo(frame).size();
    QVERIFY(whole > 0);
    const qint64 cut = size == -2 ? whole / 2 : size;

    m_extraEnvironment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CHANGE_PRELOAD));
    // Preloaded before a sanitizer's runtime, which is then not the first library.
    m_extraEnvironment.insert(QStringLiteral("ASAN_OPTIONS"),
                              QProcessEnvironment::systemEnvironment().value(QStringLiteral("ASAN_OPTIONS"))
                                  + QStringLiteral(":verify_asan_link_order=0"));
    // The earlier export, which counts the program's opens of the frame.
    m_extraEnvironment.insert(QStringLiteral("CHANGE_AT_OPEN"), QStringLiteral("%1|0|0").arg(frame));
    const Run first = run(arguments);
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    const QRegularExpressionMatch counted =
        QRegularExpression(QStringLiteral("renameatmoment: (\\d+) opens of ")).match(first.err);
    QVERIFY2(counted.hasMatch(), qPrintable(first.err));
    const int opens = counted.captured(1).toInt();
    QVERIFY(opens >= 1);
    QMap<QString, QByteArray> before;
    readFilesBelow(sample, &before);
    before.remove(frame);
    if (QTest::currentTestFailed())
        return;

    m_extraEnvironment.remove(QStringLiteral("CHANGE_AT_OPEN"));
    if (atTheRead)
        m_extraEnvironment.insert(QStringLiteral("CHANGE_AT_OPEN"),
                                  QStringLiteral("%1|%2|%3").arg(frame).arg(opens).arg(cut));
    else
        m_extraEnvironment.insert(QStringLiteral("CHANGE_AT_WRITE"),
                                  QStringLiteral("%1|%2|%3").arg(sample, frame).arg(cut));
    const Run result = run(arguments);
    const QString report =
        QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(result.exitCode).arg(result.out, result.err);
    // The damage was done.
    QCOMPARE(QFileInfo(frame).exists() ? QFileInfo(frame).size() : qint64(-1), cut);
    QMap<QString, QByteArray> after;
    readFilesBelow(sample, &after);
    after.remove(frame);
    QCOMPARE(after.keys(), before.keys());
    if (atTheRead) {
        QVERIFY2(result.exitCode == 1, qPrintable(report));
        QVERIFY2(result.err.contains(QStringLiteral("'%1'").arg(frame)), qPrintable(report));
        QCOMPARE(result.out, QString());
        for (auto file = after.cbegin(); file != after.cend(); ++file)
            QVERIFY2(file.value() == before.value(file.key()), qPrintable(file.key() + QLatin1Char('\n') + report));
    } else {
        QVERIFY2(result.exitCode == 0, qPrintable(report));
        // The frames, frame 5 among them, are those of the pictures read whole.
        const QString images = sample + QStringLiteral("/sample_html5/images/");
        for (auto file = after.cbegin(); file != after.cend(); ++file) {
            if (file.key().startsWith(images + QStringLiteral("img_")))
                QVERIFY2(file.value() == before.value(file.key()),
                         qPrintable(file.key() + QLatin1Char('\n') + report));
        }
        QVERIFY(after.contains(images + QStringLiteral("img_0_0_5.jpg")));
    }
#endif
}

QTEST_MAIN(TestBatchProgram)
#include "tst_batchprogram.moc"

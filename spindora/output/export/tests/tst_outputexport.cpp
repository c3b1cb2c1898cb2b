// The export of output items: an HTML5 output with its page from a test template, the values
// stored with the page over the writer's, a page switched off, templates that are a path, missing
// or failing, QuickTime VR and Flash items going to their writers, the Flash 8 controller copied
// beside the movie, items of no known kind, and outputs that would share a page (also through
// symbolic links), write other pictures into one image folder or under one tile name, or write
// one file as files of other kinds (tiles over pictures, a page, a configuration file, a skin
// image or script; a movie over a picture), and outputs that would write one of the project's own
// files (its pictures, hotspot pictures, skin or project file, also through links: a linked
// folder, pictures that are links named like the output's files, links among the output's names)
// or through a link out of the output folder; projects whose pictures went missing or are no
// pictures; pictures cut short, undecodable or gone while the writer works, which fail their
// output and leave its files as they were; and pictures changed on disk after an export, which
// the next export of the same project takes as they are now, also where they were written again
// within the second of a file system that keeps whole seconds, or on a share whose server's clock
// is behind ours; and exports of a project started while another of it is under way, which are
// refused.
#include "spindora/core/TwSettingsStore.h"
#include "DamagedPictureSupport.h"
#include "PlayerTestSupport.h"
#include "SkewedClockShare.h"
#include "SymbolicLinkChains.h"
#include "WholeSecondFileSystem.h"

#include "spindora/core/RtvConfigObjectInput.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/output/export/OutputFileNames.h"
#include "spindora/output/export/TwOutputExport.h"
#include "spindora/outputbase/template/HtmlTemplateOutput.h"
#include "spindora/skin/tests/SkinTestSupport.h"

#include <QDateTime>
#include <QDirIterator>
#include <QSettings>

#include <cstdio>
#include <functional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace PlayerTest;

Q_DECLARE_METATYPE(TwFileNamePart)

namespace {

// A page that shows what the writer and the page node left in the form values.
const QByteArray pageTemplate = "<html>\n"
                                "<?tws\n"
                                "document.writeln('files=' + formvalue._tw_filelist.join(','));\n"
                                "document.writeln('margin=' + formvalue._tw_margin_left);\n"
                                "document.writeln('title=' + formvalue.title);\n"
                                "document.writeln('object=' + (formvalue._tw_object.indexOf('<vrobject>') >= 0));\n"
                                "?>\n"
                                "</html>\n";

// Appends an output item of a kind to the project's outputs, with its file name.
template <class Kind>
Kind* addItem(TwObjectProject* project, const QString& tag, const QString& fileName)
{
    RtvConfigObjectOutput* outputs = project->configuration()->output;
    QDomElement element = outputs->domNode().ownerDocument().createElement(tag);
    outputs->appendChild(element);
    auto* item = new Kind(element);
    item->setFilename(fileName);
    outputs->items.append(item);
    return item;
}

// Sets "key=value" pairs (separated by ";") on item as stored text; "level=<width>" adds a level
// tile of that width, embedded when an "e" follows; "page=<name>" switches the page on under that
// name; "loadingimage=<name>" names a Flash output's loading picture.
void applySettings(RtvConfigObjectOutputItem* item, const QString& settings)
{
    for (const QString& pair : settings.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        QString value = pair.section(QLatin1Char('='), 1);
        if (key == QLatin1String("page")) {
            item->html->setEnabled(true);
            item->html->setFilename(value);
            continue;
        }
        auto* flash = qobject_cast<RtvConfigObjectOutputFlash*>(item);
        if (flash && key == QLatin1String("loadingimage")) {
            flash->loading->image->setFilename(value);
            continue;
        }
        if (key != QLatin1String("level")) {
            item->setString(key.toUtf8(), value);
            continue;
        }
        RtvConfigObjectOutputLevelTile* level = item->addLevelTile();
        level->setEmbed(value.endsWith(QLatin1Char('e')));
        level->setWidth(value.remove(QLatin1Char('e')).toInt());
    }
}

// Makes the symbolic links "name>target" (target as stored in the link) in folder.
bool makeLinks(const ProjectFolder& folder, const QStringList& links)
{
    for (const QString& link : links) {
        const QString name = folder.path(link.section(QLatin1Char('>'), 0, 0));
        QDir().mkpath(QFileInfo(name).absolutePath());
        if (!QFile::link(link.section(QLatin1Char('>'), 1), name))
            return false;
    }
    return true;
}

// The files below the folder (links not followed), relative to it.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Checks that the export refuses with message alone: checkFiles, then createOutput of each of items
// answering result, each reporting it through its progress and in errorString().
void verifyRefused(TwOutputExport& exporter, const QList<RtvConfigObjectOutputItem*>& items, int result,
                   const QString& message)
{
    RecordingProgress progress;
    QVERIFY(!exporter.checkFiles(&progress));
    QCOMPARE(progress.errors, QStringList{message});
    QCOMPARE(exporter.errorString(), message);
    for (RtvConfigObjectOutputItem* item : items) {
        RecordingProgress refused;
        QCOMPARE(exporter.createOutput(item, &refused), result);
        QCOMPARE(refused.errors, QStringList{message});
        QCOMPARE(exporter.errorString(), message);
    }
}

} // namespace

class TestOutputExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void html5PageFromTemplate();
    void pageSwitchedOff();
    void writerFailureSkipsThePage();
    void templateFailures_data();
    void templateFailures();
    void quickTimeOutput();
    void quickTimeFolders_data();
    void quickTimeFolders();
    void flashOutputs_data();
    void flashOutputs();
    void flash8Controller_data();
    void flash8Controller();
    void itemOfNoKnownKind();
    void outputsKeepToTheirOwnFiles();
    void filesMeetWhereTheyGo_data();
    void filesMeetWhereTheyGo();
    void picturesShareAPlaceOnlyWhenEqual_data();
    void picturesShareAPlaceOnlyWhenEqual();
    void projectFilesStayUntouched_data();
    void projectFilesStayUntouched();
    void linkedFilesStayUntouched_data();
    void linkedFilesStayUntouched();
    void missingPicturesRefused_data();
    void missingPicturesRefused();
    void missingPicturesNamedByTheCleanPath();
    void unreadablePictureFailsItsOutput_data();
    void unreadablePictureFailsItsOutput();
    void changedPicturesGoOutAsTheyAreNow_data();
    void changedPicturesGoOutAsTheyAreNow();
    void rewrittenWithinTheSameSecond_data();
    void rewrittenWithinTheSameSecond();
    void pictureReadableAgainShowsItsThumbnail();
    void touchedPicturesAreMadeUnderTheProgress();
    void nestedExportRefused_data();
    void nestedExportRefused();
    void heldProjectRefusesOtherExporters();
    void fileNamesMeet_data();
    void fileNamesMeet();

private:
    QTemporaryDir m_settings;
    QTemporaryDir m_shared;
};

void TestOutputExport::initTestCase()
{
    PlayerTest::initTestCase(QStringLiteral("tst_outputexport"));
    QVERIFY(m_settings.isValid() && m_shared.isValid());
    useSettingsFormat();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    QVERIFY(writeBytes(m_shared.filePath(QStringLiteral("player.js")), "start();\n"));
    QVERIFY(writeBytes(m_shared.filePath(QStringLiteral("templates/html5/normal.twt")), pageTemplate));
    QVERIFY(writeBytes(m_shared.filePath(QStringLiteral("templates/html5/broken.twt")),
                       "<p>\n<?tws\nvar a = 1;\nthrow 'boom';\n?>\n"));
    // Beside the template folder, where a template name that is a path would reach.
    QVERIFY(writeBytes(m_shared.filePath(QStringLiteral("templates/outside.twt")), "<?tws document.write('evil') ?>"));
    QVERIFY(writeBytes(m_shared.filePath(QStringLiteral("controllers/ctrl.swf")), "controller"));
    QVERIFY(writeBytes(m_shared.filePath(QStringLiteral("secret.swf")), "secret"));
    QVERIFY(SkinTest::writeMarginSkin(m_shared.filePath(QStringLiteral("skins/test.twsk"))));
    // The same element with another picture.
    Skin other;
    auto* play = SkinTest::addElement<SkinElementButton>(other, other.rootElement(), QStringLiteral("Play"));
    play->setImage(SkinTest::pattern(24, 16, 2));
    play->setImageFormat(0);
    QCOMPARE(other.save(m_shared.filePath(QStringLiteral("skins/other.twsk"))), 0);
}

void TestOutputExport::init()
{
    QSettings settings;
    settings.clear();
    settings.setValue(QStringLiteral("html5/player"), m_shared.filePath(QStringLiteral("player.js")));
    settings.setValue(QStringLiteral("general/html/dir"), m_shared.filePath(QStringLiteral("templates")));
    settings.setValue(QStringLiteral("general/controller/dir"), m_shared.filePath(QStringLiteral("controllers")));
    settings.setValue(QStringLiteral("general/skin/dir"), m_shared.filePath(QStringLiteral("skins")));
}

namespace {

// HTML5 and QuickTime VR pages that only name their movie, from the folder's own templates.
bool useMoviePages(const ProjectFolder& folder)
{
    const QByteArray moviePage = "<?tws document.writeln('movie=' + outputfile); ?>\n";
    if (!writeBytes(folder.path(QStringLiteral("templates/html5/normal.twt")), moviePage)
        || !writeBytes(folder.path(QStringLiteral("templates/qtvr/normal.twt")), moviePage))
        return false;
    QSettings().setValue(QStringLiteral("general/html/dir"), folder.path(QStringLiteral("templates")));
    return true;
}

ProjectSpec twoCells()
{
    ProjectSpec spec;
    spec.columns = 2;
    spec.settings = QStringLiteral("crop:enable=1;crop:width=40;crop:height=20");
    return spec;
}

} // namespace

// The writer's files, then the page from the template with the writer's form values; a value
// stored with the page wins over the writer's of the same key.
void TestOutputExport::html5PageFromTemplate()
{
    ProjectFolder folder;
    auto project = folder.projectWithPictures(twoCells());
    QVERIFY(project);
    RtvConfigObjectOutputItem* item = project->configuration()->output->items.value(0);
    QVERIFY(item);
    item->html->setValues({{QStringLiteral("title"), QStringLiteral("Stored title")},
                           {QStringLiteral("_tw_margin_left"), 7}});
    RecordingProgress progress;
    TwOutputExport exporter(project.get());
    QCOMPARE(exporter.createOutput(item, &progress), 0);
    QCOMPARE(progress.errors, QStringList());
    QCOMPARE(exporter.errorString(), QString());
    QVERIFY2(progress.texts.contains(QStringLiteral("HTML5 export")), qPrintable(progress.texts.join('|')));
    QVERIFY2(progress.texts.indexOf(QStringLiteral("HTML file")) > progress.texts.indexOf("HTML5 export"),
             qPrintable(progress.texts.join('|')));

    QCOMPARE(item->writtenFiles,
             (QStringList{folder.path("out/movie.xml"), folder.path("out/images/img_0_0_0.jpg"),
                          folder.path("out/images/img_0_0_1.jpg"), folder.path("rotavue_player.js")}));
    const QByteArray page = readAll(folder.path(QStringLiteral("p.html")));
    QVERIFY2(page.contains("files=movie.xml,images/img_0_0_0.jpg,images/img_0_0_1.jpg,../rotavue_player.js\n"),
             page.constData());
    QVERIFY2(page.contains("margin=7\n"), page.constData());
    QVERIFY2(page.contains("title=Stored title\n"), page.constData());
    QVERIFY2(page.contains("object=true\n"), page.constData());
    QVERIFY2(page.startsWith("<html>") && page.trimmed().endsWith("</html>"), page.constData());
}

void TestOutputExport::pageSwitchedOff()
{
    ProjectFolder folder;
    auto project = folder.projectWithPictures(twoCells());
    QVERIFY(project);
    RtvConfigObjectOutputItem* item = project->configuration()->output->items.value(0);
    item->html->setEnabled(false);
    RecordingProgress progress;
    QCOMPARE(TwOutputExport(project.get()).createOutput(item, &progress), 0);
    QCOMPARE(progress.errors, QStringList());
    QVERIFY(!QFile::exists(folder.path(QStringLiteral("p.html"))));
    // With the page off the player lies beside the XML file.
    QCOMPARE(item->writtenFiles.size(), 4);
    QVERIFY(QFile::exists(folder.path(QStringLiteral("out/rotavue_player.js"))));
}

// The writer's failure is the export's: passed on as it is, reported once, and no page.
void TestOutputExport::writerFailureSkipsThePage()
{
    ProjectFolder folder;
    // A file where the output's folder should be.
    QVERIFY(writeBytes(folder.path(QStringLiteral("out")), "in the way"));
    auto project = folder.projectWithPictures(twoCells());
    QVERIFY(project);
    RtvConfigObjectOutputItem* item = project->configuration()->output->items.value(0);
    item->writtenFiles = QStringList{QStringLiteral("from an earlier export")};
    RecordingProgress progress;
    TwOutputExport exporter(project.get());
    QCOMPARE(exporter.createOutput(item, &progress), -1);
    QCOMPARE(progress.errors.size(), 1);
    QCOMPARE(exporter.errorString(), progress.errors.first());
    QVERIFY2(exporter.errorString().contains(QLatin1String("movie.xml")), qPrintable(exporter.errorString()));
    QVERIFY(!progress.texts.contains(QStringLiteral("HTML file")));
    QVERIFY(!QFile::exists(folder.path(QStringLiteral("p.html"))));
    QCOMPARE(item->writtenFiles, QStringList());
}

void TestOutputExport::templateFailures_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("a path out of the folder") << "../outside.twt" << QStringList{"../outside.twt"};
    QTest::newRow("an absolute path") << "OUTSIDE" << QStringList{"outside.twt"};
    QTest::newRow("missing") << "nosuch.twt" << QStringList{"nosuch.twt"};
    QTest::newRow("script error") << "broken.twt" << QStringList{"broken.twt", "line 4", "boom"};
}

// A template that cannot be used or fails fails the export: non-zero, the template's own message
// through the progress, and no page; the writer's files stay listed.
void TestOutputExport::templateFailures()
{
    QFETCH(QString, templateName);
    QFETCH(QStringList, expected);

    ProjectFolder folder;
    auto project = folder.projectWithPictures(twoCells());
    QVERIFY(project);
    RtvConfigObjectOutputItem* item = project->configuration()->output->items.value(0);
    item->html->setHtmlTemplate(
        templateName.replace(QLatin1String("OUTSIDE"), m_shared.filePath(QStringLiteral("templates/outside.twt"))));
    RecordingProgress progress;
    TwOutputExport exporter(project.get());
    QCOMPARE(exporter.createOutput(item, &progress), int(HtmlTemplateOutput::Failed));
    QCOMPARE(progress.errors.size(), 1);
    QCOMPARE(progress.errors.first(), exporter.errorString());
    for (const QString& text : expected)
        QVERIFY2(exporter.errorString().contains(text), qPrintable(exporter.errorString()));
    QVERIFY(!QFile::exists(folder.path(QStringLiteral("p.html"))));
    QCOMPARE(item->writtenFiles.size(), 4);
}

// A QuickTime VR item goes to the movie writer; a movie it refuses is not written and its page
// neither.
void TestOutputExport::quickTimeOutput()
{
    ProjectFolder folder;
    auto project = folder.projectWithPictures(twoCells());
    QVERIFY(project);
    auto* qtvr = addItem<RtvConfigObjectOutputQtvr>(project.get(), QStringLiteral("qtvr"),
                                                    QStringLiteral("movie.mov"));
    qtvr->html->setEnabled(false);
    RecordingProgress progress;
    TwOutputExport exporter(project.get());
    QCOMPARE(exporter.createOutput(qtvr, &progress), 0);
    QCOMPARE(progress.errors, QStringList());
    QCOMPARE(progress.texts.value(0), QStringLiteral("QuickTime export"));
    const QByteArray movie = readAll(folder.path(QStringLiteral("movie.mov")));
    QVERIFY(movie.size() > 8);
    QVERIFY2(movie.mid(4, 4) == "moov" || movie.mid(4, 4) == "ftyp" || movie.mid(4, 4) == "mdat",
             movie.mid(4, 4).constData());

    // A window of no size: refused with the writer's reason, nothing written, no page.
    QVERIFY(QFile::remove(folder.path(QStringLiteral("movie.mov"))));
    qtvr->html->setEnabled(true);
    qtvr->setWindowWidth(0);
    RecordingProgress refused;
    QVERIFY(exporter.createOutput(qtvr, &refused) != 0);
    QCOMPARE(refused.errors.size(), 1);
    QVERIFY(!exporter.errorString().isEmpty());
    QVERIFY(!QFile::exists(folder.path(QStringLiteral("movie.mov"))));
    QVERIFY(!QFile::exists(folder.path(QStringLiteral("p.html"))));
}

void TestOutputExport::quickTimeFolders_data()
{
    QTest::addColumn<QString>("movie");     // the item's file name, relative to the project
    QTest::addColumn<QString>("blocker");   // a file put where a folder should be; empty for none
    QTest::addColumn<QString>("folder");    // that cannot be created; empty when the movie is written

    // The default names of a new output: the movie and its page in "output", which a new user's
    // project folder does not have yet.
    QTest::newRow("folder missing") << "output/p_out.mov" << QString() << QString();
    QTest::newRow("nested folders missing") << "output/a/b/p_out.mov" << QString() << QString();
    QTest::newRow("a file where the folder should be") << "output/p_out.mov" << "output" << "output";
    QTest::newRow("a file where a folder above should be") << "blocked/a/p_out.mov" << "blocked" << "blocked/a";
}

// The QuickTime VR movie goes into its folder, which is made when missing, as the HTML5 and Flash
// writers make theirs; a folder that cannot be made fails the export with a message naming the
// movie and the folder, and nothing is written.
void TestOutputExport::quickTimeFolders()
{
    QFETCH(QString, movie);
    QFETCH(QString, blocker);
    QFETCH(QString, folder);
    ProjectFolder projectFolder;
    auto project = projectFolder.projectWithPictures(twoCells());
    QVERIFY(project);
    if (!blocker.isEmpty())
        QVERIFY(writeBytes(projectFolder.path(blocker), "a file"));
    // The page from the shipped QuickTime VR template, which goes into the kind's folder.
    QVERIFY(QDir().mkpath(m_shared.filePath(QStringLiteral("templates/qtvr"))));
    auto* qtvr = addItem<RtvConfigObjectOutputQtvr>(project.get(), QStringLiteral("qtvr"), movie);
    qtvr->html->setFilename(QFileInfo(movie).path() + QStringLiteral("/p.html"));
    RecordingProgress progress;
    TwOutputExport exporter(project.get());
    const int result = exporter.createOutput(qtvr, &progress);
    if (folder.isEmpty()) {
        QVERIFY2(result == 0, qPrintable(exporter.errorString()));
        QCOMPARE(progress.errors, QStringList());
        QVERIFY(readAll(projectFolder.path(movie)).size() > 8);
        QVERIFY(QFileInfo(projectFolder.path(QFileInfo(movie).path() + QStringLiteral("/p.html"))).size() > 0);
        return;
    }
    QVERIFY(result != 0);
    const QString expected = QStringLiteral("The QuickTime VR movie \"%1\" cannot be written: its folder \"%2\" cannot be created")
                                 .arg(QDir::toNativeSeparators(projectFolder.path(movie)),
                                      QDir::toNativeSeparators(projectFolder.path(folder)));
    QCOMPARE(exporter.errorString(), expected);
    QCOMPARE(progress.errors, QStringList(expected));
    QCOMPARE(readAll(projectFolder.path(blocker)), QByteArray("a file"));
    QVERIFY(!QFileInfo::exists(projectFolder.path(movie)));
}

void TestOutputExport::flashOutputs_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("Flash 8") << 8;
    QTest::newRow("Flash 9") << 9;
    QTest::newRow("Flash 10") << 10;
}

// A Flash item goes to the writer of its version; the movie is written whole.
void TestOutputExport::flashOutputs()
{
    QFETCH(int, version);

    ProjectFolder folder;
    auto project = folder.projectWithPictures(twoCells());
    QVERIFY(project);
    auto* flash = addItem<RtvConfigObjectOutputFlash>(project.get(), QStringLiteral("flash"),
                                                      QStringLiteral("movie.swf"));
    flash->setVersion(version);
    flash->html->setEnabled(false);
    RecordingProgress progress;
    TwOutputExport exporter(project.get());
    QCOMPARE(exporter.createOutput(flash, &progress), 0);
    QCOMPARE(progress.errors, QStringList());
    QCOMPARE(progress.texts.value(0), QStringLiteral("Flash export"));
    const QByteArray movie = readAll(folder.path(QStringLiteral("movie.swf")));
    QVERIFY2(movie.startsWith("FWS") || movie.startsWith("CWS"), movie.left(8).constData());
    QCOMPARE(int(quint8(movie.at(3))), version == 8 ? 8 : 10);
}

void TestOutputExport::flash8Controller_data()
{
    QTest::addColumn<QString>("controller");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("copied") << "ctrl.swf" << QByteArray() << "flash/ctrl.swf" << QByteArray("controller");
    QTest::newRow("one there is kept") << "ctrl.swf" << QByteArray("mine") << "flash/ctrl.swf" << QByteArray("mine");
    QTest::newRow("missing") << "nosuch.swf" << QByteArray() << "flash/nosuch.swf" << QByteArray();
    QTest::newRow("a path out of the folder") << "../secret.swf" << QByteArray() << "secret.swf" << QByteArray();
    QTest::newRow("an absolute path") << "SECRET" << QByteArray() << "flash/secret.swf" << QByteArray();
}

// A Flash 8 movie's controller goes beside the movie even though the writer failed; only a bare
// name of the controller folder is copied, and never over a file that is there.
void TestOutputExport::flash8Controller()
{
    QFETCH(QString, controller);
    QFETCH(QByteArray, before);
    QFETCH(QString, target);
    QFETCH(QByteArray, after);

    ProjectFolder folder;
    auto project = folder.projectWithPictures(twoCells());
    QVERIFY(project);
    auto* flash = addItem<RtvConfigObjectOutputFlash>(project.get(), QStringLiteral("flash"),
                                                      QStringLiteral("flash/movie.swf"));
    flash->setVersion(8);
    flash->setControllerFile(controller.replace(QLatin1String("SECRET"), m_shared.filePath("secret.swf")));
    if (!before.isEmpty())
        QVERIFY(writeBytes(folder.path(target), before));
    // The copy does not depend on what the writer answered.
    TwOutputExport(project.get()).createOutput(flash, nullptr);
    QCOMPARE(readAll(folder.path(target)), after);
    QCOMPARE(QFile::exists(folder.path(target)), !after.isEmpty());
}

void TestOutputExport::itemOfNoKnownKind()
{
    ProjectFolder folder;
    auto project = folder.projectWithPictures(twoCells());
    QVERIFY(project);
    QDomDocument document;
    RtvConfigObjectOutputItem plain(document.appendChild(document.createElement(QStringLiteral("other"))));
    RecordingProgress progress;
    TwOutputExport exporter(project.get());
    QCOMPARE(exporter.createOutput(&plain, &progress), int(TwOutputExport::UnknownOutput));
    QCOMPARE(exporter.createOutput(nullptr, &progress), int(TwOutputExport::UnknownOutput));
    QVERIFY(!exporter.errorString().isEmpty());
    // Nothing is reported for them.
    QCOMPARE(progress.texts, QStringList());
    QCOMPARE(progress.errors, QStringList());
    QCOMPARE(TwOutputExport(nullptr).createOutput(&plain, &progress), int(TwOutputExport::UnknownOutput));
}

// One output exported at a time, as the project window's boxes and Create All do: a page without
// a stored name gets one of its own ("$n_2.html" beside the first output's "$n.html"), and an
// output that would write another output's file is refused before anything of it is written.
void TestOutputExport::outputsKeepToTheirOwnFiles()
{
    ProjectFolder folder;
    auto project = folder.projectWithPictures(twoCells());
    QVERIFY(project);
    QVERIFY(useMoviePages(folder));
    RtvConfigObjectOutputItem* html5 = project->configuration()->output->items.value(0);
    QVERIFY(html5);
    auto* qtvr = addItem<RtvConfigObjectOutputQtvr>(project.get(), QStringLiteral("qtvr"), QStringLiteral("movie.mov"));

    TwOutputExport exporter(project.get());
    RecordingProgress progress;
    QCOMPARE(exporter.createOutput(qtvr, &progress), 0);
    QCOMPARE(exporter.createOutput(html5, &progress), 0);
    QCOMPARE(progress.errors, QStringList());
    QVERIFY(readAll(folder.path(QStringLiteral("p_2.html"))).contains("movie=movie.mov"));
    QVERIFY(readAll(folder.path(QStringLiteral("p.html"))).contains("movie=out/movie.xml"));
    // The name is the output's from now on: saved with the project, reported with the page.
    QCOMPARE(qtvr->html->filename(), QStringLiteral("$n_2.html"));
    QCOMPARE(html5->html->getString("filename"), QString());

    // One page name stored with both (a page without a stored name would go around it).
    QVERIFY(QFile::remove(folder.path(QStringLiteral("movie.mov"))));
    QVERIFY(QFile::remove(folder.path(QStringLiteral("p_2.html"))));
    html5->html->setFilename(QStringLiteral("p.html"));
    qtvr->html->setFilename(QStringLiteral("p.html"));
    RecordingProgress refused;
    QCOMPARE(exporter.createOutput(qtvr, &refused), int(TwOutputExport::SharedFile));
    const QString expected = QStringLiteral("Two outputs would write the page \"%1\": output 1 (\"%2\") and output 2 "
                                            "(\"%3\"). Give one of them a page name of its own.")
                                 .arg(folder.path(QStringLiteral("p.html")), folder.path(QStringLiteral("out/movie.xml")),
                                      folder.path(QStringLiteral("movie.mov")));
    QCOMPARE(refused.errors, QStringList{expected});
    QCOMPARE(exporter.errorString(), expected);
    QVERIFY(!QFile::exists(folder.path(QStringLiteral("movie.mov"))));
    QVERIFY(readAll(folder.path(QStringLiteral("p.html"))).contains("movie=out/movie.xml"));
    // The other output is refused as well: either would replace the other's page.
    QCOMPARE(exporter.createOutput(html5, &refused), int(TwOutputExport::SharedFile));
}

void TestOutputExport::filesMeetWhereTheyGo_data()
{
    QTest::addColumn<QStringList>("folders");  // made before the export
    QTest::addColumn<QStringList>("links");    // "name>target"
    QTest::addColumn<QString>("page1");        // the HTML5 output's page ("out/movie.xml")
    QTest::addColumn<QString>("movie2");       // the QuickTime VR output's movie and page
    QTest::addColumn<QString>("page2");        // empty: no stored name
    QTest::addColumn<QString>("refusal");      // "%D" the project's folder; empty when both are written
    QTest::addColumn<QString>("storedPage2");  // the second page's name after the export

    const QString samePage = "Two outputs would write one page: \"%D/out/p.html\" of output 1 (\"%D/out/movie.xml\") "
                             "and \"%D/%1\" of output 2 (\"%D/%2\") are the same file. Give one of them a page name "
                             "of its own.";
    QTest::newRow("a linked folder")
        << QStringList{"out"} << QStringList{"link>out"} << "out/p.html" << "link/m.mov" << "link/p.html"
        << samePage.arg("link/p.html", "link/m.mov") << "link/p.html";
    QTest::newRow("a link to a folder not made yet")
        << QStringList{} << QStringList{"link>out"} << "out/p.html" << "link/m.mov" << "link/p.html"
        << samePage.arg("link/p.html", "link/m.mov") << "link/p.html";
    QTest::newRow("a page that is itself a link")
        << QStringList{} << QStringList{"q.html>out/p.html"} << "out/p.html" << "m.mov" << "q.html"
        << samePage.arg("q.html", "m.mov") << "q.html";
    QTest::newRow("a link that climbs with \"..\"")
        << QStringList{"out"} << QStringList{"out/up>.."} << "out/p.html" << "m.mov" << "out/up/out/p.html"
        << samePage.arg("out/up/out/p.html", "m.mov") << "out/up/out/p.html";
    QTest::newRow("a movie in place of the configuration file")
        << QStringList{"out"} << QStringList{"link>out"} << "out/p.html" << "link/movie.xml" << "q.html"
        << "Two outputs would write one file: \"%D/out/movie.xml\" of output 1 (\"%D/out/movie.xml\") and "
           "\"%D/link/movie.xml\" of output 2 (\"%D/link/movie.xml\") are the same file. Give one of them a file "
           "name of its own."
        << "q.html";
    // The page without a name must not take the name that reaches the stored page.
    QTest::newRow("an unnamed page goes around a stored one through a link")
        << QStringList{} << QStringList{"here>."} << "here/p.html" << "m.mov" << QString() << QString()
        << "$n_2.html";
    QTest::newRow("a link to another folder")
        << QStringList{"out", "other"} << QStringList{"link>other"} << "out/p.html" << "link/m.mov"
        << "link/p.html" << QString() << "link/p.html";
}

// Files are compared where the file system puts them: a path through a symbolic link (to a folder,
// made or not, to the file itself, or climbing out again) names the file the link leads to, and
// the messages name each output's path as the output names it.
void TestOutputExport::filesMeetWhereTheyGo()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, links);
    QFETCH(QString, page1);
    QFETCH(QString, movie2);
    QFETCH(QString, page2);
    QFETCH(QString, refusal);
    QFETCH(QString, storedPage2);

    ProjectFolder folder;
    auto project = folder.projectWithPictures(twoCells());
    QVERIFY(project);
    QVERIFY(useMoviePages(folder));
    for (const QString& made : qAsConst(folders))
        QVERIFY(QDir().mkpath(folder.path(made)));
    QVERIFY(makeLinks(folder, links));
    RtvConfigObjectOutputItem* html5 = project->configuration()->output->items.value(0);
    QVERIFY(html5);
    html5->html->setFilename(page1);
    auto* qtvr = addItem<RtvConfigObjectOutputQtvr>(project.get(), QStringLiteral("qtvr"), movie2);
    if (!page2.isEmpty())
        qtvr->html->setFilename(page2);
    const QStringList before = filesBelow(folder.path(QString()));

    TwOutputExport exporter(project.get());
    RecordingProgress progress;
    if (refusal.isEmpty()) {
        QCOMPARE(exporter.createOutput(html5, &progress), 0);
        QCOMPARE(exporter.createOutput(qtvr, &progress), 0);
        QCOMPARE(progress.errors, QStringList());
        QCOMPARE(qtvr->html->filename(), storedPage2);
        // Each page names its own output's file (relative to the page).
        const QByteArray written1 = readAll(project->absoluteFilePath(page1, true));
        const QByteArray written2 = readAll(project->absoluteFilePath(storedPage2, true));
        QVERIFY2(written1.contains("movie.xml") && !written1.contains("m.mov"), written1.constData());
        QVERIFY2(written2.contains(QFileInfo(movie2).fileName().toUtf8()), written2.constData());
        return;
    }
    const QString expected = QString(refusal).replace(QLatin1String("%D"), folder.path(QString()));
    verifyRefused(exporter, {qtvr, html5}, TwOutputExport::SharedFile, expected);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(qtvr->html->filename(), storedPage2);
    QCOMPARE(filesBelow(folder.path(QString())), before);
}

void TestOutputExport::picturesShareAPlaceOnlyWhenEqual_data()
{
    QTest::addColumn<QString>("project");  // settings of the project (ProjectSpec) besides the crop
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("first");    // of the HTML5 output "out/movie.xml" (applySettings)
    QTest::addColumn<QString>("kind2");    // the second output's element: "htmlcss", "flash" or "qtvr"
    QTest::addColumn<QString>("file2");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("refusal");  // "%D" the project's folder; empty when both are written

    const QString images = "Two HTML5 outputs would write different pictures into the image folder \"%D/%1\": output 1 "
                           "(\"%D/out/movie.xml\") and output 2 (\"%D/%2\"). Give one of them an image folder of "
                           "its own (Image Output Path), or give both the same picture size, format, quality and level "
                           "tiles.";
    QTest::newRow("one image folder, another quality")
        << QString() << QStringList{} << QString() << "htmlcss" << "out/second.xml" << "quality=10"
        << images.arg("out/images", "out/second.xml");
    QTest::newRow("one image folder, another player window")
        << QString() << QStringList{} << QString() << "htmlcss" << "out/second.xml" << "windowwidth=20"
        << images.arg("out/images", "out/second.xml");
    QTest::newRow("one image folder, PNG pictures beside JPEG ones, hotspot pictures of other sizes")
        << "hotspots:enabled=1" << QStringList{} << QString() << "htmlcss" << "out/second.xml"
        << "imageformat=0;windowwidth=20" << images.arg("out/images", "out/second.xml");
    QTest::newRow("one image folder named from two folders")
        << QString() << QStringList{} << "imagepath=sub/images" << "htmlcss" << "out/sub/second.xml" << "quality=10"
        << images.arg("out/sub/images", "out/sub/second.xml");
    QTest::newRow("one image folder through a linked folder")
        << QString() << QStringList{"alias>out"} << QString() << "htmlcss" << "alias/second.xml" << "quality=10"
        << "Two HTML5 outputs would write different pictures into one image folder: \"%D/out/images\" of output 1 "
           "(\"%D/out/movie.xml\") and \"%D/alias/images\" of output 2 (\"%D/alias/second.xml\") are the same "
           "folder. Give one of them an image folder of its own (Image Output Path), or give both the same picture "
           "size, format, quality and level tiles.";
    // With level tiles the cells go to the tiles; the hotspot pictures still go to the image folder.
    QTest::newRow("hotspot pictures of other sizes")
        << "hotspots:enabled=1" << QStringList{} << "leveltileenabled=1" << "htmlcss" << "out/second.xml"
        << "leveltileenabled=1;windowwidth=20" << images.arg("out/images", "out/second.xml");
    QTest::newRow("level tiles of one name, another quality")
        << QString() << QStringList{} << "leveltileenabled=1;level=40;level=20" << "flash" << "out/second.swf"
        << "leveltileenabled=1;level=40;level=20;quality=10"
        << "Two outputs would write different level tiles under the name \"%D/out/tiles/c%c_l%r_%y_%x.jpg\": output 1 "
           "(\"%D/out/movie.xml\") and output 2 (\"%D/out/second.swf\"). Give one of them a tile name of its own, or "
           "give both the same levels, tile size, overlap and quality.";
    QTest::newRow("level tiles of one name, other levels")
        << QString() << QStringList{} << "leveltileenabled=1;level=40;level=20" << "htmlcss" << "out/second.xml"
        << "leveltileenabled=1;level=40;level=10"
        << "Two outputs would write different level tiles under the name \"%D/out/tiles/c%c_l%r_%y_%x.jpg\": output 1 "
           "(\"%D/out/movie.xml\") and output 2 (\"%D/out/second.xml\"). Give one of them a tile name of its own, or "
           "give both the same levels, tile size, overlap and quality.";

    // Files of other kinds meet where their names do, whatever writes them.
    const QString file = "Two outputs would write the file \"%D/%1\": output 1 (\"%D/out/movie.xml\") and output 2 "
                         "(\"%D/%2\"). Give one of them a file name of its own.";
    QTest::newRow("Flash level tiles named like the HTML5 pictures")
        << QString() << QStringList{} << QString() << "flash" << "out/second.swf"
        << "leveltileenabled=1;level=40;leveltilefilename=images/img_0_0_%c.jpg"
        << file.arg("out/images/img_0_0_0.jpg", "out/second.swf");
    QTest::newRow("level tiles named like the configuration file")
        << QString() << QStringList{} << QString() << "flash" << "out/second.swf"
        << "leveltileenabled=1;level=40;leveltilefilename=movie.xml" << file.arg("out/movie.xml", "out/second.swf");
    QTest::newRow("level tiles named like the page")
        << QString() << QStringList{} << "page=out/p1.html" << "flash" << "out/second.swf"
        << "leveltileenabled=1;level=40;leveltilefilename=p%C.html" << file.arg("out/p1.html", "out/second.swf");
    QTest::newRow("level tiles named like a skin image")
        << QString() << QStringList{} << "skinfile=test" << "flash" << "out/second.swf"
        << "leveltileenabled=1;level=40;leveltilefilename=images/play.png"
        << file.arg("out/images/play.png", "out/second.swf");
    QTest::newRow("level tiles named like the skin script")
        << QString() << QStringList{} << "skinfile=test" << "flash" << "out/second.swf"
        << "leveltileenabled=1;level=40;leveltilefilename=skin.js" << file.arg("out/skin.js", "out/second.swf");
    QTest::newRow("level tiles named like the player script")
        << QString() << QStringList{} << QString() << "flash" << "out/second.swf"
        << "leveltileenabled=1;level=40;leveltilefilename=rotavue_player.js"
        << file.arg("out/rotavue_player.js", "out/second.swf");
    QTest::newRow("Flash level tiles named like the HTML5 pictures through a linked folder")
        << QString() << QStringList{"alias>out"} << QString() << "flash" << "second.swf"
        << "leveltileenabled=1;level=40;leveltilefilename=alias/images/img_0_0_%c.jpg"
        << "Two outputs would write one file: \"%D/out/images/img_0_0_0.jpg\" of output 1 (\"%D/out/movie.xml\") and "
           "\"%D/alias/images/img_0_0_0.jpg\" of output 2 (\"%D/second.swf\") are the same file. Give one of them a "
           "file name of its own.";
    QTest::newRow("level tiles of other names that meet with other frames")
        << QString() << QStringList{} << "leveltileenabled=1;level=40;leveltilefilename=t/%c.jpg" << "flash"
        << "out/second.swf" << "leveltileenabled=1;level=40;leveltilefilename=t/%C.jpg"
        << file.arg("out/t/1.jpg", "out/second.swf");
    // The second output's skin script goes around the first's, its images into the folder that
    // the first output names for its skin images.
    QTest::newRow("the images of another skin in one folder")
        << QString() << QStringList{} << "skinfile=test;skinimagepath=images/second_skin" << "htmlcss"
        << "out/second.xml" << "skinfile=other" << file.arg("out/images/second_skin/play.png", "out/second.xml");
    QTest::newRow("a QuickTime VR movie named like a picture")
        << QString() << QStringList{} << QString() << "qtvr" << "out/images/img_0_0_1.jpg" << QString()
        << file.arg("out/images/img_0_0_1.jpg", "out/images/img_0_0_1.jpg");
    // The second output's picture is a link to the first's, which it would be written over.
    QTest::newRow("a picture of another quality through a link to the other output's")
        << QString() << QStringList{"out/images_2/img_0_0_0.jpg>../images/img_0_0_0.jpg"} << QString() << "htmlcss"
        << "out/second.xml" << "quality=10;imagepath=images_2"
        << "Two outputs would write one file: \"%D/out/images/img_0_0_0.jpg\" of output 1 (\"%D/out/movie.xml\") and "
           "\"%D/out/images_2/img_0_0_0.jpg\" of output 2 (\"%D/out/second.xml\") are the same file. Give one of them "
           "a file name of its own.";

    // Pictures of equal bytes: the second output writes what the first has there already.
    QTest::newRow("one image folder, the same settings")
        << QString() << QStringList{} << QString() << "htmlcss" << "out/second.xml" << QString() << QString();
    // Pictures of other names: the JPEG output's pictures are not touched by the PNG output's.
    QTest::newRow("one image folder, PNG pictures beside JPEG ones")
        << QString() << QStringList{} << QString() << "htmlcss" << "out/second.xml" << "imageformat=0;quality=10"
        << QString();
    QTest::newRow("one image folder, the same PNG pictures of another quality")
        << QString() << QStringList{} << "imageformat=0" << "htmlcss" << "out/second.xml" << "imageformat=0;quality=10"
        << QString();
    QTest::newRow("one image folder, the same settings, through a linked folder")
        << "hotspots:enabled=1" << QStringList{"alias>out"} << QString() << "htmlcss" << "alias/second.xml"
        << QString() << QString();
    QTest::newRow("the same picture through a link to the other output's")
        << QString() << QStringList{"out/images_2/img_0_0_0.jpg>../images/img_0_0_0.jpg"} << QString() << "htmlcss"
        << "out/second.xml" << "imagepath=images_2" << QString();
    QTest::newRow("image folders of their own")
        << QString() << QStringList{} << QString() << "htmlcss" << "out/second.xml" << "quality=10;imagepath=images_2"
        << QString();
    QTest::newRow("level tiles on for both, no hotspots: nothing in the image folder")
        << QString() << QStringList{} << "leveltileenabled=1;level=40" << "htmlcss" << "out/second.xml"
        << "leveltileenabled=1;level=40;tilewidth=20;tilewidthauto=0;leveltilefilename=tiles2/%c_%r_%x_%y.jpg"
        << QString();
    QTest::newRow("level tiles of one name, the same settings")
        << QString() << QStringList{} << "leveltileenabled=1;level=40;level=20" << "flash" << "out/second.swf"
        << "leveltileenabled=1;level=40;level=20" << QString();
    QTest::newRow("level tiles embedded in the Flash movie")
        << QString() << QStringList{} << "leveltileenabled=1;level=40" << "flash" << "out/second.swf"
        << "leveltileenabled=1;level=40e;quality=10" << QString();
    // Tiles beside pictures of other names in one folder.
    QTest::newRow("level tiles beside the HTML5 pictures")
        << QString() << QStringList{} << QString() << "flash" << "out/second.swf"
        << "leveltileenabled=1;level=40;leveltilefilename=images/img_%c.jpg" << QString();
    QTest::newRow("the images of one skin in one folder")
        << QString() << QStringList{} << "skinfile=test;skinimagepath=images/second_skin" << "htmlcss"
        << "out/second.xml" << "skinfile=test" << QString();
    // The second skin script goes around the first, its images into a folder of their own.
    QTest::newRow("two HTML5 outputs of one skin, one image folder, the same settings")
        << "hotspots:enabled=1" << QStringList{} << "skinfile=test" << "htmlcss" << "out/second.xml"
        << "skinfile=test" << QString();
}

// Two outputs may write their pictures into one place (an HTML5 image folder, a level tile name,
// a skin image folder) only when the pictures would be the same bytes, and no file of one output
// may be a file of another kind of the other (tiles over pictures, a page, a configuration file, a
// skin image or script; a movie over a picture); otherwise both are refused before anything is
// written, the message naming both outputs and the place or file, and the files of the output
// exported before stay as they were. Those that may share a place export as before, the first
// output's pictures the same bytes after the second's export.
void TestOutputExport::picturesShareAPlaceOnlyWhenEqual()
{
    QFETCH(QString, project);
    QFETCH(QStringList, links);
    QFETCH(QString, first);
    QFETCH(QString, kind2);
    QFETCH(QString, file2);
    QFETCH(QString, second);
    QFETCH(QString, refusal);

    ProjectFolder folder;
    ProjectSpec spec = twoCells();
    spec.settings += QLatin1Char(';') + project;
    for (int c = 0; c < spec.columns; ++c)
        QVERIFY(folder.writePicture(QStringLiteral("cell_%1_0_0.png").arg(c), QSize(64, 48)));
    QVERIFY(makeLinks(folder, links));
    if (!links.isEmpty())
        QVERIFY(QDir().mkpath(folder.path(QStringLiteral("out"))));
    auto loaded = folder.project(spec);
    QVERIFY(loaded);
    RtvConfigObjectOutputItem* output1 = loaded->configuration()->output->items.value(0);
    QVERIFY(output1);
    // Pages apart, so that only the pictures can meet (but where a row names a page).
    output1->html->setEnabled(false);
    applySettings(output1, first);
    TwOutputExport exporter(loaded.get());
    RecordingProgress progress;
    // A second output added to a project exported before: where it is refused, every file of the
    // first stays as it was.
    QMap<QString, QByteArray> exported;
    if (!refusal.isEmpty()) {
        QCOMPARE(exporter.createOutput(output1, &progress), 0);
        QCOMPARE(progress.errors, QStringList());
        QVERIFY(output1->writtenFiles.size() > 1);
        for (const QString& file : filesBelow(folder.path(QString())))
            exported.insert(file, readAll(folder.path(file)));
    }
    RtvConfigObjectOutputItem* output2 =
        kind2 == QLatin1String("flash")
            ? static_cast<RtvConfigObjectOutputItem*>(addItem<RtvConfigObjectOutputFlash>(loaded.get(), kind2, file2))
        : kind2 == QLatin1String("qtvr")
            ? static_cast<RtvConfigObjectOutputItem*>(addItem<RtvConfigObjectOutputQtvr>(loaded.get(), kind2, file2))
            : addItem<RtvConfigObjectOutputHtmlCss>(loaded.get(), kind2, file2);
    output2->html->setEnabled(false);
    applySettings(output2, second);
    const QStringList before = filesBelow(folder.path(QString()));

    if (!refusal.isEmpty()) {
        const QString expected = QString(refusal).replace(QLatin1String("%D"), folder.path(QString()));
        verifyRefused(exporter, {output2, output1}, TwOutputExport::SharedFile, expected);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(filesBelow(folder.path(QString())), before);
        for (auto it = exported.constBegin(); it != exported.constEnd(); ++it)
            QVERIFY2(readAll(folder.path(it.key())) == it.value(), qPrintable(it.key()));
        return;
    }
    QVERIFY2(exporter.checkFiles(&progress), qPrintable(exporter.errorString()));
    QCOMPARE(exporter.createOutput(output1, &progress), 0);
    QCOMPARE(progress.errors, QStringList());
    QMap<QString, QByteArray> written;
    for (const QString& file : qAsConst(output1->writtenFiles))
        written.insert(file, readAll(file));
    QVERIFY(written.size() > 1);
    QCOMPARE(exporter.createOutput(output2, &progress), 0);
    QCOMPARE(progress.errors, QStringList());
    for (auto it = written.constBegin(); it != written.constEnd(); ++it)
        QVERIFY2(readAll(it.key()) == it.value(), qPrintable(it.key()));
}

void TestOutputExport::projectFilesStayUntouched_data()
{
    QTest::addColumn<QString>("pictures");  // the cells' pictures, "%1" the column; "movie:<name>" an input movie
    QTest::addColumn<QStringList>("links"); // made after the pictures were written
    QTest::addColumn<QString>("kind");      // the output's element: "htmlcss", "flash" or "qtvr"
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("settings");  // of the output (applySettings); "%D" the project's folder
    QTest::addColumn<QString>("refusal");   // "%D" the project's folder; empty when it is exported

    const QString writes = "The export would replace the project's own file \"%D/%1\": output 1 (\"%D/%2\") writes "
                           "it. Give the output %3 of its own%4.";
    const QString folder = " (Image Output Path)";
    // A user whose originals are gone keeps the pictures of an earlier export as the project's.
    QTest::newRow("the pictures of an earlier HTML5 export in the image folder")
        << "out/images/img_0_0_%1.jpg" << QStringList{} << "htmlcss" << "out/a.xml" << "windowwidth=20"
        << writes.arg("out/images/img_0_0_0.jpg", "out/a.xml", "an image folder", folder);
    QTest::newRow("the same pictures through a linked folder")
        << "out/images/img_0_0_%1.jpg" << QStringList{"alias>out"} << "htmlcss" << "alias/a.xml" << QString()
        << "The export would replace the project's own file \"%D/out/images/img_0_0_0.jpg\": "
           "\"%D/alias/images/img_0_0_0.jpg\" of output 1 (\"%D/alias/a.xml\") is the same file. Give the output an "
           "image folder of its own (Image Output Path).";
    QTest::newRow("Flash level tiles named like the pictures")
        << "frames/frame_0%1.png" << QStringList{} << "flash" << "a.swf"
        << "leveltileenabled=1;level=40;leveltilefilename=frames/frame_0%c.png"
        << writes.arg("frames/frame_00.png", "a.swf", "a tile name", QString());
    QTest::newRow("HTML5 level tiles named like the pictures")
        << "frames/frame_0%1.png" << QStringList{} << "htmlcss" << "a.xml"
        << "leveltileenabled=1;level=40;leveltilefilename=frames/frame_0%c.png"
        << writes.arg("frames/frame_00.png", "a.xml", "a tile name", QString());
    QTest::newRow("a page named like a picture")
        << "shots/%1.jpg" << QStringList{} << "htmlcss" << "out/a.xml" << "page=shots/1.jpg"
        << writes.arg("shots/1.jpg", "out/a.xml", "a page name", QString());
    QTest::newRow("a QuickTime VR movie named like a picture")
        << "shots/%1.jpg" << QStringList{} << "qtvr" << "shots/0.jpg" << QString()
        << writes.arg("shots/0.jpg", "shots/0.jpg", "a file name", QString());
    QTest::newRow("a movie named like a hotspot picture not made yet")
        << "shots/%1.jpg" << QStringList{} << "qtvr" << "shots/1_hs.png" << QString()
        << writes.arg("shots/1_hs.png", "shots/1_hs.png", "a file name", QString());
    QTest::newRow("a page named like the project file")
        << "shots/%1.jpg" << QStringList{} << "qtvr" << "m.mov" << "page=p.rtvr"
        << writes.arg("p.rtvr", "m.mov", "a page name", QString());
    QTest::newRow("a configuration file that is the project file through a link")
        << "shots/%1.jpg" << QStringList{"q.rtvr>p.rtvr"} << "htmlcss" << "q.rtvr" << QString()
        << "The export would replace the project's own file \"%D/p.rtvr\": \"%D/q.rtvr\" of output 1 (\"%D/q.rtvr\") "
           "is the same file. Give the output a file name of its own.";
    QTest::newRow("a movie named like the input movie")
        << "movie:in.mov" << QStringList{} << "qtvr" << "in.mov" << QString()
        << writes.arg("in.mov", "in.mov", "a file name", QString());
    QTest::newRow("a page named like a hotspot picture of the input movie")
        << "movie:in.mov" << QStringList{} << "htmlcss" << "out/a.xml" << "page=in_1_hs.png"
        << writes.arg("in_1_hs.png", "out/a.xml", "a page name", QString());
    QTest::newRow("a Flash 8 movie named like its loading picture")
        << "shots/%1.jpg" << QStringList{} << "flash" << "load.png" << "version=8;loadingimage=load.png"
        << writes.arg("load.png", "load.png", "a file name", QString());
    QTest::newRow("a page named like the output's skin")
        << "shots/%1.jpg" << QStringList{} << "htmlcss" << "out/a.xml" << "skinfile=%D/own.twsk;page=own.twsk"
        << writes.arg("own.twsk", "out/a.xml", "a page name", QString());

    // Beside the project's files, as before.
    QTest::newRow("pictures beside the image folder")
        << "out/shots/img_0_0_%1.jpg" << QStringList{} << "htmlcss" << "out/a.xml" << QString() << QString();
    QTest::newRow("level tiles beside the pictures")
        << "frames/frame_0%1.png" << QStringList{} << "flash" << "a.swf"
        << "leveltileenabled=1;level=40;leveltilefilename=frames/tile_0%c.png" << QString();
}

// An output that would write one of the files the project reads (its pictures, hotspot pictures,
// skin, the project file; also through links, whatever the bytes) is refused by Create All and by
// Create before anything is written, naming the output and the file, and every file stays as it
// was; outputs beside them are exported as before, the pictures untouched.
void TestOutputExport::projectFilesStayUntouched()
{
    QFETCH(QString, pictures);
    QFETCH(QStringList, links);
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QString, settings);
    QFETCH(QString, refusal);

    ProjectFolder folder;
    ProjectSpec spec;
    spec.columns = 2;
    spec.outputTag = kind;
    spec.outputFile = file;
    const QString movie = pictures.startsWith(QLatin1String("movie:")) ? pictures.mid(6) : QString();
    for (int c = 0; c < spec.columns && movie.isEmpty(); ++c)
        QVERIFY(folder.writePicture(pictures.arg(c), QSize(64, 48)));
    QVERIFY(QFile::copy(m_shared.filePath(QStringLiteral("skins/test.twsk")), folder.path(QStringLiteral("own.twsk"))));
    auto project = folder.project(spec);
    QVERIFY(project);
    QVERIFY(makeLinks(folder, links));
    if (!movie.isEmpty()) {
        // The movie's cells are read from it: no reader is needed to know which files are the project's.
        QVERIFY(writeBytes(folder.path(movie), "a movie"));
        project->configuration()->input->setInputType(2);
        project->configuration()->setFilename(movie);
    }
    for (int c = 0; c < spec.columns && movie.isEmpty(); ++c)
        project->image(c, 0)->setFileName(pictures.arg(c));
    RtvConfigObjectOutputItem* item = project->configuration()->output->items.value(0);
    QVERIFY(item);
    item->html->setEnabled(false);
    applySettings(item, QString(settings).replace(QLatin1String("%D"), folder.path(QString())));
    QMap<QString, QByteArray> before;
    for (const QString& name : filesBelow(folder.path(QString())))
        before.insert(name, readAll(folder.path(name)));

    TwOutputExport exporter(project.get());
    RecordingProgress progress;
    if (refusal.isEmpty()) {
        QVERIFY2(exporter.checkFiles(&progress), qPrintable(exporter.errorString()));
        QCOMPARE(exporter.createOutput(item, &progress), 0);
        QCOMPARE(progress.errors, QStringList());
        QVERIFY(!item->writtenFiles.isEmpty());
        for (int c = 0; c < spec.columns; ++c)
            QVERIFY(readAll(folder.path(pictures.arg(c))) == before.value(pictures.arg(c)));
        return;
    }
    verifyRefused(exporter, {item}, TwOutputExport::ProjectFile,
                  QString(refusal).replace(QLatin1String("%D"), folder.path(QString())));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(filesBelow(folder.path(QString())), before.keys());
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        QVERIFY2(readAll(folder.path(it.key())) == it.value(), qPrintable(it.key()));
}

void TestOutputExport::linkedFilesStayUntouched_data()
{
    QTest::addColumn<QString>("project");   // settings of the project (ProjectSpec)
    QTest::addColumn<QStringList>("files");  // pictures written first, "%1" the column
    QTest::addColumn<QString>("cells");      // the names the cells read, "%1" the column
    QTest::addColumn<QStringList>("links");  // "name>target" symbolic, "name=target" hard links, "%1" the column
    QTest::addColumn<QString>("kind");       // the output's element
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("settings");   // of the output (applySettings)
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("refusal");    // "%D" the project's folder

    const int own = TwOutputExport::ProjectFile;
    const int outside = TwOutputExport::OutsideFolder;
    const int shared = TwOutputExport::SharedFile;
    const int unwritable = TwOutputExport::UnwritableName;
    const QString folder = "Give the output an image folder of its own (Image Output Path).";
    const QString tiles = "Give the output a tile name of its own.";
    const QString writes =
        "The export would replace the project's own file \"%D/%1\": output 1 (\"%D/%2\") writes it. ";
    const QString same = "The export would replace the project's own file \"%D/%1\": \"%D/%2\" of output 1 (\"%D/%3\") "
                         "is the same file. ";
    const QString out = "The export would write \"%D/%1\" of output 1 (\"%D/%2\") through a symbolic link that leads "
                        "out of the output folder \"%D/%3\". ";
    const QString cannot = "The export cannot write \"%D/%1\" of output 1 (\"%D/%2\"): %3. ";
    // The project's pictures are links named like the output's pictures: the writer would replace
    // the originals they lead to.
    QTest::newRow("pictures that are links named like the HTML5 pictures")
        << QString() << QStringList{"out/orig/shot_%1.jpg"} << "out/images/img_0_0_%1.jpg"
        << QStringList{"out/images/img_0_0_%1.jpg>../orig/shot_%1.jpg"} << "htmlcss" << "out/a.xml" << "windowwidth=20"
        << own << writes.arg("out/images/img_0_0_0.jpg", "out/a.xml") + folder;
    QTest::newRow("the same through a linked folder")
        << QString() << QStringList{"out/orig/shot_%1.jpg"} << "out/images/img_0_0_%1.jpg"
        << QStringList{"out/images/img_0_0_%1.jpg>../orig/shot_%1.jpg", "alias>out"} << "htmlcss" << "alias/a.xml"
        << "windowwidth=20" << own
        << same.arg("out/images/img_0_0_0.jpg", "alias/images/img_0_0_0.jpg", "alias/a.xml") + folder;
    QTest::newRow("pictures of the image folder that are links out of the output folder to the project's")
        << QString() << QStringList{"shots/%1.jpg"} << QString()
        << QStringList{"out/images/img_0_0_%1.jpg>../../shots/%1.jpg"} << "htmlcss" << "out/a.xml" << QString() << own
        << same.arg("shots/0.jpg", "out/images/img_0_0_0.jpg", "out/a.xml") + folder;
    QTest::newRow("hotspot pictures that are links to the project's")
        << "hotspots:enabled=1" << QStringList{"shots/%1.jpg", "shots/%1_hs.png"} << QString()
        << QStringList{"out/images/hs_0_0_%1.png>../../shots/%1_hs.png"} << "htmlcss" << "out/a.xml" << QString()
        << own << same.arg("shots/0_hs.png", "out/images/hs_0_0_0.png", "out/a.xml") + folder;
    QTest::newRow("level tiles named like linked source frames")
        << QString() << QStringList{"src/shot_%1.png"} << "frames/frame_0%1.png"
        << QStringList{"frames/frame_0%1.png>../src/shot_%1.png"} << "flash" << "a.swf"
        << "leveltileenabled=1;level=40;leveltilefilename=frames/frame_0%c.png" << own
        << writes.arg("frames/frame_00.png", "a.swf") + tiles;
    QTest::newRow("level tiles in a linked folder of a frame")
        << QString() << QStringList{"src/l0_0_%1.png"} << QString() << QStringList{"t/c0>../src"} << "flash" << "a.swf"
        << "leveltileenabled=1;level=40;leveltilefilename=t/c%c/l%r_%x_%y.png" << own
        << same.arg("src/l0_0_0.png", "t/c0/l0_0_0.png", "a.swf") + tiles;
    // Links that the writer refuses when it comes to them, after the configuration file.
    QTest::newRow("an image folder that leads out of the output folder")
        << QString() << QStringList{"shots/%1.jpg", "elsewhere/keep.png"} << QString()
        << QStringList{"out/images>../elsewhere"} << "htmlcss" << "out/a.xml" << QString() << outside
        << out.arg("out/images", "out/a.xml", "out") + folder;
    QTest::newRow("a picture that leads out of the output folder")
        << QString() << QStringList{"shots/%1.jpg", "elsewhere/keep.png"} << QString()
        << QStringList{"out/images/img_0_0_1.jpg>../../elsewhere/keep.png"} << "htmlcss" << "out/a.xml" << QString()
        << outside << out.arg("out/images/img_0_0_1.jpg", "out/a.xml", "out") + folder;

    // A numbered folder of the tile names is a link like any other folder on the way.
    QTest::newRow("level tiles in a numbered folder that links to the frames")
        << QString() << QStringList{"frames/frame_0%1.png"} << QString() << QStringList{"out/t0>../frames"} << "flash"
        << "out/a.swf" << "leveltileenabled=1;level=40;leveltilefilename=t%c/frame_00.png" << own
        << same.arg("frames/frame_00.png", "out/t0/frame_00.png", "out/a.swf") + tiles;
    // Chains of links are followed as far as the system follows them, and no further.
    QTest::newRow("a picture 40 links away from the project's")
        << QString() << QStringList{"shots/%1.jpg"} << QString()
        << LinkTest::linkChain(40, "out/images/img_0_0_0.jpg", "../../shots/0.jpg") << "htmlcss" << "out/a.xml"
        << QString() << own << same.arg("shots/0.jpg", "out/images/img_0_0_0.jpg", "out/a.xml") + folder;
    QTest::newRow("a picture 41 links away from the project's")
        << QString() << QStringList{"shots/%1.jpg"} << QString()
        << LinkTest::linkChain(41, "out/images/img_0_0_0.jpg", "../../shots/0.jpg") << "htmlcss" << "out/a.xml"
        << QString() << unwritable
        << cannot.arg("out/images/img_0_0_0.jpg", "out/a.xml",
                      "more than 40 symbolic links lead to it, more than the system follows in one path")
               + folder;
    // Two names of one output that are one file: the second picture would replace the first.
    QTest::newRow("a picture that links to another picture of the output")
        << QString() << QStringList{"shots/%1.jpg", "out/images/img_0_0_0.jpg"} << "shots/%1.jpg"
        << QStringList{"out/images/img_0_0_1.jpg>img_0_0_0.jpg"} << "htmlcss" << "out/a.xml" << QString() << shared
        << "Two names of output 1 (\"%D/out/a.xml\") are one file: \"%D/out/images/img_0_0_0.jpg\" and "
           "\"%D/out/images/img_0_0_1.jpg\". The export would write one over the other. "
               + folder;
    QTest::newRow("two pictures that link to each other")
        << QString() << QStringList{"shots/%1.jpg"} << QString()
        << QStringList{"out/images/img_0_0_0.jpg>img_0_0_1.jpg", "out/images/img_0_0_1.jpg>img_0_0_0.jpg"}
        << "htmlcss" << "out/a.xml" << QString() << unwritable
        << cannot.arg("out/images/img_0_0_0.jpg", "out/a.xml",
                      "the symbolic link \"%D/out/images/img_0_0_0.jpg\" is part of a loop")
               + folder;
    QTest::newRow("a picture that links to nothing inside the output folder")
        << QString() << QStringList{"shots/%1.jpg"} << QString() << QStringList{"out/images/img_0_0_1.jpg>gone.jpg"}
        << "htmlcss" << "out/a.xml" << QString() << outside
        << "The export would write \"%D/out/images/img_0_0_1.jpg\" of output 1 (\"%D/out/a.xml\") through the "
           "dangling symbolic link \"%D/out/images/img_0_0_1.jpg\", which points to nothing. "
               + folder;

    // Links to files that are not the project's are written through, as before.
    QTest::newRow("a picture that links to a file of the output folder")
        << QString() << QStringList{"shots/%1.jpg", "out/spare/x.jpg"} << QString()
        << QStringList{"out/images/img_0_0_0.jpg>../spare/x.jpg"} << "htmlcss" << "out/a.xml" << QString() << 0
        << QString();
    QTest::newRow("a linked image folder inside the output folder")
        << QString() << QStringList{"shots/%1.jpg", "out/pics/keep.png"} << QString() << QStringList{"out/images>pics"}
        << "htmlcss" << "out/a.xml" << QString() << 0 << QString();
    QTest::newRow("level tiles beside linked source frames")
        << QString() << QStringList{"src/shot_%1.png"} << "frames/frame_0%1.png"
        << QStringList{"frames/frame_0%1.png>../src/shot_%1.png"} << "flash" << "a.swf"
        << "leveltileenabled=1;level=40;leveltilefilename=frames/tile_0%c.png" << 0 << QString();
    // The writer puts a new file in place of the name: the project's name of the file keeps it.
    QTest::newRow("a picture that is a hard link to the project's")
        << QString() << QStringList{"shots/%1.jpg"} << QString() << QStringList{"out/images/img_0_0_0.jpg=shots/0.jpg"}
        << "htmlcss" << "out/a.xml" << QString() << 0 << QString();
}

// An output whose files are symbolic links to the project's own files (pictures that are links
// named like the output's, links among the output's names to the project's pictures or hotspot
// pictures, a linked folder of tile names, numbered or not, a chain of as many links as the system
// follows) is refused before anything is written, naming the project's file and the output, and
// every file stays byte for byte; so is an output with two names that are one file, or a name
// that no file can be written through (a loop, more links than the system follows), and one that
// its writer would refuse at its turn for a link out of the output folder or to nothing. Links to
// other files, and hard links, are written as before.
void TestOutputExport::linkedFilesStayUntouched()
{
    QFETCH(QString, project);
    QFETCH(QStringList, files);
    QFETCH(QString, cells);
    QFETCH(QStringList, links);
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QString, settings);
    QFETCH(int, result);
    QFETCH(QString, refusal);

    ProjectFolder folder;
    ProjectSpec spec;
    spec.columns = 2;
    spec.settings = project;
    spec.outputTag = kind;
    spec.outputFile = file;
    if (cells.isEmpty())
        cells = files.first();
    // The names of every column; a name without "%1" once.
    const auto each = [&spec](const QString& name) {
        if (!name.contains(QLatin1String("%1")))
            return QStringList{name};
        QStringList names;
        for (int c = 0; c < spec.columns; ++c)
            names << name.arg(c);
        return names;
    };
    for (const QString& pattern : qAsConst(files)) {
        for (const QString& picture : each(pattern))
            QVERIFY(folder.writePicture(picture, QSize(64, 48)));
    }
    for (const QString& pattern : qAsConst(links)) {
        for (const QString& link : each(pattern)) {
            const bool hard = !link.contains(QLatin1Char('>'));
            const QChar mark = hard ? QLatin1Char('=') : QLatin1Char('>');
            const QString name = folder.path(link.section(mark, 0, 0));
            QVERIFY(QDir().mkpath(QFileInfo(name).absolutePath()));
            const QString target = link.section(mark, 1);
            const QByteArray from = QFile::encodeName(folder.path(target));
            const QByteArray to = QFile::encodeName(name);
            const bool made = hard ? ::link(from.constData(), to.constData()) == 0 : QFile::link(target, name);
            QVERIFY2(made, qPrintable(link));
        }
    }
    auto loaded = folder.project(spec);
    QVERIFY(loaded);
    for (int c = 0; c < spec.columns; ++c)
        loaded->image(c, 0)->setFileName(cells.arg(c));
    RtvConfigObjectOutputItem* item = loaded->configuration()->output->items.value(0);
    QVERIFY(item);
    item->html->setEnabled(false);
    applySettings(item, settings);
    QMap<QString, QByteArray> before;
    for (const QString& name : filesBelow(folder.path(QString())))
        before.insert(name, readAll(folder.path(name)));
    const QStringList originals = before.keys();

    TwOutputExport exporter(loaded.get());
    RecordingProgress progress;
    if (result == 0) {
        QVERIFY2(exporter.checkFiles(&progress), qPrintable(exporter.errorString()));
        QCOMPARE(exporter.createOutput(item, &progress), 0);
        QCOMPARE(progress.errors, QStringList());
        QVERIFY(!item->writtenFiles.isEmpty());
        for (int c = 0; c < spec.columns; ++c)
            QVERIFY(readAll(folder.path(files.first().arg(c))) == before.value(files.first().arg(c)));
        return;
    }
    const QString expected = QString(refusal).replace(QLatin1String("%D"), folder.path(QString()));
    if (result != TwOutputExport::OutsideFolder) {
        verifyRefused(exporter, {item}, result, expected);
    } else {
        // The files are the output's own: Create All and the batch export ask this of each output.
        QVERIFY2(exporter.checkFiles(&progress), qPrintable(exporter.errorString()));
        QCOMPARE(exporter.createOutput(item, &progress), result);
        QCOMPARE(progress.errors, QStringList{expected});
        QCOMPARE(exporter.errorString(), expected);
    }
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(filesBelow(folder.path(QString())), originals);
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        QVERIFY2(readAll(folder.path(it.key())) == it.value(), qPrintable(it.key()));
    for (const QString& pattern : qAsConst(links)) {
        for (const QString& link : each(pattern)) {
            const QString name = folder.path(link.section(QLatin1Char('>'), 0, 0));
            QVERIFY2(link.contains(QLatin1Char('=')) || QFileInfo(name).isSymLink(), qPrintable(link));
        }
    }
}

void TestOutputExport::missingPicturesRefused_data()
{
    QTest::addColumn<QStringList>("gone");       // cells' pictures removed after the first export
    QTest::addColumn<QStringList>("unreadable"); // cells' pictures then holding text
    QTest::addColumn<QStringList>("dangling");   // cells' pictures then links that point to nothing
    QTest::addColumn<QStringList>("messages");   // "%D" the project's folder

    const QStringList all{"cell_0_0_0.png", "cell_1_0_0.png", "cell_2_0_0.png"};
    // The project names three pictures: it says how many of them are missing.
    QTest::newRow("every picture moved away")
        << all << QStringList{} << QStringList{}
        << QStringList{"3 of the 3 cells of the project '%D/p.rtvr' have no picture."};
    QTest::newRow("one of three moved away")
        << QStringList{"cell_1_0_0.png"} << QStringList{} << QStringList{}
        << QStringList{"1 of the 3 cells of the project '%D/p.rtvr' have no picture."};
    QTest::newRow("a picture that is a link to nothing")
        << QStringList{} << QStringList{} << QStringList{"cell_2_0_0.png"}
        << QStringList{"1 of the 3 cells of the project '%D/p.rtvr' have no picture."};
    QTest::newRow("a picture that is no picture")
        << QStringList{} << QStringList{"cell_0_0_0.png"} << QStringList{}
        << QStringList{"The picture '%D/cell_0_0_0.png' cannot be read."};
    QTest::newRow("two moved away and one that is no picture")
        << QStringList{"cell_0_0_0.png", "cell_2_0_0.png"} << QStringList{"cell_1_0_0.png"} << QStringList{}
        << QStringList{"2 of the 3 cells of the project '%D/p.rtvr' have no picture.",
                       "The picture '%D/cell_1_0_0.png' cannot be read."};
}

// A project exported once whose pictures then went (or turned into something that is no picture)
// is refused by checkFiles and by createOutput of every kind, each naming what is missing, and
// no file changes: a cell without its picture would go out as an empty frame over the good one.
void TestOutputExport::missingPicturesRefused()
{
    QFETCH(QStringList, gone);
    QFETCH(QStringList, unreadable);
    QFETCH(QStringList, dangling);
    QFETCH(QStringList, messages);

    ProjectFolder folder;
    ProjectSpec spec;
    spec.columns = 3;
    for (int c = 0; c < spec.columns; ++c)
        QVERIFY(folder.writePicture(QStringLiteral("cell_%1_0_0.png").arg(c), QSize(32, 24)));
    auto project = folder.project(spec);
    QVERIFY(project);
    QVERIFY(useMoviePages(folder));
    RtvConfigObjectOutputItem* html5 = project->configuration()->output->items.value(0);
    auto* qtvr = addItem<RtvConfigObjectOutputQtvr>(project.get(), QStringLiteral("qtvr"), QStringLiteral("out/m.mov"));
    qtvr->html->setEnabled(false);
    auto* flash = addItem<RtvConfigObjectOutputFlash>(project.get(), QStringLiteral("flash"), QStringLiteral("out/m.swf"));
    flash->html->setEnabled(false);
    const QList<RtvConfigObjectOutputItem*> items{html5, qtvr, flash};

    TwOutputExport exporter(project.get());
    RecordingProgress progress;
    QVERIFY2(exporter.checkFiles(&progress), qPrintable(exporter.errorString()));
    for (RtvConfigObjectOutputItem* item : items)
        QCOMPARE(exporter.createOutput(item, &progress), 0);
    QCOMPARE(progress.errors, QStringList());
    QCOMPARE(exporter.refusal(), 0);

    for (const QString& name : gone)
        QVERIFY(QFile::remove(folder.path(name)));
    for (const QString& name : unreadable)
        QVERIFY(writeBytes(folder.path(name), "no picture"));
    for (const QString& name : dangling) {
        QVERIFY(QFile::remove(folder.path(name)));
        QVERIFY(QFile::link(folder.path(QStringLiteral("nowhere/") + name), folder.path(name)));
    }
    const QStringList outputs = filesBelow(folder.path(QStringLiteral("out")));
    QVERIFY2(outputs.contains(QStringLiteral("m.mov")) && outputs.contains(QStringLiteral("m.swf"))
                 && outputs.contains(QStringLiteral("images/img_0_0_2.jpg")),
             qPrintable(outputs.join(QLatin1Char(' '))));
    QMap<QString, QByteArray> before;
    for (const QString& name : filesBelow(folder.path(QString())))
        before.insert(name, readAll(folder.path(name)));

    for (QString& message : messages)
        message.replace(QLatin1String("%D"), folder.path(QString()));
    RecordingProgress checked;
    QVERIFY(!exporter.checkFiles(&checked));
    QCOMPARE(checked.errors, messages);
    QCOMPARE(exporter.errorString(), messages.join(QLatin1Char('\n')));
    QCOMPARE(exporter.refusal(), int(TwOutputExport::MissingPictures));
    for (RtvConfigObjectOutputItem* item : items) {
        RecordingProgress refused;
        QCOMPARE(exporter.createOutput(item, &refused), int(TwOutputExport::MissingPictures));
        QCOMPARE(refused.errors, messages);
        QCOMPARE(exporter.refusal(), int(TwOutputExport::MissingPictures));
        QVERIFY2(refused.texts.isEmpty(), qPrintable(refused.texts.join('|')));
    }
    QCOMPARE(filesBelow(folder.path(QString())), before.keys());
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        QVERIFY2(readAll(folder.path(it.key())) == it.value(), qPrintable(it.key()));
}

// A project whose every cell names a picture that went is counted, not said to name none, and its
// path is shown cleaned, as a user who typed ".." may not have; a grid that names no picture at all
// still says so.
void TestOutputExport::missingPicturesNamedByTheCleanPath()
{
    ProjectFolder folder;
    ProjectSpec spec;
    spec.columns = 3;
    auto project = folder.project(spec);
    QVERIFY(project);
    QVERIFY(QDir().mkpath(folder.path(QStringLiteral("typed"))));
    project->setProjectFile(folder.path(QString()) + QStringLiteral("/typed/../p.rtvr"));
    const QString shown = QDir::toNativeSeparators(folder.path(QStringLiteral("p.rtvr")));

    TwOutputExport exporter(project.get());
    RecordingProgress progress;
    QVERIFY(!exporter.checkPictures(&progress));
    QCOMPARE(progress.errors,
             QStringList{QStringLiteral("3 of the 3 cells of the project '%1' have no picture.").arg(shown)});

    for (int c = 0; c < spec.columns; ++c)
        project->image(c, 0)->setFileName(QString());
    RecordingProgress none;
    QVERIFY(!exporter.checkPictures(&none));
    QCOMPARE(none.errors, QStringList{QStringLiteral("The project '%1' names no pictures.").arg(shown)});
}

namespace {

// Runs its action at the first text a writer shows, before the writer reads a picture: the
// moment a picture that goes or is damaged during an export meets the export's own checks passed.
class ActingProgress : public RecordingProgress {
public:
    std::function<void()> atFirstText;

    void setText(const QString& text) override
    {
        if (atFirstText)
            std::exchange(atFirstText, nullptr)();
        RecordingProgress::setText(text);
    }
};

// The output item of kind ("html5", "html5 tiles", "qtvr", "flash", "flash8") in a project whose
// first output is HTML5; the others are added, without a page.
RtvConfigObjectOutputItem* outputOfKind(TwObjectProject* project, const QString& kind)
{
    RtvConfigObjectOutputItem* html5 = project->configuration()->output->items.value(0);
    if (kind == QLatin1String("html5"))
        return html5;
    if (kind == QLatin1String("html5 tiles")) {
        applySettings(html5, QStringLiteral("leveltileenabled=1;level=64;level=32"));
        return html5;
    }
    if (kind == QLatin1String("qtvr")) {
        auto* qtvr = addItem<RtvConfigObjectOutputQtvr>(project, QStringLiteral("qtvr"), QStringLiteral("out/m.mov"));
        qtvr->html->setEnabled(false);
        return qtvr;
    }
    auto* flash = addItem<RtvConfigObjectOutputFlash>(project, QStringLiteral("flash"), QStringLiteral("out/m.swf"));
    flash->setVersion(kind == QLatin1String("flash8") ? 8 : 10);
    flash->html->setEnabled(false);
    return flash;
}

// Every file below the folder by its path relative to it, with its bytes.
QMap<QString, QByteArray> contentsBelow(const ProjectFolder& folder)
{
    QMap<QString, QByteArray> contents;
    for (const QString& name : filesBelow(folder.path(QString())))
        contents.insert(name, readAll(folder.path(name)));
    return contents;
}

// A picture of one colour, 64 x 48; stored without compression, so that pictures of any colour
// are files of one size.
bool writeColour(const QString& path, QRgb colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "PNG", 100);
}

// A picture of 64 x 48 of noise, whose compressed data fills most of its file: cut in half, the
// file keeps a whole header and loses picture data.
bool writeNoise(const QString& path, int seed)
{
    QImage image(64, 48, QImage::Format_RGB32);
    quint32 state = 2654435761u * quint32(seed + 1);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, qRgb(int(state >> 24), int(state >> 16) & 255, int(state >> 8) & 255));
        }
    }
    return image.save(path);
}

// A project of one row of pictures of 64 x 48 in the colours, written long enough ago to be known
// by their identities, its thumbnails made as the window makes them, and its HTML5 output exported
// once from it, as the window keeps it open between exports.
struct ExportedColours {
    std::unique_ptr<TwObjectProject> project;
    RtvConfigObjectOutputItem* item = nullptr;
    std::unique_ptr<TwOutputExport> exporter;

    // The test fails where a step does. On a share whose clock cannot be compared with ours no
    // version is ever known by its identity (settled): there the pictures are not waited for.
    void make(const ProjectFolder& folder, const QVector<QRgb>& colours, bool settles = true)
    {
        ProjectSpec spec;
        spec.columns = colours.size();
        QStringList pictures;
        for (int c = 0; c < spec.columns; ++c) {
            pictures << folder.path(QStringLiteral("cell_%1_0_0.png").arg(c));
            QVERIFY(writeColour(pictures.last(), colours.at(c)));
        }
        if (settles)
            QVERIFY(waitUntilSettled(pictures));
        project = folder.project(spec);
        QVERIFY(project);
        QVERIFY(useMoviePages(folder));
        QVERIFY(project->updateThumbnails(nullptr));
        item = project->configuration()->output->items.value(0);
        exporter = std::make_unique<TwOutputExport>(project.get());
        RecordingProgress first;
        QCOMPARE(exporter->createOutput(item, &first), 0);
        QCOMPARE(first.errors, QStringList());
    }
};

} // namespace

void TestOutputExport::unreadablePictureFailsItsOutput_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("damage");

    for (const char* kind : {"html5", "html5 tiles", "qtvr", "flash", "flash8"}) {
        // Before the export, behind a header that reads (checkPictures looks at the header only).
        for (const char* damage : {"cut after its header", "undecodable after its header"})
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(kind, damage))) << kind << damage;
        // While the writer works, after the export's checks and before its own read.
        for (const char* damage : {"removed", "cut to half", "cut to nothing"})
            QTest::newRow(qPrintable(QStringLiteral("%1: %2 during the export").arg(kind, damage)))
                << kind << damage;
    }
}

// A picture the writer cannot read whole fails the output, which names the picture, and every
// file an earlier export wrote stays as it was, byte for byte: no frame goes out empty (or, for
// level tiles, keeps the tiles of the picture that was) under an export that says it succeeded.
void TestOutputExport::unreadablePictureFailsItsOutput()
{
    QFETCH(QString, kind);
    QFETCH(QString, damage);

    ProjectFolder folder;
    ProjectSpec spec;
    spec.columns = 3;
    for (int c = 0; c < spec.columns; ++c)
        QVERIFY(writeNoise(folder.path(QStringLiteral("cell_%1_0_0.png").arg(c)), c));
    auto project = folder.project(spec);
    QVERIFY(project);
    QVERIFY(useMoviePages(folder));
    RtvConfigObjectOutputItem* item = outputOfKind(project.get(), kind);
    TwOutputExport exporter(project.get());
    RecordingProgress first;
    QCOMPARE(exporter.createOutput(item, &first), 0);
    QCOMPARE(first.errors, QStringList());

    const QString damaged = QStringLiteral("cell_1_0_0.png");
    const QByteArray good = readAll(folder.path(damaged));
    QVERIFY(good.size() > 4000);
    const auto spoil = [&] {
        if (damage.startsWith(QLatin1String("undecodable")))
            QVERIFY(writeBytes(folder.path(damaged), DamagedPicture::pngWithDamagedData(good)));
        else if (damage.startsWith(QLatin1String("cut to nothing")))
            QVERIFY(writeBytes(folder.path(damaged), QByteArray()));
        else if (damage.startsWith(QLatin1String("cut")))
            QVERIFY(writeBytes(folder.path(damaged), DamagedPicture::cutShort(good)));
        else
            QVERIFY(QFile::remove(folder.path(damaged)));
    };
    ActingProgress progress;
    if (damage.endsWith(QLatin1String("header")))
        spoil();
    else
        progress.atFirstText = spoil;
    QMap<QString, QByteArray> before = contentsBelow(folder);
    before.remove(damaged);

    QVERIFY(exporter.createOutput(item, &progress) != 0);
    QVERIFY2(!progress.atFirstText, "the writer showed no text");
    const QString report = progress.errors.join(QLatin1Char('\n'));
    QVERIFY2(report.contains(QDir::toNativeSeparators(folder.path(damaged))), qPrintable(report));
    QVERIFY(!exporter.errorString().isEmpty());
    QMap<QString, QByteArray> after = contentsBelow(folder);
    after.remove(damaged);
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
}

void TestOutputExport::changedPicturesGoOutAsTheyAreNow_data()
{
    QTest::addColumn<QString>("change");

    QTest::newRow("overwritten in place, as an editor saves it") << "overwritten";
    QTest::newRow("two swapped by renames") << "swapped";
    QTest::newRow("overwritten with one of the same size and time") << "same size and time";
    QTest::newRow("replaced by another file renamed over it") << "renamed over";
}

// A project exported once, then its pictures changed on disk, exported again from the same project
// (as the window does): every frame shows the picture as it is now, and so does the cell's
// thumbnail; a cell whose picture did not change keeps what it made.
void TestOutputExport::changedPicturesGoOutAsTheyAreNow()
{
    QFETCH(QString, change);

    ProjectFolder folder;
    const QRgb colours[] = {qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 200)};
    ExportedColours exported;
    exported.make(folder, {colours[0], colours[1], colours[2]});
    if (QTest::currentTestFailed())
        return;
    TwObjectProject* project = exported.project.get();
    const int columns = project->columns();
    // What cell 0 made stays what it was: its thumbnail the same picture, its encoding unread.
    QVERIFY(!project->imageAt(0)->cachedJpeg().isEmpty());
    const QByteArray sentinel("not made again");
    project->imageAt(0)->setCachedJpeg(sentinel);
    const qint64 untouchedThumbnail = project->imageAt(0)->thumbnail().cacheKey();

    QRgb now[] = {colours[0], colours[1], colours[2]};
    const QString cell1 = folder.path(QStringLiteral("cell_1_0_0.png"));
    const QString cell2 = folder.path(QStringLiteral("cell_2_0_0.png"));
    if (change == QLatin1String("overwritten")) {
        now[1] = qRgb(240, 240, 20);
        QVERIFY(writeColour(cell1, now[1]));
    } else if (change == QLatin1String("swapped")) {
        std::swap(now[1], now[2]);
        QVERIFY(QFile::rename(cell1, folder.path(QStringLiteral("swap.png"))));
        QVERIFY(QFile::rename(cell2, cell1));
        QVERIFY(QFile::rename(folder.path(QStringLiteral("swap.png")), cell2));
    } else if (change == QLatin1String("same size and time")) {
        // As "cp -p" or a tool that keeps times leaves it: only the inode's change time tells.
        struct stat was {};
        QCOMPARE(::stat(QFile::encodeName(cell1).constData(), &was), 0);
        now[1] = qRgb(240, 240, 20);
        QVERIFY(writeColour(cell1, now[1]));
        const struct timespec times[2] = {was.st_atim, was.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(cell1).constData(), times, 0), 0);
        QCOMPARE(QFileInfo(cell1).size(), qint64(was.st_size));
    } else {
        now[1] = qRgb(240, 240, 20);
        QVERIFY(writeColour(folder.path(QStringLiteral("new.png")), now[1]));
        QVERIFY(::rename(QFile::encodeName(folder.path(QStringLiteral("new.png"))).constData(),
                         QFile::encodeName(cell1).constData()) == 0);
    }

    RecordingProgress second;
    QCOMPARE(exported.exporter->createOutput(exported.item, &second), 0);
    QCOMPARE(second.errors, QStringList());
    QVERIFY(project->imageAt(0)->cachedJpeg() == sentinel);
    QCOMPARE(project->imageAt(0)->thumbnail().cacheKey(), untouchedThumbnail);
    for (int c = 1; c < columns; ++c) {
        const QImage frame(folder.path(QStringLiteral("out/images/img_0_0_%1.jpg").arg(c)));
        QVERIFY(!frame.isNull());
        const QRgb seen = frame.pixel(frame.width() / 2, frame.height() / 2);
        const QImage thumbnail = project->image(c, 0)->thumbnail();
        QVERIFY(!thumbnail.isNull());
        const QRgb shown = thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 2);
        for (const QRgb pixel : {seen, shown}) {
            QVERIFY2(qAbs(qRed(pixel) - qRed(now[c])) <= 8 && qAbs(qGreen(pixel) - qGreen(now[c])) <= 8
                         && qAbs(qBlue(pixel) - qBlue(now[c])) <= 8,
                     qPrintable(QStringLiteral("cell %1: %2 where the picture is %3")
                                    .arg(c)
                                    .arg(QColor(pixel).name(), QColor(now[c]).name())));
        }
    }
}

namespace {

// Whether pixel shows colour (within the encoders' rounding).
bool shows(QRgb pixel, QRgb colour)
{
    return qAbs(qRed(pixel) - qRed(colour)) <= 8 && qAbs(qGreen(pixel) - qGreen(colour)) <= 8
           && qAbs(qBlue(pixel) - qBlue(colour)) <= 8;
}

QRgb centreOf(const QImage& image)
{
    return image.isNull() ? qRgba(0, 0, 0, 0) : image.pixel(image.width() / 2, image.height() / 2);
}

struct stat statOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status;
}

// Cancels once the cells whose pictures changed are being made again and the second of them is
// under way.
class CancelledWhileChangedCellsAreMade : public RecordingProgress {
public:
    void increment() override
    {
        RecordingProgress::increment();
        if (text() == QLatin1String("Updating Changed Pictures") && value() >= 2)
            setCancelled(true);
    }
};

} // namespace

void TestOutputExport::rewrittenWithinTheSameSecond_data()
{
    QTest::addColumn<int>("serverBehind"); // seconds; -1: a local file system

    QTest::newRow("ext4 with small inodes") << -1;
    QTest::newRow("share 2 s behind") << 2;
    QTest::newRow("share 5 s behind") << 5;
}

// A picture rewritten in place with the same size within the second its last version was read in,
// on a file system that keeps whole seconds (size, inode and times all the same as before): the
// next export of the open project writes it as it is now, and its thumbnail follows. So too on a
// share whose server stamps whole seconds by a clock 2 s or more behind ours, where a version
// written a moment ago looked older than the file system's time granularity. The frame and the
// thumbnail stayed those of the earlier version, with success.
void TestOutputExport::rewrittenWithinTheSameSecond()
{
    QFETCH(int, serverBehind);
    std::unique_ptr<WholeSecondFileSystem> local;
    std::unique_ptr<SkewedClockShare> share;
    QString root;
    if (serverBehind < 0) {
        local = std::make_unique<WholeSecondFileSystem>();
        if (!local->isMounted())
            QSKIP(qPrintable(QStringLiteral("No file system with whole-second times here: %1").arg(local->whyNot())));
        root = local->path();
    } else {
        share = std::make_unique<SkewedClockShare>(serverBehind);
        if (!share->isMounted())
            QSKIP(qPrintable(QStringLiteral("No share whose clock is behind ours here: %1").arg(share->whyNot())));
        root = share->path();
    }
    ProjectFolder folder(root);
    ExportedColours exported;
    exported.make(folder, {qRgb(30, 30, 200), qRgb(30, 200, 30)}, !share);
    if (QTest::currentTestFailed())
        return;
    const qint64 madeIn = QDateTime::currentSecsSinceEpoch();
    TwObjectProject* project = exported.project.get();
    TwOutputExport& exporter = *exported.exporter;
    RtvConfigObjectOutputItem* item = exported.item;
    const QString cell1 = folder.path(QStringLiteral("cell_1_0_0.png"));
    const QString frame1 = folder.path(QStringLiteral("out/images/img_0_0_1.jpg"));
    const QRgb red = qRgb(220, 20, 20);
    const QRgb yellow = qRgb(240, 240, 20);

    // Both writes and the export between them within one second of the file system's clock (which
    // is ours, or whole seconds behind it): the round starts as a second after the project's
    // begins, and is tried again where the machine took longer.
    bool sameSecond = false;
    for (int round = 0; round < 10 && !sameSecond; ++round) {
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() > madeIn
                                     && QDateTime::currentMSecsSinceEpoch() % 1000 < 100,
                                 3000);
        QVERIFY(writeColour(cell1, red));
        const struct stat redVersion = statOf(cell1);
        QCOMPARE(exporter.createOutput(item, nullptr), 0);
        QVERIFY(shows(centreOf(QImage(frame1)), red));
        QVERIFY(writeColour(cell1, yellow));
        const struct stat yellowVersion = statOf(cell1);
        QCOMPARE(yellowVersion.st_ino, redVersion.st_ino);
        QCOMPARE(yellowVersion.st_size, redVersion.st_size);
        QCOMPARE(yellowVersion.st_mtim.tv_nsec, 0L);
        sameSecond = yellowVersion.st_mtim.tv_sec == redVersion.st_mtim.tv_sec
                     && yellowVersion.st_ctim.tv_sec == redVersion.st_ctim.tv_sec;
    }
    QVERIFY2(sameSecond, "the two writes never fell within one second");

    RecordingProgress progress;
    QCOMPARE(exporter.createOutput(item, &progress), 0);
    QCOMPARE(progress.errors, QStringList());
    QVERIFY2(shows(centreOf(QImage(frame1)), yellow), qPrintable(QColor(centreOf(QImage(frame1))).name()));
    QVERIFY2(shows(centreOf(project->imageAt(1)->thumbnail()), yellow),
             qPrintable(QColor(centreOf(project->imageAt(1)->thumbnail())).name()));
}

// A picture cut short fails the export, naming it, and its cell shows the placeholder; put back,
// the next export writes it and the cell shows its thumbnail again, as a fresh start of the
// program does. The cell kept the placeholder for good.
void TestOutputExport::pictureReadableAgainShowsItsThumbnail()
{
    ProjectFolder folder;
    const QRgb colours[] = {qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 200)};
    ExportedColours exported;
    exported.make(folder, {colours[0], colours[1], colours[2]});
    if (QTest::currentTestFailed())
        return;
    TwObjectProject* project = exported.project.get();
    TwOutputExport& exporter = *exported.exporter;
    RtvConfigObjectOutputItem* item = exported.item;

    const QString cell1 = folder.path(QStringLiteral("cell_1_0_0.png"));
    const QByteArray good = readAll(cell1);
    QVERIFY(writeBytes(cell1, DamagedPicture::cutShort(good)));
    RecordingProgress refused;
    QVERIFY(exporter.createOutput(item, &refused) != 0);
    QVERIFY2(refused.errors.join(QLatin1Char('\n')).contains(QDir::toNativeSeparators(cell1)),
             qPrintable(refused.errors.join(QLatin1Char('\n'))));
    QVERIFY(project->imageAt(1)->thumbnail().isNull());

    QVERIFY(writeBytes(cell1, good));
    RecordingProgress progress;
    QCOMPARE(exporter.createOutput(item, &progress), 0);
    QCOMPARE(progress.errors, QStringList());
    QVERIFY(shows(centreOf(QImage(folder.path(QStringLiteral("out/images/img_0_0_1.jpg")))), colours[1]));
    const QImage thumbnail = project->imageAt(1)->showableThumbnail();
    QVERIFY2(!thumbnail.isNull(), "the cell keeps its placeholder");
    QVERIFY(shows(centreOf(thumbnail), colours[1]));
}

// Pictures whose times alone changed (touched, as a backup tool or chmod leaves them) are made
// again under the export's progress, which shows it, and a Cancel there ends the export at once:
// the cells not made yet are left for the next export, which writes every frame, and the files of
// the earlier export stay as they were. Every thumbnail was made again first, without a report or
// a Cancel.
void TestOutputExport::touchedPicturesAreMadeUnderTheProgress()
{
    ProjectFolder folder;
    QVector<QRgb> colours;
    for (int c = 0; c < 6; ++c)
        colours << qRgb(40 * c, 100, 100);
    ExportedColours exported;
    exported.make(folder, colours);
    if (QTest::currentTestFailed())
        return;
    TwObjectProject* project = exported.project.get();
    TwOutputExport& exporter = *exported.exporter;
    RtvConfigObjectOutputItem* item = exported.item;
    const int columns = colours.size();
    int made = 0;
    QObject counting;
    for (int c = 0; c < columns; ++c)
        connect(project->imageAt(c).data(), &TwObjectImage::newThumbnail, &counting, [&made] { ++made; });

    const qint64 earlier = QDateTime::currentSecsSinceEpoch() - 3600;
    QStringList pictures;
    for (int c = 0; c < columns; ++c) {
        pictures << folder.path(QStringLiteral("cell_%1_0_0.png").arg(c));
        const struct timespec times[2] = {{earlier, 0}, {earlier, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(pictures.last()).constData(), times, 0), 0);
    }
    // Each is made again once, not once more for a version seen too soon after its change.
    QVERIFY(waitUntilSettled(pictures));
    const QMap<QString, QByteArray> before = contentsBelow(folder);
    CancelledWhileChangedCellsAreMade cancelled;
    QVERIFY(exporter.createOutput(item, &cancelled) != 0);
    QVERIFY2(cancelled.texts.contains(QStringLiteral("Updating Changed Pictures")),
             qPrintable(cancelled.texts.join(QLatin1String(", "))));
    QVERIFY2(made < columns, qPrintable(QStringLiteral("%1 thumbnails made before the Cancel was asked").arg(made)));
    QCOMPARE(contentsBelow(folder), before);

    RecordingProgress progress;
    QCOMPARE(exporter.createOutput(item, &progress), 0);
    QCOMPARE(progress.errors, QStringList());
    QCOMPARE(made, columns);
    for (int c = 0; c < columns; ++c) {
        QVERIFY(shows(centreOf(QImage(folder.path(QStringLiteral("out/images/img_0_0_%1.jpg").arg(c)))),
                      colours.at(c)));
        QVERIFY(!project->imageAt(c)->thumbnail().isNull());
    }
}

namespace {

// Runs its action once the HTML5 writer's progress reaches the second cell while the cells' output
// pictures are made, the first of them made: where a window's events run inside an export.
class ActingAtSecondCell : public RecordingProgress {
public:
    std::function<void()> action;

    void setValue(int value) override
    {
        RecordingProgress::setValue(value);
        if (value >= 2 && text() == QLatin1String("HTML5 export") && action)
            std::exchange(action, nullptr)();
    }
};

} // namespace

void TestOutputExport::nestedExportRefused_data()
{
    QTest::addColumn<QString>("nested");  // the output the export inside creates
    QTest::addColumn<bool>("changed");    // the pictures changed on disk before it
    QTest::addColumn<bool>("cancelled");  // its progress cancelled
    QTest::newRow("the same output, its pictures changed, cancelled") << "same" << true << true;
    QTest::newRow("the same output, its pictures changed") << "same" << true << false;
    QTest::newRow("another output, of PNG pictures") << "png" << false << false;
}

// An export of the project started inside another (in the events the other processes) is refused,
// saying why, before it touches the cells' output pictures: made again, or left empty by its
// cancel, they would fail the other or mix into it. The other writes every picture it made whole,
// with its own result; once it is over the project exports again.
void TestOutputExport::nestedExportRefused()
{
    QFETCH(QString, nested);
    QFETCH(bool, changed);
    QFETCH(bool, cancelled);

    ProjectFolder folder;
    ProjectSpec spec;
    spec.columns = 4;
    auto project = folder.projectWithPictures(spec);
    QVERIFY(project);
    QVERIFY(useMoviePages(folder));
    RtvConfigObjectOutputItem* item = project->configuration()->output->items.value(0);
    QVERIFY(item);
    RtvConfigObjectOutputItem* inside = item;
    if (nested == QLatin1String("png")) {
        inside = addItem<RtvConfigObjectOutputHtmlCss>(project.get(), QStringLiteral("htmlcss"),
                                                       QStringLiteral("png/movie.xml"));
        applySettings(inside, QStringLiteral("imageformat=0"));
        inside->html->setEnabled(false);
    }

    TwOutputExport exporter(project.get());
    TwOutputExport second(project.get());
    RecordingProgress secondProgress;
    secondProgress.setCancelled(cancelled);
    int secondResult = 0;
    bool runningMeanwhile = false;
    ActingAtSecondCell progress;
    progress.action = [&] {
        runningMeanwhile = TwOutputExport::isRunning(project.get());
        // Saved whole and renamed over the old one, as an editor saves: the export reads either whole.
        for (int c = 0; changed && c < spec.columns; ++c) {
            const QString cell = folder.path(QStringLiteral("cell_%1_0_0.png").arg(c));
            QVERIFY(writeColour(cell + QStringLiteral(".new.png"), qRgb(200, 40 * c, 20)));
            QCOMPARE(::rename(QFile::encodeName(cell + QStringLiteral(".new.png")).constData(), QFile::encodeName(cell).constData()), 0);
        }
        secondResult = second.createOutput(inside, &secondProgress);
    };
    QVERIFY(!TwOutputExport::isRunning(project.get()));
    QCOMPARE(exporter.createOutput(item, &progress), 0);
    QVERIFY2(!progress.action, "the writer's progress never reached the second cell");
    QCOMPARE(progress.errors, QStringList());
    QCOMPARE(exporter.errorString(), QString());
    QVERIFY(runningMeanwhile);

    const QString message = QStringLiteral("Another export of the project '%1' is under way; this export was not "
                                           "started. Try again once that export has ended.")
                                .arg(QDir::toNativeSeparators(QDir::cleanPath(folder.path(QStringLiteral("p.rtvr")))));
    QCOMPARE(secondResult, TwOutputExport::ExportRunning);
    QCOMPARE(second.refusal(), TwOutputExport::ExportRunning);
    QCOMPARE(secondProgress.errors, QStringList{message});
    QCOMPARE(second.errorString(), message);
    QCOMPARE(item->writtenFiles.size(), spec.columns + 2);
    for (int c = 0; c < spec.columns; ++c) {
        const QString picture = folder.path(QStringLiteral("out/images/img_0_0_%1.jpg").arg(c));
        QVERIFY2(item->writtenFiles.contains(picture), qPrintable(picture));
        QVERIFY2(!QImage(picture).isNull(), qPrintable(picture));
    }
    if (inside != item)
        QVERIFY(!QFileInfo::exists(folder.path(QStringLiteral("png"))));

    // Let go when the first ended.
    QVERIFY(!TwOutputExport::isRunning(project.get()));
    RecordingProgress again;
    QCOMPARE(second.createOutput(inside, &again), 0);
    QCOMPARE(again.errors, QStringList());
    QCOMPARE(second.errorString(), QString());
}

// An exporter holding the project for a run of several outputs (Create All) refuses the exports of
// other exporters between its outputs too, creates its own, and lets go when it ends.
void TestOutputExport::heldProjectRefusesOtherExporters()
{
    ProjectFolder folder;
    auto project = folder.projectWithPictures(twoCells());
    QVERIFY(project);
    RtvConfigObjectOutputItem* item = project->configuration()->output->items.value(0);
    QVERIFY(item);
    TwOutputExport other(project.get());
    {
        TwOutputExport run(project.get());
        QVERIFY(run.hold());
        QVERIFY(TwOutputExport::isRunning(project.get()));
        QVERIFY(!other.hold());
        RecordingProgress refused;
        QCOMPARE(other.createOutput(item, &refused), TwOutputExport::ExportRunning);
        QCOMPARE(refused.errors.size(), 1);
        QVERIFY(!QFileInfo::exists(folder.path(QStringLiteral("out"))));
        RecordingProgress own;
        QCOMPARE(run.createOutput(item, &own), 0);
        QCOMPARE(own.errors, QStringList());
        // Still held between its outputs.
        QVERIFY(TwOutputExport::isRunning(project.get()));
        QCOMPARE(other.createOutput(item, &refused), TwOutputExport::ExportRunning);
    }
    QVERIFY(!TwOutputExport::isRunning(project.get()));
    RecordingProgress progress;
    QCOMPARE(other.createOutput(item, &progress), 0);
    QCOMPARE(progress.errors, QStringList());
}

namespace {

TwFileNamePart text(const char* literal)
{
    return TwFileNamePart(QString::fromLatin1(literal));
}

// A number of at least digits digits, from up to below to (without end for -1).
TwFileNamePart number(int digits, qint64 from, qint64 to)
{
    return TwFileNamePart::number(digits, from, to, QStringLiteral("frame"));
}

} // namespace

void TestOutputExport::fileNamesMeet_data()
{
    QTest::addColumn<TwFileNames>("a");
    QTest::addColumn<TwFileNames>("b");
    QTest::addColumn<QString>("common");  // the shortest name of both; empty when they never meet

    const TwFileNamePart t = text("t/");
    const TwFileNamePart jpg = text(".jpg");
    QTest::newRow("padded and unpadded numbers, from three digits on")
        << TwFileNames{t, number(3, 0, 1000), jpg} << TwFileNames{t, number(1, 0, 1000), jpg} << "t/100.jpg";
    QTest::newRow("padded and unpadded numbers below the padding")
        << TwFileNames{t, number(3, 0, 100), jpg} << TwFileNames{t, number(1, 0, 100), jpg} << QString();
    QTest::newRow("a digit before a number, and a number that reaches it")
        << TwFileNames{text("t/1"), number(1, 0, 10), jpg} << TwFileNames{t, number(1, 0, 12), jpg} << "t/10.jpg";
    QTest::newRow("a digit before a number, and a number that stops short of it")
        << TwFileNames{text("t/1"), number(1, 0, 10), jpg} << TwFileNames{t, number(1, 0, 10), jpg} << QString();
    QTest::newRow("numbers from 1 and a name of 0")
        << TwFileNames{t, number(1, 1, 3), jpg} << TwFileNames{text("t/0.jpg")} << QString();
    QTest::newRow("numbers from 1 and a name of 2")
        << TwFileNames{t, number(1, 1, 3), jpg} << TwFileNames{text("t/2.jpg")} << "t/2.jpg";
    QTest::newRow("a number without end and a long one")
        << TwFileNames{t, number(1, 0, -1), jpg} << TwFileNames{text("t/123456789012.jpg")} << "t/123456789012.jpg";
    QTest::newRow("a number without end and one written with a leading zero")
        << TwFileNames{t, number(1, 0, -1), jpg} << TwFileNames{text("t/0123.jpg")} << QString();
    QTest::newRow("two numbers side by side and one of two digits")
        << TwFileNames{t, number(1, 0, 2), number(1, 0, 2), jpg} << TwFileNames{t, number(1, 0, 12), jpg}
        << "t/10.jpg";
    QTest::newRow("numbers without end on both sides, other suffixes")
        << TwFileNames{t, number(1, 0, -1), jpg} << TwFileNames{t, number(1, 0, -1), text(".png")} << QString();
    QTest::newRow("a number without end inside a folder name")
        << TwFileNames{t, number(2, 0, -1), text("/x.jpg")} << TwFileNames{text("t/07/x.jpg")} << "t/07/x.jpg";
}

// Whether two families of names share a name, against what the writers write for numbers: at least
// as many digits as asked, padded with "0", never more leading zeros.
void TestOutputExport::fileNamesMeet()
{
    QFETCH(TwFileNames, a);
    QFETCH(TwFileNames, b);
    QFETCH(QString, common);

    QString found;
    QCOMPARE(OutputFileNames::meet(a, b, &found), !common.isEmpty());
    QCOMPARE(found, common);
    QString back;
    QCOMPARE(OutputFileNames::meet(b, a, &back), !common.isEmpty());
    QCOMPARE(back, common);
}

QTEST_GUILESS_MAIN(TestOutputExport)
#include "tst_outputexport.moc"

// The export of output items: an HTML5 output with its page from a test template, the values
// stored with the page over the writer's, a page switched off, templates that are a path, missing
// or failing, QuickTime VR and Flash items going to their writers, the Flash 8 controller copied
// beside the movie, items of no known kind, and outputs that would share a page.
#include "spindora/core/TwSettingsStore.h"
#include "PlayerTestSupport.h"

#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/output/export/TwOutputExport.h"
#include "spindora/outputbase/template/HtmlTemplateOutput.h"

#include <QSettings>

using namespace PlayerTest;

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
    auto project = folder.project(twoCells());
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
    auto project = folder.project(twoCells());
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
    auto project = folder.project(twoCells());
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
    auto project = folder.project(twoCells());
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
    auto project = folder.project(twoCells());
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
    auto project = projectFolder.project(twoCells());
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
    auto project = folder.project(twoCells());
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
    auto project = folder.project(twoCells());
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
    auto project = folder.project(twoCells());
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
    auto project = folder.project(twoCells());
    QVERIFY(project);
    const QByteArray moviePage = "<?tws document.writeln('movie=' + outputfile); ?>\n";
    QVERIFY(writeBytes(folder.path(QStringLiteral("templates/html5/normal.twt")), moviePage));
    QVERIFY(writeBytes(folder.path(QStringLiteral("templates/qtvr/normal.twt")), moviePage));
    QSettings().setValue(QStringLiteral("general/html/dir"), folder.path(QStringLiteral("templates")));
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

QTEST_GUILESS_MAIN(TestOutputExport)
#include "tst_outputexport.moc"

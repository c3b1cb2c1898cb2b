// The project window's output list and its output group boxes: "Add" checked in the project file
// written to disk (names, counters, player window), removing, the result codes, the texts of a box
// under English and German locales, Create and Create All through the real writers (also failing
// ones, outputs over the project's own files, also through symbolic links, projects whose
// pictures went missing, and pictures changed or cut short on disk after an export; a second
// export, or a refresh of the project, asked for while one runs behind its hidden progress
// window), the immediate-create question, the preview
// through the running web server fetched with curl, and the generic Flash player read by the
// independent SWF walker. Every question is answered through the prompt seam; the show-once note
// is closed by a timer.
#include "SwfWalker.h"
#include "SymbolicLinkChains.h"
#include "ToolTestSupport.h"

#include "spindora/capture/DialogObjectLightTable.h"
#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/widgets/TwFileLabel.h"
#include "spindora/core/widgets/TwMessageBox.h"
#include "spindora/core/widgets/TwProgressDialog.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/output/webserver/widgets/TwWebServerDialog.h"
#include "spindora/output/export/TwOutputExport.h"
#include "spindora/outputbase/template/HtmlTemplate.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/ObjectMainWindow.h"
#include "spindora/ui/ObjectOutputGroupBox.h"
#include "spindora/ui/imageprocessing/DialogImageProcessing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDesktopServices>
#include <QDirIterator>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

#include <unistd.h>

static void initResources()
{
    Q_INIT_RESOURCE(core);
    Q_INIT_RESOURCE(ui_images);
    Q_INIT_RESOURCE(skineditor);
}

namespace {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// Closes every show-once note that opens while it lives, keeping the texts.
class NoteCloser : public QObject {
public:
    QStringList texts;
    NoteCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* note = qobject_cast<TwMessageBox*>(widget);
                if (note && note->isVisible()) {
                    texts << note->label()->text();
                    note->reject();
                }
            }
        });
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};

// The output items of a project file as written to disk: tag, file name, page name, window size
// ("-" where the element is missing).
struct WrittenOutput {
    QString tag, file, page, width, height;
};

QList<WrittenOutput> writtenOutputs(const QString& path)
{
    QFile file(path);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return {};
    const auto text = [](const QDomElement& parent, const QString& name) {
        const QDomElement child = parent.firstChildElement(name);
        return child.isNull() ? QStringLiteral("-") : child.text();
    };
    QList<WrittenOutput> outputs;
    const QDomElement output =
        document.documentElement().firstChildElement(QStringLiteral("object")).firstChildElement(QStringLiteral("output"));
    for (QDomElement item = output.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
        outputs.append({item.tagName(), text(item, QStringLiteral("filename")),
                        text(item.firstChildElement(QStringLiteral("html")), QStringLiteral("filename")),
                        text(item, QStringLiteral("windowwidth")), text(item, QStringLiteral("windowheight"))});
    }
    return outputs;
}

} // namespace

class TestOutputList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addNames_data();
    void addNames();
    void addGivesEachHtml5OutputItsImages();
    void addWindowSize_data();
    void addWindowSize();
    void removeOutput();
    void cancelOfTheFirstDialogRemoves();
    void loadReplacesTheList();

    void resultCodes_data();
    void resultCodes();
    void sizeText_data();
    void sizeText();
    void kindLine_data();
    void kindLine();
    void fileLineAndOpenButton();
    void fileLineSameAfterReopen_data();
    void fileLineSameAfterReopen();

    void createEachAndAll();
    void writerFailure_data();
    void writerFailure();
    void createAllRefusesSharedFiles_data();
    void createAllRefusesSharedFiles();
    void createAllRefusesUnwritableNames_data();
    void createAllRefusesUnwritableNames();
    void createRefusesTheProjectsOwnFiles_data();
    void createRefusesTheProjectsOwnFiles();
    void createRefusesMissingPictures_data();
    void createRefusesMissingPictures();
    void createTakesPicturesAsTheyAreNow_data();
    void createTakesPicturesAsTheyAreNow();
    void createAllQuestions_data();
    void createAllQuestions();
    void immediateCreate_data();
    void immediateCreate();
    void preview_data();
    void preview();
    void packagePageInTheFileManager();
    void createAllCancelled();
    void secondExportWhileOneRuns_data();
    void secondExportWhileOneRuns();
    void panelRefreshesWhileThumbnailsAreMade_data();
    void panelRefreshesWhileThumbnailsAreMade();

    void genericFlashPlayer();

    void tinyPictures_data();
    void tinyPictures();

private:
    std::function<TwPrompt::Answer(const TwPrompt::Request&)> m_answer;
    QList<TwPrompt::Request> m_asked;
    std::unique_ptr<TwPromptHandlerScope> m_prompts;
    std::unique_ptr<QTemporaryDir> m_dir;
    UrlCatcher m_urls;
    // Per "Add" of the running test: whether the output's settings dialog ran (and was confirmed).
    QList<bool> m_dialogRan;

    QString path(const QString& name) const { return QDir::cleanPath(m_dir->filePath(name)); }
    QList<TwPrompt::Request> asked(TwPrompt::Kind kind) const
    {
        QList<TwPrompt::Request> found;
        for (const TwPrompt::Request& request : m_asked) {
            if (request.kind == kind)
                found << request;
        }
        return found;
    }
    // A saved project "<name>.rtvr" in the test folder of columns pictures of size (none when
    // empty), with the given raw children of "output" and of "imageprocessing".
    QString writeProject(const QString& name, int columns, QSize size, const QString& outputs = QString(),
                         const QString& processing = QString(), const char* format = "png");
    // A window with the project loaded.
    std::unique_ptr<ObjectMainWindow> openWindow(const QString& projectFile);
    // The outputs of writeProject for a Flash movie, a QuickTime VR movie and an HTML5 page, all
    // in the folder "out".
    static QString threeOutputs();
    // Every file below the folder "out" by its path, with its contents.
    QMap<QString, QByteArray> outputFiles() const;
    // The files below "out" made, changed or gone since outputFiles() gave before.
    QStringList changedOutputs(const QMap<QString, QByteArray>& before) const;
    // "Add" of the kind (item data of the format box) in window.
    void add(ObjectMainWindow& window, const QString& tag);
};

void TestOutputList::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    initResources();
    initProjectEnumTables();
    m_prompts = std::make_unique<TwPromptHandlerScope>([this](const TwPrompt::Request& request) {
        m_asked.append(request);
        return m_answer ? m_answer(request) : TwPrompt::Answer::cancelled();
    });
    for (const char* scheme : {"http", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_urls, "open");
}

void TestOutputList::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QSettings settings;
    settings.clear();
    // This build's folders are seeded: windows start quickly and write no player file.
    settings.setValue(QStringLiteral("install/version"), ObjectMainWindow::buildNumber());
    settings.setValue(QStringLiteral("general/template/dir"), path(QStringLiteral("projecttemplates")));
    settings.setValue(QStringLiteral("general/html/dir"), path(QStringLiteral("htmltemplates")));
    for (const char* kind : {"html5", "flash", "qtvr"})
        QVERIFY(QDir().mkpath(path(QStringLiteral("htmltemplates/") + QLatin1String(kind))));
    settings.setValue(QStringLiteral("general/skin/dir"), path(QStringLiteral("skins")));
    settings.setValue(QStringLiteral("export/openaftercreate"), false);
    m_asked.clear();
    m_answer = nullptr;
    m_urls.urls.clear();
    m_dialogRan.clear();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestOutputList::cleanup()
{
    if (QTest::currentTestFailed()) {
        m_dir->setAutoRemove(false);
        qWarning("Evidence kept in %s", qPrintable(m_dir->path()));
    }
    if (webServerDialog)
        webServerDialog->close();
    QLocale::setDefault(QLocale::c());
}

QString TestOutputList::writeProject(const QString& name, int columns, QSize size, const QString& outputs,
                                     const QString& processing, const char* format)
{
    QString images;
    for (int c = 0; c < columns && size.isValid(); ++c) {
        const QString picture = QStringLiteral("pictures/img_%1.%2").arg(c).arg(QLatin1String(format));
        QImage image(size, QImage::Format_RGB32);
        image.fill(qRgb(40 * c, 120, 200));
        QDir().mkpath(path(QStringLiteral("pictures")));
        if (!image.save(path(picture), format))
            return QString();
        images += QStringLiteral("<image><orderid>%1,0,0,0</orderid><filename>%2</filename></image>").arg(c).arg(picture);
    }
    // Written as text: the picture names stay relative to the project file's folder.
    const QString xml = QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>%1</columns>"
                                       "<images>%2</images></input><imageprocessing>%3</imageprocessing>"
                                       "<output>%4</output></object></rotavueconfig>")
                            .arg(columns)
                            .arg(images, processing, outputs);
    const QString file = path(name + QStringLiteral(".rtvr"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(xml.toUtf8()) < 0)
        return QString();
    return file;
}

std::unique_ptr<ObjectMainWindow> TestOutputList::openWindow(const QString& projectFile)
{
    auto window = std::make_unique<ObjectMainWindow>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!projectFile.isEmpty() && window->loadFile(projectFile, false) != 0)
        return nullptr;
    return window;
}

QString TestOutputList::threeOutputs()
{
    return QStringLiteral("<flash><filename>out/cup.swf</filename><html><enabled>0</enabled></html></flash>"
                          "<qtvr><filename>out/cup.mov</filename><html><enabled>0</enabled></html></qtvr>"
                          "<htmlcss><filename>out/cup.xml</filename><html><filename>out/cup.html</filename></html>"
                          "</htmlcss>");
}

QMap<QString, QByteArray> TestOutputList::outputFiles() const
{
    QMap<QString, QByteArray> files;
    QDirIterator it(path(QStringLiteral("out")), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile in(it.next());
        files.insert(in.fileName(), in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("unreadable"));
    }
    return files;
}

QStringList TestOutputList::changedOutputs(const QMap<QString, QByteArray>& before) const
{
    const QMap<QString, QByteArray> now = outputFiles();
    QStringList changed;
    for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
        if (before.value(it.key()) != it.value() || !before.contains(it.key()))
            changed << it.key();
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (!now.contains(it.key()))
            changed << it.key();
    }
    return changed;
}

void TestOutputList::add(ObjectMainWindow& window, const QString& tag)
{
    const int index = window.formatCombo->findData(tag);
    QVERIFY(index >= 0);
    window.formatCombo->setCurrentIndex(index);
    QTest::mouseClick(window.addFormatButton, Qt::LeftButton);
    // Where the settings dialogs are built in, the one "Add" opened is confirmed unchanged.
    const ObjectOutputGroupBox* box = window.outputBoxes.value(window.outputBoxes.size() - 1);
    QVERIFY(box);
    m_dialogRan.append(box->parameterDialogWindow() != nullptr);
    if (QDialog* dialog = box->parameterDialogWindow()) {
        QSettings().setValue(QStringLiteral("output/immediatecreate"), false);
        dialog->accept();
        QTRY_VERIFY(!box->parameterDialogWindow());
        QSettings().remove(QStringLiteral("output/immediatecreate"));
    }
}

// --- Add -------------------------------------------------------------------------------------

void TestOutputList::addNames_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QVariant>("outputFolder"); // invalid: the default
    QTest::addColumn<QString>("outputSuffix");  // empty: the default
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QStringList>("files"); // as stored after "Add" and OK in the settings dialog
    QTest::addColumn<QStringList>("pages");

    // The dialog completes "output/cup_out" to "output/cup_out.xml": the next "Add" must not hand
    // out "output/cup_out" again, which the dialog would complete to the same file.
    QTest::newRow("cup, three outputs: the counter runs on from the file to the page")
        << "cup" << QVariant() << "" << QStringList{"htmlcss", "htmlcss", "htmlcss"}
        << QStringList{"output/cup_out.xml", "output/cup_out_1.xml", "output/cup_out_2.xml"}
        << QStringList{"output/cup.html", "output/cup_2.html", "output/cup_3.html"};
    QTest::newRow("empty output folder") << "cup" << QVariant(QString()) << "" << QStringList{"qtvr", "qtvr"}
                                         << QStringList{"cup_out.mov", "cup_out_1.mov"}
                                         << QStringList{"cup.html", "./cup_2.html"};
    QTest::newRow("folder and suffix of the settings")
        << "cup" << QVariant(QStringLiteral("web/out/")) << "_site" << QStringList{"flash"}
        << QStringList{"web/out/cup_site.swf"} << QStringList{"web/out/cup.html"};
    QTest::newRow("new project without name keeps the placeholder")
        << "" << QVariant() << "" << QStringList{"qtvr", "qtvr"}
        << QStringList{"output/$n_out.mov", "output/$n_out_1.mov"}
        << QStringList{"output/$n.html", "output/$n_2.html"};
    // Completed names of different kinds are different files; the pages still share one name.
    QTest::newRow("one of each kind") << "cup" << QVariant() << "" << QStringList{"htmlcss", "flash", "qtvr"}
                                      << QStringList{"output/cup_out.xml", "output/cup_out.swf", "output/cup_out.mov"}
                                      << QStringList{"output/cup.html", "output/cup_1.html", "output/cup_2.html"};
}

void TestOutputList::addNames()
{
    QFETCH(QString, project);
    QFETCH(QVariant, outputFolder);
    QFETCH(QString, outputSuffix);
    QFETCH(QStringList, kinds);
    QFETCH(QStringList, files);
    QFETCH(QStringList, pages);
    if (outputFolder.isValid())
        QSettings().setValue(QStringLiteral("general/outputfolder"), outputFolder);
    if (!outputSuffix.isEmpty())
        QSettings().setValue(QStringLiteral("general/outputsuffix"), outputSuffix);
    const QString file = project.isEmpty() ? QString() : writeProject(project, 1, QSize());
    QVERIFY(project.isEmpty() || !file.isEmpty());
    auto window = openWindow(file);
    QVERIFY(window);
    for (const QString& kind : qAsConst(kinds)) {
        add(*window, kind);
        if (QTest::currentTestFailed())
            return;
    }
    // Every kind has its settings dialog, which "Add" opened and the test confirmed.
    QCOMPARE(m_dialogRan.size(), kinds.size());
    QVERIFY(!m_dialogRan.contains(false));
    QCOMPARE(window->project()->writeXml(path(QStringLiteral("written.rtvr"))), 0);
    const QList<WrittenOutput> written = writtenOutputs(path(QStringLiteral("written.rtvr")));
    QCOMPARE(written.size(), kinds.size());
    for (int i = 0; i < kinds.size(); ++i) {
        QCOMPARE(written.at(i).tag, kinds.at(i));
        QCOMPARE(written.at(i).file, files.at(i));
        QCOMPARE(written.at(i).page, pages.at(i));
    }
    // One box per output, in order, each of its kind, before the closing stretch.
    QCOMPARE(window->outputBoxes.size(), kinds.size());
    QCOMPARE(window->outputListLayout->count(), kinds.size() + 1);
    const QMap<QString, QString> titles{{"htmlcss", "HTML5"}, {"flash", "Flash"}, {"qtvr", "QTVR"}};
    for (int i = 0; i < kinds.size(); ++i) {
        QCOMPARE(window->outputListLayout->itemAt(i)->widget(), window->outputBoxes.at(i));
        QCOMPARE(window->outputBoxes.at(i)->title(), titles.value(kinds.at(i)));
    }
    QVERIFY(window->createAllButton->isEnabled());
}

// Two HTML5 outputs added one after the other lie in one folder; each keeps its pictures in a
// folder of its own, so that writing the second does not replace the first's pictures.
void TestOutputList::addGivesEachHtml5OutputItsImages()
{
    const QString file = writeProject(QStringLiteral("cup"), 2, QSize(64, 48));
    QVERIFY(!file.isEmpty());
    auto window = openWindow(file);
    QVERIFY(window);
    add(*window, QStringLiteral("htmlcss"));
    add(*window, QStringLiteral("htmlcss"));
    add(*window, QStringLiteral("flash"));
    add(*window, QStringLiteral("htmlcss"));
    const QList<RtvConfigObjectOutputItem*>& items = window->project()->configuration()->output->items;
    QCOMPARE(items.size(), 4);
    QStringList folders;
    for (RtvConfigObjectOutputItem* item : items) {
        if (auto* html5 = qobject_cast<RtvConfigObjectOutputHtmlCss*>(item))
            folders << html5->imagePath();
    }
    QCOMPARE(folders, (QStringList{"images", "images_1", "images_2"}));
    // The second's quality differs: its pictures are other bytes than the first's.
    qobject_cast<RtvConfigObjectOutputHtmlCss*>(items.at(1))->setInt("quality", 20);
    m_answer = [](const TwPrompt::Request&) { return TwPrompt::Answer::withButton(QMessageBox::Yes); };
    QVERIFY(window->exportAllProcess());
    QFile first(path(QStringLiteral("output/images/img_0_0_0.jpg")));
    QFile second(path(QStringLiteral("output/images_1/img_0_0_0.jpg")));
    QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    QVERIFY(first.readAll() != second.readAll());
    QVERIFY(QFileInfo::exists(path(QStringLiteral("output/images_2/img_0_0_0.jpg"))));
}

void TestOutputList::addWindowSize_data()
{
    QTest::addColumn<QSize>("crop");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::newRow("landscape above 640") << QSize(2000, 1500) << "640" << "480";
    // Within 640 x 480 pixels, the aspect ratio kept (as the writers' default window).
    QTest::newRow("portrait above 640") << QSize(1500, 2000) << "360" << "480";
    QTest::newRow("portrait above 480") << QSize(300, 600) << "240" << "480";
    QTest::newRow("fits already") << QSize(640, 100) << "640" << "100";
    QTest::newRow("odd ratio truncates") << QSize(1000, 333) << "640" << "213";
    QTest::newRow("too small: the default stays") << QSize(8, 8) << "-" << "-";
    // Kept in the aspect ratio, the default window would be 640 x 128000 pixels.
    QTest::newRow("one pixel across, tall") << QSize(1, 200) << "1" << "200";
    QTest::newRow("one pixel down, wide") << QSize(200, 1) << "200" << "1";
}

void TestOutputList::addWindowSize()
{
    QFETCH(QSize, crop);
    QFETCH(QString, width);
    QFETCH(QString, height);
    const QString file =
        writeProject(QStringLiteral("vase"), 1, QSize(),
                     QString(), QStringLiteral("<crop><enable>1</enable><width>%1</width><height>%2</height></crop>")
                                    .arg(crop.width())
                                    .arg(crop.height()));
    QVERIFY(!file.isEmpty());
    auto window = openWindow(file);
    QVERIFY(window);
    for (const char* kind : {"htmlcss", "flash", "qtvr"})
        add(*window, QString::fromLatin1(kind));
    QCOMPARE(window->project()->save(QString(), nullptr), 0);
    const QList<WrittenOutput> written = writtenOutputs(file);
    QCOMPARE(written.size(), 3);
    // A settings dialog confirmed unchanged stores nothing: the default size stays implied.
    for (int i = 0; i < written.size(); ++i) {
        QCOMPARE(written.at(i).width, width);
        QCOMPARE(written.at(i).height, height);
    }
}

void TestOutputList::removeOutput()
{
    const QString file = writeProject(QStringLiteral("cup"), 1, QSize());
    auto window = openWindow(file);
    QVERIFY(window);
    add(*window, QStringLiteral("flash"));
    add(*window, QStringLiteral("qtvr"));
    QPointer<ObjectOutputGroupBox> flashBox = window->outputBoxes.first();
    QTest::mouseClick(flashBox->removeButton, Qt::LeftButton);
    QTRY_VERIFY(!flashBox);
    QCOMPARE(window->outputBoxes.size(), 1);
    QCOMPARE(window->outputListLayout->count(), 2);
    QCOMPARE(window->project()->save(QString(), nullptr), 0);
    const QList<WrittenOutput> written = writtenOutputs(file);
    QCOMPARE(written.size(), 1);
    QCOMPARE(written.first().tag, QStringLiteral("qtvr"));
    // The last one goes the same way; nothing is left to create.
    QTest::mouseClick(window->outputBoxes.first()->removeButton, Qt::LeftButton);
    QCOMPARE(window->outputListLayout->count(), 1);
    QVERIFY(!window->createAllButton->isEnabled());
    // The list rebuilt from the project after a load shows what was saved.
    QCOMPARE(window->loadFile(file, false), 0);
    QCOMPARE(window->outputBoxes.size(), 1);
}

void TestOutputList::cancelOfTheFirstDialogRemoves()
{
    const QString file = writeProject(QStringLiteral("cup"), 1, QSize());
    auto window = openWindow(file);
    QVERIFY(window);
    window->formatCombo->setCurrentIndex(window->formatCombo->findData(QStringLiteral("qtvr")));
    QTest::mouseClick(window->addFormatButton, Qt::LeftButton);
    QPointer<ObjectOutputGroupBox> box = window->outputBoxes.value(0);
    QVERIFY(box);
    QPointer<QDialog> dialog = box->parameterDialogWindow();
    if (!dialog)
        QSKIP("This build has no output settings dialogs; the box stays without one");
    // Removing is refused while the dialog is open.
    QVERIFY(!box->removeButton->isEnabled());
    box->removeItem();
    QCOMPARE(window->outputBoxes.size(), 1);
    dialog->reject();
    QTRY_VERIFY(!box);
    QTRY_VERIFY(!dialog);
    QVERIFY(window->outputBoxes.isEmpty());
    QVERIFY(window->project()->configuration()->output->items.isEmpty());
    QCOMPARE(window->project()->save(QString(), nullptr), 0);
    QVERIFY(writtenOutputs(file).isEmpty());
    // A dialog opened later with the button does not remove its output on Cancel.
    add(*window, QStringLiteral("qtvr"));
    box = window->outputBoxes.value(0);
    QCOMPARE(box->openParameter(), 0);
    dialog = box->parameterDialogWindow();
    QVERIFY(dialog);
    dialog->reject();
    QTRY_VERIFY(!dialog);
    QVERIFY(box);
    QVERIFY(box->removeButton->isEnabled());
}

// A load replaces the configuration the boxes and their dialogs point into: they are gone by then.
void TestOutputList::loadReplacesTheList()
{
    const QString first = writeProject(QStringLiteral("cup"), 1, QSize(), QStringLiteral("<qtvr/><flash/>"));
    const QString second = writeProject(QStringLiteral("vase"), 1, QSize(), QStringLiteral("<htmlcss/>"));
    auto window = openWindow(first);
    QVERIFY(window);
    QCOMPARE(window->outputBoxes.size(), 2);
    QPointer<ObjectOutputGroupBox> box = window->outputBoxes.first();
    box->openParameter();
    QPointer<QDialog> dialog = box->parameterDialogWindow();
    QCOMPARE(window->loadFile(second, false), 0);
    QVERIFY(!box);
    QVERIFY(!dialog);
    QCOMPARE(window->outputBoxes.size(), 1);
    QCOMPARE(window->outputBoxes.first()->title(), QStringLiteral("HTML5"));
    QCOMPARE(window->outputListLayout->count(), 2);
    // New empties the list the same way.
    QVERIFY(window->newProject());
    QCOMPARE(window->outputListLayout->count(), 1 + window->outputBoxes.size());
}

// --- One box ---------------------------------------------------------------------------------

void TestOutputList::resultCodes_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("exportResult");
    QTest::addColumn<int>("openResult"); // 1000: depends on whether dialogs are built in
    QTest::newRow("no item") << "no item" << -99 << -99;
    QTest::newRow("no window") << "no window" << -97 << -97;
    QTest::newRow("empty file name") << "empty name" << -1 << 1000;
    QTest::newRow("overwrite refused") << "existing file" << -1 << 1000;
    QTest::newRow("project never saved, save cancelled") << "unsaved" << -95 << 1000;
}

void TestOutputList::resultCodes()
{
    QFETCH(QString, setup);
    QFETCH(int, exportResult);
    QFETCH(int, openResult);
    const bool unsaved = setup == QLatin1String("unsaved");
    const QString file = unsaved ? QString()
                                 : writeProject(QStringLiteral("cup"), 1, QSize(32, 32),
                                                QStringLiteral("<qtvr><filename>movie.mov</filename></qtvr>"));
    auto window = openWindow(file);
    QVERIFY(window);
    if (unsaved) {
        add(*window, QStringLiteral("qtvr"));
        QSettings().setValue(TwMessageBox::settingName(QStringLiteral("projectsaved")), true);
    }
    RtvConfigObjectOutputItem* item = window->project()->configuration()->output->items.value(0);
    QVERIFY(item);
    if (setup == QLatin1String("empty name"))
        item->setFilename(QString());
    if (setup == QLatin1String("existing file")) {
        QFile movie(path(QStringLiteral("movie.mov")));
        QVERIFY(movie.open(QIODevice::WriteOnly));
        movie.write("keep me");
        movie.close();
        m_answer = [](const TwPrompt::Request&) { return TwPrompt::Answer::withButton(QMessageBox::No); };
    }
    ObjectOutputGroupBox box(setup == QLatin1String("no item") ? nullptr : item,
                             setup == QLatin1String("no window") ? nullptr : window.get());
    QCOMPARE(box.exportFile(), exportResult);
    if (openResult == 1000) {
        const bool dialogs = box.openParameter() == 0;
        QCOMPARE(box.parameterDialogWindow() != nullptr, dialogs);
        if (box.parameterDialogWindow())
            box.parameterDialogWindow()->reject();
    } else {
        QCOMPARE(box.openParameter(), openResult);
    }
    if (setup == QLatin1String("existing file")) {
        const QList<TwPrompt::Request> questions = asked(TwPrompt::Kind::Question);
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions.first().title, QStringLiteral("Create Output"));
        QCOMPARE(questions.first().text,
                 QStringLiteral("This will recreate and overwrite the file 'movie.mov'! Do you want to continue?"));
        QCOMPARE(questions.first().defaultButton, QMessageBox::Yes);
        QFile movie(path(QStringLiteral("movie.mov")));
        QVERIFY(movie.open(QIODevice::ReadOnly));
        QCOMPARE(movie.readAll(), QByteArray("keep me"));
    }
    if (unsaved) {
        // The save dialog came and was cancelled; nothing was written.
        QCOMPARE(asked(TwPrompt::Kind::SaveFile).size(), 1);
        QVERIFY(window->project()->projectFile().isEmpty());
    }
    QVERIFY(asked(TwPrompt::Kind::Warning).isEmpty());
}

void TestOutputList::sizeText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    QTest::newRow("never written") << english << qint64(-1) << " - ";
    QTest::newRow("empty file") << english << qint64(0) << "       0.0 kB";
    QTest::newRow("one byte rounds to 0.0") << english << qint64(1) << "       0.0 kB";
    QTest::newRow("1,000,000 bytes stay kB") << english << qint64(1000000) << "   1,000.0 kB";
    QTest::newRow("one more is MB") << english << qint64(1000001) << "       1.0 MB";
    QTest::newRow("wider than the field") << english << qint64(12345678901234) << "12,345,678.9 MB";
    QTest::newRow("German 1,000,000") << german << qint64(1000000) << "   1.000,0 kB";
    QTest::newRow("German MB") << german << qint64(2345678) << "       2,3 MB";
}

void TestOutputList::sizeText()
{
    QFETCH(QLocale, locale);
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QLocale::setDefault(locale);
    QCOMPARE(ObjectOutputGroupBox::sizeText(size), text);
}

void TestOutputList::kindLine_data()
{
    QTest::addColumn<QString>("outputXml");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("line");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    QTest::newRow("Flash without version is Flash 9") << "<flash/>" << english << "Flash" << "Image width: auto, Flash 9";
    QTest::newRow("Flash 8 with a width")
        << "<flash><version>8</version><tilewidthauto>0</tilewidthauto><tilewidth>800</tilewidth></flash>" << english
        << "Flash" << "Image width: 800, Flash 8";
    QTest::newRow("HTML5 width grouped")
        << "<htmlcss><tilewidthauto>0</tilewidthauto><tilewidth>1200</tilewidth></htmlcss>" << english << "HTML5"
        << "Image width: 1,200";
    QTest::newRow("HTML5 width, German grouping")
        << "<htmlcss><tilewidthauto>0</tilewidthauto><tilewidth>1200</tilewidth></htmlcss>" << german << "HTML5"
        << "Image width: 1.200";
    QTest::newRow("QuickTime automatic") << "<qtvr><tilewidth>1200</tilewidth></qtvr>" << english << "QTVR"
                                         << "Image width: auto";
}

void TestOutputList::kindLine()
{
    QFETCH(QString, outputXml);
    QFETCH(QLocale, locale);
    QFETCH(QString, title);
    QFETCH(QString, line);
    QLocale::setDefault(locale);
    auto window = openWindow(writeProject(QStringLiteral("cup"), 1, QSize(), outputXml));
    QVERIFY(window);
    QCOMPARE(window->outputBoxes.size(), 1);
    const ObjectOutputGroupBox* box = window->outputBoxes.first();
    QCOMPARE(box->title(), title);
    QCOMPARE(box->infoLabel->text(), line);
    // A box of another kind's class shows no line for an item not of its kind.
    ObjectQtvrOutputGroupBox other(window->project()->configuration()->output->items.first(), window.get());
    QCOMPARE(other.title(), QStringLiteral("QTVR"));
    QCOMPARE(other.infoLabel->text(), title == QLatin1String("QTVR") ? line : QString());
}

void TestOutputList::fileLineAndOpenButton()
{
    auto window = openWindow(writeProject(
        QStringLiteral("cup"), 1, QSize(),
        QStringLiteral("<htmlcss><filename>out/cup.xml</filename><html><filename>out/cup.html</filename></html></htmlcss>")));
    QVERIFY(window);
    ObjectOutputGroupBox* box = window->outputBoxes.value(0);
    QVERIFY(box);
    // Never written: no size, nothing to open.
    QCOMPARE(box->fileLabel->text(), QStringLiteral("File: cup.xml ( - )"));
    QCOMPARE(box->fileLabel->fileName, path(QStringLiteral("out/cup.xml")));
    QVERIFY(!box->openButton->isEnabled());
    QVERIFY(box->createButton->isEnabled());
    // Only the named file counts, not the other files the last HTML5 export wrote: after a reopen
    // that list is gone, and the line must not change with it.
    QVERIFY(QDir().mkpath(path(QStringLiteral("out/images"))));
    const QList<QPair<QString, int>> files{{"out/cup.xml", 1200}, {"out/images/a.jpg", 300000}, {"out/images/b.jpg", 500}};
    for (const auto& written : files) {
        QFile file(path(written.first));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(written.second, 'x'));
        box->outputItem()->writtenFiles << path(written.first);
    }
    box->outputItem()->writtenFiles << path(QStringLiteral("out/gone.jpg"));
    box->updateInfo();
    QCOMPARE(box->outputFileSize(), qint64(1200));
    QCOMPARE(box->fileLabel->text(), QStringLiteral("File: cup.xml (       1.2 kB)"));
    // The page is what opens: missing, so the button stays off until it exists.
    QVERIFY(!box->openButton->isEnabled());
    QFile page(path(QStringLiteral("out/cup.html")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    box->updateInfo();
    QVERIFY(box->openButton->isEnabled());
    // Without the page the output file itself is opened.
    box->outputItem()->html->setEnabled(false);
    QVERIFY(QFile::remove(path(QStringLiteral("out/cup.xml"))));
    box->updateInfo();
    QVERIFY(!box->openButton->isEnabled());
}

void TestOutputList::fileLineSameAfterReopen_data()
{
    QTest::addColumn<QString>("outputXml");
    QTest::addColumn<QString>("fileName"); // relative to the test folder
    QTest::addColumn<bool>("listsOtherFiles");
    QTest::newRow("HTML5 with its images") << "<htmlcss><filename>out/mug_00_out.xml</filename><html><filename>"
                                              "out/mug.html</filename></html></htmlcss>"
                                           << "out/mug_00_out.xml" << true;
    QTest::newRow("Flash") << "<flash><filename>out/mug.swf</filename><html><enabled>0</enabled></html></flash>"
                           << "out/mug.swf" << false;
    QTest::newRow("QuickTime VR") << "<qtvr><filename>out/mug.mov</filename><html><enabled>0</enabled></html></qtvr>"
                                  << "out/mug.mov" << false;
}

void TestOutputList::fileLineSameAfterReopen()
{
    QFETCH(QString, outputXml);
    QFETCH(QString, fileName);
    QFETCH(bool, listsOtherFiles);
    const QString file = writeProject(QStringLiteral("mug"), 3, QSize(64, 48), outputXml);
    QVERIFY(!file.isEmpty());
    auto window = openWindow(file);
    QVERIFY(window);
    ObjectOutputGroupBox* box = window->outputBoxes.value(0);
    QVERIFY(box);
    QTest::mouseClick(box->createButton, Qt::LeftButton);
    QVERIFY2(asked(TwPrompt::Kind::Warning).isEmpty(), qPrintable(asked(TwPrompt::Kind::Warning).value(0).text));
    const QFileInfo written(path(fileName));
    QVERIFY(written.exists());
    // The HTML5 export lists its images too, which a reopened project no longer knows.
    QCOMPARE(box->outputItem()->writtenFiles.size() > 1, listsOtherFiles);
    const QString afterExport = box->fileLabel->text();

    // The same unchanged file, without the export's list of what it wrote: the same line.
    window.reset();
    window = openWindow(file);
    QVERIFY(window);
    box = window->outputBoxes.value(0);
    QVERIFY(box);
    QVERIFY(box->outputItem()->writtenFiles.isEmpty());
    QCOMPARE(box->fileLabel->text(), afterExport);
    QCOMPARE(afterExport, QStringLiteral("File: %1 (%2)")
                              .arg(written.fileName(), ObjectOutputGroupBox::sizeText(written.size())));
}

// --- Creating outputs ------------------------------------------------------------------------

void TestOutputList::createEachAndAll()
{
    const QString file = writeProject(QStringLiteral("cup"), 2, QSize(64, 48));
    auto window = openWindow(file);
    QVERIFY(window);
    for (const char* kind : {"htmlcss", "flash", "qtvr"})
        add(*window, QString::fromLatin1(kind));
    QCOMPARE(window->outputBoxes.size(), 3);
    m_answer = [](const TwPrompt::Request&) { return TwPrompt::Answer::withButton(QMessageBox::Yes); };
    for (ObjectOutputGroupBox* box : qAsConst(window->outputBoxes)) {
        QCOMPARE(box->exportFile(), 0);
        QVERIFY2(QFileInfo(box->outputFilePath()).size() > 0, qPrintable(box->outputFilePath()));
        QVERIFY2(QFileInfo(box->pageFilePath()).size() > 0, qPrintable(box->pageFilePath()));
        QVERIFY(box->openButton->isEnabled());
        QVERIFY2(box->fileLabel->text().endsWith(QLatin1String(" kB)")), qPrintable(box->fileLabel->text()));
    }
    // Recreating asks before overwriting.
    QCOMPARE(asked(TwPrompt::Kind::Question).size(), 0);
    QCOMPARE(window->outputBoxes.first()->exportFile(), 0);
    QCOMPARE(asked(TwPrompt::Kind::Question).size(), 1);

    // Create All writes them all again after its question.
    QStringList removed;
    for (ObjectOutputGroupBox* box : qAsConst(window->outputBoxes)) {
        QVERIFY(QFile::remove(box->pageFilePath()));
        removed << box->pageFilePath();
    }
    m_asked.clear();
    QTest::mouseClick(window->createAllButton, Qt::LeftButton);
    const QList<TwPrompt::Request> questions = asked(TwPrompt::Kind::Question);
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions.first().title, QStringLiteral("Create All"));
    for (const QString& page : removed)
        QVERIFY2(QFileInfo::exists(page), qPrintable(page));
    QVERIFY(asked(TwPrompt::Kind::Warning).isEmpty());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(window->exportAllProcess());
}

void TestOutputList::writerFailure_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::newRow("output folder is a file") << "file";
    QTest::newRow("read-only output folder") << "read-only";
}

void TestOutputList::writerFailure()
{
    QFETCH(QString, blocker);
    if (blocker == QLatin1String("read-only") && ::geteuid() == 0)
        QSKIP("Running as root: a read-only folder does not stop the writers");
    const QString file =
        writeProject(QStringLiteral("cup"), 2, QSize(64, 48),
                     QStringLiteral("<flash><filename>good/cup.swf</filename><html><enabled>0</enabled></html></flash>"
                                    "<qtvr><filename>bad/cup.mov</filename><html><enabled>0</enabled></html></qtvr>"
                                    "<htmlcss><filename>bad/cup.xml</filename><html><filename>bad/cup.html</filename>"
                                    "</html></htmlcss>"));
    QVERIFY(!file.isEmpty());
    if (blocker == QLatin1String("file")) {
        QFile in(path(QStringLiteral("bad")));
        QVERIFY(in.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(path(QStringLiteral("bad"))));
        QVERIFY(QFile::setPermissions(path(QStringLiteral("bad")), QFile::ReadOwner | QFile::ExeOwner));
    }
    auto window = openWindow(file);
    QVERIFY(window);
    window->openAfterCreationCheck->setChecked(true);
    QCOMPARE(window->outputBoxes.size(), 3);
    m_answer = [](const TwPrompt::Request&) { return TwPrompt::Answer::withButton(QMessageBox::Yes); };

    // One output: its own box names it, with the writer's reason; nothing is opened.
    ObjectOutputGroupBox* movieBox = window->outputBoxes.at(1);
    QVERIFY(movieBox->exportFile() != 0);
    QList<TwPrompt::Request> warnings = asked(TwPrompt::Kind::Warning);
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings.first().title, QStringLiteral("Create Output"));
    QVERIFY2(warnings.first().text.contains(path(QStringLiteral("bad/cup.mov"))), qPrintable(warnings.first().text));
    QVERIFY2(warnings.first().text.count(QLatin1Char('\n')) >= 3, qPrintable(warnings.first().text));
    QVERIFY(m_urls.urls.isEmpty());
    QVERIFY(!movieBox->openButton->isEnabled());
    QVERIFY(!QApplication::overrideCursor());

    // Create All: the good one is written, one box lists both failures and not the good one.
    m_asked.clear();
    QVERIFY(!window->exportAllProcess());
    QVERIFY(QFileInfo(path(QStringLiteral("good/cup.swf"))).size() > 0);
    warnings = asked(TwPrompt::Kind::Warning);
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings.first().title, QStringLiteral("Create All"));
    QVERIFY2(warnings.first().text.startsWith(QLatin1String("Outputs not created: 2 of 3")),
             qPrintable(warnings.first().text));
    QVERIFY(warnings.first().text.contains(path(QStringLiteral("bad/cup.mov"))));
    QVERIFY(warnings.first().text.contains(path(QStringLiteral("bad/cup.xml"))));
    QVERIFY(!warnings.first().text.contains(QLatin1String("good")));
    QVERIFY(!QApplication::overrideCursor());
    QFile::setPermissions(path(QStringLiteral("bad")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestOutputList::createAllRefusesSharedFiles_data()
{
    QTest::addColumn<QString>("outputs");
    QTest::addColumn<QStringList>("links");     // symbolic links "name>target" made first
    QTest::addColumn<QStringList>("unwritten"); // files that must not be there afterwards
    QTest::addColumn<QStringList>("named");     // paths the box names

    QTest::newRow("two outputs storing one page name")
        << "<flash><filename>good/cup.swf</filename><html><enabled>0</enabled></html></flash>"
           "<flash><filename>x/cup.swf</filename><html><filename>x/same.html</filename></html></flash>"
           "<qtvr><filename>x/cup.mov</filename><html><filename>x/same.html</filename></html></qtvr>"
        << QStringList{} << QStringList{"good/cup.swf", "x/cup.swf", "x/cup.mov", "x/same.html"}
        << QStringList{"x/same.html", "x/cup.swf", "x/cup.mov"};
    QTest::newRow("two pages that are one file through a linked folder")
        << "<flash><filename>out/cup.swf</filename><html><filename>out/p.html</filename></html></flash>"
           "<qtvr><filename>link/cup.mov</filename><html><filename>link/p.html</filename></html></qtvr>"
        << QStringList{"link>out"} << QStringList{"out/cup.swf", "out/cup.mov", "out/p.html"}
        << QStringList{"out/p.html", "link/p.html", "out/cup.swf", "link/cup.mov"};
    QTest::newRow("two HTML5 outputs writing other pictures into one image folder")
        << "<htmlcss><filename>x/a.xml</filename><html><filename>x/a.html</filename></html></htmlcss>"
           "<htmlcss><filename>x/b.xml</filename><quality>10</quality><html><filename>x/b.html</filename></html>"
           "</htmlcss>"
        << QStringList{} << QStringList{"x/a.xml", "x/b.xml", "x/a.html", "x/b.html", "x/images/img_0_0_0.jpg"}
        << QStringList{"x/images", "x/a.xml", "x/b.xml"};
    QTest::newRow("level tiles named like another output's pictures")
        << "<htmlcss><filename>x/a.xml</filename><html><filename>x/a.html</filename></html></htmlcss>"
           "<flash><filename>x/b.swf</filename><leveltileenabled>1</leveltileenabled>"
           "<leveltilefilename>images/img_0_0_%c.jpg</leveltilefilename><leveltile><width>40</width></leveltile>"
           "<html><filename>x/b.html</filename></html></flash>"
        << QStringList{} << QStringList{"x/a.xml", "x/b.swf", "x/a.html", "x/b.html", "x/images/img_0_0_0.jpg"}
        << QStringList{"x/images/img_0_0_0.jpg", "x/a.xml", "x/b.swf"};
}

// Create All with two outputs that would write one file (also through a link), or other pictures
// into one image folder, writes nothing at all, the good output included, and one box names both
// outputs and the file.
void TestOutputList::createAllRefusesSharedFiles()
{
    QFETCH(QString, outputs);
    QFETCH(QStringList, links);
    QFETCH(QStringList, unwritten);
    QFETCH(QStringList, named);
    const QString file = writeProject(QStringLiteral("cup"), 2, QSize(64, 48), outputs);
    QVERIFY(!file.isEmpty());
    for (const QString& link : qAsConst(links))
        QVERIFY(QFile::link(link.section(QLatin1Char('>'), 1), path(link.section(QLatin1Char('>'), 0, 0))));
    auto window = openWindow(file);
    QVERIFY(window);
    int items = 0;
    for (const char* end : {"</flash>", "</qtvr>", "</htmlcss>"})
        items += outputs.count(QLatin1String(end));
    QCOMPARE(window->outputBoxes.size(), items);
    m_answer = [](const TwPrompt::Request&) { return TwPrompt::Answer::withButton(QMessageBox::Yes); };
    m_asked.clear();
    QVERIFY(!window->exportAllProcess());
    for (const QString& written : qAsConst(unwritten))
        QVERIFY2(!QFileInfo::exists(path(written)), qPrintable(written));
    const QList<TwPrompt::Request> warnings = asked(TwPrompt::Kind::Warning);
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings.first().title, QStringLiteral("Create All"));
    const QString text = warnings.first().text;
    QVERIFY2(text.startsWith(QLatin1String("Nothing was created: outputs would write the same file or one of the "
                                           "project's own files.\n\n")),
             qPrintable(text));
    for (const QString& name : qAsConst(named))
        QVERIFY2(text.contains(QLatin1Char('"') + path(name) + QLatin1Char('"')), qPrintable(name + '\n' + text));
    QVERIFY(!QApplication::overrideCursor());
}

void TestOutputList::createAllRefusesUnwritableNames_data()
{
    QTest::addColumn<QStringList>("links"); // below the folder (LinkTest::makeEntries), beside an HTML5 output in x/
    QTest::addColumn<QString>("cause");     // what the box says of the name ("%D" the folder)

    QTest::newRow("two pictures that link to each other")
        << QStringList{"x/images/img_0_0_0.jpg>img_0_0_1.jpg", "x/images/img_0_0_1.jpg>img_0_0_0.jpg"}
        << "the symbolic link \"%D/x/images/img_0_0_0.jpg\" is part of a loop";
    QTest::newRow("a picture 41 links away from a file")
        << QStringList{"elsewhere/shot.jpg"}
               + LinkTest::linkChain(41, QStringLiteral("x/images/img_0_0_0.jpg"), QStringLiteral("../../elsewhere/shot.jpg"))
        << "more than 40 symbolic links lead to it, more than the system follows in one path";
}

// Create All with an output whose name no file can be written through (a loop of links, more links
// than the system follows) writes nothing, the good output included, under a heading that says so;
// Create of that output says why in its box.
void TestOutputList::createAllRefusesUnwritableNames()
{
    QFETCH(QStringList, links);
    QFETCH(QString, cause);
    const QString file = writeProject(
        QStringLiteral("cup"), 2, QSize(64, 48),
        QStringLiteral("<flash><filename>good/cup.swf</filename><html><enabled>0</enabled></html></flash>"
                       "<htmlcss><filename>x/a.xml</filename><html><enabled>0</enabled></html></htmlcss>"));
    QVERIFY(!file.isEmpty());
    const QString root = QDir(m_dir->path()).canonicalPath();
    QString failed;
    QVERIFY2(LinkTest::makeEntries(root, links, &failed), qPrintable(failed));
    cause.replace(QLatin1String("%D"), root);
    auto window = openWindow(file);
    QVERIFY(window);
    QCOMPARE(window->outputBoxes.size(), 2);
    m_answer = [](const TwPrompt::Request&) { return TwPrompt::Answer::withButton(QMessageBox::Yes); };

    m_asked.clear();
    QVERIFY(!window->exportAllProcess());
    QList<TwPrompt::Request> warnings = asked(TwPrompt::Kind::Warning);
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings.first().title, QStringLiteral("Create All"));
    QString text = warnings.first().text;
    QVERIFY2(text.startsWith(QLatin1String("Nothing was created: an output has a name that no file can be written "
                                           "through, a loop of symbolic links or more links than the system "
                                           "follows.\n\n")),
             qPrintable(text));
    QVERIFY2(text.contains(cause), qPrintable(text));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("good/cup.swf"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("x/a.xml"))));

    m_asked.clear();
    QCOMPARE(window->outputBoxes.at(1)->exportFile(), int(TwOutputExport::UnwritableName));
    warnings = asked(TwPrompt::Kind::Warning);
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings.first().title, QStringLiteral("Create Output"));
    text = warnings.first().text;
    QVERIFY2(text.startsWith(QLatin1String("The output file could not be created:")), qPrintable(text));
    QVERIFY2(text.contains(cause), qPrintable(text));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("x/a.xml"))));
    for (const QString& link : qAsConst(links)) {
        if (link.contains(QLatin1Char('>')))
            QVERIFY2(QFileInfo(root + QLatin1Char('/') + link.section(QLatin1Char('>'), 0, 0)).isSymLink(),
                     qPrintable(link));
    }
    QVERIFY(!QApplication::overrideCursor());
}

void TestOutputList::createRefusesTheProjectsOwnFiles_data()
{
    QTest::addColumn<QString>("output");   // beside a good Flash output that comes first
    QTest::addColumn<QStringList>("links"); // symbolic links "name>target" made first; a picture of that name moves
                                            // to the target
    QTest::addColumn<QStringList>("named"); // paths the boxes name

    QTest::newRow("level tiles named like the pictures")
        << "<flash><filename>cup.swf</filename><leveltileenabled>1</leveltileenabled>"
           "<leveltilefilename>pictures/img_%c.png</leveltilefilename><leveltile><width>40</width></leveltile>"
           "<html><enabled>0</enabled></html></flash>"
        << QStringList{} << QStringList{"pictures/img_0.png", "cup.swf"};
    QTest::newRow("a page named like a picture")
        << "<htmlcss><filename>x/cup.xml</filename><html><filename>pictures/img_1.png</filename></html></htmlcss>"
        << QStringList{} << QStringList{"pictures/img_1.png", "x/cup.xml"};
    QTest::newRow("a QuickTime VR movie named like a picture")
        << "<qtvr><filename>pictures/img_0.png</filename><html><enabled>0</enabled></html></qtvr>" << QStringList{}
        << QStringList{"pictures/img_0.png"};
    QTest::newRow("a page named like the project file")
        << "<qtvr><filename>x/cup.mov</filename><html><filename>cup.rtvr</filename></html></qtvr>" << QStringList{}
        << QStringList{"cup.rtvr", "x/cup.mov"};
    QTest::newRow("a movie in a linked folder named like a picture")
        << "<qtvr><filename>alias/img_1.png</filename><html><enabled>0</enabled></html></qtvr>"
        << QStringList{"alias>pictures"} << QStringList{"pictures/img_1.png", "alias/img_1.png"};
    QTest::newRow("level tiles named like pictures that are links")
        << "<flash><filename>cup.swf</filename><leveltileenabled>1</leveltileenabled>"
           "<leveltilefilename>pictures/img_%c.png</leveltilefilename><leveltile><width>40</width></leveltile>"
           "<html><enabled>0</enabled></html></flash>"
        << QStringList{"pictures/img_0.png>../orig/img_0.png", "pictures/img_1.png>../orig/img_1.png"}
        << QStringList{"pictures/img_0.png", "cup.swf"};
    QTest::newRow("level tiles in a numbered folder that links to the pictures")
        << "<flash><filename>cup.swf</filename><leveltileenabled>1</leveltileenabled>"
           "<leveltilefilename>t%c/img_0.png</leveltilefilename><leveltile><width>40</width></leveltile>"
           "<html><enabled>0</enabled></html></flash>"
        << QStringList{"t0>pictures"} << QStringList{"pictures/img_0.png", "t0/img_0.png", "cup.swf"};
    QTest::newRow("HTML5 pictures that are links to the pictures")
        << "<htmlcss><filename>y/cup.xml</filename><html><enabled>0</enabled></html></htmlcss>"
        << QStringList{"y/images/img_0_0_1.jpg>../../pictures/img_1.png"}
        << QStringList{"pictures/img_1.png", "y/images/img_0_0_1.jpg", "y/cup.xml"};
}

// An output over one of the project's own files (its pictures, the project file; also through a
// link, or where the pictures are links named like the output's files) is refused by Create in a
// box naming the output and the file, and Create All writes nothing at all, the good output
// included; the pictures, the links and the project file stay byte for byte.
void TestOutputList::createRefusesTheProjectsOwnFiles()
{
    QFETCH(QString, output);
    QFETCH(QStringList, links);
    QFETCH(QStringList, named);
    const QString file = writeProject(
        QStringLiteral("cup"), 2, QSize(64, 48),
        QStringLiteral("<flash><filename>good/cup.swf</filename><html><enabled>0</enabled></html></flash>") + output);
    QVERIFY(!file.isEmpty());
    for (const QString& link : qAsConst(links)) {
        const QString name = path(link.section(QLatin1Char('>'), 0, 0));
        const QString target =
            QDir::cleanPath(QFileInfo(name).absolutePath() + QLatin1Char('/') + link.section(QLatin1Char('>'), 1));
        QVERIFY(QDir().mkpath(QFileInfo(name).absolutePath()));
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        QVERIFY(!QFileInfo(name).isFile() || QFile::rename(name, target));
        QVERIFY(QFile::link(link.section(QLatin1Char('>'), 1), name));
    }
    QMap<QString, QByteArray> own;
    for (const char* name : {"cup.rtvr", "pictures/img_0.png", "pictures/img_1.png"}) {
        QFile in(path(QLatin1String(name)));
        QVERIFY(in.open(QIODevice::ReadOnly));
        own.insert(in.fileName(), in.readAll());
    }
    // Every file (links as links) as it was, and no folder of the outputs made.
    const auto filesNow = [this] {
        QMap<QString, QByteArray> files;
        QDirIterator it(m_dir->path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = it.next();
            QFile in(name);
            files.insert(name, it.fileInfo().isSymLink() ? it.fileInfo().symLinkTarget().toUtf8()
                                                         : in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray());
        }
        return files;
    };
    QMap<QString, QByteArray> before;
    const auto unchanged = [&] {
        const QStringList files = QDir(m_dir->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        for (auto it = own.constBegin(); it != own.constEnd(); ++it) {
            QFile in(it.key());
            if (!in.open(QIODevice::ReadOnly) || in.readAll() != it.value())
                return false;
        }
        return filesNow() == before && !files.contains(QStringLiteral("good")) && !files.contains(QStringLiteral("x"));
    };
    const auto namesAll = [&](const QString& text) {
        for (const QString& name : qAsConst(named)) {
            if (!text.contains(QLatin1Char('"') + path(name) + QLatin1Char('"')))
                return false;
        }
        return text.contains(QLatin1String("would replace the project's own file"));
    };
    auto window = openWindow(file);
    QVERIFY(window);
    QCOMPARE(window->outputBoxes.size(), 2);
    before = filesNow();
    m_answer = [](const TwPrompt::Request&) { return TwPrompt::Answer::withButton(QMessageBox::Yes); };

    m_asked.clear();
    QCOMPARE(window->outputBoxes.at(1)->exportFile(), int(TwOutputExport::ProjectFile));
    QList<TwPrompt::Request> warnings = asked(TwPrompt::Kind::Warning);
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings.first().title, QStringLiteral("Create Output"));
    QVERIFY2(namesAll(warnings.first().text), qPrintable(warnings.first().text));
    QVERIFY(unchanged());

    m_asked.clear();
    QVERIFY(!window->exportAllProcess());
    warnings = asked(TwPrompt::Kind::Warning);
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings.first().title, QStringLiteral("Create All"));
    QVERIFY2(warnings.first().text.startsWith(QLatin1String("Nothing was created")), qPrintable(warnings.first().text));
    QVERIFY2(namesAll(warnings.first().text), qPrintable(warnings.first().text));
    QVERIFY(unchanged());
    QVERIFY(!QApplication::overrideCursor());
}

void TestOutputList::createRefusesMissingPictures_data()
{
    QTest::addColumn<bool>("createAll");         // Create All through its button, else each box's Create
    QTest::addColumn<bool>("reopened");          // the pictures went while the project was closed
    QTest::addColumn<QStringList>("gone");       // pictures removed after the first export
    QTest::addColumn<QStringList>("unreadable"); // pictures then holding text
    QTest::addColumn<QString>("message");        // what the box names ("%D" the test folder)

    const QStringList all{"pictures/img_0.png", "pictures/img_1.png", "pictures/img_2.png"};
    const QString none = QStringLiteral("3 of the 3 cells of the project '%D/cup.rtvr' have no picture.");
    const QString one = QStringLiteral("1 of the 3 cells of the project '%D/cup.rtvr' have no picture.");
    for (const bool createAll : {true, false}) {
        const QString way = createAll ? QStringLiteral("Create All: ") : QStringLiteral("Create: ");
        QTest::newRow(qPrintable(way + "every picture moved away"))
            << createAll << true << all << QStringList{} << none;
        QTest::newRow(qPrintable(way + "one of three moved away"))
            << createAll << true << QStringList{"pictures/img_1.png"} << QStringList{} << one;
        QTest::newRow(qPrintable(way + "one moved away while the project is open"))
            << createAll << false << QStringList{"pictures/img_2.png"} << QStringList{} << one;
        QTest::newRow(qPrintable(way + "a picture that is no picture"))
            << createAll << true << QStringList{} << QStringList{"pictures/img_0.png"}
            << "The picture '%D/pictures/img_0.png' cannot be read.";
    }
}

// A project exported once whose pictures then went (all, or one of them, also while it is open)
// or turned into something that is no picture: Create All (after its question) and each box's
// Create refuse before anything is written, in a box that names what is missing, and every file
// of the output folder stays byte for byte; no frame goes out empty over a good one.
void TestOutputList::createRefusesMissingPictures()
{
    QFETCH(bool, createAll);
    QFETCH(bool, reopened);
    QFETCH(QStringList, gone);
    QFETCH(QStringList, unreadable);
    QFETCH(QString, message);
    const QString file = writeProject(
        QStringLiteral("cup"), 3, QSize(32, 24),
        threeOutputs());
    QVERIFY(!file.isEmpty());
    auto window = openWindow(file);
    QVERIFY(window);
    m_answer = [](const TwPrompt::Request&) { return TwPrompt::Answer::withButton(QMessageBox::Yes); };
    QVERIFY(window->exportAllProcess());
    QVERIFY(asked(TwPrompt::Kind::Warning).isEmpty());

    const QMap<QString, QByteArray> before = outputFiles();
    for (const char* written : {"out/cup.swf", "out/cup.mov", "out/cup.xml", "out/cup.html", "out/images/img_0_0_2.jpg"})
        QVERIFY2(before.contains(path(QLatin1String(written))), written);

    if (reopened)
        window.reset();
    for (const QString& name : qAsConst(gone))
        QVERIFY(QFile::remove(path(name)));
    for (const QString& name : qAsConst(unreadable)) {
        QFile out(path(name));
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(out.write("no picture") > 0);
    }
    if (reopened) {
        window = openWindow(file);
        QVERIFY(window);
    }
    QCOMPARE(window->outputBoxes.size(), 3);
    message.replace(QLatin1String("%D"), m_dir->path());
    const QString heading = QStringLiteral("Nothing was created: pictures of the project are missing or cannot be read.");

    m_asked.clear();
    if (createAll) {
        QTest::mouseClick(window->createAllButton, Qt::LeftButton);
        const QList<TwPrompt::Request> questions = asked(TwPrompt::Kind::Question);
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions.first().title, QStringLiteral("Create All"));
        const QList<TwPrompt::Request> warnings = asked(TwPrompt::Kind::Warning);
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(warnings.first().title, QStringLiteral("Create All"));
        QCOMPARE(warnings.first().text, heading + QStringLiteral("\n\n") + message);
    } else {
        for (ObjectOutputGroupBox* box : qAsConst(window->outputBoxes)) {
            m_asked.clear();
            QCOMPARE(box->exportFile(), int(TwOutputExport::MissingPictures));
            // Asked before, as every Create over an existing file.
            QCOMPARE(asked(TwPrompt::Kind::Question).size(), 1);
            const QList<TwPrompt::Request> warnings = asked(TwPrompt::Kind::Warning);
            QCOMPARE(warnings.size(), 1);
            QCOMPARE(warnings.first().title, QStringLiteral("Create Output"));
            QCOMPARE(warnings.first().text, heading + QStringLiteral("\n\n") + message);
        }
    }
    const QStringList changed = changedOutputs(before);
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1String(", "))));
    QVERIFY(!QApplication::overrideCursor());
}

void TestOutputList::createTakesPicturesAsTheyAreNow_data()
{
    QTest::addColumn<bool>("createAll"); // Create All through its button, else each box's Create
    QTest::addColumn<QString>("change");

    for (const bool createAll : {true, false}) {
        const QString way = createAll ? QStringLiteral("Create All: ") : QStringLiteral("Create: ");
        QTest::newRow(qPrintable(way + "a picture overwritten in place")) << createAll << "overwritten";
        QTest::newRow(qPrintable(way + "two pictures swapped")) << createAll << "swapped";
        QTest::newRow(qPrintable(way + "a picture cut after its header")) << createAll << "cut";
    }
}

// A project exported from its window, then its pictures changed on disk while it stays open: Create
// All and each box's Create write the pictures as they are now, and the cells' thumbnails (the light
// table's) follow them; a picture cut after a whole header is refused by every output in a box
// naming it, and every file of the output folder stays byte for byte.
void TestOutputList::createTakesPicturesAsTheyAreNow()
{
    QFETCH(bool, createAll);
    QFETCH(QString, change);
    const QString file = writeProject(
        QStringLiteral("cup"), 3, QSize(96, 64),
        threeOutputs());
    QVERIFY(!file.isEmpty());
    auto window = openWindow(file);
    QVERIFY(window);
    TwObjectProject* project = window->project();
    for (int c = 0; c < 3; ++c)
        QTRY_VERIFY(!project->imageAt(c)->thumbnail().isNull());
    m_answer = [](const TwPrompt::Request&) { return TwPrompt::Answer::withButton(QMessageBox::Yes); };
    QVERIFY(window->exportAllProcess());
    QVERIFY(asked(TwPrompt::Kind::Warning).isEmpty());
    const QMap<QString, QByteArray> before = outputFiles();

    // The pictures' colours as writeProject made them, then as they are now.
    QRgb now[3] = {qRgb(0, 120, 200), qRgb(40, 120, 200), qRgb(80, 120, 200)};
    const QString picture1 = path(QStringLiteral("pictures/img_1.png"));
    const QString picture2 = path(QStringLiteral("pictures/img_2.png"));
    if (change == QLatin1String("overwritten")) {
        // As an editor saves a retouched picture: the same file, written again.
        now[1] = qRgb(250, 220, 20);
        QImage image(96, 64, QImage::Format_RGB32);
        image.fill(now[1]);
        QFile out(picture1);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(image.save(&out, "PNG"));
    } else if (change == QLatin1String("swapped")) {
        std::swap(now[1], now[2]);
        QVERIFY(QFile::rename(picture1, path(QStringLiteral("pictures/swap.png"))));
        QVERIFY(QFile::rename(picture2, picture1));
        QVERIFY(QFile::rename(path(QStringLiteral("pictures/swap.png")), picture2));
    } else {
        QFile in(picture1);
        QVERIFY(in.open(QIODevice::ReadWrite));
        QVERIFY(in.resize(in.size() / 2));
    }

    m_asked.clear();
    if (createAll) {
        QTest::mouseClick(window->createAllButton, Qt::LeftButton);
        QCOMPARE(asked(TwPrompt::Kind::Question).size(), 1);
    } else {
        for (ObjectOutputGroupBox* box : qAsConst(window->outputBoxes)) {
            const int result = box->exportFile();
            QVERIFY2((result == 0) == (change != QLatin1String("cut")), qPrintable(QString::number(result)));
        }
    }
    const QList<TwPrompt::Request> warnings = asked(TwPrompt::Kind::Warning);
    if (change == QLatin1String("cut")) {
        // Every output read the picture and refused it, naming it: a box for each Create, one
        // for Create All with a section for each output.
        QCOMPARE(warnings.size(), createAll ? 1 : 3);
        QStringList sections;
        for (const TwPrompt::Request& warning : warnings) {
            QCOMPARE(warning.title, createAll ? QStringLiteral("Create All") : QStringLiteral("Create Output"));
            sections += warning.text.split(QStringLiteral("\n\n")).mid(1);
        }
        QCOMPARE(sections.size(), 3);
        for (const QString& section : qAsConst(sections))
            QVERIFY2(section.contains(QStringLiteral("'%1' cannot be read").arg(picture1)), qPrintable(section));
        const QStringList changed = changedOutputs(before);
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1String(", "))));
        return;
    }
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.value(0).text));
    const auto near = [](QRgb a, QRgb b) {
        return qAbs(qRed(a) - qRed(b)) <= 8 && qAbs(qGreen(a) - qGreen(b)) <= 8 && qAbs(qBlue(a) - qBlue(b)) <= 8;
    };
    for (int c = 0; c < 3; ++c) {
        const QImage frame(path(QStringLiteral("out/images/img_0_0_%1.jpg").arg(c)));
        QVERIFY(!frame.isNull());
        const QRgb seen = frame.pixel(frame.width() / 2, frame.height() / 2);
        QVERIFY2(near(seen, now[c]), qPrintable(QStringLiteral("frame %1 is %2, its picture %3")
                                                    .arg(c)
                                                    .arg(QColor(seen).name(), QColor(now[c]).name())));
        const QImage thumbnail = project->imageAt(c)->thumbnail();
        QVERIFY(!thumbnail.isNull());
        const QRgb shown = thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 2);
        QVERIFY2(near(shown, now[c]), qPrintable(QStringLiteral("thumbnail %1 is %2, its picture %3")
                                                     .arg(c)
                                                     .arg(QColor(shown).name(), QColor(now[c]).name())));
    }
    // The movies were made again of the frames as they are now.
    for (const char* movie : {"out/cup.swf", "out/cup.mov"})
        QVERIFY2(outputFiles().value(path(QLatin1String(movie))) != before.value(path(QLatin1String(movie))), movie);
}

void TestOutputList::createAllQuestions_data()
{
    QTest::addColumn<bool>("withOutput");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("expected"); // the prompts in order
    QTest::addColumn<bool>("note");
    QTest::newRow("never saved, no output: the question at once")
        << false << "No" << QStringList{"Question Create All"} << false;
    QTest::newRow("never saved, with output: note, then save, cancelled")
        << true << "cancel" << QStringList{"SaveFile"} << true;
}

void TestOutputList::createAllQuestions()
{
    QFETCH(bool, withOutput);
    QFETCH(QString, answer);
    QFETCH(QStringList, expected);
    QFETCH(bool, note);
    auto window = openWindow(QString());
    QVERIFY(window);
    if (withOutput)
        add(*window, QStringLiteral("qtvr"));
    m_asked.clear();
    m_answer = [answer](const TwPrompt::Request&) {
        return answer == QLatin1String("No") ? TwPrompt::Answer::withButton(QMessageBox::No)
                                             : TwPrompt::Answer::cancelled();
    };
    NoteCloser notes;
    window->exportAll();
    QStringList prompts;
    for (const TwPrompt::Request& request : qAsConst(m_asked)) {
        prompts << (request.kind == TwPrompt::Kind::Question ? QStringLiteral("Question ") + request.title
                                                              : request.kind == TwPrompt::Kind::SaveFile
                                                                    ? QStringLiteral("SaveFile")
                                                                    : request.title);
    }
    QCOMPARE(prompts, expected);
    QCOMPARE(notes.texts.size(), note ? 1 : 0);
    if (note)
        QCOMPARE(notes.texts.first(),
                 QStringLiteral("The project must be saved before exporting the first file.\nThe project directory is "
                                "used as the base for all exported files."));
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!QDir(path(QStringLiteral("output"))).exists());
}

void TestOutputList::immediateCreate_data()
{
    QTest::addColumn<bool>("pictures");
    QTest::addColumn<bool>("setting");
    QTest::addColumn<bool>("asked");
    QTest::newRow("with pictures: asked, and Yes creates") << true << true << true;
    QTest::newRow("switched off in the settings") << true << false << false;
    QTest::newRow("project without pictures") << false << true << false;
}

void TestOutputList::immediateCreate()
{
    QFETCH(bool, pictures);
    QFETCH(bool, setting);
    QFETCH(bool, asked);
    QSettings().setValue(QStringLiteral("output/immediatecreate"), setting);
    auto window = openWindow(writeProject(QStringLiteral("cup"), 2, pictures ? QSize(64, 48) : QSize(),
                                          QStringLiteral("<qtvr><filename>now.mov</filename></qtvr>")));
    QVERIFY(window);
    m_answer = [](const TwPrompt::Request&) { return TwPrompt::Answer::withButton(QMessageBox::Yes); };
    ObjectOutputGroupBox* box = window->outputBoxes.value(0);
    QVERIFY(box);
    box->parameterDialogAccepted();
    const QList<TwPrompt::Request> questions = this->asked(TwPrompt::Kind::Question);
    QCOMPARE(questions.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(questions.first().title, QStringLiteral("VANTOR Spindora"));
        QCOMPARE(questions.first().text, QStringLiteral("Create the output file 'now.mov' now?"));
        QTRY_VERIFY(QFileInfo(path(QStringLiteral("now.mov"))).size() > 0);
        QTRY_VERIFY(box->openButton->isEnabled());
    } else {
        // Nothing may follow. The only deferred step is a 10 ms timer, and timers fire in the
        // order they fall due: once a later one has fired, that step would have run.
        bool later = false;
        QTimer::singleShot(30, [&later] { later = true; });
        QTRY_VERIFY(later);
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("now.mov"))));
    }
}

void TestOutputList::preview_data()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("through the integrated web server") << true;
    QTest::newRow("web server off: the page as a local file") << false;
}

void TestOutputList::preview()
{
    QFETCH(bool, server);
    QSettings().setValue(QStringLiteral("webserver/enabled"), server);
    auto window = openWindow(writeProject(QStringLiteral("cup"), 2, QSize(64, 48)));
    QVERIFY(window);
    add(*window, QStringLiteral("htmlcss"));
    window->openAfterCreationCheck->setChecked(true);
    ObjectOutputGroupBox* box = window->outputBoxes.value(0);
    QCOMPARE(box->exportFile(), 0);
    QCOMPARE(m_urls.urls.size(), 1);
    const QUrl url = m_urls.urls.first();
    const QString page = path(QStringLiteral("output/cup.html"));
    QVERIFY(QFileInfo::exists(page));
    if (!server) {
        QCOMPARE(url, QUrl::fromLocalFile(page));
        return;
    }
    QVERIFY(webServerDialog);
    QCOMPARE(url.scheme(), QStringLiteral("http"));
    QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(url.port(), webServerDialog->serverPort());
    QCOMPARE(url.path(),
             QStringLiteral("/%1/output/cup.html").arg(TwWebServerDialog::pathPrefix(window->project()->basePath(true))));
    if (!ToolTest::has(QStringLiteral("curl")))
        QSKIP("curl is not installed");
    // Fetched while the event loop runs: the server answers on this thread.
    QProcess curl;
    curl.start(ToolTest::find(QStringLiteral("curl")),
               {QStringLiteral("-s"), QStringLiteral("-w"), QStringLiteral("\n%{http_code}"), url.toString()});
    QTRY_VERIFY_WITH_TIMEOUT(curl.state() == QProcess::NotRunning, 30000);
    const QByteArray answer = curl.readAllStandardOutput();
    QVERIFY2(answer.endsWith("\n200"), answer.right(200).constData());
    QFile written(page);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(answer.left(answer.size() - 4), written.readAll());
}

// A page written into a package is shown in the file manager, never in the browser.
void TestOutputList::packagePageInTheFileManager()
{
    auto window = openWindow(writeProject(
        QStringLiteral("cup"), 1, QSize(),
        QStringLiteral("<htmlcss><filename>out/cup.xml</filename><html><filename>out/show.twpkg</filename></html>"
                       "</htmlcss>")));
    QVERIFY(window);
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    window->outputBoxes.value(0)->openFile();
    QCOMPARE(m_urls.urls.size(), 1);
    QCOMPARE(m_urls.urls.first(), QUrl::fromLocalFile(path(QStringLiteral("out"))));
}

// Cancel in the progress window stops Create All: nothing after the cancelled output is written,
// no failure is reported for it, and the busy cursor is gone.
void TestOutputList::createAllCancelled()
{
    auto window = openWindow(writeProject(QStringLiteral("cup"), 2, QSize(64, 48),
                                          QStringLiteral("<qtvr><filename>one.mov</filename></qtvr>"
                                                         "<qtvr><filename>two.mov</filename></qtvr>")));
    QVERIFY(window);
    QTimer canceller;
    connect(&canceller, &QTimer::timeout, window.get(), [&window] {
        if (auto* progress = window->findChild<TwProgressDialog*>())
            progress->setCancelled(true);
    });
    canceller.start(0);
    QVERIFY(!window->exportAllProcess());
    canceller.stop();
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("two.mov"))));
    QVERIFY(asked(TwPrompt::Kind::Warning).isEmpty());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!window->findChild<TwProgressDialog*>());
}

void TestOutputList::secondExportWhileOneRuns_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("meanwhile");
    for (const char* first : {"Create All", "Create"}) {
        for (const char* second : {"Create All", "Create"})
            QTest::newRow(qPrintable(QStringLiteral("%1, then %2").arg(QLatin1String(first), QLatin1String(second))))
                << first << second;
    }
    QTest::newRow("Create All, the image-processing window closed meanwhile") << "Create All"
                                                                             << "image processing closed";
    QTest::newRow("Create All, the light table closed by Cancel meanwhile") << "Create All" << "light table cancelled";
}

// An export whose progress window Escape hid goes on, and the window answers meanwhile: a second
// Create All or Create of the project started then is refused before its question, saying why, and
// the first export writes every picture whole with its own result. The pictures change on disk
// before the second starts, as a camera or an editor changes them, and Cancel is pressed in any
// second progress window: an export made inside the first would make the cells' pictures again,
// and its Cancel would leave them empty under the first. Closing the image-processing window or
// the light table by Cancel meanwhile refreshes the project once the export is over, not under it.
void TestOutputList::secondExportWhileOneRuns()
{
    QFETCH(QString, first);
    QFETCH(QString, meanwhile);
    const int columns = 8;
    const QString file = writeProject(
        QStringLiteral("cup"), columns, QSize(64, 48),
        QStringLiteral("<htmlcss><filename>out/cup.xml</filename><html><filename>out/cup.html</filename></html>"
                       "</htmlcss>"));
    QVERIFY(!file.isEmpty());
    auto window = openWindow(file);
    QVERIFY(window);
    TwObjectProject* project = window->project();
    ObjectOutputGroupBox* box = window->outputBoxes.value(0);
    QVERIFY(box);
    m_answer = [](const TwPrompt::Request&) { return TwPrompt::Answer::withButton(QMessageBox::Yes); };
    QPointer<QDialog> tool;
    if (meanwhile == QLatin1String("image processing closed")) {
        window->openImageProcessing();
        auto* processing = window->imageProcessingDialog();
        tool = processing;
        QVERIFY(tool && QTest::qWaitForWindowExposed(tool));
        QTRY_VERIFY(processing->cellLoads() > 0 && TwProgressDialog::running().isEmpty());
    } else if (meanwhile == QLatin1String("light table cancelled")) {
        window->openLightTable();
        tool = window->lightTableDialog();
        QVERIFY(tool && QTest::qWaitForWindowExposed(tool));
        QTRY_VERIFY(TwProgressDialog::running().isEmpty());
    }

    const bool refreshes = tool;

    // Acts once the first export writes its pictures: its writer's line says so when it starts,
    // which processes events.
    QPointer<TwProgressDialog> firstDialog;
    QString problem = QStringLiteral("the first export wrote no pictures under its progress window");
    bool hiddenWithoutCancel = false;
    int askedBefore = 0;
    QTimer secondsCancel;
    secondsCancel.setInterval(0);
    connect(&secondsCancel, &QTimer::timeout, this, [&firstDialog] {
        for (TwProgressDialog* dialog : TwProgressDialog::running()) {
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            if (dialog != firstDialog && buttons && buttons->button(QDialogButtonBox::Cancel))
                buttons->button(QDialogButtonBox::Cancel)->click();
        }
    });
    QTimer user;
    user.setInterval(0);
    connect(&user, &QTimer::timeout, this, [&] {
        TwProgressDialog* dialog = TwProgressDialog::running().value(0);
        bool writing = false;
        for (int level = 0; dialog && level < TwProgressDialog::LineCount; ++level)
            writing = writing || dialog->line(level)->label()->text().contains(QLatin1String("Image Export"));
        if (!writing)
            return;
        user.stop();
        firstDialog = dialog;
        // Escape hides the window once the user sees it.
        problem = QStringLiteral("the first export's progress window was never shown");
        if (!QTest::qWaitFor([&firstDialog] { return !firstDialog || firstDialog->hasBeenShown(); }, 20000)
            || !firstDialog)
            return;
        QTest::keyClick(firstDialog, Qt::Key_Escape);
        hiddenWithoutCancel = !firstDialog->isVisible() && !firstDialog->isCancelled();
        for (int c = 0; c < columns; ++c) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(qRgb(200, 40 * c, 20));
            problem = QStringLiteral("picture %1 could not be written again").arg(c);
            if (!picture.save(path(QStringLiteral("pictures/img_%1.png").arg(c))))
                return;
        }
        problem.clear();
        askedBefore = m_asked.size();
        if (meanwhile == QLatin1String("image processing closed")) {
            // Closed as its close box closes it; what its going queues has run once a call queued
            // after it has.
            bool gone = false;
            connect(tool, &QObject::destroyed, this, [this, &gone] {
                QMetaObject::invokeMethod(this, [&gone] { gone = true; }, Qt::QueuedConnection);
            });
            tool->close();
            if (!QTest::qWaitFor([&gone] { return gone; }, 20000))
                problem = QStringLiteral("the image-processing window did not go");
        } else if (meanwhile == QLatin1String("light table cancelled")) {
            tool->reject();
        } else {
            secondsCancel.start();
            QTest::mouseClick(meanwhile == QLatin1String("Create All")
                                  ? static_cast<QWidget*>(window->createAllButton)
                                  : static_cast<QWidget*>(box->createButton),
                              Qt::LeftButton);
            secondsCancel.stop();
        }
    });
    user.start();

    if (first == QLatin1String("Create All"))
        QVERIFY(window->exportAllProcess());
    else
        QCOMPARE(box->exportFile(), 0);
    user.stop();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(hiddenWithoutCancel);

    // A second export said why and asked nothing; the first reported no failure.
    const QList<TwPrompt::Request> afterwards = m_asked.mid(askedBefore);
    if (meanwhile == QLatin1String("Create All") || meanwhile == QLatin1String("Create")) {
        QCOMPARE(afterwards.size(), 1);
        QCOMPARE(afterwards.first().kind, TwPrompt::Kind::Information);
        QCOMPARE(afterwards.first().title, meanwhile == QLatin1String("Create All") ? QStringLiteral("Create All")
                                                                                    : QStringLiteral("Create Output"));
        QCOMPARE(afterwards.first().text,
                 QStringLiteral("An export of this project is still running; its progress window may be hidden. "
                                "Try again once it has ended."));
    }
    for (const TwPrompt::Request& request : qAsConst(m_asked))
        QVERIFY2(request.kind != TwPrompt::Kind::Warning, qPrintable(request.text));

    // Every picture of the first export is there whole.
    QStringList pictures;
    QDirIterator it(path(QStringLiteral("out")), {QStringLiteral("img_*")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        pictures << it.next();
        QVERIFY2(!QImage(pictures.last()).isNull(), qPrintable(pictures.last()));
    }
    QCOMPARE(pictures.size(), columns);
    QVERIFY(QFileInfo(path(QStringLiteral("out/cup.html"))).size() > 0);
    QVERIFY(!QApplication::overrideCursor());

    // The refresh the closing asked for comes once the export is over: the cells' output pictures
    // it made are dropped.
    if (refreshes)
        QTRY_VERIFY(project->imageAt(0)->cachedJpeg().isEmpty() && TwProgressDialog::running().isEmpty());

    // Once it is over, the project exports again.
    QTRY_VERIFY(TwProgressDialog::running().isEmpty());
    QVERIFY(window->exportAllProcess());
}

void TestOutputList::panelRefreshesWhileThumbnailsAreMade_data()
{
    QTest::addColumn<bool>("exporting");
    QTest::newRow("the project's load") << false;
    QTest::newRow("Create All over pictures touched since the last export") << true;
}

// Thumbnails made one per picture (a load, or Create All making those of the pictures touched
// since the last export again under its progress) refresh the project window's panels at most
// once per ObjectMainWindow::labelRefreshMs, and once after the last, and a refresh sends the
// window's title to the window system (setWindowModified does, ModifiedChange) only where it
// changed. A refresh per picture that sent it each time had the window manager read and redraw the
// title thousands of times while the window waited for it to pass on each click (it grabs the
// clicks to focus and raise the window first), and took most of the time of the load or the
// export. The start view shows the first picture as it is now.
void TestOutputList::panelRefreshesWhileThumbnailsAreMade()
{
    QFETCH(bool, exporting);
    const int columns = 300;
    const QString file = writeProject(
        QStringLiteral("many"), columns, QSize(16, 12),
        QStringLiteral("<htmlcss><filename>out/many.xml</filename><html><filename>out/many.html</filename></html>"
                       "</htmlcss>"));
    QVERIFY(!file.isEmpty());
    const auto picture = [this](int c) { return path(QStringLiteral("pictures/img_%1.png").arg(c)); };
    auto window = std::make_unique<ObjectMainWindow>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_answer = [](const TwPrompt::Request&) { return TwPrompt::Answer::withButton(QMessageBox::Yes); };
    // The first picture becomes green; the others get a new time only, as touch gives them.
    QImage green(16, 12, QImage::Format_RGB32);
    green.fill(qRgb(0, 200, 0));
    if (exporting) {
        QCOMPARE(window->loadFile(file, false), 0);
        QVERIFY(window->exportAllProcess());
        QVERIFY(green.save(picture(0)));
        for (int c = 1; c < columns; ++c) {
            QFile touched(picture(c));
            QVERIFY(touched.open(QIODevice::ReadWrite));
            QVERIFY(touched.setFileTime(QFileInfo(touched).lastModified().addSecs(-100),
                                        QFileDevice::FileModificationTime));
        }
    } else {
        QVERIFY(green.save(picture(0)));
    }
    // The cells' thumbnails made so far (a load makes cells of its own).
    QVector<int> madeBefore;
    for (const TwObjectImagePtr& cell : window->project()->images())
        madeBefore << (exporting ? cell->thumbnailsMade() : 0);

    struct Refreshes : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::ModifiedChange;
            return false;
        }
    } refreshes;
    window->installEventFilter(&refreshes);
    QElapsedTimer took;
    took.start();
    if (exporting)
        QVERIFY(window->exportAllProcess());
    else
        QCOMPARE(window->loadFile(file, false), 0);
    const qint64 ms = took.elapsed();
    const int during = refreshes.count;
    window->removeEventFilter(&refreshes);

    // Every picture's thumbnail was made again.
    const QVector<TwObjectImagePtr> cells = window->project()->images();
    QCOMPARE(cells.size(), columns);
    for (int c = 0; c < columns; ++c)
        QVERIFY2(cells.at(c)->thumbnailsMade() > madeBefore.value(c), qPrintable(QString::number(c)));
    // The window sends its title to the window system again only where its modified state
    // changed: never while an export makes thumbnails, at most twice for a load. Before, each
    // thumbnail's refresh sent it.
    QVERIFY2(during <= (exporting ? 0 : 2) && during <= ms / ObjectMainWindow::labelRefreshMs + 3,
             qPrintable(QStringLiteral("the title sent %1 times in %2 ms").arg(during).arg(ms)));
    // The start view shows the green picture.
    const auto shownGreen = [&window] {
        const QImage shown = window->previewLabel->pixmap(Qt::ReturnByValue).toImage();
        if (shown.isNull())
            return false;
        const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        return centre.green() > 150 && centre.red() < 50 && centre.blue() < 50;
    };
    QTRY_VERIFY(shownGreen());
}

// --- The generic Flash player ----------------------------------------------------------------

void TestOutputList::genericFlashPlayer()
{
    QSettings().remove(QStringLiteral("install/version"));
    const QString player = htmlTemplateDir(QStringLiteral("html5")).filePath(QStringLiteral("rotavue_player.swf"));
    QFile::remove(player);
    { ObjectMainWindow first; }
    QVERIFY(QFileInfo::exists(player));
    QString error;
    const QJsonObject walked = SwfWalker::walk(player, &error);
    QVERIFY2(!walked.isEmpty(), qPrintable(error));
    QCOMPARE(walked.value(QStringLiteral("signature")).toString(), QStringLiteral("CWS"));
    const QJsonArray metadata = walked.value(QStringLiteral("metadata")).toArray();
    QCOMPARE(metadata.size(), 1);
    const QString text = metadata.first().toString();
    QCOMPARE(text, ObjectMainWindow::genericPlayerMetadata());
    const QStringList lines = text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 9); // eight lines, each ended by a line feed
    QCOMPARE(lines.at(2), QStringLiteral("<dc:source>Generic Rotavue player: </dc:source>"));
    QCOMPARE(lines.at(5), QStringLiteral("<xmp:CreatorTool>VANTOR Spindora 1.3.0/10618 </xmp:CreatorTool>"));
    // The text is well-formed XML with the three namespaces.
    QDomDocument document;
    QVERIFY(document.setContent(text, true));
    QCOMPARE(document.documentElement().namespaceURI(), QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#"));
    QVERIFY(walked.value(QStringLiteral("doabc")).toArray().size() > 0);

    // The same build with its templates in place does not write it again.
    QVERIFY(QFile::remove(player));
    { ObjectMainWindow second; }
    QVERIFY(!QFileInfo::exists(player));
}

// --- Pictures of a few pixels ----------------------------------------------------------------

void TestOutputList::tinyPictures_data()
{
    QTest::addColumn<QSize>("size");
    for (const QSize& size : {QSize(1, 1), QSize(2, 2), QSize(8, 8), QSize(9, 9), QSize(16, 16), QSize(1, 200),
                              QSize(200, 1)})
        QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()))) << size;
}

// A one-column project whose picture is a JPEG of a few pixels opens and shows its size and
// start view, and every kind of output is written from it.
void TestOutputList::tinyPictures()
{
    QFETCH(QSize, size);
    // (The stored output keeps a free window of 640 x 480 pixels; "Add" fits the window to the
    // pictures.)
    const QString file = writeProject(QStringLiteral("dot"), 1, size,
                                      QStringLiteral("<flash><version>8</version><filename>dot8.swf</filename>"
                                                     "<keepwindowaspectratio>0</keepwindowaspectratio></flash>"),
                                      QString(), "jpg");
    QVERIFY(!file.isEmpty());
    auto window = openWindow(file);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->project()->outputSize(true), size);
    const QString sizeText = QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
    QVERIFY2(window->fileLabel->toolTip().contains(sizeText), qPrintable(window->fileLabel->toolTip()));
    const QPixmap shown = window->previewLabel->pixmap(Qt::ReturnByValue);
    QVERIFY(!shown.isNull());
    QVERIFY(shown.width() <= 100 && shown.height() <= 100);

    // A Flash 8 output stored with the project, then one of each kind added.
    for (const char* kind : {"htmlcss", "flash", "qtvr"})
        add(*window, QString::fromLatin1(kind));
    QCOMPARE(window->outputBoxes.size(), 4);
    m_answer = [](const TwPrompt::Request&) { return TwPrompt::Answer::withButton(QMessageBox::Yes); };
    for (ObjectOutputGroupBox* box : qAsConst(window->outputBoxes)) {
        QCOMPARE(box->exportFile(), 0);
        QVERIFY2(QFileInfo(box->outputFilePath()).size() > 0, qPrintable(box->outputFilePath()));
        QVERIFY2(QFileInfo(box->pageFilePath()).size() > 0, qPrintable(box->pageFilePath()));
    }
    QVERIFY(asked(TwPrompt::Kind::Warning).isEmpty());
    // The movies as readers we did not write see them.
    for (int flash : {0, 2}) {
        QString error;
        const QJsonObject swf = SwfWalker::walk(window->outputBoxes.at(flash)->outputFilePath(), &error);
        QVERIFY2(!swf.isEmpty(), qPrintable(error));
    }
    if (ToolTest::has(QStringLiteral("ffprobe")))
        QCOMPARE(ToolTest::run(ToolTest::find(QStringLiteral("ffprobe")),
                               {QStringLiteral("-v"), QStringLiteral("error"),
                                window->outputBoxes.at(3)->outputFilePath()}),
                 0);
}

QTEST_MAIN(TestOutputList)
#include "tst_outputlist.moc"

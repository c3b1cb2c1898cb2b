// Cancel leaves the project as it was: every window that edits the project (or a skin) is opened
// over a saved project and closed by Cancel, Escape or its close box, once untouched and once
// after a change. Afterwards the project window shows no "*", closing it asks nothing, and saving
// writes the very bytes that are on disk. The skin editor's action and modifier dialogs are held
// to the same rule for the skin document. The fixture is the sample project with an output of
// each kind.
#include "spindora/capture/DialogObjectInput.h"
#include "spindora/capture/DialogObjectLightTable.h"
#include "spindora/capture/ObjectLightTable.h"
#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/widgets/TwFileLineEdit.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/skin/SkinElement.h"
#include "spindora/skin/SkinKeywords.h"
#include "spindora/ui/DialogObjectSettings.h"
#include "spindora/ui/DialogObjectUserdata.h"
#include "spindora/ui/DialogObjectViewingParameter.h"
#include "spindora/ui/ObjectMainWindow.h"
#include "spindora/ui/ObjectOutputGroupBox.h"
#include "spindora/ui/convert/DialogObjectConvert.h"
#include "spindora/ui/hotspots/DialogObjectHotspot.h"
#include "spindora/ui/hotspots/HotspotImageWidget.h"
#include "spindora/ui/hotspots/HotspotRecords.h"
#include "spindora/ui/imageprocessing/DialogImageProcessing.h"
#include "spindora/ui/imageprocessing/LevelsParams.h"
#include "spindora/ui/outputdialogs/DialogObjectOutput.h"
#include "spindora/ui/skineditor/ActionEditor.h"
#include "spindora/ui/skineditor/DialogSkin2.h"
#include "spindora/ui/skineditor/EditTable.h"
#include "spindora/ui/skineditor/ModifierEditor.h"
#include "spindora/ui/skineditor/SkinModel2.h"
#include "spindora/ui/skineditor/SkinProperties.h"
#include "TopLevelWindows.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

#include <functional>
#include <memory>

static void initResources()
{
    Q_INIT_RESOURCE(core);
    Q_INIT_RESOURCE(ui_images);
    Q_INIT_RESOURCE(skineditor);
}

namespace {

enum Closing { ByCancel, ByEscape, ByCloseBox };

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The title as the window system shows it.
QString shownTitle(const QWidget* window)
{
    QString title = window->windowTitle();
    return title.replace(QStringLiteral("[*]"), window->isWindowModified() ? QStringLiteral("*") : QString());
}

// The Cancel button of the dialog's button box; the image-processing window's Close, which is
// all it has.
QAbstractButton* cancelButton(QDialog* dialog)
{
    if (auto* processing = qobject_cast<DialogImageProcessing*>(dialog))
        return processing->closeButton();
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
        if (QAbstractButton* button = box->button(QDialogButtonBox::Cancel))
            return button;
    }
    return nullptr;
}

void closeDialog(QDialog* dialog, Closing closing)
{
    switch (closing) {
    case ByCancel:
        if (QAbstractButton* button = cancelButton(dialog)) {
            button->click();
        } else {
            // Closed all the same, so that a modal dialog gives its caller back.
            dialog->reject();
            QFAIL(qPrintable(QStringLiteral("%1 has no Cancel button").arg(dialog->metaObject()->className())));
        }
        break;
    case ByEscape:
        QTest::keyClick(dialog, Qt::Key_Escape);
        break;
    case ByCloseBox:
        dialog->close();
        break;
    }
}

// Acts on the first modal dialog of class Dialog that comes up within 10 s; for dialogs that
// run their own event loop (exec), set up before the call that opens them.
template <class Dialog>
class WhenModal : public QObject {
public:
    explicit WhenModal(std::function<void(Dialog*)> act) : m_act(std::move(act))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (++m_polls > 500) {
                m_timer.stop();
                return;
            }
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            m_timer.stop();
            done = true;
            m_act(dialog);
        });
        m_timer.start(20);
    }
    bool done = false;

private:
    std::function<void(Dialog*)> m_act;
    QTimer m_timer;
    int m_polls = 0;
};

// The output box of the item with this element tag ("qtvr", "flash", "htmlcss").
ObjectOutputGroupBox* outputBox(ObjectMainWindow* window, const QString& tag)
{
    for (ObjectOutputGroupBox* box : qAsConst(window->outputBoxes)) {
        if (box->outputItem() && box->outputItem()->domNode().nodeName() == tag)
            return box;
    }
    return nullptr;
}

// The project files and skins of one folder, and its "frames" folder, into another; false when a
// file could not be copied.
bool copyProjectFolder(const QDir& from, const QDir& to)
{
    if (!to.mkpath(QStringLiteral("frames")))
        return false;
    for (const QString& name : from.entryList({QStringLiteral("*.rtvr"), QStringLiteral("*.twsk")}, QDir::Files)) {
        if (!QFile::copy(from.filePath(name), to.filePath(name)))
            return false;
    }
    const QDir frames(from.filePath(QStringLiteral("frames")));
    const QStringList pictures = frames.entryList(QDir::Files);
    for (const QString& name : pictures) {
        if (!QFile::copy(frames.filePath(name), to.filePath(QStringLiteral("frames/") + name)))
            return false;
    }
    return !pictures.isEmpty();
}

// Every file below folder, relative to it, with its size.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files << QDir(folder).relativeFilePath(it.filePath()) + QLatin1Char(' ')
                     + QString::number(it.fileInfo().size());
    }
    files.sort();
    return files;
}

// A cell of an edit table, as the user double-clicks it.
QPoint cellPoint(const TwEditTable& table, int row)
{
    return QPoint(table.handleWidth() + table.columnWidth(0) / 2,
                  (row + 1) * table.rowHeight() + table.rowHeight() / 2);
}

} // namespace

Q_DECLARE_METATYPE(Closing)

class TestCancelLeavesProject : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cancelLeavesProject_data();
    void cancelLeavesProject();
    void cancelLeavesSkin_data();
    void cancelLeavesSkin();
    void imageProcessingOpenMeanwhile_data();
    void imageProcessingOpenMeanwhile();

private:
    // The fixture copied into a folder of the test's own; its project file.
    QString copyFixture();
    QPointer<ObjectMainWindow> openWindow(const QString& file);
    // Opens the editor over the window's project, ready for the user; null (after a failed
    // check) when it did not open.
    QPointer<QDialog> openEditor(ObjectMainWindow* window, const QString& editor);
    // Makes a change in the open editor that OK would store.
    void change(ObjectMainWindow* window, QDialog* dialog, const QString& editor);

    QTemporaryDir m_fixture;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TwPromptHandlerScope> m_prompts;
    QList<TwPrompt::Request> m_asked;
};

void TestCancelLeavesProject::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    initResources();
    initProjectEnumTables();
    initSkinKeywordTables();
    QSettings().clear();
    // A question is never answered: one that comes up shows as a failure.
    m_prompts = std::make_unique<TwPromptHandlerScope>([this](const TwPrompt::Request& request) {
        m_asked << request;
        return request.isBox() ? TwPrompt::Answer::withButton(QMessageBox::Cancel) : TwPrompt::Answer::cancelled();
    });

    // The sample project with a QuickTime VR and a Flash output beside its HTML5 output, added
    // and accepted as the user does, then saved.
    QVERIFY(m_fixture.isValid());
    const QDir sample = QFileInfo(QStringLiteral(SAMPLE_PROJECT)).dir();
    QVERIFY2(sample.exists(QStringLiteral("sample.rtvr")), SAMPLE_PROJECT);
    QVERIFY(copyProjectFolder(sample, QDir(m_fixture.path())));
    const QString file = QDir(m_fixture.path()).filePath(QStringLiteral("sample.rtvr"));
    QSettings().setValue(QStringLiteral("output/immediatecreate"), false);
    {
        QPointer<ObjectMainWindow> window = openWindow(file);
        QVERIFY(window);
        for (const QString& tag : {QStringLiteral("qtvr"), QStringLiteral("flash")}) {
            window->formatCombo->setCurrentIndex(window->formatCombo->findData(tag));
            window->addFormatButton->click();
            ObjectOutputGroupBox* box = outputBox(window, tag);
            QVERIFY(box);
            QPointer<QDialog> dialog = box->parameterDialogWindow();
            QVERIFY(dialog);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            QTRY_VERIFY(!dialog);
        }
        QCOMPARE(window->project()->configuration()->output->items.size(), 3);
        QVERIFY(window->saveProject());
        delete window.data();
    }
    QSettings().clear();
    QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.value(0).text));
}

void TestCancelLeavesProject::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_asked.clear();
}

void TestCancelLeavesProject::cleanup()
{
    if (QTest::currentTestFailed())
        m_dir->setAutoRemove(false);
    deleteTopLevelWindows<DialogObjectHotspot>();
    deleteTopLevelWindows<ObjectMainWindow>();
}

QString TestCancelLeavesProject::copyFixture()
{
    if (!copyProjectFolder(QDir(m_fixture.path()), QDir(m_dir->path())))
        return QString();
    return QDir(m_dir->path()).filePath(QStringLiteral("sample.rtvr"));
}

QPointer<ObjectMainWindow> TestCancelLeavesProject::openWindow(const QString& file)
{
    QPointer<ObjectMainWindow> window = new ObjectMainWindow;
    if (file.isEmpty() || window->loadFile(file, false) != 0) {
        delete window.data();
        return nullptr;
    }
    return window;
}

QPointer<QDialog> TestCancelLeavesProject::openEditor(ObjectMainWindow* window, const QString& editor)
{
    QPointer<QDialog> dialog;
    if (editor == QLatin1String("hotspots")) {
        window->hotspotButton->click();
        DialogObjectHotspot* hotspots = window->hotspotDialog();
        // The point page's first picture loads from the editor's timer.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(hotspots && hotspots->pointImage, 10000); }();
        dialog = hotspots;
    } else if (editor == QLatin1String("user data")) {
        window->userDataButton->click();
        dialog = window->userDataDialog();
    } else if (editor == QLatin1String("viewing parameters")) {
        window->viewingParameterButton->click();
        dialog = window->viewingParameterDialog();
    } else if (editor == QLatin1String("convert")) {
        window->convertButton->click();
        dialog = window->convertDialog();
    } else if (editor == QLatin1String("input")) {
        window->selectInputButton->click();
        dialog = window->inputDialog();
    } else if (editor == QLatin1String("light table")) {
        window->lightTableButton->click();
        dialog = window->lightTableDialog();
    } else if (editor == QLatin1String("image processing")) {
        window->processImagesButton->click();
        DialogImageProcessing* processing = window->imageProcessingDialog();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(processing && processing->currentImage(), 10000); }();
        dialog = processing;
    } else if (editor.endsWith(QLatin1String(" output"))) {
        const QString tag = editor.section(QLatin1Char(' '), 0, 0);
        if (ObjectOutputGroupBox* box = outputBox(window, tag)) {
            box->parameterButton->click();
            dialog = box->parameterDialogWindow();
        }
    } else if (editor.startsWith(QLatin1String("new "))) {
        // "new qtvr": Add makes an output of that kind and opens its settings.
        window->formatCombo->setCurrentIndex(window->formatCombo->findData(editor.mid(4)));
        window->addFormatButton->click();
        if (!window->outputBoxes.isEmpty())
            dialog = window->outputBoxes.last()->parameterDialogWindow();
    }
    if (!QTest::currentTestFailed())
        [&] { QVERIFY2(dialog && dialog->isVisible(), qPrintable(editor)); }();
    return dialog;
}

void TestCancelLeavesProject::change(ObjectMainWindow* window, QDialog* dialog, const QString& editor)
{
    if (auto* hotspots = qobject_cast<DialogObjectHotspot*>(dialog)) {
        // The badge's title, a new point and a new polygon, a new area hotspot shown on another
        // picture (nothing painted, so no mask is written), and the area hotspots off.
        hotspots->hotspotList->setCurrentRow(0);
        hotspots->titleEdit->setText(QStringLiteral("Renamed"));
        emit hotspots->titleEdit->editingFinished();
        QCOMPARE(hotspots->hotspotView->pointHotspots.front()->title, QStringLiteral("Renamed"));
        hotspots->addPointHotspot();
        hotspots->addPolyHotspot();
        QCOMPARE(hotspots->addHotspot(), 1);
        hotspots->areaImageList->setCurrentIndex(1);
        QCOMPARE(hotspots->currentImageId, 1);
        hotspots->areaEnable->setChecked(false);
    } else if (qobject_cast<DialogObjectUserdata*>(dialog)) {
        auto* title = dialog->findChild<QLineEdit*>(QStringLiteral("title"));
        QVERIFY(title);
        title->setText(QStringLiteral("Renamed"));
    } else if (auto* viewing = qobject_cast<DialogObjectViewingParameter*>(dialog)) {
        viewing->columnSpin()->setValue(viewing->columnSpin()->value() + 5);
        viewing->controlChecks().first()->toggle();
    } else if (auto* convert = qobject_cast<DialogObjectConvert*>(dialog)) {
        convert->patternEdit->setText(QStringLiteral("'renamed_' + column + '.png'"));
        convert->createProjectCheck->toggle();
    } else if (auto* input = qobject_cast<DialogObjectInput*>(dialog)) {
        // An image sequence in another folder, whose pattern is tried: the window sets the base
        // path and type as typed for the try and puts them back.
        input->columnsSpinBox()->setValue(12);
        input->typeComboBox()->setCurrentIndex(input->typeComboBox()->findData(3));
        input->patternEdit()->setText(QStringLiteral("'frame_' + (column < 10 ? '0' : '') + column + '.png'"));
        input->basePathEdit()->setText(QStringLiteral("frames"));
        input->testPatternButton()->click();
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked.first().text, QStringLiteral("All files found!"));
        m_asked.clear();
    } else if (auto* lightTable = qobject_cast<DialogObjectLightTable*>(dialog)) {
        // Two pictures into the spare images.
        TwObjectProject* project = window->project();
        const QString second = project->imageAt(1)->fileName();
        project->imageAt(1)->setSelected(true);
        project->imageAt(2)->setSelected(true);
        QTest::keyClick(lightTable->lightTable(), Qt::Key_Delete);
        QVERIFY(project->imageAt(1)->fileName() != second);
        // A thumbnail made meanwhile refreshes the project window's panels, which ask whether
        // the project changed.
        window->updateLabels();
    } else if (auto* output = qobject_cast<DialogObjectOutput*>(dialog)) {
        output->outputFileField()->setText(QStringLiteral("renamed/output"));
        if (output->windowWidthBox())
            output->windowWidthBox()->setValue(output->windowWidthBox()->value() + 40);
        // The HTML page switched, and where there is a choice another template, whose form is
        // built anew.
        output->enableBox()->setChecked(!output->enableBox()->isChecked());
        if (output->templateBox()->count() > 1) {
            output->templateBox()->setCurrentIndex((output->templateBox()->currentIndex() + 1)
                                                   % output->templateBox()->count());
            QVERIFY(output->templateForm());
        }
    } else if (auto* preferences = qobject_cast<DialogObjectSettings*>(dialog)) {
        auto* confirm = preferences->findChild<QCheckBox*>(QStringLiteral("output/confirmoverwrite"));
        QVERIFY(confirm);
        confirm->toggle();
        QSpinBox* spin = preferences->findChild<QSpinBox*>();
        QVERIFY(spin);
        spin->setValue(spin->value() + 1);
    } else {
        QFAIL(qPrintable(QStringLiteral("no change for %1").arg(editor)));
    }
}

void TestCancelLeavesProject::cancelLeavesProject_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<Closing>("closing");
    QTest::addColumn<bool>("changed");

    const QStringList editors = {QStringLiteral("hotspots"),         QStringLiteral("user data"),
                                 QStringLiteral("viewing parameters"), QStringLiteral("convert"),
                                 QStringLiteral("input"),            QStringLiteral("light table"),
                                 QStringLiteral("qtvr output"),      QStringLiteral("flash output"),
                                 QStringLiteral("htmlcss output"),   QStringLiteral("image processing"),
                                 QStringLiteral("preferences")};
    const struct {
        Closing closing;
        const char* name;
    } closings[] = {{ByCancel, "Cancel"}, {ByEscape, "Escape"}, {ByCloseBox, "close box"}};
    for (const QString& editor : editors) {
        for (const auto& closing : closings) {
            // The light table takes no Escape: it would throw away the arranging of a whole grid.
            if (editor == QLatin1String("light table") && closing.closing == ByEscape)
                continue;
            QTest::newRow(qPrintable(QStringLiteral("%1, untouched, %2").arg(editor, QLatin1String(closing.name))))
                << editor << closing.closing << false;
        }
        // The image-processing window has no Cancel: its edits are in the project at once.
        if (editor == QLatin1String("image processing"))
            continue;
        QTest::newRow(qPrintable(QStringLiteral("%1, changed, Cancel").arg(editor))) << editor << ByCancel << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, changed, close box").arg(editor))) << editor << ByCloseBox << true;
    }
    // Add with the settings dialog cancelled takes the new output out again.
    for (const char* kind : {"qtvr", "flash", "htmlcss"})
        QTest::newRow(qPrintable(QStringLiteral("new %1 output, Cancel").arg(QLatin1String(kind))))
            << QStringLiteral("new %1").arg(QLatin1String(kind)) << ByCancel << false;
}

void TestCancelLeavesProject::cancelLeavesProject()
{
    QFETCH(QString, editor);
    QFETCH(Closing, closing);
    QFETCH(bool, changed);

    const QString file = copyFixture();
    QVERIFY(!file.isEmpty());
    const QByteArray saved = fileBytes(file);
    QPointer<ObjectMainWindow> window = openWindow(file);
    QVERIFY(window);
    window->show();
    QVERIFY(!window->isModified());
    const QString title = shownTitle(window);
    QVERIFY(!title.contains(QLatin1Char('*')));

    const auto settingsNow = [] {
        QSettings settings;
        QVariantMap values;
        for (const QString& key : settings.allKeys())
            values.insert(key, settings.value(key));
        return values;
    };
    const QVariantMap settingsBefore = settingsNow();
    const QStringList filesBefore = filesBelow(m_dir->path());

    if (editor == QLatin1String("preferences")) {
        // Modal: changed and closed from inside its own event loop.
        WhenModal<DialogObjectSettings> watch([&](QDialog* dialog) {
            if (changed)
                change(window, dialog, editor);
            closeDialog(dialog, closing);
        });
        window->settingsAct->trigger();
        QVERIFY(watch.done);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!QApplication::activeModalWidget());
        // The preferences are settings: Cancel writes none of them.
        QCOMPARE(settingsNow(), settingsBefore);
    } else {
        QPointer<QDialog> dialog = openEditor(window, editor);
        if (QTest::currentTestFailed())
            return;
        if (changed) {
            change(window, dialog, editor);
            if (QTest::currentTestFailed())
                return;
        }
        closeDialog(dialog, closing);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 10000);
    }

    QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.value(0).text));
    QVERIFY(!window->isModified());
    QVERIFY(!window->isWindowModified());
    QCOMPARE(shownTitle(window), title);
    // Closing the window would ask nothing.
    QVERIFY(window->maybeSave());
    QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.value(0).text));
    QVERIFY(window->saveProject());
    QCOMPARE(fileBytes(file), saved);
    // Nothing was written beside the project either (masks, pictures, outputs).
    QCOMPARE(filesBelow(m_dir->path()), filesBefore);
}

void TestCancelLeavesProject::imageProcessingOpenMeanwhile_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("asks");
    // The whole-picture crop the open window gives an unset crop is no edit of the user's: the
    // project window closes without a question, and a project saved meanwhile stays saved.
    QTest::newRow("untouched, the project window closes") << QStringLiteral("close project window") << false;
    QTest::newRow("untouched, a new project") << QStringLiteral("new project") << false;
    QTest::newRow("saved meanwhile, then closed") << QStringLiteral("save, close") << false;
    QTest::newRow("levels edited, the project window closes") << QStringLiteral("levels, close project window")
                                                             << true;
}

void TestCancelLeavesProject::imageProcessingOpenMeanwhile()
{
    QFETCH(QString, step);
    QFETCH(bool, asks);

    const QString file = copyFixture();
    QVERIFY(!file.isEmpty());
    QPointer<ObjectMainWindow> window = openWindow(file);
    QVERIFY(window);
    window->show();
    QPointer<QDialog> dialog = openEditor(window, QStringLiteral("image processing"));
    if (QTest::currentTestFailed())
        return;
    auto* processing = qobject_cast<DialogImageProcessing*>(dialog.data());
    QVERIFY(processing);
    if (step.startsWith(QLatin1String("levels")))
        emit processing->levelsParams()->signalLevelsChanged(0, 0.1f, 0, 0, 0);
    if (step.endsWith(QLatin1String("close project window"))) {
        QCOMPARE(window->close(), !asks);
    } else if (step == QLatin1String("new project")) {
        QVERIFY(window->newProject());
    } else {
        QVERIFY(window->saveProject());
        const QByteArray saved = fileBytes(file);
        processing->close();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 10000);
        QVERIFY(!window->isModified());
        QVERIFY(!window->isWindowModified());
        QVERIFY(window->saveProject());
        QCOMPARE(fileBytes(file), saved);
    }
    QCOMPARE(m_asked.size(), asks ? 1 : 0);
    if (asks)
        QCOMPARE(m_asked.at(0).text, QStringLiteral("Save changes?"));
}

void TestCancelLeavesProject::cancelLeavesSkin_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<int>("row");
    QTest::addColumn<Closing>("closing");
    QTest::addColumn<bool>("changed");
    // Row 0 is the badge's first action; the badge has no modifier, so its row 0 adds one.
    for (const char* editor : {"action", "modifier"}) {
        const QString name = QLatin1String(editor);
        QTest::newRow(qPrintable(name + QStringLiteral(", untouched, Cancel"))) << name << 0 << ByCancel << false;
        QTest::newRow(qPrintable(name + QStringLiteral(", untouched, Escape"))) << name << 0 << ByEscape << false;
        QTest::newRow(qPrintable(name + QStringLiteral(", untouched, close box"))) << name << 0 << ByCloseBox << false;
        QTest::newRow(qPrintable(name + QStringLiteral(", changed, Cancel"))) << name << 0 << ByCancel << true;
        QTest::newRow(qPrintable(name + QStringLiteral(", changed, Escape"))) << name << 0 << ByEscape << true;
    }
    QTest::newRow("new action, changed, Cancel") << QStringLiteral("action") << 2 << ByCancel << true;
}

void TestCancelLeavesProject::cancelLeavesSkin()
{
    QFETCH(QString, editor);
    QFETCH(int, row);
    QFETCH(Closing, closing);
    QFETCH(bool, changed);

    const QString file = copyFixture();
    QVERIFY(!file.isEmpty());
    const QString skinFile = QFileInfo(file).dir().filePath(QStringLiteral("sample.twsk"));
    QPointer<ObjectMainWindow> window = openWindow(file);
    QVERIFY(window);
    window->openSkinEditorWithFile(skinFile);
    QPointer<DialogSkin2> skinEditor = window->findChild<DialogSkin2*>();
    QVERIFY(skinEditor);
    QVERIFY(QTest::qWaitForWindowExposed(skinEditor));
    const QString title = shownTitle(skinEditor);
    QVERIFY(!skinEditor->isSkinModified());

    SkinModel2* model = skinEditor->model();
    SkinElement* badge = model->rootElement()->findDescendant(QStringLiteral("badge"), false);
    QVERIFY(badge);
    const int actions = badge->actions().size();
    const int modifiers = badge->modifiers().size();
    QCOMPARE(actions, 2);
    model->clearSelection();
    model->addToSelection(badge);
    model->setCurrentElement(badge);
    emit model->changed();
    EditTable* table = editor == QLatin1String("action")
        ? static_cast<EditTable*>(skinEditor->properties()->actionsTable())
        : static_cast<EditTable*>(skinEditor->properties()->modifiersTable());
    QTRY_COMPARE(table->rowCount(), editor == QLatin1String("action") ? actions : modifiers);

    bool acted = false;
    const auto act = [&](QDialog* dialog) {
        acted = true;
        if (changed) {
            if (auto* action = qobject_cast<ActionEditor*>(dialog)) {
                action->actionBox()->setCurrentIndex(action->actionBox()->count() - 1);
                action->valueEdit()->setText(QStringLiteral("changed"));
            } else if (auto* modifier = qobject_cast<ModifierEditor*>(dialog)) {
                modifier->typeBox()->setCurrentIndex(modifier->typeBox()->count() - 1);
                modifier->factorBox()->setValue(2.5);
            }
        }
        closeDialog(dialog, closing);
    };
    std::unique_ptr<QObject> watch;
    if (editor == QLatin1String("action"))
        watch = std::make_unique<WhenModal<ActionEditor>>(act);
    else
        watch = std::make_unique<WhenModal<ModifierEditor>>(act);
    QTest::mouseDClick(table, Qt::LeftButton, Qt::NoModifier, cellPoint(*table, row));
    QVERIFY(acted);
    QVERIFY(!QApplication::activeModalWidget());

    QCOMPARE(badge->actions().size(), actions);
    QCOMPARE(badge->modifiers().size(), modifiers);
    QCOMPARE(skinEditor->undoStack()->count(), 0);
    QVERIFY(!skinEditor->isSkinModified());
    QCOMPARE(shownTitle(skinEditor), title);
    QVERIFY(skinEditor->maybeSave());
    QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.value(0).text));
}

QTEST_MAIN(TestCancelLeavesProject)
#include "tst_cancelleavesproject.moc"

// The skin editor window: its start state and the enabled states by selection size, tools,
// zoom, lock, select all, the canvas size an opener gives, Ctrl+Tab and the ways of closing.
#include "SkinEditorTestSupport.h"
#include "SkinTestSupport.h"

#include "spindora/ui/skinpreview/SkinPreview.h"
#include "spindora/ui/skineditor/SkinTree.h"

#include <QComboBox>
#include <QPushButton>
#include <QSplitter>

#include <memory>

using namespace SkinEditorTest;

class TestSkinEditorWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startState();
    void enabledBySelection_data();
    void enabledBySelection();
    void drawingToolsDeselect_data();
    void drawingToolsDeselect();
    void zoomStaysInRange();
    void lockMarksModifiedWithoutUndoStep();
    void selectAllInTreeOrder();
    void canvasSizeOfNewSkin();
    void ctrlTabTogglesProperties();
    void closingAsks_data();
    void closingAsks();
    void livePreviewIsReused();

private:
    void selectCount(int count);

    std::unique_ptr<PromptRecorder> m_prompts;
    QPointer<DialogSkin2> m_window;
};

void TestSkinEditorWindow::init()
{
    QSettings().clear();
    m_prompts = std::make_unique<PromptRecorder>();
    m_window = new DialogSkin2;
}

void TestSkinEditorWindow::cleanup()
{
    delete m_window.data();
    QCOMPARE(m_prompts->unexpected, 0);
    m_prompts.reset();
}

void TestSkinEditorWindow::selectCount(int count)
{
    SkinModel2* model = m_window->model();
    model->clearSelection();
    for (int i = 0; i < count; ++i) {
        auto* box = SkinTest::addElement<SkinElementRectangle>(*model, model->rootElement(), QStringLiteral("box%1").arg(i));
        if (i == 0)
            model->setCurrentElement(box);
        model->addToSelection(box);
    }
    invoke(m_window, "slotSelectionChanged");
}

void TestSkinEditorWindow::startState()
{
    QCOMPARE(shownTitle(m_window), QStringLiteral("Skin Editor"));
    QVERIFY(m_window->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(findAction(m_window, QStringLiteral("&Select"))->isChecked());
    QCOMPARE(m_window->findChild<QComboBox*>()->currentText(), QStringLiteral("100%"));
    QCOMPARE(m_window->undoStack()->count(), 0);
    QCOMPARE(m_window->canvas()->size(), QSize(640, 480));
    QCOMPARE(m_window->fileName(), QString());
    QStringList menus;
    for (QAction* action : m_window->findChild<QMenuBar*>()->actions())
        menus << action->text();
    QCOMPARE(menus, (QStringList{"&File", "&Edit", "E&lements", "&View"}));
    QCOMPARE(findAction(m_window, QStringLiteral("&Save"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(findAction(m_window, QStringLiteral("&Hotspot"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    QVERIFY(!findMenu(m_window, QStringLiteral("Recent Files"))->isEnabled());
}

void TestSkinEditorWindow::enabledBySelection_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QList<bool>>("enabled");
    // Cut, Copy, Lock, Align, Distribute, Show Actions, Show Modifiers, Paste, Select All, Deselect
    QTest::newRow("none") << 0 << QList<bool>{false, false, false, false, false, false, false, true, true, true};
    QTest::newRow("one") << 1 << QList<bool>{true, true, true, false, false, true, true, true, true, true};
    QTest::newRow("two") << 2 << QList<bool>{true, true, true, true, false, false, false, true, true, true};
    QTest::newRow("three") << 3 << QList<bool>{true, true, true, true, true, false, false, true, true, true};
}

void TestSkinEditorWindow::enabledBySelection()
{
    QFETCH(int, selected);
    QFETCH(QList<bool>, enabled);
    selectCount(selected);
    const QList<bool> actual{
        findAction(m_window, QStringLiteral("Cut"))->isEnabled(),
        findAction(m_window, QStringLiteral("Copy"))->isEnabled(),
        findAction(m_window, QStringLiteral("Lock in Editor"))->isEnabled(),
        findMenu(m_window, QStringLiteral("Align Elements"))->isEnabled(),
        findMenu(m_window, QStringLiteral("Distribute Elements"))->isEnabled(),
        findAction(m_window, QStringLiteral("Show Actions"))->isEnabled(),
        findAction(m_window, QStringLiteral("Show Modifiers"))->isEnabled(),
        findAction(m_window, QStringLiteral("Paste"))->isEnabled(),
        findAction(m_window, QStringLiteral("Select All"))->isEnabled(),
        findAction(m_window, QStringLiteral("Deselect"))->isEnabled(),
    };
    QCOMPARE(actual, enabled);
}

void TestSkinEditorWindow::drawingToolsDeselect_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("keepsSelection");
    QTest::newRow("rectangle") << "&Rectangle" << int(SkinEditor2::RectangleTool) << false;
    QTest::newRow("hotspot") << "&Hotspot" << int(SkinEditor2::HotspotTool) << false;
    QTest::newRow("container") << "C&ontainer" << int(SkinEditor2::ContainerTool) << true;
}

void TestSkinEditorWindow::drawingToolsDeselect()
{
    QFETCH(QString, tool);
    QFETCH(int, value);
    QFETCH(bool, keepsSelection);
    selectCount(2);
    findAction(m_window, tool)->trigger();
    QCOMPARE(int(m_window->canvas()->tool), value);
    QCOMPARE(m_window->model()->selectedElements.size(), keepsSelection ? 2 : 0);
    QCOMPARE(findAction(m_window, QStringLiteral("Cut"))->isEnabled(), keepsSelection);
    // The canvas resets the tool after drawing.
    emit m_window->canvas()->signalResetTool();
    QVERIFY(findAction(m_window, QStringLiteral("&Select"))->isChecked());
    QCOMPARE(int(m_window->canvas()->tool), int(SkinEditor2::SelectTool));
}

void TestSkinEditorWindow::zoomStaysInRange()
{
    auto* combo = m_window->findChild<QComboBox*>();
    QAction* zoomIn = findAction(m_window, QStringLiteral("Zoom In"));
    QAction* zoomOut = findAction(m_window, QStringLiteral("Zoom Out"));
    zoomOut->trigger();
    QCOMPARE(combo->currentText(), QStringLiteral("100%"));
    zoomIn->trigger();
    QCOMPARE(m_window->canvas()->size(), QSize(1280, 960));
    zoomIn->trigger();
    zoomIn->trigger();
    QCOMPARE(combo->currentText(), QStringLiteral("400%"));
    QCOMPARE(m_window->canvas()->size(), QSize(2560, 1920));
    zoomOut->trigger();
    QCOMPARE(m_window->canvas()->zoom, 2.0);
}

void TestSkinEditorWindow::lockMarksModifiedWithoutUndoStep()
{
    selectCount(2);
    SkinModel2* model = m_window->model();
    QAction* lock = findAction(m_window, QStringLiteral("Lock in Editor"));
    lock->trigger();
    QVERIFY(model->selectedElements.at(0)->guiLock());
    QVERIFY(model->selectedElements.at(1)->guiLock());
    QCOMPARE(lock->text(), QStringLiteral("Unlock in Editor"));
    QCOMPARE(m_window->undoStack()->count(), 0);
    // No undo step, but closing must not lose it: the title shows it and closing asks.
    QVERIFY(m_window->isSkinModified());
    QCOMPARE(shownTitle(m_window), QStringLiteral("Skin Editor*"));
    lock->trigger();
    QVERIFY(!model->selectedElements.at(0)->guiLock());
    QCOMPARE(lock->text(), QStringLiteral("Lock in Editor"));
    m_prompts->answerButton(QMessageBox::Cancel);
    m_window->show();
    m_window->close();
    QCOMPARE(m_prompts->kinds(), QList<TwPrompt::Kind>{TwPrompt::Kind::Question});
    QVERIFY(m_window && m_window->isVisible());
}

void TestSkinEditorWindow::selectAllInTreeOrder()
{
    SkinModel2* model = m_window->model();
    SkinTest::buildKitchenSink(*model);
    findAction(m_window, QStringLiteral("Select All"))->trigger();
    QStringList ids;
    for (SkinElement* element : model->selectedElements)
        ids << element->id();
    QCOMPARE(ids.mid(0, 11), QStringLiteral("panel,logo,frame,hotspot template,icon,movie,ext,mark,group,Play,inner")
                                 .split(QLatin1Char(',')));
    // Hidden and locked elements too ("group" is both), every element once.
    QStringList all;
    model->rootElement()->collectIds(all);
    QCOMPARE(model->selectedElements.size(), all.size() + 1);
    QCOMPARE(model->currentElement->id(), QStringLiteral("panel"));
    QVERIFY(findMenu(m_window, QStringLiteral("Distribute Elements"))->isEnabled());
}

void TestSkinEditorWindow::canvasSizeOfNewSkin()
{
    m_window->setCanvasSize(800, 300);
    QCOMPARE(m_window->model()->width(), 800);
    QCOMPARE(m_window->model()->height(), 300);
    QVERIFY(!m_window->isSkinModified());
    // The size outlives the next change of the model: it is the skin's own.
    emit m_window->model()->changed();
    QCOMPARE(m_window->canvas()->size(), QSize(800, 300));
}

void TestSkinEditorWindow::ctrlTabTogglesProperties()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QWidget* pane = m_window->properties()->parentWidget();
    while (pane && pane->parentWidget() != m_window->findChild<QSplitter*>())
        pane = pane->parentWidget();
    QVERIFY(pane && pane->isVisible());
    QTest::keyClick(m_window, Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(!pane->isVisible());
    QTest::keyClick(m_window, Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(pane->isVisible());
    findAction(m_window, QStringLiteral("Detach Properties View"))->trigger();
    QVERIFY(m_window->isPropertiesFloating());
    QTest::keyClick(m_window, Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(pane->isVisible());
}

void TestSkinEditorWindow::closingAsks_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    const int escape = 0, button = 1, titleBar = 2;
    QTest::newRow("escape, cancel") << escape << int(QMessageBox::Cancel) << false;
    QTest::newRow("close button, cancel") << button << int(QMessageBox::Cancel) << false;
    QTest::newRow("title bar, cancel") << titleBar << int(QMessageBox::Cancel) << false;
    QTest::newRow("title bar, discard") << titleBar << int(QMessageBox::Discard) << true;
    QTest::newRow("escape, discard") << escape << int(QMessageBox::Discard) << true;
}

void TestSkinEditorWindow::closingAsks()
{
    QFETCH(int, how);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    selectCount(1);
    invoke(m_window, "slotDeleteSelectedElements");
    QVERIFY(m_window->isSkinModified());
    QSignalSpy accepted(m_window.data(), &QDialog::accepted);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_prompts->answerButton(QMessageBox::StandardButton(answer));
    if (how == 0)
        QTest::keyClick(m_window, Qt::Key_Escape);
    else if (how == 1)
        QTest::mouseClick(m_window->findChild<QPushButton*>(), Qt::LeftButton);
    else
        m_window->close();
    QCOMPARE(m_prompts->asked.size(), 1);
    QCOMPARE(m_prompts->asked.first().title, QStringLiteral("Skin Editor: Unsaved changes"));
    QCOMPARE(m_prompts->asked.first().text, QStringLiteral("Save changes in the skin?"));
    QCOMPARE(m_prompts->asked.first().buttons,
             QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (closes) {
        QCOMPARE(accepted.count(), 1);
        QTRY_VERIFY(!m_window);
    } else {
        QCOMPARE(accepted.count(), 0);
        QVERIFY(m_window->isVisible());
    }
}

void TestSkinEditorWindow::livePreviewIsReused()
{
    QAction* preview = findAction(m_window, QStringLiteral("Live Preview"));
    preview->trigger();
    const QList<SkinPreview*> first = m_window->findChildren<SkinPreview*>();
    QCOMPARE(first.size(), 1);
    QVERIFY(first.first()->isVisible());
    preview->trigger();
    QCOMPARE(m_window->findChildren<SkinPreview*>(), first);
}

SKINEDITOR_TEST_MAIN(TestSkinEditorWindow)
#include "tst_skineditorwindow.moc"

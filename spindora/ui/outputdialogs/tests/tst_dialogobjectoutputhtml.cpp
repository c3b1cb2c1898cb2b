// The HTML5 output dialog: every control set, OK, the saved XML read back and the dialog reopened;
// Cancel leaves the document text as it was, level rows included; the automatic levels, the level
// rows' order, adding and removing; the enabling rules and the defaults of missing elements.
#include "OutputDialogTestSupport.h"
#include "spindora/ui/skineditor/tests/SkinEditorTestSupport.h"

using SkinEditorTest::PromptRecorder;

#include "spindora/core/widgets/TwFileLineEdit.h"
#include "spindora/ui/outputdialogs/DialogObjectOutputHtml.h"
#include "spindora/ui/outputdialogs/OutputDialogFactory.h"
#include "spindora/ui/outputdialogs/OutputLevelTable.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

// Each test drives a real dialog through its widgets and then looks at the project, either as XML
// text or as items. m_project outlives the dialogs of a test, so a second open() shows what the
// first dialog saved or left alone. Questions are answered by m_prompts, which also records them.
class TestDialogObjectOutputHtml : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void layoutAndTitle();
    void roundTrip();
    void cancelLeavesDocument();
    void automaticLevels_data();
    void automaticLevels();
    void storedLevelsWidestFirstWithoutQuestion();
    void addLevelWidths();
    void removedAndZeroLevelsGoOnOk();
    void enablingRules_data();
    void enablingRules();
    void missingElementsShowDefaults();
    void projectReloadedUnderOpenDialog();
    void factoryMakesIt();

private:
    // The second text is the crop. Without it the output is 2000 wide, the width from which
    // automatic levels would start.
    std::unique_ptr<DialogObjectOutputHtml> open(const QString& output, const QString& more = QString());

    std::unique_ptr<OutputDialogTest::Folders> m_folders;
    std::unique_ptr<TwObjectProject> m_project;
    std::unique_ptr<PromptRecorder> m_prompts;
};

void TestDialogObjectOutputHtml::initTestCase()
{
    OutputDialogTest::initProgram("tst_dialogobjectoutputhtml");
}

void TestDialogObjectOutputHtml::init()
{
    // Settings outlive a test object, so they are emptied to let every test and data row start
    // from the same state.
    QSettings().clear();
    m_folders = std::make_unique<OutputDialogTest::Folders>();
    QVERIFY(m_folders->make());
    QVERIFY(OutputDialogTest::writeTemplate(m_folders->templates() + QStringLiteral("/html5"), QStringLiteral("a.twt"),
                                            QStringLiteral("form.addLineEdit('title', 'Title');\n"
                                                           "form.addOutputFormat('HTML (.html)', 'html');")));
    m_prompts = std::make_unique<PromptRecorder>();
}

void TestDialogObjectOutputHtml::cleanup()
{
    // Any question a test did not expect is reported here. That matters for tests that tick the
    // level box with rows present, where nothing may be asked.
    QCOMPARE(m_prompts->unexpected, 0);
    m_prompts.reset();
    m_project.reset();
    m_folders->root.setAutoRemove(!QTest::currentTestFailed());
    m_folders.reset();
}

std::unique_ptr<DialogObjectOutputHtml> TestDialogObjectOutputHtml::open(const QString& output, const QString& more)
{
    // Tests that need a second project in one run must reset m_project first; otherwise the new
    // text is ignored and the old project is opened again.
    if (!m_project)
        m_project = OutputDialogTest::project(m_folders->project(), output,
                                              more.isEmpty() ? OutputDialogTest::crop(2000, 1500) : more);
    RtvConfigObjectOutputItem* item = OutputDialogTest::item(m_project.get());
    if (!item)
        return nullptr;
    return std::make_unique<DialogObjectOutputHtml>(nullptr, m_project.get(), item);
}

void TestDialogObjectOutputHtml::layoutAndTitle()
{
    auto dialog = open(QStringLiteral("<htmlcss/>"));
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("HTML5 Output"));
    QStringList tabs;
    for (int i = 0; i < dialog->tabWidget()->count(); ++i)
        tabs << dialog->tabWidget()->tabText(i);
    QCOMPARE(tabs, (QStringList{"Settings", "Advanced Settings", "Multiresolution", "HTML"}));
    QCOMPARE(dialog->defaultSuffix(), QStringLiteral("xml"));
    QCOMPARE(dialog->outputFileField()->filter, QStringLiteral("VANTOR Spindora Config File (*.xml)"));
    QCOMPARE(dialog->levels()->addButton()->toolTip(), QStringLiteral("Add new level."));
}

void TestDialogObjectOutputHtml::roundTrip()
{
    auto dialog = open(QStringLiteral("<htmlcss><leveltile><width>2000</width></leveltile></htmlcss>"));
    QVERIFY(dialog);
    OutputDialogTest::changeEveryBoundWidget(dialog.get(), {dialog->templateOutputField()});
    dialog->templateBox()->setCurrentText(QStringLiteral("a.twt"));
    qobject_cast<QLineEdit*>(dialog->templateForm()->input(QStringLiteral("title")))->setText(QStringLiteral("Vase"));
    // Ticked before the new row is added, so the mark belongs to the 2000 wide level. After
    // reopening, the first row must be ticked and the last one not.
    dialog->levels()->rows().first().loadStart->setChecked(true);
    dialog->levels()->addLevel();
    const QStringList shown = OutputDialogTest::boundValues(dialog.get());
    // Read from the box after the edits and while the dialog still exists. The saved
    // hotspottext/width is later compared with this number, whatever value the helper chose.
    const QString hotspotWidth = QString::number(dialog->findChild<QSpinBox*>(QStringLiteral("hotspotText.width"))->value());
    QVERIFY(hotspotWidth != QLatin1String("180"));
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    dialog.reset();

    // The saved XML, read on its own: keywords, mixed-case keys and the child nodes.
    const QDomElement saved = OutputDialogTest::savedOutput(m_project.get());
    QCOMPARE(saved.tagName(), QStringLiteral("htmlcss"));
    // Element names are case sensitive in a QDomElement, so this finds the node only if the key
    // was written with its capitals kept.
    QVERIFY(saved.firstChildElement(QStringLiteral("skinSvgToPng")).text() == QStringLiteral("1"));
    QCOMPARE(OutputDialogTest::savedText(saved, QStringLiteral("autoplay")), QStringLiteral("rotate"));
    QCOMPARE(OutputDialogTest::savedText(saved, QStringLiteral("imagescaling")), QStringLiteral("max"));
    QCOMPARE(OutputDialogTest::savedText(saved, QStringLiteral("imageformat")), QStringLiteral("0"));
    QCOMPARE(OutputDialogTest::savedText(saved, QStringLiteral("hotspottext/width")), hotspotWidth);
    QCOMPARE(OutputDialogTest::savedText(saved, QStringLiteral("hotspotstyle/viewmode")), QStringLiteral("visible"));
    QCOMPARE(OutputDialogTest::savedText(saved, QStringLiteral("html/template")), QStringLiteral("a.twt"));
    QCOMPARE(OutputDialogTest::savedLevelWidths(m_project.get()), (QList<int>{2000, 1000}));
    QCOMPARE(OutputDialogTest::savedText(saved, QStringLiteral("leveltile/loadstart")), QStringLiteral("1"));

    // The text is parsed again before reopening, so the comparison with the earlier values covers
    // reading as well as writing.
    QCOMPARE(m_project->setXml(m_project->documentText()), 0);
    dialog = open(QString());
    QVERIFY(dialog);
    QCOMPARE(OutputDialogTest::boundValues(dialog.get()), shown);
    QCOMPARE(OutputDialogTest::rowWidths(dialog->levels()), (QList<int>{2000, 1000}));
    QVERIFY(dialog->levels()->rows().first().loadStart->isChecked());
    QVERIFY(!dialog->levels()->rows().last().loadStart->isChecked());
    QCOMPARE(qobject_cast<QLineEdit*>(dialog->templateForm()->input(QStringLiteral("title")))->text(),
             QStringLiteral("Vase"));
}

void TestDialogObjectOutputHtml::cancelLeavesDocument()
{
    auto dialog = open(QStringLiteral("<htmlcss><leveltileenabled>1</leveltileenabled><leveltile><width>1000</width>"
                                      "</leveltile><leveltile><width>500</width></leveltile></htmlcss>"));
    QVERIFY(dialog);
    const QString before = m_project->documentText();
    // After the bound widgets, the level rows are changed in three ways: 250 is added after 500,
    // the 500 wide row is removed and the first width is set to 0.
    OutputDialogTest::changeEveryBoundWidget(dialog.get());
    dialog->levels()->addLevel();
    dialog->levels()->removeLevel(dialog->levels()->rows().at(1).remove);
    dialog->levels()->rows().first().width->setValue(0);
    dialog->buttonBox()->button(QDialogButtonBox::Cancel)->click();
    // The text comparison carries the weight here. The edited table also has two rows, so the
    // count of tiles alone could not tell the stored levels from the edited ones.
    QCOMPARE(m_project->documentText(), before);
    QCOMPARE(OutputDialogTest::item(m_project.get())->levelTiles.size(), 2);
}

void TestDialogObjectOutputHtml::automaticLevels_data()
{
    QTest::addColumn<int>("outputWidth");
    QTest::addColumn<int>("tileSize");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QList<int>>("levels");
    // The first level has the output width, and halving stops at the first one no wider than the
    // tiles: 2000 and 1000 are above 512, 500 is not. An output 200 wide is below that from the
    // start and still gets its one level.
    QTest::newRow("2000 wide, tiles 512") << 2000 << 512 << true << QList<int>{2000, 1000, 500};
    QTest::newRow("200 wide: one level") << 200 << 512 << true << QList<int>{200};
    // 4000 and 2000 are above 1024 and 1000 is not, so the row ends there. With tiles of 100 the
    // limit of 250 takes over.
    QTest::newRow("tiles 1024") << 4000 << 1024 << true << QList<int>{4000, 2000, 1000};
    QTest::newRow("tiles 100: limit 250") << 4000 << 100 << true << QList<int>{4000, 2000, 1000, 500, 250};
    QTest::newRow("answered No") << 2000 << 512 << false << QList<int>{};
}

void TestDialogObjectOutputHtml::automaticLevels()
{
    QFETCH(int, outputWidth);
    QFETCH(int, tileSize);
    QFETCH(bool, yes);
    QFETCH(QList<int>, levels);
    auto dialog = open(QStringLiteral("<htmlcss/>"), OutputDialogTest::crop(outputWidth, 100));
    QVERIFY(dialog);
    // Opening a dialog without levels must not ask; the question belongs to ticking the box.
    QCOMPARE(m_prompts->asked.size(), 0);
    dialog->levelTileSizeBox()->setValue(tileSize);
    // The answer is queued first because the question comes up inside setChecked().
    m_prompts->answerButton(yes ? QMessageBox::Yes : QMessageBox::No);
    dialog->levelEnabledBox()->setChecked(true);
    QCOMPARE(m_prompts->asked.size(), 1);
    QCOMPARE(m_prompts->asked.first().kind, TwPrompt::Kind::Question);
    QCOMPARE(m_prompts->asked.first().title, QStringLiteral("Add Levels"));
    QCOMPARE(m_prompts->asked.first().text, QStringLiteral("Automatically add levels?"));
    QCOMPARE(m_prompts->asked.first().defaultButton, QMessageBox::Yes);
    // The box stays ticked after No as well. The user then has multiresolution switched on with an
    // empty table and can add levels by hand.
    QVERIFY(dialog->levelEnabledBox()->isChecked());
    QCOMPARE(OutputDialogTest::rowWidths(dialog->levels()), levels);
    for (int i = 0; i < levels.size(); ++i)
        QCOMPARE(dialog->levels()->rows().at(i).loadStart->isChecked(), i == levels.size() - 1);
    // Unchecking never asks; checking again with rows asks nothing.
    dialog->levelEnabledBox()->setChecked(false);
    // Skipped for an empty table, where ticking the box would ask a second time and no answer is
    // queued.
    if (!levels.isEmpty())
        dialog->levelEnabledBox()->setChecked(true);
    QCOMPARE(m_prompts->asked.size(), 1);

    // Cancel adds no level-tile nodes; OK adds them.
    const QString before = m_project->documentText();
    // The rows exist only in the dialog until OK, so after reject() both the XML text and the
    // item's own list must be without levels.
    dialog->reject();
    QCOMPARE(m_project->documentText(), before);
    QVERIFY(OutputDialogTest::item(m_project.get())->levelTiles.isEmpty());
    dialog = open(QString());
    // The rejected dialog saved nothing, so the tile size has to be set again and the question
    // comes up again. With the answer No, OK must write no levels at all.
    dialog->levelTileSizeBox()->setValue(tileSize);
    m_prompts->answerButton(yes ? QMessageBox::Yes : QMessageBox::No);
    dialog->levelEnabledBox()->setChecked(true);
    dialog->accept();
    QCOMPARE(OutputDialogTest::savedLevelWidths(m_project.get()), levels);
}

void TestDialogObjectOutputHtml::storedLevelsWidestFirstWithoutQuestion()
{
    auto dialog = open(QStringLiteral("<htmlcss><leveltile><width>500</width></leveltile><leveltile><width>2000</width>"
                                      "<loadstart>1</loadstart></leveltile><leveltile><width>1000</width></leveltile>"
                                      "</htmlcss>"));
    QVERIFY(dialog);
    // The document holds 500, 2000, 1000. The start-up mark belongs to the 2000 wide tile and has
    // to move to the top together with its width.
    QCOMPARE(OutputDialogTest::rowWidths(dialog->levels()), (QList<int>{2000, 1000, 500}));
    QVERIFY(dialog->levels()->rows().first().loadStart->isChecked());
    dialog->levelEnabledBox()->setChecked(true);
    QCOMPARE(m_prompts->asked.size(), 0);
    // Showing them sorted does not change the document.
    const QString before = m_project->documentText();
    dialog->reject();
    QCOMPARE(m_project->documentText(), before);
}

void TestDialogObjectOutputHtml::addLevelWidths()
{
    auto dialog = open(QStringLiteral("<htmlcss><leveltileenabled>1</leveltileenabled></htmlcss>"),
                       OutputDialogTest::crop(3000, 100));
    QVERIFY(dialog);
    // With no row to halve, the new level takes the output width, here the crop's 3000.
    dialog->levels()->addButton()->click();
    QCOMPARE(OutputDialogTest::rowWidths(dialog->levels()), (QList<int>{3000}));
    // The dialog points to the project and goes first. The project is then dropped so that the
    // next open() builds one from the new text.
    dialog.reset();
    m_project.reset();
    dialog = open(QStringLiteral("<htmlcss><leveltileenabled>1</leveltileenabled><leveltile><width>2000</width>"
                                 "</leveltile><leveltile><width>1000</width></leveltile></htmlcss>"));
    dialog->levels()->addButton()->click();
    // The new width comes from the last row, 1000 / 2 = 500, and not from the output width.
    QCOMPARE(OutputDialogTest::rowWidths(dialog->levels()), (QList<int>{2000, 1000, 500}));
}

void TestDialogObjectOutputHtml::removedAndZeroLevelsGoOnOk()
{
    auto dialog = open(QStringLiteral("<htmlcss><leveltileenabled>1</leveltileenabled><leveltile><width>2000</width>"
                                      "</leveltile><leveltile><width>1000</width></leveltile><leveltile><width>500</width>"
                                      "</leveltile></htmlcss>"));
    QVERIFY(dialog);
    // The button of the 1000 wide row is fetched while the table still has three rows. Once it is
    // clicked the indexes shift, and at(1) below means the 500 wide row.
    QPushButton* remove = dialog->levels()->rows().at(1).remove;
    QCOMPARE(remove->toolTip(), QStringLiteral("Remove level."));
    remove->click();
    QCOMPARE(OutputDialogTest::rowWidths(dialog->levels()), (QList<int>{2000, 500}));
    // A width of 0 marks a level that OK does not keep. Of the three stored levels only 2000 is
    // left, in the XML as well as in the item's list.
    dialog->levels()->rows().at(1).width->setValue(0);
    dialog->accept();
    QCOMPARE(OutputDialogTest::savedLevelWidths(m_project.get()), (QList<int>{2000}));
    QCOMPARE(OutputDialogTest::item(m_project.get())->levelTiles.size(), 1);
}

void TestDialogObjectOutputHtml::enablingRules_data()
{
    // The first and third columns are object names of widgets in the dialog. Each row says whether
    // the dependent widget is usable once the box has the given state.
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("dependent");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("auto width") << "tileWidthAuto" << true << "tileWidth" << false;
    QTest::newRow("width by hand") << "tileWidthAuto" << false << "tileWidth" << true;
    QTest::newRow("zoom off") << "allowZoom" << false << "centerX" << false;
    QTest::newRow("zoom on") << "allowZoom" << true << "centerY" << true;
    QTest::newRow("hotspot text off") << "hotspotTextEnabled" << false << "hotspotText.borderRadius" << false;
    QTest::newRow("hotspot text auto size") << "hotspotText.autoSize" << true << "hotspotText.width" << false;
    QTest::newRow("hotspot text fixed size") << "hotspotText.autoSize" << false << "hotspotText.height" << true;
    QTest::newRow("hotspot border hidden") << "hotspotText.border" << false << "hotspotText.borderColor" << false;
    QTest::newRow("hotspot border shown") << "hotspotText.border" << true << "hotspotText.borderColor" << true;
    QTest::newRow("window background hidden") << "background" << false << "backgroundColor" << false;
    QTest::newRow("levels off") << "levelTileEnabled" << false << "levelTileFilename" << false;
    QTest::newRow("levels on") << "levelTileEnabled" << true << "addLevel" << true;
}

void TestDialogObjectOutputHtml::enablingRules()
{
    QFETCH(QString, box);
    QFETCH(bool, checked);
    QFETCH(QString, dependent);
    QFETCH(bool, enabled);
    // The stored level keeps the rows that tick levelTileEnabled from raising the question about
    // automatic levels, for which this test queues no answer.
    auto dialog = open(QStringLiteral("<htmlcss><leveltile><width>500</width></leveltile></htmlcss>"));
    QVERIFY(dialog);
    auto* check = dialog->findChild<QCheckBox*>(box);
    QVERIFY2(check, qPrintable(box));
    const QList<QWidget*> found = dialog->findChildren<QWidget*>(dependent);
    // The name must belong to exactly one widget; otherwise the test might look at a different one
    // from the one the rule changes.
    QCOMPARE(found.size(), 1);
    // A check box signals only a real change. Setting the opposite state first makes sure that the
    // second call is a change, so the rule runs even if the box opened in the wanted state.
    check->setChecked(!checked);
    check->setChecked(checked);
    QCOMPARE(found.first()->isEnabled(), enabled);
}

void TestDialogObjectOutputHtml::missingElementsShowDefaults()
{
    auto dialog = open(QStringLiteral("<htmlcss/>"));
    QVERIFY(dialog);
    QButtonGroup* formats = nullptr;
    // The format buttons are reached through the binding of the imageFormat property, whose object
    // is the button group. The checked button of that group is the choice shown.
    for (TwPropertyBinding* binding : dialog->bindings()) {
        if (binding->property == "imageFormat")
            formats = qobject_cast<QButtonGroup*>(binding->widget);
    }
    QVERIFY(formats);
    QCOMPARE(formats->checkedButton()->text(), QStringLiteral("JPEG"));
    QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("viewMode"))->currentText(), QStringLiteral("Always Hidden"));
    QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("imageScaling"))->itemText(0), QStringLiteral("Min"));
    QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("levelTileFilename"))->currentText(),
             QStringLiteral("tiles/c%c_l%r_%y_%x.jpg"));
    QVERIFY(!dialog->levelEnabledBox()->isChecked());
    // With the box unticked the whole level group is disabled, not just single fields in it.
    QVERIFY(!dialog->levels()->group()->isEnabled());
}

void TestDialogObjectOutputHtml::projectReloadedUnderOpenDialog()
{
    auto dialog = open(QStringLiteral("<htmlcss><leveltileenabled>1</leveltileenabled><leveltile><width>800</width>"
                                      "</leveltile><leveltile><width>400</width></leveltile></htmlcss>"));
    QVERIFY(dialog);
    // These edits leave one change of each kind waiting for OK: a stored row removed, a row added
    // and a plain value changed. Each of them would write to the item if it were still there.
    dialog->levels()->removeLevel(dialog->levels()->rows().first().remove);
    dialog->levels()->addLevel();
    dialog->windowWidthBox()->setValue(300);
    // The project is reloaded (its items made anew) while the dialog is open: OK then writes
    // nothing into nodes that are gone, and nothing into the new ones.
    const QString text = m_project->documentText();
    QCOMPARE(m_project->setXml(text), 0);
    // The old item is destroyed by the reload, and the dialog must notice this and return null
    // instead of a dangling pointer. accept() then has no item to write to, and the text stays as
    // it was loaded.
    QVERIFY(!dialog->outputItem());
    dialog->accept();
    QCOMPARE(m_project->documentText(), text);
}

void TestDialogObjectOutputHtml::factoryMakesIt()
{
    // open() is called first because it creates the project. The factory gets no type from the
    // test and has to pick the HTML dialog from the item, which was read from an htmlcss element.
    auto dialog = open(QStringLiteral("<htmlcss/>"));
    QVERIFY(dialog);
    std::unique_ptr<DialogObjectOutput> made(
        createOutputDialog(nullptr, m_project.get(), OutputDialogTest::item(m_project.get())));
    QVERIFY(qobject_cast<DialogObjectOutputHtml*>(made.get()));
    // The dialog must work on the very item it was given, so the pointers are compared and not the
    // contents.
    QCOMPARE(made->outputItem(), OutputDialogTest::item(m_project.get()));
}

QTEST_MAIN(TestDialogObjectOutputHtml)
#include "tst_dialogobjectoutputhtml.moc"

// The Flash output dialog: every control set, OK, the saved XML read back and the dialog
// reopened; Cancel leaves the document text as it was, stored level tiles included; the Flash 8
// tab and the controls of each format, stage scaling, the image width limit, the automatic
// levels with their start-up boxes, the controller list and the preloader image.
#include "OutputDialogTestSupport.h"
#include "spindora/ui/skineditor/tests/SkinEditorTestSupport.h"

using SkinEditorTest::PromptRecorder;

#include "spindora/core/widgets/TwFileLineEdit.h"
#include "spindora/ui/outputdialogs/DialogObjectOutputFlash.h"
#include "spindora/ui/outputdialogs/OutputDialogFactory.h"
#include "spindora/ui/outputdialogs/OutputLevelTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

// Qt Test runs the private slots in order, with init() before and cleanup() after each test
// function, and again for each data row. Each run therefore starts with new folders, no project
// and a new prompt recorder. The dialogs are locals of the test functions, so they are gone before
// cleanup() destroys the project they point to.
class TestDialogObjectOutputFlash : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void layoutAndTitle();
    void roundTrip();
    void cancelKeepsStoredLevels();
    void formatControls_data();
    void formatControls();
    void stageScaling_data();
    void stageScaling();
    void imageWidthLimit_data();
    void imageWidthLimit();
    void automaticLevels_data();
    void automaticLevels();
    void levelRows();
    void controllerList();
    void preloaderImage_data();
    void preloaderImage();
    void factoryMakesIt();

private:
    // Returns null when the project has no output item, so tests check the pointer before using
    // it. The two texts matter only to the call that builds the project.
    std::unique_ptr<DialogObjectOutputFlash> open(const QString& output, const QString& more = QString());
    static QStringList tabTexts(const DialogObjectOutputFlash* dialog);

    std::unique_ptr<OutputDialogTest::Folders> m_folders;
    std::unique_ptr<TwObjectProject> m_project;
    std::unique_ptr<PromptRecorder> m_prompts;
};

void TestDialogObjectOutputFlash::initTestCase()
{
    OutputDialogTest::initProgram("tst_dialogobjectoutputflash");
}

void TestDialogObjectOutputFlash::init()
{
    // imageWidthLimit() stores flash/limittilesize. Without this clearing, its last value, false,
    // would reach later tests, and the "setting absent" row would depend on what ran before.
    QSettings().clear();
    m_folders = std::make_unique<OutputDialogTest::Folders>();
    QVERIFY(m_folders->make());
    // The template has to be on disk before a dialog is opened. roundTrip() picks a.twt by name
    // and fills in the 'title' field that this script adds to the form.
    QVERIFY(OutputDialogTest::writeTemplate(m_folders->templates() + QStringLiteral("/flash"), QStringLiteral("a.twt"),
                                            QStringLiteral("form.addLineEdit('title', 'Title');\n"
                                                           "form.addOutputFormat('HTML (.html)', 'html');")));
    m_prompts = std::make_unique<PromptRecorder>();
}

void TestDialogObjectOutputFlash::cleanup()
{
    // A nonzero count fails the test even when all its own checks passed, so a question nobody
    // planned for cannot slip by. It has to be read before the recorder is released.
    QCOMPARE(m_prompts->unexpected, 0);
    m_prompts.reset();
    m_project.reset();
    // The folder of a failed test is kept for inspection. The flag must be set before m_folders is
    // reset, because the folder is removed, or not, when its object is destroyed.
    m_folders->root.setAutoRemove(!QTest::currentTestFailed());
    m_folders.reset();
}

std::unique_ptr<DialogObjectOutputFlash> TestDialogObjectOutputFlash::open(const QString& output, const QString& more)
{
    // Only the first call in a test builds the project. Later calls ignore both texts and open a
    // dialog on the project as it now stands, which is why reopening passes an empty string. The
    // default crop is 4000 wide, the width automaticLevels() expects for its first level.
    if (!m_project)
        m_project = OutputDialogTest::project(m_folders->project(), output,
                                              more.isEmpty() ? OutputDialogTest::crop(4000, 3000) : more);
    RtvConfigObjectOutputItem* item = OutputDialogTest::item(m_project.get());
    if (!item)
        return nullptr;
    return std::make_unique<DialogObjectOutputFlash>(nullptr, m_project.get(), item);
}

QStringList TestDialogObjectOutputFlash::tabTexts(const DialogObjectOutputFlash* dialog)
{
    QStringList tabs;
    for (int i = 0; i < dialog->tabWidget()->count(); ++i)
        tabs << dialog->tabWidget()->tabText(i);
    return tabs;
}

void TestDialogObjectOutputFlash::layoutAndTitle()
{
    auto dialog = open(QStringLiteral("<flash/>"));
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Flash Output"));
    QCOMPARE(tabTexts(dialog.get()),
             (QStringList{"Settings", "Hotspots", "Advanced Settings", "Multiresolution", "HTML"}));
    QCOMPARE(dialog->defaultSuffix(), QStringLiteral("swf"));
    QCOMPARE(dialog->outputFileField()->filter, QStringLiteral("Adobe Flash (*.swf)"));
    // The XML has no version element, so 9 is what a new output shows. formatControls() relies on
    // this start value.
    QCOMPARE(dialog->versionBox()->currentData().toInt(), 9);
}

void TestDialogObjectOutputFlash::roundTrip()
{
    auto dialog = open(QStringLiteral("<flash><leveltile><width>4000</width></leveltile></flash>"));
    QVERIFY(dialog);
    OutputDialogTest::changeEveryBoundWidget(dialog.get(), {dialog->templateOutputField()});
    // The box started at 9, so this proves that the helper really moved it. Version 8 is also what
    // makes the loading page appear again after reopening.
    QCOMPARE(dialog->versionBox()->currentData().toInt(), 8);
    dialog->templateBox()->setCurrentText(QStringLiteral("a.twt"));
    qobject_cast<QLineEdit*>(dialog->templateForm()->input(QStringLiteral("title")))->setText(QStringLiteral("Vase"));
    // The row is copied because addLevel() below changes the list. The copy holds pointers to the
    // row's widgets, so ticking through it still changes the boxes in the table.
    const OutputLevelTable::Row first = dialog->levels()->rows().first();
    first.decodeStart->setChecked(true);
    first.embed->setChecked(true);
    dialog->levels()->addLevel();
    dialog->levels()->rows().last().loadStart->setChecked(true);
    // Taken after the last edit and before OK, this is the state that the reopened dialog has to
    // show again, value by value.
    const QStringList shown = OutputDialogTest::boundValues(dialog.get());
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    dialog.reset();

    const QDomElement saved = OutputDialogTest::savedOutput(m_project.get());
    QCOMPARE(saved.tagName(), QStringLiteral("flash"));
    QCOMPARE(OutputDialogTest::savedText(saved, QStringLiteral("version")), QStringLiteral("8"));
    QCOMPARE(OutputDialogTest::savedText(saved, QStringLiteral("scaling")), QStringLiteral("exact"));
    QCOMPARE(OutputDialogTest::savedText(saved, QStringLiteral("loading/enabled")), QStringLiteral("1"));
    QCOMPARE(OutputDialogTest::savedText(saved, QStringLiteral("loading/bar/width")), QStringLiteral("9999"));
    QCOMPARE(OutputDialogTest::savedText(saved, QStringLiteral("loading/image/filename")).left(7),
             QStringLiteral("edited-"));
    QCOMPARE(OutputDialogTest::savedText(saved, QStringLiteral("hotspotstyle/viewmode")), QStringLiteral("visible"));
    // The stored level is 4000 wide and addLevel() halves the last width, so OK must write 4000
    // and 2000, in that order.
    QCOMPARE(OutputDialogTest::savedLevelWidths(m_project.get()), (QList<int>{4000, 2000}));
    QCOMPARE(OutputDialogTest::savedText(saved, QStringLiteral("leveltile/embed")), QStringLiteral("1"));
    QCOMPARE(OutputDialogTest::savedText(saved, QStringLiteral("leveltile/decodestart")), QStringLiteral("1"));

    // Parsing the project's own text makes its items anew. The second dialog is then filled from
    // what the XML holds and not from objects the first one left in memory, so a value that is
    // written but not read back shows up here.
    QCOMPARE(m_project->setXml(m_project->documentText()), 0);
    dialog = open(QString());
    QVERIFY(dialog);
    QCOMPARE(OutputDialogTest::boundValues(dialog.get()), shown);
    QCOMPARE(OutputDialogTest::rowWidths(dialog->levels()), (QList<int>{4000, 2000}));
    QVERIFY(dialog->levels()->rows().first().embed->isChecked());
    QVERIFY(dialog->levels()->rows().first().decodeStart->isChecked());
    QVERIFY(dialog->levels()->rows().last().loadStart->isChecked());
    QVERIFY(dialog->loadingPageShown());
    QCOMPARE(qobject_cast<QLineEdit*>(dialog->templateForm()->input(QStringLiteral("title")))->text(),
             QStringLiteral("Vase"));
}

void TestDialogObjectOutputFlash::cancelKeepsStoredLevels()
{
    // One of the two stored tiles has width 0. Cancel must keep it as well, so the test looks for
    // both tiles and not just for those with a usable width.
    auto dialog = open(QStringLiteral("<flash><leveltileenabled>1</leveltileenabled><leveltile><width>1000</width>"
                                      "</leveltile><leveltile><width>0</width></leveltile></flash>"));
    QVERIFY(dialog);
    const QString before = m_project->documentText();
    OutputDialogTest::changeEveryBoundWidget(dialog.get());
    dialog->levels()->addLevel();
    // The table now differs from the document in two ways, one row added and one stored row
    // removed. Neither change may reach the project before OK.
    dialog->levels()->removeLevel(dialog->levels()->rows().first().remove);
    dialog->buttonBox()->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(m_project->documentText(), before);
    QCOMPARE(OutputDialogTest::item(m_project.get())->levelTiles.size(), 2);
    // Reopened, the stored levels are there again.
    dialog = open(QString());
    QCOMPARE(OutputDialogTest::rowWidths(dialog->levels()), (QList<int>{1000, 0}));
}

void TestDialogObjectOutputFlash::formatControls_data()
{
    // The versions are chosen one after the other. 8, 9, 8 shows that the loading tab comes back
    // once and not twice, and 8, 9 that it goes away again.
    QTest::addColumn<QList<int>>("versions");
    QTest::addColumn<bool>("loadingTab");
    QTest::newRow("Flash 9") << QList<int>{9} << false;
    QTest::newRow("Flash 8") << QList<int>{8} << true;
    QTest::newRow("Flash 8 chosen twice") << QList<int>{8, 9, 8} << true;
    QTest::newRow("back to Flash 9") << QList<int>{8, 9} << false;
}

void TestDialogObjectOutputFlash::formatControls()
{
    QFETCH(QList<int>, versions);
    QFETCH(bool, loadingTab);
    auto dialog = open(QStringLiteral("<flash/>"));
    QVERIFY(dialog);
    // The box is set through the version stored with each entry, so the test does not depend on
    // the order of the entries. In the "Flash 9" row the version is current already and nothing
    // changes, so that row checks the state the constructor leaves.
    for (int version : versions)
        dialog->versionBox()->setCurrentIndex(dialog->versionBox()->findData(version));
    QCOMPARE(dialog->loadingPageShown(), loadingTab);
    const QStringList tabs = tabTexts(dialog.get());
    QCOMPARE(tabs.count(QStringLiteral("Loading (Flash 8)")), loadingTab ? 1 : 0);
    if (loadingTab)
        QCOMPARE(tabs.at(1), QStringLiteral("Loading (Flash 8)"));
    // Five tabs are always there, as layoutAndTitle() lists them. The loading tab is the sixth and
    // sits directly after "Settings".
    QCOMPARE(tabs.size(), loadingTab ? 6 : 5);
    // The sizes are checked first because the loops below would pass without testing anything if a
    // list were empty.
    QCOMPARE(dialog->flash9Controls().size(), 4);
    QCOMPARE(dialog->flash8Controls().size(), 6);
    for (QWidget* widget : dialog->flash9Controls())
        QCOMPARE(widget->isEnabled(), !loadingTab);
    for (QWidget* widget : dialog->flash8Controls())
        QCOMPARE(widget->isEnabled(), loadingTab);
}

void TestDialogObjectOutputFlash::stageScaling_data()
{
    // The number is the value stored with the entry and not its position: "None" has value 0 but
    // is the last of the five entries. Only "With Window" makes the image scaling box usable.
    QTest::addColumn<int>("scaling");
    QTest::addColumn<bool>("imageScaling");
    QTest::newRow("Show All") << 4 << false;
    QTest::newRow("With Window") << 1 << true;
    QTest::newRow("Exact Fit") << 3 << false;
    QTest::newRow("None") << 0 << false;
}

void TestDialogObjectOutputFlash::stageScaling()
{
    QFETCH(int, scaling);
    QFETCH(bool, imageScaling);
    auto dialog = open(QStringLiteral("<flash/>"));
    QVERIFY(dialog);
    QStringList items;
    for (int i = 0; i < dialog->stageScalingBox()->count(); ++i)
        items << dialog->stageScalingBox()->itemText(i);
    QCOMPARE(items, (QStringList{"Show All", "With Window", "Exact Fit", "No Border", "None"}));
    dialog->stageScalingBox()->setCurrentIndex(dialog->stageScalingBox()->findData(scaling));
    QCOMPARE(dialog->imageScalingBox()->isEnabled(), imageScaling);
    // Stored and shown again.
    dialog->accept();
    dialog = open(QString());
    QCOMPARE(dialog->stageScalingBox()->currentData().toInt(), scaling);
    QCOMPARE(dialog->imageScalingBox()->isEnabled(), imageScaling);
}

void TestDialogObjectOutputFlash::imageWidthLimit_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<int>("maximum");
    QTest::newRow("setting absent") << QVariant() << 2880;
    QTest::newRow("limited") << QVariant(true) << 2880;
    QTest::newRow("not limited") << QVariant(false) << 10000;
}

void TestDialogObjectOutputFlash::imageWidthLimit()
{
    QFETCH(QVariant, setting);
    QFETCH(int, maximum);
    // An invalid QVariant stands for a key that was never written. The setting must be in place
    // before the dialog is opened, as the maximum is checked straight after that.
    if (setting.isValid())
        QSettings().setValue(QStringLiteral("flash/limittilesize"), setting);
    auto dialog = open(QStringLiteral("<flash><tilewidth>5000</tilewidth></flash>"));
    QVERIFY(dialog);
    QCOMPARE(dialog->imageWidthBox()->maximum(), maximum);
    // A spin box clips a value to its range. The stored 5000 therefore shows as 2880 under the
    // limit and stays 5000 when the maximum is 10000.
    QCOMPARE(dialog->imageWidthBox()->value(), qMin(5000, maximum));
}

void TestDialogObjectOutputFlash::automaticLevels_data()
{
    QTest::addColumn<int>("tileSize");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QList<int>>("levels");
    // The output width is halved until a level is no wider than the tiles. For 512 that gives
    // 4000, 2000, 1000 and 500, and 500 ends the row. For tiles of 100 the limit is 250, so one
    // more level follows.
    QTest::newRow("tiles 512") << 512 << true << QList<int>{4000, 2000, 1000, 500};
    QTest::newRow("tiles 100: limit 250") << 100 << true << QList<int>{4000, 2000, 1000, 500, 250};
    QTest::newRow("answered No") << 512 << false << QList<int>{};
}

void TestDialogObjectOutputFlash::automaticLevels()
{
    QFETCH(int, tileSize);
    QFETCH(bool, yes);
    QFETCH(QList<int>, levels);
    auto dialog = open(QStringLiteral("<flash/>"));
    QVERIFY(dialog);
    // Both the tile size and the answer must be set before the box is ticked, because the question
    // is asked and the levels are added while setChecked() runs.
    dialog->levelTileSizeBox()->setValue(tileSize);
    m_prompts->answerButton(yes ? QMessageBox::Yes : QMessageBox::No);
    dialog->levelEnabledBox()->setChecked(true);
    QCOMPARE(m_prompts->asked.size(), 1);
    QCOMPARE(m_prompts->asked.first().title, QStringLiteral("Add Levels"));
    QCOMPARE(OutputDialogTest::rowWidths(dialog->levels()), levels);
    for (int i = 0; i < levels.size(); ++i) {
        const OutputLevelTable::Row& row = dialog->levels()->rows().at(i);
        // Only the narrowest level, the last row, is loaded and decoded at start-up; none is
        // embedded. After the answer No the list is empty and this loop does not run.
        QCOMPARE(row.loadStart->isChecked(), i == levels.size() - 1);
        QCOMPARE(row.decodeStart->isChecked(), i == levels.size() - 1);
        QVERIFY(!row.embed->isChecked());
    }
    // Unticking must not ask, so the count of questions stays at one.
    dialog->levelEnabledBox()->setChecked(false);
    QCOMPARE(m_prompts->asked.size(), 1);
    const QString before = m_project->documentText();
    dialog->reject();
    QCOMPARE(m_project->documentText(), before);
}

void TestDialogObjectOutputFlash::levelRows()
{
    auto dialog = open(QStringLiteral("<flash><leveltile><width>1000</width></leveltile><leveltile><width>2000</width>"
                                      "</leveltile><leveltile><width>500</width></leveltile></flash>"));
    QVERIFY(dialog);
    QCOMPARE(OutputDialogTest::rowWidths(dialog->levels()), (QList<int>{2000, 1000, 500}));
    // Stored levels ask nothing when the box is ticked.
    dialog->levelEnabledBox()->setChecked(true);
    QCOMPARE(m_prompts->asked.size(), 0);
    // Embedding a level disables its start-up boxes.
    const OutputLevelTable::Row row = dialog->levels()->rows().at(1);
    // The row is a copy of the table's entry with the same widget pointers. It still reaches the
    // 1000 wide level after "Add" has put another row into the table.
    row.embed->setChecked(true);
    QVERIFY(!row.loadStart->isEnabled());
    QVERIFY(!row.decodeStart->isEnabled());
    row.embed->setChecked(false);
    QVERIFY(row.loadStart->isEnabled());
    // "Add" halves the last width; removing a level and OK deletes its tile.
    dialog->levels()->addButton()->click();
    QCOMPARE(OutputDialogTest::rowWidths(dialog->levels()), (QList<int>{2000, 1000, 500, 250}));
    // This removes the 1000 wide level from 2000, 1000, 500, 250. The others keep their widths, as
    // nothing is halved again.
    row.remove->click();
    dialog->accept();
    QCOMPARE(OutputDialogTest::savedLevelWidths(m_project.get()), (QList<int>{2000, 500, 250}));
}

void TestDialogObjectOutputFlash::controllerList()
{
    // The files are made before the dialog is opened because the list comes from this folder. They
    // are written out of order to show the sorting, and c.txt has the wrong suffix and must be
    // left out.
    for (const QString& name : {QStringLiteral("b.swf"), QStringLiteral("a.swf"), QStringLiteral("c.txt")}) {
        QFile file(m_folders->controllers() + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A folder whose name ends in .swf must not be offered as a controller either.
    QVERIFY(QDir().mkpath(m_folders->controllers() + QStringLiteral("/d.swf")));
    auto dialog = open(QStringLiteral("<flash><version>8</version><controllerfile>b.swf</controllerfile></flash>"));
    QVERIFY(dialog);
    QStringList items;
    for (int i = 0; i < dialog->controllerBox()->count(); ++i)
        items << dialog->controllerBox()->itemText(i);
    // The first entry is empty, so an output can go without a controller file.
    QCOMPARE(items, (QStringList{QString(), "a.swf", "b.swf"}));
    QCOMPARE(dialog->controllerBox()->currentText(), QStringLiteral("b.swf"));
}

void TestDialogObjectOutputFlash::preloaderImage_data()
{
    QTest::addColumn<bool>("chosen");
    QTest::newRow("file chosen") << true;
    QTest::newRow("cancelled") << false;
}

void TestDialogObjectOutputFlash::preloaderImage()
{
    QFETCH(bool, chosen);
    auto dialog = open(QStringLiteral("<flash><version>8</version><loading><image><filename>old.png</filename>"
                                      "</image></loading></flash>"));
    QVERIFY(dialog);
    QCOMPARE(dialog->loadImageField()->text(), QStringLiteral("old.png"));
    // The test never creates this file; only its path matters. It lies inside the project folder,
    // so the field must show it relative to that folder, as images/loading.png.
    const QString file = m_folders->project() + QStringLiteral("/images/loading.png");
    if (chosen)
        m_prompts->answerFile(file);
    else
        m_prompts->answerCancel();
    // The prompt is answered from what was queued above, so the call returns without waiting for a
    // user.
    dialog->openLoadImageFile();
    QCOMPARE(m_prompts->asked.last().kind, TwPrompt::Kind::OpenFile);
    QCOMPARE(m_prompts->asked.last().title, QStringLiteral("Preloader Image"));
    // The stored name is taken from the project folder.
    QCOMPARE(QDir::cleanPath(m_prompts->asked.last().folder),
             QDir::cleanPath(m_folders->project() + QStringLiteral("/old.png")));
    // The field may use the platform's separators, so they are turned into slashes before
    // comparing. Cancelling must leave the old name and not empty the field.
    QCOMPARE(QDir::fromNativeSeparators(dialog->loadImageField()->text()),
             chosen ? QStringLiteral("images/loading.png") : QStringLiteral("old.png"));
}

void TestDialogObjectOutputFlash::factoryMakesIt()
{
    // This call also builds m_project, so it has to come before the factory is used below.
    auto dialog = open(QStringLiteral("<flash/>"));
    QVERIFY(dialog);
    std::unique_ptr<DialogObjectOutput> made(
        createOutputDialog(nullptr, m_project.get(), OutputDialogTest::item(m_project.get())));
    QVERIFY(qobject_cast<DialogObjectOutputFlash*>(made.get()));
    QCOMPARE(made->outputItem(), OutputDialogTest::item(m_project.get()));
}

// The main function creates the application object that widgets need. The class is declared in
// this source file, so the moc output has to be included here for its slots to be found.
QTEST_MAIN(TestDialogObjectOutputFlash)
#include "tst_dialogobjectoutputflash.moc"

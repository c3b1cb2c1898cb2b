// The light-table window over a project: what it reads when it opens, the read-only window, the
// state choice, dimensions applied by Update and by OK, the import, its keys, and the settings
// written by OK only, read back from the settings file. Questions the window asks are answered
// through the prompt seam; none opens.
#include "LightTableTestSupport.h"

#include "spindora/capture/DialogObjectLightTable.h"
#include "spindora/capture/ObjectLightTable.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/image/TwImageFormats.h"
#include "spindora/project/TwObjectProject.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace LightTableTest;

namespace {

// A project of that input type whose grid is `grid` (see LightTableTestSupport.h).
std::unique_ptr<TwObjectProject> makeProject(const QString& type, const QString& grid, int states = 1)
{
    // Returns null when setXml gives anything but 0 or when the grid can't be filled, so callers
    // check the pointer with QVERIFY before they use it.
    auto project = std::make_unique<TwObjectProject>();
    const QString xml = QStringLiteral("<rotavueconfig><object><basepath>.</basepath><input><type>%1</type>"
                                       "</input></object></rotavueconfig>")
                            .arg(type);
    if (project->setXml(xml) != 0 || !fill(*project, grid, states))
        return nullptr;
    return project;
}

// The settings as the file holds them, read by a new reader.
QVariant storedSetting(const QString& key)
{
    // Changes may still be pending in memory, so they are written out before the file is opened by
    // its path. A key that was not stored comes back as an invalid QVariant, and
    // okAppliesPendingDimensions relies on that to tell that nothing was written.
    QSettings().sync();
    return QSettings(QSettings().fileName(), settingsFormat()).value(key);
}

// One row of twelve pictures, "c0 c1 ... c11". Cutting it to 10 columns pushes out c10 and c11.
QString twelve()
{
    QStringList names;
    for (int i = 0; i < 12; ++i)
        names << QStringLiteral("c%1").arg(i);
    return names.join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs the private slots as tests and takes the rows of a test from the slot with the same
// name plus _data. init() runs before each row, so rows share neither settings nor prompts, while
// the prompt handler set up in initTestCase() serves the whole run.
class TestLightTableDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void opensOverTheProject_data();
    void opensOverTheProject();
    void readOnlyWindow_data();
    void readOnlyWindow();
    void stateChoice_data();
    void stateChoice();
    void updateAppliesTheDimensions();
    void okAppliesPendingDimensions_data();
    void okAppliesPendingDimensions();
    void tooLargeGridIsRefused();
    void import_data();
    void import();
    void keys();
    void settingsOnlyOnOk_data();
    void settingsOnlyOnOk();

private:
    // The requests made since init(), oldest first. Tests check its size to prove that a question
    // was asked or was not.
    QList<TwPrompt::Request> m_asked;
    // Answers for the coming prompts, taken from the front. A test has to queue them before the
    // action that asks.
    QList<TwPrompt::Answer> m_answers;
    // Declared after the two lists and so destroyed before them, because its handler reaches both
    // through this.
    std::unique_ptr<TwPromptHandlerScope> m_prompts;
};

void TestLightTableDialog::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    // The handler records the request and then answers it at once. With no answer queued the
    // prompt counts as cancelled, so an unexpected question can't block the run and still shows up
    // in m_asked.
    m_prompts = std::make_unique<TwPromptHandlerScope>([this](const TwPrompt::Request& request) {
        m_asked.append(request);
        return m_answers.isEmpty() ? TwPrompt::Answer::cancelled() : m_answers.takeFirst();
    });
}

void TestLightTableDialog::init()
{
    // A size stored by an earlier row would break the row without a setting, which expects 100,
    // and the checks that a key is absent.
    QSettings().clear();
    m_asked.clear();
    m_answers.clear();
}

void TestLightTableDialog::opensOverTheProject_data()
{
    // The column is a QVariant so that one table can hold a missing value, a number and a text.
    // The limits show in the results: 5000 gives 200, while the text "big" gives 20 and not the
    // default 100.
    QTest::addColumn<QVariant>("storedSize");
    QTest::addColumn<int>("imageSize");

    QTest::newRow("no setting: 100") << QVariant() << 100;
    QTest::newRow("stored size") << QVariant(60) << 60;
    QTest::newRow("damaged size: the largest") << QVariant(5000) << 200;
    QTest::newRow("no number: the smallest") << QVariant(QStringLiteral("big")) << 20;
}

void TestLightTableDialog::opensOverTheProject()
{
    QFETCH(QVariant, storedSize);
    QFETCH(int, imageSize);

    // QSettings objects on the same file in one process see each other's changes at once, so the
    // window can read these values although this object is still open.
    QSettings settings;
    settings.setValue(QStringLiteral("lighttable/lastpath"), QStringLiteral("/pictures/last"));
    // An invalid variant means that the key stays absent, which is a different case from storing
    // an empty value.
    if (storedSize.isValid())
        settings.setValue(QStringLiteral("lighttable/imagesize"), storedSize);
    auto project = makeProject(QStringLiteral("images"), QStringLiteral("a b - d"));
    QVERIFY(project);
    // Cell 1 (b) is selected before the window opens. The empty selection expected below shows
    // that opening drops a selection left in the project.
    project->imageAt(1)->setSelected(true);

    // Held by pointer so that the window can be destroyed in the middle of the test, while the
    // project lives on.
    auto dialog = std::make_unique<DialogObjectLightTable>(project.get(), nullptr);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Light Table"));
    QVERIFY(!dialog->isReadOnly());
    QCOMPARE(selection(*project), QString());
    QCOMPARE(project->lastImportFolder(), QStringLiteral("/pictures/last"));
    QCOMPARE(dialog->imageSizeSpinBox()->value(), imageSize);
    QCOMPARE(dialog->imageSizeSlider()->value(), imageSize);
    QCOMPARE(dialog->lightTable()->imageSize(), imageSize);
    // The spare strip keeps its own size and starts as one empty cell.
    QCOMPARE(dialog->spareTable()->imageSize(), 100);
    QCOMPARE(text(*dialog->spareImages()), QStringLiteral("-"));
    // The project refers to the spare images of the window, so this link must end with the window;
    // the last check of this test covers that.
    QCOMPARE(project->spareProject(), dialog->spareImages());
    // Both paths are compared as absolute directories, so a different spelling of the same folder
    // makes no difference.
    QCOMPARE(QDir(dialog->spareImages()->basePath(true)).absolutePath(), QDir(project->basePath(true)).absolutePath());
    // The empty cell counts as a column: "a b - d" is four columns wide.
    QCOMPARE(dialog->columnsSpinBox()->value(), 4);
    QCOMPARE(dialog->rowsSpinBox()->value(), 1);
    QCOMPARE(dialog->statesSpinBox()->value(), 1);
    QVERIFY(dialog->minimumSize().width() >= 600 && dialog->minimumSize().height() >= 500);

    // The slider and the spin box follow each other and the grid's table follows them.
    dialog->imageSizeSlider()->setValue(140);
    QCOMPARE(dialog->imageSizeSpinBox()->value(), 140);
    QCOMPARE(dialog->lightTable()->imageSize(), 140);
    QCOMPARE(dialog->spareTable()->imageSize(), 100);

    // Once the window is gone the project must hold null, since a pointer kept here would refer to
    // destroyed spare images.
    dialog.reset();
    QCOMPARE(project->spareProject(), nullptr);
}

void TestLightTableDialog::readOnlyWindow_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("readOnly");

    QTest::newRow("individual images") << "images" << false;
    QTest::newRow("image sequence") << "sequence" << true;
    QTest::newRow("QuickTime VR") << "qtvr" << true;
    QTest::newRow("image strip") << "strip" << true;
}

void TestLightTableDialog::readOnlyWindow()
{
    QFETCH(QString, type);
    QFETCH(bool, readOnly);

    auto project = makeProject(type, QStringLiteral("a b c"));
    QVERIFY(project);
    DialogObjectLightTable dialog(project.get(), nullptr);
    QCOMPARE(dialog.isReadOnly(), readOnly);
    QCOMPARE(dialog.windowTitle(), readOnly ? QStringLiteral("Light Table (read only)") : QStringLiteral("Light Table"));
    QCOMPARE(dialog.lightTable()->isReadOnly(), readOnly);
    // Comparing "is null" with readOnly covers both directions in one line: the widget must be
    // missing in a read-only window and present in the other.
    QCOMPARE(dialog.columnsSpinBox() == nullptr, readOnly);
    QCOMPARE(dialog.rowsSpinBox() == nullptr, readOnly);
    QCOMPARE(dialog.statesSpinBox() == nullptr, readOnly);
    QCOMPARE(dialog.updateButton() == nullptr, readOnly);
    QCOMPARE(dialog.addImagesButton() == nullptr, readOnly);
    QCOMPARE(dialog.spareTable() == nullptr, readOnly);
    // Thumbnail size and state stay.
    QVERIFY(dialog.imageSizeSpinBox());
    QVERIFY(dialog.imageSizeSlider());
    QVERIFY(dialog.stateComboBox());

    // A read-only window changes nothing, not even by its keys.
    dialog.lightTable()->selectAllImages();
    QCOMPARE(selection(*project), readOnly ? QString() : QStringLiteral("0,1,2"));
    if (readOnly) {
        // Called directly because a read-only window has no button for it. The call must return
        // before it asks for files, so no request is recorded.
        dialog.addImagesDialog();
        QVERIFY(m_asked.isEmpty());
    }
}

void TestLightTableDialog::stateChoice_data()
{
    // The choice of a state is shown for several rows with several states. One row with four
    // states is drawn as four lines instead, and with a single state neither happens.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("states");
    QTest::addColumn<bool>("choice");
    QTest::addColumn<bool>("statesAsRows");

    QTest::newRow("one row, four states: states as lines") << 1 << 4 << false << true;
    QTest::newRow("two rows, four states: one state at a time") << 2 << 4 << true << false;
    QTest::newRow("two rows, one state") << 2 << 1 << false << false;
    QTest::newRow("one row, one state") << 1 << 1 << false << false;
}

void TestLightTableDialog::stateChoice()
{
    QFETCH(int, rows);
    QFETCH(int, states);
    QFETCH(bool, choice);
    QFETCH(bool, statesAsRows);

    auto project = makeProject(QStringLiteral("images"), QStringLiteral("a b"));
    QVERIFY(project);
    // The grid text gives two pictures in one row; this call then sets the rows and states of the
    // test row before the window opens.
    QVERIFY(project->setDimensions(2, rows, states, 1));
    DialogObjectLightTable dialog(project.get(), nullptr);
    // isHidden() is used because the window is not shown in this test: isVisible() would be false
    // for its children in either case.
    QCOMPARE(!dialog.stateComboBox()->isHidden(), choice);
    QCOMPARE(!dialog.stateLabel()->isHidden(), choice);
    QCOMPARE(dialog.lightTable()->statesAsRows(), statesAsRows);
    // The height counts lines of cells. One row with four states gives 4 lines; two rows with four
    // states give 2, as one state is drawn at a time.
    QCOMPARE(dialog.lightTable()->height(), dialog.lightTable()->cellSize() * (statesAsRows ? states : rows));
    QCOMPARE(dialog.stateComboBox()->count(), states);
    // State names count from 0, so the last of four is "State 3".
    QCOMPARE(dialog.stateComboBox()->itemText(states - 1), QStringLiteral("State %1").arg(states - 1));
    QCOMPARE(dialog.stateComboBox()->currentIndex(), 0);
    // Of the four rows, just the one with two rows and four states gets here. State 3 is chosen,
    // then the project is cut to states 0 and 1, so the choice has to fall back to 0.
    if (choice) {
        dialog.stateComboBox()->setCurrentIndex(states - 1);
        QCOMPARE(dialog.lightTable()->currentState(), states - 1);
        const QPoint centre = cellCentre(*dialog.lightTable(), 1, 1);
        QCOMPARE(dialog.lightTable()->imageAtPosition(centre.x(), centre.y()), project->image(1, 1, states - 1));
        // Fewer states elsewhere: the chosen state is gone, the first is shown.
        QVERIFY(project->setDimensions(2, rows, states - 2, 1));
        QCOMPARE(dialog.stateComboBox()->count(), states - 2);
        QCOMPARE(dialog.lightTable()->currentState(), 0);
    }
}

void TestLightTableDialog::updateAppliesTheDimensions()
{
    auto project = makeProject(QStringLiteral("images"), twelve());
    QVERIFY(project);
    DialogObjectLightTable dialog(project.get(), nullptr);
    // A new value in the spin box is only pending: the project keeps its 12 columns until Update
    // is clicked.
    dialog.columnsSpinBox()->setValue(10);
    QCOMPARE(project->columns(), 12);
    dialog.updateButton()->click();
    QCOMPARE(project->columns(), 10);
    // The project hands each picture pushed out to the front of the strip.
    QCOMPARE(text(*dialog.spareImages()), QStringLiteral("c11 c10"));
    QCOMPARE(dialog.lightTable()->width(), 10 * dialog.lightTable()->cellSize());
    QCOMPARE(dialog.spareTable()->width(), 2 * dialog.spareTable()->cellSize());

    // Two states in one row are shown as lines.
    dialog.statesSpinBox()->setValue(2);
    dialog.updateButton()->click();
    QCOMPARE(project->states(), 2);
    QVERIFY(dialog.lightTable()->statesAsRows());
    QCOMPARE(dialog.lightTable()->height(), 2 * dialog.lightTable()->cellSize());
    // The buttons leave the focus where it is.
    QCOMPARE(dialog.updateButton()->focusPolicy(), Qt::TabFocus);
    QCOMPARE(dialog.addImagesButton()->focusPolicy(), Qt::TabFocus);
}

void TestLightTableDialog::okAppliesPendingDimensions_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("spare");
    QTest::addColumn<bool>("closesAtOnce");

    // Starting from 12 columns, 14 adds empty cells and 12 changes nothing, so the strip stays "-"
    // and one click is enough. With 10, two pictures move to the strip and the first click leaves
    // the window open.
    QTest::newRow("more columns: OK closes") << 14 << "-" << true;
    QTest::newRow("same columns: OK closes") << 12 << "-" << true;
    QTest::newRow("fewer columns: OK shows the spare images first") << 10 << "c11 c10" << false;
}

void TestLightTableDialog::okAppliesPendingDimensions()
{
    QFETCH(int, columns);
    QFETCH(QString, spare);
    QFETCH(bool, closesAtOnce);

    auto project = makeProject(QStringLiteral("images"), twelve());
    QVERIFY(project);
    DialogObjectLightTable dialog(project.get(), nullptr);
    dialog.show();
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // The size serves as a marker: 80 may reach the settings file only when OK really closes the
    // window, not when it merely applies the dimensions.
    dialog.imageSizeSpinBox()->setValue(80);
    dialog.columnsSpinBox()->setValue(columns);

    dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(project->columns(), columns);
    QCOMPARE(text(*dialog.spareImages()), spare);
    QCOMPARE(accepted.count(), closesAtOnce ? 1 : 0);
    QCOMPARE(dialog.isVisible(), !closesAtOnce);
    QCOMPARE(storedSetting(QStringLiteral("lighttable/imagesize")), closesAtOnce ? QVariant(80) : QVariant());
    if (closesAtOnce)
        return;
    QCOMPARE(dialog.spareTable()->width(), 2 * dialog.spareTable()->cellSize());
    // The first click has already applied the 10 columns, so nothing is pending and this second
    // click accepts and writes the settings.
    dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(accepted.count(), 1);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(storedSetting(QStringLiteral("lighttable/imagesize")).toInt(), 80);
}

void TestLightTableDialog::tooLargeGridIsRefused()
{
    auto project = makeProject(QStringLiteral("images"), QStringLiteral("a b c"));
    QVERIFY(project);
    DialogObjectLightTable dialog(project.get(), nullptr);
    dialog.show();
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QSignalSpy changed(project.get(), &TwObjectProject::columnsRowsChanged);

    // It takes both values to pass the limit: 99999 x 1 x 1 would still fit below 262144, while
    // 99999 x 1000 x 1 makes 99999000.
    dialog.columnsSpinBox()->setValue(99999);
    dialog.rowsSpinBox()->setValue(1000);
    // False tells the caller that the dimensions were not applied. The warning is answered by the
    // handler, as no answer is queued.
    QVERIFY(!dialog.updateToData());
    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(m_asked.first().kind, TwPrompt::Kind::Warning);
    QCOMPARE(m_asked.first().title, QStringLiteral("Light Table"));
    QCOMPARE(m_asked.first().text, QStringLiteral("A grid of 99999 x 1000 x 1 images is too large: a project holds "
                                                  "at most 262144 images."));
    // Nothing changed, and the spin boxes say so.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(text(*project), QStringLiteral("a b c"));
    QCOMPARE(dialog.columnsSpinBox()->value(), 3);
    QCOMPARE(dialog.rowsSpinBox()->value(), 1);

    // OK with such a grid says so too and keeps the window open.
    dialog.columnsSpinBox()->setValue(99999);
    // The refusal has put the rows back to 1, so here the states are the second factor: 99999 x 1
    // x 1000 is again 99999000.
    dialog.statesSpinBox()->setValue(1000);
    dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(m_asked.size(), 2);
    QCOMPARE(accepted.count(), 0);
    QVERIFY(dialog.isVisible());
    QCOMPARE(project->states(), 1);
}

void TestLightTableDialog::import_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("gridAfter");
    QTest::addColumn<QString>("spare");

    // With "a - b", x.png takes the empty cell in the middle and the other two go to the strip in
    // the order chosen, replacing its empty cell.
    QTest::newRow("empty cells first, then the spare images")
        << "a - b" << QStringList{"x.png", "y.png", "z.png"} << "a x.png b" << "y.png z.png";
    QTest::newRow("full grid: all into the spare images") << "a b" << QStringList{"x.png", "y.png"} << "a b"
                                                          << "x.png y.png";
    QTest::newRow("nothing chosen") << "a -" << QStringList() << "a -" << "-";
}

void TestLightTableDialog::import()
{
    QFETCH(QString, grid);
    QFETCH(QStringList, files);
    QFETCH(QString, gridAfter);
    QFETCH(QString, spare);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QStringList paths;
    for (const QString& name : files) {
        // The pictures lie in a subfolder of the stored folder, so the test can see the last
        // import folder move from temp to temp/import. With no files chosen it must stay at temp.
        paths << temp.filePath(QStringLiteral("import/") + name);
        QVERIFY(writePicture(paths.last(), QSize(16, 12)));
    }
    // This has to be stored before the window is built, because the folder is read when it opens.
    QSettings().setValue(QStringLiteral("lighttable/lastpath"), temp.path());
    auto project = makeProject(QStringLiteral("images"), grid);
    QVERIFY(project);
    DialogObjectLightTable dialog(project.get(), nullptr);
    m_answers << TwPrompt::Answer::withFiles(paths);

    dialog.addImagesButton()->click();
    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(m_asked.first().kind, TwPrompt::Kind::OpenFiles);
    QCOMPARE(m_asked.first().title, QStringLiteral("Import Images"));
    QCOMPARE(m_asked.first().folder, temp.path());
    QCOMPARE(m_asked.first().filter, imageFileDialogFilter());
    QCOMPARE(text(*project), gridAfter);
    QCOMPARE(text(*dialog.spareImages()), spare);
    QCOMPARE(dialog.spareTable()->width(), dialog.spareImages()->columns() * dialog.spareTable()->cellSize());
    QCOMPARE(project->lastImportFolder(), files.isEmpty() ? temp.path() : temp.filePath(QStringLiteral("import")));
    // Thumbnails were loaded on the way.
    for (const TwObjectImagePtr& cell : dialog.spareImages()->images())
        QCOMPARE(cell->thumbnail().isNull(), cell->isEmpty());
}

void TestLightTableDialog::keys()
{
    auto project = makeProject(QStringLiteral("images"), QStringLiteral("a - c d"));
    QVERIFY(project);
    DialogObjectLightTable dialog(project.get(), nullptr);
    // The strip is filled directly, without the window's own actions, so the tables are refreshed
    // before keys are sent to them.
    QVERIFY(fill(*dialog.spareImages(), QStringLiteral("x - y")));
    dialog.lightTable()->refreshTables();
    dialog.show();
    // Keyboard focus needs an active window and arrives through events, which is why this test
    // waits for both instead of checking once.
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTRY_VERIFY(dialog.lightTable()->hasFocus());

    // Escape and Return leave the window open.
    QTest::keyClick(dialog.lightTable(), Qt::Key_Escape);
    QTest::keyClick(dialog.lightTable(), Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);

    // Ctrl+A: the cells with pictures of the focused table.
    QTest::keyClick(dialog.lightTable(), Qt::Key_A, Qt::ControlModifier);
    // The indices count the empty cell too: in "a - c d" the pictures sit at 0, 2 and 3.
    QCOMPARE(selection(*project), QStringLiteral("0,2,3"));
    QCOMPARE(selection(*dialog.spareImages()), QString());
    dialog.spareTable()->setFocus();
    QTRY_VERIFY(dialog.spareTable()->hasFocus());
    QTest::keyClick(dialog.spareTable(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(selection(*dialog.spareImages()), QStringLiteral("0,2"));

    // Ctrl+D: the focused table's selection.
    QTest::keyClick(dialog.spareTable(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(selection(*dialog.spareImages()), QString());
    QCOMPARE(selection(*project), QStringLiteral("0,2,3"));
    dialog.lightTable()->setFocus();
    QTRY_VERIFY(dialog.lightTable()->hasFocus());
    QTest::keyClick(dialog.lightTable(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(selection(*project), QString());

    // Delete on the grid's table moves the selection into the spare images.
    project->imageAt(2)->setSelected(true);
    QTest::keyClick(dialog.lightTable(), Qt::Key_Delete);
    QCOMPARE(text(*project), QStringLiteral("a - d -"));
    QCOMPARE(text(*dialog.spareImages()), QStringLiteral("x c y"));
    QTRY_VERIFY(dialog.spareTable()->hasFocus());
    QVERIFY(dialog.isVisible());
}

void TestLightTableDialog::settingsOnlyOnOk_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK writes them") << true;
    QTest::newRow("Cancel writes nothing") << false;
}

void TestLightTableDialog::settingsOnlyOnOk()
{
    QFETCH(bool, ok);

    // The old values differ from the ones set after opening (60 and 150, /before and /after), so
    // the file shows clearly whether the button wrote.
    QSettings().setValue(QStringLiteral("lighttable/imagesize"), 60);
    QSettings().setValue(QStringLiteral("lighttable/lastpath"), QStringLiteral("/before"));
    auto project = makeProject(QStringLiteral("images"), QStringLiteral("a b"));
    QVERIFY(project);
    DialogObjectLightTable dialog(project.get(), nullptr);
    dialog.show();
    dialog.imageSizeSpinBox()->setValue(150);
    // The folder is changed on the project, not in a widget: OK has to store what the project
    // holds at that moment.
    project->setLastImportFolder(QStringLiteral("/after"));
    dialog.buttonBox()->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), ok ? int(QDialog::Accepted) : int(QDialog::Rejected));

    QCOMPARE(storedSetting(QStringLiteral("lighttable/imagesize")).toInt(), ok ? 150 : 60);
    QCOMPARE(storedSetting(QStringLiteral("lighttable/lastpath")).toString(),
             ok ? QStringLiteral("/after") : QStringLiteral("/before"));
    // The window's geometry is kept either way.
    QVERIFY(storedSetting(QStringLiteral("lighttable/geometry")).isValid());
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestLightTableDialog)
#include "tst_lighttabledialog.moc"

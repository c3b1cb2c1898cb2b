// The input window: bound to the project's configuration (written on OK only), the controls of
// each input type, the preview of a sequence pattern, Test Pattern, and the file and folder
// pickers, answered through the prompt seam.
#include "LightTableTestSupport.h"
#include "WorkingFolder.h"

#include "spindora/capture/DialogObjectInput.h"
#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectInput.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/project/TwObjectProject.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QtTest>

#include <memory>

namespace {

// The expression the dialog is expected to offer when the project stores no pattern.
// okWritesAndCancelKeeps() compares the text exactly, so the missing space after 'image_' counts.
// Row 0 and column 23 give "image_0_23.jpg".
const char kDefaultPattern[] = "'image_'+ (row) + '_' + (column) + '.jpg'";
// A function called in place, so that the endless loop can stand in one branch of a conditional.
// It hangs only if that branch is evaluated.
const char kLoop[] = "(function(){ while (true) {} })()";

// A project saved as folder/project.rtvr with the given input settings (XML elements).
std::unique_ptr<TwObjectProject> makeProject(const QString& folder, const QString& input,
                                             const QString& root = QStringLiteral("<basepath>.</basepath>"))
{
    // The root settings stand beside the input element, not inside it: base path and movie file
    // belong to the object. Both markers are filled by one arg() call, so a "%1" within the first
    // text would not be replaced again.
    const QString xml = QStringLiteral("<rotavueconfig><object>%1<input>%2</input></object></rotavueconfig>")
                            .arg(root, input);
    QFile file(QDir(folder).filePath(QStringLiteral("project.rtvr")));
    // write() runs only if the file opened, and gives -1 on failure. Either failure yields a null
    // project, which the tests must check before they use it.
    if (!file.open(QIODevice::WriteOnly) || file.write(xml.toUtf8()) < 0)
        return nullptr;
    // Closing writes out what is still buffered. Without it load(), which opens the file by name,
    // could read an incomplete project.
    file.close();
    auto project = std::make_unique<TwObjectProject>();
    // load() reports success with 0, so a nonzero result means that there is no usable project.
    if (project->load(file.fileName(), nullptr) != 0)
        return nullptr;
    return project;
}

// The preview's rows as "caption name", the name as the label shows it.
QStringList previewRows(const QLabel* label)
{
    QStringList rows;
    // The lazy captures keep each match within one table row; greedy ones would run on to the last
    // row of the label. A dot also matches line breaks, so a caption or name of several lines is
    // still found.
    static const QRegularExpression row(QStringLiteral("<tr><td>(.*?)</td>\\n<td><b>(.*?)</b></td>\\n</tr>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    auto it = row.globalMatch(label->text());
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Going through a document fragment turns entities back into characters and drops real
        // tags. An escaped "&lt;b&gt;x" reads "<b>x" again, while an unescaped one would read "x"
        // and fail the comparison.
        rows << QTextDocumentFragment::fromHtml(match.captured(1)).toPlainText() + QLatin1Char(' ') +
                    QTextDocumentFragment::fromHtml(match.captured(2)).toPlainText();
    }
    return rows;
}

// The cells of the project whose picture is not there, by name.
QStringList missingPictures(const TwObjectProject& project)
{
    QStringList missing;
    for (const TwObjectImagePtr& cell : project.images()) {
        // The empty name is tested first, so the result does not depend on the path that
        // absoluteFilename() gives for it. A relative path would be looked up from the current
        // working folder, which typedPathOfAnUnsavedProject() changes on purpose.
        if (cell->fileName().isEmpty() || !QFileInfo::exists(cell->absoluteFilename()))
            missing.append(cell->fileName().isEmpty() ? QStringLiteral("<no name>") : cell->fileName());
    }
    return missing;
}

} // namespace

// Each test builds a project file, opens the dialog on it without showing it, and clicks the
// dialog's real buttons. Boxes and pickers end in the handler set by initTestCase(), which records
// the request and hands out the next prepared answer, so no test waits for a user.
class TestInputDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void okWritesAndCancelKeeps_data();
    void okWritesAndCancelKeeps();
    void controlsOfEachType_data();
    void controlsOfEachType();
    void preview_data();
    void preview();
    void testPattern_data();
    void testPattern();
    void tooLargeGridIsRefused();
    void movieFile_data();
    void movieFile();
    void basePath_data();
    void basePath();
    void chosenFolderAcrossALink_data();
    void chosenFolderAcrossALink();
    void typedPathOfAnUnsavedProject();

private:
    // Shared by the tests that need nothing but a project file; makeProject() overwrites the same
    // file each time. Tests that also need pictures or other folders make a temporary folder of
    // their own.
    QTemporaryDir m_temp;
    // The requests since the last init(), in the order they came. Tests compare the size as well,
    // so an unexpected extra box fails them.
    QList<TwPrompt::Request> m_asked;
    // Answers for the requests to come, taken from the front. A test must queue them before the
    // click, because the handler is asked during it.
    QList<TwPrompt::Answer> m_answers;
    // Declared last and so destroyed first: the handler captures this object and writes to the two
    // lists above.
    std::unique_ptr<TwPromptHandlerScope> m_prompts;
};

void TestInputDialog::initTestCase()
{
    // Makes QStandardPaths name test folders instead of the user's own for the rest of this
    // process.
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    initProjectEnumTables();
    QVERIFY(m_temp.isValid());
    m_prompts = std::make_unique<TwPromptHandlerScope>([this](const TwPrompt::Request& request) {
        m_asked.append(request);
        // With nothing queued the request counts as cancelled. The cancel rows of the picker tests
        // rely on this, and so do the message boxes, for which no test prepares an answer.
        return m_answers.isEmpty() ? TwPrompt::Answer::cancelled() : m_answers.takeFirst();
    });
}

void TestInputDialog::init()
{
    // init() runs before each data row too. The "general/lastpath" that basePath() stores would
    // otherwise carry over into the rows and tests that follow.
    QSettings().clear();
    m_asked.clear();
    m_answers.clear();
}

void TestInputDialog::okWritesAndCancelKeeps_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK writes the settings") << true;
    QTest::newRow("Cancel writes nothing") << false;
}

void TestInputDialog::okWritesAndCancelKeeps()
{
    QFETCH(bool, ok);

    auto project = makeProject(m_temp.path(), QStringLiteral("<type>images</type><columns>12</columns>"));
    QVERIFY(project);
    // Taken before the dialog exists, so that a change made while the dialog fills its fields
    // would show up too.
    const QString before = project->toXml();
    DialogObjectInput dialog(project.get(), nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Input"));
    QVERIFY(dialog.minimumWidth() >= 500);
    // Filled from the configuration, defaults where it has nothing.
    QCOMPARE(dialog.typeComboBox()->currentText(), QStringLiteral("Individual Images"));
    QCOMPARE(dialog.columnsSpinBox()->value(), 12);
    QCOMPARE(dialog.rowsSpinBox()->value(), 1);
    QCOMPARE(dialog.patternEdit()->text(), QLatin1String(kDefaultPattern));
    QCOMPARE(dialog.basePathEdit()->text(), QStringLiteral("."));

    // The entry is found by the type number it carries, not by its position: Image Sequence is
    // type 3 but stands at index 1.
    dialog.typeComboBox()->setCurrentIndex(dialog.typeComboBox()->findData(3));
    dialog.columnsSpinBox()->setValue(24);
    dialog.rowsSpinBox()->setValue(3);
    dialog.patternEdit()->setText(QStringLiteral("'shot' + column + '.jpg'"));
    dialog.basePathEdit()->setText(QStringLiteral("shots"));
    dialog.movieFileEdit()->setText(QStringLiteral("movie.mov"));
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // The click goes through the dialog's own connections, as a user's would. Calling accept()
    // directly could pass by what the OK button does first.
    dialog.buttonBox()->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    QCOMPARE(accepted.count(), ok ? 1 : 0);

    RtvConfigObject* root = project->configuration();
    // The type and five fields were changed above, so equal XML shows that none of them leaked
    // out. The modified flag is checked apart from it, since writing a value and putting it back
    // would leave the same XML.
    if (!ok) {
        QCOMPARE(project->toXml(), before);
        QVERIFY(!project->isModified());
        return;
    }
    QCOMPARE(root->input->inputType(), 3);
    QCOMPARE(root->input->columns(), 24);
    QCOMPARE(root->input->rows(), 3);
    // The test leaves the states box alone, so this is the default of one state passing through
    // OK.
    QCOMPARE(root->input->states(), 1);
    QCOMPARE(root->input->sequencePattern(), QStringLiteral("'shot' + column + '.jpg'"));
    QCOMPARE(root->basePath(), QStringLiteral("shots"));
    QCOMPARE(root->filename(), QStringLiteral("movie.mov"));
}

void TestInputDialog::controlsOfEachType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("shown");   // the combo box's text
    QTest::addColumn<int>("inputType");   // the dialog's type
    QTest::addColumn<QString>("visible"); // "h" hint and light-table button, "s" sequence and location, "m" movie

    QTest::newRow("individual images") << "images" << "Individual Images" << 0 << "h";
    QTest::newRow("image sequence") << "sequence" << "Image Sequence" << 3 << "s";
    QTest::newRow("QuickTime VR") << "qtvr" << "QuickTime VR" << 2 << "m";
    // A strip has no entry, so the combo box shows no text and the dialog works as type 0. The
    // project's own number for a strip is 1, which the last check of the test needs.
    QTest::newRow("image strip: no entry, the controls of images") << "strip" << "" << 0 << "h";
}

void TestInputDialog::controlsOfEachType()
{
    QFETCH(QString, type);
    QFETCH(QString, shown);
    QFETCH(int, inputType);
    QFETCH(QString, visible);

    auto project = makeProject(m_temp.path(), QStringLiteral("<type>%1</type>").arg(type));
    QVERIFY(project);
    DialogObjectInput dialog(project.get(), nullptr);
    QCOMPARE(dialog.typeComboBox()->count(), 3);
    QCOMPARE(dialog.typeComboBox()->itemText(1), QStringLiteral("Image Sequence"));
    QCOMPARE(dialog.typeComboBox()->currentText(), shown);
    QCOMPARE(dialog.inputType(), inputType);
    // The dialog is never shown, so isVisible() would be false for each control. isHidden() tells
    // the control's own state without regard to its parent.
    QCOMPARE(!dialog.hintLabel()->isHidden(), visible.contains(QLatin1Char('h')));
    QCOMPARE(!dialog.lightTableButton()->isHidden(), visible.contains(QLatin1Char('h')));
    QCOMPARE(!dialog.sequenceGroup()->isHidden(), visible.contains(QLatin1Char('s')));
    QCOMPARE(!dialog.locationGroup()->isHidden(), visible.contains(QLatin1Char('s')));
    QCOMPARE(!dialog.movieGroup()->isHidden(), visible.contains(QLatin1Char('m')));
    QVERIFY(!dialog.inputGroup()->isHidden());

    // OK keeps a type the window does not offer.
    dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
    // A strip must come back as 1 although inputType() said 0. Writing the dialog's type without a
    // look at the stored one would turn the strip into individual images.
    QCOMPARE(project->configuration()->input->inputType(), type == QLatin1String("strip") ? 1 : inputType);
}

void TestInputDialog::preview_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("states");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("preview");

    const QString pattern = QLatin1String(kDefaultPattern);
    // Two lines are enough for one row: the first cell and the last column, 24 - 1 = 23. Lines for
    // a last row or state would repeat a cell already shown.
    QTest::newRow("24 columns") << 24 << 1 << 1 << pattern
                                << QStringList{"Column 0, Row 0: image_0_0.jpg", "Column 23, Row 0: image_0_23.jpg"};
    QTest::newRow("one cell") << 1 << 1 << 1 << pattern << QStringList{"Column 0, Row 0: image_0_0.jpg"};
    // With a single column the line for the last column is left out, and the last row, 3 - 1 = 2,
    // follows the first cell directly.
    QTest::newRow("one column, three rows") << 1 << 3 << 1 << pattern
                                            << QStringList{"Column 0, Row 0: image_0_0.jpg",
                                                           "Column 0, Row 2: image_2_0.jpg"};
    // Each line moves one more index to its end: column 2, then row 1, then state 1. The last cell
    // of this 3 x 2 x 2 grid is therefore "1_1_2.png", and its caption is the one that names a
    // state.
    QTest::newRow("columns, rows and states")
        << 3 << 2 << 2 << QStringLiteral("state + '_' + row + '_' + column + '.png'")
        << QStringList{"Column 0, Row 0: 0_0_0.png", "Column 2, Row 0: 0_0_2.png", "Column 2, Row 1: 0_1_2.png",
                       "Column 2, Row 1, State 1: 1_1_2.png"};
    QTest::newRow("markup in the result is text") << 1 << 1 << 1 << QStringLiteral("'<b>x</b> & <i>y'")
                                                  << QStringList{"Column 0, Row 0: <b>x</b> & <i>y"};
    // The pattern uses a name that is not defined. The error text takes the place of the file
    // name, and the caption in front of it stays.
    QTest::newRow("script error shows the error") << 1 << 1 << 1 << QStringLiteral("nothing")
                                                  << QStringList{"Column 0, Row 0: ReferenceError: Can't find "
                                                                 "variable: nothing"};
}

void TestInputDialog::preview()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, states);
    QFETCH(QString, pattern);
    QFETCH(QStringList, preview);

    auto project = makeProject(m_temp.path(), QStringLiteral("<type>sequence</type>"));
    QVERIFY(project);
    DialogObjectInput dialog(project.get(), nullptr);
    QCOMPARE(dialog.previewLabel()->textFormat(), Qt::RichText);
    dialog.patternEdit()->setText(pattern);
    // setText() does not emit editingFinished; that comes with Return or when the field loses
    // focus. The test emits it in the user's place, so that the preview follows the new pattern.
    emit dialog.patternEdit()->editingFinished();
    dialog.columnsSpinBox()->setValue(columns);
    dialog.rowsSpinBox()->setValue(rows);
    dialog.statesSpinBox()->setValue(states);
    QCOMPARE(previewRows(dialog.previewLabel()), preview);
    // Nothing of the markup reaches the label as markup.
    QVERIFY(!dialog.previewLabel()->text().contains(QLatin1String("<i>")));
}

void TestInputDialog::testPattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QSize>("grid"); // columns x rows
    QTest::addColumn<int>("states");
    QTest::addColumn<QStringList>("files"); // made in the folder "shots"
    QTest::addColumn<int>("kind");          // of the box
    QTest::addColumn<QString>("message");   // "%1" stands for the shots folder

    const QString pattern = QLatin1String(kDefaultPattern);
    // The kinds travel as int, a type that the data table takes without any registration.
    const int information = int(TwPrompt::Kind::Information);
    const int warning = int(TwPrompt::Kind::Warning);
    QTest::newRow("all found") << pattern << QSize(2, 2) << 1
                               << QStringList{"image_0_0.jpg", "image_0_1.jpg", "image_1_0.jpg", "image_1_1.jpg"}
                               << information << "All files found!";
    // Files 0_2, 1_0 and 1_2 are missing. The expected message names 0_2, so the search finishes
    // row 0 before it starts on row 1; going column by column it would have met 1_0 first.
    QTest::newRow("first missing in row order") << pattern << QSize(3, 2) << 1
                                                << QStringList{"image_0_0.jpg", "image_0_1.jpg", "image_1_1.jpg"}
                                                << warning << "File '%1/image_0_2.jpg' not found!";
    QTest::newRow("states last") << QStringLiteral("state + '_' + row + '_' + column + '.jpg'") << QSize(1, 2) << 2
                                 << QStringList{"0_0_0.jpg", "1_0_0.jpg"} << warning << "File '%1/0_1_0.jpg' not found!";
    // Column 0 gives "a0.jpg", which does not exist, and column 1 would loop. Getting "a0.jpg" as
    // the answer shows that the search ended before it worked out the second name.
    QTest::newRow("no name after the first missing file is evaluated")
        << QStringLiteral("column == 1 ? %1 : 'a' + column + '.jpg'").arg(QLatin1String(kLoop)) << QSize(2, 1) << 1
        << QStringList() << warning << "File '%1/a0.jpg' not found!";
    // Here "a0.jpg" exists, so the search goes on to column 1 and runs the loop. "stopped" is a
    // mark for testPattern(), not the text of the box.
    QTest::newRow("a looping pattern is stopped")
        << QStringLiteral("column == 1 ? %1 : 'a' + column + '.jpg'").arg(QLatin1String(kLoop)) << QSize(2, 1) << 1
        << QStringList{"a0.jpg"} << warning << "stopped";
}

void TestInputDialog::testPattern()
{
    QFETCH(QString, pattern);
    QFETCH(QSize, grid);
    QFETCH(int, states);
    QFETCH(QStringList, files);
    QFETCH(int, kind);
    QFETCH(QString, message);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString shots = temp.filePath(QStringLiteral("shots"));
    QVERIFY(QDir().mkpath(shots));
    for (const QString& name : files)
        QVERIFY(LightTableTest::writePicture(QDir(shots).filePath(name), QSize(2, 2)));
    // An image project: the base path typed counts for the sequence the dialog sets up.
    auto project = makeProject(temp.path(), QStringLiteral("<type>images</type>"));
    QVERIFY(project);
    const QString before = project->toXml();
    DialogObjectInput dialog(project.get(), nullptr);
    // The project file still says images. The dialog has to test with the type, path and pattern
    // in its fields, none of which has been written to the project.
    dialog.typeComboBox()->setCurrentIndex(dialog.typeComboBox()->findData(3));
    dialog.basePathEdit()->setText(QStringLiteral("shots"));
    dialog.patternEdit()->setText(pattern);
    dialog.columnsSpinBox()->setValue(grid.width());
    dialog.rowsSpinBox()->setValue(grid.height());
    dialog.statesSpinBox()->setValue(states);

    dialog.testPatternButton()->click();
    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(int(m_asked.first().kind), kind);
    QCOMPARE(m_asked.first().title, QStringLiteral("Test Pattern"));
    // For the loop a text that contains "stop" is enough, and QVERIFY2 prints the real one on
    // failure. The other rows compare the whole message, with the shots folder put in as the
    // system writes paths.
    if (message == QLatin1String("stopped"))
        QVERIFY2(m_asked.first().text.contains(QLatin1String("stop")), qPrintable(m_asked.first().text));
    else
        QCOMPARE(m_asked.first().text, message.arg(QDir::toNativeSeparators(shots)));
    // The configuration is as it was: the typed base path and type were only borrowed.
    QCOMPARE(project->toXml(), before);
    // Lending the typed values to the project and taking them back can leave equal XML and still
    // mark the project as changed, so the flag is checked too.
    QVERIFY(!project->isModified());
}

void TestInputDialog::tooLargeGridIsRefused()
{
    auto project = makeProject(m_temp.path(), QStringLiteral("<type>sequence</type>"));
    QVERIFY(project);
    const QString before = project->toXml();
    DialogObjectInput dialog(project.get(), nullptr);
    // 9999 x 9999 is 99,980,001 images, far above the limit of 262,144. Both numbers must lie
    // within the ranges of the spin boxes, since setValue() would otherwise clamp them and the
    // message would name others.
    dialog.columnsSpinBox()->setValue(9999);
    dialog.rowsSpinBox()->setValue(9999);
    QSignalSpy accepted(&dialog, &QDialog::accepted);

    dialog.testPatternButton()->click();
    dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
    // One warning for each button: Test Pattern and OK both have to check the size.
    QCOMPARE(m_asked.size(), 2);
    for (const TwPrompt::Request& request : qAsConst(m_asked)) {
        QCOMPARE(request.kind, TwPrompt::Kind::Warning);
        QCOMPARE(request.text, QStringLiteral("A grid of 9999 x 9999 x 1 images is too large: a project holds at "
                                              "most 262144 images."));
    }
    // A refused OK does not accept the dialog, so the user can correct the numbers, and nothing of
    // the grid has reached the project.
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(project->toXml(), before);
}

void TestInputDialog::movieFile_data()
{
    QTest::addColumn<QString>("chosen"); // empty: the dialog is cancelled
    QTest::addColumn<QString>("field");

    QTest::newRow("a movie chosen") << "/movies/new.mov" << "/movies/new.mov";
    QTest::newRow("cancelled: the field keeps its file") << "" << "old.mov";
}

void TestInputDialog::movieFile()
{
    QFETCH(QString, chosen);
    QFETCH(QString, field);

    auto project = makeProject(m_temp.path(), QStringLiteral("<type>qtvr</type>"),
                               QStringLiteral("<filename>old.mov</filename>"));
    QVERIFY(project);
    DialogObjectInput dialog(project.get(), nullptr);
    QCOMPARE(dialog.movieFileEdit()->text(), QStringLiteral("old.mov"));
    if (!chosen.isEmpty())
        m_answers << TwPrompt::Answer::withFiles({chosen});
    QPushButton* open = nullptr;
    // The test reaches the picker's button through its group and keeps the last one found. It
    // therefore relies on the group having no other button.
    for (QPushButton* button : dialog.movieGroup()->findChildren<QPushButton*>())
        open = button;
    QVERIFY(open);
    open->click();

    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(m_asked.first().kind, TwPrompt::Kind::OpenFile);
    QCOMPARE(m_asked.first().title, QStringLiteral("QTVR File"));
    QCOMPARE(m_asked.first().filter, QStringLiteral("QuickTime Object Movie (*.mov)"));
    // The stored name is relative, so the picker starts at its place beside the project file, not
    // at the process's working folder.
    QCOMPARE(m_asked.first().folder, QDir(m_temp.path()).filePath(QStringLiteral("old.mov")));
    QCOMPARE(dialog.movieFileEdit()->text(), QDir::toNativeSeparators(field));
}

void TestInputDialog::basePath_data()
{
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("stored");  // the base path in the project
    QTest::addColumn<QString>("chosen");  // relative to the temporary folder; empty: cancelled
    QTest::addColumn<QString>("start");   // where the dialog starts, relative to the temporary folder
    QTest::addColumn<QString>("field");   // "%1" stands for the temporary folder

    QTest::newRow("folder beside the project: relative") << true << "." << "shots" << "." << "shots";
    QTest::newRow("the project's folder") << true << "shots" << "." << "shots" << ".";
    // The base path is "shots" when "others" is picked. The field must read "others", not
    // "../others", because it is resolved from the project's folder and not from the former base.
    QTest::newRow("from another base: still relative to the project")
        << true << "shots" << "others" << "shots" << "others";
    // The folder lies outside the project's folder, two levels up, so the field holds the full
    // path instead of one that climbs with "..".
    QTest::newRow("folder far away: absolute") << true << "shots" << "../../far" << "shots" << "%1/../../far";
    QTest::newRow("cancelled: unchanged") << true << "shots" << "" << "shots" << "shots";
    // Without a project file there is no folder that a relative path could start from, so the
    // picked folder is stored in full. The picker starts at the last folder from the settings.
    QTest::newRow("unsaved project starts at the last folder") << false << "." << "shots" << "last"
                                                               << "%1/shots";
}

void TestInputDialog::basePath()
{
    QFETCH(bool, saved);
    QFETCH(QString, stored);
    QFETCH(QString, chosen);
    QFETCH(QString, start);
    QFETCH(QString, field);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QDir folder(temp.path());
    // Set for the saved projects as well. Their rows expect the current base path as the start, so
    // a picker that preferred the last folder would fail there.
    QSettings().setValue(QStringLiteral("general/lastpath"), folder.filePath(QStringLiteral("last")));
    auto project = makeProject(temp.path(), QStringLiteral("<type>sequence</type>"),
                               QStringLiteral("<basepath>%1</basepath>").arg(stored));
    QVERIFY(project);
    if (!saved)
        project->setProjectFile(QString());
    DialogObjectInput dialog(project.get(), nullptr);
    // A picker returns a path without "..", so the prepared answer is cleaned in the same way:
    // from /tmp/x, "../../far" becomes "/far".
    if (!chosen.isEmpty())
        m_answers << TwPrompt::Answer::withFiles({QDir::cleanPath(folder.filePath(chosen))});
    QPushButton* open = nullptr;
    for (QPushButton* button : dialog.locationGroup()->findChildren<QPushButton*>())
        open = button;
    QVERIFY(open);
    open->click();

    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(m_asked.first().kind, TwPrompt::Kind::Folder);
    QCOMPARE(m_asked.first().title, QStringLiteral("Base Path"));
    QCOMPARE(QDir::cleanPath(m_asked.first().folder), QDir::cleanPath(folder.filePath(start)));
    QCOMPARE(dialog.basePathEdit()->text(), QDir::toNativeSeparators(QDir::cleanPath(field.arg(temp.path()))));
    // The picked folder is where the pattern's names are looked for after OK.
    if (!chosen.isEmpty() && saved) {
        // Relative or absolute, the text in the field must lead to the picked folder once it is
        // stored. This is left out for the unsaved project.
        dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(QDir::cleanPath(project->basePath(true)), QDir::cleanPath(folder.filePath(chosen)));
    }
}

void TestInputDialog::chosenFolderAcrossALink_data()
{
    QTest::addColumn<QString>("chosen");  // below the temporary folder
    QTest::addColumn<QString>("field");   // "%1" stands for the temporary folder

    // The project lies in "link", which leads to real/sub.
    QTest::newRow("beside where the project really lies: absolute") << "real/shots" << "%1/real/shots";
    // The folder lies below the project's real folder, so "shots" is right through "link" and
    // through "real/sub" alike.
    QTest::newRow("inside the linked folder: relative") << "real/sub/shots" << "shots";
    // As text "link/../shots" would fit, but the file system would look in "real/shots". The full
    // path is expected here too.
    QTest::newRow("beside the link: absolute") << "shots" << "%1/shots";
}

void TestInputDialog::chosenFolderAcrossALink()
{
    QFETCH(QString, chosen);
    QFETCH(QString, field);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // The temporary folder may itself lie behind a link. Resolving it first keeps the path
    // comparisons below from failing for that reason.
    const QString root = QDir(temp.path()).canonicalPath();
    const QString folder = root + QLatin1Char('/') + chosen;
    QVERIFY(QDir().mkpath(folder));
    // The link's target must exist before the project file is written through the link. In the row
    // with "real/shots" nothing else creates it; in the others mkpath() is content with a folder
    // already there.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/real/sub")));
    QVERIFY(QFile::link(root + QStringLiteral("/real/sub"), root + QStringLiteral("/link")));
    auto project = makeProject(root + QStringLiteral("/link"), QStringLiteral("<type>sequence</type>"));
    QVERIFY(project);
    DialogObjectInput dialog(project.get(), nullptr);
    // The answer uses the real path while the project was loaded through the link, so the dialog
    // has to recognise both as the same place.
    m_answers << TwPrompt::Answer::withFiles({folder});
    for (QPushButton* button : dialog.locationGroup()->findChildren<QPushButton*>())
        button->click();
    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(dialog.basePathEdit()->text(), QDir::toNativeSeparators(field.replace(QLatin1String("%1"), root)));
    dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
    // Given no new name, the project is saved to the file it was loaded from. The loop below
    // depends on that, since it reads the stored base path again.
    QCOMPARE(project->save(QString(), nullptr), 0);

    // The project finds the folder under either name of its file.
    for (const QString& file :
         {root + QStringLiteral("/link/project.rtvr"), root + QStringLiteral("/real/sub/project.rtvr")}) {
        TwObjectProject reopened;
        QCOMPARE(reopened.load(file, nullptr), 0);
        // canonicalFilePath() is empty for a path that does not exist, so a base path that leads
        // nowhere fails here as well as one that leads to another folder.
        QCOMPARE(QFileInfo(reopened.basePath(true)).canonicalFilePath(), folder);
    }
}

void TestInputDialog::typedPathOfAnUnsavedProject()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // The pictures lie in home/Pictures/mug and the project will lie in home/Projects. The typed
    // "Pictures/mug" is thus right from home, but from the project's folder it would mean
    // home/Projects/Pictures/mug, which is not there.
    const QString home = QDir(temp.path()).canonicalPath() + QStringLiteral("/home");
    const QString pictures = home + QStringLiteral("/Pictures/mug");
    for (const char* name : {"image_0_0.jpg", "image_0_1.jpg", "image_1_0.jpg", "image_1_1.jpg"})
        QVERIFY(LightTableTest::writePicture(pictures + QLatin1Char('/') + QLatin1String(name), QSize(2, 2)));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/Projects")));
    const QString file = home + QStringLiteral("/Projects/mug.rtvr");
    auto project = makeProject(temp.path(), QStringLiteral("<type>images</type>"));
    QVERIFY(project);
    project->setProjectFile(QString());

    {
        // The dialog must be used while home is the working folder, as that is what gives the
        // typed relative path its meaning. The block ends this object before the next working
        // folder is entered.
        const WorkingFolder inHome(home);
        QVERIFY(inHome.entered());
        DialogObjectInput dialog(project.get(), nullptr);
        dialog.typeComboBox()->setCurrentIndex(dialog.typeComboBox()->findData(3));
        dialog.basePathEdit()->setText(QStringLiteral("Pictures/mug"));
        dialog.patternEdit()->setText(QLatin1String(kDefaultPattern));
        dialog.columnsSpinBox()->setValue(2);
        dialog.rowsSpinBox()->setValue(2);
        dialog.testPatternButton()->click();
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked.first().text, QStringLiteral("All files found!"));
        dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
        // The project window builds the grid again once the window is accepted.
        project->loadImagesFromConfig();
        QCOMPARE(missingPictures(*project), QStringList());
        // Saved while home is still the working folder. This is the step at which a base path kept
        // just as typed would lose its meaning, because the project now has a folder of its own.
        QCOMPARE(project->save(file, nullptr), 0);
    }

    // Opened again from another working folder: the pictures Test Pattern found, and Test
    // Pattern finds them again.
    m_asked.clear();
    const WorkingFolder elsewhere(temp.path());
    QVERIFY(elsewhere.entered());
    TwObjectProject reopened;
    QCOMPARE(reopened.load(file, nullptr), 0);
    QCOMPARE(missingPictures(reopened), QStringList());
    DialogObjectInput dialog(&reopened, nullptr);
    // Nothing is typed into this dialog: type, grid, pattern and base path all come from the
    // reopened file.
    dialog.testPatternButton()->click();
    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(m_asked.first().text, QStringLiteral("All files found!"));
}

// Supplies main() with an application object, which the widgets need. The moc file has to follow
// the class, because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestInputDialog)
#include "tst_inputdialog.moc"

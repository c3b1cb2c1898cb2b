// The project window's input and light-table windows: one of each at a time, OK and Cancel of the
// light table (the grid written into the configuration, or brought back from it), the input
// rebuilding the grid, its "Open Light Table" accepting first, and a new project closing both.
#include "spindora/capture/DialogObjectInput.h"
#include "spindora/capture/DialogObjectLightTable.h"
#include "spindora/capture/ObjectLightTable.h"
#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectInput.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/DialogObjectUserdata.h"
#include "spindora/ui/DialogObjectViewingParameter.h"
#include "spindora/ui/ObjectMainWindow.h"
#include "spindora/ui/convert/DialogObjectConvert.h"
#include "spindora/ui/hotspots/DialogObjectHotspot.h"
#include "spindora/ui/imageprocessing/DialogImageProcessing.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Q_INIT_RESOURCE declares the resource's init function in the scope where it expands, so it must
// not be used inside a namespace. That is why this helper stands before the anonymous one.
static void initCoreResources()
{
    Q_INIT_RESOURCE(core);
}

namespace {

// The file names of the grid, "-" for an empty cell.
QString names(const TwObjectProject& project)
{
    // Each cell gives one word in grid order, and an empty cell keeps its place as "-". A picture
    // that moved to another cell therefore changes the string, even when the set of pictures is
    // the same.
    QStringList words;
    for (const TwObjectImagePtr& cell : project.images())
        words << (cell->isEmpty() ? QStringLiteral("-") : cell->fileName());
    return words.join(QLatin1Char(' '));
}

// The file names the configuration lists, in its order.
QString configuredNames(const TwObjectProject& project)
{
    // An empty name becomes "-" as in names(), so the two strings can be compared directly to tell
    // whether grid and configuration agree.
    QStringList words;
    for (const RtvConfigObjectInputImage* image : project.configuration()->input->images->images)
        words << (image->filename().isEmpty() ? QStringLiteral("-") : image->filename());
    return words.join(QLatin1Char(' '));
}

// Counts the posted events it receives: one arrives only where someone processes events.
class EventCounter : public QObject {
public:
    int count = 0;

protected:
    // QObject::event() hands events of type QEvent::User and above to customEvent(), so only the
    // probe's own event counts here, not timers or deferred deletes.
    void customEvent(QEvent*) override { ++count; }
};

// A cache key belongs to one image's data: a thumbnail made again gets a new key even if its
// pixels are the same. Comparing keys thus shows renewal, not a change of content.
QVector<qint64> thumbnailKeys(const TwObjectProject& project)
{
    QVector<qint64> keys;
    for (const TwObjectImagePtr& cell : project.images())
        keys << cell->thumbnail().cacheKey();
    return keys;
}

} // namespace

class TestMainWindowDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void lightTableOkAndCancel_data();
    void lightTableOkAndCancel();
    void inputRebuildsTheGrid();
    void openLightTableFromInputAcceptsFirst_data();
    void openLightTableFromInputAcceptsFirst();
    void newProjectClosesTheWindows();
    void closingProcessesNoEventsWhileTheWindowGoes_data();
    void closingProcessesNoEventsWhileTheWindowGoes();

private:
    // The handler appends here for the whole run, so a test that counts prompts has to clear the
    // list first.
    QList<TwPrompt::Request> m_asked;
    std::unique_ptr<TwPromptHandlerScope> m_prompts;
};

void TestMainWindowDialogs::initTestCase()
{
    // Switched on before any settings or window exist, so that standard locations looked up later
    // are the test ones and not the user's own.
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    initCoreResources();
    initProjectEnumTables();
    // No window waits for an answer.
    m_prompts = std::make_unique<TwPromptHandlerScope>([this](const TwPrompt::Request& request) {
        m_asked.append(request);
        // The edits of these tests are thrown away when a window closes or starts a new project.
        if (request.kind == TwPrompt::Kind::Question)
            return TwPrompt::Answer::withButton(QMessageBox::Discard);
        return TwPrompt::Answer::cancelled();
    });
}

void TestMainWindowDialogs::lightTableOkAndCancel_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK writes the grid into the configuration") << true;
    QTest::newRow("Cancel brings the grid back") << false;
}

void TestMainWindowDialogs::lightTableOkAndCancel()
{
    QFETCH(bool, ok);

    // Made on the heap because close() at the end of the test deletes the window, which the guard
    // then shows. A window on the stack must not be closed that way.
    auto* window = new ObjectMainWindow;
    QPointer<ObjectMainWindow> guard(window);
    TwObjectProject* project = window->project();
    QCOMPARE(project->columns(), 12);
    for (int i = 0; i < 4; ++i)
        project->imageAt(i)->setFileName(QStringLiteral("shot%1.jpg").arg(i));
    const QString before = names(*project);

    window->openLightTable();
    QPointer<DialogObjectLightTable> dialog = window->lightTableDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // The grid was written first.
    QCOMPARE(configuredNames(*project), before);
    window->openLightTable();
    // The second call has to bring back the window already open. A second light table would be
    // another pointer.
    QCOMPARE(window->lightTableDialog(), dialog.data());

    // Two pictures into the spare images.
    project->imageAt(1)->setSelected(true);
    project->imageAt(2)->setSelected(true);
    // Delete takes the selected cells 1 and 2 out and the rest closes up to the left: "shot0 shot1
    // shot2 shot3 -" becomes "shot0 shot3 -".
    QTest::keyClick(dialog->lightTable(), Qt::Key_Delete);
    const QString edited = names(*project);
    QVERIFY(edited.startsWith(QLatin1String("shot0.jpg shot3.jpg -")));

    dialog->buttonBox()->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    // The window is deleted only once the event loop runs, so this waits instead of checking at
    // once.
    QTRY_VERIFY(!dialog);
    QVERIFY(!window->lightTableDialog());
    QCOMPARE(names(*project), ok ? edited : before);
    QCOMPARE(configuredNames(*project), ok ? edited : before);
    // The project points to the light table's spare images while that window is open. The pointer
    // must be cleared with the window, or it would refer to a deleted object.
    QCOMPARE(project->spareProject(), nullptr);
    window->close();
    QTRY_VERIFY(!guard);
}

void TestMainWindowDialogs::inputRebuildsTheGrid()
{
    ObjectMainWindow window;
    TwObjectProject* project = window.project();
    window.openInput();
    QPointer<DialogObjectInput> dialog = window.inputDialog();
    QVERIFY(dialog);
    window.openInput();
    QCOMPARE(window.inputDialog(), dialog.data());

    // The type is looked up by its item data, not its position, so the order of the list may
    // change. If no item had the data 3, findData() would give -1 and clear the choice.
    dialog->typeComboBox()->setCurrentIndex(dialog->typeComboBox()->findData(3));
    dialog->columnsSpinBox()->setValue(3);
    dialog->rowsSpinBox()->setValue(2);
    dialog->patternEdit()->setText(QStringLiteral("'p' + row + column + '.jpg'"));
    dialog->basePathEdit()->setText(QStringLiteral("/shots"));
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    QTRY_VERIFY(!dialog);
    QVERIFY(!window.inputDialog());

    QCOMPARE(project->inputType(), 3);
    QCOMPARE(project->columns(), 3);
    QCOMPARE(project->rows(), 2);
    // Image 5 is the last of the 3 x 2 cells, row 1 and column 2 counted from 0. The pattern joins
    // the numbers as text, giving "p12.jpg" and not a sum, and the base path goes in front.
    QCOMPARE(project->imageAt(5)->fileName(), QStringLiteral("/shots/p12.jpg"));
}

void TestMainWindowDialogs::openLightTableFromInputAcceptsFirst_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("opens");
    QTest::newRow("accepted, then the light table") << 4 << 1 << true;
    // 9999 x 9999 asks for 99,980,001 cells. The input must refuse them with one prompt and stay
    // open, leaving the project at its 12 columns.
    QTest::newRow("a grid too large: neither") << 9999 << 9999 << false;
}

void TestMainWindowDialogs::openLightTableFromInputAcceptsFirst()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(bool, opens);

    ObjectMainWindow window;
    TwObjectProject* project = window.project();
    window.openInput();
    QPointer<DialogObjectInput> input = window.inputDialog();
    QVERIFY(input);
    // The spy records only signals sent after it is made, so it has to exist before the click.
    QSignalSpy accepted(input.data(), &QDialog::accepted);
    input->columnsSpinBox()->setValue(columns);
    input->rowsSpinBox()->setValue(rows);
    QVERIFY(input->lightTableButton()->isVisible());
    m_asked.clear();

    input->lightTableButton()->click();
    QCOMPARE(accepted.count(), opens ? 1 : 0);
    QCOMPARE(m_asked.size(), opens ? 0 : 1);
    if (!opens) {
        QVERIFY(!window.lightTableDialog());
        QVERIFY(input->isVisible());
        QCOMPARE(project->columns(), 12);
        return;
    }
    // The grid was rebuilt from the new settings before the light table opened over it.
    QCOMPARE(project->columns(), 4);
    QVERIFY(window.lightTableDialog());
    // The light table showing 4 columns and not 12 proves the order: had it opened before the
    // input was accepted, it would have started from the old grid.
    QCOMPARE(window.lightTableDialog()->columnsSpinBox()->value(), 4);
    QTRY_VERIFY(!input);
}

void TestMainWindowDialogs::newProjectClosesTheWindows()
{
    ObjectMainWindow window;
    window.openLightTable();
    window.openInput();
    QPointer<DialogObjectLightTable> lightTable = window.lightTableDialog();
    QPointer<DialogObjectInput> input = window.inputDialog();
    QVERIFY(lightTable && input);
    TwObjectProject* old = window.project();
    // This is the link that makes the order of closing matter: the project holds a pointer into
    // the light table while the window shows the project.
    QCOMPARE(old->spareProject(), lightTable->spareImages());

    // The windows go before the project they show.
    window.newProject();
    // Checked at once and not with QTRY: a deletion left to the event loop would let the windows
    // outlive the project they refer to. The pointer "old" must not be used from here on.
    QVERIFY(!lightTable);
    QVERIFY(!input);
    QVERIFY(!window.lightTableDialog());
    QVERIFY(window.project() != nullptr);
    QCOMPARE(window.project()->spareProject(), nullptr);
    window.openLightTable();
    QVERIFY(window.lightTableDialog());
}

void TestMainWindowDialogs::closingProcessesNoEventsWhileTheWindowGoes_data()
{
    // The kind is the key into the map of openers in the test. A name absent there would yield an
    // empty std::function, and calling that throws.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("renewsThumbnails");
    QTest::newRow("image processing") << QStringLiteral("imageprocessing") << true;
    QTest::newRow("light table") << QStringLiteral("lighttable") << false;
    QTest::newRow("input") << QStringLiteral("input") << false;
    QTest::newRow("user data") << QStringLiteral("userdata") << false;
    QTest::newRow("viewing parameters") << QStringLiteral("viewingparameter") << false;
    QTest::newRow("hotspots") << QStringLiteral("hotspot") << false;
    QTest::newRow("convert") << QStringLiteral("convert") << false;
}

// The project window's reaction to a window's destruction runs after the window is gone: an
// event still on its way to the window (the release of the Escape that closed it) must not reach
// it half destroyed. What the closing refreshes is refreshed all the same.
void TestMainWindowDialogs::closingProcessesNoEventsWhileTheWindowGoes()
{
    QFETCH(QString, kind);
    QFETCH(bool, renewsThumbnails);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ObjectMainWindow window;
    TwObjectProject* project = window.project();
    for (int i = 0; i < 2; ++i) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(i ? Qt::darkBlue : Qt::darkRed);
        const QString file = folder.filePath(QStringLiteral("shot%1.png").arg(i));
        QVERIFY(picture.save(file));
        project->imageAt(i)->setFileName(file);
    }
    // The thumbnails are made before any window opens, so both cells already have an image whose
    // key can be compared later.
    QVERIFY(project->updateThumbnails(nullptr));

    const QMap<QString, std::function<QDialog*()>> windows {
        {QStringLiteral("imageprocessing"), [&] { window.openImageProcessing(); return window.imageProcessingDialog(); }},
        {QStringLiteral("lighttable"), [&] { window.openLightTable(); return window.lightTableDialog(); }},
        {QStringLiteral("input"), [&] { window.openInput(); return window.inputDialog(); }},
        {QStringLiteral("userdata"), [&] { window.openUserdata(); return window.userDataDialog(); }},
        {QStringLiteral("viewingparameter"),
         [&] { window.openViewingParameter(); return window.viewingParameterDialog(); }},
        {QStringLiteral("hotspot"), [&] { window.openHotspot(); return window.hotspotDialog(); }},
        {QStringLiteral("convert"), [&] { window.openConvert(); return window.convertDialog(); }},
    };
    QPointer<QDialog> dialog = windows.value(kind)();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    if (auto* processing = qobject_cast<DialogImageProcessing*>(dialog.data()))
        QTRY_VERIFY(processing->cellLoads() > 0);
    // Taken only after the window is up and, for image processing, has loaded a cell, so that what
    // opening does to the thumbnails is not mistaken for the effect of closing.
    const QVector<qint64> before = thumbnailKeys(*project);

    // Closed as the close box closes it; what it does on its closing (before its deletion) runs now.
    dialog->close();
    // close() only queues the deletion. The window must still exist here, or the steps below would
    // observe nothing.
    QVERIFY(dialog);
    EventCounter probe;
    QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
    // Only deferred deletions are delivered by this call, so the probe's event stays queued. It
    // can arrive now only if code run by the window's destruction processes events itself, which
    // would make the count 1.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!dialog);
    QCOMPARE(probe.count, 0);

    if (renewsThumbnails) {
        // The refresh is put off until after the destruction, so it needs the event loop, which
        // QTRY runs.
        QTRY_VERIFY(thumbnailKeys(*project) != before);
        const QVector<qint64> after = thumbnailKeys(*project);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(after.at(i) != before.at(i));
            // A new key alone would also fit a thumbnail that was merely dropped, so the image
            // must be there too.
            QVERIFY(!project->imageAt(i)->thumbnail().isNull());
        }
    }
    // The probe does arrive once events are processed normally, which shows that the count of 0
    // above was not due to an event that could never be delivered.
    QTRY_COMPARE(probe.count, 1);
}

QTEST_MAIN(TestMainWindowDialogs)
#include "tst_mainwindowdialogs.moc"

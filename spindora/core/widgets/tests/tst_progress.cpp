/*
 * Tests TwProgress, the dialog that shows it on several lines, and what depends on the dialog's
 * lifetime. Operations report through a line taken from currentProgress, and nested ones through
 * subProgress. After start, a line also processes the application's events now and then, which is
 * how a click on Cancel or the closing of a window arrives in the middle of an operation. Much of
 * the code below therefore posts an event or sets a timer first, then drives a line and checks
 * what was delivered.
 */
#include "spindora/core/TwProgress.h"
#include "spindora/core/widgets/TwProgressDialog.h"
#include "spindora/core/widgets/TwPrompt.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Counts the posted events it receives: a posted event arrives only when someone processes the
// application's events, so the count tells whether a call did.
class EventCounter : public QObject {
public:
    int count = 0;
    // postEvent takes ownership of the event, which must therefore come from the heap, and returns
    // before delivery. QObject hands events of type User to customEvent once the queue is
    // processed.
    void post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }

protected:
    void customEvent(QEvent*) override { ++count; }
};

// A long operation as callers write them: null progress allowed, a value per item, a cancel
// check per item, -1 when cancelled. Runs for at most limitMs.
int walkItems(TwProgress* progress, int items, int limitMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    if (progress) {
        progress->setMaximum(items);
        progress->start();
    }
    // A run that reaches limitMs leaves the loop like a finished one and returns 0, so a test that
    // expects -1 fails instead of hanging.
    for (int i = 0; i < items && timer.elapsed() < limitMs; ++i) {
        if (progress) {
            progress->setValue(i);
            // The check comes after setValue because a dialog line may process events there: a
            // click on Cancel delivered by that call stops this same item. A cancelled run returns
            // without calling finish.
            if (progress->isCancelled())
                return -1;
        }
        // The pause gives the operation a duration: 1000000 items would need at least 200 seconds,
        // so such a run can end only by cancelling or by its time limit.
        QThread::usleep(200);
    }
    if (progress) {
        progress->setValue(items);
        progress->finish();
    }
    return 0;
}

// Returns null if the dialog has no button box or the box has no Cancel button; the caller checks
// before using it.
QPushButton* cancelButton(TwProgressDialog& dialog)
{
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    return buttons ? buttons->button(QDialogButtonBox::Cancel) : nullptr;
}

} // namespace

// QtTest runs each slot as a test, but a slot ending in _data only fills the table for the slot of
// the same name, which then runs once per row. QFETCH finds a column by its name, so the
// variable's name and type must match the addColumn call.
class TestProgress : public QObject {
    Q_OBJECT
private slots:
    void baseKeepsValuesSilently();
    void baseWritesTextAndErrorsToDebug();

    void barShowsPassesAndOffset_data();
    void barShowsPassesAndOffset();
    void labelShowsTitleAndText_data();
    void labelShowsTitleAndText();

    void subProgressChainsThroughTheLines();
    void nestedOperationsUseTheirOwnLines();
    void lineWithoutDialogActsLikeTheBase();

    void setValueProcessesEventsAtMostEvery100Ms();
    void noEventsBeforeTheFirstStart();

    void cancelFromInsideOperation_data();
    void cancelFromInsideOperation();
    void operationRunsWithAnyProgress_data();
    void operationRunsWithAnyProgress();

    void windowAppearsOnlyAfter100Ms();
    void closingHidesWithoutCancelling();
    void modality_data();
    void modality();
    void errorOnALineShowsAWarningBox();

    void closedWindowWaitsForItsOperation_data();
    void closedWindowWaitsForItsOperation();

    void runningDialogsAndTheirWindows();
    void whenGoneWaitsForTheOperationsCaller_data();
    void whenGoneWaitsForTheOperationsCaller();
};

void TestProgress::baseKeepsValuesSilently()
{
    TwProgress progress;
    QCOMPARE(progress.maximum(), 100);
    QCOMPARE(progress.value(), 0);
    QCOMPARE(progress.passCount(), 1);
    QCOMPARE(progress.offset(), 0);
    QVERIFY(!progress.isCancelled());
    QVERIFY(progress.text().isEmpty());
    QVERIFY(progress.title().isEmpty());
    QCOMPARE(progress.subProgress(), nullptr);

    progress.setValue(41);
    progress.increment();
    QCOMPARE(progress.value(), 42);
    progress.setCancelled(true);
    QVERIFY(progress.isCancelled());
    // In the base, start and finish leave the value alone: it is 42 before and after them.
    progress.start();
    progress.finish();
    QCOMPARE(progress.value(), 42);
}

void TestProgress::baseWritesTextAndErrorsToDebug()
{
    QLoggingCategory::setFilterRules(QStringLiteral("spindora.*.debug=true"));
    TwProgress progress;
    progress.setTitle(QStringLiteral("Export"));
    // ignoreMessage must come before the call that writes the message, and the test fails if the
    // message never arrives. The inner quotes belong to the expected output. The filter rule set
    // above is global to the process and stays in force after this test.
    QTest::ignoreMessage(QtDebugMsg, "\"Saving\"");
    progress.setText(QStringLiteral("Saving"));
    QCOMPARE(progress.text(), QStringLiteral("Saving"));
    QTest::ignoreMessage(QtDebugMsg, "\"Disk full\"");
    progress.error(QStringLiteral("Disk full"));
}

void TestProgress::barShowsPassesAndOffset_data()
{
    QTest::addColumn<int>("passCount");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("passCountAfterMaximum");
    QTest::addColumn<int>("barMaximum");
    QTest::addColumn<int>("barValue");

    QTest::newRow("one pass") << 1 << 100 << 0 << 42 << false << 100 << 42;
    // The bar covers all passes, 3 * 10 = 30, and the offset of the two finished passes is added
    // to the value: 20 + 5 = 25.
    QTest::newRow("third of three passes of ten") << 3 << 10 << 20 << 5 << false << 30 << 25;
    QTest::newRow("end of the last pass") << 3 << 10 << 20 << 10 << false << 30 << 30;
    QTest::newRow("pass count set after the maximum does not rescale") << 3 << 10 << 0 << 7 << true << 10 << 7;
    // 4 * 0x40000000 is 2 to the power of 32, which an int cannot hold, so the bar's maximum stops
    // at 0x7fffffff while the line's own maximum stays 0x40000000.
    QTest::newRow("product beyond int is capped") << 4 << 0x40000000 << 0 << 1 << false << 0x7fffffff << 1;
}

void TestProgress::barShowsPassesAndOffset()
{
    QFETCH(int, passCount);
    QFETCH(int, maximum);
    QFETCH(int, offset);
    QFETCH(int, value);
    QFETCH(bool, passCountAfterMaximum);
    QFETCH(int, barMaximum);
    QFETCH(int, barValue);

    TwProgressDialog dialog;
    TwProgressDialogSub* line = dialog.currentProgress();
    QVERIFY(line);
    // The order matters because the bar's range is worked out in setMaximum from the pass count
    // known at that moment. With 10 set first and 3 passes afterwards, the bar stays at 10.
    if (passCountAfterMaximum) {
        line->setMaximum(maximum);
        line->setPassCount(passCount);
    } else {
        line->setPassCount(passCount);
        line->setMaximum(maximum);
    }
    line->setOffset(offset);
    // The last step is left to increment, so the bar is also checked after a change that did not
    // come from a direct setValue: 4, then 5, which with offset 20 puts the bar at 25.
    line->setValue(value - 1);
    line->increment(); // through the line's own setValue
    // The line reports the caller's own numbers, and only the bar is scaled: 5 of 10 here against
    // 25 of 30 on the bar.
    QCOMPARE(line->value(), value);
    QCOMPARE(line->maximum(), maximum);
    QCOMPARE(line->progressBar()->maximum(), barMaximum);
    QCOMPARE(line->progressBar()->value(), barValue);
}

void TestProgress::labelShowsTitleAndText_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("title and text") << QStringLiteral("Export") << QStringLiteral("Saving")
                                    << QStringLiteral("Export</br>Saving");
    // Without a title the separator is left out as well, so the label holds nothing but the text.
    QTest::newRow("text alone") << QString() << QStringLiteral("Saving") << QStringLiteral("Saving");
}

void TestProgress::labelShowsTitleAndText()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, shown);

    TwProgressDialog dialog;
    TwProgressDialogSub* line = dialog.currentProgress();
    // A line that has not been given a text yet shows a dash.
    QCOMPARE(line->label()->text(), QStringLiteral("-"));
    line->setTitle(title);
    QLoggingCategory::setFilterRules(QStringLiteral("spindora.*.debug=true"));
    // A line's setText writes two messages: the bare text, as the base does, and the label's
    // combined text after "Progress: ". Both have to be announced before the call.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QLatin1Char('"') + text + QLatin1Char('"')));
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Progress: \"") + shown + QLatin1Char('"')));
    line->setText(text);
    QCOMPARE(line->text(), text);
    QCOMPARE(line->label()->text(), shown);
}

void TestProgress::subProgressChainsThroughTheLines()
{
    TwProgressDialog dialog;
    TwProgress* progress = dialog.currentProgress();
    // Walking down by subProgress must give the same objects as asking by number, and the chain
    // ends with null after the last line. Code that nests deeper than LineCount therefore gets a
    // null progress and has to cope with it.
    for (int level = 0; level < TwProgressDialog::LineCount; ++level) {
        auto* line = qobject_cast<TwProgressDialogSub*>(progress);
        QVERIFY2(line, qPrintable(QString::number(level)));
        QCOMPARE(line, dialog.line(level));
        QCOMPARE(line->level(), level);
        // Only the first line is visible before an operation starts a nested one.
        QCOMPARE(line->label()->isHidden(), level > 0);
        QCOMPARE(line->progressBar()->isHidden(), level > 0);
        progress = line->subProgress();
    }
    QCOMPARE(progress, nullptr);
    // Numbers just outside the range, below and above, give null.
    QCOMPARE(dialog.line(-1), nullptr);
    QCOMPARE(dialog.line(TwProgressDialog::LineCount), nullptr);
}

void TestProgress::nestedOperationsUseTheirOwnLines()
{
    TwProgressDialog dialog;
    TwProgressDialogSub* outer = dialog.currentProgress();
    outer->setPassCount(2);
    outer->setMaximum(3);
    outer->start();
    outer->setOffset(3);
    outer->setValue(2);

    auto* middle = qobject_cast<TwProgressDialogSub*>(outer->subProgress());
    QVERIFY(middle);
    middle->setMaximum(10);
    // start makes a nested line visible; until then its bar and label are hidden.
    middle->start();
    QVERIFY(!middle->progressBar()->isHidden());
    middle->setValue(7);

    // A third level must not take over the middle operation's line.
    auto* inner = qobject_cast<TwProgressDialogSub*>(middle->subProgress());
    QVERIFY(inner);
    QVERIFY(inner != middle);
    inner->setMaximum(4);
    inner->start();
    inner->setValue(4);
    inner->finish();

    // finish hides the bar and the label of a nested line, and only those of the line it is called
    // on.
    QVERIFY(inner->progressBar()->isHidden());
    QVERIFY(inner->label()->isHidden());
    QVERIFY(!middle->progressBar()->isHidden());
    // The inner operation ended at 4 of 4. The middle bar still at 7 of 10 shows that none of this
    // reached the middle line.
    QCOMPARE(middle->progressBar()->maximum(), 10);
    QCOMPARE(middle->progressBar()->value(), 7);
    // Two passes of 3 make a bar of 6, and offset 3 plus value 2 puts it at 5.
    QCOMPARE(outer->progressBar()->maximum(), 6);
    QCOMPARE(outer->progressBar()->value(), 5);

    middle->finish();
    QVERIFY(middle->progressBar()->isHidden());
    outer->finish(); // the first line stays
    QVERIFY(!outer->progressBar()->isHidden());
    QVERIFY(!outer->label()->isHidden());
}

void TestProgress::lineWithoutDialogActsLikeTheBase()
{
    // With a null dialog there is no label or bar to update and no flag to share, so each call
    // below must manage with the line's own stored values. The error goes to the debug output,
    // where a line with a dialog would open a box.
    TwProgressDialogSub line(0, nullptr);
    QCOMPARE(line.label(), nullptr);
    QCOMPARE(line.progressBar(), nullptr);
    QCOMPARE(line.subProgress(), nullptr);
    QVERIFY(!line.isCancelled());
    line.setCancelled(true);
    QVERIFY(line.isCancelled());
    line.setPassCount(2);
    line.setMaximum(5);
    line.start();
    line.setValue(3);
    line.finish();
    QCOMPARE(line.value(), 3);
    QLoggingCategory::setFilterRules(QStringLiteral("spindora.*.debug=true"));
    QTest::ignoreMessage(QtDebugMsg, "\"Disk full\"");
    line.error(QStringLiteral("Disk full"));
}

void TestProgress::setValueProcessesEventsAtMostEvery100Ms()
{
    TwProgressDialog dialog;
    TwProgressDialogSub* line = dialog.currentProgress();
    EventCounter counter;
    line->setMaximum(1000);

    // The event is posted before start, so the count of 1 can only come from start itself.
    counter.post();
    line->start();
    QCOMPARE(counter.count, 1); // start processes at once

    int processings = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 1000; ++i) {
        // Each round adds a pending event, so a call that processes events is sure to raise the
        // count. Events from earlier rounds arrive together with it, which is why a rise counts as
        // one processing however large it is.
        const int before = counter.count;
        counter.post();
        line->setValue(i);
        if (counter.count > before)
            ++processings;
    }
    const qint64 elapsed = timer.elapsed();
    // The limit grows with the time the loop really took, so a slow machine does not fail: 250 ms
    // allow 250 / 100 + 1 = 3 processings.
    QVERIFY2(processings <= elapsed / 100 + 1,
             qPrintable(QStringLiteral("%1 processings in %2 ms").arg(processings).arg(elapsed)));

    // After more than 100 ms the next value processes the pending events.
    QThread::msleep(120);
    const int before = counter.count;
    counter.post();
    line->setValue(1000);
    QVERIFY(counter.count > before);
}

void TestProgress::noEventsBeforeTheFirstStart()
{
    TwProgressDialog dialog;
    TwProgressDialogSub* line = dialog.currentProgress();
    EventCounter counter;
    counter.post();
    QThread::msleep(120);
    // An event is waiting and more than 100 ms have passed, which would be enough for a started
    // line to process events. Only the missing start holds it back.
    line->setValue(5);
    QCOMPARE(counter.count, 0);
    QVERIFY(!dialog.hasBeenShown());
    line->start();
    QCOMPARE(counter.count, 1);
}

void TestProgress::cancelFromInsideOperation_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("first line") << 0;
    // Two steps of subProgress from the first line lead to the third.
    QTest::newRow("nested line") << 2;
}

void TestProgress::cancelFromInsideOperation()
{
    QFETCH(int, level);

    TwProgressDialog dialog;
    QPushButton* cancel = cancelButton(dialog);
    QVERIFY(cancel);
    TwProgress* progress = dialog.currentProgress();
    for (int i = 0; i < level; ++i)
        progress = progress->subProgress();
    QVERIFY(progress);

    // The user presses Cancel while the operation runs; the click arrives through the events
    // that the line processes.
    QTimer::singleShot(150, cancel, &QPushButton::click);
    QElapsedTimer timer;
    timer.start();
    // The expected -1 proves the cancel arrived: a run stopped by its time limit would return 0.
    QCOMPARE(walkItems(progress, 1000000), -1);
    QVERIFY(timer.elapsed() < 10000);

    QVERIFY(dialog.isCancelled());
    // The click is set for 150 ms, later than the 100 ms the window waits before it appears, so
    // the window has been shown by the time the operation stops.
    QVERIFY(dialog.hasBeenShown());
    for (int i = 0; i < TwProgressDialog::LineCount; ++i)
        QVERIFY(dialog.line(i)->isCancelled());
    // Also a line asked for after the cancel; and the flag is never reset.
    QVERIFY(dialog.currentProgress()->subProgress()->isCancelled());
    // As the flag is still set, this second operation stops at its first item.
    QCOMPARE(walkItems(dialog.currentProgress(), 10), -1);
}

void TestProgress::operationRunsWithAnyProgress_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("null progress") << QStringLiteral("null");
    QTest::newRow("silent base") << QStringLiteral("base");
    QTest::newRow("dialog line") << QStringLiteral("dialog");
}

void TestProgress::operationRunsWithAnyProgress()
{
    QFETCH(QString, kind);
    TwProgress base;
    // The dialog owns its lines, so it is kept here until the test ends while progress only points
    // into it. For the null row neither is set.
    std::unique_ptr<TwProgressDialog> dialog;
    TwProgress* progress = nullptr;
    if (kind == QLatin1String("base")) {
        progress = &base;
    } else if (kind == QLatin1String("dialog")) {
        dialog = std::make_unique<TwProgressDialog>();
        progress = dialog->currentProgress();
    }

    QCOMPARE(walkItems(progress, 50), 0);
    if (progress) {
        // The loop ends with 49; the 50 comes from the closing setValue.
        QCOMPARE(progress->value(), 50);
        QVERIFY(!progress->isCancelled());
        // A nested operation gets a null pointer from the base and carries on all the same.
        QCOMPARE(walkItems(progress->subProgress(), 10), 0);
    }
}

void TestProgress::windowAppearsOnlyAfter100Ms()
{
    {
        // Deleted before its timer ticks: never shown, although events were processed.
        TwProgressDialog dialog;
        dialog.currentProgress()->start();
        QVERIFY(!dialog.hasBeenShown());
        QVERIFY(!dialog.isVisible());
    }
    TwProgressDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Progress"));
    // The window is shown by a timer, which fires only while events are processed. QTRY_VERIFY
    // processes them until the condition holds, for 5 seconds at most.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 5000);
    QVERIFY(dialog.hasBeenShown());
}

void TestProgress::closingHidesWithoutCancelling()
{
    TwProgressDialog dialog;
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 5000);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.isCancelled());
    QVERIFY(!dialog.currentProgress()->isCancelled());
    // Once hidden it stays hidden for the rest of the operation.
    QTest::qWait(250);
    // The wait was longer than the delay before the first showing, and start processes events once
    // more. Neither may bring the window back.
    dialog.currentProgress()->start();
    QVERIFY(!dialog.isVisible());
}

void TestProgress::modality_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<Qt::WindowModality>("modality");
    QTest::newRow("no parent") << QStringLiteral("none") << Qt::ApplicationModal;
    QTest::newRow("hidden parent") << QStringLiteral("hidden") << Qt::ApplicationModal;
    // Window modality blocks only the parent's own windows, while application modality blocks the
    // whole program. It is used only if the parent can be seen.
    QTest::newRow("visible parent") << QStringLiteral("visible") << Qt::WindowModal;
}

void TestProgress::modality()
{
    QFETCH(QString, parent);
    QFETCH(Qt::WindowModality, modality);
    QWidget window;
    if (parent == QLatin1String("visible")) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // The modality is compared right after construction, so a parent that should count as visible
    // must be shown before the dialog is made. In the hidden row the window is passed without ever
    // being shown.
    TwProgressDialog dialog(parent == QLatin1String("none") ? nullptr : &window);
    QCOMPARE(dialog.windowModality(), modality);
}

void TestProgress::errorOnALineShowsAWarningBox()
{
    TwProgressDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Create Output"));
    QList<TwPrompt::Request> asked;
    // The handler captures the list by reference, so the list is declared first and outlives the
    // scope object. It answers OK at once, and error returns without waiting.
    const TwPromptHandlerScope answers([&](const TwPrompt::Request& request) {
        asked.append(request);
        return TwPrompt::Answer::withButton(QMessageBox::Ok);
    });
    auto* nested = dialog.currentProgress()->subProgress();
    // The error is raised on a nested line, yet the box must get the dialog as its parent and the
    // dialog's window title.
    nested->error(QStringLiteral("Cannot write <image>.jpg"));

    // Asked through the one box seam, so that nothing waits for a person where none is.
    QCOMPARE(asked.size(), 1);
    const TwPrompt::Request& box = asked.first();
    QCOMPARE(box.kind, TwPrompt::Kind::Warning);
    QCOMPARE(box.parent, &dialog);
    QCOMPARE(box.title, QStringLiteral("Create Output"));
    // The angle brackets arrive unchanged: error passes the text on without escaping it.
    QCOMPARE(box.text, QStringLiteral("Cannot write <image>.jpg"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.defaultButton, QMessageBox::Ok);
    QVERIFY(!dialog.isCancelled());
}

void TestProgress::closedWindowWaitsForItsOperation_data()
{
    QTest::addColumn<bool>("madeForChild");
    QTest::addColumn<bool>("nested");
    QTest::addColumn<bool>("pendingEvents");
    QTest::newRow("dialog of the window") << false << false << false;
    QTest::newRow("dialog of a widget in the window") << true << false << false;
    QTest::newRow("closed in an operation inside another") << false << true << false;
    // Qt drops a second deleteLater of an object that has events waiting when the first one was
    // held back: the deletion must come all the same.
    QTest::newRow("window with events waiting") << false << false << true;
}

// A window closed with delete-on-close by an event that its operation's event processing delivers
// (a click on its close box while a picture loads): the operation runs a method of the window with
// the progress dialog on its stack, so the window lives until the operation is over, and goes then.
void TestProgress::closedWindowWaitsForItsOperation()
{
    QFETCH(bool, madeForChild);
    QFETCH(bool, nested);
    QFETCH(bool, pendingEvents);
    // The window is made with new because delete-on-close will delete it; an object on the stack
    // would be destroyed twice.
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* inside = new QWidget(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QPointer<QWidget> alive(window);
    // The close is queued rather than called, so that it arrives while an operation processes
    // events, not at the point of this call.
    const auto closeSoon = [window] { QMetaObject::invokeMethod(window, [window] { window->close(); }, Qt::QueuedConnection); };
    {
        TwProgressDialog operation(madeForChild ? inside : window);
        if (nested) {
            // This runs from the outer operation's start further down. The inner start then
            // delivers the close while both dialogs exist, so the window has to outlive the inner
            // dialog's end and wait for the outer one too.
            QMetaObject::invokeMethod(
                window,
                [window, closeSoon] {
                    TwProgressDialog inner(window);
                    closeSoon();
                    inner.currentProgress()->start();
                },
                Qt::QueuedConnection);
        } else {
            closeSoon();
        }
        operation.currentProgress()->start();
        // Whatever the inner operation left for the event loop of this one comes now.
        QCoreApplication::processEvents();
        // The two checks belong together: the hidden window shows that the close was delivered,
        // and the live pointer shows that the deletion was held back. Without the second, the
        // first would also pass if the close had never come.
        QVERIFY(alive);
        QVERIFY(!window->isVisible());
        // Posted after the last processing, so the event is still waiting when the dialog is
        // destroyed at the end of this block.
        if (pendingEvents)
            QCoreApplication::postEvent(window, new QEvent(QEvent::User));
    }
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 5000);
}

// Which dialogs exist, in which order, and which window each was made for.
void TestProgress::runningDialogsAndTheirWindows()
{
    QWidget window;
    auto* inside = new QWidget(&window);
    QWidget other;
    // The list covers the whole program, so this also requires that earlier tests left no dialog
    // behind.
    QVERIFY(TwProgressDialog::running().isEmpty());
    auto outer = std::make_unique<TwProgressDialog>(&window);
    auto ofWidget = std::make_unique<TwProgressDialog>(inside);
    auto ofOther = std::make_unique<TwProgressDialog>(&other);
    auto orphan = std::make_unique<TwProgressDialog>();
    // Dialogs are listed in the order they were made, although none of them has been started or
    // shown.
    QCOMPARE(TwProgressDialog::running(),
             (QList<TwProgressDialog*> {outer.get(), ofWidget.get(), ofOther.get(), orphan.get()}));
    QVERIFY(outer->belongsTo(&window));
    // A dialog made for a widget belongs to that widget and to the window around it.
    QVERIFY(ofWidget->belongsTo(&window));
    QVERIFY(ofWidget->belongsTo(inside));
    QVERIFY(!ofOther->belongsTo(&window));
    QVERIFY(!orphan->belongsTo(&window));
    // Null matches nothing, and a dialog does not count as its own window.
    QVERIFY(!outer->belongsTo(nullptr));
    QVERIFY(!outer->belongsTo(outer.get()));
    // Dialogs may go in any order; the rest keep theirs, here the first and the third.
    ofWidget.reset();
    orphan.reset();
    QCOMPARE(TwProgressDialog::running(), (QList<TwProgressDialog*> {outer.get(), ofOther.get()}));
    outer.reset();
    ofOther.reset();
    QVERIFY(TwProgressDialog::running().isEmpty());
}

void TestProgress::whenGoneWaitsForTheOperationsCaller_data()
{
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<bool>("boxAfterwards");
    QTest::newRow("one operation") << 1 << false;
    QTest::newRow("an operation inside another") << 2 << false;
    QTest::newRow("a box after the operation, in the same call") << 1 << true;
    QTest::newRow("no operation") << 0 << false;
}

// What waits for operations runs once they are over and their caller returned to the event loop,
// not in an event loop that the caller still runs afterwards (a box it shows); then from the
// event loop, not from inside the last dialog's destruction.
void TestProgress::whenGoneWaitsForTheOperationsCaller()
{
    QFETCH(int, dialogs);
    QFETCH(bool, boxAfterwards);
    QObject context;
    bool callerReturned = false;
    bool ran = false;
    bool ranAfterCaller = false;
    bool ranWithDialogs = false;
    // Records the state at the moment the action runs, since checking afterwards could not tell
    // when that was.
    const auto action = [&] {
        ran = true;
        ranAfterCaller = callerReturned;
        ranWithDialogs = !TwProgressDialog::running().isEmpty();
    };
    // The whole call is queued, so it runs from the event loop of the QTRY_VERIFY below. That
    // gives it a loop to return to, which the action is waiting for.
    QMetaObject::invokeMethod(
        &context,
        [&] {
            {
                std::vector<std::unique_ptr<TwProgressDialog>> stack;
                for (int i = 0; i < dialogs; ++i) {
                    stack.push_back(std::make_unique<TwProgressDialog>());
                    stack.back()->currentProgress()->start();
                }
                TwProgressDialog::whenGone(TwProgressDialog::running(), &context, action);
                // The events of the operations come and go; the action waits.
                for (int i = 0; i < 3; ++i)
                    QCoreApplication::processEvents();
                // Without dialogs there is nothing to wait for, and the action has run by now. A
                // failing check inside this lambda leaves only the lambda, so the outer checks
                // still run.
                QCOMPARE(ran, dialogs == 0);
                // The newest dialog goes first, as with operations nested on the call stack.
                while (!stack.empty())
                    stack.pop_back();
            }
            if (boxAfterwards) {
                // As a box that the caller shows once the operation returned.
                QEventLoop box;
                QTimer::singleShot(50, &box, &QEventLoop::quit);
                box.exec();
                // The box's own event loop ran for 50 ms after the last dialog was gone. A waiting
                // action must not have run in it, because the caller had not returned yet.
                QVERIFY(!ran || dialogs == 0);
            }
            // Set as the last step, so an action that finds it true ran after everything the
            // caller did.
            callerReturned = true;
        },
        Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(ran, 5000);
    // With no dialogs the action ran inside the call, before the flag was set, so the order is
    // checked only for the other rows.
    if (dialogs > 0)
        QVERIFY(ranAfterCaller);
    QVERIFY(!ranWithDialogs);

    // Nothing is called once the context is gone.
    bool late = false;
    {
        auto operation = std::make_unique<TwProgressDialog>();
        auto gone = std::make_unique<QObject>();
        TwProgressDialog::whenGone({operation.get()}, gone.get(), [&late] { late = true; });
        // The context goes first and the dialog at the end of the block, so the wait is over only
        // when there is no context left to call for.
        gone.reset();
    }
    // Everything it could have posted is delivered: the messenger's deletion, then the call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QVERIFY(!late);
}

// QTEST_MAIN supplies main with an application object, which the widgets need. As the Q_OBJECT
// class stands in a .cpp file, its generated moc code is included here.
QTEST_MAIN(TestProgress)
#include "tst_progress.moc"

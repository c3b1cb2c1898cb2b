// The script host: globals of the caller, errors with file and line, the watchdog, alerts logged
// without a handler and shown through it on the caller's thread, and runs that share nothing.
#include "spindora/core/script/TwScriptHost.h"

#include <QElapsedTimer>
#include <QScriptEngine>
#include <QThread>
#include <QtTest>

#include <memory>

// Each test passes a lambda to TwScriptHost::run, which executes it on a worker thread while the
// test waits, so the lambda can fill captured locals that the test reads once run has returned.
// The checks stand after the run on the test's own thread, because a failing QtTest macro only
// returns from the function it is in; inside the lambda it would leave the job and not the test.
// The table-driven test goes through runProgram, while tests that need several evaluations or
// other options call run directly and compare its status first. The alert handler is the one
// setting that outlives a run, so it is reset after every test.
class TestScriptHost : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    // QtTest pairs this with evaluations by the _data suffix and calls evaluations once per row.
    void evaluations_data();
    void evaluations();
    void runsShareNothing();
    void stoppedRunStartsNothingMore();
    void totalTimeCoversEveryEvaluation();
    void alertIsLoggedWithoutHandler();
    void alertHandlerRunsOnCallerThreadAndPausesWatchdog();
    void currentRunOnlyInsideJob();
    void trackedLines();
};

namespace {

// Runs one program with the global "answer" and returns its evaluation, taken on the worker.
TwScriptEvaluation runProgram(const QString& program, const QString& fileName = QString(), int timeoutMs = 300)
{
    TwScriptHostOptions options;
    options.name = QStringLiteral("test");
    options.evaluationTimeoutMs = timeoutMs;
    auto result = std::make_shared<TwScriptEvaluation>();
    const TwScriptHost::Status status = TwScriptHost::run(options, [&](TwScriptRun& run) {
        // Must be set before evaluate, as the program looks up "answer" in the global object while
        // it runs.
        run.engine().globalObject().setProperty(QStringLiteral("answer"), QScriptValue(42));
        *result = run.evaluate(program, fileName, 1);
    });
    // Only a warning, since QCOMPARE returns without a value on failure and cannot stand in a
    // function that returns one.
    if (status != TwScriptHost::Status::Finished)
        qWarning("the run did not finish");
    return *result;
}

} // namespace

// QtTest calls this after every test function and data row, failed ones included. The handler of
// the alert test captures that test's locals by reference, so it must not stay installed once they
// are gone.
void TestScriptHost::cleanup()
{
    TwScriptHost::setAlertHandler({});
}

void TestScriptHost::evaluations_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("exception");
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<int>("line");

    QTest::newRow("caller's global") << "answer + 1" << "43" << false << false << 0;
    QTest::newRow("alert is a function") << "typeof alert" << "function" << false << false << 0;
    QTest::newRow("throw on the third line") << "var a = 1;\nvar b = 2;\nthrow 'broken';" << "broken" << true
                                             << false << 3;
    // Only the start of the text is given, because the rest is the engine's own wording.
    QTest::newRow("syntax error on the second line") << "var a = 1;\nvar = ;" << "SyntaxError" << true << false
                                                     << 2;
    // The one row that the watchdog ends, so it takes the full 300 ms of runProgram's default.
    QTest::newRow("endless loop") << "while (true) {}" << "" << false << true << 0;
    // Runs into the engine's limit on call depth, which raises an exception. That has to happen
    // within the 300 ms, or the row would report timedOut instead.
    QTest::newRow("endless recursion") << "function f() { return f(); } f()" << "RangeError" << true << false << 1;
}

void TestScriptHost::evaluations()
{
    QFETCH(QString, program);
    QFETCH(QString, text);
    QFETCH(bool, exception);
    QFETCH(bool, timedOut);
    QFETCH(int, line);

    const TwScriptEvaluation result = runProgram(program, QStringLiteral("page.twt"));
    // An empty expectation needs its own check: every string starts with the empty string, so
    // startsWith would accept anything.
    if (text.isEmpty())
        QVERIFY2(result.text.isEmpty(), qPrintable(result.text));
    else
        QVERIFY2(result.text.startsWith(text), qPrintable(result.text));
    QCOMPARE(result.exception, exception);
    QCOMPARE(result.timedOut, timedOut);
    QCOMPARE(result.ok(), !exception && !timedOut);
    if (exception) {
        QCOMPARE(result.line, line);
        QCOMPARE(result.fileName, QStringLiteral("page.twt"));
        QVERIFY2(result.error.contains(QStringLiteral("page.twt")), qPrintable(result.error));
        // The file name holds no digit, so it cannot satisfy this check in place of the line
        // number.
        QVERIFY2(result.error.contains(QString::number(line)), qPrintable(result.error));
    }
    // A stopped script has an empty text but still a filled error, which says why it ended.
    QCOMPARE(result.error.isEmpty(), !exception && !timedOut);
}

void TestScriptHost::runsShareNothing()
{
    // Assigning without var creates a property of the global object, the place where a value would
    // survive if two runs shared an engine.
    QCOMPARE(runProgram(QStringLiteral("leak = 'kept'; leak")).text, QStringLiteral("kept"));
    // typeof answers "undefined" for an unknown name, where reading the name itself would throw a
    // ReferenceError.
    QCOMPARE(runProgram(QStringLiteral("typeof leak")).text, QStringLiteral("undefined"));
}

void TestScriptHost::stoppedRunStartsNothingMore()
{
    TwScriptHostOptions options;
    options.evaluationTimeoutMs = 200;
    // Far more than the 200 ms the first script uses up, so the second evaluation can only be
    // refused because the first was stopped, not because the run's time is spent.
    options.totalTimeoutMs = 60000;
    TwScriptEvaluation first;
    TwScriptEvaluation second;
    bool stopped = false;
    QCOMPARE(TwScriptHost::run(options,
                               [&](TwScriptRun& run) {
                                   first = run.evaluate(QStringLiteral("for (;;) {}"));
                                   stopped = run.stopped();
                                   // Would give the text "1" if it ran, so the empty text checked
                                   // below shows that it never started.
                                   second = run.evaluate(QStringLiteral("1"));
                               }),
             TwScriptHost::Status::Finished);
    QVERIFY(first.timedOut);
    QVERIFY(stopped);
    QVERIFY(second.timedOut);
    QVERIFY(second.text.isEmpty());
}

void TestScriptHost::totalTimeCoversEveryEvaluation()
{
    // Each evaluation is well within its own limit; together they pass the run's.
    TwScriptHostOptions options;
    options.evaluationTimeoutMs = 60000;
    // Each script spins for about 20 ms, so roughly 15 of them fit into 300 ms before the run's
    // limit takes effect.
    options.totalTimeoutMs = 300;
    int finished = 0;
    bool timedOut = false;
    QCOMPARE(TwScriptHost::run(options,
                               [&](TwScriptRun& run) {
                                   // The loop normally ends through timedOut; the count only keeps
                                   // it finite.
                                   for (int i = 0; i < 100000 && !timedOut; ++i) {
                                       const TwScriptEvaluation value = run.evaluate(
                                           QStringLiteral("var e = Date.now() + 20; while (Date.now() < e) {} 1"));
                                       timedOut = value.timedOut;
                                       finished += value.ok() ? 1 : 0;
                                   }
                               }),
             TwScriptHost::Status::Finished);
    QVERIFY(timedOut);
    // Without this, a run that refused even its first evaluation would pass too. The exact number
    // depends on the machine's speed.
    QVERIFY(finished >= 1);
}

void TestScriptHost::alertIsLoggedWithoutHandler()
{
    TwScriptHostOptions options;
    options.alertTitle = QStringLiteral("HTML");
    // Has to be announced before the message is logged. QtTest also fails the test when the
    // message never comes, so this line is the actual check for the logging.
    QTest::ignoreMessage(QtInfoMsg, "HTML: hello from the script");
    TwScriptEvaluation result;
    QCOMPARE(TwScriptHost::run(options,
                               [&](TwScriptRun& run) {
                                   result = run.evaluate(QStringLiteral("alert('hello from the script')"));
                               }),
             TwScriptHost::Status::Finished);
    QVERIFY(result.ok());
    // The program's value is that of its last expression, here what alert returns: null, not
    // undefined.
    QCOMPARE(result.text, QStringLiteral("null"));
}

void TestScriptHost::alertHandlerRunsOnCallerThreadAndPausesWatchdog()
{
    QStringList shown;
    QThread* const caller = QThread::currentThread();
    QThread* handlerThread = nullptr;
    // The handler holds the script for longer than its whole time, as a user reading the box would.
    TwScriptHost::setAlertHandler([&](const QString& title, const QString& text) {
        handlerThread = QThread::currentThread();
        shown << title + QLatin1Char('|') + text;
        QElapsedTimer reading;
        reading.start();
        // Two alerts hold the script for about 1200 ms against a limit of 300 ms. If that time
        // counted, the script would be stopped and never reach 'after'.
        while (reading.elapsed() < 600)
            QThread::yieldCurrentThread();
    });
    TwScriptHostOptions options;
    options.alertTitle = QStringLiteral("HTML");
    options.evaluationTimeoutMs = 300;
    TwScriptEvaluation result;
    QCOMPARE(TwScriptHost::run(options,
                               [&](TwScriptRun& run) {
                                   // The second alert passes a number, to show that the handler
                                   // receives it as the text "2".
                                   result = run.evaluate(QStringLiteral("alert('one'); alert(2); 'after'"));
                               }),
             TwScriptHost::Status::Finished);
    QCOMPARE(handlerThread, caller);
    QCOMPARE(shown, QStringList({QStringLiteral("HTML|one"), QStringLiteral("HTML|2")}));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.text, QStringLiteral("after"));
}

void TestScriptHost::currentRunOnlyInsideJob()
{
    QVERIFY(!TwScriptRun::current());
    TwScriptRun* inside = nullptr;
    TwScriptRun* given = nullptr;
    QCOMPARE(TwScriptHost::run({},
                               [&](TwScriptRun& run) {
                                   given = &run;
                                   inside = TwScriptRun::current();
                               }),
             TwScriptHost::Status::Finished);
    // Compares addresses only; the run object is not used after its job has ended.
    QCOMPARE(inside, given);
    QVERIFY(!TwScriptRun::current());
}

void TestScriptHost::trackedLines()
{
    TwScriptHostOptions options;
    options.evaluationTimeoutMs = 300;
    options.trackStoppedLine = true;
    TwScriptEvaluation loop;
    TwScriptEvaluation thrown;
    int lineInCall = 0;
    QCOMPARE(TwScriptHost::run(options,
                               [&](TwScriptRun& run) {
                                   // newFunction takes a plain function pointer, so the lambda can
                                   // capture nothing and finds its run through
                                   // TwScriptRun::current().
                                   run.engine().globalObject().setProperty(
                                       QStringLiteral("where"),
                                       run.engine().newFunction([](QScriptContext*, QScriptEngine* engine) {
                                           return QScriptValue(engine, TwScriptRun::current()->currentLine());
                                       }));
                                   thrown = run.evaluate(QStringLiteral("var a = where();\n\ntry { throw 1; } "
                                                                        "catch (e) {}\nthrow 'third';"));
                                   // Read inside the job, while the engine that owns the global
                                   // object still exists.
                                   lineInCall = run.engine().globalObject().property(QStringLiteral("a")).toInt32();
                               }),
             TwScriptHost::Status::Finished);
    QCOMPARE(lineInCall, 1);
    QVERIFY(thrown.exception);
    QCOMPARE(thrown.line, 4);

    QCOMPARE(TwScriptHost::run(options,
                               [&](TwScriptRun& run) {
                                   loop = run.evaluate(QStringLiteral("var i = 0;\nwhile (true) {\n    i++;\n}"));
                               }),
             TwScriptHost::Status::Finished);
    QVERIFY(loop.timedOut);
    QVERIFY2(loop.stoppedLine == 2 || loop.stoppedLine == 3, qPrintable(QString::number(loop.stoppedLine)));
}

// Creates a QCoreApplication without any GUI, so the tests need no display. The moc output is
// included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestScriptHost)
#include "tst_scripthost.moc"

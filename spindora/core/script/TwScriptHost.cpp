#include "spindora/core/script/TwScriptHost.h"

#include "spindora/core/script/ScriptLogging.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QScriptContext>
#include <QScriptEngineAgent>
#include <QScriptEngine>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

std::mutex handlerMutex;
TwScriptHost::AlertHandler alertHandler;

thread_local TwScriptRun* currentRun = nullptr;

// What the caller and the worker share: the job, the hand-over of alerts and the end of the run.
// Shared, so that a worker the caller gave up on still works on live memory.
struct RunState {
    TwScriptHostOptions options;
    std::function<void(TwScriptRun&)> job;
    TwScriptHost::AlertHandler handler;  // a copy taken when the run started

    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool abandoned = false;
    bool alertPending = false;
    QString alertText;
};

// Remembers the line of the statement the engine is at.
class LineTracker : public QScriptEngineAgent {
public:
    explicit LineTracker(QScriptEngine* engine)
        : QScriptEngineAgent(engine)
    {
    }

    void positionChange(qint64, int lineNumber, int) override { line = lineNumber; }
    // With an agent the engine's own line of an uncaught exception may be the script's first one;
    // the statement that threw is the one the agent saw last.
    void exceptionThrow(qint64, const QScriptValue&, bool) override { exceptionLine = line; }

    int line = 0;
    int exceptionLine = 0;
};

QScriptValue scriptAlert(QScriptContext* context, QScriptEngine* engine)
{
    if (TwScriptRun* run = TwScriptRun::current())
        run->alert(context->argumentCount() > 0 ? context->argument(0).toString() : QString());
    return engine->nullValue();
}

} // namespace

// The worker's side of one run; lives on the worker thread.
class TwScriptRunPrivate {
public:
    explicit TwScriptRunPrivate(const std::shared_ptr<RunState>& state)
        : state(state)
    {
    }

    qint64 scriptTime() const { return clock.elapsed() - pausedMs; }
    qint64 totalTimeoutMs() const
    {
        return state->options.totalTimeoutMs > 0 ? state->options.totalTimeoutMs : state->options.evaluationTimeoutMs;
    }

    std::shared_ptr<RunState> state;
    QScriptEngine engine;
    LineTracker* tracker = nullptr;  // owned by the engine
    QElapsedTimer clock;
    qint64 pausedMs = 0;          // time spent in alerts
    qint64 evaluationStart = 0;   // script time when the current evaluation started
    bool evaluating = false;
    bool stopped = false;
    int stoppedLine = 0;
};

TwScriptRun::TwScriptRun(TwScriptRunPrivate* d)
    : d(d)
{
}

QScriptEngine& TwScriptRun::engine()
{
    return d->engine;
}

int TwScriptRun::currentLine() const
{
    return d->tracker ? d->tracker->line : 0;
}

bool TwScriptRun::stopped() const
{
    return d->stopped;
}

qint64 TwScriptRun::elapsedMs() const
{
    return d->scriptTime();
}

const TwScriptHostOptions& TwScriptRun::options() const
{
    return d->state->options;
}

TwScriptRun* TwScriptRun::current()
{
    return currentRun;
}

TwScriptEvaluation TwScriptRun::evaluate(const QString& program, const QString& fileName, int lineNumber)
{
    TwScriptEvaluation result;
    result.fileName = fileName;
    const QString name = fileName.isEmpty() ? d->state->options.name : fileName;
    if (!d->stopped && d->scriptTime() >= d->totalTimeoutMs())
        d->stopped = true;
    if (!d->stopped) {
        d->evaluationStart = d->scriptTime();
        d->evaluating = true;
        if (d->tracker)
            d->tracker->exceptionLine = 0;
        result.value = d->engine.evaluate(program, fileName, lineNumber);
        d->evaluating = false;
    }
    if (d->stopped) {
        result.value = QScriptValue();
        result.timedOut = true;
        result.stoppedLine = qMax(0, d->stoppedLine);
        result.error = name.isEmpty() ? tr("The script was stopped after %1 ms.").arg(d->scriptTime())
                                      : tr("The script %1 was stopped after %2 ms.").arg(name).arg(d->scriptTime());
        d->engine.clearExceptions();
        qCWarning(lcScript, "%s", qPrintable(result.error));
        return result;
    }
    result.text = result.value.toString();
    if (d->engine.hasUncaughtException()) {
        result.exception = true;
        result.line = d->engine.uncaughtExceptionLineNumber();
        if (d->tracker && d->tracker->exceptionLine > 0)
            result.line = d->tracker->exceptionLine;
        result.error = tr("Error in %1, line %2: %3").arg(name).arg(result.line).arg(result.text);
        d->engine.clearExceptions();
    }
    return result;
}

void TwScriptRun::alert(const QString& text)
{
    RunState& state = *d->state;
    const QString title = state.options.alertTitle;
    if (!state.handler) {
        qCInfo(lcScript, "%s: %s", qPrintable(title.isEmpty() ? state.options.name : title), qPrintable(text));
        return;
    }
    QElapsedTimer shown;
    shown.start();
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        if (state.abandoned)
            return;
        state.alertText = text;
        state.alertPending = true;
        state.changed.notify_all();
        state.changed.wait(lock, [&state] { return !state.alertPending || state.abandoned; });
    }
    d->pausedMs += shown.elapsed();
}

namespace {

// Runs on the worker thread. The engine calls QCoreApplication::processEvents every
// checkIntervalMs while it evaluates; that lets the watchdog timer of this thread fire in the
// middle of a tight loop, and abortEvaluation is then called on the engine's own thread, as the
// engine requires.
void runJob(const std::shared_ptr<RunState>& state)
{
    TwScriptRunPrivate d(state);
    TwScriptRun run(&d);
    currentRun = &run;
    d.engine.globalObject().setProperty(QStringLiteral("alert"), d.engine.newFunction(scriptAlert, 1));

    LineTracker* const tracker = state->options.trackStoppedLine ? new LineTracker(&d.engine) : nullptr;
    d.tracker = tracker;
    if (tracker)
        d.engine.setAgent(tracker);

    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&d, tracker] {
        if (!d.evaluating || d.stopped)
            return;
        const qint64 now = d.scriptTime();
        if (now - d.evaluationStart >= d.state->options.evaluationTimeoutMs || now >= d.totalTimeoutMs()) {
            d.stopped = true;
            if (tracker)
                d.stoppedLine = tracker->line;
            d.engine.abortEvaluation();
        }
    });
    d.clock.start();
    watchdog.start(TwScriptHost::checkIntervalMs);
    d.engine.setProcessEventsInterval(TwScriptHost::checkIntervalMs);

    state->job(run);

    watchdog.stop();
    currentRun = nullptr;
}

// A thread of its own (not one of a pool), so that it has its own event dispatcher for the
// watchdog and processes no one else's events; joined by the caller, so that the hand-over of
// every byte it wrote is a join.
void runWorker(const std::shared_ptr<RunState>& state)
{
    {
        // Gives this thread its event dispatcher, which the watchdog needs.
        QEventLoop dispatcherOwner;
        runJob(state);
    }
    {
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
    }
    state->changed.notify_all();
}

struct HostTexts {
    Q_DECLARE_TR_FUNCTIONS(TwScriptHost)
};

} // namespace

namespace TwScriptHost {

void setAlertHandler(AlertHandler handler)
{
    const std::lock_guard<std::mutex> lock(handlerMutex);
    alertHandler = std::move(handler);
}

Status run(const TwScriptHostOptions& options, std::function<void(TwScriptRun&)> job, QString* error)
{
    auto state = std::make_shared<RunState>();
    state->options = options;
    state->options.evaluationTimeoutMs = qMax(1, options.evaluationTimeoutMs);
    state->options.totalTimeoutMs = qMax(0, options.totalTimeoutMs);
    state->job = std::move(job);
    {
        const std::lock_guard<std::mutex> lock(handlerMutex);
        state->handler = alertHandler;
    }
    const qint64 runMs = state->options.totalTimeoutMs > 0 ? state->options.totalTimeoutMs
                                                           : state->options.evaluationTimeoutMs;

    std::thread worker;
    try {
        worker = std::thread(runWorker, state);
    } catch (const std::system_error& failure) {
        const QString message =
            HostTexts::tr("The script %1 cannot be run: %2").arg(options.name, QString::fromLocal8Bit(failure.what()));
        qCWarning(lcScript, "%s", qPrintable(message));
        if (error)
            *error = message;
        return Status::NotStarted;
    }

    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(runMs + joinGraceMs);
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->done) {
        if (state->alertPending) {
            // Served here, on the caller's thread; its time moves the deadline as it pauses the
            // watchdog.
            const QString text = state->alertText;
            lock.unlock();
            const Clock::time_point shown = Clock::now();
            state->handler(options.alertTitle, text);
            deadline += Clock::now() - shown;
            lock.lock();
            state->alertPending = false;
            state->changed.notify_all();
            continue;
        }
        if (state->changed.wait_until(lock, deadline) == std::cv_status::timeout && !state->done
            && !state->alertPending)
            break;
    }
    if (!state->done) {
        // Never seen with the engine's loop checks; a native call that ignores the watchdog must
        // not hang the caller. The worker owns its share of the state and ends on its own.
        state->abandoned = true;
        state->changed.notify_all();
        lock.unlock();
        worker.detach();
        const QString message = HostTexts::tr("The script %1 did not stop.").arg(options.name);
        qCWarning(lcScript, "%s", qPrintable(message));
        if (error)
            *error = message;
        return Status::DidNotStop;
    }
    lock.unlock();
    // The worker has only its thread-exit clean-up left.
    worker.join();
    return Status::Finished;
}

} // namespace TwScriptHost

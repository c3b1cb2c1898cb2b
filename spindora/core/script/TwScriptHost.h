// The one place where the program runs scripts (file-name patterns, output templates, and later
// skin texts and turntable scripts). Each run gets a fresh engine on a worker thread of its own,
// with the caller's globals, a global "alert", and a watchdog that stops a script that runs too
// long; errors come back with the file and line that failed.
//
// Threads: TwScriptHost::run blocks its caller until the run has ended. The job, the engine and
// every evaluation run on the worker thread; the caller's objects that a job hands to the engine
// are used from there while the caller waits (nothing else touches them in that time). The
// alert handler runs on the caller's thread: the worker waits for it, and the time it takes does
// not count against the watchdog. Only the worker's own events are processed while a script runs,
// so nothing of the caller re-enters.
//
// Why a worker thread: the engine can only be stopped from its own thread, from a timer that
// fires while the engine processes events. On the caller's thread that would process the GUI's
// events in the middle of a script.
#pragma once

#include <QCoreApplication>
#include <QScriptValue>
#include <QString>

#include <functional>
#include <memory>

class QScriptEngine;

// The outcome of one evaluation inside a run.
struct TwScriptEvaluation {
    // The script's value; usable on the run's thread until the run ends.
    QScriptValue value;
    // The value as text; for an uncaught exception the exception's text ("ReferenceError: ...").
    QString text;
    // The script ended with an uncaught exception (a syntax error or a throw).
    bool exception = false;
    // The watchdog stopped the script (or the run's time was up before it started).
    bool timedOut = false;
    // For an exception: the file name given to evaluate and the failing line, counted from the
    // line number given there.
    QString fileName;
    int line = 0;
    // For a stopped script: the line it was running when the watchdog stopped it, 0 when unknown.
    int stoppedLine = 0;
    // Empty on success; otherwise what went wrong with file and line, or why it was stopped
    // (translated).
    QString error;

    bool ok() const { return !exception && !timedOut; }
};

// How a run may take its time.
struct TwScriptHostOptions {
    // What runs, for messages and the log: a pattern, a template's file name.
    QString name;
    // How long one evaluate() may take.
    int evaluationTimeoutMs = 1000;
    // How long all evaluations of the run may take together; 0 for evaluationTimeoutMs.
    int totalTimeoutMs = 0;
    // The title of the script's alerts.
    QString alertTitle;
    // Whether a stopped script tells the line it was running (TwScriptEvaluation::stoppedLine),
    // and the run its current line (TwScriptRun::currentLine).
    // The engine then reports every statement, which makes scripts slower: for scripts that run
    // once (templates), not for expressions run by the thousand (file-name patterns).
    bool trackStoppedLine = false;
};

class TwScriptRunPrivate;

// One run, handed to the job on the worker thread.
class TwScriptRun {
    Q_DECLARE_TR_FUNCTIONS(TwScriptHost)

public:
    explicit TwScriptRun(TwScriptRunPrivate* d);

    // The run's fresh engine. Its global object holds "alert"; the job adds its own globals.
    QScriptEngine& engine();
    // Evaluates program under the watchdog. After the watchdog stopped one evaluation, or once the
    // run's time is up, no further evaluation starts (each answers timedOut). The exception is
    // cleared afterwards, so the next evaluation starts clean.
    TwScriptEvaluation evaluate(const QString& program, const QString& fileName = QString(), int lineNumber = 1);
    // The line of the statement running now, with trackStoppedLine; 0 without.
    int currentLine() const;
    // Whether the watchdog has stopped this run.
    bool stopped() const;
    // The run's script time so far, alerts not counted.
    qint64 elapsedMs() const;
    // Shows text to the user through the alert handler, or logs it when none is installed (batch
    // runs, tests). What the script's "alert" calls; objects of a job call it too.
    void alert(const QString& text);
    const TwScriptHostOptions& options() const;

    // The run on the calling thread, null outside a job.
    static TwScriptRun* current();

private:
    TwScriptRunPrivate* d;
};

namespace TwScriptHost {

// How often a running script looks at its watchdog. Short enough that an endless loop stops
// close to its deadline, long enough to cost nothing measurable.
constexpr int checkIntervalMs = 10;
// How long the caller waits beyond the run's time for the worker to wind down. The engine checks
// its watchdog at loop edges, so only a single native call could hold it longer.
constexpr int joinGraceMs = 5000;

enum class Status {
    Finished,     // the job ran to its end (its evaluations may have failed or been stopped)
    NotStarted,   // no worker thread could be started; the job did not run
    DidNotStop,   // the worker did not end in time and was left to end on its own
};

// Shows a script's alert (title, text) to the user. Installed by the GUI; called on the thread
// that called run, while the script waits.
using AlertHandler = std::function<void(const QString& title, const QString& text)>;
// Installs the handler for every later run; an empty handler logs alerts instead.
void setAlertHandler(AlertHandler handler);

// Runs job with a fresh engine on a worker thread and waits until it ends. With DidNotStop
// everything the job holds must be its own (shared pointers, copies): the worker still uses it.
// error, when given, says why for NotStarted and DidNotStop.
Status run(const TwScriptHostOptions& options, std::function<void(TwScriptRun&)> job, QString* error = nullptr);

} // namespace TwScriptHost

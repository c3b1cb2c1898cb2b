#include "spindora/project/TwFileNamePattern.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/project/ProjectLogging.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPair>
#include <QScriptContext>
#include <QScriptEngine>
#include <QTimer>
#include <QVector>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// How often the engine leaves a running script to look at its watchdog timer. Short enough that
// an endless loop stops close to its deadline, long enough to cost nothing measurable.
constexpr int checkIntervalMs = 10;
// How long the caller waits beyond the deadline for the worker to wind down. The engine checks
// its watchdog at loop edges, so only a single native call could hold it longer.
constexpr int joinGraceMs = 5000;

// The messages of a pattern keep the translation context of the project that evaluates it.
struct ProjectTexts {
    Q_DECLARE_TR_FUNCTIONS(TwObjectProject)
};

QScriptValue fill(QScriptContext* context, QScriptEngine* engine, bool right)
{
    const int count = context->argumentCount();
    QString value = count > 0 ? context->argument(0).toString() : QString();
    const qint32 width = count > 1 ? context->argument(1).toInt32() : 0;
    QString filler = count > 2 ? context->argument(2).toString() : QString();
    if (filler.isEmpty())
        filler = QStringLiteral(" ");
    // One round per missing character, each adding the whole filler, so that a longer filler
    // overshoots width: lfill(5, 3, 'xy') is "xyxy5".
    const qint64 rounds = qMax(0, width - value.length());
    if (value.length() + rounds * filler.length() > TwFileNamePattern::maximumFillWidth)
        return context->throwError(QScriptContext::RangeError,
                                   QStringLiteral("fill result longer than %1 characters")
                                       .arg(TwFileNamePattern::maximumFillWidth));
    const QString padding = filler.repeated(int(rounds));
    if (right)
        value.append(padding);
    else
        value.prepend(padding);
    return QScriptValue(engine, value);
}

QScriptValue rfill(QScriptContext* context, QScriptEngine* engine)
{
    return fill(context, engine, true);
}

QScriptValue lfill(QScriptContext* context, QScriptEngine* engine)
{
    return fill(context, engine, false);
}

// What one evaluation sees and what it answers. Shared by the caller and the worker thread, so
// that a worker the caller gave up on still writes into live memory.
struct Evaluation {
    QString pattern;
    QVector<QPair<QString, int>> numbers;
    QVector<QPair<QString, QString>> strings;
    int timeoutMs = TwFileNamePattern::defaultTimeoutMs;
    bool stopped = false;  // written and read on the worker thread only
    TwFileNamePatternResult result;
    // Set at the end of the worker's run, under the mutex: the hand-over of result to the caller.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

// Runs on the worker thread. The engine calls QCoreApplication::processEvents every
// checkIntervalMs while it evaluates; that lets the deadline timer of this thread fire in the
// middle of a tight loop, and abortEvaluation is then called on the engine's own thread, as the
// engine requires. Only this thread's events are processed: nothing of the caller re-enters.
void runEvaluation(const std::shared_ptr<Evaluation>& evaluation)
{
    QScriptEngine engine;
    QScriptValue global = engine.globalObject();
    for (const auto& number : evaluation->numbers)
        global.setProperty(number.first, QScriptValue(number.second));
    const QScriptValue rfillFunction = engine.newFunction(rfill, 3);
    const QScriptValue lfillFunction = engine.newFunction(lfill, 3);
    global.setProperty(QStringLiteral("rfill"), rfillFunction);
    global.setProperty(QStringLiteral("lfill"), lfillFunction);
    global.setProperty(QStringLiteral("fill"), lfillFunction);
    for (const auto& text : evaluation->strings)
        global.setProperty(text.first, QScriptValue(text.second));

    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&engine, &evaluation] {
        evaluation->stopped = true;
        engine.abortEvaluation();
    });
    deadline.start(evaluation->timeoutMs);
    engine.setProcessEventsInterval(checkIntervalMs);

    const QScriptValue value = engine.evaluate(evaluation->pattern, QString(), 1);
    deadline.stop();

    TwFileNamePatternResult& result = evaluation->result;
    if (evaluation->stopped) {
        result.timedOut = true;
        result.error = ProjectTexts::tr("The file-name pattern was stopped after %1 ms: %2")
                           .arg(evaluation->timeoutMs)
                           .arg(evaluation->pattern);
        return;
    }
    result.text = value.toString();
    if (engine.hasUncaughtException())
        result.error = ProjectTexts::tr("Error in the file-name pattern, line %1: %2")
                           .arg(engine.uncaughtExceptionLineNumber())
                           .arg(result.text);
}

// The worker of one evaluation: a thread of its own (not one of a pool), so that it has its own
// event dispatcher for the deadline timer and processes no one else's events. A plain thread,
// joined by the caller, so that the hand-over of every byte it wrote is a join.
void runWorker(const std::shared_ptr<Evaluation>& evaluation)
{
    {
        // Gives this thread its event dispatcher, which the deadline timer needs.
        QEventLoop dispatcherOwner;
        runEvaluation(evaluation);
    }
    {
        const std::lock_guard<std::mutex> lock(evaluation->mutex);
        evaluation->done = true;
    }
    evaluation->finished.notify_all();
}

} // namespace

namespace TwFileNamePattern {

TwFileNamePatternResult evaluate(const QString& pattern, int column, int row, int state, int animation,
                                 int columns, int rows, int states, int animations, const RtvConfigObject* config,
                                 int timeoutMs)
{
    auto evaluation = std::make_shared<Evaluation>();
    evaluation->pattern = pattern;
    evaluation->timeoutMs = qMax(1, timeoutMs);
    evaluation->numbers = {{QStringLiteral("column"), column},   {QStringLiteral("row"), row},
                           {QStringLiteral("state"), state},     {QStringLiteral("anim"), animation},
                           {QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows},
                           {QStringLiteral("states"), states},   {QStringLiteral("anims"), animations}};
    // The configuration lives on the caller's thread: its values are read here.
    if (config && config->userdata) {
        const RtvConfigObjectUserdata* userdata = config->userdata;
        evaluation->strings = {{QStringLiteral("title"), userdata->title()},
                               {QStringLiteral("description"), userdata->description()},
                               {QStringLiteral("author"), userdata->author()},
                               {QStringLiteral("datetime"), userdata->dateTime()},
                               {QStringLiteral("copyright"), userdata->copyright()},
                               {QStringLiteral("source"), userdata->source()},
                               {QStringLiteral("comment"), userdata->comment()},
                               {QStringLiteral("information"), userdata->information()}};
    }

    std::thread worker;
    try {
        worker = std::thread(runWorker, evaluation);
    } catch (const std::system_error& error) {
        TwFileNamePatternResult result;
        result.error = ProjectTexts::tr("The file-name pattern cannot be evaluated: %1").arg(QString::fromLocal8Bit(error.what()));
        qCWarning(lcProject, "%s", qPrintable(result.error));
        return result;
    }
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(evaluation->mutex);
        done = evaluation->finished.wait_for(lock, std::chrono::milliseconds(evaluation->timeoutMs + joinGraceMs),
                                             [&evaluation] { return evaluation->done; });
    }
    if (!done) {
        // Never seen with the engine's loop checks; a native call that ignores the watchdog must
        // not hang the caller. The worker owns its share of the state and ends on its own.
        worker.detach();
        qCWarning(lcProject, "File-name pattern did not stop in time: %s", qPrintable(pattern));
        TwFileNamePatternResult result;
        result.timedOut = true;
        result.error = ProjectTexts::tr("The file-name pattern did not stop: %1").arg(pattern);
        return result;
    }
    // The worker has only its thread-exit clean-up left.
    worker.join();
    return evaluation->result;
}

} // namespace TwFileNamePattern

QString evaluateFilenamePattern(const QString& pattern, int column, int row, int state, int animation, int columns,
                                int rows, int states, int animations, const RtvConfigObject* config)
{
    const TwFileNamePatternResult result = TwFileNamePattern::evaluate(pattern, column, row, state, animation, columns,
                                                                       rows, states, animations, config);
    if (!result.error.isEmpty())
        qCWarning(lcProject, "%s", qPrintable(result.error));
    return result.text;
}

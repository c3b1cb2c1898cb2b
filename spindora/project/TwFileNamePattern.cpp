#include "spindora/project/TwFileNamePattern.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/project/ProjectLogging.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPair>
#include <QScriptContext>
#include <QElapsedTimer>
#include <QScriptEngine>
#include <QScriptValueIterator>
#include <QSet>
#include <QTimer>
#include <QVector>

#include <chrono>
#include <condition_variable>
#include <limits>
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

using Numbers = QVector<QPair<QString, int>>;
using Strings = QVector<QPair<QString, QString>>;

// The global object of a pattern's engine: the numbers, the padding functions and the strings.
void setUpGlobals(QScriptEngine& engine, const Numbers& numbers, const Strings& strings)
{
    QScriptValue global = engine.globalObject();
    for (const auto& number : numbers)
        global.setProperty(number.first, QScriptValue(number.second));
    const QScriptValue rfillFunction = engine.newFunction(rfill, 3);
    const QScriptValue lfillFunction = engine.newFunction(lfill, 3);
    global.setProperty(QStringLiteral("rfill"), rfillFunction);
    global.setProperty(QStringLiteral("lfill"), lfillFunction);
    global.setProperty(QStringLiteral("fill"), lfillFunction);
    for (const auto& text : strings)
        global.setProperty(text.first, QScriptValue(text.second));
}

// The numbers a cell sees.
Numbers cellNumbers(int column, int row, int state, int animation, int columns, int rows, int states,
                    int animations)
{
    return {{QStringLiteral("column"), column},   {QStringLiteral("row"), row},
            {QStringLiteral("state"), state},     {QStringLiteral("anim"), animation},
            {QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows},
            {QStringLiteral("states"), states},   {QStringLiteral("anims"), animations}};
}

// The user data a pattern sees; read on the caller's thread, where the configuration lives.
Strings userdataStrings(const RtvConfigObject* config)
{
    if (!config || !config->userdata)
        return {};
    const RtvConfigObjectUserdata* userdata = config->userdata;
    return {{QStringLiteral("title"), userdata->title()},
            {QStringLiteral("description"), userdata->description()},
            {QStringLiteral("author"), userdata->author()},
            {QStringLiteral("datetime"), userdata->dateTime()},
            {QStringLiteral("copyright"), userdata->copyright()},
            {QStringLiteral("source"), userdata->source()},
            {QStringLiteral("comment"), userdata->comment()},
            {QStringLiteral("information"), userdata->information()}};
}

// What one evaluation sees and what it answers. Shared by the caller and the worker thread, so
// that a worker the caller gave up on still writes into live memory.
struct Evaluation {
    QString pattern;
    Numbers numbers;
    Strings strings;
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
    setUpGlobals(engine, evaluation->numbers, evaluation->strings);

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

// What the names of a grid see and what they answer; shared as Evaluation is.
struct GridEvaluation {
    QString pattern;
    int columns = 1;
    int rows = 1;
    int states = 1;
    int animations = 1;
    Strings strings;
    int timeoutMs = TwFileNamePattern::defaultTimeoutMs;
    int totalTimeoutMs = TwFileNamePattern::defaultGridTimeoutMs;
    TwFileNamePatternGrid result;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

bool sameValue(const QScriptValue& a, const QScriptValue& b)
{
    return a.strictlyEquals(b) || (a.isNumber() && b.isNumber() && qIsNaN(a.toNumber()) && qIsNaN(b.toNumber()));
}

// Runs on the worker thread, with the watchdog of runEvaluation for each cell and for the grid.
void runGridEvaluation(const std::shared_ptr<GridEvaluation>& grid)
{
    QScriptEngine engine;
    setUpGlobals(engine, cellNumbers(0, 0, 0, 0, grid->columns, grid->rows, grid->states, grid->animations),
                 grid->strings);
    QScriptValue global = engine.globalObject();
    // The global object as a fresh engine has it, every own property with its value.
    QVector<QPair<QString, QScriptValue>> fresh;
    QSet<QString> freshNames;
    for (QScriptValueIterator it(global); it.hasNext();) {
        it.next();
        fresh.append({it.name(), it.value()});
        freshNames.insert(it.name());
    }

    TwFileNamePatternGrid& result = grid->result;
    const int count = grid->columns * grid->rows * grid->states * grid->animations;
    result.names.resize(count);
    QElapsedTimer clock;
    clock.start();
    qint64 cellStart = 0;
    bool stopped = false;
    // One watchdog for all cells, not a timer started and stopped per cell: it only runs while
    // an evaluation takes long enough for the engine to process events.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (now - cellStart >= grid->timeoutMs || now >= grid->totalTimeoutMs) {
            stopped = true;
            engine.abortEvaluation();
        }
    });
    watchdog.start(checkIntervalMs);
    engine.setProcessEventsInterval(checkIntervalMs);

    int index = 0;
    for (; index < count; ++index) {
        cellStart = clock.elapsed();
        if (cellStart >= grid->totalTimeoutMs) {
            stopped = true;
            break;
        }
        int rest = index;
        const int column = rest % grid->columns;
        rest /= grid->columns;
        const int row = rest % grid->rows;
        rest /= grid->rows;
        const int state = rest % grid->states;
        const int animation = rest / grid->states;
        global.setProperty(QStringLiteral("column"), QScriptValue(column));
        global.setProperty(QStringLiteral("row"), QScriptValue(row));
        global.setProperty(QStringLiteral("state"), QScriptValue(state));
        global.setProperty(QStringLiteral("anim"), QScriptValue(animation));

        const QScriptValue value = engine.evaluate(grid->pattern, QString(), 1);
        if (stopped)
            break;
        result.names[index] = value.toString();
        if (engine.hasUncaughtException()) {
            if (result.error.isEmpty())
                result.error = ProjectTexts::tr("Error in the file-name pattern, line %1: %2")
                                   .arg(engine.uncaughtExceptionLineNumber())
                                   .arg(result.names.at(index));
            engine.clearExceptions();
        }

        // Back to the fresh global object: what the cell added goes (declared variables cannot
        // be deleted; they become undefined, as they are when a fresh engine hoists them), what it
        // replaced comes back.
        for (QScriptValueIterator it(global); it.hasNext();) {
            it.next();
            if (freshNames.contains(it.name()))
                continue;
            const QString name = it.name();
            it.remove();
            if (global.property(name).isValid())
                global.setProperty(name, engine.undefinedValue());
        }
        for (const auto& property : qAsConst(fresh)) {
            if (!sameValue(global.property(property.first), property.second))
                global.setProperty(property.first, property.second);
        }
    }
    watchdog.stop();
    if (stopped) {
        result.timedOut = true;
        result.error = clock.elapsed() >= grid->totalTimeoutMs
                           ? ProjectTexts::tr("The file-name pattern was stopped after %1 ms for %2 of %3 pictures: %4")
                                 .arg(clock.elapsed())
                                 .arg(index)
                                 .arg(count)
                                 .arg(grid->pattern)
                           : ProjectTexts::tr("The file-name pattern was stopped after %1 ms: %2")
                                 .arg(grid->timeoutMs)
                                 .arg(grid->pattern);
        for (; index < count; ++index)
            result.names[index].clear();
    }
}

void runGridWorker(const std::shared_ptr<GridEvaluation>& grid)
{
    {
        QEventLoop dispatcherOwner;
        runGridEvaluation(grid);
    }
    {
        const std::lock_guard<std::mutex> lock(grid->mutex);
        grid->done = true;
    }
    grid->finished.notify_all();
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
    evaluation->numbers = cellNumbers(column, row, state, animation, columns, rows, states, animations);
    evaluation->strings = userdataStrings(config);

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

TwFileNamePatternGrid evaluateGrid(const QString& pattern, int columns, int rows, int states, int animations,
                                   const RtvConfigObject* config, int timeoutMs, int totalTimeoutMs)
{
    TwFileNamePatternGrid failed;
    qint64 count = 1;
    for (const int dimension : {columns, rows, states, animations}) {
        count *= qMax(1, dimension);
        if (count > std::numeric_limits<int>::max() / 2)
            return failed;
    }
    auto grid = std::make_shared<GridEvaluation>();
    grid->pattern = pattern;
    grid->columns = qMax(1, columns);
    grid->rows = qMax(1, rows);
    grid->states = qMax(1, states);
    grid->animations = qMax(1, animations);
    grid->strings = userdataStrings(config);
    grid->timeoutMs = qMax(1, timeoutMs);
    grid->totalTimeoutMs = qMax(1, totalTimeoutMs);
    failed.names.resize(int(count));

    std::thread worker;
    try {
        worker = std::thread(runGridWorker, grid);
    } catch (const std::system_error& error) {
        failed.error = ProjectTexts::tr("The file-name pattern cannot be evaluated: %1").arg(QString::fromLocal8Bit(error.what()));
        qCWarning(lcProject, "%s", qPrintable(failed.error));
        return failed;
    }
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(grid->mutex);
        done = grid->finished.wait_for(lock, std::chrono::milliseconds(qint64(grid->totalTimeoutMs) + joinGraceMs),
                                       [&grid] { return grid->done; });
    }
    if (!done) {
        worker.detach();
        qCWarning(lcProject, "File-name pattern did not stop in time: %s", qPrintable(pattern));
        failed.timedOut = true;
        failed.error = ProjectTexts::tr("The file-name pattern did not stop: %1").arg(pattern);
        return failed;
    }
    worker.join();
    return grid->result;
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

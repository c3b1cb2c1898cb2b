/*
 * Evaluates file-name patterns as scripts, either for one picture cell or for a whole grid of
 * cells. The caller's thread first copies the numbers and the user data into plain values, then
 * hands a job to TwScriptHost::run, which executes it on a worker thread. The job fills the
 * engine's global object and evaluates the pattern, leaving its outcome in an object that caller
 * and worker share. The caller reads that object only when the host reports Finished; otherwise it
 * builds a separate failure result. A grid uses one engine for all its cells and restores the
 * globals after each.
 */
#include "spindora/project/TwFileNamePattern.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/project/ProjectLogging.h"

#include "spindora/core/script/TwScriptHost.h"

#include <QCoreApplication>
#include <QPair>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValueIterator>
#include <QSet>
#include <QVector>

#include <limits>
#include <memory>

namespace {

// The messages of a pattern keep the translation context of the project that evaluates it.
struct ProjectTexts {
    Q_DECLARE_TR_FUNCTIONS(TwObjectProject)
};

// Pads the text of the first argument to at least width characters and never shortens it:
// lfill(1234, 3) stays "1234", and lfill(7, 3, '0') gives "007". With the width missing, zero or
// negative no round is made and the text comes back unchanged. A missing or empty filler becomes
// one space.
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
    // Checked in 64 bits before the padding is built, so a script asking for a huge width gets a
    // RangeError instead of a huge allocation. A value that alone exceeds the limit is refused
    // too, even when it needs no padding.
    if (value.length() + rounds * filler.length() > TwFileNamePattern::maximumFillWidth)
        return context->throwError(QScriptContext::RangeError,
                                   QStringLiteral("fill result longer than %1 characters")
                                       .arg(TwFileNamePattern::maximumFillWidth));
    // The filler has at least one character here, so the check above also bounds rounds by
    // maximumFillWidth.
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
    // The 3 is only the length property the script sees; fill() counts the arguments really
    // passed, so the width and the filler stay optional.
    const QScriptValue rfillFunction = engine.newFunction(rfill, 3);
    const QScriptValue lfillFunction = engine.newFunction(lfill, 3);
    global.setProperty(QStringLiteral("rfill"), rfillFunction);
    global.setProperty(QStringLiteral("lfill"), lfillFunction);
    // Plain fill is another name for lfill, so it pads on the left.
    global.setProperty(QStringLiteral("fill"), lfillFunction);
    for (const auto& text : strings)
        global.setProperty(text.first, QScriptValue(text.second));
}

// The numbers a cell sees.
Numbers cellNumbers(int column, int row, int state, int animation, int columns, int rows, int states,
                    int animations)
{
    // The singular names are the indexes of this cell, counted from 0 in a grid, and the plural
    // names are the sizes of the grid.
    return {{QStringLiteral("column"), column},   {QStringLiteral("row"), row},
            {QStringLiteral("state"), state},     {QStringLiteral("anim"), animation},
            {QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows},
            {QStringLiteral("states"), states},   {QStringLiteral("anims"), animations}};
}

// The user data a pattern sees; read on the caller's thread, where the configuration lives.
Strings userdataStrings(const RtvConfigObject* config)
{
    // Without user data the names below are not defined at all, so a pattern that uses title, for
    // example, ends in a script exception rather than an empty text.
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

// NaN is not strictly equal to itself, so a global that holds NaN would look changed after each
// cell if strictlyEquals alone decided.
bool sameValue(const QScriptValue& a, const QScriptValue& b)
{
    return a.strictlyEquals(b) || (a.isNumber() && b.isNumber() && qIsNaN(a.toNumber()) && qIsNaN(b.toNumber()));
}

// What a grid's job fills in; shared with the worker, which may outlive a caller that gave up.
struct GridEvaluation {
    QString pattern;
    int columns = 1;
    int rows = 1;
    int states = 1;
    int animations = 1;
    Strings strings;
    int timeoutMs = TwFileNamePattern::defaultTimeoutMs;
    int totalTimeoutMs = TwFileNamePattern::defaultGridTimeoutMs;
    // Written by the worker; evaluateGrid reads it only after the host reported Finished.
    TwFileNamePatternGrid result;
};

// Runs on the host's worker thread, one engine for all cells.
void runGridEvaluation(TwScriptRun& run, GridEvaluation& grid)
{
    QScriptEngine& engine = run.engine();
    // The four indexes are only placeholders, set again for each cell. They have to exist before
    // the snapshot below, so that the cleanup treats them as fresh properties and does not remove
    // them.
    setUpGlobals(engine, cellNumbers(0, 0, 0, 0, grid.columns, grid.rows, grid.states, grid.animations),
                 grid.strings);
    QScriptValue global = engine.globalObject();
    // The global object as a fresh engine has it, every own property with its value.
    QVector<QPair<QString, QScriptValue>> fresh;
    QSet<QString> freshNames;
    for (QScriptValueIterator it(global); it.hasNext();) {
        it.next();
        fresh.append({it.name(), it.value()});
        freshNames.insert(it.name());
    }

    TwFileNamePatternGrid& result = grid.result;
    // evaluateGrid has raised each dimension to at least 1 and bounded the product, so neither
    // this int product nor the divisions below can fail.
    const int count = grid.columns * grid.rows * grid.states * grid.animations;
    result.names.resize(count);
    int index = 0;
    for (; index < count; ++index) {
        // The index is split with the column running fastest, then row, state and animation. With
        // 3 columns, 2 rows and 2 states, index 10 gives column 1 (rest 3), row 1 (rest 1), state
        // 1 and animation 0. Readers of result.names have to use the same order.
        int rest = index;
        const int column = rest % grid.columns;
        rest /= grid.columns;
        const int row = rest % grid.rows;
        rest /= grid.rows;
        const int state = rest % grid.states;
        const int animation = rest / grid.states;
        global.setProperty(QStringLiteral("column"), QScriptValue(column));
        global.setProperty(QStringLiteral("row"), QScriptValue(row));
        global.setProperty(QStringLiteral("state"), QScriptValue(state));
        global.setProperty(QStringLiteral("anim"), QScriptValue(animation));

        const TwScriptEvaluation value = run.evaluate(grid.pattern);
        // A timeout ends the whole grid, not just this cell; index then stays below count, which
        // the code after the loop takes as the sign of it.
        if (value.timedOut)
            break;
        result.names[index] = value.text;
        // Only the first exception is reported and the remaining cells are still evaluated. The
        // failing cell's name is the exception's text.
        if (value.exception && result.error.isEmpty())
            result.error = ProjectTexts::tr("Error in the file-name pattern, line %1: %2")
                               .arg(value.line)
                               .arg(value.text);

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
        // Runs after the removal above and writes only what differs. It also sets column, row,
        // state and anim back to 0, which is why each cell sets them anew.
        for (const auto& property : qAsConst(fresh)) {
            if (!sameValue(global.property(property.first), property.second))
                global.setProperty(property.first, property.second);
        }
    }
    // The names finished before the stop are kept and the others are empty. The timeout message
    // replaces an exception noted earlier. The elapsed time tells whether the limit of the whole
    // grid or that of a single cell was reached; only the former reports how many pictures were
    // done.
    if (index < count) {
        result.timedOut = true;
        result.error = run.elapsedMs() >= grid.totalTimeoutMs
                           ? ProjectTexts::tr("The file-name pattern was stopped after %1 ms for %2 of %3 pictures: %4")
                                 .arg(run.elapsedMs())
                                 .arg(index)
                                 .arg(count)
                                 .arg(grid.pattern)
                           : ProjectTexts::tr("The file-name pattern was stopped after %1 ms: %2")
                                 .arg(grid.timeoutMs)
                                 .arg(grid.pattern);
        for (; index < count; ++index)
            result.names[index].clear();
    }
}

// The messages for a run the host could not start or could not stop.
QString hostFailure(TwScriptHost::Status status, const QString& pattern, const QString& error)
{
    // Any other status gets the message for a run that did not stop, so this is meant to be called
    // only when the status is not Finished.
    if (status == TwScriptHost::Status::NotStarted)
        return ProjectTexts::tr("The file-name pattern cannot be evaluated: %1").arg(error);
    return ProjectTexts::tr("The file-name pattern did not stop: %1").arg(pattern);
}

} // namespace

namespace TwFileNamePattern {

TwFileNamePatternResult evaluate(const QString& pattern, int column, int row, int state, int animation,
                                 int columns, int rows, int states, int animations, const RtvConfigObject* config,
                                 int timeoutMs)
{
    TwScriptHostOptions options;
    options.name = pattern;
    options.evaluationTimeoutMs = qMax(1, timeoutMs);
    const Numbers numbers = cellNumbers(column, row, state, animation, columns, rows, states, animations);
    // Read here, on the caller's thread, where the configuration lives.
    const Strings strings = userdataStrings(config);
    // Held by the caller and by the job's lambda, so it stays alive if the worker is still running
    // after this function has returned.
    auto result = std::make_shared<TwFileNamePatternResult>();
    QString hostError;
    const TwScriptHost::Status status = TwScriptHost::run(
        options,
        [numbers, strings, pattern, result](TwScriptRun& run) {
            setUpGlobals(run.engine(), numbers, strings);
            const TwScriptEvaluation value = run.evaluate(pattern);
            if (value.timedOut) {
                result->timedOut = true;
                result->error = ProjectTexts::tr("The file-name pattern was stopped after %1 ms: %2")
                                    .arg(run.options().evaluationTimeoutMs)
                                    .arg(pattern);
                return;
            }
            // After an exception the text is the exception's own, so callers have to look at error
            // to tell it from a name.
            result->text = value.text;
            if (value.exception)
                result->error = ProjectTexts::tr("Error in the file-name pattern, line %1: %2")
                                    .arg(value.line)
                                    .arg(value.text);
        },
        &hostError);
    if (status != TwScriptHost::Status::Finished) {
        // A new result instead of the shared one, which a worker that did not stop may still be
        // writing.
        TwFileNamePatternResult failed;
        failed.timedOut = status == TwScriptHost::Status::DidNotStop;
        failed.error = hostFailure(status, pattern, hostError);
        qCWarning(lcProject, "%s", qPrintable(failed.error));
        return failed;
    }
    return *result;
}

TwFileNamePatternGrid evaluateGrid(const QString& pattern, int columns, int rows, int states, int animations,
                                   const RtvConfigObject* config, int timeoutMs, int totalTimeoutMs)
{
    TwFileNamePatternGrid failed;
    qint64 count = 1;
    for (const int dimension : {columns, rows, states, animations}) {
        // A dimension of zero or less counts as 1, as in the grid's fields below. Testing after
        // each factor keeps the 64-bit product from overflowing; a grid that is too large returns
        // with no names and no error text.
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
    // Gives a failed run one empty name per cell, so callers can index it like a finished one.
    failed.names.resize(int(count));

    TwScriptHostOptions options;
    options.name = pattern;
    options.evaluationTimeoutMs = grid->timeoutMs;
    options.totalTimeoutMs = grid->totalTimeoutMs;
    QString hostError;
    const TwScriptHost::Status status =
        TwScriptHost::run(options, [grid](TwScriptRun& run) { runGridEvaluation(run, *grid); }, &hostError);
    if (status != TwScriptHost::Status::Finished) {
        failed.timedOut = status == TwScriptHost::Status::DidNotStop;
        failed.error = hostFailure(status, pattern, hostError);
        qCWarning(lcProject, "%s", qPrintable(failed.error));
        return failed;
    }
    return grid->result;
}

} // namespace TwFileNamePattern

// Evaluates one cell with the default timeout. Errors reach only the log: the caller gets an empty
// text after a timeout or host failure, and the exception's text after a script error.
QString evaluateFilenamePattern(const QString& pattern, int column, int row, int state, int animation, int columns,
                                int rows, int states, int animations, const RtvConfigObject* config)
{
    const TwFileNamePatternResult result = TwFileNamePattern::evaluate(pattern, column, row, state, animation, columns,
                                                                       rows, states, animations, config);
    if (!result.error.isEmpty())
        qCWarning(lcProject, "%s", qPrintable(result.error));
    return result.text;
}

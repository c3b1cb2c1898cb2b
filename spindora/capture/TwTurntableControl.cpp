#include "spindora/capture/TwTurntableControl.h"

#include "spindora/capture/TwScriptUI.h"
#include "spindora/capture/io/CaptureLogging.h"
#include "spindora/capture/io/TwScriptPort.h"
#include "spindora/capture/io/TwScriptTimer.h"
#include "spindora/capture/io/TwVantorControl.h"
#include "spindora/core/TwSystem.h"
#include "spindora/core/widgets/TwLayoutUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QScriptContext>
#include <QScriptEngine>
#include <QSettings>
#include <QTextCodec>
#include <QTimer>

namespace {

// Turntable scripts are a few kilobytes; anything beyond this is not one (and is not read into
// memory whole).
constexpr qint64 maxScriptSize = 16 * 1024 * 1024;

// How often a pending unload looks again whether the engine has finished a handler it runs.
constexpr int pendingUnloadRetryMs = 5;

// The globals are the host's objects, not the script's: no deleteLater for the script.
constexpr QScriptEngine::QObjectWrapOptions hostObjectOptions = QScriptEngine::ExcludeDeleteLater;

QString settingsKey(const QString& key)
{
    return QStringLiteral("turntable/settings/") + key;
}

QString scriptText(const char* text)
{
    return QCoreApplication::translate("TurntableScript", text);
}

} // namespace

TwTurntableControl::TwTurntableControl(QObject* parent) : QObject(parent)
{
    m_pendingUnloadTimer = new QTimer(this);
    m_pendingUnloadTimer->setSingleShot(true);
    m_pendingUnloadTimer->setInterval(pendingUnloadRetryMs);
    connect(m_pendingUnloadTimer, &QTimer::timeout, this, &TwTurntableControl::finishPendingUnload);
    createEngine();
}

TwTurntableControl::~TwTurntableControl()
{
    if (isRunningScript())
        qCWarning(lcCapture) << "The turntable host is destroyed while its script runs";
    // The panels first: their wrappers hold values of the engine and may reach it through the host.
    delete m_controlPanel;
    delete m_setupPanel;
    delete m_engine;
}

void TwTurntableControl::createEngine()
{
    m_engine = new QScriptEngine(this);
    // Bytes reach the script as text with one character per byte, so that a script can take a
    // bus reply apart with charCodeAt and substr.
    TwScriptPort::registerScriptTypes(m_engine);
}

bool TwTurntableControl::isRunningScript() const
{
    return m_callDepth > 0 || m_engine->isEvaluating();
}

// ---- calls into the script ----

bool TwTurntableControl::callScript(const char* name, std::initializer_list<int> arguments, bool* defined)
{
    if (defined)
        *defined = false;
    // A script whose unload is pending gets no new calls.
    if (m_unloadPending)
        return false;
    if (!hasFunction(name))
        return false;
    if (defined)
        *defined = true;
    // Called through a one-line program rather than QScriptValue::call: only an evaluation can be
    // aborted (QScriptEngine::abortEvaluation does nothing for a plain call), and a plain call of
    // a global function has the global object as this.
    QStringList values;
    for (int argument : arguments)
        values << QString::number(argument);
    const QString program = QLatin1String(name) + QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')');
    enterCall();
    const bool result = m_engine->evaluate(program).toBool();
    if (m_unloadPending)
        m_engine->clearExceptions();  // the evaluation was aborted for the unload
    else
        reportUncaughtException();
    leaveCall();
    return result && !m_unloadPending;
}

void TwTurntableControl::reportUncaughtException()
{
    if (!m_engine->hasUncaughtException())
        return;
    emit errorLog(scriptText(QT_TRANSLATE_NOOP("TurntableScript", "Script: uncaught exception at line %1: %2"))
                      .arg(QString::number(m_engine->uncaughtExceptionLineNumber()),
                           m_engine->uncaughtException().toString()));
    // Cleared, so that a later call does not report it again and an outer call that is still
    // running does not receive it.
    m_engine->clearExceptions();
}

void TwTurntableControl::leaveCall()
{
    --m_callDepth;
    if (m_callDepth == 0 && m_unloadPending)
        finishPendingUnload();
}

void TwTurntableControl::finishPendingUnload()
{
    if (!m_unloadPending)
        return;
    if (isRunningScript()) {
        // A handler the engine runs on its own (a widget or timer handler) is still on the stack.
        m_engine->abortEvaluation();
        m_pendingUnloadTimer->start();
        return;
    }
    unloadNow();
}

void TwTurntableControl::signalHandlerException(const QScriptValue& exception)
{
    // A handler stopped for a pending unload was interrupted by the host, not by a fault.
    if (m_unloadPending) {
        m_engine->clearExceptions();
        return;
    }
    emit errorLog(scriptText(QT_TRANSLATE_NOOP("TurntableScript", "Script: uncaught handler exception: %1"))
                      .arg(exception.toString()));
    m_engine->clearExceptions();
}

// ---- forwarding slots ----

bool TwTurntableControl::connectPort()
{
    bool defined = false;
    const bool result = callScript("exConnect", {}, &defined);
    if (defined)
        emit connected(result);
    return result;
}

bool TwTurntableControl::disconnectPort()
{
    bool defined = false;
    const bool result = callScript("exDisconnect", {}, &defined);
    if (defined)
        emit connected(false);
    return result;
}

bool TwTurntableControl::close()
{
    return callScript("exClose");
}

bool TwTurntableControl::isConnected()
{
    return callScript("exIsConnected");
}

bool TwTurntableControl::isMultirow()
{
    return callScript("exMultirow");
}

bool TwTurntableControl::step()
{
    const bool result = callScript("exStep");
    if (result)
        position.advance();
    return result;
}

bool TwTurntableControl::moveTo(int column, int row)
{
    return callScript("exMoveTo", {column, row});
}

bool TwTurntableControl::startSequence(int columns, int rows)
{
    return callScript("exStart", {columns, rows});
}

bool TwTurntableControl::quickShoot(int columns, int rows)
{
    return callScript("exQuickShoot", {columns, rows});
}

bool TwTurntableControl::triggerCamera()
{
    return callScript("exTriggerCamera");
}

bool TwTurntableControl::abort()
{
    return callScript("exAbort");
}

bool TwTurntableControl::hasFunction(const char* name) const
{
    return m_engine->globalObject().property(QLatin1String(name)).isFunction();
}

bool TwTurntableControl::hasStep() const
{
    return hasFunction("exStep");
}

bool TwTurntableControl::hasTriggerCamera() const
{
    return hasFunction("exTriggerCamera");
}

bool TwTurntableControl::hasMoveTo() const
{
    return hasFunction("exMoveTo");
}

bool TwTurntableControl::hasQuickShoot() const
{
    return hasFunction("exQuickShoot");
}

// ---- load and unload ----

void TwTurntableControl::unloadScript()
{
    if (isRunningScript()) {
        if (!m_unloadPending)
            qCDebug(lcCapture) << "Unloading the turntable script when its running call has returned";
        m_unloadPending = true;
        m_engine->abortEvaluation();
        // A call of the host's returns through leaveCall; a handler the engine runs on its own
        // does not tell when it is done, so the timer looks.
        m_pendingUnloadTimer->start();
        return;
    }
    unloadNow();
}

void TwTurntableControl::unloadNow()
{
    m_unloadPending = false;
    m_pendingUnloadTimer->stop();
    abort();
    disconnectPort();
    // The calls above may have asked for an unload themselves (it is this one) or for a load
    // (refused while they ran); nothing of the old script runs any more from here on.
    m_unloadPending = false;
    m_engine->abortEvaluation();
    // The panels before the engine: their wrappers hold values of the engine and may reach it
    // through the host while they go.
    delete m_controlPanel;
    m_controlPanel = nullptr;
    delete m_setupPanel;
    m_setupPanel = nullptr;
    delete m_engine;
    createEngine();
    clearLayout(setupLayout);
    clearLayout(controlLayout);
}

bool TwTurntableControl::loadScript(const QString& filename)
{
    if (isRunningScript()) {
        emit errorLog(scriptText(QT_TRANSLATE_NOOP("TurntableScript",
                                                   "Script: cannot load %1 while the turntable script is running"))
                          .arg(filename));
        return false;
    }
    const QFileInfo info(filename);
    QFile file(filename);
    if (!info.isFile() || info.size() > maxScriptSize || !file.open(QIODevice::ReadOnly)) {
        qCDebug(lcCapture).noquote() << "Cannot read the turntable script" << filename;
        return false;
    }
    const QByteArray bytes = file.read(maxScriptSize + 1);
    const bool readFailed = file.error() != QFileDevice::NoError || bytes.size() > maxScriptSize;
    file.close();
    if (readFailed) {
        qCDebug(lcCapture).noquote() << "Cannot read the turntable script" << filename;
        return false;
    }
    // A byte-order mark selects the Unicode encoding, otherwise the system's local encoding.
    const QString text = QTextCodec::codecForUtfText(bytes, QTextCodec::codecForLocale())->toUnicode(bytes);

    unloadNow();
    m_engine->setProcessEventsInterval(5);
    connect(m_engine, &QScriptEngine::signalHandlerException, this, &TwTurntableControl::signalHandlerException);
    QScriptValue global = m_engine->globalObject();
    global.setProperty(QStringLiteral("host"), m_engine->newQObject(this, QScriptEngine::QtOwnership, hostObjectOptions));
    m_controlPanel = new TwScriptUI(m_engine);
    m_setupPanel = new TwScriptUI(m_engine);
    global.setProperty(QStringLiteral("control"),
                       m_engine->newQObject(m_controlPanel, QScriptEngine::QtOwnership, hostObjectOptions));
    global.setProperty(QStringLiteral("setup"),
                       m_engine->newQObject(m_setupPanel, QScriptEngine::QtOwnership, hostObjectOptions));
    global.setProperty(QStringLiteral("createSerialPort"), m_engine->newFunction(nativeCreateSerialPort, 3));
    global.setProperty(QStringLiteral("createTimer"), m_engine->newFunction(nativeCreateTimer, 2));
    global.setProperty(QStringLiteral("sleep"), m_engine->newFunction(nativeSleep, 1));
    global.setProperty(QStringLiteral("createVantorControl"), m_engine->newFunction(nativeCreateVantorControl, 0));

    const QScriptSyntaxCheckResult syntax = QScriptEngine::checkSyntax(text);
    if (syntax.state() != QScriptSyntaxCheckResult::Valid) {
        int line = syntax.errorLineNumber();
        int column = syntax.errorColumnNumber();
        QString message = syntax.errorMessage();
        if (message.isEmpty() || line < 1) {
            // The check does not always say what is wrong, and an incomplete text (an unclosed
            // block) has no position of its own: the engine's own error for the text, from an
            // engine where nothing else lives (a text with a syntax error runs no code).
            QScriptEngine scratch;
            const QScriptValue error = scratch.evaluate(text, filename, 1);
            if (message.isEmpty())
                message = error.property(QStringLiteral("message")).toString();
            if (line < 1) {
                line = scratch.uncaughtExceptionLineNumber();
                column = 1;
            }
        }
        emit errorLog(scriptText(QT_TRANSLATE_NOOP("TurntableScript", "Script: syntax error line %1, %2: %3"))
                          .arg(QString::number(line), QString::number(column), message));
        return true;
    }

    enterCall();
    m_engine->evaluate(text, filename, 1);
    if (m_unloadPending) {
        m_engine->clearExceptions();  // aborted for an unload asked for meanwhile
    } else if (m_engine->hasUncaughtException()) {
        reportUncaughtException();
    } else {
        m_setupPanel->placeWidgets(setupLayout);
        m_controlPanel->placeWidgets(controlLayout);
        connectPort();
    }
    leaveCall();
    return true;
}

// ---- services for the script ----

void TwTurntableControl::processEvents()
{
    QCoreApplication::processEvents();
}

bool TwTurntableControl::isSpindora()
{
    return true;
}

bool TwTurntableControl::updateTablePosition(int column, int row, int state)
{
    position.set(column, row, state);
    emit currentTableChanged(column, row, state);
    return true;
}

QString TwTurntableControl::language()
{
    return currentLanguage;
}

void TwTurntableControl::saveSetting(const QString& key, const QVariant& value)
{
    QSettings().setValue(settingsKey(key), value);
}

QVariant TwTurntableControl::loadSetting(const QString& key, const QVariant& def)
{
    return QSettings().value(settingsKey(key), def);
}

// ---- natives ----

QScriptValue TwTurntableControl::nativeCreateSerialPort(QScriptContext* context, QScriptEngine* engine)
{
    QScriptValue value = TwScriptPort::newScriptPort(engine);
    auto* port = qobject_cast<TwScriptPort*>(value.toQObject());
    if (!port)
        return value;
    if (context->argumentCount() > 0 && context->argument(0).isString())
        port->setPortName(context->argument(0).toString());
    // The nearest standard rate at or above it.
    if (context->argumentCount() > 1 && context->argument(1).isNumber())
        port->setBaudRate(context->argument(1).toInt32());
    if (context->argumentCount() > 2 && context->argument(2).isString())
        port->setConfig(context->argument(2).toString());
    return value;
}

QScriptValue TwTurntableControl::nativeCreateTimer(QScriptContext* context, QScriptEngine* engine)
{
    QScriptValue value = TwScriptTimer::newScriptTimer(engine);
    auto* timer = qobject_cast<TwScriptTimer*>(value.toQObject());
    if (!timer)
        return value;
    if (context->argumentCount() > 0 && context->argument(0).isNumber())
        timer->setInterval(context->argument(0).toInt32());
    if (context->argumentCount() > 1 && context->argument(1).isBool())
        timer->setSingleShot(context->argument(1).toBool());
    return value;
}

int TwTurntableControl::sleepTime(const QScriptValue& ms)
{
    if (!ms.isNumber() || ms.toInt32() <= 0)
        return -1;
    if (ms.toInt32() <= kMaxSleepMs)
        return ms.toInt32();
    qCWarning(lcCapture) << "Script sleep of" << ms.toInt32() << "ms limited to" << kMaxSleepMs << "ms";
    return kMaxSleepMs;
}

QScriptValue TwTurntableControl::nativeSleep(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    const int ms = sleepTime(context->argument(0));
    sleepMilliseconds(ms);
    return QScriptValue(ms);
}

QScriptValue TwTurntableControl::nativeCreateVantorControl(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(context)
    // A child of the engine: it goes, and its head with it, when the script is unloaded.
    auto* control = new TwVantorControl(engine);
    if (auto* host = qobject_cast<TwTurntableControl*>(engine->parent())) {
        connect(control, &TwVantorControl::libraryLine, host, &TwTurntableControl::debugLog);
        connect(control, &TwVantorControl::openFailed, host, [host](const QString& reason, const QString& advice) {
            if (!reason.isEmpty())
                emit host->errorLog(
                    scriptText(QT_TRANSLATE_NOOP("TurntableScript", "VANTORcontrol cannot open the head: %1")).arg(reason));
            if (!advice.isEmpty())
                emit host->errorLog(advice);
        });
    }
    return engine->newQObject(control, QScriptEngine::QtOwnership, hostObjectOptions);
}

// The turntable script host: runs one turntable script (".qs", ECMAScript) at a time in a QtScript
// engine, gives it the globals host, control and setup and the natives createSerialPort,
// createTimer, sleep and createVantorControl (the head-control object of TwVantorControl.h, whose
// library lines come through debugLog and a failed init's reason through errorLog), and forwards
// the capture window's and the capture sequence's calls to the script's global functions
// exConnect, exDisconnect, exIsConnected, exMultirow, exStep, exMoveTo, exStart, exQuickShoot,
// exTriggerCamera, exAbort and exClose. A function the script does not define counts as a call
// that returned false, with no other effect.
//
// Threads: everything runs on the GUI thread; nothing is locked. A script call may last seconds
// (a table move): the engine processes events every 5 ms meanwhile, the scripts call
// host.processEvents() in their wait loops, and the head-control object processes events while
// the library's calls it waits for run on threads of their own, so timers, widget handlers and
// the capture window's slots run nested inside a call and may call into the host again. Nested
// calls are fine; what they must not do is pull the engine or the panels from under the calls
// below them on the stack.
// So while any call into the script is running (an ex function, the script's top level, a handler
// of one of its widgets or timers):
// - unloadScript() stops the running evaluation (QScriptEngine::abortEvaluation) and waits: the
//   unload happens as soon as the outermost call has returned. This is also how a script that
//   never returns is stopped. Further ex calls return false until then.
// - loadScript() is refused: it returns false and says so through errorLog.
//
// Lifetimes: the host owns its engine and both panels; the engine owns the ports, timers and
// head-control objects the script made and deletes them with itself (which ends their heads).
// The engine and the panels are replaced on every load and unload. The host must not be
// destroyed while one of its calls is running.
#pragma once

#include "spindora/capture/TwTurntablePosition.h"

#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QString>
#include <QVariant>

#include <initializer_list>

class QGridLayout;
class QScriptContext;
class QScriptEngine;
class QTimer;
class TwScriptUI;

class TwTurntableControl : public QObject, protected QScriptable {
    Q_OBJECT
public:
    explicit TwTurntableControl(QObject* parent = nullptr);
    ~TwTurntableControl() override;

    // The current engine (never null; replaced by every load and unload).
    QScriptEngine* scriptEngine() const { return m_engine; }
    // The script's globals control and setup; null until a script is loaded.
    TwScriptUI* controlPanel() const { return m_controlPanel; }
    TwScriptUI* setupPanel() const { return m_setupPanel; }

    // Whether the script defines exStep, exTriggerCamera, exMoveTo, exQuickShoot as functions.
    bool hasStep() const;
    bool hasTriggerCamera() const;
    bool hasMoveTo() const;
    bool hasQuickShoot() const;

    // True while a call into the script is on the stack (see the header comment).
    bool isRunningScript() const;

    // Set by the capture window before the first load; not owned. The panels' widgets are placed
    // into them after a script ran without error, and they are emptied on every unload.
    QGridLayout* controlLayout = nullptr;
    QGridLayout* setupLayout = nullptr;
    // The table's place in the capture grid; survives loads and unloads.
    TwTurntablePosition position;

    // The application setting "turntable/settings/" + key.
    Q_INVOKABLE void saveSetting(const QString& key, const QVariant& value);
    Q_INVOKABLE QVariant loadSetting(const QString& key, const QVariant& def = QVariant());

    // The longest a script's sleep(ms) blocks: the program processes no events meanwhile, and not
    // even an unload can cut it short.
    static constexpr int kMaxSleepMs = 60000;
    // How long sleep(ms) blocks: -1 (not at all) unless ms is a number whose 32-bit integer value
    // is above 0; a longer time is limited to kMaxSleepMs with a log line.
    static int sleepTime(const QScriptValue& ms);

signals:
    void debugLog(QString str);
    void errorLog(QString str);
    void messageLog(QString str);
    void connected(bool status);
    void currentTableChanged(int column, int row, int state);

protected slots:
    // An exception thrown by a script function that ran as a signal handler.
    void signalHandlerException(const QScriptValue& exception);

public slots:
    bool connectPort();
    bool disconnectPort();
    bool close();
    bool isConnected();
    bool isMultirow();
    bool step();
    bool moveTo(int column, int row);
    bool startSequence(int columns, int rows);
    bool quickShoot(int columns, int rows);
    bool triggerCamera();
    bool abort();
    void unloadScript();
    // False when the file cannot be read (the current script stays) or while a script call is
    // running; true otherwise, also when the script failed (reported through errorLog).
    bool loadScript(const QString& filename);
    void processEvents();
    bool isSpindora();
    bool updateTablePosition(int column, int row, int state);
    QString language();

private:
    // Calls the script's global function `name` with `this` = the global object and the numbers
    // as arguments. *defined tells whether the script has it (the result is false otherwise).
    bool callScript(const char* name, std::initializer_list<int> arguments = {}, bool* defined = nullptr);
    // Whether the script defines the global `name` as a function.
    bool hasFunction(const char* name) const;
    // Reports and clears the engine's uncaught exception, if any.
    void reportUncaughtException();
    void enterCall() { ++m_callDepth; }
    void leaveCall();
    void unloadNow();
    void createEngine();
    void finishPendingUnload();

    static QScriptValue nativeCreateSerialPort(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue nativeCreateTimer(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue nativeSleep(QScriptContext* context, QScriptEngine* engine);
    // A new head-control object, owned by the engine (ended when the script is unloaded).
    static QScriptValue nativeCreateVantorControl(QScriptContext* context, QScriptEngine* engine);

    QScriptEngine* m_engine = nullptr;
    TwScriptUI* m_controlPanel = nullptr;
    TwScriptUI* m_setupPanel = nullptr;
    // Calls into the script that this host started and that have not returned yet.
    int m_callDepth = 0;
    // An unload was asked for while a call was running; it happens when the calls have returned.
    bool m_unloadPending = false;
    // Retries a pending unload while the engine still runs a handler the host did not start.
    QTimer* m_pendingUnloadTimer = nullptr;
};

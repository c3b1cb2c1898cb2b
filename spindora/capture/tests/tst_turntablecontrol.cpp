// The turntable script host with small scripts written by the test: loading and unloading, the
// messages for broken scripts, the ex calls and what the host does with their results, the
// natives, the settings, and calls that run nested inside a long script call.
#include "VantorTestSupport.h"

#include "spindora/capture/TwTurntableControl.h"
#include "spindora/capture/io/TwScriptPort.h"
#include "spindora/capture/io/TwScriptTimer.h"
#include "spindora/core/TwSystem.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QPointer>
#include <QPushButton>
#include <QScriptEngine>
#include <QSignalSpy>
#include <QtTest>

// Each test gets a new host, window and pair of spies from init(). It hands a script to load(),
// drives the host through its public methods, then looks at the script's globals with evaluate()
// and at the reported messages with errors(). Only m_dir is shared by all tests, so a script file
// stays until another of the same name overwrites it.
class TestTurntableControl : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadRunsTheScriptAndConnects();
    void missingFileKeepsTheLoadedScript();
    void notAScriptFileIsRefused();
    void syntaxError_data();
    void syntaxError();
    void binaryFileIsASyntaxError();
    void topLevelExceptionIsReportedAndNothingConnects();
    void exceptionInEverySlotIsReported_data();
    void exceptionInEverySlotIsReported();
    void missingFunctionsGiveFalseAndNoSignal();
    void disconnectReportsDisconnectedWhateverTheResult();
    void stepAdvancesOnlyOnSuccess();
    void slotsPassTheirNumbers();
    void hasFunctions();
    void sleepNative_data();
    void sleepNative();
    void sleepIsLimited_data();
    void sleepIsLimited();
    void createSerialPortCoercesItsArguments_data();
    void createSerialPortCoercesItsArguments();
    void createTimerCoercesItsArguments_data();
    void createTimerCoercesItsArguments();
    void bytesReachTheScriptAsText();
    void settingsAreStoredUnderTheTurntableGroup();
    void languageAndHostServices();
    void handlerExceptionIsReported();
    void unloadCallsAbortAndDisconnect();
    void unloadDuringACallWaitsForIt();
    void scriptThatNeverReturnsIsStoppedByUnloading();
    void loadDuringACallIsRefused();
    void unloadFromAWidgetHandlerWaitsForIt();
    void shippedHeadControlScriptStopsCleanly();

private:
    // Writes the script text to a file and loads it.
    bool load(const QByteArray& text, const QString& name = QStringLiteral("test.qs"));
    QString writeScript(const QByteArray& text, const QString& name);
    QVariant evaluate(const QString& code);
    QStringList errors() const;

    QTemporaryDir m_dir;
    // Owns the two grid layouts through its own layout; the host only gets pointers to them.
    QWidget* m_window = nullptr;
    QGridLayout* m_setup = nullptr;
    QGridLayout* m_control = nullptr;
    TwTurntableControl* m_host = nullptr;
    QSignalSpy* m_errors = nullptr;
    QSignalSpy* m_connected = nullptr;
};

void TestTurntableControl::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Q_INIT_RESOURCE(turntables);
    QStandardPaths::setTestModeEnabled(true);
    // A QSettings made without arguments now means an INI file below m_dir. That keeps the clear()
    // in cleanup() away from the user's settings, and lets settingsAreStoredUnderTheTurntableGroup
    // read the file as text.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
}

void TestTurntableControl::init()
{
    m_window = new QWidget;
    auto* layout = new QVBoxLayout(m_window);
    m_setup = new QGridLayout;
    m_control = new QGridLayout;
    layout->addLayout(m_setup);
    layout->addLayout(m_control);
    m_host = new TwTurntableControl;
    // The layouts must be set before a script is loaded, since its top-level code may already add
    // widgets.
    m_host->setupLayout = m_setup;
    m_host->controlLayout = m_control;
    // Both spies are attached before any load, so messages and signals sent during loadScript()
    // are counted too.
    m_errors = new QSignalSpy(m_host, &TwTurntableControl::errorLog);
    m_connected = new QSignalSpy(m_host, &TwTurntableControl::connected);
}

// Takes things down in reverse: the spies that watch the host, the host, and last the window whose
// layouts the host points to. Settings and language are global and would otherwise leak into the
// next test.
void TestTurntableControl::cleanup()
{
    delete m_errors;
    delete m_connected;
    delete m_host;
    delete m_window;
    QSettings().clear();
    currentLanguage = QStringLiteral("en");
}

// Returns the path, or an empty string if the file cannot be opened or is written short; load()
// turns that into false.
QString TestTurntableControl::writeScript(const QByteArray& text, const QString& name)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return QString();
    return path;
}

// True means that the host took the file, not that the script ran: a script with a syntax error or
// a top-level exception gives true as well, and the failure shows only in errors().
bool TestTurntableControl::load(const QByteArray& text, const QString& name)
{
    const QString path = writeScript(text, name);
    return !path.isEmpty() && m_host->loadScript(path);
}

// Runs code in the global scope of the loaded script, past the host's own calls, so tests can read
// and change its variables between calls. A script must be loaded, because the engine pointer is
// used as it comes.
QVariant TestTurntableControl::evaluate(const QString& code)
{
    return m_host->scriptEngine()->evaluate(code).toVariant();
}

// The texts of errorLog in the order they were sent. The spy is not emptied, so the list grows
// over the whole test.
QStringList TestTurntableControl::errors() const
{
    QStringList texts;
    for (const QList<QVariant>& arguments : *m_errors)
        texts << arguments.at(0).toString();
    return texts;
}

void TestTurntableControl::loadRunsTheScriptAndConnects()
{
    // exConnect returns a non-empty string, not a boolean. It converts to true, and that is what
    // the connected signal must carry.
    QVERIFY(load("var connects = 0;\n"
                 "setup.addLabel('Port:');\n"
                 "control.addButton('Go');\n"
                 "function exConnect() { ++connects; return 'yes'; }\n"));
    // Loading calls exConnect itself, exactly once; the test never calls connectPort().
    QCOMPARE(evaluate(QStringLiteral("connects")).toInt(), 1);
    QCOMPARE(m_connected->size(), 1);
    QCOMPARE(m_connected->at(0).at(0).toBool(), true);
    QVERIFY(errors().isEmpty());
    QVERIFY(m_host->setupPanel());
    QVERIFY(m_host->controlPanel());
}

void TestTurntableControl::missingFileKeepsTheLoadedScript()
{
    QVERIFY(load("function exStep() { return true; }\n"));
    // Becomes null if the engine is deleted, so the checks below tell a kept engine from a
    // replaced one.
    const QPointer<QScriptEngine> engine = m_host->scriptEngine();
    QVERIFY(!m_host->loadScript(m_dir.filePath(QStringLiteral("missing.qs"))));
    QVERIFY(!engine.isNull());
    QCOMPARE(m_host->scriptEngine(), engine.data());
    QVERIFY(m_host->step());
    // A missing file is told by the return value alone; nothing goes to the error log.
    QVERIFY(errors().isEmpty());
}

void TestTurntableControl::notAScriptFileIsRefused()
{
    QVERIFY(load("function exStep() { return true; }\n"));
    // A folder first, then a device whose data never ends: reading it to the end would not finish,
    // so it has to be turned down before that.
    QVERIFY(!m_host->loadScript(m_dir.path()));
    QVERIFY(!m_host->loadScript(QStringLiteral("/dev/zero")));
    // Both refusals leave the earlier script loaded and usable.
    QVERIFY(m_host->step());
}

void TestTurntableControl::syntaxError_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("error on the last line")
        << QByteArray("function exConnect() { return true; }\nsetup.addLabel('x');\nvar x = ;\n")
        << QStringLiteral("Script: syntax error line 3, 9: Parse error");
    QTest::newRow("unclosed block at the end")
        << QByteArray("function exConnect() {\n  return true;\n\nsetup.addLabel('x');\n")
        << QStringLiteral("Script: syntax error line 4, 20: Expected `}'");
}

void TestTurntableControl::syntaxError()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    // The load itself succeeds; the broken text is reported through the log.
    QVERIFY(load(text));
    QCOMPARE(errors(), QStringList{message});
    // Nothing of the script ran: no exConnect, no widgets in the window.
    QCOMPARE(m_connected->size(), 0);
    // The label call stands before the error in the first row, yet adds nothing: the text is
    // checked as a whole before any of it runs.
    QCOMPARE(m_setup->count(), 0);
    QCOMPARE(m_control->count(), 0);
    QVERIFY(!m_host->hasStep());
}

void TestTurntableControl::binaryFileIsASyntaxError()
{
    QByteArray bytes;
    // 131 is odd, so the low byte takes all 256 values before it repeats (7, 138, 13, ...), and
    // 600 bytes hold each value at least twice.
    for (int i = 0; i < 600; ++i)
        bytes.append(char((i * 131 + 7) % 256));
    // A zero byte early on: code that took the data as a C string would see ten bytes and miss the
    // rest.
    bytes[10] = '\0';
    QVERIFY(load(bytes, QStringLiteral("binary.qs")));
    QCOMPARE(errors().size(), 1);
    // Only the start is compared; where the parser gives up in such data is not what is tested.
    QVERIFY2(errors().at(0).startsWith(QStringLiteral("Script: syntax error line ")), qPrintable(errors().at(0)));
    QCOMPARE(m_connected->size(), 0);
}

void TestTurntableControl::topLevelExceptionIsReportedAndNothingConnects()
{
    // The throw stands between two labels. exConnect is already defined when it happens, so the
    // missing connected signal shows that the host chose not to call it.
    QVERIFY(load("function exConnect() { return true; }\n"
                 "setup.addLabel('before');\n"
                 "throw new Error('boom');\n"
                 "setup.addLabel('after');\n"));
    QCOMPARE(errors(), QStringList{QStringLiteral("Script: uncaught exception at line 3: Error: boom")});
    QCOMPARE(m_connected->size(), 0);
    // The label added before the exception must not be left in the window either.
    QCOMPARE(m_setup->count(), 0);
}

void TestTurntableControl::exceptionInEverySlotIsReported_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("slot");
    // The order is tied to the switch in exceptionInEverySlotIsReported: the index in this array
    // is the slot number there. A new name needs its own case, or it falls into the default and
    // calls abort().
    const char* functions[] = {"exConnect", "exDisconnect", "exClose", "exIsConnected", "exMultirow", "exStep",
                               "exMoveTo", "exStart", "exQuickShoot", "exTriggerCamera", "exAbort"};
    for (int i = 0; i < int(sizeof functions / sizeof functions[0]); ++i)
        QTest::newRow(functions[i]) << QString::fromLatin1(functions[i]) << i;
}

void TestTurntableControl::exceptionInEverySlotIsReported()
{
    QFETCH(QString, function);
    QFETCH(int, slot);
    // The function is defined after the load, so that loading (which calls exConnect) reports
    // nothing.
    QVERIFY(load("var x = 1;\n"));
    m_host->scriptEngine()->evaluate(QStringLiteral("function %1() {\n  throw new Error('%1 failed');\n}\n").arg(function),
                                     QStringLiteral("later.qs"), 10);
    // Defining the function runs nothing; the error has to come from the call below.
    QVERIFY(errors().isEmpty());
    switch (slot) {
    case 0: m_host->connectPort(); break;
    case 1: m_host->disconnectPort(); break;
    case 2: m_host->close(); break;
    case 3: m_host->isConnected(); break;
    case 4: m_host->isMultirow(); break;
    case 5: m_host->step(); break;
    case 6: m_host->moveTo(1, 0); break;
    case 7: m_host->startSequence(24, 1); break;
    case 8: m_host->quickShoot(24, 1); break;
    case 9: m_host->triggerCamera(); break;
    // Slot 10, exAbort, the last name in the array.
    default: m_host->abort(); break;
    }
    QCOMPARE(errors(), QStringList{QStringLiteral("Script: uncaught exception at line 11: Error: %1 failed").arg(function)});
    // Reported once: a later call that does not throw reports nothing more.
    m_host->scriptEngine()->evaluate(QStringLiteral("function exClose() { return true; }"));
    // In the exClose row this replaces the throwing function. In the others it shows that the
    // earlier exception is not left pending to spoil the next call.
    QVERIFY(m_host->close());
    QCOMPARE(errors().size(), 1);
}

void TestTurntableControl::missingFunctionsGiveFalseAndNoSignal()
{
    QVERIFY(load("setup.addLabel('only a panel');\n"));
    // With three columns a successful step would move the position from column 0 to 1, so the
    // check of column 0 below means something.
    m_host->position.setCounts(3, 1, 1);
    QVERIFY(!m_host->connectPort());
    QVERIFY(!m_host->disconnectPort());
    QVERIFY(!m_host->close());
    QVERIFY(!m_host->isConnected());
    QVERIFY(!m_host->isMultirow());
    QVERIFY(!m_host->step());
    QVERIFY(!m_host->moveTo(1, 0));
    QVERIFY(!m_host->startSequence(3, 1));
    QVERIFY(!m_host->quickShoot(3, 1));
    QVERIFY(!m_host->triggerCamera());
    QVERIFY(!m_host->abort());
    // Neither the load nor connectPort() and disconnectPort() send the signal when the script
    // lacks the function.
    QCOMPARE(m_connected->size(), 0);
    QCOMPARE(m_host->position.column, 0);
    QVERIFY(errors().isEmpty());
    // A global that is not a function counts as missing.
    evaluate(QStringLiteral("var exStep = true;"));
    QVERIFY(!m_host->step());
    QVERIFY(!m_host->hasStep());
}

void TestTurntableControl::disconnectReportsDisconnectedWhateverTheResult()
{
    // No exConnect here, so loading sends no signal and the first one recorded belongs to
    // disconnectPort().
    QVERIFY(load("function exDisconnect() { return true; }\n"));
    QVERIFY(m_host->disconnectPort());
    QCOMPARE(m_connected->size(), 1);
    // The argument is the state of the connection, not the success of the call: exDisconnect
    // returned true, the signal says false.
    QCOMPARE(m_connected->at(0).at(0).toBool(), false);
}

void TestTurntableControl::stepAdvancesOnlyOnSuccess()
{
    QVERIFY(load("var moves = true;\nfunction exStep() { return moves; }\n"));
    m_host->position.setCounts(3, 2, 1);
    // The last column of the first of two rows, so that one successful step shows the change of
    // row as well.
    m_host->position.set(2, 0, 0);
    evaluate(QStringLiteral("moves = false"));
    QVERIFY(!m_host->step());
    // A false result means the table did not move, so the position stays at column 2, row 0.
    QCOMPARE((QList<int>{m_host->position.column, m_host->position.row}), (QList<int>{2, 0}));
    // The number 1 counts as success like true. The step then wraps from column 2, row 0 to column
    // 0, row 1.
    evaluate(QStringLiteral("moves = 1"));
    QVERIFY(m_host->step());
    QCOMPARE((QList<int>{m_host->position.column, m_host->position.row}), (QList<int>{0, 1}));
}

void TestTurntableControl::slotsPassTheirNumbers()
{
    // record() notes each call as name, then type and value of each argument, then whether "this"
    // was the global object; only there is this.record the function itself. "arguments" is no real
    // array, so slice is borrowed to get one with map().
    QVERIFY(load("var calls = [];\n"
                 "function record(name, args) { calls.push(name + '(' + Array.prototype.slice.call(args).map("
                 "function(a) { return typeof a + ' ' + a; }).join(', ') + ')' + (this.record === record)); return true; }\n"
                 "function exMoveTo() { return record.call(this, 'exMoveTo', arguments); }\n"
                 "function exStart() { return record.call(this, 'exStart', arguments); }\n"
                 "function exQuickShoot() { return record.call(this, 'exQuickShoot', arguments); }\n"
                 "function exTriggerCamera() { return record.call(this, 'exTriggerCamera', arguments); }\n"));
    QVERIFY(m_host->moveTo(5, 2));
    QVERIFY(m_host->startSequence(24, 3));
    QVERIFY(m_host->quickShoot(36, 1));
    QVERIFY(m_host->triggerCamera());
    // The types matter as much as the values: numbers must arrive as numbers, and exTriggerCamera
    // gets no argument at all.
    QCOMPARE(evaluate(QStringLiteral("calls.join('; ')")).toString(),
             QStringLiteral("exMoveTo(number 5, number 2)true; exStart(number 24, number 3)true; "
                            "exQuickShoot(number 36, number 1)true; exTriggerCamera()true"));
}

void TestTurntableControl::hasFunctions()
{
    // Empty functions count as present, since only the type of the global is looked at and nothing
    // is called. The number in exMoveTo does not.
    QVERIFY(load("function exStep() {}\nfunction exQuickShoot() {}\nvar exMoveTo = 5;\n"));
    QVERIFY(m_host->hasStep());
    QVERIFY(m_host->hasQuickShoot());
    QVERIFY(!m_host->hasMoveTo());
    QVERIFY(!m_host->hasTriggerCamera());
    m_host->unloadScript();
    // The queries must also answer false when no script is loaded.
    QVERIFY(!m_host->hasStep());
    QVERIFY(!m_host->hasQuickShoot());
}

void TestTurntableControl::sleepNative_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("atLeastMs");
    // A result of -1 says that the argument was refused. The 0 in the last column makes the time
    // check pass trivially for these rows.
    QTest::newRow("zero") << QStringLiteral("sleep(0)") << -1 << 0;
    QTest::newRow("negative") << QStringLiteral("sleep(-5)") << -1 << 0;
    QTest::newRow("text") << QStringLiteral("sleep('x')") << -1 << 0;
    // Text is not converted, even if it reads as a number.
    QTest::newRow("text of a number") << QStringLiteral("sleep('30')") << -1 << 0;
    QTest::newRow("no argument") << QStringLiteral("sleep()") << -1 << 0;
    // Without its fraction 0.5 is 0, which is below the shortest sleep of 1 ms.
    QTest::newRow("below one") << QStringLiteral("sleep(0.5)") << -1 << 0;
    // An accepted sleep returns the milliseconds it was asked for.
    QTest::newRow("thirty") << QStringLiteral("sleep(30)") << 30 << 30;
}

void TestTurntableControl::sleepNative()
{
    QFETCH(QString, call);
    QFETCH(int, result);
    QFETCH(int, atLeastMs);
    QVERIFY(load("var x;\n"));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(evaluate(call).toInt(), result);
    // Only a lower bound: a busy machine may take longer, so an upper one would fail at random.
    QVERIFY(clock.elapsed() >= atLeastMs);
}

// A script's sleep blocks the program without processing events, so an absurd time is cut to the
// limit instead of hanging the program for weeks.
void TestTurntableControl::sleepIsLimited_data()
{
    QTest::addColumn<double>("ms");
    QTest::addColumn<int>("blocks");
    QTest::newRow("one") << double(1) << 1;
    QTest::newRow("at the limit") << double(TwTurntableControl::kMaxSleepMs) << TwTurntableControl::kMaxSleepMs;
    QTest::newRow("above the limit") << double(TwTurntableControl::kMaxSleepMs + 1) << TwTurntableControl::kMaxSleepMs;
    // Nearly 25 days if it were taken as it is.
    QTest::newRow("largest 32-bit") << double(2147483647) << TwTurntableControl::kMaxSleepMs;
    // 4294967295 is 2^32 - 1, which as a signed 32-bit number is -1, so it is refused like any
    // negative time.
    QTest::newRow("wraps to negative") << double(4294967295.0) << -1;
    // 2^32 + 5 keeps only its low 32 bits and becomes 5, an ordinary short sleep.
    QTest::newRow("wraps to positive") << double(4294967296.0 + 5) << 5;
    // Infinity and NaN convert to the integer 0 by the script language's rules, and 0 is refused.
    QTest::newRow("infinite") << double(qInf()) << -1;
    QTest::newRow("not a number") << double(qQNaN()) << -1;
}

void TestTurntableControl::sleepIsLimited()
{
    QFETCH(double, ms);
    QFETCH(int, blocks);
    // sleepTime() only works out the time and does not block, so the rows at the limit cost
    // nothing.
    QCOMPARE(TwTurntableControl::sleepTime(QScriptValue(ms)), blocks);
}

void TestTurntableControl::createSerialPortCoercesItsArguments_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("portName");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("config");
    QTest::newRow("defaults") << QStringLiteral("createSerialPort()") << QStringLiteral("COM1") << 9600 << QStringLiteral("8N1");
    // 20000 lies between the standard rates 19200 and 38400 and goes to the upper one.
    QTest::newRow("rate rounded up to a standard one")
        << QStringLiteral("createSerialPort('ttyUSB3', 20000)") << QStringLiteral("ttyUSB3") << 38400 << QStringLiteral("8N1");
    // Above the highest rate there is nothing to round up to, so the default 9600 is used and not
    // the nearest rate. The configuration is accepted in lower case and stored in upper case.
    QTest::newRow("rate above the highest") << QStringLiteral("createSerialPort('COM4', 200000, '7e2')")
                                            << QStringLiteral("COM4") << 9600 << QStringLiteral("7E2");
    // Each argument is judged by itself: a number for the name, text for the rate and a number for
    // the configuration each fall back to their default.
    QTest::newRow("arguments of the wrong type are ignored")
        << QStringLiteral("createSerialPort(5, '19200', 812)") << QStringLiteral("COM1") << 9600 << QStringLiteral("8N1");
}

void TestTurntableControl::createSerialPortCoercesItsArguments()
{
    QFETCH(QString, call);
    QFETCH(QString, portName);
    QFETCH(int, baud);
    QFETCH(QString, config);
    QVERIFY(load("var port;\n"));
    // Storing the result in the script's variable also keeps the object reachable for the garbage
    // collector, and the property checks below read it from there.
    const QScriptValue port = m_host->scriptEngine()->evaluate(QStringLiteral("port = ") + call);
    // Null if the native returned something other than a port object, so the check after it must
    // come before any use.
    auto* object = qobject_cast<TwScriptPort*>(port.toQObject());
    QVERIFY(object);
    QCOMPARE(object->portName(), portName);
    QCOMPARE(object->baudRate(), baud);
    QCOMPARE(object->config(), config);
    QVERIFY(!object->isOpen());
    // The script sees the same through the properties.
    QCOMPARE(evaluate(QStringLiteral("port.boudRate")).toInt(), baud);
    QCOMPARE(evaluate(QStringLiteral("port.isOpen")).toBool(), false);
}

void TestTurntableControl::createTimerCoercesItsArguments_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("singleShot");
    QTest::newRow("defaults") << QStringLiteral("createTimer()") << 0 << false;
    QTest::newRow("interval and single shot") << QStringLiteral("createTimer(500, true)") << 500 << true;
    // The fraction is cut off, not rounded: 250.7 gives 250, where rounding would give 251.
    QTest::newRow("fraction taken as integer") << QStringLiteral("createTimer(250.7, false)") << 250 << false;
    // Neither text for the interval nor a number for the flag is converted, so both defaults stay:
    // 0 and repeating.
    QTest::newRow("wrong types ignored") << QStringLiteral("createTimer('500', 1)") << 0 << false;
}

void TestTurntableControl::createTimerCoercesItsArguments()
{
    QFETCH(QString, call);
    QFETCH(int, interval);
    QFETCH(bool, singleShot);
    QVERIFY(load("var timer, self;\n"));
    const QScriptValue value = m_host->scriptEngine()->evaluate(QStringLiteral("timer = ") + call);
    auto* timer = qobject_cast<TwScriptTimer*>(value.toQObject());
    QVERIFY(timer);
    QCOMPARE(timer->interval(), interval);
    QCOMPARE(timer->isSingleShot(), singleShot);
    // The value returned is the one handlers get as this.
    QVERIFY(timer->self().strictlyEquals(value));
}

void TestTurntableControl::bytesReachTheScriptAsText()
{
    // The port's reads give bytes; the script takes them apart as text with one character each.
    QVERIFY(load("var port = createSerialPort('nowhere');\n"));
    // The doubled backslash leaves \r for the script's own parser. The port was never opened, so
    // the read gives an empty result, but it must already be a string and not a byte array object.
    QCOMPARE(evaluate(QStringLiteral("typeof port.readLine(1, '\\r', false)")).toString(), QStringLiteral("string"));
    QCOMPARE(evaluate(QStringLiteral("port.readLine(1, '\\r', false).length")).toInt(), 0);
    // And text goes out as its Latin-1 bytes: a closed port refuses it whatever it is.
    QCOMPARE(evaluate(QStringLiteral("port.sendString(String.fromCharCode(0xC1) + 'p\\r')")).toInt(), -1);
    // The same three bytes as in the sendString call above, given as an array; the closed port
    // answers -1 here too.
    QCOMPARE(evaluate(QStringLiteral("port.sendData([0xC1, 0x70, 0x0D])")).toInt(), -1);
    // An array that claims to be huge is not spelled out byte by byte.
    QCOMPARE(evaluate(QStringLiteral("var a = []; a.length = 4000000000; port.sendData(a)")).toInt(), -1);
}

void TestTurntableControl::settingsAreStoredUnderTheTurntableGroup()
{
    // "before" is read ahead of the first save and must give the default passed in. That holds
    // only because cleanup() clears the settings after each test.
    QVERIFY(load("var before = host.loadSetting('speed', 1.0);\n"
                 "var absent = host.loadSetting('nothing');\n"
                 "host.saveSetting('speed', 0.5);\n"
                 "host.saveSetting('port', 'COM7');\n"
                 "var after = host.loadSetting('speed', 1.0);\n"));
    QCOMPARE(evaluate(QStringLiteral("before")).toDouble(), 1.0);
    // Without a stored value and without a default the script gets undefined.
    QCOMPARE(evaluate(QStringLiteral("typeof absent")).toString(), QStringLiteral("undefined"));
    // Number() because a value from an INI file may come back as text.
    QCOMPARE(evaluate(QStringLiteral("Number(after)")).toDouble(), 0.5);
    QCOMPARE(m_host->loadSetting(QStringLiteral("port")).toString(), QStringLiteral("COM7"));

    // The settings file as written: the group "turntable", the keys below "settings".
    QSettings settings;
    // Writes out anything still held in memory, since the file is read directly below.
    settings.sync();
    QFile file(settings.fileName());
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(settings.fileName()));
    const QList<QByteArray> lines = file.readAll().split('\n');
    const int group = lines.indexOf("[turntable]");
    QVERIFY2(group >= 0, lines.join('\n').constData());
    // QSettings turns the first part of a key into the INI section and writes later slashes as
    // backslashes: turntable/settings/speed becomes settings\speed under [turntable]. The search
    // starts at the section's line, so a match before it does not count.
    QVERIFY(lines.indexOf("settings\\speed=0.5", group) > group);
    QVERIFY(lines.indexOf("settings\\port=COM7", group) > group);
}

void TestTurntableControl::languageAndHostServices()
{
    // The array is filled while the script loads, so the host's services must already work in
    // top-level code.
    QVERIFY(load("var info = [host.language(), host.isSpindora(), host.updateTablePosition(4, 1, 0)];\n"));
    QCOMPARE(evaluate(QStringLiteral("info.join(',')")).toString(), QStringLiteral("en,true,true"));
    QCOMPARE((QList<int>{m_host->position.column, m_host->position.row, m_host->position.state}), (QList<int>{4, 1, 0}));
    // Changed after the load: the language is asked for at each call, not remembered.
    currentLanguage = QStringLiteral("de");
    QCOMPARE(evaluate(QStringLiteral("host.language()")).toString(), QStringLiteral("de"));
    // The host is the host's, not the script's.
    QCOMPARE(evaluate(QStringLiteral("typeof host.deleteLater")).toString(), QStringLiteral("undefined"));

    // Attached after the load, whose own updateTablePosition call is therefore not counted.
    QSignalSpy table(m_host, &TwTurntableControl::currentTableChanged);
    QSignalSpy debug(m_host, &TwTurntableControl::debugLog);
    QSignalSpy message(m_host, &TwTurntableControl::messageLog);
    evaluate(QStringLiteral("host.updateTablePosition(2, 0, 1); host.debugLog('d'); host.messageLog('m'); host.errorLog('e');"));
    QCOMPARE(table.size(), 1);
    // Column, row and state, in the order the script passed them.
    QCOMPARE(table.at(0), (QList<QVariant>{2, 0, 1}));
    QCOMPARE(debug.size(), 1);
    QCOMPARE(message.at(0).at(0).toString(), QStringLiteral("m"));
    // A message the script sends itself arrives as it is, without the "Script:" prefix of the
    // host's own reports.
    QCOMPARE(errors(), QStringList{QStringLiteral("e")});
}

void TestTurntableControl::handlerExceptionIsReported()
{
    // The handler runs from the event loop after the load, outside any ex call, so the host has to
    // catch the exception by another way than a call's result. Single shot, or each tick would add
    // a message.
    QVERIFY(load("var t = createTimer(10, true);\n"
                 "t.ontimeout = function() { throw new Error('tick'); };\n"
                 "t.start();\n"
                 "function exClose() { return true; }\n"));
    // QTRY_COMPARE runs the event loop while it waits; without that the timer could not fire.
    QTRY_COMPARE(errors(), QStringList{QStringLiteral("Script: uncaught handler exception: Error: tick")});
    // The next call does not report it again.
    QVERIFY(m_host->close());
    QCOMPARE(errors().size(), 1);
}

void TestTurntableControl::unloadCallsAbortAndDisconnect()
{
    QSignalSpy debug(m_host, &TwTurntableControl::debugLog);
    // exAbort returns nothing, which counts as false, and exDisconnect must be called all the
    // same.
    QVERIFY(load("function exAbort() { host.debugLog('abort'); }\n"
                 "function exDisconnect() { host.debugLog('disconnect'); return true; }\n"
                 "setup.addLabel('x');\n"));
    m_host->unloadScript();
    QCOMPARE(debug.size(), 2);
    // The order matters: motion is aborted first, then the connection is given up.
    QCOMPARE(debug.at(0).at(0).toString(), QStringLiteral("abort"));
    QCOMPARE(debug.at(1).at(0).toString(), QStringLiteral("disconnect"));
    // From exDisconnect alone, as there is no exConnect to send one on loading.
    QCOMPARE(m_connected->size(), 1);
    QVERIFY(!m_host->setupPanel());
    QVERIFY(!m_host->controlPanel());
    QCOMPARE(m_setup->count(), 0);
    QVERIFY(errors().isEmpty());
}

void TestTurntableControl::unloadDuringACallWaitsForIt()
{
    QSignalSpy debug(m_host, &TwTurntableControl::debugLog);
    // exStep loops until "stopped" is set, and each processEvents() lets the timer below fire
    // while the call is still on the stack.
    QVERIFY(load("var stopped = false;\n"
                 "function exStep() { while (!stopped) host.processEvents(); return true; }\n"
                 "function exAbort() { stopped = true; host.debugLog('abort'); }\n"));
    // Watched, not compared by address: a new engine may take the old one's memory.
    const QPointer<QScriptEngine> engine = m_host->scriptEngine();
    // Starts as true, so the check after the step also fails if the timer's function never ran.
    bool nestedStep = true;
    QTimer::singleShot(20, m_host, [&] {
        // Returns at once. Deleting the engine here would pull it from under the exStep that is
        // still running in it.
        m_host->unloadScript();
        // The engine is still the running one, and takes no new calls.
        QCOMPARE(m_host->scriptEngine(), engine.data());
        nestedStep = m_host->step();
    });
    // False although exStep has no path that returns false: the pending unload breaks the call
    // off, since exAbort, which would end the loop, runs only afterwards.
    QVERIFY(!m_host->step());
    QVERIFY(!nestedStep);
    // Unloaded once the call had returned: exAbort ran then, in the old script.
    QVERIFY(engine.isNull());
    QVERIFY(!m_host->hasStep());
    // exAbort ran once, although the unload was asked for in the middle of a call.
    QCOMPARE(debug.size(), 1);
    QVERIFY(errors().isEmpty());
}

void TestTurntableControl::scriptThatNeverReturnsIsStoppedByUnloading()
{
    // Unlike the loop of the test before, this one never calls processEvents(), so the engine
    // itself has to let events through while it runs.
    QVERIFY(load("function exStep() { for (;;) {} }\n"));
    int timerRuns = 0;
    // The GUI keeps running: timers fire while the script spins.
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] {
        // The third tick, not the first, to show that events keep coming. The exact comparison
        // asks for the unload only once.
        if (++timerRuns == 3)
            m_host->unloadScript();
    });
    ticker.start(10);
    QVERIFY(!m_host->step());
    QVERIFY(timerRuns >= 3);
    QVERIFY(!m_host->hasStep());
    // The mark of a running call must be cleared after a stopped call too, or later loads would be
    // refused.
    QVERIFY(!m_host->isRunningScript());
}

void TestTurntableControl::loadDuringACallIsRefused()
{
    const QString other = writeScript("function exClose() { return true; }\n", QStringLiteral("other.qs"));
    QVERIFY(load("var done = false;\n"
                 "function exStep() { while (!done) host.processEvents(); return true; }\n"));
    // Starts as true, so a timer that never fired cannot pass for a refusal.
    bool loaded = true;
    QTimer::singleShot(20, m_host, [&] {
        loaded = m_host->loadScript(other);
        // Lets the loop in exStep end. The refused load does not stop the call, so without this
        // step() would never return.
        m_host->scriptEngine()->evaluate(QStringLiteral("done = true"));
    });
    // Unlike an unload, a refused load leaves the running call alone, and it finishes with its own
    // result.
    QVERIFY(m_host->step());
    QVERIFY(!loaded);
    QCOMPARE(errors(), QStringList{QStringLiteral("Script: cannot load %1 while the turntable script is running").arg(other)});
    QVERIFY(m_host->hasStep());
    // Once the call has returned the load goes through.
    QVERIFY(m_host->loadScript(other));
    // The second script defines only exClose, so a missing exStep shows that it really took the
    // first one's place.
    QVERIFY(!m_host->hasStep());
}

// A button of the script's own panel that unloads the script: the handler is stopped where it
// asked for the unload, and the panel, the button and the engine stay until it has returned.
void TestTurntableControl::unloadFromAWidgetHandlerWaitsForIt()
{
    QSignalSpy debug(m_host, &TwTurntableControl::debugLog);
    // The message after host.unloadScript() is the probe: if the handler ran on, "still here"
    // would be in the debug log.
    QVERIFY(load("var off = control.addButton('Off');\n"
                 "off.onclick = function() { host.unloadScript(); host.debugLog('still here ' + this.text); };\n"
                 "function exDisconnect() { host.debugLog('disconnect'); return true; }\n"));
    QCOMPARE(m_control->count(), 1);
    auto* button = qobject_cast<QPushButton*>(m_control->itemAt(0)->widget());
    QVERIFY(button);
    // click() runs the handler before it returns, so the unload is asked for from inside the
    // button's own signal.
    button->click();
    // The panel is taken down later, from the event loop, hence the wait.
    QTRY_VERIFY(!m_host->controlPanel());
    // One message only, from exDisconnect: the handler did not get past the unload.
    QCOMPARE(debug.size(), 1);
    QCOMPARE(debug.at(0).at(0).toString(), QStringLiteral("disconnect"));
    QCOMPARE(m_control->count(), 0);
    // Stopping the handler is not an exception and must not be reported as one.
    QVERIFY(errors().isEmpty());
}

// The shipped script of the head-control object gets its object from the host; where the head
// control library finds no head (here: no assembly description in a documents folder of the
// test's own), the script's own error path runs instead of an exception.
void TestTurntableControl::shippedHeadControlScriptStopsCleanly()
{
    VantorTest::Home home(VantorTest::turntableSettings(98));
    QVERIFY(home.isValid());
    // Home comes with the assembly file; removing it creates the case of no head. The check makes
    // sure that there was a file to remove.
    QVERIFY(QFile::remove(home.headFolder() + QStringLiteral("/kelvarhead.asm")));
    QFile shipped(QStringLiteral(":/resources/turntables/vantor.qs"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QVERIFY(m_host->loadScript(writeScript(shipped.readAll(), QStringLiteral("vantor.qs"))));
    const QStringList said = errors();
    // Three messages in a fixed order: the library's reason, where the missing file belongs, and
    // the script's closing line.
    QCOMPARE(said.size(), 3);
    QVERIFY2(said.at(0).startsWith(QStringLiteral("VANTORcontrol cannot open the head: No suitable assembly file found.")),
             qPrintable(said.at(0)));
    // Then where the description goes.
    QVERIFY2(said.at(1).contains(QStringLiteral("under that name into \"%1\"").arg(home.headFolder())),
             qPrintable(said.at(1)));
    QCOMPARE(said.at(2), QStringLiteral("Error opening VANTORcontrol"));
    // The script ran to its end and built both panels, whereas an uncaught exception would have
    // left the layouts empty.
    QVERIFY(m_setup->count() > 0);
    QVERIFY(m_control->count() > 0);
    // How many signals come is left open; what matters is that none claims a connection.
    for (const QList<QVariant>& status : *m_connected)
        QVERIFY(!status.at(0).toBool());
    // Its poll timer and its ex functions do nothing without an open head.
    QTest::qWait(1200);
    QVERIFY(!m_host->isConnected());
    QVERIFY(!m_host->step());
    m_host->unloadScript();
    // Neither the polling nor the unload may add a message to the three from the load.
    QCOMPARE(errors().size(), said.size());
}

// Creates the application object, which the widgets, timers and QTRY waits of these tests need.
QTEST_MAIN(TestTurntableControl)
#include "tst_turntablecontrol.moc"

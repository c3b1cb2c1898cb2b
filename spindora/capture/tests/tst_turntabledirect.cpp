// The shipped direct turntable script (vantor_direct.qs) in the script host, driving the simulated
// turntable of tools/simhead (control module on 0, drive on 1, no line loopback, modules that
// report their status after a reset) over a pseudo-terminal that the COM-number map names COM97.
// The frames the modules received are compared with what the script must send; the position
// poll's "p" requests, which interleave with everything, are left out of the comparison, and the
// busy polls of a wait loop count as one.
#include "SimulatedTableSupport.h"

#include "spindora/capture/TwScriptUI.h"
#include "spindora/capture/TwScriptWidgets.h"
#include "spindora/capture/TwTurntableControl.h"
#include "platform/portmap.h"
#include "tools/simhead/controlmodule.h"
#include "tools/simhead/drivemodule.h"
#include "tools/simhead/simulatedhead.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QScriptEngine>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

constexpr unsigned comNumber = 97;
constexpr int stepsPerTurn = 4800;
constexpr int maxFrequency = 9600;
constexpr int accelerationAnswer = 7;

using Payloads = QStringList;

// Without the position requests, and a run of busy requests as one.
Payloads withoutPolls(const std::vector<std::string>& commands, std::size_t from = 0)
{
    Payloads result;
    for (std::size_t i = from; i < commands.size(); ++i) {
        const QString payload = QString::fromStdString(commands[i]);
        if (payload == QLatin1String("p"))
            continue;
        if (payload == QLatin1String("b") && !result.isEmpty() && result.last() == QLatin1String("b"))
            continue;
        result << payload;
    }
    return result;
}

} // namespace

class TestTurntableDirect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectAsksBothModules();
    void everyFrameIsACommandFrame();
    void stepTurnsOneCell();
    void moveToTakesTheShortWayAcrossZero();
    void quickShootBindsTheCameraToTheDrive();
    void triggerReleasesTheCamera();
    void abortStopsAMove();
    void hangUpEndsTheConnection();
    void callsBeforeAnyConnectionThrowNothing();
    void storedPortThatIsGoneIsNamed_data();
    void storedPortThatIsGoneIsNamed();

private:
    QStringList texts(const QSignalSpy& spy) const;
    // The control panel's second widget, the position label.
    QString positionText() const
    {
        const QList<TwScriptWidget*>& widgets = m_host->controlPanel()->widgets();
        auto* label = widgets.size() > 1 && widgets.at(1) ? qobject_cast<QLabel*>(widgets.at(1)->widget()) : nullptr;
        return label ? label->text() : QString();
    }
    // Whether the control panel's widgets are enabled (all of them alike).
    bool controlEnabled() const
    {
        for (TwScriptWidget* wrapper : m_host->controlPanel()->widgets()) {
            if (wrapper && wrapper->widget())
                return wrapper->widget()->isEnabled();
        }
        return false;
    }
    void stopPositionPoll() { m_host->scriptEngine()->evaluate(QStringLiteral("timer.stop()")); }

    QTemporaryDir m_dir;
    std::unique_ptr<SimulatedTable::Table> m_table;
    simhead::SimulatedHead* m_head = nullptr;
    simhead::ControlModule* m_control = nullptr;
    simhead::DriveModule* m_drive = nullptr;
    QWidget* m_window = nullptr;
    TwTurntableControl* m_host = nullptr;
    QSignalSpy* m_debug = nullptr;
    QSignalSpy* m_messages = nullptr;
    QSignalSpy* m_errors = nullptr;
    QSignalSpy* m_connected = nullptr;
};

void TestTurntableDirect::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Q_INIT_RESOURCE(turntables);
    QStandardPaths::setTestModeEnabled(true);
    SimulatedTable::useSettingsIn(m_dir.path());
}

void TestTurntableDirect::init()
{
    m_table = std::make_unique<SimulatedTable::Table>(stepsPerTurn, maxFrequency);
    if (m_table->drive)
        m_table->drive->SetAcceleration(accelerationAnswer);
    QVERIFY2(m_table->start(comNumber), m_table->error());
    m_head = &m_table->head();
    m_control = m_table->control;
    m_drive = m_table->drive;

    // Half speed and half the acceleration time base: "F04800" and "A00014" for every move.
    QSettings settings;
    settings.setValue(QStringLiteral("turntable/settings/port"), QStringLiteral("COM%1").arg(comNumber));
    settings.setValue(QStringLiteral("turntable/settings/speed"), 0.5);
    settings.setValue(QStringLiteral("turntable/settings/acceleration"), 50);

    m_window = new QWidget;
    auto* layout = new QVBoxLayout(m_window);
    auto* setup = new QGridLayout;
    auto* control = new QGridLayout;
    layout->addLayout(setup);
    layout->addLayout(control);
    m_host = new TwTurntableControl;
    m_host->setupLayout = setup;
    m_host->controlLayout = control;
    m_debug = new QSignalSpy(m_host, &TwTurntableControl::debugLog);
    m_messages = new QSignalSpy(m_host, &TwTurntableControl::messageLog);
    m_errors = new QSignalSpy(m_host, &TwTurntableControl::errorLog);
    m_connected = new QSignalSpy(m_host, &TwTurntableControl::connected);
    QVERIFY(m_host->loadScript(QStringLiteral(":/resources/turntables/vantor_direct.qs")));
    QVERIFY2(texts(*m_errors).isEmpty(), qPrintable(texts(*m_errors).join(QLatin1Char('\n'))));
    // Once from the script, once from the host with exConnect's result.
    QCOMPARE(m_connected->size(), 2);
    QCOMPARE(m_connected->at(0).at(0).toBool(), true);
    QCOMPARE(m_connected->at(1).at(0).toBool(), true);
}

void TestTurntableDirect::cleanup()
{
    delete m_debug;
    delete m_messages;
    delete m_errors;
    delete m_connected;
    delete m_host;
    delete m_window;
    m_host = nullptr;
    m_table.reset();
    QSettings().clear();
}

QStringList TestTurntableDirect::texts(const QSignalSpy& spy) const
{
    QStringList result;
    for (const QList<QVariant>& arguments : spy)
        result << arguments.at(0).toString();
    return result;
}

void TestTurntableDirect::connectAsksBothModules()
{
    QCOMPARE(withoutPolls(m_control->Commands()), (Payloads{"R", "m", "w", "v"}));
    QCOMPARE(withoutPolls(m_drive->Commands()), (Payloads{"R", "m", "w", "v", "u", "a", "f"}));
    const QStringList debug = texts(*m_debug);
    for (const QString& line : {QStringLiteral("--- Device 0"), QStringLiteral("Manufacture: HALDOR"),
                                QStringLiteral("Model      : 61.740-0100"), QStringLiteral("Version    : 03.12"),
                                QStringLiteral("--- Device 1"), QStringLiteral("Model      : 61.740-1000"),
                                QStringLiteral("Steps per rotation: 4800"), QStringLiteral("Max acceleration  : 7"),
                                QStringLiteral("Max speed         : 9600"), QStringLiteral("ready!")})
        QVERIFY2(debug.contains(line), qPrintable(line + QStringLiteral(" missing from:\n") + debug.join(QLatin1Char('\n'))));
    QVERIFY(texts(*m_messages).contains(QStringLiteral("connected")));
    QCOMPARE(m_host->loadSetting(QStringLiteral("port")).toString(), QStringLiteral("COM97"));
    QVERIFY(m_host->isConnected());
    // The presence probe on the wire: header 0xC0 | bus id, payload, carriage return.
    QVERIFY(QByteArray::fromStdString(m_head->ReceivedBytes()).startsWith("\xC0R\r\xC0m\r\xC0w\r\xC0v\r\xC1R\r"));
}

void TestTurntableDirect::everyFrameIsACommandFrame()
{
    stopPositionPoll();
    QVERIFY(m_host->startSequence(24, 1));
    QVERIFY(m_host->step());
    QVERIFY(m_host->triggerCamera());
    const QByteArray bytes = QByteArray::fromStdString(m_head->ReceivedBytes());
    QVERIFY(bytes.endsWith('\r'));
    int frames = 0;
    for (const QByteArray& frame : bytes.left(bytes.size() - 1).split('\r')) {
        QVERIFY2(frame.size() >= 2, frame.toHex().constData());
        const auto header = static_cast<unsigned char>(frame.at(0));
        QVERIFY2(header == 0xC0 || header == 0xC1, frame.toHex().constData());
        for (int i = 1; i < frame.size(); ++i)
            QVERIFY2(frame.at(i) >= 0x20 && frame.at(i) < 0x7f, frame.toHex().constData());
        ++frames;
    }
    QCOMPARE(std::size_t(frames), m_control->CommandCount() + m_drive->CommandCount());
}

void TestTurntableDirect::stepTurnsOneCell()
{
    stopPositionPoll();
    m_host->position.setCounts(24, 1, 1);
    const std::size_t before = m_drive->CommandCount();
    QVERIFY(m_host->startSequence(24, 1));
    QVERIFY(m_host->step());
    QCOMPARE(m_host->position.column, 1);
    // 4800 / 24 = 200 steps; the drive counts the other way.
    QCOMPARE(withoutPolls(m_drive->Commands(), before),
             (Payloads{"N", "b", "S-0000200", "F04800", "I2", "J9", "A00014", "G1", "b"}));
    QCOMPARE(m_drive->Counter(), -200);
    QVERIFY(m_host->step());
    QCOMPARE(m_drive->Counter(), -400);
    QCOMPARE(m_host->position.column, 2);
}

void TestTurntableDirect::moveToTakesTheShortWayAcrossZero()
{
    stopPositionPoll();
    QVERIFY(m_host->startSequence(24, 1));
    // The table stands 20 steps before a full turn; column 0 is 20 steps ahead, not a turn back.
    m_drive->SetCounter(-4780);
    const std::size_t before = m_drive->CommandCount();
    QVERIFY(m_host->moveTo(0, 0));
    QCOMPARE(withoutPolls(m_drive->Commands(), before),
             (Payloads{"b", "S-0004800", "F04800", "I2", "J9", "A00014", "G0", "b"}));
    QCOMPARE(m_drive->Counter(), -4800);
    QVERIFY(texts(*m_debug).contains(QStringLiteral("target: 4800 pos 4780")));
    // And back from there to column 23 is one cell back.
    QVERIFY(m_host->moveTo(23, 0));
    QCOMPARE(m_drive->Counter(), -4600);
}

void TestTurntableDirect::quickShootBindsTheCameraToTheDrive()
{
    stopPositionPoll();
    QSignalSpy cells(m_host, &TwTurntableControl::currentTableChanged);
    const std::size_t controlBefore = m_control->CommandCount();
    const std::size_t driveBefore = m_drive->CommandCount();
    QVERIFY(m_host->quickShoot(24, 1));
    // 200 steps per cell, the camera bound at half a cell.
    QCOMPARE(withoutPolls(m_control->Commands(), controlBefore),
             (Payloads{"P00", "P10", "Q090,01/00200", "Q095,00/00000", "Q191,01/00200", "Q195,00/00100",
                       "P00", "P10", "Q000", "Q100"}));
    QCOMPARE(withoutPolls(m_drive->Commands(), driveBefore),
             (Payloads{"N", "P01", "P11", "Q010", "Q110", "b", "S-0004800", "F04800", "I2", "J9", "A00014", "G1", "b",
                       "P00", "P10", "Q000", "Q100"}));
    QCOMPARE(m_drive->Counter(), -4800);
    QVERIFY(texts(*m_debug).contains(QStringLiteral("Move offset 100")));
    // The table reported its cells while it turned, in order; the last report may come when the
    // turn is complete, which counts as column 0 of the next row.
    QVERIFY(!cells.isEmpty());
    int previous = -1;
    for (const QList<QVariant>& cell : cells) {
        const int index = cell.at(0).toInt() + 24 * cell.at(1).toInt();
        QVERIFY(cell.at(0).toInt() >= 0 && cell.at(0).toInt() < 24);
        QVERIFY(index >= previous && index <= 24);
        previous = index;
    }
}

void TestTurntableDirect::triggerReleasesTheCamera()
{
    stopPositionPoll();
    const std::size_t before = m_control->CommandCount();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(m_host->triggerCamera());
    QVERIFY(clock.elapsed() >= 220);
    QCOMPARE(withoutPolls(m_control->Commands(), before), (Payloads{"L01", "L11", "L10", "L00"}));
    QVERIFY(!m_control->RelayState(0));
    QVERIFY(!m_control->RelayState(1));
}

void TestTurntableDirect::abortStopsAMove()
{
    stopPositionPoll();
    // One cell is a whole turn: a second at 4800 steps per second.
    QVERIFY(m_host->startSequence(1, 1));
    bool aborted = false;
    QTimer::singleShot(150, m_host, [&] {
        m_host->abort();
        aborted = true;
    });
    QVERIFY(!m_host->step());
    QVERIFY(aborted);
    QCOMPARE(m_host->position.column, 0);
    const Payloads commands = withoutPolls(m_drive->Commands());
    QVERIFY2(commands.indexOf(QStringLiteral("O2")) > commands.indexOf(QStringLiteral("G1")),
             qPrintable(commands.join(QLatin1Char(' '))));
    QTRY_VERIFY(!m_drive->IsMoving());
    QVERIFY(m_drive->Counter() > -4800);
}

void TestTurntableDirect::hangUpEndsTheConnection()
{
    QVERIFY(controlEnabled());
    // The position poll runs: the label shows the angle, a quarter turn.
    m_drive->SetCounter(-1200);
    QTRY_COMPARE(positionText(), QStringLiteral("90.0"));
    m_head->Hangup();
    QTRY_VERIFY_WITH_TIMEOUT(texts(*m_errors).contains(QStringLiteral("table connection lost")), 30000);
    QCOMPARE(m_connected->last().at(0).toBool(), false);
    QVERIFY(!m_host->isConnected());
    QVERIFY(!controlEnabled());
    QCOMPARE(texts(*m_errors), QStringList{QStringLiteral("table connection lost")});
}

// The capture window asks isConnected whenever it updates its buttons, and every unload calls
// exAbort: neither may fail while the script has no port yet (its state after the load until
// the first connect, and for good after a connect that failed early).
void TestTurntableDirect::callsBeforeAnyConnectionThrowNothing()
{
    m_host->scriptEngine()->evaluate(QStringLiteral("exDisconnect(); port = undefined;"));
    m_errors->clear();
    QVERIFY(!m_host->isConnected());
    m_host->abort();
    m_host->unloadScript();
    QCOMPARE(texts(*m_errors).join(QLatin1Char('\n')), QString());
}

void TestTurntableDirect::storedPortThatIsGoneIsNamed_data()
{
    QTest::addColumn<QString>("stored");  // empty: none stored
    QTest::addColumn<bool>("named");
    QTest::newRow("the stored port is there") << QStringLiteral("COM%1").arg(comNumber) << false;
    QTest::newRow("no port stored") << QString() << false;
    QTest::newRow("the stored port is gone") << "ttyGone0" << true;
}

// The port list shows its first port when the stored one is gone; the connect says so, and which
// port it tried instead: an error when no table answers there either.
void TestTurntableDirect::storedPortThatIsGoneIsNamed()
{
    QFETCH(QString, stored);
    QFETCH(bool, named);
    m_host->unloadScript();
    if (stored.isEmpty())
        QSettings().remove(QStringLiteral("turntable/settings/port"));
    else
        QSettings().setValue(QStringLiteral("turntable/settings/port"), stored);
    m_messages->clear();
    m_errors->clear();
    QVERIFY(m_host->loadScript(QStringLiteral(":/resources/turntables/vantor_direct.qs")));
    const QString tried = m_host->scriptEngine()->evaluate(QStringLiteral("String(cbSerial.currentValue)")).toString();
    QVERIFY(!tried.isEmpty());
    const QStringList said = texts(*m_messages) + texts(*m_errors);
    QCOMPARE(said.filter(QStringLiteral("used last")).size(), named ? 1 : 0);
    if (!named)
        return;
    QVERIFY(tried != stored);
    const QString note = QStringLiteral("The serial port %1 used last is not available; %2 was tried instead.").arg(stored, tried);
    QVERIFY2(said.contains(note), qPrintable(said.join(QLatin1Char('\n'))));
    QCOMPARE(texts(*m_errors).contains(note), !m_host->isConnected());
}

QTEST_MAIN(TestTurntableDirect)
#include "tst_turntabledirect.moc"

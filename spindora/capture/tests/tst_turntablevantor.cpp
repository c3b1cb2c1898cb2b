// The shipped "vantor" turntable script (vantor.qs) in the script host, driving the simulated
// turntable of tools/simhead (control module on 0, drive on 1) through its head-control object and
// so through the head control library, which finds the table by its settings and assembly
// description in a documents folder of the test's own (VantorTestSupport.h) and opens it as COM95.
#include "SimulatedTableSupport.h"
#include "VantorTestSupport.h"

#include "spindora/capture/TwScriptUI.h"
#include "spindora/capture/TwScriptWidgets.h"
#include "spindora/capture/TwTurntableControl.h"
#include "spindora/capture/io/TwVantorControl.h"
#include "platform/portmap.h"
#include "tools/simhead/controlmodule.h"
#include "tools/simhead/drivemodule.h"
#include "tools/simhead/simulatedhead.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QScriptEngine>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

constexpr unsigned comNumber = 95;
constexpr int stepsPerTurn = 4800;
// Generous: the library opens the bus and references the drive while the script loads, and the
// machine may be loaded.
constexpr int connectTimeoutMs = 60000;

QStringList texts(const QSignalSpy& spy)
{
    QStringList result;
    for (const QList<QVariant>& arguments : spy)
        result << arguments.at(0).toString();
    return result;
}

// The relay commands ("L<relay><state>") a module received from index `from` on.
QStringList relayCommands(const simhead::Module& module, std::size_t from)
{
    QStringList result;
    const std::vector<std::string> commands = module.Commands();
    for (std::size_t i = from; i < commands.size(); ++i) {
        if (commands[i].size() == 3 && commands[i][0] == 'L')
            result << QString::fromStdString(commands[i]);
    }
    return result;
}

// The drive took its reference run ("Y"), its counter was zeroed after it ("N"), and it stands:
// the library starts the reference moves as it opens the bus and lets them run on.
bool referenced(const simhead::DriveModule& drive)
{
    const std::vector<std::string> commands = drive.Commands();
    const auto reference = std::find(commands.begin(), commands.end(), "Y");
    return reference != commands.end() && std::find(reference, commands.end(), "N") != commands.end()
        && !drive.IsMoving();
}

// How many descriptors of this process are open on the path.
int openDescriptors(const QString& path)
{
    int count = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& name : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot))
        count += QFile::symLinkTarget(descriptors.filePath(name)) == path;
    return count;
}

} // namespace

class TestTurntableVantor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void initSwitches_data();
    void initSwitches();
    void missingFileAdvice_data();
    void missingFileAdvice();
    void connectsThroughTheLibrary();
    void stepAndMoveToTurnTheTable();
    void triggerReleasesTheCamera();
    void abortReachesARunningWait();
    void oneWaitAtATime();
    void theWindowRunsWhileTheTableOpens();
    void failedOpenShowsTheScriptsError_data();
    void failedOpenShowsTheScriptsError();
    void unloadEndsTheConnection();

private:
    // Loads vantor.qs into a new host; the spies follow it.
    bool load();
    void unload();
    QString log() const
    {
        return (texts(*m_debug) + texts(*m_errors)).join(QLatin1Char('\n'));
    }
    QScriptValue evaluate(const QString& code) { return m_host->scriptEngine()->evaluate(code); }

    QTemporaryDir m_dir;
    std::unique_ptr<VantorTest::Home> m_home;
    std::unique_ptr<SimulatedTable::Table> m_table;
    simhead::SimulatedHead* m_head = nullptr;
    simhead::ControlModule* m_control = nullptr;
    simhead::DriveModule* m_drive = nullptr;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<TwTurntableControl> m_host;
    std::unique_ptr<QSignalSpy> m_debug;
    std::unique_ptr<QSignalSpy> m_errors;
    std::unique_ptr<QSignalSpy> m_connected;
};

void TestTurntableVantor::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Q_INIT_RESOURCE(turntables);
    QStandardPaths::setTestModeEnabled(true);
    SimulatedTable::useSettingsIn(m_dir.path());
}

void TestTurntableVantor::init()
{
    m_table = std::make_unique<SimulatedTable::Table>(stepsPerTurn, 9600);
    QVERIFY2(m_table->start(comNumber), m_table->error());
    m_head = &m_table->head();
    m_control = m_table->control;
    m_drive = m_table->drive;
    m_home = std::make_unique<VantorTest::Home>(VantorTest::turntableSettings(comNumber));
    QVERIFY(m_home->isValid());
    // The script's speed of 100 % is the library's global speed factor 1.
    QSettings().setValue(QStringLiteral("turntable/settings/speed"), 1);
}

void TestTurntableVantor::cleanup()
{
    unload();
    m_table.reset();
    if (m_home && QTest::currentTestFailed())
        m_home->keep();
    m_home.reset();
    QSettings().clear();
}

bool TestTurntableVantor::load()
{
    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    auto* setup = new QGridLayout;
    auto* control = new QGridLayout;
    layout->addLayout(setup);
    layout->addLayout(control);
    m_host = std::make_unique<TwTurntableControl>();
    m_host->setupLayout = setup;
    m_host->controlLayout = control;
    m_debug = std::make_unique<QSignalSpy>(m_host.get(), &TwTurntableControl::debugLog);
    m_errors = std::make_unique<QSignalSpy>(m_host.get(), &TwTurntableControl::errorLog);
    m_connected = std::make_unique<QSignalSpy>(m_host.get(), &TwTurntableControl::connected);
    return m_host->loadScript(QStringLiteral(":/resources/turntables/vantor.qs"));
}

void TestTurntableVantor::unload()
{
    if (m_host)
        m_host->unloadScript();
    m_debug.reset();
    m_errors.reset();
    m_connected.reset();
    m_host.reset();
    m_window.reset();
}

void TestTurntableVantor::initSwitches_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("passed");
    QTest::newRow("the shipped script's bare -o at the end")
        << QStringList{"-p", "-n", "-o"} << QStringList{"-p", "-n"};
    QTest::newRow("an override with its value")
        << QStringList{"-p", "-o", "comPort=3"} << QStringList{"-p", "-o", "comPort=3"};
    QTest::newRow("a bare settings file switch") << QStringList{"-n", "-c"} << QStringList{"-n"};
    QTest::newRow("a bare script switch alone") << QStringList{"-s"} << QStringList{};
    QTest::newRow("-o as the value of -o") << QStringList{"-o", "-o"} << QStringList{"-o", "-o"};
    QTest::newRow("a value after a bare one") << QStringList{"-o", "-o", "-o"} << QStringList{"-o", "-o"};
    QTest::newRow("no value switch") << QStringList{"-p", "-n"} << QStringList{"-p", "-n"};
    QTest::newRow("nothing") << QStringList{} << QStringList{};
}

// The library refuses a value switch without its value; the bridge leaves a bare last one out.
void TestTurntableVantor::initSwitches()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, passed);
    QCOMPARE(TwVantorControl::initSwitches(given), passed);
}

void TestTurntableVantor::missingFileAdvice_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");  // texts the advice holds; none: no advice
    const QString home = QStringLiteral("/home/u/Documents/VANTORmodular");
    const QString tried = QStringLiteral("\"/opt/spindora/bin\", \"%1\", \"/etc/VANTORmodular\"").arg(home);
    const QStringList missing = {
        QStringLiteral("Opening assembly file /opt/spindora/bin/kelvarhead.asm... failed"),
        QStringLiteral("Opening assembly file %1/kelvarhead.asm... failed").arg(home),
        QStringLiteral("Opening assembly file /etc/VANTORmodular/kelvarhead.asm... failed"),
        QStringLiteral("No suitable assembly file found. Please reinstall the application."),
    };
    QTest::newRow("no settings file, no assembly")
        << (QStringList{QStringLiteral("Loading configuration from %1/settings.cfg... failed").arg(home)} + missing)
        << QStringList{QStringLiteral("\"kelvarhead.asm\" in ") + tried + QStringLiteral(". "),
                       QStringLiteral("into \"%1\", and").arg(home),
                       QStringLiteral("into \"%1/settings.cfg\".").arg(home)};
    QTest::newRow("settings named elsewhere")
        << (QStringList{QStringLiteral("Loading configuration from /srv/table.cfg... OK")} + missing)
        << QStringList{QStringLiteral("into \"%1\", and").arg(home), QStringLiteral("into \"/srv/table.cfg\".")};
    QTest::newRow("an edition's description")
        << QStringList{QStringLiteral("Opening assembly file /usr/bin/table2.asm... failed"),
                       QStringLiteral("Opening assembly file %1/table2.asm... failed").arg(home),
                       QStringLiteral("No suitable assembly file found. Please reinstall the application.")}
        << QStringList{QStringLiteral("\"table2.asm\" in \"/usr/bin\", \"%1\". ").arg(home),
                       QStringLiteral("into \"%1\", and").arg(home)};
    QTest::newRow("found after a miss")
        << QStringList{QStringLiteral("Opening assembly file /usr/bin/kelvarhead.asm... failed"),
                       QStringLiteral("Opening assembly file %1/kelvarhead.asm... OK").arg(home),
                       QStringLiteral("Initializing device on COM3... failed")}
        << QStringList();
    QTest::newRow("the port failed") << QStringList{QStringLiteral("Initializing device on COM3... failed")}
                                     << QStringList();
    QTest::newRow("no lines") << QStringList() << QStringList();
}

void TestTurntableVantor::missingFileAdvice()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    const QString advice = TwVantorControl::missingFileAdvice(lines);
    if (expected.isEmpty())
        QVERIFY2(advice.isEmpty(), qPrintable(advice));
    for (const QString& text : expected)
        QVERIFY2(advice.contains(text), qPrintable(QStringLiteral("%1\nnot in\n%2").arg(text, advice)));
}

void TestTurntableVantor::connectsThroughTheLibrary()
{
    QVERIFY(load());
    QVERIFY2(texts(*m_errors).isEmpty(), qPrintable(log()));
    QVERIFY(m_host->isConnected());
    // Once from the script, once from the host with exConnect's result.
    QCOMPARE(m_connected->size(), 2);
    QVERIFY(m_connected->at(0).at(0).toBool() && m_connected->at(1).at(0).toBool());
    const QStringList debug = texts(*m_debug);
    QVERIFY2(debug.contains(QStringLiteral("Ok: Version 1.10.0")), qPrintable(log()));
    // The library's own lines come through the host.
    QVERIFY2(debug.contains(QStringLiteral("Initializing device on COM%1... OK").arg(comNumber)), qPrintable(log()));
    // The library asked both modules for themselves and referenced the drive; the table is
    // connected once that is over, so it moves at once.
    QVERIFY(!m_control->Commands().empty());
    QVERIFY(referenced(*m_drive));
    QVERIFY(m_host->controlPanel()->widgets().size() > 1);
    QVERIFY(m_host->controlPanel()->widgets().at(0)->isEnabled());
    QVERIFY(evaluate(QStringLiteral("moveAbsolute(90)")).toBool());
    QTRY_VERIFY(!m_drive->IsMoving());
    QCOMPARE(m_drive->Counter(), -stepsPerTurn / 4);
    QVERIFY2(texts(*m_errors).isEmpty(), qPrintable(log()));
}

void TestTurntableVantor::stepAndMoveToTurnTheTable()
{
    QVERIFY(load());
    QVERIFY2(m_host->isConnected(), qPrintable(log()));
    QTRY_VERIFY_WITH_TIMEOUT(referenced(*m_drive), connectTimeoutMs);
    m_host->position.setCounts(24, 1, 1);
    // exStart zeroes the table and waits for the bus; the result is none (false).
    m_host->startSequence(24, 1);
    QCOMPARE(m_drive->Counter(), 0);
    // A cell is 15 degrees, 200 steps; a move up in angle counts the drive's counter down.
    QVERIFY(m_host->step());
    QTRY_VERIFY(!m_drive->IsMoving());
    QCOMPARE(m_drive->Counter(), -200);
    QCOMPARE(m_host->position.column, 1);
    QVERIFY(m_host->step());
    QTRY_VERIFY(!m_drive->IsMoving());
    QCOMPARE(m_drive->Counter(), -400);
    QVERIFY(m_host->moveTo(0, 0));
    QTRY_VERIFY(!m_drive->IsMoving());
    QCOMPARE(m_drive->Counter(), 0);
    QVERIFY2(texts(*m_errors).isEmpty(), qPrintable(log()));
}

void TestTurntableVantor::triggerReleasesTheCamera()
{
    QVERIFY(load());
    QVERIFY2(m_host->isConnected(), qPrintable(log()));
    const std::size_t before = m_control->CommandCount();
    QVERIFY(m_host->triggerCamera());
    // Pre-shot (relay 0), shot (relay 1), then both off.
    QCOMPARE(relayCommands(*m_control, before), (QStringList{"L01", "L11", "L00", "L10"}));
    QVERIFY(!m_control->RelayState(0));
    QVERIFY(!m_control->RelayState(1));
}

// exStart waits with opWait(-1) until the bus is idle; the window's events run meanwhile, so the
// abort reaches the library, stops the turning table, and the wait ends.
void TestTurntableVantor::abortReachesARunningWait()
{
    QVERIFY(load());
    QVERIFY2(m_host->isConnected(), qPrintable(log()));
    QTRY_VERIFY_WITH_TIMEOUT(referenced(*m_drive), connectTimeoutMs);
    // A whole turn at 5 % of the drive's speed: ten seconds.
    QCOMPARE(evaluate(QStringLiteral("vantor.setGlobalSpeed(0.05); vantor.rcGoright()")).toInt32(), 0);
    QTRY_VERIFY(m_drive->IsMoving());
    bool aborted = false;
    QTimer::singleShot(200, m_host.get(), [&] {
        m_host->abort();
        aborted = true;
    });
    m_host->startSequence(24, 1);
    QVERIFY(aborted);
    QTRY_VERIFY(!m_drive->IsMoving());
    QVERIFY2(std::abs(m_drive->Counter()) < stepsPerTurn / 2, qPrintable(QString::number(m_drive->Counter())));
    QVERIFY2(texts(*m_errors).isEmpty(), qPrintable(log()));
}

// While one call waits for the table, a handler of the script that starts another waiting call
// is refused; the calls that only ask go through.
void TestTurntableVantor::oneWaitAtATime()
{
    QVERIFY(load());
    QVERIFY2(m_host->isConnected(), qPrintable(log()));
    QTRY_VERIFY_WITH_TIMEOUT(referenced(*m_drive), connectTimeoutMs);
    QCOMPARE(evaluate(QStringLiteral("vantor.setGlobalSpeed(0.05); vantor.rcGoright()")).toInt32(), 0);
    QTRY_VERIFY(m_drive->IsMoving());
    const std::size_t before = m_control->CommandCount();
    int acquired = 0;
    int busy = 0;
    QTimer::singleShot(100, m_host.get(), [&] {
        acquired = evaluate(QStringLiteral("vantor.acquire()")).toInt32();
        busy = evaluate(QStringLiteral("vantor.deviceBusyState()")).toInt32();
        m_host->abort();
    });
    m_host->startSequence(24, 1);
    QCOMPARE(acquired, -1);
    QCOMPARE(busy & 0x2, 0x2);  // the drive on bus id 1 was turning
    QVERIFY(relayCommands(*m_control, before).isEmpty());
    // Once the wait is over, the camera can be released again.
    QTRY_VERIFY(!m_drive->IsMoving());
    QVERIFY(m_host->triggerCamera());
}

// The library asks bus ids 2 and 3 too, which nobody answers (two seconds); the window's timers go
// on meanwhile.
void TestTurntableVantor::theWindowRunsWhileTheTableOpens()
{
    QVERIFY(VantorTest::Home::write(m_home->headFolder() + QStringLiteral("/settings.cfg"),
                                    VantorTest::turntableSettings(comNumber, 3)));
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(load());
    const qint64 took = clock.elapsed();
    QVERIFY2(m_host->isConnected(), qPrintable(log()));
    QVERIFY2(took >= 1000, qPrintable(QString::number(took)));
    QVERIFY2(ticks >= 10, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(took)));
}

void TestTurntableVantor::failedOpenShowsTheScriptsError_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the table is silent")
        << "silent" << QStringLiteral("Initializing device on COM%1... failed").arg(comNumber);
    QTest::newRow("no port answers the search") << "search" << "No head answers on any serial port.";
    QTest::newRow("no assembly description") << "no assembly" << "No suitable assembly file found.";
}

// Where no table can be opened, the script's own error shows, with the library's reason; nothing
// counts as connected.
void TestTurntableVantor::failedOpenShowsTheScriptsError()
{
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    if (setup == QLatin1String("silent")) {
        m_head->Stop();
    } else if (setup == QLatin1String("search")) {
        QVERIFY(VantorTest::Home::write(m_home->headFolder() + QStringLiteral("/settings.cfg"),
                                        "comPort = -1\nmaxDeviceId = 1\n"));
        for (unsigned com = platform::kFirstComNumber; com <= platform::kLastComNumber; ++com)
            platform::RegisterSerialPortPath(com, "");
    } else {
        QVERIFY(QFile::remove(m_home->headFolder() + QStringLiteral("/kelvarhead.asm")));
    }
    const bool loaded = load();
    if (setup == QLatin1String("search")) {
        for (unsigned com = platform::kFirstComNumber; com <= platform::kLastComNumber; ++com)
            platform::UnregisterSerialPortPath(com);
    }
    QVERIFY(loaded);
    const QStringList errors = texts(*m_errors);
    // A missing file is named with the folders tried and where it goes; other failures have only
    // the library's reason.
    const bool advised = setup == QLatin1String("no assembly");
    QCOMPARE(errors.size(), advised ? 3 : 2);
    QVERIFY2(errors.at(0).startsWith(QStringLiteral("VANTORcontrol cannot open the head: ") + reason),
             qPrintable(log()));
    if (advised) {
        const QString headFolder = QStringLiteral("\"%1\"").arg(m_home->headFolder());
        QVERIFY2(errors.at(1).contains(QStringLiteral("\"kelvarhead.asm\" in ")), qPrintable(errors.at(1)));
        QVERIFY2(errors.at(1).contains(QStringLiteral("\"/etc/VANTORmodular\"")), qPrintable(errors.at(1)));
        QVERIFY2(errors.at(1).contains(QStringLiteral("under that name into ") + headFolder), qPrintable(errors.at(1)));
        QVERIFY2(errors.at(1).endsWith(QStringLiteral("into \"%1/settings.cfg\".").arg(m_home->headFolder())),
                 qPrintable(errors.at(1)));
    }
    QCOMPARE(errors.last(), QStringLiteral("Error opening VANTORcontrol"));
    QVERIFY(!m_host->isConnected());
    for (const QList<QVariant>& status : *m_connected)
        QVERIFY(!status.at(0).toBool());
    QVERIFY(!m_host->controlPanel()->widgets().at(0)->isEnabled());
    // The calls of the capture window fail quietly.
    QVERIFY(!m_host->step());
    QVERIFY(!m_host->triggerCamera());
    m_host->abort();
    QCOMPARE(texts(*m_errors).size(), errors.size());
}

// The unload ends the library's context, which lets the port go (the simulated head keeps a
// descriptor of its own on it), so the table opens again at the next load.
void TestTurntableVantor::unloadEndsTheConnection()
{
    const QString port = QString::fromStdString(m_head->PortPath());
    QCOMPARE(openDescriptors(port), 1);
    QVERIFY(load());
    QVERIFY2(m_host->isConnected(), qPrintable(log()));
    QCOMPARE(openDescriptors(port), 2);
    QTRY_VERIFY_WITH_TIMEOUT(referenced(*m_drive), connectTimeoutMs);
    unload();
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptors(port), 1, connectTimeoutMs);
    QVERIFY(load());
    QVERIFY2(m_host->isConnected(), qPrintable(log()));
    QCOMPARE(openDescriptors(port), 2);
}

QTEST_MAIN(TestTurntableVantor)
#include "tst_turntablevantor.moc"

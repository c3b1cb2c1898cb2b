// The recording worker on a simulated head: single operations and the frames the modules
// received, with the messages the page was given; the sweep ratios; pause points and go-back;
// abort; the log lines under a fixed clock.
#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixEnclosure.h"
#include "headapp/RecordingThread.h"
#include "headapp/SoundService.h"
#include "platform/portmap.h"
#include "platform/stream.h"
#include "platform/sync.h"
#include "headapp/RecordingLog.h"
#include "headapp/tests/VantorTestSupport.h"
#include "tools/simhead/controlmodule.h"
#include "tools/simhead/devicemodule.h"
#include "tools/simhead/drivemodule.h"
#include "tools/simhead/headdescription.h"
#include "tools/simhead/module.h"
#include "tools/simhead/simulatedhead.h"
#include "vantorsettings/VantorConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <mutex>

using vantormodular::CRecordingHost;
using vantormodular::CRecordingState;
using vantormodular::CRecordingThread;
using vantortest::g_skipped;
using vantortest::SkippingTick;

namespace {

// Drives the recording worker against a simulated head and compares what each module received and
// what the page was told with expected lists. One head, one enclosure and one configuration are
// set up once and shared by the tests; init() restores settings and drive positions before each
// row. A test loads a script, notes how many commands each module already has, starts a worker,
// runs the event loop until the page or the shared state reports the awaited point, then joins the
// worker. Sleeps can be replaced by a hook that only counts them, so long waits take little real
// time.
constexpr unsigned char kCom = 91;
constexpr int kDeadlineMs = 60000;
constexpr int kHorizontal = 1;
constexpr int kVertical = 2;
constexpr int kZoom = 3;
constexpr int kStuck = 4;  // a module of no known kind; a test makes it answer "busy" for ever
constexpr int kControl = 5;

// The page's side, as the worker sees it: what it was asked, in order.
class RecordingPage : public QObject, public CRecordingHost {
public:
    // Both lists are compared whole, so an extra, missing or reordered call fails a test just as a
    // wrong text does.
    QStringList messages;
    QStringList calls;
    // Set last, after the call is listed, so a test that sees it true also finds "finished" in the
    // list.
    bool finished = false;

    void ShowRecordingMessage(const QString& text) override { messages << text; }
    void UpdatePauseButtons() override { calls << QStringLiteral("pause buttons"); }
    void RecordingStarted() override { calls << QStringLiteral("started"); }
    void RecordingPausePoint(bool waiting) override
    {
        calls << (waiting ? QStringLiteral("waits") : QStringLiteral("goes on"));
    }
    void RecordingEnding() override { calls << QStringLiteral("ending"); }
    void RecordingFinished() override
    {
        calls << QStringLiteral("finished");
        finished = true;
    }
};

// The commands a module received from `from` on whose payload starts with one of the letters,
// repeats of the same command in a row (retransmissions) counted once.
QStringList Commands(simhead::SimulatedHead& head, int busId, size_t from, const QString& letters)
{
    // The comparison is with the last command picked, not the last received, so equal commands
    // also merge when only letters outside the filter lie between them. With the filter "L", a
    // repeated L01 with P and Q commands in between counts once, while L00, L10, L00, L10 keeps
    // all four.
    QStringList picked;
    const auto commands = head.FindModule(busId)->Commands();
    // Starts at the count noted before the run, so commands from set-up and earlier rows are left
    // out.
    for (size_t i = from; i < commands.size(); ++i) {
        const QString command = QString::fromStdString(commands[i]);
        if (!command.isEmpty() && letters.contains(command.at(0))
            && (picked.isEmpty() || picked.last() != command))
            picked << command;
    }
    return picked;
}

}  // namespace

class TestRecordingWorker : public QObject {
    Q_OBJECT

    simhead::SimulatedHead m_head;
    // Declared after the head, so it would also be destroyed before it. The driver side must go
    // first because it talks through the head's port.
    std::unique_ptr<CTrelixEnclosure> m_enclosure;
    CVantorConfig m_config;
    // Guards m_sounds, which the sound recorder hook fills and a test clears and reads; the hook
    // need not run on the test's thread.
    std::mutex m_soundsMutex;
    QStringList m_sounds;
    // Sum of the milliseconds the worker asked to sleep in Run(). Atomic because the sleep hook
    // adds to it while the test thread owns the object.
    std::atomic<uint64_t> m_slept{0};

    // Notes the number of commands each checked module has so far. Take it after all set-up and
    // just before the worker starts, or the set-up's own commands show up in the expected lists.
    // The module on 4 is left out because no test compares its commands.
    std::map<int, size_t> Marks()
    {
        std::map<int, size_t> marks;
        for (int id : {kHorizontal, kVertical, kZoom, kControl})
            marks[id] = m_head.FindModule(id)->CommandCount();
        return marks;
    }
    void ResetConfig()
    {
        // The cast makes this assign only the base part, so every plain setting returns to its
        // default while members declared in CVantorConfig itself keep their content. That is why
        // the script is cleared separately below.
        static_cast<CVantorConfigValues&>(m_config) = CVantorConfigValues();
        m_config.assembly.busIdHorizontal = kHorizontal;
        m_config.assembly.busIdVertical = kVertical;
        m_config.assembly.busIdZoom = kZoom;
        m_config.assembly.busIdTrigger = kControl;
        // The trigger is relay 1 and the pre-trigger relay 0, both on the control module. In the
        // expected commands L01 therefore switches the pre-trigger relay on and L10 switches the
        // trigger relay off.
        m_config.assembly.relayTrigger = 1;
        m_config.assembly.busIdPreTrigger = kControl;
        m_config.assembly.relayPreTrigger = 0;
        // -1 stands for no second horizontal drive; the rows that want one set an id.
        m_config.assembly.busIdHorizontal2 = -1;
        m_config.script.ClearOps();
    }
    // Replaces the whole script. On the first line that is not accepted it returns false and
    // leaves the earlier lines loaded, so callers wrap it in QVERIFY and do not start a worker
    // then.
    bool SetScript(const QStringList& lines)
    {
        m_config.script.ClearOps();
        for (const QString& line : lines) {
            if (!m_config.script.AddOpFromString(line.toUtf8().constData()))
                return false;
        }
        return true;
    }
    // Runs the script to its end and waits until the head is idle again.
    void Run(RecordingPage& page, CRecordingState& state)
    {
        CRecordingThread worker(state, page, &page);
        worker.m_cameraLibraryFolder = QStringLiteral(DSLR_STUB_FOLDER);
        // Counts the sleep instead of sleeping, and adds it to g_skipped for the tick source
        // installed in initTestCase(). The hook is set before Start() so that the worker never
        // sees it change.
        worker.m_sleep = [this](uint32_t ms) {
            m_slept += ms;
            g_skipped += ms;
        };
        QVERIFY(worker.Start(m_enclosure.get(), &m_config));
        // qWaitFor runs the event loop, so events for the page are handled while the test waits.
        // Going straight to Join() would block this thread without handling them.
        QVERIFY(QTest::qWaitFor([&] { return page.finished; }, kDeadlineMs));
        worker.Join();
        // The id goes back to 0 when the worker has ended. A failed check in this helper returns
        // only from the helper, so the caller still runs its own comparisons.
        QCOMPARE(state.m_workerThreadId.load(), uint64_t(0));
        QVERIFY(WaitIdle());
    }
    // The module of no known kind is busy from its reset until it is asked (the bus does not
    // poll it).
    bool StuckModuleIdle()
    {
        CTrelixDevice* device = m_enclosure->GetDeviceByBusID(kStuck, false);
        return device && QTest::qWaitFor([&] {
            if (!device->GetStatusBusy())
                return true;
            // Asks again and allows 100 ms for the answer before the next look, so a module that
            // has just become idle is noticed on a later pass.
            device->UpdateStatusBusy();
            QTest::qWait(100);
            return false;
        }, kDeadlineMs);
    }
    bool WaitIdle()
    {
        return QTest::qWaitFor([this] { return !m_enclosure->IsBusy(); }, kDeadlineMs);
    }
    void SetStepsPerRound(int busId, int64_t steps)
    {
        // The simulated module changes first, so that a question sent afterwards is answered with
        // the new number. The casts are unchecked on the driver side, so this is only for ids that
        // belong to drives.
        m_head.FindModuleAs<simhead::DriveModule>(busId)->SetStepsPerRound(steps);
        auto* drive = static_cast<CTrelixDeviceDrive*>(m_enclosure->GetDeviceByBusID(busId, false));
        // Nothing to ask when the driver has the number already. A question sent anyway could
        // still wait for its answer when the next call asks again, and the bus merges a question
        // into the same one still queued, so the later call would get the old number.
        if (drive->GetStepsPerRound() == static_cast<unsigned long>(steps))
            return;
        // The driver asks for it again.
        drive->SendCommand("u", false, false, true);
        // The worker turns angles into steps with the driver's number, so the test must not go on
        // with the old one: 90° is 1000 steps at 4000 per round but 2500 at 10,000.
        QVERIFY(QTest::qWaitFor([&] { return drive->GetStepsPerRound() == static_cast<unsigned long>(steps); }, kDeadlineMs));
    }

private slots:
    void initTestCase()
    {
        std::string error;
        // The order of this description must match the id constants above: three drives on 1 to 3,
        // the plain device on 4, the control module on 5.
        QVERIFY2(simhead::ConfigureHead(m_head, "drive on 1, drive on 2, drive on 3, device on 4, control module on 5", &error),
                 error.c_str());
        QVERIFY2(m_head.Start(&error), error.c_str());
        // Maps the COM number to the path of the simulated port. This has to happen after the head
        // has started and before AutoInit() opens that number.
        platform::RegisterSerialPortPath(kCom, m_head.PortPath());
        // Installed before the enclosure is created, so that the driver and the worker use the
        // same time from the start.
        platform::SetTickSourceForTesting(&SkippingTick);
        // Notes the name of each sound. The hook captures this object, so cleanupTestCase()
        // replaces it with an empty one.
        vantormodular::SetSoundRecorderForTesting([this](const QString& name) {
            std::lock_guard<std::mutex> lock(m_soundsMutex);
            m_sounds << name;
        });
        m_enclosure = std::make_unique<CTrelixEnclosure>();
        // The highest id in use is the control module's, so the search has to reach 5.
        QVERIFY(m_enclosure->SetMaxDeviceID(kControl));
        QVERIFY(m_enclosure->AutoInit(kCom));
        // The module on 4 is missing from this list because it has no known kind; it is waited for
        // separately by asking for its busy state.
        QVERIFY(QTest::qWaitFor(
            [this] { return vantortest::KnowsModules(*m_enclosure, {kHorizontal, kVertical, kZoom, kControl}); }, kDeadlineMs));
        QVERIFY(StuckModuleIdle());
        QVERIFY(WaitIdle());
    }
    void cleanupTestCase()
    {
        // The enclosure goes first, while the port path and the tick source it was created with
        // are still in place.
        m_enclosure.reset();
        platform::SetTickSourceForTesting(nullptr);
        platform::UnregisterSerialPortPath(kCom);
        vantormodular::SetSoundRecorderForTesting({});
    }
    // Qt Test calls this before each test function and each data row, so what a row changes in the
    // settings, steps per round or drive positions does not reach the next one.
    void init()
    {
        ResetConfig();
        // Every row starts with the default drives at their zero.
        for (int id : {kHorizontal, kVertical, kZoom}) {
            // Before the reference run, so that the driver and the module agree on the scale when
            // the drive moves.
            SetStepsPerRound(id, simhead::DriveModule::kDefaultStepsPerRound);
            // Asks the simulated module, not the driver, where the drive really is. Some rows
            // leave a drive on a whole turn, for example at -10000 after a quick shot, which is 0°
            // but not counter 0.
            if (m_head.FindModuleAs<simhead::DriveModule>(id)->Counter() != 0) {
                static_cast<CTrelixDeviceDrive*>(m_enclosure->GetDeviceByBusID(id, false))->GotoReference(1.0);
                QVERIFY(WaitIdle());
            }
        }
    }

    // One operation: what the modules received and the messages of the page. Every recording
    // ends with both relays off (which also frees a pin bound to the relay), the horizontal axis
    // back at 0 (an endless axis the short way) and a reference run of the vertical axis.
    void singleOperation_data()
    {
        // Settings holds assignments separated by semicolons, empty for none. A stepsPerRound of 0
        // keeps the default. The two slept columns bound the total the worker asked to sleep, in
        // milliseconds; equal values ask for an exact sum.
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("stepsPerRound");
        QTest::addColumn<QStringList>("horizontal");
        QTest::addColumn<QStringList>("vertical");
        QTest::addColumn<QStringList>("zoom");
        QTest::addColumn<QStringList>("control");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("minSlept");
        QTest::addColumn<int>("maxSlept");
        using L = QStringList;
        const QString none;
        const QString notSupported = QStringLiteral("The operation is not supported.");
        // What the end of a recording adds to nearly all rows, kept apart so that a row spells out
        // only its own operation. The relay commands carry the relay number and then its state,
        // pre-trigger relay first.
        const L back{"S+0000000", "G0"}, reference{"Y", "N"}, off{"L00", "L10"};
        // What the horizontal drive receives before a sweep so that its step pulses reach the
        // others. The second pair is the one the H-sync row gets on its own.
        const L outputSteps{"P01", "Q010", "P11", "Q110"};

        // With 4000 steps per round, 90° is 90 / 360 * 4000 = 1000 steps, and a positive angle
        // gives a negative target.
        QTest::newRow("horizontal move") << L{"hmove 90"} << none << 0 << L{"S-0001000", "G0"} + back << reference
                                         << L{} << off << L{"Moving horizontal to 90.00°"} << 0 << 0;
        QTest::newRow("vertical move") << L{"vmove 45"} << none << 0 << back << L{"S-0000500", "G0"} + reference << L{}
                                       << off << L{"Moving vertical to 45.00°"} << 0 << 0;
        // The setting also silences the "Waiting..." of the end, but not the closing message;
        // singleOperation() builds the expected list accordingly.
        QTest::newRow("move without step messages") << L{"hmove 90"} << QStringLiteral("showStepMessages = 0") << 0
                                                    << L{"S-0001000", "G0"} + back << reference << L{} << off << L{}
                                                    << 0 << 0;
        QTest::newRow("wait until idle") << L{"wait idle"} << none << 0 << back << reference << L{} << off
                                         << L{"Waiting..."} << 0 << 0;
        QTest::newRow("wait a time") << L{"wait 1500"} << none << 0 << back << reference << L{} << off << L{} << 1500
                                     << 1500;
        // The operation is skipped without any sleep, and the recording goes on to its normal end.
        QTest::newRow("negative time other than -1") << L{"wait -5"} << none << 0 << back << reference << L{} << off
                                                     << L{} << 0 << 0;
        // The time is an upper limit here, so the total is only held between half of it and all of
        // it.
        QTest::newRow("wait for the camera") << L{"waitcamera 100000"} << none << 0 << back << reference << L{} << off
                                             << L{"Waiting on camera"} << 50000 << 100000;
        // Given in the numeric form, operation number first, to bring a negative time to the
        // worker. It shows no message and does not sleep.
        QTest::newRow("negative camera time") << L{"op 8 -1 -20 0 0 0"} << none << 0 << back << reference << L{}
                                              << off << L{} << 0 << 0;
        QTest::newRow("pre-shot") << L{"preshot"} << none << 0 << back << reference << L{} << L{"L01"} + off
                                  << L{"Preshot"} << 0 << 0;
        // The shot switches on both relays, the pre-trigger one too, so it also works in a script
        // without a preceding pre-shot.
        QTest::newRow("shot") << L{"shot"} << none << 0 << back << reference << L{} << L{"L01", "L11"} + off
                              << L{"Shot"} << 0 << 0;
        // With an exposure time of -1 the operation does nothing at all: no relay and no message.
        QTest::newRow("shot of a manual exposure") << L{"shot"} << QStringLiteral("exposureTime = -1") << 0 << back
                                                   << reference << L{} << off << L{} << 0 << 0;
        // The operation switches both relays off and the end does so again. The two pairs
        // alternate between L00 and L10, so Commands() does not merge them.
        QTest::newRow("release") << L{"release"} << none << 0 << back << reference << L{} << off + off << L{"Release"}
                                 << 0 << 0;
        // A message written into the script is shown even when step messages are off. The degree
        // sign checks that the text survives the way through UTF-8.
        QTest::newRow("message") << L{"message Row 1 done: 5°"} << QStringLiteral("showStepMessages = 0") << 0 << back
                                 << reference << L{} << off << L{"Row 1 done: 5°"} << 0 << 0;
        // The text has two spaces before the angle, and the comparison is exact.
        QTest::newRow("zoom") << L{"zoom 90"} << none << 0 << back << reference << L{"S-0001000", "G0"} << off
                              << L{"Moving zoom to  90.00°"} << 0 << 0;
        // Without an adapter the operation is only announced; no module gets a command and the
        // recording still finishes.
        QTest::newRow("aperture without a lens adapter") << L{"aperture 8"} << none << 0 << back << reference << L{}
                                                         << off << L{"Set Iris to F1:8.00"} << 0 << 0;
        QTest::newRow("focus without a lens adapter") << L{"focus 100"} << none << 0 << back << reference << L{}
                                                      << off << L{"Set Lensfocus to 100"} << 0 << 0;
        // Pin 2 is bound to relay 0 with 1 shot per 100 steps and a share of 50 steps. The count
        // has two digits and the steps have seven, hence 01/0000100. At the end the pin is freed
        // before its relay is switched off, so pulses cannot switch it on again.
        QTest::newRow("synchronous pre-shot")
            << L{"syncpreshot 2 1 100 50"} << none << 0 << back << reference << L{}
            << L{"P20", "Q290,01/0000100", "Q295,00/0000050", "P20", "Q200", "L00", "L10"}
            << L{"Preparing synchronous Preshot"} << 0 << 0;
        // The same on pin 3 for relay 1. Here the freeing comes between L00 and L10, because it
        // belongs to the trigger relay and goes just before that relay's own command.
        QTest::newRow("synchronous shot")
            << L{"syncshot 3 2 300 100"} << none << 0 << back << reference << L{}
            << L{"P30", "Q391,02/0000300", "Q395,00/0000100", "L00", "P30", "Q300", "L10"}
            << L{"Preparing synchronous Shot"} << 0 << 0;
        // The pre-trigger now points at the horizontal drive, so nothing is bound, and the control
        // module receives only the trigger relay's L10 at the end.
        QTest::newRow("synchronous pre-shot on a drive")
            << L{"syncpreshot 2 1 100 50"} << QStringLiteral("busIdPreTrigger = 1") << 0 << back << reference << L{}
            << L{"L10"} << L{"Preparing synchronous Preshot", notSupported} << 0 << 0;
        // A count of 100 needs three digits where the command has room for two. Nothing is sent
        // for the operation, only the message follows.
        QTest::newRow("synchronous pre-shot beyond the ratio field")
            << L{"syncpreshot 2 100 100 50"} << none << 0 << back << reference << L{} << off
            << L{"Preparing synchronous Preshot", notSupported} << 0 << 0;
        // The binding is refused for relay 5, but the end still switches off the configured relay,
        // hence L50 in place of L10.
        QTest::newRow("synchronous shot on a relay that cannot be bound")
            << L{"syncshot 3 2 300 100"} << QStringLiteral("relayTrigger = 5") << 0 << back << reference << L{}
            << L{"L00", "L50"} << L{"Preparing synchronous Shot", notSupported} << 0 << 0;
        QTest::newRow("H-sync") << L{"hsync 1"} << none << 0 << L{"P11", "Q110"} + back << reference << L{} << off
                                << L{"Programming H-Sync signal"} << 0 << 0;
        // 10 shots over a turn of 10,000 steps: 1 / 1000.
        QTest::newRow("quick shot")
            << L{"quickshot 10 360"} << none << 10000 << outputSteps + L{"S-0010000", "G1", "S-0010000", "G0"}
            << reference << L{}
            << L{"P00", "Q090,01/0001000", "Q095,00/0000250", "P10", "Q191,01/0001000", "Q195,00/0000500", "P00",
                 "Q000", "L00", "P10", "Q100", "L10"}
            << L{"Doing quickshot..."} << 0 << 0;
        // Without a pre-shot time only the trigger relay follows the pulses. The pre-trigger relay
        // is switched on by L01 before the sweep and stays on until the L00 at the end, so no pin
        // has to be freed for it.
        QTest::newRow("quick shot without pre-shot time")
            << L{"quickshot 10 360"} << QStringLiteral("preShotTime = 0") << 10000
            << outputSteps + L{"S-0010000", "G1", "S-0010000", "G0"} << reference << L{}
            << L{"L01", "P10", "Q191,01/0001000", "Q195,00/0000500", "L00", "P10", "Q100", "L10"}
            << L{"Doing quickshot..."} << 0 << 0;
        // In this and the other refused rows the horizontal drive receives only the way back: the
        // sweep is checked before any output or relay is programmed.
        QTest::newRow("quick shot of no shots") << L{"quickshot 0 360"} << none << 10000 << back << reference << L{}
                                                << off << L{"Doing quickshot...", notSupported} << 0 << 0;
        QTest::newRow("quick shot of a negative count") << L{"quickshot -4 360"} << none << 10000 << back << reference
                                                        << L{} << off << L{"Doing quickshot...", notSupported} << 0
                                                        << 0;
        QTest::newRow("quick shot backwards") << L{"quickshot 10 -90"} << none << 10000 << back << reference << L{}
                                              << off << L{"Doing quickshot...", notSupported} << 0 << 0;
        // One shot over 1000 turns: 10,000,000 steps do not fit, and halving turns the one shot
        // into none.
        QTest::newRow("quick shot halving to zero") << L{"quickshot 1 360000"} << none << 10000 << back << reference
                                                    << L{} << off << L{"Doing quickshot...", notSupported} << 0 << 0;
        // The trigger points at the vertical drive, which has no relays to bind. L10 is missing at
        // the control module because the end sends it to the configured id, and the filter for
        // drives leaves L commands out.
        QTest::newRow("quick shot without a control module")
            << L{"quickshot 10 360"} << QStringLiteral("busIdTrigger = 2") << 10000 << back << reference << L{}
            << L{"L00"} << L{"Doing quickshot...", notSupported} << 0 << 0;
        // The second horizontal drive (here the one on 3) follows the first one's step pulses: an
        // absolute move started by the pulses, then the first drive's move.
        QTest::newRow("horizontal move with a second drive")
            << L{"hmove 90"} << QStringLiteral("busIdHorizontal2 = 3") << 0
            << L{"P01", "Q010", "S-0001000", "G0", "P01", "Q010", "S+0000000", "G0"} << reference
            << L{"P00", "S-0001000", "P00", "Q051", "P00", "S+0000000", "P00", "Q051"} << off
            << L{"Moving horizontal to 90.00°"} << 0 << 0;
        // Only drives 1 and 2 are set to 10,000 steps per round. Drive 3 keeps 4000, so the same
        // full turn is -10000 for the first drive and -4000 for the second.
        QTest::newRow("quick shot with a second drive")
            << L{"quickshot 10 360"} << QStringLiteral("busIdHorizontal2 = 3") << 10000
            << outputSteps + L{"S-0010000", "G1", "P01", "Q010", "S-0010000", "G0"} << reference
            << L{"P00", "S-0004000", "P00", "Q052", "P00", "S+0000000", "P00", "Q051"}
            << L{"P00", "Q090,01/0001000", "Q095,00/0000250", "P10", "Q191,01/0001000", "Q195,00/0000500", "P00",
                 "Q000", "L00", "P10", "Q100", "L10"}
            << L{"Doing quickshot..."} << 0 << 0;
        // The second horizontal drive is checked with everything else, before anything goes out.
        QTest::newRow("quick shot with a second horizontal drive that is none")
            << L{"quickshot 10 360"} << QStringLiteral("busIdHorizontal2 = 5") << 10000 << back << reference << L{}
            << off << L{"Doing quickshot...", notSupported} << 0 << 0;
        // Only relays 0 and 1 can be bound to a pin.
        QTest::newRow("quick shot on relay 5") << L{"quickshot 10 360"} << QStringLiteral("relayTrigger = 5") << 10000
                                               << back << reference << L{} << L{"L00", "L50"}
                                               << L{"Doing quickshot...", notSupported} << 0 << 0;
        // 2 turns of 12 shots on drives of 3600 steps per round: 8640 / 2,592,000 is 1 / 300; the
        // horizontal drive turns twice and two steps, the vertical one follows its pulses.
        QTest::newRow("twister")
            << L{"twister 2 12 60"} << none << 3600 << outputSteps + L{"S-0007202", "G1", "S-0007200", "G0"}
            << L{"P00", "S-0000600", "P00", "Q052"} + reference << L{}
            << L{"P00", "Q090,01/0000300", "Q095,00/0000149", "P10", "Q191,01/0000300", "Q195,00/0000299", "P00",
                 "Q000", "L00", "P10", "Q100", "L10"}
            << L{"Doing Twister..."} << 0 << 0;
        // 3000 shots in a turn of 3600 steps: 5 shots every 6 steps leave the pre-shot relay a
        // negative share of the interval.
        QTest::newRow("twister with more shots than half the steps")
            << L{"twister 1 3000 60"} << none << 3600 << back << reference << L{} << off
            << L{"Doing Twister...", notSupported} << 0 << 0;
        QTest::newRow("twister of no turns") << L{"twister 0 12 60"} << none << 3600 << back << reference << L{} << off
                                             << L{"Doing Twister...", notSupported} << 0 << 0;
        QTest::newRow("twister of negative shots") << L{"twister 2 -12 60"} << none << 3600 << back << reference << L{}
                                                   << off << L{"Doing Twister...", notSupported} << 0 << 0;
        QTest::newRow("drive move") << L{"drive 3 45"} << none << 0 << back << reference << L{"S-0000500", "G0"} << off
                                    << L{"Moving drive 3 to 45.00°"} << 0 << 0;
        // The text goes to the module as written. The end switches off only the two configured
        // relays, so relay 3 gets no matching command.
        QTest::newRow("raw command") << L{"raw 5 L31"} << none << 0 << back << reference << L{} << L{"L31"} + off
                                     << L{"Direct Datatransfer"} << 0 << 0;
        // No module has the id 9, so nothing is received anywhere, and the recording carries on.
        QTest::newRow("raw command to an absent module") << L{"raw 9 L31"} << none << 0 << back << reference << L{}
                                                         << off << L{"Direct Datatransfer"} << 0 << 0;
        // An operation number the worker does not know is reported and passed over; it does not
        // end the recording.
        QTest::newRow("unknown operation") << L{"op 12345 -1 0 0 0 0"} << none << 0 << back << reference << L{} << off
                                           << L{"Unknown operation"} << 0 << 0;
    }
    void singleOperation()
    {
        QFETCH(QStringList, script);
        QFETCH(QString, settings);
        QFETCH(int, stepsPerRound);
        QFETCH(QStringList, horizontal);
        QFETCH(QStringList, vertical);
        QFETCH(QStringList, zoom);
        QFETCH(QStringList, control);
        QFETCH(QStringList, messages);
        QFETCH(int, minSlept);
        QFETCH(int, maxSlept);

        if (!settings.isEmpty()) {
            for (const QString& assignment : settings.split(QLatin1Char(';'))) {
                const QByteArray text = assignment.toUtf8();
                // Keys of the assembly are written straight into its fields and only those listed
                // here are known, so a new row with another busId or relay key needs a branch. All
                // other assignments go through SetParameter() as text.
                if (assignment.startsWith(QLatin1String("busId")) || assignment.startsWith(QLatin1String("relay"))) {
                    const QStringList parts = assignment.split(QLatin1Char('='));
                    const int id = parts.at(1).trimmed().toInt();
                    const QString key = parts.at(0).trimmed();
                    if (key == QLatin1String("busIdPreTrigger"))
                        m_config.assembly.busIdPreTrigger = id;
                    else if (key == QLatin1String("busIdTrigger"))
                        m_config.assembly.busIdTrigger = id;
                    else if (key == QLatin1String("busIdHorizontal2"))
                        m_config.assembly.busIdHorizontal2 = id;
                    else if (key == QLatin1String("relayTrigger"))
                        m_config.assembly.relayTrigger = id;
                    else
                        QFAIL("unknown assembly key");
                } else {
                    QVERIFY2(m_config.SetParameter(text.constData()), m_config.LastError());
                }
            }
        }
        // Only the horizontal and vertical drives are changed; the zoom drive keeps the default
        // that init() gave it.
        if (stepsPerRound) {
            SetStepsPerRound(kHorizontal, stepsPerRound);
            SetStepsPerRound(kVertical, stepsPerRound);
        }
        QVERIFY(SetScript(script));
        const bool endMessages = m_config.showStepMessages;
        // Taken after the steps per round were set, because that exchange also sends commands to
        // the drives.
        const auto marks = Marks();
        m_slept = 0;
        RecordingPage page;
        CRecordingState state;
        Run(page, state);

        // Only letters that move, reference, stop or program a drive are compared. Questions such
        // as the "u" for the steps per round depend on timing and would make the lists unstable.
        const QString driveFrames = QStringLiteral("SGYNOPQ");
        QCOMPARE(Commands(m_head, kHorizontal, marks.at(kHorizontal), driveFrames), horizontal);
        QCOMPARE(Commands(m_head, kVertical, marks.at(kVertical), driveFrames), vertical);
        QCOMPARE(Commands(m_head, kZoom, marks.at(kZoom), driveFrames), zoom);
        QCOMPARE(Commands(m_head, kControl, marks.at(kControl), QStringLiteral("LPQR")), control);
        QStringList expectedMessages = messages;
        if (endMessages)
            expectedMessages << QStringLiteral("Waiting...");
        expectedMessages << QStringLiteral("Recording successfully finished");
        QCOMPARE(page.messages, expectedMessages);
        // No pause calls may appear: a recording that is neither started paused nor interrupted
        // reports only these three.
        QCOMPARE(page.calls, (QStringList{"started", "ending", "finished"}));
        QVERIFY2(m_slept >= uint64_t(minSlept) && m_slept <= uint64_t(maxSlept), QByteArray::number(qulonglong(m_slept)));
        // The index ends behind the last operation, even when that operation was refused or
        // unknown.
        QCOMPARE(state.m_opIndex.load(), uint32_t(script.size()));
    }

    // The rows where reduced is false also expect both numbers unchanged, so a caller can still
    // use or report what it passed in.
    void reduceRatio_data()
    {
        QTest::addColumn<long>("count");
        QTest::addColumn<long>("steps");
        QTest::addColumn<bool>("reduced");
        QTest::addColumn<long>("expectedCount");
        QTest::addColumn<long>("expectedSteps");
        QTest::newRow("10 shots on a turn of 10,000 steps") << 10L << 10000L << true << 1L << 1000L;
        QTest::newRow("2 turns of 12 shots on 3600 steps") << 8640L << 2592000L << true << 1L << 300L;
        QTest::newRow("no common prime") << 7L << 10L << true << 7L << 10L;
        QTest::newRow("steps divide the count") << 12L << 4L << true << 3L << 1L;
        // 36 and 120 share 2 twice and 3 once, so each prime has to be divided out as often as it
        // fits: 36 / 12 = 3 and 120 / 12 = 10.
        QTest::newRow("common primes") << 36L << 120L << true << 3L << 10L;
        // 202 is 2 * 101 and 303 is 3 * 101. The call still reports success although the ratio
        // could be 2 / 3.
        QTest::newRow("a common prime above 97 stays") << 202L << 303L << true << 202L << 303L;
        QTest::newRow("one and one") << 1L << 1L << true << 1L << 1L;
        QTest::newRow("no shots") << 0L << 100L << false << 0L << 100L;
        QTest::newRow("no steps") << 5L << 0L << false << 5L << 0L;
        QTest::newRow("negative count") << -3L << 9L << false << -3L << 9L;
        QTest::newRow("negative steps") << 3L << -9L << false << 3L << -9L;
    }
    void reduceRatio()
    {
        QFETCH(long, count);
        QFETCH(long, steps);
        QFETCH(bool, reduced);
        QFETCH(long, expectedCount);
        QFETCH(long, expectedSteps);
        // The call changes its arguments, which are the local copies made by QFETCH, so it has to
        // come before the two comparisons.
        QCOMPARE(vantormodular::ReduceRatio(count, steps), reduced);
        QCOMPARE(count, expectedCount);
        QCOMPARE(steps, expectedSteps);
    }

    // The reduction for the control module's fields: at most 99 and 9,999,999, halving what does
    // not fit; a ratio that halving drives to 0 cannot be programmed.
    void reduceSyncRatio_data()
    {
        QTest::addColumn<long>("count");
        QTest::addColumn<long>("steps");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<long>("expectedCount");
        QTest::addColumn<long>("expectedSteps");
        QTest::newRow("fits after the reduction") << 10L << 10000L << true << 1L << 1000L;
        // 101 and 1000 share no factor. Halving gives 50 and 500, the lost half being dropped, and
        // reducing again leaves 1 / 10.
        QTest::newRow("a count of 101 is halved") << 101L << 1000L << true << 1L << 10L;
        // The count fits but the steps do not, and both are halved together to keep the ratio: 3
        // becomes 1 and 12,000,001 becomes 6,000,000, both rounded down.
        QTest::newRow("too many steps are halved") << 3L << 12000001L << true << 1L << 6000000L;
        QTest::newRow("one shot over 10,000,000 steps") << 1L << 10000000L << false << 1L << 10000000L;
        // The first halving gives 1 / 10,000,000, which is still one too many; the second would
        // bring the count to 0. The refusal leaves the caller's numbers as they were.
        QTest::newRow("two shots over 20,000,001 steps") << 2L << 20000001L << false << 2L << 20000001L;
        QTest::newRow("no shots") << 0L << 1000L << false << 0L << 1000L;
        QTest::newRow("negative steps") << 10L << -1000L << false << 10L << -1000L;
    }
    void reduceSyncRatio()
    {
        QFETCH(long, count);
        QFETCH(long, steps);
        QFETCH(bool, fits);
        QFETCH(long, expectedCount);
        QFETCH(long, expectedSteps);
        QCOMPARE(vantormodular::ReduceSyncRatio(count, steps), fits);
        QCOMPARE(count, expectedCount);
        QCOMPARE(steps, expectedSteps);
        // Independent of the expected numbers: whatever is reported as fitting must suit two
        // digits for the count and seven for the steps, and neither may be 0.
        if (fits) {
            QVERIFY(count >= 1 && count <= 99);
            QVERIFY(steps >= 1 && steps <= 9999999);
        }
    }

    // A recording started paused waits at its first pause point and says so; go-back at the
    // first operation does nothing; during an interruption go-back walks back over the passed
    // resume points, and the recording continues from the one it reached.
    void pausePointsAndGoBack()
    {
        // The checks below use positions in this list, counted from 0: the resume points are 2 and
        // 5 and the interruption is 6.
        QVERIFY(SetScript({"hmove 90", "wait idle", "resume", "hmove 180", "wait idle", "resume", "interrupt",
                           "hmove 270", "wait idle"}));
        auto* horizontal = m_head.FindModuleAs<simhead::DriveModule>(kHorizontal);
        const auto marks = Marks();
        RecordingPage page;
        CRecordingState state;
        // Set before Start(), so the worker finds it at its first pause point and no operation can
        // slip through.
        state.m_paused = true;
        CRecordingThread worker(state, page, &page);
        QVERIFY(worker.Start(m_enclosure.get(), &m_config));
        QVERIFY(QTest::qWaitFor([&] { return state.m_waitingAtPausePoint.load(); }, kDeadlineMs));
        // The state flag and the calls to the page are awaited separately, because the flag may be
        // seen before the page has its call.
        QVERIFY(QTest::qWaitFor([&] { return page.calls == QStringList{"started", "waits"}; }, kDeadlineMs));
        QVERIFY(worker.IsRunning());
        QVERIFY(state.m_workerThreadId.load() != 0);
        // Nothing before the first operation to go back to.
        state.RequestGoBack();
        // A real wait that gives the worker time to act on the request; without it the checks
        // below would pass simply because the worker had not looked yet.
        QTest::qWait(300);
        QCOMPARE(state.m_opIndex.load(), 0u);
        QVERIFY(page.messages.isEmpty());
        QCOMPARE(Commands(m_head, kHorizontal, marks.at(kHorizontal), QStringLiteral("SG")), QStringList());

        // On to the interruption.
        state.m_paused = false;
        state.m_wakeEvent.Pulse();
        QVERIFY(QTest::qWaitFor([&] { return state.m_opIndex.load() == 6 && state.m_waitingAtPausePoint.load(); },
                                kDeadlineMs));
        QVERIFY(state.m_paused.load());
        // 180° is half of 4000 steps, with the sign turned. The script waited for idle, so the
        // drive is really there.
        QCOMPARE(horizontal->Counter(), int64_t(-2000));
        QCOMPARE(m_config.script.GetOp(2)->code, int32_t(CVantorScript::OpResumePointPassed));
        QCOMPARE(m_config.script.GetOp(5)->code, int32_t(CVantorScript::OpResumePointPassed));

        // Each request goes back by one passed resume point: from 6 to 5, then from 5 to 2. The
        // test waits for each step so that the second request is not made before the first was
        // served.
        state.RequestGoBack();
        QVERIFY(QTest::qWaitFor([&] { return state.m_opIndex.load() == 5 && state.m_waitingAtPausePoint.load(); },
                                kDeadlineMs));
        state.RequestGoBack();
        QVERIFY(QTest::qWaitFor([&] { return state.m_opIndex.load() == 2 && state.m_waitingAtPausePoint.load(); },
                                kDeadlineMs));
        // Going back moves the axes at once while the worker still waits: from 180° to 90°,
        // counter -1000.
        QVERIFY(QTest::qWaitFor([&] { return horizontal->Counter() == -1000 && !horizontal->IsMoving(); }, kDeadlineMs));
        // Four messages came from the two moves and waits, then the interruption and the two
        // go-backs make seven.
        QVERIFY(QTest::qWaitFor([&] { return page.messages.size() >= 7; }, kDeadlineMs));
        QCOMPARE(page.messages.mid(4), (QStringList{"Recording is being interrupted", "Going back to: 180.00° | 0.00°",
                                                    "Going back to: 90.00° | 0.00°"}));

        // Continues at the resume point at 90°: the later one is ahead again, and the
        // interruption comes once more.
        state.m_paused = false;
        state.m_wakeEvent.Pulse();
        QVERIFY(QTest::qWaitFor([&] { return state.m_opIndex.load() == 6 && state.m_waitingAtPausePoint.load(); },
                                kDeadlineMs));
        // The second interruption is passed without going back, so the script now runs on to 270°.
        state.m_paused = false;
        state.m_wakeEvent.Pulse();
        QVERIFY(QTest::qWaitFor([&] { return page.finished; }, kDeadlineMs));
        worker.Join();
        QVERIFY(WaitIdle());
        const QStringList expected{
            "Moving horizontal to 90.00°", "Waiting...", "Moving horizontal to 180.00°", "Waiting...",
            "Recording is being interrupted", "Going back to: 180.00° | 0.00°", "Going back to: 90.00° | 0.00°",
            // The resume point: the horizontal and the vertical axis, then the wait.
            "Moving horizontal to 90.00°", "Moving vertical to 0.00°", "Waiting...", "Moving horizontal to 180.00°",
            "Waiting...", "Recording is being interrupted", "Moving horizontal to 270.00°", "Waiting...", "Waiting...",
            "Recording successfully finished"};
        QCOMPARE(page.messages, expected);
        // "pause buttons" comes with each of the two interruptions but not with the first wait,
        // where the test itself had set the pause. The go-backs add nothing, since the worker does
        // not leave its wait for them.
        QCOMPARE(page.calls, (QStringList{"started", "waits", "goes on", "pause buttons", "waits", "goes on",
                                          "pause buttons", "waits", "goes on", "ending", "finished"}));
        QVERIFY(!state.m_waitingAtPausePoint.load());
        QVERIFY(!state.m_paused.load());
        // Not hibernated: the resume points are ahead again for the next run.
        QCOMPARE(m_config.script.GetOp(2)->code, int32_t(CVantorScript::OpResumePoint));
        QCOMPARE(m_config.script.GetOp(5)->code, int32_t(CVantorScript::OpResumePoint));
    }

    // Abort in the middle of a move: the drives are stopped, the rest of the script is left, and
    // the recording ends as always, relays off, horizontal at 0, vertical referenced; it says
    // that it was aborted, not finished.
    void abortMidScript()
    {
        // The low speed before the long move leaves time to abort while it runs. The operations
        // behind it would show up in the messages if the abort let them through.
        QVERIFY(SetScript({"vmove 30", "hmove 90", "wait idle", "preshot", "shot", "setreal horizontalSpeed 0.05",
                           "hmove -3600", "wait idle", "release", "message not reached"}));
        auto* horizontal = m_head.FindModuleAs<simhead::DriveModule>(kHorizontal);
        auto* vertical = m_head.FindModuleAs<simhead::DriveModule>(kVertical);
        auto* control = m_head.FindModuleAs<simhead::ControlModule>(kControl);
        const auto marks = Marks();
        RecordingPage page;
        CRecordingState state;
        CRecordingThread worker(state, page, &page);
        QVERIFY(worker.Start(m_enclosure.get(), &m_config));
        // The long move has begun and passed 135°.
        QVERIFY(QTest::qWaitFor([&] { return state.m_opIndex.load() >= 7 && horizontal->Counter() >= -500; },
                                kDeadlineMs));
        // Both relays must be on here, or finding them off after the abort would prove nothing.
        QVERIFY(control->RelayState(0) && control->RelayState(1));
        state.m_abort = true;
        state.m_wakeEvent.Pulse();
        QVERIFY(QTest::qWaitFor([&] { return page.finished; }, kDeadlineMs));
        worker.Join();
        QVERIFY(WaitIdle());
        // Asks the simulated drives themselves, because the positions compared below are theirs.
        QVERIFY(QTest::qWaitFor([&] { return !horizontal->IsMoving() && !vertical->IsMoving(); }, kDeadlineMs));
        // The wait after the long move was cut short; the abort took effect before the release.
        QCOMPARE(state.m_opIndex.load(), 8u);
        QVERIFY(!state.m_abort.load());
        QVERIFY(!control->RelayState(0));
        QVERIFY(!control->RelayState(1));
        // The endless axis goes to the nearest 0°, so any whole number of turns of 4000 steps is
        // right; the vertical axis has to be at exactly 0.
        QCOMPARE(horizontal->Counter() % 4000, int64_t(0));
        QCOMPARE(vertical->Counter(), int64_t(0));
        const QStringList frames = Commands(m_head, kHorizontal, marks.at(kHorizontal), QStringLiteral("GO"));
        // O2 is the stop. Only its presence is checked, since the way back to 0 adds a start of
        // its own.
        QVERIFY2(frames.contains(QStringLiteral("O2")), qPrintable(frames.join(QLatin1Char(' '))));
        QCOMPARE(Commands(m_head, kVertical, marks.at(kVertical), QStringLiteral("GY")), (QStringList{"G0", "Y"}));
        QCOMPARE(page.messages.last(), QStringLiteral("Recording aborted"));
        QVERIFY(!page.messages.contains(QStringLiteral("Recording successfully finished")));
        QCOMPARE(state.m_end.load(), vantormodular::RecordingEnd::Aborted);
        QVERIFY(!page.messages.contains(QStringLiteral("not reached")));
        QVERIFY(!page.messages.contains(QStringLiteral("Release")));
    }

    // The page closes while the worker waits in an interruption: no more calls into the page,
    // and the worker ends within the bound.
    void closingStopsQuietly()
    {
        QVERIFY(SetScript({"hmove 90", "resume", "interrupt", "hmove 180"}));
        RecordingPage page;
        CRecordingState state;
        CRecordingThread worker(state, page, &page);
        QVERIFY(worker.Start(m_enclosure.get(), &m_config));
        QVERIFY(QTest::qWaitFor([&] { return state.m_waitingAtPausePoint.load(); }, kDeadlineMs));
        // Waits until the page has received all calls made so far, so that the copy taken below is
        // complete and any later addition comes from the closing.
        QVERIFY(QTest::qWaitFor([&] { return page.calls.size() == 3; }, kDeadlineMs));
        QCOMPARE(state.m_opIndex.load(), 2u);
        const QStringList messages = page.messages;
        // Set before StopAndWait(), so the worker already knows that the page is going away when
        // it is told to stop.
        state.m_closing = true;
        QVERIFY(worker.StopAndWait(CRecordingThread::kLongestEndMs));
        QCOMPARE(state.m_workerThreadId.load(), uint64_t(0));
        // Handles whatever may still be queued for the page; a late call would otherwise go
        // unnoticed by the comparisons.
        QCoreApplication::processEvents();
        QCOMPARE(page.messages, messages);
        QCOMPARE(page.calls, (QStringList{"started", "pause buttons", "waits"}));
        QVERIFY(!page.finished);
        // The passed resume point is made an ordinary one again even on this quiet way out,
        // because the recording was not hibernated.
        QCOMPARE(m_config.script.GetOp(1)->code, int32_t(CVantorScript::OpResumePoint));
        QVERIFY(WaitIdle());
    }

    // A hibernated recording keeps its passed resume points with the angles they were passed at.
    void hibernatedKeepsResumePoints()
    {
        QVERIFY(SetScript({"vmove 20", "hmove 90", "resume", "hmove 180", "resume", "interrupt"}));
        RecordingPage page;
        CRecordingState state;
        CRecordingThread worker(state, page, &page);
        QVERIFY(worker.Start(m_enclosure.get(), &m_config));
        QVERIFY(QTest::qWaitFor([&] { return state.m_waitingAtPausePoint.load(); }, kDeadlineMs));
        // The index the page saves: the interruption, which waits again after the resume.
        QCOMPARE(state.m_opIndex.load(), 5u);
        // As the page does: the bus state is saved while the worker waits, then it is released.
        m_config.hibernated = true;
        state.m_closing = true;
        QVERIFY(worker.StopAndWait(CRecordingThread::kLongestEndMs));
        for (int index : {2, 4}) {
            const CVantorScript::op* point = m_config.script.GetOp(index);
            QCOMPARE(point->code, int32_t(CVantorScript::OpResumePointPassed));
            // The first value is the horizontal angle and the second the vertical one, which stays
            // at 20° throughout. The angles are exact although the script never waits for its
            // moves.
            QCOMPARE(point->value1.real, index == 2 ? 90.0 : 180.0);
            QCOMPARE(point->value2.real, 20.0);
        }
        QVERIFY(WaitIdle());
    }

    // Settings operations change the settings the later operations read.
    void settingsOperations()
    {
        // The push keeps the current vertical speed, the next operation changes it to 0.25 and the
        // pop brings the old value back, so 1.0 is expected. The unknown key at the end must not
        // stop the script: the index still reaches 7.
        QVERIFY(SetScript({"setint horizontalStops 7", "setreal horizontalSpeed 0.5", "push verticalSpeed",
                           "setreal verticalSpeed 0.25", "setint bracketing 3", "pop verticalSpeed",
                           "setint noSuchKey 4"}));
        RecordingPage page;
        CRecordingState state;
        Run(page, state);
        QCOMPARE(m_config.horizontalStops, 7);
        QCOMPARE(m_config.horizontalSpeed, 0.5);
        QCOMPARE(m_config.verticalSpeed, 1.0);
        QCOMPARE(m_config.bracketing, 3);
        QCOMPARE(state.m_opIndex.load(), 7u);
    }

    // An exposure series: the relays show one pre-shot, shot and release per exposure, the camera
    // library is released once per shot and polled while busy, and the sounds are the shot's
    // and the end's.
    void exposureSeries()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString stubLog = folder.filePath(QStringLiteral("camera.log"));
        // Set before the run and removed right after it, so the camera stub logs and plays busy
        // for this test only. Run() returns even when one of its checks fails, so the removal is
        // reached then too.
        qputenv("DSLR_STUB_LOG", stubLog.toLocal8Bit());
        qputenv("DSLR_STUB_BUSY", "2");
        QStringList script;
        for (int exposure = 0; exposure < 3; ++exposure)
            script << "waitcamera 1000" << "preshot" << "wait 500" << "shot" << "wait 1000" << "release";
        QVERIFY(SetScript(script));
        {
            std::lock_guard<std::mutex> lock(m_soundsMutex);
            m_sounds.clear();
        }
        const auto marks = Marks();
        RecordingPage page;
        CRecordingState state;
        Run(page, state);
        qunsetenv("DSLR_STUB_LOG");
        qunsetenv("DSLR_STUB_BUSY");
        QStringList relays;
        // Release, shot and pre-shot make four entries per exposure: a second L01 sent by the shot
        // directly follows the one of the pre-shot and is merged by Commands().
        for (int exposure = 0; exposure < 3; ++exposure)
            relays << "L01" << "L11" << "L00" << "L10";
        relays << "L00" << "L10";  // the end of the recording
        QCOMPARE(Commands(m_head, kControl, marks.at(kControl), QStringLiteral("L")), relays);
        QFile log(stubLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QStringList calls;
        // With the stub set to 2, a shot is followed by three pings: two that find the camera busy
        // and one that finds it free. The last shot is polled as well, although no camera wait
        // follows it in the script.
        for (int exposure = 0; exposure < 3; ++exposure)
            calls << "ReleaseShutter 60 0 0" << "PingCamera" << "PingCamera" << "PingCamera";
        QCOMPARE(QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), calls);
        std::lock_guard<std::mutex> lock(m_soundsMutex);
        // One sound for each of the three shots, then a different one for the end of the
        // recording.
        QCOMPARE(m_sounds, (QStringList{"RecEnd.wav", "RecEnd.wav", "RecEnd.wav", "Alarm2.wav"}));
    }

    // The log lines of a recording under a fixed clock, byte for byte: position lines at level
    // 1, message lines at 2 and 3 (either sign), nothing at 0.
    void logLines_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray time = "2026\t01\t02\t03\t04\t05.006\t";
        // One line per operation, with the horizontal and the vertical angle first. The third
        // value falls to 0 with the wait for idle, and the fourth becomes 1 with the shot. The end
        // of the recording adds no position line.
        const QByteArray positions = time + "0.00\t10.00\t1\t0\r\n" + time + "90.00\t10.00\t1\t0\r\n" + time
            + "90.00\t10.00\t0\t0\r\n" + time + "90.00\t10.00\t0\t1\r\n";
        // The two escaped bytes are the degree sign in UTF-8. The expected text is kept as bytes
        // so that no conversion can hide a difference, line ends included.
        const QByteArray messages = "MSG: Moving vertical to 10.00\xc2\xb0\r\nMSG: Moving horizontal to 90.00\xc2\xb0\r\n"
                                    "MSG: Waiting...\r\nMSG: Shot\r\nMSG: Waiting...\r\n"
                                    "MSG: Recording successfully finished\r\n";
        QTest::newRow("positions") << 1 << positions;
        QTest::newRow("positions, negative level") << -1 << positions;
        QTest::newRow("messages") << 2 << messages;
        QTest::newRow("messages with the bus trace") << 3 << messages;
        QTest::newRow("messages, negative level") << -3 << messages;
        QTest::newRow("no log") << 0 << QByteArray();
    }
    void logLines()
    {
        QFETCH(int, level);
        QFETCH(QByteArray, expected);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("VANTORcontrol.log"));
        m_config.logLevel = level;
        // Opened in binary mode, so the line ends reach the file exactly as the log writes them on
        // every platform.
        m_config.logStream = dyn_fopen(path.toLocal8Bit().constData(), "wb");
        QVERIFY(m_config.logStream);
        vantormodular::RecordingLog::SetClockForTesting([] {
            return vantormodular::RecordingLog::Clock{2026, 1, 2, 3, 4, 5, 6};
        });
        QVERIFY(SetScript({"vmove 10", "hmove 90", "wait idle", "shot"}));
        RecordingPage page;
        CRecordingState state;
        Run(page, state);
        // The clock is put back before the comparisons, so a mismatch in a row does not leave the
        // fixed time in place for later tests.
        vantormodular::RecordingLog::SetClockForTesting({});
        // Closing writes out what is still buffered, so it has to come before the file is read.
        QCOMPARE(dyn_fclose(m_config.logStream), 0);
        // The configuration is shared by all tests, and a later recording must not find a stream
        // that is already closed.
        m_config.logStream = nullptr;
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
    }

    // A module that never stops answering "busy" holds the bus: the end of the recording waits
    // for it only as long as its bound, and the recording still finishes.
    void endWaitIsBounded()
    {
        auto* stuck = m_head.FindModuleAs<simhead::DeviceModule>(kStuck);
        stuck->SetBusy(true);
        CTrelixDevice* device = m_enclosure->GetDeviceByBusID(kStuck, false);
        QVERIFY(device);
        // The bus does not poll this module, so the driver learns of the busy state only by
        // asking. The test then waits until the whole enclosure counts as busy.
        device->UpdateStatusBusy();
        QVERIFY(QTest::qWaitFor([&] { return device->GetStatusBusy() && m_enclosure->IsBusy(); }, kDeadlineMs));
        // No wait in the script itself, so only the wait at the end can meet the busy module.
        QVERIFY(SetScript({"hmove 90", "message done"}));
        RecordingPage page;
        CRecordingState state;
        CRecordingThread worker(state, page, &page);
        // Shortens the bound before the start so that the test need not sit through the normal
        // one.
        worker.m_endWaitMs = 3000;
        const uint64_t start = platform::TickCount();
        QVERIFY(worker.Start(m_enclosure.get(), &m_config));
        const bool finished = QTest::qWaitFor([&] { return page.finished; }, kDeadlineMs);
        // Made idle again before the result is checked: a failed check leaves the function at
        // once, and a module still busy would hold up every following test.
        stuck->SetBusy(false);
        QVERIFY(finished);
        worker.Join();
        // Proves that the end really waited for its full bound and did not skip the busy module.
        QVERIFY(platform::TickCount() - start >= 3000);
        QCOMPARE(page.messages.last(), QStringLiteral("Recording successfully finished"));
        QVERIFY(StuckModuleIdle());
        QVERIFY(WaitIdle());
    }

    // A sleep of operation 4 is not shortened by Abort, which takes effect after it; closing the
    // page shortens it, so that a close never waits for a long sleep.
    void sleepAndAbort_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<int>("slept");
        // The worker sleeps in pieces. After an abort it still adds them up to the full 100,000
        // ms, while closing ends the sleep after the first piece of 100 ms.
        QTest::newRow("abort") << false << 100000;
        QTest::newRow("close") << true << 100;
    }
    void sleepAndAbort()
    {
        QFETCH(bool, closing);
        QFETCH(int, slept);
        QVERIFY(SetScript({"wait 100000", "message after the sleep"}));
        RecordingPage page;
        CRecordingState state;
        CRecordingThread worker(state, page, &page);
        std::atomic<uint64_t> total{0};
        worker.m_sleep = [&](uint32_t ms) {
            // Abort or close while the worker sleeps.
            if (total == 0) {
                if (closing)
                    state.m_closing = true;
                state.m_abort = true;
            }
            total += ms;
            g_skipped += ms;
        };
        QVERIFY(worker.Start(m_enclosure.get(), &m_config));
        // Waits for the worker and not for the page, because in the closing row the page is never
        // told that the recording finished.
        QVERIFY(QTest::qWaitFor([&] { return !worker.IsRunning(); }, kDeadlineMs));
        worker.Join();
        QCOMPARE(total.load(), uint64_t(slept));
        // The sleep counts as done and the message behind it was not begun.
        QCOMPARE(state.m_opIndex.load(), 1u);
        // The worker may have ended before the page handled its last event, so this comes before
        // the look at finished.
        QCoreApplication::processEvents();
        QVERIFY(!page.messages.contains(QStringLiteral("after the sleep")));
        QCOMPARE(page.finished, !closing);
        QVERIFY(WaitIdle());
    }

    // Go-back and START pressed one right after the other, before the worker looked: it goes
    // back first, and continues from the resume point.
    void goBackRightBeforeStart()
    {
        QVERIFY(SetScript({"hmove 90", "resume", "hmove 180", "interrupt", "message after"}));
        RecordingPage page;
        CRecordingState state;
        CRecordingThread worker(state, page, &page);
        QVERIFY(worker.Start(m_enclosure.get(), &m_config));
        QVERIFY(QTest::qWaitFor([&] { return state.m_opIndex.load() == 3 && state.m_waitingAtPausePoint.load(); },
                                kDeadlineMs));
        // The request stands before the pause is lifted and the worker is woken, so the worker
        // finds both at once, whichever it looks at first.
        state.RequestGoBack();
        state.m_paused = false;
        state.m_wakeEvent.Pulse();
        // At the interruption again.
        QVERIFY(QTest::qWaitFor([&] {
            return page.messages.count(QStringLiteral("Recording is being interrupted")) == 2
                && state.m_waitingAtPausePoint.load();
        }, kDeadlineMs));
        state.m_paused = false;
        state.m_wakeEvent.Pulse();
        QVERIFY(QTest::qWaitFor([&] { return page.finished; }, kDeadlineMs));
        worker.Join();
        QVERIFY(WaitIdle());
        const QStringList expected{"Moving horizontal to 90.00°", "Moving horizontal to 180.00°",
                                   "Recording is being interrupted", "Going back to: 90.00° | 0.00°",
                                   "Moving horizontal to 90.00°", "Moving vertical to 0.00°", "Waiting...",
                                   "Moving horizontal to 180.00°", "Recording is being interrupted", "after",
                                   "Waiting...", "Recording successfully finished"};
        QCOMPARE(page.messages, expected);
    }

    // The vertical drive's limits are ordered and kept within the axis whatever the V page
    // stored, as on the Man page; the stored values stay as typed.
    void verticalLimitsOrdered()
    {
        // The limits are given in the wrong order and one lies beyond the axis. Ordered they are
        // -200 and 45, and kept within the axis -90 and 45, which is what the driver must hold
        // after the run.
        m_config.verticalLowerLimit = 45;
        m_config.verticalUpperLimit = -200;
        QVERIFY(SetScript({"vmove 10"}));
        RecordingPage page;
        CRecordingState state;
        Run(page, state);
        QCOMPARE(page.messages.last(), QStringLiteral("Recording successfully finished"));
        auto* drive = static_cast<CTrelixDeviceDrive*>(m_enclosure->GetDeviceByBusID(kVertical, false));
        // Starts as not-a-number, which equals nothing, so a limit that was never filled in cannot
        // pass the comparison by chance.
        double value = qQNaN();
        QVERIFY(drive->GetConstraint(CONSTRAINT_LOWER_LIMIT, &value, sizeof value));
        QCOMPARE(value, -90.0);
        QVERIFY(drive->GetConstraint(CONSTRAINT_UPPER_LIMIT, &value, sizeof value));
        QCOMPARE(value, 45.0);
        QCOMPARE(m_config.verticalLowerLimit, 45.0);
        QCOMPARE(m_config.verticalUpperLimit, -200.0);
    }
};

// Creates the application object whose event loop the waits above depend on, and runs the private
// slots as tests. The class is declared in a source file, so the generated moc code has to be
// included below it.
QTEST_MAIN(TestRecordingWorker)
#include "tst_recordingworker.moc"

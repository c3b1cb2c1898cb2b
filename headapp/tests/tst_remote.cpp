// The Man page on a simulated head: pad clicks, keys, "go", "zero" and the frames the head
// received; the release series with the platform tick's test hook and a sleep that waits for
// nothing, against the relays of a control module and a stand-in camera library.
#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixEnclosure.h"
#include "headapp/OwnerDrawnControls.h"
#include "headapp/PropPageRemote.h"
#include "headapp/SoundService.h"
#include "headapp/VantorModularSheet.h"
#include "headapp/tests/VantorTestSupport.h"
#include "platform/portmap.h"
#include "platform/sync.h"
#include "tools/simhead/controlmodule.h"
#include "tools/simhead/headdescription.h"
#include "tools/simhead/module.h"
#include "tools/simhead/simulatedhead.h"
#include "vantorsettings/VantorConfig.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <mutex>

using vantortest::g_skipped;
using vantortest::Received;
using vantortest::SkippingTick;

namespace {

constexpr unsigned char kCom = 92;
constexpr int kDeadlineMs = 60000;
constexpr int kHorizontal = 1;
constexpr int kVertical = 2;
constexpr int kControl = 5;

std::vector<std::string> CommandsOf(simhead::SimulatedHead& head, int busId)
{
    return head.FindModule(busId)->Commands();
}

// The relay commands ("L<relay><0|1>") a module received since `from`, repeats of the same
// command in a row (retransmissions) counted once.
QStringList RelayCommands(simhead::SimulatedHead& head, int busId, size_t from = 0)
{
    QStringList relays;
    const auto commands = CommandsOf(head, busId);
    for (size_t i = from; i < commands.size(); ++i) {
        const QString command = QString::fromStdString(commands[i]);
        if (command.size() == 3 && command.startsWith(QLatin1Char('L')) && (relays.isEmpty() || relays.last() != command))
            relays << command;
    }
    return relays;
}

}  // namespace

class TestRemotePage : public QObject {
    Q_OBJECT

    simhead::SimulatedHead m_head;
    std::unique_ptr<CTrelixEnclosure> m_enclosure;
    std::unique_ptr<CVantorModularSheet> m_sheet;
    CVantorConfig m_config;
    // The sheet does not own its pages (start-up does); the test does.
    std::unique_ptr<CPropPageRemote> m_ownedPage;
    CPropPageRemote* m_page = nullptr;
    std::mutex m_soundsMutex;
    QStringList m_sounds;
    std::vector<uint32_t> m_sleeps;
    std::mutex m_sleepsMutex;
    QTemporaryDir m_folder;

    void MakePage()
    {
        m_sheet.reset();
        m_ownedPage = std::make_unique<CPropPageRemote>();
        m_page = m_ownedPage.get();
        m_page->m_config = &m_config;
        m_page->m_enclosure = m_enclosure.get();
        m_page->m_horizontalBusId = kHorizontal;
        m_page->m_verticalBusId = kVertical;
        m_page->m_cameraLibraryFolder = QStringLiteral(DSLR_STUB_FOLDER);
        m_page->m_sleep = [this](uint32_t ms) {
            std::lock_guard<std::mutex> lock(m_sleepsMutex);
            m_sleeps.push_back(ms);
            g_skipped += ms;
        };
        m_sheet = std::make_unique<CVantorModularSheet>(QStringLiteral("VANTORmodular"), nullptr, 0);
        m_sheet->AddPage(m_page);
        m_sheet->show();
        m_enclosure->m_hNotifyWnd = m_sheet.get();
    }
    uint32_t SleptMs()
    {
        std::lock_guard<std::mutex> lock(m_sleepsMutex);
        uint32_t total = 0;
        for (uint32_t ms : m_sleeps)
            total += ms;
        return total;
    }
    QLineEdit* Field(const char* name) { return m_page->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QAbstractButton* Button(const char* name) { return m_page->findChild<QAbstractButton*>(QString::fromLatin1(name)); }
    void ClickPad(int column, int row)
    {
        CDirectionPad* pad = m_page->VisiblePad();
        const QPoint inPad(column * 48 + 24, row * 48 + 24);
        QTest::mouseClick(m_page, Qt::LeftButton, Qt::NoModifier, pad->mapTo(m_page, inPad));
    }
    // Waits until both drives are idle as the page sees them, and the controls are back.
    bool WaitIdle()
    {
        return QTest::qWaitFor([this] {
            auto* h = static_cast<CTrelixDeviceDrive*>(m_enclosure->GetDeviceByBusID(kHorizontal, false));
            auto* v = static_cast<CTrelixDeviceDrive*>(m_enclosure->GetDeviceByBusID(kVertical, false));
            return h && v && !h->GetStatusBusy() && !v->GetStatusBusy() && m_page->VisiblePad()->m_state == 0
                && Button("shot")->isEnabled();
        }, kDeadlineMs);
    }
    void StopDrives()
    {
        m_page->StopAll();
        QVERIFY(WaitIdle());
    }

private slots:
    void initTestCase()
    {
        std::string error;
        QVERIFY2(simhead::ConfigureHead(m_head, "drive on 1, drive on 2, control module on 5", &error), error.c_str());
        QVERIFY2(m_head.Start(&error), error.c_str());
        platform::RegisterSerialPortPath(kCom, m_head.PortPath());
        platform::SetTickSourceForTesting(&SkippingTick);
        vantormodular::SetSoundRecorderForTesting([this](const QString& name) {
            std::lock_guard<std::mutex> lock(m_soundsMutex);
            m_sounds << name;
        });
        m_config.assembly.busIdHorizontal = kHorizontal;
        m_config.assembly.busIdVertical = kVertical;
        m_config.assembly.busIdTrigger = kControl;
        m_config.assembly.relayTrigger = 1;
        m_config.assembly.busIdPreTrigger = kControl;
        m_config.assembly.relayPreTrigger = 0;
        m_enclosure = std::make_unique<CTrelixEnclosure>();
        QVERIFY(m_enclosure->SetMaxDeviceID(kControl));
        QVERIFY(m_enclosure->AutoInit(kCom));
        QVERIFY(QTest::qWaitFor([this] { return vantortest::KnowsModules(*m_enclosure, {kHorizontal, kVertical, kControl}); },
                                kDeadlineMs));
        MakePage();
        QVERIFY(QTest::qWaitForWindowExposed(m_sheet.get()));
        QVERIFY(WaitIdle());
    }
    void cleanupTestCase()
    {
        m_enclosure->m_hNotifyWnd = nullptr;
        m_sheet.reset();
        m_ownedPage.reset();
        m_enclosure.reset();
        platform::SetTickSourceForTesting(nullptr);
        platform::UnregisterSerialPortPath(kCom);
        vantormodular::SetSoundRecorderForTesting({});
    }

    // The pad's cells: a move, the pad showing it, a second click on the same cell ignored, stop.
    void padCellsMoveAndStop()
    {
        const size_t before = CommandsOf(m_head, kHorizontal).size();
        ClickPad(0, 1);  // left
        QCOMPARE(int(m_page->VisiblePad()->m_state), int(vantormodular::kPadLeft));
        QTRY_VERIFY_WITH_TIMEOUT(Received(m_head, kHorizontal, "G1", before), kDeadlineMs);
        QVERIFY(!Button("shot")->isEnabled());
        QVERIFY(!Button("zero")->isEnabled());
        // The same cell again: no new move.
        const size_t afterFirst = CommandsOf(m_head, kHorizontal).size();
        ClickPad(0, 1);
        QTest::qWait(50);
        QVERIFY(!Received(m_head, kHorizontal, "G1", afterFirst));
        // Up as well: the pad shows up and left.
        ClickPad(1, 0);
        QCOMPARE(int(m_page->VisiblePad()->m_state), 10);
        QTRY_VERIFY_WITH_TIMEOUT(Received(m_head, kVertical, "G0", 0), kDeadlineMs);
        // Stop: both drives get "O", the pad shows stopping until the bus reports them idle.
        const size_t hBefore = CommandsOf(m_head, kHorizontal).size();
        ClickPad(1, 1);
        QCOMPARE(int(m_page->VisiblePad()->m_state), int(vantormodular::kPadStopping));
        QTRY_VERIFY_WITH_TIMEOUT(Received(m_head, kHorizontal, "O2", hBefore) || Received(m_head, kHorizontal, "O1", hBefore)
                                     || Received(m_head, kHorizontal, "O3", hBefore),
                                 kDeadlineMs);
        QVERIFY(WaitIdle());
        // Idle: a click on stop sends no stop (the drives' position poll goes on meanwhile).
        const size_t idle = CommandsOf(m_head, kHorizontal).size();
        ClickPad(1, 1);
        QCOMPARE(int(m_page->VisiblePad()->m_state), 0);
        QTest::qWait(50);
        for (const char* stop : {"O1", "O2", "O3"})
            QVERIFY2(!Received(m_head, kHorizontal, stop, idle), stop);
    }

    void goFields_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<QString>("shown");
        QTest::newRow("comma") << "12,5" << true << QString::fromUtf8("12.50°");
        QTest::newRow("beyond a turn") << "400" << true << QString::fromUtf8("40.00°");
        QTest::newRow("leading number") << "30abc" << true << QString::fromUtf8("30.00°");
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("inf") << "inf" << false << "inf";
        QTest::newRow("nan") << "nan" << false << "nan";
        QTest::newRow("too large") << "1e999" << false << "1e999";
    }
    void goFields()
    {
        QFETCH(QString, typed);
        QFETCH(bool, moves);
        QFETCH(QString, shown);
        QVERIFY(WaitIdle());
        const size_t before = CommandsOf(m_head, kHorizontal).size();
        Field("horizontalTarget")->setText(typed);
        QTest::mouseClick(Button("goHorizontal"), Qt::LeftButton);
        QCOMPARE(Field("horizontalTarget")->text(), shown);
        if (moves) {
            QTRY_VERIFY_WITH_TIMEOUT(Received(m_head, kHorizontal, "G0", before), kDeadlineMs);
            QVERIFY(m_page->VisiblePad()->m_state != 0);
            StopDrives();
        } else {
            QTest::qWait(50);
            QVERIFY(!Received(m_head, kHorizontal, "G0", before));
            QCOMPARE(int(m_page->VisiblePad()->m_state), 0);
        }
    }

    // Enter in a target field starts its "go". The vertical limits become drive constraints
    // ordered and within the axis, whatever the V page stored; the stored values stay as typed.
    void verticalLimitsOrderedAndClamped_data()
    {
        QTest::addColumn<double>("storedLower");
        QTest::addColumn<double>("storedUpper");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::newRow("as typed") << -30.0 << 60.0 << -30.0 << 60.0;
        QTest::newRow("swapped") << 45.0 << -20.0 << -20.0 << 45.0;
        QTest::newRow("beyond the axis and swapped") << 200.0 << -20.0 << -20.0 << 90.0;
        QTest::newRow("both beyond") << -120.0 << 150.0 << -90.0 << 90.0;
    }
    void verticalLimitsOrderedAndClamped()
    {
        QFETCH(double, storedLower);
        QFETCH(double, storedUpper);
        QFETCH(double, lower);
        QFETCH(double, upper);
        QVERIFY(WaitIdle());
        m_config.verticalLowerLimit = storedLower;
        m_config.verticalUpperLimit = storedUpper;
        auto* drive = static_cast<CTrelixDeviceDrive*>(m_enclosure->GetDeviceByBusID(kVertical, false));
        drive->ClearConstraint(CONSTRAINT_LOWER_LIMIT);
        drive->ClearConstraint(CONSTRAINT_UPPER_LIMIT);
        const size_t before = CommandsOf(m_head, kVertical).size();
        Field("verticalTarget")->setFocus();
        QTRY_VERIFY(Field("verticalTarget")->hasFocus());
        Field("verticalTarget")->setText(QStringLiteral("10"));
        QTest::keyClick(Field("verticalTarget"), Qt::Key_Return);
        QCOMPARE(Field("verticalTarget")->text(), QString::fromUtf8("10.00°"));
        QTRY_VERIFY_WITH_TIMEOUT(Received(m_head, kVertical, "G0", before), kDeadlineMs);
        double value = qQNaN();
        QVERIFY(drive->GetConstraint(CONSTRAINT_LOWER_LIMIT, &value, sizeof value));
        QCOMPARE(value, lower);
        QVERIFY(drive->GetConstraint(CONSTRAINT_UPPER_LIMIT, &value, sizeof value));
        QCOMPARE(value, upper);
        QCOMPARE(m_config.verticalLowerLimit, storedLower);
        QCOMPARE(m_config.verticalUpperLimit, storedUpper);
        StopDrives();
        // Up uses the same constraints.
        drive->ClearConstraint(CONSTRAINT_LOWER_LIMIT);
        m_page->MoveUp(0);
        QVERIFY(drive->GetConstraint(CONSTRAINT_LOWER_LIMIT, &value, sizeof value));
        QCOMPARE(value, lower);
        StopDrives();
        Field("horizontalTarget")->setFocus();
        m_config.verticalLowerLimit = -30;
        m_config.verticalUpperLimit = 60;
    }

    void keysAndZero()
    {
        QVERIFY(WaitIdle());
        // Ctrl+Left runs left at 1 %: a slower step frequency than the pad's configured speed.
        size_t before = CommandsOf(m_head, kHorizontal).size();
        m_page->OnCommand(32777);
        QCOMPARE(int(m_page->VisiblePad()->m_state), int(vantormodular::kPadLeft));
        QTRY_VERIFY_WITH_TIMEOUT(Received(m_head, kHorizontal, "G1", before), kDeadlineMs);
        // A second Left while it runs stops the drive instead of moving again.
        before = CommandsOf(m_head, kHorizontal).size();
        m_page->OnCommand(32773);  // Right: the pad is not showing right, the drive is busy
        QTRY_VERIFY_WITH_TIMEOUT(Received(m_head, kHorizontal, "O1", before) || Received(m_head, kHorizontal, "O2", before)
                                     || Received(m_head, kHorizontal, "O3", before),
                                 kDeadlineMs);
        QVERIFY(!Received(m_head, kHorizontal, "G1", before));
        QVERIFY(WaitIdle());
        // Zero.
        before = CommandsOf(m_head, kHorizontal).size();
        QTest::mouseClick(Button("zero"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Received(m_head, kHorizontal, "N", before), kDeadlineMs);
    }

    // A target field shows where the move ends: a drive stops at its limits (the vertical
    // limits of the V page, the twist limits of the H page).
    void targetsShowWhereTheMoveEnds_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("shown");
        QTest::newRow("up to the upper limit") << "up" << "verticalTarget" << QString::fromUtf8("45.00°");
        QTest::newRow("down to the lower limit") << "down" << "verticalTarget" << QString::fromUtf8("-30.00°");
        QTest::newRow("go beyond the upper limit") << "go 80" << "verticalTarget" << QString::fromUtf8("45.00°");
        QTest::newRow("left from 90 to the twist limit at 0") << "left" << "horizontalTarget" << QString::fromUtf8("0.00°");
        QTest::newRow("right from 90 to the twist limit at 270") << "right" << "horizontalTarget"
                                                                 << QString::fromUtf8("270.00°");
    }
    void targetsShowWhereTheMoveEnds()
    {
        QFETCH(QString, action);
        QFETCH(QString, field);
        QFETCH(QString, shown);
        QVERIFY(WaitIdle());
        m_config.verticalLowerLimit = -30;
        m_config.verticalUpperLimit = 45;
        if (field == "horizontalTarget") {
            // From 90 degrees, with the twist limits 0 and 270.
            Field("horizontalTarget")->setText(QStringLiteral("90"));
            QTest::mouseClick(Button("goHorizontal"), Qt::LeftButton);
            QVERIFY(WaitIdle());
            m_config.twistLowerLimit = 0;
            m_config.twistLimit = 270;
        }
        if (action == "up") {
            m_page->MoveUp(0);
        } else if (action == "down") {
            m_page->MoveDown(0);
        } else if (action == "left") {
            m_page->MoveLeft(0);
        } else if (action == "right") {
            m_page->MoveRight(0);
        } else {
            Field("verticalTarget")->setText(action.mid(3));
            QTest::mouseClick(Button("goVertical"), Qt::LeftButton);
        }
        QCOMPARE(Field(field.toLatin1().constData())->text(), shown);
        m_config.twistLimit = -1;
        m_config.twistLowerLimit = 0;
        StopDrives();
    }

    // The page opens with the focus in the horizontal target field: the arrow keys still drive
    // the head there (the field does not take them for its cursor), as Ctrl with an arrow does.
    void arrowKeysInATargetField_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("state");
        QTest::newRow("Left") << int(Qt::Key_Left) << int(Qt::NoModifier) << int(vantormodular::kPadLeft);
        QTest::newRow("Right") << int(Qt::Key_Right) << int(Qt::NoModifier) << int(vantormodular::kPadRight);
        QTest::newRow("Ctrl+Left") << int(Qt::Key_Left) << int(Qt::ControlModifier) << int(vantormodular::kPadLeft);
    }
    void arrowKeysInATargetField()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, state);
        QVERIFY(WaitIdle());
        QLineEdit* target = Field("horizontalTarget");
        m_sheet->activateWindow();
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        target->setText(QStringLiteral("12"));
        target->setCursorPosition(1);
        const size_t before = CommandsOf(m_head, kHorizontal).size();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(int(m_page->VisiblePad()->m_state), state);
        QTRY_VERIFY_WITH_TIMEOUT(Received(m_head, kHorizontal, "G1", before), kDeadlineMs);
        // The field shows the move's target now, not the typed text with a moved cursor.
        QVERIFY(target->text().endsWith(QString::fromUtf8("°")));
        StopDrives();
    }

    void releaseSeries_data()
    {
        QTest::addColumn<int>("bracketing");
        QTest::addColumn<double>("preShot");
        QTest::addColumn<double>("exposure");
        QTest::addColumn<double>("recover");
        QTest::addColumn<int>("busyPings");
        QTest::addColumn<int>("releases");
        QTest::newRow("one") << 1 << 0.5 << 1.0 << 1.0 << 0 << 1;
        QTest::newRow("three") << 3 << 0.2 << 0.3 << 2.0 << 2 << 3;
        QTest::newRow("stored 0 gives one") << 0 << 0.0 << 0.0 << 0.0 << 0 << 1;
        QTest::newRow("manual exposure, single step") << 2 << 0.1 << -1.0 << -1.0 << 1 << 2;
    }
    void releaseSeries()
    {
        QFETCH(int, bracketing);
        QFETCH(double, preShot);
        QFETCH(double, exposure);
        QFETCH(double, recover);
        QFETCH(int, busyPings);
        QFETCH(int, releases);
        QVERIFY(WaitIdle());
        const QString log = m_folder.filePath(QStringLiteral("camera-%1.log").arg(QTest::currentDataTag()));
        qputenv("DSLR_STUB_LOG", QFile::encodeName(log));
        qputenv("DSLR_STUB_BUSY", QByteArray::number(busyPings));
        m_config.bracketing = bracketing;
        m_config.preShotTime = preShot;
        m_config.exposureTime = exposure;
        m_config.recoverTime = recover;
        {
            std::lock_guard<std::mutex> lock(m_soundsMutex);
            m_sounds.clear();
        }
        {
            std::lock_guard<std::mutex> lock(m_sleepsMutex);
            m_sleeps.clear();
        }
        const size_t before = CommandsOf(m_head, kControl).size();
        QTest::keyClick(m_sheet.get(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->SeriesRunning(), kDeadlineMs);
        QTRY_VERIFY_WITH_TIMEOUT(Button("zero")->isEnabled(), kDeadlineMs);

        // Each release switches pre-trigger and trigger on, then both off; the end steps switch
        // off again what is off already (repeats in a row count once).
        QStringList wanted;
        for (int i = 0; i < releases; ++i)
            wanted << "L01" << "L11" << "L00" << "L10";
        QTRY_COMPARE_WITH_TIMEOUT(RelayCommands(m_head, kControl, before).mid(0, wanted.size()), wanted, kDeadlineMs);
        auto* control = m_head.FindModuleAs<simhead::ControlModule>(kControl);
        QVERIFY(!control->RelayState(0));
        QVERIFY(!control->RelayState(1));

        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList calls = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(calls.count(QStringLiteral("ReleaseShutter 60 0 0")), releases);
        QCOMPARE(calls.count(QStringLiteral("PingCamera")), releases * (busyPings + 1));
        {
            std::lock_guard<std::mutex> lock(m_soundsMutex);
            QCOMPARE(m_sounds.count(QStringLiteral("RecEnd.wav")), releases);
        }
        // The waits: pre-shot and exposure per release, the recover time between releases (the
        // first one waits the rest of the recover time since the last series).
        const uint32_t perRelease = uint32_t(preShot * 1000) + uint32_t(exposure > 0 ? exposure * 1000 : 0)
            + busyPings * 100;
        QVERIFY2(SleptMs() >= perRelease * releases + (recover > 0 ? uint32_t(recover * 1000) * (releases - 1) : 0),
                 qPrintable(QString::number(SleptMs())));
        if (recover <= 0)
            QCOMPARE(SleptMs(), perRelease * releases);
    }

    // A camera that never stops being busy is given up on after a bounded number of polls, and
    // the series ends with both relays off.
    void aBusyCameraIsGivenUpOn()
    {
        QVERIFY(WaitIdle());
        const QString log = m_folder.filePath(QStringLiteral("camera-busy.log"));
        qputenv("DSLR_STUB_LOG", QFile::encodeName(log));
        qputenv("DSLR_STUB_BUSY", "1000000000");
        m_config.bracketing = 1;
        m_config.preShotTime = 0;
        m_config.exposureTime = 0;
        m_config.recoverTime = 0;
        m_page->OnShot();
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->SeriesRunning(), kDeadlineMs);
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList calls = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(calls.count(QStringLiteral("PingCamera")), CPropPageRemote::kCameraPollLimit);
        QTRY_VERIFY_WITH_TIMEOUT(!m_head.FindModuleAs<simhead::ControlModule>(kControl)->RelayState(1), kDeadlineMs);
        qunsetenv("DSLR_STUB_BUSY");
    }

    // A recording hides what would move the head and brings it back afterwards.
    void hideAndRestoreManualControls()
    {
        QPushButton autoShot;
        m_page->m_autoShotButton = &autoShot;
        const QStringList moving{"shot", "goHorizontal", "goVertical", "zero", "horizontalTarget", "verticalTarget",
                                 "panoramaPad"};
        m_page->HideManualControls();
        for (const QString& name : moving)
            QVERIFY2(!m_page->findChild<QWidget*>(name)->isVisible(), qPrintable(name));
        QVERIFY(!m_page->TurntablePad()->isVisible());
        QVERIFY(!autoShot.isEnabled());
        m_page->RestoreManualControls();
        for (const QString& name : moving)
            QVERIFY2(m_page->findChild<QWidget*>(name)->isVisible(), qPrintable(name));
        QVERIFY(!m_page->TurntablePad()->isVisible());
        QVERIFY(autoShot.isEnabled());
        m_page->m_autoShotButton = nullptr;
    }

    // A second press aborts; the series ends with both relays off.
    void abortEndsWithRelaysOff()
    {
        QVERIFY(WaitIdle());
        qunsetenv("DSLR_STUB_LOG");
        m_config.bracketing = 50;
        m_config.preShotTime = 1;
        m_config.exposureTime = 1;
        m_config.recoverTime = 0;
        const size_t before = CommandsOf(m_head, kControl).size();
        m_page->OnShot();
        QTRY_VERIFY_WITH_TIMEOUT(RelayCommands(m_head, kControl, before).count(QStringLiteral("L11")) >= 2, kDeadlineMs);
        m_page->OnShot();
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->SeriesRunning(), kDeadlineMs);
        const QStringList relays = RelayCommands(m_head, kControl, before);
        QVERIFY(relays.count(QStringLiteral("L11")) < 50);
        QTRY_VERIFY_WITH_TIMEOUT(!m_head.FindModuleAs<simhead::ControlModule>(kControl)->RelayState(0)
                                     && !m_head.FindModuleAs<simhead::ControlModule>(kControl)->RelayState(1),
                                 kDeadlineMs);
        QTRY_VERIFY_WITH_TIMEOUT(Button("zero")->isEnabled(), kDeadlineMs);
    }

    // The page going while a series runs: the worker is stopped and joined, the relays end off.
    void destroyingThePageEndsTheSeries()
    {
        QVERIFY(WaitIdle());
        m_config.bracketing = 50;
        m_config.preShotTime = 0;
        m_config.exposureTime = 30;
        m_config.recoverTime = 0;
        // A sleep that really waits a little, so that the series is mid-exposure when the page goes.
        m_page->m_sleep = [](uint32_t ms) { platform::SleepMs(std::min<uint32_t>(ms, 20)); };
        const size_t before = CommandsOf(m_head, kControl).size();
        m_page->OnShot();
        QTRY_VERIFY_WITH_TIMEOUT(RelayCommands(m_head, kControl, before).contains(QStringLiteral("L11")), kDeadlineMs);
        auto* control = m_head.FindModuleAs<simhead::ControlModule>(kControl);
        // Mid-exposure: the trigger relay is on.
        QTRY_VERIFY_WITH_TIMEOUT(control->RelayState(1), kDeadlineMs);
        m_enclosure->m_hNotifyWnd = nullptr;
        m_sheet.reset();
        m_ownedPage.reset();  // the page goes while its series runs
        m_page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(!control->RelayState(0) && !control->RelayState(1), kDeadlineMs);
        // And they stay off: no release follows once the page is gone.
        const size_t after = CommandsOf(m_head, kControl).size();
        QTest::qWait(300);
        QVERIFY(!RelayCommands(m_head, kControl, after).contains(QStringLiteral("L11")));
        QVERIFY(!RelayCommands(m_head, kControl, after).contains(QStringLiteral("L01")));
        MakePage();
        QVERIFY(QTest::qWaitForWindowExposed(m_sheet.get()));
    }
};

QTEST_MAIN(TestRemotePage)
#include "tst_remote.moc"

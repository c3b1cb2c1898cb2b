// Recordings from end to end: the real program (CVantorModularApp::Run) in a temporary home
// folder, with its real pages and recording worker, on a simulated head over its pseudo-terminal,
// driven by clicks. What the head's modules received, the position log (level 1), the
// hibernation file and the settings are checked afterwards.
#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixEnclosure.h"
#include "headapp/PropPageMain.h"
#include "headapp/SoundService.h"
#include "headapp/VantorModularApp.h"
#include "headapp/VantorModularSheet.h"
#include "headapp/VantorStrings.h"
#include "headapp/tests/VantorTestSupport.h"
#include "platform/portmap.h"
#include "platform/stream.h"
#include "tools/simhead/drivemodule.h"
#include "tools/simhead/headdescription.h"
#include "tools/simhead/simulatedhead.h"
#include "vantorsettings/VantorConfig.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>

using vantortest::ReadAll;
using vantortest::Write;

namespace {

constexpr unsigned char kCom = 87;
constexpr int kBusDeadlineMs = 60000;
constexpr int kRecordingDeadlineMs = 180000;

const char* const kHead = "control module on 0, drive on 1, drive on 2";

// Control module on 0 (pre-trigger relay 0, trigger relay 1), horizontal drive on 1, vertical
// drive on 2.
const QByteArray kAssembly = "name = \"Simulated head\"\n"
                             "deviceType = 1\n"
                             "busIdHorizontal = 1\n"
                             "busIdVertical = 2\n"
                             "busIdControl = 0\n"
                             "busIdTrigger = 0\n"
                             "relayTrigger = 1\n"
                             "busIdPreTrigger = 0\n"
                             "relayPreTrigger = 0\n"
                             "calibration 1 {\n"
                             "    0 0\n"
                             "    2000 2000\n"
                             "}\n";

QString AbortedText()
{
    return QCoreApplication::translate("CRecordingThread", "Recording aborted");
}

QString LostText()
{
    return QCoreApplication::translate("CRecordingThread", "Recording stopped: the connection to the head was lost");
}

int CountOps(const CVantorScript& script, int32_t code)
{
    int count = 0;
    for (unsigned long i = 0; i < script.GetOpCnt(); ++i)
        count += script.GetOp(i)->code == code;
    return count;
}

}  // namespace

class TestRecording : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<simhead::SimulatedHead> m_head;
    QString m_profile;
    QStringList m_problems;  // what the program reported
    QStringList m_closeQuestions;  // asked before the program closed during a recording
    bool m_closeAnswer = true;

    QString LogFile() const { return m_root->filePath("head.log"); }
    QString HibernationFile() const { return m_root->filePath("recording.hib"); }
    QString SettingsFile() const { return m_profile + "/settings.cfg"; }

    // One run of the program; onSheet acts on the shown sheet and its Auto page. The sheet is
    // closed afterwards unless onSheet closed it.
    int RunProgram(const std::function<void(CVantorModularSheet&, CPropPageMain&)>& onSheet)
    {
        CVantorModularApp app;
        app.m_programFolder = m_root->filePath("program");
        app.m_systemFolder = m_root->filePath("etc");
        app.m_showProblem = [this](const QString& text) { m_problems << text; };
        app.m_runSheet = [&](CVantorModularSheet& sheet) {
            sheet.show();
            if (!QTest::qWaitForWindowExposed(&sheet))
                qWarning("the sheet was not shown");
            auto* page = qobject_cast<CPropPageMain*>(sheet.GetPage(0));
            if (page) {
                page->m_askClose = [this](const QString& question) {
                    m_closeQuestions << question;
                    return m_closeAnswer;
                };
                onSheet(sheet, *page);
            }
            if (sheet.isVisible())
                sheet.reject();
            return sheet.result();
        };
        return app.Run();
    }

    // The relay commands the control module received: "L<relay><state>".
    QStringList RelayCommands() const
    {
        QStringList relays;
        for (const std::string& command : m_head->FindModule(0)->Commands()) {
            if (command.size() == 3 && command[0] == 'L')
                relays << QString::fromStdString(command);
        }
        return relays;
    }
    int Exposures() const { return RelayCommands().count("L11"); }
    simhead::DriveModule* Drive(int busId) const { return m_head->FindModuleAs<simhead::DriveModule>(busId); }
    // The drive commands that start a motion ("G0", "G1", "Y"), in order.
    QStringList Motions(int busId) const
    {
        QStringList motions;
        for (const std::string& command : m_head->FindModule(busId)->Commands()) {
            if (command == "G0" || command == "G1" || command == "Y")
                motions << QString::fromStdString(command);
        }
        return motions;
    }

    static QAbstractButton* Button(CPropPageMain& page, const char* name)
    {
        return page.findChild<QAbstractButton*>(QString::fromLatin1(name));
    }
    static void Click(CPropPageMain& page, const char* name)
    {
        QAbstractButton* button = Button(page, name);
        QVERIFY2(button && button->isEnabled(), name);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The end of every recording: the message that says how it ended (finished unless given),
    // the relays off, the horizontal axis at 0 and the vertical axis referenced last.
    // zeroCounter: the horizontal drive's step counter at 0° (a resumed bus sets the counter to 0
    // where the drive stands and keeps the angle).
    void CheckEnd(CPropPageMain& page, std::optional<int64_t> zeroCounter = int64_t(0),
                  const QString& endMessage = vantormodular::VantorString(215))
    {
        QTRY_VERIFY_WITH_TIMEOUT(page.MessageText().contains(endMessage), kRecordingDeadlineMs);
        QTRY_VERIFY_WITH_TIMEOUT(!page.Worker().IsRunning(), kBusDeadlineMs);
        const QStringList relays = RelayCommands();
        QVERIFY(relays.size() >= 2);
        QCOMPARE(relays.mid(relays.size() - 2), QStringList({"L00", "L10"}));
        QVERIFY(!Drive(1)->IsMoving());
        if (zeroCounter)
            QCOMPARE(Drive(1)->Counter(), *zeroCounter);
        QCOMPARE(Motions(2).last(), QString("Y"));
        QVERIFY(!Drive(2)->IsMoving());
        QVERIFY(Button(page, "start")->isEnabled());
        QVERIFY(!Button(page, "pause")->isEnabled());
        QVERIFY(!Button(page, "abort")->isEnabled());
    }

    // The position log: every line is "<date and time>\t<H>\t<V>\t<moving>\t<shot>\r\n".
    QStringList PositionLines() const
    {
        const QByteArray log = ReadAll(LogFile());
        if (log.isEmpty() || !log.endsWith("\r\n"))
            return {};
        QStringList lines = QString::fromUtf8(log.left(log.size() - 2)).split("\r\n");
        static const QRegularExpression line(
            "^\\d{4}\\t\\d{2}\\t\\d{2}\\t\\d{2}\\t\\d{2}\\t\\d{2}\\.\\d{3}\\t-?\\d+\\.\\d{2}\\t-?\\d+\\.\\d{2}\\t[01]\\t[01]$");
        for (const QString& one : lines) {
            if (!line.match(one).hasMatch())
                return {QStringLiteral("malformed: ") + one};
        }
        return lines;
    }
    static int CountEnding(const QStringList& lines, const QString& end)
    {
        int count = 0;
        for (const QString& line : lines)
            count += line.endsWith(end);
        return count;
    }

private slots:
    void initTestCase()
    {
        CVantorModularApp::InstallTranslations();
        vantormodular::SetSoundRecorderForTesting([](const QString&) {});
    }
    void cleanupTestCase() { vantormodular::SetSoundRecorderForTesting({}); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        const QString home = m_root->filePath("home");
        m_profile = home + "/Documents/VANTORmodular";
        for (const QString& folder : {m_profile, m_root->filePath("program"), m_root->filePath("etc")})
            QVERIFY(QDir().mkpath(folder));
        vantortest::UseHomeIn(*m_root);
        // Two rows of three stops, short camera times.
        Write(SettingsFile(), QStringLiteral("comPort = %1\nmaxDeviceId = 2\nedition = \"simhead\"\n"
                                             "logLevel = 1\nlogFile = \"%2\"\nhibernationFile = \"%3\"\n"
                                             "horizontalStops = 3\nverticalStops = 2\n"
                                             "verticalUpperLimit = 30\nverticalLowerLimit = -30\n"
                                             "preShotTime = 0.1\nexposureTime = 0.1\nrecoverTime = 0.1\n"
                                             "workPower[1] = 80\nsleepPower[1] = 30\naccelerationTime[1] = 500\n")
                                  .arg(kCom).arg(LogFile(), HibernationFile()).toUtf8());
        Write(m_profile + "/simhead.asm", kAssembly);

        m_problems.clear();
        m_closeQuestions.clear();
        m_closeAnswer = true;
        m_head = std::make_unique<simhead::SimulatedHead>();
        std::string error;
        QVERIFY2(simhead::ConfigureHead(*m_head, kHead, &error), error.c_str());
        QVERIFY2(m_head->Start(&error), error.c_str());
        platform::RegisterSerialPortPath(kCom, m_head->PortPath());
    }
    void cleanup()
    {
        platform::UnregisterSerialPortPath(kCom);
        m_head.reset();
        if (QTest::currentTestFailed())
            m_root->setAutoRemove(false);
    }

    // A computed two-row recording from START to its end.
    void recordsTwoRows()
    {
        int exposures = -1;
        int relaysBefore = 0;
        const int status = RunProgram([&](CVantorModularSheet&, CPropPageMain& page) {
            QTRY_VERIFY_WITH_TIMEOUT(Button(page, "start")->isEnabled(), kBusDeadlineMs);
            QVERIFY(page.MessageText().contains(vantormodular::VantorString(203)));
            // Each drive was prepared from the settings and the assembly, and referenced once.
            QTRY_COMPARE_WITH_TIMEOUT(Motions(1), QStringList{"Y"}, kBusDeadlineMs);
            QTRY_COMPARE_WITH_TIMEOUT(Motions(2), QStringList{"Y"}, kBusDeadlineMs);
            auto* horizontal = static_cast<CTrelixDeviceDrive*>(page.m_enclosure->GetDeviceByBusID(1, false));
            auto* vertical = static_cast<CTrelixDeviceDrive*>(page.m_enclosure->GetDeviceByBusID(2, false));
            QVERIFY(horizontal && vertical);
            QVERIFY(horizontal->IsCalibrated());
            QVERIFY(!vertical->IsCalibrated());
            exposures = CountOps(page.m_config->script, CVantorScript::OpShot);
            QCOMPARE(exposures, 6);
            // The control module's driver switches its ten relays off as it comes up, and START
            // lights when the bus is up, which may come first on a loaded machine.
            QTRY_VERIFY_WITH_TIMEOUT(RelayCommands().contains("L90"), kBusDeadlineMs);
            relaysBefore = RelayCommands().size();
            Click(page, "start");
            CheckEnd(page);
        });
        QCOMPARE(status, 0);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY2(m_problems.isEmpty(), qPrintable(m_problems.join('\n')));
        // The drive sends its powers and acceleration with its first move.
        QCOMPARE(Drive(1)->WorkPower(), 8);
        QCOMPARE(Drive(1)->SleepPower(), 3);
        QCOMPARE(Drive(1)->AccelerationTime(), int64_t(5));
        // One pre-shot, shot and release per exposure, then both relays off at the end (the
        // control module's driver switched all ten off when the bus came up).
        QStringList expected;
        for (int i = 0; i < exposures; ++i)
            expected << "L01" << "L01" << "L11" << "L00" << "L10";
        expected << "L00" << "L10";
        QCOMPARE(RelayCommands().mid(relaysBefore).join(' '), expected.join(' '));
        QCOMPARE(Motions(1).count("Y"), 1);
        const QStringList lines = PositionLines();
        QVERIFY2(!lines.isEmpty() && !lines.first().startsWith("malformed"), qPrintable(lines.join('\n')));
        QCOMPARE(CountEnding(lines, "\t0\t1"), exposures);
        QVERIFY(CountEnding(lines, "\t1\t0") >= exposures);
        QVERIFY(CountEnding(lines, "\t0\t0") >= exposures);
        QVERIFY(lines.first().endsWith("\t1\t0"));
    }

    // Abort after the first exposure: the recording ends as usual, with fewer exposures, and
    // says that it was aborted, not finished.
    void abort()
    {
        const int status = RunProgram([&](CVantorModularSheet&, CPropPageMain& page) {
            QTRY_VERIFY_WITH_TIMEOUT(Button(page, "start")->isEnabled(), kBusDeadlineMs);
            Click(page, "start");
            QTRY_VERIFY_WITH_TIMEOUT(Exposures() >= 1, kRecordingDeadlineMs);
            Click(page, "abort");
            QVERIFY(page.MessageText().contains(vantormodular::VantorString(217)));
            CheckEnd(page, int64_t(0), AbortedText());
            QVERIFY(!page.MessageText().contains(vantormodular::VantorString(215)));
            QVERIFY(Exposures() < 6);
        });
        QCOMPARE(status, 0);
        QCOMPARE(m_closeQuestions, QStringList());
    }

    // The head is lost in the middle of a recording: its modules stop answering (a head switched
    // off) or its port hangs up (a cable pulled). The worker stops at once, says so, moves
    // nothing more and keeps where it was; when the head is back, START continues from the last
    // passed resume point and the recording ends with every stop shot.
    void headLost_data()
    {
        QTest::addColumn<bool>("hangup");
        QTest::newRow("modules stop answering") << false;
        QTest::newRow("port hangs up") << true;
    }
    void headLost()
    {
        QFETCH(bool, hangup);
        const int status = RunProgram([&](CVantorModularSheet&, CPropPageMain& page) {
            QTRY_VERIFY_WITH_TIMEOUT(Button(page, "start")->isEnabled(), kBusDeadlineMs);
            Click(page, "start");
            QTRY_VERIFY_WITH_TIMEOUT(Exposures() >= 2, kRecordingDeadlineMs);
            if (hangup)
                m_head->Hangup();
            else
                m_head->Stop();
            QTRY_VERIFY_WITH_TIMEOUT(page.MessageText().contains(LostText()), kRecordingDeadlineMs);
            QTRY_VERIFY_WITH_TIMEOUT(!page.Worker().IsRunning(), kBusDeadlineMs);
            QCOMPARE(page.m_state.m_end.load(), vantormodular::RecordingEnd::HeadLost);
            const QString afterLoss = page.MessageText().section(LostText(), 1);
            QVERIFY2(!afterLoss.contains(vantormodular::VantorString(208)), qPrintable(afterLoss));
            QVERIFY2(!afterLoss.contains(vantormodular::VantorString(211)), qPrintable(afterLoss));
            QVERIFY(!page.MessageText().contains(vantormodular::VantorString(215)));
            // The passed resume points are kept, as a pause keeps them.
            QVERIFY(CountOps(page.m_config->script, CVantorScript::OpResumePointPassed) >= 1);
            QVERIFY(!Button(page, "start")->isEnabled());
            QVERIFY(!Button(page, "pause")->isEnabled());
            QVERIFY(!Button(page, "abort")->isEnabled());

            // The head comes back, on the same port number.
            std::string error;
            QVERIFY2(m_head->Start(&error), error.c_str());
            platform::RegisterSerialPortPath(kCom, m_head->PortPath());
            const int shotsBefore = Exposures();
            QTRY_VERIFY_WITH_TIMEOUT(Button(page, "start")->isEnabled(), 2 * kBusDeadlineMs);
            QVERIFY(page.MessageText().section(LostText(), 1).contains(vantormodular::VantorString(203)));
            Click(page, "start");
            QTRY_VERIFY_WITH_TIMEOUT(page.MessageText().section(LostText(), 1).contains(vantormodular::VantorString(226)),
                                     kRecordingDeadlineMs);
            CheckEnd(page, std::nullopt);
            // Continued, not started again: the stops before the last resume point are not shot twice.
            QVERIFY2(Exposures() >= 6 && Exposures() <= 7, qPrintable(QString::number(Exposures())));
            QVERIFY(Exposures() - shotsBefore < 6);
        });
        QCOMPARE(status, 0);
    }

    // Escape never closes the program; closing during a recording asks first, and No keeps the
    // recording going.
    void closingDuringARecordingAsks()
    {
        const int status = RunProgram([&](CVantorModularSheet& sheet, CPropPageMain& page) {
            QTRY_VERIFY_WITH_TIMEOUT(Button(page, "start")->isEnabled(), kBusDeadlineMs);
            Click(page, "start");
            QTRY_VERIFY_WITH_TIMEOUT(Exposures() >= 1, kRecordingDeadlineMs);
            QTest::keyClick(&sheet, Qt::Key_Escape);
            QTest::keyClick(Button(page, "close"), Qt::Key_Escape);
            QVERIFY(sheet.isVisible());
            QCOMPARE(m_closeQuestions, QStringList());
            m_closeAnswer = false;
            Click(page, "close");
            QVERIFY(sheet.isVisible());
            QVERIFY(!sheet.close());
            QVERIFY(sheet.isVisible());
            QCOMPARE(m_closeQuestions.size(), 2);
            QVERIFY2(m_closeQuestions.first().contains("A recording is running"), qPrintable(m_closeQuestions.first()));
            QVERIFY(page.Worker().IsRunning());
            QVERIFY(!page.m_state.m_abort);
            CheckEnd(page);
            // Nothing runs any more: closing asks nothing.
            QVERIFY(sheet.close());
            QCOMPARE(m_closeQuestions.size(), 2);
        });
        QCOMPARE(status, 0);
        QCOMPARE(Exposures(), 6);
    }

    // Pause, then Pause again while paused: back to the last passed resume point; START goes on
    // from there and the recording ends. The stop that was left is shot again at most once.
    void pauseAndGoBack()
    {
        const int status = RunProgram([&](CVantorModularSheet&, CPropPageMain& page) {
            QTRY_VERIFY_WITH_TIMEOUT(Button(page, "start")->isEnabled(), kBusDeadlineMs);
            Click(page, "start");
            QTRY_VERIFY_WITH_TIMEOUT(Exposures() >= 2, kRecordingDeadlineMs);
            Click(page, "pause");
            QVERIFY(!Button(page, "start")->isEnabled());
            // START lights once the worker waits.
            QTRY_VERIFY_WITH_TIMEOUT(Button(page, "start")->isEnabled(), kRecordingDeadlineMs);
            QVERIFY(page.m_state.m_waitingAtPausePoint);
            const int shotsBefore = Exposures();
            Click(page, "pause");
            QTRY_VERIFY_WITH_TIMEOUT(page.MessageText().contains(vantormodular::VantorString(226)), kRecordingDeadlineMs);
            QTRY_VERIFY_WITH_TIMEOUT(page.m_state.m_waitingAtPausePoint, kRecordingDeadlineMs);
            QCOMPARE(Exposures(), shotsBefore);  // going back shoots nothing
            Click(page, "start");
            CheckEnd(page);
            QVERIFY2(Exposures() == 6 || Exposures() == 7, qPrintable(QString::number(Exposures())));
        });
        QCOMPARE(status, 0);
    }

    // Closing in any other case stops the recording and parks the drives with parking on: at
    // their park position once their reference run has finished. Nothing is hibernated.
    void closeParks_data()
    {
        QTest::addColumn<bool>("pause");
        QTest::addColumn<bool>("withFile");
        QTest::newRow("running") << false << true;
        QTest::newRow("paused, no hibernation file") << true << false;
    }
    void closeParks()
    {
        QFETCH(bool, pause);
        QFETCH(bool, withFile);
        QByteArray settings = ReadAll(SettingsFile());
        if (!withFile)
            settings.replace(QStringLiteral("hibernationFile = \"%1\"").arg(HibernationFile()).toUtf8(), "hibernationFile = \"\"");
        settings += "parkEnabled[1] = true\nparkPosition[1] = 90\n";
        Write(SettingsFile(), settings);
        const int status = RunProgram([&](CVantorModularSheet&, CPropPageMain& page) {
            QTRY_VERIFY_WITH_TIMEOUT(Button(page, "start")->isEnabled(), kBusDeadlineMs);
            Click(page, "start");
            QTRY_VERIFY_WITH_TIMEOUT(Exposures() >= 1, kRecordingDeadlineMs);
            if (pause) {
                Click(page, "pause");
                QTRY_VERIFY_WITH_TIMEOUT(Button(page, "start")->isEnabled(), kRecordingDeadlineMs);
            }
            // The page counts a reference run done when a state message of the drive finds it
            // idle; on a loaded machine the messages of the first moves may all find it busy.
            QTRY_VERIFY_WITH_TIMEOUT(page.m_state.m_referenceState[1] == 2, kRecordingDeadlineMs);
            Click(page, "close");
        });
        QCOMPARE(status, 0);
        QVERIFY(!QFile::exists(HibernationFile()));
        CVantorConfig saved;
        DynStream* stream = dyn_fopen(SettingsFile().toUtf8().constData(), "r");
        QVERIFY(stream && saved.Load(stream));
        dyn_fclose(stream);
        QVERIFY(!saved.hibernated);
        // 90 degrees of 4000 steps per round, counted down.
        QTRY_VERIFY_WITH_TIMEOUT(!Drive(1)->IsMoving(), kBusDeadlineMs);
        QCOMPARE(Drive(1)->Counter(), int64_t(-1000));
        const QStringList relays = RelayCommands();
        QCOMPARE(relays.mid(relays.size() - 2), QStringList({"L00", "L10"}));
    }

    // A hibernation file that cannot be written is reported; the settings do not claim a
    // hibernated recording, so the next start is a normal one.
    void hibernationFileNotWritable()
    {
        Write(m_root->filePath("plainfile"), "not a folder\n");
        const QString unwritable = m_root->filePath("plainfile/recording.hib");
        QByteArray settings = ReadAll(SettingsFile());
        settings.replace(QStringLiteral("hibernationFile = \"%1\"").arg(HibernationFile()).toUtf8(),
                         QStringLiteral("hibernationFile = \"%1\"").arg(unwritable).toUtf8());
        Write(SettingsFile(), settings);
        const int status = RunProgram([&](CVantorModularSheet&, CPropPageMain& page) {
            QTRY_VERIFY_WITH_TIMEOUT(Button(page, "start")->isEnabled(), kBusDeadlineMs);
            Click(page, "start");
            QTRY_VERIFY_WITH_TIMEOUT(Exposures() >= 1, kRecordingDeadlineMs);
            Click(page, "pause");
            QTRY_VERIFY_WITH_TIMEOUT(Button(page, "start")->isEnabled(), kRecordingDeadlineMs);
            Click(page, "close");
        });
        QCOMPARE(status, 0);
        QCOMPARE(m_problems.size(), 1);
        QVERIFY2(m_problems.first().contains(unwritable), qPrintable(m_problems.first()));
        CVantorConfig saved;
        DynStream* stream = dyn_fopen(SettingsFile().toUtf8().constData(), "r");
        QVERIFY(stream && saved.Load(stream));
        dyn_fclose(stream);
        QVERIFY(!saved.hibernated);
        QCOMPARE(ReadAll(m_root->filePath("plainfile")), QByteArray("not a folder\n"));
    }

    // Close right after Pause, while the worker is still in the middle of an operation (the
    // control module answers slowly, so a relay operation lasts): the hibernation waits until the
    // worker waits, so each resumed run starts at a pause point, does nothing before START, and
    // nothing is repeated or skipped.
    void closeRightAfterPause()
    {
        m_head->FindModule(0)->SetAnswerDelay(300);
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int relays = RelayCommands().size();
            int status = RunProgram([&](CVantorModularSheet&, CPropPageMain& page) {
                QTRY_VERIFY_WITH_TIMEOUT(Button(page, "start")->isEnabled(), kBusDeadlineMs);
                if (attempt > 0) {
                    QVERIFY(page.m_state.m_paused);
                    QTRY_VERIFY_WITH_TIMEOUT(page.m_state.m_waitingAtPausePoint, kBusDeadlineMs);
                    QTest::qWait(500);
                    QCOMPARE(RelayCommands().size(), relays);  // nothing ran before START
                }
                const int before = RelayCommands().size();
                Click(page, "start");
                // Pause and Close at once, as soon as the next relay command went out.
                QTRY_VERIFY_WITH_TIMEOUT(RelayCommands().size() > before, kRecordingDeadlineMs);
                Click(page, "pause");
                Click(page, "close");
            });
            QCOMPARE(status, 0);
            QVERIFY(!QTest::currentTestFailed());
            CVantorConfig saved;
            DynStream* stream = dyn_fopen(SettingsFile().toUtf8().constData(), "r");
            QVERIFY(stream && saved.Load(stream));
            dyn_fclose(stream);
            QVERIFY(saved.hibernated);
        }
        const int relays = RelayCommands().size();
        const int status = RunProgram([&](CVantorModularSheet&, CPropPageMain& page) {
            QTRY_VERIFY_WITH_TIMEOUT(Button(page, "start")->isEnabled() && page.m_state.m_waitingAtPausePoint,
                                     kRecordingDeadlineMs);
            QTest::qWait(500);
            QCOMPARE(RelayCommands().size(), relays);
            Click(page, "start");
            CheckEnd(page, std::nullopt);  // after several resumes the counter's 0 has moved
        });
        QCOMPARE(status, 0);
        QVERIFY2(m_problems.isEmpty(), qPrintable(m_problems.join('\n')));
        QCOMPARE(Exposures(), 6);
        // Each exposure whole: pre-shot twice, shot, release, in this order. The control module's
        // driver switches all ten relays off whenever the bus comes up, resumed or not.
        const QString allOff = "L00 L10 L20 L30 L40 L50 L60 L70 L80 L90";
        QString seen = RelayCommands().join(' ');
        QCOMPARE(seen.count(allOff), 4);
        seen.replace(allOff + ' ', QString());
        const QStringList relaysSeen = seen.split(' ');
        QStringList expected;
        for (int i = 0; i < 6; ++i)
            expected << "L01" << "L01" << "L11" << "L00" << "L10";
        expected << "L00" << "L10";
        QCOMPARE(relaysSeen.join(' '), expected.join(' '));
    }

    // Pause, close: the bus is hibernated into the file and the settings say so. The next start
    // on the same running head resumes, paused, at the same operation; START finishes the
    // recording; every exposure happens exactly once over both runs.
    void hibernateAndResume()
    {
        uint32_t index = 0;
        CVantorScript running;
        int status = RunProgram([&](CVantorModularSheet&, CPropPageMain& page) {
            QTRY_VERIFY_WITH_TIMEOUT(Button(page, "start")->isEnabled(), kBusDeadlineMs);
            Click(page, "start");
            QTRY_VERIFY_WITH_TIMEOUT(Exposures() >= 2, kRecordingDeadlineMs);
            Click(page, "pause");
            QTRY_VERIFY_WITH_TIMEOUT(Button(page, "start")->isEnabled(), kRecordingDeadlineMs);
            index = page.m_state.m_opIndex;
            running = page.m_config->script;
            Click(page, "close");
        });
        QCOMPARE(status, 0);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(index > 0);
        const int shotsBefore = Exposures();
        QVERIFY(shotsBefore < 6);
        // The file: the bus's block, then the index as four little-endian bytes.
        const QByteArray file = ReadAll(HibernationFile());
        QVERIFY(file.startsWith("HALDOR_VANTOR_ENCLOSURE_HIBERNATION"));
        const QByteArray tail = file.right(4);
        QCOMPARE(uint32_t(uchar(tail[0])) | uint32_t(uchar(tail[1])) << 8 | uint32_t(uchar(tail[2])) << 16
                     | uint32_t(uchar(tail[3])) << 24,
                 index);
        // Written whole and renamed into place: no temporary file is left beside it.
        const QFileInfo written(HibernationFile());
        const QStringList leftovers = written.dir().entryList({written.fileName() + QStringLiteral(".*")},
                                                              QDir::Files | QDir::Hidden);
        QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QLatin1Char(' '))));
        CVantorConfig saved;
        {
            DynStream* stream = dyn_fopen(SettingsFile().toUtf8().constData(), "r");
            QVERIFY(stream);
            QVERIFY(saved.Load(stream));
            dyn_fclose(stream);
        }
        QVERIFY(saved.hibernated);
        QCOMPARE(saved.comPort, int(kCom));
        // The running script was saved as it ran, passed resume points and all.
        CVantorScript script;
        {
            const QString scriptFile = m_profile + '/' + vantormodular::VantorString(204) + ".txt";
            DynStream* stream = dyn_fopen(scriptFile.toUtf8().constData(), "r");
            QVERIFY(stream);
            QVERIFY(script.Load(stream));
            dyn_fclose(stream);
        }
        QVERIFY(script == running);
        QVERIFY(CountOps(script, CVantorScript::OpResumePointPassed) > 0);
        const size_t horizontalBefore = m_head->FindModule(1)->CommandCount();
        const size_t verticalBefore = m_head->FindModule(2)->CommandCount();
        const int64_t counterBefore = Drive(1)->Counter();

        status = RunProgram([&](CVantorModularSheet&, CPropPageMain& page) {
            QTRY_VERIFY_WITH_TIMEOUT(page.MessageText().contains(vantormodular::VantorString(203)), kBusDeadlineMs);
            QVERIFY(page.MessageText().contains(vantormodular::VantorString(225)));
            QVERIFY(page.MessageText().contains(vantormodular::VantorString(216)));
            QVERIFY(page.m_state.m_paused);
            QTRY_VERIFY_WITH_TIMEOUT(Button(page, "start")->isEnabled() && page.m_state.m_waitingAtPausePoint,
                                     kRecordingDeadlineMs);
            QCOMPARE(uint32_t(page.m_state.m_opIndex), index);
            QVERIFY(!page.m_config->hibernated);
            // Paused means still: no reference run, no move while the recording waits.
            QTest::qWait(300);
            for (int busId : {1, 2}) {
                const size_t before = busId == 1 ? horizontalBefore : verticalBefore;
                const auto commands = m_head->FindModule(busId)->Commands();
                for (size_t i = before; i < commands.size(); ++i)
                    QVERIFY2(commands[i] != "G0" && commands[i] != "G1" && commands[i] != "Y", commands[i].c_str());
            }
            QCOMPARE(Exposures(), shotsBefore);
            Click(page, "start");
            CheckEnd(page, -counterBefore);
            QVERIFY2(Exposures() == 6, qPrintable(page.MessageText() + RelayCommands().join(' ')));
        });
        QCOMPARE(status, 0);
        QCOMPARE(Exposures(), 6);
        // No reference run in the second run before the end's vertical reference.
        const std::vector<std::string> horizontal = m_head->FindModule(1)->Commands();
        for (size_t i = horizontalBefore; i < horizontal.size(); ++i)
            QVERIFY(horizontal[i] != "Y");
        const std::vector<std::string> vertical = m_head->FindModule(2)->Commands();
        int references = 0;
        for (size_t i = verticalBefore; i < vertical.size(); ++i)
            references += vertical[i] == "Y";
        QCOMPARE(references, 1);
        CVantorConfig after;
        DynStream* stream = dyn_fopen(SettingsFile().toUtf8().constData(), "r");
        QVERIFY(stream && after.Load(stream));
        dyn_fclose(stream);
        QVERIFY(!after.hibernated);
    }
};

QTEST_MAIN(TestRecording)
#include "tst_recording.moc"

// The Auto page on its own: the 50-line message box, the battery and power icons (a fake sysfs
// tree), which buttons are enabled when, the remote keys from the program's settings, the
// profiles (list, loading, saving, the overwrite question, refused names, Browse), and broken
// hibernation files, each of which leaves a normal bus start on a simulated head.
#include "devicebus/TrelixEnclosure.h"
#include "headapp/OwnerDrawnControls.h"
#include "headapp/PowerStatus.h"
#include "headapp/PropPageMain.h"
#include "headapp/SaveAsDlg.h"
#include "headapp/SoundService.h"
#include "headapp/VantorModularApp.h"
#include "headapp/VantorModularSheet.h"
#include "headapp/VantorStrings.h"
#include "headapp/tests/VantorTestSupport.h"
#include "platform/memory.h"
#include "platform/portmap.h"
#include "platform/stream.h"
#include "tools/simhead/headdescription.h"
#include "tools/simhead/simulatedhead.h"
#include "vantorsettings/VantorConfig.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <thread>

using vantortest::LoadScript;
using vantortest::ReadAll;
using vantortest::Write;

namespace {

// The COM number under which the tests here make a simulated head's line known, through the port
// map or through a ports file.
constexpr unsigned char kCom = 88;
// Upper limit for waits on the bus and the worker. The QTRY macros go on as soon as their
// condition holds, so a long limit costs time just when a test fails.
constexpr int kDeadlineMs = 60000;

// Two null pixmaps count as different, so a picture missing from the resources cannot pass as a
// match. The pixels are compared through QImage, since QPixmap has no comparison of its own.
bool SameImage(const QPixmap& a, const QPixmap& b)
{
    return !a.isNull() && !b.isNull() && a.toImage() == b.toImage();
}

// The battery and power gauges are numbered from 600: index 0 is 600.png and index 11 is 611.png.
QPixmap Gauge(int index)
{
    return QPixmap(QStringLiteral(":/vantormodular/icons/%1.png").arg(600 + index));
}

// Six operations, one to a line, that the script loader accepts. The profile tests use it as valid
// content that differs from the script already in the configuration.
const char* const kScriptText =
    "vmove 10\n"
    "hmove 0\n"
    "wait idle\n"
    "preshot\n"
    "shot\n"
    "release\n";

// Keeps the order of the list, so comparing the result checks the sorting as well as the names.
QStringList Items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

}  // namespace

// Works on CPropPageMain directly: the tests read and set its state, and function members such as
// m_showError, m_askOverwrite, m_runSaveAs and m_chooseProfileFile take the place of boxes and
// dialogs, so that no test waits for a user. Settings and folders are given to a page before it is
// shown, because showing it already fills lists and icons.
class TestAutoPage : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    // The sounds asked for since the test began, in order. The recorder set in initTestCase fills
    // it and init empties it.
    QStringList m_sounds;

    // Usable from init on, since m_root is replaced for each test and each data row.
    QString Path(const QString& name) const { return m_root->filePath(name); }

    // The enabling of START, Pause, Abort, Browse, the profile list and shot, as a text such as
    // "start pause - browse list -", so that a failure shows the whole row.
    static QString Enabled(CPropPageMain& page)
    {
        // The loop's order fixes the columns of the text; the expected rows in enabling() depend
        // on it.
        QStringList states;
        for (const char* name : {"start", "pause", "abort", "browse", "profiles", "shot"}) {
            // A widget that is not found reads as "-", the same as a disabled one. The std::string
            // in the next statement makes the comparison go by content; two char pointers would be
            // compared by address.
            QWidget* widget = page.findChild<QWidget*>(QString::fromLatin1(name));
            states << (widget && widget->isEnabled() ? QString::fromLatin1(name == std::string("profiles") ? "list" : name)
                                                      : QStringLiteral("-"));
        }
        return states.join(QLatin1Char(' '));
    }

private slots:
    void initTestCase()
    {
        // Done once before the tests, because the expected texts are fetched through the same
        // translators as the page's own. The comparisons then hold in whichever language is
        // installed.
        CVantorModularApp::InstallTranslations();
        // The recorder captures this object, so cleanupTestCase puts an empty function in its
        // place before the object goes.
        vantormodular::SetSoundRecorderForTesting([this](const QString& name) { m_sounds << name; });
    }
    void cleanupTestCase() { vantormodular::SetSoundRecorderForTesting({}); }

    void init()
    {
        // Runs before each data row too. Assigning the new folder destroys the previous
        // QTemporaryDir, which removes its files unless cleanup switched that off.
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        vantortest::UseHomeIn(*m_root);
        m_sounds.clear();
    }
    void cleanup()
    {
        // The folder of a failed test stays on disk, so the logs and profiles it wrote can still
        // be looked at.
        if (QTest::currentTestFailed())
            m_root->setAutoRemove(false);
    }

    // ---- the message box -------------------------------------------------------------------------
    void messageBox_data()
    {
        // firstLine and lines describe what is left in the box after the messages m1, m2 and so on
        // were added, with or without the two-line about text before them.
        QTest::addColumn<bool>("aboutFirst");
        QTest::addColumn<int>("messages");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<int>("lines");

        QTest::newRow("one") << false << 1 << "m1" << 1;
        QTest::newRow("50 lines stay") << false << 50 << "m1" << 50;
        QTest::newRow("the 51st drops the first") << false << 51 << "m2" << 50;
        // 120 lines with room for 50 leave m71 to m120: 120 - 50 + 1 = 71.
        QTest::newRow("many") << false << 120 << "m71" << 50;
        // The about text has two lines, and counts as two.
        QTest::newRow("about text and 48") << true << 48 << "about 1" << 50;
        // 2 + 49 = 51 lines, one too many. Just "about 1" goes and "about 2" becomes the first
        // line, so the limit cuts single lines and not whole messages.
        QTest::newRow("about text and 49") << true << 49 << "about 2" << 50;
        QTest::newRow("about text and 50") << true << 50 << "m1" << 50;
    }
    void messageBox()
    {
        QFETCH(bool, aboutFirst);
        QFETCH(int, messages);
        QFETCH(QString, firstLine);
        QFETCH(int, lines);

        // The page has neither configuration nor enclosure and is not shown; AddMessage must work
        // in that state too.
        CPropPageMain page;
        if (aboutFirst)
            page.AddMessage("about 1\nabout 2");
        for (int i = 1; i <= messages; ++i)
            page.AddMessage(QStringLiteral("m%1").arg(i));
        const QString text = page.MessageText();
        QVERIFY(text.endsWith("\r\n"));
        // The last line ends in CR LF like the others. Without cutting those two characters,
        // split() would add an empty entry and the count would be one too high.
        const QStringList shown = text.left(text.size() - 2).split("\r\n");
        QCOMPARE(shown.size(), lines);
        QCOMPARE(shown.first(), firstLine);
        QCOMPARE(shown.last(), QStringLiteral("m%1").arg(messages));
        // The box shows the same lines, the newest in view.
        auto* box = page.findChild<QPlainTextEdit*>("messages");
        // QPlainTextEdit gives its lines back separated by a plain "\n", whatever was put in,
        // hence the different separator here.
        QCOMPARE(box->toPlainText().split('\n'), shown);
    }

    // Messages from another thread arrive in the box on the page's thread; none once closing.
    void messagesFromTheWorkerThread()
    {
        CPropPageMain page;
        std::thread worker([&page] { page.AddMessage("from the worker"); });
        // After join() the call in the worker has returned, but the text may still be on its way
        // to this thread. QTRY_VERIFY runs the event loop so that it can arrive.
        worker.join();
        QTRY_VERIFY(page.MessageText().contains("from the worker"));
        page.m_state.m_closing = true;
        page.AddMessage("too late");
        // Gives a message that was queued by mistake time to arrive; without running the event
        // loop the check below would pass even then.
        QTest::qWait(50);
        QVERIFY(!page.MessageText().contains("too late"));
    }

    // The message log: "MSG: <text>" with CR LF at levels 2 and 3 (either sign), nothing at
    // level 1 or without a stream.
    void messageLog_data()
    {
        // The size of the level decides and not its sign: -3 writes as 3 would, while 0 and 1
        // leave the file empty.
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("written");
        QTest::newRow("level 1") << 1 << false;
        QTest::newRow("level 2") << 2 << true;
        QTest::newRow("level -3") << -3 << true;
        QTest::newRow("level 0") << 0 << false;
    }
    void messageLog()
    {
        QFETCH(int, level);
        QFETCH(bool, written);
        CVantorConfig config;
        config.logLevel = level;
        config.logFile = Path("head.log").toStdString();
        QVERIFY(config.OpenLogStream());
        CTrelixEnclosure enclosure;
        CPropPageMain page;
        page.m_config = &config;
        page.m_enclosure = &enclosure;
        page.AddMessage(QString::fromUtf8("Zurück zu: 10.00° | 5.00°"));
        // Closed before the file is read, so that text still held in the stream's buffer has
        // reached it.
        config.CloseLogStream();
        // Where nothing is written the file must still exist: ReadAll answers "<missing>" for an
        // absent one, which differs from the empty expectation. The expected literal is split
        // after \xbc because the hex escape would otherwise take the "c" that follows as another
        // digit.
        QCOMPARE(ReadAll(Path("head.log")),
                 written ? QByteArray("MSG: Zur\xc3\xbc""ck zu: 10.00\xc2\xb0 | 5.00\xc2\xb0\r\n") : QByteArray());
        QVERIFY(page.MessageText().startsWith(QString::fromUtf8("Zurück")));
    }

    // ---- batteries -------------------------------------------------------------------------------
    void headBattery_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("empty");
        QTest::addColumn<double>("full");
        QTest::addColumn<int>("index");

        // With equal limits there is no range to take a fraction of, so gauge 10 is expected for
        // whatever value.
        QTest::newRow("full equals empty") << 12.0 << 12.0 << 12.0 << 10;
        QTest::newRow("full equals empty, any value") << 3.0 << 11.0 << 11.0 << 10;
        QTest::newRow("below empty") << 10.0 << 10.8 << 12.6 << 0;
        // Gauge 0 is kept for values below empty; a value exactly at the limit, with a fraction of
        // 0, already shows 1.
        QTest::newRow("at empty") << 10.8 << 10.8 << 12.6 << 1;
        // (11.7 - 10.8) / (12.6 - 10.8) = 0.5, which gives gauge 5. In the next row 1.7 / 1.8 is
        // about 0.94 and gives 9, so the fraction is cut and not rounded.
        QTest::newRow("half") << 11.7 << 10.8 << 12.6 << 5;
        QTest::newRow("just below full") << 12.5 << 10.8 << 12.6 << 9;
        QTest::newRow("at full") << 12.6 << 10.8 << 12.6 << 10;
        QTest::newRow("19 % above full") << 12.6 + 0.19 * 1.8 << 10.8 << 12.6 << 10;
        // The range is 1.8, so 20 % above full is 12.6 + 0.36. From there on gauge 11 is expected
        // instead of 10. The added 1e-9 keeps rounding in the sum from landing just below the
        // threshold.
        QTest::newRow("20 % above full") << 12.6 + 0.2 * 1.8 + 1e-9 << 10.8 << 12.6 << 11;
        QTest::newRow("no control module (100)") << 100.0 << 10.8 << 12.6 << 11;
        // (13.0 - 12.6) / (10.8 - 12.6) is about -0.22. The negative fraction counts as below
        // empty, although 13.0 is larger than both limits.
        QTest::newRow("reversed range, below") << 13.0 << 12.6 << 10.8 << 0;
    }
    void headBattery()
    {
        QFETCH(double, value);
        QFETCH(double, empty);
        QFETCH(double, full);
        QFETCH(int, index);
        QCOMPARE(vantormodular::HeadBatteryIconIndex(value, empty, full), index);
    }

    // The PC's supplies in a fake sysfs tree: "<name>=<type>,<online or capacity>" each.
    void pcPower_data()
    {
        // In acLine and life, 255 means unknown. The index is 11 whenever a supply is online;
        // otherwise it is the tenth part of the charge, cut to a whole number, or 10 when the
        // charge is unknown.
        QTest::addColumn<QStringList>("supplies");
        QTest::addColumn<int>("acLine");
        QTest::addColumn<int>("life");
        QTest::addColumn<int>("index");

        QTest::newRow("mains online, battery") << QStringList{"AC=Mains,1", "BAT0=Battery,50"} << 1 << 50 << 11;
        // 57 / 10 is cut to 5; in the next row 9 / 10 is cut to 0.
        QTest::newRow("mains offline, battery 57 %") << QStringList{"AC=Mains,0", "BAT0=Battery,57"} << 0 << 57 << 5;
        QTest::newRow("mains offline, battery 9 %") << QStringList{"AC=Mains,0", "BAT0=Battery,9"} << 0 << 9 << 0;
        QTest::newRow("battery full") << QStringList{"AC=Mains,0", "BAT0=Battery,100"} << 0 << 100 << 10;
        QTest::newRow("USB power") << QStringList{"usb=USB,1", "BAT1=Battery,30"} << 1 << 30 << 11;
        QTest::newRow("no battery, mains") << QStringList{"AC=Mains,1"} << 1 << 255 << 11;
        QTest::newRow("no battery, on battery power") << QStringList{"AC=Mains,0"} << 0 << 255 << 10;
        // The charge is the mean of both batteries: (40 + 61) / 2 = 50.5, cut to 50. No supply
        // says whether mains is there, so acLine is 255, and the gauge follows the charge.
        QTest::newRow("two batteries") << QStringList{"BAT0=Battery,40", "BAT1=Battery,61"} << 255 << 50 << 5;
        QTest::newRow("nothing") << QStringList{} << 255 << 255 << 10;
        // A capacity that is no number counts as unknown, with the same result as having no
        // battery.
        QTest::newRow("unreadable capacity") << QStringList{"AC=Mains,0", "BAT0=Battery,x"} << 0 << 255 << 10;
    }
    void pcPower()
    {
        QFETCH(QStringList, supplies);
        QFETCH(int, acLine);
        QFETCH(int, life);
        QFETCH(int, index);

        const QString root = Path("power_supply");
        // Made even when there are no supplies, so that the row "nothing" reads an empty folder
        // and not a missing one.
        QVERIFY(QDir().mkpath(root));
        for (const QString& supply : supplies) {
            // "BAT0=Battery,57" splits into the name "BAT0", the type "Battery" and the value
            // "57".
            const QString name = supply.section('=', 0, 0);
            const QString type = supply.section('=', 1).section(',', 0, 0);
            const QString value = supply.section(',', 1);
            QVERIFY(QDir().mkpath(root + '/' + name));
            Write(root + '/' + name + "/type", type.toUtf8() + '\n');
            // A battery reports its charge in "capacity", other supplies report in "online". The
            // line feed is there because sysfs values end in one.
            Write(root + '/' + name + (type == "Battery" ? "/capacity" : "/online"), value.toUtf8() + '\n');
        }
        // The reading and the choice of the gauge are checked without a page first, so a failure
        // further down points to the display.
        const vantormodular::SystemPowerStatus status = vantormodular::ReadSystemPowerStatus(root);
        QCOMPARE(status.acLineStatus, acLine);
        QCOMPARE(status.batteryLifePercent, life);
        QCOMPARE(vantormodular::PcPowerIconIndex(status), index);

        // The page shows it as soon as it is shown, and again every second.
        CPropPageMain page;
        // Has to be set before show(): the icon is compared as soon as the window is exposed,
        // without waiting for a later refresh.
        page.m_powerSupplyRoot = root;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto* icon = page.findChild<CUserIcon*>("pcPower");
        QVERIFY(SameImage(icon->ShownIcon(), Gauge(index)));
        // Adds a supply that is online while the page is open and expects gauge 11 without calling
        // the page. A row that shows 11 already could not reveal the change. "ACX" is a name that
        // no row uses.
        if (index != 11) {
            QVERIFY(QDir().mkpath(root + "/ACX"));
            Write(root + "/ACX/type", "Mains\n");
            Write(root + "/ACX/online", "1\n");
            QTRY_VERIFY_WITH_TIMEOUT(SameImage(icon->ShownIcon(), Gauge(11)), 5000);
        }
    }

    // The head model's picture by the assembly's deviceType; other types show none.
    void headPicture_data()
    {
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<int>("bitmap");
        // Pairs of deviceType and bitmap number, where bitmap 0 means that no picture may appear.
        // Several types share a picture, such as 1, 2 and 10 with 413.
        const int table[][2] = {{1, 413}, {2, 413}, {10, 413}, {3, 361}, {30, 361}, {4, 415}, {14, 415}, {11, 417},
                                {12, 414}, {13, 416}, {20, 418}, {21, 422}, {22, 419}, {23, 421}, {24, 420}, {31, 804},
                                {0, 0}, {5, 0}, {99, 0}, {-1, 0}};
        for (const auto& row : table)
            QTest::addRow("type %d", row[0]) << row[0] << row[1];
    }
    void headPicture()
    {
        QFETCH(int, deviceType);
        QFETCH(int, bitmap);
        CVantorConfig config;
        config.assembly.deviceType = deviceType;
        CPropPageMain page;
        page.m_config = &config;
        page.ShowHeadPicture();
        // Qt::ReturnByValue picks the overload that returns a QPixmap; the older one without an
        // argument returns a pointer.
        const QPixmap shown = page.findChild<QLabel*>("headPicture")->pixmap(Qt::ReturnByValue);
        if (bitmap == 0)
            QVERIFY(shown.isNull());
        else
            QVERIFY(SameImage(shown, vantormodular::VantorBitmap(bitmap)));
        // The logo does not depend on the type, so it must be there for the types without a head
        // picture too.
        QVERIFY(SameImage(page.findChild<QLabel*>("logo")->pixmap(Qt::ReturnByValue), vantormodular::VantorBitmap(135)));
    }

    // Port activity: "on" shows at once, "off" 100 ms later, so a burst stays visible.
    void portIcons()
    {
        CPropPageMain page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QPixmap idle(":/vantormodular/icons/136.png"), busy(":/vantormodular/icons/137.png");
        auto* receive = page.findChild<CUserIcon*>("receive");
        auto* transmit = page.findChild<CUserIcon*>("transmit");
        QVERIFY(SameImage(receive->ShownIcon(), idle));
        QVERIFY(SameImage(transmit->ShownIcon(), idle));
        // The bus messages are handed to the page directly, so no bus or port takes part in this
        // test.
        page.OnBusMessage(platform::WM_PORT_RECV_ON, 0, 0);
        QVERIFY(SameImage(receive->ShownIcon(), busy));
        QVERIFY(SameImage(transmit->ShownIcon(), idle));
        page.OnBusMessage(platform::WM_PORT_RECV_OFF, 0, 0);
        // No event is processed between the "off" message and this check, so the delayed change
        // cannot have happened yet. The icon must still be busy, with the refresh pending.
        QVERIFY(SameImage(receive->ShownIcon(), busy));
        QVERIFY(receive->RefreshPending());
        QTRY_VERIFY(SameImage(receive->ShownIcon(), idle));
        page.OnBusMessage(platform::WM_PORT_TRANS_ON, 0, 0);
        QVERIFY(SameImage(transmit->ShownIcon(), busy));
        page.OnBusMessage(platform::WM_PORT_TRANS_OFF, 0, 0);
        QTRY_VERIFY(SameImage(transmit->ShownIcon(), idle));
        // Nothing changes once the page closes.
        page.ShutdownBus();
        page.OnBusMessage(platform::WM_PORT_TRANS_ON, 0, 0);
        QVERIFY(SameImage(transmit->ShownIcon(), idle));
    }

    // ---- enabling --------------------------------------------------------------------------------
    void enabling()
    {
        CVantorConfig config;
        CPropPageMain page;
        page.m_config = &config;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // START is off because no bus has been started, while choosing a profile is possible
        // without one.
        QCOMPARE(Enabled(page), QString("- - - browse list -"));
        // During a recording these calls come from the worker. The test makes them itself, so each
        // row of states can be checked without a running script.
        page.RecordingStarted();
        QCOMPARE(Enabled(page), QString("- pause abort - - -"));
        page.RecordingPausePoint(true);
        // START comes on at a pause point, beside Pause and Abort, and goes off again when the
        // recording leaves it.
        QCOMPARE(Enabled(page), QString("start pause abort - - -"));
        page.RecordingPausePoint(false);
        QCOMPARE(Enabled(page), QString("- pause abort - - -"));
        page.OnPause();
        // Pressing Pause just sets the flag. The buttons stay as they are, since the recording has
        // not reported a pause point yet.
        QVERIFY(page.m_state.m_paused);
        QCOMPARE(Enabled(page), QString("- pause abort - - -"));
        page.OnAbort();
        QVERIFY(page.m_state.m_abort);
        // Abort also takes back a pause that was asked for, and its own button goes off with the
        // others until the recording has finished.
        QVERIFY(!page.m_state.m_paused);
        QCOMPARE(Enabled(page), QString("- - - - - -"));
        // Pause does nothing once Abort was pressed.
        page.OnPause();
        QVERIFY(!page.m_state.m_paused);
        page.RecordingEnding();
        QCOMPARE(Enabled(page), QString("- - - - - -"));
        page.RecordingFinished();
        QCOMPARE(Enabled(page), QString("start - - browse list -"));
        // One sound for the first Pause and one for Abort. The Pause pressed after Abort was
        // ignored, so it must not be heard either.
        QCOMPARE(m_sounds, QStringList({"MenuPop.wav", "MenuPop.wav"}));
        // Closing switches START, Pause and Abort off; the worker's calls change nothing after.
        page.ShutdownBus();
        QCOMPARE(Enabled(page), QString("- - - browse list -"));
        page.RecordingPausePoint(true);
        page.RecordingFinished();
        QCOMPARE(Enabled(page), QString("- - - browse list -"));
    }

    // Go-back at the first operation does nothing (no request for the worker).
    void goBackAtTheFirstOperation()
    {
        CPropPageMain page;
        // Pause pressed while already paused asks to go back an operation. At index 0 there is
        // none before it, so no request may be left for the worker, and the pause itself stays.
        page.m_state.m_paused = true;
        page.m_state.m_opIndex = 0;
        page.OnPause();
        QVERIFY(!page.m_state.TakeGoBackRequest());
        QVERIFY(page.m_state.m_paused);
    }

    // Closing with a bus that is not ready still stops the worker and waits for it, so that it
    // never runs on a page that goes.
    void shutdownWithoutBusStopsTheWorker()
    {
        CVantorConfig config;
        // The "interrupt" brings the worker to a pause point, where it waits. The drive command
        // behind it is not reached, so the enclosure that was never opened does not matter.
        QVERIFY(config.script.AddOpFromString("interrupt"));
        QVERIFY(config.script.AddOpFromString("hmove 10"));
        CTrelixEnclosure enclosure;  // never opened
        CPropPageMain page;
        page.m_enclosure = &enclosure;
        page.m_config = &config;
        QVERIFY(page.Worker().Start(&enclosure, &config));
        QTRY_VERIFY_WITH_TIMEOUT(page.m_state.m_waitingAtPausePoint, kDeadlineMs);
        page.ShutdownBus();
        // Checked without waiting: by the time ShutdownBus returns, the worker must have ended and
        // its thread id must be back at 0.
        QVERIFY(!page.Worker().IsRunning());
        QCOMPARE(page.m_state.m_workerThreadId.load(), uint64_t(0));
        QVERIFY(!config.hibernated);
    }

    // A configured port that never answers: one search of all ports, then "Initialization
    // failed", and the next search only after a pause, never back to back.
    void failedSearchesPause()
    {
        CVantorConfig config;
        config.comPort = 97;  // maps to no device
        config.maxDeviceId = 0;
        // Names a file that this test does not create, so no port is set up through it.
        qputenv("VANTOR_SERIAL_PORTS", Path("no-ports.conf").toUtf8());
        CTrelixEnclosure enclosure;
        CPropPageMain page;  // outlives the sheet, which gives its pages back
        CVantorModularSheet sheet("VANTORmodular", nullptr, 0);
        page.m_enclosure = &enclosure;
        page.m_config = &config;
        sheet.AddPage(&page);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const QString failed = vantormodular::VantorString(202);
        QTRY_VERIFY_WITH_TIMEOUT(page.MessageText().contains(failed), kDeadlineMs);
        // The sound is counted as well as the message: one failed search, one sound.
        QCOMPARE(m_sounds.count("type.wav"), 1);
        // Nothing searches during the pause that follows.
        for (int i = 0; i < 10; ++i) {
            // A thread id of 0 means that no search is running. Ten looks 100 ms apart cover about
            // a second of the pause.
            QCOMPARE(enclosure.AutoInitThreadId(), uint64_t(0));
            QTest::qWait(100);
        }
        QCOMPARE(page.MessageText().count(failed), 1);
        QCOMPARE(config.comPort, 97);  // the configured port stays
        // The bus is shut down while the enclosure and the configuration, which the page holds by
        // pointer, are still there.
        page.ShutdownBus();
        qunsetenv("VANTOR_SERIAL_PORTS");
    }

    // A search that finds no head names the ports it tried and why each failed: the configured
    // port first, then every line that exists. Numbers without a device are not listed.
    void failedSearchesNameThePorts()
    {
        simhead::SimulatedHead silent;  // a line on which no module answers
        std::string error;
        QVERIFY2(silent.Start(&error), error.c_str());
        Write(Path("not-a-line"), "a plain file\n");
        // COM88 leads to the silent head, COM95 to a plain file and COM94 to a path that does not
        // exist. kCom is promoted to int and so printed as "88". The three paths are put in by one
        // arg() call, which does not search an inserted path for further place markers.
        Write(Path("ports.conf"), QStringLiteral("COM%1=%2\nCOM95=%3\nCOM94=%4\n")
                                      .arg(kCom)
                                      .arg(QString::fromStdString(silent.PortPath()), Path("not-a-line"),
                                           Path("no-such-device"))
                                      .toUtf8());
        qputenv("VANTOR_SERIAL_PORTS", Path("ports.conf").toUtf8());
        CVantorConfig config;
        config.comPort = kCom;
        config.maxDeviceId = 0;
        CTrelixEnclosure enclosure;
        CPropPageMain page;
        CVantorModularSheet sheet("VANTORmodular", nullptr, 0);
        page.m_enclosure = &enclosure;
        page.m_config = &config;
        sheet.AddPage(&page);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const QString failed = vantormodular::VantorString(202);
        QTRY_VERIFY_WITH_TIMEOUT(page.MessageText().contains(failed), kDeadlineMs);
        // The page's own messages live in the context "CPropPageMain" and not among the numbered
        // texts, so they are looked up there by their English wording.
        const auto translated = [](const char* text) { return QCoreApplication::translate("CPropPageMain", text); };
        const QString line = QStringLiteral("COM%1 (%2)").arg(kCom).arg(QString::fromStdString(silent.PortPath()));
        const QString noAnswer = translated("%1: no module answered").arg(line);
        const QString text = page.MessageText();
        // The configured port, before the search of all ports.
        const int configured = text.indexOf(translated("%1\nAll ports are searched.").arg(noAnswer).replace("\n", "\r\n"));
        QVERIFY2(configured >= 0, qPrintable(text));
        // The search of all ports: the same line again, and the plain file that is no line.
        const QString report = text.mid(text.indexOf(failed));
        QVERIFY2(report.startsWith(failed + ":\r\n"), qPrintable(report));
        QVERIFY2(report.contains(noAnswer), qPrintable(report));
        const QString plainFile = QStringLiteral("COM95 (%1)").arg(Path("not-a-line"));
        QVERIFY2(report.contains(translated("%1: cannot be opened (%2)")
                                     .arg(plainFile, Path("not-a-line") + QStringLiteral(": not a serial line"))),
                 qPrintable(report));
        QVERIFY2(!report.contains(QStringLiteral("COM94")), qPrintable(report));
        QVERIFY(configured < text.indexOf(failed));
        page.ShutdownBus();
        qunsetenv("VANTOR_SERIAL_PORTS");
    }

    // ---- keys ------------------------------------------------------------------------------------
    void remoteKeys()
    {
        {
            // The inner block ends before the page is made: the destructor of QSettings writes the
            // values out, and the page then finds them.
            QSettings settings("VANTORmodular", "VANTORmodular");
            settings.setValue("keys/pause", "F7");
            settings.setValue("keys/abort", "Ctrl+F8");  // modifiers do not count: F8
            settings.setValue("keys/start", "nonsense key");
        }
        CPropPageMain page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto* pause = page.findChild<QWidget*>("pause");
        // Keys that are not mapped do nothing, not even the Latin-1 letters with the codes 193-196.
        pause->setEnabled(true);
        // Qt::Key_Aacute is 193 and Qt::Key_Adiaeresis is 196, the first and last of those codes.
        // Pause was enabled by hand before, so a wrongly mapped key would show in m_paused.
        for (int key : {int(Qt::Key_Aacute), int(Qt::Key_Adiaeresis), int(Qt::Key_F5), int(Qt::Key_F6)})
            page.OnKeyUp(key);
        QVERIFY(!page.m_state.m_paused);
        // A mapped key acts only while its button is enabled.
        pause->setEnabled(false);
        page.OnKeyUp(Qt::Key_F7);
        QVERIFY(!page.m_state.m_paused);
        pause->setEnabled(true);
        page.OnKeyUp(Qt::Key_F7);
        QVERIFY(page.m_state.m_paused);
        page.OnKeyUp(Qt::Key_F8);
        QVERIFY(!page.m_state.m_abort);  // Abort is disabled
        page.findChild<QWidget*>("abort")->setEnabled(true);
        page.OnKeyUp(Qt::Key_F8);
        QVERIFY(page.m_state.m_abort);
        // The key release reaches the page through the sheet too.
        CPropPageMain inSheet;
        // Declared after inSheet so that it is destroyed first; the sheet gives its pages back and
        // must not outlive them.
        CVantorModularSheet sheet("VANTORmodular", nullptr, 0);
        sheet.AddPage(&inSheet);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        inSheet.findChild<QWidget*>("pause")->setEnabled(true);
        // Sent to the sheet and not to the page, so it is the sheet that has to pass the key on.
        QTest::keyRelease(&sheet, Qt::Key_F7);
        QVERIFY(inSheet.m_state.m_paused);
    }

    // ---- profiles --------------------------------------------------------------------------------
    void profileList()
    {
        const QString folder = Path("profiles");
        // A folder whose name ends like a profile; it must not appear in the list, and neither may
        // notes.dat with its other extension.
        QVERIFY(QDir().mkpath(folder + "/folder.txt"));
        const QString last = vantormodular::VantorString(204);
        Write(folder + "/beta.txt", kScriptText);
        Write(folder + "/alpha.txt", kScriptText);
        Write(folder + '/' + last + ".txt", "hmove 90\n");
        Write(folder + "/notes.dat", kScriptText);
        CVantorConfig config;
        QVERIFY(config.script.AddOpFromString("hmove 45"));
        const CVantorScript before = config.script;
        CPropPageMain page;
        page.m_config = &config;
        page.m_profileFolder = folder;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto* profiles = page.findChild<QComboBox*>("profiles");
        QStringList expected{"alpha", "beta", last};
        // The place of the last script depends on the language of text 204, so it is not written
        // down. This sort goes by character codes: the English "Last used configuration" comes
        // before "alpha".
        expected.sort();
        QCOMPARE(Items(profiles), expected);
        // The last script is selected, not loaded.
        QCOMPARE(profiles->currentText(), last);
        // Showing the page may select the last script in the list, but the operation set before,
        // "hmove 45", must still be the whole script.
        QVERIFY(config.script == before);
    }

    void loadProfiles()
    {
        const QString folder = Path("profiles");
        QVERIFY(QDir().mkpath(folder));
        Write(folder + "/good.txt", kScriptText);
        // The first line is valid and the second is not, so a loader that filled the script line
        // by line would leave "hmove 10" behind.
        Write(folder + "/broken.txt", "hmove 10\nthis is no operation\n");
        CVantorConfig config;
        QVERIFY(config.script.AddOpFromString("hmove 45"));
        CPropPageMain page;
        page.m_config = &config;
        page.m_profileFolder = folder;
        QStringList errors;
        page.m_showError = [&](const QString& text) { errors << text; };
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto* profiles = page.findChild<QComboBox*>("profiles");

        // A rejected profile leaves the script and the changed flag as they were.
        config.changed = true;
        const CVantorScript before = config.script;
        profiles->setCurrentIndex(profiles->findText("broken"));
        // setCurrentIndex() does not emit activated(), which stands for a choice by the user, so
        // the test emits it itself.
        emit profiles->activated(profiles->currentIndex());
        QVERIFY(config.script == before);
        QVERIFY(config.changed);
        QVERIFY(page.MessageText().contains(vantormodular::VantorString(246).replace("%s", "broken")));

        // A good one replaces it and clears changed.
        profiles->setCurrentIndex(profiles->findText("good"));
        emit profiles->activated(profiles->currentIndex());
        // The expected script is read from the same file by the settings library, so the
        // comparison does not depend on how operations are stored.
        CVantorScript expected;
        QVERIFY(LoadScript(folder + "/good.txt", expected));
        QVERIFY(config.script == expected);
        QVERIFY(!config.changed);
        QVERIFY(page.MessageText().contains(vantormodular::VantorString(245).replace("%s", "good")));

        // A profile that has gone: string 220 in a box, the script unchanged.
        QVERIFY(QFile::remove(folder + "/good.txt"));
        // The list still shows "good" although its file has gone, so the same choice is made
        // again. The error must come from opening the file.
        emit profiles->activated(profiles->currentIndex());
        QCOMPARE(errors, QStringList{vantormodular::VantorString(220)});
        QVERIFY(config.script == expected);
        QVERIFY(errors.size() == 1);

        // Browse: any file, by the filter of string 222; named by its title, not listed.
        const QString elsewhere = Path("elsewhere/Far away.txt");
        QVERIFY(QDir().mkpath(Path("elsewhere")));
        Write(elsewhere, "hmove 180\nvmove -20\n");
        QString filter;
        // Takes the place of the file dialog: it notes the filter it was offered and answers with
        // a path. An empty answer stands for Cancel.
        page.m_chooseProfileFile = [&](const QString& offered) {
            filter = offered;
            return elsewhere;
        };
        page.findChild<QAbstractButton*>("browse")->click();
        QCOMPARE(filter, CPropPageMain::FileDialogFilter(vantormodular::VantorString(222)));
        // From "name|pattern||" just the part before the first bar is kept, because Qt's file
        // dialogs expect the pattern in brackets after the name.
        QCOMPARE(CPropPageMain::FileDialogFilter("Profilefile (*.txt)|*.txt||"), QString("Profilefile (*.txt)"));
        QCOMPARE(config.script.GetOpCnt(), 2ul);
        QVERIFY(page.MessageText().contains(vantormodular::VantorString(245).replace("%s", "Far away")));
        QVERIFY(profiles->findText("Far away") < 0);
        // Cancel loads nothing.
        page.m_chooseProfileFile = [](const QString&) { return QString(); };
        // Emptied first, so that anything loaded in spite of Cancel would show as a count other
        // than 0.
        config.script.ClearOps();
        page.findChild<QAbstractButton*>("browse")->click();
        QCOMPARE(config.script.GetOpCnt(), 0ul);
    }

    void saveProfiles()
    {
        const QString folder = Path("profiles");
        QVERIFY(QDir().mkpath(folder));
        Write(folder + "/kept.txt", "hmove 1\n");
        CVantorConfig config;
        // Fills the script from the configuration's settings, which gives the files saved below
        // something to be compared with.
        QVERIFY(config.ComputeOps(config.script));
        CPropPageMain page;
        page.m_config = &config;
        page.m_profileFolder = folder;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto* profiles = page.findChild<QComboBox*>("profiles");

        // The dialog: each run types the next answer; "" cancels.
        QStringList answers;
        QStringList shownNames;
        QStringList refusals;
        // Takes the place of running the dialog modally: shows it, plays the prepared answers and
        // returns its result. The overwrite question can make the page call this more than once
        // for one click on Save.
        page.m_runSaveAs = [&](CSaveAs& dialog) {
            dialog.m_showRefusal = [&](const QString& text) { refusals << text; };
            dialog.show();
            shownNames << dialog.NameField()->text();
            for (;;) {
                // A null QString presses Cancel, while "" is typed as an empty name. Running out
                // of answers cancels too, so the loop cannot go on for ever.
                if (answers.isEmpty() || answers.first().isNull()) {
                    if (!answers.isEmpty())
                        answers.removeFirst();
                    dialog.reject();
                    break;
                }
                const QString name = answers.takeFirst();
                // Typed as a whole: the test types control characters no keyboard sends.
                dialog.NameField()->setText(name);
                dialog.OkButton()->click();
                if (!dialog.isVisible())
                    break;  // accepted; a refused name leaves it open for the next answer
            }
            return dialog.result();
        };
        QList<bool> overwriteAnswers;
        int questions = 0;
        // A question with another text, or one for which no answer was prepared, gets No, so an
        // unexpected question cannot overwrite a file.
        page.m_askOverwrite = [&](const QString& text) {
            ++questions;
            if (text != vantormodular::VantorString(219))
                return false;
            return overwriteAnswers.isEmpty() ? false : overwriteAnswers.takeFirst();
        };

        // A new name: saved, listed and selected; the file reads back as the script.
        answers = QStringList{"Big room"};
        page.findChild<QAbstractButton*>("save")->click();
        CVantorScript saved;
        QVERIFY(LoadScript(folder + "/Big room.txt", saved));
        QVERIFY(saved == config.script);
        QCOMPARE(profiles->currentText(), QString("Big room"));
        QVERIFY(Items(profiles).contains("kept"));

        // An existing name: No runs the dialog again with the name typed last; Cancel then ends
        // without saving.
        shownNames.clear();
        answers = QStringList{"kept", QString()};
        overwriteAnswers = {false};
        page.findChild<QAbstractButton*>("save")->click();
        // One question in total so far: saving under the new name "Big room" must not have asked.
        QCOMPARE(questions, 1);
        // The first run opens with the name saved before, the second with the name for which the
        // overwrite was refused.
        QCOMPARE(shownNames, QStringList({"Big room", "kept"}));
        QCOMPARE(ReadAll(folder + "/kept.txt"), QByteArray("hmove 1\n"));
        // Yes overwrites.
        answers = QStringList{"kept"};
        overwriteAnswers = {true};
        page.findChild<QAbstractButton*>("save")->click();
        // The assignment empties saved before loading, so that operations left from the first file
        // cannot make the comparison succeed.
        QVERIFY(LoadScript(folder + "/kept.txt", saved = CVantorScript()));
        QVERIFY(saved == config.script);

        // Refused names: a message each, the dialog stays open, nothing is written.
        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // Six names are typed: an empty one, one with a separator, two ending in dots, one with a
        // zero character and one with a tab. The null string at the end cancels the dialog that is
        // still open, hence six refusals.
        answers = QStringList{"", "a/b", "..", "up..", QString("nul") + QChar(0) + "x", "tab\there", QString()};
        refusals.clear();
        page.findChild<QAbstractButton*>("save")->click();
        QCOMPARE(refusals.size(), 6);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), entries);

        // A profile that cannot be written is reported, and the list is not refreshed.
        QStringList errors;
        page.m_showError = [&](const QString& text) { errors << text; };
        // A folder in the place of the file makes the write fail. As the name exists, the
        // overwrite question comes first and has to be answered with Yes.
        QVERIFY(QDir().mkpath(folder + "/blocked.txt"));
        answers = QStringList{"blocked"};
        overwriteAnswers = {true};
        page.findChild<QAbstractButton*>("save")->click();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains("blocked"), qPrintable(errors.first()));
        // The same text must appear in the error box and in the page's messages.
        QVERIFY(page.MessageText().contains(errors.first()));
    }

    // The save-as dialog's OK: enabled when it opens, even empty; then exactly while it holds text.
    void saveAsDialog()
    {
        CSaveAs dialog;
        dialog.m_name = QString();
        dialog.show();
        QVERIFY(dialog.OkButton()->isEnabled());
        QTest::keyClicks(dialog.NameField(), "x");
        QVERIFY(dialog.OkButton()->isEnabled());
        // Deleting the last character leaves the field as empty as it was at the start, but now OK
        // must be off.
        QTest::keyClick(dialog.NameField(), Qt::Key_Backspace);
        QVERIFY(!dialog.OkButton()->isEnabled());
        QTest::keyClicks(dialog.NameField(), "Garden");
        dialog.OkButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.m_name, QString("Garden"));
    }

    // ---- broken hibernation files ----------------------------------------------------------------
    void brokenHibernationFiles_data()
    {
        // The kind selects how the test builds the hibernation file; the row's name is for the
        // report.
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("empty") << "empty";
        QTest::newRow("three bytes") << "short";
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("foreign") << "foreign";
        QTest::newRow("index beyond the script") << "beyond";
        QTest::newRow("a folder") << "folder";
    }
    void brokenHibernationFiles()
    {
        QFETCH(QString, kind);

        simhead::SimulatedHead head;
        std::string error;
        QVERIFY2(simhead::ConfigureHead(head, "control module on 0, drive on 1, drive on 2", &error), error.c_str());
        QVERIFY2(head.Start(&error), error.c_str());
        // From here on COM88 leads to the simulated head, for the enclosure that makes the good
        // block and for the page's own.
        platform::RegisterSerialPortPath(kCom, head.PortPath());
        // Its destructor takes the port out of the map on each way out, including the early return
        // of a failed QVERIFY. Being declared after the head, it runs before the head is
        // destroyed.
        struct Unregister {
            ~Unregister() { platform::UnregisterSerialPortPath(kCom); }
        } unregister;

        // A good block of this head, to be spoilt.
        QByteArray good;
        {
            // This enclosure lives in a block of its own, so it is gone before the page opens the
            // same port.
            CTrelixEnclosure enclosure;
            QVERIFY(enclosure.SetMaxDeviceID(2));
            QVERIFY(enclosure.Init(kCom));
            MemBlockDesc block;
            QVERIFY(enclosure.Hibernate(&block));
            // Copied into a QByteArray, because the block's memory is freed by Delete() in the
            // next statement.
            good = QByteArray(reinterpret_cast<const char*>(block.m_pData), static_cast<int>(block.m_nLength));
            block.Delete();
        }
        // The file holds the bus's block followed by the index of the operation, four bytes with
        // the lowest first: 6 becomes 06 00 00 00.
        auto withIndex = [](QByteArray block, quint32 index) {
            for (int i = 0; i < 4; ++i)
                block.append(char((index >> (8 * i)) & 0xFF));
            return block;
        };
        const QString file = Path("recording.hib");
        QByteArray content;
        // "truncated" keeps N - 6 of the N + 4 bytes, so the index and the block's last six bytes
        // are lost. "beyond" has an intact block, but the script below has six operations with
        // indexes 0 to 5, so 6 points just past the end. For "missing" and "folder" the content
        // stays unused.
        if (kind == "empty")
            content = "";
        else if (kind == "short")
            content = QByteArray("\x01\x00\x00", 3);
        else if (kind == "truncated")
            content = withIndex(good, 1).left(good.size() - 6);
        else if (kind == "foreign")
            content = withIndex(QByteArray("PK\x03\x04 not a bus at all, but long enough"), 1);
        else if (kind == "beyond")
            content = withIndex(good, 6);
        if (kind == "folder")
            QVERIFY(QDir().mkpath(file));
        else if (kind != "missing")
            Write(file, content);

        CVantorConfig config;
        config.comPort = kCom;
        config.maxDeviceId = 2;
        // The flag and the file name together make the page try to resume instead of starting the
        // bus as usual.
        config.hibernated = true;
        config.hibernationFile = file.toStdString();
        config.assembly.busIdHorizontal = 1;
        config.assembly.busIdVertical = 2;
        for (const char* line : {"hmove 0", "wait idle", "preshot", "shot", "release", "hmove 90"})
            QVERIFY(config.script.AddOpFromString(line));
        CTrelixEnclosure enclosure;
        CPropPageMain page;  // outlives the sheet, which gives its pages back
        CVantorModularSheet sheet("VANTORmodular", nullptr, 0);
        page.m_enclosure = &enclosure;
        page.m_config = &config;
        sheet.AddPage(&page);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        // A normal bus start on the configured port, with a message; the file is left alone.
        QTRY_VERIFY_WITH_TIMEOUT(page.MessageText().contains(vantormodular::VantorString(203)), kDeadlineMs);
        const QString text = page.MessageText();
        // Both messages must be there: 225 for the attempt to resume and 201 for the normal start
        // that follows it.
        QVERIFY2(text.contains(vantormodular::VantorString(225)), qPrintable(text));
        QVERIFY2(text.contains(file), qPrintable(text));
        QVERIFY2(text.contains(vantormodular::VantorString(201)), qPrintable(text));
        // Text 216 would mean that a recording was taken up or interrupted, which a spoilt file
        // must not bring about.
        QVERIFY2(!text.contains(vantormodular::VantorString(216)), qPrintable(text));
        QVERIFY(enclosure.IsReady());
        QCOMPARE(int(enclosure.GetCOM_nr()), int(kCom));
        QVERIFY(!config.hibernated);  // cleared once the bus was up
        QVERIFY(!page.m_state.m_paused);
        QVERIFY(!page.Worker().IsRunning());
        if (kind == "missing")
            QVERIFY(!QFile::exists(file));
        else if (kind != "folder")
            QCOMPARE(ReadAll(file), content);
        page.ShutdownBus();
        // Closing must not set the flag again, since no recording was running that could be
        // hibernated.
        QVERIFY(!config.hibernated);
    }
};

// Creates the QApplication that the widgets need and runs the private slots as tests, once for
// each row where a slot with the ending _data supplies rows.
QTEST_MAIN(TestAutoPage)
#include "tst_autopage.moc"

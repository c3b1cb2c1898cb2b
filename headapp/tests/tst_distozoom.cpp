// The Disto and Z pages on a simulated head with a metric module and a zoom drive, and the Man
// page's zoom slider over the chosen lens: the distance texts for readings, offsets and scales;
// the lens list, the information text, the error box and the zoom drive's commands.
#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixEnclosure.h"
#include "headapp/PropPageLaser.h"
#include "headapp/PropPageRemote.h"
#include "headapp/PropPageZoom.h"
#include "headapp/VantorModularSheet.h"
#include "headapp/tests/VantorTestSupport.h"
#include "platform/stream.h"
#include "platform/portmap.h"
#include "tools/simhead/headdescription.h"
#include "tools/simhead/lasermodule.h"
#include "tools/simhead/module.h"
#include "tools/simhead/simulatedhead.h"
#include "vantorsettings/VantorConfig.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using vantortest::Received;
using vantortest::Write;

namespace {

// Stands for the simulated head's port: it is tied to the head's path in initTestCase, handed to
// AutoInit, and released in cleanupTestCase. All three must use the same number.
constexpr unsigned char kCom = 93;
// An upper limit for each wait; a wait ends as soon as its condition holds, so a large value costs
// time only when something fails.
constexpr int kDeadlineMs = 60000;
// This bus id and the next must agree with the text "metric on 3, drive on 6" that configures the
// head.
constexpr int kLaser = 3;
constexpr int kZoom = 6;

// Each marker pairs a focal length with a drive angle: 50 mm lies at 62.5 degrees. The expected
// information text and the slider range of 2400 to 7000 are derived from these lines, so they
// change together.
const QByteArray kStandardZoom = "text1 = \"Zoom 24-70 mm\"\ntext2 = \"f/2.8\"\nmarkers {\n    24  12.5\n    50  62.5\n"
                                 "    70  112.5\n}\n";

}  // namespace

// One simulated head and one enclosure serve all the tests, so each test has to leave the modules
// idle and without a set error for the next.
class TestDistoZoom : public QObject {
    Q_OBJECT

    simhead::SimulatedHead m_head;
    // Declared after m_head, so even without cleanupTestCase it is destroyed while the head still
    // exists.
    std::unique_ptr<CTrelixEnclosure> m_enclosure;
    QTemporaryDir m_folder;

    // Looks the module up by bus id at each call. Callers use the result unchecked, which relies
    // on initTestCase having put a metric module at 3.
    simhead::MetricModule* Metric() { return m_head.FindModuleAs<simhead::MetricModule>(kLaser); }
    // Waits until the meter's driver is idle, asking the module for its busy state meanwhile as
    // hosts do: the iris command of the set-up keeps it busy until the module reports the iris
    // still.
    bool WaitForLaserIdle()
    {
        // Idle takes two conditions: the last known status is not busy, and no command is still
        // queued. Testing the status alone would miss a command that has yet to be sent. qWaitFor
        // runs the event loop between polls.
        return QTest::qWaitFor([this] {
            CTrelixDevice* device = m_enclosure->GetDeviceByBusID(kLaser, false);
            if (device && !device->GetStatusBusy() && device->SendQueueCount() == 0)
                return true;
            // A device that is not there yet counts as not idle, and the polling goes on until the
            // deadline.
            if (device)
                device->UpdateStatusBusy();
            return false;
        }, kDeadlineMs);
    }

private slots:
    // The order matters: the head runs before its path is registered, and the path is registered
    // before AutoInit is given the port number.
    void initTestCase()
    {
        std::string error;
        QVERIFY2(simhead::ConfigureHead(m_head, "metric on 3, drive on 6", &error), error.c_str());
        QVERIFY2(m_head.Start(&error), error.c_str());
        platform::RegisterSerialPortPath(kCom, m_head.PortPath());
        m_enclosure = std::make_unique<CTrelixEnclosure>();
        // The zoom drive has the highest bus id in use here, so the limit has to reach at least
        // that far.
        QVERIFY(m_enclosure->SetMaxDeviceID(kZoom));
        QVERIFY(m_enclosure->AutoInit(kCom));
        QVERIFY(QTest::qWaitFor([this] { return vantortest::KnowsModules(*m_enclosure, {kLaser, kZoom}); }, kDeadlineMs));
        // The rangefinder is set up once the metric module's driver is loaded.
        QVERIFY(QTest::qWaitFor([this] {
            // The list is copied first, so begin and end belong to the same container while the
            // module may be logging further commands.
            const auto commands = Metric()->RangefinderCommands();
            return std::find(commands.begin(), commands.end(), "OF0") != commands.end();
        }, kDeadlineMs));
        // Seeing OF0 does not mean the driver has finished, so the tests start from an idle meter.
        QVERIFY(WaitForLaserIdle());
        QVERIFY(m_folder.isValid());
    }
    void cleanupTestCase()
    {
        // The enclosure goes first, so nothing is using the port number when it is unregistered.
        m_enclosure.reset();
        platform::UnregisterSerialPortPath(kCom);
    }

    // The number shown is (metres * 100 - offset) * scale. For 8.505 with offset 50.5 and scale 2
    // that is (850.5 - 50.5) * 2 = 1600.0.
    void distanceTexts_data()
    {
        QTest::addColumn<int>("busId");
        QTest::addColumn<double>("metres");
        QTest::addColumn<int>("meterError");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << kLaser << 8.505 << 0 << 0.0 << 1.0 << "850.5 mm";
        QTest::newRow("offset and factor") << kLaser << 8.505 << 0 << 50.5 << 2.0 << "1600.0 mm";
        QTest::newRow("negative after the offset") << kLaser << 1.0 << 0 << 150.0 << 1.0 << "-50.0 mm";
        // (200 - 200) * 3 is 0, and a result of zero is shown as an error, while the negative
        // result of the row above is a valid text.
        QTest::newRow("reading equal to the offset") << kLaser << 2.0 << 0 << 200.0 << 3.0 << "error";
        QTest::newRow("meter error") << kLaser << 2.0 << 15 << 0.0 << 1.0 << "error";
        // The meter's error has to win before the arithmetic: a failed reading taken as 0 would
        // come out as (0 - 50) * 2 = -100 and look like a distance.
        QTest::newRow("meter error with offset") << kLaser << 2.0 << 15 << 50.0 << 2.0 << "error";
        // A device does answer at this bus id, but it is no meter, so finding something there is
        // not enough.
        QTest::newRow("a drive at the bus id") << kZoom << 2.0 << 0 << 0.0 << 1.0 << "error";
        QTest::newRow("nothing at the bus id") << 9 << 2.0 << 0 << 0.0 << 1.0 << "error";
    }
    void distanceTexts()
    {
        QFETCH(int, busId);
        QFETCH(double, metres);
        QFETCH(int, meterError);
        QFETCH(double, offset);
        QFETCH(double, scale);
        QFETCH(QString, shown);
        CVantorConfig config;
        config.assembly.busIdLaser = busId;
        config.assembly.laserOffset = offset;
        config.assembly.laserScale = scale;
        // Declared after the settings it points to, so the page is destroyed first.
        CPropPageLaser page;
        page.m_config = &config;
        page.m_enclosure = m_enclosure.get();
        Metric()->SetDistance(metres);
        Metric()->SetMeasureError(meterError);
        // The new distance and error take effect with the next measurement; an idle driver lets
        // the click start it straight away.
        QVERIFY(WaitForLaserIdle());
        // The module's counter runs on through all rows, so the checks below use the difference.
        const int before = Metric()->Measurements();
        // The text is compared right after the click, so the page has to finish the whole
        // measurement before the click returns.
        QTest::mouseClick(page.findChild<QAbstractButton*>(QStringLiteral("get")), Qt::LeftButton);
        QCOMPARE(page.findChild<QLineEdit*>(QStringLiteral("distance"))->text(), shown);
        if (busId == kLaser) {
            // Exactly one measurement per click, also in the rows where the meter reports an
            // error.
            QCOMPARE(Metric()->Measurements(), before + 1);
            QTRY_VERIFY_WITH_TIMEOUT(Metric()->LaserOn(), kDeadlineMs);
        } else {
            // A wrong bus id must not make the page fall back on the meter at 3.
            QCOMPARE(Metric()->Measurements(), before);
        }
        // The module is shared, so an error left set would reach later tests.
        Metric()->SetMeasureError(0);
    }

    // With neither settings nor an enclosure set, the button must still answer with the error text
    // instead of using the unset pointers.
    void noSettingsShowError()
    {
        CPropPageLaser page;
        QTest::mouseClick(page.findChild<QAbstractButton*>(QStringLiteral("get")), Qt::LeftButton);
        QCOMPARE(page.findChild<QLineEdit*>(QStringLiteral("distance"))->text(), QStringLiteral("error"));
    }

    // The list, the information text, and a choice that references the zoom drive.
    void lensListAndChoice()
    {
        // A folder of its own, so the list is not affected by the lens file that manPageZoom
        // writes one level up.
        const QString folder = m_folder.filePath(QStringLiteral("lenses"));
        QVERIFY(QDir().mkpath(folder));
        Write(folder + "/Tele 70-200.lns", "text1 = \"Tele\"\nmarkers {\n    70  0\n    200  90\n}\n");
        Write(folder + "/Standard.lns", kStandardZoom);
        // The same focal length at two angles cannot be loaded. The file is listed all the same,
        // since the list goes by file names, and is refused only when chosen; notes.txt lacks the
        // extension and does not appear.
        Write(folder + "/Broken.lns", "markers {\n    50 10\n    50 20\n}\n");
        Write(folder + "/notes.txt", "not a lens");
        CVantorConfig config;
        config.assembly.busIdZoom = kZoom;
        config.lensName = "Standard";
        QStringList errors;
        CPropPageZoom page;
        page.m_config = &config;
        page.m_enclosure = m_enclosure.get();
        page.m_lensFolder = folder;
        // Collects the texts in place of an error box, so the test can count them and no box waits
        // for a click.
        page.m_showError = [&errors](const QString& text) { errors << text; };
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto* lenses = page.findChild<QComboBox*>(QStringLiteral("lenses"));
        QStringList listed;
        for (int i = 0; i < lenses->count(); ++i)
            listed << lenses->itemText(i);
        // Sorted here, so the test does not depend on the order of the combo box.
        listed.sort();
        QCOMPARE(listed, (QStringList{"Broken", "Standard", "Tele 70-200"}));
        QCOMPARE(lenses->currentText(), QStringLiteral("Standard"));
        // The settings were given just the lens name, so this text also shows that the page loaded
        // the named file itself. Lines end in CR LF, and focal length and angle have two decimals
        // each.
        QCOMPARE(page.InfoText(), QString::fromUtf8("Zoom 24-70 mm\r\nf/2.8\r\nf=24.00mm\t@12.50°\r\nf=50.00mm\t@62.50°\r\n"
                                                    "f=70.00mm\t@112.50°\r\n"));
        QVERIFY(errors.isEmpty());

        // A choice on the page references the drive: a run back by the whole range, the zero.
        const size_t before = m_head.FindModule(kZoom)->Commands().size();
        // Setting the index from code does not emit activated(), which Qt keeps for choices by the
        // user, so the signal is emitted by hand.
        lenses->setCurrentIndex(lenses->findText(QStringLiteral("Tele 70-200")));
        emit lenses->activated(lenses->currentIndex());
        QCOMPARE(config.lensName, std::string("Tele 70-200"));
        // Received looks from the position in before onwards, so commands sent during the set-up
        // cannot satisfy the check.
        QTRY_VERIFY_WITH_TIMEOUT(Received(m_head, kZoom, "G1", before), kDeadlineMs);
        QTRY_VERIFY_WITH_TIMEOUT(Received(m_head, kZoom, "N", before), kDeadlineMs);
        // The file has no text2, and the missing line leaves no blank line behind: the first
        // marker follows the title directly.
        QVERIFY(page.InfoText().startsWith(QStringLiteral("Tele\r\nf=70.00mm")));

        // A file the library refuses: the error box, the name stays, the text from the current
        // values.
        lenses->setCurrentIndex(lenses->findText(QStringLiteral("Broken")));
        emit lenses->activated(lenses->currentIndex());
        QCOMPARE(errors.size(), 1);
        QCOMPARE(config.lensName, std::string("Tele 70-200"));
        // The refused file must not leave half its values behind; the previous lens stays fully in
        // place.
        QVERIFY(page.InfoText().startsWith(QStringLiteral("Tele\r\nf=70.00mm")));
        // A file gone since the list was made.
        page.SelectLens(QStringLiteral("Gone"));
        // The name is in no list entry, so SelectLens is called directly. It reports one more
        // error and again keeps the current lens.
        QCOMPARE(errors.size(), 2);
        QCOMPARE(config.lensName, std::string("Tele 70-200"));
        // The run started by the choice of lens is still under way, and the next test uses the
        // same drive.
        QTRY_VERIFY_WITH_TIMEOUT(!static_cast<CTrelixDeviceDrive*>(m_enclosure->GetDeviceByBusID(kZoom, false))->GetStatusBusy(),
                                 kDeadlineMs);
    }

    // A folder that does not exist has to behave like an empty one. No lens name and no enclosure
    // are set either.
    void missingFolderGivesAnEmptyList()
    {
        CVantorConfig config;
        CPropPageZoom page;
        page.m_config = &config;
        page.m_lensFolder = m_folder.filePath(QStringLiteral("no such folder"));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.findChild<QComboBox*>(QStringLiteral("lenses"))->count(), 0);
    }

    // The Man page's slider over the lens: its range, the focal length text and the zoom drive's
    // moves; a lens without markers leaves an empty range and nothing crashes.
    void manPageZoom()
    {
        const QString path = m_folder.filePath(QStringLiteral("Standard.lns"));
        Write(path, kStandardZoom);
        CVantorConfig config;
        config.assembly.busIdZoom = kZoom;
        DynStream* stream = dyn_fopen(QFile::encodeName(path).constData(), "rb");
        QVERIFY(stream);
        // Here the lens is loaded into the settings directly, so the Man page finds its markers
        // without the Z page taking part.
        QVERIFY(config.LoadLens(stream));
        dyn_fclose(stream);
        CPropPageRemote page;
        page.m_config = &config;
        page.m_enclosure = m_enclosure.get();
        CVantorModularSheet sheet(QStringLiteral("VANTORmodular"), nullptr, 0);
        sheet.AddPage(&page);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        auto* slider = page.findChild<QSlider*>(QStringLiteral("zoom"));
        // The slider counts in hundredths of a millimetre, from the first marker's 24 mm to the
        // last one's 70 mm.
        QCOMPARE(slider->minimum(), 2400);
        QCOMPARE(slider->maximum(), 7000);
        QVERIFY(slider->isVisible());
        // A value off the grid on purpose. Each click goes to the next full hundred in its
        // direction: zoomIn takes 2945 to 2900, then 2800, and zoomOut takes that back to 2900.
        slider->setValue(2945);
        const size_t before = m_head.FindModule(kZoom)->Commands().size();
        QTest::mouseClick(page.findChild<QAbstractButton*>(QStringLiteral("zoomIn")), Qt::LeftButton);
        QCOMPARE(slider->value(), 2900);
        QTest::mouseClick(page.findChild<QAbstractButton*>(QStringLiteral("zoomIn")), Qt::LeftButton);
        QCOMPARE(slider->value(), 2800);
        QTest::mouseClick(page.findChild<QAbstractButton*>(QStringLiteral("zoomOut")), Qt::LeftButton);
        QCOMPARE(slider->value(), 2900);
        // Close to the lower end, 2401 steps to 2400, which is both a full hundred and the
        // minimum.
        slider->setValue(2401);
        QTest::mouseClick(page.findChild<QAbstractButton*>(QStringLiteral("zoomIn")), Qt::LeftButton);
        QCOMPARE(slider->value(), 2400);
        QTest::mouseClick(page.findChild<QAbstractButton*>(QStringLiteral("zoomIn")), Qt::LeftButton);
        QCOMPARE(slider->value(), 2400);  // kept inside the range
        // The same rounding upwards: 2445 becomes 2500, not 2545.
        slider->setValue(2445);
        QTest::mouseClick(page.findChild<QAbstractButton*>(QStringLiteral("zoomOut")), Qt::LeftButton);
        QCOMPARE(slider->value(), 2500);
        // 2400 + 7000 - 2500 = 6900: 69 mm.
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("focalLength"))->text(), QStringLiteral("69.00"));
        QTRY_VERIFY_WITH_TIMEOUT(Received(m_head, kZoom, "G0", before), kDeadlineMs);
        auto* drive = static_cast<CTrelixDeviceDrive*>(m_enclosure->GetDeviceByBusID(kZoom, false));
        // Several clicks have sent several targets, so the check retries until the last one, 69
        // mm, has arrived. The expected angle comes from the settings' own table.
        QTRY_COMPARE_WITH_TIMEOUT(drive->GetTargetAngle(), config.zoomDrive.GetDriveAngle(69.0), kDeadlineMs);
        // The drive has to be still before the table it was positioned by is emptied.
        QTRY_VERIFY_WITH_TIMEOUT(!drive->GetStatusBusy(), kDeadlineMs);

        config.zoomDrive.Clear();
        // Entering the page again makes it read the range from the now empty marker table.
        page.OnSetActive();
        QCOMPARE(slider->minimum(), slider->maximum());
        // Called directly instead of by mouse, so the handlers run whatever state the buttons are
        // in.
        page.OnZoomIn();
        page.OnZoomOut();
    }
};

QTEST_MAIN(TestDistoZoom)
#include "tst_distozoom.moc"

// The simulated camera itself: its session, its answers and fault knobs, and the ptpcamera tool
// that runs on it.
#include "tools/simcamera/simulatedcameracontrol.h"

#include "spindora/camera/TwCameraProperty.h"
#include "spindora/camera/TwPtpCodes.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Registers the enum with Qt's meta-type system, so that a QVariant can hold a Personality.
Q_DECLARE_METATYPE(SimulatedCamera::Personality)

using Personality = SimulatedCamera::Personality;

// Qt Test runs the private slots in order of declaration and calls a test once for each row of the
// _data slot that bears its name. Each test builds its own SimulatedCamera or starts the tool as a
// process, so no session, knob or picture carries over from one test to the next.
class TestSimCamera : public QObject
{
    Q_OBJECT
private slots:
    void session();
    void propertyWrites_data();
    void propertyWrites();
    void standardOperationsOnly();
    void faultKnobs();
    void inflatedDatasetsReadTheSame();
    void picturesDifferByAngle();
    void log();
    void tool_data();
    void tool();
    void secondCaptureKeepsTheFirst_data();
    void secondCaptureKeepsTheFirst();
    void toolRefuses_data();
    void toolRefuses();
    void toolHelpAndList();
};

// Walks one camera through closed, open and closed again, by the raw codes of the PTP standard:
// 0x2001 is OK, 0x2003 Session Not Open and 0x201E Session Already Open.
void TestSimCamera::session()
{
    SimulatedCamera camera(Personality::Generic);
    QByteArray data;
    QCOMPARE(camera.transact(0x1008, {1}, {}, nullptr, &data, 100), quint16(0x2003));
    // GetDeviceInfo is allowed by PTP outside a session, so it succeeds where the object request
    // before it was refused.
    QCOMPARE(camera.transact(0x1001, {}, {}, nullptr, &data, 100000), quint16(0x2001));
    QVERIFY(!data.isEmpty());
    QCOMPARE(camera.transact(0x1002, {}, {}, nullptr, nullptr, 0), quint16(0x2001));
    // The second OpenSession is refused but must leave the first session standing, which the next
    // check confirms.
    QCOMPARE(camera.transact(0x1002, {}, {}, nullptr, nullptr, 0), quint16(0x201E));
    QVERIFY(camera.sessionOpen());
    QCOMPARE(camera.transact(0x1003, {}, {}, nullptr, nullptr, 0), quint16(0x2001));
    QCOMPARE(camera.transact(0x1003, {}, {}, nullptr, nullptr, 0), quint16(0x2003));
    // The data phase is no longer than asked for.
    QCOMPARE(camera.transact(0x1001, {}, {}, nullptr, &data, 10), quint16(0x2001));
    // An exact 10 shows that the cut fell at the limit; the same dataset was asked for with a
    // limit of 100000 above, and the shortened read still answers OK.
    QCOMPARE(data.size(), 10);
}

// Rows pair a property and the raw bytes written to it with the response expected. F-numbers
// travel in hundredths, so 400 is f/4.
void TestSimCamera::propertyWrites_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("response");
    QTest::newRow("allowed") << 0x5007 << writePtpValue(400, 0x0004) << 0x2001;
    // 410 has the right type but is not among the values the camera offers, hence Invalid
    // DevicePropValue and not a format error.
    QTest::newRow("not allowed") << 0x5007 << writePtpValue(410, 0x0004) << 0x201C;
    // The same 400 as in the first row, but encoded as UINT32 (0x0006) and not UINT16 (0x0004):
    // four bytes where the property takes two. The size has to be judged apart from the number.
    QTest::newRow("wrong size") << 0x5007 << writePtpValue(400, 0x0006) << 0x201B;
    QTest::newRow("read-only") << 0x5001 << writePtpValue(50, 0x0002) << 0x200F;
    QTest::newRow("unknown") << 0xD555 << writePtpValue(1, 0x0002) << 0x200A;
    // Strings have a length of their own in PTP, so this row takes the write and the read back
    // through a value that is not a fixed-size integer.
    QTest::newRow("string") << 0x5003 << writePtpString(QStringLiteral("3008x2000")) << 0x2001;
}

void TestSimCamera::propertyWrites()
{
    QFETCH(int, code);
    QFETCH(QByteArray, value);
    QFETCH(int, response);
    SimulatedCamera camera(Personality::Generic);
    camera.transact(0x1002, {}, {}, nullptr, nullptr, 0);
    QCOMPARE(int(camera.transact(0x1016, {quint32(code)}, value, nullptr, nullptr, 0)), response);
    // An accepted write announces itself exactly once, and a refused one must queue nothing, or a
    // host would be told of a change that never happened.
    QCOMPARE(camera.pendingEvents.size(), response == 0x2001 ? 1 : 0);
    if (response == 0x2001) {
        // 0x4006 is DevicePropChanged; its parameter is the code of the property, not the new
        // value, so a host has to read the value itself.
        QCOMPARE(camera.pendingEvents.first(), qMakePair(quint16(0x4006), quint32(code)));
        QByteArray read;
        camera.transact(0x1015, {quint32(code)}, {}, nullptr, &read, 512);
        // Compares raw bytes, so a value stored with another width or byte order would fail even
        // if it meant the same number.
        QCOMPARE(read, value);
    }
}

void TestSimCamera::standardOperationsOnly()
{
    SimulatedCamera camera(Personality::Generic);
    camera.transact(0x1002, {}, {}, nullptr, nullptr, 0);
    // Codes from 0x9000 up are left to vendors by PTP; a generic camera has to answer Operation
    // Not Supported (0x2005) to them, though a session is open.
    for (const quint16 op : {0x90C0, 0x90C7, 0x910F, 0x9127, 0x9201})
        QCOMPARE(camera.transact(op, {}, {}, nullptr, nullptr, 0), quint16(0x2005));
    SimulatedCamera canon(Personality::Canon);
    canon.transact(0x1002, {}, {}, nullptr, nullptr, 0);
    // Vendor operations belong to one personality: the Canon camera refuses 0x90C7 and yet takes
    // 0x910F on the next line.
    QCOMPARE(canon.transact(0x90C7, {}, {}, nullptr, nullptr, 0), quint16(0x2005));
    QCOMPARE(canon.transact(0x910F, {0, 0}, {}, nullptr, nullptr, 0), quint16(0x2001));
    // The object is there because 0x910F took a picture. A failed comparison above leaves the
    // test, so first() is not reached when the operation was refused.
    QCOMPARE(canon.objects.first().name, QStringLiteral("IMG_0001.JPG"));
}

void TestSimCamera::faultKnobs()
{
    SimulatedCamera camera(Personality::Nikon);
    camera.transact(0x1002, {}, {}, nullptr, nullptr, 0);
    // The busy answer is counted down per request: with 2, two reads get 0x2019 (Device Busy) and
    // the third goes through.
    camera.setBusy(0x1015, 2);
    QCOMPARE(camera.transact(0x1015, {0x5007}, {}, nullptr, nullptr, 2), quint16(0x2019));
    QCOMPARE(camera.transact(0x1015, {0x5007}, {}, nullptr, nullptr, 2), quint16(0x2019));
    QCOMPARE(camera.transact(0x1015, {0x5007}, {}, nullptr, nullptr, 2), quint16(0x2001));
    // The read that has just succeeded is repeated unchanged, so the General Error (0x2002) can
    // come from the knob alone.
    camera.setFailure(0x1015, 0x2002);
    QCOMPARE(camera.transact(0x1015, {0x5007}, {}, nullptr, nullptr, 2), quint16(0x2002));
    camera.setFailure(0x1015, 0);
    QByteArray data;
    camera.setTruncation(0x1001, 12);
    camera.transact(0x1001, {}, {}, nullptr, &data, 100000);
    // The limit of the request is 100000, so the 12 bytes are the knob's doing and not the cut
    // that session() tests.
    QCOMPARE(data.size(), 12);
    const quint32 handle = camera.capture();
    // The handle was valid a moment ago. Once its object has vanished, both the object info and
    // the object data must answer Invalid Object Handle (0x2009).
    camera.vanishObject(handle);
    QCOMPARE(camera.transact(0x1008, {handle}, {}, nullptr, &data, 1000), quint16(0x2009));
    QCOMPARE(camera.transact(0x1009, {handle}, {}, nullptr, &data, 1000), quint16(0x2009));
}

// Turns inflation on for the device info, object info and property description, then reads all
// three through SimulatedCameraControl. The parsed values have to come out as they would without
// it.
void TestSimCamera::inflatedDatasetsReadTheSame()
{
    SimulatedCamera device(Personality::Nikon);
    for (const quint16 op : {0x1001, 0x1008, 0x1014})
        device.setInflation(op, 300);
    SimulatedCameraControl camera(&device);
    camera.openSession();
    camera.getDeviceInfo();
    camera.updateProperties();
    QCOMPARE(camera.model(), QStringLiteral("D750"));
    QCOMPARE(camera.serialNumber(), QStringLiteral("SIM0001"));
    QCOMPARE(camera.captureMode, 2);
    QCOMPARE(camera.apertureProperty()->allowedValues, (QList<QVariant>{280, 400, 560, 800}));
    const quint32 handle = device.capture();
    QCOMPARE(camera.fileName(handle), QStringLiteral("DSC_0001.JPG"));
    // Compares the reported size with the data the device holds, so the expected number need not
    // follow changes to the picture.
    QCOMPARE(camera.objectSize(handle), qint64(device.objects.value(handle).data.size()));
    camera.closeSession();
    // No event loop runs in this test, so objects handed to deleteLater would otherwise outlive
    // it. Their deletion is delivered here, while the camera and the device still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestSimCamera::picturesDifferByAngle()
{
    SimulatedCamera camera(Personality::Generic);
    const QImage up = QImage::fromData(camera.makePicture(0, 320, 240), "JPEG");
    const QImage right = QImage::fromData(camera.makePicture(90, 320, 240), "JPEG");
    QCOMPARE(up.size(), QSize(320, 240));
    // The mark's tip lies above the centre at 0 degrees and right of it at 90.
    const auto bright = [](const QImage& image, int x, int y) { return qRed(image.pixel(x, y)) > 200; };
    // The centre is (160, 120), so (160, 30) lies 90 pixels above it and (256, 120) 96 to its
    // right. Testing both points in both pictures shows that the mark turned, not merely that
    // something is bright.
    QVERIFY(bright(up, 160, 30));
    QVERIFY(!bright(up, 256, 120));
    QVERIFY(bright(right, 256, 120));
    QVERIFY(!bright(right, 160, 30));
    // FF D8 opens a JPEG and FF E1 is the APP1 segment, where Exif data is kept, so that segment
    // has to come first.
    QVERIFY(camera.makePicture(0, 160, 120).startsWith("\xFF\xD8\xFF\xE1"));
}

void TestSimCamera::log()
{
    SimulatedCamera device(Personality::Generic);
    SimulatedCameraControl camera(&device);
    camera.openSession();
    camera.takePicture();
    // One entry for OpenSession and one for the capture; an extra request from the control would
    // show up here.
    QCOMPARE(device.log.size(), 2);
    QCOMPARE(device.log.at(1).operation, quint16(0x100E));
    QCOMPARE(device.log.at(1).parameters, (QList<quint32>{0, 0}));
    QCOMPARE(device.logText().split(QLatin1Char('\n')).last(), QStringLiteral("100e InitiateCapture(0x0,0x0) out 0 in 0 -> OK"));
}

// The picture named is one of the two that --count 2 takes: the first for the generic camera, the
// second for the others.
void TestSimCamera::tool_data()
{
    QTest::addColumn<QString>("personality");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("setting");
    QTest::newRow("generic") << "--generic" << "PICT0001.JPG" << "F-Number: 5.6 (writable) [2.8, 4, 5.6, 8]";
    QTest::newRow("nikon") << "--nikon" << "DSC_0002.JPG" << "ExposureIndicateStatus: -0.5 EV (read-only)";
    QTest::newRow("canon") << "--canon" << "IMG_0002.JPG" << "ExposureTime: 1/500 s (writable)";
}

void TestSimCamera::tool()
{
    QFETCH(QString, personality);
    QFETCH(QString, picture);
    QFETCH(QString, setting);
    QTemporaryDir dir;
    QProcess process;
    process.start(QStringLiteral(PTPCAMERA_PATH), {personality, QStringLiteral("--capture"), dir.path(),
                                                   QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--log")});
    // Allows two minutes. On a failure the test returns and the QProcess destructor kills a tool
    // that is still running.
    QVERIFY(process.waitForFinished(120000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(out.contains(setting), qPrintable(out));
    QVERIFY2(QFileInfo::exists(dir.filePath(picture)), qPrintable(out));
    QVERIFY(out.contains(QLatin1String("1002 OpenSession() out 0 in 0 -> OK")));
}

namespace {

// The exit code stays -1 when the tool did not start, crashed or ran out of time, so no test that
// expects 0, 1 or 2 can pass by accident.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(PTPCAMERA_PATH), arguments);
    ToolRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// File name to contents of the files in folder.
QMap<QString, QByteArray> folderContents(const QString& folder)
{
    QMap<QString, QByteArray> contents;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
        QFile file(info.absoluteFilePath());
        // A file that cannot be opened is left out of the map, so the callers' checks on the
        // number of files notice it.
        if (file.open(QIODevice::ReadOnly))
            contents.insert(info.fileName(), file.readAll());
    }
    return contents;
}

} // namespace

void TestSimCamera::secondCaptureKeepsTheFirst_data()
{
    QTest::addColumn<QString>("personality");
    QTest::newRow("generic: pictures fetched by hand") << "--generic";
    QTest::newRow("nikon: pictures announced from SDRAM") << "--nikon";
}

// The simulated camera counts its pictures from the same number in every run: the second run's
// pictures get names of their own beside the first run's, which stay as they were.
void TestSimCamera::secondCaptureKeepsTheFirst()
{
    QFETCH(QString, personality);
    QTemporaryDir dir;
    const QStringList arguments{personality, QStringLiteral("--capture"), dir.path(), QStringLiteral("--count"),
                                QStringLiteral("2")};
    const ToolRun first = runTool(arguments);
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    const QMap<QString, QByteArray> firstFiles = folderContents(dir.path());
    QCOMPARE(firstFiles.size(), 2);
    // The other angle gives the second run different pictures, so a first file that was
    // overwritten would show in its contents.
    const ToolRun second = runTool(arguments + QStringList{QStringLiteral("--angle"), QStringLiteral("90")});
    QVERIFY2(second.exitCode == 0, qPrintable(second.err));
    const QMap<QString, QByteArray> files = folderContents(dir.path());
    // Two files of each run; fewer would mean that a name was used again.
    QCOMPARE(files.size(), 4);
    for (auto it = firstFiles.cbegin(); it != firstFiles.cend(); ++it)
        QVERIFY2(files.value(it.key()) == it.value(), qPrintable(it.key()));
    // Each picture of the second run is named where it was saved.
    for (const QString& name : files.keys()) {
        if (!firstFiles.contains(name))
            QVERIFY2(second.out.contains(dir.filePath(name)), qPrintable(second.out));
    }
}

// Exit code 2 goes with arguments the tool cannot accept, 1 with a run that fails. "%D" stands for
// the temporary folder, which exists only once the test runs.
void TestSimCamera::toolRefuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::newRow("count that is no number") << QStringList{"--count", "abc", "--capture", "%D/p"} << 2 << "--count";
    QTest::newRow("count of none") << QStringList{"--count", "0", "--capture", "%D/p"} << 2 << "--count";
    QTest::newRow("angle that is no number") << QStringList{"--angle", "right"} << 2 << "--angle";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "Unknown option 'bogus'";
    QTest::newRow("stray argument") << QStringList{"pictures"} << 2 << "pictures";
    QTest::newRow("folder that cannot be made") << QStringList{"--capture", "%D/file/p"} << 1 << "%D/file/p";
    QTest::newRow("folder without a name") << QStringList{"--capture", ""} << 2 << "--capture needs a folder";
}

void TestSimCamera::toolRefuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QTemporaryDir dir;
    // A file where a folder would have to be made.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (QString& argument : arguments)
        argument.replace(QLatin1String("%D"), dir.path());
    error.replace(QLatin1String("%D"), dir.path());
    const ToolRun run = runTool(arguments);
    QVERIFY2(run.exitCode == exitCode, qPrintable(QStringLiteral("exit %1\n%2").arg(run.exitCode).arg(run.err)));
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
    // Nothing was taken, and no folder made.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("p"))));
    QVERIFY(!run.out.contains(QLatin1String("Saved ")));
}

void TestSimCamera::toolHelpAndList()
{
    const ToolRun help = runTool({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.out.contains(QLatin1String("--capture")), qPrintable(help.out));
    const ToolRun version = runTool({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QVERIFY(version.out.startsWith(QLatin1String("ptpcamera")));
    // The cameras on USB: a line each, or when there is none (as on a build machine) a failure
    // that says so.
    const ToolRun list = runTool({QStringLiteral("--list")});
    // Passes with or without a camera attached, but a failure must keep its message on the error
    // stream and leave standard output empty.
    if (list.exitCode == 0) {
        QVERIFY2(!list.out.trimmed().isEmpty(), "--list found no camera and said nothing");
    } else {
        QCOMPARE(list.exitCode, 1);
        QVERIFY2(list.err.startsWith(QLatin1String("error: ")), qPrintable(list.err));
        QVERIFY(list.out.isEmpty());
    }
}

// Creates main() with the application object that the deferred deletion above relies on. The
// include after it is needed because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSimCamera)
#include "tst_simcamera.moc"

// The PTP driver against the simulated camera: the transactions it makes, compared with what the
// driver is meant to send, and what reaches its signals.
#include "CameraTestSupport.h"
#include "ToolAvailability.h"

#include "spindora/camera/TwPtpCameraProperty.h"
#include "spindora/camera/TwPtpCodes.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Lets the enum travel in a QVariant, which the Personality columns of the test tables need. It
// has to stand at global scope, ahead of the first use in addColumn or QFETCH.
Q_DECLARE_METATYPE(SimulatedCamera::Personality)

class TestPtpDriver : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void connectOrder_data();
    void connectOrder();
    void captureMode_data();
    void captureMode();
    void openSessionFailureIsReported_data();
    void openSessionFailureIsReported();
    void modesWithoutEventsSaySo_data();
    void modesWithoutEventsSaySo();
    void eventsStartDownloads();
    void eventListLongerThanItsData();
    void pollWithoutSessionSendsNothing();
    void downloadedBytesAreTheCamerasBytes();
    void downloadFailures_data();
    void downloadFailures();
    void objectInfoOnlyOnSuccess();
    void longFileNameComesBackWhole();
    void objectTooLargeIsRefused();
    void shutter_data();
    void shutter();
    void shutterWithoutTransport();
    void nikonLiveView();
    void nikonLiveViewProhibited();
    void liveViewReadyLoopIsBounded();
    void liveViewFrameOffsets_data();
    void liveViewFrameOffsets();
    void canonLiveView();
    void focus_data();
    void focus();
    void busy();
    void shootToRam_data();
    void shootToRam();
    void d200ReadOnly_data();
    void d200ReadOnly();
    void cameraChangeReachesSignalsWithoutEcho();
    void userChangeReachesCameraWithoutEcho();
    void getters();
    void commandsAreFreed();
};

// Qt Test calls this after each row as well as after each plain test. No event loop runs between
// tests, so objects waiting for a deferred delete would otherwise pile up from one row to the
// next.
void TestPtpDriver::cleanup()
{
    processDeferredDeletes();
}

void TestPtpDriver::connectOrder_data()
{
    QTest::addColumn<Personality>("personality");
    QTest::addColumn<int>("mode");
    QTest::newRow("generic") << Personality::Generic << 0;
    QTest::newRow("nikon") << Personality::Nikon << 2;
    QTest::newRow("canon") << Personality::Canon << 1;
}

// The expected log is built from the simulated camera's own property table, so a property added to
// the simulation lengthens both sides. An entry is the operation code in hex, followed by its
// parameters in brackets when it has any.
void TestPtpDriver::connectOrder()
{
    QFETCH(Personality, personality);
    QFETCH(int, mode);
    SimulatedRig rig(personality);
    rig.connectCamera();
    // The session is opened first (0x1002), then the device information is read twice (0x1001).
    QStringList expected{"1002", "1001", "1001"};
    QList<quint16> listed;
    // 0xD1B0 is in a simulated property table, but the driver is not expected to describe it or
    // make a property object for it, so it is left out of the list and of the size check below.
    for (const auto& p : rig.device.properties)
        if (p.code != 0xD1B0)
            listed << p.code;
    // For each property the description (0x1014) is followed at once by the value (0x1015), in the
    // order of the device's table.
    for (const quint16 code : listed)
        expected << QStringLiteral("1014(%1)").arg(code, 0, 16) << QStringLiteral("1015(%1)").arg(code, 0, 16);
    // These two codes are read even when the camera does not list them, by value only and after
    // all the listed ones. The camera may answer such a probe with an error, which the loop over
    // the log allows for.
    for (const quint16 code : {0xD1B1, 0xD10A})
        if (!listed.contains(code))
            expected << QStringLiteral("1015(%1)").arg(code, 0, 16);
    QCOMPARE(rig.since(0), expected);
    QCOMPARE(rig.camera.captureMode, mode);
    QCOMPARE(rig.camera.model(), rig.device.model);
    QCOMPARE(rig.camera.manufacturer(), rig.device.manufacturer);
    QCOMPARE(rig.camera.serialNumber(), QStringLiteral("SIM0001"));
    QCOMPARE(rig.camera.deviceVersion(), QStringLiteral("V1.00"));
    QCOMPARE(rig.camera.properties.size(), listed.size());
    QCOMPARE(rig.camera.driverName(), QStringLiteral("PTP"));
    // Every log entry answered OK except the probes of codes the camera does not have.
    for (const auto& t : rig.device.log)
        QVERIFY(t.response == 0x2001 || (t.operation == 0x1015 && !listed.contains(quint16(t.parameters.value(0)))));
    rig.camera.closeSession();
    // Closing the session must also drop the property objects, not just tell the camera.
    QVERIFY(rig.camera.properties.isEmpty());
    QVERIFY(!rig.device.sessionOpen());
}

void TestPtpDriver::captureMode_data()
{
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QList<int>>("extraOperations");
    QTest::addColumn<int>("mode");
    QTest::newRow("nothing known") << "Generic" << QList<int>{} << 0;
    QTest::newRow("remote release listed") << "Generic" << QList<int>{0x910F} << 1;
    QTest::newRow("SDRAM capture listed") << "Generic" << QList<int>{0x90C0} << 2;
    // The operation list is walked in order and the last code that means something decides: 0x910F
    // gives 1, then 0x90C0 replaces it with 2. The next row turns the order round and gets 1.
    QTest::newRow("later code wins, SDRAM") << "Generic" << QList<int>{0x910F, 0x90C0} << 2;
    QTest::newRow("later code wins, release") << "Generic" << QList<int>{0x90C0, 0x910F} << 1;
    QTest::newRow("Nikon in any case") << "nIKON corp" << QList<int>{} << 2;
    // The maker's name outranks the operation list: 0x90C0 alone would give 2, as in the SDRAM
    // row.
    QTest::newRow("Canon beats the SDRAM code") << "CANON inc" << QList<int>{0x90C0} << 1;
    QTest::newRow("Nikon beats the release code") << "Nikon" << QList<int>{0x910F} << 2;
    // The name has to begin with the maker; finding it further on does not count, so the mode
    // stays 0.
    QTest::newRow("Nikon inside the name only") << "Sold by Nikon" << QList<int>{} << 0;
}

void TestPtpDriver::captureMode()
{
    QFETCH(QString, manufacturer);
    QFETCH(QList<int>, extraOperations);
    QFETCH(int, mode);
    SimulatedRig rig(Personality::Generic);
    rig.device.manufacturer = manufacturer;
    for (const int op : extraOperations)
        rig.device.operations << quint16(op);
    // No session is opened here: the capture mode follows from the device information alone.
    rig.camera.getDeviceInfo();
    QCOMPARE(rig.camera.captureMode, mode);
}

void TestPtpDriver::openSessionFailureIsReported_data()
{
    QTest::addColumn<quint16>("response");
    QTest::addColumn<bool>("reported");
    // A response of 0 tells the simulation not to fail, so this row runs the ordinary path.
    QTest::newRow("OK") << quint16(0) << false;
    // 0x201E says that a session is open already, which is as good as success here, so nothing is
    // reported.
    QTest::newRow("already open") << quint16(0x201E) << false;
    QTest::newRow("general error") << quint16(0x2002) << true;
    QTest::newRow("busy") << quint16(0x2019) << true;
}

void TestPtpDriver::openSessionFailureIsReported()
{
    QFETCH(quint16, response);
    QFETCH(bool, reported);
    SimulatedRig rig(Personality::Generic);
    rig.device.setFailure(0x1002, response);
    QSignalSpy errors(&rig.camera, &TwCameraControl::errorLog);
    // openSession returns 0 in every row, even when the camera refuses. A caller learns of the
    // failure from errorLog alone.
    QCOMPARE(rig.camera.openSession(), 0);
    QCOMPARE(errors.count(), reported ? 1 : 0);
    if (reported)
        QVERIFY(errors.at(0).at(0).toString().contains(responseName(response)));
}

void TestPtpDriver::modesWithoutEventsSaySo_data()
{
    QTest::addColumn<Personality>("personality");
    QTest::addColumn<bool>("told");
    QTest::newRow("generic") << Personality::Generic << true;
    QTest::newRow("canon") << Personality::Canon << true;
    QTest::newRow("nikon") << Personality::Nikon << false;
}

// Without events the driver cannot learn of new pictures by polling, so the user has to be told
// about the other ways to get them. Both phrases must occur in the same message; one message for
// each would leave found false.
void TestPtpDriver::modesWithoutEventsSaySo()
{
    QFETCH(Personality, personality);
    QFETCH(bool, told);
    SimulatedRig rig(personality);
    // The spy has to exist before connectCamera, since the messages are sent while connecting.
    QSignalSpy messages(&rig.camera, &TwCameraControl::messageLog);
    rig.connectCamera();
    bool found = false;
    for (const auto& m : messages)
        found = found || (m.at(0).toString().contains(QLatin1String("watched folder"))
                          && m.at(0).toString().contains(QLatin1String("by hand")));
    QCOMPARE(found, told);
    QVERIFY(messages.at(0).at(0).toString().startsWith(QLatin1String("Model: ")));
}

void TestPtpDriver::eventsStartDownloads()
{
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    QSignalSpy images(&rig.camera, &TwCameraControl::newImage);
    QSignalSpy notified(&rig.camera, &TwCameraControl::newImageNotify);
    // Both pictures are taken before the poll, so a single event answer (0x90C7) announces the two
    // together.
    const quint32 first = rig.device.capture();
    const quint32 second = rig.device.capture();
    const int mark = rig.mark();
    rig.camera.pollEvents();
    const QString a = QString::number(first, 16);
    const QString b = QString::number(second, 16);
    // Each picture is finished before the next is begun: object information, the object itself,
    // then the information once more. A change to how downloadImage asks for the name or size
    // shows up here.
    QCOMPARE(rig.since(mark), (QStringList{"90c7", "1008(" + a + ")", "1009(" + a + ")", "1008(" + a + ")",
                                           "1008(" + b + ")", "1009(" + b + ")", "1008(" + b + ")"}));
    QCOMPARE(images.count(), 2);
    QCOMPARE(notified.count(), 2);
    QCOMPARE(images.at(0).at(1).toString(), QStringLiteral("DSC_0001.JPG"));
    QCOMPARE(images.at(1).at(1).toString(), QStringLiteral("DSC_0002.JPG"));
    QCOMPARE(images.at(1).at(0).toByteArray(), rig.device.objects.value(second).data);
    // Announced once, delivered once.
    rig.camera.pollEvents();
    QCOMPARE(images.count(), 2);
}

// The answer is a two-byte count and then six bytes for each event, so the cut at 2 + 6 + 3 = 11
// bytes leaves one whole entry and half of another. The driver has to stop at the data and not at
// the count, or the half entry would be read as an event with a wrong handle.
void TestPtpDriver::eventListLongerThanItsData()
{
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    const quint32 handle = rig.device.capture();
    // One entry and a bit of the next survive; the count still says three.
    rig.device.setTruncation(0x90C7, 2 + 6 + 3);
    QSignalSpy images(&rig.camera, &TwCameraControl::newImage);
    rig.camera.pollEvents();
    QCOMPARE(images.count(), 1);
    QCOMPARE(images.at(0).at(0).toByteArray(), rig.device.objects.value(handle).data);
}

// Knowing the capture mode is not enough to poll. The mode is 2 as soon as the device information
// is read, so only the check for an open session keeps pollEvents silent before connecting and
// after closing.
void TestPtpDriver::pollWithoutSessionSendsNothing()
{
    SimulatedRig rig(Personality::Nikon);
    rig.camera.getDeviceInfo();   // as the camera list does when it finds a camera
    QCOMPARE(rig.camera.captureMode, 2);
    const int mark = rig.mark();
    rig.camera.pollEvents();
    rig.connectCamera();
    rig.camera.closeSession();
    const int closed = rig.mark();
    rig.camera.pollEvents();
    // This stretch of the log starts before the first poll and runs past the second, so it covers
    // both at once.
    QCOMPARE(rig.since(mark).filter(QStringLiteral("90c7")).size(), 0);
    QCOMPARE(rig.mark(), closed);
}

void TestPtpDriver::downloadedBytesAreTheCamerasBytes()
{
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    QVERIFY(rig.camera.setShootToRam(true));
    // Set before the shutter, because the angle becomes part of the picture's metadata: exiftool
    // has to find "mark 45" at the end.
    rig.device.setMarkAngle(45);
    QSignalSpy images(&rig.camera, &TwCameraControl::newImage);
    QCOMPARE(rig.camera.takePicture(), 0);
    // The picture arrives after takePicture has returned. The macro runs the event loop while it
    // waits, up to ten seconds, and the test makes no pollEvents call of its own.
    QTRY_COMPARE_WITH_TIMEOUT(images.count(), 1, 10000);
    const QByteArray bytes = images.at(0).at(0).toByteArray();
    const QString name = images.at(0).at(1).toString();
    QCOMPARE(name, QStringLiteral("DSC_0001.JPG"));
    QCOMPARE(bytes, rig.device.objects.first().data);

    QTemporaryDir dir;
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the buffered bytes; djpeg reads the file by name from another process and
    // could otherwise see it cut short.
    file.close();
    const QString djpeg = ToolTest::find(QStringLiteral("djpeg"));
    // The tools are looked for only after the byte comparison, so a machine without them has still
    // checked the download itself.
    if (djpeg.isEmpty())
        SKIP_WITHOUT_TOOL("djpeg is not installed");
    QProcess decode;
    decode.start(djpeg, {QStringLiteral("-pnm"), file.fileName()});
    QVERIFY(decode.waitForFinished(60000));
    QCOMPARE(decode.exitCode(), 0);
    // The header of a binary colour PNM, 320 wide and 240 high.
    QVERIFY(decode.readAllStandardOutput().startsWith("P6\n320 240\n"));
    const QString exiftool = ToolTest::find(QStringLiteral("exiftool"));
    if (exiftool.isEmpty())
        SKIP_WITHOUT_TOOL("exiftool is not installed");
    QProcess exif;
    // With -s3 exiftool prints bare values, one to a line and without tag names, so the output
    // splits straight into make, model and description.
    exif.start(exiftool, {QStringLiteral("-s3"), QStringLiteral("-Make"), QStringLiteral("-Model"),
                          QStringLiteral("-ImageDescription"), file.fileName()});
    QVERIFY(exif.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(exif.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{"Nikon Corporation", "D750", "mark 45"}));
}

void TestPtpDriver::downloadFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("vanished object") << "vanish";
    QTest::newRow("GetObject fails") << "getobject";
    QTest::newRow("GetObjectInfo fails") << "getobjectinfo";
    QTest::newRow("object id 0") << "zero";
}

// In all four cases downloadImage must end without a picture. The faults are set after connecting,
// so they touch only the download, and the row with id 0 sets none but asks for a handle that
// names no object.
void TestPtpDriver::downloadFailures()
{
    QFETCH(QString, fault);
    SimulatedRig rig(Personality::Generic);
    rig.connectCamera();
    quint32 handle = rig.device.capture();
    if (fault == QLatin1String("vanish"))
        rig.device.vanishObject(handle);
    else if (fault == QLatin1String("getobject"))
        rig.device.setFailure(0x1009, 0x2002);
    else if (fault == QLatin1String("getobjectinfo"))
        rig.device.setFailure(0x1008, 0x2019);
    else
        handle = 0;
    QSignalSpy images(&rig.camera, &TwCameraControl::newImage);
    QSignalSpy notified(&rig.camera, &TwCameraControl::newImageNotify);
    rig.camera.downloadImage(handle);
    // newImageNotify comes once even though no picture follows, so a receiver must not take it as
    // proof that newImage will come.
    QCOMPARE(notified.count(), 1);
    QCOMPARE(images.count(), 0);
    if (fault != QLatin1String("getobject"))
        QVERIFY(rig.camera.imageData(handle).isEmpty());
}

void TestPtpDriver::objectInfoOnlyOnSuccess()
{
    // A camera that answers an error together with an ObjectInfo: the dataset is not trusted.
    SimulatedRig rig(Personality::Generic);
    rig.connectCamera();
    const quint32 handle = rig.device.capture();
    // With the third argument the simulation sends its dataset along with the error answer, so a
    // driver that looked at the data and not at the response code would find a plausible name.
    rig.device.setFailure(0x1008, 0x2019, true);
    QCOMPARE(rig.camera.fileName(handle), QString());
    QCOMPARE(rig.camera.objectSize(handle), qint64(0));
    QSignalSpy images(&rig.camera, &TwCameraControl::newImage);
    rig.camera.downloadImage(handle);
    QCOMPARE(images.count(), 0);
    // Clearing the failure lets the same handle be asked for again. The real name must come back,
    // which shows that the empty answer was not kept.
    rig.device.setFailure(0x1008, 0);
    QCOMPARE(rig.camera.fileName(handle), QStringLiteral("PICT0001.JPG"));
}

void TestPtpDriver::longFileNameComesBackWhole()
{
    SimulatedRig rig(Personality::Generic);
    rig.connectCamera();
    const quint32 handle = rig.device.capture();
    // 17 + 200 + 4 = 221 characters, within the 254 that a PTP string can hold. The count byte is
    // 222, above 127, so reading it as a signed char would go wrong.
    const QString name = QStringLiteral("Turntable_series_%1.JPG").arg(QString(200, QLatin1Char('x')));
    rig.device.objects[handle].name = name;
    QCOMPARE(rig.camera.fileName(handle), name);
    QSignalSpy images(&rig.camera, &TwCameraControl::newImage);
    rig.camera.downloadImage(handle);
    // value() gives an invalid variant when the signal did not come, so the comparison fails
    // cleanly where at() would assert. Other tests here use it for the same reason.
    QCOMPARE(images.value(0).value(1).toString(), name);
}

void TestPtpDriver::objectTooLargeIsRefused()
{
    SimulatedRig rig(Personality::Generic);
    rig.connectCamera();
    const quint32 handle = rig.device.capture();
    // The size field has 32 bits. This claim is 16 bytes short of 4 GiB and would turn into -16 in
    // a signed 32-bit integer.
    rig.device.objects[handle].claimedSize = 0xFFFFFFF0u;
    QSignalSpy errors(&rig.camera, &TwCameraControl::errorLog);
    QSignalSpy images(&rig.camera, &TwCameraControl::newImage);
    const int mark = rig.mark();
    rig.camera.downloadImage(handle);
    QVERIFY(rig.camera.imageData(handle).isEmpty());
    QCOMPARE(images.count(), 0);
    // There are two attempts, downloadImage and imageData, and two errors.
    QCOMPARE(errors.count(), 2);
    QVERIFY(errors.at(0).at(0).toString().contains(QLatin1String("too large")));
    // The refusal comes from the claimed size alone: GetObject (0x1009) is not sent at all.
    QCOMPARE(rig.since(mark).filter(QStringLiteral("1009")).size(), 0);
}

void TestPtpDriver::shutter_data()
{
    QTest::addColumn<Personality>("personality");
    QTest::addColumn<bool>("toRam");
    QTest::addColumn<QList<int>>("failing");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("error");
    QTest::newRow("generic") << Personality::Generic << false << QList<int>{} << QStringList{"100e(0,0)"} << 0 << QString();
    // A failed capture returns 2, and the error text carries both the response code and its name.
    QTest::newRow("generic fails") << Personality::Generic << false << QList<int>{0x100E} << QStringList{"100e(0,0)"} << 2
                                   << "Take image error: 0x2002, General Error";
    QTest::newRow("canon remote release") << Personality::Canon << false << QList<int>{} << QStringList{"910f(0,0)"} << 0 << QString();
    // The fallback hides the first failure: InitiateCapture succeeds, so the result is 0 and no
    // error is logged.
    QTest::newRow("canon falls back") << Personality::Canon << false << QList<int>{0x910F}
                                      << QStringList{"910f(0,0)", "100e(0,0)"} << 0 << QString();
    QTest::newRow("nikon to card") << Personality::Nikon << false << QList<int>{} << QStringList{"100e(0,0)"} << 0 << QString();
    QTest::newRow("nikon to SDRAM") << Personality::Nikon << true << QList<int>{} << QStringList{"90c0(ffffffff)"} << 0 << QString();
    QTest::newRow("nikon AF and capture") << Personality::Nikon << true << QList<int>{0x90C0}
                                          << QStringList{"90c0(ffffffff)", "90cb"} << 0 << QString();
    QTest::newRow("nikon falls back to InitiateCapture") << Personality::Nikon << true << QList<int>{0x90C0, 0x90CB}
                                                         << QStringList{"90c0(ffffffff)", "90cb", "100e(0,0)"} << 0 << QString();
    // Each step is tried once, in this order, and the result is 2 only after the last one fails.
    // The earlier rows stop the same chain after its first, second and third step.
    QTest::newRow("nikon all fail") << Personality::Nikon << true << QList<int>{0x90C0, 0x90CB, 0x100E}
                                    << QStringList{"90c0(ffffffff)", "90cb", "100e(0,0)"} << 2
                                    << "Take image error: 0x2002, General Error";
}

void TestPtpDriver::shutter()
{
    QFETCH(Personality, personality);
    QFETCH(bool, toRam);
    QFETCH(QList<int>, failing);
    QFETCH(QStringList, expected);
    QFETCH(int, result);
    QFETCH(QString, error);
    SimulatedRig rig(personality);
    rig.connectCamera();
    // Done before the mark, because switching to RAM writes a property that would otherwise appear
    // among the shutter's transactions.
    if (toRam)
        QVERIFY(rig.camera.setShootToRam(true));
    for (const int op : failing)
        rig.device.setFailure(quint16(op), 0x2002);
    QSignalSpy errors(&rig.camera, &TwCameraControl::errorLog);
    const int mark = rig.mark();
    QCOMPARE(rig.camera.takePicture(), result);
    QCOMPARE(rig.since(mark), expected);
    QCOMPARE(errors.value(0).value(0).toString(), error);
}

// With no transport there is no answer, so the response code stays 0. It shows twice in the
// message, once as the number and once inside the fallback name, both padded with spaces.
void TestPtpDriver::shutterWithoutTransport()
{
    TwPtpCameraControl camera;
    QSignalSpy errors(&camera, &TwCameraControl::errorLog);
    QCOMPARE(camera.takePicture(), 2);
    QCOMPARE(errors.value(0).value(0).toString(), QStringLiteral("Take image error: 0x   0, Unknown response 0x   0"));
    camera.getDeviceInfo();
    QCOMPARE(camera.model(), QString());
}

void TestPtpDriver::nikonLiveView()
{
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    QVERIFY(rig.camera.isLiveViewSupported());
    QVERIFY(!rig.camera.isLiveViewActive());
    // Shortens the pause between readiness checks, so that the three busy answers cost the test
    // next to no time.
    rig.camera.liveViewReadyDelay = 1;
    QSignalSpy messages(&rig.camera, &TwCameraControl::messageLog);
    QSignalSpy errors(&rig.camera, &TwCameraControl::errorLog);
    int mark = rig.mark();
    // Starting reads the prohibition bits (0xD1A4), sets 0xD10B, sends the start (0x9201) and then
    // asks 0x90C8 until the camera is ready: three busy answers and one OK make four entries in
    // the log.
    rig.camera.startLiveView();
    // The simulated camera has no 0xD1A0, so it is not set; DeviceReady is busy three times.
    QCOMPARE(rig.since(mark), (QStringList{"1015(d1a4)", "1015(d1a4)", "1015(d1a0)", "1016(d10b)", "1015(d092)",
                                           "1016(d092)", "1015(d1a4)", "9201", "90c8", "90c8", "90c8", "90c8"}));
    QCOMPARE(messages.value(0).value(0).toString(), QStringLiteral("Live view started."));
    QVERIFY(errors.isEmpty());
    QVERIFY(rig.camera.isLiveViewActive());
    QSignalSpy frames(&rig.camera, &TwCameraControl::newLiveViewImage);
    QVERIFY(rig.camera.requestLiveViewImage());
    QCOMPARE(frames.count(), 1);
    // The dataset has a 384-byte header here. The signal must carry only what follows it, the
    // JPEG.
    QCOMPARE(frames.at(0).at(0).toByteArray(), rig.device.liveViewDataset().mid(384));
    mark = rig.mark();
    rig.camera.stopLiveView();
    // Stopping also writes 0xD10B back to 0, undoing what the start had set; the order is end
    // first, property second.
    QCOMPARE(rig.since(mark), (QStringList{"9202", "1016(d10b)"}));
    QCOMPARE(rig.device.properties.value(0xD10B).current.toInt(), 0);
    QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Live view stopped."));
    QVERIFY(!rig.camera.isLiveViewActive());
    // A frame asked for without live view is an error answer, dropped.
    QVERIFY(rig.camera.requestLiveViewImage());
    // The request returned true without a frame, so its result says that the camera was asked and
    // not that a picture came.
    QCOMPARE(frames.count(), 1);
}

void TestPtpDriver::nikonLiveViewProhibited()
{
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    // 5 is binary 101, which is the "0b101" in the message; its two bits give the two reasons
    // listed after it.
    rig.device.properties[0xD1A4].current = 5u;
    QSignalSpy errors(&rig.camera, &TwCameraControl::errorLog);
    rig.camera.startLiveView();
    // The prohibition is reported before the start is tried, then the camera's refusal of the
    // start, then the prohibition again.
    QCOMPARE(errors.count(), 3);
    const QString prohibited = QStringLiteral("Liveview prohibited - 0b101, Sequence error, The recording destination is the CF");
    QCOMPARE(errors.at(0).at(0).toString(), prohibited);
    QCOMPARE(errors.at(1).at(0).toString(), QStringLiteral("Start Live view error: 0xa004, Invalid_Status"));
    QCOMPARE(errors.at(2).at(0).toString(), prohibited);
    QVERIFY(!rig.camera.isLiveViewActive());

    SimulatedRig generic(Personality::Generic);
    // Set before connecting, because the mode follows from the maker's name. This camera gets the
    // Nikon mode without listing the live view operations, so the start has to end in a message.
    generic.device.manufacturer = QStringLiteral("Nikon");
    generic.connectCamera();
    QSignalSpy genericErrors(&generic.camera, &TwCameraControl::errorLog);
    generic.camera.startLiveView();
    QCOMPARE(genericErrors.value(0).value(0).toString(), QStringLiteral("Nikon Live view not supported"));
    QVERIFY(!generic.camera.isLiveViewSupported());
}

void TestPtpDriver::liveViewReadyLoopIsBounded()
{
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    // A camera that stays busy far longer than the driver may wait. Only liveViewReadyTries ends
    // the loop, after five checks; without that limit startLiveView would hang.
    rig.device.liveViewStartBusy = 1000000;
    rig.camera.liveViewReadyTries = 5;
    rig.camera.liveViewReadyDelay = 0;
    const int mark = rig.mark();
    rig.camera.startLiveView();
    QCOMPARE(rig.since(mark).filter(QStringLiteral("90c8")).size(), 5);
}

void TestPtpDriver::liveViewFrameOffsets_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("offset");
    QByteArray twoStarts(700, 'x');
    twoStarts[128] = char(0xFF);
    twoStarts[129] = char(0xD8);
    twoStarts[384] = char(0xFF);
    twoStarts[385] = char(0xD8);
    // FF D8 opens a JPEG. With the marker in both places the frame is taken from 384, so a match
    // at 128 must not end the search early.
    QTest::newRow("starts at 128 and 384") << twoStarts << 384;
    QByteArray at512(1000, 'x');
    at512[512] = char(0xFF);
    at512[513] = char(0xD8);
    at512[256] = char(0xFF);
    at512[257] = char(0xD8);
    QTest::newRow("512 before 256") << at512 << 512;
    QByteArray at256(700, 'x');
    at256[256] = char(0xFF);
    at256[257] = char(0xD8);
    QTest::newRow("256") << at256 << 256;
    // With no marker at any of the tried places, 64 is assumed and the data is handed on
    // unchecked.
    QTest::newRow("none found") << QByteArray(700, 'x') << 64;
    QByteArray halfStart(700, 'x');
    halfStart[384] = char(0xFF);
    // One byte of the marker is not enough: FF at 384 followed by 'x' is passed over.
    QTest::newRow("half a start marker") << halfStart << 64;
}

void TestPtpDriver::liveViewFrameOffsets()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, offset);
    QCOMPARE(TwPtpLiveViewCommand::liveViewFrame(answer), answer.mid(offset));
    // Through the driver: the simulated camera's header of the same length.
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    rig.camera.liveViewReadyDelay = 0;
    rig.camera.startLiveView();
    QSignalSpy frames(&rig.camera, &TwCameraControl::newLiveViewImage);
    // The simulation puts its JPEG behind a header of this length, so the driver has to find the
    // same offset in a real dataset. In the fallback rows the header is 64 bytes long, and the
    // guess is right.
    rig.device.liveViewHeaderSize = offset;
    rig.camera.requestLiveViewImage();
    QCOMPARE(frames.value(0).value(0).toByteArray(), rig.device.liveViewDataset().mid(offset));
    QVERIFY(frames.value(0).value(0).toByteArray().startsWith("\xFF\xD8"));
    // 600 bytes or fewer are dropped.
    rig.device.setTruncation(0x9203, 600);
    rig.camera.requestLiveViewImage();
    // Still one: the answer cut to 600 bytes brought no second frame.
    QCOMPARE(frames.count(), 1);
}

void TestPtpDriver::canonLiveView()
{
    SimulatedRig rig(Personality::Canon);
    rig.connectCamera();
    QVERIFY(rig.camera.isLiveViewSupported());
    int mark = rig.mark();
    rig.camera.startLiveView();
    QCOMPARE(rig.since(mark), (QStringList{"911c", "9127(d1b0)", "9110"}));
    QVERIFY(rig.camera.isLiveViewActive());
    // Live view is switched by the value of 0xD1B0: 2 after the start, 0 after the stop.
    QCOMPARE(rig.device.properties.value(0xD1B0).current.toUInt(), 2u);
    // No frames are fetched in this mode, so the request is turned down with false even while live
    // view is active.
    QVERIFY(!rig.camera.requestLiveViewImage());
    mark = rig.mark();
    rig.camera.stopLiveView();
    QCOMPARE(rig.since(mark), QStringList{"9110"});
    QVERIFY(!rig.camera.isLiveViewActive());
    QCOMPARE(rig.device.properties.value(0xD1B0).current.toUInt(), 0u);
    QCOMPARE(rig.camera.requestCanonPropertyValue(0xD1B0), qint64(0));
    // -1 stands for a property that the camera does not have, which keeps it apart from a real
    // value of 0.
    QCOMPARE(rig.camera.requestCanonPropertyValue(0xD999), qint64(-1));
    // Refused: still active.
    rig.camera.startLiveView();
    // The stop is refused by the camera, so the active flag has to stay set: it follows the
    // camera's answer and not the wish of the caller.
    rig.device.setFailure(0x9110, 0x2019);
    rig.camera.stopLiveView();
    QVERIFY(rig.camera.isLiveViewActive());
}

void TestPtpDriver::focus_data()
{
    QTest::addColumn<Personality>("personality");
    QTest::addColumn<QStringList>("autoFocus");
    QTest::addColumn<QStringList>("drive");
    QTest::newRow("generic") << Personality::Generic << QStringList{} << QStringList{};
    QTest::newRow("canon") << Personality::Canon << QStringList{"9154"} << QStringList{};
    // Parameters are logged in hex, so ten steps appear as "a". The first parameter is the
    // direction: 2 for driveFocus(true, ...) and 1 for false.
    QTest::newRow("nikon") << Personality::Nikon << QStringList{"1016(d08d)", "90c1"} << QStringList{"9204(2,a)", "9204(1,3)"};
}

void TestPtpDriver::focus()
{
    QFETCH(Personality, personality);
    QFETCH(QStringList, autoFocus);
    QFETCH(QStringList, drive);
    SimulatedRig rig(personality);
    rig.connectCamera();
    int mark = rig.mark();
    const int result = rig.camera.autoFocus();
    QCOMPARE(rig.since(mark), autoFocus);
    // autoFocus returns the response code when it has sent something, so success is 0x2001 and 0
    // means that nothing was sent.
    QCOMPARE(result, autoFocus.isEmpty() ? 0 : 0x2001);
    mark = rig.mark();
    QSignalSpy errors(&rig.camera, &TwCameraControl::errorLog);
    rig.camera.driveFocus(true, 10);
    rig.camera.driveFocus(false, 3);
    QCOMPARE(rig.since(mark), drive);
    QVERIFY(errors.isEmpty());
    if (personality == Personality::Nikon) {
        // This drive fails, and the message names the camera's answer. It comes after the check
        // that errors is empty, since it adds the first entry.
        rig.camera.driveFocus(true, 40000);
        QCOMPARE(errors.value(0).value(0).toString(), QStringLiteral("Focus error: MfDrive_Step_End"));
    }
}

void TestPtpDriver::busy()
{
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    // The simulation answers busy twice and then OK, so the third isBusy is the first to return
    // false.
    rig.device.setBusy(0x90C8, 2);
    QVERIFY(rig.camera.isBusy());
    QVERIFY(rig.camera.isBusy());
    QVERIFY(!rig.camera.isBusy());
    // A busy answer to a property read leaves the value and says why.
    TwPtpCameraProperty* aperture = rig.camera.properties.value(0x5007);
    rig.device.changeOnCamera(0x5007, 800);
    rig.device.setBusy(0x1014, 1);
    QSignalSpy debug(&rig.camera, &TwCameraControl::debugLog);
    aperture->update();
    // The camera already holds 800, but the busy answer brought no value, so the old 560 has to
    // stay.
    QCOMPARE(aperture->value(), QVariant(560));
    QCOMPARE(debug.value(0).value(0).toString(), QStringLiteral("Property error: Device Busy"));

    SimulatedRig generic(Personality::Generic);
    generic.connectCamera();
    const int mark = generic.mark();
    // This camera is taken as not busy without being asked, which the unchanged mark confirms.
    QVERIFY(!generic.camera.isBusy());
    QCOMPARE(generic.mark(), mark);
}

void TestPtpDriver::shootToRam_data()
{
    QTest::addColumn<Personality>("personality");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("flag");
    QTest::newRow("nikon") << Personality::Nikon << "" << true << true;
    QTest::newRow("nikon refuses the write") << Personality::Nikon << "refuse" << false << false;
    QTest::newRow("nikon medium read-only") << Personality::Nikon << "readonly" << false << false;
    // Without the property there is nothing to write, yet the request is accepted and the flag is
    // set.
    QTest::newRow("nikon without the property") << Personality::Nikon << "missing" << true << true;
    QTest::newRow("canon") << Personality::Canon << "" << false << false;
    QTest::newRow("generic") << Personality::Generic << "" << false << false;
}

void TestPtpDriver::shootToRam()
{
    QFETCH(Personality, personality);
    QFETCH(QString, setup);
    QFETCH(bool, accepted);
    QFETCH(bool, flag);
    SimulatedRig rig(personality);
    if (setup == QLatin1String("missing"))
        rig.device.properties.remove(0xD10B);
    if (setup == QLatin1String("readonly"))
        rig.device.properties[0xD10B].writable = false;
    // Removing or locking the property has to come before this line, because the driver learns
    // about its properties while connecting. The refused write is set up after it and so meets
    // only setShootToRam.
    rig.connectCamera();
    if (setup == QLatin1String("refuse"))
        rig.device.setFailure(0x1016, 0x2019);
    const int mark = rig.mark();
    QCOMPARE(rig.camera.setShootToRam(true), accepted);
    QCOMPARE(rig.camera.shootToRam(), flag);
    QCOMPARE(rig.camera.shootToRamEnabled, flag);
    // A refused write still counts as written: it was sent and logged, and only its answer made
    // setShootToRam return false.
    const bool written = personality == Personality::Nikon && setup != QLatin1String("missing")
        && setup != QLatin1String("readonly");
    QCOMPARE(rig.since(mark), written ? QStringList{"1016(d10b)"} : QStringList{});
    if (written && accepted)
        QCOMPARE(rig.device.properties.value(0xD10B).current.toInt(), 1);
}

void TestPtpDriver::d200ReadOnly_data()
{
    QTest::addColumn<Personality>("personality");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("nikon D200") << Personality::Nikon << true;
    QTest::newRow("canon named D200") << Personality::Canon << false;
}

void TestPtpDriver::d200ReadOnly()
{
    QFETCH(Personality, personality);
    QFETCH(bool, readOnly);
    SimulatedRig rig(personality);
    // Changed before connecting, when the model is read and allPropertiesReadOnly is decided. The
    // Canon row shows that the model name alone is not enough.
    rig.device.model = QStringLiteral("D200");
    rig.connectCamera();
    QCOMPARE(rig.camera.allPropertiesReadOnly, readOnly);
    TwPtpCameraProperty* aperture = rig.camera.properties.value(0x5007);
    QCOMPARE(aperture->isReadOnly(), readOnly);
    // update() asks the camera again, and the camera describes the aperture as writable. The
    // driver's own lock has to outlast that.
    aperture->update();
    QCOMPARE(aperture->isReadOnly(), readOnly);
    if (readOnly) {
        for (TwPtpCameraProperty* p : qAsConst(rig.camera.properties))
            QVERIFY(p->isReadOnly());
        rig.device.changeOnCamera(0x5007, 800);
        // Read-only blocks changes by the user, not news from the camera: the event still brings
        // the new value 800.
        rig.camera.pollEvents();
        QVERIFY(aperture->isReadOnly());
        QCOMPARE(aperture->value(), QVariant(800));
    }
}

// The loop to avoid runs from the camera's event to the read, to changedIndex, to changeIndex and
// back to the camera as a write. The expected log holds the two reads and no 0x1016.
void TestPtpDriver::cameraChangeReachesSignalsWithoutEcho()
{
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    TwCameraProperty* aperture = rig.camera.apertureProperty();
    QVERIFY(aperture);
    QSignalSpy values(aperture, &TwCameraProperty::changedValue);
    QSignalSpy texts(aperture, &TwCameraProperty::changedText);
    QSignalSpy indexes(aperture, &TwCameraProperty::changedIndex);
    // A widget that writes back whatever index it is told (as a combo box would) must not echo.
    connect(aperture, &TwCameraProperty::changedIndex, aperture, &TwCameraProperty::changeIndex);
    rig.device.changeOnCamera(0x5007, 800);
    const int mark = rig.mark();
    rig.camera.pollEvents();
    QCOMPARE(rig.since(mark), (QStringList{"90c7", "1014(5007)", "1015(5007)"}));
    QCOMPARE(values.value(0).value(0), QVariant(800));
    QCOMPARE(texts.value(0).value(0).toString(), QStringLiteral("8"));
    QCOMPARE(indexes.value(0).value(0).toInt(), 3);   // 280, 400, 560, 800
    // Nothing changed: nothing emitted.
    rig.device.pendingEvents.append({0x4006, 0x5007});
    rig.camera.pollEvents();
    // The second event caused another read but found the same 800, so the count stays at one.
    QCOMPARE(values.count(), 1);
}

void TestPtpDriver::userChangeReachesCameraWithoutEcho()
{
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    TwCameraProperty* aperture = rig.camera.apertureProperty();
    connect(aperture, &TwCameraProperty::changedIndex, aperture, &TwCameraProperty::changeIndex);
    QSignalSpy debug(&rig.camera, &TwCameraControl::debugLog);
    int mark = rig.mark();
    aperture->changeIndex(0);   // 280
    // Choosing an index emits changedIndex, which calls changeIndex again through the connection
    // above; just one write may come of it.
    QCOMPARE(rig.since(mark), QStringList{"1016(5007)"});
    // The aperture is sent in the two bytes of its own datatype and not in the four of an int.
    QCOMPARE(rig.device.log.last().dataOutSize, 2);
    QCOMPARE(rig.device.properties.value(0x5007).current.toInt(), 280);
    QCOMPARE(debug.value(0).value(0).toString(), QStringLiteral("change idx: 0"));
    // The camera's DevicePropChanged brings the value back; it is stored, not sent again.
    mark = rig.mark();
    rig.camera.pollEvents();
    QCOMPARE(rig.since(mark), (QStringList{"90c7", "1014(5007)", "1015(5007)"}));
    QCOMPARE(aperture->value(), QVariant(280));
    // While a combo box is refilled nothing is sent.
    rig.camera.updating = true;
    mark = rig.mark();
    // Index 2 is a valid choice that differs from the present one, so only the updating flag keeps
    // it from being sent.
    aperture->changeIndex(2);
    QCOMPARE(rig.mark(), mark);
    rig.camera.updating = false;
    // A combo box with no selection reports -1, and 99 lies beyond the list; both are ignored
    // without a transaction.
    aperture->changeIndex(-1);
    aperture->changeIndex(99);
    QCOMPARE(rig.mark(), mark);
    QVERIFY(!rig.camera.updating);
}

void TestPtpDriver::getters()
{
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    const QList<QPair<TwCameraProperty*, int>> expected = {
        {rig.camera.batteryProperty(), 0x5001}, {rig.camera.apertureProperty(), 0x5007},
        {rig.camera.shutterProperty(), 0x500D}, {rig.camera.isoProperty(), 0x500F},
        {rig.camera.programModeProperty(), 0x500E}, {rig.camera.whiteBalanceProperty(), 0x5005},
        {rig.camera.focalLengthProperty(), 0x5008}, {rig.camera.exposureIndicatorProperty(), 0xD1B1},
        {rig.camera.imageFormatProperty(), 0x5003}, {rig.camera.compressionProperty(), 0x5004}};
    for (const auto& pair : expected) {
        QVERIFY(pair.first);
        // The getters return the base type; the cast relies on the driver's properties being
        // TwPtpCameraProperty objects.
        QCOMPARE(int(static_cast<TwPtpCameraProperty*>(pair.first)->code), pair.second);
    }
    // A getter returns null when the camera has no such property, so callers have to test the
    // pointer.
    QVERIFY(!rig.camera.orientationProperty());
    QVERIFY(qobject_cast<TwPtpCameraPropertyExposureIndicate*>(rig.camera.exposureIndicatorProperty()));
    QCOMPARE(rig.camera.exposureIndicatorProperty()->currentText(), QStringLiteral("-0.5 EV"));
    QCOMPARE(rig.camera.batteryProperty()->currentText(), QStringLiteral("80%"));
    QVERIFY(rig.camera.batteryProperty()->isReadOnly());
    QVERIFY(!rig.camera.apertureProperty()->isReadOnly());
    QCOMPARE(rig.camera.imageFormatProperty()->currentText(), QStringLiteral("6000x4000"));
    rig.camera.closeSession();
    // After closing, the getter gives null; pointers fetched earlier, such as those in the list
    // above, must not be used from here on.
    QVERIFY(!rig.camera.apertureProperty());
}

void TestPtpDriver::commandsAreFreed()
{
    // Clears what is still waiting for deletion, so that the count starts from zero and the later
    // numbers belong to this test alone.
    processDeferredDeletes();
    QCOMPARE(TwPtpCommand::liveCount(), 0);
    {
        SimulatedRig rig(Personality::Nikon);
        rig.connectCamera();
        rig.camera.setShootToRam(true);
        rig.camera.takePicture();
        rig.camera.pollEvents();
        rig.camera.liveViewReadyDelay = 0;
        rig.camera.startLiveView();
        rig.camera.requestLiveViewImage();
        // Proves that there is something to free: finished commands wait for the event loop, and
        // without this check a count of 0 below could mean that none was counted.
        QVERIFY(TwPtpCommand::liveCount() > 0);
        processDeferredDeletes();
        // Checked while the rig is still alive, so the commands must go by their own deferred
        // delete and not along with the camera object.
        QCOMPARE(TwPtpCommand::liveCount(), 0);
        rig.camera.closeSession();
    }
}

// Timers, child processes and deferred deletes need an application object, but nothing here needs
// a display.
QTEST_GUILESS_MAIN(TestPtpDriver)
#include "tst_ptpdriver.moc"

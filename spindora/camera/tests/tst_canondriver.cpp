// The Canon driver on the simulated Canon SDK: the enumeration that only hides, device
// information, sessions, events, downloads through memory streams, live view, focus, keep-alive
// and the error texts. Every test ends with every list, stream and live-view image released.
#include "CanonTestSupport.h"
#include "CameraTestSupport.h"

#include <QImage>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A USB camera of the portable-device enumeration: the simulated PTP camera under the model name.
// The camera list's owner deletes the camera; the device must outlive it.
class UsbCameras : public TwCameraEnumeration
{
public:
    explicit UsbCameras(const QString& model)
        : device(Personality::Canon)
    {
        device.model = model;
    }

    void update(TwCameraList* list) override
    {
        // Each refresh of the list calls update() again, so a camera made earlier is kept instead
        // of a second one being added.
        if (camera)
            return;
        camera = new SimulatedCameraControl(&device);
        // A day in milliseconds, 86,400,000, so that the poll timer does not fire while a test
        // runs.
        camera->setPollInterval(24 * 3600 * 1000);
        camera->present = true;
        // Reads the model name before the list receives the camera, because twins are recognised
        // by model.
        camera->getDeviceInfo();
        list->addCamera(camera);
    }
    // Ownership is decided by pointer identity alone, so a Canon camera with the same model name
    // is not claimed.
    bool ownsCamera(TwCameraControl* c) const override { return c == camera; }

    SimulatedCamera device;
    // Null until the first update(). This class creates the camera but does not delete it.
    SimulatedCameraControl* camera = nullptr;
};

// Joins model and driver, as in "Canon EOS 80D/PTP", because twins share a model name and only the
// driver tells them apart. The order of the list is kept, so comparisons check the order as well.
QStringList models(const QList<TwCameraControl*>& cameras)
{
    QStringList names;
    for (TwCameraControl* camera : cameras)
        names << camera->model() + QLatin1Char('/') + camera->driverName();
    return names;
}

// Checks both directions: nothing still held, and no release that the simulation counted as bad.
// QCOMPARE returns only from the function it stands in, so after a failure here the calling test
// goes on with its next statement, though it is marked as failed.
void verifyAllReleased(const SimCanonSdk& sdk)
{
    QCOMPARE(sdk.liveReferences(), 0);
    QCOMPARE(sdk.badReleases, 0);
}

} // namespace

// Tests that need a camera build their own CanonRig, script the simulated SDK through it, act on
// the driver and read back signals, recorded calls and item state. Failures and references
// therefore do not pass from one test to another. What the tests do share is the settings under
// settingsDir and the program's own camera list, used by programSdkFindsNothing().
class TestCanonDriver : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void enumerationAddsMarksAndOnlyHides();
    void enumerationSkipsNullReferences();
    void enumerationFailures_data();
    void enumerationFailures();
    void programSdkFindsNothing();
    void twinOfAUsbCameraIsHidden_data();
    void twinOfAUsbCameraIsHidden();
    void deviceInfo_data();
    void deviceInfo();
    void sessionResults_data();
    void sessionResults();
    void sessionCreatesSevenPropertiesInOrder();
    void failedHandlerRegistrationIsReported();
    void closeSessionDropsProperties();
    void pictureArrivesThroughAnObjectEvent();
    void objectEvents_data();
    void objectEvents();
    void queuedDownloads();
    void objectIdIsTheSignExtendedItem();
    void propertyEvents();
    void stateEventOnlyLogs();
    void handlerWithForeignContext();
    void downloadFailures_data();
    void downloadFailures();
    void fileNameFailure();
    void pictureTooLargeIsRefused();
    void takePicture_data();
    void takePicture();
    void liveView();
    void liveViewFrameFailures_data();
    void liveViewFrameFailures();
    void liveViewProbesAreQuiet();
    void stopLiveViewAfterFailedCommand();
    void focus_data();
    void focus();
    void shootToRam_data();
    void shootToRam();
    void keepAliveCountdown();
    void keepAliveFromThePollTimer();
    void errorTexts_data();
    void errorTexts();
    void everyCallFailing_data();
    void everyCallFailing();

private:
    // Holds the settings file of the run, so the settings of the user's own account are not
    // touched. The directory is removed together with the test object.
    QTemporaryDir settingsDir;
};

void TestCanonDriver::initTestCase()
{
    // The format, path and names have to be set before the first default-constructed QSettings,
    // which takes them as they are at that moment; an object made earlier would keep using the old
    // location.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QCoreApplication::setOrganizationName(QStringLiteral("spindora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_canondriver"));
}

void TestCanonDriver::init()
{
    // Runs before every test function and every data row, so a value written by
    // twinOfAUsbCameraIsHidden() does not carry over into the next one.
    QSettings().remove(QStringLiteral("capture/showdebuglog"));
}

// Follows one camera through four refreshes: found, read again, unplugged and plugged back in. The
// object stays the same throughout; what changes is its present mark and whether shownCameras
// contains it.
void TestCanonDriver::enumerationAddsMarksAndOnlyHides()
{
    CanonRig rig;
    CameraDebugLines debug;
    const SimCanonSdk::Ref first = rig.sdk.addCamera(QStringLiteral("Canon EOS 80D"), "SN80D");
    const SimCanonSdk::Ref second = rig.sdk.addCamera(QStringLiteral("Canon EOS 5D Mark IV"), "SN5D");
    QSignalSpy updated(&rig.list, &TwCameraList::listUpdated);

    rig.list.refresh();
    QCOMPARE(models(rig.list.shownCameras), (QStringList{"Canon EOS 80D/Canon", "Canon EOS 5D Mark IV/Canon"}));
    TwCameraControlCanon* a = rig.cameraFor(first);
    TwCameraControlCanon* b = rig.cameraFor(second);
    QVERIFY(a && b);
    QCOMPARE(a->manufacturer(), QStringLiteral("Canon"));
    QCOMPARE(a->serialNumber(), QStringLiteral("SN80D"));
    QVERIFY(a->present && b->present);
    // One listUpdated for each camera added, not one for the whole refresh.
    QCOMPARE(updated.count(), 2);
    QVERIFY(debug.lines().contains(QStringLiteral("Number of Canon Cameras: 2")));
    QVERIFY(debug.lines().contains(QStringLiteral("Camera: %1").arg(first)));

    // A second refresh makes nothing new and reads the device information again.
    QSignalSpy messages(a, &TwCameraControl::messageLog);
    // Cleared so that the count of 0 below speaks for the second refresh alone.
    updated.clear();
    rig.list.refresh();
    QCOMPARE(rig.list.allCameras.size(), 2);
    QCOMPARE(updated.count(), 0);
    // Each reading of the device information logs two messages, the description and then the
    // manufacturer. Exactly two therefore means that this camera was read once in this refresh.
    QCOMPARE(messages.count(), 2);
    QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("EDSDK Description: Canon EOS 80D"));
    QCOMPARE(messages.at(1).at(0).toString(), QStringLiteral("Manufacturer: Canon"));

    // Unplugged: hidden, kept, never deleted.
    QPointer<TwCameraControlCanon> kept(a);
    rig.sdk.unplug(first);
    rig.list.refresh();
    // The QPointer turns null if the object is deleted, so this check has to come before the plain
    // pointer a is used again.
    QVERIFY(kept);
    QVERIFY(!a->present);
    QVERIFY(rig.list.allCameras.contains(a));
    QCOMPARE(models(rig.list.shownCameras), QStringList{"Canon EOS 5D Mark IV/Canon"});
    QVERIFY(debug.lines().contains(QStringLiteral("Remove Camera: %1").arg(first)));

    // Back under the same reference: the same object, marked again, still hidden.
    rig.sdk.replug(first);
    rig.list.refresh();
    QCOMPARE(rig.list.allCameras.size(), 2);
    QVERIFY(a->present);
    QCOMPARE(models(rig.list.shownCameras), QStringList{"Canon EOS 5D Mark IV/Canon"});
    verifyAllReleased(rig.sdk);
}

void TestCanonDriver::enumerationSkipsNullReferences()
{
    CanonRig rig;
    // The null reference stands in front of the real camera, so the walk has to step over it and
    // go on; stopping there would leave the list empty.
    rig.sdk.listed << 0;
    const SimCanonSdk::Ref reference = rig.sdk.addCamera(QStringLiteral("Canon EOS R"));
    rig.list.refresh();
    QCOMPARE(rig.list.allCameras.size(), 1);
    QVERIFY(rig.cameraFor(reference));
    verifyAllReleased(rig.sdk);
}

void TestCanonDriver::enumerationFailures_data()
{
    QTest::addColumn<int>("call");
    // The number of calls that still succeed before the failure sets in: 0 fails the first call, 1
    // lets one through.
    QTest::addColumn<int>("after");
    QTest::addColumn<QStringList>("shown");
    // The first refresh finds both; the second fails at the call.
    QTest::newRow("camera list") << int(Call::GetCameraList) << 0 << QStringList{};
    QTest::newRow("child count") << int(Call::GetChildCount) << 0 << QStringList{};
    QTest::newRow("first child") << int(Call::GetChildAtIndex) << 0 << QStringList{};
    // Child 0 is read and A is marked, then child 1 fails. B is therefore hidden although it is
    // still plugged in, because a camera stays shown only if the current walk reached it.
    QTest::newRow("second child stops the walk") << int(Call::GetChildAtIndex) << 1 << QStringList{"A/Canon"};
}

void TestCanonDriver::enumerationFailures()
{
    QFETCH(int, call);
    QFETCH(int, after);
    QFETCH(QStringList, shown);
    CanonRig rig;
    rig.sdk.addCamera(QStringLiteral("A"));
    rig.sdk.addCamera(QStringLiteral("B"));
    rig.list.refresh();
    QCOMPARE(rig.list.shownCameras.size(), 2);

    // Set only after the first refresh, so both camera objects already exist and the failing one
    // can do no more than hide them.
    rig.sdk.setFailure(Call(call), 0x81, after);
    rig.list.refresh();
    QCOMPARE(models(rig.list.shownCameras), shown);
    // A failed enumeration is treated like an unplugged camera: the objects stay in allCameras and
    // pointers to them remain valid.
    QCOMPARE(rig.list.allCameras.size(), 2);
    verifyAllReleased(rig.sdk);
}

// Checks an SDK without cameras twice: first on a list built here around NullCanonSdk, then on the
// program's shared list as it is set up by default.
void TestCanonDriver::programSdkFindsNothing()
{
    TwCameraList list;
    NullCanonSdk sdk;
    TwCanonCameraEnumeration enumeration(&sdk);
    list.setCanonEnumeration(&enumeration);
    CameraDebugLines debug;
    QSignalSpy updated(&list, &TwCameraList::listUpdated);
    list.refresh();
    QVERIFY(list.allCameras.isEmpty());
    QCOMPARE(updated.count(), 0);
    QVERIFY(debug.lines().contains(QStringLiteral("Number of Canon Cameras: 0")));
    // An SDK without cameras has to read as an empty list: the count 0 is logged, and no line may
    // begin with this prefix.
    for (const QString& line : debug.lines())
        QVERIFY2(!line.startsWith(QLatin1String("Canon camera list:")), qPrintable(line));

    // The program's list comes with the Canon driver on the SDK of this build: it runs, finds nothing.
    const int before = debug.lines().size();
    TwCameraList::instance()->refresh();
    QVERIFY(TwCameraList::instance()->allCameras.isEmpty());
    // Looks only at lines added since the count was taken. The first list already logged the same
    // text, so a search through all lines would pass even if the second refresh wrote nothing.
    QVERIFY(debug.lines().mid(before).contains(QStringLiteral("Number of Canon Cameras: 0")));
}

void TestCanonDriver::twinOfAUsbCameraIsHidden_data()
{
    QTest::addColumn<QString>("usbModel");
    QTest::addColumn<bool>("showTwins");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("same model: the Canon entry stays")
        << "Canon EOS 80D" << false << QStringList{"Canon EOS 80D/Canon"};
    // With the setting on the twin is not hidden, and the USB entry comes before the Canon one.
    QTest::newRow("both with the debug setting")
        << "Canon EOS 80D" << true << QStringList{"Canon EOS 80D/PTP", "Canon EOS 80D/Canon"};
    QTest::newRow("names compared exactly")
        << "CANON EOS 80D" << false << QStringList{"CANON EOS 80D/PTP", "Canon EOS 80D/Canon"};
}

void TestCanonDriver::twinOfAUsbCameraIsHidden()
{
    QFETCH(QString, usbModel);
    QFETCH(bool, showTwins);
    QFETCH(QStringList, shown);
    QSettings().setValue(QStringLiteral("capture/showdebuglog"), showTwins);
    // Declared before the rig on purpose: locals are destroyed in reverse order, so the device
    // inside usb is still there when the list's owner deletes the camera that points to it.
    UsbCameras usb(usbModel);
    CanonRig rig;
    rig.list.setPortableDeviceEnumeration(&usb);
    rig.sdk.addCamera(QStringLiteral("Canon EOS 80D"));
    rig.list.refresh();
    QCOMPARE(models(rig.list.shownCameras), shown);
    // The twin is only left out of shownCameras. Both objects exist in every row.
    QCOMPARE(rig.list.allCameras.size(), 2);
    // Being hidden as a twin is separate from being unplugged: the USB camera keeps its present
    // mark even where it is not shown.
    QVERIFY(usb.camera->present);
}

void TestCanonDriver::deviceInfo_data()
{
    QTest::addColumn<int>("failingCall");
    QTest::addColumn<int>("property");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QStringList>("errors");
    // A failing call of -1 means that no failure is set.
    QTest::newRow("all read") << -1 << 0 << "Canon EOS 80D" << "SN80D" << QStringList{};
    QTest::newRow("no device information")
        << int(Call::GetDeviceInfo) << 0 << "???" << "SN80D" << QStringList{"Error: Device busy"};
    QTest::newRow("no body identification")
        << int(Call::GetPropertyData) << int(CanonSdk::BodyId) << "Canon EOS 80D" << "???" << QStringList{"Error: Device busy"};
}

void TestCanonDriver::deviceInfo()
{
    QFETCH(int, failingCall);
    QFETCH(int, property);
    QFETCH(QString, model);
    QFETCH(QString, serial);
    QFETCH(QStringList, errors);
    CanonRig rig;
    const SimCanonSdk::Ref reference = rig.sdk.addCamera(QStringLiteral("Canon EOS 80D"), "SN80D");
    // Built directly on the reference instead of through rig.list, so that no refresh reads the
    // device information before the failure and the spies are in place.
    TwCameraControlCanon camera(&rig.sdk, reference);
    if (failingCall >= 0)
        rig.sdk.setPropertyFailure(Call(failingCall), quint32(property), 0x81);
    QSignalSpy errorLog(&camera, &TwCameraControl::errorLog);
    CameraDebugLines debug;
    camera.getDeviceInfo();
    QCOMPARE(camera.model(), model);
    QCOMPARE(camera.serialNumber(), serial);
    // Expected in every row, also where the device information can't be read, so the manufacturer
    // must not depend on that call.
    QCOMPARE(camera.manufacturer(), QStringLiteral("Canon"));
    QStringList reported;
    for (const QList<QVariant>& args : errorLog)
        reported << args.at(0).toString();
    QCOMPARE(reported, errors);
    QCOMPARE(debug.lines().contains(QStringLiteral("Error reading serial: Device busy")), serial == QLatin1String("???"));
}

void TestCanonDriver::sessionResults_data()
{
    QTest::addColumn<quint32>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("error");
    QTest::newRow("opened") << 0u << 0 << QString();
    QTest::newRow("2 counts as opened") << 2u << 0 << QString();
    QTest::newRow("busy") << 0x81u << 1 << "Error: Device busy";
    QTest::newRow("session open error") << 0x2003u << 1 << "Error: Session open error";
    // A code without a text is shown in hexadecimal, so the number still reaches the user.
    QTest::newRow("code outside the table") << 0x1234u << 1 << "Error: Unknown Error 0x1234";
}

void TestCanonDriver::sessionResults()
{
    QFETCH(quint32, answer);
    QFETCH(int, result);
    QFETCH(QString, error);
    CanonRig rig;
    const SimCanonSdk::Ref reference = rig.sdk.addCamera(QStringLiteral("Canon EOS 80D"));
    TwCameraControlCanon camera(&rig.sdk, reference);
    QSignalSpy errorLog(&camera, &TwCameraControl::errorLog);
    // The answer 0 goes through the same call as the error codes; that row then behaves as if no
    // failure were set.
    rig.sdk.setFailure(Call::OpenSession, answer);
    QCOMPARE(camera.openSession(), result);
    QCOMPARE(errorLog.count(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty())
        QCOMPARE(errorLog.at(0).at(0).toString(), error);
    // The properties, their accessors and the event handlers exist only after a successful open.
    // After a failed one batteryProperty() is null, so callers have to check before using it.
    QCOMPARE(camera.properties.size(), result == 0 ? 7 : 0);
    QCOMPARE(camera.batteryProperty() != nullptr, result == 0);
    QCOMPARE(rig.sdk.cameras[reference].objectHandler != nullptr, result == 0);
}

void TestCanonDriver::sessionCreatesSevenPropertiesInOrder()
{
    CanonRig rig;
    TwCameraControlCanon* camera = rig.connectCamera();
    // Each cast checks two things at once: the accessor is not null, and it holds the class meant
    // for that property.
    QVERIFY(qobject_cast<TwCanonCameraPropertyBattery*>(camera->batteryProperty()));
    QVERIFY(qobject_cast<TwCanonCameraPropertyAperature*>(camera->apertureProperty()));
    QVERIFY(qobject_cast<TwCanonCameraPropertyShutter*>(camera->shutterProperty()));
    QVERIFY(qobject_cast<TwCanonCameraPropertyIso*>(camera->isoProperty()));
    QVERIFY(qobject_cast<TwCanonCameraPropertyProgramMode*>(camera->programModeProperty()));
    QVERIFY(qobject_cast<TwCanonCameraPropertyWB*>(camera->whiteBalanceProperty()));
    QVERIFY(qobject_cast<TwCanonCameraPropertyImageFormat*>(camera->imageFormatProperty()));
    // The map is keyed by the SDK's property id, 0x402 being the ISO speed for example. Event
    // handling finds a property by this id, so the key and propertyId must agree, which the loop
    // below checks.
    QCOMPARE(camera->properties.keys(), (QList<int>{0x08, 0x100, 0x106, 0x400, 0x402, 0x405, 0x406}));
    for (auto it = camera->properties.constBegin(); it != camera->properties.constEnd(); ++it)
        QCOMPARE(it.value()->propertyId, it.key());
    // These accessors stay null even in an open session, because the Canon driver creates no
    // property for them.
    QVERIFY(!camera->orientationProperty() && !camera->focalLengthProperty() && !camera->exposureIndicatorProperty()
            && !camera->compressionProperty());

    // Each property read its allowed values once, in ascending id order.
    QStringList descriptions;
    // A recorded call is its name followed by its arguments, separated by spaces. Cutting at the
    // first space leaves the property id, such as "0x402".
    for (const QString& call : rig.sdk.calls)
        if (call.startsWith(QLatin1String("GetPropertyDescription")))
            descriptions << call.section(QLatin1Char(' '), 1);
    QCOMPARE(descriptions, (QStringList{"0x8", "0x100", "0x106", "0x400", "0x402", "0x405", "0x406"}));
    QCOMPARE(camera->driverName(), QStringLiteral("Canon"));
    QVERIFY(!camera->isBusy());

    // Opening again replaces the properties.
    QPointer<TwCameraProperty> old(camera->apertureProperty());
    QCOMPARE(camera->openSession(), 0);
    // The old property has been deleted, not reused, so a pointer kept across openSession() must
    // not be used afterwards.
    QVERIFY(!old);
    QCOMPARE(camera->properties.size(), 7);
}

void TestCanonDriver::failedHandlerRegistrationIsReported()
{
    CanonRig rig;
    const SimCanonSdk::Ref reference = rig.sdk.addCamera(QStringLiteral("Canon EOS 80D"));
    TwCameraControlCanon camera(&rig.sdk, reference);
    QSignalSpy errorLog(&camera, &TwCameraControl::errorLog);
    rig.sdk.setFailure(Call::SetObjectEventHandler, 0x60);
    // The session still counts as open when a handler can't be registered: the result is 0 and the
    // failure shows only as an error message.
    QCOMPARE(camera.openSession(), 0);
    QCOMPARE(errorLog.count(), 1);
    QCOMPARE(errorLog.at(0).at(0).toString(), QStringLiteral("Error: Invalid function parameter"));
    // The next registrations were still made.
    QVERIFY(rig.sdk.cameras[reference].propertyHandler);
    QVERIFY(rig.sdk.cameras[reference].stateHandler);
    QCOMPARE(camera.properties.size(), 7);
}

void TestCanonDriver::closeSessionDropsProperties()
{
    CanonRig rig;
    TwCameraControlCanon* camera = rig.connectCamera();
    QPointer<TwCameraProperty> iso(camera->isoProperty());
    QSignalSpy errorLog(camera, &TwCameraControl::errorLog);
    // The SDK refuses to close, yet closeSession() returns 0 and drops the properties all the
    // same. The refusal is reported once through errorLog.
    rig.sdk.setFailure(Call::CloseSession, 0x82);
    QCOMPARE(camera->closeSession(), 0);
    QVERIFY(!iso);
    QVERIFY(camera->properties.isEmpty());
    // The accessors have to be reset along with the map, or they would point to deleted
    // properties.
    QVERIFY(!camera->isoProperty() && !camera->batteryProperty() && !camera->imageFormatProperty());
    QCOMPARE(errorLog.count(), 1);
    QCOMPARE(errorLog.at(0).at(0).toString(), QStringLiteral("Error: Device error"));
    // Handlers stay registered; a property event after the close only logs.
    rig.sdk.firePropertyEvent(rig.reference, CanonSdk::PropertyValueChanged, CanonSdk::IsoSpeed);
}

void TestCanonDriver::pictureArrivesThroughAnObjectEvent()
{
    CanonRig rig;
    TwCameraControlCanon* camera = rig.connectCamera();
    QSignalSpy images(camera, &TwCameraControl::newImage);
    QSignalSpy notified(camera, &TwCameraControl::newImageNotify);
    QCOMPARE(camera->takePicture(), 0);
    // commandTexts() gives each command sent and its parameter, in hexadecimal; releasing the
    // shutter is command 0 with parameter 0.
    QCOMPARE(rig.commandTexts(), QStringList{"0 0"});
    // takePicture() returns before there is a picture. The simulated SDK holds its events back
    // until deliverEvents(), and only the object event handled there starts the download.
    QCOMPARE(images.count(), 0);
    rig.sdk.deliverEvents();
    QCOMPARE(notified.count(), 1);
    QCOMPARE(images.count(), 1);
    const QByteArray bytes = images.at(0).at(0).toByteArray();
    QCOMPARE(images.at(0).at(1).toString(), QStringLiteral("IMG_0001.JPG"));
    QVERIFY(!QImage::fromData(bytes, "JPEG").isNull());
    const SimCanonSdk::Item& item = rig.sdk.cameras[rig.reference].items.first();
    // Byte for byte what the camera holds: the driver hands the file on without decoding or
    // rewriting it.
    QCOMPARE(bytes, item.data);
    // Completion has to be told to the camera once for each item downloaded.
    QCOMPARE(item.downloadsCompleted, 1);
    verifyAllReleased(rig.sdk);
}

void TestCanonDriver::objectEvents_data()
{
    QTest::addColumn<quint32>("event");
    QTest::addColumn<bool>("downloads");
    QTest::newRow("0x204") << 0x204u << true;
    QTest::newRow("0x208") << 0x208u << true;
    QTest::newRow("0x209") << 0x209u << true;
    QTest::newRow("0x201 only logs") << 0x201u << false;
    QTest::newRow("0x20a only logs") << 0x20Au << false;
}

void TestCanonDriver::objectEvents()
{
    QFETCH(quint32, event);
    QFETCH(bool, downloads);
    CanonRig rig;
    TwCameraControlCanon* camera = rig.connectCamera();
    // 5000 equal letters are no valid picture, which shows that the driver passes on a file's
    // contents without looking into them.
    const SimCanonSdk::Ref item = rig.sdk.addItem(rig.reference, QStringLiteral("IMG_0042.CR2"), QByteArray(5000, 'r'));
    QSignalSpy debugLog(camera, &TwCameraControl::debugLog);
    QSignalSpy images(camera, &TwCameraControl::newImage);
    rig.sdk.fireObjectEvent(rig.reference, event, item);
    // Event and item are written in hexadecimal. This is the first entry for every row, so the
    // event is logged whether or not it leads to a download.
    QCOMPARE(debugLog.at(0).at(0).toString(), QStringLiteral("EDS Event: 0x%1,0x%2").arg(event, 0, 16).arg(item, 0, 16));
    QCOMPARE(images.count(), downloads ? 1 : 0);
    if (downloads) {
        QCOMPARE(images.at(0).at(0).toByteArray(), QByteArray(5000, 'r'));
        QCOMPARE(images.at(0).at(1).toString(), QStringLiteral("IMG_0042.CR2"));
    }
    verifyAllReleased(rig.sdk);
}

void TestCanonDriver::queuedDownloads()
{
    CanonRig rig;
    TwCameraControlCanon* camera = rig.connectCamera();
    camera->setQueueDownloads(true);
    QSignalSpy images(camera, &TwCameraControl::newImage);
    camera->takePicture();
    camera->takePicture();
    rig.sdk.deliverEvents();
    // With queueing on, the event only stores the item id and no bytes are transferred until
    // downloadQueuedImage() is called.
    QCOMPARE(images.count(), 0);
    QCOMPARE(camera->downloadQueue.size(), 2);
    QVERIFY(camera->downloadQueuedImage());
    QVERIFY(camera->downloadQueuedImage());
    // Two entries give two downloads; the third call finds the queue empty and returns false.
    QVERIFY(!camera->downloadQueuedImage());
    QCOMPARE(images.count(), 2);
    // The queue is first in, first out: the picture taken first arrives first.
    QCOMPARE(images.at(0).at(1).toString(), QStringLiteral("IMG_0001.JPG"));
    QCOMPARE(images.at(1).at(1).toString(), QStringLiteral("IMG_0002.JPG"));
    verifyAllReleased(rig.sdk);
}

// An item reference has 32 bits and an object id 64. 0x80000001 has its top bit set and, read as a
// signed number, widens to 0xFFFFFFFF80000001; 0x1234 keeps its value. Item 0 is not queued, so
// three events leave two entries.
void TestCanonDriver::objectIdIsTheSignExtendedItem()
{
    CanonRig rig;
    TwCameraControlCanon* camera = rig.connectCamera();
    camera->setQueueDownloads(true);
    rig.sdk.fireObjectEvent(rig.reference, 0x204, 0x80000001u);
    rig.sdk.fireObjectEvent(rig.reference, 0x204, 0x1234u);
    rig.sdk.fireObjectEvent(rig.reference, 0x204, 0u);
    QCOMPARE(camera->downloadQueue, (QList<quint64>{0xFFFFFFFF80000001ull, 0x1234u}));
}

void TestCanonDriver::propertyEvents()
{
    CanonRig rig;
    TwCameraControlCanon* camera = rig.connectCamera();
    TwCameraProperty* iso = camera->isoProperty();
    QSignalSpy debugLog(camera, &TwCameraControl::debugLog);
    QSignalSpy values(iso, &TwCameraProperty::changedValue);
    QSignalSpy texts(iso, &TwCameraProperty::changedText);
    QSignalSpy enums(iso, &TwCameraProperty::changedEnum);

    // A value changed on the camera: the property re-reads it and signals.
    rig.sdk.changeOnCamera(rig.reference, CanonSdk::IsoSpeed, 0x58);
    rig.sdk.deliverEvents();
    // Event, property and parameter in hexadecimal: the value of 0x402 changed, with parameter 0.
    QCOMPARE(debugLog.at(0).at(0).toString(), QStringLiteral("EDS Property Event: 0x101, 0x402, 0x0"));
    QCOMPARE(values.count(), 1);
    // The signal carries the SDK's own code as an unsigned number; the text made from it is what
    // the user reads, 0x58 being ISO 400.
    QCOMPARE(values.at(0).at(0), QVariant(uint(0x58)));
    QCOMPARE(texts.at(0).at(0).toString(), QStringLiteral("400"));

    // The allowed values changed: the property re-reads its description.
    rig.sdk.cameras[rig.reference].properties[CanonSdk::IsoSpeed].allowed = {0x48, 0x58};
    rig.sdk.firePropertyEvent(rig.reference, CanonSdk::PropertyDescriptionChanged, CanonSdk::IsoSpeed, 7);
    QCOMPARE(enums.count(), 1);
    QCOMPARE(iso->allowedValues, (QList<QVariant>{uint(0x48), uint(0x58)}));
    QCOMPARE(debugLog.last().at(0).toString(), QStringLiteral("EDS Property Event: 0x102, 0x402, 0x7"));

    // Another event, and events for ids without a property, only log.
    const int descriptions = rig.sdk.callCount(Call::GetPropertyDescription);
    // Opening the session already made such calls, so the counts are taken here and compared
    // afterwards instead of being expected to be 0.
    const int reads = rig.sdk.callCount(Call::GetPropertyData);
    rig.sdk.firePropertyEvent(rig.reference, 0x103, CanonSdk::IsoSpeed);
    rig.sdk.firePropertyEvent(rig.reference, CanonSdk::PropertyValueChanged, CanonSdk::BodyId);
    rig.sdk.firePropertyEvent(rig.reference, CanonSdk::PropertyDescriptionChanged, CanonSdk::BodyId);
    // Unchanged counts show that none of the three events made the driver ask the camera for
    // anything, not even the 0x103 event for an existing property.
    QCOMPARE(rig.sdk.callCount(Call::GetPropertyDescription), descriptions);
    QCOMPARE(rig.sdk.callCount(Call::GetPropertyData), reads);
    QCOMPARE(debugLog.last().at(0).toString(), QStringLiteral("EDS Property Event: 0x102, 0x15, 0x0"));
}

void TestCanonDriver::stateEventOnlyLogs()
{
    CanonRig rig;
    TwCameraControlCanon* camera = rig.connectCamera();
    QSignalSpy debugLog(camera, &TwCameraControl::debugLog);
    CameraDebugLines debug;
    const int calls = rig.sdk.calls.size();
    rig.sdk.fireStateEvent(rig.reference, 0x301, 0x1F);
    QCOMPARE(debugLog.count(), 1);
    QCOMPARE(debugLog.at(0).at(0).toString(), QStringLiteral("EDS State Event: 0x301, 0x1f"));
    // The same event is logged twice in different notation: the signal has 0x301 and 0x1f, the
    // debug output the decimal 769 and 31.
    QVERIFY(debug.lines().contains(QStringLiteral("EDS State Event: 769,31")));
    // No further SDK call was recorded, so the driver does not answer a state event with a command
    // or a reading.
    QCOMPARE(rig.sdk.calls.size(), calls);
}

void TestCanonDriver::handlerWithForeignContext()
{
    QObject stranger;
    CameraDebugLines debug;
    // The handlers are static and find their camera through the context argument. An object of
    // another class and a null context must both be turned away: nothing is done, one debug line
    // is written and the SDK still gets ok.
    QCOMPARE(TwCameraControlCanon::objectEventHandler(0x208, 5, &stranger), CanonSdk::ok);
    QCOMPARE(TwCameraControlCanon::propertyEventHandler(0x101, 0x402, 0, &stranger), CanonSdk::ok);
    QCOMPARE(TwCameraControlCanon::stateEventHandler(0x301, 0, nullptr), CanonSdk::ok);
    QCOMPARE(debug.lines(), (QStringList{"Unknown source", "Unknown source", "Unknown source"}));
}

void TestCanonDriver::downloadFailures_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<QString>("error");
    QTest::newRow("item information") << int(Call::GetDirectoryItemInfo) << "Error: Handle error";
    QTest::newRow("memory stream") << int(Call::CreateMemoryStream) << "Error: Memory allocation error";
    QTest::newRow("download") << int(Call::Download) << "Error: Transfer problem";
    QTest::newRow("download complete") << int(Call::DownloadComplete) << "Error: Device busy";
    // By this step the bytes are already in the stream, but without its pointer they can't be
    // read, so the picture is lost as well.
    QTest::newRow("stream pointer") << int(Call::GetStreamPointer) << "Error: Pointer error";
}

void TestCanonDriver::downloadFailures()
{
    QFETCH(int, call);
    QFETCH(QString, error);
    // The rows carry only the error text and the code is looked up here, "Error: Handle error"
    // giving 0x61. A row whose text has no entry would get 0, which sets no failure, and the test
    // would then fail because the picture arrives.
    static const QMap<QString, quint32> codes = {{"Error: Handle error", 0x61},
                                                 {"Error: Memory allocation error", 0x03},
                                                 {"Error: Transfer problem", 0x2007},
                                                 {"Error: Device busy", 0x81},
                                                 {"Error: Pointer error", 0x62}};
    CanonRig rig;
    TwCameraControlCanon* camera = rig.connectCamera();
    const SimCanonSdk::Ref item = rig.sdk.addItem(rig.reference, QStringLiteral("IMG_0001.JPG"), QByteArray(3000, 'j'));
    QSignalSpy errorLog(camera, &TwCameraControl::errorLog);
    QSignalSpy images(camera, &TwCameraControl::newImage);
    QSignalSpy notified(camera, &TwCameraControl::newImageNotify);
    rig.sdk.setFailure(Call(call), codes.value(error));
    rig.sdk.fireObjectEvent(rig.reference, 0x208, item);
    // The announcement is signalled even when the download fails, so newImageNotify does not
    // promise that newImage will follow.
    QCOMPARE(notified.count(), 1);
    QCOMPARE(images.count(), 0);
    // One failing step gives one message: the steps that can't run after it must not add errors of
    // their own.
    QCOMPARE(errorLog.count(), 1);
    QCOMPARE(errorLog.at(0).at(0).toString(), error);
    // Depending on the row the failure comes before, while or after the stream is created, and
    // each way out has to leave nothing held.
    verifyAllReleased(rig.sdk);

    // The step works again: the next announcement downloads.
    rig.sdk.clearFailures();
    rig.sdk.fireObjectEvent(rig.reference, 0x208, item);
    QCOMPARE(images.count(), 1);
    QCOMPARE(images.at(0).at(0).toByteArray(), QByteArray(3000, 'j'));
    verifyAllReleased(rig.sdk);
}

void TestCanonDriver::fileNameFailure()
{
    CanonRig rig;
    TwCameraControlCanon* camera = rig.connectCamera();
    const SimCanonSdk::Ref item = rig.sdk.addItem(rig.reference, QStringLiteral("IMG_0001.JPG"), QByteArray(10, 'j'));
    QSignalSpy errorLog(camera, &TwCameraControl::errorLog);
    QSignalSpy images(camera, &TwCameraControl::newImage);
    // The download reads the item information once; the name is the second reading.
    rig.sdk.setFailure(Call::GetDirectoryItemInfo, 0x61, 1);
    // Called directly, without an event, so that the two readings of the item information are the
    // only ones the failure counts.
    camera->imageAdded(item);
    QCOMPARE(images.count(), 1);
    // A missing name does not cost the picture: the bytes are delivered under a substitute name
    // and the failure is still reported once.
    QCOMPARE(images.at(0).at(1).toString(), QStringLiteral("unknown"));
    QCOMPARE(errorLog.count(), 1);
    verifyAllReleased(rig.sdk);
}

void TestCanonDriver::pictureTooLargeIsRefused()
{
    CanonRig rig;
    TwCameraControlCanon* camera = rig.connectCamera();
    const SimCanonSdk::Ref item = rig.sdk.addItem(rig.reference, QStringLiteral("MVI_0001.MOV"), QByteArray(10, 'm'));
    // The item holds 10 bytes but claims 4,294,967,280, more than a signed 32-bit length can
    // express. The refusal therefore has to rest on the reported size.
    rig.sdk.cameras[rig.reference].items[item].claimedSize = 0xFFFFFFF0;
    QSignalSpy errorLog(camera, &TwCameraControl::errorLog);
    QSignalSpy images(camera, &TwCameraControl::newImage);
    rig.sdk.fireObjectEvent(rig.reference, 0x208, item);
    QCOMPARE(images.count(), 0);
    QCOMPARE(errorLog.count(), 1);
    // The message has to name the file, so the user knows which picture stayed on the camera.
    QVERIFY2(errorLog.at(0).at(0).toString().contains(QLatin1String("MVI_0001.MOV")), qPrintable(errorLog.at(0).at(0).toString()));
    // The refusal comes before a stream is created, so no memory is requested for the claimed
    // size.
    QCOMPARE(rig.sdk.callCount(Call::CreateMemoryStream), 0);
    verifyAllReleased(rig.sdk);
}

void TestCanonDriver::takePicture_data()
{
    QTest::addColumn<quint32>("answer");
    QTest::addColumn<int>("result");
    QTest::newRow("released") << 0u << 0;
    // Any refusal gives 2, whatever the code; openSession() uses 1 for its failures, so the two
    // results can't be compared with each other.
    QTest::newRow("busy") << 0x81u << 2;
    QTest::newRow("focus failed") << 0x8D01u << 2;
}

void TestCanonDriver::takePicture()
{
    QFETCH(quint32, answer);
    QFETCH(int, result);
    CanonRig rig;
    TwCameraControlCanon* camera = rig.connectCamera();
    QSignalSpy errorLog(camera, &TwCameraControl::errorLog);
    rig.sdk.setFailure(Call::SendCommand, answer);
    QCOMPARE(camera->takePicture(), result);
    // The command is sent once, also when the camera is busy; the driver does not try again by
    // itself.
    QCOMPARE(rig.commandTexts(), QStringList{"0 0"});
    QCOMPARE(errorLog.count(), result ? 1 : 0);
    // The expected text comes from errorText() itself, so this checks only that the right code is
    // passed on. The wording is checked in errorTexts().
    if (result)
        QCOMPARE(errorLog.at(0).at(0).toString(), QStringLiteral("Error: %1").arg(TwCameraControlCanon::errorText(answer)));
}

void TestCanonDriver::liveView()
{
    CanonRig rig;
    TwCameraControlCanon* camera = rig.connectCamera();
    QSignalSpy frames(camera, &TwCameraControl::newLiveViewImage);
    QSignalSpy errorLog(camera, &TwCameraControl::errorLog);
    rig.sdk.cameras[rig.reference].properties[CanonSdk::LiveViewOutput].value = 0x8;   // other bits kept
    QVERIFY(camera->isLiveViewSupported());
    QVERIFY(!camera->isLiveViewActive());

    camera->startLiveView();
    // Starting live view adds the bit 0x2 to what was there: 0x8 | 0x2 = 0xA. Stopping takes only
    // that bit away again and leaves 0x8, so another output that was switched on stays on.
    QCOMPARE(rig.sdk.cameras[rig.reference].properties[CanonSdk::LiveViewOutput].value, 0xAu);
    QVERIFY(camera->isLiveViewActive());
    QVERIFY(camera->requestLiveViewImage());
    QVERIFY(camera->requestLiveViewImage());
    QCOMPARE(frames.count(), 2);
    QVERIFY(!QImage::fromData(frames.at(1).at(0).toByteArray(), "JPEG").isNull());
    verifyAllReleased(rig.sdk);

    camera->stopLiveView();
    // Stopping first sends the live-view autofocus command with 0, so the autofocus does not stay
    // on when the picture goes off.
    QCOMPARE(rig.commandTexts(), QStringList{"102 0"});
    QCOMPARE(rig.sdk.cameras[rig.reference].properties[CanonSdk::LiveViewOutput].value, 0x8u);
    QVERIFY(!camera->isLiveViewActive());
    QCOMPARE(errorLog.count(), 0);

    // With live view off the camera has no frame: no signal, no message, every reference released.
    QVERIFY(camera->requestLiveViewImage());
    // requestLiveViewImage() returned true although no frame came. Its result says nothing about a
    // frame; only newLiveViewImage does.
    QCOMPARE(frames.count(), 2);
    QCOMPARE(errorLog.count(), 0);
    verifyAllReleased(rig.sdk);

    // autoFocus switches the live-view autofocus on; its answer carries nothing.
    QCOMPARE(camera->autoFocus(), 0);
    // The argument 1 skips the command already sent by stopLiveView().
    QCOMPARE(rig.commandTexts(1), QStringList{"102 1"});
}

// Each row breaks another step of fetching a frame, so a different set of references is held at
// the moment of the failure.
void TestCanonDriver::liveViewFrameFailures_data()
{
    QTest::addColumn<int>("call");
    QTest::newRow("memory stream") << int(Call::CreateMemoryStream);
    QTest::newRow("image reference") << int(Call::CreateLiveViewImage);
    QTest::newRow("download") << int(Call::DownloadLiveViewImage);
    QTest::newRow("length") << int(Call::GetStreamLength);
    QTest::newRow("pointer") << int(Call::GetStreamPointer);
}

void TestCanonDriver::liveViewFrameFailures()
{
    QFETCH(int, call);
    CanonRig rig;
    TwCameraControlCanon* camera = rig.connectCamera();
    // Live view starts before the failure is set, so the failure hits only the frame request.
    camera->startLiveView();
    QSignalSpy frames(camera, &TwCameraControl::newLiveViewImage);
    QSignalSpy errorLog(camera, &TwCameraControl::errorLog);
    rig.sdk.setFailure(Call(call), 0xA102);
    QVERIFY(camera->requestLiveViewImage());
    QCOMPARE(frames.count(), 0);
    // Frame failures stay silent. 0xA102 means that the image data is not ready yet, and frames
    // are requested over and over, so reporting each failure would flood the user with messages.
    QCOMPARE(errorLog.count(), 0);
    verifyAllReleased(rig.sdk);
    rig.sdk.clearFailures();
    QVERIFY(camera->requestLiveViewImage());
    // A failed frame must not spoil the next request: the first one after the failure is cleared
    // delivers again.
    QCOMPARE(frames.count(), 1);
    verifyAllReleased(rig.sdk);
}

void TestCanonDriver::liveViewProbesAreQuiet()
{
    CanonRig rig;
    TwCameraControlCanon* camera = rig.connectCamera();
    // Stands for a camera without live view: reading or writing the property now fails as
    // unavailable.
    rig.sdk.cameras[rig.reference].properties.remove(CanonSdk::LiveViewOutput);
    QSignalSpy errorLog(camera, &TwCameraControl::errorLog);
    QVERIFY(!camera->isLiveViewSupported());
    QVERIFY(!camera->isLiveViewActive());
    // Both questions are answered with false and without an error message, since the user has
    // asked for nothing yet.
    QCOMPARE(errorLog.count(), 0);
    // Starting it is a request the user made: that failure is reported.
    camera->startLiveView();
    QCOMPARE(errorLog.count(), 1);
    QCOMPARE(errorLog.at(0).at(0).toString(),
             QStringLiteral("Error: Property (and additional property information) unavailable"));
}

void TestCanonDriver::stopLiveViewAfterFailedCommand()
{
    CanonRig rig;
    TwCameraControlCanon* camera = rig.connectCamera();
    camera->startLiveView();
    QSignalSpy errorLog(camera, &TwCameraControl::errorLog);
    rig.sdk.setFailure(Call::SendCommand, 0xA001);
    camera->stopLiveView();
    QCOMPARE(errorLog.count(), 1);
    QCOMPARE(errorLog.at(0).at(0).toString(), QStringLiteral("Error: Unknown command"));
    // The refused command must not end the method early: the live-view output is still switched
    // off after it, and the error is reported once.
    QVERIFY(!camera->isLiveViewActive());
}

void TestCanonDriver::focus_data()
{
    QTest::addColumn<bool>("far");
    QTest::addColumn<int>("steps");
    QTest::addColumn<quint32>("failure");
    QTest::addColumn<QStringList>("commands");
    // The steps choose one of three drive sizes: below 10 is 1, from 10 to 99 is 2, from 100 is 3.
    // Driving towards far adds 0x8000, so far with 50 steps becomes 8002. The rows sit on both
    // sides of each limit.
    QTest::newRow("near 5") << false << 5 << 0u << QStringList{"102 0", "103 1"};
    QTest::newRow("near 9") << false << 9 << 0u << QStringList{"102 0", "103 1"};
    QTest::newRow("near 10") << false << 10 << 0u << QStringList{"102 0", "103 2"};
    QTest::newRow("near 99") << false << 99 << 0u << QStringList{"102 0", "103 2"};
    QTest::newRow("near 100") << false << 100 << 0u << QStringList{"102 0", "103 3"};
    QTest::newRow("far 1") << true << 1 << 0u << QStringList{"102 0", "103 8001"};
    QTest::newRow("far 50") << true << 50 << 0u << QStringList{"102 0", "103 8002"};
    QTest::newRow("far 150") << true << 150 << 0u << QStringList{"102 0", "103 8003"};
    // The failure hits the first command, which switches the autofocus off. The drive is then not
    // sent, because the autofocus could still be moving the lens.
    QTest::newRow("autofocus off refused: no drive") << true << 150 << 0x81u << QStringList{"102 0"};
}

void TestCanonDriver::focus()
{
    QFETCH(bool, far);
    QFETCH(int, steps);
    QFETCH(quint32, failure);
    QFETCH(QStringList, commands);
    CanonRig rig;
    TwCameraControlCanon* camera = rig.connectCamera();
    QSignalSpy errorLog(camera, &TwCameraControl::errorLog);
    rig.sdk.setFailure(Call::SendCommand, failure);
    camera->driveFocus(far, steps);
    // The order matters as well as the contents: the autofocus is switched off before each drive.
    QCOMPARE(rig.commandTexts(), commands);
    QCOMPARE(errorLog.count(), failure ? 1 : 0);
}

void TestCanonDriver::shootToRam_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<quint32>("failure");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("on") << true << 0u << true;
    QTest::newRow("off") << false << 0u << true;
    QTest::newRow("refused") << true << 0xA005u << false;
}

void TestCanonDriver::shootToRam()
{
    QFETCH(bool, on);
    QFETCH(quint32, failure);
    QFETCH(bool, accepted);
    CanonRig rig;
    TwCameraControlCanon* camera = rig.connectCamera();
    QSignalSpy errorLog(camera, &TwCameraControl::errorLog);
    // The failure is tied to the one property that chooses where pictures are saved, so other
    // writes are not affected. A failure of 0 leaves this write working too.
    rig.sdk.setPropertyFailure(Call::SetPropertyData, CanonSdk::SaveTo, failure);
    QCOMPARE(camera->setShootToRam(on), accepted);
    QCOMPARE(errorLog.count(), accepted ? 0 : 1);
    if (accepted) {
        // On is written as 2 and off as 1. Off therefore needs a write of its own; it is not the
        // absence of a value.
        QCOMPARE(rig.sdk.writes.last(), (QPair<quint32, quint32>(CanonSdk::SaveTo, on ? 2u : 1u)));
        QCOMPARE(camera->shootToRam(), on);
    } else {
        QCOMPARE(errorLog.at(0).at(0).toString(), QStringLiteral("Error: Operation refused"));
    }
}

void TestCanonDriver::keepAliveCountdown()
{
    CanonRig rig;
    const SimCanonSdk::Ref reference = rig.sdk.addCamera(QStringLiteral("Canon EOS 80D"));
    TwCameraControlCanon camera(&rig.sdk, reference);
    // With an interval of a day the timer stays out of the way, and only the pollEvents() calls
    // below move the countdown.
    camera.setPollInterval(24 * 3600 * 1000);
    // Starting at 1 makes the first poll bring the countdown to 0 and send at once; after that it
    // is set to 100.
    QCOMPARE(camera.keepAliveCountdown, 1);
    // The first poll sends one at once, then one every 100 polls, with or without a session.
    camera.pollEvents();
    QCOMPARE(rig.commandTexts(), QStringList{"1 0"});
    QCOMPARE(camera.keepAliveCountdown, 100);
    // These 99 polls take the countdown from 100 to 1 without sending. The next one reaches 0 and
    // sends the second command, so two commands take 101 polls.
    for (int i = 0; i < 99; ++i)
        camera.pollEvents();
    QCOMPARE(rig.sdk.commands.size(), 1);
    camera.pollEvents();
    QCOMPARE(rig.commandTexts(), (QStringList{"1 0", "1 0"}));

    // A failing keep-alive is reported like every other call.
    QSignalSpy errorLog(&camera, &TwCameraControl::errorLog);
    rig.sdk.setFailure(Call::SendCommand, 0xC1);
    camera.keepAlive();
    QCOMPARE(errorLog.count(), 1);
    QCOMPARE(errorLog.at(0).at(0).toString(), QStringLiteral("Error: Port disconnected"));
}

void TestCanonDriver::keepAliveFromThePollTimer()
{
    CanonRig rig;
    const SimCanonSdk::Ref reference = rig.sdk.addCamera(QStringLiteral("Canon EOS 80D"));
    TwCameraControlCanon camera(&rig.sdk, reference);
    // The interval is left at its default here, because this test is about the timer itself. No
    // session is opened and pollEvents() is not called by hand.
    QCOMPARE(camera.pollInterval(), TwCameraControl::defaultPollInterval);
    // Runs the event loop until the first command appears, for 10 seconds at most. The second
    // would need 100 more polls, so the count can be compared with exactly 1.
    QTRY_COMPARE_WITH_TIMEOUT(rig.sdk.commands.size(), 1, 10000);
    QCOMPARE(rig.commandTexts(), QStringList{"1 0"});
}

void TestCanonDriver::errorTexts_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0x01") << 0x01u << "Not implemented";
    QTest::newRow("0x0B") << 0x0Bu << "Selection unavailable";
    QTest::newRow("0x20") << 0x20u << "IO error";
    QTest::newRow("0x2E") << 0x2Eu << "File naming error";
    // Differs from the text of 0x20 only by the slash. The texts are compared exactly, so the two
    // spellings must not be unified on one side alone.
    QTest::newRow("0x41") << 0x41u << "I/O error";
    QTest::newRow("0x50") << 0x50u << "Property (and additional property information) unavailable";
    QTest::newRow("0x53") << 0x53u << "Property not loaded";
    QTest::newRow("0x66") << 0x66u << "Sort FN error";
    QTest::newRow("0x89") << 0x89u << "The CF gate has been changed";
    QTest::newRow("0x8D") << 0x8Du << "Device not released";
    QTest::newRow("0xA9") << 0xA9u << "Permission error";
    QTest::newRow("0xAC") << 0xACu << "Invalid stream termination";
    QTest::newRow("0xC4") << 0xC4u << "USB bus error";
    QTest::newRow("0xD1") << 0xD1u << "Failed to unlock the UI";
    QTest::newRow("0xE4") << 0xE4u << "Device startup failed";
    QTest::newRow("0xF0") << 0xF0u << "Enumeration terminated (there was no suitable enumeration item)";
    QTest::newRow("0xF5") << 0xF5u << "Not used.";
    QTest::newRow("0x2003") << 0x2003u << "Session open error";
    QTest::newRow("0x201E") << 0x201Eu << "Session already open";
    QTest::newRow("0x2020") << 0x2020u << "Unsupported destination specification";
    QTest::newRow("0x8D01") << 0x8D01u << "Focus failed";
    QTest::newRow("0x8D08") << 0x8D08u << "Card write protected";
    QTest::newRow("0xA001") << 0xA001u << "Unknown command";
    QTest::newRow("0xA006") << 0xA006u << "Lens cover closed";
    QTest::newRow("0xA102") << 0xA102u << "Image data set not ready for live view";
    QTest::newRow("0x1234 not in the table") << 0x1234u << "Unknown Error 0x1234";
    // 0x50 and 0x53 have texts and 0x52 does not: the lookup has to match the code exactly and not
    // take a neighbour.
    QTest::newRow("0x52 between entries") << 0x52u << "Unknown Error 0x52";
    // 0 is the SDK's ok, so it has no error text; callers check for it before asking for one.
    QTest::newRow("0 is no entry") << 0u << "Unknown Error 0x0";
    // The code is unsigned up to its last bit, so the largest one appears as ffffffff and not as
    // -1.
    QTest::newRow("largest code") << 0xFFFFFFFFu << "Unknown Error 0xffffffff";
}

void TestCanonDriver::errorTexts()
{
    QFETCH(quint32, code);
    QFETCH(QString, text);
    QCOMPARE(TwCameraControlCanon::errorText(code), text);
    CanonRig rig;
    TwCameraControlCanon camera(&rig.sdk, rig.sdk.addCamera(QStringLiteral("Canon EOS 80D")));
    QSignalSpy errorLog(&camera, &TwCameraControl::errorLog);
    // Adds the prefix "Error: " to the same text, so errorText() must not contain it already.
    camera.reportSdkError(code);
    QCOMPARE(errorLog.at(0).at(0).toString(), QStringLiteral("Error: ") + text);
}

void TestCanonDriver::everyCallFailing_data()
{
    QTest::addColumn<int>("call");
    // The rows come from the enum itself, so a call added between these two gets its row without a
    // change here. The two lists in everyCallFailing() must then be checked: they decide whether
    // the new call is quiet and whether it costs the picture.
    for (int call = int(Call::GetCameraList); call <= int(Call::SetStateEventHandler); ++call)
        QTest::newRow(qPrintable(SimCanonSdk::callName(Call(call)))) << call;
}

// A whole tethered session with one SDK call failing throughout: every failure the user sees is
// "Error: " and a text, nothing crashes, and every reference except those whose release itself
// failed goes back.
void TestCanonDriver::everyCallFailing()
{
    QFETCH(int, call);
    CanonRig rig;
    const SimCanonSdk::Ref reference = rig.sdk.addCamera(QStringLiteral("Canon EOS 80D"));
    // The first refresh runs without a failure, because the test needs a camera object even in the
    // rows where the enumeration fails.
    rig.list.refresh();
    TwCameraControlCanon* camera = rig.cameraFor(reference);
    QVERIFY(camera);
    camera->setPollInterval(24 * 3600 * 1000);
    QStringList errors;
    connect(camera, &TwCameraControl::errorLog, [&errors](const QString& text) { errors << text; });
    QSignalSpy images(camera, &TwCameraControl::newImage);
    // Stays set to the end of the test, so each later step meets the same failing call. 0x82 is
    // the code for "Device error", the one text accepted below.
    rig.sdk.setFailure(Call(call), 0x82);

    rig.list.refresh();
    camera->openSession();
    camera->getDeviceInfo();
    // Null in the row where the session can't be opened; there are no properties then, and the
    // rest of the session still has to run without them.
    if (TwCameraProperty* iso = camera->isoProperty()) {
        // Writes a new value to the camera, and checkChanges() then reads it, so both property
        // calls get their turn to fail.
        iso->changeIndex(3);
        iso->checkChanges();
    }
    camera->takePicture();
    rig.sdk.deliverEvents();
    camera->startLiveView();
    // The answer does not matter here; the call is made so that its SDK reading meets the failure
    // too.
    camera->isLiveViewActive();
    camera->requestLiveViewImage();
    camera->stopLiveView();
    camera->driveFocus(true, 20);
    camera->autoFocus();
    camera->setShootToRam(true);
    camera->pollEvents();
    camera->closeSession();
    rig.list.refresh();

    // The enumeration writes only debug lines, the live-view frame fails silently, releases are
    // not checked; every other failing call is reported.
    const bool quiet = QList<Call>{Call::GetCameraList, Call::GetChildCount, Call::GetChildAtIndex, Call::Release,
                                   Call::GetStreamLength, Call::CreateLiveViewImage, Call::DownloadLiveViewImage}
                           .contains(Call(call));
    // Checks both directions: a quiet call must give no message and any other call at least one.
    // Creating a stream and getting its pointer are not quiet, although live view ignores their
    // failures, because the picture download uses them as well and reports them.
    QCOMPARE(errors.isEmpty(), quiet);
    for (const QString& error : qAsConst(errors))
        QCOMPARE(error, QStringLiteral("Error: Device error"));
    // When Release itself fails the references can't go back, so this row alone is left out of the
    // check.
    if (Call(call) != Call::Release)
        verifyAllReleased(rig.sdk);
    // Each of these breaks the chain from shutter to picture: without the command nothing is
    // taken, without an open session or the object handler no event reaches the camera object, and
    // the others are steps of the download. Every other failure must leave the picture intact.
    const bool downloadBroken = QList<Call>{Call::SendCommand, Call::GetDirectoryItemInfo, Call::CreateMemoryStream,
                                            Call::Download, Call::DownloadComplete, Call::GetStreamPointer,
                                            Call::SetObjectEventHandler, Call::OpenSession}
                                    .contains(Call(call));
    QCOMPARE(images.count(), downloadBroken ? 0 : 1);
}

QTEST_MAIN(TestCanonDriver)
#include "tst_canondriver.moc"

#include "spindora/camera/TwCameraControlCanon.h"

#include "spindora/camera/CameraLogging.h"
#include "spindora/camera/TwCanonCameraProperty.h"

#include <QCoreApplication>
#include <cstring>

namespace {

// Text in a fixed field of an SDK record: up to the first NUL, never past the field.
QString fieldText(const char* field, size_t size)
{
    return QString::fromUtf8(field, int(qstrnlen(field, uint(size))));
}

QString hex(quint32 value)
{
    return QString::number(value, 16);
}

// Releases a reference the SDK handed out when the scope ends, whichever way it ends.
class ReleaseAtEnd
{
public:
    explicit ReleaseAtEnd(CanonSdk* sdk)
        : sdk(sdk)
    {
    }
    ~ReleaseAtEnd()
    {
        if (reference)
            sdk->release(reference);
    }
    ReleaseAtEnd(const ReleaseAtEnd&) = delete;
    ReleaseAtEnd& operator=(const ReleaseAtEnd&) = delete;

    CanonSdk::Ref reference = 0;

private:
    CanonSdk* sdk;
};

struct ErrorEntry {
    CanonSdk::Error code;
    const char* text;
};

#define CANON_ERROR(code, text) {code, QT_TRANSLATE_NOOP("TwCameraControlCanon", text)}
const ErrorEntry errorTexts[] = {
    CANON_ERROR(0x01, "Not implemented"),
    CANON_ERROR(0x02, "Internal error"),
    CANON_ERROR(0x03, "Memory allocation error"),
    CANON_ERROR(0x04, "Memory release error"),
    CANON_ERROR(0x05, "Operation canceled"),
    CANON_ERROR(0x06, "Version error"),
    CANON_ERROR(0x07, "Not supported"),
    CANON_ERROR(0x08, "Unexpected exception"),
    CANON_ERROR(0x09, "Protection violation"),
    CANON_ERROR(0x0A, "Missing subcomponent"),
    CANON_ERROR(0x0B, "Selection unavailable"),
    CANON_ERROR(0x20, "IO error"),
    CANON_ERROR(0x21, "Too many files open"),
    CANON_ERROR(0x22, "File does not exist"),
    CANON_ERROR(0x23, "Open error"),
    CANON_ERROR(0x24, "Close error"),
    CANON_ERROR(0x25, "Seek error"),
    CANON_ERROR(0x26, "Tell error"),
    CANON_ERROR(0x27, "Read error"),
    CANON_ERROR(0x28, "Write error"),
    CANON_ERROR(0x29, "Permission error"),
    CANON_ERROR(0x2A, "Disk full"),
    CANON_ERROR(0x2B, "File already exists"),
    CANON_ERROR(0x2C, "Format error"),
    CANON_ERROR(0x2D, "Invalid data"),
    CANON_ERROR(0x2E, "File naming error"),
    CANON_ERROR(0x40, "Directory does not exist"),
    CANON_ERROR(0x41, "I/O error"),
    CANON_ERROR(0x42, "No file in directory"),
    CANON_ERROR(0x43, "File in directory"),
    CANON_ERROR(0x44, "Directory full"),
    CANON_ERROR(0x50, "Property (and additional property information) unavailable"),
    CANON_ERROR(0x51, "Property mismatch"),
    CANON_ERROR(0x53, "Property not loaded"),
    CANON_ERROR(0x60, "Invalid function parameter"),
    CANON_ERROR(0x61, "Handle error"),
    CANON_ERROR(0x62, "Pointer error"),
    CANON_ERROR(0x63, "Index error"),
    CANON_ERROR(0x64, "Length error"),
    CANON_ERROR(0x65, "FN pointer error"),
    CANON_ERROR(0x66, "Sort FN error"),
    CANON_ERROR(0x80, "Device not found"),
    CANON_ERROR(0x81, "Device busy"),
    CANON_ERROR(0x82, "Device error"),
    CANON_ERROR(0x83, "Device emergency"),
    CANON_ERROR(0x84, "Device memory full"),
    CANON_ERROR(0x85, "Internal device error"),
    CANON_ERROR(0x86, "Device parameter invalid"),
    CANON_ERROR(0x87, "No disk"),
    CANON_ERROR(0x88, "Disk error"),
    CANON_ERROR(0x89, "The CF gate has been changed"),
    CANON_ERROR(0x8A, "The dial has been changed"),
    CANON_ERROR(0x8B, "Device not installed"),
    CANON_ERROR(0x8C, "Device connected in awake mode"),
    CANON_ERROR(0x8D, "Device not released"),
    CANON_ERROR(0xA0, "Stream I/O error"),
    CANON_ERROR(0xA1, "Stream open error"),
    CANON_ERROR(0xA2, "Stream already open"),
    CANON_ERROR(0xA3, "Failed to open stream"),
    CANON_ERROR(0xA4, "Failed to close stream"),
    CANON_ERROR(0xA5, "Stream seek error"),
    CANON_ERROR(0xA6, "Stream tell error"),
    CANON_ERROR(0xA7, "Failed to read stream"),
    CANON_ERROR(0xA8, "Failed to write stream"),
    CANON_ERROR(0xA9, "Permission error"),
    CANON_ERROR(0xAA, "Could not start reading thumbnail"),
    CANON_ERROR(0xAB, "Invalid stream option"),
    CANON_ERROR(0xAC, "Invalid stream termination"),
    CANON_ERROR(0xC0, "Port in use"),
    CANON_ERROR(0xC1, "Port disconnected"),
    CANON_ERROR(0xC2, "Incompatible device"),
    CANON_ERROR(0xC3, "Buffer full"),
    CANON_ERROR(0xC4, "USB bus error"),
    CANON_ERROR(0xD0, "Failed to lock the UI"),
    CANON_ERROR(0xD1, "Failed to unlock the UI"),
    CANON_ERROR(0xE0, "Unknown STI"),
    CANON_ERROR(0xE1, "Internal STI error"),
    CANON_ERROR(0xE2, "Device creation error"),
    CANON_ERROR(0xE3, "Device release error"),
    CANON_ERROR(0xE4, "Device startup failed"),
    CANON_ERROR(0xF0, "Enumeration terminated (there was no suitable enumeration item)"),
    CANON_ERROR(0xF1, "Called in a mode when the function could not be used"),
    CANON_ERROR(0xF2, "Handle not found"),
    CANON_ERROR(0xF3, "Invalid ID"),
    CANON_ERROR(0xF4, "Timeout"),
    CANON_ERROR(0xF5, "Not used."),
    CANON_ERROR(0x2003, "Session open error"),
    CANON_ERROR(0x2004, "Invalid transaction ID"),
    CANON_ERROR(0x2007, "Transfer problem"),
    CANON_ERROR(0x2008, "Storage error"),
    CANON_ERROR(0x200A, "Unsupported device property"),
    CANON_ERROR(0x200B, "Invalid object format code"),
    CANON_ERROR(0x2011, "Failed self-diagnosis"),
    CANON_ERROR(0x2012, "Failed in partial deletion"),
    CANON_ERROR(0x2014, "Unsupported format specification"),
    CANON_ERROR(0x2015, "Invalid object information"),
    CANON_ERROR(0x2016, "Invalid code format"),
    CANON_ERROR(0x2017, "Unknown vendor code"),
    CANON_ERROR(0x2018, "Capture already terminated"),
    CANON_ERROR(0x201A, "Invalid parent object"),
    CANON_ERROR(0x201B, "Invalid property format"),
    CANON_ERROR(0x201C, "Invalid property value"),
    CANON_ERROR(0x201E, "Session already open"),
    CANON_ERROR(0x201F, "Transaction canceled"),
    CANON_ERROR(0x2020, "Unsupported destination specification"),
    CANON_ERROR(0x8D01, "Focus failed"),
    CANON_ERROR(0x8D02, "Reserved"),
    CANON_ERROR(0x8D03, "Currently configuring mirror up"),
    CANON_ERROR(0x8D04, "Currently cleaning sensor"),
    CANON_ERROR(0x8D05, "Currently performing silent operations"),
    CANON_ERROR(0x8D06, "Card not installed"),
    CANON_ERROR(0x8D07, "Error writing to card"),
    CANON_ERROR(0x8D08, "Card write protected"),
    CANON_ERROR(0xA001, "Unknown command"),
    CANON_ERROR(0xA005, "Operation refused"),
    CANON_ERROR(0xA006, "Lens cover closed"),
    CANON_ERROR(0xA102, "Image data set not ready for live view"),
};
#undef CANON_ERROR

// An open-session answer of 2 leaves the session open all the same.
constexpr CanonSdk::Error sessionOpenedAnyway = 2;
constexpr int keepAliveInterval = 100;

} // namespace

TwCameraControlCanon::TwCameraControlCanon(CanonSdk* sdk, CanonSdk::Ref cameraRef)
    : sdk(sdk)
    , cameraRef(cameraRef)
{
}

TwCameraControlCanon::~TwCameraControlCanon()
{
    deleteProperties();
}

void TwCameraControlCanon::deleteProperties()
{
    // Emptied before the deletes: nothing reached from a destructor finds a deleted property.
    const QMap<int, TwCanonCameraProperty*> doomed = properties;
    properties.clear();
    qDeleteAll(doomed);
}

QString TwCameraControlCanon::errorText(CanonSdk::Error error)
{
    for (const ErrorEntry& entry : errorTexts)
        if (entry.code == error)
            return QCoreApplication::translate("TwCameraControlCanon", entry.text);
    return tr("Unknown Error 0x%1").arg(hex(error));
}

void TwCameraControlCanon::reportSdkError(CanonSdk::Error error)
{
    emit errorLog(tr("Error: %1").arg(errorText(error)));
}

QString TwCameraControlCanon::driverName()
{
    return tr("Canon");
}

void TwCameraControlCanon::updateCameraList(TwCameraList* list, CanonSdk* sdk)
{
    ReleaseAtEnd cameraList(sdk);
    quint32 count = 0;
    CanonSdk::Error error = sdk->getCameraList(&cameraList.reference);
    if (error == CanonSdk::ok)
        error = sdk->getChildCount(cameraList.reference, &count);
    if (error != CanonSdk::ok) {
        qCDebug(lcCamera).noquote() << QStringLiteral("Canon camera list: %1").arg(errorText(error));
        count = 0;
    }
    qCDebug(lcCamera).noquote() << QStringLiteral("Number of Canon Cameras: %1").arg(count);

    auto ours = [sdk](TwCameraControl* camera) {
        auto* canon = qobject_cast<TwCameraControlCanon*>(camera);
        return canon && canon->sdk == sdk ? canon : nullptr;
    };
    for (TwCameraControl* camera : qAsConst(list->allCameras))
        if (TwCameraControlCanon* canon = ours(camera))
            canon->present = false;

    for (quint32 index = 0; index < count && error == CanonSdk::ok; ++index) {
        CanonSdk::Ref reference = 0;
        error = sdk->getChildAtIndex(cameraList.reference, qint32(index), &reference);
        if (error != CanonSdk::ok || reference == 0)
            continue;
        bool matched = false;
        // getDeviceInfo may emit into anything connected; walk a copy.
        for (TwCameraControl* camera : QList<TwCameraControl*>(list->allCameras)) {
            TwCameraControlCanon* canon = ours(camera);
            if (!canon || canon->cameraRef != reference)
                continue;
            matched = true;
            canon->present = true;
            canon->getDeviceInfo();
        }
        qCDebug(lcCamera).noquote() << QStringLiteral("Camera: %1").arg(reference);
        if (!matched) {
            auto* camera = new TwCameraControlCanon(sdk, reference);
            camera->present = true;
            camera->getDeviceInfo();
            list->addCamera(camera);
        }
    }
    if (error != CanonSdk::ok && count > 0)
        qCDebug(lcCamera).noquote() << QStringLiteral("Canon camera list: %1").arg(errorText(error));

    for (TwCameraControl* camera : QList<TwCameraControl*>(list->shownCameras)) {
        TwCameraControlCanon* canon = ours(camera);
        if (!canon || canon->present)
            continue;
        qCDebug(lcCamera).noquote() << QStringLiteral("Remove Camera: %1").arg(canon->cameraRef);
        list->hideCamera(canon);
    }
}

void TwCameraControlCanon::getDeviceInfo()
{
    manufacturer_ = QStringLiteral("Canon");
    CanonSdk::DeviceInfo info;
    std::memset(&info, 0, sizeof info);
    const CanonSdk::Error error = sdk->getDeviceInfo(cameraRef, &info);
    if (error == CanonSdk::ok) {
        model_ = fieldText(info.description, sizeof info.description);
        emit messageLog(tr("EDSDK Description: %1").arg(model_));
        emit messageLog(tr("Manufacturer: %1").arg(manufacturer_));
    } else {
        reportSdkError(error);
        model_ = QStringLiteral("???");
    }

    char body[CanonSdk::textPropertySize + 1] = {};
    const CanonSdk::Error serialError = sdk->getPropertyData(cameraRef, CanonSdk::BodyId, 0, CanonSdk::textPropertySize, body);
    if (serialError == CanonSdk::ok) {
        serialNumber_ = fieldText(body, CanonSdk::textPropertySize);
    } else {
        reportSdkError(serialError);
        qCDebug(lcCamera).noquote() << QStringLiteral("Error reading serial: %1").arg(errorText(serialError));
        serialNumber_ = QStringLiteral("???");
    }
}

int TwCameraControlCanon::openSession()
{
    deleteProperties();
    const CanonSdk::Error error = sdk->openSession(cameraRef);
    if (error != CanonSdk::ok && error != sessionOpenedAnyway) {
        reportSdkError(error);
        return 1;
    }
    const CanonSdk::Error results[] = {
        sdk->setObjectEventHandler(cameraRef, CanonSdk::ObjectEvents, &objectEventHandler, this),
        sdk->setPropertyEventHandler(cameraRef, CanonSdk::PropertyEvents, &propertyEventHandler, this),
        sdk->setStateEventHandler(cameraRef, CanonSdk::StateEvents, &stateEventHandler, this),
    };
    for (const CanonSdk::Error result : results)
        if (result != CanonSdk::ok)
            reportSdkError(result);

    new TwCanonCameraPropertyBattery(this, CanonSdk::BatteryLevel);
    new TwCanonCameraPropertyAperature(this, CanonSdk::Aperture);
    new TwCanonCameraPropertyShutter(this, CanonSdk::ShutterSpeed);
    new TwCanonCameraPropertyIso(this, CanonSdk::IsoSpeed);
    new TwCanonCameraPropertyProgramMode(this, CanonSdk::ShootingMode);
    new TwCanonCameraPropertyWB(this, CanonSdk::WhiteBalance);
    new TwCanonCameraPropertyImageFormat(this, CanonSdk::ImageQuality);
    // Ascending ids, as the map keeps them.
    for (TwCanonCameraProperty* property : QMap<int, TwCanonCameraProperty*>(properties))
        if (property)
            property->update();
    return 0;
}

int TwCameraControlCanon::closeSession()
{
    deleteProperties();
    const CanonSdk::Error error = sdk->closeSession(cameraRef);
    if (error != CanonSdk::ok)
        reportSdkError(error);
    return 0;
}

void TwCameraControlCanon::sendCommand(quint32 command, qint32 parameter, CanonSdk::Error* result)
{
    const CanonSdk::Error error = sdk->sendCommand(cameraRef, command, parameter);
    if (error != CanonSdk::ok)
        reportSdkError(error);
    if (result)
        *result = error;
}

int TwCameraControlCanon::takePicture()
{
    CanonSdk::Error error = CanonSdk::ok;
    sendCommand(CanonSdk::TakePicture, 0, &error);
    return error == CanonSdk::ok ? 0 : 2;
}

int TwCameraControlCanon::autoFocus()
{
    sendCommand(CanonSdk::LiveViewAutoFocus, 1);
    return 0;
}

void TwCameraControlCanon::keepAlive()
{
    sendCommand(CanonSdk::KeepAlive, 0);
}

void TwCameraControlCanon::driveFocus(bool far, int steps)
{
    CanonSdk::Error error = CanonSdk::ok;
    sendCommand(CanonSdk::LiveViewAutoFocus, 0, &error);
    if (error != CanonSdk::ok)
        return;
    qint32 parameter = steps < 10 ? 1 : steps < 100 ? 2 : 3;
    if (far)
        parameter += CanonSdk::driveFocusFar;
    sendCommand(CanonSdk::DriveFocus, parameter);
}

bool TwCameraControlCanon::setShootToRam(bool enable)
{
    const quint32 value = enable ? 2 : 1;
    const CanonSdk::Error error = sdk->setPropertyData(cameraRef, CanonSdk::SaveTo, 0, sizeof value, &value);
    if (error != CanonSdk::ok) {
        reportSdkError(error);
        return false;
    }
    shootToRamEnabled = enable;
    return true;
}

void TwCameraControlCanon::pollEvents()
{
    if (--keepAliveCountdown > 0)
        return;
    keepAliveCountdown = keepAliveInterval;
    keepAlive();
}

CanonSdk::Error TwCameraControlCanon::readLiveViewOutput(quint32* value)
{
    *value = 0;
    return sdk->getPropertyData(cameraRef, CanonSdk::LiveViewOutput, 0, sizeof *value, value);
}

// The capture window asks isLiveViewActive() on every tick of its timer, so the two probes fail
// quietly: a camera without live view would otherwise fill the error log twenty times a second.
bool TwCameraControlCanon::isLiveViewActive()
{
    quint32 value = 0;
    return readLiveViewOutput(&value) == CanonSdk::ok && (value & CanonSdk::liveViewOutputOn);
}

bool TwCameraControlCanon::isLiveViewSupported()
{
    quint32 value = 0;
    return readLiveViewOutput(&value) == CanonSdk::ok;
}

void TwCameraControlCanon::writeLiveViewOutput(bool on)
{
    quint32 value = 0;
    CanonSdk::Error error = readLiveViewOutput(&value);
    if (error != CanonSdk::ok) {
        reportSdkError(error);
        return;
    }
    value = on ? value | CanonSdk::liveViewOutputOn : value & ~CanonSdk::liveViewOutputOn;
    error = sdk->setPropertyData(cameraRef, CanonSdk::LiveViewOutput, 0, sizeof value, &value);
    if (error != CanonSdk::ok)
        reportSdkError(error);
}

void TwCameraControlCanon::startLiveView()
{
    writeLiveViewOutput(true);
}

void TwCameraControlCanon::stopLiveView()
{
    sendCommand(CanonSdk::LiveViewAutoFocus, 0);
    writeLiveViewOutput(false);
}

bool TwCameraControlCanon::requestLiveViewImage()
{
    ReleaseAtEnd stream(sdk);
    ReleaseAtEnd image(sdk);
    const void* pointer = nullptr;
    quint32 length = 0;
    if (sdk->createMemoryStream(0, &stream.reference) != CanonSdk::ok
        || sdk->createLiveViewImage(stream.reference, &image.reference) != CanonSdk::ok
        || sdk->downloadLiveViewImage(cameraRef, image.reference) != CanonSdk::ok
        || sdk->getStreamLength(stream.reference, &length) != CanonSdk::ok
        || sdk->getStreamPointer(stream.reference, &pointer) != CanonSdk::ok)
        return true;
    if (pointer && length > 0 && length <= maxPictureSize)
        emit newLiveViewImage(QByteArray(static_cast<const char*>(pointer), int(length)));
    return true;   // the image reference is released first, then the stream it lies on
}

QByteArray TwCameraControlCanon::imageData(quint64 objectId)
{
    const auto item = CanonSdk::Ref(objectId);
    CanonSdk::DirectoryItemInfo info;
    std::memset(&info, 0, sizeof info);
    CanonSdk::Error error = sdk->getDirectoryItemInfo(item, &info);
    if (error != CanonSdk::ok) {
        reportSdkError(error);
        return QByteArray();
    }
    if (info.size > maxPictureSize) {
        emit errorLog(tr("The picture %1 on the camera is too large to download (%2 bytes).")
                          .arg(fieldText(info.fileName, sizeof info.fileName))
                          .arg(info.size));
        return QByteArray();
    }
    ReleaseAtEnd stream(sdk);
    const void* pointer = nullptr;
    error = sdk->createMemoryStream(info.size, &stream.reference);
    if (error == CanonSdk::ok)
        error = sdk->download(item, info.size, stream.reference);
    if (error == CanonSdk::ok)
        error = sdk->downloadComplete(item);
    if (error == CanonSdk::ok)
        error = sdk->getStreamPointer(stream.reference, &pointer);
    if (error == CanonSdk::ok && !pointer && info.size > 0)
        error = 0x62;   // "Pointer error": a stream with no bytes to read
    if (error != CanonSdk::ok) {
        reportSdkError(error);
        return QByteArray();
    }
    return QByteArray(static_cast<const char*>(pointer), int(info.size));
}

QString TwCameraControlCanon::fileName(quint64 objectId)
{
    CanonSdk::DirectoryItemInfo info;
    std::memset(&info, 0, sizeof info);
    const CanonSdk::Error error = sdk->getDirectoryItemInfo(CanonSdk::Ref(objectId), &info);
    if (error != CanonSdk::ok) {
        reportSdkError(error);
        return QStringLiteral("unknown");
    }
    return fieldText(info.fileName, sizeof info.fileName);
}

TwCameraProperty* TwCameraControlCanon::property(int id) const
{
    return properties.value(id, nullptr);
}

TwCameraProperty* TwCameraControlCanon::batteryProperty() { return property(CanonSdk::BatteryLevel); }
TwCameraProperty* TwCameraControlCanon::apertureProperty() { return property(CanonSdk::Aperture); }
TwCameraProperty* TwCameraControlCanon::shutterProperty() { return property(CanonSdk::ShutterSpeed); }
TwCameraProperty* TwCameraControlCanon::isoProperty() { return property(CanonSdk::IsoSpeed); }
TwCameraProperty* TwCameraControlCanon::programModeProperty() { return property(CanonSdk::ShootingMode); }
TwCameraProperty* TwCameraControlCanon::whiteBalanceProperty() { return property(CanonSdk::WhiteBalance); }
TwCameraProperty* TwCameraControlCanon::imageFormatProperty() { return property(CanonSdk::ImageQuality); }

void TwCameraControlCanon::objectEvent(quint32 event, CanonSdk::Ref item)
{
    emit debugLog(QStringLiteral("EDS Event: 0x%1,0x%2").arg(hex(event), hex(item)));
    for (const quint32 newPicture : CanonSdk::newPictureEvents)
        if (event == newPicture) {
            // The object id is the item reference, sign-extended.
            imageAdded(quint64(qint64(qint32(item))));
            return;
        }
}

void TwCameraControlCanon::propertyEvent(quint32 event, quint32 propertyId, quint32 parameter)
{
    emit debugLog(QStringLiteral("EDS Property Event: 0x%1, 0x%2, 0x%3").arg(hex(event), hex(propertyId), hex(parameter)));
    TwCanonCameraProperty* target = properties.value(int(propertyId), nullptr);
    if (!target)
        return;
    if (event == CanonSdk::PropertyValueChanged)
        target->checkChanges();
    else if (event == CanonSdk::PropertyDescriptionChanged)
        target->update();
}

void TwCameraControlCanon::stateEvent(quint32 event, quint32 parameter)
{
    emit debugLog(QStringLiteral("EDS State Event: 0x%1, 0x%2").arg(hex(event), hex(parameter)));
    qCDebug(lcCamera).noquote() << QStringLiteral("EDS State Event: %1,%2").arg(event).arg(parameter);
}

CanonSdk::Error TwCameraControlCanon::objectEventHandler(quint32 event, CanonSdk::Ref item, QObject* context)
{
    if (auto* camera = qobject_cast<TwCameraControlCanon*>(context))
        camera->objectEvent(event, item);
    else
        qCDebug(lcCamera) << "Unknown source";
    return CanonSdk::ok;
}

CanonSdk::Error TwCameraControlCanon::propertyEventHandler(quint32 event, quint32 propertyId, quint32 parameter, QObject* context)
{
    if (auto* camera = qobject_cast<TwCameraControlCanon*>(context))
        camera->propertyEvent(event, propertyId, parameter);
    else
        qCDebug(lcCamera) << "Unknown source";
    return CanonSdk::ok;
}

CanonSdk::Error TwCameraControlCanon::stateEventHandler(quint32 event, quint32 parameter, QObject* context)
{
    if (auto* camera = qobject_cast<TwCameraControlCanon*>(context))
        camera->stateEvent(event, parameter);
    else
        qCDebug(lcCamera) << "Unknown source";
    return CanonSdk::ok;
}

TwCanonCameraEnumeration::TwCanonCameraEnumeration(CanonSdk* sdk)
    : sdk(sdk)
{
    // Once, before any camera is listed; the answer changes nothing.
    sdk->initialize();
}

void TwCanonCameraEnumeration::update(TwCameraList* list)
{
    TwCameraControlCanon::updateCameraList(list, sdk);
}

bool TwCanonCameraEnumeration::ownsCamera(TwCameraControl* camera) const
{
    auto* canon = qobject_cast<TwCameraControlCanon*>(camera);
    return canon && canon->sdk == sdk;
}

void installCanonDriver(TwCameraList* list)
{
    static NullCanonSdk* const sdk = new NullCanonSdk;
    static TwCanonCameraEnumeration* const cameras = new TwCanonCameraEnumeration(sdk);
    list->setCanonEnumeration(cameras);
}

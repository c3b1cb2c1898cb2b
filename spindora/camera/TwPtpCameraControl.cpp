/*
 * Turns camera operations into numbered PTP transactions and interprets the answers. The device
 * description read by readDeviceInfo() decides captureMode, and that value selects the vendor
 * branch in capture, live view, focus and event polling, so until updateProperties() or
 * getDeviceInfo() has succeeded, those calls take the generic path or do nothing.
 * updateProperties() also builds the property map, which the accessors at the end look up by code.
 * Once a session is open, pollEvents() feeds camera events back into that map and into
 * imageAdded(). Pointers handed out by the accessors die when the map is rebuilt or the session
 * closes.
 */
#include "spindora/camera/TwPtpCameraControl.h"

#include "spindora/camera/CameraLogging.h"
#include "spindora/camera/TwPtpCameraProperty.h"
#include "spindora/camera/TwPtpCodes.h"
#include "spindora/camera/TwPtpCommand.h"
#include "spindora/core/TwSystem.h"

namespace {

constexpr quint16 responseOk = 0x2001;
constexpr quint16 responseBusy = 0x2019;
// openSession() counts this answer as success, so a session left open on the camera can still be
// used.
constexpr quint16 responseSessionAlreadyOpen = 0x201E;
// The largest ObjectInfo: 52 fixed bytes and four strings of at most 255 code units each.
constexpr int objectInfoMaxSize = 52 + 4 * (1 + 2 * 255) + 16;

// Four is a minimum width: a longer code is printed in full, not cut.
QString hex4(quint32 code)
{
    return QStringLiteral("%1").arg(code, 4, 16, QLatin1Char(' '));
}

} // namespace

TwPtpCameraControl::TwPtpCameraControl() = default;

TwPtpCameraControl::~TwPtpCameraControl()
{
    qDeleteAll(properties);
}

// The 0 returned here is not responseOk, so callers that check the code take their failure path,
// and the output arguments stay as they were passed in.
quint16 TwPtpCameraControl::transact(quint16, QList<quint32>, QByteArray, QList<quint32>*, QByteArray*, int)
{
    return 0;
}

// Runs synchronously: the response code, parameters and data are all stored before finished() is
// called. The command is not touched after that call, and the callers in this class keep no
// pointer to it.
void TwPtpCameraControl::executeCommand(TwPtpCommand* command)
{
    command->responseCode = transact(command->operationCode, command->parameters, command->dataOut,
                                     &command->responseParameters, &command->dataIn, command->maxDataIn);
    command->finished();
}

QString TwPtpCameraControl::driverName()
{
    return tr("PTP");
}

// Returns 0 even when the camera refuses. The outcome is in sessionOpen, and a refusal is also
// reported through errorLog.
int TwPtpCameraControl::openSession()
{
    const quint16 response = transact(0x1002, {}, QByteArray(), nullptr, nullptr, 0);
    sessionOpen = response == responseOk || response == responseSessionAlreadyOpen;
    if (!sessionOpen)
        emit errorLog(tr("The camera session could not be opened: 0x%1, %2").arg(hex4(response), responseName(response)));
    return 0;
}

int TwPtpCameraControl::closeSession()
{
    // The answer is ignored: the session counts as closed and the property objects are deleted
    // even if the camera no longer responds. Pointers obtained earlier from the accessors are
    // invalid from here on.
    transact(0x1003, {}, QByteArray(), nullptr, nullptr, 0);
    sessionOpen = false;
    qDeleteAll(properties);
    properties.clear();
    return 0;
}

// Probes whether the camera answers for a property at all. The value itself is discarded, so one
// byte is enough to ask for.
bool TwPtpCameraControl::propertyValueOk(quint16 code)
{
    QByteArray data;
    return transact(0x1015, {code}, QByteArray(), nullptr, &data, 1) == responseOk;
}

// This and the two wider readers do not report the response code. A caller that must tell a
// missing property from a real value asks propertyValueOk() first, as startLiveView() does.
quint8 TwPtpCameraControl::propertyValue8(quint16 code)
{
    QByteArray data;
    transact(0x1015, {code}, QByteArray(), nullptr, &data, 1);
    return readUInt8(data, 0);
}

quint16 TwPtpCameraControl::propertyValue16(quint16 code)
{
    QByteArray data;
    transact(0x1015, {code}, QByteArray(), nullptr, &data, 2);
    return readUInt16(data, 0);
}

quint32 TwPtpCameraControl::propertyValue32(quint16 code)
{
    QByteArray data;
    transact(0x1015, {code}, QByteArray(), nullptr, &data, 4);
    return readUInt32(data, 0);
}

quint16 TwPtpCameraControl::setPropertyValue8(quint16 code, quint8 value)
{
    return transact(0x1016, {code}, QByteArray(1, char(value)), nullptr, nullptr, 0);
}

// Sends a 12-byte block of three little-endian 32-bit numbers: the block's length, the property
// code and the value. Code 0xD1B0 with value 2 becomes 0C 00 00 00, B0 D1 00 00, 02 00 00 00.
quint16 TwPtpCameraControl::setCanonPropertyValue(quint32 code, quint32 value)
{
    QByteArray data(12, '\0');
    data[0] = 12;
    // Shifting out one byte at a time fixes the byte order whatever the host's own is. The zero
    // fill above supplies the upper three bytes of the length.
    for (int i = 0; i < 4; ++i) {
        data[4 + i] = char((code >> (8 * i)) & 0xFF);
        data[8 + i] = char((value >> (8 * i)) & 0xFF);
    }
    return transact(0x9110, {}, data, nullptr, nullptr, 0);
}

// The 64-bit result keeps the failure mark -1 apart from every 32-bit value, including 0xFFFFFFFF.
qint64 TwPtpCameraControl::requestCanonPropertyValue(quint16 code)
{
    QByteArray data;
    const quint16 response = transact(0x9127, {code}, QByteArray(), nullptr, &data, 8);
    if (response != responseOk) {
        qCDebug(lcCamera).noquote() << responseName(response);
        return -1;
    }
    // Up to eight bytes are requested; the value is taken from the front, and the last four are
    // dropped.
    data.chop(4);
    return readUInt32(data, 0);
}

qint64 TwPtpCameraControl::objectSize(quint32 handle)
{
    QByteArray info;
    // An error answer carries no ObjectInfo, whatever bytes came with it.
    if (transact(0x1008, {handle}, QByteArray(), nullptr, &info, objectInfoMaxSize) != responseOk)
        return 0;
    // The size follows the storage id (4 bytes), the format (2) and the protection status (2),
    // hence offset 8. A failed request gives 0, which checkedObjectSize() treats as not found.
    return readUInt32(info, 8);
}

QString TwPtpCameraControl::fileName(quint64 objectId)
{
    QByteArray info;
    if (transact(0x1008, {quint32(objectId)}, QByteArray(), nullptr, &info, objectInfoMaxSize) != responseOk)
        return QString();
    // The file name is the first string after the 52 fixed bytes of ObjectInfo.
    int offset = 52;
    return readPtpString(info, &offset);
}

// Shared gate for both ways of fetching a picture. An id of 0 is refused without asking the
// camera. Only an oversized object is reported through errorLog; the other refusals go to the
// debug log. The content of size is meaningful to the caller only when this returns true.
bool TwPtpCameraControl::checkedObjectSize(quint64 objectId, qint64* size)
{
    if (objectId == 0) {
        qCDebug(lcCamera) << "error: object id == 0";
        return false;
    }
    *size = objectSize(quint32(objectId));
    if (*size <= 0) {
        qCDebug(lcCamera) << "object empty or not found";
        return false;
    }
    // The camera reports sizes up to 4294967295, but callers convert the result to int. The limit
    // of 2147483583 keeps that conversion from overflowing.
    if (*size > maxObjectSize) {
        emit errorLog(tr("The picture %1 on the camera is too large to download (%2 bytes).")
                          .arg(objectId).arg(*size));
        return false;
    }
    return true;
}

void TwPtpCameraControl::downloadImage(quint64 objectId)
{
    // Emitted before the size check, so listeners are notified even when the download is then
    // refused.
    emit newImageNotify();
    qint64 size = 0;
    if (!checkedObjectSize(objectId, &size))
        return;
    auto* command = new TwPtpDownloadImageCommand(this);
    command->operationCode = 0x1009;
    command->parameters = {quint32(objectId)};
    command->maxDataIn = int(size);
    executeCommand(command);
}

// Hands the bytes straight to the caller, without the notification or the command object that
// downloadImage() uses. An object refused by the size check gives an empty array.
QByteArray TwPtpCameraControl::imageData(quint64 objectId)
{
    qint64 size = 0;
    if (!checkedObjectSize(objectId, &size))
        return QByteArray();
    QByteArray data;
    transact(0x1009, {quint32(objectId)}, QByteArray(), nullptr, &data, int(size));
    return data;
}

// Tries the vendor-specific capture first and falls back to the standard operation 0x100E. Returns
// 0 as soon as one attempt is accepted and 2 when the last one is refused too.
int TwPtpCameraControl::takePicture()
{
    // Starting from 0, which is not responseOk, sends cases without a vendor attempt, such as mode
    // 0 or mode 2 with RAM capture off, directly to the standard capture below.
    quint16 r = 0;
    if (captureMode == 1)
        r = transact(0x910F, {0, 0}, QByteArray(), nullptr, nullptr, 0);
    if (captureMode == 2 && shootToRam()) {
        r = transact(0x90C0, {0xFFFFFFFF}, QByteArray(), nullptr, nullptr, 0);
        if (r == responseOk)
            return 0;
        emit debugLog(QStringLiteral("Take image to SDRam: 0x%1, %2").arg(hex4(r), responseName(r)));
        // Sent only after the first RAM capture was refused. If this is refused as well, r still
        // holds an error and the standard capture gets its turn.
        r = transact(0x90CB, {}, QByteArray(), nullptr, nullptr, 0);
        if (r == responseOk)
            return 0;
        emit debugLog(QStringLiteral("Take image to SDRam and AF: 0x%1, %2").arg(hex4(r), responseName(r)));
    }
    if (r != responseOk) {
        r = transact(0x100E, {0, 0}, QByteArray(), nullptr, nullptr, 0);
        if (r != responseOk) {
            emit errorLog(tr("Take image error: 0x%1, %2").arg(hex4(r), responseName(r)));
            return 2;
        }
    }
    return 0;
}

bool TwPtpCameraControl::shootToRam()
{
    return captureMode == 2 ? shootToRamEnabled : false;
}

bool TwPtpCameraControl::setShootToRam(bool enable)
{
    if (captureMode != 2)
        return false;
    // When the map holds no such property, nothing is written to the camera here and only the flag
    // changes. The flag then steers takePicture() and the value stopLiveView() writes back.
    TwPtpCameraProperty* media = properties.value(0xD10B);
    if (media) {
        // Only a write the camera accepted changes where pictures go.
        if (media->isReadOnly() || !media->setValue(enable ? 1 : 0) || media->lastSetResponse != responseOk) {
            emit debugLog(QStringLiteral("Recording media not changed: %1").arg(responseName(media->lastSetResponse)));
            return false;
        }
    }
    shootToRamEnabled = enable;
    return true;
}

// Zero means no prohibition and stays silent. Otherwise the bits are shown in binary, so 5 appears
// as 0b101 beside its text.
void TwPtpCameraControl::reportProhibition(quint32 bits)
{
    if (bits != 0)
        emit errorLog(tr("Liveview prohibited - 0b%1, %2").arg(QString::number(bits, 2), liveViewProhibitionText(bits)));
}

void TwPtpCameraControl::startLiveView()
{
    if (captureMode == 1) {
        // Worked out before logging: the log line is skipped, with its arguments, when debug is off.
        const quint16 unlocked = transact(0x911C, {}, QByteArray(), nullptr, nullptr, 0);
        qCDebug(lcCamera).noquote() << responseName(unlocked);
        const qint64 output = requestCanonPropertyValue(0xD1B0);
        qCDebug(lcCamera) << output;
        // Writing 2 to this property turns live view on; stopLiveView() writes 0. The previous
        // value read above is only logged, not restored.
        const quint16 r = setCanonPropertyValue(0xD1B0, 2);
        qCDebug(lcCamera).noquote() << responseName(r);
        if (r == responseOk)
            liveViewActive = true;
        return;
    }
    if (captureMode != 2)
        return;
    // The same probe isLiveViewSupported() uses; without this property no live-view command is
    // sent.
    if (!propertyValueOk(0xD1A4)) {
        emit errorLog(tr("Nikon Live view not supported"));
        return;
    }
    propertyValue32(0xD1A4);
    if (propertyValueOk(0xD1A0))
        setPropertyValue8(0xD1A0, 1);
    // Overrides the recording media for as long as live view runs. stopLiveView() sets it again
    // from shootToRamEnabled, so the two methods must stay in step.
    setPropertyValue8(0xD10B, 1);
    if (propertyValueOk(0xD092))
        setPropertyValue8(0xD092, 0);
    // Informational only: the start is attempted even when prohibition bits are set, and the
    // camera's answer to 0x9201 decides.
    reportProhibition(propertyValue32(0xD1A4));
    const quint16 r = transact(0x9201, {}, QByteArray(), nullptr, nullptr, 0);
    if (r == responseOk) {
        // With the defaults, 1001 tries with a 10 ms pause after each limit the pauses to about 10
        // seconds, plus the time of the transactions. Any answer other than busy ends the loop,
        // but the pause comes before that test, so even an immediately ready camera costs one
        // delay.
        for (int i = 0; i < liveViewReadyTries; ++i) {
            const quint16 ready = transact(0x90C8, {}, QByteArray(), nullptr, nullptr, 0);
            sleepMilliseconds(liveViewReadyDelay);
            if (ready != responseBusy)
                break;
        }
        emit messageLog(tr("Live view started."));
        liveViewActive = true;
        return;
    }
    emit errorLog(tr("Start Live view error: 0x%1, %2").arg(hex4(r), responseName(r)));
    // Read again after the refusal, so the log shows the conditions that hold now rather than
    // those from before the attempt.
    reportProhibition(propertyValue32(0xD1A4));
}

void TwPtpCameraControl::stopLiveView()
{
    if (captureMode == 1) {
        const quint16 r = setCanonPropertyValue(0xD1B0, 0);
        qCDebug(lcCamera).noquote() << responseName(r);
        // In this mode the flag is the only record of live view, so a refused stop leaves it set.
        if (r == responseOk)
            liveViewActive = false;
        return;
    }
    if (captureMode != 2)
        return;
    transact(0x9202, {}, QByteArray(), nullptr, nullptr, 0);
    setPropertyValue8(0xD10B, shootToRamEnabled ? 1 : 0);
    emit messageLog(tr("Live view stopped."));
    liveViewActive = false;
}

bool TwPtpCameraControl::isLiveViewActive()
{
    // Asks the camera on every call, so the answer also reflects live view ending on the camera's
    // side. The other modes rely on the flag kept by start and stop.
    if (captureMode == 2)
        return propertyValue8(0xD1A2) == 1;
    return liveViewActive;
}

bool TwPtpCameraControl::isLiveViewSupported()
{
    if (captureMode == 1)
        return true;
    if (captureMode == 2)
        return propertyValueOk(0xD1A4);
    return false;
}

// True means the request was carried out, not that a picture came back; the result is dealt with
// by the command's finished(). False means this mode has no such request.
bool TwPtpCameraControl::requestLiveViewImage()
{
    if (captureMode != 2)
        return false;
    auto* command = new TwPtpLiveViewCommand(this);
    command->operationCode = 0x9203;
    command->maxDataIn = 910000;
    executeCommand(command);
    return true;
}

// Returns the raw response code in modes 1 and 2, so success is 0x2001 there. In mode 0 nothing is
// sent and the result is 0.
int TwPtpCameraControl::autoFocus()
{
    if (captureMode == 1)
        return transact(0x9154, {}, QByteArray(), nullptr, nullptr, 0);
    if (captureMode == 2) {
        setPropertyValue8(0xD08D, 0);
        return transact(0x90C1, {}, QByteArray(), nullptr, nullptr, 0);
    }
    return 0;
}

// The first parameter carries the direction and the second the distance: far with 50 steps sends 2
// and 50. The count is converted to unsigned, so steps must not be negative; -1 would go out as
// 4294967295.
void TwPtpCameraControl::driveFocus(bool far, int steps)
{
    if (captureMode != 2)
        return;
    const quint16 r = transact(0x9204, {far ? 2u : 1u, quint32(steps)}, QByteArray(), nullptr, nullptr, 0);
    if (r != responseOk)
        emit errorLog(tr("Focus error: %1").arg(responseName(r)));
}

bool TwPtpCameraControl::isBusy()
{
    // The mode is tested first, so other cameras get no transaction and are reported as not busy.
    return captureMode == 2 && transact(0x90C8, {}, QByteArray(), nullptr, nullptr, 0) == responseBusy;
}

// Refreshes the capture mode and identity strings and logs the description without replacing any
// property objects, unlike updateProperties(), which deletes and recreates them.
void TwPtpCameraControl::getDeviceInfo()
{
    readDeviceInfo(false);
}

void TwPtpCameraControl::updateProperties()
{
    readDeviceInfo(true);
}

TwPtpCameraProperty* TwPtpCameraControl::createProperty(quint16 code)
{
    switch (code) {
    case 0x5001: return new TwPtpCameraPropertyBattery(this, code);
    case 0x5004: return new TwPtpCameraPropertyCompression(this, code);
    case 0x5005: return new TwPtpCameraPropertyWhiteBalance(this, code);
    case 0x5007: return new TwPtpCameraPropertyAperature(this, code);
    case 0x5008: return new TwPtpCameraPropertyFocalLength(this, code);
    case 0x500D: return new TwPtpCameraPropertyShutter(this, code);
    case 0x500E: return new TwPtpCameraPropertyProgramMode(this, code);
    // Both codes may be present at once; exposureIndicatorProperty() then prefers 0xD1B1.
    case 0xD10A:
    case 0xD1B1: return new TwPtpCameraPropertyExposureIndicate(this, code);
    default: return new TwPtpCameraProperty(this, code);
    }
}

// Replaces whatever object the code had, so pointers to the old one become invalid. The new object
// is already in the map when its update() runs.
void TwPtpCameraControl::addProperty(quint16 code)
{
    // A device that lists a code twice keeps one object for it.
    delete properties.take(code);
    TwPtpCameraProperty* property = createProperty(code);
    properties.insert(code, property);
    property->update();
}

// Walks the device description front to back. Each string or array read moves offset to the next
// field, so every read must stay, in this order, even where its result is only logged. If the
// request fails, the earlier capture mode, properties and identity are kept.
void TwPtpCameraControl::readDeviceInfo(bool createProperties)
{
    QByteArray info;
    if (transact(0x1001, {}, QByteArray(), nullptr, &info, 100000) != responseOk)
        return;
    emit debugLog(QStringLiteral(" ***** getDeviceInfo *****"));
    captureMode = 0;
    int offset = 0;
    const quint16 standardVersion = readUInt16(info, 0);
    const quint32 vendorExtension = readUInt32(info, 2);
    const quint16 vendorVersion = readUInt16(info, 6);
    emit debugLog(QStringLiteral("Version: %1 - %2 - %3").arg(standardVersion).arg(vendorExtension).arg(vendorVersion));
    // The three numbers above take 2, 4 and 2 bytes, so the first string starts at byte 8.
    offset = 8;
    emit debugLog(QStringLiteral("VendorExtensionVersions: %1 ").arg(readPtpString(info, &offset)));
    emit debugLog(QStringLiteral("Functional Mode: %1").arg(readUInt16(info, offset)));
    offset += 2;

    // A first estimate of the mode from the supported operations; if both codes are listed, the
    // later one wins. The manufacturer name, which comes much further on, can overrule it, so the
    // properties created in between see only this estimate.
    for (const quint16 code : readPtpCodeArray(info, &offset)) {
        emit debugLog(QStringLiteral("Command: 0x%1 - %2").arg(hex4(code), operationName(code)));
        if (code == 0x910F)
            captureMode = 1;
        else if (code == 0x90C0)
            captureMode = 2;
    }
    for (const quint16 code : readPtpCodeArray(info, &offset))
        emit debugLog(QStringLiteral("Event: 0x%1 - %2").arg(hex4(code), eventName(code)));
    const QList<quint16> propertyCodes = readPtpCodeArray(info, &offset);
    if (createProperties) {
        // Objects still in the map belong to an earlier session and are deleted, not leaked.
        qDeleteAll(properties);
        properties.clear();
        for (const quint16 code : propertyCodes) {
            addProperty(code);
            TwPtpCameraProperty* property = properties.value(code);
            emit debugLog(QStringLiteral("Property: 0x%1 - %2, %3 %4")
                              .arg(hex4(code), propertyName(code),
                                   property->isReadOnly() ? QStringLiteral("r") : QStringLiteral("rw"))
                              .arg(property->formFlag));
        }
        // The camera may answer for these two exposure indicators without listing them, so each
        // one still absent is probed and added if it responds.
        for (const quint16 code : {quint16(0xD1B1), quint16(0xD10A)})
            if (!properties.contains(code) && propertyValueOk(code))
                addProperty(code);
    } else {
        for (const quint16 code : propertyCodes)
            emit debugLog(QStringLiteral("Property: 0x%1 - %2").arg(hex4(code), propertyName(code)));
    }
    for (const quint16 code : readPtpCodeArray(info, &offset))
        emit debugLog(QStringLiteral("CaptureFormat: 0x%1 - %2").arg(hex4(code), formatName(code)));
    for (const quint16 code : readPtpCodeArray(info, &offset))
        emit debugLog(QStringLiteral("ImageFormat: 0x%1 - %2").arg(hex4(code), formatName(code)));

    manufacturer_ = readPtpString(info, &offset);
    // Only the beginning is compared, ignoring case, so a longer name such as "NIKON CORPORATION"
    // matches as well.
    if (manufacturer_.startsWith(QLatin1String("nikon"), Qt::CaseInsensitive))
        captureMode = 2;
    if (manufacturer_.startsWith(QLatin1String("canon"), Qt::CaseInsensitive))
        captureMode = 1;
    model_ = readPtpString(info, &offset);
    // The model string comes after the property list, so the property objects already exist by now
    // and have to be marked one by one.
    if (captureMode == 2 && model_ == QLatin1String("D200")) {
        allPropertiesReadOnly = true;
        for (TwPtpCameraProperty* property : qAsConst(properties))
            property->readOnly = true;
    }
    deviceVersion_ = readPtpString(info, &offset);
    serialNumber_ = readPtpString(info, &offset);
    emit messageLog(tr("Model: %1, %2 #%3").arg(model_, deviceVersion_, serialNumber_));
    emit messageLog(tr("Manufacturer: %1").arg(manufacturer_));
    if (createProperties && captureMode != 2)
        emit messageLog(tr("This camera does not announce new pictures: pictures taken with it arrive only "
                           "through a watched folder or as images added by hand."));
}

// Does nothing unless a session is open in mode 2. An answer shorter than two bytes has no room
// for the event count and is dropped.
void TwPtpCameraControl::pollEvents()
{
    if (captureMode != 2 || !sessionOpen)
        return;
    QByteArray events;
    if (transact(0x90C7, {}, QByteArray(), nullptr, &events, 10000) != responseOk || events.size() < 2)
        return;
    const int count = readUInt16(events, 0);
    // Entries the answer does not hold are not read, whatever the count claims.
    const int available = (events.size() - 2) / 6;
    for (int i = 0; i < qMin(count, available); ++i)
        handleEvent(readUInt16(events, 2 + 6 * i), readUInt32(events, 4 + 6 * i));
}

void TwPtpCameraControl::handleEvent(quint16 code, quint32 parameter)
{
    // Both codes announce a new object, the second one a picture held in the camera's RAM, and
    // carry its handle as the parameter.
    if (code == 0x4002 || code == 0xC101) {
        imageAdded(parameter);
    } else if (code == 0x4006) {
        // The changed property's code is in the low 16 bits: 0x0000500D refreshes the shutter
        // property. Codes without an object in the map are ignored, as are other events.
        if (TwPtpCameraProperty* property = properties.value(quint16(parameter & 0xFFFF)))
            property->update();
    }
}

// Gives null for a code not in the map, which covers a camera without that property as well as the
// time before updateProperties() and after closeSession(). Callers of the accessors below must
// check for it.
TwCameraProperty* TwPtpCameraControl::property(quint16 code) const
{
    return properties.value(code);
}

TwCameraProperty* TwPtpCameraControl::batteryProperty() { return property(0x5001); }
TwCameraProperty* TwPtpCameraControl::apertureProperty() { return property(0x5007); }
TwCameraProperty* TwPtpCameraControl::shutterProperty() { return property(0x500D); }
TwCameraProperty* TwPtpCameraControl::isoProperty() { return property(0x500F); }
TwCameraProperty* TwPtpCameraControl::programModeProperty() { return property(0x500E); }
TwCameraProperty* TwPtpCameraControl::whiteBalanceProperty() { return property(0x5005); }
TwCameraProperty* TwPtpCameraControl::orientationProperty() { return property(0xD10E); }
TwCameraProperty* TwPtpCameraControl::focalLengthProperty() { return property(0x5008); }

TwCameraProperty* TwPtpCameraControl::exposureIndicatorProperty()
{
    // Falls back to 0xD10A, which may itself be missing and then gives null.
    return properties.contains(0xD1B1) ? property(0xD1B1) : property(0xD10A);
}

TwCameraProperty* TwPtpCameraControl::imageFormatProperty() { return property(0x5003); }
TwCameraProperty* TwPtpCameraControl::compressionProperty() { return property(0x5004); }

/*
 * Carries PTP operations over USB bulk endpoints and keeps the camera list in step with the
 * attached devices. transact() picks the transaction id and calls exchange(), which sends the
 * command and any data with send() and collects data and response with receive(). A failed
 * exchange ends in loseChannel() when the device is gone, otherwise in resynchronise(). These
 * methods share channel, ptpSession, nextTransactionId_ and early, and send() and receive() need
 * an open channel. updateDeviceList() creates, marks and deletes the camera objects.
 */
#include "spindora/camera/TwUsbPtpCameraControl.h"

#include "spindora/camera/CameraLogging.h"
#include "spindora/camera/TwPtpCodes.h"
#include "spindora/core/TwSystem.h"

#include "platform/ptpusb/ptpcontainer.h"

#include <QDeadlineTimer>

using platform::PtpContainer;
using platform::PtpContainerReader;
using platform::PtpContainerType;
using platform::PtpEndpoint;
using platform::PtpStatus;

namespace {

constexpr quint16 operationOpenSession = 0x1002;
constexpr quint16 operationCloseSession = 0x1003;
constexpr quint16 responseOk = 0x2001;
constexpr quint16 responseSessionAlreadyOpen = 0x201E;
// One bulk transfer at most: long data phases go in steps, each with its own bound.
constexpr size_t maxTransfer = size_t(1) << 20;
// A response holds five parameters at most; a little room for devices that pad.
constexpr uint64_t maxResponseLength = 512;
// The reader's limit applies to the whole container, so the header is added to the largest object.
constexpr uint64_t maxDataLength = uint64_t(TwPtpCameraControl::maxObjectSize) + platform::ptpHeaderSize;
// How long a drained endpoint may stay silent before it counts as empty, and how long a reset
// device may take to become ready.
constexpr unsigned drainTimeoutMs = 500;
constexpr int resetReadyMs = 5000;

QString statusText(PtpStatus status)
{
    return QString::fromLatin1(platform::PtpStatusText(status));
}

} // namespace

TwUsbPtpCameraControl::TwUsbPtpCameraControl(const QString& deviceId, platform::PtpDeviceSource* source)
    : deviceId(deviceId)
    , source(source)
{
    listing.id = deviceId.toStdString();
}

// The device is released without closing the session, as for every camera the list deletes.
TwUsbPtpCameraControl::~TwUsbPtpCameraControl() = default;

// Every attempt starts from a fresh transport state: no kept bytes, no session, numbering from 1.
// On failure the channel is null and openError_ holds a text for the user; nothing is emitted
// here, so the caller decides whether to show it.
bool TwUsbPtpCameraControl::openChannel()
{
    // With a null source this value stays, and the failure takes the general message below.
    PtpStatus status = PtpStatus::NotOpen;
    std::string why;
    channel = source ? source->Open(deviceId.toStdString(), &status, &why) : nullptr;
    early.clear();
    ptpSession = false;
    nextTransactionId_ = 1;
    if (channel) {
        gone = false;
        openError_.clear();
        return true;
    }
    qCDebug(lcCamera).noquote() << deviceId << "cannot be opened:" << QString::fromStdString(why);
    const QString name = model().isEmpty() ? deviceId : model();
    if (status == PtpStatus::Busy)
        openError_ = tr("The camera %1 is in use by another program, typically the desktop's automatic photo "
                        "import. Close that program or keep the photo import off the camera (see the README), "
                        "then connect again.")
                         .arg(name);
    else if (status == PtpStatus::Access)
        openError_ = tr("This user may not open the camera %1 (%2). Install the udev rule the README gives, "
                        "then plug the camera in again.")
                         .arg(name, deviceId);
    else
        openError_ = tr("The camera %1 could not be opened: %2").arg(name, QString::fromStdString(why));
    return false;
}

// Drops the channel and everything tied to it. The gone flag limits the error message to one per
// loss; the next successful openChannel() clears it. The channel pointer is null afterwards, so a
// caller must return without touching it.
void TwUsbPtpCameraControl::loseChannel()
{
    channel.reset();
    early.clear();
    ptpSession = false;
    if (!gone)
        emit errorLog(tr("The camera %1 is no longer connected (no device).").arg(model()));
    gone = true;
}

void TwUsbPtpCameraControl::useListingNames()
{
    // Without a product string the ids stand in, as four hex digits each: vendor 0x1234 and
    // product 0x00ab give "USB camera 1234:00ab".
    model_ = !listing.product.empty() ? QString::fromStdString(listing.product)
                                      : tr("USB camera %1:%2")
                                            .arg(listing.vendorId, 4, 16, QLatin1Char('0'))
                                            .arg(listing.productId, 4, 16, QLatin1Char('0'));
    manufacturer_ = QString::fromStdString(listing.manufacturer);
    serialNumber_ = QString::fromStdString(listing.serialNumber);
}

int TwUsbPtpCameraControl::openSession()
{
    // A failed open is reported, yet the base class still runs: without a channel each transact()
    // it makes returns 0, so the failure reaches the caller through its result.
    if (!channel && !openChannel())
        emit errorLog(openError_);
    return TwPtpCameraControl::openSession();
}

int TwUsbPtpCameraControl::closeSession()
{
    // The base class goes first because anything it sends to end the session needs the channel
    // that is released next.
    const int result = TwPtpCameraControl::closeSession();
    channel.reset();
    early.clear();
    ptpSession = false;
    return result;
}

void TwUsbPtpCameraControl::getDeviceInfo()
{
    if (channel) {
        TwPtpCameraControl::getDeviceInfo();
        return;
    }
    // Found but not connected: the list's names, then the DeviceInfo a camera gives outside a
    // session, when it lets us open it for a moment.
    useListingNames();
    // If the camera cannot be opened, the names taken from the listing stay in place.
    if (!openChannel())
        return;
    TwPtpCameraControl::getDeviceInfo();
    // Opened only for this query, so the device is released again and isOpen() is false as before.
    channel.reset();
}

// Returns the PTP response code, or 0 when no response was obtained. An error code from the camera
// is a completed transaction: lastStatus_ is Ok and no recovery runs. Without a channel the call
// returns early and lastStatus_ keeps its earlier value.
quint16 TwUsbPtpCameraControl::transact(quint16 operation, QList<quint32> parameters, QByteArray dataOut,
                                        QList<quint32>* responseParameters, QByteArray* dataIn, int maxDataIn)
{
    if (!channel) {
        if (gone)
            emit debugLog(QStringLiteral("%1: no device").arg(operationName(operation)));
        return 0;
    }
    // Stays 0 for OpenSession and for operations sent outside a session, such as the DeviceInfo
    // query of an unconnected camera.
    quint32 id = 0;
    if (operation == operationOpenSession) {
        if (parameters.isEmpty())
            parameters << 1;
    } else if (ptpSession) {
        id = nextTransactionId_;
        // 0 belongs to OpenSession and 0xFFFFFFFF is reserved.
        nextTransactionId_ = nextTransactionId_ >= 0xFFFFFFFEu ? 1 : nextTransactionId_ + 1;
    }
    quint16 response = 0;
    bool sendingData = false;
    lastStatus_ = exchange(operation, id, parameters, dataOut, responseParameters, dataIn, maxDataIn, &response,
                           &sendingData);
    if (lastStatus_ != PtpStatus::Ok) {
        emit debugLog(QStringLiteral("USB: %1 failed: %2").arg(operationName(operation), statusText(lastStatus_)));
        // With the device gone there is nothing to recover; every other failure may leave it in
        // the middle of a transaction.
        if (lastStatus_ == PtpStatus::NoDevice)
            loseChannel();
        else
            resynchronise(id, sendingData);
        return 0;
    }
    // A session that is already open serves as well as a new one. Its id is kept because
    // resynchronise() needs it to reopen the session after a device reset.
    if (operation == operationOpenSession && (response == responseOk || response == responseSessionAlreadyOpen)) {
        ptpSession = true;
        sessionId = parameters.first();
        nextTransactionId_ = 1;
    } else if (operation == operationCloseSession) {
        ptpSession = false;
    }
    return response;
}

// Runs one transaction: command, at most one data phase, response. Every received container must
// carry the id that was sent, otherwise an answer left from an earlier transaction could pass for
// this one. *response is written only when a response container arrives, and *sendingData stays
// true only if the outgoing data phase broke off, which tells the caller to cancel it.
PtpStatus TwUsbPtpCameraControl::exchange(quint16 operation, quint32 id, const QList<quint32>& parameters,
                                          const QByteArray& dataOut, QList<quint32>* responseParameters,
                                          QByteArray* dataIn, int maxDataIn, quint16* response, bool* sendingData)
{
    const std::vector<uint32_t> p(parameters.begin(), parameters.end());
    PtpStatus s = send(platform::EncodePtpContainer(PtpContainerType::Command, operation, id, p));
    if (s != PtpStatus::Ok)
        return s;
    const bool sending = !dataOut.isEmpty();
    if (sending) {
        *sendingData = true;
        s = send(platform::EncodePtpData(operation, id, reinterpret_cast<const uint8_t*>(dataOut.constData()),
                                         size_t(dataOut.size())));
        if (s != PtpStatus::Ok)
            return s;
        *sendingData = false;
    }
    // Data flows one way per transaction, so outgoing data rules out incoming. maxDataIn only says
    // whether data is expected; the length limit is maxDataLength, whatever the caller guessed.
    const bool receiving = !sending && maxDataIn > 0;
    PtpContainer c;
    s = receive(receiving ? maxDataLength : maxResponseLength, &c);
    if (s != PtpStatus::Ok)
        return s == PtpStatus::Timeout ? PtpStatus::NoResponse : s;
    if (c.transactionId != id)
        return PtpStatus::WrongTransaction;
    QByteArray data;
    // A camera that refuses the operation can skip the data phase and answer at once. Then c
    // already holds the response and no second container is read.
    if (receiving && c.type == uint16_t(PtpContainerType::Data)) {
        data = QByteArray(reinterpret_cast<const char*>(c.payload.data()), int(c.payload.size()));
        c = PtpContainer();
        s = receive(maxResponseLength, &c);
        if (s != PtpStatus::Ok)
            return s == PtpStatus::Timeout ? PtpStatus::NoResponse : s;
        if (c.transactionId != id)
            return PtpStatus::WrongTransaction;
    }
    if (c.type != uint16_t(PtpContainerType::Response))
        return PtpStatus::WrongType;
    *response = c.code;
    // An empty data phase (or none) leaves the caller's array as it was.
    if (dataIn && !data.isEmpty())
        *dataIn = data;
    if (responseParameters) {
        responseParameters->clear();
        for (const uint32_t v : c.parameters)
            responseParameters->append(v);
    }
    return PtpStatus::Ok;
}

// Every step except the last is a multiple of the packet size, because a short packet in the
// middle would end the transfer for the device. With 512-byte packets a container of 2,500,000
// bytes goes out as 1,048,576, 1,048,576 and 402,848 bytes, with bounds of 6048, 6048 and 5402 ms.
PtpStatus TwUsbPtpCameraControl::send(const std::vector<uint8_t>& container)
{
    // The lower bound of 8 keeps a reported size of 0 out of the division below.
    const size_t packet = qMax<size_t>(channel->BulkOutPacketSize(), 8);
    const size_t step = qMax(packet, maxTransfer / packet * packet);
    for (size_t at = 0; at < container.size(); at += step) {
        const size_t n = qMin(step, container.size() - at);
        const PtpStatus s = channel->BulkOut(container.data() + at, n, dataTimeoutMs(n));
        if (s != PtpStatus::Ok)
            return s;
    }
    // A container that ends exactly on a packet boundary has no short packet to mark its end, so
    // an empty one follows.
    if (platform::NeedsZeroLengthPacket(container.size(), packet))
        return channel->BulkOut(nullptr, 0, commandTimeoutMs);
    return PtpStatus::Ok;
}

// Collects one container of at most maxLength bytes. Bytes kept in early are the start of this
// container and must be fed before anything is read from the device.
PtpStatus TwUsbPtpCameraControl::receive(uint64_t maxLength, PtpContainer* container)
{
    const size_t packet = qMax<size_t>(channel->BulkInPacketSize(), 8);
    PtpContainerReader reader(packet, maxLength);
    if (!early.empty()) {
        reader.Feed(early.data(), early.size(), packet);
        early.clear();
    }
    std::vector<uint8_t> buffer;
    int emptyTransfers = 0;
    while (reader.GetState() == PtpContainerReader::State::NeedMore) {
        const size_t ask = reader.NextReadSize(maxTransfer);
        buffer.resize(ask);
        size_t got = 0;
        // The first read waits for the device to react and gets the command bound; later reads are
        // bounded by the amount asked for.
        const PtpStatus s = channel->BulkIn(buffer.data(), ask, &got,
                                            reader.Received() == 0 ? commandTimeoutMs : dataTimeoutMs(ask));
        if (s != PtpStatus::Ok)
            return s;
        // Zero-length packets before a container are leftovers; a device sending only those is silent.
        if (got == 0 && reader.Received() == 0 && ++emptyTransfers > 2)
            return PtpStatus::NoResponse;
        reader.Feed(buffer.data(), got, ask);
    }
    if (reader.GetState() == PtpContainerReader::State::Failed)
        return reader.Error();
    if (reader.ExpectsZeroLengthPacket()) {
        // A device that leaves the zero-length packet out sends the next container instead: keep it.
        buffer.resize(packet);
        size_t got = 0;
        // The container is already complete, so a timeout here is no failure; only a vanished
        // device is reported.
        const PtpStatus s = channel->BulkIn(buffer.data(), packet, &got, commandTimeoutMs);
        if (s == PtpStatus::NoDevice)
            return s;
        if (s == PtpStatus::Ok && got > 0)
            early.assign(buffer.begin(), buffer.begin() + long(got));
    }
    *container = reader.Take();
    return PtpStatus::Ok;
}

// Brings the device back to a point where the next transaction can start, using the mildest means
// first: cancel, clear halts, drain, ask for the status, and reset only if that status is not OK.
// Each NoDevice return goes through loseChannel(), which destroys the channel, so the function
// must leave at once.
void TwUsbPtpCameraControl::resynchronise(quint32 id, bool cancelData)
{
    // A device left inside a transaction answers the next one with the rest of this one, or not
    // at all: cancel a data phase cut short, clear the halts, take whatever it still sends.
    emit debugLog(QStringLiteral("USB: resynchronising"));
    if (cancelData && channel->CancelRequest(id, commandTimeoutMs) == PtpStatus::NoDevice)
        return loseChannel();
    channel->ClearHalt(PtpEndpoint::BulkIn);
    channel->ClearHalt(PtpEndpoint::BulkOut);
    early.clear();
    std::vector<uint8_t> buffer(maxTransfer);
    quint64 drained = 0;
    int emptyTransfers = 0;
    // The drain also ends on any failed read, including 500 ms of silence, and on the third empty
    // transfer. The byte limit stops a device that never ceases sending.
    while (drained <= maxDataLength) {
        size_t got = 0;
        const PtpStatus s = channel->BulkIn(buffer.data(), buffer.size(), &got, drainTimeoutMs);
        if (s == PtpStatus::NoDevice)
            return loseChannel();
        drained += got;
        // A response container on its own: the device has finished the transaction.
        if (got >= platform::ptpHeaderSize && got <= maxResponseLength
            && (buffer[4] | (buffer[5] << 8)) == int(PtpContainerType::Response))
            break;
        if (s != PtpStatus::Ok || (got == 0 && ++emptyTransfers > 2))
            break;
    }
    quint16 code = 0;
    PtpStatus s = channel->GetDeviceStatus(&code, commandTimeoutMs);
    if (s == PtpStatus::NoDevice)
        return loseChannel();
    // Without a reset the session is still valid, and the transaction numbering simply continues.
    if (s == PtpStatus::Ok && code == responseOk)
        return;

    // Still not answering: reset the device and wait until it says it is ready.
    emit debugLog(QStringLiteral("USB: device reset"));
    if (channel->DeviceReset(commandTimeoutMs) == PtpStatus::NoDevice)
        return loseChannel();
    // Polls about every 50 ms until the device reports OK or the 5000 ms have passed.
    QDeadlineTimer deadline(resetReadyMs);
    bool ready = false;
    while (!ready && !deadline.hasExpired()) {
        s = channel->GetDeviceStatus(&code, commandTimeoutMs);
        if (s == PtpStatus::NoDevice)
            return loseChannel();
        ready = s == PtpStatus::Ok && code == responseOk;
        if (!ready)
            sleepMilliseconds(50);
    }
    channel->ClearHalt(PtpEndpoint::BulkIn);
    channel->ClearHalt(PtpEndpoint::BulkOut);
    if (!ready) {
        emit errorLog(tr("The camera %1 does not answer, not even after a reset.").arg(model()));
        return;
    }
    // The reset ended the session; the driver's session goes on in a new one.
    if (ptpSession) {
        quint16 response = 0;
        bool sendingData = false;
        ptpSession = false;
        // Calls exchange() directly, since transact() would enter this function again on a
        // failure. If the session cannot be reopened, ptpSession stays false and later operations
        // go out with id 0.
        if (exchange(operationOpenSession, 0, {sessionId}, QByteArray(), nullptr, nullptr, 0, &response, &sendingData)
                == PtpStatus::Ok
            && (response == responseOk || response == responseSessionAlreadyOpen)) {
            ptpSession = true;
            nextTransactionId_ = 1;
        }
    }
}

// Works by mark and sweep: all USB cameras are marked absent, those in the device list are marked
// present or created, and the rest are deleted. Cameras of other kinds are left alone.
int TwUsbPtpCameraControl::updateDeviceList(TwCameraList* list, platform::PtpDeviceSource* source)
{
    for (TwCameraControl* camera : qAsConst(list->allCameras))
        if (qobject_cast<TwUsbPtpCameraControl*>(camera))
            camera->present = false;
    std::vector<platform::PtpUsbDevice> devices;
    std::string error;
    // A failed listing says nothing about which cameras are attached, so the function returns
    // before the sweep and deletes none.
    if (!source || !source->ListDevices(&devices, &error)) {
        qCDebug(lcCamera).noquote() << QStringLiteral("! Failed to get the USB device list: %1")
                                           .arg(QString::fromStdString(error));
        return 0;
    }
    qCDebug(lcCamera).noquote() << QStringLiteral("%1 USB still-image device(s) found on the system").arg(devices.size());
    for (const platform::PtpUsbDevice& device : devices) {
        const QString id = QString::fromStdString(device.id);
        qCDebug(lcCamera).noquote() << id;
        bool known = false;
        for (TwCameraControl* camera : qAsConst(list->allCameras)) {
            auto* usb = qobject_cast<TwUsbPtpCameraControl*>(camera);
            if (usb && usb->deviceId == id) {
                usb->present = true;
                known = true;
            }
        }
        if (known)
            continue;
        auto* camera = new TwUsbPtpCameraControl(id, source);
        // Must be set before getDeviceInfo(), which takes the fallback names from it. The camera
        // joins the list only afterwards, so it already has a name there.
        camera->listing = device;
        camera->present = true;
        camera->getDeviceInfo();
        list->addCamera(camera);
    }
    // Iterates over a copy, so removing a camera from the list does not disturb the loop. Removal
    // comes before delete, so the list is not left with a dangling pointer.
    for (TwCameraControl* camera : QList<TwCameraControl*>(list->allCameras)) {
        if (qobject_cast<TwUsbPtpCameraControl*>(camera) && !camera->present) {
            list->removeCamera(camera);
            delete camera;
        }
    }
    return int(devices.size());
}

bool TwUsbCameraEnumeration::ownsCamera(TwCameraControl* camera) const
{
    return qobject_cast<TwUsbPtpCameraControl*>(camera) != nullptr;
}

/*
 * Plays the device's end of the USB bulk pipes in memory. Bytes from the host are cut into
 * packets, reassembled into containers and run as transactions on the simulated camera; the answer
 * waits as packets until BulkIn fetches it. A command is held back until its data container comes,
 * the host starts to read or another command follows, since only then is it clear whether it has a
 * data phase. What the host does wrong is collected in violations rather than returned as an
 * error. The device source shares each opened channel with the transport and signals plugging
 * through a pipe.
 */
#include "tools/simcamera/simulatedptpchannel.h"

#include <QString>

#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using platform::PtpContainer;
using platform::PtpContainerReader;
using platform::PtpContainerType;
using platform::PtpEndpoint;
using platform::PtpStatus;

namespace {

// The longest container the device takes from the host: a SendObject of a large picture.
constexpr uint64_t maxHostContainer = 64u << 20;

} // namespace

SimulatedPtpChannel::SimulatedPtpChannel(SimulatedCamera* device, size_t packetSize)
    : device(device)
    , packetSize(packetSize)
    , outReader(packetSize, maxHostContainer)
{
}

// Replaces a fault already planned for the endpoint. With skip 2, two transfers pass and the third
// fails; the fault is then used up.
void SimulatedPtpChannel::failTransfer(PtpEndpoint endpoint, int skip, PtpStatus status)
{
    faults[endpoint] = Fault{skip, status};
}

// Decides whether a bulk transfer fails before it touches any state. The order matters: an
// unplugged device hides everything else, and a halted endpoint stalls without using up the skip
// count of a planned fault.
bool SimulatedPtpChannel::failNow(PtpEndpoint endpoint, PtpStatus* status)
{
    if (unplugged) {
        *status = PtpStatus::NoDevice;
        return true;
    }
    if (halted[endpoint]) {
        *status = PtpStatus::Stall;
        return true;
    }
    auto it = faults.find(endpoint);
    if (it != faults.end()) {
        if (it->second.skip-- <= 0) {
            *status = it->second.status;
            faults.erase(it);
            // A stall lasts, as on a real endpoint: later transfers stall too until ClearHalt() or
            // DeviceReset().
            if (*status == PtpStatus::Stall)
                halted[endpoint] = true;
            if (*status == PtpStatus::NoDevice)
                unplugged = true;
            return true;
        }
    }
    // Checked last, so a planned fault that is due still shows its own status on a wedged device.
    if (wedged) {
        *status = PtpStatus::Timeout;
        return true;
    }
    return false;
}

size_t SimulatedPtpChannel::pendingBytes() const
{
    size_t n = 0;
    for (const auto& p : packets)
        n += p.size();
    return n;
}

// Takes one host transfer, which may hold part of a container or a whole one; outReader keeps the
// partial state between calls. The timeout is ignored because nothing here waits.
PtpStatus SimulatedPtpChannel::BulkOut(const uint8_t* data, size_t size, unsigned)
{
    PtpStatus status;
    if (failNow(PtpEndpoint::BulkOut, &status))
        return status;
    // An empty transfer is the zero-length packet that ends a container filling its last packet
    // exactly.
    if (size == 0) {
        if (!expectZeroLengthPacket)
            violations << QStringLiteral("zero-length packet after no container of a whole number of packets");
        expectZeroLengthPacket = false;
        return PtpStatus::Ok;
    }
    if (expectZeroLengthPacket)
        violations << QStringLiteral("no zero-length packet after a container of a whole number of packets");
    // Cleared once noted, so one missing packet is reported once and not again at each later
    // transfer.
    expectZeroLengthPacket = false;
    // Fed packet by packet as the bus would deliver it: 1200 bytes with 512-byte packets go in as
    // 512, 512 and 176.
    for (size_t at = 0; at < size; at += packetSize) {
        const size_t n = std::min(packetSize, size - at);
        outReader.Feed(data + at, n, packetSize);
        if (outReader.GetState() == PtpContainerReader::State::Failed) {
            violations << QStringLiteral("bad container from the host: %1")
                              .arg(QString::fromLatin1(platform::PtpStatusText(outReader.Error())));
            // A fresh reader lets the next transfer start a new container. The rest of this one is
            // dropped, and the host still sees Ok because the bus took its bytes.
            outReader = PtpContainerReader(packetSize, maxHostContainer);
            return PtpStatus::Ok;
        }
        if (outReader.GetState() == PtpContainerReader::State::Complete) {
            if (at + n < size)
                violations << QStringLiteral("a container ended inside a transfer");
            // Asked before Take() and before the reader is replaced, while it still describes this
            // container.
            expectZeroLengthPacket = outReader.ExpectsZeroLengthPacket();
            const PtpContainer container = outReader.Take();
            outReader = PtpContainerReader(packetSize, maxHostContainer);
            containerFromHost(container);
            if (at + n < size)
                return PtpStatus::Ok;
        }
    }
    return PtpStatus::Ok;
}

// Pairs a command with its data phase. A command alone runs nothing yet.
void SimulatedPtpChannel::containerFromHost(const PtpContainer& container)
{
    received.push_back(container);
    if (container.type == uint16_t(PtpContainerType::Command)) {
        // The previous command had no data phase after all.
        if (hasPendingCommand)
            run(pendingCommand, QByteArray());
        pendingCommand = container;
        hasPendingCommand = true;
        return;
    }
    // The data must carry the held command's transaction ID and code. Otherwise it is noted as a
    // violation and the command stays held.
    if (container.type == uint16_t(PtpContainerType::Data) && hasPendingCommand
        && container.transactionId == pendingCommand.transactionId && container.code == pendingCommand.code) {
        hasPendingCommand = false;
        run(pendingCommand, QByteArray(reinterpret_cast<const char*>(container.payload.data()),
                                       int(container.payload.size())));
        return;
    }
    violations << QStringLiteral("unexpected container of type %1 for transaction %2")
                      .arg(container.type)
                      .arg(container.transactionId);
}

// Runs one transaction on the camera and queues its answer: the data container if there is one,
// then the response, the order in which the host reads them.
void SimulatedPtpChannel::run(const PtpContainer& command, const QByteArray& dataOut)
{
    hasPendingCommand = false;
    QList<quint32> parameters;
    for (const uint32_t p : command.parameters)
        parameters << p;
    QList<quint32> responseParameters;
    QByteArray dataIn;
    // A PTP transaction has data in one direction at most, so a command that brought data allows
    // none back.
    const quint16 response = device->transact(command.code, parameters, dataOut, &responseParameters, &dataIn,
                                              dataOut.isEmpty() ? INT_MAX : 0);
    // With emptyDataPhases set, a command without host data gets a data container even when there
    // is nothing to put in it.
    if (!dataIn.isEmpty() || (emptyDataPhases && dataOut.isEmpty()))
        queue(platform::EncodePtpData(command.code, command.transactionId,
                                      reinterpret_cast<const uint8_t*>(dataIn.constData()), size_t(dataIn.size())));
    std::vector<uint32_t> answer(responseParameters.begin(), responseParameters.end());
    queue(platform::EncodePtpContainer(PtpContainerType::Response, response, command.transactionId, answer));
}

// Each queued container uses up one mangle entry, so for an answer with data the first entry
// changes the data and the second the response. An empty function lets its container pass
// unchanged; a change that empties the bytes makes the container vanish.
void SimulatedPtpChannel::queue(std::vector<uint8_t> bytes)
{
    if (!mangle.empty()) {
        const auto change = mangle.front();
        mangle.pop_front();
        if (change)
            change(bytes);
        if (bytes.empty())
            return;
    }
    sent.push_back(bytes);
    for (auto& packet : platform::SplitIntoPackets(bytes, packetSize))
        packets.push_back(std::move(packet));
}

// Fills the buffer as a bulk read does, until a short packet, a full buffer or no more packets.
// Packets of 512, 512 and 100 bytes give 1124 bytes in one read of 2048, but 1024 and then 100
// with a buffer of 1024.
PtpStatus SimulatedPtpChannel::BulkIn(uint8_t* buffer, size_t size, size_t* received_, unsigned)
{
    *received_ = 0;
    PtpStatus status;
    if (failNow(PtpEndpoint::BulkIn, &status))
        return status;
    // A host that reads has no data to send, so the held command runs now.
    if (packets.empty() && hasPendingCommand)
        run(pendingCommand, QByteArray());
    // Reported at once, without waiting for the timeout to pass.
    if (packets.empty())
        return PtpStatus::Timeout;
    size_t got = 0;
    while (!packets.empty()) {
        std::vector<uint8_t>& packet = packets.front();
        // A packet is never split. One that no longer fits after others stays queued for the next
        // read.
        if (packet.size() > size - got) {
            if (got > 0)
                break;
            // A packet larger than the buffer: the host loses it, as a babbling device makes it.
            packets.pop_front();
            return PtpStatus::Overflow;
        }
        std::copy(packet.begin(), packet.end(), buffer + got);
        got += packet.size();
        // Worked out before pop_front(), which destroys the packet this reference names.
        const bool isShort = packet.size() < packetSize;
        packets.pop_front();
        if (isShort || got == size)
            break;
    }
    *received_ = got;
    return PtpStatus::Ok;
}

// No events come through the interrupt endpoint; it only times out or reports the unplugging.
PtpStatus SimulatedPtpChannel::InterruptIn(uint8_t*, size_t, size_t* received_, unsigned)
{
    *received_ = 0;
    return unplugged ? PtpStatus::NoDevice : PtpStatus::Timeout;
}

PtpStatus SimulatedPtpChannel::ClearHalt(PtpEndpoint endpoint)
{
    if (unplugged)
        return PtpStatus::NoDevice;
    ++clearedHalts;
    halted[endpoint] = false;
    return PtpStatus::Ok;
}

// Forgets both directions: unread answer packets, a held command, which then never runs, and a
// half-received container. The camera's session is not touched.
void SimulatedPtpChannel::dropTransaction()
{
    packets.clear();
    hasPendingCommand = false;
    outReader = PtpContainerReader(packetSize, maxHostContainer);
    expectZeroLengthPacket = false;
}

// The transaction ID is not compared; whatever is under way is dropped. Halted endpoints and a
// wedged device stay as they are.
PtpStatus SimulatedPtpChannel::CancelRequest(uint32_t, unsigned)
{
    if (unplugged)
        return PtpStatus::NoDevice;
    ++cancels;
    dropTransaction();
    return PtpStatus::Ok;
}

// Beyond what a cancel does, this lifts all halts and the wedge and ends the camera's session.
// Faults planned but not yet due remain.
PtpStatus SimulatedPtpChannel::DeviceReset(unsigned)
{
    if (unplugged)
        return PtpStatus::NoDevice;
    ++resets;
    dropTransaction();
    halted.clear();
    wedged = false;
    busyLeft = busyAfterReset;
    device->resetDevice();
    return PtpStatus::Ok;
}

PtpStatus SimulatedPtpChannel::GetDeviceStatus(uint16_t* code, unsigned)
{
    if (unplugged)
        return PtpStatus::NoDevice;
    ++statusRequests;
    // Answers Device Busy while wedged, or for the first busyAfterReset requests after a reset:
    // with 2, the third request gets OK.
    if (wedged || busyLeft > 0) {
        if (busyLeft > 0)
            --busyLeft;
        *code = 0x2019;
    } else {
        *code = 0x2001;
    }
    return PtpStatus::Ok;
}

namespace {

// What the transport holds: the device stays with the source, so a test can reach it and an
// unplug reaches an open channel.
class SharedChannel : public platform::PtpChannel
{
public:
    explicit SharedChannel(std::shared_ptr<SimulatedPtpChannel> channel)
        : c(std::move(channel))
    {
    }
    size_t BulkOutPacketSize() const override { return c->BulkOutPacketSize(); }
    size_t BulkInPacketSize() const override { return c->BulkInPacketSize(); }
    PtpStatus BulkOut(const uint8_t* data, size_t size, unsigned t) override { return c->BulkOut(data, size, t); }
    PtpStatus BulkIn(uint8_t* b, size_t s, size_t* r, unsigned t) override { return c->BulkIn(b, s, r, t); }
    PtpStatus InterruptIn(uint8_t* b, size_t s, size_t* r, unsigned t) override { return c->InterruptIn(b, s, r, t); }
    PtpStatus ClearHalt(PtpEndpoint e) override { return c->ClearHalt(e); }
    PtpStatus CancelRequest(uint32_t id, unsigned t) override { return c->CancelRequest(id, t); }
    PtpStatus DeviceReset(unsigned t) override { return c->DeviceReset(t); }
    PtpStatus GetDeviceStatus(uint16_t* code, unsigned t) override { return c->GetDeviceStatus(code, t); }

private:
    std::shared_ptr<SimulatedPtpChannel> c;
};

} // namespace

SimulatedPtpDeviceSource::SimulatedPtpDeviceSource() = default;

SimulatedPtpDeviceSource::~SimulatedPtpDeviceSource()
{
    for (int fd : pipeFds)
        if (fd >= 0)
            ::close(fd);
}

SimulatedPtpDeviceSource::Entry& SimulatedPtpDeviceSource::plug(const platform::PtpUsbDevice& info,
                                                               SimulatedCamera* camera, size_t packetSize)
{
    // An ID is listed once: a device already there under it is unplugged first, so its open
    // channel goes dead and the watcher is told twice.
    unplug(info.id);
    Entry e;
    e.info = info;
    e.camera = camera;
    e.packetSize = packetSize;
    entries.push_back(e);
    announce();
    return entries.back();
}

void SimulatedPtpDeviceSource::unplug(const std::string& id)
{
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->info.id != id)
            continue;
        // The transport's wrapper keeps the channel alive after the entry is erased, so the flag
        // is what makes its next transfers fail with NoDevice.
        if (it->channel)
            it->channel->unplugged = true;
        entries.erase(it);
        announce();
        return;
    }
}

SimulatedPtpDeviceSource::Entry* SimulatedPtpDeviceSource::entry(const std::string& id)
{
    for (Entry& e : entries)
        if (e.info.id == id)
            return &e;
    return nullptr;
}

// Null for an unknown ID and also for a device that has not been opened yet.
SimulatedPtpChannel* SimulatedPtpDeviceSource::channel(const std::string& id)
{
    Entry* e = entry(id);
    return e ? e->channel.get() : nullptr;
}

bool SimulatedPtpDeviceSource::ListDevices(std::vector<platform::PtpUsbDevice>* devices, std::string* error)
{
    devices->clear();
    if (listFails) {
        *error = "the simulated device list failed";
        return false;
    }
    for (const Entry& e : entries)
        devices->push_back(e.info);
    return true;
}

std::unique_ptr<platform::PtpChannel> SimulatedPtpDeviceSource::Open(const std::string& id, PtpStatus* status,
                                                                     std::string* why)
{
    // Counts failed attempts too.
    ++opens;
    Entry* e = entry(id);
    if (!e) {
        *status = PtpStatus::NoDevice;
        *why = "The camera is no longer attached.";
        return nullptr;
    }
    if (e->openFailure != PtpStatus::Ok) {
        *status = e->openFailure;
        *why = e->openFailureWhy;
        return nullptr;
    }
    *status = PtpStatus::Ok;
    why->clear();
    // Each successful open starts with a new channel, free of earlier packets and faults, and the
    // entry then points to the newest one.
    e->channel = std::make_shared<SimulatedPtpChannel>(e->camera, e->packetSize);
    return std::make_unique<SharedChannel>(e->channel);
}

bool SimulatedPtpDeviceSource::WatchDevices(std::function<void()> callback)
{
    // The pipe is made once; a later call only replaces the callback. Non-blocking ends let
    // HandleEvents() read until it is empty and keep announce() from hanging on a full pipe.
    if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    changed = std::move(callback);
    return true;
}

// Nothing to poll until WatchDevices() has made the pipe.
std::vector<platform::PtpDeviceSource::PollFd> SimulatedPtpDeviceSource::PollFds()
{
    if (pipeFds[0] < 0)
        return {};
    return {PollFd{pipeFds[0], POLLIN}};
}

// Drains the pipe and calls the callback once for each byte, that is, once for each announced
// change.
void SimulatedPtpDeviceSource::HandleEvents()
{
    char events[64];
    ssize_t n;
    while ((n = ::read(pipeFds[0], events, sizeof events)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            if (changed)
                changed();
}

void SimulatedPtpDeviceSource::announce()
{
    if (pipeFds[1] >= 0) {
        const char event = 1;
        // The result is ignored on purpose: when the pipe is full, the bytes already in it wake
        // the watcher.
        [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &event, 1);
    }
}

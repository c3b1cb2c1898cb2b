// The simulated camera behind the bytes of PTP over USB: a channel that reads the host's
// containers packet by packet with the same reader the transport uses on its side, hands each
// operation to the SimulatedCamera and answers with data and response containers split into
// packets (with the zero-length packet after an exact multiple), as a camera's bulk endpoints do.
// It also checks the host: a missing or stray zero-length packet or a malformed container is
// recorded as a violation.
//
// A device cannot know whether a data phase follows a command until it sees one, so an operation
// runs when its data container has arrived or when the host starts reading instead.
//
// Fault knobs play a misbehaving camera or cable: a transfer that stalls or finds the device gone,
// containers changed on their way to the host, and a wedged device that answers nothing until it
// is reset. SimulatedPtpDeviceSource is the device list around it, with hotplug through a pipe the
// caller's event loop watches.
//
// Threads: one thread at a time.
#pragma once

#include "platform/ptpusb/ptpchannel.h"
#include "platform/ptpusb/ptpcontainer.h"
#include "tools/simcamera/simulatedcamera.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>

class SimulatedPtpChannel : public platform::PtpChannel
{
public:
    explicit SimulatedPtpChannel(SimulatedCamera* device, size_t packetSize = 512);

    size_t BulkOutPacketSize() const override { return packetSize; }
    size_t BulkInPacketSize() const override { return packetSize; }
    platform::PtpStatus BulkOut(const uint8_t* data, size_t size, unsigned timeoutMs) override;
    platform::PtpStatus BulkIn(uint8_t* buffer, size_t size, size_t* received, unsigned timeoutMs) override;
    platform::PtpStatus InterruptIn(uint8_t* buffer, size_t size, size_t* received, unsigned timeoutMs) override;
    platform::PtpStatus ClearHalt(platform::PtpEndpoint endpoint) override;
    platform::PtpStatus CancelRequest(uint32_t transactionId, unsigned timeoutMs) override;
    platform::PtpStatus DeviceReset(unsigned timeoutMs) override;
    platform::PtpStatus GetDeviceStatus(uint16_t* code, unsigned timeoutMs) override;

    SimulatedCamera* device;
    const size_t packetSize;

    // Every container the host sent (commands and data), in order.
    std::vector<platform::PtpContainer> received;
    // Every container sent to the host, as bytes (the seed corpus of the container fuzzer).
    std::vector<std::vector<uint8_t>> sent;
    // What the host did wrong.
    QStringList violations;

    // The transfer on the endpoint after `skip` good ones fails with the status: Stall halts the
    // endpoint until ClearHalt, NoDevice unplugs the device for good, Timeout just loses the turn.
    void failTransfer(platform::PtpEndpoint endpoint, int skip, platform::PtpStatus status);
    // Changes the next containers on their way to the host, one function each, in order (an empty
    // function leaves its container alone; clearing the bytes drops the container).
    std::deque<std::function<void(std::vector<uint8_t>&)>> mangle;
    // Answers no transfer (time-outs) and reports Device Busy until Device Reset.
    bool wedged = false;
    // Get Device Status answers Device Busy this many times after a reset.
    int busyAfterReset = 2;
    bool unplugged = false;
    // An operation with nothing to send still sends a data container (its header alone), as a
    // camera does for an empty dataset; otherwise the response comes without a data phase.
    bool emptyDataPhases = false;

    int resets = 0;
    int clearedHalts = 0;
    int statusRequests = 0;
    int cancels = 0;
    // Bytes waiting for the host on the bulk-in endpoint.
    size_t pendingBytes() const;

private:
    bool failNow(platform::PtpEndpoint endpoint, platform::PtpStatus* status);
    void containerFromHost(const platform::PtpContainer& container);
    void run(const platform::PtpContainer& command, const QByteArray& dataOut);
    void queue(std::vector<uint8_t> bytes);
    // Forgets the transaction under way: no more data or response, the host's half-read container.
    void dropTransaction();

    struct Fault {
        int skip;
        platform::PtpStatus status;
    };
    std::map<platform::PtpEndpoint, Fault> faults;
    std::map<platform::PtpEndpoint, bool> halted;
    platform::PtpContainerReader outReader;
    bool expectZeroLengthPacket = false;
    bool hasPendingCommand = false;
    platform::PtpContainer pendingCommand;
    std::deque<std::vector<uint8_t>> packets;   // to the host
    int busyLeft = 0;
};

class SimulatedPtpDeviceSource : public platform::PtpDeviceSource
{
public:
    SimulatedPtpDeviceSource();
    ~SimulatedPtpDeviceSource() override;

    struct Entry {
        platform::PtpUsbDevice info;
        SimulatedCamera* camera = nullptr;
        size_t packetSize = 512;
        // Opening fails with this status and reason, as a busy or forbidden device would.
        platform::PtpStatus openFailure = platform::PtpStatus::Ok;
        std::string openFailureWhy;
        std::shared_ptr<SimulatedPtpChannel> channel;   // the last one opened
    };

    // Attaches a device (replacing one of the same identifier) and reports the arrival.
    Entry& plug(const platform::PtpUsbDevice& info, SimulatedCamera* camera, size_t packetSize = 512);
    // Detaches it: an open channel finds the device gone.
    void unplug(const std::string& id);
    Entry* entry(const std::string& id);
    // The channel opened last for the device, null when none was.
    SimulatedPtpChannel* channel(const std::string& id);

    bool listFails = false;
    int opens = 0;

    bool ListDevices(std::vector<platform::PtpUsbDevice>* devices, std::string* error) override;
    std::unique_ptr<platform::PtpChannel> Open(const std::string& id, platform::PtpStatus* status,
                                               std::string* why) override;
    bool WatchDevices(std::function<void()> changed) override;
    std::vector<PollFd> PollFds() override;
    void HandleEvents() override;

private:
    void announce();

    std::vector<Entry> entries;
    std::function<void()> changed;
    int pipeFds[2] = {-1, -1};
};

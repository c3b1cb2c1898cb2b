// The seam between the PTP transport and a device: the three endpoints of a still-image
// interface (bulk out, bulk in, interrupt in) and the class requests of the Still Image class.
// A channel stands for one opened, claimed interface; the libusb channel talks to a real camera,
// the simulated channel (tools/simcamera) to the simulated one. Everything above is the same code.
//
// Every call is bounded by its timeout. Threads: one thread at a time.
#pragma once

#include "platform/ptpusb/ptpstatus.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class PtpEndpoint { BulkOut, BulkIn, InterruptIn };

class PtpChannel {
public:
    virtual ~PtpChannel() = default;

    // wMaxPacketSize of the bulk endpoints.
    virtual size_t BulkOutPacketSize() const = 0;
    virtual size_t BulkInPacketSize() const = 0;

    // One bulk-out transfer of size bytes (0: a zero-length packet).
    virtual PtpStatus BulkOut(const uint8_t* data, size_t size, unsigned timeoutMs) = 0;
    // One bulk-in transfer of at most size bytes; *received says how many came (also on time-out).
    virtual PtpStatus BulkIn(uint8_t* buffer, size_t size, size_t* received, unsigned timeoutMs) = 0;
    // One interrupt-in transfer (events).
    virtual PtpStatus InterruptIn(uint8_t* buffer, size_t size, size_t* received, unsigned timeoutMs) = 0;
    // Clears a halted endpoint on both sides.
    virtual PtpStatus ClearHalt(PtpEndpoint endpoint) = 0;

    // Class requests: Cancel Request (0x64) for a transaction, Device Reset (0x66) and Get Device
    // Status (0x67), whose answer is a PTP response code (0x2001 ready, 0x2019 busy) and the
    // halted endpoints.
    virtual PtpStatus CancelRequest(uint32_t transactionId, unsigned timeoutMs) = 0;
    virtual PtpStatus DeviceReset(unsigned timeoutMs) = 0;
    virtual PtpStatus GetDeviceStatus(uint16_t* code, unsigned timeoutMs) = 0;
};

// One still-image interface as a device list shows it.
struct PtpUsbDevice {
    std::string id;             // "usb:<bus>-<port path>", e.g. "usb:1-4.2"; stable on one port
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string manufacturer;   // string descriptors, empty when they could not be read
    std::string product;
    std::string serialNumber;
};

// Where the devices come from: the libusb device list, or a simulated one in tests.
class PtpDeviceSource {
public:
    virtual ~PtpDeviceSource() = default;

    // Every interface of class 6, subclass 1, protocol 1 now attached. False (and *error set)
    // when the list could not be read.
    virtual bool ListDevices(std::vector<PtpUsbDevice>* devices, std::string* error) = 0;
    // Opens and claims the device of that identifier. Null with *status and *why (cause and
    // remedy, one sentence each) when it cannot.
    virtual std::unique_ptr<PtpChannel> Open(const std::string& id, PtpStatus* status, std::string* why) = 0;

    // Arrivals and departures: `changed` runs from HandleEvents only, on the thread that calls
    // it, never from inside a transfer. False when the source cannot tell (then only periodic
    // refreshes notice changes).
    virtual bool WatchDevices(std::function<void()> changed) = 0;
    struct PollFd {
        int fd;
        short events;   // POLLIN and/or POLLOUT
    };
    // The descriptors the caller's event loop watches for the source; when one is ready, it
    // calls HandleEvents, which never waits.
    virtual std::vector<PollFd> PollFds() = 0;
    virtual void HandleEvents() = 0;
};

}  // namespace platform

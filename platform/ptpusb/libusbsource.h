// Still-image devices through libusb-1.0: the device list, opening and claiming an interface, the
// channel over its endpoints, and hotplug callbacks run from HandleEvents (the caller's event loop
// watches PollFds, so no thread of ours waits on the bus).
//
// Lifetime: channels must go before their source; the program keeps one source until it ends.
#pragma once

#include "platform/ptpusb/ptpchannel.h"

struct libusb_context;

namespace platform {

class LibusbDeviceSource : public PtpDeviceSource {
public:
    LibusbDeviceSource();
    ~LibusbDeviceSource() override;
    LibusbDeviceSource(const LibusbDeviceSource&) = delete;
    LibusbDeviceSource& operator=(const LibusbDeviceSource&) = delete;

    // False when libusb could not start; InitError says why.
    bool IsValid() const { return m_context != nullptr; }
    const std::string& InitError() const { return m_initError; }

    bool ListDevices(std::vector<PtpUsbDevice>* devices, std::string* error) override;
    std::unique_ptr<PtpChannel> Open(const std::string& id, PtpStatus* status, std::string* why) override;
    bool WatchDevices(std::function<void()> changed) override;
    std::vector<PollFd> PollFds() override;
    void HandleEvents() override;

private:
    struct Hotplug;
    struct Known {
        uint8_t address;
        PtpUsbDevice device;
    };
    libusb_context* m_context = nullptr;
    // The names read at a device's first listing, by identifier: a refresh every few seconds
    // must not open every camera again (the address changes when the device is plugged anew).
    std::vector<Known> m_known;
    std::string m_initError;
    std::unique_ptr<Hotplug> m_hotplug;
};

}  // namespace platform

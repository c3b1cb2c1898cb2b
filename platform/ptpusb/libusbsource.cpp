/*
 * Lists the USB cameras that libusb can see, opens one of them as a byte channel, and reports when
 * cameras come or go. Listing and opening both find still-image interfaces by their descriptors
 * and build the same id from bus, port path and interface, so an id taken from a listing finds the
 * same interface again later. An opened channel owns its device handle and turns libusb results
 * into PtpStatus values. The source owns the libusb context, and channels must be destroyed before
 * it because their handles belong to that context. For change reports the caller first calls
 * WatchDevices, then polls the descriptors from PollFds and calls HandleEvents when one is ready.
 */
#include "platform/ptpusb/libusbsource.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

// Also takes the negative counts libusb returns in place of a list. An entry that was not found
// counts as a device that has gone, and a code without a case of its own becomes Io.
PtpStatus FromLibusb(int error)
{
    switch (error) {
    case LIBUSB_SUCCESS: return PtpStatus::Ok;
    case LIBUSB_ERROR_TIMEOUT: return PtpStatus::Timeout;
    case LIBUSB_ERROR_PIPE: return PtpStatus::Stall;
    case LIBUSB_ERROR_NO_DEVICE: return PtpStatus::NoDevice;
    case LIBUSB_ERROR_NOT_FOUND: return PtpStatus::NoDevice;
    case LIBUSB_ERROR_BUSY: return PtpStatus::Busy;
    case LIBUSB_ERROR_ACCESS: return PtpStatus::Access;
    case LIBUSB_ERROR_OVERFLOW: return PtpStatus::Overflow;
    default: return PtpStatus::Io;
    }
}

// Where a still-image interface sits and which endpoints it has.
struct StillImageInterface {
    int number = -1;
    int alternate = 0;
    uint8_t bulkOut = 0, bulkIn = 0, interruptIn = 0;
    // The 512s are only placeholders: an interface is reported only once both bulk endpoints are
    // found, and finding one sets its size.
    size_t bulkOutPacket = 512, bulkInPacket = 512;
};

// Works from descriptors alone, without opening the device. The result keeps descriptor order,
// which DeviceId relies on for its index, and is empty when no configuration can be read.
std::vector<StillImageInterface> FindInterfaces(libusb_device* device)
{
    std::vector<StillImageInterface> found;
    libusb_config_descriptor* config = nullptr;
    // The second call runs only when the first fails, for instance on a device that has no active
    // configuration yet; index 0 is then its first configuration.
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS
        && libusb_get_config_descriptor(device, 0, &config) != LIBUSB_SUCCESS)
        return found;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& interface = config->interface[i];
        for (int a = 0; a < interface.num_altsetting; ++a) {
            const libusb_interface_descriptor& alt = interface.altsetting[a];
            if (alt.bInterfaceClass != LIBUSB_CLASS_IMAGE || alt.bInterfaceSubClass != 1 || alt.bInterfaceProtocol != 1)
                continue;
            StillImageInterface s;
            s.number = alt.bInterfaceNumber;
            s.alternate = alt.bAlternateSetting;
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                const int kind = ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
                const bool in = (ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
                // The low 11 bits hold the packet size and higher bits are dropped: 0x0200 gives
                // 512. The floor of 8 keeps a descriptor that reports 0 from yielding a packet
                // size of 0.
                const size_t packet = std::max<size_t>(ep.wMaxPacketSize & 0x7FF, 8);
                // The first endpoint of each kind wins. Zero can stand for "none yet" because
                // address 0 belongs to the control endpoint, which interface descriptors do not
                // list.
                if (kind == LIBUSB_TRANSFER_TYPE_BULK && in && !s.bulkIn) {
                    s.bulkIn = ep.bEndpointAddress;
                    s.bulkInPacket = packet;
                } else if (kind == LIBUSB_TRANSFER_TYPE_BULK && !in && !s.bulkOut) {
                    s.bulkOut = ep.bEndpointAddress;
                    s.bulkOutPacket = packet;
                } else if (kind == LIBUSB_TRANSFER_TYPE_INTERRUPT && in && !s.interruptIn) {
                    s.interruptIn = ep.bEndpointAddress;
                }
            }
            // The interrupt endpoint is optional, and its address stays 0 when there is none;
            // without both bulk endpoints the next alternate setting is tried.
            if (s.bulkIn && s.bulkOut) {
                found.push_back(s);
                break;   // one alternate setting per interface
            }
        }
    }
    libusb_free_config_descriptor(config);
    return found;
}

// "usb:<bus>-<port path>", with the interface number after a '#' for a second still-image
// interface of the same device.
std::string DeviceId(libusb_device* device, size_t index, int interfaceNumber)
{
    uint8_t ports[8];
    const int count = libusb_get_port_numbers(device, ports, sizeof ports);
    std::string id = "usb:" + std::to_string(libusb_get_bus_number(device)) + "-";
    // A device without a port path, such as a root hub, or a failed query gets "0". Otherwise the
    // ports are joined by dots: bus 1 with ports 2 and 4 gives "usb:1-2.4".
    if (count <= 0)
        id += "0";
    for (int i = 0; i < count; ++i)
        id += (i ? "." : "") + std::to_string(ports[i]);
    // index is the position in the FindInterfaces result, not the interface number. If interfaces
    // 0 and 3 match, the first keeps the plain id and the second ends in "#3". Callers must pass
    // the same index for the same interface, or ids from a listing will not match in Open.
    if (index > 0)
        id += "#" + std::to_string(interfaceNumber);
    return id;
}

// Empty for a null handle, for index 0 (USB's mark for "no string") and for a failed read, so a
// device that could not be opened simply has empty names.
std::string ReadString(libusb_device_handle* handle, uint8_t index)
{
    if (!handle || index == 0)
        return {};
    unsigned char text[256];
    const int n = libusb_get_string_descriptor_ascii(handle, index, text, sizeof text);
    return n > 0 ? std::string(reinterpret_cast<const char*>(text), size_t(n)) : std::string();
}

bool HasStillImageInterface(libusb_device* device)
{
    return !FindInterfaces(device).empty();
}

// Takes over a handle that is already open and has the interface claimed, and gives both up on
// destruction.
class LibusbChannel : public PtpChannel {
public:
    LibusbChannel(libusb_device_handle* handle, const StillImageInterface& interface)
        : m_handle(handle)
        , m_interface(interface)
    {
    }
    ~LibusbChannel() override
    {
        // The release needs the handle, so it comes before the close.
        libusb_release_interface(m_handle, m_interface.number);
        libusb_close(m_handle);
    }

    size_t BulkOutPacketSize() const override { return m_interface.bulkOutPacket; }
    size_t BulkInPacketSize() const override { return m_interface.bulkInPacket; }

    PtpStatus BulkOut(const uint8_t* data, size_t size, unsigned timeoutMs) override
    {
        int done = 0;
        // A zero-length packet still gets a buffer to point at.
        uint8_t none = 0;
        uint8_t* bytes = size > 0 ? const_cast<uint8_t*>(data) : &none;
        const int r = libusb_bulk_transfer(m_handle, m_interface.bulkOut, bytes, int(size), &done, timeoutMs);
        // libusb can report success with fewer bytes moved than asked. 512 of 1024 bytes sent
        // counts as Timeout, so that Ok means the whole buffer went out.
        if (r == LIBUSB_SUCCESS && size_t(done) != size)
            return PtpStatus::Timeout;
        return FromLibusb(r);
    }
    PtpStatus BulkIn(uint8_t* buffer, size_t size, size_t* received, unsigned timeoutMs) override
    {
        return In(m_interface.bulkIn, buffer, size, received, timeoutMs, false);
    }
    PtpStatus InterruptIn(uint8_t* buffer, size_t size, size_t* received, unsigned timeoutMs) override
    {
        // Without an interrupt endpoint the answer comes at once, without waiting for timeoutMs,
        // and looks like a wait in which no event arrived.
        if (!m_interface.interruptIn) {
            *received = 0;
            return PtpStatus::Timeout;
        }
        return In(m_interface.interruptIn, buffer, size, received, timeoutMs, true);
    }
    PtpStatus ClearHalt(PtpEndpoint endpoint) override
    {
        const uint8_t address = endpoint == PtpEndpoint::BulkOut ? m_interface.bulkOut
            : endpoint == PtpEndpoint::BulkIn                    ? m_interface.bulkIn
                                                                 : m_interface.interruptIn;
        // Address 0 means the interface has no such endpoint. There is nothing to clear then, and
        // the request must not go to the control endpoint.
        return address ? FromLibusb(libusb_clear_halt(m_handle, address)) : PtpStatus::Ok;
    }
    PtpStatus CancelRequest(uint32_t transactionId, unsigned timeoutMs) override
    {
        // The transaction id goes out lowest byte first, whatever the host's byte order:
        // 0x00000102 is sent as 02 01 00 00.
        uint8_t data[6] = {0x01, 0x40, uint8_t(transactionId), uint8_t(transactionId >> 8),
                           uint8_t(transactionId >> 16), uint8_t(transactionId >> 24)};
        return Control(0x21, 0x64, data, sizeof data, timeoutMs);
    }
    PtpStatus DeviceReset(unsigned timeoutMs) override { return Control(0x21, 0x66, nullptr, 0, timeoutMs); }
    PtpStatus GetDeviceStatus(uint16_t* code, unsigned timeoutMs) override
    {
        uint8_t data[32] = {};
        const int r = libusb_control_transfer(m_handle, 0xA1, 0x67, 0, uint16_t(m_interface.number), data, sizeof data,
                                              timeoutMs);
        if (r < 0)
            return FromLibusb(r);
        // The code sits in bytes 2 and 3, low byte first, so a shorter reply cannot hold it: bytes
        // 01 20 there give 0x2001. On failure code is left as it was.
        if (r < 4)
            return PtpStatus::ShortData;
        *code = uint16_t(data[2] | (data[3] << 8));
        return PtpStatus::Ok;
    }

private:
    // received is set even when the transfer fails, so bytes that arrived before a timeout are not
    // lost to the caller.
    PtpStatus In(uint8_t endpoint, uint8_t* buffer, size_t size, size_t* received, unsigned timeoutMs, bool interrupt)
    {
        int done = 0;
        // libusb takes the length as an int. The cap keeps the conversion from overflowing, and a
        // larger request just reads at most this much in one call.
        const int length = int(std::min<size_t>(size, 0x40000000));
        const int r = interrupt ? libusb_interrupt_transfer(m_handle, endpoint, buffer, length, &done, timeoutMs)
                                : libusb_bulk_transfer(m_handle, endpoint, buffer, length, &done, timeoutMs);
        *received = size_t(std::max(done, 0));
        return FromLibusb(r);
    }
    PtpStatus Control(uint8_t type, uint8_t request, uint8_t* data, uint16_t size, unsigned timeoutMs)
    {
        const int r = libusb_control_transfer(m_handle, type, request, 0, uint16_t(m_interface.number), data, size,
                                              timeoutMs);
        // A control transfer returns its byte count when it succeeds, so any value from 0 up is
        // Ok.
        return r < 0 ? FromLibusb(r) : PtpStatus::Ok;
    }

    libusb_device_handle* m_handle;
    StillImageInterface m_interface;
};

}  // namespace

// libusb calls the hotplug callback from whatever handles its events, which includes the
// synchronous transfers of an open camera. So the callback only writes to a pipe; HandleEvents,
// called from the caller's event loop when the pipe is readable, reports the change.
struct LibusbDeviceSource::Hotplug {
    std::function<void()> changed;
    // Meaningful only while registered is true.
    libusb_hotplug_callback_handle handle = 0;
    bool registered = false;
    // The callback writes to end 1 and HandleEvents reads from end 0; -1 marks an end that was
    // never opened.
    int pipe[2] = {-1, -1};

    ~Hotplug()
    {
        for (int fd : pipe)
            if (fd >= 0)
                ::close(fd);
    }
};

// A failed start does not throw. The null context is what the other methods test, and ListDevices
// and Open pass the kept message on.
LibusbDeviceSource::LibusbDeviceSource()
{
    const int r = libusb_init(&m_context);
    if (r != LIBUSB_SUCCESS) {
        m_context = nullptr;
        m_initError = std::string("libusb could not start: ") + libusb_error_name(r);
    }
}

LibusbDeviceSource::~LibusbDeviceSource()
{
    if (!m_context)
        return;
    // The callback holds a raw pointer to the Hotplug object, and deregistering needs the context,
    // so this comes before libusb_exit.
    if (m_hotplug && m_hotplug->registered)
        libusb_hotplug_deregister_callback(m_context, m_hotplug->handle);
    libusb_exit(m_context);
}

// Names are read once and then served from m_known, so repeated listings do not reopen a camera
// that is already known. On failure devices is left empty and error is set.
bool LibusbDeviceSource::ListDevices(std::vector<PtpUsbDevice>* devices, std::string* error)
{
    devices->clear();
    if (!m_context) {
        *error = m_initError;
        return false;
    }
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(m_context, &list);
    if (count < 0) {
        *error = std::string("the USB device list could not be read: ") + libusb_error_name(int(count));
        return false;
    }
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device* device = list[i];
        const std::vector<StillImageInterface> interfaces = FindInterfaces(device);
        if (interfaces.empty())
            continue;
        libusb_device_descriptor descriptor{};
        libusb_get_device_descriptor(device, &descriptor);
        const uint8_t address = libusb_get_device_address(device);
        libusb_device_handle* handle = nullptr;
        // One open serves all the interfaces of a device, and a failed open is not repeated for
        // the next one.
        bool tried = false;
        for (size_t k = 0; k < interfaces.size(); ++k) {
            const std::string id = DeviceId(device, k, interfaces[k].number);
            auto known = std::find_if(m_known.begin(), m_known.end(), [&](const Known& n) { return n.device.id == id; });
            // The id names the port, not the camera. Another camera plugged into the same port
            // gets the same id, so address, vendor and product must match too before the stored
            // names are reused.
            if (known != m_known.end() && known->address == address && known->device.vendorId == descriptor.idVendor
                && known->device.productId == descriptor.idProduct) {
                devices->push_back(known->device);
                continue;
            }
            // Names need the device opened; one we may not open is still listed by its ids.
            if (!tried && libusb_open(device, &handle) != LIBUSB_SUCCESS)
                handle = nullptr;
            tried = true;
            PtpUsbDevice entry;
            entry.id = id;
            entry.vendorId = descriptor.idVendor;
            entry.productId = descriptor.idProduct;
            entry.manufacturer = ReadString(handle, descriptor.iManufacturer);
            entry.product = ReadString(handle, descriptor.iProduct);
            entry.serialNumber = ReadString(handle, descriptor.iSerialNumber);
            devices->push_back(entry);
            // The stale entry goes first, which keeps one entry per id; find_if would otherwise
            // keep returning the old one.
            if (known != m_known.end())
                m_known.erase(known);
            m_known.push_back({address, entry});
        }
        if (handle)
            libusb_close(handle);
    }
    libusb_free_device_list(list, 1);
    // Forget the devices that are gone.
    m_known.erase(std::remove_if(m_known.begin(), m_known.end(),
                                 [&](const Known& n) {
                                     return std::none_of(devices->begin(), devices->end(),
                                                         [&](const PtpUsbDevice& d) { return d.id == n.device.id; });
                                 }),
                  m_known.end());
    return true;
}

// Returns null on failure, with status and why set. The two values set first stand when no
// attached interface has this id.
std::unique_ptr<PtpChannel> LibusbDeviceSource::Open(const std::string& id, PtpStatus* status, std::string* why)
{
    *status = PtpStatus::NoDevice;
    *why = "The camera is no longer attached.";
    if (!m_context) {
        *status = PtpStatus::NotOpen;
        *why = m_initError;
        return nullptr;
    }
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(m_context, &list);
    if (count < 0) {
        *status = FromLibusb(int(count));
        *why = std::string("The USB device list could not be read: ") + libusb_error_name(int(count));
        return nullptr;
    }
    std::unique_ptr<PtpChannel> channel;
    for (ssize_t i = 0; i < count && !channel; ++i) {
        libusb_device* device = list[i];
        const std::vector<StillImageInterface> interfaces = FindInterfaces(device);
        for (size_t k = 0; k < interfaces.size(); ++k) {
            if (DeviceId(device, k, interfaces[k].number) != id)
                continue;
            libusb_device_handle* handle = nullptr;
            int r = libusb_open(device, &handle);
            if (r == LIBUSB_SUCCESS) {
                // A kernel driver on the interface (rare for cameras) is set aside while we hold it.
                libusb_set_auto_detach_kernel_driver(handle, 1);
                r = libusb_claim_interface(handle, interfaces[k].number);
                // An alternate setting can be chosen only on a claimed interface, so the order
                // matters; setting 0 is skipped because it is the default.
                if (r == LIBUSB_SUCCESS && interfaces[k].alternate != 0)
                    r = libusb_set_interface_alt_setting(handle, interfaces[k].number, interfaces[k].alternate);
                if (r != LIBUSB_SUCCESS) {
                    // Needed when the claim worked but the alternate setting failed; after a
                    // failed claim it only returns an error, which is ignored.
                    libusb_release_interface(handle, interfaces[k].number);
                    libusb_close(handle);
                }
            }
            *status = FromLibusb(r);
            if (r == LIBUSB_SUCCESS) {
                // From here the channel owns the handle and closes it.
                channel = std::make_unique<LibusbChannel>(handle, interfaces[k]);
                why->clear();
            } else if (r == LIBUSB_ERROR_BUSY) {
                *why = "Another program holds the camera, typically the desktop's automatic photo import "
                       "(gvfs-gphoto2-volume-monitor) or a running gphoto2. Close that program, or stop the "
                       "desktop's photo import, and connect again.";
            } else if (r == LIBUSB_ERROR_ACCESS) {
                *why = "This user may not open the USB device " + id + ". A desktop seat gets still-image "
                       "devices through the system's uaccess rules; elsewhere install the udev rule the "
                       "README gives and plug the camera in again.";
            } else {
                *why = std::string("The camera could not be opened: ") + libusb_error_name(r) + ".";
            }
            break;
        }
    }
    // Drops the list's device references; an open handle keeps a reference of its own, so the
    // channel stays usable.
    libusb_free_device_list(list, 1);
    return channel;
}

// A second call replaces the first. False means changed will not be called: no context, no hotplug
// support, no pipe or a failed registration.
bool LibusbDeviceSource::WatchDevices(std::function<void()> changed)
{
    if (!m_context || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG))
        return false;
    // The old callback points into the Hotplug object that is replaced next, so it must be
    // deregistered before that object is freed.
    if (m_hotplug && m_hotplug->registered)
        libusb_hotplug_deregister_callback(m_context, m_hotplug->handle);
    m_hotplug = std::make_unique<Hotplug>();
    m_hotplug->changed = std::move(changed);
    // Non-blocking at both ends: the callback cannot stall on a full pipe, and the read loop in
    // HandleEvents ends once the pipe is empty.
    if (::pipe2(m_hotplug->pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        m_hotplug.reset();
        return false;
    }
    auto callback = [](libusb_context*, libusb_device* device, libusb_hotplug_event event, void* data) -> int {
        auto* hotplug = static_cast<Hotplug*>(data);
        // Departing devices keep their cached descriptors; anything we cannot look at is reported.
        if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT || HasStillImageInterface(device)) {
            const char change = 1;
            // The result can be ignored: if the pipe is full, the bytes already in it report the
            // change.
            [[maybe_unused]] const ssize_t written = ::write(hotplug->pipe[1], &change, 1);
        }
        // Returning 1 would make libusb deregister the callback.
        return 0;
    };
    // With no flags set, devices already attached are not announced, so the caller needs
    // ListDevices for the starting state.
    const int r = libusb_hotplug_register_callback(
        m_context, libusb_hotplug_event(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        libusb_hotplug_flag(0), LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
        callback, m_hotplug.get(), &m_hotplug->handle);
    m_hotplug->registered = r == LIBUSB_SUCCESS;
    return m_hotplug->registered;
}

std::vector<PtpDeviceSource::PollFd> LibusbDeviceSource::PollFds()
{
    std::vector<PollFd> fds;
    if (!m_context)
        return fds;
    const libusb_pollfd** list = libusb_get_pollfds(m_context);
    // The list ends with a null pointer, and the list itself is null when libusb cannot supply it.
    for (const libusb_pollfd** p = list; p && *p; ++p)
        fds.push_back({(*p)->fd, (*p)->events});
    libusb_free_pollfds(list);
    if (m_hotplug && m_hotplug->registered)
        fds.push_back({m_hotplug->pipe[0], POLLIN});
    return fds;
}

// Must be called from the caller's event loop; changed runs inside this call, not inside a
// transfer.
void LibusbDeviceSource::HandleEvents()
{
    if (!m_context)
        return;
    // A zero timeout handles what is pending and returns without waiting.
    timeval zero{0, 0};
    libusb_handle_events_timeout_completed(m_context, &zero, nullptr);
    if (!m_hotplug || !m_hotplug->registered)
        return;
    char changes[64];
    bool changed = false;
    ssize_t n;
    // Empties the pipe so that it stops polling as readable. Several changes since the last call
    // lead to a single call of changed.
    while ((n = ::read(m_hotplug->pipe[0], changes, sizeof changes)) > 0)
        changed = true;
    if (changed && m_hotplug->changed)
        m_hotplug->changed();
}

}  // namespace platform

// How close the bus master comes to the speed of the line. A stream of commands goes to
// simulated modules whose answers are paced at 19200 baud 8N1 (0.521 ms a byte); the achieved
// packets per second are compared with the floor the wire sets: every byte of the command, its
// loopback and its echo, since they all share the one line. The simulated head paces only what
// it sends (loopback and echo), so the line as simulated allows 3/2 of that floor: the last
// column compares with it.
//
//   bench_bus [commands per module]
#include "devicebus/TrelixDevice.h"
#include "devicebus/TrelixEnclosure.h"
#include "platform/portmap.h"
#include "platform/sync.h"
#include "tools/simhead/simulatedhead.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr unsigned char kCom = 97;
constexpr int kModules = 4;
constexpr double kByteMs = 10.0 * 1000.0 / 19200.0;  // start, 8 data and stop bit

struct Setup {
    const char* name;
    long packetRate;  // per minute, 0 = unlimited
    bool simultaneous;
    int commandsPerModule;
};

struct Result {
    int packets = 0;
    double seconds = 0;
    double floorSeconds = 0;
    bool complete = false;
};

Result Run(const Setup& setup)
{
    Result result;
    CTrelixEnclosure bus;
    bus.SetPacketRate(setup.packetRate);
    bus.SetSimultaneousFlag(setup.simultaneous);
    if (!bus.Open(kCom)) {
        std::fprintf(stderr, "cannot open the bus: %s\n", bus.Port().LastError().c_str());
        return result;
    }
    std::vector<CTrelixDevice*> devices;
    for (int id = 1; id <= kModules; ++id) {
        auto* device = new CTrelixDevice;
        if (!bus.AddDevice(device, static_cast<unsigned char>(id))) {
            delete device;
            return result;
        }
        devices.push_back(device);
    }

    size_t wireBytes = 0;
    const uint64_t start = platform::TickCount();
    for (int i = 0; i < setup.commandsPerModule; ++i) {
        for (CTrelixDevice* device : devices) {
            // Distinct neighbours: equal ones would be collapsed in the send queue.
            if (device->SendCommand("F", i, 5, false, false, false, false)) {
                ++result.packets;
                wireBytes += 3 * (1 + 6 + 1);  // command, loopback, echo: header, "Fnnnnn", CR
            }
        }
    }
    // Done when every command has been echoed.
    const uint64_t limit = start + 600000;
    for (;;) {
        bool empty = true;
        for (CTrelixDevice* device : devices)
            empty = empty && device->SendQueueCount() == 0 && device->PendingQueueCount() == 0;
        if (empty || !bus.IsReady() || platform::TickCount() > limit) {
            result.complete = empty;
            break;
        }
        platform::SleepMs(1);
    }
    result.seconds = static_cast<double>(platform::TickCount() - start) / 1000.0;
    result.floorSeconds = static_cast<double>(wireBytes) * kByteMs / 1000.0;
    bus.DeInit();
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    const int perModule = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;

    simhead::SimulatedHead head;
    head.SetWirePacing(true);
    std::string error;
    std::string description;
    for (int id = 1; id <= kModules; ++id)
        description += (id > 1 ? ", device on " : "device on ") + std::to_string(id);
    if (!simhead::ConfigureHead(head, description, &error) || !head.Start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    platform::RegisterSerialPortPath(kCom, head.PortPath());

    const Setup setups[] = {
        {"rate 0, stop-and-wait", 0, false, perModule},
        {"rate 0, simultaneous", 0, true, perModule},
        {"rate 600/min, stop-and-wait", 600, false, std::max(1, perModule / 10)},
        {"rate 600/min, simultaneous", 600, true, std::max(1, perModule / 10)},
    };
    std::printf("%d modules, 19200 baud, frames of 8 bytes (command + loopback + echo = 24 bytes = %.2f ms)\n",
                kModules, 24 * kByteMs);
    std::printf("%-30s %8s %8s %10s %12s %7s %7s\n", "setup", "packets", "time s", "packets/s", "floor pkt/s",
                "ratio", "paced");
    int failures = 0;
    for (const Setup& setup : setups) {
        const Result r = Run(setup);
        if (!r.complete)
            ++failures;
        const double achieved = r.seconds > 0 ? r.packets / r.seconds : 0;
        const double floorRate = r.floorSeconds > 0 ? r.packets / r.floorSeconds : 0;
        const double ratio = floorRate > 0 ? achieved / floorRate : 0.0;
        std::printf("%-30s %8d %8.2f %10.1f %12.1f %7.2f %7.2f%s\n", setup.name, r.packets, r.seconds, achieved,
                    floorRate, ratio, ratio * 2.0 / 3.0, r.complete ? "" : "  (incomplete)");
    }
    platform::UnregisterSerialPortPath(kCom);
    return failures == 0 ? 0 : 1;
}

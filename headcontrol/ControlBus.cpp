// The bus start of the initialisation and the shutdown of the deinitialisation. Their lines
// are written whatever the output and quiet flags say.
#include "headcontrol/ControlDevices.h"
#include "headcontrol/ControlInit.h"
#include "headcontrol/ControlPortSearch.h"
#include "headcontrol/ControlText.h"

#include "devicebus/TrelixDevice.h"
#include "devicebus/TrelixDeviceControl.h"
#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixEnclosure.h"
#include "platform/sync.h"
#include "vantorsettings/VantorConfig.h"

#include <functional>
#include <vector>

namespace headcontrol {

namespace {

constexpr unsigned long kBusIdCount = 32;

// Polls until the bus is idle: true when it became idle within timeoutMs. everyPoll runs after
// each poll that found it busy, with the poll's number from 1.
bool WaitForIdleBus(CTrelixEnclosure& enclosure, uint32_t timeoutMs, const std::function<void(unsigned)>& everyPoll)
{
    const uint64_t start = platform::TickCount();
    for (unsigned poll = 1; enclosure.IsBusy(); ++poll) {
        if (platform::TickCount() - start >= timeoutMs)
            return false;
        platform::SleepMs(kIdlePollMs);
        if (everyPoll)
            everyPoll(poll);
    }
    return true;
}

// Opens the bus on the configured port, or on the first port from COM99 down that a head
// answers on.
bool OpenBus(ControlContext& context)
{
    CTrelixEnclosure& enclosure = *context.enclosure;
    const int port = context.settings->comPort;
    if (port >= 0) {
        Write(context, Format("Initializing device on COM%d... ", port));
        if (port > 255 || !enclosure.Init(static_cast<unsigned char>(port))) {
            Write(context, "failed\n");
            return false;
        }
        return true;
    }
    const std::vector<unsigned> opened = ComPortsThatOpen();
    for (auto it = opened.rbegin(); it != opened.rend(); ++it) {
        Write(context, Format("Probing device on COM%u... ", *it));
        if (enclosure.Init(static_cast<unsigned char>(*it)))
            return true;
        Write(context, "failed\n");
    }
    Write(context, "No head answers on any serial port.\n");
    return false;
}

// Acceleration, powers and the reference move of the device at one bus id (step 5 of the bus
// start), when it is a drive or slide whose maximum step frequency is known.
void ReferenceDevice(ControlContext& context, int busId)
{
    const CVantorConfig& settings = *context.settings;
    LentDevice device(*context.enclosure, busId);
    CTrelixDeviceDrive* drive = device.Drive();
    if (!drive || drive->GetMaxStepFreq() == 0)
        return;
    bool servesAxis = false;
    for (Axis axis : kAxes) {
        if (AxisBusId(settings, axis) != busId)
            continue;
        servesAxis = true;
        PrepareAxis(settings, *drive, device.DriverId(), busId, axis, PREPARE_POWERS);
        if (!context.noReference)
            drive->GotoReference(AxisSpeed(settings, axis));
    }
    if (!servesAxis) {
        PrepareAxis(settings, *drive, device.DriverId(), busId, Axis::Horizontal, PREPARE_POWERS);
        if (!context.noReference)
            drive->GotoReference(1.0);
    }
}

// A camera relay off, when its device is a control module.
void SwitchRelayOff(ControlContext& context, int busId, int relay)
{
    LentDevice device(*context.enclosure, busId);
    if (!device || !IsControlModule(device.DriverId()))
        return;
    // A negative relay names a pin of the module, not a relay: nothing to switch off here.
    if (relay < 0 || relay >= CTrelixDeviceControl::kRelayCount)
        return;
    if (auto* control = dynamic_cast<CTrelixDeviceControl*>(device.get()))
        control->SetRelayState(static_cast<unsigned char>(relay), false);
}

void ParkDrives(ControlContext& context)
{
    const CVantorConfig& settings = *context.settings;
    const double global = settings.globalSpeed;
    {
        const int busId = AxisBusId(settings, Axis::Horizontal);
        LentDevice device(*context.enclosure, busId);
        CTrelixDeviceDrive* drive = IsDrive(device.DriverId()) ? device.Drive() : nullptr;
        if (drive) {
            PrepareAxis(settings, *drive, device.DriverId(), busId, Axis::Horizontal, PREPARE_ALL);
            drive->Goto(0.0, settings.horizontalSpeed * global);
        }
    }
    const int busId = AxisBusId(settings, Axis::Vertical);
    LentDevice device(*context.enclosure, busId);
    CTrelixDeviceDrive* drive = IsDrive(device.DriverId()) ? device.Drive() : nullptr;
    if (!drive)
        return;
    if (context.noParking) {
        PrepareAxis(settings, *drive, device.DriverId(), busId, Axis::Vertical, PREPARE_ALL);
        drive->GotoReference(settings.verticalSpeed * global);
    } else if (settings.parkEnabled[busId]) {
        PrepareAxis(settings, *drive, device.DriverId(), busId, Axis::Vertical, PREPARE_ALL);
        drive->Goto(settings.parkPosition[busId], settings.verticalSpeed * global);
    }
}

}  // namespace

bool startBus(ControlContext& context)
{
    CVantorConfig& settings = *context.settings;
    CTrelixEnclosure& enclosure = *context.enclosure;
    enclosure.SetMaxDeviceID(settings.maxDeviceId);
    enclosure.SetSimultaneousFlag(settings.simultaneous);
    enclosure.SetPacketRate(settings.packetRate);
    enclosure.m_ppLogStream = &settings.logStream;
    PublishLogLevel(context);

    if (!OpenBus(context))
        return false;
    // The discovery goes on after Init: the modules answer their identity requests and get
    // their drivers. The reference moves need the drives' properties that come with them.
    // Modules that stay busy until asked (the metric modules after their first iris close) are
    // asked now and then, as the shutdown does.
    const bool idle = WaitForIdleBus(enclosure, kStartupIdleWaitMs, [&enclosure](unsigned poll) {
        if (poll % kBusyRefreshPolls == 0)
            RefreshBusyDevices(enclosure);
    });
    if (!idle)
        Write(context, Format("waiting for an idle bus failed (still busy after %u s), going on... ",
                              kStartupIdleWaitMs / 1000));
    for (unsigned long busId = 0; busId < kBusIdCount; ++busId)
        ReferenceDevice(context, static_cast<int>(busId));
    Write(context, "OK\n");
    return true;
}

void shutdownDevices(ControlContext& context)
{
    CTrelixEnclosure& enclosure = *context.enclosure;
    const CVantorAssembly& assembly = context.settings->assembly;
    Write(context, "Shutting down device... ");
    SwitchRelayOff(context, assembly.busIdPreTrigger, assembly.relayPreTrigger);
    SwitchRelayOff(context, assembly.busIdTrigger, assembly.relayTrigger);
    if (!context.stay) {
        ParkDrives(context);
        const bool idle = WaitForIdleBus(enclosure, kShutdownIdleWaitMs, [&enclosure](unsigned poll) {
            if (poll % kBusyRefreshPolls == 0)
                RefreshBusyDevices(enclosure);
        });
        if (!idle)
            Write(context, Format("waiting for an idle bus failed (still busy after %u s)... ",
                                  kShutdownIdleWaitMs / 1000));
    }
    Write(context, enclosure.DeInit() ? "OK\n" : "failed\n");
}

}  // namespace headcontrol

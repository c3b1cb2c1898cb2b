#include "headcontrol/ControlPortSearch.h"

#include "platform/portprobe.h"

namespace headcontrol {

std::vector<unsigned> ComPortsThatOpen()
{
    platform::ComPortProbe probe;
    // Five steps of a second at most.
    for (uint32_t waited = 0; probe.Running() && waited < kPortProbeWaitMs; waited += kPortProbeStepMs)
        probe.Wait(kPortProbeStepMs);
    std::vector<unsigned> opened = probe.Opened();
    // A late probe's result no longer counts, but it still closes its port; wait for it as long
    // again before leaving it behind.
    probe.Wait(kPortProbeWaitMs);
    probe.Finish();
    return opened;
}

}  // namespace headcontrol

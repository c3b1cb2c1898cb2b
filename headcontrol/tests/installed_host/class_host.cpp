// A C++ host of the installed class libraries: their version functions answer the versions the
// libraries were installed with, and a host window made here is the one the platform layer
// knows (one set of live windows across the libraries and the host).
#include "devicebus/TrelixEnclosure.h"
#include "platform/hostwindow.h"
#include "vantorsettings/VantorSettings.h"

#include <cstdio>
#include <string>

namespace {

std::string Version(void (*function)(int*, int*, int*))
{
    int major = -1, minor = -1, build = -1;
    function(&major, &minor, &build);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
}

}  // namespace

int main()
{
    int failures = 0;
    const std::string trelix = Version(Trelix_version);
    const std::string settings = Version(VANTORsettings_version);
    std::printf("Trelix %s (installed %s), VANTORsettings %s (installed %s)\n", trelix.c_str(), TRELIX_EXPECTED,
                settings.c_str(), VANTORSETTINGS_EXPECTED);
    failures += trelix != TRELIX_EXPECTED;
    failures += settings != VANTORSETTINGS_EXPECTED;

    {
        platform::QueuedHostWindow window;
        failures += !platform::IsHostWindow(&window);
        failures += !platform::PostToHostWindow(&window, platform::WM_CONTROL_STATUS, 0, 0);
        platform::HostMessage message;
        failures += !window.Take(message, 1000) || message.message != platform::WM_CONTROL_STATUS;
        platform::HostWindow* base = platform::FirstHostWindow();
        failures += dynamic_cast<platform::QueuedHostWindow*>(base) != &window;
    }
    failures += platform::FirstHostWindow() != nullptr;

    // A bus master made and destroyed without a port.
    {
        CTrelixEnclosure enclosure;
    }
    std::printf("%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}

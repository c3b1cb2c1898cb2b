// A simulated lens module: a camera lens behind a lens adapter. The module passes every command
// that begins with "C" on to the adapter and sends the adapter's replies back as answers that
// begin with "c"; everything else it answers like any module.
#pragma once

#include "tools/simhead/devicemodule.h"

#include <mutex>
#include <string>
#include <vector>

namespace simhead {

// The adapter, as the lens module's driver expects it. Adapter commands (the text after "C"):
//   "rm<m>,<x>"  response mode. In mode 0 (at power-up) the adapter sends only its data replies;
//                from mode 1 on it first repeats the command ("c<command>") and ends every
//                command that went well with "cDONE". The new mode applies from the next command.
//   "sr1"/"sr0"  reports on / off; switching them on reports the lens at once ("@:" below)
//   "sm<n>"      a setting, taken and recorded
//   "gs"         status "#: <hex>": 0x01 lens attached, 0x10 aperture initialised,
//                0x20 focus moving (never: the simulated focus moves at once)
//   "ls"         lens report "@: <focal length>,<smallest f-number x 10>,<aperture steps>,
//                <largest f-number x 10>"; focal length 65535 (and zeros) when no lens is attached
//   "la"         learns the focus range: "fmin:<n> fmax:<n>"
//   "fp"         focus position: "fmin:<n> fmax:<n> current:<n>"
//   "in"         initialises the aperture (wide open): "&: 0"
//   "ma<n>"      aperture to step n, eighths of a stop from the widest (clamped to the lens'
//                steps): "&: <hex of 2 n>", the position in sixteenths of a stop
//   "fa<n>"      focus to n (clamped to the focus range)
// Without a lens, "la", "fp", "in", "ma" and "fa" fail with "ERR 3"; an unknown command fails
// with "ERR 1". A failing command is repeated (mode 1) but not ended with "DONE".
class LensModule : public DeviceModule {
public:
    static constexpr const char* kIdentity = "61.740-7000";

    struct Lens {
        int focalLength = 100;     // millimetres
        int apertureMinTenths = 40;  // smallest f-number x 10 (f/4)
        int apertureSteps = 24;      // largest aperture step: three stops
        int apertureMaxTenths = 320; // largest f-number x 10 (f/32)
        int focusMin = 0;
        int focusMax = 1023;
    };

    explicit LensModule(int busId);

    std::vector<std::string> OnCommand(const std::string& payload) override;

    // Knobs for tests; safe from any thread while the head runs.
    // Attaches a lens (at focus position focusMin, aperture not initialised) or takes it off.
    void AttachLens(const Lens& lens);
    void DetachLens();
    bool LensAttached() const;
    // The next adapter command fails with "ERR <number>" instead of doing its work.
    void FailNextAdapterCommand(int errorNumber);
    // Where the focus stands (if the position is moved by hand, as a person turning the ring).
    void SetFocusPosition(int position);

    // What the adapter has been told, for tests.
    std::vector<std::string> AdapterCommands() const;  // the texts after "C", in order
    int ResponseMode() const;
    bool ReportsOn() const;
    int ApertureStep() const;  // -1 until the aperture was initialised
    int FocusPosition() const;
    // The lens report the adapter gives now, without its leading "c": "@: 100,40,24,320".
    std::string LensReport() const;

private:
    // The adapter's replies to one command (without the leading "c"); the caller holds m_mutex.
    std::vector<std::string> AdapterReplies(const std::string& command, bool& failed);
    std::string LensReportLocked() const;
    int StatusLocked() const;

    mutable std::mutex m_mutex;  // guards everything below
    bool m_attached = true;
    Lens m_lens;
    int m_responseMode = 0;
    bool m_reports = false;
    int m_apertureStep = -1;
    int m_focus = 0;
    int m_failNext = 0;
    std::vector<std::string> m_adapterCommands;
};

}  // namespace simhead

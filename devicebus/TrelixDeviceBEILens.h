// The driver of the lens module: it connects an electronically controlled camera lens to the bus
// through a lens adapter. Every command that begins with "C" is passed on to the adapter, and the
// adapter's replies come back as answers that begin with "c".
//
// The driver detects whether a lens is attached, learns its focal length, aperture range and
// focus range, and sets aperture and focus. Lens detection runs through the adapter states
//   0 (no lens known) -> a lens report ("@:") -> 1 -> a status ("#:") -> 2, busy, lens status
//   requested -> a lens report -> lens present, state 0, not busy, lens set up (InitLens).
// A report of focal length 65535, or the adapter's error 3, makes the lens absent again.
//
// Operations only queue commands and return at once; the values follow as the adapter replies.
// Aperture is given as an f-number; the adapter counts aperture steps in eighths of a stop from
// the lens' smallest f-number.
#pragma once

#include "devicebus/TrelixDevice.h"
#include "devicebus/TrelixExport.h"

#include <cstdint>

class TRELIX_EXPORT CTrelixDeviceBEILens : public CTrelixDevice {
public:
    CTrelixDeviceBEILens();
    explicit CTrelixDeviceBEILens(const unsigned char* identity);
    ~CTrelixDeviceBEILens() override;

    // Whether a module reporting this identity is a lens module: exactly "61.740-7000".
    static bool CompatibleDevice(const unsigned char* identity);

    uint64_t GetDriverId() override;
    // The base set-up, then the adapter's set-up and a status request; the lens is detected
    // from the replies.
    bool Init() override;
    // The base resume, then the lens is detected again, as by Init.
    bool Resume(MemBlockDesc* block) override;
    // Busy while the busy flag is set or any command waits in either queue.
    bool GetStatusBusy() override;
    // The adapter reports by itself; nothing is asked.
    bool UpdateStatusBusy() override;

    // Moves the aperture to the step nearest the f-number. False without a lens, and for an
    // f-number that is not a positive finite number, that lies below the lens' smallest
    // f-number or beyond its largest step, or while the smallest f-number is unknown.
    bool SetAperture(double fNumber);
    // Moves the focus to a step of the lens' focus range. False without a lens.
    bool SetFocus(long focusStep);

    bool IsLensPresent();
    // Each getter answers 0 while no lens is present.
    unsigned long GetFocalLength();
    // The focus position as a step from the near end of the range (current - fmin).
    unsigned long GetCurrentFocus();
    // The size of the focus range: fmax - fmin + 1.
    unsigned long GetFocusSteps();
    // The f-number the aperture stands at; also 0 while the smallest f-number is unknown.
    double GetAperture();
    double GetApertureMin();
    double GetApertureMax();

    // What the driver holds, for hosts and tests.
    unsigned long GetAdapterState();
    // The largest aperture step the lens accepts.
    unsigned long GetApertureStepCount();
    // The aperture's step in eighths of a stop from the smallest f-number.
    unsigned long GetApertureStepOffset();

protected:
    bool ProcessInput(TrelixPacket* packet) override;
    // Sets up a lens that was just detected; false (nothing sent) without a lens.
    bool InitLens();
    // One adapter reply, the text after the leading "c" (NUL-terminated). Numbers are read
    // within the reply only; a reply too short for a number is taken as if the number were
    // missing.
    bool ProcessReceived(const unsigned char* reply);

private:
    // Queues the adapter's set-up and a status request, from which the lens is detected; from
    // scratch also forgets the detection state. False when a command could not be queued.
    bool StartDetection(bool fromScratch);
    // The adapter command: "C" followed by the adapter text.
    bool SendAdapter(const char* text, bool busyMaking, bool immediate, bool waitData);
    void ProcessFocusRange(const char* reply);

    // Lens state, guarded by the queue lock (LockQ): the input thread writes it while host
    // threads read it and queue commands that depend on it.
    uint32_t m_nAdapterState = 0;
    bool m_bLensPresent = false;
    uint32_t m_nFocalLength = 0;
    uint32_t m_nFocusSteps = 0;
    uint32_t m_nCurrentFocus = 0;
    double m_dApertureMin = 0;
    double m_dApertureMax = 0;
    uint32_t m_nApertureSteps = 0;
    uint32_t m_nApertureOffset = 0;
    bool m_bFocusRequest = false;  // set while the focus stands: no position poll
};

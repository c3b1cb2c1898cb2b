// The settings of a head program: bus parameters, the field and stops of a recording, exposure
// series and camera times, speeds, per-drive powers and parking, and the camera library's log.
// A CVantorConfig also carries the head's assembly description, the chosen zoom lens and the
// recording script, and computes that script from the settings (ComputeOps).
//
// A settings file (settings.cfg) is UTF-8 text of "key = value" lines with '#' comments; the
// keys are the member names below, per-bus-id members take an index ("workPower[1] = 80").
// Numbers are always read and written in the C locale, whatever locale the process runs in.
#pragma once

#include "vantorsettings/VantorAssembly.h"
#include "vantorsettings/VantorLens.h"
#include "vantorsettings/VantorScript.h"
#include "vantorsettings/VantorSettingsExport.h"

#include <map>
#include <string>
#include <vector>

struct DynStream;

// The plain values of the settings: every member here is a key of the settings file, of
// SetParameter, SetInt, SetReal, PushParameter and PopParameter. Copyable, so that a load can
// work on a copy and apply it only when the whole file was good.
struct VANTORSETTINGS_EXPORT CVantorConfigValues {
    static constexpr int kBusIds = 32;

    // ---- bus ----
    int comPort = -1;                    // serial port number (COMn); -1 = search
    unsigned char maxDeviceId = 31;      // highest bus id the discovery asks for
    bool simultaneous = false;           // drives may move at the same time
    int packetRate = 0;                  // packets per minute; 0 = unlimited
    int logLevel = 0;                    // 1 positions, 2 messages, 3 bus trace; 0 = no log
    std::string logFile;                 // file that OpenLogStream opens; empty = none
    std::string edition;                 // assembly file base name; empty = none
    std::string hibernationFile;         // where a paused recording is hibernated; empty = never
    bool hibernated = false;             // the hibernation file holds a paused recording
    std::string lensName;                // the mounted zoom lens (lens file base name); empty = none
    bool showStepMessages = true;        // the recording reports every step

    // ---- horizontal field ----
    double horizontalField = 360.0;      // degrees
    int horizontalStops = 12;            // images per row (at the horizon)
    double twistLimit = -1.0;            // upper twist limit in degrees; -1 = endless axis
    double twistLowerLimit = 0.0;        // lower twist limit in degrees (with a twist limit)
    bool optimizeImageCount = false;     // fewer images in rows away from the horizon
    bool quickShot = false;              // rows as continuous sweeps
    double quickShotPattern = 0.0;       // 0 = meander; else the fraction of a step that each
                                         // row starts later than the one before

    // ---- vertical field (also the vertical drive's limits) ----
    double verticalUpperLimit = 60.0;    // degrees
    double verticalLowerLimit = -30.0;   // degrees
    int verticalStops = 4;               // rows
    bool twisterMode = false;            // one helical sweep instead of rows

    // ---- exposure series and camera times ----
    int bracketing = 1;                  // exposures per stop
    int bracketingOrder = 1;             // 1 "-/0/+", 2 "+/0/-", 3 "0/-/+", 4 "0/+/-"
    int bracketingStep = 0;              // 0 to 6, thirds of a stop
    int repetitions = 0;                 // extra runs of the exposure series per stop
    double aperture = 0.0;               // f-number set at the start; 0 = leave the iris alone
    int focus = -1;                      // focus step set at the start; -1 = leave the focus alone
    double preShotTime = 0.5;            // seconds
    double exposureTime = 1.0;           // seconds; negative = manual (no shot)
    double recoverTime = 1.0;            // seconds; negative = single step (interrupt per stop)

    // ---- speeds, fractions of full speed ----
    double globalSpeed = 1.0;
    double horizontalSpeed = 1.0;
    double verticalSpeed = 1.0;
    double xSpeed = 1.0;
    double ySpeed = 1.0;
    double zSpeed = 1.0;
    double driveSpeed = 1.0;             // other drives (drive move operation)

    // ---- head battery, volts ----
    double batteryEmpty = 10.8;          // minimum supply voltage
    double batteryFull = 12.6;           // maximum supply voltage

    // ---- per bus id ----
    int accelerationTime[kBusIds] = {};  // milliseconds; 0 = the drive's own
    int workPower[kBusIds];              // percent
    int sleepPower[kBusIds];             // percent
    bool parkEnabled[kBusIds] = {};
    double parkPosition[kBusIds] = {};   // degrees

    CVantorConfigValues();
    bool operator==(const CVantorConfigValues& other) const;
    bool operator!=(const CVantorConfigValues& other) const { return !(*this == other); }
};

class VANTORSETTINGS_EXPORT CVantorConfig : public CVantorConfigValues {
public:
    CVantorConfig();
    virtual ~CVantorConfig();
    CVantorConfig(const CVantorConfig&) = delete;
    CVantorConfig& operator=(const CVantorConfig&) = delete;

    // Reads a settings file over the current values. All or nothing: on a line that does not
    // parse, an unknown key, a value of the wrong kind or a read error nothing changes, the answer
    // is false and LastError names the line. Assembly, lens and script are not touched.
    bool Load(DynStream* stream);
    // Writes every key of CVantorConfigValues. False when a write fails, or (nothing written) when
    // a value cannot be read back: a number that is not finite, a text too long for a line with its
    // escapes (LastError).
    bool Save(DynStream* stream) const;

    // One assignment "key = value" (blanks around both allowed), as a settings file line. False
    // (nothing changed, LastError says why) for an unknown key, a value of the wrong kind or a text
    // too long for a line of the settings file.
    bool SetParameter(const char* text);
    // Sets a numeric key (an int key takes a real truncated toward zero; a bool key takes
    // "not 0"). False for an unknown or a text key, or a value that does not fit.
    bool SetInt(const char* name, int value);
    bool SetReal(const char* name, double value);
    // Saves the key's value on a stack of its own / restores the value saved last. Pop answers
    // false when nothing was pushed for the key.
    bool PushParameter(const char* name);
    bool PopParameter(const char* name);
    // The value of a key as the settings file writes it; false for an unknown key.
    bool GetParameter(const char* name, std::string& value) const;

    // Computes the recording from the settings (FORMATS.md, "Computed scripts") and replaces the
    // operations of script with it. False, script unchanged, when the settings describe no
    // recording that can run (stops out of range, numbers that are not finite, too many
    // operations). Computing into this object's own script clears changed.
    bool ComputeOps(CVantorScript& script);

    // Reads a lens file into lensText1, lensText2 and zoomDrive (lensName is the caller's). All
    // or nothing (LastError).
    bool LoadLens(DynStream* stream);

    // Opens logFile for appending as logStream (closing a stream opened before); with an empty
    // logFile only closes. False when the file cannot be opened. The destructor closes it.
    bool OpenLogStream();
    void CloseLogStream();

    const char* LastError() const;

    // ---- run-time state, not part of the settings file ----
    bool changed = false;                // a value the script depends on changed since ComputeOps
    DynStream* logStream = nullptr;      // the head log (OpenLogStream), or null
    std::string lensText1;               // description of the mounted lens (LoadLens)
    std::string lensText2;
    CVantorLens::ZoomDrive zoomDrive;    // markers of the mounted lens (LoadLens)

    CVantorAssembly assembly;
    CVantorScript script;

private:
    bool ownsLogStream = false;
    std::map<std::string, std::vector<std::string>> m_pushed;
    mutable std::string m_lastError;
};

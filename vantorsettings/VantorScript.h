// The recording script: a list of operations that a recording walks from the first to the last.
//
// A script file is UTF-8 text with one operation per line (FORMATS.md). Every line that Save
// writes is read back by AddOpFromString into the same operation, so a script survives any
// number of save and load cycles unchanged.
#pragma once

#include "vantorsettings/VantorSettingsExport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DynStream;

class VANTORSETTINGS_EXPORT CVantorScript {
public:
    // Operation codes. The names are this library's; the numbers are what hosts and script files
    // use.
    enum OpCode : int32_t {
        OpHorizontalMove = 1,            // value1.real: degrees
        OpVerticalMove = 2,              // value1.real: degrees
        OpWait = 4,                      // value1.integer: milliseconds; -1 = until the bus is idle
        OpWaitCamera = 8,                // value1.integer: milliseconds since the last release
        OpPreShot = 16,
        OpShot = 32,
        OpRelease = 64,
        OpMessage = 128,                 // text
        OpInterruption = 256,
        OpResumePoint = 512,             // value1.real, value2.real: angles, filled when passed
        OpResumePointPassed = 1024,      // as 512, after the recording passed it
        OpZoomMove = 2048,               // value1.real: zoom drive angle in degrees
        OpAperture = 8192,               // value1.real: f-number
        OpFocus = 0x4000,                // value1.integer: focus step
        OpSyncPreShot = 0x10000001,      // value1.integer: pin; value2..4.integer: count, steps, offset
        OpSyncShot = 0x10000002,         // as OpSyncPreShot
        OpHSync = 0x12000001,            // value1.integer: pin
        OpQuickShot = 0x13000001,        // value2.integer: shots; value3.real: sweep in degrees
        OpTwister = 0x13000002,          // value2.integer: turns; value3.integer: shots per turn;
                                         // value4.real: vertical sweep in degrees
        OpDriveMove = static_cast<int32_t>(0x80000000u),       // busId, value1.real: degrees
        OpSetInt = static_cast<int32_t>(0x80000002u),          // text: name; value1.integer
        OpSetReal = static_cast<int32_t>(0x80000003u),         // text: name; value1.real
        OpPushParameter = static_cast<int32_t>(0x80000004u),   // text: name
        OpPopParameter = static_cast<int32_t>(0x80000005u),    // text: name
        OpRawCommand = -1,               // busId, text: the bus command
    };

    // One 8-byte operand, readable both as a number of degrees (real) and as a whole number
    // (integer). The parser and the Set functions keep the two views in step (integer is real
    // truncated toward zero, clamped to the 32-bit range); code that writes one member directly
    // (the recording worker stores resume angles in real) must read that member back.
    struct VANTORSETTINGS_EXPORT Value {
        double real = 0.0;
        int32_t integer = 0;

        void SetReal(double value);
        void SetInt(int32_t value);
        bool operator==(const Value& other) const;
        bool operator!=(const Value& other) const { return !(*this == other); }
    };

    // One operation. Records stay at their address until the script is cleared, loaded into
    // (appending keeps them) or recomputed, and may be changed in place.
    struct VANTORSETTINGS_EXPORT op {
        int32_t code = 0;
        int32_t busId = -1;       // the addressed device (raw command, drive move); -1 = none
        Value value1;
        Value value2;
        Value value3;
        Value value4;
        std::string text;         // message, parameter name or raw command; empty = none
        op* next = nullptr;       // the next operation, null after the last

        // Compares everything but next.
        bool operator==(const op& other) const;
        bool operator!=(const op& other) const { return !(*this == other); }
    };

    CVantorScript();
    CVantorScript(const CVantorScript& other);
    CVantorScript& operator=(const CVantorScript& other);
    CVantorScript(CVantorScript&& other) noexcept;
    CVantorScript& operator=(CVantorScript&& other) noexcept;
    virtual ~CVantorScript();

    // Reads a script file and appends its operations to the script (call ClearOps first to
    // replace). All or nothing: on a line that does not parse, or a read error, nothing is added,
    // the answer is false and LastError names the line and what is wrong with it.
    bool Load(DynStream* stream);
    // Writes every operation as one line. False when a write fails, or (nothing written) when a
    // record cannot be read back: a value that is not a number, a line too long with the escapes
    // of its text (LastError says which).
    bool Save(DynStream* stream) const;

    void ClearOps();
    // Parses one line (FORMATS.md) and appends its operation. Blank lines and comment lines
    // ("#" first) add nothing and answer true; a line that does not parse, or whose text would
    // make the line Save writes too long, adds nothing and answers false (LastError says why). A
    // line counts as added when GetOpCnt grew.
    bool AddOpFromString(const char* line);
    // Appends a copy of the operation (its next is ignored) and answers the stored record.
    op* AddOp(const op& operation);

    unsigned long GetOpCnt() const;
    // The operation at index; null from the count on.
    op* GetOp(unsigned long index) const;

    // The line that Save writes for the operation, without the line end.
    static std::string OpToString(const op& operation);

    // Same operations in the same order.
    bool operator==(const CVantorScript& other) const;
    bool operator!=(const CVantorScript& other) const { return !(*this == other); }

    // The message of the last failure; empty after a success.
    const char* LastError() const;

private:
    void relink();

    std::vector<std::unique_ptr<op>> m_ops;
    mutable std::string m_lastError;
};

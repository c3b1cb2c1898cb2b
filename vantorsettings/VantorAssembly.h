// The assembly description of a head: which module sits at which bus id, the calibration tables
// of its drives, the geometry of its laser meter and the f-stop table of its iris.
//
// An assembly file (kelvarhead.asm, or <edition>.asm) is UTF-8 text of "key = value" lines and
// table blocks (FORMATS.md); numbers are always read and written in the C locale.
#pragma once

#include "vantorsettings/VantorSettingsExport.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct DynStream;

class VANTORSETTINGS_EXPORT CVantorAssembly {
public:
    // Feature codes of the head control library's device lookups (BusIdOfFeature).
    enum Feature : unsigned {
        FeatureHorizontalDrive = 0x10001,
        FeatureVerticalDrive = 0x20001,
        FeatureAuxDrive = 0x30001,       // the third drive: busIdHorizontal2
        FeatureControl = 0x40001,
        FeatureLaser = 0x50001,
        FeatureIris = 0x60001,           // busIdAperture
        FeatureLens = 0x70001,           // busIdFocus
        FeatureSlideX = 0x80001,
        FeatureSlideY = 0x90001,
        FeatureSlideZ = 0xA0001,
    };

    // Bus ids are 0 to 31; -1 means the head has no such module.
    static constexpr int kMaxBusId = 31;

    CVantorAssembly() = default;
    virtual ~CVantorAssembly() = default;
    CVantorAssembly(const CVantorAssembly&) = default;
    CVantorAssembly& operator=(const CVantorAssembly&) = default;
    CVantorAssembly(CVantorAssembly&&) = default;
    CVantorAssembly& operator=(CVantorAssembly&&) = default;

    // Reads an assembly file, replacing the whole description. All or nothing: on a missing or
    // bad value, an unknown key, an unclosed table (a truncated file) or a read error the
    // description stays as it was, the answer is false and LastError says what and where.
    bool Load(DynStream* stream);
    // Writes the description so that Load gives it back. False when a write fails, or (nothing
    // written) when the name is too long for a line with its escapes (LastError).
    bool Save(DynStream* stream) const;

    // With x or y null (or count 0): the number of calibration points of the drive at busId
    // (0 = none) and nothing written. Otherwise fills up to count pairs and answers how many it
    // wrote. Both arrays go unchanged to the drive's SetCalibration (periodic).
    unsigned long DriveCalibrationTable(unsigned short busId, int32_t* x, int32_t* y, unsigned long count) const;
    // Replaces the table of busId (count 0 removes it). False for a bus id above kMaxBusId.
    bool SetDriveCalibrationTable(unsigned short busId, const int32_t* x, const int32_t* y, unsigned long count);

    // The iris value of an f-number through the f-stop table: linear in stops (log2 of the
    // f-number) between the two table points around it, the end points beyond the table. Without
    // a table the f-number itself. NaN or an f-number of 0 or less: 0.
    double FStop2Value(double fNumber) const;
    // The inverse: the f-number of an iris value. Without a table the value itself.
    double Value2FStop(double value) const;
    // Replaces the f-stop table; pairs of (f-number, iris value). False (nothing changed) unless
    // the f-numbers are above 0 and rising and the values strictly rising or strictly falling.
    bool SetFStopTable(const std::vector<std::pair<double, double>>& table);
    const std::vector<std::pair<double, double>>& FStopTable() const { return m_fStops; }

    // The configured bus id of a feature code; -1 for an unknown code.
    int BusIdOfFeature(unsigned feature) const;

    bool operator==(const CVantorAssembly& other) const;
    bool operator!=(const CVantorAssembly& other) const { return !(*this == other); }

    const char* LastError() const;

    // ---- the description; hosts read and write these members directly ----
    std::string name;              // shown to the user; empty = none (the file name stands in)
    int deviceType = 0;            // the head model (picks the picture and some page rules)

    int busIdHorizontal = -1;      // horizontal drive
    int busIdVertical = -1;        // vertical drive
    int busIdHorizontal2 = -1;     // second horizontal drive, follows the first one's steps
    int busIdZoom = -1;            // zoom drive turning the lens's zoom ring
    int busIdLaser = -1;           // laser distance meter
    int busIdAperture = -1;        // iris: metric module, metric iris module or lens controller
    int busIdFocus = -1;           // lens controller for focus
    int busIdControl = -1;         // control module
    int busIdSupply = -1;          // module whose voltage is the head's battery
    int busIdSlideX = -1;
    int busIdSlideY = -1;
    int busIdSlideZ = -1;
    int busIdTrigger = -1;         // camera release relay
    int relayTrigger = 1;          //   its relay; a negative r is GPIO pin -1-r
    int busIdPreTrigger = -1;      // camera pre-shot (focus) relay
    int relayPreTrigger = 0;

    double laserOffset = 0.0;      // subtracted from a laser reading
    double laserScale = 1.0;       // applied after the offset
    // Where the laser pointer sits relative to the head's centre.
    double pointerOrientationH = 0.0;    // degrees
    double pointerOrientationV = 0.0;    // degrees
    double pointerOffsetLateral = 0.0;
    double pointerOffsetVertical = 0.0;
    double pointerOffsetRadial = 0.0;
    double pointerDistanceDivisor = 1.0;

private:
    struct Table {
        std::vector<int32_t> x;
        std::vector<int32_t> y;
        bool operator==(const Table& other) const { return x == other.x && y == other.y; }
    };
    std::map<int, Table> m_calibration;              // by bus id
    std::vector<std::pair<double, double>> m_fStops;  // (f-number, iris value), f-number rising
    mutable std::string m_lastError;

    friend class AssemblyReader;
};

// A zoom lens as the zoom drive sees it: a few markers that pair a focal length with the angle of
// the drive that turns the zoom ring, and two lines of description. A lens file (<name>.lns in
// the profile folder) holds one lens (FORMATS.md).
#pragma once

#include "vantorsettings/VantorSettingsExport.h"

#include <string>
#include <vector>

struct DynStream;

class VANTORSETTINGS_EXPORT CVantorLens {
public:
    struct Marker {
        double focalLength = 0.0;  // mm
        double driveAngle = 0.0;   // degrees
        bool operator==(const Marker& other) const
        {
            return focalLength == other.focalLength && driveAngle == other.driveAngle;
        }
    };

    // The markers of one lens, kept in rising focal length. Between two markers focal length and
    // drive angle are linear in each other; beyond the first and the last marker the answers are
    // those of the end marker. Without markers every answer is 0.
    class VANTORSETTINGS_EXPORT ZoomDrive {
    public:
        unsigned long GetMarkerCnt() const;
        // Null from the count on.
        const Marker* GetMarker(unsigned long index) const;
        double GetFocalLength(double driveAngle) const;
        double GetDriveAngle(double focalLength) const;
        double GetFocalLengthMin() const;
        double GetFocalLengthMax() const;
        double GetDriveAngleMin() const;
        double GetDriveAngleMax() const;

        // Replaces the markers. False (nothing changed) unless the focal lengths, once sorted, are
        // distinct and above 0 and the drive angles follow them strictly rising or strictly
        // falling, and every number is finite.
        bool SetMarkers(std::vector<Marker> markers);
        void Clear() { m_markers.clear(); }

        bool operator==(const ZoomDrive& other) const { return m_markers == other.m_markers; }
        bool operator!=(const ZoomDrive& other) const { return !(*this == other); }

    private:
        std::vector<Marker> m_markers;
    };

    // Reads a lens file, replacing the lens. All or nothing, as the other files (LastError).
    bool Load(DynStream* stream);
    // False when a write fails, or (nothing written) when a text is too long for a line with its
    // escapes (LastError).
    bool Save(DynStream* stream) const;

    bool operator==(const CVantorLens& other) const;
    bool operator!=(const CVantorLens& other) const { return !(*this == other); }

    const char* LastError() const;

    std::string text1;   // first line of description; empty = none
    std::string text2;   // second line
    ZoomDrive zoomDrive;

private:
    mutable std::string m_lastError;
};

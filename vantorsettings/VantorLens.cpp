// Zoom lenses: markers and the lens file.
#include "vantorsettings/VantorLens.h"

#include "vantorsettings/Interpolation.h"
#include "vantorsettings/TextFormat.h"

#include "platform/stream.h"

#include <algorithm>
#include <cmath>

using namespace vantortext;

namespace {

// The line Save writes for a description text.
std::string textLine(const std::string& key, const std::string& value)
{
    // Load and Save both build the line here, so the length Load checks is the length of the line
    // Save would write, with quotes and escapes included.
    return key + " = " + quote(value);
}

}  // namespace

unsigned long CVantorLens::ZoomDrive::GetMarkerCnt() const
{
    return static_cast<unsigned long>(m_markers.size());
}

const CVantorLens::Marker* CVantorLens::ZoomDrive::GetMarker(unsigned long index) const
{
    // The pointer refers into the marker vector, so it must not be kept across a SetMarkers or a
    // successful Load, which replace that vector.
    return index < m_markers.size() ? &m_markers[index] : nullptr;
}

double CVantorLens::ZoomDrive::GetFocalLength(double driveAngle) const
{
    // Without markers the answer is 0; an angle that is NaN or infinite gets the focal length of
    // the first marker, the shortest.
    if (m_markers.empty() || !std::isfinite(driveAngle))
        return m_markers.empty() ? 0 : m_markers.front().focalLength;
    if (m_markers.size() == 1)
        return m_markers.front().focalLength;
    // The angles follow the focal lengths strictly one way (SetMarkers), so walk in angle order.
    const bool rising = m_markers.back().driveAngle > m_markers.front().driveAngle;
    // Means "comes earlier on the way from the first marker to the last", so the same code serves
    // drives whose angle grows with the focal length and drives whose angle falls.
    const auto before = [rising](double a, double b) { return rising ? a < b : a > b; };
    // Angles beyond either end are clamped to the end marker, not extrapolated. With 20 mm at 90
    // degrees, 40 mm at 50 and 80 mm at 10, an angle of 100 gives 20 mm.
    if (!before(m_markers.front().driveAngle, driveAngle))
        return m_markers.front().focalLength;
    if (!before(driveAngle, m_markers.back().driveAngle))
        return m_markers.back().focalLength;
    size_t i = 1;
    // Needs no bounds check: the angle is already known to lie before the last marker, so the loop
    // stops there at the latest. With the markers above, 30 degrees passes 50 and stops at i = 2,
    // between 40 mm and 80 mm.
    while (before(m_markers[i].driveAngle, driveAngle))
        ++i;
    return vantortables::interpolate(driveAngle, m_markers[i - 1].driveAngle, m_markers[i - 1].focalLength,
                                     m_markers[i].driveAngle, m_markers[i].focalLength);
}

double CVantorLens::ZoomDrive::GetDriveAngle(double focalLength) const
{
    if (m_markers.empty())
        return 0;
    // The markers are sorted by focal length, so front is the shortest and back the longest.
    // Requests outside that range are clamped to the end angles, which also guarantees that the
    // search below ends.
    if (m_markers.size() == 1 || !std::isfinite(focalLength) || focalLength <= m_markers.front().focalLength)
        return m_markers.front().driveAngle;
    if (focalLength >= m_markers.back().focalLength)
        return m_markers.back().driveAngle;
    size_t i = 1;
    while (m_markers[i].focalLength < focalLength)
        ++i;
    return vantortables::interpolate(focalLength, m_markers[i - 1].focalLength, m_markers[i - 1].driveAngle,
                                     m_markers[i].focalLength, m_markers[i].driveAngle);
}

double CVantorLens::ZoomDrive::GetFocalLengthMin() const
{
    return m_markers.empty() ? 0 : m_markers.front().focalLength;
}

double CVantorLens::ZoomDrive::GetFocalLengthMax() const
{
    return m_markers.empty() ? 0 : m_markers.back().focalLength;
}

double CVantorLens::ZoomDrive::GetDriveAngleMin() const
{
    // The angles run strictly one way but may fall as the focal length rises, so the smallest can
    // sit at either end.
    return m_markers.empty() ? 0 : std::min(m_markers.front().driveAngle, m_markers.back().driveAngle);
}

double CVantorLens::ZoomDrive::GetDriveAngleMax() const
{
    return m_markers.empty() ? 0 : std::max(m_markers.front().driveAngle, m_markers.back().driveAngle);
}

// Takes the markers in any order and replaces the current ones only if all of them pass; on false
// the old ones stay. An empty list is accepted and clears the table.
bool CVantorLens::ZoomDrive::SetMarkers(std::vector<Marker> markers)
{
    std::stable_sort(markers.begin(), markers.end(),
                     [](const Marker& a, const Marker& b) { return a.focalLength < b.focalLength; });
    // Stays 0 until the second marker sets the direction that the later ones must follow.
    int direction = 0;
    for (size_t i = 0; i < markers.size(); ++i) {
        if (!std::isfinite(markers[i].focalLength) || !std::isfinite(markers[i].driveAngle) ||
            markers[i].focalLength <= 0)
            return false;
        if (i == 0)
            continue;
        // After sorting, equal focal lengths are neighbours, so comparing with the previous marker
        // finds every duplicate.
        if (markers[i].focalLength == markers[i - 1].focalLength)
            return false;
        const double d = markers[i].driveAngle - markers[i - 1].driveAngle;
        // Angles 0, 100, 50 give steps 1 and -1 and are refused; so are two equal neighbouring
        // angles, which would leave no single focal length for that angle.
        const int step = d > 0 ? 1 : d < 0 ? -1 : 0;
        if (step == 0 || (direction != 0 && step != direction))
            return false;
        direction = step;
    }
    m_markers = std::move(markers);
    return true;
}

bool CVantorLens::Load(DynStream* stream)
{
    // Everything is read into this local lens, so a failure halfway leaves the current texts and
    // markers untouched.
    CVantorLens result;
    bool markersSeen = false;
    StructuredHandlers handlers;
    handlers.onAssignment = [&](const std::string& key, const std::string& value, bool, std::string& message) {
        if (key != "text1" && key != "text2") {
            message = "unknown key '" + key + "'";
            return false;
        }
        // Refuses a text that Save could not write back, so a loaded lens does not fail on text
        // length when saved.
        const std::string why = tooLongToSave(textLine(key, value).size());
        if (!why.empty()) {
            message = "'" + key + "': " + why;
            return false;
        }
        (key == "text1" ? result.text1 : result.text2) = value;
        return true;
    };
    handlers.onBlock = [&](const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                           std::string& message) {
        if (header.size() != 1 || header[0] != "markers" || markersSeen) {
            message = markersSeen ? "a second marker table" : "unknown table \"" + header[0] + "\"";
            return false;
        }
        markersSeen = true;
        std::vector<Marker> markers;
        for (size_t i = 0; i < rows.size(); ++i) {
            Marker marker;
            if (rows[i].size() != 2 || !parseReal(rows[i][0], marker.focalLength) ||
                !parseReal(rows[i][1], marker.driveAngle)) {
                // Rows are counted from 1 in the message: i = 0 is reported as row 1.
                message = "markers, row " + formatInt(static_cast<int64_t>(i) + 1) +
                          ": expected a focal length in mm and a drive angle in degrees";
                return false;
            }
            markers.push_back(marker);
        }
        // The rows may stand in any order in the file, since SetMarkers sorts them.
        if (!result.zoomDrive.SetMarkers(std::move(markers))) {
            message = "markers: the focal lengths must be distinct and above 0, the drive angles follow them one way";
            return false;
        }
        return true;
    };
    std::string error;
    if (!readStructured(stream, handlers, error)) {
        m_lastError = error;
        return false;
    }
    // Reached only after the whole file was accepted. A text or table that the file leaves out
    // replaces the old one with its default; it does not keep the previous value.
    text1 = std::move(result.text1);
    text2 = std::move(result.text2);
    zoomDrive = std::move(result.zoomDrive);
    m_lastError.clear();
    return true;
}

bool CVantorLens::Save(DynStream* stream) const
{
    m_lastError.clear();
    if (!stream) {
        m_lastError = "no lens file to write to";
        return false;
    }
    // The whole file is composed in memory first, so a text that is too long is refused before
    // anything reaches the stream.
    std::string text = "# VANTORmodular zoom lens\n";
    for (const auto& [key, value] : {std::pair<const char*, const std::string&>("text1", text1), {"text2", text2}}) {
        const std::string line = textLine(key, value);
        const std::string why = tooLongToSave(line.size());
        if (!why.empty()) {
            m_lastError = "'" + std::string(key) + "': " + why;
            return false;
        }
        text += line + "\n";
    }
    text += "\n# focal length in mm, zoom drive angle in degrees\nmarkers {\n";
    // Rows come out by ascending focal length, the order SetMarkers keeps; the index stays below
    // the count, so GetMarker does not return null here.
    for (unsigned long i = 0; i < zoomDrive.GetMarkerCnt(); ++i) {
        const Marker* marker = zoomDrive.GetMarker(i);
        text += "    " + formatReal(marker->focalLength) + " " + formatReal(marker->driveAngle) + "\n";
    }
    text += "}\n";
    // The flush is part of the check because a buffered write may report its error only then. On
    // failure part of the text may already be in the stream.
    if (!write(stream, text) || dyn_fflush(stream) != 0) {
        m_lastError = "the lens file cannot be written";
        return false;
    }
    return true;
}

bool CVantorLens::operator==(const CVantorLens& other) const
{
    // The last error is left out, so a failed Load or Save does not make two equal lenses differ.
    return text1 == other.text1 && text2 == other.text2 && zoomDrive == other.zoomDrive;
}

const char* CVantorLens::LastError() const
{
    // The pointer belongs to this object and holds only until the next Load or Save, as both
    // change the message.
    return m_lastError.c_str();
}

// The assembly description and its file.
#include "vantorsettings/VantorAssembly.h"

#include "vantorsettings/Interpolation.h"
#include "vantorsettings/TextFormat.h"

#include "platform/stream.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vantortext;

namespace {

struct IntKey {
    const char* name;
    int CVantorAssembly::*member;
    int min;
    int max;
};

struct RealKey {
    const char* name;
    double CVantorAssembly::*member;
    bool nonZero;  // a divisor
};

constexpr int kIntMax = std::numeric_limits<int>::max();

const IntKey kIntKeys[] = {
    {"deviceType", &CVantorAssembly::deviceType, 0, kIntMax},
    {"busIdHorizontal", &CVantorAssembly::busIdHorizontal, -1, CVantorAssembly::kMaxBusId},
    {"busIdVertical", &CVantorAssembly::busIdVertical, -1, CVantorAssembly::kMaxBusId},
    {"busIdHorizontal2", &CVantorAssembly::busIdHorizontal2, -1, CVantorAssembly::kMaxBusId},
    {"busIdZoom", &CVantorAssembly::busIdZoom, -1, CVantorAssembly::kMaxBusId},
    {"busIdLaser", &CVantorAssembly::busIdLaser, -1, CVantorAssembly::kMaxBusId},
    {"busIdAperture", &CVantorAssembly::busIdAperture, -1, CVantorAssembly::kMaxBusId},
    {"busIdFocus", &CVantorAssembly::busIdFocus, -1, CVantorAssembly::kMaxBusId},
    {"busIdControl", &CVantorAssembly::busIdControl, -1, CVantorAssembly::kMaxBusId},
    {"busIdSupply", &CVantorAssembly::busIdSupply, -1, CVantorAssembly::kMaxBusId},
    {"busIdSlideX", &CVantorAssembly::busIdSlideX, -1, CVantorAssembly::kMaxBusId},
    {"busIdSlideY", &CVantorAssembly::busIdSlideY, -1, CVantorAssembly::kMaxBusId},
    {"busIdSlideZ", &CVantorAssembly::busIdSlideZ, -1, CVantorAssembly::kMaxBusId},
    {"busIdTrigger", &CVantorAssembly::busIdTrigger, -1, CVantorAssembly::kMaxBusId},
    {"relayTrigger", &CVantorAssembly::relayTrigger, -64, 63},
    {"busIdPreTrigger", &CVantorAssembly::busIdPreTrigger, -1, CVantorAssembly::kMaxBusId},
    {"relayPreTrigger", &CVantorAssembly::relayPreTrigger, -64, 63},
};

const RealKey kRealKeys[] = {
    {"laserOffset", &CVantorAssembly::laserOffset, false},
    {"laserScale", &CVantorAssembly::laserScale, false},
    {"pointerOrientationH", &CVantorAssembly::pointerOrientationH, false},
    {"pointerOrientationV", &CVantorAssembly::pointerOrientationV, false},
    {"pointerOffsetLateral", &CVantorAssembly::pointerOffsetLateral, false},
    {"pointerOffsetVertical", &CVantorAssembly::pointerOffsetVertical, false},
    {"pointerOffsetRadial", &CVantorAssembly::pointerOffsetRadial, false},
    {"pointerDistanceDivisor", &CVantorAssembly::pointerDistanceDivisor, true},
};

bool validFStopTable(const std::vector<std::pair<double, double>>& table)
{
    int direction = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        if (!std::isfinite(table[i].first) || !std::isfinite(table[i].second) || table[i].first <= 0)
            return false;
        if (i == 0)
            continue;
        if (table[i].first <= table[i - 1].first)
            return false;
        const int step = table[i].second > table[i - 1].second ? 1 : table[i].second < table[i - 1].second ? -1 : 0;
        if (step == 0 || (direction != 0 && step != direction))
            return false;
        direction = step;
    }
    return true;
}

// The line Save writes for the head's name.
std::string nameLine(const std::string& name)
{
    return "name = " + quote(name);
}

}  // namespace

// Builds a description from an assembly file.
class AssemblyReader {
public:
    static bool read(DynStream* stream, CVantorAssembly& into, std::string& error)
    {
        CVantorAssembly result;  // the file describes the whole head: start from nothing
        bool fStopsSeen = false;
        StructuredHandlers handlers;
        handlers.onAssignment = [&](const std::string& key, const std::string& value, bool quoted, std::string& message) {
            if (key == "name") {
                const std::string why = tooLongToSave(nameLine(value).size());
                if (!why.empty()) {
                    message = "'name': " + why;
                    return false;
                }
                result.name = value;
                return true;
            }
            for (const IntKey& entry : kIntKeys) {
                if (key != entry.name)
                    continue;
                int32_t v = 0;
                if (quoted || !parseInt(value, v)) {
                    message = "'" + key + "': " + describe(value) + (value.empty() ? "" : " is not a whole number");
                    return false;
                }
                if (v < entry.min || v > entry.max) {
                    message = "'" + key + "': " + formatInt(v) + " is outside " + formatInt(entry.min) + " to " +
                              formatInt(entry.max);
                    return false;
                }
                result.*entry.member = v;
                return true;
            }
            for (const RealKey& entry : kRealKeys) {
                if (key != entry.name)
                    continue;
                double v = 0;
                if (quoted || !parseReal(value, v)) {
                    message = "'" + key + "': " + describe(value) + (value.empty() ? "" : " is not a number");
                    return false;
                }
                if (entry.nonZero && v == 0) {
                    message = "'" + key + "' must not be 0";
                    return false;
                }
                result.*entry.member = v;
                return true;
            }
            message = "unknown key '" + key + "'";
            return false;
        };
        handlers.onBlock = [&](const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                               std::string& message) {
            if (header[0] == "calibration") {
                int32_t busId = -1;
                if (header.size() != 2 || !parseInt(header[1], busId) || busId < 0 || busId > CVantorAssembly::kMaxBusId) {
                    message = "a calibration table needs one bus id from 0 to 31: \"calibration 1 {\"";
                    return false;
                }
                if (result.m_calibration.count(busId)) {
                    message = "a second calibration table for bus id " + formatInt(busId);
                    return false;
                }
                CVantorAssembly::Table table;
                for (size_t i = 0; i < rows.size(); ++i) {
                    int32_t x = 0;
                    int32_t y = 0;
                    if (rows[i].size() != 2 || !parseInt(rows[i][0], x) || !parseInt(rows[i][1], y)) {
                        message = "calibration " + formatInt(busId) + ", point " + formatInt(static_cast<int64_t>(i) + 1) +
                                  ": expected two whole step counts";
                        return false;
                    }
                    table.x.push_back(x);
                    table.y.push_back(y);
                }
                if (!table.x.empty())
                    result.m_calibration[busId] = std::move(table);
                return true;
            }
            if (header[0] == "fstops") {
                if (header.size() != 1 || fStopsSeen) {
                    message = header.size() != 1 ? "\"fstops {\" takes no arguments" : "a second f-stop table";
                    return false;
                }
                fStopsSeen = true;
                std::vector<std::pair<double, double>> table;
                for (size_t i = 0; i < rows.size(); ++i) {
                    double f = 0;
                    double v = 0;
                    if (rows[i].size() != 2 || !parseReal(rows[i][0], f) || !parseReal(rows[i][1], v)) {
                        message = "fstops, row " + formatInt(static_cast<int64_t>(i) + 1) +
                                  ": expected an f-number and an iris value";
                        return false;
                    }
                    table.emplace_back(f, v);
                }
                if (!result.SetFStopTable(table)) {
                    message = "fstops: the f-numbers must be above 0 and rising, the iris values strictly rising or falling";
                    return false;
                }
                return true;
            }
            message = "unknown table \"" + header[0] + "\"";
            return false;
        };
        if (!readStructured(stream, handlers, error))
            return false;
        result.m_lastError.clear();
        into = std::move(result);
        return true;
    }
};

bool CVantorAssembly::Load(DynStream* stream)
{
    std::string error;
    if (!AssemblyReader::read(stream, *this, error)) {
        m_lastError = error;
        return false;
    }
    m_lastError.clear();
    return true;
}

bool CVantorAssembly::Save(DynStream* stream) const
{
    m_lastError.clear();
    if (!stream) {
        m_lastError = "no assembly file to write to";
        return false;
    }
    const std::string why = tooLongToSave(nameLine(name).size());
    if (!why.empty()) {
        m_lastError = "'name': " + why;
        return false;
    }
    std::string text = "# VANTORmodular assembly description\n";
    text += nameLine(name) + "\n";
    for (const IntKey& entry : kIntKeys)
        text += std::string(entry.name) + " = " + formatInt(this->*entry.member) + "\n";
    for (const RealKey& entry : kRealKeys) {
        if (!std::isfinite(this->*entry.member)) {
            m_lastError = std::string("'") + entry.name + "' is not a number";
            return false;
        }
        text += std::string(entry.name) + " = " + formatReal(this->*entry.member) + "\n";
    }
    for (const auto& [busId, table] : m_calibration) {
        text += "\n# steps per round minus nominal steps, steps per round minus actual steps\n";
        text += "calibration " + formatInt(busId) + " {\n";
        for (size_t i = 0; i < table.x.size(); ++i)
            text += "    " + formatInt(table.x[i]) + " " + formatInt(table.y[i]) + "\n";
        text += "}\n";
    }
    if (!m_fStops.empty()) {
        text += "\n# f-number, iris value\nfstops {\n";
        for (const auto& [f, v] : m_fStops)
            text += "    " + formatReal(f) + " " + formatReal(v) + "\n";
        text += "}\n";
    }
    if (!write(stream, text) || dyn_fflush(stream) != 0) {
        m_lastError = "the assembly file cannot be written";
        return false;
    }
    return true;
}

unsigned long CVantorAssembly::DriveCalibrationTable(unsigned short busId, int32_t* x, int32_t* y,
                                                     unsigned long count) const
{
    const auto found = m_calibration.find(busId);
    if (found == m_calibration.end())
        return 0;
    const Table& table = found->second;
    if (!x || !y || count == 0)
        return static_cast<unsigned long>(table.x.size());
    const unsigned long n = std::min<unsigned long>(count, static_cast<unsigned long>(table.x.size()));
    std::copy(table.x.begin(), table.x.begin() + static_cast<long>(n), x);
    std::copy(table.y.begin(), table.y.begin() + static_cast<long>(n), y);
    return n;
}

bool CVantorAssembly::SetDriveCalibrationTable(unsigned short busId, const int32_t* x, const int32_t* y,
                                               unsigned long count)
{
    if (busId > kMaxBusId)
        return false;
    if (count == 0 || !x || !y) {
        m_calibration.erase(busId);
        return true;
    }
    Table table;
    table.x.assign(x, x + count);
    table.y.assign(y, y + count);
    m_calibration[busId] = std::move(table);
    return true;
}

bool CVantorAssembly::SetFStopTable(const std::vector<std::pair<double, double>>& table)
{
    if (!validFStopTable(table))
        return false;
    m_fStops = table;
    return true;
}

double CVantorAssembly::FStop2Value(double fNumber) const
{
    if (!(fNumber > 0) || !std::isfinite(fNumber))
        return 0;
    if (m_fStops.empty())
        return fNumber;
    if (m_fStops.size() == 1 || fNumber <= m_fStops.front().first)
        return m_fStops.front().second;
    if (fNumber >= m_fStops.back().first)
        return m_fStops.back().second;
    size_t i = 1;
    while (m_fStops[i].first < fNumber)
        ++i;
    // Apertures are spaced evenly in stops, so the iris moves linearly in log2 of the f-number.
    return vantortables::interpolate(std::log2(fNumber), std::log2(m_fStops[i - 1].first), m_fStops[i - 1].second,
                                     std::log2(m_fStops[i].first), m_fStops[i].second);
}

double CVantorAssembly::Value2FStop(double value) const
{
    if (!std::isfinite(value))
        return 0;
    if (m_fStops.empty())
        return value;
    if (m_fStops.size() == 1)
        return m_fStops.front().first;
    const bool rising = m_fStops.back().second > m_fStops.front().second;
    const auto before = [rising](double a, double b) { return rising ? a < b : a > b; };
    if (!before(m_fStops.front().second, value))
        return m_fStops.front().first;
    if (!before(value, m_fStops.back().second))
        return m_fStops.back().first;
    size_t i = 1;
    while (before(m_fStops[i].second, value))
        ++i;
    const double stops = vantortables::interpolate(value, m_fStops[i - 1].second, std::log2(m_fStops[i - 1].first),
                                                   m_fStops[i].second, std::log2(m_fStops[i].first));
    return std::exp2(stops);
}

int CVantorAssembly::BusIdOfFeature(unsigned feature) const
{
    switch (feature) {
    case FeatureHorizontalDrive: return busIdHorizontal;
    case FeatureVerticalDrive: return busIdVertical;
    case FeatureAuxDrive: return busIdHorizontal2;
    case FeatureControl: return busIdControl;
    case FeatureLaser: return busIdLaser;
    case FeatureIris: return busIdAperture;
    case FeatureLens: return busIdFocus;
    case FeatureSlideX: return busIdSlideX;
    case FeatureSlideY: return busIdSlideY;
    case FeatureSlideZ: return busIdSlideZ;
    default: return -1;
    }
}

bool CVantorAssembly::operator==(const CVantorAssembly& other) const
{
    if (name != other.name)
        return false;
    for (const IntKey& entry : kIntKeys) {
        if (this->*entry.member != other.*entry.member)
            return false;
    }
    for (const RealKey& entry : kRealKeys) {
        if (this->*entry.member != other.*entry.member)
            return false;
    }
    return m_calibration == other.m_calibration && m_fStops == other.m_fStops;
}

const char* CVantorAssembly::LastError() const
{
    return m_lastError.c_str();
}

// Feeds arbitrary text to the assembly file reader. A refused file changes nothing and says why; an
// accepted one is written again by Save so that it reads back the same, and whatever it describes
// answers sensibly: bus ids in range, calibration tables as long as they say, and f-stop
// conversions that stay finite and inside the table.
#include "vantorsettings/VantorSettings.h"

#include "FuzzSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace vantorfuzz;

namespace {

// Gives the description values and tables of its own before Load, so that a refused file that had
// already changed something no longer compares equal to the copy.
void prepare(CVantorAssembly& assembly)
{
    assembly.name = "before";
    assembly.busIdHorizontal = 3;
    assembly.laserScale = 2.5;
    const int32_t x[] = {1, 2};
    const int32_t y[] = {3, 4};
    assembly.SetDriveCalibrationTable(7, x, y, 2);
    assembly.SetFStopTable({{2, 20}, {4, 40}});
}

// Inside [low, high] up to the rounding of a linear interpolation between them.
bool within(double v, double low, double high)
{
    // The slack is relative to the larger bound but never below 1e-9: for 14 to 220 it is 2.2e-7.
    const double slack = 1e-9 * std::max({std::fabs(low), std::fabs(high), 1.0});
    // Near the end of the double range high + slack can become infinite, so isfinite is what then
    // still refuses an infinite answer.
    return std::isfinite(v) && v >= low - slack && v <= high + slack;
}

void checkAnswers(const CVantorAssembly& assembly)
{
    for (unsigned feature = 0x10001; feature <= 0xA0001; feature += 0x10000) {
        const int id = assembly.BusIdOfFeature(feature);
        require(id >= -1 && id <= CVantorAssembly::kMaxBusId, "a feature's bus id is out of range");
    }
    for (unsigned short id = 0; id <= 40; ++id) {
        // Null arrays with room for 0 points ask for the count alone.
        const unsigned long count = assembly.DriveCalibrationTable(id, nullptr, nullptr, 0);
        require(id <= CVantorAssembly::kMaxBusId || count == 0, "a calibration table beyond the bus ids");
        if (count == 0)
            continue;
        // One element more than the table has, filled with a marker. The call is told of the extra
        // room, so a point too many would land there and show, and not beyond the vector.
        std::vector<int32_t> x(count + 1, 0x55555555);
        std::vector<int32_t> y(count + 1, 0x55555555);
        require(assembly.DriveCalibrationTable(id, x.data(), y.data(), count + 1) == count,
                "a calibration table fills another count than it has");
        require(x[count] == 0x55555555 && y[count] == 0x55555555, "a calibration table writes past its points");
        // count is at least 1 here, so room for one point must give one point.
        require(assembly.DriveCalibrationTable(id, x.data(), y.data(), 1) == 1, "a short fill is not bounded");
    }

    const auto& table = assembly.FStopTable();
    std::vector<double> fNumbers = {0.5, 1, 1.4, 2.8, 5.6, 8, 11, 22, 64, 1e300};
    std::vector<double> values = {-1e300, -1, 0, 1, 28, 80, 1e300};
    for (size_t i = 0; i < table.size(); ++i) {
        fNumbers.push_back(table[i].first);
        values.push_back(table[i].second);
        if (i > 0) {
            // A point between two rows, their geometric mean: 1.4 and 2.8 give about 1.98. Taking
            // the roots first keeps the product from overflowing for large f-numbers; the halves
            // below do the same for the sum.
            fNumbers.push_back(std::sqrt(table[i - 1].first) * std::sqrt(table[i].first));
            values.push_back(table[i - 1].second / 2 + table[i].second / 2);
        }
    }
    if (table.empty()) {
        for (double f : fNumbers)
            require(assembly.FStop2Value(f) == f, "without a table an f-number does not map to itself");
        return;
    }
    // The values may fall as the f-numbers rise, so their bounds are searched for; the f-numbers
    // rise from row to row, so the first and last row bound them.
    double lowValue = table.front().second;
    double highValue = table.front().second;
    for (const auto& row : table) {
        lowValue = std::min(lowValue, row.second);
        highValue = std::max(highValue, row.second);
    }
    for (double f : fNumbers)
        require(within(assembly.FStop2Value(f), lowValue, highValue), "an iris value lies outside the table");
    for (double v : values)
        require(within(assembly.Value2FStop(v), table.front().first, table.back().first),
                "an f-number lies outside the table");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    CVantorAssembly assembly;
    prepare(assembly);
    const CVantorAssembly before = assembly;
    if (!loadText(input, [&](DynStream* s) { return assembly.Load(s); })) {
        require(assembly == before, "a refused assembly file changed the description");
        require(std::strncmp(assembly.LastError(), "line ", 5) == 0, "a refusal does not name the line",
                assembly.LastError());
        return 0;
    }
    require(*assembly.LastError() == 0, "an accepted assembly file leaves an error", assembly.LastError());
    for (const Line& line : splitLines(input))
        require(!line.tooLong && !line.zeroByte, "a line the reader refuses was accepted");

    bool saved = false;
    const std::string text = savedText([&](DynStream* s) { return assembly.Save(s); }, &saved);
    require(saved, "an accepted description cannot be saved", assembly.LastError());
    // A fresh description, not a prepared one, so that a key Save left out cannot be hidden by a
    // value already there.
    CVantorAssembly again;
    require(loadText(text, [&](DynStream* s) { return again.Load(s); }), "a saved description does not load",
            text + "\n" + again.LastError());
    require(again == assembly, "a saved description reads back differently", text);
    // Also catches a difference that operator== does not look at but Save writes.
    require(savedText([&](DynStream* s) { return again.Save(s); }) == text, "a second save writes other text");

    checkAnswers(assembly);
    return 0;
}

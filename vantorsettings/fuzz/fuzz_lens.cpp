// Feeds arbitrary text to the zoom lens file reader. A refused file changes nothing and says why; an
// accepted one is written again by Save so that it reads back the same, and its markers answer
// focal lengths and drive angles that stay finite and inside the marker range.
#include "vantorsettings/VantorLens.h"

#include "FuzzSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace vantorfuzz;

namespace {

bool within(double v, double low, double high)
{
    // Bounds of 24 and 70 allow 7e-8 beyond them; bounds that both lie within 1 of zero allow
    // 1e-9.
    const double slack = 1e-9 * std::max({std::fabs(low), std::fabs(high), 1.0});
    return std::isfinite(v) && v >= low - slack && v <= high + slack;
}

void checkAnswers(const CVantorLens::ZoomDrive& zoom)
{
    const unsigned long count = zoom.GetMarkerCnt();
    // Indexes end at count - 1; count itself must give a null pointer, also in a lens without
    // markers, where it is 0.
    require(zoom.GetMarker(count) == nullptr, "a marker past the end");
    std::vector<double> angles = {-1e300, -360, -1, 0, 1, 45, 360, 1e300};
    std::vector<double> lengths = {-1, 0, 1, 24, 50, 200, 1e300};
    for (unsigned long i = 0; i < count; ++i) {
        const CVantorLens::Marker* marker = zoom.GetMarker(i);
        angles.push_back(marker->driveAngle);
        lengths.push_back(marker->focalLength);
        if (i > 0) {
            // The lengths rise strictly, as two equal ones would leave an interpolation over
            // length with a zero divisor.
            require(marker->focalLength > zoom.GetMarker(i - 1)->focalLength, "markers out of order");
            // Halved before they are added, since the sum of two angles near the largest double
            // would overflow; 30.25 and 62.5 give 46.375.
            angles.push_back(marker->driveAngle / 2 + zoom.GetMarker(i - 1)->driveAngle / 2);
            lengths.push_back(marker->focalLength / 2 + zoom.GetMarker(i - 1)->focalLength / 2);
        }
    }
    if (count == 0) {
        require(zoom.GetFocalLength(10) == 0 && zoom.GetDriveAngle(50) == 0, "a lens without markers answers");
        return;
    }
    // The bounds are the library's own answers. With angles that fall, such as 0 to -90, the
    // smallest angle belongs to the longest length, so the first marker cannot serve as the lower
    // bound.
    const double lowLength = zoom.GetFocalLengthMin();
    const double highLength = zoom.GetFocalLengthMax();
    const double lowAngle = zoom.GetDriveAngleMin();
    const double highAngle = zoom.GetDriveAngleMax();
    // The lists hold angles and lengths far outside usual markers, up to 1e300, so an answer
    // inside the bounds means that the lookup stops at the end markers and does not extrapolate.
    for (double angle : angles)
        require(within(zoom.GetFocalLength(angle), lowLength, highLength), "a focal length outside the markers");
    for (double length : lengths)
        require(within(zoom.GetDriveAngle(length), lowAngle, highAngle), "a drive angle outside the markers");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    CVantorLens lens;
    lens.text1 = "before";
    // Text and markers are both set, so that a refused file that has altered either shows against
    // the copy below.
    lens.zoomDrive.SetMarkers({{24, 0}, {70, 90}});
    const CVantorLens before = lens;
    if (!loadText(input, [&](DynStream* s) { return lens.Load(s); })) {
        require(lens == before, "a refused lens file changed the lens");
        require(std::strncmp(lens.LastError(), "line ", 5) == 0, "a refusal does not name the line", lens.LastError());
        return 0;
    }
    require(*lens.LastError() == 0, "an accepted lens file leaves an error", lens.LastError());
    for (const Line& line : splitLines(input))
        require(!line.tooLong && !line.zeroByte, "a line the reader refuses was accepted");

    bool saved = false;
    const std::string text = savedText([&](DynStream* s) { return lens.Save(s); }, &saved);
    require(saved, "an accepted lens cannot be saved", lens.LastError());
    CVantorLens again;
    require(loadText(text, [&](DynStream* s) { return again.Load(s); }), "a saved lens does not load",
            text + "\n" + again.LastError());
    require(again == lens, "a saved lens reads back differently", text);
    require(savedText([&](DynStream* s) { return again.Save(s); }) == text, "a second save writes other text");

    checkAnswers(lens.zoomDrive);
    return 0;
}

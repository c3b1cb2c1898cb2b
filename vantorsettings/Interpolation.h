// Linear interpolation between two points of a table (f-stops, zoom markers). Internal to the
// library.
#pragma once

#include <algorithm>

namespace vantortables {

// y at x on the line through (x0, y0) and (x1, y1), x lying between x0 and x1. A file may hold any
// finite numbers, so the points may lie further apart than a double reaches: the span is taken in
// halves and y as a weighted mean, which keeps the answer finite and between y0 and y1.
inline double interpolate(double x, double x0, double y0, double x1, double y1)
{
    const double span = x1 / 2 - x0 / 2;
    const double t = span != 0 ? (x / 2 - x0 / 2) / span : 0;
    return std::clamp(y0 * (1 - t) + y1 * t, std::min(y0, y1), std::max(y0, y1));
}

}  // namespace vantortables

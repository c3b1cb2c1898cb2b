#include "spindora/project/TwWhiteBalance.h"

#include <cmath>

// The arithmetic keeps the single-precision roundings of the stored projects: each power and
// each product is rounded to float before it is used further.

void WhiteBalance::setTemperatureTint(float t, float u)
{
    red = float(std::pow(0.5, double(t)));
    green = float(std::pow(0.5, double(u)));
    blue = float(std::pow(2.0, double(t)));
    const float mean = (red + green + blue) / 3.0f;
    if (mean > 0.0f) {
        red /= mean;
        green /= mean;
        blue /= mean;
    }
}

void WhiteBalance::temperatureTint(float& t, float& u) const
{
    if (blue > 0.0f && red > 0.0f)
        t = float(float(0.5 * std::log(double(red) / double(blue))) / std::log(0.5));
    const float d = float(std::pow(0.5, double(t)) * double(blue)) + float(std::pow(2.0, double(t)) * double(red));
    // A green of 0 or below (a damaged file) has no tint; it must not become infinite or NaN.
    u = d > 0.0f && green > 0.0f ? float(std::log(2.0 * double(green) / double(d)) / std::log(0.5)) : 0.0f;
}

/*
 * Computes the weight a source pixel gets at a given distance from a sample centre, for sixteen
 * selectable curves. resampleFilter turns a number into a function pointer and a half-width from
 * the table, and the caller passes that half-width back on each call because the two windowed
 * curves stretch their window to it. The functions keep no state, so threads can share them.
 * Several curves do not add up to 1 over whole-pixel steps, so a caller has to divide by the total
 * weight.
 */
#include "TwResampleFilter.h"

#include "spindora/image/TwImageSettings.h"

#include <cmath>

namespace {

const float kPi = 3.14159265358979f;

float sinc(float u)
{
    // The quotient would be 0/0 here, which is NaN; its limit is 1.
    if (u == 0.0f)
        return 1.0f;
    const float a = kPi * u;
    return std::sin(a) / a;
}

// Bessel function of the first kind, order one. The library's double-precision evaluation is
// far more accurate than the single precision the kernels need.
float besselJ1(float x)
{
    // The library function is defined for arguments from 0 up. J1 is odd, so the sign of x is put
    // back afterwards.
    const double v = std::cyl_bessel_j(1.0, std::fabs(double(x)));
    return float(x < 0.0f ? -v : v);
}

// One table row. Its position is the filter number stored in the settings, so inserting or moving
// a row changes what a stored number means; ResampleFilterNumber has to follow the same order.
struct FilterInfo {
    const char* name;
    ResampleKernel kernel;
    float support;
};

// Indexed by filter number − 1; the order is the one in which the preferences list them.
const FilterInfo kFilters[16] = {
    {"Box", filterBox, 0.5f},
    {"Triangle", filterTriangle, 1.0f},
    {"Hermite", filterHermite, 1.0f},
    {"Hanning", filterHanning, 1.0f},
    {"Hamming", filterHamming, 1.0f},
    {"Blackman", filterBlackman, 1.0f},
    {"Gaussian Blurry", filterGaussianBroad, 1.25f},
    {"Gaussian Sharp", filterGaussianNarrow, 1.0f},
    {"Quadardic", filterQuadratic, 1.5f},  // the stored and shown name keeps this spelling
    {"Cubic", filterCubicBSpline, 2.0f},
    {"Catmull-Rom", filterCatmullRom, 2.0f},
    {"Mitchell", filterMitchell, 2.0f},
    {"Lanczos2", filterLanczos2, 2.0f},
    {"Lanczos3", filterLanczos3, 3.0f},
    {"Blackman/Bessel", filterBlackmanBessel, 3.2383f},
    {"Blackman/sinc", filterBlackmanSinc, 4.0f},
};

} // namespace

void resampleFilter(int number, ResampleKernel& kernel, float& support)
{
    // Both outputs are set before the range check, so the caller gets a usable pair for any
    // number.
    kernel = filterCubicBSpline;
    support = 2.0f;
    if (number >= 1 && number <= 16) {
        kernel = kFilters[number - 1].kernel;
        support = kFilters[number - 1].support;
    }
}

int resampleFilterSetting()
{
    // The number is not range-checked here; resampleFilter deals with values outside the table.
    return imageSetting(QStringLiteral("image/filter"), int(DefaultResampleFilter)).toInt();
}

QStringList resampleFilterNames()
{
    QStringList names;
    for (const FilterInfo& f : kFilters)
        names.append(QString::fromLatin1(f.name));
    return names;
}

float filterBox(float x, float)
{
    // Half-open, so that of two pixels at exactly -0.5 and 0.5 just one counts.
    return (x >= -0.5f && x < 0.5f) ? 1.0f : 0.0f;
}

float filterTriangle(float x, float)
{
    if (x >= -1.0f && x < 0.0f)
        return x + 1.0f;
    if (x >= 0.0f && x < 1.0f)
        return 1.0f - x;
    return 0.0f;
}

float filterHermite(float x, float)
{
    if (x < -1.0f || x >= 1.0f)
        return 0.0f;
    const float t = std::fabs(x);
    // The polynomial 2t³ - 3t² + 1 falls from 1 to 0; at t = 0.5 it gives -2 x 0.25 + 1 = 0.5.
    return (2.0f * t - 3.0f) * t * t + 1.0f;
}

float filterHanning(float x, float)
{
    return std::fabs(x) <= 1.0f ? 0.5f + 0.5f * std::cos(kPi * x) : 0.0f;
}

float filterHamming(float x, float)
{
    // Unlike filterHanning this does not reach zero at the ends: at x = 1 it is 0.54 - 0.46 =
    // 0.08.
    return std::fabs(x) <= 1.0f ? 0.54f + 0.46f * std::cos(kPi * x) : 0.0f;
}

float filterBlackman(float x, float)
{
    if (x < -1.0f || x > 1.0f)
        return 0.0f;
    return 0.42f + 0.5f * std::cos(kPi * x) + 0.08f * std::cos(2.0f * kPi * x);
}

float filterGaussianBroad(float x, float)
{
    return std::sqrt(2.0f / kPi) * std::exp(-2.0f * x * x);
}

float filterGaussianNarrow(float x, float)
{
    // There is no cut-off here, the caller's support ends the curve. The weights at -1, 0 and 1
    // add up to about 0.41.
    return std::exp(-4.0f * x * x) / std::sqrt(2.0f * kPi);
}

float filterQuadratic(float x, float)
{
    if (x >= -1.5f && x < -0.5f)
        return 0.5f * (x + 1.5f) * (x + 1.5f);
    // The pieces meet at 0.5: 0.75 - 0.25 here and 0.5 x (-1)² in the outer piece.
    if (x >= -0.5f && x < 0.5f)
        return 0.75f - x * x;
    if (x >= 0.5f && x < 1.5f)
        return 0.5f * (x - 1.5f) * (x - 1.5f);
    return 0.0f;
}

float filterCubicBSpline(float x, float)
{
    if (x < -2.0f || x >= 2.0f)
        return 0.0f;
    const float t = std::fabs(x);
    if (x >= -1.0f && x < 1.0f)
        return ((3.0f * t - 6.0f) * t * t + 4.0f) / 6.0f;
    // The weights at -1, 0 and 1 are 1/6, 4/6 and 1/6, so even an unscaled image is softened.
    const float u = 2.0f - t;
    return u * u * u / 6.0f;
}

float filterCatmullRom(float x, float)
{
    if (x < -2.0f || x >= 2.0f)
        return 0.0f;
    const float t = std::fabs(x);
    if (x >= -1.0f && x < 1.0f)
        return 0.5f * ((3.0f * t - 5.0f) * t * t + 2.0f);
    // This outer piece is negative between 1 and 2 (-0.0625 at 1.5), which sharpens edges and can
    // push sums below 0.
    return 0.5f * (((-t + 5.0f) * t - 8.0f) * t + 4.0f);
}

float filterMitchell(float x, float)
{
    // Mitchell-Netravali with B = C = 1/3.
    if (x < -2.0f || x >= 2.0f)
        return 0.0f;
    const float t = std::fabs(x);
    if (x >= -1.0f && x < 1.0f)
        return (7.0f / 6.0f) * t * t * t - 2.0f * t * t + 8.0f / 9.0f;
    return -(7.0f / 18.0f) * t * t * t + 2.0f * t * t - (10.0f / 3.0f) * t + 16.0f / 9.0f;
}

float filterLanczos2(float x, float)
{
    return std::fabs(x) < 2.0f ? sinc(x) * sinc(x / 2.0f) : 0.0f;
}

float filterLanczos3(float x, float)
{
    return std::fabs(x) < 3.0f ? sinc(x) * sinc(x / 3.0f) : 0.0f;
}

float filterBlackmanBessel(float x, float support)
{
    // Dividing by support fits the Blackman window, which ends at ±1, to the whole kernel; support
    // must not be 0.
    const float window = filterBlackman(x / support, support);
    if (x == 0.0f)
        return window * (kPi / 4.0f);  // the limit of J1(πx)/(2x)
    return window * besselJ1(kPi * x) / (2.0f * x);
}

float filterBlackmanSinc(float x, float support)
{
    return filterBlackman(x / support, support) * sinc(x);
}

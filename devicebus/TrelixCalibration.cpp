#include "devicebus/TrelixCalibration.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kBisections = 20;

// Slope of the curve at table point i: the secant through its neighbours, or at either end of
// the table the secant of the one segment there.
double SlopeAt(const double* x, const double* y, long count, long i)
{
    if (i == 0)
        return (y[1] - y[0]) / (x[1] - x[0]);
    if (i == count - 1)
        return (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    return (y[i + 1] - y[i - 1]) / (x[i + 1] - x[i - 1]);
}

// The cubic Hermite curve of segment b at x.
double SegmentValue(const double* x, const double* y, long count, long b, double value)
{
    const double h = x[b + 1] - x[b];
    const double t = (value - x[b]) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double s0 = SlopeAt(x, y, count, b);
    const double s1 = SlopeAt(x, y, count, b + 1);
    return y[b] * (2 * t3 - 3 * t2 + 1) + h * s0 * (t3 - 2 * t2 + t) + y[b + 1] * (3 * t2 - 2 * t3)
        + h * s1 * (t3 - t2);
}

// The forward mapping, or false where the table says nothing.
bool Lookup(const double* x, const double* y, long count, double value, double& result)
{
    if (!x || !y || count < 3)
        return false;
    if (!(value >= x[0] && value <= x[count - 1]))  // NaN too
        return false;
    if (value == x[count - 1]) {
        result = y[count - 1];
        return true;
    }
    // The segment b with x[b] <= value < x[b + 1].
    const long b = static_cast<long>(std::upper_bound(x, x + count, value) - x) - 1;
    result = SegmentValue(x, y, count, b, value);
    return true;
}

bool LookupInverse(const double* x, const double* y, long count, double value, double& result)
{
    if (!x || !y || count < 3)
        return false;
    if (!(value >= y[0] && value <= y[count - 1]))
        return false;
    if (value == y[count - 1]) {
        result = x[count - 1];
        return true;
    }
    // y need not rise everywhere; the first segment that encloses the value is taken.
    long b = 0;
    while (b < count - 1 && !(y[b] <= value && value < y[b + 1]))
        ++b;
    if (b == count - 1)
        return false;

    double low = x[b], lowValue = y[b];
    double high = x[b + 1], highValue = y[b + 1];
    double mid = low;
    for (int i = 0; i < kBisections; ++i) {
        if (value == lowValue) {
            result = low;
            return true;
        }
        if (value == highValue) {
            result = high;
            return true;
        }
        mid = (low + high) / 2;
        const double midValue = SegmentValue(x, y, count, b, mid);
        if (midValue > value) {
            high = mid;
            highValue = midValue;
        } else {
            low = mid;
            lowValue = midValue;
        }
    }
    result = mid;
    return true;
}

}  // namespace

double calibrationLookup(const double* x, const double* y, long count, double value)
{
    double result = 0;
    return Lookup(x, y, count, value, result) ? result : 0;
}

double calibrationLookupInverse(const double* x, const double* y, long count, double value)
{
    double result = 0;
    return LookupInverse(x, y, count, value, result) ? result : 0;
}

bool CCalibrationTable::Set(const int32_t* x, const int32_t* y, unsigned long count, bool periodic,
                            int64_t stepsPerRound)
{
    if (periodic && stepsPerRound <= 0)
        return false;
    Clear();
    if (count == 0 || !x || !y)
        return true;

    // Candidates in the order that decides between equal x: the points as given, then shifted
    // one turn down, then one turn up.
    const double turn = static_cast<double>(stepsPerRound);
    std::vector<std::pair<double, double>> candidates;
    candidates.reserve(periodic ? 3 * count : count);
    for (unsigned long i = 0; i < count; ++i)
        candidates.emplace_back(x[i], y[i]);
    if (periodic) {
        for (unsigned long i = 0; i < count; ++i)
            candidates.emplace_back(x[i] - turn, y[i] - turn);
        for (unsigned long i = 0; i < count; ++i)
            candidates.emplace_back(x[i] + turn, y[i] + turn);
    }
    // Ascending x; of equal x the first candidate stays, so duplicates (a table holding both 0
    // and a full turn) collapse into one entry.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& candidate : candidates) {
        if (!m_x.empty() && candidate.first == m_x.back())
            continue;
        m_x.push_back(candidate.first);
        m_y.push_back(candidate.second);
    }
    return true;
}

void CCalibrationTable::Clear()
{
    m_x.clear();
    m_y.clear();
}

double CCalibrationTable::StepsOfNominal(double nominal, int64_t stepsPerRound) const
{
    if (!IsInstalled() || stepsPerRound <= 0 || !std::isfinite(nominal))
        return nominal;
    // Split into whole turns k and the steps n within the turn, 0 <= n < S.
    const double turn = static_cast<double>(stepsPerRound);
    double n = std::fmod(nominal, turn);
    if (n < 0)
        n += turn;
    if (n >= turn)  // a tiny negative remainder rounded up to a full turn
        n = 0;
    const double k = std::round((nominal - n) / turn) * turn;
    double mapped = 0;
    if (!Lookup(m_x.data(), m_y.data(), Count(), turn - n, mapped))
        return nominal;
    return turn + k - mapped;
}

double CCalibrationTable::AngleOfSteps(int64_t steps, int64_t stepsPerRound) const
{
    if (stepsPerRound <= 0)
        return 0;
    const double linear = static_cast<double>(steps) / static_cast<double>(stepsPerRound) * 360;
    if (!IsInstalled())
        return linear;
    // Whole turns and the steps within the turn, 0 <= p < S, in integers: exact at any size.
    int64_t turns = steps / stepsPerRound;
    int64_t p = steps % stepsPerRound;
    if (p < 0) {
        p += stepsPerRound;
        --turns;
    }
    const double turn = static_cast<double>(stepsPerRound);
    double mapped = 0;
    if (!LookupInverse(m_x.data(), m_y.data(), Count(), turn - static_cast<double>(p), mapped))
        return linear;
    return (turn - mapped) / turn * 360 + static_cast<double>(turns) * 360;
}

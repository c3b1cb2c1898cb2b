// Computing a recording script from the settings.
//
// A recording covers the field row by row. Each row is a vertical angle; each stop of a row a
// horizontal angle. At every stop the head moves, waits until the bus is idle, marks a resume
// point, and releases the camera once per exposure of the series. Quick-shot mode sweeps each row
// in one continuous move while the control modules fire the camera; twister mode covers the
// whole field in one helical sweep. FORMATS.md ("Computed scripts") describes the result.
#include "vantorsettings/VantorConfig.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// More operations than a head could run in a week: the settings are not meant seriously.
constexpr unsigned long kMaxOps = 200000;
// A full turn: a field this wide needs no stop at its far end, which is the first stop again.
constexpr double kFullTurn = 360.0 - 1e-9;
constexpr double kPi = 3.14159265358979323846;

using Op = CVantorScript::op;

Op makeOp(int32_t code)
{
    Op op;
    op.code = code;
    return op;
}

Op realOp(int32_t code, double value)
{
    Op op = makeOp(code);
    op.value1.SetReal(value);
    return op;
}

Op intOp(int32_t code, int32_t value)
{
    Op op = makeOp(code);
    op.value1.SetInt(value);
    return op;
}

int32_t milliseconds(double seconds)
{
    return static_cast<int32_t>(std::lround(seconds * 1000.0));
}

// Exposure offsets of a series in stops, in the order the settings ask for: order 1 "-/0/+",
// 2 "+/0/-", 3 "0/-/+", 4 "0/+/-". An even count leaves out the last offset of the odd count.
std::vector<int> seriesOffsets(int count, int order)
{
    std::vector<int> offsets;
    const int half = count / 2;
    if (order == 1 || order == 2) {
        for (int i = 0; i < count; ++i)
            offsets.push_back(order == 1 ? i - half : half - i);
    } else {
        const int sign = order == 3 ? -1 : 1;
        offsets.push_back(0);
        for (int k = 1; static_cast<int>(offsets.size()) < count; ++k) {
            offsets.push_back(sign * k);
            if (static_cast<int>(offsets.size()) < count)
                offsets.push_back(-sign * k);
        }
    }
    return offsets;
}

class Builder {
public:
    Builder(const CVantorConfigValues& settings, const CVantorAssembly& assembly)
        : s(settings), hasH(assembly.busIdHorizontal != -1 || assembly.busIdHorizontal2 != -1),
          hasV(assembly.busIdVertical != -1)
    {
    }

    bool build(CVantorScript& out)
    {
        if (!valid())
            return false;
        if (s.aperture > 0)
            add(realOp(CVantorScript::OpAperture, s.aperture));
        if (s.focus >= 0)
            add(intOp(CVantorScript::OpFocus, s.focus));

        const bool fullTurn = std::fabs(s.horizontalField) >= kFullTurn;
        if (s.twisterMode && hasH && hasV && s.twistLimit == -1 && std::fabs(s.horizontalField) >= 359)
            twister();
        else if (s.quickShot && hasH)
            quickShotRows(fullTurn);
        else
            stopRows(fullTurn);
        if (m_ops.size() > kMaxOps)
            return false;

        CVantorScript script;
        for (const Op& op : m_ops)
            script.AddOp(op);
        out = std::move(script);
        return true;
    }

private:
    bool valid() const
    {
        const double reals[] = {s.horizontalField, s.twistLimit, s.twistLowerLimit, s.quickShotPattern,
                                s.verticalUpperLimit, s.verticalLowerLimit, s.aperture, s.preShotTime,
                                s.exposureTime, s.recoverTime};
        for (double v : reals) {
            if (!std::isfinite(v))
                return false;
        }
        return s.horizontalStops >= 1 && s.horizontalStops <= 1000 && s.verticalStops >= 1 && s.verticalStops <= 1000 &&
               s.bracketing >= 0 && s.bracketing <= 99 && s.repetitions >= 0 && s.repetitions <= 99 &&
               s.preShotTime >= 0 && s.preShotTime < 86400 && s.exposureTime < 86400 && s.recoverTime < 86400;
    }

    void add(const Op& op)
    {
        if (m_ops.size() <= kMaxOps)
            m_ops.push_back(op);
    }

    // Row angles from the top down, clamped to the vertical drive's reach; one row at the middle
    // of the limits when there is one stop, none without a vertical drive.
    std::vector<double> rows() const
    {
        const auto clamp = [](double v) { return v < -90 ? -90.0 : v > 90 ? 90.0 : v; };
        const double a = clamp(s.verticalLowerLimit);
        const double b = clamp(s.verticalUpperLimit);
        const double top = a > b ? a : b;
        const double bottom = a > b ? b : a;
        std::vector<double> angles;
        if (!hasV)
            return angles;
        if (s.verticalStops <= 1 || top == bottom) {
            angles.push_back((top + bottom) / 2);
            return angles;
        }
        for (int i = 0; i < s.verticalStops; ++i)
            angles.push_back(top - i * (top - bottom) / (s.verticalStops - 1));
        return angles;
    }

    // Stops of a row: fewer away from the horizon when optimising, at least one.
    int stopsOfRow(double elevation) const
    {
        int stops = std::fabs(s.horizontalField) == 0 ? 1 : s.horizontalStops;
        if (s.optimizeImageCount && hasV) {
            const double scaled = stops * std::cos(elevation * kPi / 180.0);
            stops = static_cast<int>(std::ceil(scaled - 1e-9));
            if (stops < 1)
                stops = 1;
        }
        return stops;
    }

    // Keeps an angle inside a twist limit by going the other way round.
    double intoTwistRange(double angle) const
    {
        if (s.twistLimit == -1)
            return angle;
        for (int i = 0; i < 10 && angle < s.twistLowerLimit; ++i)
            angle += 360;
        for (int i = 0; i < 10 && angle > s.twistLimit; ++i)
            angle -= 360;
        return angle;
    }

    // Horizontal angles of a row of n stops: a full turn from 0 on, a part of a turn as n equal
    // sectors centred on 0 with a stop in the middle of each.
    std::vector<double> stopAngles(int n, bool fullTurn) const
    {
        std::vector<double> angles;
        const double field = std::fabs(s.horizontalField);
        for (int i = 0; i < n; ++i) {
            const double angle = fullTurn ? i * 360.0 / n : -field / 2 + (i + 0.5) * field / n;
            angles.push_back(intoTwistRange(angle));
        }
        return angles;
    }

    void exposureSeries()
    {
        if (s.exposureTime < 0) {
            // Manual exposure: the recording stops at every position for the user to release.
            if (s.recoverTime >= 0)
                add(makeOp(CVantorScript::OpInterruption));
            return;
        }
        const int count = s.bracketing < 1 ? 1 : s.bracketing;
        const bool irisSeries = s.aperture > 0 && s.bracketingStep > 0 && count > 1;
        const std::vector<int> offsets = seriesOffsets(count, s.bracketingOrder);
        for (int run = 0; run <= s.repetitions; ++run) {
            for (int k = 0; k < count; ++k) {
                if (irisSeries) {
                    // One stop more light is the f-number divided by the square root of 2.
                    const double ev = offsets[static_cast<size_t>(k)] * s.bracketingStep / 3.0;
                    add(realOp(CVantorScript::OpAperture, s.aperture * std::pow(2.0, -ev / 2)));
                }
                if (s.recoverTime > 0)
                    add(intOp(CVantorScript::OpWaitCamera, milliseconds(s.recoverTime)));
                add(makeOp(CVantorScript::OpPreShot));
                if (s.preShotTime > 0)
                    add(intOp(CVantorScript::OpWait, milliseconds(s.preShotTime)));
                add(makeOp(CVantorScript::OpShot));
                if (s.exposureTime > 0)
                    add(intOp(CVantorScript::OpWait, milliseconds(s.exposureTime)));
                add(makeOp(CVantorScript::OpRelease));
            }
        }
        if (irisSeries)
            add(realOp(CVantorScript::OpAperture, s.aperture));
    }

    void arrive()
    {
        add(intOp(CVantorScript::OpWait, -1));
        add(makeOp(CVantorScript::OpResumePoint));
        if (s.recoverTime < 0)
            add(makeOp(CVantorScript::OpInterruption));
    }

    void stopRows(bool fullTurn)
    {
        std::vector<double> rowAngles = rows();
        const bool moveV = !rowAngles.empty();
        if (!moveV)
            rowAngles.push_back(0);
        for (size_t r = 0; r < rowAngles.size(); ++r) {
            std::vector<double> angles = stopAngles(hasH ? stopsOfRow(rowAngles[r]) : 1, fullTurn);
            // Every other row runs backwards, so the head never turns back a whole row.
            if (r % 2 == 1)
                std::reverse(angles.begin(), angles.end());
            for (size_t i = 0; i < angles.size(); ++i) {
                if (i == 0 && moveV)
                    add(realOp(CVantorScript::OpVerticalMove, rowAngles[r]));
                if (hasH)
                    add(realOp(CVantorScript::OpHorizontalMove, angles[i]));
                arrive();
                exposureSeries();
                if (m_ops.size() > kMaxOps)
                    return;
            }
        }
    }

    void quickShotRows(bool fullTurn)
    {
        std::vector<double> rowAngles = rows();
        const bool moveV = !rowAngles.empty();
        if (!moveV)
            rowAngles.push_back(0);
        const double field = std::fabs(s.horizontalField);
        for (size_t r = 0; r < rowAngles.size(); ++r) {
            const int n = stopsOfRow(rowAngles[r]);
            const double step = (fullTurn ? 360.0 : field) / n;
            // Rows start later by the pattern's share of a step, so that their images interleave.
            const double shift = std::fmod(r * s.quickShotPattern, 1.0) * step;
            const double start = intoTwistRange((fullTurn ? 0.0 : -field / 2 + step / 2) + shift);
            if (moveV)
                add(realOp(CVantorScript::OpVerticalMove, rowAngles[r]));
            add(realOp(CVantorScript::OpHorizontalMove, start));
            arrive();
            Op sweep = makeOp(CVantorScript::OpQuickShot);
            sweep.value2.SetInt(n);
            sweep.value3.SetReal(n * step);
            add(sweep);
            add(intOp(CVantorScript::OpWait, -1));
            add(makeOp(CVantorScript::OpRelease));
        }
    }

    void twister()
    {
        const auto clamp = [](double v) { return v < -90 ? -90.0 : v > 90 ? 90.0 : v; };
        const double a = clamp(s.verticalLowerLimit);
        const double b = clamp(s.verticalUpperLimit);
        const double bottom = a < b ? a : b;
        const double top = a < b ? b : a;
        add(realOp(CVantorScript::OpVerticalMove, bottom));
        add(realOp(CVantorScript::OpHorizontalMove, 0));
        arrive();
        Op helix = makeOp(CVantorScript::OpTwister);
        helix.value2.SetInt(s.verticalStops);
        helix.value3.SetInt(s.horizontalStops);
        helix.value4.SetReal(top - bottom);
        add(helix);
        add(intOp(CVantorScript::OpWait, -1));
        add(makeOp(CVantorScript::OpRelease));
    }

    const CVantorConfigValues& s;
    const bool hasH;
    const bool hasV;
    std::vector<Op> m_ops;
};

}  // namespace

bool CVantorConfig::ComputeOps(CVantorScript& target)
{
    m_lastError.clear();
    Builder builder(*this, assembly);
    if (!builder.build(target)) {
        m_lastError = "the settings describe no recording that can run";
        return false;
    }
    if (&target == &script)
        changed = false;
    return true;
}

// Calibration of a drive's gear: a table of measured point pairs that corrects the mapping between
// axis angles and motor steps, which is not perfectly linear around the turn.
//
// Table values are step counts within a turn measured from its end: x is steps per round minus
// the nominal step count, y is steps per round minus the actual step count. Between two table
// points the mapping follows a cubic Hermite curve whose slopes at the points are the secants
// through their neighbours.
#pragma once

#include "devicebus/TrelixExport.h"

#include <cstdint>
#include <vector>

// The forward mapping x -> y of a table sorted by ascending x. 0 with fewer than 3 entries or for
// an x outside [x[0], x[count - 1]] (NaN included); at the last x, the last y.
TRELIX_EXPORT double calibrationLookup(const double* x, const double* y, long count, double value);
// The inverse mapping y -> x, solved by at most 20 bisections of the segment whose y values
// enclose the value (the curve is assumed to rise over it). 0 with fewer than 3 entries or for a
// y outside [y[0], y[count - 1]] or in no segment; at the last y, the last x.
TRELIX_EXPORT double calibrationLookupInverse(const double* x, const double* y, long count, double value);

// The table a drive installs, and the conversions between angles and step positions through it.
//
// The plain lookups answer 0 where the table says nothing, which would send a drive to the
// boundary of a turn. The conversions here fall back to the linear mapping instead, wherever the
// table has fewer than 3 entries or does not reach the value.
class TRELIX_EXPORT CCalibrationTable {
public:
    // Installs a table built from count point pairs, replacing the installed one; count 0 (or
    // null arrays) only removes it. A periodic table also takes every point shifted one turn down
    // and one turn up, so that values near 0 and near a full turn find neighbours on both sides;
    // it needs the steps per round, and while they are unknown (0 or less) nothing changes and
    // the answer is false.
    bool Set(const int32_t* x, const int32_t* y, unsigned long count, bool periodic, int64_t stepsPerRound);
    void Clear();

    bool IsInstalled() const { return !m_x.empty(); }
    long Count() const { return static_cast<long>(m_x.size()); }
    const std::vector<double>& X() const { return m_x; }
    const std::vector<double>& Y() const { return m_y; }

    // The step count, not yet rounded, that a nominal step count (angle / 360 x steps per round)
    // becomes through the table. Without a table, or where the table does not reach, the nominal
    // count itself. stepsPerRound must be above 0 and nominal finite.
    double StepsOfNominal(double nominal, int64_t stepsPerRound) const;
    // The angle in degrees of a step position, whole turns kept (it may lie outside 0 to 360).
    // Linear without a table or where the table does not reach. stepsPerRound must be above 0.
    double AngleOfSteps(int64_t steps, int64_t stepsPerRound) const;

private:
    std::vector<double> m_x;
    std::vector<double> m_y;
};

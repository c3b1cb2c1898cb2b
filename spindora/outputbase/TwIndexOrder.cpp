#include "spindora/outputbase/TwIndexOrder.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

void orderIndicesByDistance(int* indices, int count, int start)
{
    if (!indices || count < 1)
        return;
    std::iota(indices, indices + count, 0);
    // A stable sort keeps the lower of two equal distances first, as the exchange passes of the
    // players' own ordering do. The distance is taken in 64 bits: start may be any int.
    std::stable_sort(indices, indices + count, [start](int a, int b) {
        return std::llabs(static_cast<long long>(a) - start) < std::llabs(static_cast<long long>(b) - start);
    });
}

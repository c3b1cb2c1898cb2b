// Helpers shared by the tests of the pixel filters and resampling: the thread sanitiser's view of
// QtTest, stored channel values at any depth, copying pixels between plain and tiled images, and
// comparing two images of the same size and depth within a tolerance.
#pragma once

#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageRegion.h"

#include <QString>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>

// Qt is not built with the thread sanitiser: the hand-overs inside QtTest's own watchdog thread
// (its QWaitCondition, its deletion after the thread ended) are invisible to it and reported now
// and then. Nothing of ours is suppressed.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libQt5Test.so\nrace:QWaitCondition::~QWaitCondition\n";
}
#endif

namespace TwImageCompare {

// Channel c of the pixel at p, as stored at that depth (1, 2 or 4 bytes a channel).
inline double storedValue(const uchar* p, int depth, int c)
{
    switch (depth) {
    case 1: return p[c];
    case 2: return reinterpret_cast<const quint16*>(p)[c];
    default: return reinterpret_cast<const float*>(p)[c];
    }
}

// Copies every pixel of from into to (same size and depth), plain or tiled either way.
inline void copyPixels(TwImage* from, TwImage* to)
{
    const int bpp = from->bytesPerPixel();
    QVERIFY(forEachPixelRun(from, to, [bpp](const uchar* in, uchar* out, int n, int, int) {
        std::memcpy(out, in, size_t(n) * size_t(bpp));
    }));
}

// The largest difference of stored values between two plain images of the same size and depth;
// where, if given, names the first pixel that differs by more than tolerance.
inline double maxDifference(TwImage& a, TwImage& b, double tolerance, QString* where)
{
    double worst = 0.0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const uchar* pa = a.pixelPointer(x, y, false);
            const uchar* pb = b.pixelPointer(x, y, false);
            for (int c = 0; c < 4; ++c) {
                const double va = storedValue(pa, a.bytesPerChannel(), c);
                const double vb = storedValue(pb, b.bytesPerChannel(), c);
                const double d = std::fabs(va - vb);
                if (d > tolerance && where && where->isEmpty())
                    *where = QString("pixel (%1, %2) channel %3: %4 against %5")
                                 .arg(x)
                                 .arg(y)
                                 .arg(c)
                                 .arg(va)
                                 .arg(vb);
                worst = std::max(worst, d);
            }
        }
    }
    return worst;
}

} // namespace TwImageCompare

#define COMPARE_IMAGES(a, b, tolerance)                                                            \
    do {                                                                                           \
        QCOMPARE((a).width(), (b).width());                                                        \
        QCOMPARE((a).height(), (b).height());                                                      \
        QString where_;                                                                            \
        const double worst_ = TwImageCompare::maxDifference((a), (b), (tolerance), &where_);       \
        QVERIFY2(worst_ <= (tolerance), qPrintable(where_));                                       \
    } while (false)

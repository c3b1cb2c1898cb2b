// TwImage::histogram: the counts of every channel's 256 levels, on all cores.
//
// Why it is built as it is: a photograph's neighbouring pixels often share a level, and a loop
// that adds one to the same counter twice in a row waits for its own store each time. Each worker
// therefore counts even and odd pixels into two tables of its own and adds them up at the end;
// the workers' tables are added on the calling thread. Rows are shared among the image engine's
// workers as its other operations share them (TwImageThread.h); small pictures stay on the
// calling thread, where starting workers would cost more than it saves.
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageRegion.h"
#include "spindora/image/TwImageThread.h"
#include "spindora/image/TwResample.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kBins = 1024;
// Below this many pixels one thread counts faster than a start of the workers.
constexpr qint64 kThreadedPixels = qint64(1) << 18;

// The level of a linear-light float channel: its stored value encoded with 1/2.2 and rounded.
inline int floatLevel(float value)
{
    const float t = std::pow(value, 1.0f / 2.2f) * 255.0f;
    return t >= 255.0f ? 255 : !(t > 0.0f) ? 0 : int(std::floor(t + 0.5f));
}

// Two tables of 1024 counters: pixels at even and at odd places of a run.
struct PartialCounts {
    quint32 even[kBins];
    quint32 odd[kBins];

    PartialCounts() { clear(); }
    void clear()
    {
        std::memset(even, 0, sizeof even);
        std::memset(odd, 0, sizeof odd);
    }

    void countRun(const uchar* in, int n, int depth)
    {
        if (depth == 1) {
            int i = 0;
            for (; i + 1 < n; i += 2, in += 8) {
                ++even[in[0]];
                ++even[256 + in[1]];
                ++even[512 + in[2]];
                ++even[768 + in[3]];
                ++odd[in[4]];
                ++odd[256 + in[5]];
                ++odd[512 + in[6]];
                ++odd[768 + in[7]];
            }
            if (i < n) {
                ++even[in[0]];
                ++even[256 + in[1]];
                ++even[512 + in[2]];
                ++even[768 + in[3]];
            }
        } else if (depth == 2) {
            const auto* p = reinterpret_cast<const quint16*>(in);
            int i = 0;
            for (; i + 1 < n; i += 2, p += 8) {
                ++even[p[0] >> 8];
                ++even[256 + (p[1] >> 8)];
                ++even[512 + (p[2] >> 8)];
                ++even[768 + (p[3] >> 8)];
                ++odd[p[4] >> 8];
                ++odd[256 + (p[5] >> 8)];
                ++odd[512 + (p[6] >> 8)];
                ++odd[768 + (p[7] >> 8)];
            }
            if (i < n) {
                ++even[p[0] >> 8];
                ++even[256 + (p[1] >> 8)];
                ++even[512 + (p[2] >> 8)];
                ++even[768 + (p[3] >> 8)];
            }
        } else {
            const auto* p = reinterpret_cast<const float*>(in);
            for (int i = 0; i < n; ++i, p += 4)
                for (int c = 0; c < 4; ++c)
                    ++even[c * 256 + floatLevel(p[c])];
        }
    }

    void addTo(int counts[kBins]) const
    {
        for (int k = 0; k < kBins; ++k)
            counts[k] += int(even[k] + odd[k]);
    }
};

// Counts every run of its rows of source into its table, which the operation owns: the run
// deletes its workers before it returns.
class HistogramThread : public TwImageThread {
public:
    explicit HistogramThread(PartialCounts* counts)
        : counts(*counts)
    {
    }
    PartialCounts& counts;

protected:
    void processRows() override
    {
        const int width = source->width();
        const int depth = source->bytesPerChannel();
        TwRowBandLocker sourceRows(source);
        for (int y = firstRow; continueAt(y); y += rowStep) {
            if (hasTileFailure(source)) {
                fail();
                break;
            }
            sourceRows.enter(y);
            for (int x = 0; x < width; x += 256)
                counts.countRun(source->pixelPointer(x, y, false), std::min(256, width - x), depth);
            rowDone();
        }
    }
};

} // namespace

bool TwImage::histogram(int counts[1024])
{
    std::fill(counts, counts + kBins, 0);
    if (isEmpty())
        return true;
    const int depth = m_bytesPerChannel;
    if (qint64(m_width) * m_height < kThreadedPixels || imageThreadCount() < 2) {
        PartialCounts partial;
        const bool ok = forEachPixelRun(this, nullptr, [&](const uchar* in, uchar*, int n, int, int) {
            partial.countRun(in, n, depth);
        });
        partial.addTo(counts);
        return ok && !hasTileFailure(this);
    }
    const int n = imageThreadCount();
    std::vector<PartialCounts> partials(static_cast<size_t>(n));
    QVector<TwImageThread*> workers;
    for (int k = 0; k < n; ++k) {
        auto* worker = new HistogramThread(&partials[size_t(k)]);
        worker->source = this;
        workers.append(worker);
    }
    assignInterleavedRows(workers, m_height, RowOrder::FirstWorkerFirst);
    const int result = runImageThreads(workers, nullptr);
    for (const PartialCounts& partial : partials)
        partial.addTo(counts);
    return result == 0 && !hasTileFailure(this);
}

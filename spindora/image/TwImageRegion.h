// Tile-aware pixel walking shared by the operations that move or map whole blocks of pixels:
// the region copies and rotations of TwImage (TwImageRegion.cpp) and the per-pixel table
// operations (levels, histogram, colour conversion). One loop serves plain and tiled images:
// rows are locked in bands of 256 and pixel addresses are fetched once per aligned run of at
// most 256 pixels (see TwImage.h).
//
// Tile failures (no memory, swap file full or unreadable) do not stop a walk in the middle of a
// run, but every walk answers whether one happened while it ran (TwTileFailureWatch), so that
// the operation can report it instead of passing on a wrong picture.
#pragma once

#include "spindora/image/TwImage.h"
#include "spindora/image/TwTileCache.h"

#include <QtGlobal>

#include <algorithm>

// Bytes from a pixel to the one below it at the same address: 256 pixels inside a tile of a tiled
// image, the image width in a plain one. Valid within one band of 256 rows.
inline qint64 pixelRowStride(const TwImage* image)
{
    return qint64(image->isTiled() ? 256 : image->width()) * image->bytesPerPixel();
}

// Remembers the tile failure count when it is made; failed() answers whether a tile failure
// happened since. Cheap enough to ask once per row.
class TwTileFailureWatch {
public:
    TwTileFailureWatch() : m_start(TwTileCache::instance().failureCount()) {}
    bool failed() const { return TwTileCache::instance().failureCount() != m_start; }

private:
    quint64 m_start;
};

// Keeps the 256-row band of the last entered row locked, for loops that visit rows in any
// order (interleaved rows of a worker too). enter(y) before touching row y: when y lies in
// another band than the one held, that band is unlocked, the image may release memory, and y's
// band is locked. The band still held is unlocked on leave() and at destruction.
class TwRowBandLocker {
public:
    explicit TwRowBandLocker(TwImage* image) : m_image(image) {}
    ~TwRowBandLocker() { leave(); }
    TwRowBandLocker(const TwRowBandLocker&) = delete;
    TwRowBandLocker& operator=(const TwRowBandLocker&) = delete;

    void enter(int y)
    {
        if (!m_image || (m_lockedRow >= 0 && (m_lockedRow >> 8) == (y >> 8)))
            return;
        leave();
        m_image->lockRow(y);
        m_lockedRow = y;
    }
    void leave()
    {
        if (!m_image || m_lockedRow < 0)
            return;
        m_image->unlockRow(m_lockedRow);
        m_lockedRow = -1;
        m_image->releaseMemory();
    }

private:
    TwImage* m_image;
    int m_lockedRow = -1;
};

// Calls run(const uchar* in, uchar* out, int count, int x, int y) for every aligned run of at
// most 256 pixels of every row of source, with out pointing at the same pixels of destination
// (fetched for writing). destination may be null (out is then null: a read-only walk, as for a
// histogram) or source itself (in place: in and out are the same address). destination must be
// at least as large as source. Answers false when a tile failure happened during the walk.
template <typename Run>
[[nodiscard]] bool forEachPixelRun(TwImage* source, TwImage* destination, Run run)
{
    const TwTileFailureWatch watch;
    const int width = source->width();
    const int height = source->height();
    const bool inPlace = destination == source;
    TwRowBandLocker sourceRows(source);
    TwRowBandLocker destinationRows(inPlace ? nullptr : destination);
    for (int y = 0; y < height; ++y) {
        sourceRows.enter(y);
        destinationRows.enter(y);
        for (int x = 0; x < width; x += 256) {
            const int n = std::min(256, width - x);
            uchar* out = destination ? destination->pixelPointer(x, y, true) : nullptr;
            const uchar* in = inPlace ? out : source->pixelPointer(x, y, false);
            run(in, out, n, x, y);
        }
    }
    sourceRows.leave();
    destinationRows.leave();
    return !watch.failed();
}

// Writes source turned by quarter turns clockwise into destination, which the caller created at
// the turned size (height x width for odd turns) and the same depth; blocks of 256 x 256 pixels
// with the tiles of both images locked. Values other than 0..3 copy nothing. False (nothing
// copied) when the destination does not fit.
[[nodiscard]] bool copyRotated(TwImage* source, TwImage* destination, int quarterTurns);

// A TwImage whose pixels live in tiles of 256 x 256 pixels that get memory only when first used,
// can be evicted to the process-wide swap file when the tile budget runs short (TwTileCache), and
// can be read lazily, one band of 256 rows at a time, from the picture's file through an
// attached reader.
//
// Pixel loops follow the conventions of TwImage.h: a pixel address is valid within its aligned
// run of 256 pixels, and only while the tile holding it is locked (lockRow, lockTile, lockRegion
// or moveLockedRegion); a locked tile is never evicted. Inside a tile, rows are 256 pixels long,
// even in the last, partial tile column and row.
//
// A pixel of a tile that was never written reads as the fill colour of the last create (zeros
// when that colour's alpha is below 1/255). When a tile cannot get memory or its swapped content
// cannot be read back, its pixels read as zeros and writes to it are dropped; hasFailed() then
// answers true and TwTileCache::failureCount() has grown, so that the running operation can
// stop and report it instead of handing on a wrong picture.
#pragma once

#include "spindora/core/TwTileRect.h"
#include "spindora/image/TwImage.h"

#include <mutex>
#include <thread>
#include <QVector>

#include <atomic>
#include <memory>

class TwImageReaderWriter;
class TwTiledImage;

enum TwTileState {
    TileEmpty = 0,       // never written: holds only the fill colour
    TileFromSource = 1,  // its content comes from the lazy reader
    TileClean = 2,       // in memory and equal to its copy in the swap file
    TileSwapped = 3,     // only in the swap file
    TileDirty = 4        // written in memory since it was last stored
};

// One tile. The fields read by the cache's eviction scan without the tile's mutex are atomic.
// Memory and lock count change only with the mutex held; the state too, except that
// pixelPointer marks a tile its caller holds locked as dirty.
struct TwTile {
    std::mutex mutex;
    std::atomic<int> lockCount {0};
    int loadCount = 0;
    qint64 swapOffset = -1;
    std::atomic<quint64> lastUse {0};
    TwTiledImage* owner = nullptr;
    std::atomic<uchar*> data {nullptr};
    std::atomic<int> state {TileEmpty};
    // Memory given to a TileFromSource tile whose band the reader is still filling.
    bool loadPending = false;
};

class TwTiledImage : public TwImage {
    Q_OBJECT
public:
    TwTiledImage();
    ~TwTiledImage() override;

    // Builds a new tile table; no memory is allocated and nothing is filled: (r, g, b, a) becomes
    // the tile fill colour. Keeps path, format and the directories; clears the profile and any
    // recorded failure. True, or false (with errorString set) for a refused size, which leaves
    // the image 0 x 0. Quick at any size: progress is not asked.
    [[nodiscard]] bool create(int width, int height, int bytesPerChannel, float r, float g,
                              float b, float a, TwProgress* progress = nullptr) override;
    // create at the current size and depth with this colour; all contents are dropped.
    void fill(float r, float g, float b, float a) override;
    // The caller holds the tile locked; forWrite marks it dirty.
    uchar* pixelPointer(int x, int y, bool forWrite) override;
    quint32 pixel(int x, int y) override;
    TwRgbaF pixelF(int x, int y) override;
    TwRgbaF pixelLinear(int x, int y) override;
    void setPixelF(int x, int y, float r, float g, float b, float a) override;
    void setPixelLinear(int x, int y, float r, float g, float b, float a) override;
    void lockRow(int y) override;
    void unlockRow(int y) override;
    void lockTile(int x, int y) override;
    void unlockTile(int x, int y) override;
    // Tile columns x0 / 256 .. x1 / 256 (all when x1 < x0), tile rows y0 / 256 .. y1 / 256.
    void lockRegion(int x0, int y0, int x1, int y1) override;
    void unlockRegion(int x0, int y0, int x1, int y1) override;
    // Slides a locked pixel window: tiles only in the old window are unlocked, tiles only in the
    // new one locked, tiles in both keep their single lock. A right edge left of the left edge
    // means all columns; an edge of -1 makes the window empty.
    void moveLockedRegion(int oldX0, int oldX1, int oldY0, int oldY1, int newX0, int newX1,
                          int newY0, int newY1) override;
    void releaseMemory() override;
    QImage toQImage() override;
    // Bounding box of the tiles that are not TileEmpty, clipped to the image; (0, 0, -1, -1)
    // when there is none.
    QRect dataRect() override;
    // A new TwTiledImage holding this picture turned by quarter turns clockwise (see
    // TwImageRegion.h); filled one tile at a time.
    [[nodiscard]] TwImage* rotated(int quarterTurns) override;
    bool isTiled() const override { return true; }

    // Takes ownership of reader (null detaches and deletes the old one); every tile becomes
    // TileFromSource. The reader's readRows(y) fills the band of 256 rows from y.
    void setLazyReader(TwImageReaderWriter* reader);
    TwImageReaderWriter* lazyReader() const { return m_lazyReader; }

    // True after a tile of this image could not get memory, could not be written to the swap
    // file (it then stays in memory, content intact) or could not be read back (from the swap
    // file or the lazy reader) since the last create.
    bool hasFailed() const { return m_failed.load(std::memory_order_acquire); }

    // --- Inspection (tests, statistics) ------------------------------------------------------
    int tileColumns() const { return m_tileColumns; }
    int tileRows() const { return m_tileRows; }
    int tileCount() const { return m_tileCount; }
    int tileBytes() const { return m_tileBytes; }
    TwRgbaF tileFillColor() const { return m_fillColor; }
    TwTileState tileState(int column, int row) const;
    bool tileInMemory(int column, int row) const;
    int tileLoadCount(int column, int row) const;
    int tileLockCount(int column, int row) const;
    // Tile memory of this image in 256 KB units.
    qint64 loadedUnits() const;

private:
    friend class TwTileCache;

    TwTile* tileAt(int column, int row) const { return m_tiles[row * m_tileColumns + column]; }
    TwTile* tileOfPixel(int x, int y) const { return tileAt(x >> 8, y >> 8); }
    // Locks the tile's mutex, stamps its use, optionally pins it, and gives it memory and
    // content when it has none. Returns with the mutex held when keepMutex.
    void acquireTile(TwTile* tile, bool addLock, bool keepMutex);
    void releaseTile(TwTile* tile);
    // With the tile's mutex held.
    bool allocateTileMemory(TwTile* tile);
    void freeTileMemory(TwTile* tile);
    void fillTile(TwTile* tile);
    void loadFromSource(TwTile* tile);
    void evictTile(TwTile* tile);
    void evictTilesUpTo(quint64 stamp);
    void collectTileStats(quint64& oldest, quint64& newest, qint64& loaded, qint64& unlocked);
    qint64 unlockedMemoryUpTo(quint64 stamp);
    void freeAllTiles();
    int tileIndex(const TwTile* tile) const;
    void markFailed(const QString& text);
    // A tile rectangle of pixel edges (left, right, top, bottom): a right edge left of the left
    // edge means all columns; -1 edges give an empty rectangle.
    TwTileRect tileRectOfPixels(int x0, int x1, int y0, int y1) const;
    // The same without the -1 rule, clipped to the image: lockRegion and unlockRegion.
    TwTileRect tilesOfRegion(int x0, int x1, int y0, int y1) const;

    TwRgbaF m_fillColor;
    int m_tileColumns = 0;
    int m_tileRows = 0;
    int m_tileCount = 0;
    // The image's mutexes live on the heap, freed with the image, so that a later image at the
    // same address (one on the stack, say) never looks like the same locks to ThreadSanitizer's
    // lock-order checking.
    struct Mutexes {
        std::mutex tileTable;  // the tile table and the tile counts
        std::mutex lazyLoad;   // serialises loads from the lazy reader
        std::mutex eviction;   // serialises evictions of this image's tiles
    };
    const std::unique_ptr<Mutexes> m_mutexes {new Mutexes};
    QVector<TwTile*> m_tiles;
    // The thread inside the lazy reader's readRows; a default id when none is.
    std::atomic<std::thread::id> m_lazyLoadingThread {std::thread::id()};
    int m_tileBytes = 0;
    TwImageReaderWriter* m_lazyReader = nullptr;
    std::atomic<bool> m_failed {false};
    std::atomic<bool> m_unlockedAccessReported {false};
};

#include "spindora/image/TwTiledImage.h"

#include "spindora/image/ImageLogging.h"
#include "spindora/image/TwImageReaderWriter.h"
#include "spindora/image/TwTileCache.h"

#include <QDebug>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kTileSide = 256;
constexpr int kTilePixels = kTileSide * kTileSide;
// Largest pixel memory of one tile: 256 x 256 float pixels.
constexpr size_t kMaxTileBytes = size_t(kTilePixels) * 16;
// A tile table of more entries is refused (2^36 pixels, far beyond any picture of the program).
constexpr qint64 kMaxTileCount = qint64(1) << 20;

// What the pixels of a tile without memory read as: zeros. Never written (not const, so that it
// takes no room in the program file).
alignas(64) uchar s_zeroTile[kMaxTileBytes];

// Where writes to a tile without memory go. Each thread has its own, so that failing writers do
// not race on it; a shared one serves when even that could not be allocated.
alignas(64) uchar s_sharedSink[kMaxTileBytes];

uchar* writeSink()
{
    thread_local std::unique_ptr<uchar[]> sink;
    if (!sink)
        sink.reset(new (std::nothrow) uchar[kMaxTileBytes]);
    return sink ? sink.get() : s_sharedSink;
}

} // namespace

TwTiledImage::TwTiledImage()
{
    TwTileCache::instance().registerImage(this);
}

TwTiledImage::~TwTiledImage()
{
    TwTileCache::instance().unregisterImage(this);
    freeAllTiles();
    delete m_lazyReader;
    m_lazyReader = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Creation

bool TwTiledImage::create(int width, int height, int bytesPerChannel, float r, float g, float b,
                          float a, TwProgress* /*progress*/)
{
    m_iccProfile.clear();
    freeAllTiles();
    // A new picture: a lazy reader attached to the old one has nothing to give any more.
    delete m_lazyReader;
    m_lazyReader = nullptr;
    m_failed.store(false, std::memory_order_release);
    m_unlockedAccessReported.store(false, std::memory_order_relaxed);

    if (bytesPerChannel != 1 && bytesPerChannel != 2 && bytesPerChannel != 4)
        bytesPerChannel = 1;
    const qint64 columns = width > 0 ? (qint64(width) + kTileSide - 1) / kTileSide : 0;
    const qint64 rows = height > 0 ? (qint64(height) + kTileSide - 1) / kTileSide : 0;
    bool refused = false;
    if (width < 0 || height < 0 || columns * rows > kMaxTileCount) {
        m_errorString = tr("Image size %1 x %2 is too large").arg(width).arg(height);
        qCWarning(lcImage).noquote() << "TwTiledImage::create:" << m_errorString;
        refused = true;
    }

    {
        std::unique_lock<std::mutex> locker(m_mutexes->tileTable);
        m_bytesPerChannel = bytesPerChannel;
        m_tileBytes = bytesPerChannel << 18;
        if (refused || columns == 0 || rows == 0) {
            m_width = m_height = 0;
            m_tileColumns = m_tileRows = m_tileCount = 0;
        } else {
            m_width = width;
            m_height = height;
            m_tileColumns = int(columns);
            m_tileRows = int(rows);
            m_tileCount = int(columns * rows);
            m_tiles.resize(m_tileCount);
            for (int i = m_tileCount - 1; i >= 0; --i) {
                TwTile* tile = new TwTile;
                tile->owner = this;
                m_tiles[i] = tile;
            }
        }
    }
    buildLinearTable();
    m_fillColor = TwRgbaF {r, g, b, a};
    return !refused;
}

void TwTiledImage::fill(float r, float g, float b, float a)
{
    // Drops every tile; the profile describes the colours and stays, as with a plain image.
    const QByteArray profile = m_iccProfile;
    // The current size was accepted before, so it is accepted again.
    (void)create(m_width, m_height, m_bytesPerChannel, r, g, b, a);
    m_iccProfile = profile;
}

void TwTiledImage::freeAllTiles()
{
    std::unique_lock<std::mutex> locker(m_mutexes->tileTable);
    const int count = m_tiles.size();
    m_tileColumns = m_tileRows = m_tileCount = 0;
    qint64 loads = 0;
    qint64 locks = 0;
    TwTileCache& cache = TwTileCache::instance();
    for (int i = count - 1; i >= 0; --i) {
        TwTile* tile = m_tiles[i];
        loads += tile->loadCount;
        locks += tile->lockCount.load(std::memory_order_relaxed);
        cache.deallocate(tile->data.load(std::memory_order_relaxed), m_bytesPerChannel);
        cache.freeSlot(tile->swapOffset, m_bytesPerChannel);
        delete tile;
    }
    if (count > 0)
        qCDebug(lcImage) << "Loaded: " << double(loads) / count << " ref: " << locks;
    m_tiles.clear();
}

void TwTiledImage::setLazyReader(TwImageReaderWriter* reader)
{
    if (reader != m_lazyReader)
        delete m_lazyReader;
    m_lazyReader = reader;
    if (!reader)
        return;
    // Tile mutexes are never waited for under the table mutex (a thread holding a tile may be
    // waiting for memory, and the cache's eviction holds table mutexes).
    QVector<TwTile*> tiles;
    {
        std::unique_lock<std::mutex> locker(m_mutexes->tileTable);
        tiles = m_tiles;
    }
    for (TwTile* tile : qAsConst(tiles)) {
        std::unique_lock<std::mutex> tileLocker(tile->mutex);
        freeTileMemory(tile);
        tile->loadPending = false;
        tile->state.store(TileFromSource, std::memory_order_relaxed);
    }
}

// ---------------------------------------------------------------------------------------------
// Tiles

void TwTiledImage::markFailed(const QString& text)
{
    m_failed.store(true, std::memory_order_release);
    TwTileCache::instance().recordFailure(text);
}

bool TwTiledImage::allocateTileMemory(TwTile* tile)
{
    uchar* data = TwTileCache::instance().allocate(m_bytesPerChannel);
    if (!data) {
        markFailed(QStringLiteral("Can not allocate memory!!"));
        return false;
    }
    tile->data.store(data, std::memory_order_release);
    return true;
}

void TwTiledImage::freeTileMemory(TwTile* tile)
{
    uchar* data = tile->data.exchange(nullptr, std::memory_order_acq_rel);
    TwTileCache::instance().deallocate(data, m_bytesPerChannel);
}

void TwTiledImage::fillTile(TwTile* tile)
{
    uchar* data = tile->data.load(std::memory_order_relaxed);
    if (!data)
        return;
    const float alpha = std::floor(m_fillColor.a * 255.0f);
    if (!(alpha >= 1.0f)) {
        std::memset(data, 0, size_t(m_tileBytes));
        return;
    }
    const int bpp = bytesPerPixel();
    encodeFillPixel(m_bytesPerChannel, m_fillColor.r, m_fillColor.g, m_fillColor.b,
                    m_fillColor.a, data);
    qint64 filled = bpp;
    while (filled < m_tileBytes) {
        const qint64 n = std::min<qint64>(filled, m_tileBytes - filled);
        std::memcpy(data + filled, data, size_t(n));
        filled += n;
    }
}

void TwTiledImage::acquireTile(TwTile* tile, bool addLock, bool keepMutex)
{
    TwTileCache& cache = TwTileCache::instance();
    tile->mutex.lock();
    tile->lastUse.store(cache.m_accessCounter.fetch_add(1, std::memory_order_relaxed),
                        std::memory_order_relaxed);
    if (addLock)
        tile->lockCount.fetch_add(1, std::memory_order_relaxed);

    const int state = tile->state.load(std::memory_order_relaxed);
    if (state == TileFromSource) {
        // The reader's own thread may lock rows of the band it is filling.
        if (!tile->data.load(std::memory_order_relaxed)
            || (tile->loadPending
                && m_lazyLoadingThread.load(std::memory_order_relaxed) != std::this_thread::get_id()))
            loadFromSource(tile);
    } else if (!tile->data.load(std::memory_order_relaxed)) {
        if (state == TileEmpty) {
            if (allocateTileMemory(tile))
                fillTile(tile);
        } else if (state == TileSwapped) {
            if (allocateTileMemory(tile)) {
                if (cache.readSlot(tile->swapOffset, tile->data.load(std::memory_order_relaxed),
                                   m_tileBytes)) {
                    ++tile->loadCount;
                    tile->state.store(TileClean, std::memory_order_relaxed);
                } else {
                    // The copy on disk stays where it is; a later use tries again.
                    freeTileMemory(tile);
                    m_failed.store(true, std::memory_order_release);
                }
            }
        }
        // TileClean and TileDirty tiles always have memory.
    }
    if (!keepMutex)
        tile->mutex.unlock();
}

void TwTiledImage::releaseTile(TwTile* tile)
{
    std::unique_lock<std::mutex> locker(tile->mutex);
    if (tile->lockCount.load(std::memory_order_relaxed) > 0)
        tile->lockCount.fetch_sub(1, std::memory_order_relaxed);
}

// Called with the tile's mutex held; returns with it held.
void TwTiledImage::loadFromSource(TwTile* tile)
{
    if (!m_lazyReader) {
        // Nothing can give this tile its content any more: zeros, and a failure on record.
        markFailed(QStringLiteral("Tiled image: no source for the content of a tile"));
        uchar* data = tile->data.load(std::memory_order_relaxed);
        if (!data && allocateTileMemory(tile))
            data = tile->data.load(std::memory_order_relaxed);
        if (data) {
            std::memset(data, 0, size_t(m_tileBytes));
            tile->loadPending = false;
            tile->state.store(TileDirty, std::memory_order_relaxed);
        }
        return;
    }
    tile->mutex.unlock();
    std::unique_lock<std::mutex> lazyLocker(m_mutexes->lazyLoad);
    tile->mutex.lock();
    if (tile->state.load(std::memory_order_relaxed) != TileFromSource
        || (tile->data.load(std::memory_order_relaxed) && !tile->loadPending))
        return;  // another thread loaded it meanwhile

    const int index = tileIndex(tile);
    const int row = index / m_tileColumns;
    const int first = row * m_tileColumns;
    const int last = first + m_tileColumns - 1;
    // Pin the row and give memory to every tile of it that waits for its content; tiles of the
    // row that hold other content are not touched (the reader's writes to them are dropped).
    for (int i = first; i <= last; ++i) {
        TwTile* t = m_tiles[i];
        if (t != tile)
            t->mutex.lock();
        t->lockCount.fetch_add(1, std::memory_order_relaxed);
        if (t->state.load(std::memory_order_relaxed) == TileFromSource
            && (!t->data.load(std::memory_order_relaxed) || t->loadPending)) {
            if (t->data.load(std::memory_order_relaxed) || allocateTileMemory(t))
                t->loadPending = true;
        }
        if (t != tile)
            t->mutex.unlock();
    }
    // The reader may lock rows of this image itself, so no tile mutex is held while it reads;
    // other threads that need a pending tile wait for the lazy-load mutex.
    tile->mutex.unlock();
    m_lazyLoadingThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    const bool ok = m_lazyReader->readRows(row * kTileSide);
    m_lazyLoadingThread.store(std::thread::id(), std::memory_order_relaxed);
    if (!ok)
        markFailed(QStringLiteral("Tiled image: reading rows %1 to %2 of the picture failed%3")
                       .arg(row * kTileSide)
                       .arg(std::min(m_height, (row + 1) * kTileSide) - 1)
                       .arg(m_lazyReader->errorString().isEmpty()
                                ? QString()
                                : QStringLiteral(": ") + m_lazyReader->errorString()));
    for (int i = first; i <= last; ++i) {
        TwTile* t = m_tiles[i];
        t->mutex.lock();
        if (t->loadPending) {
            if (ok) {
                t->loadPending = false;
                ++t->loadCount;
            } else {
                // Zeros rather than whatever the memory held; a later use tries again.
                std::memset(t->data.load(std::memory_order_relaxed), 0, size_t(m_tileBytes));
            }
            t->state.store(TileFromSource, std::memory_order_relaxed);
        }
        t->lockCount.fetch_sub(1, std::memory_order_relaxed);
        if (t != tile)
            t->mutex.unlock();
    }
}

void TwTiledImage::evictTile(TwTile* tile)
{
    if (!tile->data.load(std::memory_order_relaxed))
        return;
    // A tile whose mutex is taken is in use; waiting for it could deadlock against a thread
    // that holds it while it waits for memory.
    if (!tile->mutex.try_lock())
        return;
    uchar* data = tile->data.load(std::memory_order_relaxed);
    if (data && tile->lockCount.load(std::memory_order_relaxed) == 0) {
        const int state = tile->state.load(std::memory_order_relaxed);
        if (tile->loadPending) {
            // Memory whose content never arrived: nothing to keep.
            freeTileMemory(tile);
            tile->loadPending = false;
        } else if (state == TileFromSource || state == TileDirty) {
            TwTileCache& cache = TwTileCache::instance();
            const bool newSlot = tile->swapOffset < 0;
            const qint64 offset = newSlot ? cache.allocateSlot(m_bytesPerChannel) : tile->swapOffset;
            if (offset >= 0 && cache.writeSlot(offset, data, m_tileBytes)) {
                tile->swapOffset = offset;
                freeTileMemory(tile);
                tile->state.store(TileSwapped, std::memory_order_relaxed);
            } else {
                // The tile keeps its memory and content, but the image can no longer keep within
                // the budget: the operations using it must stop and say so.
                m_failed.store(true, std::memory_order_release);
                if (newSlot)
                    cache.freeSlot(offset, m_bytesPerChannel);
            }
        } else if (state == TileClean) {
            freeTileMemory(tile);
            tile->state.store(TileSwapped, std::memory_order_relaxed);
        } else if (state == TileEmpty) {
            freeTileMemory(tile);
        }
    }
    tile->mutex.unlock();
}

void TwTiledImage::evictTilesUpTo(quint64 stamp)
{
    std::unique_lock<std::mutex> eviction(m_mutexes->eviction);
    std::unique_lock<std::mutex> table(m_mutexes->tileTable);
    for (int i = m_tiles.size() - 1; i >= 0; --i) {
        TwTile* tile = m_tiles[i];
        if (tile->data.load(std::memory_order_relaxed)
            && tile->lockCount.load(std::memory_order_relaxed) == 0
            && tile->lastUse.load(std::memory_order_relaxed) <= stamp)
            evictTile(tile);
    }
}

void TwTiledImage::collectTileStats(quint64& oldest, quint64& newest, qint64& loaded,
                                    qint64& unlocked)
{
    std::unique_lock<std::mutex> table(m_mutexes->tileTable);
    for (const TwTile* tile : qAsConst(m_tiles)) {
        if (!tile->data.load(std::memory_order_relaxed))
            continue;
        loaded += m_bytesPerChannel;
        if (tile->lockCount.load(std::memory_order_relaxed) == 0) {
            unlocked += m_bytesPerChannel;
            const quint64 use = tile->lastUse.load(std::memory_order_relaxed);
            oldest = std::min(oldest, use);
            newest = std::max(newest, use);
        }
    }
}

qint64 TwTiledImage::unlockedMemoryUpTo(quint64 stamp)
{
    std::unique_lock<std::mutex> table(m_mutexes->tileTable);
    qint64 sum = 0;
    for (const TwTile* tile : qAsConst(m_tiles)) {
        if (tile->data.load(std::memory_order_relaxed)
            && tile->lockCount.load(std::memory_order_relaxed) == 0
            && tile->lastUse.load(std::memory_order_relaxed) <= stamp)
            sum += m_bytesPerChannel;
    }
    return sum;
}

int TwTiledImage::tileIndex(const TwTile* tile) const
{
    for (int i = m_tiles.size() - 1; i >= 0; --i) {
        if (m_tiles[i] == tile)
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Pixel access

uchar* TwTiledImage::pixelPointer(int x, int y, bool forWrite)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        if (!m_unlockedAccessReported.exchange(true, std::memory_order_relaxed))
            markFailed(QStringLiteral("TwTiledImage: pixel (%1, %2) outside the image of %3 x %4")
                           .arg(x)
                           .arg(y)
                           .arg(m_width)
                           .arg(m_height));
        return forWrite ? writeSink() : s_zeroTile;
    }
    TwTile* tile = tileOfPixel(x, y);
    uchar* data = tile->data.load(std::memory_order_acquire);
    if (!data) {
        // Either the tile could not get memory (the failure is recorded) or the caller did not
        // lock it: both must fail the operation rather than let it run on made-up pixels.
        if (!m_failed.load(std::memory_order_relaxed)
            && !m_unlockedAccessReported.exchange(true, std::memory_order_relaxed))
            markFailed(QStringLiteral("TwTiledImage: pixel (%1, %2) used without its tile locked")
                           .arg(x)
                           .arg(y));
        return forWrite ? writeSink() : s_zeroTile;
    }
    const qint64 offset = (qint64(y & 255) * kTileSide + (x & 255)) * bytesPerPixel();
    const std::thread::id loader = m_lazyLoadingThread.load(std::memory_order_relaxed);
    if (loader != std::thread::id() && loader == std::this_thread::get_id()) {
        // The reader fills a whole band: tiles of it that already hold newer content keep it,
        // and the tiles being filled stay TileFromSource (other threads wait for them).
        return tile->loadPending ? data + offset : writeSink() + offset;
    }
    if (forWrite && tile->state.load(std::memory_order_relaxed) != TileDirty)
        tile->state.store(TileDirty, std::memory_order_relaxed);
    return data + offset;
}

quint32 TwTiledImage::pixel(int x, int y)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    lockTile(x, y);
    const quint32 value = TwImage::pixel(x, y);
    unlockTile(x, y);
    return value;
}

TwRgbaF TwTiledImage::pixelF(int x, int y)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return TwRgbaF();
    lockTile(x, y);
    const TwRgbaF value = TwImage::pixelF(x, y);
    unlockTile(x, y);
    return value;
}

TwRgbaF TwTiledImage::pixelLinear(int x, int y)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return TwRgbaF();
    lockTile(x, y);
    const TwRgbaF value = TwImage::pixelLinear(x, y);
    unlockTile(x, y);
    return value;
}

void TwTiledImage::setPixelF(int x, int y, float r, float g, float b, float a)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    TwTile* tile = tileOfPixel(x, y);
    acquireTile(tile, true, true);
    setPixelFNoLock(x, y, r, g, b, a);
    tile->lastUse.store(TwTileCache::instance().m_accessCounter.fetch_add(1),
                        std::memory_order_relaxed);
    tile->lockCount.fetch_sub(1, std::memory_order_relaxed);
    tile->mutex.unlock();
}

void TwTiledImage::setPixelLinear(int x, int y, float r, float g, float b, float a)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    TwTile* tile = tileOfPixel(x, y);
    acquireTile(tile, true, true);
    setPixelLinearNoLock(x, y, r, g, b, a);
    tile->lastUse.store(TwTileCache::instance().m_accessCounter.fetch_add(1),
                        std::memory_order_relaxed);
    tile->lockCount.fetch_sub(1, std::memory_order_relaxed);
    tile->mutex.unlock();
}

// ---------------------------------------------------------------------------------------------
// Locking

void TwTiledImage::lockTile(int x, int y)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    acquireTile(tileOfPixel(x, y), true, false);
}

void TwTiledImage::unlockTile(int x, int y)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    releaseTile(tileOfPixel(x, y));
}

void TwTiledImage::lockRow(int y)
{
    if (y < 0 || y >= m_height)
        return;
    const int row = y >> 8;
    for (int column = 0; column < m_tileColumns; ++column)
        acquireTile(tileAt(column, row), true, false);
}

void TwTiledImage::unlockRow(int y)
{
    if (y < 0 || y >= m_height)
        return;
    const int row = y >> 8;
    for (int column = 0; column < m_tileColumns; ++column)
        releaseTile(tileAt(column, row));
}

TwTileRect TwTiledImage::tileRectOfPixels(int x0, int x1, int y0, int y1) const
{
    if (x0 == -1 || x1 == -1 || y0 == -1 || y1 == -1)
        return TwTileRect();
    return tilesOfRegion(x0, x1, y0, y1);
}

TwTileRect TwTiledImage::tilesOfRegion(int x0, int x1, int y0, int y1) const
{
    TwTileRect rect;
    if (m_tileCount == 0 || y1 < y0 || y1 < 0 || (x1 >= x0 && x1 < 0))
        return rect;
    int left = 0;
    int right = m_tileColumns - 1;
    if (x1 >= x0) {
        left = std::max(0, x0) >> 8;
        right = std::min(m_tileColumns - 1, std::max(0, x1) >> 8);
    }
    const int top = std::max(0, y0) >> 8;
    const int bottom = std::min(m_tileRows - 1, std::max(0, y1) >> 8);
    if (left > right || top > bottom || left >= m_tileColumns || top >= m_tileRows)
        return rect;
    rect.set(left, top, right, bottom);
    return rect;
}

void TwTiledImage::lockRegion(int x0, int y0, int x1, int y1)
{
    const TwTileRect rect = tilesOfRegion(x0, x1, y0, y1);
    if (rect.isEmpty())
        return;
    for (int row = rect.top; row <= rect.bottom; ++row) {
        for (int column = rect.left; column <= rect.right; ++column)
            acquireTile(tileAt(column, row), true, false);
    }
}

void TwTiledImage::unlockRegion(int x0, int y0, int x1, int y1)
{
    const TwTileRect rect = tilesOfRegion(x0, x1, y0, y1);
    if (rect.isEmpty())
        return;
    for (int row = rect.top; row <= rect.bottom; ++row) {
        for (int column = rect.left; column <= rect.right; ++column)
            releaseTile(tileAt(column, row));
    }
}

void TwTiledImage::moveLockedRegion(int oldX0, int oldX1, int oldY0, int oldY1, int newX0,
                                    int newX1, int newY0, int newY1)
{
    const TwTileRect oldRect = tileRectOfPixels(oldX0, oldX1, oldY0, oldY1);
    const TwTileRect newRect = tileRectOfPixels(newX0, newX1, newY0, newY1);
    if (oldRect == newRect)
        return;
    TwTileRect all = newRect;
    all.unite(oldRect);
    if (all.isEmpty())
        return;
    // Lock the new tiles before letting the old ones go, so that tiles of both windows are
    // never unpinned in between.
    for (int row = all.top; row <= all.bottom; ++row) {
        for (int column = all.left; column <= all.right; ++column) {
            if (newRect.contains(column, row) && !oldRect.contains(column, row))
                acquireTile(tileAt(column, row), true, false);
        }
    }
    for (int row = all.top; row <= all.bottom; ++row) {
        for (int column = all.left; column <= all.right; ++column) {
            if (oldRect.contains(column, row) && !newRect.contains(column, row))
                releaseTile(tileAt(column, row));
        }
    }
}

void TwTiledImage::releaseMemory()
{
    TwTileCache::instance().releaseMemory();
}

// ---------------------------------------------------------------------------------------------
// Whole-picture operations

QImage TwTiledImage::toQImage()
{
    QImage result = TwImage::toQImage();
    releaseMemory();
    return result;
}

QRect TwTiledImage::dataRect()
{
    std::unique_lock<std::mutex> table(m_mutexes->tileTable);
    TwTileRect used;
    for (int row = 0; row < m_tileRows; ++row) {
        for (int column = 0; column < m_tileColumns; ++column) {
            if (tileAt(column, row)->state.load(std::memory_order_relaxed) != TileEmpty)
                used.extend(column, row);
        }
    }
    if (used.isEmpty())
        return QRect(0, 0, -1, -1);
    const int left = used.left * kTileSide;
    const int top = used.top * kTileSide;
    const int right = left + std::min((used.right - used.left + 1) * kTileSide, m_width - left) - 1;
    const int bottom = top + std::min((used.bottom - used.top + 1) * kTileSide, m_height - top) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// ---------------------------------------------------------------------------------------------
// Inspection

TwTileState TwTiledImage::tileState(int column, int row) const
{
    std::unique_lock<std::mutex> table(m_mutexes->tileTable);
    if (column < 0 || row < 0 || column >= m_tileColumns || row >= m_tileRows)
        return TileEmpty;
    return TwTileState(tileAt(column, row)->state.load(std::memory_order_relaxed));
}

bool TwTiledImage::tileInMemory(int column, int row) const
{
    std::unique_lock<std::mutex> table(m_mutexes->tileTable);
    if (column < 0 || row < 0 || column >= m_tileColumns || row >= m_tileRows)
        return false;
    return tileAt(column, row)->data.load(std::memory_order_relaxed) != nullptr;
}

int TwTiledImage::tileLoadCount(int column, int row) const
{
    // Not under the table mutex: a thread that holds a tile's mutex may wait for that one.
    if (column < 0 || row < 0 || column >= m_tileColumns || row >= m_tileRows)
        return 0;
    TwTile* tile = tileAt(column, row);
    std::unique_lock<std::mutex> locker(tile->mutex);
    return tile->loadCount;
}

int TwTiledImage::tileLockCount(int column, int row) const
{
    std::unique_lock<std::mutex> table(m_mutexes->tileTable);
    if (column < 0 || row < 0 || column >= m_tileColumns || row >= m_tileRows)
        return 0;
    return tileAt(column, row)->lockCount.load(std::memory_order_relaxed);
}

qint64 TwTiledImage::loadedUnits() const
{
    std::unique_lock<std::mutex> table(m_mutexes->tileTable);
    qint64 units = 0;
    for (const TwTile* tile : qAsConst(m_tiles)) {
        if (tile->data.load(std::memory_order_relaxed))
            units += m_bytesPerChannel;
    }
    return units;
}

#include "spindora/image/TwTileCache.h"

#include "spindora/core/TwSystem.h"
#include "spindora/image/ImageLogging.h"
#include "spindora/image/TwImageSettings.h"
#include "spindora/image/TwTiledImage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tile memory comes straight from the system, not from malloc, so that freed tiles go back at
// once: from the heap, the arenas of the worker threads kept the freed tiles of their own and
// the process grew to nearly twice the budget. Address-sanitised builds keep malloc, whose
// blocks the sanitiser guards against overruns.
#if defined(__SANITIZE_ADDRESS__)
uchar* systemAllocate(size_t bytes)
{
    return static_cast<uchar*>(std::malloc(bytes));
}
void systemFree(uchar* data, size_t)
{
    std::free(data);
}
#else
uchar* systemAllocate(size_t bytes)
{
    void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return data == MAP_FAILED ? nullptr : static_cast<uchar*>(data);
}
void systemFree(uchar* data, size_t bytes)
{
    ::munmap(data, bytes);
}
#endif

constexpr qint64 kUnitBytes = qint64(1) << 18;  // one 8-bit tile: 256 x 256 x 4 bytes

int slotClass(int units)
{
    return units <= 1 ? 0 : (units == 2 ? 1 : 2);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

TwTileCache& TwTileCache::instance()
{
    static TwTileCache cache;
    return cache;
}

TwTileCache::TwTileCache() = default;

TwTileCache::~TwTileCache()
{
    // The file has no name on disk: closing it gives its space back.
    if (m_swapFd >= 0)
        ::close(m_swapFd);
    m_swapFd = -1;
}

void TwTileCache::setMemoryHint(int units)
{
    m_memoryHint.store(std::max(1, units), std::memory_order_relaxed);
}

int TwTileCache::memoryHintForMemory(quint64 physicalBytes)
{
    // Half the memory in 256 KB units is the memory in MB times 2.
    const quint64 units = (physicalBytes >> 20) * 2;
    return int(std::min<quint64>(std::max<quint64>(units, 100), 4000));
}

int TwTileCache::defaultMemoryHint()
{
    return memoryHintForMemory(totalPhysicalMemory());
}

// ---------------------------------------------------------------------------------------------
// Images and eviction

void TwTileCache::registerImage(TwTiledImage* image)
{
    std::unique_lock<std::mutex> locker(m_imageListMutex);
    m_images.append(image);
}

void TwTileCache::unregisterImage(TwTiledImage* image)
{
    std::unique_lock<std::mutex> locker(m_imageListMutex);
    m_images.removeAll(image);
}

void TwTileCache::releaseMemory()
{
    const qint64 hint = memoryHint();
    // Most calls come from pixel loops once per row and find nothing to do.
    if (m_loadedUnits.load(std::memory_order_relaxed) * 12 <= hint * 10)
        return;

    std::unique_lock<std::mutex> release(m_releaseMutex);
    std::unique_lock<std::mutex> list(m_imageListMutex);
    quint64 oldest = m_accessCounter.load(std::memory_order_relaxed);
    quint64 newest = 0;
    qint64 loaded = 0;
    qint64 unlocked = 0;
    for (TwTiledImage* image : qAsConst(m_images))
        image->collectTileStats(oldest, newest, loaded, unlocked);
    if (loaded * 12 <= hint * 10)
        return;

    // Above the hint no new tile memory may be taken until this round of eviction is done.
    const bool holdAllocations = loaded > hint;
    if (holdAllocations)
        m_allocationMutex.lock();
    // Evict down to three quarters of the hint, not just below it: the callers in the pixel
    // loops then find the budget met for a while instead of evicting one tile per call.
    const qint64 target = std::max<qint64>(1, hint * 3 / 4);
    quint64 threshold = newest;
    if (newest >= oldest && loaded - unlocked < target) {
        // The earliest stamp, to within 100 uses, whose eviction reaches the target.
        quint64 step = (newest - oldest) / 2;
        while (step > 100) {
            qint64 sum = 0;
            for (TwTiledImage* image : qAsConst(m_images))
                sum += image->unlockedMemoryUpTo(threshold - step);
            if (loaded - sum < target)
                threshold -= step;
            step /= 2;
        }
    }
    for (TwTiledImage* image : qAsConst(m_images))
        image->evictTilesUpTo(threshold);
    if (holdAllocations)
        m_allocationMutex.unlock();
}

// ---------------------------------------------------------------------------------------------
// Tile memory

uchar* TwTileCache::allocate(int units)
{
    const size_t bytes = size_t(units) * size_t(kUnitBytes);
    // A pixel loop that never calls releaseMemory still stays within the budget.
    if (m_loadedUnits.load(std::memory_order_relaxed) + units > memoryHint())
        releaseMemory();

    auto tryOnce = [&]() -> uchar* {
        if (m_failAllocations.load(std::memory_order_relaxed))
            return nullptr;
        std::unique_lock<std::mutex> locker(m_allocationMutex);
        return systemAllocate(bytes);
    };

    uchar* data = tryOnce();
    if (!data) {
        releaseMemory();
        data = tryOnce();
    }
    if (!data && !m_allocationFailing.load(std::memory_order_relaxed)) {
        sleepMilliseconds(m_retryShortMs.load(std::memory_order_relaxed));
        releaseMemory();
        data = tryOnce();
        for (int attempt = 0; attempt < 4 && !data; ++attempt) {
            sleepMilliseconds(m_retryLongMs.load(std::memory_order_relaxed));
            const int reduced = std::max(1, memoryHint() / 2);
            m_memoryHint.store(reduced, std::memory_order_relaxed);
            qCDebug(lcImage) << "reducing memory hint to " << reduced << " tiles";
            releaseMemory();
            data = tryOnce();
        }
    }
    if (!data) {
        // The caller records the failure ("Can not allocate memory!!") for its image.
        m_allocationFailing.store(true, std::memory_order_relaxed);
        return nullptr;
    }
    m_allocationFailing.store(false, std::memory_order_relaxed);
    m_loadedUnits.fetch_add(units, std::memory_order_relaxed);
    return data;
}

void TwTileCache::deallocate(uchar* data, int units)
{
    if (!data)
        return;
    systemFree(data, size_t(units) * size_t(kUnitBytes));
    m_loadedUnits.fetch_sub(units, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Swap file

QString TwTileCache::swapFolder()
{
    QString folder;
    {
        std::unique_lock<std::mutex> locker(instance().m_swapMutex);
        folder = instance().m_swapFolderOverride;
    }
    return swapFolderFrom(folder);
}

QString TwTileCache::swapFolderFrom(QString folder)
{
    if (folder.isEmpty() && QCoreApplication::instance())
        folder = imageSetting(QStringLiteral("tempfiles")).toString();
    if (folder.isEmpty())
        folder = QFile::decodeName(qgetenv("TMPDIR"));
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return QDir::cleanPath(folder);
}

QString TwTileCache::swapFilePath()
{
    return swapFolder() + QStringLiteral("/twimage_temp.XXXXXXXXX");
}

bool TwTileCache::openSwapFileLocked()
{
    if (m_swapFd >= 0)
        return true;
    const QString folder = swapFolderFrom(m_swapFolderOverride);
    qCDebug(lcImage).noquote() << "Global temp file: " + folder;
    int fd = -1;
#ifdef O_TMPFILE
    // A file without a name: nothing to clean up, ever.
    if (!m_forceNamedSwapFile)
        fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {
        // The file system cannot do that: a unique name (mkostemp creates it with mode 0600),
        // removed from the folder as soon as it is open.
        QByteArray pattern = QFile::encodeName(folder + QStringLiteral("/twimage_temp.XXXXXXXXX"));
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(pattern.constData());
    }
    if (fd < 0) {
        const int error = errno;
        recordFailure(QStringLiteral("Can not create the swap file in %1: %2")
                          .arg(folder, systemError(error)));
        return false;
    }
    m_swapFd = fd;
    m_swapEnd = 0;
    m_swapInUse = 0;
    for (QVector<qint64>& freeList : m_freeSlots)
        freeList.clear();
    return true;
}

qint64 TwTileCache::allocateSlot(int units)
{
    std::unique_lock<std::mutex> locker(m_swapMutex);
    if (!openSwapFileLocked())
        return -1;
    const qint64 bytes = units * kUnitBytes;
    m_swapInUse += bytes;
    QVector<qint64>& free = m_freeSlots[slotClass(units)];
    if (!free.isEmpty()) {
        const qint64 offset = free.last();
        free.removeLast();
        return offset;
    }
    const qint64 offset = m_swapEnd;
    m_swapEnd += bytes;
    return offset;
}

void TwTileCache::freeSlot(qint64 offset, int units)
{
    if (offset < 0)
        return;
    std::unique_lock<std::mutex> locker(m_swapMutex);
    if (m_swapFd < 0)
        return;
    const qint64 bytes = units * kUnitBytes;
    m_swapInUse -= bytes;
    if (offset + bytes != m_swapEnd) {
        m_freeSlots[slotClass(units)].append(offset);
#ifdef FALLOC_FL_PUNCH_HOLE
        // The slot waits for the next tile of its size; its disk blocks are given back now.
        // Failing is harmless (a file system without holes keeps the blocks).
        (void)::fallocate(m_swapFd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, bytes);
#endif
        return;
    }
    // The last slot: the file shrinks, together with any free slots that end up at its end.
    m_swapEnd = offset;
    bool shrunk = true;
    while (shrunk) {
        shrunk = false;
        for (int c = 0; c < 3 && !shrunk; ++c) {
            const qint64 size = (qint64(1) << c) * kUnitBytes;
            QVector<qint64>& free = m_freeSlots[c];
            for (int i = 0; i < free.size(); ++i) {
                if (free[i] + size == m_swapEnd) {
                    m_swapEnd = free[i];
                    free.remove(i);
                    shrunk = true;
                    break;
                }
            }
        }
    }
    if (::ftruncate(m_swapFd, m_swapEnd) != 0)
        qCDebug(lcImage) << "Swap file could not be shortened:" << systemError(errno);
}

bool TwTileCache::writeSlot(qint64 offset, const uchar* data, qint64 bytes)
{
    std::unique_lock<std::mutex> locker(m_swapMutex);
    if (m_swapFd < 0 && !openSwapFileLocked())
        return false;
    if (m_swapCapacity >= 0 && offset + bytes > m_swapCapacity) {
        locker.unlock();
        recordFailure(QStringLiteral("Swap file write failed: %1").arg(systemError(ENOSPC)));
        return false;
    }
    qint64 done = 0;
    while (done < bytes) {
        const ssize_t n = ::pwrite(m_swapFd, data + done, size_t(bytes - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            locker.unlock();
            recordFailure(QStringLiteral("Swap file write failed: %1").arg(systemError(error)));
            return false;
        }
        done += n;
    }
    return true;
}

bool TwTileCache::readSlot(qint64 offset, uchar* data, qint64 bytes)
{
    std::unique_lock<std::mutex> locker(m_swapMutex);
    if (m_swapFd < 0) {
        locker.unlock();
        recordFailure(QStringLiteral("Swap file read failed: the file is not open"));
        return false;
    }
    qint64 done = 0;
    while (done < bytes) {
        const ssize_t n = ::pread(m_swapFd, data + done, size_t(bytes - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const QString reason = n < 0 ? systemError(errno) : QStringLiteral("unexpected end");
            locker.unlock();
            recordFailure(QStringLiteral("Swap file read failed: %1").arg(reason));
            return false;
        }
        done += n;
    }
    return true;
}

qint64 TwTileCache::swapFileSize() const
{
    std::unique_lock<std::mutex> locker(m_swapMutex);
    if (m_swapFd < 0)
        return 0;
    struct stat info;
    if (::fstat(m_swapFd, &info) != 0)
        return 0;
    return qint64(info.st_size);
}

qint64 TwTileCache::swapBytesInUse() const
{
    std::unique_lock<std::mutex> locker(m_swapMutex);
    return m_swapInUse;
}

bool TwTileCache::hasSwapFile() const
{
    std::unique_lock<std::mutex> locker(m_swapMutex);
    return m_swapFd >= 0;
}

// ---------------------------------------------------------------------------------------------
// Failures

void TwTileCache::recordFailure(const QString& text)
{
    {
        std::unique_lock<std::mutex> locker(m_failureMutex);
        // A full disk fails every eviction that follows: the log gets the first one.
        if (text != m_lastFailure)
            qCWarning(lcImage).noquote() << text;
        m_lastFailure = text;
    }
    m_failureCount.fetch_add(1, std::memory_order_acq_rel);
}

QString TwTileCache::lastFailure() const
{
    std::unique_lock<std::mutex> locker(m_failureMutex);
    return m_lastFailure;
}

QString TwTileCache::failureMessage()
{
    return QCoreApplication::translate("TwImage", "not enough memory or disk");
}

// ---------------------------------------------------------------------------------------------
// Test hooks

void TwTileCache::setSwapCapacityForTesting(qint64 bytes)
{
    std::unique_lock<std::mutex> locker(m_swapMutex);
    m_swapCapacity = bytes;
}

void TwTileCache::setFailAllocationsForTesting(bool fail)
{
    m_failAllocations.store(fail, std::memory_order_relaxed);
    if (!fail)
        m_allocationFailing.store(false, std::memory_order_relaxed);
}

void TwTileCache::setRetryDelaysForTesting(int shortMs, int longMs)
{
    m_retryShortMs.store(shortMs, std::memory_order_relaxed);
    m_retryLongMs.store(longMs, std::memory_order_relaxed);
}

void TwTileCache::setSwapFolderOverride(const QString& folder)
{
    std::unique_lock<std::mutex> locker(m_swapMutex);
    m_swapFolderOverride = folder;
}

bool TwTileCache::closeSwapFile()
{
    std::unique_lock<std::mutex> locker(m_swapMutex);
    if (m_swapInUse != 0)
        return false;
    if (m_swapFd >= 0)
        ::close(m_swapFd);
    m_swapFd = -1;
    m_swapEnd = 0;
    for (QVector<qint64>& freeList : m_freeSlots)
        freeList.clear();
    return true;
}

int TwTileCache::swapFileHandleForTesting() const
{
    std::unique_lock<std::mutex> locker(m_swapMutex);
    return m_swapFd;
}

void TwTileCache::setForceNamedSwapFileForTesting(bool force)
{
    std::unique_lock<std::mutex> locker(m_swapMutex);
    m_forceNamedSwapFile = force;
}

// The one process-wide budget of tile memory for all tiled images, and the swap file that holds
// the tiles it has evicted.
//
// Memory: every tile of a TwTiledImage that holds pixel memory counts bytesPerChannel units of
// 256 KB (one 8-bit tile of 256 x 256 pixels) against memoryHint. releaseMemory evicts the least
// recently used tiles that nobody has locked once the tiles in memory pass five sixths of the
// hint, down to three quarters of it (the gap keeps the frequent calls from the pixel loops
// cheap: most of them find nothing to do and return after one atomic read).
//
// Swap file: one unnamed file for the whole process, created on the first eviction that has to
// write. It lies in the folder of the setting "tempfiles" when that is set, else in $TMPDIR when
// that is set, else in the user's cache folder (a RAM-backed /tmp would turn swapping into more
// memory use). It is opened with O_TMPFILE, or created with mode 0600 under a unique name and
// unlinked at once where the file system cannot do that, so it never shows in the folder and a
// crash leaves nothing behind. Its size is bounded: a tile keeps its slot while it lives and is
// rewritten there, the slot of a deleted tile goes back to a free list for the next tile of the
// same size (its disk blocks are released at once), and free slots at the end shrink the file.
// So the file never holds more than the tiles of the living tiled images that were ever evicted.
//
// Failures: a tile whose memory cannot be allocated, a swap read or write that fails (disk full),
// and a lazy source that cannot deliver its rows are never ignored. Each one raises failureCount
// and marks the tiled image concerned (TwTiledImage::hasFailed); the pixels of a tile that has no
// memory read as zeros and writes to it are dropped, so nothing crashes, and the running
// operation is expected to notice (the changed count or the image's mark), stop and report
// failureMessage(). Data already in a tile is never thrown away: a tile that could not be
// written stays in memory.
//
// Lock order: release mutex -> image-list mutex -> allocation mutex -> an image's eviction mutex
// -> its tile-table mutex -> a tile's mutex -> swap mutex. Eviction only try-locks tile mutexes,
// so a thread that waits for memory while it holds tiles cannot deadlock against it. The mutexes
// are std::mutex rather than QMutex: ThreadSanitizer follows pthread mutexes, not Qt's own.
#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <atomic>
#include <mutex>

class TwTiledImage;

class TwTileCache {
public:
    // The cache of the process; constructed on first use (the program touches it before main).
    static TwTileCache& instance();

    // The budget in 256 KB units; 4000 until set. At least 1.
    int memoryHint() const { return m_memoryHint.load(std::memory_order_relaxed); }
    void setMemoryHint(int units);
    // Half the physical memory in 256 KB units, clamped to 100..4000.
    static int defaultMemoryHint();
    // The same for a given memory size in bytes (what defaultMemoryHint computes with).
    static int memoryHintForMemory(quint64 physicalBytes);

    // The tile memory now allocated, in 256 KB units.
    qint64 loadedUnits() const { return m_loadedUnits.load(std::memory_order_relaxed); }

    // Evicts least recently used unlocked tiles of every tiled image when the tiles in memory
    // exceed five sixths of the hint (see above). Safe from any thread.
    void releaseMemory();

    // The folder the swap file goes to (see above); created when missing.
    static QString swapFolder();
    // swapFolder() + "/twimage_temp.XXXXXXXXX": the name pattern of the swap file where it has
    // to be created under a name.
    static QString swapFilePath();
    // Swap file statistics: the file's length in bytes (0 before it exists) and the bytes held
    // by living tiles.
    qint64 swapFileSize() const;
    qint64 swapBytesInUse() const;
    // True once the swap file was opened.
    bool hasSwapFile() const;

    // How many tile failures (allocation, swap read or write, lazy source) happened in this
    // process. An operation remembers the count when it starts and fails when it changed.
    quint64 failureCount() const { return m_failureCount.load(std::memory_order_acquire); }
    // The text of the last failure, for the log ("Swap file write failed: ...").
    QString lastFailure() const;
    // What an operation reports (through its progress object) after a tile failure.
    static QString failureMessage();

    // Test hooks. A swap capacity >= 0 makes every swap write that would reach past that many
    // bytes fail as a full disk would (-1: no limit). failAllocations makes every allocation of
    // tile memory fail. Retry delays replace the 100 ms and 1000 ms waits of a failed
    // allocation. setSwapFolderOverride replaces swapFolder for swap files created afterwards
    // (an empty text restores it); closeSwapFile drops the file (only while no tile is in it).
    void setSwapCapacityForTesting(qint64 bytes);
    void setFailAllocationsForTesting(bool fail);
    void setRetryDelaysForTesting(int shortMs, int longMs);
    void setSwapFolderOverride(const QString& folder);
    bool closeSwapFile();
    // The open swap file's descriptor (-1 before it exists); forceNamedSwapFile skips O_TMPFILE
    // so that the named-and-unlinked fallback can be tested.
    int swapFileHandleForTesting() const;
    void setForceNamedSwapFileForTesting(bool force);

    TwTileCache(const TwTileCache&) = delete;
    TwTileCache& operator=(const TwTileCache&) = delete;

private:
    friend class TwTiledImage;

    TwTileCache();
    ~TwTileCache();

    void registerImage(TwTiledImage* image);
    void unregisterImage(TwTiledImage* image);

    // Tile memory of units x 256 KB from the C heap, with the retries of a failed allocation
    // (releaseMemory, waits, a halved hint); null when it still fails.
    uchar* allocate(int units);
    void deallocate(uchar* data, int units);

    // A slot of units x 256 KB in the swap file: a free one of that size or a new one at the
    // end. -1 when the file cannot be opened (the failure is recorded).
    qint64 allocateSlot(int units);
    void freeSlot(qint64 offset, int units);
    // Whole-tile transfers; false on any error or short transfer (the failure is recorded).
    bool writeSlot(qint64 offset, const uchar* data, qint64 bytes);
    bool readSlot(qint64 offset, uchar* data, qint64 bytes);

    void recordFailure(const QString& text);

    bool openSwapFileLocked();  // with m_swapMutex held
    // The folder override when set, else the setting, $TMPDIR or the cache folder; created.
    static QString swapFolderFrom(QString folder);

    std::atomic<int> m_memoryHint {4000};
    std::atomic<qint64> m_loadedUnits {0};
    std::atomic<quint64> m_failureCount {0};
    std::atomic<bool> m_failAllocations {false};
    std::atomic<int> m_retryShortMs {100};
    std::atomic<int> m_retryLongMs {1000};
    // Set after an allocation that failed even after all retries; later failures then skip the
    // waits (one picture must not stall for seconds per tile). Cleared by the next success.
    std::atomic<bool> m_allocationFailing {false};

    std::mutex m_releaseMutex;
    std::mutex m_imageListMutex;
    std::mutex m_allocationMutex;
    QVector<TwTiledImage*> m_images;

    mutable std::mutex m_swapMutex;  // the descriptor, the slots, swapEnd and the test limits
    int m_swapFd = -1;
    qint64 m_swapEnd = 0;
    qint64 m_swapInUse = 0;
    qint64 m_swapCapacity = -1;
    QString m_swapFolderOverride;
    QVector<qint64> m_freeSlots[3];  // by size: 1, 2 and 4 units

    bool m_forceNamedSwapFile = false;

    // Stamps every use of a tile; the least recently used tiles are evicted first.
    std::atomic<quint64> m_accessCounter {0};

    mutable std::mutex m_failureMutex;
    QString m_lastFailure;
};

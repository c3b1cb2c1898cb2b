// The reuse of large pixel buffers during a run: exact sizes are handed out again, small buffers
// and buffers outside a run go straight back, the buffers held stay within the budget, and
// everything idle is given back when the run ends.
#include "spindora/image/TwImage.h"
#include "spindora/image/TwPixelBufferPool.h"
#include "spindora/image/TwTileCache.h"

#include <QStandardPaths>
#include <QtTest>

#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr qint64 MB = qint64(1) << 20;

// Restores the pool's budget and the tile budget when a test ends.
struct BudgetGuard {
    int hint = TwTileCache::instance().memoryHint();
    ~BudgetGuard()
    {
        TwPixelBufferPool::instance().setBudgetBytesForTesting(0);
        TwTileCache::instance().setMemoryHint(hint);
    }
};

}  // namespace

class TestPixelBufferPool : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void reuseDuringARunOnly();
    void smallBuffersAreNotKept();
    void heldMemoryStaysWithinTheBudget();
    void budgetIsTheTileBudget();
    void imagesReuseTheirPixels();
    void threadsShareThePool();
};

void TestPixelBufferPool::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName("tst_pixelbufferpool");
}

void TestPixelBufferPool::init()
{
    QVERIFY(!TwPixelBufferPool::instance().isReusing());
    QCOMPARE(TwPixelBufferPool::instance().statistics().idleBytes, qint64(0));
    TwPixelBufferPool::instance().resetStatistics();
}

void TestPixelBufferPool::reuseDuringARunOnly()
{
    TwPixelBufferPool& pool = TwPixelBufferPool::instance();
    // Outside a run a released buffer goes back at once.
    uchar* outside = pool.acquire(4 * MB);
    QVERIFY(outside);
    pool.release(outside, 4 * MB);
    QCOMPARE(pool.statistics().idleBytes, qint64(0));
    QCOMPARE(pool.statistics().inUseBytes, qint64(0));

    {
        const TwPixelBufferReuse run;
        QVERIFY(pool.isReusing());
        uchar* first = pool.acquire(4 * MB);
        std::memset(first, 7, size_t(4 * MB));
        pool.release(first, 4 * MB);
        QCOMPARE(pool.statistics().idleBytes, 4 * MB);
        // Another size does not get it; the same size does.
        uchar* other = pool.acquire(3 * MB);
        QVERIFY(other != first);
        uchar* again = pool.acquire(4 * MB);
        QCOMPARE(again, first);
        QCOMPARE(pool.statistics().reused, qint64(1));
        QCOMPARE(pool.statistics().inUseBytes, 7 * MB);
        pool.release(other, 3 * MB);
        pool.release(again, 4 * MB);
        QCOMPARE(pool.statistics().idleBuffers, 2);
        {
            // Nested runs share the pool; the outer one's end gives the memory back.
            const TwPixelBufferReuse inner;
        }
        QCOMPARE(pool.statistics().idleBuffers, 2);
    }
    QVERIFY(!pool.isReusing());
    QCOMPARE(pool.statistics().idleBytes, qint64(0));
    QCOMPARE(pool.statistics().idleBuffers, 0);
}

void TestPixelBufferPool::smallBuffersAreNotKept()
{
    TwPixelBufferPool& pool = TwPixelBufferPool::instance();
    const TwPixelBufferReuse run;
    const qint64 small = TwPixelBufferPool::minimumBytes - 64;
    uchar* buffer = pool.acquire(small);
    QVERIFY(buffer);
    QCOMPARE(pool.statistics().inUseBytes, qint64(0));
    pool.release(buffer, small);
    QCOMPARE(pool.statistics().idleBytes, qint64(0));
}

void TestPixelBufferPool::heldMemoryStaysWithinTheBudget()
{
    BudgetGuard guard;
    TwPixelBufferPool& pool = TwPixelBufferPool::instance();
    pool.setBudgetBytesForTesting(10 * MB);
    const TwPixelBufferReuse run;
    // A run that keeps asking for 3, 2 and 4 MB: all fit the budget and are reused.
    for (int round = 0; round < 5; ++round) {
        uchar* a = pool.acquire(3 * MB);
        uchar* b = pool.acquire(2 * MB);
        pool.release(a, 3 * MB);
        uchar* c = pool.acquire(4 * MB);
        pool.release(b, 2 * MB);
        pool.release(c, 4 * MB);
        QVERIFY(pool.statistics().inUseBytes + pool.statistics().idleBytes <= 10 * MB);
    }
    QCOMPARE(pool.statistics().allocated, qint64(3));
    QCOMPARE(pool.statistics().reused, qint64(12));
    QVERIFY(pool.statistics().peakBytes <= 10 * MB);

    // A new size makes room by giving back the least recently kept idle buffers first (of the
    // last round: 3 MB, then 2 MB, then 4 MB).
    uchar* large = pool.acquire(5 * MB);
    QCOMPARE(pool.statistics().idleBytes, 4 * MB);
    QVERIFY(pool.statistics().inUseBytes + pool.statistics().idleBytes <= 10 * MB);
    // Pictures in use beyond the budget: nothing more is kept, and what is released goes back.
    uchar* more = pool.acquire(6 * MB);
    QCOMPARE(pool.statistics().idleBytes, qint64(0));
    pool.release(more, 6 * MB);
    QCOMPARE(pool.statistics().idleBytes, qint64(0));
    pool.release(large, 5 * MB);
    QCOMPARE(pool.statistics().idleBytes, 5 * MB);
}

void TestPixelBufferPool::budgetIsTheTileBudget()
{
    BudgetGuard guard;
    TwTileCache::instance().setMemoryHint(40);  // 40 x 256 KB
    QCOMPARE(TwPixelBufferPool::instance().budgetBytes(), 10 * MB);
}

void TestPixelBufferPool::imagesReuseTheirPixels()
{
    TwPixelBufferPool& pool = TwPixelBufferPool::instance();
    const TwPixelBufferReuse run;
    const uchar* first = nullptr;
    {
        TwImage decoded(1000, 700, 1, 0, 0, 0, -1);
        first = decoded.pixelBuffer()->data;
        TwImage shared;
        shared.shareData(&decoded);
    }
    // Both images are gone: their one buffer is idle once, not twice.
    QCOMPARE(pool.statistics().idleBuffers, 1);
    TwImage next(1000, 700, 1, 0.5f, 0.5f, 0.5f, 1.0f);
    QCOMPARE(next.pixelBuffer()->data, first);
    QCOMPARE(next.pixel(999, 699), 0xFF7F7F7Fu);  // filled anew: nothing of the old picture shows
    TwImage otherSize(700, 1000, 2, 0, 0, 0, -1);
    QVERIFY(otherSize.pixelBuffer()->data != first);
}

void TestPixelBufferPool::threadsShareThePool()
{
    // Loader and workers release and take buffers at once; run under the thread sanitiser.
    TwPixelBufferPool& pool = TwPixelBufferPool::instance();
    const TwPixelBufferReuse run;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool, t] {
            for (int i = 0; i < 50; ++i) {
                const qint64 bytes = (1 + (i + t) % 3) * MB;
                uchar* data = pool.acquire(bytes);
                data[0] = uchar(i);
                data[bytes - 1] = uchar(t);
                pool.release(data, bytes);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(pool.statistics().inUseBytes, qint64(0));
    QVERIFY(pool.statistics().reused > 0);
}

QTEST_GUILESS_MAIN(TestPixelBufferPool)
#include "tst_pixelbufferpool.moc"

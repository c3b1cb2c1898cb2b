/*
 * Exercises the tile cache through pictures made of 256 × 256 tiles: how many tiles stay in
 * memory, which go out first, where the swap file lives, and what happens when memory, disk space
 * or the file itself fails. Several tests write a pattern computed from the pixel position, force
 * the tiles out and read them back. The cache is a single instance shared by the tests, so budget,
 * folder and test switches are set back around each one. Checks of the swap size also rely on
 * pictures giving up their slots when they are destroyed.
 */
#include "spindora/core/TwSettingsStore.h"
#include "spindora/image/TwImageRegion.h"
#include "spindora/image/TwTileCache.h"
#include "spindora/image/TwTiledImage.h"

#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One tile of 256 × 256 pixels at four bytes a pixel, 262144 bytes; swap sizes below are counted
// in it.
constexpr qint64 kUnit = qint64(1) << 18;

quint8 patternByte(int x, int y, int c)
{
    // x * 7 repeats after 256 columns, as 256 * 7 is a multiple of 256, so the x >> 8 term is what
    // tells neighbouring tile columns apart: channel 0 is 0 at (0, 0) but 31 at (256, 0).
    return quint8((x * 7 + y * 13 + c * 71 + (x >> 8) * 31) & 0xFF);
}

// Tiles are separate pieces of memory, so the pointer holds for one tile's stretch of the row and
// is fetched anew at every 256th column. enter() has to come first, to have the tiles of that row
// locked.
void writePattern(TwImage& image)
{
    TwRowBandLocker rows(&image);
    for (int y = 0; y < image.height(); ++y) {
        rows.enter(y);
        uchar* p = nullptr;
        for (int x = 0; x < image.width(); ++x) {
            if (x % 256 == 0)
                p = image.pixelPointer(x, y, true);
            for (int c = 0; c < 4; ++c)
                p[c] = patternByte(x, y, c);
            p += 4;
        }
    }
}

// Returns an empty string on a match, otherwise the first wrong channel, so a QCOMPARE with
// QString() prints where the content broke.
QString checkPattern(TwImage& image)
{
    TwRowBandLocker rows(&image);
    for (int y = 0; y < image.height(); ++y) {
        rows.enter(y);
        const uchar* p = nullptr;
        for (int x = 0; x < image.width(); ++x) {
            if (x % 256 == 0)
                p = image.pixelPointer(x, y, false);
            for (int c = 0; c < 4; ++c) {
                if (p[c] != patternByte(x, y, c))
                    return QStringLiteral("pixel (%1, %2) channel %3 is %4, expected %5")
                        .arg(x)
                        .arg(y)
                        .arg(c)
                        .arg(p[c])
                        .arg(patternByte(x, y, c));
            }
            p += 4;
        }
    }
    return QString();
}

// Touches every tile once, in index order.
void touchTiles(TwTiledImage& image, int times = 1)
{
    for (int row = 0; row < image.tileRows(); ++row) {
        for (int column = 0; column < image.tileColumns(); ++column) {
            for (int i = 0; i < times; ++i) {
                image.lockTile(column * 256, row * 256);
                image.unlockTile(column * 256, row * 256);
            }
        }
    }
}

int tilesInMemory(const TwTiledImage& image)
{
    int count = 0;
    for (int row = 0; row < image.tileRows(); ++row) {
        for (int column = 0; column < image.tileColumns(); ++column)
            count += image.tileInMemory(column, row) ? 1 : 0;
    }
    return count;
}

// Evicts every unlocked tile of every tiled image.
void evictEverything()
{
    // With a budget of one tile, the release goes on until less than three quarters of a tile is
    // left, which means none. The old budget is put back afterwards so that reading the picture
    // again runs under normal conditions.
    TwTileCache& cache = TwTileCache::instance();
    const int hint = cache.memoryHint();
    cache.setMemoryHint(1);
    cache.releaseMemory();
    cache.setMemoryHint(hint);
}

} // namespace

class TestTileCache : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void memoryHintFromPhysicalMemory_data();
    void memoryHintFromPhysicalMemory();
    void releaseMemoryHonoursTheBudget();
    void leastRecentlyUsedTilesGoFirst();
    void swapFileLeavesNothingInTheFolder_data();
    void swapFileLeavesNothingInTheFolder();
    void swapFolderChoice_data();
    void swapFolderChoice();
    void swapFileGrowthIsBounded();
    void fullDiskKeepsTheTilesAndIsReported();
    void failedAllocationIsReportedNotDereferenced();
    void unreadableSwapFileIsReported();

private:
    QTemporaryDir m_swapDir;
    int m_hint = 0;
};

void TestTileCache::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    QCoreApplication::setOrganizationName(QStringLiteral("DrHaldor"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_tilecache"));
    QVERIFY(m_swapDir.isValid());
    m_hint = TwTileCache::instance().memoryHint();
    TwTileCache::instance().setRetryDelaysForTesting(0, 0);
}

void TestTileCache::init()
{
    // Set before each test and data row, because some tests point the cache at another folder and
    // cleanup() does not undo that.
    TwTileCache::instance().setSwapFolderOverride(m_swapDir.path());
}

void TestTileCache::cleanup()
{
    // Runs even when a check has ended the test early, so a failure cannot hand its tiny budget or
    // simulated fault to the next test.
    TwTileCache& cache = TwTileCache::instance();
    cache.setMemoryHint(m_hint);
    cache.setSwapCapacityForTesting(-1);
    cache.setFailAllocationsForTesting(false);
    cache.setForceNamedSwapFileForTesting(false);
    if (QTest::currentTestFailed())
        m_swapDir.setAutoRemove(false);
}

void TestTileCache::memoryHintFromPhysicalMemory_data()
{
    QTest::addColumn<quint64>("megabytes");
    QTest::addColumn<int>("hint");

    // The hint counts tiles of 256 KB, and half the memory is granted: 40 MB would give 80 and is
    // raised to 100, 1 GB gives 2048, and 2 GB would give 4096 and is capped at 4000.
    QTest::newRow("40 MB gives the minimum") << quint64(40) << 100;
    QTest::newRow("nothing known") << quint64(0) << 100;
    QTest::newRow("1 GB: half of it") << quint64(1024) << 2048;
    QTest::newRow("2 GB reaches the maximum") << quint64(2048) << 4000;
    QTest::newRow("64 GB") << quint64(65536) << 4000;
}

void TestTileCache::memoryHintFromPhysicalMemory()
{
    QFETCH(quint64, megabytes);
    QFETCH(int, hint);
    QCOMPARE(TwTileCache::memoryHintForMemory(megabytes << 20), hint);
    const int automatic = TwTileCache::defaultMemoryHint();
    QVERIFY(automatic >= 100 && automatic <= 4000);
}

void TestTileCache::releaseMemoryHonoursTheBudget()
{
    TwTileCache& cache = TwTileCache::instance();
    // 12 makes the thresholds whole numbers: releasing starts above five sixths, 10 tiles, and
    // goes on to below three quarters, 9 tiles.
    cache.setMemoryHint(12);
    TwTiledImage image;
    QVERIFY(image.create(256 * 11, 256, 1, 0, 0, 0, 0));

    // 10 tiles are exactly five sixths of 12: nothing to do.
    image.lockRegion(0, 0, 256 * 10 - 1, 0);
    // The corners are inclusive: column 2559 lies in tile 9, so ten tiles are touched and the
    // eleventh is not yet in memory.
    image.unlockRegion(0, 0, 256 * 10 - 1, 0);
    cache.releaseMemory();
    QCOMPARE(tilesInMemory(image), 10);

    // All 11 locked: nothing can go.
    image.lockRow(0);
    cache.releaseMemory();
    QCOMPARE(tilesInMemory(image), 11);
    image.unlockRow(0);

    // Unlocked and above five sixths: down to below three quarters. The tiles only held the
    // fill colour, so nothing was written to the swap file.
    const qint64 swapBefore = cache.swapBytesInUse();
    cache.releaseMemory();
    QVERIFY2(tilesInMemory(image) < 9, qPrintable(QString::number(tilesInMemory(image))));
    QCOMPARE(cache.swapBytesInUse(), swapBefore);
    // A dropped tile that held nothing but the fill colour goes back to empty, not to swapped,
    // since it can be filled again.
    QCOMPARE(image.tileState(0, 0), TileEmpty);
}

void TestTileCache::leastRecentlyUsedTilesGoFirst()
{
    TwTileCache& cache = TwTileCache::instance();
    TwTiledImage image;
    QVERIFY(image.create(256 * 8, 256 * 6, 1, 0, 0, 0, 0));
    touchTiles(image, 10);  // 48 tiles, the stamps spread over 480 uses
    QCOMPARE(tilesInMemory(image), 48);

    // Three quarters of 40 is 30, hence fewer than 30 tiles are kept. The lower bound of 20 stops
    // a release that throws out far more than it has to.
    cache.setMemoryHint(40);
    cache.releaseMemory();
    const int kept = tilesInMemory(image);
    QVERIFY2(kept < 30 && kept >= 20, qPrintable(QString::number(kept)));
    // The newest tiles stay, the oldest go (to within 100 uses, that is ten tiles here).
    for (int index = 48 - 20; index < 48; ++index)
        QVERIFY2(image.tileInMemory(index % 8, index / 8), qPrintable(QString::number(index)));
    for (int index = 0; index < 10; ++index)
        QVERIFY2(!image.tileInMemory(index % 8, index / 8), qPrintable(QString::number(index)));
}

void TestTileCache::swapFileLeavesNothingInTheFolder_data()
{
    QTest::addColumn<bool>("forceNamed");
    QTest::newRow("file without a name") << false;
    QTest::newRow("named file, unlinked at once") << true;
}

void TestTileCache::swapFileLeavesNothingInTheFolder()
{
    QFETCH(bool, forceNamed);
    TwTileCache& cache = TwTileCache::instance();
    // A file left open by an earlier test would stay in its old folder; once it is closed, the
    // next eviction opens one in the new folder.
    QVERIFY(cache.closeSwapFile());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    cache.setSwapFolderOverride(folder.path());
    cache.setForceNamedSwapFileForTesting(forceNamed);

    {
        TwTiledImage image;
        QVERIFY(image.create(600, 300, 1, 0, 0, 0, 0));
        writePattern(image);
        QVERIFY(!cache.hasSwapFile() || cache.swapBytesInUse() == 0);
        evictEverything();
        QVERIFY(cache.hasSwapFile());
        QVERIFY(cache.swapBytesInUse() > 0);

        // Open, written, and yet nothing in the folder: a crash cannot leave it behind.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        const int fd = cache.swapFileHandleForTesting();
        QVERIFY(fd >= 0);
        struct stat info;
        QCOMPARE(::fstat(fd, &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0600);
        QCOMPARE(int(info.st_nlink), 0);
        QVERIFY(info.st_size >= qint64(image.tileCount()) * kUnit);
        // The link in /proc names the path of an open file even after unlinking, with a remark
        // appended, so just the beginning is compared.
        const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
        QVERIFY2(target.startsWith(folder.path()), qPrintable(target));

        QCOMPARE(checkPattern(image), QString());
    }
    QCOMPARE(cache.swapBytesInUse(), qint64(0));
    QVERIFY(cache.closeSwapFile());
}

void TestTileCache::swapFolderChoice_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("tmpdir");
    QTest::addColumn<QString>("expected");  // "setting", "tmpdir" or "cache"

    QTest::newRow("the setting wins") << "setting" << "tmpdir" << "setting";
    QTest::newRow("TMPDIR without the setting") << "" << "tmpdir" << "tmpdir";
    QTest::newRow("the user's cache folder otherwise") << "" << "" << "cache";
}

void TestTileCache::swapFolderChoice()
{
    QFETCH(QString, setting);
    QFETCH(QString, tmpdir);
    QFETCH(QString, expected);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString settingFolder = base.filePath(QStringLiteral("fromsetting"));
    const QString tmpdirFolder = base.filePath(QStringLiteral("fromtmpdir"));
    // qgetenv() returns an empty value both for an unset and for an empty variable, so whether it
    // was set is kept separately.
    const QByteArray oldTmpdir = qgetenv("TMPDIR");
    const bool hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");

    TwTileCache::instance().setSwapFolderOverride(QString());
    QSettings settings;
    if (setting.isEmpty())
        settings.remove(QStringLiteral("tempfiles"));
    else
        settings.setValue(QStringLiteral("tempfiles"), settingFolder);
    settings.sync();
    if (tmpdir.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", QFile::encodeName(tmpdirFolder));

    const QString folder = TwTileCache::swapFolder();
    const QString path = TwTileCache::swapFilePath();

    // Setting and environment are put back before the first comparison, because a failing QCOMPARE
    // leaves the function at once and would pass the altered TMPDIR on to later tests.
    settings.remove(QStringLiteral("tempfiles"));
    if (hadTmpdir)
        qputenv("TMPDIR", oldTmpdir);
    else
        qunsetenv("TMPDIR");

    QString wanted = settingFolder;
    if (expected == QLatin1String("tmpdir"))
        wanted = tmpdirFolder;
    else if (expected == QLatin1String("cache"))
        wanted = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QCOMPARE(folder, QDir::cleanPath(wanted));
    // The test merely composed the two paths under base, so for those rows the cache must have
    // created the folder.
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(path, folder + QStringLiteral("/twimage_temp.XXXXXXXXX"));
}

void TestTileCache::swapFileGrowthIsBounded()
{
    TwTileCache& cache = TwTileCache::instance();
    QCOMPARE(cache.swapBytesInUse(), qint64(0));

    // Pictures come and go: the file never holds more than the living ones.
    for (int round = 0; round < 4; ++round) {
        // Declared inside the loop, so its slots are freed at the end of the round; four rounds of
        // ten tiles must not add up to forty.
        TwTiledImage image;
        QVERIFY(image.create(256 * 5, 256 * 2, 1 + (round % 2), 0, 0, 0, 0));
        writePattern(image);
        evictEverything();
        QCOMPARE(cache.swapBytesInUse(), qint64(10) * image.tileBytes());
        QCOMPARE(cache.swapFileSize(), qint64(10) * image.tileBytes());
    }
    QCOMPARE(cache.swapBytesInUse(), qint64(0));
    QCOMPARE(cache.swapFileSize(), qint64(0));

    // A slot freed in the middle goes to the next tile of its size.
    auto first = std::make_unique<TwTiledImage>();
    QVERIFY(first->create(256 * 4, 256 * 2, 1, 0, 0, 0, 0));
    writePattern(*first);
    evictEverything();
    TwTiledImage second;
    QVERIFY(second.create(256 * 4, 256 * 2, 1, 0, 0, 0, 0));
    writePattern(second);
    evictEverything();
    QCOMPARE(cache.swapFileSize(), 16 * kUnit);
    first.reset();
    QCOMPARE(cache.swapBytesInUse(), 8 * kUnit);
    // Eight of the 16 slots are free, but those of the second picture lie behind them, so the file
    // cannot get shorter.
    QCOMPARE(cache.swapFileSize(), 16 * kUnit);
    struct stat info;
    // st_blocks counts units of 512 bytes really allocated. Eight living tiles may take nine
    // units, which leaves one for the file system's own needs.
    QCOMPARE(::fstat(cache.swapFileHandleForTesting(), &info), 0);
    // The freed slots gave their disk blocks back (where the file system can punch holes).
    QVERIFY2(qint64(info.st_blocks) * 512 <= 9 * kUnit,
             qPrintable(QString::number(qint64(info.st_blocks) * 512)));
    TwTiledImage third;
    QVERIFY(third.create(256 * 4, 256 * 2, 1, 0, 0, 0, 0));
    writePattern(third);
    evictEverything();
    // The third picture has to fit into the eight freed slots; appended at the end, its tiles
    // would make the file 24 units long.
    QCOMPARE(cache.swapFileSize(), 16 * kUnit);
    QCOMPARE(checkPattern(second), QString());
    QCOMPARE(checkPattern(third), QString());
}

void TestTileCache::fullDiskKeepsTheTilesAndIsReported()
{
    TwTileCache& cache = TwTileCache::instance();
    QCOMPARE(cache.swapBytesInUse(), qint64(0));
    // Room for two tiles only.
    cache.setSwapCapacityForTesting(2 * kUnit);
    TwTiledImage image;
    QVERIFY(image.create(256 * 3, 256 * 2, 1, 0, 0, 0, 0));
    writePattern(image);
    const quint64 failures = cache.failureCount();
    // Created before the eviction, since it has to be in place when the failure happens.
    const TwTileFailureWatch watch;
    evictEverything();
    QVERIFY(watch.failed());
    QVERIFY(cache.failureCount() > failures);
    QVERIFY2(cache.lastFailure().startsWith(QStringLiteral("Swap file write failed")),
             qPrintable(cache.lastFailure()));
    // Two tiles went out, the other four stayed in memory with their content.
    QCOMPARE(tilesInMemory(image), 4);
    QCOMPARE(cache.swapBytesInUse(), 2 * kUnit);
    QVERIFY(image.hasFailed());
    // Reads all six tiles, two back from the swap file and four that could not be written and must
    // not have been dropped.
    QCOMPARE(checkPattern(image), QString());

    // Room again: the next eviction succeeds.
    cache.setSwapCapacityForTesting(-1);
    const quint64 before = cache.failureCount();
    evictEverything();
    QCOMPARE(cache.failureCount(), before);
    QCOMPARE(tilesInMemory(image), 0);
    QCOMPARE(checkPattern(image), QString());
}

void TestTileCache::failedAllocationIsReportedNotDereferenced()
{
    TwTileCache& cache = TwTileCache::instance();
    TwTiledImage image;
    QVERIFY(image.create(600, 300, 1, 1, 1, 1, 1));
    cache.setFailAllocationsForTesting(true);
    const TwTileFailureWatch watch;
    image.lockTile(10, 10);
    // No memory behind the tile: reads give zeros, writes go nowhere, nothing crashes.
    const uchar* p = image.pixelPointer(10, 10, false);
    QCOMPARE(int(p[0]), 0);
    image.pixelPointer(10, 10, true)[0] = 7;
    image.unlockTile(10, 10);
    QVERIFY(image.hasFailed());
    QVERIFY(watch.failed());
    // The retries halved the budget four times.
    QCOMPARE(cache.memoryHint(), std::max(1, m_hint / 16));

    cache.setFailAllocationsForTesting(false);
    cache.setMemoryHint(m_hint);
    // White is the fill colour given to create(). Neither the zeros read nor the 7 written during
    // the failure may have stuck to the tile once memory is available again.
    QCOMPARE(image.pixel(10, 10), 0xFFFFFFFFu);
}

void TestTileCache::unreadableSwapFileIsReported()
{
    TwTileCache& cache = TwTileCache::instance();
    TwTiledImage image;
    QVERIFY(image.create(300, 300, 1, 0, 0, 0, 0));
    writePattern(image);
    evictEverything();
    QCOMPARE(image.tileState(0, 0), TileSwapped);
    // The file loses its content behind the cache's back.
    QCOMPARE(::ftruncate(cache.swapFileHandleForTesting(), 0), 0);

    const TwTileFailureWatch watch;
    const TwRgbaF v = image.pixelF(5, 5);
    // The pattern at (5, 5) has the channel bytes 100, 171, 242 and 57, none of them zero, so a
    // zero here shows that the lost content was not delivered.
    QCOMPARE(v.r, 0.0f);
    QVERIFY(watch.failed());
    QVERIFY(image.hasFailed());
    QVERIFY2(cache.lastFailure().startsWith(QStringLiteral("Swap file read failed")),
             qPrintable(cache.lastFailure()));
    // The tile still waits for its content instead of pretending to have it.
    QCOMPARE(image.tileState(0, 0), TileSwapped);
}

QTEST_GUILESS_MAIN(TestTileCache)
#include "tst_tilecache.moc"

/*
 * Runs the region operations of TwImage and TwTiledImage on generated pictures and compares the
 * resulting bytes. makeImage fills a picture from patternValue, so the same arguments give the
 * same pixels in plain and in tiled storage, and fingerprint or storedPixel reads them back for
 * comparison. Where a result has a simple rule the tests compute it pixel by pixel; otherwise the
 * plain picture's result is the reference for the tiled one. The tile cache is one shared
 * instance: initTestCase gives it a temporary swap folder and notes its memory hint, some tests
 * lower the hint or make allocations fail, and cleanup undoes both after each test function.
 */
#include "spindora/image/TwColorManagement.h"
#include "spindora/image/TwImageRegion.h"
#include "spindora/image/TwTileCache.h"
#include "spindora/image/TwTiledImage.h"

#include <QtTest>

#include <cstring>
#include <memory>

// Qt is not built with the thread sanitiser: the hand-overs inside QtTest's own watchdog thread
// (its QWaitCondition, its deletion after the thread ended) are invisible to it and reported now
// and then. Nothing of ours is suppressed.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libQt5Test.so\nrace:QWaitCondition::~QWaitCondition\n";
}
#endif

namespace {

using ImagePtr = std::unique_ptr<TwImage>;

// A fixed hash of position, channel and seed, so a picture can be rebuilt exactly. The unsigned
// products wrap by design. Results already fit the depth: 0 to 255, 0 to 65535, or multiples of
// 1/65536 below 1, which a float holds exactly. For x = y = c = 0 and seed 1, h is 97 ^ 131071 =
// 130974, and one byte gives 1023 & 0xFF = 255.
double patternValue(int x, int y, int c, int bytesPerChannel, int seed)
{
    const quint32 h = quint32(x) * 2654435761u ^ quint32(y) * 40503u ^ quint32(c + 1) * 97u
                      ^ quint32(seed) * 131071u;
    switch (bytesPerChannel) {
    case 1: return (h >> 7) & 0xFF;
    case 2: return (h >> 3) & 0xFFFF;
    default: return double((h >> 5) & 0xFFFF) / 65536.0;
    }
}

// p is the first byte of the pixel and c counts channels, not bytes: the casts make the index step
// by 2 or 4 bytes. Nothing is scaled or clamped, so v must already be in the range of the depth,
// as patternValue returns it.
void storeValue(uchar* p, int c, int bytesPerChannel, double v)
{
    switch (bytesPerChannel) {
    case 1: p[c] = quint8(v); break;
    case 2: reinterpret_cast<quint16*>(p)[c] = quint16(v); break;
    default: reinterpret_cast<float*>(p)[c] = float(v); break;
    }
}

ImagePtr makeImage(bool tiled, int width, int height, int bytesPerChannel, int seed)
{
    ImagePtr image(tiled ? new TwTiledImage : new TwImage);
    if (!image->create(width, height, bytesPerChannel, 0, 0, 0, 0))
        QTest::qFail("the test picture could not be created", __FILE__, __LINE__);
    // Returning the picture moves only the pointer, so the image this locker refers to still
    // exists when the locker is destroyed.
    TwRowBandLocker rows(image.get());
    for (int y = 0; y < height; ++y) {
        // Comes before any pixel of the row is touched; the pointers below are fetched under it.
        rows.enter(y);
        uchar* p = nullptr;
        for (int x = 0; x < width; ++x) {
            // Pixels are contiguous only within a tile, so the pointer is fetched afresh every 256
            // pixels. x = 0 takes this branch too, so the null start value is not used. The last
            // argument is true where this code writes through the pointer and false where it only
            // reads.
            if (x % 256 == 0)
                p = image->pixelPointer(x, y, true);
            for (int c = 0; c < 4; ++c)
                storeValue(p, c, bytesPerChannel, patternValue(x, y, c, bytesPerChannel, seed));
            p += image->bytesPerPixel();
        }
    }
    return image;
}

// Size, depth and every pixel's bytes, read with the locking conventions: equal fingerprints
// mean equal pictures, whatever kind of image holds them.
QByteArray fingerprint(TwImage& image)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // QDataStream writes each int as 4 bytes, so the pixels start at byte 12.
    // badRegionsDoNotTouchMemory counts on that offset.
    out << image.width() << image.height() << image.bytesPerChannel();
    const int bpp = image.bytesPerPixel();
    TwRowBandLocker rows(&image);
    for (int y = 0; y < image.height(); ++y) {
        rows.enter(y);
        for (int x = 0; x < image.width(); x += 256) {
            // The last run of a row is cut at the image's edge: a width of 530 gives runs of 256,
            // 256 and 18 pixels. The rows follow one another without padding.
            const int n = std::min(256, image.width() - x);
            out.writeRawData(reinterpret_cast<const char*>(image.pixelPointer(x, y, false)),
                             n * bpp);
        }
    }
    return bytes;
}

// Qt streams a QImage as PNG data, so the padding at the end of its scan lines does not enter the
// comparison.
QByteArray fingerprint(const QImage& image)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << image;
    return bytes;
}

QByteArray storedPixel(TwImage& image, int x, int y)
{
    image.lockTile(x, y);
    // This constructor copies the bytes, so the result stays valid after the tile is unlocked.
    const QByteArray bytes(reinterpret_cast<const char*>(image.pixelPointer(x, y, false)),
                           image.bytesPerPixel());
    image.unlockTile(x, y);
    return bytes;
}

QByteArray fillPixel(int bytesPerChannel, float r, float g, float b, float a)
{
    // Lets the image class turn the fill colour into bytes, so the tests need not know its
    // rounding or channel order.
    TwImage one(1, 1, bytesPerChannel, r, g, b, a);
    return storedPixel(one, 0, 0);
}

// Where two fingerprints first differ, for the failure message.
QString firstDifference(const QByteArray& a, const QByteArray& b)
{
    // Checked first, so that the loop can index both arrays by the size of a. No difference gives
    // a null string, which the callers compare with QString().
    if (a.size() != b.size())
        return QStringLiteral("sizes %1 and %2").arg(a.size()).arg(b.size());
    for (int i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return QStringLiteral("byte %1").arg(i);
    }
    return QString();
}

} // namespace

class TestImageRegion : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void copyPadsOutsideTheImage_data();
    void copyPadsOutsideTheImage();
    void copyFromTurnedByHalf();
    void rotationMapping_data();
    void rotationMapping();
    void blitRunsSplitAtBothTileEdges();
    void plainAndTiledGiveTheSamePixels_data();
    void plainAndTiledGiveTheSamePixels();
    void badRegionsDoNotTouchMemory();
    void tileFailureFailsTheOperation();

private:
    QTemporaryDir m_swapDir;
    // The cache's hint before any test changed it; cleanup sets it again.
    int m_hint = 0;
};

void TestImageRegion::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("tst_imageregion"));
    QVERIFY(m_swapDir.isValid());
    TwTileCache::instance().setSwapFolderOverride(m_swapDir.path());
    TwTileCache::instance().setRetryDelaysForTesting(0, 0);
    m_hint = TwTileCache::instance().memoryHint();
}

void TestImageRegion::cleanup()
{
    TwTileCache::instance().setMemoryHint(m_hint);
    TwTileCache::instance().setFailAllocationsForTesting(false);
    // A failed test keeps the swap folder on disk. Nothing turns the removal on again, so it also
    // stays after later tests pass.
    if (QTest::currentTestFailed())
        m_swapDir.setAutoRemove(false);
}

void TestImageRegion::copyPadsOutsideTheImage_data()
{
    QTest::addColumn<bool>("tiled");
    QTest::addColumn<QRect>("sourceSize");
    QTest::addColumn<QRect>("region");

    for (bool tiled : {false, true}) {
        const char* kind = tiled ? "tiled, " : "plain, ";
        // Only 25 of the 400 pixels come from the source, at (10, 10) to (14, 14) of the result.
        QTest::newRow(QByteArray(kind).append("around a 5 x 5 image").constData())
            << tiled << QRect(0, 0, 5, 5) << QRect(-10, -10, 20, 20);
        QTest::newRow(QByteArray(kind).append("entirely right of the image").constData())
            << tiled << QRect(0, 0, 5, 5) << QRect(7, 0, 4, 4);
        // Columns 200 to 499 and rows 250 to 349 cross a tile edge at 256 in both directions.
        QTest::newRow(QByteArray(kind).append("inside, across tiles").constData())
            << tiled << QRect(0, 0, 700, 600) << QRect(200, 250, 300, 100);
        QTest::newRow(QByteArray(kind).append("over the bottom-right corner").constData())
            << tiled << QRect(0, 0, 700, 600) << QRect(600, 500, 300, 300);
    }
}

void TestImageRegion::copyPadsOutsideTheImage()
{
    QFETCH(bool, tiled);
    QFETCH(QRect, sourceSize);
    QFETCH(QRect, region);

    ImagePtr source = makeImage(tiled, sourceSize.width(), sourceSize.height(), 1, 1);
    source->setIccProfile(QByteArray("profile"));
    // The caller owns the returned picture. The last four arguments are the fill, opaque red,
    // expected wherever the region leaves the source.
    ImagePtr result(source->copy(region.x(), region.y(), region.width(), region.height(), 1, 0, 0, 1));
    QVERIFY(!result->isTiled());
    QCOMPARE(result->width(), region.width());
    QCOMPARE(result->height(), region.height());
    QCOMPARE(result->iccProfile(), QByteArray("profile"));
    const QByteArray red = fillPixel(1, 1, 0, 0, 1);
    for (int j = 0; j < region.height(); ++j) {
        for (int i = 0; i < region.width(); ++i) {
            const int x = region.x() + i;
            const int y = region.y() + j;
            // sourceSize starts at (0, 0), so it doubles as the set of valid source coordinates.
            // In the first case result pixel (10, 10) maps to source (0, 0), and (9, 10) to x =
            // -1, which is fill.
            const bool inside = sourceSize.contains(x, y);
            const QByteArray expected = inside ? storedPixel(*source, x, y) : red;
            if (storedPixel(*result, i, j) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) differs").arg(i).arg(j)));
        }
    }
}

void TestImageRegion::copyFromTurnedByHalf()
{
    TwImage source(2, 1, 1, 0, 0, 0, 0);
    source.setPixelF(0, 0, 0.25f, 0, 0, 0);  // A
    source.setPixelF(1, 0, 0.5f, 0, 0, 0);   // B
    TwTiledImage turned;
    // The -1 sizes take the whole source, and the empty target gets its size from the copy. Turned
    // by half, B comes first.
    QVERIFY(turned.copyFrom(&source, 0, 0, -1, -1, true));
    QCOMPARE(turned.width(), 2);
    QCOMPARE(turned.pixelF(0, 0).r, 0.5f);
    QCOMPARE(turned.pixelF(1, 0).r, 0.25f);
}

void TestImageRegion::rotationMapping_data()
{
    QTest::addColumn<bool>("tiled");
    QTest::addColumn<int>("quarterTurns");

    for (bool tiled : {false, true}) {
        // 5 and -1 lie outside the range 0 to 3 and are not reduced modulo 4: they have an
        // expected result of their own below.
        for (int turns : {0, 1, 2, 3, 5, -1}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2 quarter turns")
                                         .arg(tiled ? "tiled" : "plain")
                                         .arg(turns)))
                << tiled << turns;
        }
    }
}

void TestImageRegion::rotationMapping()
{
    QFETCH(bool, tiled);
    QFETCH(int, quarterTurns);

    const int w = 3;
    const int h = 2;
    ImagePtr source = makeImage(tiled, w, h, 1, 3);
    ImagePtr turned(source->rotated(quarterTurns));
    QCOMPARE(turned->isTiled(), tiled);
    // Compares with 0 rather than 1 because -1 % 2 is -1 in C++. A count of -1 therefore also
    // expects width and height swapped.
    const bool odd = quarterTurns % 2 != 0;
    QCOMPARE(turned->width(), odd ? h : w);
    QCOMPARE(turned->height(), odd ? w : h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            QPoint to;
            // Where source pixel (x, y) must land. For one turn of the 3 x 2 picture, (0, 0) goes
            // to (1, 0) and (2, 1) to (0, 2). Counts outside 0 to 3 have no target.
            switch (quarterTurns) {
            case 0: to = QPoint(x, y); break;
            case 1: to = QPoint(h - 1 - y, x); break;
            case 2: to = QPoint(w - 1 - x, h - 1 - y); break;
            case 3: to = QPoint(y, w - 1 - x); break;
            default: to = QPoint(-1, -1); break;
            }
            if (to.x() < 0)
                continue;
            QCOMPARE(storedPixel(*turned, to.x(), to.y()), storedPixel(*source, x, y));
        }
    }
    if (quarterTurns == 1)  // a quarter turn clockwise: the top-left corner goes top-right
        QCOMPARE(storedPixel(*turned, 1, 0), storedPixel(*source, 0, 0));
    // Counts out of range give a picture of the swapped size with every byte zero; four bytes are
    // one pixel at this depth.
    if (quarterTurns == 5 || quarterTurns == -1) {
        for (int y = 0; y < turned->height(); ++y) {
            for (int x = 0; x < turned->width(); ++x)
                QCOMPARE(storedPixel(*turned, x, y), QByteArray(4, '\0'));
        }
    }
}

void TestImageRegion::blitRunsSplitAtBothTileEdges()
{
    // The run starts 6 pixels before x = 256 in the destination and 12 before x = 512 in the
    // source, so it splits at both.
    ImagePtr source = makeImage(true, 800, 300, 2, 4);
    // Same seed as the tiled source, so it holds the same pixels. The expected picture is built
    // from it without reading through tiles.
    ImagePtr plainSource = makeImage(false, 800, 300, 2, 4);
    TwTiledImage destination;
    QVERIFY(destination.create(600, 600, 2, 0, 0, 0, 1));
    // The 40 columns fall into runs of 6, 6 and 28 pixels. The rows cross y = 256 too, after 6
    // rows in the source and 16 in the destination.
    QVERIFY(destination.blit(source.get(), 500, 250, 40, 20, 250, 240));
    TwImage expected(600, 600, 2, 0, 0, 0, 1);
    for (int j = 0; j < 20; ++j) {
        for (int i = 0; i < 40; ++i) {
            const QByteArray pixel = storedPixel(*plainSource, 500 + i, 250 + j);
            // One pixel is 8 bytes, four channels of 2 bytes.
            std::memcpy(expected.pixelPointer(250 + i, 240 + j, true), pixel.constData(), 8);
        }
    }
    // Compares the whole 600 x 600 picture, so a write outside the region would show as well.
    QCOMPARE(firstDifference(fingerprint(destination), fingerprint(expected)), QString());
}

void TestImageRegion::plainAndTiledGiveTheSamePixels_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("bytesPerChannel");
    QTest::addColumn<bool>("tiledSource");
    QTest::addColumn<bool>("tiledDestination");

    // The test matches these names literally. A new name needs a branch there: without one nothing
    // would run, and the two untouched destinations would compare equal.
    const QStringList twoImages = {"copyFrom",  "copyFrom turned", "blit",
                                   "paste",     "paste turned",    "applyLevels"};
    const QStringList oneImage = {"copy",       "rotated 0",        "rotated 1",
                                  "rotated 2",  "rotated 3",        "rotated180",
                                  "histogram",  "convertToProfile", "toQImage with profile",
                                  "toQImage"};
    for (int depth : {1, 2, 4}) {
        for (const QString& operation : twoImages) {
            // 0 is tiled into tiled, 1 tiled into plain, 2 plain into tiled. Plain into plain is
            // left out because it is the reference.
            for (int mix = 0; mix < 3; ++mix) {
                const bool tiledSource = mix != 2;
                const bool tiledDestination = mix != 1;
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 bytes, %3 into %4")
                                             .arg(operation)
                                             .arg(depth)
                                             .arg(tiledSource ? "tiled" : "plain")
                                             .arg(tiledDestination ? "tiled" : "plain")))
                    << operation << depth << tiledSource << tiledDestination;
            }
        }
        // These operations do not use the destination, so its kind makes no difference to the
        // result.
        for (const QString& operation : oneImage)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2 bytes").arg(operation).arg(depth)))
                << operation << depth << true << true;
    }
}

void TestImageRegion::plainAndTiledGiveTheSamePixels()
{
    QFETCH(QString, operation);
    QFETCH(int, bytesPerChannel);
    QFETCH(bool, tiledSource);
    QFETCH(bool, tiledDestination);

    // Runs the operation once on plain images and once on the chosen kinds; the fingerprint of
    // what it produced must not depend on the kind. A budget of a few tiles makes the tiled
    // images swap while the operation runs.
    auto run = [&](bool sourceTiled, bool destinationTiled, bool* ok) -> QByteArray {
        // Colour transforms are slow: they get a smaller picture, still of four tiles.
        const bool colour = operation.contains(QLatin1String("rofile"))
                            || operation == QLatin1String("toQImage");
        // The fragment without its first letter matches both "Profile" and "profile" in the
        // operation names.
        const int width = colour ? 300 : 530;
        const int height = colour ? 260 : 300;
        // The three pictures have different seeds, so a pixel taken from the wrong one, or left
        // unwritten, shows up in the comparison.
        ImagePtr source = makeImage(sourceTiled, width, height, bytesPerChannel, 5);
        ImagePtr destination = makeImage(destinationTiled, width, height, bytesPerChannel, 6);
        ImagePtr small = makeImage(sourceTiled, 270, 200, bytesPerChannel, 7);
        // Stays in force for the second run as well, until cleanup restores the old hint.
        TwTileCache::instance().setMemoryHint(6);
        *ok = true;
        // Stays null for the operations that write into the destination; the last line of the
        // lambda then fingerprints the destination instead.
        ImagePtr result;
        if (operation == QLatin1String("copyFrom")) {
            *ok = destination->copyFrom(source.get(), 100, 50, 400, 240, false);
        } else if (operation == QLatin1String("copyFrom turned")) {
            *ok = destination->copyFrom(source.get(), 100, 50, 400, 240, true);
        } else if (operation == QLatin1String("blit")) {
            *ok = destination->blit(source.get(), 37, 40, 270, 250, 250, 5);
        } else if (operation == QLatin1String("paste")) {
            *ok = destination->paste(120, 70, small.get(), false);
        } else if (operation == QLatin1String("paste turned")) {
            *ok = destination->paste(255, 90, small.get(), true);
        } else if (operation == QLatin1String("applyLevels")) {
            *ok = source->applyLevels(destination.get(), 20, 1.3f, 230, 1.0f, 0.9f, 1.1f, 1.0f);
        } else if (operation == QLatin1String("copy")) {
            // The region reaches 30 columns past the left edge, 40 past the right and 40 rows past
            // the bottom, so the fill colour is compared too.
            result.reset(source->copy(-30, 40, 600, 300, 0.1f, 0.2f, 0.3f, 1.0f));
        } else if (operation.startsWith(QLatin1String("rotated "))) {
            // "rotated " has 8 characters, so the rest is the number of turns. "rotated180" has no
            // space and goes to the next branch.
            result.reset(source->rotated(operation.mid(8).toInt()));
        } else if (operation == QLatin1String("rotated180")) {
            result.reset(source->rotated180());
        } else if (operation == QLatin1String("histogram")) {
            int counts[1024];
            *ok = source->histogram(counts);
            // The array is compared as raw bytes, which relies on histogram filling all 1024
            // entries.
            return QByteArray(reinterpret_cast<const char*>(counts), sizeof counts);
        } else if (operation == QLatin1String("convertToProfile")) {
            *ok = source->convertToProfile(adobeRgbColorProfile());
            // The conversion works in place, so the source itself is the result. The source
            // pointer is null from here on.
            result = std::move(source);
        } else if (operation == QLatin1String("toQImage with profile")) {
            source->setIccProfile(adobeRgbColorProfile());
            return fingerprint(source->toQImage(QByteArray()));
        } else if (operation == QLatin1String("toQImage")) {
            return fingerprint(source->toQImage());
        }
        return fingerprint(result ? *result : *destination);
    };

    bool plainOk = false;
    bool tiledOk = false;
    const QByteArray plain = run(false, false, &plainOk);
    const QByteArray tiled = run(tiledSource, tiledDestination, &tiledOk);
    QVERIFY(plainOk);
    QVERIFY(tiledOk);
    QVERIFY(!plain.isEmpty());
    QCOMPARE(firstDifference(tiled, plain), QString());
}

void TestImageRegion::badRegionsDoNotTouchMemory()
{
    ImagePtr source = makeImage(false, 50, 40, 1, 8);
    ImagePtr destination = makeImage(false, 30, 30, 1, 9);
    // Taken before the refused calls: it proves that they changed nothing, and later supplies the
    // old value of a pixel beside the blit.
    const QByteArray before = fingerprint(*destination);

    // Mixed depths are refused: a byte copy would run past the rows.
    TwImage deep(10, 10, 2, 1, 1, 1, 1);
    QVERIFY(!destination->blit(&deep, 0, 0, 10, 10, 0, 0));
    QVERIFY(!destination->paste(0, 0, &deep, false));
    // A picture that does not fit is refused; a blit is clipped to both images.
    QVERIFY(!destination->paste(10, 10, source.get(), false));
    QCOMPARE(fingerprint(*destination), before);
    // The source has 10 x 10 pixels left from (40, 30) and the destination 5 x 5 from (25, 25), so
    // 5 x 5 are copied. The last one goes from (44, 34) to (29, 29).
    QVERIFY(destination->blit(source.get(), 40, 30, 20, 20, 25, 25));
    QCOMPARE(storedPixel(*destination, 29, 29), storedPixel(*source, 44, 34));
    // The pixel just outside the blit keeps its old bytes. Its offset is 12 for the header plus
    // 744 pixels of 4 bytes, 2988.
    QCOMPARE(storedPixel(*destination, 24, 24), before.mid(12 + (24 * 30 + 24) * 4, 4));
    // A region outside the source is refused.
    TwImage target;
    // Columns 40 to 59 do not exist in a source 50 wide. Unlike copy, which pads, copyFrom fails.
    QVERIFY(!target.copyFrom(source.get(), 40, 0, 20, 10));

    // Within one image, overlapping regions copy what was there before.
    ImagePtr self = makeImage(true, 600, 300, 1, 10);
    ImagePtr reference = makeImage(false, 600, 300, 1, 10);
    // Source and target share columns 100 to 499 and rows 100 to 199. The reference blits from a
    // second, identical picture, so its source cannot change during the copy.
    QVERIFY(self->blit(self.get(), 0, 0, 500, 200, 100, 100));
    QVERIFY(reference->blit(makeImage(false, 600, 300, 1, 10).get(), 0, 0, 500, 200, 100, 100));
    QCOMPARE(firstDifference(fingerprint(*self), fingerprint(*reference)), QString());
}

void TestImageRegion::tileFailureFailsTheOperation()
{
    ImagePtr source = makeImage(false, 600, 300, 1, 11);
    TwTiledImage destination;
    QVERIFY(destination.create(600, 300, 1, 0, 0, 0, 0));
    // Set after create has succeeded. The blit must still fail, since writing pixels is what needs
    // the tiles.
    TwTileCache::instance().setFailAllocationsForTesting(true);
    QVERIFY(!destination.blit(source.get(), 0, 0, 600, 300, 0, 0));
    QVERIFY(!destination.paste(0, 0, source.get(), true));
    TwTiledImage copied;
    QVERIFY(!copied.copyFrom(source.get(), 0, 0, 300, 300));
    ImagePtr turned(source->rotated(1));  // plain: no tiles involved
    QCOMPARE(turned->width(), 300);
    TwTiledImage tiled;
    // Creating a picture of one colour succeeds even now; the failure appears only when rotated
    // has to produce pixels.
    QVERIFY(tiled.create(300, 300, 1, 1, 1, 1, 1));
    ImagePtr tiledTurned(tiled.rotated(3));
    // rotated has no success flag: on failure it returns a picture that is not null but empty,
    // with the reason in errorString.
    QVERIFY(tiledTurned->isEmpty());
    QCOMPARE(tiledTurned->errorString(), TwTileCache::failureMessage());
    TwTileCache::instance().setFailAllocationsForTesting(false);
    TwTileCache::instance().setMemoryHint(m_hint);
    // The same destination that failed above must accept the blit once allocations work again: a
    // failure does not stick to the picture.
    QVERIFY(destination.blit(source.get(), 0, 0, 600, 300, 0, 0));
}

// Provides a QCoreApplication instead of a GUI application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestImageRegion)
#include "tst_imageregion.moc"

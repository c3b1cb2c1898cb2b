// The multiresolution level tiles of the player outputs: the tile name placeholders, the tile
// geometry with and without the overlap border (checked pixel by pixel on PNG tiles and by size
// through djpeg on JPEG tiles), whole runs over small projects, the refusal of tile names that
// lead outside the output folder, missing pictures, odd level lists, tiled levels under a small
// tile budget, cancelling, tiles that cannot be written, tiles whose names are symbolic links
// (followed as the system follows them, refused where it refuses them, each tile in the format of
// its own name whatever the name of the file the link leads to), embedded levels, runs
// that only describe the tiles, and the memory of a run: its tiles equal those of frames tiled
// one by one with nothing released early, and its pixel buffers follow the tile budget.
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwPixelBufferPool.h"
#include "spindora/image/TwTileCache.h"
#include "spindora/image/TwTiledImage.h"
#include "spindora/outputbase/player/TwXmlVrObject.h"
#include "spindora/project/tests/ProjectFileTestSupport.h"
#include "spindora/project/tests/TwChainTestSupport.h"

#include "SymbolicLinkChains.h"
#include "ToolTestSupport.h"

#include <QDirIterator>
#include <QtTest>

#include <memory>
#include <random>

#include <signal.h>
#include <sys/resource.h>

using ChainTest::ProjectFolder;
using ChainTest::RecordingProgress;

namespace {

// Pixel (x, y) of the position picture: red and green the low bytes of x and y, blue their high
// parts, so that every pixel of a picture up to 2048 x 2048 says where it came from.
QRgb positionColor(int x, int y)
{
    return qRgb(x & 255, y & 255, ((x >> 8) << 4) | (y >> 8));
}

QImage positionPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, positionColor(x, y));
    return image;
}

// Every file below folder, relative to it, sorted.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// Records the tiles handed to the embedding hook, as the Flash writer would get them.
class EmbeddingWriter : public TwXmlVrObject {
public:
    using TwXmlVrObject::TwXmlVrObject;
    struct Tile {
        QString name;
        int column = 0;
        int row = 0;
        int level = 0;
        QSize size;
        int quality = 0;
    };
    QVector<Tile> tiles;
    void addTileImage(TwImage* tile, int quality, int column, int row, const QString& name, int level) override
    {
        tiles.append({name, column, row, level, QSize(tile->width(), tile->height()), quality});
    }
};

// A project over a temporary folder with one HTML5 output whose file lies in "out/" and whose
// level tiles are switched on.
class TileFixture {
public:
    // columns x 1 cells; cell i gets "cell<i>.<suffix>" of the given kind (an empty kind: no
    // file); processing is the project's image processing XML.
    TileFixture(const QStringList& kinds, const QSize& size, const QString& processing = QString(),
                const QString& suffix = QStringLiteral("png"))
    {
        for (int i = 0; i < kinds.size(); ++i) {
            if (!kinds.at(i).isEmpty())
                QVERIFY(folder.write(QStringLiteral("cell%1.%2").arg(i).arg(suffix),
                                     kinds.at(i) == QLatin1String("position")
                                         ? positionPicture(size.width(), size.height())
                                         : ChainTest::picture(kinds.at(i), size.width(), size.height())));
        }
        project = folder.project(kinds.size(), 1, processing);
        QVERIFY(project);
        for (int i = 0; i < kinds.size(); ++i)
            project->imageAt(i)->setFileName(QStringLiteral("cell%1.%2").arg(i).arg(suffix));
        RtvConfigObjectOutput* outputs = project->configuration()->output;
        QDomElement element = outputs->domNode().ownerDocument().createElement(QStringLiteral("htmlcss"));
        outputs->appendChild(element);
        output = new RtvConfigObjectOutputHtmlCss(element);
        outputs->items.append(output);
        output->setFilename(outputFolder() + QStringLiteral("/movie.html"));
        output->setLevelTileEnabled(1);
    }

    QString outputFolder() const { return folder.path(QStringLiteral("out")); }

    void setLevels(const QList<int>& widths, const QList<bool>& embed = {})
    {
        for (int i = 0; i < widths.size(); ++i) {
            RtvConfigObjectOutputLevelTile* level = output->addLevelTile();
            level->setWidth(widths.at(i));
            level->setEmbed(i < embed.size() && embed.at(i));
        }
    }

    std::unique_ptr<TwXmlVrObject> writer() { return std::make_unique<TwXmlVrObject>(project.get(), output, &values); }

    ProjectFolder folder;
    std::unique_ptr<TwObjectProject> project;
    RtvConfigObjectOutputHtmlCss* output = nullptr;
    QVariantMap values;
};

// Checks every pixel of tile (tx, ty) of a position picture of W x H cut into tileSize tiles
// with overlap o: inside the level the pixel it covers, outside it the nearest edge pixel.
QString checkTilePixels(const QImage& tile, int tx, int ty, int tileSize, int o, int W, int H)
{
    const int w = std::min(tileSize, W - tx * tileSize);
    const int h = std::min(tileSize, H - ty * tileSize);
    if (tile.size() != QSize(w + 2 * o, h + 2 * o))
        return QStringLiteral("tile %1,%2 is %3 x %4, expected %5 x %6")
            .arg(tx)
            .arg(ty)
            .arg(tile.width())
            .arg(tile.height())
            .arg(w + 2 * o)
            .arg(h + 2 * o);
    for (int by = 0; by < tile.height(); ++by) {
        for (int bx = 0; bx < tile.width(); ++bx) {
            const int x = qBound(0, tx * tileSize - o + bx, W - 1);
            const int y = qBound(0, ty * tileSize - o + by, H - 1);
            const QRgb actual = tile.pixel(bx, by);
            if (actual != positionColor(x, y))
                return QStringLiteral("tile %1,%2 pixel %3,%4 is %5, expected level pixel %6,%7")
                    .arg(tx)
                    .arg(ty)
                    .arg(bx)
                    .arg(by)
                    .arg(ChainTest::describe(actual))
                    .arg(x)
                    .arg(y);
        }
    }
    return QString();
}

} // namespace

class TestLevelTiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ChainTest::initTestSettings(QStringLiteral("tst_leveltiles")); }

    void placeholders_data();
    void placeholders();
    void tileGeometry_data();
    void tileGeometry();
    void jpegTilesThroughDjpeg();
    void wholeRun();
    void refusedPatterns_data();
    void refusedPatterns();
    void missingPicture();
    void oddLevelLists();
    void tileSizeZero();
    void tiledLevelUnderSmallBudget();
    void tiledLevelsOfARun();
    void cancelStopsAfterTheItemInHand();
    void cancelWhileTilesAreWritten();
    void unwritableTiles();
    void failedWriteKeepsTheOldTile();
    void tilesGoWhereTheirNamesLead_data();
    void tilesGoWhereTheirNamesLead();
    void linkedTilesKeepTheirOwnFormat_data();
    void linkedTilesKeepTheirOwnFormat();
    void embeddedLevels();
    void describingOnlyWritesNothing();
    void tilesEqualFramesTiledOneByOne_data();
    void tilesEqualFramesTiledOneByOne();
    void pixelBuffersFollowTheBudget_data();
    void pixelBuffersFollowTheBudget();
};

void TestLevelTiles::placeholders_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Values: c 2, r 0, l 2, x 2, y 1 (frame 2 of three levels, largest level, tile row 1 col 2).
    QTest::newRow("lower case") << "%c_%r_%l_%x_%y" << "2_0_2_2_1";
    QTest::newRow("upper case counts from 1") << "%C_%R_%L_%X_%Y" << "3_1_3_3_2";
    QTest::newRow("zeros pad") << "%00X|%0y|%000C" << "003|01|0003";
    QTest::newRow("padding never cuts") << "%0v" << "12345";
    QTest::newRow("unknown letter") << "a%qb%Qc" << "a0b1c";
    QTest::newRow("percent at the end") << "tile%" << "tile%";
    QTest::newRow("percent and zeros at the end") << "tile%00" << "tile%00";
    QTest::newRow("lone percent") << "%" << "%";
    QTest::newRow("percent zero at the end after a placeholder") << "%c%0" << "2%0";
    QTest::newRow("example") << "tiles/img_%C/l%L/%00Y_%00X.jpg" << "tiles/img_3/l3/002_003.jpg";
    QTest::newRow("default pattern") << "tiles/c%c_l%r_%y_%x.jpg" << "tiles/c2_l0_1_2.jpg";
    QTest::newRow("no placeholder") << "plain.jpg" << "plain.jpg";
}

void TestLevelTiles::placeholders()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    TwTilePlaceholders values;
    values.insert(QLatin1Char('c'), 2);
    values.insert(QLatin1Char('r'), 0);
    values.insert(QLatin1Char('l'), 2);
    values.insert(QLatin1Char('x'), 2);
    values.insert(QLatin1Char('y'), 1);
    values.insert(QLatin1Char('v'), 12345);
    QCOMPARE(expandTilePlaceholders(name, values), expected);
}

void TestLevelTiles::tileGeometry_data()
{
    QTest::addColumn<int>("overlap");
    QTest::addColumn<QList<QSize>>("sizes");  // row-major, 3 columns x 2 rows
    QTest::newRow("overlap") << 1
                             << QList<QSize> {QSize(514, 514), QSize(514, 514), QSize(178, 514),
                                              QSize(514, 290), QSize(514, 290), QSize(178, 290)};
    QTest::newRow("no overlap") << 0
                                << QList<QSize> {QSize(512, 512), QSize(512, 512), QSize(176, 512),
                                                 QSize(512, 288), QSize(512, 288), QSize(176, 288)};
}

void TestLevelTiles::tileGeometry()
{
    QFETCH(int, overlap);
    QFETCH(QList<QSize>, sizes);
    TileFixture fixture({QStringLiteral("#808080")}, QSize(16, 16));
    auto writer = fixture.writer();
    TwImage level(positionPicture(1200, 800));
    TwTilePlaceholders map;
    map.insert(QLatin1Char('c'), 0);
    RecordingProgress progress;
    writer->saveTiles(&level, 512, 512, fixture.outputFolder() + QStringLiteral("/g/t_%y_%x.png"), 90, map,
                      &progress, overlap, false, 0);
    QCOMPARE(writer->errorString(), QString());

    QStringList expectedFiles;
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 3; ++tx)
            expectedFiles << fixture.outputFolder() + QStringLiteral("/g/t_%1_%2.png").arg(ty).arg(tx);
    QCOMPARE(writer->writtenFiles, expectedFiles);
    QCOMPARE(progress.maximum(), 6);
    QCOMPARE(progress.highestValue, 6);
    for (int n = 0; n < 6; ++n) {
        const QImage tile(expectedFiles.at(n));
        QCOMPARE(tile.size(), sizes.at(n));
        const QString problem = checkTilePixels(tile, n % 3, n / 3, 512, overlap, 1200, 800);
        if (!problem.isEmpty())
            fixture.folder.keep(QStringLiteral("tile%1.png").arg(n), tile);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
}

void TestLevelTiles::jpegTilesThroughDjpeg()
{
    const QString djpeg = ToolTest::find(QStringLiteral("djpeg"));
    if (djpeg.isEmpty())
        SKIP_WITHOUT_TOOL("djpeg (libjpeg-turbo-progs) is not installed");
    TileFixture fixture({QStringLiteral("#808080")}, QSize(16, 16));
    auto writer = fixture.writer();
    TwImage level(positionPicture(1200, 800));
    TwTilePlaceholders map;
    writer->saveTiles(&level, 512, 512, fixture.outputFolder() + QStringLiteral("/j/%y_%x.jpg"), 85, map, nullptr,
                      1, false, 0);
    QCOMPARE(writer->writtenFiles.size(), 6);
    const QList<QSize> sizes {QSize(514, 514), QSize(514, 514), QSize(178, 514),
                              QSize(514, 290), QSize(514, 290), QSize(178, 290)};
    for (int n = 0; n < 6; ++n) {
        QByteArray pnm;
        QCOMPARE(ToolTest::run(djpeg, {QStringLiteral("-pnm"), writer->writtenFiles.at(n)}, QString(), &pnm), 0);
        // "P6\n<width> <height>\n255\n" and the pixels.
        const QList<QByteArray> header = pnm.left(64).split('\n');
        QVERIFY(header.size() >= 3);
        QCOMPARE(header.at(0), QByteArray("P6"));
        const QList<QByteArray> dims = header.at(1).split(' ');
        QCOMPARE(QSize(dims.value(0).toInt(), dims.value(1).toInt()), sizes.at(n));
    }
}

void TestLevelTiles::wholeRun()
{
    TileFixture fixture({QStringLiteral("position"), QStringLiteral("position")}, QSize(300, 200));
    fixture.setLevels({150, 300});  // sorted by the run: 300 first
    fixture.output->setLevelTileSize(128);
    fixture.output->setLevelTileFilename(QStringLiteral("tiles/c%c_l%r_%y_%x.png"));
    auto writer = fixture.writer();
    RecordingProgress progress;
    writer->tileImages(&progress, true);
    QCOMPARE(writer->errorString(), QString());
    QVERIFY(progress.errors.isEmpty());
    QCOMPARE(progress.maximum(), 1 * 2 * 2 * 1);

    // Level 0 (300 x 200): 3 x 2 tiles; level 1 (150 x 100): 2 x 1; frame by frame, widest first.
    QStringList expected;
    for (int c = 0; c < 2; ++c) {
        for (int ty = 0; ty < 2; ++ty)
            for (int tx = 0; tx < 3; ++tx)
                expected << QStringLiteral("tiles/c%1_l0_%2_%3.png").arg(c).arg(ty).arg(tx);
        for (int tx = 0; tx < 2; ++tx)
            expected << QStringLiteral("tiles/c%1_l1_0_%2.png").arg(c).arg(tx);
    }
    QStringList written;
    for (const QString& path : writer->writtenFiles)
        written << QDir(fixture.outputFolder()).relativeFilePath(path);
    QCOMPARE(written, expected);
    QStringList sorted = expected;
    sorted.sort();
    QCOMPARE(filesBelow(fixture.outputFolder()), sorted);

    // The widest level is the frame itself; the next one is it scaled to half.
    for (int n = 0; n < 6; ++n) {
        const QImage tile(fixture.outputFolder() + QLatin1Char('/') + expected.at(n));
        const QString problem = checkTilePixels(tile, n % 3, n / 3, 128, 1, 300, 200);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    const QImage small(fixture.outputFolder() + QStringLiteral("/tiles/c0_l1_0_1.png"));
    QCOMPARE(small.size(), QSize(22 + 2, 100 + 2));
    // Tile pixel (11, 51) is level pixel (138, 50), about frame pixel (276.5, 100.5).
    const QRgb scaled = small.pixel(11, 51);
    QVERIFY2(qAbs(qRed(scaled) - 276 % 256) <= 3 && qAbs(qGreen(scaled) - 100) <= 3,
             qPrintable(ChainTest::describe(scaled)));
}

void TestLevelTiles::refusedPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("title");
    QTest::newRow("absolute") << "/tmp/leveltiles_refused/c%c_%y_%x.png" << QString();
    QTest::newRow("parent folder") << "../c%c_%y_%x.png" << QString();
    QTest::newRow("parent folder inside") << "tiles/../../c%c_%y_%x.png" << QString();
    QTest::newRow("parent folder, backslashes") << "tiles\\..\\..\\c%c.png" << QString();
    QTest::newRow("parent folder that stays inside") << "tiles/../c%c_%y_%x.png" << QString();
    QTest::newRow("user data with parent folder") << "$ut/c%c_%y_%x.png" << "../escaped";
    QTest::newRow("user data absolute") << "$ut/c%c_%y_%x.png" << "/tmp/leveltiles_refused";
}

void TestLevelTiles::refusedPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, title);
    QDir(QStringLiteral("/tmp/leveltiles_refused")).removeRecursively();
    TileFixture fixture({QStringLiteral("position"), QStringLiteral("position")}, QSize(64, 48));
    fixture.setLevels({64});
    fixture.output->setLevelTileSize(32);
    fixture.output->setLevelTileFilename(pattern);
    fixture.project->configuration()->userdata->setTitle(title);
    auto writer = fixture.writer();
    RecordingProgress progress;
    const QStringList before = filesBelow(fixture.folder.path(QString()));
    writer->tileImages(&progress, true);
    QVERIFY(!writer->errorString().isEmpty());
    QVERIFY2(writer->errorString().contains(QStringLiteral("refused")), qPrintable(writer->errorString()));
    QCOMPARE(progress.errors.size(), 1);
    QVERIFY(writer->writtenFiles.isEmpty());
    QCOMPARE(filesBelow(fixture.folder.path(QString())), before);
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/leveltiles_refused")));
    QVERIFY(!QFileInfo::exists(fixture.folder.path(QStringLiteral("escaped"))));
    // Refused before the first picture was even looked at: nothing was counted.
    QCOMPARE(progress.highestValue, 0);
}

void TestLevelTiles::missingPicture()
{
    TileFixture fixture({QStringLiteral("position"), QString(), QStringLiteral("position")}, QSize(64, 48));
    fixture.setLevels({64, 32});
    fixture.output->setLevelTileSize(64);
    fixture.output->setLevelTileFilename(QStringLiteral("c%c_l%r.png"));
    auto writer = fixture.writer();
    RecordingProgress progress;
    writer->tileImages(&progress, true);
    // The other frames are done; the missing one is reported once and named in the messages.
    QCOMPARE(filesBelow(fixture.outputFolder()),
             QStringList({"c0_l0.png", "c0_l1.png", "c2_l0.png", "c2_l1.png"}));
    QCOMPARE(writer->writtenFiles.size(), 4);
    QCOMPARE(writer->errorString(), QString());
    QCOMPARE(progress.errors.size(), 1);
    QVERIFY2(progress.errors.first().contains(QStringLiteral("cell1.png")), qPrintable(progress.errors.first()));
    QCOMPARE(writer->messages.size(), 1);
    QVERIFY(writer->messages.first().contains(QStringLiteral("cell1.png")));
    QCOMPARE(progress.highestValue, 3 * 2);

    // A picture that is there but cannot be read is missing as well; and a frame of width 0
    // handed to addLevels is skipped without dividing by it.
    QFile broken(fixture.folder.path(QStringLiteral("cell1.png")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    auto second = fixture.writer();
    second->tileImages(nullptr, true);
    QCOMPARE(second->writtenFiles.size(), 4);
    QCOMPARE(second->messages.size(), 1);
    TwImage empty;
    second->addLevels(&empty, fixture.project->image(0, 0), 0, nullptr, nullptr);
    QCOMPARE(second->writtenFiles.size(), 4);
}

void TestLevelTiles::oddLevelLists()
{
    // Sorted: 64, 64, 32, 0, -5. The zero and negative levels are skipped with a message; the
    // repeated width is made once and written again only under names of its own.
    TileFixture fixture({QStringLiteral("position")}, QSize(64, 48));
    fixture.setLevels({0, 64, -5, 32, 64});
    fixture.output->setLevelTileSize(64);
    fixture.output->setLevelTileFilename(QStringLiteral("c%c_l%r.png"));
    auto writer = fixture.writer();
    RecordingProgress progress;
    writer->tileImages(&progress, true);
    QCOMPARE(writer->errorString(), QString());
    QCOMPARE(filesBelow(fixture.outputFolder()), QStringList({"c0_l0.png", "c0_l1.png", "c0_l2.png"}));
    QCOMPARE(writer->messages.size(), 2);
    QCOMPARE(progress.highestValue, 5);
    QCOMPARE(QImage(fixture.outputFolder() + QStringLiteral("/c0_l1.png")),
             QImage(fixture.outputFolder() + QStringLiteral("/c0_l0.png")));

    // Names without the level number: the repeated level's tiles are the same files, written
    // and listed once.
    TileFixture same({QStringLiteral("position")}, QSize(64, 48));
    same.setLevels({64, 64});
    same.output->setLevelTileSize(64);
    same.output->setLevelTileFilename(QStringLiteral("c%c_%x.png"));
    auto sameWriter = same.writer();
    sameWriter->tileImages(nullptr, true);
    QCOMPARE(sameWriter->writtenFiles, QStringList({same.outputFolder() + QStringLiteral("/c0_0.png")}));
}

void TestLevelTiles::tileSizeZero()
{
    for (int size : {0, -16}) {
        TileFixture fixture({QStringLiteral("position")}, QSize(64, 48));
        fixture.setLevels({64});
        fixture.output->setLevelTileSize(size);
        auto writer = fixture.writer();
        RecordingProgress progress;
        writer->tileImages(&progress, true);
        QVERIFY(!writer->errorString().isEmpty());
        QCOMPARE(progress.errors.size(), 1);
        QVERIFY(!QFileInfo::exists(fixture.outputFolder()));

        TwImage level(positionPicture(64, 48));
        TwTilePlaceholders map;
        auto direct = fixture.writer();
        direct->saveTiles(&level, size, 32, fixture.outputFolder() + QStringLiteral("/t%x.png"), 90, map, nullptr, 1,
                          false, 0);
        QVERIFY(!direct->errorString().isEmpty());
        QVERIFY(!QFileInfo::exists(fixture.outputFolder()));
    }
}

void TestLevelTiles::tiledLevelUnderSmallBudget()
{
    // A 1200 x 800 tiled level is 15 tiles of 256 KB; with a budget of 4 its tiles go to the swap
    // file and come back while the tiles of the level are cut.
    TwTileCache& cache = TwTileCache::instance();
    const int hint = cache.memoryHint();
    cache.setMemoryHint(4);
    TileFixture fixture({QStringLiteral("#808080")}, QSize(16, 16));
    {
        TwTiledImage level;
        QVERIFY(level.create(1200, 800, 1, 0, 0, 0, 0));
        {
            TwImage plain(positionPicture(1200, 800));
            QVERIFY(level.blit(&plain, 0, 0, 1200, 800, 0, 0));
        }
        level.releaseMemory();
        QVERIFY(cache.hasSwapFile());
        QVERIFY(level.loadedUnits() <= 4);
        auto writer = fixture.writer();
        TwTilePlaceholders map;
        writer->saveTiles(&level, 512, 512, fixture.outputFolder() + QStringLiteral("/t_%y_%x.png"), 90, map,
                          nullptr, 1, false, 0);
        cache.setMemoryHint(hint);
        QCOMPARE(writer->errorString(), QString());
        QCOMPARE(writer->writtenFiles.size(), 6);
        QVERIFY(!level.hasFailed());
        for (int n = 0; n < 6; ++n) {
            const QString problem = checkTilePixels(QImage(writer->writtenFiles.at(n)), n % 3, n / 3, 512, 1, 1200, 800);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }
    cache.setMemoryHint(hint);
}

void TestLevelTiles::tiledLevelsOfARun()
{
    // The same run with every scaled level held as a tiled image under a small budget, and with
    // plain pictures: the same tiles.
    const QStringList kinds {QStringLiteral("position"), QStringLiteral("gradient")};
    TileFixture plain(kinds, QSize(700, 500));
    TileFixture tiled(kinds, QSize(700, 500));
    for (TileFixture* fixture : {&plain, &tiled}) {
        fixture->setLevels({600, 300});
        fixture->output->setLevelTileSize(256);
        fixture->output->setLevelTileFilename(QStringLiteral("c%c_l%r_%y_%x.png"));
    }
    auto plainWriter = plain.writer();
    plainWriter->tileImages(nullptr, true);
    QCOMPARE(plainWriter->errorString(), QString());

    TwTileCache& cache = TwTileCache::instance();
    const int hint = cache.memoryHint();
    cache.setMemoryHint(2);
    auto tiledWriter = tiled.writer();
    tiledWriter->tiledLevelPixels = 1000;
    tiledWriter->tileImages(nullptr, true);
    cache.setMemoryHint(hint);
    QCOMPARE(tiledWriter->errorString(), QString());

    QCOMPARE(filesBelow(tiled.outputFolder()), filesBelow(plain.outputFolder()));
    QCOMPARE(tiledWriter->writtenFiles.size(), plainWriter->writtenFiles.size());
    QCOMPARE(plainWriter->writtenFiles.size(), 2 * (3 * 2 + 2 * 1));
    for (const QString& name : filesBelow(plain.outputFolder()))
        QVERIFY2(QImage(plain.outputFolder() + QLatin1Char('/') + name)
                     == QImage(tiled.outputFolder() + QLatin1Char('/') + name),
                 qPrintable(name));
}

void TestLevelTiles::cancelStopsAfterTheItemInHand()
{
    TileFixture fixture({QStringLiteral("position"), QStringLiteral("position"), QStringLiteral("position")},
                        QSize(64, 48));
    fixture.setLevels({64, 32});
    fixture.output->setLevelTileSize(32);
    fixture.output->setLevelTileFilename(QStringLiteral("c%c_l%r_%y_%x.png"));
    auto writer = fixture.writer();
    RecordingProgress progress;
    progress.cancelAt = 2;  // while the second level of the first frame is about to start
    writer->tileImages(&progress, true);
    // The first level of the first frame was done; nothing after it.
    QCOMPARE(filesBelow(fixture.outputFolder()),
             QStringList({"c0_l0_0_0.png", "c0_l0_0_1.png", "c0_l0_1_0.png", "c0_l0_1_1.png"}));
    QCOMPARE(writer->writtenFiles.size(), 4);
}

void TestLevelTiles::cancelWhileTilesAreWritten()
{
    // Cancelled through the line of the tiles before the first tile: the workers stop after the
    // tiles in hand, which are complete and listed; nothing else of the run is done.
    struct TwoLines : RecordingProgress {
        RecordingProgress tiles;
        TwProgress* subProgress() override { return &tiles; }
    };
    TileFixture fixture({QStringLiteral("position"), QStringLiteral("position")}, QSize(256, 192));
    fixture.setLevels({256, 128});
    fixture.output->setLevelTileSize(8);
    fixture.output->setLevelTileFilename(QStringLiteral("c%c_l%r_%y_%x.png"));
    auto writer = fixture.writer();
    TwoLines progress;
    progress.tiles.setCancelled(true);
    writer->tileImages(&progress, true);
    QVERIFY(progress.isCancelled());
    QStringList listed;
    for (const QString& path : writer->writtenFiles) {
        listed << QDir(fixture.outputFolder()).relativeFilePath(path);
        QCOMPARE(QImage(path).size(), QSize(10, 10));
    }
    listed.sort();
    QCOMPARE(filesBelow(fixture.outputFolder()), listed);
    QVERIFY(writer->writtenFiles.size() < 32 * 24);
    for (const QString& name : listed)
        QVERIFY2(name.startsWith(QLatin1String("c0_l0_")), qPrintable(name));
    QCOMPARE(writer->errorString(), QString());
}

void TestLevelTiles::unwritableTiles()
{
    // A file where the folder of column 1 should be: those tiles fail, the others are written.
    TileFixture fixture({QStringLiteral("#808080")}, QSize(16, 16));
    QVERIFY(QDir().mkpath(fixture.outputFolder()));
    QFile blocker(fixture.outputFolder() + QStringLiteral("/col1"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto writer = fixture.writer();
    TwImage level(positionPicture(96, 64));
    TwTilePlaceholders map;
    RecordingProgress progress;
    writer->saveTiles(&level, 32, 32, fixture.outputFolder() + QStringLiteral("/col%x/t%y.png"), 90, map, &progress, 1,
                      false, 0);
    QStringList expected;
    for (int ty = 0; ty < 2; ++ty)
        for (int tx : {0, 2})
            expected << fixture.outputFolder() + QStringLiteral("/col%1/t%2.png").arg(tx).arg(ty);
    QCOMPARE(writer->writtenFiles, expected);
    QVERIFY2(writer->errorString().contains(QStringLiteral("col1")), qPrintable(writer->errorString()));
    QCOMPARE(progress.errors.size(), 1);
    QCOMPARE(filesBelow(fixture.outputFolder()),
             QStringList({"col0/t0.png", "col0/t1.png", "col1", "col2/t0.png", "col2/t1.png"}));
    // No half-written file or temporary file was left.
    QCOMPARE(QFileInfo(fixture.outputFolder() + QStringLiteral("/col1")).size(), 0);
}

void TestLevelTiles::failedWriteKeepsTheOldTile()
{
    // The file size limit of the process makes every write of a tile fail half-way, as a full
    // disk would: the tile that was there stays as it was, and no part of the new one is left.
    TileFixture fixture({QStringLiteral("#808080")}, QSize(16, 16));
    QVERIFY(QDir().mkpath(fixture.outputFolder()));
    const QString tilePath = fixture.outputFolder() + QStringLiteral("/t_0_0.png");
    {
        QFile old(tilePath);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the tile of the last run");
    }
    QImage noise(200, 200, QImage::Format_ARGB32);
    std::minstd_rand random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb(int(random() & 255), int(random() & 255), int(random() & 255)));
    TwImage level(noise);
    auto writer = fixture.writer();
    TwTilePlaceholders map;
    RecordingProgress progress;

    rlimit saved {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    writer->saveTiles(&level, 256, 256, fixture.outputFolder() + QStringLiteral("/t_%y_%x.png"), 90, map, &progress,
                      1, false, 0);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);

    QVERIFY(writer->writtenFiles.isEmpty());
    QVERIFY(!writer->errorString().isEmpty());
    QCOMPARE(progress.errors.size(), 1);
    QCOMPARE(filesBelow(fixture.outputFolder()), QStringList({"t_0_0.png"}));
    QCOMPARE(ProjectFileTest::readFile(tilePath), QByteArray("the tile of the last run"));

    // Without the limit the same call replaces it.
    auto again = fixture.writer();
    again->saveTiles(&level, 256, 256, fixture.outputFolder() + QStringLiteral("/t_%y_%x.png"), 90, map, nullptr, 1,
                     false, 0);
    QCOMPARE(again->writtenFiles, QStringList({tilePath}));
    QCOMPARE(QImage(tilePath).size(), QSize(202, 202));
}

void TestLevelTiles::tilesGoWhereTheirNamesLead_data()
{
    QTest::addColumn<QStringList>("entries");  // below the project's folder (LinkTest::makeEntries)
    QTest::addColumn<QString>("written");      // where the first tile goes; empty when refused
    QTest::addColumn<QString>("reason");       // of the refusal ("%D" the project's folder)

    QTest::newRow("a link at the name") << QStringList{"kept/", "out/t0.png>../kept/a.png"} << "kept/a.png"
                                        << QString();
    QTest::newRow("40 links at the name") << QStringList{"kept/"} + LinkTest::linkChain(40, "out/t0.png", "../kept/a.png")
                                          << "kept/a.png" << QString();
    QTest::newRow("41 links at the name")
        << QStringList{"kept/a.png"} + LinkTest::linkChain(41, "out/t0.png", "../kept/a.png") << QString()
        << "more than 40 symbolic links lead to it, more than the system follows in one path";
    QTest::newRow("a loop at the name") << QStringList{"out/t0.png>u.png", "out/u.png>t0.png"} << QString()
                                        << "the symbolic link \"%D/out/t0.png\" is part of a loop";
}

// A tile goes where its name leads, as every file of an output does and as the export's check of
// the names finds it: through the links at its name, however many the system follows, the links
// staying links; a name the system refuses is refused, naming the tile and the cause, and the
// other tiles are written.
void TestLevelTiles::tilesGoWhereTheirNamesLead()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, written);
    QFETCH(QString, reason);

    TileFixture fixture({QStringLiteral("#808080")}, QSize(16, 16));
    const QString root = QDir(fixture.folder.path(QString())).canonicalPath();
    QString failed;
    QVERIFY2(LinkTest::makeEntries(root, entries, &failed), qPrintable(failed));
    const QByteArray keptBefore = ProjectFileTest::readFile(root + QStringLiteral("/kept/a.png"));
    auto writer = fixture.writer();
    TwImage level(positionPicture(64, 32));
    TwTilePlaceholders map;
    RecordingProgress progress;
    writer->saveTiles(&level, 32, 32, root + QStringLiteral("/out/t%x.png"), 90, map, &progress, 0, false, 0);
    const QString first = root + QStringLiteral("/out/t0.png");
    const QString second = root + QStringLiteral("/out/t1.png");
    if (written.isEmpty()) {
        const QString expected = QStringLiteral("The tile '%1' could not be written: %2")
                                     .arg(QDir::toNativeSeparators(first),
                                          QString(reason).replace(QLatin1String("%D"), QDir::toNativeSeparators(root)));
        QCOMPARE(writer->errorString(), expected);
        QCOMPARE(progress.errors, QStringList{expected});
        QCOMPARE(writer->writtenFiles, QStringList{second});
        QCOMPARE(ProjectFileTest::readFile(root + QStringLiteral("/kept/a.png")), keptBefore);
    } else {
        QCOMPARE(writer->errorString(), QString());
        QCOMPARE(writer->writtenFiles, QStringList({first, second}));
        QCOMPARE(QImage(root + QLatin1Char('/') + written).size(), QSize(32, 32));
    }
    QCOMPARE(QImage(second).size(), QSize(32, 32));
    for (const QString& entry : qAsConst(entries)) {
        if (entry.contains(QLatin1Char('>')))
            QVERIFY2(QFileInfo(root + QLatin1Char('/') + entry.section(QLatin1Char('>'), 0, 0)).isSymLink(),
                     qPrintable(entry));
    }
    // Nothing half-written or temporary beside the tiles.
    for (const QString& name : filesBelow(root + QStringLiteral("/out")))
        QVERIFY2(!name.endsWith(QLatin1String(".part")), qPrintable(name));
}

void TestLevelTiles::linkedTilesKeepTheirOwnFormat_data()
{
    QTest::addColumn<QStringList>("entries"); // below the project's folder (LinkTest::makeEntries)
    QTest::addColumn<QString>("tiles");       // the tile name, below the project's folder
    QTest::addColumn<QString>("held");        // the file that holds the first tile
    QTest::addColumn<QString>("type");        // what the file tool reads in it

    // As a de-duplicating tool leaves an earlier export: the tile's name a link into a store named
    // by content.
    const QString hash = QStringLiteral("store/9f86d081884c7d659a2feaa0c55ad015");
    QTest::newRow("a PNG tile in a store named by content")
        << QStringList{hash, "out/t0.png>../" + hash} << "out/t%x.png" << hash << "image/png";
    QTest::newRow("a JPEG tile in a store named by content")
        << QStringList{hash, "out/t0.jpg>../" + hash} << "out/t%x.jpg" << hash << "image/jpeg";
    QTest::newRow("a PNG tile in a store file named .jpg")
        << QStringList{"store/x2.jpg", "out/t0.png>../store/x2.jpg"} << "out/t%x.png" << "store/x2.jpg"
        << "image/png";
    QTest::newRow("a JPEG tile in a store file named .png")
        << QStringList{"store/x2.png", "out/t0.jpg>../store/x2.png"} << "out/t%x.jpg" << "store/x2.png"
        << "image/jpeg";
    QTest::newRow("a PNG tile through a chain of links to a store named by content")
        << QStringList{hash} + LinkTest::linkChain(3, "out/t0.png", "../" + hash) << "out/t%x.png" << hash
        << "image/png";
    QTest::newRow("a PNG tile through a link to a store file not made yet")
        << QStringList{"store/", "out/t0.png>../" + hash} << "out/t%x.png" << hash << "image/png";
    // A format the toolkit writes for the engine, saved another way.
    QTest::newRow("a BMP tile in a store named by content")
        << QStringList{hash, "out/t0.bmp>../" + hash} << "out/t%x.bmp" << hash << "image/bmp";
}

// A tile is written in the format its own name says, also where a link at the name leads to a
// file named otherwise (a store named by content without a suffix, or with another format's): the
// file the link leads to holds the tile in that format, and the link stays a link.
void TestLevelTiles::linkedTilesKeepTheirOwnFormat()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, tiles);
    QFETCH(QString, held);
    QFETCH(QString, type);
    if (!ToolTest::has(QStringLiteral("file")))
        SKIP_WITHOUT_TOOL("file is needed to read the format of the tiles from their bytes");

    TileFixture fixture({QStringLiteral("#808080")}, QSize(16, 16));
    const QString root = QDir(fixture.folder.path(QString())).canonicalPath();
    QString failed;
    QVERIFY2(LinkTest::makeEntries(root, entries, &failed), qPrintable(failed));
    auto writer = fixture.writer();
    TwImage level(positionPicture(64, 32));
    TwTilePlaceholders map;
    RecordingProgress progress;
    writer->saveTiles(&level, 32, 32, root + QLatin1Char('/') + tiles, 90, map, &progress, 0, false, 0);
    const QString first = root + QLatin1Char('/') + QString(tiles).replace(QLatin1String("%x"), QLatin1String("0"));
    const QString second = root + QLatin1Char('/') + QString(tiles).replace(QLatin1String("%x"), QLatin1String("1"));
    QCOMPARE(writer->errorString(), QString());
    QCOMPARE(progress.errors, QStringList());
    QCOMPARE(writer->writtenFiles, QStringList({first, second}));

    const QString holder = root + QLatin1Char('/') + held;
    QVERIFY2(QFileInfo(first).isSymLink(), qPrintable(first));
    QCOMPARE(QFileInfo(first).canonicalFilePath(), holder);
    QCOMPARE(ToolTest::contentType(holder), type);
    QCOMPARE(ToolTest::contentType(second), type);
    if (type == QLatin1String("image/png")) {
        if (ToolTest::has(QStringLiteral("pngcheck")))
            QCOMPARE(ToolTest::run(QStringLiteral("pngcheck"), {holder}), 0);
        else
            WARN_WITHOUT_TOOL("pngcheck is not installed: the PNG tile is read by the toolkit only");
    } else if (type == QLatin1String("image/jpeg")) {
        QByteArray pnm;
        if (ToolTest::has(QStringLiteral("djpeg")))
            QCOMPARE(ToolTest::run(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), holder}, QString(), &pnm), 0);
        else
            WARN_WITHOUT_TOOL("djpeg is not installed: the JPEG tile is read by the toolkit only");
        QVERIFY(pnm.isEmpty() || pnm.startsWith("P6\n32 32\n"));
    }
    // The tile's pixels: exact where the format keeps them.
    const QImage tile(first);
    QCOMPARE(tile.size(), QSize(32, 32));
    if (type != QLatin1String("image/jpeg")) {
        const QString problem = checkTilePixels(tile, 0, 0, 32, 0, 64, 32);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    for (const QString& entry : qAsConst(entries)) {
        if (entry.contains(QLatin1Char('>')))
            QVERIFY2(QFileInfo(root + QLatin1Char('/') + entry.section(QLatin1Char('>'), 0, 0)).isSymLink(),
                     qPrintable(entry));
    }
    for (const QString& folder : {QStringLiteral("/out"), QStringLiteral("/store")}) {
        for (const QString& name : filesBelow(root + folder))
            QVERIFY2(!name.endsWith(QLatin1String(".part")), qPrintable(name));
    }
}

void TestLevelTiles::embeddedLevels()
{
    TileFixture fixture({QStringLiteral("position"), QStringLiteral("position")}, QSize(300, 200));
    fixture.setLevels({300, 150}, {false, true});
    fixture.output->setLevelTileSize(128);
    fixture.output->setQuality(77);
    fixture.output->setLevelTileFilename(QStringLiteral("c%c_l%r_%y_%x.png"));
    EmbeddingWriter writer(fixture.project.get(), fixture.output, &fixture.values);
    writer.tileImages(nullptr, true);
    QCOMPARE(writer.errorString(), QString());
    // Only the widest level is written as files; the embedded one goes to the hook.
    QCOMPARE(writer.writtenFiles.size(), 2 * 6);
    QCOMPARE(writer.tiles.size(), 2 * 2);
    for (int i = 0; i < writer.tiles.size(); ++i) {
        const EmbeddingWriter::Tile& tile = writer.tiles.at(i);
        QCOMPARE(tile.name, QStringLiteral("mres_%1_0").arg(i / 2));
        QCOMPARE(tile.column, i % 2);
        QCOMPARE(tile.row, 0);
        QCOMPARE(tile.level, 1);
        QCOMPARE(tile.quality, 77);
        QCOMPARE(tile.size, i % 2 == 0 ? QSize(130, 102) : QSize(24, 102));
    }

    // The base writer does nothing with embedded tiles.
    TileFixture base({QStringLiteral("position")}, QSize(64, 48));
    base.setLevels({64}, {true});
    auto baseWriter = base.writer();
    baseWriter->tileImages(nullptr, true);
    QVERIFY(baseWriter->writtenFiles.isEmpty());
    QVERIFY(!QFileInfo::exists(base.outputFolder()));
}

void TestLevelTiles::describingOnlyWritesNothing()
{
    // No picture files at all: with generation off nothing is even looked at.
    TileFixture fixture({QString(), QString()}, QSize(64, 48));
    fixture.setLevels({64, 32});
    auto writer = fixture.writer();
    RecordingProgress progress;
    writer->tileImages(&progress, false);
    QCOMPARE(writer->errorString(), QString());
    QVERIFY(writer->writtenFiles.isEmpty());
    QVERIFY(writer->messages.isEmpty());
    QVERIFY(progress.errors.isEmpty());
    QVERIFY(!QFileInfo::exists(fixture.outputFolder()));
    QCOMPARE(progress.maximum(), 2 * 2);
}

void TestLevelTiles::tilesEqualFramesTiledOneByOne_data()
{
    // A run gives a frame that crop and levels leave alone to its levels without a copy, lets its
    // full-size pixels go once the level below exists and decodes the next frame as the budget
    // allows; none of that may change a byte of a tile.
    QTest::addColumn<QString>("processing");
    QTest::addColumn<double>("budgetFrames");  // the pixel buffer budget in frames; 0: the tile budget
    const QString crop = QStringLiteral("<crop><enable>1</enable><xpos>-20</xpos><ypos>30</ypos><width>620</width>"
                                        "<height>470</height><bgcolor>#336699</bgcolor></crop>");
    const QString levels =
        QStringLiteral("<levels><enable>1</enable><blackpoint>8</blackpoint><gamma>1.2</gamma>"
                       "<whitepoint>245</whitepoint><neutralcolorred>1.05</neutralcolorred></levels>");
    const QString sharpenAndMasks = QStringLiteral(
        "<sharpen><enable>1</enable><amount>60</amount><radius>1.2</radius><threshold>0</threshold></sharpen>"
        "<masks><enable>1</enable><feather>24</feather><color>#ffffff</color><maskbottom>1</maskbottom>"
        "<maskpoly><id>table</id><column>0</column><row>0</row><state>0</state><reusecolumn>1</reusecolumn>"
        "<polygon>(0,380)(200,330)(450,330)(640,380)(640,480)(0,480)</polygon></maskpoly></masks>");
    for (double budget : {0.0, 1.5}) {
        const QByteArray suffix = budget > 0 ? " under a budget of 1.5 frames" : "";
        QTest::newRow("untouched frames" + suffix) << QString() << budget;
        QTest::newRow("cropped" + suffix) << crop << budget;
        QTest::newRow("levels" + suffix) << levels << budget;
        QTest::newRow("every step" + suffix) << crop + levels + sharpenAndMasks << budget;
    }
}

void TestLevelTiles::tilesEqualFramesTiledOneByOne()
{
    QFETCH(QString, processing);
    QFETCH(double, budgetFrames);
    const QStringList kinds {QStringLiteral("position"), QStringLiteral("gradient"), QStringLiteral("stripes")};
    const QSize size(640, 480);  // every frame above the pool's smallest counted buffer
    TileFixture run(kinds, size, processing);
    TileFixture oneByOne(kinds, size, processing);
    for (TileFixture* fixture : {&run, &oneByOne}) {
        fixture->setLevels({640, 300, 150});
        fixture->output->setLevelTileSize(128);
        fixture->output->setLevelTileFilename(QStringLiteral("c%c_l%r_%y_%x.jpg"));
    }

    TwPixelBufferPool& pool = TwPixelBufferPool::instance();
    pool.setBudgetBytesForTesting(qint64(budgetFrames * size.width() * size.height() * 4));
    auto runWriter = run.writer();
    runWriter->tileImages(nullptr, true);
    pool.setBudgetBytesForTesting(0);
    QCOMPARE(runWriter->errorString(), QString());

    // The frames one by one: loaded, through crop and levels into a copy, and every level made
    // from that copy, which stays whole until the frame is done.
    auto expectedWriter = oneByOne.writer();
    for (int i = 0; i < kinds.size(); ++i) {
        const TwObjectImagePtr cell = oneByOne.project->image(i, 0, 0, 0);
        QVERIFY(cell);
        std::unique_ptr<TwImage> loaded(TwObjectImage::loadPicture(cell->pictureSource(), nullptr));
        QVERIFY(loaded);
        std::unique_ptr<TwImage> processed(oneByOne.project->applyCropAndLevels(loaded.get(), QRect(), i, 0, 0));
        QVERIFY(processed);
        expectedWriter->addLevels(processed.get(), cell, i, nullptr, nullptr);
    }
    QCOMPARE(expectedWriter->errorString(), QString());

    const QStringList files = filesBelow(oneByOne.outputFolder());
    QCOMPARE(files.size(), 3 * (5 * 4 + 3 * 2 + 2 * 1));
    QCOMPARE(filesBelow(run.outputFolder()), files);
    QCOMPARE(runWriter->writtenFiles.size(), files.size());
    for (const QString& name : files)
        QVERIFY2(ProjectFileTest::readFile(run.outputFolder() + QLatin1Char('/') + name)
                     == ProjectFileTest::readFile(oneByOne.outputFolder() + QLatin1Char('/') + name),
                 qPrintable(name));
}

void TestLevelTiles::pixelBuffersFollowTheBudget_data()
{
    // Frames of 1600 x 1200 (F = 7.68 MB) with levels of 1600, 800 and 400 pixels across. The
    // pool counts every pixel buffer from 1 MB on (frames, crops, the levels of F / 4), idle ones
    // included; the tile buffers, the level of F / 16 and the encoders' memory lie below that
    // and are the stated overhead outside the bound.
    QTest::addColumn<QString>("processing");
    QTest::addColumn<double>("budgetFrames");  // 0: the default tile budget
    QTest::addColumn<double>("boundFrames");   // the bound on the pool's peak, in frames
    // With room: the frame in hand, the next one decoded meanwhile and a level of the frame in
    // hand; never the decoded frame, its crop and the next frame at once.
    QTest::newRow("default budget") << QString() << 0.0 << 2.25;
    QTest::newRow("default budget, cropped")
        << QStringLiteral("<crop><enable>1</enable><xpos>0</xpos><ypos>8</ypos><width>1600</width>"
                          "<height>1184</height></crop>")
        << 0.0 << 2.25;
    // A sharpened widest level is a full-size picture of its own beside the frame it is made
    // from (both kept idle afterwards for the next frame): three frames, and the next level with
    // its sharpened copy.
    QTest::newRow("default budget, sharpened")
        << QStringLiteral("<sharpen><enable>1</enable><amount>60</amount><radius>1.2</radius></sharpen>") << 0.0
        << 3.5;
    // A budget that holds no two frames: the next frame waits until the full-size pixels of
    // the frame in hand are gone.
    QTest::newRow("budget of 1.5 frames") << QString() << 1.5 << 1.5;
    // Levels make the frame's first stage a copy, made while the decoded frame is still there: the
    // two at once are the stated overhead above such a budget.
    QTest::newRow("budget of 1.5 frames, levels")
        << QStringLiteral("<levels><enable>1</enable><gamma>1.3</gamma></levels>") << 1.5 << 2.0;
}

void TestLevelTiles::pixelBuffersFollowTheBudget()
{
    QFETCH(QString, processing);
    QFETCH(double, budgetFrames);
    QFETCH(double, boundFrames);
    const QSize size(1600, 1200);
    const double frameBytes = double(size.width()) * size.height() * 4;
    TileFixture fixture({QStringLiteral("gradient"), QStringLiteral("stripes"), QStringLiteral("gradient"),
                         QStringLiteral("stripes")},
                        size, processing, QStringLiteral("jpg"));
    fixture.setLevels({1600, 800, 400});
    fixture.output->setLevelTileSize(256);
    fixture.output->setLevelTileFilename(QStringLiteral("c%c_l%r_%y_%x.jpg"));

    TwPixelBufferPool& pool = TwPixelBufferPool::instance();
    pool.setBudgetBytesForTesting(qint64(budgetFrames * frameBytes));
    pool.resetStatistics();
    auto writer = fixture.writer();
    writer->tileImages(nullptr, true);
    const TwPixelBufferPool::Statistics statistics = pool.statistics();
    pool.setBudgetBytesForTesting(0);
    QCOMPARE(writer->errorString(), QString());
    QCOMPARE(writer->writtenFiles.size(), 4 * (7 * 5 + 4 * 3 + 2 * 2));

    const double peakFrames = double(statistics.peakBytes) / frameBytes;
    qInfo("pixel buffers at most %.2f frames (bound %.2f)", peakFrames, boundFrames);
    QVERIFY2(peakFrames >= 1.0, qPrintable(QString::number(peakFrames)));
    QVERIFY2(peakFrames <= boundFrames, qPrintable(QString::number(peakFrames)));
    QCOMPARE(statistics.inUseBytes, qint64(0));
}

QTEST_GUILESS_MAIN(TestLevelTiles)
#include "tst_leveltiles.moc"

// The image cell: pictures loaded on demand, the crop orientation, the placeholder of a missing
// picture, the thumbnail and the hotspot mask's name.
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/image/TwImage.h"
#include "spindora/project/TwObjectProject.h"

#include <QPainter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// A picture with a distinct colour in each quadrant, so that every quarter turn is told apart:
// top-left red, top-right green, bottom-left blue, bottom-right white.
QImage quadrants(int width, int height)
{
    // The second half of each side takes the remainder, so the four rectangles cover every pixel
    // of an odd size too: a width of 301 splits into 150 and 151. That matters because a new
    // QImage starts with undefined pixels.
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::green);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, Qt::blue);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::white);
    return image;
}

// True when the two colours differ by at most tolerance in every channel.
bool near(QRgb a, QRgb b, int tolerance = 12)
{
    // Alpha counts as well, so a picture that comes back transparent fails against the opaque
    // qRgb() colours used below.
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance && qAbs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

QString describe(QRgb c)
{
    return QStringLiteral("(%1,%2,%3,%4)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).arg(qAlpha(c));
}

} // namespace

// Qt Test runs init() and cleanup() around every data row, so each row starts with an empty folder
// of its own and builds its own project with makeProject() where it needs one.
class TestObjectImage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pictureLoadsOnDemand();
    void missingPictures_data();
    void missingPictures();
    void orientation_data();
    void orientation();
    void displayImageIsLoadedImage_data();
    void displayImageIsLoadedImage();
    void missingImagePlaceholder_data();
    void missingImagePlaceholder();
    void thumbnailSize_data();
    void thumbnailSize();
    void thumbnailOfMissingPicture();
    void reducedThumbnail_data();
    void reducedThumbnail();
    void hotspotFilename_data();
    void hotspotFilename();
    void cellWithoutProject();

private:
    // Writes a picture below the temporary folder (with Qt's own writer) and returns its path.
    QString savePicture(const QString& name, const QImage& image);
    // A project of images input over the temporary folder, with crop settings.
    void makeProject(int columns, bool cropEnabled = false, int orientation = 0);

    // Declared before the project, so that on destruction the project also goes first; cleanup()
    // keeps the same order.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TwObjectProject> m_project;
};

void TestObjectImage::initTestCase()
{
    // Standard paths point to Qt's test locations from here on, which keeps a run away from the
    // user's real settings and data.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("tst_objectimage"));
}

void TestObjectImage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestObjectImage::cleanup()
{
    // The project is released while the folder its file names refer to still exists.
    m_project.reset();
    if (QTest::currentTestFailed())
        m_dir->setAutoRemove(false);  // keep the evidence
    m_dir.reset();
}

QString TestObjectImage::savePicture(const QString& name, const QImage& image)
{
    const QString path = m_dir->filePath(name);
    // QImage::save() does not create folders, and names such as "pics/a.png" need theirs first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The suffix of the name picks the format. An empty result reports the failure, which callers
    // check with isEmpty().
    if (!image.save(path))
        return QString();
    return path;
}

// Writes the settings as a project file and loads that, so they reach the cells through the
// project's own reader. The crop orientation has an effect only when cropEnabled is set too.
void TestObjectImage::makeProject(int columns, bool cropEnabled, int orientation)
{
    const QString xml =
        QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>%1</columns></input>"
                       "<imageprocessing><crop><enable>%2</enable><orientation>%3</orientation></crop>"
                       "</imageprocessing></object></rotavueconfig>")
            .arg(columns)
            .arg(cropEnabled ? 1 : 0)
            .arg(orientation);
    // The project file lies directly in the temporary folder, so relative picture names resolve
    // against that folder.
    const QString path = m_dir->filePath(QStringLiteral("p.rtvr"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(xml.toUtf8());
    // Closing flushes the text to disk before the project reads it.
    file.close();
    m_project = std::make_unique<TwObjectProject>();
    QCOMPARE(m_project->load(path, nullptr), 0);
}

void TestObjectImage::pictureLoadsOnDemand()
{
    makeProject(2);
    QVERIFY(!savePicture(QStringLiteral("pics/a.png"), quadrants(40, 30)).isEmpty());
    const TwObjectImagePtr cell = m_project->image(0, 0);
    cell->setFileName(QStringLiteral("pics/a.png"));
    QVERIFY(!cell->isEmpty());
    // The cell keeps the relative name it was given and resolves it against the folder of the
    // project file.
    QCOMPARE(cell->absoluteFilename(), m_dir->filePath(QStringLiteral("pics/a.png")));
    // Nothing is known of the picture before it is asked for.
    QCOMPARE(cell->imageWidth(), -1);
    QVERIFY(cell->thumbnail().isNull());
    QVERIFY(cell->timestamp().isNull());

    // loadImage() returns a plain pointer that the caller owns, hence the unique_ptr here and in
    // the other tests.
    std::unique_ptr<TwImage> picture(cell->loadImage(nullptr));
    QVERIFY(picture);
    QCOMPARE(picture->width(), 40);
    QCOMPARE(picture->height(), 30);
    QVERIFY(near(picture->pixel(0, 0), qRgb(255, 0, 0)));
    // Loading records the timestamp, although it leaves the size at -1; the size is filled in by
    // updateThumbnail(), as thumbnailSize() shows.
    QVERIFY(!cell->timestamp().isNull());
    QCOMPARE(cell->imageWidth(), -1);  // loadImage does not touch the size

    // Each call gives the caller a new picture of its own.
    std::unique_ptr<TwImage> again(cell->loadImage(nullptr));
    QVERIFY(again);
    // The first picture is still alive here, so two different addresses really mean two pictures
    // and not one block of memory used again.
    QVERIFY(again.get() != picture.get());
}

void TestObjectImage::missingPictures_data()
{
    QTest::addColumn<QString>("fileName");

    // Each row must end in a null picture: no name, a name without a file, a name that is no file,
    // a file whose content cannot be decoded, and an absolute path of another system.
    QTest::newRow("empty cell") << QString();
    QTest::newRow("file that does not exist") << "pics/none.png";
    QTest::newRow("a folder") << "pics";
    QTest::newRow("not a picture") << "pics/text.png";
    QTest::newRow("drive letter of the other system") << "C:\\pics\\a.png";
}

void TestObjectImage::missingPictures()
{
    QFETCH(QString, fileName);

    makeProject(2);
    QVERIFY(!savePicture(QStringLiteral("pics/a.png"), quadrants(40, 30)).isEmpty());
    // A file of the drive-letter name's relative reading exists, and must still not be used.
    QVERIFY(!savePicture(QStringLiteral("C:/pics/a.png"), quadrants(40, 30)).isEmpty());
    // The suffix says PNG, so only the content can give the file away.
    QFile text(m_dir->filePath(QStringLiteral("pics/text.png")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("this is not a picture");
    text.close();

    // The cell at column 1 is used and column 0 stays empty. There is then no first picture to
    // take a size from, which is why the placeholder below has its default 512 x 512.
    const TwObjectImagePtr cell = m_project->image(1, 0);
    cell->setFileName(fileName);
    QVERIFY(!cell->loadImage(nullptr));
    QVERIFY(!cell->loadHotspotImage(nullptr));
    // Callers show the placeholder instead.
    std::unique_ptr<TwImage> placeholder(cell->createMissingImage(nullptr));
    QVERIFY(placeholder);
    QCOMPARE(placeholder->width(), 512);
    QCOMPARE(placeholder->height(), 512);
}

void TestObjectImage::orientation_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("turns");  // clockwise quarter turns expected

    // Angles are reduced to a full turn: -90 + 360 = 270 gives three quarter turns, 450 - 360 = 90
    // gives one. An angle that is no multiple of 90 gives none.
    QTest::newRow("none") << true << 0 << 0;
    QTest::newRow("90") << true << 90 << 1;
    QTest::newRow("180") << true << 180 << 2;
    QTest::newRow("270") << true << 270 << 3;
    QTest::newRow("-90 is 270") << true << -90 << 3;
    QTest::newRow("450 is 90") << true << 450 << 1;
    QTest::newRow("-360 is none") << true << -360 << 0;
    QTest::newRow("45 is not turned") << true << 45 << 0;
    QTest::newRow("crop disabled ignores it") << false << 270 << 0;
}

void TestObjectImage::orientation()
{
    QFETCH(bool, enabled);
    QFETCH(int, orientation);
    QFETCH(int, turns);

    makeProject(1, enabled, orientation);
    QVERIFY(!savePicture(QStringLiteral("a.png"), quadrants(40, 30)).isEmpty());
    const TwObjectImagePtr cell = m_project->image(0, 0);
    cell->setFileName(QStringLiteral("a.png"));
    std::unique_ptr<TwImage> picture(cell->loadImage(nullptr));
    QVERIFY(picture);
    // An odd number of quarter turns swaps the sides, so 40 x 30 becomes 30 x 40.
    QCOMPARE(picture->width(), turns % 2 ? 30 : 40);
    QCOMPARE(picture->height(), turns % 2 ? 40 : 30);

    // The colour in the top-left corner after turning clockwise.
    const QRgb topLeft[4] = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(255, 255, 255), qRgb(0, 255, 0)};
    // One clockwise turn brings the blue bottom-left corner to the top left and the red top-left
    // corner to the top right. Checking both corners also tells a turn from a mirrored picture,
    // since no turn gives green on the left with red on the right.
    const QRgb topRight[4] = {qRgb(0, 255, 0), qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    QVERIFY2(near(picture->pixel(0, 0), topLeft[turns]), qPrintable(describe(picture->pixel(0, 0))));
    QVERIFY2(near(picture->pixel(picture->width() - 1, 0), topRight[turns]),
             qPrintable(describe(picture->pixel(picture->width() - 1, 0))));

    bool valid = false;
    // quarterTurns() looks at the angle alone and knows nothing of the crop switch. In the
    // disabled row the picture has 0 turns but 270 still counts as 3, so there the check is only
    // that the result is the same with and without the valid argument.
    QCOMPARE(TwObjectImage::quarterTurns(orientation, &valid), enabled ? turns : TwObjectImage::quarterTurns(orientation));
    // 45 yields 0 turns just as 0 does; valid is what tells the two apart.
    QCOMPARE(valid, orientation % 90 == 0);
}

// A picture whose every pixel differs from its neighbours in all three channels, so that a
// swapped channel or a shifted row shows.
QImage gradient(int width, int height)
{
    // Red and blue depend on column and row, green on the row alone: pixel (0,0) is (0,40,90),
    // (1,0) is (7,40,93) and (0,1) is (1,45,101).
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // Format_RGB32 stores one 32-bit value for each pixel, which allows a row to be written as
        // an array of QRgb.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 7 + y) & 255, (y * 5 + 40) & 255, (x * 3 + y * 11 + 90) & 255);
    }
    return image;
}

void TestObjectImage::displayImageIsLoadedImage_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("format");  // written as; empty: a JPEG cut in half
    QTest::addColumn<int>("orientation");
    // What the caller hands over for reuse: nothing, a picture of the right size held by nobody
    // else, the same with a second holder, or one that is a single column too narrow.
    QTest::addColumn<QString>("reuse");      // "none", "fits", "shared", "other size"

    QTest::newRow("jpeg") << "a.jpg" << QByteArray("JPEG") << 0 << "none";
    QTest::newRow("jpeg into the picture left") << "a.jpg" << QByteArray("JPEG") << 0 << "fits";
    QTest::newRow("jpeg, the picture left is held elsewhere") << "a.jpg" << QByteArray("JPEG") << 0 << "shared";
    QTest::newRow("jpeg, the picture left is smaller") << "a.jpg" << QByteArray("JPEG") << 0 << "other size";
    // JPEG data under a PNG name must still load, so the decoder has to be chosen by content and
    // not by suffix.
    QTest::newRow("jpeg named png") << "a.png" << QByteArray("JPEG") << 0 << "fits";
    QTest::newRow("jpeg turned") << "a.jpg" << QByteArray("JPEG") << 90 << "fits";
    QTest::newRow("png") << "a.png" << QByteArray("PNG") << 0 << "fits";
    QTest::newRow("jpeg cut in half") << "a.jpg" << QByteArray() << 0 << "fits";
    QTest::newRow("missing file") << "none.jpg" << QByteArray("none") << 0 << "fits";
}

// The screen's picture of a cell equals the loaded picture converted for the screen, whichever way
// it was decoded, and a picture handed for reuse is filled only where nobody else holds it.
void TestObjectImage::displayImageIsLoadedImage()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, format);
    QFETCH(int, orientation);
    QFETCH(QString, reuse);

    // The crop is switched on only for the turned row, as a disabled crop would ignore the
    // orientation.
    makeProject(1, orientation != 0, orientation);
    // An odd size: rows beyond a multiple of the decoder's block and band sizes.
    const QImage written = gradient(301, 277);
    const QString path = m_dir->filePath(fileName);
    if (format != "none") {
        // JPEG loss does no harm here: the displayed picture is compared with the loaded one,
        // never with the pixels written.
        QVERIFY(written.save(path, format.isEmpty() ? "JPEG" : format.constData(), 90));
        if (format.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Half the file keeps its header but lacks the rest of its data. Such a picture must
            // be refused, not shown in part.
            QVERIFY(file.resize(file.size() / 2));
        }
    }
    const TwObjectImagePtr cell = m_project->image(0, 0);
    cell->setFileName(fileName);

    std::unique_ptr<TwImage> loaded(cell->loadImage(nullptr));
    const QImage expected = loaded ? loaded->toQImage() : QImage();
    // Checks the reference itself first. Without this, two null pictures would agree and a row
    // with a good file could pass without testing anything.
    QCOMPARE(expected.isNull(), format.isEmpty() || format == "none");

    // The size that fits is the one after turning, so 301 x 277 becomes 277 x 301 when an
    // orientation is set.
    const QSize left = reuse == QLatin1String("other size") ? QSize(300, 277)
                       : orientation ? QSize(277, 301) : QSize(301, 277);
    QImage given;
    if (reuse != QLatin1String("none")) {
        given = QImage(left, QImage::Format_ARGB32);
        // A known colour, by which the holder's pixels can be recognised afterwards.
        given.fill(0xff123456u);
    }
    // Copying a QImage shares its pixels, so in the "shared" row holder and given point to the
    // same memory.
    const QImage holder = reuse == QLatin1String("shared") ? given : QImage();
    // constBits() reads the address without detaching; bits() would copy shared pixels and change
    // what is being tested.
    const uchar* const givenBits = given.constBits();
    // The move gives up this function's own hold on the picture. Without it, given would count as
    // another holder and even the "fits" row could not be filled in place.
    const QImage shown = cell->loadDisplayImage(nullptr, std::move(given));

    QCOMPARE(shown.isNull(), expected.isNull());
    if (!expected.isNull()) {
        QCOMPARE(shown.format(), expected.format());
        QCOMPARE(shown.size(), expected.size());
        QVERIFY(shown == expected);
    }
    // The same memory is demanded only for an upright .jpg that fits. The turned row and the files
    // named .png have to match in their pixels only.
    if (reuse == QLatin1String("fits") && !shown.isNull() && fileName.endsWith(QLatin1String(".jpg")) && !orientation)
        QCOMPARE(shown.constBits(), givenBits);  // decoded into the memory handed in
    if (!holder.isNull()) {
        // The result must lie in other memory, and the first and last pixel of the held 301 x 277
        // picture must keep their fill colour.
        QVERIFY(shown.constBits() != holder.constBits());
        QCOMPARE(holder.pixel(0, 0), 0xff123456u);
        QCOMPARE(holder.pixel(300, 276), 0xff123456u);
    }
}

void TestObjectImage::missingImagePlaceholder_data()
{
    QTest::addColumn<int>("width");   // of the first picture; 0: there is none
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("sixteenBit");

    QTest::newRow("no first picture") << 0 << 0 << false;
    QTest::newRow("1000 x 700") << 1000 << 700 << false;
    QTest::newRow("small 16-bit") << 300 << 200 << true;
}

void TestObjectImage::missingImagePlaceholder()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, sixteenBit);

    makeProject(3);
    // A width of 0 leaves the first cell empty, which selects the 512 x 512 default.
    if (width > 0) {
        QImage first = quadrants(width, height);
        // Qt writes a Format_RGBA64 image as a PNG with 16 bits per channel, so the placeholder is
        // expected to have 2 bytes per channel.
        if (sixteenBit)
            first = first.convertToFormat(QImage::Format_RGBA64);
        QVERIFY(!savePicture(QStringLiteral("first.png"), first).isEmpty());
        m_project->image(0, 0)->setFileName(QStringLiteral("first.png"));
    }
    const TwObjectImagePtr cell = m_project->image(2, 0);
    cell->setFileName(QStringLiteral("gone.png"));
    std::unique_ptr<TwImage> placeholder(cell->createMissingImage(nullptr));
    QVERIFY(placeholder);
    // The placeholder takes its size and depth from the picture in the first cell, so that it fits
    // in with the others.
    const int w = width > 0 ? width : 512;
    const int h = height > 0 ? height : 512;
    QCOMPARE(placeholder->width(), w);
    QCOMPARE(placeholder->height(), h);
    QCOMPARE(placeholder->bytesPerChannel(), sixteenBit ? 2 : 1);

    // The tile repeats every 512 pixels from the top-left corner, cut at the edges.
    const QImage tile = QImage(QStringLiteral(":/images/noimage.jpg")).convertToFormat(QImage::Format_ARGB32);
    // Also proves that the resource was found: a missing one would give a null image of size 0 x
    // 0.
    QCOMPARE(tile.size(), QSize(512, 512));
    // In the 1000 x 700 row the last pixel (999,699) lies in the second tile both ways and maps to
    // tile pixel (487,187).
    const QList<QPoint> probes = {{0, 0}, {100, 37}, {511, 511}, {w - 1, h - 1}, {w / 2, h / 3}};
    for (const QPoint& p : probes) {
        // Some probes lie outside a small placeholder, such as (511,511) in the 300 x 200 one.
        if (p.x() >= w || p.y() >= h)
            continue;
        const QRgb expected = tile.pixel(p.x() % 512, p.y() % 512);
        QVERIFY2(near(placeholder->pixel(p.x(), p.y()), expected, 2),
                 qPrintable(QStringLiteral("at %1,%2: %3 instead of %4")
                                .arg(p.x())
                                .arg(p.y())
                                .arg(describe(placeholder->pixel(p.x(), p.y())), describe(expected))));
    }
    // Columns 7 and 519 come from the same tile pixel, so they must be exactly equal and no
    // tolerance is needed.
    if (w > 512)
        QCOMPARE(placeholder->pixel(512 + 7, 3), placeholder->pixel(7, 3));
}

void TestObjectImage::thumbnailSize_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("size");
    QTest::addColumn<QSize>("thumbnail");

    // The longer side becomes the thumbnail size and the other follows in proportion: 300 * 256 /
    // 400 = 192. Small pictures are scaled up by the same rule, 40 x 30 to 64 x 48.
    QTest::newRow("landscape") << QSize(400, 300) << 256 << QSize(256, 192);
    QTest::newRow("portrait") << QSize(300, 400) << 256 << QSize(192, 256);
    QTest::newRow("square") << QSize(300, 300) << 256 << QSize(256, 256);
    QTest::newRow("smaller than the thumbnail") << QSize(40, 30) << 64 << QSize(64, 48);
    QTest::newRow("size 0 gives one pixel") << QSize(40, 30) << 0 << QSize(1, 1);
}

void TestObjectImage::thumbnailSize()
{
    QFETCH(QSize, picture);
    QFETCH(int, size);
    QFETCH(QSize, thumbnail);

    makeProject(1);
    m_project->setThumbnailSize(size);
    QVERIFY(!savePicture(QStringLiteral("a.png"), quadrants(picture.width(), picture.height())).isEmpty());
    const TwObjectImagePtr cell = m_project->image(0, 0);
    cell->setFileName(QStringLiteral("a.png"));
    // Any bytes will do, since the test only checks that updateThumbnail() empties all three
    // caches.
    cell->setCachedJpeg("jpeg");
    cell->setCachedPng("png");
    cell->setCachedPreview("preview");

    // The spies have to be connected before the update, or they would miss its signals. One update
    // must give one signal from the cell and one from the project.
    QSignalSpy newThumbnail(cell.data(), &TwObjectImage::newThumbnail);
    QSignalSpy updated(m_project.get(), &TwObjectProject::imagesUpdated);
    cell->updateThumbnail(nullptr);
    QCOMPARE(newThumbnail.count(), 1);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(cell->imageWidth(), picture.width());
    QCOMPARE(cell->imageHeight(), picture.height());
    QCOMPARE(cell->thumbnail().size(), thumbnail);
    // Every encoding of the old picture goes, the PNG one too: a PNG output must not export it.
    QCOMPARE(cell->cachedJpeg(), QByteArray());
    QCOMPARE(cell->cachedPreview(), QByteArray());
    QCOMPARE(cell->cachedPng(), QByteArray());

    // A single pixel has no quadrants, and width() - 3 would be negative.
    if (size > 0) {
        // The quadrants are still where they were, averaged down.
        const QImage t = cell->thumbnail();
        QVERIFY2(near(t.pixel(2, 2), qRgb(255, 0, 0)), qPrintable(describe(t.pixel(2, 2))));
        QVERIFY2(near(t.pixel(t.width() - 3, 2), qRgb(0, 255, 0)), qPrintable(describe(t.pixel(t.width() - 3, 2))));
        QVERIFY(near(t.pixel(2, t.height() - 3), qRgb(0, 0, 255)));
        QVERIFY(near(t.pixel(t.width() - 3, t.height() - 3), qRgb(255, 255, 255)));
    }
}

void TestObjectImage::reducedThumbnail_data()
{
    QTest::addColumn<QRect>("crop");  // null: no crop
    // The mean channel difference (of 255) at most; 0: equal pictures. The picture is all hard
    // edges, and its colour is stored at half resolution (quality 75, 4:2:0): a reduced decode
    // spreads a colour edge over one more reduced pixel (a third of a thumbnail pixel at 1/8).
    QTest::addColumn<double>("meanBound");

    // The crop corner limits the scale at which it still falls on a whole reduced pixel: 400 and
    // 200 divide by 8, -300 only by 4 (-300 / 8 = -37.5), and 401 and 203 not even by 2.
    QTest::newRow("whole picture, decoded at 1/8") << QRect() << 4.5;
    QTest::newRow("crop inside, decoded at 1/8") << QRect(400, 200, 2400, 1600) << 6.5;
    QTest::newRow("crop leaving the picture, decoded at 1/4") << QRect(-300, 1000, 2400, 2400) << 2.0;
    QTest::newRow("crop at an odd corner: whole picture, equal") << QRect(401, 203, 2400, 1600) << 0.0;
}

void TestObjectImage::reducedThumbnail()
{
    // A JPEG picture's thumbnail comes from a reduced decode; it stays close to the thumbnail of
    // the whole decoded picture (the same pixels as a PNG file), and the cell keeps the picture's
    // full size.
    QFETCH(QRect, crop);
    QFETCH(double, meanBound);

    makeProject(2, !crop.isNull());
    m_project->setThumbnailSize(128);
    if (!crop.isNull()) {
        // makeProject() writes no crop rectangle, so it is set in the loaded configuration, before
        // either thumbnail is made.
        RtvConfigObjectCrop* node = m_project->configuration()->imageprocessing->crop;
        node->setXpos(crop.x());
        node->setYpos(crop.y());
        node->setWidth(crop.width());
        node->setHeight(crop.height());
        node->setBgColor(QColor(0x33, 0x66, 0x99));
    }
    QImage picture = quadrants(3200, 2400);
    {
        // The inner block ends the painter before the picture is saved.
        QPainter painter(&picture);
        painter.setPen(QPen(Qt::black, 9));
        // Radii run from 100 to 1150, so the circles add edges in all directions and stay inside
        // the 1200 pixels above and below the centre.
        for (int r = 100; r < 1200; r += 150)
            painter.drawEllipse(QPoint(1600, 1200), r, r);
    }
    const QString jpegPath = savePicture(QStringLiteral("a.jpg"), picture);
    QVERIFY(!jpegPath.isEmpty());
    TwImage decoded;
    QVERIFY(decoded.load(jpegPath, nullptr));
    // The PNG is made from the decoded JPEG, not from the drawing. Compression loss is then the
    // same in both files, and what remains is the effect of the reduced decode.
    QVERIFY(!savePicture(QStringLiteral("a.png"), decoded.toQImage()).isEmpty());

    // Both cells belong to one project, so they share the thumbnail size and the crop.
    const TwObjectImagePtr reduced = m_project->image(0, 0);
    const TwObjectImagePtr whole = m_project->image(1, 0);
    reduced->setFileName(QStringLiteral("a.jpg"));
    whole->setFileName(QStringLiteral("a.png"));
    reduced->updateThumbnail(nullptr);
    whole->updateThumbnail(nullptr);
    // The size reported is that of the whole file, neither the reduced decode nor the crop.
    QCOMPARE(reduced->imageWidth(), 3200);
    QCOMPARE(reduced->imageHeight(), 2400);
    const QImage a = reduced->thumbnail();
    const QImage b = whole->thumbnail();
    QVERIFY(!a.isNull());
    // The loop below runs over the size of the first thumbnail and reads both, so they must match.
    QCOMPARE(a.size(), b.size());
    qint64 sum = 0;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                sum += qAbs(d);
                largest = std::max(largest, qAbs(d));
            }
        }
    }
    // Averages over three channels for each pixel; without a crop the thumbnail is 128 x 96, which
    // makes 36864 values.
    const double mean = double(sum) / (3.0 * a.width() * a.height());
    qInfo("mean difference %.3f, largest %d", mean, largest);
    // A bound of 0 asks for identical thumbnails. The other rows also require a difference above
    // 0, because identical thumbnails would mean that no reduced decode took place.
    if (meanBound == 0.0)
        QCOMPARE(a, b);
    else
        QVERIFY2(mean > 0.0 && mean <= meanBound, qPrintable(QString::number(mean)));
}

void TestObjectImage::thumbnailOfMissingPicture()
{
    makeProject(1);
    QVERIFY(!savePicture(QStringLiteral("a.png"), quadrants(40, 30)).isEmpty());
    const TwObjectImagePtr cell = m_project->image(0, 0);
    cell->setFileName(QStringLiteral("a.png"));
    // The first update must succeed, so that there is a thumbnail and a size for the second one to
    // clear.
    cell->updateThumbnail(nullptr);
    QVERIFY(!cell->thumbnail().isNull());
    cell->setCachedJpeg("jpeg");

    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("a.png"))));
    // Created after the first update, so it counts only what the failed one emits.
    QSignalSpy newThumbnail(cell.data(), &TwObjectImage::newThumbnail);
    cell->updateThumbnail(nullptr);
    // A failed update sends no newThumbnail signal, yet it still drops the old thumbnail, the size
    // and the cached JPEG, so nothing of the deleted picture lingers.
    QCOMPARE(newThumbnail.count(), 0);
    QVERIFY(cell->thumbnail().isNull());
    QCOMPARE(cell->imageWidth(), -1);
    QCOMPARE(cell->imageHeight(), -1);
    QCOMPARE(cell->cachedJpeg(), QByteArray());
}

void TestObjectImage::hotspotFilename_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("hotspot");  // relative to the temporary folder

    // The last suffix is replaced by "_hs.png" whatever the picture's own format is; in "a.b.tif"
    // the earlier dot stays part of the name.
    QTest::newRow("beside the picture") << "shots/img_0_5.jpg" << "shots/img_0_5_hs.png";
    QTest::newRow("only the last suffix goes") << "shots/a.b.tif" << "shots/a.b_hs.png";
}

void TestObjectImage::hotspotFilename()
{
    QFETCH(QString, fileName);
    QFETCH(QString, hotspot);

    makeProject(1);
    const TwObjectImagePtr cell = m_project->image(0, 0);
    cell->setFileName(fileName);
    QCOMPARE(cell->hotspotFilename(), m_dir->filePath(hotspot));

    // The mask loads when it is there.
    QVERIFY(!cell->loadHotspotImage(nullptr));
    // The picture itself is never written, so the mask has to load without it. The null result
    // just before must not be remembered either.
    QVERIFY(!savePicture(hotspot, quadrants(8, 6)).isEmpty());
    std::unique_ptr<TwImage> mask(cell->loadHotspotImage(nullptr));
    QVERIFY(mask);
    QCOMPARE(mask->width(), 8);
}

void TestObjectImage::cellWithoutProject()
{
    // Declared outside the block, so this pointer keeps the cell alive after the project is
    // destroyed.
    TwObjectImagePtr cell;
    {
        TwObjectProject project;
        QVERIFY(project.setDimensions(2, 1, 1, 1));
        cell = project.image(1, 0);
        cell->setFileName(QStringLiteral("/somewhere/a.jpg"));
        QCOMPARE(cell->column(), 1);
    }
    // The cell outlives its project, which let it go.
    QCOMPARE(cell->project(), nullptr);
    QCOMPARE(cell->column(), -1);
    QCOMPARE(cell->row(), -1);
    QCOMPARE(cell->state(), -1);
    // Even an absolute name resolves to nothing once the project is gone, so loadImage() returns
    // null.
    QCOMPARE(cell->absoluteFilename(), QString());
    QVERIFY(!cell->loadImage(nullptr));
    // Must simply return: there is no project left to ask for a size or to notify.
    cell->updateThumbnail(nullptr);
    std::unique_ptr<TwImage> placeholder(cell->createMissingImage(nullptr));
    // Without a project there is no first cell to take a size from, so the default applies.
    QCOMPARE(placeholder->width(), 512);
}

// Supplies main() with the application object. The class is declared in a source file and not in a
// header, so the moc output has to be included after it.
QTEST_MAIN(TestObjectImage)
#include "tst_objectimage.moc"

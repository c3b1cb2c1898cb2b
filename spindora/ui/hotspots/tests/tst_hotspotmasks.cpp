// The area mask files: written as 8-bit palette PNG with the Macintosh system palette and pixel =
// index (read back by pngcheck and by a PNG reader in Python we did not write with the toolkit),
// the save and no-save rules, masks of another size, a failed write keeping the old mask, and
// clearing one index from every mask of a project.
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/core/TwProgress.h"
#include "spindora/ui/hotspots/HotspotMasks.h"
#include "spindora/ui/hotspots/HotspotPainter.h"

#include "ToolTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>

namespace {

// Reads a PNG with Python's zlib alone and prints "colortype bitdepth", the palette as hex
// RRGGBB words, then the pixel rows as numbers: a reader that shares nothing with the toolkit.
const char* kPngReader = R"PY(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, chunks = 8, {}
idat = b''
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    pos += 12 + length
    if kind == b'IDAT':
        idat += body
    else:
        chunks[kind] = body
width, height, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', chunks[b'IHDR'])
print(ctype, depth)
plte = chunks.get(b'PLTE', b'')
print(' '.join(plte[i:i + 3].hex() for i in range(0, len(plte), 3)))
raw, rows, prev, bpp = zlib.decompress(idat), [], bytearray(width), 1
for y in range(height):
    f = raw[y * (width + 1)]
    line = bytearray(raw[y * (width + 1) + 1:(y + 1) * (width + 1)])
    for x in range(width):
        a = line[x - bpp] if x >= bpp else 0
        b = prev[x]
        c = prev[x - bpp] if x >= bpp else 0
        if f == 1: line[x] = (line[x] + a) & 255
        elif f == 2: line[x] = (line[x] + b) & 255
        elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(' '.join(str(v) for v in line))
    prev = line
print('\n'.join(rows))
)PY";

// The Macintosh system palette written out from its description, independently of the code.
QStringList expectedPalette()
{
    QStringList colours;
    const int cube[] = {255, 204, 153, 102, 51, 0};
    for (int r : cube)
        for (int g : cube)
            for (int b : cube)
                colours << QString::asprintf("%02x%02x%02x", r, g, b);
    colours.removeLast();
    const int ramp[] = {238, 221, 187, 170, 136, 119, 85, 68, 34, 17};
    for (const char* pattern : {"%02x0000", "00%02x00", "0000%02x"})
        for (int v : ramp)
            colours << QString::asprintf(pattern, v);
    for (int v : ramp)
        colours << QString::asprintf("%02x%02x%02x", v, v, v);
    colours << QStringLiteral("000000");
    return colours;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A mask of width x height whose pixel (x, y) holds index(x, y); -1 leaves it unpainted.
QImage makeMask(int width, int height, const std::function<int(int, int)>& index)
{
    QImage mask = HotspotPainter::blankMask(QSize(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (index(x, y) >= 0)
                mask.setPixel(x, y, HotspotMasks::maskPixel(index(x, y)));
    return mask;
}

// Keeps the process's file-size limit at bytes while it lives; writes past it fail (EFBIG)
// instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_active = getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_active = m_active && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_active)
            setrlimit(RLIMIT_FSIZE, &m_previous);
        if (m_handler != SIG_ERR)
            std::signal(SIGXFSZ, m_handler);
    }
    bool active() const { return m_active; }

private:
    rlimit m_previous {};
    void (*m_handler)(int) = SIG_ERR;
    bool m_active = false;
};

// A project of count cells in one row whose pictures are "cell<i>.png" in folder (not written:
// the masks alone are read here).
std::unique_ptr<TwObjectProject> makeProject(const QString& folder, int count)
{
    auto project = std::make_unique<TwObjectProject>();
    if (!project->setDimensions(count, 1, 1, 1))
        return nullptr;
    for (int i = 0; i < count; ++i)
        project->imageAt(i)->setFileName(QStringLiteral("%1/cell%2.png").arg(folder).arg(i));
    return project;
}

// Counts what a long operation reports.
class RecordingProgress : public TwProgress {
public:
    void setValue(int value) override
    {
        TwProgress::setValue(value);
        values << value;
    }
    QList<int> values;
};

} // namespace

class TestHotspotMasks : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void writtenAsMacPaletteIndices_data();
    void writtenAsMacPaletteIndices();
    void saveAndNoSaveRules_data();
    void saveAndNoSaveRules();
    void foreignMaskMappedByColour();
    void maskOfAnotherSizeIsNotUsedNorOverwritten();
    void failedWriteKeepsOldMask();
    void clearIndexFromEveryMask();
    void keptIndexedMaskChangesNothing_data();
    void keptIndexedMaskChangesNothing();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestHotspotMasks::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestHotspotMasks::cleanup()
{
    // The evidence stays when a test failed.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    if (QTest::currentTestFailed())
        qWarning("kept %s", qPrintable(m_dir->path()));
    m_dir.reset();
}

void TestHotspotMasks::writtenAsMacPaletteIndices_data()
{
    QTest::addColumn<QImage>("mask");
    QTest::newRow("every index once") << makeMask(256, 2, [](int x, int y) { return y == 0 ? x : 255 - x; });
    QTest::newRow("a region of 7 on unpainted ground") << makeMask(9, 5, [](int x, int y) { return x > 2 && y > 1 ? 7 : -1; });
    QTest::newRow("all erased") << makeMask(4, 3, [](int, int) { return 0; });
}

// The file is an 8-bit palette PNG (colour type 3) with the 256 colours of the Macintosh system
// palette in order and the index as pixel value; loading it gives the mask back, every pixel
// now painted.
void TestHotspotMasks::writtenAsMacPaletteIndices()
{
    QFETCH(QImage, mask);
    if (!ToolTest::has(QStringLiteral("python3")))
        QSKIP("python3 is not installed");
    auto project = makeProject(m_dir->path(), 1);
    QVERIFY(project);
    const TwObjectImagePtr cell = project->imageAt(0);
    const QString file = cell->hotspotFilename();
    QCOMPARE(file, m_dir->filePath(QStringLiteral("cell0_hs.png")));
    QString error;
    QCOMPARE(HotspotMasks::saveMask(mask, file, &error), HotspotMasks::SaveResult::Written);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    if (ToolTest::has(QStringLiteral("pngcheck"))) {
        QCOMPARE(ToolTest::run(QStringLiteral("pngcheck"), {file}), 0);
    } else {
        WARN_WITHOUT_TOOL("pngcheck is not installed: the mask is not checked by it");
    }
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kPngReader), file});
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    const QStringList lines = QString::fromLatin1(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2 + mask.height());
    QCOMPARE(lines.at(0), QStringLiteral("3 8"));
    QCOMPARE(lines.at(1).split(QLatin1Char(' ')), expectedPalette());
    for (int y = 0; y < mask.height(); ++y) {
        QStringList expected;
        for (int x = 0; x < mask.width(); ++x)
            expected << QString::number(qRed(mask.pixel(x, y)));
        QCOMPARE(lines.at(2 + y), expected.join(QLatin1Char(' ')));
    }

    HotspotMasks::LoadResult result = HotspotMasks::LoadResult::NoMask;
    const QImage loaded = HotspotMasks::loadMask(cell.data(), mask.size(), nullptr, &result);
    QCOMPARE(result, HotspotMasks::LoadResult::Loaded);
    QCOMPARE(loaded.format(), QImage::Format_ARGB32);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            QCOMPARE(loaded.pixel(x, y), HotspotMasks::maskPixel(qRed(mask.pixel(x, y))));
    // The painter's mask memory of the picture left, filled in place for the next picture.
    QImage buffer = HotspotPainter::blankMask(mask.size());
    const uchar* bits = buffer.constBits();
    const QImage again = HotspotMasks::loadMask(cell.data(), mask.size(), nullptr, &result, std::move(buffer));
    QCOMPARE(again.constBits(), bits);
    QCOMPARE(again, loaded);
}

// A mask never painted writes nothing and leaves an old file byte for byte; one erased to 0
// replaces it.
void TestHotspotMasks::saveAndNoSaveRules_data()
{
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<QImage>("mask");
    QTest::addColumn<bool>("written");
    const QImage blank = HotspotPainter::blankMask(QSize(6, 4));
    const QImage erased = makeMask(6, 4, [](int, int) { return 0; });
    QTest::newRow("never painted, no file: none written") << false << blank << false;
    QTest::newRow("never painted, old file: kept") << true << blank << false;
    QTest::newRow("erased, old file: replaced") << true << erased << true;
    QTest::newRow("one pixel, no file: written") << false << makeMask(6, 4, [](int x, int y) { return x == 5 && y == 3 ? 9 : -1; }) << true;
}

void TestHotspotMasks::saveAndNoSaveRules()
{
    QFETCH(bool, oldFile);
    QFETCH(QImage, mask);
    QFETCH(bool, written);
    const QString file = m_dir->filePath(QStringLiteral("a_hs.png"));
    const QImage old = HotspotMasks::toIndexed(makeMask(6, 4, [](int, int) { return 3; }));
    if (oldFile)
        QVERIFY(old.save(file));
    const QByteArray before = readBytes(file);
    QCOMPARE(HotspotMasks::saveMask(mask, file),
             written ? HotspotMasks::SaveResult::Written : HotspotMasks::SaveResult::NotPainted);
    QCOMPARE(QFileInfo::exists(file), oldFile || written);
    if (!written) {
        QCOMPARE(readBytes(file), before);
    } else {
        const QImage back = HotspotMasks::readIndexedMask(file);
        QCOMPARE(back.pixelIndex(5, 3), qRed(mask.pixel(5, 3)));
        QCOMPARE(back.pixelIndex(0, 0), 0);
    }
}

// A mask drawn by another program in full colour: each colour becomes the palette index of that
// colour.
void TestHotspotMasks::foreignMaskMappedByColour()
{
    QImage foreign(3, 1, QImage::Format_RGB32);
    foreign.setPixel(0, 0, qRgb(255, 255, 255)); // index 0
    foreign.setPixel(1, 0, qRgb(255, 255, 204)); // index 1
    foreign.setPixel(2, 0, qRgb(0, 0, 0));       // index 255
    const QString file = m_dir->filePath(QStringLiteral("f_hs.png"));
    QVERIFY(foreign.save(file));
    const QImage indexed = HotspotMasks::readIndexedMask(file);
    QCOMPARE(indexed.format(), QImage::Format_Indexed8);
    QCOMPARE(indexed.pixelIndex(0, 0), 0);
    QCOMPARE(indexed.pixelIndex(1, 0), 1);
    QCOMPARE(indexed.pixelIndex(2, 0), 255);
    QString error;
    QVERIFY(HotspotMasks::readIndexedMask(m_dir->filePath(QStringLiteral("missing_hs.png")), &error).isNull());
    QVERIFY(!error.isEmpty());
    QVERIFY(writeBytes(m_dir->filePath(QStringLiteral("junk_hs.png")), "not a picture"));
    QVERIFY(HotspotMasks::readIndexedMask(m_dir->filePath(QStringLiteral("junk_hs.png"))).isNull());
}

// A mask file of another size than its picture is not shown and stays as it is unless the user
// paints; then the painted mask replaces it.
void TestHotspotMasks::maskOfAnotherSizeIsNotUsedNorOverwritten()
{
    auto project = makeProject(m_dir->path(), 1);
    QVERIFY(project);
    const TwObjectImagePtr cell = project->imageAt(0);
    const QString file = cell->hotspotFilename();
    QVERIFY(HotspotMasks::toIndexed(makeMask(8, 8, [](int, int) { return 4; })).save(file));
    const QByteArray before = readBytes(file);

    HotspotMasks::LoadResult result = HotspotMasks::LoadResult::Loaded;
    QImage mask = HotspotMasks::loadMask(cell.data(), QSize(10, 6), nullptr, &result);
    QCOMPARE(result, HotspotMasks::LoadResult::WrongSize);
    QCOMPARE(mask.size(), QSize(10, 6));
    QVERIFY(!HotspotMasks::isPainted(mask));
    QCOMPARE(HotspotMasks::saveMask(mask, file), HotspotMasks::SaveResult::NotPainted);
    QCOMPARE(readBytes(file), before);

    mask.setPixel(2, 2, HotspotMasks::maskPixel(6));
    QCOMPARE(HotspotMasks::saveMask(mask, file), HotspotMasks::SaveResult::Written);
    const QImage now = HotspotMasks::readIndexedMask(file);
    QCOMPARE(now.size(), QSize(10, 6));
    QCOMPARE(now.pixelIndex(2, 2), 6);

    // A damaged mask file is not used either, and stays until painted over.
    QVERIFY(writeBytes(file, QByteArray("\x89PNG\r\n\x1a\n damaged", 17)));
    mask = HotspotMasks::loadMask(cell.data(), QSize(10, 6), nullptr, &result);
    QVERIFY(result == HotspotMasks::LoadResult::Unreadable || result == HotspotMasks::LoadResult::WrongSize);
    QVERIFY(!HotspotMasks::isPainted(mask));
    // No mask at all.
    QVERIFY(QFile::remove(file));
    mask = HotspotMasks::loadMask(cell.data(), QSize(10, 6), nullptr, &result);
    QCOMPARE(result, HotspotMasks::LoadResult::NoMask);
    QCOMPARE(mask.size(), QSize(10, 6));
}

// A write that fails half way (the file-size limit, as a full disk would) reports the failure and
// leaves the old mask as it was, with no temporary file left beside it.
void TestHotspotMasks::failedWriteKeepsOldMask()
{
    const QString file = m_dir->filePath(QStringLiteral("big_hs.png"));
    QVERIFY(HotspotMasks::toIndexed(makeMask(4, 4, [](int, int) { return 2; })).save(file));
    const QByteArray before = readBytes(file);
    // Noise compresses badly, so the new file is far above the limit.
    quint32 seed = 1;
    const QImage noisy = makeMask(400, 400, [&seed](int, int) { seed = seed * 1664525u + 1013904223u; return int(seed >> 24); });
    QString error;
    {
        FileSizeLimit limit(4096);
        if (!limit.active())
            QSKIP("the file-size limit cannot be set here");
        QCOMPARE(HotspotMasks::saveMask(noisy, file, &error), HotspotMasks::SaveResult::Failed);
    }
    QVERIFY(!error.isEmpty());
    QVERIFY2(error.contains(QStringLiteral("big_hs.png")), qPrintable(error));
    QCOMPARE(readBytes(file), before);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big_hs.png")});
    // A folder that does not exist.
    QCOMPARE(HotspotMasks::saveMask(noisy, m_dir->filePath(QStringLiteral("no/such_hs.png")), &error),
             HotspotMasks::SaveResult::Failed);
}

// Deleting area hotspot 3 clears it from every mask of the project, not only the one shown: masks
// holding it are rewritten with 0 there, other indices stay, masks without it stay byte for byte,
// a damaged mask is reported and left alone.
void TestHotspotMasks::clearIndexFromEveryMask()
{
    auto project = makeProject(m_dir->path(), 5);
    QVERIFY(project);
    auto fileOf = [&](int i) { return project->imageAt(i)->hotspotFilename(); };
    QVERIFY(HotspotMasks::saveMask(makeMask(5, 4, [](int x, int) { return x < 2 ? 3 : 5; }), fileOf(0)) == HotspotMasks::SaveResult::Written);
    QVERIFY(HotspotMasks::saveMask(makeMask(5, 4, [](int, int) { return 5; }), fileOf(1)) == HotspotMasks::SaveResult::Written);
    // cell 2 has no mask
    QVERIFY(HotspotMasks::saveMask(makeMask(5, 4, [](int, int y) { return y == 0 ? 3 : 0; }), fileOf(3)) == HotspotMasks::SaveResult::Written);
    QVERIFY(writeBytes(fileOf(4), "damaged"));
    const QByteArray untouched = readBytes(fileOf(1));

    RecordingProgress progress;
    QStringList failures;
    QCOMPARE(HotspotMasks::clearIndexInProject(project.get(), 3, &progress, &failures), 2);
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().contains(QStringLiteral("cell4_hs.png")), qPrintable(failures.first()));
    QCOMPARE(progress.maximum(), 5);
    QCOMPARE(progress.values.last(), 5);

    const QImage first = HotspotMasks::readIndexedMask(fileOf(0));
    QCOMPARE(first.pixelIndex(0, 0), 0);
    QCOMPARE(first.pixelIndex(1, 3), 0);
    QCOMPARE(first.pixelIndex(2, 0), 5);
    QCOMPARE(readBytes(fileOf(1)), untouched);
    QVERIFY(!QFileInfo::exists(fileOf(2)));
    const QImage fourth = HotspotMasks::readIndexedMask(fileOf(3));
    for (int x = 0; x < 5; ++x)
        QCOMPARE(fourth.pixelIndex(x, 0), 0);
    QCOMPARE(readBytes(fileOf(4)), QByteArray("damaged"));
    // Indices outside 1..255 touch nothing.
    QCOMPARE(HotspotMasks::clearIndexInProject(project.get(), 0, nullptr), 0);
    QCOMPARE(HotspotMasks::clearIndexInProject(project.get(), 256, nullptr), 0);
    QCOMPARE(HotspotMasks::readIndexedMask(fileOf(1)).pixelIndex(0, 0), 5);
}

QTEST_MAIN(TestHotspotMasks)
void TestHotspotMasks::keptIndexedMaskChangesNothing_data()
{
    QTest::addColumn<QString>("kept");  // the 8-bit picture the caller keeps before the first save
    QTest::newRow("nothing yet") << "nothing";
    QTest::newRow("of the masks' size") << "fits";
    QTest::newRow("held elsewhere too") << "shared";
    QTest::newRow("of another size") << "other size";
}

// The 8-bit mask kept from picture to picture changes no byte of a written file and no pixel of a
// loaded mask, and is filled in place only where nobody else holds it.
void TestHotspotMasks::keptIndexedMaskChangesNothing()
{
    QFETCH(QString, kept);
    auto project = makeProject(m_dir->path(), 2);
    QVERIFY(project);
    const QSize size(37, 23);
    const QImage masks[2] = {makeMask(size.width(), size.height(), [](int x, int y) { return (x * y + x) % 256; }),
                             makeMask(size.width(), size.height(), [](int x, int y) { return x > 10 && y > 5 ? 9 : -1; })};
    QImage buffer;
    if (kept != QLatin1String("nothing")) {
        buffer = QImage(kept == QLatin1String("other size") ? QSize(36, 23) : size, QImage::Format_Indexed8);
        buffer.fill(77);
    }
    const QImage holder = kept == QLatin1String("shared") ? buffer : QImage();
    const uchar* const bits = buffer.constBits();
    for (int i = 0; i < 2; ++i) {
        const TwObjectImagePtr cell = project->imageAt(i);
        const QString plain = m_dir->filePath(QStringLiteral("plain%1_hs.png").arg(i));
        QCOMPARE(HotspotMasks::saveMask(masks[i], cell->hotspotFilename(), nullptr, &buffer), HotspotMasks::SaveResult::Written);
        QCOMPARE(HotspotMasks::saveMask(masks[i], plain), HotspotMasks::SaveResult::Written);
        QFile a(cell->hotspotFilename()), b(plain);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), b.readAll());
        QCOMPARE(buffer.size(), size);
        if (kept == QLatin1String("fits"))
            QCOMPARE(buffer.constBits(), bits);

        HotspotMasks::LoadResult result = HotspotMasks::LoadResult::NoMask;
        const QImage loaded = HotspotMasks::loadMask(cell.data(), size, nullptr, &result, QImage(), &buffer);
        QCOMPARE(result, HotspotMasks::LoadResult::Loaded);
        QCOMPARE(loaded, HotspotMasks::loadMask(cell.data(), size, nullptr));
        QCOMPARE(buffer.size(), size);
    }
    if (!holder.isNull()) {
        QCOMPARE(holder.constBits(), bits);
        QCOMPARE(holder.pixelIndex(0, 0), 77);
        QCOMPARE(holder.pixelIndex(35, 22), 77);
    }
}

#include "tst_hotspotmasks.moc"

// Photoshop PSD and PSB documents: lossless round trips at 8, 16 and 32 bits (raw and PackBits),
// the written layout, what ImageMagick reads from our files and what we read from its files,
// colour modes and the matting of merged transparency, lazy bands of a tiled image, hostile and
// unsupported documents, PackBits itself, cancel and write failures.
#include "TwImageFileTestSupport.h"

#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterPsd.h"
#include "spindora/image/TwTiledImage.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstring>

using namespace TwImageTest;

namespace {

// A document put together by hand, independently of our writer. Planes hold the decoded rows
// of each channel as big-endian samples; with compression 1 every row is stored as literal
// PackBits packets (the simplest valid encoding).
struct Doc {
    // The defaults describe a valid 3 x 2 RGB document with 8 bits per channel and raw data, so a
    // test changes only the fields it is about. Nothing here keeps channels and planes in step:
    // build() writes the header from one and the data from the other.
    QByteArray signature = "8BPS";
    // 1 gives a PSD and 2 a PSB. In build() this decides between 4 and 8 bytes for the layer
    // section length, and between 2 and 4 bytes for each entry of the PackBits row table.
    int version = 1;
    int channels = 3;
    quint32 width = 3;
    quint32 height = 2;
    int depth = 8;
    int mode = 3;
    int compression = 0;
    QByteArray resources;
    QByteArray layers;  // the content of the layer and mask section
    QList<QByteArray> planes;
    // When set, replaces everything after the compression field.
    QByteArray imageData;
    // A separate flag, because an empty imageData is itself a case: with the flag set the document
    // ends right after the compression field.
    bool hasImageData = false;
};

// The format stores numbers in big-endian order, so the value is converted explicitly and the
// bytes do not depend on the machine running the test.
void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

void put64(QByteArray& out, quint64 v)
{
    char b[8];
    qToBigEndian(v, b);
    out.append(b, 8);
}

// Packs a row without looking for repeats. A PackBits literal packet has a header byte n - 1 in
// the range 0 to 127, so it carries at most 128 bytes. A row of 300 bytes becomes packets of 128,
// 128 and 44 bytes, 303 in all.
QByteArray literalPackets(const QByteArray& row)
{
    QByteArray out;
    for (int i = 0; i < row.size(); i += 128) {
        const int n = std::min(128, row.size() - i);
        out.append(char(n - 1));
        out.append(row.mid(i, n));
    }
    return out;
}

// Writes the sections in file order: header, colour mode data, resources, layers, compression,
// picture. Field values go out unchecked, which lets the refusal tests claim sizes and modes that
// the data does not back up.
QByteArray build(const Doc& d)
{
    QByteArray out = d.signature;
    put16(out, quint16(d.version));
    // Six reserved bytes, zero by the format, stand between the version and the channel count.
    out.append(6, '\0');
    put16(out, quint16(d.channels));
    // Height comes before width in the header, the reverse of the usual order.
    put32(out, d.height);
    put32(out, d.width);
    put16(out, quint16(d.depth));
    put16(out, quint16(d.mode));
    // Length of the colour mode data section, which stays empty in these documents.
    put32(out, 0);
    put32(out, quint32(d.resources.size()));
    out.append(d.resources);
    if (d.version == 2)
        put64(out, quint64(d.layers.size()));
    else
        put32(out, quint32(d.layers.size()));
    out.append(d.layers);
    put16(out, quint16(d.compression));
    if (d.hasImageData)
        return out + d.imageData;
    // Only the PackBits branch needs the row size, to cut the planes into rows. For 3 samples of
    // 16 bits it is 6 bytes.
    const int rowBytes = int(d.width) * d.depth / 8;
    // The lengths of all rows of all planes come first and the packed rows follow, so both are
    // collected separately and joined at the end. Three planes of two rows give a table of six
    // entries.
    if (d.compression == 1) {
        QByteArray table;
        QByteArray data;
        for (const QByteArray& plane : d.planes) {
            for (quint32 y = 0; y < d.height; ++y) {
                const QByteArray packed = literalPackets(plane.mid(int(y) * rowBytes, rowBytes));
                if (d.version == 2)
                    put32(table, quint32(packed.size()));
                else
                    put16(table, quint16(packed.size()));
                data += packed;
            }
        }
        return out + table + data;
    }
    for (const QByteArray& plane : d.planes)
        out += plane;
    return out;
}

// A plane of width x height samples, sample(x, y) = base + x + 4y at the depth.
QByteArray plane(const Doc& d, double base, double step = 1)
{
    // With base 10 and step 1 a 3 x 2 plane holds 10, 11, 12 and then 14, 15, 16. Up to four
    // columns every sample is different, so swapped rows or columns show up. Size and depth come
    // from d, which must therefore be set before the call.
    QByteArray out;
    for (quint32 y = 0; y < d.height; ++y) {
        for (quint32 x = 0; x < d.width; ++x) {
            const double v = base + step * (x + 4 * y);
            if (d.depth == 8) {
                out.append(char(int(v)));
            } else if (d.depth == 16) {
                put16(out, quint16(v));
            } else {
                // The float's bit pattern is copied into an integer so that put32 can store it in
                // big-endian order like any other number.
                const float f = float(v);
                quint32 bits;
                std::memcpy(&bits, &f, 4);
                put32(out, bits);
            }
        }
    }
    return out;
}

// A layer and mask section whose layer information holds only the layer count.
QByteArray layerCountSection(qint16 count, int version = 1)
{
    // The first length covers just the two bytes of the count, and it is itself 8 bytes long in a
    // PSB. A negative count such as -1 is stored as 0xFFFF; its sign tells the reader that the
    // first extra channel is the transparency of the merged picture.
    QByteArray out;
    if (version == 2)
        put64(out, 2);
    else
        put32(out, 2);
    put16(out, quint16(count));
    put32(out, 0);  // global layer mask information
    return out;
}

// As 16-bit documents keep it: empty layer information and the count in an "Lr16" block.
QByteArray lr16Section(qint16 count)
{
    // The first two zeros are the lengths of the layer information and of the global mask
    // information, so the count can only be found by going on to the tagged block.
    QByteArray out;
    put32(out, 0);
    put32(out, 0);
    out.append("8BIMLr16", 8);
    // The block length of 4 takes in the two-byte count and the two zero bytes that pad it.
    put32(out, 4);
    put16(out, quint16(count));
    out.append(2, '\0');
    return out;
}

// Builds one image resource: signature, id, name with a leading length byte, data length, data.
// Name and data are each padded to an even size, but the stored data length leaves the padding
// out, so a reader has to add it when stepping to the next block.
QByteArray resourceBlock(quint16 id, const QByteArray& name, const QByteArray& data)
{
    QByteArray out("8BIM");
    put16(out, id);
    QByteArray pascal;
    pascal.append(char(name.size()));
    pascal.append(name);
    // The length byte counts towards the even size. The name "ab" takes 1 + 2 bytes and one zero,
    // while an empty name takes its zero length and one more zero.
    if (pascal.size() % 2)
        pascal.append('\0');
    out.append(pascal);
    put32(out, quint32(data.size()));
    out.append(data);
    if (data.size() % 2)
        out.append('\0');
    return out;
}

// Writes the image to memory. The tests take an empty result for a refused save and find the
// reason in error.
QByteArray encode(TwImage& image, int version, QString* error = nullptr)
{
    return encodeWith<TwImageReaderWriterPsb>(image, error, version);
}

// The last argument is 1 for PSD and PSB data alike, so the PSB tests pass only if the reader goes
// by the version in the header.
bool decode(const QByteArray& data, TwImage& image, QString* error = nullptr,
            TwProgress* progress = nullptr)
{
    return decodeWith<TwImageReaderWriterPsb>(data, image, error, progress, 1);
}

// Compares whole pixels bit by bit, alpha and floats included, so the round trips allow no
// rounding at all. Rows are compared in runs of at most 256 pixels, each with its own pointer, so
// nothing relies on a longer row being contiguous: 300 pixels are checked as 256 and 44.
bool sameSamples(TwImage& a, TwImage& b)
{
    // Must come first: the loops take their limits and pixel size from a alone and would read
    // outside b if it were smaller.
    if (a.width() != b.width() || a.height() != b.height() || a.bytesPerChannel() != b.bytesPerChannel())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); x += 256)
            if (std::memcmp(a.pixelPointer(x, y, false), b.pixelPointer(x, y, false),
                            size_t(std::min(256, a.width() - x)) * size_t(a.bytesPerPixel()))
                != 0)
                return false;
    return true;
}

// Sets every alpha to its maximum (fillPattern keeps values just below it).
void makeOpaque(TwImage& image)
{
    const double max = maxSample(image.bytesPerChannel());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The third argument is true where these tests write through the pointer and false
            // where they only read.
            uchar* p = image.pixelPointer(x, y, true);
            switch (image.bytesPerChannel()) {
            case 1: p[3] = uchar(max); break;
            case 2: reinterpret_cast<quint16*>(p)[3] = quint16(max); break;
            default: reinterpret_cast<float*>(p)[3] = 1.0f; break;
            }
        }
}

// A progress that keeps the errors reported to it.
class ErrorRecorder : public TwProgress {
public:
    // Messages are kept in order and without merging repeats, so comparing the whole list also
    // shows a message that was reported twice.
    QStringList errors;
    void error(const QString& message) override { errors << message; }
};

// A 16-bit picture in a binary PPM or PAM (alpha 0 or max in a checkerboard), for ImageMagick.
QByteArray netpbm(TwImage& image, bool alpha)
{
    // Writes the picture as P7 with four channels or P6 with three, using 8-bit samples when the
    // image has one byte per channel and 16-bit samples otherwise. An opaque 16-bit picture of 90
    // x 61 starts with the lines P6, 90 61 and 65535.
    const int w = image.width();
    const int h = image.height();
    const int depth = image.bytesPerChannel();
    QByteArray out = alpha ? QByteArray("P7\nWIDTH %1\nHEIGHT %2\nDEPTH 4\nMAXVAL %3\nTUPLTYPE RGB_ALPHA\nENDHDR\n")
                           : QByteArray("P6\n%1 %2\n%3\n");
    out = QString::fromLatin1(out).arg(w).arg(h).arg(depth == 1 ? 255 : 65535).toLatin1();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < (alpha ? 4 : 3); ++c) {
                // Netpbm stores samples above 255 with the high byte first, which is what put16
                // produces.
                const double v = storedSample(image, x, y, c);
                if (depth == 1)
                    out.append(char(int(v)));
                else
                    put16(out, quint16(v));
            }
    return out;
}

} // namespace

// Qt Test runs the private slots in order and calls a test once for every row of the matching
// _data slot. Most tests build a document with Doc and build(), or write one with the writer, and
// then check what decode() makes of it. The pixel limit is static state of TwImage and so shared
// by all of them.
class TestPsd : public QObject {
    Q_OBJECT

private slots:
    // Test mode sends QStandardPaths to separate locations, which keeps the user's own settings
    // and caches out of the run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs after every data row, also when a check has ended the test early, so a small pixel
    // limit set by one test cannot make the next one fail.
    void cleanup() { TwImage::setMaxPixelCount(0); }

    void roundTrip_data();
    void roundTrip();
    void writtenLayout_data();
    void writtenLayout();
    void sideLimits_data();
    void sideLimits();
    void saveAndLoadByName();
    void resources();
    void modesAndChannels_data();
    void modesAndChannels();
    void mergedTransparency_data();
    void mergedTransparency();
    void lazyBands();
    void imageMagickReadsOurs_data();
    void imageMagickReadsOurs();
    void weReadImageMagick_data();
    void weReadImageMagick();
    void refused_data();
    void refused();
    void packBits_data();
    void packBits();
    void unpackBitsRefuses_data();
    void unpackBitsRefuses();
    void cancelAndWriteFailure_data();
    void cancelAndWriteFailure();
    void cancelledSaveKeepsFile();
};

// Covers both versions, the three depths, raw and PackBits, with and without alpha. The last
// column is the compression the file must really have, which can differ from the one asked for.
void TestPsd::roundTrip_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("packBits");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("compression");  // as written
    // 300 x 270 goes past 256 in both directions, leaving a partial run of 44 pixels and a partial
    // band of 14 rows.
    QTest::newRow("PSD 8-bit raw, alpha, across runs and bands") << 1 << 1 << false << true << 300 << 270 << 0;
    QTest::newRow("PSD 8-bit PackBits, alpha") << 1 << 1 << true << true << 300 << 270 << 1;
    QTest::newRow("PSD 8-bit opaque") << 1 << 1 << true << false << 17 << 5 << 1;
    QTest::newRow("PSD 16-bit raw, alpha") << 1 << 2 << false << true << 130 << 40 << 0;
    QTest::newRow("PSD 16-bit PackBits, alpha") << 1 << 2 << true << true << 130 << 40 << 1;
    QTest::newRow("PSD 32-bit PackBits, alpha") << 1 << 4 << true << true << 70 << 33 << 1;
    QTest::newRow("PSB 8-bit PackBits, alpha") << 2 << 1 << true << true << 257 << 3 << 1;
    QTest::newRow("PSB 16-bit raw, opaque") << 2 << 2 << false << false << 64 << 48 << 0;
    QTest::newRow("PSB 16-bit PackBits, alpha") << 2 << 2 << true << true << 64 << 48 << 1;
    QTest::newRow("PSB 32-bit raw, alpha") << 2 << 4 << false << true << 70 << 33 << 0;
    // A PSD row table holds 16-bit lengths: rows that might not fit are written raw.
    QTest::newRow("PSD 32-bit, 17000 wide: PackBits asked, raw written") << 1 << 4 << true << true << 17000 << 2 << 0;
    // A row of 17000 floats is 68000 bytes, more than the 65535 a 16-bit table entry can hold. The
    // PSB table has 32-bit entries, so here PackBits stays in use.
    QTest::newRow("PSB 32-bit, 17000 wide: PackBits") << 2 << 4 << true << true << 17000 << 2 << 1;
    QTest::newRow("PSB 1 x 1") << 2 << 1 << true << true << 1 << 1 << 1;
}

// Works with the writer directly instead of encode(), because its channel count and compression
// are checked after the write.
void TestPsd::roundTrip()
{
    QFETCH(int, version);
    QFETCH(int, depth);
    QFETCH(bool, packBits);
    QFETCH(bool, alpha);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, compression);
    TwImage original;
    fillPattern(original, width, height, depth, alpha);
    if (!alpha)
        makeOpaque(original);
    // Long runs of equal bytes, so that PackBits writes repeat packets too.
    for (int x = 0; x < width / 2; ++x)
        original.setPixelF(x, 0, 0.5f, 0.5f, 0.5f, alpha ? 0.5f : 1.0f);
    // Spelled in mixed case here and in lower case in the later tests. The check of compression()
    // below shows whether the writer took the option.
    if (packBits)
        original.setOption("compress", "PackBits");

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TwImageReaderWriterPsb writer(&original, version);
    QVERIFY2(writer.write(&buffer, nullptr), qPrintable(writer.errorString()));
    // Writing three channels for an opaque picture loses nothing: the reader fills a missing alpha
    // with its maximum, which is what makeOpaque stored, so the exact comparison at the end still
    // holds.
    QCOMPARE(writer.channels(), alpha ? 4 : 3);
    QCOMPARE(writer.compression(), compression);
    const QByteArray psd = buffer.data();
    QCOMPARE(qFromBigEndian<quint16>(psd.constData() + 4), quint16(version));

    TwImage decoded;
    QString error;
    QVERIFY2(decode(psd, decoded, &error), qPrintable(error));
    QVERIFY(sameSamples(decoded, original));
}

void TestPsd::writtenLayout_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("profileSize");
    // Without a profile the resources section is empty. With one it is 4 bytes of signature, 2 of
    // id, 2 of empty name and 4 of size, then the data padded to an even length: 12 + 3001 + 1 =
    // 3014 and 12 + 3000 = 3012.
    QTest::addColumn<int>("resourcesLength");
    QTest::newRow("PSB from a 16-bit picture") << 2 << 2 << 0 << 0;
    QTest::newRow("PSD with a 3001-byte profile: one padding byte") << 1 << 1 << 3001 << 3014;
    QTest::newRow("PSB with a 3000-byte profile") << 2 << 4 << 3000 << 3012;
}

// Checks the written bytes at fixed offsets before decoding them, since a round trip alone would
// not notice a mistake that the reader and the writer share.
void TestPsd::writtenLayout()
{
    QFETCH(int, version);
    QFETCH(int, depth);
    QFETCH(int, profileSize);
    QFETCH(int, resourcesLength);
    TwImage image;
    fillPattern(image, 5, 4, depth, false);
    // The option alone has to drop the alpha channel here, as makeOpaque is not called. That is
    // why three channels are expected in the header and full alpha after decoding.
    image.setOption("alpha", false);
    QByteArray profile(profileSize, 'p');
    image.setIccProfile(profile);
    const QByteArray psd = encode(image, version);
    QVERIFY(!psd.isEmpty());

    const auto* p = reinterpret_cast<const uchar*>(psd.constData());
    QCOMPARE(psd.left(4), QByteArray("8BPS"));
    QCOMPARE(qFromBigEndian<quint16>(p + 4), quint16(version));
    QCOMPARE(psd.mid(6, 6), QByteArray(6, '\0'));
    QCOMPARE(qFromBigEndian<quint16>(p + 12), quint16(3));   // opaque: no alpha channel
    // The picture is 5 wide and 4 high so that swapped sides cannot pass unnoticed.
    QCOMPARE(qFromBigEndian<quint32>(p + 14), quint32(4));   // height
    QCOMPARE(qFromBigEndian<quint32>(p + 18), quint32(5));   // width
    QCOMPARE(qFromBigEndian<quint16>(p + 22), quint16(8 * depth));
    QCOMPARE(qFromBigEndian<quint16>(p + 24), quint16(3));   // RGB
    QCOMPARE(qFromBigEndian<quint32>(p + 26), quint32(0));   // colour mode data
    QCOMPARE(qFromBigEndian<quint32>(p + 30), quint32(resourcesLength));
    if (profileSize > 0) {
        QCOMPARE(psd.mid(34, 4), QByteArray("8BIM"));
        // 1039 is the resource id of an ICC profile.
        QCOMPARE(qFromBigEndian<quint16>(p + 38), quint16(1039));
        QCOMPARE(qFromBigEndian<quint16>(p + 40), quint16(0));  // empty name, padded
        QCOMPARE(qFromBigEndian<quint32>(p + 42), quint32(profileSize));
        QCOMPARE(psd.mid(46, profileSize), profile);
    }
    // 34 is the 26-byte header plus the 4-byte lengths of the colour mode data and of the
    // resources. With a resources length of 3014 the layer section length is at 3048 and, in a
    // PSD, the compression field at 3052.
    const int layers = 34 + resourcesLength;
    const int lengthBytes = version == 2 ? 8 : 4;
    QCOMPARE(psd.mid(layers, lengthBytes), QByteArray(lengthBytes, '\0'));
    QCOMPARE(qFromBigEndian<quint16>(p + layers + lengthBytes), quint16(0));  // raw
    // Nothing may follow the raw planes. The 16-bit PSB is 34 + 0 + 8 + 2 + 120 = 164 bytes long.
    QCOMPARE(psd.size(), layers + lengthBytes + 2 + 3 * 5 * 4 * depth);

    TwImage decoded;
    QVERIFY(decode(psd, decoded));
    QCOMPARE(decoded.iccProfile(), profile);
    // The last pixel is checked, so the alpha fill has to reach the far corner.
    QCOMPARE(storedSample(decoded, 4, 3, 3), maxSample(depth));
}

// An empty refusal means the save must succeed. One side over the limit is enough to be refused,
// so the other side stays at 1 and the images remain small.
void TestPsd::sideLimits_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("refusal");
    // The limit is inclusive: 30000 is accepted and 30001 is not.
    QTest::newRow("PSD at 30000") << 1 << 30000 << 1 << "";
    QTest::newRow("PSD above 30000 wide") << 1 << 30001 << 1 << "too large for a PSD file";
    QTest::newRow("PSD above 30000 high") << 1 << 1 << 30001 << "too large for a PSD file";
    QTest::newRow("PSB above 30000") << 2 << 30001 << 1 << "";
    QTest::newRow("PSB above 300000") << 2 << 300001 << 1 << "too large for a PSB file";
}

void TestPsd::sideLimits()
{
    QFETCH(int, version);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, refusal);
    TwImage image(width, height, 1, 0.2f, 0.4f, 0.6f, 1.0f);
    QString error;
    const QByteArray psd = encode(image, version, &error);
    if (!refusal.isEmpty()) {
        // A refusal must leave no partial document behind, as well as giving its reason.
        QVERIFY(psd.isEmpty());
        QVERIFY2(error.contains(refusal), qPrintable(error));
        return;
    }
    QVERIFY2(!psd.isEmpty(), qPrintable(error));
    TwImage decoded;
    QVERIFY(decode(psd, decoded, &error));
    QVERIFY(sameSamples(decoded, image));
}

// Goes through save() and load() by file name, where the suffix picks the format, unlike the tests
// that use the reader and writer class directly.
void TestPsd::saveAndLoadByName()
{
    QTemporaryDir dir;
    TwImage original;
    fillPattern(original, 40, 30, 2, true);
    original.setOption("compress", "packbits");
    // The saver writes version 2 for the suffix psb; the loader takes the file's version.
    for (const QString& name : {QStringLiteral("sub/a.psb"), QStringLiteral("b.psd")}) {
        // filePath() only joins the names. The directory sub does not exist yet, so save() has to
        // create it.
        const QString path = dir.filePath(name);
        QVERIFY2(original.save(path, nullptr), qPrintable(original.errorString()));
        const QByteArray bytes = fileBytes(path);
        QCOMPARE(qFromBigEndian<quint16>(bytes.constData() + 4), quint16(name.endsWith("psb") ? 2 : 1));
        TwImage loaded;
        QVERIFY2(loaded.load(path, nullptr), qPrintable(loaded.errorString()));
        QVERIFY(sameSamples(loaded, original));
        // The loaded image reports the format as the plain suffix, psb or psd.
        QCOMPARE(loaded.format(), name.right(3));
    }
}

void TestPsd::resources()
{
    // An Exif block (little-endian TIFF, one Artist tag), a caption with an odd-length name
    // before it, the profile after it, and a block without "8BIM" that ends the parsing.
    QByteArray exif("II*\0\x08\0\0\0", 8);
    // One directory entry, low byte first. The byte counts are passed explicitly because the data
    // contains zeros, which would otherwise end the strings.
    exif.append("\x01\0", 2);
    // The text starts at 26 because the 8-byte header, the 2-byte entry count, this 12-byte entry
    // and the 4-byte link to the next directory come before it. Its count of 6 includes the
    // closing zero of Ansel.
    exif.append("\x3B\x01\x02\0\x06\0\0\0\x1A\0\0\0", 12);  // Artist, ASCII, 6, at 26
    exif.append("\0\0\0\0", 4);
    exif.append("Ansel\0", 6);
    Doc d;
    // Name padding and data padding both occur: "ab" is followed by a zero, and so are the seven
    // bytes of "profile". Skipping either wrongly would miss the next signature. The second
    // profile comes after XXXX and must not replace the first.
    d.resources = resourceBlock(1008, "ab", QByteArray("\x05hello", 6)) + resourceBlock(1058, "", exif)
                  + resourceBlock(1039, "x", QByteArray("profile")) + QByteArray("XXXX") + resourceBlock(1039, "", "late");
    d.planes = {plane(d, 10), plane(d, 20), plane(d, 30)};
    TwImage image;
    QString error;
    QVERIFY2(decode(build(d), image, &error), qPrintable(error));
    QCOMPARE(image.iccProfile(), QByteArray("profile"));
    QCOMPARE(image.artist(), QString("Ansel"));
    // The third plane has 30 + 2 + 4 = 36 here, which shows that the picture is still found after
    // the resources where parsing stopped early.
    QCOMPARE(storedSample(image, 2, 1, 2), 30.0 + 2 + 4);
}

void TestPsd::modesAndChannels_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("compression");
    QTest::addColumn<QVector<double>>("planeBases");
    // Names, for red, green, blue and alpha in turn, the plane each must come from. Grey documents
    // use plane 0 three times.
    QTest::addColumn<QVector<int>>("planeOfChannel");  // -1: alpha at its maximum
    QTest::newRow("RGB, three channels: alpha full") << 3 << 8 << 0 << QVector<double>{10, 20, 30}
                                                     << QVector<int>{0, 1, 2, -1};
    // The fifth plane is in the row table and in the data but is not shown. Its rows must be
    // counted all the same to find where each channel lies.
    QTest::newRow("RGB, five channels: the fourth is alpha") << 3 << 8 << 1 << QVector<double>{10, 20, 30, 40, 50}
                                                             << QVector<int>{0, 1, 2, 3};
    QTest::newRow("grey replicated") << 1 << 8 << 1 << QVector<double>{77} << QVector<int>{0, 0, 0, -1};
    // The low alpha of 100 would change the grey if it were un-matted. Without a layer section the
    // colours must come back as stored.
    QTest::newRow("grey and alpha, 16-bit") << 1 << 16 << 0 << QVector<double>{7700, 100}
                                            << QVector<int>{0, 0, 0, 1};
    QTest::newRow("grey, 32-bit PackBits") << 1 << 32 << 1 << QVector<double>{0.25} << QVector<int>{0, 0, 0, -1};
}

void TestPsd::modesAndChannels()
{
    QFETCH(int, mode);
    QFETCH(int, depth);
    QFETCH(int, compression);
    QFETCH(QVector<double>, planeBases);
    QFETCH(QVector<int>, planeOfChannel);
    Doc d;
    d.mode = mode;
    d.depth = depth;
    d.compression = compression;
    d.channels = planeBases.size();
    // Float samples get a small step, so the values run from 0.25 to 0.25 + 0.01 x 6 = 0.31 and
    // stay inside the normal 0 to 1 range.
    const double step = depth == 32 ? 0.01 : 1;
    for (double base : planeBases)
        d.planes << plane(d, base, step);
    TwImage image;
    QString error;
    QVERIFY2(decode(build(d), image, &error), qPrintable(error));
    QCOMPARE(image.width(), 3);
    QCOMPARE(image.height(), 2);
    QCOMPARE(image.bytesPerChannel(), depth / 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 4; ++c) {
                const int p = planeOfChannel[c];
                // Repeats the formula of plane(), including the conversion to float, so that
                // 32-bit values go through the same rounding as the stored ones.
                const double expected =
                    p < 0 ? maxSample(depth / 8) : double(float(planeBases[p] + step * (x + 4 * y)));
                QCOMPARE(storedSample(image, x, y, c), depth == 8 ? double(int(expected)) : expected);
            }
}

// Merged pictures have their colours blended with white. When the layer count is negative the
// reader has to undo this. For 49151 at alpha 32768 that is (49151 + 32768 - 65535) x 65535 /
// 32768 = 32767.5, cut to 32767.
void TestPsd::mergedTransparency_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QByteArray>("layers");
    QTest::addColumn<double>("colour");
    QTest::addColumn<double>("alpha");
    QTest::addColumn<double>("expected");
    const QByteArray merged = layerCountSection(-1);
    // (c + a - max) x max / a, truncated.
    QTest::newRow("16-bit 49151 at alpha 32768 un-matted") << 16 << merged << 49151.0 << 32768.0 << 32767.0;
    QTest::newRow("16-bit white stays white") << 16 << merged << 65535.0 << 32768.0 << 65535.0;
    // The formula divides by alpha, so a fully transparent pixel needs its own case and keeps the
    // stored colour.
    QTest::newRow("16-bit alpha 0 keeps the colour") << 16 << merged << 49151.0 << 0.0 << 49151.0;
    // 1000 + 32768 - 65535 is negative. The result has to stop at 0 and not wrap around in an
    // unsigned sample.
    QTest::newRow("16-bit colour darker than the matting gives 0") << 16 << merged << 1000.0 << 32768.0 << 0.0;
    // The count is -2 here and -1 elsewhere: it is the sign that matters.
    QTest::newRow("16-bit count in an Lr16 block") << 16 << lr16Section(-2) << 49151.0 << 32768.0 << 32767.0;
    QTest::newRow("8-bit 191 at alpha 128 un-matted") << 8 << merged << 191.0 << 128.0 << 127.0;
    QTest::newRow("32-bit 0.75 at alpha 0.5 un-matted") << 32 << merged << 0.75 << 0.5 << 0.5;
    // A negative depth is this table's way of asking for a PSB; the test turns it back into 16.
    QTest::newRow("PSB layer count") << -16 << layerCountSection(-1, 2) << 49151.0 << 32768.0 << 32767.0;
    // A fourth channel without a negative layer count is a plain alpha channel.
    QTest::newRow("16-bit positive layer count: colours as stored") << 16 << layerCountSection(1) << 49151.0
                                                                    << 32768.0 << 49151.0;
    QTest::newRow("8-bit without layers: colours as stored") << 8 << QByteArray() << 191.0 << 128.0 << 191.0;
}

void TestPsd::mergedTransparency()
{
    QFETCH(int, depth);
    QFETCH(QByteArray, layers);
    QFETCH(double, colour);
    QFETCH(double, alpha);
    QFETCH(double, expected);
    Doc d;
    if (depth < 0) {
        d.version = 2;
        depth = -depth;
    }
    d.depth = depth;
    d.channels = 4;
    // One pixel is enough, since un-matting works on each pixel by itself. The size and depth must
    // be set before plane() is called below.
    d.width = d.height = 1;
    d.layers = layers;
    d.planes = {plane(d, colour, 0), plane(d, colour, 0), plane(d, colour, 0), plane(d, alpha, 0)};
    TwImage image;
    QString error;
    QVERIFY2(decode(build(d), image, &error), qPrintable(error));
    for (int c = 0; c < 3; ++c)
        QCOMPARE(storedSample(image, 0, 0, c), expected);
    // Un-matting changes the colours only; alpha comes back as it was stored.
    QCOMPARE(storedSample(image, 0, 0, 3), alpha);
}

// Saves a PSB of 300 x 600 and then loads it as a tiled image under a limit of 1000 pixels, far
// below its 180000. Samples are checked first at scattered rows and then over the whole picture.
void TestPsd::lazyBands()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.psb");
    TwImage original;
    fillPattern(original, 300, 600, 1, true);
    original.setOption("compress", "packbits");
    QVERIFY(original.save(path, nullptr));

    // A tiled image reads the bands it needs, in any order, beyond the pixel limit of plain images.
    TwImage::setMaxPixelCount(1000);
    TwTiledImage tiled;
    tiled.setOption("lazyload", true);
    QVERIFY2(tiled.load(path, nullptr), qPrintable(tiled.errorString()));
    QVERIFY(tiled.lazyReader() != nullptr);
    QVERIFY(tiled.lazyReader()->isLazyLoading());
    QCOMPARE(tiled.width(), 300);
    QCOMPARE(tiled.height(), 600);
    // With bands of 256 rows these rows lie in the third, second, first and again the second band,
    // so reading has to go backwards and return. The columns lie on both sides of the edge at 256
    // and at both ends of the row.
    for (int y : {599, 300, 0, 511}) {
        tiled.lockRow(y);
        for (int x : {0, 255, 256, 299})
            QCOMPARE(std::memcmp(tiled.pixelPointer(x, y, false), original.pixelPointer(x, y, false), 4), 0);
        tiled.unlockRow(y);
    }
    // The plain copy has all 180000 pixels, so the limit must be lifted before it is created.
    TwImage::setMaxPixelCount(0);
    TwImage copy(300, 600, 1, 0, 0, 0, 0);
    for (int y = 0; y < 600; ++y) {
        // One lock serves a whole band: rows 0, 256 and 512 are locked and the pointers of the
        // following rows are used under that lock.
        if (y % 256 == 0)
            tiled.lockRow(y);
        for (int x = 0; x < 300; x += 256)
            std::memcpy(copy.pixelPointer(x, y, true), tiled.pixelPointer(x, y, false), size_t(std::min(256, 300 - x)) * 4);
        // Releases the band at its last row, 255 or 511. The third band has only 88 rows, so row
        // 599 needs its own condition or its lock would never be released.
        if (y % 256 == 255 || y == 599)
            tiled.unlockRow(y);
    }
    QVERIFY(!tiled.hasFailed());
    QVERIFY(sameSamples(copy, original));

    // A plain image is refused above the limit before anything of that size is allocated.
    TwImage::setMaxPixelCount(1000);
    TwImage plain;
    QVERIFY(!plain.load(path, nullptr));
    QVERIFY2(plain.errorString().contains("limit"), qPrintable(plain.errorString()));
    // A refused load must also leave the image empty, not partly set up.
    QVERIFY(plain.isEmpty());
}

void TestPsd::imageMagickReadsOurs_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("packBits");
    QTest::addColumn<bool>("alpha");
    QTest::newRow("PSD 8-bit raw") << 1 << 1 << false << false;
    QTest::newRow("PSD 8-bit PackBits with alpha") << 1 << 1 << true << true;
    QTest::newRow("PSD 16-bit PackBits") << 1 << 2 << true << false;
    QTest::newRow("PSB 16-bit raw with alpha") << 2 << 2 << false << true;
    QTest::newRow("PSB 8-bit PackBits") << 2 << 1 << true << false;
    QTest::newRow("PSD 32-bit raw") << 1 << 4 << false << false;
}

// Uses a second, independent reader to check our files, and skips the test where the ImageMagick
// tools are not found.
void TestPsd::imageMagickReadsOurs()
{
    QFETCH(int, version);
    QFETCH(int, depth);
    QFETCH(bool, packBits);
    QFETCH(bool, alpha);
    const QString identify = tool("identify");
    const QString convert = tool("convert");
    if (identify.isEmpty() || convert.isEmpty())
        SKIP_WITHOUT_TOOL("ImageMagick is not installed");
    QTemporaryDir dir;
    // The suffix matters: save() chooses the version from it.
    const QString path = dir.filePath(version == 2 ? "ours.psb" : "ours.psd");
    TwImage image;
    fillPattern(image, 70, 45, depth, alpha);
    if (!alpha)
        makeOpaque(image);
    if (packBits)
        image.setOption("compress", "packbits");
    QVERIFY(image.save(path, nullptr));

    QByteArray out;
    QByteArray err;
    QCOMPARE(runTool(identify, {"-format", "%w %h %z\n", path}, &out, &err), 0);
    QCOMPARE(out.trimmed(), QByteArray("70 45 ") + QByteArray::number(8 * depth));

    // ImageMagick takes the fourth channel of a document without layers as a spare alpha
    // channel and shows the colours, which we store unmatted.
    const int imDepth = depth == 1 ? 8 : 16;
    // The rgb:- target writes bare interleaved samples to standard output, without a header, and
    // MSB fixes the byte order of 16-bit samples.
    QCOMPARE(runTool(convert, {path, "-depth", QString::number(imDepth), "-endian", "MSB", "rgb:-"}, &out, &err), 0);
    // Checked before the loops, which index into the output without further tests: 9450 bytes at 8
    // bits, 18900 at 16.
    QCOMPARE(out.size(), 70 * 45 * 3 * imDepth / 8);
    double worst = 0;
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 70; ++x)
            for (int c = 0; c < 3; ++c) {
                // i counts samples, not bytes, so the 16-bit branch doubles it. The red of the
                // second pixel is sample 3 and starts at byte 6.
                const int i = (y * 70 + x) * 3 + c;
                const double theirs = imDepth == 8 ? double(uchar(out[i]))
                                                   : double(qFromBigEndian<quint16>(out.constData() + 2 * i));
                const double v = storedSample(image, x, y, c);
                const double ours = depth == 4 ? std::round(v * 65535) : v;
                worst = std::max(worst, std::fabs(theirs - ours));
            }
    // Integer depths must agree exactly. Float samples are scaled to 16 bits on both sides, where
    // rounding may differ by one step.
    QVERIFY2(worst <= (depth == 4 ? 1 : 0), qPrintable(QString("differs by %1").arg(worst)));
}

void TestPsd::weReadImageMagick_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("compression");
    QTest::addColumn<bool>("alpha");
    QTest::newRow("16-bit uncompressed") << 2 << "None" << false;
    QTest::newRow("16-bit RLE") << 2 << "RLE" << false;
    QTest::newRow("16-bit with transparency") << 2 << "RLE" << true;
    QTest::newRow("8-bit RLE") << 1 << "RLE" << false;
}

// The other direction: a Netpbm file written here is converted to PSD by ImageMagick and then read
// by us. The source image stays in memory as the reference.
void TestPsd::weReadImageMagick()
{
    QFETCH(int, depth);
    QFETCH(QString, compression);
    QFETCH(bool, alpha);
    const QString convert = tool("convert");
    if (convert.isEmpty())
        SKIP_WITHOUT_TOOL("ImageMagick is not installed");
    QTemporaryDir dir;
    TwImage source;
    fillPattern(source, 90, 61, depth, false);
    makeOpaque(source);
    if (alpha)  // fully transparent squares, so that matting changes nothing
        for (int y = 0; y < 61; ++y)
            for (int x = 0; x < 90; ++x)
                if ((x / 10 + y / 10) % 2) {
                    // The colours are kept and only alpha is cleared, so each pixel is either
                    // fully opaque or fully transparent. At full alpha the matting formula gives
                    // back the same colour.
                    const TwRgbaF p = source.pixelF(x, y);
                    source.setPixelF(x, y, p.r, p.g, p.b, 0);
                }
    const QString in = dir.filePath(alpha ? "in.pam" : "in.ppm");
    const QString psd = dir.filePath("theirs.psd");
    QVERIFY(writeFile(in, netpbm(source, alpha)));
    QByteArray err;
    QCOMPARE(runTool(convert, {in, "-depth", QString::number(8 * depth), "-compress", compression, psd}, nullptr, &err), 0);
    const QByteArray bytes = fileBytes(psd);
    // Makes sure that ImageMagick kept the depth asked for; otherwise the row would test something
    // other than its name says.
    QCOMPARE(qFromBigEndian<quint16>(bytes.constData() + 22), quint16(8 * depth));

    TwImage image;
    QVERIFY2(image.load(psd, nullptr), qPrintable(image.errorString()));
    QCOMPARE(image.width(), 90);
    QCOMPARE(image.height(), 61);
    QCOMPARE(image.bytesPerChannel(), depth);
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 90; ++x) {
            // Alpha is compared everywhere, but colours only where alpha is above 0, since an
            // invisible colour may not survive the conversion.
            const double a = storedSample(source, x, y, 3);
            QCOMPARE(storedSample(image, x, y, 3), a);
            if (a > 0)
                for (int c = 0; c < 3; ++c)
                    QCOMPARE(storedSample(image, x, y, c), storedSample(source, x, y, c));
        }
}

// Each row holds a broken or unsupported document and a part of the message expected for it.
// headerRefusal separates faults that must be found before an image is created from those that
// only show while rows are decoded.
void TestPsd::refused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("pixelLimit");
    QTest::addColumn<bool>("headerRefusal");  // refused before the image was created
    QTest::addColumn<QString>("message");

    // The planes are made for the default 3 x 2 size at 8 bits. Rows that change width, height or
    // depth afterwards alter the header but not the amount of data.
    auto doc = [] {
        Doc d;
        d.planes = {plane(d, 1), plane(d, 2), plane(d, 3)};
        return d;
    };
    Doc d = doc();
    d.signature = "8BPX";
    QTest::newRow("bad signature") << build(d) << qint64(0) << true << "8BPS";
    d = doc();
    d.version = 3;
    QTest::newRow("version 3") << build(d) << qint64(0) << true << "version 3";
    d = doc();
    d.depth = 1;
    d.mode = 0;
    QTest::newRow("1-bit bitmap") << build(d) << qint64(0) << true << "1 bits per channel";
    d = doc();
    d.mode = 4;
    d.channels = 4;
    d.planes << plane(d, 4);
    QTest::newRow("CMYK") << build(d) << qint64(0) << true << "CMYK mode";
    d = doc();
    d.mode = 9;
    QTest::newRow("Lab") << build(d) << qint64(0) << true << "Lab mode";
    d = doc();
    d.mode = 2;
    d.channels = 1;
    QTest::newRow("indexed") << build(d) << qint64(0) << true << "Indexed mode";
    d = doc();
    d.channels = 2;
    QTest::newRow("RGB with two channels") << build(d) << qint64(0) << true << "2 channels";
    d = doc();
    // The format allows 1 to 56 channels, so 57 is the first count above the range.
    d.channels = 57;
    QTest::newRow("57 channels") << build(d) << qint64(0) << true << "channel count";
    for (int zip : {2, 3}) {
        d = doc();
        d.compression = zip;
        QTest::addRow("ZIP compression %d", zip) << build(d) << qint64(0) << true << "ZIP";
    }
    d = doc();
    d.compression = 7;
    QTest::newRow("unknown compression") << build(d) << qint64(0) << true << "Unknown compression 7";
    d = doc();
    d.width = 0;
    QTest::newRow("zero width") << build(d) << qint64(0) << true << "Invalid document size";
    d = doc();
    d.width = 30001;
    QTest::newRow("PSD wider than 30000") << build(d) << qint64(0) << true << "Invalid document size";
    d = doc();
    d.version = 2;
    d.height = 300001;
    QTest::newRow("PSB higher than 300000") << build(d) << qint64(0) << true << "Invalid document size";
    d = doc();
    // The header claims 30000 x 30000 x 3 bytes, about 2.7 GB, while 18 bytes follow. The size has
    // to be compared with the file before memory is reserved.
    d.width = d.height = 30000;
    QTest::newRow("huge claimed size, raw data missing") << build(d) << qint64(0) << true << "cut short";
    d = doc();
    d.version = 2;
    d.width = d.height = 300000;
    d.compression = 1;
    // Ready-made data keeps build() from packing 300000 rows per plane. The row table alone would
    // need 300000 x 3 x 4 = 3.6 million bytes, and 1000 are there.
    d.hasImageData = true;
    d.imageData = QByteArray(1000, '\x10');
    QTest::newRow("huge claimed size, row table missing") << build(d) << qint64(0) << true << "cut short";

    // PackBits rows of a 3 x 2 8-bit document: every row decodes to 3 bytes.
    auto rle = [](const QByteArray& firstRow) {
        // Three planes of two rows make six table entries. Only the first row is the one under
        // test; the other five are correct literals of 4 bytes, so a failure must come from the
        // first.
        Doc r;
        r.compression = 1;
        r.hasImageData = true;
        for (int i = 0; i < 6; ++i)
            put16(r.imageData, quint16(i == 0 ? firstRow.size() : 4));
        r.imageData += firstRow;
        for (int i = 1; i < 6; ++i)
            r.imageData += QByteArray("\x02\x01\x02\x03", 4);
        return build(r);
    };
    // 0xF7 is -9 as a signed byte and asks for 10 copies, where the row has room for 3. The length
    // of 2 looks plausible in the table, so this is found only while decoding.
    QTest::newRow("PackBits run overflowing its row") << rle(QByteArray("\xF7\x05", 2)) << qint64(0) << false
                                                      << "does not decode";
    // The header 5 promises six literal bytes, but the table gives the row only two after it.
    QTest::newRow("PackBits literal beyond its data") << rle(QByteArray("\x05\x01\x02", 3)) << qint64(0) << false
                                                      << "does not decode";
    QTest::newRow("PackBits row too short") << rle(QByteArray("\x00\x01", 2)) << qint64(0) << false
                                            << "does not decode";
    // Seven bytes are more than 2 x 3, so the table alone is enough to refuse the file. The same
    // goes for the single byte in the next row, because the shortest packet that yields data takes
    // two.
    QTest::newRow("PackBits row longer than twice its bytes") << rle(QByteArray(7, '\x00')) << qint64(0) << true
                                                              << "impossible compressed length";
    QTest::newRow("PackBits row shorter than possible") << rle(QByteArray(1, '\x00')) << qint64(0) << true
                                                        << "impossible compressed length";
    // Starts from a correct document and cuts into its last row, so the lengths in the table add
    // up to more than the file still holds.
    QByteArray cut = rle(QByteArray("\x02\x01\x02\x03", 4));
    cut.chop(3);
    QTest::newRow("PackBits data cut short") << cut << qint64(0) << true << "cut short";
    cut = build(doc());
    cut.chop(1);
    QTest::newRow("raw data cut short") << cut << qint64(0) << true << "cut short";

    // With no image data the document ends after the two bytes of the compression field. Chopping
    // these gives the other form of a missing picture, and both must lead to the same message.
    d = doc();
    d.hasImageData = true;
    QByteArray noImage = build(d);
    noImage.chop(2);  // the file ends after the layer section
    QTest::newRow("no composite image") << noImage << qint64(0) << true
                                        << "No composite image. Please save with 'Maximize Compatibility'!";
    QTest::newRow("compression but no data") << build(d) << qint64(0) << true << "No composite image";
    d = doc();
    d.resources = resourceBlock(1039, "", "abc");
    QByteArray shortResources = build(d);
    // The resource block starts at offset 34 and is 16 bytes long, so cutting at 40 leaves only
    // its signature and id.
    shortResources.truncate(40);
    QTest::newRow("resources past the end") << shortResources << qint64(0) << true << "cut short";
    d = doc();
    d.layers = QByteArray(100, '\0');
    QByteArray shortLayers = build(d);
    // The layer content starts at offset 38, so only 22 of the claimed 100 bytes remain.
    shortLayers.truncate(60);
    QTest::newRow("layer section past the end") << shortLayers << qint64(0) << true << "cut short";
    // The document has 3 x 2 = 6 pixels, one more than the limit of 5.
    QTest::newRow("above the pixel limit") << build(doc()) << qint64(5) << true << "limit";
    QTest::newRow("empty file") << QByteArray() << qint64(0) << true << "8BPS";
}

// Decodes each document twice, first with the PSD reader and then by letting loadFromData find the
// format. The pixel limit applies to both, and cleanup() lifts it afterwards.
void TestPsd::refused()
{
    QFETCH(QByteArray, file);
    QFETCH(qint64, pixelLimit);
    QFETCH(bool, headerRefusal);
    QFETCH(QString, message);
    TwImage::setMaxPixelCount(pixelLimit);
    TwImage image;
    QString error;
    ErrorRecorder progress;
    QVERIFY(!decode(file, image, &error, &progress));
    QVERIFY2(error.contains(message), qPrintable(error));
    if (headerRefusal)
        QVERIFY(image.isEmpty());
    // The two messages meant for the user's eyes also go to the progress object.
    if (message.startsWith("No composite image"))
        QCOMPARE(progress.errors, QStringList{error});
    // Through the format dispatch as well.
    TwImage viaData;
    QVERIFY(!viaData.loadFromData(file, nullptr));
}

// Expected sizes follow from one header byte per packet: a run takes 2 bytes whatever its length
// up to 128, and a literal takes its length plus 1.
void TestPsd::packBits_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("expectedSize");  // -1: only the bound is checked
    QTest::newRow("one byte") << QByteArray("x") << 2;
    QTest::newRow("run of 3") << QByteArray("aaa") << 2;
    QTest::newRow("run of 2 stays literal") << QByteArray("aab") << 4;
    QTest::newRow("run of 128") << QByteArray(128, 'z') << 2;
    // A packet covers at most 128 bytes, so one byte is left over and needs a literal of 2: 2 + 2
    // = 4. With 131 bytes the remaining 3 form a second run, again 4.
    QTest::newRow("run of 129") << QByteArray(129, 'z') << 4;
    QTest::newRow("run of 131") << QByteArray(131, 'z') << 4;
    // Neighbouring bytes differ by 7 or 8, so there is no run to find. The data splits into
    // literals of 128, 128 and 44 bytes with three headers, 303 in all.
    QByteArray literal;
    for (int i = 0; i < 300; ++i)
        literal.append(char(i * 7 + i / 3));
    QTest::newRow("literal of 300") << literal << 303;
    // abc takes 4 bytes, the seven d take 2 and efg takes 4.
    QTest::newRow("literal, run, literal") << QByteArray("abcdddddddefg") << 10;
    QByteArray mixed;
    for (int i = 0; i < 1000; ++i)
        mixed.append(char((i % 5 == 0 || i % 7 == 0) ? 9 : i % 4));
    QTest::newRow("mixed") << mixed << -1;
    QTest::newRow("alternating pairs") << QByteArray("aabbaabbaabbccdd") << -1;
}

void TestPsd::packBits()
{
    QFETCH(QByteArray, data);
    QFETCH(int, expectedSize);
    QByteArray packed;
    TwImageReaderWriterPsb::packBits(reinterpret_cast<const uchar*>(data.constData()), data.size(), packed);
    if (expectedSize >= 0)
        QCOMPARE(packed.size(), expectedSize);
    // The bound is one header for each started group of 128 bytes, plus one spare. For 300 bytes
    // it is 300 + 3 + 1 = 304.
    QVERIFY(packed.size() <= data.size() + (data.size() + 127) / 128 + 1);
    QByteArray unpacked(data.size(), '\0');
    QVERIFY(TwImageReaderWriterPsb::unpackBits(reinterpret_cast<const uchar*>(packed.constData()), packed.size(),
                                               reinterpret_cast<uchar*>(unpacked.data()), unpacked.size()));
    QCOMPARE(unpacked, data);
}

// The strings are split after a hex escape where letters follow, because C++ would read a and b as
// further hex digits.
void TestPsd::unpackBitsRefuses_data()
{
    QTest::addColumn<QByteArray>("packed");
    QTest::addColumn<int>("outSize");
    QTest::addColumn<bool>("ok");
    // Header 1 copies two bytes, ab. 0xFE is -2 and repeats z three times, which fills the five
    // bytes exactly.
    QTest::newRow("exact") << QByteArray("\x01" "ab" "\xFE" "z", 5) << 5 << true;
    // 0x80 is the header that stands for nothing: it has no data byte and produces no output, even
    // at the end of the row.
    QTest::newRow("no-op packets are skipped") << QByteArray("\x80\x01" "ab" "\x80\xFE" "z" "\x80", 8) << 5 << true;
    // 0xFD asks for four z after the two literals, 6 bytes where 5 fit.
    QTest::newRow("repeat past the end") << QByteArray("\x01" "ab" "\xFD" "z", 5) << 5 << false;
    QTest::newRow("literal past the end") << QByteArray("\x05" "abcdef", 7) << 5 << false;
    QTest::newRow("literal without its bytes") << QByteArray("\x04" "ab", 3) << 5 << false;
    QTest::newRow("repeat without its byte") << QByteArray("\x01" "ab\xFE", 4) << 5 << false;
    QTest::newRow("output not filled") << QByteArray("\x01" "ab", 3) << 5 << false;
    // 0xFC repeats a five times and fills the row, and one more packet remains. Leftover input
    // means the row length was wrong, so it is refused although the output is complete.
    QTest::newRow("data after a full row") << QByteArray("\xFC" "a\x00" "b", 4) << 5 << false;
}

void TestPsd::unpackBitsRefuses()
{
    QFETCH(QByteArray, packed);
    QFETCH(int, outSize);
    QFETCH(bool, ok);
    // A guard byte after the row shows any write past its end.
    QByteArray out(outSize + 1, '#');
    QCOMPARE(TwImageReaderWriterPsb::unpackBits(reinterpret_cast<const uchar*>(packed.constData()), packed.size(),
                                                reinterpret_cast<uchar*>(out.data()), outSize),
             ok);
    // Checked for the refused rows as well: a packet that does not fit must be rejected without
    // touching the byte after the output.
    QCOMPARE(out.at(outSize), '#');
    if (ok)
        QCOMPARE(out.left(outSize), QByteArray("abzzz"));
}

void TestPsd::cancelAndWriteFailure_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("packBits");
    // For reads and writes this counts progress values. For a full disk it is the number of bytes
    // the device accepts, and 500 is far less than the 240000 bytes of raw samples.
    QTest::addColumn<int>("limit");  // cancel after this many progress values, or device bytes
    QTest::newRow("read cancelled") << "read" << false << 1;
    QTest::newRow("raw write cancelled") << "write" << false << 10;
    QTest::newRow("PackBits write cancelled") << "write" << true << 10;
    QTest::newRow("raw write to a full disk") << "full" << false << 500;
    QTest::newRow("PackBits write to a full disk") << "full" << true << 500;
    // Ten bytes end inside the 26-byte header, so the very first writes have to be checked for
    // failure too.
    QTest::newRow("header to a full disk") << "full" << true << 10;
}

void TestPsd::cancelAndWriteFailure()
{
    QFETCH(QString, operation);
    QFETCH(bool, packBits);
    QFETCH(int, limit);
    TwImage image;
    // 600 rows reach over several bands, which gives the operation room to be stopped partway.
    fillPattern(image, 100, 600, 1, true);
    if (packBits)
        image.setOption("compress", "packbits");
    if (operation == "read") {
        TwImage decoded;
        verifyReadCancelled<TwImageReaderWriterPsb>(encode(image, 1), decoded, limit, 1);
        return;
    }
    // The same writer setup serves both remaining cases; an operation other than read or write is
    // taken as the full disk.
    TwImageReaderWriterPsb writer(&image, 1);
    if (operation == "write")
        verifyWriteCancelled(writer, limit);
    else
        verifyWriteToFullDevice(writer, limit, "Cannot write");
}

// Covers a save by file name over an existing file, which the cancel test above does not reach
// because it works on the writer itself.
void TestPsd::cancelledSaveKeepsFile()
{
    TwImage image;
    fillPattern(image, 50, 300, 2, false);
    verifyCancelledSaveKeepsEarlierFile(image, "keep.psd", QByteArray("earlier picture"), 20);
}

// The guiless variant starts only a QCoreApplication, so the test also runs on machines without a
// display.
QTEST_GUILESS_MAIN(TestPsd)
#include "tst_psd.moc"

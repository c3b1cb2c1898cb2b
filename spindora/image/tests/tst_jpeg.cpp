// JPEG files: round trips at every channel depth, what the writer puts into the file (checked with
// identify, djpeg and exiftool), Exif and ICC markers, damaged and hostile streams, cancel and
// write failures.
#include "TwImageFileTestSupport.h"

#include "spindora/image/TwColorManagement.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterJpeg.h"
#include "spindora/image/TwTiffIFD.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

using namespace TwImageTest;

namespace {

// The result is what the callers test with isEmpty() to notice a failed write. The defaults ask
// for 95 without subsampling; writeOptions shows how the writer treats other pairs.
QByteArray encode(TwImage& image, int quality = 95, bool subsampling = false, QString* error = nullptr)
{
    return encodeWith<TwImageReaderWriterJpeg>(image, error, quality, subsampling);
}

// A null error or progress means that the test does not look at it; the tests that cancel or count
// rows pass their own progress object.
bool decode(const QByteArray& data, TwImage& image, QString* error = nullptr, TwProgress* progress = nullptr)
{
    return decodeWith<TwImageReaderWriterJpeg>(data, image, error, progress);
}

// One marker segment: FF, the marker, the big-endian length (payload + 2), the payload.
QByteArray segment(int marker, const QByteArray& payload)
{
    // The length field counts its own two bytes but not the marker: a payload of 6 bytes gives FF
    // E1 00 08 and then the payload. Nothing checks the size here, so a payload must stay within
    // 65533 bytes to fit the 16-bit field.
    QByteArray s;
    s.append(char(0xFF)).append(char(marker));
    const int length = payload.size() + 2;
    s.append(char(length >> 8)).append(char(length & 0xFF));
    return s + payload;
}

// A chunk has 14 bytes in front of its data: the 11 letters with their terminating NUL, then one
// byte each for sequence and count. The explicit size 12 is what keeps the NUL. Sequence and count
// are written as given, so that tests can build chunk sets that contradict themselves.
QByteArray iccChunk(int sequence, int count, const QByteArray& data)
{
    return segment(0xE2, QByteArray("ICC_PROFILE", 12) + char(sequence) + char(count) + data);
}

// The JPEG with segments inserted right after its start-of-image marker.
QByteArray withSegments(const QByteArray& jpeg, const QList<QByteArray>& segments)
{
    // The first two bytes are the start-of-image marker, which has to stay in front; the inserted
    // segments then come before the file's own JFIF segment.
    QByteArray out = jpeg.left(2);
    for (const QByteArray& s : segments)
        out += s;
    return out + jpeg.mid(2);
}

// The payloads of all segments of one marker type, in file order, up to the start of scan.
QList<QByteArray> payloads(const QByteArray& jpeg, int marker)
{
    // The walk starts behind the two-byte start-of-image marker, which has no length field, and
    // hops from segment to segment by their lengths.
    QList<QByteArray> found;
    int pos = 2;
    // Four bytes are needed to read a marker with its length, and a byte other than FF means that
    // the walk is no longer at a segment boundary; both end the loop.
    while (pos + 4 <= jpeg.size() && uchar(jpeg[pos]) == 0xFF) {
        const int type = uchar(jpeg[pos + 1]);
        const int length = (uchar(jpeg[pos + 2]) << 8) | uchar(jpeg[pos + 3]);
        if (type == marker)
            found << jpeg.mid(pos + 4, length - 2);
        // Behind the scan header comes entropy-coded data without a length field, so hopping on
        // from there would land anywhere.
        if (type == 0xDA)
            break;
        // FF and the marker byte are not part of the length: a segment at offset 2 with length 16
        // is followed by one at 2 + 2 + 16 = 20.
        pos += 2 + length;
    }
    return found;
}

// Offset of the start-of-frame segment (baseline or progressive), -1 when there is none.
int frameOffset(const QByteArray& jpeg)
{
    // The same walk as in payloads(). It needs no stop at the scan, because the frame header comes
    // before it and ends the search. The offset returned is that of the FF byte, so the height is
    // at +5 and the width at +7, behind marker, length and one byte of sample precision.
    int pos = 2;
    while (pos + 4 <= jpeg.size() && uchar(jpeg[pos]) == 0xFF) {
        const int type = uchar(jpeg[pos + 1]);
        if (type == 0xC0 || type == 0xC1 || type == 0xC2)
            return pos;
        pos += 2 + ((uchar(jpeg[pos + 2]) << 8) | uchar(jpeg[pos + 3]));
    }
    return -1;
}

// A JPEG of other colour spaces (greyscale, CMYK) straight from libjpeg, which our writer never
// makes.
QByteArray libjpegImage(J_COLOR_SPACE space, int components, int width = 16, int height = 8)
{
    // The standard error manager ends the process on a fatal error, so this function has no
    // failure result to check.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    // The error manager must be in place before jpeg_create_compress, which may already report an
    // error through it.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 the library allocates the memory itself and leaves it to the
    // caller to free.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // The defaults are chosen from in_color_space, which is why it is set first. They decide the
    // colour space and the component count in the file.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // One row of equal samples serves for the whole picture; the tests that use it care about the
    // colour space and not about the content.
    QByteArray row(width * components, '\x60');
    // jpeg_write_scanlines advances next_scanline itself, so the loop has no counter of its own.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW p = reinterpret_cast<JSAMPROW>(row.data());
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    // Only this call writes the remaining data and stores the final pointer and size in out and
    // size; before it they must not be read.
    jpeg_finish_compress(&cinfo);
    // A deep copy, as the library's buffer is freed below.
    const QByteArray result(reinterpret_cast<const char*>(out), int(size));
    jpeg_destroy_compress(&cinfo);
    // jpeg_destroy_compress releases the library's own structures but not the memory destination's
    // buffer.
    std::free(out);
    return result;
}

// Several tests call this again with the same arguments to get the undamaged picture and compare
// pixels exactly, so equal arguments have to give equal pictures.
QByteArray testJpeg(int width = 64, int height = 48, bool progressive = false)
{
    TwImage image;
    fillPattern(image, width, height, 1, false);
    image.setOption("progressive", progressive);
    return encode(image, 90, true);
}

// A profile of exactly size bytes that starts like a real one (the JPEG layer does not look inside).
QByteArray paddedProfile(int size)
{
    // The size must not be below that of the sRGB profile, or resize() would cut the profile
    // instead of padding it.
    QByteArray profile = sRgbColorProfile();
    profile.resize(size);
    // The filler varies so that a misplaced chunk shows. As 31 is odd, the bytes repeat only after
    // 256 positions, and a shift by one full chunk of 65519 bytes (239 modulo 256) gives other
    // values.
    for (int i = sRgbColorProfile().size(); i < size; ++i)
        profile[i] = char(i * 31);
    return profile;
}

// The first warning djpeg prints about data (without its "djpeg: " prefix), empty when it
// decodes the data without a word; exitCode gets djpeg's exit code (2 after a warning).
QString djpegWarning(const QString& djpeg, const QByteArray& jpeg, int* exitCode)
{
    // The picture itself is not wanted here, hence the null output; the JPEG goes in through
    // standard input and the warnings come back in messages.
    QByteArray messages;
    *exitCode = runTool(djpeg, {QStringLiteral("-ppm")}, nullptr, &messages, jpeg);
    // Only the first line counts: later warnings are mostly consequences, and the reader's error
    // is compared with this one.
    QString text = QString::fromLocal8Bit(messages).trimmed().section(QLatin1Char('\n'), 0, 0);
    // The prefix has 7 characters. What remains is the library's own message text, which
    // corruptDataIsRefused looks for in our reader's error.
    if (text.startsWith(QStringLiteral("djpeg: ")))
        text = text.mid(7);
    return text;
}

// Decodes jpeg with djpeg and with our reader: djpeg must not warn, and both pictures must be the
// same to the last bit (both go through the same library with the same settings).
void verifyDecodesLikeDjpeg(const QByteArray& jpeg)
{
    // A failed check in here returns from this helper only and not from the test that called it,
    // so both callers make it their last step.
    const QString djpeg = tool(QStringLiteral("djpeg"));
    if (djpeg.isEmpty())
        SKIP_WITHOUT_TOOL("djpeg (libjpeg-turbo-progs) is not installed");
    QByteArray ppm;
    QByteArray messages;
    // Exit code 0 already rules out warnings, after which djpeg ends with 2; the message check
    // below names the warning when there is one.
    QCOMPARE(runTool(djpeg, {QStringLiteral("-ppm")}, &ppm, &messages, jpeg), 0);
    QVERIFY2(messages.isEmpty(), messages.constData());
    QImage reference;
    QVERIFY(reference.loadFromData(ppm, "PPM"));

    TwImage ours;
    QString error;
    QVERIFY2(decode(jpeg, ours, &error), qPrintable(error));
    TwImage theirs(reference);
    // Tolerance 0: a different DCT method, upsampling or colour conversion in our reader would
    // already fail here.
    QVERIFY(imagesMatch(ours, theirs, 0.0));
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data fills the table for the test of the same name, which then runs once per row and picks up
// the columns with QFETCH by name and type. The tests build their own pictures and share no
// members, so each can also run alone.
class TestJpeg : public QObject {
    Q_OBJECT

private slots:
    // Test mode sends QStandardPaths to separate folders, so that the run neither reads nor
    // changes the user's own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs after every test row, failed ones included. The pixel limit is static: left at
    // pixelLimit's 10000 it would make later tests refuse their pictures of 64 x 600 = 38400
    // pixels.
    void cleanup() { TwImage::setMaxPixelCount(0); }

    void roundTrip_data();
    void roundTrip();
    void decodesLikeDjpeg_data();
    void decodesLikeDjpeg();
    void reducedDecodeLikeDjpegScale_data();
    void reducedDecodeLikeDjpegScale();
    void readsByBands_data();
    void readsByBands();
    void pictureSizeFromHeader_data();
    void pictureSizeFromHeader();
    void scaleDenominatorFor_data();
    void scaleDenominatorFor();
    void readsFilesOfOtherEncoders_data();
    void readsFilesOfOtherEncoders();
    void writeOptions_data();
    void writeOptions();
    void alphaOverBlack_data();
    void alphaOverBlack();
    void iccProfileSurvives_data();
    void iccProfileSurvives();
    void iccChunks_data();
    void iccChunks();
    void app1Markers_data();
    void app1Markers();
    void exifTagsFromExiftool_data();
    void exifTagsFromExiftool();
    void refusedStreams_data();
    void refusedStreams();
    void truncatedStreamKeepsDecodedRows();
    void corruptDataIsRefused_data();
    void corruptDataIsRefused();
    void warningsAboutWholeData_data();
    void warningsAboutWholeData();
    void pixelLimit();
    void cancel_data();
    void cancel();
    void readReportsItsRows_data();
    void readReportsItsRows();
    void cancelledSaveKeepsOldFile();
    void writeFailure_data();
    void writeFailure();
    void fileRoundTripThroughImage();
};

void TestJpeg::roundTrip_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("progressive");

    QTest::newRow("8-bit 1 x 1") << 1 << 1 << 1 << false;
    // 517 is 2 x 256 + 5, so a row has two full runs and a short rest.
    QTest::newRow("8-bit row across a 256-pixel run") << 517 << 3 << 1 << false;
    QTest::newRow("8-bit three row bands") << 5 << 600 << 1 << false;
    QTest::newRow("8-bit progressive") << 300 << 270 << 1 << true;
    QTest::newRow("16-bit") << 260 << 40 << 2 << false;
    QTest::newRow("float") << 40 << 260 << 4 << false;
}

void TestJpeg::roundTrip()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, depth);
    QFETCH(bool, progressive);

    TwImage original;
    fillPattern(original, width, height, depth, false);
    original.setOption("progressive", progressive);
    // Quality 100 without subsampling keeps the codec's own loss small, so that the tolerance
    // below can be tight enough to notice a wrong conversion from 16-bit or float.
    const QByteArray jpeg = encode(original, 100, false);
    QVERIFY(!jpeg.isEmpty());

    TwImage decoded;
    QString error;
    QVERIFY2(decode(jpeg, decoded, &error), qPrintable(error));
    QCOMPARE(decoded.width(), width);
    QCOMPARE(decoded.height(), height);
    // Always 1, whatever the depth of the original: the reader gives 8 bits per channel.
    QCOMPARE(decoded.bytesPerChannel(), 1);

    // The file holds 8-bit display values: compare with the picture as an 8-bit display would show it.
    TwImage expected(original.toQImage());
    // The tolerance of 6 leaves room for JPEG rounding, which even quality 100 has.
    QVERIFY(imagesMatch(decoded, expected, 6.0));
}

void TestJpeg::decodesLikeDjpeg_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<bool>("subsampling");
    QTest::newRow("baseline 4:2:0") << false << true;
    QTest::newRow("progressive 4:4:4") << true << false;
}

void TestJpeg::decodesLikeDjpeg()
{
    QFETCH(bool, progressive);
    QFETCH(bool, subsampling);
    TwImage original;
    // Neither side is a multiple of a block: 333 = 20 x 16 + 13 and 257 = 16 x 16 + 1. The partly
    // filled blocks at the right and lower edge are therefore decoded as well.
    fillPattern(original, 333, 257, 1, false);
    original.setOption("progressive", progressive);
    const QByteArray jpeg = encode(original, 80, subsampling);
    QVERIFY(!jpeg.isEmpty());
    verifyDecodesLikeDjpeg(jpeg);
}

void TestJpeg::reducedDecodeLikeDjpegScale_data()
{
    QTest::addColumn<int>("denominator");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<bool>("subsampling");
    // The expected sizes for 333 x 257 are 167 x 129 at 1/2, 84 x 65 at 1/4 and 42 x 33 at 1/8.
    QTest::newRow("1/2 baseline 4:2:0") << 2 << false << true;
    QTest::newRow("1/4 progressive 4:4:4") << 4 << true << false;
    QTest::newRow("1/8 baseline 4:4:4") << 8 << false << false;
}

void TestJpeg::reducedDecodeLikeDjpegScale()
{
    // The reduced decode is libjpeg-turbo's scaled decoding: the same pixels as djpeg -scale 1/d
    // of the same stream, ceil(size / d) across and down (an odd size rounds up).
    QFETCH(int, denominator);
    QFETCH(bool, progressive);
    QFETCH(bool, subsampling);
    const QString djpeg = tool(QStringLiteral("djpeg"));
    if (djpeg.isEmpty())
        SKIP_WITHOUT_TOOL("djpeg (libjpeg-turbo-progs) is not installed");
    TwImage original;
    fillPattern(original, 333, 257, 1, false);
    original.setOption("progressive", progressive);
    const QByteArray jpeg = encode(original, 85, subsampling);
    QVERIFY(!jpeg.isEmpty());

    QByteArray ppm;
    QByteArray messages;
    QCOMPARE(runTool(djpeg, {QStringLiteral("-scale"), QStringLiteral("1/%1").arg(denominator), QStringLiteral("-ppm")},
                     &ppm, &messages, jpeg),
             0);
    // A warning would mean that djpeg filled in pixels of its own, and the comparison would then
    // have no sound reference.
    QVERIFY2(messages.isEmpty(), messages.constData());
    QImage reference;
    QVERIFY(reference.loadFromData(ppm, "PPM"));

    TwImage ours;
    QBuffer buffer;
    buffer.setData(jpeg);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // The reader is used directly because decode() has no way to set the denominator, which must
    // be set before read().
    TwImageReaderWriterJpeg reader(&ours);
    reader.setScaleDenominator(denominator);
    QVERIFY2(reader.read(&buffer, nullptr), qPrintable(reader.errorString()));
    // Adding d - 1 before the integer division rounds up: (333 + 7) / 8 = 42, where 333 / 8 would
    // give 41.
    QCOMPARE(QSize(ours.width(), ours.height()),
             QSize((333 + denominator - 1) / denominator, (257 + denominator - 1) / denominator));
    TwImage theirs(reference);
    QVERIFY(imagesMatch(ours, theirs, 0.0));

    // Through a file and TwImage::loadReduced, as the processing chain loads.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scaled.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size());
    // Closing writes out what the file object still buffers; loadReduced opens the path anew and
    // must find the whole stream.
    file.close();
    TwImage loaded;
    QVERIFY(loaded.loadReduced(path, denominator, nullptr));
    QVERIFY(imagesMatch(loaded, ours, 0.0));
}

void TestJpeg::readsByBands_data()
{
    QTest::addColumn<int>("denominator");
    QTest::addColumn<int>("bandRows");
    QTest::addColumn<int>("stopAt");      // the band whose sink says stop; -1: none
    QTest::addColumn<bool>("truncated");  // the stream cut in the middle

    QTest::newRow("whole size, bands of 64 rows") << 1 << 64 << -1 << false;
    QTest::newRow("reduced 1/2, bands of 16 rows") << 2 << 16 << -1 << false;
    // 20 rows are not a multiple of 16 and become (20 + 15) / 16 * 16 = 32.
    QTest::newRow("band rows rounded up to 32") << 1 << 20 << -1 << false;
    // Bands count from 0, so stopping at 2 means that the third call of the sink refuses.
    QTest::newRow("the sink stops at the third band") << 1 << 32 << 2 << false;
    QTest::newRow("a stream cut in the middle fails") << 1 << 64 << -1 << true;
}

void TestJpeg::readsByBands()
{
    // Reading by bands hands over, in order, exactly the rows of a plain read, the image keeping
    // the metadata only; a sink that says stop, or a damaged stream, fails the reading.
    QFETCH(int, denominator);
    QFETCH(int, bandRows);
    QFETCH(int, stopAt);
    QFETCH(bool, truncated);
    TwImage original;
    fillPattern(original, 333, 257, 1, false);
    original.setOption("progressive", true);
    QByteArray jpeg = encode(original, 85, true);
    QVERIFY(!jpeg.isEmpty());
    if (truncated)
        jpeg.truncate(jpeg.size() / 2);

    // Each call makes a new buffer and a new reader, so that both reads start at the first byte of
    // the same stream. A null sink leaves the reader in its plain mode, in which it fills the
    // image.
    const auto reader = [&jpeg, denominator](TwImage* image, TwImageReaderWriterJpeg::BandSink sink, int rows,
                                             QString* error) {
        QBuffer buffer;
        buffer.setData(jpeg);
        buffer.open(QIODevice::ReadOnly);
        TwImageReaderWriterJpeg r(image);
        r.setScaleDenominator(denominator);
        if (sink)
            r.setBandSink(rows, std::move(sink));
        const bool ok = r.read(&buffer, nullptr);
        *error = r.errorString();
        return ok;
    };
    // The plain read comes first, since the sink below compares each band with it. For the cut
    // stream it fails too, yet still leaves a picture of full size for that comparison.
    TwImage whole;
    QString error;
    const bool wholeRead = reader(&whole, nullptr, 0, &error);
    QCOMPARE(wholeRead, !truncated);

    // The greatest number of rows a band may have: the requested number rounded up to a multiple
    // of 16.
    const int expectedRows = (bandRows + 15) / 16 * 16;
    int nextRow = 0;
    int bands = 0;
    // The sink must return a bool, so the test macros, which return without a value, cannot be
    // used inside it. It notes the difference here, and the check follows after the read.
    QString mismatch;
    TwImage metadata;
    const bool read = reader(
        &metadata,
        [&](TwImage* band, int firstRow, int rows) {
            // The bands must join without gap or overlap. A band may be shorter than asked, as 257
            // rows in bands of 64 leave a single row for the last one.
            if (firstRow != nextRow || rows < 1 || rows > expectedRows || band->width() != whole.width())
                mismatch = QStringLiteral("band %1: rows %2 + %3").arg(bands).arg(firstRow).arg(rows);
            // The loop does not start when the band's position was wrong, because firstRow + i
            // could then lie outside the whole picture; it also ends at the first row that
            // differs.
            for (int i = 0; i < rows && mismatch.isEmpty(); ++i) {
                // Rows count from 0 within the band but from firstRow in the whole picture. Four
                // bytes per pixel, as both are 8-bit with four channels.
                if (std::memcmp(band->pixelPointer(0, i, false), whole.pixelPointer(0, firstRow + i, false),
                                size_t(whole.width()) * 4) != 0)
                    mismatch = QStringLiteral("row %1 differs").arg(firstRow + i);
            }
            nextRow = firstRow + rows;
            // The old value is compared and then counted up: with stopAt 2 the third call returns
            // false and leaves bands at 3. With -1 the comparison never matches and the sink goes
            // on.
            return bands++ != stopAt;
        },
        bandRows, &error);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // In this mode the pixels go to the sink only, so the image given to the reader never gets a
    // size.
    QCOMPARE(metadata.width(), 0);
    if (truncated || stopAt >= 0) {
        QVERIFY(!read);
        QVERIFY(!error.isEmpty());
        // Exactly stopAt + 1 calls: after the refusal the sink must not be called again.
        if (stopAt >= 0)
            QCOMPARE(bands, stopAt + 1);
        return;
    }
    QVERIFY2(read, qPrintable(error));
    // Together with the check for gaps in the sink this proves that the last row was handed over
    // too.
    QCOMPARE(nextRow, whole.height());
    QCOMPARE(metadata.iccProfile(), whole.iccProfile());
}

void TestJpeg::pictureSizeFromHeader_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QSize>("expected");

    TwImage picture;
    fillPattern(picture, 301, 97, 1, false);
    const QByteArray jpeg = encode(picture, 80, true);
    QByteArray png;
    QBuffer pngBuffer(&png);
    QVERIFY(pngBuffer.open(QIODevice::WriteOnly) && picture.toQImage().save(&pngBuffer, "PNG"));
    QTest::newRow("JPEG") << jpeg << QSize(301, 97);
    // QSize() is the invalid size -1 x -1, the answer whenever there is no size to give.
    QTest::newRow("PNG") << png << QSize();
    // 20 bytes are just the start-of-image marker and the 18 bytes of the JFIF segment, so the
    // frame header with the size is not reached.
    QTest::newRow("header cut before the frame") << jpeg.left(20) << QSize();
    QTest::newRow("empty") << QByteArray() << QSize();
    // A valid JPEG, but of a kind the reader refuses (see refusedStreams), so it gets no size
    // either.
    QTest::newRow("greyscale JPEG") << libjpegImage(JCS_GRAYSCALE, 1) << QSize();
}

void TestJpeg::pictureSizeFromHeader()
{
    QFETCH(QByteArray, data);
    QFETCH(QSize, expected);
    QBuffer buffer(&data);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(TwImageReaderWriterJpeg::pictureSize(&buffer), expected);
}

void TestJpeg::scaleDenominatorFor_data()
{
    // The rows follow one rule: the largest of 1, 2, 4 and 8 by which the region can be divided
    // while both sides still have at least target x factor pixels.
    QTest::addColumn<QSize>("region");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<int>("factor");
    QTest::addColumn<int>("expected");

    // 5600 / (1400 x 2) = 2 and 3800 / (950 x 2) = 2, so 1/2 is just allowed.
    QTest::newRow("a quarter with a factor of two: 1/2") << QSize(5600, 3800) << QSize(1400, 950) << 2 << 2;
    QTest::newRow("a quarter with a factor of one: 1/4") << QSize(5600, 3800) << QSize(1400, 950) << 1 << 4;
    // The width alone would allow 5600 / (700 x 2) = 4, but the height allows only 3800 / (950 x
    // 2) = 2.
    QTest::newRow("the smaller side decides") << QSize(5600, 3800) << QSize(700, 950) << 2 << 2;
    // The ratio is about 18.7 on both sides, but 8 is the largest denominator on offer.
    QTest::newRow("a thumbnail: 1/8") << QSize(6000, 4000) << QSize(160, 107) << 2 << 8;
    // One pixel fewer than above: 5599 / 2800 is just below 2, and the ratio must not be rounded
    // up.
    QTest::newRow("just under a quarter: full size") << QSize(5599, 3800) << QSize(1400, 950) << 2 << 1;
    QTest::newRow("enlarging: full size") << QSize(100, 100) << QSize(400, 400) << 2 << 1;
    // A target side of 0 must give full size instead of a division by zero.
    QTest::newRow("empty target: full size") << QSize(100, 100) << QSize(0, 10) << 2 << 1;
}

void TestJpeg::scaleDenominatorFor()
{
    QFETCH(QSize, region);
    QFETCH(QSize, target);
    QFETCH(int, factor);
    QFETCH(int, expected);
    QCOMPARE(TwImageReaderWriterJpeg::scaleDenominatorFor(region, target, factor), expected);
}

void TestJpeg::readsFilesOfOtherEncoders_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");   // the PPM file's path follows

    const QString cjpeg = QStringLiteral("cjpeg");
    const QString convert = QStringLiteral("convert");
    QTest::newRow("cjpeg baseline") << cjpeg << QStringList{QStringLiteral("-quality"), QStringLiteral("85")};
    QTest::newRow("cjpeg progressive, optimised")
        << cjpeg << QStringList{QStringLiteral("-progressive"), QStringLiteral("-optimize")};
    // A restart marker every row: the decoder traces each one while it reads the scan.
    QTest::newRow("cjpeg with restart markers") << cjpeg << QStringList{QStringLiteral("-restart"), QStringLiteral("1")};
    QTest::newRow("cjpeg arithmetic coding") << cjpeg << QStringList{QStringLiteral("-arithmetic")};
    QTest::newRow("cjpeg 4:4:4, smoothed") << cjpeg << QStringList{QStringLiteral("-sample"), QStringLiteral("1x1"), QStringLiteral("-smooth"), QStringLiteral("20")};
    QTest::newRow("ImageMagick with a comment")
        << convert << QStringList{QStringLiteral("-quality"), QStringLiteral("92"), QStringLiteral("-set"), QStringLiteral("comment"), QStringLiteral("a teapot")};
    // 2x1 halves the colour resolution across but not down, a layout that our writer's tests never
    // ask for.
    QTest::newRow("ImageMagick progressive 4:2:2")
        << convert << QStringList{QStringLiteral("-interlace"), QStringLiteral("JPEG"), QStringLiteral("-sampling-factor"), QStringLiteral("2x1")};
}

void TestJpeg::readsFilesOfOtherEncoders()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    const QString path = tool(program);
    if (path.isEmpty())
        SKIP_WITHOUT_TOOL(qPrintable(program + QStringLiteral(" is not installed")));

    QTemporaryDir dir;
    TwImage original;
    fillPattern(original, 205, 131, 1, false);
    const QString ppm = dir.filePath(QStringLiteral("in.ppm"));
    // The encoders get plain RGB without alpha, which is all a PPM file can hold.
    QVERIFY(original.toQImage().convertToFormat(QImage::Format_RGB888).save(ppm, "PPM"));
    QByteArray jpeg;
    QByteArray messages;
    // The argument order differs: convert wants the input before its settings and needs jpg:- to
    // write a JPEG to standard output, while cjpeg wants its switches first and writes to standard
    // output anyway.
    if (program == QLatin1String("convert"))
        QCOMPARE(runTool(path, QStringList{ppm} + arguments + QStringList{QStringLiteral("jpg:-")}, &jpeg, &messages), 0);
    else
        QCOMPARE(runTool(path, arguments + QStringList{ppm}, &jpeg, &messages), 0);
    // Makes sure that the program really wrote a JPEG before a decoder is blamed for not reading
    // it.
    QVERIFY(jpeg.startsWith("\xFF\xD8"));
    verifyDecodesLikeDjpeg(jpeg);
}

void TestJpeg::writeOptions_data()
{
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("subsampling");
    QTest::addColumn<QVariant>("subsamplingOption");
    QTest::addColumn<QVariant>("qualityOption");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<QVariant>("dpi");
    QTest::addColumn<int>("expectedQuality");
    QTest::addColumn<QString>("expectedSampling");
    QTest::addColumn<QString>("expectedInterlace");
    QTest::addColumn<QString>("expectedDensity");

    // An invalid QVariant stands for an option that is not set at all, which differs from one set
    // to false or 0.
    const QVariant absent;
    // Horizontal x vertical sampling factors of Y, Cb and Cr. 2x2 for Y against 1x1 for the others
    // means colour at half resolution both ways, 4:2:0.
    const QString s420 = QStringLiteral("2x2,1x1,1x1");
    const QString s444 = QStringLiteral("1x1,1x1,1x1");
    const QString none = QStringLiteral("None");
    QTest::newRow("quality 80, flag on: 4:2:0") << 80 << true << absent << absent << false << absent << 80 << s420 << none << "96";
    QTest::newRow("quality 80, option off: 4:4:4") << 80 << true << QVariant(false) << absent << false << absent << 80 << s444 << none << "96";
    QTest::newRow("quality 95 turns subsampling off despite the option") << 95 << true << QVariant(true) << absent << false << absent << 95 << s444 << none << "96";
    // An option outside the valid range is ignored, not clamped: 0 and 150 both leave the
    // constructor's 80 in force.
    QTest::newRow("option quality 0 keeps the constructor's") << 80 << true << absent << QVariant(0) << false << absent << 80 << s420 << none << "96";
    QTest::newRow("option quality 150 keeps the constructor's") << 80 << true << absent << QVariant(150) << false << absent << 80 << s420 << none << "96";
    QTest::newRow("option quality 50 replaces the constructor's") << 80 << true << absent << QVariant(50) << false << absent << 50 << s420 << none << "96";
    // The constructor's own values are treated differently from the option: -1 selects the default
    // 75, and 150 in the next row is clamped to 100, which is also high enough to turn subsampling
    // off.
    QTest::newRow("constructor quality -1 gives 75") << -1 << true << absent << absent << false << absent << 75 << s420 << none << "96";
    QTest::newRow("constructor quality 150 gives 100") << 150 << true << absent << absent << false << absent << 100 << s444 << none << "96";
    QTest::newRow("progressive") << 85 << true << absent << absent << true << absent << 85 << s420 << "JPEG" << "96";
    QTest::newRow("dpi 300") << 85 << true << absent << absent << false << QVariant(300) << 85 << s420 << none << "300";
}

void TestJpeg::writeOptions()
{
    QFETCH(int, quality);
    QFETCH(bool, subsampling);
    QFETCH(QVariant, subsamplingOption);
    QFETCH(QVariant, qualityOption);
    QFETCH(bool, progressive);
    QFETCH(QVariant, dpi);
    QFETCH(int, expectedQuality);
    QFETCH(QString, expectedSampling);
    QFETCH(QString, expectedInterlace);
    QFETCH(QString, expectedDensity);
    const QString identify = tool(QStringLiteral("identify"));
    if (identify.isEmpty())
        SKIP_WITHOUT_TOOL("identify (ImageMagick) is not installed");

    TwImage image;
    fillPattern(image, 64, 64, 1, false);
    // Setting an invalid value could count as a set option, so absent ones are left out
    // altogether.
    if (subsamplingOption.isValid())
        image.setOption("subsampling", subsamplingOption);
    if (qualityOption.isValid())
        image.setOption("quality", qualityOption);
    if (dpi.isValid())
        image.setOption("dpi", dpi);
    image.setOption("progressive", progressive);
    const QByteArray jpeg = encode(image, quality, subsampling);
    QVERIFY(!jpeg.isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("options.jpg"));
    QVERIFY(writeFile(path, jpeg));
    QByteArray out;
    // A JPEG does not store its quality; identify works it out from the quantisation tables, so
    // this checks the tables actually written. The bars separate the five fields for the split
    // below.
    QCOMPARE(runTool(identify, {QStringLiteral("-format"), QStringLiteral("%Q|%[jpeg:sampling-factor]|%[interlace]|%x|%U"), path}, &out), 0);
    const QStringList fields = QString::fromLatin1(out).trimmed().split(QLatin1Char('|'));
    // Checked before the indexing, since a missing field would otherwise be read past the end of
    // the list.
    QCOMPARE(fields.size(), 5);
    QCOMPARE(fields[0].toInt(), expectedQuality);
    QCOMPARE(fields[1], expectedSampling);
    QCOMPARE(fields[2], expectedInterlace);
    QCOMPARE(fields[3], expectedDensity);
    QCOMPARE(fields[4], QStringLiteral("PixelsPerInch"));
}

void TestJpeg::alphaOverBlack_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("expectedRed");
    // Half-transparent red is composited over black: 8-bit 255 x 128 / 255 = 128; 16-bit
    // (65535 x 32768 / 65535) >> 8 = 128; float 1.0 x 0.5 gamma-encoded is 186.
    QTest::newRow("8-bit (255, 0, 0, 128)") << 1 << 128;
    QTest::newRow("16-bit (65535, 0, 0, 32768)") << 2 << 128;
    // The value is 255 x 0.5^(1/2.2) = 186.08. The sRGB curve would give about 188, which is
    // outside the test's tolerance of 1.
    QTest::newRow("float (1, 0, 0, 0.5)") << 4 << 186;
}

void TestJpeg::alphaOverBlack()
{
    QFETCH(int, depth);
    QFETCH(int, expectedRed);
    TwImage image;
    QVERIFY(image.create(16, 16, depth, 0, 0, 0, 0));
    // All pixels get the same colour, so the JPEG blocks hold no detail to lose and the decoded
    // value shows the compositing alone.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            uchar* p = image.pixelPointer(x, y, true);
            if (depth == 1) {
                p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 128;
            } else if (depth == 2) {
                auto* q = reinterpret_cast<quint16*>(p);
                q[0] = 65535, q[1] = 0, q[2] = 0, q[3] = 32768;
            } else {
                auto* f = reinterpret_cast<float*>(p);
                f[0] = 1, f[1] = 0, f[2] = 0, f[3] = 0.5f;
            }
        }
    }
    TwImage decoded;
    QVERIFY(decode(encode(image, 100, false), decoded));
    // The packed value is 0xAARRGGBB, hence the shifts by 24, 16 and 8 below.
    const quint32 pixel = decoded.pixel(8, 8);
    QVERIFY2(qAbs(int((pixel >> 16) & 0xFF) - expectedRed) <= 1, qPrintable(QString::number(pixel, 16)));
    QVERIFY(int((pixel >> 8) & 0xFF) <= 1);
    QVERIFY(int(pixel & 0xFF) <= 1);
    // JPEG has no alpha channel, so the decoded picture must be opaque although the source was
    // half transparent.
    QCOMPARE(int(pixel >> 24), 255);
}

void TestJpeg::iccProfileSurvives_data()
{
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QList<int>>("chunkSizes");
    QTest::newRow("sRGB profile in one chunk") << sRgbColorProfile() << QList<int>{sRgbColorProfile().size()};
    // 65519 is what a segment can hold: 65535 less 2 length bytes and 14 bytes of chunk header.
    // The rest is 70000 - 65519 = 4481.
    QTest::newRow("70000 bytes in two chunks") << paddedProfile(70000) << QList<int>{65519, 4481};
    // The boundary case: a full chunk must not be followed by an empty second one.
    QTest::newRow("exactly one full chunk") << paddedProfile(65519) << QList<int>{65519};
}

void TestJpeg::iccProfileSurvives()
{
    QFETCH(QByteArray, profile);
    QFETCH(QList<int>, chunkSizes);
    QVERIFY(!profile.isEmpty());

    TwImage image;
    fillPattern(image, 40, 30, 1, false);
    image.setIccProfile(profile);
    const QByteArray jpeg = encode(image, 90, true);
    QVERIFY(!jpeg.isEmpty());

    // The markers as written: "ICC_PROFILE", NUL, sequence, count, at most 65519 bytes each.
    const QList<QByteArray> chunks = payloads(jpeg, 0xE2);
    // The number of chunks is compared first, because the loop indexes chunkSizes by the chunks
    // found.
    QCOMPARE(chunks.size(), chunkSizes.size());
    for (int i = 0; i < chunks.size(); ++i) {
        QCOMPARE(chunks[i].left(12), QByteArray("ICC_PROFILE", 12));
        // Sequence numbers start at 1, and every chunk repeats the total count.
        QCOMPARE(int(uchar(chunks[i][12])), i + 1);
        QCOMPARE(int(uchar(chunks[i][13])), chunks.size());
        QCOMPARE(chunks[i].size() - 14, chunkSizes[i]);
    }

    TwImage decoded;
    QVERIFY(decode(jpeg, decoded));
    QCOMPARE(decoded.iccProfile(), profile);
    // Saving what was loaded keeps the profile.
    TwImage again;
    // Uses only what the first read left in the image, so it fails if the reader keeps the profile
    // somewhere the writer does not look.
    QVERIFY(decode(encode(decoded), again));
    QCOMPARE(again.iccProfile(), profile);

    // And an independent reader puts the same profile together.
    const QString exiftool = tool(QStringLiteral("exiftool"));
    if (exiftool.isEmpty())
        SKIP_WITHOUT_TOOL("exiftool is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("icc.jpg"));
    QVERIFY(writeFile(path, jpeg));
    QByteArray extracted;
    // With -b exiftool writes the raw bytes of the profile instead of a summary.
    QCOMPARE(runTool(exiftool, {QStringLiteral("-b"), QStringLiteral("-ICC_Profile"), path}, &extracted), 0);
    QCOMPARE(extracted, profile);
    if (profile == sRgbColorProfile()) {
        QByteArray description;
        QCOMPARE(runTool(exiftool, {QStringLiteral("-s3"), QStringLiteral("-ProfileDescription"), path}, &description), 0);
        QCOMPARE(QString::fromUtf8(description).trimmed(), colorProfileDescription(profile));
    }
}

void TestJpeg::iccChunks_data()
{
    QTest::addColumn<QList<QByteArray>>("segments");
    QTest::addColumn<bool>("keepsProfile");

    // Split at 100 bytes into two parts that only together make the profile. In the rows marked
    // false one fault is enough to drop the whole profile; a partly assembled one must never reach
    // the image.
    const QByteArray p = sRgbColorProfile();
    const QByteArray a = p.left(100);
    const QByteArray b = p.mid(100);
    QTest::newRow("two chunks in order") << QList<QByteArray>{iccChunk(1, 2, a), iccChunk(2, 2, b)} << true;
    QTest::newRow("two chunks in reverse order") << QList<QByteArray>{iccChunk(2, 2, b), iccChunk(1, 2, a)} << true;
    // The first segment ends after its sequence byte, where the count should follow. It spoils the
    // set even though the second segment is a complete chunk 1 of 1.
    QTest::newRow("chunk shorter than its header")
        << QList<QByteArray>{segment(0xE2, QByteArray("ICC_PROFILE", 12) + char(1)), iccChunk(1, 1, p)} << false;
    QTest::newRow("identifier only") << QList<QByteArray>{segment(0xE2, QByteArray("ICC_PROFILE", 12))} << false;
    QTest::newRow("duplicate sequence number") << QList<QByteArray>{iccChunk(1, 2, a), iccChunk(1, 2, b)} << false;
    QTest::newRow("chunk 2 of 2 missing") << QList<QByteArray>{iccChunk(1, 2, a)} << false;
    QTest::newRow("sequence number 0") << QList<QByteArray>{iccChunk(0, 2, a), iccChunk(2, 2, b)} << false;
    QTest::newRow("sequence number above the count") << QList<QByteArray>{iccChunk(1, 2, a), iccChunk(3, 2, b)} << false;
    QTest::newRow("chunks disagree on the count") << QList<QByteArray>{iccChunk(1, 2, a), iccChunk(2, 3, b)} << false;
    QTest::newRow("chunk count 0") << QList<QByteArray>{iccChunk(1, 0, p)} << false;
    QTest::newRow("other APP2 data is no profile") << QList<QByteArray>{segment(0xE2, "FPXR\0\0\0\0")} << false;
}

void TestJpeg::iccChunks()
{
    QFETCH(QList<QByteArray>, segments);
    QFETCH(bool, keepsProfile);

    // The picture carries no profile of its own, so whatever the decoded image has comes from the
    // inserted segments.
    const QByteArray jpeg = withSegments(testJpeg(), segments);
    TwImage decoded;
    QString error;
    // The read has to succeed in every row: a broken profile costs the profile, not the picture.
    QVERIFY2(decode(jpeg, decoded, &error), qPrintable(error));
    QCOMPARE(decoded.width(), 64);
    QCOMPARE(decoded.height(), 48);
    QCOMPARE(decoded.iccProfile(), keepsProfile ? sRgbColorProfile() : QByteArray());
}

void TestJpeg::app1Markers_data()
{
    QTest::addColumn<QByteArray>("payload");
    // The explicit sizes in the rows below matter, since without them the byte arrays would end at
    // the first NUL.
    QTest::newRow("empty APP1") << QByteArray();
    QTest::newRow("APP1 of 4 bytes") << QByteArray("Exif");
    QTest::newRow("APP1 of 5 bytes") << QByteArray("Exif\0", 5);
    QTest::newRow("Exif header only") << QByteArray("Exif\0\0", 6);
    QTest::newRow("Exif header with a broken TIFF header") << QByteArray("Exif\0\0XX*\0", 10);
    // A big-endian TIFF header whose directory offset is 0x7FFFFFF0, 16 below 2^31: a bounds check
    // that adds more than 15 to it in signed 32-bit arithmetic would overflow.
    QTest::newRow("Exif with IFD0 offset past the end") << QByteArray("Exif\0\0MM\0*\x7f\xff\xff\xf0", 14);
    // XMP uses the same APP1 marker as Exif, so the reader has to tell them apart by the
    // identifier and must not parse this as TIFF.
    QTest::newRow("XMP packet") << QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 42);
}

void TestJpeg::app1Markers()
{
    QFETCH(QByteArray, payload);
    const QByteArray jpeg = withSegments(testJpeg(), {segment(0xE1, payload)});
    TwImage decoded;
    QString error;
    QVERIFY2(decode(jpeg, decoded, &error), qPrintable(error));
    QCOMPARE(decoded.width(), 64);
    // Either no directory or an empty one will do; what counts is that no tags were made up from
    // the broken data.
    QVERIFY(!decoded.ifd0() || decoded.ifd0()->isEmpty());
    QCOMPARE(decoded.exifOrientation(), 0);
}

void TestJpeg::exifTagsFromExiftool_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("adobeRgb");
    // Both rows carry the same white point and primaries; only ColorSpace differs. The sRGB row
    // thus shows that these marks alone do not bring in the Adobe RGB profile. The # after a tag
    // name makes exiftool take the number as the raw value.
    const QStringList common = {
        QStringLiteral("-Artist=Jane Doe"), QStringLiteral("-ImageDescription=A teapot"),
        QStringLiteral("-Copyright=(c) Studio"), QStringLiteral("-ModifyDate=2021:06:01 12:30:00"),
        QStringLiteral("-DocumentName=Teapot series"), QStringLiteral("-IFD0:Orientation#=6"),
        QStringLiteral("-GPSLatitude=48.5"), QStringLiteral("-GPSLatitudeRef=N"),
        QStringLiteral("-GPSLongitude=9.25"), QStringLiteral("-GPSLongitudeRef=W"),
        QStringLiteral("-WhitePoint=0.313 0.329"),
        QStringLiteral("-PrimaryChromaticities=0.64 0.33 0.21 0.71 0.15 0.06"),
        QStringLiteral("-YCbCrCoefficients=0.299 0.587 0.114")};
    QTest::newRow("uncalibrated with the Adobe RGB marks") << (common + QStringList{QStringLiteral("-ColorSpace#=65535")}) << true;
    QTest::newRow("sRGB colour space") << (common + QStringList{QStringLiteral("-ColorSpace#=1")}) << false;
}

void TestJpeg::exifTagsFromExiftool()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, adobeRgb);
    const QString exiftool = tool(QStringLiteral("exiftool"));
    if (exiftool.isEmpty())
        SKIP_WITHOUT_TOOL("exiftool is not installed");

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exif.jpg"));
    QVERIFY(writeFile(path, testJpeg()));
    QByteArray messages;
    // Without -overwrite_original exiftool would keep a second copy of the file beside the changed
    // one.
    QCOMPARE(runTool(exiftool, arguments + QStringList{QStringLiteral("-overwrite_original"), path}, nullptr, &messages), 0);

    TwImage decoded;
    QString error;
    QVERIFY2(decode(fileBytes(path), decoded, &error), qPrintable(error));
    QVERIFY(decoded.ifd0());
    QCOMPARE(decoded.artist(), QStringLiteral("Jane Doe"));
    QCOMPARE(decoded.description(), QStringLiteral("A teapot"));
    QCOMPARE(decoded.copyright(), QStringLiteral("(c) Studio"));
    QCOMPARE(decoded.dateTime(), QStringLiteral("2021:06:01 12:30:00"));
    QCOMPARE(decoded.title(), QStringLiteral("Teapot series"));
    QCOMPARE(decoded.ifd0()->orientation(), 6);
    QVERIFY(decoded.exifIfd());
    QCOMPARE(decoded.exifIfd()->colorSpace(), adobeRgb ? 65535 : 1);
    QVERIFY(decoded.gpsIfd());
    // Exact comparison works because both angles are whole minutes: 48.5 is 48 degrees 30 minutes
    // and 9.25 is 9 degrees 15 minutes.
    QCOMPARE(decoded.gpsIfd()->latitude(), 48.5);
    // The file holds 9.25 and the reference W separately; west becomes the minus sign.
    QCOMPARE(decoded.gpsIfd()->longitude(), -9.25);
    // If the built-in profile were missing, the comparison below would match two empty arrays and
    // prove nothing.
    if (adobeRgb)
        QVERIFY(!adobeRgbColorProfile().isEmpty());
    QCOMPARE(decoded.iccProfile(), adobeRgb ? adobeRgbColorProfile() : QByteArray());
}

void TestJpeg::refusedStreams_data()
{
    QTest::addColumn<QByteArray>("data");
    // True for streams refused before a new picture is made. False only means that the size is not
    // compared afterwards.
    QTest::addColumn<bool>("keepsPreviousPicture");

    const QByteArray good = testJpeg(200, 160);
    const QByteArray progressive = testJpeg(200, 160, true);
    QByteArray huge = good;
    const int sof = frameOffset(huge);
    QVERIFY(sof > 0);
    // Height and width (65000 x 65000 = 4.2 gigapixels) where the frame header keeps them.
    huge[sof + 5] = char(0xFD), huge[sof + 6] = char(0xE8);
    // 0xFDE8 = 253 x 256 + 232 = 65000, the high byte first as everywhere in JPEG headers.
    huge[sof + 7] = char(0xFD), huge[sof + 8] = char(0xE8);
    // Everything up to but without the start-of-scan marker: complete headers and no picture data.
    QByteArray noSos = good.left(good.indexOf(QByteArray("\xFF\xDA", 2)));

    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("not a JPEG") << QByteArray("\x89PNG\r\n\x1a\n not really", 19) << true;
    QTest::newRow("start-of-image marker only") << QByteArray("\xFF\xD8", 2) << true;
    QTest::newRow("cut in the header") << good.left(100) << true;
    QTest::newRow("headers without scan") << noSos << true;
    QTest::newRow("cut in the scan data") << good.left(good.size() / 2) << false;
    QTest::newRow("cut a few bytes into the scan") << good.left(noSos.size() + 20) << false;
    QTest::newRow("progressive cut in the scan data") << progressive.left(progressive.size() * 2 / 3) << false;
    // At 4 bytes per pixel this would need about 17 GB, so the refusal has to come from the
    // header, before the old picture is given up.
    QTest::newRow("65000 x 65000 in the frame header") << huge << true;
    QTest::newRow("greyscale") << libjpegImage(JCS_GRAYSCALE, 1) << true;
    QTest::newRow("CMYK") << libjpegImage(JCS_CMYK, 4) << true;
}

void TestJpeg::refusedStreams()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, keepsPreviousPicture);

    TwImage image;
    // A small picture of unusual size, by which the test recognises that the image was left as it
    // was.
    QVERIFY(image.create(5, 4, 1, 1, 1, 1, 1));
    verifyRefused<TwImageReaderWriterJpeg>(data, image);
    // A failed check inside the helper returns only from the helper, so the test has to ask before
    // it goes on.
    if (QTest::currentTestFailed())
        return;
    if (keepsPreviousPicture) {
        QCOMPARE(image.width(), 5);
        QCOMPARE(image.height(), 4);
    }
}

void TestJpeg::truncatedStreamKeepsDecodedRows()
{
    // The part before the cut is there; what the decoder never got stays transparent black.
    const QByteArray good = testJpeg(64, 600);
    TwImage whole;
    QVERIFY(decode(good, whole));
    TwImage cut;
    QVERIFY(!decode(good.left(good.size() / 2), cut));
    QCOMPARE(cut.width(), 64);
    QCOMPARE(cut.height(), 600);
    // Only the first and the last row are certain, one before and one after the cut; where exactly
    // the decoded part ends is left open.
    for (int x = 0; x < 64; ++x) {
        QCOMPARE(cut.pixel(x, 0), whole.pixel(x, 0));
        QCOMPARE(cut.pixel(x, 599), 0u);
    }
}

void TestJpeg::corruptDataIsRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("firstRowsDecoded");   // the rows before the damage are in the picture
    QTest::addColumn<bool>("lastRowLost");        // the last row lies after the damage

    // A half-downloaded picture whose end was patched up with an end-of-image marker: the decoder
    // runs into the marker in the middle of the scan and only warns.
    const QByteArray eoi("\xFF\xD9", 2);
    const QByteArray good = testJpeg(64, 600);
    const QByteArray progressive = testJpeg(200, 160, true);
    const int scan = good.indexOf(QByteArray("\xFF\xDA", 2));
    QTest::newRow("cut in the middle of the scan, end marker appended") << good.left(good.size() / 2) + eoi << true << true;
    // The scan header takes 14 of the 40 bytes, which leaves 26 bytes of picture data, too few to
    // count on a complete first row.
    QTest::newRow("cut a few bytes into the scan, end marker appended") << good.left(scan + 40) + eoi << false << true;
    QTest::newRow("cut before the last bytes of the scan, end marker appended") << good.left(good.size() - 40) + eoi << true << true;
    // The reader takes in all scans of a progressive file before its first row, so nothing is
    // claimed about decoded rows here.
    QTest::newRow("progressive, cut in a scan, end marker appended")
        << progressive.left(progressive.size() * 2 / 3) + eoi << false << true;
    QTest::newRow("cut in the middle of the scan, no end marker") << good.left(good.size() / 2) << true << true;
    // Whether the decoder reaches the last row before it asks for the missing bytes is its own
    // business.
    QTest::newRow("end marker only, missing") << good.left(good.size() - 2) << true << false;
}

void TestJpeg::corruptDataIsRefused()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, firstRowsDecoded);
    QFETCH(bool, lastRowLost);

    TwImage image;
    QString error;
    QVERIFY(!decode(data, image, &error));
    QVERIFY(!error.isEmpty());

    // An independent decoder finds the same fault in the same bytes and says the same.
    const QString djpeg = tool(QStringLiteral("djpeg"));
    if (!djpeg.isEmpty()) {
        int exitCode = 0;
        const QString warning = djpegWarning(djpeg, data, &exitCode);
        QCOMPARE(exitCode, 2);   // djpeg's exit code for "finished with warnings"
        QVERIFY(!warning.isEmpty());
        // The reader must pass on the library's own message, though it may put words of its own
        // around it.
        QVERIFY2(error.contains(warning), qPrintable(error + QStringLiteral(" / ") + warning));
    } else {
        WARN_WITHOUT_TOOL("djpeg is not installed: the cross-check is skipped");
    }

    // The picture has its full size; the rows never decoded stay transparent black.
    QVERIFY(image.width() > 0);
    if (lastRowLost)
        QCOMPARE(image.pixel(0, image.height() - 1), 0u);
    // The comparison picture is 64 x 600, so the column may be true only for data made from that
    // picture.
    if (firstRowsDecoded) {
        TwImage whole;
        QVERIFY(decode(testJpeg(64, 600), whole));
        for (int x = 0; x < 64; ++x)
            QCOMPARE(image.pixel(x, 0), whole.pixel(x, 0));
    }
}

void TestJpeg::warningsAboutWholeData_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("loads");

    const QByteArray good = testJpeg(64, 600);
    // Makes sure of the layout that the next patch relies on: marker and length end at byte 5, the
    // identifier fills bytes 6 to 10, and byte 11 is the major revision.
    QVERIFY(good.mid(6, 5) == QByteArray("JFIF\0", 5));
    const QByteArray eoi("\xFF\xD9", 2);
    const QByteArray body = good.left(good.size() - 2);

    QByteArray futureJfif = good;
    futureJfif[11] = 2;   // JFIF major revision 2, which the library does not know
    QTest::newRow("unknown JFIF revision") << futureJfif << true;
    // The zero bytes come after the last picture data, so the decoder skips them with a warning
    // and has lost nothing.
    QTest::newRow("padding before the end marker") << body + QByteArray(5, '\0') + eoi << true;
    // Stray bytes inside the header may stand for a lost segment.
    const int quantisation = good.indexOf(QByteArray("\xFF\xDB", 2));
    QTest::newRow("stray bytes before a header marker")
        << good.left(quantisation) + QByteArray(3, '\x11') + good.mid(quantisation) << false;
}

// Some warnings of the library concern files whose picture data is whole: such files load as
// they are, while stray bytes elsewhere still fail the read.
void TestJpeg::warningsAboutWholeData()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, loads);

    const QString djpeg = tool(QStringLiteral("djpeg"));
    if (!djpeg.isEmpty()) {
        int exitCode = 0;
        djpegWarning(djpeg, data, &exitCode);
        // Confirms that each file really triggers a warning; otherwise the rows that load would
        // test nothing special.
        QCOMPARE(exitCode, 2);   // djpeg warns about each of these files
    } else {
        WARN_WITHOUT_TOOL("djpeg is not installed: the cross-check is skipped");
    }

    TwImage image;
    QString error;
    QCOMPARE(decode(data, image, &error), loads);
    if (!loads) {
        QVERIFY(!error.isEmpty());
        return;
    }
    TwImage whole;
    QVERIFY(decode(testJpeg(64, 600), whole));
    // No tolerance: a file accepted in spite of its warning must give the same pixels as the
    // untouched one.
    QVERIFY(imagesMatch(image, whole, 0.0));
}

void TestJpeg::pixelLimit()
{
    const QByteArray jpeg = testJpeg(100, 100);
    TwImage image;
    QString error;
    // One below the picture's 10000 pixels refuses it, and exactly 10000 further down lets it
    // load, so the limit itself is still allowed.
    TwImage::setMaxPixelCount(100 * 100 - 1);
    QVERIFY(!decode(jpeg, image, &error));
    QVERIFY(!error.isEmpty());
    // The refusal comes before the picture is created, so the image stays empty.
    QCOMPARE(image.width(), 0);
    TwImage::setMaxPixelCount(100 * 100);
    QVERIFY(decode(jpeg, image, &error));
    QCOMPARE(image.width(), 100);
}

void TestJpeg::cancel_data()
{
    QTest::addColumn<bool>("reading");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("after");
    QTest::newRow("read, at once") << true << false << 1;
    QTest::newRow("read, in the second band") << true << false << 300;
    // The scans of a progressive file are read whole before its first row.
    QTest::newRow("read progressive, while its scans are read") << true << true << 3;
    QTest::newRow("write, at once") << false << false << 1;
    QTest::newRow("write, in the second band") << false << false << 20;
}

void TestJpeg::cancel()
{
    QFETCH(bool, reading);
    QFETCH(bool, progressive);
    QFETCH(int, after);
    TwImage image;
    fillPattern(image, 64, 600, 1, false);
    image.setOption("progressive", progressive);
    CancellingProgress progress(after);
    if (reading) {
        // Encoding gets no progress object, so its steps do not use up the count and only the read
        // is cancelled.
        const QByteArray jpeg = encode(image);
        TwImage decoded;
        QString error;
        QVERIFY(!decode(jpeg, decoded, &error, &progress));
        QVERIFY(!error.isEmpty());
        // A progressive file stops before its first row.
        if (progressive)
            QCOMPARE(progress.value(), 0);
        // No picture is left, whose rows not read would have to be cleared.
        QCOMPARE(decoded.width(), 0);
        QCOMPARE(decoded.height(), 0);
    } else {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // The writer is used directly because encode() takes no progress object.
        TwImageReaderWriterJpeg writer(&image, 90, true);
        QVERIFY(!writer.write(&buffer, &progress));
        QVERIFY(!writer.errorString().isEmpty());
    }
}

// The progress counts the rows against the picture's height, so that a bar shows how far it is.
void TestJpeg::readReportsItsRows_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::newRow("baseline") << false;
    QTest::newRow("progressive") << true;
}

void TestJpeg::readReportsItsRows()
{
    QFETCH(bool, progressive);
    TwProgress progress;
    TwImage decoded;
    QVERIFY(decode(testJpeg(40, 300, progressive), decoded, nullptr, &progress));
    // The maximum is the height of 300 for both kinds of file, also where all scans are read
    // before the first row.
    QCOMPARE(progress.maximum(), 300);
    QCOMPARE(progress.value(), 300);
    QVERIFY(!progress.isCancelled());
}

void TestJpeg::cancelledSaveKeepsOldFile()
{
    TwImage image;
    fillPattern(image, 64, 600, 1, false);
    // The earlier file is a 64 x 48 picture and the new one 64 x 600, so the old content cannot be
    // mistaken for the new.
    verifyCancelledSaveKeepsEarlierFile(image, QStringLiteral("picture.jpg"), testJpeg(), 20, 90, true);
}

void TestJpeg::writeFailure_data()
{
    // How much of the whole file the device takes before it fails.
    QTest::addColumn<double>("share");
    QTest::newRow("device refuses everything") << 0.0;
    QTest::newRow("device full in the headers") << 0.05;
    QTest::newRow("device full in the scan data") << 0.5;
    // Nearly all bytes are taken, so the writer has to notice a failure that comes only with the
    // very end of the file.
    QTest::newRow("device full at the last block") << 0.999;
}

void TestJpeg::writeFailure()
{
    QFETCH(double, share);
    TwImage image;
    fillPattern(image, 300, 300, 1, false);
    // The profile enlarges the headers, in which the share of 0.05 is meant to run out.
    image.setIccProfile(sRgbColorProfile());
    verifyWriteFailsPartWay<TwImageReaderWriterJpeg>(image, share, QString(), 95, false);
}

void TestJpeg::fileRoundTripThroughImage()
{
    QTemporaryDir dir;
    TwImage image;
    fillPattern(image, 120, 90, 1, false);
    // The folder sub does not exist yet in the new temporary folder, so save() has to create it;
    // the suffix in capitals must still select the JPEG writer.
    const QString path = dir.filePath(QStringLiteral("sub/photo.JPEG"));
    QVERIFY2(image.save(path, nullptr, 95, false), qPrintable(image.errorString()));
    // Looks at the bytes themselves, since loading would also succeed if another format had been
    // written under this name.
    QVERIFY(fileBytes(path).startsWith("\xFF\xD8"));

    TwImage loaded;
    QVERIFY2(loaded.load(path, nullptr), qPrintable(loaded.errorString()));
    QCOMPARE(loaded.width(), 120);
    QCOMPARE(loaded.format(), QStringLiteral("jpeg"));
    TwImage expected(image.toQImage());
    // A little wider than in roundTrip, as quality 95 loses more than 100.
    QVERIFY(imagesMatch(loaded, expected, 8.0));

    TwImage fromData;
    // Bytes without a file name: the format can be recognised from the content only.
    QVERIFY(fromData.loadFromData(fileBytes(path), nullptr));
    QVERIFY(imagesMatch(fromData, loaded, 0.0));
}

// The guiless main creates a QCoreApplication, so the tests run without a display; QImage does not
// need one. The moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestJpeg)
#include "tst_jpeg.moc"

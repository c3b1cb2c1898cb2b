// Reading and writing of TIFF/Exif directories: hand-made blocks in both byte orders, corrupt
// blocks (loops, offsets past the end, huge counts), a round trip through our writer, and blocks
// exchanged with exiftool in both directions.
#include "ToolTestSupport.h"

#include "spindora/image/TwTiffIFD.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A TIFF block assembled byte by byte in either byte order.
class Block {
public:
    // The byte order is fixed here for the whole block, and the field helpers follow it. A block
    // started without header() begins straight with a directory, as the corrupt rows need.
    explicit Block(bool little)
        : m_little(little)
    {
    }

    // "II"/"MM", 42, offset of IFD0.
    Block& header(quint32 ifd0Offset = 8)
    {
        m_bytes.append(m_little ? "II" : "MM");
        u16(42);
        u32(ifd0Offset);
        return *this;
    }
    Block& u16(quint16 v)
    {
        char b[2];
        if (m_little)
            qToLittleEndian(v, b);
        else
            qToBigEndian(v, b);
        m_bytes.append(b, 2);
        return *this;
    }
    Block& u32(quint32 v)
    {
        m_bytes.append(field32(v));
        return *this;
    }
    Block& raw(const QByteArray& bytes)
    {
        // A string literal passed here is converted up to its first NUL, so bytes with zeros
        // inside need a QByteArray built with an explicit length.
        m_bytes.append(bytes);
        return *this;
    }
    // One 12-byte entry; value is the 4-byte value-or-offset field.
    Block& entry(quint16 tag, quint16 type, quint32 count, const QByteArray& value)
    {
        // A value shorter than four bytes is padded with zeros and a longer one is cut: "W"
        // becomes W and three NULs, which with count 2 reads as a terminated one-letter text.
        u16(tag);
        u16(type);
        u32(count);
        return raw(value.left(4).leftJustified(4, '\0'));
    }
    // The value field holding one SHORT (left-aligned) or one 32-bit number.
    QByteArray field16(quint16 v) const
    {
        // Two bytes are overwritten, since v is 16 bits wide, and the zeros set here fill the
        // rest: 6 gives 06 00 00 00 in II order and 00 06 00 00 in MM order.
        char b[4] = {0, 0, 0, 0};
        if (m_little)
            qToLittleEndian(v, b);
        else
            qToBigEndian(v, b);
        return QByteArray(b, 4);
    }
    QByteArray field32(quint32 v) const
    {
        char b[4];
        if (m_little)
            qToLittleEndian(v, b);
        else
            qToBigEndian(v, b);
        return QByteArray(b, 4);
    }
    QByteArray rationals(const QList<QPair<quint32, quint32>>& values) const
    {
        QByteArray out;
        for (const auto& v : values)
            out += field32(v.first) + field32(v.second);
        return out;
    }
    // Fills up to an absolute position, so value offsets can be chosen beforehand. If more than
    // size bytes are already written, the values that follow land behind the offset that names
    // them.
    void padTo(int size) { m_bytes.append(QByteArray(size - m_bytes.size(), '\0')); }
    int size() const { return m_bytes.size(); }
    QByteArray bytes() const { return m_bytes; }

private:
    bool m_little;
    QByteArray m_bytes;
};

// The directories of a block, read the way the image reads an Exif block.
struct Parsed {
    // The order of these members matters: buffer points at data and ifd0 reads through buffer, so
    // they are built in this order and destroyed in reverse. A Parsed must also stay where it was
    // built, because the buffer keeps the address of data.
    QByteArray data;
    std::unique_ptr<QBuffer> buffer;
    std::unique_ptr<TwTiffIFD> ifd0;
    bool headerOk = false;

    explicit Parsed(const QByteArray& block)
        : data(block)
        , buffer(new QBuffer(&data))
        , ifd0(new TwTiffIFD(buffer.get()))
    {
        // The buffer has to be open before readHeader() asks for bytes; a closed QBuffer would
        // deliver none.
        buffer->open(QIODevice::ReadOnly);
        headerOk = ifd0->readHeader();
    }
};

} // namespace

// QtTest calls a test once per row of the _data slot that bears its name. The last two tests need
// command-line tools and skip themselves where these are absent.
class TestTiffIFD : public QObject {
    Q_OBJECT

private slots:
    void header_data();
    void header();
    void valuesAtOffsets_data();
    void valuesAtOffsets();
    void gps_data();
    void gps();
    void corrupt_data();
    void corrupt();
    void subDirectoryLoops();
    void budgetBoundsAllocation();
    void rationalsDiffer_data();
    void rationalsDiffer();
    void roundTrip_data();
    void roundTrip();
    void exiftoolReadsOurBlock();
    void readsExiftoolBlock_data();
    void readsExiftoolBlock();
};

// ---------------------------------------------------------------------------------------------

void TestTiffIFD::header_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("headerOk");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("colorSpace");

    for (bool little : {false, true}) {
        const char* order = little ? "II" : "MM";
        Block b(little);
        b.header().u16(2).entry(274, 3, 1, b.field16(6)).entry(40961, 3, 1, b.field16(0xFFFF)).u32(0);
        QTest::addRow("%s with orientation 6 and uncalibrated colour space", order) << b.bytes() << true << 2 << 6
                                                                                    << 65535;

        Block n(little);
        n.header().u16(1).entry(270, 2, 4, "abc").u32(0);
        QTest::addRow("%s without orientation", order) << n.bytes() << true << 1 << 0 << 0;

        Block l(little);
        // In MM order the value field is 00 00 00 08, so a reader that took its first two bytes as
        // a SHORT would get 0; the expected 8 needs the entry's type to be respected.
        l.header().u16(1).entry(274, 4, 1, l.field32(8)).u32(0);
        QTest::addRow("%s orientation stored as LONG", order) << l.bytes() << true << 1 << 8 << 0;

        Block far(little);
        far.header(4096).u16(0);
        QTest::addRow("%s IFD0 offset past the end", order) << far.bytes() << true << 0 << 0 << 0;

        Block magic(little);
        magic.raw(little ? "II" : "MM").u16(43).u32(8).u16(0).u32(0);
        QTest::addRow("%s wrong magic number", order) << magic.bytes() << false << 0 << 0 << 0;
    }
    QTest::newRow("mixed byte-order mark") << QByteArray("IM\0\x2a\0\0\0\x08", 8) << false << 0 << 0 << 0;
    QTest::newRow("JPEG bytes") << QByteArray("\xff\xd8\xff\xe0", 4) << false << 0 << 0 << 0;
    QTest::newRow("one byte") << QByteArray("I") << false << 0 << 0 << 0;
    QTest::newRow("empty") << QByteArray() << false << 0 << 0 << 0;
    // Order mark and magic number fill the first four bytes and suffice for acceptance. One byte
    // of the offset is left, so there is no directory to find and the entries stay empty.
    QTest::newRow("header cut before the offset") << QByteArray("MM\0\x2a\0", 5) << true << 0 << 0 << 0;
}

void TestTiffIFD::header()
{
    QFETCH(QByteArray, block);
    QFETCH(bool, headerOk);
    QFETCH(int, entries);
    QFETCH(int, orientation);
    QFETCH(int, colorSpace);

    Parsed p(block);
    QCOMPARE(p.headerOk, headerOk);
    QCOMPARE(p.ifd0->entries().size(), entries);
    QCOMPARE(p.ifd0->orientation(), orientation);
    QCOMPARE(p.ifd0->colorSpace(), colorSpace);
}

// ---------------------------------------------------------------------------------------------

void TestTiffIFD::valuesAtOffsets_data()
{
    QTest::addColumn<bool>("little");
    // Where the first out-of-line value starts. 70000 does not fit 16 bits: cut down it would be
    // 4464, which lies in the padding, so a truncated offset yields zeros instead of the text.
    QTest::addColumn<int>("valuesAt");

    QTest::newRow("big-endian, small offsets") << false << 64;
    QTest::newRow("little-endian, small offsets") << true << 64;
    QTest::newRow("big-endian, offsets above 65535") << false << 70000;
    QTest::newRow("little-endian, offsets above 65535") << true << 70000;
}

// Header, three entries and the closing offset take 8 + 2 + 36 + 4 = 50 bytes, so both start
// positions leave room for them. With values at 64 the text covers 64 to 83, the SHORTs 84 to 89
// and the two rationals 90 to 105.
void TestTiffIFD::valuesAtOffsets()
{
    QFETCH(bool, little);
    QFETCH(int, valuesAt);

    const QByteArray text = "Turntable, 36 steps";  // 19 characters and the NUL: 20
    Block b(little);
    b.header().u16(3);
    b.entry(270, 2, 20, b.field32(quint32(valuesAt)));
    b.entry(530, 3, 3, b.field32(quint32(valuesAt + 20)));  // three SHORTs: six bytes at an offset
    b.entry(318, 5, 2, b.field32(quint32(valuesAt + 26)));
    b.u32(0);
    b.padTo(valuesAt);
    b.raw(text + '\0');
    b.u16(2).u16(1).u16(0xFEDC);
    b.raw(b.rationals({{313, 1000}, {329, 1000}}));

    Parsed p(b.bytes());
    QVERIFY(p.headerOk);
    QCOMPARE(p.ifd0->imageDescription(), QString::fromLatin1(text));

    // The raw data stays in the byte order of the block, so the bytes to compare with are built by
    // a Block of the same order. entry() gives null for a missing tag, hence the check before the
    // dereference.
    const TwTiffEntry* shorts = p.ifd0->entry(530);
    QVERIFY(shorts);
    Block expected(little);
    expected.u16(2).u16(1).u16(0xFEDC);
    QCOMPARE(shorts->data, expected.bytes());
    QCOMPARE(shorts->intValue(), 2);  // the first value, not the offset that points to it
    const QList<TwRational> white = p.ifd0->whitePoint();
    QCOMPARE(white, (QList<TwRational>{{313, 1000}, {329, 1000}}));
}

// ---------------------------------------------------------------------------------------------

void TestTiffIFD::gps_data()
{
    QTest::addColumn<bool>("little");
    QTest::addColumn<QByteArray>("latRef");
    QTest::addColumn<quint32>("dirNum");
    QTest::addColumn<quint32>("dirDen");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("direction");

    // The test stores 48° 30' and 11° 15' W: 48 + 30/60 = 48.5 and 11 + 15/60 = 11.25, with S and
    // W making the result negative.
    for (bool little : {false, true}) {
        const char* order = little ? "II" : "MM";
        QTest::addRow("%s south", order) << little << QByteArray("S") << 2255u << 10u << -48.5 << -11.25 << 225.0;
        QTest::addRow("%s north", order) << little << QByteArray("N") << 900u << 10u << 48.5 << -11.25 << 90.0;
        // Without its reference the latitude is 0.0 although the degrees are there, while the
        // longitude is unaffected. The direction 5/0 has no value and is reported as -1.0.
        QTest::addRow("%s latitude reference absent", order)
            << little << QByteArray() << 5u << 0u << 0.0 << -11.25 << -1.0;
    }
}

void TestTiffIFD::gps()
{
    QFETCH(bool, little);
    QFETCH(QByteArray, latRef);
    QFETCH(quint32, dirNum);
    QFETCH(quint32, dirDen);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, direction);

    // IFD0 with only the GPS pointer; the GPS directory at 26.
    Block b(little);
    b.header().u16(1).entry(34853, 4, 1, b.field32(26)).u32(0);
    QCOMPARE(b.size(), 26);
    const int n = latRef.isEmpty() ? 6 : 7;
    // The first position behind the GPS directory, made of the count, n entries of 12 bytes and
    // the next-directory offset. With seven entries that is 26 + 2 + 84 + 4 = 116, with six 104;
    // the values are laid out from there in entry order.
    const quint32 values = quint32(26 + 2 + 12 * n + 4);
    b.u16(quint16(n));
    if (!latRef.isEmpty())
        b.entry(1, 2, 2, latRef);
    b.entry(2, 5, 3, b.field32(values));
    b.entry(3, 2, 2, "W");
    b.entry(4, 5, 3, b.field32(values + 24));
    b.entry(7, 5, 3, b.field32(values + 48));
    b.entry(17, 5, 1, b.field32(values + 72));
    b.entry(18, 5, 1, b.field32(values + 80));  // a value of the wrong shape for `degrees`
    b.u32(0);
    QCOMPARE(quint32(b.size()), values);
    b.raw(b.rationals({{48, 1}, {30, 1}, {0, 1}}));
    b.raw(b.rationals({{11, 1}, {15, 1}, {0, 0}}));  // a zero denominator counts as 0
    // 12 hours, 30 minutes and 3600/100 = 36 seconds: 12 + 30/60 + 36/3600 = 12.51 hours, the time
    // stamp expected below.
    b.raw(b.rationals({{12, 1}, {30, 1}, {3600, 100}}));
    b.raw(b.rationals({{dirNum, dirDen}}));
    b.raw(b.rationals({{1, 1}}));

    Parsed p(b.bytes());
    QVERIFY(p.headerOk);
    std::unique_ptr<TwTiffIFD> gps(p.ifd0->gpsDirectory());
    QVERIFY(gps);
    QCOMPARE(gps->littleEndian(), little);
    QCOMPARE(gps->latitude(), latitude);
    QCOMPARE(gps->longitude(), longitude);
    QCOMPARE(gps->imageDirection(), direction);
    QCOMPARE(gps->gpsTimeStamp(), 12.51);
    QVERIFY(!p.ifd0->exifDirectory());

    // The complaints are debug messages, so the category must be switched on, or QtTest would miss
    // the expected text and fail the test. One ignoreMessage() call covers one message, which is
    // why it is repeated before the second access.
    QLoggingCategory::setFilterRules(QStringLiteral("spindora.image.debug=true"));
    QTest::ignoreMessage(QtDebugMsg, "Exif: Invalid format");
    // Tag 18 holds one rational where an angle needs three, and tag 2 holds three where a single
    // one is asked for. Both mismatches give zero, the second as 0/1 with a usable denominator.
    QCOMPARE(gps->entry(18)->degrees(), 0.0);
    QTest::ignoreMessage(QtDebugMsg, "Exif: Invalid format");
    QCOMPARE(gps->entry(2)->rational(), TwRational(0, 1));
}

// ---------------------------------------------------------------------------------------------

void TestTiffIFD::corrupt_data()
{
    // These blocks have no header: the directory starts at offset 0 and value offsets count from
    // there. directoryOk is false where the directory itself is cut short, whereas a value outside
    // the block merely costs its own entry.
    QTest::addColumn<bool>("little");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("directoryOk");
    QTest::addColumn<QList<int>>("tags");
    QTest::addColumn<int>("orientation");

    for (bool little : {false, true}) {
        const char* order = little ? "II" : "MM";
        {
            // Five entries announced, two and a half present.
            Block b(little);
            // The complete entries before the cut are kept although reading reports failure. The
            // stray bytes at the end must not turn up as a third tag.
            b.u16(5).entry(274, 3, 1, b.field16(1)).entry(296, 3, 1, b.field16(2)).raw("\x01\x0e\x00");
            QTest::addRow("%s entry count runs past the end", order)
                << little << b.bytes() << false << QList<int>{274, 296} << 1;
        }
        {
            Block b(little);
            b.u16(0xFFFF).entry(274, 3, 1, b.field16(1));
            QTest::addRow("%s entry count 65535 in a tiny block", order)
                << little << b.bytes() << false << QList<int>{274} << 1;
        }
        {
            // Three entries and the next-directory offset end at 42, where the artist stands.
            Block b(little);
            b.u16(3).entry(270, 2, 40, b.field32(5000)).entry(274, 3, 1, b.field16(3));
            // The artist covers bytes 42 to 46 and so ends exactly with the block: a value that
            // touches the end is still valid, while the description at 5000 is dropped.
            b.entry(315, 2, 5, b.field32(42)).u32(0).raw(QByteArray("Anna\0", 5));
            QTest::addRow("%s value offset past the end", order)
                << little << b.bytes() << true << QList<int>{274, 315} << 3;
        }
        {
            // 0x40000000 RATIONALs are 8 GiB: never allocated.
            Block b(little);
            // 0x40000000 times 8 is 2^33, which is 0 in 32-bit arithmetic and would pass a size
            // check, so the product needs 64 bits. The orientation after the bad entry must still
            // be read.
            b.u16(2).entry(318, 5, 0x40000000u, b.field32(8)).entry(274, 3, 1, b.field16(3)).u32(0);
            QTest::addRow("%s count times size beyond 32 bits", order)
                << little << b.bytes() << true << QList<int>{274} << 3;
        }
        {
            // offset + size wraps around 32 bits.
            Block b(little);
            // 0xFFFFFFF0 + 0x20 is 0x100000010, which 32 bits would turn into 0x10, seemingly
            // inside this block of 30 bytes.
            b.u16(2).entry(270, 2, 0x20, b.field32(0xFFFFFFF0u)).entry(274, 3, 1, b.field16(3)).u32(0);
            QTest::addRow("%s offset plus size wraps", order)
                << little << b.bytes() << true << QList<int>{274} << 3;
        }
        {
            Block b(little);
            b.u16(2).entry(274, 3, 1, b.field16(3)).entry(274, 3, 1, b.field16(8)).u32(0);
            QTest::addRow("%s a tag twice keeps the later entry", order)
                << little << b.bytes() << true << QList<int>{274} << 8;
        }
        {
            Block b(little);
            // A type of unknown size gives no way to compute a length, so count and offset must
            // not be followed. The entry is still listed and the directory counts as readable.
            b.u16(1).entry(270, 99, 0xFFFFFFFFu, b.field32(0xFFFFFFFFu)).u32(0);
            QTest::addRow("%s unknown field type", order) << little << b.bytes() << true << QList<int>{270} << 0;
        }
    }
    QTest::newRow("empty device") << false << QByteArray() << false << QList<int>{} << 0;
    QTest::newRow("one byte") << false << QByteArray(1, '\x01') << false << QList<int>{} << 0;
}

void TestTiffIFD::corrupt()
{
    QFETCH(bool, little);
    QFETCH(QByteArray, block);
    QFETCH(bool, directoryOk);
    QFETCH(QList<int>, tags);
    QFETCH(int, orientation);

    QByteArray data = block;
    QBuffer buffer(&data);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    TwTiffIFD ifd(&buffer);
    // No header tells the byte order here, so it has to be set before readDirectory(), which needs
    // it for the entry count already.
    ifd.setLittleEndian(little);
    QCOMPARE(ifd.readDirectory(), directoryOk);
    QCOMPARE(ifd.entries().keys(), tags);
    QCOMPARE(ifd.orientation(), orientation);
    // Value bytes can come from the block or from the four-byte field of an entry, so a sum above
    // both together would mean that a count was believed without the bytes behind it.
    qint64 total = 0;
    for (const TwTiffEntry* e : ifd.entries())
        total += e->data.size();
    QVERIFY(total <= data.size() + 4 * tags.size());
}

void TestTiffIFD::subDirectoryLoops()
{
    for (bool little : {false, true}) {
        // IFD0 at 8 points its Exif directory back at itself; the Exif directory at 26 would
        // point at itself, the GPS pointer lies past the end.
        Block b(little);
        b.header().u16(1).entry(34665, 4, 1, b.field32(8)).u32(0);
        Parsed self(b.bytes());
        QVERIFY(self.headerOk);
        QVERIFY(!self.ifd0->exifDirectory());

        Block c(little);
        c.header().u16(2).entry(34665, 4, 1, c.field32(38)).entry(34853, 4, 1, c.field32(100000)).u32(0);
        // With two entries IFD0 ends at 8 + 2 + 24 + 4 = 38, where the Exif directory stands. Its
        // own Exif pointer says 38 again and its GPS pointer goes back to 8.
        QCOMPARE(c.size(), 38);
        c.u16(2).entry(34665, 4, 1, c.field32(38)).entry(34853, 4, 1, c.field32(8)).u32(0);
        Parsed chain(c.bytes());
        std::unique_ptr<TwTiffIFD> exif(chain.ifd0->exifDirectory());
        QVERIFY(exif);
        // The first step down is legitimate and must succeed. Refusing the step back to 8 then
        // takes knowledge of the directory this one was reached from; a comparison with its own
        // offset 38 would not catch it.
        QCOMPARE(exif->offset(), qint64(38));
        QVERIFY(!exif->exifDirectory());  // itself
        QVERIFY(!exif->gpsDirectory());   // back at IFD0
        QVERIFY(!chain.ifd0->gpsDirectory());  // past the end
    }
}

void TestTiffIFD::budgetBoundsAllocation()
{
    // 2000 entries each claiming the same 60 000-byte run: together they would hold 120 MB; the
    // directory keeps no more value bytes than the block has.
    Block b(false);
    // The directory takes 2 + 24000 + 4 = 24006 bytes, which is also the offset of the run, and
    // the whole block 84006. One run of 60 000 fits that budget; a second would bring the total to
    // 120 000.
    const int n = 2000;
    const quint32 run = quint32(2 + 12 * n + 4);
    b.u16(quint16(n));
    // The tags run from 1000 to 2999 without repeats, so entries do not vanish by replacing one
    // another. Type 7 has one byte per value, which makes the count the size.
    for (int i = 0; i < n; ++i)
        b.entry(quint16(1000 + i), 7, 60000, b.field32(run));
    b.u32(0);
    b.padTo(int(run) + 60000);
    QByteArray data = b.bytes();
    QBuffer buffer(&data);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    TwTiffIFD ifd(&buffer);
    QVERIFY(ifd.readDirectory());
    qint64 total = 0;
    for (const TwTiffEntry* e : ifd.entries())
        total += e->data.size();
    QVERIFY(total <= data.size());
    // Without this line a reader that dropped everything would pass.
    QVERIFY(ifd.entries().size() >= 1);
}

// ---------------------------------------------------------------------------------------------

void TestTiffIFD::rationalsDiffer_data()
{
    QTest::addColumn<TwRational>("p");
    QTest::addColumn<TwRational>("q");
    QTest::addColumn<bool>("differ");

    QTest::newRow("626/2000 equals 313/1000") << TwRational(626, 2000) << TwRational(313, 1000) << false;
    QTest::newRow("313/1000 differs from 314/1000") << TwRational(313, 1000) << TwRational(314, 1000) << true;
    QTest::newRow("3130/10000 equals 313/1000") << TwRational(3130, 10000) << TwRational(313, 1000) << false;
    QTest::newRow("16/25 equals 64/100") << TwRational(16, 25) << TwRational(64, 100) << false;
    QTest::newRow("negative numerators reduce") << TwRational(-2, 4) << TwRational(-1, 2) << false;
    // Rationals are normally compared in lowest terms, but with a zero above or below the stored
    // numbers count as they stand, so 0/5 and 0/7 differ although their value is the same.
    QTest::newRow("zero numerators are not reduced") << TwRational(0, 5) << TwRational(0, 7) << true;
    QTest::newRow("zero denominators are not reduced") << TwRational(4, 0) << TwRational(2, 0) << true;
    QTest::newRow("equal zero denominators") << TwRational(5, 0) << TwRational(5, 0) << false;
    // The magnitude of INT_MIN is 2^31, one more than the largest int, so the reduction cannot
    // simply negate it in 32 bits. Halved, it is -1073741824.
    QTest::newRow("the most negative number") << TwRational(INT_MIN, 2) << TwRational(-1073741824, 1) << false;
    QTest::newRow("the most negative numbers") << TwRational(INT_MIN, INT_MIN) << TwRational(1, 1) << true;
}

void TestTiffIFD::rationalsDiffer()
{
    QFETCH(TwRational, p);
    QFETCH(TwRational, q);
    QFETCH(bool, differ);
    // The leading :: is required: inside this class the bare name means the test slot. Both orders
    // are tried because the result must not depend on which rational comes first.
    QCOMPARE(::rationalsDiffer(p, q), differ);
    QCOMPARE(::rationalsDiffer(q, p), differ);
}

// ---------------------------------------------------------------------------------------------

void TestTiffIFD::roundTrip_data()
{
    QTest::addColumn<bool>("little");
    QTest::addColumn<bool>("subLittle");

    QTest::newRow("big-endian") << false << false;
    QTest::newRow("little-endian") << true << true;
    QTest::newRow("sub-directories in the other byte order") << false << true;
}

void TestTiffIFD::roundTrip()
{
    QFETCH(bool, little);
    QFETCH(bool, subLittle);

    TwTiffIFD ifd0, exif, gps;
    ifd0.setLittleEndian(little);
    exif.setLittleEndian(subLittle);
    gps.setLittleEndian(subLittle);
    ifd0.setText(TwTiffIFD::TagImageDescription, "A chair on the turntable");
    ifd0.setText(TwTiffIFD::TagArtist, "Ann Example");
    ifd0.setText(TwTiffIFD::TagCopyright, "(c) 2024");
    ifd0.setText(TwTiffIFD::TagDateTime, "2024:01:02 03:04:05");
    ifd0.setText(TwTiffIFD::TagDocumentName, "chair");
    ifd0.setShort(TwTiffIFD::TagOrientation, 6);
    ifd0.setRationals(TwTiffIFD::TagWhitePoint, {{313, 1000}, {329, 1000}});
    ifd0.setRationals(TwTiffIFD::TagPrimaryChromaticities,
                      {{64, 100}, {33, 100}, {21, 100}, {71, 100}, {15, 100}, {6, 100}});
    ifd0.setLong(TwTiffIFD::TagExifIfdPointer, 0xDEADBEEF);  // stale pointer: the writer replaces it
    exif.setShort(TwTiffIFD::TagColorSpace, 0xFFFF);
    exif.setShorts(530, {2, 1, 7});
    gps.setText(TwTiffIFD::TagGpsLatitudeRef, "S");
    gps.setRationals(TwTiffIFD::TagGpsLatitude, {{48, 1}, {30, 1}, {0, 1}});
    gps.setText(TwTiffIFD::TagGpsLongitudeRef, "E");
    gps.setRationals(TwTiffIFD::TagGpsLongitude, {{11, 1}, {15, 1}, {36, 10}});
    gps.setRationals(TwTiffIFD::TagGpsImgDirection, {{2255, 10}});

    const QByteArray block = TwTiffIFD::writeBlock(&ifd0, &exif, &gps);
    QVERIFY(!block.isEmpty());
    // The mark follows IFD0 even where the sub-directories were built in the other order. A block
    // has a single byte order, so in that row the writer must convert their values, which the GPS
    // checks below would reveal.
    QCOMPARE(block.left(2), QByteArray(little ? "II" : "MM"));

    Parsed p(block);
    QVERIFY(p.headerOk);
    QCOMPARE(p.ifd0->imageDescription(), QStringLiteral("A chair on the turntable"));
    QCOMPARE(p.ifd0->artist(), QStringLiteral("Ann Example"));
    QCOMPARE(p.ifd0->copyright(), QStringLiteral("(c) 2024"));
    QCOMPARE(p.ifd0->dateTime(), QStringLiteral("2024:01:02 03:04:05"));
    QCOMPARE(p.ifd0->documentName(), QStringLiteral("chair"));
    QCOMPARE(p.ifd0->orientation(), 6);
    QCOMPARE(p.ifd0->whitePoint(), ifd0.whitePoint());
    QCOMPARE(p.ifd0->primaryChromaticities().size(), 6);
    std::unique_ptr<TwTiffIFD> exifRead(p.ifd0->exifDirectory());
    std::unique_ptr<TwTiffIFD> gpsRead(p.ifd0->gpsDirectory());
    QVERIFY(exifRead && gpsRead);
    QCOMPARE(exifRead->colorSpace(), 65535);
    QCOMPARE(exifRead->entry(530)->data.size(), 6);
    QCOMPARE(gpsRead->latitude(), -48.5);
    // 11 + 15/60 + 3.6/3600 = 11.251; the seconds were stored as 36/10.
    QCOMPARE(gpsRead->longitude(), 11.251);
    QCOMPARE(gpsRead->imageDirection(), 225.0);

    // Writing what was read gives the same bytes (the sub-directories were read in the block's order).
    QCOMPARE(TwTiffIFD::writeBlock(p.ifd0.get(), exifRead.get(), gpsRead.get()), block);

    // Without sub-directories the pointers are left out.
    Parsed bare(TwTiffIFD::writeBlock(&ifd0));
    // ifd0 still carries the stale Exif pointer set above. Written without sub-directories it must
    // lose that entry, or a reader would be sent to 0xDEADBEEF.
    QVERIFY(bare.headerOk);
    QVERIFY(!bare.ifd0->entry(TwTiffIFD::TagExifIfdPointer));
    QVERIFY(!bare.ifd0->exifDirectory());
    QCOMPARE(bare.ifd0->orientation(), 6);
}

void TestTiffIFD::exiftoolReadsOurBlock()
{
    // Another program judges the block here, so a mistake shared by our reader and writer cannot
    // cancel out as it could in roundTrip().
    if (!ToolTest::has("exiftool"))
        SKIP_WITHOUT_TOOL("exiftool is not installed");
    for (bool little : {false, true}) {
        TwTiffIFD ifd0, exif, gps;
        ifd0.setLittleEndian(little);
        exif.setLittleEndian(little);
        gps.setLittleEndian(little);
        ifd0.setText(TwTiffIFD::TagArtist, "Ann Example");
        ifd0.setShort(TwTiffIFD::TagOrientation, 8);
        ifd0.setRationals(TwTiffIFD::TagWhitePoint, {{313, 1000}, {329, 1000}});
        exif.setShort(TwTiffIFD::TagColorSpace, 0xFFFF);
        gps.setText(TwTiffIFD::TagGpsLatitudeRef, "N");
        gps.setRationals(TwTiffIFD::TagGpsLatitude, {{48, 1}, {30, 1}, {0, 1}});

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("ours.exif");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(TwTiffIFD::writeBlock(&ifd0, &exif, &gps));
        f.close();

        QProcess tool;
        // -j gives JSON, -n plain numbers instead of descriptions, and -G1 puts the group before
        // the tag name, hence keys such as IFD0:Artist.
        tool.start("exiftool", {"-j", "-n", "-G1", "-validate", "-all", path});
        QVERIFY(tool.waitForFinished(30000));
        const QByteArray json = tool.readAllStandardOutput();
        const QJsonArray all = QJsonDocument::fromJson(json).array();
        // Output that is not valid JSON ends up as an empty array, so this check catches it too
        // and prints what the tool said.
        QVERIFY2(all.size() == 1, json.constData());
        const QJsonObject tags = all.at(0).toObject();
        QCOMPARE(tags.value("IFD0:Artist").toString(), QStringLiteral("Ann Example"));
        QCOMPARE(tags.value("IFD0:Orientation").toInt(), 8);
        QCOMPARE(tags.value("ExifIFD:ColorSpace").toInt(), 65535);
        QCOMPARE(tags.value("GPS:GPSLatitude").toDouble(), 48.5);
        QCOMPARE(tags.value("File:ExifByteOrder").toString(), QString(little ? "II" : "MM"));
        // Errors, warnings and minor warnings of exiftool's validation.
        QCOMPARE(tags.value("ExifTool:Validate").toString(), QStringLiteral("0 0 0"));
    }
}

void TestTiffIFD::readsExiftoolBlock_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("byteOrder");

    QTest::newRow("Exif file, big-endian") << "exif"
                                           << "MM";
    QTest::newRow("Exif file, little-endian") << "exif"
                                              << "II";
    QTest::newRow("APP1 of a JPEG") << "jpg"
                                    << "MM";
}

void TestTiffIFD::readsExiftoolBlock()
{
    QFETCH(QString, container);
    QFETCH(QString, byteOrder);
    if (!ToolTest::has("exiftool"))
        SKIP_WITHOUT_TOOL("exiftool is not installed");
    if (container == "jpg" && !ToolTest::has("cjpeg"))
        SKIP_WITHOUT_TOOL("cjpeg is not installed");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("theirs." + container);
    // The # behind a tag name makes exiftool take the raw number instead of a description.
    // Coordinates go in unsigned, with S and W given apart.
    QStringList args{"-q", "-ExifByteOrder=" + byteOrder,
                     "-Orientation#=6",
                     "-Artist=Ann Example",
                     "-Copyright=(c) Studio",
                     "-ImageDescription=Vase, 36 steps",
                     "-ModifyDate=2024:01:02 03:04:05",
                     "-ColorSpace#=65535",
                     "-WhitePoint=0.313 0.329",
                     "-PrimaryChromaticities=0.64 0.33 0.21 0.71 0.15 0.06",
                     "-YCbCrCoefficients=0.299 0.587 0.114",
                     "-GPSLatitude=48.5",
                     "-GPSLatitudeRef=S",
                     "-GPSLongitude=11.25",
                     "-GPSLongitudeRef=W",
                     "-GPSImgDirection=225.5",
                     "-GPSTimeStamp=12:30:36"};
    if (container == "jpg") {
        // A 2 × 2 grey picture from cjpeg, then exiftool writes the tags into it.
        QProcess cjpeg;
        // Must be set before start(); cjpeg then writes the JPEG straight into the file.
        cjpeg.setStandardOutputFile(path);
        cjpeg.start("cjpeg", QStringList());
        QVERIFY(cjpeg.waitForStarted());
        cjpeg.write(QByteArray("P5\n2 2\n255\n") + QByteArray(4, '\x80'));
        cjpeg.closeWriteChannel();
        QVERIFY(cjpeg.waitForFinished(30000));
        args << "-overwrite_original" << path;
    } else {
        args << "-o" << path;
    }
    QProcess tool;
    tool.start("exiftool", args);
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), 0);

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray block = f.readAll();
    if (container == "jpg") {
        // The payload of the APP1 "Exif" marker after its six-byte prefix.
        const int app1 = block.indexOf(QByteArray("\xff\xe1", 2));
        QVERIFY(app1 > 0);
        // The length is big-endian whatever the order of the Exif data, and it counts its own two
        // bytes. Marker, length and prefix make 10 bytes to skip, and length minus 2 minus 6
        // remain: 208 leaves 200. The casts keep bytes above 0x7F from being sign-extended.
        const int length = (quint8(block.at(app1 + 2)) << 8) | quint8(block.at(app1 + 3));
        QCOMPARE(block.mid(app1 + 4, 6), QByteArray("Exif\0\0", 6));
        block = block.mid(app1 + 10, length - 8);
    }

    Parsed p(block);
    QVERIFY(p.headerOk);
    QCOMPARE(p.ifd0->littleEndian(), byteOrder == "II");
    QCOMPARE(p.ifd0->orientation(), 6);
    QCOMPARE(p.ifd0->artist(), QStringLiteral("Ann Example"));
    QCOMPARE(p.ifd0->copyright(), QStringLiteral("(c) Studio"));
    QCOMPARE(p.ifd0->imageDescription(), QStringLiteral("Vase, 36 steps"));
    QCOMPARE(p.ifd0->dateTime(), QStringLiteral("2024:01:02 03:04:05"));

    const QList<TwRational> white = p.ifd0->whitePoint();
    QCOMPARE(white.size(), 2);
    // The fraction is exiftool's choice, so the values are compared in lowest terms: 0.64 may come
    // as 16/25 or as 64/100, and both are right.
    QVERIFY(!::rationalsDiffer(white.at(0), {313, 1000}));
    QVERIFY(!::rationalsDiffer(white.at(1), {329, 1000}));
    const QList<TwRational> primaries = p.ifd0->primaryChromaticities();
    QCOMPARE(primaries.size(), 6);
    QVERIFY(!::rationalsDiffer(primaries.at(0), {64, 100}));
    QVERIFY(!::rationalsDiffer(primaries.at(5), {6, 100}));
    const QList<TwRational> coefficients = p.ifd0->yCbCrCoefficients();
    QCOMPARE(coefficients.size(), 3);
    QVERIFY(!::rationalsDiffer(coefficients.at(2), {114, 1000}));

    std::unique_ptr<TwTiffIFD> exif(p.ifd0->exifDirectory());
    QVERIFY(exif);
    QCOMPARE(exif->colorSpace(), 65535);
    std::unique_ptr<TwTiffIFD> gps(p.ifd0->gpsDirectory());
    QVERIFY(gps);
    QCOMPARE(gps->latitude(), -48.5);
    QCOMPARE(gps->longitude(), -11.25);
    QCOMPARE(gps->imageDirection(), 225.0);  // 2255/10 in integer division
    QCOMPARE(gps->gpsTimeStamp(), 12.51);
}

// A QCoreApplication is enough, so no display is needed. The .moc include below is there because a
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestTiffIFD)
#include "tst_tiffifd.moc"

// The PTP readers, writers and code names.
#include "spindora/camera/TwPtpCodes.h"

#include <QtTest>

namespace {

// Takes ints so that values above 0x7F, such as 0xAC, can stand in a braced list without a
// narrowing error; the loop then keeps the low eight bits of each.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (const int v : values)
        b.append(char(v));
    return b;
}

} // namespace

// Qt Test runs a slot once for each row that its _data twin adds, so the column names and types
// there must match the QFETCH lines. The readers and writers are first held to bytes spelled out
// by hand and only then to each other in valueRoundTrip, because a mistake shared by both would
// survive a round trip.
class TestPtpCodes : public QObject
{
    Q_OBJECT
private slots:
    void integers_data();
    void integers();
    void readString_data();
    void readString();
    void writeString_data();
    void writeString();
    void longStringIsCapped();
    void values_data();
    void values();
    void valueRoundTrip_data();
    void valueRoundTrip();
    void codeArrayStopsAtTheData();
    void names_data();
    void names();
    void prohibition_data();
    void prohibition();
};

void TestPtpCodes::integers_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("size");
    QTest::addColumn<quint64>("expected");
    const QByteArray data = bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    QTest::newRow("uint8") << data << 1 << 1 << quint64(0x02);
    // Low byte first: 0x01 + 0x02 * 256 = 0x0201.
    QTest::newRow("uint16 little-endian") << data << 0 << 2 << quint64(0x0201);
    QTest::newRow("uint32") << data << 2 << 4 << quint64(0x06050403);
    QTest::newRow("uint64") << data << 0 << 8 << quint64(0x0807060504030201ull);
    // Only 0x07 and 0x08 remain at offset 6. The two absent upper bytes count as zero, so a short
    // read gives 0x0807 and not a failure.
    QTest::newRow("uint32 two bytes before the end") << data << 6 << 4 << quint64(0x0807);
    QTest::newRow("past the end") << data << 8 << 4 << quint64(0);
    QTest::newRow("negative offset") << data << -2 << 2 << quint64(0);
    QTest::newRow("empty") << QByteArray() << 0 << 8 << quint64(0);
}

void TestPtpCodes::integers()
{
    QFETCH(QByteArray, data);
    QFETCH(int, offset);
    QFETCH(int, size);
    QFETCH(quint64, expected);
    // The size column picks the reader. Narrow results are widened to quint64 so that one expected
    // column serves the four widths; the default branch takes the rows of size 8.
    switch (size) {
    case 1: QCOMPARE(quint64(readUInt8(data, offset)), expected); break;
    case 2: QCOMPARE(quint64(readUInt16(data, offset)), expected); break;
    case 4: QCOMPARE(quint64(readUInt32(data, offset)), expected); break;
    default: QCOMPARE(readUInt64(data, offset), expected); break;
    }
}

void TestPtpCodes::readString_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("advance");
    // A count of 0 stands alone with no terminator behind it, so the reader moves one byte.
    QTest::newRow("empty string") << bytes({0}) << QString() << 1;
    // The count includes the terminating zero unit, which is not part of the text: 1 + 4 * 2 = 9
    // bytes for three characters.
    QTest::newRow("abc") << bytes({4, 'a', 0, 'b', 0, 'c', 0, 0, 0}) << QStringLiteral("abc") << 9;
    QTest::newRow("non-Latin") << bytes({2, 0xAC, 0x20, 0, 0}) << QStringLiteral("€") << 5;
    // The text ends with the data, but the offset follows the claimed count: 1 + 200 * 2 = 401. A
    // caller must expect an offset past the end; the integer readers answer 0 there.
    QTest::newRow("count beyond the data") << bytes({200, 'x', 0}) << QStringLiteral("x") << 401;
    QTest::newRow("nothing at all") << QByteArray() << QString() << 1;
}

void TestPtpCodes::readString()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    QFETCH(int, advance);
    int offset = 0;
    QCOMPARE(readPtpString(data, &offset), text);
    QCOMPARE(offset, advance);
    // The offset pointer is optional; with nullptr the string is read from the first byte.
    QCOMPARE(readPtpString(data, nullptr), text);
}

void TestPtpCodes::writeString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    // The writer gives empty text a count of 1 and a terminator, three bytes in all, although the
    // reader also takes the single byte 0 as an empty string.
    QTest::newRow("empty") << QString() << bytes({1, 0, 0});
    QTest::newRow("abc") << QStringLiteral("abc") << bytes({4, 'a', 0, 'b', 0, 'c', 0, 0, 0});
    QTest::newRow("euro") << QStringLiteral("€") << bytes({2, 0xAC, 0x20, 0, 0});
}

void TestPtpCodes::writeString()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(writePtpString(text), expected);
}

void TestPtpCodes::longStringIsCapped()
{
    // A count byte cannot say more than 255 units: a longer text must be cut so the dataset holds
    // exactly what its count says, and whatever follows it is read in the right place.
    for (const int length : {254, 255, 300, 1000}) {
        const QString text(length, QLatin1Char('n'));
        // The two extra bytes play the part of the next field in a dataset. They read back as
        // 0x1234 only if the string reader leaves the offset exactly behind the string.
        QByteArray data = writePtpString(text) + bytes({0x34, 0x12});
        QCOMPARE(int(quint8(data.at(0))), qMin(length, 254) + 1);
        // Each length in the list is at least 254, so the size is the same each time: 1 + 2 * 255
        // + 2 = 513.
        QCOMPARE(data.size(), 1 + 2 * (qMin(length, 254) + 1) + 2);
        int offset = 0;
        QCOMPARE(readPtpString(data, &offset), text.left(254));
        QCOMPARE(readUInt16(data, offset), quint16(0x1234));
    }
}

void TestPtpCodes::values_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("datatype");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<int>("advance");
    // Sixteen bytes cover the widest type, and all bits set tells signed from unsigned: the same
    // bytes must read as -1 for int16 and as 65535 for uint16.
    const QByteArray ff = QByteArray(16, char(0xFF));
    QTest::newRow("int8") << ff << 0x0001 << QVariant(-1) << 1;
    QTest::newRow("uint8") << ff << 0x0002 << QVariant(255) << 1;
    QTest::newRow("int16") << ff << 0x0003 << QVariant(-1) << 2;
    QTest::newRow("uint16") << ff << 0x0004 << QVariant(65535) << 2;
    QTest::newRow("int32") << ff << 0x0005 << QVariant(-1) << 4;
    QTest::newRow("uint32") << ff << 0x0006 << QVariant(0xFFFFFFFFu) << 4;
    QTest::newRow("int64") << ff << 0x0007 << QVariant(qint64(-1)) << 8;
    QTest::newRow("uint64") << ff << 0x0008 << QVariant(quint64(0xFFFFFFFFFFFFFFFFull)) << 8;
    // The nines fill the upper half. They must not change the value 5, yet the offset has to pass
    // all 16 bytes.
    const QByteArray lowOnly = bytes({5, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9});
    QTest::newRow("int128 from the lower half") << lowOnly << 0x0009 << QVariant(qint64(5)) << 16;
    QTest::newRow("uint128 from the lower half") << lowOnly << 0x000A << QVariant(quint64(5)) << 16;
    QTest::newRow("uint128 unsigned") << ff << 0x000A << QVariant(quint64(0xFFFFFFFFFFFFFFFFull)) << 16;
    QTest::newRow("string") << bytes({3, 'h', 0, 'i', 0, 0, 0}) << 0xFFFF << QVariant(QStringLiteral("hi")) << 7;
    // Types that cannot be read give an invalid QVariant and leave the offset where it was, so a
    // caller cannot rely on the offset to step over such a value.
    QTest::newRow("undefined") << ff << 0x0000 << QVariant() << 0;
    QTest::newRow("array type") << ff << 0x4004 << QVariant() << 0;
    QTest::newRow("unknown type") << ff << 0x1234 << QVariant() << 0;
    // One byte of four is there: the value is completed with zeros to 1, and the offset still
    // moves the full width of 4.
    QTest::newRow("short data") << bytes({0x01}) << 0x0006 << QVariant(1u) << 4;
}

void TestPtpCodes::values()
{
    QFETCH(QByteArray, data);
    QFETCH(int, datatype);
    QFETCH(QVariant, expected);
    QFETCH(int, advance);
    int offset = 0;
    const QVariant value = readPtpValue(data, quint16(datatype), &offset);
    QCOMPARE(value, expected);
    // QVariant compares numbers across types, so an int 5 would equal a qint64 5. The type needs
    // its own check.
    QCOMPARE(value.type(), expected.type());
    QCOMPARE(offset, advance);
}

void TestPtpCodes::valueRoundTrip_data()
{
    QTest::addColumn<int>("datatype");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("int8") << 0x0001 << QVariant(-7);
    QTest::newRow("uint16") << 0x0004 << QVariant(560);
    QTest::newRow("int32") << 0x0005 << QVariant(-100000);
    QTest::newRow("uint32 bulb") << 0x0006 << QVariant(0xFFFFFFFFu);
    QTest::newRow("int64") << 0x0007 << QVariant(qint64(-5000000000ll));
    QTest::newRow("int128") << 0x0009 << QVariant(qint64(123456789012ll));
    QTest::newRow("int128 negative") << 0x0009 << QVariant(qint64(-2));
    // The top bit is set, so this number does not fit a signed 64-bit integer.
    QTest::newRow("uint128") << 0x000A << QVariant(quint64(0x8000000000000001ull));
    QTest::newRow("string") << 0xFFFF << QVariant(QStringLiteral("6000x4000"));
}

void TestPtpCodes::valueRoundTrip()
{
    QFETCH(int, datatype);
    QFETCH(QVariant, value);
    const QByteArray written = writePtpValue(value, quint16(datatype));
    // Strings have no fixed width, so only the other types are held to ptpValueSize; the length of
    // a string is covered by the offset check at the end.
    QCOMPARE(written.size(), datatype == 0xFFFF ? written.size() : ptpValueSize(quint16(datatype)));
    int offset = 0;
    QCOMPARE(readPtpValue(written, quint16(datatype), &offset), value);
    QCOMPARE(offset, written.size());
}

void TestPtpCodes::codeArrayStopsAtTheData()
{
    // A count of four thousand million with two codes behind it reads the two and stops.
    const QByteArray data = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x10, 0x02, 0x10});
    int offset = 0;
    QCOMPARE(readPtpCodeArray(data, &offset), (QList<quint16>{0x1001, 0x1002}));
    // The offset ends behind the codes really read, at 8, and not where the count would put it.
    QCOMPARE(offset, data.size());
    offset = 0;
    // The stray byte 0x33 is half a code. It is neither returned nor passed over: 4 + 2 = 6.
    QCOMPARE(readPtpCodeArray(bytes({1, 0, 0, 0, 0x0E, 0x10, 0x33}), &offset), QList<quint16>{0x100E});
    QCOMPARE(offset, 6);
}

void TestPtpCodes::names_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("operation") << "operation" << 0x1001 << "GetDeviceInfo";
    QTest::newRow("operation unlisted standard") << "operation" << 0x1010 << "Unknown command 0x1010";
    // "?" is the listed name of this code, so it must not be replaced by the "Unknown command"
    // text.
    QTest::newRow("operation Canon ?") << "operation" << 0x9058 << "?";
    QTest::newRow("operation Canon range ?") << "operation" << 0x9138 << "?";
    QTest::newRow("operation Canon twin") << "operation" << 0x9020 << "GetPartialObjectEx";
    QTest::newRow("operation Nikon") << "operation" << 0x90C7 << "GetEvent";
    QTest::newRow("operation Nikon live view") << "operation" << 0x9203 << "GetLiveViewImage";
    QTest::newRow("operation MTP") << "operation" << 0x9805 << "MTP_GetObjectPropList";
    // The number is padded to four places with spaces, not zeros.
    QTest::newRow("operation padded") << "operation" << 0x0012 << "Unknown command 0x  12";
    QTest::newRow("response OK") << "response" << 0x2001 << "OK";
    QTest::newRow("response busy") << "response" << 0x2019 << "Device Busy";
    QTest::newRow("response Nikon") << "response" << 0xA00E << "MfDrive_Step_ Insufficiency";
    QTest::newRow("response zero") << "response" << 0 << "Unknown response 0x   0";
    QTest::newRow("response unknown") << "response" << 0xBEEF << "Unknown response 0xbeef";
    QTest::newRow("event") << "event" << 0x4006 << "DevicePropChanged";
    QTest::newRow("event Nikon") << "event" << 0xC101 << "ObjectAddedInSdram";
    QTest::newRow("event unknown") << "event" << 0x400F << "Unknown event 0x400f";
    QTest::newRow("property") << "property" << 0x5007 << "F-Number";
    QTest::newRow("property Nikon") << "property" << 0xD1F1 << "ExposureRemainig";
    QTest::newRow("property MTP") << "property" << 0xD407 << "PerceivedDeviceType";
    QTest::newRow("property unknown") << "property" << 0xD001 << "Unknown property 0xd001";
    QTest::newRow("format") << "format" << 0x3801 << "EXIF/JPEG";
    QTest::newRow("format Canon") << "format" << 0xB104 << "Canon ??";
    QTest::newRow("format unknown") << "format" << 0x3806 << "Unknown format 0x3806";
}

void TestPtpCodes::names()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    QFETCH(QString, name);
    const quint16 c = quint16(code);
    // A kind that matches none of the four names falls through to formatName, so a misspelt kind
    // in a row would be looked up as a format.
    const QString actual = kind == QLatin1String("operation") ? operationName(c)
        : kind == QLatin1String("response") ? responseName(c)
        : kind == QLatin1String("event") ? eventName(c)
        : kind == QLatin1String("property") ? propertyName(c) : formatName(c);
    QCOMPARE(actual, name);
}

void TestPtpCodes::prohibition_data()
{
    QTest::addColumn<quint32>("bits");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0u << QString();
    // 5 is 4 + 1, so two bits are set and their texts are joined with a comma and a space.
    QTest::newRow("bits 0 and 2") << 5u << "Sequence error, The recording destination is the CF";
    QTest::newRow("bit 4 ends in a tab") << 16u << "Fully pressed button error\t";
    QTest::newRow("bit 20 first") << ((1u << 20) | (1u << 14)) << "Card unformatted, Card is not inserted";
    // 0xFFE00000 sets bits 21 to 31 and nothing below, so no text is produced.
    QTest::newRow("bits above 20 ignored") << 0xFFE00000u << QString();
}

void TestPtpCodes::prohibition()
{
    QFETCH(quint32, bits);
    QFETCH(QString, text);
    QCOMPARE(liveViewProhibitionText(bits), text);
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc include below it
// is required because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPtpCodes)
#include "tst_ptpcodes.moc"

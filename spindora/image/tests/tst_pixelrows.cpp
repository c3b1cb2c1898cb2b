/*
 * Checks the in-place conversions of pixel rows and the rounding of float samples to bytes. Each
 * conversion case is a table row of doubles: packChannels() turns the input into raw bytes of one
 * depth, the chosen operation rewrites that buffer, and unpackChannels() reads it back for
 * comparison. Input and output share the buffer, so a conversion that changes the number of
 * channels needs an input as long as the wider layout. Further tests cover depths the functions do
 * not handle and the TwImage members, which take the depth from the image instead of an argument.
 */
#include "spindora/image/TwImage.h"
#include "spindora/image/TwPixelRows.h"

#include <QtTest>

#include <cstring>

Q_DECLARE_METATYPE(QVector<double>)

namespace {

// Channel values as doubles, so that one table serves all three depths.
QByteArray packChannels(const QVector<double>& values, int bytesPerChannel)
{
    QByteArray bytes(values.size() * bytesPerChannel, '\0');
    for (int i = 0; i < values.size(); ++i) {
        char* p = bytes.data() + i * bytesPerChannel;
        // Values must fit the depth, up to 255 or 65535: C++ leaves the conversion of an
        // out-of-range double to an integer undefined, it does not clamp.
        if (bytesPerChannel == 1) {
            *reinterpret_cast<quint8*>(p) = quint8(values[i]);
        } else if (bytesPerChannel == 2) {
            const quint16 v = quint16(values[i]);
            std::memcpy(p, &v, 2);
        } else {
            // A value such as 0.1 has no exact float and comes back slightly changed, hence the
            // tolerance in rowConversions().
            const float v = float(values[i]);
            std::memcpy(p, &v, 4);
        }
    }
    return bytes;
}

// Reads the first count channels, which may be fewer than the buffer holds; the buffer needs at
// least count x bytesPerChannel bytes.
QVector<double> unpackChannels(const QByteArray& bytes, int count, int bytesPerChannel)
{
    QVector<double> values;
    for (int i = 0; i < count; ++i) {
        const char* p = bytes.constData() + i * bytesPerChannel;
        if (bytesPerChannel == 1) {
            values.append(*reinterpret_cast<const quint8*>(p));
        } else if (bytesPerChannel == 2) {
            quint16 v;
            std::memcpy(&v, p, 2);
            values.append(v);
        } else {
            float v;
            std::memcpy(&v, p, 4);
            values.append(v);
        }
    }
    return values;
}

enum Operation { Expand, Pack, Premultiply, Unpremultiply, InvertAlpha };

} // namespace

// Lets QVariant carry the enum through addColumn() and QFETCH. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Operation)

class TestPixelRows : public QObject {
    Q_OBJECT

private slots:
    void rowConversions_data();
    void rowConversions();
    void otherDepthsAreLeftAlone();
    void imageMembersUseTheImageDepth();
    void floatToByte_data();
    void floatToByte();
};

void TestPixelRows::rowConversions_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("bytesPerChannel");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QVector<double>>("input");
    QTest::addColumn<QVector<double>>("expected");

    // Expand: the input holds three channels per pixel at the start of a four-channel buffer.
    QTest::newRow("expand 8-bit, two pixels") << Expand << 1 << 2
        << QVector<double> {10, 20, 30, 40, 50, 60, 0, 0}
        << QVector<double> {10, 20, 30, 255, 40, 50, 60, 255};
    QTest::newRow("expand 16-bit") << Expand << 2 << 2
        << QVector<double> {1000, 2000, 3000, 4000, 5000, 6000, 0, 0}
        << QVector<double> {1000, 2000, 3000, 65535, 4000, 5000, 6000, 65535};
    QTest::newRow("expand float") << Expand << 4 << 1
        << QVector<double> {0.25, 0.5, 0.75, 0}
        << QVector<double> {0.25, 0.5, 0.75, 1.0};
    // The packed row takes six of the eight channels; the last two, 7 and 8, keep their old
    // values.
    QTest::newRow("pack 8-bit drops alpha") << Pack << 1 << 2
        << QVector<double> {1, 2, 3, 4, 5, 6, 7, 8}
        << QVector<double> {1, 2, 3, 5, 6, 7, 7, 8};
    QTest::newRow("pack float") << Pack << 4 << 2
        << QVector<double> {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8}
        << QVector<double> {0.1, 0.2, 0.3, 0.5, 0.6, 0.7, 0.7, 0.8};
    QTest::newRow("premultiply 8-bit truncates (200*128/255 = 100.39)") << Premultiply << 1 << 1
        << QVector<double> {200, 100, 50, 128} << QVector<double> {100, 50, 25, 128};
    // 40000 x 32768 / 65535 = 20000.3 gives 20000, and 1 x 32768 / 65535 = 0.500008 gives 0, where
    // rounding would give 1.
    QTest::newRow("premultiply 16-bit") << Premultiply << 2 << 1
        << QVector<double> {65535, 40000, 1, 32768} << QVector<double> {32768, 20000, 0, 32768};
    QTest::newRow("premultiply float") << Premultiply << 4 << 1
        << QVector<double> {1.0, 0.5, 0.25, 0.5} << QVector<double> {0.5, 0.25, 0.125, 0.5};
    // 100 x 255 / 128 = 199.2 and 50 x 255 / 128 = 99.6 are cut to 199 and 99, so premultiplying
    // 200 and 100 and going back does not restore them.
    QTest::newRow("unpremultiply 8-bit") << Unpremultiply << 1 << 1
        << QVector<double> {100, 50, 25, 128} << QVector<double> {199, 99, 49, 128};
    QTest::newRow("unpremultiply 8-bit alpha 0 gives black") << Unpremultiply << 1 << 1
        << QVector<double> {7, 7, 7, 0} << QVector<double> {0, 0, 0, 0};
    QTest::newRow("unpremultiply 8-bit opaque unchanged") << Unpremultiply << 1 << 1
        << QVector<double> {7, 7, 7, 255} << QVector<double> {7, 7, 7, 255};
    // 200 x 255 / 100 = 510 is held at 255 instead of wrapping to 254; 10 x 255 / 100 = 25.5 is
    // cut to 25.
    QTest::newRow("unpremultiply 8-bit colour above alpha saturates") << Unpremultiply << 1 << 1
        << QVector<double> {200, 10, 0, 100} << QVector<double> {255, 25, 0, 100};
    // 16384 x 65535 / 32768 = 32767.5, cut to 32767.
    QTest::newRow("unpremultiply 16-bit") << Unpremultiply << 2 << 1
        << QVector<double> {16384, 0, 32768, 32768} << QVector<double> {32767, 0, 65535, 32768};
    // The second pixel has alpha 0: its colour becomes 0, not the infinity a plain float division
    // would give.
    QTest::newRow("unpremultiply float") << Unpremultiply << 4 << 2
        << QVector<double> {0.25, 0.125, 0, 0.5, 0.3, 0.3, 0.3, 0}
        << QVector<double> {0.5, 0.25, 0, 0.5, 0, 0, 0, 0};
    QTest::newRow("invert alpha 16-bit (1000 -> 64535)") << InvertAlpha << 2 << 1
        << QVector<double> {1, 2, 3, 1000} << QVector<double> {1, 2, 3, 64535};
    QTest::newRow("invert alpha 8-bit") << InvertAlpha << 1 << 2
        << QVector<double> {1, 2, 3, 0, 4, 5, 6, 200} << QVector<double> {1, 2, 3, 255, 4, 5, 6, 55};
    QTest::newRow("invert alpha float") << InvertAlpha << 4 << 1
        << QVector<double> {0.1, 0.2, 0.3, 0.25} << QVector<double> {0.1, 0.2, 0.3, 0.75};
}

void TestPixelRows::rowConversions()
{
    QFETCH(Operation, operation);
    QFETCH(int, bytesPerChannel);
    QFETCH(int, pixels);
    QFETCH(QVector<double>, input);
    QFETCH(QVector<double>, expected);

    QByteArray buffer = packChannels(input, bytesPerChannel);
    switch (operation) {
    case Expand: expandRgbToRgba(buffer.data(), pixels, bytesPerChannel); break;
    case Pack: packRgbaToRgb(buffer.data(), pixels, bytesPerChannel); break;
    case Premultiply: premultiplyRow(buffer.data(), pixels, bytesPerChannel); break;
    case Unpremultiply: unpremultiplyRow(buffer.data(), pixels, bytesPerChannel); break;
    case InvertAlpha: invertAlphaRow(buffer.data(), pixels, bytesPerChannel); break;
    }
    const QVector<double> actual = unpackChannels(buffer, expected.size(), bytesPerChannel);
    for (int i = 0; i < expected.size(); ++i) {
        // The tolerance matters for floats only; integer channels differ by at least 1 or not at
        // all.
        if (qAbs(actual[i] - expected[i]) > 1e-6)
            QFAIL(qPrintable(QStringLiteral("channel %1: %2, expected %3")
                                 .arg(i)
                                 .arg(actual[i])
                                 .arg(expected[i])));
    }
}

void TestPixelRows::otherDepthsAreLeftAlone()
{
    // Eight bytes are less than one four-channel pixel at depth 3 (12 bytes) or 8 (32 bytes), so
    // the calls have to leave the buffer alone. The bytes all differ, which makes a moved one
    // show.
    const QByteArray original("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    for (int depth : {0, 3, 8}) {
        QByteArray buffer = original;
        expandRgbToRgba(buffer.data(), 1, depth);
        packRgbaToRgb(buffer.data(), 1, depth);
        premultiplyRow(buffer.data(), 1, depth);
        unpremultiplyRow(buffer.data(), 1, depth);
        invertAlphaRow(buffer.data(), 1, depth);
        QCOMPARE(buffer, original);
    }
}

void TestPixelRows::imageMembersUseTheImageDepth()
{
    // Two bytes per channel: the expected opaque alpha is therefore 65535, and inverting it gives
    // 0.
    TwImage image(1, 1, 2, 0, 0, 0, 0);
    QByteArray buffer = packChannels({100, 200, 300, 0, 0, 0, 0, 0}, 2);
    image.expandRgbToRgba(buffer.data(), 1);
    QCOMPARE(unpackChannels(buffer, 4, 2), (QVector<double> {100, 200, 300, 65535}));
    image.invertAlphaRow(buffer.data(), 1);
    QCOMPARE(unpackChannels(buffer, 4, 2), (QVector<double> {100, 200, 300, 0}));
}

void TestPixelRows::floatToByte_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("gamma");
    QTest::addColumn<int>("linear");

    // Linear: 0.5 x 255 = 127.5 is rounded up to 128. Unlike the premultiply rows, these
    // conversions round.
    QTest::newRow("0.5 (186.08 encoded)") << 0.5f << 186 << 128;
    QTest::newRow("1.0") << 1.0f << 255 << 255;
    QTest::newRow("0.0") << 0.0f << 0 << 0;
    QTest::newRow("above 1 clamps") << 3.0f << 255 << 255;
    QTest::newRow("negative clamps") << -0.5f << 0 << 0;
    // NaN compares false with both limits, so it needs a case besides the two clamps.
    QTest::newRow("NaN gives 0") << std::numeric_limits<float>::quiet_NaN() << 0 << 0;
    QTest::newRow("0.25 (135.79 encoded)") << 0.25f << 136 << 64;
}

void TestPixelRows::floatToByte()
{
    QFETCH(float, value);
    QFETCH(int, gamma);
    QFETCH(int, linear);
    // The casts give both sides the type int, which QCOMPARE requires, and make a failure print
    // numbers.
    QCOMPARE(int(floatToByteGamma(value)), gamma);
    QCOMPARE(int(floatToByteLinear(value)), linear);
}

QTEST_GUILESS_MAIN(TestPixelRows)
#include "tst_pixelrows.moc"

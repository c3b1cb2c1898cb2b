// Colour management: the generated Adobe RGB (1998) profile (read back by Little CMS and by
// exiftool), conversions from Adobe RGB to sRGB against a reference computed here from the two
// colour spaces' definitions, damaged profiles, and the Exif marks of an Adobe RGB picture.
#include "ToolTestSupport.h"

#include "spindora/image/TwColorManagement.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwTiffIFD.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <lcms2.h>

#include <array>
#include <cmath>

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// Row-by-column product. A Mat3 is stored row first, so m[r][c] is the share of input channel c in
// output r.
Vec3 mul(const Mat3& m, const Vec3& v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Inverts by cofactors divided by the determinant. Nothing guards the division, so m must not be
// singular; a matrix built from three primaries meets this as long as they do not lie on one line.
Mat3 inverse(const Mat3& m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat3 r;
    // These are the cofactors already transposed, with their signs folded into the order of the
    // products: [0][1] is built from the minor that leaves out row 1 and column 0. Swapping two
    // products flips the sign of that entry.
    r[0] = {(m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det,
            (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det};
    r[1] = {(m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det,
            (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det};
    r[2] = {(m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det,
            (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det};
    return r;
}

// RGB → XYZ of an RGB space given by its primaries and white point (x, y).
Mat3 rgbToXyz(const double primaries[3][2], double wx, double wy)
{
    // Each column becomes the XYZ of one primary at Y = 1. Red at (0.64, 0.33) gives about (1.939,
    // 1, 0.091). The y of a primary must not be 0.
    Mat3 p;
    for (int c = 0; c < 3; ++c) {
        const double x = primaries[c][0], y = primaries[c][1];
        p[0][c] = x / y;
        p[1][c] = 1.0;
        p[2][c] = (1.0 - x - y) / y;
    }
    // The same step for the white point: D65 at (0.3127, 0.3290) becomes about (0.9505, 1,
    // 1.0891).
    const Vec3 white = {wx / wy, 1.0, (1.0 - wx - wy) / wy};
    // Solves for the amount of each primary that together makes white. Scaling the columns by
    // these amounts sends RGB (1, 1, 1) exactly to the white point; without it the primaries would
    // have the right hue but the wrong balance.
    const Vec3 s = mul(inverse(p), white);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p[r][c] *= s[c];
    return p;
}

// Linear light to the display value, both 0 to 1: a straight line near black, a power curve above
// it. 0.5 becomes about 0.735. The caller clips to 0-1 first.
double srgbEncode(double v)
{
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// Adobe RGB (1998) linear light → sRGB linear light. Both spaces have the D65 white point, so
// no adaptation is needed.
Vec3 adobeLinearToSrgbLinear(const Vec3& adobe)
{
    static const double adobePrimaries[3][2] = {{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}};
    static const double srgbPrimaries[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    // Built once, on the first call. Both matrices use the same white point, so equal Adobe RGB
    // channels stay equal in sRGB, and greys differ only through the tone curves.
    static const Mat3 toXyz = rgbToXyz(adobePrimaries, 0.3127, 0.3290);
    static const Mat3 fromXyz = inverse(rgbToXyz(srgbPrimaries, 0.3127, 0.3290));
    return mul(fromXyz, mul(toXyz, adobe));
}

// The sRGB value (0-255, unrounded) of an 8-bit Adobe RGB value, clipped to the sRGB gamut.
Vec3 referenceAdobeToSrgb8(int r, int g, int b)
{
    // 2.19921875, the exponent that adobeRgbProfile finds in the generated profile. It is not
    // rounded to 2.2, so that the reference follows the same curve as the profile.
    const double gamma = 563.0 / 256.0;
    const Vec3 lin = adobeLinearToSrgbLinear(
        {std::pow(r / 255.0, gamma), std::pow(g / 255.0, gamma), std::pow(b / 255.0, gamma)});
    Vec3 out;
    // Clipping must come before the encoding, since it is done in linear light. Pure Adobe green
    // has a linear sRGB red of about -0.40, which becomes 0; pure Adobe red has about 1.40, which
    // becomes 1.
    for (int c = 0; c < 3; ++c)
        out[c] = 255.0 * srgbEncode(qBound(0.0, lin[c], 1.0));
    return out;
}

// A sound profile of the wrong kind: it opens without error, but its single grey channel does not
// fit RGBA pixels. It reaches the failure that lies behind the checks of each profile on its own.
QByteArray grayProfile()
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    // The profile holds its own copy of the curve, so the curve can go before the profile is
    // saved.
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    // Little CMS saves in two passes: with a null buffer it only reports the size needed, then the
    // second call fills a buffer of that size.
    cmsSaveProfileToMem(p, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

} // namespace

// The first group of slots tests TwColorTransform and the profile functions directly, the second
// goes through TwImage. Qt Test runs a slot once for each row of the slot of the same name ending
// in _data, and QFETCH must use the column names and types declared there.
class TestColorManagement : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void adobeRgbProfile();
    void exiftoolReadsAdobeRgbProfile();
    void adobeToSrgb8_data();
    void adobeToSrgb8();
    void formatsAgree_data();
    void formatsAgree();
    void identity();
    void alphaStays();
    void damagedProfiles_data();
    void damagedProfiles();
    void descriptions();
    void exifMarks_data();
    void exifMarks();

    // The colour operations of the image.
    void imageWithoutProfile();
    void imageWithDamagedProfile();
    void imageToScreen_data();
    void imageToScreen();
    void imageConvertToSrgb_data();
    void imageConvertToSrgb();
    void imageConvertRefusesUnusableProfile();
    void imageEveryRunConverted();
    void imageAssignAdobeRgb_data();
    void imageAssignAdobeRgb();
};

// Qt Test runs this before the other slots and skips them all when it fails. The debug rule
// matters for more than the log: a message announced with QTest::ignoreMessage that never arrives
// fails the test, so without the rule those tests would fail.
void TestColorManagement::initTestCase()
{
    // Everything below depends on the profile generated at build time.
    QVERIFY2(!adobeRgbColorProfile().isEmpty(),
             "the resource \":/resources/AdobeRGB1998.icc\" is missing from the image library");
    // Some tests check the messages written to the debug channel.
    QLoggingCategory::setFilterRules(QStringLiteral("spindora.image.debug=true"));
}

void TestColorManagement::adobeRgbProfile()
{
    const QByteArray profile = adobeRgbColorProfile();
    QVERIFY(!profile.isEmpty());
    qInfo("Adobe RGB (1998) profile: %d bytes", profile.size());
    QVERIFY(profile.size() < 1024);  // a compact version 2 profile
    // An ICC header carries this signature at byte 36 and the major version at byte 8; both are
    // read from the raw bytes, without relying on Little CMS.
    QCOMPARE(profile.mid(36, 4), QByteArray("acsp"));
    QCOMPARE(quint8(profile.at(8)), quint8(2));  // major version

    cmsHPROFILE p = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    QVERIFY(p);
    QCOMPARE(cmsGetColorSpace(p), cmsSigRgbData);
    QCOMPARE(cmsGetDeviceClass(p), cmsSigDisplayClass);
    QCOMPARE(cmsGetHeaderRenderingIntent(p), cmsUInt32Number(INTENT_PERCEPTUAL));
    // The tone curve is the pure gamma 563/256.
    const cmsToneCurve* trc = static_cast<const cmsToneCurve*>(cmsReadTag(p, cmsSigRedTRCTag));
    QVERIFY(trc);
    // 563 / 256 is 2.19921875. The second argument is the deviation from a pure power curve that
    // Little CMS accepts; beyond it the estimate is -1, so a curve of another shape fails here
    // too.
    QVERIFY(std::fabs(cmsEstimateGamma(trc, 0.001) - 2.19921875) < 0.001);
    // The red colorant, adapted to D50: published as 0.6097, 0.3111, 0.0195.
    const cmsCIEXYZ* red = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, cmsSigRedColorantTag));
    QVERIFY(red);
    QVERIFY(std::fabs(red->X - 0.6097) < 0.001 && std::fabs(red->Y - 0.3111) < 0.001 && std::fabs(red->Z - 0.0195) < 0.001);
    // The curve and the colorant read above belong to the profile, so it is closed only after
    // their last use.
    cmsCloseProfile(p);

    QCOMPARE(colorProfileDescription(profile), QStringLiteral("Adobe RGB (1998)"));
    QCOMPARE(adobeRgbColorProfile(), profile);  // the same bytes every time
}

// Lets a second, independent reader judge the profile, so that a mistake shared by the generator
// and Little CMS does not pass unseen.
void TestColorManagement::exiftoolReadsAdobeRgbProfile()
{
    if (!ToolTest::has("exiftool"))
        SKIP_WITHOUT_TOOL("exiftool is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("AdobeRGB1998.icc");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(adobeRgbColorProfile());
    // Closing flushes the bytes to disk; the tool opens the file by its path and must find all of
    // it.
    f.close();

    QProcess tool;
    tool.start("exiftool", {"-j", "-validate", "-ProfileDescription", "-ColorSpaceData", "-ProfileVersion",
                            "-RedMatrixColumn", path});
    QVERIFY(tool.waitForFinished(30000));
    // With -j exiftool prints a JSON array with one object for each file, here just one. Output
    // that is not JSON gives an empty object, and the first comparison then fails.
    const QJsonObject tags = QJsonDocument::fromJson(tool.readAllStandardOutput()).array().at(0).toObject();
    QCOMPARE(tags.value("Validate").toString(), QStringLiteral("OK"));
    QCOMPARE(tags.value("ProfileDescription").toString(), QStringLiteral("Adobe RGB (1998)"));
    // ICC signatures are four characters long, so RGB is padded with a space, which is trimmed
    // here.
    QCOMPARE(tags.value("ColorSpaceData").toString().trimmed(), QStringLiteral("RGB"));
    QCOMPARE(tags.value("ProfileVersion").toString(), QStringLiteral("2.1.0"));
    QCOMPARE(tags.value("RedMatrixColumn").toString(), QStringLiteral("0.60974 0.31111 0.01947"));
}

// The rows cover three cases: greys, where only the tone curves matter (20 becomes about 12, 128
// about 129), saturated primaries at or beyond the edge of sRGB, and ordinary colours where the
// matrix mixes the channels.
void TestColorManagement::adobeToSrgb8_data()
{
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");

    QTest::newRow("black") << 0 << 0 << 0;
    QTest::newRow("white") << 255 << 255 << 255;
    QTest::newRow("middle grey") << 128 << 128 << 128;
    QTest::newRow("dark grey") << 20 << 20 << 20;
    QTest::newRow("green, clipped to sRGB green") << 0 << 255 << 0;
    QTest::newRow("red, beyond sRGB red") << 255 << 0 << 0;
    QTest::newRow("blue") << 0 << 0 << 255;
    QTest::newRow("skin tone") << 200 << 150 << 120;
    QTest::newRow("sky") << 90 << 140 << 210;
    QTest::newRow("olive") << 120 << 130 << 40;
}

void TestColorManagement::adobeToSrgb8()
{
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);

    // The empty output profile stands for sRGB, here and in the other tests.
    TwColorTransform t(adobeRgbColorProfile(), TwColorTransform::Rgba8, QByteArray(), TwColorTransform::Rgba8);
    QVERIFY2(t.isValid(), qPrintable(t.errorString()));
    // The input alpha 77 and the initial output alpha 99 differ on purpose: 99 survives only if
    // the transform neither copies the alpha nor writes a value of its own.
    const uchar in[4] = {uchar(r), uchar(g), uchar(b), 77};
    uchar out[4] = {0, 0, 0, 99};
    // The last argument counts pixels, not bytes or channels.
    t.transform(in, out, 1);
    const Vec3 expected = referenceAdobeToSrgb8(r, g, b);
    for (int c = 0; c < 3; ++c)
        QVERIFY2(std::fabs(out[c] - expected[c]) <= 2.0,
                 qPrintable(QString("channel %1: %2, expected %3").arg(c).arg(out[c]).arg(expected[c])));
    QCOMPARE(int(out[3]), 99);  // alpha is not the transform's business
    // Pure Adobe green lies outside sRGB and must clip to pure sRGB green. Its green channel has
    // to be exactly 255, stricter than the tolerance above.
    if (r == 0 && g == 255 && b == 0)
        QVERIFY(out[0] <= 2 && out[1] == 255 && out[2] <= 2);
}

// One colour as 8-bit, 16-bit and float (linear light) gives the same sRGB result.
void TestColorManagement::formatsAgree_data()
{
    // The values are doubles but must be whole numbers: the test also casts them to uchar and int,
    // and a fraction would give the formats different inputs.
    QTest::addColumn<double>("r");
    QTest::addColumn<double>("g");
    QTest::addColumn<double>("b");

    QTest::newRow("skin tone") << 200.0 << 150.0 << 120.0;
    QTest::newRow("sky") << 90.0 << 140.0 << 210.0;
    QTest::newRow("grey") << 128.0 << 128.0 << 128.0;
}

void TestColorManagement::formatsAgree()
{
    QFETCH(double, r);
    QFETCH(double, g);
    QFETCH(double, b);
    const QByteArray adobe = adobeRgbColorProfile();
    const double v[3] = {r / 255.0, g / 255.0, b / 255.0};

    // The same colour goes through four transforms, one for each pixel layout; the results are
    // compared only at the end, after each has been brought to 0-255.
    TwColorTransform t8(adobe, TwColorTransform::Rgba8, QByteArray(), TwColorTransform::Rgba8);
    const uchar in8[4] = {uchar(r), uchar(g), uchar(b), 255};
    uchar out8[4] = {0, 0, 0, 0};
    t8.transform(in8, out8, 1);

    TwColorTransform t16(adobe, TwColorTransform::Rgba16, QByteArray(), TwColorTransform::Rgba16);
    quint16 px16[4];
    // 200 / 255 * 65535 is 51400, which is 200 * 257, so the 16-bit pixel holds exactly the 8-bit
    // colour.
    for (int c = 0; c < 3; ++c)
        px16[c] = quint16(std::lround(v[c] * 65535.0));
    px16[3] = 65535;
    t16.transform(px16, px16, 1);  // in place

    // Float pictures hold linear light: value^2.2 of the display value.
    TwColorTransform tf(adobe, TwColorTransform::RgbaFloat, QByteArray(), TwColorTransform::RgbaFloat);
    float pxf[4];
    // 200 becomes about 0.586. The float layout uses the exponent 2.2 on both sides, so the result
    // is decoded below with 1 / 2.2 and not with the sRGB curve.
    for (int c = 0; c < 3; ++c)
        pxf[c] = float(std::pow(v[c], 2.2));
    pxf[3] = 0.5f;
    tf.transform(pxf, pxf, 1);

    // And straight to the QImage memory order.
    TwColorTransform tq(adobe, TwColorTransform::RgbaFloat, QByteArray(), TwColorTransform::Bgra8);
    float inq[4];
    for (int c = 0; c < 3; ++c)
        inq[c] = float(std::pow(v[c], 2.2));
    inq[3] = 1.0f;
    uchar bgra[4] = {0, 0, 0, 0};
    // The output has another layout and pixel size than the input, so it needs a buffer of its
    // own, unlike the two in-place calls above.
    tq.transform(inq, bgra, 1);

    // Each against the reference; the 8-bit transform of Little CMS is the coarsest.
    const Vec3 expected = referenceAdobeToSrgb8(int(r), int(g), int(b));
    for (int c = 0; c < 3; ++c) {
        // 65535 / 255 is 257, which brings the 16-bit value to the 8-bit scale. In the BGRA pixel
        // blue comes first, so channel c sits at index 2 - c.
        const double from16 = px16[c] / 257.0;
        const double fromFloat = 255.0 * std::pow(double(pxf[c]), 1.0 / 2.2);
        const QString values = QString("8-bit %1, 16-bit %2, float %3, BGRA %4, reference %5")
                                   .arg(out8[c]).arg(from16).arg(fromFloat).arg(bgra[2 - c]).arg(expected[c]);
        QVERIFY2(std::fabs(out8[c] - expected[c]) <= 2.0, qPrintable(values));
        QVERIFY2(std::fabs(from16 - expected[c]) <= 1.5, qPrintable(values));
        QVERIFY2(std::fabs(fromFloat - expected[c]) <= 1.0, qPrintable(values));
        QVERIFY2(std::fabs(bgra[2 - c] - expected[c]) <= 2.0, qPrintable(values));
    }
    // After an in-place transform an untouched alpha still holds its input value.
    QCOMPARE(px16[3], quint16(65535));
    QCOMPARE(pxf[3], 0.5f);
}

void TestColorManagement::identity()
{
    // sRGB to sRGB changes nothing of consequence, in every format.
    TwColorTransform t8(QByteArray(), TwColorTransform::Rgba8, sRgbColorProfile(), TwColorTransform::Rgba8);
    QVERIFY(t8.isValid());
    std::vector<uchar> row(4 * 600);
    // 37 is odd, so any 256 consecutive bytes hold every value from 0 to 255 once.
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = uchar((i * 37) % 256);
    std::vector<uchar> out(row.size());
    t8.transform(row.data(), out.data(), 600);
    // Every fourth byte is alpha, which the transform does not write; in out it is still 0, so it
    // is left out of the comparison.
    for (size_t i = 0; i < row.size(); ++i) {
        if (i % 4 != 3)
            QVERIFY2(std::abs(int(out[i]) - int(row[i])) <= 1, qPrintable(QString::number(i)));
    }

    TwColorTransform tf(QByteArray(), TwColorTransform::RgbaFloat, QByteArray(), TwColorTransform::RgbaFloat);
    std::vector<float> f(4 * 600);
    // Steps of 0.01 from 0 to 1. The cycle of 101 shares no factor with the 4 channels, so over
    // 600 pixels each channel meets every step.
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = float(i % 101) / 100.0f;
    std::vector<float> g = f;
    tf.transform(g.data(), g.data(), 600);  // more than one run of the conversion buffer
    // Alpha is compared as well: the transform ran in place, so it must come back as it was.
    for (size_t i = 0; i < f.size(); ++i)
        QVERIFY2(std::fabs(g[i] - f[i]) < 0.002f, qPrintable(QString("%1: %2 vs %3").arg(i).arg(g[i]).arg(f[i])));
}

void TestColorManagement::alphaStays()
{
    TwColorTransform t(adobeRgbColorProfile(), TwColorTransform::Rgba16, QByteArray(), TwColorTransform::Rgba16);
    // Two pixels, with alpha at indexes 3 and 7. The first has colour under an alpha of 0, so a
    // transform that treats transparent pixels specially would be noticed.
    quint16 px[8] = {1000, 30000, 50000, 0, 65535, 0, 0, 12345};
    t.transform(px, px, 2);
    QCOMPARE(px[3], quint16(0));
    QCOMPARE(px[7], quint16(12345));
}

void TestColorManagement::damagedProfiles_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("error");

    const QByteArray adobe = adobeRgbColorProfile();
    QTest::newRow("garbage input") << QByteArray("not a profile at all, just text") << QByteArray()
                                   << int(TwColorTransform::InputProfileError);
    // An ICC header is 128 bytes, followed by a 4-byte tag count and 12-byte tag entries; 140
    // bytes end in the middle of the first entry.
    QTest::newRow("input cut after the header") << adobe.left(140) << QByteArray()
                                                << int(TwColorTransform::InputProfileError);
    // The input is sound here, so the error can only come from the output profile.
    QTest::newRow("garbage output") << adobe << QByteArray(600, '\xAB') << int(TwColorTransform::OutputProfileError);
    QTest::newRow("grey profile on RGBA pixels") << grayProfile() << QByteArray() << int(TwColorTransform::TransformError);
    // The control row: it shows that the errors above come from the damaged data and not from the
    // way the test calls the transform.
    QTest::newRow("sound profiles") << adobe << QByteArray() << int(TwColorTransform::NoError);
}

void TestColorManagement::damagedProfiles()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QFETCH(int, error);

    TwColorTransform t(input, TwColorTransform::Rgba8, output, TwColorTransform::Rgba8);
    // The three answers must agree: error(), isValid(), and a message that is empty exactly when
    // there is no error.
    QCOMPARE(int(t.error()), error);
    QCOMPARE(t.isValid(), error == TwColorTransform::NoError);
    QCOMPARE(t.errorString().isEmpty(), error == TwColorTransform::NoError);
    // An invalid transform leaves the pixels alone.
    uchar px[4] = {10, 20, 30, 40};
    t.transform(px, px, 1);
    // Sound profiles are meant to change the pixel, so only the failed rows compare it with 10,
    // 20, 30, 40, written in hexadecimal.
    if (!t.isValid())
        QCOMPARE(QByteArray(reinterpret_cast<char*>(px), 4), QByteArray("\x0a\x14\x1e\x28", 4));
}

void TestColorManagement::descriptions()
{
    QCOMPARE(colorProfileDescription(QByteArray()), QString());
    QCOMPARE(colorProfileDescription(sRgbColorProfile()), QStringLiteral("sRGB built-in"));
    // The expected message must be announced before the call that writes it. The empty array above
    // has no such announcement: having no profile is not an error.
    QTest::ignoreMessage(QtDebugMsg, "error in color profile");
    QCOMPARE(colorProfileDescription(QByteArray("garbage")), QString());
    // Without a widget the display profile is empty, which means sRGB; imageToScreen relies on
    // this for its reference values.
    QCOMPARE(displayColorProfile(nullptr), QByteArray());
}

void TestColorManagement::exifMarks_data()
{
    // Exif uses 1 for sRGB and 65535 for uncalibrated; -1 is the test's own mark for a picture
    // without an Exif directory.
    QTest::addColumn<int>("colorSpace");
    QTest::addColumn<QList<TwRational>>("whitePoint");
    QTest::addColumn<QList<TwRational>>("primaries");
    QTest::addColumn<QList<TwRational>>("coefficients");
    QTest::addColumn<bool>("adobe");

    const QList<TwRational> white{{313, 1000}, {329, 1000}};
    // The x and y of red, green and blue in turn, the same numbers as adobePrimaries above.
    const QList<TwRational> prim{{64, 100}, {33, 100}, {21, 100}, {71, 100}, {15, 100}, {6, 100}};
    const QList<TwRational> coef{{299, 1000}, {587, 1000}, {114, 1000}};
    QTest::newRow("uncalibrated with the Adobe marks") << 65535 << white << prim << coef << true;
    QTest::newRow("white point 3130/10000 equals in lowest terms")
        << 65535 << QList<TwRational>{{3130, 10000}, {3290, 10000}} << prim << coef << true;
    // The same values in lowest terms, 16/25 for 0.64 and 3/50 for 0.06: fractions are compared by
    // value, not by numerator and denominator.
    QTest::newRow("primaries as exiftool writes them")
        << 65535 << white << QList<TwRational>{{16, 25}, {33, 100}, {21, 100}, {71, 100}, {3, 20}, {3, 50}} << coef
        << true;
    QTest::newRow("colour space sRGB") << 1 << white << prim << coef << false;
    // Only the green primary differs from Adobe RGB, so this fails if the check looks at red and
    // blue alone.
    QTest::newRow("sRGB primaries") << 65535 << white
                                    << QList<TwRational>{{64, 100}, {33, 100}, {30, 100}, {60, 100}, {15, 100}, {6, 100}}
                                    << coef << false;
    QTest::newRow("coefficients missing") << 65535 << white << prim << QList<TwRational>{} << false;
    QTest::newRow("white point with a third value")
        << 65535 << QList<TwRational>{{313, 1000}, {329, 1000}, {1, 1}} << prim << coef << false;
    QTest::newRow("no Exif directory") << -1 << white << prim << coef << false;
}

void TestColorManagement::exifMarks()
{
    QFETCH(int, colorSpace);
    QFETCH(QList<TwRational>, whitePoint);
    QFETCH(QList<TwRational>, primaries);
    QFETCH(QList<TwRational>, coefficients);
    QFETCH(bool, adobe);

    // The marks are spread over two directories: the colour space goes into the Exif one, the
    // other three into the main one. An empty list leaves its tag out altogether instead of
    // storing a tag without values.
    TwTiffIFD ifd0, exif;
    if (!whitePoint.isEmpty())
        ifd0.setRationals(TwTiffIFD::TagWhitePoint, whitePoint);
    if (!primaries.isEmpty())
        ifd0.setRationals(TwTiffIFD::TagPrimaryChromaticities, primaries);
    if (!coefficients.isEmpty())
        ifd0.setRationals(TwTiffIFD::TagYCbCrCoefficients, coefficients);
    if (colorSpace >= 0)
        exif.setShort(TwTiffIFD::TagColorSpace, quint16(colorSpace));
    QCOMPARE(exifDescribesAdobeRgb(&ifd0, colorSpace >= 0 ? &exif : nullptr), adobe);
}

// ---------------------------------------------------------------------------------------------

namespace {

// A 1 × 1 picture at the depth holding the display value (r, g, b) / 255 (float: its linear
// light) and the given linear alpha.
void setPixel(TwImage& image, int x, int y, double r, double g, double b, double alpha)
{
    // The last argument is true here, where the pixel is written, and false where the tests only
    // read.
    uchar* p = image.pixelPointer(x, y, true);
    const double v[4] = {r / 255.0, g / 255.0, b / 255.0, alpha};
    for (int c = 0; c < 4; ++c) {
        switch (image.bytesPerChannel()) {
        case 1:
            // Rounded to the nearest step, so an alpha of 0.5 is stored as 128 (from 127.5).
            p[c] = uchar(std::lround(v[c] * 255.0));
            break;
        case 2:
            reinterpret_cast<quint16*>(p)[c] = quint16(std::lround(v[c] * 65535.0));
            break;
        default:
            // Only the colour channels are raised to 2.2; alpha is linear at every depth.
            reinterpret_cast<float*>(p)[c] = float(c == 3 ? v[c] : std::pow(v[c], 2.2));
        }
    }
}

// The display value (0-255) of channel c of pixel (x, y) of the picture, alpha linear.
double displayValue(TwImage& image, int x, int y, int c)
{
    // Undoes setPixel: a float channel set from 200 is stored as about 0.586 and comes back as
    // 200, so one tolerance in 8-bit units serves all depths.
    const uchar* p = image.pixelPointer(x, y, false);
    switch (image.bytesPerChannel()) {
    case 1:
        return p[c];
    case 2:
        return reinterpret_cast<const quint16*>(p)[c] / 257.0;
    default: {
        const double f = reinterpret_cast<const float*>(p)[c];
        return 255.0 * (c == 3 ? f : std::pow(f, 1.0 / 2.2));
    }
    }
}

} // namespace

// With no profile on either side, the managed picture must equal the plain one at every depth, and
// a conversion must answer false and attach no profile.
void TestColorManagement::imageWithoutProfile()
{
    for (int depth : {1, 2, 4}) {
        TwImage image(3, 2, depth, 0.2f, 0.4f, 0.6f, 0.5f);
        QCOMPARE(image.toQImage(QByteArray()), image.toQImage());
        QVERIFY(!image.convertToProfile(QByteArray()));  // sRGB to sRGB: nothing to do
        QVERIFY(image.iccProfile().isEmpty());
        QCOMPARE(image.colorProfileDescription(), QString());
    }
}

void TestColorManagement::imageWithDamagedProfile()
{
    TwImage image(4, 4, 1, 0.2f, 0.4f, 0.6f, 1.0f);
    image.setIccProfile(adobeRgbColorProfile().left(200));
    // One announcement covers one message, so it is repeated before each call that meets the
    // damaged profile.
    QTest::ignoreMessage(QtDebugMsg, "error in input color profile");
    // An unusable profile does not stop the display: the picture is shown as if it were not colour
    // managed.
    QCOMPARE(image.toQImage(QByteArray()), image.toQImage());
    QTest::ignoreMessage(QtDebugMsg, "error in input color profile");
    QVERIFY(!image.convertToProfile(QByteArray()));

    // With a sound profile on the picture the failure moves to the output side. The refused
    // conversion must then leave the picture's own profile in place.
    image.setIccProfile(adobeRgbColorProfile());
    QTest::ignoreMessage(QtDebugMsg, "error in output color profile");
    QCOMPARE(image.toQImage(QByteArray("no profile")), image.toQImage());
    QTest::ignoreMessage(QtDebugMsg, "error in output color profile");
    QVERIFY(!image.convertToProfile(QByteArray("no profile")));
    QCOMPARE(image.iccProfile(), adobeRgbColorProfile());
}

void TestColorManagement::imageToScreen_data()
{
    QTest::addColumn<int>("depth");
    QTest::newRow("8-bit") << 1;
    QTest::newRow("16-bit") << 2;
    QTest::newRow("float") << 4;
}

void TestColorManagement::imageToScreen()
{
    QFETCH(int, depth);
    // Colours and alphas are paired by index. The sky colour has alpha 0 and its colour is still
    // checked below, so conversion may neither skip transparent pixels nor multiply by alpha.
    const int colours[][3] = {{0, 255, 0}, {200, 150, 120}, {90, 140, 210}, {128, 128, 128}};
    const double alphas[] = {1.0, 0.5, 0.0, 0.25};
    TwImage image(4, 1, depth, 0, 0, 0, 0);
    for (int i = 0; i < 4; ++i)
        setPixel(image, i, 0, colours[i][0], colours[i][1], colours[i][2], alphas[i]);
    image.setIccProfile(adobeRgbColorProfile());

    QTest::ignoreMessage(QtDebugMsg, " src profile Adobe RGB (1998)");
    const QImage shown = image.toQImage(displayColorProfile(nullptr));
    // This format keeps colour and alpha apart; a premultiplied one would lose the colour of the
    // transparent pixel.
    QCOMPARE(shown.format(), QImage::Format_ARGB32);
    QCOMPARE(shown.size(), QSize(4, 1));
    for (int i = 0; i < 4; ++i) {
        const QRgb px = shown.pixel(i, 0);
        const Vec3 expected = referenceAdobeToSrgb8(colours[i][0], colours[i][1], colours[i][2]);
        const int got[3] = {qRed(px), qGreen(px), qBlue(px)};
        for (int c = 0; c < 3; ++c)
            QVERIFY2(std::fabs(got[c] - expected[c]) <= 2.0,
                     qPrintable(QString("pixel %1 channel %2: %3, expected %4").arg(i).arg(c).arg(got[c]).arg(expected[c])));
        // Alpha is linear: 0.5 shows as 128, not as its gamma-encoded 186.
        QVERIFY2(std::abs(qAlpha(px) - int(std::lround(alphas[i] * 255))) <= 1, qPrintable(QString::number(qAlpha(px))));
    }
}

void TestColorManagement::imageConvertToSrgb_data()
{
    imageToScreen_data();
}

void TestColorManagement::imageConvertToSrgb()
{
    QFETCH(int, depth);
    TwImage image(2, 1, depth, 0, 0, 0, 0);
    setPixel(image, 0, 0, 200, 150, 120, 0.25);
    setPixel(image, 1, 0, 90, 140, 210, 1.0);
    // A copy of the raw bytes of both pixels, which lie side by side in the row. It is taken
    // before the conversion, which changes the picture itself.
    const QByteArray alphaBefore = QByteArray(reinterpret_cast<const char*>(image.pixelPointer(0, 0, false)),
                                              image.bytesPerPixel() * 2);
    image.setIccProfile(adobeRgbColorProfile());

    QVERIFY(image.convertToProfile(QByteArray()));
    QCOMPARE(image.iccProfile(), sRgbColorProfile());  // no longer empty: the Little CMS sRGB bytes
    QCOMPARE(image.colorProfileDescription(), QStringLiteral("sRGB built-in"));
    const int colours[][3] = {{200, 150, 120}, {90, 140, 210}};
    for (int i = 0; i < 2; ++i) {
        const Vec3 expected = referenceAdobeToSrgb8(colours[i][0], colours[i][1], colours[i][2]);
        for (int c = 0; c < 3; ++c) {
            const double got = displayValue(image, i, 0, c);
            QVERIFY2(std::fabs(got - expected[c]) <= 2.0,
                     qPrintable(QString("pixel %1 channel %2: %3, expected %4").arg(i).arg(c).arg(got).arg(expected[c])));
        }
    }
    // Alpha is kept bit for bit.
    const int bpc = image.bytesPerChannel();
    const char* now = reinterpret_cast<const char*>(image.pixelPointer(0, 0, false));
    // Alpha is the fourth sample of a pixel: at 16 bits that of pixel 1 starts at byte 1 * 4 * 2 +
    // 3 * 2 = 14 and is 2 bytes long.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(QByteArray(now + i * 4 * bpc + 3 * bpc, bpc), alphaBefore.mid(i * 4 * bpc + 3 * bpc, bpc));

    // And back: Adobe RGB again, close to where it started.
    QVERIFY(image.convertToProfile(adobeRgbColorProfile()));
    QCOMPARE(image.colorProfileDescription(), QStringLiteral("Adobe RGB (1998)"));
    // Both colours lie inside sRGB, so nothing was clipped on the way there and the return differs
    // only by rounding.
    QVERIFY(std::fabs(displayValue(image, 0, 0, 0) - 200) <= 2.0);
    QVERIFY(std::fabs(displayValue(image, 1, 0, 2) - 210) <= 2.0);
}

void TestColorManagement::imageConvertRefusesUnusableProfile()
{
    // A grey profile opens but cannot transform RGBA pixels: nothing changes and the answer is
    // false, so the picture never carries a profile that does not describe its pixels.
    TwImage image(2, 2, 1, 0.5f, 0.25f, 0.75f, 1.0f);
    image.setIccProfile(adobeRgbColorProfile());
    const QImage before = image.toQImage();
    QTest::ignoreMessage(QtDebugMsg, "Error: failed to create Transform from cmsCreateTransform");
    QVERIFY(!image.convertToProfile(grayProfile()));
    QCOMPARE(image.iccProfile(), adobeRgbColorProfile());
    QCOMPARE(image.toQImage(), before);
}

void TestColorManagement::imageEveryRunConverted()
{
    // Wider and taller than one run and one band of 256: every pixel goes through the profile.
    const int w = 300, h = 260;
    TwImage image(w, h, 1, 0, 0, 0, 1.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            setPixel(image, x, y, (x * 7) % 256, (y * 5) % 256, (x + y) % 256, ((x ^ y) & 255) / 255.0);
    // An explicit sRGB profile makes the picture go through a real conversion whose result should
    // equal the plain picture within rounding.
    image.setIccProfile(sRgbColorProfile());
    QTest::ignoreMessage(QtDebugMsg, " src profile sRGB built-in");
    const QImage managed = image.toQImage(QByteArray());
    const QImage plain = image.toQImage();
    int worst = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb a = managed.pixel(x, y), b = plain.pixel(x, y);
            // Colours may differ by a step, alpha may not: any difference there counts as 255 and
            // fails the check below.
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), 255 * (qAlpha(a) != qAlpha(b))});
        }
    }
    QVERIFY2(worst <= 1, qPrintable(QString("largest difference %1").arg(worst)));

    // A shift into Adobe RGB touches the last run of the last band too.
    TwImage copy(w, h, 1, 0.8f, 0.3f, 0.2f, 1.0f);
    // The picture has one colour throughout, so a run left out would make the last pixel differ
    // from the first. The comparison with a fresh, unconverted pixel rules out that nothing was
    // converted at all.
    QVERIFY(copy.convertToProfile(adobeRgbColorProfile()));
    QCOMPARE(copy.pixel(w - 1, h - 1), copy.pixel(0, 0));
    QVERIFY(copy.pixel(w - 1, h - 1) != TwImage(1, 1, 1, 0.8f, 0.3f, 0.2f, 1.0f).pixel(0, 0));
}

// The same rows as exifMarks: a picture must receive the profile in exactly the cases where
// exifDescribesAdobeRgb answers true.
void TestColorManagement::imageAssignAdobeRgb_data()
{
    exifMarks_data();
}

void TestColorManagement::imageAssignAdobeRgb()
{
    QFETCH(int, colorSpace);
    QFETCH(QList<TwRational>, whitePoint);
    QFETCH(QList<TwRational>, primaries);
    QFETCH(QList<TwRational>, coefficients);
    QFETCH(bool, adobe);

    TwImage image(1, 1, 1, 0, 0, 0, 1);
    auto* ifd0 = new TwTiffIFD;
    if (!whitePoint.isEmpty())
        ifd0->setRationals(TwTiffIFD::TagWhitePoint, whitePoint);
    if (!primaries.isEmpty())
        ifd0->setRationals(TwTiffIFD::TagPrimaryChromaticities, primaries);
    if (!coefficients.isEmpty())
        ifd0->setRationals(TwTiffIFD::TagYCbCrCoefficients, coefficients);
    image.setIfd0(ifd0);
    // A negative colour space leaves the picture without an Exif directory, the case where
    // exifMarks passes a null pointer.
    if (colorSpace >= 0) {
        auto* exif = new TwTiffIFD;
        exif->setShort(TwTiffIFD::TagColorSpace, quint16(colorSpace));
        image.setExifIfd(exif);
    }
    // The message is announced only for rows that should assign the profile; in those its absence
    // fails the test.
    if (adobe)
        QTest::ignoreMessage(QtDebugMsg, "Assigning Adobe RGB profile");
    image.assignAdobeRgbProfile();
    // Marks that do not match leave the picture without any profile, not with an sRGB one.
    QCOMPARE(image.iccProfile(), adobe ? adobeRgbColorProfile() : QByteArray());
}

// Runs without a GUI application, so the tests need no display; the pictures are only converted in
// memory.
QTEST_GUILESS_MAIN(TestColorManagement)
#include "tst_colormanagement.moc"

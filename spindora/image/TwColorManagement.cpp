/*
 * Converts rows of RGBA pixels between ICC profiles with Little CMS and applies that to whole
 * pictures. A TwColorTransform opens both profiles, keeps the first error it meets and then serves
 * any number of transform() calls. TwImage::toQImage(displayProfile) and convertToProfile() build
 * one, check isValid() and feed it runs of up to 256 pixels through forEachRun(), the first into a
 * new QImage, the second in place. Float channels are gamma-encoded before Little CMS sees them
 * and decoded afterwards. The sRGB and Adobe RGB profile bytes are loaded on first use and kept
 * for the life of the program.
 */
#include "TwColorManagement.h"

#include "ImageLogging.h"
#include "TwImage.h"
#include "TwPixelRows.h"
#include "TwTiffIFD.h"

#include <QDebug>
#include <QFile>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// A const at namespace scope would be private to this file; the extern declaration in the header
// gives it external linkage.
const char* const kAdobeRgbProfileResource = ":/resources/AdobeRGB1998.icc";

// The generated resources (resources.cmake) are compiled into the static library; referencing
// their initialiser from here keeps the linker from dropping them. Outside any namespace, as
// Q_INIT_RESOURCE requires.
static void initImageResources()
{
#ifdef SPINDORA_IMAGE_RESOURCES
    Q_INIT_RESOURCE(spindora_image);
#endif
}

namespace {

// The engine's gamma: linear light = value^2.2.
const float kEncodeExponent = 1.0f / 2.2f;
// Has to stay the reciprocal of kEncodeExponent, or float pictures would drift with each
// conversion: 0.5 encodes to about 0.73 and decodes back to 0.5.
const float kDecodeExponent = 2.2f;

// Runs of this many pixels go through the conversion buffer of a float row at a time.
const int kRun = 256;

cmsUInt32Number lcmsType(TwColorTransform::PixelType type)
{
    switch (type) {
    case TwColorTransform::Rgba16:
        return TYPE_RGBA_16;
    case TwColorTransform::RgbaFloat:
        return TYPE_RGBA_FLT;
    case TwColorTransform::Bgra8:
        return TYPE_BGRA_8;
    case TwColorTransform::Rgba8:
    default:
        return TYPE_RGBA_8;
    }
}

// Returns null when the bytes are not a readable profile. The caller owns the handle and has to
// close it.
cmsHPROFILE openProfile(const QByteArray& profile)
{
    if (profile.isEmpty())
        return cmsCreate_sRGBProfile();
    return cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
}

// Asks Little CMS for the size first, with a null buffer, then saves into a buffer of that size.
// Any failure gives an empty array, as does a size beyond what the int length can express.
QByteArray saveProfile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0 || size > cmsUInt32Number(INT_MAX))
        return QByteArray();
    QByteArray bytes(int(size), '\0');
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return QByteArray();
    bytes.resize(int(size));
    return bytes;
}

// Sign-preserving power, so that values below 0 of a float picture survive the round trip.
inline float signedPow(float v, float e)
{
    // std::pow gives NaN for a negative base with a fractional exponent, so the power is taken of
    // the magnitude: -0.25 encodes to about -0.53 and decodes back to -0.25.
    return v < 0.0f ? -std::pow(-v, e) : std::pow(v, e);
}

// Writes to a separate buffer, because the input of a transform is const and may be the picture
// itself.
void encodeColours(const float* in, float* out, int pixels)
{
    for (int i = 0; i < pixels; ++i) {
        out[4 * i + 0] = signedPow(in[4 * i + 0], kEncodeExponent);
        out[4 * i + 1] = signedPow(in[4 * i + 1], kEncodeExponent);
        out[4 * i + 2] = signedPow(in[4 * i + 2], kEncodeExponent);
        out[4 * i + 3] = in[4 * i + 3];
    }
}

// Works in place on the output row and skips the fourth channel, so alpha stays what the output
// memory held.
void decodeColours(float* p, int pixels)
{
    for (int i = 0; i < pixels; ++i) {
        p[4 * i + 0] = signedPow(p[4 * i + 0], kDecodeExponent);
        p[4 * i + 1] = signedPow(p[4 * i + 1], kDecodeExponent);
        p[4 * i + 2] = signedPow(p[4 * i + 2], kDecodeExponent);
    }
}

// The order of the values counts, and lists of different lengths do not match, so an empty list
// fails against the expected ones.
bool isRational(const QList<TwRational>& values, const QList<TwRational>& expected)
{
    if (values.size() != expected.size())
        return false;
    for (int i = 0; i < values.size(); ++i) {
        if (rationalsDiffer(values.at(i), expected.at(i)))
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------

QByteArray displayColorProfile(QWidget*)
{
    return QByteArray();
}

QByteArray sRgbColorProfile()
{
    // A function-local static is initialised once, even when several threads arrive together. The
    // bytes are therefore identical on each call, and a failure is kept as an empty array.
    static const QByteArray profile = [] {
        cmsHPROFILE p = cmsCreate_sRGBProfile();
        const QByteArray bytes = p ? saveProfile(p) : QByteArray();
        if (p)
            cmsCloseProfile(p);
        return bytes;
    }();
    return profile;
}

QByteArray adobeRgbColorProfile()
{
    static const QByteArray profile = [] {
        // Has to run before the file is opened: until the resource is registered, the path does
        // not exist.
        initImageResources();
        QFile file(QString::fromLatin1(kAdobeRgbProfileResource));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return profile;
}

QString colorProfileDescription(const QByteArray& profile)
{
    if (profile.isEmpty())
        return QString();
    cmsHPROFILE p = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    if (!p) {
        qCDebug(lcImage) << "error in color profile";
        return QString();
    }
    QString text;
    // With a null buffer the call only reports the space needed, counted in bytes and not in
    // characters.
    const cmsUInt32Number bytes = cmsGetProfileInfo(p, cmsInfoDescription, "en", "US", nullptr, 0);
    if (bytes >= sizeof(wchar_t)) {
        // One element more than asked for leaves room for a terminator: 40 bytes with a 4-byte
        // wchar_t make 11 elements.
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
        cmsGetProfileInfo(p, cmsInfoDescription, "en", "US", buffer.data(), bytes);
        buffer.back() = L'\0';
        // Measures up to the first terminator, so that the zero padding does not become part of
        // the string.
        text = QString::fromWCharArray(buffer.data(), int(std::wcslen(buffer.data())));
    }
    cmsCloseProfile(p);
    return text;
}

bool exifDescribesAdobeRgb(const TwTiffIFD* ifd0, const TwTiffIFD* exifIfd)
{
    if (!ifd0 || !exifIfd)
        return false;
    // 65535 alone only says that the colours are not declared as sRGB, which fits many colour
    // spaces; the three IFD0 lists below have to match as well.
    if (exifIfd->colorSpace() != 65535)
        return false;
    return isRational(ifd0->whitePoint(), {{313, 1000}, {329, 1000}}) &&
           isRational(ifd0->primaryChromaticities(),
                      {{64, 100}, {33, 100}, {21, 100}, {71, 100}, {15, 100}, {6, 100}}) &&
           isRational(ifd0->yCbCrCoefficients(), {{299, 1000}, {587, 1000}, {114, 1000}});
}

// ---------------------------------------------------------------------------------------------

TwColorTransform::PixelType TwColorTransform::pixelType(int bytesPerChannel)
{
    switch (bytesPerChannel) {
    case 2:
        return Rgba16;
    case 4:
        return RgbaFloat;
    default:
        return Rgba8;
    }
}

int TwColorTransform::bytesPerPixel(PixelType type)
{
    switch (type) {
    case Rgba16:
        return 8;
    case RgbaFloat:
        return 16;
    default:
        return 4;
    }
}

// Stops at the first failure and records it in m_error. The constructor still ends normally, so
// the destructor runs and closes the handles opened so far. The output profile is saved before the
// transform is made, which is why its bytes are available even when only the transform fails.
TwColorTransform::TwColorTransform(const QByteArray& inputProfile, PixelType inputType,
                                   const QByteArray& outputProfile, PixelType outputType)
    : m_inputType(inputType)
    , m_outputType(outputType)
{
    m_input = openProfile(inputProfile);
    if (!m_input) {
        m_error = InputProfileError;
        return;
    }
    m_output = openProfile(outputProfile);
    if (!m_output) {
        m_error = OutputProfileError;
        return;
    }
    // sRGB is always the same bytes (a fresh save would carry a new creation time).
    m_outputData = outputProfile.isEmpty() ? sRgbColorProfile() : saveProfile(m_output);
    // With no flag to copy alpha, Little CMS skips the fourth channel on both sides and leaves the
    // output's alpha bytes unwritten.
    m_transform = cmsCreateTransform(m_input, lcmsType(inputType), m_output, lcmsType(outputType),
                                     INTENT_PERCEPTUAL, 0);
    if (!m_transform)
        m_error = TransformError;
}

// Each handle is tested because the constructor may have returned before it was set.
TwColorTransform::~TwColorTransform()
{
    if (m_transform)
        cmsDeleteTransform(m_transform);
    if (m_output)
        cmsCloseProfile(m_output);
    if (m_input)
        cmsCloseProfile(m_input);
}

QString TwColorTransform::errorString() const
{
    switch (m_error) {
    case InputProfileError:
        return QStringLiteral("error in input color profile");
    case OutputProfileError:
        return QStringLiteral("error in output color profile");
    case TransformError:
        return QStringLiteral("Error: failed to create Transform from cmsCreateTransform");
    case NoError:
        break;
    }
    return QString();
}

// Integer layouts go to Little CMS in a single call. As soon as one side is float, the row is cut
// into runs of kRun pixels, so 600 pixels go as 256, 256 and 88.
void TwColorTransform::transform(const void* in, void* out, int pixels) const
{
    if (!m_transform || pixels <= 0)
        return;
    if (m_inputType != RgbaFloat && m_outputType != RgbaFloat) {
        cmsDoTransform(m_transform, in, out, cmsUInt32Number(pixels));
        return;
    }
    const int inStep = bytesPerPixel(m_inputType);
    const int outStep = bytesPerPixel(m_outputType);
    const char* src = static_cast<const char*>(in);
    char* dst = static_cast<char*>(out);
    // Room for one run, 1024 floats or 4 kB, small enough for the stack and free of allocation per
    // call.
    float encoded[4 * kRun];
    for (int done = 0; done < pixels; done += kRun) {
        const int n = std::min(kRun, pixels - done);
        // The offset is widened before multiplying, as 16 bytes per pixel would overflow an int
        // from 134217728 pixels on.
        const char* s = src + qint64(done) * inStep;
        char* d = dst + qint64(done) * outStep;
        if (m_inputType == RgbaFloat) {
            encodeColours(reinterpret_cast<const float*>(s), encoded, n);
            // From here on the run is read from the encoded copy; the caller's input stays as it
            // was, unless it is also the output.
            s = reinterpret_cast<const char*>(encoded);
        }
        cmsDoTransform(m_transform, s, d, cmsUInt32Number(n));
        if (m_outputType == RgbaFloat)
            decodeColours(reinterpret_cast<float*>(d), n);
    }
}

// ---------------------------------------------------------------------------------------------
// The colour operations of TwImage. Rows are walked in aligned runs of 256 pixels and bands of
// 256 locked rows, so that the same loops serve tiled images.

namespace {

// Calls run(x, y, n) for every aligned run of at most 256 pixels, locking the rows in bands.
template <typename Run>
void forEachRun(TwImage& image, Run run)
{
    // Rows 0, 256, 512 and so on open a band, and a band closes on its 256th row or on the last
    // row of the picture. With 600 rows, locks fall on 0, 256 and 512 and unlocks on 255, 511 and
    // 599, so each lock has its unlock.
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        if (y % 256 == 0)
            image.lockRow(y);
        for (int x = 0; x < width; x += 256)
            run(x, y, std::min(256, width - x));
        if (y % 256 == 255 || y == height - 1) {
            image.unlockRow(y);
            image.releaseMemory();
        }
    }
}

} // namespace

QImage TwImage::toQImage(const QByteArray& displayProfile)
{
    // A picture without a profile counts as sRGB and takes the plain conversion; an empty one gets
    // a null QImage from there.
    if (m_iccProfile.isEmpty() || isEmpty())
        return toQImage();
    const TwColorTransform transform(m_iccProfile, TwColorTransform::pixelType(m_bytesPerChannel),
                                     displayProfile, TwColorTransform::Bgra8);
    if (!transform.isValid()) {
        // A picture that cannot be colour-managed is still shown, unconverted.
        qCDebug(lcImage) << qPrintable(transform.errorString());
        return toQImage();
    }
    QImage result(m_width, m_height, QImage::Format_ARGB32);
    if (result.isNull()) {
        qCWarning(lcImage) << "TwImage::toQImage: no memory for" << m_width << "x" << m_height;
        return result;
    }
    result.fill(0xFFFFFFFFu);
    qCDebug(lcImage).noquote() << QStringLiteral(" src profile ") + colorProfileDescription();

    const int bpp = bytesPerPixel();
    forEachRun(*this, [&](int x, int y, int n) {
        const uchar* in = pixelPointer(x, y, false);
        uchar* out = result.scanLine(y) + qint64(x) * 4;
        transform.transform(in, out, n);
        // Alpha is linear in every format; the transform leaves it alone.
        for (int i = 0; i < n; ++i) {
            const uchar* p = in + qint64(i) * bpp;
            // Holds for 8-bit channels only. At 16 bits this byte is part of green and in a float
            // pixel part of red, so both cases replace it below.
            quint8 alpha = p[3];
            if (m_bytesPerChannel == 2)
                alpha = quint8(reinterpret_cast<const quint16*>(p)[3] >> 8);
            else if (m_bytesPerChannel == 4)
                alpha = floatToByteLinear(reinterpret_cast<const float*>(p)[3]);
            out[4 * i + 3] = alpha;
        }
    });
    return result;
}

// Returns true only when the profile was replaced. The pixel type is the same on both sides, so a
// run can be written over the pixels it was read from. An empty picture has no pixels to convert
// but still takes the new profile.
bool TwImage::convertToProfile(const QByteArray& profile)
{
    if (m_iccProfile.isEmpty() && profile.isEmpty())
        return false;  // both sRGB
    const TwColorTransform transform(m_iccProfile, TwColorTransform::pixelType(m_bytesPerChannel), profile,
                                     TwColorTransform::pixelType(m_bytesPerChannel));
    if (!transform.isValid()) {
        // Neither the pixels nor the profile change: a picture whose profile no longer describes
        // its pixels would show wrong colours from then on.
        qCDebug(lcImage) << qPrintable(transform.errorString());
        return false;
    }
    if (!isEmpty()) {
        forEachRun(*this, [&](int x, int y, int n) {
            uchar* p = pixelPointer(x, y, true);
            transform.transform(p, p, n);
        });
    }
    const QByteArray saved = transform.outputProfileData();
    // Falls back to the requested profile when saving gave nothing. A conversion to an empty
    // profile stores the sRGB bytes, so the picture then carries an explicit profile.
    m_iccProfile = !saved.isEmpty() ? saved : (profile.isEmpty() ? sRgbColorProfile() : profile);
    return true;
}

QString TwImage::colorProfileDescription() const
{
    // The leading :: picks the free function; inside the class the member of the same name would
    // hide it.
    return ::colorProfileDescription(m_iccProfile);
}

// Changes only the profile and no pixels: the stored values are taken to be Adobe RGB already. If
// the resource cannot be read, the previous profile stays.
void TwImage::assignAdobeRgbProfile()
{
    if (!exifDescribesAdobeRgb(m_ifd0, m_exifIfd))
        return;
    qCDebug(lcImage) << "Assigning Adobe RGB profile";
    const QByteArray profile = adobeRgbColorProfile();
    if (!profile.isEmpty())
        m_iccProfile = profile;
}

// Colour management through Little CMS 2: the built-in sRGB and Adobe RGB (1998) profiles, the
// description of a profile, the recognition of pictures whose Exif data declare Adobe RGB, and a
// colour transform over rows of RGBA pixels.
//
// An empty profile means sRGB throughout. Alpha is the fourth channel and is never transformed.
// 8-bit and 16-bit channels are gamma-encoded display values; float channels are linear light, so
// a float row is encoded (power 1/2.2, as the image engine's linear tables assume) before it meets
// a profile and decoded again afterwards.
#pragma once

#include <QByteArray>
#include <QString>

class QWidget;
class TwTiffIFD;

// Where the program keeps the Adobe RGB (1998) profile among its resources.
extern const char* const kAdobeRgbProfileResource;  // ":/resources/AdobeRGB1998.icc"

// The ICC profile of the screen that shows the widget; on this platform always empty (sRGB).
QByteArray displayColorProfile(QWidget* widget);

// The built-in sRGB profile of Little CMS, as Little CMS saves it.
QByteArray sRgbColorProfile();

// The Adobe RGB (1998) profile from the resources; empty when the resource cannot be read.
QByteArray adobeRgbColorProfile();

// The English description of a profile; empty for an empty profile or one that cannot be read
// (which logs "error in color profile").
QString colorProfileDescription(const QByteArray& profile);

// True when the Exif ColorSpace (40961) of exifIfd reads 65535 (uncalibrated) and IFD0 holds the
// white point 313/1000 329/1000, the primaries 64/100 33/100 21/100 71/100 15/100 6/100 and the
// YCbCr coefficients 299/1000 587/1000 114/1000 (each compared in lowest terms): the marks of a
// picture in Adobe RGB (1998) that does not embed the profile.
bool exifDescribesAdobeRgb(const TwTiffIFD* ifd0, const TwTiffIFD* exifIfd);

// A transform from one profile and pixel layout to another, perceptual intent. Owns its Little
// CMS profiles and transform.
class TwColorTransform {
public:
    enum PixelType {
        Rgba8,      // 4 × 8 bits, red first
        Rgba16,     // 4 × 16 bits in the machine's byte order
        RgbaFloat,  // 4 × float, linear light
        Bgra8       // 4 × 8 bits, blue first: the memory order of QImage::Format_ARGB32
    };
    enum Error { NoError, InputProfileError, OutputProfileError, TransformError };

    // Pixel type of an image by its bytes per channel: 2 → Rgba16, 4 → RgbaFloat, else Rgba8.
    static PixelType pixelType(int bytesPerChannel);
    static int bytesPerPixel(PixelType type);

    // Empty profiles stand for sRGB.
    TwColorTransform(const QByteArray& inputProfile, PixelType inputType, const QByteArray& outputProfile,
                     PixelType outputType);
    ~TwColorTransform();
    TwColorTransform(const TwColorTransform&) = delete;
    TwColorTransform& operator=(const TwColorTransform&) = delete;

    bool isValid() const { return m_error == NoError; }
    Error error() const { return m_error; }
    // "error in input color profile", "error in output color profile" or
    // "Error: failed to create Transform from cmsCreateTransform"; empty when valid.
    QString errorString() const;
    // The output profile as Little CMS saves it; also when only the transform failed.
    QByteArray outputProfileData() const { return m_outputData; }

    // Transforms pixels from in to out; in and out may be the same memory. Output alpha is left
    // as it was in out (so a transform in place keeps alpha); callers that write into new memory
    // set alpha themselves. Does nothing when the transform is not valid.
    void transform(const void* in, void* out, int pixels) const;

private:
    void* m_input = nullptr;      // cmsHPROFILE
    void* m_output = nullptr;     // cmsHPROFILE
    void* m_transform = nullptr;  // cmsHTRANSFORM
    PixelType m_inputType;
    PixelType m_outputType;
    Error m_error = NoError;
    QByteArray m_outputData;
};

// The one image type of the program: a rectangle of RGBA pixels with 1, 2 or 4 bytes per channel
// (8-bit, 16-bit, 32-bit float), the metadata that travels with a picture (ICC profile, the
// TIFF/Exif/GPS directories, five descriptive texts) and the options the readers and writers
// consult.
//
// Pixel layout: rows top to bottom without padding; each pixel R, G, B, A; a channel is an
// unsigned 8-bit value, an unsigned 16-bit value in host byte order, or a float. 8-bit and 16-bit
// colour channels are gamma-encoded display values, float colour channels are linear light;
// alpha is linear in every format.
//
// Two fixed-point scales live side by side and are not interchangeable: the plain float access
// (pixelF, setPixelF) divides and multiplies by 256 or 65536; the linear-light access
// (pixelLinear, setPixelLinear), fill and the QImage conversions use 255 or 65535.
//
// Every pixel loop must work for this class and for its tiled subclass, whose pixels live in
// 256 x 256 tiles. Therefore:
// - a pixel address is valid only within one aligned run of 256 pixels of one row: a loop along a
//   row fetches it again with pixelPointer at its start and whenever x is a multiple of 256;
// - a loop over rows calls lockRow on its first row and on every row that is a multiple of 256,
//   unlockRow after every row that is one less than a multiple of 256 and after its last row, and
//   releaseMemory at least once per band of 256 rows;
// - single-pixel operations outside such a band lock the pixel's tile themselves (the tiled
//   overrides of pixel, pixelF, setPixelF, pixelLinear, setPixelLinear); code already holding
//   the lock calls the NoLock variants or the base implementations.
// Here the locking operations do nothing.
//
// Copies share the pixel buffer through shareData: both images then see the same pixels (a
// write through one is visible in the other, no copy-on-write); the buffer lives until the last
// image that uses it releases it.
#pragma once

#include "spindora/image/TwResampleFilter.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

#include <atomic>

class QIODevice;
class TwProgress;
class TwTiffIFD;
class TwTileRect;
struct TwLevelsSettings;

// Four channel values as floats.
struct TwRgbaF {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    // The colour's floating-point components, each from 0 to 1 (an invalid colour gives
    // transparent black).
    static TwRgbaF fromColor(const QColor& color);
};

// The pixel memory of one or more images. refCount counts the images that use it; it is atomic
// so that releasing shared buffers on different threads cannot lose a count.
struct TwPixelBuffer {
    QAtomicInt refCount {1};
    uchar* data = nullptr;  // from TwPixelBufferPool; null for an empty image
    qint64 size = 0;        // bytes at data
};

class TwImage : public QObject {
    Q_OBJECT
public:
    TwImage();
    explicit TwImage(const QImage& image);
    TwImage(int width, int height, int bytesPerChannel, float r, float g, float b, float a);
    ~TwImage() override;

    TwImage(const TwImage&) = delete;
    TwImage& operator=(const TwImage&) = delete;

    // --- Size limits ------------------------------------------------------------------------
    // The largest number of pixels (width x height) that create and the readers accept; a
    // picture above it is refused before anything of its size is allocated. Process-wide;
    // defaultMaxPixelCount (2^28, e.g. 16384 x 16384) until set. A value <= 0 restores it.
    static constexpr qint64 defaultMaxPixelCount = qint64(1) << 28;
    static qint64 maxPixelCount();
    static void setMaxPixelCount(qint64 pixels);
    // Whether an image of that size and depth may be created: width and height >= 0, depth 1, 2
    // or 4, width x height within maxPixelCount, and the byte size representable. All arithmetic
    // in checked 64 bits. On refusal reason (when given) says why, in words for the user.
    static bool isSizeAllowed(qint64 width, qint64 height, int bytesPerChannel,
                              QString* reason = nullptr);
    // width x height x 4 x bytesPerChannel, or -1 when it overflows or an argument is negative.
    static qint64 checkedByteSize(qint64 width, qint64 height, int bytesPerChannel);

    // --- Virtual operations (tiled images override the pixel-access group) -------------------
    // New pixel memory of that size and depth, filled with (r, g, b, a) unless a < 0 (then the
    // contents are undefined). Clears the profile, the directories, path and format (not the
    // texts nor the options). True when the image has the size asked for: pixels of that size,
    // or no pixels for a width or height of 0. False, leaving the image 0 x 0 with errorString()
    // saying why, for a negative size, a depth other than 1, 2 or 4, a size above maxPixelCount
    // and a failed allocation. With progress (a reader's), the fill asks it between chunks of a
    // few MB whether the read was cancelled, so that a cancel does not wait for the whole memory
    // of a large picture to be written: false then too, the image 0 x 0.
    [[nodiscard]] virtual bool create(int width, int height, int bytesPerChannel, float r, float g,
                                      float b, float a, TwProgress* progress = nullptr);
    // Address of pixel (x, y); valid for the aligned run of 256 pixels holding x.
    virtual uchar* pixelPointer(int x, int y, bool forWrite);
    // Loading and saving by first bytes and file suffix (TwImageFormats.cpp). False on any
    // failure, on cancel and for a format that is not supported; errorString() says why.
    [[nodiscard]] virtual bool load(const QString& fileName, TwProgress* progress);
    // load, but a JPEG file is decoded at 1/denominator of its size (2, 4 or 8: libjpeg-turbo's
    // scaled decoding); other formats, other denominators and tiled images load at full size.
    [[nodiscard]] bool loadReduced(const QString& fileName, int denominator, TwProgress* progress);
    [[nodiscard]] virtual bool save(const QString& fileName, TwProgress* progress, int quality = 90,
                                    bool subsampling = true);
    virtual void fromQImage(const QImage& image);
    // Format_ARGB32, not premultiplied. 16-bit channels give their high byte; float colour
    // channels are gamma-encoded (floatToByteGamma), float alpha stays linear (floatToByteLinear).
    virtual QImage toQImage();
    // Colour-managed conversion to the display profile (empty = sRGB); TwColorManagement.cpp.
    virtual QImage toQImage(const QByteArray& displayProfile);
    // Every pixel set to (r, g, b, a): 8-bit clamp(floor(v x 255)); 16-bit that 8-bit value x 257
    // (1.0 gives 65535, as in the tiles of a tiled image); float the values.
    virtual void fill(float r, float g, float b, float a);
    virtual uchar* scanLine(int y);
    // 0xAARRGGBB: 8-bit the bytes, 16-bit the high bytes, float floor(v x 256) clamped.
    virtual quint32 pixel(int x, int y);
    // Plain float access: v / 256 or v / 65536; (0, 0, 0, 0) outside the image.
    virtual TwRgbaF pixelF(int x, int y);
    virtual void setPixelF(int x, int y, float r, float g, float b, float a);
    virtual void setPixelFNoLock(int x, int y, float r, float g, float b, float a);
    virtual void setPixelLinear(int x, int y, float r, float g, float b, float a);
    // Linear light: colour through linearTable, alpha v / 256 or v / 65536; (0, 0, 0, 0) outside.
    virtual TwRgbaF pixelLinear(int x, int y);
    // Mixes (r, g, b) into the pixel with weight w; alpha stays.
    virtual void blendPixel(int x, int y, float r, float g, float b, float weight);
    virtual void lockRow(int y);
    virtual void unlockRow(int y);
    virtual void lockTile(int x, int y);
    virtual void unlockTile(int x, int y);
    virtual void lockRegion(int x0, int y0, int x1, int y1);
    virtual void unlockRegion(int x0, int y0, int x1, int y1);
    virtual void moveLockedRegion(int oldX0, int oldX1, int oldY0, int oldY1, int newX0, int newX1,
                                  int newY0, int newY1);
    virtual void releaseMemory();
    // Loading from memory, the format chosen by the first bytes (TwImageFormats.cpp).
    [[nodiscard]] virtual bool loadFromData(const QByteArray& data, TwProgress* progress);
    // The rectangle that holds pixel data, inclusive corners: the whole image here.
    virtual QRect dataRect();
    // Converts the pixels in place into profile (empty = sRGB); TwColorManagement.cpp.
    [[nodiscard]] virtual bool convertToProfile(const QByteArray& profile);
    // Tag 274 of the Exif directory; 0 without one.
    virtual int exifOrientation();
    // True for the tiled subclass, whose pixels are not one contiguous block: code that walks
    // a whole row through scanLine must use the 256-pixel runs instead.
    virtual bool isTiled() const { return false; }

    // Region copy, paste, blit and rotation (TwImageRegion.cpp). Pixels are copied byte for byte
    // in runs of at most 256 pixels with the rows locked, so plain and tiled images mix freely.
    // Regions must lie inside both images (only copy clips). False (or an empty image) when tile
    // memory or the swap file failed meanwhile (TwTileCache).
    // The region of this image as a new plain image owned by the caller; parts outside this image
    // get (r, g, b, a) (left unfilled when a < 0). Every pixel is written once, on all cores for
    // a large region.
    [[nodiscard]] TwImage* copy(int x, int y, int width, int height, float r, float g, float b,
                                float a);
    // copy of the rectangle with the inclusive corners of rect, transparent black outside this
    // image; null for an empty rectangle.
    [[nodiscard]] TwImage* copy(const QRect& rect);
    // The same pixels as copy followed by applyLevels on the copy, in one pass: the part inside
    // this image and the background (unless its alpha is below 0) both go through the levels.
    [[nodiscard]] TwImage* copyWithLevels(int x, int y, int width, int height,
                                          const TwRgbaF& background,
                                          const TwLevelsSettings& levels);
    // This image becomes a copy of the region of source (-1: the source's width or height),
    // optionally turned by 180 degrees; takes the source's profile.
    [[nodiscard]] virtual bool copyFrom(TwImage* source, int x, int y, int width = -1,
                                        int height = -1, bool rotate180 = false);
    // Writes the region of source at (dstX, dstY); takes the source's profile.
    [[nodiscard]] virtual bool blit(TwImage* source, int srcX, int srcY, int width, int height,
                                    int dstX, int dstY);
    // Writes the whole source at (x, y), optionally turned by 180 degrees.
    [[nodiscard]] virtual bool paste(int x, int y, TwImage* source, bool rotate180);
    // New images owned by the caller, of the same kind (plain or tiled) and depth, with this
    // image's profile: turned by 180 degrees, or by quarter turns clockwise (any value other
    // than 0..3 gives a transparent black image of the turned size).
    [[nodiscard]] virtual TwImage* rotated180();
    [[nodiscard]] virtual TwImage* rotated(int quarterTurns);

    // Weighted sampling and resampling (TwResample.cpp). Colour is averaged in linear light and
    // weighted by alpha; alpha is averaged linearly.
    // The weighted sum of the window of nx x ny pixels at (x0, y0), clipped to the image, with
    // the weight weightsX[i] x weightsY[j]. Alpha is divided by the sum of the weights inside the
    // image, or with normalizeToKernel by the sum of all weights. With a moving region the
    // window's tiles are locked through it (and stay locked until it moves on), else only while
    // sampling.
    virtual TwRgbaF sampleSeparable(int x0, int y0, int nx, int ny, const float* weightsX,
                                    const float* weightsY, bool normalizeToKernel,
                                    TwTileRect* movingRegion);
    // The image's own kernel centred on (x, y); pixel centres sit at integer coordinates.
    virtual TwRgbaF sampleFiltered(float x, float y, bool normalizeToKernel);
    // The nx x ny weight matrix (row by row) over the window at (x0, y0), clipped to the image;
    // negative weights allowed. Locks nothing: the caller holds the rows.
    virtual TwRgbaF convolve(int x0, int y0, int nx, int ny, const float* weights);
    // This image becomes source scaled to width x height (its current size when width is 0).
    // True when done; false when cancelled, refused (source is this image; an empty source for
    // all but scaled) or out of memory or disk, which is reported through the progress object.
    // A cancelled destination holds finished rows and transparent black ones. scaled filters
    // with the kernel on all cores; scaledNoThread and scaleImage scale in two passes (one core,
    // all cores); fastScale takes the nearest pixel.
    [[nodiscard]] virtual bool scaled(TwImage* source, TwProgress* progress, int width = 0,
                                      int height = 0);
    [[nodiscard]] virtual bool scaledNoThread(TwImage* source, TwProgress* progress, int width = 0,
                                              int height = 0);
    [[nodiscard]] virtual bool scaleImage(TwImage* source, TwProgress* progress, int width = 0,
                                          int height = 0);
    [[nodiscard]] virtual bool fastScale(TwImage* source, TwProgress* progress, int width = 0,
                                         int height = 0);
    // This image becomes the region (x, y, w, h) of source, scaled to width x height: the pixels
    // of copy (levels null) or copyWithLevels of the region followed by scaled, without the
    // region ever being written as a picture (its rows are read, cropped and levelled, inside the
    // scaling). Parts of the region outside source are background (alpha below 0: transparent
    // black). False as scaled, and for an empty region.
    [[nodiscard]] bool scaledFromRegion(TwImage* source, const QRect& region, const TwRgbaF& background,
                                        const TwLevelsSettings* levels, TwProgress* progress, int width,
                                        int height);
    // Every pixel (x, y) of this image samples source at (m11 x + m21 y + dx, m12 x + m22 y + dy):
    // the matrix maps this image onto the source. m13, m23 and m33 are carried, not used.
    [[nodiscard]] virtual bool transform(TwImage* source, float m11, float m12, float m13,
                                         float m21, float m22, float m23, float dx, float dy,
                                         float m33, TwProgress* progress, bool filtered);

    // Tonal and sharpening filters (TwImageFilters.cpp). Each reads this image and writes
    // destination, another image of the same size that the caller has created; false (nothing
    // written) when the destination does not fit, or when memory or disk ran out.
    // Levels on the stored values: black point (0..255 scale), gamma, white point and a neutral
    // colour (r, g, b) that becomes grey; a is not used. Float images are not changed.
    [[nodiscard]] virtual bool applyLevels(TwImage* destination, int black, float gamma, int white,
                                           float r, float g, float b, float a);
    [[nodiscard]] virtual bool sharpen(TwImage* destination, float amount);
    [[nodiscard]] virtual bool gaussianBlur(TwImage* destination, float radius);
    // The separable unsharp mask on all cores.
    [[nodiscard]] virtual bool unsharpMaskThreaded(TwImage* destination, float amount, float radius,
                                                   float threshold);
    [[nodiscard]] virtual bool unsharpMask(TwImage* destination, float amount, float radius,
                                           float threshold);
    // counts[0..255] red, [256..511] green, [512..767] blue, [768..1023] alpha.
    [[nodiscard]] virtual bool histogram(int counts[1024]);

    // --- Non-virtual operations --------------------------------------------------------------
    // Linear-light write without tile locking: colour c^(1/2.2) x 255 or x 65535 rounded, alpha
    // as setPixelF.
    void setPixelLinearNoLock(int x, int y, float r, float g, float b, float a);
    // This image shares other's pixel buffer (and takes its size, depth and profile).
    void shareData(TwImage* other);
    void copyColorProfile(const TwImage* other);
    // Drops this image's reference to its pixels, the directories, path, format and linear
    // table. The image keeps its size numbers until the next create.
    void releasePixels();
    void buildLinearTable();
    // Reads a TIFF-structured Exif block (after the "Exif\0\0" of a JPEG APP1 marker) into
    // ifd0/exifIfd/gpsIfd and the texts, as the "twimage/exif/..." settings allow
    // (TwImageReaderWriter.cpp).
    void setExifData(const QByteArray& exif);
    // Reverses the byte order of every sample of pixelCount pixels at this image's depth.
    void swapBytes(void* data, qint64 pixelCount) const;

    // Row conversions at this image's depth, in place (TwPixelRows.cpp; see TwPixelRows.h).
    void expandRgbToRgba(void* buffer, qint64 count) const;
    void packRgbaToRgb(void* buffer, qint64 count) const;
    void premultiplyRow(void* buffer, qint64 count) const;
    void unpremultiplyRow(void* buffer, qint64 count) const;
    void invertAlphaRow(void* buffer, qint64 count) const;

    // Colour management (TwColorManagement.cpp).
    QString colorProfileDescription() const;
    void assignAdobeRgbProfile();

    // --- Members -----------------------------------------------------------------------------
    int width() const { return m_width; }
    int height() const { return m_height; }
    int bytesPerChannel() const { return m_bytesPerChannel; }
    // Bytes of one pixel: 4 x bytesPerChannel.
    int bytesPerPixel() const { return 4 * m_bytesPerChannel; }
    // A tiled image holds no buffer of its own: it is empty when it has no size.
    bool isEmpty() const
    {
        return isTiled() ? (m_width <= 0 || m_height <= 0)
                         : (m_pixels == nullptr || m_pixels->data == nullptr);
    }
    // The shared buffer record (for tests and the tiled seam); never null.
    const TwPixelBuffer* pixelBuffer() const { return m_pixels; }
    ResampleKernel kernel() const { return m_kernel; }
    float support() const { return m_support; }
    QString format() const { return m_format; }
    void setFormat(const QString& format) { m_format = format; }
    QString path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }

    const QMap<QByteArray, QVariant>& options() const { return m_options; }
    QVariant option(const QByteArray& key, const QVariant& defaultValue = QVariant()) const
    {
        return m_options.value(key, defaultValue);
    }
    void setOption(const QByteArray& key, const QVariant& value) { m_options.insert(key, value); }
    void removeOption(const QByteArray& key) { m_options.remove(key); }

    // 256 entries for 8-bit, 65536 for 16-bit; null for float images.
    const float* linearTable() const { return m_linearTable; }

    // The directories; the image owns them. A setter deletes the directory it replaces.
    TwTiffIFD* ifd0() const { return m_ifd0; }
    TwTiffIFD* exifIfd() const { return m_exifIfd; }
    TwTiffIFD* gpsIfd() const { return m_gpsIfd; }
    void setIfd0(TwTiffIFD* ifd);
    void setExifIfd(TwTiffIFD* ifd);
    void setGpsIfd(TwTiffIFD* ifd);

    QString description() const { return m_description; }
    void setDescription(const QString& text) { m_description = text; }
    QString title() const { return m_title; }
    void setTitle(const QString& text) { m_title = text; }
    QString artist() const { return m_artist; }
    void setArtist(const QString& text) { m_artist = text; }
    QString copyright() const { return m_copyright; }
    void setCopyright(const QString& text) { m_copyright = text; }
    QString dateTime() const { return m_dateTime; }
    void setDateTime(const QString& text) { m_dateTime = text; }

    // Empty means sRGB.
    QByteArray iccProfile() const { return m_iccProfile; }
    void setIccProfile(const QByteArray& profile) { m_iccProfile = profile; }

    // Why the last load, save or loadFromData failed; empty after a success.
    QString errorString() const { return m_errorString; }
    void setErrorString(const QString& text) { m_errorString = text; }

protected:
    // Writes the fill value of (r, g, b, a) at depth bytesPerChannel into out (one pixel). Shared
    // with the tiled image so that both fill alike.
    static void encodeFillPixel(int bytesPerChannel, float r, float g, float b, float a,
                                uchar* out);
    // One pixel to 0xAARRGGBB as toQImage writes it (the tiled image converts per run).
    static quint32 toArgb32(const uchar* pixel, int bytesPerChannel);
    void deleteDirectories();

    int m_width = 0;
    int m_height = 0;
    int m_bytesPerChannel = 1;
    TwPixelBuffer* m_pixels = nullptr;
    ResampleKernel m_kernel = nullptr;
    float m_support = 0.0f;
    QString m_format;
    QString m_path;
    QMap<QByteArray, QVariant> m_options;
    float* m_linearTable = nullptr;
    TwTiffIFD* m_ifd0 = nullptr;
    TwTiffIFD* m_exifIfd = nullptr;
    TwTiffIFD* m_gpsIfd = nullptr;
    QString m_description;
    QString m_title;
    QString m_artist;
    QString m_copyright;
    QString m_dateTime;
    QByteArray m_iccProfile;
    QString m_errorString;

private:
    void init();
    // fill of the pixel buffer, chunk by chunk; false (the buffer partly written) once progress
    // answers cancelled before a chunk.
    bool fillBuffer(float r, float g, float b, float a, TwProgress* progress);
    static std::atomic<qint64> s_maxPixelCount;
};

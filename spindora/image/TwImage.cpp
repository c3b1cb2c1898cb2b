/*
 * Holds an RGBA picture with 8-bit, 16-bit or float channels in one contiguous, reference-counted
 * buffer and converts it to and from QImage, stored values and linear light. create() checks the
 * size, takes memory from the pool, fills it and builds the table for linear reads; fromQImage()
 * goes through it, while shareData() joins the buffer of another image. Images that share a buffer
 * see each other's writes, as nothing here copies on write. Row loops lock bands of 256 rows and
 * ask pixelPointer() again after 256 pixels; the locks are empty here, but the loops keep to that
 * pattern for tiled images.
 */
#include "spindora/image/TwImage.h"

#include "spindora/core/TwProgress.h"
#include "spindora/image/ImageLogging.h"
#include "spindora/image/TwPixelBufferPool.h"
#include "spindora/image/TwPixelRows.h"
#include "spindora/image/TwTiffIFD.h"

#include <QDebug>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// A pixel buffer is written whole, soon after it is made: on huge pages (2 MB, where the system
// gives them on request) its first touch costs one page fault per 2 MB instead of one per 4 kB,
// which on a virtual machine is most of the time of a simple operation into a fresh picture.
// Only the whole huge pages inside the buffer are asked for, so it takes no more memory.
void adviseHugePages(uchar* data, qint64 bytes)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    // Buffers below 8 MB, four huge pages, are left alone.
    constexpr quintptr hugePage = quintptr(2) << 20;
    if (bytes < qint64(4 * hugePage))
        return;
    // The start is rounded up and the end down to 2 MB borders: a buffer of 10 MB at address 3 MB
    // is advised from 4 MB to 12 MB. The result of madvise is ignored because the advice is only a
    // hint.
    const quintptr begin = (quintptr(data) + hugePage - 1) & ~(hugePage - 1);
    const quintptr end = (quintptr(data) + quintptr(bytes)) & ~(hugePage - 1);
    if (end > begin)
        (void)madvise(reinterpret_cast<void*>(begin), size_t(end - begin), MADV_HUGEPAGE);
#else
    Q_UNUSED(data)
    Q_UNUSED(bytes)
#endif
}

// The exponents of the display encoding, as floats: 2.2 decodes, 1/2.2 encodes.
const float kDecodeExponent = 2.2f;
const float kEncodeExponent = 1.0f / 2.2f;

// Negative values and NaN become 0, as every pixel write requires.
inline float nonNegative(float v)
{
    // A comparison with NaN is false, so NaN takes the 0 branch. Turned round as v < 0 ? 0 : v,
    // the test would let it through.
    return v > 0.0f ? v : 0.0f;
}

// v x scale rounded to the nearest integer, limit when above it (v already non-negative).
inline quint32 scaledChannel(float v, float scale, quint32 limit)
{
    // The limit is tested before the cast, since converting a float beyond the integer's range is
    // undefined; infinity thus ends at the limit too. With scale 256 and limit 255, 0.5 gives 128
    // and 1.0 gives 255.
    const float t = v * scale;
    if (t > float(limit))
        return limit;
    return quint32(std::floor(t + 0.5f));
}

// Takes linear light and returns the display value: 0.5 becomes about 0.73, which at scale 255 is
// stored as 186.
inline quint32 encodedChannel(float c, float scale, quint32 limit)
{
    return scaledChannel(std::pow(nonNegative(c), kEncodeExponent), scale, limit);
}

} // namespace

std::atomic<qint64> TwImage::s_maxPixelCount {TwImage::defaultMaxPixelCount};

qint64 TwImage::maxPixelCount()
{
    // Relaxed order is enough, because the limit is a single number that announces no other data.
    return s_maxPixelCount.load(std::memory_order_relaxed);
}

void TwImage::setMaxPixelCount(qint64 pixels)
{
    // Zero or a negative count restores the default limit.
    s_maxPixelCount.store(pixels > 0 ? pixels : defaultMaxPixelCount, std::memory_order_relaxed);
}

// Bytes for four channels per pixel, or -1 for a negative side, a depth below 1 or an overflow.
// 1000 x 500 pixels at 2 bytes per channel give 4000000; a side of 0 gives 0, which is valid.
qint64 TwImage::checkedByteSize(qint64 width, qint64 height, int bytesPerChannel)
{
    if (width < 0 || height < 0 || bytesPerChannel <= 0)
        return -1;
    qint64 pixels = 0;
    qint64 bytes = 0;
    if (__builtin_mul_overflow(width, height, &pixels)
        || __builtin_mul_overflow(pixels, qint64(4) * bytesPerChannel, &bytes))
        return -1;
    return bytes;
}

bool TwImage::isSizeAllowed(qint64 width, qint64 height, int bytesPerChannel, QString* reason)
{
    auto refuse = [reason](const QString& text) {
        if (reason)
            *reason = text;
        return false;
    };
    if (width < 0 || height < 0)
        return refuse(tr("Invalid image size %1 x %2").arg(width).arg(height));
    if (bytesPerChannel != 1 && bytesPerChannel != 2 && bytesPerChannel != 4)
        return refuse(tr("Unsupported channel depth of %1 bytes").arg(bytesPerChannel));
    const qint64 bytes = checkedByteSize(width, height, bytesPerChannel);
    if (bytes < 0 || quint64(bytes) > std::numeric_limits<size_t>::max())
        return refuse(tr("Image size %1 x %2 is too large").arg(width).arg(height));
    // This product cannot overflow, because checkedByteSize() has already formed it with a check;
    // the test has to stay after that one.
    if (width * height > maxPixelCount())
        return refuse(tr("Image size %1 x %2 exceeds the limit of %3 pixels")
                          .arg(width)
                          .arg(height)
                          .arg(maxPixelCount()));
    return true;
}

TwImage::TwImage()
{
    init();
}

TwImage::TwImage(const QImage& image)
{
    init();
    fromQImage(image);
}

TwImage::TwImage(int width, int height, int bytesPerChannel, float r, float g, float b, float a)
{
    init();
    // A failed create leaves an empty image that says why (isEmpty, errorString).
    (void)create(width, height, bytesPerChannel, r, g, b, a);
}

void TwImage::init()
{
    // Even an empty image has a buffer record, so the other methods can test m_pixels->data
    // without testing m_pixels first.
    m_pixels = new TwPixelBuffer;
    resampleFilter(resampleFilterSetting(), m_kernel, m_support);
}

TwImage::~TwImage()
{
    deleteDirectories();
    m_iccProfile.clear();
    // deref() returns false when the count reaches 0, so only the last image that shares the
    // buffer gives the memory back to the pool.
    if (m_pixels && !m_pixels->refCount.deref()) {
        TwPixelBufferPool::instance().release(m_pixels->data, m_pixels->size);
        delete m_pixels;
    }
    m_pixels = nullptr;
    delete[] m_linearTable;
}

void TwImage::deleteDirectories()
{
    delete m_ifd0;
    delete m_exifIfd;
    delete m_gpsIfd;
    m_ifd0 = m_exifIfd = m_gpsIfd = nullptr;
}

// The image takes ownership of the directory and deletes the one it replaces. Setting the same
// pointer again deletes nothing, or the image would be left with a dangling pointer. The two
// setters below work alike.
void TwImage::setIfd0(TwTiffIFD* ifd)
{
    if (ifd != m_ifd0)
        delete m_ifd0;
    m_ifd0 = ifd;
}

void TwImage::setExifIfd(TwTiffIFD* ifd)
{
    if (ifd != m_exifIfd)
        delete m_exifIfd;
    m_exifIfd = ifd;
}

void TwImage::setGpsIfd(TwTiffIFD* ifd)
{
    if (ifd != m_gpsIfd)
        delete m_gpsIfd;
    m_gpsIfd = ifd;
}

// Leaves the image empty but keeps its depth, ICC profile and error string; create() and
// shareData() set the profile themselves. Directories, path, format and linear table go with the
// pixels.
void TwImage::releasePixels()
{
    if (m_pixels && !m_pixels->refCount.deref()) {
        TwPixelBufferPool::instance().release(m_pixels->data, m_pixels->size);
        delete m_pixels;
    }
    // Every image keeps a buffer record, so that an image released on its own stays a valid
    // empty image rather than one with a size and no memory behind it.
    m_pixels = new TwPixelBuffer;
    m_width = 0;
    m_height = 0;
    deleteDirectories();
    m_path.clear();
    m_format.clear();
    delete[] m_linearTable;
    m_linearTable = nullptr;
}

// Returns false and leaves an empty image when the size is refused, memory is short or the fill is
// cancelled. A width or height of 0 is no failure: the result is true with an empty image, so
// callers that need pixels also have to test isEmpty(). The old picture is gone in each of these
// cases.
bool TwImage::create(int width, int height, int bytesPerChannel, float r, float g, float b, float a,
                     TwProgress* progress)
{
    m_iccProfile.clear();
    releasePixels();
    m_bytesPerChannel = bytesPerChannel;

    bool sized = true;
    QString reason;
    if (!isSizeAllowed(width, height, bytesPerChannel, &reason)) {
        qCWarning(lcImage).noquote() << "TwImage::create:" << reason;
        m_errorString = reason;
        sized = false;
    } else if (width > 0 && height > 0) {
        const qint64 bytes = checkedByteSize(width, height, bytesPerChannel);
        uchar* data = TwPixelBufferPool::instance().acquire(bytes);
        // Comes before the fill, because a page is allocated on its first touch and advice given
        // later would miss it.
        if (data)
            adviseHugePages(data, bytes);
        if (!data) {
            m_errorString =
                tr("Not enough memory for an image of %1 x %2 pixels").arg(width).arg(height);
            qCWarning(lcImage).noquote() << "TwImage::create:" << m_errorString;
            sized = false;
        } else {
            m_pixels->data = data;
            m_pixels->size = bytes;
            m_width = width;
            m_height = height;
        }
    }
    if (m_bytesPerChannel != 1 && m_bytesPerChannel != 2 && m_bytesPerChannel != 4)
        m_bytesPerChannel = 1;  // an image never claims a depth it cannot hold

    // A negative alpha asks for no fill; the pixels then hold whatever the pool's memory
    // contained, and the caller has to write them all.
    if (m_pixels->data && a >= 0.0f && !fillBuffer(r, g, b, a, progress)) {
        // Cancelled: the pages not written yet were never touched, and are given back as they are.
        qCDebug(lcImage) << "TwImage::create: cancelled while filling" << width << "x" << height;
        m_errorString = tr("Creating a picture of %1 x %2 pixels was cancelled").arg(width).arg(height);
        releasePixels();
        sized = false;
    }
    // Comes last, since the depth may have been corrected above and a cancelled fill has dropped
    // the table.
    buildLinearTable();
    return sized;
}

void TwImage::buildLinearTable()
{
    delete[] m_linearTable;
    m_linearTable = nullptr;
    // One entry per possible channel value. Float channels are already linear and get no table, so
    // the pointer stays null.
    int entries = 0;
    if (m_bytesPerChannel == 1)
        entries = 256;
    else if (m_bytesPerChannel == 2)
        entries = 65536;
    if (entries == 0)
        return;
    m_linearTable = new float[entries];
    // Dividing by the highest index makes the last entry exactly 1; at 8 bits, value 128 gives
    // (128/255)^2.2, about 0.22.
    const double max = entries - 1;
    for (int i = 0; i < entries; ++i)
        m_linearTable[i] = float(std::pow(i / max, double(kDecodeExponent)));
}

void TwImage::shareData(TwImage* other)
{
    if (!other || other == this)
        return;
    TwPixelBuffer* buffer = other->m_pixels;
    buffer->refCount.ref();  // before releasing ours, in case both are already the same buffer
    releasePixels();
    // releasePixels() has just made a fresh empty record, which would leak when the shared one
    // takes its place.
    delete m_pixels;
    m_pixels = buffer;
    m_width = other->m_width;
    m_height = other->m_height;
    m_bytesPerChannel = other->m_bytesPerChannel;
    // The table belongs to one image and is deleted with it, so it is built anew and not shared.
    // Directories and path are not taken over from the other image.
    buildLinearTable();
    m_iccProfile = other->m_iccProfile;
}

void TwImage::copyColorProfile(const TwImage* other)
{
    if (other)
        m_iccProfile = other->m_iccProfile;
}

uchar* TwImage::pixelPointer(int x, int y, bool /*forWrite*/)
{
    if (!m_pixels->data)
        return nullptr;
    // Rows follow each other without padding. In a 16-bit picture 1000 pixels wide, x 10 and y 2
    // lie at (2 * 1000 + 10) * 8 = 16080 bytes. The sum is made in 64 bits, and x and y are taken
    // as given, so callers have to keep them inside the picture.
    return m_pixels->data + (qint64(y) * m_width + x) * bytesPerPixel();
}

uchar* TwImage::scanLine(int y)
{
    return pixelPointer(0, y, false);
}

// Integer depths are cut down to 8-bit steps: 0.5 gives floor(127.5) = 127, stored as 127 or, at
// 16 bits, as 127 * 257 = 32639. Values outside 0 to 1 are clamped and NaN becomes 0, while float
// channels store the value unchanged.
void TwImage::encodeFillPixel(int bytesPerChannel, float r, float g, float b, float a, uchar* out)
{
    const float values[4] = {r, g, b, a};
    for (int c = 0; c < 4; ++c) {
        const float v = values[c];
        if (bytesPerChannel == 4) {
            reinterpret_cast<float*>(out)[c] = v;
            continue;
        }
        const float t = std::floor(v * 255.0f);
        const quint32 byte = t >= 255.0f ? 255u : (t > 0.0f ? quint32(t) : 0u);
        if (bytesPerChannel == 1)
            out[c] = quint8(byte);
        else
            // x 257 maps 0..255 onto 0..65535, so that full intensity is 65535 as in every other
            // conversion (and in the tiles of a tiled image).
            reinterpret_cast<quint16*>(out)[c] = quint16(byte * 257u);
    }
}

void TwImage::fill(float r, float g, float b, float a)
{
    (void)fillBuffer(r, g, b, a, nullptr);
}

// Returns false only on cancellation, with the buffer partly written; create() then releases it.
// Without a buffer there is nothing to fill, and that counts as success.
bool TwImage::fillBuffer(float r, float g, float b, float a, TwProgress* progress)
{
    if (!m_pixels->data)
        return true;
    // 4 MB: a few milliseconds of writing into fresh memory, a multiple of every pixel size.
    constexpr qint64 chunkBytes = qint64(4) << 20;
    uchar* data = m_pixels->data;
    const qint64 size = m_pixels->size;
    if (progress && progress->isCancelled())
        return false;
    encodeFillPixel(m_bytesPerChannel, r, g, b, a, data);
    // Double the filled part up to the first chunk, then copy that chunk along the buffer.
    qint64 filled = bytesPerPixel();
    const qint64 firstChunk = std::min(size, chunkBytes);
    while (filled < firstChunk) {
        // No more is copied than is already filled, so source and target do not overlap, as memcpy
        // demands. At 4 bytes per pixel the filled part grows 4, 8, 16 and so on.
        const qint64 n = std::min(filled, firstChunk - filled);
        std::memcpy(data + filled, data, size_t(n));
        filled += n;
    }
    // Cancellation is asked for once per chunk. A buffer of 10 MB takes one more copy of 4 MB and
    // one of 2 MB here.
    while (filled < size) {
        if (progress && progress->isCancelled())
            return false;
        const qint64 n = std::min(firstChunk, size - filled);
        std::memcpy(data + filled, data, size_t(n));
        filled += n;
    }
    return true;
}

// Packs one pixel in the order QImage::Format_ARGB32 uses. 16-bit channels keep their high byte,
// so 0xABCD becomes 0xAB; an unknown depth gives 0, transparent black.
quint32 TwImage::toArgb32(const uchar* p, int bytesPerChannel)
{
    quint32 r = 0, g = 0, b = 0, a = 0;
    if (bytesPerChannel == 1) {
        r = p[0];
        g = p[1];
        b = p[2];
        a = p[3];
    } else if (bytesPerChannel == 2) {
        const quint16* s = reinterpret_cast<const quint16*>(p);
        r = s[0] >> 8;
        g = s[1] >> 8;
        b = s[2] >> 8;
        a = s[3] >> 8;
    } else if (bytesPerChannel == 4) {
        const float* f = reinterpret_cast<const float*>(p);
        r = floatToByteGamma(f[0]);
        g = floatToByteGamma(f[1]);
        b = floatToByteGamma(f[2]);
        a = floatToByteLinear(f[3]);  // alpha is linear: never gamma-encoded
    }
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Converts the stored values without looking at the ICC profile; the overload with a display
// profile falls back to this one.
QImage TwImage::toQImage()
{
    if (isEmpty())
        return QImage();
    QImage result(m_width, m_height, QImage::Format_ARGB32);
    if (result.isNull()) {
        qCWarning(lcImage) << "TwImage::toQImage: no memory for" << m_width << "x" << m_height;
        return result;
    }
    const int bpp = bytesPerPixel();
    for (int y = 0; y < m_height; ++y) {
        if (y % 256 == 0)
            lockRow(y);
        quint32* out = reinterpret_cast<quint32*>(result.scanLine(y));
        if (m_bytesPerChannel == 1) {
            // The common case in a loop the compiler can vectorise: runs of 256 pixels.
            for (int x = 0; x < m_width; x += 256) {
                const uchar* p = pixelPointer(x, y, false);
                const int n = std::min(256, m_width - x);
                for (int i = 0; i < n; ++i, p += 4)
                    out[x + i] = (quint32(p[3]) << 24) | (quint32(p[0]) << 16) | (quint32(p[1]) << 8) | p[2];
            }
        } else {
            const uchar* p = nullptr;
            for (int x = 0; x < m_width; ++x) {
                // The pointer is fetched again at each multiple of 256 and only stepped in
                // between, as pixels are contiguous only within such a run in a tiled image.
                if (x % 256 == 0)
                    p = pixelPointer(x, y, false);
                out[x] = toArgb32(p, m_bytesPerChannel);
                p += bpp;
            }
        }
        if (y % 256 == 255 || y == m_height - 1) {
            unlockRow(y);
            releaseMemory();
        }
    }
    return result;
}

void TwImage::fromQImage(const QImage& image)
{
    // Format_ARGB32 is not premultiplied, so the colour channels can be copied as they are.
    const QImage source = image.format() == QImage::Format_ARGB32
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32);
    // The second test catches a null QImage, for which create() succeeds with size 0. create()
    // also clears the ICC profile, so the result counts as sRGB.
    if (!create(source.width(), source.height(), 1, 0, 0, 0, 0) || isEmpty())
        return;
    for (int y = 0; y < m_height; ++y) {
        if (y % 256 == 0)
            lockRow(y);
        const quint32* in = reinterpret_cast<const quint32*>(source.constScanLine(y));
        uchar* p = nullptr;
        for (int x = 0; x < m_width; ++x) {
            if (x % 256 == 0)
                p = pixelPointer(x, y, true);
            const quint32 argb = in[x];
            p[0] = quint8(argb >> 16);
            p[1] = quint8(argb >> 8);
            p[2] = quint8(argb);
            p[3] = quint8(argb >> 24);
            p += 4;
        }
        if (y % 256 == 255 || y == m_height - 1) {
            unlockRow(y);
            releaseMemory();
        }
    }
}

// Gives 8-bit ARGB, or 0 without a buffer. Unlike pixelF() it does not test the coordinates.
quint32 TwImage::pixel(int x, int y)
{
    const uchar* p = pixelPointer(x, y, false);
    if (!p)
        return 0;
    quint32 v[4] = {0, 0, 0, 0};
    switch (m_bytesPerChannel) {
    case 1:
        for (int c = 0; c < 4; ++c)
            v[c] = p[c];
        break;
    case 2:
        for (int c = 0; c < 4; ++c)
            v[c] = reinterpret_cast<const quint16*>(p)[c] >> 8;
        break;
    case 4:
        for (int c = 0; c < 4; ++c) {
            // 1.0 scales to 256 and is held at 255; negative values and NaN end at 0.
            const float t = std::floor(reinterpret_cast<const float*>(p)[c] * 256.0f);
            v[c] = t >= 255.0f ? 255u : (t > 0.0f ? quint32(t) : 0u);
        }
        break;
    default: return 0;
    }
    return (v[3] << 24) | (v[0] << 16) | (v[1] << 8) | v[2];
}

TwRgbaF TwRgbaF::fromColor(const QColor& color)
{
    if (!color.isValid())
        return TwRgbaF();
    return TwRgbaF {float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF())};
}

// Coordinates outside the picture give a default TwRgbaF. Integer channels are divided by 256 or
// 65536, the scales setPixelF() multiplies by, so a value read and written back is unchanged: 255
// becomes 0.99609375 and returns as 255.
TwRgbaF TwImage::pixelF(int x, int y)
{
    TwRgbaF out;
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return out;
    const uchar* p = pixelPointer(x, y, false);
    if (!p)
        return out;
    float v[4] = {0, 0, 0, 0};
    switch (m_bytesPerChannel) {
    case 1:
        for (int c = 0; c < 4; ++c)
            v[c] = p[c] / 256.0f;
        break;
    case 2:
        for (int c = 0; c < 4; ++c)
            v[c] = reinterpret_cast<const quint16*>(p)[c] / 65536.0f;
        break;
    case 4: std::memcpy(v, p, sizeof v); break;
    default: break;
    }
    return TwRgbaF {v[0], v[1], v[2], v[3]};
}

// Colours come from the table built for the current depth. Alpha is linear already and is only
// scaled, by the same divisor as in pixelF().
TwRgbaF TwImage::pixelLinear(int x, int y)
{
    TwRgbaF out;
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return out;
    const uchar* p = pixelPointer(x, y, false);
    if (!p)
        return out;
    switch (m_bytesPerChannel) {
    case 1:
        out.r = m_linearTable[p[0]];
        out.g = m_linearTable[p[1]];
        out.b = m_linearTable[p[2]];
        out.a = p[3] / 256.0f;
        break;
    case 2: {
        const quint16* s = reinterpret_cast<const quint16*>(p);
        out.r = m_linearTable[s[0]];
        out.g = m_linearTable[s[1]];
        out.b = m_linearTable[s[2]];
        out.a = s[3] / 65536.0f;
        break;
    }
    // Copies straight into the struct, which relies on TwRgbaF being four floats in the order r,
    // g, b, a.
    case 4: std::memcpy(&out, p, sizeof out); break;
    default: break;
    }
    return out;
}

void TwImage::setPixelF(int x, int y, float r, float g, float b, float a)
{
    setPixelFNoLock(x, y, r, g, b, a);
}

void TwImage::setPixelFNoLock(int x, int y, float r, float g, float b, float a)
{
    uchar* p = pixelPointer(x, y, true);
    if (!p)
        return;
    // Float pictures keep values above 1; only the integer depths cut them off, at 255 or 65535.
    const float v[4] = {nonNegative(r), nonNegative(g), nonNegative(b), nonNegative(a)};
    switch (m_bytesPerChannel) {
    case 1:
        for (int c = 0; c < 4; ++c)
            p[c] = quint8(scaledChannel(v[c], 256.0f, 255));
        break;
    case 2:
        for (int c = 0; c < 4; ++c)
            reinterpret_cast<quint16*>(p)[c] = quint16(scaledChannel(v[c], 65536.0f, 65535));
        break;
    case 4: std::memcpy(p, v, sizeof v); break;
    default: break;
    }
}

void TwImage::setPixelLinear(int x, int y, float r, float g, float b, float a)
{
    setPixelLinearNoLock(x, y, r, g, b, a);
}

// The inverse of pixelLinear(). Colours are scaled by 255 or 65535 because the table divides by
// these, alpha by 256 or 65536 because the read does. A stored 128 thus comes back as 128 in
// either kind of channel.
void TwImage::setPixelLinearNoLock(int x, int y, float r, float g, float b, float a)
{
    uchar* p = pixelPointer(x, y, true);
    if (!p)
        return;
    switch (m_bytesPerChannel) {
    case 1:
        p[0] = quint8(encodedChannel(r, 255.0f, 255));
        p[1] = quint8(encodedChannel(g, 255.0f, 255));
        p[2] = quint8(encodedChannel(b, 255.0f, 255));
        p[3] = quint8(scaledChannel(nonNegative(a), 256.0f, 255));
        break;
    case 2: {
        quint16* s = reinterpret_cast<quint16*>(p);
        s[0] = quint16(encodedChannel(r, 65535.0f, 65535));
        s[1] = quint16(encodedChannel(g, 65535.0f, 65535));
        s[2] = quint16(encodedChannel(b, 65535.0f, 65535));
        s[3] = quint16(scaledChannel(nonNegative(a), 65536.0f, 65535));
        break;
    }
    case 4: {
        const float v[4] = {nonNegative(r), nonNegative(g), nonNegative(b), nonNegative(a)};
        std::memcpy(p, v, sizeof v);
        break;
    }
    default: break;
    }
}

// Weight 1 replaces the colour and 0 keeps it; alpha is not touched. With weight 0.25, a new red
// of 1.0 over 0.5 gives 0.25 + 0.375 = 0.625, stored as 160 at 8 bits. The mix is made on the
// stored values, not in linear light.
void TwImage::blendPixel(int x, int y, float r, float g, float b, float weight)
{
    const TwRgbaF p = pixelF(x, y);
    const float w = weight;
    setPixelF(x, y, w * r + (1 - w) * p.r, w * g + (1 - w) * p.g, w * b + (1 - w) * p.b, p.a);
}

// Plain images hold all their pixels in memory: the locks of the tiled image do nothing here.
void TwImage::lockRow(int) {}
void TwImage::unlockRow(int) {}
void TwImage::lockTile(int, int) {}
void TwImage::unlockTile(int, int) {}
void TwImage::lockRegion(int, int, int, int) {}
void TwImage::unlockRegion(int, int, int, int) {}
void TwImage::moveLockedRegion(int, int, int, int, int, int, int, int) {}
void TwImage::releaseMemory() {}

QRect TwImage::dataRect()
{
    return QRect(0, 0, m_width, m_height);
}

int TwImage::exifOrientation()
{
    // Orientation (274) belongs to IFD0 in TIFF and Exif files; some writers put it into the
    // Exif sub-directory instead, so that one is asked second.
    if (m_ifd0 && m_ifd0->entry(TwTiffIFD::TagOrientation))
        return m_ifd0->orientation();
    if (m_exifIfd)
        return m_exifIfd->orientation();
    // Neither directory is present, so there is no orientation to report.
    return 0;
}

// Reverses the bytes of each channel in the caller's memory, which has to hold pixels of this
// image's depth; 8-bit data need no change. A 16-bit 0x1234 becomes 0x3412, and a second call
// restores it.
void TwImage::swapBytes(void* data, qint64 pixelCount) const
{
    if (!data || pixelCount <= 0)
        return;
    const qint64 samples = pixelCount * 4;
    if (m_bytesPerChannel == 2) {
        quint16* s = static_cast<quint16*>(data);
        for (qint64 i = 0; i < samples; ++i)
            s[i] = quint16((s[i] >> 8) | (s[i] << 8));
    } else if (m_bytesPerChannel == 4) {
        // Floats are swapped as integers, since a swapped bit pattern loaded as a float could be a
        // NaN and be altered on the way.
        quint32* s = static_cast<quint32*>(data);
        for (qint64 i = 0; i < samples; ++i)
            s[i] = __builtin_bswap32(s[i]);
    }
}

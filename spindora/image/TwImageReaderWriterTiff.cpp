/*
 * Reads and writes TIFF pictures through libtiff, with a QIODevice behind its client callbacks.
 * Reading starts in readHeader, which checks the header against the stored data, creates the image
 * and chooses a path: rows, tiles, or libtiff's own conversion to 8-bit RGBA. The first two decode
 * into m_buffer, convert there and copy to the image, whose alpha is not premultiplied; an
 * eligible stripped file can instead stay open and deliver bands on request. Writing goes the
 * other way, row by row with premultiplied alpha. The Stream behind a handle must live until that
 * handle is closed.
 */
#include "spindora/image/TwImageReaderWriterTiff.h"

#include "spindora/core/TwProgress.h"
#include "spindora/image/ImageLogging.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageSettings.h"
#include "spindora/image/TwPixelRows.h"
#include "spindora/image/TwTiffIFD.h"
#include "spindora/image/TwTiledImage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileDevice>
#include <QIODevice>
#include <QRect>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include <tiffio.h>

namespace {

// The largest single block of memory that libtiff or this reader allocates: a whole plain 8-bit
// picture at the pixel limit (2^28 x 4 bytes) still fits, a lying header does not get more.
constexpr qint64 kMaxAllocation = qint64(1) << 30;
// Whole pictures above this many bytes are written as BigTIFF; it leaves room below the 4 GB of
// classic offsets for the directory and for compression that grows the data.
constexpr qint64 kBigTiffThreshold = 0x7F000000;
// Rows of a band that is locked and released together, and the boundary at which pixel pointers
// are fetched anew. It is also the strip height of written files, so their strips begin where
// bands begin.
constexpr int kBand = 256;

QString formatLibraryMessage(const char* module, const char* format, va_list arguments)
{
    // vsnprintf cuts longer messages to 512 characters and the terminating zero.
    char text[513];
    std::vsnprintf(text, sizeof(text), format, arguments);
    const QString message = QString::fromLocal8Bit(text);
    if (module && *module)
        return QString::fromLocal8Bit(module) + QLatin1Char(':') + message;
    return message;
}

// Process-wide handlers, for messages that come before a handle exists.
void logWarning(const char* module, const char* format, va_list arguments)
{
    qCDebug(lcImage).noquote() << QStringLiteral("Warning: ") + formatLibraryMessage(module, format, arguments);
}

void logError(const char* module, const char* format, va_list arguments)
{
    qCDebug(lcImage).noquote() << QStringLiteral("Error: ") + formatLibraryMessage(module, format, arguments);
}

void installLibraryHandlers()
{
    // A static local is initialised once, even with several threads opening files, so the
    // process-wide handlers are set a single time.
    static const bool installed = [] {
        TIFFSetWarningHandler(logWarning);
        TIFFSetErrorHandler(logError);
        return true;
    }();
    (void)installed;
}

// Bytes of pixel data that one stored byte can stand for at most, by compression: a picture
// that claims more than its stored bytes times this is not backed by the file.
qint64 maxExpansion(int compression)
{
    // These are ceilings, not typical ratios: Deflate, for one, can reach about 1032 to 1, well
    // below its 4096. A bound that is too low would refuse valid pictures that are all one colour.
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;  // a run of 128 bytes from 2
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: return 4096;
    default: return qint64(1) << 20;
    }
}

uchar* allocate(qint64 bytes)
{
    // Sizes of zero or less also give null, so a negative result of a size calculation can be
    // passed in and ends in the caller's out-of-memory branch.
    if (bytes <= 0 || bytes > kMaxAllocation)
        return nullptr;
    return new (std::nothrow) uchar[size_t(bytes)];
}

} // namespace

// The device libtiff reads and writes through, with what this handle's messages said.
struct TwImageReaderWriterTiff::Stream {
    // Not owned: closeProc leaves it open, so it has to outlast the handle.
    QIODevice* device = nullptr;
    // Set when a write is given up (cancel or failure): libtiff's closing flush must not add to
    // the device, and its complaints about that are not news.
    bool aborted = false;
    // The latest error only; a new Stream for each open starts it empty, so messages do not carry
    // over from one file to the next.
    QString lastError;
};

// libtiff's client callbacks and per-handle message handlers, called with the Stream. They are
// templates so that the open call, which may name the private Stream, instantiates them with it.
namespace {

template <class S>
tmsize_t readProc(thandle_t handle, void* data, tmsize_t size)
{
    S* stream = static_cast<S*>(handle);
    if (!stream->device->isReadable() || size < 0)
        return -1;
    // A read error of the device is -1 for libtiff as well, and a short count is passed on as it
    // is.
    return tmsize_t(stream->device->read(static_cast<char*>(data), qint64(size)));
}

template <class S>
tmsize_t writeProc(thandle_t handle, void* data, tmsize_t size)
{
    S* stream = static_cast<S*>(handle);
    // Refusing here is what keeps TIFFClose from adding buffered data or a directory after a write
    // was given up.
    if (stream->aborted || size < 0)
        return -1;
    return tmsize_t(stream->device->write(static_cast<const char*>(data), qint64(size)));
}

template <class S>
toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    QIODevice* device = static_cast<S*>(handle)->device;
    // toff_t is unsigned, so a step back of 4 arrives as 2^64 - 4 and becomes -4 again in the
    // cast. For SEEK_SET there is no such reading, hence the refusal of values above LLONG_MAX
    // below.
    const qint64 delta = qint64(offset);  // SEEK_CUR and SEEK_END move backwards with "negative" values
    qint64 base = 0;
    switch (whence) {
    case SEEK_SET:
        if (offset > toff_t(LLONG_MAX))
            return toff_t(-1);
        break;
    case SEEK_CUR: base = device->pos(); break;
    case SEEK_END: base = device->size(); break;
    // An unknown mode moves nothing and answers the present position.
    default: return toff_t(device->pos());
    }
    qint64 target = 0;
    // Covers sums that leave the 64-bit range and targets before the start: from position 100 a
    // delta of -4 gives 96, a delta of -200 is refused.
    if (__builtin_add_overflow(base, delta, &target) || target < 0)
        return toff_t(-1);
    // A read-only device cannot go past its end (a memory buffer would warn about it).
    if (!device->isWritable() && target > device->size())
        return toff_t(-1);
    if (!device->seek(target))
        return toff_t(-1);
    return toff_t(device->pos());
}

int closeProc(thandle_t)
{
    return 0;  // the device belongs to the caller (or to the base class)
}

template <class S>
toff_t sizeProc(thandle_t handle)
{
    return toff_t(static_cast<S*>(handle)->device->size());
}

// Zero tells libtiff that the file cannot be memory-mapped, so it gets its data through readProc,
// and unmapProc has nothing to undo.
int mapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

template <class S>
int errorProc(TIFF*, void* user, const char* module, const char* format, va_list arguments)
{
    S* stream = static_cast<S*>(user);
    const QString message = formatLibraryMessage(module, format, arguments);
    if (!stream->aborted) {
        stream->lastError = message;
        qCDebug(lcImage).noquote() << QStringLiteral("Error: ") + message;
    }
    // A non-zero answer marks the message as handled; otherwise libtiff would pass it on to the
    // process-wide handler and it would be logged twice.
    return 1;
}

// Needs no Stream, and so no template: warnings are logged but never replace lastError, which is
// kept for the texts shown on failure.
int warningProc(TIFF*, void*, const char* module, const char* format, va_list arguments)
{
    qCDebug(lcImage).noquote() << QStringLiteral("Warning: ") + formatLibraryMessage(module, format, arguments);
    return 1;
}

} // namespace

TwImageReaderWriterTiff::TwImageReaderWriterTiff(TwImage* image)
    : TwImageReaderWriter(image)
{
}

TwImageReaderWriterTiff::~TwImageReaderWriterTiff()
{
    close();
}

QString TwImageReaderWriterTiff::formatName() const
{
    return QStringLiteral("TIFF");
}

QStringList TwImageReaderWriterTiff::suffixes()
{
    return {QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("btf")};
}

// Judges the uncompressed size, with a negative result, meaning a size that cannot be represented,
// counted as too big. At 8 bits, 20000 x 20000 pixels are 1.6 billion bytes and stay classic; at
// 16 bits they are 3.2 billion and need BigTIFF.
bool TwImageReaderWriterTiff::needsBigTiff(qint64 width, qint64 height, int bytesPerChannel)
{
    const qint64 bytes = TwImage::checkedByteSize(width, height, bytesPerChannel);
    return bytes < 0 || bytes > kBigTiffThreshold;
}

// True after readHeader when bands can be decoded on their own; read clears it again when it
// decodes the picture at once or fails.
bool TwImageReaderWriterTiff::isLazyLoading() const
{
    return m_lazyCapable;
}

bool TwImageReaderWriterTiff::fail(const QString& text)
{
    setErrorString(text);
    qCWarning(lcImage).noquote() << "TIFF:" << text;
    return false;
}

QString TwImageReaderWriterTiff::libraryMessage() const
{
    // The Stream is kept when the handle is closed, so the text can still be asked for after
    // close() or a failed open.
    if (m_stream && !m_stream->lastError.isEmpty())
        return m_stream->lastError;
    return tr("no further details");
}

bool TwImageReaderWriterTiff::open(QIODevice* device, const char* name, const char* mode)
{
    close();
    installLibraryHandlers();
    // The old handle had to be closed first: it points to the old Stream, which this reset
    // destroys, and closing may still write through it.
    m_stream.reset(new Stream);
    m_stream->device = device;
    if (device->isSequential())
        return fail(tr("TIFF files need a device that can seek"));
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return fail(tr("Not enough memory to open a TIFF file"));
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMaxAllocation));
    // Setting the handlers for the open call itself puts errors from parsing the header into
    // lastError, where the caller's message picks them up.
    TIFFOpenOptionsSetErrorHandlerExtR(options, errorProc<Stream>, m_stream.get());
    TIFFOpenOptionsSetWarningHandlerExtR(options, warningProc, m_stream.get());
    m_tiff = TIFFClientOpenExt(name, mode, m_stream.get(), readProc<Stream>, writeProc<Stream>,
                               seekProc<Stream>, closeProc, sizeProc<Stream>, mapProc, unmapProc,
                               options);
    // The options are needed only during the open call and are freed whether or not it succeeded.
    TIFFOpenOptionsFree(options);
    return m_tiff != nullptr;
}

void TwImageReaderWriterTiff::close()
{
    // TIFFClose may flush through the callbacks, so Stream and device must still be there. With
    // the pointer cleared, a second call does nothing, which lets the destructor and the error
    // paths close without asking.
    if (m_tiff)
        TIFFClose(m_tiff);
    m_tiff = nullptr;
    m_buffer.reset();
}

// ---------------------------------------------------------------------------------------------
// Reading

bool TwImageReaderWriterTiff::readHeader(QIODevice* device, TwProgress* progress)
{
    // Clears what an earlier file left behind, so that a failure on the way out cannot leave an
    // old path selected. The conversion stays chosen until the direct layout is accepted and its
    // metadata is read.
    m_stripped = m_tiled = m_lazyCapable = false;
    m_useRgbaImage = true;
    TwImage* target = image();
    if (!device || !target)
        return false;
    if (!open(device, "twimage", "r")) {
        // open sets a text of its own for a sequential device or a lack of memory; only a refusal
        // by libtiff leaves it to this line.
        if (errorString().isEmpty())
            fail(tr("Not a readable TIFF file: %1").arg(libraryMessage()));
        return false;
    }

    quint32 width = 0;
    quint32 height = 0;
    // A missing tag leaves the zero from above, which the check for an empty picture refuses
    // further down.
    TIFFGetField(m_tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(m_tiff, TIFFTAG_IMAGELENGTH, &height);
    qCDebug(lcImage).nospace() << "TIFF Image " << width << " x " << height;
    if (progress)
        progress->setMaximum(int(std::min<quint32>(height, INT_MAX)));

    // The defaulted calls fill in the standard's values when a tag is absent, such as one sample a
    // pixel, so the members do not keep those of a previous file.
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_BITSPERSAMPLE, &m_bitsPerSample);
    if (!TIFFGetField(m_tiff, TIFFTAG_PHOTOMETRIC, &m_photometric))
        m_photometric = 0xFFFF;  // none: only the conversion may still make sense of it
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_PLANARCONFIG, &m_planarConfig);
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_SAMPLESPERPIXEL, &m_samplesPerPixel);
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_SAMPLEFORMAT, &m_sampleFormat);
    m_tileWidth = m_tileLength = 0;
    if (TIFFIsTiled(m_tiff)) {
        TIFFGetField(m_tiff, TIFFTAG_TILEWIDTH, &m_tileWidth);
        TIFFGetField(m_tiff, TIFFTAG_TILELENGTH, &m_tileLength);
    }
    qCDebug(lcImage).nospace() << "TIFF Tiles " << m_tileWidth << " x " << m_tileLength;
    qCDebug(lcImage).nospace() << "Format: BitsPerSample " << m_bitsPerSample << ", Samples per Pixel "
                       << m_samplesPerPixel << ", Planar " << m_planarConfig << ", Photometric "
                       << m_photometric;

    quint16 extraCount = 0;
    const quint16* extra = nullptr;
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    // Counts only when the fourth sample is the one extra sample and is marked as premultiplied;
    // toImageLayout then divides the colours by it. Other four-sample pixels are taken as stored.
    m_associatedAlpha = m_samplesPerPixel == 4 && extraCount == 1 && extra
                        && extra[0] == EXTRASAMPLE_ASSOCALPHA;

    // The direct path takes exactly the layouts the image can hold as they are; everything else
    // goes through libtiff's conversion to 8-bit RGBA, which must understand it.
    const bool integerDepth = (m_bitsPerSample == 8 || m_bitsPerSample == 16)
                              && m_sampleFormat == SAMPLEFORMAT_UINT;
    const bool floatDepth = m_bitsPerSample == 32 && m_sampleFormat == SAMPLEFORMAT_IEEEFP;
    // Interleaved 16-bit RGB goes direct and keeps its depth, for example, while palette pictures,
    // CMYK and separate planes are converted and end at 8 bits.
    const bool direct = m_photometric == PHOTOMETRIC_RGB && m_planarConfig == PLANARCONFIG_CONTIG
                        && (m_samplesPerPixel == 3 || m_samplesPerPixel == 4)
                        && (integerDepth || floatDepth);
    if (!direct) {
        // The conversion reads every sample as an unsigned integer.
        if (m_sampleFormat != SAMPLEFORMAT_UINT && m_sampleFormat != SAMPLEFORMAT_VOID)
            return fail(tr("TIFF files with %1-bit samples of sample format %2 are not supported")
                            .arg(m_bitsPerSample)
                            .arg(m_sampleFormat));
        // libtiff expects room for 1024 characters here and writes the reason for a refusal into
        // it.
        char message[1024] = {};
        if (!TIFFRGBAImageOK(m_tiff, message))
            return fail(tr("Unsupported kind of TIFF file: %1").arg(QString::fromLocal8Bit(message)));
    }
    const int bytesPerChannel = direct ? m_bitsPerSample / 8 : 1;
    if (width == 0 || height == 0)
        return fail(tr("The TIFF file holds an empty picture of %1 x %2 pixels").arg(width).arg(height));
    // Both checks stand before create, so that a header with invented dimensions is refused before
    // the image takes memory for it.
    if (!checkImageSize(width, height, bytesPerChannel, true) || !checkStoredData())
        return false;

    if (!target->create(int(width), int(height), bytesPerChannel, 0, 0, 0, 0, progress)
        || target->isEmpty()) {
        if (isCancelled(progress))
            return fail(tr("Reading was cancelled"));
        const QString reason = target->errorString();
        return fail(reason.isEmpty() ? tr("Not enough memory for a picture of %1 x %2 pixels")
                                           .arg(width)
                                           .arg(height)
                                     : reason);
    }
    // Done for both paths, as the converted pictures return just below.
    readMetadata(device);
    if (!direct)
        return true;

    m_useRgbaImage = false;
    qint64 bufferBytes = 0;
    // Room for one tile or row of the file, and for the same pixels expanded to RGBA.
    if (m_tileWidth > 0 && m_tileLength > 0) {
        const qint64 tileBytes = TwImage::checkedByteSize(m_tileWidth, m_tileLength, bytesPerChannel);
        // The larger of both sizes, because the tile is read as stored and then expanded in place.
        // A 256 x 256 tile of 8-bit RGB has 196608 bytes in the file and 262144 as RGBA. A failed
        // size calculation becomes -1, which allocate refuses.
        bufferBytes = tileBytes < 0 ? -1 : std::max<qint64>(tileBytes, qint64(TIFFTileSize64(m_tiff)));
        m_tiled = true;
    } else {
        quint16 compression = COMPRESSION_NONE;
        quint32 rowsPerStrip = 0;
        // Without the tag the default is the largest 32-bit number, one strip for the whole
        // picture, and a compressed file is then not lazy. Strips of 64 rows fit, as 256 % 64 is
        // 0; with 100 rows, row 256 would lie 56 rows inside a strip.
        TIFFGetFieldDefaulted(m_tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        m_stripped = true;
        // A band can be decoded on its own only when it begins at a strip boundary.
        m_lazyCapable = TIFFGetField(m_tiff, TIFFTAG_COMPRESSION, &compression)
                        && (compression == COMPRESSION_NONE
                            || (rowsPerStrip >= 1 && rowsPerStrip <= 256 && 256 % rowsPerStrip == 0));
        const qint64 rowBytes = TwImage::checkedByteSize(width, 1, bytesPerChannel);
        bufferBytes = std::max<qint64>(rowBytes, qint64(TIFFScanlineSize64(m_tiff)));
    }
    m_buffer.reset(allocate(bufferBytes));
    if (!m_buffer) {
        m_lazyCapable = false;
        return fail(tr("Cannot allocate %1 bytes for reading the TIFF file").arg(bufferBytes));
    }
    return true;
}

// Weighs what the header claims against what the file holds, without decoding anything: each strip
// or tile must lie inside the file, and their sum must be enough for the claimed pixels at the
// best ratio of the compression.
bool TwImageReaderWriterTiff::checkStoredData()
{
    const bool tiles = TIFFIsTiled(m_tiff);
    const quint32 count = tiles ? TIFFNumberOfTiles(m_tiff) : TIFFNumberOfStrips(m_tiff);
    qint64 decoded = -1;
    if (tiles) {
        const qint64 tile = qint64(TIFFTileSize64(m_tiff));
        // Tiles of separate planes are counted one by one in count, so no factor for planes is
        // needed here, unlike for strips. Padding at the right and lower edge is part of the
        // decoded size.
        if (tile <= 0 || __builtin_mul_overflow(tile, qint64(count), &decoded))
            decoded = -1;
    } else {
        quint32 height = 0;
        TIFFGetField(m_tiff, TIFFTAG_IMAGELENGTH, &height);
        // The bytes of all rows of one plane; separate planes hold one sample each, so they are
        // multiplied by the samples per pixel.
        const qint64 plane = qint64(TIFFVStripSize64(m_tiff, height));
        const qint64 planes = m_planarConfig == PLANARCONFIG_SEPARATE ? m_samplesPerPixel : 1;
        if (plane <= 0 || __builtin_mul_overflow(plane, planes, &decoded))
            decoded = -1;
    }
    if (count == 0 || decoded < 0)
        return fail(tr("The TIFF file describes no usable pixel data: %1").arg(libraryMessage()));

    const qint64 fileSize = m_stream->device->size();
    qint64 stored = 0;
    for (quint32 i = 0; i < count; ++i) {
        int error = 0;
        // The variants with an error flag are used because a plain 0 could be a genuine entry as
        // well as a list that cannot be read.
        const quint64 offset = TIFFGetStrileOffsetWithErr(m_tiff, i, &error);
        const quint64 bytes = error ? 0 : TIFFGetStrileByteCountWithErr(m_tiff, i, &error);
        if (error)
            return fail(tr("The TIFF file's list of %1 is damaged: %2")
                            .arg(tiles ? tr("tiles") : tr("strips"), libraryMessage()));
        // Subtracting avoids a sum of offset and bytes that could wrap around, and the first test
        // keeps the difference from going below zero. In a file of 1000 bytes, 200 bytes at offset
        // 900 fail, as only 100 are left.
        if (offset > quint64(fileSize) || bytes > quint64(fileSize) - offset)
            return fail(tr("The data of %1 %2 lies beyond the end of the TIFF file (%3 bytes)")
                            .arg(tiles ? tr("tile") : tr("strip"))
                            .arg(i)
                            .arg(fileSize));
        // Entries may share the same data, so the sum can exceed the file size; it stops at the
        // largest value and does not wrap.
        if (__builtin_add_overflow(stored, qint64(bytes), &stored))
            stored = LLONG_MAX;
    }
    quint16 compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_COMPRESSION, &compression);
    // Dividing the claim avoids the overflow that multiplying the stored bytes could bring. A
    // Deflate picture of 400000000 bytes needs at least 400000000 / 4096 = 97656 stored bytes.
    if (decoded / maxExpansion(compression) > stored)
        return fail(tr("The TIFF file claims %1 bytes of pixels but holds only %2 bytes of data")
                        .arg(decoded)
                        .arg(stored));
    return true;
}

// Returns nothing because metadata is optional: a tag that is absent or unusable is passed over
// and the pixels are still read.
void TwImageReaderWriterTiff::readMetadata(QIODevice* device)
{
    TwImage* target = image();
    quint32 profileSize = 0;
    const void* profile = nullptr;
    // The profile memory belongs to libtiff, so QByteArray makes a copy; its size is limited to
    // what the int parameter can take.
    if (TIFFGetField(m_tiff, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile && profileSize > 0
        && profileSize <= quint32(INT_MAX))
        target->setIccProfile(QByteArray(static_cast<const char*>(profile), int(profileSize)));

    // The directory reader knows the classic layout only; BigTIFF sub-directories are skipped.
    auto subDirectory = [&](ttag_t tag, const char* name) -> TwTiffIFD* {
        quint64 offset = 0;
        if (TIFFIsBigTIFF(m_tiff) || !TIFFGetField(m_tiff, tag, &offset) || offset == 0)
            return nullptr;
        // A pointer past the end, or back to the directory being read, cannot lead to a
        // sub-directory.
        if (offset >= quint64(device->size()) || offset == quint64(TIFFCurrentDirOffset(m_tiff))) {
            qCDebug(lcImage) << "TIFF: the" << name << "directory pointer" << offset << "is not usable";
            return nullptr;
        }
        // The device is shared with libtiff, so its position is put back after the detour.
        const qint64 position = device->pos();
        auto* ifd = new TwTiffIFD(device);
        // The entries are parsed from the raw device without libtiff's conversion, so the file's
        // byte order must be set before readDirectory.
        ifd->setLittleEndian(!TIFFIsBigEndian(m_tiff));
        // A truncated directory keeps its complete entries.
        if (device->seek(qint64(offset)))
            ifd->readDirectory();
        device->seek(position);
        // An empty directory is deleted here and reported as null; any other goes to the image
        // through the setters below and is not deleted here.
        if (ifd->isEmpty()) {
            delete ifd;
            return nullptr;
        }
        return ifd;
    };
    target->setExifIfd(subDirectory(TIFFTAG_EXIFIFD, "Exif"));
    target->setGpsIfd(subDirectory(TIFFTAG_GPSIFD, "GPS"));

    struct Text {
        const char* key;
        ttag_t tag;
        void (TwImage::*set)(const QString&);
    };
    static const Text texts[] = {
        {"twimage/exif/readtitle", TIFFTAG_DOCUMENTNAME, &TwImage::setTitle},
        {"twimage/exif/readdescription", TIFFTAG_IMAGEDESCRIPTION, &TwImage::setDescription},
        {"twimage/exif/readartist", TIFFTAG_ARTIST, &TwImage::setArtist},
        {"twimage/exif/readcopyright", TIFFTAG_COPYRIGHT, &TwImage::setCopyright},
        {"twimage/exif/readdatetime", TIFFTAG_DATETIME, &TwImage::setDateTime},
    };
    for (const Text& text : texts) {
        const char* value = nullptr;
        // The setting is on unless switched off, and is tested before the tag is fetched. The text
        // belongs to libtiff and is turned into a QString as Latin-1, whatever encoding the file
        // used.
        if (imageSetting(QLatin1String(text.key), true).toBool()
            && TIFFGetField(m_tiff, text.tag, &value) && value)
            (target->*text.set)(QString::fromLatin1(value));
    }
}

// Works in place on count adjoining pixels, so for three samples the buffer must already have room
// for four. Four samples without associated alpha need no change.
void TwImageReaderWriterTiff::toImageLayout(void* pixels, qint64 count) const
{
    const int bytesPerChannel = m_bitsPerSample / 8;
    if (m_samplesPerPixel == 3)
        expandRgbToRgba(pixels, count, bytesPerChannel);
    else if (m_associatedAlpha)
        unpremultiplyRow(pixels, count, bytesPerChannel);
}

// Takes pixels already in the image's layout and splits them where x crosses a multiple of 256, as
// a pixel pointer is used no further than that. From x = 200, 400 pixels go in runs of 56, 256 and
// 88.
void TwImageReaderWriterTiff::copyToImage(const uchar* pixels, int x, int y, qint64 count)
{
    TwImage* target = image();
    const qint64 pixelBytes = target->bytesPerPixel();
    for (qint64 done = 0; done < count;) {
        const int at = x + int(done);
        const qint64 run = std::min<qint64>(count - done, kBand - (at % kBand));
        std::memcpy(target->pixelPointer(at, y, true), pixels + done * pixelBytes, size_t(run * pixelBytes));
        done += run;
    }
}

bool TwImageReaderWriterTiff::read(QIODevice* device, TwProgress* progress)
{
    // An empty text is how the code below recognises a failure that has not been explained yet, so
    // one from an earlier call must not remain.
    setErrorString(QString());
    if (!readHeader(device, progress)) {
        m_lazyCapable = false;
        close();
        if (errorString().isEmpty())
            setErrorString(tr("Cannot read the TIFF file"));
        return false;
    }
    TwImage* target = image();
    bool ok = false;
    if (m_useRgbaImage) {
        ok = readGeneric(progress);
    } else if (m_stripped) {
        // Only a file that load opened lives as long as the tiled image needs it; a caller's
        // device (a memory buffer) is read at once.
        auto* tiled = qobject_cast<TwTiledImage*>(target);
        const bool ownFile = openedFile() && static_cast<QIODevice*>(openedFile()) == device;
        if (m_lazyCapable && tiled && ownFile && target->option("lazyload").toBool()) {
            // Returns with handle and buffer open, since the image fetches its bands later through
            // readRows, which refuses once either is gone. This reader has to exist as long as the
            // image may ask.
            tiled->setLazyReader(this);
            return true;
        }
        m_lazyCapable = false;
        ok = readStripped(progress);
    } else if (m_tiled) {
        ok = readTiled(progress);
    }
    // Runs after success and failure alike; the error text is already set and does not depend on
    // the handle.
    close();
    return ok;
}

bool TwImageReaderWriterTiff::readRows(int y0)
{
    TwImage* target = image();
    // Only stripped files in the direct layout are served here; tiles and converted pictures do
    // not pass this check.
    if (!m_tiff || !m_buffer || !m_stripped || !target)
        return fail(tr("The TIFF file is closed"));
    const int height = target->height();
    const int width = target->width();
    if (y0 < 0 || y0 >= height)
        return fail(tr("Row %1 lies outside the TIFF picture").arg(y0));
    // Computed in 64 bits so that a start close to INT_MAX does not overflow. For 600 rows, a band
    // starting at 512 ends at 599.
    const int last = int(std::min<qint64>(qint64(y0) + kBand - 1, height - 1));
    for (int y = y0; y <= last; ++y) {
        // libtiff decodes the rows of a compressed strip in sequence, which suits the rising row
        // numbers here and in readStripped. A separate band must therefore start at a strip
        // boundary, the condition behind m_lazyCapable.
        if (TIFFReadScanline(m_tiff, m_buffer.get(), quint32(y), 0) < 0)
            return fail(tr("Cannot read row %1 of the TIFF file: %2").arg(y).arg(libraryMessage()));
        toImageLayout(m_buffer.get(), width);
        copyToImage(m_buffer.get(), 0, y, width);
    }
    return true;
}

bool TwImageReaderWriterTiff::readStripped(TwProgress* progress)
{
    TwImage* target = image();
    for (int y = 0; y < target->height(); y += kBand) {
        if (progress)
            progress->setValue(y);
        if (isCancelled(progress))
            return fail(tr("Reading was cancelled"));
        target->lockRow(y);
        const bool ok = readRows(y);
        // Unlocking comes before the result is looked at, so a failed row does not leave the band
        // locked.
        target->unlockRow(y);
        target->releaseMemory();
        if (!ok)
            return false;
        // Leaves before the loop's increment would pass INT_MAX.
        if (y > INT_MAX - kBand)
            break;
    }
    return true;
}

bool TwImageReaderWriterTiff::readTiled(TwProgress* progress)
{
    TwImage* target = image();
    const qint64 width = target->width();
    const qint64 height = target->height();
    // Bytes from one tile row to the next after conversion, thus with the image's pixel size and
    // not the file's.
    const qint64 stride = qint64(m_tileWidth) * target->bytesPerPixel();
    // The 64-bit counters let the position plus a tile's size exceed the int range before std::min
    // cuts it to the picture.
    for (qint64 ty = 0; ty < height; ty += m_tileLength) {
        if (progress)
            progress->setValue(int(ty));
        if (isCancelled(progress))
            return fail(tr("Reading was cancelled"));
        const int y1 = int(std::min(ty + m_tileLength, height) - 1);
        for (qint64 tx = 0; tx < width; tx += m_tileWidth) {
            // Tiles at the edge are stored in full, but only their part inside the picture is
            // copied: with 256-pixel tiles and a width of 600, the third starts at 512 and gives
            // 88 columns.
            const int x1 = int(std::min(tx + m_tileWidth, width) - 1);
            target->lockRegion(int(tx), int(ty), x1, y1);
            const bool ok = TIFFReadTile(m_tiff, m_buffer.get(), quint32(tx), quint32(ty), 0, 0) >= 0;
            if (ok) {
                // Converts the whole tile with its padding. Expanding only the visible columns
                // would leave the rows at distances that do not match stride.
                toImageLayout(m_buffer.get(), qint64(m_tileWidth) * m_tileLength);
                for (int y = int(ty); y <= y1; ++y)
                    copyToImage(m_buffer.get() + (y - ty) * stride, int(tx), y, x1 - tx + 1);
            }
            target->unlockRegion(int(tx), int(ty), x1, y1);
            if (!ok) {
                target->releaseMemory();
                return fail(tr("Cannot read the tile at (%1, %2) of the TIFF file: %3")
                                .arg(tx)
                                .arg(ty)
                                .arg(libraryMessage()));
            }
        }
        target->releaseMemory();
    }
    return true;
}

// Lets libtiff turn bands of the file into packed 8-bit RGBA, which is then unpacked, freed from
// premultiplied alpha where needed, and copied. Once TIFFRGBAImageBegin has succeeded, each way
// out has to pass TIFFRGBAImageEnd.
bool TwImageReaderWriterTiff::readGeneric(TwProgress* progress)
{
    TwImage* target = image();
    const int width = target->width();
    const int height = target->height();
    TIFFRGBAImage converter;
    char message[1024] = {};
    // Stop at the first damaged strip or tile: a picture with made-up parts is not a read.
    if (!TIFFRGBAImageBegin(&converter, m_tiff, 1, message))
        return fail(tr("Cannot convert the TIFF file: %1").arg(QString::fromLocal8Bit(message)));
    // Rows in file order, as the direct paths deliver them: no flips for the Orientation tag.
    converter.req_orientation = converter.orientation;
    // The conversion hands out premultiplied colours for associated alpha (as stored) and for
    // unassociated alpha (it premultiplies), except that its 8-bit grey-and-alpha routine passes
    // both samples as stored.
    const bool storedAsIs = (m_photometric == PHOTOMETRIC_MINISBLACK
                             || m_photometric == PHOTOMETRIC_MINISWHITE)
                            && m_planarConfig == PLANARCONFIG_CONTIG && m_bitsPerSample == 8
                            && m_samplesPerPixel == 2;
    // The image keeps colours that are not multiplied by alpha, so the multiplication is undone.
    // Doing that to samples passed through as stored would brighten them wrongly.
    const bool premultiplied = converter.alpha == EXTRASAMPLE_ASSOCALPHA
                               || (converter.alpha == EXTRASAMPLE_UNASSALPHA && !storedAsIs);

    // Bands of whole strips or tile rows, rounded up to 256 rows, so that no strip is decoded
    // more than twice however tall it is.
    quint32 unit = m_tileLength;
    // Without tiles the strip height is the unit; if its tag is missing the default is huge, and
    // the picture's height limits it in the next step.
    if (!TIFFIsTiled(m_tiff))
        TIFFGetFieldDefaulted(m_tiff, TIFFTAG_ROWSPERSTRIP, &unit);
    // A unit of 100 rows gives bands of 256, one of 300 gives 512. A single strip of 1000 rows is
    // rounded to 1024 and cut back to the height of 1000.
    const qint64 bandRows = std::min<qint64>(
        (std::max<qint64>(std::min<qint64>(unit, height), 1) + kBand - 1) / kBand * kBand, height);
    const qint64 bandBytes = qint64(width) * bandRows * 4;
    std::unique_ptr<quint32[]> raster;
    if (bandBytes <= kMaxAllocation)
        raster.reset(new (std::nothrow) quint32[size_t(width) * size_t(bandRows)]);
    if (!raster) {
        TIFFRGBAImageEnd(&converter);
        return fail(tr("Cannot allocate %1 bytes for converting the TIFF file").arg(bandBytes));
    }

    bool ok = true;
    for (qint64 y0 = 0; y0 < height && ok; y0 += bandRows) {
        if (progress)
            progress->setValue(int(y0));
        if (isCancelled(progress)) {
            ok = fail(tr("Reading was cancelled"));
            break;
        }
        const qint64 rows = std::min(bandRows, height - y0);
        // The converter starts at this row of the file, and without flips row r of the raster is
        // row y0 + r of the picture.
        converter.row_offset = int(y0);
        converter.col_offset = 0;
        if (!TIFFRGBAImageGet(&converter, raster.get(), quint32(width), quint32(rows))) {
            ok = fail(tr("Cannot convert the TIFF file: %1").arg(libraryMessage()));
            break;
        }
        for (qint64 r = 0; r < rows; ++r) {
            const int y = int(y0 + r);
            quint32* packed = raster.get() + r * width;
            auto* bytes = reinterpret_cast<uchar*>(packed);
            for (int x = 0; x < width; ++x) {
                // The value is taken out before its own four bytes are overwritten, so unpacking
                // in place works, and the macros make the result independent of the host's byte
                // order.
                const quint32 v = packed[x];
                bytes[4 * x] = uchar(TIFFGetR(v));
                bytes[4 * x + 1] = uchar(TIFFGetG(v));
                bytes[4 * x + 2] = uchar(TIFFGetB(v));
                bytes[4 * x + 3] = uchar(TIFFGetA(v));
            }
            if (premultiplied)
                unpremultiplyRow(bytes, width, 1);
            // bandRows is a multiple of 256 or the whole height, so each lock taken here meets its
            // unlock below within the same pass of the outer loop.
            if (y % kBand == 0)
                target->lockRow(y);
            copyToImage(bytes, 0, y, width);
            if (y % kBand == kBand - 1 || y == height - 1) {
                target->unlockRow(y);
                target->releaseMemory();
            }
        }
    }
    TIFFRGBAImageEnd(&converter);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Writing

bool TwImageReaderWriterTiff::describePicture(const QRect& rect, bool crop)
{
    TwImage* source = image();
    const int bytesPerChannel = source->bytesPerChannel();
    // The application setting has priority: when it is on, LZW is used even if the option names
    // another method. An unknown name leaves the data uncompressed.
    const QString compress = source->option("compress", QStringLiteral("none")).toString().toLower();
    quint16 compression = COMPRESSION_NONE;
    if (compress == QLatin1String("lzw")
        || imageSetting(QStringLiteral("general/compresstiff"), false).toBool())
        compression = COMPRESSION_LZW;
    else if (compress == QLatin1String("deflate"))
        compression = COMPRESSION_ADOBE_DEFLATE;
    else if (compress == QLatin1String("packbits"))
        compression = COMPRESSION_PACKBITS;

    const quint16 associatedAlpha = EXTRASAMPLE_ASSOCALPHA;
    // The chain stops at the first tag libtiff refuses, and has to be complete before the first
    // row is written. SAMPLESPERPIXEL comes before EXTRASAMPLES, whose count is checked against
    // it. Integer depths go without SAMPLEFORMAT, as unsigned integers are its default.
    bool ok = TIFFSetField(m_tiff, TIFFTAG_IMAGEWIDTH, quint32(rect.width()))
              && TIFFSetField(m_tiff, TIFFTAG_IMAGELENGTH, quint32(rect.height()))
              && TIFFSetField(m_tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB)
              && TIFFSetField(m_tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
              && TIFFSetField(m_tiff, TIFFTAG_BITSPERSAMPLE, 8 * bytesPerChannel)
              && TIFFSetField(m_tiff, TIFFTAG_SAMPLESPERPIXEL, 4)
              && (bytesPerChannel != 4
                  || TIFFSetField(m_tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP))
              && TIFFSetField(m_tiff, TIFFTAG_EXTRASAMPLES, 1, &associatedAlpha)
              && TIFFSetField(m_tiff, TIFFTAG_COMPRESSION, compression)
              && TIFFSetField(m_tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT)
              && TIFFSetField(m_tiff, TIFFTAG_ROWSPERSTRIP, quint32(kBand))
              && TIFFSetField(m_tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH)
              && TIFFSetField(m_tiff, TIFFTAG_XRESOLUTION, double(positionResolution))
              && TIFFSetField(m_tiff, TIFFTAG_YRESOLUTION, double(positionResolution));

    // Where the written rectangle lies inside the whole picture: a position in inches at the
    // written resolution, computed in single precision, and the whole picture's size.
    const auto& options = source->options();
    bool hasPosition = false;
    float xPosition = 0.0f;
    float yPosition = 0.0f;
    bool hasFullSize = false;
    quint32 fullWidth = 0;
    quint32 fullHeight = 0;
    if (crop) {
        hasPosition = hasFullSize = true;
        // At a resolution of 150, for example, a left edge of 300 pixels becomes 2.0 inches.
        xPosition = float(rect.left()) / positionResolution;
        yPosition = float(rect.top()) / positionResolution;
        fullWidth = quint32(source->width());
        fullHeight = quint32(source->height());
    } else {
        // Without cropping, a position or full size held in the options is written instead, each
        // only if both of its halves are there.
        if (options.contains("crop_x") && options.contains("crop_y")) {
            hasPosition = true;
            xPosition = options.value("crop_x").toFloat() / positionResolution;
            yPosition = options.value("crop_y").toFloat() / positionResolution;
        }
        if (options.contains("fullwidth") && options.contains("fullheight")) {
            hasFullSize = true;
            // Negative values become 0, as the cast to unsigned would turn them into huge sizes.
            fullWidth = quint32(std::max(0, options.value("fullwidth").toInt()));
            fullHeight = quint32(std::max(0, options.value("fullheight").toInt()));
        }
    }
    if (hasPosition)
        ok = ok && TIFFSetField(m_tiff, TIFFTAG_XPOSITION, double(xPosition))
             && TIFFSetField(m_tiff, TIFFTAG_YPOSITION, double(yPosition));
    if (hasFullSize)
        ok = ok && TIFFSetField(m_tiff, TIFFTAG_PIXAR_IMAGEFULLWIDTH, fullWidth)
             && TIFFSetField(m_tiff, TIFFTAG_PIXAR_IMAGEFULLLENGTH, fullHeight);
    const QByteArray profile = source->iccProfile();
    if (!profile.isEmpty())
        ok = ok && TIFFSetField(m_tiff, TIFFTAG_ICCPROFILE, quint32(profile.size()), profile.constData());
    return ok;
}

bool TwImageReaderWriterTiff::write(QIODevice* device, TwProgress* progress)
{
    setErrorString(QString());
    TwImage* source = image();
    if (!device || !source)
        return false;
    const int bytesPerChannel = source->bytesPerChannel();
    if (source->isEmpty() || source->width() <= 0 || source->height() <= 0
        || (bytesPerChannel != 1 && bytesPerChannel != 2 && bytesPerChannel != 4))
        return fail(tr("A picture of %1 x %2 pixels cannot be written as TIFF")
                        .arg(source->width())
                        .arg(source->height()));
    if (progress)
        progress->setMaximum(source->height());

    const bool crop = source->option("crop").toBool();
    QRect rect(0, 0, source->width(), source->height());
    if (crop) {
        // From here rect is in picture coordinates, while the file's rows count from 0; the
        // difference is taken out again when a row is written.
        rect = source->dataRect();
        qCDebug(lcImage) << "TIFF-Crop " << rect;
        if (rect.isEmpty())
            return fail(tr("The picture holds no data to write"));
    }
    // Decided on the whole picture even when cropping, since the mode must be known at opening;
    // the mode w8 asks libtiff for BigTIFF.
    const bool bigTiff = needsBigTiff(source->width(), source->height(), bytesPerChannel);
    if (!open(device, "twiostream", bigTiff ? "w8" : "w")) {
        if (errorString().isEmpty())
            fail(tr("Cannot start the TIFF file: %1").arg(libraryMessage()));
        close();
        return false;
    }

    const bool tagsSet = describePicture(rect, crop);
    const qint64 rowBytes = TwImage::checkedByteSize(rect.width(), 1, bytesPerChannel);
    // TIFFWriteScanline takes as many bytes from the buffer as libtiff's own row size says, so the
    // buffer is provided only when both sizes agree.
    if (tagsSet && qint64(TIFFScanlineSize64(m_tiff)) == rowBytes)
        m_buffer.reset(allocate(rowBytes));
    if (!tagsSet || !m_buffer) {
        fail(tagsSet ? tr("Cannot allocate %1 bytes for writing the TIFF file").arg(rowBytes)
                     : tr("Cannot describe the picture to the TIFF library: %1")
                           .arg(libraryMessage()));
        // Has to be set before close(), whose flush would otherwise still write to the device.
        m_stream->aborted = true;
        close();
        return false;
    }

    const int left = rect.left();
    // QRect's right and bottom are the last column and row inside, which is why the loops run with
    // <= and the widths add 1.
    const int right = rect.right();
    const int top = rect.top();
    const int bottom = rect.bottom();
    const int pixelBytes = source->bytesPerPixel();
    bool ok = true;
    int lockedRow = -1;
    for (int y = top; y <= bottom; ++y) {
        if (progress)
            progress->setValue(y);
        if (isCancelled(progress)) {
            ok = fail(tr("Writing was cancelled"));
            break;
        }
        // Whole rows, or the tiles of the data rectangle, one band of 256 rows at a time.
        if (lockedRow < 0) {
            // Rows up to the end of the band are read under this one lock. With a top edge at 100,
            // the first band covers rows 100 to 255 and the next begins at 256.
            source->lockRegion(left, y, right, y);
            lockedRow = y;
        }
        uchar* row = m_buffer.get();
        for (int x = left; x <= right;) {
            // The first run ends at the next multiple of 256: starting at column 200 it has 56
            // pixels.
            const int run = std::min(right + 1 - x, kBand - x % kBand);
            std::memcpy(row + qint64(x - left) * pixelBytes, source->pixelPointer(x, y, false),
                        size_t(run) * size_t(pixelBytes));
            x += run;
        }
        if (y % kBand == kBand - 1 || y == bottom) {
            source->unlockRegion(left, y, right, y);
            source->releaseMemory();
            lockedRow = -1;
        }
        // Multiplies the copy, not the image, to match the associated alpha declared in the tags.
        // It comes after the unlock, as the picture is no longer needed for this row.
        premultiplyRow(row, rect.width(), bytesPerChannel);
        if (TIFFWriteScanline(m_tiff, row, quint32(y - top), 0) < 0) {
            ok = fail(tr("Cannot write row %1 of the TIFF file: %2").arg(y).arg(libraryMessage()));
            break;
        }
    }
    // Reached with a lock only after a break in the middle of a band; a completed loop has
    // released its last one.
    if (lockedRow >= 0) {
        source->unlockRegion(left, lockedRow, right, lockedRow);
        source->releaseMemory();
    }
    // TIFFClose returns no result, so the flush is made here, where a failure to write the
    // remaining data or the directory can still be reported. After an error it is skipped, and the
    // flag silences the one in close().
    if (!ok) {
        m_stream->aborted = true;
    } else if (!TIFFFlush(m_tiff)) {
        ok = fail(tr("Cannot finish the TIFF file: %1").arg(libraryMessage()));
        m_stream->aborted = true;
    }
    close();
    return ok;
}

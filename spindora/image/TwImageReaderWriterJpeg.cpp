#include "spindora/image/TwImageReaderWriterJpeg.h"
#include "spindora/image/TwJpegRowReader.h"

#include "spindora/core/TwProgress.h"
#include "spindora/image/ImageLogging.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwPixelRows.h"

#include <QDebug>
#include <QFile>
#include <QIODevice>
#include <QVector>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

// libjpeg-turbo decodes straight to RGBA and encodes straight from RGBX, which saves a pass over
// every row; plain libjpeg goes through RGB.
#if defined(JCS_EXTENSIONS) && defined(JCS_ALPHA_EXTENSIONS)
#define TW_JPEG_RGBA 1
#else
#define TW_JPEG_RGBA 0
#endif

namespace {

constexpr int ioBufferSize = 4096;
constexpr int markerIcc = JPEG_APP0 + 2;
constexpr int markerExif = JPEG_APP0 + 1;
constexpr char iccIdentifier[] = "ICC_PROFILE";  // 11 characters and the NUL: 12 bytes
constexpr int iccHeaderSize = 14;                // identifier, sequence number, chunk count
constexpr int maxIccChunks = 255;
// A normal progressive file has about ten scans; thousands of tiny scans only serve to make the
// decoder spin (libjpeg-turbo's advice for untrusted input).
constexpr int maxScans = 1000;
constexpr int pixelBytes = TW_JPEG_RGBA ? 4 : 3;
// Rows handed to the library per call; a batch never crosses a band of 256 rows.
constexpr int rowsPerBatch = 16;

// The standard error manager with a jump back to the read or write call.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    int scanLimit;
    // The read's progress, asked by the progress monitor while inputPass is set.
    TwProgress* progress;
    bool inputPass;
    void (*traceMessage)(j_common_ptr, int);  // the library's own handling of trace messages
    char message[JMSG_LENGTH_MAX];            // the fatal error, for the error string
};

[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    qCWarning(lcImage, "JPEG: %s", errors->message);
    longjmp(errors->jump, 1);
}

// The library only warns (level -1) about damaged data: a scan that runs into a marker or into the
// end of the data, bad Huffman codes, bytes where a marker belongs. It then makes up the missing
// rows and carries on, so a half-downloaded picture patched up with an end-of-image marker would
// pass as whole. Every such warning ends the call as an error does; trace messages (level 0 and
// up) keep the library's handling. A few warnings say nothing about the picture data and are
// written by cameras and editors in files that are whole: the library handles them as it does
// by default.
bool warningLosesNoData(const jpeg_error_mgr& errors)
{
    switch (errors.msg_code) {
    case JWRN_JFIF_MAJOR:    // an unknown JFIF revision in the APP0 header
    case JWRN_ADOBE_XFORM:   // an unknown colour transform code in the Adobe marker
        return true;
    case JWRN_EXTRANEOUS_DATA:
        // Padding between the end of the last scan and the end-of-image marker: every row
        // has been decoded by then. Stray bytes before any other marker may hide lost data.
        return errors.msg_parm.i[1] == 0xD9;
    default:
        return false;
    }
}

void emitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0 || warningLosesNoData(*cinfo->err)) {
        reinterpret_cast<ErrorManager*>(cinfo->err)->traceMessage(cinfo, level);
        return;
    }
    errorExit(cinfo);
}

void outputMessage(j_common_ptr cinfo)
{
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    qCWarning(lcImage, "JPEG: %s", message);
}

// The progress monitor of the decoder: stops streams with absurdly many scans. A file of several
// scans (progressive) is read whole before its first row comes, which for a large picture takes
// seconds: meanwhile the monitor keeps the read's progress processing events (at its own pace)
// and stops the read once it is cancelled.
void limitScans(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > errors->scanLimit) {
        std::snprintf(errors->message, sizeof(errors->message), "The JPEG stream has more than %d scans",
                      errors->scanLimit);
        qCWarning(lcImage, "JPEG: %s", errors->message);
        longjmp(errors->jump, 1);
    }
    if (errors->inputPass && errors->progress) {
        errors->progress->setValue(errors->progress->value());
        if (errors->progress->isCancelled()) {
            std::snprintf(errors->message, sizeof(errors->message), "Reading was cancelled");
            longjmp(errors->jump, 1);
        }
    }
}

// Source manager: the library pulls the stream from a QIODevice in blocks of 4096 bytes.
struct Source {
    jpeg_source_mgr pub;
    QIODevice* device;
    bool endOfData;  // the device ran dry while the decoder still wanted bytes
    JOCTET buffer[ioBufferSize];
};

void initSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    qint64 n = src->endOfData ? 0 : src->device->read(reinterpret_cast<char*>(src->buffer), ioBufferSize);
    const bool ranDry = n <= 0;
    if (ranDry) {
        // An end-of-image marker, as the library's own sources insert it; the warning below ends
        // the read, so the stream cut short fails instead of passing off made-up rows as data.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<size_t>(n);
    if (ranDry && !src->endOfData) {
        src->endOfData = true;
        WARNMS(cinfo, JWRN_JPEG_EOF);
    }
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    if (count <= 0)
        return;
    while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        fillInputBuffer(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void termSource(j_decompress_ptr cinfo)
{
    // Leave the device right after the JPEG data, for callers that read on.
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    if (!src->endOfData && !src->device->isSequential() && src->pub.bytes_in_buffer > 0)
        src->device->seek(src->device->pos() - static_cast<qint64>(src->pub.bytes_in_buffer));
}

// Readies source to feed the library from device, from its current position.
void startSource(Source* source, QIODevice* device)
{
    std::memset(&source->pub, 0, sizeof(source->pub));
    source->device = device;
    source->endOfData = false;
    source->pub.init_source = initSource;
    source->pub.fill_input_buffer = fillInputBuffer;
    source->pub.skip_input_data = skipInputData;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = termSource;
}

// Destination manager: the library pushes the stream into a QIODevice in blocks of 4096 bytes.
struct Destination {
    jpeg_destination_mgr pub;
    QIODevice* device;
    JOCTET buffer[ioBufferSize];
};

void initDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = ioBufferSize;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    if (dest->device->write(reinterpret_cast<const char*>(dest->buffer), ioBufferSize) != ioBufferSize)
        ERREXIT(cinfo, JERR_FILE_WRITE);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = ioBufferSize;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    const qint64 size = ioBufferSize - static_cast<qint64>(dest->pub.free_in_buffer);
    if (size > 0 && dest->device->write(reinterpret_cast<const char*>(dest->buffer), size) != size)
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

void setUpErrors(jpeg_common_struct* cinfo, ErrorManager* errors)
{
    cinfo->err = jpeg_std_error(&errors->pub);
    errors->pub.error_exit = errorExit;
    errors->pub.output_message = outputMessage;
    errors->traceMessage = errors->pub.emit_message;
    errors->pub.emit_message = emitMessage;
    errors->scanLimit = maxScans;
    errors->progress = nullptr;
    errors->inputPass = false;
    errors->message[0] = 0;
}

// The ICC profile from the APP2 chunks, joined in the order of their sequence numbers. Any
// inconsistency (a chunk too short for its header, a sequence number outside 1..count or seen
// twice, chunks that disagree on the count, a chunk missing) drops the whole profile: a profile
// put together from the wrong pieces would colour the picture wrongly.
QByteArray iccProfileFromMarkers(jpeg_saved_marker_ptr markers)
{
    QVector<QByteArray> chunks;
    int count = 0;
    bool seen = false;
    for (jpeg_saved_marker_ptr m = markers; m; m = m->next) {
        if (m->marker != markerIcc || m->data_length < sizeof(iccIdentifier)
            || std::memcmp(m->data, iccIdentifier, sizeof(iccIdentifier)) != 0)
            continue;
        seen = true;
        if (m->data_length < static_cast<unsigned>(iccHeaderSize) || m->data_length != m->original_length) {
            qCWarning(lcImage, "JPEG: ICC profile chunk of %u bytes is too short; profile dropped", m->data_length);
            return QByteArray();
        }
        const int sequence = m->data[12];
        const int chunkCount = m->data[13];
        if (chunkCount == 0 || (count != 0 && chunkCount != count)) {
            qCWarning(lcImage, "JPEG: ICC profile chunks disagree on their count; profile dropped");
            return QByteArray();
        }
        if (count == 0) {
            count = chunkCount;
            chunks.resize(count);
        }
        if (sequence < 1 || sequence > count || !chunks[sequence - 1].isNull()) {
            qCWarning(lcImage, "JPEG: ICC profile chunk %d of %d is invalid or repeated; profile dropped", sequence, count);
            return QByteArray();
        }
        // Never null, even for an empty chunk, so that a repeat is recognised.
        chunks[sequence - 1] = QByteArray(reinterpret_cast<const char*>(m->data) + iccHeaderSize,
                                          static_cast<int>(m->data_length) - iccHeaderSize);
        if (chunks[sequence - 1].isNull())
            chunks[sequence - 1] = QByteArray("");
    }
    if (!seen)
        return QByteArray();
    QByteArray profile;
    for (int i = 0; i < count; ++i) {
        if (chunks[i].isNull()) {
            qCWarning(lcImage, "JPEG: ICC profile chunk %d of %d is missing; profile dropped", i + 1, count);
            return QByteArray();
        }
        profile += chunks[i];
    }
    return profile;
}

// Evaluates the saved APP1 and APP2 markers into the image's Exif data and ICC profile.
void readMarkers(TwImage* image, jpeg_saved_marker_ptr markers)
{
    static const char exifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    for (jpeg_saved_marker_ptr m = markers; m; m = m->next) {
        if (m->marker != markerExif)
            continue;
        const QByteArray head(reinterpret_cast<const char*>(m->data), static_cast<int>(std::min(m->data_length, 4u)));
        qCDebug(lcImage) << "JPEG APP1" << head;
        if (m->data_length >= sizeof(exifHeader) && std::memcmp(m->data, exifHeader, sizeof(exifHeader)) == 0)
            image->setExifData(QByteArray(reinterpret_cast<const char*>(m->data) + sizeof(exifHeader),
                                          static_cast<int>(m->data_length - sizeof(exifHeader))));
    }
    const QByteArray profile = iccProfileFromMarkers(markers);
    if (!profile.isEmpty())
        image->setIccProfile(profile);
}

// Copies one decoded row into the image in runs of 256 pixels (a tiled image keeps a pixel
// address valid for one run only).
void storeRow(TwImage* image, int y, const JOCTET* row)
{
    const int width = image->width();
    for (int x = 0; x < width; x += 256) {
        const int n = std::min(256, width - x);
        auto* p = static_cast<uchar*>(image->pixelPointer(x, y, true));
#if TW_JPEG_RGBA
        std::memcpy(p, row + size_t(x) * 4, size_t(n) * 4);
#else
        const JOCTET* s = row + size_t(x) * 3;
        for (int i = 0; i < n; ++i, p += 4, s += 3) {
            p[0] = s[0];
            p[1] = s[1];
            p[2] = s[2];
            p[3] = 255;
        }
#endif
    }
}

// Copies one decoded row into the display picture (plain libjpeg decodes to RGB or RGBA only).
void storeDisplayRow(QImage* picture, int y, const JOCTET* row)
{
    auto* out = reinterpret_cast<QRgb*>(picture->scanLine(y));
    for (int x = 0; x < picture->width(); ++x, row += pixelBytes)
        out[x] = qRgb(row[0], row[1], row[2]);
}

// Rows from firstRow to the end become transparent black: what a failed read leaves where nothing
// was decoded (the picture is created without filling, which would cost a pass). A cancelled read
// leaves an empty picture instead (dropCancelledPicture).
void clearRowsFrom(TwImage* image, int firstRow)
{
    const int width = image->width();
    const int height = image->height();
    for (int y = std::max(firstRow, 0); y < height; ++y) {
        if (y % 256 == 0 || y == firstRow)
            image->lockRow(y);
        for (int x = 0; x < width; x += 256)
            std::memset(image->pixelPointer(x, y, true), 0, size_t(std::min(256, width - x)) * 4);
        if (y % 256 == 255 || y == height - 1) {
            image->unlockRow(y);
            image->releaseMemory();
        }
    }
}

// What a cancelled read leaves: an empty picture. Clearing the rows not read would touch every page
// of a large picture's memory, which only the reading would have touched: the cancelled read would
// go on for about as long as a good part of the read.
void dropCancelledPicture(TwImage* image)
{
    if (!image->create(0, 0, 1, 0, 0, 0, -1))
        image->releasePixels();
}

// The display picture's rows from firstRow to the end become transparent black, as clearRowsFrom;
// a cancelled read leaves a null display picture.
void clearDisplayRowsFrom(QImage* picture, int firstRow)
{
    for (int y = std::max(firstRow, 0); y < picture->height(); ++y)
        std::memset(picture->scanLine(y), 0, size_t(picture->width()) * 4);
}

// Whether every pixel of an 8-bit row is opaque.
bool rowIsOpaque(const uchar* row, int width)
{
    // Pixels ANDed together eight at a time in four independent chains, then the rest.
    quint64 a = ~quint64(0), b = a, c = a, d = a;
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        quint64 v[4];
        std::memcpy(v, row + size_t(x) * 4, sizeof(v));
        a &= v[0];
        b &= v[1];
        c &= v[2];
        d &= v[3];
    }
    a &= b & c & d;
    quint32 all = quint32(a) & quint32(a >> 32);
    for (; x < width; ++x) {
        quint32 pixel;
        std::memcpy(&pixel, row + size_t(x) * 4, 4);
        all &= pixel;
    }
    const quint32 alpha = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? all >> 24 : all & 0xFFu;
    return alpha == 255;
}

// Converts one image row to the encoder's layout, composited over black (the file has no alpha).
void loadRow(TwImage* image, int y, JOCTET* row)
{
    const int width = image->width();
    const int bpc = image->bytesPerChannel();
    for (int x = 0; x < width; x += 256) {
        const int n = std::min(256, width - x);
        JOCTET* d = row + size_t(x) * pixelBytes;
        const void* run = image->pixelPointer(x, y, false);
        if (bpc == 1) {
            const auto* s = static_cast<const uchar*>(run);
            for (int i = 0; i < n; ++i, s += 4, d += pixelBytes) {
                const unsigned a = s[3];
                if (a == 255) {
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                } else {
                    d[0] = static_cast<JOCTET>(s[0] * a / 255);
                    d[1] = static_cast<JOCTET>(s[1] * a / 255);
                    d[2] = static_cast<JOCTET>(s[2] * a / 255);
                }
            }
        } else if (bpc == 2) {
            const auto* s = static_cast<const quint16*>(run);
            for (int i = 0; i < n; ++i, s += 4, d += pixelBytes) {
                const quint32 a = s[3];
                d[0] = static_cast<JOCTET>((quint32(s[0]) * a / 65535) >> 8);
                d[1] = static_cast<JOCTET>((quint32(s[1]) * a / 65535) >> 8);
                d[2] = static_cast<JOCTET>((quint32(s[2]) * a / 65535) >> 8);
            }
        } else {
            const auto* s = static_cast<const float*>(run);
            for (int i = 0; i < n; ++i, s += 4, d += pixelBytes) {
                d[0] = floatToByteGamma(s[0] * s[3]);
                d[1] = floatToByteGamma(s[1] * s[3]);
                d[2] = floatToByteGamma(s[2] * s[3]);
            }
        }
    }
}

void writeIccProfile(j_compress_ptr cinfo, const QByteArray& profile)
{
    const qint64 size = profile.size();
    const qint64 count = (size + TwImageReaderWriterJpeg::iccChunkSize - 1) / TwImageReaderWriterJpeg::iccChunkSize;
    if (count > maxIccChunks) {
        qCWarning(lcImage, "JPEG: ICC profile of %lld bytes does not fit into %d APP2 markers; not embedded",
                 static_cast<long long>(size), maxIccChunks);
        return;
    }
    JOCTET chunk[iccHeaderSize + TwImageReaderWriterJpeg::iccChunkSize];
    std::memcpy(chunk, iccIdentifier, sizeof(iccIdentifier));
    for (qint64 i = 0; i < count; ++i) {
        const qint64 offset = i * TwImageReaderWriterJpeg::iccChunkSize;
        const int n = static_cast<int>(std::min<qint64>(TwImageReaderWriterJpeg::iccChunkSize, size - offset));
        chunk[12] = static_cast<JOCTET>(i + 1);
        chunk[13] = static_cast<JOCTET>(count);
        std::memcpy(chunk + iccHeaderSize, profile.constData() + offset, size_t(n));
        jpeg_write_marker(cinfo, markerIcc, chunk, static_cast<unsigned>(iccHeaderSize + n));
    }
}

} // namespace

TwImageReaderWriterJpeg::TwImageReaderWriterJpeg(TwImage* image, int quality, bool subsampling)
    : TwImageReaderWriter(image)
    , m_quality(quality)
    , m_subsampling(subsampling)
{
}

QString TwImageReaderWriterJpeg::formatName() const
{
    return QStringLiteral("JPEG");
}

QStringList TwImageReaderWriterJpeg::suffixes()
{
    return {QStringLiteral("jpg"), QStringLiteral("jpeg")};
}

void TwImageReaderWriterJpeg::setScaleDenominator(int denominator)
{
    m_scaleDenominator = (denominator == 2 || denominator == 4 || denominator == 8) ? denominator : 1;
}

int TwImageReaderWriterJpeg::scaleDenominatorFor(const QSize& region, const QSize& target, int factor)
{
    if (target.width() < 1 || target.height() < 1 || region.width() < 1 || region.height() < 1)
        return 1;
    factor = std::max(factor, 1);
    int denominator = 1;
    for (int d : {2, 4, 8}) {
        if (qint64(region.width()) >= qint64(target.width()) * d * factor
            && qint64(region.height()) >= qint64(target.height()) * d * factor)
            denominator = d;
    }
    return denominator;
}

QSize TwImageReaderWriterJpeg::pictureSize(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QSize();
    return pictureSize(&file);
}

QSize TwImageReaderWriterJpeg::pictureSize(QIODevice* device)
{
    // The start of image and the first marker, before the library (which would warn) sees it.
    if (!device || !device->peek(3).startsWith(QByteArray("\xFF\xD8\xFF", 3)))
        return QSize();
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    Source source;
    setUpErrors(reinterpret_cast<j_common_ptr>(&cinfo), &errors);
    startSource(&source, device);
    // No C++ object with a destructor may be alive across the library calls below.
    volatile int width = 0;
    volatile int height = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return QSize();
    }
    jpeg_create_decompress(&cinfo);
    cinfo.src = &source.pub;
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.out_color_space == JCS_RGB) {
        width = static_cast<int>(cinfo.image_width);
        height = static_cast<int>(cinfo.image_height);
    }
    jpeg_destroy_decompress(&cinfo);
    return width > 0 && height > 0 ? QSize(width, height) : QSize();
}

int TwImageReaderWriterJpeg::effectiveQuality(int constructorQuality, int optionQuality)
{
    int q = constructorQuality < 0 ? 75 : std::min(constructorQuality, 100);
    if (optionQuality >= 1 && optionQuality <= 100)
        q = optionQuality;
    return q;
}

bool TwImageReaderWriterJpeg::effectiveSubsampling(int constructorQuality, bool subsampling)
{
    return subsampling && constructorQuality < 90;
}

void TwImageReaderWriterJpeg::setBandSink(int bandRows, BandSink sink)
{
    m_bandRows = std::max(rowsPerBatch, (bandRows + rowsPerBatch - 1) / rowsPerBatch * rowsPerBatch);
    m_bandSink = std::move(sink);
}

bool TwImageReaderWriterJpeg::deliverBand(int firstRow, int rows)
{
    try {
        if (m_bandSink(m_band.get(), firstRow, rows))
            return true;
        setErrorString(QStringLiteral("Reading was stopped at row %1").arg(firstRow));
    } catch (const std::exception& error) {
        setErrorString(QStringLiteral("Reading was stopped at row %1: %2").arg(firstRow).arg(QString::fromLocal8Bit(error.what())));
    }
    return false;
}

bool TwImageReaderWriterJpeg::read(QIODevice* device, TwProgress* progress)
{
    TwImage* target = image();
    if (!device || !target)
        return false;

    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    Source source;
    jpeg_progress_mgr scanMonitor;
    setUpErrors(reinterpret_cast<j_common_ptr>(&cinfo), &errors);
    startSource(&source, device);
    std::memset(&scanMonitor, 0, sizeof(scanMonitor));
    scanMonitor.progress_monitor = limitScans;

    // Between the jump point and the end, no C++ object with a destructor may be alive while a
    // library call runs: the jump skips destructors. Row memory comes from the library's pools.
    // The band locked at the moment of a library error or warning is unlocked on the way out, and
    // the rows from the batch being decoded then on are cleared: the library may have filled
    // some of them with made-up data.
    volatile int lockedRow = -1;
    volatile int rowsDone = -1;  // rows in the picture so far; -1 before it is created
    // Into the display picture: its 32-bit words are 0xAARRGGBB in host byte order.
    QImage* const display = m_displayTarget;
    // By bands: the image gets the metadata, the rows go through m_band to the sink.
    const bool banded = !display && m_bandSink;
    if (setjmp(errors.jump)) {
        m_band.reset();
        if (lockedRow >= 0) {
            target->unlockRow(lockedRow);
            target->releaseMemory();
        }
        // The progress monitor stops a cancelled read while the scans are read ahead of the rows.
        const bool byCancel = isCancelled(progress);
        if (rowsDone >= 0 && display && byCancel)
            *display = QImage();
        else if (rowsDone >= 0 && display)
            clearDisplayRowsFrom(display, rowsDone);
        else if (rowsDone >= 0 && !banded && byCancel)
            dropCancelledPicture(target);
        else if (rowsDone >= 0 && !banded)
            clearRowsFrom(target, rowsDone);
        jpeg_destroy_decompress(&cinfo);
        setErrorString(QString::fromLocal8Bit(errors.message));
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.src = &source.pub;
    cinfo.progress = &scanMonitor;
    jpeg_save_markers(&cinfo, markerExif, 0xFFFF);
    jpeg_save_markers(&cinfo, markerIcc, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);

    if (cinfo.out_color_space != JCS_RGB) {
        const int components = cinfo.num_components;
        jpeg_destroy_decompress(&cinfo);
        setErrorString(QStringLiteral("JPEG files with %1 colour components (greyscale, CMYK) are not supported")
                           .arg(components));
        qCWarning(lcImage, "JPEG: %s", qPrintable(errorString()));
        return false;
    }
#if TW_JPEG_RGBA
    cinfo.out_color_space = !display ? JCS_EXT_RGBA : Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
#endif
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(m_scaleDenominator);
    jpeg_calc_output_dimensions(&cinfo);
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    if (!checkImageSize(width, height, 1)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // The coefficient buffers of a progressive or multi-scan file grow with the picture; bound
    // them by what a picture of this size may legitimately need (6 bytes a pixel at 4:4:4).
    // The stored size counts, not the decoded one: a reduced decode keeps the whole coefficients.
    cinfo.mem->max_memory_to_use =
        static_cast<long>(qint64(cinfo.image_width) * cinfo.image_height * 8 + (qint64(64) << 20));

    if (display) {
        // Filled in place when it fits and nobody else holds it: scanLine would copy a shared one.
        if (display->size() != QSize(width, height) || display->format() != QImage::Format_ARGB32
            || !display->isDetached())
            *display = QImage(width, height, QImage::Format_ARGB32);
        // The image keeps the metadata only.
        if (!target->create(0, 0, 1, 0, 0, 0, -1))
            *display = QImage();
    }
    if (banded) {
        const int bandHeight = std::min(m_bandRows, height);
        if (target->create(0, 0, 1, 0, 0, 0, -1))
            m_band.reset(new TwImage(width, bandHeight, 1, 0, 0, 0, -1));
        if (m_band && m_band->isEmpty())
            m_band.reset();
    }
    if (banded ? !m_band
               : display ? display->isNull()
                         : !target->create(width, height, 1, 0, 0, 0, -1) || target->isEmpty()) {
        jpeg_destroy_decompress(&cinfo);
        setErrorString(QStringLiteral("Not enough memory for a picture of %1 x %2 pixels").arg(width).arg(height));
        qCWarning(lcImage, "JPEG: %s", qPrintable(errorString()));
        return false;
    }
    rowsDone = 0;
    if (progress)
        progress->setMaximum(height);
    errors.progress = progress;
    errors.inputPass = true;
    jpeg_start_decompress(&cinfo);
    errors.inputPass = false;

    // A plain image or the display picture takes the decoded rows straight into its memory; a
    // tiled one through a buffer, in runs of 256 pixels.
    const bool direct = TW_JPEG_RGBA && (display || banded || !target->isTiled());
    JSAMPARRAY buffer = direct ? nullptr
                               : (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                            static_cast<JDIMENSION>(width) * pixelBytes,
                                                            rowsPerBatch);
    JSAMPROW imageRows[rowsPerBatch];
    bool cancelled = false;
    bool stopped = false;
    int lastRow = -1;
    int bandStart = 0;  // the first row of the band being filled
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        if (progress)
            progress->setValue(std::max(lastRow, 0));
        if (isCancelled(progress)) {
            cancelled = true;
            break;
        }
        if (y % 256 == 0 && !display && !banded) {
            target->lockRow(y);
            lockedRow = y;
        }
        const int wanted = banded ? std::min({rowsPerBatch, height - y, bandStart + m_bandRows - y})
                                  : std::min({rowsPerBatch, height - y, 256 - (y % 256)});
        if (direct) {
            for (int i = 0; i < wanted; ++i)
                imageRows[i] = display  ? display->scanLine(y + i)
                               : banded ? m_band->pixelPointer(0, y + i - bandStart, true)
                                        : target->pixelPointer(0, y + i, true);
        }
        const int got = static_cast<int>(
            jpeg_read_scanlines(&cinfo, direct ? imageRows : buffer, static_cast<JDIMENSION>(wanted)));
        for (int i = 0; i < got; ++i) {
            const int row = y + i;
            if (!direct && display)
                storeDisplayRow(display, row, buffer[i]);
            else if (!direct)
                storeRow(banded ? m_band.get() : target, banded ? row - bandStart : row, buffer[i]);
            if (row % 256 == 255 && !display && !banded) {
                target->unlockRow(row);
                target->releaseMemory();
                lockedRow = -1;
            }
            lastRow = row;
        }
        rowsDone = y + got;
        if (banded && (rowsDone - bandStart == m_bandRows || rowsDone == height)) {
            if (!deliverBand(bandStart, rowsDone - bandStart)) {
                stopped = true;
                break;
            }
            bandStart = rowsDone;
        }
    }
    if (lockedRow >= 0) {
        target->unlockRow(lockedRow);
        target->releaseMemory();
        lockedRow = -1;
    }

    readMarkers(target, cinfo.marker_list);

    m_band.reset();
    if (stopped) {
        jpeg_destroy_decompress(&cinfo);
        qCWarning(lcImage, "JPEG: %s", qPrintable(errorString()));
        return false;
    }
    if (cancelled) {
        if (display)
            *display = QImage();
        else if (!banded)
            dropCancelledPicture(target);
        jpeg_destroy_decompress(&cinfo);
        setErrorString(QStringLiteral("Reading was cancelled"));
        qCWarning(lcImage, "JPEG: %s", qPrintable(errorString()));
        return false;
    }
    if (progress)
        progress->setValue(height);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);

    if (target->iccProfile().isEmpty())
        target->assignAdobeRgbProfile();
    return true;
}

bool TwImageReaderWriterJpeg::write(QIODevice* device, TwProgress* progress)
{
    TwImage* source = image();
    if (!device || !source)
        return false;
    const int width = source->width();
    const int height = source->height();
    const int bpc = source->bytesPerChannel();
    if (source->isEmpty() || width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION
        || height > JPEG_MAX_DIMENSION || (bpc != 1 && bpc != 2 && bpc != 4)) {
        setErrorString(QStringLiteral("A picture of %1 x %2 pixels cannot be written as JPEG").arg(width).arg(height));
        qCWarning(lcImage, "JPEG: %s", qPrintable(errorString()));
        return false;
    }
    if (progress)
        progress->setMaximum(height);

    const bool subsample = effectiveSubsampling(m_quality, source->option("subsampling", m_subsampling).toBool());
    const int quality = effectiveQuality(m_quality, source->option("quality", 0).toInt());
    const int dpi = source->option("dpi", 96).toInt();
    const bool progressive = source->option("progressive", false).toBool();
    const QByteArray profile = source->iccProfile();

    jpeg_compress_struct cinfo;
    ErrorManager errors;
    Destination destination;
    setUpErrors(reinterpret_cast<j_common_ptr>(&cinfo), &errors);
    std::memset(&destination.pub, 0, sizeof(destination.pub));
    destination.device = device;
    destination.pub.init_destination = initDestination;
    destination.pub.empty_output_buffer = emptyOutputBuffer;
    destination.pub.term_destination = termDestination;

    // As in read: no C++ object with a destructor comes to life after the jump point.
    volatile int lockedRow = -1;
    if (setjmp(errors.jump)) {
        if (lockedRow >= 0) {
            source->unlockRow(lockedRow);
            source->releaseMemory();
        }
        jpeg_destroy_compress(&cinfo);
        setErrorString(QString::fromLocal8Bit(errors.message));
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &destination.pub;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = pixelBytes;
#if TW_JPEG_RGBA
    cinfo.in_color_space = JCS_EXT_RGBX;
#else
    cinfo.in_color_space = JCS_RGB;
#endif
    jpeg_set_defaults(&cinfo);
    cinfo.smoothing_factor = 0;
    if (!subsample) {
        for (int c = 0; c < cinfo.num_components; ++c) {
            cinfo.comp_info[c].h_samp_factor = 1;
            cinfo.comp_info[c].v_samp_factor = 1;
        }
    }
    cinfo.density_unit = 1;
    cinfo.X_density = static_cast<UINT16>(std::clamp(dpi, 1, 65535));
    cinfo.Y_density = cinfo.X_density;
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (!profile.isEmpty())
        writeIccProfile(&cinfo, profile);

    JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 static_cast<JDIMENSION>(width) * pixelBytes, rowsPerBatch);
    JSAMPROW batchRows[rowsPerBatch];
    const bool direct = TW_JPEG_RGBA && bpc == 1 && !source->isTiled();
    bool cancelled = false;
    int y = 0;
    while (y < height) {
        if (progress)
            progress->setValue(std::max(y - 1, 0));
        if (isCancelled(progress)) {
            cancelled = true;
            break;
        }
        const int batch = std::min({rowsPerBatch, height - y, 256 - (y % 256)});
        if (y % 256 == 0) {
            source->lockRow(y);
            lockedRow = y;
        }
        // An opaque 8-bit row of a plain image goes to the encoder as it is (the encoder skips
        // the fourth byte); any other row is composited over black into the buffer first.
        for (int i = 0; i < batch; ++i) {
            uchar* row = direct ? source->pixelPointer(0, y + i, false) : nullptr;
            if (row && rowIsOpaque(row, width)) {
                batchRows[i] = row;
            } else {
                loadRow(source, y + i, rows[i]);
                batchRows[i] = rows[i];
            }
        }
        jpeg_write_scanlines(&cinfo, batchRows, static_cast<JDIMENSION>(batch));
        const int last = y + batch - 1;
        if (last % 256 == 255 || last == height - 1) {
            source->unlockRow(last);
            source->releaseMemory();
            lockedRow = -1;
        }
        y += batch;
    }
    if (lockedRow >= 0) {
        // Cancelled inside a band.
        source->unlockRow(lockedRow);
        source->releaseMemory();
        lockedRow = -1;
    }
    if (cancelled) {
        jpeg_destroy_compress(&cinfo);
        setErrorString(QStringLiteral("Writing was cancelled"));
        qCWarning(lcImage, "JPEG: %s", qPrintable(errorString()));
        return false;
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// --- Row by row --------------------------------------------------------------------------------

struct TwJpegRowReader::Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    Source source;
    jpeg_progress_mgr scanMonitor;
    QFile file;
    bool created = false;
    bool failed = false;
    QString error;
    int width = 0;
    int height = 0;
    JSAMPARRAY rows = nullptr;  // a batch of decoded rows, from the library's pool
    int batchTop = 0;           // the first row in rows
    int batchRows = 0;          // rows decoded into rows

    ~Decoder()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }

    void fail(const QString& text)
    {
        failed = true;
        error = text;
        if (created)
            jpeg_destroy_decompress(&cinfo);
        created = false;
    }
};

TwJpegRowReader::TwJpegRowReader() = default;
TwJpegRowReader::~TwJpegRowReader() = default;

bool TwJpegRowReader::open(const QString& fileName, int denominator, TwImage* metadata)
{
    d = std::make_unique<Decoder>();
    Decoder* const s = d.get();
    s->file.setFileName(fileName);
    if (!s->file.open(QIODevice::ReadOnly)) {
        s->fail(s->file.errorString());
        return false;
    }
#if !TW_JPEG_RGBA
    s->fail(QStringLiteral("Decoding row by row needs libjpeg-turbo's RGBA output"));
    return false;
#else
    setUpErrors(reinterpret_cast<j_common_ptr>(&s->cinfo), &s->errors);
    startSource(&s->source, &s->file);
    std::memset(&s->scanMonitor, 0, sizeof(s->scanMonitor));
    s->scanMonitor.progress_monitor = limitScans;
    // No C++ object with a destructor is alive here while a library call runs.
    if (setjmp(s->errors.jump)) {
        s->fail(QString::fromLocal8Bit(s->errors.message));
        return false;
    }
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    s->cinfo.src = &s->source.pub;
    s->cinfo.progress = &s->scanMonitor;
    jpeg_save_markers(&s->cinfo, markerExif, 0xFFFF);
    jpeg_save_markers(&s->cinfo, markerIcc, 0xFFFF);
    jpeg_read_header(&s->cinfo, TRUE);
    if (s->cinfo.out_color_space != JCS_RGB) {
        s->fail(QStringLiteral("JPEG files with %1 colour components (greyscale, CMYK) are not supported")
                    .arg(s->cinfo.num_components));
        return false;
    }
    s->cinfo.out_color_space = JCS_EXT_RGBA;
    s->cinfo.scale_num = 1;
    s->cinfo.scale_denom = static_cast<unsigned>(denominator == 2 || denominator == 4 || denominator == 8 ? denominator : 1);
    jpeg_calc_output_dimensions(&s->cinfo);
    s->width = static_cast<int>(s->cinfo.output_width);
    s->height = static_cast<int>(s->cinfo.output_height);
    if (!TwImage::isSizeAllowed(s->width, s->height, 1)) {
        s->fail(QStringLiteral("The picture of %1 x %2 pixels is too large").arg(s->width).arg(s->height));
        return false;
    }
    s->cinfo.mem->max_memory_to_use =
        static_cast<long>(qint64(s->cinfo.image_width) * s->cinfo.image_height * 8 + (qint64(64) << 20));
    if (metadata) {
        readMarkers(metadata, s->cinfo.marker_list);
        if (metadata->iccProfile().isEmpty())
            metadata->assignAdobeRgbProfile();
    }
    s->rows = (*s->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s->cinfo), JPOOL_IMAGE,
                                            static_cast<JDIMENSION>(s->width) * 4, rowsPerBatch);
    jpeg_start_decompress(&s->cinfo);
    return true;
#endif
}

int TwJpegRowReader::width() const
{
    return d ? d->width : 0;
}

int TwJpegRowReader::height() const
{
    return d ? d->height : 0;
}

bool TwJpegRowReader::hasFailed() const
{
    return !d || d->failed;
}

QString TwJpegRowReader::errorString() const
{
    return d ? d->error : QStringLiteral("No file is open");
}

const uchar* TwJpegRowReader::row(int y)
{
    Decoder* const s = d.get();
    if (!s || s->failed)
        return nullptr;
    if (y >= s->batchTop && y < s->batchTop + s->batchRows)
        return s->rows[y - s->batchTop];
    if (y < s->batchTop + s->batchRows || y < 0 || y >= s->height) {
        s->fail(QStringLiteral("Row %1 was asked for out of order").arg(y));
        return nullptr;
    }
    if (setjmp(s->errors.jump)) {
        s->fail(QString::fromLocal8Bit(s->errors.message));
        return nullptr;
    }
    while (y >= s->batchTop + s->batchRows) {
        s->batchTop = static_cast<int>(s->cinfo.output_scanline);
        s->batchRows = 0;
        // The library may give fewer rows than asked for (one at a time without subsampling).
        const int wanted = std::min(rowsPerBatch, s->height - s->batchTop);
        while (s->batchRows < wanted) {
            const int got = static_cast<int>(jpeg_read_scanlines(&s->cinfo, s->rows + s->batchRows,
                                                                 static_cast<JDIMENSION>(wanted - s->batchRows)));
            if (got <= 0) {
                s->fail(QStringLiteral("The JPEG decoder gave no rows at row %1").arg(s->batchTop + s->batchRows));
                return nullptr;
            }
            s->batchRows += got;
        }
    }
    return s->rows[y - s->batchTop];
}

bool TwJpegRowReader::finish()
{
    Decoder* const s = d.get();
    if (!s || s->failed)
        return false;
    if (s->height > 0 && !row(s->height - 1))
        return false;
    if (setjmp(s->errors.jump)) {
        s->fail(QString::fromLocal8Bit(s->errors.message));
        return false;
    }
    jpeg_finish_decompress(&s->cinfo);
    return true;
}

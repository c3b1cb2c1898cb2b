/*
 * Moves pictures between a TwImage and PNG data row by row, with a QIODevice as libpng's input and
 * output. read and write take the same course: create the libpng structures, set a jump point for
 * library errors, settle the pixel layout, then loop over the rows in bands of 256 that are locked
 * and released in turn. Small callbacks connect libpng to the device, the log and an error text on
 * the caller's stack. Because libpng reports errors by jumping, the row buffer and the locked band
 * are tracked in volatile locals from which the jump point cleans up.
 */
#include "spindora/image/TwImageReaderWriterPng.h"

#include "spindora/core/TwProgress.h"
#include "spindora/image/ImageLogging.h"
#include "spindora/image/TwImage.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>

#include <png.h>

namespace {

// The library's last error message, kept for the error string.
struct ErrorText {
    // A plain array needs no destructor, so it can be filled right before a jump; longer messages
    // are cut at 199 characters.
    char text[200];
};

// libpng requires that an error handler does not return, so this one ends by jumping to the setjmp
// point of read or write. The message is copied first because the jump point turns it into the
// error string only after it has destroyed the png structure.
void reportError(png_structp png, png_const_charp message)
{
    qCWarning(lcImage, "PNG Error: %s", message);
    if (auto* error = static_cast<ErrorText*>(png_get_error_ptr(png))) {
        std::strncpy(error->text, message ? message : "", sizeof(error->text) - 1);
        // strncpy writes no terminator when the message fills all the bytes it may copy, so the
        // last byte is set by hand.
        error->text[sizeof(error->text) - 1] = 0;
    }
    png_longjmp(png, 1);
}

void reportWarning(png_structp, png_const_charp message)
{
    qCWarning(lcImage, "PNG warning: %s", message);
}

// A device may deliver fewer bytes than asked for, while libpng counts on the full length; the
// loop therefore asks again until nothing is missing.
void readFromDevice(png_structp png, png_bytep data, png_size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    while (length > 0) {
        const qint64 n = device->read(reinterpret_cast<char*>(data),
                                      static_cast<qint64>(std::min<png_size_t>(length, 1u << 30)));
        // Both the end of the data (0) and a device error (-1) end here. png_error does not
        // return, so the pointer and the length below are only ever moved by a positive count.
        if (n <= 0)
            png_error(png, "Read Error");
        data += n;
        length -= static_cast<png_size_t>(n);
    }
}

// There is no retry as in readFromDevice: a write that takes only part of the bytes counts as an
// error, just like -1, and png_error jumps to the cleanup in write.
void writeToDevice(png_structp png, png_bytep data, png_size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (device->write(reinterpret_cast<const char*>(data), static_cast<qint64>(length))
        != static_cast<qint64>(length))
        png_error(png, "Write Error");
}

// Has to exist although it does nothing: given no flush function, libpng falls back on its stdio
// one, which would treat the QIODevice pointer as a FILE.
void flushDevice(png_structp) {}

// The profile of the file's iCCP chunk; empty without one.
QByteArray iccProfile(png_structp png, png_infop info)
{
    png_charp name = nullptr;
    int compression = 0;
    png_bytep data = nullptr;
    png_uint_32 length = 0;
    // The bytes belong to the info structure, so they are copied, and this must run before that
    // structure is destroyed. The upper bound on the length keeps the cast to int from going
    // negative.
    if (png_get_iCCP(png, info, &name, &compression, &data, &length) == PNG_INFO_iCCP && data
        && length > 0 && length <= 0x7fffffffu)
        return QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(length));
    return QByteArray();
}

// Copies a row between the image and a buffer of width RGBA pixels at the image's channel depth,
// in runs of 256 pixels (a tiled image keeps a pixel address valid for one run only).
void copyRow(TwImage* image, int y, png_bytep row, bool toImage)
{
    const int width = image->width();
    const size_t pixel = size_t(4) * size_t(image->bytesPerChannel());
    // A row of 600 pixels goes in runs of 256, 256 and 88. Both callers keep the band of row y
    // locked around the call.
    for (int x = 0; x < width; x += 256) {
        const size_t bytes = size_t(std::min(256, width - x)) * pixel;
        auto* p = static_cast<uchar*>(image->pixelPointer(x, y, toImage));
        if (toImage)
            std::memcpy(p, row + size_t(x) * pixel, bytes);
        else
            std::memcpy(row + size_t(x) * pixel, p, bytes);
    }
}

// Clamps where a plain cast would overflow: 1.0 arrives as 65536, one more than a sample can hold,
// and becomes 65535, while 0.5 arrives as 32768 and stays that.
quint16 floatToPngSample(double t)
{
    if (!(t > 0))  // also NaN
        return 0;
    if (t >= 65535)
        return 65535;
    return static_cast<quint16>(std::floor(t));
}

// A float image row as 16-bit samples in host order: colour gamma-encoded with 1/2.2, alpha linear.
void floatRowToSamples(TwImage* image, int y, quint16* row)
{
    const double exponent = 1.0f / 2.2f;
    const int width = image->width();
    for (int x = 0; x < width; x += 256) {
        const int n = std::min(256, width - x);
        const auto* s = reinterpret_cast<const float*>(image->pixelPointer(x, y, false));
        quint16* d = row + size_t(x) * 4;
        for (int i = 0; i < n; ++i, s += 4, d += 4) {
            // The test sends negative colours and NaN to 0 before pow sees them. A linear 0.5
            // becomes about 0.73 and so a sample near 47800, whereas an alpha of 0.5 is stored as
            // 32768.
            for (int c = 0; c < 3; ++c)
                d[c] = floatToPngSample(s[c] > 0 ? std::pow(double(s[c]), exponent) * 65536.0 : 0.0);
            d[3] = floatToPngSample(double(s[3]) * 65536.0);
        }
    }
}

} // namespace

TwImageReaderWriterPng::TwImageReaderWriterPng(TwImage* image)
    : TwImageReaderWriter(image)
{
}

QString TwImageReaderWriterPng::formatName() const
{
    return QStringLiteral("PNG");
}

QStringList TwImageReaderWriterPng::suffixes()
{
    return {QStringLiteral("png")};
}

// Builds the name in one pass: a run of unusable characters adds a single space, and only after a
// usable one, so leading and doubled spaces never arise. For instance "sRGB", a space, a long
// dash, a space and "v2" gives "sRGB v2".
QByteArray TwImageReaderWriterPng::iccProfileName(const QString& description)
{
    QByteArray name;
    for (const QChar c : description) {
        const ushort u = c.unicode();
        const bool printable = (u > 32 && u <= 126) || (u >= 161 && u <= 255);
        if (printable)
            name += static_cast<char>(u);
        else if (!name.isEmpty() && !name.endsWith(' '))
            name += ' ';
        // 79 bytes is the longest chunk name PNG allows; the rest of a long description is not
        // looked at.
        if (name.size() >= 79)
            break;
    }
    name = name.left(79);
    // The loop can end just after adding a space, so the end is trimmed last.
    while (name.endsWith(' '))
        name.chop(1);
    return name.isEmpty() ? QByteArrayLiteral("ICC Profile") : name;
}

// Decodes straight into the picture's memory where its rows are contiguous and through a row
// buffer where it is tiled. The exits before the row loop destroy the libpng structures
// themselves, since only library errors pass through the jump point.
bool TwImageReaderWriterPng::read(QIODevice* device, TwProgress* progress)
{
    TwImage* target = image();
    if (!device || !target)
        return false;

    ErrorText error = {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, reportError, reportWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }

    // Below, everything that can end in a library error holds no C++ object with a destructor
    // (the jump skips destructors); the profile is declared before the jump point.
    QByteArray profile;
    // Both variables change after setjmp and are read after the jump; without volatile their
    // values would be indeterminate there.
    png_bytep volatile row = nullptr;
    volatile int lockedRow = -1;
    // Reached a second time through reportError. The band is unlocked only if one is held at that
    // moment, and the buffer may still be null, which png_free accepts.
    if (setjmp(png_jmpbuf(png))) {
        if (lockedRow >= 0) {
            target->unlockRow(lockedRow);
            target->releaseMemory();
        }
        png_free(png, row);
        png_destroy_read_struct(&png, &info, nullptr);
        setErrorString(QString::fromLatin1(error.text));
        return false;
    }
    png_set_read_fn(png, device, readFromDevice);
    png_read_info(png, info);

    png_uint_32 pngWidth = 0;
    png_uint_32 pngHeight = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &pngWidth, &pngHeight, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    // Only the header chunks have been read so far and the picture is untouched, so a refused
    // colour type leaves it as it was.
    if (colorType != PNG_COLOR_TYPE_RGB && colorType != PNG_COLOR_TYPE_PALETTE
        && colorType != PNG_COLOR_TYPE_RGB_ALPHA) {
        png_destroy_read_struct(&png, &info, nullptr);
        setErrorString(QStringLiteral("Greyscale PNG files are not supported"));
        qCWarning(lcImage, "PNG: %s", qPrintable(errorString()));
        return false;
    }
    // Samples of fewer than 8 bits, as in small palettes, are expanded to 8, so only a bit depth
    // of 16 needs two bytes per channel.
    if (!checkImageSize(pngWidth, pngHeight, bitDepth == 16 ? 2 : 1)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const int width = static_cast<int>(pngWidth);
    const int height = static_cast<int>(pngHeight);
    const int bytesPerChannel = bitDepth == 16 ? 2 : 1;

    // Every row arrives as RGBA at the image's channel depth and byte order, ready to copy.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    // Alpha comes from one of three places: a tRNS chunk turned into a channel, the file's own
    // alpha channel, or an opaque filler placed after the blue sample.
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (transparency)
        png_set_tRNS_to_alpha(png);
    else if (colorType != PNG_COLOR_TYPE_RGB_ALPHA)
        png_set_filler(png, bytesPerChannel == 2 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    if (bytesPerChannel == 2)
        png_set_swap(png);
#endif
    // libpng puts the seven passes of an interlaced file together in our rows.
    const int passes = png_set_interlace_handling(png);
    // Makes the transformations requested above take effect, so it must follow them all and come
    // before the row size is asked for.
    png_read_update_info(png, info);
    const png_size_t rowBytes = png_get_rowbytes(png, info);
    // libpng writes rowBytes bytes into memory sized for RGBA pixels, so any other layout must be
    // refused before the first row. A 16-bit row of 100 pixels has to be 800 bytes long.
    if (rowBytes != png_size_t(width) * 4 * png_size_t(bytesPerChannel)) {
        png_destroy_read_struct(&png, &info, nullptr);
        setErrorString(QStringLiteral("Unexpected PNG row layout"));
        qCWarning(lcImage, "PNG: %s", qPrintable(errorString()));
        return false;
    }

    profile = iccProfile(png, info);
    if (!target->create(width, height, bytesPerChannel, 0, 0, 0, 0, progress) || target->isEmpty()) {
        png_destroy_read_struct(&png, &info, nullptr);
        setErrorString(isCancelled(progress)
                           ? QStringLiteral("Reading was cancelled")
                           : QStringLiteral("Not enough memory for a picture of %1 x %2 pixels").arg(width).arg(height));
        qCWarning(lcImage, "PNG: %s", qPrintable(errorString()));
        return false;
    }
    target->setIccProfile(profile);  // after create, which clears it

    const bool direct = !target->isTiled();
    if (!direct)
        row = static_cast<png_bytep>(png_malloc(png, rowBytes));
    // An interlaced file counts its rows once for each of the seven passes: 100 rows give a
    // maximum of 700.
    if (progress)
        progress->setMaximum(static_cast<int>(std::min<qint64>(qint64(height) * passes, INT_MAX)));
    bool cancelled = false;
    for (int pass = 0; pass < passes && !cancelled; ++pass) {
        for (int y = 0; y < height; ++y) {
            if (progress)
                progress->setValue(pass * height + y);
            if (isCancelled(progress)) {
                cancelled = true;
                break;
            }
            // The macro describes the interlaced pattern only, so a file with a single pass must
            // not be tested with it.
            const bool inPass = passes == 1 || PNG_ROW_IN_INTERLACE_PASS(y, pass);
            if (!inPass) {
                // libpng counts rows by calls and needs one for each row of a pass, even where the
                // pass holds no pixels of that row; the null pointers say that nothing is wanted.
                png_read_row(png, nullptr, nullptr);
                continue;
            }
            // Interlace passes skip rows, so a band is locked at its first row of the pass.
            if (lockedRow >= 0 && lockedRow / 256 != y / 256) {
                target->unlockRow(lockedRow);
                target->releaseMemory();
                lockedRow = -1;
            }
            // lockedRow is set only once the lock is held, so that a library error in between
            // cannot unlock a band that was never locked.
            if (lockedRow < 0) {
                target->lockRow(y);
                lockedRow = y;
            }
            // A plain image takes the row straight into its memory; a tiled one through the
            // buffer. libpng fills in only the pixels of the current pass, so the buffer first
            // takes what the earlier passes left.
            if (direct) {
                png_read_row(png, target->pixelPointer(0, y, true), nullptr);
            } else {
                if (passes > 1)
                    copyRow(target, y, row, false);
                png_read_row(png, row, nullptr);
                copyRow(target, y, row, true);
            }
            // Releases the band as soon as its last row is done. The row given to unlockRow
            // differs from the locked one but lies in the same band.
            if (y % 256 == 255 || y == height - 1) {
                target->unlockRow(y);
                target->releaseMemory();
                lockedRow = -1;
            }
        }
        // A cancel, or a pass that does not contain the band's last row, leaves the loop with the
        // band still locked.
        if (lockedRow >= 0) {
            target->unlockRow(lockedRow);
            target->releaseMemory();
            lockedRow = -1;
        }
    }
    // Reads the chunks after the pixels, which can still raise a library error; no band is locked
    // by then. After a cancel the rest of the stream is of no interest.
    if (!cancelled)
        png_read_end(png, nullptr);
    png_free(png, row);
    row = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    if (cancelled) {
        setErrorString(QStringLiteral("Reading was cancelled"));
        qCWarning(lcImage, "PNG: %s", qPrintable(errorString()));
    }
    return !cancelled;
}

// Encodes from top to bottom without interlacing. The 16-bit samples are prepared in host order
// and swapped by libpng, because PNG stores them big-endian.
bool TwImageReaderWriterPng::write(QIODevice* device, TwProgress* progress)
{
    TwImage* source = image();
    if (!device || !source)
        return false;
    const int width = source->width();
    const int height = source->height();
    const int imageBytes = source->bytesPerChannel();
    if (source->isEmpty() || width <= 0 || height <= 0 || (imageBytes != 1 && imageBytes != 2 && imageBytes != 4)) {
        setErrorString(QStringLiteral("A picture of %1 x %2 pixels cannot be written as PNG").arg(width).arg(height));
        qCWarning(lcImage, "PNG: %s", qPrintable(errorString()));
        return false;
    }
    const int bytesPerChannel = std::min(imageBytes, 2);  // float pictures get 16-bit samples
    if (progress)
        progress->setMaximum(height);
    // Both byte arrays are made before the jump point, so their destructors still run when a
    // library error ends the writing.
    const QByteArray profile = source->iccProfile();
    const QByteArray profileName = iccProfileName(source->colorProfileDescription());

    ErrorText error = {};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, reportError, reportWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }

    // Below, everything that can end in a library error holds no C++ object with a destructor:
    // the jump skips destructors.
    png_bytep volatile row = nullptr;
    volatile int lockedRow = -1;
    if (setjmp(png_jmpbuf(png))) {
        if (lockedRow >= 0) {
            source->unlockRow(lockedRow);
            source->releaseMemory();
        }
        png_free(png, row);
        png_destroy_write_struct(&png, &info);
        setErrorString(QString::fromLatin1(error.text));
        return false;
    }
    // A profile that libpng finds inconsistent is left out with a warning instead of failing the
    // whole picture.
    png_set_benign_errors(png, 1);
    png_set_write_fn(png, device, writeToDevice, flushDevice);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 8 * bytesPerChannel, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!profile.isEmpty())
        png_set_iCCP(png, info, profileName.constData(), PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(profile.constData()),
                     static_cast<png_uint_32>(profile.size()));
    // The header chunks go out here, so the profile has to be set before this call; the byte swap
    // below concerns only the rows that follow.
    png_write_info(png, info);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    if (bytesPerChannel == 2)
        png_set_swap(png);
#endif

    const png_size_t rowBytes = png_size_t(width) * 4 * png_size_t(bytesPerChannel);
    // Allocated for a plain 8- or 16-bit picture too, although its rows bypass the buffer.
    row = static_cast<png_bytep>(png_malloc(png, rowBytes));
    bool cancelled = false;
    for (int y = 0; y < height; ++y) {
        if (progress)
            progress->setValue(y);
        if (isCancelled(progress)) {
            cancelled = true;
            break;
        }
        // Rows come in order without gaps, so bands start at multiples of 256: a picture of 600
        // rows is locked at 0, 256 and 512.
        if (y % 256 == 0) {
            source->lockRow(y);
            lockedRow = y;
        }
        // libpng copies the row before transforming it, so a plain image's row goes in as it is.
        png_const_bytep samples = row;
        if (imageBytes == 4)
            floatRowToSamples(source, y, reinterpret_cast<quint16*>(row));
        else if (source->isTiled())
            copyRow(source, y, row, false);
        else
            samples = source->pixelPointer(0, y, false);
        png_write_row(png, samples);
        if (y % 256 == 255 || y == height - 1) {
            source->unlockRow(y);
            source->releaseMemory();
            lockedRow = -1;
        }
    }
    // Needed after a cancel in the middle of a band; a completed loop has already unlocked the
    // last one.
    if (lockedRow >= 0) {
        source->unlockRow(lockedRow);
        source->releaseMemory();
        lockedRow = -1;
    }
    // Finishing the file is possible only when all the rows have been written; a cancelled file
    // stays incomplete.
    if (!cancelled)
        png_write_end(png, info);
    png_free(png, row);
    row = nullptr;
    png_destroy_write_struct(&png, &info);
    if (cancelled) {
        setErrorString(QStringLiteral("Writing was cancelled"));
        qCWarning(lcImage, "PNG: %s", qPrintable(errorString()));
    }
    return !cancelled;
}

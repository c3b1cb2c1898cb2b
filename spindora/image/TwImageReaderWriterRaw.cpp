/*
 * Reads and writes pictures as bare rows of samples, one row at a time through a buffer with room
 * for four samples a pixel. For reading, readHeader checks the size options against the device
 * size, creates the image and prepares the buffer; read then locks bands of 256 rows and lets
 * readRows fill them, so readRows depends on a successful readHeader. Writing runs the steps the
 * other way round with a buffer of its own: copy out of the image, invert or drop alpha, swap
 * bytes, write. Samples are in the host's byte order whenever channels are converted.
 */
#include "spindora/image/TwImageReaderWriterRaw.h"

#include "spindora/core/TwProgress.h"
#include "spindora/image/ImageLogging.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwTiledImage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QIODevice>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

// Reverses the bytes of count samples of 2 or 4 bytes; 1-byte samples stay.
void swapSamples(uchar* data, qint64 count, int bytesPerSample)
{
    if (bytesPerSample == 2) {
        for (qint64 i = 0; i < count; ++i, data += 2)
            std::swap(data[0], data[1]);
    } else if (bytesPerSample == 4) {
        for (qint64 i = 0; i < count; ++i, data += 4) {
            // Exchanging the outer and then the inner pair turns bytes 1 2 3 4 into 4 3 2 1.
            std::swap(data[0], data[3]);
            std::swap(data[1], data[2]);
        }
    }
}

// Whether the file's samples are in the other byte order than the host's: files are
// little-endian, or big-endian with the option "swap".
bool needsSwap(const TwImage* image)
{
    const bool bigEndianFile = image->option("swap").toBool();
    // The inequality acts as an exclusive or: a big-endian file on a little-endian host gives true
    // != false, so it is swapped; on a big-endian host it is not.
    return bigEndianFile != (Q_BYTE_ORDER == Q_BIG_ENDIAN);
}

// Copies a row between the image and a buffer in image layout, in runs of 256 pixels.
void copyRow(TwImage* image, int y, uchar* row, bool toImage)
{
    const int width = image->width();
    const size_t pixel = size_t(image->bytesPerPixel());
    for (int x = 0; x < width; x += 256) {
        const size_t bytes = size_t(std::min(256, width - x)) * pixel;
        // A pointer is used for one run only and fetched anew for the next, since the image's rows
        // need not be contiguous. A row of 600 pixels takes runs of 256, 256 and 88.
        uchar* p = image->pixelPointer(x, y, toImage);
        if (toImage)
            std::memcpy(p, row + size_t(x) * pixel, bytes);
        else
            std::memcpy(row + size_t(x) * pixel, p, bytes);
    }
}

} // namespace

TwImageReaderWriterRaw::TwImageReaderWriterRaw(TwImage* image)
    : TwImageReaderWriter(image)
{
}

TwImageReaderWriterRaw::~TwImageReaderWriterRaw()
{
    close();
}

QString TwImageReaderWriterRaw::formatName() const
{
    return QStringLiteral("RAW");
}

QStringList TwImageReaderWriterRaw::suffixes()
{
    return {QStringLiteral("bin")};
}

bool TwImageReaderWriterRaw::fail(const QString& message)
{
    setErrorString(message);
    qCWarning(lcImage).noquote() << "RAW:" << message;
    return false;
}

bool TwImageReaderWriterRaw::layoutForSize(qint64 fileSize, qint64 pixelCount, int* channels,
                                           int* bytesPerChannel)
{
    // Rejecting zero and negative counts first keeps the modulo from dividing by zero. The outputs
    // are written only on a match, so a caller's values survive a refusal.
    if (fileSize <= 0 || pixelCount <= 0 || fileSize % pixelCount != 0)
        return false;
    struct Layout {
        qint64 bytesPerPixel;
        int channels;
        int bytesPerChannel;
    };
    // The sizes all differ, so a quotient names one layout at most: 24 bytes for 2 x 2 pixels are
    // 6 a pixel, hence 3 samples of 2 bytes, while 5 bytes a pixel match nothing.
    static const Layout layouts[] = {{3, 3, 1}, {4, 4, 1}, {6, 3, 2}, {8, 4, 2}, {12, 3, 4}, {16, 4, 4}};
    for (const Layout& layout : layouts) {
        if (fileSize / pixelCount == layout.bytesPerPixel) {
            *channels = layout.channels;
            *bytesPerChannel = layout.bytesPerChannel;
            return true;
        }
    }
    return false;
}

bool TwImageReaderWriterRaw::readHeader(QIODevice* device, TwProgress* progress)
{
    close();
    m_device = device;
    TwImage* target = image();
    if (!device || !target)
        return fail(tr("Nothing to read from"));
    if (device->isSequential())
        return fail(tr("Raw pixel files can only be read from a file or a memory buffer"));
    bool widthOk = false;
    bool heightOk = false;
    const qint64 width = target->option("width", 0).toLongLong(&widthOk);
    const qint64 height = target->option("height", 0).toLongLong(&heightOk);
    // Holding both sides to INT_MAX also keeps width * height below within 64 bits, and lets both
    // be narrowed to int for create.
    if (!widthOk || !heightOk || width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX)
        return fail(tr("A raw pixel file needs its size in the options \"width\" and \"height\""));
    const qint64 size = device->size();
    if (!layoutForSize(size, width * height, &m_channels, &m_bytesPerChannel))
        return fail(tr("A file of %1 bytes fits no pixel layout of %2 x %3 pixels "
                       "(3 or 4 samples of 1, 2 or 4 bytes a pixel)")
                        .arg(size)
                        .arg(width)
                        .arg(height));
    if (!checkImageSize(width, height, m_bytesPerChannel, true))
        return false;
    m_rowBytes = qint64(m_channels) * m_bytesPerChannel * width;
    m_swap = needsSwap(target);
    try {
        // Four samples a pixel even for a three-sample file, because readRows expands the row in
        // place: 100 pixels of 16-bit RGB arrive as 600 bytes and grow to 800.
        m_buffer.assign(size_t(4 * m_bytesPerChannel * width), 0);
    } catch (const std::bad_alloc&) {
        return fail(tr("Not enough memory"));
    }
    if (!target->create(int(width), int(height), m_bytesPerChannel, 0, 0, 0, 0, progress)
        || target->isEmpty()) {
        const QString reason = target->errorString();
        close();
        // A cancel is looked for first, so that it is reported as such and not as a lack of
        // memory.
        if (isCancelled(progress))
            return fail(tr("Reading was cancelled"));
        return fail(reason.isEmpty() ? tr("Not enough memory") : reason);
    }
    return true;
}

bool TwImageReaderWriterRaw::read(QIODevice* device, TwProgress* progress)
{
    if (!readHeader(device, progress))
        return false;
    TwImage* target = image();
    const int height = target->height();
    if (progress)
        progress->setMaximum(height);
    bool ok = true;
    for (int y = 0; y < height && ok; y += 256) {
        if (progress)
            progress->setValue(y);
        if (isCancelled(progress)) {
            close();
            return fail(tr("Reading was cancelled"));
        }
        // The band is unlocked whether or not readRows succeeded; its failure ends the loop
        // through ok only afterwards.
        target->lockRow(y);
        ok = readRows(y);
        target->unlockRow(y);
        target->releaseMemory();
    }
    close();
    if (!ok)
        return false;
    if (target->isTiled() && static_cast<TwTiledImage*>(target)->hasFailed())
        return fail(tr("Not enough memory or disk space for the picture"));
    return true;
}

bool TwImageReaderWriterRaw::readRows(int y0)
{
    TwImage* target = image();
    if (!m_device || !target || m_buffer.empty() || y0 < 0 || y0 >= target->height())
        return fail(tr("Rows from %1 cannot be read").arg(y0));
    const int width = target->width();
    const int y1 = std::min(y0 + 256, target->height());
    // Seeking for each band makes the call independent of where the device stood, so bands can be
    // read in any order.
    if (!m_device->seek(qint64(y0) * m_rowBytes))
        return fail(tr("Cannot read row %1: %2").arg(y0).arg(m_device->errorString()));
    uchar* row = m_buffer.data();
    const qint64 pixelBytes = qint64(m_channels) * m_bytesPerChannel;
    for (int y = y0; y < y1; ++y) {
        const qint64 got = readFully(m_device, row, m_rowBytes);
        // The buffer still holds the previous row, so the part that did not arrive is cleared
        // before the conversions run over the full width.
        if (got < m_rowBytes)
            std::memset(row + got, 0, size_t(m_rowBytes - got));
        // Swapping has to come before the conversion, which works on sample values, and counts the
        // file's samples, not those of the expanded row.
        if (m_swap)
            swapSamples(row, qint64(m_channels) * width, m_bytesPerChannel);
        if (m_channels == 3)
            target->expandRgbToRgba(row, width);
        else
            target->invertAlphaRow(row, width);
        if (got < m_rowBytes) {
            // What was not read is transparent black, as the rows after it.
            const qint64 complete = got / pixelBytes;
            // Clearing comes after the conversion, which would otherwise leave the zero-filled
            // pixels with a non-zero alpha. With 4 pixels of 8-bit RGB and 7 of 12 bytes read, 7 /
            // 3 = 2 pixels are complete and the last two are cleared, including the one that
            // arrived in part.
            std::memset(row + complete * target->bytesPerPixel(), 0,
                        size_t((width - complete) * target->bytesPerPixel()));
            copyRow(target, y, row, true);
            return fail(tr("The file ends in row %1 after %2 of %3 bytes")
                            .arg(y)
                            .arg(qint64(y) * m_rowBytes + got)
                            .arg(m_rowBytes * target->height()));
        }
        copyRow(target, y, row, true);
    }
    return true;
}

void TwImageReaderWriterRaw::close()
{
    // Swapping with an empty vector gives the memory back, which clear() would not do. An empty
    // buffer is also what makes readRows refuse to work after closing.
    std::vector<uchar>().swap(m_buffer);
}

bool TwImageReaderWriterRaw::write(QIODevice* device, TwProgress* progress)
{
    TwImage* source = image();
    if (!device || !source || source->isEmpty() || source->width() <= 0 || source->height() <= 0)
        return fail(tr("There is no picture to write"));
    const int width = source->width();
    const int height = source->height();
    const int depth = source->bytesPerChannel();
    const bool alpha = source->option("alpha").toBool();
    const bool swap = needsSwap(source);
    m_channels = alpha ? 4 : 3;
    m_bytesPerChannel = depth;
    const qint64 fileRowBytes = qint64(m_channels) * depth * width;
    std::vector<uchar> row;
    try {
        // Sized for the image's four samples; without alpha the row is packed in place and only
        // its first fileRowBytes bytes are written.
        row.assign(size_t(4 * depth) * size_t(width), 0);
    } catch (const std::bad_alloc&) {
        return fail(tr("Not enough memory"));
    }
    if (progress)
        progress->setMaximum(height);
    int lockedRow = -1;
    // Does nothing when no band is locked, so the error exits can call it without knowing where in
    // a band they are.
    auto unlockBand = [&]() {
        if (lockedRow >= 0) {
            source->unlockRow(lockedRow);
            source->releaseMemory();
            lockedRow = -1;
        }
    };
    for (int y = 0; y < height; ++y) {
        if (progress)
            progress->setValue(y);
        if (isCancelled(progress)) {
            unlockBand();
            return fail(tr("Writing was cancelled"));
        }
        if (lockedRow < 0) {
            source->lockRow(y);
            lockedRow = y;
        }
        copyRow(source, y, row.data(), false);
        // The lock can go as soon as the band's last row is copied, as the conversions below touch
        // only the buffer. Clearing lockedRow makes the next row lock the next band.
        if (y % 256 == 255 || y == height - 1)
            unlockBand();
        if (alpha)
            source->invertAlphaRow(row.data(), width);
        else
            source->packRgbaToRgb(row.data(), width);
        if (swap)
            swapSamples(row.data(), qint64(m_channels) * width, depth);
        // A short write counts as a failure too, since the file has no other place that would show
        // missing bytes.
        if (device->write(reinterpret_cast<const char*>(row.data()), fileRowBytes) != fileRowBytes) {
            unlockBand();
            return fail(tr("Cannot write the raw pixel file: %1").arg(device->errorString()));
        }
    }
    return true;
}

/*
 * Reads the merged picture of Photoshop PSD and PSB documents and writes a TwImage as such a
 * document without layers. Reading has two stages: readHeader validates the sections, records
 * where each row of each plane lies and creates the picture; readRows then fills bands of 256 rows
 * from those offsets, driven by read or later by a tiled image that loads lazily. The file stores
 * whole planes in big-endian order while the picture interleaves RGBA, so rows pass through one
 * shared channel buffer in both directions. close releases that buffer and the row tables, after
 * which readRows refuses to work.
 */
#include "spindora/image/TwImageReaderWriterPsd.h"

#include "spindora/core/TwProgress.h"
#include "spindora/image/ImageLogging.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwTiledImage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

// The colour modes of the header.
enum ColorMode {
    // Of these only RGB and greyscale can be read; the others exist so that the refusal can name
    // the mode.
    ModeBitmap = 0,
    ModeGrayscale = 1,
    ModeIndexed = 2,
    ModeRgb = 3,
    ModeCmyk = 4,
    ModeMultichannel = 7,
    ModeDuotone = 8,
    ModeLab = 9
};

QString colorModeName(int mode)
{
    switch (mode) {
    case ModeBitmap: return QStringLiteral("Bitmap");
    case ModeGrayscale: return QStringLiteral("Grayscale");
    case ModeIndexed: return QStringLiteral("Indexed");
    case ModeRgb: return QStringLiteral("RGB");
    case ModeCmyk: return QStringLiteral("CMYK");
    case ModeMultichannel: return QStringLiteral("Multichannel");
    case ModeDuotone: return QStringLiteral("Duotone");
    case ModeLab: return QStringLiteral("Lab");
    default: return QString::number(mode);
    }
}

constexpr int kMaxChannels = 56;
constexpr int kResourceCaption = 1008;
constexpr int kResourceIccProfile = 1039;
constexpr int kResourceExif = 1058;

// Reads exactly n bytes unless the device ends or fails; the number read.
// Big-endian numbers from a device; a short read is remembered and gives zeros.
class BigEndianInput {
public:
    // The device is borrowed and its position shared with other users of it, but the failure flag
    // belongs to this object alone.
    explicit BigEndianInput(QIODevice* device)
        : m_device(device)
    {
    }
    bool failed() const { return m_failed; }
    qint64 pos() const { return m_device->pos(); }
    // Declared lengths are compared with this before anything is skipped or allocated. It stays at
    // 0 if the position is beyond the end.
    qint64 remaining() const { return std::max<qint64>(0, m_device->size() - m_device->pos()); }
    // After the first failure the device is not touched again and the data are zeroed, so a caller
    // may read several fields in a row and ask failed() once, without ever using uninitialised
    // bytes.
    bool read(void* data, qint64 n)
    {
        if (m_failed || TwImageReaderWriter::readFully(m_device, data, n) != n) {
            m_failed = true;
            std::memset(data, 0, size_t(n));
        }
        return !m_failed;
    }
    quint16 u16()
    {
        uchar b[2];
        read(b, 2);
        return qFromBigEndian<quint16>(b);
    }
    quint32 u32()
    {
        uchar b[4];
        read(b, 4);
        return qFromBigEndian<quint32>(b);
    }
    quint64 u64()
    {
        uchar b[8];
        read(b, 8);
        return qFromBigEndian<quint64>(b);
    }
    // Does nothing after an earlier failure, so a position worked out from zeroed fields is never
    // applied.
    bool seek(qint64 pos)
    {
        if (!m_failed && !m_device->seek(pos))
            m_failed = true;
        return !m_failed;
    }

private:
    QIODevice* m_device;
    bool m_failed = false;
};

// Big-endian numbers appended to a byte array.
void putU16(QByteArray& out, quint16 v)
{
    uchar b[2];
    qToBigEndian(v, b);
    out.append(reinterpret_cast<const char*>(b), 2);
}

void putU32(QByteArray& out, quint32 v)
{
    uchar b[4];
    qToBigEndian(v, b);
    out.append(reinterpret_cast<const char*>(b), 4);
}

void putU64(QByteArray& out, quint64 v)
{
    uchar b[8];
    qToBigEndian(v, b);
    out.append(reinterpret_cast<const char*>(b), 8);
}

// The smallest PackBits encoding of n bytes: two bytes for every 128 of them (a repeat packet).
qint64 minimumPackedSize(qint64 n)
{
    // Rounds up to whole packets: 300 bytes need three of them, so 6 bytes. readHeader uses it as
    // the lower limit for a row length.
    return 2 * ((n + 127) / 128);
}

// The additional layer information keys whose length is 64-bit in a PSB file.
bool hasLongLength(const char* key)
{
    static const char* const keys[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                       "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
    // Compares four bytes without a terminator, because the key comes straight from the file.
    for (const char* k : keys)
        if (std::memcmp(k, key, 4) == 0)
            return true;
    return false;
}

// A stored colour matted against white, un-matted with alpha a (0 < a < max): c = (c + a - max)
// x max / a, and 0 for colours darker than the matting allows.
template <typename T>
T unmatte(T c, quint32 a, quint32 max)
{
    // Signed, because a colour darker than the matting allows makes the sum negative. With 8 bits,
    // c = 200 and a = 128 give v = 73, and 73 x 255 / 128 is stored as 145.
    const qint64 v = qint64(c) + qint64(a) - qint64(max);
    if (v <= 0)
        return 0;
    return T(std::min<quint64>(quint64(v) * max / a, max));
}

float unmatteFloat(float c, float a)
{
    // The same formula with a maximum of 1: c = 0.9 and a = 0.5 give 0.8. There is no upper clamp,
    // so values above 1 survive; negative results and NaN become 0. The caller excludes an alpha
    // of 0, which would divide by zero.
    const float v = (c - (1.0f - a)) / a;
    return v > 0.0f ? v : 0.0f;
}

// Keeps the band of 256 rows that a row loop works in locked, and unlocks it (letting the image
// release memory) when the loop moves on or leaves early.
class BandLock {
public:
    explicit BandLock(TwImage* image)
        : m_image(image)
    {
    }
    // Covers the loops that return from the middle of a band, on a cancel, an error or an early
    // answer.
    ~BandLock() { unlock(); }
    BandLock(const BandLock&) = delete;
    BandLock& operator=(const BandLock&) = delete;
    // Call for every row, in increasing order.
    void enter(int y)
    {
        if (m_row >= 0 && m_row / 256 == y / 256)
            return;
        unlock();
        m_image->lockRow(y);
        m_row = y;
    }
    // May be called when nothing is locked, so an explicit call and the destructor can follow each
    // other.
    void unlock()
    {
        if (m_row < 0)
            return;
        m_image->unlockRow(m_row);
        m_image->releaseMemory();
        m_row = -1;
    }

private:
    TwImage* m_image;
    int m_row = -1;
};

// The bytes are swapped as an integer and then copied, so the pattern never passes through a float
// in the wrong order and p needs no alignment.
float floatFromBigEndian(const uchar* p)
{
    const quint32 bits = qFromBigEndian<quint32>(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

} // namespace

// The version decides what write produces, 1 for PSD and 2 for PSB, and other values go to the
// nearer of the two. A read replaces it with the version of the file.
TwImageReaderWriterPsb::TwImageReaderWriterPsb(TwImage* image, int version)
    : TwImageReaderWriter(image)
    , m_version(std::clamp(version, 1, 2))
{
}

TwImageReaderWriterPsb::~TwImageReaderWriterPsb()
{
    close();
}

QString TwImageReaderWriterPsb::formatName() const
{
    return QStringLiteral("Photoshop PSD/PSB");
}

QStringList TwImageReaderWriterPsb::suffixes()
{
    return {QStringLiteral("psd"), QStringLiteral("psb")};
}

// Answers false so that a caller can record the message, log it and leave in one return statement.
bool TwImageReaderWriterPsb::fail(const QString& message)
{
    setErrorString(message);
    qCWarning(lcImage).noquote() << "PSD:" << message;
    return false;
}

// Appends to out and never clears it. A repeat packet is the byte 1 - n and the value, a literal
// packet the byte n - 1 and n bytes: 5 5 5 7 8 becomes -2 5 1 7 8. Packets stop at 128 bytes, so
// the header -128 is never produced.
void TwImageReaderWriterPsb::packBits(const uchar* data, int size, QByteArray& out)
{
    int i = 0;
    while (i < size) {
        int run = 1;
        while (i + run < size && run < 128 && data[i + run] == data[i])
            ++run;
        // Two equal bytes stay in the literal packet: a repeat packet for them would be no shorter
        // and would split the literal.
        if (run >= 3) {
            out.append(char(1 - run));
            out.append(char(data[i]));
            i += run;
            continue;
        }
        // A literal packet up to the next run of three equal bytes (which encodes shorter).
        const int start = i;
        // Takes at least one byte each time, since a run of three at the start was handled above;
        // the outer loop therefore always advances.
        while (i < size && i - start < 128) {
            if (i + 2 < size && data[i] == data[i + 1] && data[i] == data[i + 2])
                break;
            ++i;
        }
        out.append(char(i - start - 1));
        out.append(reinterpret_cast<const char*>(data + start), i - start);
    }
}

// Succeeds only when the packets fill out exactly; a row that decodes too short is as wrong as one
// too long. Both lengths are checked before each copy, against what is left rather than by adding,
// so damaged data can neither read nor write out of bounds.
bool TwImageReaderWriterPsb::unpackBits(const uchar* data, int size, uchar* out, int outSize)
{
    int in = 0;
    int done = 0;
    while (in < size) {
        const int n = int(qint8(data[in++]));
        if (n >= 0) {
            const int length = n + 1;
            if (length > size - in || length > outSize - done)
                return false;
            std::memcpy(out + done, data + in, size_t(length));
            in += length;
            done += length;
        } else if (n != -128) {
            // A negative header n repeats the next byte 1 - n times, so -2 stands for three bytes.
            // The header -128 matches neither branch and is skipped without output.
            const int length = 1 - n;
            if (in >= size || length > outSize - done)
                return false;
            std::memset(out + done, data[in++], size_t(length));
            done += length;
        }
    }
    return done == outSize;
}

// Goes through the sections in file order and checks each declared length against the bytes left
// before trusting it. Memory for the pixels comes last, when the row data are known to lie within
// the file. On success the offsets and buffers stay in the members for readRows.
bool TwImageReaderWriterPsb::readHeader(QIODevice* device, TwProgress* progress)
{
    close();
    // Stays false until the last line of the method, so an early return never leaves a half-read
    // document marked as ready for lazy loading.
    m_lazyCapable = false;
    m_device = device;
    TwImage* target = image();
    if (!device || !target)
        return fail(tr("Nothing to read from"));
    // The planes are read by offset, not in stream order.
    if (device->isSequential())
        return fail(tr("Photoshop documents can only be read from a file or a memory buffer"));
    const QString cutShort = tr("The Photoshop document is cut short");

    BigEndianInput in(device);
    char signature[4];
    in.read(signature, 4);
    qCDebug(lcImage) << "File sig" << QByteArray(signature, 4);
    if (in.failed() || std::memcmp(signature, "8BPS", 4) != 0)
        return fail(tr("Not a Photoshop document (the file does not begin with \"8BPS\")"));
    const int fileVersion = in.u16();
    char reserved[6];
    in.read(reserved, 6);
    // The height comes before the width in the file. A short read anywhere in these fields yields
    // zeros, which the check after the last one catches before they are used.
    m_channels = in.u16();
    const quint32 height = in.u32();
    const quint32 width = in.u32();
    m_depth = in.u16();
    m_colorMode = in.u16();
    if (in.failed())
        return fail(cutShort);
    qCDebug(lcImage).nospace() << "Size: " << width << "x" << height << "," << m_depth << " m:" << m_colorMode;

    if (fileVersion != 1 && fileVersion != 2)
        return fail(tr("Unsupported Photoshop file version %1 (1 is PSD, 2 is PSB)").arg(fileVersion));
    m_version = fileVersion;
    const quint32 maxSide = quint32(m_version == 2 ? maxPsbSide : maxPsdSide);
    if (width < 1 || height < 1 || width > maxSide || height > maxSide)
        return fail(tr("Invalid document size %1 x %2 (a %3 file holds 1 to %4 pixels a side)")
                        .arg(width)
                        .arg(height)
                        .arg(m_version == 2 ? QStringLiteral("PSB") : QStringLiteral("PSD"))
                        .arg(maxSide));
    if (m_channels < 1 || m_channels > kMaxChannels)
        return fail(tr("Invalid channel count %1").arg(m_channels));
    if (m_depth != 8 && m_depth != 16 && m_depth != 32)
        return fail(tr("Photoshop documents with %1 bits per channel are not supported").arg(m_depth));
    if (m_colorMode == ModeRgb && m_channels >= 3) {
        m_colorPlanes = 3;
    } else if (m_colorMode == ModeGrayscale) {
        m_colorPlanes = 1;
    } else if (m_colorMode == ModeRgb) {
        return fail(tr("An RGB document with %1 channels cannot be read").arg(m_channels));
    } else {
        return fail(tr("Photoshop documents in %1 mode are not supported; "
                       "please convert the document to RGB")
                        .arg(colorModeName(m_colorMode)));
    }
    // The first channel after the colours is the alpha: plane 3 of an RGB document, plane 1 of a
    // grey one. Channels beyond it are never read.
    m_alphaPlane = m_channels > m_colorPlanes ? m_colorPlanes : -1;
    m_bytesPerChannel = m_depth / 8;
    m_rowBytes = qint64(width) * m_bytesPerChannel;

    // Colour mode data: not needed for RGB and grey.
    const quint32 colorModeLength = in.u32();
    qCDebug(lcImage) << "Color mode size: " << colorModeLength;
    if (in.failed() || colorModeLength > in.remaining() || !in.seek(in.pos() + colorModeLength))
        return fail(cutShort);

    // Image resources: the whole block is in the file before it is held in memory.
    const quint32 resourceLength = in.u32();
    qCDebug(lcImage) << "Img resource size: " << resourceLength;
    if (in.failed() || resourceLength > in.remaining())
        return fail(cutShort);
    // The block goes into a byte array whose size is an int.
    if (resourceLength > quint32(INT_MAX / 2))
        return fail(tr("The image resources of %1 bytes are too large").arg(resourceLength));
    QByteArray resources(int(resourceLength), Qt::Uninitialized);
    if (!in.read(resources.data(), resourceLength))
        return fail(cutShort);
    QByteArray profile;
    QByteArray exif;
    {
        const auto* block = reinterpret_cast<const uchar*>(resources.constData());
        const qint64 size = resources.size();
        qint64 offset = 0;
        // Twelve bytes are the smallest resource: signature, id, an empty padded name and a
        // length. Damage ends the loop quietly and keeps what was found so far, since the pixels
        // do not depend on the resources.
        while (offset + 12 <= size && std::memcmp(block + offset, "8BIM", 4) == 0) {
            const int id = qFromBigEndian<quint16>(block + offset + 4);
            // The name: a length byte and the characters, padded to an even total.
            const qint64 nameBytes = (1 + qint64(block[offset + 6]) + 1) & ~qint64(1);
            // A name of 3 characters takes 4 bytes with its length byte, one of 4 characters takes
            // 6, and an empty one takes 2.
            qint64 p = offset + 6 + nameBytes;
            if (p + 4 > size)
                break;
            const qint64 length = qFromBigEndian<quint32>(block + p);
            p += 4;
            if (length > size - p)
                break;
            const QByteArray data = resources.mid(int(p), int(length));
            qCDebug(lcImage).noquote() << id << " - " << length;
            if (id == kResourceCaption && length > 1)
                qCDebug(lcImage).noquote() << "Caption: " << QString::fromLatin1(data.mid(1));
            else if (id == kResourceIccProfile)
                profile = data;
            else if (id == kResourceExif)
                exif = data;
            // Data of odd length are followed by a padding byte that the length does not count.
            offset = p + length + (length & 1);
        }
    }

    // Layer and mask information: only the sign of the layer count matters here.
    const quint64 layerLength = m_version == 2 ? in.u64() : in.u32();
    qCDebug(lcImage) << "Layers size: " << layerLength << in.pos();
    if (in.failed() || layerLength > quint64(in.remaining()))
        return fail(cutShort);
    const qint64 layerEnd = in.pos() + qint64(layerLength);
    m_layerCount = 0;
    // The answer can be ignored: the method reads through an input of its own, so a failure in
    // there does not mark this one as failed, and the seek below continues at layerEnd wherever it
    // stopped.
    readLayerSection(layerEnd);
    if (!in.seek(layerEnd))
        return fail(cutShort);
    // A negative layer count marks the first extra channel as the transparency of the merged
    // picture, whose colours were then blended with white; storeAlpha reverses this.
    m_matted = m_alphaPlane >= 0 && m_layerCount < 0;

    auto noComposite = [&]() {
        const QString text = tr("No composite image. Please save with 'Maximize Compatibility'!");
        if (progress)
            progress->error(text);
        return fail(text);
    };
    // A document that ends right after its layers has no merged picture. The same answer is given
    // below if the row table or the pixel data are missing altogether.
    if (in.remaining() < 2)
        return noComposite();
    m_compression = in.u16();
    if (m_compression == 2 || m_compression == 3)
        return fail(tr("ZIP-compressed Photoshop image data is not supported; "
                       "please save the document without compression or with RLE"));
    if (m_compression != 0 && m_compression != 1)
        return fail(tr("Unknown compression %1 of the Photoshop image data").arg(m_compression));

    // The planes needed are the first ones of the file, so an RGB document with 6 channels uses 4,
    // and the rows of the other two never enter the calculation.
    const int usedPlanes = m_alphaPlane >= 0 ? m_alphaPlane + 1 : m_colorPlanes;
    const qint64 rows = qint64(usedPlanes) * height;
    qint64 dataEnd = 0;
    if (m_compression == 1) {
        // The table lists every channel's rows; only those of the planes read are kept. Its size
        // is at most 56 x 300000 x 4 bytes and must be in the file before it is read.
        const int entryBytes = m_version == 2 ? 4 : 2;
        const qint64 tableBytes = qint64(entryBytes) * m_channels * height;
        if (tableBytes > in.remaining())
            return in.remaining() == 0 ? noComposite() : fail(cutShort);
        // The data begin after the lengths of all the channels, including those that are not kept.
        m_dataStart = in.pos() + tableBytes;
        m_byteCounts.resize(int(rows));
        m_rowOffsets.resize(int(rows));
        // These limits also protect readChannelRow: m_rleRow is given exactly the maximum, so any
        // accepted row fits into it. For rows of 1000 bytes, lengths from 16 to 2000 pass.
        const qint64 minimum = minimumPackedSize(m_rowBytes);
        const qint64 maximum = 2 * m_rowBytes;
        qint64 offset = m_dataStart;
        QByteArray chunk;
        // Reading the table in pieces keeps the buffer at 64 KB or less and lets a cancel take
        // effect in between.
        const qint64 entriesPerChunk = 16384;
        for (qint64 first = 0; first < rows; first += entriesPerChunk) {
            if (isCancelled(progress))
                return fail(tr("Reading was cancelled"));
            const qint64 n = std::min(entriesPerChunk, rows - first);
            chunk.resize(int(n * entryBytes));
            if (!in.read(chunk.data(), chunk.size()))
                return fail(cutShort);
            const auto* p = reinterpret_cast<const uchar*>(chunk.constData());
            for (qint64 i = 0; i < n; ++i, p += entryBytes) {
                const quint32 count = entryBytes == 4 ? qFromBigEndian<quint32>(p) : qFromBigEndian<quint16>(p);
                if (count < minimum || count > maximum)
                    return fail(tr("Row %1 of channel %2 has an impossible compressed length of %3 bytes")
                                    .arg((first + i) % height)
                                    .arg((first + i) / height)
                                    .arg(count));
                m_byteCounts[int(first + i)] = count;
                // The file stores lengths only; each offset is the sum of those before it, which
                // gives readRows direct access to any row.
                m_rowOffsets[int(first + i)] = offset;
                offset += count;
            }
        }
        dataEnd = offset;
    } else {
        m_dataStart = in.pos();
        dataEnd = m_dataStart + rows * m_rowBytes;
    }
    if (m_dataStart >= device->size())
        return noComposite();
    // Noticing a short file here avoids creating a large picture that could not be filled.
    if (dataEnd > device->size())
        return fail(tr("The image data of the Photoshop document is cut short (%1 of %2 bytes)")
                        .arg(device->size() - m_dataStart)
                        .arg(dataEnd - m_dataStart));

    if (!checkImageSize(width, height, m_bytesPerChannel, true))
        return false;
    const QString noMemory = tr("Not enough memory");
    try {
        m_channelRow.assign(size_t(m_rowBytes), 0);
        // Only compressed data need the second buffer; uncompressed rows are read straight into
        // m_channelRow.
        if (m_compression == 1)
            m_rleRow.assign(size_t(2 * m_rowBytes), 0);
    } catch (const std::bad_alloc&) {
        if (progress)
            progress->error(noMemory);
        // Releases the first buffer and the row tables if it was the second allocation that
        // failed.
        close();
        return fail(noMemory);
    }
    if (!target->create(int(width), int(height), m_bytesPerChannel, 0, 0, 0, 0, progress)
        || target->isEmpty()) {
        close();
        // A cancel also makes create fail, so it is told apart before memory is blamed.
        if (isCancelled(progress))
            return fail(tr("Reading was cancelled"));
        const QString reason = target->errorString();
        if (progress)
            progress->error(noMemory);
        return fail(reason.isEmpty() ? noMemory : reason);
    }
    // After create, which clears them.
    target->setIccProfile(profile);
    if (!exif.isEmpty())
        target->setExifData(exif);
    // From here on readRows may be called for any band until close.
    m_lazyCapable = true;
    return true;
}

// Looks for the layer count in the layer information first and then in the additional blocks. It
// never goes beyond end, and it stores only m_layerCount.
bool TwImageReaderWriterPsb::readLayerSection(qint64 end)
{
    QIODevice* device = m_device;
    BigEndianInput in(device);
    // Tests the distance to the end instead of adding to the position, so a huge length cannot
    // overflow.
    auto fits = [&](qint64 n) { return n >= 0 && n <= end - in.pos(); };
    if (!fits(m_version == 2 ? 8 : 4))
        return false;
    const quint64 infoLength = m_version == 2 ? in.u64() : in.u32();
    // A 64-bit length above the signed range would turn negative in the cast; capped at the
    // largest signed value, it fails the test as it should.
    if (in.failed() || !fits(qint64(std::min<quint64>(infoLength, quint64(LLONG_MAX)))))
        return false;
    const qint64 infoEnd = in.pos() + qint64(infoLength);
    // The count is signed, and its sign is what readHeader is after.
    if (infoLength >= 2)
        m_layerCount = qint16(in.u16());
    qCDebug(lcImage) << "Layers: " << m_layerCount;
    // The section may end after the layer information; that is no failure unless the seek itself
    // went wrong.
    if (!in.seek(infoEnd) || !fits(4))
        return !in.failed();
    const quint32 maskLength = in.u32();
    if (in.failed() || !fits(maskLength) || !in.seek(in.pos() + maskLength))
        return false;
    // Additional layer information; 16- and 32-bit documents keep their layers in "Lr16" and
    // "Lr32" blocks here, which begin with the layer count.
    while (fits(12)) {
        char signature[4];
        char key[4];
        in.read(signature, 4);
        // Anything but a block signature ends the search, and the count found so far stands.
        if (std::memcmp(signature, "8BIM", 4) != 0 && std::memcmp(signature, "8B64", 4) != 0)
            break;
        in.read(key, 4);
        // Reading 4 bytes where a PSB file has 8 would put the position of all later blocks wrong,
        // hence the key list.
        const quint64 length = (m_version == 2 && hasLongLength(key)) ? in.u64() : in.u32();
        qCDebug(lcImage) << "Add Layer sig" << QByteArray(signature, 4) << "Layer sig" << QByteArray(key, 4);
        if (in.failed() || !fits(qint64(std::min<quint64>(length, quint64(LLONG_MAX)))))
            break;
        const qint64 next = in.pos() + qint64(length);
        const bool layers = std::memcmp(key, "Lr16", 4) == 0 || std::memcmp(key, "Lr32", 4) == 0
                            || std::memcmp(key, "Layr", 4) == 0;
        // The first count that is not zero wins; a block met later cannot replace it.
        if (layers && length >= 2 && m_layerCount == 0) {
            m_layerCount = qint16(in.u16());
            qCDebug(lcImage) << "Layers: " << m_layerCount;
        }
        if (!in.seek(next))
            break;
    }
    return !in.failed();
}

// Either hands the reader over to a tiled image for loading on demand or fills the whole picture
// now. In the lazy case it returns without close, because later calls of readRows still need the
// device, the offsets and the buffers.
bool TwImageReaderWriterPsb::read(QIODevice* device, TwProgress* progress)
{
    if (!readHeader(device, progress))
        return false;
    TwImage* target = image();
    // Only a file that load opened lives as long as the tiled image needs it; a caller's device
    // (a memory buffer) is read at once.
    const bool ownFile = openedFile() && static_cast<QIODevice*>(openedFile()) == device;
    if (m_lazyCapable && ownFile && target->isTiled() && target->option("lazyload").toBool()) {
        // The tiled image now owns this reader and asks for bands as it needs them.
        static_cast<TwTiledImage*>(target)->setLazyReader(this);
        return true;
    }
    m_lazyCapable = false;
    const int height = target->height();
    if (progress)
        progress->setMaximum(height);
    bool ok = true;
    bool cancelled = false;
    // One pass handles one band: 600 rows take calls for rows 0, 256 and 512. The band is unlocked
    // before ok is looked at, so a failed one is not left locked.
    for (int y = 0; y < height && ok; y += 256) {
        if (isCancelled(progress)) {
            cancelled = true;
            break;
        }
        target->lockRow(y);
        ok = readRows(y);
        target->unlockRow(y);
        target->releaseMemory();
        if (progress)
            progress->setValue(y);
    }
    close();
    if (cancelled || isCancelled(progress))
        return fail(tr("Reading was cancelled"));
    // readRows has already recorded which row failed and why, so no message is added here.
    if (!ok)
        return false;
    // Trouble in the tile storage does not show in the result of readRows, so the tiled image is
    // asked once all the bands are in.
    if (target->isTiled() && static_cast<TwTiledImage*>(target)->hasFailed())
        return fail(tr("Not enough memory or disk space for the picture"));
    return true;
}

// Leaves one decoded row of a plane, still big-endian, in m_channelRow, replacing the row before
// it; the caller must store it before asking for the next.
bool TwImageReaderWriterPsb::readChannelRow(int plane, int y)
{
    const int height = image()->height();
    // Rows are numbered through all the planes: with 100 rows a plane, row 5 of plane 2 has index
    // 205. Uncompressed data need no table, as the offset follows from this number.
    const qint64 index = qint64(plane) * height + y;
    qint64 offset = 0;
    qint64 length = m_rowBytes;
    uchar* into = m_channelRow.data();
    if (m_compression == 1) {
        offset = m_rowOffsets[int(index)];
        length = m_byteCounts[int(index)];
        into = m_rleRow.data();
    } else {
        offset = m_dataStart + index * m_rowBytes;
    }
    // Rows of one plane follow each other in the file, so the seek is mostly needed only when the
    // plane or the band changes.
    if ((m_device->pos() != offset && !m_device->seek(offset)) || readFully(m_device, into, length) != length)
        return fail(tr("The image data ends in row %1 of channel %2").arg(y).arg(plane));
    if (m_compression == 1
        && !unpackBits(into, int(length), m_channelRow.data(), int(m_rowBytes)))
        return fail(tr("The PackBits data of row %1 of channel %2 does not decode to %3 bytes")
                        .arg(y)
                        .arg(plane)
                        .arg(m_rowBytes));
    return true;
}

// Spreads the plane row in m_channelRow over the interleaved pixels and converts it to host order.
// targets lists the channels that receive the value: one for a colour plane, three for grey.
void TwImageReaderWriterPsb::storeChannel(int y, const int* targets, int targetCount)
{
    TwImage* target = image();
    const int width = target->width();
    const uchar* row = m_channelRow.data();
    for (int x0 = 0; x0 < width; x0 += 256) {
        const int n = std::min(256, width - x0);
        uchar* p = target->pixelPointer(x0, y, true);
        for (int i = 0; i < n; ++i) {
            const int x = x0 + i;
            for (int t = 0; t < targetCount; ++t) {
                const int c = targets[t];
                switch (m_bytesPerChannel) {
                case 1: p[i * 4 + c] = row[x]; break;
                case 2:
                    reinterpret_cast<quint16*>(p)[i * 4 + c] = qFromBigEndian<quint16>(row + 2 * x);
                    break;
                default:
                    reinterpret_cast<float*>(p)[i * 4 + c] = floatFromBigEndian(row + 4 * x);
                    break;
                }
            }
        }
    }
}

// Completes a row: sets its alpha and undoes the white matting. It needs the colours already in
// place and must run once per row, because a second run would un-matte them again.
void TwImageReaderWriterPsb::storeAlpha(int y)
{
    TwImage* target = image();
    const int width = target->width();
    const uchar* row = m_channelRow.data();
    // Without an alpha plane m_channelRow still holds a colour row, which must not be taken for
    // alpha; the pixels become opaque instead.
    const bool haveRow = m_alphaPlane >= 0;
    for (int x0 = 0; x0 < width; x0 += 256) {
        const int n = std::min(256, width - x0);
        uchar* p = target->pixelPointer(x0, y, true);
        for (int i = 0; i < n; ++i) {
            const int x = x0 + i;
            switch (m_bytesPerChannel) {
            case 1: {
                uchar* px = p + i * 4;
                const quint32 a = haveRow ? row[x] : 255;
                // Fully transparent pixels would divide by zero and opaque ones would not change,
                // so both keep their stored colours.
                if (m_matted && a != 0 && a != 255)
                    for (int c = 0; c < 3; ++c)
                        px[c] = unmatte<uchar>(px[c], a, 255);
                px[3] = uchar(a);
                break;
            }
            case 2: {
                quint16* px = reinterpret_cast<quint16*>(p) + i * 4;
                const quint32 a = haveRow ? qFromBigEndian<quint16>(row + 2 * x) : 65535;
                if (m_matted && a != 0 && a != 65535)
                    for (int c = 0; c < 3; ++c)
                        px[c] = unmatte<quint16>(px[c], a, 65535);
                px[3] = quint16(a);
                break;
            }
            default: {
                float* px = reinterpret_cast<float*>(p) + i * 4;
                const float a = haveRow ? floatFromBigEndian(row + 4 * x) : 1.0f;
                // An alpha outside 0 to 1 is stored as it is, without touching the colours.
                if (m_matted && a > 0.0f && a < 1.0f)
                    for (int c = 0; c < 3; ++c)
                        px[c] = unmatteFloat(px[c], a);
                px[3] = a;
                break;
            }
            }
        }
    }
}

// Reads up to 256 rows from y0, a shorter last band included. It does not lock the band: read
// holds the lock around the call. On failure, rows stored earlier stay in the picture without
// their alpha step.
bool TwImageReaderWriterPsb::readRows(int y0)
{
    TwImage* target = image();
    if (!m_device || !target || m_channelRow.empty() || y0 < 0 || y0 >= target->height())
        return fail(tr("Rows from %1 cannot be read").arg(y0));
    const int y1 = std::min(y0 + 256, target->height());
    // Plane by plane, so that the rows come in file order.
    static const int rgb[3][1] = {{0}, {1}, {2}};
    // A grey plane goes into red, green and blue alike, so the picture is always RGBA.
    static const int grey[3] = {0, 1, 2};
    for (int plane = 0; plane < m_colorPlanes; ++plane) {
        for (int y = y0; y < y1; ++y) {
            if (!readChannelRow(plane, y))
                return false;
            if (m_colorPlanes == 1)
                storeChannel(y, grey, 3);
            else
                storeChannel(y, rgb[plane], 1);
        }
    }
    // Alpha comes in a second loop because un-matting a row needs all its colour planes, which are
    // complete only now.
    for (int y = y0; y < y1; ++y) {
        if (m_alphaPlane >= 0 && !readChannelRow(m_alphaPlane, y))
            return false;
        storeAlpha(y);
    }
    return true;
}

// Assigning or swapping in empty containers gives the memory back, where clear() would keep a
// vector's capacity. The empty m_channelRow also tells readRows that no document is open.
void TwImageReaderWriterPsb::close()
{
    std::vector<uchar>().swap(m_channelRow);
    std::vector<uchar>().swap(m_rleRow);
    m_byteCounts = QVector<quint32>();
    m_rowOffsets = QVector<qint64>();
}

namespace {

// Whether some pixel of the image is not opaque; stops at the first one or on a cancel.
bool hasTransparency(TwImage* image, TwProgress* progress)
{
    const int width = image->width();
    const int height = image->height();
    const int depth = image->bytesPerChannel();
    BandLock band(image);
    for (int y = 0; y < height; ++y) {
        // The false answer on a cancel does not mean opaque; writeDocument checks for the cancel
        // before it uses the result.
        if (TwImageReaderWriter::isCancelled(progress))
            return false;
        band.enter(y);
        for (int x0 = 0; x0 < width; x0 += 256) {
            const int n = std::min(256, width - x0);
            const uchar* p = image->pixelPointer(x0, y, false);
            for (int i = 0; i < n; ++i) {
                bool transparent;
                switch (depth) {
                case 1: transparent = p[i * 4 + 3] != 255; break;
                case 2: transparent = reinterpret_cast<const quint16*>(p)[i * 4 + 3] != 65535; break;
                // Any float alpha but exactly 1 (also beyond 1, or not a number) is kept.
                default: transparent = !(reinterpret_cast<const float*>(p)[i * 4 + 3] == 1.0f); break;
                }
                if (transparent)
                    return true;
            }
        }
    }
    return false;
}

// Channel c of image row y in the file's big-endian layout.
void channelOfRow(TwImage* image, int y, int c, uchar* out)
{
    const int width = image->width();
    const int depth = image->bytesPerChannel();
    for (int x0 = 0; x0 < width; x0 += 256) {
        const int n = std::min(256, width - x0);
        const uchar* p = image->pixelPointer(x0, y, false);
        uchar* o = out + size_t(x0) * size_t(depth);
        switch (depth) {
        case 1:
            for (int i = 0; i < n; ++i)
                o[i] = p[i * 4 + c];
            break;
        case 2:
            for (int i = 0; i < n; ++i)
                qToBigEndian(reinterpret_cast<const quint16*>(p)[i * 4 + c], o + 2 * i);
            break;
        default:
            for (int i = 0; i < n; ++i) {
                quint32 bits;
                // Copied as bits, so the float reaches the file unchanged, NaN patterns included.
                std::memcpy(&bits, p + size_t(i * 4 + c) * 4, 4);
                qToBigEndian(bits, o + 4 * i);
            }
            break;
        }
    }
}

} // namespace

// Wraps writeDocument so that its many early returns all release the row buffer.
bool TwImageReaderWriterPsb::write(QIODevice* device, TwProgress* progress)
{
    const bool ok = writeDocument(device, progress);
    close();
    return ok;
}

bool TwImageReaderWriterPsb::writeDocument(QIODevice* device, TwProgress* progress)
{
    TwImage* source = image();
    m_device = device;
    if (!device || !source || source->isEmpty() || source->width() <= 0 || source->height() <= 0)
        return fail(tr("There is no picture to write"));
    const int width = source->width();
    const int height = source->height();
    const int depth = source->bytesPerChannel();
    if (depth != 1 && depth != 2 && depth != 4)
        return fail(tr("Pictures with %1 bytes per channel cannot be written").arg(depth));
    if (m_version == 1 && (width > maxPsdSide || height > maxPsdSide))
        return fail(tr("A picture of %1 x %2 pixels is too large for a PSD file (at most %3 "
                       "pixels a side); please save it as PSB")
                        .arg(width)
                        .arg(height)
                        .arg(maxPsdSide));
    if (width > maxPsbSide || height > maxPsbSide)
        return fail(tr("A picture of %1 x %2 pixels is too large for a PSB file (at most %3 "
                       "pixels a side)")
                        .arg(width)
                        .arg(height)
                        .arg(maxPsbSide));

    const QVariant alphaOption = source->option("alpha");
    // An "alpha" option settles the matter at once; without one the picture is scanned, up to its
    // end if it is opaque.
    const bool alpha = alphaOption.isValid() ? alphaOption.toBool() : hasTransparency(source, progress);
    if (isCancelled(progress))
        return fail(tr("Writing was cancelled"));
    m_channels = alpha ? 4 : 3;
    m_depth = 8 * depth;
    m_colorMode = ModeRgb;
    m_bytesPerChannel = depth;
    m_rowBytes = qint64(width) * depth;
    bool rle = source->option("compress").toString().toLower() == QLatin1String("packbits");
    // A PSD row table holds 16-bit lengths; the table is written last, so the device must seek.
    const qint64 worstPacked = m_rowBytes + (m_rowBytes + 127) / 128 + 1;
    if (rle && ((m_version == 1 && worstPacked > 65535) || device->isSequential())) {
        qCDebug(lcImage) << "PSD: rows of" << m_rowBytes << "bytes are written without compression";
        rle = false;
    }
    m_compression = rle ? 1 : 0;

    auto writeBytes = [&](const char* data, qint64 n) {
        if (device->write(data, n) == n)
            return true;
        return fail(tr("Cannot write the Photoshop document: %1").arg(device->errorString()));
    };

    QByteArray head;
    head.append("8BPS", 4);
    putU16(head, quint16(m_version));
    head.append(6, '\0');
    putU16(head, quint16(m_channels));
    putU32(head, quint32(height));
    putU32(head, quint32(width));
    putU16(head, quint16(m_depth));
    putU16(head, quint16(m_colorMode));
    putU32(head, 0);  // colour mode data
    const QByteArray profile = source->iccProfile();
    if (profile.isEmpty()) {
        putU32(head, 0);
    } else {
        const int pad = profile.size() & 1;
        // The section length covers the 12 bytes of the resource header and the padding, while the
        // resource's own length below leaves the padding out: a profile of 3145 bytes gives 3158
        // and 3145.
        putU32(head, quint32(12 + profile.size() + pad));
        head.append("8BIM", 4);
        putU16(head, kResourceIccProfile);
        head.append(2, '\0');  // empty name, padded
        putU32(head, quint32(profile.size()));
        head.append(profile);
        if (pad)
            head.append('\0');
    }
    // With no layers there is no negative layer count, so readHeader will not treat the colours as
    // matted; they are written as they stand.
    if (m_version == 2)
        putU64(head, 0);  // no layers
    else
        putU32(head, 0);
    putU16(head, quint16(m_compression));
    if (!writeBytes(head.constData(), head.size()))
        return false;

    const qint64 rows = qint64(m_channels) * height;
    const int entryBytes = m_version == 2 ? 4 : 2;
    // Taken from the device, so the table is found again even if the document does not start at
    // position 0.
    const qint64 tablePos = device->pos();
    std::vector<quint32> counts;
    QByteArray packed;
    try {
        m_channelRow.assign(size_t(m_rowBytes), 0);
        if (rle) {
            counts.assign(size_t(rows), 0);
            packed.reserve(int(worstPacked));
        }
    } catch (const std::bad_alloc&) {
        return fail(tr("Not enough memory"));
    }
    if (rle) {
        // Room for the row lengths, filled in once they are known.
        const QByteArray zeros(int(std::min<qint64>(rows * entryBytes, 65536)), '\0');
        // Written in blocks of at most 64 KB; the last one may be shorter, and left then drops to
        // 0 or below and ends the loop.
        for (qint64 left = rows * entryBytes; left > 0; left -= zeros.size())
            if (!writeBytes(zeros.constData(), std::min<qint64>(left, zeros.size())))
                return false;
    }
    m_dataStart = device->pos();

    // Channel by channel, as the planes follow one another in the file.
    if (progress)
        progress->setMaximum(int(std::min<qint64>(rows, INT_MAX)));
    // The picture is walked through once per channel, which keeps the memory needed at one row
    // plus its packed form.
    for (int c = 0; c < m_channels; ++c) {
        BandLock band(source);
        for (int y = 0; y < height; ++y) {
            if (progress)
                progress->setValue(int(std::min<qint64>(qint64(c) * height + y, INT_MAX)));
            if (isCancelled(progress))
                return fail(tr("Writing was cancelled"));
            band.enter(y);
            channelOfRow(source, y, c, m_channelRow.data());
            // The row has been copied out, so the band can be given back before the device is kept
            // busy with it.
            if (y % 256 == 255)
                band.unlock();
            bool written;
            if (rle) {
                packed.clear();
                packBits(m_channelRow.data(), int(m_rowBytes), packed);
                // The same numbering as in readChannelRow, the plane times the height plus the
                // row, so the table comes out in file order.
                counts[size_t(c) * size_t(height) + size_t(y)] = quint32(packed.size());
                written = writeBytes(packed.constData(), packed.size());
            } else {
                written = writeBytes(reinterpret_cast<const char*>(m_channelRow.data()), m_rowBytes);
            }
            if (!written)
                return false;
        }
    }

    if (rle) {
        const qint64 end = device->pos();
        // The lengths replace the zeros written earlier, which is why a sequential device was
        // refused compression.
        if (!device->seek(tablePos))
            return fail(tr("Cannot write the Photoshop document: %1").arg(device->errorString()));
        QByteArray table;
        for (size_t i = 0; i < counts.size(); ++i) {
            if (entryBytes == 4)
                putU32(table, counts[i]);
            else
                putU16(table, quint16(counts[i]));
            if (table.size() >= 65536 || i + 1 == counts.size()) {
                if (!writeBytes(table.constData(), table.size()))
                    return false;
                table.clear();
            }
        }
        // Leaves the device behind the last row, so the position is the same as after an
        // uncompressed write.
        if (!device->seek(end))
            return fail(tr("Cannot write the Photoshop document: %1").arg(device->errorString()));
    }
    return true;
}

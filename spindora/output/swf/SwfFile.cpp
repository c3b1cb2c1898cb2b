/*
 * Reads a SWF movie into header values and a list of tags, edits that list, and writes it back as
 * bytes. load() hands the file's bytes to setData(), whose parse() unpacks the body, decodes the
 * header and calls readTag() until the declared length is used up, with cursor as the shared read
 * position. The editing methods work on tags directly. toBytes() builds its output from tags and
 * the header fields, not from data, and save() writes that output. fail() keeps the reason of a
 * refusal for errorString().
 */
#include "spindora/output/swf/SwfFile.h"

#include "spindora/core/CheckedSaveFile.h"
#include "spindora/core/ZipArchive.h"
#include "spindora/output/swf/AbcFile.h"
#include "spindora/output/swf/SwfLogging.h"
#include "spindora/output/swf/SwfTagBuilders.h"

#include <QFile>

#include <zlib.h>

namespace {

// Signature (3 bytes), version (1) and declared length (4). These bytes stay uncompressed even in
// a CWS movie.
constexpr int headerSize = 8;
// The largest value of the six length bits in a record header. It announces a 32-bit length
// instead, so a short record holds at most 62 bytes.
constexpr int shortLengthLimit = 63;
constexpr int twipsPerPixel = 20;
// Signed 20-bit fields reach 524287; the largest stage side, 26214 pixels, needs 26214 * 20 =
// 524280.
constexpr int savedRectBits = 20;
// A compressed movie is stored uncompressed when its packed body is no longer than this.
constexpr int smallestPackedBody = 100;

// Offsets outside data read as 0, so the readers built on this stay in bounds, but a caller that
// must tell missing bytes from zeros has to check the size itself. uchar keeps bytes above 0x7F
// from turning negative.
int byteAt(const QByteArray& data, qint64 offset)
{
    return offset >= 0 && offset < data.size() ? uchar(data.at(int(offset))) : 0;
}

int readU16(const QByteArray& data, qint64 offset)
{
    return byteAt(data, offset) | byteAt(data, offset + 1) << 8;
}

// Both halves are widened before the shift, because an upper half of 0x8000 or more would overflow
// int.
uint32_t readU32(const QByteArray& data, qint64 offset)
{
    return uint32_t(readU16(data, offset)) | uint32_t(readU16(data, offset + 2)) << 16;
}

// count bits from bitOffset, most significant bit of each byte first, as '0'/'1' text.
QString readBits(const QByteArray& data, qint64 bitOffset, int count)
{
    QString bits;
    // Bit 69, for example, lies in byte 8 under the mask 0x80 >> 5 = 0x04.
    for (qint64 i = bitOffset; i < bitOffset + count; ++i)
        bits.append(byteAt(data, i / 8) & (0x80 >> (i % 8)) ? QLatin1Char('1') : QLatin1Char('0'));
    return bits;
}

// Labels for the debug line in readTag(); a type without a label is read and kept like the others.
const char* tagName(int code)
{
    switch (code) {
    case 1: return "ShowFrame";
    case 2: return "DefineShape";
    case 4: return "PlaceObject";
    case 5: return "RemoveObject";
    case 9: return "SetBGColor";
    case 12: return "DoAction";
    case 14: return "DefineSound";
    case 15: return "StartSound";
    case 21: return "DefineBitsJPEG2";
    case 26: return "PlaceObject2";
    case 28: return "RemoveObject2";
    case 36: return "BitmapData2";
    case 37: return "DefineEditText";
    case 39: return "DefineSprite";
    case 45: return "SoundStreamHead2";
    case 56: return "ExportAssets";
    case 59: return "DoInitAction";
    case 64: return "Enable Debugger2";
    case 69: return "FileAttributes";
    case 70: return "PlaceObject3";
    case 73: return "DefineFontAlignZones";
    case 74: return "CSMTextSettings";
    case 75: return "DefineFont3";
    case 76: return "SymbolClass";
    case 77: return "MetaData";
    case 82: return "DoABC";
    case 86: return "DefineSceneAndFrameLabelData";
    default: return "";
    }
}

// Inflates a zlib stream into at most limit bytes, growing the buffer as the data arrives so
// that a lying length claims no memory. Empty with a message when the stream is broken.
QByteArray inflateBounded(const QByteArray& packed, qint64 limit, QString* error)
{
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK) {
        *error = QStringLiteral("zlib cannot start");
        return {};
    }
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    int result = Z_OK;
    // Each round offers as much space as is already filled, at least 65536 bytes and no more than
    // limit leaves: 65536, 65536 again, then 131072. A limit of zero or less skips the loop and
    // gives an empty result without a message.
    while (result == Z_OK && out.size() < limit) {
        const qint64 chunk = qMin<qint64>(limit - out.size(), qMax<qint64>(65536, out.size()));
        const int start = out.size();
        out.resize(int(start + chunk));
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + start);
        stream.avail_out = uInt(chunk);
        result = inflate(&stream, Z_NO_FLUSH);
        // Cuts the space inflate() left unused, so that out.size() counts real output for the loop
        // test and the next chunk.
        out.resize(int(start + chunk - stream.avail_out));
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    inflateEnd(&stream);
    // Z_BUF_ERROR with no input left means the stream stopped early. The partial output is
    // returned without a message, and parse() then compares its size with the declared length.
    if (result != Z_OK && result != Z_STREAM_END && !(result == Z_BUF_ERROR && stream.avail_in == 0)) {
        *error = QStringLiteral("The compressed body is broken (zlib: %1)")
                     .arg(QString::fromLatin1(stream.msg ? stream.msg : "error"));
        return {};
    }
    return out;
}

} // namespace

QByteArray SwfTag::serialize() const
{
    // A 63-byte body already needs the long form, since 63 in the low six bits is the marker. For
    // DoABC the first two bytes are then 82 * 64 + 63 = 0x14BF, stored as BF 14, followed by the
    // 32-bit length.
    if (body.size() >= shortLengthLimit || code == DefineBitsJPEG2 || code == DefineBitsLossless2)
        return littleEndian16(code * 64 + shortLengthLimit) + littleEndian32(body.size()) + body;
    return littleEndian16(code * 64 + body.size()) + body;
}

// The constant false lets a bool method refuse with a single return statement.
bool SwfFile::fail(const QString& message)
{
    m_error = message;
    qCDebug(lcSwf) << "SWF:" << message;
    return false;
}

// Leaves data and m_error alone: parse() calls this when data already holds the new bytes, and
// setData() calls it after a failure whose message must survive.
void SwfFile::clear()
{
    tags.clear();
    symbols.clear();
    version = 0;
    fileLength = 0;
    cursor = 0;
    frameRate = 0;
    frameCount = 0;
    width = 0;
    height = 0;
}

// A refusal before setData() leaves an earlier movie in place; a parse failure after that point
// empties the object.
bool SwfFile::load(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcSwf).noquote() << "File not found!\n" + fileName + "\n";
        return fail(QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString()));
    }
    // Tested before readAll(), so that an oversized file is not pulled into memory.
    if (file.size() > qint64(maximumMovieSize))
        return fail(QStringLiteral("%1 is larger than a movie may be").arg(fileName));
    return setData(file.readAll());
}

bool SwfFile::setData(const QByteArray& bytes)
{
    data = bytes;
    m_error.clear();
    if (parse())
        return true;
    // parse() can stop midway with header values set and some tags appended, so both are dropped.
    clear();
    data.clear();
    return false;
}

bool SwfFile::parse()
{
    clear();
    if (data.size() < headerSize)
        return fail(QStringLiteral("The file is too short for a SWF header (%1 bytes)").arg(data.size()));
    const QByteArray signature = data.left(3);
    if (signature != "FWS" && signature != "CWS")
        return fail(QStringLiteral("Not a SWF movie this program reads (signature \"%1\")")
                        .arg(QString::fromLatin1(signature.toPercentEncoding())));
    version = byteAt(data, 3);
    fileLength = readU32(data, 4);
    // Must come before the inflation, which takes its output limit from fileLength. It also keeps
    // the later conversions to int in range.
    if (fileLength > maximumMovieSize)
        return fail(QStringLiteral("The header declares %1 bytes, more than a movie may have").arg(fileLength));

    if (signature == "CWS") {
        QString error;
        const QByteArray body = inflateBounded(data.mid(headerSize), qint64(fileLength) - headerSize, &error);
        if (!error.isEmpty())
            return fail(error);
        // The header's length field already counts the uncompressed movie, so after this step and
        // the new first letter both kinds of movie are parsed with the same offsets.
        data = data.left(headerSize) + body;
        data[0] = 'F';
    }
    // Also catches a declared length below 8, for which the inflation above had a negative limit
    // and returned nothing.
    if (fileLength < uint32_t(headerSize) || uint32_t(data.size()) < fileLength)
        return fail(QStringLiteral("The movie is truncated: %1 of the %2 bytes its header declares")
                        .arg(data.size()).arg(fileLength));

    const int end = int(fileLength);
    // The RECT starts at bit 64 with a five-bit field width n, followed by xMin, xMax, yMin and
    // yMax of n bits each. The stage size comes from xMax at bit 69 + n and yMax at bit 69 + 3n.
    const int n = byteAt(data, headerSize) >> 3;
    width = int(bitStringToInt(readBits(data, 69 + n, n)) / twipsPerPixel);
    height = int(bitStringToInt(readBits(data, 69 + 3 * n, n)) / twipsPerPixel);
    // The RECT takes 5 + 4n bits rounded up to whole bytes, hence the added 12. With n = 15 that
    // is 65 bits, (60 + 12) >> 3 = 9 bytes, and the cursor lands on 17.
    cursor = headerSize + ((4 * n + 12) >> 3);
    if (cursor + 4 > end)
        return fail(QStringLiteral("The movie ends inside its header"));
    frameRate = readU16(data, cursor);
    frameCount = readU16(data, cursor + 2);
    cursor += 4;

    // Runs to the declared length rather than to an End tag, so records after an End tag are kept
    // too. Each successful readTag() advances the cursor by at least two bytes, which ends the
    // loop.
    while (cursor < end) {
        qCDebug(lcSwf).nospace() << "Tag " << tags.size() << ":";
        if (!readTag(end))
            return false;
    }
    return true;
}

bool SwfFile::readTag(int end)
{
    const int start = cursor;
    if (end - cursor < 2)
        return fail(QStringLiteral("The tag record at offset %1 runs past the end of the movie").arg(start));
    // The low six bits are the length and the upper ten the type: bytes 43 02 give 0x0243, type 9
    // with 3 bytes of content.
    const int h = readU16(data, cursor);
    qint64 length = h & 0x3F;
    cursor += 2;
    if (length == shortLengthLimit) {
        if (end - cursor < 4)
            return fail(QStringLiteral("The tag record at offset %1 runs past the end of the movie").arg(start));
        length = readU32(data, cursor);
        cursor += 4;
    }
    const int code = h >> 6;
    // Compared as 64-bit values, before any cast, because a declared length can exceed the range
    // of int.
    if (length > end - cursor)
        return fail(QStringLiteral("The tag %1 (type %2) at offset %3 declares %4 bytes, but only %5 remain")
                        .arg(tags.size()).arg(code).arg(start).arg(length).arg(end - cursor));
    SwfTag tag;
    tag.code = code;
    tag.body = data.mid(cursor, int(length));
    qCDebug(lcSwf).nospace() << "Type: " << code << ",\"" << tagName(code) << "\" len: " << length << " ofs: " << cursor;

    if (code == SwfTag::SymbolClass) {
        const QByteArray& body = tag.body;
        const int count = readU16(body, 0);
        qCDebug(lcSwf) << "SymbolClass entries:" << count;
        int pos = 2;
        // An entry is a 16-bit id and a zero-terminated UTF-8 name. The body 01 00 05 00 41 00
        // maps "A" to 5 and moves pos from 2 to 6. A count larger than the body supports, or a
        // missing terminator, ends the map early, while the tag itself is still kept. A repeated
        // name takes the later id.
        for (int i = 0; i < count && pos + 2 < body.size(); ++i) {
            const int id = readU16(body, pos);
            const int zero = body.indexOf('\0', pos + 2);
            if (zero < 0)
                break;
            const QString name = QString::fromUtf8(body.mid(pos + 2, zero - pos - 2));
            qCDebug(lcSwf).nospace() << id << ",\"" << name << "\"";
            symbols[name] = id;
            pos = zero + 1;
        }
    }
    tags.append(tag);
    cursor += int(length);
    return true;
}

// Not const because a refusal is recorded in m_error; the movie's own fields stay as they are.
QByteArray SwfFile::toBytes(bool compress)
{
    m_error.clear();
    if (width < 0 || height < 0 || width > maximumStageSide || height > maximumStageSide) {
        fail(QStringLiteral("A stage of %1 x %2 pixels does not fit a movie").arg(width).arg(height));
        return {};
    }
    if (frameRate < 0 || frameRate > 0xFFFF || frameCount < 0 || frameCount > 0xFFFF) {
        fail(QStringLiteral("A frame rate of %1 or a frame count of %2 does not fit a movie").arg(frameRate).arg(frameCount));
        return {};
    }
    // An upper bound: six bytes is the longest record header, and 50 covers the file header, RECT
    // and frame fields. Staying under the maximum also keeps the cast to int in range.
    qint64 reserve = 50;
    for (const SwfTag& tag : qAsConst(tags))
        reserve += tag.body.size() + 6;
    if (reserve > qint64(maximumMovieSize)) {
        fail(QStringLiteral("The movie would be larger than a movie may be"));
        return {};
    }
    QByteArray body;
    body.reserve(int(reserve));
    body += swfRect(0, 0, width * twipsPerPixel, height * twipsPerPixel, savedRectBits);
    body += littleEndian16(frameRate);
    body += littleEndian16(frameCount);
    for (const SwfTag& tag : qAsConst(tags))
        body += tag.serialize();

    // The length counts the uncompressed movie, header included, and stays the same when the body
    // is packed below.
    QByteArray header = QByteArrayLiteral("FWS") + char(version) + littleEndian32(body.size() + headerSize);
    if (compress) {
        const QByteArray packed = swfDeflate(body);
        // A failed swfDeflate() returns an empty array, which also ends up here as an uncompressed
        // movie.
        if (packed.size() > smallestPackedBody) {
            header[0] = 'C';
            return header + packed;
        }
    }
    return header + body;
}

bool SwfFile::save(const QString& fileName, bool compress)
{
    const QByteArray bytes = toBytes(compress);
    // A movie that can be written has at least its header bytes, so empty means that toBytes()
    // refused and has set the message.
    if (bytes.isEmpty())
        return false;
    QString problem;
    if (!CheckedSaveFile::writeFile(fileName, bytes, &problem))
        return fail(problem);
    return true;
}

uint32_t SwfFile::fileAttributes() const
{
    for (int i = tags.size() - 1; i >= 0; --i) {
        if (tags.at(i).code == SwfTag::FileAttributes)
            return readU32(tags.at(i).body, 0);
    }
    return 0;
}

void SwfFile::setFileAttributes(uint32_t flags)
{
    for (SwfTag& tag : tags) {
        if (tag.code == SwfTag::FileAttributes)
            tag.body = littleEndian32(int(flags));
    }
}

// Starts from the flags of the last FileAttributes tag and writes the result to each of them, so
// other bits in earlier tags are replaced as well. Switching off turns 0x11 into 0x10.
void SwfFile::setUseNetwork(bool on)
{
    const uint32_t flags = fileAttributes();
    setFileAttributes(on ? flags | useNetworkFlag : flags & ~useNetworkFlag);
}

void SwfFile::setMetadata(const QString& text)
{
    setFileAttributes(fileAttributes() | hasMetadataFlag);
    const QByteArray body = text.toUtf8() + '\0';
    bool found = false;
    for (SwfTag& tag : tags) {
        if (tag.code == SwfTag::Metadata) {
            tag.body = body;
            found = true;
        }
    }
    // Index 1 leaves the first tag in front, which is where the format expects FileAttributes; an
    // empty list takes the tag at 0.
    if (!found)
        tags.insert(qMin(1, tags.size()), SwfTag{SwfTag::Metadata, body});
}

int SwfFile::largestDoAbcTag() const
{
    int best = -1;
    qint64 bestLength = -1;
    for (int i = 0; i < tags.size(); ++i) {
        if (tags.at(i).code != SwfTag::DoABC)
            continue;
        const qint64 length = tags.at(i).body.size() + (tags.at(i).body.size() >= shortLengthLimit ? 6 : 2);
        // The strict comparison lets the first of equally long tags win, and the start value of -1
        // lets even an empty DoABC body count.
        if (length > bestLength) {
            best = i;
            bestLength = length;
        }
    }
    return best;
}

bool SwfFile::patchAbc(const QByteArray& oldText, const QByteArray& newText)
{
    const int index = largestDoAbcTag();
    if (index < 0)
        return fail(QStringLiteral("The movie has no ActionScript 3 code"));
    AbcFile abc;
    if (!abc.parse(tags.at(index).body))
        return fail(QStringLiteral("The ActionScript 3 code cannot be read: %1").arg(abc.errorString()));
    if (!abc.renameString(oldText, newText))
        return fail(abc.errorString());
    // Reached only after parsing and renaming succeeded on the separate AbcFile, so the earlier
    // returns leave the tag untouched.
    tags[index].body = abc.serialize();
    return true;
}

void SwfFile::insertShowFrame(int index)
{
    // An index outside the list is clamped to its nearest end, unlike in the bitmap insertions,
    // which refuse it.
    tags.insert(qBound(0, index, tags.size()), SwfTag{SwfTag::ShowFrame, {}});
    ++frameCount;
}

int SwfFile::findExportedAsset(const QByteArray& name) const
{
    int found = -1;
    for (int i = 0; i < tags.size(); ++i) {
        const SwfTag& tag = tags.at(i);
        // Skips the 16-bit count and id in front and the zero at the end, then compares the rest
        // as one name, which fits the single-asset layout of exportTag(). For "logo" the body has
        // 9 bytes and mid(4, 4) is compared.
        if (tag.code == SwfTag::ExportAssets && tag.body.size() >= 5 && tag.body.mid(4, tag.body.size() - 5) == name)
            found = i;
    }
    return found;
}

namespace {

SwfTag exportTag(int characterId, const QByteArray& name)
{
    return SwfTag{SwfTag::ExportAssets, littleEndian16(1) + littleEndian16(characterId) + name + '\0'};
}

} // namespace

// An index equal to tags.size() appends. Only the low 16 bits of characterId are stored, and it is
// not compared with ids already in use, so the caller has to choose it.
bool SwfFile::insertExportedJpeg(int index, int characterId, const QByteArray& jpeg, const QByteArray& name)
{
    if (index < 0 || index > tags.size())
        return fail(QStringLiteral("No tag position %1 in a movie of %2 tags").arg(index).arg(tags.size()));
    tags.insert(index, SwfTag{SwfTag::DefineBitsJPEG2, littleEndian16(characterId) + jpeg});
    tags.insert(index + 1, exportTag(characterId, name));
    return true;
}

bool SwfFile::insertExportedLossless(int index, int characterId, const QImage& image, const QByteArray& name)
{
    if (index < 0 || index > tags.size())
        return fail(QStringLiteral("No tag position %1 in a movie of %2 tags").arg(index).arg(tags.size()));
    // Built before the list is touched, so that a refused picture leaves no lone tag behind.
    const QByteArray bitmap = losslessBitmapBody(image);
    if (bitmap.isEmpty())
        return fail(QStringLiteral("A picture of %1 x %2 pixels does not fit a lossless bitmap")
                        .arg(image.width()).arg(image.height()));
    tags.insert(index, SwfTag{SwfTag::DefineBitsLossless2, littleEndian16(characterId) + bitmap});
    tags.insert(index + 1, exportTag(characterId, name));
    return true;
}

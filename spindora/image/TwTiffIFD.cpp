/*
 * Parses a TIFF directory from a seekable device into entries keyed by tag, answers typed
 * questions about them, and lays out up to three directories as a new TIFF block. readHeader fixes
 * the byte order before anything else is decoded; readDirectory then starts at the device's
 * current position. Entries keep their values undecoded in the byte order of their directory and
 * point back to it, so getters decode on demand and a change of order has to swap the stored
 * bytes. Sub-directories are separate objects on the same device that inherit the byte order and
 * the offsets already visited. writeBlock works only from entries in memory and needs no device.
 */
#include "TwTiffIFD.h"

#include "ImageLogging.h"

#include <QDebug>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Bytes of one directory entry: tag 2, type 2, count 4, and 4 for the values themselves or their
// offset.
const qint64 kEntrySize = 12;
// Larger than any offset a 32-bit TIFF block can hold.
const qint64 kMaxBlockSize = qint64(0xFFFFFFFFu);
// The most value bytes one directory holds in memory. An Exif block is at most 64 KiB; the Exif
// and GPS directories of a TIFF file hold texts, numbers and maker notes of a few megabytes. A
// large file must not make a directory read hundreds of megabytes because an entry says so.
const qint64 kMaxDirectoryBytes = qint64(64) << 20;

quint16 decode16(const char* p, bool little)
{
    return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
}

quint32 decode32(const char* p, bool little)
{
    return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
}

void encode16(char* p, quint16 v, bool little)
{
    if (little)
        qToLittleEndian<quint16>(v, p);
    else
        qToBigEndian<quint16>(v, p);
}

void encode32(char* p, quint32 v, bool little)
{
    if (little)
        qToLittleEndian<quint32>(v, p);
    else
        qToBigEndian<quint32>(v, p);
}

// The unit whose bytes change places between the two byte orders: a fraction is two 32-bit
// numbers, not one 64-bit number.
int swapUnit(int type)
{
    switch (type) {
    case TwTiffEntry::Short:
    case TwTiffEntry::SShort:
        return 2;
    case TwTiffEntry::Long:
    case TwTiffEntry::SLong:
    case TwTiffEntry::Rational:
    case TwTiffEntry::SRational:
    case TwTiffEntry::Float:
        return 4;
    case TwTiffEntry::Double:
        return 8;
    // Bytes, text and unknown types have no order to change.
    default:
        return 1;
    }
}

// The first valueBytes bytes of bytes with every value's bytes reversed; the rest unchanged.
QByteArray swapValues(int type, QByteArray bytes, qint64 valueBytes)
{
    // bytes is a copy of its own, so the caller's array stays as it was. Stopping at valueBytes
    // keeps padding in place: a little-endian SHORT 1 in a four-byte field, 01 00 00 00, becomes
    // 00 01 00 00.
    const int unit = swapUnit(type);
    if (unit == 1)
        return bytes;
    const qint64 end = qMin<qint64>(valueBytes, bytes.size());
    char* p = bytes.data();
    for (qint64 i = 0; i + unit <= end; i += unit)
        std::reverse(p + i, p + i + unit);
    return bytes;
}

// Multiplied in 64 bits, because the count comes from the file and can be close to 2^32. Three
// RATIONALs give 24.
qint64 valueSize(const TwTiffEntry& e)
{
    return qint64(TwTiffEntry::typeSize(e.type)) * qint64(e.count);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TwTiffEntry

int TwTiffEntry::typeSize(int type)
{
    switch (type) {
    case Byte:
    case Ascii:
    case SByte:
    case Undefined:
        return 1;
    case Short:
    case SShort:
        return 2;
    case Long:
    case SLong:
    case Float:
        return 4;
    case Rational:
    case SRational:
    case Double:
        return 8;
    // A size of 0 makes valueSize 0, so an entry of unknown type is handled like a small one and
    // keeps its four raw bytes.
    default:
        return 0;
    }
}

int TwTiffEntry::typeSize() const
{
    return typeSize(type);
}

int TwTiffEntry::intValue() const
{
    // The first value is at the start of data, which is rawValue itself whenever the values fit
    // into the entry. For values stored elsewhere, rawValue holds an offset, not a value: a
    // malformed tag (an orientation of 38 SHORTs) reads its first value, and a directory that was
    // written again reads the same.
    const QByteArray& bytes = data.size() >= 4 ? data : rawValue;
    if (bytes.size() < 4)
        return 0;
    // An entry without a directory is decoded as big-endian.
    const bool little = directory && directory->littleEndian();
    switch (type) {
    case Byte:
    case SByte:
        return quint8(bytes.at(0));
    // A SHORT fills the first two bytes of the field in both byte orders. Read as 32 bits, a
    // big-endian 1 (00 01 00 00) would come out as 65536.
    case Short:
    case SShort:
        return decode16(bytes.constData(), little);
    default:
        // A LONG above INT_MAX turns negative here; subDirectory casts it back to quint32 to
        // recover the offset.
        return int(decode32(bytes.constData(), little));
    }
}

TwRational TwTiffEntry::rational() const
{
    // The size test guards the two reads below. The fallback 0/1 has a non-zero denominator, so
    // imageDirection gives 0 for it and not its mark for a zero denominator.
    if (count != 1 || (type != Rational && type != SRational) || data.size() != 8) {
        qCDebug(lcImage) << "Exif: Invalid format";
        return TwRational(0, 1);
    }
    const bool little = directory && directory->littleEndian();
    return TwRational(int(decode32(data.constData(), little)), int(decode32(data.constData() + 4, little)));
}

double TwTiffEntry::degrees() const
{
    if (count != 3 || type != Rational || data.size() != 24) {
        qCDebug(lcImage) << "Exif: Invalid format";
        return 0.0;
    }
    const bool little = directory && directory->littleEndian();
    // The three fractions are whole units, sixtieths and 3600ths: 48/1, 51/1, 30/1 gives 48 + 0.85
    // + 0.00833 = 48.85833. A part with denominator 0 adds nothing.
    const double scale[3] = {1.0, 60.0, 3600.0};
    double result = 0.0;
    for (int i = 0; i < 3; ++i) {
        const quint32 num = decode32(data.constData() + 8 * i, little);
        const quint32 den = decode32(data.constData() + 8 * i + 4, little);
        if (den != 0)
            result += double(num) / double(den) / scale[i];
    }
    return result;
}

QList<TwRational> TwTiffEntry::rationals() const
{
    QList<TwRational> list;
    // An entry with count 0 still holds its four raw bytes, so the quotient 0 matches the count
    // and it is the remainder test that sends it to the empty list. Signed fractions are turned
    // down too.
    if (type != Rational || quint32(data.size() / 8) != count || data.size() % 8 != 0) {
        qCDebug(lcImage) << "Exif: Invalid format";
        return list;
    }
    const bool little = directory && directory->littleEndian();
    for (quint32 i = 0; i < count; ++i) {
        const char* p = data.constData() + 8 * i;
        list.append(TwRational(int(decode32(p, little)), int(decode32(p + 4, little))));
    }
    return list;
}

// ---------------------------------------------------------------------------------------------
// TwTiffIFD: reading

TwTiffIFD::TwTiffIFD(QIODevice* device)
    : m_device(device)
{
}

// The directory owns its entries, so pointers obtained from entry() end with it.
TwTiffIFD::~TwTiffIFD()
{
    qDeleteAll(m_entries);
}

quint32 TwTiffIFD::decode32(const char* p) const
{
    // The leading :: is needed: inside the class the plain name finds this method, not the free
    // function.
    return ::decode32(p, m_littleEndian);
}

bool TwTiffIFD::readBytes(char* out, int n)
{
    // A short read counts as a failure, so callers never decode a partly filled buffer.
    return m_device && m_device->read(out, n) == n;
}

bool TwTiffIFD::readU16(quint16& value)
{
    char b[2];
    if (!readBytes(b, 2)) {
        // All one bits can also be a genuine value, so only the result tells a failure.
        value = 0xFFFF;
        return false;
    }
    value = decode16(b, m_littleEndian);
    return true;
}

bool TwTiffIFD::readU32(quint32& value)
{
    char b[4];
    if (!readBytes(b, 4)) {
        value = 0xFFFFFFFFu;
        return false;
    }
    value = ::decode32(b, m_littleEndian);
    return true;
}

bool TwTiffIFD::readHeader()
{
    // Values lie at arbitrary offsets, so a device that cannot seek is turned down. The mark is
    // read at the current position while offsets count from the start of the device, so the header
    // has to be at position 0.
    if (!m_device || !m_device->isOpen() || m_device->isSequential())
        return false;
    char mark[2];
    if (!readBytes(mark, 2))
        return false;
    // The order must be known before the next number is read: 42 decoded in the wrong order is
    // 10752.
    if (mark[0] == 'I' && mark[1] == 'I')
        m_littleEndian = true;
    else if (mark[0] == 'M' && mark[1] == 'M')
        m_littleEndian = false;
    else
        return false;
    quint16 magic = 0;
    if (!readU16(magic) || magic != 42)
        return false;
    quint32 ifdOffset = 0;
    if (!readU32(ifdOffset))
        return true;
    // A header that points outside the data holds no directory; it is still a TIFF header.
    if (qint64(ifdOffset) >= m_device->size() || !m_device->seek(ifdOffset))
        return true;
    // The result is ignored because true speaks for the header alone; entries read before a
    // directory broke off stay available.
    readDirectory();
    return true;
}

bool TwTiffIFD::readDirectory()
{
    if (!m_device || !m_device->isOpen() || m_device->isSequential())
        return false;
    const qint64 deviceSize = m_device->size();
    const qint64 start = m_device->pos();
    if (m_device->atEnd() || start >= deviceSize)
        return false;
    // Remembered so that subDirectory can tell a pointer that leads back to this directory.
    m_offset = start;

    quint16 n = 0;
    if (!readU16(n))
        return false;
    // The values of one directory cannot legitimately hold more bytes than the whole data; this
    // bounds what a directory of 65535 entries all pointing at the same long run can allocate.
    qint64 budget = qMin(deviceSize, kMaxDirectoryBytes);
    int dropped = 0;
    bool complete = true;
    for (int i = 0; i < n; ++i) {
        // Tested before each entry, so a count larger than the data can hold ends the loop early
        // with the entries found so far.
        if (deviceSize - m_device->pos() < kEntrySize) {
            qCDebug(lcImage) << "Exif: directory at" << start << "ends after" << i << "of" << n << "entries";
            complete = false;
            break;
        }
        // The entry just read is kept even when the data ends right behind it; the directory still
        // counts as incomplete, since the offset of the next one should follow.
        if (!readEntry(deviceSize, budget, dropped) || m_device->atEnd()) {
            complete = false;
            break;
        }
    }
    if (dropped > 0)
        qCDebug(lcImage) << "Exif: dropped" << dropped << "entries of the directory at" << start
                 << "whose values lie outside the data";
    if (!complete)
        return false;
    // The result of this read is not checked, so a block that ends within these four bytes still
    // counts as complete.
    quint32 next = 0;
    readU32(next);  // only the first directory of a chain is read
    return true;
}

// Reads the entry at the current position and leaves the device at the one after it. False ends
// the directory; an entry whose values cannot be had is counted in dropped and gives true.
bool TwTiffIFD::readEntry(qint64 deviceSize, qint64& budget, int& dropped)
{
    char raw[kEntrySize];
    if (!readBytes(raw, int(kEntrySize)))
        return false;
    // Until it is in the map, nothing else owns e, so each early return below deletes it.
    auto* e = new TwTiffEntry;
    e->directory = this;
    e->tag = decode16(raw, m_littleEndian);
    e->type = decode16(raw + 2, m_littleEndian);
    e->count = ::decode32(raw + 4, m_littleEndian);
    e->rawValue = QByteArray(raw + 8, 4);

    const qint64 size = valueSize(*e);  // at most 8 × (2^32 − 1): no overflow in 64 bits
    // Up to four bytes of values sit in the entry itself, as with two SHORTs; a single RATIONAL
    // needs 8 and is stored elsewhere.
    if (size <= 4) {
        e->data = e->rawValue;
    } else {
        const qint64 offset = decode32(raw + 8);
        // The offset is tested first so that the subtraction cannot go negative. With 100 bytes of
        // data, 24 bytes at offset 90 are refused because only 10 remain.
        if (offset > deviceSize || size > deviceSize - offset || size > budget) {
            ++dropped;
            delete e;
            return true;  // the entry is dropped, the directory goes on
        }
        const qint64 back = m_device->pos();
        bool ok = m_device->seek(offset);
        if (ok) {
            e->data = m_device->read(size);
            ok = e->data.size() == size;
        }
        // Without the old position the next entry would be read from the middle of the values, so
        // this failure ends the directory.
        if (!m_device->seek(back)) {
            delete e;
            return false;
        }
        if (!ok) {
            ++dropped;
            delete e;
            return true;
        }
        // Charged only for values that were read and kept in memory; dropped entries cost nothing.
        budget -= size;
    }
    // When a tag occurs twice the later entry wins. The map holds plain pointers and would not
    // free the one it replaces.
    delete m_entries.value(e->tag, nullptr);
    m_entries.insert(e->tag, e);
    return true;
}

// Returns a new object that the caller has to delete and that keeps using this directory's device.
// It may hold few entries or none, because the result of its reading is not passed on.
TwTiffIFD* TwTiffIFD::subDirectory(int pointerTag) const
{
    const TwTiffEntry* e = entry(pointerTag);
    if (!e || !m_device || !m_device->isOpen() || m_device->isSequential())
        return nullptr;
    // Through quint32, so that an offset of 2 GiB or more, negative as an int, is compared as the
    // positive number it is.
    const qint64 offset = quint32(e->intValue());
    if (offset >= m_device->size()) {
        qCDebug(lcImage) << "Exif: sub-directory of tag" << pointerTag << "lies outside the data";
        return nullptr;
    }
    // m_path holds the offsets of the directories above this one. Refusing those and its own stops
    // pointers that form a circle from being followed forever.
    if (offset == m_offset || m_path.contains(offset)) {
        qCDebug(lcImage) << "Exif: sub-directory of tag" << pointerTag << "loops back";
        return nullptr;
    }
    // The position is put back after the sub-directory is read, so a getter call does not disturb
    // other readers of the device.
    const qint64 back = m_device->pos();
    if (!m_device->seek(offset))
        return nullptr;
    auto* sub = new TwTiffIFD(m_device);
    sub->m_littleEndian = m_littleEndian;
    sub->m_path = m_path;
    if (m_offset >= 0)
        sub->m_path.append(m_offset);
    sub->readDirectory();
    m_device->seek(back);
    return sub;
}

TwTiffIFD* TwTiffIFD::exifDirectory() const
{
    return subDirectory(TagExifIfdPointer);
}

TwTiffIFD* TwTiffIFD::gpsDirectory() const
{
    return subDirectory(TagGpsIfdPointer);
}

// ---------------------------------------------------------------------------------------------
// TwTiffIFD: typed getters

TwTiffEntry* TwTiffIFD::entry(int tag) const
{
    return m_entries.value(tag, nullptr);
}

QString TwTiffIFD::text(int tag) const
{
    const TwTiffEntry* e = entry(tag);
    if (!e)
        return QString();
    const char* p = e->data.constData();
    // Text ends at the first zero byte, which also cuts the padding of short texts held in the
    // entry; without one, all of data is taken. The entry's type is not checked.
    const void* nul = std::memchr(p, 0, size_t(e->data.size()));
    const int length = nul ? int(static_cast<const char*>(nul) - p) : e->data.size();
    return QString::fromLatin1(p, length);
}

QString TwTiffIFD::documentName() const { return text(TagDocumentName); }
QString TwTiffIFD::imageDescription() const { return text(TagImageDescription); }
QString TwTiffIFD::artist() const { return text(TagArtist); }
QString TwTiffIFD::dateTime() const { return text(TagDateTime); }
QString TwTiffIFD::copyright() const { return text(TagCopyright); }

int TwTiffIFD::orientation() const
{
    const TwTiffEntry* e = entry(TagOrientation);
    // Zero means that the tag is absent. The value is not checked against TIFF's range of 1 to 8.
    return e ? e->intValue() : 0;
}

int TwTiffIFD::colorSpace() const
{
    const TwTiffEntry* e = entry(TagColorSpace);
    return e ? e->intValue() : 0;
}

QList<TwRational> TwTiffIFD::rationalList(int tag) const
{
    const TwTiffEntry* e = entry(tag);
    // A missing entry and one of the wrong type or size both give an empty list.
    return e ? e->rationals() : QList<TwRational>();
}

QList<TwRational> TwTiffIFD::whitePoint() const { return rationalList(TagWhitePoint); }
QList<TwRational> TwTiffIFD::primaryChromaticities() const { return rationalList(TagPrimaryChromaticities); }
QList<TwRational> TwTiffIFD::yCbCrCoefficients() const { return rationalList(TagYCbCrCoefficients); }

double TwTiffIFD::signedDegrees(int valueTag, int refTag, char negativeRef) const
{
    const TwTiffEntry* value = entry(valueTag);
    const TwTiffEntry* ref = entry(refTag);
    // An angle without its hemisphere letter is ambiguous, so both entries are required. 0.0
    // therefore also stands for an unknown position.
    if (!value || !ref)
        return 0.0;
    const double d = value->degrees();
    // Just the first letter counts: 33.5 with 'S' as negativeRef becomes -33.5, and with another
    // letter it stays positive.
    return (!ref->data.isEmpty() && ref->data.at(0) == negativeRef) ? -d : d;
}

double TwTiffIFD::latitude() const
{
    return signedDegrees(TagGpsLatitude, TagGpsLatitudeRef, 'S');
}

double TwTiffIFD::longitude() const
{
    return signedDegrees(TagGpsLongitude, TagGpsLongitudeRef, 'W');
}

double TwTiffIFD::imageDirection() const
{
    const TwTiffEntry* e = entry(TagGpsImgDirection);
    if (!e)
        return 0.0;
    const TwRational r = e->rational();
    // -1 marks a fraction without a value, while 0 is returned for a missing tag. The division
    // below is between whole numbers, so 2755/10 gives 275.
    if (r.second == 0)
        return -1.0;
    // In 64 bits: INT_MIN / -1 does not fit an int.
    return double(qint64(r.first) / qint64(r.second));
}

double TwTiffIFD::gpsTimeStamp() const
{
    const TwTiffEntry* e = entry(TagGpsTimeStamp);
    // The time is stored as hours, minutes and seconds, the same pattern as an angle, so the
    // result is in hours: 10, 30, 0 gives 10.5.
    return e ? e->degrees() : 0.0;
}

// ---------------------------------------------------------------------------------------------
// TwTiffIFD: building and writing

void TwTiffIFD::setLittleEndian(bool little)
{
    // Swapping when the order stays the same would garble every multi-byte value.
    if (little == m_littleEndian)
        return;
    // Entries already held keep their meaning: their bytes follow the new order.
    for (TwTiffEntry* e : qAsConst(m_entries)) {
        const qint64 size = valueSize(*e);
        // Small values are held twice, in rawValue and data, and both copies have to stay equal.
        if (size <= 4) {
            e->rawValue = swapValues(e->type, e->rawValue, size);
            e->data = e->rawValue;
        } else {
            e->data = swapValues(e->type, e->data, size);
            e->rawValue = QByteArray(4, '\0');  // the offset is meaningless in the new order
        }
    }
    m_littleEndian = little;
}

// data must already be in this directory's byte order. It is cut or filled with zeros to the size
// that type and count call for, which writeBlock relies on when it copies values.
void TwTiffIFD::setEntry(quint16 tag, quint16 type, quint32 count, const QByteArray& data)
{
    auto* e = new TwTiffEntry;
    e->directory = this;
    e->tag = tag;
    e->type = type;
    e->count = count;
    const qint64 size = valueSize(*e);
    if (size <= 4) {
        e->rawValue = data.left(4);
        // Padding goes behind the values, because small values start at the first byte of the
        // field in either byte order.
        e->rawValue.append(QByteArray(4 - e->rawValue.size(), '\0'));
        e->data = e->rawValue;
    } else {
        e->rawValue = QByteArray(4, '\0');
        e->data = data.left(int(qMin<qint64>(size, data.size())));
        if (e->data.size() < size)
            e->data.append(QByteArray(int(size - e->data.size()), '\0'));
    }
    // The old entry is deleted only after the new one is filled, so data may refer to the old
    // entry's own bytes. Pointers to the old entry are invalid from here on.
    delete m_entries.value(tag, nullptr);
    m_entries.insert(tag, e);
}

void TwTiffIFD::setText(quint16 tag, const QByteArray& ascii)
{
    QByteArray bytes = ascii;
    // The count of a TIFF text includes its closing zero: "Ann" is stored with count 4 and still
    // fits into the entry.
    bytes.append('\0');
    setEntry(tag, TwTiffEntry::Ascii, quint32(bytes.size()), bytes);
}

void TwTiffIFD::setShort(quint16 tag, quint16 value)
{
    setShorts(tag, QVector<quint16>{value});
}

void TwTiffIFD::setShorts(quint16 tag, const QVector<quint16>& values)
{
    QByteArray bytes(values.size() * 2, '\0');
    for (int i = 0; i < values.size(); ++i)
        encode16(bytes.data() + 2 * i, values.at(i), m_littleEndian);
    setEntry(tag, TwTiffEntry::Short, quint32(values.size()), bytes);
}

void TwTiffIFD::setLong(quint16 tag, quint32 value)
{
    QByteArray bytes(4, '\0');
    encode32(bytes.data(), value, m_littleEndian);
    setEntry(tag, TwTiffEntry::Long, 1, bytes);
}

void TwTiffIFD::setRationals(quint16 tag, const QList<TwRational>& values, bool isSigned)
{
    QByteArray bytes(values.size() * 8, '\0');
    for (int i = 0; i < values.size(); ++i) {
        // The cast keeps the bit pattern, so -1 is written as FF FF FF FF; isSigned changes only
        // the type under which the bytes are stored.
        encode32(bytes.data() + 8 * i, quint32(values.at(i).first), m_littleEndian);
        encode32(bytes.data() + 8 * i + 4, quint32(values.at(i).second), m_littleEndian);
    }
    setEntry(tag, isSigned ? TwTiffEntry::SRational : TwTiffEntry::Rational, quint32(values.size()), bytes);
}

void TwTiffIFD::removeEntry(int tag)
{
    // For an absent tag take gives a null pointer, and deleting that does nothing.
    delete m_entries.take(tag);
}

// Works in two passes: the first assigns offsets to directories and values, the second writes
// them. The byte order of ifd0 holds for the whole block. An empty result means that ifd0 was null
// or the block would be too large for its fields.
QByteArray TwTiffIFD::writeBlock(const TwTiffIFD* ifd0, const TwTiffIFD* exif, const TwTiffIFD* gps)
{
    if (!ifd0)
        return QByteArray();
    const bool little = ifd0->littleEndian();
    // An empty directory is left out together with its pointer.
    if (exif && exif->isEmpty())
        exif = nullptr;
    if (gps && gps->isEmpty())
        gps = nullptr;

    // One directory to write: its entries in tag order, each with its values in the block's order.
    struct Item {
        quint16 tag, type;
        quint32 count;
        QByteArray values;  // exactly typeSize × count bytes, or the 4 raw bytes for small values
        bool inOffset;
    };
    struct Dir {
        QVector<Item> items;
        qint64 offset = 0;
        qint64 valuesOffset = 0;
        qint64 end = 0;
    };
    auto collect = [little](const TwTiffIFD* ifd, bool isIfd0) {
        Dir dir;
        for (const TwTiffEntry* e : ifd->entries()) {
            // Pointers from an earlier reading hold offsets of the old data, which mean nothing in
            // this block.
            if (isIfd0 && (e->tag == TagExifIfdPointer || e->tag == TagGpsIfdPointer))
                continue;  // rewritten below
            const qint64 size = valueSize(*e);
            const bool inOffset = size > 4;
            QByteArray v = inOffset ? e->data : e->rawValue;
            // Each directory may have its own order, but a block has just one.
            if (ifd->littleEndian() != little)
                v = swapValues(e->type, v, inOffset ? size : qMin<qint64>(size, 4));
            dir.items.append(Item{e->tag, e->type, e->count, v, inOffset});
        }
        return dir;
    };

    QVector<Dir> dirs;
    dirs.append(collect(ifd0, true));
    if (exif) {
        // Four zero bytes hold the place, since the offset is known only after the layout pass.
        // The entry has to exist before that pass because it adds 12 bytes to the directory.
        dirs[0].items.append(Item{TagExifIfdPointer, TwTiffEntry::Long, 1, QByteArray(4, '\0'), false});
        dirs.append(collect(exif, false));
    }
    if (gps) {
        dirs[0].items.append(Item{TagGpsIfdPointer, TwTiffEntry::Long, 1, QByteArray(4, '\0'), false});
        dirs.append(collect(gps, false));
    }
    // TIFF wants entries in ascending tag order, and the pointers were added at the end.
    std::sort(dirs[0].items.begin(), dirs[0].items.end(),
              [](const Item& a, const Item& b) { return a.tag < b.tag; });

    // Layout: header, then each directory followed by its values, everything at even offsets.
    qint64 pos = 8;
    for (Dir& d : dirs) {
        // The number of entries is written as 16 bits.
        if (d.items.size() > 0xFFFF)
            return QByteArray();
        d.offset = pos;
        // Two bytes for the count and four for the next-directory offset frame the entries. With
        // two entries and no outside values, a directory at 8 ends at 8 + 2 + 24 + 4 = 38, where
        // the next one begins.
        pos += 2 + kEntrySize * d.items.size() + 4;
        d.valuesOffset = pos;
        for (const Item& it : qAsConst(d.items)) {
            // Rounded up to an even length, so 5 bytes take 6 and the next offset stays even.
            if (it.inOffset)
                pos += (it.values.size() + 1) & ~qint64(1);
        }
        d.end = pos;
        // Offsets are 32-bit fields; the check against int further down is for the size of a
        // QByteArray.
        if (pos > kMaxBlockSize)
            return QByteArray();
    }
    if (pos > std::numeric_limits<int>::max())
        return QByteArray();

    int exifIndex = exif ? 1 : -1;
    // GPS moves up to index 1 when there is no Exif directory.
    int gpsIndex = gps ? (exif ? 2 : 1) : -1;
    for (Item& it : dirs[0].items) {
        if (it.tag == TagExifIfdPointer && exifIndex > 0)
            encode32(it.values.data(), quint32(dirs[exifIndex].offset), little);
        else if (it.tag == TagGpsIfdPointer && gpsIndex > 0)
            encode32(it.values.data(), quint32(dirs[gpsIndex].offset), little);
    }

    // Filled with zeros, which supplies the padding bytes behind values of odd length.
    QByteArray block(int(pos), '\0');
    char* out = block.data();
    out[0] = out[1] = little ? 'I' : 'M';
    encode16(out + 2, 42, little);
    encode32(out + 4, 8, little);
    for (const Dir& d : qAsConst(dirs)) {
        char* p = out + d.offset;
        encode16(p, quint16(d.items.size()), little);
        p += 2;
        // Advances by the same rounding as the layout pass. If the two differed, values would land
        // on the following directory or past the end of the block.
        qint64 valuePos = d.valuesOffset;
        for (const Item& it : d.items) {
            encode16(p, it.tag, little);
            encode16(p + 2, it.type, little);
            encode32(p + 4, it.count, little);
            if (it.inOffset) {
                encode32(p + 8, quint32(valuePos), little);
                std::memcpy(out + valuePos, it.values.constData(), size_t(it.values.size()));
                valuePos += (it.values.size() + 1) & ~qint64(1);
            } else {
                // Small values were put in the block's order by collect, so they are copied as
                // they are.
                std::memcpy(p + 8, it.values.constData(), size_t(qMin(4, it.values.size())));
            }
            p += kEntrySize;
        }
        encode32(p, 0, little);  // no next directory
    }
    return block;
}

// ---------------------------------------------------------------------------------------------
// Fractions

namespace {

// On magnitudes in 64 bits, so that INT_MIN has one.
qint64 gcd64(qint64 a, qint64 b)
{
    qint64 x = std::llabs(a);
    qint64 y = std::llabs(b);
    // A remainder by zero is undefined, so this case is settled first; two zeros give 0.
    if (y == 0)
        return x;
    // Euclid's algorithm: for 12 and 18 the remainders are 12, 6 and 0, and the last divisor, 6,
    // is the result.
    qint64 r = x % y;
    while (r > 0) {
        x = y;
        y = r;
        r = x % y;
    }
    return y;
}

TwRational reduced(const TwRational& f)
{
    const qint64 num = f.first;
    const qint64 den = f.second;
    // Nothing to shorten, or a zero part: the fraction comes back unchanged.
    if (num == 0 || num == 1 || num == -1 || den == 0 || den == 1)
        return f;
    const qint64 d = gcd64(num, den);
    if (d <= 1)
        return f;
    // The divisor is positive, so signs stay where they were: -2/4 becomes -1/2. Dividing by at
    // least 2 brings both parts into the range of int.
    return TwRational(int(num / d), int(den / d));
}

} // namespace

int gcd(int a, int b)
{
    // The divisor of INT_MIN and 0 is 2^31, one more than an int holds, so it is capped.
    return int(qMin<qint64>(gcd64(a, b), std::numeric_limits<int>::max()));
}

bool rationalsDiffer(const TwRational& p, const TwRational& q)
{
    // Compares the shortened pairs, so 2/4 and 1/2 count as equal without any rounding.
    return reduced(p) != reduced(q);
}

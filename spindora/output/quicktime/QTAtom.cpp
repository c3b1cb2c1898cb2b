/*
 * Reads QuickTime atoms from bytes into a tree of objects and writes such a tree back. Two layouts
 * are handled: classic atoms with an 8-byte header (more with a 64-bit size) and QT atoms with a
 * 20-byte header holding an id and a child count. parse() walks the bytes, asks a factory for each
 * child and links it to its parent before parsing it, as depth and inflate budget are found
 * through the parents. Leaves keep their bytes and read fields by offset; containers keep the
 * header only, and serialize() rebuilds sizes and positions from the children.
 */
#include "spindora/output/quicktime/QTAtom.h"

#include "spindora/output/quicktime/QuickTimeLogging.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Seconds from 1904-01-01 to 1970-01-01.
constexpr qint64 macEpochOffset = 2082844800;

QString typeText(quint32 code)
{
    return QString::fromLatin1(fourCharText(code));
}

QByteArray zeros(int count)
{
    return QByteArray(qMax(0, count), '\0');
}

// The debug indentation: two "-" per ancestor.
QString indentation(const QTAtom* atom)
{
    return QString(atom->depth() * 2, QLatin1Char('-'));
}

} // namespace

quint32 fourCharCode(const char* text)
{
    return fourCharCode(QByteArray(text));
}

// Packs the first four bytes with the first one highest, so "trak" becomes 0x7472616B. A shorter
// text is filled with zero bytes at the end and a longer one is cut.
quint32 fourCharCode(const QByteArray& text)
{
    quint32 code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | quint8(i < text.size() ? text.at(i) : 0);
    return code;
}

// The inverse of fourCharCode(): the bytes come out in file order on any machine, and the result
// is four bytes long even when some of them are zero.
QByteArray fourCharText(quint32 code)
{
    QByteArray text(4, '\0');
    qToBigEndian(code, text.data());
    return text;
}

// The types of user data texts are the byte 0xA9 followed by three letters. The shift makes room
// for that byte: "nam" packs to 0x6E616D00, moves down to 0x006E616D and ends as 0xA96E616D. A
// fourth letter would be shifted out.
quint32 userDataType(const char* letters)
{
    return 0xA9000000u | (fourCharCode(letters) >> 8);
}

// QuickTime counts seconds from 1904 in an unsigned 32-bit field, so the start of 1970 becomes
// 2082844800. The cast keeps the low 32 bits of the sum.
quint32 macTime(const QDateTime& time)
{
    return quint32(time.toSecsSinceEpoch() + macEpochOffset);
}

quint32 macTimeNow()
{
    return quint32(QDateTime::currentSecsSinceEpoch() + macEpochOffset);
}

// ---- QTAtom -------------------------------------------------------------------------------------

QTAtom::~QTAtom() = default;

// Takes size and type only, without bytes. A parent that is no QTAtomData has nothing to read from
// and leaves the atom unchanged; a stored size of 0 means that the atom runs to the end of its
// parent.
void QTAtom::readHeader(QTAtom* parent, int offset)
{
    auto* data = dynamic_cast<QTAtomData*>(parent);
    if (!data)
        return;
    const int size = int(data->readUInt32(offset));
    m_size = size == 0 ? data->size() - offset : size;
    m_type = data->readUInt32(offset + 4);
}

QString QTAtom::describe() const
{
    return typeText(m_type);
}

// Counts the ancestors, so a root has depth 0. The container parsers test this against
// QTAtomLimits::maxDepth, which is why a child needs its parent set before it is parsed.
int QTAtom::depth() const
{
    int count = 0;
    for (const QTAtom* atom = m_parent; atom; atom = atom->parent())
        ++count;
    return count;
}

// ---- QTAtomData ---------------------------------------------------------------------------------

QTAtomData::QTAtomData(quint32 type, int size)
    : QTAtom(type)
{
    m_bytes = zeros(size);
    m_size = size;
    // A header needs eight bytes. A smaller atom carries its type in m_type only, until
    // serialize() or a setter writes it.
    if (size >= 8) {
        writeUInt32(0, quint32(size));
        writeUInt32(4, type);
    }
}

// Cuts the bytes at the end or extends them with zeros. The size field inside the bytes keeps its
// old value; serialize() writes the right one.
void QTAtomData::setSize(int size)
{
    size = qMax(0, size);
    if (size < m_bytes.size())
        m_bytes.truncate(size);
    else
        m_bytes.append(zeros(size - m_bytes.size()));
    m_size = size;
}

void QTAtomData::readHeader(QTAtom* parent, int offset)
{
    auto* data = dynamic_cast<QTAtomData*>(parent);
    if (!data)
        return;
    // A negative offset stands for bytes without a header of their own: the atom takes all of the
    // parent's bytes, and QTAtomContainer::parse() works out from the offset where the first child
    // starts.
    if (offset < 0) {
        m_bytes = data->bytes();
        parse(offset);
        return;
    }
    const qint64 remaining = qMax(0, data->size() - offset);
    qint64 size = data->readUInt32(offset);
    // Size 0 means "up to the end of the parent", and a size that reaches past that end is cut to
    // it.
    if (size == 0 || size > remaining)
        size = remaining;
    m_bytes = data->readBytes(offset, int(size));
    parse(0);
}

// Reads size and type and clamps the size to the bytes that follow offset. The first word has two
// special values: 1 says that a 64-bit size follows the type at offset + 8, and 0 says that the
// atom runs to the end. With 100 bytes at hand, a stored 0 or 500 both give an m_size of 100.
void QTAtomData::parseClassicHeader(int offset)
{
    const qint64 available = qMax(0, m_bytes.size() - offset);
    const quint32 size32 = readUInt32(offset);
    m_type = readUInt32(offset + 4);
    m_extendedSize = size32 == 1;
    qint64 size = size32;
    if (m_extendedSize) {
        // The whole 64-bit size: its low word alone may be 0 or anything else.
        const quint64 size64 = readUInt64(offset + 8);
        size = size64 > quint64(available) ? available : qint64(size64);
    } else if (size32 == 0) {
        size = available;
    }
    m_size = int(qBound<qint64>(0, size, available));
}

void QTAtomData::parse(int offset)
{
    parseClassicHeader(offset);
    qCDebug(lcQuickTime).noquote().nospace()
        << indentation(this) << "Tag: ofs " << offset << " size " << m_size << " typ " << typeText(m_type);
}

QByteArray QTAtomData::serialize()
{
    // Four bytes or fewer cannot hold a size and a type. Such an atom is written as a 32-bit zero,
    // whatever it held before.
    if (m_bytes.size() <= 4) {
        m_bytes = zeros(4);
        m_size = 4;
        return m_bytes;
    }
    // The size is taken from the bytes and not from m_size, as the write methods and the setters
    // that append to m_bytes can leave m_size behind.
    m_size = m_bytes.size();
    writeUInt32(0, quint32(m_size));
    writeUInt32(4, m_type);
    return m_bytes;
}

void QTAtomData::setPosition(int) {}

// The wider integer reads fall back on this one, so a read outside the bytes gives zeros instead
// of failing. Callers that must tell a missing field from a stored 0 have to check the size
// themselves.
quint32 QTAtomData::readUInt8(int offset) const
{
    return offset >= 0 && offset < m_bytes.size() ? quint8(m_bytes.at(offset)) : 0;
}

quint32 QTAtomData::readUInt16(int offset) const
{
    return (readUInt8(offset) << 8) | readUInt8(offset + 1);
}

qint32 QTAtomData::readInt16(int offset) const
{
    return qint16(quint16(readUInt16(offset)));
}

quint32 QTAtomData::readUInt24(int offset) const
{
    return (readUInt8(offset) << 16) | readUInt16(offset + 1);
}

quint32 QTAtomData::readUInt32(int offset) const
{
    // The direct read is taken only when all four bytes are there. Otherwise the value is put
    // together bytewise: the bytes 01 02 03 read at offset 0 give 0x01020300.
    if (offset >= 0 && offset <= m_bytes.size() - 4)
        return qFromBigEndian<quint32>(m_bytes.constData() + offset);
    return (readUInt16(offset) << 16) | readUInt16(offset + 2);
}

quint64 QTAtomData::readUInt48(int offset) const
{
    return (quint64(readUInt16(offset)) << 32) | readUInt32(offset + 2);
}

quint64 QTAtomData::readUInt64(int offset) const
{
    return (quint64(readUInt32(offset)) << 32) | readUInt32(offset + 4);
}

float QTAtomData::readFloat32(int offset) const
{
    const quint32 bits = readUInt32(offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A 16.16 fixed-point number: the upper half is signed, the lower half adds an unsigned fraction.
// For -1.5 the bytes are FF FE 80 00, which read as -2 + 32768 / 65536.
double QTAtomData::readFixed(int offset) const
{
    return readInt16(offset) + readUInt16(offset + 2) / 65536.0;
}

// The first byte is the length of the text after it. readBytes() cuts the text when the atom ends
// earlier than that length says.
QByteArray QTAtomData::readPascalString(int offset) const
{
    return readBytes(offset + 1, int(readUInt8(offset)));
}

// Returns what is really there: fewer bytes than asked for at the end of the atom, and an empty
// array for an offset outside it or a length that is not positive.
QByteArray QTAtomData::readBytes(int offset, int length) const
{
    if (offset < 0 || length <= 0 || offset >= m_bytes.size())
        return QByteArray();
    return m_bytes.mid(offset, qMin(length, m_bytes.size() - offset));
}

// The write methods for numbers and Pascal strings end here. Writing past the end grows the bytes
// and fills a gap with zeros, so fields can be set in any order; m_size is not changed by that.
void QTAtomData::writeBytes(int offset, const QByteArray& data)
{
    if (offset < 0 || data.isEmpty())
        return;
    const qint64 end = qint64(offset) + data.size();
    // Refused without a message: the end offset has to stay well within the int sizes that
    // QByteArray works with.
    if (end > INT_MAX / 2)
        return;
    if (end > m_bytes.size())
        m_bytes.append(zeros(int(end) - m_bytes.size()));
    std::memcpy(m_bytes.data() + offset, data.constData(), size_t(data.size()));
}

void QTAtomData::writeUInt8(int offset, quint32 value)
{
    writeBytes(offset, QByteArray(1, char(value & 0xFF)));
}

void QTAtomData::writeUInt16(int offset, quint32 value)
{
    char bytes[2];
    qToBigEndian(quint16(value), bytes);
    writeBytes(offset, QByteArray(bytes, 2));
}

// The value is laid out as four bytes and the highest is left out: 0x123456 becomes 00 12 34 56,
// of which 12 34 56 is written.
void QTAtomData::writeUInt24(int offset, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    writeBytes(offset, QByteArray(bytes + 1, 3));
}

void QTAtomData::writeUInt32(int offset, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    writeBytes(offset, QByteArray(bytes, 4));
}

// The low word comes first in the parameters but last in the file: the upper 16 bits are written
// at offset and the lower 32 bits two bytes later.
void QTAtomData::writeUInt48(int offset, quint32 low, quint32 high)
{
    writeUInt16(offset, high);
    writeUInt32(offset + 2, low);
}

void QTAtomData::writeFloat32(int offset, float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeUInt32(offset, bits);
}

void QTAtomData::writeFixed(int offset, double value)
{
    // Scaled to 1/65536 steps and cut toward zero, so -1.5 becomes -98304, stored as FF FE 80 00.
    // The clamp comes before the integer cast, as casting a double outside the integer's range is
    // undefined; infinity and NaN are stored as 0.
    const double scaled = std::trunc(value * 65536.0);
    const qint64 clamped = std::isfinite(scaled) ? qint64(qBound(double(INT_MIN), scaled, double(INT_MAX))) : 0;
    writeUInt32(offset, quint32(qint32(clamped)));
}

void QTAtomData::writePascalString(int offset, const QByteArray& text)
{
    // The length has to fit into one byte, so a longer text is cut to 255 bytes before both the
    // length and the text are written.
    const QByteArray kept = text.left(255);
    writeUInt8(offset, quint32(kept.size()));
    writeBytes(offset + 1, kept);
}

// ---- QTAtomQT -----------------------------------------------------------------------------------

QTAtomQT::QTAtomQT(quint32 type, int size)
    : QTAtomData(type, size)
{
}

// QT atoms have a plain 32-bit size: 0 and 1 have no special meaning here, unlike in
// parseClassicHeader(). The size is only cut to the bytes available, and the atom id follows the
// type at offset + 8.
void QTAtomQT::parse(int offset)
{
    const qint64 available = qMax(0, m_bytes.size() - offset);
    m_size = int(qMin<qint64>(readUInt32(offset), available));
    m_type = readUInt32(offset + 4);
    m_extendedSize = false;
    qCDebug(lcQuickTime).noquote().nospace() << indentation(this) << "QT-Tag: atid" << readUInt32(offset + 8)
                                             << " ofs " << offset << " size " << m_size << " typ " << typeText(m_type);
}

QString QTAtomQT::describe() const
{
    return typeText(m_type);
}

// ---- Parsing helpers ----------------------------------------------------------------------------

namespace {

// Gives a new child the bytes [offset, offset + length) of its parent's bytes and parses it. A
// child that keeps no payload only looks at the parent's bytes while it parses and keeps its
// header afterwards, so nested containers never copy what their children copy again.
void parseChild(QTAtomData* child, const QByteArray& source, int offset, int length)
{
    if (child->keepsPayload()) {
        child->setBytes(source.mid(offset, length));
        child->parse(0);
        return;
    }
    // fromRawData() makes no copy, so this view is valid only while source lives and keeps its
    // buffer. It must be replaced before this function returns.
    child->setBytes(QByteArray::fromRawData(source.constData() + offset, length));
    child->parse(0);
    // Either still the view into the parent or (after an inflated header) bytes of its own.
    const QByteArray& parsed = child->bytes();
    const int header = qMin(parsed.size(), dynamic_cast<QTAtomQT*>(child) ? 20 : child->headerLength());
    // This constructor makes a deep copy, which ends the dependence on the parent's buffer. The
    // copy is complete before setBytes() replaces the array that parsed refers to.
    child->setBytes(QByteArray(parsed.constData(), header));
}

} // namespace

// ---- QTAtomContainer ----------------------------------------------------------------------------

QTAtomContainer::QTAtomContainer(quint32 type)
    : QTAtomData(type, 0)
{
}

QTAtomContainer::~QTAtomContainer() = default;

// Climbs to the root so that one budget covers the whole tree; with a budget per container, each
// nested compressed header would start with a fresh allowance. If the root is no QTAtomContainer,
// the container's own budget is used.
qint64* QTAtomContainer::inflateBudget()
{
    QTAtom* top = this;
    while (top->parent())
        top = top->parent();
    auto* root = dynamic_cast<QTAtomContainer*>(top);
    return root ? &root->m_inflateBudget : &m_inflateBudget;
}

// Replaces this container's bytes with the header packed in a "cmov" atom. The bytes are parsed as
// a temporary container, whose "cmvd" child holds the unpacked size at offset 8 and a zlib stream
// from offset 12. On failure it returns false with m_bytes and the budget unchanged, and the
// caller goes on behind the atom.
bool QTAtomContainer::inflateCompressedHeader(const QByteArray& cmovBytes)
{
    QTAtomContainer compressed(fourCharCode("cmov"));
    // The temporary atom is not added to m_children. It still needs the parent, so that depth
    // limit and inflate budget also hold for compressed headers nested inside it.
    compressed.setParent(this);
    parseChild(&compressed, cmovBytes, 0, cmovBytes.size());
    // parseChild keeps only the header of a container; the children stay.
    const QTAtomData* cmvd = compressed.findAtom("cmvd");
    if (!cmvd) {
        qCWarning(lcQuickTime, "A compressed movie header has no data; it is passed over");
        return false;
    }
    const quint32 claimed = cmvd->readUInt32(8);
    qint64* budget = inflateBudget();
    // Tested before the output buffer is allocated, as the size comes from the file. The budget
    // thereby limits the memory taken as well as the bytes produced.
    if (claimed == 0 || qint64(claimed) > *budget) {
        qCWarning(lcQuickTime, "A compressed movie header claims %u bytes, more than the %lld bytes allowed; it is passed over",
                  claimed, static_cast<long long>(*budget));
        return false;
    }
    const QByteArray stream = cmvd->bytes().mid(12);
    QByteArray inflated(int(claimed), Qt::Uninitialized);
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(inflated.data());
    z.avail_out = uInt(inflated.size());
    // One call has to do all the work, since the output buffer is not extended. Any result but
    // Z_STREAM_END means that the stream is damaged, cut off or longer than claimed.
    const int result = inflate(&z, Z_FINISH);
    const qint64 produced = qint64(z.total_out);
    inflateEnd(&z);
    if (result != Z_STREAM_END) {
        qCWarning(lcQuickTime, "A compressed movie header does not inflate to the %u bytes it claims; it is passed over",
                  claimed);
        return false;
    }
    // A stream may end early: with 1000 bytes claimed and 900 produced, the buffer is cut to 900
    // and the budget falls by 900.
    inflated.truncate(int(produced));
    *budget -= produced;
    // Has to stay behind the parsing of cmovBytes, as the caller passes a view into the very
    // m_bytes that is replaced here.
    m_bytes = inflated;
    qCDebug(lcQuickTime).nospace() << "Header decompressed: " << claimed << "=" << produced;
    return true;
}

// Reads the header, then walks the children one after the other. Each child is cut to the bytes
// left in this container, and a size that cannot be right ends the walk while the children found
// so far are kept.
void QTAtomContainer::parse(int offset)
{
    qint64 c;
    // Without a header of its own, the container gets type 0 and the size of all its bytes. The
    // children start at offset + 8, so an offset of -8 puts the first one at byte 0.
    if (offset < 0) {
        m_type = 0;
        m_size = m_bytes.size();
        m_extendedSize = false;
        c = qint64(offset) + 8;
    } else {
        QTAtomData::parse(offset);
        c = qint64(offset) + headerLength();
    }
    if (depth() >= QTAtomLimits::maxDepth) {
        qCWarning(lcQuickTime, "Atoms nested deeper than %d levels are not read", QTAtomLimits::maxDepth);
        return;
    }
    const quint32 cmov = fourCharCode("cmov");
    bool inflated = false;
    // A child is read only while more than eight bytes are left, so a 32-bit zero that closes a
    // list is not taken for an atom.
    while (c < qint64(m_bytes.size()) - 8) {
        const qint64 remaining = m_bytes.size() - c;
        qint64 childSize = qint32(readUInt32(int(c)));
        const quint32 childType = readUInt32(int(c) + 4);
        // The size was read as signed, so 0 and values from 0x80000000 up both end here and take
        // the rest of the container.
        if (childSize <= 0) {
            childSize = remaining;
        } else if (childSize == 1) {
            const quint64 size64 = readUInt64(int(c) + 8);
            // With the 64-bit size the header alone takes 16 bytes: size word, type and the long
            // size. A smaller value gives no usable place for the next atom.
            if (size64 < 16) {
                qCWarning(lcQuickTime, "An atom at %lld claims a 64-bit size of %llu bytes; the rest of its container is not read",
                          static_cast<long long>(c), static_cast<unsigned long long>(size64));
                break;
            }
            childSize = size64 > quint64(remaining) ? remaining : qint64(size64);
        } else if (childSize < 8) {
            // Too short to hold its own header: nothing after it can be found.
            qCWarning(lcQuickTime, "An atom at %lld claims %lld bytes; the rest of its container is not read",
                      static_cast<long long>(c), static_cast<long long>(childSize));
            break;
        }
        // A child that claims 500 bytes with 120 left gets 120, so the next step of c cannot pass
        // the end of the container.
        childSize = qMin(childSize, remaining);

        if (childType == cmov) {
            // Once per container: a header whose inflated form holds another cmov ends here.
            if (!inflated && inflateCompressedHeader(QByteArray::fromRawData(m_bytes.constData() + c, int(childSize)))) {
                inflated = true;
                // m_bytes now holds the unpacked header, so size, type and header length are read
                // again and the walk starts over at its first child. Offsets into the old bytes
                // mean nothing any more.
                parseClassicHeader(0);
                c = headerLength();
                continue;
            }
            c += childSize;
            continue;
        }
        qCDebug(lcQuickTime).noquote().nospace() << "Tag: next " << typeText(childType);
        // Filler atoms get no object, so serialize() does not write them again and the atoms
        // behind them move forward.
        if (childType == fourCharCode("skip") || childType == fourCharCode("wide") || childType == fourCharCode("free")) {
            c += childSize;
            continue;
        }
        QTAtomData* atom = createClassicAtom(childType);
        // The parent is set before parsing because depth() and inflateBudget() climb through it.
        // The list owns the atom from the next line on.
        atom->setParent(this);
        m_children.emplace_back(atom);
        parseChild(atom, m_bytes, int(c), int(childSize));
        atom->setPosition(int(c - offset));
        qCDebug(lcQuickTime).noquote().nospace() << "Data: " << atom->describe();
        c += childSize;
    }
}

// The size is known only after the children are written, so eight bytes are kept free and filled
// in last. A container with one 20-byte child puts it at position 8 and gets size 28.
QByteArray QTAtomContainer::serialize()
{
    QByteArray out = zeros(8);
    for (const auto& child : m_children) {
        // The position counts from the start of this container and is set before the child is
        // written, while out still ends where the child will begin.
        child->setPosition(out.size());
        out += child->serialize();
    }
    m_size = qMax(8, out.size());
    qToBigEndian(quint32(m_size), out.data());
    qToBigEndian(m_type, out.data() + 4);
    // The children hold the payload; the container keeps its header only.
    m_bytes = out.left(8);
    m_extendedSize = false;
    return out;
}

// Takes ownership of the atom, which must not belong to another container at that time;
// takeChild() releases it from one.
void QTAtomContainer::addChild(QTAtomData* atom)
{
    atom->setParent(this);
    m_children.emplace_back(atom);
}

void QTAtomContainer::insertChild(int index, QTAtomData* atom)
{
    atom->setParent(this);
    // An index out of range is moved to the nearest end, so a negative one inserts first and one
    // beyond the count appends.
    index = qBound(0, index, childCount());
    m_children.emplace(m_children.begin() + index, atom);
}

// Hands ownership back to the caller and clears the parent. Only direct children are found; for
// any other atom the result is null and nothing changes.
std::unique_ptr<QTAtomData> QTAtomContainer::takeChild(QTAtomData* atom)
{
    const int index = indexOf(atom);
    if (index < 0)
        return nullptr;
    std::unique_ptr<QTAtomData> taken = std::move(m_children[size_t(index)]);
    m_children.erase(m_children.begin() + index);
    taken->setParent(nullptr);
    return taken;
}

int QTAtomContainer::indexOf(const QTAtomData* atom) const
{
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i].get() == atom)
            return int(i);
    return -1;
}

// The container itself is tested first, so asking a "trak" container for "trak" returns that
// container. After that the search goes depth first in file order, and the first match wins. The
// result still belongs to the tree.
QTAtomData* QTAtomContainer::findAtom(quint32 type, bool recursive) const
{
    if (m_type == type)
        return const_cast<QTAtomContainer*>(this);
    for (const auto& child : m_children) {
        if (child->type() == type)
            return child.get();
        if (!recursive)
            continue;
        if (const auto* container = dynamic_cast<const QTAtomContainer*>(child.get())) {
            if (QTAtomData* found = container->findAtom(type, true))
                return found;
        }
    }
    return nullptr;
}

// ---- QTAtomQTContainer --------------------------------------------------------------------------

QTAtomQTContainer::QTAtomQTContainer(quint32 type)
    : QTAtomQT(type, 20)
{
}

QTAtomQTContainer::~QTAtomQTContainer() = default;

// Works from the child count in the header, unlike the classic container, which reads until its
// bytes run out. The walk also ends early when fewer than eight bytes are left, so a count that is
// too high does no harm to the children already read.
void QTAtomQTContainer::parse(int offset)
{
    QTAtomQT::parse(offset);
    if (depth() >= QTAtomLimits::maxDepth) {
        qCWarning(lcQuickTime, "Atoms nested deeper than %d levels are not read", QTAtomLimits::maxDepth);
        return;
    }
    const int count = int(readUInt16(offset + 14));
    qint64 c = qint64(offset) + 20;
    for (int i = 0; i < count; ++i) {
        const qint64 remaining = m_bytes.size() - c;
        if (remaining < 8)
            break;
        qint64 childSize = readUInt32(int(c));
        const quint32 childType = readUInt32(int(c) + 4);
        qCDebug(lcQuickTime).noquote().nospace() << "QTSize: " << childSize << " typ " << typeText(childType);
        // A child shorter than a header would be read again at the same place for every count
        // left; the list ends there instead.
        if (childSize < 8) {
            qCWarning(lcQuickTime, "A QT atom at %lld claims %lld bytes; the rest of its container is not read",
                      static_cast<long long>(c), static_cast<long long>(childSize));
            break;
        }
        // Cut to the bytes left, so parseChild() never looks beyond this container.
        childSize = qMin(childSize, remaining);
        QTAtomQT* atom = createQtAtom(childType);
        atom->setParent(this);
        m_children.emplace_back(atom);
        parseChild(atom, m_bytes, int(c), int(childSize));
        qCDebug(lcQuickTime).noquote().nospace() << "Data: " << atom->describe();
        c += childSize;
    }
}

// Writes the 20-byte header last, when the total size is known: size at 0, type at 4, id at 8 and
// child count at 14. The header is then kept in m_bytes, while the payload stays with the
// children.
QByteArray QTAtomQTContainer::serialize()
{
    const quint32 id = atomId();
    QByteArray out = zeros(20);
    for (const auto& child : m_children) {
        child->setPosition(out.size());
        out += child->serialize();
    }
    m_size = out.size();
    qToBigEndian(quint32(m_size), out.data());
    qToBigEndian(m_type, out.data() + 4);
    // An id of 0 counts as "not set", as in addChild(), and is written as 1.
    qToBigEndian(id == 0 ? 1u : id, out.data() + 8);
    // The count field has 16 bits; a larger number of children is stored as 65535 instead of
    // wrapping around.
    qToBigEndian(quint16(qMin<size_t>(m_children.size(), 0xFFFF)), out.data() + 14);
    m_bytes = out.left(20);
    return out;
}

// Takes ownership. An atom whose id is 0 gets the next one after the largest id among siblings of
// its type: beside "hots" atoms with ids 1 and 4 it becomes 5. An id set by the caller is kept
// unchecked, even if a sibling has the same.
void QTAtomQTContainer::addChild(QTAtomQT* atom)
{
    atom->setParent(this);
    if (atom->atomId() == 0) {
        quint32 largest = 0;
        for (const auto& child : m_children)
            if (child->type() == atom->type())
                largest = qMax(largest, child->atomId());
        atom->setAtomId(largest + 1);
    }
    m_children.emplace_back(atom);
}

// Looks through the children only and does not test the container itself, unlike
// QTAtomContainer::findAtom(). With recursive set, each child's subtree is searched before the
// next child.
QTAtomQT* QTAtomQTContainer::findAtom(quint32 type, bool recursive) const
{
    for (const auto& child : m_children) {
        if (child->type() == type)
            return child.get();
        if (!recursive)
            continue;
        if (const auto* container = dynamic_cast<const QTAtomQTContainer*>(child.get())) {
            if (QTAtomQT* found = container->findAtom(type, true))
                return found;
        }
    }
    return nullptr;
}

// ---- QTMediaDataAtom ----------------------------------------------------------------------------

QTMediaDataAtom::QTMediaDataAtom()
    : QTAtomData(fourCharCode("mdat"), 8)
{
}

QTMediaDataAtom::~QTMediaDataAtom() = default;

QString QTMediaDataAtom::describe() const
{
    return typeText(m_type);
}

// Joins the samples in list order behind an 8-byte header, so sortSamples() has to run first if
// the order of the keys is wanted. The samples stay in m_samples; m_bytes keeps the header only.
QByteArray QTMediaDataAtom::serialize()
{
    qint64 total = 8;
    for (const auto& sample : m_samples)
        total += sample->bytes.size();
    QByteArray out;
    out.reserve(int(qMin<qint64>(total, INT_MAX / 2)));
    out += zeros(8);
    for (const auto& sample : m_samples)
        out += sample->bytes;
    qToBigEndian(quint32(out.size()), out.data());
    qToBigEndian(fourCharCode("mdat"), out.data() + 4);
    m_size = out.size();
    m_bytes = out.left(8);
    return out;
}

// Takes ownership and returns the same pointer, so the caller can go on working with the sample.
// The lookup is rebuilt at the next search.
QTSample* QTMediaDataAtom::addSample(QTSample* sample)
{
    m_samples.emplace_back(sample);
    m_lookupValid = false;
    return sample;
}

QTSample* QTMediaDataAtom::addSample(const QByteArray& bytes, int trackId, int index, qint64 sortKey)
{
    auto* sample = new QTSample;
    sample->bytes = bytes;
    sample->trackId = trackId;
    sample->index = index;
    sample->sortKey = sortKey;
    return addSample(sample);
}

// Builds a hash over the samples at the first search after an addition or a sort, so a series of
// searches costs one pass. trackId and index of a stored sample must not be changed once the
// lookup exists, as it would keep the old key.
QTSample* QTMediaDataAtom::findSample(int trackId, int index) const
{
    if (!m_lookupValid) {
        m_lookup.clear();
        m_lookup.reserve(int(m_samples.size()));
        for (const auto& sample : m_samples) {
            // The track id fills the upper half of the key and the index the lower: track 2, index
            // 5 gives 0x0000000200000005. When two samples share a key, the first in the list is
            // found.
            const quint64 key = (quint64(quint32(sample->trackId)) << 32) | quint32(sample->index);
            if (!m_lookup.contains(key))
                m_lookup.insert(key, sample.get());
        }
        m_lookupValid = true;
    }
    return m_lookup.value((quint64(quint32(trackId)) << 32) | quint32(index), nullptr);
}

// The sort is stable, so samples with equal keys stay in the order they were added. The lookup is
// dropped because the new order can change which of two samples with the same ids comes first.
void QTMediaDataAtom::sortSamples()
{
    std::stable_sort(m_samples.begin(), m_samples.end(),
                     [](const std::unique_ptr<QTSample>& a, const std::unique_ptr<QTSample>& b) {
                         return a->sortKey < b->sortKey;
                     });
    m_lookupValid = false;
}

int QTMediaDataAtom::sampleCount(int trackId) const
{
    return int(std::count_if(m_samples.begin(), m_samples.end(),
                             [trackId](const std::unique_ptr<QTSample>& s) { return s->trackId == trackId; }));
}

// ---- QTAtomTrackContainer -----------------------------------------------------------------------

QTAtomTrackContainer::QTAtomTrackContainer()
    : QTAtomContainer(fourCharCode("trak"))
{
    setSize(16);
    writeUInt32(4, m_type);
}

QTAtomTrackContainer::~QTAtomTrackContainer() = default;

// Takes ownership and deletes the description held before. It is kept beside the children and not
// added to m_children here.
void QTAtomTrackContainer::setImageDescription(QTImageDescriptionAtom* description)
{
    m_imageDescription.reset(description);
}

// Joins the two codes at offsets 12 and 16 of the handler atom, for example "mhlr/vide" for a
// video media handler, or gives "?" when the track has no such atom.
QString QTAtomTrackContainer::handlerName() const
{
    const QTAtomData* hdlr = findAtom("hdlr");
    if (!hdlr)
        return QStringLiteral("?");
    return typeText(hdlr->readUInt32(12)) + QLatin1Char('/') + typeText(hdlr->readUInt32(16));
}

int QTAtomTrackContainer::trackId() const
{
    const QTAtomData* tkhd = findAtom("tkhd");
    return tkhd ? int(tkhd->readUInt32(20)) : 0;
}

// The three flag bytes follow the version byte at offset 8, and their lowest bit marks an enabled
// track. Only that bit is changed; the other flags are read first and written back.
void QTAtomTrackContainer::setEnabled(bool enabled)
{
    QTAtomData* tkhd = findAtom("tkhd");
    if (!tkhd)
        return;
    const quint32 flags = tkhd->readUInt24(9);
    tkhd->writeUInt24(9, enabled ? (flags | 1u) : (flags & ~1u));
}

QTSampleDescriptionAtom* QTAtomTrackContainer::sampleDescription() const
{
    return dynamic_cast<QTSampleDescriptionAtom*>(findAtom("stsd"));
}

// The word at offset 12 is a size shared by all samples. Only when it is 0 does a table of 32-bit
// sizes follow from offset 20, so index 3 is read at 32. Without the atom the result is -1; an
// index outside the table gives 0.
qint64 QTAtomTrackContainer::sampleSize(int index) const
{
    const QTAtomData* stsz = findAtom("stsz");
    if (!stsz)
        return -1;
    const quint32 fixed = stsz->readUInt32(12);
    if (fixed != 0)
        return fixed;
    return index < 0 || qint64(index) * 4 + 20 > INT_MAX ? 0 : stsz->readUInt32(20 + 4 * index);
}

// Adds up the counts of the time table, whose 8-byte entries start at offset 16 with a count and a
// duration: (10, 600) and (5, 300) make 15 samples. Without the atom the result is -1.
qint64 QTAtomTrackContainer::sampleCount() const
{
    const QTAtomData* stts = findAtom("stts");
    if (!stts)
        return -1;
    // The stored number of entries is limited to the entries that fit into the atom, so a wrong
    // number cannot make the loop run long.
    const qint64 entries = qMin<qint64>(stts->readUInt32(12), qMax(0, stts->size() - 16) / 8);
    qint64 total = 0;
    for (qint64 i = 0; i < entries; ++i)
        total += stts->readUInt32(int(16 + 8 * i));
    return total;
}

// Locates all samples up to index on every call. To go through many samples, call
// sampleLocations() once instead. The result is -1 for a missing table or a sample that cannot be
// located.
qint64 QTAtomTrackContainer::sampleOffset(int index) const
{
    if (index < 0 || !findAtom("stco") || !findAtom("stsz") || !findAtom("stsc"))
        return -1;
    const std::vector<QTSampleLocation> locations = sampleLocations(qint64(index) + 1);
    return size_t(index) < locations.size() ? locations[size_t(index)].offset : -1;
}

// Combines three tables: chunk offsets, samples per chunk and sample sizes. Samples lie back to
// back in a chunk, so each offset is the one before plus its size. With chunks at 1000, 2000 and
// 3000, three samples per chunk from chunk 1, one from chunk 3 and a fixed size of 100, the
// offsets are 1000, 1100, 1200, 2000, 2100, 2200 and 3000.
std::vector<QTSampleLocation> QTAtomTrackContainer::sampleLocations(qint64 maxCount, qint64 dataSize) const
{
    std::vector<QTSampleLocation> locations;
    const QTAtomData* stco = findAtom("stco");
    const QTAtomData* stsz = findAtom("stsz");
    const QTAtomData* stsc = findAtom("stsc");
    const qint64 claimed = sampleCount();
    if (!stco || !stsz || !stsc || claimed <= 0)
        return locations;

    // Every count is bounded by the entries its atom really holds.
    const quint32 fixedSize = stsz->readUInt32(12);
    // With a size table, its entries limit the count. With a fixed size there is no table to check
    // against, so the number of such samples that fit into dataSize is used, if the caller gives
    // one.
    qint64 count = qMin(qMin<qint64>(claimed, stsz->readUInt32(16)), maxCount);
    if (fixedSize == 0)
        count = qMin<qint64>(count, qMax(0, stsz->size() - 20) / 4);
    else if (dataSize >= 0)
        count = qMin<qint64>(count, dataSize / fixedSize);
    const qint64 chunks = qMin<qint64>(stco->readUInt32(12), qMax(0, stco->size() - 16) / 4);
    const qint64 stscEntries = qMin<qint64>(stsc->readUInt32(12), qMax(0, stsc->size() - 16) / 12);
    if (count <= 0 || chunks <= 0 || stscEntries <= 0)
        return locations;
    // The count may still be a large number from the file, so at most 65536 places are reserved
    // ahead; beyond that the vector grows with the samples really located.
    locations.reserve(size_t(qMin<qint64>(count, 1 << 16)));

    qint64 entry = 0;
    qint64 perChunk = stsc->readUInt32(20);
    qint64 located = 0;
    for (qint64 chunk = 0; chunk < chunks && located < count; ++chunk) {
        // Entries name their first chunk counting from 1; one that starts at or before this chunk
        // takes over (a damaged table that goes backwards is passed over the same way).
        while (entry + 1 < stscEntries && qint64(stsc->readUInt32(int(16 + 12 * (entry + 1)))) <= chunk + 1) {
            ++entry;
            perChunk = stsc->readUInt32(int(16 + 12 * entry + 4));
        }
        // Each chunk starts afresh at its own offset, as chunks of other tracks may lie in
        // between.
        qint64 offset = stco->readUInt32(int(16 + 4 * chunk));
        for (qint64 k = 0; k < perChunk && located < count; ++k, ++located) {
            const qint64 size = fixedSize != 0 ? qint64(fixedSize) : qint64(stsz->readUInt32(int(20 + 4 * located)));
            locations.push_back({offset, size});
            offset += size;
        }
    }
    return locations;
}

// ---- Leaf atoms ---------------------------------------------------------------------------------

QString QTMovieHeaderAtom::describe() const
{
    return QStringLiteral("MovieHeader: V %1 flags %2 ts %3 dur %4")
        .arg(readUInt8(8))
        .arg(readUInt24(9))
        .arg(readUInt32(20))
        .arg(readUInt32(24));
}

QString QTTrackHeaderAtom::describe() const
{
    return QStringLiteral("Track Id: %1 (%2,%3) duration %4")
        .arg(readUInt32(20))
        .arg(readFixed(84))
        .arg(readFixed(88))
        .arg(readUInt32(28));
}

QString QTEditListAtom::describe() const
{
    return QStringLiteral("count %1").arg(readUInt32(12));
}

QString QTMediaHeaderAtom::describe() const
{
    return QStringLiteral("ct:%1/%2 dur %3 timescale %4")
        .arg(readUInt32(12))
        .arg(readUInt32(16))
        .arg(readUInt32(24))
        .arg(readUInt32(20));
}

QString QTHdlrAtom::describe() const
{
    return QStringLiteral("HDLR: %1/%2 (%3,%4) %5")
        .arg(typeText(readUInt32(12)), typeText(readUInt32(16)))
        .arg(readUInt32(24))
        .arg(readUInt32(28))
        .arg(QString::fromLatin1(componentName()));
}

// The name is a Pascal string at offset 32, the last field of the atom. The size is set first, so
// the rest of a longer old name goes: "Video" gives 38 bytes, with the length at 32 and the text
// from 33 to 37.
void QTHdlrAtom::setComponentName(const QByteArray& name)
{
    const QByteArray kept = name.left(255);
    setSize(33 + kept.size());
    writePascalString(32, kept);
}

QString QTVideoMediaInformationHeaderAtom::describe() const
{
    return QStringLiteral("vmhd graphic-mode: %1 color %2").arg(readUInt16(12)).arg(readUInt48(14));
}

QString QTBaseMediaInfoAtom::describe() const
{
    return QStringLiteral("gmin graphic-mode: %1 color %2").arg(readUInt16(12)).arg(readUInt48(14));
}

QString QTDataReferenceAtom::describe() const
{
    return QStringLiteral("count %1, %2,%3 size (%4)")
        .arg(readUInt32(12))
        .arg(typeText(readUInt32(20)))
        .arg(readUInt24(25))
        .arg(readUInt32(16));
}

QString QTSampleDescriptionAtom::describe() const
{
    return QStringLiteral("count %1 dref %2 format %3")
        .arg(readUInt32(12))
        .arg(readUInt16(30))
        .arg(typeText(readUInt32(20)));
}

// Entries differ in length, so each one is reached by adding up the sizes before it, starting at
// 16: behind a first entry of 86 bytes the second begins at 102. The result is -1 for an entry
// beyond the count, a size below the 16-byte entry header, or an entry whose header does not fit
// into the bytes.
int QTSampleDescriptionAtom::entryOffset(int entry) const
{
    if (entry < 0 || quint32(entry) >= readUInt32(12))
        return -1;
    qint64 offset = 16;
    for (int i = 0; i < entry; ++i) {
        const quint32 size = readUInt32(int(offset));
        if (size < 16 || offset + size >= m_bytes.size())
            return -1;
        offset += size;
    }
    return offset + 16 <= m_bytes.size() ? int(offset) : -1;
}

// Gives the part of an entry after its 16-byte header, so an entry of 86 bytes yields 70. An entry
// with a header only and one that does not exist both give an empty array.
QByteArray QTSampleDescriptionAtom::entryData(int entry) const
{
    const int offset = entryOffset(entry);
    if (offset < 0)
        return QByteArray();
    const quint32 size = readUInt32(offset);
    if (size <= 16)
        return QByteArray();
    return readBytes(offset + 16, int(qMin<quint32>(size - 16, INT_MAX)));
}

quint32 QTSampleDescriptionAtom::entryFormat(int entry) const
{
    const int offset = entryOffset(entry);
    return offset < 0 ? 0 : readUInt32(offset + 4);
}

// Lets the setters below work on an empty table. It makes one entry that is only a header, 16
// bytes long from offset 16 to 32, and leaves a table that already has entries alone.
void QTSampleDescriptionAtom::ensureFirstEntry()
{
    if (readUInt32(12) != 0)
        return;
    writeUInt32(12, 1);
    setSize(32);
    writeUInt32(16, 16);
}

// Works on the first entry, whatever number is passed. Afterwards the atom ends with this entry,
// as anything behind its header is replaced: 70 bytes of data make an entry of 86 bytes.
void QTSampleDescriptionAtom::setDescriptionData(int, const QByteArray& data)
{
    if (readUInt32(12) == 0 && !data.isEmpty())
        writeUInt32(12, 1);
    // Cutting at 32 keeps the entry header, with the format at 20 and the data reference index at
    // 30, so these may be set before or after the data.
    setSize(32);
    m_bytes.append(data);
    writeUInt32(16, quint32(data.size() + 16));
}

void QTSampleDescriptionAtom::setDataFormat(int, quint32 format)
{
    ensureFirstEntry();
    writeUInt32(20, format);
}

void QTSampleDescriptionAtom::setDataReferenceIndex(int, int index)
{
    ensureFirstEntry();
    writeUInt16(30, quint32(index));
}

QString QTTimeSampleAtom::describe() const
{
    return QStringLiteral("count %1").arg(readUInt32(12));
}

QString QTSampleChunkAtom::describe() const
{
    return QStringLiteral("count %1").arg(readUInt32(12));
}

QString QTSampleSizeAtom::describe() const
{
    return QStringLiteral("count %1, def: %2").arg(readUInt32(16)).arg(readUInt32(12));
}

QString QTChunkOffsetAtom::describe() const
{
    return QStringLiteral("count %1").arg(readUInt32(12));
}

QString QTTrackLoadAtom::describe() const
{
    return QStringLiteral("hints %1").arg(readUInt32(20));
}

// After the 8-byte header the atom is a bare list of 32-bit track ids without a count, so a size
// of 20 means three references.
QString QTTrackRefAtom::describe() const
{
    return QStringLiteral("count (%1) ref0: %2").arg(qMax(0, size() - 8) / 4).arg(readUInt32(8));
}

QString QTUserDataAtom::describe() const
{
    return QStringLiteral("string: %1").arg(QString::fromLatin1(text()));
}

// Holds the fixed fields of a video sample description without the 16-byte entry header, the same
// part that entryData() returns. Width and height are therefore at 16 and 18, where the full entry
// has them at 32 and 34. There is no atom header in these bytes.
QTImageDescriptionAtom::QTImageDescriptionAtom()
    : QTAtomData(0, 0)
{
    setSize(70);
}

QString QTImageDescriptionAtom::describe() const
{
    return QStringLiteral("Format: %1, %2, size(%3,%4)")
        .arg(typeText(readUInt32(4)), QString::fromLatin1(compressorName()))
        .arg(readUInt16(16))
        .arg(readUInt16(18));
}

// The field is zeroed before the name is written, so a shorter name leaves nothing of a longer one
// behind and the fields after it do not move.
void QTImageDescriptionAtom::setCompressorName(const QByteArray& name)
{
    // A 32-byte field: the length byte and at most 31 characters.
    writeBytes(34, zeros(32));
    writePascalString(34, name.left(31));
}

// ---- QT atoms -----------------------------------------------------------------------------------

QString QTNodeHeaderAtom::describe() const
{
    return QStringLiteral("NHDR: NodeID: %1").arg(readUInt32(28));
}

QString QTVrWorldHeaderAtom::describe() const
{
    return QStringLiteral("vrsc: DefaultNodeID: %1").arg(readUInt32(28));
}

QString QTVrNodeLocationAtom::describe() const
{
    return QStringLiteral("nloc: NodeType: %1").arg(typeText(readUInt32(24)));
}

QString QTVrStringAtom::describe() const
{
    return QStringLiteral("vrsg: String: %1").arg(QString::fromLatin1(string()));
}

// The text starts at 24, behind a 16-bit length at 22, and is cut to the 65535 bytes this length
// can express. Setting the size to 24 first removes the old text.
void QTVrStringAtom::setString(const QByteArray& text)
{
    const QByteArray kept = text.left(0xFFFF);
    setSize(24);
    m_bytes.append(kept);
    writeUInt16(22, quint32(kept.size()));
}

QString QTVrUrlAtom::describe() const
{
    return QStringLiteral("url: String: %1").arg(QString::fromLatin1(string()));
}

// No length is stored here: the text runs from the end of the 20-byte header to the end of the
// atom, so the old text must be cut off before the new one is appended.
void QTVrUrlAtom::setString(const QByteArray& text)
{
    setSize(20);
    m_bytes.append(text);
}

QString QTVrHotSpotInfoAtom::describe() const
{
    return QStringLiteral("hsin: NodeType");
}

// The records are 32 bytes each and follow the 20-byte header directly, so the count comes from
// the size: 212 bytes make six.
QString QTCufaAtom::describe() const
{
    return QStringLiteral("count %1").arg(qMax(0, size() - 20) / 32);
}

// The text shows each current value followed by its limits in brackets, although in the atom the
// three pairs of limits, from 20 on, come before the three current values, from 44 on.
QString QTCuvwAtom::describe() const
{
    return QStringLiteral("Pan:(%1 (%2,%3)) Tilt:(%4 (%5,%6)) FoV:(%7 (%8,%9))")
        .arg(readFloat32(44))
        .arg(readFloat32(20))
        .arg(readFloat32(24))
        .arg(readFloat32(48))
        .arg(readFloat32(28))
        .arg(readFloat32(32))
        .arg(readFloat32(52))
        .arg(readFloat32(36))
        .arg(readFloat32(40));
}

QString QTVRPanoImagingAtom::describe() const
{
    return QStringLiteral("impn: mode: %1").arg(readUInt32(24));
}

// As in QTCuvwAtom, the limits are stored before the current values, but here they start at 32,
// because two reference indices at 24 and 28 come first.
QString QTPanoAtom::describe() const
{
    return QStringLiteral("PDAT: Pan:(%1 (%2,%3)) Tilt:(%4 (%5,%6)) Fov:(%7 (%8,%9))")
               .arg(readFloat32(56))
               .arg(readFloat32(32))
               .arg(readFloat32(36))
               .arg(readFloat32(60))
               .arg(readFloat32(40))
               .arg(readFloat32(44))
               .arg(readFloat32(64))
               .arg(readFloat32(48))
               .arg(readFloat32(52))
        + QStringLiteral(" Image (%1,%2) [%3,%4] PanoType: %5 ref:%6/%7")
              .arg(readUInt32(68))
              .arg(readUInt32(72))
              .arg(readUInt16(76))
              .arg(readUInt16(78))
              .arg(typeText(readUInt32(96)))
              .arg(readUInt32(24))
              .arg(readUInt32(28));
}

QString QTConstraintAtom::describe() const
{
    return QStringLiteral("Constrain: (%1 - %2)").arg(readFloat32(20)).arg(readFloat32(24));
}

QString QTTrackRefQTAtom::describe() const
{
    return QStringLiteral("refs %1 ref %2, res %3")
        .arg(typeText(readUInt32(20)))
        .arg(readUInt32(26))
        .arg(readUInt16(24));
}

// ---- Factories ----------------------------------------------------------------------------------

QTAtomData* createClassicAtom(quint32 type)
{
    // Tested before the table, since the three letters after this byte are free and the types
    // cannot be listed.
    if ((type >> 24) == 0xA9)
        return new QTUserDataAtom(type);
    static const QHash<quint32, int> kinds = [] {
        QHash<quint32, int> table;
        // The place of a name in this list is its case number in the switch below. A new name
        // belongs at the end, as one put in the middle would shift the cases after it; the first
        // nine names share the plain container.
        int kind = 0;
        for (const char* name : {"moov", "edts", "mdia", "minf", "stbl", "tref", "gmhd", "dinf", "udta", "trak",
                                 "mvhd", "tkhd", "elst", "mdhd", "hdlr", "vmhd", "gmin", "dref", "stsd", "stts",
                                 "stsc", "stsz", "stco", "load", "imgt", "pano", "hott", "mdat"})
            table.insert(fourCharCode(name), kind++);
        return table;
    }();
    const int kind = kinds.value(type, -1);
    QTAtomData* atom = nullptr;
    switch (kind) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
        atom = new QTAtomContainer(type);
        break;
    case 9: atom = new QTAtomTrackContainer; break;
    case 10: atom = new QTMovieHeaderAtom; break;
    case 11: atom = new QTTrackHeaderAtom; break;
    case 12: atom = new QTEditListAtom; break;
    case 13: atom = new QTMediaHeaderAtom; break;
    case 14: atom = new QTHdlrAtom; break;
    case 15: atom = new QTVideoMediaInformationHeaderAtom; break;
    case 16: atom = new QTBaseMediaInfoAtom; break;
    case 17: atom = new QTDataReferenceAtom; break;
    case 18: atom = new QTSampleDescriptionAtom; break;
    case 19: atom = new QTTimeSampleAtom; break;
    case 20: atom = new QTSampleChunkAtom; break;
    case 21: atom = new QTSampleSizeAtom; break;
    case 22: atom = new QTChunkOffsetAtom; break;
    case 23: atom = new QTTrackLoadAtom; break;
    case 24: atom = new QTImageTagRefAtom; break;
    case 25: atom = new QTPanoRefAtom; break;
    case 26: atom = new QTHotspotRefAtom; break;
    case 27: atom = new QTMediaDataAtom; break;
    default: atom = new QTAtomData(type, 0); break;
    }
    // Some classes are created without a type argument, so the type is set here for all of them.
    // The caller owns the new atom.
    atom->setType(type);
    return atom;
}

// Chooses a class by the four characters of the type, where "url " needs its trailing space.
// Unknown types become a plain QTAtomQT, so no atom is refused. The caller owns the result.
QTAtomQT* createQtAtom(quint32 type)
{
    QTAtomQT* atom = nullptr;
    const QByteArray name = fourCharText(type);
    if (name == "sean" || name == "hspa" || name == "hots" || name == "imgp" || name == "vrnp" || name == "vrni")
        atom = new QTAtomQTContainer(type);
    else if (name == "ndhd")
        atom = new QTNodeHeaderAtom;
    else if (name == "vrsc")
        atom = new QTVrWorldHeaderAtom;
    else if (name == "nloc")
        atom = new QTVrNodeLocationAtom;
    else if (name == "vrsg")
        atom = new QTVrStringAtom;
    else if (name == "url ")
        atom = new QTVrUrlAtom;
    else if (name == "hsin")
        atom = new QTVrHotSpotInfoAtom;
    else if (name == "obji")
        atom = new QTObjectInfoAtom;
    else if (name == "cufa")
        atom = new QTCufaAtom;
    else if (name == "cuvw")
        atom = new QTCuvwAtom;
    else if (name == "impn")
        atom = new QTVRPanoImagingAtom;
    else if (name == "pdat")
        atom = new QTPanoAtom;
    else if (name == "tref")
        atom = new QTTrackRefQTAtom;
    else if (name == "pcon" || name == "fcon" || name == "tcon")
        atom = new QTConstraintAtom;
    else
        atom = new QTAtomQT(type);
    // Needed above all for the constraint atoms: three types share one class that is created
    // without a type, and only this call tells them apart.
    atom->setType(type);
    return atom;
}

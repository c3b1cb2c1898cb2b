/*
 * Reads an ABC block into the tables of AbcFile, writes them back, and offers lookups and small
 * edits on them. parse() takes the block through an AbcReader in the fixed order of the format,
 * then lets checkIndices() test the references between the tables; serialize() walks the same
 * order with an AbcWriter. Tables refer to each other by position, so the edits change entries in
 * place or append them. In the constant pools index 0 is an implicit entry that the block does not
 * store, while methods, metadata, classes and scripts begin with a real entry 0.
 */
#include "spindora/output/swf/AbcFile.h"

#include "spindora/output/swf/SwfLogging.h"

#include <cstring>

namespace {

// parse() refuses another major version but takes any minor one; serialize() writes this pair
// whatever minor version was read.
constexpr int writtenMinorVersion = 16;
constexpr int writtenMajorVersion = 46;
// These bits announce fields that are in the block only when the bit is set, so reader and writer
// must test them alike. One field missed shifts the reads after it.
constexpr int methodHasOptional = 0x08;
constexpr int methodHasParamNames = 0x80;
constexpr int classProtectedNs = 0x08;
// Tested against the attributes after they are shifted down from the upper half of the kind byte,
// where the same bit is 0x40.
constexpr int traitHasMetadata = 0x04;

// Reads the block with every read checked against its end. The first failure is kept; reads
// after it give zeros, so a parse step can run to its end and check ok() once.
class AbcReader {
public:
    explicit AbcReader(const QByteArray& data) : m_data(data) {}

    // The message doubles as the failure state, so fail() needs a text that is not empty.
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    int position() const { return m_pos; }
    int remaining() const { return m_data.size() - m_pos; }

    void fail(const QString& message)
    {
        if (m_error.isEmpty())
            m_error = message;
        // cString() does not go through need(); with the position at the end its search finds no
        // zero byte either.
        m_pos = m_data.size();
    }

    int u8(const char* what)
    {
        if (!need(1, what))
            return 0;
        // uchar keeps bytes from 0x80 up positive where char is signed: 0x90 is 144 and not -112.
        return uchar(m_data.at(m_pos++));
    }
    int u16(const char* what)
    {
        if (!need(2, what))
            return 0;
        // The low byte comes first, so 2E 00 gives 46.
        const int value = uchar(m_data.at(m_pos)) | uchar(m_data.at(m_pos + 1)) << 8;
        m_pos += 2;
        return value;
    }
    uint32_t u32(const char* what)
    {
        if (!need(4, what))
            return 0;
        uint32_t value = 0;
        // Goes from the last byte to the first, so that the first ends up lowest: 01 02 00 00
        // gives 0x201, which is 513.
        for (int i = 3; i >= 0; --i)
            value = value << 8 | uchar(m_data.at(m_pos + i));
        m_pos += 4;
        return value;
    }
    // The variable-length integer of ABC (u30, u32 and s32 alike): up to 5 bytes, bits beyond 32
    // dropped.
    uint32_t u30(const char* what)
    {
        uint32_t value = 0;
        // Each byte carries seven bits, lowest group first, and its top bit says that another
        // follows: E5 8E 26 gives 101 + (14 << 7) + (38 << 14) = 624485. The fifth byte ends the
        // number even if its top bit is set.
        for (int i = 0; i < 5; ++i) {
            if (!need(1, what))
                return 0;
            const uint32_t b = uchar(m_data.at(m_pos++));
            value |= (b & 0x7F) << (7 * i);
            if (!(b & 0x80))
                break;
        }
        return value;
    }
    // A u30 used as an index or a small number; one beyond the int range is refused.
    int index(const char* what)
    {
        const int at = m_pos;
        const uint32_t value = u30(what);
        // The cast below would turn a larger value negative, and the tables are indexed by int.
        if (value > 0x7FFFFFFF) {
            fail(QStringLiteral("%1 at offset %2 is out of range").arg(QLatin1String(what)).arg(at));
            return 0;
        }
        return int(value);
    }
    // The count of a table whose entries take at least entrySize bytes each; a count the rest of
    // the block cannot hold is refused before anything of its size is allocated.
    int count(const char* what, int entrySize = 1)
    {
        const int at = m_pos;
        const uint32_t value = u30(what);
        // One more than fits is let through because a pool's count includes its implicit entry 0:
        // with 10 bytes left and entries of 2 bytes the limit is 6. In a table without such an
        // entry, the reads of the surplus entry run into the end of the block and fail there.
        if (ok() && value > uint32_t(remaining() / entrySize) + 1) {
            fail(QStringLiteral("The count %1 of %2 at offset %3 exceeds the block")
                     .arg(value).arg(QLatin1String(what)).arg(at));
            return 0;
        }
        return int(value);
    }
    double d64(const char* what)
    {
        if (!need(8, what))
            return 0.0;
        // The bytes are joined as an integer first, so the result does not depend on the byte
        // order of the machine. memcpy then carries the bits over without a cast between pointer
        // types.
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = bits << 8 | uchar(m_data.at(m_pos + i));
        m_pos += 8;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    QByteArray bytes(int length, const char* what)
    {
        if (!need(length, what))
            return {};
        const QByteArray value = m_data.mid(m_pos, length);
        m_pos += length;
        return value;
    }
    QByteArray cString(const char* what)
    {
        const int end = m_data.indexOf('\0', m_pos);
        if (end < 0) {
            fail(QStringLiteral("%1 at offset %2 has no terminating zero").arg(QLatin1String(what)).arg(m_pos));
            return {};
        }
        const QByteArray value = m_data.mid(m_pos, end - m_pos);
        m_pos = end + 1;
        return value;
    }

private:
    bool need(qint64 length, const char* what)
    {
        if (!ok())
            return false;
        // length is a qint64, so the sum is made in 64 bits and a length near the int limit cannot
        // wrap round to a small one.
        if (length < 0 || m_pos + length > m_data.size()) {
            fail(QStringLiteral("The ABC block ends inside %1 at offset %2").arg(QLatin1String(what)).arg(m_pos));
            return false;
        }
        return true;
    }

    // Held by reference: the array given to the constructor must outlive the reader.
    const QByteArray& m_data;
    int m_pos = 0;
    QString m_error;
};

// Appends to data in the byte forms that AbcReader takes apart. Nothing is range-checked: u8 and
// u16 keep the low bits of a larger value.
class AbcWriter {
public:
    QByteArray data;

    void u8(int value) { data.append(char(value)); }
    void u16(int value)
    {
        data.append(char(value & 0xFF));
        data.append(char((value >> 8) & 0xFF));
    }
    void u32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            data.append(char((value >> (8 * i)) & 0xFF));
    }
    // A negative int goes out as its 32-bit pattern: -1 becomes FF FF FF FF 0F, which
    // AbcReader::u30() turns back into the same bits.
    void u30(int value) { data.append(encodeU30(uint32_t(value))); }
    void d64(double value)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 8; ++i)
            data.append(char((bits >> (8 * i)) & 0xFF));
    }
    void string(const QByteArray& text)
    {
        u30(text.size());
        data.append(text);
    }
    void cString(const QByteArray& text)
    {
        data.append(text);
        data.append('\0');
    }
};

// Serves the traits of instances, classes, scripts and method bodies alike. After a failed read
// the list may be cut short, so the caller has to ask in.ok() before relying on it.
QVector<AbcTrait> readTraits(AbcReader& in)
{
    QVector<AbcTrait> traits;
    const int count = in.count("trait count", 2);
    traits.reserve(count);
    for (int i = 0; i < count && in.ok(); ++i) {
        AbcTrait trait;
        trait.name = in.index("trait name");
        const int at = in.position();
        const int kindByte = in.u8("trait kind");
        // The byte 0x41 splits into kind 1 and attributes 4, the latter being the bit for a
        // metadata list.
        trait.kind = kindByte & 0x0F;
        trait.attributes = kindByte >> 4;
        switch (trait.kind) {
        case AbcTrait::Slot:
        case AbcTrait::Const:
            trait.slotId = in.index("slot id");
            trait.typeName = in.index("slot type");
            trait.valueIndex = in.index("slot value");
            // The kind byte is in the block only for a value index other than 0; writeTraits()
            // leaves it out under the same condition.
            if (trait.valueIndex != 0)
                trait.valueKind = in.u8("slot value kind");
            break;
        case AbcTrait::Method:
        case AbcTrait::Getter:
        case AbcTrait::Setter:
            trait.dispId = in.index("disp id");
            trait.methodIndex = in.index("trait method");
            break;
        case AbcTrait::Class:
            trait.slotId = in.index("slot id");
            trait.classIndex = in.index("trait class");
            break;
        case AbcTrait::Function:
            trait.slotId = in.index("slot id");
            trait.functionIndex = in.index("trait function");
            break;
        default:
            // The kind decides which fields follow, so after an unknown one the start of the next
            // trait cannot be found.
            in.fail(QStringLiteral("Unknown trait kind %1 at offset %2").arg(trait.kind).arg(at));
            return {};
        }
        if (trait.attributes & traitHasMetadata) {
            const int metadataCount = in.count("trait metadata count");
            for (int m = 0; m < metadataCount && in.ok(); ++m)
                trait.metadata.append(in.index("trait metadata"));
        }
        traits.append(trait);
    }
    return traits;
}

void writeTraits(AbcWriter& out, const QVector<AbcTrait>& traits)
{
    out.u30(traits.size());
    for (const AbcTrait& trait : traits) {
        out.u30(trait.name);
        out.u8((trait.attributes & 0x0F) << 4 | (trait.kind & 0x0F));
        switch (trait.kind) {
        case AbcTrait::Slot:
        case AbcTrait::Const:
            out.u30(trait.slotId);
            out.u30(trait.typeName);
            out.u30(trait.valueIndex);
            if (trait.valueIndex != 0)
                out.u8(trait.valueKind);
            break;
        case AbcTrait::Method:
        case AbcTrait::Getter:
        case AbcTrait::Setter:
            out.u30(trait.dispId);
            out.u30(trait.methodIndex);
            break;
        case AbcTrait::Class:
            out.u30(trait.slotId);
            out.u30(trait.classIndex);
            break;
        case AbcTrait::Function:
            out.u30(trait.slotId);
            out.u30(trait.functionIndex);
            break;
        default:
            break;
        }
        // The attribute bit alone decides here: indices put into metadata without setting it are
        // not written. The method flags differ, as serialize() completes them from the lists.
        if (trait.attributes & traitHasMetadata) {
            out.u30(trait.metadata.size());
            for (int index : trait.metadata)
                out.u30(index);
        }
    }
}

// Appends the implicit entry 0 when the block's count is not 0; returns the number of entries
// that follow in the block.
template <typename T>
int startPool(QVector<T>& pool, int count)
{
    // A count of 5 gives one entry here and leaves 4 to read; a count of 1 gives just the implicit
    // entry, and 0 leaves the pool empty.
    pool.clear();
    if (count == 0)
        return 0;
    pool.reserve(count);
    pool.append(T());
    return count - 1;
}

template <typename T>
void writePoolCount(AbcWriter& out, const QVector<T>& pool)
{
    // size() includes entry 0, as the stored count does. An empty pool gives 0 and so comes back
    // empty from startPool().
    out.u30(pool.size());
}

} // namespace

// 300 is 0x12C: its low seven bits, 0x2C, go out with the top bit set as AC, and the remaining 2
// as 02. Four rounds use up 28 of the 32 bits, so a fifth one always ends in the break.
QByteArray encodeU30(uint32_t value)
{
    QByteArray bytes;
    for (int i = 0; i < 5; ++i) {
        if (value < 0x80) {
            bytes.append(char(value));
            break;
        }
        bytes.append(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    return bytes;
}

// Returns false so that a caller can report and leave in one statement.
bool AbcFile::fail(const QString& message)
{
    m_error = message;
    qCDebug(lcSwf) << "ABC:" << message;
    return false;
}

// Replaces whatever the object held before. A failure leaves it empty apart from m_error, never
// half filled.
bool AbcFile::parse(const QByteArray& tagBody)
{
    *this = AbcFile();
    AbcReader in(tagBody);
    flags = in.u32("the tag flags");
    name = in.cString("the tag name");
    minorVersion = in.u16("the minor version");
    majorVersion = in.u16("the major version");
    if (in.ok() && majorVersion != writtenMajorVersion)
        in.fail(QStringLiteral("ABC version %1.%2 is not supported").arg(majorVersion).arg(minorVersion));

    // startPool() runs once, when the loop begins, and i is the number of entries still to read.
    // The constants are kept as bit patterns, so a uint above 0x7FFFFFFF sits in its pool as a
    // negative int and is written back with the same bits.
    for (int i = startPool(ints, in.count("int count")); i > 0 && in.ok(); --i)
        ints.append(int(in.u30("int constant")));
    for (int i = startPool(uints, in.count("uint count")); i > 0 && in.ok(); --i)
        uints.append(int(in.u30("uint constant")));
    for (int i = startPool(doubles, in.count("double count", 8)); i > 0 && in.ok(); --i)
        doubles.append(in.d64("double constant"));
    for (int i = startPool(strings, in.count("string count")); i > 0 && in.ok(); --i) {
        // count() would let a length one past the end through; bytes() makes the exact check and
        // refuses it.
        const int length = in.count("string length");
        strings.append(in.bytes(length, "string constant"));
    }
    for (int i = startPool(namespaces, in.count("namespace count", 2)); i > 0 && in.ok(); --i) {
        AbcNamespace ns;
        ns.kind = in.u8("namespace kind");
        ns.name = in.index("namespace name");
        namespaces.append(ns);
    }
    for (int i = startPool(namespaceSets, in.count("namespace set count")); i > 0 && in.ok(); --i) {
        QVector<int> set;
        const int members = in.count("namespace set size");
        for (int m = 0; m < members && in.ok(); ++m)
            set.append(in.index("namespace set member"));
        namespaceSets.append(set);
    }
    for (int i = startPool(multinames, in.count("multiname count")); i > 0 && in.ok(); --i) {
        AbcMultiname mn;
        const int at = in.position();
        mn.kind = in.u8("multiname kind");
        switch (mn.kind) {
        case QName:
        case QNameA:
            // A QName stores its namespace before its name, while a Multiname stores its name
            // before its namespace set. The two orders must stay apart here and in serialize().
            mn.ns = in.index("multiname namespace");
            mn.name = in.index("multiname name");
            break;
        case RTQName:
        case RTQNameA:
            mn.name = in.index("multiname name");
            break;
        // Nothing follows the kind byte: name and namespace both come from the operand stack at
        // run time.
        case RTQNameL:
        case RTQNameLA:
            break;
        case Multiname:
        case MultinameA:
            mn.name = in.index("multiname name");
            mn.nsSet = in.index("multiname namespace set");
            break;
        case MultinameL:
        case MultinameLA:
            mn.nsSet = in.index("multiname namespace set");
            break;
        case TypeName: {
            mn.name = in.index("generic type");
            const int parameters = in.count("type parameter count");
            for (int p = 0; p < parameters && in.ok(); ++p)
                mn.parameters.append(in.index("type parameter"));
            // ns and nsSet repeat the parameter count and the first parameter, the form
            // serialize() falls back on when the list is empty. value(0) gives 0 if there is no
            // parameter.
            mn.ns = mn.parameters.size();
            mn.nsSet = mn.parameters.value(0);
            break;
        }
        default:
            if (in.ok())
                in.fail(QStringLiteral("Unknown multiname kind %1 at offset %2").arg(mn.kind).arg(at));
            break;
        }
        multinames.append(mn);
    }

    // The 4 is the least a method can take: one byte each for parameter count, return type, name
    // and flags. The sizes given for classes, scripts and bodies come about the same way, one byte
    // for each field that is always there.
    const int methodCount = in.count("method count", 4);
    methods.reserve(methodCount);
    for (int i = 0; i < methodCount && in.ok(); ++i) {
        AbcMethodInfo method;
        const int parameters = in.count("parameter count");
        method.returnType = in.index("return type");
        for (int p = 0; p < parameters && in.ok(); ++p)
            method.paramTypes.append(in.index("parameter type"));
        method.name = in.index("method name");
        method.flags = in.u8("method flags");
        if (method.flags & methodHasOptional) {
            const int options = in.count("option count", 2);
            for (int o = 0; o < options && in.ok(); ++o) {
                AbcOptionDetail option;
                option.value = in.index("option value");
                option.kind = in.u8("option kind");
                method.options.append(option);
            }
        }
        if (method.flags & methodHasParamNames) {
            // The names have no count of their own; the block holds exactly one for each
            // parameter.
            for (int p = 0; p < parameters && in.ok(); ++p)
                method.paramNames.append(in.index("parameter name"));
        }
        methods.append(method);
    }

    // The AVM2 overview shows key-value pairs; the players and compilers store all keys of an
    // entry, then all values. Both are u30 string indices, so only the meaning differs.
    const int metadataCount = in.count("metadata count", 2);
    metadata.reserve(metadataCount);
    for (int i = 0; i < metadataCount && in.ok(); ++i) {
        AbcMetadata entry;
        entry.name = in.index("metadata name");
        const int items = in.count("metadata item count", 2);
        for (int k = 0; k < items && in.ok(); ++k)
            entry.keys.append(in.index("metadata key"));
        for (int k = 0; k < items && in.ok(); ++k)
            entry.values.append(in.index("metadata value"));
        metadata.append(entry);
    }

    const int classCount = in.count("class count", 6);
    // Resized at once because the format splits a class in two. The instance parts of all classes
    // come first, then a second run gives the class initialisers and static traits, matched by
    // position.
    classes.resize(classCount);
    for (int i = 0; i < classCount && in.ok(); ++i) {
        AbcClassInfo& c = classes[i];
        c.name = in.index("class name");
        c.superName = in.index("superclass name");
        c.flags = in.u8("class flags");
        if (c.flags & classProtectedNs)
            c.protectedNs = in.index("protected namespace");
        const int interfaces = in.count("interface count");
        for (int k = 0; k < interfaces && in.ok(); ++k)
            c.interfaces.append(in.index("interface"));
        c.iinit = in.index("instance initialiser");
        c.instanceTraits = readTraits(in);
    }
    for (int i = 0; i < classCount && in.ok(); ++i) {
        classes[i].cinit = in.index("class initialiser");
        classes[i].classTraits = readTraits(in);
    }

    const int scriptCount = in.count("script count", 2);
    scripts.reserve(scriptCount);
    for (int i = 0; i < scriptCount && in.ok(); ++i) {
        AbcScriptInfo script;
        script.init = in.index("script initialiser");
        script.traits = readTraits(in);
        scripts.append(script);
    }

    const int bodyCount = in.count("method body count", 8);
    methodBodies.reserve(bodyCount);
    for (int i = 0; i < bodyCount && in.ok(); ++i) {
        AbcMethodBody body;
        body.method = in.index("body method");
        body.maxStack = in.index("max stack");
        body.localCount = in.index("local count");
        body.initScopeDepth = in.index("initial scope depth");
        body.maxScopeDepth = in.index("max scope depth");
        const int codeLength = in.count("code length");
        body.code = in.bytes(codeLength, "method code");
        const int exceptions = in.count("exception count", 5);
        for (int e = 0; e < exceptions && in.ok(); ++e) {
            AbcExceptionInfo exception;
            exception.from = in.index("exception start");
            exception.to = in.index("exception end");
            exception.target = in.index("exception target");
            exception.excType = in.index("exception type");
            exception.varName = in.index("exception variable");
            body.exceptions.append(exception);
        }
        body.traits = readTraits(in);
        methodBodies.append(body);
    }

    // serialize() has no place for leftover bytes, so accepting them would lose them on the next
    // write.
    if (in.ok() && in.remaining() > 0)
        in.fail(QStringLiteral("%1 bytes follow the end of the ABC block").arg(in.remaining()));
    if (!in.ok() || !checkIndices()) {
        // The message is copied before the reset below, which would wipe m_error. checkIndices()
        // runs only after a complete read, so at most one of the two sources holds a message.
        const QString message = in.ok() ? m_error : in.error();
        *this = AbcFile();
        return fail(message);
    }
    return true;
}

// Every index the block holds must point into its pool or table, so that an edit never builds on
// a dangling one and a written block is as valid as the one read.
bool AbcFile::checkIndices()
{
    QString problem;
    // For the constant pools. Index 0 passes even when the pool is empty, as it stands for the
    // implicit entry; a pool of 3 entries accepts 0 to 2.
    const auto pool = [&problem](int index, int size, const char* what) {
        if (problem.isEmpty() && index != 0 && (index < 0 || index >= size))
            problem = QStringLiteral("The %1 index %2 is out of range (%3 entries)").arg(QLatin1String(what)).arg(index).arg(size);
    };
    // For the tables without an implicit entry. Here 0 must exist as well, so an empty table
    // refuses every index.
    const auto table = [&problem](int index, int size, const char* what) {
        if (problem.isEmpty() && (index < 0 || index >= size))
            problem = QStringLiteral("The %1 index %2 is out of range (%3 entries)").arg(QLatin1String(what)).arg(index).arg(size);
    };
    // The kind picks the pool that the index is checked against. The kinds of the first group are
    // complete values in themselves, so their index is not looked at.
    const auto constant = [&](int kind, int index, const char* what) {
        switch (kind) {
        case 0x00: case 0x0A: case 0x0B: case 0x0C:  // undefined, false, true, null
            break;
        case 0x01: pool(index, strings.size(), what); break;
        case 0x03: pool(index, ints.size(), what); break;
        case 0x04: pool(index, uints.size(), what); break;
        case 0x06: pool(index, doubles.size(), what); break;
        case 0x05: case 0x08: case 0x16: case 0x17: case 0x18: case 0x19: case 0x1A:
            pool(index, namespaces.size(), what);
            break;
        default:
            if (problem.isEmpty())
                problem = QStringLiteral("Unknown constant kind %1 of a %2").arg(kind).arg(QLatin1String(what));
        }
    };
    const auto traits = [&](const QVector<AbcTrait>& list) {
        for (const AbcTrait& t : list) {
            pool(t.name, multinames.size(), "trait name");
            switch (t.kind) {
            case AbcTrait::Slot:
            case AbcTrait::Const:
                pool(t.typeName, multinames.size(), "slot type");
                // An index of 0 means that the slot has no value; readTraits() read no kind in
                // that case, so there is none to check.
                if (t.valueIndex != 0)
                    constant(t.valueKind, t.valueIndex, "slot value");
                break;
            case AbcTrait::Class: table(t.classIndex, classes.size(), "trait class"); break;
            case AbcTrait::Function: table(t.functionIndex, methods.size(), "trait function"); break;
            // Takes methods, getters and setters; readTraits() lets no further kind through.
            default: table(t.methodIndex, methods.size(), "trait method"); break;
            }
            for (int m : t.metadata)
                table(m, metadata.size(), "trait metadata");
        }
    };

    for (const AbcNamespace& ns : namespaces)
        pool(ns.name, strings.size(), "namespace name");
    for (const QVector<int>& set : namespaceSets)
        for (int ns : set)
            pool(ns, namespaces.size(), "namespace set member");
    for (int i = 1; i < multinames.size(); ++i) {
        const AbcMultiname& mn = multinames.at(i);
        if (mn.kind == TypeName) {
            // A generic type names an earlier multiname; a later one could make a cycle.
            if (mn.name >= i && problem.isEmpty())
                problem = QStringLiteral("The type name %1 refers to multiname %2 that follows it").arg(i).arg(mn.name);
            // Limited to the i entries before this one. The test above has already reported the
            // larger indices in its own words, which leaves the negative ones to this call.
            pool(mn.name, i, "generic type");
            for (int p : mn.parameters)
                pool(p, multinames.size(), "type parameter");
        } else {
            pool(mn.name, strings.size(), "multiname name");
            pool(mn.ns, namespaces.size(), "multiname namespace");
            pool(mn.nsSet, namespaceSets.size(), "multiname namespace set");
        }
    }
    for (const AbcMethodInfo& m : methods) {
        pool(m.returnType, multinames.size(), "return type");
        for (int p : m.paramTypes)
            pool(p, multinames.size(), "parameter type");
        pool(m.name, strings.size(), "method name");
        for (const AbcOptionDetail& o : m.options)
            constant(o.kind, o.value, "parameter default");
        for (int p : m.paramNames)
            pool(p, strings.size(), "parameter name");
    }
    for (const AbcMetadata& entry : metadata) {
        pool(entry.name, strings.size(), "metadata name");
        for (int k : entry.keys)
            pool(k, strings.size(), "metadata key");
        for (int v : entry.values)
            pool(v, strings.size(), "metadata value");
    }
    for (const AbcClassInfo& c : classes) {
        pool(c.name, multinames.size(), "class name");
        // Index 0 has to pass here, since Object has no superclass.
        pool(c.superName, multinames.size(), "superclass name");
        pool(c.protectedNs, namespaces.size(), "protected namespace");
        for (int i : c.interfaces)
            pool(i, multinames.size(), "interface");
        table(c.iinit, methods.size(), "instance initialiser");
        table(c.cinit, methods.size(), "class initialiser");
        traits(c.instanceTraits);
        traits(c.classTraits);
    }
    for (const AbcScriptInfo& s : scripts) {
        table(s.init, methods.size(), "script initialiser");
        traits(s.traits);
    }
    for (const AbcMethodBody& b : methodBodies) {
        table(b.method, methods.size(), "body method");
        for (const AbcExceptionInfo& e : b.exceptions) {
            pool(e.excType, multinames.size(), "exception type");
            pool(e.varName, multinames.size(), "exception variable");
        }
        traits(b.traits);
    }
    if (!problem.isEmpty())
        m_error = problem;
    return problem.isEmpty();
}

// Writes the tables in the order in which parse() reads them, so a change to one needs the
// matching change in the other. Pools are written from entry 1, because entry 0 is counted but not
// stored. The indices are not checked again, so an edit has to leave them valid.
QByteArray AbcFile::serialize()
{
    AbcWriter out;
    out.u32(flags);
    out.cString(name);
    out.u16(writtenMinorVersion);
    out.u16(writtenMajorVersion);

    writePoolCount(out, ints);
    for (int i = 1; i < ints.size(); ++i)
        out.u30(ints.at(i));
    writePoolCount(out, uints);
    for (int i = 1; i < uints.size(); ++i)
        out.u30(uints.at(i));
    writePoolCount(out, doubles);
    for (int i = 1; i < doubles.size(); ++i)
        out.d64(doubles.at(i));
    writePoolCount(out, strings);
    for (int i = 1; i < strings.size(); ++i)
        out.string(strings.at(i));
    writePoolCount(out, namespaces);
    for (int i = 1; i < namespaces.size(); ++i) {
        out.u8(namespaces.at(i).kind);
        out.u30(namespaces.at(i).name);
    }
    writePoolCount(out, namespaceSets);
    for (int i = 1; i < namespaceSets.size(); ++i) {
        out.u30(namespaceSets.at(i).size());
        for (int ns : namespaceSets.at(i))
            out.u30(ns);
    }
    writePoolCount(out, multinames);
    for (int i = 1; i < multinames.size(); ++i) {
        const AbcMultiname& mn = multinames.at(i);
        out.u8(mn.kind);
        switch (mn.kind) {
        case QName:
        case QNameA:
            out.u30(mn.ns);
            out.u30(mn.name);
            break;
        case RTQName:
        case RTQNameA:
            out.u30(mn.name);
            break;
        case Multiname:
        case MultinameA:
            out.u30(mn.name);
            out.u30(mn.nsSet);
            break;
        case MultinameL:
        case MultinameLA:
            out.u30(mn.nsSet);
            break;
        case TypeName:
            out.u30(mn.name);
            if (mn.parameters.isEmpty()) {
                // A record built by hand in the one-parameter form of ns and nsSet.
                out.u30(mn.ns);
                if (mn.ns > 0)
                    out.u30(mn.nsSet);
            } else {
                // A filled list takes precedence over ns and nsSet, which are then not written.
                out.u30(mn.parameters.size());
                for (int p : mn.parameters)
                    out.u30(p);
            }
            break;
        default:
            // parse() refuses such kinds; only a record built by hand gets here.
            qCWarning(lcSwf) << "UNKNOWN KIND" << mn.kind << "of multiname" << i << "written without its fields";
            break;
        }
    }

    out.u30(methods.size());
    for (const AbcMethodInfo& method : methods) {
        out.u30(method.paramTypes.size());
        out.u30(method.returnType);
        for (int p : method.paramTypes)
            out.u30(p);
        out.u30(method.name);
        // Works on a copy, so the record keeps its own flags. A filled list switches its bit on,
        // which keeps options added without the flag from being lost; a set flag with no options
        // gives a count of 0.
        int methodFlags = method.flags;
        if (!method.options.isEmpty())
            methodFlags |= methodHasOptional;
        if (!method.paramNames.isEmpty())
            methodFlags |= methodHasParamNames;
        out.u8(methodFlags);
        if (methodFlags & methodHasOptional) {
            out.u30(method.options.size());
            for (const AbcOptionDetail& option : method.options) {
                out.u30(option.value);
                out.u8(option.kind);
            }
        }
        if (methodFlags & methodHasParamNames) {
            // Goes by the number of parameters, as parse() does. value() fills in 0 for a missing
            // name: three parameters with one name give that name, 0 and 0.
            for (int p = 0; p < method.paramTypes.size(); ++p)
                out.u30(method.paramNames.value(p));
        }
    }

    out.u30(metadata.size());
    for (const AbcMetadata& entry : metadata) {
        out.u30(entry.name);
        // One count serves keys and values, so the surplus of the longer list is left out: 3 keys
        // and 2 values give 2 pairs.
        const int items = qMin(entry.keys.size(), entry.values.size());
        out.u30(items);
        for (int k = 0; k < items; ++k)
            out.u30(entry.keys.at(k));
        for (int k = 0; k < items; ++k)
            out.u30(entry.values.at(k));
    }

    out.u30(classes.size());
    for (const AbcClassInfo& c : classes) {
        out.u30(c.name);
        out.u30(c.superName);
        out.u8(c.flags);
        if (c.flags & classProtectedNs)
            out.u30(c.protectedNs);
        out.u30(c.interfaces.size());
        for (int i : c.interfaces)
            out.u30(i);
        out.u30(c.iinit);
        writeTraits(out, c.instanceTraits);
    }
    // The second run over the same classes gets no count, since parse() pairs it with the first by
    // position.
    for (const AbcClassInfo& c : classes) {
        out.u30(c.cinit);
        writeTraits(out, c.classTraits);
    }

    out.u30(scripts.size());
    for (const AbcScriptInfo& script : scripts) {
        out.u30(script.init);
        writeTraits(out, script.traits);
    }

    out.u30(methodBodies.size());
    for (const AbcMethodBody& body : methodBodies) {
        out.u30(body.method);
        out.u30(body.maxStack);
        out.u30(body.localCount);
        out.u30(body.initScopeDepth);
        out.u30(body.maxScopeDepth);
        // Code has the same form as a string constant: the length in bytes, then the bytes.
        out.string(body.code);
        out.u30(body.exceptions.size());
        for (const AbcExceptionInfo& e : body.exceptions) {
            out.u30(e.from);
            out.u30(e.to);
            out.u30(e.target);
            out.u30(e.excType);
            out.u30(e.varName);
        }
        writeTraits(out, body.traits);
    }
    return out.data;
}

int AbcFile::findOrAddString(const QByteArray& text)
{
    // Begins at 0, unlike findStringFrom1(), so that an empty text finds the implicit entry.
    for (int i = 0; i < strings.size(); ++i) {
        if (strings.at(i) == text)
            return i;
    }
    // A pool without its implicit entry gets it first, so that the new index is not 0.
    if (strings.isEmpty())
        strings.append(QByteArray());
    // An empty text gets no entry of its own. In a pool that was empty, the text "a" ends up at
    // index 1.
    if (text.isEmpty())
        return 0;
    strings.append(text);
    return strings.size() - 1;
}

namespace {

int findStringFrom1(const QVector<QByteArray>& strings, const QByteArray& text)
{
    // The implicit entry 0 is left out, so a result is a stored string or -1, never 0.
    for (int i = 1; i < strings.size(); ++i) {
        if (strings.at(i) == text)
            return i;
    }
    return -1;
}

} // namespace

int AbcFile::findQName(const QByteArray& text) const
{
    const int s = findStringFrom1(strings, text);
    if (s < 0)
        return -1;
    // Searches from the newest entry, so of several QNames with this name the one added last is
    // found. The namespace is not compared, and a QNameA does not count.
    for (int i = multinames.size() - 1; i >= 1; --i) {
        if (multinames.at(i).kind == QName && multinames.at(i).name == s)
            return i;
    }
    return -1;
}

int AbcFile::findNamespace(int kind, const QByteArray& text) const
{
    const int s = findStringFrom1(strings, text);
    // The empty name is entry 0 of the strings, and the namespaces name it by index 0.
    const int nameIndex = s >= 0 ? s : (text.isEmpty() ? 0 : -1);
    if (nameIndex < 0)
        return -1;
    // Starting at 1 means the result is a real entry or -1, which is why callers test for less
    // than 1.
    for (int i = 1; i < namespaces.size(); ++i) {
        if (namespaces.at(i).kind == kind && namespaces.at(i).name == nameIndex)
            return i;
    }
    return -1;
}

int AbcFile::findNamespaceSet(int ns) const
{
    for (int i = 0; i < namespaceSets.size(); ++i) {
        // The set must hold this namespace and no other. The implicit entry 0 has no members, so
        // the size test passes over it.
        if (namespaceSets.at(i).size() == 1 && namespaceSets.at(i).at(0) == ns)
            return i;
    }
    return -1;
}

bool AbcFile::renameString(const QByteArray& oldText, const QByteArray& newText)
{
    // The text changes in place and keeps its index, so whatever refers to the entry, be it a name
    // or a string constant, shows the new text at once. The search stops at the first match.
    for (QByteArray& s : strings) {
        if (s == oldText) {
            s = newText;
            return true;
        }
    }
    m_error = QStringLiteral("The string \"%1\" is not in the code").arg(QString::fromUtf8(oldText));
    return false;
}

int AbcFile::addEmptyMethod()
{
    // The record has no parameters and no code; the caller has to append a body to methodBodies
    // that carries the returned index.
    methods.append(AbcMethodInfo());
    return methods.size() - 1;
}

int AbcFile::addMultiname(int nameIndex)
{
    // Both lookups come before the first append, so a miss leaves multinames unchanged. A missing
    // namespace ends in the same message as a missing set.
    const int ns = findNamespace(PackageNamespace, QByteArray());
    const int set = ns < 1 ? -1 : findNamespaceSet(ns);
    if (set < 1) {
        m_error = QStringLiteral("The code has no namespace set of the package namespace alone");
        return -1;
    }
    if (multinames.isEmpty())
        multinames.append(AbcMultiname());
    AbcMultiname mn;
    mn.kind = Multiname;
    mn.name = nameIndex;
    mn.nsSet = set;
    multinames.append(mn);
    return multinames.size() - 1;
}

// Goes from the two names to their QName indices, from there to the class and its instance trait,
// then by the trait's method index to the body. Static methods are in classTraits and are not
// searched, and getters and setters do not match.
bool AbcFile::setMethodCode(const QByteArray& className, const QByteArray& methodName, const QByteArray& code)
{
    const int c = findQName(className);
    if (c < 0)
        return fail(QStringLiteral("The code has no class \"%1\"").arg(QString::fromUtf8(className)));
    const int m = findQName(methodName);
    int target = -1;
    // qAsConst keeps the range loop from detaching the implicitly shared vector, which could copy
    // it for a mere read.
    for (const AbcClassInfo& info : qAsConst(classes)) {
        if (info.name != c)
            continue;
        for (const AbcTrait& trait : info.instanceTraits) {
            // m is -1 when the method name has no QName; target then stays -1 and the message for
            // a missing method covers this case too. There is no break, so the last matching trait
            // counts.
            if (m >= 0 && trait.name == m && trait.kind == AbcTrait::Method)
                target = trait.methodIndex;
        }
    }
    if (target < 0)
        return fail(QStringLiteral("The class \"%1\" has no method \"%2\"")
                        .arg(QString::fromUtf8(className), QString::fromUtf8(methodName)));
    bool replaced = false;
    for (AbcMethodBody& body : methodBodies) {
        if (body.method == target) {
            // Only the code bytes change. maxStack, localCount, the scope depths and the exception
            // ranges stay as they are, so the new code has to fit them.
            body.code = code;
            replaced = true;
        }
    }
    if (!replaced)
        return fail(QStringLiteral("The method \"%1\" of the class \"%2\" has no body")
                        .arg(QString::fromUtf8(methodName), QString::fromUtf8(className)));
    return true;
}

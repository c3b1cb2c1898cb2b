// The atoms of a QuickTime movie in memory. Every atom holds its own bytes, laid out as in the
// QuickTime File Format, and its fields are read and written in place at byte offsets counted from
// the atom's first byte (big-endian). Containers own their children; each atom points to its
// parent, which it never owns. A tree is parsed from bytes and written back with serialize().
//
// Parsing trusts nothing in the bytes: every size is bounded by the bytes that hold it, nesting is
// capped at QTAtomLimits::maxDepth, and a compressed movie header inflates to at most
// QTAtomLimits::inflateBudget bytes per tree. Containers keep only their header bytes once their
// children are parsed (serialize() rebuilds them), so a parsed tree holds each payload byte once.
//
// Atoms are used by one thread at a time and hold no locks.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace QTAtomLimits {
// Deeper than any real movie (moov/trak/mdia/minf/stbl/stsd is six); deeper atoms stay leaves.
constexpr int maxDepth = 32;
// Bytes all compressed movie headers of one tree may inflate to together.
constexpr qint64 inflateBudget = qint64(64) << 20;
} // namespace QTAtomLimits

// The first four characters of a text as a four-character code ("moov" is 0x6D6F6F76).
quint32 fourCharCode(const char* text);
quint32 fourCharCode(const QByteArray& text);
// The code as four characters.
QByteArray fourCharText(quint32 code);
// 0xA9 followed by three letters: the type of a user data text ("nam" is the title).
quint32 userDataType(const char* letters);
// Seconds since 1904-01-01 00:00 UTC, the epoch of QuickTime times. The instant alone decides
// it, so a movie written at the same moment carries the same times in every time zone.
quint32 macTime(const QDateTime& time);
quint32 macTimeNow();

class QTAtom {
public:
    QTAtom() = default;
    explicit QTAtom(quint32 type) : m_type(type) {}
    QTAtom(const QTAtom&) = delete;
    QTAtom& operator=(const QTAtom&) = delete;

    virtual void setSize(int size) { m_size = size; }
    virtual ~QTAtom();
    // Reads size and type from the parent's bytes at the offset (0 stands for the rest).
    virtual void readHeader(QTAtom* parent, int offset);
    virtual quint32 type() const { return m_type; }
    virtual int size() const { return m_size; }
    virtual bool hasExtendedSize() const { return m_extendedSize; }
    virtual QString describe() const;

    QTAtom* parent() const { return m_parent; }
    void setParent(QTAtom* parent) { m_parent = parent; }
    void setType(quint32 type) { m_type = type; }
    // Number of ancestors.
    int depth() const;

protected:
    int m_size = 0;
    quint32 m_type = 0;
    bool m_extendedSize = false;
    QTAtom* m_parent = nullptr;
};

// An atom with its bytes, header included.
class QTAtomData : public QTAtom {
public:
    // An atom of `size` zero bytes; from 8 bytes on, its header holds the size and the type.
    explicit QTAtomData(quint32 type = 0, int size = 0);

    void setSize(int size) override;
    void readHeader(QTAtom* parent, int offset) override;
    int size() const override { return m_bytes.size(); }
    // Reads the header at the offset of the atom's own bytes (and, for containers, the children).
    virtual void parse(int offset);
    // Rebuilds the atom's bytes bottom-up and returns them.
    virtual QByteArray serialize();
    // Where the atom begins in the serialised parent; only the media data atom keeps it.
    virtual void setPosition(int position);

    const QByteArray& bytes() const { return m_bytes; }
    void setBytes(const QByteArray& bytes) { m_bytes = bytes; }

    // Big-endian reads; bytes beyond the end read as 0.
    quint32 readUInt8(int offset) const;
    quint32 readUInt16(int offset) const;
    qint32 readInt16(int offset) const;
    quint32 readUInt24(int offset) const;
    quint32 readUInt32(int offset) const;
    quint64 readUInt48(int offset) const;
    quint64 readUInt64(int offset) const;
    float readFloat32(int offset) const;
    double readFixed(int offset) const;
    QByteArray readPascalString(int offset) const;
    QByteArray readBytes(int offset, int length) const;
    // Big-endian writes; a write at or past the end extends the bytes.
    void writeUInt8(int offset, quint32 value);
    void writeUInt16(int offset, quint32 value);
    void writeUInt24(int offset, quint32 value);
    void writeUInt32(int offset, quint32 value);
    void writeUInt48(int offset, quint32 low, quint32 high);
    void writeFloat32(int offset, float value);
    void writeFixed(int offset, double value);
    void writePascalString(int offset, const QByteArray& text);
    void writeBytes(int offset, const QByteArray& data);

    // Whether a parsed atom keeps the bytes after its header (containers and the media data do
    // not: their payload is rebuilt from the children or the sample records).
    virtual bool keepsPayload() const { return true; }
    // Bytes of the header as parsed (8, or 16 with a 64-bit size).
    int headerLength() const { return m_extendedSize ? 16 : 8; }

protected:
    // Bounded header read shared by the leaf and container parsers: size, type, 64-bit size.
    void parseClassicHeader(int offset);
    QByteArray m_bytes;
};

// A QT atom (inside QuickTime VR samples and sample descriptions): size, type, atom ID at 8,
// child count at 14; 20 header bytes.
class QTAtomQT : public QTAtomData {
public:
    explicit QTAtomQT(quint32 type = 0, int size = 20);
    void parse(int offset) override;
    quint32 atomId() const { return readUInt32(8); }
    void setAtomId(quint32 id) { writeUInt32(8, id); }
    QString describe() const override;
};

class QTAtomContainer : public QTAtomData {
public:
    explicit QTAtomContainer(quint32 type = 0);
    ~QTAtomContainer() override;

    void parse(int offset) override;
    QByteArray serialize() override;
    bool keepsPayload() const override { return false; }

    // Takes ownership; sets the parent.
    void addChild(QTAtomData* atom);
    void insertChild(int index, QTAtomData* atom);
    // Gives up ownership of a direct child (null when it is none).
    std::unique_ptr<QTAtomData> takeChild(QTAtomData* atom);
    int childCount() const { return int(m_children.size()); }
    QTAtomData* child(int index) const { return m_children.at(size_t(index)).get(); }
    int indexOf(const QTAtomData* atom) const;
    // Itself when its type matches, else its children in order, depth first when recursive.
    // QT atom containers are not entered.
    QTAtomData* findAtom(quint32 type, bool recursive = true) const;
    QTAtomData* findAtom(const char* type, bool recursive = true) const
    {
        return findAtom(fourCharCode(type), recursive);
    }

protected:
    std::vector<std::unique_ptr<QTAtomData>> m_children;

private:
    // Replaces this container's bytes by the moov inside a cmov atom; false when it cannot.
    bool inflateCompressedHeader(const QByteArray& cmovBytes);
    qint64* inflateBudget();
    qint64 m_inflateBudget = QTAtomLimits::inflateBudget;   // used at the root only
};

class QTAtomQTContainer : public QTAtomQT {
public:
    explicit QTAtomQTContainer(quint32 type = 0);
    ~QTAtomQTContainer() override;

    void parse(int offset) override;
    QByteArray serialize() override;
    bool keepsPayload() const override { return false; }

    // Takes ownership; a child whose atom ID is 0 gets 1 + the largest ID of its siblings of the
    // same type.
    void addChild(QTAtomQT* atom);
    int childCount() const { return int(m_children.size()); }
    QTAtomQT* child(int index) const { return m_children.at(size_t(index)).get(); }
    // The first child of that type; depth first through QT containers when recursive. The
    // container itself is not compared.
    QTAtomQT* findAtom(quint32 type, bool recursive = true) const;
    QTAtomQT* findAtom(const char* type, bool recursive = true) const { return findAtom(fourCharCode(type), recursive); }

private:
    std::vector<std::unique_ptr<QTAtomQT>> m_children;
};

// One sample of the media data: its bytes, its track and index, the key the writer orders the
// media data by, and its offset in the media data payload.
struct QTSample {
    QByteArray bytes;
    int trackId = 0;
    int index = 0;
    qint64 sortKey = 0;
    qint64 offset = 0;
};

class QTImageDescriptionAtom;

class QTMediaDataAtom : public QTAtomData {
public:
    QTMediaDataAtom();
    ~QTMediaDataAtom() override;

    QByteArray serialize() override;
    void setPosition(int position) override { m_position = position; }
    bool keepsPayload() const override { return false; }
    QString describe() const override;

    int position() const { return m_position; }
    // Takes ownership.
    QTSample* addSample(QTSample* sample);
    QTSample* addSample(const QByteArray& bytes, int trackId, int index, qint64 sortKey);
    QTSample* findSample(int trackId, int index) const;
    // Stable: records with equal keys keep their order.
    void sortSamples();
    const std::vector<std::unique_ptr<QTSample>>& samples() const { return m_samples; }
    int sampleCount(int trackId) const;

private:
    int m_position = 0;
    std::vector<std::unique_ptr<QTSample>> m_samples;
    // (track, index) -> first record, built on demand so that a lookup per frame stays cheap.
    mutable QHash<quint64, QTSample*> m_lookup;
    mutable bool m_lookupValid = false;
};

class QTSampleDescriptionAtom;

// Where one sample lies in the file and how long it is.
struct QTSampleLocation {
    qint64 offset = -1;
    qint64 size = 0;
};

class QTAtomTrackContainer : public QTAtomContainer {
public:
    QTAtomTrackContainer();
    ~QTAtomTrackContainer() override;

    // "mhlr/vide" for a video track: type and subtype of the first hdlr; "?" without one.
    QString handlerName() const;
    int trackId() const;
    void setEnabled(bool enabled);
    // The sample's offset as the chunk offsets give it; -1 without stco, stsz or stsc, or when
    // the tables do not reach the sample.
    qint64 sampleOffset(int index) const;
    // -1 without stsz.
    qint64 sampleSize(int index) const;
    // The sum of the stts counts; -1 without stts.
    qint64 sampleCount() const;
    QTSampleDescriptionAtom* sampleDescription() const;
    // The places of the first samples (at most maxCount) in one pass over the tables. The count is
    // bounded by the stts sum, the stsz count and the size entries the stsz holds (with one size
    // for all, by how many such samples dataSize bytes hold, when dataSize is not negative); the
    // chunks by the stco entries it holds; a chunk of zero samples is passed over.
    std::vector<QTSampleLocation> sampleLocations(qint64 maxCount, qint64 dataSize = -1) const;

    QTImageDescriptionAtom* imageDescription() const { return m_imageDescription.get(); }
    void setImageDescription(QTImageDescriptionAtom* description);

private:
    std::unique_ptr<QTImageDescriptionAtom> m_imageDescription;
};

// ---- Classic leaf atoms -------------------------------------------------------------------------

class QTMovieHeaderAtom : public QTAtomData {
public:
    QTMovieHeaderAtom() : QTAtomData(fourCharCode("mvhd"), 108) {}
    QString describe() const override;
};

class QTTrackHeaderAtom : public QTAtomData {
public:
    QTTrackHeaderAtom() : QTAtomData(fourCharCode("tkhd"), 92) {}
    QString describe() const override;
};

class QTEditListAtom : public QTAtomData {
public:
    QTEditListAtom() : QTAtomData(fourCharCode("elst"), 16) {}
    QString describe() const override;
};

class QTMediaHeaderAtom : public QTAtomData {
public:
    QTMediaHeaderAtom() : QTAtomData(fourCharCode("mdhd"), 32) {}
    QString describe() const override;
};

class QTHdlrAtom : public QTAtomData {
public:
    QTHdlrAtom() : QTAtomData(fourCharCode("hdlr"), 33) {}
    QString describe() const override;
    QByteArray componentName() const { return readPascalString(32); }
    void setComponentName(const QByteArray& name);
};

class QTVideoMediaInformationHeaderAtom : public QTAtomData {
public:
    QTVideoMediaInformationHeaderAtom() : QTAtomData(fourCharCode("vmhd"), 20) {}
    QString describe() const override;
};

class QTBaseMediaInfoAtom : public QTAtomData {
public:
    QTBaseMediaInfoAtom() : QTAtomData(fourCharCode("gmin"), 24) {}
    QString describe() const override;
};

class QTDataReferenceAtom : public QTAtomData {
public:
    QTDataReferenceAtom() : QTAtomData(fourCharCode("dref"), 16) {}
    QString describe() const override;
};

class QTSampleDescriptionAtom : public QTAtomData {
public:
    QTSampleDescriptionAtom() : QTAtomData(fourCharCode("stsd"), 16) {}
    QString describe() const override;
    void setDescriptionData(int entry, const QByteArray& data);
    void setDataFormat(int entry, quint32 format);
    void setDataReferenceIndex(int entry, int index);
    // Entry i's bytes after its 16-byte header, and its data format.
    QByteArray entryData(int entry) const;
    quint32 entryFormat(int entry) const;

private:
    int entryOffset(int entry) const;
    void ensureFirstEntry();
};

class QTTimeSampleAtom : public QTAtomData {
public:
    QTTimeSampleAtom() : QTAtomData(fourCharCode("stts"), 16) {}
    QString describe() const override;
};

class QTSampleChunkAtom : public QTAtomData {
public:
    QTSampleChunkAtom() : QTAtomData(fourCharCode("stsc"), 16) {}
    QString describe() const override;
};

class QTSampleSizeAtom : public QTAtomData {
public:
    QTSampleSizeAtom() : QTAtomData(fourCharCode("stsz"), 16) {}
    QString describe() const override;
};

class QTChunkOffsetAtom : public QTAtomData {
public:
    QTChunkOffsetAtom() : QTAtomData(fourCharCode("stco"), 16) {}
    QString describe() const override;
};

class QTTrackLoadAtom : public QTAtomData {
public:
    QTTrackLoadAtom() : QTAtomData(fourCharCode("load"), 24) {}
    QString describe() const override;
};

// A track reference (imgt, hott, obje, pano): the referenced track IDs from 8.
class QTTrackRefAtom : public QTAtomData {
public:
    explicit QTTrackRefAtom(quint32 type) : QTAtomData(type, 12) {}
    QString describe() const override;
    quint32 referencedTrack() const { return readUInt32(8); }
};

class QTImageTagRefAtom : public QTTrackRefAtom {
public:
    QTImageTagRefAtom() : QTTrackRefAtom(fourCharCode("imgt")) {}
};

class QTHotspotRefAtom : public QTTrackRefAtom {
public:
    QTHotspotRefAtom() : QTTrackRefAtom(fourCharCode("hott")) {}
};

class QTObjectRefAtom : public QTTrackRefAtom {
public:
    QTObjectRefAtom() : QTTrackRefAtom(fourCharCode("obje")) {}
};

class QTPanoRefAtom : public QTTrackRefAtom {
public:
    QTPanoRefAtom() : QTTrackRefAtom(fourCharCode("pano")) {}
};

// A user data text: 0xA9 and three letters; text length at 8, language at 10, text from 12.
class QTUserDataAtom : public QTAtomData {
public:
    explicit QTUserDataAtom(quint32 type = 0xA9000000u) : QTAtomData(type, 12) {}
    QString describe() const override;
    // The first text record's bytes.
    QByteArray text() const { return readBytes(12, int(readUInt16(8))); }
};

// The image description of a video sample description entry, from its version field on; it has
// no header of its own.
class QTImageDescriptionAtom : public QTAtomData {
public:
    QTImageDescriptionAtom();
    QString describe() const override;
    QByteArray serialize() override { return m_bytes; }
    QByteArray compressorName() const { return readPascalString(34); }
    void setCompressorName(const QByteArray& name);
};

// ---- QT atoms ------------------------------------------------------------------------------------

class QTNodeHeaderAtom : public QTAtomQT {
public:
    QTNodeHeaderAtom() : QTAtomQT(fourCharCode("ndhd"), 48) {}
    QString describe() const override;
};

class QTVrWorldHeaderAtom : public QTAtomQT {
public:
    QTVrWorldHeaderAtom() : QTAtomQT(fourCharCode("vrsc"), 44) {}
    QString describe() const override;
};

class QTVrNodeLocationAtom : public QTAtomQT {
public:
    QTVrNodeLocationAtom() : QTAtomQT(fourCharCode("nloc"), 44) {}
    QString describe() const override;
};

class QTVrStringAtom : public QTAtomQT {
public:
    QTVrStringAtom() : QTAtomQT(fourCharCode("vrsg"), 24) {}
    QString describe() const override;
    QByteArray string() const { return readBytes(24, int(readUInt16(22))); }
    void setString(const QByteArray& text);
};

class QTVrUrlAtom : public QTAtomQT {
public:
    QTVrUrlAtom() : QTAtomQT(fourCharCode("url "), 20) {}
    QString describe() const override;
    QByteArray string() const { return m_bytes.mid(20); }
    void setString(const QByteArray& text);
};

class QTVrHotSpotInfoAtom : public QTAtomQT {
public:
    QTVrHotSpotInfoAtom() : QTAtomQT(fourCharCode("hsin"), 88) {}
    QString describe() const override;
};

class QTObjectInfoAtom : public QTAtomQT {
public:
    QTObjectInfoAtom() : QTAtomQT(fourCharCode("obji"), 108) {}
};

class QTCufaAtom : public QTAtomQT {
public:
    QString describe() const override;
};

class QTCuvwAtom : public QTAtomQT {
public:
    QString describe() const override;
};

class QTVRPanoImagingAtom : public QTAtomQT {
public:
    QString describe() const override;
};

class QTPanoAtom : public QTAtomQT {
public:
    QString describe() const override;
};

class QTConstraintAtom : public QTAtomQT {
public:
    QString describe() const override;
};

class QTTrackRefQTAtom : public QTAtomQT {
public:
    QString describe() const override;
};

// The class a parser creates for a classic or a QT atom type (plain QTAtomData or QTAtomQT for
// the types it does not know).
QTAtomData* createClassicAtom(quint32 type);
QTAtomQT* createQtAtom(quint32 type);

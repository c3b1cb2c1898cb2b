// One TIFF/Exif image file directory (IFD): the entries of a directory read from a seekable byte
// device (an Exif block in a memory buffer, or a TIFF file), with typed access to the tags the
// image engine uses, and the writing of a complete Exif block (header, IFD0 and its Exif and GPS
// sub-directories).
//
// Reading never trusts the input: every offset and every count × type size is checked in 64 bits
// against the size of the device, the bytes of one directory's values never exceed the device
// size (nor 64 MiB), an entry whose values lie outside the data is dropped, and a sub-directory
// that points back at a directory on its way is refused.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVector>

class TwTiffIFD;

// A fraction (numerator, denominator) as stored in a RATIONAL or SRATIONAL value.
using TwRational = QPair<int, int>;

// One directory entry. On disk 12 bytes: tag, field type, count, then the values when they fit
// into four bytes (left-aligned), otherwise a 32-bit offset to them.
struct TwTiffEntry {
    enum FieldType {
        Byte = 1,
        Ascii = 2,
        Short = 3,
        Long = 4,
        Rational = 5,
        SByte = 6,
        Undefined = 7,
        SShort = 8,
        SLong = 9,
        SRational = 10,
        Float = 11,
        Double = 12
    };

    const TwTiffIFD* directory = nullptr;  // the owner: byte order and device
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    QByteArray rawValue;  // the four bytes of the value-or-offset field as stored
    QByteArray data;      // the values' bytes: rawValue itself when they fit, else the bytes at the offset

    // Bytes of one value of this entry's type; 0 for an unknown type.
    int typeSize() const;
    static int typeSize(int type);
    // The first value, read unsigned in the file's byte order: BYTE/SBYTE the first byte,
    // SHORT/SSHORT the first 16 bits, any other type the first 32 bits. Taken from rawValue when
    // the values fit into it, else from the first bytes of data (never the offset).
    int intValue() const;
    // Count 1, RATIONAL or SRATIONAL, 8 data bytes: (numerator, denominator) signed; else (0, 1).
    TwRational rational() const;
    // Count 3, RATIONAL, 24 data bytes: d + m/60 + s/3600 (unsigned fractions; one with the
    // denominator 0 counts as 0); else 0. Serves GPS positions and the GPS time stamp.
    double degrees() const;
    // RATIONAL with data size ÷ 8 equal to count: all pairs in order; else an empty list.
    QList<TwRational> rationals() const;
};

class TwTiffIFD {
public:
    enum Tag {
        TagGpsLatitudeRef = 1,
        TagGpsLatitude = 2,
        TagGpsLongitudeRef = 3,
        TagGpsLongitude = 4,
        TagGpsTimeStamp = 7,
        TagGpsImgDirection = 17,
        TagDocumentName = 269,
        TagImageDescription = 270,
        TagOrientation = 274,
        TagDateTime = 306,
        TagArtist = 315,
        TagWhitePoint = 318,
        TagPrimaryChromaticities = 319,
        TagYCbCrCoefficients = 529,
        TagCopyright = 33432,
        TagExifIfdPointer = 34665,
        TagGpsIfdPointer = 34853,
        TagColorSpace = 40961
    };

    // An empty directory bound to the device (not owned; may be null for a directory that is
    // only built and written), big-endian until told otherwise.
    explicit TwTiffIFD(QIODevice* device = nullptr);
    virtual ~TwTiffIFD();

    TwTiffIFD(const TwTiffIFD&) = delete;
    TwTiffIFD& operator=(const TwTiffIFD&) = delete;

    // Reads the TIFF header ("II" or "MM", 42, offset of IFD0) at the device's current position,
    // then IFD0. False for a wrong byte-order mark or magic number; otherwise true, also when
    // IFD0 was truncated (the complete entries before the end stay).
    bool readHeader();
    // Reads the directory at the device's current position. False at the device's end, on a
    // truncated directory (the complete entries stay) or on a device that cannot seek.
    bool readDirectory();
    // The sub-directory that tag 34665 (Exif) or 34853 (GPS) points to, read from the same
    // device in the same byte order; the caller owns it. Null when the tag is absent, the offset
    // lies outside the device or points back at a directory on the way to this one.
    TwTiffIFD* exifDirectory() const;
    TwTiffIFD* gpsDirectory() const;

    QIODevice* device() const { return m_device; }
    const QMap<int, TwTiffEntry*>& entries() const { return m_entries; }
    bool littleEndian() const { return m_littleEndian; }
    // Sets the byte order; entries already held are converted so that their values stay.
    void setLittleEndian(bool little);
    // Where the directory stood on its device, -1 when it was not read from one.
    qint64 offset() const { return m_offset; }

    TwTiffEntry* entry(int tag) const;
    bool isEmpty() const { return m_entries.isEmpty(); }

    // Typed getters; each answers its neutral value (empty, 0, empty list) when the tag is absent.
    QString documentName() const;
    QString imageDescription() const;
    QString artist() const;
    QString dateTime() const;
    QString copyright() const;
    int orientation() const;
    int colorSpace() const;  // 65535 means uncalibrated
    QList<TwRational> whitePoint() const;
    QList<TwRational> primaryChromaticities() const;
    QList<TwRational> yCbCrCoefficients() const;
    // GPS directory: degrees, negative south / west; 0 when the value or its reference is absent.
    double latitude() const;
    double longitude() const;
    // Numerator ÷ denominator in integer division; -1 when the denominator is 0.
    double imageDirection() const;
    // Hours + minutes/60 + seconds/3600.
    double gpsTimeStamp() const;

    // Building a directory to write. Values are given in host order and stored in this
    // directory's byte order; a later entry with the same tag replaces the earlier one.
    void setEntry(quint16 tag, quint16 type, quint32 count, const QByteArray& data);
    void setText(quint16 tag, const QByteArray& ascii);  // stored with its terminating NUL
    void setShort(quint16 tag, quint16 value);
    void setShorts(quint16 tag, const QVector<quint16>& values);
    void setLong(quint16 tag, quint32 value);
    void setRationals(quint16 tag, const QList<TwRational>& values, bool isSigned = false);
    void removeEntry(int tag);

    // A complete Exif/TIFF block: header, ifd0, then the Exif and GPS sub-directories (either
    // may be null or empty), in ifd0's byte order. The pointer tags 34665 and 34853 of ifd0 are
    // written to match (and left out for an absent sub-directory). Empty when ifd0 is null or
    // the block would not fit 32-bit offsets. Entries of a directory in the other byte order
    // are converted.
    static QByteArray writeBlock(const TwTiffIFD* ifd0, const TwTiffIFD* exif = nullptr,
                                 const TwTiffIFD* gps = nullptr);

private:
    bool readEntry(qint64 deviceSize, qint64& budget, int& dropped);
    bool readBytes(char* out, int n);
    bool readU16(quint16& value);
    bool readU32(quint32& value);
    quint32 decode32(const char* p) const;
    TwTiffIFD* subDirectory(int pointerTag) const;
    QString text(int tag) const;
    QList<TwRational> rationalList(int tag) const;
    double signedDegrees(int valueTag, int refTag, char negativeRef) const;

    QPointer<QIODevice> m_device;
    QMap<int, TwTiffEntry*> m_entries;
    bool m_littleEndian = false;
    qint64 m_offset = -1;
    // Offsets of the directories that led to this one, for refusing loops of sub-directories.
    QVector<qint64> m_path;
};

// Euclid's algorithm on the magnitudes; gcd(a, 0) is |a|.
int gcd(int a, int b);
// True unless both fractions are equal after each is reduced to lowest terms (a fraction with a
// numerator of 0 or ±1 or a denominator of 0 or 1 is compared as it is).
bool rationalsDiffer(const TwRational& p, const TwRational& q);

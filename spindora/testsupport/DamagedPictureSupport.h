// Pictures damaged the ways a writer or a transfer damages them, made from good ones: a PNG chunk
// changed (with its CRC made right again, or left wrong), a JPEG whose frame header claims other
// sides, a picture cut short. For the tests of the picture probe, of the capture's watched folder
// and of the exports.
#pragma once

#include <QByteArray>
#include <QtEndian>

namespace DamagedPicture {

// The CRC of a PNG chunk over its type and data.
inline quint32 pngCrc(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// The offset of the first chunk of type in a PNG stream (of its length field); -1 for none.
inline int pngChunk(const QByteArray& png, const char* type)
{
    for (int at = 8; at + 12 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        if (png.mid(at + 4, 4) == type)
            return at;
        at += 12 + int(length);
    }
    return -1;
}

// The PNG with the data of its first chunk of type changed by change, and that chunk's CRC made
// right again (fixCrc) or left as it was with its last byte xor crcXor.
template <typename Change>
QByteArray changedPng(QByteArray png, const char* type, Change change, bool fixCrc = true, char crcXor = 0)
{
    const int at = pngChunk(png, type);
    if (at < 0)
        return QByteArray();
    const int length = int(qFromBigEndian<quint32>(png.constData() + at));
    QByteArray data = png.mid(at + 8, length);
    change(data);
    png.replace(at + 8, length, data);
    if (fixCrc) {
        const quint32 crc = pngCrc(png.mid(at + 4, 4 + length));
        qToBigEndian(crc, png.data() + at + 8 + length);
    }
    png[at + 11 + length] = char(png.at(at + 11 + length) ^ crcXor);
    return png;
}

// A JPEG stream with the sides of its frame header set to width x height.
inline QByteArray jpegWithSides(QByteArray jpeg, int width, int height)
{
    const int frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0)
        return QByteArray();
    qToBigEndian(quint16(height), jpeg.data() + frame + 5);
    qToBigEndian(quint16(width), jpeg.data() + frame + 7);
    return jpeg;
}

// A PNG whose compressed picture data is damaged right after the stream header (a reserved block
// type), its chunk's CRC right: the header reads, the data does not.
inline QByteArray pngWithDamagedData(const QByteArray& png)
{
    return changedPng(png, "IDAT", [](QByteArray& data) { data[2] = char(0x07); });
}

// A PNG whose picture data chunk has a wrong CRC.
inline QByteArray pngWithBadCrc(const QByteArray& png)
{
    return changedPng(png, "IDAT", [](QByteArray&) {}, false, 0x55);
}

// The picture as a copy that stopped halfway leaves it ("head -c"): its first half, whose header
// is whole when the picture is large enough.
inline QByteArray cutShort(const QByteArray& picture)
{
    return picture.left(picture.size() / 2);
}

} // namespace DamagedPicture

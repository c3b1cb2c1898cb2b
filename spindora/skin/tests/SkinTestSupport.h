// Helpers shared by the skin tests: a small SVG, gzip data of it, and pictures with a pattern.
#pragma once

#include "spindora/core/ZipArchive.h"

#include <QByteArray>
#include <QImage>
#include <QtEndian>

namespace SkinTest {

// A 10 x 10 SVG: the left half red, the right half transparent.
inline QByteArray halfRedSvg()
{
    return QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" "
                             "viewBox=\"0 0 10 10\"><rect x=\"0\" y=\"0\" width=\"5\" height=\"10\" "
                             "fill=\"#ff0000\"/></svg>");
}

// data as a gzip file (RFC 1952): header, the raw deflate stream of qCompress, CRC-32 and size.
inline QByteArray gzip(const QByteArray& data)
{
    const QByteArray zlib = qCompress(data, 9);
    // qCompress: 4 bytes of length, the 2-byte zlib header, deflate, 4 bytes of Adler-32.
    const QByteArray deflate = zlib.mid(6, zlib.size() - 10);
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    out += deflate;
    char trailer[8];
    qToLittleEndian<quint32>(ZipArchive::crc32(data), trailer);
    qToLittleEndian<quint32>(quint32(data.size()), trailer + 4);
    out += QByteArray(trailer, 8);
    return out;
}

// A picture of width x height with every pixel different, half of them half transparent.
inline QImage pattern(int width, int height, int seed = 0)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba((x * 37 + seed) % 256, (y * 53 + seed) % 256, (x + y + seed) % 256,
                                       (x + y) % 2 ? 255 : 128));
    return image;
}

} // namespace SkinTest

// Writes the seed corpus of the TIFF reader fuzzer: small pictures of 8, 16 and 32 bits from our
// own writer (uncompressed, LZW, Deflate, PackBits; with a profile; cropped with position tags),
// plus the kinds our writer never makes but the reader must take (tiled, BigTIFF, three samples,
// greyscale with and without alpha, palette, planes, bilevel) or refuse (12-bit, signed samples),
// written with libtiff, and one cut short.
#include "spindora/image/TwColorManagement.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageReaderWriterTiff.h"
#include "spindora/image/TwTiledImage.h"

#include "TwFuzzSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <tiffio.h>

#include <vector>

namespace {

// Stores the compression name as an option on the caller's image, so the change outlasts the call.
// When the writer refuses the picture the result is an empty array, not an error.
QByteArray ours(TwImage& image, const char* compress)
{
    image.setOption("compress", QString::fromLatin1(compress));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TwImageReaderWriterTiff writer(&image);
    return writer.write(&buffer, nullptr) ? buffer.data() : QByteArray();
}

// Sets up the pixels for the sized overload of ours. Red and green rise from 0 towards 1 but stay
// below it, and blue is constant. Alpha repeats along the diagonals in five steps, 0, 0.22, 0.44,
// 0.67 and 0.89, so the picture has fully transparent pixels but no opaque one.
void fill(TwImage& image, int width, int height, int depth)
{
    if (!image.create(width, height, depth, 0, 0, 0, 1))
        return;  // the seed then holds an empty picture, which the writer refuses
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelF(x, y, float(x) / width, float(y) / height, 0.5f, float((x + y) % 5) / 4.5f);
}

// Here depth is bytes per channel (1, 2 or 4), unlike Layout::bits, which counts bits.
QByteArray ours(int width, int height, int depth, const char* compress, const QByteArray& profile = QByteArray())
{
    TwImage image;
    fill(image, width, height, depth);
    image.setIccProfile(profile);
    return ours(image, compress);
}

// One row of the libtiff table in main. The values go to libtiff as they stand, so a row has to be
// consistent in itself: samples must include the extra sample where there is one.
struct Layout {
    int photometric;
    int samples;
    int bits;
    int planar;
    int format;
    int extra;  // one ExtraSamples value, or -1 for none
    int tile;   // tile side, 0 for strips
    // The mode string for TIFFOpen also picks the container: "w8" writes BigTIFF and "wb"
    // big-endian data.
    const char* mode;
};

// A file written by libtiff; every sample byte is a small pattern, with a two-entry colour map
// for palette files.
QByteArray libtiff(const Layout& layout, int width, int height)
{
    // The directory is removed with its content when this object goes out of scope, by which time
    // the file has been read into memory.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("seed.tif")));
    TIFF* tif = TIFFOpen(path.constData(), layout.mode);
    if (!tif)
        return QByteArray();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, layout.planar);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, layout.format);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    if (layout.extra >= 0) {
        const uint16_t extra = uint16_t(layout.extra);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // The map holds all red values, then all green, then all blue. With 4 bits that is 3 x 16 = 48
    // entries: entry 1 makes index 1 red, entry 16 + 2 = 18 makes index 2 green, and the other
    // colours stay black.
    std::vector<uint16_t> colormap(3u << layout.bits, 0);
    if (layout.photometric == PHOTOMETRIC_PALETTE) {
        colormap[1] = colormap[(1u << layout.bits) + 2] = 65535;
        TIFFSetField(tif, TIFFTAG_COLORMAP, colormap.data(), colormap.data() + (1u << layout.bits),
                     colormap.data() + (2u << layout.bits));
    }
    bool ok = true;
    if (layout.tile > 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, layout.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, layout.tile);
        // TIFFTileSize works from the tags, so the tile sides and sample layout must be set before
        // it. A 16 x 16 tile of four 8-bit samples takes 1024 bytes.
        std::vector<unsigned char> tile(size_t(TIFFTileSize(tif)));
        for (size_t i = 0; i < tile.size(); ++i)
            tile[i] = (unsigned char)(i * 7);
        // At 21 x 17 with side 16 this writes four tiles, at x and y of 0 and 16. Edge tiles are
        // full size too, with the part outside the picture as padding. Just plane 0 is written, so
        // a tiled layout must be PLANARCONFIG_CONTIG.
        for (int y = 0; y < height; y += layout.tile)
            for (int x = 0; x < width; x += layout.tile)
                ok = ok && TIFFWriteTile(tif, tile.data(), uint32_t(x), uint32_t(y), 0, 0) >= 0;
    } else {
        // Four rows a strip split 17 rows into five strips, the last holding a single row.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
        std::vector<unsigned char> row(size_t(TIFFScanlineSize(tif)));
        const int planes = layout.planar == PLANARCONFIG_SEPARATE ? layout.samples : 1;
        // Planes form the outer loop because LZW strips must be written row after row; switching
        // planes on each row would break that order. With separate planes a scanline holds one
        // sample per pixel.
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < height; ++y) {
                // The row is filled afresh each time: the pattern depends on row and plane, and
                // libtiff may swap bytes in the caller's buffer when writing big-endian.
                for (size_t i = 0; i < row.size(); ++i)
                    row[i] = (unsigned char)(i * 5 + size_t(y) * 3 + size_t(plane));
                ok = ok && TIFFWriteScanline(tif, row.data(), uint32_t(y), uint16_t(plane)) >= 0;
            }
    }
    // Closing writes out the last strip and the directory, so the file must not be read before
    // this. It also runs after a failed write, which releases the handle.
    TIFFClose(tif);
    QFile file(QFile::decodeName(path));
    return ok && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv)
{
    return TwFuzz::writeSeedCorpus(argc, argv, "make_tiff_seeds", ".tif", [] {
        QList<QByteArray> seeds;
        seeds << ours(1, 1, 1, "none") << ours(19, 7, 1, "lzw") << ours(9, 13, 2, "deflate")
              << ours(12, 10, 1, "packbits") << ours(6, 5, 4, "none") << ours(7, 3, 4, "lzw")
              << ours(8, 6, 2, "none", sRgbColorProfile());
        {
            // A cropped tiled picture: one tile of data in the second tile column.
            TwTiledImage tiled;
            if (!tiled.create(300, 20, 1, 0, 0, 0, 0))
                qFatal("make_tiff_seeds: no tiled picture of 300 x 20");
            // Only columns 256 to 269 are set, 14 of the 300, and they are opaque.
            for (int y = 0; y < 20; ++y)
                for (int x = 256; x < 270; ++x)
                    tiled.setPixelF(x, y, 0.25f, 0.5f, 0.75f, 1.0f);
            tiled.setOption("crop", true);
            seeds << ours(tiled, "lzw");
        }
        const Layout libtiffLayouts[] = {
            {PHOTOMETRIC_RGB, 4, 8, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, EXTRASAMPLE_ASSOCALPHA, 16, "w"},
            {PHOTOMETRIC_RGB, 3, 16, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, -1, 16, "w8"},
            {PHOTOMETRIC_RGB, 3, 8, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, -1, 0, "w8"},
            {PHOTOMETRIC_RGB, 4, 8, PLANARCONFIG_SEPARATE, SAMPLEFORMAT_UINT, EXTRASAMPLE_UNASSALPHA, 0, "w"},
            {PHOTOMETRIC_MINISBLACK, 1, 8, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, -1, 0, "w"},
            {PHOTOMETRIC_MINISBLACK, 2, 8, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, EXTRASAMPLE_ASSOCALPHA, 0, "w"},
            {PHOTOMETRIC_MINISWHITE, 1, 16, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, -1, 0, "wb"},
            {PHOTOMETRIC_MINISBLACK, 1, 1, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, -1, 0, "w"},
            {PHOTOMETRIC_PALETTE, 1, 4, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, -1, 0, "w"},
            {PHOTOMETRIC_SEPARATED, 4, 8, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, -1, 0, "w"},
            {PHOTOMETRIC_RGB, 3, 12, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, -1, 0, "w"},
            {PHOTOMETRIC_RGB, 3, 8, PLANARCONFIG_CONTIG, SAMPLEFORMAT_INT, -1, 0, "w"},
        };
        // The size is no multiple of the tile side 16, nor of 8, so bilevel rows end within a
        // byte: 21 pixels take 3 bytes.
        for (const Layout& layout : libtiffLayouts)
            seeds << libtiff(layout, 21, 17);
        const QByteArray cut = ours(30, 30, 1, "none");
        seeds << cut.left(cut.size() / 2);
        return seeds;
    });
}

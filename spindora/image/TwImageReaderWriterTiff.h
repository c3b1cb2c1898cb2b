// TIFF files (classic TIFF and BigTIFF) through libtiff 4, with all input and output going through a
// QIODevice by libtiff's client interface.
//
// Reading:
// - contiguous RGB and RGBA of 8 or 16 bits (unsigned) or 32 bits (IEEE float) per sample are read
//   directly, by scanline or by tile, at that depth; a fourth sample marked as associated alpha is
//   un-premultiplied, any other fourth sample is taken as straight alpha;
// - every other layout that libtiff's RGBA conversion understands (greyscale, palette, CMYK,
//   YCbCr, planar, other bit depths, more samples) goes through it into an 8-bit picture, with
//   straight alpha; rows stay in file order, as on the direct path;
// - signed, floating-point or complex samples outside the direct case, and layouts the conversion
//   does not understand, are refused with a message;
// - before the picture is created, every strip or tile must lie inside the file and together they
//   must hold enough bytes for the size the header claims (bounded by the best ratio the
//   compression can reach), so that a short file never makes us allocate the size it claims;
// - the ICC profile, the Exif and GPS sub-directories (classic TIFF only: the directory reader
//   understands the classic layout) and five descriptive texts are taken from the file;
// - a stripped file whose 256-row bands begin at strip boundaries (uncompressed, or RowsPerStrip
//   dividing 256), opened by load into a TwTiledImage with the option "lazyload", stays attached
//   to the tiled image, which then owns this reader and calls readRows for each band it needs.
//   A tiled target may exceed TwImage::maxPixelCount.
// Any row, tile or conversion that fails, and a cancel, make read answer false with a message.
//
// Writing: contiguous RGBA of the image's depth with associated (premultiplied) alpha, 256 rows a
// strip, optionally LZW, Deflate or PackBits compressed, optionally cropped to the image's data
// rectangle with XPosition, YPosition (at 150 pixels per inch), ImageFullWidth and
// ImageFullLength placing it inside the whole picture; BigTIFF when the whole picture holds more
// than 0x7F000000 bytes. Write answers false on a cancel and on any failed write or flush.
#pragma once

#include "spindora/image/TwImageReaderWriter.h"

#include <QStringList>
#include <QtGlobal>

#include <memory>

class QRect;
struct tiff;

class TwImageReaderWriterTiff : public TwImageReaderWriter {
    Q_DECLARE_TR_FUNCTIONS(TwImageReaderWriterTiff)

public:
    explicit TwImageReaderWriterTiff(TwImage* image);
    ~TwImageReaderWriterTiff() override;

    // "TIFF".
    QString formatName() const override;
    // Opens the device and creates the image (transparent black) with its profile, directories
    // and texts; false with a message for a file that cannot or must not be read.
    [[nodiscard]] bool readHeader(QIODevice* device, TwProgress* progress) override;
    // readHeader, then the pixels, or (see above) attaches this reader to the tiled image, which
    // then owns it: only a reader made with new and given to load (as TwImage::load does) must
    // be allowed to do that, and its owner must not delete it while isLazyLoading answers true.
    [[nodiscard]] bool read(QIODevice* device, TwProgress* progress) override;
    // The band of up to 256 rows that begins at row y; false when a row cannot be read.
    [[nodiscard]] bool readRows(int y) override;
    // Frees the buffer and closes the libtiff handle.
    void close() override;
    // True only while this reader is attached to a tiled image.
    bool isLazyLoading() const override;
    [[nodiscard]] bool write(QIODevice* device, TwProgress* progress) override;

    // "tif", "tiff", "btf".
    static QStringList suffixes();
    // Whether the writer uses BigTIFF for a whole picture of that size and depth: width x height
    // x 4 x bytesPerChannel above 0x7F000000 bytes, or not representable in 64 bits.
    static bool needsBigTiff(qint64 width, qint64 height, int bytesPerChannel);
    // Pixels per inch of the written resolution; XPosition and YPosition are in inches.
    static constexpr float positionResolution = 150.0f;

private:
    struct Stream;
    bool open(QIODevice* device, const char* name, const char* mode);
    bool fail(const QString& text);
    QString libraryMessage() const;
    // Before anything of the claimed size exists: the strips or tiles lie inside the file and
    // can stand for the claimed pixels.
    bool checkStoredData();
    void readMetadata(QIODevice* device);
    bool readStripped(TwProgress* progress);
    bool readTiled(TwProgress* progress);
    bool readGeneric(TwProgress* progress);
    // Sets the tags of the written rectangle; false when libtiff refuses one.
    bool describePicture(const QRect& rect, bool crop);
    // Expands RGB to RGBA and un-premultiplies, in place, count pixels of the file's layout.
    void toImageLayout(void* pixels, qint64 count) const;
    // Copies count pixels of the image's layout to (x, y) in runs that end at multiples of 256.
    void copyToImage(const uchar* pixels, int x, int y, qint64 count);

    std::unique_ptr<Stream> m_stream;
    tiff* m_tiff = nullptr;
    quint16 m_samplesPerPixel = 0;
    quint32 m_tileWidth = 0;
    quint32 m_tileLength = 0;
    quint16 m_bitsPerSample = 0;
    quint16 m_photometric = 0;
    quint16 m_planarConfig = 0;
    quint16 m_sampleFormat = 0;
    bool m_associatedAlpha = false;
    std::unique_ptr<uchar[]> m_buffer;
    bool m_stripped = false;
    bool m_tiled = false;
    bool m_lazyCapable = false;
    bool m_useRgbaImage = false;
};

// Photoshop documents: the PSD layout (version 1) and the large-document PSB layout (version 2).
//
// Reading takes the merged (composite) image only, never the layers: RGB and greyscale documents
// (grey is replicated into red, green and blue) of 8, 16 or 32 bits per channel, raw or PackBits
// compressed, with the ICC profile (resource 1039) and the Exif block (resource 1058). The channel
// after the colour channels becomes alpha. When the layer section says that this channel is the
// transparency of the merged result (a negative layer count), Photoshop has matted the colours
// against white and they are un-matted; otherwise the colours are taken as stored.
// Other colour modes (bitmap, indexed, CMYK, Lab, ...), other depths and ZIP compression are
// refused with a message, as are files whose sizes or PackBits rows do not add up; every size is
// checked in 64 bits against what the device holds before anything of that size is allocated.
// On a tiled image with the option "lazyload" the reader stays attached and reads bands of 256
// rows on demand.
//
// Writing produces a flattened RGB document of the image's depth without layers: three channels,
// or four when the option "alpha" is true (absent: when some pixel's alpha is not exactly the
// maximum, which a first pass over the picture finds out), colours as stored (without layers the
// fourth channel is a plain alpha channel, so nothing is matted), the ICC profile as resource
// 1039, raw data or PackBits rows when the option "compress" is "packbits" (raw where a PSD row
// table cannot hold the row lengths, or the device cannot seek back to write it). A version 1
// file holds at most 30000 pixels a side and a version 2 file 300000; larger pictures are refused.
// Writing answers false on a cancel and on any failed write of the device.
#pragma once

#include "spindora/image/TwImageReaderWriter.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

#include <vector>

class TwImageReaderWriterPsb : public TwImageReaderWriter {
    Q_DECLARE_TR_FUNCTIONS(PSD)

public:
    // version 1 (PSD) or 2 (PSB), clamped to that range; it matters only for writing, a read
    // takes the file's own.
    TwImageReaderWriterPsb(TwImage* image, int version);
    ~TwImageReaderWriterPsb() override;

    QString formatName() const override;
    [[nodiscard]] bool read(QIODevice* device, TwProgress* progress) override;
    [[nodiscard]] bool write(QIODevice* device, TwProgress* progress) override;
    // Checks the header and every size, reads the resources and prepares the row buffers; the
    // image is created (transparent black) only when everything fits.
    [[nodiscard]] bool readHeader(QIODevice* device, TwProgress* progress) override;
    // Fills rows y .. y + 255 (or to the last row) from the device given to readHeader.
    [[nodiscard]] bool readRows(int y) override;
    void close() override;
    bool isLazyLoading() const override { return m_lazyCapable; }

    int version() const { return m_version; }
    // From the header after readHeader; what was written after write.
    int channels() const { return m_channels; }
    int depth() const { return m_depth; }
    int colorMode() const { return m_colorMode; }
    int compression() const { return m_compression; }

    // "psd", "psb".
    static QStringList suffixes();
    // The largest side of a version 1 and a version 2 file.
    static constexpr int maxPsdSide = 30000;
    static constexpr int maxPsbSide = 300000;

    // PackBits: appends the encoding of size bytes to out.
    static void packBits(const uchar* data, int size, QByteArray& out);
    // Decodes the PackBits data into exactly outSize bytes; false when a run would go past the
    // end of out, when a run needs more input than there is, or when the data ends before out
    // is full.
    static bool unpackBits(const uchar* data, int size, uchar* out, int outSize);

private:
    bool readLayerSection(qint64 end);
    bool readChannelRow(int plane, int y);
    void storeChannel(int y, const int* targets, int targetCount);
    void storeAlpha(int y);
    bool fail(const QString& message);
    bool writeDocument(QIODevice* device, TwProgress* progress);

    int m_version;
    int m_channels = 3;
    int m_depth = 8;
    int m_colorMode = 3;
    int m_compression = 0;
    int m_bytesPerChannel = 1;
    int m_colorPlanes = 3;   // planes that hold colour: 3 (RGB) or 1 (grey)
    int m_alphaPlane = -1;   // the plane read as alpha, -1 when none
    bool m_matted = false;   // colours matted against white (merged transparency)
    int m_layerCount = 0;
    QIODevice* m_device = nullptr;
    qint64 m_dataStart = 0;
    qint64 m_rowBytes = 0;
    // RLE: per used plane and row, in file order, the compressed length and its offset.
    QVector<quint32> m_byteCounts;
    QVector<qint64> m_rowOffsets;
    std::vector<uchar> m_channelRow;
    std::vector<uchar> m_rleRow;
    bool m_lazyCapable = false;
};

// Headerless pixel dumps ("bin"): height rows of width pixels, nothing before, between or after
// them. A pixel is 3 samples (R, G, B) or 4 (R, G, B and the inverted alpha: max - alpha for
// integers, 1 - alpha for floats); a sample is 1 byte, an unsigned 16-bit value or an IEEE float,
// little-endian unless the image option "swap" is true (then big-endian, for reading and writing
// alike).
//
// The file does not say its size: the reader takes it from the image options "width" and
// "height" and infers the layout from the file size, which must be exactly width x height x 3, 4,
// 6, 8, 12 or 16 bytes; any other size is refused with a message. A device that delivers fewer
// bytes than it announced makes the read answer false, with what was not read transparent black.
// The writer writes 3 samples, or 4 with the option "alpha", at the image's depth.
// Raw files are always read completely (never lazily). Reading and writing answer false on a
// cancel and on any failed read or write of the device.
#pragma once

#include "spindora/image/TwImageReaderWriter.h"

#include <QStringList>

#include <vector>

class TwImageReaderWriterRaw : public TwImageReaderWriter {
    Q_DECLARE_TR_FUNCTIONS(TwImageReader)

public:
    explicit TwImageReaderWriterRaw(TwImage* image);
    ~TwImageReaderWriterRaw() override;

    QString formatName() const override;
    [[nodiscard]] bool read(QIODevice* device, TwProgress* progress) override;
    [[nodiscard]] bool write(QIODevice* device, TwProgress* progress) override;
    // Takes the size from the options and the layout from the device size, and creates the image
    // (transparent black).
    [[nodiscard]] bool readHeader(QIODevice* device, TwProgress* progress) override;
    // Fills rows y .. y + 255 (or to the last row).
    [[nodiscard]] bool readRows(int y) override;
    void close() override;
    bool isLazyLoading() const override { return false; }

    // After readHeader: the file's samples per pixel (3 or 4) and bytes per sample.
    int channels() const { return m_channels; }
    int bytesPerChannel() const { return m_bytesPerChannel; }

    // "bin".
    static QStringList suffixes();
    // The layout of a file of fileSize bytes holding pixelCount pixels: samples per pixel and
    // bytes per sample; false when the size is no exact multiple of 3, 4, 6, 8, 12 or 16 bytes a
    // pixel.
    static bool layoutForSize(qint64 fileSize, qint64 pixelCount, int* channels,
                              int* bytesPerChannel);

private:
    bool fail(const QString& message);

    QIODevice* m_device = nullptr;
    int m_channels = 4;
    int m_bytesPerChannel = 1;
    qint64 m_rowBytes = 0;  // bytes of one row in the file
    bool m_swap = false;    // samples are stored in the other byte order than the host's
    std::vector<uchar> m_buffer;  // one row in the image's layout
};

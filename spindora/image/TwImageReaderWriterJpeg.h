// JPEG files through libjpeg (libjpeg-turbo): reading 8-bit RGB JPEG streams into a TwImage with
// their Exif block (APP1) and ICC profile (APP2), and writing a TwImage as baseline or progressive
// JPEG with its ICC profile. Files and memory buffers share one code path: everything goes through
// a QIODevice.
//
// Reading refuses what it cannot represent (greyscale and CMYK JPEGs), pictures larger than the
// reader/writer pixel limit (checked before any pixel memory is allocated), and damaged data: a
// stream that ends before the last row, or any other fault the library only warns about (a scan
// cut short by a marker, as in a half-downloaded file patched up with an end-of-image marker, bad
// Huffman codes, stray bytes) answers false with the library's message instead of a picture with
// made-up rows. The rows decoded before the fault stay; the others are transparent black.
// Reading reports the rows decoded (the progress's maximum is the height) and stops within a few
// rows once the progress is cancelled, also while a progressive file's scans are read ahead of
// its first row; a cancelled read leaves an empty picture (a null display picture).
// An Exif marker shorter than its six-byte "Exif\0\0" header is ignored; an ICC profile whose APP2
// chunks are short, duplicated, missing or disagree on their count is dropped as a whole.
//
// Reading may decode at a reduced size (setScaleDenominator): libjpeg-turbo's scaled decoding
// works on the DCT blocks and is much faster than decoding the whole picture and shrinking it.
//
// Writing answers false on a cancel, on an encoder error and on any write error of the device.
#pragma once

#include "spindora/image/TwImageReaderWriter.h"

#include <QImage>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>

class TwImageReaderWriterJpeg : public TwImageReaderWriter {
public:
    // quality and subsampling matter only for writing; the loader passes 90 and true.
    TwImageReaderWriterJpeg(TwImage* image, int quality = 90, bool subsampling = true);

    QString formatName() const override;
    [[nodiscard]] bool read(QIODevice* device, TwProgress* progress) override;
    [[nodiscard]] bool write(QIODevice* device, TwProgress* progress) override;

    // Reading: decode at 1/denominator of the stored size (1, 2, 4 or 8; other values read at full
    // size). The picture then has ceil(width / denominator) x ceil(height / denominator) pixels.
    void setScaleDenominator(int denominator);
    int scaleDenominator() const { return m_scaleDenominator; }
    // Reading for the screen: the pixels go into *target as Format_ARGB32, the same picture as
    // TwImage::toQImage gives after a plain read, and the image gets the metadata only (0 x 0
    // pixels). A target of the picture's size and format that is held nowhere else is filled in
    // place instead of taking new memory (fresh memory costs more to touch than decoding into it);
    // on failure it holds what a failed plain read leaves. Null (the default): into the image.
    void setDisplayTarget(QImage* target) { m_displayTarget = target; }
    // Reading by bands, so that the whole picture never needs to be in memory: the decoded rows
    // go, bandRows (a multiple of 16) at a time, into one band picture of the picture's width,
    // reused from band to band, which sink gets with the index of its first row and its number
    // of rows (the last band may be shorter); the image gets the metadata only (0 x 0 pixels).
    // sink answers false (or throws) to stop: the reading then fails. An empty sink (the
    // default) reads into the image. A display target takes precedence.
    using BandSink = std::function<bool(TwImage* band, int firstRow, int rows)>;
    void setBandSink(int bandRows, BandSink sink);

    // The size stored in the header of a JPEG stream of 8-bit RGB (YCbCr) data, read without
    // decoding; an invalid size when the data is no such JPEG stream.
    static QSize pictureSize(QIODevice* device);
    static QSize pictureSize(const QString& fileName);
    // The largest denominator (1, 2, 4 or 8) whose reduced picture still has at least `factor`
    // times the pixels of target across each side of region (a region of the full picture):
    // decoding at that size and then resampling region to target keeps `factor` for the filtered
    // resample. 1 when the target is empty or larger than region / factor.
    static int scaleDenominatorFor(const QSize& region, const QSize& target, int factor);

    int quality() const { return m_quality; }
    bool subsampling() const { return m_subsampling; }

    // "jpg", "jpeg", in that order.
    static QStringList suffixes();

    // The quality the writer uses: the constructor's, 75 when negative, 100 above 100; an option
    // "quality" in 1-100 replaces it.
    static int effectiveQuality(int constructorQuality, int optionQuality);
    // Whether the writer subsamples chroma (4:2:0): the option (or the constructor's flag when
    // the option is absent), but never at a constructor quality of 90 or more.
    static bool effectiveSubsampling(int constructorQuality, bool subsampling);

    // Payload bytes of one APP2 ICC chunk after its 14-byte header.
    static constexpr int iccChunkSize = 65519;

private:
    int m_quality;
    bool m_subsampling;
    int m_scaleDenominator = 1;
    QImage* m_displayTarget = nullptr;
    int m_bandRows = 0;
    BandSink m_bandSink;
    std::unique_ptr<TwImage> m_band;

    // Hands the band to the sink; false when it says stop or throws (the error is recorded).
    bool deliverBand(int firstRow, int rows);
};

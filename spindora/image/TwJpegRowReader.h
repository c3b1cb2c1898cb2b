#pragma once
// A JPEG file decoded row by row on demand (libjpeg's scanline pull), for a scaling that reads
// its source top to bottom: only a batch of decoded rows is ever in memory, never the picture.
// The rows are those TwImageReaderWriterJpeg reads into an 8-bit picture at the same scale
// denominator, byte for byte. Damaged data fails the rows from the fault on (and finish), as a
// whole read would fail.

#include "spindora/image/TwScaleRowSource.h"

#include <QString>

#include <memory>

class TwImage;

class TwJpegRowReader : public TwScaleRowSource {
public:
    TwJpegRowReader();
    ~TwJpegRowReader() override;
    TwJpegRowReader(const TwJpegRowReader&) = delete;
    TwJpegRowReader& operator=(const TwJpegRowReader&) = delete;

    // Opens fileName for decoding at 1/denominator (1, 2, 4 or 8) of its stored size. metadata
    // (when not null) gets the file's Exif data and ICC profile (Adobe RGB when it has none), as a
    // read gives them. False, with errorString, when the file is no 8-bit RGB JPEG that libjpeg
    // decodes straight to RGBA, is too large, damaged in its header or memory ran out.
    bool open(const QString& fileName, int denominator, TwImage* metadata);

    int width() const override;
    int height() const override;
    const uchar* row(int y) override;
    bool hasFailed() const override;
    QString errorString() const override;

    // Decodes the rows not asked for and ends the decoding, so that damage anywhere in the file is
    // seen as a whole read sees it; false when it was (or the reader had failed before).
    bool finish();

private:
    struct Decoder;
    std::unique_ptr<Decoder> d;
};

// PNG files through libpng 1.6: reading RGB, RGBA and palette PNGs (8 and 16 bits, interlaced or
// not) into a TwImage with their ICC profile (iCCP), and writing a TwImage as an RGBA PNG of 8 or
// 16 bits with its ICC profile. Files and memory buffers share one code path: everything goes
// through a QIODevice.
//
// Greyscale PNGs are refused. Pictures larger than the reader/writer pixel limit are refused
// before any pixel memory is allocated. Reading and writing answer false on a cancel, a library
// error and any I/O error of the device.
#pragma once

#include "spindora/image/TwImageReaderWriter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TwImageReaderWriterPng : public TwImageReaderWriter {
public:
    explicit TwImageReaderWriterPng(TwImage* image);

    QString formatName() const override;
    [[nodiscard]] bool read(QIODevice* device, TwProgress* progress) override;
    [[nodiscard]] bool write(QIODevice* device, TwProgress* progress) override;

    // "png".
    static QStringList suffixes();

    // The name of an iCCP chunk made from a profile description: Latin-1 printable characters
    // only (others become spaces), no leading, trailing or doubled spaces, at most 79 characters;
    // "ICC Profile" when nothing is left.
    static QByteArray iccProfileName(const QString& description);
};

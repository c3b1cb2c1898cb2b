// Which file format a picture is in, and which reader/writer serves it: by file suffix, by the
// first bytes of the content, the suffix lists, the file-dialog filter and the display names.
//
// TwImage::load chooses the format by content first and by suffix second: a file whose first
// bytes are a known signature (TIFF, BigTIFF, PNG, JPEG, Photoshop) is read as that format
// whatever its suffix says; a file with the raw suffix "bin" is always raw (raw pixels have no
// signature and may begin with any bytes). A file with one of our suffixes but no signature of
// ours whose content the toolkit recognises (a BMP renamed to .jpg) goes to the toolkit's reader.
// Everything else goes by its suffix, and a suffix of no list falls back to the toolkit's reader.
// loadFromData goes by content only; save by suffix only.
//
// Adding a format: write its TwImageReaderWriter subclass and put one factory line into the
// table builtinFactory() in TwImageFormats.cpp. A format whose table entry is null answers
// load/save with the error "Unsupported image format". Tests may install their own factory
// with setImageReaderWriterFactory.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class TwImage;
class TwImageReaderWriter;

enum class TwImageFileFormat {
    Unknown,    // none of ours: the toolkit's reader and writer
    Tiff,       // "tif", "tiff", "btf"
    Jpeg,       // "jpg", "jpeg"
    Png,        // "png"
    Photoshop,  // "psd", "psb"
    Raw         // "bin"
};

QStringList tiffSuffixes();
QStringList jpegSuffixes();
QStringList pngSuffixes();
QStringList photoshopSuffixes();
QStringList rawSuffixes();

// The format of a lower- or upper-case suffix (without the dot), tested in the order TIFF, JPEG,
// raw, Photoshop, PNG; Unknown for any other.
TwImageFileFormat imageFormatForSuffix(const QString& suffix);
// The format whose signature the bytes begin with: 49 49 2A 00 / 4D 4D 00 2A (TIFF), 49 49 2B 00 /
// 4D 4D 00 2B (BigTIFF), 89 50 4E 47 0D 0A 1A 0A (PNG), FF D8 (JPEG), "8BPS" (Photoshop);
// Unknown otherwise. Raw files have no signature.
TwImageFileFormat imageFormatForContent(const QByteArray& firstBytes);
// How many leading bytes imageFormatForContent needs at most.
constexpr int imageSignatureLength = 8;
// The display name used in messages ("TIFF", "JPEG", "PNG", "Photoshop", "RAW").
QString imageFileFormatName(TwImageFileFormat format);

// The reader/writer of a format, for image; null when the format is not supported (yet).
// quality and subsampling are the JPEG writer's; suffix tells the Photoshop writer its version
// ("psb" = version 2).
using TwImageReaderWriterFactory = TwImageReaderWriter* (*)(TwImage* image, const QString& suffix,
                                                            int quality, bool subsampling);
TwImageReaderWriter* createImageReaderWriter(TwImageFileFormat format, TwImage* image,
                                             const QString& suffix, int quality, bool subsampling);
// Replaces the factory of one format (null = not supported) and answers the previous one.
// Meant for tests; not thread-safe against concurrent loads.
TwImageReaderWriterFactory setImageReaderWriterFactory(TwImageFileFormat format,
                                                       TwImageReaderWriterFactory factory);

// "btf", "jpeg", "jpg", "png", "psb", "psd", "tif", "tiff": JPEG, TIFF, PNG and Photoshop suffixes
// joined, without duplicates, sorted. The raw suffix is not readable by the user.
QStringList readableImageSuffixes();
// "*.btf *.jpeg *.jpg *.png *.psb *.psd *.tif *.tiff".
QString imageFileDialogPatterns();
// Translation of "Images (%1)" (context "TwImage") with the patterns.
QString imageFileDialogFilter();
// The display name of a format by lower-case suffix, for the export dialog; empty for others.
QString imageFormatName(const QString& lowerCaseSuffix);

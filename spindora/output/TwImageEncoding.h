// Encoding of toolkit pictures for the outputs and the skin files: PNG bytes and Base64 text, and
// back. The JPEG and PNG encoders of the program's own image type and the toning of previews are
// in TwOutputEncoding.h, included here so that one header serves the outputs.
//
// Decoding reads foreign data (skin files, clipboard contents): a picture whose header claims
// more pixels than the image engine accepts (TwImage::maxPixelCount) is refused before anything
// of its size is allocated.
#pragma once

#include "spindora/project/TwOutputEncoding.h"

#include <QByteArray>
#include <QImage>

// The picture as an 8-bit RGBA PNG file (through TwImage, so as the image engine writes PNG).
// Empty for a null picture.
QByteArray imageToPngData(const QImage& image);
// The picture as a PNG file written by the toolkit, Base64-encoded. Empty for a null picture.
QByteArray imageToBase64Png(const QImage& image);
// The picture in data, of any format the toolkit reads, told by the data. Null when the data is
// no picture or the picture is above the pixel limit.
QImage imageFromData(const QByteArray& data);
// imageFromData of the Base64-decoded text.
QImage imageFromBase64(const QByteArray& base64);

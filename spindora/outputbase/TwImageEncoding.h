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
#include <QVector>

// The picture as an 8-bit RGBA PNG file (through TwImage, so as the image engine writes PNG).
// Empty for a null picture.
QByteArray imageToPngData(const QImage& image);
// The picture as a PNG file written by the toolkit in the picture's own pixel format (an indexed
// picture with its colour table). Empty for a null picture.
QByteArray imageToPngDataKeepFormat(const QImage& image);
// The picture as a PNG file written by the toolkit, Base64-encoded. Empty for a null picture.
QByteArray imageToBase64Png(const QImage& image);
// The picture in data, of any format the toolkit reads, told by the data. Null when the data is
// no picture or the picture is above the pixel limit.
QImage imageFromData(const QByteArray& data);
// imageFromData of the Base64-decoded text.
QImage imageFromBase64(const QByteArray& base64);

// The 256 opaque colours of the Macintosh system palette: the colour cube of the levels 255, 204,
// 153, 102, 51 and 0 (red slowest, blue fastest, from white to 0, 0, 51), ramps of red, green,
// blue and grey through 238, 221, 187, 170, 136, 119, 85, 68, 34 and 17, and black last.
QVector<QRgb> macSystemPalette();
// The picture as 8-bit indexed pixels with the Macintosh system palette as colour table, each
// pixel mapped to a palette colour by the toolkit. Null for a null picture.
QImage imageToMacPalette(const QImage& image);

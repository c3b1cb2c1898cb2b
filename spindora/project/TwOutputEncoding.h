// Encoded output pictures: a processed picture as the bytes of a JPEG or PNG file in memory (what
// the processing chain caches per cell and the writers of the object-movie outputs copy out), the
// toning of preview pictures, and the pixel helpers of the editors and previews (clipping views,
// alpha fading, rectangle filling).
//
// The helpers that change a picture in place work on 32-bit pixels (0xAARRGGBB); a picture in
// another format is converted to 32-bit ARGB first.
#pragma once

#include <QByteArray>
#include <QImage>

class TwImage;

// The picture as a JPEG file (its ICC profile embedded) with that quality and chroma subsampling
// asked for (the writer keeps full chroma from quality 90 up). Empty for a null or empty picture
// and when encoding fails (a warning says why).
QByteArray twImageToJpegData(TwImage* image, int quality);
// The picture as an RGBA PNG file (8 or 16 bits as the picture, its ICC profile embedded). Empty
// for a null or empty picture and when encoding fails.
QByteArray twImageToPngData(TwImage* image);
// A toolkit picture (any format; converted to 32-bit ARGB) encoded as twImageToJpegData does.
// Empty for a null picture.
QByteArray imageToJpegData(const QImage& image, int quality);

// Tones a picture in place (converted to 32-bit ARGB first when it is in another format): every
// pixel becomes the grey g = (80 red + 160 green + 15 blue) >> 8, opaque.
void makeGrayscale(QImage& image);
// As makeGrayscale, then red g, green 7 g / 10, blue g / 4 (integer division), opaque.
void makeSepia(QImage& image);

// Writes the colour word (0xAARRGGBB) into every pixel of the rectangle; the part of the
// rectangle outside the picture is left out.
void fillImageRect(QImage& image, int x, int y, int width, int height, QRgb color);
// Every pixel's alpha becomes factor x alpha, truncated toward zero; factor is clamped to 0..1.
void multiplyImageAlpha(QImage& image, float factor);
// The clipped highlights of a picture, as a new RGB32 picture of its size: a pixel whose three
// channels are all 0xF0 or more gets a false colour that keeps the steps of its low nibbles
// visible (red 0x80 + 8 n + n / 2, green and blue 8 n + n / 2), pure white stays white, every
// other pixel becomes black. Null for a null picture.
QImage highlightClippingView(const QImage& image);
// The clipped shadows likewise: all channels below 0x10 give the false colour, pure black stays
// black, every other pixel becomes white.
QImage shadowClippingView(const QImage& image);

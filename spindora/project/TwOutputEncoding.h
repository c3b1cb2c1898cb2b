// Encoded output pictures: a processed picture as the bytes of a JPEG or PNG file in memory (what
// the processing chain caches per cell and the writers of the object-movie outputs copy out), and
// the toning of preview pictures.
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

#pragma once
// Stages of the processing chain that work in row bands, for runs whose tile budget cannot hold
// whole pictures: the picture is never whole in memory, only a band of its rows at a time.
//
// - cropJpegByBands decodes a JPEG file band by band straight into its crop-and-levels picture:
//   each band of decoded rows goes through the same crop and levels as the whole picture would
//   (TwImage::copyWithLevels / copy on the band), so the crop is byte for byte the one of the
//   whole picture, and the decoded picture itself never exists.
// - unsharpMaskByBands sharpens a picture in place, a band of rows at a time: each band is
//   sharpened with the rows its kernel reaches above and below, so every row sees the same
//   neighbours as in one pass over the whole picture and the result is byte for byte that of
//   TwImage::unsharpMaskThreaded into a second picture, without the second picture.
//
// Memory besides the result: a band of the decoded picture's width and its crop (bandRows rows
// each), or two bands of the picture's width with the kernel's margins.

#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

class TwImage;
struct TwLevelsSettings;
struct TwRgbaF;

namespace TwBandedRender {

// Rows of a band: a multiple of the decoder's batch of 16 rows.
constexpr int bandRows = 64;

// Whether file would load as a JPEG (by its content, its suffix no raw pixel suffix), the only
// kind cropJpegByBands reads.
bool isPlainJpeg(const QString& file);

// The crop rect (on the picture decoded at 1/reduction; parts outside the picture get
// background) of the JPEG file, with levels when levels is not null, made band by band.
// *decodedSize gets the size of the decoded picture. Null when the file could not be read by
// bands (not a JPEG, damaged, no memory): the caller loads it the usual way, which says why.
std::unique_ptr<TwImage> cropJpegByBands(const QString& file, int reduction, const QRect& rect,
                                         const TwRgbaF& background, const TwLevelsSettings* levels,
                                         QSize* decodedSize);

// What cropJpegByBands and then TwImage::scaled of the crop to width x height make, byte for
// byte, into destination, without the crop: the resampler reads the crop's rows straight from the
// JPEG decoder (TwJpegRowReader), so only a batch of decoded rows and the resampler's ring of
// rows exist besides the destination. *decodedSize as cropJpegByBands gives it. False when the
// file could not be read this way or is damaged (the caller loads it the usual way, which says
// why) or memory ran out.
bool scaleJpegByBands(const QString& file, int reduction, const QRect& rect, const TwRgbaF& background,
                      const TwLevelsSettings* levels, int width, int height, TwImage* destination,
                      QSize* decodedSize);

// The bytes scaleJpegByBands holds besides its destination: the decoder's batch of rows of the
// decoded picture and the resampler's ring of linear-light rows of the crop.
qint64 scaleBandBytes(int decodedWidth, const QSize& crop, const QSize& output);

// Unsharp mask of image in place (see above); false when memory ran out, the image then being
// partly sharpened.
bool unsharpMaskByBands(TwImage* image, float amount, float radius, float threshold);

// The pixel bytes the banded stages hold besides their pictures, for a decoded picture of
// decodedWidth and an output of outputWidth (the planning counts them against the budget).
qint64 bandBytes(int decodedWidth, int cropWidth, int outputWidth, float sharpenRadius);

} // namespace TwBandedRender

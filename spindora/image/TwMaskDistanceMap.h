// The distance map of a mask picture, and the painting of masks with a soft edge.
//
// A pixel of the mask is masked when its colour index is not 0 (the mask is an indexed or
// monochrome QImage; any other format is read through its grey value, 0 being unmasked). The map
// holds, for every pixel, the exact Euclidean distance to the nearest masked pixel, computed in
// linear time by two separable passes (Meijster, Roerdink and Hesselink). applyMask paints the
// masked pixels in the mask colour and blends the pixels within the feather distance toward it in
// proportion to their closeness.
//
// Order of use: setMask, computeDistanceMap, then applyMask on any number of images of the mask's
// size.
#pragma once

#include <QImage>

#include <memory>

class TwImage;

class MaskDistanceMap : public QImage {
public:
    // Stands for "no masked pixel in this column" in the column distances; every distance of a
    // mask without masked pixels is at least this.
    static constexpr int noMaskedPixel = 100000;
    // Masks of this many pixels or more are refused by setMask.
    static constexpr qint64 maxPixelCount = qint64(1) << 30;

    MaskDistanceMap();
    ~MaskDistanceMap();

    MaskDistanceMap(const MaskDistanceMap&) = delete;
    MaskDistanceMap& operator=(const MaskDistanceMap&) = delete;

    // Takes the mask and allocates both distance arrays for its size (the old ones are freed).
    // False, with an empty map, when the arrays are too large (maxPixelCount or more pixels) or
    // cannot be allocated.
    [[nodiscard]] bool setMask(const QImage& mask);
    // Fills the column distances and the distances from the mask.
    void computeDistanceMap();
    // Paints image: distance 0 takes the mask colour (r, g, b, a in 0..1) exactly, distances up
    // to feather are blended toward it with weight 1 - distance / feather, farther pixels stay.
    // False, leaving the image untouched, when the image's size differs from the mask's or no map
    // was set.
    [[nodiscard]] bool applyMask(TwImage* image, float feather, float r, float g, float b, float a) const;

    int mapWidth() const { return m_width; }
    int mapHeight() const { return m_height; }
    // Row-major arrays of mapWidth x mapHeight; null before setMask.
    const int* columnDistance() const { return m_columnDistance.get(); }
    const float* distance() const { return m_distance.get(); }
    float distanceAt(int x, int y) const { return m_distance[qint64(y) * m_width + x]; }

private:
    bool isMasked(int x, int y) const;

    std::unique_ptr<int[]> m_columnDistance;
    std::unique_ptr<float[]> m_distance;
    int m_width = 0;
    int m_height = 0;
};

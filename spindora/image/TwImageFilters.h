// Tonal and sharpening filters of TwImage: levels, histogram, sharpen, Gaussian blur, the
// two-dimensional unsharp mask and the separable, threaded one that the processing chain uses.
// The operations are members of TwImage (TwImageFilters.cpp); this header holds their kernels
// and the worker of the threaded unsharp mask.
//
// Each filter reads one image and writes another of the same size (the caller creates it); all
// walk their pixels in bands of 256 rows and runs of 256 pixels, holding the rows they read
// locked, so that plain and tiled images work alike. The sharpening filters compute in linear
// light; levels work on the stored, gamma-encoded values through tables.
//
// Inputs that would divide by zero or never end are bounded: levels keep the black point in
// 0..254, the white point above the black point and gamma in 0.01..100; the blur radius of the
// two-dimensional filters is at most maxFilterRadius2D, that of the threaded unsharp mask at most
// maxFilterRadius (larger values are clamped, with a warning).
#pragma once

#include "spindora/image/TwImageThread.h"

#include <vector>

constexpr float maxFilterRadius = 500.0f;
constexpr float maxFilterRadius2D = 100.0f;

// The Gaussian kernel of gaussianBlur and unsharpMask: size n = ceil(2 radius) + 1, made odd,
// sigma radius / 2, n x n weights row by row summing to 1. A radius of 0 or less gives the single
// weight 1.
std::vector<float> gaussianKernel(float radius, int* size);

// The one-dimensional kernel of unsharpMaskThreaded: b = radius + 1, size ceil(2b) + 1 made odd,
// exp(-(3i / b)^2 / 2) at distance i from the centre, summing to 1.
std::vector<float> unsharpMaskKernel(float radius);

// The worker of unsharpMaskThreaded. For each of its rows it blurs the source vertically into a
// float row, blurs that row horizontally and writes unblurred + amount x (unblurred - blurred)
// where the mean colour difference times amount exceeds the threshold.
class UnsharpMaskThread : public TwImageThread {
public:
    int kernelSize = 1;
    const float* maskKernel = nullptr;  // kernelSize weights, owned by the operation
    float amount = 0.0f;
    float threshold = 0.0f;

protected:
    void processRows() override;
};

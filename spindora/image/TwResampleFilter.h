// The reconstruction kernels with which images are scaled and sampled, and the selector that
// turns a filter number (the setting "image/filter") into a kernel and its support.
#pragma once

#include <QString>
#include <QStringList>

// A kernel: the weight at distance x (kernel units) from the sample centre. support is the
// half-width of the kernel; only the two Blackman-windowed kernels use it.
typedef float (*ResampleKernel)(float x, float support);

enum ResampleFilterNumber {
    FilterBox = 1,
    FilterTriangle = 2,
    FilterHermite = 3,
    FilterHanning = 4,
    FilterHamming = 5,
    FilterBlackman = 6,
    FilterGaussianBlurry = 7,
    FilterGaussianSharp = 8,
    FilterQuadratic = 9,
    FilterCubic = 10,
    FilterCatmullRom = 11,
    FilterMitchell = 12,
    FilterLanczos2 = 13,
    FilterLanczos3 = 14,
    FilterBlackmanBessel = 15,
    FilterBlackmanSinc = 16,
    DefaultResampleFilter = FilterMitchell
};

// Kernel and support of a filter number; any number outside 1-16 gives the cubic B-spline with
// support 2.
void resampleFilter(int number, ResampleKernel& kernel, float& support);

// The filter number stored in the application setting "image/filter" (12, Mitchell, when absent).
int resampleFilterSetting();

// The names under which the filters are shown, in number order (index 0 is filter 1).
QStringList resampleFilterNames();

float filterBox(float x, float support);
float filterTriangle(float x, float support);
float filterHermite(float x, float support);
float filterHanning(float x, float support);
float filterHamming(float x, float support);
float filterBlackman(float x, float support);
float filterGaussianBroad(float x, float support);
float filterGaussianNarrow(float x, float support);
float filterQuadratic(float x, float support);
float filterCubicBSpline(float x, float support);
float filterCatmullRom(float x, float support);
float filterMitchell(float x, float support);
float filterLanczos2(float x, float support);
float filterLanczos3(float x, float support);
float filterBlackmanBessel(float x, float support);
float filterBlackmanSinc(float x, float support);

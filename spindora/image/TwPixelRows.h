// Conversions of pixel rows between the image's layout (four channels R, G, B, A of 1, 2 or 4
// bytes; the last a float) and the layouts of files: three channels without alpha, premultiplied
// alpha, inverted alpha. Each works in place on count pixels at the given depth and does nothing
// at any other depth. "max" is 255, 65535 or 1.0. Integer arithmetic is unsigned and truncates.
//
// Also the two conversions of one float channel to 8 bits that the image's QImage conversion, the
// colour-managed display conversion and the JPEG writer share: colour channels are gamma-encoded,
// alpha is linear.
#pragma once

#include <QtGlobal>

// count pixels of three channels packed at the start of buffer become four channels, alpha =
// max. buffer must hold four channels per pixel; runs from the last pixel to the first.
void expandRgbToRgba(void* buffer, qint64 count, int bytesPerChannel);
// count pixels of four channels become three at the start of buffer; alpha dropped.
void packRgbaToRgb(void* buffer, qint64 count, int bytesPerChannel);
// Straight to premultiplied alpha: c = c x a / max (integers truncate), float c = c x a.
void premultiplyRow(void* buffer, qint64 count, int bytesPerChannel);
// Premultiplied to straight alpha: a = max unchanged, a = 0 gives black, otherwise c = c x max / a
// (integers truncate and saturate at max), float c = c / a.
void unpremultiplyRow(void* buffer, qint64 count, int bytesPerChannel);
// a = max - a.
void invertAlphaRow(void* buffer, qint64 count, int bytesPerChannel);

// A linear-light float colour value to an 8-bit display value: x = v^(1/2.2) x 255 in single
// precision; 255 when x >= 255, 0 when x <= 0 (and for NaN), otherwise floor(x + 0.5).
quint8 floatToByteGamma(float v);
// A linear float value (alpha) to 8 bits: x = v x 255; clamped to 0..255, otherwise
// floor(x + 0.5). Alpha is linear in every format, so it is never gamma-encoded.
quint8 floatToByteLinear(float v);

#pragma once

// Highlight and shadow recovery. Both weight every pixel by its luminance
// (squared brightness for the highlights, squared darkness for the shadows),
// mark the pixels whose weight reaches the image's mean weight, and raise
// every channel to a gamma with a gain whose strength follows the weight, so
// the change fades out smoothly outside the marked region.

#include <opencv2/core.hpp>

namespace pxcv {

// Lifts (positive) or lowers (negative) the highlights of an 8-bit BGR image.
// percent: -100..100 (values outside are clamped). dst may be src.
void highLight(const cv::Mat& src, cv::Mat& dst, int percent);

// Lifts (positive) or deepens (negative) the shadows; same conventions.
void shadow(const cv::Mat& src, cv::Mat& dst, int percent);

// A cheap approximation of a to the power b on the IEEE-754 layout, for a in
// 0..1 and b > 0. A result that would fall below the smallest normal double
// is 0.
double fastPow(double a, double b);

namespace tone {

enum class Weight { Highlights, Shadows };

// Luminance on 0..1 of a B, G, R pixel.
inline float luminance(float b, float g, float r)
{
    return float((0.29899999499320984 * r + 0.587 * g + 0.114 * b) / 255);
}

inline float weight(Weight kind, float lum)
{
    if (kind == Weight::Highlights)
        return lum * lum;
    const float dark = 1.0f - lum;
    return dark * dark;
}

// The smallest gamma a curve uses. An amount of -100 asks for a gamma of 0
// (an infinite exponent); it is held here, which is about where -99 lies.
constexpr float kMinGamma = 1.0f / 128;

// Maps every channel of src into dst through the recovery curve of
// `percent`: pixels where mask is 255 get the full curve, the others a curve
// scaled by weight / mean. mask (8-bit) and weight (float) have src's size;
// with an empty mask a pixel is in the region when its weight reaches the
// mean, and its weight is computed from src. exactPower chooses powf over
// fastPow. Reads each pixel before writing it, so dst may be src.
void applyCurve(const cv::Mat& src, cv::Mat& dst, const cv::Mat& mask, const cv::Mat& weights,
                Weight kind, double mean, int percent, bool exactPower);

// Mean of the weights of an 8-bit BGR image, summed in double row by row.
double meanWeight(const cv::Mat& src, Weight kind);

} // namespace tone

} // namespace pxcv

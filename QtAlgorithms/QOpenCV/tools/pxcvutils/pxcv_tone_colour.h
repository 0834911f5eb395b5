#pragma once

// Tone, colour and sharpness adjustments of 8-bit BGR images: the building
// blocks of the filter effects. Every operation takes (src, dst, ...),
// gives the same result with dst == src as out of place, and creates dst at
// the source's size and type when it differs.
//
// Percentages become single-precision factors p / 100. Conversions to 8 bits
// truncate toward zero unless a function says it rounds (to nearest, ties to
// even) and are limited to 0..255 where a function says it saturates.

#include <opencv2/core.hpp>

namespace pxcv {

// Pushes every channel away from (percent > 0) or toward (percent < 0) the
// pixel's mid level; grey pixels are left alone. Results saturate.
void saturation(const cv::Mat& src, cv::Mat& dst, int percent);
// Warms (value > 0) or cools the image: red and green move by value / 2,
// blue the other way.
void temperature(const cv::Mat& src, cv::Mat& dst, int value);
// Stretches (percent > 0) or flattens every channel around 127; 100 or more
// is a threshold at 128.
void contrast(const cv::Mat& src, cv::Mat& dst, int percent);
// Blends every channel toward white (percent > 0) or black.
void lightness(const cv::Mat& src, cv::Mat& dst, int percent);
// Squares every channel on 0..1: i -> floor(i * i / 255). An empty source
// leaves dst empty.
void darkLight(const cv::Mat& src, cv::Mat& dst);
// Equalises the histogram pooled over the three channels.
void colorEnhance(const cv::Mat& src, cv::Mat& dst);
// Pooled equalisation with the plain integer cumulative table.
void colorEqualization(const cv::Mat& src, cv::Mat& dst);
// Contrast-limited adaptive equalisation of the lightness plane (Lab).
void clahe(const cv::Mat& src, cv::Mat& dst, double clipLimit, cv::Size tileGridSize);
// Adds amount % of the bright side of a Laplacian: kernelType 1 is the
// eight-neighbour kernel, every other value the four-neighbour one.
void sharpen(const cv::Mat& src, cv::Mat& dst, int amount, int kernelType);
// (v / 255)^gamma * constant * 255, rounded and saturated. Needs constant > 0,
// gamma > 0 and, when dst is allocated, dst of the source's size; otherwise
// dst is left as it was.
void gammaCorrection(const cv::Mat& src, cv::Mat& dst, int constant, float gamma);
// A separable Gaussian of `size` taps into a zero-padded dst that is larger
// than src by size / 2 on every side. 1- or 3-channel 8-bit images.
void separateGaussianFilter(const cv::Mat& src, cv::Mat& dst, int size, double sigma);
// Boosts the detail of three Gaussian scales (size, 2 size - 1, 4 size - 1).
void multiScaleDetailBoosting(const cv::Mat& src, cv::Mat& dst, int size);
// Brightens the dark and darkens the bright areas by a per-pixel gamma from
// a blurred inverse luminance.
void localContrastCorrect(const cv::Mat& src, cv::Mat& dst);

} // namespace pxcv

#pragma once

// Stylising effects of 8-bit BGR images: a lomo curve with vignette, a soft
// glow, grain, sepia, comic and plain black and white, frosted glass and a
// square mosaic. Same conventions as the tone and colour functions: (src,
// dst, ...), dst may be src, dst is created at the source's size and type.

#include <opencv2/core.hpp>

namespace pxcv {

// An S-curve on red and a soft vignette that only darkens.
void lomo(const cv::Mat& src, cv::Mat& dst);
// The lomo's red curve: a 1 x 256 8-bit table.
cv::Mat lomoCurve();
// Screens a brightened 11 x 11 Gaussian blur (blur * alpha + beta) over src.
void softLight(const cv::Mat& src, cv::Mat& dst, int alpha, int beta);
// Uniform noise of -a..a-1 per channel, a = amount limited to 50; fresh on
// every call. An amount of 0 or less copies src.
void grainy(const cv::Mat& src, cv::Mat& dst, int amount);
// Sepia by a colour matrix.
void oldPhoto(const cv::Mat& src, cv::Mat& dst);
// A grey, slightly yellow comic black and white. Three-channel images only.
void comicStrip(const cv::Mat& src, cv::Mat& dst);
// y = (117 B + 601 G + 306 R) >> 10 in all three channels.
void blackAndWhite(const cv::Mat& src, cv::Mat& dst);
// The same, in place on a packed BGR buffer. Returns 1.
int ExecuteBlackAndWhite(uchar* data, int width, int height, int stride);
// Moves every pixel by a pseudo-random diagonal offset of 0..size-1 (down and
// right), the same for the same input and size. A size below 2 copies src.
void frostedGlass(const cv::Mat& src, cv::Mat& dst, int size);
// The same inside roi (clipped to the image); dst outside roi is not
// written. The offsets may reach the real pixels beyond the rectangle.
void frostedGlass(cv::Mat& src, cv::Mat& dst, cv::Rect roi, int size);
// Square cells of 2h x 2h, h = (size - 1) / 2, each filled with the colour at
// its centre; the two points are not used. A size below 3 changes nothing.
void mosaic(const cv::Mat& src, cv::Mat& dst, cv::Point from, cv::Point to, int size);

} // namespace pxcv

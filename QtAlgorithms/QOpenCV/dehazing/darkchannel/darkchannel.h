#pragma once

// Dark channel of an image: the per-pixel minimum over its channels, then
// the minimum over a square window around each pixel.

#include <opencv2/core.hpp>

namespace pxcv {

// Per-pixel minimum over all channels of src, in src's depth, one channel.
// Raises OpenCV's assertion error for an empty src.
cv::Mat calcMinChannel(const cv::Mat& src);

// The minimum channel eroded by a (2r + 1) x (2r + 1) square; pixels outside
// the image never lower the minimum.
cv::Mat calcDarkChannel(const cv::Mat& src, int r);

} // namespace pxcv

#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace cv::dnnimage {

// `dst` becomes a black CV_8UC3 image of the rectangle's size (x, y, width,
// height) holding the part of `src` that the rectangle covers, at its place
// in the rectangle; what lies outside `src` stays black. A destination that
// already has that size and type is written in place. `src` must be CV_8UC3.
void crop(const cv::Mat& src, cv::Mat& dst, const std::vector<int>& rect);

} // namespace cv::dnnimage

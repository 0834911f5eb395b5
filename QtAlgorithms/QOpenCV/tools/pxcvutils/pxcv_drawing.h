#pragma once

// Drawing and bookkeeping helpers beside the effects: the rounded box that
// masks a face, a crop with a black surround and a histogram picture. In
// OpenCV's namespace, as the drawing functions they stand beside.

#include <opencv2/core.hpp>

#include <vector>

namespace cv {

// Fills a rectangle with rounded corners. lineType goes to the polygon fill
// (8: 8-connected, 16: anti-aliased); delta is the angular step of the
// corner arcs in degrees; cornerRadius is the radius as a fraction of the
// rectangle's height (the width plays no part).
void filledRoundedRectangle(cv::Mat& img, cv::Point topLeft, cv::Size size, cv::Scalar color, int lineType,
                            int delta, float cornerRadius);

// dst = the block (x, y, width, height) = rect of src; the part outside src
// is black. A rect without four values or with an empty size gives an empty
// dst; one that misses src entirely, an all-black one.
void crop(cv::Mat& src, cv::Mat& dst, std::vector<int>& rect);

// Draws the 256-bin histogram of src's first channel onto dst (allocated by
// the caller, 8-bit, at the size wanted): black bars on white, the highest
// bin reaching the top. Bars are at least one column wide, so on a dst
// narrower than 128 columns the upper bins fall off its right edge.
void calcGrayHistImage(const cv::Mat& src, cv::Mat& dst);

} // namespace cv

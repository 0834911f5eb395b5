#pragma once

// Effects of the Filters tool written out as plain OpenCV chains, for the
// tests that hold the effect engine and the filter controller to them.

#include <opencv2/imgproc.hpp>

namespace effectref {

// Pencil Sketch: a dodge and a burn of the grey image against its 15 x 15
// Gaussian blur, back in three equal planes.
inline cv::Mat pencilSketch(const cv::Mat& bgr)
{
    cv::Mat grey, blurred, dodge, burn, sketch;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(grey, blurred, cv::Size(15, 15), 0, 0);
    cv::divide(grey, blurred, dodge, 255);
    cv::divide(255 - dodge, blurred, burn, 255);
    cv::cvtColor(255 - burn, sketch, cv::COLOR_GRAY2BGR);
    return sketch;
}

} // namespace effectref

#pragma once

// The AI tool's networks run as the document's worker runs them, and the
// plain gamma lift they are measured against, for the retouch-networks tests
// and the benchmark.

#include "pipeline/PXAIEngineController.h"

#include <opencv2/core.hpp>

#include <cmath>

namespace retouchtest {

// The controller's run of `function` on a BGR image; the run's code in
// `code`.
inline cv::Mat retouch(PXAIParameters::enAIFunction function, const cv::Mat& bgr, int& code)
{
    PXAIEngineController controller;
    PXAIParameters param;
    param.function = function;
    controller.setAIEngineParam(param);
    cv::Mat src = bgr.clone();
    cv::Mat dst(bgr.size(), CV_8UC3, cv::Scalar::all(0));
    code = controller.syncProcessBGR(src.data, src.cols, src.rows, int(src.step), dst.data, dst.cols, dst.rows,
                                     int(dst.step));
    return dst;
}

// A fixed gamma 2.2 lift of a dark 8-bit image.
inline cv::Mat gammaLift(const cv::Mat& dark)
{
    cv::Mat table(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i)
        table.at<uchar>(i) = cv::saturate_cast<uchar>(std::pow(i / 255.0, 1.0 / 2.2) * 255.0);
    cv::Mat out;
    cv::LUT(dark, table, out);
    return out;
}

} // namespace retouchtest

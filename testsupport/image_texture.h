#pragma once

// The texture measure of the tests and benchmarks on real portraits: the
// variance of the 3 x 3 Laplacian of a luma image under a mask, the fine
// detail that skin softening takes away. Plain OpenCV.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace pxmeasure {

inline double laplacianVariance(const cv::Mat& luma, const cv::Mat& mask)
{
    cv::Mat lap;
    cv::Laplacian(luma, lap, CV_64F);
    cv::Scalar mean, sd;
    cv::meanStdDev(lap, mean, sd, mask);
    return sd[0] * sd[0];
}

} // namespace pxmeasure

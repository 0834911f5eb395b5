/*
 * Supplies the haze engine tests with their photo and with exact and tolerant matrix comparisons.
 */
#pragma once

#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace hazetest {

// The coffee photo of the test data, 600 x 400, 8-bit BGR.
inline cv::Mat coffee()
{
    static const cv::Mat image = cv::imread(std::string(PX_TEST_DATA_DIR) + "/coffee.png",
                                            cv::IMREAD_COLOR);
    // The static image is shared, so a clone keeps one test's writes out of the next.
    return image.clone();
}

inline bool sameBytes(const cv::Mat& a, const cv::Mat& b)
{
    // cv::norm throws on unlike matrices.
    if (a.size() != b.size() || a.type() != b.type())
        return false;
    return cv::norm(a, b, cv::NORM_INF) == 0;
}

inline double maxAbsDiff(const cv::Mat& a, const cv::Mat& b)
{
    return cv::norm(a, b, cv::NORM_INF);
}

} // namespace hazetest

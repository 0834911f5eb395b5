#pragma once

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include "testsupport/network_test_util.h"

// A BGR image whose pixel (x, y) is (x * 7 + y, y * 5 + x * 3, x + y * 11) modulo 256.
inline cv::Mat gradientImage(int width, int height)
{
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 7 + y), uchar(y * 5 + x * 3), uchar(x + y * 11));
    return image;
}

// One-pixel checks of two colours: any resizing blurs them.
inline cv::Mat checkerImage(int width, int height)
{
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        cv::Vec3b* row = image.ptr<cv::Vec3b>(y);
        for (int x = 0; x < width; ++x)
            row[x] = ((x + y) & 1) ? cv::Vec3b(200, 40, 120) : cv::Vec3b(30, 220, 60);
    }
    return image;
}

inline cv::Mat swapped(const cv::Mat& bgr)
{
    cv::Mat out(bgr.size(), CV_8UC3);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            out.at<cv::Vec3b>(y, x) = cv::Vec3b(p[2], p[1], p[0]);
        }
    return out;
}

inline cv::Mat inverted(const cv::Mat& bgr)
{
    cv::Mat out;
    cv::bitwise_not(bgr, out);
    return out;
}

// The largest difference of any byte.
inline double maxDifference(const cv::Mat& a, const cv::Mat& b)
{
    if (a.size() != b.size() || a.type() != b.type())
        return 1e9;
    return cv::norm(a, b, cv::NORM_INF);
}

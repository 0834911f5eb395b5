#pragma once
// What the skin tests on real portraits share: a BGR photo seen as an
// image record, a frame's luma and its BGR form as OpenCV images, and the
// Laplacian variance of a luma image under a mask.
#include "face/image/FRImg.h"
#include "face/image/FRImgFmt.h"
#include "testsupport/image_texture.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace skintest {

// The 8-bit BGR picture as an image record over its pixels (no copy).
inline FRImg bgrImage(const cv::Mat& bgr)
{
    FRImg img{bgr.cols, bgr.rows, FR_FMT_BGR, {}};
    img.chunky.pitch = static_cast<int32_t>(bgr.step);
    img.chunky.data = bgr.data;
    return img;
}

inline cv::Mat lumaOf(const FRImg& img)
{
    cv::Mat y(img.height, img.width, CV_8U);
    for (int r = 0; r < img.height; ++r)
        for (int c = 0; c < img.width; ++c)
            y.at<uint8_t>(r, c) = uint8_t(FRImgGetPixel(&img, c, r) >> 16);
    return y;
}

inline cv::Mat bgrOf(const FRImg& img)
{
    cv::Mat bgr(img.height, img.width, CV_8UC3);
    FRImg out = bgrImage(bgr);
    EXPECT_EQ(FRImgFmtTrans(&img, &out), 0);
    return bgr;
}

using pxmeasure::laplacianVariance;

} // namespace skintest

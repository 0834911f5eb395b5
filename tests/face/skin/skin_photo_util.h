#pragma once
// What the skin tests on real portraits share: a frame's luma and its BGR
// form as OpenCV images, and the Laplacian variance of a luma image under
// a mask.
#include "face/image/FRImg.h"
#include "face/image/FRImgFmt.h"
#include "testsupport/image_texture.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace skintest {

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
    FRImg out{img.width, img.height, FR_FMT_BGR, {}};
    out.chunky.pitch = static_cast<int32_t>(bgr.step);
    out.chunky.data = bgr.data;
    EXPECT_EQ(FRImgFmtTrans(&img, &out), 0);
    return bgr;
}

using pxmeasure::laplacianVariance;

} // namespace skintest

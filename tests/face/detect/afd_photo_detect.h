// The still-image detector on a BGR photo, as the detector tests run it:
// the photo as packed YUYV (full-range BT.601, chroma of each pair
// averaged) and one detection in mode 2 with at most 32 faces (on an engine
// made for it, or on the caller's).
#pragma once

#include "face/detect/AFDEngine.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <vector>

namespace afdtest {

inline std::vector<uint8_t> toYuyv(const cv::Mat& bgr)
{
    cv::Mat ycc;
    cv::cvtColor(bgr, ycc, cv::COLOR_BGR2YCrCb);
    const int w = bgr.cols & ~1, h = bgr.rows;
    std::vector<uint8_t> out(size_t(w) * 2 * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 2) {
            const cv::Vec3b a = ycc.at<cv::Vec3b>(y, x), b = ycc.at<cv::Vec3b>(y, x + 1);
            uint8_t* o = &out[(size_t(y) * w + x) * 2];
            o[0] = a[0];
            o[1] = uint8_t((a[2] + b[2] + 1) / 2);
            o[2] = b[0];
            o[3] = uint8_t((a[1] + b[1] + 1) / 2);
        }
    return out;
}

// The faces' rectangles, and their orientation codes in `codes` if given,
// found by `engine` (made for the detection and let go after it when null).
inline std::vector<FRRect> detectRects(const cv::Mat& bgr, std::vector<int32_t>* codes = nullptr,
                                       AFDEngine* engine = nullptr)
{
    std::vector<uint8_t> yuyv = toYuyv(bgr);
    const int w = bgr.cols & ~1, h = bgr.rows;
    AFDEngine* e = engine;
    if (!e) {
        EXPECT_EQ(AFD_InitialFaceEngine(nullptr, &e, 2, 32, 32), AFD_OK);
    }
    __tag_IMG_OFFSCREEN img{};
    img.format = IMG_FMT_YUYV;
    img.width = w;
    img.height = h;
    img.plane[0] = yuyv.data();
    img.pitch[0] = 2 * w;
    std::vector<FRRect> rects(32);
    std::vector<int32_t> found(32);
    AFDFaceResult res{rects.data(), 0, found.data()};
    EXPECT_EQ(AFD_StillImageFaceDetection(nullptr, e, &img, 1, &res, nullptr, nullptr, nullptr, nullptr), AFD_OK);
    if (!engine)
        AFD_UninitialFaceEngine(nullptr, e);
    rects.resize(size_t(res.count));
    found.resize(size_t(res.count));
    if (codes)
        *codes = found;
    return rects;
}

} // namespace afdtest

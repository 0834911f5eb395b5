#pragma once

// Images of the seamless clone's tests and benchmark: a smooth synthetic
// texture (slow waves, about a level between neighbours) and the face
// library's record over an OpenCV image.

#include "face/image/FRImg.h"

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdint>

inline int asmcSmooth(int x, int y, int seed)
{
    const double v = 128 + 45 * std::sin(0.016 * x + 0.009 * y + seed) + 30 * std::cos(0.007 * x - 0.014 * y + 2 * seed);
    return static_cast<int>(std::lround(v));
}

// Channel c of pixel (x, y) is asmcSmooth(x, y, seed + c).
inline cv::Mat asmcSmoothImage(int w, int h, int seed)
{
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) {
        auto* row = m.ptr<cv::Vec3b>(y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                row[x][c] = cv::saturate_cast<uchar>(asmcSmooth(x, y, seed + c));
    }
    return m;
}

// A record over the pixels of an 8-bit image, its format field holding
// the clone's format index.
inline FRImg asmcRecordOf(cv::Mat& m, int32_t index)
{
    FRImg r{};
    r.width = m.cols;
    r.height = m.rows;
    r.format = static_cast<uint32_t>(index);
    r.chunky.pitch = static_cast<int32_t>(m.step);
    r.chunky.data = m.data;
    return r;
}

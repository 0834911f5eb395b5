#pragma once

// The frame the skin feature benchmarks share: 12 megapixels of YUYV
// (4000 x 3000) with one face of 1,500 pixels, noisy skin in the face's
// ellipse and a smooth background elsewhere; the mask scale the skin
// context picks for that frame (32 pixels a cell); and three specular
// spots on the face for shine removal.

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace skinbench {

constexpr int kW = 4000, kH = 3000, kFace = 1500, kFaceX = 1200, kFaceY = 700, kCell = 32;

inline bool inFace(double x, double y)
{
    const double cx = kFaceX + kFace / 2.0, cy = kFaceY + kFace / 2.0, r = kFace / 2.0;
    return (x - cx) * (x - cx) / (r * r * 0.7) + (y - cy) * (y - cy) / (r * r) <= 1.0;
}

inline const cv::Mat& frameBytes()
{
    static const cv::Mat m = [] {
        cv::Mat r(kH, 2 * kW, CV_8U);
        std::mt19937 rng(37);
        std::normal_distribution<double> n(0, 7);
        for (int y = 0; y < kH; ++y) {
            uint8_t* row = r.ptr<uint8_t>(y);
            for (int x = 0; x < kW; ++x) {
                const double base = inFace(x, y) ? 160 : 90 + 40 * std::sin(x / 300.0) * std::cos(y / 200.0);
                row[2 * x] = uint8_t(std::clamp(base + n(rng), 0.0, 255.0));
                row[2 * x + 1] = uint8_t(x % 2 ? 150 : 115);
            }
        }
        return r;
    }();
    return m;
}

// The frame with three discs of luma 240 (radius 40) on the face.
inline cv::Mat spottedFrameBytes()
{
    cv::Mat spotted = frameBytes().clone();
    for (const cv::Point c : {cv::Point(kFaceX + 500, kFaceY + 800), cv::Point(kFaceX + 1000, kFaceY + 820),
                              cv::Point(kFaceX + 750, kFaceY + 600)})
        for (int y = -40; y <= 40; ++y)
            for (int x = -40; x <= 40; ++x)
                if (x * x + y * y <= 1600)
                    spotted.at<uint8_t>(c.y + y, 2 * (c.x + x)) = 240;
    return spotted;
}

} // namespace skinbench

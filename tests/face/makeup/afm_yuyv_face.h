/*
 * Draws the face in BGR, converts it once to luma and chroma, and packs it two pixels at a time
 * into one buffer. paintFace gets its lip outlines through poly and returns the frame together
 * with masks of the lip and teeth pixels, so that a test can measure each region separately. The
 * accessors read the packed bytes back at the offsets the packing loop wrote. The image view
 * borrows that buffer, so the frame has to outlive it.
 */
#pragma once

// A YUYV frame painted from a 95-point face: skin everywhere, red lips
// between the outer and the inner lip outline, white teeth in the opening.

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <vector>

#include "face/makeup/AFMImg.h"
#include "imaging/PXImageOffscreen.h"

namespace afm_test {

struct YuyvFrame
{
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    cv::Mat lips, teeth; // where each was painted

    AFMImg image() // public format code 35
    {
        AFMImg img{};
        img.format = 35;
        img.width = width;
        img.height = height;
        img.plane[0] = bytes.data();
        img.pitch[0] = width * 2;
        return img;
    }
    int luma(int x, int y) const { return bytes[size_t(y * width * 2 + x * 2)]; }
    // Both pixels of a pair share one chroma sample, so x is rounded down to even: x = 5 reads
    // byte 9 of its row, between the lumas at 8 and 10.
    int u(int x, int y) const { return bytes[size_t(y * width * 2 + (x & ~1) * 2 + 1)]; }
    int v(int x, int y) const { return bytes[size_t(y * width * 2 + (x & ~1) * 2 + 3)]; }
};

inline std::vector<cv::Point> poly(const std::vector<__tag_point>& f, std::initializer_list<int> idx)
{
    std::vector<cv::Point> p;
    for (int i : idx)
        p.emplace_back(f[i].x, f[i].y);
    return p;
}

inline YuyvFrame paintFace(int W, int H, const std::vector<__tag_point>& f)
{
    YuyvFrame out;
    out.width = W;
    out.height = H;
    cv::Mat bgr(H, W, CV_8UC3, cv::Scalar(150, 170, 215)); // skin
    // Gentle shading so the luma has a spread to keep.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            cv::Vec3b& p = bgr.at<cv::Vec3b>(y, x);
            const int d = ((x * 3 + y * 5) % 40) - 20;
            for (int c = 0; c < 3; ++c)
                p[c] = cv::saturate_cast<uint8_t>(p[c] + d);
        }
    out.lips = cv::Mat::zeros(H, W, CV_8U);
    out.teeth = cv::Mat::zeros(H, W, CV_8U);
    const auto outer = poly(f, {75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86});
    const auto inner = poly(f, {87, 88, 89, 90, 91, 92, 93, 94});
    cv::fillPoly(out.lips, std::vector<std::vector<cv::Point>>{outer}, 255);
    cv::fillPoly(out.teeth, std::vector<std::vector<cv::Point>>{inner}, 255);
    // The outer polygon covers the mouth opening too, so the teeth are cut out of it; no pixel is
    // in both masks.
    out.lips &= ~out.teeth;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            cv::Vec3b& p = bgr.at<cv::Vec3b>(y, x);
            const int d = ((x * 7 + y * 3) % 30) - 15;
            if (out.lips.at<uint8_t>(y, x))
                p = cv::Vec3b(cv::saturate_cast<uint8_t>(60 + d), cv::saturate_cast<uint8_t>(50 + d),
                              cv::saturate_cast<uint8_t>(190 + d));
            else if (out.teeth.at<uint8_t>(y, x))
                p = cv::Vec3b(235, 240, 240);
        }
    cv::Mat yuv;
    cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YCrCb);
    out.bytes.resize(size_t(W * H * 2));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x + 1 < W; x += 2) {
            const cv::Vec3b a = yuv.at<cv::Vec3b>(y, x), b = yuv.at<cv::Vec3b>(y, x + 1);
            uint8_t* q = out.bytes.data() + size_t(y * W * 2 + x * 2);
            q[0] = a[0];
            // OpenCV puts Cr before Cb, so U comes from channel 2 and V from channel 1. The + 1
            // rounds the mean: 100 and 103 give 102.
            q[1] = uint8_t((a[2] + b[2] + 1) / 2); // Cb
            q[2] = b[0];
            q[3] = uint8_t((a[1] + b[1] + 1) / 2); // Cr
        }
    return out;
}

} // namespace afm_test

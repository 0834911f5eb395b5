#pragma once

// Shared pieces of the blush, eye-shadow and eye-line tests: flat YUYV and
// NV21 frames that can be compared with their own mirror, a face whose
// 95 points are mirror images of each other about the frame's centre
// column, a handle set up over a frame, and grey templates drawn here.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "testsupport/afm_face_fixture.h"
#include "face/makeup/AFMHandle.h"

namespace afm_test {

// One plane of luma (and chroma) per frame; YUYV or NV21 (public codes 35
// and 803).
struct Frame
{
    int width = 0, height = 0;
    bool nv21 = false;
    std::vector<uint8_t> bytes;

    static Frame flat(int W, int H, bool nv21 = false, uint8_t Y = 150, uint8_t U = 112, uint8_t V = 146)
    {
        Frame f;
        f.width = W;
        f.height = H;
        f.nv21 = nv21;
        if (!nv21) {
            f.bytes.resize(size_t(W) * H * 2);
            for (size_t i = 0; i < f.bytes.size(); i += 4) {
                f.bytes[i] = Y; f.bytes[i + 1] = U; f.bytes[i + 2] = Y; f.bytes[i + 3] = V;
            }
        } else {
            f.bytes.assign(size_t(W) * H * 3 / 2, Y);
            for (size_t i = size_t(W) * H; i < f.bytes.size(); i += 2) {
                f.bytes[i] = V; f.bytes[i + 1] = U;
            }
        }
        return f;
    }
    AFMImg image()
    {
        AFMImg img{};
        img.width = width;
        img.height = height;
        img.plane[0] = bytes.data();
        if (!nv21) {
            img.format = 35;
            img.pitch[0] = width * 2;
        } else {
            img.format = 803;
            img.pitch[0] = width;
            img.plane[1] = bytes.data() + size_t(width) * height;
            img.pitch[1] = width;
        }
        return img;
    }
    int luma(int x, int y) const { return nv21 ? bytes[size_t(y) * width + x] : bytes[(size_t(y) * width + x) * 2]; }
    cv::Mat lumaMat() const
    {
        cv::Mat m(height, width, CV_8U);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                m.at<uint8_t>(y, x) = uint8_t(luma(x, y));
        return m;
    }
    // The pixels where a and b differ in luma or chroma (a pair's chroma
    // marks both pixels of the pair).
    static cv::Mat changed(const Frame& a, const Frame& b)
    {
        cv::Mat m = cv::Mat::zeros(a.height, a.width, CV_8U);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                bool d = a.luma(x, y) != b.luma(x, y);
                if (!a.nv21) {
                    const size_t c = (size_t(y) * a.width + (x & ~1)) * 2;
                    d = d || a.bytes[c + 1] != b.bytes[c + 1] || a.bytes[c + 3] != b.bytes[c + 3];
                } else {
                    const size_t c = size_t(a.width) * a.height + size_t(y / 2) * a.width + (x & ~1);
                    d = d || a.bytes[c] != b.bytes[c] || a.bytes[c + 1] != b.bytes[c + 1];
                }
                m.at<uint8_t>(y, x) = d ? 255 : 0;
            }
        return m;
    }
};

// The largest luma difference between the frame and its mirror (x to
// W - 1 - x).
inline int mirrorError(const Frame& f)
{
    int worst = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            worst = std::max(worst, std::abs(f.luma(x, y) - f.luma(f.width - 1 - x, y)));
    return worst;
}

// A face drawn for a frame W wide whose right half mirrors its left half
// exactly: x to W - 1 - x between partner points.
inline std::vector<__tag_point> mirroredFace(int W, double cy, double size)
{
    FaceShape s;
    s.cx = (W - 1) / 2.0;
    s.cy = cy;
    s.size = size;
    auto p = fullFace(s);
    auto pair = [&](int a, int b) { p[b] = __tag_point{W - 1 - p[a].x, p[a].y}; };
    for (int i = 0; i < 9; ++i) pair(i, 18 - i);
    for (int i = 0; i < 10; ++i) pair(19 + i, 38 - i);
    for (int k = 0; k < 12; ++k) pair(39 + k, 51 + (k <= 6 ? 6 - k : 18 - k));
    for (int i = 0; i < 6; ++i) pair(63 + i, 74 - i);
    for (int k : {0, 1, 2, 7, 8}) pair(75 + k, 75 + (k <= 6 ? 6 - k : 18 - k));
    for (int k : {0, 1, 5}) pair(87 + k, 87 + (k <= 4 ? 4 - k : 12 - k));
    return p;
}

// A handle over frame f with the built-in model data and the given points.
struct Handle
{
    AFMHandle* h = nullptr;
    explicit Handle(Frame& f, const std::vector<__tag_point>& pts, bool modelData = true)
    {
        AFM_InitialEngine(nullptr, &h);
        AFMImg img = f.image();
        AFM_SetInputImage(h, &img);
        if (modelData)
            AFM_SetModelData(h, g_afmBuiltinModelData, kAFMBuiltinModelDataSize);
        if (!pts.empty())
            AFM_SetInputFaceOutline(h, pts.data(), pts.size());
    }
    ~Handle() { AFM_UnInitialEngine(h); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    operator AFMHandle*() const { return h; }
};

// A grey template of n planes (rows 4-aligned) with its key points; the
// planes stay in the record.
struct GreyTemplate
{
    int width = 0, height = 0, planes = 1;
    std::vector<cv::Mat> plane;
    std::vector<__tag_point> keys;

    AFMModel model() const
    {
        AFMModel m{};
        m.image.format = uint32_t(16 + planes); // public grey codes 17..20
        m.image.width = width;
        m.image.height = height;
        for (int i = 0; i < planes; ++i) {
            m.image.plane[i] = plane[size_t(i)].data;
            m.image.pitch[i] = int32_t(plane[size_t(i)].step[0]);
        }
        m.keyPoints = keys.data();
        m.keyPointCount = int64_t(keys.size());
        return m;
    }
};

// A soft blob centred at (cx, cy) with radii (rx, ry), peak `peak`, 0 at
// the border.
inline cv::Mat blob(int W, int H, double cx, double cy, double rx, double ry, int peak)
{
    cv::Mat m = cv::Mat::zeros(H, W, CV_8U);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double d = ((x - cx) / rx) * ((x - cx) / rx) + ((y - cy) / ry) * ((y - cy) / ry);
            if (d < 1)
                m.at<uint8_t>(y, x) = uint8_t(peak * (1 - d) * (1 - d));
        }
    return m;
}

} // namespace afm_test

#pragma once

// Frames of the reshaper's YUV layouts for the tests: one byte vector with
// the planes (and optional padding in every pitch), luma access by pixel,
// and smooth or patterned contents.

#include "reshape_test_layout.h"

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

const uint32_t kReshapeYuvFormats[] = {IMG_FMT_YUYV, IMG_FMT_Y1VY0U, IMG_FMT_I420, IMG_FMT_I420B,
                                       IMG_FMT_YUV422P, IMG_FMT_NV12, IMG_FMT_NV21, IMG_FMT_YUV422LP};

inline bool testPacked(uint32_t f) { return f == IMG_FMT_YUYV || f == IMG_FMT_Y1VY0U; }

struct TestFrame
{
    __tag_IMG_OFFSCREEN img{};
    std::vector<uint8_t> bytes;

    TestFrame() = default;
    TestFrame(const TestFrame& o) : img(o.img), bytes(o.bytes) { rebase(o); }
    TestFrame& operator=(const TestFrame& o)
    {
        img = o.img;
        bytes = o.bytes;
        rebase(o);
        return *this;
    }

    uint8_t& luma(int r, int c) { return img.plane[0][r * img.pitch[0] + testLumaByte(img.format, c)]; }
    uint8_t luma(int r, int c) const { return img.plane[0][r * img.pitch[0] + testLumaByte(img.format, c)]; }

private:
    void rebase(const TestFrame& o)
    {
        for (int p = 0; p < 4; ++p)
            if (o.img.plane[p])
                img.plane[p] = bytes.data() + (o.img.plane[p] - o.bytes.data());
    }
};

// Chroma rows and bytes per row of plane 1 (and 2): planar U and V of w / 2
// bytes, semi-planar interleaved pairs of w bytes.
inline void testChromaShape(uint32_t f, int w, int h, int* rows, int* rowBytes, int* planes)
{
    *rows = 0;
    *rowBytes = 0;
    *planes = 0;
    if (f == IMG_FMT_I420 || f == IMG_FMT_I420B) { *rows = h / 2; *rowBytes = w / 2; *planes = 2; }
    if (f == IMG_FMT_YUV422P) { *rows = h; *rowBytes = w / 2; *planes = 2; }
    if (f == IMG_FMT_NV12 || f == IMG_FMT_NV21) { *rows = h / 2; *rowBytes = w; *planes = 1; }
    if (f == IMG_FMT_YUV422LP) { *rows = h; *rowBytes = w; *planes = 1; }
}

// A frame whose every pitch is pad bytes longer than its row; all bytes 0.
inline TestFrame makeTestFrame(uint32_t f, int w, int h, int pad = 0)
{
    TestFrame fr;
    fr.img.format = f;
    fr.img.width = w;
    fr.img.height = h;
    const int p0 = (testPacked(f) ? 2 * w : w) + pad;
    int rows1, bytes1, planes;
    testChromaShape(f, w, h, &rows1, &bytes1, &planes);
    const int p1 = bytes1 + pad;
    fr.bytes.assign(size_t(p0) * h + size_t(rows1) * p1 * planes, 0);
    fr.img.plane[0] = fr.bytes.data();
    fr.img.pitch[0] = p0;
    for (int p = 1; p <= planes; ++p) {
        fr.img.plane[p] = fr.bytes.data() + size_t(p0) * h + size_t(p - 1) * rows1 * p1;
        fr.img.pitch[p] = p1;
    }
    return fr;
}

inline void fillTestLuma(TestFrame& fr, const std::function<int(int r, int c)>& value)
{
    for (int r = 0; r < fr.img.height; ++r)
        for (int c = 0; c < fr.img.width; ++c)
            fr.luma(r, c) = uint8_t(std::min(255, std::max(0, value(r, c))));
}

// Every byte that is not luma: packed chroma bytes, the chroma planes.
inline void fillTestChroma(TestFrame& fr, const std::function<int(int plane, int r, int b)>& value)
{
    const uint32_t f = fr.img.format;
    if (testPacked(f)) {
        for (int r = 0; r < fr.img.height; ++r)
            for (int c = 0; c < fr.img.width; ++c)
                fr.img.plane[0][r * fr.img.pitch[0] + (testLumaByte(f, c) ^ 1)] = uint8_t(value(0, r, c));
        return;
    }
    int rows, rowBytes, planes;
    testChromaShape(f, fr.img.width, fr.img.height, &rows, &rowBytes, &planes);
    for (int p = 1; p <= planes; ++p)
        for (int r = 0; r < rows; ++r)
            for (int b = 0; b < rowBytes; ++b)
                fr.img.plane[p][r * fr.img.pitch[p] + b] = uint8_t(value(p, r, b));
}

// A smooth frame: luma a slow 2-D wave, chroma gradients.
inline TestFrame smoothTestFrame(uint32_t f, int w, int h, int pad = 0)
{
    TestFrame fr = makeTestFrame(f, w, h, pad);
    fillTestChroma(fr, [](int p, int r, int b) { return 40 + (p * 31 + r * 3 + b * 2) % 150; });
    fillTestLuma(fr, [](int r, int c) { return int(128 + 80 * std::sin(c * 0.09) * std::cos(r * 0.07)); });
    return fr;
}

inline cv::Mat testLumaOf(const TestFrame& fr)
{
    cv::Mat m(fr.img.height, fr.img.width, CV_8U);
    for (int r = 0; r < fr.img.height; ++r)
        for (int c = 0; c < fr.img.width; ++c)
            m.at<uint8_t>(r, c) = fr.luma(r, c);
    return m;
}

#pragma once
// Shared fixtures of the skin extractor's tests: a handle, a YUYV frame over
// a BGR picture, a one-face list, a mask with its own bytes, a synthetic
// portrait on a textured background and landmark sets of its face.
#include "face/matting/ASEHandle.h"
#include "face/matting/ASESkinExtract.h"
#include "face/matting/FMColorCvt.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace ase_test {

struct Handle
{
    ASEHandle* h = nullptr;
    Handle() { EXPECT_EQ(ASE_Create(nullptr, &h), 0); }
    ~Handle() { ASE_Release(h); }
};

// A YUYV frame over a BGR picture (kept alive by the struct).
struct Yuyv
{
    std::vector<uint8_t> bytes;
    FMImg img{};
    explicit Yuyv(const cv::Mat& bgr)
    {
        const int pitch = (bgr.cols * 2 + 3) / 4 * 4;
        bytes.assign(size_t(pitch) * bgr.rows, 0);
        FM_BGRIMG2YUYV(bgr.data, uint32_t(bgr.step), bytes.data(), uint32_t(pitch), uint32_t(bgr.cols),
                       uint32_t(bgr.rows));
        img.format = FM_FMT_YUYV;
        img.width = bgr.cols;
        img.height = bgr.rows;
        img.plane[0] = bytes.data();
        img.pitch[0] = pitch;
    }
};

struct OneFace
{
    FRRect rect;
    int32_t orientation = 0;
    std::vector<__tag_point> points;
    FRPointSet set{};
    FRFaceInfo info{};
    OneFace(FRRect r, int32_t o, std::vector<__tag_point> p = {}) : rect(r), orientation(o), points(std::move(p))
    {
        set = {points.empty() ? nullptr : points.data(), int64_t(points.size())};
        info = {&rect, &orientation, &set, 1};
    }
};

struct OwnedMask
{
    std::vector<uint8_t> bytes;
    FMMask m{};
    OwnedMask(int w, int h, int pitch = -1)
    {
        if (pitch < 0) pitch = (w + 3) / 4 * 4;
        bytes.assign(size_t(std::max(pitch, 1)) * std::max(h, 1), 0x5a);
        m = {bytes.data(), pitch, w, h};
    }
    cv::Mat mat() const { return cv::Mat(m.height, m.width, CV_8U, m.data, size_t(m.pitch)); }
};

// A textured grey-blue background with a skin-coloured face ellipse and a
// neck below it; the face box runs from the brows to the chin.
inline cv::Mat syntheticPortrait(int w, int h, cv::Rect box, cv::RotatedRect* faceEllipse, cv::Mat* skinShape = nullptr)
{
    cv::Mat bgr(h, w, CV_8UC3);
    cv::RNG rng(1234);
    rng.fill(bgr, cv::RNG::UNIFORM, cv::Scalar(150, 110, 60), cv::Scalar(210, 150, 100));
    cv::GaussianBlur(bgr, bgr, cv::Size(5, 5), 1.5);
    const cv::Point2f c(box.x + box.width / 2.0f, box.y + box.height * 0.45f);
    *faceEllipse = cv::RotatedRect(c, cv::Size2f(box.width * 0.9f, box.height * 1.2f), 0);
    cv::Mat skin(h, w, CV_8UC3);
    rng.fill(skin, cv::RNG::UNIFORM, cv::Scalar(95, 130, 190), cv::Scalar(115, 150, 215));
    cv::Mat shape = cv::Mat::zeros(h, w, CV_8U);
    cv::ellipse(shape, *faceEllipse, 255, cv::FILLED);
    cv::rectangle(shape, cv::Rect(box.x + box.width / 4, box.y + box.height, box.width / 2, box.height), 255,
                  cv::FILLED);
    skin.copyTo(bgr, shape);
    if (skinShape) *skinShape = shape;
    return bgr;
}

// The 16-point layout of a synthetic upright face in its box.
inline std::vector<__tag_point> sixteenOf(cv::Rect b)
{
    auto at = [&](double fx, double fy) { return __tag_point{int(b.x + fx * b.width), int(b.y + fy * b.height)}; };
    return {at(0.22, 0.35), at(0.20, 0.22), at(0.40, 0.22), at(0.42, 0.35), at(0.58, 0.35), at(0.60, 0.22),
            at(0.80, 0.22), at(0.78, 0.35), at(0.35, 0.78), at(0.5, 0.74), at(0.65, 0.78), at(0.5, 0.82),
            at(0.08, 0.5), at(0.92, 0.5), at(0.5, 1.0),   at(0.5, 0.6)};
}

// The positions a landmark tracker fills in a 95-point set (zeros elsewhere).
inline std::vector<__tag_point> ninetyFiveOf(cv::Rect b)
{
    const auto p = sixteenOf(b);
    std::vector<__tag_point> full(95, __tag_point{0, 0});
    auto mid = [](__tag_point a, __tag_point c) { return __tag_point{(a.x + c.x) / 2, (a.y + c.y) / 2}; };
    full[3] = p[12];
    full[15] = p[13];
    full[0] = {p[12].x, p[12].y - b.height / 10};
    full[18] = {p[13].x, p[13].y - b.height / 10};
    full[6] = mid(p[12], p[14]);
    full[12] = mid(p[13], p[14]);
    full[9] = p[14];
    full[19] = p[1];
    full[24] = p[2];
    full[29] = p[5];
    full[34] = p[6];
    full[39] = p[0];
    full[45] = p[3];
    full[51] = p[4];
    full[57] = p[7];
    full[67] = {p[15].x - 4, p[15].y};
    full[70] = {p[15].x + 4, p[15].y};
    full[75] = p[8];
    full[78] = p[9];
    full[81] = p[10];
    full[84] = p[11];
    return full;
}


} // namespace ase_test

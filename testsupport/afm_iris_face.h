/*
 * Paints a face's two eyes with known iris positions and packs the picture into a chosen YUV
 * layout. paintEyes takes the eye corners from fullFace, draws in BGR, returns a YCrCb picture
 * and, if asked, fills an EyeTruth with the values a test can compare against. packYuv turns that
 * picture into a YuvFrame, which owns the bytes. The frame's image() and offscreen() then wrap
 * those bytes without copying, so the frame must outlive what they return.
 */
#pragma once

// Synthetic eye frames for the iris tests and benchmarks: skin with a gentle
// shading, per eye a white sclera ellipse, a coloured iris disc of a chosen
// radius with a dark pupil (clipped to the sclera), or a skin patch where
// the iris would be (a closed lid), written in any of the makeup engine's
// YUV layouts. The landmarks are a 95-point set with only the tracker's 39
// places filled. Needs OpenCV (the consumer links it).

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

#include "face/makeup/AFMImg.h"
#include "testsupport/afm_face_fixture.h"

namespace afm_test {

enum class YuvLayout { Yuyv, I420, Nv12, Nv21, Yuv444 };

inline const char* layoutName(YuvLayout l)
{
    switch (l) {
    case YuvLayout::Yuyv: return "YUYV";
    case YuvLayout::I420: return "I420";
    case YuvLayout::Nv12: return "NV12";
    case YuvLayout::Nv21: return "NV21";
    default: return "444";
    }
}

// A frame in one layout; planes are owned here.
struct YuvFrame
{
    YuvLayout layout = YuvLayout::Yuyv;
    int width = 0, height = 0;
    // p1 and p2 stay empty when the layout has no such plane, and image() goes by that to leave
    // the plane pointers null.
    std::vector<uint8_t> p0, p1, p2;
    int pitch0 = 0, pitch1 = 0, pitch2 = 0;

    // The planes point into the vectors, so an effect run on the result changes this frame.
    // Resizing a vector afterwards would leave the pointers dangling.
    AFMImg image()
    {
        AFMImg img{};
        img.width = width;
        img.height = height;
        img.plane[0] = p0.data();
        img.pitch[0] = pitch0;
        switch (layout) {
        case YuvLayout::Yuyv: img.format = 35; break;
        case YuvLayout::I420: img.format = 1059; break;
        case YuvLayout::Nv12: img.format = 547; break;
        case YuvLayout::Nv21: img.format = 803; break;
        case YuvLayout::Yuv444: img.format = 2851; break;
        }
        if (!p1.empty()) {
            img.plane[1] = p1.data();
            img.pitch[1] = pitch1;
        }
        if (!p2.empty()) {
            img.plane[2] = p2.data();
            img.pitch[2] = pitch2;
        }
        return img;
    }
    // A YUYV frame as the face salon layer takes it (IMG_FMT_YUYV).
    __tag_IMG_OFFSCREEN offscreen()
    {
        // The format is set without looking at layout, so call this only on a frame packed as
        // Yuyv.
        __tag_IMG_OFFSCREEN img{};
        img.format = IMG_FMT_YUYV;
        img.width = width;
        img.height = height;
        img.plane[0] = p0.data();
        img.pitch[0] = pitch0;
        return img;
    }
    int luma(int x, int y) const
    {
        // In YUYV the luma sits in every second byte, so column 3 is byte 6 of its row; the other
        // layouts have one byte per pixel. The coordinates are not checked.
        return layout == YuvLayout::Yuyv ? p0[size_t(y * pitch0 + 2 * x)] : p0[size_t(y * pitch0 + x)];
    }
    // Compares the plane bytes only, not the layout or size, so it suits frames packed the same
    // way, such as one before and after an effect.
    bool operator==(const YuvFrame& o) const { return p0 == o.p0 && p1 == o.p1 && p2 == o.p2; }
};

// Full-range YCrCb (OpenCV's order Y, Cr, Cb) into a layout; chroma of a
// pair or a 2x2 block averaged.
inline YuvFrame packYuv(const cv::Mat& ycrcb, YuvLayout layout)
{
    YuvFrame f;
    f.layout = layout;
    f.width = ycrcb.cols;
    f.height = ycrcb.rows;
    const int W = f.width, H = f.height;
    auto Y = [&](int x, int y) { return ycrcb.at<cv::Vec3b>(y, x)[0]; };
    // Coordinates past the last row or column are pulled back to it, so a chroma block that hangs
    // over an odd edge repeats the edge pixel.
    auto Cr = [&](int x, int y) { return ycrcb.at<cv::Vec3b>(std::min(y, H - 1), std::min(x, W - 1))[1]; };
    auto Cb = [&](int x, int y) { return ycrcb.at<cv::Vec3b>(std::min(y, H - 1), std::min(x, W - 1))[2]; };
    if (layout == YuvLayout::Yuyv) {
        f.pitch0 = 2 * W;
        f.p0.resize(size_t(f.pitch0 * H));
        // A pair is written only when both its pixels exist, so this layout wants an even width.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x + 1 < W; x += 2) {
                uint8_t* q = &f.p0[size_t(y * f.pitch0 + 2 * x)];
                q[0] = Y(x, y);
                // Adding 1 rounds halves up: 100 and 101 average to 101.
                q[1] = uint8_t((Cb(x, y) + Cb(x + 1, y) + 1) / 2);
                q[2] = Y(x + 1, y);
                q[3] = uint8_t((Cr(x, y) + Cr(x + 1, y) + 1) / 2);
            }
        return f;
    }
    f.pitch0 = W;
    f.p0.resize(size_t(W * H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            f.p0[size_t(y * W + x)] = Y(x, y);
    if (layout == YuvLayout::Yuv444) {
        f.pitch1 = f.pitch2 = W;
        f.p1.resize(size_t(W * H));
        f.p2.resize(size_t(W * H));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                f.p1[size_t(y * W + x)] = Cb(x, y);
                f.p2[size_t(y * W + x)] = Cr(x, y);
            }
        return f;
    }
    // Rounded up so an odd last row or column still gets chroma: 5 pixels need 3 samples.
    const int cw = (W + 1) / 2, ch = (H + 1) / 2;
    auto avg = [&](auto get, int cx, int cy) {
        return uint8_t((get(2 * cx, 2 * cy) + get(2 * cx + 1, 2 * cy) + get(2 * cx, 2 * cy + 1) +
                        get(2 * cx + 1, 2 * cy + 1) + 2) / 4);
    };
    if (layout == YuvLayout::I420) {
        f.pitch1 = f.pitch2 = cw;
        f.p1.resize(size_t(cw * ch));
        f.p2.resize(size_t(cw * ch));
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                f.p1[size_t(y * cw + x)] = avg(Cb, x, y);
                f.p2[size_t(y * cw + x)] = avg(Cr, x, y);
            }
        return f;
    }
    f.pitch1 = 2 * cw;
    f.p1.resize(size_t(2 * cw * ch));
    // The two interleaved layouts differ only in which chroma byte comes first in each pair.
    const bool uFirst = layout == YuvLayout::Nv12;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            f.p1[size_t(y * 2 * cw + 2 * x + (uFirst ? 0 : 1))] = avg(Cb, x, y);
            f.p1[size_t(y * 2 * cw + 2 * x + (uFirst ? 1 : 0))] = avg(Cr, x, y);
        }
    return f;
}

struct EyeScene
{
    FaceShape face;
    int width = 400, height = 400;
    // Also sets the pupil, at 0.4 of this radius, and the least height of the white, so a larger
    // iris opens the eye further.
    double irisRadius = 10;  // pixels
    bool closedEye0 = false; // a skin patch instead of eye 0's iris
    bool closedEye1 = false;
    cv::Vec3b scleraBgr{228, 232, 236};
    cv::Vec3b irisBgr{45, 70, 105}; // a dark brown iris
};

struct EyeTruth
{
    // The exact midpoint of the eye corners, while the discs are drawn at the nearest whole pixel,
    // so the two can differ by up to half a pixel along each axis. It is filled for a closed eye
    // too.
    cv::Point2d centre[2];
    double radius = 0;
    int scleraLuma = 0;
};

// The full-range YCrCb picture of the scene, and where the irises are.
inline cv::Mat paintEyes(const EyeScene& s, EyeTruth* truth)
{
    cv::Mat bgr(s.height, s.width, CV_8UC3, cv::Scalar(150, 170, 215));
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            cv::Vec3b& p = bgr.at<cv::Vec3b>(y, x);
            // Runs from -20 to 19, and half of it is added to all three channels, so the skin
            // varies by -10 to 9. It depends on position alone, so repeated frames are identical.
            const int d = ((x * 3 + y * 5) % 40) - 20;
            for (int c = 0; c < 3; ++c)
                p[c] = cv::saturate_cast<uint8_t>(p[c] + d / 2);
        }
    const auto pts = fullFace(s.face);
    const double r = s.face.rollDegrees;
    for (int e = 0; e < 2; ++e) {
        // Points 39 and 45 are the corners of eye 0, and 51 and 57 those of eye 1.
        const __tag_point a = pts[e == 0 ? 39 : 51], b = pts[e == 0 ? 45 : 57];
        const cv::Point2d c((a.x + b.x) / 2.0, (a.y + b.y) / 2.0);
        const double half = std::hypot(b.x - a.x, b.y - a.y) / 2;
        cv::Mat sclera = cv::Mat::zeros(bgr.size(), CV_8U);
        // With the default face the corners are 40 pixels apart, so half is 20. The half height is
        // the larger of 12.5 and 11, cut to 12, which leaves room for an iris of radius 10.
        cv::ellipse(sclera, cv::Point(int(std::lround(c.x)), int(std::lround(c.y))),
                    cv::Size(int(half), int(std::max(s.irisRadius * 1.25, half * 0.55))), r, 0, 360, 255, -1,
                    cv::LINE_8);
        cv::Mat iris = cv::Mat::zeros(bgr.size(), CV_8U), pupil = cv::Mat::zeros(bgr.size(), CV_8U);
        cv::circle(iris, cv::Point(int(std::lround(c.x)), int(std::lround(c.y))), int(std::lround(s.irisRadius)), 255, -1);
        cv::circle(pupil, cv::Point(int(std::lround(c.x)), int(std::lround(c.y))),
                   int(std::lround(s.irisRadius * 0.4)), 255, -1);
        const bool closed = e == 0 ? s.closedEye0 : s.closedEye1;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                // This test clips the iris and pupil: their discs are drawn whole in their own
                // masks, but only pixels inside the white are painted.
                if (!sclera.at<uint8_t>(y, x))
                    continue;
                cv::Vec3b& p = bgr.at<cv::Vec3b>(y, x);
                if (closed)
                    p = iris.at<uint8_t>(y, x) ? cv::Vec3b(105, 125, 175) : cv::Vec3b(150, 170, 215);
                else if (pupil.at<uint8_t>(y, x))
                    p = cv::Vec3b(25, 22, 20);
                else if (iris.at<uint8_t>(y, x)) {
                    // A small texture of -8 to 7 around the iris colour, fixed by position like
                    // the skin's.
                    const int d = ((x * 7 + y * 11) % 16) - 8;
                    p = cv::Vec3b(cv::saturate_cast<uint8_t>(s.irisBgr[0] + d),
                                  cv::saturate_cast<uint8_t>(s.irisBgr[1] + d),
                                  cv::saturate_cast<uint8_t>(s.irisBgr[2] + d));
                } else
                    p = s.scleraBgr;
            }
        if (truth != nullptr) {
            truth->centre[e] = c;
            truth->radius = s.irisRadius;
        }
    }
    cv::Mat ycrcb;
    // The result is in the order Y, Cr, Cb, which is how packYuv reads its channels.
    cv::cvtColor(bgr, ycrcb, cv::COLOR_BGR2YCrCb);
    if (truth != nullptr) {
        // One pixel of the sclera colour goes through the same conversion as the picture, so the
        // expected luma includes the same rounding.
        cv::Mat one(1, 1, CV_8UC3, cv::Scalar(s.scleraBgr[0], s.scleraBgr[1], s.scleraBgr[2])), y1;
        cv::cvtColor(one, y1, cv::COLOR_BGR2YCrCb);
        truth->scleraLuma = y1.at<cv::Vec3b>(0, 0)[0];
    }
    return ycrcb;
}

} // namespace afm_test

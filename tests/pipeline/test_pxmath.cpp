/*
 * Checks the buffer, geometry and pixel helpers of PXMath against worked figures and by round
 * trips. Offscreens are tested for plane layout and for which formats a copy handles, then serve
 * as the YUV side of the colour conversions. Rotations are first pinned to known results and then
 * turned forward and back, where the backward call must be given the size of the turned image.
 * Random input comes from generators with fixed seeds, so a failure repeats.
 */
#include "pipeline/PXMath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace {

// Lets a test leave early through an ASSERT without leaking the buffer. unique_ptr does not call
// its deleter on null, so a failed creation can be wrapped as well.
struct OffscreenDeleter
{
    void operator()(__tag_IMG_OFFSCREEN* o) const { PXMath::freeOffscreen(o, true); }
};
using Offscreen = std::unique_ptr<__tag_IMG_OFFSCREEN, OffscreenDeleter>;

Offscreen makeOffscreen(uint32_t format, int w, int h)
{
    return Offscreen(PXMath::createOffscreen(format, w, h));
}

// Both corners belong to the rectangle: corners(0, 0, 99, 99) is 100 x 100.
QRect corners(int x1, int y1, int x2, int y2)
{
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

} // namespace

TEST(PXMathOffscreen, AllocationLayoutPerFormat)
{
    struct Case { uint32_t format; int w, h; int pitch0, pitch1, pitch2; long off1, off2; };
    // An offset of -1 marks a plane that is not checked. In the odd I420 case the chroma pitch is
    // 7 / 2 = 3, the second plane starts at 7 * 5 = 35, and the third 35 / 4 = 8 bytes later at
    // 43, which is not pitch times rows.
    const Case cases[] = {
        {IMG_FMT_YUYV, 6, 4, 12, 0, 0, -1, -1},
        {IMG_FMT_I420, 6, 4, 6, 3, 3, 24, 30},
        {IMG_FMT_NV21, 6, 4, 6, 6, 0, 24, -1},
        {IMG_FMT_I420, 7, 5, 7, 3, 3, 35, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Offscreen o = makeOffscreen(c.format, c.w, c.h);
        ASSERT_TRUE(o);
        ASSERT_NE(o->plane[0], nullptr);
        EXPECT_EQ(o->pitch[0], c.pitch0);
        if (c.off1 >= 0) {
            EXPECT_EQ(o->pitch[1], c.pitch1);
            EXPECT_EQ(o->plane[1] - o->plane[0], c.off1);
        }
        if (c.off2 >= 0) {
            EXPECT_EQ(o->pitch[2], c.pitch2);
            EXPECT_EQ(o->plane[2] - o->plane[0], c.off2);
        }
    }
    // Zero-initialised, so the checks below show that a refused format leaves the plane pointer
    // and pitch unset.
    __tag_IMG_OFFSCREEN unknown{};
    unknown.format = IMG_FMT_UYVY;
    unknown.width = 4;
    unknown.height = 4;
    EXPECT_FALSE(PXMath::allocOffscreen(&unknown));
    EXPECT_EQ(unknown.plane[0], nullptr);
    EXPECT_EQ(unknown.pitch[0], 0);
}

TEST(PXMathOffscreen, CopyKnowsYuyvAndNv21Only)
{
    for (uint32_t format : {IMG_FMT_YUYV, IMG_FMT_NV21, IMG_FMT_I420}) {
        SCOPED_TRACE(format);
        Offscreen src = makeOffscreen(format, 8, 4);
        Offscreen dst = makeOffscreen(format, 8, 4);
        // For 8 x 4 pixels YUYV takes 2 bytes each, 64 in all, and the other two 1.5 bytes each,
        // 48. The planes lie back to back, so one memset from plane[0] fills them all.
        const std::size_t bytes = format == IMG_FMT_YUYV ? 64 : 48;
        std::memset(src->plane[0], 0x5a, bytes);
        std::memset(dst->plane[0], 0x00, bytes);
        PXMath::copyOffscreen(src.get(), dst.get());
        // Copying I420 does nothing, so the destination keeps its zeros.
        const uint8_t expected = format == IMG_FMT_I420 ? 0x00 : 0x5a;
        for (std::size_t i = 0; i < bytes; ++i)
            ASSERT_EQ(dst->plane[0][i], expected) << i;
        if (format == IMG_FMT_NV21) {
            // The copy moves pixels, not pointers: the second plane must still point into the
            // destination's own buffer, 8 * 4 = 32 bytes in.
            EXPECT_EQ(dst->plane[1], dst->plane[0] + 32);
        }
    }
}

TEST(PXMathFit, FitOutFitInShrink)
{
    struct FitCase { int w, h, tw, th; bool enlarge; bool out; double scale; int rw, rh; };
    // fitOut takes the larger of the two side ratios, fitIn the smaller. For 100 x 50 into 300 x
    // 300 these are 6 and 3, giving 600 x 300 and 300 x 150. Without `enlarge` fitOut stops at
    // 1.0, and a zero side gives scale 0 with the size left alone.
    const FitCase cases[] = {
        {100, 50, 50, 50, false, true, 1.0, 100, 50},
        {100, 50, 300, 300, true, true, 6.0, 600, 300},
        {100, 50, 300, 300, false, true, 1.0, 100, 50},
        {400, 300, 40, 40, false, true, 0.13333333333333333, 53, 40},
        {0, 50, 10, 10, true, true, 0.0, 0, 50},
        {100, 50, 50, 50, false, false, 0.5, 50, 25},
        {100, 50, 300, 300, false, false, 3.0, 300, 150},
        {0, 0, 10, 10, false, false, 0.0, 0, 0},
    };
    for (const FitCase& c : cases) {
        int w = c.w, h = c.h;
        const double s = c.out ? PXMath::fitOut(&w, &h, c.tw, c.th, c.enlarge) : PXMath::fitIn(&w, &h, c.tw, c.th);
        EXPECT_DOUBLE_EQ(s, c.scale) << c.w << "x" << c.h << " -> " << c.tw << "x" << c.th;
        EXPECT_EQ(w, c.rw);
        EXPECT_EQ(h, c.rh);
    }

    double ow = 0, oh = 0;
    // The returned scale lies just under the exact 100 / 200 = 0.5, while the sizes written back
    // are the full 100 x 50. Multiplying 200 by the scale gives 99.8, so one cannot stand in for
    // the other.
    EXPECT_DOUBLE_EQ(PXMath::shrinkSizeToFit(QSize(200, 100), corners(0, 0, 99, 99), &ow, &oh), 0.499);
    EXPECT_DOUBLE_EQ(ow, 100.0);
    EXPECT_DOUBLE_EQ(oh, 50.0);
    EXPECT_DOUBLE_EQ(PXMath::shrinkSizeToFit(QSize(80, 60), corners(0, 0, 99, 99), &ow, &oh), 1.0);
    EXPECT_DOUBLE_EQ(ow, 80.0);
    // The two size outputs are optional.
    EXPECT_DOUBLE_EQ(PXMath::shrinkSizeToFit(QSize(200, 100), corners(0, 0, 99, 99)), 0.499);
}

TEST(PXMathRotate, RectanglesFromKnownFigures)
{
    const QRect r = corners(10, 20, 109, 69);
    // A clockwise quarter turn takes the new x range from the height minus the old y range, 300 -
    // 69 = 231 to 300 - 20 = 280, and the new y range from the old x range. The mirrored side is
    // subtracted from the full length, not from length - 1.
    EXPECT_EQ(PXMath::rotateRect(400, 300, r, 90, true), corners(231, 10, 280, 109));
    EXPECT_EQ(PXMath::rotateRect(300, 400, corners(231, 10, 280, 109), 90, false), r);
    EXPECT_EQ(PXMath::rotateRect(400, 300, r, 0, true), r);
    // An angle that is not a multiple of 90 gives a null rectangle.
    EXPECT_EQ(PXMath::rotateRect(400, 300, r, 45, true), QRect());
    EXPECT_TRUE(PXMath::rotateRect(400, 300, r, 45, true).isNull());
    EXPECT_EQ(PXMath::rotateRect(400, 300, r, 180, true), corners(291, 231, 390, 280));
    EXPECT_EQ(PXMath::rotateRect(400, 300, r, 270, true), corners(20, 291, 69, 390));
}

TEST(PXMathRotate, RectangleRoundTripsForEveryRotation)
{
    std::mt19937 rng(7);
    for (int degrees : {0, 90, 180, 270}) {
        for (int i = 0; i < 200; ++i) {
            const int w = 2 + int(rng() % 500), h = 2 + int(rng() % 500);
            const int x1 = int(rng() % w), y1 = int(rng() % h);
            // w - x1 is at least 1, so the modulo is valid, and x2 stays at or below w - 1.
            // Rectangles one pixel wide or high do occur.
            const int x2 = x1 + int(rng() % (w - x1)), y2 = y1 + int(rng() % (h - y1));
            const QRect r = corners(x1, y1, x2, y2);
            const QRect forward = PXMath::rotateRect(w, h, r, degrees, true);
            const bool swap = degrees == 90 || degrees == 270;
            EXPECT_EQ(forward.size(), swap ? r.size().transposed() : r.size());
            EXPECT_EQ(PXMath::rotateRect(swap ? h : w, swap ? w : h, forward, degrees, false), r)
                << degrees << " " << w << "x" << h;
        }
    }
}

TEST(PXMathRotate, PointsTurnWithTheImage)
{
    // A quarter turn clockwise of a 400 x 300 image about its centre.
    EXPECT_EQ(PXMath::rotatePoint(400, 300, QPoint(200, 150), 1, true), QPoint(150, 200));
    // Ten pixels to the right of the centre become ten below it, and in the next line ten below
    // become ten to the left. The fourth argument counts quarter turns, whereas rotateRect takes
    // degrees.
    EXPECT_EQ(PXMath::rotatePoint(400, 300, QPoint(210, 150), 1, true), QPoint(150, 210));
    EXPECT_EQ(PXMath::rotatePoint(400, 300, QPoint(200, 160), 1, true), QPoint(140, 200));
    EXPECT_EQ(PXMath::rotatePoint(400, 300, QPoint(13, 27), 0, true), QPoint(13, 27));
    for (int turns = 0; turns < 4; ++turns) {
        const QPoint p(37, 91);
        const QPoint q = PXMath::rotatePoint(400, 300, p, turns, true);
        const bool swap = turns % 2 == 1;
        EXPECT_EQ(PXMath::rotatePoint(swap ? 300 : 400, swap ? 400 : 300, q, turns, false), p) << turns;
    }
}

TEST(PXMathPixels, Image2BgrEveryFormat)
{
    QImage argb(5, 3, QImage::Format_ARGB32);
    // Alpha is 128 on purpose: the colours must come through as they are, not scaled by it. The
    // width of 5 makes a 24-bit row 15 bytes, which QImage pads to 16, so reading rows without
    // their stride would fail.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            argb.setPixel(x, y, qRgba(10 * x + 1, 20 * y + 2, 3 + x + y, 128));
    const QImage::Format formats[] = {QImage::Format_ARGB32, QImage::Format_RGB888, QImage::Format_BGR888,
                                      QImage::Format_RGB32, QImage::Format_RGBA8888, QImage::Format_RGBX64};
    for (QImage::Format f : formats) {
        SCOPED_TRACE(int(f));
        const QImage image = argb.convertToFormat(f);
        std::unique_ptr<PXBGRData> bgr(PXBGRData::bgrData(5, 3));
        // 0xee is 238, far above the largest expected value of 42, so an unwritten byte is caught.
        std::memset(bgr->data, 0xee, bgr->byteCount());
        PXMath::image2bgr(image, bgr.get());
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const uint8_t* p = bgr->data + y * bgr->stride + x * 3;
                ASSERT_EQ(p[2], 10 * x + 1);
                ASSERT_EQ(p[1], 20 * y + 2);
                ASSERT_EQ(p[0], 3 + x + y);
            }
        }
    }
}

TEST(PXMathPixels, YuyvRoundTripIsCloseNotExact)
{
    const int w = 64, h = 32;
    std::unique_ptr<PXBGRData> bgr(PXBGRData::bgrData(w, h));
    std::mt19937 rng(3);
    // A ramp across the columns plus noise of 0 to 15, at most 63 * 3 + 15 = 204, so it does not
    // wrap. The noise makes neighbouring pixels differ in colour, which YUYV cannot keep because
    // each pair shares its chroma.
    for (std::size_t i = 0; i < bgr->byteCount(); ++i)
        bgr->data[i] = uint8_t(((i / 3) % w) * 3 + (rng() % 16));
    Offscreen yuv = makeOffscreen(IMG_FMT_YUYV, w, h);
    PXMath::BGR2YUYV(bgr.get(), yuv.get());
    std::unique_ptr<PXBGRData> back(PXBGRData::bgrData(w, h));
    PXMath::YUYV2BGR(yuv.get(), back.get());
    long diff = 0;
    int maxDiff = 0;
    for (std::size_t i = 0; i < bgr->byteCount(); ++i) {
        const int d = std::abs(int(bgr->data[i]) - int(back->data[i]));
        diff += d;
        maxDiff = std::max(maxDiff, d);
    }
    EXPECT_GT(diff, 0);
    EXPECT_LT(double(diff) / bgr->byteCount(), 8.0);
    EXPECT_LT(maxDiff, 48);

    // The other application formats convert back through the same path.
    for (uint32_t format : {IMG_FMT_I420, IMG_FMT_NV21}) {
        Offscreen o = makeOffscreen(format, w, h);
        std::memset(o->plane[0], 128, std::size_t(w) * h);
        // Chroma of 128 is neutral, so both formats describe a plain grey. I420 and NV21 arrange
        // chroma differently but need the same w * h / 2 bytes, so one fill does for both.
        std::memset(o->plane[0] + w * h, 128, std::size_t(w) * h / 2);
        PXMath::YUYV2BGR(o.get(), back.get());
        EXPECT_NEAR(back->data[0], 128, 4);
        EXPECT_NEAR(back->data[back->byteCount() - 1], 128, 4);
    }
}

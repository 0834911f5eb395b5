// Colour blending by mask: the seven fast layouts against each other, the
// formulas and OpenCV's colour conversion; the tint kernels' figures; the
// slow per-pixel path; rectangles at and beyond the frame edges; the
// colour-image form.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <string>

#include "face/makeup/AFMColor.h"
#include "face/makeup/AFMColorByMask.h"
#include "face/makeup/AFMTint.h"
#include "face/makeup/afm_blend_test_util.h"

using namespace afmtest;

namespace {

// Both sizes are even, so each pixel has a partner in its pair and a complete 2 x 2 block. Code
// below relies on this when it reads column x + 1 or row y | 1.
constexpr int kW = 40, kH = 30;

std::string name(uint32_t f, int64_t mode)
{
    // The longest text is 41 characters, with eight hex digits and a 20-character mode, so 48
    // bytes hold it with its terminator.
    char b[48];
    std::snprintf(b, sizeof b, "format %08x mode %lld", unsigned(f), static_cast<long long>(mode));
    return b;
}

// Coordinates are frame coordinates and must not be negative, or the remainder could be negative
// too. Neighbours get very different weights, so a kernel that takes the wrong pixel's weight
// shows up: (3, 5) gives 577 % 256 = 65 and (4, 5) gives 102.
int weightAt(int x, int y) { return (x * 37 + y * 91 + 11) % 256; }

// The pixels whose luma or chroma a call over the (clipped) rectangle may
// change: luma inside it, chroma of a pair or 2 x 2 block with a pixel in it.
bool lumaMayChange(const AFMRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
bool chromaMayChange(uint32_t f, const AFMRect& r, int x, int y)
{
    // The pair starts at the even column at or before x, and in 4:2:0 the block at the even row at
    // or before y. With a rectangle starting at column 3, the chroma of column 2 may therefore
    // change although its luma may not.
    const int x0 = x & ~1, y0 = is420(f) ? (y & ~1) : y, y1 = is420(f) ? y0 + 1 : y0;
    for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x0 + 1; ++i)
            if (lumaMayChange(r, i, j))
                return true;
    return false;
}

// These modes are run on each fast layout. The plain numbers 0 and 5 are tint flags, which go
// through the same mode argument as the named blends.
const int64_t kTableModes[] = {AFM_CLR_MULTIPLY, AFM_CLR_SHADOW, 0, 5};
const int64_t kYuyvOnlyModes[] = {AFM_CLR_SCREEN, AFM_CLR_ADD, AFM_CLR_DODGE};

std::vector<int64_t> modesOf(uint32_t f)
{
    std::vector<int64_t> m(std::begin(kTableModes), std::end(kTableModes));
    // Only the YUYV layout gets the three further modes.
    if (f == 0x21200013u)
        m.insert(m.end(), std::begin(kYuyvOnlyModes), std::end(kYuyvOnlyModes));
    return m;
}

// The YUYV round trip of one pair through RGB with the chroma mean.
void roundTripPair(uint32_t p0, uint32_t p1, uint8_t& y0, uint8_t& y1, uint8_t& u, uint8_t& v)
{
    // Each pixel goes through RGB with the pair's shared chroma and comes back with a chroma of
    // its own. The pair can store one value only, so the two are averaged with the half dropped:
    // 129 and 130 give 129.
    const uint32_t a = afmRGB2YUV(afmYUV2RGB(p0)), b = afmRGB2YUV(afmYUV2RGB(p1));
    y0 = uint8_t(a >> 16);
    y1 = uint8_t(b >> 16);
    u = uint8_t((((a >> 8) & 0xFF) + ((b >> 8) & 0xFF)) >> 1);
    v = uint8_t(((a & 0xFF) + (b & 0xFF)) >> 1);
}

} // namespace

TEST(MakeupColorByMask, ZeroWeightsAndZeroIntensityLeaveFastPathsExact)
{
    const Picture pic = makePicture(kW, kH, 7);
    // The inset of 2 keeps all corners even, so the rectangle holds whole pairs and whole 2 x 2
    // blocks.
    const AFMRect r{2, 2, kW - 2, kH - 2};
    const OwnedMask zero(r, [](int, int) { return 0; });
    const OwnedMask some(r, weightAt);
    for (uint32_t f : kFastLayouts)
        for (int64_t mode : modesOf(f)) {
            // Add rewrites pairs even at weight zero, so it has its own check at the end of this
            // test.
            if (mode == AFM_CLR_ADD)
                continue;
            OwnedImg img;
            ASSERT_TRUE(make(img, f, pic));
            const auto before = pixels(img.im);
            afmImgColorByMask(&img.im, &zero.m, 0x3366CC, 256, mode);
            EXPECT_EQ(pixels(img.im), before) << name(f, mode);
            if (mode == AFM_CLR_MULTIPLY) {
                // The mask has real weights here, so only the intensity of 0 can hold the picture
                // still.
                afmImgColorByMask(&img.im, &some.m, 0x3366CC, 0, mode);
                EXPECT_EQ(pixels(img.im), before) << name(f, mode) << " at intensity 0";
            }
        }
    // Screen and add exist on YUYV only: the other fast layouts stay as they are.
    for (uint32_t f : kFastLayouts)
        for (int64_t mode : {AFM_CLR_SCREEN, AFM_CLR_ADD}) {
            if (f == 0x21200013u)
                continue;
            OwnedImg img;
            ASSERT_TRUE(make(img, f, pic));
            const auto before = pixels(img.im);
            afmImgColorByMask(&img.im, &some.m, 0xFFFFFF, 256, mode);
            EXPECT_EQ(pixels(img.im), before) << name(f, mode);
        }
    // The YUYV add skips no pair: zero weights rewrite each pair through RGB.
    OwnedImg img;
    ASSERT_TRUE(make(img, 0x21200013u, pic));
    afmImgColorByMask(&img.im, &zero.m, 0xFFFFFF, 256, AFM_CLR_ADD);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; x += 2) {
            // The lumas stay separate while both pixels must read back the same averaged chroma,
            // so the two expected words differ in their top part only.
            uint8_t y0, y1, u, v;
            roundTripPair(pic.at(x, y), pic.at(x + 1, y), y0, y1, u, v);
            const uint32_t want0 = (uint32_t(y0) << 16) | (uint32_t(u) << 8) | v;
            const uint32_t want1 = (uint32_t(y1) << 16) | (uint32_t(u) << 8) | v;
            ASSERT_EQ(afmImgGetPixel(&img.im, x, y), want0) << x << "," << y;
            ASSERT_EQ(afmImgGetPixel(&img.im, x + 1, y), want1) << x << "," << y;
        }
}

TEST(MakeupColorByMask, FullWeightMultiplyByGreyScalesLumaAndChroma)
{
    const Picture pic = makePicture(kW, kH, 11, 20, 236);
    const AFMRect r{0, 0, kW, kH};
    const OwnedMask full(r, [](int, int) { return 255; });
    for (uint32_t f : kFastLayouts)
        for (int c : {64, 128, 200, 255}) {
            OwnedImg img;
            ASSERT_TRUE(make(img, f, pic));
            // The multiplication copies c into all three channels, 64 becoming 0x404040, so the
            // channel order of the colour plays no part.
            afmImgColorByMask(&img.im, &full.m, uint32_t(c * 0x010101), 256, AFM_CLR_MULTIPLY);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    // The reference scales by c / 256 and not c / 255, so even c = 255 expects
                    // slightly less than the input. The tolerance of one level takes up the
                    // kernels' rounding.
                    const uint32_t in = pic.at(x, y), out = afmImgGetPixel(&img.im, x, y);
                    ASSERT_NEAR(double(out >> 16), (in >> 16) * c / 256.0, 1.0) << name(f, c) << " " << x << "," << y;
                    // Chroma offsets are floored twice (the product, then the
                    // weight mix), so negative ones may sit up to 2 below.
                    const double du = int((out >> 8) & 0xFF) - 128 - (int((in >> 8) & 0xFF) - 128) * c / 256.0;
                    const double dv = int(out & 0xFF) - 128 - (int(in & 0xFF) - 128) * c / 256.0;
                    ASSERT_TRUE(du > -2 && du <= 1) << name(f, c) << " U off by " << du << " at " << x << "," << y;
                    ASSERT_TRUE(dv > -2 && dv <= 1)
                        << name(f, c) << " V at " << x << "," << y;
                }
        }
}

TEST(MakeupColorByMask, MultiplyBySaturatedColoursFollowsRgbProduct)
{
    // Mid-range luma and chroma keep the picture inside the RGB cube, so the
    // reference is not clipped before its product.
    Picture pic = makePicture(kW, kH, 5, 108, 148);
    // The bounds leave room on both sides. With chroma within 20 of neutral, blue moves by at most
    // 1.772 * 20 = 35 levels, so it stays between about 25 and 235.
    for (auto& v : pic.y)
        v = uint8_t(std::clamp<int>(v, 60, 200));
    const AFMRect r{0, 0, kW, kH};
    const OwnedMask full(r, [](int, int) { return 255; });
    cv::Mat ycrcb(kH, kW, CV_8UC3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t p = pic.at(x, y);
            // OpenCV wants Y, Cr, Cb, so the V in the low byte of the word goes before the U.
            ycrcb.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(p >> 16), uint8_t(p), uint8_t(p >> 8));
        }
    cv::Mat rgb;
    cv::cvtColor(ycrcb, rgb, cv::COLOR_YCrCb2RGB);
    // Red, green, blue, yellow, magenta, cyan, orange (R | G << 8 | B << 16).
    const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x2080FF};
    int worstLuma = 0, worstChroma = 0;
    for (uint32_t col : colours) {
        // The blend colour has red in its low byte and the matrix holds R, G, B, so c[k] meets
        // channel k of the pixel.
        const double c[3] = {double(col & 0xFF), double((col >> 8) & 0xFF), double((col >> 16) & 0xFF)};
        cv::Mat prod = rgb.clone();
        // forEach may run on several threads; the lambda writes its own pixel only and reads c
        // without changing it.
        prod.forEach<cv::Vec3b>([&](cv::Vec3b& p, const int*) {
            for (int k = 0; k < 3; ++k)
                p[k] = cv::saturate_cast<uint8_t>(p[k] * c[k] / 255.0);
        });
        cv::Mat ref;
        cv::cvtColor(prod, ref, cv::COLOR_RGB2YCrCb);
        for (uint32_t f : kFastLayouts) {
            OwnedImg img;
            ASSERT_TRUE(make(img, f, pic));
            afmImgColorByMask(&img.im, &full.m, col, 256, AFM_CLR_MULTIPLY);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const uint32_t out = afmImgGetPixel(&img.im, x, y);
                    worstLuma = std::max(worstLuma, std::abs(int(out >> 16) - ref.at<cv::Vec3b>(y, x)[0]));
                    // The chroma of a pair is compared with the pair's mean; in
                    // 4:2:0 with the mean of the block's second row, whose
                    // lumas the blend takes.
                    const int x0 = x & ~1, yc = is420(f) ? (y | 1) : y;
                    const double cr = (ref.at<cv::Vec3b>(yc, x0)[1] + ref.at<cv::Vec3b>(yc, x0 + 1)[1]) / 2.0;
                    const double cb = (ref.at<cv::Vec3b>(yc, x0)[2] + ref.at<cv::Vec3b>(yc, x0 + 1)[2]) / 2.0;
                    // The difference is rounded up, so half a level, which the mean of two values
                    // can produce, already counts as one.
                    worstChroma = std::max(worstChroma, int(std::ceil(std::fabs(int(out & 0xFF) - cr))));
                    worstChroma = std::max(worstChroma, int(std::ceil(std::fabs(int((out >> 8) & 0xFF) - cb))));
                }
        }
    }
    // Calibrated once on these colours: the YUV matrix is the product's
    // linear part, so it departs from the RGB product only by its rounding.
    std::printf("multiply by saturated colours: worst luma %d, chroma %d levels\n", worstLuma, worstChroma);
    EXPECT_LE(worstLuma, 3);
    EXPECT_LE(worstChroma, 4);
}

TEST(MakeupColorByMask, YuyvAndI420AgreeInLuma)
{
    const Picture pic = makePicture(64, 48, 3);
    const AFMRect r{6, 4, 58, 44};
    // The weight falls by 9 per pixel of distance and reaches zero about 28 pixels from the
    // centre. At the middle of the left edge it is still 255 - 26 * 9 = 21, while the corners get
    // 0, so strong, weak and absent blending all occur in one mask.
    const OwnedMask radial(r, [](int x, int y) {
        const double d = std::hypot(x - 32.0, y - 24.0);
        return int(std::max(0.0, 255.0 - d * 9.0));
    });
    for (int64_t mode : kTableModes) {
        OwnedImg a, b;
        ASSERT_TRUE(make(a, 0x21200013u, pic));
        ASSERT_TRUE(make(b, 0x50200013u, pic));
        afmImgColorByMask(&a.im, &radial.m, 0x5040C0, 230, mode);
        afmImgColorByMask(&b.im, &radial.m, 0x5040C0, 230, mode);
        int worst = 0, changed = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const int ya = int(afmImgGetPixel(&a.im, x, y) >> 16), yb = int(afmImgGetPixel(&b.im, x, y) >> 16);
                worst = std::max(worst, std::abs(ya - yb));
                // Agreement alone would also hold if neither call did anything, so the changed
                // pixels are counted as well. The rectangle has 52 * 40 = 2080 pixels, of which
                // more than 500 must differ from the source.
                changed += ya != pic.y[size_t(y) * 64 + x];
            }
        EXPECT_LE(worst, 2) << "mode " << mode;
        EXPECT_GT(changed, 500) << "mode " << mode;
    }
}

TEST(MakeupColorByMask, RectanglesAtAndBeyondTheEdgesTouchNothingOutside)
{
    const Picture pic = makePicture(kW, kH, 9);
    const AFMRect rects[] = {
        {3, 5, 17, 12},                     // odd starts inside
        {-5, 4, 9, 13},   {-1, -1, 8, 8},   // across the left, the top-left corner
        {6, -7, 19, 5},   {kW - 5, 3, kW + 6, 12}, // across the top, the right
        {4, kH - 3, 15, kH + 9},            // across the bottom
        {-3, -3, kW + 3, kH + 3},           // around the whole frame
        {kW + 2, 2, kW + 9, 9}, {-20, -10, -2, -1}, {5, kH, 9, kH + 4}, // outside
    };
    const int64_t modes[] = {AFM_CLR_MULTIPLY, AFM_CLR_SCREEN, AFM_CLR_SHADOW, AFM_CLR_ADD, AFM_CLR_DODGE, 0, 1, 5, 6};
    // These layouts are not in the fast list and take the slow per-pixel path.
    const uint32_t slow[] = {0x00200013u, 0x10200013u, 0x22200013u, 0x00700013u};
    std::vector<uint32_t> formats(std::begin(kFastLayouts), std::end(kFastLayouts));
    formats.insert(formats.end(), std::begin(slow), std::end(slow));
    for (uint32_t f : formats)
        for (const AFMRect& r : rects)
            for (int64_t mode : modes) {
                const OwnedMask mask(r, [](int x, int y) { return 2 + (x * 13 + y * 7) % 254; });
                // Each combination starts from a new image, so a stray write cannot be hidden by
                // or blamed on an earlier mode.
                OwnedImg img;
                ASSERT_TRUE(make(img, f, pic));
                const auto before = pixels(img.im);
                afmImgColorByMask(&img.im, &mask.m, 0x30C050, 256, mode);
                // For a rectangle wholly outside, the clipped edges cross or meet: columns 42..49
                // become left 42 and right 40. lumaMayChange is then false everywhere, and the
                // whole frame has to stay as it was.
                const AFMRect c{std::max(0, r.left), std::max(0, r.top), std::min(kW, r.right), std::min(kH, r.bottom)};
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        const uint32_t a = before[size_t(y) * kW + x], b = afmImgGetPixel(&img.im, x, y);
                        // In these three layouts a pixel outside the rectangle must keep its whole
                        // word, as no chroma is shared with a neighbour inside. The rest go on to
                        // the checks that treat luma and chroma apart.
                        if (f == 0x00700013u || f == 0x10200013u || f == 0x00200013u) {
                            if (!lumaMayChange(c, x, y)) {
                                ASSERT_EQ(a, b) << name(f, mode) << " at " << x << "," << y;
                            }
                            continue;
                        }
                        if (!lumaMayChange(c, x, y)) {
                            ASSERT_EQ(a >> 16, b >> 16) << name(f, mode) << " luma at " << x << "," << y;
                        }
                        // The chroma check is looser than the luma one: a pixel just outside keeps
                        // its luma but may see its chroma change with the partner inside.
                        if (!chromaMayChange(f, c, x, y)) {
                            ASSERT_EQ(a & 0xFFFF, b & 0xFFFF) << name(f, mode) << " chroma at " << x << "," << y;
                        }
                    }
            }
}

TEST(MakeupColorByMask, EachPixelTakesItsOwnWeightFromAnOddStart)
{
    // The same weights placed from an odd and an even corner: where both
    // process a pair, the pair's result is the same.
    const Picture pic = makePicture(kW, kH, 13);
    // Weights depend on the frame position and not on the corner, so both masks hold the same
    // value wherever they overlap.
    const OwnedMask odd(AFMRect{3, 5, 31, 25}, weightAt), even(AFMRect{2, 4, 31, 25}, weightAt);
    for (uint32_t f : kFastLayouts)
        for (int64_t mode : {AFM_CLR_MULTIPLY, AFM_CLR_SHADOW}) {
            OwnedImg a, b;
            ASSERT_TRUE(make(a, f, pic));
            ASSERT_TRUE(make(b, f, pic));
            afmImgColorByMask(&a.im, &odd.m, 0x2060E0, 256, mode);
            afmImgColorByMask(&b.im, &even.m, 0x2060E0, 256, mode);
            int changed = 0;
            // The loops stay within whole pairs and blocks that both masks cover. The masks end at
            // column 31 and row 25, so the pair 30/31 and the block of rows 24/25 are incomplete
            // and left out.
            for (int y = 6; y < 24; ++y)
                for (int x = 4; x < 30; ++x) {
                    ASSERT_EQ(afmImgGetPixel(&a.im, x, y), afmImgGetPixel(&b.im, x, y)) << name(f, mode) << " " << x << "," << y;
                    changed += afmImgGetPixel(&a.im, x, y) != pic.at(x, y);
                }
            EXPECT_GT(changed, 300) << name(f, mode);
            // Row 5 and column 3 of the odd mask are before its even start.
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(afmImgGetPixel(&a.im, x, 5) >> 16, pic.at(x, 5) >> 16) << name(f, mode);
            // Column 3 is the odd half of a pair whose even half lies outside the mask, so its
            // luma is not touched even though its own weight may be above zero.
            ASSERT_EQ(afmImgGetPixel(&a.im, 3, 10) >> 16, pic.at(3, 10) >> 16) << name(f, mode);
        }
}

TEST(MakeupColorByMask, ShadowAndDodgeFigures)
{
    // Shadow: the strength is K alone on black luma, so a white colour
    // (K = 0) leaves black pixels at their RGB round trip.
    Picture dark = makePicture(8, 2, 1);
    for (auto& v : dark.y)
        v = 0;
    const OwnedMask full(AFMRect{0, 0, 8, 2}, [](int, int) { return 255; });
    OwnedImg img;
    ASSERT_TRUE(make(img, 0x21200013u, dark));
    afmImgColorByMask(&img.im, &full.m, 0xFFFFFF, 256, AFM_CLR_SHADOW); // K = 0
    // The expected luma need not be 0. Luma 0 with U = 255 and V = 128 becomes a blue of 225 after
    // the limits, and that colour converts back to luma 26.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(afmImgGetPixel(&img.im, x, 0) >> 16, afmRGB2YUV(afmYUV2RGB(dark.at(x, 0))) >> 16);
    // Dodge with weight 255 and white keeps every channel.
    Picture grey = makePicture(8, 2, 2, 128, 128);
    OwnedImg d;
    ASSERT_TRUE(make(d, 0x21200013u, grey));
    afmImgColorByMask(&d.im, &full.m, 0xFFFFFF, 256, AFM_CLR_DODGE);
    for (int x = 0; x < 8; x += 2) {
        uint8_t y0, y1, u, v;
        // Only the lumas are compared; u and v are filled because the helper returns all four
        // values.
        roundTripPair(grey.at(x, 0), grey.at(x + 1, 0), y0, y1, u, v);
        EXPECT_EQ(afmImgGetPixel(&d.im, x, 0) >> 16, y0);
        EXPECT_EQ(afmImgGetPixel(&d.im, x + 1, 0) >> 16, y1);
    }
    // Dodge with a mid weight brightens; screen with white brightens.
    const OwnedMask half(AFMRect{0, 0, 8, 2}, [](int, int) { return 128; });
    // The comparison is strict, so it depends on a picture whose lumas stay below 255: a pixel
    // already at the top could not get brighter.
    for (int64_t mode : {AFM_CLR_DODGE, AFM_CLR_SCREEN, AFM_CLR_ADD}) {
        OwnedImg e;
        ASSERT_TRUE(make(e, 0x21200013u, grey));
        afmImgColorByMask(&e.im, &half.m, 0xFFFFFF, 256, mode);
        for (int x = 0; x < 8; ++x)
            EXPECT_GT(afmImgGetPixel(&e.im, x, 0) >> 16, grey.at(x, 0) >> 16) << mode;
    }
}

TEST(MakeupTint, EffectiveIntensityAndMeanFigures)
{
    // A luma gap of 128 cuts the intensity to a fifth, 51 after truncation. With no gap it stays
    // at 256, and without the flag the lumas have no influence.
    EXPECT_EQ(afmTintIntensity(256, AFM_TINT_ADAPT, 64, 192), 256 * 8192 / 40960);
    EXPECT_EQ(afmTintIntensity(256, AFM_TINT_ADAPT, 64, 64), 256);
    EXPECT_EQ(afmTintIntensity(200, 0, 64, 192), 200);
    // End to end on a flat area of luma 64 toward a grey of luma 192.
    ASSERT_EQ(afmBGR2YUV(0xC0C0C0), 0xC08080u);
    Picture flat = makePicture(16, 8, 4, 128, 128);
    for (auto& v : flat.y)
        v = 64;
    const OwnedMask full(AFMRect{0, 0, 16, 8}, [](int, int) { return 255; });
    for (uint32_t f : kFastLayouts) {
        OwnedImg img;
        ASSERT_TRUE(make(img, f, flat));
        afmImgColorByMask(&img.im, &full.m, 0xC0C0C0, 256, AFM_TINT_ADAPT);
        // The steps truncate in the kernels' order: the intensity is 51, then 255 * 51 >> 8 gives
        // w = 50, and (50 * 192 + 206 * 64 + 128) >> 8 gives a luma of 89. Keeping the fraction of
        // 51.2 until the end could give another result.
        const int64_t w = (255 * (256 * 8192 / 40960)) >> 8;
        const int want = int((w * 192 + (256 - w) * 64 + 128) >> 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(int(afmImgGetPixel(&img.im, x, y) >> 16), want) << name(f, 1);
    }
}

TEST(MakeupTint, ShiftUnderUniformWeightKeepsTheLumaSpread)
{
    const Picture lips = makePicture(24, 16, 21);
    const OwnedMask uniform(AFMRect{0, 0, 24, 16}, [](int, int) { return 255; });
    for (uint32_t f : kFastLayouts) {
        OwnedImg img;
        ASSERT_TRUE(make(img, f, lips));
        afmImgColorByMask(&img.im, &uniform.m, 0xE0E0E0, 256, 5);
        // The start values lie outside the possible differences of -255..255, so the first pixel
        // replaces both.
        int lo = 999, hi = -999;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                const int d = int(afmImgGetPixel(&img.im, x, y) >> 16) - lips.y[size_t(y) * 24 + x];
                lo = std::min(lo, d);
                hi = std::max(hi, d);
            }
        // Equal extremes mean that each pixel moved by the same amount, so the texture is kept.
        // This holds only while no shifted luma runs into 255, where the shift would be cut.
        EXPECT_EQ(lo, hi) << name(f, 5);
        EXPECT_GT(lo, 10) << name(f, 5);
    }
}

TEST(MakeupTint, WeightsOfOneOrLessChangeNothingWithTheMean)
{
    const Picture pic = makePicture(kW, kH, 17);
    // The weights are 0 and 1 in a chequerboard, so each pair holds one of each.
    const OwnedMask low(AFMRect{1, 1, kW - 1, kH - 1}, [](int x, int y) { return (x + y) % 2; });
    for (uint32_t f : kFastLayouts)
        for (int64_t flags : {1, 4, 5, 7}) {
            OwnedImg img;
            ASSERT_TRUE(make(img, f, pic));
            const auto before = pixels(img.im);
            afmImgColorByMask(&img.im, &low.m, 0x4040C0, 256, flags);
            EXPECT_EQ(pixels(img.im), before) << name(f, flags);
        }
}

TEST(MakeupTint, GlossBlendsTowardWhitePixelByPixel)
{
    // Flags 0 with white: luma toward 255 and chroma toward 128 by m/256;
    // planar kernels from the next even corner with the odd (4:2:2) or lower
    // right (4:2:0) pixel's weight, packed ones from the corner itself with
    // the pair's chroma blended by each pixel in turn.
    const Picture pic = makePicture(kW, kH, 23);
    const AFMRect r{3, 5, 29, 22};
    const OwnedMask mask(r, weightAt);
    // Adding 128 rounds to the nearest level: weight 128 takes luma 100 toward 255 as (32640 +
    // 12800 + 128) >> 8 = 178.
    const auto blend = [](int w, int v, int t) { return (w * t + (256 - w) * v + 128) >> 8; };
    for (uint32_t f : kFastLayouts) {
        OwnedImg img;
        ASSERT_TRUE(make(img, f, pic));
        afmImgColorByMask(&img.im, &mask.m, 0xFFFFFF, 256, 0);
        const bool packed = f == 0x21200013u || f == 0x25200013u;
        // For the corner (3, 5) the packed kernels start right there, while the planar ones start
        // at (4, 6), so column 3 and row 5 must stay unchanged in planar layouts.
        const int x0 = packed ? r.left : (r.left + 1) & ~1, y0 = packed ? r.top : (r.top + 1) & ~1;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; x += 2) {
                int Y[2] = {pic.y[size_t(y) * kW + x], pic.y[size_t(y) * kW + x + 1]};
                int U = pic.u[size_t(y) * kW + x], V = pic.v[size_t(y) * kW + x];
                for (int k = 0; k < 2; ++k) {
                    const int xx = x + k;
                    // Column 28 is the last one inside while its partner 29 is outside. In planar
                    // layouts its luma is therefore blended and the pair's chroma is not, as that
                    // would need the odd pixel.
                    if (xx < x0 || xx >= r.right || y < y0 || y >= r.bottom)
                        continue;
                    const int w = weightAt(xx, y);
                    if (w <= 0)
                        continue;
                    Y[k] = blend(w, Y[k], 255);
                    // Packed pairs blend the chroma twice, the second time from the first result:
                    // U = 100 with two weights of 128 goes to 114 and then to 121. Planar layouts
                    // blend it once.
                    const bool chroma = packed || (k == 1 && (!is420(f) || (y & 1)));
                    if (chroma) {
                        U = blend(w, U, 128);
                        V = blend(w, V, 128);
                    }
                }
                for (int k = 0; k < 2; ++k)
                    ASSERT_EQ(int(afmImgGetPixel(&img.im, x + k, y) >> 16), Y[k]) << name(f, 0) << " " << x + k << "," << y;
                // In 4:2:0 the block's chroma is predicted on its odd row, the one whose weight is
                // used, so the even row is checked for luma only.
                if (!is420(f) || (y & 1)) {
                    ASSERT_EQ(afmImgGetPixel(&img.im, x, y) & 0xFFFF, uint32_t(U << 8 | V)) << name(f, 0) << " " << x << "," << y;
                }
            }
    }
}

TEST(MakeupTint, AveragingPassesCountPairsAsTheKernelsDo)
{
    const Picture pic = makePicture(13, 5, 29);
    std::vector<uint8_t> m(13 * 5);
    // The fixed seed gives the same weights on each run, so a failure can be repeated.
    std::mt19937 rng(3);
    for (auto& v : m)
        v = uint8_t(rng() % 4); // 0..3: weights below 2 do not count
    OwnedImg yuyv, y1vy0u, planar;
    ASSERT_TRUE(make(yuyv, 0x21200013u, pic));
    ASSERT_TRUE(make(y1vy0u, 0x25200013u, pic));
    ASSERT_TRUE(make(planar, 0x50200013u, pic));
    int64_t pairS = 0, pairSY = 0, allS = 0, allSY = 0;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x) {
            const int w = m[size_t(y) * 13 + x], Y = pic.y[size_t(y) * 13 + x];
            if (w < 2)
                continue;
            allS += w;
            allSY += int64_t(w) * Y;
            // The packed kernels drop a whole pair when its even weight is below 2. Weights (1, 3)
            // add nothing to pairS but 3 to allS, while (3, 1) add 3 to both. The last column, 12,
            // is even and counts without a partner.
            if ((x & 1) == 0 || m[size_t(y) * 13 + x - 1] >= 2) {
                pairS += w;
                pairSY += int64_t(w) * Y;
            }
        }
    // Each kernel returns the sum of weights and stores the weighted luma sum through the pointer;
    // the quotient of the two is the mean luma. The variable is reused without a reset, so a call
    // has to overwrite it and not add to it.
    int64_t sy = 0;
    EXPECT_EQ(ImgColorByMask_YUYV_Arm_1(m.data(), 13, yuyv.im.plane[0], yuyv.im.pitch[0], 13, 5, &sy), pairS);
    EXPECT_EQ(sy, pairSY);
    EXPECT_EQ(ImgColorByMask_Y1VY0U_Arm_1(m.data(), 13, y1vy0u.im.plane[0], y1vy0u.im.pitch[0], 13, 5, &sy), pairS);
    EXPECT_EQ(sy, pairSY);
    EXPECT_EQ(ImgColorByMask_YUV420_Arm_1(m.data(), 13, planar.im.plane[0], planar.im.pitch[0], 13, 5, &sy), allS);
    EXPECT_EQ(sy, allSY);
}

TEST(MakeupColorByMask, SlowPathThroughRgb)
{
    const Picture pic = makePicture(16, 8, 31, 100, 156);
    const OwnedMask full(AFMRect{0, 0, 16, 8}, [](int, int) { return 255; });
    const OwnedMask zero(AFMRect{0, 0, 16, 8}, [](int, int) { return 0; });
    for (uint32_t f : {0x00200013u, 0x10200013u}) {
        // Zero weights: each pixel through the RGB round trip.
        OwnedImg z;
        ASSERT_TRUE(make(z, f, pic));
        // Unlike the fast layouts, which keep their bytes at weight zero, this path converts each
        // pixel to RGB and back, so the rounding of that trip is part of the expected result.
        afmImgColorByMask(&z.im, &zero.m, 0x808080, 256, AFM_CLR_MULTIPLY);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(afmImgGetPixel(&z.im, x, y), afmRGB2YUV(afmYUV2RGB(pic.at(x, y)))) << name(f, 16);
        // Multiply by grey 128 at full weight halves the luma.
        OwnedImg g;
        ASSERT_TRUE(make(g, f, pic));
        afmImgColorByMask(&g.im, &full.m, 0x808080, 256, AFM_CLR_MULTIPLY);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_NEAR(double(afmImgGetPixel(&g.im, x, y) >> 16), (pic.at(x, y) >> 16) / 2.0, 2.0) << name(f, 16);
        // Tint through the per-pixel form: flags 0, white, weight 255.
        OwnedImg t;
        ASSERT_TRUE(make(t, f, pic));
        afmImgColorByMask(&t.im, &full.m, 0xFFFFFF, 256, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint32_t p = pic.at(x, y);
                // Weight 255 leaves 1/256 of the source, so white is not reached everywhere: a
                // luma of 127 or more gives 255, and anything darker gives 254.
                const int want = int((255 * 255 + 1 * int(p >> 16) + 128) >> 8);
                ASSERT_EQ(int(afmImgGetPixel(&t.im, x, y) >> 16), want) << name(f, 0);
            }
    }
    // The per-pixel tint with the luma shift keeps the spread under a
    // uniform weight.
    OwnedImg planar;
    ASSERT_TRUE(make(planar, 0x10200013u, pic));
    // Flags 5 with a uniform weight must move each luma by one common amount, as in the fast
    // kernels.
    afmImgColorByMask(&planar.im, &full.m, 0xE0E0E0, 256, 5);
    int lo = 999, hi = -999;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const int d = int(afmImgGetPixel(&planar.im, x, y) >> 16) - int(pic.at(x, y) >> 16);
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
    EXPECT_EQ(lo, hi);
    EXPECT_GT(lo, 10);
    // A planar record missing a chroma plane is left alone.
    OwnedImg i420;
    ASSERT_TRUE(make(i420, 0x50200013u, pic));
    // The copy points to the same pixels as i420, so a write made through it would show up when
    // i420 is read below. i420 remains the owner.
    AFMImg broken = i420.im;
    broken.plane[2] = nullptr;
    for (int64_t flags : {AFM_CLR_MULTIPLY, AFM_CLR_SHADOW, int64_t(5)})
        afmImgColorByMask(&broken, &full.m, 0x808080, 256, flags);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(afmImgGetPixel(&i420.im, x, y) >> 16, pic.at(x, y) >> 16);
    // BGR: the colour's red meets the pixel's red.
    OwnedImg bgr;
    ASSERT_EQ(afmImgCreate(nullptr, &bgr.im, 0x00700013u, 4, 2), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            afmImgSetPixel(&bgr.im, x, y, 0x6090C0); // blue 0x60, green 0x90, red 0xC0
    const OwnedMask small(AFMRect{0, 0, 4, 2}, [](int, int) { return 255; });
    // The colour has red in its low byte and nothing in green and blue, so only the pixel's red of
    // 0xC0 survives the product.
    afmImgColorByMask(&bgr.im, &small.m, 0x0000FF, 256, AFM_CLR_MULTIPLY);
    EXPECT_EQ(afmImgGetPixel(&bgr.im, 1, 1), 0x0000C0u);
    // Tint and dodge on BGR, and any call on a grey or read-only layout, change nothing.
    for (int64_t flags : {0, 5, 80}) {
        afmImgColorByMask(&bgr.im, &small.m, 0xFFFFFF, 256, flags);
        EXPECT_EQ(afmImgGetPixel(&bgr.im, 1, 1), 0x0000C0u) << flags;
    }
    OwnedImg ro;
    ASSERT_EQ(afmImgCreate(nullptr, &ro.im, 0x24200013u, 4, 2), 0);
    afmImgSet(&ro.im, 77);
    // Each byte was set to 77, which is 0x4D, so the pixel read back must still be 0x4D4D4D.
    afmImgColorByMask(&ro.im, &small.m, 0xFFFFFF, 256, AFM_CLR_MULTIPLY);
    EXPECT_EQ(afmImgGetPixel(&ro.im, 2, 1), 0x4D4D4Du);
}

TEST(MakeupColorByMaskEx, GreySourceIsAPlacedMask)
{
    const Picture pic = makePicture(kW, kH, 37);
    OwnedImg grey;
    ASSERT_EQ(afmImgCreate(nullptr, &grey.im, 0x10100011u, 15, 11), 0);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 15; ++x)
            afmImgSetPixel(&grey.im, x, y, uint32_t(weightAt(x, y)) << 16);
    // The three positions place the 15 x 11 source inside the frame, across the left and bottom
    // edges, and across the right and top edges.
    for (const __tag_point at : {__tag_point{5, 3}, __tag_point{-4, 21}, __tag_point{31, -2}})
        for (uint32_t f : kFastLayouts)
            for (int64_t mode : {AFM_CLR_MULTIPLY, int64_t(5)}) {
                OwnedImg a, b;
                ASSERT_TRUE(make(a, f, pic));
                ASSERT_TRUE(make(b, f, pic));
                // The intensity of 900 must give the same pixels as the 256 passed in the direct
                // call below, so this form has to hold it at 256.
                afmImgColorByMaskEx(&a.im, &grey.im, at.x, at.y, 900, 0x3070B0, mode);
                // The mask borrows the grey image's plane and pitch without copying, so grey has
                // to outlive it. The right and bottom edges are exclusive, hence the plain sums
                // with 15 and 11.
                const AFMAreaMask placed{grey.im.plane[0], grey.im.pitch[0], {at.x, at.y, at.x + 15, at.y + 11}};
                afmImgColorByMask(&b.im, &placed, 0x3070B0, 256, mode);
                EXPECT_EQ(pixels(a.im), pixels(b.im)) << name(f, mode);
            }
}

TEST(MakeupColorByMaskEx, ColourSourceMultipliesAndSkipsWhite)
{
    const Picture pic = makePicture(kW, kH, 41, 20, 236);
    for (uint32_t f : kFastLayouts) {
        OwnedImg src;
        ASSERT_EQ(afmImgCreate(nullptr, &src.im, 0x00700013u, 20, 12), 0);
        afmImgSet(&src.im, 255);
        OwnedImg img;
        ASSERT_TRUE(make(img, f, pic));
        const auto before = pixels(img.im);
        // The colour argument is 0, yet the picture must not turn black: with a BGR source the
        // colours come from the source pixels.
        afmImgColorByMaskEx(&img.im, &src.im, 7, 5, 256, 0, AFM_CLR_MULTIPLY);
        EXPECT_EQ(pixels(img.im), before) << name(f, 16) << " white";
        // Grey 128 scales luma by a half; an even white pixel skips its pair
        // whatever its odd partner holds; 253 is applied.
        afmImgSet(&src.im, 128);
        for (int y = 0; y < 12; ++y) {
            // Source column 3 lands on frame column 3 + 7 = 10. Its partner, frame column 11,
            // comes from a grey source pixel but is skipped with it.
            afmImgSetPixel(&src.im, 3, y, 0xFFFFFF); // frame column 10, even
            afmImgSetPixel(&src.im, 5, y, 0xFDFDFD); // frame column 12
        }
        afmImgColorByMaskEx(&img.im, &src.im, 7, 5, 256, 0, AFM_CLR_MULTIPLY);
        // A BGR source with other flags changes nothing.
        afmImgColorByMaskEx(&img.im, &src.im, 7, 5, 256, 0, AFM_CLR_SCREEN);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int in = int(pic.at(x, y) >> 16), out = int(afmImgGetPixel(&img.im, x, y) >> 16);
                // The source covers columns 7..26 and rows 5..16, but only whole pairs and blocks
                // from the next even corner are processed, which leaves columns 8..25 and rows
                // 6..15.
                const bool inside = x >= 8 && x < 26 && y >= 6 && y < 16;
                if (!inside || x == 10 || x == 11)
                    ASSERT_EQ(out, in) << name(f, 16) << " " << x << "," << y;
                else if (x == 12)
                    ASSERT_NEAR(out, in * 253 / 256.0, 1.0) << name(f, 16) << " " << x << "," << y;
                else
                    ASSERT_NEAR(out, in / 2.0, 1.0) << name(f, 16) << " " << x << "," << y;
            }
    }
}

// Eye brightening of one face: the range tables against their rule, eye
// centres, orientation, ratio and boxes by hand, the mask helpers, and a
// synthetic face: the eyes change inside their boxes only and gain
// contrast; level 0, small faces and ratios beyond 32 change nothing; a
// face without skin reports no seed; a centre outside the face is refused.
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "face/skin/FREyeBright.h"

#include "fr_skin_test_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using skintest::Image;
using skintest::inEllipse;

// A face of skin colour in its rectangle with two eyes: white sclera, a
// dark iris in the middle.
struct EyeFace
{
    // Half-open: paint fills x from left up to but not including right, so the face is side pixels
    // wide.
    FRRect rect;
    // Eye centres sit at 30 and 70 percent of the width and 40 percent of the height. A face at
    // (80, 60) with side 400 has them at (200, 220) and (360, 220).
    __tag_point centres[2];
    // Pixel words hold luma in bits 16 to 23 and the two chroma bytes below it.
    uint32_t skin = 170u << 16 | 110u << 8 | 150u;
    EyeFace(int x, int y, int side)
        : rect{x, y, x + side, y + side},
          centres{{x + side * 3 / 10, y + side * 2 / 5}, {x + side * 7 / 10, y + side * 2 / 5}}
    {
    }
    // Paints the whole image, background included. The noise depends on the seed and the pixel
    // order alone, so two images of equal size painted with one seed start out identical, which
    // lets a test compare source and destination.
    void paint(FRImg* img, uint32_t seed) const
    {
        std::mt19937 rng(seed);
        std::normal_distribution<double> n(0, 3);
        const double side = rect.right - rect.left;
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x) {
                uint32_t p = 60u << 16 | 128u << 8 | 128u;
                if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom)
                    p = skin;
                // The iris is drawn after the sclera and so replaces its middle. With side 400 the
                // sizes passed are 36 by 16 for the sclera and 14 by 14 for the iris.
                for (const auto& c : centres) {
                    if (inEllipse(x, y, c.x, c.y, side * 0.09, side * 0.04))
                        p = 190u << 16 | 126u << 8 | 130u;
                    if (inEllipse(x, y, c.x, c.y, side * 0.035, side * 0.035))
                        p = 70u << 16 | 120u << 8 | 134u;
                }
                // Noise goes on luma only; the chroma bytes pass through unchanged, so the skin
                // colour stays exact.
                const int Y = std::clamp(int((p >> 16) & 0xFF) + int(std::lround(n(rng))), 0, 255);
                FRImgSetPixel(img, x, y, uint32_t(Y) << 16 | (p & 0xFFFF));
            }
    }
};

} // namespace

TEST(FREyeBrightTables, RangeWeightsFollowTheirRule)
{
    for (int x = 0; x < 256; ++x) {
        // Adding 0.5 before floor rounds halves up. Index 128 gives 63 in the near table (power 2)
        // and 4 in the far table (power 6), which falls off much faster.
        EXPECT_EQ(g_pEyeRangeNear[x], int(std::floor(255.0 * std::pow((255 - x) / 255.0, 2) + 0.5))) << x;
        EXPECT_EQ(g_pEyeRangeFar[x], int(std::floor(255.0 * std::pow((255 - x) / 255.0, 6) + 0.5))) << x;
    }
    EXPECT_EQ(g_pEyeRangeNear[0], 255);
    EXPECT_EQ(g_pEyeRangeFar[255], 0);
}

TEST(FREyeBright, CentresOrientationRatioAndBoxes)
{
    // Point i is (10 * i, 3 * i), so each expected coordinate tells which outline point was used:
    // x = 390 is point 39 and y = 153 is point 51.
    std::vector<__tag_point> p(95);
    for (int i = 0; i < 95; ++i)
        p[size_t(i)] = {10 * i, 3 * i};
    __tag_point c[2];
    FRPointSet s16{p.data(), 16};
    ASSERT_EQ(FREyeCentres(&s16, c), 0);
    // With 16 points a centre is the rounded midpoint of two corners: points 0 and 3 give 15,
    // points 4 and 7 give 55.
    EXPECT_EQ(c[0].x, (0 + 30 + 1) / 2);
    EXPECT_EQ(c[1].x, (40 + 70 + 1) / 2);
    FRPointSet s95{p.data(), 95};
    ASSERT_EQ(FREyeCentres(&s95, c), 0);
    // With 95 points a centre is the rounded mean of four points, here 1742 / 4 = 435.
    EXPECT_EQ(c[0].x, (390 + 450 + 420 + 480 + 2) / 4);
    EXPECT_EQ(c[1].y, (153 + 171 + 180 + 162 + 2) / 4);
    FRPointSet s24{p.data(), 24};
    EXPECT_EQ(FREyeCentres(&s24, c), -904);

    // The code follows the vector from the first centre to the second. Image y grows downward, so
    // (2, -10) points up and (2, 10) points down.
    const __tag_point level[2] = {{0, 0}, {10, 3}}, up[2] = {{0, 0}, {2, -10}}, down[2] = {{0, 0}, {2, 10}},
                      back[2] = {{10, 0}, {0, 0}};
    EXPECT_EQ(FREyeOrientation(level), 1);
    EXPECT_EQ(FREyeOrientation(up), 2);
    EXPECT_EQ(FREyeOrientation(down), 3);
    EXPECT_EQ(FREyeOrientation(back), 4);

    const FRRect r256{0, 0, 256, 256}, r257{0, 0, 257, 256}, r1500{0, 0, 1500, 1500};
    // 256 x 256 is exactly the limit of 65536 pixels and needs no reduction; one more column does.
    // For 1500 x 1500 a ratio of 4 would still leave 140625 pixels, while 8 leaves 35156.
    EXPECT_EQ(FR_GetReduceRatio(&r256, 65536), 1);
    EXPECT_EQ(FR_GetReduceRatio(&r257, 65536), 2);
    EXPECT_EQ(FR_GetReduceRatio(&r1500, 65536), 8);

    // Boxes: w = h = 200, code 1: hx = 33, hy = 20.
    const FRRect face{100, 100, 300, 300};
    const __tag_point centres[2] = {{160, 180}, {240, 181}};
    FRRect l, r;
    ASSERT_EQ(FRSetEyeRect(nullptr, nullptr, &face, 1, centres, &l, &r), 0);
    // Left and top round up to a multiple of 4, and width and height round down, so a box stays
    // within centre plus or minus half size. Here left is 128, and right is 128 + 64 = 192.
    EXPECT_EQ(l.left, (160 - 33 + 3) & ~3);
    EXPECT_EQ(l.right, l.left + ((160 + 33 - l.left) & ~3));
    EXPECT_EQ(l.top, (180 - 20 + 3) & ~3);
    EXPECT_EQ(r.bottom, r.top + ((181 + 20 - r.top) & ~3));
    // Codes 2 and 3: hx = 21, hy = 25.
    ASSERT_EQ(FRSetEyeRect(nullptr, nullptr, &face, 2, centres, &l, &r), 0);
    EXPECT_EQ(l.left, (160 - 21 + 3) & ~3);
    EXPECT_EQ(l.top, (180 - 25 + 3) & ~3);
    // The first centre has x = 90, left of the face edge at 100, which must give -3 and not a
    // clipped box.
    const __tag_point outside[2] = {{90, 180}, {240, 181}};
    EXPECT_EQ(FRSetEyeRect(nullptr, nullptr, &face, 1, outside, &l, &r), -3);
    EXPECT_EQ(FRSetEyeRect(nullptr, nullptr, &face, 1, nullptr, &l, &r), -904);

    // Boxes from an outline: margin min(((200 / 32) + 3) & ~3, 32) = 8.
    const __tag_point outline[8] = {{140, 170}, {150, 165}, {170, 172}, {155, 180},
                                    {230, 170}, {240, 165}, {262, 171}, {245, 190}};
    // The first four points belong to the left eye and the last four to the right. The return
    // value comes from the lowest point: y = 190 rounds up to 192, and the margin makes it 200.
    EXPECT_EQ(FRSetRtEyeByOutline(&face, outline, &l, &r), ((190 + 3) & ~3) + 8);
    EXPECT_EQ(l.left, 140 - 8);
    EXPECT_EQ(r.right, ((262 + 3) & ~3) + 8);
}

TEST(FREyeBright, MaskHelpers)
{
    FRMask m{};
    ASSERT_EQ(FRMaskCreate(nullptr, &m, 20, 12), 0);
    FRMaskSet(&m, 0);
    m.valid = {0, 0, 20, 12};
    // The filled area reaches past the bands that must be cleared, so the zeros checked below come
    // from the call and not from the initial fill.
    for (int y = 1; y < 11; ++y)
        for (int x = 6; x < 19; ++x)
            m.data[y * m.pitch + x] = 200;
    FRMaskClearEdgeBand(&m);
    // Top within 2: rows 0-3 cleared; right beyond 15: columns 16-19.
    EXPECT_EQ(m.data[3 * m.pitch + 8], 0);
    EXPECT_EQ(m.data[5 * m.pitch + 16], 0);
    EXPECT_EQ(m.data[5 * m.pitch + 8], 200);
    EXPECT_EQ(m.data[10 * m.pitch + 8], 0);   // bottom 10 > 12 - 5
    FRMaskRelease(nullptr, &m);

    // Growth over 255s: a 3 x 3 block and a lone seed of another value.
    std::vector<uint8_t> buf(10 * 10, 0);
    for (int y = 2; y < 5; ++y)
        for (int x = 2; x < 5; ++x)
            buf[size_t(y * 10 + x)] = 255;
    // Two int16_t entries for each of the 100 queue places passed to the calls below.
    std::vector<int16_t> queue(200);
    __tag_point c{};
    int32_t n = 0;
    // Starts in a corner of the block, so the centre (3, 3) must come from averaging the grown
    // pixels and not from the seed. Visited pixels change from 255 to 128.
    EXPECT_EQ(FRGrowRegionFromSeed(buf.data(), 10, 10, 10, {2, 2}, queue.data(), 100, &n, &c), 9);
    EXPECT_EQ(n, 9);
    EXPECT_EQ(c.x, 3);
    EXPECT_EQ(c.y, 3);
    EXPECT_EQ(buf[size_t(4 * 10 + 4)], 128);
    // The seed pixel holds 0, yet it is counted and marked; growth ends there because no neighbour
    // is 255. Both output pointers may be null.
    EXPECT_EQ(FRGrowRegionFromSeed(buf.data(), 10, 10, 10, {8, 8}, queue.data(), 100, nullptr, nullptr), 1);
    EXPECT_EQ(buf[size_t(8 * 10 + 8)], 128);
    // A full queue leaves the rest at 255.
    std::fill(buf.begin(), buf.end(), uint8_t(255));
    EXPECT_EQ(FRGrowRegionFromSeed(buf.data(), 10, 10, 10, {0, 0}, queue.data(), 5, nullptr, nullptr), 5);
    EXPECT_EQ(std::count(buf.begin(), buf.end(), uint8_t(128)), 5);
}

TEST(FREyeBright, EyesGainContrastInsideTheirBoxesOnly)
{
    const int W = 560, H = 520;
    const EyeFace face(80, 60, 400);
    Image src(FR_FMT_YUYV, W, H), dst(FR_FMT_YUYV, W, H);
    face.paint(&src.img, 1);
    // Same seed as the source, so any later difference between the two comes from the brightening.
    face.paint(&dst.img, 1);
    const auto before = dst.pixels();
    const int code = FREyeOrientation(face.centres);
    ASSERT_EQ(code, 1);
    // Level 0 must report success and leave the destination untouched.
    ASSERT_EQ(FREyeShining(nullptr, &src.img, &face.rect, code, face.centres, 0, &dst.img), 0);
    EXPECT_EQ(dst.pixels(), before);
    ASSERT_EQ(FREyeShining(nullptr, &src.img, &face.rect, code, face.centres, 100, &dst.img), 0);
    // The boxes are computed from the face rounded inward to multiples of 4. This face already
    // lies on such multiples, so rounding leaves it as it is.
    const FRRect rounded{(face.rect.left + 3) & ~3, (face.rect.top + 3) & ~3, face.rect.right & ~3,
                         face.rect.bottom & ~3};
    FRRect boxes[2];
    ASSERT_EQ(FRSetEyeRect(nullptr, &src.img, &rounded, code, face.centres, &boxes[0], &boxes[1]), 0);
    const auto after = dst.pixels();
    int changed = 0;
    double scleraBefore = 0, scleraAfter = 0, irisBefore = 0, irisAfter = 0;
    int nS = 0, nI = 0;
    const double side = 400;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = size_t(y * W + x);
            bool inBox = false;
            for (const FRRect& b : boxes)
                inBox |= x >= b.left && x < b.right && y >= b.top && y < b.bottom;
            // One differing pixel outside both boxes ends the test; the contrast figures are
            // gathered inside the boxes only.
            if (!inBox) {
                ASSERT_EQ(after[i], before[i]) << x << "," << y;
                continue;
            }
            changed += after[i] != before[i];
            for (const auto& c : face.centres) {
                // The sampled regions are smaller than the painted ones, 12 against 14 for the
                // iris at side 400, and the sclera leaves out a disc of 18, so mixed edge pixels
                // stay out of both means.
                if (inEllipse(x, y, c.x, c.y, side * 0.03, side * 0.03)) {
                    irisBefore += int(before[i] >> 16);
                    irisAfter += int(after[i] >> 16);
                    ++nI;
                } else if (inEllipse(x, y, c.x, c.y, side * 0.085, side * 0.035) &&
                           !inEllipse(x, y, c.x, c.y, side * 0.045, side * 0.045)) {
                    scleraBefore += int(before[i] >> 16);
                    scleraAfter += int(after[i] >> 16);
                    ++nS;
                }
            }
        }
    EXPECT_GT(changed, 500);
    // These two must stop the test, since nS and nI divide the sums below.
    ASSERT_GT(nS, 100);
    ASSERT_GT(nI, 100);
    // Mean sclera luma minus mean iris luma; the painted values 190 and 70 put it near 120 before
    // the call.
    const double contrastBefore = scleraBefore / nS - irisBefore / nI;
    const double contrastAfter = scleraAfter / nS - irisAfter / nI;
    EXPECT_GT(contrastAfter, contrastBefore) << contrastBefore << " -> " << contrastAfter;
}

TEST(FREyeBright, FacesThatAreLeftAlone)
{
    const int W = 300, H = 300;
    Image src(FR_FMT_YUYV, W, H), dst(FR_FMT_YUYV, W, H);
    // Small: 96 x 96 after rounding, fewer than 10,000 pixels.
    const EyeFace small(10, 10, 98);
    small.paint(&src.img, 2);
    small.paint(&dst.img, 2);
    const auto before = dst.pixels();
    // Skipping a face that is too small counts as success, not as an error.
    EXPECT_EQ(FREyeShining(nullptr, &src.img, &small.rect, 1, small.centres, 100, &dst.img), 0);
    EXPECT_EQ(dst.pixels(), before);
    // No skin colour at all: no seed.
    EyeFace blue(20, 20, 240);
    // Uniform colour over the source; blue lends its rectangle and centres and is never painted.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            FRImgSetPixel(&src.img, x, y, 120u << 16 | 180u << 8 | 100u);
    EXPECT_EQ(FREyeShining(nullptr, &src.img, &blue.rect, 1, blue.centres, 100, &dst.img), -1001);
    // A centre outside the face; no centres.
    const EyeFace face(20, 20, 240);
    // Skin is back in the source, so the two refusals below come from the centres alone.
    face.paint(&src.img, 4);
    const __tag_point off[2] = {{5, 100}, {200, 100}};
    EXPECT_EQ(FREyeShining(nullptr, &src.img, &face.rect, 1, off, 100, &dst.img), -3);
    EXPECT_EQ(FREyeShining(nullptr, &src.img, &face.rect, 1, nullptr, 100, &dst.img), -904);
    // A tuning ratio above 32 leaves the eye as it is.
    FRMask m{};
    ASSERT_EQ(FRMaskCreate(nullptr, &m, 4, 4), 0);
    FRMaskSet(&m, 200);
    FRImg view = dst.img;
    // Taken afresh, so the check does not depend on what the calls above did to the destination.
    const auto kept = dst.pixels();
    EXPECT_EQ(FREyeTuningByMask(nullptr, &view, 100, &m, 64), 0);
    EXPECT_EQ(dst.pixels(), kept);
    FRMaskRelease(nullptr, &m);
}

TEST(FREyeBright, FacesAtTheFrameEdgeAndOtherLayouts)
{
    for (const uint32_t format : {FR_FMT_YUYV, FR_FMT_YUV420Planar, FR_FMT_YUV420VU}) {
        const int W = 300, H = 260;
        Image src(format, W, H), dst(format, W, H);
        // The face starts at pixel (0, 0), so reading left of or above it would leave the image.
        const EyeFace face(0, 0, 256);
        face.paint(&src.img, 5);
        face.paint(&dst.img, 5);
        EXPECT_EQ(FREyeShining(nullptr, &src.img, &face.rect, 1, face.centres, 100, &dst.img), 0) << std::hex << format;
        // Its right and bottom edges equal the image size, the opposite case. Only the return
        // codes are checked here.
        const EyeFace corner(W - 256, H - 256, 256);
        corner.paint(&src.img, 6);
        corner.paint(&dst.img, 6);
        EXPECT_EQ(FREyeShining(nullptr, &src.img, &corner.rect, 1, corner.centres, 100, &dst.img), 0)
            << std::hex << format;
    }
}

// Recolouring through HSV by a colour mask and smoothing by mask: the HSV
// figures of the eye-line and lip passes, the contrast step, the area rules,
// and the smoothing mix against a brute-force window mean.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "face/makeup/AFMColor.h"
#include "face/makeup/AFMRecolor.h"
#include "face/makeup/AFMSmoothByMask.h"
#include "face/makeup/afm_blend_test_util.h"

using namespace afmtest;

namespace {

constexpr uint32_t kYuyv = 0x21200013u;

// A colour record over rect: kind 2 (blue, green, red, weight) or kind 0
// (weight, blue, green, red), colour planes stored as 255 - value.
struct ColourRecord
{
    std::vector<OwnedMask> planes;
    AFMBGRMask rec{};
    template <class W>
    ColourRecord(AFMRect r, int kind, uint32_t rgb, W weight)
    {
        const int red = (rgb >> 16) & 0xFF, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
        const int order[2][4] = {{-1, blue, green, red}, {blue, green, red, -1}};
        for (int p = 0; p < 4; ++p) {
            const int v = order[kind == 2][p];
            if (v < 0)
                planes.emplace_back(r, weight);
            else
                planes.emplace_back(r, [v](int, int) { return 255 - v; });
        }
        for (int p = 0; p < 4; ++p)
            rec.plane[p] = planes[p].m;
    }
};

Picture flatPicture(int w, int h, int y, int u = 128, int v = 128)
{
    Picture p = makePicture(w, h, 1);
    for (size_t i = 0; i < p.y.size(); ++i) {
        p.y[i] = uint8_t(y);
        p.u[i] = uint8_t(u);
        p.v[i] = uint8_t(v);
    }
    return p;
}

uint32_t hsvAt(const AFMImg& im, int x, int y) { return afmRGB2HSV(afmYUV2RGB(afmImgGetPixel(&im, x, y))); }

int hueDistance(int a, int b)
{
    const int d = std::abs(a - b) % 256;
    return std::min(d, 256 - d);
}

} // namespace

TEST(MakeupRecolor, GreyPixelTakesTemplateHueWithSaturation30)
{
    const uint32_t colours[] = {0xC83C28, 0x30A050, 0x4060D0, 0xB040B0};
    for (uint32_t rgb : colours) {
        const Picture pic = flatPicture(16, 6, 150);
        OwnedImg img;
        ASSERT_TRUE(make(img, kYuyv, pic));
        // Weight 128 at level 256 gives d = 256: the new colour itself.
        const ColourRecord rec(AFMRect{0, 0, 16, 6}, 2, rgb, [](int, int) { return 128; });
        const int64_t levels[2] = {256, 256};
        ASSERT_EQ(afmImgClrBy_BGR_Mask(nullptr, &img.im, &rec.rec, levels, 2), 0);
        const uint32_t want = afmRGB2HSV(rgb);
        for (int x = 0; x < 16; ++x) {
            const uint32_t hsv = hsvAt(img.im, x, 3);
            EXPECT_LE(hueDistance(int(hsv >> 16), int(want >> 16)), 4) << std::hex << rgb;
            EXPECT_NEAR(int((hsv >> 8) & 0xFF), 30, 5) << std::hex << rgb;
            EXPECT_NEAR(int(hsv & 0xFF), 150, 3) << std::hex << rgb;
        }
    }
}

TEST(MakeupRecolor, WeightsLevelsAndArea)
{
    const Picture pic = makePicture(24, 10, 3, 100, 156);
    const int64_t levels[2] = {256, 256};
    // Pairs with both weights 0 stay; a full weight at level 100 overshoots
    // (d = 510) and is clamped; processing starts at the next even column.
    const AFMRect r{3, 2, 21, 8};
    const ColourRecord rec(r, 2, 0x30A050, [](int x, int) { return x < 9 ? 0 : (x == 9 ? 0 : 255); });
    OwnedImg img;
    ASSERT_TRUE(make(img, kYuyv, pic));
    ASSERT_EQ(afmImgClrBy_BGR_Mask(nullptr, &img.im, &rec.rec, levels, 2), 0);
    // Pairs from column 4 to 19 are processed; those of columns 4..9 have
    // both weights 0.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 24; ++x)
            if (!(y >= 2 && y < 8 && x >= 10 && x < 20)) {
                ASSERT_EQ(afmImgGetPixel(&img.im, x, y), pic.at(x, y)) << x << "," << y;
            }
    // A full weight at level 256 overshoots the new colour (d = 510): the
    // hue moves toward the template's and the saturation far above 30.
    const int green = int(afmRGB2HSV(0x30A050) >> 16);
    for (int x = 10; x < 20; ++x) {
        const uint32_t before = afmRGB2HSV(afmYUV2RGB(pic.at(x, 4))), hsv = hsvAt(img.im, x, 4);
        EXPECT_LT(hueDistance(int(hsv >> 16), green), std::max(4, hueDistance(int(before >> 16), green))) << x;
        EXPECT_GT(int((hsv >> 8) & 0xFF), 60) << x;
    }

    // Rows past the frame are clipped; an area wholly outside is -2; other
    // layouts and kinds change nothing and report 0.
    const ColourRecord tall(AFMRect{2, -4, 12, 30}, 2, 0x30A050, [](int, int) { return 255; });
    OwnedImg t;
    ASSERT_TRUE(make(t, kYuyv, pic));
    EXPECT_EQ(afmImgClrBy_BGR_Mask(nullptr, &t.im, &tall.rec, levels, 2), 0);
    EXPECT_NE(afmImgGetPixel(&t.im, 4, 0), pic.at(4, 0));
    EXPECT_NE(afmImgGetPixel(&t.im, 4, 9), pic.at(4, 9));
    const ColourRecord outside(AFMRect{30, 2, 40, 8}, 2, 0x30A050, [](int, int) { return 255; });
    EXPECT_EQ(afmImgClrBy_BGR_Mask(nullptr, &t.im, &outside.rec, levels, 2), -2);
    OwnedImg nv12, y;
    ASSERT_TRUE(make(nv12, 0x51200013u, pic));
    ASSERT_TRUE(make(y, kYuyv, pic));
    EXPECT_EQ(afmImgClrBy_BGR_Mask(nullptr, &nv12.im, &rec.rec, levels, 2), 0);
    EXPECT_EQ(pixels(nv12.im)[4 * 24 + 12], pic.at(12, 4));
    EXPECT_EQ(afmImgClrBy_BGR_Mask(nullptr, &y.im, &rec.rec, levels, 1), 0);
    EXPECT_EQ(pixels(y.im), pixels(nv12.im));
}

TEST(MakeupRecolor, LipPassTakesHueAndSaturation)
{
    // A flat area: the contrast step leaves it, then hue and saturation
    // come from the template and the value from the pixel.
    const Picture pic = flatPicture(12, 4, 140, 120, 140);
    OwnedImg img;
    ASSERT_TRUE(make(img, kYuyv, pic));
    const uint32_t rgb = 0xC03050;
    ColourRecord rec(AFMRect{0, 0, 12, 4}, 0, rgb, [](int, int) { return 128; });
    const int64_t levels[2] = {512, 512}; // d = (128 * 512) >> 8 = 256
    const uint32_t value = afmRGB2HSV(afmYUV2RGB(pic.at(0, 0))) & 0xFF;
    ASSERT_EQ(afmImgClrBy_BGR_Mask(nullptr, &img.im, &rec.rec, levels, 0), 0);
    const uint32_t want = afmRGB2HSV(rgb);
    for (int x = 0; x < 12; ++x) {
        const uint32_t hsv = hsvAt(img.im, x, 2);
        EXPECT_LE(hueDistance(int(hsv >> 16), int(want >> 16)), 4);
        EXPECT_NEAR(int((hsv >> 8) & 0xFF), int((want >> 8) & 0xFF), 8);
        EXPECT_NEAR(int(hsv & 0xFF), int(value), 4);
    }
}

TEST(MakeupRecolor, ContrastStepStretchesAroundTheMean)
{
    Picture pic = flatPicture(16, 4, 80);
    for (int y = 0; y < 4; ++y)
        for (int x = 8; x < 16; ++x)
            pic.y[size_t(y) * 16 + x] = 120;
    OwnedImg img;
    ASSERT_TRUE(make(img, kYuyv, pic));
    // The odd last column (15) is left out of the mean and of the step.
    const OwnedMask mask(AFMRect{0, 0, 15, 4}, [](int, int) { return 255; });
    EXPECT_EQ(_AdjustYChannelContrast(&img.im, &mask.m), 0);
    // Mean (7 x 80 + ... ) over columns 0..13: 8 of 80, 6 of 120 -> 97.
    const int g = (8 * 80 + 6 * 120) / 14;
    const auto stretched = [g](int y) { return std::clamp(int(1.75f * float(y - g) + float(g)), 0, 255); };
    for (int x = 0; x < 14; ++x) {
        const int in = pic.y[size_t(x)];
        EXPECT_NEAR(int(afmImgGetPixel(&img.im, x, 1) >> 16), stretched(in), 1) << x;
    }
    EXPECT_EQ(afmImgGetPixel(&img.im, 15, 1) >> 16, 120u);
    // A uniform area stays; chroma is untouched.
    const Picture flat = flatPicture(8, 2, 90, 100, 150);
    OwnedImg f;
    ASSERT_TRUE(make(f, kYuyv, flat));
    const OwnedMask all(AFMRect{0, 0, 8, 2}, [](int, int) { return 200; });
    _AdjustYChannelContrast(&f.im, &all.m);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(afmImgGetPixel(&f.im, x, 1), flat.at(x, 1));
}

TEST(MakeupSmoothByMask, MixesTheWindowMeanByWeightAndStrength)
{
    const Picture pic = makePicture(20, 14, 43);
    const AFMRect r{3, 2, 17, 12};
    for (uint32_t f : {kYuyv, 0x00200013u, 0x10200013u}) {
        for (int radius : {2, 100}) {
            OwnedImg img;
            ASSERT_TRUE(make(img, f, pic));
            const auto before = pixels(img.im);
            // One pixel at full weight; weight 3 elsewhere is below the
            // threshold at strength 256.
            const OwnedMask mask(r, [](int x, int y) { return x == 9 && y == 6 ? 255 : 3; });
            ASSERT_EQ(afmImgSmoothByMask(nullptr, &img.im, &mask.m, radius, 256), 0);
            const int x0 = std::max(r.left, 9 - radius), x1 = std::min(r.right, 9 + radius + 1);
            const int y0 = std::max(r.top, 6 - radius), y1 = std::min(r.bottom, 6 + radius + 1);
            const uint32_t own = before[6 * 20 + 9];
            uint32_t want = 0;
            for (int s = 16; s >= 0; s -= 8) {
                int64_t sum = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x)
                        sum += (before[size_t(y) * 20 + x] >> s) & 0xFF;
                const int64_t n = int64_t(x1 - x0) * (y1 - y0);
                const double mean = std::floor((double(sum) + double(n / 2)) / double(n));
                want |= uint32_t((int64_t(mean) * 159 + int64_t((own >> s) & 0xFF) * 97 + 128) >> 8) << s;
            }
            const auto after = pixels(img.im);
            if (f == kYuyv) {
                // The pair's chroma follows the written pixel's.
                EXPECT_EQ(after[6 * 20 + 9], want) << radius;
                EXPECT_EQ(after[6 * 20 + 8] >> 16, before[6 * 20 + 8] >> 16);
            } else {
                EXPECT_EQ(after[6 * 20 + 9], want) << std::hex << f << " " << radius;
                for (size_t i = 0; i < after.size(); ++i) {
                    if (i != 6 * 20 + 9) {
                        ASSERT_EQ(after[i], before[i]) << i;
                    }
                }
            }
        }
    }
}

TEST(MakeupSmoothByMask, SmoothedPixelsFeedLaterWindows)
{
    // Two neighbours at full weight: the second's window sees the first as
    // already smoothed, so the result differs from smoothing both from the
    // original.
    Picture pic = makePicture(10, 5, 47);
    for (int x = 0; x < 10; ++x)
        pic.y[size_t(2) * 10 + x] = uint8_t(x < 5 ? 20 : 230);
    OwnedImg img;
    ASSERT_TRUE(make(img, 0x10200013u, pic));
    const OwnedMask mask(AFMRect{0, 0, 10, 5}, [](int x, int y) { return y == 2 && (x == 4 || x == 5) ? 255 : 0; });
    ASSERT_EQ(afmImgSmoothByMask(nullptr, &img.im, &mask.m, 1, 256), 0);
    const auto mix = [](int64_t sum, int64_t n, int own) { return int((((sum + n / 2) / n) * 159 + own * 97 + 128) >> 8); };
    auto Y = [&](int x, int y) { return int64_t(pic.y[size_t(y) * 10 + x]); };
    int64_t s4 = 0;
    for (int y = 1; y <= 3; ++y)
        for (int x = 3; x <= 5; ++x)
            s4 += Y(x, y);
    const int y4 = mix(s4, 9, int(Y(4, 2)));
    int64_t s5 = 0;
    for (int y = 1; y <= 3; ++y)
        for (int x = 4; x <= 6; ++x)
            s5 += (x == 4 && y == 2) ? y4 : Y(x, y);
    EXPECT_EQ(int(afmImgGetPixel(&img.im, 4, 2) >> 16), y4);
    EXPECT_EQ(int(afmImgGetPixel(&img.im, 5, 2) >> 16), mix(s5, 9, int(Y(5, 2))));
}

TEST(MakeupSmoothByMask, RefusesRectanglesOutsideAndOtherLayouts)
{
    const Picture pic = makePicture(12, 8, 53);
    OwnedImg img;
    ASSERT_TRUE(make(img, 0x50200013u, pic));
    const auto before = pixels(img.im);
    for (const AFMRect r : {AFMRect{-1, 0, 5, 5}, AFMRect{0, -1, 5, 5}, AFMRect{2, 2, 13, 5}, AFMRect{2, 2, 5, 9}}) {
        const OwnedMask m(r, [](int, int) { return 255; });
        EXPECT_EQ(afmImgSmoothByMask(nullptr, &img.im, &m.m, 2, 256), -1004);
    }
    const OwnedMask m(AFMRect{0, 0, 12, 8}, [](int, int) { return 255; });
    EXPECT_EQ(afmImgSmoothByMask_YUYV_Arm(nullptr, &img.im, &m.m, 2, 256), -101);
    EXPECT_EQ(afmImgSmoothByMask_YUYV_Arm(nullptr, &img.im, &m.m, 0, 256), 0);
    EXPECT_EQ(afmImgSmoothByMask(nullptr, &img.im, &m.m, 2, 0), 0);
    EXPECT_EQ(afmImgSmoothByMask(nullptr, &img.im, &m.m, -3, 256), 0);
    EXPECT_EQ(pixels(img.im), before);
}

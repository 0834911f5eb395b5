// The initial face region: the parabola and half-ellipse shapes, the
// orientation codes, and the colour refinement's removal and growth.

#include "face/matting/FMInitRegion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct Mask
{
    FMMyImg* m;
    Mask(int w, int h) : m(FM_CreateImg(nullptr, w, h, 8, 1)) {}
    ~Mask() { FM_ReleaseImg(nullptr, &m); }
    uint8_t at(int x, int y) const { return m->rows[y][x]; }
    // The first and last set column of a row (-1, -1 for none).
    std::pair<int, int> span(int y) const
    {
        int a = -1, b = -1;
        for (int x = 0; x < m->width; ++x)
            if (at(x, y)) {
                a = a < 0 ? x : a;
                b = x;
            }
        return {a, b};
    }
    bool same(const Mask& o) const { return std::memcmp(m->data, o.m->data, m->size) == 0; }
};

// A YUYV skin crop with a little noise everywhere.
struct Skin
{
    FMImg img{};
    Skin(int w, int h, uint32_t seed)
    {
        FM_ImgCreate(nullptr, &img, FM_FMT_YUYV, w, h);
        std::mt19937 rng(seed);
        for (int y = 0; y < h; ++y)
            for (int k = 0; k < w / 2; ++k) {
                uint8_t* q = img.plane[0] + y * img.pitch[0] + 4 * k;
                q[0] = static_cast<uint8_t>(136 + rng() % 9);
                q[2] = static_cast<uint8_t>(136 + rng() % 9);
                q[1] = static_cast<uint8_t>(108 + rng() % 5);
                q[3] = static_cast<uint8_t>(148 + rng() % 5);
            }
    }
    ~Skin() { FM_ImgRelease(nullptr, &img); }
    uint8_t& luma(int x, int y) { return img.plane[0][y * img.pitch[0] + 4 * (x / 2) + (x % 2 ? 2 : 0)]; }
};

} // namespace

TEST(FmInitRegion, TheUprightParabola)
{
    Mask m(200, 200);
    FMFaceRec face{{0, 0, 120, 120}, 0, 0, nullptr};
    FRRect box;
    ASSERT_EQ(FM_Init_Face_Shape(&face, m.m, &box), 0);
    EXPECT_EQ(box.left, 33);
    EXPECT_EQ(box.top, 30);
    EXPECT_EQ(box.right, 87);
    EXPECT_EQ(box.bottom, 114);
    for (int y = 30; y <= 60; ++y)
        EXPECT_EQ(m.span(y), std::make_pair(33, 86)) << y;
    EXPECT_EQ(m.span(90), std::make_pair(39, 81));
    EXPECT_EQ(m.span(110), std::make_pair(52, 68));
    EXPECT_EQ(m.span(113), std::make_pair(56, 64));
    EXPECT_EQ(m.span(29).first, -1);
    EXPECT_EQ(m.span(114).first, -1);
}

TEST(FmInitRegion, OrientationCodes)
{
    auto shape = [](int orientation) {
        auto* m = new Mask(200, 200);
        FMFaceRec face{{30, 40, 150, 160}, orientation, 0, nullptr};
        FRRect box;
        FM_Init_Face_Shape(&face, m->m, &box);
        return std::unique_ptr<Mask>(m);
    };
    EXPECT_TRUE(shape(46)->same(*shape(90)));
    EXPECT_TRUE(shape(135)->same(*shape(180)));
    EXPECT_TRUE(shape(225)->same(*shape(270)));
    EXPECT_FALSE(shape(45)->same(*shape(46)));
    // Code 90: the apex on the right (image) side: the rightmost set pixel
    // lies on the middle row.
    auto right = shape(90);
    int best = -1, bestRow = -1;
    for (int y = 0; y < 200; ++y)
        if (right->span(y).second > best)
            best = right->span(y).second, bestRow = y;
    EXPECT_NEAR(bestRow, 100, 8);
    // Growth for 135 lies beside the shape (the 46..135 row), not above it.
    Skin skin(200, 200, 3);
    Mask g(200, 200);
    FMFaceRec face{{30, 40, 150, 160}, 135, 0, nullptr};
    ASSERT_EQ(FM_Init_Face_Rgn(nullptr, &skin.img, &face, g.m), 0);
    FRRect box;
    Mask s(200, 200);
    FM_Init_Face_Shape(&face, s.m, &box);
    int grownRight = 0, grownAbove = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.right; x < box.right + 20; ++x)
            grownRight += g.at(x, y) == 255;
    for (int y = std::max(0, box.top - 20); y < box.top; ++y)
        for (int x = box.left; x < box.right; ++x)
            grownAbove += g.at(x, y) == 255;
    EXPECT_GT(grownRight, 15);
    EXPECT_EQ(grownAbove, 0);
}

TEST(FmInitRegion, LandmarkHalfEllipse)
{
    std::vector<__tag_point> p(16, __tag_point{0, 0});
    p[0] = {60, 60};   // outer eye corners
    p[7] = {120, 60};
    p[14] = {90, 130};  // chin
    Mask m(200, 200);
    FMFaceRec face{{50, 40, 130, 140}, 0, 16, p.data()};
    FRRect box;
    ASSERT_EQ(FM_Init_Face_Shape(&face, m.m, &box), 0);
    EXPECT_EQ(box.left, 50);    // p0 = (60 - 10, 60)
    EXPECT_EQ(box.right, 130);  // p2 = (120 + 10, 60)
    EXPECT_EQ(box.top, 60);
    EXPECT_EQ(box.bottom, 130);
    EXPECT_EQ(m.at(90, 100), 255);
    EXPECT_EQ(m.at(90, 50), 0);   // above the eye line: the other half
    // Coinciding outer eye corners: a zero axis, an empty mask, 0.
    p[7] = p[0];
    Skin skin(200, 200, 4);
    ASSERT_EQ(FM_Init_Face_Rgn(nullptr, &skin.img, &face, m.m), 0);
    EXPECT_EQ(FM_GetMskArear(m.m, 255), 0);
}

TEST(FmInitRegion, RefinementRemovesDarkPixelsAndNeverGrowsIntoTheLastRowOrColumn)
{
    Skin skin(160, 160, 5);
    skin.luma(80, 80) = 10;    // dark: removed
    skin.luma(70, 70) = 15;    // survives removal only if its colour passes
    Mask m(160, 160);
    FMFaceRec face{{20, 20, 160, 160}, 0, 0, nullptr};   // reaches the frame's edge
    ASSERT_EQ(FM_Init_Face_Rgn(nullptr, &skin.img, &face, m.m), 0);
    EXPECT_EQ(m.at(80, 80), 0);
    for (int i = 0; i < 160; ++i) {
        ASSERT_NE(m.at(159, i), 255) << i;   // growth stops before the last column
        ASSERT_NE(m.at(i, 159), 255) << i;
    }
    // Growth needs a luma of at least 16.
    Skin dim(60, 40, 6);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            dim.luma(x, y) = 15;
    Mask g(60, 40);
    const FRRect all{0, 0, 60, 40};
    const FMGaussModel gate{{15, 110, 150}, {1000, 1000, 1000}};
    ASSERT_EQ(FM_InitRgn_MarkYUYV(&dim.img, &all, &gate, g.m), 0);
    EXPECT_EQ(FM_GetMskArear(g.m, 255), 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            dim.luma(x, y) = 16;
    ASSERT_EQ(FM_InitRgn_MarkYUYV(&dim.img, &all, &gate, g.m), 0);
    EXPECT_EQ(FM_GetMskArear(g.m, 255), 60 * 40);
    FMImg bgr{};
    FM_ImgCreate(nullptr, &bgr, FM_FMT_BGR, 60, 40);
    EXPECT_EQ(FM_InitRgn_MarkYUYV(&bgr, &all, &gate, g.m), -4004);
    FM_ImgRelease(nullptr, &bgr);
    EXPECT_EQ(FM_Init_Face_Rgn(nullptr, nullptr, &face, m.m), -4003);
}

TEST(FmInitRegion, PriorMapBuilders)
{
    Mask m(100, 100);
    FRRect out{};
    ASSERT_EQ(FM_Parabola(20, 80, 20, 80, m.m, &out), 0);
    EXPECT_EQ(out.left, 30);
    EXPECT_EQ(out.right, 70);
    EXPECT_EQ(m.span(25), std::make_pair(30, 70));   // the top fifth, x0 to x1 inclusive
    EXPECT_EQ(m.span(79), std::make_pair(47, 53));   // next to the apex at (50, 80): k = -4369, d^2 <= 15
    EXPECT_EQ(m.span(80).first, -1);
    const FRRect tall{0, 0, 60, 100};
    ASSERT_EQ(FM_Generate_Prior_Map5(&tall, m.m, &out), 0);
    EXPECT_EQ(out.top, 40);
    EXPECT_EQ(out.bottom, 85);

    // A flat-ish colour image: the extension grows below the region.
    FMMyImg* img = FM_CreateImg(nullptr, 80, 80, 8, 3);
    std::mt19937 rng(1);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 240; ++x)
            img->rows[y][x] = static_cast<uint8_t>(100 + rng() % 7);
    Mask r(80, 80);
    for (int y = 20; y < 40; ++y)
        for (int x = 20; x < 60; ++x)
            r.m->rows[y][x] = 255;
    const FRRect face{20, 10, 60, 40}, region{20, 20, 60, 40};
    ASSERT_EQ(FM_Extend_InitRegion(img, r.m, &face, &region, 0, nullptr), 0);
    EXPECT_GT(FM_GetMskArear(r.m, 255), 20 * 40 + 400);
    EXPECT_EQ(r.at(10, 50), 0);   // outside the band's columns

    std::vector<__tag_point> p(16, __tag_point{40, 40});
    p[0] = {25, 30}, p[3] = {35, 30}, p[4] = {45, 30}, p[7] = {55, 30}, p[2] = {30, 26};
    p[12] = {28, 50}, p[13] = {52, 50}, p[14] = {40, 62}, p[15] = {40, 45};
    Mask b(80, 80);
    ASSERT_EQ(FM_InitRegion_By16pts(img, b.m, &face, p.data(), &out), 0);
    EXPECT_EQ(out.bottom, 62);
    EXPECT_EQ(out.left + out.right - 1, 2 * 40);   // centred on the chin
    EXPECT_GT(FM_GetMskArear(b.m, 255), 100);
    const FRRect bad{0, 0, 200, 10};
    EXPECT_EQ(FM_InitRegion_By16pts(img, b.m, &bad, p.data(), &out), -4002);

    std::vector<__tag_point> c(95, __tag_point{40, 40});
    for (int i = 0; i <= 18; ++i)   // a U-shaped contour from (10, 20) down to (40, 70) and up to (70, 20)
        c[i] = {10 + 60 * i / 18, 20 + static_cast<int>(50 * (1.0 - std::pow((i - 9) / 9.0, 2)))};
    Mask k(80, 80);
    ASSERT_EQ(FM_InitRegion_By95pts(nullptr, img, k.m, 1, c.data(), &out), 0);
    EXPECT_GT(c[1].x, 10 + 60 / 18);   // pulled inwards
    EXPECT_EQ(out.bottom, c[9].y);
    EXPECT_EQ(k.at(40, 40), 255);
    EXPECT_EQ(FM_InitRegion_By95pts(nullptr, img, k.m, 0, c.data(), &out), -4003);
    FM_ReleaseImg(nullptr, &img);
}

// The measured box worked out by hand for small regions: a 255 rectangle
// [x0, x1] x [y0, y1] (none when x0 > x1) in an a x 40 mask; the parabola
// drawn must be the one over (top, bottom, left, right) moved by the origin.
TEST(FmInitRegion, PriorMeasuresTheRegionAsWorkedOut)
{
    struct Case
    {
        const char* what;
        int a, x0, x1, y0, y1;
        __tag_point origin;
        int top, bottom, left, right;
    };
    const Case cases[] = {
        // Edges at columns 1 and 38, top 1 raised to 0.3b = 12, bottom 38.
        {"full", 40, 0, 39, 0, 39, {0, 0}, 12, 38, 1, 38},
        {"full, moved", 40, 0, 39, 0, 39, {5, 7}, 19, 45, 6, 43},
        // Nothing found: edges a/4, 3a/4 widened about 20 to 24; top b/2,
        // bottom 9b/10.
        {"empty", 40, 1, 0, 0, 0, {0, 0}, 20, 36, 8, 32},
        // 3a/5 = 27 is odd: the width becomes 27, not 2 * 13.
        {"empty, a = 45", 45, 1, 0, 0, 0, {0, 0}, 20, 36, 9, 36},
        // Measured edges 9 and the default 30, top 9 raised to 12; the
        // full blocks give 11 and 28, widened about 19.
        {"block", 40, 10, 29, 8, 39, {0, 0}, 12, 38, 7, 31},
        // A 5-wide column: whole rows are 87.5 % unset, so the bottom
        // keeps 9b/10 (between the edges they would be 80 %).
        {"narrow chin", 40, 18, 22, 0, 39, {0, 0}, 20, 36, 8, 32},
        // Full blocks 3 and 8: widened about 5 to [-7, 17], moved right to
        // the centre 15a/32 = 18.
        {"left", 40, 2, 9, 0, 39, {0, 0}, 20, 38, 6, 30},
        // Full blocks 31 and 36: widened about 33, moved left by its excess
        // over 17a/32 = 21.
        {"right", 40, 30, 37, 0, 39, {0, 0}, 20, 38, 9, 33},
        // Rows 15 on: the three rows about 16 are the first all set.
        {"low top", 40, 0, 39, 15, 39, {0, 0}, 16, 38, 1, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mask region(c.a, 40), got(120, 120), want(120, 120);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < c.a; ++x)
                region.m->rows[y][x] = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1 ? 255 : 0;
        FRRect box{}, wantBox{};
        ASSERT_EQ(FM_Generate_Prior_Map4(&c.origin, region.m, got.m, &box), 0);
        ASSERT_EQ(FM_Parabola(c.top, c.bottom, c.left, c.right, want.m, &wantBox), 0);
        EXPECT_EQ(box.left, wantBox.left);
        EXPECT_EQ(box.top, wantBox.top);
        EXPECT_EQ(box.right, wantBox.right);
        EXPECT_EQ(box.bottom, wantBox.bottom);
        int differ = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x)
                differ += got.at(x, y) != want.at(x, y);
        EXPECT_EQ(differ, 0);
    }
}

TEST(FmInitRegion, PriorFromAMeasuredRegion)
{
    // A head-like region: an ellipse in an 80 x 100 box, placed at (30, 20).
    Mask region(80, 100), out(200, 200);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 80; ++x)
            region.m->rows[y][x] = (x - 40) * (x - 40) * 100 * 100 + (y - 55) * (y - 55) * 80 * 80 <= 36 * 36 * 100 * 100
                                       ? 255
                                       : 0;
    const __tag_point origin{30, 20};
    FRRect box{};
    ASSERT_EQ(FM_Generate_Prior_Map4(&origin, region.m, out.m, &box), 0);
    EXPECT_GE(box.top, 20 + 30);   // the top at least 0.3 b below the origin
    EXPECT_LE(box.top, 20 + 50);
    EXPECT_GE(box.bottom, 20 + 90);
    EXPECT_GT(FM_GetMskArear(out.m, 255), 500);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            if (out.at(x, y)) {
                ASSERT_TRUE(x >= 30 && x < 110 && y >= box.top && y < box.bottom) << x << "," << y;
            }
        }
    EXPECT_EQ(FM_Generate_Prior_Map4(nullptr, region.m, out.m, &box), -4003);
}

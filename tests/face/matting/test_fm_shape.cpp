// The shape priors: the rasterisers' worked cases and their pixel rules
// checked over whole masks.

#include "face/matting/FMMath.h"
#include "face/matting/FMShape.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct Mask
{
    FMMyImg* m;
    Mask(int w, int h) : m(FM_CreateImg(nullptr, w, h, 8, 1)) {}
    ~Mask() { FM_ReleaseImg(nullptr, &m); }
    uint8_t at(int x, int y) const { return m->rows[y][x]; }
    int count(uint8_t v) const { return FM_GetMskArear(m, v); }
};

int isqrt(int64_t v) { return LSQRT(static_cast<int32_t>(v)); }

} // namespace

TEST(FmShape, DiscAndEllipse)
{
    Mask a(10, 10);
    const __tag_point origin{0, 0};
    ASSERT_EQ(FM_FillCircle(a.m, &origin, 2, 9), 0);
    const std::set<std::pair<int, int>> expected{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}};
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(a.at(x, y) == 9, expected.count({x, y}) == 1) << x << "," << y;
    EXPECT_EQ(FM_FillCircle(nullptr, &origin, 2, 9), -4003);

    Mask e(40, 40);
    const FMEllipse el{{10, 20}, {20, 25}, {30, 20}};
    ASSERT_EQ(FM_FillEllipse(e.m, &el, 200), 0);
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(e.at(x, 20) == 200, x >= 10 && x <= 30) << x;
    for (int y = 0; y < 40; ++y)
        EXPECT_EQ(e.at(20, y) == 200, y >= 13 && y <= 27) << y;
    // Every pixel by the rule: inside the minor radius, or within the major
    // one with foci (12, 20) and (28, 20) at an integer distance sum <= 20.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const int64_t d2 = (x - 20) * (x - 20) + (y - 20) * (y - 20);
            const bool in = d2 <= 25 || (d2 <= 100 && isqrt((x - 12) * (x - 12) + (y - 20) * (y - 20)) +
                                                              isqrt((x - 28) * (x - 28) + (y - 20) * (y - 20)) <=
                                                          20);
            ASSERT_EQ(e.at(x, y) == 200, in) << x << "," << y;
        }
    // Coinciding p0 and p2 draw nothing in every operation.
    Mask z(20, 20);
    const FMEllipse flat{{5, 5}, {9, 9}, {5, 5}};
    FRRect drawn{-1, -1, -1, -1};
    FM_FillEllipse(z.m, &flat, 1);
    FM_FillCircleHalf(z.m, &flat, 1);
    FM_FillEllipseHalf(z.m, &flat, 1);
    FM_FillEllipseHalf_Weaken(z.m, &flat, 1, &drawn);
    EXPECT_EQ(z.count(0), 400);
    EXPECT_EQ(drawn.left, -1);
}

TEST(FmShape, HalvesKeepTheSideOfP1)
{
    // The axis p0-p2 is vertical through x = 10; p1 to the right or the left.
    for (int p1x : {16, 4}) {
        Mask m(21, 21);
        const FMEllipse el{{10, 2}, {p1x, 10}, {10, 18}};
        ASSERT_EQ(FM_FillEllipseHalf(m.m, &el, 255), 0);
        const int s1 = (p1x - 10) * 16;   // side value of p1
        int onLine = 0, wrongSide = 0;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 21; ++x) {
                if (!m.at(x, y))
                    continue;
                const int s = (x - 10) * 16;
                onLine += s == 0;
                wrongSide += (s ^ s1) <= 0 && s != 0;
            }
        EXPECT_EQ(wrongSide, 0);
        if (s1 > 0)
            EXPECT_GT(onLine, 0) << "p1 on the positive side: the axis line is drawn";
        else
            EXPECT_EQ(onLine, 0) << "p1 on the negative side: the axis line is left out";
    }
    // A half disc (a = b) goes through the circle form.
    Mask d(21, 21);
    const FMEllipse circle{{10, 4}, {16, 10}, {10, 16}};
    ASSERT_EQ(FM_FillEllipseHalf(d.m, &circle, 7), 0);
    EXPECT_EQ(d.at(15, 10), 7);
    EXPECT_EQ(d.at(5, 10), 0);
}

TEST(FmShape, SoftShapes)
{
    Mask m(30, 30);
    const FMEllipse el{{10, 0}, {20, 10}, {10, 20}};   // centre (10, 10), radius 10, the right half
    FRRect drawn{};
    ASSERT_EQ(FM_FillCircleHalf_Weaken(m.m, &el, 200, &drawn), 0);
    EXPECT_EQ(m.at(11, 10), static_cast<int>((FSQRT(1.0f) * -0.6f / 10 + 1.0f) * 200));
    EXPECT_EQ(m.at(15, 10), 140);
    EXPECT_EQ(m.at(16, 2), 79);    // distance 10: -0.6 x 10 / 10 + 1 lies just below 0.4
    EXPECT_EQ(m.at(20, 10), 0);    // the line through p1 parallel to the axis is left out
    EXPECT_EQ(drawn.left, 10);
    EXPECT_EQ(drawn.right, 20);
    // Clipped at the right edge: the drawn box ends at the width.
    Mask narrow(15, 30);
    ASSERT_EQ(FM_FillEllipseHalf_Weaken(narrow.m, &el, 200, &drawn), 0);
    EXPECT_EQ(drawn.right, 15);
    EXPECT_EQ(drawn.top, 0);

    Mask s(30, 30);
    const __tag_point centre{15, 15};
    ASSERT_EQ(FM_FillCircle_Weaken(s.m, &centre, __tag_point{25, 15}, 10, 200), 0);
    EXPECT_EQ(s.at(5, 15), 0);     // the opposite rim: 1 - 20 / 10 < 0
    EXPECT_GT(s.at(24, 15), 170);  // next to the focus
    Mask w(30, 30);
    ASSERT_EQ(FM_FillCircle_Weaken2(w.m, &centre, FRRect{15, 15, 15, 15}, 10, 100), 0);
    EXPECT_EQ(w.at(15, 15), 100);
    EXPECT_EQ(w.at(20, 15), 50);
    EXPECT_EQ(FM_FillCircle_Weaken(nullptr, &centre, centre, 3, 1), -4003);
}

TEST(FmShape, PolygonFill)
{
    std::vector<uint8_t> plane(20 * 20, 0);
    const __tag_point square[4] = {{2, 2}, {10, 2}, {10, 8}, {2, 8}};
    EXPECT_EQ(FM_FillPolyRgn(nullptr, plane.data(), 20, FRRect{0, 0, 20, 20}, square, 4, 5), 0);
    int filled = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (plane[y * 20 + x] == 5) {
                ++filled;
                EXPECT_TRUE(x >= 2 && x < 10 && y >= 2 && y < 8) << x << "," << y;
            }
    EXPECT_EQ(filled, 8 * 6);
    // Clipping, and a triangle's rows narrowing.
    std::vector<uint8_t> tri(20 * 20, 0);
    const __tag_point t[3] = {{0, 0}, {16, 16}, {0, 16}};
    FM_FillPolyRgn(nullptr, tri.data(), 20, FRRect{0, 4, 10, 12}, t, 3, 1);
    EXPECT_EQ(tri[3 * 20 + 1], 0);    // above the clip
    EXPECT_EQ(tri[6 * 20 + 5], 1);
    EXPECT_EQ(tri[6 * 20 + 7], 0);    // right of the crossing at 6
    EXPECT_EQ(tri[11 * 20 + 10], 0);  // the clip's right
    // An open polyline on row 0 gives an odd crossing count: the last is dropped.
    std::vector<uint8_t> odd(10 * 4, 0);
    const __tag_point line[3] = {{1, 0}, {5, 0}, {8, 3}};
    EXPECT_EQ(FM_FillPolyRgn(nullptr, odd.data(), 10, FRRect{0, 0, 10, 1}, line, 3, 1), 0);
}

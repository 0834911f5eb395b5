// The model parameters against the stated values and the real-valued maps
// they approximate, evaluated in double precision.

#include "face/reshape/FPModelParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// Strengths are fractions of 32768, truncated. Full bubble intensity gives 0.6 on both axes
// (19660). Full sharp chin gives 0.8 along one axis (26214) and 0.4 along the other (13107), and
// orientations 2 and 3 swap the axes used by 1 and 4.
TEST(FPModelParams, StatedStrengths)
{
    FPDistortModel m{};
    FPInitBubble(100, &m);
    EXPECT_EQ(m.strengthX, 19660);
    EXPECT_EQ(m.strengthY, 19660);
    FPInitBubble(0, &m);
    EXPECT_EQ(m.strengthX, 0);
    struct Case { int intensity; uint32_t orient; int sx, sy; };
    const Case cases[] = {{50, 1, 6553, 13107}, {50, 4, 6553, 13107}, {50, 2, 13107, 6553}, {50, 3, 13107, 6553},
                          {100, 1, 13107, 26214}, {0, 2, 0, 0}};
    for (const Case& c : cases) {
        m.orientation = c.orient;
        FPInitSharpChin(c.intensity, &m);
        EXPECT_EQ(m.strengthX, c.sx) << c.intensity << " " << c.orient;
        EXPECT_EQ(m.strengthY, c.sy) << c.intensity << " " << c.orient;
    }
    // Starting from 7 shows that the getters really store their zeros.
    int32_t cx = 7, cy = 7;
    FPGetCenterBubble(&cx, &cy);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 0);
    FPGetCenterSharpChin(&cx, &cy);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 6554);
}

TEST(FPModelParams, BubbleScalesOffsetsByOneMinusStrengthTimesOneMinusT)
{
    const int32_t s[2] = {19660, 19660};
    int32_t dx = 20000, dy = -12000;
    FPUpdateValueBubble(32768, &dx, &dy, s);   // at the rim: unchanged
    EXPECT_EQ(dx, 20000);
    EXPECT_EQ(dy, -12000);
    // Offsets of 1.0 and -1.0 expose the factor itself: 32768 - 19660 = 13108.
    dx = 32768;
    dy = -32768;
    FPUpdateValueBubble(0, &dx, &dy, s);       // at the centre: by 13108 / 32768
    EXPECT_EQ(dx, 13108);
    EXPECT_EQ(dy, -13108);
    std::mt19937 g(4717);
    for (int k = 0; k < 100000; ++k) {
        const int32_t t = int32_t(g() % 32769), x = int32_t(g() % 65537) - 32768, y = int32_t(g() % 65537) - 32768;
        // The modulus keeps strength within 0..19660, the range intensities 0 to 100 give. The
        // second entry is 0 although y must scale too, so both axes have to use the first.
        const int32_t st[2] = {int32_t(g() % 19661), 0};
        int32_t ox = x, oy = y;
        FPUpdateValueBubble(t, &ox, &oy, st);
        const double f = 1.0 - st[0] / 32768.0 * (1.0 - t / 32768.0);
        ASSERT_NEAR(ox, x * f, 2.0);
        ASSERT_NEAR(oy, y * f, 2.0);
    }
}

TEST(FPModelParams, SharpChinDrawsInMostOnTheChinSide)
{
    std::mt19937 g(4718);
    for (int k = 0; k < 100000; ++k) {
        const int32_t t = int32_t(g() % 32769), x = int32_t(g() % 65537) - 32768, y = int32_t(g() % 65537) - 32768;
        const int32_t st[2] = {int32_t(g() % 26215), int32_t(g() % 26215)};
        int32_t ox = x, oy = y;
        FPUpdateValueSharpChin(t, &ox, &oy, st);
        const double T = t / 32768.0, X = x / 32768.0, Y = y / 32768.0, s0 = st[0] / 32768.0, s1 = st[1] / 32768.0;
        const double wantY = Y * (1.0 + s1 * (1.0 - T) / 32.0);
        // X must be computed from the y that came in, not the updated one. With X = Y = 1, T = 0
        // and both strengths 0.8, the updated y of 1.025 would shift x by 0.01, about 328 units
        // against a tolerance of 3.
        const double wantX = X * (1.0 + s0 * (0.6 + Y / 2.0) * (1.0 - T));
        ASSERT_NEAR(oy / 32768.0, wantY, 3.0 / 32768.0) << t << " " << x << " " << y;
        ASSERT_NEAR(ox / 32768.0, wantX, 3.0 / 32768.0) << t << " " << x << " " << y;
    }
    // Further out on the chin side than at the forehead, for the same x.
    const int32_t st[2] = {26214, 26214};
    // With t = 0.25 and x = 0.5, y = 0.5 gives about 0.755 and y = -0.5 about 0.605.
    int32_t xc = 16384, yc = 16384, xf = 16384, yf = -16384;
    FPUpdateValueSharpChin(8192, &xc, &yc, st);
    FPUpdateValueSharpChin(8192, &xf, &yf, st);
    EXPECT_GT(xc, xf);
    EXPECT_GT(xf, 16384);
}

// The white-balance engine's constant table: what the presets, the white
// and the chromatic adaptation read.

#include "engines/tone/AWBEngine.h"

#include <gtest/gtest.h>

TEST(AwbConstantTable, PresetsWhiteAndAdaptation)
{
    const AWBWhiteBalanceTable& t = AWB_WhiteBalance;
    EXPECT_EQ(t.isotemperature, g_awbIsotemperature);
    const int expected[6][3] = {{2, 5500, 10}, {3, 6500, 10}, {4, 7500, 10}, {5, 2850, 0}, {6, 3800, 21}, {7, 5500, 0}};
    for (const auto& row : expected) {
        int temperature = 0, tint = -1;
        ASSERT_TRUE(AWB_PresetOfMode(row[0], &temperature, &tint)) << row[0];
        EXPECT_EQ(temperature, row[1]);
        EXPECT_EQ(tint, row[2]);
    }
    int temperature = 0, tint = 0;
    EXPECT_FALSE(AWB_PresetOfMode(1, &temperature, &tint));
    EXPECT_FALSE(AWB_PresetOfMode(8, &temperature, &tint));

    double xy[2] = {0, 0};
    D50_xy_coord(xy);
    EXPECT_EQ(xy[0], 0.3457);
    EXPECT_EQ(xy[1], 0.3585);
    EXPECT_EQ(t.minCoord, 0.01);
    // The Bradford matrix maps the equal-energy white (X = Y = Z) to equal
    // cone responses: each row sums to 1.
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(t.bradford[3 * r] + t.bradford[3 * r + 1] + t.bradford[3 * r + 2], 1.0, 2e-4) << r;
}

// Hue ratios and the HSV and HSL conversions.
#include "face/image/FRHue.h"
#include "face/image/FRImgFmt.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the green-to-red hue ratio and the HSV and HSL conversions against direct arithmetic and
// worked examples. The small helpers turn calls that write through a pointer into functions
// returning a value, so conversions can be nested and compared in one expression. Packed values
// carry the first component from bit 16 upwards, the second in bits 8 to 15 and the third in bits
// 0 to 7.
uint32_t pack(int a, int b, int c) { return static_cast<uint32_t>(a << 16 | b << 8 | c); }

// The one-pixel form serves as the reference for the pair layouts below, after the exhaustive test
// has compared it with the division.
uint8_t ratio(int y, int u, int v)
{
    uint8_t out = 0;
    FRYUV2Hue(static_cast<uint8_t>(y), static_cast<uint8_t>(u), static_cast<uint8_t>(v), &out);
    return out;
}

// The hue is in degrees and can exceed 255, so it needs more than one byte; read it with a plain
// shift by 16 and no byte mask.
uint32_t hsv(uint32_t yuv)
{
    uint32_t out = 0;
    FRYUV2HSV(yuv, &out);
    return out;
}

uint32_t hsl(uint32_t yuv)
{
    uint32_t out = 0;
    FRYUV2HSL(yuv, &out);
    return out;
}

uint32_t fromHsv(uint32_t v)
{
    uint32_t out = 0;
    FRHSV2YUV(v, &out);
    return out;
}

// Here the hue is a byte spanning the circle, unlike the degrees that hsl() returns, so feeding
// one into the other does not give the colour back.
uint32_t fromHsl(uint32_t v)
{
    uint32_t out = 0;
    FRHSL2YUV(v, &out);
    return out;
}

uint32_t yuvOf(int r, int g, int b)
{
    uint32_t out = 0;
    FRRGB2YUV(pack(r, g, b), &out);
    return out;
}

} // namespace

TEST(FRHueRatio, EveryColourByTableEqualsTheDivision)
{
    // All 2^24 YUV triples as one 4096 x 4096 YUV image: the table of
    // reciprocals gives floor(256 G / R) exactly.
    std::vector<uint8_t> yuv(3u << 24), map(1u << 24);
    for (int i = 0; i < 1 << 24; ++i) {
        // The index itself is the colour, with Y in its top byte, so map[i] is the result for
        // triple i.
        yuv[3 * static_cast<size_t>(i)] = static_cast<uint8_t>(i >> 16);
        yuv[3 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>(i >> 8);
        yuv[3 * static_cast<size_t>(i) + 2] = static_cast<uint8_t>(i);
    }
    FRYUVIMG2Hue(yuv.data(), 3 * 4096, map.data(), 4096, 4096, 4096);
    int64_t wrong = 0;
    for (int i = 0; i < 1 << 24; ++i) {
        uint32_t rgb = 0;
        FRYUV2RGB(static_cast<uint32_t>(i), &rgb);
        const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF;
        // For g < r the quotient is at most 256 * 254 / 255 = 254, which leaves 255 for g >= r.
        // That case also covers r = 0 and avoids dividing by it.
        const int want = g < r ? 256 * g / r : 255;
        // Mismatches are counted instead of asserted one by one, since there are 16.7 million
        // colours; a colour wrong in both forms counts once.
        wrong += map[static_cast<size_t>(i)] != want || ratio(i >> 16, (i >> 8) & 0xFF, i & 0xFF) != want;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(ratio(255, 128, 128), 255);
    EXPECT_EQ(ratio(0, 128, 128), 255);
    EXPECT_EQ(ratio(76, 85, 255), 0);
    EXPECT_EQ(ratio(162, 105, 155), 193);
}

TEST(FRHueRatio, PairLayoutsLeaveTheOddLastPixel)
{
    // Two rows of a 5-pixel YUYV and Y1VY0U image (two pairs, one spare).
    const uint8_t yuyv[2][12] = {{162, 105, 76, 155, 255, 128, 0, 128, 9, 9, 9, 9},
                                 {76, 85, 162, 255, 100, 128, 100, 128, 9, 9, 9, 9}};
    uint8_t y1vy0u[2][12];
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 3; ++k) {
            const uint8_t* p = yuyv[r] + 4 * k;
            uint8_t* q = y1vy0u[r] + 4 * k;
            // Swapping the two halves of each group turns Y0 U Y1 V into Y1 V Y0 U: 162, 105, 76,
            // 155 becomes 76, 155, 162, 105. Both layouts then describe the same pixels.
            q[0] = p[2], q[1] = p[3], q[2] = p[0], q[3] = p[1];
        }
    for (int layout = 0; layout < 2; ++layout) {
        uint8_t out[2][8];
        // The fill value 77 shows up any byte that the call does not write.
        std::fill(&out[0][0], &out[0][0] + 16, uint8_t(77));
        if (layout == 0)
            FRYUYVIMG2Hue(&yuyv[0][0], 12, &out[0][0], 8, 5, 2);
        else
            FRY1VY0UIMG2Hue(&y1vy0u[0][0], 12, &out[0][0], 8, 5, 2);
        for (int r = 0; r < 2; ++r) {
            for (int x = 0; x < 4; ++x) {
                const uint8_t* p = yuyv[r] + 4 * (x / 2);
                EXPECT_EQ(out[r][x], ratio(p[x % 2 ? 2 : 0], p[1], p[3])) << "layout " << layout << " " << x << "," << r;
            }
            EXPECT_EQ(out[r][4], 77);   // the fifth pixel is not written
        }
    }
    // An image one pixel wide has no complete pair, so nothing may be written.
    uint8_t untouched = 5;
    FRYUYVIMG2Hue(&yuyv[0][0], 12, &untouched, 1, 1, 1);
    EXPECT_EQ(untouched, 5);
}

TEST(FRHsv, ConversionsAndTheirExamples)
{
    struct Case
    {
        uint32_t yuv;
        int hue, saturation, value;
    } cases[] = {
        {pack(150, 44, 21), 120, 255, 255},   // RGB (0, 255, 1)
        {pack(100, 128, 128), 0, 0, 100},     // grey
        {pack(76, 85, 255), 0, 255, 254},     // RGB (254, 0, 0)
        // RGB (121, 0, 2): a quotient that truncates to 0 below red is hue 0, not 360.
        {pack(0, 129, 214), 0, 255, 121},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hsv(c.yuv), static_cast<uint32_t>(c.hue << 16 | c.saturation << 8 | c.value)) << std::hex << c.yuv;
    // Traced: the maximum is the value 200, the minimum 200 * (1 - 128 / 255), about 100, and hue
    // 30 lies halfway between red and yellow, so green is 150.
    EXPECT_EQ(fromHsv(pack(30, 128, 200)), yuvOf(200, 150, 100));
    EXPECT_EQ(yuvOf(200, 150, 100), pack(159, 95, 157));
    EXPECT_EQ(fromHsv(360u << 16 | 255 << 8 | 200), pack(0, 128, 128));   // no sector: black
    // The red of RGB (121, 0, 2) comes back red, not black.
    uint32_t rgb = 0;
    FRYUV2RGB(fromHsv(hsv(pack(0, 129, 214))), &rgb);
    EXPECT_GT(static_cast<int>((rgb >> 16) & 0xFF), 100);
    // Every colour's hue stays below 360 and a round trip stays close.
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 5) {
                uint32_t original = 0;
                // The reference colour has been through YUV once already, so the tolerance of 6
                // does not have to cover that first rounding.
                FRYUV2RGB(yuvOf(r, g, b), &original);
                const uint32_t h = hsv(yuvOf(r, g, b));
                // A hue of 360 would match no sector and come back black, so the upper bound
                // matters to the round trip.
                ASSERT_LT(h >> 16, 360u);
                uint32_t back = 0;
                FRYUV2RGB(fromHsv(h), &back);
                for (int shift : {16, 8, 0})
                    ASSERT_NEAR(static_cast<int>((back >> shift) & 0xFF), static_cast<int>((original >> shift) & 0xFF), 6)
                        << r << "," << g << "," << b;
            }
}

TEST(FRHsl, ConversionsAndTheirExamples)
{
    // RGB (254, 0, 0) has lightness (254 + 0) / 2 = 127.
    EXPECT_EQ(hsl(pack(76, 85, 255)), static_cast<uint32_t>(0 << 16 | 255 << 8 | 127));
    EXPECT_EQ(hsl(pack(100, 128, 128)), 100u);
    EXPECT_EQ(hsl(pack(0, 128, 128)), 0u);   // black
    EXPECT_EQ(hsl(pack(0, 129, 214)) >> 16, 0u);
    // Lightness 128 at full saturation spreads the channels over 254 steps, from 1 to 255.
    EXPECT_EQ(fromHsl(pack(0, 255, 128)), yuvOf(255, 1, 1));
    EXPECT_EQ(yuvOf(255, 1, 1), pack(77, 85, 255));
    // 85 is a third of 255, which is 120 degrees.
    EXPECT_EQ(fromHsl(pack(85, 255, 128)), yuvOf(1, 255, 1));
    EXPECT_EQ(fromHsl(pack(0, 0, 90)), pack(90, 128, 128));
    // The hue byte spans the circle: green's 120 degrees read back as 169.
    const uint32_t green = hsl(yuvOf(0, 255, 0));
    EXPECT_EQ(green >> 16, 120u);
    // Byte 120 reads as 120 * 360 / 255 = 169 degrees. Lightness 127 gives a maximum of 254, and
    // blue is 49 / 60 of that, 207.
    EXPECT_EQ(fromHsl(green), yuvOf(0, 254, 207));
    // Bits 24-31 are ignored.
    EXPECT_EQ(fromHsl(0xAB000000u | pack(85, 255, 128)), yuvOf(1, 255, 1));
}

// The makeup engine's per-pixel colour conversions: every colour against the
// fixed-point rules written out here, against the image layer's converters
// (the pair has one implementation) and against OpenCV.

#include "face/image/FRImgFmt.h"
#include "face/makeup/AFMColor.h"
#include "face/makeup/AFMImgCvt.h"
#include "face/makeup/AFMTables.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Floor division by 2^k, written without shifts of negative numbers.
int64_t floorShift(int64_t v, int k)
{
    const int64_t d = int64_t{1} << k;
    // Integer division truncates toward zero, so a negative value is negated, divided rounding up
    // and negated again, which gives the floor: v = -3 with k = 1 becomes -((3 + 1) / 2) = -2,
    // where plain -3 / 2 would give -1.
    return v >= 0 ? v / d : -((-v + d - 1) / d);
}

int64_t limit(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Full-range BT.601 in Q15 as the rules give it.
uint32_t refYuv(int64_t r, int64_t g, int64_t b)
{
    // The weights sum to 32769, one above 2^15. White still lands on 255, because 255 * 32769 +
    // 16384 is about 255.5 times 32768 before the floor, so luma needs no limit while the two
    // chroma values do.
    const int64_t ys = 9798 * r + 19235 * g + 3736 * b;
    const int64_t y = floorShift(ys + 16384, 15);
    // 128 * b and ys shifted by 8 share the scale 2^7. The factor adds 15 fraction bits, the shift
    // by 7 drops the surplus, and the last shift rounds to whole levels. Luma comes from ys and
    // not from the rounded y, so its fraction still counts.
    const int64_t mu = (128 * b - floorShift(ys, 8)) * 18492;
    const int64_t mv = (128 * r - floorShift(ys, 8)) * 23372;
    const int64_t u = limit(floorShift(floorShift(mu, 7) + 16384, 15) + 128);
    // Real colours reach the upper limit: pure red has ys = 2498490, then 128 * 255 - 9759 =
    // 22881, and that times 23372 ends as 128, so 128 + 128 = 256 has to be cut to 255.
    const int64_t v = limit(floorShift(floorShift(mv, 7) + 16384, 15) + 128);
    return static_cast<uint32_t>(y << 16 | u << 8 | v);
}

uint32_t refRgb(int64_t y, int64_t u, int64_t v)
{
    // Each channel is rounded once, after the whole sum. The limits matter because many YUV words
    // lie outside the RGB cube: for (255, 255, 128) blue comes to 255 + 225 = 480.
    const int64_t r = limit(floorShift(y * 32768 + 45941 * (v - 128) + 16384, 15));
    const int64_t g = limit(floorShift(y * 32768 - 11277 * (u - 128) - 23401 * (v - 128) + 16384, 15));
    const int64_t b = limit(floorShift(y * 32768 + 58065 * (u - 128) + 16384, 15));
    return static_cast<uint32_t>(r << 16 | g << 8 | b);
}

// Nothing is masked, so an argument outside 0..255 would spill into its neighbour. The channel
// order is the caller's choice, as the helper builds RGB, BGR, YUV, HSV and HSI words alike.
uint32_t pack(uint32_t a, uint32_t b, uint32_t c) { return a << 16 | b << 8 | c; }

// All 2^24 colours as a 4096 x 4096 image, pixel i holding the bytes of i
// from high to low.
cv::Mat allColours()
{
    // A matrix that allocates its own pixels is continuous, so the index i can run on from row to
    // row without a row step.
    cv::Mat m(4096, 4096, CV_8UC3);
    for (uint32_t i = 0; i < (1u << 24); ++i) {
        uint8_t* p = m.data + 3 * static_cast<size_t>(i);
        p[0] = static_cast<uint8_t>(i >> 16);
        p[1] = static_cast<uint8_t>(i >> 8);
        p[2] = static_cast<uint8_t>(i);
    }
    return m;
}

} // namespace

TEST(AfmYuv, EveryColourFollowsTheQ15RuleTheImageLayerAndOpenCV)
{
    const cv::Mat rgb = allColours();   // bytes R, G, B
    cv::Mat ycrcb;
    cv::cvtColor(rgb, ycrcb, cv::COLOR_RGB2YCrCb);
    int worstCv = 0;
    for (uint32_t i = 0; i < (1u << 24); ++i) {
        const uint32_t r = i >> 16, g = (i >> 8) & 0xFF, b = i & 0xFF;
        const uint32_t want = refYuv(r, g, b);
        const uint32_t got = afmRGB2YUV(i | 0xAB000000u);   // the top byte is ignored
        uint32_t layer;
        FRRGB2YUV(i, &layer);
        // FAIL leaves the test at the first wrong colour, so a broken rule does not print millions
        // of lines.
        if (got != want || afmBGR2YUV(pack(b, g, r)) != want || layer != want)
            FAIL() << std::hex << i << " gives " << got << ", want " << want;
        const uint8_t* c = ycrcb.data + 3 * static_cast<size_t>(i);
        // OpenCV stores Y, Cr, Cb, so U is compared with its third byte and V with its second.
        worstCv = std::max({worstCv, std::abs(int(got >> 16) - c[0]), std::abs(int((got >> 8) & 0xFF) - c[2]),
                            std::abs(int(got & 0xFF) - c[1])});
    }
    EXPECT_LE(worstCv, 1);
}

TEST(AfmYuv, EveryYuvWordConvertsBackByTheRuleAndTheImageLayer)
{
    for (uint32_t i = 0; i < (1u << 24); ++i) {
        const uint32_t want = refRgb(i >> 16, (i >> 8) & 0xFF, i & 0xFF);
        uint32_t layer;
        FRYUV2RGB(i, &layer);
        const uint32_t got = afmYUV2RGB(i | 0xFF000000u);
        if (got != want || layer != want)
            FAIL() << std::hex << i << " gives " << got << ", want " << want;
    }
}

TEST(AfmYuv, MatchesTheNamedColoursAndLuma)
{
    EXPECT_EQ(afmRGB2YUV(0xFFFFFF), pack(255, 128, 128));
    EXPECT_EQ(afmRGB2YUV(0x000000), pack(0, 128, 128));
    EXPECT_EQ(afmRGB2YUV(0xFF0000), pack(76, 85, 255));
    EXPECT_EQ(afmYUV2RGB(pack(76, 85, 255)), pack(254, 0, 0));
    // The mask drops the luma. V exercises the floor of a negative product: (0 - 3721) * 23372
    // comes down to -21 after the two floors, and 128 - 21 = 107.
    EXPECT_EQ(afmRGB2YUV(0x0000FF) & 0xFFFF, pack(0, 255, 107));
    EXPECT_EQ((afmRGB2YUV(0xFFFF00) >> 8) & 0xFF, 1u);
    EXPECT_EQ(afmBGR2YUV(0x0000FF), pack(76, 85, 255));   // 0x00BBGGRR red
    EXPECT_EQ(afmYUV2RGB(pack(0, 128, 128)), 0u);
    EXPECT_EQ(afmYUV2RGB(pack(255, 255, 128)) & 0xFF, 255u);
    for (uint32_t i = 0; i < (1u << 24); i += 7)
        ASSERT_EQ(afmRGB2Y(i >> 16, (i >> 8) & 0xFF, i & 0xFF), int64_t(refYuv(i >> 16, (i >> 8) & 0xFF, i & 0xFF) >> 16));
    // Not limited, and no overflow for any 32-bit inputs.
    EXPECT_EQ(afmRGB2Y(-1000, 0, 0), floorShift(-9798000 + 16384, 15));
    EXPECT_EQ(afmRGB2Y(2147483647, 2147483647, 2147483647), floorShift(int64_t{2147483647} * 32769 + 16384, 15));
    EXPECT_EQ(afmRGB2Y(300, 300, 300), 300);
}

TEST(AfmHsv, MatchesTheNamedColoursAndOpenCVForEveryColour)
{
    EXPECT_EQ(afmRGB2HSV(0x00FF00), pack(85, 255, 255));
    // Hue 85 becomes 85 * 360 / 256 = 119 whole degrees, one short of pure green, so a red of 5
    // remains.
    EXPECT_EQ(afmHSV2RGB(pack(85, 255, 255)), pack(5, 255, 0));
    EXPECT_EQ(afmRGB2HSV(0x808080), pack(0, 0, 128));
    EXPECT_EQ(afmHSV2RGB(pack(0, 0, 128)), 0x808080u);
    EXPECT_EQ(afmRGB2HSV(0xFFFF00) >> 16, 43u);
    EXPECT_EQ(afmRGB2HSV(0x00FFFF) >> 16, 128u);
    EXPECT_EQ(afmRGB2HSV(0), 0u);
    EXPECT_EQ(afmBGR2HSV(0x0000FF), afmRGB2HSV(0xFF0000));
    EXPECT_EQ(afmHSV2BGR(pack(85, 255, 255)), pack(0, 255, 5));

    const cv::Mat rgb = allColours();
    cv::Mat hsv;
    cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV_FULL);   // H in 256 units a turn
    int worstH = 0, worstS = 0;
    for (uint32_t i = 0; i < (1u << 24); ++i) {
        const uint32_t r = i >> 16, g = (i >> 8) & 0xFF, b = i & 0xFF;
        const uint32_t got = afmRGB2HSV(i);
        ASSERT_EQ(afmBGR2HSV(pack(b, g, r)), got);
        const uint8_t* c = hsv.data + 3 * static_cast<size_t>(i);
        ASSERT_EQ(got & 0xFF, c[2]) << std::hex << i;
        ASSERT_LE(got >> 16, 255u);
        worstS = std::max(worstS, std::abs(int((got >> 8) & 0xFF) - c[1]));
        if (c[1] > 0) {
            const int dh = std::abs(int(got >> 16) - c[0]);
            // Hue is a circle of 256 units, so 255 and 0 are one apart.
            worstH = std::max(worstH, std::min(dh, 256 - dh));
        }
    }
    EXPECT_LE(worstS, 1);
    EXPECT_LE(worstH, 1);
}

TEST(AfmHsv, BackConversionStaysWithinValueAndNearTheExactSectors)
{
    // Against the textbook conversion in double from the whole degree.
    int worst = 0;
    for (uint32_t i = 0; i < (1u << 24); ++i) {
        const int h = i >> 16, s = (i >> 8) & 0xFF, v = i & 0xFF;
        const uint32_t got = afmHSV2RGB(i);
        const int ch[3] = {int(got >> 16), int((got >> 8) & 0xFF), int(got & 0xFF)};
        // The integer division gives the whole degree: h = 255 becomes 358, which keeps the sector
        // index k at 5 or less and inside the table. Saturation counts in 256ths, so even s = 255
        // leaves p slightly above zero.
        const double deg = (h * 360) / 256, sf = s / 256.0;
        const double hh = deg / 60.0, f = hh - std::floor(hh);
        const double p = v * (1 - sf), q = v * (1 - sf * f), t = v * (1 - sf * (1 - f));
        const double table[6][3] = {{double(v), t, p}, {q, double(v), p}, {p, double(v), t},
                                    {p, q, double(v)}, {t, p, double(v)}, {double(v), p, q}};
        const int k = static_cast<int>(hh);
        for (int c = 0; c < 3; ++c) {
            ASSERT_LE(ch[c], v) << std::hex << i;
            worst = std::max(worst, static_cast<int>(std::fabs(ch[c] - table[k][c]) + 0.999));
        }
        ASSERT_EQ(afmHSV2BGR(i), pack(ch[2], ch[1], ch[0]));
    }
    // p, q and t are truncated by their shifts, and S and f count in 256ths.
    EXPECT_LE(worst, 2);
}

TEST(AfmHsi, MatchesTheNamedCasesAndTheTextbookAngle)
{
    EXPECT_EQ(afmRGB2HSI(0), 0u);
    for (uint32_t g : {1u, 77u, 128u, 255u})
        EXPECT_EQ(afmRGB2HSI(pack(g, g, g)), pack(63, 0, g)) << g;
    EXPECT_EQ(afmBGR2HSI(0x0000FF), afmRGB2HSI(0xFF0000));
    int worstH = 0, worstRound = 0;
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 3) {
                const uint32_t got = afmRGB2HSI(pack(r, g, b));
                const int sum = r + g + b;
                // A grey makes den zero below, and black would also divide by a sum of zero.
                if (sum == 0 || (r == g && g == b))
                    continue;
                const double num = 2.0 * r - g - b;
                const double den = 2.0 * std::sqrt(double((r - g) * (r - g) + (r - b) * (g - b)));
                // Rounding can push the quotient just outside -1..1, where acos returns NaN.
                const double theta = std::acos(std::max(-1.0, std::min(1.0, num / den)));
                // Half a turn is 127.5 units. acos covers only that half, so a colour with more
                // blue than green is mirrored to the other one.
                const double h = g >= b ? theta * 127.5 / M_PI : 255 - theta * 127.5 / M_PI;
                const int m = std::min({r, g, b});
                ASSERT_EQ((got >> 8) & 0xFF, uint32_t(255 * (sum - 3 * m) / sum));
                ASSERT_EQ(got & 0xFF, uint32_t(std::lround(sum / 3.0)));
                worstH = std::max(worstH, static_cast<int>(std::ceil(std::fabs(int(got >> 16) - h))));
                // Back to RGB, against the textbook inverse in double.
                const uint32_t back = afmHSI2RGB(got);
                const double hr = 2.0 * (got >> 16) * M_PI / 255.0, s = ((got >> 8) & 0xFF) / 255.0,
                             in = got & 0xFF;
                // H = 255 is a full turn and would give sector 3, so the sector is held at 2. hp
                // then stays within 0..120 degrees, where cos(60 - hp) is at least 0.5 and the
                // division for hi is defined.
                const double sector = std::min(2.0, std::floor(hr / (2 * M_PI / 3))), hp = hr - sector * 2 * M_PI / 3;
                const double lo = in * (1 - s), hi = in * (1 + s * std::cos(hp) / std::cos(M_PI / 3 - hp));
                const double mid = 3 * in - lo - hi;
                double want[3];   // R, G, B
                if (sector == 0) {
                    want[0] = hi, want[1] = mid, want[2] = lo;
                } else if (sector == 1) {
                    want[0] = lo, want[1] = hi, want[2] = mid;
                } else {
                    want[0] = mid, want[1] = lo, want[2] = hi;
                }
                const int ch[3] = {int(back >> 16), int((back >> 8) & 0xFF), int(back & 0xFF)};
                for (int c = 0; c < 3; ++c)
                    worstRound = std::max(worstRound, static_cast<int>(std::ceil(std::fabs(ch[c] - limit(std::lround(want[c]))))));
            }
    // Quarter-degree angles (0.18 units), the truncation, and the flat table
    // near x = 1 (up to 0.0323 radian, 1.3 units); the table cosine's 1/1024
    // steps on the way back.
    EXPECT_LE(worstH, 3);
    EXPECT_LE(worstRound, 12);
}

TEST(AfmHue, IsTheGreenToRedRatioOfEveryYuvWord)
{
    EXPECT_EQ(afmYUV2Hue(100, 128, 128), 255);
    EXPECT_EQ(afmYUV2Hue(76, 85, 255), 0);
    EXPECT_EQ(afmYUV2Hue(0, 128, 128), 255);   // R = 0
    for (uint32_t i = 0; i < (1u << 24); ++i) {
        const uint32_t rgb = refRgb(i >> 16, (i >> 8) & 0xFF, i & 0xFF);
        const int64_t r = rgb >> 16, g = (rgb >> 8) & 0xFF;
        // With g below r the quotient is at most 254, as in 256 * 254 / 255, so 255 is kept for
        // colours whose green reaches their red. That branch also takes r = 0 and so avoids a
        // division by zero.
        ASSERT_EQ(afmYUV2Hue(i >> 16, (i >> 8) & 0xFF, i & 0xFF), g >= r ? 255 : 256 * g / r) << std::hex << i;
    }
    // Outside 0..255 the samples are limited first.
    EXPECT_EQ(afmYUV2Hue(-5, 1000, int64_t{1} << 62), afmYUV2Hue(0, 255, 255));
}

TEST(AfmHue, TheImageFormsReciprocalEqualsTheQuotientForEveryGBelowR)
{
    for (uint32_t r = 1; r < 256; ++r) {
        ASSERT_EQ(g_afmHueReciprocal[r], (1u << 25) / r);
        for (uint32_t g = 0; g < r; ++g) {
            // The reciprocal is truncated, so exact quotients would fall one short without the t /
            // 512 term. For r = 6, g = 3, t is 5592405 and t * g is 16777215, just under 128 *
            // 2^17; adding 10922 gives the right 128.
            const uint32_t t = g_afmHueReciprocal[r];
            ASSERT_EQ((t * g + t / 512) >> 17, 256 * g / r) << r << " " << g;
        }
    }
    // Every YUV word through the 3-byte hue image equals the direct ratio.
    std::vector<uint8_t> src(3u << 24), dst(1u << 24);
    for (uint32_t i = 0; i < (1u << 24); ++i) {
        src[3 * i] = uint8_t(i >> 16);
        src[3 * i + 1] = uint8_t(i >> 8);
        src[3 * i + 2] = uint8_t(i);
    }
    afmYUVIMG2Hue(src.data(), 3 * 4096, dst.data(), 4096, 4096, 4096);
    for (uint32_t i = 0; i < (1u << 24); ++i)
        ASSERT_EQ(dst[i], afmYUV2Hue(i >> 16, (i >> 8) & 0xFF, i & 0xFF)) << std::hex << i;
}

TEST(AfmHue, PairImagesUseEachPixelsLumaAndLeaveTheOddColumn)
{
    // Two rows of 5 pixels in 2 pairs plus a lone pixel; destination pitch 8.
    const uint8_t y[2][5] = {{30, 200, 90, 10, 77}, {250, 1, 128, 60, 5}};
    const uint8_t u[2][2] = {{100, 140}, {90, 128}}, v[2][2] = {{200, 170}, {230, 128}};
    std::vector<uint8_t> yuyv(2 * 12, 0), y1vy0u(2 * 12, 0);
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 2; ++k) {
            uint8_t* a = &yuyv[r * 12 + 4 * k];
            a[0] = y[r][2 * k], a[1] = u[r][k], a[2] = y[r][2 * k + 1], a[3] = v[r][k];
            uint8_t* b = &y1vy0u[r * 12 + 4 * k];
            b[0] = y[r][2 * k + 1], b[1] = v[r][k], b[2] = y[r][2 * k], b[3] = u[r][k];
        }
    for (int form = 0; form < 2; ++form) {
        // 0xCD marks bytes that were not written: column 4, the lone pixel without a partner, and
        // the padding up to the pitch of 8 must still hold it.
        std::vector<uint8_t> dst(16, 0xCD);
        if (form == 0)
            afmYUYVIMG2Hue(yuyv.data(), 12, dst.data(), 8, 5, 2);
        else
            afmY1VY0UIMG2Hue(y1vy0u.data(), 12, dst.data(), 8, 5, 2);
        for (int r = 0; r < 2; ++r) {
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(dst[r * 8 + x], afmYUV2Hue(y[r][x], u[r][x / 2], v[r][x / 2])) << form << " " << r << " " << x;
            for (int x = 4; x < 8; ++x)
                EXPECT_EQ(dst[r * 8 + x], 0xCD) << form << " " << r << " " << x;
        }
    }
    // An empty or negative width or height must return before any write.
    std::vector<uint8_t> dst(16, 0xCD);
    afmYUYVIMG2Hue(yuyv.data(), 12, dst.data(), 8, 0, 2);
    afmYUYVIMG2Hue(yuyv.data(), 12, dst.data(), 8, 5, -1);
    afmYUVIMG2Hue(yuyv.data(), 12, dst.data(), 8, -3, 2);
    EXPECT_EQ(dst, std::vector<uint8_t>(16, 0xCD));
}

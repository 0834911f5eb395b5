/*
 * Measures green against red in YUV pixels and converts packed YUV to HSV or HSL and back, all in
 * integer arithmetic. The ratio path forms just R and G from the YUV bytes and turns them into one
 * byte, for a single pixel or for whole rows of 3-byte and 4-byte-pair layouts. The HSV and HSL
 * path goes through a full RGB triple with its largest and smallest channel. On the way back three
 * channels are rebuilt and clamped before FRRGB2YUV packs them. No state is kept between calls.
 */
#include "face/image/FRHue.h"

#include "face/image/FRImgFmt.h"

#include <algorithm>
#include <array>

namespace {

inline uint8_t clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// R and G of a YUV pixel, as FRYUV2RGB forms them.
inline int32_t redOf(int32_t y, int32_t v) { return clamp255((32768 * y + 45941 * (v - 128) + 16384) >> 15); }
// The factors carry 15 fraction bits and 16384 is the half that rounds. For y 128, u 108, v 168
// this gives G = 106 and redOf gives R = 184, so the ratio is 256 * 106 / 184 = 147.
inline int32_t greenOf(int32_t y, int32_t u, int32_t v)
{
    return clamp255((32768 * y - 11277 * (u - 128) - 23401 * (v - 128) + 16384) >> 15);
}

// floor(2^25 / i), entry 0 is 0.
constexpr std::array<uint32_t, 256> makeReciprocals()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 1; i < 256; ++i)
        t[i] = (1u << 25) / i;
    return t;
}
constexpr std::array<uint32_t, 256> kReciprocal = makeReciprocals();

// The ratio by division, and by the reciprocal table (equal for every
// G < R <= 255).
inline uint8_t ratioByDivision(int32_t r, int32_t g) { return g < r ? static_cast<uint8_t>(256 * g / r) : 255; }
inline uint8_t ratioByTable(uint32_t r, uint32_t g)
{
    if (g >= r)
        return 255;
    const uint32_t t = kReciprocal[r];
    // Adding t >> 9 makes up for the reciprocal having been rounded down; without it an exact
    // quotient comes out one low. For r 6 and g 3, t is 5592405 and g * t is 16777215, which alone
    // shifts to 127; with 10922 added it gives 128, as the division does.
    return static_cast<uint8_t>((g * t + (t >> 9)) >> 17);
}

struct Rgb
{
    int32_t r, g, b, max, min;
};

Rgb rgbOf(uint32_t yuv)
{
    uint32_t rgb = 0;
    FRYUV2RGB(yuv, &rgb);
    Rgb c{static_cast<int32_t>((rgb >> 16) & 0xFF), static_cast<int32_t>((rgb >> 8) & 0xFF),
          static_cast<int32_t>(rgb & 0xFF), 0, 0};
    c.max = std::max({c.r, c.g, c.b});
    c.min = std::min({c.r, c.g, c.b});
    return c;
}

// Degrees 0-359: a quotient that truncates to 0 below red wraps to 0, not
// 360 (which the way back reads as no hue at all).
int32_t hueOf(const Rgb& c)
{
    // Grey has no hue, and the differences used as divisors below would be zero.
    if (c.max == c.min)
        return 0;
    int32_t h;
    if (c.max == c.r) {
        h = 60 * (c.g - c.b) / (c.r - c.min);
        // Negative quotients belong to the end of the circle: r 200, g 100, b 150 gives 60 * -50 /
        // 100 = -30, so 330.
        if (c.g < c.b)
            h += 360;
    } else if (c.max == c.g) {
        h = 60 * (c.b - c.r) / (c.g - c.min) + 120;
    } else {
        h = 60 * (c.r - c.g) / (c.b - c.min) + 240;
    }
    return h >= 360 ? h - 360 : h;
}

void yuvOfRgb(int32_t r, int32_t g, int32_t b, uint32_t* out)
{
    FRRGB2YUV(static_cast<uint32_t>(clamp255(r)) << 16 | static_cast<uint32_t>(clamp255(g)) << 8 | clamp255(b), out);
}

// Y0, Y1, U and V are byte positions inside a 4-byte pair; both pixels share its chroma. The last
// pixel of an odd width gets no output byte.
template <int Y0, int Y1, int U, int V, bool Table>
void pairRatios(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height)
{
    if (!src || !dst || width < 2 || height <= 0)
        return;
    const int32_t pairs = width / 2;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcPitch;
        uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstPitch;
        for (int32_t k = 0; k < pairs; ++k) {
            const uint8_t* p = s + 4 * k;
            const int32_t u = p[U], v = p[V];
            for (int i = 0; i < 2; ++i) {
                const int32_t luma = p[i == 0 ? Y0 : Y1];
                const int32_t r = redOf(luma, v), g = greenOf(luma, u, v);
                d[2 * k + i] = Table ? ratioByTable(static_cast<uint32_t>(r), static_cast<uint32_t>(g))
                                     : ratioByDivision(r, g);
            }
        }
    }
}

} // namespace

void FRYUV2Hue(uint8_t y, uint8_t u, uint8_t v, uint8_t* out)
{
    if (out)
        *out = ratioByDivision(redOf(y, v), greenOf(y, u, v));
}

void FRYUV2HSV(uint32_t yuv, uint32_t* out)
{
    if (!out)
        return;
    const Rgb c = rgbOf(yuv);
    // Grey is kept out of the formula because 255 - 256 would be -1, whose sign bits would spill
    // over the hue field once cast and shifted.
    const int32_t s = c.max == 0 || c.max == c.min ? 0 : 255 - 256 * c.min / c.max;
    *out = static_cast<uint32_t>(hueOf(c)) << 16 | static_cast<uint32_t>(s) << 8 | static_cast<uint32_t>(c.max);
}

void FRYUV2HSL(uint32_t yuv, uint32_t* out)
{
    if (!out)
        return;
    const Rgb c = rgbOf(yuv);
    const int32_t sum = c.max + c.min;
    int32_t s = 0;
    // The divisor is at least 1 here, since unequal extremes keep the sum between 1 and 509.
    // Extremes 200 and 100 give 255 * 100 / 210 = 121.
    if (c.max != c.min)
        s = 255 * (c.max - c.min) / (sum < 256 ? sum : 510 - sum);
    *out = static_cast<uint32_t>(hueOf(c)) << 16 | static_cast<uint32_t>(std::min(s, 255)) << 8
         | static_cast<uint32_t>(sum >> 1);
}

void FRHSV2YUV(uint32_t hsv, uint32_t* out)
{
    if (!out)
        return;
    const int32_t H = static_cast<int32_t>(hsv >> 16), S = (hsv >> 8) & 0xFF, V = hsv & 0xFF;
    const int32_t sector = H / 60;
    int32_t r = 0, g = 0, b = 0;
    if (sector <= 5) {
        // f is the position inside the 60-degree sector in 256ths. H 90, S 128, V 200 is sector 1
        // with f 128, so p is 100 and q is 150, giving R 150, G 200, B 100.
        const int32_t f = 256 * H / 60 - 256 * sector;
        const int32_t p = ((256 - S) * V) >> 8;
        const int32_t q = ((65536 - f * S) * V) >> 16;
        const int32_t t = ((65536 - (256 - f) * S) * V) >> 16;
        switch (sector) {
        case 0: r = V, g = t, b = p; break;
        case 1: r = q, g = V, b = p; break;
        case 2: r = p, g = V, b = t; break;
        case 3: r = p, g = q, b = V; break;
        case 4: r = t, g = p, b = V; break;
        default: r = V, g = p, b = q; break;
        }
    }
    yuvOfRgb(r, g, b, out);
}

void FRHSL2YUV(uint32_t hsl, uint32_t* out)
{
    if (!out)
        return;
    const int32_t h = (hsl >> 16) & 0xFF, S = (hsl >> 8) & 0xFF, L = hsl & 0xFF;
    if (S == 0) {
        yuvOfRgb(L, L, L, out);
        return;
    }
    const int32_t g = 360 * h / 255;
    // Each channel reads the same curve 120 degrees apart, and the tests on h keep its angle below
    // 360: h 169 gives 238 + 120 = 358, h 170 gives 240 - 240 = 0.
    const int32_t hR = h < 170 ? g + 120 : g - 240;
    const int32_t hG = h == 255 ? 0 : g;
    const int32_t hB = h < 85 ? g + 240 : g - 120;
    // m1 and m2 are the lowest and highest channel level times 255; they lie evenly around 255 *
    // L.
    const int32_t m2 = L < 128 ? L * (255 + S) : 255 * (L + S) - L * S;
    const int32_t m1 = 510 * L - m2;
    // Rises from m1 to m2 over 60 degrees, holds to 180, falls back by 240. The divisor 91800 is
    // 255 * 360, which removes both scales in one division.
    auto channel = [m1, m2](int32_t hue) {
        if (hue < 60)
            return (360 * m1 + 6 * hue * (m2 - m1)) / 91800;
        if (hue < 180)
            return m2 / 255;
        if (hue < 240)
            return (360 * m1 + 6 * (240 - hue) * (m2 - m1)) / 91800;
        return m1 / 255;
    };
    yuvOfRgb(channel(hR), channel(hG), channel(hB), out);
}

void FRYUVIMG2Hue(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height)
{
    if (!src || !dst || width <= 0 || height <= 0)
        return;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcPitch;
        uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstPitch;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = s + 3 * x;
            d[x] = ratioByTable(static_cast<uint32_t>(redOf(p[0], p[2])),
                                static_cast<uint32_t>(greenOf(p[0], p[1], p[2])));
        }
    }
}

void FRYUYVIMG2Hue(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height)
{
    pairRatios<0, 2, 1, 3, true>(src, srcPitch, dst, dstPitch, width, height);
}

void FRY1VY0UIMG2Hue(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height)
{
    pairRatios<2, 0, 3, 1, false>(src, srcPitch, dst, dstPitch, width, height);
}

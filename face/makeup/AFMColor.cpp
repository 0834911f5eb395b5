/*
 * Converts one packed pixel at a time between RGB or BGR and YUV, HSV or HSI. The RGB and BGR
 * entry points differ just in which byte they hand over as red, and share the workers in the
 * unnamed namespace. Those return a packed word, apart from the HSV inverse, which returns
 * separate channels so that its callers choose the packing. HSV takes its divisions from tables,
 * while HSI goes through float angles. The functions keep no state, so calls may come in any
 * order.
 */
#include "face/makeup/AFMColor.h"

#include "face/image/FRYuvQ15.h"
#include "face/makeup/AFMMath.h"
#include "face/makeup/AFMTables.h"

namespace {

constexpr float kPi = 3.1415927f;

inline uint32_t word(uint32_t hi, uint32_t mid, uint32_t lo) { return hi << 16 | mid << 8 | lo; }
inline uint32_t swapOuter(uint32_t w) { return word(w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF); }

uint32_t yuvOf(int32_t r, int32_t g, int32_t b)
{
    const FRYuvRaw c = FRRgbToYuvRaw(r, g, b);
    return word(static_cast<uint32_t>(c.y), FRYuvChroma(c.u), FRYuvChroma(c.v));
}

uint32_t hsvOf(int32_t r, int32_t g, int32_t b)
{
    const int32_t v = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const int32_t m = r < g ? (r < b ? r : b) : (g < b ? g : b);
    const int32_t delta = v - m;
    // Grey and black need no special case: delta is 0, so S and the hue product are 0 whatever the
    // tables hold. For R 200, G 100, B 150, delta is 100, S is 127 and n is -50, giving hue -21,
    // stored as 235.
    const int32_t s = (g_afmSatDivisor[v] * delta + 2048) >> 12;
    int32_t n;
    if (r >= g && r >= b)
        n = g - b;
    else if (g == v)
        n = b - r + 2 * delta;
    else
        n = r - g + 4 * delta;
    // -43..213 before the wrap: a negative hue becomes 256 plus its value.
    const int32_t h = ((n * g_afmHueDivisor[delta] + 2048) >> 12) & 0xFF;
    return word(static_cast<uint32_t>(h), static_cast<uint32_t>(s), static_cast<uint32_t>(v));
}

struct Rgb
{
    int32_t r, g, b;
};

Rgb rgbOfHsv(uint32_t hsv)
{
    const int32_t h = (hsv >> 16) & 0xFF, s = (hsv >> 8) & 0xFF, v = hsv & 0xFF;
    // At most 358 degrees, so k stays within the six rows of kSector. H 235, S 127, V 200 gives
    // 330 degrees, k 5, f 128, p 100 and q 150, hence R 200, G 100, B 150.
    const int32_t deg = (h * 360) >> 8;
    const int32_t k = deg / 60;
    const int32_t f = (256 * deg) / 60 - 256 * k;
    const int32_t p = ((256 - s) * v) >> 8;
    const int32_t q = ((65536 - f * s) * v) >> 16;
    const int32_t t = ((65536 - (256 - f) * s) * v) >> 16;
    // The sector table: which of V, t, p, q each channel takes.
    const int32_t values[4] = {v, t, p, q};
    static const uint8_t kSector[6][3] = {{0, 1, 2}, {3, 0, 2}, {2, 0, 1}, {2, 3, 0}, {1, 2, 0}, {0, 2, 3}};
    return {values[kSector[k][0]], values[kSector[k][1]], values[kSector[k][2]]};
}

uint32_t hsiOf(int32_t r, int32_t g, int32_t b)
{
    const int32_t sum = r + g + b;
    // Black has no saturation ratio; returning here keeps the division by sum below defined.
    if (sum == 0)
        return 0;
    const int32_t m = r < g ? (r < b ? r : b) : (g < b ? g : b);
    int32_t h;
    // A grey makes the radicand and den 0, so it must not reach the inverse cosine.
    if (r == g && g == b) {
        h = 63;
    } else {
        const int32_t num = 2 * r - g - b;
        const int32_t radicand = (r - g) * (r - g) + (r - b) * (g - b);   // > 0 unless grey
        const float den = 2.0f * afmFSQRT(static_cast<float>(radicand));
        const float theta = afmFACOS(static_cast<float>(num) / den);
        const int32_t q = static_cast<int32_t>(theta * 127.5f / kPi);
        // The inverse cosine covers half a turn, so blue above green selects the mirrored half:
        // pure green lands near 85, pure blue near 170.
        h = g >= b ? q : 255 - q;
    }
    const int32_t s = (255 * (sum - 3 * m)) / sum;
    const int32_t i = (sum + 1) / 3;
    return word(static_cast<uint32_t>(h), static_cast<uint32_t>(s), static_cast<uint32_t>(i));
}

} // namespace

uint32_t afmRGB2YUV(uint32_t rgb) { return yuvOf((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

uint32_t afmBGR2YUV(uint32_t bgr) { return yuvOf(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

uint32_t afmYUV2RGB(uint32_t yuv)
{
    uint8_t bgr[3];
    FRYuvToBgr((yuv >> 16) & 0xFF, (yuv >> 8) & 0xFF, yuv & 0xFF, bgr);
    return word(bgr[2], bgr[1], bgr[0]);
}

int64_t afmRGB2Y(int32_t r, int32_t g, int32_t b) { return FRLumaQ15(r, g, b); }

uint32_t afmRGB2HSV(uint32_t rgb) { return hsvOf((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

uint32_t afmBGR2HSV(uint32_t bgr) { return hsvOf(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

uint32_t afmHSV2RGB(uint32_t hsv)
{
    const Rgb c = rgbOfHsv(hsv);
    return word(static_cast<uint32_t>(c.r), static_cast<uint32_t>(c.g), static_cast<uint32_t>(c.b));
}

uint32_t afmHSV2BGR(uint32_t hsv) { return swapOuter(afmHSV2RGB(hsv)); }

uint32_t afmRGB2HSI(uint32_t rgb) { return hsiOf((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

uint32_t afmBGR2HSI(uint32_t bgr) { return hsiOf(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

uint32_t afmHSI2RGB(uint32_t hsi)
{
    const int32_t hq = (hsi >> 16) & 0xFF, sq = (hsi >> 8) & 0xFF, iq = hsi & 0xFF;
    const float h = static_cast<float>(2 * hq) * kPi / 255.0f;
    const float s = static_cast<float>(sq) / 255.0f;
    const float level = static_cast<float>(iq);
    const int32_t low = static_cast<int32_t>((1.0f - s) * level);
    // cos(pi/3 - h) stays at least about 0.5 over each third of the turn.
    auto high = [&](float a) { return static_cast<int32_t>(level * (1.0f + s * afmFCOS(a) / afmFCOS(1.0471976f - a))); };
    int32_t r, g, b;
    if (h < 2.0943952f) {
        b = low;
        r = high(h);
        // The third channel is whatever keeps the sum at 3 * iq. At full saturation and level with
        // hue 0, red comes to about 765, so the results are limited only when packed.
        g = 3 * iq - r - b;
    } else if (h < 4.1887903f) {
        r = low;
        g = high(h - 2.0943952f);
        b = 3 * iq - r - g;
    } else {
        g = low;
        b = high(h - 4.1887903f);
        r = 3 * iq - g - b;
    }
    return word(FRClamp255(r), FRClamp255(g), FRClamp255(b));
}

int64_t afmYUV2Hue(int64_t y, int64_t u, int64_t v)
{
    auto limit = [](int64_t x) { return static_cast<int32_t>(x < 0 ? 0 : x > 255 ? 255 : x); };
    uint8_t bgr[3];
    FRYuvToBgr(limit(y), limit(u), limit(v), bgr);
    const int32_t r = bgr[2], g = bgr[1];
    // The comparison also covers a red of 0, so the division never sees a zero divisor. R 200 with
    // G 100 gives 128.
    return g >= r ? 255 : (256 * g) / r;
}

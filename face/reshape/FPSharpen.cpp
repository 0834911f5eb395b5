/*
 * Sharpens luma where the pixels on opposite sides of it differ enough, and copies it elsewhere.
 * One template serves three byte layouts, with lumaByte turning a column into a byte offset, and
 * the exported functions only choose the layout. Source and destination must be separate, since
 * later pixels still need their unsharpened neighbours.
 */
#include "face/reshape/FPSharpen.h"

#include <cstdlib>

namespace {

enum Layout { kYUYV, kYVYU, kPlanar };

template <Layout L>
inline int32_t lumaByte(int32_t c)
{
    if (L == kYUYV)
        return 2 * c;
    if (L == kYVYU)
        return (c & 1) ? 2 * c - 2 : 2 * c + 2;
    return c;
}

template <Layout L>
long sharpen(const uint8_t* src, int32_t w, int32_t h, int32_t sp, uint8_t* dst, int32_t dp, float amount)
{
    if (!src || !dst || w < 0 || h < 0 || (L != kPlanar && (w & 1)))
        return 2;
    // From 9 pixels up the two borders leave the kernel at least one pixel; in narrower regions
    // the border loops could run outside the row.
    const bool small = w < 9 || h < 9;
    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* s = src + int64_t(r) * sp;
        uint8_t* d = dst + int64_t(r) * dp;
        const bool band = small || r < 4 || r > h - 5;
        if (band) {
            for (int32_t c = 0; c < w; ++c)
                d[lumaByte<L>(c)] = s[lumaByte<L>(c)];
            continue;
        }
        // The gain, converted once per row in single precision.
        const int32_t gain = int32_t(amount * 4096.0f / 14.0f + 0.5f);
        const uint8_t* up1 = s - sp;
        const uint8_t* up2 = s - 2 * int64_t(sp);
        const uint8_t* dn1 = s + sp;
        const uint8_t* dn2 = s + 2 * int64_t(sp);
        for (int32_t c = 0; c < 4; ++c)
            d[lumaByte<L>(c)] = s[lumaByte<L>(c)];
        for (int32_t c = w - 4; c < w; ++c)
            d[lumaByte<L>(c)] = s[lumaByte<L>(c)];
        for (int32_t c = 4; c <= w - 5; ++c) {
            const int32_t o = lumaByte<L>(c);
            const int32_t m = s[o];
            const int32_t u1 = up1[o], d1 = dn1[o];
            const int32_t l1 = s[lumaByte<L>(c - 1)], r1 = s[lumaByte<L>(c + 1)];
            // The OR is at least as large as either difference, so a copy needs both below 6;
            // differences of 4 and 2 give 6 and are still sharpened.
            if ((std::abs(u1 - d1) | std::abs(l1 - r1)) < 6) {
                d[o] = uint8_t(m);
                continue;
            }
            // The subtracted weights total 14, so a flat area gives 0. At a vertical edge from 100
            // to 120 with amount 1 the gain is 293: hp is -80 and 80 on its two sides, giving 94
            // and 125.
            const int32_t hp = 14 * m - 2 * (u1 + d1 + l1 + r1)
                             - (up2[o] + dn2[o] + s[lumaByte<L>(c - 2)] + s[lumaByte<L>(c + 2)])
                             - (s[lumaByte<L>(c - 3)] + s[lumaByte<L>(c + 3)]);
            int32_t v = m + ((hp * gain) >> 12);
            d[o] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
    return 0;
}

} // namespace

long FPSharpenEdge_YUYV(const uint8_t* src, int32_t width, int32_t height, int32_t srcPitch,
                        uint8_t* dst, int32_t dstPitch, float amount)
{
    return sharpen<kYUYV>(src, width, height, srcPitch, dst, dstPitch, amount);
}

long FPSharpenEdge_YVYU(const uint8_t* src, int32_t width, int32_t height, int32_t srcPitch,
                        uint8_t* dst, int32_t dstPitch, float amount)
{
    return sharpen<kYVYU>(src, width, height, srcPitch, dst, dstPitch, amount);
}

long FPSharpenEdge_YUVPlanar(const uint8_t* src, int32_t width, int32_t height, int32_t srcPitch,
                             uint8_t* dst, int32_t dstPitch, float amount)
{
    return sharpen<kPlanar>(src, width, height, srcPitch, dst, dstPitch, amount);
}

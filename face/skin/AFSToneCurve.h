#pragma once

// Two building blocks of the skin-tone features: 256-entry tone curves
// through a quadratic Bezier from (0, 0), and the bilinear expansion of a
// range of the reduced-scale skin mask into a full-resolution strip mask.
// With them, the per-pixel pieces that the complexion, mend, reflector and
// skin beauty share: the level clamp, the screen-like brightening, the pull
// toward a foundation colour, and the bilinear weights of a mask block.

#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "imaging/PXImageOffscreen.h"   // __tag_point

#include <cstdint>

// table[256]: a curve from (0, 0) with control point p1 to end point p2,
// sampled in 16.16 fixed point at t = j / 256; columns no sample lands on
// are filled by linear interpolation, and after the last sampled column the
// curve holds its value. 0; -2 (null table); -201 (the work array; the
// table is left as it was).
long FRCreateToneTables(void* memContext, __tag_point p1, __tag_point p2, int32_t* table);

// Expands the cells [p0.x, p1.x) x [p0.y, p1.y) of the low-scale mask by s
// into out (zeroed by the caller), bilinearly: a block fades to 0 across
// the mask's last column and holds flat at its last row. Columns of out
// beyond the range fade linearly to 0; so do rows. An empty row range
// (p0.y >= p1.y) fades the mask's last row to 0 over all rows of out.
// 0; -2 (out smaller than the range times s, a range outside the mask,
// s < 1 or a missing record).
long FRUpsampleMaskStrip(const FRMask* low, __tag_point p0, __tag_point p1, int32_t s, FRMask* out);

// Levels of the skin features, stored unclamped in the context, are read
// through this: 0 to 100.
inline int32_t AFSClampLevel(int32_t level) { return level < 0 ? 0 : level > 100 ? 100 : level; }

inline int32_t AFSClampByte(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Screen-like brightening of a luma sample by the weight w = (strength x
// mask) >> 8: roughly Y + w Y (256 - Y) / 65536. Y = 0 stays 0.
inline int32_t AFSScreenBrighten(int32_t y, uint32_t w)
{
    if (y == 0)
        return 0;
    const uint32_t i = w * static_cast<uint32_t>(y);
    return AFSClampByte(static_cast<int32_t>(
        ((256 - static_cast<int64_t>(i >> 8)) * y + static_cast<int64_t>(i & 0x7FFFFF00u)) >> 8));
}

// The foundation pull's factor: strongest 60 away from the target, none
// from 120 on (a far colour is left alone, never pushed away).
inline int32_t AFSFoundationReach(int32_t d) { const int32_t a = d < 0 ? -d : d; return a >= 120 ? 0 : 120 - a; }

// Luma of a pixel with mask weight m pulled toward Yc by strength e.
inline int32_t AFSFoundationLuma(int32_t y, int32_t m, int32_t e, int32_t yc)
{
    if (m * e <= 255)
        return y;
    const int32_t w = (((m * e) >> 8) * y) >> 8;
    return AFSClampByte(y + (((yc - y) * AFSFoundationReach(y - yc) * w) >> 15));
}

// A chroma sample with weight mc pulled toward c by strength e.
inline int32_t AFSFoundationChroma(int32_t v, int32_t mc, int32_t e, int32_t c)
{
    int32_t t = mc * e;
    if (t <= 99)
        return v;
    t /= 100;
    return AFSClampByte(v + (((c - v) * t * AFSFoundationReach(v - c)) >> 15));
}

// The foundation colour 0x00BBGGRR as Y << 16 | U << 8 | V.
uint32_t AFSFoundationTarget(uint32_t colour);

// The four mask values around a frame pixel of a mask scaled by s: the
// block of grid cell (gx, gy) interpolates between columns c0, c0 + 1 and
// rows r0, r0 + 1, where c0 = min(gx, right - 2) kept inside the mask's
// rectangle (a one-column mask uses its column twice), likewise r0. Mask
// cells are addressed through the rectangle.
struct AFSMaskCorners
{
    int32_t t00, t10, t01, t11;
};
AFSMaskCorners AFSMaskBlockCorners(const FRMask* mask, int32_t gx, int32_t gy);
// The interpolated weight at sub-position (u, k) of an s x s block, by
// division (truncating).
inline int32_t AFSMaskBlockWeight(const AFSMaskCorners& t, int32_t s, int32_t u, int32_t k)
{
    return ((s - k) * (t.t00 * (s - u) + t.t10 * u) + k * (t.t01 * (s - u) + t.t11 * u)) / (s * s);
}
// s x s groups of four weights ((s - i)(s - j), i(s - j), (s - i)j, ij) for
// row j, column i; null when memory runs out. Freed with FRJMemFree.
int32_t* AFSMaskBlockWeightTable(void* memContext, int32_t s);
// The largest mask scale the table-driven kernels take (4096 / s^2 > 0).
constexpr int32_t AFS_MAX_MASK_SCALE = 64;

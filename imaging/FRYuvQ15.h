#pragma once

// The one implementation of the library's full-range BT.601 pair in 15-bit
// fixed point, shared by every converter of the face library (the image
// layer's, the matting's and the makeup engine's). Luma Ys = 9798 R +
// 19235 G + 3736 B (weights 0.299, 0.587, 0.114 in Q15), Y = (Ys + 16384)
// >> 15; the chroma terms t = (d * w) >> 7 with d = 128 B - (Ys >> 8),
// w = 18492 for U and d = 128 R - (Ys >> 8), w = 23372 for V, finished as
// ((t + 16384) >> 15) + 128 and limited to 0..255. Back: R, G, B = (32768 Y
// + 45941 (V - 128) | - 11277 (U - 128) - 23401 (V - 128) | + 58065 (U -
// 128) + 16384) >> 15, limited. Shifts of negative values are arithmetic
// (floor).

#include <cstdint>

inline uint8_t FRClamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// The luma of any integer R, G, B, not limited.
inline int64_t FRLumaQ15(int64_t r, int64_t g, int64_t b) { return (9798 * r + 19235 * g + 3736 * b + 16384) >> 15; }

// One pixel's luma and its two chroma terms t (Q15, not yet rounded).
struct FRYuvRaw
{
    int32_t y, u, v;
};

inline FRYuvRaw FRRgbToYuvRaw(int32_t r, int32_t g, int32_t b)
{
    const int32_t s = 9798 * r + 19235 * g + 3736 * b;
    const int32_t l = s >> 8;
    return {(s + 16384) >> 15, ((128 * b - l) * 18492) >> 7, ((128 * r - l) * 23372) >> 7};
}

// One term finished; the sum of the terms of a pair (shift 16) or of a 2 x 2
// block (shift 17), rounded once.
inline uint8_t FRYuvChroma(int32_t t) { return FRClamp255(((t + 16384) >> 15) + 128); }
inline uint8_t FRYuvPairChroma(int32_t sum) { return FRClamp255(((sum + 32768) >> 16) + 128); }
inline uint8_t FRYuvBlockChroma(int32_t sum) { return FRClamp255(((sum + 65536) >> 17) + 128); }

// Y, U, V (0..255) to three bytes in the order B, G, R.
inline void FRYuvToBgr(int32_t y, int32_t u, int32_t v, uint8_t* out)
{
    const int32_t yy = 32768 * y + 16384;
    u -= 128;
    v -= 128;
    out[0] = FRClamp255((yy + 58065 * u) >> 15);
    out[1] = FRClamp255((yy - 11277 * u - 23401 * v) >> 15);
    out[2] = FRClamp255((yy + 45941 * v) >> 15);
}

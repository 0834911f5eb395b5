/*
 * Builds the lookup data of the skin-tone features: tone curves sampled from a quadratic Bezier,
 * strips of the small skin mask enlarged to frame resolution, and the corner values and weights
 * for interpolating a single mask block. The functions share no state, and callers combine them as
 * needed. Two ways of addressing a mask meet here: FRUpsampleMaskStrip counts cells from the start
 * of the data, while AFSMaskBlockCorners takes grid positions that begin at the valid rectangle's
 * corner.
 */
#include "face/skin/AFSToneCurve.h"

#include "face/image/FRImgFmt.h"
#include "face/skin/AFSAlloc.h"

#include <algorithm>

long FRCreateToneTables(void* memContext, __tag_point p1, __tag_point p2, int32_t* table)
{
    if (!table)
        return FR_ERR_ARG;
    int32_t* mark = AFSAllocZeroed<int32_t>(memContext, 256);
    if (!mark)
        return FR_ERR_MEMORY;
    // Starts as the identity, which a column keeps when its sample's Y falls outside the range.
    for (int32_t i = 0; i < 256; ++i)
        table[i] = i;
    // The curve in 16.16 fixed point, in wrapping unsigned arithmetic: a
    // sample is used while it lies in 0 .. 255.99.
    const uint32_t ax = 512u * static_cast<uint32_t>(p1.x), bx = static_cast<uint32_t>(p2.x - 2 * p1.x);
    const uint32_t ay = 512u * static_cast<uint32_t>(p1.y), by = static_cast<uint32_t>(p2.y - 2 * p1.y);
    for (uint32_t j = 0; j < 256; ++j) {
        const uint32_t X = 32768u + ax * j + j * j * bx;
        const uint32_t Y = 32768u + ay * j + j * j * by;
        // A negative X has wrapped to a huge value, so this one comparison rejects both ends.
        if (X > 0xFFFFFFu)
            continue;
        // Marked even when Y is out of range, so the gap filling below takes the column's present
        // value as a fixed point. When several samples hit one column, the last usable one stays.
        mark[X >> 16] = 1;
        if (Y <= 0xFFFFFFu)
            table[X >> 16] = static_cast<int32_t>(Y >> 16);
    }
    // Column 0 is always hit by j = 0, so table[k - 1] exists and is final here.
    for (int32_t k = 1; k < 256; ++k) {
        if (mark[k])
            continue;
        int32_t n = k + 1;
        while (n < 256 && !mark[n])
            ++n;
        if (n == 256) {
            for (int32_t i = k; i < 256; ++i)
                table[i] = table[k - 1];
            break;
        }
        // One step from the previous column toward the next sampled one, repeated for each column
        // of the gap: between 10 and 16 with two columns missing, (2 * 10 + 16) / 3 = 12, then (12
        // + 16) / 2 = 14.
        table[k] = ((n - k) * table[k - 1] + table[n]) / (n - k + 1);
    }
    FRJMemFree(memContext, mark);
    return FR_OK;
}

namespace {

inline int32_t cell(const FRMask* m, int32_t x, int32_t y)
{
    return m->data[static_cast<ptrdiff_t>(y) * m->pitch + x];
}

inline uint8_t* rowOf(FRMask* m, int32_t y) { return m->data + static_cast<ptrdiff_t>(y) * m->pitch; }

} // namespace

long FRUpsampleMaskStrip(const FRMask* low, __tag_point p0, __tag_point p1, int32_t s, FRMask* out)
{
    if (!low || !out || !low->data || !out->data || s < 1)
        return FR_ERR_ARG;
    const int32_t mw = low->width, mh = low->height;
    const int32_t x0 = p0.x, x1 = p1.x, y0 = p0.y, y1 = p1.y;
    const int32_t ow = out->width, oh = out->height;
    // Widened to 64 bits so that a large range cannot overflow and slip past the size test.
    const int64_t spanX = x1 > x0 ? static_cast<int64_t>(x1 - x0) * s : 0;
    const int64_t spanY = y1 > y0 ? static_cast<int64_t>(y1 - y0) * s : 0;
    if (spanX > ow || spanY > oh)
        return FR_ERR_ARG;
    if (x0 >= x1)
        return FR_OK;
    // An empty row range may start at mh itself, which is the strip just below the mask.
    if (x0 < 0 || x1 > mw || mh < 1 || y0 < 0 || (y0 < y1 && y1 > mh) || (y0 >= y1 && y0 > mh))
        return FR_ERR_ARG;
    const int32_t ss = s * s;
    // A power-of-two scale divides by shifting (the sums are not negative).
    int32_t shift = -1;
    // Finds the shift that equals dividing by s * s: 6 for s = 8. Other scales keep -1 and divide.
    if ((s & (s - 1)) == 0)
        for (shift = 0; (1 << shift) < ss; ++shift) {
        }
    if (y0 >= y1) {
        // The rows below the mask: its last row fades to 0 over out.
        for (int32_t x = x0; x < x1; ++x) {
            const int32_t v = cell(low, x, mh - 1), u = x + 1 < mw ? cell(low, x + 1, mh - 1) : 0;
            for (int32_t r = 0; r < oh; ++r) {
                uint8_t* o = rowOf(out, r) + static_cast<ptrdiff_t>(x - x0) * s;
                for (int32_t i = 0; i < s; ++i)
                    o[i] = static_cast<uint8_t>(static_cast<int64_t>((s - i) * v + i * u) * (oh - r) /
                                                (static_cast<int64_t>(s) * oh));
            }
        }
        return FR_OK;
    }
    for (int32_t y = y0; y < y1; ++y) {
        const bool down = y + 1 < mh;
        for (int32_t x = x0; x < x1; ++x) {
            const int32_t c = cell(low, x, y);
            int32_t r, d, rd;
            // Neighbours are tested against the mask's edge, not the range's, so a block at the
            // end of the range still blends into the cell beyond it and adjoining strips meet
            // without a seam.
            if (x + 1 < mw) {
                r = cell(low, x + 1, y);
                d = down ? cell(low, x, y + 1) : c;
                rd = down ? cell(low, x + 1, y + 1) : r;
            } else {
                r = rd = 0;
                d = down ? cell(low, x, y + 1) : c;
            }
            const int32_t ox = (x - x0) * s;
            for (int32_t j = 0; j < s; ++j) {
                uint8_t* o = rowOf(out, (y - y0) * s + j) + ox;
                // Left and right edges of the block row, then across.
                const int32_t a = (s - j) * c + j * d, b = (s - j) * r + j * rd;
                if (shift >= 0)
                    for (int32_t i = 0; i < s; ++i)
                        o[i] = static_cast<uint8_t>(((s - i) * a + i * b) >> shift);
                else
                    for (int32_t i = 0; i < s; ++i)
                        o[i] = static_cast<uint8_t>(((s - i) * a + i * b) / ss);
            }
        }
    }
    // The leftover columns start at the last column's full value and never quite reach 0: 80 over
    // four columns gives 80, 60, 40, 20. The corner beyond both the columns and the rows is not
    // written, which is why out must arrive zeroed.
    if (ow > spanX) {
        const int32_t e = ow - static_cast<int32_t>(spanX);
        for (int32_t y = y0; y < y1; ++y) {
            const int32_t g = cell(low, x1 - 1, y), f = y + 1 < mh ? cell(low, x1 - 1, y + 1) : 0;
            for (int32_t j = 0; j < s; ++j) {
                uint8_t* o = rowOf(out, (y - y0) * s + j) + spanX;
                const int64_t v = (s - j) * g + j * f;
                for (int32_t c = 0; c < e; ++c)
                    o[c] = static_cast<uint8_t>(v * (e - c) / (static_cast<int64_t>(s) * e));
            }
        }
    }
    if (oh > spanY) {
        const int32_t e = oh - static_cast<int32_t>(spanY);
        for (int32_t x = x0; x < x1; ++x) {
            const int32_t g = cell(low, x, y1 - 1), f = x + 1 < mw ? cell(low, x + 1, y1 - 1) : 0;
            for (int32_t r = 0; r < e; ++r) {
                uint8_t* o = rowOf(out, static_cast<int32_t>(spanY) + r) + static_cast<ptrdiff_t>(x - x0) * s;
                for (int32_t i = 0; i < s; ++i)
                    o[i] = static_cast<uint8_t>(static_cast<int64_t>((s - i) * g + i * f) * (e - r) /
                                                (static_cast<int64_t>(s) * e));
            }
        }
    }
    return FR_OK;
}

uint32_t AFSFoundationTarget(uint32_t colour)
{
    const uint32_t r = colour & 0xFFu, g = colour >> 8 & 0xFFu, b = colour >> 16 & 0xFFu;
    uint32_t yuv = 0;
    // Red and blue trade places for the converter: 0x00204080 goes in as 0x00804020.
    FRRGB2YUV(r << 16 | g << 8 | b, &yuv);
    return yuv;
}

AFSMaskCorners AFSMaskBlockCorners(const FRMask* mask, int32_t gx, int32_t gy)
{
    const FRRect& v = mask->valid;
    // Needs a non-empty rectangle. With columns 10 to 19 valid (right = 20), gx = 25 gives columns
    // 18 and 19, and gx = 3 gives 10 and 11.
    const int32_t c0 = std::max(std::min(gx, v.right - 2), v.left);
    const int32_t r0 = std::max(std::min(gy, v.bottom - 2), v.top);
    const int32_t c1 = std::min(c0 + 1, v.right - 1), r1 = std::min(r0 + 1, v.bottom - 1);
    // The data begins at the rectangle's corner, so subtracting top and left lets c0 and c1 index
    // it as grid columns.
    const uint8_t* a = mask->data + static_cast<ptrdiff_t>(r0 - v.top) * mask->pitch - v.left;
    const uint8_t* b = mask->data + static_cast<ptrdiff_t>(r1 - v.top) * mask->pitch - v.left;
    return {a[c0], a[c1], b[c0], b[c1]};
}

int32_t* AFSMaskBlockWeightTable(void* memContext, int32_t s)
{
    int32_t* w = AFSAllocZeroed<int32_t>(memContext, static_cast<uint64_t>(s) * s * 4);
    if (!w)
        return nullptr;
    for (int32_t j = 0; j < s; ++j)
        for (int32_t i = 0; i < s; ++i) {
            // The order matches t00, t10, t01, t11 of AFSMaskCorners, and each group sums to s *
            // s: for s = 4, i = 1, j = 2 it is 6, 2, 6, 2.
            int32_t* g = w + (static_cast<ptrdiff_t>(j) * s + i) * 4;
            g[0] = (s - i) * (s - j);
            g[1] = i * (s - j);
            g[2] = (s - i) * j;
            g[3] = i * j;
        }
    return w;
}

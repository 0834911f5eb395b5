#include "face/makeup/AFMMorph.h"

#include <algorithm>

#include "face/makeup/AFMMem.h"

namespace {

bool badPlane(const uint8_t* data, int64_t pitch, int64_t width, int64_t height)
{
    return data == nullptr || width < 0 || height < 0 || pitch < width;
}

// The separable extremum over windows clipped to the plane, which equals
// the extremum over the plane padded with the neutral value (0 for the
// maximum, 255 for the minimum). Each pass works on a padded sequence by
// doubling: after the rounds, cur[i] is the extremum of 2^j values from i,
// and a window of k = 2r + 1 values is the extremum of two overlapping
// spans. Rows are done one at a time in a padded copy; columns a whole row
// of lanes at a time over a padded stack of rows. Every step is an
// element-wise max or min over contiguous bytes, which the compiler
// vectorises. Results are exact (an extremum has no rounding).
template <bool Max>
inline void pick(uint8_t* dst, const uint8_t* a, const uint8_t* b, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        dst[i] = Max ? std::max(a[i], b[i]) : std::min(a[i], b[i]);
}

template <bool Max>
int64_t extremum(void* mem, uint8_t* data, int64_t pitch, int64_t width, int64_t height, int64_t r)
{
    if (badPlane(data, pitch, width, height) || r < 0)
        return -2;
    if (width == 0 || height == 0 || r == 0)
        return 0;
    // A radius past the plane's larger side changes nothing more.
    r = std::min(r, std::max(width, height));
    const uint8_t neutral = Max ? 0 : 255;
    const int64_t k = 2 * r + 1;
    int64_t span = 1;
    while (2 * span <= k)
        span *= 2;
    const int64_t rowLen = width + 2 * r, rows = height + 2 * r;
    // Two padded row buffers, then the padded stack of rows.
    auto* rowBuf = static_cast<uint8_t*>(MMemAlloc(mem, uint64_t(2 * rowLen)));
    auto* stack = static_cast<uint8_t*>(MMemAlloc(mem, uint64_t(rows) * uint64_t(width)));
    if (rowBuf == nullptr || stack == nullptr) {
        MMemFree(mem, rowBuf);
        MMemFree(mem, stack);
        return -201;
    }
    uint8_t* a = rowBuf;
    uint8_t* b = rowBuf + rowLen;
    MMemSet(stack, neutral, uint64_t(r) * uint64_t(width));
    MMemSet(stack + (r + height) * width, neutral, uint64_t(r) * uint64_t(width));
    for (int64_t y = 0; y < height; ++y) {
        MMemSet(a, neutral, uint64_t(r));
        MMemCpy(a + r, data + y * pitch, uint64_t(width));
        MMemSet(a + r + width, neutral, uint64_t(r));
        uint8_t* cur = a;
        uint8_t* nxt = b;
        for (int64_t s = 1; s < span; s *= 2) {
            pick<Max>(nxt, cur, cur + s, rowLen - s);
            std::swap(cur, nxt);
        }
        pick<Max>(stack + (r + y) * width, cur, cur + (k - span), width);
    }
    // Columns: the same doubling over rows of the stack, in place (row i
    // reads row i + s before that one is rewritten).
    int64_t valid = rows;
    for (int64_t s = 1; s < span; s *= 2) {
        valid -= s;
        for (int64_t i = 0; i < valid; ++i)
            pick<Max>(stack + i * width, stack + i * width, stack + (i + s) * width, width);
    }
    for (int64_t y = 0; y < height; ++y)
        pick<Max>(data + y * pitch, stack + y * width, stack + (y + k - span) * width, width);
    MMemFree(mem, rowBuf);
    MMemFree(mem, stack);
    return 0;
}

} // namespace

int64_t afmDilate_Gray(void* mem, uint8_t* data, int64_t pitch, int64_t width, int64_t height, int64_t r)
{
    return extremum<true>(mem, data, pitch, width, height, r);
}

void Erose_Gray_H_3_EX(const uint8_t* src, uint8_t* dst, int64_t srcPitch, int64_t rowLength, int64_t rows)
{
    if (src == nullptr || dst == nullptr)
        return;
    for (int64_t j = 0; j < rows; ++j) {
        const uint8_t* s = src + j * srcPitch;
        for (int64_t x = 0; x < rowLength; ++x) {
            uint8_t v = 255;
            for (int64_t i = std::max<int64_t>(0, x - 3); i <= std::min(rowLength - 1, x + 3); ++i)
                v = std::min(v, s[i]);
            dst[x * rows + j] = v;
        }
    }
}

int64_t afmErose_Gray(void* mem, uint8_t* data, int64_t pitch, int64_t width, int64_t height, int64_t r)
{
    // Radius 3 included: the separable pass gives the same minimum as two
    // transposing row passes of Erose_Gray_H_3_EX, without the transposes.
    return extremum<false>(mem, data, pitch, width, height, r);
}

int64_t afmSmoothEdge_U8(void* mem, uint8_t* data, int64_t pitch, int64_t width, int64_t height, int64_t step,
                         int64_t length)
{
    if (badPlane(data, pitch, width, height) || length < 0 || step < 0 || step > 255 || length > (1 << 20))
        return -2;
    if (width == 0 || height == 0)
        return 0;
    auto* c = static_cast<uint8_t*>(MMemAlloc(mem, uint64_t(pitch) * uint64_t(height)));
    if (c == nullptr)
        return -201;
    afmJImgMemCpy(c, pitch, data, pitch, uint64_t(width), uint64_t(height));
    auto lower = [&](int64_t x, int64_t y, int64_t offset) {
        uint8_t& d = data[y * pitch + x];
        const int64_t v = std::max<int64_t>(0, int64_t(c[y * pitch + x]) + offset);
        d = static_cast<uint8_t>(std::min<int64_t>(d, v));
    };
    for (int64_t y = 0; y < height; ++y) {
        bool inside = false;
        int64_t x = 0;
        while (x < width - 1) {
            const uint8_t v = c[y * pitch + x];
            if (!inside && v != 0) {
                inside = true;
                int64_t t = 0;
                for (; t < length && x + t < width; ++t)
                    lower(x + t, y, -step * (length - t));
                x += std::max<int64_t>(t, 1);
            } else if (inside && v == 0) {
                inside = false;
                for (int64_t t = 0; t < length && x - 1 - t >= 0; ++t)
                    lower(x - 1 - t, y, -step * (length - t));
                ++x;
            } else {
                ++x;
            }
        }
    }
    for (int64_t x = 0; x < width; ++x) {
        bool inside = false;
        int64_t y = 0;
        while (y < height) {
            const uint8_t v = c[y * pitch + x];
            if (!inside && v != 0) {
                inside = true;
                int64_t t = 0;
                for (; t < length && y + t < height; ++t)
                    lower(x, y + t, -step * (length - t));
                y += std::max<int64_t>(t, 1);
            } else if (inside && v == 0) {
                inside = false;
                for (int64_t t = 0; t < length && y - 1 - t >= 0; ++t)
                    lower(x, y - 1 - t, -step * (length - 1 - t));
                ++y;
            } else {
                ++y;
            }
        }
    }
    MMemFree(mem, c);
    return 0;
}

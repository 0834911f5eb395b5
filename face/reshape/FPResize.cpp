/*
 * Scales whole images bilinearly in fixed point, keeping the layout, turning packed YUV into
 * three-byte colour, or writing luma bytes alone. After the format and arguments are checked, one
 * working block receives a row table and a column table, and the destination rows are walked in
 * order. Needed source rows are interpolated horizontally into int32_t buffers, and two such
 * buffers are blended vertically. A two-entry cache lets neighbouring output rows share them.
 * Source and destination must not overlap, since source rows can still be read after output has
 * been written.
 */
#include "face/reshape/FPResize.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Position of destination index j on an axis of S source and D destination
// samples: the source sample (>= 0) and the weight of the next one in 1/128
// (0 for a position below 0).
void axisPosition(int32_t S, int32_t D, int32_t j, int32_t* index, int32_t* weight)
{
    const float scale = float(S) / float(D);
    // With S = 4 and D = 8 the scale is 0.5: j = 0 gives p = -0.25, so index 0 and weight 0; j = 2
    // gives p = 0.75, so index 0 and weight 96.
    const float p = float((j + 0.5) * double(scale) - 0.5);
    // p is never below -0.5, so truncation gives 0 for negative positions and the floor for the
    // rest. Rounding can lift the weight to 128, which selects the next sample entirely.
    const int32_t e = int32_t(p);
    *index = e >= 0 ? e : 0;
    *weight = p < 0 ? 0 : int32_t((p - float(e)) * 128.0f + 0.5f);
}

void buildRows(int32_t Hs, int32_t Hd, ASFResizeRow* rows)
{
    for (int32_t j = 0; j < Hd; ++j) {
        int32_t t, g;
        axisPosition(Hs, Hd, j, &t, &g);
        // The index is clamped but the weight is kept, so users of the table must test for the
        // last row before blending with the next one.
        rows[j] = {uint32_t(std::min(t, Hs - 1)), uint32_t(g)};
    }
}

// Source pixel and weight of every destination column; returns the first
// column that reaches the last source pixel (Wd when none does).
int32_t buildColumns(int32_t Ws, int32_t Wd, int32_t* pixel, int32_t* weight)
{
    int32_t limit = Wd;
    for (int32_t j = 0; j < Wd; ++j) {
        int32_t f, w;
        axisPosition(Ws, Wd, j, &f, &w);
        f = std::min(f, Ws - 1);
        // Indices do not decrease with j, so once a column reaches the last pixel the later ones
        // do too. From 4 to 8 pixels only j = 7 (p = 3.25) gets there and limit is 7; a source one
        // pixel wide gives 0.
        if (f >= Ws - 1) {
            w = 0;
            limit = std::min(limit, j);
        }
        pixel[j] = f;
        weight[j] = w;
    }
    return limit;
}

// Luma positions swap within each pair: pixels 0, 1, 2, 3 lie at bytes 2, 0, 6, 4.
inline int32_t lumaByte506(int32_t f) { return (f & 1) ? 2 * f - 2 : 2 * f + 2; }

// Two row buffers tagged with the source row they hold.
class RowCache
{
public:
    RowCache(int32_t* a, int32_t* b) : buf_{a, b} {}
    // Calls fill only when neither buffer holds row. keep names the row whose buffer must survive,
    // because the caller holds it or asks for it next; -1 means none. Moving from rows 4 and 5 to
    // rows 5 and 6 fills just row 6, over row 4.
    template <class Fill>
    const int32_t* get(int32_t row, int32_t keep, Fill fill)
    {
        for (int k = 0; k < 2; ++k)
            if (tag_[k] == row)
                return buf_[k];
        const int k = tag_[0] == keep ? 1 : 0;
        fill(row, buf_[k]);
        tag_[k] = row;
        return buf_[k];
    }

private:
    int32_t* buf_[2];
    int32_t tag_[2] = {-1, -1};
};

// Inputs carry 7 fraction bits and the weight adds 7 more, so 8192 is half a unit. Top 12800
// (100), bottom 25600 (200) and g = 64 make 2457600, which comes out as 150.
inline uint8_t vertical(int32_t top, int32_t bottom, int32_t g, bool interpolate)
{
    const int32_t v = interpolate ? top * 128 + (bottom - top) * g : top * 128;
    return uint8_t(std::min(std::max((v + 8192) >> 14, 0), 255));
}

struct Work
{
    void* block = nullptr;
    ASFResizeRow* rows = nullptr;
    ASFResizeColumn* columns = nullptr;
    int32_t* upper = nullptr;
    int32_t* lower = nullptr;
    ~Work() { std::free(block); }
    // Tables and two row buffers of valuesPerRow values in one block.
    bool make(int32_t Hd, int32_t columnEntries, int32_t valuesPerRow)
    {
        // All three parts consist of 4-byte values, so they can follow one another without
        // padding.
        const size_t bytes = size_t(Hd) * sizeof(ASFResizeRow) + size_t(columnEntries) * sizeof(ASFResizeColumn) +
                             2 * size_t(valuesPerRow) * sizeof(int32_t);
        block = std::malloc(bytes);
        if (!block)
            return false;
        rows = static_cast<ASFResizeRow*>(block);
        columns = reinterpret_cast<ASFResizeColumn*>(rows + Hd);
        upper = reinterpret_cast<int32_t*>(columns + columnEntries);
        lower = upper + valuesPerRow;
        return true;
    }
};

enum Kind { kThreeByte, kPacked };

long checkArguments(const __tag_IMG_OFFSCREEN* src, const uint8_t* dst, int32_t Wd, int32_t Hd, int32_t dstPitch,
                    Kind kind, int32_t dstBytesPerPixel)
{
    if (src->width <= 0 || src->height <= 0 || Wd <= 0 || Hd <= 0 || !dst || !src->plane[0])
        return 2;
    // Up to this size the destination dimensions convert to float exactly, and 3 * Wd fits in
    // int32_t.
    if (Wd > (1 << 24) || Hd > (1 << 24))
        return 2;
    // Pixels share U and V in pairs and the row loops step by two, so an odd width would run past
    // the tables.
    if (kind == kPacked && ((src->width & 1) || (Wd & 1)))
        return 2;
    if (int64_t(dstPitch) < int64_t(Wd) * dstBytesPerPixel || src->pitch[0] < int64_t(src->width) * (kind == kPacked ? 2 : 3))
        return 2;
    return 0;
}

long resize3Byte(const __tag_IMG_OFFSCREEN* src, uint8_t* dst, int32_t Wd, int32_t Hd, int32_t dstPitch)
{
    if (const long r = checkArguments(src, dst, Wd, Hd, dstPitch, kThreeByte, 3))
        return r;
    Work w;
    if (!w.make(Hd, 3 * Wd, 3 * Wd))
        return 4;
    buildRows(src->height, Hd, w.rows);
    // Pixel and weight first into the upper buffer, then the byte table.
    int32_t* pixel = w.upper;
    // The row buffers double as scratch here. The column table must be complete before the engine
    // starts, because filling rows overwrites both.
    int32_t* weight = w.lower;
    const int32_t limit = buildColumns(src->width, Wd, pixel, weight);
    for (int32_t j = 0; j < Wd; ++j)
        for (int k = 0; k < 3; ++k)
            w.columns[3 * j + k] = {uint32_t(3 * pixel[j] + k), uint32_t(weight[j])};
    ImageResize_BL_3Byte(src->plane[0], src->pitch[0], src->height, dst, dstPitch, Wd, Hd, limit, w.columns, w.rows,
                         w.upper, w.lower);
    return 0;
}

// The packed layouts' tables: luma byte, U byte and V byte of each
// destination pixel's source pixel.
int32_t packedColumns(const __tag_IMG_OFFSCREEN* src, int32_t Wd, Work& w, bool luma506)
{
    int32_t* pixel = w.upper;
    int32_t* weight = w.lower;
    const int32_t limit = buildColumns(src->width, Wd, pixel, weight);
    for (int32_t j = 0; j < Wd; ++j) {
        const int32_t f = pixel[j];
        const uint32_t wt = uint32_t(weight[j]);
        // For f = 5 the luma byte is 10 (8 with luma506), U is byte 9 and V byte 11.
        w.columns[3 * j] = {uint32_t(luma506 ? lumaByte506(f) : 2 * f), wt};
        w.columns[3 * j + 1] = {uint32_t(4 * (f >> 1) + 1), wt};
        w.columns[3 * j + 2] = {uint32_t(4 * (f >> 1) + 3), wt};
    }
    return limit;
}

// A packed source row into a buffer: per destination pixel its luma in Q7
// and, at the pair's first pixel, the sums of the pair's U and V bytes.
void packedRow(const uint8_t* row, int32_t Wd, int32_t limit, const ASFResizeColumn* c, bool luma506, int32_t* out)
{
    for (int32_t j = 0; j < Wd; ++j) {
        const uint32_t li = c[3 * j].index;
        const int32_t a = row[li];
        if (j < limit) {
            // The swapped layout steps from byte 2 to 0 inside a pair and from 0 to 6 into the
            // next one. Columns below limit are not on the last source pixel, so a next one
            // exists.
            const uint32_t next = luma506 ? ((li & 3) == 2 ? li - 2 : li + 6) : li + 2;
            out[3 * j] = a * 128 + (row[next] - a) * int32_t(c[3 * j].weight);
        } else {
            out[3 * j] = a * 128;
        }
        // The sums stay undivided so that resizePacked rounds once, after adding the second row.
        // Odd columns leave these two slots unset, so they must not be read.
        if (!(j & 1)) {
            out[3 * j + 1] = row[c[3 * j + 1].index] + row[c[3 * (j + 1) + 1].index];
            out[3 * j + 2] = row[c[3 * j + 2].index] + row[c[3 * (j + 1) + 2].index];
        }
    }
}

enum PackedOut { kSameLayout, kLumaOnly, kBgr };

long resizePacked(const __tag_IMG_OFFSCREEN* src, uint8_t* dst, int32_t Wd, int32_t Hd, int32_t dstPitch,
                  PackedOut mode)
{
    if (const long r = checkArguments(src, dst, Wd, Hd, dstPitch, kPacked, mode == kBgr ? 3 : 2))
        return r;
    const bool luma506 = mode == kLumaOnly && src->format == IMG_FMT_Y1VY0U;
    Work w;
    if (!w.make(Hd, 3 * Wd, 3 * Wd))
        return 4;
    buildRows(src->height, Hd, w.rows);
    const int32_t limit = packedColumns(src, Wd, w, luma506);
    const int32_t Hs = src->height;
    RowCache cache(w.upper, w.lower);
    auto fill = [&](int32_t r, int32_t* out) {
        packedRow(src->plane[0] + int64_t(r) * src->pitch[0], Wd, limit, w.columns, luma506, out);
    };
    for (int32_t i = 0; i < Hd; ++i) {
        const int32_t t = int32_t(w.rows[i].row), g = int32_t(w.rows[i].weight);
        // The last source row has no successor and weight 0 needs none, so such rows use top
        // alone.
        const bool interpolate = t < Hs - 1 && g != 0;
        const int32_t* top = cache.get(t, interpolate ? t + 1 : -1, fill);
        const int32_t* bottom = interpolate ? cache.get(t + 1, t, fill) : top;
        uint8_t* out = dst + int64_t(i) * dstPitch;
        for (int32_t j = 0; j < Wd; j += 2) {
            // Two samples are averaged without interpolation and four with it; g plays no part, so
            // both rows count equally.
            const int32_t u = interpolate ? (top[3 * j + 1] + bottom[3 * j + 1] + 2) >> 2 : (top[3 * j + 1] + 1) >> 1;
            const int32_t v = interpolate ? (top[3 * j + 2] + bottom[3 * j + 2] + 2) >> 2 : (top[3 * j + 2] + 1) >> 1;
            for (int32_t k = j; k < j + 2; ++k) {
                if (mode == kBgr) {
                    const int32_t q = interpolate ? top[3 * k] * 128 + (bottom[3 * k] - top[3 * k]) * g : top[3 * k] * 128;
                    // Luma is rounded to a whole number but stays in Q14 before the colour terms
                    // are added. With luma 100, U = 10 and V = 0, blue is (1638400 + 290490 +
                    // 8192) >> 14 = 118.
                    const int32_t Y = (q + 8192) & ~0x3FFF;
                    const int32_t U = u - 128, V = v - 128;
                    auto clamp = [](int32_t x) { return uint8_t(std::min(std::max(x, 0), 255)); };
                    out[3 * k] = clamp((Y + 29049 * U + 8192) >> 14);
                    out[3 * k + 1] = clamp((Y - 5636 * U - 11698 * V + 8192) >> 14);
                    out[3 * k + 2] = clamp((Y + 22987 * V + 8192) >> 14);
                    continue;
                }
                const uint8_t y = vertical(top[3 * k], bottom[3 * k], g, interpolate);
                if (mode == kLumaOnly)
                    out[luma506 ? lumaByte506(k) : 2 * k] = y;
                else
                    out[2 * k] = y;
            }
            if (mode == kSameLayout) {
                out[2 * j + 1] = uint8_t(u);
                out[2 * j + 3] = uint8_t(v);
            }
        }
    }
    return 0;
}

} // namespace

void ImageResize_BL_3Byte(const uint8_t* src, int32_t srcPitch, int32_t srcHeight, uint8_t* dst, int32_t dstPitch,
                          int32_t dstWidth, int32_t dstHeight, int32_t limit, const ASFResizeColumn* columns,
                          const ASFResizeRow* rows, int32_t* upper, int32_t* lower)
{
    if (!src || !dst || !columns || !rows || !upper || !lower || dstWidth <= 0 || dstHeight <= 0)
        return;
    RowCache cache(upper, lower);
    auto fill = [&](int32_t r, int32_t* out) {
        const uint8_t* row = src + int64_t(r) * srcPitch;
        for (int32_t j = 0; j < dstWidth; ++j)
            for (int k = 0; k < 3; ++k) {
                const ASFResizeColumn& c = columns[3 * j + k];
                const int32_t a = row[c.index];
                // Adding 3 reaches the same channel of the next pixel; j < limit keeps that read
                // inside the row.
                out[3 * j + k] = j < limit ? a * 128 + (row[c.index + 3] - a) * int32_t(c.weight) : a * 128;
            }
    };
    for (int32_t i = 0; i < dstHeight; ++i) {
        const int32_t t = int32_t(rows[i].row), g = int32_t(rows[i].weight);
        const bool interpolate = t < srcHeight - 1 && g != 0;
        const int32_t* top = cache.get(t, interpolate ? t + 1 : -1, fill);
        const int32_t* bottom = interpolate ? cache.get(t + 1, t, fill) : top;
        uint8_t* out = dst + int64_t(i) * dstPitch;
        for (int32_t k = 0; k < 3 * dstWidth; ++k)
            out[k] = vertical(top[k], bottom[k], g, interpolate);
    }
}

long asfImageResize_BL(const __tag_IMG_OFFSCREEN* src, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                       int32_t dstPitch)
{
    if (!src)
        return 2;
    // The format is judged before the remaining arguments, so an unsupported one gives 3 even when
    // dst is null.
    switch (src->format) {
    case IMG_FMT_BGR24:
    case IMG_FMT_RGB24:
        return resize3Byte(src, dst, dstWidth, dstHeight, dstPitch);
    case IMG_FMT_YUYV:
    case IMG_FMT_Y1VY0U:
        return resizePacked(src, dst, dstWidth, dstHeight, dstPitch, kSameLayout);
    default:
        return 3;
    }
}

long ImageResize_BL_ToBGR24(const __tag_IMG_OFFSCREEN* src, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                            int32_t dstPitch)
{
    if (!src)
        return 2;
    switch (src->format) {
    case IMG_FMT_BGR24:
    case IMG_FMT_RGB24:
        return resize3Byte(src, dst, dstWidth, dstHeight, dstPitch);
    case IMG_FMT_YUYV:
        return resizePacked(src, dst, dstWidth, dstHeight, dstPitch, kBgr);
    default:
        return 3;
    }
}

long ImageResize_BL_Y(const __tag_IMG_OFFSCREEN* src, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                      int32_t dstPitch)
{
    if (!src)
        return 2;
    if (src->format != IMG_FMT_YUYV && src->format != IMG_FMT_Y1VY0U)
        return 3;
    // The destination is still packed, so dstPitch must be at least 2 * dstWidth.
    return resizePacked(src, dst, dstWidth, dstHeight, dstPitch, kLumaOnly);
}

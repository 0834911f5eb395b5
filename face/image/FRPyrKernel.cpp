#include "face/image/FRPyrKernel.h"

#include "face/image/FRImg.h"

#include <algorithm>
#include <cstring>

namespace {

inline int32_t clampIndex(int32_t i, int32_t n) { return std::min(std::max(i, 0), n - 1); }

enum class Op { Analysis, Synthesis, Expand };

// The prediction kernels share one walk: per fine row, the coarse row (or
// the rounded-down mean of two coarse rows) e(i), then per fine column
// e(x / 2) or the mean of e((x - 1) / 2) and e((x + 1) / 2).
template <Op op>
void predict(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1, const uint8_t* coarse,
             int32_t coarsePitch, int32_t wc, int32_t hc)
{
    if (wc <= 0 || hc <= 0)
        return;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, 2 * wc);
    y1 = std::min(y1, 2 * hc);
    if (x0 >= x1 || y0 >= y1)
        return;
    const int32_t xEnd = x1 == 2 * wc ? x1 - 1 : x1;
    const bool copyLast = y1 == 2 * hc && y1 - 2 >= y0;
    const int32_t yEnd = copyLast ? y1 - 1 : y1;
    for (int32_t y = y0; y < yEnd; ++y) {
        const int32_t k = y >> 1;
        const uint8_t* ca = coarse + static_cast<ptrdiff_t>(k) * coarsePitch;
        // A lone odd last row without the row above in the range uses its
        // coarse row alone.
        const uint8_t* cb = (y & 1) && k + 1 < hc ? ca + coarsePitch : ca;
        uint8_t* row = buffer + static_cast<ptrdiff_t>(y) * pitch;
        auto e = [&](int32_t i) -> int32_t { return (int32_t(ca[i]) + cb[i]) >> 1; };
        for (int32_t x = x0; x < xEnd; ++x) {
            const int32_t m = x >> 1;
            const int32_t p = (x & 1) ? (e(m) + e(m + 1)) >> 1 : e(m);
            if (op == Op::Expand) {
                row[x] = static_cast<uint8_t>(p);
            } else if (op == Op::Analysis) {
                const int32_t d = int32_t(row[x]) - p;
                row[x] = static_cast<uint8_t>(static_cast<int8_t>(std::min(127, std::max(-128, d))));
            } else {
                const int32_t v = int32_t(static_cast<int8_t>(row[x])) + p;
                row[x] = static_cast<uint8_t>(std::min(255, std::max(0, v)));
            }
        }
    }
    // The row copy leaves the untouched last column untouched too.
    if (copyLast && xEnd > x0)
        std::memcpy(buffer + static_cast<ptrdiff_t>(y1 - 1) * pitch + x0,
                    buffer + static_cast<ptrdiff_t>(y1 - 2) * pitch + x0, static_cast<size_t>(xEnd - x0));
}

} // namespace

void FRReduceBlock_U8_C(const uint8_t* fine, int32_t finePitch, int32_t fw, int32_t fh, int32_t x0, int32_t x1,
                        int32_t y0, int32_t y1, uint8_t* coarse, int32_t coarsePitch)
{
    if (fw <= 0 || fh <= 0 || x0 >= x1 || y0 >= y1)
        return;
    const bool rightRule = 2 * x1 >= fw, bottomRule = 2 * y1 >= fh;
    for (int32_t y = y0; y < y1; ++y) {
        int32_t above = 2 * y - 1, below = 2 * y + 1;
        if (y == 0 && y0 == 0)
            above = 1;
        if (y == y1 - 1 && bottomRule)
            below = above;
        const uint8_t* ra = fine + static_cast<ptrdiff_t>(clampIndex(above, fh)) * finePitch;
        const uint8_t* rc = fine + static_cast<ptrdiff_t>(clampIndex(2 * y, fh)) * finePitch;
        const uint8_t* rb = fine + static_cast<ptrdiff_t>(clampIndex(below, fh)) * finePitch;
        auto column = [&](int32_t k) -> int32_t {
            k = clampIndex(k, fw);
            return int32_t(ra[k]) + 2 * rc[k] + rb[k];
        };
        uint8_t* out = coarse + static_cast<ptrdiff_t>(y) * coarsePitch;
        int32_t prev = column(x0 == 0 ? 1 : 2 * x0 - 1);
        // Interior columns read their sums straight; the first and last go
        // through the edge rules.
        const int32_t xLast = rightRule ? x1 - 1 : x1;
        int32_t x = x0;
        if (x < xLast) {
            const int32_t c = column(2 * x), n = column(2 * x + 1);
            out[x] = static_cast<uint8_t>((prev + 2 * c + n + 8) >> 4);
            prev = n;
            ++x;
        }
        const int32_t safeEnd = std::min(xLast, (fw - 1) / 2);   // 2x + 1 <= fw - 1
        for (; x < safeEnd; ++x) {
            const uint8_t* a = ra + 2 * x;
            const uint8_t* c = rc + 2 * x;
            const uint8_t* b = rb + 2 * x;
            const int32_t s0 = int32_t(a[0]) + 2 * c[0] + b[0];
            const int32_t s1 = int32_t(a[1]) + 2 * c[1] + b[1];
            out[x] = static_cast<uint8_t>((prev + 2 * s0 + s1 + 8) >> 4);
            prev = s1;
        }
        for (; x < xLast; ++x) {
            const int32_t c = column(2 * x), n = column(2 * x + 1);
            out[x] = static_cast<uint8_t>((prev + 2 * c + n + 8) >> 4);
            prev = n;
        }
        if (rightRule && x == x1 - 1) {
            // Column 2x + 1 taken equal to column 2x - 1 (or, for the
            // first column, to column 1, the reflection on both sides).
            const int32_t c = column(2 * x);
            out[x] = static_cast<uint8_t>((prev + 2 * c + prev + 8) >> 4);
        }
    }
}

long FRReduceBlock(void*, const uint8_t* fine, int32_t finePitch, int32_t fineWidth, int32_t fineHeight, int32_t x0,
                   int32_t x1, int32_t y0, int32_t y1, uint8_t* coarse, int32_t coarsePitch, uint32_t format)
{
    if (format == FR_SAMPLE_U8 && fine && coarse && x0 < x1 && y0 < y1)
        FRReduceBlock_U8_C(fine, finePitch, fineWidth, fineHeight, x0, x1, y0, y1, coarse, coarsePitch);
    return FR_OK;
}

void FRAnalysisBlock_U8_C(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                          const uint8_t* coarse, int32_t coarsePitch, int32_t wc, int32_t hc)
{
    predict<Op::Analysis>(buffer, pitch, x0, x1, y0, y1, coarse, coarsePitch, wc, hc);
}

void FRSynthesisBlock_U8_C(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                           const uint8_t* coarse, int32_t coarsePitch, int32_t wc, int32_t hc)
{
    predict<Op::Synthesis>(buffer, pitch, x0, x1, y0, y1, coarse, coarsePitch, wc, hc);
}

void FRExpandBlock_U8_C(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                        const uint8_t* coarse, int32_t coarsePitch, int32_t wc, int32_t hc)
{
    predict<Op::Expand>(buffer, pitch, x0, x1, y0, y1, coarse, coarsePitch, wc, hc);
}

long FRAnalysisBlock(void*, uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                     const uint8_t* coarse, int32_t coarsePitch, int32_t wc, int32_t hc, uint32_t format)
{
    if (format == FR_SAMPLE_U8 && buffer && coarse)
        FRAnalysisBlock_U8_C(buffer, pitch, x0, x1, y0, y1, coarse, coarsePitch, wc, hc);
    return FR_OK;
}

long FRSynthesisBlock(void*, uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                      const uint8_t* coarse, int32_t coarsePitch, int32_t wc, int32_t hc, uint32_t format)
{
    if (format == FR_SAMPLE_U8 && buffer && coarse)
        FRSynthesisBlock_U8_C(buffer, pitch, x0, x1, y0, y1, coarse, coarsePitch, wc, hc);
    return FR_OK;
}

long FRExpandBlock(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                   const uint8_t* coarse, int32_t coarsePitch, int32_t wc, int32_t hc, uint32_t format)
{
    if (format == FR_SAMPLE_U8 && buffer && coarse)
        FRExpandBlock_U8_C(buffer, pitch, x0, x1, y0, y1, coarse, coarsePitch, wc, hc);
    return FR_OK;
}

long FRReduceRect(void*, const uint8_t* fine, const FRRect* fineRect, int32_t finePitch, const FRRect* coarseRect,
                  uint8_t* coarse, const int32_t coarseOrigin[2], int32_t coarsePitch, uint32_t format)
{
    if (format != FR_SAMPLE_U8 || !fine || !fineRect || !coarseRect || !coarse || !coarseOrigin)
        return FR_OK;
    // Both buffers re-addressed at level coordinate (0, 0) of their own
    // level, relative to the coarse origin.
    const int32_t cx = coarseOrigin[0], cy = coarseOrigin[1];
    const uint8_t* f0 = fine + static_cast<ptrdiff_t>(2 * cy - fineRect->top) * finePitch + (2 * cx - fineRect->left);
    uint8_t* c0 = coarse;
    FRReduceBlock_U8_C(f0, finePitch, fineRect->right - 2 * cx, fineRect->bottom - 2 * cy, coarseRect->left - cx,
                       coarseRect->right - cx, coarseRect->top - cy, coarseRect->bottom - cy, c0, coarsePitch);
    return FR_OK;
}

long FRExpandRect(uint8_t* fine, const int32_t fineOrigin[2], int32_t finePitch, const FRRect* fineRect,
                  const uint8_t* coarse, const FRRect* coarseRect, int32_t coarsePitch, uint32_t format)
{
    if (format != FR_SAMPLE_U8 || !fine || !fineOrigin || !fineRect || !coarse || !coarseRect)
        return FR_OK;
    // Fine coordinates relative to twice the coarse rectangle's corner.
    const int32_t bx = 2 * coarseRect->left, by = 2 * coarseRect->top;
    uint8_t* f0 = fine + static_cast<ptrdiff_t>(by - fineOrigin[1]) * finePitch + (bx - fineOrigin[0]);
    FRExpandBlock_U8_C(f0, finePitch, fineRect->left - bx, fineRect->right - bx, fineRect->top - by,
                       fineRect->bottom - by, coarse, coarsePitch, coarseRect->right - coarseRect->left,
                       coarseRect->bottom - coarseRect->top);
    return FR_OK;
}

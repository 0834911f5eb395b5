/*
 * Moves 8-bit image samples between a fine pyramid level and one of half its size. Reduction
 * smooths with weights 1 2 1 in both directions and keeps every second sample; the opposite
 * direction predicts fine samples from coarse ones, to subtract, add, store or blend them by a
 * mask. The plain block entry points check their arguments, cut the rows into bands for the thread
 * pool and leave the pixel work to the kernels ending in _C. A second family works directly on the
 * luma bytes of packed 4:2:2 rows. FRReduceYBlock and FRExpandYBlock sit on top: the first fills a
 * bordered block from an image of any supported layout, the second blends such a block back into
 * an image.
 */
#include "face/image/FRPyrKernel.h"

#include "face/image/FRBlock.h"
#include "face/image/FRImg.h"

#include "imaging/PXParallel.h"

#include <algorithm>
#include <cstring>

namespace {

// n must be at least 1; with n = 0 the result would be -1.
inline int32_t clampIndex(int32_t i, int32_t n) { return std::min(std::max(i, 0), n - 1); }

// Analysis replaces a sample by its signed difference from the prediction, Synthesis adds the
// prediction back, and Expand stores the prediction itself.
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
    // The range is cut to the 2 wc x 2 hc samples that the coarse level covers, so callers may
    // pass a larger rectangle.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, 2 * wc);
    y1 = std::min(y1, 2 * hc);
    if (x0 >= x1 || y0 >= y1)
        return;
    // The last fine column, 2 wc - 1, would need coarse column wc, so it is not written. With wc =
    // 4 the writes stop after column 6.
    const int32_t xEnd = x1 == 2 * wc ? x1 - 1 : x1;
    // The last fine row likewise has no coarse row below it and is copied from the row above. That
    // is done only when the row above is in the range, since otherwise this call has not computed
    // it.
    const bool copyLast = y1 == 2 * hc && y1 - 2 >= y0;
    const int32_t yEnd = copyLast ? y1 - 1 : y1;
    for (int32_t y = y0; y < yEnd; ++y) {
        const int32_t k = y >> 1;
        const uint8_t* ca = coarse + static_cast<ptrdiff_t>(k) * coarsePitch;
        // A lone odd last row without the row above in the range uses its
        // coarse row alone.
        const uint8_t* cb = (y & 1) && k + 1 < hc ? ca + coarsePitch : ca;
        uint8_t* row = buffer + static_cast<ptrdiff_t>(y) * pitch;
        auto apply = [](uint8_t& v, int32_t p) {
            // op is a template argument, so every instance keeps a single branch of this per-pixel
            // code.
            if (op == Op::Expand) {
                v = static_cast<uint8_t>(p);
            } else if (op == Op::Analysis) {
                // The difference is clipped to a signed byte and stored in the unsigned sample. A
                // sample of 200 over a prediction of 50 is kept as 127, and synthesis then gives
                // 177.
                const int32_t d = int32_t(v) - p;
                v = static_cast<uint8_t>(static_cast<int8_t>(d > 127 ? 127 : d < -128 ? -128 : d));
            } else {
                const int32_t r = int32_t(static_cast<int8_t>(v)) + p;
                v = static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
            }
        };
        // Columns in pairs over one coarse column and the next: the even
        // fine column takes e(m), the odd one the mean of e(m) and e(m + 1).
        int32_t x = x0;
        // An odd start has no even partner, so it is done alone. Each column mean is halved before
        // the two are averaged, just as in the pair loop, so a sample gets the same byte wherever
        // the range starts.
        if ((x & 1) && x < xEnd) {
            const int32_t m = x >> 1;
            apply(row[x], ((int32_t(ca[m]) + cb[m]) / 2 + (int32_t(ca[m + 1]) + cb[m + 1]) / 2) >> 1);
            ++x;
        }
        int32_t m = x >> 1;
        int32_t e0 = (int32_t(ca[m]) + cb[m]) >> 1;
        // e1 becomes the next pair's e0, so each coarse column mean is worked out once. Both
        // halvings round down: means of 11 and 20 give 15 for the odd column.
        for (; x + 1 < xEnd; x += 2, ++m) {
            const int32_t e1 = (int32_t(ca[m + 1]) + cb[m + 1]) >> 1;
            apply(row[x], e0);
            apply(row[x + 1], (e0 + e1) >> 1);
            e0 = e1;
        }
        // An even column left over at the end needs only its own coarse column.
        if (x < xEnd)
            apply(row[x], e0);
    }
    // The row copy leaves the untouched last column untouched too.
    if (copyLast && xEnd > x0)
        std::memcpy(buffer + static_cast<ptrdiff_t>(y1 - 1) * pitch + x0,
                    buffer + static_cast<ptrdiff_t>(y1 - 2) * pitch + x0, static_cast<size_t>(xEnd - x0));
}

} // namespace

// The nine weights sum to 16, hence the + 8 and the shift by 4 for a rounded result. Coordinates
// are level coordinates: coarse (x, y) is centred on fine (2x, 2y), and both pointers address
// sample (0, 0) of their level.
void FRReduceBlock_U8_C(const uint8_t* fine, int32_t finePitch, int32_t fw, int32_t fh, int32_t x0, int32_t x1,
                        int32_t y0, int32_t y1, uint8_t* coarse, int32_t coarsePitch)
{
    if (fw <= 0 || fh <= 0 || x0 >= x1 || y0 >= y1)
        return;
    // These are set when the range reaches the far edge of the fine level; the last coarse column
    // or row then uses its near neighbour on both sides.
    const bool rightRule = 2 * x1 >= fw, bottomRule = 2 * y1 >= fh;
    for (int32_t y = y0; y < y1; ++y) {
        int32_t above = 2 * y - 1, below = 2 * y + 1;
        // Row -1 is reflected to row 1.
        if (y == 0 && y0 == 0)
            above = 1;
        // With a fine height of 7 and y1 = 4, coarse row 3 sums fine rows 5, 6 and 5.
        if (y == y1 - 1 && bottomRule)
            below = above;
        const uint8_t* ra = fine + static_cast<ptrdiff_t>(clampIndex(above, fh)) * finePitch;
        const uint8_t* rc = fine + static_cast<ptrdiff_t>(clampIndex(2 * y, fh)) * finePitch;
        const uint8_t* rb = fine + static_cast<ptrdiff_t>(clampIndex(below, fh)) * finePitch;
        // The vertical 1 2 1 sum at one fine column, with the column kept inside the level.
        auto column = [&](int32_t k) -> int32_t {
            k = clampIndex(k, fw);
            return int32_t(ra[k]) + 2 * rc[k] + rb[k];
        };
        uint8_t* out = coarse + static_cast<ptrdiff_t>(y) * coarsePitch;
        // prev holds the sum of fine column 2x - 1. The column right of one output is the column
        // left of the next, so each step has to form only two new sums. Column -1 is reflected to
        // column 1.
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
        // Up to here column 2x + 1 exists for certain, so the sums can be read without clamping;
        // the loop after it finishes what remains with the clamp.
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

namespace {

// Runs f(ya, yb) over bands of the rows [y0, y1) on the thread pool when
// there is enough work (`width` samples a row), else f(y0, y1). Every band
// has at least 8 rows. The kernels below give each row the same bytes
// whatever band it is in, given that the last band ends at the range's end
// and holds at least two rows (the edge rules look at the range's last
// rows).
template <class F>
void inRowBands(int32_t y0, int32_t y1, int32_t width, const F& f)
{
    const int32_t rows = y1 - y0;
    constexpr int64_t kParallelSamples = int64_t(1) << 16;
    int bands = 1;
    // A range 1280 samples wide is split from 52 rows on, as 51 rows hold only 65280 samples.
    // Dividing the rows by 8 caps the band count so that no band gets too thin.
    if (rows >= 16 && int64_t(std::max(width, 0)) * rows >= kParallelSamples)
        bands = std::min(PXParallelBandCount(rows), rows / 8);
    if (bands <= 1) {
        f(y0, y1);
        return;
    }
    // The pool hands out rows counted from 0, so y0 is added back.
    PXParallelBands(rows, bands, [&](int, int a, int b) { f(y0 + a, y0 + b); });
}

} // namespace

// The first parameter is not used. Another sample format, a null buffer or an empty range writes
// nothing and still returns FR_OK, so the result does not tell whether work was done.
long FRReduceBlock(void*, const uint8_t* fine, int32_t finePitch, int32_t fineWidth, int32_t fineHeight, int32_t x0,
                   int32_t x1, int32_t y0, int32_t y1, uint8_t* coarse, int32_t coarsePitch, uint32_t format)
{
    if (format == FR_SAMPLE_U8 && fine && coarse && x0 < x1 && y0 < y1) {
        // A band's last row takes the bottom rule only where 2 yb >= the
        // fine height: inner band ends stay below that (y1 <= (fh + 1) / 2).
        if (2 * int64_t(y1) > int64_t(fineHeight) + 1) {
            FRReduceBlock_U8_C(fine, finePitch, fineWidth, fineHeight, x0, x1, y0, y1, coarse, coarsePitch);
            return FR_OK;
        }
        // The width is given in fine samples, two per coarse column, since reading them is the
        // larger part of the work.
        inRowBands(y0, y1, 2 * (x1 - x0), [&](int32_t ya, int32_t yb) {
            FRReduceBlock_U8_C(fine, finePitch, fineWidth, fineHeight, x0, x1, ya, yb, coarse, coarsePitch);
        });
    }
    return FR_OK;
}

// Works in place: the fine samples in the buffer are overwritten by their residuals.
void FRAnalysisBlock_U8_C(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                          const uint8_t* coarse, int32_t coarsePitch, int32_t wc, int32_t hc)
{
    predict<Op::Analysis>(buffer, pitch, x0, x1, y0, y1, coarse, coarsePitch, wc, hc);
}

// Undoes the analysis when given the same rectangle and coarse samples, with two exceptions:
// residuals that were clipped stay off by the clipped amount, and a last row that was copied comes
// back equal to the row above it.
void FRSynthesisBlock_U8_C(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                           const uint8_t* coarse, int32_t coarsePitch, int32_t wc, int32_t hc)
{
    predict<Op::Synthesis>(buffer, pitch, x0, x1, y0, y1, coarse, coarsePitch, wc, hc);
}

// The old contents of the buffer do not matter, except in the last fine column, which keeps them.
void FRExpandBlock_U8_C(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                        const uint8_t* coarse, int32_t coarsePitch, int32_t wc, int32_t hc)
{
    predict<Op::Expand>(buffer, pitch, x0, x1, y0, y1, coarse, coarsePitch, wc, hc);
}

namespace {

using PredictKernel = void (*)(uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t, int32_t,
                               int32_t);

// A prediction kernel over bands of its rows, cut within the rows it
// writes (the rows kept within 0 .. 2 hc first, as the kernel keeps them).
void predictInBands(PredictKernel kernel, uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0,
                    int32_t y1, const uint8_t* coarse, int32_t coarsePitch, int32_t wc, int32_t hc)
{
    // Clamping has to come before cutting. The last band then ends exactly at the last row the
    // kernel writes and also holds the row above, which the last-row copy reads. With y1 too
    // large, a cut could leave that last row alone in its band, and it would be predicted instead
    // of copied.
    y0 = std::max(y0, 0);
    y1 = std::min(y1, 2 * hc);
    if (y0 >= y1)
        return;
    // The column range is not clamped yet, but here it only weighs whether splitting pays.
    inRowBands(y0, y1, x1 - x0, [&](int32_t ya, int32_t yb) {
        kernel(buffer, pitch, x0, x1, ya, yb, coarse, coarsePitch, wc, hc);
    });
}

} // namespace

long FRAnalysisBlock(void*, uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                     const uint8_t* coarse, int32_t coarsePitch, int32_t wc, int32_t hc, uint32_t format)
{
    if (format == FR_SAMPLE_U8 && buffer && coarse)
        predictInBands(FRAnalysisBlock_U8_C, buffer, pitch, x0, x1, y0, y1, coarse, coarsePitch, wc, hc);
    return FR_OK;
}

long FRSynthesisBlock(void*, uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                      const uint8_t* coarse, int32_t coarsePitch, int32_t wc, int32_t hc, uint32_t format)
{
    if (format == FR_SAMPLE_U8 && buffer && coarse)
        predictInBands(FRSynthesisBlock_U8_C, buffer, pitch, x0, x1, y0, y1, coarse, coarsePitch, wc, hc);
    return FR_OK;
}

long FRExpandBlock(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                   const uint8_t* coarse, int32_t coarsePitch, int32_t wc, int32_t hc, uint32_t format)
{
    if (format == FR_SAMPLE_U8 && buffer && coarse)
        predictInBands(FRExpandBlock_U8_C, buffer, pitch, x0, x1, y0, y1, coarse, coarsePitch, wc, hc);
    return FR_OK;
}

// Takes rectangles in level coordinates rather than pointers to sample (0, 0), and runs the kernel
// directly without the thread pool.
long FRReduceRect(void*, const uint8_t* fine, const FRRect* fineRect, int32_t finePitch, const FRRect* coarseRect,
                  uint8_t* coarse, const int32_t coarseOrigin[2], int32_t coarsePitch, uint32_t format)
{
    if (format != FR_SAMPLE_U8 || !fine || !fineRect || !coarseRect || !coarse || !coarseOrigin)
        return FR_OK;
    // Both buffers re-addressed at level coordinate (0, 0) of their own
    // level, relative to the coarse origin.
    const int32_t cx = coarseOrigin[0], cy = coarseOrigin[1];
    // fine points at the corner of fineRect, so the offset leads to the fine sample under the
    // coarse origin: with fineRect->left = 10 and cx = 6 it is 2 columns in. The edge rules then
    // act at the coarse origin and at the right and bottom of fineRect.
    const uint8_t* f0 = fine + static_cast<ptrdiff_t>(2 * cy - fineRect->top) * finePitch + (2 * cx - fineRect->left);
    uint8_t* c0 = coarse;
    FRReduceBlock_U8_C(f0, finePitch, fineRect->right - 2 * cx, fineRect->bottom - 2 * cy, coarseRect->left - cx,
                       coarseRect->right - cx, coarseRect->top - cy, coarseRect->bottom - cy, c0, coarsePitch);
    return FR_OK;
}

// The counterpart of FRReduceRect: fineOrigin is the coordinate of the first fine sample in the
// buffer, and coarse points at the corner of coarseRect.
long FRExpandRect(uint8_t* fine, const int32_t fineOrigin[2], int32_t finePitch, const FRRect* fineRect,
                  const uint8_t* coarse, const FRRect* coarseRect, int32_t coarsePitch, uint32_t format)
{
    if (format != FR_SAMPLE_U8 || !fine || !fineOrigin || !fineRect || !coarse || !coarseRect)
        return FR_OK;
    // Fine coordinates relative to twice the coarse rectangle's corner.
    const int32_t bx = 2 * coarseRect->left, by = 2 * coarseRect->top;
    // For coarseRect->left = 4 and a fine origin of 6, bx is 8 and the offset is 2. A fineRect
    // starting at 6 then begins at -2, which the kernel raises to 0, so samples before the coarse
    // rectangle's reach are not written.
    uint8_t* f0 = fine + static_cast<ptrdiff_t>(by - fineOrigin[1]) * finePitch + (bx - fineOrigin[0]);
    FRExpandBlock_U8_C(f0, finePitch, fineRect->left - bx, fineRect->right - bx, fineRect->top - by,
                       fineRect->bottom - by, coarse, coarsePitch, coarseRect->right - coarseRect->left,
                       coarseRect->bottom - coarseRect->top);
    return FR_OK;
}

// The packed-luma family.

namespace {

// Byte of pixel p's luma within a row of pairs.
template <int Layout>
inline int32_t lumaByte(int32_t p)
{
    // Two pixels share four bytes. Pixel 3 lies in the second group, so its luma is at byte 6 in
    // YUYV, 7 in UYVY and 4 in Y1VY0U, where the odd pixel comes first.
    const int32_t k = 4 * (p >> 1), odd = p & 1;
    if (Layout == 0)
        return k + 2 * odd;        // YUYV
    if (Layout == 1)
        return k + 1 + 2 * odd;    // UYVY
    return k + (odd ? 0 : 2);      // Y1VY0U
}

// Uses the same weights as the planar kernel but repeats row 0 and pixel 0 at the near edges
// instead of reflecting. Row 2y + 1 and pixel 2x + 1 are read without a check, so callers must
// keep y below half the height and x1 within half the width.
template <int Layout>
void reduceYRow(const uint8_t* image, int32_t pitch, int32_t y, int32_t x0, int32_t x1, uint8_t* out)
{
    const uint8_t* ra = image + static_cast<ptrdiff_t>(y > 0 ? 2 * y - 1 : 0) * pitch;
    const uint8_t* rc = image + static_cast<ptrdiff_t>(2 * y) * pitch;
    const uint8_t* rb = image + static_cast<ptrdiff_t>(2 * y + 1) * pitch;
    auto col = [&](int32_t p) {
        const int32_t b = lumaByte<Layout>(p);
        return int32_t(ra[b]) + 2 * rc[b] + rb[b];
    };
    for (int32_t x = x0; x < x1; ++x) {
        const int32_t left = col(x > 0 ? 2 * x - 1 : 0);
        out[x] = static_cast<uint8_t>((left + 2 * col(2 * x) + col(2 * x + 1) + 8) >> 4);
    }
}

// coarse addresses level sample (0, 0), so rows and columns outside the given range are left
// alone.
template <int Layout>
void reduceYBlock(const uint8_t* image, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                  uint8_t* coarse, int32_t coarsePitch)
{
    for (int32_t y = y0; y < y1; ++y)
        reduceYRow<Layout>(image, pitch, y, x0, x1, coarse + static_cast<ptrdiff_t>(y) * coarsePitch);
}

// Rounded bilinear prediction at fine (x, y) from coarse level samples,
// the right and lower neighbours kept inside the coarse extent.
inline int32_t predictQ(const uint8_t* coarse, int32_t pitch, int32_t endX, int32_t endY, int32_t x, int32_t y)
{
    // Only the right and lower neighbours are limited; i and j are used as they are, so (x, y)
    // must lie over a stored coarse sample.
    const int32_t i = x >> 1, j = y >> 1;
    const int32_t i1 = std::min(i + 1, endX - 1), j1 = std::min(j + 1, endY - 1);
    const uint8_t* r0 = coarse + static_cast<ptrdiff_t>(j) * pitch;
    const uint8_t* r1 = coarse + static_cast<ptrdiff_t>(j1) * pitch;
    // The parity of x and y picks the case: on a coarse sample, between two across, between two
    // down, or amid four. Halves round up here, so 10 and 13 give 12, where the prediction kernels
    // above give 11.
    const bool ox = x & 1, oy = y & 1;
    if (!ox && !oy)
        return r0[i];
    if (ox && !oy)
        return (r0[i] + r0[i1] + 1) >> 1;
    if (!ox)
        return (r0[i] + r1[i] + 1) >> 1;
    return (r0[i] + r0[i1] + r1[i] + r1[i1] + 2) >> 2;
}

inline uint8_t blend(int32_t out, int32_t q, int32_t m)
{
    // m is the weight of q out of 256: 0 keeps out, and 255 still keeps 1/256 of it. With out =
    // 100, q = 200 and m = 128 the result is 150. The sum never goes negative and never passes 255
    // after the shift.
    return static_cast<uint8_t>((q * 256 + (out - q) * (256 - m) + 128) >> 8);
}

// Positions outside the mask take the nearest edge sample. The mask must have at least one row and
// one column.
inline uint8_t maskAt(const FRMask* mask, int32_t x, int32_t y)
{
    x = std::min(std::max(x, 0), mask->width - 1);
    y = std::min(std::max(y, 0), mask->height - 1);
    return mask->data[static_cast<ptrdiff_t>(y) * mask->pitch + x];
}

template <int Layout>
void expandYRow(uint8_t* row, int32_t pitch, int32_t x0, int32_t x1, int32_t y, const uint8_t* coarse,
                int32_t coarsePitch, int32_t endX, int32_t endY, const uint8_t* maskRow, int32_t cellWidth)
{
    // Works on whole 2 x 2 groups: the start is rounded down to a pair, and a pair begun before x1
    // is finished. Pixels beyond an odd bound would therefore change too, which FRExpandYBlock
    // avoids by passing even bounds.
    for (int32_t x = x0 & ~1; x < x1; x += 2) {
        // Mask samples sit at multiples of the cell width, and the nearest one is taken. With
        // cells of 8, x = 2 uses column 0 and x = 4 already uses column 1.
        const int32_t m = maskRow[(cellWidth / 2 + x) / cellWidth];
        // Weights of 0 and 1 count as outside the mask, and the group is left as it is.
        if (m <= 1)
            continue;
        for (int32_t dy = 0; dy < 2; ++dy)
            for (int32_t dx = 0; dx < 2; ++dx) {
                uint8_t* p = row + static_cast<ptrdiff_t>(dy) * pitch + lumaByte<Layout>(x + dx);
                *p = blend(*p, predictQ(coarse, coarsePitch, endX, endY, x + dx, y + dy), m);
            }
    }
}

template <int Layout>
void expandYBlock(uint8_t* image, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                  const uint8_t* coarse, int32_t coarsePitch, int32_t endX, int32_t endY, int32_t cellWidth,
                  int32_t cellHeight, const FRMask* mask)
{
    if (!mask || !mask->data || mask->width <= 0 || mask->height <= 0 || cellWidth <= 0 || cellHeight <= 0)
        return;
    // Whole pixel groups: the mask row of each group and a row of mask
    // samples per group column.
    for (int32_t y = y0 & ~1; y < y1; y += 2) {
        // The nearest mask row, by the same half-cell rounding as for columns; rows past the mask
        // take its last one.
        const int32_t mr = std::min((cellHeight / 2 + y) / cellHeight, mask->height - 1);
        // The largest mask column any group of the row can ask for. For x1 = 640 and cells of 8 it
        // is 80, so the mask needs 81 columns for the direct path below.
        const int32_t lastCol = (cellWidth / 2 + std::max(x1 - 1, 0)) / cellWidth;
        // Mask columns past the mask's width take its last column.
        const uint8_t* mrow = mask->data + static_cast<ptrdiff_t>(mr) * mask->pitch;
        if (lastCol < mask->width) {
            expandYRow<Layout>(image + static_cast<ptrdiff_t>(y) * pitch, pitch, x0, x1, y, coarse, coarsePitch, endX,
                               endY, mrow, cellWidth);
            continue;
        }
        // Does the same as expandYRow, but clamps the mask column for every group, as the row
        // would otherwise be read past its end.
        for (int32_t x = x0 & ~1; x < x1; x += 2) {
            const int32_t m = maskAt(mask, (cellWidth / 2 + x) / cellWidth, mr);
            if (m <= 1)
                continue;
            for (int32_t dy = 0; dy < 2; ++dy)
                for (int32_t dx = 0; dx < 2; ++dx) {
                    uint8_t* p = image + static_cast<ptrdiff_t>(y + dy) * pitch + lumaByte<Layout>(x + dx);
                    *p = blend(*p, predictQ(coarse, coarsePitch, endX, endY, x + dx, y + dy), m);
                }
        }
    }
}

} // namespace

// The template number must agree with lumaByte: 0 for YUYV, 1 for UYVY and 2 for Y1VY0U. The
// wrappers below follow the same numbering.
void FRReduceYRows_YUYV(const uint8_t* image, int32_t pitch, int32_t y, int32_t x0, int32_t x1, uint8_t* out)
{
    reduceYRow<0>(image, pitch, y, x0, x1, out);
}
void FRReduceYRows_UYVY(const uint8_t* image, int32_t pitch, int32_t y, int32_t x0, int32_t x1, uint8_t* out)
{
    reduceYRow<1>(image, pitch, y, x0, x1, out);
}
void FRReduceYRows_Y1VY0U(const uint8_t* image, int32_t pitch, int32_t y, int32_t x0, int32_t x1, uint8_t* out)
{
    reduceYRow<2>(image, pitch, y, x0, x1, out);
}
void FRReduceYBlock_YUYV(const uint8_t* image, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                         uint8_t* coarse, int32_t coarsePitch)
{
    reduceYBlock<0>(image, pitch, x0, x1, y0, y1, coarse, coarsePitch);
}
void FRReduceYBlock_UYVY(const uint8_t* image, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                         uint8_t* coarse, int32_t coarsePitch)
{
    reduceYBlock<1>(image, pitch, x0, x1, y0, y1, coarse, coarsePitch);
}
void FRReduceYBlock_Y1VY0U(const uint8_t* image, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                           uint8_t* coarse, int32_t coarsePitch)
{
    reduceYBlock<2>(image, pitch, x0, x1, y0, y1, coarse, coarsePitch);
}

// Computes the block's samples, border included, wherever the image has data for them, and then
// passes the block to FRMirrorFill for the rest. A block that misses the image altogether is left
// unchanged, and the call still returns FR_OK.
long FRReduceYBlock(void* memContext, FRBorderBlock* b, const FRImg* image)
{
    if (!b || !image || !b->data)
        return FR_ERR_ARG;
    const uint32_t f = image->format;
    const bool planar = FRFmtPlanar(f);
    if (!planar && f != FR_FMT_YUYV && f != FR_FMT_UYVY && f != FR_FMT_Y1VY0U)
        return FR_ERR_FORMAT;
    // Level coordinates of the first stored sample, which lies in the border. With originX = 0 and
    // a left border of 4, X0 is -4.
    const int32_t X0 = b->originX - b->border.left, Y0 = b->originY - b->border.top;
    int32_t x0 = std::max(0, X0), x1 = std::min(b->imageWidth, X0 + b->width);
    int32_t y0 = std::max(0, Y0), y1 = std::min(b->imageHeight, Y0 + b->height);
    // Level coordinate (0, 0) of the block.
    uint8_t* c = b->data - (static_cast<ptrdiff_t>(Y0) * b->pitch + X0);
    if (planar) {
        // The conversion is run on a local copy, so the caller's image record is not altered.
        FRImg view = *image;
        FRImgChunky2Plannar(&view);
        const uint8_t* plane = f == FR_FMT_Y ? view.chunky.data : view.planar.plane[0];
        const int32_t pitch = f == FR_FMT_Y ? view.chunky.pitch : view.planar.pitch[0];
        // An odd size rounds up, because the planar kernel has edge rules for the missing
        // neighbour: a width of 7 gives 4 coarse columns, where the packed kernels stop at 3.
        x1 = std::min(x1, (image->width + 1) / 2);
        y1 = std::min(y1, (image->height + 1) / 2);
        if (x0 < x1 && y0 < y1)
            FRReduceBlock(memContext, plane, pitch, image->width, image->height, x0, x1, y0, y1, c, b->pitch,
                          FR_SAMPLE_U8);
    } else {
        // Pixel 2x + 1 and row 2y + 1 are read: kept inside the image.
        x1 = std::min(x1, image->width / 2);
        y1 = std::min(y1, image->height / 2);
        if (x0 < x1 && y0 < y1) {
            const uint8_t* d = image->chunky.data;
            const int32_t pitch = image->chunky.pitch;
            if (f == FR_FMT_YUYV)
                FRReduceYBlock_YUYV(d, pitch, x0, x1, y0, y1, c, b->pitch);
            else if (f == FR_FMT_UYVY)
                FRReduceYBlock_UYVY(d, pitch, x0, x1, y0, y1, c, b->pitch);
            else
                FRReduceYBlock_Y1VY0U(d, pitch, x0, x1, y0, y1, c, b->pitch);
        }
    }
    if (x0 < x1 && y0 < y1) {
        // The same range counted from the block's first stored sample: with X0 = -4 and x0 = 0 the
        // valid columns begin at 4.
        const FRRect valid{x0 - X0, y0 - Y0, x1 - X0, y1 - Y0};
        FRMirrorFill(b->data, b->width, b->height, b->pitch, b->format & 0xFF0u, &valid);
    }
    return FR_OK;
}

// Blends one stretch of row y under a single mask value; row points at column 0 of that row.
void FRExpandRowsByMask(uint8_t* row, int32_t x0, int32_t x1, int32_t y, const uint8_t* coarse, int32_t coarsePitch,
                        int32_t endX, int32_t endY, uint8_t m)
{
    if (m <= 5)
        return;
    for (int32_t x = x0; x < x1; ++x) {
        const int32_t q = predictQ(coarse, coarsePitch, endX, endY, x, y);
        // From 250 up the prediction is stored outright. A blend would still let a little of the
        // old sample through, 6/256 of it at 250.
        row[x] = m >= 250 ? static_cast<uint8_t>(q) : blend(row[x], q, m);
    }
}

// For planar luma. Each cell has one mask value, taken at x / cellWidth and y / cellHeight,
// without the half-cell shift of the packed routines.
void FRExpandBlockByMask(uint8_t* luma, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                         const uint8_t* coarse, int32_t coarsePitch, int32_t endX, int32_t endY, int32_t cellWidth,
                         int32_t cellHeight, const FRMask* mask)
{
    if (!mask || !mask->data || cellWidth <= 0 || cellHeight <= 0 || x0 >= x1 || y0 >= y1)
        return;
    // Cells from the one of (x0, y0); the rectangle spans x1 / cellWidth -
    // x0 / cellWidth cells across (rows likewise).
    const int32_t xs = std::min(x1, (x1 / cellWidth) * cellWidth), ys = std::min(y1, (y1 / cellHeight) * cellHeight);
    // Rows and columns past the last full cell boundary are not written: with x1 = 100 and cells
    // of 16, xs is 96.
    for (int32_t y = y0; y < ys; ++y) {
        uint8_t* row = luma + static_cast<ptrdiff_t>(y) * pitch;
        for (int32_t cx = x0 / cellWidth; cx * cellWidth < xs; ++cx) {
            // The first cell is entered partway when x0 is not a multiple of the cell width, so
            // its stretch is cut at x0.
            const int32_t a = std::max(x0, cx * cellWidth), e = std::min(xs, (cx + 1) * cellWidth);
            FRExpandRowsByMask(row, a, e, y, coarse, coarsePitch, endX, endY, maskAt(mask, cx, y / cellHeight));
        }
    }
}

// Writes row y and the row below it, so both must exist. The mask row is indexed without a limit
// and must reach the cell nearest to the last pixel.
void FRExpandYRows_YUYV(uint8_t* row, int32_t pitch, int32_t x0, int32_t x1, int32_t y, const uint8_t* coarse,
                        int32_t coarsePitch, int32_t endX, int32_t endY, const uint8_t* maskRow, int32_t cellWidth)
{
    expandYRow<0>(row, pitch, x0, x1, y, coarse, coarsePitch, endX, endY, maskRow, cellWidth);
}
void FRExpandYRows_UYVY(uint8_t* row, int32_t pitch, int32_t x0, int32_t x1, int32_t y, const uint8_t* coarse,
                        int32_t coarsePitch, int32_t endX, int32_t endY, const uint8_t* maskRow, int32_t cellWidth)
{
    expandYRow<1>(row, pitch, x0, x1, y, coarse, coarsePitch, endX, endY, maskRow, cellWidth);
}
void FRExpandYRows_Y1VY0U(uint8_t* row, int32_t pitch, int32_t x0, int32_t x1, int32_t y, const uint8_t* coarse,
                          int32_t coarsePitch, int32_t endX, int32_t endY, const uint8_t* maskRow, int32_t cellWidth)
{
    expandYRow<2>(row, pitch, x0, x1, y, coarse, coarsePitch, endX, endY, maskRow, cellWidth);
}
// This form limits the mask row and column itself, so the mask may be smaller than the image
// needs.
void FRExpandYBlock_YUYV(uint8_t* image, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                         const uint8_t* coarse, int32_t coarsePitch, int32_t endX, int32_t endY, int32_t cellWidth,
                         int32_t cellHeight, const FRMask* mask)
{
    expandYBlock<0>(image, pitch, x0, x1, y0, y1, coarse, coarsePitch, endX, endY, cellWidth, cellHeight, mask);
}
void FRExpandYBlock_UYVY(uint8_t* image, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                         const uint8_t* coarse, int32_t coarsePitch, int32_t endX, int32_t endY, int32_t cellWidth,
                         int32_t cellHeight, const FRMask* mask)
{
    expandYBlock<1>(image, pitch, x0, x1, y0, y1, coarse, coarsePitch, endX, endY, cellWidth, cellHeight, mask);
}
void FRExpandYBlock_Y1VY0U(uint8_t* image, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                           const uint8_t* coarse, int32_t coarsePitch, int32_t endX, int32_t endY, int32_t cellWidth,
                           int32_t cellHeight, const FRMask* mask)
{
    expandYBlock<2>(image, pitch, x0, x1, y0, y1, coarse, coarsePitch, endX, endY, cellWidth, cellHeight, mask);
}

// The image record is const, but the pixels its data pointers lead to are changed in place. The
// block's border must be filled beforehand, since predictions at the right and bottom edges read
// it.
long FRExpandYBlock(const FRImg* image, const FRBorderBlock* b, int32_t cellWidth, int32_t cellHeight,
                    const FRMask* mask)
{
    if (!image || !b || !b->data || !mask || !mask->data)
        return FR_ERR_ARG;
    const uint32_t f = image->format;
    const bool planar = FRFmtPlanar(f);
    if (!planar && f != FR_FMT_YUYV && f != FR_FMT_UYVY && f != FR_FMT_Y1VY0U)
        return FR_ERR_FORMAT;
    const int32_t X0 = b->originX - b->border.left, Y0 = b->originY - b->border.top;
    // The size without the border: only pixels over this interior are written.
    const int32_t iw = b->width - b->border.left - b->border.right, ih = b->height - b->border.top - b->border.bottom;
    const uint8_t* c = b->data - (static_cast<ptrdiff_t>(Y0) * b->pitch + X0);
    // The limits for neighbours include the border. With an interior of 10 columns from 0 and
    // borders of 4, endX is 14, so fine column 19 averages coarse column 9 with border column 10.
    const int32_t endX = X0 + b->width, endY = Y0 + b->height;
    // The image's own size bounds the rectangle (whole pixel groups for
    // the packed layouts).
    int32_t x0 = std::max(0, 2 * b->originX), y0 = std::max(0, 2 * b->originY);
    // Packed rows drop an odd last column, as a luma pair is written as a whole; planar luma keeps
    // it.
    int32_t x1 = std::min(2 * (b->originX + iw), planar ? image->width : image->width & ~1);
    int32_t y1 = std::min(2 * (b->originY + ih), planar ? image->height : image->height & ~1);
    // A block that does not overlap the image is not an error.
    if (x0 >= x1 || y0 >= y1)
        return FR_OK;
    if (planar) {
        FRImg view = *image;
        FRImgChunky2Plannar(&view);
        uint8_t* plane = f == FR_FMT_Y ? view.chunky.data : view.planar.plane[0];
        const int32_t pitch = f == FR_FMT_Y ? view.chunky.pitch : view.planar.pitch[0];
        // The planar path differs from the packed one in its mask rules: weights up to 5 are
        // skipped instead of up to 1, and each sample uses the cell it lies in rather than the
        // nearest mask point.
        FRExpandBlockByMask(plane, pitch, x0, x1, y0, y1, c, b->pitch, endX, endY, cellWidth, cellHeight, mask);
        return FR_OK;
    }
    uint8_t* d = image->chunky.data;
    const int32_t pitch = image->chunky.pitch;
    if (f == FR_FMT_YUYV)
        FRExpandYBlock_YUYV(d, pitch, x0, x1, y0, y1, c, b->pitch, endX, endY, cellWidth, cellHeight, mask);
    else if (f == FR_FMT_UYVY)
        FRExpandYBlock_UYVY(d, pitch, x0, x1, y0, y1, c, b->pitch, endX, endY, cellWidth, cellHeight, mask);
    else
        FRExpandYBlock_Y1VY0U(d, pitch, x0, x1, y0, y1, c, b->pitch, endX, endY, cellWidth, cellHeight, mask);
    return FR_OK;
}

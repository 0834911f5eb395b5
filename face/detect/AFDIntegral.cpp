#include "face/detect/AFDIntegral.h"

#include "face/image/FRImg.h"
#include "face/image/FRImgArith.h"
#include "imaging/PXProcessor.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define FD_AREA_WIDE_BUILD 1
#else
#define FD_AREA_WIDE_BUILD 0
#endif

namespace {

// Squared-sum integral alone, stored in Sq (uint32_t: modulo 2^32, or
// uint64_t), for the layouts the shared integral kernel does not cover
// (a squared-sum pitch of its own, or 64-bit entries).
template <typename Sq>
void squareIntegral(const uint8_t* src, int32_t srcStep, Sq* out, int64_t pitch, int32_t width, int32_t height)
{
    std::fill(out, out + width + 1, Sq(0));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = src + int64_t(y) * srcStep;
        const Sq* above = out + y * pitch;
        Sq* row = out + (y + 1) * pitch;
        row[0] = 0;
        Sq run = 0;
        for (int32_t x = 0; x < width; ++x) {
            run = Sq(run + Sq(uint32_t(s[x]) * s[x]));
            row[x + 1] = Sq(above[x + 1] + run);
        }
    }
}

} // namespace

void iafIntegralImage_8u16u_32s_C1R_Sparse_32shift(const uint8_t* src, int32_t srcStep, uint16_t* sum16,
                                                   int32_t sum16Step, int32_t* square, int32_t squareStep,
                                                   uint64_t size)
{
    const int32_t w = int32_t(uint32_t(size));
    const int32_t h = int32_t(uint32_t(size >> 32));
    if (!src || !sum16 || w < 0 || h < 0)
        return;
    const uint32_t pitch16 = uint32_t(sum16Step) / 2;
    if (h == 0) {
        std::fill(sum16, sum16 + w + 1, uint16_t(0));
        if (square)
            std::fill(square, square + w + 1, 0);
        return;
    }
    if (square && int64_t(squareStep) == int64_t(sum16Step) * 2) {
        FRIntegral(src, srcStep, FR_SAMPLE_U8, reinterpret_cast<int16_t*>(sum16), square, pitch16, uint32_t(w),
                   uint32_t(h));
        return;
    }
    FRIntegral(src, srcStep, FR_SAMPLE_U8, reinterpret_cast<int16_t*>(sum16), nullptr, pitch16, uint32_t(w),
               uint32_t(h));
    if (square)
        squareIntegral(src, srcStep, reinterpret_cast<uint32_t*>(square), squareStep / 4, w, h);
}

void FDIntegralRows(const uint8_t* src, int32_t srcStep, uint16_t* sum16, int32_t sum16Step, int32_t* square,
                    int32_t squareStep, int32_t width, int32_t y0, int32_t y1)
{
    if (!src || !sum16 || width < 0 || y0 < 0 || y1 <= y0)
        return;
    const int64_t pitch16 = sum16Step / 2, pitchSq = squareStep / 4;
    auto* sq = reinterpret_cast<uint32_t*>(square);
    if (y0 == 0) {
        std::fill(sum16, sum16 + pitch16, uint16_t(0));
        if (sq)
            std::fill(sq, sq + pitchSq, 0u);
    }
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* s = src + int64_t(y) * srcStep;
        uint16_t* row = sum16 + (y + 1) * pitch16;
        const uint16_t* above = row - pitch16;
        const bool first = y == y0;
        row[0] = 0;
        uint16_t run = 0;
        for (int32_t x = 0; x < width; ++x) {
            run = uint16_t(run + s[x]);
            row[x + 1] = first ? run : uint16_t(run + above[x + 1]);
        }
        if (!sq)
            continue;
        uint32_t* sqRow = sq + (y + 1) * pitchSq;
        const uint32_t* sqAbove = sqRow - pitchSq;
        sqRow[0] = 0;
        uint32_t sqRun = 0;
        for (int32_t x = 0; x < width; ++x) {
            sqRun += uint32_t(s[x]) * s[x];
            sqRow[x + 1] = first ? sqRun : sqRun + sqAbove[x + 1];
        }
    }
}

void FDIntegralAddRow(uint16_t* sum16, int32_t sum16Step, int32_t* square, int32_t squareStep, int32_t width,
                      int32_t y0, int32_t y1, const uint16_t* offset16, const uint32_t* offsetSquare)
{
    if (!sum16 || !offset16 || width < 0 || y0 < 0)
        return;
    const int64_t pitch16 = sum16Step / 2, pitchSq = squareStep / 4;
    auto* sq = reinterpret_cast<uint32_t*>(square);
    for (int32_t y = y0 + 1; y <= y1; ++y) {
        uint16_t* row = sum16 + y * pitch16;
        for (int32_t x = 1; x <= width; ++x)
            row[x] = uint16_t(row[x] + offset16[x]);
        if (!sq || !offsetSquare)
            continue;
        uint32_t* sqRow = sq + y * pitchSq;
        for (int32_t x = 1; x <= width; ++x)
            sqRow[x] += offsetSquare[x];
    }
}

void iafIntegralImage_8u16u_32s_C1R_SPARSE_FT(const uint8_t* src, int32_t srcStep, uint16_t* sum16, int32_t sum16Step,
                                              int32_t* square, int32_t squareStep, uint64_t size)
{
    // Modulo 2^32 the 32-bit running sums give the same entries.
    iafIntegralImage_8u16u_32s_C1R_Sparse_32shift(src, srcStep, sum16, sum16Step, square, squareStep, size);
}

namespace {

// The halved-pixel members: the source halved row by row into a scratch
// image, then the shared integral.
void halvedIntegral(const uint8_t* src, int32_t srcStep, uint16_t* sum16, int32_t sum16Step, int32_t* square,
                    int32_t squareStep, uint64_t size)
{
    const int32_t w = int32_t(uint32_t(size));
    const int32_t h = int32_t(uint32_t(size >> 32));
    if (!src || !sum16 || w < 0 || h < 0)
        return;
    std::vector<uint8_t> half(size_t(w) * size_t(h) + 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            half[size_t(y) * size_t(w) + size_t(x)] = uint8_t(src[int64_t(y) * srcStep + x] >> 1);
    iafIntegralImage_8u16u_32s_C1R_Sparse_32shift(half.data(), w, sum16, sum16Step, square, squareStep, size);
}

} // namespace

void iafIntegralImage_8u16u_32s_C1R_FD(const uint8_t* src, int32_t srcStep, uint16_t* sum16, int32_t sum16Step,
                                       int32_t* square, int32_t squareStep, uint64_t size)
{
    halvedIntegral(src, srcStep, sum16, sum16Step, square, squareStep, size);
}

void iafIntegralImage_8u16u_32s_C1R_FT(const uint8_t* src, int32_t srcStep, uint16_t* sum16, int32_t sum16Step,
                                       int32_t* square, int32_t squareStep, uint64_t size)
{
    halvedIntegral(src, srcStep, sum16, sum16Step, square, squareStep, size);
}

void ComputeimgpyramidbasedonIntegral(FDImage* dst, const FDImage* sum16, int32_t width, int32_t height, int32_t level,
                                      int32_t x0, int32_t y0)
{
    if (!dst || !sum16 || !dst->data || !sum16->data || level < 1 || level > 3 || width <= 0 || height <= 0)
        return;
    const int32_t n = 1 << level;
    const int32_t shift = 2 * level;
    // Pixels whose block would leave the integral are not defined; they are
    // never read, and not computing them keeps every read inside.
    width = std::min(width, sum16->width - x0 - n);
    height = std::min(height, sum16->height - y0 - n);
    width = std::min(width, dst->width);
    height = std::min(height, dst->height);
    if (x0 < 0 || y0 < 0 || width <= 0 || height <= 0)
        return;
    const int64_t step = sum16->widthStep / 2;
    for (int32_t y = 0; y < height; ++y) {
        const auto* top = reinterpret_cast<const uint16_t*>(sum16->data) + (y0 + y) * step + x0;
        const uint16_t* bottom = top + n * step;
        uint8_t* out = dst->data + int64_t(y) * dst->widthStep;
        for (int32_t x = 0; x < width; ++x) {
            // Modulo 2^16 the corners give the block's sum modulo 2^16, a
            // multiple of 4^b larger than the true sum's range: the low
            // byte of the shifted value is the mean's floor.
            const uint32_t s = uint32_t(bottom[x + n] + top[x] - bottom[x] - top[x + n]) & 0xFFFFu;
            out[x] = uint8_t(s >> shift);
        }
    }
}

namespace {

template <int32_t n>
void levelRows(FDImage* dst, const FDImage* src, int32_t width, int32_t height, int32_t y0)
{
    constexpr int32_t shift = n == 2 ? 2 : n == 4 ? 4 : 6;
    const int32_t columns = width + n - 1;
    thread_local std::vector<uint16_t> column;
    column.resize(size_t(columns));
    uint16_t* c = column.data();
    const int64_t step = src->widthStep;
    for (int32_t y = 0; y < height; ++y) {
        // The sums of n rows down each column (for the band's first row in
        // full, then moved down a row: the row below added, the top one
        // taken off), then of n of those across: a block of 64 pixels sums
        // to at most 16320.
        const uint8_t* top = src->data + int64_t(y0 + y) * step;
        if (y == 0) {
            for (int32_t x = 0; x < columns; ++x)
                c[x] = top[x];
            for (int32_t k = 1; k < n; ++k) {
                const uint8_t* row = top + k * step;
                for (int32_t x = 0; x < columns; ++x)
                    c[x] = uint16_t(c[x] + row[x]);
            }
        } else {
            const uint8_t* gone = top - step;
            const uint8_t* added = top + (n - 1) * step;
            for (int32_t x = 0; x < columns; ++x)
                c[x] = uint16_t(c[x] + added[x] - gone[x]);
        }
        uint8_t* out = dst->data + int64_t(y) * dst->widthStep;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t s = 0;
            for (int32_t t = 0; t < n; ++t)
                s += c[x + t];
            out[x] = uint8_t(s >> shift);
        }
    }
}

} // namespace

void FDGranuleLevelFromImage(FDImage* dst, const FDImage* src, int32_t width, int32_t height, int32_t level,
                             int32_t y0)
{
    if (!dst || !src || !dst->data || !src->data || level < 1 || level > 3 || y0 < 0)
        return;
    const int32_t n = 1 << level;
    width = std::min({width, src->width - n + 1, dst->width});
    height = std::min({height, src->height - y0 - n + 1, dst->height});
    if (width <= 0 || height <= 0)
        return;
    if (level == 1)
        levelRows<2>(dst, src, width, height, y0);
    else if (level == 2)
        levelRows<4>(dst, src, width, height, y0);
    else
        levelRows<8>(dst, src, width, height, y0);
}

void face_ComputeimgpyramidbasedonIntegral(FDImage* dst, const FDImage* sum16, int32_t width, int32_t height,
                                           int32_t level, int32_t x0, int32_t y0)
{
    ComputeimgpyramidbasedonIntegral(dst, sum16, width, height, level, x0, y0);
}

void afResize_area(int32_t* table, const FDImage* src, FDImage* dst, const FDImage* integral, int32_t sw, int32_t sh,
                   int32_t dw, int32_t dh)
{
    afResize_area_rows(table, src, dst, integral, sw, sh, dw, dh, 0, std::max(dh, sh));
}

namespace {

std::atomic<bool> g_areaWideAllowed{true};

// The wide road's largest factor: above it a pixel's square could sum past
// what its 32-bit differences hold (2048 x 255 x (c + 1)^2 < 2^31).
constexpr float kAreaWideMaxFactor = 56.0f;

// The area downscale's sums in 32-bit lanes. An interpolated integral entry
// of areaPixel, C = 128 a + F (b - a), is 8 x (16 a) + R with R = F (b - a)
// (b - a is one column's sum, so R < 2^31), and a strip's floor
//   (C[j + 1] - C[j]) >> 3 = 16 (a[j + 1] - a[j]) + ((R[j + 1] - R[j]) >> 3)
// needs only differences of neighbouring entries, which are sums of a few
// columns: modulo 2^32 they are exact. So is each strip row's T modulo 2^32,
// and a pixel's T below minus T above, which is 2048 times its square's sum
// (under 2^31 for a factor up to kAreaWideMaxFactor): the same integers as
// the 64-bit sums, as long as the integral rows read are the source's own
// (nondecreasing down each column, row sh at most). The caller keeps rows
// below that to the plain road.
struct AreaRows32
{
    const int32_t* I;
    int64_t pitch;
    const int32_t* X;
    const int32_t* F;
    int32_t dw;
    int32_t A;
    uint32_t *a0, *r0, *a1, *r1;   // the strip row's upper and lower entries
    int32_t* above;           // the strip row above the pixel row
    int64_t lowerRow = -1;

    void entries(uint32_t* a, uint32_t* r, int64_t y) const
    {
        const auto* row = reinterpret_cast<const uint32_t*>(I + y * pitch);
        for (int32_t g = 0; g <= dw; ++g) {
            const uint32_t lo = row[X[g]], hi = row[X[g] + 1];
            a[g] = lo << 4;
            r[g] = uint32_t(F[g]) * (hi - lo);
        }
    }

    // Strip row g's upper and lower integral entries (the lower row of the
    // strip row before kept when it is this one's upper).
    void stripEntries(int32_t g)
    {
        if (X[g] == lowerRow) {
            std::swap(a0, a1);
            std::swap(r0, r1);
        } else {
            entries(a0, r0, X[g]);
        }
        lowerRow = int64_t(X[g]) + 1;
        entries(a1, r1, lowerRow);
    }

    int32_t strip(int32_t g, int32_t j) const
    {
        const uint32_t lower = uint32_t(F[g]), upper = 128u - lower;
        const uint32_t p = (a0[j + 1] - a0[j]) + uint32_t(int32_t(r0[j + 1] - r0[j]) >> 3);
        const uint32_t q = (a1[j + 1] - a1[j]) + uint32_t(int32_t(r1[j + 1] - r1[j]) >> 3);
        return int32_t(upper * p + lower * q);
    }

    static uint8_t pixel(int32_t above, int32_t below, int32_t A)
    {
        const int32_t v = (int32_t(uint32_t(below) - uint32_t(above)) >> 11) * A;
        return uint8_t(v < 0 ? 0 : v > 0xFFFFFF ? 255 : v >> 16);
    }
};

#if FD_AREA_WIDE_BUILD
// Entries at + 1 .. at + 8 less entries at .. at + 7.
inline __attribute__((target("avx2"), always_inline)) __m256i diff(const uint32_t* v, int32_t at)
{
    return _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + at + 1)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + at)));
}

__attribute__((target("avx2"))) void areaRowsWide(AreaRows32& k, FDImage* dst, int32_t rowBegin, int32_t rowEnd)
{
    const int32_t dw = k.dw;
    k.stripEntries(rowBegin);
    for (int32_t j = 0; j < dw; ++j)
        k.above[j] = k.strip(rowBegin, j);
    const __m256i A = _mm256_set1_epi32(k.A), zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(0xFFFFFF);
    for (int32_t i = rowBegin; i < rowEnd; ++i) {
        const int32_t g = i + 1;
        k.stripEntries(g);
        const __m256i lower = _mm256_set1_epi32(k.F[g]), upper = _mm256_set1_epi32(128 - k.F[g]);
        uint8_t* out = dst->data + int64_t(i) * dst->widthStep;
        int32_t j = 0;
        for (; j + 8 <= dw; j += 8) {
            const __m256i p = _mm256_add_epi32(diff(k.a0, j), _mm256_srai_epi32(diff(k.r0, j), 3));
            const __m256i q = _mm256_add_epi32(diff(k.a1, j), _mm256_srai_epi32(diff(k.r1, j), 3));
            const __m256i below = _mm256_add_epi32(_mm256_mullo_epi32(upper, p), _mm256_mullo_epi32(lower, q));
            auto* aboveAt = reinterpret_cast<__m256i*>(k.above + j);
            const __m256i d = _mm256_srai_epi32(_mm256_sub_epi32(below, _mm256_loadu_si256(aboveAt)), 11);
            const __m256i v = _mm256_min_epi32(_mm256_max_epi32(_mm256_mullo_epi32(d, A), zero), top);
            const __m256i w = _mm256_srli_epi32(v, 16);
            const __m256i w16 = _mm256_packus_epi32(w, w);
            const __m256i w8 = _mm256_packus_epi16(w16, w16);
            const int32_t lo = _mm_cvtsi128_si32(_mm256_castsi256_si128(w8));
            const int32_t hi = _mm_cvtsi128_si32(_mm256_extracti128_si256(w8, 1));
            std::memcpy(out + j, &lo, 4);
            std::memcpy(out + j + 4, &hi, 4);
            _mm256_storeu_si256(aboveAt, below);
        }
        for (; j < dw; ++j) {
            const int32_t below = k.strip(g, j);
            out[j] = AreaRows32::pixel(k.above[j], below, k.A);
            k.above[j] = below;
        }
    }
}
#endif

// The rows [rowBegin, end) the wide road may make: those whose squares lie
// within the source's integral rows; rowBegin when it cannot be taken.
int32_t areaWideEnd(float c, const int32_t* X, int32_t sh, int32_t dw, int32_t rowBegin, int32_t rowEnd)
{
    if (!FD_AREA_WIDE_BUILD || !g_areaWideAllowed.load(std::memory_order_relaxed) || !PXProcessorHasAvx2() ||
        c > kAreaWideMaxFactor || dw < 8 || int64_t(sh + 1) * int64_t(c + 2.0f) * 16 * 255 >= (int64_t(1) << 31))
        return rowBegin;
    int32_t end = rowBegin;
    while (end < rowEnd && X[end + 1] + 1 <= sh)
        ++end;
    return end;
}

} // namespace

void FDSetAreaWide(bool allowed)
{
    g_areaWideAllowed.store(allowed);
}

bool FDAreaWideActive()
{
    return FD_AREA_WIDE_BUILD && g_areaWideAllowed.load(std::memory_order_relaxed) && PXProcessorHasAvx2();
}

void afResize_area_rows(int32_t* table, const FDImage* src, FDImage* dst, const FDImage* integral, int32_t sw,
                        int32_t sh, int32_t dw, int32_t dh, int32_t rowBegin, int32_t rowEnd)
{
    if (!table || !src || !dst || !integral || !dst->data || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    rowBegin = std::max(rowBegin, 0);
    const float c = float(sw) / float(dw);
    if (c - 1.0f < 0.00001f) {
        if (!src->data)
            return;
        const int32_t rows = std::min({sh, dst->height, rowEnd});
        const int32_t bytes = std::min({sw, src->widthStep, dst->widthStep});
        for (int32_t y = rowBegin; y < rows; ++y)
            std::memcpy(dst->data + int64_t(y) * dst->widthStep, src->data + int64_t(y) * src->widthStep,
                        size_t(bytes));
        return;
    }
    if (!integral->data)
        return;
    const int32_t m = std::max(dw, dh);
    int32_t* X = table;
    int32_t* F = table + m + 1;
    const int32_t A = fd_detail::areaTables(c, m, X, F);
    const int64_t pitch = integral->widthStep / 4;
    const auto* I = reinterpret_cast<const int32_t*>(integral->data);
    rowEnd = std::min(dh, rowEnd);
    if (rowBegin >= rowEnd)
        return;
#if FD_AREA_WIDE_BUILD
    // The rows whose squares lie within the source's integral rows in 32-bit
    // lanes; the others (the last rows of the smallest scales, which can
    // reach past the source) on the plain road below.
    const int32_t wideEnd = areaWideEnd(c, X, sh, dw, rowBegin, rowEnd);
    if (wideEnd > rowBegin) {
        thread_local std::vector<uint32_t> entries32;
        thread_local std::vector<int32_t> strips32;
        entries32.resize(4 * (size_t(dw) + 1));
        strips32.resize(size_t(dw) + 1);
        AreaRows32 k{I,
                     pitch,
                     X,
                     F,
                     dw,
                     A,
                     entries32.data(),
                     entries32.data() + (dw + 1),
                     entries32.data() + 2 * (dw + 1),
                     entries32.data() + 3 * (dw + 1),
                     strips32.data()};
        areaRowsWide(k, dst, rowBegin, wideEnd);
        rowBegin = wideEnd;
        if (rowBegin >= rowEnd)
            return;
    }
#endif
    // The pixel's sums of areaPixel, each made once for all the pixels that
    // share it. Along a row of the integral, the interpolated entry at the
    // fractional column X[g] + F[g] / 128, in 1/128,
    //   C[g] = 128 I[X[g]] + F[g] (I[X[g] + 1] - I[X[g]]),
    // so that strip j of that row is (C[j + 1] - C[j]) >> 3. Down the
    // columns, the interpolated strip at the fractional row g,
    //   T[g] = (128 - F[g]) strip(X[g]) + F[g] strip(X[g] + 1),
    // is the top of pixel row g and the bottom of row g - 1: each output row
    // makes one new T row from two integral rows.
    thread_local std::vector<int64_t> scratch;
    scratch.resize(4 * (size_t(dw) + 1));
    int64_t* C0 = scratch.data();
    int64_t* C1 = C0 + dw + 1;
    int64_t* above = C1 + dw + 1;
    int64_t* below = above + dw + 1;
    auto entries = [&](int64_t* C, int64_t y) {
        const int32_t* row = I + y * pitch;
        for (int32_t g = 0; g <= dw; ++g) {
            const int64_t a = int64_t(uint32_t(row[X[g]])), b = int64_t(uint32_t(row[X[g] + 1]));
            C[g] = 128 * a + int64_t(F[g]) * (b - a);
        }
    };
    // Below a factor of 2 the lower integral row of one strip row is often
    // the upper one of the next: its entries are kept rather than made again.
    int64_t lowerRow = -1;
    auto stripRow = [&](int64_t* T, int32_t g) {
        if (X[g] == lowerRow)
            std::swap(C0, C1);
        else
            entries(C0, X[g]);
        lowerRow = int64_t(X[g]) + 1;
        entries(C1, lowerRow);
        const int64_t lower = F[g], upper = 128 - lower;
        for (int32_t j = 0; j < dw; ++j)
            T[j] = upper * ((C0[j + 1] - C0[j]) >> 3) + lower * ((C1[j + 1] - C1[j]) >> 3);
    };
    stripRow(above, rowBegin);
    for (int32_t i = rowBegin; i < rowEnd; ++i) {
        stripRow(below, i + 1);
        uint8_t* out = dst->data + int64_t(i) * dst->widthStep;
        for (int32_t j = 0; j < dw; ++j) {
            const int64_t v = ((below[j] - above[j]) >> 11) * A;
            out[j] = uint8_t(v < 0 ? 0 : v > 0xFFFFFF ? 255 : v >> 16);
        }
        std::swap(above, below);
    }
}

namespace fd_detail {

int32_t areaTables(float c, int32_t m, int32_t* X, int32_t* F)
{
    for (int32_t g = 0; g <= m; ++g) {
        const float p = float(g) * c;
        X[g] = int32_t(p);
        F[g] = int32_t((p - float(X[g])) * 128.0f);
    }
    return int32_t(65536.0f / (c * c) + 0.5f);
}

uint8_t areaPixel(const int32_t* I, int64_t pitch, const int32_t* X, const int32_t* F, int32_t j, int32_t i, int32_t A)
{
    // Integral differences within a row, in 64 bits: the interpolated strip
    // sums reach about 6e9, beyond 32-bit arithmetic.
    auto at = [&](int64_t x, int64_t y) { return int64_t(uint32_t(I[y * pitch + x])); };
    const int32_t xa = X[j], xb = X[j + 1];
    const int64_t fa = F[j], fb = F[j + 1];
    auto strip = [&](int64_t y) {
        const int64_t ia = at(xa, y), ib = at(xb, y);
        return (128 * (ib - ia) + fb * (at(xb + 1, y) - ib) - fa * (at(xa + 1, y) - ia)) >> 3;
    };
    const int64_t top = (128 - F[i]) * strip(X[i]) + F[i] * strip(X[i] + 1);
    const int64_t bottom = (128 - F[i + 1]) * strip(X[i + 1]) + F[i + 1] * strip(X[i + 1] + 1);
    const int64_t v = ((bottom - top) >> 11) * A;
    return uint8_t(v < 0 ? 0 : v > 0xFFFFFF ? 255 : v >> 16);
}

} // namespace fd_detail

namespace {

int integralOfViews(const void* srcArg, void* sumArg, void* squareArg, bool exact)
{
    FDMat srcHeader, sumHeader, squareHeader;
    const FDMat* s = face_GetMat(srcArg, &srcHeader, nullptr);
    FDMat* sum = face_GetMat(sumArg, &sumHeader, nullptr);
    FDMat* sq = squareArg ? face_GetMat(squareArg, &squareHeader, nullptr) : nullptr;
    if (!s || !sum || (squareArg && !sq))
        return -1;
    if (FDMatType(*sum) != 3 || FDMatType(*s) != 0 || FDMatChannels(*sum) != 1 || FDMatChannels(*s) != 1)
        return -1;
    const int32_t w = s->cols, h = s->rows;
    if (exact) {
        if (sum->cols != w + 1)
            return w + 1;
        if (sum->rows != h + 1)
            return h + 1;
        if (sq && FDMatType(*sq) == 6)
            return -1;
    }
    // Every destination must hold (w + 1) x (h + 1) entries.
    if (sum->cols < w + 1 || sum->rows < h + 1)
        return -1;
    if (sq && (sq->cols < w + 1 || sq->rows < h + 1 || FDMatChannels(*sq) != 1 ||
               (FDMatType(*sq) != 6 && FDMatType(*sq) != 3)))
        return -1;
    const int32_t srcStep = s->step;
    const bool wide = sq && FDMatType(*sq) == 6;
    auto* sumData = reinterpret_cast<int32_t*>(sum->data);
    const uint32_t pitch = uint32_t(sum->step / 4);
    if (sq && !wide && sq->step == sum->step) {
        FRIntegral_UINT32(s->data, srcStep, FR_SAMPLE_U8, sumData, reinterpret_cast<int32_t*>(sq->data), pitch,
                          uint32_t(w), uint32_t(h));
        return 0;
    }
    FRIntegral_UINT32(s->data, srcStep, FR_SAMPLE_U8, sumData, nullptr, pitch, uint32_t(w), uint32_t(h));
    if (wide)
        squareIntegral(s->data, srcStep, reinterpret_cast<uint64_t*>(sq->data), sq->step / 8, w, h);
    else if (sq)
        squareIntegral(s->data, srcStep, reinterpret_cast<uint32_t*>(sq->data), sq->step / 4, w, h);
    return 0;
}

} // namespace

int face_Integral(const void* src, void* sum, void* square)
{
    return integralOfViews(src, sum, square, false);
}

int face_Integral_smallrect(const void* src, void* sum, void* square)
{
    return integralOfViews(src, sum, square, true);
}

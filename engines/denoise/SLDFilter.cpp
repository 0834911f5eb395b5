/*
 * Denoises an image block by block with a non-local filter on the levels of Laplacian pyramids.
 * SLDLoadBlockFromImg builds a block's pyramids, scales the details and derives noise and edge
 * maps from the coarsest luma level; SLDFilterAndSaveBlock then runs from coarse to fine through
 * SLDFlt_Block and SLDFLT_NL, writes the result to the target image and frees the job. Each tile
 * is either smoothed by SLDPreFilter or averaged with similar windows by SLDNL_OneBlock. The maps
 * live in per-thread slots chosen by block index modulo thread count, so two jobs that share a
 * slot must not overlap in time. The size functions at the end estimate memory and choose a block
 * size that fits.
 */
#include "engines/denoise/SLDFilter.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// round(16 * exp(-i / 16)), made by scripts/gen_denoise_nltable.py.
const uint8_t g_DN_NLTable[64] = {
    16, 15, 14, 13, 12, 12, 11, 10, 10, 9, 9, 8, 8, 7, 7, 6,
    6, 6, 5, 5, 5, 4, 4, 4, 4, 3, 3, 3, 3, 3, 2, 2,
    2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
};

// Points the record at the constant table, so nothing is allocated and copies of the record may
// share it.
void SLDCreateNLTable(SLDNLTable* t)
{
    if (t)
        *t = SLDNLTable{g_DN_NLTable, 64};
}

// Only clears the record; the table itself is static and outlives it.
void SLDReleaseNLTable(SLDNLTable* t)
{
    if (t)
        *t = SLDNLTable{nullptr, 0};
}

namespace {

// Scratch for one tile: sums, candidate lists and a copy of the search area. A reach of 4 (radius
// plus steps) needs 256 + 256 * 12 + 16 * 16 = 3584 bytes; a reach of 5 widens the search square
// to 32 and no longer fits.
constexpr int32_t kWorkBytes = 4096;

inline int32_t clampU8(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline int32_t clampI8(int32_t v) { return v < -128 ? -128 : (v > 127 ? 127 : v); }
inline int32_t sgn(int32_t v) { return (v > 0) - (v < 0); }

inline int32_t sampleAt(const uint8_t* p, bool isSigned)
{
    return isSigned ? static_cast<int8_t>(*p) : *p;
}

// Saturates before narrowing, so a sum that overshoots sticks at the end of the range and does not
// wrap: 260 becomes 255 unsigned and 127 signed.
inline uint8_t store(int32_t v, bool isSigned)
{
    return isSigned ? static_cast<uint8_t>(static_cast<int8_t>(clampI8(v))) : static_cast<uint8_t>(clampU8(v));
}

// Four level codes share one word, level 0 in the lowest byte: in 0x2317 level 0 has 0x17 and
// level 1 has 0x23. Levels outside 0 to 3 yield 0, which SLDFlt_Block takes as no filtering.
inline uint32_t codeByte(uint32_t word, int32_t level)
{
    return level >= 0 && level < 4 ? (word >> (8 * level)) & 0xFFu : 0u;
}

} // namespace

// ---------------------------------------------------------------- kernels

int32_t SLDDiffAbsSum(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch, uint32_t format)
{
    // The distance is the squared sum of absolute differences over 64. The sum is at most 64 * 255
    // = 16320, whose square of 266342400 still fits 32 bits. A uniform difference of 1 gives 64,
    // one of 4 gives 1024.
    int32_t sum = 0;
    if (format == SLD_SAMPLE_U8) {
        for (int32_t y = 0; y < 8; ++y) {
            const uint8_t* ra = a + static_cast<ptrdiff_t>(y) * aPitch;
            const uint8_t* rb = b + static_cast<ptrdiff_t>(y) * bPitch;
            for (int32_t x = 0; x < 8; ++x)
                sum += std::abs(static_cast<int32_t>(ra[x]) - rb[x]);
        }
    } else if (format == SLD_SAMPLE_I8) {
        for (int32_t y = 0; y < 8; ++y) {
            const int8_t* ra = reinterpret_cast<const int8_t*>(a + static_cast<ptrdiff_t>(y) * aPitch);
            const int8_t* rb = reinterpret_cast<const int8_t*>(b + static_cast<ptrdiff_t>(y) * bPitch);
            for (int32_t x = 0; x < 8; ++x)
                sum += std::abs(static_cast<int32_t>(ra[x]) - rb[x]);
        }
    } else {
        // Other formats compare as identical, the same result as a perfect match, so callers must
        // pass one of the two sample formats.
        return 0;
    }
    return (sum * sum) >> 6;
}

namespace {

// Sums of absolute differences of the four 4 x 4 quarters of two 8 x 8
// windows (top left, top right, bottom left, bottom right).
void quarterSums(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch, bool isSigned, int32_t q[4])
{
    q[0] = q[1] = q[2] = q[3] = 0;
    for (int32_t y = 0; y < 8; ++y) {
        const uint8_t* ra = a + static_cast<ptrdiff_t>(y) * aPitch;
        const uint8_t* rb = b + static_cast<ptrdiff_t>(y) * bPitch;
        // The shifts turn a position into its quarter: row 5, column 2 gives (5 >> 2) * 2 + (2 >>
        // 2) = 2, the bottom left one.
        for (int32_t x = 0; x < 8; ++x)
            q[(y >> 2) * 2 + (x >> 2)] += std::abs(sampleAt(ra + x, isSigned) - sampleAt(rb + x, isSigned));
    }
}

// Scales the plain distance by how unevenly the difference is spread over the quarters. Four
// quarters of 16 give 64 * 17 / 34 = 32, while 64 in one quarter and none elsewhere gives 64 * 65
// / 2 = 2080, though the total is the same.
int32_t quarterDistance(const int32_t q[4], int32_t hi, int32_t lo)
{
    const int64_t t = static_cast<int64_t>(q[0]) + q[1] + q[2] + q[3];
    // The product can exceed 32 bits, hence the 64-bit arithmetic and the cap. Adding 1 to hi and
    // to lo keeps the divisor above zero when a quarter matches exactly.
    const int64_t d = (t * t >> 6) * (hi + 1) / (2 * static_cast<int64_t>(lo) + 2);
    return d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}

int32_t quarterWord(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch, bool isSigned)
{
    int32_t q[4];
    quarterSums(a, aPitch, b, bPitch, isSigned, q);
    int32_t hi = std::max({q[0], q[1], q[2], q[3]});
    int32_t lo = std::min({q[0], q[1], q[2], q[3]});
    // A quarter sums to at most 16 * 255 = 4080, so after this step hi is no more than 1024. Both
    // values shrink together, which keeps their ratio about the same.
    if (hi > 1024) {
        hi /= 4;
        lo /= 4;
    }
    return quarterDistance(q, hi, lo);
}

// Compares the window at p with itself moved by (dx, dy) and by the opposite offset. The buffer
// must therefore hold the moved windows on both sides of p. Either result may be null, and its
// comparison is then skipped.
void shiftedPair(const uint8_t* p, int32_t pitch, uint32_t format, int32_t dx, int32_t dy, int32_t* first,
                 int32_t* second)
{
    const ptrdiff_t off = static_cast<ptrdiff_t>(dy) * pitch + dx;
    if (first)
        *first = SLDDiffAbsSum(p, pitch, p + off, pitch, format);
    if (second)
        *second = SLDDiffAbsSum(p, pitch, p - off, pitch, format);
}

// The value 1.0 in the 17-bit fixed point of the blend factor below.
constexpr int32_t kMMSEOne = 1 << 17;

// Moves each source sample toward the reference by the fraction b / a, limited to 0 to 1. With a =
// 200 and b = 50 the factor is 32768, a quarter, so source 100 and reference 120 give 105.
void mmse(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, const uint8_t* ref,
          int32_t refPitch, int32_t a, int32_t b, bool isSigned)
{
    if (!dst || !src || !ref)
        return;
    // With a zero or negative there is nothing to divide by, and the factor becomes 1, which
    // yields the reference itself.
    int64_t f = a > 0 ? (static_cast<int64_t>(b) << 17) / a : kMMSEOne;
    f = std::min<int64_t>(std::max<int64_t>(f, 0), kMMSEOne);
    const bool inPlace = dst == src;
    // Below 1/128 a sample would move by 2 at the most, so the block is left as it is. This holds
    // only in place; a separate destination still has to be written.
    if (inPlace && f < 1024)
        return;
    for (int32_t y = 0; y < 8; ++y) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcPitch;
        const uint8_t* r = ref + static_cast<ptrdiff_t>(y) * refPitch;
        uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstPitch;
        // Above 128000 / 131072, about 0.977, the reference is copied instead of blended. memmove
        // allows the reference row to overlap the destination.
        if (inPlace && f > 128000) {
            std::memmove(d, r, 8);
            continue;
        }
        for (int32_t x = 0; x < 8; ++x) {
            const int32_t sv = sampleAt(s + x, isSigned);
            const int64_t move = (static_cast<int64_t>(sampleAt(r + x, isSigned) - sv) * f + (kMMSEOne >> 1)) >> 17;
            const int32_t v = sv + static_cast<int32_t>(move);
            d[x] = store(isSigned ? clampI8(v) : clampU8(v), isSigned);
        }
    }
}

} // namespace

int32_t SLDDiffAbsSum_B8_U8_Arm(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch)
{
    return SLDDiffAbsSum(a, aPitch, b, bPitch, SLD_SAMPLE_U8);
}

int32_t SLDDiffAbsSum_B8_I8_Arm(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch)
{
    return SLDDiffAbsSum(a, aPitch, b, bPitch, SLD_SAMPLE_I8);
}

int32_t SLDDiffAbsSum_U8_C(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch)
{
    return SLDDiffAbsSum(a, aPitch, b, bPitch, SLD_SAMPLE_U8);
}

int32_t SLDDiffAbsSum_I8_C(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch)
{
    return SLDDiffAbsSum(a, aPitch, b, bPitch, SLD_SAMPLE_I8);
}

// Quarter-weighted distance that also refuses a window whose mismatch sits almost wholly in one
// part. Unlike the word forms further down it leaves hi and lo unscaled.
int32_t SLDQtrDiffAbsSum_B8(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch, uint32_t format)
{
    if (format != SLD_SAMPLE_U8 && format != SLD_SAMPLE_I8)
        return 0;
    int32_t q[4];
    quarterSums(a, aPitch, b, bPitch, format == SLD_SAMPLE_I8, q);
    const int32_t hi = std::max({q[0], q[1], q[2], q[3]});
    const int32_t lo = std::min({q[0], q[1], q[2], q[3]});
    // Rejects the match when the worst quarter exceeds 32 times the best: lo = 1 and hi = 33 fail,
    // hi = 32 passes. With lo = 0 any difference at all is enough to fail.
    if (32 * lo < hi)
        return INT32_MAX;
    return quarterDistance(q, hi, lo);
}

// Has no rejection of uneven windows, unlike SLDQtrDiffAbsSum_B8, and gives a large finite
// distance instead.
int32_t SLDQtrDiffAbsSum_B8_U8_Arm(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch)
{
    return quarterWord(a, aPitch, b, bPitch, false);
}

int32_t SLDQtrDiffAbsSum_B8_I8_Arm(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch)
{
    return quarterWord(a, aPitch, b, bPitch, true);
}

// The first result compares with the window one row up, the second with the one a row down.
void SLDDiffAbsSum_V8_U8_Arm(const uint8_t* p, int32_t pitch, int32_t* first, int32_t* second)
{
    shiftedPair(p, pitch, SLD_SAMPLE_U8, 0, -1, first, second);
}

// The first result is for the window one column to the left, the second for the one to the right.
void SLDDiffAbsSum_H8_U8_Arm(const uint8_t* p, int32_t pitch, int32_t* first, int32_t* second)
{
    shiftedPair(p, pitch, SLD_SAMPLE_U8, -1, 0, first, second);
}

// The first result is for the window down and to the left, the second for the one up and to the
// right.
void SLDDiffAbsSum_DL8_U8_Arm(const uint8_t* p, int32_t pitch, int32_t* first, int32_t* second)
{
    shiftedPair(p, pitch, SLD_SAMPLE_U8, -1, 1, first, second);
}

// The first result is for the window down and to the right, the second for the one up and to the
// left.
void SLDDiffAbsSum_DR8_U8_Arm(const uint8_t* p, int32_t pitch, int32_t* first, int32_t* second)
{
    shiftedPair(p, pitch, SLD_SAMPLE_U8, 1, 1, first, second);
}

void SLDDiffAbsSum_V8_I8_Arm(const uint8_t* p, int32_t pitch, int32_t* first, int32_t* second)
{
    shiftedPair(p, pitch, SLD_SAMPLE_I8, 0, -1, first, second);
}

void SLDDiffAbsSum_H8_I8_Arm(const uint8_t* p, int32_t pitch, int32_t* first, int32_t* second)
{
    shiftedPair(p, pitch, SLD_SAMPLE_I8, -1, 0, first, second);
}

void SLDDiffAbsSum_DL8_I8_Arm(const uint8_t* p, int32_t pitch, int32_t* first, int32_t* second)
{
    shiftedPair(p, pitch, SLD_SAMPLE_I8, -1, 1, first, second);
}

void SLDDiffAbsSum_DR8_I8_Arm(const uint8_t* p, int32_t pitch, int32_t* first, int32_t* second)
{
    shiftedPair(p, pitch, SLD_SAMPLE_I8, 1, 1, first, second);
}

void SLDMMSE_B8_U8_Arm(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, const uint8_t* ref,
                       int32_t refPitch, int32_t a, int32_t b)
{
    mmse(dst, dstPitch, src, srcPitch, ref, refPitch, a, b, false);
}

void SLDMMSE_B8_I8_Arm(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, const uint8_t* ref,
                       int32_t refPitch, int32_t a, int32_t b)
{
    mmse(dst, dstPitch, src, srcPitch, ref, refPitch, a, b, true);
}

// Takes the source first, while imageMemcpy takes the destination first, so the pairs are swapped
// here.
void SLDCpyBlk_U8_to_U8_Arm(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width,
                            int32_t height)
{
    imageMemcpy(dst, dstPitch, src, srcPitch, width, height);
}

// Appends one candidate to three parallel arrays. The capacity is not checked here, so the arrays
// must have room for an entry at position count. A list lacking one of its arrays is ignored.
void _UpdateNLSQ(int32_t x, int32_t y, int32_t distance, SLDNLCandidates* list)
{
    if (!list || !list->x || !list->y || !list->distance)
        return;
    list->x[list->count] = x;
    list->y[list->count] = y;
    list->distance[list->count] = distance;
    ++list->count;
}

// Despite the name, gives the plain sum and 64 * sum of squares - sum squared, which is 4096 times
// the variance, so no precision is lost to division. Half the samples at 10 and half at 14 give a
// sum of 768 and 16384, a variance of 4.
void SLDGetMeanAndVar_B8_U8_Arm(const uint8_t* src, int32_t pitch, int32_t* sum, int64_t* var)
{
    uint32_t s = 0, q = 0;
    for (int32_t y = 0; y < 8; ++y) {
        const uint8_t* r = src + static_cast<ptrdiff_t>(y) * pitch;
        for (int32_t x = 0; x < 8; ++x) {
            s += r[x];
            q += static_cast<uint32_t>(r[x]) * r[x];
        }
    }
    // At most 64 x 255 and 64 x 255^2: both fit 32 bits.
    *sum = static_cast<int32_t>(s);
    *var = 64 * static_cast<int64_t>(q) - static_cast<int64_t>(s) * s;
}

void SLDGetMeanAndVar(const uint8_t* src, int32_t pitch, uint32_t format, int32_t* sum, int64_t* var)
{
    // Formats other than signed 8-bit are read as unsigned.
    if (format != SLD_SAMPLE_I8) {
        SLDGetMeanAndVar_B8_U8_Arm(src, pitch, sum, var);
        return;
    }
    int64_t s = 0, q = 0;
    for (int32_t y = 0; y < 8; ++y) {
        const int8_t* r = reinterpret_cast<const int8_t*>(src + static_cast<ptrdiff_t>(y) * pitch);
        for (int32_t x = 0; x < 8; ++x) {
            s += r[x];
            q += r[x] * r[x];
        }
    }
    *sum = static_cast<int32_t>(s);
    *var = 64 * q - s * s;
}

namespace {

// Expansion by 2 of the coarse samples under an N x N tile.
void expandTile(const uint8_t* coarse, int32_t coarsePitch, uint8_t* dst, int32_t dstPitch, int32_t N)
{
    // Reads one coarse row and column beyond N / 2, because the last odd row and column
    // interpolate toward the next coarse sample. Coarse values 10, 20 above 30, 40 expand to 10,
    // 15 and 20, 25 in their first two rows.
    for (int32_t y = 0; y < N; ++y) {
        const uint8_t* c0 = coarse + static_cast<ptrdiff_t>(y >> 1) * coarsePitch;
        const uint8_t* c1 = c0 + coarsePitch;
        uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstPitch;
        for (int32_t x = 0; x < N; ++x) {
            const int32_t cx = x >> 1;
            int32_t e;
            if (!(x & 1) && !(y & 1))
                e = c0[cx];
            else if (!(y & 1))
                e = (c0[cx] + c0[cx + 1] + 1) >> 1;
            else if (!(x & 1))
                e = (c0[cx] + c1[cx] + 1) >> 1;
            else
                e = (c0[cx] + c0[cx + 1] + c1[cx] + c1[cx + 1] + 2) >> 2;
            d[x] = static_cast<uint8_t>(e);
        }
    }
}

} // namespace

void SLDExpand_88_U8_Arm(const uint8_t* coarse, int32_t coarsePitch, uint8_t* dst, int32_t dstPitch)
{
    expandTile(coarse, coarsePitch, dst, dstPitch, 8);
}

// Smooths a tile only where its surroundings are flat. Returns 1 when the tile is dealt with and 0
// when the caller should go on to the non-local filter; on 0 the destination is untouched.
int32_t SLDPreFilter(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t tile,
                     const uint8_t* coarser, int32_t coarserPitch, int32_t keep, uint32_t format, int32_t threshold)
{
    if (tile < 1 || tile > 8)
        return 0;
    const bool isSigned = format == SLD_SAMPLE_I8;
    int32_t sx = 0;
    int64_t v = 0;
    int32_t s = 12;
    // An 8 x 8 tile covers 4 x 4 coarse samples, so stepping back two rows and columns centres the
    // 8 x 8 window on them. Measured there, the limit is a quarter of the usual one: threshold 40
    // allows a variance of 10.
    if (tile == 8 && coarser) {
        SLDGetMeanAndVar(coarser - 2 * coarserPitch - 2, coarserPitch, SLD_SAMPLE_U8, &sx, &v);
        s = 10;
    } else {
        // A smaller tile is judged by the 8 x 8 window centred on it, so tile 4 reads 2 samples
        // beyond each side.
        const int32_t off = (8 - tile) / 2;
        SLDGetMeanAndVar(src - off * srcPitch - off, srcPitch, format, &sx, &v);
    }
    // The measured value is 4096 times the variance, so a shift of 12 compares the variance with
    // the threshold directly.
    if (v > (static_cast<int64_t>(threshold) << s))
        return 0;
    // Without a coarser level the tile is drawn toward its window's rounded mean, and keep / 256
    // of each deviation survives: mean 100, sample 108 and keep 64 give 102.
    if (!coarser) {
        const int32_t m = (sx + 32) >> 6;
        for (int32_t y = 0; y < tile; ++y) {
            const uint8_t* sr = src + static_cast<ptrdiff_t>(y) * srcPitch;
            uint8_t* dr = dst + static_cast<ptrdiff_t>(y) * dstPitch;
            for (int32_t x = 0; x < tile; ++x) {
                const int32_t val = sampleAt(sr + x, isSigned);
                dr[x] = store(((val - m) * keep + m * 256 + 128) >> 8, isSigned);
            }
        }
        return 1;
    }
    // Counts the tile as done without writing it, so the destination keeps what it held. The
    // pyramid code passes no coarser level with signed detail blocks and does not come here.
    if (isSigned)
        return 1;
    uint8_t expanded[64];
    if (tile == 8)
        SLDExpand_88_U8_Arm(coarser, coarserPitch, expanded, 8);
    else
        expandTile(coarser, coarserPitch, expanded, tile, tile);
    // Blends toward the coarser level enlarged to this size, keep being the share of the tile's
    // own samples out of 256.
    for (int32_t y = 0; y < tile; ++y) {
        const uint8_t* sr = src + static_cast<ptrdiff_t>(y) * srcPitch;
        const uint8_t* er = expanded + y * tile;
        uint8_t* dr = dst + static_cast<ptrdiff_t>(y) * dstPitch;
        for (int32_t x = 0; x < tile; ++x)
            dr[x] = static_cast<uint8_t>(clampU8((er[x] * (256 - keep) + sr[x] * keep + 128) >> 8));
    }
    return 1;
}

// Non-local mean of one tile: gathers shifted windows, turns their distances into weights and
// blends the weighted mean into dst. Returns the number of candidates, or 0 with dst untouched
// when an argument or the scratch size does not suit. The source must be readable for the whole
// search area around the tile, and work must be aligned for 32-bit access.
int32_t SLDNL_OneBlock(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, uint32_t format,
                       int32_t tile, int32_t steps, int32_t radius, int32_t keep, int32_t noise, int32_t h,
                       const uint8_t* table, uint8_t* work, int32_t workSize)
{
    if ((format != SLD_SAMPLE_U8 && format != SLD_SAMPLE_I8) || noise <= 0 || !table || !work || tile < 1 ||
        tile > 8)
        return 0;
    const bool isSigned = format == SLD_SAMPLE_I8;
    const int32_t e = radius, d = steps;
    const int32_t l = e + d;
    const int32_t l4 = alignMemLength(l);
    // Rounds the search square of 8 + 2 * l up to a multiple of 16: reaches 1 to 4 give 16, reach
    // 5 gives 32. It is both the pitch of the copied area and the base of the candidate limit.
    const int32_t S = (2 * l + 23) / 16 * 16;
    const int32_t aw = 8 + 2 * l4;
    const int32_t ah = 8 + 2 * l;
    const int32_t maxCand = S * S;
    if (aw > S || 256 + maxCand * 12 + S * ah > workSize)
        return 0;
    // The scratch holds 256 bytes of sums, three arrays of maxCand integers and then the copied
    // area, the same layout that the size test above adds up.
    auto* dist = reinterpret_cast<int32_t*>(work + 256);
    int32_t* candX = dist + maxCand;
    int32_t* candY = candX + maxCand;
    uint8_t* area = reinterpret_cast<uint8_t*>(candY + maxCand);
    // The matching window is the 8 x 8 window centred on the tile.
    const int32_t off = (8 - tile) / 2;
    const uint8_t* win = src - off * srcPitch - off;
    const uint8_t* origin = win - static_cast<ptrdiff_t>(l) * srcPitch - l4;
    // Searching in a copy lets dst be the source tile itself, since no source sample is read after
    // the output starts.
    for (int32_t y = 0; y < ah; ++y)
        std::memcpy(area + static_cast<ptrdiff_t>(y) * S, origin + static_cast<ptrdiff_t>(y) * srcPitch,
                    static_cast<size_t>(aw));
    const uint8_t* centre = area + static_cast<ptrdiff_t>(l) * S + l4;
    auto distanceOf = [&](int32_t dx, int32_t dy) {
        return SLDDiffAbsSum(centre, S, centre + static_cast<ptrdiff_t>(dy) * S + dx, S, format);
    };
    int32_t count = 0;
    auto push = [&](int32_t dx, int32_t dy, int32_t dd) {
        if (count < maxCand) {
            candX[count] = dx;
            candY[count] = dy;
            dist[count] = dd;
            ++count;
        }
    };
    // The tile's own window comes first with distance 0, so it takes the table's first and highest
    // weight.
    push(0, 0, 0);
    int32_t bestX = 0, bestY = 0, bestD = -1;
    for (int32_t dy = -e; dy <= e; ++dy)
        for (int32_t dx = -e; dx <= e; ++dx) {
            if (dx == 0 && dy == 0)
                continue;
            const int32_t dd = distanceOf(dx, dy);
            push(dx, dy, dd);
            // Remembers the best window on the outer ring of the square; the walk below starts
            // there. The first one found wins a tie. With radius 0 there is no ring, bestD stays
            // -1 and no walk takes place.
            if (d > 0 && (std::abs(dx) == e || std::abs(dy) == e) && (bestD < 0 || dd < bestD)) {
                bestD = dd;
                bestX = dx;
                bestY = dy;
            }
        }
    if (d > 0 && bestD >= 0) {
        int32_t x = bestX, y = bestY;
        for (int32_t step = 0; step < d; ++step) {
            // Moves one ring outward from the best point and tests that point and two neighbours
            // on the new ring. From (1, 0) these are (2, 0), (2, -1) and (2, 1). Rings grow by
            // exactly one per step, so no window is tested twice and the reach stays within radius
            // plus steps.
            const int32_t X = x + sgn(x), Y = y + sgn(y);
            int32_t s1x, s1y, s2x, s2y;
            if (std::abs(Y) < std::abs(X)) {
                s1x = X; s1y = Y - 1; s2x = X; s2y = Y + 1;
            } else if (std::abs(Y) > std::abs(X)) {
                s1x = X - 1; s1y = Y; s2x = X + 1; s2y = Y;
            } else {
                // On a diagonal the two neighbours lie along the sides of the ring: from (1, 1)
                // the walk tests (2, 2), (1, 2) and (2, 1).
                s1x = X - sgn(X); s1y = Y; s2x = X; s2y = Y - sgn(Y);
            }
            const int32_t dOut = distanceOf(X, Y);
            const int32_t d1 = distanceOf(s1x, s1y);
            const int32_t d2 = distanceOf(s2x, s2y);
            push(X, Y, dOut);
            push(s1x, s1y, d1);
            push(s2x, s2y, d2);
            x = X;
            y = Y;
            // The outward point wins ties, so the walk keeps its direction unless a neighbour is
            // strictly better.
            int32_t bestNext = dOut;
            if (d1 < bestNext) {
                x = s1x;
                y = s1y;
                bestNext = d1;
            }
            if (d2 < bestNext) {
                x = s2x;
                y = s2y;
            }
        }
    }
    // Weights.
    const uint32_t scale = (static_cast<uint32_t>(h) * 256u + static_cast<uint32_t>(noise) / 2u) /
                           static_cast<uint32_t>(noise);
    // The total goes to the SLDImgFromSum functions together with the sums, so each weight used in
    // a sum must be counted in it.
    uint32_t W = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Here scale is 256 * h / noise, rounded. With h = 8 and noise = 10 it is 205: distance 64
        // gives index 1 and weight 15, distance 1024 gives index 25 and weight 3. More noise
        // lowers the index, so less similar windows still count; from index 64 on the weight is 0.
        const uint64_t idx = (static_cast<uint64_t>(static_cast<uint32_t>(dist[i])) * scale) >> 13;
        const int32_t w = idx < 64 ? table[idx] : 0;
        dist[i] = w;  // the distance slot now holds the weight
        W += static_cast<uint32_t>(w);
    }
    // Keeps the divisor from being zero for a table that gives no weight at all. With the table in
    // this file the centre alone contributes 16.
    if (W == 0)
        W = 1;
    // Weighted sums of the candidate tiles: 16-bit sums, packed two to a
    // word, for the first 16 candidates (unsigned ones two at a time),
    // widened to 32 bits before the 17th.
    auto* sums = reinterpret_cast<uint32_t*>(work);
    const int32_t n = tile * tile;
    std::memset(sums, 0, 256);
    const uint8_t* ctile = centre + static_cast<ptrdiff_t>(off) * S + off;
    auto tileOf = [&](int32_t i) { return ctile + static_cast<ptrdiff_t>(candY[i]) * S + candX[i]; };
    auto weightOf = [&](int32_t i) { return static_cast<uint32_t>(dist[i]); };
    // Sixteen is the most that 16-bit sums can hold with weights up to 16: 16 * 16 * 255 = 65280
    // unsigned and 16 * 16 * -128 = -32768 signed. A seventeenth bright sample would reach 69360,
    // so a table with larger weights would need a lower limit.
    const int32_t narrow = std::min(count, 16);
    int32_t i = 0;
    if (!isSigned) {
        // Here i counts pairs. With 15 candidates seven pairs cover 0 to 13 and candidate 14 is
        // left to the single loop; with 16 or more, eight pairs cover them all.
        for (const int32_t pairEnd = std::min(count - 1, 15); 2 * i < pairEnd; ++i)
            SLDTwoWeightSum_U8_U16(tileOf(2 * i), S, weightOf(2 * i), tileOf(2 * i + 1), S, weightOf(2 * i + 1), tile,
                                   sums);
        // Turns the pair count back into a candidate index for the loops that follow.
        i *= 2;
    }
    for (; i < narrow; ++i)
        if (weightOf(i)) {
            if (isSigned)
                SLDOneWeightSum_I8_I16(tileOf(i), S, tile, weightOf(i), sums);
            else
                SLDOneWeightSum_U8_U16(tileOf(i), S, tile, weightOf(i), sums);
        }
    // From here on i continues at 16 with 32-bit sums. The final conversion must test the same
    // count, as it reads the sums at the width chosen here.
    if (count > 16) {
        if (isSigned)
            _WidenSum_I16(sums, n);
        else
            _WidenSum_U16(sums, n);
        for (; i < count; ++i)
            if (weightOf(i)) {
                if (isSigned)
                    SLDOneWeightSum_I8_I32(tileOf(i), S, tile, weightOf(i), sums);
                else
                    SLDOneWeightSum_U8_U32(tileOf(i), S, tile, weightOf(i), sums);
            }
    }
    if (count <= 16) {
        if (isSigned)
            SLDImgFromSum_I8_I16(sums, W, ctile, S, dst, dstPitch, tile, keep);
        else
            SLDImgFromSum_U8_U16(sums, W, ctile, S, dst, dstPitch, tile, keep);
    } else {
        if (isSigned)
            SLDImgFromSum_I8_I32(sums, W, ctile, S, dst, dstPitch, tile, keep);
        else
            SLDImgFromSum_U8_U32(sums, W, ctile, S, dst, dstPitch, tile, keep);
    }
    return count;
}

// ---------------------------------------------------------------- non-local level filter

int32_t SLDFLT_NL(SLDMemCtx mem, SLDCBlock* src, const SLDLevelRec* noise, const SLDNLParam* p, SLDCBlock* dst)
{
    // Filters the inner area of a level tile by tile, choosing for each tile between no change,
    // pre-filter and non-local mean from the noise and edge maps. Both blocks need 8 samples of
    // margin in their buffers. In place, later tiles search among samples already filtered, so the
    // order of the tiles affects the result.
    if (!src || !p || !dst)
        return SLD_ERR_ARG;
    const int32_t t = p->tile;
    const int32_t h2 = t / 2;
    const int32_t W = src->width - src->left - src->right;
    const int32_t H = src->height - src->top - src->bottom;
    if (W <= 0 || H <= 0)
        return SLD_OK;
    // Tile positions are offset by 8, so 8 is the inner area's first sample. The grid starts there
    // or half a tile earlier, whichever keeps the overrun to half a tile at both ends: for tile 8,
    // a width of 20 gives tiles from 0 to 24, a width of 64 gives tiles from -4 to 68.
    const int32_t fx0 = (W % t >= h2) ? 8 : 8 - h2;
    const int32_t fy0 = (H % t >= h2) ? 8 : 8 - h2;
    // Tiles that are skipped later are not written again, so a separate destination first gets the
    // source with its 8-sample margin.
    if (src != dst && src->data != dst->data) {
        const int32_t rows = H + 16, cols = W + 16;
        imageMemcpy(dst->data + static_cast<ptrdiff_t>(dst->top - 8) * dst->pitch + dst->left - 8, dst->pitch,
                    src->data + static_cast<ptrdiff_t>(src->top - 8) * src->pitch + src->left - 8, src->pitch, cols,
                    rows);
    }
    // Without a noise map no tile is filtered, and the destination is already complete.
    if (!noise || !noise->data)
        return SLD_OK;
    auto* work = static_cast<uint8_t*>(memAllocEx(mem, kWorkBytes));
    if (!work)
        return SLD_ERR_MEMORY;
    const uint32_t format = SLDFmtSample(src->format);
    const int32_t levelField = static_cast<int32_t>(noise->format & 0xFFu);
    const SLDBlockExt* edge = p->edge && p->edge->data ? p->edge : nullptr;
    const SLDCBlock* coarser = p->coarser && p->coarser->data ? p->coarser : nullptr;
    const int32_t xs = noise->xShift, ys = noise->yShift;
    const int32_t xr = xs > 0 ? 1 << (xs - 1) : 0;
    const int32_t yr = ys > 0 ? 1 << (ys - 1) : 0;
    for (int32_t y = fy0; y < H + 8; y += t) {
        // Maps the tile's centre to the noise map with rounding. For tile 8 at inner row 16 the
        // centre is 20, and a shift of 2 gives (20 + 2) >> 2 = 5. The edge map is read at the same
        // place, so both maps must have the same scale.
        const int32_t sy = ((y + h2 - 8) + yr) >> ys;
        const int32_t ny = std::clamp(noise->top + sy, 0, noise->height - 1);
        const uint8_t* nrow = noise->data + static_cast<ptrdiff_t>(ny) * noise->pitch;
        const uint8_t* erow = nullptr;
        if (edge)
            erow = edge->data + static_cast<ptrdiff_t>(std::clamp(edge->top + sy, 0, edge->height - 1)) * edge->pitch;
        uint8_t* srow = src->data + static_cast<ptrdiff_t>(src->top - 8 + y) * src->pitch + src->left - 8;
        uint8_t* drow = dst->data + static_cast<ptrdiff_t>(dst->top - 8 + y) * dst->pitch + dst->left - 8;
        for (int32_t x = fx0; x < W + 8; x += t) {
            const int32_t sx = ((x + h2 - 8) + xr) >> xs;
            // Zero noise leaves the tile as it is.
            const int32_t Q = nrow[std::clamp(noise->left + sx, 0, noise->width - 1)];
            if (Q == 0)
                continue;
            const int32_t E = erow ? erow[std::clamp(edge->left + sx, 0, edge->width - 1)] : 0;
            uint8_t* stile = srow + x;
            uint8_t* dtile = drow + x;
            // Tiles where the edge map is saturated are kept from the pre-filter and go straight
            // to the non-local search.
            if (E != 255 && p->preFilter > 0) {
                const uint8_t* ctile = nullptr;
                int32_t cpitch = 0;
                if (coarser) {
                    // The tile offset is even for tiles 4 and 8, also when negative, so halving it
                    // is exact: a tile at -4 starts at coarse position -2.
                    ctile = coarser->data + static_cast<ptrdiff_t>(coarser->top + (y - 8) / 2) * coarser->pitch +
                            coarser->left + (x - 8) / 2;
                    cpitch = coarser->pitch;
                }
                // The flatness limit grows with the noise and halves with each step of the noise
                // record's level: factor 4 and noise 20 at level 1 give 40.
                const int32_t thr = (p->preFilter * Q) >> levelField;
                if (SLDPreFilter(dtile, dst->pitch, stile, src->pitch, t, ctile, cpitch, p->keep, format, thr))
                    continue;
            }
            if (p->radius + p->steps > 0) {
                // The edge value raises the noise the search allows for: 0 leaves it unchanged and
                // 64 doubles it. Noise 10 with edge 32 gives (96 * 10) >> 6 = 15.
                const int32_t g = ((E + 64) * Q) >> 6;
                SLDNL_OneBlock(stile, src->pitch, dtile, dst->pitch, format, t, p->steps, p->radius, p->keep, g, p->h,
                               g_DN_NLTable, work, kWorkBytes);
            }
        }
    }
    memFreeEx(mem, work);
    return SLD_OK;
}

// ---------------------------------------------------------------- block steps

int32_t SLDLevelRecIndex(int32_t lumaLevels, int32_t chromaLevels, int32_t plane, int32_t level)
{
    // Records lie in the order luma, first chroma, second chroma. With 4 luma and 3 chroma levels,
    // plane 2 at level 1 is record 4 + 3 + 1 = 8. The maps are written and read through this one
    // formula.
    return plane == 0 ? level : lumaLevels + (plane - 1) * chromaLevels + level;
}

void _GetFltParam(const SLDPydFltParam* param, int32_t channel, int32_t level, int32_t index, SLDFltParam* out)
{
    // The strength tables have four entries, so deeper levels reuse the last one. Their code is
    // still 0, as codeByte gets the unclamped level.
    const int32_t lv = std::clamp(level, 0, 3);
    const int32_t denoise = channel == 0 ? param->lumaDenoise[lv] : param->chromaDenoise[lv];
    // Strength is turned into the share of the original that stays, out of 256: 0 keeps all of it,
    // 64 keeps 192, and 256 or more keeps nothing.
    out->keep = denoise > 255 ? 0 : std::clamp(256 - denoise, 0, 256);
    out->channel = channel == 0 ? 0 : 1;
    out->level = level;
    out->code = static_cast<int32_t>(codeByte(channel == 0 ? param->lumaCodes : param->chromaCodes, level));
    out->minNoise = param->minNoise;
    // Filled in by SLDFlt_OneBlock_Pyd for the luma levels that have a coarser neighbour.
    out->coarser = nullptr;
    out->edge = nullptr;
    if (param->tmp && param->tmp->edges && param->tmp->threadCount > 0)
        out->edge = &param->tmp->edges[index % param->tmp->threadCount];
}

int32_t SLDLoadBlockFromImg(SLDBlockJob** jobOut, SLDMemCtx mem, SLDImg* src, const SLDRect* rect, int32_t index,
                            const SLDImgNoiseConfig* cfg, SLDPydFltParam* param)
{
    if (!jobOut)
        return SLD_ERR_ARG;
    *jobOut = nullptr;
    // Once the job is allocated it is handed out through jobOut even when a later step fails, so
    // the caller has to release it on an error too. A null job means that nothing was allocated.
    if (!src || !rect || !param || !param->tmp || param->tmp->threadCount <= 0)
        return SLD_ERR_ARG;
    auto* job = static_cast<SLDBlockJob*>(memAllocEx(mem, sizeof(SLDBlockJob)));
    if (!job)
        return SLD_ERR_MEMORY;
    // The zero fill leaves the pyramid pointer null until it is built, which SLDFilterAndSaveBlock
    // uses to tell whether there is anything to filter.
    std::memset(job, 0, sizeof(SLDBlockJob));
    *jobOut = job;
    SLDTmpImgData* tmp = param->tmp;
    // Must be the same slot that _GetFltParam picks from the index, or the filter would read
    // another block's edge map. The index must not be negative.
    const int32_t slot = index % tmp->threadCount;
    job->mem = mem;
    job->levels = tmp->levels ? tmp->levels[slot] : nullptr;
    job->lumaLevels = param->lumaLevels;
    job->chromaLevels = param->chromaLevels;
    job->param = param;
    job->index = index;
    const int32_t L = param->lumaLevels, C = param->chromaLevels;
    const int32_t n = std::max(L, C);
    // With no levels the job stays empty and saving it leaves the target image unchanged.
    if (n <= 0)
        return SLD_OK;
    // Chroma levels cannot do without luma ones, since the maps for every plane are taken from the
    // coarsest luma level.
    if (L <= 0)
        return SLD_ERR_ARG;
    const int32_t W = src->width, H = src->height;
    const int32_t x0 = rect->left, y0 = rect->top;
    const int32_t x1 = std::min(rect->right, W), y1 = std::min(rect->bottom, H);
    // The right and bottom edges were cut to the image above, so blocks of the last column and row
    // may overhang; a negative or empty start is refused.
    if (x0 < 0 || y0 < 0 || x0 >= x1 || y0 >= y1)
        return SLD_ERR_ARG;
    // Margins halve from level to level, so 8 samples at the coarsest of n levels take 8 << (n -
    // 1) at the finest: 32 for three levels. They are then limited to what the image has on each
    // side, down to 0 at its edge.
    const int32_t outer = 8 << (n - 1);
    const SLDRect margins{std::min(outer, x0), std::min(outer, y0), std::min(outer, W - x1), std::min(outer, H - y1)};
    const SLDRect detail = SetRectExt(8);
    const SLDSize bs{x1 - x0, y1 - y0};
    int32_t rc = IPB_Init_Ex(mem, &job->ipb, src->format & ~0xF000u, W, H, &bs, &margins, &detail, L, C, 1);
    if (rc != SLD_OK)
        return rc;
    // The position has to be set before loading, as it tells which part of the image the block
    // shows.
    IPB_SetPosEx(&job->ipb, x0, y0, bs.width, bs.height, W, H);
    rc = IPB_UpdateBlock(&job->ipb, src, 1);
    if (rc == SLD_OK)
        rc = IPB_Analysis(mem, &job->ipb);
    if (rc != SLD_OK)
        return rc;

    // Sharpen the detail levels.
    for (int32_t p = 0; p < job->ipb.planeCount; ++p) {
        SLDPyramid& pyd = job->ipb.pyramids[p];
        const int32_t* f = p == 0 ? param->lumaSharp : param->chromaSharp;
        // There is one detail level fewer than levels, hence the start at levelCount - 2. Scaling
        // comes before filtering, so the filter sees the sharpened details; levels past the fourth
        // use the last factor.
        for (int32_t i = pyd.levelCount - 2; i >= 0; --i) {
            SLDCBlock& b = pyd.details[i];
            rc = SLDImgMulti(b.data, b.pitch, b.format, b.data, b.pitch, b.format, b.width, b.height, f[std::min(i, 3)]);
            if (rc != SLD_OK)
                return rc;
        }
    }

    // Noise maps at the luma residual's resolution.
    const SLDCBlock& R = job->ipb.pyramids[0].levels[L - 1];
    const int32_t rw = R.width - R.left - R.right;
    const int32_t rh = R.height - R.top - R.bottom;
    // The maps are made here, while the residual is still unfiltered, because SLDFlt_OneBlock_Pyd
    // filters it in place.
    if (job->levels) {
        for (int32_t p = 0; p < job->ipb.planeCount; ++p) {
            const SLDPyramid& pyd = job->ipb.pyramids[p];
            const uint32_t word = p == 0 ? param->lumaCodes : param->chromaCodes;
            for (int32_t i = 0; i < pyd.levelCount; ++i) {
                if (codeByte(word, i) == 0)
                    continue;
                SLDLevelRec& rec = job->levels[SLDLevelRecIndex(L, C, p, i)];
                if (!rec.data || rw + 8 > tmp->mapCapWidth || rh + 8 > tmp->mapCapHeight)
                    continue;
                // Each map covers the residual's inner area and 4 samples around it, so the lookup
                // in SLDFLT_NL can add left and top to an inner position. The record's data, pitch
                // and shifts must have been set beforehand.
                rec.left = rec.top = rec.right = rec.bottom = 4;
                rec.width = rw + 8;
                rec.height = rh + 8;
                const SLDNoiseTable* nt = nullptr;
                if (cfg && cfg->channels && static_cast<uint32_t>(p) < cfg->channelCount &&
                    static_cast<uint32_t>(i) < cfg->channels[p].levelCount)
                    nt = &cfg->channels[p].levels[i];
                // This level number later sets the pre-filter's limit and the h of the search, so
                // a table may select another level's tuning than the pyramid level would.
                rec.format = nt ? static_cast<uint32_t>(nt->levelIndex) : static_cast<uint32_t>(i);
                for (int32_t my = 0; my < rec.height; ++my) {
                    uint8_t* mrow = rec.data + static_cast<ptrdiff_t>(my) * rec.pitch;
                    if (!nt) {
                        // No table for this plane and level: nothing is filtered.
                        std::memset(mrow, 0, static_cast<size_t>(rec.width));
                        continue;
                    }
                    const uint8_t* rrow = R.data + static_cast<ptrdiff_t>(R.top + my - 4) * R.pitch + R.left - 4;
                    // The table has 2 to the power log2Len entries over the 8-bit range: with
                    // log2Len 5 the shift is 3 and a residual value of 200 reads entry 25.
                    const int32_t sh = 8 - nt->log2Len;
                    for (int32_t mx = 0; mx < rec.width; ++mx)
                        mrow[mx] = nt->table[rrow[mx] >> sh];
                }
            }
        }
    }

    // Edge map of the luma residual.
    SLDBlockExt* edge = tmp->edges ? &tmp->edges[slot] : nullptr;
    if (edge && edge->data) {
        if (R.width <= tmp->edgeCapWidth && R.height <= tmp->edgeCapHeight) {
            // The map takes over the residual's margins and size, so an inner position addresses
            // the same pixel in both.
            edge->left = R.left;
            edge->top = R.top;
            edge->right = R.right;
            edge->bottom = R.bottom;
            edge->width = R.width;
            edge->height = R.height;
            const int32_t rp = R.pitch;
            for (int32_t y = 0; y < R.height; ++y) {
                uint8_t* er = edge->data + static_cast<ptrdiff_t>(y) * edge->pitch;
                const uint8_t* c = R.data + static_cast<ptrdiff_t>(y) * rp;
                for (int32_t x = 0; x < R.width; ++x) {
                    // The outermost samples lack some of their neighbours and count as having no
                    // edge.
                    if (y == 0 || x == 0 || y == R.height - 1 || x == R.width - 1) {
                        er[x] = 0;
                        continue;
                    }
                    const int32_t up = c[x - rp], down = c[x + rp], left = c[x - 1], right = c[x + 1];
                    const int32_t diag = c[x - rp - 1] + c[x - rp + 1] + c[x + rp - 1] + c[x + rp + 1];
                    // d1 and d2 are second differences, down and across, each smoothed in the
                    // other direction. Flat areas and even ramps give 0; a single 110 among
                    // samples of 100 gives -40 in both, so the map holds 80.
                    const int32_t d1 = diag + 2 * (up + down) - 2 * (left + right) - 4 * c[x];
                    const int32_t d2 = diag + 2 * (left + right) - 2 * (up + down) - 4 * c[x];
                    er[x] = static_cast<uint8_t>(std::min(std::abs(d1) + std::abs(d2), 255));
                }
            }
        } else {
            edge->width = edge->height = 0;
        }
    }
    return SLD_OK;
}

int32_t SLDFlt_OneBlock_Pyd(SLDMemCtx mem, SLDImgPyramid* ipb, SLDLevelRec* levels, int32_t index,
                            SLDPydFltParam* param)
{
    if (!ipb || !param)
        return SLD_ERR_ARG;
    const int32_t L = param->lumaLevels, C = param->chromaLevels;
    // Rebuilds each plane from its coarsest level to its finest, filtering on the way. Level j + 1
    // must be finished before level j, which is synthesised from it; level 0 ends up holding the
    // filtered plane.
    for (int32_t p = 0; p < ipb->planeCount; ++p) {
        SLDPyramid& pyd = ipb->pyramids[p];
        const int32_t channel = p == 0 ? 0 : 1;
        for (int32_t j = pyd.levelCount - 1; j >= 0; --j) {
            SLDFltParam fp;
            _GetFltParam(param, channel, j, index, &fp);
            SLDLevelRec* rec = levels ? &levels[SLDLevelRecIndex(L, C, p, j)] : nullptr;
            const bool coarsest = j == pyd.levelCount - 1;
            int32_t rc = SLD_OK;
            // Chroma is filtered as signed detail before it is added to the coarser level, while
            // luma is synthesised first and filtered as a full level. The coarsest chroma level
            // has no detail and takes the luma path.
            if (channel == 1 && !coarsest) {
                rc = SLDFlt_Block(mem, &pyd.details[j], rec, &fp, &pyd.details[j]);
                if (rc == SLD_OK)
                    rc = CB_Synthesis(mem, &pyd.levels[j], &pyd.details[j], &pyd.levels[j + 1]);
            } else {
                if (!coarsest)
                    rc = CB_Synthesis(mem, &pyd.levels[j], &pyd.details[j], &pyd.levels[j + 1]);
                if (rc == SLD_OK) {
                    // The coarser level is already filtered here, so the pre-filter pulls flat
                    // luma tiles toward a clean estimate.
                    fp.coarser = coarsest ? nullptr : &pyd.levels[j + 1];
                    rc = SLDFlt_Block(mem, &pyd.levels[j], rec, &fp, &pyd.levels[j]);
                }
            }
            if (rc != SLD_OK)
                return rc;
        }
    }
    return SLD_OK;
}

// Takes over the job and releases it on success and on failure alike, also when dst is null; the
// caller must not touch a non-null job afterwards.
int32_t SLDFilterAndSaveBlock(SLDBlockJob* job, SLDImg* dst)
{
    if (!job)
        return SLD_ERR_ARG;
    int32_t rc = SLD_OK;
    if (!dst)
        rc = SLD_ERR_ARG;
    // An empty job has no pyramids and returns success without writing to the image.
    if (rc == SLD_OK && job->ipb.pyramids) {
        rc = SLDFlt_OneBlock_Pyd(job->mem, &job->ipb, job->levels, job->index, job->param);
        if (rc == SLD_OK)
            rc = IPB_UpdateBlock(&job->ipb, dst, 0);
    }
    SLDReleaseBlockJob(job);
    return rc;
}

void SLDReleaseBlockJob(SLDBlockJob* job)
{
    if (!job)
        return;
    IPB_Release(job->mem, &job->ipb);
    // The memory context is read from the job, so the job goes last, after its pyramids.
    memFreeEx(job->mem, job);
}

int32_t SLDFlt_OneBlock(SLDMemCtx mem, SLDImg* dst, SLDImg* src, const SLDRect* rect, int32_t index,
                        const SLDImgNoiseConfig* cfg, SLDPydFltParam* param)
{
    SLDBlockJob* job = nullptr;
    const int32_t rc = SLDLoadBlockFromImg(&job, mem, src, rect, index, cfg, param);
    // Without a job the actual code, bad argument or lack of memory, is replaced by the general
    // failure code.
    if (!job)
        return SLD_ERR_FAIL;
    // Filtering never started, so this function still owns the partly built job and has to release
    // it.
    if (rc != SLD_OK) {
        SLDReleaseBlockJob(job);
        return rc;
    }
    return SLDFilterAndSaveBlock(job, dst);
}

// ---------------------------------------------------------------- memory and block size

int64_t SLDPydMemBytes(int32_t w, int32_t h, int32_t L, int32_t C, int32_t margin, uint32_t format)
{
    // Size of one full-resolution plane at level i with the margins of both sides, which halve per
    // level but count as at least 16. A margin of 8 on a 64 x 64 block gives 80 rows at level 0
    // and 48 at level 1.
    auto term = [&](int32_t i) {
        const int64_t d = std::max(16, (2 * margin) >> i);
        return (d + (h >> i)) * alignMemLength(static_cast<int32_t>(d + (w >> i)));
    };
    int64_t total = 0;
    for (int32_t i = 0; i < L; ++i)
        total += term(i);
    int64_t chroma = 0;
    for (int32_t i = 0; i < C; ++i)
        chroma += term(i);
    const uint32_t top = SLDFmtTopByte(format & ~0x10000000u);
    const uint32_t family = SLDFmtFamily(format);
    // Turns the sum for one full-size plane into that for both chroma planes: half of it, twice
    // it, or the sum as it stands, depending on the format.
    if (top == 0x20 || family == 2)
        chroma /= 2;
    else if (family == 0)
        chroma *= 2;
    total += chroma;
    return total * std::max<int64_t>(1, SLDFmtBytes(format));
}

int64_t SLDFltMemBytes(int32_t w, int32_t h, int32_t L)
{
    // Treats zero luma levels as one, which keeps the shift below from being negative.
    const int32_t Lr = std::max(L, 1);
    return static_cast<int64_t>((w >> (Lr - 1)) + 16) * ((h >> (Lr - 1)) + 16) + 16384;
}

int64_t SLDTotalMemBytes(int32_t w, int32_t h, int32_t L, int32_t C, uint32_t lumaCodes, uint32_t chromaCodes,
                         int32_t margin, uint32_t format)
{
    const int32_t n = std::max({L, C, 1});
    const int32_t Lr = std::max(L, 1);
    // The margin is capped at 8 << (n - 1), the same outer margin that SLDLoadBlockFromImg uses.
    int64_t total = SLDPydMemBytes(w, h, L, C, std::min(margin, 8 << (n - 1)), format);
    total += SLDFltMemBytes(w, h, Lr);
    // One noise map: the coarsest level's size plus the 4 samples on each side that the loader
    // adds. Only levels with a code need a map, and a chroma code needs two, one per plane.
    const int64_t map = static_cast<int64_t>(alignMemLength((w >> (n - 1)) + 8)) * ((h >> (n - 1)) + 8);
    for (int32_t i = 0; i < L && i < 4; ++i)
        if (codeByte(lumaCodes, i))
            total += map;
    for (int32_t i = 0; i < C && i < 4; ++i)
        if (codeByte(chromaCodes, i))
            total += 2 * map;
    return total;
}

void SLDGetBlockStep(int32_t width, int32_t height, int32_t threads, int32_t L, int32_t C, uint32_t lumaCodes,
                     uint32_t chromaCodes, uint32_t format, int32_t* stepW, int32_t* stepH)
{
    int32_t bw = width, bh = height;
    // Counts one part per 16384 pixels at most, so small images are not split among all threads:
    // 512 x 512 allows up to 17 parts, 100 x 100 just one.
    int32_t k = std::min<int64_t>(threads, static_cast<int64_t>(width) * height / 16384 + 1);
    // Splits the image by the prime factors of the part count, smallest first, always across the
    // longer side. For 512 x 512 and 6 parts the height is halved to 256, then the width becomes
    // 512 / 3 = 170.
    while (k > 1) {
        int32_t p = 2;
        while (k % p != 0)
            ++p;
        if (bh >= bw)
            bh /= p;
        else
            bw /= p;
        k /= p;
    }
    const int32_t n = std::max({L, C, 0});
    // Steps are multiples of 2 to the power n, so block positions divide evenly at every pyramid
    // level. With three levels 170 becomes 176, and three blocks still cover 512.
    const int32_t u = 1 << n;
    auto roundUp = [u](int32_t v) { return (std::max(v, 1) + u - 1) / u * u; };
    bw = roundUp(bw);
    bh = roundUp(bh);
    const int32_t margin = 8 << std::max(n - 1, 0);
    // Shrinks the longer side by one unit at a time until the estimate fits the limit. A block of
    // a single unit each way is accepted whatever it needs, which ends the loop.
    while (SLDTotalMemBytes(bw, bh, L, C, lumaCodes, chromaCodes, margin, format) > 3661824) {
        if (bw <= u && bh <= u)
            break;
        if (bh >= bw && bh > u)
            bh = roundUp(bh - u);
        else if (bw > u)
            bw = roundUp(bw - u);
        else
            bh = roundUp(bh - u);
    }
    *stepW = std::min(bw, width);
    *stepH = std::min(bh, height);
}

// Unpacks a level code: the high four bits choose the family, bit 2 the tile size, and bits 1 and
// 4 the variant. Code 0x17 means family 1 with tile 8, pre-filter, radius 1 and three steps.
// Radius plus steps stays at 4 or less, as the 8-sample margin and the scratch buffer require.
bool SLDNLParamFromCode(const SLDFltParam* fp, int32_t g, SLDNLParam* out)
{
    const uint32_t code = static_cast<uint32_t>(fp->code);
    const uint32_t family = (code >> 4) & 0xFu;
    if (family != 1 && family != 2)
        return false;
    const int32_t lv = std::clamp(fp->level, 0, 3);
    const bool luma = fp->channel == 0;
    out->keep = fp->keep;
    out->tile = (code & 2u) ? 8 : 4;
    out->coarser = fp->coarser;
    out->edge = fp->edge;
    if (family == 1) {
        // The full square of radius 3 compares 49 windows; the variant with bit 4 compares 9 and
        // then 3 more in each of three steps, 18 in all.
        out->radius = 3;
        out->steps = 0;
        if (code & 4u) {
            out->radius = 1;
            out->steps = 3;
        }
        static const int32_t lumaPre[4] = {8, 4, 0, 0};
        static const int32_t chromaPre[4] = {12, 6, 4, 1};
        out->preFilter = (code & 1u) ? (luma ? lumaPre[lv] : chromaPre[lv]) : 0;
        // A larger h makes weights fall off faster. It doubles with each level g, and the finest
        // luma level takes half the usual value, so it averages more freely.
        out->h = (luma && lv == 0) ? 1 << (g + 1) : 1 << (g + 2);
    } else {
        out->radius = 1;
        out->steps = 2;
        if (code & 1u) {
            out->radius = 1;
            out->steps = 0;
        }
        // Radius and steps of 0 turn the non-local search off, which leaves the pre-filter alone
        // to work; for luma, whose factor is 0 in this family, nothing is changed.
        if (code & 4u) {
            out->radius = 0;
            out->steps = 0;
        }
        static const int32_t chromaPre[4] = {12, 8, 4, 1};
        out->preFilter = luma ? 0 : chromaPre[lv];
        // The smaller search takes three quarters of the usual value: for g = 2 it is 16 - 4 = 12
        // instead of 16.
        out->h = (code & 1u) ? (1 << (g + 2)) - (1 << g) : 1 << (g + 2);
    }
    return true;
}

int32_t SLDFlt_Block(SLDMemCtx mem, SLDCBlock* level, const SLDLevelRec* rec, const SLDFltParam* fp, SLDCBlock* dst)
{
    if (!level || !fp || !dst)
        return SLD_ERR_ARG;
    // Keeping 256 parts of 256 means no change, so the search is skipped and a separate
    // destination gets the whole buffer, margins included.
    if (fp->keep == 256) {
        if (level != dst && level->data != dst->data)
            imageMemcpy(dst->data, dst->pitch, level->data, level->pitch, level->width, level->height);
        return SLD_OK;
    }
    const uint32_t family = (static_cast<uint32_t>(fp->code) >> 4) & 0xFu;
    // Returns without writing dst, which suits the calls in this file because they pass the same
    // block as source and destination.
    if (family == 0)
        return SLD_OK;
    if (family > 2)
        return SLD_ERR_LEVEL_CODE;
    // The level comes from the noise record when there is one, otherwise from the pyramid. It is
    // limited to 0 to 3 before it serves as a shift count for h.
    const int32_t g = rec ? static_cast<int32_t>(rec->format & 0xFFu) : fp->level;
    SLDNLParam p{};
    SLDNLParamFromCode(fp, std::clamp(g, 0, 3), &p);
    return SLDFLT_NL(mem, level, rec, &p, dst);
}

// Weighted sums of candidate tiles and the weighted mean written back as a
// tile: the arithmetic at the end of the non-local filter's tile step.
//
// 16-bit sums are packed two to a 32-bit word (sum k in word k / 2, even k
// in the low half), so one multiply adds a weight times two samples; the
// sums of up to 16 candidates of weight at most 16 stay below 65,536 and
// never carry into the next sum. Signed samples are summed as sample + 128,
// so their sums are never negative either.

#include "engines/denoise/SLDFilter.h"

#include <cstdint>

namespace {

// Flipping bit 7 of a two's complement byte adds 128 to its value: -128 (0x80) becomes 0, -1
// (0xFF) becomes 127 and 127 becomes 255. Unsigned samples pass unchanged.
inline uint32_t biased(uint8_t v, bool isSigned) { return isSigned ? static_cast<uint32_t>(v ^ 0x80u) : v; }

// Sum 5, for example, is the high half of word 2. The mask drops the even neighbour's bits left
// above a low half.
inline uint32_t lane16(const uint32_t* sums, int32_t k) { return (sums[k >> 1] >> (16 * (k & 1))) & 0xFFFFu; }

// Needed because a keep outside 0..256 takes the blend past both the mean and the source sample: a
// = 10, source 250 and keep = 300 give 291, which is stored as 255.
inline int32_t clampSample(int32_t v, bool isSigned)
{
    if (isSigned)
        return v < -128 ? -128 : (v > 127 ? 127 : v);
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// ---- fixed sizes (N = 4 or 8), one row of N samples at a time

template <int N, bool Signed>
inline void oneWeight16(const uint8_t* src, int32_t pitch, uint32_t w, uint32_t* sums)
{
    // Adds to what `sums` already holds, so the caller clears it before the first candidate. Rows
    // are stored without gaps, N / 2 words each. With w = 3, samples 10 and 20 add 30 to the low
    // half and 60 to the high half in one multiply.
    for (int32_t y = 0; y < N; ++y) {
        const uint8_t* r = src + static_cast<ptrdiff_t>(y) * pitch;
        uint32_t* acc = sums + y * (N / 2);
        for (int32_t j = 0; j < N / 2; ++j)
            acc[j] += w * (biased(r[2 * j], Signed) | biased(r[2 * j + 1], Signed) << 16);
    }
}

// One full word per sample, for totals that outgrow 16 bits. The buffer takes N x N words, twice
// the packed form, and sum k sits in word k, so packed sums must be widened before this kernel may
// add to them.
template <int N, bool Signed>
inline void oneWeight32(const uint8_t* src, int32_t pitch, uint32_t w, uint32_t* sums)
{
    for (int32_t y = 0; y < N; ++y) {
        const uint8_t* r = src + static_cast<ptrdiff_t>(y) * pitch;
        uint32_t* acc = sums + y * N;
        for (int32_t x = 0; x < N; ++x)
            acc[x] += w * biased(r[x], Signed);
    }
}

// Gives the same sums as two oneWeight16 calls but reads and writes each word of `sums` once. The
// samples are not biased, so it serves unsigned tiles only; both products plus the earlier sum
// must still fit 16 bits per half.
template <int N>
inline void twoWeight16(const uint8_t* a, int32_t aPitch, uint32_t wa, const uint8_t* b, int32_t bPitch, uint32_t wb,
                        uint32_t* sums)
{
    for (int32_t y = 0; y < N; ++y) {
        const uint8_t* ra = a + static_cast<ptrdiff_t>(y) * aPitch;
        const uint8_t* rb = b + static_cast<ptrdiff_t>(y) * bPitch;
        uint32_t* acc = sums + y * (N / 2);
        for (int32_t j = 0; j < N / 2; ++j)
            acc[j] += wa * (ra[2 * j] | static_cast<uint32_t>(ra[2 * j + 1]) << 16) +
                      wb * (rb[2 * j] | static_cast<uint32_t>(rb[2 * j + 1]) << 16);
    }
}

// Mean a = (sum + W / 2) / W by the reciprocal of W (16-bit sums: floor(65,535
// / W) and a shift by 16; 32-bit sums: floor(2^32 - 1 / W) and a shift by 32),
// then dst = clamp((a x 256 + keep x (src - a) + 128) >> 8).
template <int N, bool Wide, bool Signed>
inline void fromSumFixed(const uint32_t* sums, uint32_t W, const uint8_t* src, int32_t srcPitch, uint8_t* dst,
                         int32_t dstPitch, int32_t keep)
{
    // Adding half the divisor first turns the truncating division into rounding. W has to be the
    // exact total of the weights added to `sums`, and not zero.
    const uint32_t half = W / 2;
    // For W = 16 this is 4,095: a sum of 1,600 gives (1,608 x 4,095) >> 16 = 100. The reciprocal
    // is rounded down, so a mean exactly on a half can go down: 1,608 (100.5) gives 100 here and
    // 101 in fromSumExact.
    const uint32_t recip16 = 65535u / W;
    const uint64_t recip32 = 4294967295ull / W;
    for (int32_t y = 0; y < N; ++y) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcPitch;
        uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstPitch;
        for (int32_t x = 0; x < N; ++x) {
            // Same gapless row order as the accumulating kernels, so `sums` has to come from a
            // tile of the same size N.
            const int32_t k = y * N + x;
            int32_t a;
            // The wide product needs 64 bits, since the reciprocal alone can fill 32. The narrow
            // one fits 32 bits: the sum is at most 255 x W and the reciprocal at most 65,535 / W,
            // so W cancels out.
            if (Wide)
                a = static_cast<int32_t>((static_cast<uint64_t>(sums[k] + half) * recip32) >> 32);
            else
                a = static_cast<int32_t>(((lane16(sums, k) + half) * recip16) >> 16);
            // Each sample went in as sample + 128 and the weights total W, so the mean is exactly
            // 128 too high whatever the single weights were.
            if (Signed)
                a -= 128;
            // Signed tiles travel as plain bytes, so 0xF0 must be read as -16 and not 240 before
            // it is compared with the mean.
            const int32_t v = Signed ? static_cast<int8_t>(s[x]) : s[x];
            // keep = 0 stores the mean and keep = 256 the source sample. With a = 100, v = 140 and
            // keep = 64 this is 28,288 >> 8 = 110. Negative values rely on the shift rounding
            // towards minus infinity.
            d[x] = static_cast<uint8_t>(clampSample((a * 256 + keep * (v - a) + 128) >> 8, Signed));
        }
    }
}

// ---- any size, sample by sample

inline void oneWeight16Any(const uint8_t* src, int32_t pitch, int32_t tile, uint32_t w, uint32_t* sums, bool isSigned)
{
    for (int32_t y = 0; y < tile; ++y) {
        const uint8_t* r = src + static_cast<ptrdiff_t>(y) * pitch;
        for (int32_t x = 0; x < tile; ++x) {
            // k runs on across rows, so with an odd size two rows share a word: for tile = 5, the
            // last sample of row 0 (k = 4) and the first of row 1 (k = 5) are both in word 2. The
            // buffer needs (tile x tile + 1) / 2 words.
            const int32_t k = y * tile + x;
            sums[k >> 1] += (w * biased(r[x], isSigned)) << (16 * (k & 1));
        }
    }
}

// Same word order as oneWeight32, so for one tile size the fixed and general kernels can add to
// the same buffer.
inline void oneWeight32Any(const uint8_t* src, int32_t pitch, int32_t tile, uint32_t w, uint32_t* sums, bool isSigned)
{
    for (int32_t y = 0; y < tile; ++y) {
        const uint8_t* r = src + static_cast<ptrdiff_t>(y) * pitch;
        for (int32_t x = 0; x < tile; ++x)
            sums[y * tile + x] += w * biased(r[x], isSigned);
    }
}

// Exact mean for the sizes without a fixed-size kernel.
inline void fromSumExact(const uint32_t* sums, bool wide, uint32_t W, const uint8_t* src, int32_t srcPitch,
                         uint8_t* dst, int32_t dstPitch, int32_t tile, int32_t keep, bool isSigned)
{
    for (int32_t y = 0; y < tile; ++y) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcPitch;
        uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstPitch;
        for (int32_t x = 0; x < tile; ++x) {
            const int32_t k = y * tile + x;
            // `wide` must match the kernels that filled `sums`: packed sums read as wide ones
            // would merge two neighbours into one value.
            const uint32_t sum = wide ? sums[k] : lane16(sums, k);
            // A true division, so halves round up and other means go to the nearest value: W = 3
            // and sum = 200 give 201 / 3 = 67.
            int32_t a = static_cast<int32_t>((sum + W / 2) / W);
            if (isSigned)
                a -= 128;
            const int32_t v = isSigned ? static_cast<int8_t>(s[x]) : s[x];
            d[x] = static_cast<uint8_t>(clampSample((a * 256 + keep * (v - a) + 128) >> 8, isSigned));
        }
    }
}

// Keeps the divisions by W defined when no candidate had any weight. The sums are then zero too,
// so the mean comes out as 0 (-128 for signed tiles), and keep = 256 still returns the source
// sample.
inline uint32_t nonZero(uint32_t W) { return W ? W : 1u; }

} // namespace

// ---------------------------------------------------------------- one weight

void SLDOneWeightSum_B4_U8_Arm_16(const uint8_t* src, int32_t pitch, uint32_t weight, uint32_t* sums)
{
    oneWeight16<4, false>(src, pitch, weight, sums);
}

void SLDOneWeightSum_B8_U8_Arm_16(const uint8_t* src, int32_t pitch, uint32_t weight, uint32_t* sums)
{
    oneWeight16<8, false>(src, pitch, weight, sums);
}

// All three branches fill the same packed layout, so this and the two-weight form can be mixed on
// one buffer for a given tile size.
void SLDOneWeightSum_U8_U16(const uint8_t* src, int32_t pitch, int32_t tile, uint32_t weight, uint32_t* sums)
{
    if (tile == 8)
        SLDOneWeightSum_B8_U8_Arm_16(src, pitch, weight, sums);
    else if (tile == 4)
        SLDOneWeightSum_B4_U8_Arm_16(src, pitch, weight, sums);
    else
        oneWeight16Any(src, pitch, tile, weight, sums, false);
}

void SLDOneWeightSum_B8_U8_Arm_32(const uint8_t* src, int32_t pitch, uint32_t weight, uint32_t* sums)
{
    oneWeight32<8, false>(src, pitch, weight, sums);
}

// Only size 8 has its own kernel here; size 4 takes the general loop with the same result.
void SLDOneWeightSum_U8_U32(const uint8_t* src, int32_t pitch, int32_t tile, uint32_t weight, uint32_t* sums)
{
    if (tile == 8)
        SLDOneWeightSum_B8_U8_Arm_32(src, pitch, weight, sums);
    else
        oneWeight32Any(src, pitch, tile, weight, sums, false);
}

// Takes any tile size in spite of the B8 in its name. Its sums carry the + 128 bias, so they must
// go to an I8 conversion, which takes it off again.
void SLDOneWeightSum_B8_I8_Arm_16(const uint8_t* src, int32_t pitch, int32_t tile, uint32_t weight, uint32_t* sums)
{
    if (tile == 8)
        oneWeight16<8, true>(src, pitch, weight, sums);
    else if (tile == 4)
        oneWeight16<4, true>(src, pitch, weight, sums);
    else
        oneWeight16Any(src, pitch, tile, weight, sums, true);
}

void SLDOneWeightSum_I8_I16(const uint8_t* src, int32_t pitch, int32_t tile, uint32_t weight, uint32_t* sums)
{
    SLDOneWeightSum_B8_I8_Arm_16(src, pitch, tile, weight, sums);
}

// The wide counterpart, with the same bias; it also picks the kernel by `tile`.
void SLDOneWeightSum_B8_I8_Arm_32(const uint8_t* src, int32_t pitch, int32_t tile, uint32_t weight, uint32_t* sums)
{
    if (tile == 8)
        oneWeight32<8, true>(src, pitch, weight, sums);
    else if (tile == 4)
        oneWeight32<4, true>(src, pitch, weight, sums);
    else
        oneWeight32Any(src, pitch, tile, weight, sums, true);
}

void SLDOneWeightSum_I8_I32(const uint8_t* src, int32_t pitch, int32_t tile, uint32_t weight, uint32_t* sums)
{
    SLDOneWeightSum_B8_I8_Arm_32(src, pitch, tile, weight, sums);
}

// ---------------------------------------------------------------- two weights

void SLDTwoWeightSum_B4_U8_Arm_16(const uint8_t* a, int32_t aPitch, uint32_t wa, const uint8_t* b, int32_t bPitch,
                                  uint32_t wb, uint32_t* sums)
{
    twoWeight16<4>(a, aPitch, wa, b, bPitch, wb, sums);
}

void SLDTwoWeightSum_B8_U8_Arm_16(const uint8_t* a, int32_t aPitch, uint32_t wa, const uint8_t* b, int32_t bPitch,
                                  uint32_t wb, uint32_t* sums)
{
    twoWeight16<8>(a, aPitch, wa, b, bPitch, wb, sums);
}

void SLDTwoWeightSum_U8_U16(const uint8_t* a, int32_t aPitch, uint32_t wa, const uint8_t* b, int32_t bPitch,
                            uint32_t wb, int32_t tile, uint32_t* sums)
{
    if (tile == 8) {
        SLDTwoWeightSum_B8_U8_Arm_16(a, aPitch, wa, b, bPitch, wb, sums);
    } else if (tile == 4) {
        SLDTwoWeightSum_B4_U8_Arm_16(a, aPitch, wa, b, bPitch, wb, sums);
    } else {
        // Sums are additive, so two single-weight passes equal the combined kernel.
        oneWeight16Any(a, aPitch, tile, wa, sums, false);
        oneWeight16Any(b, bPitch, tile, wb, sums, false);
    }
}

// ---------------------------------------------------------------- widening

void _WidenSum_U16(uint32_t* sums, int32_t n)
{
    // Sum k moves from word k / 2 to word k; going from the last to the first
    // never overwrites a half that is still to be read.
    for (int32_t k = n - 1; k >= 0; --k)
        sums[k] = lane16(sums, k);
}

// `n` counts sums, not words. The buffer must have room for n words although the packed sums
// filled only half of them.
void _WidenSum_I16(uint32_t* sums, int32_t n)
{
    // The signed kernels' sums are of sample + 128: widened like the others.
    _WidenSum_U16(sums, n);
}

// ---------------------------------------------------------------- sums to tile

void SLDImgFromSum_B4_U8_U16_Arm(const uint32_t* sums, uint32_t weightSum, const uint8_t* src, int32_t srcPitch,
                                 uint8_t* dst, int32_t dstPitch, int32_t keep)
{
    fromSumFixed<4, false, false>(sums, nonZero(weightSum), src, srcPitch, dst, dstPitch, keep);
}

void SLDImgFromSum_B8_U8_U16_Arm(const uint32_t* sums, uint32_t weightSum, const uint8_t* src, int32_t srcPitch,
                                 uint8_t* dst, int32_t dstPitch, int32_t keep)
{
    fromSumFixed<8, false, false>(sums, nonZero(weightSum), src, srcPitch, dst, dstPitch, keep);
}

// Sizes 4 and 8 use the reciprocal and other sizes the division, so equal sums can differ by one
// between tile sizes. A zero weightSum is accepted on each path.
void SLDImgFromSum_U8_U16(const uint32_t* sums, uint32_t weightSum, const uint8_t* src, int32_t srcPitch,
                          uint8_t* dst, int32_t dstPitch, int32_t tile, int32_t keep)
{
    if (tile == 8)
        SLDImgFromSum_B8_U8_U16_Arm(sums, weightSum, src, srcPitch, dst, dstPitch, keep);
    else if (tile == 4)
        SLDImgFromSum_B4_U8_U16_Arm(sums, weightSum, src, srcPitch, dst, dstPitch, keep);
    else
        fromSumExact(sums, false, nonZero(weightSum), src, srcPitch, dst, dstPitch, tile, keep, false);
}

void SLDImgFromSum_B8_U8_U32_Arm(const uint32_t* sums, uint32_t weightSum, const uint8_t* src, int32_t srcPitch,
                                 uint8_t* dst, int32_t dstPitch, int32_t keep)
{
    fromSumFixed<8, true, false>(sums, nonZero(weightSum), src, srcPitch, dst, dstPitch, keep);
}

void SLDImgFromSum_U8_U32(const uint32_t* sums, uint32_t weightSum, const uint8_t* src, int32_t srcPitch,
                          uint8_t* dst, int32_t dstPitch, int32_t tile, int32_t keep)
{
    // Size 4 goes straight to the template, as there is no named wide kernel for it.
    if (tile == 8)
        SLDImgFromSum_B8_U8_U32_Arm(sums, weightSum, src, srcPitch, dst, dstPitch, keep);
    else if (tile == 4)
        fromSumFixed<4, true, false>(sums, nonZero(weightSum), src, srcPitch, dst, dstPitch, keep);
    else
        fromSumExact(sums, true, nonZero(weightSum), src, srcPitch, dst, dstPitch, tile, keep, false);
}

void SLDImgFromSum_B8_I8_I16_Arm(const uint32_t* sums, uint32_t weightSum, const uint8_t* src, int32_t srcPitch,
                                 uint8_t* dst, int32_t dstPitch, int32_t tile, int32_t keep)
{
    // Replaced once here because all three branches divide by it.
    const uint32_t W = nonZero(weightSum);
    if (tile == 8)
        fromSumFixed<8, false, true>(sums, W, src, srcPitch, dst, dstPitch, keep);
    else if (tile == 4)
        fromSumFixed<4, false, true>(sums, W, src, srcPitch, dst, dstPitch, keep);
    else
        fromSumExact(sums, false, W, src, srcPitch, dst, dstPitch, tile, keep, true);
}

void SLDImgFromSum_I8_I16(const uint32_t* sums, uint32_t weightSum, const uint8_t* src, int32_t srcPitch,
                          uint8_t* dst, int32_t dstPitch, int32_t tile, int32_t keep)
{
    SLDImgFromSum_B8_I8_I16_Arm(sums, weightSum, src, srcPitch, dst, dstPitch, tile, keep);
}

void SLDImgFromSum_B8_I8_I32_Arm(const uint32_t* sums, uint32_t weightSum, const uint8_t* src, int32_t srcPitch,
                                 uint8_t* dst, int32_t dstPitch, int32_t keep)
{
    fromSumFixed<8, true, true>(sums, nonZero(weightSum), src, srcPitch, dst, dstPitch, keep);
}

// For sums from the signed 32-bit kernels, or signed 16-bit sums after widening; both hold sample
// + 128.
void SLDImgFromSum_I8_I32(const uint32_t* sums, uint32_t weightSum, const uint8_t* src, int32_t srcPitch,
                          uint8_t* dst, int32_t dstPitch, int32_t tile, int32_t keep)
{
    if (tile == 8)
        SLDImgFromSum_B8_I8_I32_Arm(sums, weightSum, src, srcPitch, dst, dstPitch, keep);
    else if (tile == 4)
        fromSumFixed<4, true, true>(sums, nonZero(weightSum), src, srcPitch, dst, dstPitch, keep);
    else
        fromSumExact(sums, true, nonZero(weightSum), src, srcPitch, dst, dstPitch, tile, keep, true);
}

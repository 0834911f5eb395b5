// The sample kernels of the non-local filter: the quarter distance, weighted
// sums of candidate blocks into 16- or 32-bit accumulators, their widening
// and the output blend (the window distance is the noise-reduction
// engine's, see FRFltBlock.h).
#include "face/skin/FRFltBlock.h"

#include "face/image/FRImg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

inline const uint8_t* rowOf(const uint8_t* p, int32_t pitch, int32_t y) { return p + static_cast<ptrdiff_t>(y) * pitch; }
inline uint8_t* rowOf(uint8_t* p, int32_t pitch, int32_t y) { return p + static_cast<ptrdiff_t>(y) * pitch; }

// At most 64 x 255: the square fits 32 bits.
inline uint32_t distanceOf(uint32_t sad) { return (sad * sad) >> 6; }

// Splits the 8 x 8 window by bit 2 of each coordinate: the sample at x = 5, y = 2 goes to q[0 * 2
// + 1] = q[1], the upper right quarter. Sample decides whether the bytes are read as signed, so
// the same bytes can give different sums for the two formats. One quarter reaches at most 16 x 255
// = 4080.
template <class Sample>
void quarterSads(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch, uint32_t q[4])
{
    q[0] = q[1] = q[2] = q[3] = 0;
    for (int32_t y = 0; y < 8; ++y) {
        const auto* ra = reinterpret_cast<const Sample*>(rowOf(a, aPitch, y));
        const auto* rb = reinterpret_cast<const Sample*>(rowOf(b, bPitch, y));
        for (int32_t x = 0; x < 8; ++x)
            q[(y >> 2) * 2 + (x >> 2)] += static_cast<uint32_t>(std::abs(int32_t(ra[x]) - int32_t(rb[x])));
    }
}

// Blocks of 8 and 4 take a loop of known length, which the compiler runs
// on whole rows at once.
template <class Acc, class Sample, int N>
void addWeightedN(Acc* sums, const uint8_t* a, int32_t pitch, Acc w)
{
    // The sums wrap silently in the 16-bit types, so the caller must bound the weights added into
    // one accumulator: 257 x 255 = 65535 just fits uint16_t and 256 x -128 = -32768 just fits
    // int16_t. Beyond that the sums have to be widened first.
    for (int32_t y = 0; y < N; ++y) {
        const auto* r = reinterpret_cast<const Sample*>(rowOf(a, pitch, y));
        Acc* s = sums + y * N;
        for (int32_t x = 0; x < N; ++x)
            s[x] = static_cast<Acc>(s[x] + w * static_cast<Acc>(r[x]));
    }
}

// Adds to what sums already holds, so the caller clears it before the first block. Accumulators
// are packed n to a row whatever the sample pitch, the layout blendFromSums reads back.
template <class Acc, class Sample>
void addWeighted(Acc* sums, const uint8_t* a, int32_t pitch, uint32_t w, int32_t n)
{
    if (n == 8)
        return addWeightedN<Acc, Sample, 8>(sums, a, pitch, static_cast<Acc>(w));
    if (n == 4)
        return addWeightedN<Acc, Sample, 4>(sums, a, pitch, static_cast<Acc>(w));
    for (int32_t y = 0; y < n; ++y) {
        const auto* r = reinterpret_cast<const Sample*>(rowOf(a, pitch, y));
        Acc* s = sums + y * n;
        for (int32_t x = 0; x < n; ++x)
            s[x] = static_cast<Acc>(s[x] + static_cast<Acc>(w) * static_cast<Acc>(r[x]));
    }
}

inline int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Example for unsigned samples: sum 500, total 3, original 100, alpha 64. The mean is (500 + 1) /
// 3 = 167, and (167 * 256 + (100 - 167) * 64 + 128) >> 8 = 150. Alpha 256 gives back the original
// exactly, alpha 0 the mean.
template <class Acc, class Sample>
void blendFromSums(const uint8_t* orig, int32_t origPitch, uint32_t total, int32_t alpha, int32_t n, uint8_t* out,
                   int32_t outPitch, const Acc* sums)
{
    constexpr bool isSigned = std::is_signed<Sample>::value;
    // A total of 0 would divide by zero; with 1 the sums themselves count as the mean. The signed
    // 64-bit type also keeps the division signed for negative sums, which an unsigned total would
    // not.
    const int64_t t = total ? total : 1;
    for (int32_t y = 0; y < n; ++y) {
        const auto* o = reinterpret_cast<const Sample*>(rowOf(orig, origPitch, y));
        auto* d = reinterpret_cast<Sample*>(rowOf(out, outPitch, y));
        for (int32_t x = 0; x < n; ++x) {
            const int64_t m = (static_cast<int64_t>(sums[y * n + x]) + t / 2) / t;
            // o[x] is read before d[x] is written, so orig and out may be the same block with the
            // same pitch.
            const int64_t v = (m * 256 + (o[x] - m) * alpha + 128) >> 8;
            d[x] = static_cast<Sample>(isSigned ? clampTo(static_cast<int32_t>(v), -128, 127)
                                                : clampTo(static_cast<int32_t>(v), 0, 255));
        }
    }
}

// The wide values take twice the bytes of the narrow ones at the same address, so both go through
// local arrays; widening directly from the front would overwrite sums not yet read. The buffer
// must have room for count wide values.
template <class Narrow, class Wide>
void widen(void* sums, int32_t count)
{
    // 64 is one 8 x 8 block, the size of the local arrays; entries past it stay narrow.
    count = std::clamp(count, 0, 64);
    Narrow narrow[64];
    Wide wide[64];
    std::memcpy(narrow, sums, sizeof(Narrow) * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        wide[i] = narrow[i];
    std::memcpy(sums, wide, sizeof(Wide) * static_cast<size_t>(count));
}

} // namespace

uint32_t FRQtrDiffAbsSum_B8(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch, uint32_t format)
{
    uint32_t q[4];
    switch (FRFmtSample(format)) {
    case FR_SAMPLE_U8: quarterSads<uint8_t>(a, aPitch, b, bPitch, q); break;
    case FR_SAMPLE_I8: quarterSads<int8_t>(a, aPitch, b, bPitch, q); break;
    // Returns before q is read, as no quarter was summed for this type.
    default: return 0;
    }
    const uint32_t hi = std::max({q[0], q[1], q[2], q[3]});
    const uint32_t lo = std::min({q[0], q[1], q[2], q[3]});
    // Rejects windows whose difference sits almost wholly in one quarter. With lo = 0 a single
    // differing sample is enough, while two identical windows (hi = 0) pass and give distance 0.
    if (32 * lo < hi)
        return 0x7FFFFFFFu;
    // The factor runs from 1/2 for equal quarters to just under 16. Example: quarters 10, 20, 30,
    // 40 give 100 * 100 >> 6 = 156, then 156 * 41 / 22 = 290.7, returned as 290.
    const float d = static_cast<float>(distanceOf(q[0] + q[1] + q[2] + q[3])) * static_cast<float>(hi + 1) /
                    static_cast<float>(2 * lo + 2);
    // Truncated; what does not fit a 32-bit integer reads as its minimum.
    if (!(d < 2147483648.0f))
        return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(d));
}

void FRTwoWeightSum_U8_U16(uint16_t* sums, const uint8_t* a, uint32_t wa, const uint8_t* b, uint32_t wb, int32_t pitch,
                           int32_t n)
{
    // Both weights count toward the 16-bit limit of the same accumulators.
    addWeighted<uint16_t, uint8_t>(sums, a, pitch, wa, n);
    addWeighted<uint16_t, uint8_t>(sums, b, pitch, wb, n);
}

void FROneWeightSum_U8_U16(uint16_t* sums, const uint8_t* a, int32_t pitch, uint32_t w, int32_t n)
{
    addWeighted<uint16_t, uint8_t>(sums, a, pitch, w, n);
}

void FROneWeightSum_U8_U32(uint32_t* sums, const uint8_t* a, int32_t pitch, uint32_t w, int32_t n)
{
    addWeighted<uint32_t, uint8_t>(sums, a, pitch, w, n);
}

void FROneWeightSum_I8_I16(int16_t* sums, const uint8_t* a, int32_t pitch, uint32_t w, int32_t n)
{
    addWeighted<int16_t, int8_t>(sums, a, pitch, w, n);
}

void FROneWeightSum_I8_I32(int32_t* sums, const uint8_t* a, int32_t pitch, uint32_t w, int32_t n)
{
    addWeighted<int32_t, int8_t>(sums, a, pitch, w, n);
}

void FRImgFromSum_U8_U16(const uint8_t* orig, int32_t origPitch, uint32_t total, int32_t alpha, int32_t n, uint8_t* out,
                         int32_t outPitch, const uint16_t* sums)
{
    blendFromSums<uint16_t, uint8_t>(orig, origPitch, total, alpha, n, out, outPitch, sums);
}

void FRImgFromSum_U8_U32(const uint8_t* orig, int32_t origPitch, uint32_t total, int32_t alpha, int32_t n, uint8_t* out,
                         int32_t outPitch, const uint32_t* sums)
{
    blendFromSums<uint32_t, uint8_t>(orig, origPitch, total, alpha, n, out, outPitch, sums);
}

void FRImgFromSum_I8_I16(const uint8_t* orig, int32_t origPitch, uint32_t total, int32_t alpha, int32_t n, uint8_t* out,
                         int32_t outPitch, const int16_t* sums)
{
    blendFromSums<int16_t, int8_t>(orig, origPitch, total, alpha, n, out, outPitch, sums);
}

void FRImgFromSum_I8_I32(const uint8_t* orig, int32_t origPitch, uint32_t total, int32_t alpha, int32_t n, uint8_t* out,
                         int32_t outPitch, const int32_t* sums)
{
    blendFromSums<int32_t, int8_t>(orig, origPitch, total, alpha, n, out, outPitch, sums);
}

void FRWidenSumU16(void* sums, int32_t count) { widen<uint16_t, uint32_t>(sums, count); }
void FRWidenSumI16(void* sums, int32_t count) { widen<int16_t, int32_t>(sums, count); }

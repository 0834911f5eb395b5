// The quarter-distance, shifted self-distance and MMSE kernels against
// brute-force references on random blocks.

#include "engines/denoise/SLDFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int32_t kPitch = 16;

// A 10 x 10 area (the 8 x 8 block with a one-sample ring) in a buffer of
// pitch 16, filled from a generator; `spread` limits the values around 128.
std::vector<uint8_t> randomArea(std::mt19937& rng, int32_t spread)
{
    std::vector<uint8_t> v(static_cast<size_t>(kPitch) * 10);
    std::uniform_int_distribution<int> d(128 - spread, 127 + spread);
    for (auto& s : v)
        s = static_cast<uint8_t>(d(rng));
    return v;
}

int32_t sample(const uint8_t* p, bool isSigned) { return isSigned ? static_cast<int8_t>(*p) : *p; }

int32_t refDistance(const uint8_t* a, const uint8_t* b, bool isSigned)
{
    int32_t s = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            s += std::abs(sample(a + y * kPitch + x, isSigned) - sample(b + y * kPitch + x, isSigned));
    return (s * s) >> 6;
}

// Reference quarter distance: `bytewise` chooses the INT32_MAX rule, else
// the divide-by-4 rule of the fixed-format forms.
int32_t refQuarter(const uint8_t* a, const uint8_t* b, bool isSigned, bool bytewise)
{
    int64_t q[4] = {0, 0, 0, 0};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            q[(y / 4) * 2 + x / 4] +=
                std::abs(sample(a + y * kPitch + x, isSigned) - sample(b + y * kPitch + x, isSigned));
    const int64_t t = q[0] + q[1] + q[2] + q[3];
    int64_t hi = *std::max_element(q, q + 4), lo = *std::min_element(q, q + 4);
    if (bytewise && 32 * lo < hi)
        return INT32_MAX;
    if (!bytewise && hi > 1024) {
        hi /= 4;
        lo /= 4;
    }
    const int64_t d = (t * t / 64) * (hi + 1) / (2 * lo + 2);
    return static_cast<int32_t>(std::min<int64_t>(d, INT32_MAX));
}

TEST(BlockDistance, EveryFormMatchesBruteForceOnAnyAlignment)
{
    using Fn = int32_t (*)(const uint8_t*, int32_t, const uint8_t*, int32_t);
    struct Form
    {
        const char* name;
        Fn fn;
        bool isSigned;
    };
    const Form forms[] = {{"B8_U8_Arm", SLDDiffAbsSum_B8_U8_Arm, false},
                          {"U8_C", SLDDiffAbsSum_U8_C, false},
                          {"B8_I8_Arm", SLDDiffAbsSum_B8_I8_Arm, true},
                          {"I8_C", SLDDiffAbsSum_I8_C, true}};
    std::mt19937 rng(13);
    for (int trial = 0; trial < 50; ++trial) {
        const auto a = randomArea(rng, trial % 2 ? 128 : 10);
        const auto b = randomArea(rng, 128);
        for (const int off : {0, 1, 3}) {   // word-aligned rows and not
            for (const Form& f : forms)
                EXPECT_EQ(f.fn(a.data() + off, kPitch, b.data() + 2 * off % 4, kPitch),
                          refDistance(a.data() + off, b.data() + 2 * off % 4, f.isSigned))
                    << f.name << " " << trial << " offset " << off;
        }
    }
}

TEST(QuarterDistance, MatchesBruteForceOnRandomBlocks)
{
    std::mt19937 rng(7);
    // Small spreads make near-equal quarters, large ones the rare outlier
    // quarter; a patched quarter forces both rules.
    for (int trial = 0; trial < 400; ++trial) {
        const int32_t spread = (trial % 4 == 0) ? 4 : (trial % 4 == 1 ? 40 : 128);
        auto a = randomArea(rng, spread);
        auto b = randomArea(rng, spread);
        if (trial % 5 == 0)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    b[y * kPitch + x] = a[y * kPitch + x];   // one quarter equal: min q = 0
        for (const bool isSigned : {false, true}) {
            const uint32_t fmt = isSigned ? SLD_SAMPLE_I8 : SLD_SAMPLE_U8;
            EXPECT_EQ(SLDQtrDiffAbsSum_B8(a.data(), kPitch, b.data(), kPitch, fmt),
                      refQuarter(a.data(), b.data(), isSigned, true))
                << trial << " signed " << isSigned;
            const int32_t word = isSigned ? SLDQtrDiffAbsSum_B8_I8_Arm(a.data(), kPitch, b.data(), kPitch)
                                          : SLDQtrDiffAbsSum_B8_U8_Arm(a.data(), kPitch, b.data(), kPitch);
            EXPECT_EQ(word, refQuarter(a.data(), b.data(), isSigned, false)) << trial << " signed " << isSigned;
        }
    }
}

TEST(QuarterDistance, EdgeValues)
{
    std::vector<uint8_t> a(static_cast<size_t>(kPitch) * 10, 100), b = a;
    EXPECT_EQ(SLDQtrDiffAbsSum_B8(a.data(), kPitch, b.data(), kPitch, SLD_SAMPLE_U8), 0);
    EXPECT_EQ(SLDQtrDiffAbsSum_B8(a.data(), kPitch, b.data(), kPitch, 0x20), 0) << "other formats give 0";
    // Every sample differs by 1: q = 16 each, T = 64: 64 x 17 / 34 = 32.
    for (auto& s : b)
        s = 101;
    EXPECT_EQ(SLDQtrDiffAbsSum_B8(a.data(), kPitch, b.data(), kPitch, SLD_SAMPLE_U8), 32);
    EXPECT_EQ(SLDQtrDiffAbsSum_B8_U8_Arm(a.data(), kPitch, b.data(), kPitch), 32);
    // One quarter alone differs: the bytewise form refuses the pair.
    b = a;
    b[0] = 200;
    EXPECT_EQ(SLDQtrDiffAbsSum_B8(a.data(), kPitch, b.data(), kPitch, SLD_SAMPLE_U8), INT32_MAX);
    EXPECT_EQ(SLDQtrDiffAbsSum_B8_U8_Arm(a.data(), kPitch, b.data(), kPitch), refQuarter(a.data(), b.data(), false, false));
    // Saturation: the largest possible distance does not wrap.
    std::vector<uint8_t> lo(static_cast<size_t>(kPitch) * 10, 0), hi(lo.size(), 255);
    EXPECT_EQ(SLDQtrDiffAbsSum_B8(lo.data(), kPitch, hi.data(), kPitch, SLD_SAMPLE_U8),
              refQuarter(lo.data(), hi.data(), false, true));
    EXPECT_GT(SLDQtrDiffAbsSum_B8(lo.data(), kPitch, hi.data(), kPitch, SLD_SAMPLE_U8), 0);
}

TEST(ShiftedSelfDistance, EveryDirectionMatchesBruteForce)
{
    using Fn = void (*)(const uint8_t*, int32_t, int32_t*, int32_t*);
    struct Case
    {
        const char* name;
        Fn fn;
        bool isSigned;
        int dx, dy;   // shift of the first result; the second is the opposite one
    };
    const Case cases[] = {
        {"V8_U8", SLDDiffAbsSum_V8_U8_Arm, false, 0, -1},   {"H8_U8", SLDDiffAbsSum_H8_U8_Arm, false, -1, 0},
        {"DL8_U8", SLDDiffAbsSum_DL8_U8_Arm, false, -1, 1}, {"DR8_U8", SLDDiffAbsSum_DR8_U8_Arm, false, 1, 1},
        {"V8_I8", SLDDiffAbsSum_V8_I8_Arm, true, 0, -1},    {"H8_I8", SLDDiffAbsSum_H8_I8_Arm, true, -1, 0},
        {"DL8_I8", SLDDiffAbsSum_DL8_I8_Arm, true, -1, 1},  {"DR8_I8", SLDDiffAbsSum_DR8_I8_Arm, true, 1, 1},
    };
    std::mt19937 rng(11);
    for (int trial = 0; trial < 100; ++trial) {
        auto area = randomArea(rng, trial % 2 ? 128 : 20);
        const uint8_t* p = area.data() + kPitch + 1;
        for (const Case& c : cases) {
            int32_t first = -1, second = -1;
            c.fn(p, kPitch, &first, &second);
            EXPECT_EQ(first, refDistance(p, p + c.dy * kPitch + c.dx, c.isSigned)) << c.name << " " << trial;
            EXPECT_EQ(second, refDistance(p, p - c.dy * kPitch - c.dx, c.isSigned)) << c.name << " " << trial;
        }
    }
    // Vertical stripes: no vertical difference, the largest horizontal one.
    std::vector<uint8_t> stripes(static_cast<size_t>(kPitch) * 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < kPitch; ++x)
            stripes[y * kPitch + x] = (x & 1) ? 10 : 20;
    int32_t v1, v2, h1, h2;
    SLDDiffAbsSum_V8_U8_Arm(stripes.data() + kPitch + 1, kPitch, &v1, &v2);
    SLDDiffAbsSum_H8_U8_Arm(stripes.data() + kPitch + 1, kPitch, &h1, &h2);
    EXPECT_EQ(v1, 0);
    EXPECT_EQ(v2, 0);
    EXPECT_EQ(h1, (640 * 640) >> 6);
    EXPECT_EQ(h2, (640 * 640) >> 6);
}

// dst = src + round((ref - src) f / 2^17), f = b 2^17 / a within [0, 2^17].
std::vector<uint8_t> refMMSE(const std::vector<uint8_t>& src, const std::vector<uint8_t>& ref, int32_t a, int32_t b,
                             bool isSigned)
{
    int64_t f = a > 0 ? (static_cast<int64_t>(b) << 17) / a : (1 << 17);
    f = std::clamp<int64_t>(f, 0, 1 << 17);
    std::vector<uint8_t> out = src;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int i = y * kPitch + x;
            const int64_t s = sample(&src[i], isSigned);
            const int64_t num = (sample(&ref[i], isSigned) - s) * f;
            // Round half up, by floor division.
            int64_t q = (num + (1 << 16));
            q = q >= 0 ? q / (1 << 17) : -((-q + (1 << 17) - 1) / (1 << 17));
            const int64_t v = s + q;
            out[i] = isSigned ? static_cast<uint8_t>(static_cast<int8_t>(std::clamp<int64_t>(v, -128, 127)))
                              : static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
        }
    return out;
}

TEST(MMSE, FactorRulesAndBruteForce)
{
    using Fn = void (*)(uint8_t*, int32_t, const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t, int32_t);
    struct Kernel
    {
        const char* name;
        Fn fn;
        bool isSigned;
    };
    const Kernel kernels[] = {{"U8", SLDMMSE_B8_U8_Arm, false}, {"I8", SLDMMSE_B8_I8_Arm, true}};
    // (a, b) and what writing in place must give: 'k' keep the block,
    // 'r' the reference, 'm' the brute-force move.
    struct Factor
    {
        int32_t a, b;
        char inPlace;
    };
    const Factor factors[] = {
        {1 << 17, 1023, 'k'},   // f = 1,023
        {1 << 17, 1024, 'm'},   // f = 1,024: the smallest factor that moves
        {1000, 1, 'k'},         // f = 131
        {1000, 0, 'k'},         // f = 0
        {1 << 17, 65536, 'm'},  // half way
        {1 << 17, 128000, 'm'}, // f = 128,000 still moves by rounding
        {1 << 17, 128001, 'r'}, // f = 128,001
        {100, 100, 'r'},        // f = 2^17
        {100, 500, 'r'},        // b > a is held at 2^17
        {0, 5, 'r'},            // no variance to compare with
    };
    std::mt19937 rng(3);
    for (const Kernel& k : kernels) {
        for (const Factor& fc : factors) {
            for (int trial = 0; trial < 20; ++trial) {
                const auto src = randomArea(rng, 128);
                const auto ref = randomArea(rng, 128);
                const auto moved = refMMSE(src, ref, fc.a, fc.b, k.isSigned);
                // Out of place: always the brute-force move; the rest of the
                // destination is not written.
                std::vector<uint8_t> dst(src.size(), 0xEE);
                k.fn(dst.data(), kPitch, src.data(), kPitch, ref.data(), kPitch, fc.a, fc.b);
                for (int y = 0; y < 10; ++y)
                    for (int x = 0; x < kPitch; ++x) {
                        const int i = y * kPitch + x;
                        ASSERT_EQ(dst[i], (y < 8 && x < 8) ? moved[i] : 0xEE)
                            << k.name << " a " << fc.a << " b " << fc.b << " at " << x << "," << y;
                    }
                // In place.
                std::vector<uint8_t> blk = src;
                k.fn(blk.data(), kPitch, blk.data(), kPitch, ref.data(), kPitch, fc.a, fc.b);
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        const int i = y * kPitch + x;
                        const uint8_t want = fc.inPlace == 'k' ? src[i] : (fc.inPlace == 'r' ? ref[i] : moved[i]);
                        ASSERT_EQ(blk[i], want) << k.name << " in place a " << fc.a << " b " << fc.b << " at " << x
                                                << "," << y;
                    }
            }
        }
    }
}

} // namespace

// The fixed-point helpers against exact 128-bit arithmetic and integer roots.

#include "face/reshape/FPFixed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

typedef __int128 i128;

i128 absq(i128 v) { return v < 0 ? -v : v; }

// floor(sqrt(v)) by bisection on exact 128-bit squares.
uint64_t isqrtExact(uint64_t v)
{
    uint64_t lo = 0, hi = 1ull << 32;
    while (hi - lo > 1) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (i128(mid) * mid <= i128(v))
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

std::vector<int32_t> operands(uint32_t seed, int count)
{
    std::mt19937 g(seed);
    std::vector<int32_t> v = {1, -1, 2, -2, 3, 7, 8, 9, 15, 16, 17, 255, 256, 65535, 65536, -65536,
                              65537, (1 << 24) - 1, 1 << 24, -(1 << 24), (1 << 24) + 1, 0x3FFFFFFF,
                              0x40000000, 0x7FFFFFFF, -0x7FFFFFFF, INT32_MIN};
    for (int k = 0; k < count; ++k) {
        int32_t x = int32_t(g());
        x >>= int(g() % 31);   // spread over every magnitude
        if (x)
            v.push_back(x);
    }
    return v;
}

} // namespace

TEST(FPFixed, SeedTableIsItsRule)
{
    const int32_t expected[8] = {16384, 14563, 13107, 11915, 10922, 10082, 9362, 8738};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(_rcp_tab[i], expected[i]);
        EXPECT_EQ(_rcp_tab[i], int32_t((1 << 17) / (8 + i)));
    }
}

TEST(FPFixed, StatedValues)
{
    EXPECT_EQ(FPInverse(65536), 16384);
    EXPECT_EQ(FPInverse(-65536), -16384);
    EXPECT_EQ(FPInverse(1), 1 << 30);
    EXPECT_EQ(FPInverse(0), 0x7FFFFFFF);
    EXPECT_EQ(FPDivide(3 << 16, 4 << 16), 24576);
    EXPECT_EQ(FPDivide(50 << 16, 0x320000), 32700);
    EXPECT_EQ(FPLENTH(3 << 15, 4 << 15), 5 << 15);
    EXPECT_EQ(FPLENTH(1, 0), 0);
    EXPECT_EQ(FPLENTH(0, 0), 0);
    EXPECT_EQ(FPSQRT(4), 65536);
}

// The reciprocal as a real number, r / 2^30, lies within 2^-16 of 1 / x; and
// relative to 2^30 / x within what two Newton steps from a seed within 1/9
// leave ((1/9)^4 < 2^-12), plus one unit of truncation per step.
TEST(FPFixed, InverseAgainstExactReciprocal)
{
    for (int32_t x : operands(47, 400000)) {
        const int32_t r = FPInverse(x);
        const i128 exactNum = i128(1) << 30;   // exact value exactNum / x
        // |r - 2^30/x| * |x| = |r*x - 2^30|
        const i128 errTimesX = absq(i128(r) * x - exactNum);
        // absolute, on the real value: |r/2^30 - 1/x| <= 2^-16  <=>  errTimesX <= 2^14 |x|
        ASSERT_LE(errTimesX, (i128(1) << 14) * absq(x)) << x;
        // relative: errTimesX <= 2^30 * 2^-12 + 2|x|
        ASSERT_LE(errTimesX, (i128(1) << 18) + 2 * absq(x)) << x;
        if (r != 0) {
            ASSERT_EQ(r < 0, x < 0) << x;
        }
    }
}

// The quotient against a * 2^15 / b in 128 bits, for operands whose quotient
// fits 32 bits. The bound: the reciprocal's relative error, one unit of the
// reciprocal scaled by |a| / 2^15, the operand reduction by 256 above 2^24
// (a relative 2^-16 of b, plus one unit of a >> 8), and truncation.
TEST(FPFixed, DivideAgainstExactQuotient)
{
    const std::vector<int32_t> as = operands(4701, 700);
    const std::vector<int32_t> bs = operands(4702, 700);
    int checked = 0;
    for (int32_t a : as) {
        for (int32_t b : bs) {
            const i128 num = i128(a) * 32768;
            const i128 exact = num / b;   // truncated; the bound absorbs it
            if (absq(exact) >= (i128(1) << 31) - (i128(1) << 20))
                continue;
            const bool reduced = !(b >= -(1 << 24) && b < (1 << 24));
            const i128 aUsed = reduced ? absq(i128(a >> 8)) : absq(a);
            i128 bound = absq(exact) / 4096 + aUsed / 32768 + 3;
            if (reduced)
                bound += absq(exact) / 32768 + 2;
            const int32_t q = FPDivide(a, b);
            ASSERT_LE(absq(i128(q) - exact), bound) << a << " / " << b;
            ++checked;
        }
    }
    EXPECT_GT(checked, 200000);
}

TEST(FPFixed, LengthIsTwiceTheRootOfAQuarter)
{
    std::mt19937 g(471);
    std::vector<std::pair<int32_t, int32_t>> cases = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {3, 0},
        {-3, 4}, {INT32_MIN, 0}, {INT32_MIN, INT32_MIN}, {0x7FFFFFFF, 0x7FFFFFFF}, {0x7FFFFFFF, 0},
        {0x7FFFFFFF, 1}};
    for (int k = 0; k < 300000; ++k)
        cases.push_back({int32_t(g()) >> int(g() % 31), int32_t(g()) >> int(g() % 31)});
    for (auto [a, b] : cases) {
        const i128 s = i128(a) * a + i128(b) * b;
        const int32_t got = FPLENTH(a, b);
        if (s >= (i128(1) << 62)) {
            ASSERT_EQ(got, 0x7FFFFFFF) << a << "," << b;
            continue;
        }
        ASSERT_EQ(uint64_t(got), 2 * isqrtExact(uint64_t(s / 4))) << a << "," << b;
    }
    // The refusal starts exactly at 2^62.
    EXPECT_EQ(FPLENTH(INT32_MIN, 0), 0x7FFFFFFF);   // 2^62
    EXPECT_NE(FPLENTH(0x7FFFFFFF, 0), 0x7FFFFFFF);  // (2^31 - 1)^2 < 2^62
}

TEST(FPFixed, SquareRootInQ15)
{
    std::mt19937 g(472);
    std::vector<int32_t> xs = {0, 1, 2, 3, 4, 0x3FFFFFFF, 0x40000000, 0x7FFFFFFF, -1, INT32_MIN};
    for (int k = 0; k < 300000; ++k)
        xs.push_back(int32_t(g()) >> int(g() % 31));
    for (int32_t x : xs) {
        const int32_t got = FPSQRT(x);
        if (x < 0 || x > 0x3FFFFFFF) {
            ASSERT_EQ(got, 0x7FFFFFFF) << x;
            continue;
        }
        ASSERT_EQ(uint64_t(got), isqrtExact(uint64_t(x) << 30)) << x;
    }
}

// The makeup engine's numeric layer against libm in double precision, brute
// force and the examples its callers rely on.

#include "face/image/FRMath.h"
#include "face/makeup/AFMMath.h"
#include "face/makeup/AFMTables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Measures the makeup engine's fast square root, trigonometric, logarithm, exponential and power
// functions against libm in double precision. The lookup tables are checked by their own rules,
// and several function tests then expect exact table values, so a table change shows in both
// places. Sweeps usually keep the worst error seen and compare it with a bound once the loop ends,
// while exact equalities pin the rounding, the tie rule and the answers for infinities and NaN.
// The random generator is checked against the same steps written in 64-bit arithmetic.
constexpr double kPiD = 3.14159265358979323846;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

double radiansOf(double degrees) { return degrees * kPiD / 180.0; }

} // namespace

TEST(AfmTables, HoldTheirRulesToTheirPrecision)
{
    // Entries are a quarter of a degree apart, since i * pi / 720 is i / 4 degrees, so 0 to 360
    // covers one quadrant.
    for (int i = 0; i <= 360; ++i) {
        EXPECT_EQ(g_wSin1024[i], static_cast<int>(std::floor(1024.0 * std::sin(i * kPiD / 720.0)))) << i;
        EXPECT_EQ(g_wCOS1024[i], static_cast<int>(std::floor(1024.0 * std::cos(i * kPiD / 720.0)))) << i;
        // The image layer computes its cosine table by series in long double.
        EXPECT_EQ(g_wCOS1024[i], g_FS_wCOS1024[i]) << i;
    }
    // Flooring makes this 511 and not 512: in double precision sin(30 degrees) comes out just
    // below 0.5. The cosine of 60 degrees comes out just above it and gives 512.
    EXPECT_EQ(g_wSin1024[120], 511);
    EXPECT_EQ(g_wCOS1024[240], 512);
    for (int i = 0; i <= 4096; ++i) {
        // The tolerance is half a unit of the sixth decimal, with a trace of slack for binary
        // rounding.
        EXPECT_NEAR(g_pLOG[i], std::log1p(i / 4096.0), 5.0000001e-7) << i;
        EXPECT_NEAR(g_pExpTable[i], std::exp(i / 4096.0), 5.0000001e-7) << i;
    }
    // This table refines a single step of g_pLOG: 4194304 is 4096 * 1024, so its 1024 steps span
    // 1/4096. The exponential pair below works the same way with 256 steps.
    for (int j = 0; j <= 1024; ++j)
        EXPECT_NEAR(g_pErrLog[j], std::log1p(j / 4194304.0), 5.0000001e-7) << j;
    for (int j = 0; j <= 256; ++j)
        EXPECT_NEAR(g_pErrExp[j], std::exp(j / 1048576.0), 5.0000001e-7) << j;
    for (int k = 0; k <= 88; ++k) {
        // The entries are doubles but hold values that a float represents exactly. The relative
        // tolerance of 6e-8 on the next line is about half a unit in a float's last place.
        EXPECT_EQ(g_pEXPPowTable[k], static_cast<double>(static_cast<float>(g_pEXPPowTable[k]))) << k;
        EXPECT_NEAR(g_pEXPPowTable[k] / std::exp(static_cast<double>(k)), 1.0, 6e-8) << k;
    }
    EXPECT_EQ(g_pEXPPowTable[89], 0.0);
}

TEST(AfmLsqrt, IsTheFloorOfTheRootOnSquaresTheirNeighboursAndRandomWords)
{
    EXPECT_EQ(afmLSQRT(0), 0u);
    EXPECT_EQ(afmLSQRT(15), 3u);
    EXPECT_EQ(afmLSQRT(16), 4u);
    EXPECT_EQ(afmLSQRT(4294967295u), 65535u);
    for (uint32_t n = 1; n <= 65535; ++n) {
        // The largest case still fits 32 bits: 65535 squared plus 2 * 65535 is exactly 4294967295.
        // The four checks bracket the points where the floor of the root changes.
        const uint32_t sq = n * n;
        ASSERT_EQ(afmLSQRT(sq), n);
        ASSERT_EQ(afmLSQRT(sq - 1), n - 1);
        ASSERT_EQ(afmLSQRT(sq + 1), n);
        ASSERT_EQ(afmLSQRT(sq + 2 * n), n);   // (n + 1)^2 - 1
    }
    std::mt19937 rng(40);
    for (int i = 0; i < 2000000; ++i) {
        const uint32_t a = rng();
        // A double represents 32-bit integers exactly, so the floored double root is a sound
        // reference here.
        ASSERT_EQ(afmLSQRT(a), static_cast<uint32_t>(std::floor(std::sqrt(static_cast<double>(a))))) << a;
    }
}

TEST(AfmFsqrt, IsZeroBelowTheThresholdAndSinglePreciseAbove)
{
    // Inputs below 1e-6, negative ones included, answer exactly 0, so callers get no NaN from a
    // slightly negative sum. A NaN input still comes back as NaN.
    for (float x : {-1e30f, -1.0f, -1e-7f, -0.0f, 0.0f, 1e-30f, 9.9e-7f})
        EXPECT_EQ(afmFSQRT(x), 0.0f) << x;
    EXPECT_EQ(afmFSQRT(-kInf), 0.0f);
    EXPECT_EQ(afmFSQRT(kInf), kInf);
    EXPECT_TRUE(std::isnan(afmFSQRT(kNaN)));
    EXPECT_EQ(afmFSQRT(4.0f), 2.0f);
    double worst = 0;
    // Every 97th float from 1e-6 up to 1e38.
    uint32_t bits;
    const float start = std::nextafter(1e-6f, 1.0f);   // 1e-6f itself lies below 1e-6
    // For positive floats, consecutive bit patterns are consecutive values. Stepping the integer
    // therefore samples each power of two equally densely, which a fixed step in x would not.
    std::memcpy(&bits, &start, sizeof bits);
    for (; bits < 0x7E967699u; bits += 97) {
        float x;
        std::memcpy(&x, &bits, sizeof x);
        const double ref = std::sqrt(static_cast<double>(x));
        worst = std::max(worst, std::fabs(afmFSQRT(x) - ref) / ref);
    }
    EXPECT_LT(worst, 2.5e-7);
}

TEST(AfmFsin, GivesTheExactPointsTheTableAndStaysWithinItsBound)
{
    const float pi = 3.1415927f;
    EXPECT_EQ(afmFSIN(pi / 2), 1.0f);
    EXPECT_EQ(afmFSIN(pi), 0.0f);
    EXPECT_EQ(afmFSIN(3 * pi / 2), -1.0f);
    EXPECT_EQ(afmFSIN(0.0f), 0.0f);
    // This is 511 / 1024, entry 120 of the sine table, and not 0.5. The negative angle must give
    // the same entry with its sign turned.
    EXPECT_EQ(afmFSIN(pi / 6), 0.4990234375f);
    EXPECT_EQ(afmFSIN(-pi / 6), -0.4990234375f);
    EXPECT_EQ(afmFSIN(pi / 6 + 2 * pi), 0.4990234375f);   // whole turns first
    // Results are whole table entries over 1024 with no interpolation, so scaling by 1024 leaves
    // no fraction.
    for (float x : {0.1f, 1.0f, 2.5f, 4.0f, 6.0f})
        EXPECT_EQ(std::fmod(afmFSIN(x) * 1024.0f, 1.0f), 0.0f) << x;
    double worst = 0;
    for (int k = -400000; k <= 400000; ++k) {
        const float x = k * 1e-4f;
        worst = std::max(worst, std::fabs(afmFSIN(x) - std::sin(static_cast<double>(x))));
    }
    // Half a quarter-degree step is 0.00218 radians and one table unit is 0.00098, together
    // 0.00316, which the bound just covers.
    EXPECT_LE(worst, 0.0032);
}

TEST(AfmFsin, AnswersAtOnceForHugeAndNonFiniteAngles)
{
    const auto t0 = std::chrono::steady_clock::now();
    // At this size a float no longer resolves a single turn, so only the range of the result is
    // checked. The time limit below rules out a reduction that takes off one turn at a time.
    for (float x : {1e10f, -1e10f, 6e8f, 1e20f, -1.8e36f, 1.8e36f}) {
        const float s = afmFSIN(x), c = afmFCOS(x);
        EXPECT_TRUE(s >= -1.0f && s <= 1.0f) << x;
        EXPECT_TRUE(c >= -1.0f && c <= 1.0f) << x;
    }
    // 2^40 degrees is a whole number of turns: the reduction is exact.
    EXPECT_EQ(afmFSIN(static_cast<float>(std::ldexp(1.0, 40) * 3.1415927f / 180.0f)),
              afmFSIN(static_cast<float>(std::ldexp(1.0, 40)) * 3.1415927f / 180.0f));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 1.0);
    // 3e38 radians is about 1.7e40 degrees, beyond the float range, so it answers NaN as an
    // infinity does.
    for (float x : {kInf, -kInf, kNaN, 3e38f, -3e38f}) {
        EXPECT_TRUE(std::isnan(afmFSIN(x))) << x;
        EXPECT_TRUE(std::isnan(afmFCOS(x))) << x;
    }
}

TEST(AfmFcos, StaysWithinItsBoundsAndTakesItsSignFromTheReducedAngle)
{
    double far = 0, near = 0;
    for (int k = -2 * 360 * 40; k <= 2 * 360 * 40; ++k) {   // -720..720 degrees in 1/40 steps
        const double deg = k / 40.0;
        const float x = static_cast<float>(radiansOf(deg));
        const double err = std::fabs(afmFCOS(x) - std::cos(static_cast<double>(x)));
        // Errors are sorted by distance from an odd multiple of 90 degrees, where a looser bound
        // applies. For -268 degrees, 268 mod 180 is 88, which is 2 away from 90, so the error goes
        // to near.
        double& w = std::fabs(std::fmod(std::fabs(deg), 180.0) - 90.0) <= 5.0 ? near : far;
        w = std::max(w, err);
    }
    EXPECT_LE(far, 0.011);
    EXPECT_LE(near, 0.062);
    // From 90 up to 91 degrees the value stays non-negative.
    for (double deg = 90.0; deg < 91.0; deg += 0.05)
        EXPECT_GE(afmFCOS(static_cast<float>(radiansOf(deg))), 0.0f) << deg;
    // Below -90 degrees the sign is the cosine's.
    EXPECT_LT(afmFCOS(-3.1415927f), -0.99f);
    // The true cosines are -0.5 here and +0.5 at -300 degrees. Limits of 0.4 test the sign and
    // rough size without depending on the exact table entry.
    EXPECT_LT(afmFCOS(static_cast<float>(radiansOf(-120))), -0.4f);
    EXPECT_GT(afmFCOS(static_cast<float>(radiansOf(-300))), 0.4f);
    EXPECT_EQ(afmFCOS(0.0f), 1.0f);
}

TEST(AfmFacos, MatchesItsExamplesAndBounds)
{
    const float pi = 3.1415927f;
    // 0.5 * 1024 = 512 is entry 240 of the cosine table, and 240 quarter degrees are 60 degrees.
    EXPECT_EQ(afmFACOS(0.5f), 240 * 0.25f * pi / 180.0f);
    EXPECT_NEAR(afmFACOS(0.5f), kPiD / 3, 1e-6);
    EXPECT_EQ(afmFACOS(-1.0f), 180.0f * pi / 180.0f);
    EXPECT_EQ(afmFACOS(1.0f), 0.0f);
    EXPECT_EQ(afmFACOS(0.0f), 1.5664331f);
    // The search ends at entry 359, so the arc cosine of 0 is 89.75 degrees instead of 90. The arc
    // tangent of infinity, tested further down, inherits this value.
    EXPECT_EQ(afmFACOS(0.0f), 89.75f * pi / 180.0f);
    // Arguments outside -1 to 1 are clamped to the nearer end, giving 0 above and 180 degrees
    // below.
    EXPECT_EQ(afmFACOS(2.0f), 0.0f);
    EXPECT_EQ(afmFACOS(-kInf), afmFACOS(-1.0f));
    EXPECT_TRUE(std::isnan(afmFACOS(kNaN)));
    double inner = 0, outer = 0;
    for (int k = -100000; k <= 100000; ++k) {
        const float x = k * 1e-5f;
        const double err = std::fabs(afmFACOS(x) - std::acos(static_cast<double>(x)));
        double& w = std::fabs(x) <= 0.9f ? inner : outer;
        w = std::max(w, err);
        // Quarter-degree steps.
        const double q = afmFACOS(x) * 180.0 / pi * 4.0;
        ASSERT_NEAR(q, std::round(q), 1e-3) << x;
    }
    EXPECT_LE(inner, 0.005);
    // Near 1 the bisection stops at the first of the ten entries 1023 that it
    // meets (1.25 degrees for x = 0.99854, 3.1 degrees true): 0.0323 at most.
    EXPECT_LE(outer, 0.0323);
}

TEST(AfmFacos, PicksTheNearestEntryAndKeepsTheSmallerAngleOnATie)
{
    // Where the table falls strictly (from entry 40 on), the bisection must
    // land on the nearest entry by a plain scan; ties keep the smaller index.
    int ties = 0;
    for (int v = 0; v <= g_wCOS1024[40]; ++v) {
        // Entry 359 holds 4, so values from 0 to 4 match nothing in the scan and keep this
        // default.
        int index = 359;
        for (int i = 40; i < 359; ++i) {
            if (g_wCOS1024[i] == v) {
                index = i;
                break;
            }
            if (g_wCOS1024[i] > v && g_wCOS1024[i + 1] < v) {
                const int above = g_wCOS1024[i] - v, below = v - g_wCOS1024[i + 1];
                // Entries 358 and 359 hold 8 and 4, so v = 6 is a tie with both distances 2. The
                // comparison on the next line is strict, which keeps 358, or 89.5 degrees.
                ties += above == below;
                index = above > below ? i + 1 : i;
                break;
            }
        }
        const float x = static_cast<float>(v) / 1024.0f;
        ASSERT_EQ(afmFACOS(x), index * 0.25f * 3.1415927f / 180.0f) << v;
        if (v > 0) { // -0 is not below 0
            // Negative arguments mirror the positive answer about 90 degrees: v = 6 gives 89.5
            // degrees, and its negative gives 90.5.
            ASSERT_EQ(afmFACOS(-x), (180.0f - index * 0.25f) * 3.1415927f / 180.0f) << v;
        }
    }
    // Makes sure the scan really met ties; without them the tie rule above would pass untested.
    EXPECT_GT(ties, 50);
}

TEST(AfmFatan, MatchesItsBoundsAndIsOdd)
{
    double small = 0, large = 0;
    for (int k = -200000; k <= 200000; ++k) {
        const float x = k * 2.5e-4f;   // -50..50
        const double err = std::fabs(afmFATAN(x) - std::atan(static_cast<double>(x)));
        double& w = std::fabs(x) > 0.2f ? large : small;
        w = std::max(w, err);
        ASSERT_EQ(afmFATAN(-x), -afmFATAN(x)) << x;
    }
    // The square of 1e30 does not fit a float, so these values check that the result stays near a
    // quarter turn even when x * x would overflow.
    for (float x : {1e3f, 1e6f, 1e19f, 1e30f})
        large = std::max(large, std::fabs(afmFATAN(x) - std::atan(static_cast<double>(x))));
    EXPECT_LE(small, 0.033);
    EXPECT_LE(large, 0.006);
    EXPECT_EQ(afmFATAN(kInf), afmFACOS(0.0f));
    EXPECT_EQ(afmFATAN(-kInf), -afmFACOS(0.0f));
    EXPECT_TRUE(std::isnan(afmFATAN(kNaN)));
}

TEST(AfmLlog, IsZeroBelowTwoAndWithinItsBoundUpTo2Pow30)
{
    for (int64_t a : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{-5}, std::numeric_limits<int64_t>::min()})
        EXPECT_EQ(afmLLOG(a), 0.0f) << a;
    // 8192 is 2^13 but is expected as 12 powers of two plus the table's last entry, ln 2. The
    // scaled value may thus reach 2 exactly, and the table needs its entry 4096.
    EXPECT_EQ(afmLLOG(8192), static_cast<float>(12 * 0.693147 + g_pLOG[4096]));
    double worst = 0;
    for (int64_t a = 2; a < 2000000; ++a)
        worst = std::max(worst, std::fabs(afmLLOG(a) - std::log(static_cast<double>(a))));
    std::mt19937_64 rng(7);
    for (int i = 0; i < 1000000; ++i) {
        const int64_t a = 2 + static_cast<int64_t>(rng() % ((int64_t{1} << 30) - 1));
        worst = std::max(worst, std::fabs(afmLLOG(a) - std::log(static_cast<double>(a))));
    }
    // Powers of two and their neighbours are where the scaling changes its shift. The range test
    // drops 1 and 2^30 + 1, which lie outside the promised domain.
    for (int n = 1; n <= 30; ++n)
        for (int64_t d : {-1, 0, 1}) {
            const int64_t a = (int64_t{1} << n) + d;
            if (a >= 2 && a <= (int64_t{1} << 30))
                worst = std::max(worst, std::fabs(afmLLOG(a) - std::log(static_cast<double>(a))));
        }
    EXPECT_LE(worst, 0.00025);
    // Beyond the range the same scaling still gives the logarithm.
    EXPECT_NEAR(afmLLOG(std::numeric_limits<int64_t>::max()), std::log(9.223372036854775807e18), 3e-4);
}

TEST(AfmFlog, IsWithinItsBoundOverItsDomainAndGuardsTheRest)
{
    double worst = 0;
    uint32_t bits;
    const float lo = std::ldexp(1.0f, -30);
    std::memcpy(&bits, &lo, sizeof bits);
    const float hiF = std::ldexp(1.0f, 30);
    for (;; bits += 13) {
        float x;
        std::memcpy(&x, &bits, sizeof x);
        if (x > hiF)
            break;
        const double ref = std::log(static_cast<double>(x));
        // Beside the table's own error, ln 2 is taken as 0.693147, 1.8e-7
        // short per power of two.
        const double allowed = 3e-6 + std::fabs(ref) / 0.693147 * 1.81e-7;
        // The error is stored as a share of an allowance that grows with the size of the
        // logarithm. At x = 2^30 that is 3e-6 + 30 * 1.81e-7, about 8.4e-6, so a worst share of 1
        // means the bound is just met.
        worst = std::max(worst, std::fabs(afmFLOG(x) - ref) / allowed);
    }
    EXPECT_LE(worst, 1.0);
    EXPECT_EQ(afmFLOG(1.0f), 0.0f);
    EXPECT_EQ(afmFLOG(0.0f), -kInf);
    EXPECT_EQ(afmFLOG(kInf), kInf);
    for (float x : {-1.0f, -1e-30f, -kInf, kNaN})
        EXPECT_TRUE(std::isnan(afmFLOG(x))) << x;
    // Outside the domain, positive finite values still end and stay close.
    for (float x : {1e-40f, 1e-38f, 1e38f, 3.4e38f})
        EXPECT_NEAR(afmFLOG(x), std::log(static_cast<double>(x)), 3e-5) << x;
}

TEST(AfmFexp, IsRelativelyWithinItsBoundAndGuardsBothEnds)
{
    double worst = 0;
    // The sweep ends at 88.7 because a float's largest value is near e^88.72; beyond that there is
    // no finite result to compare with.
    for (int k = -880000; k <= 887000; ++k) {
        const float x = k * 1e-4f;
        const double ref = std::exp(static_cast<double>(x));
        worst = std::max(worst, std::fabs(afmFEXP(x) - ref) / ref);
    }
    EXPECT_LE(worst, 2e-6);
    // The true value, about 2e-39, would still be a denormal float, but the function answers 0
    // from here down. At -88 it must equal the reciprocal of the positive case exactly.
    EXPECT_EQ(afmFEXP(-89.0f), 0.0f);
    EXPECT_EQ(afmFEXP(-88.0f), 1.0f / afmFEXP(88.0f));
    EXPECT_EQ(afmFEXP(0.0f), 1.0f);
    EXPECT_EQ(afmFEXP(88.9f), kInf);   // past the float range already
    for (float x : {89.0f, 90.0f, 1000.0f, kInf})
        EXPECT_EQ(afmFEXP(x), kInf) << x;
    EXPECT_EQ(afmFEXP(-kInf), 0.0f);
    EXPECT_TRUE(std::isnan(afmFEXP(kNaN)));
}

TEST(AfmFpow, MatchesItsExamplesLibmAndSquaresLargeIntegerPowers)
{
    // Zero to the power zero is 0 here, where the C library's pow returns 1.
    EXPECT_EQ(afmFPOW(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(afmFPOW(5.0f, 0.0f), 1.0f);
    // A negative base has its exponent cut toward zero: 2.7 acts as 2 and gives 4, 0.5 acts as 0
    // and gives 1, and 3.9 acts as 3 and gives -8.
    EXPECT_EQ(afmFPOW(-2.0f, 2.7f), 4.0f);
    EXPECT_EQ(afmFPOW(-2.0f, 0.5f), 1.0f);
    EXPECT_EQ(afmFPOW(-2.0f, -2.0f), 0.25f);
    EXPECT_EQ(afmFPOW(-2.0f, 3.9f), -8.0f);
    EXPECT_EQ(afmFPOW(-2.0f, -3.0f), -0.125f);
    for (float a : {0.01f, 0.5f, 1.5f, 2.0f, 10.0f, 1000.0f})
        for (float b : {-3.0f, -0.5f, 0.25f, 1.0f, 2.5f, 7.0f}) {
            const double ref = std::pow(static_cast<double>(a), static_cast<double>(b));
            EXPECT_NEAR(afmFPOW(a, b) / ref, 1.0, 3e-5) << a << "^" << b;
        }
    EXPECT_NEAR(afmFPOW(-1.01f, 4001.0f) / -std::pow(1.01, 4001.0), 1.0, 1e-4);
    const auto t0 = std::chrono::steady_clock::now();
    // Exponents this large are even as floats, so the sign is positive. The time limit below
    // excludes multiplying once per unit of the exponent, which is why repeated squaring is
    // needed.
    EXPECT_EQ(afmFPOW(-1.0f, 9.2e18f), 1.0f);
    EXPECT_EQ(afmFPOW(-1.0f, 1e30f), 1.0f);
    EXPECT_EQ(afmFPOW(-1.0f, -kInf), 1.0f);
    EXPECT_EQ(afmFPOW(-2.0f, 1e30f), kInf);
    EXPECT_EQ(afmFPOW(-0.5f, kInf), 0.0f);
    EXPECT_EQ(afmFPOW(-2.0f, -1e30f), 0.0f);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 0.5);
    EXPECT_EQ(afmFPOW(2.0f, -200.0f), 0.0f);
    EXPECT_EQ(afmFPOW(2.0f, 200.0f), kInf);
    EXPECT_TRUE(std::isnan(afmFPOW(kNaN, 2.0f)));
    EXPECT_TRUE(std::isnan(afmFPOW(2.0f, kNaN)));
    EXPECT_TRUE(std::isnan(afmFPOW(-2.0f, kNaN)));
}

TEST(AfmRandom, FollowsThreeLcgStepsIntoThirtyOneBits)
{
    uint32_t state = 1;
    EXPECT_EQ(afmRANDOM(&state), 476707713u);
    EXPECT_EQ(state, 662824084u);
    std::mt19937 rng(3);
    for (int i = 0; i < 100000; ++i) {
        uint32_t s = rng();
        const uint32_t s0 = s;
        const uint32_t r = afmRANDOM(&s);
        // Reference in 64-bit arithmetic, bits taken by division.
        uint64_t t = s0, step[3];
        for (auto& v : step) {
            t = (t * 1103515245ull + 12345ull) % 4294967296ull;
            v = t;
        }
        // The result joins 11 bits of the first step with 10 each of the second and third. The
        // maximum is 2047 * 1048576 + 1023 * 1024 + 1023 = 2147483647, so it fits a signed 32-bit
        // integer.
        const uint64_t want = (step[0] / 65536 % 2048) * 1048576 + (step[1] / 65536 % 1024) * 1024 + step[2] / 65536 % 1024;
        ASSERT_EQ(r, want);
        // The caller's state advances by all three steps, so the next call continues from the
        // third value and not from the returned number.
        ASSERT_EQ(s, step[2]);
        ASSERT_LE(r, 2147483647u);
    }
    EXPECT_EQ(afmRANDOM(nullptr), 0u);
}

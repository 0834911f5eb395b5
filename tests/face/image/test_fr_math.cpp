// The approximate math against libm within stated bounds, and the 64-bit
// numbers against __int128.
#include "face/image/FRMath.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180;

// Log-spaced samples from lo to hi.
std::vector<double> sweep(double lo, double hi, int n)
{
    // Gives n + 1 samples with a constant ratio between neighbours, so each decade gets equal
    // weight. `lo` must be above zero because it divides and scales.
    std::vector<double> v;
    for (int i = 0; i <= n; ++i)
        v.push_back(lo * std::pow(hi / lo, double(i) / n));
    return v;
}

} // namespace

TEST(FRMathTables, CosineTableFollowsItsRule)
{
    // Entry k is the cosine of k quarter degrees scaled by 1024, so 361 entries cover 0 to 90
    // degrees with both ends included.
    ASSERT_EQ(g_FS_wCOS1024.size(), 361u);
    EXPECT_EQ(g_FS_wCOS1024[0], 1024);
    EXPECT_EQ(g_FS_wCOS1024[240], 512);   // 60 degrees
    EXPECT_EQ(g_FS_wCOS1024[360], 0);
    EXPECT_EQ(g_FS_wCOS1024[179], 727);
    EXPECT_EQ(g_FS_wCOS1024[180], 724);
    for (int k = 0; k <= 360; ++k) {
        // These entries are exact and pinned above. In double arithmetic the cosine of a rounded
        // angle can land a hair under the true value, and `floor` would then turn 512 into 511.
        if (k == 0 || k == 240 || k == 360)
            continue;
        EXPECT_EQ(g_FS_wCOS1024[k], static_cast<int>(std::floor(1024 * std::cos(k * 0.25 * kDegree)))) << k;
    }
}

TEST(FRFSQRT, WithinAMillionthOfLibm)
{
    for (double x : sweep(2e-6, 1e30, 4000)) {
        // The reference is taken from the rounded float, the value the function really receives,
        // so the rounding of x does not count as error.
        const float f = static_cast<float>(x);
        EXPECT_NEAR(FRFSQRT(f), std::sqrt(double(f)), 1e-6 * std::sqrt(double(f))) << x;
    }
    EXPECT_EQ(FRFSQRT(4), 2.0f);
    EXPECT_EQ(FRFSQRT(0.25f), 0.5f);
    // The true root is about 3.2e-4, but so small an input gives 0. The relative bound cannot hold
    // there, which the sweep avoids by starting at 2e-6.
    EXPECT_EQ(FRFSQRT(1e-7f), 0.0f);
    EXPECT_EQ(FRFSQRT(-4), 0.0f);
    EXPECT_TRUE(std::isinf(FRFSQRT(INFINITY)));
}

TEST(FRFACOS, QuarterDegreeStepsOfLibm)
{
    // The table steps a quarter degree; near 0 and 180 degrees the cosine's
    // 1/1024 steps are coarser in angle.
    for (int i = -1000; i <= 1000; ++i) {
        const float x = i / 1000.0f;
        const double bound = std::fabs(x) <= 0.9f ? 0.25 * kDegree : 3 * kDegree;
        EXPECT_NEAR(FRFACOS(x), std::acos(double(x)), bound) << x;
    }
    struct Case
    {
        // 0 gives 89.75 degrees, one step short of 90. 0.7080078125 is 725/1024, between the
        // entries 727 (44.75 degrees) and 724 (45), and takes the 45. Inputs beyond 1 or -1 give
        // the end angles, not NaN.
        float x, degrees;
    } cases[] = {{0.5f, 60}, {1, 0}, {-1, 180}, {0, 89.75f}, {0.7080078125f, 45}, {2, 0}, {-2, 180}, {1e30f, 0}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(FRFACOS(c.x), c.degrees * 3.1415927f / 180) << c.x;
    EXPECT_FLOAT_EQ(FRFACOS(0), 1.5664330f);
    EXPECT_TRUE(std::isnan(FRFACOS(NAN)));
}

TEST(FRFATAN, QuarterDegreeStepsOfLibm)
{
    for (double x : sweep(1e-3, 1e6, 2000)) {
        const double bound = x >= 0.5 ? 0.25 * kDegree : 3 * kDegree;
        EXPECT_NEAR(FRFATAN(float(x)), std::atan(x), bound) << x;
        EXPECT_NEAR(FRFATAN(float(-x)), -std::atan(x), bound) << -x;
    }
    EXPECT_FLOAT_EQ(FRFATAN(1), 0.7853982f);
    EXPECT_FLOAT_EQ(FRFATAN(-1), -0.7853982f);
    // The true angle is 26.565 degrees, and the result is the quarter step below it. The next line
    // shows that even a huge argument stops at 89.75 degrees.
    EXPECT_FLOAT_EQ(FRFATAN(0.5f), 26.5f * 3.1415927f / 180);
    EXPECT_FLOAT_EQ(FRFATAN(1e30f), 89.75f * 3.1415927f / 180);
}

TEST(FRFEXP, WithinTwoMillionthsOfLibm)
{
    // Runs from -88 to 88.7, where e^x is about 3.3e38 and still a float. Below about -87.3 the
    // results are subnormal, yet their spacing remains finer than the relative bound.
    for (int i = -8800; i <= 8870; ++i) {
        const float x = i / 100.0f;
        const double e = std::exp(double(x));
        EXPECT_NEAR(FRFEXP(x), e, 2e-6 * e) << x;
    }
    // e^-100 is about 3.7e-44, which a subnormal float could hold, but the result is plain 0.
    EXPECT_EQ(FRFEXP(-100), 0.0f);
    EXPECT_EQ(FRFEXP(0), 1.0f);
    // Past the float range (e^88.73) and past the table of e^n: the largest float.
    for (float x : {88.8f, 89.0f, 100.0f, 1e30f, INFINITY})
        EXPECT_EQ(FRFEXP(x), FLT_MAX) << x;
    EXPECT_EQ(FRFEXP(-INFINITY), 0.0f);
    EXPECT_TRUE(std::isnan(FRFEXP(NAN)));
}

TEST(FRFLOG, WithinStatedBoundsOverEveryPositiveFloat)
{
    // The tables are stored with six decimals and ln 2 as 0.693147: the
    // error grows with the binary exponent.
    for (double x : sweep(1e-38, 3e38, 6000)) {
        const float f = static_cast<float>(x);
        const double l = std::log(double(f));
        // At 1e30 the binary exponent is about 100, so the bound is 4e-6 + 2.2e-5, or roughly
        // 2.6e-5.
        const double bound = 4e-6 + 2.2e-7 * std::fabs(std::log2(double(f)));
        EXPECT_NEAR(FRFLOG(f), l, bound) << x;
    }
    EXPECT_NEAR(FRFLOG(FLT_MIN / 1024), std::log(double(FLT_MIN / 1024)), 4e-5);   // subnormal
    EXPECT_EQ(FRFLOG(1), 0.0f);
    // Zero and infinity give the largest finite magnitudes where libm returns infinities; a
    // negative input gives NaN as libm does.
    EXPECT_EQ(FRFLOG(0), -FLT_MAX);
    EXPECT_TRUE(std::isnan(FRFLOG(-1)));
    EXPECT_TRUE(std::isnan(FRFLOG(NAN)));
    EXPECT_EQ(FRFLOG(INFINITY), FLT_MAX);
}

TEST(FRFPOW, WithinStatedBoundsOfLibm)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> base(0.01f, 100), exponent(-5, 5);
    for (int i = 0; i < 20000; ++i) {
        const float a = base(rng), b = exponent(rng);
        const double p = std::pow(double(a), double(b));
        // An error in ln a is multiplied by b and then becomes a relative error of the power, to
        // which the exponential adds its own 2e-6. For 100^5 the log error is about 5.5e-6 and the
        // whole bound about 3.2e-5.
        const double lnError = 4e-6 + 2.2e-7 * std::fabs(std::log2(double(a)));
        EXPECT_NEAR(FRFPOW(a, b), p, p * (2e-6 + 1.1 * std::fabs(b) * lnError)) << a << "^" << b;
    }
    // Negative bases: the exponent truncated, the product of that many factors.
    for (float a : {-2.0f, -0.5f, -1.5f, -10.0f})
        for (int n = -12; n <= 12; ++n) {
            float e = 1;
            // The comparison below is exact, so the product must be built from the same rounded
            // factors: for a negative exponent the reciprocal is multiplied repeatedly, not the
            // final product inverted.
            const float factor = n < 0 ? 1 / a : a;
            for (int k = 0; k < std::abs(n); ++k)
                e *= factor;
            // The 0.7 is added away from zero, so -3 becomes -3.7 and must be cut back to -3;
            // rounding would give -4.
            EXPECT_EQ(FRFPOW(a, n + (n < 0 ? -0.7f : 0.7f)), e) << a << "^" << n;
        }
    // libm's `pow` returns 1 for this case.
    EXPECT_EQ(FRFPOW(0, 0), 0.0f);
    EXPECT_EQ(FRFPOW(5, 0), 1.0f);
    EXPECT_EQ(FRFPOW(-2, 3), -8.0f);
    EXPECT_EQ(FRFPOW(-2, -2.7f), 0.25f);
    // Bases outside 2^-30 to 2^30 and huge exponents return at once.
    EXPECT_NEAR(FRFPOW(1e20f, 0.5f), 1e10, 1e10 * 1e-4);
    EXPECT_NEAR(FRFPOW(1e-20f, 0.5f), 1e-10, 1e-10 * 1e-4);
    EXPECT_EQ(FRFPOW(1e20f, 3), FLT_MAX);
    EXPECT_EQ(FRFPOW(1e20f, -3), 0.0f);
    EXPECT_EQ(FRFPOW(-3, 1e9f), FLT_MAX);
    EXPECT_EQ(FRFPOW(-0.5f, 1e9f), 0.0f);
    EXPECT_EQ(FRFPOW(-3, 3e8f + 1), FLT_MAX);
    EXPECT_TRUE(std::isnan(FRFPOW(NAN, 2)));
}

namespace {

using i128 = __int128;

// Goes through unsigned so that the low word is a plain cut of the bit pattern: -5 becomes lo
// 0xFFFFFFFB and hi -1.
FRBigNum big(int64_t v)
{
    return FRBigNum{static_cast<uint32_t>(static_cast<uint64_t>(v)), static_cast<int32_t>(static_cast<uint64_t>(v) >> 32)};
}

// `hi` passes through `uint32_t` first, which keeps its sign bits from spreading and avoids
// shifting a negative number.
int64_t value(FRBigNum b) { return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(b.hi)) << 32 | b.lo); }

long signOf(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

std::vector<int64_t> operands()
{
    // Values around the word boundary and the ends of the range. 3037000499 is the largest integer
    // whose square fits 64 bits; 3037000500 squared does not.
    std::vector<int64_t> v = {0,          1,          -1,         2,          -2,          INT32_MAX,  INT32_MIN,
                              1LL << 31,  1LL << 32,  -(1LL << 32), (1LL << 32) - 1, (1LL << 32) + 1, 3037000499LL,
                              -3037000499LL, 3037000500LL, 1LL << 62, INT64_MAX, INT64_MIN, INT64_MIN + 1, -(1LL << 62),
                              4294967296LL * 2147483647LL};
    std::mt19937_64 rng(99);
    for (int i = 0; i < 120; ++i) {
        const int bits = static_cast<int>(rng() % 64);
        // Leaves at most bits + 1 significant bits, so short and long numbers both occur;
        // unshifted draws would nearly all be close to full length, and almost no product would
        // fit.
        const int64_t r = static_cast<int64_t>(rng() >> (63 - bits));
        v.push_back(rng() & 1 ? r : -r);
    }
    return v;
}

} // namespace

TEST(FRBigNum, AgainstInt128)
{
    const std::vector<int64_t> ops = operands();
    for (int64_t a : ops) {
        FRBigNum r{};
        FRBigNum_InitFrom32(static_cast<int32_t>(a), &r);
        EXPECT_EQ(value(r), static_cast<int64_t>(static_cast<int32_t>(a)));
        EXPECT_EQ(FRBigNumAbs(big(a), &r), 10);
        // Compared as unsigned because the magnitude of `INT64_MIN`, 2^63, has no signed 64-bit
        // form.
        EXPECT_EQ(static_cast<uint64_t>(value(r)), a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a));
        for (uint32_t s = 0; s < 40; ++s) {
            FRBigNum in = big(a);
            FRBigNum_Shr(&in, s, &in);   // in place
            // Only the low five bits of the count take effect, so shifting by 33 is a shift by 1
            // and 32 changes nothing. The sign bit is carried down.
            EXPECT_EQ(value(in), a >> (s % 32)) << a << " >> " << s;
        }
        for (int64_t b : ops) {
            // Computed in unsigned so that the wrap is defined. The returned sign is that of the
            // wrapped result: `INT64_MAX` + 1 reports -1.
            const int64_t sum = static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
            const int64_t diff = static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
            EXPECT_EQ(FRBigNumAdd(big(a), big(b), &r), signOf(sum));
            EXPECT_EQ(value(r), sum);
            EXPECT_EQ(FRBigNumSub(big(a), big(b), &r), signOf(diff));
            EXPECT_EQ(value(r), diff);
            const i128 p = static_cast<i128>(a) * b;
            const bool fits = p >= INT64_MIN && p <= INT64_MAX;
            // A known value set beforehand, which must survive when the product does not fit.
            FRBigNum out = big(12345);
            const long rc = FRBigNumsignedMul(big(a), big(b), &out);
            if (fits) {
                EXPECT_EQ(rc, 10) << a << " * " << b;
                EXPECT_EQ(value(out), static_cast<int64_t>(p)) << a << " * " << b;
            } else {
                EXPECT_EQ(rc, -10) << a << " * " << b;
                EXPECT_EQ(value(out), 12345) << "written on overflow";
            }
        }
    }
}

TEST(FRBigNum, Examples)
{
    FRBigNum r{};
    FRBigNum_InitFrom32(-5, &r);
    EXPECT_EQ(r.lo, 0xFFFFFFFBu);
    EXPECT_EQ(r.hi, -1);
    FRBigNum_Shr(&r, 1, &r);
    // -2.5 goes down to -3, not towards zero as a division by 2 would.
    EXPECT_EQ(value(r), -3);
    // The low words add to 2^32, so the carry has to reach the high word to turn its -1 into 0.
    EXPECT_EQ(FRBigNumAdd(big(-1), big(1), &r), 0);
    EXPECT_EQ(value(r), 0);
    EXPECT_EQ(FRBigNumSub(big(0), big(1), &r), -1);
    EXPECT_EQ(value(r), -1);
    EXPECT_EQ(FRBigNumsignedMul(big(-3), big(4), &r), 10);
    EXPECT_EQ(value(r), -12);
    EXPECT_EQ(FRBigNumsignedMul(big(1LL << 32), big(1LL << 32), &r), -10);
    // Magnitudes from 2^63 up that the word checks alone let through.
    EXPECT_EQ(FRBigNumsignedMul(big(1LL << 32), big(1LL << 31), &r), -10);
    // The same magnitude of 2^63 as in the line above, but negative, and -2^63 still fits.
    EXPECT_EQ(FRBigNumsignedMul(big(-(1LL << 32)), big(1LL << 31), &r), 10);
    EXPECT_EQ(value(r), INT64_MIN);
    FRBigNum in = big(0x123456789ALL);
    // A shift of 0 has to copy both words unchanged; moving bits between 32-bit words by 32 - s
    // would mean a shift by 32 here, which C++ leaves undefined.
    FRBigNum_Shr(&in, 0, &r);
    EXPECT_EQ(value(r), 0x123456789ALL);
}

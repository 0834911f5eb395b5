// The matting's fixed-point maths against libm in double precision, the
// values its callers rely on, and the domains where it must answer at once.

#include "face/matting/FMImage.h"
#include "face/matting/FMMath.h"
#include "face/matting/FMTables.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

using namespace fmtab;

namespace {

// Holds the lookup tables to the formulas behind them, then compares the functions built on them
// with the standard library in double precision, so that the error measured is the function's own.
// Exact equality is used where a result comes straight from a table entry or a fixed rule;
// elsewhere the tolerance follows the table's step or its six decimals. Inputs outside the usable
// range must give a set answer, either a limit value or NaN. The last tests cover the random
// generator, the conversion between bytes and labels, and bilinear resizing with results worked
// out by hand.
constexpr double kPiD = 3.14159265358979323846;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

float rad(double degrees) { return static_cast<float>(degrees * kPiD / 180.0); }

} // namespace

TEST(FmTables, HoldTheirRules)
{
    for (int i = 0; i <= 360; ++i) {
        // Entries are a quarter degree apart and cut off, not rounded. That is why 30 degrees,
        // entry 120, holds 511: the sine in double precision falls just short of one half. The
        // cosine of 60 degrees, entry 240, falls just above it and gives 512.
        EXPECT_EQ(g_wSin1024[i], static_cast<int>(std::trunc(1024.0 * std::sin(i * kPiD / 720.0)))) << i;
        EXPECT_EQ(g_wCOS1024[i], static_cast<int>(std::trunc(1024.0 * std::cos(i * kPiD / 720.0)))) << i;
    }
    EXPECT_EQ(g_wSin1024[120], 511);
    EXPECT_EQ(g_wCOS1024[240], 512);
    for (int i = 0; i <= 4096; ++i) {
        EXPECT_NEAR(g_pLOG[i], std::log1p(i / 4096.0), 5.0000001e-7) << i;
        EXPECT_NEAR(g_pExpTable[i], std::exp(i / 4096.0), 6.3e-7) << i;
    }
    // The fine table splits one step of the coarse one: 1 / 4194304 is 1 / 4096 divided by 1024,
    // so its 1025 entries span exactly one coarse step. The exponential pair below does the same
    // with 256 parts.
    for (int j = 0; j <= 1024; ++j)
        EXPECT_NEAR(g_pErrLOG[j], std::log1p(j / 4194304.0), 5.0000001e-7) << j;
    for (int j = 0; j <= 256; ++j)
        EXPECT_NEAR(g_pErrExp[j], std::exp(j / 1048576.0), 6.3e-7) << j;
    // Compared as a quotient because the entries grow to about 1.65e38, where an absolute
    // tolerance would mean nothing. The table ends at 88 since e^89 is past the float range.
    for (int n = 0; n <= 88; ++n)
        EXPECT_NEAR(g_pEXPPowTable[n] / std::exp(static_cast<double>(n)), 1.0, 3e-7) << n;
    EXPECT_EQ(g_pEXPPowTable[1], 2.718282);
    EXPECT_EQ(g_pEXPPowTable[88], 1.6516364689602267e38);
}

TEST(FmLsqrt, IsTheFloorOfTheRoot)
{
    EXPECT_EQ(LSQRT(0), 0);
    EXPECT_EQ(LSQRT(15), 3);
    EXPECT_EQ(LSQRT(16), 4);
    EXPECT_EQ(LSQRT(2147483647), 46340);
    EXPECT_EQ(LSQRT(-5), 0);
    // 46340 is the largest number whose square fits in 32 signed bits. Testing n * n and the value
    // just below it checks both sides of each step of the floor.
    for (int32_t n = 1; n <= 46340; ++n) {
        ASSERT_EQ(LSQRT(n * n), n);
        ASSERT_EQ(LSQRT(n * n - 1), n - 1);
    }
}

TEST(FmFsqrt, ThreeNewtonStepsFromTheBitEstimate)
{
    for (float x : {0.25f, 1.0f, 2.0f, 10.0f, 12345.678f, 1e-3f, 1e20f})
        EXPECT_NEAR(FSQRT(x), std::sqrt(x), std::sqrt(x) * 2e-7) << x;
    // Zero does not give an exact 0 but a tiny positive number, so a caller cannot test the root
    // for equality with 0.
    EXPECT_GT(FSQRT(0.0f), 0.0f);
    EXPECT_LT(FSQRT(0.0f), 1e-20f);
}

TEST(FmTrig, TheCallersValues)
{
    EXPECT_EQ(FSIN(3.1415927f / 2), 1.0f);
    EXPECT_EQ(FSIN(3.1415927f), 0.0f);
    // The sine of -30 degrees mirrors entry 120 of the table, hence 511 and not 512.
    EXPECT_EQ(FSIN(-3.1415927f / 6), -511.0f / 1024.0f);
    // The computed cosine is still positive at 90.5 degrees, where the true one is already
    // negative; the sign has changed by 91.5.
    EXPECT_GT(FCOS(rad(90.5)), 0.0f);
    EXPECT_LT(FCOS(rad(91.5)), 0.0f);
    EXPECT_FLOAT_EQ(FACOS(0.5f) * 180.0f / 3.1415927f, 60.0f);
    EXPECT_FLOAT_EQ(FACOS(0.70703125f) * 180.0f / 3.1415927f, 45.0f);
    EXPECT_FLOAT_EQ(FACOS(-1.0f) * 180.0f / 3.1415927f, 180.0f);
    // The arc cosine answers in quarter degrees and lands one step short of 90 here. Arguments
    // beyond -1 and 1 are held to pi and 0.
    EXPECT_EQ(FACOS(0.0f), 89.75f * 3.1415927f / 180.0f);
    EXPECT_EQ(FACOS(2.0f), 0.0f);
    EXPECT_FLOAT_EQ(FACOS(-2.0f), 3.1415927f);
    // Quarter-degree sines and the sign of the arc tangent.
    for (int q = 0; q < 1440; q += 7) {
        const double deg = q / 4.0;
        // Allows for the cut-off of an entry but, near 0 and 180 degrees, not for a neighbouring
        // entry, which would be about 4.5 / 1024 away.
        EXPECT_NEAR(FSIN(rad(deg)), std::sin(deg * kPiD / 180.0), 1.5 / 1024) << deg;
        // sqrt(1 - sin^2) of a sine in 1/1024 steps: 0.045 off at worst, by 90 degrees.
        EXPECT_NEAR(FCOS(rad(deg)), std::cos(deg * kPiD / 180.0), 0.065) << deg;
    }
    for (float x : {-10.0f, -1.0f, -0.3f, 0.0f, 0.3f, 1.0f, 10.0f})
        EXPECT_NEAR(FATAN(x), std::atan(x), 0.01) << x;
}

TEST(FmTrig, WholeTurnsEndWhereTheStepsEnd)
{
    // Turn by turn, 3 x 360 + 30 degrees lands on 30; beyond two turns the
    // remainder gives the same.
    for (double deg : {30.0, 390.0, 750.0, 1110.0, 3630.0, -330.0, -690.0, -1050.0})
        EXPECT_EQ(FSIN(rad(deg)), FSIN(rad(std::fmod(deg + 3600.0, 360.0)))) << deg;
}

TEST(FmDomains, AnswerAtOnceOutsideThem)
{
    EXPECT_LE(std::fabs(FSIN(1e30f)), 1.0f);   // 5.7e31 degrees, by one remainder
    EXPECT_TRUE(std::isnan(FSIN(1e37f)));       // its degrees pass the float range
    EXPECT_TRUE(std::isnan(FSIN(kInf)));
    EXPECT_TRUE(std::isnan(FSIN(kNaN)));
    EXPECT_TRUE(std::isnan(FCOS(-kInf)));
    EXPECT_TRUE(std::isnan(FACOS(kNaN)));
    EXPECT_TRUE(std::isnan(FATAN(kNaN)));
    EXPECT_NEAR(FATAN(kInf), 89.75 * kPiD / 180.0, 1e-6);
    EXPECT_NEAR(FATAN(-1e30f), -89.75 * kPiD / 180.0, 1e-6);
    // 2^33 degrees: the single-precision steps of 360 would never end.
    const float huge = static_cast<float>(8589934592.0 * kPiD / 180.0);
    EXPECT_TRUE(std::isfinite(FSIN(huge)));
    EXPECT_TRUE(std::isfinite(FCOS(huge)));
    // The logarithm and exponential saturate at the largest finite float instead of returning
    // infinity, so later arithmetic starts from a finite number. A negative argument of the
    // logarithm gives NaN.
    EXPECT_EQ(FLOG(0.0f), -FLT_MAX);
    EXPECT_TRUE(std::isnan(FLOG(-1.0f)));
    EXPECT_EQ(FLOG(kInf), FLT_MAX);
    EXPECT_EQ(FEXP(100.0f), FLT_MAX);
    EXPECT_EQ(FEXP(89.0f), FLT_MAX);
    EXPECT_EQ(FEXP(88.9f), FLT_MAX);   // past the float range already
    EXPECT_EQ(FEXP(kInf), FLT_MAX);
    EXPECT_TRUE(std::isnan(FEXP(kNaN)));
    EXPECT_TRUE(std::isnan(FPOW(kNaN, 2.0f)));
    // Floats this large are even whole numbers, so the sign cancels. The answer has to come
    // without multiplying the base out step by step.
    EXPECT_EQ(FPOW(-1.0f, 1e30f), 1.0f);
}

TEST(FmExpLog, TheCallersValues)
{
    EXPECT_EQ(FEXP(-100.0f), 0.0f);
    EXPECT_EQ(FEXP(0.0f), 1.0f);
    EXPECT_EQ(FEXP(-1.0f), 1.0f / FEXP(1.0f));
    EXPECT_EQ(LLOG(1), 0.0f);
    EXPECT_EQ(LLOG(2), static_cast<float>(0.693147));
    // 4096 is split as 2^11 times 2, so the result is 11 times ln 2 plus the table's last entry,
    // which is ln 2 again.
    EXPECT_EQ(LLOG(4096), static_cast<float>(11 * 0.693147 + g_pLOG[4096]));
    // With a negative base the exponent loses its fraction: 3.7 becomes 3 and (-2)^3 is -8.
    EXPECT_EQ(FPOW(-2.0f, 3.7f), -8.0f);
    EXPECT_EQ(FPOW(-2.0f, -2.0f), 0.25f);
    EXPECT_EQ(FPOW(0.0f, 5.0f), 0.0f);
    // A zero base gives 0 even for exponent 0, where std::pow would give 1.
    EXPECT_EQ(FPOW(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(FPOW(3.0f, 0.0f), 1.0f);
}

TEST(FmExpLog, WithinTheirTablesPrecision)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> exps(-80.0f, 88.0f), logs(1e-6f, 1e6f), bases(0.1f, 10.0f), powers(-5, 5);
    for (int i = 0; i < 20000; ++i) {
        const float x = exps(rng);
        // The six-decimal tables and the single-precision result.
        ASSERT_NEAR(FEXP(x) / std::exp(static_cast<double>(x)), 1.0, 1.5e-6) << x;
        const float y = logs(rng);
        // The fixed part of the tolerance carries the check near y = 1, where the logarithm goes
        // to 0 and a purely relative bound would vanish.
        ASSERT_NEAR(FLOG(y), std::log(static_cast<double>(y)), 2e-6 + 1e-6 * std::fabs(std::log(y))) << y;
        const float a = bases(rng), b = powers(rng);
        ASSERT_NEAR(FPOW(a, b) / std::pow(static_cast<double>(a), b), 1.0, 2e-5) << a << " " << b;
    }
    for (int32_t n : {2, 3, 100, 4095, 4097, 65535, 1 << 20, 2147483647})
        EXPECT_NEAR(LLOG(n), std::log(static_cast<double>(n)), 3e-4) << n;
    // Above 1, the exponential and the power have no caller on the main road.
    for (float x : {1.5f, 2.0f, 10.25f, 50.0f, 88.5f})
        EXPECT_NEAR(FEXP(x) / std::exp(static_cast<double>(x)), 1.0, 1e-6) << x;
    // The power is e^g of its own logarithm g (ln 2 taken as 0.693147).
    for (float b : {1.5f, 10.0f, 40.0f, 120.0f}) {
        // Comparing with 2^b would mix in the error of the rounded ln 2. It is about 1.8e-7, and
        // at b = 120 it grows to some 2e-5, far over the 1e-6 allowed.
        const float g = FLOG(2.0f) * b;
        EXPECT_NEAR(FPOW(2.0f, b) / std::exp(static_cast<double>(g)), 1.0, 1e-6) << b;
    }
}

TEST(FmRandom, ThreeStepsOfTheGenerator)
{
    uint32_t s = 12345;
    uint32_t ref = 12345;
    for (int i = 0; i < 1000; ++i) {
        int32_t q[3];
        for (int k = 0; k < 3; ++k) {
            ref = ref * 1103515245u + 12345u;
            // The division is signed, so q can be negative and the remainders below keep that
            // sign. Cast to unsigned, such a part sets high bits too, which is why the parts are
            // joined by exclusive or and not added.
            q[k] = static_cast<int16_t>(static_cast<int32_t>(ref) / 65536);
        }
        const int32_t expected = static_cast<int32_t>((static_cast<uint32_t>(q[0] % 2048) << 20) ^
                                                      (static_cast<uint32_t>(q[1] % 1024) << 10) ^
                                                      static_cast<uint32_t>(q[2] % 1024));
        ASSERT_EQ(RANDOM(&s), expected);
        ASSERT_EQ(s, ref);
    }
}

TEST(FmLabels, BytesAndLabelsConvertUnderTheSizeCondition)
{
    FMMyImg* bytes = FM_CreateImg(nullptr, 3, 2, 8, 1);
    FMMyImg* labels = FM_CreateImg(nullptr, 3, 2, 32, 1);
    FMMyImg* other = FM_CreateImg(nullptr, 2, 2, 32, 1);
    ASSERT_TRUE(bytes && labels && other);
    const uint8_t values[6] = {0, 9, 255, 7, 128, 1};
    for (int i = 0; i < 6; ++i)
        bytes->rows[i / 3][i % 3] = values[i];
    FM_U1to_I32(bytes, labels);
    auto* l = static_cast<int32_t*>(labels->data);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(l[i], values[i]);
    // Only the low byte survives the way back: 257 becomes 1 and 300 becomes 300 - 256 = 44.
    l[0] = 257;
    l[1] = 300;
    FM_I32to_U1(labels, bytes);
    EXPECT_EQ(bytes->rows[0][0], 1);
    EXPECT_EQ(bytes->rows[0][1], 44);
    // The -1 marks labels the threshold call leaves alone. Pixels above 100 are set to 255
    // whatever their own value, as the 128 at index 4 shows.
    for (int i = 0; i < 6; ++i)
        l[i] = -1;
    U1to_I32_Thres(bytes, labels, 100);
    EXPECT_EQ(l[2], 255);   // 255 > 100
    EXPECT_EQ(l[4], 255);   // 128
    EXPECT_EQ(l[1], -1);    // 44 left as it was
    FM_U1to_I32(bytes, other);   // another size: nothing
    EXPECT_EQ(static_cast<int32_t*>(other->data)[0], 0);
    FM_ReleaseImg(nullptr, &bytes);
    FM_ReleaseImg(nullptr, &labels);
    FM_ReleaseImg(nullptr, &other);
    EXPECT_EQ(bytes, nullptr);
}

TEST(FmResize, SevenAndEightBitBilinear)
{
    FMMyImg* src = FM_CreateImg(nullptr, 4, 4, 8, 1);
    FMMyImg* dst = FM_CreateImg(nullptr, 2, 2, 8, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            src->rows[y][x] = static_cast<uint8_t>(10 * x + 50 * y);
    FM_Resize_grey(src, dst);
    // Steps of 256 / 128: every other pixel, no fraction.
    EXPECT_EQ(dst->rows[0][0], 0);
    EXPECT_EQ(dst->rows[0][1], 20);
    EXPECT_EQ(dst->rows[1][1], 120);
    FMMyImg* up = FM_CreateImg(nullptr, 8, 8, 8, 1);
    FM_Resize_grey(src, up);
    EXPECT_EQ(up->rows[0][1], 5);     // half way between 0 and 10
    EXPECT_EQ(up->rows[7][7], 180);   // the corner pixel
    EXPECT_EQ(up->rows[7][6], 180);   // last column, vertical pair: 180 at fraction 0
    FMMyImg* empty = FM_CreateImg(nullptr, 0, 0, 8, 1);
    FM_Resize_grey(src, empty);   // nothing to write
    FMMyImg* bgr = FM_CreateImg(nullptr, 2, 2, 8, 3);
    FMMyImg* bgrOut = FM_CreateImg(nullptr, 4, 4, 8, 3);
    for (int i = 0; i < 12; ++i)
        static_cast<uint8_t*>(bgr->data)[(i / 6) * bgr->step + i % 6] = static_cast<uint8_t>(20 * i);
    FM_Resize_BGR(bgr, bgrOut);
    EXPECT_EQ(bgrOut->rows[0][3], (0 * 64 + 60 * 64) >> 7);   // channel 0 between pixels 0 and 1
    FMImg a{}, b{};
    ASSERT_EQ(FM_ImgCreate(nullptr, &a, FM_FMT_BGR, 2, 2), 0);
    ASSERT_EQ(FM_ImgCreate(nullptr, &b, FM_FMT_BGR, 4, 4), 0);
    a.plane[0][0] = 0;
    a.plane[0][3] = 100;
    a.plane[0][a.pitch[0]] = 200;
    a.plane[0][a.pitch[0] + 3] = 40;
    FM_Resize_BGR2(&a, &b);
    EXPECT_EQ(b.plane[0][3], 50);
    // Both directions weigh the neighbours in 256ths, so the products need a shift by 16. Half way
    // each way, the four bytes count a quarter each: (0 + 100 + 200 + 40) / 4 = 85.
    EXPECT_EQ(b.plane[0][b.pitch[0] + 3], (0 * 128 * 128 + 100 * 128 * 128 + 200 * 128 * 128 + 40 * 128 * 128) >> 16);
    FM_ImgRelease(nullptr, &a);
    FM_ImgRelease(nullptr, &b);
    for (FMMyImg** p : {&src, &dst, &up, &empty, &bgr, &bgrOut})
        FM_ReleaseImg(nullptr, p);
}

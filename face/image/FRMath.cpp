/*
 * Approximates elementary functions with table lookups and a few Newton steps, and does 64-bit
 * signed arithmetic on pairs of 32-bit words. The constexpr series near the top fill the tables:
 * the cosine table is a compile-time constant, while the exponential and logarithm tables are
 * built when tables() is first called. The public functions deal with NaN, zero and range limits
 * first, because the lookup helpers index their tables on the strength of those checks. Some
 * functions build on others: the arc tangent uses the square root and the arc cosine, and a power
 * of a positive base is a logarithm followed by an exponential.
 */
#include "face/image/FRMath.h"
#include "face/image/FRFloatBits.h"

#include <cfloat>
#include <cmath>
#include <cstring>

// The tables are computed by the compiler from their rules, in long double
// by series that converge far below the precision stored.
namespace {

constexpr long double kPi = 3.14159265358979323846264338327950288L;

// Each term comes from the previous one by the factor -x^2 / ((2n - 1) 2n), so no factorial is
// ever formed. The table builder calls it for angles from 0 to pi / 2.
constexpr long double cosSeries(long double x)
{
    long double term = 1, sum = 1;
    for (int n = 1; n < 40; ++n) {
        term *= -x * x / ((2 * n - 1) * (2 * n));
        sum += term;
    }
    return sum;
}

constexpr long double expSeries(long double x)   // |x| <= 1
{
    long double term = 1, sum = 1;
    for (int n = 1; n < 40; ++n) {
        term *= x / n;
        sum += term;
    }
    return sum;
}

// With t at most 1, z is at most 1/3, so the powers shrink at least ninefold per step. For t = 1
// the sum tends to 0.34657, and doubling it gives ln 2.
constexpr long double log1pSeries(long double t)   // 0 <= t <= 1: 2 atanh(t / (2 + t))
{
    const long double z = t / (2 + t);
    long double power = z, sum = 0;
    for (int n = 0; n < 40; ++n) {
        sum += power / (2 * n + 1);
        power *= z * z;
    }
    return 2 * sum;
}

// The cast truncates towards zero, so a negative value with a fraction needs one less: -1.5 casts
// to -1 and becomes -2. The value must fit a long long.
constexpr long long floorOf(long double v)
{
    const long long i = static_cast<long long>(v);
    return v < 0 && static_cast<long double>(i) != v ? i - 1 : i;
}

// Stored with six decimal places, as the tables' rule says.
constexpr double sixPlaces(long double v) { return static_cast<double>(floorOf(v * 1e6L + 0.5L) / 1e6L); }

constexpr std::array<uint16_t, 361> makeCosTable()
{
    std::array<uint16_t, 361> t{};
    for (int k = 0; k <= 360; ++k) {
        // k pi / 720 is k quarter degrees in radians; k = 240 is 60 degrees and gives 512.
        const long double v = 1024 * cosSeries(k * kPi / 720);
        // 1024 cos is an integer only at 0, 60 and 90 degrees; the series
        // may land a hair below it there.
        const long long nearest = floorOf(v + 0.5L);
        const long double gap = v - nearest;
        t[k] = static_cast<uint16_t>(gap < 1e-9L && gap > -1e-9L ? nearest : floorOf(v));
    }
    return t;
}

// An exponent is split as n + k / 4096 + f / 1048576 and the three matching entries are
// multiplied; a logarithm adds one mantissa entry and one correction entry.
struct ExpLogTables
{
    std::array<double, 89> expInteger{};       // e^k, single-precision accuracy
    std::array<double, 4097> expFraction{};    // e^(k / 4096)
    std::array<double, 256> expSmall{};        // e^(k / 1048576)
    std::array<double, 4097> logMantissa{};    // ln(1 + k / 4096)
    std::array<double, 1025> logCorrection{};  // ln(1 + k / 4194304)
};

constexpr ExpLogTables makeExpLogTables()
{
    ExpLogTables t{};
    const long double e = expSeries(1);
    long double power = 1;
    for (int k = 0; k <= 88; ++k) {
        // Only the stored copy is rounded to float. The running power stays in long double, so the
        // rounding does not build up from entry to entry.
        t.expInteger[k] = static_cast<double>(static_cast<float>(power));
        power *= e;
    }
    // Entry 4096 is needed: expFromTables reads it for |x| = 1 and logFromTables for a mantissa of
    // exactly 2.
    for (int k = 0; k <= 4096; ++k) {
        t.expFraction[k] = sixPlaces(expSeries(k / 4096.0L));
        t.logMantissa[k] = sixPlaces(log1pSeries(k / 4096.0L));
    }
    for (int k = 0; k < 256; ++k)
        t.expSmall[k] = sixPlaces(expSeries(k / 1048576.0L));
    for (int k = 0; k <= 1024; ++k)
        t.logCorrection[k] = sixPlaces(log1pSeries(k / 4194304.0L));
    return t;
}

// Made once, on first use (a compile-time table takes more evaluation steps
// than some compilers allow).
const ExpLogTables& tables()
{
    static const ExpLogTables t = makeExpLogTables();
    return t;
}

constexpr double kLn2 = 0.693147;

// e^x for finite x >= -88.
float expFromTables(float x)
{
    // The lookup works on |x| and the result is inverted at the end, so the tables need no
    // negative exponents.
    const float a = std::fabs(x);
    // The sign is not looked at here, so callers must turn away x < -88 beforehand, as FRFEXP and
    // FRFPOW do. Positive infinity also ends here.
    if (a >= 89.0f)
        return FLT_MAX;
    double v;
    auto clampSmall = [](int f) { return f < 0 ? 0 : f > 255 ? 255 : f; };
    if (a <= 1.0f) {
        const int k = static_cast<int>(4096.0f * a);
        // f is the second digit in base 256 below k. For a = 0.3, 4096 a is 1228.8, so k = 1228
        // and f = 314572 - 314368 = 204.
        const int f = clampSmall(static_cast<int>(4096.0f * a * 256.0f) - 256 * k);
        v = tables().expFraction[k] * tables().expSmall[f];
    } else {
        // n is at most 88 here, the last index of expInteger.
        const int n = static_cast<int>(a);
        const float r = a - static_cast<float>(n);
        const int k = static_cast<int>(4096.0f * r);
        const int f = clampSmall(static_cast<int>(r * 1048576.0f) - 256 * k);
        v = tables().expInteger[n] * tables().expFraction[k] * tables().expSmall[f];
    }
    // The product is still a double, so a result such as e^88.9 can be compared with the float
    // limit before it is narrowed.
    if (v > FLT_MAX)
        return x < 0 ? 1.0f / FLT_MAX : FLT_MAX;
    const float vf = static_cast<float>(v);
    return x < 0 ? 1.0f / vf : vf;
}

// ln x for finite x > 0: x = m 2^(+-b) with m in [1, 2], then two tables.
float logFromTables(float x)
{
    int e = 0;
    const float fr = std::frexp(x, &e);   // x = fr 2^e, fr in [0.5, 1)
    int b;
    double sign;
    float m;
    if (x >= 1.0f) {
        // The smallest b >= 0 with x <= 2^(b + 1).
        b = fr == 0.5f ? e - 2 : e - 1;
        // Only x = 1 gets here with b = -1, as frexp returns 0.5 and e = 1.
        if (b < 0)
            b = 0;
        m = std::ldexp(x, -b);
        sign = 1;
    } else {
        // The smallest b >= 1 with 2^b x >= 1.
        b = 1 - e;
        // For x = 0.3, b is 2 and m is 1.2, so the result is -2 ln 2 + ln 1.2, about -1.20397.
        m = std::ldexp(x, b);
        sign = -1;
    }
    const float u = m - 1.0f;
    const float d = 4096.0f * u;
    const int i = static_cast<int>(d);
    // What is left of u after i steps of 1/4096, divided by the mantissa, is the relative excess
    // over the table point; j counts it in steps of 1/4194304.
    int j = static_cast<int>((d - static_cast<float>(i)) * 1024.0f / (u + 1.0f));
    j = j < 0 ? 0 : j > 1024 ? 1024 : j;
    return static_cast<float>(sign * b * kLn2 + tables().logMantissa[i] + tables().logCorrection[j]);
}

} // namespace

extern constexpr std::array<uint16_t, 361> g_FS_wCOS1024 = makeCosTable();

float FRFSQRT(float x)
{
    // This also takes negative numbers and minus infinity, and keeps zero away from the division
    // in the Newton loop. NaN fails the comparison and is caught by the next test.
    if (static_cast<double>(x) < 1e-6)
        return 0.0f;
    if (std::isnan(x) || std::isinf(x))
        return x;
    // Halving the bits roughly halves the exponent. r approximates 1 / sqrt(x), so r x and q are
    // two separate guesses at the root; for x = 4 they are about 1.93 and 1.98. Their average
    // starts the iteration.
    const int32_t h = static_cast<int32_t>(FRBitsOfFloat(x)) >> 1;
    const float r = FRFloatOfBits(0x5F3759DFu - static_cast<uint32_t>(h));
    const float q = FRFloatOfBits(static_cast<uint32_t>(h) + 0x1FBCF800u);
    float s = (r * x + q) * 0.5f;
    for (int i = 0; i < 3; ++i)
        s = (x / s + s) * 0.5f;
    return s;
}

float FRFACOSByTable(const uint16_t* cos1024, float x)
{
    if (std::isnan(x))
        return x;
    const float ax = std::fabs(x);
    // |x| of 1 or more, infinity included, is pinned to 1024, the table's first entry.
    const int t = ax < 1.0f ? static_cast<int>(static_cast<double>(ax * 1024.0f) + 0.5) : 1024;
    const uint16_t* c = cos1024;
    int lo = 0, hi = 359, found = -1;
    // mid lies strictly between lo and hi, so the neighbours mid - 1 and mid + 1 stay within
    // entries 0 to 359.
    while (hi > lo + 1) {
        const int mid = (lo + hi) / 2;
        const int e = c[mid];
        // The first equal entry met wins, even where neighbours share its value. Entries 1 to 10
        // of the cosine table all hold 1023, and for t = 1023 the search stops at 5, which is 1.25
        // degrees.
        if (e == t) {
            found = mid;
            break;
        }
        if (e < t) {
            if (c[mid - 1] > t) {
                lo = mid - 1;
                hi = mid;
                break;
            }
            hi = mid;
        } else {
            if (c[mid + 1] < t) {
                lo = mid;
                hi = mid + 1;
                break;
            }
            lo = mid;
        }
    }
    const int index = found >= 0 ? found : (c[lo] - t > t - c[hi] ? hi : lo);
    // Only |x| was searched, so a negative x is mirrored by acos(-x) = 180 degrees - acos(x).
    const float degrees = x < 0 ? 180.0f - index * 0.25f : index * 0.25f;
    return degrees * 3.1415927f / 180.0f;
}

float FRFACOS(float x) { return FRFACOSByTable(g_FS_wCOS1024.data(), x); }

float FRFATAN(float x)
{
    if (std::isnan(x))
        return x;
    // Uses cos(atan x) = 1 / sqrt(1 + x^2) and restores the sign afterwards. The quarter-degree
    // steps carry over: |x| below about 0.031 gives 0, and a huge x gives 89.75 degrees.
    const float s = FRFSQRT(x * x + 1.0f);
    const float angle = FRFACOS(s > 0 ? 1.0f / s : 0.0f);
    return x < 0 ? -angle : angle;
}

float FRFEXP(float x)
{
    if (std::isnan(x))
        return x;
    if (x < -88.0f)
        return 0.0f;
    return expFromTables(x);
}

float FRFLOG(float x)
{
    if (std::isnan(x) || x < 0)
        return std::nanf("");
    if (x == 0)
        return -FLT_MAX;
    if (std::isinf(x))
        return FLT_MAX;
    return logFromTables(x);
}

float FRFPOW(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::nanf("");
    // The order of these tests decides the corner cases: NaN comes before everything, and a = 0
    // comes before b = 0, so 0^0 and 0 to a negative power are both 0.
    if (a == 0)
        return 0.0f;
    if (b == 0)
        return 1.0f;
    if (a > 0) {
        const float g = FRFLOG(a) * b;
        // Happens for a = 1 with an infinite b, where the product is 0 times infinity.
        if (std::isnan(g))
            return g;
        if (g < -88.0f)
            return 0.0f;
        return expFromTables(g);
    }
    // A negative base: the exponent truncated to an integer.
    double n = std::trunc(static_cast<double>(b));
    float base = a;
    // Inverting the base leaves only multiplications: (-2)^-3 becomes (-0.5)^3 = -0.125.
    if (n < 0) {
        base = 1.0f / a;
        n = -n;
    }
    if (n == 0)
        return 1.0f;
    float result = 1.0f;
    // The limit bounds the loop and keeps the cast to int valid, since n may be huge or infinite.
    if (n <= 4096) {
        for (int i = 0; i < static_cast<int>(n); ++i)
            result *= base;
    } else {
        result = static_cast<float>(std::pow(static_cast<double>(base), n));
    }
    if (std::isinf(result))
        return result > 0 ? FLT_MAX : -FLT_MAX;
    return result;
}

// --- 64-bit numbers ---------------------------------------------------------

namespace {

uint64_t toBits(FRBigNum a) { return static_cast<uint64_t>(static_cast<uint32_t>(a.hi)) << 32 | a.lo; }

FRBigNum fromBits(uint64_t v) { return FRBigNum{static_cast<uint32_t>(v), static_cast<int32_t>(static_cast<uint32_t>(v >> 32))}; }

long signOf(uint64_t v) { return v == 0 ? 0 : (v >> 63) ? -1 : 1; }

} // namespace

void FRBigNum_InitFrom32(int32_t v, FRBigNum* out)
{
    if (out)
        *out = FRBigNum{static_cast<uint32_t>(v), v < 0 ? -1 : 0};
}

void FRBigNum_Shr(const FRBigNum* in, uint32_t s, FRBigNum* out)
{
    if (!in || !out)
        return;
    s &= 31u;
    // The copy is taken before anything is written, which is what allows in and out to be one
    // record.
    const FRBigNum a = *in;
    // Handled apart because the code below would shift a 32-bit word by 32, which is undefined. As
    // s is taken modulo 32, a shift of 32 also leaves the value unchanged.
    if (s == 0) {
        *out = a;
        return;
    }
    const uint32_t hiBits = static_cast<uint32_t>(a.hi);
    const uint32_t lo = a.lo >> s | hiBits << (32 - s);
    // Arithmetic shift of the high word, written out for negative values.
    const uint32_t hi = a.hi < 0 ? ~(~hiBits >> s) : hiBits >> s;
    *out = FRBigNum{lo, static_cast<int32_t>(hi)};
}

// The sum is formed in unsigned arithmetic, where wrapping is defined. The sign returned is that
// of the wrapped result: 2^63 - 1 plus 1 returns -1.
long FRBigNumAdd(FRBigNum a, FRBigNum b, FRBigNum* out)
{
    const uint64_t v = toBits(a) + toBits(b);
    if (out)
        *out = fromBits(v);
    return signOf(v);
}

long FRBigNumSub(FRBigNum a, FRBigNum b, FRBigNum* out)
{
    const uint64_t v = toBits(a) - toBits(b);
    if (out)
        *out = fromBits(v);
    return signOf(v);
}

// The value -2^63 has no positive counterpart and comes back unchanged.
long FRBigNumAbs(FRBigNum a, FRBigNum* out)
{
    const uint64_t v = toBits(a);
    if (out)
        *out = fromBits((v >> 63) ? ~v + 1 : v);
    return FR_BIGNUM_OK;
}

// Multiplies the magnitudes in 32-bit halves and puts the sign back at the end, so overflow can be
// detected without a wider type.
long FRBigNumsignedMul(FRBigNum a, FRBigNum b, FRBigNum* out)
{
    const uint64_t av = toBits(a), bv = toBits(b);
    const bool negative = ((av ^ bv) >> 63) != 0;
    const uint64_t am = (av >> 63) ? ~av + 1 : av;
    const uint64_t bm = (bv >> 63) ? ~bv + 1 : bv;
    const uint64_t ah = am >> 32, al = am & 0xFFFFFFFFu, bh = bm >> 32, bl = bm & 0xFFFFFFFFu;
    // Two non-zero high halves make the product at least 2^64.
    if (ah && bh)
        return FR_BIGNUM_OVERFLOW;
    const uint64_t p0 = al * bl;
    const uint64_t c1 = ah * bl, c2 = al * bh;
    if ((c1 >> 32) || (c2 >> 32))
        return FR_BIGNUM_OVERFLOW;
    // At most one of the two cross products is non-zero here, since one high half is 0. It counts
    // units of 2^32, so it must fit 32 bits itself.
    const uint64_t cross = c1 + c2;
    if (cross >> 32)
        return FR_BIGNUM_OVERFLOW;
    const uint64_t high = (p0 >> 32) + cross;
    if (high >> 32)
        return FR_BIGNUM_OVERFLOW;
    const uint64_t magnitude = high << 32 | (p0 & 0xFFFFFFFFu);
    // The signed range: up to 2^63 - 1, and -2^63 for a negative product.
    const uint64_t limit = uint64_t(1) << 63;
    if (magnitude > limit || (magnitude == limit && !negative))
        return FR_BIGNUM_OVERFLOW;
    if (out)
        *out = fromBits(negative ? ~magnitude + 1 : magnitude);
    return FR_BIGNUM_OK;
}

#include "face/makeup/AFMMath.h"

#include "face/makeup/AFMTables.h"
#include "face/image/FRMath.h"
#include "face/image/FRFloatBits.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float kPi = 3.1415927f;
constexpr double kLn2 = 0.693147;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The angle in degrees, reduced into 0..360 as repeated steps of 360 would:
// above 360 down into (0, 360] (so 360 stays 360), below 0 up into [0, 360).
// The remainder is taken exactly in double, which equals the float steps
// wherever they are exact (below 2^27 degrees) and stays the true remainder
// beyond, where the steps drift and finally stop changing the value. False
// for a non-finite degree value.
bool reducedDegrees(float x, float* out)
{
    const float d = (x * 180.0f) / kPi;
    if (!std::isfinite(d))
        return false;
    float r = d;
    if (d > 360.0f) {
        const double m = std::fmod(static_cast<double>(d), 360.0);
        r = static_cast<float>(m == 0.0 ? 360.0 : m);
    } else if (d < 0.0f) {
        const double m = std::fmod(static_cast<double>(d), 360.0);
        r = static_cast<float>(m < 0.0 ? m + 360.0 : 0.0);
    }
    *out = r;
    return true;
}

// Index of the quarter-degree entry nearest below-or-at u (0..90 degrees).
int quarterIndex(float u) { return static_cast<int>(static_cast<double>(4.0f * u) + 0.5); }

// e^x for x in [-88, 89): the integer part from the powers table, the
// fraction's first 12 bits from the fraction table and its next 8 from the
// fine table.
float expSteps(float x)
{
    const float y = std::fabs(x);
    double e;
    if (y <= 1.0f) {
        const int i = static_cast<int>(4096.0f * y);
        const int j = static_cast<int>(1048576.0f * y) - 256 * i;
        e = g_pExpTable[i] * g_pErrExp[j];
    } else {
        const int k = static_cast<int>(y);
        const float f = y - static_cast<float>(k);
        const int i = static_cast<int>(4096.0f * f);
        const int j = static_cast<int>(1048576.0f * f) - 256 * i;
        e = g_pEXPPowTable[k] * g_pExpTable[i] * g_pErrExp[j];
    }
    const float ef = static_cast<float>(e);
    return x < 0.0f ? 1.0f / ef : ef;
}

// ln x for finite x > 0: x = m 2^(+-e) with m in [1, 2], then the mantissa
// table and its correction.
float logSteps(float x)
{
    int exponent;
    float m;
    int fe;
    std::frexp(x, &fe);   // x = f 2^fe with f in [0.5, 1)
    if (x >= 1.0f) {
        // The smallest e >= 0 with x <= 2^(e + 1).
        int e = fe - 1;
        if (e > 0 && std::ldexp(1.0f, e) == x)
            --e;
        m = std::ldexp(x, -e);
        exponent = e;
    } else {
        // The smallest e >= 1 with 2^e x >= 1: x < 2^fe, so e = 1 - fe.
        const int e = 1 - fe;
        m = std::ldexp(x, e);
        exponent = -e;
    }
    const float f = m - 1.0f;
    const float t = 4096.0f * f;
    const int i = static_cast<int>(t);
    const int j = static_cast<int>((t - static_cast<float>(i)) * 1024.0f / (f + 1.0f));
    return static_cast<float>(exponent * kLn2 + g_pLOG[i] + g_pErrLog[j]);
}

} // namespace

uint32_t afmLSQRT(uint32_t a)
{
    uint32_t r = 0, rem = a;
    for (uint32_t b = 1u << 30; b != 0; b >>= 2) {
        if (rem >= r + b) {
            rem -= r + b;
            r = (r >> 1) + b;
        } else {
            r >>= 1;
        }
    }
    return r;
}

float afmFSQRT(float x)
{
    if (static_cast<double>(x) < 1e-6)
        return 0.0f;
    if (std::isnan(x) || std::isinf(x))
        return x;
    const int32_t h = static_cast<int32_t>(FRBitsOfFloat(x)) >> 1;
    const float g = FRFloatOfBits(0x5F3759DFu - static_cast<uint32_t>(h));
    const float s = FRFloatOfBits(static_cast<uint32_t>(h) + 0x1FBCF800u);
    float y = (x * g + s) * 0.5f;
    for (int step = 0; step < 3; ++step)
        y = (x / y + y) * 0.5f;
    return y;
}

float afmFSIN(float x)
{
    float d;
    if (!reducedDegrees(x, &d))
        return kNaN;
    if (d == 0.0f || d == 180.0f)
        return 0.0f;
    if (d == 90.0f)
        return 1.0f;
    if (d == 270.0f)
        return -1.0f;
    int value;
    if (d <= 90.0f)
        value = g_wSin1024[quarterIndex(d)];
    else if (d <= 180.0f)
        value = g_wSin1024[quarterIndex(180.0f - d)];
    else if (d <= 270.0f)
        value = -g_wSin1024[quarterIndex(d - 180.0f)];
    else
        value = -g_wSin1024[quarterIndex(360.0f - d)];
    return static_cast<float>(value) * 0.0009765625f;
}

float afmFCOS(float x)
{
    float d;
    if (!reducedDegrees(x, &d))
        return kNaN;
    const float s = afmFSIN(x);
    const float magnitude = afmFSQRT(1.0f - s * s);
    const int64_t whole = static_cast<int64_t>(d) % 360;
    return whole >= 91 && whole <= 269 ? -magnitude : magnitude;
}

float afmFACOS(float x)
{
    return FRFACOSByTable(g_wCOS1024, x);
}

float afmFATAN(float x)
{
    if (std::isnan(x))
        return x;
    const float d = afmFSQRT(x * x + 1.0f);
    const float angle = FRFACOSByTable(g_wCOS1024, 1.0f / d);
    return x < 0.0f ? -angle : angle;
}

float afmLLOG(int64_t a)
{
    if (a < 2)
        return 0.0f;
    const uint64_t u = static_cast<uint64_t>(a);
    int n = 1;
    while (n < 63 && (uint64_t{1} << n) < u)
        ++n;
    const uint64_t scaled = n < 13 ? u << (13 - n) : u >> (n - 13);
    return static_cast<float>((n - 1) * kLn2 + g_pLOG[scaled - 4096]);
}

float afmFEXP(float x)
{
    if (std::isnan(x))
        return x;
    if (x < -88.0f)
        return 0.0f;
    if (x >= 89.0f)
        return kInf;
    return expSteps(x);
}

float afmFLOG(float x)
{
    if (std::isnan(x) || x < 0.0f)
        return kNaN;
    if (x == 0.0f)
        return -kInf;
    if (std::isinf(x))
        return kInf;
    return logSteps(x);
}

float afmFPOW(float a, float b)
{
    if (a == 0.0f)
        return 0.0f;
    if (b == 0.0f)
        return 1.0f;
    if (std::isnan(a) || std::isnan(b))
        return kNaN;
    if (a > 0.0f) {
        const float g = b * afmFLOG(a);
        if (std::isnan(g))
            return g;
        if (g < -88.0f)
            return 0.0f;
        return g >= 89.0f ? kInf : expSteps(g);
    }
    // A negative base takes the exponent's integer part; from 2^63 on every
    // float is an even integer, so the count stops there.
    const float tb = std::trunc(b);
    constexpr float kTwo63 = 9223372036854775808.0f;
    uint64_t n = std::fabs(tb) >= kTwo63 ? uint64_t{1} << 63 : static_cast<uint64_t>(std::fabs(tb));
    if (n == 0)
        return 1.0f;
    float base = tb < 0.0f ? 1.0f / a : a;
    float result = 1.0f;
    for (;;) {
        if (n & 1u)
            result *= base;
        n >>= 1;
        if (n == 0)
            break;
        base *= base;
    }
    return result;
}

uint32_t afmRANDOM(uint32_t* state)
{
    if (!state)
        return 0;
    const uint32_t s1 = *state * 1103515245u + 12345u;
    const uint32_t s2 = s1 * 1103515245u + 12345u;
    const uint32_t s3 = s2 * 1103515245u + 12345u;
    *state = s3;
    return (s1 >> 16 & 0x7FFu) << 20 | (s2 >> 16 & 0x3FFu) << 10 | (s3 >> 16 & 0x3FFu);
}

/*
 * Computes elementary functions from lookup tables and short iterations, then converts and resizes
 * byte images. The functions build on each other: FCOS takes the sine and a square root, FATAN
 * turns its argument into an arc cosine, and FPOW multiplies a logarithm by the exponent and
 * passes it to FEXP. Angles go in and out in radians but are looked up in quarter degrees. Nothing
 * is kept between calls, since the random generator's state belongs to the caller. The image
 * routines return without writing when an image is missing or its size is unusable.
 */
#include "face/matting/FMMath.h"

#include "face/matting/FMImage.h"
#include "face/matting/FMTables.h"
#include "imaging/FRFloatBits.h"

#include <cfloat>
#include <cstddef>
#include <cmath>
#include <limits>

using namespace fmtab;

namespace {

constexpr float kPi = 3.1415927f;
constexpr double kLn2 = 0.693147;

float nanValue() { return std::numeric_limits<float>::quiet_NaN(); }

// x in degrees, single precision, multiplication first.
float degrees(float x) { return x * 180.0f / kPi; }

// Byte address of row i of a generic image (its row table when it has one).
uint8_t* rowOf(const FMMyImg* img, int32_t i)
{
    return img->rows ? img->rows[i] : static_cast<uint8_t*>(img->data) + static_cast<ptrdiff_t>(i) * img->step;
}

// Tests the pointers before the sizes, so a missing image simply counts as a mismatch. Channels
// and steps are not compared.
bool sameSize(const FMMyImg* a, const FMMyImg* b)
{
    return a && b && a->data && b->data && a->width == b->width && a->height == b->height && a->height > 0;
}

} // namespace

// Binary digit-by-digit root, rounded down, without division or floating point. For 10, bit 4
// leaves rest 6 and root 4, then bit 1 takes 5 more and the root becomes 3. Negative input gives
// 0.
int32_t LSQRT(int32_t a)
{
    if (a < 0)
        return 0;
    uint32_t rest = static_cast<uint32_t>(a);
    uint32_t root = 0;
    for (uint32_t bit = 1u << 30; bit != 0; bit >>= 2) {
        if (rest >= root + bit) {
            rest -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return static_cast<int32_t>(root);
}

float FSQRT(float x)
{
    // Unsigned arithmetic: the two constants wrap like the 32-bit pattern.
    const uint32_t half = static_cast<uint32_t>(static_cast<int32_t>(FRBitsOfFloat(x)) >> 1);
    // The first guess averages two estimates made by halving the exponent bits: an inverse root
    // times x, and a direct root. Three Newton steps then refine it. For x = 0 the direct estimate
    // keeps y above zero, so x / y is defined and the result is a tiny positive number, not
    // exactly 0.
    float y = (FRFloatOfBits(1597463007u - half) * x + FRFloatOfBits(half + 532477952u)) * 0.5f;
    for (int step = 0; step < 3; ++step)
        y = (x / y + y) * 0.5f;
    return y;
}

float FSIN(float x)
{
    float a = degrees(x);
    // Tested after the conversion because multiplying by 180 can overflow even for a finite x.
    if (!std::isfinite(a))
        return nanValue();
    if (a > 720.0f) {
        // Below 2^26 degrees every step of 360 is exact, so the remainder is
        // where the steps end (360 itself for a whole number of turns).
        a = std::fmod(a, 360.0f);
        if (a == 0.0f)
            a = 360.0f;
    } else if (a < -720.0f) {
        a = std::fmod(a, 360.0f);
    }
    // At most two turns remain here, so the loops are short.
    while (a > 360.0f)
        a -= 360.0f;
    while (a < 0.0f)
        a += 360.0f;
    // The exact multiples of 90 bypass the table, so they return exact values.
    if (a == 0.0f || a == 180.0f)
        return 0.0f;
    if (a == 90.0f)
        return 1.0f;
    if (a == 270.0f)
        return -1.0f;
    // Folds the angle into the first quadrant, the only one the table holds; the sign is restored
    // at the end. For 200 degrees q is 20, index 80, and the result is negated.
    float q;
    if (a <= 90.0f)
        q = a;
    else if (a <= 180.0f)
        q = 180.0f - a;
    else if (a <= 270.0f)
        q = a - 180.0f;
    else
        q = 360.0f - a;
    const float q4 = q * 4.0f;
    const int index = static_cast<int>(static_cast<double>(q4) + 0.5);
    const float value = static_cast<float>(g_wSin1024[index]) * (1.0f / 1024.0f);
    return a > 180.0f ? -value : value;
}

float FCOS(float x)
{
    const float s = FSIN(x);
    if (std::isnan(s))
        return s;
    // The root loses the sign of the cosine, so it is taken from the whole degrees below: 120 lies
    // in 91..269 and gives a negative value. The absolute angle suffices because cosine is even.
    const float magnitude = FSQRT(1.0f - s * s);
    // |(int)degrees| modulo 360, taken in double so that no angle overflows
    // the integer.
    const int whole = static_cast<int>(std::fmod(std::trunc(std::fabs(static_cast<double>(degrees(x)))), 360.0));
    return (whole >= 91 && whole <= 269) ? -magnitude : magnitude;
}

float FACOS(float x)
{
    if (std::isnan(x))
        return x;
    const float ax = std::fabs(x);
    // Index 0 stands for an angle of 0, so an argument beyond 1 in magnitude yields 0, or pi when
    // negative.
    int index = 0;
    if (ax <= 1.0f) {
        const float scaled = ax * 1024.0f;
        const int v = static_cast<int>(static_cast<double>(scaled) + 0.5);
        int lo = 0;
        int hi = 359;
        index = -1;
        // Binary search in a table that must descend. Without an exact hit, lo and hi end as
        // neighbours and the nearer one wins, lo on a tie. The index counts quarter degrees, so
        // 240 means 60 degrees.
        while (hi > lo + 1) {
            const int mid = (lo + hi) >> 1;
            const int e = g_wCOS1024[mid];
            if (e == v) {
                index = mid;
                break;
            }
            if (e < v)
                hi = mid;
            else
                lo = mid;
        }
        if (index < 0)
            index = (g_wCOS1024[lo] - v > v - g_wCOS1024[hi]) ? hi : lo;
    }
    float angle = static_cast<float>(index) / 4.0f;
    // Only |x| was searched; acos(-x) = 180 - acos(x) covers the negative half.
    if (x < 0.0f)
        angle = 180.0f - angle;
    return angle * kPi / 180.0f;
}

float FATAN(float x)
{
    if (std::isnan(x))
        return x;
    // Uses atan|x| = acos(1 / sqrt(1 + x * x)). When the square overflows, the ratio is set to its
    // limit 0 instead of sending infinity through FSQRT.
    const float sum = x * x + 1.0f;
    const float r = std::isfinite(sum) ? 1.0f / FSQRT(sum) : 0.0f;
    const float a = FACOS(r);
    return x >= 0.0f ? a : -a;
}

float FEXP(float x)
{
    if (std::isnan(x))
        return x;
    if (x < -88.0f)
        return 0.0f;
    const float a = std::fabs(x);
    if (a >= 89.0f)
        return FLT_MAX;
    // Splits |x| into a whole part, 1/4096 steps and 1/256 fractions of such a step, and
    // multiplies one table factor for each. For 2.5, n = 2, fine = 2048 and f = 0. At exactly 1,
    // fine is 4096, so the fine table needs that entry too.
    double e;
    int f;
    if (a <= 1.0f) {
        const float scaled = 4096.0f * a;
        const int fine = static_cast<int>(scaled);
        f = static_cast<int>(scaled * 256.0f) - 256 * fine;
        e = g_pExpTable[fine];
    } else {
        const int n = static_cast<int>(a);
        const float g = a - static_cast<float>(n);
        const int fine = static_cast<int>(4096.0f * g);
        f = static_cast<int>(1048576.0f * g) - 256 * fine;
        e = g_pEXPPowTable[n] * g_pExpTable[fine];
    }
    const double product = e * g_pErrExp[f];
    // Compared in double before narrowing, since just below 89 the product already exceeds the
    // float range.
    if (product > FLT_MAX)
        return x < 0.0f ? 0.0f : FLT_MAX;
    const float value = static_cast<float>(product);
    // Negative arguments use exp(-a) = 1 / exp(a), so the tables need no negative half.
    return x < 0.0f ? 1.0f / value : value;
}

float LLOG(int32_t a)
{
    if (a < 2)
        return 0.0f;
    int j = 0;
    // Finds j so that a lies above 2^j and at most 2^(j + 1). The bound is 64-bit because it can
    // reach 2^31.
    while ((int64_t{2} << j) < a)
        ++j;
    // Scales a to 4096..8192, so the table is read at 0..4096 inclusive. For 5, j = 2, m = 5120
    // and the index is 1024; for 8 the index is 4096.
    const int32_t m = j < 12 ? (a << (12 - j)) : (a >> (j - 12));
    return static_cast<float>(j * kLn2 + g_pLOG[m - 4096]);
}

float FLOG(float x)
{
    if (std::isnan(x) || x < 0.0f)
        return nanValue();
    if (x == 0.0f)
        return -FLT_MAX;
    if (std::isinf(x))
        return FLT_MAX;
    int b;
    float c;
    double sign;
    // Both branches reduce x to a mantissa c in 1..2 and a power of two. For 10, b = 3 and c =
    // 1.25; for 0.3, b = 2 and c = 1.2 with the power subtracted.
    if (x >= 1.0f) {
        // 2^(b + 1) in double: it passes the float range for the largest x.
        b = 0;
        double limit = 2.0;
        while (static_cast<double>(x) > limit) {
            limit *= 2.0;
            ++b;
        }
        c = static_cast<float>(static_cast<double>(x) / (limit / 2.0));
        sign = 1.0;
    } else {
        b = 1;
        c = x * 2.0f;
        while (c < 1.0f) {
            c *= 2.0f;
            ++b;
        }
        sign = -1.0;
    }
    c -= 1.0f;
    const float d = 4096.0f * c;
    const int k = static_cast<int>(d);
    // The remainder below one table step is divided by the mantissa, because ln(m + d) - ln(m) is
    // about d / m. The second table then supplies this small correction.
    const int r = static_cast<int>((d - static_cast<float>(k)) * 1024.0f / (c + 1.0f));
    return static_cast<float>(sign * b * kLn2 + (g_pLOG[k] + g_pErrLOG[r]));
}

float FPOW(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return nanValue();
    // Tested before the zero exponent, so 0 to the power 0 gives 0.
    if (a == 0.0f)
        return 0.0f;
    if (b == 0.0f)
        return 1.0f;
    if (a > 0.0f) {
        const float g = FLOG(a) * b;
        if (g < -88.0f)
            return 0.0f;
        return FEXP(g);
    }
    // A whole exponent: trunc(b), beyond the integers' range an even one.
    int64_t n = std::fabs(b) >= 9.2e18f ? (int64_t{1} << 62) : static_cast<int64_t>(b);
    if (n < 0) {
        a = 1.0f / a;
        n = -n;
    }
    // A negative base has no logarithm, so the power is multiplied out with the truncated
    // exponent: -2 to 3.7 gives -8. Larger exponents use repeated squaring, which takes at most 63
    // rounds.
    if (n <= 65536) {
        float r = 1.0f;
        for (int64_t i = 0; i < n; ++i)
            r *= a;
        return r;
    }
    float r = 1.0f;
    float base = a;
    while (n > 0) {
        if (n & 1)
            r *= base;
        base *= base;
        n >>= 1;
    }
    return r;
}

// Advances the caller's state three times and mixes the upper halves into one number. Equal states
// give equal sequences, and the caller must keep the state between calls.
int32_t RANDOM(uint32_t* state)
{
    uint32_t s = *state;
    int32_t q[3];
    for (int i = 0; i < 3; ++i) {
        s = s * 1103515245u + 12345u;
        // Division rounds toward zero, unlike a shift, and keeps the sign. The remainders below
        // can therefore be negative, and so can the result.
        q[i] = static_cast<int16_t>(static_cast<int32_t>(s) / 65536);
    }
    *state = s;
    const uint32_t r = (static_cast<uint32_t>(q[0] % 2048) << 20) ^ (static_cast<uint32_t>(q[1] % 1024) << 10) ^
                       static_cast<uint32_t>(q[2] % 1024);
    return static_cast<int32_t>(r);
}

namespace {

// write(out, byte) for each byte of the source (its channel count apart)
// and the consecutive 32-bit value it goes to.
template <typename Write>
void bytesToLabels(const FMMyImg* src, FMMyImg* dst, Write write)
{
    // The destination is written as one packed run of 32-bit values; its step is not used. With
    // several channels, the first byte of each pixel is read.
    if (!sameSize(src, dst))
        return;
    int32_t* out = static_cast<int32_t*>(dst->data);
    const int32_t stride = src->channels > 0 ? src->channels : 1;
    for (int32_t y = 0; y < src->height; ++y) {
        const uint8_t* in = static_cast<const uint8_t*>(src->data) + static_cast<ptrdiff_t>(y) * src->step;
        for (int32_t x = 0; x < src->width; ++x)
            write(*out++, in[static_cast<ptrdiff_t>(x) * stride]);
    }
}

} // namespace

void FM_U1to_I32(const FMMyImg* src, FMMyImg* dst)
{
    bytesToLabels(src, dst, [](int32_t& out, uint8_t v) { out = v; });
}

void U1to_I32_Thres(const FMMyImg* src, FMMyImg* dst, uint8_t t)
{
    // Values up to t leave the destination as it was, so the caller must have initialised it.
    bytesToLabels(src, dst, [t](int32_t& out, uint8_t v) {
        if (v > t)
            out = 255;
    });
}

void FM_I32to_U1(const FMMyImg* src, FMMyImg* dst)
{
    if (!sameSize(src, dst))
        return;
    const int32_t* in = static_cast<const int32_t*>(src->data);
    for (int32_t y = 0; y < src->height; ++y) {
        uint8_t* out = static_cast<uint8_t*>(dst->data) + static_cast<ptrdiff_t>(y) * dst->step;
        // Keeps the low 8 bits only: label 256 becomes 0. The input is read as a packed run, while
        // output rows follow the step.
        for (int32_t x = 0; x < src->width; ++x)
            out[x] = static_cast<uint8_t>(*in++);
    }
}

namespace {

// One bilinear sample of a plane with elements `stride` bytes apart and
// rows `below` bytes apart, at integer position (xi, yi) with fractions
// (fx, fy) of `one` = 2^bits; the last row and column take one pair only.
inline uint8_t bilinear(const uint8_t* p, ptrdiff_t stride, ptrdiff_t below, bool lastRow, bool lastCol, int32_t fx,
                        int32_t fy, int bits)
{
    const int32_t one = 1 << bits;
    // The edge cases come first so that no neighbour outside the plane is read. With 7 bits,
    // values 100 and 200 and fx = 32 give (100 * 96 + 200 * 32) >> 7 = 125.
    if (lastRow && lastCol)
        return p[0];
    if (lastRow)
        return static_cast<uint8_t>((p[0] * (one - fx) + p[stride] * fx) >> bits);
    if (lastCol)
        return static_cast<uint8_t>((p[0] * (one - fy) + p[below] * fy) >> bits);
    if (bits == 7)
        return static_cast<uint8_t>(((p[0] * (one - fy) + p[below] * fy) * (one - fx) +
                                     (p[stride] * (one - fy) + p[below + stride] * fy) * fx) >>
                                    14);
    return static_cast<uint8_t>((p[0] * (one - fx) * (one - fy) + p[stride] * fx * (one - fy) +
                                 p[below] * (one - fx) * fy + p[below + stride] * fx * fy) >>
                                16);
}

void resize7(const FMMyImg* src, FMMyImg* dst, int32_t channels, bool packedRows)
{
    if (!src || !dst || !src->data || !dst->data || dst->width <= 0 || dst->height <= 0 || src->width <= 0 ||
        src->height <= 0)
        return;
    // Source step per output pixel in 1/128 units, rounded down so that the last position stays
    // inside the source. From 100 to 30 pixels the step is 426, and pixel 29 lands at 12354 >> 7 =
    // 96. The product with 128 must fit 32 bits.
    const int32_t sx = src->width * 128 / dst->width;
    const int32_t sy = src->height * 128 / dst->height;
    // With packedRows, the lower neighbour is taken width * channels bytes further on, which is
    // the next row only if the source rows have no padding.
    const ptrdiff_t below = packedRows ? static_cast<ptrdiff_t>(src->width) * channels : src->step;
    for (int32_t i = 0; i < dst->height; ++i) {
        const int32_t y = i * sy;
        const int32_t yi = y >> 7;
        const int32_t fy = y & 127;
        const uint8_t* row = rowOf(src, yi);
        uint8_t* out = rowOf(dst, i);
        for (int32_t j = 0; j < dst->width; ++j) {
            const int32_t x = j * sx;
            const int32_t xi = x >> 7;
            const int32_t fx = x & 127;
            const uint8_t* p = row + static_cast<ptrdiff_t>(xi) * channels;
            for (int32_t c = 0; c < channels; ++c)
                out[j * channels + c] =
                    bilinear(p + c, channels, below, yi == src->height - 1, xi == src->width - 1, fx, fy, 7);
        }
    }
}

} // namespace

void FM_Resize_grey(const FMMyImg* src, FMMyImg* dst) { resize7(src, dst, 1, false); }

void FM_Resize_BGR(const FMMyImg* src, FMMyImg* dst) { resize7(src, dst, 3, true); }

// Works like the other resizers but with 1/256 fractions, on three interleaved bytes per pixel in
// plane 0. Both the row start and the lower neighbour follow the pitch, so padded rows are
// allowed.
void FM_Resize_BGR2(const FMImg* src, FMImg* dst)
{
    if (!src || !dst || !src->plane[0] || !dst->plane[0] || dst->width <= 0 || dst->height <= 0 || src->width <= 0 ||
        src->height <= 0)
        return;
    const int32_t sx = src->width * 256 / dst->width;
    const int32_t sy = src->height * 256 / dst->height;
    for (int32_t i = 0; i < dst->height; ++i) {
        const int32_t y = i * sy;
        const int32_t yi = y >> 8;
        const uint8_t* row = src->plane[0] + static_cast<ptrdiff_t>(yi) * src->pitch[0];
        uint8_t* out = dst->plane[0] + static_cast<ptrdiff_t>(i) * dst->pitch[0];
        for (int32_t j = 0; j < dst->width; ++j) {
            const int32_t x = j * sx;
            const int32_t xi = x >> 8;
            const uint8_t* p = row + static_cast<ptrdiff_t>(xi) * 3;
            for (int32_t c = 0; c < 3; ++c)
                out[j * 3 + c] = bilinear(p + c, 3, src->pitch[0], yi == src->height - 1, xi == src->width - 1,
                                          x & 255, y & 255, 8);
        }
    }
}

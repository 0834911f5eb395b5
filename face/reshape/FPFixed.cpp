/*
 * Computes reciprocals, quotients, lengths and square roots with integers alone. FPDivide
 * multiplies by FPInverse, which refines a seed from _rcp_tab; FPLENTH and FPSQRT scale their
 * input into the 60 bits that rootPairs can take.
 */
#include "face/reshape/FPFixed.h"

namespace {

constexpr int32_t seed(int i) { return int32_t((1 << 17) / (8 + i)); }

int leadingZeros(uint32_t a)
{
    int n = 0;
    while (n < 32 && !(a & (0x80000000u >> n)))
        ++n;
    return n;
}

// floor(sqrt(v)) of a value below 2^60, bit pair by bit pair (restoring).
uint32_t rootPairs(uint64_t v)
{
    uint64_t rem = 0, root = 0;
    // Thirty pairs cover 60 bits and anything higher would be dropped, so both callers bound v
    // first.
    for (int pair = 29; pair >= 0; --pair) {
        rem = (rem << 2) | ((v >> (2 * pair)) & 3u);
        const uint64_t trial = (root << 2) | 1u;
        root <<= 1;
        if (rem >= trial) {
            rem -= trial;
            root |= 1u;
        }
    }
    return uint32_t(root);
}

} // namespace

const int32_t _rcp_tab[8] = {seed(0), seed(1), seed(2), seed(3), seed(4), seed(5), seed(6), seed(7)};

int32_t FPInverse(int32_t x)
{
    if (x == 0)
        return 0x7FFFFFFF;
    const uint32_t a = x < 0 ? 0u - uint32_t(x) : uint32_t(x);
    const int n = leadingZeros(a);
    const int lead = 31 - n;
    const uint32_t i = lead >= 3 ? (a >> (lead - 3)) & 7u : (a << (3 - lead)) & 7u;
    int64_t r = 2 * int64_t(_rcp_tab[i]);
    if (n < 17)
        r >>= (16 - n);
    else
        r <<= (n - 16);
    // The seed is at most about one eighth too high, and each Newton step r * (2 - a * r / 2^30)
    // roughly squares that error: 1/8, 1/64, 1/4096.
    for (int step = 0; step < 2; ++step) {
        const int64_t t = int64_t(a) * (int64_t(1) << 17) * r;
        const int64_t hi = int64_t(uint64_t(t) & ~uint64_t(0xFFFFFFFFu));
        r = ((((int64_t(1) << 48) - hi) >> 32) * r) >> 15;
    }
    const int32_t out = int32_t(uint32_t(uint64_t(r)));
    return x < 0 ? int32_t(0u - uint32_t(out)) : out;
}

int32_t FPDivide(int32_t a, int32_t b)
{
    int64_t p;
    // Beyond 2^24 the reciprocal would be 64 or less, too coarse to use, so both operands drop
    // their low 8 bits, which nearly keeps the ratio.
    if (b >= -(1 << 24) && b < (1 << 24))
        p = (int64_t(a) * FPInverse(b)) >> 15;
    else
        p = (int64_t(a >> 8) * FPInverse(b >> 8)) >> 15;
    return int32_t(uint32_t(uint64_t(p)));
}

int32_t FPLENTH(int32_t a, int32_t b)
{
    const uint64_t ua = a < 0 ? 0u - uint64_t(int64_t(a)) : uint64_t(a);
    const uint64_t ub = b < 0 ? 0u - uint64_t(int64_t(b)) : uint64_t(b);
    const uint64_t s = ua * ua + ub * ub;   // at most 2^63: exact
    if ((s >> 32) > 0x3FFFFFFFu)
        return 0x7FFFFFFF;
    return int32_t(2u * rootPairs(s >> 2));
}

int32_t FPSQRT(int32_t x)
{
    if (uint32_t(x) > 0x3FFFFFFFu)
        return 0x7FFFFFFF;
    return int32_t(rootPairs((uint64_t(uint32_t(x)) << 32) >> 2));
}

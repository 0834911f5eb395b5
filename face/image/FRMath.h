#pragma once

// Fast single-precision approximations (square root, arc cosine, arc
// tangent, exponential, logarithm, power) from bit-level first guesses with
// Newton steps or from compiled-in tables, and a signed 64-bit number held
// in two 32-bit words. Pure functions over constant tables.

#include <array>
#include <cstdint>

// floor(1024 cos(k x 0.25 degrees)), k = 0 to 360.
extern const std::array<uint16_t, 361> g_FS_wCOS1024;

// 0 below 1e-6 (negative numbers included).
float FRFSQRT(float x);
// Radians in quarter-degree steps; FRFACOS(0) is 89.75 degrees, |x| >= 1
// gives 0 or pi.
float FRFACOS(float x);
// The same over any decreasing table of floor(1024 cos(k x 0.25 degrees)),
// k = 0 to 360: bisection over entries 0 to 359 for trunc(|x| 1024 + 0.5),
// the nearer of the two bracketing entries (a tie keeps the smaller angle).
float FRFACOSByTable(const uint16_t* cos1024, float x);
float FRFATAN(float x);
// e^x: 0 below -88, FLT_MAX where e^x passes the float range; NaN for NaN.
float FRFEXP(float x);
// ln x over every positive float; -FLT_MAX for 0, NaN below 0, FLT_MAX for
// infinity.
float FRFLOG(float x);
// a^b: 0 for a = 0, 1 for b = 0; for a < 0 the exponent is truncated to an
// integer. Results beyond the float range are +-FLT_MAX.
float FRFPOW(float a, float b);

// Value = hi x 2^32 + lo.
struct FRBigNum
{
    uint32_t lo;
    int32_t hi;
};

enum : long {
    FR_BIGNUM_OK = 10,
    FR_BIGNUM_OVERFLOW = -10,
};

void FRBigNum_InitFrom32(int32_t v, FRBigNum* out);
// Arithmetic shift right by s modulo 32; input and output may be one record.
void FRBigNum_Shr(const FRBigNum* in, uint32_t s, FRBigNum* out);
// Wrapping sum and difference; -1, 0 or 1 by the result's sign.
long FRBigNumAdd(FRBigNum a, FRBigNum b, FRBigNum* out);
long FRBigNumSub(FRBigNum a, FRBigNum b, FRBigNum* out);
// Two's-complement absolute value; 10.
long FRBigNumAbs(FRBigNum a, FRBigNum* out);
// Signed product; 10, or -10 (output untouched) when it does not fit.
long FRBigNumsignedMul(FRBigNum a, FRBigNum b, FRBigNum* out);

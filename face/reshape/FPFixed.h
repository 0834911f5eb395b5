#pragma once

// Integer helpers of the face reshaper's warps: a Q30 reciprocal, a Q15
// quotient, a vector length and a Q15 square root. 32-bit signed operands,
// 64-bit products.

#include <cstdint>

// The reciprocal seeds: entry i = floor(2^17 / (8 + i)), the seed for values
// whose three bits after the leading one read i.
extern const int32_t _rcp_tab[8];

// About 2^30 / x (truncated), with the sign of x; 0 gives 0x7FFFFFFF.
int32_t FPInverse(int32_t x);
// About a * 2^15 / b (Q15); the low 32 bits of the product.
int32_t FPDivide(int32_t a, int32_t b);
// 2 * floor(sqrt(floor((a^2 + b^2) / 4))): the length, always even;
// 0x7FFFFFFF when a^2 + b^2 >= 2^62.
int32_t FPLENTH(int32_t a, int32_t b);
// floor(sqrt(x * 2^30)) for 0 <= x <= 0x3FFFFFFF; 0x7FFFFFFF otherwise
// (negative x included).
int32_t FPSQRT(int32_t x);

#pragma once

// The makeup engine's numeric layer: an integer square root, table-driven
// single-precision square root, sine, cosine, inverse cosine, inverse
// tangent, logarithms, exponential and power, and the engine's pseudo-random
// generator. Free functions over the constant tables of AFMTables.h; only
// afmRANDOM keeps state, in the caller's word. Angles are radians; degrees
// are formed as (x * 180) / 3.1415927 in single precision, and ln 2 is the
// constant 0.693147. Trigonometric results are multiples of 1/1024, inverse
// ones multiples of a quarter degree.
//
// Outside their domains the functions answer at once: NaN in gives NaN out
// (afmFPOW with a = 0 or b = 0 excepted), and the limits are stated at each
// function.

#include <cstdint>

// floor(sqrt(a)) for every 32-bit a, bit by bit, without division.
uint32_t afmLSQRT(uint32_t a);

// sqrt(x) from the bit-pattern estimate and three Heron steps: 0 when x is
// below 1e-6 (negative numbers included); +infinity for +infinity.
float afmFSQRT(float x);

// Sine: exactly 0, 1 or -1 at 0, 90, 180 and 270 degrees, else a table
// value / 1024. The degrees are reduced into 0..360 exactly (by whole
// turns of the float's own value, for every finite angle); an angle whose
// degrees pass the float range (|x| above about 1.9e36) or a non-finite one
// gives NaN.
float afmFSIN(float x);
// Cosine: sqrt(1 - sin^2), negative when the reduced degrees, truncated,
// lie in 91..269 (so 90 to 91 degrees stay non-negative). NaN as the sine.
float afmFCOS(float x);
// Inverse cosine in [0, pi] by bisection over the quarter-degree cosine
// table (a tie keeps the smaller angle; afmFACOS(0) is 89.75 degrees).
// |x| >= 1 gives 0 or pi.
float afmFACOS(float x);
// Inverse tangent: the inverse cosine of 1 / sqrt(1 + x^2), with the sign of
// x; +-infinity gives +-89.75 degrees.
float afmFATAN(float x);

// ln a for a signed 64-bit a; 0 for a < 2. Made for a up to 2^30 (within
// 0.00025 there); larger values are scaled the same way.
float afmLLOG(int64_t a);
// e^x for x below 89 (within a relative 2e-6); 0 for x < -88; +infinity
// from 89 on (where the float range has ended already).
float afmFEXP(float x);
// ln x, made for 2^-30 <= x <= 2^30; any other positive finite x is scaled
// the same way. 0 gives -infinity, +infinity gives +infinity, a negative x
// gives NaN.
float afmFLOG(float x);
// a^b: 0 for a = 0 (even with b = 0), else 1 for b = 0. For a > 0 by the
// logarithm and the exponential steps (0 when b ln a < -88, +infinity from
// 89). For a < 0 the exponent is b truncated to an integer n (1 for n = 0,
// 1/a taken for n < 0), raised by squaring and multiplying; |b| of 2^63 or
// more, and infinity, count as 2^63 (an even power).
float afmFPOW(float a, float b);

// Three steps of s = s * 1103515245 + 12345 (mod 2^32): bits 16-26 of the
// first, 16-25 of the second and 16-25 of the third make result bits 20-30,
// 10-19 and 0-9. The state keeps the third step. 0 and no step for a null
// state.
uint32_t afmRANDOM(uint32_t* state);

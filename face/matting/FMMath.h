#pragma once

// The face matting's numeric layer: an integer square root and table-driven
// single-precision square root, sine, cosine, inverse cosine, inverse
// tangent, exponential, logarithms and power (over FMTables.h), the
// library's pseudo-random generator, the converters between byte masks and
// 32-bit label images, and three bilinear resizers. Angles are radians;
// degrees are formed as (x * 180) / 3.1415927 in single precision, ln 2 is
// 0.693147. Results are bit-exact to the steps stated here, since the
// matting's masks depend on them.
//
// Outside their domains the functions answer at once, with the results
// stated at each (0, +-FLT_MAX or NaN) instead of looping or reading past a
// table.

#include <cstdint>

struct FMMyImg;
struct FMImg;

// floor(sqrt(a)) bit by bit without division; 0 for a < 0.
int32_t LSQRT(int32_t a);

// sqrt(x) for x >= 0 from the bit-pattern estimate and three Newton steps
// (a tiny positive number for 0). Kept apart from the image layer's
// one-step FRFSQRT.
float FSQRT(float x);

// Sine: 0, 1 or -1 exactly at 0, 90, 180 and 270 degrees, else a quarter-
// degree table value / 1024. The degrees are brought into 0..360 by turns
// of 360; beyond two turns this is done by one exact remainder, which is
// what the turn-by-turn steps give wherever they end in reasonable time.
// NaN for a non-finite angle or one whose degrees pass the float range.
float FSIN(float x);
// Cosine: FSQRT(1 - sin^2), negative when the whole degrees (truncated,
// modulo 360) lie in 91..269. NaN as FSIN.
float FCOS(float x);
// Inverse cosine by bisection over the quarter-degree cosines: [0, pi];
// |x| > 1 gives 0 or pi (FACOS(0) is 89.75 degrees); NaN for NaN.
float FACOS(float x);
// Inverse tangent as FACOS(1 / FSQRT(x^2 + 1)) with the sign of x; where
// x^2 + 1 leaves the float range the argument of FACOS is 0 (+-89.75
// degrees). NaN for NaN.
float FATAN(float x);

// e^x: 0 for x < -88; FLT_MAX where e^x passes the float range (from about
// 88.72, and for every x >= 89, past the e^n table); NaN for NaN.
float FEXP(float x);
// ln a for an i32 a; 0 for a < 2.
float LLOG(int32_t a);
// ln x for x > 0; -FLT_MAX for 0, FLT_MAX for +infinity, NaN for a negative
// x or NaN.
float FLOG(float x);
// a^b: 0 for a = 0; 1 for b = 0; for a > 0 e^(b ln a) by FLOG's and FEXP's
// steps (0 below -88); for a < 0 a multiplied by itself trunc(b) times (1/a
// for a negative count), exponents beyond 65,536 by squaring. NaN for a NaN
// argument.
float FPOW(float a, float b);

// Three linear congruential steps of the caller's state; the new state is
// the third. Bits of the three steps' upper halves make the result.
int32_t RANDOM(uint32_t* state);

// Byte mask to 32-bit labels and back, for two images of the same positive
// size (otherwise nothing). The byte side advances by its channel count per
// pixel (FM_U1to_I32) or by one (FM_I32to_U1) and by its step per row; the
// 32-bit side is read or written as consecutive values.
void FM_U1to_I32(const FMMyImg* src, FMMyImg* dst);
void FM_I32to_U1(const FMMyImg* src, FMMyImg* dst);
// As FM_U1to_I32, but writes 255 where the byte is above t and leaves every
// other output value as it was.
void U1to_I32_Thres(const FMMyImg* src, FMMyImg* dst, uint8_t t);

// Bilinear resizes in 7-bit fixed point over the row tables: one byte per
// element, or three-byte pixels whose lower neighbour is width x 3 bytes on.
void FM_Resize_grey(const FMMyImg* src, FMMyImg* dst);
void FM_Resize_BGR(const FMMyImg* src, FMMyImg* dst);
// Bilinear resize of three-byte pixels (plane 0, own pitches) in 8-bit
// fixed point.
void FM_Resize_BGR2(const FMImg* src, FMImg* dst);

#pragma once

// The makeup engine's per-pixel colour conversions in integer arithmetic.
// Words hold three 8-bit fields in bits 16-23, 8-15 and 0-7; bits 24-31 are
// ignored on input and 0 on output:
//   RGB word R G B; BGR word B G R (the 0x00BBGGRR colours of the effects);
//   YUV word Y U V, full-range BT.601 (the face library's Q15 pair);
//   HSV word H (256 units a turn) S V; HSI word H (255 units a turn) S I.
// Every function is total over its words; the integer arguments of
// afmRGB2Y and afmYUV2Hue are stated at each.

#include <cstdint>

uint32_t afmRGB2YUV(uint32_t rgb);
uint32_t afmBGR2YUV(uint32_t bgr);
uint32_t afmYUV2RGB(uint32_t yuv);
// (9798 R + 19235 G + 3736 B + 16384) >> 15, not limited: 0..255 for 8-bit
// inputs, the same formula (in 64 bits) for any others.
int64_t afmRGB2Y(int32_t r, int32_t g, int32_t b);

// HSV: S = (round(255 * 4096 / V) * (V - min) + 2048) >> 12; the hue from
// the largest channel (ties to R, then G) through round(2^20 / (6 delta)),
// wrapped into 0..255. Back through whole degrees (H * 360) >> 8.
uint32_t afmRGB2HSV(uint32_t rgb);
uint32_t afmBGR2HSV(uint32_t bgr);
uint32_t afmHSV2RGB(uint32_t hsv);
uint32_t afmHSV2BGR(uint32_t hsv);

// HSI by the engine's table inverse cosine and cosine: black is 0, a grey
// has H 63, S 0 and I its level.
uint32_t afmRGB2HSI(uint32_t rgb);
uint32_t afmBGR2HSI(uint32_t bgr);
uint32_t afmHSI2RGB(uint32_t hsi);

// The green-to-red ratio of a YUV pixel: 255 when G >= R, else
// floor(256 G / R), with R and G converted and limited as in afmYUV2RGB.
// Y, U and V are 0..255; values outside are limited to it first.
int64_t afmYUV2Hue(int64_t y, int64_t u, int64_t v);

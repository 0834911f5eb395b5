#pragma once

// Laying a colour onto a frame under a weight mask, in place: multiply,
// screen, eye-shadow blend, add and colour dodge, and the tint of AFMTint.h
// for every other flags value. YUV frames in the seven layouts of
// AFMYuvLayout.h take fast paths pair by pair (multiply without leaving
// YUV); other YUV layouts and BGR frames a per-pixel path through RGB.
//
// The colour is R | G << 8 | B << 16; intensity 256 is full strength; mask
// weights 0..255. The processed area is the mask rectangle clipped to the
// image and even-aligned: from (L + 1) & ~1, (T + 1) & ~1 to R & ~1,
// B & ~1; every pixel takes its own mask byte. Nothing is returned; an image
// the routines cannot handle stays unchanged.

#include <cstdint>

#include "face/makeup/AFMImg.h"
#include "face/makeup/AFMMask.h"

constexpr int64_t AFM_CLR_MULTIPLY = 16;
constexpr int64_t AFM_CLR_SCREEN = 32;
constexpr int64_t AFM_CLR_SHADOW = 48;
constexpr int64_t AFM_CLR_ADD = 64;
constexpr int64_t AFM_CLR_DODGE = 80;

// Fast paths: YUYV all five modes; the other six layouts multiply and
// shadow (screen and add leave them unchanged). Tint (any other flags) on
// YUV frames only. On BGR frames the colour's red pairs with the pixel's
// red.
void afmImgColorByMask(AFMImg* img, const AFMAreaMask* mask, uint32_t colour, int64_t intensity, int64_t flags);

// Blends a small image placed with its top-left pixel at (x, y): a grey
// image (0x10100011) is a weight mask for afmImgColorByMask with the one
// colour; a BGR image (0x00700013) is multiplied into a frame of the seven
// fast layouts pixel by pixel with its own colours (flags 16 only; pairs
// whose even source pixel is white, every channel 254 or more, are
// skipped). Intensity is limited to 256.
void afmImgColorByMaskEx(AFMImg* target, const AFMImg* src, int64_t x, int64_t y, int64_t intensity,
                         uint32_t colour, int64_t flags);

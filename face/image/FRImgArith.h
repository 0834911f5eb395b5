#pragma once

// Arithmetic over one plane of samples given as (pointer, pitch, width,
// height): difference, sum, scaling and gain of 8-bit blocks, thresholds
// into masks, resizing of grey planes, integral images and box smoothing.
// Sample types are FRImgFormat codes of which code & 0xFF0 is read:
// FR_SAMPLE_U8 (0x010) or FR_SAMPLE_I8 (0x110). A missing block of a
// non-empty size gives -2. Nothing here keeps state.

#include <cstdint>

// out = clamp(a - b, -128, 127); a and b u8 of one type, out i8. 0 or -701.
long FRImgSubtract(const uint8_t* a, int32_t aPitch, uint32_t aType, const uint8_t* b, int32_t bPitch,
                   uint32_t bType, int8_t* out, int32_t outPitch, uint32_t outType, uint32_t width,
                   uint32_t height);
// out = clamp(a + d, 0, 255); a and out u8 of one type, d i8. 0 or -701.
long FRImgAdd(const uint8_t* a, int32_t aPitch, uint32_t aType, const int8_t* d, int32_t dPitch, uint32_t dType,
              uint8_t* out, int32_t outPitch, uint32_t outType, uint32_t width, uint32_t height);
// v' = (factor * v + 128) >> 8, clamped to the type; a factor of 256 copies
// (nothing to do in place). 0 or -701.
long FRImgMulti(const void* src, int32_t srcPitch, uint32_t srcType, void* dst, int32_t dstPitch, uint32_t dstType,
                uint32_t width, uint32_t height, int32_t factor);
// v' = ((v + offset) * gain) >> 8, clamped; offset 0 and gain 256 between
// equal types copy. 0, or -701 for a pair of types other than u8 to u8 and
// i8 to i8 (outside that copy).
long FRImgTune(const void* src, int32_t srcPitch, uint32_t srcType, void* dst, int32_t dstPitch, uint32_t dstType,
               uint32_t width, uint32_t height, int32_t offset, int32_t gain);
// Kinds: 1 255 when v <= t else 0; 2 v when v > t else 0; 3 0 when v > t
// else v; 4 255 when v > t else v; 5 v when v > t else 255; any other 255
// when v > t else 0. 0 (or -2 for a missing block).
long FRImgThresh(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, uint32_t width,
                 uint32_t height, int32_t threshold, uint32_t kind);

enum : int32_t {
    FR_RESIZE_NEAREST = 0,
    FR_RESIZE_BILINEAR = 1,
    FR_RESIZE_MAX_CENTRE = 2,   // reductions only
};
// Separate source and destination; an empty side writes nothing.
void GrayResize(const uint8_t* src, int32_t srcPitch, int32_t srcWidth, int32_t srcHeight, uint8_t* dst,
                int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, int32_t kind);

// Integral images of width + 1 columns and height + 1 rows (pitch in
// elements): row 0 and column 0 are zero, entry (y, x) sums rows 0 to
// y - 1 and columns 0 to x - 1. FRIntegral keeps sums modulo 2^16 and square
// sums in 32 bits; FRIntegral_UINT32 both in 32 bits (modulo 2^32). The
// square sums only when squareSum is non-null; other source types write
// nothing.
void FRIntegral(const void* src, int32_t srcPitch, uint32_t srcType, int16_t* sum, int32_t* squareSum,
                uint32_t pitch, uint32_t width, uint32_t height);
void FRIntegral_UINT32(const void* src, int32_t srcPitch, uint32_t srcType, int32_t* sum, int32_t* squareSum,
                       uint32_t pitch, uint32_t width, uint32_t height);

// Box mean over size x size samples through an integral image; the border
// averages the part of the window inside the block. Returns 0 without
// writing when the window is 0 or not smaller than both sides; -201 when
// the integral cannot be allocated; -701 for a destination type other than
// u8.
long FRSmoothBlock(void* memContext, const uint8_t* src, int32_t srcPitch, uint32_t srcType, uint8_t* dst,
                   int32_t dstPitch, uint32_t dstType, uint32_t width, uint32_t height, uint32_t size);

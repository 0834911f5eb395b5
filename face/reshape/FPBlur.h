#pragma once

// Integer box blur with its own reach on each side, and a Gaussian made of
// three box passes. Each output sample is the mean of the input samples of
// its window clipped to the image: (sum * floor(2^23 / n) + 2^22) >> 23, n
// the number of samples inside (rounded, so that flat areas stay flat). The cost per pixel does not depend on the reach
// (running sums along rows, column accumulators over rows). Source and
// destination may be the same buffer.
//
// Formats: 0x201 three interleaved 8-bit channels; 0x501 and 0x506 packed
// 4:2:2 (each pixel's luma, and the two chroma samples of its pair counted
// for both of its pixels; a pair's chroma is written from its first pixel's
// window); any other value one 8-bit channel.

#include <cstdint>

// ha left, va up, hb right, vb down; all >= 0, ha + hb and va + vb not 0.
// 1 done, 0 for a bad argument (also a size <= 0, a pitch shorter than a
// row, an odd width of a packed image, a window of more than 2^23 samples
// inside the image) or exhausted memory.
int adlBoxBlurA(const uint8_t* src, int32_t width, int32_t height, int32_t pitch, uint32_t format, uint8_t* dst,
                int32_t ha, int32_t va, int32_t hb, int32_t vb);
// size <= 1 copies (height x pitch bytes) when src and dst differ; else an
// even size grows by one, r = size >> 1, and three box passes of reach r
// run src -> dst -> dst -> dst. 0 for null planes or a width below the size.
int adlGaussianBlurA(const uint8_t* src, int32_t width, int32_t height, int32_t pitch, uint32_t format, uint8_t* dst,
                     int32_t size);

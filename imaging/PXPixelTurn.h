#pragma once

// Quarter turns of packed pixel images, as exact permutations of pixels:
// the turned image of a width x height picture is height x width for 90 and
// 270 degrees. Turning is clockwise on screen (rows run downwards): a quarter
// turn sends the pixel at (x, y) to (height - 1 - y, x). The work is split in
// bands of destination rows over the engines' thread pool, and walks the
// source in small tiles so that both images are read and written a cache
// line at a time.

#include <cstdint>

// Turns `src` (width x height pixels of `pixelBytes` bytes: 1, 2, 3, 4 or 8;
// rows `srcStride` bytes apart) by `degrees` (0, 90, 180 or 270; others are
// refused) into `dst`, whose rows are `dstStride` bytes apart and which must
// hold the turned size. The buffers must not overlap. False for a refused
// argument, with nothing written.
bool PXTurnPixels(const uint8_t* src, int width, int height, int srcStride, int pixelBytes, int degrees,
                  uint8_t* dst, int dstStride);

// Mirrors `src` left to right (`horizontal`) and/or top to bottom
// (`vertical`) into `dst` of the same size, in bands of rows; the same
// argument rules and refusals as PXTurnPixels.
bool PXMirrorPixels(const uint8_t* src, int width, int height, int srcStride, int pixelBytes, bool horizontal,
                    bool vertical, uint8_t* dst, int dstStride);

#pragma once

// Grey morphology on 8-bit planes (data, pitch, width, height): dilation and
// erosion with a (2r + 1) square window clipped to the plane, and an edge
// ramp that lowers the inside border of every non-zero run.

#include <cstdint>

// In place. 0; -2 for a null plane, a negative radius or sizes that do not
// fit the pitch; -201 when the work buffer cannot be had (plane unchanged).
int64_t afmDilate_Gray(void* mem, uint8_t* data, int64_t pitch, int64_t width, int64_t height, int64_t r);
int64_t afmErose_Gray(void* mem, uint8_t* data, int64_t pitch, int64_t width, int64_t height, int64_t r);
// The radius-3 row minimum (window clipped at the row ends) of each of
// `rows` source rows of `rowLength` bytes, written transposed: source row j
// becomes destination column j, the destination pitch being `rows`.
void Erose_Gray_H_3_EX(const uint8_t* src, uint8_t* dst, int64_t srcPitch, int64_t rowLength, int64_t rows);
// Lowers the first and last `length` pixels of each run by step * length,
// step less per pixel inward (rows, then columns one step weaker when
// leaving). 0, -2 for bad arguments, -201 when the copy cannot be had.
int64_t afmSmoothEdge_U8(void* mem, uint8_t* data, int64_t pitch, int64_t width, int64_t height, int64_t step,
                         int64_t length);

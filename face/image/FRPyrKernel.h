#pragma once
// The sample filters of the block pyramids: the reduce that makes a
// half-resolution low-pass level (3 x 3 binomial, reflected at the edges),
// the prediction P of a fine level from a coarse one, and the analysis and
// synthesis that subtract and add P in place. Buffers are addressed by the
// position of coordinate (0, 0) and a pitch in bytes; rectangles are
// x0..x1 - 1, y0..y1 - 1. Each dispatcher runs its 8-bit kernel only for
// the format code 0x010 exactly, writes nothing otherwise, and returns 0.
#include "face/image/FRMask.h"
#include <cstdint>

// Coarse (x, y) = (sum w(i) w(j) f(2y + i, 2x + j) + 8) >> 4, w = 1 2 1;
// at x = 0 (when x0 = 0) column -1 is column 1, and when 2 x1 >= fineWidth
// the last output's column 2x + 1 is its column 2x - 1 (rows likewise). A
// fine block of one column or row reads that one sample.
long FRReduceBlock(void* memContext, const uint8_t* fine, int32_t finePitch, int32_t fineWidth, int32_t fineHeight,
                   int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t* coarse, int32_t coarsePitch,
                   uint32_t format);
void FRReduceBlock_U8_C(const uint8_t* fine, int32_t finePitch, int32_t fineWidth, int32_t fineHeight, int32_t x0,
                        int32_t x1, int32_t y0, int32_t y1, uint8_t* coarse, int32_t coarsePitch);

// Fine (x, y) over coarse (x / 2, y / 2): even/even c, odd columns or rows
// the mean of two neighbours rounded down, odd/odd the mean of the two
// row means. When x1 = 2 Wc the last column is not written; when y1 = 2 Hc
// the last row is a copy of the one above.
long FRAnalysisBlock(void* memContext, uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                     const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight,
                     uint32_t format);
long FRSynthesisBlock(void* memContext, uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                      const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight,
                      uint32_t format);
long FRExpandBlock(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                   const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight,
                   uint32_t format);
// detail = sat_i8(v - P), v = clamp(detail + P, 0, 255), v = P.
void FRAnalysisBlock_U8_C(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                          const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight);
void FRSynthesisBlock_U8_C(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                           const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight);
void FRExpandBlock_U8_C(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                        const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight);

// The reduce and expansion over rectangles in level coordinates: the fine
// buffer's first sample is fine coordinate (fineRect.left, fineRect.top),
// the coarse buffer's coarse coordinate coarseOrigin.
long FRReduceRect(void* memContext, const uint8_t* fine, const FRRect* fineRect, int32_t finePitch,
                  const FRRect* coarseRect, uint8_t* coarse, const int32_t coarseOrigin[2], int32_t coarsePitch,
                  uint32_t format);
long FRExpandRect(uint8_t* fine, const int32_t fineOrigin[2], int32_t finePitch, const FRRect* fineRect,
                  const uint8_t* coarse, const FRRect* coarseRect, int32_t coarsePitch, uint32_t format);

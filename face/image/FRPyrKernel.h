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

// The packed-luma family: the luma of a full-resolution image reduced
// straight into a half-resolution bordered block, and an expanded block
// blended back into the image's luma through a mask of one weight per
// cell. Planar images go through their luma plane; YUYV, UYVY and Y1VY0U
// through their own kernels; any other code gives -101.
struct FRBorderBlock;
struct FRImg;
// Coarse (x, y) = (sum w(i) w(j) Y(2y + i, 2x + j) + 8) >> 4 with the
// neighbour left of pixel 0 (above row 0) replicated; the range is kept
// where pixel 2x + 1 and row 2y + 1 lie inside the image. Then the block is
// mirror-filled around the range.
long FRReduceYBlock(void* memContext, FRBorderBlock* coarse, const FRImg* image);
void FRReduceYBlock_YUYV(const uint8_t* image, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                         uint8_t* coarse, int32_t coarsePitch);
void FRReduceYBlock_UYVY(const uint8_t* image, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                         uint8_t* coarse, int32_t coarsePitch);
void FRReduceYBlock_Y1VY0U(const uint8_t* image, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                           uint8_t* coarse, int32_t coarsePitch);
// One coarse row y of the range x0..x1 - 1.
void FRReduceYRows_YUYV(const uint8_t* image, int32_t pitch, int32_t y, int32_t x0, int32_t x1, uint8_t* out);
void FRReduceYRows_UYVY(const uint8_t* image, int32_t pitch, int32_t y, int32_t x0, int32_t x1, uint8_t* out);
void FRReduceYRows_Y1VY0U(const uint8_t* image, int32_t pitch, int32_t y, int32_t x0, int32_t x1, uint8_t* out);

// Rounded bilinear prediction Q of the coarse block, blended into the luma
// over image columns 2 originX .. 2 (originX + inner width) - 1 (rows
// likewise): out = (Q 256 + (out - Q)(256 - m) + 128) >> 8, m the mask
// weight of the pixel's cell. The kernels below take the coarse samples at
// level coordinate (0, 0), and as coarseWidth and coarseHeight the level
// coordinates where the coarse buffer ends (right and lower neighbours
// stop there); fine coordinates are image pixels.
long FRExpandYBlock(const FRImg* image, const FRBorderBlock* coarse, int32_t cellWidth, int32_t cellHeight,
                    const FRMask* mask);
// Planar luma, cell by cell: m <= 5 unchanged, up to 249 blended, from 250
// replaced by Q.
void FRExpandBlockByMask(uint8_t* luma, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                         const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight,
                         int32_t cellWidth, int32_t cellHeight, const FRMask* mask);
void FRExpandRowsByMask(uint8_t* row, int32_t x0, int32_t x1, int32_t y, const uint8_t* coarse, int32_t coarsePitch,
                        int32_t coarseWidth, int32_t coarseHeight, uint8_t m);
// Packed layouts, 2 x 2 pixel groups at even (x, y) with the mask sample
// nearest the cell centre: m <= 1 unchanged, otherwise blended.
void FRExpandYBlock_YUYV(uint8_t* image, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                         const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight,
                         int32_t cellWidth, int32_t cellHeight, const FRMask* mask);
void FRExpandYBlock_UYVY(uint8_t* image, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                         const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight,
                         int32_t cellWidth, int32_t cellHeight, const FRMask* mask);
void FRExpandYBlock_Y1VY0U(uint8_t* image, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                           const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight,
                           int32_t cellWidth, int32_t cellHeight, const FRMask* mask);
void FRExpandYRows_YUYV(uint8_t* row, int32_t pitch, int32_t x0, int32_t x1, int32_t y, const uint8_t* coarse,
                        int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight, const uint8_t* maskRow,
                        int32_t cellWidth);
void FRExpandYRows_UYVY(uint8_t* row, int32_t pitch, int32_t x0, int32_t x1, int32_t y, const uint8_t* coarse,
                        int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight, const uint8_t* maskRow,
                        int32_t cellWidth);
void FRExpandYRows_Y1VY0U(uint8_t* row, int32_t pitch, int32_t x0, int32_t x1, int32_t y, const uint8_t* coarse,
                          int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight, const uint8_t* maskRow,
                          int32_t cellWidth);

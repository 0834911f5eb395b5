#pragma once

// Blocks and block pyramids of the noise-reduction engine: plain blocks,
// blocks with margins, bordered blocks that know their place in the image,
// the mirror fill of what lies outside the image, Laplacian pyramids of one
// plane and of all planes of an image block, and the reduce, expand,
// analysis and synthesis kernels. All samples are 8-bit.

#include "engines/denoise/SLDImg.h"

#include <cstdint>

// Block: format holds a sample format (0x10 unsigned, 0x110 signed).
struct SLDBlock
{
    uint8_t* data;
    uint32_t format;
    int32_t width;
    int32_t height;
    int32_t pitch;
};

// Block with margins: width and height include the margins.
struct SLDBlockExt : SLDBlock
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Bordered block: (x, y) is the image position of the inner area's first
// pixel, imgWidth x imgHeight the size of the image at this block's level.
// Buffer column c shows image column x - left + c.
struct SLDCBlock : SLDBlockExt
{
    int32_t x;
    int32_t y;
    int32_t imgWidth;
    int32_t imgHeight;
};

// Pyramid of one plane: n levels, n - 1 detail levels (signed).
struct SLDPyramid
{
    int32_t levelCount;
    SLDCBlock* levels;
    SLDCBlock* details;
};

// Image pyramid: pyramid 0 luma, pyramids 1 and 2 chroma.
struct SLDImgPyramid
{
    int32_t planeCount;
    SLDPyramid* pyramids;
};

struct SLDSize
{
    int32_t width;
    int32_t height;
};

// Blocks.
int32_t B_Init_Ex(SLDMemCtx mem, SLDBlock* blk, uint32_t format, int32_t width, int32_t height);
int32_t B_Init(SLDBlock* blk, uint32_t format, int32_t width, int32_t height);
int32_t B_Create(SLDMemCtx mem, SLDBlock* blk, uint32_t format, int32_t width, int32_t height);
void B_Release(SLDMemCtx mem, SLDBlock* blk);
int32_t B_UpdateBlock(SLDBlock* blk, uint8_t* img, int32_t imgPitch, uint32_t imgSample, int32_t step,
                      int32_t index, int32_t x, int32_t y, int32_t load);
int32_t BE_Init_Ex(SLDMemCtx mem, SLDBlockExt* blk, uint32_t format, const SLDRect* margins, int32_t width,
                   int32_t height);
int32_t BE_Create(SLDMemCtx mem, SLDBlockExt* blk, uint32_t format, const SLDRect* margins, int32_t width,
                  int32_t height);
int32_t BE_Init(SLDMemCtx mem, SLDBlockExt* blk, uint32_t format, const SLDRect* margins, int32_t width,
                int32_t height);
void BE_Release(SLDMemCtx mem, SLDBlockExt* blk);
// The inner area of a block with margins, as a plain block over its buffer.
SLDBlock BE_ValidBlock(const SLDBlockExt* blk);
int32_t CB_Init_Ex(SLDMemCtx mem, SLDCBlock* blk, uint32_t format, const SLDRect* margins, int32_t width,
                   int32_t height, int32_t imgWidth, int32_t imgHeight);
int32_t CB_Create(SLDMemCtx mem, SLDCBlock* blk, uint32_t format, const SLDRect* margins, int32_t width,
                  int32_t height, int32_t imgWidth, int32_t imgHeight);
int32_t CB_Init(SLDMemCtx mem, SLDCBlock* blk, uint32_t format, const SLDRect* margins, int32_t width,
                int32_t height, int32_t imgWidth, int32_t imgHeight);
void CB_Release(SLDMemCtx mem, SLDCBlock* blk);
void CB_OffSetValidRect(SLDCBlock* blk, int32_t x, int32_t y);
void CB_AutoMirrorFill(SLDCBlock* blk, int32_t, int32_t);
// Mirror fill around a block's inner area.
void BE_MirrorFill(SLDBlockExt* blk);
void MirrorFill(uint8_t* buf, int32_t width, int32_t height, int32_t pitch, uint32_t format, const SLDRect* inside);
int32_t CB_UpdateValid(SLDCBlock* blk, int32_t load, uint8_t* img, int32_t imgPitch, uint32_t imgSample,
                       int32_t step, int32_t index);
int32_t CB_Synthesis(SLDMemCtx mem, SLDCBlock* dst, SLDCBlock* detail, SLDCBlock* coarse);
// A view of a bordered block whose window starts at the buffer's first pixel
// that lies in the image and whose right and bottom margins are the parts of
// the buffer outside the image: its inner area is all the buffer that the
// image covers. Same buffer, same pixel-to-image mapping.
SLDCBlock GetValidBlock(const SLDCBlock* blk);
// Reads every pixel of the buffer that the image covers, margins included,
// from the image (B_UpdateBlock's step and channel index), then mirror-fills
// the rest.
int32_t CB_LoadBlock(SLDCBlock* blk, uint8_t* img, int32_t imgPitch, uint32_t imgSample, int32_t step,
                     int32_t index);
// Reduces the fine bordered block into the coarse one over the coarse pixels
// whose sources lie in the fine buffer; with `clip`, also only those that lie
// in the coarse level's image. No mirror fill.
int32_t CB_Reduce(const SLDCBlock* fine, SLDCBlock* coarse, int32_t clip);
// Expands the coarse bordered block into the fine one over the fine pixels
// that the coarse buffer predicts; with `clip`, also only those that lie in
// the fine level's image. No mirror fill.
int32_t CB_Expand(const SLDCBlock* coarse, SLDCBlock* fine, int32_t clip);

// Pyramids of one plane.
int32_t PB_CreateFrame(SLDMemCtx mem, SLDPyramid* pyd, int32_t n);
void PB_ReleaseFrame(SLDMemCtx mem, SLDPyramid* pyd);
int32_t PB_Init_Ex(SLDMemCtx mem, SLDPyramid* pyd, uint32_t format, int32_t imgWidth, int32_t imgHeight,
                   const SLDSize* blockSize, const SLDRect* levelMargins, const SLDRect* detailMargins, int32_t n,
                   int32_t inPlace);
int32_t PB_Create(SLDMemCtx mem, SLDPyramid* pyd, uint32_t format, int32_t imgWidth, int32_t imgHeight,
                  const SLDSize* blockSize, const SLDRect* levelMargins, const SLDRect* detailMargins, int32_t n,
                  int32_t inPlace);
void PB_SetPosEx(SLDPyramid* pyd, int32_t x, int32_t y, int32_t w, int32_t h, int32_t imgWidth, int32_t imgHeight);
// Window positions only, without the edge resizing of PB_SetPosEx.
void PB_SetPos(SLDPyramid* pyd, int32_t x, int32_t y);
int32_t PB_Analysis(SLDMemCtx mem, SLDPyramid* pyd, SLDCBlock* copies);
int32_t PB_Synthesis(SLDMemCtx mem, SLDPyramid* pyd);
void PB_Release(SLDMemCtx mem, SLDPyramid* pyd);

// Image pyramids.
int32_t IPB_CreateFrame(SLDMemCtx mem, SLDImgPyramid* ipb, int32_t k, int32_t lumaLevels, int32_t chromaLevels);
void IPB_ReleaseFrame(SLDMemCtx mem, SLDImgPyramid* ipb);
int32_t IPB_Init_Ex(SLDMemCtx mem, SLDImgPyramid* ipb, uint32_t format, int32_t imgWidth, int32_t imgHeight,
                    const SLDSize* blockSize, const SLDRect* levelMargins, const SLDRect* detailMargins,
                    int32_t lumaLevels, int32_t chromaLevels, int32_t inPlace);
int32_t IPB_Create(SLDMemCtx mem, SLDImgPyramid* ipb, uint32_t format, int32_t imgWidth, int32_t imgHeight,
                   const SLDSize* blockSize, const SLDRect* levelMargins, const SLDRect* detailMargins,
                   int32_t lumaLevels, int32_t chromaLevels, int32_t inPlace);
void IPB_SetPosEx(SLDImgPyramid* ipb, int32_t x, int32_t y, int32_t w, int32_t h, int32_t imgWidth,
                  int32_t imgHeight);
void IPB_SetPos(SLDImgPyramid* ipb, int32_t x, int32_t y);
int32_t IPB_UpdateBlock(SLDImgPyramid* ipb, SLDImg* img, int32_t load);
int32_t IPB_Analysis(SLDMemCtx mem, SLDImgPyramid* ipb);
void IPB_Release(SLDMemCtx mem, SLDImgPyramid* ipb);

// Kernels. The fine block's column c corresponds to coarse column
// (c - dx) / 2 (dx, dy: where coarse pixel (0, 0) lies in the fine buffer).
// Reduce: coarse rectangle [x0, x1) x [y0, y1).
void SLDReduceBlock(const uint8_t* fine, int32_t finePitch, int32_t fineWidth, int32_t fineHeight, uint32_t fineFmt,
                    uint8_t* coarse, int32_t coarsePitch, uint32_t coarseFmt, int32_t dx, int32_t dy, int32_t x0,
                    int32_t y0, int32_t x1, int32_t y1);
// Expand: fine rectangle [x0, x1) x [y0, y1) written from coarse (cw x ch).
void SLDExpandBlock(const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight,
                    uint32_t coarseFmt, uint8_t* fine, int32_t finePitch, int32_t dx, int32_t dy, int32_t x0,
                    int32_t y0, int32_t x1, int32_t y1);
// In place: the fine rectangle becomes fine - prediction (signed, saturated).
void SLDAnalysisBlock(uint8_t* fine, int32_t finePitch, const uint8_t* coarse, int32_t coarsePitch,
                      int32_t coarseWidth, int32_t coarseHeight, uint32_t coarseFmt, int32_t dx, int32_t dy,
                      int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// In place: the detail rectangle becomes detail + prediction (clamped).
void SLDSynthesisBlock(uint8_t* fine, int32_t finePitch, const uint8_t* coarse, int32_t coarsePitch,
                       int32_t coarseWidth, int32_t coarseHeight, uint32_t coarseFmt, int32_t dx, int32_t dy,
                       int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The kernels' two forms, without the format checks: the _Arm forms work on
// four samples per 32-bit word where the fine and coarse buffers and pitches
// are 4-byte aligned, and hand the rows and columns at the rectangle's edges
// (and unaligned buffers) to the sample-by-sample _C forms; both give the
// same values.
void SLDReduceBlock_U8_C(const uint8_t* fine, int32_t finePitch, int32_t fineWidth, int32_t fineHeight, uint8_t* coarse,
                         int32_t coarsePitch, int32_t dx, int32_t dy, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void SLDReduceBlock_U8_Arm(const uint8_t* fine, int32_t finePitch, int32_t fineWidth, int32_t fineHeight,
                           uint8_t* coarse, int32_t coarsePitch, int32_t dx, int32_t dy, int32_t x0, int32_t y0,
                           int32_t x1, int32_t y1);
void SLDExpandBlock_U8_C(const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight,
                         uint8_t* fine, int32_t finePitch, int32_t dx, int32_t dy, int32_t x0, int32_t y0, int32_t x1,
                         int32_t y1);
void SLDExpandBlock_U8_Arm(const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight,
                           uint8_t* fine, int32_t finePitch, int32_t dx, int32_t dy, int32_t x0, int32_t y0, int32_t x1,
                           int32_t y1);
void SLDAnalysisBlock_U8_C(uint8_t* fine, int32_t finePitch, const uint8_t* coarse, int32_t coarsePitch,
                           int32_t coarseWidth, int32_t coarseHeight, int32_t dx, int32_t dy, int32_t x0, int32_t y0,
                           int32_t x1, int32_t y1);
void SLDAnalysisBlock_U8_Arm(uint8_t* fine, int32_t finePitch, const uint8_t* coarse, int32_t coarsePitch,
                             int32_t coarseWidth, int32_t coarseHeight, int32_t dx, int32_t dy, int32_t x0, int32_t y0,
                             int32_t x1, int32_t y1);
void SLDSynthesisBlock_U8_C(uint8_t* fine, int32_t finePitch, const uint8_t* coarse, int32_t coarsePitch,
                            int32_t coarseWidth, int32_t coarseHeight, int32_t dx, int32_t dy, int32_t x0, int32_t y0,
                            int32_t x1, int32_t y1);
void SLDSynthesisBlock_U8_Arm(uint8_t* fine, int32_t finePitch, const uint8_t* coarse, int32_t coarsePitch,
                              int32_t coarseWidth, int32_t coarseHeight, int32_t dx, int32_t dy, int32_t x0,
                              int32_t y0, int32_t x1, int32_t y1);
// The reduce and expand kernels with their rectangles as records.
void SLDReduceRect(const uint8_t* fine, int32_t finePitch, int32_t fineWidth, int32_t fineHeight, uint32_t fineFmt,
                   uint8_t* coarse, int32_t coarsePitch, uint32_t coarseFmt, const SLDRect* coarseRect);
void SLDExpandRect(const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight,
                   uint32_t coarseFmt, uint8_t* fine, int32_t finePitch, const SLDRect* fineRect);

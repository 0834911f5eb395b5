#pragma once
// Laplacian pyramids of image blocks: one channel's pyramid of bordered
// low-pass levels and signed detail bands (FRPB_), and one such pyramid per
// channel of an image (FRIPB_), loaded from and stored to an FRImg of any
// layout through channel access. Level 0 has full resolution, each further
// level half the one before; band k = sat_i8(level k - prediction from
// level k + 1). With sharing, band k lies inside level k's buffer and the
// analysis turns the level into its band in place.
#include "face/image/FRBlock.h"
#include "face/image/FRImg.h"
#include <cstdint>

// The streaming form's per-level context; every caller of the routines
// below passes none.
struct FRLoopContext;

struct FRPyramid
{
    int32_t levels;
    FRBorderBlock* low;      // levels records
    FRBorderBlock* detail;   // levels - 1 records, following low in one allocation
};

struct FRImgPyramid
{
    int32_t channelCount;
    FRPyramid* pyramids;   // 0 luma, 1 and 2 the chroma channels in memory order
};

// Level k: border max(E_k, A) with E_0 = seedBorder and E_(k+1) the level
// border halved (right and bottom rounding up); inner and image sizes halve
// rounding up. Bands: border A, format | 0x100. 0, -201, or -2 for more
// levels than existing records hold.
long FRPB_Init_Ex(void* memContext, FRPyramid* pyramid, uint32_t format, int32_t imageWidth, int32_t imageHeight,
                  const int32_t blockSize[2], const FRRect* seedBorder, const FRRect* minBorder, int32_t levels,
                  int64_t share);
long FRPB_Create(void* memContext, FRPyramid* pyramid, uint32_t format, int32_t imageWidth, int32_t imageHeight,
                 const int32_t blockSize[2], const FRRect* seedBorder, const FRRect* minBorder, int32_t levels,
                 int64_t share);
long FRPB_CreateFrame(void* memContext, FRPyramid* pyramid, int32_t levels);
void FRPB_ReleaseFrame(void* memContext, FRPyramid* pyramid);
void FRPB_Release(void* memContext, FRPyramid* pyramid);
// Places level k at (x >> k, y >> k), its inner size cut at the image's
// right and bottom edge.
void FRPB_SetPosEx(FRPyramid* pyramid, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                   int32_t imageWidth, int32_t imageHeight);
void FRPB_SetPos(FRPyramid* pyramid, int32_t x, int32_t y);
long FRPB_Analysis(void* memContext, FRPyramid* pyramid, FRBorderBlock* copies);
long FRPB_Synthesis(void* memContext, FRPyramid* pyramid);
long FRCB_Synthesis(void* memContext, FRBorderBlock* output, const FRBorderBlock* detail, const FRBorderBlock* coarse);

// Level steps.
long FRPB_ReduceLevel(void* memContext, FRBorderBlock* coarse, FRLoopContext* loop, const FRBorderBlock* fine);
long FRPB_DetailLevel(void* memContext, FRBorderBlock* band, FRLoopContext* loop, FRBorderBlock* fine,
                      const FRBorderBlock* coarse);
// 0, the kernel's failure, or the refusal of the band's addition.
long FRCB_SynthesisLevel(void* memContext, FRBorderBlock* output, const FRBorderBlock* band,
                         const FRBorderBlock* coarse);
void FRPB_CopyLevel(FRBorderBlock* destination, const FRBorderBlock* level);

// Image pyramids. Chroma pyramids follow the code's chroma layout. 0,
// -201, or -101 for an image of more than three channels.
long FRIPB_Create(void* memContext, FRImgPyramid* pyramid, uint32_t imageFormat, int32_t imageWidth,
                  int32_t imageHeight, const int32_t blockSize[2], const FRRect* seedBorder, const FRRect* minBorder,
                  int32_t lumaLevels, int32_t chromaLevels, int64_t share);
// As FRIPB_Create, reusing the records and buffers of an earlier set-up
// (which are remade when the channel or level counts change).
long FRIPB_Init_Ex(void* memContext, FRImgPyramid* pyramid, uint32_t imageFormat, int32_t imageWidth,
                   int32_t imageHeight, const int32_t blockSize[2], const FRRect* seedBorder, const FRRect* minBorder,
                   int32_t lumaLevels, int32_t chromaLevels, int64_t share);
long FRIPB_CreateFrame(void* memContext, FRImgPyramid* pyramid, int32_t count, int32_t lumaLevels,
                       int32_t chromaLevels);
void FRIPB_Release(void* memContext, FRImgPyramid* pyramid);
void FRIPB_ReleaseFrame(void* memContext, FRImgPyramid* pyramid);
// 1, or -2 when a pyramid's level 0 has no width or height to scale by.
long FRIPB_SetPosEx(FRImgPyramid* pyramid, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                    int32_t imageWidth, int32_t imageHeight);
int32_t FRIPB_SetPos(FRImgPyramid* pyramid, int32_t x, int32_t y);
// Loads (toBlock non-zero) level 0 of every channel from the image, the
// part of each bordered block inside the image with the rest mirrored, or
// stores the inner areas. Only the luma when the channel counts differ.
long FRIPB_UpdateBlock(FRImgPyramid* pyramid, const FRImg* image, int64_t toBlock);
long FRIPB_Analysis(void* memContext, FRImgPyramid* pyramid);

// The movers.
long FRIPB_UpdateLumin(FRBorderBlock* level0, FRLoopContext* loop, const FRImg* image, int64_t toBlock);
long FRIPB_UpdateChannels(FRBorderBlock* level0[], FRLoopContext* loops[], const FRImg* image, int64_t toBlock);
long FRCB_UpdateBorderedBlock(FRBorderBlock* block, FRLoopContext* loop, int64_t toBlock, uint8_t* plane,
                              int32_t pitch, uint32_t format, int32_t channels, int32_t channel);

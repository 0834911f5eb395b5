#pragma once
// Block loops: the streaming form of the block pyramids. A loop walks an
// area of an image block by block in raster order, each block processed in
// place, and keeps what neighbouring blocks share in two carry strips (the
// columns of the block to the left, the rows of the row of blocks above),
// so that the overlap of a block's border with blocks already written back
// is read from the strips rather than from the image.
#include "face/image/FRBlock.h"
#include "face/image/FRPyramid.h"
#include <cstdint>

struct FRCarryStrips
{
    uint8_t* columnStrip;   // carried columns of the block to the left, all rows of a block
    int32_t columnPitch;
    uint8_t* rowStrip;      // carried rows of the row of blocks above; column 0 is area.left
    int32_t rowPitch;
};

struct FRLoopContext
{
    int32_t step[2];      // inner size of a full block
    FRRect minBorder;     // A: every block's border
    FRRect maxBorder;     // B: taken from image data at the area's edges
    FRRect area;          // the image rectangle the loop covers
    FRCarryStrips strips;
};

struct FRBlockLoop
{
    FRBorderBlock block;
    FRLoopContext context;
};

struct FRPyramidLoop
{
    int32_t levels;
    FRBlockLoop* low;
    FRBlockLoop* detail;
};

struct FRImgPyramidLoop
{
    int32_t channelCount;
    FRPyramidLoop* pyramids;
};

struct FRLoopPoint
{
    int32_t x;
    int32_t y;
};

// The first block at the area's corner; the area is required (-2 without
// one). 0, -2 or -201.
long FRCL_Create(void* memContext, FRBlockLoop* loop, const int32_t blockSize[2], const FRRect* area,
                 const FRRect* minBorder, const FRRect* maxBorder, uint32_t format, int32_t imageWidth,
                 int32_t imageHeight);
void FRCL_Release(void* memContext, FRBlockLoop* loop);
long FRLT_Create(void* memContext, FRCarryStrips* strips, uint32_t format, int32_t columnWidth, int32_t columnHeight,
                 int32_t rowWidth, int32_t rowHeight);
void FRLT_Release(void* memContext, FRCarryStrips* strips);
FRBlockLoop* FRCL_Init(FRBlockLoop* view, const FRBorderBlock* block, const FRLoopContext* context);
// The next block in raster order: 1, or 0 after the last (nothing changed).
int32_t FRCL_LoopNext(FRBlockLoop* loop);
int32_t FRLoopNext(int32_t position[2], const int32_t step[2], const FRRect* area);
// The border of a block rectangle by the loop's rules.
FRRect FRUpdateLoopExt(int32_t imageWidth, int32_t imageHeight, const FRRect* block, const int32_t start[2],
                       const FRRect* minBorder, const FRRect* maxBorder);
// Where fresh loading starts, and where the saved strips start.
FRLoopPoint FRCL_GetLoopLT(const FRBlockLoop* loop);
FRLoopPoint FRCL_GetLoopRB(const FRBlockLoop* loop);
// The block with its inner area set to the part to load from the image.
void FRCL_GetLoopValid(FRBorderBlock* view, const FRBlockLoop* loop);
long FRCL_UpdateBlock(FRBlockLoop* loop, int64_t toBlock, uint8_t* image, int32_t pitch, uint32_t format,
                      int32_t channels, int32_t channel);
// Restores the carried strips into the block, then saves its own.
void FRCL_UpdateBlockLoop(FRBlockLoop* loop);

// Reduce the fine block into the coarse one, or expand the coarse block
// into the fine one, over the rectangle they share in level coordinates:
// with valid the fine block's part inside the image and the coarse block's
// inner area, otherwise their whole bordered extents.
long FRCB_Reduce(void* memContext, const FRBorderBlock* fine, FRBorderBlock* coarse, int64_t valid);
long FRCB_Expand(const FRBorderBlock* coarse, FRBorderBlock* fine, int64_t valid);
long FRCL_ReduceLoop(void* memContext, FRBlockLoop* coarse, const FRBorderBlock* fine);
long FRCL_ExpandLoop(FRBlockLoop* fine, const FRBorderBlock* coarse);

// Pyramids of loops: level k's loop over the area, block size and image
// size halved k times (rounding up), with the border max(E_k, A), E
// halving from seedBorder. share non-null: band k lies in level k's buffer.
long FRPL_Create(void* memContext, FRPyramidLoop* pyramid, uint32_t format, int32_t imageWidth, int32_t imageHeight,
                 const int32_t blockSize[2], const FRRect* area, const FRRect* seedBorder, const FRRect* minBorder,
                 int32_t levels, const void* share);
void FRPL_Release(void* memContext, FRPyramidLoop* pyramid, const void* share);
int32_t FRPL_LoopNext(FRPyramidLoop* pyramid);
long FRPL_Analysis(void* memContext, FRPyramidLoop* pyramid, FRBorderBlock* copies);
// One loop pyramid per channel; 0, -201, -101 for more than three channels.
long FRIPL_Create(void* memContext, FRImgPyramidLoop* pyramid, uint32_t imageFormat, int32_t imageWidth,
                  int32_t imageHeight, const int32_t blockSize[2], const FRRect* area, const FRRect* seedBorder,
                  const FRRect* minBorder, int32_t lumaLevels, int32_t chromaLevels, const void* share);
void FRIPL_Release(void* memContext, FRImgPyramidLoop* pyramid, const void* share);
int32_t FRIPL_LoopNext(FRImgPyramidLoop* pyramid);
long FRIPL_UpdateBlock(FRImgPyramidLoop* pyramid, const FRImg* image, int64_t toBlock);

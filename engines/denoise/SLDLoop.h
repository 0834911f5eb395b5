#pragma once

// A block that walks a rectangle of an image in raster steps and keeps, in
// a line table, the unfiltered samples that its later neighbours need: its
// overlap with the next block to the right (the column strip) and with the
// blocks below (the row strip). A filter that loads each block through it,
// filters the block's buffer and stores the inner area back can work in
// place: no block ever reads a neighbour's output.
//
// At a position (x, y) the block's inner area is the step size clipped to
// the loop rectangle. Its buffer margins are the largest margins on the
// sides that touch the rectangle's left or top edge and the loop margins on
// every other side; the buffer parts outside the image are mirror-filled, so
// a kernel sees whole margins at every position.

#include "engines/denoise/SLDBlock.h"

#include <cstdint>

// Column strip: (loop left + loop right margins) wide, the block buffer's
// height high; its column 0 is the next block's first left-margin column,
// its row 0 the block buffer's row 0. Row strip: the loop rectangle's width
// plus both largest margins wide, loop top + bottom margins high; its
// column 0 is image column rowX (the rectangle's left edge minus the largest
// left margin), its row 0 the first row of the next band's top overlap.
struct SLDLineTable
{
    SLDBlock col;
    SLDBlock row;
    int32_t rowX;
};

struct SLDLoopBlock : SLDCBlock
{
    SLDSize step;
    SLDRect margins;      // loop margins (sides inside the rectangle)
    SLDRect maxMargins;   // largest margins (the rectangle's left and top edges)
    SLDRect rect;         // loop rectangle, within the image
    SLDLineTable lt;
};

int32_t SLDLT_Create(SLDMemCtx mem, SLDLineTable* lt, uint32_t format, int32_t colWidth, int32_t colHeight,
                     int32_t rowWidth, int32_t rowHeight);
void SLDLT_Release(SLDMemCtx mem, SLDLineTable* lt);
// Strips to block: the block's left and top overlaps (SLDCL_GetLoopLT).
// Each block takes its overlaps before it passes its own on: the column
// strip holds one block's right overlap at a time, and the row strip mixes
// two bands where a band has begun to replace it.
void SLDLT_SaveToBlock(SLDLoopBlock* cl);
// Block to strips: the block's right and bottom overlaps (SLDCL_GetLoopRB).
void SLDLT_LoadFromBlockRB(SLDLoopBlock* cl);

// blockSize none: the image size; rect none: the whole image (a rectangle is
// clipped to the image); maxMargins none: the loop margins. Largest margins
// smaller than the loop margins are raised to them. The block is placed at
// the rectangle's first position. 0, -2 or -201.
int32_t SLDCL_Create(SLDMemCtx mem, SLDLoopBlock* cl, const SLDSize* blockSize, const SLDRect* rect,
                     const SLDRect* margins, const SLDRect* maxMargins, uint32_t format, int32_t imgWidth,
                     int32_t imgHeight);
// Copies the record (the copy shares the buffers).
void SLDCL_Init(SLDLoopBlock* dst, const SLDLoopBlock* src);
// The margins of the part read from the image for a block at (x, y): the
// largest margin on sides on the rectangle's left or top edge, the loop
// margin elsewhere, each at most the distance to the image edge.
void SLDUpdateLoopExt(const SLDLoopBlock* cl, int32_t x, int32_t y, SLDRect* out);
// Next position in raster order (0 at the end, the block unchanged); the
// block is clipped to the rectangle and its sizes and margins set again
// without reallocating.
int32_t SLDCL_LoopNext(SLDLoopBlock* cl);
// Image rectangles (empty: left >= right): the overlaps taken from the
// strips on the left and top, those put into the strips on the right and
// bottom, and the part read from the image. All lie in the image.
void SLDCL_GetLoopLT(const SLDLoopBlock* cl, SLDRect* left, SLDRect* top);
void SLDCL_GetLoopRB(const SLDLoopBlock* cl, SLDRect* right, SLDRect* bottom);
void SLDCL_GetLoopValid(const SLDLoopBlock* cl, SLDRect* valid);
// Load (1): reads the new part from the image, takes the left and top
// overlaps from the strips, puts its own right and bottom overlaps into
// them and mirror-fills. Store (0): writes the inner area to the image.
// Image access as B_UpdateBlock (step and channel index).
int32_t SLDCL_UpdateBlock(SLDLoopBlock* cl, int32_t load, uint8_t* img, int32_t imgPitch, uint32_t imgSample,
                          int32_t step, int32_t index);
// The two strip transfers alone.
void SLDCL_UpdateBlockLoop(SLDLoopBlock* cl);
void SLDCL_Release(SLDMemCtx mem, SLDLoopBlock* cl);

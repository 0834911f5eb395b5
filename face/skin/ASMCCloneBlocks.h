#pragma once

// The clone's work blocks: one image channel of one component region at a
// time, in an 8-bit block with a border of one or two pixels, for every
// layout the clone accepts (chroma subsampled horizontally in pairs or in
// 2 x 2 quads included); the write-back; and the optional feathering (a
// ramp from 0 at the mask's edge to 255 a few pixels inside, and the mix
// of solved and loaded values by it).
//
// Channel layouts, channel c (pair: one chroma sample for a horizontal pair
// of pixels; quad: for the 2 x 2 pixels of a pair on a pair of rows):
//   interleaved family 0, n bytes a pixel (YUV 0x13, BGR 0x500013): byte c
//   YUYV 0x20000013: Y bytes 0, 2; c1 byte 1, c2 byte 3 (pair)
//   UYVY 0x21000013: Y bytes 1, 3; c1 byte 0, c2 byte 2 (pair)
//   Y1VY0U 0x24000013: even pixel byte 2, odd byte 0; c1 byte 3, c2 byte 1 (pair)
//   planar (grey included): channel 0 plane 0; 4:4:4 plane c; 4:2:2 plane c
//   (pair); 4:2:2 semi-planar plane 1 byte c - 1 of each pair (pair); I420
//   plane c (quad); NV12 / NV21 plane 1 byte c - 1 (quad)
// Any other layout gives -101; samples wider than one byte -701. Loads
// replicate a chroma sample over its pair or quad; stores take the block's
// value at the pair's first pixel (the quad's top-left one).

#include "face/image/FRBlock.h"
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"

#include <cstdint>

// Border widths of a work block: 2 across a chroma pair (codes from
// 0x20000000 up) else 1; 2 down for 4:2:0 (0x40000000 to 0x5FFFFFFF) else 1.
struct FRBlkBorder
{
    int32_t x;
    int32_t y;
};
FRBlkBorder FRBlkExt(uint32_t format);

// Channel c of an image region (a record offset to the region's first
// pixel, at an even column for pair layouts and an even row for quad ones)
// to or from a block view of the same size. 0, -102 (sizes differ), -701,
// -101.
long FRImgLoadChannel(const FRImg* region, FRBlock* block, int32_t channel);
long FRImgSaveChannel(FRImg* region, const FRBlock* block, int32_t channel);
// The byte at row y, column n x + c of an interleaved image of n bytes a
// pixel.
uint8_t FRImgGetPixelV(const FRImg* image, int32_t x, int32_t y, int32_t channel);

// Fills the work block of a region placed at destination pixel (X, Y):
// destination channel c around and under the region, then the template's
// channel c wherever the mask is 65 or more. Block positions beyond the
// destination's edges repeat its edge pixels. With a loaded block, that
// block receives the destination's values before any template value.
long FRSetInitBlk(const FRImg* destination, int32_t X, int32_t Y, const FRImg* templ, const FRMask* mask,
                  FRBlock* work, FRBlock* loaded, int32_t channel);
// The 4:2:0 chroma case of the template write: every pixel whose mask
// value is 65 or more takes the sample of its quad (step 1 for I420, 2 for
// the interleaved planes).
void FRSetInitBlkCore(const uint8_t* chroma, int32_t chromaPitch, const uint8_t* mask, int32_t maskPitch,
                      int32_t width, int32_t height, int32_t chromaStep, uint8_t* block, int32_t blockPitch);
// Writes the region (the block without its border) back into channel c.
long FRSetBlk2Img(FRImg* destination, int32_t X, int32_t Y, const FRBlock* work, int32_t channel);

// The feathering block of a component mask (its size plus a one-pixel
// frame, created or reused here): 0 outside the mask, 255 deep inside, a
// membrane across a band of width b along every run's ends. 0, -201, or the
// solve's codes.
long FRSetBoundarySmoothMask(void* memContext, const FRMask* componentMask, int32_t width, FRBlock* feather);
// out = (s m + o (255 - m) + 127) / 255 over the solved block's area; the
// four views stand on the same image pixels. out may be the solved block.
void FRMixBlkWithMask(const FRBlock* solved, const FRBlock* loaded, const FRBlock* feather, FRBlock* out);

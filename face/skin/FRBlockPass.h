#pragma once
// The block pass of skin softening: one block of the image (a rectangle of
// skin-mask cells) is lifted with a border into a Laplacian pyramid per
// plane, its coarsest luma level whitened or darkened under the mask, every
// level rebuilt from the coarsest down with amplified luma detail and
// smoothed by the non-local filter, weighted per block by a map built from
// the mask and the coarsest luma level, and level 0 written back. Changes
// made at the coarsest level spread smoothly through the rebuild, so the
// fine texture stays.
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "face/image/FRBlock.h"
#include "face/skin/FRCleanParam.h"
#include "face/skin/FRFltBlock.h"
#include <cstdint>

// The smallest border of every pyramid level and band: the non-local
// filter reads up to 10 samples beyond a level's inner area.
constexpr int32_t FR_FLT_MIN_BORDER = 10;

// The block pass. blockMask holds one skin region's mask values (0 to 255),
// its valid rectangle the block in cells (right and bottom exclusive); f is
// the image pixels per cell. src and dst have one size and format (the
// soften path passes one image as both). The whole pixel rectangle of the
// block is written back, skin or not. index: 0 (unused). 0, or the first
// failing step's code (-2, -201, the pyramid layer's, -701, -800), with
// nothing written.
long FRFlt_OneBlock(void* memContext, FRImg* dst, const FRImg* src, const FRMask* blockMask, int32_t f, int32_t index,
                    const FRCleanParam* param);

// Lifts the bright or dark tones of a low-pass level under the mask, in
// place (out null or the level; a separate out of the same geometry takes
// the result and the level stays): cell c level pixels a side, aligned
// with the mask's valid rectangle at the level's inner origin, the mask
// interpolated between cells; strength 0 to 256. Pixels of value 0 stay.
// White returns 0 (or -2); Black 0, -2, or -201 when its working tables
// cannot be allocated.
long FRFlt_Block_White(void* memContext, FRBorderBlock* level, const FRMask* mask, int32_t cell, int32_t strength,
                       FRBorderBlock* out);
long FRFlt_Block_Black(void* memContext, FRBorderBlock* level, const FRMask* mask, int32_t cell, int32_t strength,
                       FRBorderBlock* out);

// The darkening curve (see FRFltTables.h) into lut, with marks (256
// bytes) and steps (256 32-bit entries) as working space.
void FRBuildBlackToneLut(uint8_t* lut, uint8_t* marks, int32_t* steps);

// Fills the weight map of the block (the mask's valid rectangle) from the
// mask and the coarsest luma level (cell c0 level pixels a side):
// min(255, (mask x gain x FRSoftenLumaFactor[Y]) >> 16), Y the level's
// pixel at the cell's top-left corner, over the block and up to 4 cells of
// margin that the mask and the level's border hold; other entries keep
// their values.
void FRFltFillWeightMap(FRWeightMap* map, const FRBorderBlock* coarsest, const FRMask* mask, int32_t c0, int32_t gain);

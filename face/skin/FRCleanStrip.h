#pragma once
// Skin softening's per-region work that needs no skin-retouch context: the
// parameters of a region from the soften, white and black levels and the
// model word, the pyramid depth of a region, the work-memory estimate of a
// strip, and the strip loop that cuts a region into horizontal strips
// within a memory budget and hands each to the block pass.
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "face/skin/FRCleanParam.h"
#include <cstdint>

// Fills the per-level arrays, flag words and luma level count of a region
// from the pyramid depth (levels), the soften level and the model word
// (bits 0-3 choose the flag set). The level is taken within 0 to 100; from
// 50 the strengths saturate and only the map gain (256 to 1024) and the
// luma detail gain (320 to 384) move. chromaLevels and the tone strengths
// are left to the caller (FRCleanRegionParam).
void FRSetDefaultCleanParam(FRCleanParam* param, int32_t levels, int32_t level, int32_t model);

// The luma strength of the finest level for the region of a small face
// (FRCleanRegions: under 96 x 96 pixels), where the skin's texture lies:
// FR_SMALL_FACE_FINEST per cent of the saturating strength (256 from level
// 50, level x 256 / 50 below), against half of it in the table.
constexpr int32_t FR_SMALL_FACE_FINEST = 100;
int32_t FRSmallFaceFinestStrength(int32_t level);

// The tone strengths of the white and black levels, as given (the region's
// caller takes the levels within 0 to 100 first): white 256 when
// level x 96 exceeds 12,849, else level x 96 / 50 (192 at 100); black 256
// above 200, else level x 128 / 100. Negative levels give 0.
int32_t FRCleanWhiteStrength(int32_t whiteLevel);
int32_t FRCleanBlackStrength(int32_t blackLevel);

// Pyramid depth for a region of about `pixels` image pixels: o the smallest
// power of two, at least 2, with pixels / o^2 at most 32,768 (o stays 2
// below 131,076 pixels), levels log2(o) + 1, at most 6.
int32_t FRCleanPyramidLevels(int64_t pixels);

// The whole record of one region: FRSetDefaultCleanParam, the tone
// strengths of the white and black levels (each taken within 0 to 100),
// the chroma levels (the luma's when model bits 8-11 are set, else 0 with
// the chroma flags cleared; one fewer for chroma halved horizontally, that
// is a format code of 0x20000000 or above).
void FRCleanRegionParam(FRCleanParam* param, int32_t levels, int32_t softenLevel, int32_t model, int32_t whiteLevel,
                        int32_t blackLevel, uint32_t format);

// The strip budget in bytes for an image of `pixels` pixels.
int32_t FRCleanStripBudget(int64_t pixels);

// The work-memory estimate of a strip of size[0] x size[1] image pixels,
// which decides where strips are cut (cellW, cellH: the mask scale).
// Saturates at INT32_MAX.
int32_t FRCleanStripMemSize(const int32_t size[2], int32_t levels, int32_t chromaLevels, int32_t cellW, int32_t cellH,
                            uint32_t lumaFlags, uint32_t chromaFlags, uint32_t format);

// The strips of one region as block rectangles in cells, top to bottom:
// each is handed to onBlock, and a non-zero result ends the loop and is
// returned. pixels: the image's pixel count (it chooses the budget);
// format: the destination's.
long FRCleanStrips(const FRMask* regionMask, int32_t f, const FRCleanParam* param, int64_t pixels, uint32_t format,
                   long (*onBlock)(void* user, const FRRect* block), void* user);

// The strip loop of one region (regionMask: the region's mask values, its
// valid rectangle the region in cells; f image pixels per cell): rows are
// gathered into strips while their estimate plus 32,768 stays within the
// budget, and each strip runs through FRFlt_OneBlock as one block. A strip
// of one row or one column, and one ending within two cells of the
// region's edge, runs on to that edge. The first failing block's code is
// returned; blocks done before stay written.
long FRSkinClean_LineByLine(void* memContext, const FRImg* src, const FRMask* regionMask, int32_t f,
                            const FRCleanParam* param, FRImg* dst);

// The region loop of skin softening over a skin mask at scale f (image
// pixels per cell): with wholeMask the whole mask is one region, otherwise
// each 4-connected region of the mask in turn, its rectangle grown by one
// cell within the mask's valid rectangle; a region at the mask's right or
// bottom edge gains a copied column or row. Per region the pyramid depth
// follows its size, FRCleanRegionParam gives its record, and
// FRSkinClean_LineByLine its strips. The mask's visited marks (bit 0) are
// cleared before and after. Soften, white and black levels all 0 or less:
// 0, nothing done. 0, -2, -102, -101, -201, or the first failing block's
// code (regions done before stay written).
long FRCleanRegions(void* memContext, const FRImg* src, FRImg* dst, FRMask* skinMask, int32_t f, int32_t wholeMask,
                    int32_t softenLevel, int32_t model, int32_t whiteLevel, int32_t blackLevel);

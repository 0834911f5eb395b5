#pragma once
// The skin mask: a face mask widened by the colour histogram of the frame
// under it (colours frequent under the mask are raised, then every pixel to
// the ratio of the histograms inside and outside the widened mask), and the
// removal of weak isolated blobs.
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include <cstdint>

// FRSkinHisto: 1024 i32 bins, 256 a + 16 b + c for the packed components
// A (64 wide bins), B and C (16 wide bins).
constexpr int32_t FR_SKIN_HISTO_LEN = 1024;
// A region whose values sum below this (eight pixels at full strength) is
// cleared by FRRemoveSmallAreaMask.
constexpr int32_t FR_SMALL_AREA_SUM = 2040;

int32_t FRSkinMaskHistoLen();
// Splats one pixel into the up to eight bins around it with tent weights;
// the largest new value among the bins touched (at least 0).
int32_t FRSkinHistoPass(uint32_t pixel, int32_t* histogram, int32_t weight);
// Mask pixel (x, y) reads frame pixel (x * sx, y * sy). face and skin have
// one size and may be one record; face is overwritten with the widened
// mask. 0; -101 (YUV420VU frame); -2 (missing record, factor below 1, or a
// mask that reaches outside the frame); -201.
long FRSkinMaskFromFaceMask(void* memContext, const FRImg* frame, FRMask* face, int32_t* histogram, FRMask* skin,
                            int32_t sx, int32_t sy);
// Clears every 4-connected region of the valid rectangle whose values sum
// to less than 2040; 0, -201 (mask unchanged), -2.
long FRRemoveSmallAreaMask(void* memContext, FRMask* mask);

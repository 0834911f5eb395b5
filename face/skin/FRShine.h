#pragma once
// Shine removal for one face without its skin-retouch context: the bright
// skin of the face (at half the image's resolution) is grouped into
// connected regions, split again and again at their own mean brightness
// until small, each small region tested for being a shine spot (mostly
// enclosed by skin), and the accepted spots retouched in a small image
// pyramid: the luma low-pass pulled toward the surrounding brightness, the
// chroma toward the colour of the spot's rim, the fine luma detail limited.
// The mouth is never treated.
//
// Working-mask labels: 0 not skin, 128 skin, 200 candidate, odd values
// from 201 a region being filled, even values from 202 the bright part of
// a split, 198 finished, 64 rejected (classification copy only).
#include "face/image/FRBlock.h"
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "imaging/PXImageOffscreen.h"   // __tag_point
#include <cstdint>

enum : uint8_t {
    FR_SHINE_SKIN = 128,
    FR_SHINE_CANDIDATE = 200,
    FR_SHINE_DONE = 198,
    FR_SHINE_REJECTED = 64,
};

// One entry of the region stack: a view of the working mask (its valid
// rectangle its own), the label its pixels bear, the luma its spots are
// pulled toward.
struct FRShineRegion
{
    FRMask view;
    int32_t label;
    int32_t target;
};

constexpr int32_t FR_SHINE_STACK = 1024;

// Removes the shine of one face from img in place under its skin mask
// (faceMask, at a reduced scale, not changed): level 0 to 100 (strength),
// area (split threshold in 1/4096 of the working mask; both taken within
// 0 to 100), the face's landmarks (95 or 16 points give the mouth; others
// exclude nothing). 0, -201, -1003 (an empty face mask), -101 (a format
// without a handled luma layout), -2, or a pyramid code. A face darker
// than 101 on its skin, or a level or area below 1: 0, unchanged.
long FRFaceDereflect(void* memContext, FRImg* img, const FRMask* faceMask, int32_t level, int32_t area,
                     const __tag_point* points, int32_t pointCount);

// Pulls one chroma block (in place) inside the region (the view's pixels
// equal to label, resized to the block by nearest neighbour) toward the
// mean of the region's rim: v = (5 rim + 3 v) >> 3. Regions of fewer than
// 17 pixels, or without rim, stay. 0 or -201.
long FRDereflectFaceGray(void* memContext, FRBlock* channel, const FRMask* regionView, int32_t label);

// Inside the valid rectangle: bytes below threshold become 0, others 128;
// returns the count of 128s.
int32_t FRTrans2SkinVal(FRMask* mask, int32_t threshold);
// The integer mean of the block samples above 100 under mask bytes equal
// to label (block sampled at (x p, y p), p = block width / mask width); 0
// when none.
int32_t FRMidBrightByMask(const FRBlock* block, const FRMask* mask, int32_t label);
// Mask bytes equal to label whose sample exceeds threshold become newLabel.
void FRReflectMaskBySkin(const FRBlock* block, FRMask* mask, int32_t label, int32_t newLabel, int32_t threshold);
// Mask bytes equal to label become brightLabel above threshold, else
// darkLabel.
void FRReflectMaskBySkin_Spec(const FRBlock* block, FRMask* mask, int32_t label, int32_t brightLabel,
                              int32_t threshold, int32_t darkLabel);
// 1 when the label's pixels have, over their four neighbours, fewer edge
// (outside the mask) and foreign (neither label nor skinLabel) neighbours
// together than an eighth of their skin neighbours; else 0.
int32_t FRIsReflectArea(const FRMask* mask, int32_t skinLabel, int32_t label);

// Further tests of the family.
// 1 when the region's box is narrower or lower than 3, or all its pixels
// in the box's one-pixel frame are rim pixels; otherwise 1 when the mean
// absolute 4-neighbour Laplacian over the rim is below 32 and the mean
// luma outside the rim is below the region's inner mean minus 6.
int32_t FRIsReflectAreaByLumin(const FRMask* mask, int32_t label, const FRBlock* block);
// Components of zero bytes in the valid rectangle that do not touch its
// frame become value where the block's sample exceeds threshold. 0 or -201.
long FRFillBrightHole(void* memContext, FRMask* mask, const FRBlock* block, int32_t value, int32_t threshold);
// label pixels on the valid rectangle's frame or with a 4-neighbour that is
// not label become newLabel; the rectangle then shrinks by one on every
// side (left alone at 2 or fewer in a direction). 0 or -201.
long FRShinkMask(void* memContext, FRMask* mask, int32_t label, int32_t newLabel);

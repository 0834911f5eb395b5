#pragma once

// Rectangles and one-byte masks of the face library, and their primitive
// operations: records, copies and fills, bounding rectangles, reduction,
// two-mask arithmetic and the square and cross-shaped morphology.

#include "face/image/FRImg.h"
#include "imaging/PXImageOffscreen.h" // FRRect

#include <cstdint>


// Pixel (x, y) is data[y * pitch + x]; 0 outside, 255 the strongest
// membership. Bit 0 is the visited mark of FRCatchEachConnectedMask.
struct FRMask
{
    uint8_t* data;
    int32_t pitch;
    int32_t width;
    int32_t height;
    FRRect valid;
};

void FRRectTrim(FRRect* r, int32_t left, int32_t top, int32_t right, int32_t bottom);
FRRect FRRectUnion(const FRRect* a, const FRRect* b);
FRRect FRRectIntersect(const FRRect* a, const FRRect* b);

// 0, -201 (no memory or an unaddressable size; the other fields are then
// not written and data is null), -2 (no record).
long FRMaskCreate(void* memContext, FRMask* mask, int32_t width, int32_t height);
void FRMaskRelease(void* memContext, FRMask* mask);
// -102 when the sizes differ; otherwise copies the rows and valid (nothing
// when both name one buffer).
long FRMaskCpy(const FRMask* source, FRMask* destination);
void FRMaskSet(FRMask* mask, uint8_t value);
void FRMask2Img(const FRMask* mask, FRImg* image);

// valid = the box of the non-zero pixels, right and bottom capped at
// width - 1 and height - 1.
void FRMaskRange(FRMask* mask);
FRRect FRMaskValidRect(const FRMask* mask, uint8_t value);
// Bits 0-15: first index with row[i] >= threshold (n when none); bits
// 16-31: one past the last such index (0 when none).
uint32_t FRMaskLineRange(const uint8_t* row, int32_t n, int32_t threshold);

long FRMaskZoomOut(const FRMask* source, FRMask* destination);

void FRMaskSub(const FRMask* a, const FRMask* b, FRMask* destination);
void FRMaskUnion(const FRMask* a, const FRMask* b, FRMask* destination);
void FRMaskIntersect(const FRMask* a, const FRMask* b, FRMask* destination);

// Square maximum and minimum over (2 * (size / 2) + 1) pixels a side. The
// destination may be the source (a work copy is then made); 0, -2 (no
// record), -201 when the work copy cannot be made (the mask is then left
// as it was).
long FRMaskDilate(void* memContext, const FRMask* source, FRMask* destination, int32_t size);
long FRMaskErode(void* memContext, const FRMask* source, FRMask* destination, int32_t size);
// Minimum over a plus of arm r; the border of width r becomes 0.
long FRMaskErod_Cross(void* memContext, const FRMask* source, FRMask* destination, int32_t r);

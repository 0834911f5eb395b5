#pragma once

// Blemish removal: small dark spots on the skin of each face (pimples,
// moles, blemishes) are found in a reduced working copy of the face's area
// and covered in the frame by clean skin from right beside them, blended in
// by the seamless clone (AFSBlemishPatch.h).
//
// Per face: the face rectangle is widened and scaled so that the face is
// about 300 pixels wide; luma and skin mask are resampled into it; eyes,
// brows, mouth, nose and everything below the chin are cut out of the skin
// by geometry from 16 key points; pixels of clearly raised gradient become
// candidates, long or large edge structures are taken off them; a ring
// template of a dark spot is correlated at the candidates; the score peaks
// grow into regions, which are filtered by size, shape and position; the
// area under the nose is spared. Faces of at most 150 x 150 pixels are left
// alone.

#include "face/image/FRBlock.h"
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "face/skin/AFSContext.h"

#include <cstdint>

enum : long {
    AFS_ERR_NO_DESTINATION = -100,   // a null source or destination image
    AFS_ERR_OUTSIDE = -701,          // an eye's or the nose's side point outside the working area
};

// Labels of the blemish mask.
enum : uint8_t {
    FR_BLEMISH_EXCLUDED = 0,
    FR_BLEMISH_SPOT = 100,
    FR_BLEMISH_CLEAN = 255,
};

// One face's detection: the label mask (rw x rh, owned), the gradient
// block of the working area (owned; pitch in elements), the working scale
// in Q16 (image pixels per working pixel; 0 when nothing was done) and the
// working area in image coordinates.
struct FRBlemishMask
{
    uint8_t* mask;
    int32_t maskPitch;
    int16_t* gradient;
    int32_t gradientPitch;
    int32_t scale;
    FRRect area;
};

// The 16 key points of a face from its landmarks (95 or 16 points): eye
// corners 0, 1 and 2, 3; brow ends 4, 5 and 6, 7; mouth corner, upper,
// corner, lower 8 to 11; nose 12; contour sides 13, 14; chin 15. false for
// any other count.
bool FRBlemishKeyPoints(const FRPointSet& landmarks, __tag_point out[16]);

// The feature: removes the blemishes of every face of the context from dst
// (which the caller passes as src too). 0; -100 (null src or dst); -101
// (null context, different formats); -102 (different sizes); -2 (a skin
// mask wider than the frame); the skin mask's code (none found counts as
// nothing to do: 0); -201; -1301; -1302; or the first face's failure
// (faces before it stay edited).
long AFS_Deblemish(AFSContext* context, const FRImg* src, FRImg* dst, void* reserved1, void* reserved2);

// One face: detection, then patching of dst over the working area.
// keyPoints: the face's 16 key points, rewritten in place.
long FRFaceDeBlemish(void* memContext, const FRImg* src, const FRRect* faceRects, const FRMask* faceMask, FRImg* dst,
                     FRPointSet* keyPoints, int32_t rectCount, void* reserved1, void* reserved2);
// The detection; out is filled on every path (zeros where nothing was
// made). 0; -2 (rectCount below 1, a face mask wider than the image);
// -101 (no luma sampling for the format); -201; -701.
long FRCreateBlemishMask(void* memContext, const FRImg* src, const FRMask* faceMask, const FRRect* faceRects,
                         FRPointSet* keyPoints, int32_t rectCount, FRBlemishMask* out);
void FRReleaseBlemishMask(void* memContext, FRBlemishMask* blemishMask);

// The working area of a face: widened by about a tenth of its width on each
// side and aligned to 4 * factor inside the image.
FRRect FRExtendFaceRect(FRRect rect, int32_t width, int32_t height, int32_t factor);
// The orientation code of the eye corners (1 upright, 4 upside down, 2 and
// 3 the quarter turns); 1 for fewer than 16 points.
int32_t FRBlemishOrientation(const FRPointSet& keyPoints);
// 255 where the source is above threshold, else 0.
void FRThreshold(const uint8_t* src, int32_t srcPitch, int32_t width, int32_t height, uint8_t* dst,
                 int32_t dstPitch, int32_t threshold);
// Nearest-neighbour luma of an image into a dw x dh byte block. 0 or -101.
long FRReduceImg2YCh(const FRImg* img, uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight);
// Score map to spot regions: the peaks above peakThreshold (up to 1024,
// largest first) grow over the pixels of at least about percent of their
// value into fill; values below lowThreshold and the frame become 128.
// stack: the growing stack of stackSize points. 0 or -201.
long FRSoftThres(void* memContext, uint8_t* map, int32_t pitch, int32_t width, int32_t height, __tag_point* stack,
                 int32_t stackSize, int32_t peakThreshold, int32_t lowThreshold, int32_t percent, uint8_t fill);
// dst(x + offsetX, y + offsetY) = 255 wherever src(x, y) is value. 0.
long FRExcludeCandidates(void* memContext, uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch,
                         uint8_t value, int32_t offsetX, int32_t offsetY, int32_t width, int32_t height);

// [1, 2, 1] / 4 along rows, then along columns; the outer rows and columns
// are copied. 0 or -201.
long FRGaussSmooth(void* memContext, const uint8_t* src, int32_t srcPitch, int32_t width, int32_t height, uint8_t* dst,
                   int32_t dstPitch);
// Clears the mask columns outside the last local minima of the smoothed
// column counts of 255 in the first and last quarter of the width. 0 or
// -201.
long FRVertProject(void* memContext, uint8_t* mask, int32_t pitch, int32_t width, int32_t height);
// The inclusive box of the bytes equal to value; {width, height, 0, 0}
// when there is none.
void FRExtractValidRC(const uint8_t* mask, int32_t pitch, int32_t width, int32_t height, FRRect* rect, uint8_t value);
// The working area fitted to the skin: workMask (the face mask's size)
// receives the thresholded skin under the widened face rectangle with the
// holes below minBlob pixels closed; out the face rectangle grown to the
// skin's box (sides rounded down to multiples of 4), workMask's valid
// rectangle the box in mask coordinates. 0, -2, -102 or -201.
long FRAdjustValidRect(void* memContext, FRRect* out, const FRRect* faceRect, const FRMask* faceMask, FRMask* workMask,
                       int32_t width, int32_t height, int32_t minBlob);

#pragma once
// Eye brightening for one face without its skin-retouch context: inside a
// box around each eye centre the visible eye (sclera and iris) is found as
// a soft mask at a reduced scale (skin grown from seeds around it, holes
// enclosed by skin, a colour-ratio contrast, a falloff from the mask's
// centre), and the luma under that mask gains local contrast and
// brightness in a three-level pyramid, each level finished by the
// non-local filter.
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "face/matting/ASESkinExtract.h"
#include <cstdint>

enum : long {
    FR_ERR_EYE_CENTRE = -3,     // an eye centre outside its face rectangle
    FR_ERR_NO_EYES = -904,      // no eye centres
};

// Range weights by absolute grey difference x: round(255 ((255 - x) /
// 255)^2) and ^6, half up. Written by scripts/gen_skin_filter_tables.py.
extern const uint8_t g_pEyeRangeNear[256];
extern const uint8_t g_pEyeRangeFar[256];

// The two eye centres of a landmark set (16 points: (p0 + p3 + 1) / 2 and
// (p4 + p7 + 1) / 2; 95 points: the rounded means of 39, 45, 42, 48 and of
// 51, 57, 60, 54). 0, -904 for other sizes or no points.
long FREyeCentres(const FRPointSet* set, __tag_point centres[2]);
// The face's orientation code 1 to 4 from its two eye centres.
int32_t FREyeOrientation(const __tag_point centres[2]);
// The smallest power of two a with (height / a) (width / a) <= limit.
int32_t FR_GetReduceRatio(const FRRect* rect, int32_t limit);

// The two eye boxes (multiples of 4) around the centres. 0, -904 (no
// centres), -3 (a centre outside the face rectangle), -2.
long FRSetEyeRect(void* memContext, const FRImg* src, const FRRect* faceRect, int32_t orientCode,
                  const __tag_point* centres, FRRect* leftEye, FRRect* rightEye);
// Makes img a view of the rectangle.
void FRSetRectOnImg(FRImg* img, const FRRect* rect);
// The bounding box of the mask's non-zero bytes decides which 4-wide edge
// bands are cleared: those it comes within 2 of (left, top) or beyond
// width - 5 (right, bottom, inclusive). The valid rectangle stays.
void FRMaskClearEdgeBand(FRMask* mask);
// 4-connected growth from the seed over bytes of 255; every reached byte
// (the seed whatever its value) becomes 128. The queue holds queueSize
// points (pairs of i16), never reused: at most that many bytes are
// reached, and a neighbour that finds it full stays 255. Returns the count
// (also in *count when given) and, when asked, the rounded centroid.
int32_t FRGrowRegionFromSeed(uint8_t* buf, int32_t pitch, int32_t width, int32_t height, __tag_point seed,
                             int16_t* queue, int32_t queueSize, int32_t* count, __tag_point* centroid);
// Both eye masks at the reduced scale a (created by the call; the caller
// releases them). 0, -1001 (no skin seed), -201, or a seed or image code.
long FRDoubleEyeMask(void* memContext, const FRImg* src, const FRRect* faceRect, int32_t orientCode, int32_t a,
                     const FRRect* leftEye, const FRRect* rightEye, FRMask* leftMask, FRMask* rightMask);
// One eye mask from the reduced face image and its face map, over the eye
// box in reduced coordinates. 0 or -201.
long FRDoubleEyeMaskCore(void* memContext, const FRImg* reduced, const FRMask* faceMap, const FRRect* eyeBox,
                         FRMask* eyeMask, int32_t a, int32_t isFirst);
// Tunes the luma of one eye view under its mask (level 0 to 100). 0, -201,
// or a pyramid or filter code; a ratio above 32 or an empty mask: 0.
long FREyeTuningByMask(void* memContext, FRImg* eyeView, int32_t level, const FRMask* eyeMask, int32_t a);
// Brightens the two eyes of one face (src read for the masks, dst tuned).
// 0 and nothing changed for a face below 10,000 pixels (rounded inward to
// multiples of 4), a ratio above 32 or level 0; -904, -1001, -3 or another
// code of the steps.
long FREyeShining(void* memContext, const FRImg* src, const FRRect* faceRect, int32_t orientCode,
                  const __tag_point* centres, int32_t level, FRImg* dst);

// Eye boxes from eight outline points (four per eye), each grown by a
// margin and clamped to the face; returns the right box's bottom.
int32_t FRSetRtEyeByOutline(const FRRect* faceRect, const __tag_point* outline, FRRect* leftEye, FRRect* rightEye);

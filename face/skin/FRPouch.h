#pragma once
// Eye-bag removal for one face without its skin-retouch context: from the
// two corners of each eye a quadrilateral below the eye is built, a fixed
// pouch-shaped template is warped into it as a soft weight mask, and a box
// around it is retouched through a Laplacian pyramid: every channel's
// low-pass brightened (luma, by a gamma curve chosen by the pouch's mean)
// or smoothed (chroma) under the mask, and on the middle luma detail levels
// the dark and bright fine structures inside the mask attenuated.
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "face/image/FRBlock.h"
#include "face/matting/ASESkinExtract.h"
#include <cstdint>

enum : long {
    FR_ERR_POUCH_POINTS = -1302,   // a landmark set of a size without eye corners
};

constexpr int32_t FR_POUCH_TEMPLATE_W = 120;
constexpr int32_t FR_POUCH_TEMPLATE_H = 95;

// The first eye's pouch shape, 120 x 95 bytes of 0 or 255 (outer corner
// near (0, 5), inner corner near (119, 11), upper middle (60, 29), lower
// tip (59, 80)); and the brightening curves round(255 (x / 255)^gamma) for
// gamma 0.92, 0.88 and 0.80. Written by scripts/gen_skin_filter_tables.py.
extern const uint8_t g_pPouchTemplate[FR_POUCH_TEMPLATE_W * FR_POUCH_TEMPLATE_H];
extern const uint8_t g_pPouchCurve[3][256];

// The four eye corners of a landmark set, in the order first eye's two,
// second eye's two: points 39, 45, 51, 57 of 95; 0, 6, 12, 18 of 24; 0, 3,
// 4, 7 of 16. 0, -2 (no set or points), -1302 (another size).
long FRPouchKeyPoints(const FRPointSet* set, __tag_point out[4]);

// The pouch quad of the eye with corners a and b: Q0 beyond a, Q1 just
// below the eye's middle, Q2 beyond b, Q3 further below; and the eye width
// d (single precision). Coincident corners give Q1 = Q3 = their midpoint.
void FRPouchQuad(__tag_point a, __tag_point b, __tag_point quad[4], float* eyeWidth);
// The box of a quad: left and top multiples of 16, clamped to the image.
FRRect FRPouchRect(const __tag_point quad[4], int32_t imageWidth, int32_t imageHeight, int32_t margin);

// Warps the template triangle s onto the target triangle t (integer
// corners) in the target mask's valid rectangle, bilinearly, keeping the
// larger value of every target byte that is not 255. A target triangle of
// zero area (corners coincident or on one line) warps nothing.
void FRQuadMapping(const FRMask* templ, const float s[3][2], const __tag_point t[3], FRMask* target);

// In the mask's valid rectangle, 8-connected groups of 255 bytes of 1 to 4
// bytes become 0 and larger ones 128; the work queue holds (valid width x
// valid height) / 2 points (a point that finds it full starts a group of
// its own later). 0 or -201.
long FRMaskFloodRegions(void* memContext, FRMask* mask);

// The low-pass retouch of one channel block under a weight mask (read by
// nearest neighbour at the block's size): the block's 12 x 12 box mean is
// the goal, through the pouch curve for luma (chosen by the weighted
// block's mean: 0.92 below 106, 0.88 to 160, 0.80 above), and luma is only
// ever raised; the level (0 to 100) scales the change. 0, -201 or -2.
long _RegionFill_U8(void* memContext, FRBlock* block, int32_t level, const FRMask* weights, int32_t isLuma);

// Retouches one pouch (firstEye 1: the template as stored; 0: mirrored)
// inside box of an image of three channels. 0, -2 (a box without width or
// height), -101 (fewer than three channels), -201, or a pyramid code.
long FRPouchWipeOneEye(void* memContext, FRImg* img, int32_t level, const FRRect* box, const __tag_point quad[4],
                       int32_t firstEye);
// Both pouches of one face from its four eye corners (FRPouchKeyPoints),
// in place; 0 at once without points. An error of the first eye skips the
// second. reserved1 and reserved2 are not read.
long FRPouchWiper(void* memContext, FRImg* img, const __tag_point* keyPoints, int32_t level, void* reserved1,
                  void* reserved2);

#pragma once

// Transform regions from landmarks: key points, roll, the upright frame of a
// face lying at a quarter turn, the twelve control points, the slimming
// region and the two eye rectangles.
//
// Landmark layouts: 95 points (eye corners 39, 57; mouth corners 75, 81),
// 16 points (the 95-point points 39 19 24 45 51 29 34 57 75 78 81 84 3 15 9
// and the midpoint of 67 and 70), 4 points (39, 57, 75, 81).

#include "face/reshape/FPReshape.h"

#include <cstdint>

// For one face: fills the handle's frame fields, the model (kinds 0-2) and
// its region list, which *out receives. 2 bad argument, parity, 16- or
// 4-point landmarks for kinds 4 and 5, or degenerate control points; 3
// unsupported format, landmark count or kind. The expression kinds (3-5)
// build their nodes in the handle's face parameters: smile and cheek lift
// in the upright frame, turned back into the image's for quarter-turned
// faces; the nose in the face's level frame.
long FPGetTransformRegion(FPReshapeHandle* handle, const __tag_IMG_OFFSCREEN* src, const FRRect* faceRect,
                          int32_t orientCode, const __tag_point* points, int32_t pointCount, int32_t kind,
                          const int32_t* intensity, FPRegionList** out);

// Rotation by angle degrees about the origin, rounding half away from zero,
// shifted so that the rotated image starts at (0, 0); rectangles through two
// corners. The rotated image size goes to outWidth, outHeight when given.
void FPRotateFaceFeatures(int32_t width, int32_t height, FRRect* rects, int32_t rectCount, int32_t angle,
                          __tag_point* points, int32_t pointCount, int32_t* outWidth, int32_t* outHeight);
// The same with rounding down; rectangles become the box of all four
// rotated corners; with q15 set the points are Q15 values.
void FPRotateFaceFeaturesForNose(int32_t width, int32_t height, FRRect* rects, int32_t rectCount, int32_t angle,
                                 __tag_point* points, int32_t pointCount, int32_t q15, int32_t* outWidth,
                                 int32_t* outHeight);

// The slimming region (rects[0], also the model's faceBox) and the eye
// rectangles (rects[1], rects[2]) from the model's faceBox and keyPoints.
void FPGetDistortRegion(int32_t workWidth, int32_t workHeight, int32_t slim, int32_t bubble,
                        FPDistortModel* model, FRRect* rects, int32_t* count);
// The bubble rectangles of the two eyes (a0, a1 from the left eye's outer
// corner; b0, b1 ending at the right eye's outer corner); moves the x of
// the four points outward by the intensity.
void FPCalcBubbleRect(__tag_point* a0, __tag_point* a1, __tag_point* b0, __tag_point* b1, int32_t bubble,
                      FRRect* rects);

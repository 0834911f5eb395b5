#pragma once

// Iris detection on a makeup handle: levels the eyes, cuts the two eye
// windows, finds each iris by the circle search, builds and shapes the two
// iris masks, refuses closed or hidden eyes, and keeps it all in the handle
// (transform, windows, circles, masks and the verdict) until the frame, the
// eye rectangles or the circles change. Circles found elsewhere can be
// handed in; masks are then built from them without refinement or checks.
//
// Results: 0; -2 a null handle or no frame; -201 no memory; -1401 an empty
// eye rectangle; -1404 a mask refused (closed or hidden eye), kept until the
// masks are dropped; -1405, -1406, -1408 from the search and the windows;
// the eye-mask builders' codes.

#include <cstdint>

#include "face/makeup/AFMHandle.h"

// Either output may be null. Except for -2 and -1401 the outputs receive the
// stored circles, or the fallback circles (eye-rectangle centres, a radius
// from the eye distance) when none are stored.
int64_t AFM_IrisDetect(AFMHandle* h, AFMIrisCircle* out0, AFMIrisCircle* out1);
// Both circles with non-zero radii are stored as given (different ones drop
// the masks); anything else clears the given circles. 0, -2, -201.
int64_t AFM_SetInputIrisCircle(AFMHandle* h, const AFMIrisCircle* c0, const AFMIrisCircle* c1);
int64_t AFM_SetInputEyeRect(AFMHandle* h, const AFMRect* r0, const AFMRect* r1);
// Makes sure the masks exist and lends them (data and rectangle; the kind
// field of the outputs is left as it was).
int64_t AFM_IrisMaskDetect(AFMHandle* h, AFMIrisMask* out0, AFMIrisMask* out1);
// Copies the caller's masks (kind, rectangle, rows x pitch bytes) in.
int64_t AFM_SetInputIrisMask(AFMHandle* h, const AFMIrisMask* m0, const AFMIrisMask* m1);

// The checks of a found mask (mask coordinates).
bool afmCheckIrisDarkness(const AFMEyeData* eye, const AFMIrisCircle* circle, const AFMIrisMask* mask);
bool afmCheckIrisSkin(const AFMImg* image, const AFMIrisMask* mask, const AFMEyeTransform* t);

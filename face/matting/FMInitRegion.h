#pragma once

// The initial face region of one face in an 8-bit mask of the image's size:
// a half-ellipse below the eyes from the landmarks (4, 16 or 95 points), or
// a parabola-bounded area from the face rectangle by the orientation; then
// refined by a Gaussian colour model of its own pixels (far colours removed
// inside the shape's box, matching colours added in a box on the forehead
// side and one on the neck side). Images: format 33 (YUYV), 16 (BGR) or 32
// (packed YUV).

#include "face/matting/FMImage.h"
#include "face/matting/FMRegionStat.h"

// The shape step alone: clears the mask, draws the shape (255) and writes
// its box {x0, y0, x1, y1} (before any clamping of the refinement). 0;
// -4003 for a missing argument.
long FM_Init_Face_Shape(const FMFaceRec* face, FMMyImg* mask, FRRect* box);
// Shape, then refinement. 0; -4003 for a missing argument; -4002 for a mask
// of another size; the colour statistics' codes.
long FM_Init_Face_Rgn(void* memContext, const FMImg* img, const FMFaceRec* face, FMMyImg* mask);
// Marks 255 the format-33 pixels of the box {x0, y0, x1, y1} (x1, y1
// exclusive) not yet 255 whose luma is at least 16 and whose squared
// differences to the gate's means are at most its thresholds (the var
// fields), by pairs from the even column at or below x0; pairs already both
// 255 are skipped. -4003; -4004 for another format.
long FM_InitRgn_MarkYUYV(const FMImg* img, const FRRect* box, const FMGaussModel* gate, FMMyImg* mask);

// --- The family's other prior-map builders (masks of the image's size;
// 3-byte images in the BGR layout).

// Clears the mask; out = {x0, top, x1, bottom} with x0, x1 a sixth inside
// left and right; the top fifth of the rows filled from x0 to x1, the rest
// under an upright parabola with its apex at ((left + right) / 2, bottom).
long FM_Parabola(int32_t top, int32_t bottom, int32_t left, int32_t right, FMMyImg* mask, FRRect* out);
// FM_Parabola over the face's rows 0.4 to 0.85 and columns 1/6 to 0.85.
long FM_Generate_Prior_Map5(const FRRect* face, FMMyImg* mask, FRRect* out);
// Measures a 0/255 region mask (a x b) in three-pixel strips (its side
// edges, top and bottom by shares of 255 pixels, the width at least 3a / 5,
// the centre at least 15a / 32) and draws FM_Parabola over that box, shifted
// by the origin and left by the centre's excess over 17a / 32.
long FM_Generate_Prior_Map4(const __tag_point* origin, const FMMyImg* region, FMMyImg* mask, FRRect* out);
// Grows the region by colour below it (a face height) and on the forehead
// (kind 95 or 16: from the landmarks; 0: a fifth of the face above it).
long FM_Extend_InitRegion(const FMMyImg* img, FMMyImg* mask, const FRRect* face, const FRRect* region, int32_t kind,
                          const __tag_point* points);
// A block and a parabola from 16 landmarks, then the Gaussian removal.
long FM_InitRegion_By16pts(const FMMyImg* img, FMMyImg* mask, const FRRect* face, const __tag_point* points,
                           FRRect* out);
// The region above the 95-point contour (pulled a twentieth inwards, in
// place), then the Gaussian removal; -4003 for a zero flag.
long FM_InitRegion_By95pts(void* memContext, const FMMyImg* img, FMMyImg* mask, int64_t flag, __tag_point* points,
                           FRRect* out);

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

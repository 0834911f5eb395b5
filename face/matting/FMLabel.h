#pragma once

// 8-connected labelling of 32-bit images (FMMyImg of depth 32, one channel):
// every value other than the background is foreground, so neighbouring
// pixels of different values join one component. Two passes with a
// union-find table of provisional labels, sized so that it never runs out
// (new labels are never 8-neighbours: at most ceil(W/2) ceil(H/2) of them).
// The first row and column never start or join a component. The area and
// centre of a region count only the pixels inside the image's outer frame;
// a region without such pixels takes its box centre.

#include "face/matting/FMImage.h"

struct FMRegion
{
    int32_t label;
    int32_t left, top, right, bottom;   // inclusive
    int32_t area;
    int32_t centreX, centreY;
};

// The number of components, their list (malloc'd, in label order, the
// caller frees it; null for none) and the label image (final labels on
// every foreground pixel outside the first row and column, the background
// value elsewhere). The input is left as it was. -4003 for a null argument,
// -4002 for images of other sizes or depths, -201.
int32_t FM_Connectivity_labeling2(void* memContext, const FMMyImg* input, int32_t background, FMMyImg* labels,
                                  FMRegion** regions);
// The same through the row tables, with the input's first row and column
// set to the background value and left so, and the centres as
// single-precision quotients, truncated.
int32_t FM_Connectivity_labeling(void* memContext, FMMyImg* input, int32_t background, FMMyImg* labels,
                                 FMRegion** regions);
// Labels a copy of the input and picks one component, walking the list: a
// component replaces the pick when its area is at least 1.8 times the
// pick's, or above 0.8 times it with its centre nearer to the reference
// box's centre (the first pick starts from area 1 and the squared image
// diagonal). Writes the pick's box, sets the input to 255 on the pick and
// 0 (the second form 64) elsewhere, and returns the pick's pixel count (0
// for none).
int32_t FM_Maxregion_labeling(void* memContext, FMMyImg* input, int32_t background, FRRect* box, FRRect reference);
int32_t FM_Maxregion_labeling2(void* memContext, FMMyImg* input, int32_t background, FRRect* box, FRRect reference);

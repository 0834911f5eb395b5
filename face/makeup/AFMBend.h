#pragma once

// The bend warp of a template mask: a similarity turns and scales the chord
// from key point 0 to key point 2 of the template onto the face's chord,
// and the curve through the template's three key points is bent onto the
// curve through the face's three, column by column along the chord. A
// template more than twice its footprint's size is warped at a whole
// multiple k of the face's scale and box-reduced by k.

#include <cstdint>

#include "face/makeup/AFMImg.h"
#include "face/makeup/AFMMask.h"

// tplPts in template coordinates (those of tpl's rectangle), facePts in
// frame coordinates. On success out is allocated (the caller releases it)
// and outRect holds its rectangle (left and top at least 0). 0; -2 for a
// missing argument, a chord without horizontal extent or a footprint wholly
// above or left of the frame; -201; the error of CreateBSpline.
int64_t afmDeformMskByThreePts_BSplin(void* mem, const AFMAreaMask* tpl, const __tag_point* tplPts,
                                      const __tag_point* facePts, AFMAreaMask* out, int64_t fill, AFMRect* outRect);

// The working scale k of a template chord of length lt onto a face chord of
// length lf (1 unless the template is more than twice as long).
int64_t afmBendWorkScale(float lt, float lf);

#pragma once

// Softening an area of an image: each pixel of the mask rectangle is mixed
// with the mean of the (2r + 1) square window around it (cut to the
// rectangle) by its weight and a strength, in place and in reading order,
// so later windows see the pixels already smoothed.

#include <cstdint>

#include "face/makeup/AFMImg.h"
#include "face/makeup/AFMMask.h"

// Per pixel v = ((m * 160) >> 8) * strength; pixels with v < 512 are
// skipped, the others take k = v >> 8 (159 at weight 255, strength 256) of
// the window mean per component. 0; -1004 when the rectangle is not inside
// the image; -2 for a missing argument. Nothing for a radius or strength of
// 0 or less. YUYV frames go to afmImgSmoothByMask_YUYV_Arm.
int64_t afmImgSmoothByMask(void* mem, AFMImg* img, const AFMAreaMask* mask, int64_t radius, int64_t strength);
// The same for YUYV frames through the YUYV pixel access; -101 for another
// format (after the radius and strength tests). The rectangle is the
// caller's to check.
int64_t afmImgSmoothByMask_YUYV_Arm(void* mem, AFMImg* img, const AFMAreaMask* mask, int64_t radius,
                                    int64_t strength);

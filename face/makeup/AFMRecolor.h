#pragma once

// Recolouring a YUYV frame through HSV by a template's colour mask: each
// pixel takes the template's hue, keeps its brightness and has its
// saturation raised (eye line, kind 2), or, after a luma contrast step,
// takes the template's hue and saturation (lips, kind 0).

#include <cstdint>

#include "face/makeup/AFMImg.h"
#include "face/makeup/AFMMask.h"

// Four planes sharing plane 0's rectangle and pitch; colour planes hold 255
// minus the template's channel.
//   kind 2: plane 0 blue, 1 green, 2 red, 3 weight;
//   kind 0: plane 0 weight, 1 blue, 2 green, 3 red (plane 3 is also the
//           contrast step's mask).
struct AFMBGRMask
{
    AFMAreaMask plane[4];
};

// levels: the even and the odd pixel's intensity of each pair (level * 256
// / 100 at full strength). Columns from (left + 1) & ~1 to min(right, width)
// & ~1, rows from top to bottom, both clipped to the image. -2 for an empty
// area or a missing argument; otherwise 0, also when nothing is done (a
// frame other than YUYV, a kind other than 0 and 2).
int64_t afmImgClrBy_BGR_Mask(void* mem, AFMImg* img, const AFMBGRMask* rec, const int64_t* levels, int32_t kind);

// The two passes over width x height pixels from `first` (the byte of an
// even pixel's luma in the frame). Result 0.
int64_t _TransImgBy_BGRMask_YUYV_Eyeline(void* mem, AFMImg* img, uint8_t* first, int64_t pitch,
                                         const AFMBGRMask* rec, int64_t width, int64_t height, const int64_t* levels);
int64_t _TransImgBy_BGRMask_YUYV_Lipstick(void* mem, AFMImg* img, uint8_t* first, int64_t pitch,
                                          const AFMBGRMask* rec, int64_t width, int64_t height,
                                          const int64_t* levels);

// Raises the luma contrast under the mask by 1.75 around the mean luma of
// its non-zero weights, each pixel by its weight; YUYV only, rectangle
// clipped to the image, an odd last column left out. Result 0.
int64_t _AdjustYChannelContrast(AFMImg* img, const AFMAreaMask* mask);

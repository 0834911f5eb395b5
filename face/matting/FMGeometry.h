#pragma once

// Landmark mapping, rotation and mask geometry of the matting: the reduction
// of the face kit's 95 landmarks to the library's 16, the size of a rotated
// box, rotations of generic images with the map of where each source pixel
// went, and measures and moves of 8-bit masks (one-channel FMMyImg).

#include "face/matting/FMImage.h"

// The 16-point layout from the 95 points (eye corners 39, 45, 51, 57, brows
// 19, 24, 29, 34, mouth 75, 78, 81, 84, contour 3, 15, chin 9, and the
// midpoint of nose points 67 and 70), clamped into width x height. -4003 for
// a null array.
long FM_Trans95ptsTo16pts(const __tag_point* points95, __tag_point* points16, int32_t width, int32_t height);
// The box holding a width x height rectangle turned by the angle in degrees,
// measured between the corner pixels' centres (0 degrees gives (w - 1,
// h - 1)). -4003 for a null output.
long FM_GetRolledSize(int32_t width, int32_t height, int32_t angle, int32_t* rolledWidth, int32_t* rolledHeight);

// Rotations into a new destination (an existing one is released first);
// elements are channels x depth / 8 bytes. -4002 for a null argument, -201.
long FM_rotate_clockwise_90(void* memContext, const FMMyImg* src, FMMyImg** dst);
long FM_rotate_clockwise_180(void* memContext, const FMMyImg* src, FMMyImg** dst);
long FM_rotate_unclockwise_90(void* memContext, const FMMyImg* src, FMMyImg** dst);
// Any angle into a destination of the rolled size; elements outside the
// source become all 255; the map (source size, two 32-bit channels) holds
// for each source pixel the last destination pixel (x, y) that sampled it.
long FM_RotateImgClockwise(void* memContext, const FMMyImg* src, int32_t angle, FMMyImg** dst, FMMyImg** map);
// The angle brought into 0..360; within tolerance of 90, 180 or 270 the
// fixed rotations (which leave the map alone), else the general one. The
// rotation's code is passed on; -4003 for a null pointer.
long FM_RotateImg(void* memContext, const FMMyImg* src, int32_t angle, FMMyImg** dst, FMMyImg** map, int32_t tolerance);
// Back through the map: each result pixel takes the rotated image's pixel at
// its map entry (clamped), then inner pixels not 255 with more than two
// 4-neighbours of 255 become 255.
long FM_ReRotateImg(void* memContext, const FMMyImg* map, const FMMyImg* rotated, FMMyImg** result);

// The centroid of the pixels equal to value, (-1, -1) when there is none.
long FM_GetMaskCenter(const FMMyImg* mask, uint8_t value, int32_t* x, int32_t* y);
// The centroid and the mean distance of the region's border pixels from it
// (summed over the border, divided by the region's size).
long FM_CalcuCentrRadius(const FMMyImg* mask, int32_t centre[2], int32_t* radius, uint8_t value);
// The centroid and the root-mean-square distance of the region's pixels.
long FM_CalcuCentrScale(const FMMyImg* mask, int32_t centre[2], int32_t* scale, uint8_t value);
// {smallest x, smallest y, largest x, largest y} of the non-zero pixels;
// {width - 1, height - 1, 0, 0} when there is none.
long FM_Get_BoundRect(const FMMyImg* mask, FRRect* out);
// In place: out(y, x) = in(y - dy, x - dx), 0 from outside.
long FM_TranslateMsk(void* memContext, FMMyImg* mask, int32_t dx, int32_t dy);
// In place: a scaling by s about the centre, then a shift, in Q16; 0 from
// outside. -4002 for a factor of 0 or less.
long FM_TranformMsk(void* memContext, FMMyImg* mask, const int32_t centre[2], int32_t dx, int32_t dy, float s);

#pragma once

// Clean-up of a cut face mask (8-bit one-channel FMMyImg unless stated):
// majority smoothing over box means, hole filling through the labelling,
// closing with a square on a zero-padded canvas, and the family's other
// box means, closings, dilations and fills. In place; the memory context is
// ignored. Box-mean sums are 64-bit, exact for any image.

#include "face/matting/FMImage.h"

// passes times: box mean of the radius on a scratch copy, then 255 where the
// mean is above high, 0 where below low, the value kept otherwise. 0; -4003
// for a null mask; -201 (also from the box mean), the mask then unchanged
// by the failing pass.
long FM_SmoothBinaryImg(void* memContext, FMMyImg* mask, int32_t radius, int32_t passes, int32_t low, int32_t high);
// The mean of each (2r+1) x (2r+1) window, (sum * floor(65536 / (2r+1)^2))
// >> 16, for the pixels at least r from every border (the band kept).
// -4002 for a null image, -201.
long FM_AverageFilter_Fast(void* memContext, FMMyImg* img, int32_t radius);
// The same on each of the first three channels.
long FM_AverageFilterClr_Fast(void* memContext, FMMyImg* img, int32_t radius);
// Dilation then erosion with a (2r+1) square, the image continued by r
// background pixels on every side. -4003, -201.
long FM_CloseOperation3(void* memContext, FMMyImg* mask, int32_t radius);
// 32-bit one-channel elements 0 / 255: every region of elements other than
// 255 - a whose box stays two pixels inside the image becomes 255. 0 (also
// with no region); -4003; the labelling's codes.
long FM_Region_Filling(void* memContext, FMMyImg* img, int32_t a);
// As FM_Region_Filling, only where the gate mask (8-bit, the same size) is 255.
long FM_Fill_FaceRegion(void* memContext, FMMyImg* img, int32_t a, const FMMyImg* gate);
// Disc closing by means: pixels below t take the mean of the disc's pixels
// at or above t, then pixels at or above t the mean of those below it.
long FM_CloseOperation(void* memContext, FMMyImg* img, int32_t radius, int32_t threshold);
// Cross dilation of arm r, then cross erosion of arm r / 2, over the pixels
// at least r from every edge.
long FM_CloseOperation2(void* memContext, FMMyImg* img, int32_t radius);
// passes times: pixels below t become (m * 204) >> 8, m the maximum of
// their square.
long FM_Dilate(void* memContext, FMMyImg* img, int32_t radius, int32_t passes, int32_t threshold);
// Cross erosion / dilation of arm r; the band of width r kept.
long FM_Erosion_cross(void* memContext, FMMyImg* img, int32_t radius);
long FM_Dilate_cross(void* memContext, FMMyImg* img, int32_t radius);
// Closing of the regions of value v with the 7 x 7 disc of radius 3.
long FM_Region_Contact(void* memContext, FMMyImg* img, uint8_t value);

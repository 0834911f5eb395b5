#pragma once

// Local measures and region shape filters of the matting: neighbour
// weights, windowed deviations, the signed city-block distance to a
// region's boundary, an edge-darkening cascade, band masks around a
// boundary, and filters that clean a face or head mask against its
// rectangle. Images are FMMyImg (8-bit one-channel unless stated; 32-bit
// outputs with packed rows). The memory context is ignored.

#include "face/matting/FMImage.h"

// Four weights 2040 / (colour distance^2 + 1) to the upper-left, upper,
// upper-right and right neighbours (32-bit, 4 channels out).
long FM_Get_Gradient(const FMMyImg* colour, FMMyImg* out);
// Per channel the mean absolute difference between the centre image's pixel
// and the window image's (2r + 1)^2 window, in Q16 (32-bit, 3 channels out).
long FM_Get_variance(const FMMyImg* window, const FMMyImg* centre, FMMyImg* out, int32_t radius);
// The same sums, undivided, under the mask only.
long FM_Get_local_variance(const FMMyImg* window, const FMMyImg* centre, const FMMyImg* mask, FMMyImg* out,
                           int32_t radius);
// The 4-connected distance to the region's boundary (pixels of the value on
// the edge or with a neighbour of another value): negative inside,
// positive outside (32-bit out).
long FM_CalcSignedDistance(const FMMyImg* img, FMMyImg* out, uint8_t value);
// n passes of darkening the pixels on the edges of rising thresholds.
long FM_WeakenEdge(void* memContext, FMMyImg* img, int32_t radius, int32_t passes);
// Bands of fill around the boundary of the value's region.
long FM_MskBandRegion(const FMMask* src, FMMask* out, int32_t radius, uint8_t value, uint8_t fill);
long FM_MskBandRegion_loc(const FMMask* src, FMMask* out, FRRect rect, int32_t radius, uint8_t value, uint8_t fill);
// Runs of 255 shorter than the length become 0, row by row.
long FM_Line_Erase_X(FMMyImg* mask, const void* context, int32_t length);
// The neck cut and the top-run clean-up of a head mask.
long FM_Shape_filter(const FMMyImg* head, FRRect rect, FMMyImg* out);
// Ramps over dark vertical gaps in the upper face.
long FM_Hollow_Fill(FMMyImg* mask, FRRect face);
// Component filters against a face or head rectangle; -1 without components.
long FM_Face_Region_Filter(void* memContext, FMMyImg* mask, const FMMyImg* grey, FRRect face, FMMyImg* out, int32_t x0,
                           int32_t x1);
long FM_Head_Region_Filter(void* memContext, FMMyImg* mask, FRRect head, FMMyImg* out, int32_t* left, int32_t* right);

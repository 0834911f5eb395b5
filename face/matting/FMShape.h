#pragma once

// The matting's shape priors drawn into 8-bit one-channel masks (FMMyImg):
// discs, ellipses, their halves on one side of an axis, soft versions that
// fall off with the distance from the centre, and a polygon fill. Integer
// pixel arithmetic with the integer square root of FMMath.h; only the
// shape's bounding box, clipped to the mask, is scanned; selected pixels are
// overwritten. Squared distances compare as unsigned 32-bit values.

#include "face/matting/FMImage.h"

// p0 and p2 end one axis (their truncated midpoint is the centre M), p1 ends
// the other; a = LSQRT(|p0 - M|^2), b = LSQRT(|p1 - M|^2). The half shapes
// keep the side of the line p0-p2 that p1 lies on (pixels on the line
// through p1 parallel to it excluded; those on p0-p2 only when p1's side
// value is positive).
struct FMEllipse
{
    __tag_point p0, p1, p2;
};

// 0; -4003 for a missing mask, centre or ellipse. Degenerate shapes (an axis
// of 0) draw nothing.
long FM_FillCircle(FMMyImg* mask, const __tag_point* centre, int32_t radius, uint8_t value);
long FM_FillEllipse(FMMyImg* mask, const FMEllipse* ellipse, uint8_t value);
long FM_FillCircleHalf(FMMyImg* mask, const FMEllipse* ellipse, uint8_t value);
long FM_FillEllipseHalf(FMMyImg* mask, const FMEllipse* ellipse, uint8_t value);
// Soft: (1 - |p - focus| / r) value, 0 when not positive, over the disc of
// radius r around the centre.
long FM_FillCircle_Weaken(FMMyImg* mask, const __tag_point* centre, __tag_point focus, int32_t radius, uint8_t value);
// Soft halves: (|p - M| (-0.6) / R + 1) value, from the full value at the
// centre to 0.4 of it at R; the drawn box (right and bottom exclusive) is
// written unless nothing could be drawn.
long FM_FillCircleHalf_Weaken(FMMyImg* mask, const FMEllipse* ellipse, uint8_t value, FRRect* drawn);
long FM_FillEllipseHalf_Weaken(FMMyImg* mask, const FMEllipse* ellipse, uint8_t value, FRRect* drawn);
// Soft disc falling with the larger distance to the rectangle's two corners.
long FM_FillCircle_Weaken2(FMMyImg* mask, const __tag_point* centre, FRRect corners, int32_t radius, uint8_t value);
// Scan-line fill of a closed polygon over the rows [clip.top, clip.bottom)
// of a plane, each pair of sorted crossings [x0, x1) clipped to [clip.left,
// clip.right); an unpaired last crossing is dropped. Always 0 (nothing drawn
// when the crossing buffer cannot be had).
long FM_FillPolyRgn(void* memContext, uint8_t* data, int32_t pitch, FRRect clip, const __tag_point* points,
                    int32_t count, uint8_t value);

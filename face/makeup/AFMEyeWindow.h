#pragma once

// The frame the iris work runs in ("mask coordinates"): the image turned so
// that the line between the two eye centres is horizontal and shrunk so that
// one eye window holds at most 8192 pixels. The eye transform, the point and
// rectangle mappings between image and mask coordinates, the two eye windows
// with their contrast-stretched RGB samples, and the square-image and mask
// rotations of the iris effects. Eye 0 is the eye of landmarks 39-50, eye 1
// that of 51-62; everything is done for eye 0 first.
//
// Results: 0; -2 a bad argument; -201 no memory; -1406 a window whose
// colour has no usable range (or a frame outside the YUV family); -1408 an
// empty window or one reaching past the image.

#include <cstdint>

#include "face/makeup/AFMHandle.h"

// The largest eye window, in pixels.
constexpr int64_t kAFMEyeWindowPixels = 8192;

// True for the interior codes of the YUV family (bits 20-23 equal to 2).
inline bool afmIsYuvFormat(uint32_t f) { return ((f >> 20) & 0xFu) == 2; }

// The eye roll in [0, 2 pi) from the two eye-rectangle centres.
float afmGetEyeRoll(__tag_point c0, __tag_point c1);
// The largest 16.16 zoom (at most 65536) whose widened window fits 8192
// pixels.
int64_t afmGetEyeZoom(__tag_point c0, __tag_point c1);
// 2^32 / zoom in single precision, + 0.5, truncated; 0 for a zoom below 1.
int64_t afmGetEyeInverseZoom(int64_t zoom);
// Roll, sine, cosine, zoom and inverse zoom from two image-space centres.
AFMEyeTransform afmMakeEyeTransform(__tag_point c0, __tag_point c1);

__tag_point afmPos_Img2Mask(int64_t x, int64_t y, const AFMEyeTransform* t);
__tag_point afmPos_Mask2Img(int64_t x, int64_t y, const AFMEyeTransform* t);
// The quick inverse of the samplers: unscaled by X (2^31 / zoom) >> 15,
// the rotation rounded as in afmPos_Mask2Img.
__tag_point afmPos_Mask2ImgQuick(int64_t x, int64_t y, const AFMEyeTransform* t);
// Bounding rectangles of the four mapped corners (right, bottom exclusive).
AFMRect afmRect_Img2Mask(const AFMRect* r, const AFMEyeTransform* t);
AFMRect afmRect_Mask2Img(const AFMRect* r, const AFMEyeTransform* t);

// Fills both windows from the mask-coordinate centres; eye 1 only after eye
// 0 succeeded. The area masks may be null or empty. 0 at once for a zoom
// that is not positive.
int64_t afmCreateBothEyeData(void* mem, AFMEyeData* data, const AFMImg* image, const AFMAreaMask* maskA,
                             const AFMAreaMask* maskB, __tag_point c0, __tag_point c1, const AFMEyeTransform* t);
// One window: cut to the area mask (when given), checked against the image,
// sampled, contrast-stretched.
int64_t afmCreateOneEyeData(void* mem, AFMEyeData* eye, const AFMImg* image, const AFMAreaMask* mask, AFMRect window,
                            const AFMEyeTransform* t);

// Rotates a square image in place about (width/2, height/2); pixels whose
// source falls outside take fill. -2 for a missing or non-square image.
int64_t afmRotateImg(void* mem, AFMImg* img, int64_t sine, int64_t cosine, AFMColor24 fill);
// Rotates an 8-bit mask into a new one sized to the rotated bounds,
// bilinear with 8-bit fractions (0 where a sample needs the last row or
// column). out may be mask: its old buffer is then released.
int64_t afmRotateMask(void* mem, const AFMMask* mask, const AFMEyeTransform* t, AFMMask* out);

// The 10th and 90th percentile levels of a 256-bin histogram of n counts:
// lo the last level whose cumulative count is below n/10 (0 when none), hi
// the last whose cumulative count is at least n/10 and below 9n/10 (255 when
// none; hiFound tells whether one was).
void afmPercentiles(const int64_t* hist, int64_t n, int64_t* lo, int64_t* hi, bool* hiFound);

#pragma once

// The eye geometry the eye effects share: the mask of each eye opening (the
// standard-eye template warped onto the eye's four points, its upper and
// lower half each by its own three-point map, mirrored for the right eye),
// a filled mask of a closed polygon, the closed contour of an eye and the
// curve of a brow, a painter that multiplies several coloured masks into
// one BGR picture, and a repair that darkens the skin along the upper lash
// line.
//
// Eye points are E0..E3: a corner, the middle of the upper lid, the other
// corner, the middle of the lower lid. Outputs are allocated through
// MMemAlloc and belong to the caller (afmAreaMaskRelease, afmReleaseCurve),
// also after an error.
//
// Results: 0; -1 no points; -101 a format the painter cannot paint; -201 no
// memory (or a warp footprint above its limit); -1202 a wrong key-point
// count or a degenerate (near-collinear) warp triangle; -1502 a template
// that is not 8-bit grey; -1504 no template.

#include <cstdint>

#include "face/makeup/AFMCurve.h"
#include "face/makeup/AFMMask.h"
#include "face/makeup/AFMModel.h"

// 1 when the n point pairs agree in x and y (also for n <= 0), else 0.
int64_t afmIsSameFeaturePts(const __tag_point* a, const __tag_point* b, int64_t n);

// The largest warp footprint a builder accepts, in pixels, when its caller
// gives none: 2^28.
constexpr int64_t kAFMMaxFootprint = int64_t(1) << 28;

// The eye opening of the left (right) eye over the union of the two warped
// template rectangles, left and top raised to 0. An empty rectangle gives 0
// and no mask; lid points on the wrong sides of the corner line an all-zero
// mask and 0. maxFootprint (pixels; 0 for kAFMMaxFootprint) caps the mask's
// area: the handle passes four times its frame's.
int64_t afmCreateLeftEyeMask(void* mem, const __tag_point* eye, AFMAreaMask* out, const AFMModel* model,
                             int64_t maxFootprint = 0);
int64_t afmCreateRightEyeMask(void* mem, const __tag_point* eye, AFMAreaMask* out, const AFMModel* model,
                              int64_t maxFootprint = 0);
// Copies the template's four key points when it has an image. Returns 0.
int64_t afmGetStandEye4Pts(__tag_point* out, const AFMModel* model);

// The filled polygon (255 inside and on the outline, 1 outside, then box
// smoothed) over the points' box widened by a margin of |P0 P(m-1)| / 32,
// clamped to 2..8.
int64_t afmCreateEyeMask(void* mem, const AFMCurve* polygon, int64_t m, AFMAreaMask* out);

// The closed contour: the upper-lid spline through E0 E1 E2, then the lower
// one through E2 E3 E0 without its ends, then the first point again; the
// joints are rounded means. *upperCount receives the upper spline's count.
int64_t afmCreateEyeCurve(void* mem, const __tag_point* eye, int64_t n, AFMCurve* out, int64_t* upperCount);
// The spline through the three brow points.
int64_t afmCreateEyebrowCurve(void* mem, const __tag_point* brow, int64_t n, AFMCurve* out);

// Paints n grey masks (the planes of a grey image, n = its low four bits)
// in colours (0x00BBGGRR) into the BGR image by multiplying their tints.
int64_t afmMixBGRbyMultiMask(const AFMImg* masks, const uint32_t* colours, AFMImg* out);

// Darkens the luma along the upper lid (the first upperCount contour
// points) toward the darkest luma within a band of half-width |PQ| / 32
// (at most 8). Eyes under 32 pixels wide are left alone.
int64_t afmFixEyeLineSkin(void* mem, AFMImg* img, const __tag_point* contour, int64_t upperCount);

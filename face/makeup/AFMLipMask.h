#pragma once

// The lip geometry the lip effects share: the closed outer and inner lip
// contours, the lip mask (the grey lip template warped onto the lip key
// points piece by piece, or the region between the contours), the gloss
// mask that keeps the brightest part of the lips, the cut of a mask along
// the line through two points, the reduction of every lip key-point set to
// six points, and two builders nothing calls yet: the lip-line mask and an
// alternative template lip mask.
//
// The six-point set L0..L5: a mouth corner (the template's left one), the
// top of the upper lip, the other corner, the bottom of the lower lip, the
// lower edge of the upper lip and the upper edge of the lower lip, all at
// the middle. The seven-plus-seven set: outer O0..O6 (corner, three along
// the upper lip with O2 in the middle, corner O4, two along the lower lip)
// and inner I0..I6 in the same pattern. Outputs belong to the caller, also
// after an error.
//
// Results: 0; -2 a missing argument; -4 an empty curve or a lip mode
// without six points; -201 no memory (or a footprint above its limit);
// -1202 a template without six key points or a degenerate warp triangle;
// -1502 a template that is not 8-bit grey; -1506 no template.

#include <cstdint>

#include "face/makeup/AFMCurve.h"
#include "face/makeup/AFMMask.h"
#include "face/makeup/AFMModel.h"

// Type 7: splines through P0 P1 P2, P2 P3 P4 and P4 P5 P6 P0 one after the
// other. Type 4: splines through P0 P1 P2 and P2 P3 P0 joined into one
// closed curve whose joints are rounded means. Points times scale (1, or
// 0x8000 for 1/32768 pixel); -2 when a scaled point would pass 32 bits.
// Other types: 0, out untouched. The old points of out are released first.
int64_t afmCreateOuterLipCurve(void* mem, const __tag_point* pts, uint64_t type, AFMCurve* out, int64_t scale);
int64_t afmCreateInnerLipCurve(void* mem, const __tag_point* pts, uint64_t type, AFMCurve* out, int64_t scale);

// 1 when the lip mask cuts the template's upper from its lower lip along
// the corner line (the upper lip rises more than 1/16 of the corner
// distance above it), 0 when it cuts each column in its dark gap.
int64_t afmLipUsesStraightCut(const __tag_point* lip);

// The lip mask from the template: lower lip and upper lip warped by their
// own triangles (the upper lip in two halves when the upper lip does not
// rise clearly above the corner line), then the mouth opening removed
// unless fourPoints is set, in which case L4 and L5 become the middle of L1
// and L3 (written into lip) and the opening stays covered. An empty warped
// rectangle gives 0 and leaves out alone. maxFootprint as for the eye masks.
int64_t afmCreateLipMask(void* mem, __tag_point* lip, AFMAreaMask* out, const AFMModel* model, uint64_t fourPoints,
                         int64_t maxFootprint = 0);
// 255 between the outer and the inner contour (the outer line included),
// or on and inside the outer one without an inner curve. Curve points are
// in 1/scale pixel.
int64_t afmCreateLipMaskByCurve(void* mem, const AFMCurve* outer, const AFMCurve* inner, int64_t scale,
                                AFMAreaMask* out);
// The gloss weights over the lip mask's rectangle: the brightest lip
// pixels under the warped gloss template, tone mapped by intensity (0 to
// 256) and smoothed.
int64_t afmCreateLipGlossMask(void* mem, const AFMImg* img, const __tag_point* lip, const AFMAreaMask* lipMask,
                              int64_t intensity, const AFMModel* model, AFMAreaMask* out);

// Clears the part of mask left of the directed line A -> B (y downward);
// with restore, the disc on the segment AB takes its pixels back from src
// (same rectangle and pitch).
void afmTrimMaskBy2Pt(AFMAreaMask* mask, __tag_point a, __tag_point b, const AFMAreaMask* src, int64_t restore);

// Q0..Q5 in the roles of L0..L5 from the handle's lip points of a mode
// (1 four points, 2 six, 3 seven plus seven, the missing middles found on
// the 1/32768-pixel curves). -4 for another mode.
int64_t afmTuneLipPtsToSix(const __tag_point* lip14, const __tag_point* lip6, int64_t mode,
                           const __tag_point* outerCurve, int64_t outerCount, __tag_point* out,
                           const __tag_point* innerCurve, int64_t innerCount);

// The template warp of afmCreateLipMask without the opening fill, without
// the disc overlap and without removing anything: tpl is read at its pitch,
// tplPts are its six key points.
int64_t _CreateLipLineMask(void* mem, const __tag_point* lip, AFMAreaMask* out, const AFMMask* tpl,
                           const __tag_point* tplPts);
// The upper rows warped by four control points, the lower rows by four
// more, over the six-point template mask; dark enclosed regions take the
// lower warp.
int64_t afmCreateLipMaskNew(void* mem, const __tag_point* lip, AFMAreaMask* out, const AFMModel* model);

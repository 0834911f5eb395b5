#pragma once

// The steps the template effects (blush, eye shadow, sparkle, glitter, eye
// line, eye lash) share: the footprint a warp may allocate, the refusal of
// triangles without area, the cut of an eye out of a warped mask, the
// mirror of a template window, and the derived third point of a pair.

#include <cstdint>

#include "face/makeup/AFMImg.h"
#include "face/makeup/AFMMask.h"

namespace afm_detail {

// The largest mask an effect warps for a frame: four frame areas.
int64_t frameFootprint(const AFMImg* frame);

// 0 when the three-point map tpl -> face may be warped over at most limit
// pixels: -1202 for face points without area (zeros, a collinear set) or a
// nearly flat template triangle, -201 for a footprint above limit (the box
// of the mapped rectangle, left and top raised to 0, measured before any
// clipping to the frame).
int64_t checkTemplateWarp(const AFMRect& tplRect, const __tag_point* tpl, const __tag_point* face, int64_t limit);

// mask <- max(0, mask - cut) where the two rectangles meet.
void subtractMask(AFMAreaMask* mask, const AFMAreaMask* cut);

// Reverses each row of the w x h block at data (pitch bytes a row) in place.
void reverseRows(uint8_t* data, int64_t pitch, int64_t w, int64_t h);

// Mirrors a window over a template W wide in place: its rows reversed and
// its rectangle [l, r) moved to [W - r, W - l), so template column x lands
// on W - 1 - x as the key points do.
void mirrorWindow(AFMAreaMask* window, int32_t templateWidth);

// The midpoint of a b moved by half the segment turned a quarter turn: above
// the segment (y down) when a is left of b. Each half truncates toward zero.
__tag_point derivedPoint(const __tag_point& a, const __tag_point& b);

// Saturating 8-bit value.
inline uint8_t sat8(int64_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

} // namespace afm_detail

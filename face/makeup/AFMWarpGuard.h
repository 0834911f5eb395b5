#pragma once

// Checks the template builders make before a three-point warp: a face
// triangle without area has no inverse map, and a template triangle that is
// nearly flat maps the template onto a footprint without bound.

#include <algorithm>
#include <cstdint>

#include "face/makeup/AFMImg.h"

namespace afm_detail {

// The products of two 32-bit coordinate differences need 66 bits: the
// arithmetic is done in 128 bits, where none of it can overflow.
using Wide = __int128;

inline Wide cross3Wide(const __tag_point& a, const __tag_point& b, const __tag_point& c)
{
    return Wide(int64_t(b.x) - a.x) * (int64_t(c.y) - a.y) - Wide(int64_t(b.y) - a.y) * (int64_t(c.x) - a.x);
}

inline Wide side2Wide(const __tag_point& a, const __tag_point& b)
{
    const Wide dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    return dx * dx + dy * dy;
}

inline int64_t saturated(Wide v)
{
    return v > INT64_MAX ? INT64_MAX : v < INT64_MIN ? INT64_MIN : int64_t(v);
}

// Twice the signed area of the triangle a, b, c, and the squared length of
// a side, held to the 64-bit range (exact for any points of a picture).
inline int64_t cross3(const __tag_point& a, const __tag_point& b, const __tag_point& c)
{
    return saturated(cross3Wide(a, b, c));
}

inline int64_t side2(const __tag_point& a, const __tag_point& b)
{
    return saturated(side2Wide(a, b));
}

// A face triangle is refused only when its three points are collinear.
inline bool faceTriangleFlat(const __tag_point* t) { return cross3Wide(t[0], t[1], t[2]) == 0; }

// A template triangle is refused when its height over its longest side is
// under 1/32 of that side.
inline bool templateTriangleFlat(const __tag_point* t)
{
    const Wide longest = std::max({side2Wide(t[0], t[1]), side2Wide(t[1], t[2]), side2Wide(t[2], t[0])});
    const Wide c = cross3Wide(t[0], t[1], t[2]);
    // |c| < 2^65 and longest < 2^66: times 32 stays far inside 127 bits.
    return c == 0 || (c < 0 ? -c : c) * 32 < longest;
}

// Column x of a template width wide seen from its other side (W - 1 - x),
// worked out wide: a point far outside the template cannot overflow, and is
// held to the coordinate range.
inline int32_t mirroredX(int32_t x, int32_t width)
{
    return int32_t(std::clamp<int64_t>(int64_t(width) - 1 - x, INT32_MIN, INT32_MAX));
}

inline int64_t footprintLimit(int64_t given, int64_t fallback)
{
    return given > 0 ? given : fallback;
}

inline bool rectEmpty(const AFMRect& r) { return r.right <= r.left || r.bottom <= r.top; }

inline int64_t rectArea(const AFMRect& r)
{
    return rectEmpty(r) ? 0 : (int64_t(r.right) - r.left) * (int64_t(r.bottom) - r.top);
}

} // namespace afm_detail

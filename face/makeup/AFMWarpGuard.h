#pragma once

// Checks the template builders make before a three-point warp: a face
// triangle without area has no inverse map, and a template triangle that is
// nearly flat maps the template onto a footprint without bound.

#include <algorithm>
#include <cstdint>

#include "face/makeup/AFMImg.h"

namespace afm_detail {

inline int64_t cross3(const __tag_point& a, const __tag_point& b, const __tag_point& c)
{
    return (int64_t(b.x) - a.x) * (int64_t(c.y) - a.y) - (int64_t(b.y) - a.y) * (int64_t(c.x) - a.x);
}

inline int64_t side2(const __tag_point& a, const __tag_point& b)
{
    const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    return dx * dx + dy * dy;
}

// A face triangle is refused only when its three points are collinear.
inline bool faceTriangleFlat(const __tag_point* t) { return cross3(t[0], t[1], t[2]) == 0; }

// A template triangle is refused when its height over its longest side is
// under 1/32 of that side.
inline bool templateTriangleFlat(const __tag_point* t)
{
    const int64_t longest = std::max({side2(t[0], t[1]), side2(t[1], t[2]), side2(t[2], t[0])});
    const int64_t c = cross3(t[0], t[1], t[2]);
    return c == 0 || (c < 0 ? -c : c) * 32 < longest;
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

/*
 * Draws circles, ellipses, their halves and polygons into 8-bit masks, with a flat value or one
 * that fades with distance. An ellipse comes as three points, p0 and p2 ending one axis and p1 the
 * other, from which axesOf derives the centre and half-lengths. The curved shapes go through
 * scanBox, which clips a box to the mask and passes on each pixel with its squared distance from
 * the centre; they differ in the pixel test and the value written. The polygon fill works
 * separately, row by row on a raw buffer, and its clip rectangle must lie inside that buffer.
 */
#include "face/matting/FMShape.h"

#include "face/matting/FMMath.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr long kNull = -4003;

// The sum is built in 64 bits and cut to 32, so it is exact for distances up to 65535.
uint32_t squared(int64_t dx, int64_t dy) { return static_cast<uint32_t>(dx * dx + dy * dy); }

// LSQRT takes a signed value, so larger squares are capped before the conversion could turn them
// negative.
int32_t root(uint32_t v) { return LSQRT(static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v)); }

struct Axes
{
    __tag_point m;
    int32_t a, b;
};

// Points p0 (10, 50), p1 (50, 20), p2 (90, 50) give the centre (50, 50) and squared lengths 1600
// and 900, so a = 40 and b = 30. Either of the two may be the longer.
Axes axesOf(const FMEllipse& e)
{
    const __tag_point m{(e.p0.x + e.p2.x) / 2, (e.p0.y + e.p2.y) / 2};
    return {m, root(squared(e.p0.x - m.x, e.p0.y - m.y)), root(squared(e.p1.x - m.x, e.p1.y - m.y))};
}

// visit(x, y, d2, pixel) over the box of radius r around c, clipped.
template <typename Visit>
void scanBox(FMMyImg* mask, __tag_point c, int32_t r, Visit visit)
{
    // The 64-bit sums keep a large radius from overflowing. A radius of 0 leaves the centre pixel,
    // and a negative one gives an empty box.
    const int64_t x0 = std::max<int64_t>(int64_t{c.x} - r, 0), x1 = std::min<int64_t>(int64_t{c.x} + r + 1, mask->width);
    const int64_t y0 = std::max<int64_t>(int64_t{c.y} - r, 0), y1 = std::min<int64_t>(int64_t{c.y} + r + 1, mask->height);
    for (int64_t y = y0; y < y1; ++y) {
        uint8_t* row = static_cast<uint8_t*>(mask->data) + static_cast<ptrdiff_t>(y) * mask->step;
        for (int64_t x = x0; x < x1; ++x)
            visit(static_cast<int32_t>(x), static_cast<int32_t>(y), squared(x - c.x, y - c.y), row[x]);
    }
}

// The side value of the line p0-p2 at q.
int32_t side(const FMEllipse& e, int32_t x, int32_t y)
{
    const int64_t v = int64_t{x - e.p0.x} * (e.p2.y - e.p0.y) + int64_t{e.p0.y - y} * (e.p2.x - e.p0.x);
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

bool onP1Side(const FMEllipse& e, int32_t x, int32_t y)
{
    // The xor of two signed values is negative when their signs differ. With p0 (10, 50), p2 (90,
    // 50) and p1 (50, 20), p1 has the side value 2400; (50, 40) has 800 and passes, (50, 60) has
    // -800 and fails. Pixels on the line have 0 and pass only if p1's value is positive.
    return (side(e, x, y) ^ side(e, e.p1.x, e.p1.y)) > 0;
}

// The ellipse's pixel test: within the minor radius (strictly for the
// halves), or within the major one and the focus sum.
struct EllipseTest
{
    __tag_point m, f;
    int32_t major, minor;
    bool strict;
    bool operator()(int32_t x, int32_t y, uint32_t d2) const
    {
        // The two circle tests settle many pixels without a root. Between the circles, a point
        // belongs to the ellipse if its distances to both foci add up to at most twice the major
        // half-length.
        const uint32_t minor2 = static_cast<uint32_t>(minor) * minor, major2 = static_cast<uint32_t>(major) * major;
        if (strict ? d2 < minor2 : d2 <= minor2)
            return true;
        if (d2 > major2)
            return false;
        return int64_t{root(squared(x - (m.x + f.x), y - (m.y + f.y)))} + root(squared(x - (m.x - f.x), y - (m.y - f.y))) <=
               2 * int64_t{major};
    }
};

EllipseTest ellipseTest(const FMEllipse& e, const Axes& ax, bool strict)
{
    const int32_t major = std::max(ax.a, ax.b), minor = std::min(ax.a, ax.b);
    // The focus lies at the root of major² - minor² from the centre: half-lengths 40 and 30 give
    // the root of 700, about 26. The offset f points along the major axis, and its negative gives
    // the second focus. major is a divisor below, so zero axes must be turned away before the
    // call.
    const int32_t c = root(static_cast<uint32_t>(major) * major - static_cast<uint32_t>(minor) * minor);
    const __tag_point p = ax.b > ax.a ? e.p1 : e.p0;
    const __tag_point f{static_cast<int32_t>(int64_t{p.x - ax.m.x} * c / major),
                        static_cast<int32_t>(int64_t{p.y - ax.m.y} * c / major)};
    return {ax.m, f, major, minor, strict};
}

uint8_t softValue(uint32_t d2, int32_t radius, uint8_t value)
{
    // The value falls linearly from full at the centre to about 40 percent at the radius; 200
    // becomes about 140 halfway out.
    const float v = (FSQRT(static_cast<float>(d2)) * -0.6f / static_cast<float>(radius) + 1.0f) * value;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

// The half shapes: select(x, y, d2) picks the pixels, write gives the byte.
template <typename Select>
long fillHalf(FMMyImg* mask, const FMEllipse& e, __tag_point centre, int32_t radius, Select select, uint8_t value,
              FRRect* drawn)
{
    // The bounds start at the centre, so the reported rectangle includes it even if no pixel is
    // drawn there.
    int32_t minX = centre.x, minY = centre.y, maxX = centre.x, maxY = centre.y;
    scanBox(mask, centre, radius, [&](int32_t x, int32_t y, uint32_t d2, uint8_t& p) {
        if (!onP1Side(e, x, y) || !select(x, y, d2))
            return;
        // A non-null drawn is also the switch from the flat value to the fading one.
        p = drawn ? softValue(d2, radius, value) : value;
        minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
    });
    if (drawn)
        *drawn = {minX, minY, std::min(maxX + 1, mask->width), std::min(maxY + 1, mask->height)};
    return 0;
}

long circleHalf(FMMyImg* mask, const FMEllipse* e, uint8_t value, FRRect* drawn)
{
    if (!mask || !e || !mask->data)
        return kNull;
    // The radius is half the distance from p0 to p2; p1 just chooses the side, and its own
    // distance is ignored.
    const Axes ax = axesOf(*e);
    const uint32_t r2 = static_cast<uint32_t>(ax.a) * ax.a;
    return fillHalf(mask, *e, ax.m, ax.a, [r2](int32_t, int32_t, uint32_t d2) { return d2 <= r2; }, value, drawn);
}

long ellipseHalf(FMMyImg* mask, const FMEllipse* e, uint8_t value, FRRect* drawn)
{
    if (!mask || !e || !mask->data)
        return kNull;
    const Axes ax = axesOf(*e);
    // A degenerate ellipse draws nothing and leaves drawn unset, although the code is 0.
    if (ax.a == 0 || ax.b == 0)
        return 0;
    if (ax.a == ax.b)
        return circleHalf(mask, e, value, drawn);
    const EllipseTest test = ellipseTest(*e, ax, true);
    return fillHalf(mask, *e, ax.m, test.major, test, value, drawn);
}

} // namespace

long FM_FillCircle(FMMyImg* mask, const __tag_point* centre, int32_t radius, uint8_t value)
{
    if (!mask || !centre || !mask->data)
        return kNull;
    // Unsigned multiplication wraps instead of overflowing, which would be undefined for signed
    // values.
    const uint32_t r2 = static_cast<uint32_t>(radius) * static_cast<uint32_t>(radius);
    scanBox(mask, *centre, radius, [&](int32_t, int32_t, uint32_t d2, uint8_t& p) {
        if (d2 <= r2)
            p = value;
    });
    return 0;
}

long FM_FillEllipse(FMMyImg* mask, const FMEllipse* e, uint8_t value)
{
    if (!mask || !e || !mask->data)
        return kNull;
    const Axes ax = axesOf(*e);
    if (ax.a == 0 || ax.b == 0)
        return 0;
    if (ax.a == ax.b)
        return FM_FillCircle(mask, &ax.m, ax.a, value);
    const EllipseTest test = ellipseTest(*e, ax, false);
    scanBox(mask, ax.m, test.major, [&](int32_t x, int32_t y, uint32_t d2, uint8_t& p) {
        if (test(x, y, d2))
            p = value;
    });
    return 0;
}

long FM_FillCircleHalf(FMMyImg* mask, const FMEllipse* e, uint8_t value) { return circleHalf(mask, e, value, nullptr); }

long FM_FillEllipseHalf(FMMyImg* mask, const FMEllipse* e, uint8_t value) { return ellipseHalf(mask, e, value, nullptr); }

long FM_FillCircleHalf_Weaken(FMMyImg* mask, const FMEllipse* e, uint8_t value, FRRect* drawn)
{
    if (!drawn)
        return kNull;
    return circleHalf(mask, e, value, drawn);
}

long FM_FillEllipseHalf_Weaken(FMMyImg* mask, const FMEllipse* e, uint8_t value, FRRect* drawn)
{
    if (!drawn)
        return kNull;
    return ellipseHalf(mask, e, value, drawn);
}

long FM_FillCircle_Weaken(FMMyImg* mask, const __tag_point* centre, __tag_point focus, int32_t radius, uint8_t value)
{
    if (!mask || !centre || !mask->data)
        return kNull;
    const uint32_t r2 = static_cast<uint32_t>(radius) * static_cast<uint32_t>(radius);
    scanBox(mask, *centre, radius, [&](int32_t x, int32_t y, uint32_t d2, uint8_t& p) {
        if (d2 > r2)
            return;
        // The circle is cut around centre but the fade is measured from focus. Radius 10 and value
        // 200 give 100 at 5 pixels from the focus and 0 from 10 on; those zeros overwrite what the
        // mask held.
        const float v = (1.0f - FSQRT(static_cast<float>(squared(x - focus.x, y - focus.y))) / radius) * value;
        p = v > 0.0f ? static_cast<uint8_t>(static_cast<int32_t>(v)) : 0;
    });
    return 0;
}

long FM_FillCircle_Weaken2(FMMyImg* mask, const __tag_point* centre, FRRect corners, int32_t radius, uint8_t value)
{
    if (!mask || !centre || !mask->data)
        return kNull;
    const uint32_t r2 = static_cast<uint32_t>(radius) * static_cast<uint32_t>(radius);
    scanBox(mask, *centre, radius, [&](int32_t x, int32_t y, uint32_t d2, uint8_t& p) {
        if (d2 > r2)
            return;
        const float d1 = FSQRT(static_cast<float>(squared(x - corners.left, y - corners.top)));
        const float dd = FSQRT(static_cast<float>(squared(x - corners.right, y - corners.bottom)));
        // corners serves as two points, and the farther one sets the value, which therefore peaks
        // midway between them. With points (40, 50) and (60, 50), radius 40 and value 200, pixel
        // (50, 50) gets about 150 and (40, 50) about 100.
        const float v = value * (1.0f - std::max(d1, dd) / radius);
        p = v > 0.0f ? static_cast<uint8_t>(static_cast<int32_t>(v)) : 0;
    });
    return 0;
}

long FM_FillPolyRgn(void*, uint8_t* data, int32_t pitch, FRRect clip, const __tag_point* points, int32_t count,
                    uint8_t value)
{
    if (!data || !points || count <= 0)
        return 0;
    std::vector<int32_t> crossings;
    try {
        // An edge adds at most one crossing per row, so the later push_back calls stay within this
        // reserve and do not allocate. If memory runs out here, nothing is drawn and the result is
        // still 0.
        crossings.reserve(3 * static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (int32_t y = clip.top; y < clip.bottom; ++y) {
        crossings.clear();
        for (int32_t k = 0; k < count; ++k) {
            const __tag_point& pk = points[k];
            const __tag_point& pj = points[k == 0 ? count - 1 : k - 1];
            // An edge includes its upper end and excludes its lower one, so a vertex where the
            // outline continues downward counts once. This also rules out pj.y == pk.y in the
            // division. The edge (10, 0) to (20, 10) crosses row 4 at 10 + 10 * 4 / 10 = 14.
            if ((pk.y <= y && pj.y > y) || (pj.y <= y && pk.y > y))
                crossings.push_back(static_cast<int32_t>(pk.x + int64_t{pj.x - pk.x} * (y - pk.y) / (pj.y - pk.y)));
            else if (y == 0 && pk.y == 0 && pj.y == 0)
                crossings.push_back(pk.x);
        }
        // Crossings arrive in edge order; sorting lets neighbours pair up as entry and exit, and
        // lets the loop stop at the first pair beyond the clip.
        std::sort(crossings.begin(), crossings.end());
        uint8_t* row = data + static_cast<ptrdiff_t>(y) * pitch;
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            if (crossings[i] >= clip.right)
                break;
            const int32_t from = std::max(crossings[i], clip.left), to = std::min(crossings[i + 1], clip.right);
            for (int32_t x = from; x < to; ++x)
                row[x] = value;
        }
    }
    return 0;
}

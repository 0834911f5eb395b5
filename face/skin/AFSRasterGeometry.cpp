/*
 * Draws filled shapes and lines into byte maps and computes distances, perpendicular points and
 * line fits on integer points. The drawing functions clip their loops to the map and write one
 * value through put, which checks nothing itself. FRvFillMultiPolygon first draws its outline with
 * FRvLineTo and then reads the map back to find what to fill, so earlier map content matters to
 * it. FRvFillEllipse and FRvFillCircle share fillDisc for round shapes. Nothing is kept between
 * calls.
 */
#include "face/skin/AFSRasterGeometry.h"

#include "face/image/FRMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// No bounds check: callers clip x and y first.
inline void put(uint8_t* map, int32_t pitch, int32_t x, int32_t y, uint8_t v)
{
    map[static_cast<ptrdiff_t>(y) * pitch + x] = v;
}

// Adds 0.5 and truncates toward zero (held within the 32-bit range).
inline int32_t roundHalf(double v)
{
    // Truncation makes this uneven around zero: 2.5 gives 3, while -2.7 becomes -2.2 and gives -2.
    const double r = v + 0.5;
    // Written as a negated comparison so that NaN also ends here and never reaches the integer
    // cast, which would be undefined for it.
    if (!(r > -2147483648.0))
        return INT32_MIN;
    return r < 2147483647.0 ? static_cast<int32_t>(r) : INT32_MAX;
}

// The squares are summed in 64 bits and only then turned into float, so 32-bit products cannot
// overflow.
inline float sqLen(int64_t dx, int64_t dy) { return static_cast<float>(dx * dx + dy * dy); }

// Pixels closer than r to c, over the clipped box of the circle.
void fillDisc(uint8_t* map, int32_t pitch, int32_t w, int32_t h, __tag_point c, int32_t r, uint8_t value)
{
    // The comparison is strict: r = 1 sets only the centre, r = 2 a 3 x 3 block. That is why the
    // box may leave out c + r. For r of 0 or less the box is empty and nothing is drawn.
    const int64_t r2 = static_cast<int64_t>(r) * r;
    const int32_t y0 = std::max(c.y - r, 0), y1 = std::min(c.y + r, h);
    const int32_t x0 = std::max(c.x - r, 0), x1 = std::min(c.x + r, w);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const int64_t dx = x - c.x, dy = y - c.y;
            if (dx * dx + dy * dy < r2)
                put(map, pitch, x, y, value);
        }
}

} // namespace

int32_t FRvDistance1L(__tag_point a, __tag_point b) { return std::abs(a.x - b.x) + std::abs(a.y - b.y); }

// Gives the two points on the perpendicular through the midpoint of ab, each about len / 2 away
// from it. The midpoint and the half length are integers, so odd sums and lengths lose a half.
void FRvPerpendPoint(__tag_point a, __tag_point b, __tag_point* p1, __tag_point* p2, int32_t len)
{
    if (!p1 || !p2)
        return;
    const __tag_point m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const int32_t d = len / 2;
    // Axis-parallel segments are handled apart because the general case divides by the x
    // difference and by the slope. Coincident points also end here and get a horizontal pair.
    if (a.x == b.x) {
        *p1 = __tag_point{m.x - d, m.y};
        *p2 = __tag_point{m.x + d, m.y};
        return;
    }
    if (a.y == b.y) {
        *p1 = __tag_point{m.x, m.y - d};
        *p2 = __tag_point{m.x, m.y + d};
        return;
    }
    const float k = static_cast<float>(a.y - b.y) / static_cast<float>(a.x - b.x);
    const float c = static_cast<float>(m.y) - k * static_cast<float>(m.x);
    const float kp = -1.0f / k;
    const float cp = static_cast<float>(m.y) - kp * static_cast<float>(m.x);
    // A parallel to ab at distance d lies r higher or lower in y. Each result is where such a
    // parallel meets the perpendicular. For (0,0), (4,4) and len 10: m is (2,2), r about 7.07, x1
    // = (7.07 - 4) / -2, about -1.54, rounded to -1, and y1 = 6, which is 5 from m.
    const double r = static_cast<double>(d) * std::sqrt(static_cast<double>(k * k + 1.0f));
    // k and kp have opposite signs, so the divisor cannot be zero. y is then taken from the
    // rounded x.
    const int32_t x1 = roundHalf((c + r - cp) / static_cast<double>(kp - k));
    *p1 = __tag_point{x1, roundHalf(static_cast<double>(k) * x1 + c + r)};
    const int32_t x2 = roundHalf((c - r - cp) / static_cast<double>(kp - k));
    *p2 = __tag_point{x2, roundHalf(static_cast<double>(k) * x2 + c - r)};
}

// Both end points belong to the line. The loop ranges are cut to the map before drawing, so ends
// may lie far outside it.
void FRvLineTo(uint8_t* map, int32_t pitch, int32_t w, int32_t h, uint8_t value, __tag_point a, __tag_point b)
{
    if (w < 1 || h < 1)
        return;
    if (a.x == b.x) {
        if (a.x < 0 || a.x >= w)
            return;
        for (int32_t y = std::max(std::min(a.y, b.y), 0); y <= std::min(std::max(a.y, b.y), h - 1); ++y)
            put(map, pitch, a.x, y, value);
        return;
    }
    const int32_t x0 = std::max(std::min(a.x, b.x), 0), x1 = std::min(std::max(a.x, b.x), w - 1);
    if (a.y == b.y) {
        if (a.y < 0 || a.y >= h)
            return;
        for (int32_t x = x0; x <= x1; ++x)
            put(map, pitch, x, a.y, value);
        return;
    }
    const float s = static_cast<float>(a.y - b.y) / static_cast<float>(a.x - b.x);
    const float o = static_cast<float>(a.y) - static_cast<float>(a.x) * s;
    // Shallow lines step through x and steep ones through y, which gives one pixel per step and no
    // gaps. A slope of exactly 1 or -1 goes to the steep branch, where the division by s is always
    // by at least 1 in size.
    if (s > -1.0f && s < 1.0f) {
        for (int32_t x = x0; x <= x1; ++x) {
            const float fy = static_cast<float>(x) * s + o;
            // Tested as float before the cast, since converting an out-of-range float is
            // undefined. Truncation moves values between -1 and 0 to row 0, so a line less than a
            // pixel above the map still marks that row.
            if (fy > -1.0f && fy < static_cast<float>(h)) {
                const int32_t y = static_cast<int32_t>(fy);
                if (y >= 0 && y < h)
                    put(map, pitch, x, y, value);
            }
        }
        return;
    }
    for (int32_t y = std::max(std::min(a.y, b.y), 0); y <= std::min(std::max(a.y, b.y), h - 1); ++y) {
        const float fx = (static_cast<float>(y) - o) / s;
        if (fx > -1.0f && fx < static_cast<float>(w)) {
            const int32_t x = static_cast<int32_t>(fx);
            if (x >= 0 && x < w)
                put(map, pitch, x, y, value);
        }
    }
}

// Fills each row from the first to the last pixel of value found within the bounding box. Every
// row is thus one span: a notch between two arms crossing the same row is filled too, and pixels
// that already held value in the box count as outline.
void FRvFillMultiPolygon(uint8_t* map, int32_t pitch, int32_t w, int32_t h, const __tag_point* points, int32_t n,
                         uint8_t value)
{
    if (!points || n < 1 || w < 1 || h < 1)
        return;
    if (n == 1) {
        if (points[0].x >= 0 && points[0].x < w && points[0].y >= 0 && points[0].y < h)
            put(map, pitch, points[0].x, points[0].y, value);
        return;
    }
    if (n == 2) {
        FRvLineTo(map, pitch, w, h, value, points[0], points[1]);
        return;
    }
    FRvLineTo(map, pitch, w, h, value, points[0], points[n - 1]);
    for (int32_t i = 1; i < n; ++i)
        FRvLineTo(map, pitch, w, h, value, points[i], points[i - 1]);
    int32_t minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (int32_t i = 1; i < n; ++i) {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    // The ends are exclusive, and the + 1 is done in 64 bits so that a coordinate of INT32_MAX
    // does not overflow. Limiting the start by the end gives an empty range for a polygon beyond
    // the right or lower edge.
    const int32_t ce = std::min(static_cast<int32_t>(std::min<int64_t>(int64_t{maxX} + 1, w)), w);
    const int32_t cs = std::max(std::min(minX, ce), 0);
    const int32_t re = std::min(static_cast<int32_t>(std::min<int64_t>(int64_t{maxY} + 1, h)), h);
    const int32_t rs = std::max(std::min(minY, re), 0);
    for (int32_t y = rs; y < re; ++y) {
        uint8_t* row = map + static_cast<ptrdiff_t>(y) * pitch;
        int32_t first = cs;
        while (first < ce && row[first] != value)
            ++first;
        int32_t last = ce - 1;
        while (last >= cs && row[last] != value)
            --last;
        // A row without value has first at ce and last at cs - 1, so it is left alone; a single
        // pixel needs no filling.
        if (first < last)
            std::fill(row + first, row + last + 1, value);
    }
}

void FRvFillEllipse(uint8_t* map, int32_t pitch, int32_t w, int32_t h, const __tag_point* quad, uint8_t value)
{
    if (!quad)
        return;
    // Points 0 and 2 are the ends of one axis, 1 and 3 those of the other. The half lengths are
    // truncated to whole pixels before they are compared.
    const int32_t ea = static_cast<int32_t>(0.5f * FRFSQRT(sqLen(int64_t{quad[0].x} - quad[2].x, int64_t{quad[0].y} - quad[2].y)));
    const int32_t eb = static_cast<int32_t>(0.5f * FRFSQRT(sqLen(int64_t{quad[1].x} - quad[3].x, int64_t{quad[1].y} - quad[3].y)));
    if (ea == 0)
        return;
    if (ea == eb) {
        const __tag_point c{(quad[2].x + quad[0].x) / 2, (quad[0].y + quad[2].y) / 2};
        fillDisc(map, pitch, w, h, c, ea, value);
        return;
    }
    // The longer axis supplies a, P and Q, so a > b holds and the root below is taken of a
    // positive number.
    const bool first = ea > eb;
    const int32_t a = first ? ea : eb, b = first ? eb : ea;
    const __tag_point P = first ? quad[0] : quad[1], Q = first ? quad[2] : quad[3];
    const __tag_point c{(P.x + Q.x) / 2, (P.y + Q.y) / 2};
    // Distance from the centre to each focus: a = 5 and b = 3 take the root of 16. The foci are
    // then placed on the long axis by scaling the centre-to-end vectors with f / a, which also
    // handles tilted ellipses.
    const int32_t f = static_cast<int32_t>(FRFSQRT(static_cast<float>(int64_t{a} * a - int64_t{b} * b)));
    const __tag_point f1{static_cast<int32_t>(c.x + int64_t{P.x - c.x} * f / a),
                         static_cast<int32_t>(c.y + int64_t{P.y - c.y} * f / a)};
    const __tag_point f2{static_cast<int32_t>(c.x + int64_t{Q.x - c.x} * f / a),
                         static_cast<int32_t>(c.y + int64_t{Q.y - c.y} * f / a)};
    const float limit = static_cast<float>(2 * a);
    // The box reaches a in both directions because the long axis may point anywhere. Inside it a
    // pixel belongs to the ellipse when its distances to the two foci add up to at most 2a.
    const int32_t y0 = std::max(c.y - a, 0), y1 = std::min(c.y + a, h);
    const int32_t x0 = std::max(c.x - a, 0), x1 = std::min(c.x + a, w);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const float d = FRFSQRT(sqLen(int64_t{x} - f1.x, int64_t{y} - f1.y)) +
                            FRFSQRT(sqLen(int64_t{x} - f2.x, int64_t{y} - f2.y));
            if (d <= limit)
                put(map, pitch, x, y, value);
        }
}

// Least-squares fit of y = slope * x + intercept. Without points, or when no line of that form
// exists, slope and intercept are not written, so callers must preset them.
void FRvFitLine(const __tag_point* points, int32_t n, float* slope, float* intercept, int64_t* vertical)
{
    if (vertical)
        *vertical = 0;
    if (!points || n < 1)
        return;
    // 32-bit sums, as the fit has always kept them
    uint32_t sx = 0, sxx = 0, sxy = 0, sy = 0;
    for (int32_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps without undefined behaviour, and negative coordinates still
        // come out right after the cast back. den, ns and ni themselves must fit in signed 32
        // bits.
        const uint32_t x = static_cast<uint32_t>(points[i].x), y = static_cast<uint32_t>(points[i].y);
        sx += x;
        sxx += x * x;
        sxy += x * y;
        sy += y;
    }
    const int32_t Sx = static_cast<int32_t>(sx), Sxx = static_cast<int32_t>(sxx), Sxy = static_cast<int32_t>(sxy),
                  Sy = static_cast<int32_t>(sy);
    const int32_t den = static_cast<int32_t>(static_cast<uint32_t>(Sx) * static_cast<uint32_t>(Sx) -
                                             static_cast<uint32_t>(n) * static_cast<uint32_t>(Sxx));
    // Zero when all x are equal, which includes a single point; vertical reports it.
    if (den == 0) {
        if (vertical)
            *vertical = 1;
        return;
    }
    // Numerators and den all carry the reversed sign, which cancels. For (0,1) and (2,5): den = 4
    // - 8 = -4, ns = 12 - 20 = -8 and ni = 20 - 24 = -4, so slope 2 and intercept 1.
    const int32_t ns = static_cast<int32_t>(static_cast<uint32_t>(Sx) * static_cast<uint32_t>(Sy) -
                                            static_cast<uint32_t>(n) * static_cast<uint32_t>(Sxy));
    const int32_t ni = static_cast<int32_t>(static_cast<uint32_t>(Sx) * static_cast<uint32_t>(Sxy) -
                                            static_cast<uint32_t>(Sxx) * static_cast<uint32_t>(Sy));
    if (slope)
        *slope = static_cast<float>(static_cast<double>(ns) / den);
    if (intercept)
        *intercept = static_cast<float>(static_cast<double>(ni) / den);
}

// Distance to the endless line through a and b, not to the segment. -1 means that a and b coincide
// and define no line.
int32_t FRvDistPt2Line(__tag_point p, __tag_point a, __tag_point b)
{
    if (a.x == b.x && a.y == b.y)
        return -1;
    if (a.x == b.x)
        return std::abs(p.x - a.x);
    if (a.y == b.y)
        return std::abs(p.y - a.y);
    const float k = static_cast<float>(b.y - a.y) / static_cast<float>(b.x - a.x);
    // This is the gap measured along y; dividing by the root of k^2 + 1 makes it perpendicular.
    // For the line (0,0)-(4,4) and p = (10,0) the gap is 10, and 10 / 1.414 is returned as 7.
    int32_t d = roundHalf(static_cast<double>(a.y + k * static_cast<float>(p.x - a.x) - static_cast<float>(p.y)));
    d = std::abs(d);
    return static_cast<int32_t>(static_cast<float>(d) / FRFSQRT(k * k + 1.0f));
}

void FRvFillCircle(uint8_t* map, int32_t pitch, int32_t w, int32_t h, __tag_point centre, int32_t r, uint8_t value)
{
    fillDisc(map, pitch, w, h, centre, r, value);
}

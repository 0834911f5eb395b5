/*
 * Builds a soft 8-bit mask for each iris and refines it until it can serve as a blend weight.
 * Creation allocates a mask around the detected circle and has to come first; the update step then
 * moves and grows the circle and reallocates the mask with a border. Post-processing fades the top
 * and bottom, completes the round outline and smooths the result. The steps share the mask buffers
 * and the circles, which they change in place. A separate measurement uses a mask to average the
 * luma of the white beside the iris.
 */
#include "face/makeup/AFMIrisMask.h"

#include <algorithm>

#include "face/makeup/AFMEyeWindow.h"
#include "face/makeup/AFMIrisUtil.h"
#include "face/makeup/AFMMask.h"
#include "face/makeup/AFMMath.h"
#include "face/makeup/AFMMem.h"

namespace {

using afm_iris::clampI;
using afm_iris::iabs;
using afm_iris::isqrt64;

int64_t widthOf(const AFMIrisMask& m) { return int64_t(m.right) - m.left; }
int64_t heightOf(const AFMIrisMask& m) { return int64_t(m.bottom) - m.top; }
// The row layout shared by all steps here; code that reads a mask elsewhere has to round the width
// the same way.
int64_t pitchOf(const AFMIrisMask& m) { return (widthOf(m) + 3) & ~int64_t(3); }

// At least one byte is requested, so that a null result means no memory and not an empty size. The
// caller owns the buffer.
uint8_t* zeroedBytes(void* mem, int64_t n)
{
    auto* p = static_cast<uint8_t*>(MMemAlloc(mem, uint64_t(std::max<int64_t>(n, 1))));
    if (p != nullptr)
        MMemSet(p, 0, uint64_t(std::max<int64_t>(n, 1)));
    return p;
}

// True outside the circle inscribed in the mask (centre (w/2, h/2), radius
// w/2).
bool outsideInscribed(int64_t x, int64_t y, int64_t w, int64_t h)
{
    // The halves are cut to whole numbers: a width of 41 has its centre at 20 and a radius of 20,
    // so the outermost cells on the axes still count as inside.
    const int64_t dx = x - w / 2, dy = y - h / 2;
    return dx * dx + dy * dy > (w / 2) * (w / 2);
}

int64_t rowOutside(const AFMIrisMask& m, int64_t y)
{
    const int64_t w = widthOf(m), h = heightOf(m), p = pitchOf(m);
    int64_t s = 0;
    for (int64_t x = 0; x < w; ++x)
        if (outsideInscribed(x, y, w, h))
            s += m.data[y * p + x];
    return s;
}

// The first row, scanning from the top or from the bottom, whose running
// sum of row totals times k reaches total (passes it when strict); none when
// no row does.
int64_t massRow(const uint8_t* d, int64_t p, int64_t w, int64_t h, bool fromTop, int64_t k, int64_t total,
                bool strict, int64_t none)
{
    // With k = 28 and a total of 2800 the scan stops at the first row where the running sum
    // reaches 100, or exceeds it when strict. A total of 0 stops at once in the non-strict form
    // and gives none in the strict one.
    int64_t cum = 0;
    for (int64_t i = 0; i < h; ++i) {
        const int64_t y = fromTop ? i : h - 1 - i;
        for (int64_t x = 0; x < w; ++x)
            cum += d[y * p + x];
        if (strict ? k * cum > total : k * cum >= total)
            return y;
    }
    return none;
}

void capAt(uint8_t& v, int64_t cap)
{
    // Only ever lowers a value, so several fades can be applied in turn and the smallest cap wins.
    if (v > cap)
        v = uint8_t(std::max<int64_t>(0, cap));
}

} // namespace

// Gives two readings of a pixel: a is its luma, raised by chroma for matching hues, and c says how
// strongly it shows an iris-like colour. For RGB 60, 90, 120 and k = 10 the saturation is 85, the
// hue 149 and t 130, so c = 85 * 130 >> 8 = 43 and a = y + 10.
void afmIrisColourFeature(uint32_t rgb, int64_t y, int64_t k, int64_t* a, int64_t* c)
{
    const int64_t R = (rgb >> 16) & 0xFF, G = (rgb >> 8) & 0xFF, B = rgb & 0xFF;
    const int64_t mx = std::max({R, G, B}), mn = std::min({R, G, B});
    *a = y;
    *c = 0;
    // Grey has no hue, and the divisions by mx - mn below need a difference.
    if (mx == mn)
        return;
    const int64_t L = mx + mn < 254 ? mx + mn : 510 - mx - mn;
    const int64_t s = L > 0 ? ((mx - mn) * 255 + L / 2) / L : 255;
    const int64_t d = mx - mn;
    // The hue circle has about 256 steps, with red at 0, green at 85 and blue at 170. Reds leaning
    // to blue come out negative and match none of the ranges below.
    const int64_t hue = mx == R ? (G - B) * 42 / d : (mx == G ? 85 + (B - R) * 42 / d : 170 + (R - G) * 42 / d);
    // Rises with brightness up to 192 and then falls, to 3 at mx = 255, so glints barely count as
    // colour.
    const int64_t t = mx < 192 ? mx + k : ((256 - mx) * mx) >> 6;
    int64_t u = 0;
    // u is a weight in quarters: full from 54 to 191, with a three-step ramp at both ends so that
    // a small hue change does not switch a pixel on or off.
    if (hue >= 54 && hue <= 191)
        u = 4;
    else if (hue >= 51 && hue <= 53)
        u = hue - 50;
    else if (hue >= 192 && hue <= 194)
        u = 195 - hue;
    if (u > 0) {
        *c = std::min<int64_t>(255, (s * (t * u / 4)) >> 8);
        *a = std::min<int64_t>(255, y + k * u / 4);
    }
}

int64_t CreateOneIrisMask(void* mem, const AFMImg* image, const AFMEyeData* eye, const AFMIrisCircle* circle,
                          AFMIrisMask* mask, const AFMEyeTransform* t)
{
    if (image == nullptr || eye == nullptr || circle == nullptr || mask == nullptr || t == nullptr ||
        eye->rgb == nullptr)
        return -2;
    // The mask is a square of side 2r + 1 around the centre, so r = 20 gives 41 cells.
    const int64_t r = std::max<int64_t>(0, circle->radius);
    const AFMRect mr = afmRectSet(circle->x - r, circle->y - r, circle->x + r + 1, circle->y + r + 1);
    const AFMRect win{eye->left, eye->top, eye->right, eye->bottom};
    const AFMRect area = afmRectIntersect(mr, win);
    // Returns before the mask is touched or memory is taken.
    if (area.left >= area.right || area.top >= area.bottom)
        return -1405;
    if (!afmIsYuvFormat(image->format) || image->plane[0] == nullptr)
        return -101;
    // The mask keeps the full square even where the eye window cuts it; the cells outside the
    // window stay 0 from the zeroed buffers. data is overwritten further down, so a buffer it
    // still holds must be released beforehand.
    mask->left = mr.left;
    mask->top = mr.top;
    mask->right = mr.right;
    mask->bottom = mr.bottom;
    const int64_t h = heightOf(*mask), p = pitchOf(*mask);
    // Two strides are in play: areaMask rows are padded to four bytes, while rgb rows are exactly
    // ww entries long.
    const int64_t ww = int64_t(win.right) - win.left, wp = (ww + 3) & ~int64_t(3);
    uint8_t* D = zeroedBytes(mem, p * h);
    uint8_t* C = zeroedBytes(mem, p * h);
    if (D == nullptr || C == nullptr) {
        MMemFree(mem, D);
        MMemFree(mem, C);
        return -201;
    }
    int64_t hd[256] = {}, hc[256] = {}, n = 0;
    for (int64_t Y = area.top; Y < area.bottom; ++Y)
        for (int64_t X = area.left; X < area.right; ++X) {
            const int64_t ex = X - win.left, ey = Y - win.top;
            // Cells the area mask rejects keep 0 in both planes and stay out of the histograms, so
            // they do not shift the percentiles.
            if (eye->areaMask != nullptr && eye->areaMask[ey * wp + ex] <= 20)
                continue;
            const __tag_point ip = afmPos_Mask2Img(X, Y, t);
            // Window cells that map outside the frame read the nearest edge pixel.
            const AFMColor24 yuv = afmImgGetPixel(image, clampI(ip.x, 0, image->width - 1),
                                                  clampI(ip.y, 0, image->height - 1));
            // k is the larger distance of the two chroma values from neutral 128.
            const int64_t y = (yuv >> 16) & 0xFF, k = std::max(iabs(int64_t((yuv >> 8) & 0xFF) - 128),
                                                               iabs(int64_t(yuv & 0xFF) - 128));
            int64_t a = 0, c = 0;
            afmIrisColourFeature(eye->rgb[ey * ww + ex], y, k, &a, &c);
            D[(Y - mask->top) * p + (X - mask->left)] = uint8_t(a);
            C[(Y - mask->top) * p + (X - mask->left)] = uint8_t(c);
            ++hd[a];
            ++hc[c];
            ++n;
        }
    int64_t loC, hiC, loD, hiD;
    afmPercentiles(hc, n, &loC, &hiC, nullptr);
    afmPercentiles(hd, n, &loD, &hiD, nullptr);
    // Weak limits are pulled halfway to a fixed level, so that a nearly flat plane is not
    // stretched to full contrast: hiC = 40 becomes 60, loD = 20 becomes 40.
    const int64_t hiC2 = hiC < 80 ? (hiC + 80) >> 1 : hiC;
    const int64_t loD2 = loD < 60 ? (loD + 60) >> 1 : loD;
    const int64_t hiD2 = loD2 < hiD ? hiD : (hiD + 60) >> 1;
    const int64_t ax0 = area.left - mask->left, ay0 = area.top - mask->top;
    const int64_t cols = int64_t(area.right) - area.left, rows = int64_t(area.bottom) - area.top;
    // Both ranges must be non-empty, which also keeps the divisors positive; otherwise both planes
    // stay as measured.
    if (loC < hiC2 && loD2 < hiD2) {
        uint8_t tc[256], td[256];
        // The factors have 10 fraction bits and overshoot 255, so the upper part saturates. With
        // loD2 = 40 and hiD2 = 104 a level is worth 11: luma 50 gives 255 - 110 = 145, and from 64
        // upwards the result is 0.
        const int64_t fc = 327680 / (hiC2 - loC), fd = 720896 / (hiD2 - loD2);
        for (int v = 0; v < 256; ++v) {
            tc[v] = uint8_t(clampI(((v - loC) * fc) >> 10, 0, 255));
            td[v] = uint8_t(255 - clampI(((v - loD2) * fd) >> 10, 0, 255));
        }
        // Zero marks a cell that was not measured. The inverted luma table would otherwise turn
        // those cells into 255, the strongest iris value.
        tc[0] = 0;
        td[0] = 0;
        for (int64_t y = ay0; y < ay0 + rows; ++y)
            for (int64_t x = ax0; x < ax0 + cols; ++x) {
                C[y * p + x] = tc[C[y * p + x]];
                D[y * p + x] = td[D[y * p + x]];
            }
    }
    int64_t sumD = 0, sumC = 0;
    const int64_t rad = cols / 2;
    // The top 7/32 of the rows are left out, where the upper lid and lashes tend to lie, and the
    // disc leaves out the corners.
    for (int64_t y = rows * 7 / 32; y < rows; ++y)
        for (int64_t x = 0; x < cols; ++x) {
            const int64_t dx = x - cols / 2, dy = y - rows / 2;
            if (dx * dx + dy * dy < rad * rad) {
                sumD += D[(y + ay0) * p + x + ax0];
                sumC += C[(y + ay0) * p + x + ax0];
            }
        }
    // The plane with more mass inside the disc becomes the mask: kind 1 is colour, kind 0
    // darkness, which also wins a tie.
    mask->kind = sumD < sumC ? 1 : 0;
    // The chosen buffer passes to the mask and the other is freed, so exactly one of them
    // survives.
    if (mask->kind == 1) {
        mask->data = C;
        MMemFree(mem, D);
    } else {
        mask->data = D;
        MMemFree(mem, C);
    }
    return 0;
}

int64_t CreateBothIrisMask(void* mem, const AFMImg* image, const AFMEyeData* data, const AFMIrisCircle* circles,
                           AFMIrisMask* masks, const AFMEyeTransform* t)
{
    if (data == nullptr || circles == nullptr || masks == nullptr)
        return -2;
    for (int e = 0; e < 2; ++e) {
        // Stops at the first failing eye. If the second one fails, the first mask stays allocated
        // and its owner still has to free it.
        const int64_t rc = CreateOneIrisMask(mem, image, &data[e], &circles[e], &masks[e], t);
        if (rc != 0)
            return rc;
    }
    return 0;
}

namespace {

// Divides by rho * rho and not by the number of cells visited. Cells beyond the mask thus count as
// zero, and a disc that slides off the mask loses density. rho must be at least 1.
int64_t discDensity(const AFMIrisMask& m, int64_t cx, int64_t cy, int64_t rho)
{
    const int64_t w = widthOf(m), h = heightOf(m), p = pitchOf(m);
    int64_t s = 0;
    for (int64_t y = std::max<int64_t>(0, cy - rho); y < std::min(h, cy + rho + 1); ++y)
        for (int64_t x = std::max<int64_t>(0, cx - rho); x < std::min(w, cx + rho + 1); ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < rho * rho)
                s += m.data[y * p + x];
    return s / (rho * rho);
}

// Fades out the top rows, moves the circle to the densest place, then copies the mask into a new
// square around it. An empty mask is left alone and counts as success.
int64_t refineOne(void* mem, AFMIrisMask& m, AFMIrisCircle& c, int64_t b)
{
    const int64_t w = widthOf(m), h = heightOf(m), p = pitchOf(m);
    if (m.data == nullptr || w <= 0 || h <= 0)
        return 0;
    int64_t T = 0;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            T += m.data[y * p + x];
    if (T > 0) {
        int64_t i = -1, j = -1, cum = 0;
        for (int64_t y = 0; y < h && j < 0; ++y) {
            for (int64_t x = 0; x < w; ++x)
                cum += m.data[y * p + x];
            // Row i is where 1/88 of the mass is reached, row j where 1/11 is: for T = 8800 these
            // are running sums of 100 and 800. Between them the cap climbs from 0 towards 255,
            // which removes a thin fringe of lashes at the top.
            if (i < 0 && 88 * cum >= T)
                i = y;
            if (i >= 0 && 11 * cum >= T)
                j = y;
        }
        if (j < 0)
            j = h;
        // j == i: the rows above i go to 0 and no ramp is left.
        for (int64_t y = 0; y < j; ++y) {
            const int64_t cap = j > i ? std::max<int64_t>(0, (y - i) * 255 / (j - i)) : 0;
            for (int64_t x = 0; x < w; ++x)
                capAt(m.data[y * p + x], cap);
        }
    }
    int64_t cx = w / 2, cy = h / 2, rho = c.radius;
    if (rho >= 1) {
        // Each move strictly raises the density, which is bounded: the
        // rounds end; the guard only caps pathological inputs.
        for (int round = 0, moved = 1; moved != 0 && round < 4 * (w + h + 8); ++round) {
            moved = 0;
            int64_t d = discDensity(m, cx, cy, rho);
            // Repeats one move as long as the density strictly rises, so an equal score ends it
            // and the search cannot swing between two places.
            auto tryMove = [&](int64_t dx, int64_t dy, int64_t dr) {
                for (;;) {
                    const int64_t nd = discDensity(m, cx + dx, cy + dy, rho + dr);
                    if (nd <= d || iabs(cx + dx) > 2 * w || iabs(cy + dy) > 2 * h || rho + dr > w + h)
                        break;
                    cx += dx;
                    cy += dy;
                    rho += dr;
                    d = nd;
                    moved = 1;
                }
            };
            tryMove(-1, 0, 0);
            tryMove(1, 0, 0);
            tryMove(0, -1, 0);
            tryMove(0, 1, 0);
            // The radius can grow but has no opposite move, so it does not fall below the detected
            // one.
            tryMove(0, 0, 1);
        }
    }
    const int64_t r = std::max<int64_t>(0, rho);
    // nl and nt are in cells of the old mask and may be negative. The border b leaves room for the
    // later smoothing: r = 20 and b = 2 give a side of 45 and a pitch of 48.
    const int64_t nl = cx - b - r, nt = cy - b - r, side = 2 * (b + r) + 1, np = (side + 3) & ~int64_t(3);
    uint8_t* nd = zeroedBytes(mem, np * side);
    if (nd == nullptr)
        return -201;
    // The part common to the old and new squares; the rest of the new buffer keeps its zeros.
    const int64_t ox0 = std::max<int64_t>(0, nl), oy0 = std::max<int64_t>(0, nt);
    const int64_t ox1 = std::min(w, nl + side), oy1 = std::min(h, nt + side);
    if (ox0 < ox1 && oy0 < oy1)
        afmJImgMemCpy(nd + (oy0 - nt) * np + (ox0 - nl), np, m.data + oy0 * p + ox0, p, uint64_t(ox1 - ox0),
                      uint64_t(oy1 - oy0));
    // The old buffer goes only after the copy, so a failed allocation above leaves the mask with a
    // valid buffer.
    MMemFree(mem, m.data);
    m.data = nd;
    // Kept aside because the circle's centre is converted with the old origin after m.left and
    // m.top have changed.
    const int64_t L = m.left, Tp = m.top;
    m.left = int32_t(L + nl);
    m.top = int32_t(Tp + nt);
    m.right = int32_t(L + nl + side);
    m.bottom = int32_t(Tp + nt + side);
    c.x = int32_t(cx + L);
    c.y = int32_t(cy + Tp);
    c.radius = rho;
    return 0;
}

} // namespace

int64_t UpdateBothIrisAndMask(void* mem, AFMIrisMask* masks, AFMIrisCircle* circles)
{
    if (masks == nullptr || circles == nullptr)
        return -2;
    const int64_t rs = circles[0].radius + circles[1].radius;
    // Both eyes get the same border, taken from the sum of the radii: 40 gives 2, and from 224
    // upwards it is 8.
    const int64_t b = rs < 256 ? rs / 32 + 1 : 8;
    for (int e = 0; e < 2; ++e) {
        const int64_t rc = refineOne(mem, masks[e], circles[e], b);
        if (rc != 0)
            return rc;
    }
    return 0;
}

void afmIrisMaskStats(const AFMIrisMask* mask, AFMIrisMaskStats* out)
{
    *out = AFMIrisMaskStats{};
    const int64_t w = widthOf(*mask), h = heightOf(*mask), p = pitchOf(*mask);
    if (mask->data == nullptr || w <= 0 || h <= 0)
        return;
    int64_t T = 0;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            T += mask->data[y * p + x];
    // The top row is the first where more than 1/28 of the mass lies at or above it; the bottom
    // one needs only 1/112, so it sits closer to the true lower end.
    const int64_t t = massRow(mask->data, p, w, h, true, 28, T, true, h);
    const int64_t v = massRow(mask->data, p, w, h, false, 112, T, true, -1);
    out->total = T;
    out->topRow = t;
    out->bottomRow = v;
    // An empty mask yields t = h and v = -1 and ends here with zero extents.
    if (v < t)
        return;
    // For t = 4 and v = 40 the extent is 18, so the upper sum covers rows 4 to 21 and the lower
    // one rows 22 to 39.
    const int64_t e = (v - t) / 2;
    out->halfExtent = e;
    for (int64_t y = t; y < std::min(h, t + e); ++y)
        out->upperOutside += rowOutside(*mask, y);
    for (int64_t y = std::max<int64_t>(0, v - e); y < v; ++y)
        out->lowerOutside += rowOutside(*mask, y);
}

// Fades the mask out towards row p0 over about a rows. With a positive thr the start of the full
// part follows the outside mass; with 0 it is simply p0 + a.
void _SmoothEdgeTop(AFMIrisMask* mask, int64_t p0, int64_t thr, int64_t a)
{
    const int64_t w = widthOf(*mask), h = heightOf(*mask), pitch = pitchOf(*mask);
    if (mask->data == nullptr || w <= 0 || h <= 0)
        return;
    int64_t b = p0 + a;
    if (thr > 0) {
        int64_t sum = 0;
        for (int64_t r = std::min(h, p0 + a) - 1; r >= p0 + 1; --r) {
            if (r < 0 || r >= h)
                continue;
            sum += rowOutside(*mask, r);
            // Scans upwards from the inner end; the row where the outside mass passes 1/32 of thr
            // sets the ramp's lower end, a rows further down.
            if (32 * sum > thr) {
                b = r + a;
                break;
            }
        }
    }
    // An empty ramp changes nothing, and the division below needs b above p0.
    if (b <= p0)
        return;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Distance is taken from the middle of the bottom edge, so the fade follows an arc and
            // not a straight row. With h = 41, p0 = 4 and b = 14, g = 27 is still full, g = 32 is
            // capped at 127 and g = 37 at 0.
            const int64_t g = isqrt64((x - w / 2) * (x - w / 2) + (h - y) * (h - y));
            if (g > h - b)
                capAt(mask->data[y * pitch + x], (h - p0 - g) * 255 / (b - p0));
        }
}

// The counterpart for the lower edge: distances run from the middle of the top edge, and the cap
// falls from 255 at c to 0 at end. With end = 36 and c = 26, g = 31 gives 127.
void _SmoothEdgeBottom(AFMIrisMask* mask, int64_t thr, int64_t end, int64_t len)
{
    const int64_t w = widthOf(*mask), h = heightOf(*mask), pitch = pitchOf(*mask);
    if (mask->data == nullptr || w <= 0 || h <= 0)
        return;
    int64_t c = end - len;
    if (thr > 0) {
        int64_t sum = 0;
        // Scans downwards here, and the ramp starts len rows above the row where the outside mass
        // reaches 1/32 of thr.
        for (int64_t r = std::max<int64_t>(0, end - len); r <= end - 1; ++r) {
            if (r >= h)
                break;
            sum += rowOutside(*mask, r);
            if (32 * sum >= thr) {
                c = r - len;
                break;
            }
        }
    }
    if (c >= end)
        return;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t g = isqrt64((x - w / 2) * (x - w / 2) + y * y);
            if (g > c)
                capAt(mask->data[y * pitch + x], (end - g) * 255 / (end - c));
        }
}

namespace {

// A place where the mask comes near the circle's rim on one side. row stays -1 if no cell
// qualified, x is filled in while the arc is drawn, and best is the squared distance from the
// centre.
struct Contact
{
    int64_t row = -1;
    int64_t x = -1;
    int64_t best = 0;
};

int64_t completeOutline(void* mem, AFMIrisMask& m, int64_t r)
{
    const int64_t w = widthOf(m), h = heightOf(m), p = pitchOf(m);
    uint8_t* d = m.data;
    int64_t C = 0, n = 0;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            if (d[y * p + x] != 0) {
                C += d[y * p + x];
                ++n;
            }
    if (n == 0)
        return 0;
    // The mean is taken over nonzero cells only, so the empty corners do not pull it down. theta
    // is capped at 64 to let fainter cells of a strong mask still count.
    const int64_t S = C / n, theta = std::min<int64_t>(S, 64);
    const int64_t t1 = massRow(d, p, w, h, true, 28, C, false, 0);
    const int64_t v1 = massRow(d, p, w, h, false, 28, C, false, h - 1);
    const int64_t cx = w / 2, cy = h / 2, r2 = r * r;
    auto inside = [&](int64_t x, int64_t y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r2; };
    Contact ul, ll, ur, lr;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            uint8_t& v = d[y * p + x];
            // Everything beyond the circle is cleared during the scan, so the outline drawn later
            // is the outer border.
            if (!inside(x, y)) {
                v = 0;
                continue;
            }
            if (v < theta || y < t1 || y > v1)
                continue;
            const int64_t q = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            Contact& up = x < cx ? ul : ur;
            Contact& lo = x < cx ? ll : lr;
            // A later row replaces the upper contact only if it is clearly farther out, by more
            // than a seventh or so; this keeps the contact high on the rim.
            if (up.best < 7 * q / 8) {
                up.row = y;
                up.best = q;
            }
            // The lower contact takes every cell near the rim, so the last row wins. For r = 20
            // the limit is 250, a distance of almost 16 cells.
            if (q > 5 * r2 / 8 || q >= lo.best) {
                lo.row = y;
                lo.best = q;
            }
        }
    for (auto side : {std::make_pair(&ul, &ll), std::make_pair(&ur, &lr)}) {
        Contact& up = *side.first;
        Contact& lo = *side.second;
        // If either contact stays short of the rim, both take the farther one, and the arc on this
        // side shrinks to a single row.
        if (!(up.best > 5 * r2 / 8 && lo.best > 5 * r2 / 8)) {
            if (lo.best > up.best)
                up = lo;
            else
                lo = up;
        }
    }
    // Outline and fill use the mean strength, so the completed parts match the measured ones.
    const uint8_t sv = uint8_t(std::min<int64_t>(S, 255));
    for (int64_t y = 0; y < h; ++y) {
        if (ul.row >= 0 && y >= ul.row && y <= ll.row) {
            int64_t x0 = 0;
            while (x0 < w && !inside(x0, y))
                ++x0;
            if (x0 < w) {
                d[y * p + x0] = sv;
                if (y == ul.row)
                    ul.x = x0;
                if (y == ll.row)
                    ll.x = x0;
                // Neighbouring rim cells can lie several columns apart, so a horizontal run joins
                // this row to the one above. Below the centre the circle narrows and the run goes
                // outwards; above it, inwards. The rows must be drawn from top to bottom, as the
                // run stops at cells the previous row has set.
                if (y != ul.row && y > 0) {
                    if (y > cy) {
                        for (int64_t x = x0; x >= 0 && d[(y - 1) * p + x] < sv; --x)
                            d[y * p + x] = sv;
                    } else if (x0 <= cx) {
                        for (int64_t x = x0; x <= cx && d[(y - 1) * p + x] < sv; ++x)
                            d[y * p + x] = sv;
                    }
                }
            }
        }
        if (ur.row >= 0 && y >= ur.row && y <= lr.row) {
            int64_t x1 = w - 1;
            while (x1 >= 0 && !inside(x1, y))
                --x1;
            if (x1 >= 0) {
                d[y * p + x1] = sv;
                if (y == ur.row)
                    ur.x = x1;
                if (y == lr.row)
                    lr.x = x1;
                if (y != ur.row && y > 0) {
                    if (y > cy) {
                        for (int64_t x = x1; x < w && d[(y - 1) * p + x] < sv; ++x)
                            d[y * p + x] = sv;
                    } else if (x1 >= cx) {
                        for (int64_t x = x1; x >= cx && d[(y - 1) * p + x] < sv; --x)
                            d[y * p + x] = sv;
                    }
                }
            }
        }
    }
    // Straight lines from the contacts to the centre column at t1 and v1 stand in for the lids and
    // close the outline above and below.
    const __tag_point top{int32_t(w / 2), int32_t(t1)}, bottom{int32_t(w / 2), int32_t(v1)};
    for (const Contact* c : {&ul, &ur})
        if (c->row >= 0 && c->x >= 0) {
            const __tag_point a{int32_t(c->x), int32_t(c->row)};
            afmDrawLineInGray(d, p, w, h, &a, &top, sv, 0);
        }
    for (const Contact* c : {&ll, &lr})
        if (c->row >= 0 && c->x >= 0) {
            const __tag_point a{int32_t(c->x), int32_t(c->row)};
            afmDrawLineInGray(d, p, w, h, &a, &bottom, sv, 0);
        }
    // Comes last, because the arcs and lines that bound the interior have to be in place first.
    return afmFillHollowInGray(mem, d, p, w, h, afmfunIsLess, sv, sv);
}

} // namespace

int64_t PostProcessMask(void* mem, const AFMIrisCircle* circles, AFMIrisMask* masks)
{
    if (circles == nullptr || masks == nullptr)
        return -2;
    const int64_t R = circles[0].radius + circles[1].radius;
    AFMIrisMaskStats st[2];
    // Both masks are measured before either is changed, since the choices below use sums over the
    // two eyes and should treat them alike.
    afmIrisMaskStats(&masks[0], &st[0]);
    afmIrisMaskStats(&masks[1], &st[1]);
    const int64_t T = st[0].total + st[1].total, U = st[0].upperOutside + st[1].upperOutside;
    const int64_t L = st[0].lowerOutside + st[1].lowerOutside;
    const int64_t eSum = st[0].halfExtent + st[1].halfExtent, tSum = st[0].topRow + st[1].topRow;
    for (int e = 0; e < 2; ++e) {
        AFMIrisMask& m = masks[e];
        const AFMIrisMaskStats& s = st[e];
        const int64_t h = heightOf(m);
        // Much mass outside the circle at the top, over 1/128 of the total, asks for a ramp placed
        // by that mass; a moderate amount gets a fixed ramp; otherwise a short one starting h/16
        // higher. For T = 12800 the first case needs U above 100.
        if (T < 128 * U)
            _SmoothEdgeTop(&m, s.topRow, s.upperOutside, s.halfExtent);
        else if (T < 1024 * U && 5 * eSum <= 8 * tSum)
            _SmoothEdgeTop(&m, s.topRow, 0, s.halfExtent);
        else
            _SmoothEdgeTop(&m, std::max<int64_t>(0, s.topRow - h / 16), 0, s.halfExtent / 4);
        // The same choice for the lower edge, with 1/24 of the total as the limit.
        if (T < 24 * L)
            _SmoothEdgeBottom(&m, s.lowerOutside, s.bottomRow, s.halfExtent);
        else
            _SmoothEdgeBottom(&m, 0, std::min(h, s.bottomRow + h / 16), s.halfExtent / 4);
    }
    for (int e = 0; e < 2; ++e) {
        AFMIrisMask& m = masks[e];
        const int64_t w = widthOf(m), h = heightOf(m);
        // An eye without a mask is skipped, and the other is still finished.
        if (m.data == nullptr || w <= 0 || h <= 0)
            continue;
        int64_t rc = completeOutline(mem, m, circles[e].radius);
        if (rc != 0)
            return rc;
        // The smoothing size grows with the radii in even steps: R = 40 gives 4, and from 224
        // upwards it is 16.
        const int64_t k = R > 255 ? 16 : 2 * (R / 32) + 2;
        rc = afmSmoothBlock(mem, m.data, uint32_t(pitchOf(m)), kAFMTypeU8, m.data, uint32_t(pitchOf(m)), kAFMTypeU8,
                            uint32_t(w), uint32_t(h), uint32_t(k));
        if (rc != 0)
            return rc;
    }
    return 0;
}

namespace {

// A weighted mean of the luma beside the iris, in the rows that hold the bulk of the mask. 100
// stands in when there is nothing to measure.
int64_t lumWhite(const AFMImg* image, const AFMIrisMask* mask, const AFMEyeTransform* t)
{
    const int64_t w = widthOf(*mask), h = heightOf(*mask), p = pitchOf(*mask);
    if (mask->data == nullptr || w <= 0 || h <= 0)
        return 100;
    int64_t T = 0;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            T += mask->data[y * p + x];
    const int64_t top = massRow(mask->data, p, w, h, true, 28, T, false, h);
    const int64_t bot = massRow(mask->data, p, w, h, false, 28, T, false, 0);
    if (top >= bot)
        return 100;
    int64_t sum = 0, weight = 0;
    for (int64_t Y = mask->top + top; Y < mask->top + bot; ++Y)
        for (int64_t X = mask->left - w / 2; X < mask->right + w / 2; ++X) {
            int64_t m = 0;
            if (X >= mask->left && X < mask->right)
                m = mask->data[(Y - mask->top) * p + (X - mask->left)];
            // From 64 upwards a cell belongs to the iris. Below that the weight is 64 - m: luma
            // 200 at m = 0 and 120 at m = 48 average to 14720 / 80 = 184.
            if (m >= 64)
                continue;
            const __tag_point ip = afmPos_Mask2Img(X, Y, t);
            if (ip.x < 0 || ip.y < 0 || ip.x >= image->width || ip.y >= image->height)
                continue;
            sum += int64_t(afmImgGetY(image, ip.x, ip.y)) * (64 - m);
            weight += 64 - m;
        }
    return weight > 0 ? sum / weight : 100;
}

} // namespace

int64_t ComputeLumWhitePacked(const AFMImg* image, const AFMIrisMask* mask, const AFMEyeTransform* t)
{
    return lumWhite(image, mask, t);
}

int64_t ComputeLumWhitePlanar(const AFMImg* image, const AFMIrisMask* mask, const AFMEyeTransform* t)
{
    return lumWhite(image, mask, t);
}

// The mean of both eyes. Formats not listed, and null arguments, give a fixed 200, so the strength
// formulas still receive a usable value.
int64_t ComputeLumWhiteBoth(const AFMImg* image, const AFMIrisMask* masks, const AFMEyeTransform* t)
{
    if (image == nullptr || masks == nullptr || t == nullptr || image->plane[0] == nullptr)
        return 200;
    switch (image->format) {
    case 0x21200013u:
    case 0x25200013u:
        return (ComputeLumWhitePacked(image, &masks[0], t) + ComputeLumWhitePacked(image, &masks[1], t)) / 2;
    case 0x30200013u:
    case 0x36200013u:
    case 0x50200013u:
    case 0x51200013u:
    case 0x52200013u:
        return (ComputeLumWhitePlanar(image, &masks[0], t) + ComputeLumWhitePlanar(image, &masks[1], t)) / 2;
    default:
        return 200;
    }
}

/*
 * Turns lip positions into 8-bit masks, by warping a template onto six face points or by filling
 * closed curves, and finds a gloss mask from the bright pixels under such a mask. In the six-point
 * order 0 and 2 are the corners, 1 and 3 the upper and lower outer middle, 4 and 5 the edges of
 * the opening. Template masks pass through warpLips, which cuts the lips apart, warps the pieces
 * and joins them by maximum. Curves are made by lipCurve in scaled units and filled by
 * curveRegion. A result of 0 can also mean that nothing was drawn and out was not created.
 */
#include "face/makeup/AFMLipMask.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "face/makeup/AFMDeform.h"
#include "face/makeup/AFMEyeMask.h"
#include "face/makeup/AFMMath.h"
#include "face/makeup/AFMMem.h"
#include "face/makeup/AFMWarp.h"
#include "face/makeup/AFMWarpGuard.h"

using namespace afm_detail;

// warpLips asks this of the face points, not of the template. A 1 parts the lips along the
// straight line between the template's corners, a 0 asks for a cut row in each column.
int64_t afmLipUsesStraightCut(const __tag_point* L)
{
    return 16 * cross3Wide(L[2], L[1], L[0]) < -side2Wide(L[0], L[2]) ? 1 : 0;
}

namespace {

// The sum is taken in 64 bits so that it cannot overflow, and the half is dropped: 3 and 6 give 4.
__tag_point mid(const __tag_point& a, const __tag_point& b)
{
    return __tag_point{int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2)};
}

// Rounds the half up: 3 and 6 give 5, where mid gives 4.
__tag_point midRound(const __tag_point& a, const __tag_point& b)
{
    return __tag_point{int32_t((int64_t(a.x) + b.x + 1) >> 1), int32_t((int64_t(a.y) + b.y + 1) >> 1)};
}

// Closes the outline with two splines for four points and with three for seven, the last one
// ending at P[0]. Any other type returns 0 and leaves out untouched, so 0 does not prove that
// there is a curve. out must be valid or zeroed on entry, because its old points are released.
int64_t lipCurve(void* mem, const __tag_point* P, uint64_t type, AFMCurve* out, int64_t scale)
{
    if (type != 4 && type != 7)
        return 0;
    if (P == nullptr || out == nullptr || scale < 1)
        return -2;
    // Scaled points must stay within 32 bits.
    const int64_t limit = INT32_MAX / scale;
    // With a scale of 32768 the limit is 65535, so 65534 passes and 65535 is refused. A refused
    // call keeps the old curve, since the release comes later.
    for (uint64_t i = 0; i < type; ++i)
        if (std::llabs(int64_t(P[i].x)) >= limit || std::llabs(int64_t(P[i].y)) >= limit)
            return -2;
    afmReleaseCurve(mem, out);
    AFMCurve c[3] = {};
    int64_t rc = 0;
    if (type == 7) {
        const __tag_point k0[3] = {P[0], P[1], P[2]}, k1[3] = {P[2], P[3], P[4]}, k2[4] = {P[4], P[5], P[6], P[0]};
        rc = CreateBSpline(mem, k0, 3, &c[0], scale);
        if (rc == 0)
            rc = CreateBSpline(mem, k1, 3, &c[1], scale);
        if (rc == 0)
            rc = CreateBSpline(mem, k2, 4, &c[2], scale);
        if (rc == 0) {
            // The splines are joined whole, so the end of one and the start of the next both stay
            // in the list.
            out->count = c[0].count + c[1].count + c[2].count;
            out->points = static_cast<__tag_point*>(MMemAlloc(mem, uint64_t(out->count) * sizeof(__tag_point)));
            if (out->points == nullptr) {
                rc = -201;
            } else {
                __tag_point* d = out->points;
                for (auto& s : c)
                    d = std::copy(s.points, s.points + s.count, d);
            }
        }
    } else {
        const __tag_point k0[3] = {P[0], P[1], P[2]}, k1[3] = {P[2], P[3], P[0]};
        rc = CreateBSpline(mem, k0, 3, &c[0], scale);
        if (rc == 0)
            rc = CreateBSpline(mem, k1, 3, &c[1], scale);
        if (rc == 0) {
            const int64_t c1 = c[0].count, c2 = c[1].count;
            // Both joints are shared, but the first point is repeated at the end. With 5 and 5
            // points the count is 9: indices 0 to 4 from the first spline, 5 to 7 from the inside
            // of the second, and 8 a copy of 0.
            out->count = c1 + c2 - 1;
            out->points = static_cast<__tag_point*>(MMemAlloc(mem, uint64_t(out->count) * sizeof(__tag_point)));
            if (out->points == nullptr) {
                rc = -201;
            } else {
                std::copy(c[0].points, c[0].points + c1, out->points);
                std::copy(c[1].points + 1, c[1].points + c2 - 1, out->points + c1);
                out->points[0] = midRound(c[0].points[0], c[1].points[c2 - 1]);
                out->points[c1 - 1] = midRound(c[0].points[c1 - 1], c[1].points[0]);
                out->points[out->count - 1] = out->points[0];
            }
        }
    }
    for (auto& s : c)
        afmReleaseCurve(mem, &s);
    return rc;
}

// A w x h working mask at the origin.
struct Work
{
    void* mem;
    AFMAreaMask m{};
    // Frees the mask on each early return of the functions below. A copied Work would share the
    // buffer and free it twice, so it is passed by reference.
    ~Work() { afmAreaMaskRelease(mem, &m); }
};

// The pixels are not set here; callers fill the whole mask with copyMask before they read it.
int64_t makeWork(Work& w, int32_t width, int32_t height)
{
    const AFMRect r{0, 0, width, height};
    return afmAreaMaskCreate(w.mem, &w.m, &r);
}

// The size comes from src and the two top-left corners are matched whatever the rectangles'
// positions, so dst must be at least as large.
void copyMask(const AFMAreaMask& src, AFMAreaMask& dst)
{
    const int64_t h = int64_t(src.rect.bottom) - src.rect.top, w = int64_t(src.rect.right) - src.rect.left;
    for (int64_t y = 0; y < h; ++y)
        std::copy(src.data + y * src.pitch, src.data + y * src.pitch + w, dst.data + y * dst.pitch);
}

// The bounding rectangle of the non-zero pixels; empty when there are none.
AFMRect nonZeroRect(const AFMAreaMask& m)
{
    const AFMRect& r = m.rect;
    // The bounds start inside out: the first non-zero pixel sets them, and x1 stays below x0 when
    // there is none.
    int64_t x0 = r.right, y0 = r.bottom, x1 = r.left - 1, y1 = r.top - 1;
    for (int64_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* row = m.data + (y - r.top) * m.pitch;
        for (int64_t x = r.left; x < r.right; ++x)
            if (row[x - r.left] != 0) {
                x0 = std::min(x0, x); x1 = std::max(x1, x);
                y0 = std::min(y0, y); y1 = std::max(y1, y);
            }
    }
    if (x1 < x0)
        return AFMRect{0, 0, 0, 0};
    return afmRectSet(x0, y0, x1 + 1, y1 + 1);
}

// The part of dst over r (r inside dst's rectangle) as a mask of its own.
AFMAreaMask subMask(const AFMAreaMask& dst, const AFMRect& r)
{
    // The view borrows dst's pixels, so it must not be released and is valid only while dst lives.
    AFMAreaMask v{};
    v.data = dst.data + (int64_t(r.top) - dst.rect.top) * dst.pitch + (int64_t(r.left) - dst.rect.left);
    v.pitch = dst.pitch;
    v.rect = r;
    return v;
}

// Warps the non-zero part of piece by the triangle pair into out, keeping
// the larger value.
int64_t warpPiece(void* mem, const AFMAreaMask& piece, const __tag_point* k, const __tag_point* l, AFMAreaMask* out)
{
    if (templateTriangleFlat(k))
        return -1202;
    // A piece whose face triangle has no area draws nothing.
    if (faceTriangleFlat(l))
        return 0;
    // Mapping the box of non-zero pixels instead of the whole template keeps the target small, and
    // clipping it to out meets subMask's condition.
    const AFMRect nz = nonZeroRect(piece);
    if (rectEmpty(nz))
        return 0;
    const AFMRect r = afmRectIntersect(afmDeformRectByThreePts(&nz, k, l), out->rect);
    if (rectEmpty(r))
        return 0;
    AFMAreaMask view = subMask(*out, r);
    // Pieces can overlap at the cuts; with the maximum a later piece never darkens an earlier one.
    return afmDeformMaskByThreePts(mem, &piece, k, l, &view, afmfunMax, 0);
}

// Per-column cut rows between the upper and the lower lip of a template;
// false when no column shows a gap.
bool columnCut(const AFMAreaMask& T, const __tag_point* K, std::vector<int64_t>& cut)
{
    const int64_t w = int64_t(T.rect.right) - T.rect.left, h = int64_t(T.rect.bottom) - T.rect.top;
    cut.assign(size_t(w), -1);
    for (int64_t x = 0; x < w; ++x) {
        // The column is read downwards as dark, upper lip, gap, lower lip, with values above 64
        // counted as lip. A column that ends before a second lip starts keeps its -1.
        int64_t y = 0;
        auto v = [&](int64_t row) { return T.data[row * T.pitch + x]; };
        while (y < h && v(y) <= 64)
            ++y;
        while (y < h && v(y) > 64)
            ++y;
        if (y >= h)
            continue;
        const int64_t j = y;
        while (y < h && v(y) <= 64)
            ++y;
        if (y >= h)
            continue;
        // The middle of the gap: if it starts at row 20 and the lower lip at row 26, the cut is 20
        // + 6 / 2 = 23.
        cut[size_t(x)] = j + (y - j) / 2;
    }
    int64_t f = -1, g = -1;
    for (int64_t x = 0; x < w; ++x)
        if (cut[size_t(x)] >= 0) {
            if (f < 0)
                f = x;
            g = x;
        }
    if (f < 0)
        return false;
    // Columns between f and g without a gap of their own: the straight line
    // between their nearest neighbours with one.
    for (int64_t x = f + 1; x < g; ++x) {
        if (cut[size_t(x)] >= 0)
            continue;
        // Column x - 1 already has a value, found or just filled in, and the search for b ends at
        // g at the latest. With 20 at column 4 and 26 at column 7, column 5 gets 20 + 1 * 6 / 3 =
        // 22 and column 6 gets 22 + 1 * 4 / 2 = 24.
        int64_t a = x - 1, b = x + 1;
        while (cut[size_t(b)] < 0)
            ++b;
        const int64_t ca = cut[size_t(a)], cb = cut[size_t(b)];
        cut[size_t(x)] = ca + (x - a) * (cb - ca) / (b - a);
    }
    // Outside f and g the cut follows the line to the mouth corner and on past it. With f = 10,
    // cut 30 and K[0] = (2, 34), column 6 gets 30 + (-4 * 4) / (-8) = 32. A corner in column f or
    // g would divide by zero, so the row is held level. Rows may fall outside the mask, as
    // clearByCut only compares them.
    const int64_t cf = cut[size_t(f)], cg = cut[size_t(g)];
    for (int64_t x = 0; x < f; ++x)
        cut[size_t(x)] = K[0].x == f ? cf : cf + (x - f) * (K[0].y - cf) / (K[0].x - f);
    for (int64_t x = g + 1; x < w; ++x)
        cut[size_t(x)] = K[2].x == g ? cg : cg + (x - g) * (K[2].y - cg) / (K[2].x - g);
    return true;
}

// Clears, in every column, the rows above (keepBelow) or below its cut row.
void clearByCut(AFMAreaMask& P, const std::vector<int64_t>& cut, bool keepBelow)
{
    const int64_t w = int64_t(P.rect.right) - P.rect.left, h = int64_t(P.rect.bottom) - P.rect.top;
    for (int64_t x = 0; x < w; ++x) {
        const int64_t c = cut[size_t(x)];
        // The cut row itself survives both calls, so the two lips share it and the cut removes no
        // row from both.
        for (int64_t y = 0; y < h; ++y)
            if (keepBelow ? y < c : y > c)
                P.data[y * P.pitch + x] = 0;
    }
}

// The lip mask turns the first two on and the third for an open mouth; the lip-line mask turns
// them off, so that the template's gap stays a gap.
struct LipWarpOptions
{
    // Raises the dark opening to 255 in the working copy, so that the lips are warped as one
    // closed shape.
    bool fillOpening;
    // Makes the two halves of the upper lip overlap at their cut; the straight cut does not use
    // it.
    bool discOverlap;
    // Warps what the fill added and subtracts it again. It needs fillOpening, since without the
    // fill that difference is zero.
    bool removeOpening;
};

// Steps shared by the lip mask and the lip-line mask: T is the template
// copy (rect at the origin), K its six key points, L the face's.
int64_t warpLips(void* mem, const AFMAreaMask& T, const __tag_point* K, const __tag_point* L, AFMAreaMask* out,
                 const LipWarpOptions& opt, int64_t limit)
{
    const int32_t w = T.rect.right, h = T.rect.bottom;
    Work W{mem}, P{mem};
    int64_t rc = makeWork(W, w, h);
    if (rc == 0)
        rc = makeWork(P, w, h);
    if (rc != 0)
        return rc;
    // W takes the fill while T stays as it was. columnCut needs the unfilled gap, and the opening
    // is found later as the difference of the two.
    copyMask(T, W.m);

    bool straight = afmLipUsesStraightCut(L) != 0;
    std::vector<int64_t> cut;
    if (!straight && !columnCut(T, K, cut))
        straight = true;

    if (opt.fillOpening) {
        int64_t sx = -1, sy = -1;
        if (w < 2 || h < 2) {
            if (W.m.data[0] == 0)
                sx = sy = 0;
        } else {
            // The seed is the first 0 pixel met on square rings growing from the centre. If there
            // is none, nothing is filled.
            const int64_t cx = w / 2, cy = h / 2, R = std::min(w, h) / 2;
            for (int64_t r = 0; r < R && sx < 0; ++r)
                for (int64_t y = cy - r; y <= cy + r && sx < 0; ++y) {
                    if (y < 0 || y >= h)
                        continue;
                    const bool edgeRow = (y == cy - r || y == cy + r);
                    // The top and bottom rows of a ring are walked in full, the rows between only
                    // at their two ends, 2 * r apart. Radius 0 needs a step of 1, as a step of 0
                    // would never end.
                    for (int64_t x = cx - r; x <= cx + r; x += (edgeRow || r == 0) ? 1 : 2 * r) {
                        if (x >= 0 && x < w && W.m.data[y * W.m.pitch + x] == 0) {
                            sx = x;
                            sy = y;
                            break;
                        }
                    }
                }
        }
        if (sx >= 0) {
            // Connected values below 230 become 255, so the soft rim of the opening is closed
            // along with its dark middle.
            AFMMask wm{W.m.data, W.m.pitch, w, h};
            afmMaskFillBySeed(mem, &wm, &wm, nullptr, sx, sy, afmfunIsLess, 230, nullptr, 255);
        }
    }

    const AFMRect tplRect{0, 0, w, h};
    const __tag_point kUp[3] = {K[0], K[1], K[2]}, lUp[3] = {L[0], L[1], L[2]};
    const __tag_point kLo[3] = {K[0], K[3], K[2]}, lLo[3] = {L[0], L[3], L[2]};
    if (templateTriangleFlat(kUp) || templateTriangleFlat(kLo))
        return -1202;
    // The whole template is mapped by both triangles, as either can reach further. The image size
    // is not known here, so only left and top are clipped.
    AFMRect r = afmRectUnion(afmDeformRectByThreePts(&tplRect, kUp, lUp), afmDeformRectByThreePts(&tplRect, kLo, lLo));
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    // out is not created in this case, so a caller has to look at its data first, as
    // afmCreateLipMaskNew does.
    if (rectEmpty(r))
        return 0;
    // Tested before the allocation, so widely spread points fail without asking for the memory.
    if (rectArea(r) > footprintLimit(limit, kAFMMaxFootprint))
        return -201;
    rc = afmAreaMaskCreate(mem, out, &r);
    if (rc != 0)
        return rc;
    afmAreaMaskSet(out, 0);

    // Lower lip.
    copyMask(W.m, P.m);
    // Going from K[0] to K[2] the trim clears the part above the line and leaves the lower lip;
    // the upper lip swaps the two points.
    if (straight)
        afmTrimMaskBy2Pt(&P.m, K[0], K[2], nullptr, 0);
    else
        clearByCut(P.m, cut, true);
    rc = warpPiece(mem, P.m, kLo, lLo, out);
    if (rc != 0)
        return rc;

    // Upper lip.
    if (straight) {
        copyMask(W.m, P.m);
        afmTrimMaskBy2Pt(&P.m, K[2], K[0], nullptr, 0);
        rc = warpPiece(mem, P.m, kUp, lUp, out);
    } else {
        // The upper lip is split along K[1] K[4] and each half follows its own triangle, so both
        // the outer and the inner middle of the face's lip shape it.
        const __tag_point kA[3] = {K[0], K[1], K[4]}, lA[3] = {L[0], L[1], L[4]};
        const __tag_point kB[3] = {K[2], K[1], K[4]}, lB[3] = {L[2], L[1], L[4]};
        copyMask(W.m, P.m);
        clearByCut(P.m, cut, false);
        // Going down from K[1] to K[4] the trim keeps the side of K[0], and the swapped call keeps
        // that of K[2]. The disc is restored from W in both halves, which makes them overlap
        // across the cut.
        afmTrimMaskBy2Pt(&P.m, K[1], K[4], &W.m, opt.discOverlap);
        rc = warpPiece(mem, P.m, kA, lA, out);
        if (rc == 0) {
            copyMask(W.m, P.m);
            clearByCut(P.m, cut, false);
            afmTrimMaskBy2Pt(&P.m, K[4], K[1], &W.m, opt.discOverlap);
            rc = warpPiece(mem, P.m, kB, lB, out);
        }
    }
    if (rc != 0 || !opt.removeOpening)
        return rc;

    // The opening alone, taken out of the lips on each side of L4 L5.
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Where the fill raised 60 to 255 the difference is 195, and lip pixels it did not
            // touch give 0. W is no longer a lip mask after this, so the lips must be warped
            // before.
            uint8_t& v = W.m.data[y * W.m.pitch + x];
            const uint8_t t = T.data[y * T.pitch + x];
            v = v > t ? uint8_t(v - t) : 0;
        }
    for (int side = 0; side < 2; ++side) {
        const __tag_point k[3] = {side == 0 ? K[0] : K[2], K[4], K[5]};
        const __tag_point l[3] = {side == 0 ? L[0] : L[2], L[4], L[5]};
        // A closed mouth (L4 on L5) has no opening on this side.
        if (faceTriangleFlat(l) || templateTriangleFlat(k))
            continue;
        copyMask(W.m, P.m);
        if (side == 0)
            afmTrimMaskBy2Pt(&P.m, K[4], K[5], &W.m, 1);
        else
            afmTrimMaskBy2Pt(&P.m, K[5], K[4], &W.m, 1);
        const AFMRect nz = nonZeroRect(P.m);
        if (rectEmpty(nz))
            continue;
        const AFMRect mr = afmDeformRectByThreePts(&nz, k, l);
        if (rectEmpty(mr) || rectArea(mr) > footprintLimit(limit, kAFMMaxFootprint))
            continue;
        // The two opening pieces overlap because of the restored disc, and subtracting both in
        // place would take that part out twice. So each side works on a copy and writes back its
        // own side of the line.
        AFMAreaMask tmp{};
        rc = afmAreaMaskCreate(mem, &tmp, &mr);
        if (rc != 0)
            return rc;
        afmAreaMaskSet(&tmp, 0);
        afmAreaMaskCpy(out, &tmp);
        rc = afmDeformMaskByThreePts(mem, &P.m, k, l, &tmp, afmfunSub, 0);
        if (rc == 0) {
            const AFMRect ov = afmRectIntersect(mr, out->rect);
            const int64_t ex = int64_t(L[5].x) - L[4].x, ey = int64_t(L[5].y) - L[4].y;
            for (int64_t y = ov.top; y < ov.bottom; ++y)
                for (int64_t x = ov.left; x < ov.right; ++x) {
                    // The sign of s gives the side of L[4] L[5]. With L[4] = (10, 10) and L[5] =
                    // (10, 20), pixel (5, 15) gives 0 * 5 - 10 * (-5) = 50 and belongs to side 0.
                    // Pixels on the line have s = 0 and go to side 1.
                    const int64_t s = ex * (y - L[4].y) - ey * (x - L[4].x);
                    if ((side == 0) == (s > 0))
                        out->data[(y - out->rect.top) * out->pitch + (x - out->rect.left)] =
                            tmp.data[(y - mr.top) * tmp.pitch + (x - mr.left)];
                }
        }
        afmAreaMaskRelease(mem, &tmp);
        if (rc != 0)
            return rc;
    }
    return 0;
}

// Checks a lip or gloss template and copies it as a mask at the origin.
int64_t templateCopy(void* mem, const AFMModel* model, AFMAreaMask* T, __tag_point* K)
{
    // The codes tell the cases apart: -1506 a model without an image, -1202 key points that are
    // not six, -1502 an image that is not grey or has a bad size.
    if (model == nullptr || model->image.format == 0 || model->image.plane[0] == nullptr)
        return -1506;
    if (model->keyPointCount != 6 || model->keyPoints == nullptr)
        return -1202;
    const AFMImg& I = model->image;
    if (I.format != kAFMGrey8 || I.width < 1 || I.height < 1 || I.pitch[0] < I.width)
        return -1502;
    std::copy(model->keyPoints, model->keyPoints + 6, K);
    const AFMRect r{0, 0, I.width, I.height};
    const int64_t rc = afmAreaMaskCreate(mem, T, &r);
    if (rc != 0)
        return rc;
    for (int64_t y = 0; y < I.height; ++y)
        std::copy(I.plane[0] + y * I.pitch[0], I.plane[0] + y * I.pitch[0] + I.width, T->data + y * T->pitch);
    return 0;
}

} // namespace

// Outer and inner outline share lipCurve, so a change there moves both. type is the number of
// points, 4 or 7.
int64_t afmCreateOuterLipCurve(void* mem, const __tag_point* pts, uint64_t type, AFMCurve* out, int64_t scale)
{
    return lipCurve(mem, pts, type, out, scale);
}

int64_t afmCreateInnerLipCurve(void* mem, const __tag_point* pts, uint64_t type, AFMCurve* out, int64_t scale)
{
    return lipCurve(mem, pts, type, out, scale);
}

// Clears the half that lies to the left of someone walking from a to b on the screen, so swapping
// the points keeps the other half. The line runs on past both points. With restore set, a disc
// around their midpoint is copied back from src, which must have the same rectangle as mask.
void afmTrimMaskBy2Pt(AFMAreaMask* mask, __tag_point a, __tag_point b, const AFMAreaMask* src, int64_t restore)
{
    if (mask == nullptr || mask->data == nullptr)
        return;
    const AFMRect& r = mask->rect;
    auto px = [&](int64_t x, int64_t y) -> uint8_t& { return mask->data[(y - r.top) * mask->pitch + (x - r.left)]; };
    for (int64_t y = r.top; y < r.bottom; ++y) {
        // A level line crosses no row at a single column, so whole rows are cleared. Row a.y is
        // kept in one direction and cleared in the other, so swapped calls split the mask without
        // overlap.
        if (a.y == b.y) {
            const bool clear = b.x >= a.x ? y < a.y : y >= a.y;
            if (clear)
                std::fill(&px(r.left, y), &px(r.left, y) + (int64_t(r.right) - r.left), uint8_t(0));
            continue;
        }
        // The column where the line crosses row y. With a = (10, 0) and b = (20, 40), row 20 gives
        // 10 + 20 * (-10) / (-40) = 15; b is lower, so columns from 15 on are cleared. The clamp
        // keeps the range inside the mask.
        const int64_t xl = a.x + (y - a.y) * (int64_t(a.x) - b.x) / (int64_t(a.y) - b.y);
        int64_t x0 = r.left, x1 = r.right;
        if (b.y < a.y)
            x1 = std::clamp<int64_t>(xl, r.left, r.right);
        else
            x0 = std::clamp<int64_t>(xl, r.left, r.right);
        for (int64_t x = x0; x < x1; ++x)
            px(x, y) = 0;
    }
    if (restore == 0 || src == nullptr || src->data == nullptr)
        return;
    const __tag_point m = mid(a, b);
    const int64_t r2 = (int64_t(a.x) - m.x) * (int64_t(a.x) - m.x) + (int64_t(a.y) - m.y) * (int64_t(a.y) - m.y);
    // Half of |dx| + |dy| limits the scan and the circle test decides. With a = (10, 10) and b =
    // (16, 18) the centre is (13, 14), r2 is 9 + 16 = 25 and the box reaches 7 each way, enough
    // for the radius of 5.
    const int64_t hh = (std::llabs(int64_t(a.x) - b.x) + std::llabs(int64_t(a.y) - b.y)) >> 1;
    const int64_t y0 = std::max<int64_t>(r.top, m.y - hh), y1 = std::min<int64_t>(r.bottom, m.y + hh);
    const int64_t x0 = std::max<int64_t>(r.left, m.x - hh), x1 = std::min<int64_t>(r.right, m.x + hh);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x)
            if ((x - m.x) * (x - m.x) + (y - m.y) * (y - m.y) <= r2)
                px(x, y) = src->data[(y - r.top) * src->pitch + (x - r.left)];
}

int64_t afmCreateLipMask(void* mem, __tag_point* lip, AFMAreaMask* out, const AFMModel* model, uint64_t fourPoints,
                         int64_t maxFootprint)
{
    if (lip == nullptr || out == nullptr)
        return -2;
    Work T{mem};
    __tag_point K[6];
    int64_t rc = templateCopy(mem, model, &T.m, K);
    if (rc != 0)
        return rc;
    // This writes to the caller's array, which needs room for six points even when four are given.
    // Points 4 and 5 then coincide, so the filled opening is left in the mask.
    if (fourPoints)
        lip[4] = lip[5] = mid(lip[1], lip[3]);
    return warpLips(mem, T.m, K, lip, out, LipWarpOptions{true, true, fourPoints == 0}, maxFootprint);
}

int64_t _CreateLipLineMask(void* mem, const __tag_point* lip, AFMAreaMask* out, const AFMMask* tpl,
                           const __tag_point* tplPts)
{
    if (lip == nullptr || out == nullptr || tpl == nullptr || tpl->data == nullptr || tplPts == nullptr ||
        tpl->width < 1 || tpl->height < 1 || tpl->pitch < tpl->width)
        return -2;
    // T borrows the caller's pixels and is no Work, so they are not freed here; warpLips changes
    // just its own copies.
    AFMAreaMask T{tpl->data, tpl->pitch, AFMRect{0, 0, int32_t(tpl->width), int32_t(tpl->height)}};
    return warpLips(mem, T, tplPts, lip, out, LipWarpOptions{false, false, false}, 0);
}

namespace {

struct Seed
{
    int32_t x, y;
    // The value read when the pixel was pushed, before run inverts it in the mask.
    uint8_t v;
};

// 0 inside and on the closed polygon, 255 outside, over r (scale units).
int64_t curveRegion(void* mem, const AFMCurve& c, int64_t scale, const AFMRect& r, AFMAreaMask* out)
{
    int64_t rc = afmAreaMaskCreate(mem, out, &r);
    if (rc != 0)
        return rc;
    afmAreaMaskSet(out, 0);
    const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
    for (int64_t i = 0; i < c.count; ++i) {
        const __tag_point& p = c.points[i];
        // The modulo adds the edge from the last point back to the first, so the list need not
        // repeat its start.
        const __tag_point& q = c.points[(i + 1) % c.count];
        const __tag_point a{int32_t(p.x - r.left * scale), int32_t(p.y - r.top * scale)};
        const __tag_point b{int32_t(q.x - r.left * scale), int32_t(q.y - r.top * scale)};
        afmDrawFloatLineInGray(out->data, out->pitch, w, h, &a, &b, scale, 255);
    }
    auto* seen = static_cast<uint8_t*>(MMemAlloc(mem, uint64_t(w * h)));
    // A pixel is marked in seen when it is pushed, so none is pushed twice and w * h entries are
    // enough.
    auto* stack = static_cast<Seed*>(MMemAlloc(mem, uint64_t(w * h) * sizeof(Seed)));
    if (seen == nullptr || stack == nullptr) {
        MMemFree(mem, seen);
        MMemFree(mem, stack);
        return -201;
    }
    MMemSet(seen, 0, uint64_t(w * h));
    uint8_t* d = out->data;
    const int64_t pitch = out->pitch;
    int64_t top = 0;
    auto push = [&](int64_t x, int64_t y) {
        seen[y * w + x] = 1;
        stack[top++] = Seed{int32_t(x), int32_t(y), d[y * pitch + x]};
    };
    auto run = [&]() {
        // The flood comes from outside and climbs the drawn line: it enters a neighbour whose
        // value is not lower and stores 255 - v. Values 0, 100, 255 become 255, 155, 0, and a 0
        // behind the 255 is lower, so the inside is not entered. Without seen the inverted pixels
        // would be entered again.
        while (top > 0) {
            const Seed s = stack[--top];
            d[s.y * pitch + s.x] = uint8_t(255 - s.v);
            const int64_t nx[4] = {s.x - 1, s.x + 1, s.x, s.x}, ny[4] = {s.y, s.y, s.y - 1, s.y + 1};
            for (int i = 0; i < 4; ++i)
                if (nx[i] >= 0 && ny[i] >= 0 && nx[i] < w && ny[i] < h && !seen[ny[i] * w + nx[i]] &&
                    d[ny[i] * pitch + nx[i]] >= s.v)
                    push(nx[i], ny[i]);
        }
    };
    auto seed = [&](int64_t x, int64_t y) {
        // A 255 on the border is the line itself, not an outside to start from.
        if (!seen[y * w + x] && d[y * pitch + x] != 255) {
            push(x, y);
            run();
        }
    };
    for (int64_t x = 0; x < w; ++x) {
        seed(x, 0);
        seed(x, h - 1);
    }
    for (int64_t y = 0; y < h; ++y) {
        seed(0, y);
        seed(w - 1, y);
    }
    MMemFree(mem, seen);
    MMemFree(mem, stack);
    return 0;
}

int64_t toPixel(int64_t v, int64_t scale) { return v / scale; }

} // namespace

// inner may be null, which fills the whole outer shape. out must be valid or zeroed, because its
// old buffer is released once the inner region is ready.
int64_t afmCreateLipMaskByCurve(void* mem, const AFMCurve* outer, const AFMCurve* inner, int64_t scale,
                                AFMAreaMask* out)
{
    if (outer == nullptr || out == nullptr)
        return -2;
    if (outer->count < 1 || outer->points == nullptr)
        return -4;
    if (inner != nullptr && (inner->count < 1 || inner->points == nullptr))
        return -4;
    if (scale < 1)
        return -2;
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (const AFMCurve* c : {outer, inner}) {
        if (c == nullptr)
            continue;
        for (int64_t i = 0; i < c->count; ++i) {
            const int64_t x = toPixel(c->points[i].x, scale), y = toPixel(c->points[i].y, scale);
            x0 = std::min(x0, x); x1 = std::max(x1, x);
            y0 = std::min(y0, y); y1 = std::max(y1, y);
        }
    }
    const int64_t dx = x1 - x0 + 1, dy = y1 - y0 + 1;
    const uint64_t d2 = uint64_t(dx * dx + dy * dy);
    // The margin grows with the diagonal: a box of 300 x 120 has a diagonal of 323, and 323 >> 6
    // gives 5. At least 2 pixels stay free around the curves, so the flood has an outside to start
    // from.
    const int64_t g = std::clamp<int64_t>(afmLSQRT(uint32_t(std::min<uint64_t>(d2, UINT32_MAX))) >> 6, 2, 8);
    const AFMRect r = afmRectSet(x0 - g, y0 - g, x1 + g + 1, y1 + g + 1);
    if (rectArea(r) > kAFMMaxFootprint)
        return -201;
    // Curve points relative to the rectangle must stay within 32 bits.
    if ((int64_t(r.right) - r.left) * scale > INT32_MAX || (int64_t(r.bottom) - r.top) * scale > INT32_MAX)
        return -2;
    AFMAreaMask R{};
    int64_t rc = 0;
    if (inner != nullptr) {
        rc = curveRegion(mem, *inner, scale, r, &R);
    } else {
        rc = afmAreaMaskCreate(mem, &R, &r);
        if (rc == 0)
            afmAreaMaskSet(&R, 255);
    }
    if (rc == 0) {
        afmAreaMaskRelease(mem, out);
        rc = curveRegion(mem, *outer, scale, r, out);
    }
    if (rc == 0) {
        const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
        // Inside outer (0) and outside inner (255) gives 255; inside both or outside both gives 0.
        // XOR with 255 is an inversion, so a soft outer edge of 155 becomes a coverage of 100.
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x)
                out->data[y * out->pitch + x] ^= R.data[y * R.pitch + x];
    }
    afmAreaMaskRelease(mem, &R);
    return rc;
}

namespace {

// The part of a grey template at the origin as an image for the
// control-point warp, rows outside [keep0, keep1) cleared.
int64_t bandImage(void* mem, const AFMAreaMask& T, int64_t keep0, int64_t keep1, AFMImg* img)
{
    // The band keeps the template's full size, so the key points fit it without a shift.
    const int32_t w = T.rect.right, h = T.rect.bottom;
    int64_t rc = afmImgCreate(mem, img, kAFMGrey8, w, h);
    if (rc != 0)
        return rc;
    for (int64_t y = 0; y < h; ++y) {
        uint8_t* d = img->plane[0] + y * img->pitch[0];
        if (y >= keep0 && y < keep1)
            std::copy(T.data + y * T.pitch, T.data + y * T.pitch + w, d);
        else
            std::fill(d, d + w, uint8_t(0));
    }
    return 0;
}

AFMRect imgRect(const AFMImg& img, const __tag_point& o)
{
    return AFMRect{o.x, o.y, o.x + img.width, o.y + img.height};
}

} // namespace

// First out becomes a cleaned lip mask without background and opening, then the warped gloss
// template limits it, then its pixels are replaced by image luma. The luma histogram gives two
// thresholds, and a ramp between them leaves the highlights. The order matters, as each step reads
// what the one before left in out.
int64_t afmCreateLipGlossMask(void* mem, const AFMImg* img, const __tag_point* L, const AFMAreaMask* lipMask,
                              int64_t intensity, const AFMModel* model, AFMAreaMask* out)
{
    if (img == nullptr || L == nullptr || lipMask == nullptr || out == nullptr)
        return -2;
    Work T{mem};
    __tag_point G[6];
    int64_t rc = templateCopy(mem, model, &T.m, G);
    if (rc != 0)
        return rc;
    if (lipMask->data == nullptr || rectEmpty(lipMask->rect))
        return 0;
    const AFMRect R = lipMask->rect;
    rc = afmAreaMaskCreate(mem, out, &R);
    if (rc != 0)
        return rc;
    afmAreaMaskCpy(lipMask, out);
    const int64_t w = int64_t(R.right) - R.left, h = int64_t(R.bottom) - R.top;
    auto O = [&](int64_t x, int64_t y) -> uint8_t& { return out->data[y * out->pitch + x]; };

    const AFMRect inImg = afmRectIntersect(R, AFMRect{0, 0, img->width, img->height});
    int64_t n = 0, s = 0;
    for (int64_t y = inImg.top; y < inImg.bottom; ++y)
        for (int64_t x = inImg.left; x < inImg.right; ++x) {
            const uint8_t v = O(x - R.left, y - R.top);
            if (v != 0) {
                ++n;
                s += v;
            }
        }
    if (n == 0)
        return 0;
    const int64_t mean = s / n, half = mean / 2;
    AFMMask om{out->data, out->pitch, w, h};
    const int64_t cx[4] = {0, 0, w - 1, w - 1}, cy[4] = {0, h - 1, 0, h - 1};
    // Background linked to a corner and weaker than half the mean becomes 1. This marker is under
    // the limit of 5 used later, so a pixel left at 1 gives no gloss.
    for (int i = 0; i < 4; ++i)
        afmMaskFillBySeed(mem, &om, &om, nullptr, cx[i], cy[i], afmfunIsLess, half, nullptr, 1);
    // With a rim of 0 each ray below ends at a 0 or at a solid lip pixel before it can leave the
    // mask.
    for (int64_t x = 0; x < w; ++x)
        O(x, 0) = O(x, h - 1) = 0;
    for (int64_t y = 0; y < h; ++y)
        O(0, y) = O(w - 1, y) = 0;
    for (int64_t y = 1; y + 1 < h; ++y)
        for (int64_t x = 1; x + 1 < w; ++x) {
            if (O(x, y) != 1)
                continue;
            // A marked pixel looks in four directions through weak values until it meets a 0 or a
            // value of at least the mean. Two open ways make it background. Zeros are written in
            // place, so they count for pixels scanned later.
            int open = 0;
            const int64_t dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
            for (int d = 0; d < 4; ++d) {
                int64_t px = x + dx[d], py = y + dy[d];
                while (px >= 0 && py >= 0 && px < w && py < h) {
                    const uint8_t v = O(px, py);
                    if (v == 0) {
                        ++open;
                        break;
                    }
                    if (v >= mean)
                        break;
                    px += dx[d];
                    py += dy[d];
                }
            }
            if (open >= 2)
                O(x, y) = 0;
        }
    // Marked pixels with fewer than two open ways lie in hollows of the lips and get their lip
    // values back.
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            if (O(x, y) == 1)
                O(x, y) = lipMask->data[y * lipMask->pitch + x];
    // The opening is marked after the values were put back, since that step would undo it.
    const __tag_point c = mid(L[4], L[5]);
    afmMaskFillBySeed(mem, &om, &om, nullptr, int64_t(c.x) - R.left, int64_t(c.y) - R.top, afmfunIsLess, half,
                      nullptr, 1);

    // The gloss template in its upper and lower half.
    const int32_t th = T.m.rect.bottom;
    AFMImg up{}, lo{}, wu{}, wl{};
    __tag_point ou{0, 0}, ol{0, 0};
    // The halves share the corners and have their own middle points, so the two lips can move
    // apart when the mouth opens.
    const __tag_point gu[4] = {G[0], G[1], G[2], G[4]}, lu[4] = {L[0], L[1], L[2], L[4]};
    const __tag_point gl[4] = {G[0], G[2], G[3], G[5]}, ll[4] = {L[0], L[2], L[3], L[5]};
    rc = bandImage(mem, T.m, 0, th / 2, &up);
    if (rc == 0)
        rc = bandImage(mem, T.m, th / 2, 2 * (th / 2), &lo);
    if (rc == 0)
        rc = afmDeformation(mem, &up, &wu, &ou, gu, lu, 4, 0, AFM_WARP_TPS);
    if (rc == 0)
        rc = afmDeformation(mem, &lo, &wl, &ol, gl, ll, 4, 0, AFM_WARP_TPS);
    afmImgRelease(mem, &up);
    afmImgRelease(mem, &lo);
    Work M{mem};
    if (rc == 0) {
        const AFMRect ru = imgRect(wu, ou), rl = imgRect(wl, ol);
        const AFMRect mr = afmRectUnion(ru, rl);
        if (rectArea(mr) > kAFMMaxFootprint)
            rc = -201;
        if (rc == 0)
            rc = afmAreaMaskCreate(mem, &M.m, &mr);
        if (rc == 0) {
            afmAreaMaskSet(&M.m, 0);
            for (int pass = 0; pass < 2; ++pass) {
                const AFMImg& src = pass == 0 ? wu : wl;
                const AFMRect sr = pass == 0 ? ru : rl;
                for (int64_t y = sr.top; y < sr.bottom; ++y)
                    for (int64_t x = sr.left; x < sr.right; ++x) {
                        const uint8_t v = src.plane[0][(y - sr.top) * src.pitch[0] + (x - sr.left)];
                        uint8_t& d = M.m.data[(y - mr.top) * M.m.pitch + (x - mr.left)];
                        // Pass 0 writes the upper warp into the zeroed mask; pass 1 adds the lower
                        // one where it is larger, so neither erases the other where they overlap.
                        if (pass == 0 || (v != 0 && v > d))
                            d = v;
                    }
            }
        }
    }
    afmImgRelease(mem, &wu);
    afmImgRelease(mem, &wl);
    if (rc != 0)
        return rc;
    const AFMRect nz = nonZeroRect(M.m);
    if (!rectEmpty(nz)) {
        AFMAreaMask v = subMask(M.m, nz);
        rc = afmSmoothBlock(mem, v.data, uint32_t(v.pitch), kAFMTypeU8, v.data, uint32_t(v.pitch), kAFMTypeU8,
                            uint32_t(nz.right - nz.left), uint32_t(nz.bottom - nz.top), 5);
        if (rc != 0)
            return rc;
    }

    const AFMRect I = afmRectIntersect(afmRectIntersect(R, M.m.rect), AFMRect{0, 0, img->width, img->height});
    uint64_t hist[256] = {};
    int64_t N = 0;
    for (int64_t y = I.top; y < I.bottom; ++y)
        for (int64_t x = I.left; x < I.right; ++x) {
            uint8_t& v = O(x - R.left, y - R.top);
            const uint8_t m = M.m.data[(y - M.m.rect.top) * M.m.pitch + (x - M.m.rect.left)];
            // From here on these pixels hold luma instead of coverage. A luma of 0 cannot be told
            // from a masked pixel and is not counted.
            v = (v < 5 || m < 5) ? 0 : uint8_t(afmImgGetY(img, x, y));
            if (v != 0) {
                ++hist[v];
                ++N;
            }
        }
    // About intensity / 2048 of the N pixels, the brightest, lie at or above t1, and an eighth of
    // that share at or above t2. With N = 1000 and intensity 100, t1 is reached at 49 pixels and
    // t2 at 7. The scan runs down from 255, so t2 is never below t1.
    const int64_t need = N * intensity;
    int64_t t1 = 0, t2 = 0;
    uint64_t above = 0;
    bool have1 = false, have2 = false;
    for (int64_t v = 255; v >= 0 && !(have1 && have2); --v) {
        above += hist[v];
        if (!have1 && int64_t(above) * 2048 >= need) {
            t1 = v;
            have1 = true;
        }
        if (!have2 && int64_t(above) * 16384 >= need) {
            t2 = v;
            have2 = true;
        }
    }
    // Keeps the divisor of the ramp above zero. With an intensity of 0 both thresholds are 255 and
    // Tt is 256, so even luma 255 gives (255 - 255) * 256 / 1 = 0.
    const int64_t Tt = t2 == t1 ? t2 + 1 : t2;
    for (int64_t y = I.top; y < I.bottom; ++y)
        for (int64_t x = I.left; x < I.right; ++x) {
            uint8_t& v = O(x - R.left, y - R.top);
            const int64_t a = v;
            // With t1 = 180 and Tt = 220, luma 200 gives 20 * 220 / 40 = 110, and luma 240 is held
            // at 220.
            v = a < t1 ? 0 : a < Tt ? uint8_t((a - t1) * Tt / (Tt - t1)) : uint8_t(Tt);
        }
    return afmSmoothBlock(mem, out->data, uint32_t(out->pitch), kAFMTypeU8, out->data, uint32_t(out->pitch),
                          kAFMTypeU8, uint32_t(w), uint32_t(h), 3);
}

// Brings three kinds of input to the six-point order: mode 1 four points, mode 2 six, mode 3 seven
// outer and seven inner points with their curves in units of 1/32768 pixel. A curve may be null;
// out[3] or out[5] then keeps its starting value.
int64_t afmTuneLipPtsToSix(const __tag_point* lip14, const __tag_point* lip6, int64_t mode,
                           const __tag_point* outerCurve, int64_t outerCount, __tag_point* out,
                           const __tag_point* innerCurve, int64_t innerCount)
{
    if (out == nullptr)
        return -2;
    if (mode == 1 || mode == 2) {
        if (lip6 == nullptr)
            return -2;
        std::copy(lip6, lip6 + 4, out);
        if (mode == 1)
            out[4] = out[5] = mid(lip6[1], lip6[3]);
        else
            out[4] = lip6[4], out[5] = lip6[5];
        return 0;
    }
    if (mode != 3)
        return -4;
    if (lip14 == nullptr)
        return -2;
    const __tag_point* O = lip14;
    const __tag_point* I = lip14 + 7;
    out[0] = O[0];
    out[1] = O[2];
    out[2] = O[4];
    out[4] = I[2];
    out[3] = O[0];
    int64_t best = -1;
    for (int64_t i = 0; outerCurve != nullptr && i < outerCount; ++i) {
        const __tag_point p{outerCurve[i].x / 32768, outerCurve[i].y / 32768};
        // The cross product is negative below the line between the corners and grows with the
        // distance from it. With O[0] = (0, 0) and O[4] = (100, 0), a point at y = 30 gives -3000.
        // The furthest point wins, the later one on a tie.
        const int64_t cr = (int64_t(p.x) - O[0].x) * (int64_t(O[4].y) - O[0].y) -
                           (int64_t(p.y) - O[0].y) * (int64_t(O[4].x) - O[0].x);
        if (cr < 0 && -cr >= best) {
            best = -cr;
            out[3] = p;
        }
    }
    const __tag_point M = mid(I[5], I[6]);
    const int64_t ex = int64_t(I[6].x) - I[5].x, ey = int64_t(I[6].y) - I[5].y;
    // The score is 0 on the line through M at right angles to I[5] I[6], so the smallest one marks
    // the curve point facing the middle of that edge.
    auto score = [&](const __tag_point& p) { return std::llabs(ex * (int64_t(p.x) - M.x) + ey * (int64_t(p.y) - M.y)); };
    out[5] = M;
    int64_t f = -1, g = -1, matches = 0;
    for (int64_t i = 0; innerCurve != nullptr && i < innerCount; ++i) {
        const __tag_point p{innerCurve[i].x / 32768, innerCurve[i].y / 32768};
        if ((p.x == I[5].x && p.y == I[5].y) || (p.x == I[6].x && p.y == I[6].y)) {
            if (f < 0)
                f = i;
            g = i;
            ++matches;
        }
    }
    // Without two hits on I[5] or I[6] there is no stretch of curve to search, and out[5] stays at
    // M.
    if (matches < 2)
        return 0;
    int64_t from = f, to = g;
    if (g - f > innerCount / 2) {
        from = innerCount - g;
        to = innerCount - f;
    }
    // A point must score lower than the end of the edge before it can replace M.
    int64_t s = score(I[5]);
    for (int64_t i = std::max<int64_t>(0, from); i < std::min(to, innerCount); ++i) {
        const __tag_point p{innerCurve[i].x / 32768, innerCurve[i].y / 32768};
        const int64_t sc = score(p);
        if (sc < s) {
            s = sc;
            out[5] = p;
        }
    }
    return 0;
}

// Warps the template in two bands and joins the upper one with the plain six-point mask. The lower
// warp just fills enclosed dark spots. rc is carried along instead of returning early, so that the
// releases at the end are reached.
int64_t afmCreateLipMaskNew(void* mem, const __tag_point* lip, AFMAreaMask* out, const AFMModel* model)
{
    if (lip == nullptr || out == nullptr)
        return -2;
    Work T{mem};
    __tag_point K[6];
    int64_t rc = templateCopy(mem, model, &T.m, K);
    if (rc != 0)
        return rc;
    const int32_t w = T.m.rect.right, h = T.m.rect.bottom;
    // The lower corner row parts the bands, and the upper one runs five rows further so that they
    // overlap: with d = 40 and h = 100 they hold rows 0 to 44 and 40 to 99.
    const int64_t d = std::max(K[0].y, K[2].y);
    AFMImg upper{}, lower{}, wu{}, wl{};
    __tag_point ou{0, 0}, ol{0, 0};
    rc = bandImage(mem, T.m, 0, std::min<int64_t>(h, d + 5), &upper);
    // The lower rows from d down, moved to the top of their own image.
    if (rc == 0 && d < h) {
        rc = afmImgCreate(mem, &lower, kAFMGrey8, w, h - std::max<int64_t>(0, d));
        for (int64_t y = 0; rc == 0 && y < lower.height; ++y)
            std::copy(T.m.data + (y + std::max<int64_t>(0, d)) * T.m.pitch,
                      T.m.data + (y + std::max<int64_t>(0, d)) * T.m.pitch + w, lower.plane[0] + y * lower.pitch[0]);
    }
    const int32_t dd = int32_t(std::max<int64_t>(0, d));
    const __tag_point ku[4] = {K[0], K[1], K[2], K[4]}, lu[4] = {lip[0], lip[1], lip[2], lip[4]};
    // The lower image starts at row dd of the template, so its key points are moved up by the same
    // amount.
    const __tag_point kl[4] = {{K[0].x, K[0].y - dd}, {K[5].x, K[5].y - dd}, {K[2].x, K[2].y - dd}, {K[3].x, K[3].y - dd}};
    const __tag_point ll[4] = {lip[0], lip[5], lip[2], lip[3]};
    if (rc == 0)
        rc = afmDeformation(mem, &upper, &wu, &ou, ku, lu, 4, 0, AFM_WARP_MLS_RIGID);
    if (rc == 0 && lower.plane[0] != nullptr)
        rc = afmDeformation(mem, &lower, &wl, &ol, kl, ll, 4, 0, AFM_WARP_MLS_RIGID);
    afmImgRelease(mem, &upper);
    afmImgRelease(mem, &lower);
    AFMAreaMask six{};
    __tag_point L6[6];
    std::copy(lip, lip + 6, L6);
    if (rc == 0)
        rc = afmCreateLipMask(mem, L6, &six, model, 0);
    if (rc == 0) {
        const AFMRect ru = imgRect(wu, ou);
        // The six-point mask can be empty without an error. The lower warp does not widen the
        // rectangle and is read just where it falls inside.
        AFMRect r = six.data != nullptr ? afmRectUnion(ru, six.rect) : ru;
        if (rectArea(r) > kAFMMaxFootprint)
            rc = -201;
        if (rc == 0)
            rc = afmAreaMaskCreate(mem, out, &r);
        if (rc == 0) {
            afmAreaMaskSet(out, 0);
            auto at = [&](int64_t x, int64_t y) -> uint8_t& {
                return out->data[(y - r.top) * out->pitch + (x - r.left)];
            };
            for (int64_t y = ru.top; y < ru.bottom; ++y)
                for (int64_t x = ru.left; x < ru.right; ++x)
                    at(x, y) = std::max(at(x, y), wu.plane[0][(y - ru.top) * wu.pitch[0] + (x - ru.left)]);
            if (six.data != nullptr)
                for (int64_t y = six.rect.top; y < six.rect.bottom; ++y)
                    for (int64_t x = six.rect.left; x < six.rect.right; ++x)
                        at(x, y) = std::max(at(x, y), six.data[(y - six.rect.top) * six.pitch + (x - six.rect.left)]);
            // Dark regions the fill from the first 0 pixel over values below
            // 100 does not reach take the lower warp where it is larger.
            const int64_t ow = int64_t(r.right) - r.left, oh = int64_t(r.bottom) - r.top;
            Work reach{mem};
            rc = makeWork(reach, int32_t(ow), int32_t(oh));
            if (rc == 0) {
                copyMask(*out, reach.m);
                AFMMask rm{reach.m.data, reach.m.pitch, ow, oh};
                bool seeded = false;
                for (int64_t y = 0; y < oh && !seeded; ++y)
                    for (int64_t x = 0; x < ow && !seeded; ++x)
                        if (reach.m.data[y * reach.m.pitch + x] == 0) {
                            afmMaskFillBySeed(mem, &rm, &rm, nullptr, x, y, afmfunIsLess, 100, nullptr, 255);
                            seeded = true;
                        }
                const AFMRect rl = wl.plane[0] != nullptr ? AFMRect{ol.x, ol.y, ol.x + wl.width, ol.y + wl.height}
                                                          : AFMRect{0, 0, 0, 0};
                for (int64_t y = 0; y < oh; ++y)
                    for (int64_t x = 0; x < ow; ++x) {
                        uint8_t& v = out->data[y * out->pitch + x];
                        // Skips pixels that are lip already and the background marked by the fill;
                        // what is left are dark spots enclosed by the lips.
                        if (v > 60 || reach.m.data[y * reach.m.pitch + x] == 255)
                            continue;
                        const int64_t gx = x + r.left, gy = y + r.top;
                        if (gx >= rl.left && gx < rl.right && gy >= rl.top && gy < rl.bottom)
                            v = std::max(v, wl.plane[0][(gy - rl.top) * wl.pitch[0] + (gx - rl.left)]);
                    }
            }
        }
    }
    afmAreaMaskRelease(mem, &six);
    afmImgRelease(mem, &wu);
    afmImgRelease(mem, &wl);
    return rc;
}

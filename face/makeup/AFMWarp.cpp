/*
 * Warps an image in two directions. The source border is pushed forward through the deformation to
 * find the output's footprint; the output is then created and filled, and its pixels are pulled
 * back through the deformation with source and destination points swapped. afmDeformation checks
 * the arguments and picks the solver. The least-squares path refits the map at each position it
 * evaluates, so it reuses one set of scratch arrays, while the thin-plate path solves once per
 * direction and then only evaluates. The mask warp at the end turns three point pairs into two
 * matched curves and runs the same machinery on them.
 */
#include "face/makeup/AFMWarp.h"

#include <algorithm>
#include <cmath>

#include "face/makeup/AFMCurve.h"
#include "face/makeup/AFMDeform.h"
#include "face/makeup/AFMMath.h"
#include "face/makeup/AFMMem.h"

namespace {

// The thin-plate system has n + 3 rows, so this cap holds it to 256 x 256 floats.
constexpr int64_t kMaxTpsPoints = 253;
// Footprint positions are kept within this range before they become pixels.
constexpr double kFar = double(1 << 30);

// Zero marks a format that cannot be warped; afmDeformation turns it into -101 before the value is
// used as a pixel step.
int bytesPerPixel(uint32_t format)
{
    if (format == 0x10100011u)
        return 1;
    if (format == 0x00600013u || format == 0x00700013u)
        return 3;
    return 0;
}

// Works in 64 bits because ordinary distances overflow 32: a difference of 50000 squares to
// 2500000000.
inline int64_t sq(int64_t v) { return v * v; }

// The thin-plate kernel r^2 ln r^2 from the integer squared distance s.
inline float kernelU(int64_t s) { return s < 2 ? 0.0f : afmLLOG(s) * float(s); }

// Two equal centres would give the thin-plate matrix two identical rows and leave it without an
// inverse. The scan is quadratic, so callers test the point cap first.
bool hasDuplicates(const __tag_point* p, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = i + 1; j < n; ++j)
            if (p[i].x == p[j].x && p[i].y == p[j].y)
                return true;
    return false;
}

// Takes cross products of the offsets from p[0]; one that is not zero proves a triangle with area.
// For (0,0), (2,1), (4,3) it is 2*3 - 1*4 = 2, so the answer is false. Fewer than three points
// form no pair to test and count as a line.
bool allOnOneLine(const __tag_point* p, int64_t n)
{
    for (int64_t i = 1; i < n; ++i)
        for (int64_t j = i + 1; j < n; ++j) {
            const int64_t cross = (int64_t(p[i].x) - p[0].x) * (int64_t(p[j].y) - p[0].y) -
                                  (int64_t(p[i].y) - p[0].y) * (int64_t(p[j].x) - p[0].x);
            if (cross != 0)
                return false;
        }
    return true;
}

// Clamping comes before the cast because converting a double outside the int32 range is undefined.
// The fraction is dropped toward zero.
int32_t toPixel(double v) { return static_cast<int32_t>(std::clamp(v, -kFar, kFar)); }
// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3, while -2.4 gives -2.
int32_t roundAway(double v) { return toPixel(std::trunc(v >= 0 ? v + 0.5 : v - 0.5)); }

// Bilinear sample of every byte of the pixel at (sx, sy) into dst; false
// (dst untouched) unless the 2 x 2 neighbourhood lies in the source with
// x0, y0 >= 1.
bool sample(const AFMImg* src, int bpp, double sx, double sy, uint8_t* dst)
{
    // Written as a negated "less than" so that a NaN coordinate, which fails any comparison, is
    // rejected before the integer conversion.
    if (!(std::fabs(sx) < kFar && std::fabs(sy) < kFar))
        return false;
    const int64_t x0 = static_cast<int64_t>(std::trunc(sx)), y0 = static_cast<int64_t>(std::trunc(sy));
    // The right and lower neighbours are read too, so a source 4 wide admits x0 of 1 or 2. With x0
    // at least 1, truncation equals floor and the fractions below lie in 0..1.
    if (x0 < 1 || y0 < 1 || x0 + 1 >= src->width || y0 + 1 >= src->height)
        return false;
    const double fx = sx - double(x0), fy = sy - double(y0);
    const uint8_t* r0 = src->plane[0] + y0 * src->pitch[0] + x0 * bpp;
    const uint8_t* r1 = r0 + src->pitch[0];
    for (int c = 0; c < bpp; ++c) {
        // The four weights add up to 1. With fx = 0.25 and fy = 0.5 the left pixels get 0.375 each
        // and the right ones 0.125 each; the cast then truncates.
        const double v = r0[bpp + c] * fx * (1 - fy) + r0[c] * (1 - fx) * (1 - fy) + r1[c] * (1 - fx) * fy +
                         r1[bpp + c] * fx * fy;
        dst[c] = static_cast<uint8_t>(v);
    }
    return true;
}

// Inclusive bounds of the points added. They start inverted so that the first point sets both
// ends, which makes the pixel count of a span max - min + 1.
struct Footprint
{
    int64_t minX = 268435455, minY = 268435455, maxX = -268435456, maxY = -268435456;
    void add(int64_t x, int64_t y)
    {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
};

// Calls f(x, y) at (0, 0) and at every pixel of the border of a w x h image.
template <class F>
void forBorder(int64_t w, int64_t h, F f)
{
    f(0, 0);
    for (int64_t x = 0; x < w; ++x) {
        f(x, 0);
        f(x, h - 1);
    }
    // Corners are visited more than once, which does not matter to a minimum and maximum.
    for (int64_t y = 0; y < h; ++y) {
        f(0, y);
        f(w - 1, y);
    }
}

// Work arrays of the least-squares evaluation.
struct MlsScratch
{
    // One entry per control point in each array; mlsAt overwrites all three on each call, so
    // nothing carries over between positions.
    double* w = nullptr;
    AFMPointD* pHat = nullptr;
    AFMPointD* qHat = nullptr;
    void release(void* mem)
    {
        MMemFree(mem, w);
        MMemFree(mem, pHat);
        MMemFree(mem, qHat);
        *this = MlsScratch{};
    }
    // May fail with some arrays already allocated, so the caller must call release after a false
    // result as well.
    bool take(void* mem, int64_t n)
    {
        w = static_cast<double*>(MMemAlloc(mem, uint64_t(n) * sizeof(double)));
        pHat = static_cast<AFMPointD*>(MMemAlloc(mem, uint64_t(n) * sizeof(AFMPointD)));
        qHat = static_cast<AFMPointD*>(MMemAlloc(mem, uint64_t(n) * sizeof(AFMPointD)));
        return w != nullptr && pHat != nullptr && qHat != nullptr;
    }
};

// The least-squares deformation of v moving the points a onto b.
AFMPointD mlsAt(const __tag_point* a, const __tag_point* b, int64_t n, int64_t type, __tag_point v,
                MlsScratch& s)
{
    // Weights fall with the squared distance: points 1 and 2 pixels from v weigh 1 and 0.25. The
    // weighted centroids of both point sets follow from the same weights.
    double sw = 0, ax = 0, ay = 0, bx = 0, by = 0;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t d2 = sq(int64_t(a[i].x) - v.x) + sq(int64_t(a[i].y) - v.y);
        // A control point lying exactly on v would weigh infinity; it is left out here, and
        // mlsDeformation places such pixels itself.
        const double w = d2 == 0 ? 0.0 : 1.0 / double(d2);
        s.w[i] = w;
        sw += w;
        ax += w * a[i].x;
        ay += w * a[i].y;
        bx += w * b[i].x;
        by += w * b[i].y;
    }
    AFMPointD pStar{0, 0}, qStar{0, 0};
    // Avoids dividing by a vanishing total, which is 0 when the only control point sits on v.
    if (sw >= 1e-6) {
        pStar = {ax / sw, ay / sw};
        qStar = {bx / sw, by / sw};
    }
    // afmDeformPointMLS expects both sets relative to their centroids.
    for (int64_t i = 0; i < n; ++i) {
        s.pHat[i] = {a[i].x - pStar.x, a[i].y - pStar.y};
        s.qHat[i] = {b[i].x - qStar.x, b[i].y - qStar.y};
    }
    return afmDeformPointMLS(v, s.pHat, s.qHat, s.w, n, type, pStar, qStar);
}

int64_t mlsDeformation(void* mem, const AFMImg* src, int bpp, AFMImg* out, __tag_point* origin,
                       const __tag_point* srcPts, const __tag_point* dstPts, int64_t n, int64_t fill, int64_t type)
{
    MlsScratch s;
    if (!s.take(mem, n)) {
        s.release(mem);
        return -201;
    }
    Footprint fp;
    // Forward direction, source points onto destination points, over the border only.
    forBorder(src->width, src->height, [&](int64_t x, int64_t y) {
        const AFMPointD q = mlsAt(srcPts, dstPts, n, type, __tag_point{int32_t(x), int32_t(y)}, s);
        fp.add(toPixel(q.x), toPixel(q.y));
    });
    // The destinations must be inside the footprint: they index the output and the done map below
    // without a further bounds check.
    for (int64_t i = 0; i < n; ++i)
        fp.add(dstPts[i].x, dstPts[i].y);
    // Leaves one spare column and row at the left and top. A span of 10..20 gives ox = 9 and width
    // 12, covering 9..20.
    const int64_t ox = fp.minX - 1, oy = fp.minY - 1;
    AFMImg o{};
    int64_t rc = afmImgCreate(mem, &o, src->format, fp.maxX - fp.minX + 2, fp.maxY - fp.minY + 2);
    if (rc != 0) {
        s.release(mem);
        return rc;
    }
    afmImgSet(&o, static_cast<uint8_t>(fill));
    // One byte per output pixel, laid out by width and not by the image pitch.
    auto* done = static_cast<uint8_t*>(MMemAlloc(mem, uint64_t(o.width) * uint64_t(o.height)));
    if (done == nullptr) {
        afmImgRelease(mem, &o);
        s.release(mem);
        return -201;
    }
    MMemSet(done, 0, uint64_t(o.width) * uint64_t(o.height));
    // Control pixels are copied directly, since mlsAt drops the weight of a point that coincides
    // with v. One whose source lies outside the image is still marked done and keeps the fill
    // value.
    for (int64_t i = 0; i < n; ++i) {
        const int64_t x = dstPts[i].x - ox, y = dstPts[i].y - oy;
        done[y * o.width + x] = 1;
        if (srcPts[i].x >= 0 && srcPts[i].y >= 0 && srcPts[i].x < src->width && srcPts[i].y < src->height)
            MMemCpy(o.plane[0] + y * o.pitch[0] + x * bpp,
                    src->plane[0] + int64_t(srcPts[i].y) * src->pitch[0] + int64_t(srcPts[i].x) * bpp,
                    uint64_t(bpp));
    }
    for (int64_t j = 0; j < o.height; ++j) {
        uint8_t* row = o.plane[0] + j * o.pitch[0];
        for (int64_t i = 0; i < o.width; ++i) {
            if (done[j * o.width + i])
                continue;
            // The point sets are swapped for the inverse direction, and the output index is
            // shifted back to frame coordinates.
            const AFMPointD p =
                mlsAt(dstPts, srcPts, n, type, __tag_point{int32_t(ox + i), int32_t(oy + j)}, s);
            // The result is ignored on purpose: where sampling fails, the pixel keeps the fill
            // value.
            sample(src, bpp, p.x, p.y, row + i * bpp);
        }
    }
    // Only success reaches this point, so out and origin stay untouched on the earlier returns;
    // the pixels of o now pass to the caller.
    MMemFree(mem, done);
    s.release(mem);
    *out = o;
    *origin = __tag_point{int32_t(ox), int32_t(oy)};
    return 0;
}

int64_t tpsDeformation(void* mem, const AFMImg* src, int bpp, AFMImg* out, __tag_point* origin,
                       const __tag_point* srcPts, const __tag_point* dstPts, int64_t n, int64_t fill)
{
    // The count is tested first to bound the scans after it. Both sets are checked because each
    // serves as centres in one of the two solves.
    if (n > kMaxTpsPoints || hasDuplicates(srcPts, n) || hasDuplicates(dstPts, n) || allOnOneLine(srcPts, n) ||
        allOnOneLine(dstPts, n))
        return -2;
    auto* W = static_cast<double*>(MMemAlloc(mem, uint64_t(n + 3) * 2 * sizeof(double)));
    if (W == nullptr)
        return -201;
    int64_t rc = afmTPSWeights(mem, srcPts, dstPts, n, W);
    if (rc != 0) {
        MMemFree(mem, W);
        return rc;
    }
    Footprint fp;
    forBorder(src->width, src->height, [&](int64_t x, int64_t y) {
        const AFMPointD q = afmTPSMap(srcPts, W, n, x, y, true);
        fp.add(roundAway(q.x), roundAway(q.y));
    });
    // Replaces the forward weights, so the footprint must be complete by now. This is a second
    // spline fitted the other way, which in general matches the exact inverse only at the control
    // points.
    rc = afmTPSWeights(mem, dstPts, srcPts, n, W);
    if (rc != 0) {
        MMemFree(mem, W);
        return rc;
    }
    AFMImg o{};
    // There is no margin here, unlike the least-squares path: a span of 10..20 gives 10 columns,
    // 10..19.
    rc = afmImgCreate(mem, &o, src->format, fp.maxX - fp.minX, fp.maxY - fp.minY);
    if (rc != 0) {
        MMemFree(mem, W);
        return rc;
    }
    afmImgSet(&o, static_cast<uint8_t>(fill));
    for (int64_t j = 0; j < o.height; ++j) {
        uint8_t* row = o.plane[0] + j * o.pitch[0];
        for (int64_t i = 0; i < o.width; ++i) {
            const AFMPointD p = afmTPSMap(dstPts, W, n, fp.minX + i, fp.minY + j, false);
            sample(src, bpp, p.x, p.y, row + i * bpp);
        }
    }
    MMemFree(mem, W);
    *out = o;
    *origin = __tag_point{int32_t(fp.minX), int32_t(fp.minY)};
    return 0;
}

} // namespace

int64_t afmTPSWeights(void* mem, const __tag_point* centres, const __tag_point* targets, int64_t n, double* weights)
{
    if (centres == nullptr || targets == nullptr || weights == nullptr || n < 3 || n > kMaxTpsPoints ||
        hasDuplicates(centres, n) || allOnOneLine(centres, n))
        return -2;
    const int64_t m = n + 3;
    auto* L = static_cast<float*>(MMemAlloc(mem, uint64_t(m * m) * sizeof(float)));
    if (L == nullptr)
        return -201;
    // The zeros remain as the kernel's diagonal (distance 0) and as the 3 x 3 corner of the affine
    // rows.
    MMemSet(L, 0, uint64_t(m * m) * sizeof(float));
    for (int64_t i = 0; i < n; ++i) {
        for (int64_t j = 0; j < i; ++j)
            L[i * m + j] = kernelU(sq(int64_t(centres[i].x) - centres[j].x) + sq(int64_t(centres[i].y) - centres[j].y));
        // The last three rows hold 1, x and y of the centres; they tie the kernel weights to the
        // affine part and fix the order of the last three weight pairs.
        L[n * m + i] = 1;
        L[(n + 1) * m + i] = float(centres[i].x);
        L[(n + 2) * m + i] = float(centres[i].y);
    }
    // Only the lower triangle was filled; the matrix is symmetric, so the upper one is mirrored
    // from it.
    for (int64_t i = 0; i < m; ++i)
        for (int64_t j = i + 1; j < m; ++j)
            L[i * m + j] = L[j * m + i];
    afmMatrixInverse(L, L, m);
    // Multiplies the inverse by the targets. The last three right-hand entries are zero, so n
    // columns suffice. For n = 3, weights[0..5] are kernel pairs, [6..7] the constant, [8..9] the
    // x term and [10..11] the y term.
    for (int64_t r = 0; r < m; ++r) {
        double sx = 0, sy = 0;
        for (int64_t k = 0; k < n; ++k) {
            sx += double(L[r * m + k]) * double(targets[k].x);
            sy += double(L[r * m + k]) * double(targets[k].y);
        }
        weights[2 * r] = sx;
        weights[2 * r + 1] = sy;
    }
    MMemFree(mem, L);
    return 0;
}

AFMPointD afmTPSMap(const __tag_point* centres, const double* W, int64_t n, int64_t x, int64_t y, bool floatAffine)
{
    AFMPointD r;
    if (floatAffine) {
        r.x = double(float(W[2 * n]) + float(W[2 * n + 2]) * float(x) + float(W[2 * n + 4]) * float(y));
        r.y = double(float(W[2 * n + 1]) + float(W[2 * n + 3]) * float(x) + float(W[2 * n + 5]) * float(y));
    } else {
        r.x = W[2 * n] + W[2 * n + 2] * double(x) + W[2 * n + 4] * double(y);
        r.y = W[2 * n + 1] + W[2 * n + 3] * double(x) + W[2 * n + 5] * double(y);
    }
    // Adds the bend to the affine part; a centre contributes nothing at its own position because
    // the kernel is 0 there.
    for (int64_t i = 0; i < n; ++i) {
        const double u = kernelU(sq(x - centres[i].x) + sq(y - centres[i].y));
        r.x += W[2 * i] * u;
        r.y += W[2 * i + 1] * u;
    }
    return r;
}

AFMPointD afmDeformPointMLS(__tag_point v, const AFMPointD* pHat, const AFMPointD* qHat, const double* w,
                            int64_t n, int64_t type, AFMPointD pStar, AFMPointD qStar)
{
    if (type < 0 || type > 2 || pHat == nullptr || qHat == nullptr || w == nullptr || n < 1)
        return qStar;
    // The offset of v from the source centroid; the branches below turn it into (fx, fy), the
    // offset from qStar.
    const double dx = v.x - pStar.x, dy = v.y - pStar.y;
    double fx = 0, fy = 0;
    bool similarity = type == AFM_WARP_MLS_SIMILARITY;
    if (type == AFM_WARP_MLS_AFFINE) {
        double a = 0, b = 0, c = 0;
        for (int64_t i = 0; i < n; ++i) {
            a += w[i] * pHat[i].x * pHat[i].x;
            b += w[i] * pHat[i].x * pHat[i].y;
            c += w[i] * pHat[i].y * pHat[i].y;
        }
        // Determinant of the weighted moment matrix [a b; b c]. It vanishes when the weighted
        // points lie on one line, as one or two points must, and the similarity form then takes
        // over.
        const double det = a * c - b * b;
        if (std::fabs(det) >= 1e-6) {
            // d M^-1, then its product with each centred point.
            const double ex = (dx * c - dy * b) / det, ey = (-dx * b + dy * a) / det;
            for (int64_t i = 0; i < n; ++i) {
                const double k = w[i] * (ex * pHat[i].x + ey * pHat[i].y);
                fx += k * qHat[i].x;
                fy += k * qHat[i].y;
            }
        } else {
            similarity = true;
        }
    }
    if (similarity || type == AFM_WARP_MLS_RIGID) {
        double mu = 0;
        for (int64_t i = 0; i < n; ++i) {
            // pd and pc are the dot and cross products of the centred point with the offset.
            // Together they rotate and scale it: pHat (1,0), qHat (0,1) and offset (2,0) give
            // (0,2), a quarter turn.
            const double pd = pHat[i].x * dx + pHat[i].y * dy;
            const double pc = pHat[i].y * dx - pHat[i].x * dy;
            fx += w[i] * (qHat[i].x * pd + qHat[i].y * pc);
            fy += w[i] * (-qHat[i].x * pc + qHat[i].y * pd);
            mu += w[i] * (pHat[i].x * pHat[i].x + pHat[i].y * pHat[i].y);
        }
        // Dividing by mu gives the similarity its scale. The rigid form skips this because its
        // length is reset below.
        if (similarity) {
            if (mu <= 1e-6) {
                fx = 0;
                fy = 0;
            } else {
                fx /= mu;
                fy /= mu;
            }
        }
    }
    // Also keeps the rigid scale below from dividing by zero.
    if (fx > -1e-6 && fx < 1e-6 && fy > -1e-6 && fy < 1e-6)
        return qStar;
    if (type == AFM_WARP_MLS_RIGID) {
        // Keeps the direction of (fx, fy) but restores the length of the original offset: lengths
        // 5 and 10 give k = 0.5.
        const float k = afmFSQRT(float((dx * dx + dy * dy) / (fx * fx + fy * fy)));
        return {qStar.x + fx * k, qStar.y + fy * k};
    }
    return {fx + qStar.x, fy + qStar.y};
}

int64_t afmDeformation(void* mem, const AFMImg* src, AFMImg* out, __tag_point* origin, const __tag_point* srcPts,
                       const __tag_point* dstPts, int64_t n, int64_t fill, int64_t type)
{
    if (src == nullptr || out == nullptr || origin == nullptr || srcPts == nullptr || dstPts == nullptr)
        return -2;
    // Tested before the point count and the image, so an unknown type returns 0 even when those
    // are invalid, and out is left as it was.
    if (type < 0 || type > 3)
        return 0;
    if (n < 1 || src->plane[0] == nullptr || src->width < 1 || src->height < 1)
        return -2;
    const int bpp = bytesPerPixel(src->format);
    if (bpp == 0)
        return -101;
    if (type == AFM_WARP_TPS)
        return tpsDeformation(mem, src, bpp, out, origin, srcPts, dstPts, n, fill);
    return mlsDeformation(mem, src, bpp, out, origin, srcPts, dstPts, n, fill, type);
}

int64_t _DeformMaskByThreePts_TPS(void* mem, const AFMAreaMask* tpl, const __tag_point* tplPts,
                                  const __tag_point* facePts, AFMAreaMask* out, int64_t fill)
{
    if (tpl == nullptr || tpl->data == nullptr || tplPts == nullptr || facePts == nullptr || out == nullptr)
        return -2;
    // Taken in 64 bits so the subtraction cannot overflow; the result must still fit the int32
    // size fields of the image view.
    const int64_t w = int64_t(tpl->rect.right) - tpl->rect.left, h = int64_t(tpl->rect.bottom) - tpl->rect.top;
    if (w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX)
        return -2;
    // The view below starts at pixel (0, 0), so the template points are made relative to the mask
    // rectangle: x = 130 with left = 100 becomes 30.
    __tag_point local[3];
    for (int i = 0; i < 3; ++i)
        local[i] = {tplPts[i].x - tpl->rect.left, tplPts[i].y - tpl->rect.top};
    // Both start empty because the two release calls at the end run even when a curve was not
    // created.
    AFMCurve a{nullptr, 0}, b{nullptr, 0};
    int64_t rc = CreateBSpline(mem, local, 3, &a, 1);
    if (rc == 0)
        rc = CreateBSpline(mem, facePts, 3, &b, 1);
    if (rc == 0) {
        const int64_t n = std::min(a.count, b.count);
        // Thins the longer curve in place to n evenly spread points: 10 points cut to 4 keep
        // indices 0, 3, 5 and 8. The index read is at least i, so no overwritten point is read.
        // Equal counts copy each point onto itself.
        AFMCurve& longer = a.count > n ? a : b;
        for (int64_t i = 0; i < n; ++i)
            longer.points[i] = longer.points[(i * longer.count + n / 2) / n];
        // The view borrows the template's pixels, so it is not released here.
        AFMImg view{};
        view.format = 0x10100011u;
        view.width = int32_t(w);
        view.height = int32_t(h);
        view.plane[0] = tpl->data;
        view.pitch[0] = int32_t(tpl->pitch);
        AFMImg o{};
        __tag_point org{0, 0};
        // Despite the function's name, this runs the affine least-squares warp, with the matched
        // curve points as control points.
        rc = afmDeformation(mem, &view, &o, &org, a.points, b.points, n, fill, AFM_WARP_MLS_AFFINE);
        // The mask takes over the pixels of o, which is why o is not released; right and bottom
        // are exclusive.
        if (rc == 0)
            *out = AFMAreaMask{o.plane[0], o.pitch[0], {org.x, org.y, org.x + o.width, org.y + o.height}};
    }
    afmReleaseCurve(mem, &a);
    afmReleaseCurve(mem, &b);
    return rc;
}

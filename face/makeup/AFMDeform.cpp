/*
 * Fits template masks and images to a new position with the affine map fixed by three point pairs,
 * and holds the small matrix routines behind it. The two create functions map the template
 * rectangle to find the output area, allocate and fill the output, then hand it to the matching
 * deform function. Drawing mostly runs backwards: for each destination pixel the map from facePts
 * to tplPts gives a template position, which is sampled bilinearly. Destination pixels without a
 * template source keep what they held, so the output must be filled before it is drawn on. Point
 * sets and rectangles share one coordinate system per side, template or destination, and the image
 * functions take their origins as separate arguments.
 */
#include "face/makeup/AFMDeform.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "face/makeup/AFMBend.h"
#include "face/makeup/AFMMem.h"
#include "face/makeup/AFMWarp.h"

namespace {

// Row-major 3x3 determinant, expanded along the first row. For the matrix built in mapOf it is
// twice the signed area of the source triangle, so it is zero when the points lie on a line.
float det3(const float* m)
{
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// The map sending src onto dst, or false for a collinear source set.
bool mapOf(const __tag_point* src, const __tag_point* dst, float c[6])
{
    if (src == nullptr || dst == nullptr)
        return false;
    // Each column is one source point as (x, y, 1).
    float m[9] = {float(src[0].x), float(src[1].x), float(src[2].x), float(src[0].y), float(src[1].y),
                  float(src[2].y), 1, 1, 1};
    // Must be tested first: afmMatrixInverse leaves its output alone when the determinant is zero,
    // and the products below would then use the uninverted matrix.
    if (det3(m) == 0.0f)
        return false;
    afmMatrixInverse(m, m, 3);
    const float X[3] = {float(dst[0].x), float(dst[1].x), float(dst[2].x)};
    const float Y[3] = {float(dst[0].y), float(dst[1].y), float(dst[2].y)};
    // Destination coordinates times the inverse give x' = c[0] * x + c[1] * y + c[2] and y' = c[3]
    // * x + c[4] * y + c[5]. Sending (0, 0), (1, 0), (0, 1) to (5, 7), (7, 7), (5, 10) gives 2, 0,
    // 5, 0, 3, 7.
    for (int j = 0; j < 3; ++j) {
        c[j] = X[0] * m[j] + X[1] * m[3 + j] + X[2] * m[6 + j];
        c[3 + j] = Y[0] * m[j] + Y[1] * m[3 + j] + Y[2] * m[6 + j];
    }
    return true;
}

int32_t roundHalf(float v) { return static_cast<int32_t>(std::trunc(double(v) + 0.5)); }

// Rectangles are half-open: right and bottom lie just outside, so equal edges already mean no
// pixels.
bool empty(const AFMRect& r) { return r.right <= r.left || r.bottom <= r.top; }

} // namespace

// Inverts an n x n row-major matrix, and dst may be src. Sizes 2 and 3 use the closed formula; the
// others use Gauss-Jordan elimination with full pivoting inside dst. Nothing reports a singular
// matrix: sizes 2 and 3 leave dst as it was, while the general path stops with dst partly reduced,
// so callers must test beforehand, as mapOf does. The limit of 256 is the size of the pivot
// arrays.
void afmMatrixInverse(const float* src, float* dst, int64_t n)
{
    if (src == nullptr || dst == nullptr || n < 1 || n > 256)
        return;
    if (n == 2) {
        const float det = src[0] * src[3] - src[1] * src[2];
        if (std::fabs(double(det)) < 1e-6)
            return;
        const float a = src[0], b = src[1], c = src[2], d = src[3];
        dst[0] = d / det; dst[1] = -b / det; dst[2] = -c / det; dst[3] = a / det;
        return;
    }
    if (n == 3) {
        // Working from a copy lets dst overwrite src, which mapOf relies on.
        float m[9];
        std::copy(src, src + 9, m);
        const float det = det3(m);
        if (det == 0.0f)
            return;
        dst[0] = (m[4] * m[8] - m[5] * m[7]) / det;
        dst[1] = (m[2] * m[7] - m[1] * m[8]) / det;
        dst[2] = (m[1] * m[5] - m[2] * m[4]) / det;
        dst[3] = (m[5] * m[6] - m[3] * m[8]) / det;
        dst[4] = (m[0] * m[8] - m[2] * m[6]) / det;
        dst[5] = (m[2] * m[3] - m[0] * m[5]) / det;
        dst[6] = (m[3] * m[7] - m[4] * m[6]) / det;
        dst[7] = (m[1] * m[6] - m[0] * m[7]) / det;
        dst[8] = (m[0] * m[4] - m[1] * m[3]) / det;
        return;
    }
    if (dst != src)
        std::copy(src, src + n * n, dst);
    float* a = dst;
    int rs[256], cs[256];
    // Step k moves the largest remaining element to the diagonal by a row and a column swap,
    // recorded in rs and cs, which keeps the divisor as large as possible.
    for (int64_t k = 0; k < n; ++k) {
        float best = -1;
        int64_t br = k, bc = k;
        for (int64_t i = k; i < n; ++i)
            for (int64_t j = k; j < n; ++j)
                if (std::fabs(a[i * n + j]) > best) {
                    best = std::fabs(a[i * n + j]);
                    br = i;
                    bc = j;
                }
        if (double(best) < 1e-12)
            return;
        rs[k] = int(br);
        cs[k] = int(bc);
        if (br != k)
            for (int64_t j = 0; j < n; ++j)
                std::swap(a[k * n + j], a[br * n + j]);
        if (bc != k)
            for (int64_t i = 0; i < n; ++i)
                std::swap(a[i * n + k], a[i * n + bc]);
        // The order of the next four updates matters. The pivot is inverted first, its row is
        // scaled by it, the other rows subtract that scaled row using the still unchanged pivot
        // column, and only then is the column itself replaced.
        a[k * n + k] = 1.0f / a[k * n + k];
        const float p = a[k * n + k];
        for (int64_t j = 0; j < n; ++j)
            if (j != k)
                a[k * n + j] *= p;
        for (int64_t i = 0; i < n; ++i)
            if (i != k)
                for (int64_t j = 0; j < n; ++j)
                    if (j != k)
                        a[i * n + j] -= a[i * n + k] * a[k * n + j];
        for (int64_t i = 0; i < n; ++i)
            if (i != k)
                a[i * n + k] = -a[i * n + k] * p;
    }
    // Undoes the swaps in reverse order. In an inverse, rows and columns change roles, so a
    // recorded column swap is undone on rows and a recorded row swap on columns.
    for (int64_t k = n - 1; k >= 0; --k) {
        if (cs[k] != k)
            for (int64_t j = 0; j < n; ++j)
                std::swap(a[k * n + j], a[cs[k] * n + j]);
        if (rs[k] != k)
            for (int64_t i = 0; i < n; ++i)
                std::swap(a[i * n + k], a[i * n + rs[k]]);
    }
}

// C (m x n) = A (m x k) * B (k x n), all row-major. The unnamed argument is ignored and B is taken
// to have k rows. C must not overlap A or B, because its entries are written while both are still
// being read.
void afmMatrixMulti(const float* A, int64_t m, int64_t k, const float* B, int64_t, int64_t n, float* C)
{
    if (A == nullptr || B == nullptr || C == nullptr || m < 0 || k < 0 || n < 0)
        return;
    for (int64_t i = 0; i < m; ++i)
        for (int64_t j = 0; j < n; ++j) {
            float s = 0;
            for (int64_t t = 0; t < k; ++t)
                s += A[i * k + t] * B[t * n + j];
            C[i * n + j] = s;
        }
}

// Adds the six coefficients to what coef already holds, so a caller wanting the plain map clears
// coef first. On -2 coef is unchanged.
int64_t afmGetAffineByThreePts(const __tag_point* src, const __tag_point* dst, float* coef)
{
    float c[6];
    if (coef == nullptr || !mapOf(src, dst, c))
        return -2;
    for (int i = 0; i < 6; ++i)
        coef[i] += c[i];
    return 0;
}

// Bounding box of the four mapped corners, since a rotated or sheared rectangle no longer has
// upright sides. Without a usable map the result is the zero rectangle.
AFMRect afmDeformRectByThreePts(const AFMRect* rect, const __tag_point* tpl, const __tag_point* face)
{
    float c[6];
    if (rect == nullptr || !mapOf(tpl, face, c))
        return AFMRect{0, 0, 0, 0};
    const float xs[4] = {float(rect->left), float(rect->right), float(rect->right), float(rect->left)};
    const float ys[4] = {float(rect->top), float(rect->bottom), float(rect->top), float(rect->bottom)};
    AFMRect r{};
    for (int i = 0; i < 4; ++i) {
        const int32_t X = roundHalf(c[0] * xs[i] + c[1] * ys[i] + c[2]);
        const int32_t Y = roundHalf(c[3] * xs[i] + c[4] * ys[i] + c[5]);
        // The first corner seeds the box; starting from zeros would stretch it to the origin.
        if (i == 0) {
            r = AFMRect{X, Y, X, Y};
        } else {
            r.left = std::min(r.left, X); r.top = std::min(r.top, Y);
            r.right = std::max(r.right, X); r.bottom = std::max(r.bottom, Y);
        }
    }
    return r;
}

// Without a usable map the point comes back unmoved; a null point gives (0, 0).
__tag_point afmDeformPtByThreePts(const __tag_point* pt, const __tag_point* tpl, const __tag_point* face)
{
    float c[6];
    if (pt == nullptr)
        return __tag_point{0, 0};
    if (!mapOf(tpl, face, c))
        return *pt;
    const float x = float(pt->x), y = float(pt->y);
    return __tag_point{roundHalf(c[0] * x + c[1] * y + c[2]), roundHalf(c[3] * x + c[4] * y + c[5])};
}

// Draws the template mask into dst by walking the destination pixels and looking each one up in
// the template. Because of this direction no holes appear when the mask is enlarged.
void afmDeformByThreePts_Arm(const AFMAreaMask* tpl, const __tag_point* tplPts, const __tag_point* facePts,
                             AFMAreaMask* dst, AFMCombineFunc combine)
{
    float c[6];
    if (tpl == nullptr || dst == nullptr || tpl->data == nullptr || dst->data == nullptr ||
        !mapOf(facePts, tplPts, c))
        return;
    // Coefficients in 16.16 fixed point. P and Q below are the template x and y of the current
    // pixel, so a step to the right only adds k[0] and k[3].
    int64_t k[6];
    for (int i = 0; i < 6; ++i)
        k[i] = static_cast<int64_t>(c[i] * 65536.0f);
    const AFMRect& T = tpl->rect;
    const AFMRect& D = dst->rect;
    for (int64_t y = D.top; y < D.bottom; ++y) {
        int64_t P = y * k[1] + k[2] + k[0] * D.left;
        int64_t Q = y * k[4] + k[5] + k[3] * D.left;
        uint8_t* out = dst->data + (y - D.top) * dst->pitch;
        for (int64_t x = D.left; x < D.right; ++x, P += k[0], Q += k[3]) {
            const int64_t x0 = P >> 16, y0 = Q >> 16;
            // Sampling also reads the pixel to the right and the row below, so the last template
            // column and row cannot be a base: with T from 0 to 10, x0 runs from 0 to 8.
            if (x0 < T.left || x0 >= int64_t(T.right) - 1 || y0 < T.top || y0 >= int64_t(T.bottom) - 1)
                continue;
            const uint8_t* s = tpl->data + (y0 - T.top) * tpl->pitch + (x0 - T.left);
            const int64_t fx = P & 0xFFFF, fy = Q & 0xFFFF;
            const int64_t p00 = s[0], p01 = s[1], p10 = s[tpl->pitch], p11 = s[tpl->pitch + 1];
            // Blends along x in both rows, then along y. With p00 = 100, p01 = 200, p10 = p11 =
            // 50, fx = 0x8000 and fy = 0x4000, top is 150, bot is 50 and v is 150 - 25 = 125.
            const int64_t top = p00 + (((p01 - p00) * fx) >> 16);
            const int64_t bot = p10 + (((p11 - p10) * fx) >> 16);
            const int64_t v = top + (((bot - top) * fy) >> 16);
            // A null combine overwrites. Maximum and clamped subtraction are done in place to
            // spare a call per pixel; another function gets (old, new) and its result is cut to a
            // byte.
            uint8_t& d = out[x - D.left];
            if (combine == nullptr)
                d = static_cast<uint8_t>(v);
            else if (combine == afmfunMax)
                d = static_cast<uint8_t>(std::max<int64_t>(d, v));
            else if (combine == afmfunSub)
                d = static_cast<uint8_t>(d - v > 0 ? d - v : 0);
            else
                d = static_cast<uint8_t>(combine(d, v));
        }
    }
}

// Chooses how to draw by mode and size. Mode 4 spreads template pixels forward when dst is smaller
// in both directions, mode 3 shrinks the template first when it is at least as large as dst, and
// everything else is sampled directly. The two special modes exist for reduction, where a bilinear
// lookup of four pixels would skip much of the template.
int64_t afmDeformMaskByThreePts(void* mem, const AFMAreaMask* tpl, const __tag_point* tplPts,
                                const __tag_point* facePts, AFMAreaMask* dst, AFMCombineFunc combine, int64_t mode)
{
    if (tpl == nullptr || dst == nullptr || tplPts == nullptr || facePts == nullptr)
        return -2;
    // Nothing to draw counts as success, even before the data pointers are checked. It also keeps
    // dw and dh above zero for the divisions in mode 3.
    if (empty(tpl->rect) || empty(dst->rect))
        return 0;
    float cf[6], cb[6];
    if (!mapOf(facePts, tplPts, cb) || !mapOf(tplPts, facePts, cf))
        return -2;
    if (tpl->data == nullptr || dst->data == nullptr)
        return -2;
    const int64_t sw = int64_t(tpl->rect.right) - tpl->rect.left, sh = int64_t(tpl->rect.bottom) - tpl->rect.top;
    const int64_t dw = int64_t(dst->rect.right) - dst->rect.left, dh = int64_t(dst->rect.bottom) - dst->rect.top;
    // W collects the weight reaching each destination pixel and V the weighted values; their
    // quotient is the average. The result replaces the dst byte whatever combine is.
    if (mode == 4 && dw < sw && dh < sh) {
        auto* W = static_cast<uint32_t*>(MMemAlloc(mem, uint64_t(dw * dh) * 4));
        auto* V = static_cast<uint32_t*>(MMemAlloc(mem, uint64_t(dw * dh) * 4));
        if (W == nullptr || V == nullptr) {
            MMemFree(mem, W);
            MMemFree(mem, V);
            return -201;
        }
        MMemSet(W, 0, uint64_t(dw * dh) * 4);
        MMemSet(V, 0, uint64_t(dw * dh) * 4);
        for (int64_t y = tpl->rect.top; y < tpl->rect.bottom; ++y)
            for (int64_t x = tpl->rect.left; x < tpl->rect.right; ++x) {
                const uint32_t q = tpl->data[(y - tpl->rect.top) * tpl->pitch + (x - tpl->rect.left)];
                const float Yf = cf[3] * float(x) + cf[4] * float(y) + cf[5];
                const float Xf = cf[0] * float(x) + cf[1] * float(y) + cf[2];
                // Destination position in 1/256 pixel, relative to the corner of dst.
                const float nd = (Yf - float(dst->rect.top)) * 256.0f, pd = (Xf - float(dst->rect.left)) * 256.0f;
                // Out of range (or NaN) before the truncation is out of the
                // destination after it.
                if (!(nd > -1.0f && pd > -1.0f && nd < float(dh) * 256.0f && pd < float(dw) * 256.0f))
                    continue;
                const int64_t N = static_cast<int64_t>(nd), P = static_cast<int64_t>(pd);
                // The pixel is shared with the next column and row, so both must still lie inside
                // the buffers.
                if (N < 0 || P < 0 || (N >> 8) + 1 >= dh || (P >> 8) + 1 >= dw)
                    continue;
                const int64_t cell = (N >> 8) * dw + (P >> 8);
                const uint32_t fx = uint32_t(P & 255), fy = uint32_t(N & 255);
                // The four weights sum to 65536. P = 384 and N = 576, that is x 1.5 and y 2.25,
                // give fx = 128, fy = 64 and weights 24576, 24576, 8192, 8192.
                const uint32_t w[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
                const int64_t at[4] = {cell, cell + 1, cell + dw, cell + dw + 1};
                for (int i = 0; i < 4; ++i) {
                    W[at[i]] += w[i];
                    V[at[i]] += w[i] * q;
                }
            }
        for (int64_t y = 0; y < dh; ++y)
            for (int64_t x = 0; x < dw; ++x) {
                const uint32_t w = W[y * dw + x];
                // At the upper limit V is at most 255 * 0xFFFFFE = 4278189570, which still fits 32
                // bits. A pixel whose weight is outside this range keeps its dst value.
                if (w >= 1 && w <= 0xFFFFFE)
                    dst->data[y * dst->pitch + x] = static_cast<uint8_t>(V[y * dw + x] / w);
            }
        MMemFree(mem, W);
        MMemFree(mem, V);
        return 0;
    }
    if (mode == 3 && sw >= dw && sh >= dh) {
        // Whole-number reduction factors, at least 1 by the condition above: a template 400 wide
        // for a dst 150 wide gives kx = 2 and a reduced width of 200.
        const int64_t kx = sw / dw, ky = sh / dh;
        AFMAreaMask red{};
        const AFMRect rr{int32_t(tpl->rect.left / kx), int32_t(tpl->rect.top / ky),
                         int32_t(tpl->rect.left / kx + sw / kx), int32_t(tpl->rect.top / ky + sh / ky)};
        const int64_t rc = afmAreaMaskCreate(mem, &red, &rr);
        if (rc != 0)
            return rc;
        afmAreaMaskSet(&red, 255);
        afmGrayResize(tpl->data, tpl->pitch, sw, sh, red.data, red.pitch, sw / kx, sh / ky, 3);
        // The points shrink with the mask so that they still mark the same places. Division can
        // merge them: x values 8 and 11 both become 2 with kx = 4. If they end up on a line, dst
        // stays as it is and the result is still 0.
        __tag_point pts[3];
        for (int i = 0; i < 3; ++i)
            pts[i] = __tag_point{int32_t(tplPts[i].x / kx), int32_t(tplPts[i].y / ky)};
        float chk[6];
        if (mapOf(facePts, pts, chk))
            afmDeformByThreePts_Arm(&red, pts, facePts, dst, combine);
        afmAreaMaskRelease(mem, &red);
        return 0;
    }
    // Also reached by modes 3 and 4 when their size conditions fail.
    afmDeformByThreePts_Arm(tpl, tplPts, facePts, dst, combine);
    return 0;
}

// The same fixed-point lookup as afmDeformByThreePts_Arm for three interleaved bytes per pixel,
// always overwriting. (ox, oy) and (dx, dy) are the positions of the two images' top-left pixels
// in the coordinates of tplPts and facePts.
void afmDeformImgByThreePts_Chunky3(const AFMImg* tpl, int64_t ox, int64_t oy, const __tag_point* tplPts,
                                    const __tag_point* facePts, AFMImg* dst, int64_t dx, int64_t dy)
{
    float c[6];
    if (tpl == nullptr || dst == nullptr || tpl->plane[0] == nullptr || dst->plane[0] == nullptr ||
        !mapOf(facePts, tplPts, c))
        return;
    int64_t k[6];
    for (int i = 0; i < 6; ++i)
        k[i] = static_cast<int64_t>(c[i] * 65536.0f);
    const int64_t tw = tpl->width, th = tpl->height, sp = tpl->pitch[0];
    for (int64_t j = 0; j < dst->height; ++j) {
        int64_t P = (dy + j) * k[1] + k[2] + k[0] * dx;
        int64_t Q = (dy + j) * k[4] + k[5] + k[3] * dx;
        uint8_t* out = dst->plane[0] + j * dst->pitch[0];
        for (int64_t i = 0; i < dst->width; ++i, P += k[0], Q += k[3]) {
            const int64_t x0 = P >> 16, y0 = Q >> 16;
            if (x0 < ox || x0 + 1 >= ox + tw || y0 < oy || y0 + 1 >= oy + th)
                continue;
            const uint8_t* s = tpl->plane[0] + (y0 - oy) * sp + 3 * (x0 - ox);
            const int64_t fx = P & 0xFFFF, fy = Q & 0xFFFF;
            for (int b = 0; b < 3; ++b) {
                const int64_t p00 = s[b], p01 = s[3 + b], p10 = s[sp + b], p11 = s[sp + 3 + b];
                const int64_t top = p00 + (((p01 - p00) * fx) >> 16);
                const int64_t bot = p10 + (((p11 - p10) * fx) >> 16);
                out[3 * i + b] = static_cast<uint8_t>(top + (((bot - top) * fy) >> 16));
            }
        }
    }
}

// Dispatches on the pixel format, which both images must share. Grey images go through the mask
// function, three-byte images through the fixed-point routine, and other formats through a slower
// floating-point loop using pixel access calls.
int64_t afmDeformImgByThreePts(void* mem, const AFMImg* tpl, int64_t ox, int64_t oy, const __tag_point* tplPts,
                               const __tag_point* facePts, AFMImg* dst, int64_t dx, int64_t dy,
                               AFMCombineFunc combine, int64_t mode)
{
    if (tpl == nullptr || dst == nullptr || tplPts == nullptr || facePts == nullptr)
        return -2;
    if (tpl->format != dst->format)
        return -101;
    float c[6];
    if (!mapOf(facePts, tplPts, c))
        return -2;
    if (tpl->plane[0] == nullptr || dst->plane[0] == nullptr)
        return -1;
    // The two masks are only views of the image memory with the origins turned into rectangles, so
    // drawing lands directly in dst and neither is released.
    if (tpl->format == 0x10100011u) {
        const AFMAreaMask s{tpl->plane[0], tpl->pitch[0],
                            AFMRect{int32_t(ox), int32_t(oy), int32_t(ox + tpl->width), int32_t(oy + tpl->height)}};
        AFMAreaMask d{dst->plane[0], dst->pitch[0],
                      AFMRect{int32_t(dx), int32_t(dy), int32_t(dx + dst->width), int32_t(dy + dst->height)}};
        return afmDeformMaskByThreePts(mem, &s, tplPts, facePts, &d, combine, mode);
    }
    if (tpl->format == 0x00700013u) {
        // Reduction starts at twice the dst size in both directions, because below that a factor
        // would be 1. Template 400 x 300 for dst 150 x 140 gives 2 and 2, so 200 x 150 is sampled.
        // Both branches replace dst pixels without using combine.
        if (mode == 0 || tpl->width < 2 * dst->width || tpl->height < 2 * dst->height) {
            afmDeformImgByThreePts_Chunky3(tpl, ox, oy, tplPts, facePts, dst, dx, dy);
            return 0;
        }
        const int64_t kx = tpl->width / dst->width, ky = tpl->height / dst->height;
        AFMImg red{};
        const int64_t rc = afmImgCreate(mem, &red, tpl->format, tpl->width / kx, tpl->height / ky);
        if (rc != 0)
            return rc;
        afmImgSet(&red, 255);
        afmImgResize(tpl, &red, 3);
        // Points and origin are divided by the same factors as the pixels to stay aligned with the
        // reduced image.
        __tag_point pts[3];
        for (int i = 0; i < 3; ++i)
            pts[i] = __tag_point{int32_t(tplPts[i].x / kx), int32_t(tplPts[i].y / ky)};
        afmDeformImgByThreePts_Chunky3(&red, ox / kx, oy / ky, pts, facePts, dst, dx, dy);
        afmImgRelease(mem, &red);
        return 0;
    }
    for (int64_t j = 0; j < dst->height; ++j)
        for (int64_t i = 0; i < dst->width; ++i) {
            const float fxp = float(dx + i), fyp = float(dy + j);
            const float sx = c[0] * fxp + c[1] * fyp + c[2], sy = c[3] * fxp + c[4] * fyp + c[5];
            // Written as a negated test so that NaN is skipped too; the 1e9 limit keeps the
            // conversion to integers in range.
            if (!(sx >= float(ox) && sy >= float(oy)) || sx > 1e9f || sy > 1e9f)
                continue;
            const int64_t x0 = int64_t(sx), y0 = int64_t(sy);
            if (x0 + 1 >= ox + tpl->width || y0 + 1 >= oy + tpl->height)
                continue;
            // Here q01 is the pixel below and q10 the one to the right, the reverse of p01 and p10
            // in the fixed-point loops; the weights below follow this order.
            const AFMColor24 q00 = afmImgGetPixel(tpl, x0 - ox, y0 - oy), q01 = afmImgGetPixel(tpl, x0 - ox, y0 + 1 - oy);
            const AFMColor24 q10 = afmImgGetPixel(tpl, x0 + 1 - ox, y0 - oy),
                             q11 = afmImgGetPixel(tpl, x0 + 1 - ox, y0 + 1 - oy);
            const float wx1 = sx - float(x0), wx0 = float(x0 + 1) - sx, wy1 = sy - float(y0), wy0 = float(y0 + 1) - sy;
            AFMColor24 v = 0;
            // Each of the three packed bytes is blended separately. At sx = 10.25 the left column
            // weighs 0.75 and the right 0.25.
            for (int s = 0; s < 24; s += 8) {
                const float r = wx0 * wy0 * float((q00 >> s) & 255) + wx0 * wy1 * float((q01 >> s) & 255) +
                                wx1 * wy0 * float((q10 >> s) & 255) + wx1 * wy1 * float((q11 >> s) & 255);
                v |= (uint32_t(int64_t(double(r) + 0.5)) & 255u) << s;
            }
            // combine receives whole packed pixels here, not single channels, unlike in the mask
            // path.
            if (combine != nullptr)
                v = static_cast<AFMColor24>(combine(afmImgGetPixel(dst, i, j), v)) & 0xFFFFFFu;
            afmImgSetPixel(dst, i, j, v);
        }
    return 0;
}

// Creates out with the size of the mapped template rectangle and draws the template into it. Types
// 5 and 6 are handed over entirely to other warps; any other type becomes the mode of
// afmDeformMaskByThreePts. Once created, out stays allocated even if drawing fails, so the caller
// releases it.
int64_t afmCreateMaskByThreePts(void* mem, const AFMAreaMask* tpl, const __tag_point* tplPts,
                                const __tag_point* facePts, AFMAreaMask* out, int64_t type, int64_t fill)
{
    if (tpl == nullptr || out == nullptr || tplPts == nullptr || facePts == nullptr)
        return -2;
    if (type == 5)
        return _DeformMaskByThreePts_TPS(mem, tpl, tplPts, facePts, out, fill);
    if (type == 6) {
        AFMRect r{0, 0, 0, 0};
        return afmDeformMskByThreePts_BSplin(mem, tpl, tplPts, facePts, out, fill, &r);
    }
    float c[6];
    // Both directions must exist before anything is allocated: the first places the rectangle, the
    // second is used for sampling. The coefficients themselves are not used here.
    if (!mapOf(tplPts, facePts, c) || !mapOf(facePts, tplPts, c))
        return -2;
    AFMRect r = afmDeformRectByThreePts(&tpl->rect, tplPts, facePts);
    // Only the left and top are clipped, as the image size is not known here. A rectangle wholly
    // on the negative side turns inside out and is rejected.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    if (r.right < r.left || r.bottom < r.top)
        return -2;
    const int64_t rc = afmAreaMaskCreate(mem, out, &r);
    if (rc != 0)
        return rc;
    // fill is what remains wherever the template does not reach, such as the corners around a
    // rotated mask.
    afmAreaMaskSet(out, static_cast<uint8_t>(fill));
    return afmDeformMaskByThreePts(mem, tpl, tplPts, facePts, out, nullptr, type);
}

// Image counterpart of afmCreateMaskByThreePts. outRect tells the caller where out belongs in
// destination coordinates, and it is set even if creating the image then fails.
int64_t afmCreateImgByThreePts(void* mem, const AFMImg* tpl, const AFMRect* tplRect, const __tag_point* tplPts,
                               const __tag_point* facePts, AFMImg* out, AFMRect* outRect, int64_t fill,
                               int64_t mode)
{
    if (tpl == nullptr || tplRect == nullptr || out == nullptr || outRect == nullptr || tplPts == nullptr ||
        facePts == nullptr)
        return -2;
    float c[6];
    if (!mapOf(tplPts, facePts, c) || !mapOf(facePts, tplPts, c))
        return -2;
    AFMRect r = afmDeformRectByThreePts(tplRect, tplPts, facePts);
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    *outRect = r;
    const int64_t rc = afmImgCreate(mem, out, tpl->format, int64_t(r.right) - r.left, int64_t(r.bottom) - r.top);
    if (rc != 0)
        return rc;
    afmImgSet(out, static_cast<uint8_t>(fill));
    // The clipped corner is passed as the origin of out, so the part cut off at the left or top is
    // skipped rather than shifted into view.
    return afmDeformImgByThreePts(mem, tpl, tplRect->left, tplRect->top, tplPts, facePts, out, r.left, r.top,
                                  nullptr, mode);
}

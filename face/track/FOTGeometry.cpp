/*
 * Works on face landmark sets and small work images: rotations, least-squares fits between shapes,
 * frame-to-frame smoothing, resizing, filtering, and masking of pixel grids. GetAffine4Param_fot
 * is the fit behind both get_rect and change_large, and a quad ordered by affine_bound has the
 * form zero2edge takes to blank its outline through set_line. Work images are addressed as tightly
 * packed rows of width elements, and the element type is assumed from the function, not checked:
 * float in ResizeImageBili, int64_t in set_line and the smooth_grad functions, bytes elsewhere.
 * The functions share no mutable state. Failure codes differ between functions, so test against 0
 * rather than a particular value.
 */
#include "face/track/FOTGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "face/track/FOTModels.h"

namespace {

const double kIntLimit = 1099511627776.0;  // 2^40: coordinates beyond it are refused

// trunc(v) as an integer when v is a usable coordinate.
bool truncTo(double v, int64_t* out)
{
    // The negated comparison also refuses NaN, for which any comparison is false. It must precede
    // the cast, because converting a double outside the int64_t range is undefined. -2.7 gives -2,
    // and *out is left untouched on refusal.
    if (!(std::fabs(v) < kIntLimit))
        return false;
    *out = static_cast<int64_t>(v);
    return true;
}

// trunc(v), with NaN as 0 and anything beyond the limit held at the limit.
int64_t truncClamped(double v)
{
    // NaN would pass both limit tests below as false and reach the cast, so it is caught first.
    if (std::isnan(v))
        return 0;
    if (v >= kIntLimit)
        return static_cast<int64_t>(kIntLimit);
    if (v <= -kIntLimit)
        return -static_cast<int64_t>(kIntLimit);
    return static_cast<int64_t>(v);
}

// A zero width or height passes, so code that needs at least one pixel has to test for that
// itself.
bool usable(const FOTWorkImage* img)
{
    return img && img->pixels && img->width >= 0 && img->height >= 0;
}

}  // namespace

// Builds a rotation by a radians that leaves the centre (w/2, h/2) in place; m2 and m5 are the
// shifts that achieve it. With w = h = 100 and a quarter turn, c = 0 and s = 1, so m2 = 100, m5 =
// 0 and (x, y) goes to (100 - y, x): (50, 50) stays put.
long get_rotamat(int64_t w, int64_t h, FOTAffine* out, float a)
{
    if (!out)
        return -1;
    const float c = std::cos(a), s = std::sin(a);
    const float fw = float(w), fh = float(h);
    out->m0 = c;
    out->m1 = -s;
    out->m2 = (fw - fw * c + fh * s) / 2;
    out->m3 = s;
    out->m4 = c;
    out->m5 = (fh - fw * s - fh * c) / 2;
    return 0;
}

// Takes the angle of the line from one group of landmarks to a second group, in radians. The point
// count identifies the landmark layout and so the two index ranges.
long get_rotagl(const FOTPoint2f* shape, int64_t n, float* angle)
{
    if (!angle)
        return -2;
    *angle = 0;
    // The angle was zeroed beforehand, so a caller that ignores this error still reads a defined
    // value.
    if (!shape || n <= 0)
        return -1;
    int64_t a0, a1, b0, b1;
    // Both ranges of a case are inclusive and hold the same number of points, for example 5..8 and
    // 9..12 for 21. A new layout must keep them equal, since the sums below are compared without
    // being divided.
    switch (n) {
    case 10: a0 = 0; a1 = 1; b0 = 2; b1 = 3; break;
    case 16:
    case 24: a0 = 0; a1 = 3; b0 = 4; b1 = 7; break;
    case 21: a0 = 5; a1 = 8; b0 = 9; b1 = 12; break;
    case 27:
    case 31:
    case 35:
    case 37: a0 = 3; a1 = 10; b0 = 11; b1 = 18; break;
    case 39: a0 = 7; a1 = 14; b0 = 15; b1 = 22; break;
    case 76: a0 = 20; a1 = 31; b0 = 32; b1 = 43; break;
    // A count with no known layout is not an error: the angle stays 0.
    default: return 0;
    }
    double ax = 0, ay = 0, bx = 0, by = 0;
    for (int64_t i = a0; i <= a1; ++i) {
        ax += shape[i].x;
        ay += shape[i].y;
    }
    for (int64_t i = b0; i <= b1; ++i) {
        bx += shape[i].x;
        by += shape[i].y;
    }
    // Equal group sizes make the difference of sums a positive multiple of the difference of
    // means, so the direction is the same without dividing.
    const double r = std::atan2(by - ay, bx - ax);
    *angle = std::isnan(r) ? 0.0f : float(r);
    return 0;
}

long affine_shape(FOTPoint2f* out, const FOTPoint2f* shape, int64_t n, const FOTAffine* m)
{
    if (!out || !shape || !m || n <= 0)
        return -1;
    for (int64_t i = 0; i < n; ++i) {
        // Both coordinates are read before either is written, so out may be the same array as
        // shape.
        const float x = shape[i].x, y = shape[i].y;
        out[i].x = m->m0 * x + m->m1 * y + m->m2;
        out[i].y = m->m3 * x + m->m4 * y + m->m5;
    }
    return 0;
}

// Warps by looking backwards: m takes an output pixel to the place in the input it is read from,
// the opposite sense to affine_shape, where m moves the points themselves. Only m0, m1, m2 and m5
// are read; the second row is taken as (-m1, m0), so m must be a rotation with uniform scale, as
// get_rotamat builds.
long affine_image(FOTWorkImage* out, const FOTWorkImage* in, const FOTAffine* m)
{
    if (!usable(out) || !usable(in) || !m)
        return -1;
    int64_t c0, s1, tx, ty;
    // The matrix is turned into 16.16 fixed point, 1.0 becoming 65536, so the loop runs on
    // integers. A NaN or oversized entry is refused before any pixel is written.
    if (!truncTo(65536.0 * m->m0, &c0) || !truncTo(-65536.0 * m->m1, &s1) || !truncTo(65536.0 * m->m2, &tx) ||
        !truncTo(65536.0 * m->m5, &ty))
        return -1;
    const int64_t W = out->width, H = out->height;
    const int64_t sw = in->width, sh = in->height;
    const uint8_t* src = static_cast<const uint8_t*>(in->pixels);
    uint8_t* dst = static_cast<uint8_t*>(out->pixels);
    for (int64_t i = 0; i < H; ++i) {
        for (int64_t j = 0; j < W; ++j) {
            const int64_t X = tx + j * c0 - i * s1;
            const int64_t Y = ty + j * s1 + i * c0;
            const int64_t x0 = X >> 16, y0 = Y >> 16;
            // The blend reads the pixel to the right and the row below, so x0 and y0 must stop one
            // short of the last column and row. Positions outside that become black; under an
            // identity matrix with equal sizes the last row and column are therefore 0.
            if (X < 0 || Y < 0 || x0 > sw - 2 || y0 > sh - 2) {
                dst[i * W + j] = 0;
                continue;
            }
            // The weight of the nearer-to-origin pixel is reduced to 12 bits: a fraction of 0
            // gives 4096 and a fraction of one half (32768) gives 2048. Its neighbour gets the
            // rest up to 4096.
            const int64_t wx = (65536 - (X & 65535)) >> 4;
            const int64_t wy = (65536 - (Y & 65535)) >> 4;
            const uint8_t* p = src + y0 * sw + x0;
            const int64_t top = wx * p[0] + (4096 - wx) * p[1];
            const int64_t bottom = wx * p[sw] + (4096 - wx) * p[sw + 1];
            // Two weights that each sum to 4096 multiply to 2^24, which the shift removes, so the
            // result stays within 0..255.
            dst[i * W + j] = static_cast<uint8_t>((wy * top + (4096 - wy) * bottom) >> 24);
        }
    }
    return 0;
}

// Turns the top-left S x S square of the input, S being the output width, by a quarter turn (2 or
// 3) or a half turn (4). Other codes return 0 without touching out, so the caller must not expect
// a copy.
long rota_img(FOTWorkImage* out, const FOTWorkImage* in, int64_t code)
{
    if (code < 2 || code > 4)
        return 0;
    if (!usable(out) || !usable(in) || out == in)
        return -1;
    const int64_t S = out->width;
    // The square has to fit in both images. Output rows are S apart and input rows in->width
    // apart, so the input may be wider than the square.
    if (out->height < S || in->width < S || in->height < S)
        return -1;
    const uint8_t* src = static_cast<const uint8_t*>(in->pixels);
    uint8_t* dst = static_cast<uint8_t*>(out->pixels);
    const int64_t sp = in->width;
    for (int64_t y = 0; y < S; ++y) {
        for (int64_t x = 0; x < S; ++x) {
            int64_t u, v;
            // (u, v) is the input pixel that lands on (x, y). With S = 4 and code 2, output (0, 0)
            // reads input (0, 3) and output (3, 0) reads input (0, 0).
            if (code == 2) {
                u = y;
                v = S - 1 - x;
            } else if (code == 3) {
                u = S - 1 - y;
                v = x;
            } else {
                u = S - 1 - x;
                v = S - 1 - y;
            }
            dst[y * S + x] = src[v * sp + u];
        }
    }
    return 0;
}

// Applies to points the same lookup rota_img applies to pixels, so with the same code it carries
// points found in the turned image back to the input's frame. w and h are the size of the frame
// the points are in. An unlisted code returns 0 and leaves out unwritten.
long rota_shape(FOTPoint2f* out, const FOTPoint2f* shape, int64_t n, int64_t w, int64_t h, int64_t code)
{
    if (!out || !shape || n < 1)
        return 5;
    if (code < 2 || code > 4)
        return 0;
    // Points are continuous coordinates, so the mirror is w - x where the pixel lookup has S - 1 -
    // x. The locals in the loop let out be the same array as shape.
    const float fw = float(w), fh = float(h);
    for (int64_t i = 0; i < n; ++i) {
        const float x = shape[i].x, y = shape[i].y;
        if (code == 2)
            out[i] = FOTPoint2f{y, fw - x};
        else if (code == 3)
            out[i] = FOTPoint2f{fh - y, x};
        else
            out[i] = FOTPoint2f{fw - x, fh - y};
    }
    return 0;
}

// Weighted least-squares fit of a rotation, uniform scale and shift taking q onto p: p.x =
// out[0]*q.x - out[1]*q.y + out[2] and p.y = out[1]*q.x + out[0]*q.y + out[3]. The range
// first..last is inclusive, and entries with a zero mask are left out.
long GetAffine4Param_fot(const FOTPoint2f* p, const FOTPoint2f* q, const float* weights, const int64_t* mask,
                         float* out, int64_t first, int64_t last)
{
    if (!p || !q || !out || first < 0 || last < first)
        return -1;
    out[0] = out[1] = out[2] = out[3] = 0;
    // The sums use whole coordinates. With both weights and mask, or neither, 0.5 is added before
    // truncation, so 2.6 counts as 3; with just one of them 2.6 counts as 2.
    const bool rounded = (weights && mask) || (!weights && !mask);
    int64_t N = 0, Px = 0, Py = 0, Qx = 0, Qy = 0, G = 0, H = 0, F = 0;
    for (int64_t i = first; i <= last; ++i) {
        if (mask && mask[i] == 0)
            continue;
        int64_t w = 1;
        // Weights are truncated to integers as well: 2.0 counts double, while 0.9 becomes 0 and
        // drops the point.
        if (weights && !truncTo(weights[i], &w))
            return -1;
        const double off = rounded ? 0.5 : 0.0;
        int64_t px, py, qx, qy;
        if (!truncTo(double(p[i].x) + off, &px) || !truncTo(double(p[i].y) + off, &py) ||
            !truncTo(double(q[i].x) + off, &qx) || !truncTo(double(q[i].y) + off, &qy))
            return -1;
        // Coordinates and weights of a face stay far below these bounds; a
        // sum that could overflow is refused instead of wrapping.
        if (std::llabs(w) > (1 << 16) || std::llabs(px) > (1 << 20) || std::llabs(py) > (1 << 20) ||
            std::llabs(qx) > (1 << 20) || std::llabs(qy) > (1 << 20))
            return -1;
        // N is the total weight, P and Q the weighted coordinate sums, G the squared length of q,
        // H the dot products of p and q, and F their cross products. Together they are enough to
        // solve for the four parameters in closed form.
        N += w;
        Px += w * px;
        Py += w * py;
        Qx += w * qx;
        Qy += w * qy;
        G += w * (qx * qx + qy * qy);
        H += w * (px * qx + py * qy);
        F += w * (py * qx - px * qy);
    }
    // D measures the spread of q and is zero when its points coincide. That case returns 0 with
    // the four parameters still zero, so callers have to look at the scale, as get_rect does.
    const float D = float(N * G - Qx * Qx - Qy * Qy);
    if (static_cast<int64_t>(D) == 0)
        return 0;
    // For q = (0,0), (2,0) and p = (1,1), (5,1) with unit weights: N = 2, G = 4, H = 10, F = 2, D
    // = 4. This gives out = 2, 0, 1, 1, that is p = 2q + (1, 1).
    out[0] = float(N * H - Px * Qx - Py * Qy) / D;
    out[1] = float(N * F + Qy * Px - Py * Qx) / D;
    out[2] = float(F * Qy + G * Px - H * Qx) / D;
    out[3] = float(G * Py - H * Qy - F * Qx) / D;
    return 0;
}

// Finds where a w x h window of the q frame lies in the p frame: it fits q onto p, scales the size
// by the fitted scale and centres the result on the bounding box of the mapped corners. *out is
// written only on success.
long get_rect(const FOTPoint2f* p, const FOTPoint2f* q, int64_t n, int64_t w, int64_t h, FOTRect* out)
{
    if (!p || !q || !out || n < 4 || w < 0 || h < 0)
        return -1;
    float sim[4];
    float weights[39];
    int64_t mask[39];
    long rc;
    // These three layouts favour some landmarks with a double weight. Limiting the branch to them
    // also keeps n within the 39-entry arrays; larger sets take the unweighted path.
    if (n == 21 || n == 24 || n == 27) {
        int64_t first = 0, last = n - 1;
        for (int64_t i = 0; i < n; ++i) {
            mask[i] = 1;
            if (n == 21)
                weights[i] = i <= 4 ? 1.0f : 2.0f;
            else if (n == 24)
                weights[i] = i <= 7 ? 2.0f : 1.0f;
            else
                weights[i] = i <= 21 ? 1.0f : 2.0f;
        }
        // The first three of the 27 points take no part in the fit.
        if (n == 27)
            first = 3;
        rc = GetAffine4Param_fot(p, q, weights, mask, sim, first, last);
    } else {
        rc = GetAffine4Param_fot(p, q, nullptr, nullptr, sim, 0, n - 1);
    }
    if (rc != 0)
        return -1;
    const float A = sim[0], B = sim[1], Tx = sim[2], Ty = sim[3];
    const float scale = std::sqrt(A * A + B * B);
    // Stops a fit that returned zeros for coinciding points, and a NaN scale too, before the
    // division by scale.
    if (!(scale >= 0.00001f))
        return -1;
    const float inv = 1.0f / scale;
    // A size change within about 5% is treated as none, so the window keeps its size under small
    // fit noise. A scale of 1.03 gives inv = 0.97, hence f = 1 and width = w; a scale of 2 gives f
    // = 0.5 and width = 2w.
    const float f = (inv > 0.95f && inv < 1.05f) ? 1.0f : inv;
    int64_t width, height;
    if (!truncTo(double(w) / f, &width) || !truncTo(double(h) / f, &height))
        return -1;
    const float cx[4] = {0, 0, float(w), float(w)};
    const float cy[4] = {0, float(w), 0, float(w)};
    float minx = 100000, maxx = -100000, miny = 100000, maxy = -100000;
    for (int k = 0; k < 4; ++k) {
        const float x = A * cx[k] - B * cy[k] + Tx;
        const float y = B * cx[k] + A * cy[k] + Ty;
        minx = std::min(minx, x);
        maxx = std::max(maxx, x);
        miny = std::min(miny, y);
        maxy = std::max(maxy, y);
    }
    int64_t x, y;
    // Half of (min + max - size) is the corner that puts the window's centre on the box's centre:
    // a box from 40 to 140 with width 100 gives x = 40.
    if (!truncTo((double(minx) + maxx - double(width)) * 0.5, &x) ||
        !truncTo((double(miny) + maxy - double(height)) * 0.5, &y))
        return -1;
    *out = FOTRect{x, y, width, height};
    return 0;
}

// Pulls shape towards ref in place by fitting a separate line for each axis, ref.x = kx * x + ox
// and ref.y = ky * y + oy, with no rotation. Points of zero weight neither influence the fit nor
// are moved by it.
long affine_pnts_xy(FOTPoint2f* shape, const FOTPoint2f* ref, int64_t n, const int64_t* weights)
{
    if (!shape || !ref || !weights || n <= 3)
        return 1;
    float W = 0, Sxy = 0, Sxx = 0, Sx = 0, Rx = 0, Syy = 0, Syr = 0, Sy = 0, Ry = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (weights[i] == 0)
            continue;
        const float v = float(weights[i]);
        const float sx = shape[i].x, sy = shape[i].y, rx = ref[i].x, ry = ref[i].y;
        W += v;
        Sxy += v * sx * rx;
        Sxx += v * sx * sx;
        Sx += v * sx;
        Rx += v * rx;
        Syr += v * sy * ry;
        Syy += v * sy * sy;
        Sy += v * sy;
        Ry += v * ry;
    }
    // Without any total weight there is nothing to fit, and dividing by W for the offsets would
    // fail. The shape is still unchanged here.
    if (W == 0)
        return 1;
    // A set whose points share one x (or one y) has no line to fit on that
    // axis: the axis is left as it is. The spread is measured against its
    // own rounding so that a cancellation's remainder counts as none.
    const float dx = W * Sxx - Sx * Sx;
    const float dy = W * Syy - Sy * Sy;
    const bool fitX = std::isfinite(dx) && dx > 1e-5f * W * Sxx;
    const bool fitY = std::isfinite(dy) && dy > 1e-5f * W * Syy;
    const float kx = fitX ? (W * Sxy - Rx * Sx) / dx : 0.0f;
    const float ox = fitX ? (Rx - Sx * kx) / W : 0.0f;
    const float ky = fitY ? (W * Syr - Ry * Sy) / dy : 0.0f;
    const float oy = fitY ? (Ry - Sy * ky) / W : 0.0f;
    for (int64_t i = 0; i < n; ++i) {
        if (weights[i] == 0)
            continue;
        // The axes are decided independently. A fit that would stretch x by 5% or more, or y by
        // 15% or more, is not applied, and that axis keeps its coordinates.
        if (fitX && kx < 1.05f)
            shape[i].x = kx * shape[i].x + ox;
        if (fitY && ky < 1.15f)
            shape[i].y = ky * shape[i].y + oy;
    }
    // Extra step for the 35-point layout when points 30 and 33 of ref are more than 8 apart in y.
    // It applies regardless of weights and of whether the fits were used.
    if (n == 35 && ref[33].y - ref[30].y > 8) {
        const float d = ref[33].y - ref[30].y;
        // The quarter is cut to a whole number before halving, so the shift moves in steps of 0.5:
        // d = 11 gives 2 / 2 = 1, and d = 20 gives 5 / 2 = 2.5.
        const float down = std::trunc(d / 4) / 2;
        for (int64_t i : {22, 23, 24, 29, 30, 31})
            shape[i].y -= down;
    }
    return 0;
}

// Scores the shape with a linear model after removing its position and size, so moving or
// uniformly enlarging the face does not change the result beyond rounding. Rotation is not
// removed.
float predict_yaw(const FOTPoint2f* points, int64_t n)
{
    if (!points || n < 1)
        return 0;
    double mx = 0, my = 0;
    for (int64_t i = 0; i < n; ++i) {
        mx += points[i].x;
        my += points[i].y;
    }
    mx /= double(n);
    my /= double(n);
    double norm = 0;
    for (int64_t i = 0; i < n; ++i) {
        const double x = points[i].x - mx, y = points[i].y - my;
        norm += x * x + y * y;
    }
    norm = std::sqrt(norm);
    // Coinciding points give a zero norm and NaN input a NaN one; both return 0 instead of being
    // divided by.
    if (!(norm > 0) || !std::isfinite(norm))
        return 0;
    // The model uses at most the first 24 points, with an x and a y weight stored side by side for
    // each. The mean and norm above still cover the full set, so extra points affect the result
    // through them.
    const int64_t m = std::min<int64_t>(n, 24);
    double yaw = 0;
    for (int64_t i = 0; i < m; ++i) {
        yaw += fot_yaw_weights[2 * i] * ((points[i].x - mx) / norm);
        yaw += fot_yaw_weights[2 * i + 1] * ((points[i].y - my) / norm);
    }
    return float(yaw);
}

// Steadies landmarks between frames: a point that barely moved leans on its previous position, one
// that moved far takes the current one. a is the tolerance that scales the thresholds.
long avg2pnts(const FOTPoint2f* prev, const FOTPoint2f* cur, int64_t n, FOTPoint2f* out, int64_t /*orientation*/,
              int64_t /*flag*/, float a)
{
    if (!prev || !cur || !out || n <= 0)
        return 0;
    // Points the loop skips must already hold their current position, so everything is copied
    // first. out may be cur but not prev, whose values this copy would overwrite before they are
    // blended.
    if (out != cur)
        std::memmove(out, cur, sizeof(FOTPoint2f) * size_t(n));
    if (!(a > 0) || !std::isfinite(a))
        return 0;  // no tolerance: every point stays current
    int64_t smoothed;
    int64_t divisor = 1;
    float leave, blend, unit;
    // Only the first 7 of 39 or 3 of 35 points are smoothed; other layouts smooth the whole set.
    // The divisor shrinks the measured movement, so with 39 points the current position takes over
    // at a shift of about 6a, against a in the general case.
    if (n == 39) {
        smoothed = 7;
        divisor = 2;
        leave = 3 * a;
        blend = 2 * a;
        unit = a;
    } else if (n == 35) {
        smoothed = 3;
        divisor = 3;
        leave = 3 * a;
        blend = 2 * a;
        unit = a;
    } else {
        smoothed = n == 8 ? 8 : n;
        leave = a;
        blend = 2 * a / 3;
        unit = a / 3;
    }
    for (int64_t i = 0; i < smoothed && i < n; ++i) {
        const FOTPoint2f p = prev[i], c = cur[i];
        // Movement is cut to whole pixels per axis, so a shift of 0.9 counts as 0 and the previous
        // position is held.
        int64_t dxi = std::llabs(truncClamped(double(p.x) - c.x));
        int64_t dyi = std::llabs(truncClamped(double(p.y) - c.y));
        int64_t div = divisor;
        // In the 8-point layout these two points are given twice the tolerance of the others.
        if (n == 8 && (i == 5 || i == 7))
            div = 2;
        dxi /= div;
        dyi /= div;
        const float dx = float(dxi), dy = float(dyi);
        bool current = dx >= leave || dy >= leave;
        // The 35-point layout adds a limit on the straight-line distance, taken from the uncut
        // coordinates, so a long diagonal move is not smoothed.
        if (n == 35) {
            const float ex = p.x - c.x, ey = p.y - c.y;
            if (std::sqrt(ex * ex + ey * ey) > 10 * a)
                current = true;
        }
        if (current)
            continue;
        // The previous position's weight falls from 1 at no movement towards 0.6 at the blend
        // limit. In the general case with a = 3, unit is 1: moving from 10 to 11 gives weight 0.8
        // and a result of 10.2. Between blend and leave, as with a shift of 2, the plain average
        // is used.
        if (dx < blend && dy < blend) {
            const float wx = 1 - 0.2f * dx / unit;
            const float wy = 1 - 0.2f * dy / unit;
            out[i].x = wx * p.x + (1 - wx) * c.x;
            out[i].y = wy * p.y + (1 - wy) * c.y;
        } else {
            out[i].x = (p.x + c.x) / 2;
            out[i].y = (p.y + c.y) / 2;
        }
    }
    return 0;
}

// Gives the bounding box in whole pixels, cut towards zero. Width and height are differences of
// the extremes, not pixel counts: x from 2.7 to 9.9 gives x = 2 and width 7.
long get_shape_bound(const FOTPoint2f* shape, int64_t n, FOTRect* out)
{
    if (!shape || !out || n < 3)
        return 1;
    int64_t minx = truncClamped(shape[0].x), maxx = minx;
    int64_t miny = truncClamped(shape[0].y), maxy = miny;
    for (int64_t i = 1; i < n; ++i) {
        if (shape[i].x < float(minx)) minx = truncClamped(shape[i].x);
        if (shape[i].x > float(maxx)) maxx = truncClamped(shape[i].x);
        if (shape[i].y < float(miny)) miny = truncClamped(shape[i].y);
        if (shape[i].y > float(maxy)) maxy = truncClamped(shape[i].y);
    }
    *out = FOTRect{minx, miny, maxx - minx, maxy - miny};
    return 0;
}

// Treats a set with every point at (0, 0) as holding no points; one nonzero coordinate is enough
// for true.
bool check_pnts_in(const FOTPoint* points, int64_t n)
{
    if (!points)
        return false;
    for (int64_t i = 0; i < n; ++i)
        if (points[i].x != 0 || points[i].y != 0)
            return true;
    return false;
}

// Keeps the inner lips from crossing: y grows downwards, so an upper point with a larger y than
// its lower partner lies below it. The lower point is then moved onto the upper one in both x and
// y, closing the mouth there.
long check_mouth_pnt(FOTPoint2f* shape, int64_t n)
{
    if (!shape)
        return 0;
    static const int pairs27[][2] = {{21, 26}, {22, 25}, {23, 24}};
    static const int pairs35[][2] = {{29, 34}, {30, 33}, {31, 32}};
    static const int pairs37[][2] = {{30, 36}, {31, 35}, {32, 34}};
    static const int pairs39[][2] = {{33, 37}, {34, 36}};
    const int(*pairs)[2] = nullptr;
    int count = 0;
    // The pairs are {upper, lower} indices of one layout. Other counts are left alone, and no
    // index may reach n.
    switch (n) {
    case 27: pairs = pairs27; count = 3; break;
    case 35: pairs = pairs35; count = 3; break;
    case 37: pairs = pairs37; count = 3; break;
    case 39: pairs = pairs39; count = 2; break;
    default: return 0;
    }
    for (int k = 0; k < count; ++k) {
        const int up = pairs[k][0], low = pairs[k][1];
        if (shape[up].y > shape[low].y)
            shape[low] = shape[up];
    }
    return 0;
}

// Holds points inside an inclusive range. The upper limit is applied last, so if a minimum exceeds
// its maximum the maximum wins.
long bound_output(FOTPoint* points, int64_t n, int64_t xmin, int64_t ymin, int64_t xmax, int64_t ymax)
{
    if (!points || n <= 0)
        return 1;
    for (int64_t i = 0; i < n; ++i) {
        points[i].x = std::min(std::max(points[i].x, xmin), xmax);
        points[i].y = std::min(std::max(points[i].y, ymin), ymax);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Utilities

long ResizeImageBili(FOTWorkImage* out, const FOTWorkImage* in)
{
    // Bilinear resize of float images, sampling at j * fx without a half-pixel shift, so output
    // (0, 0) is exactly input (0, 0).
    if (!usable(out) || !usable(in))
        return -1;
    const int64_t dw = out->width, dh = out->height, sw = in->width, sh = in->height;
    // An empty output is finished already and counts as success; returning here also avoids
    // dividing by its size. An empty input is an error because there is nothing to sample.
    if (dw == 0 || dh == 0)
        return 0;
    if (sw == 0 || sh == 0)
        return -1;
    const float* src = static_cast<const float*>(in->pixels);
    float* dst = static_cast<float*>(out->pixels);
    const float fx = float(sw) / float(dw), fy = float(sh) / float(dh);
    for (int64_t i = 0; i < dh; ++i) {
        const float y = float(i) * fy;
        int64_t y0 = std::min<int64_t>(int64_t(y), sh - 1);
        // Past the last source row or column both neighbours become the same pixel. Going from 4
        // to 8 columns, j = 3 samples 1.5 and averages columns 1 and 2, while j = 7 samples 3.5
        // and yields column 3.
        const int64_t y1 = std::min<int64_t>(y0 + 1, sh - 1);
        const float wy = y - float(y0);
        for (int64_t j = 0; j < dw; ++j) {
            const float x = float(j) * fx;
            const int64_t x0 = std::min<int64_t>(int64_t(x), sw - 1);
            const int64_t x1 = std::min<int64_t>(x0 + 1, sw - 1);
            const float wx = x - float(x0);
            const float top = src[y0 * sw + x0] * (1 - wx) + src[y0 * sw + x1] * wx;
            const float bottom = src[y1 * sw + x0] * (1 - wx) + src[y1 * sw + x1] * wx;
            dst[i * dw + j] = top * (1 - wy) + bottom * wy;
        }
    }
    return 0;
}

// Nearest-pixel resize of byte images, without blending. Going from 2 to 4 columns, j = 3 computes
// index 2, which is held at 1.
long ResizeImageChar(FOTWorkImage* out, const FOTWorkImage* in)
{
    if (!usable(out) || !usable(in))
        return -1;
    const int64_t dw = out->width, dh = out->height, sw = in->width, sh = in->height;
    if (dw == 0 || dh == 0)
        return 0;
    if (sw == 0 || sh == 0)
        return -1;
    const uint8_t* src = static_cast<const uint8_t*>(in->pixels);
    uint8_t* dst = static_cast<uint8_t*>(out->pixels);
    const float fx = float(sw) / float(dw), fy = float(sh) / float(dh);
    for (int64_t i = 0; i < dh; ++i) {
        // Enlarging rounds the last index up past the source: it is held at
        // the last row (and column).
        const int64_t v = std::min<int64_t>(int64_t(std::floor(fy * float(i) + 0.5f)), sh - 1);
        for (int64_t j = 0; j < dw; ++j) {
            const int64_t u = std::min<int64_t>(int64_t(std::floor(fx * float(j) + 0.5f)), sw - 1);
            dst[i * dw + j] = src[v * sw + u];
        }
    }
    return 0;
}

// Weighted sum along rows, or along columns when vertical is nonzero, divided by the kernel's
// total. The kernel is applied in its stored order, not reversed, and out must be a different
// image because it is cleared before in is read.
long Filter1D(FOTWorkImage* out, const FOTWorkImage* in, const int64_t* kernel, int64_t length, int64_t vertical)
{
    if (!kernel || length < 0 || !usable(out) || !usable(in) || out == in || out->width != in->width ||
        out->height != in->height)
        return -1;
    const int64_t W = in->width, H = in->height;
    uint8_t* dst = static_cast<uint8_t*>(out->pixels);
    const uint8_t* src = static_cast<const uint8_t*>(in->pixels);
    // Pixels too near an end for the full kernel are not computed and keep this zero. The clearing
    // also happens when the kernel is then refused for a zero sum.
    std::memset(dst, 0, size_t(W * H));
    int64_t sum = 0;
    for (int64_t t = 0; t < length; ++t)
        sum += kernel[t];
    if (sum == 0 || length == 0)
        return -1;  // nothing to divide by
    const int64_t r = (length - 1) / 2;
    // One loop serves both directions: step moves along the filtered line and lineStep moves to
    // the next line.
    const int64_t lines = vertical ? W : H;
    const int64_t len = vertical ? H : W;
    const int64_t step = vertical ? W : 1;
    const int64_t lineStep = vertical ? 1 : W;
    for (int64_t l = 0; l < lines; ++l) {
        const uint8_t* s = src + l * lineStep;
        uint8_t* d = dst + l * lineStep;
        // The kernel must fit entirely on the line. With length 3 and 10 pixels, pos runs from 1
        // to 8; a kernel longer than the line computes nothing.
        for (int64_t pos = r; pos - r + length - 1 < len; ++pos) {
            int64_t acc = 0;
            for (int64_t t = 0; t < length; ++t)
                acc += kernel[t] * s[(pos - r + t) * step];
            // Negative kernel entries can push the quotient outside the byte range, so it is held
            // to 0..255 before the cast.
            const int64_t v = acc / sum;
            d[pos * step] = static_cast<uint8_t>(std::min<int64_t>(255, std::max<int64_t>(0, v)));
        }
    }
    return 0;
}

// Blurs with one kernel along rows and then along columns, which equals a two-dimensional filter
// apart from rounding. The zero margin Filter1D leaves at line ends appears on both axes.
long GaussBlur(FOTWorkImage* out, const FOTWorkImage* in, const int64_t* kernel, int64_t length)
{
    if (!kernel || length < 0) {
        std::printf("The input filter is wrong, please check it!\n");
        return -1;
    }
    if (!in || in->width <= 0 || in->height <= 0 || !in->pixels) {
        std::printf("The input image is wrong, please check it!\n");
        return -1;
    }
    if (!out || out->width <= 0 || !out->pixels || out->width != in->width || out->height != in->height) {
        std::printf("The output image is wrong, please check it!\n");
        return -1;
    }
    // Filter1D cannot work in place, so the row pass goes to a temporary image. Since in is no
    // longer needed by the column pass, out may be the same image as in. The temporary is released
    // whether or not the passes succeed.
    FOTWorkImage* tmp = CreateImage(nullptr, in->width, in->height, FOT_PIX_U8);
    if (!tmp)
        return -1;
    long rc = Filter1D(tmp, in, kernel, length, 0);
    if (rc == 0)
        rc = Filter1D(out, tmp, kernel, length, 1);
    ReleaseImage(nullptr, tmp);
    return rc;
}

// Codes 1 and 2 write the 3 x 3 mean or median of second into first. Code 3 uses first as scratch
// and leaves its result in second, so the caller must know which image to read. Other codes change
// nothing and return 0.
long smooth_img(FOTWorkImage* first, FOTWorkImage* second, int64_t code)
{
    if (!usable(first) || !usable(second) || first == second || first->width != second->width ||
        first->height != second->height)
        return 7;
    const int64_t W = first->width, H = first->height;
    uint8_t* a = static_cast<uint8_t*>(first->pixels);
    const uint8_t* b = static_cast<const uint8_t*>(second->pixels);
    if (code == 1 || code == 2) {
        // Border pixels lack a full neighbourhood and are skipped, so first keeps whatever it held
        // there.
        for (int64_t y = 1; y + 1 < H; ++y) {
            for (int64_t x = 1; x + 1 < W; ++x) {
                uint8_t v[9];
                int k = 0;
                int sum = 0;
                for (int64_t dy = -1; dy <= 1; ++dy)
                    for (int64_t dx = -1; dx <= 1; ++dx) {
                        v[k] = b[(y + dy) * W + x + dx];
                        sum += v[k++];
                    }
                if (code == 1) {
                    a[y * W + x] = static_cast<uint8_t>(sum / 9);
                } else {
                    // Only the fifth smallest of nine values is needed, so a partial ordering is
                    // enough.
                    std::nth_element(v, v + 4, v + 9);
                    a[y * W + x] = v[4];
                }
            }
        }
    } else if (code == 3) {
        // The entries sum to 10: neighbours 0 and 0 around 100 give 80. The second pass writes
        // back over the source, which is allowed because the first has finished reading it.
        static const int64_t k[3] = {1, 8, 1};
        Filter1D(first, second, k, 3, 0);
        Filter1D(second, first, k, 3, 1);
    }
    return 0;
}

// Copies a window whose corner is window.x, window.y and whose size is that of out. Parts lying
// outside the input are filled with 0, so the corner may be negative.
long ClipImageROI(FOTWorkImage* out, const FOTWorkImage* in, FOTRect window)
{
    if (!usable(out) || !usable(in)) {
        std::printf("Images are not correct when clipping...\n");
        return -1;
    }
    const int64_t W = out->width, H = out->height, sw = in->width, sh = in->height;
    const uint8_t* src = static_cast<const uint8_t*>(in->pixels);
    uint8_t* dst = static_cast<uint8_t*>(out->pixels);
    for (int64_t i = 0; i < H; ++i) {
        for (int64_t j = 0; j < W; ++j) {
            const int64_t u = window.x + j, v = window.y + i;
            dst[i * W + j] = (u >= 0 && v >= 0 && u < sw && v < sh) ? src[v * sw + u] : 0;
        }
    }
    return 0;
}

// Converts the top-left part of a BGR frame, as large as out, to gray. Frame rows are pitch bytes
// apart, so padding at row ends is skipped.
long bgr2gray(FOTWorkImage* out, const FOTImage* frame)
{
    if (!usable(out) || !frame || !frame->plane)
        return -1;
    if (frame->format != IMG_FMT_BGR24)
        return -2;
    const int64_t W = out->width, H = out->height;
    if (frame->width < W || frame->height < H || frame->pitch < 3 * frame->width)
        return -1;
    uint8_t* dst = static_cast<uint8_t*>(out->pixels);
    for (int64_t i = 0; i < H; ++i) {
        const uint8_t* row = frame->plane + i * frame->pitch;
        for (int64_t j = 0; j < W; ++j) {
            const uint8_t* p = row + 3 * j;
            // Integer form of the usual 0.299 R, 0.587 G, 0.114 B luma, with blue stored first.
            // The factors sum to 1024, so white (255, 255, 255) stays 255 after the shift.
            dst[i * W + j] = static_cast<uint8_t>((306 * p[2] + 601 * p[1] + 117 * p[0]) >> 10);
        }
    }
    return 0;
}

// Gives the centroid, with mean taking two floats (x, then y), and the extent of the set on each
// axis. At least four points are required.
long get_pnts_ratio(const FOTPoint2f* shape, int64_t n, float* mean, float* width, float* height)
{
    if (!shape || !mean || !width || !height || n <= 3)
        return -1;
    double sx = 0, sy = 0;
    float minx = shape[0].x, maxx = shape[0].x, miny = shape[0].y, maxy = shape[0].y;
    for (int64_t i = 0; i < n; ++i) {
        sx += shape[i].x;
        sy += shape[i].y;
        minx = std::min(minx, shape[i].x);
        maxx = std::max(maxx, shape[i].x);
        miny = std::min(miny, shape[i].y);
        maxy = std::max(maxy, shape[i].y);
    }
    mean[0] = float(sx / double(n));
    mean[1] = float(sy / double(n));
    *width = maxx - minx;
    *height = maxy - miny;
    return 0;
}

// Zeroes a band along the segment in a grid of int64_t values. It steps one pixel at a time along
// the longer axis, so the line has no gaps whatever its slope.
long set_line(FOTWorkImage* image, FOTPoint2f from, FOTPoint2f to)
{
    if (!usable(image))
        return 1;
    const int64_t W = image->width, H = image->height;
    int64_t* px = static_cast<int64_t*>(image->pixels);
    const double dx = double(to.x) - from.x, dy = double(to.y) - from.y;
    // An infinite or NaN end point makes a difference non-finite. Longer spans than 2^24 are
    // refused as well, which bounds the number of steps.
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) > kIntLimit / 65536 ||
        std::fabs(dy) > kIntLimit / 65536)
        return 1;
    const bool alongX = std::fabs(dx) >= std::fabs(dy);
    const double length = alongX ? std::fabs(dx) : std::fabs(dy);
    const int64_t steps = static_cast<int64_t>(length);
    // 16.16 position of the cross coordinate and its step per pixel along.
    const int64_t cross0 = static_cast<int64_t>((alongX ? double(from.y) : double(from.x)) * 65536.0);
    // A zero-length segment would divide by zero; it gets a step of 0 and one stamp. From (10, 20)
    // to (20, 25) the step is 32768, so at s = 3 column 13 has c = 21 and rows 19 to 25 are
    // zeroed.
    const int64_t crossStep = length > 0 ? static_cast<int64_t>((alongX ? dy : dx) / length * 65536.0) : 0;
    const int64_t along0 = static_cast<int64_t>(alongX ? from.x : from.y);
    const int64_t dir = (alongX ? dx : dy) >= 0 ? 1 : -1;
    const int64_t alongSize = alongX ? W : H;
    const int64_t crossSize = alongX ? H : W;
    for (int64_t s = 0; s <= steps; ++s) {
        const int64_t a = along0 + dir * s;
        const int64_t c = (cross0 + s * crossStep) >> 16;
        // Steps beyond the grid, or with the line close to an edge across its direction, are
        // skipped rather than ending the loop, since a later step may come back inside.
        if (a < 0 || a >= alongSize || c < 7 || c > crossSize - 7)
            continue;
        for (int64_t o = -2; o <= 4; ++o) {
            const int64_t cc = c + o;
            if (cc < 0 || cc >= crossSize)
                continue;
            if (alongX)
                px[cc * W + a] = 0;
            else
                px[a * W + cc] = 0;
        }
    }
    return 0;
}

// Blanks the outline of a quad, whose corners must follow one another around the shape; otherwise
// the lines would cross it. An edge set_line refuses is skipped and the others are still drawn.
long zero2edge(FOTWorkImage* image, const FOTPoint2f* quad)
{
    if (!usable(image) || !quad)
        return 1;
    for (int k = 0; k < 4; ++k)
        set_line(image, quad[k], quad[(k + 1) % 4]);
    return 0;
}

// Maps a rectangle given as left, top, right, bottom through m and stores its corners in an order
// based on where they end up, not on where they started.
long affine_bound(const int64_t* rect, const FOTAffine* m, FOTPoint2f* quad)
{
    if (!rect || !m || !quad)
        return 1;
    const float xs[4] = {float(rect[0]), float(rect[2]), float(rect[2]), float(rect[0])};
    const float ys[4] = {float(rect[1]), float(rect[1]), float(rect[3]), float(rect[3])};
    FOTPoint2f c[4];
    for (int k = 0; k < 4; ++k) {
        c[k].x = m->m0 * xs[k] + m->m1 * ys[k] + m->m2;
        c[k].y = m->m3 * xs[k] + m->m4 * ys[k] + m->m5;
    }
    bool used[4] = {false, false, false, false};
    // Picks, among the corners not used yet, the one with the largest (or
    // smallest) coordinate, the search starting from -1000 (or 1000); the
    // first unused corner when none passes that start.
    auto pick = [&](bool byX, bool largest) {
        int best = -1;
        float bestV = largest ? -1000.0f : 1000.0f;
        for (int k = 0; k < 4; ++k) {
            if (used[k])
                continue;
            const float v = byX ? c[k].x : c[k].y;
            if (largest ? v > bestV : v < bestV) {
                bestV = v;
                best = k;
            }
        }
        if (best < 0)
            for (int k = 0; k < 4 && best < 0; ++k)
                if (!used[k])
                    best = k;
        used[best] = true;
        return best;
    };
    // The order of the picks matters, as each removes a corner from the next: the rightmost, the
    // lowest on screen of the rest, then the remaining two by x. Ties keep the lower index. For an
    // unrotated square this gives top-left, top-right, bottom-right, bottom-left.
    const int second = pick(true, true);
    const int third = pick(false, true);
    const int first = pick(true, false);
    const int fourth = pick(true, false);
    quad[0] = c[first];
    quad[1] = c[second];
    quad[2] = c[third];
    quad[3] = c[fourth];
    return 0;
}

// Zeroes values above 40 from the given row to the end of the image, leaving lower ones as they
// are.
long smooth_grad_y(FOTWorkImage* image, int64_t row)
{
    if (!usable(image) || row < 0 || row >= image->height)
        return 1;
    int64_t* v = static_cast<int64_t*>(image->pixels);
    for (int64_t i = row * image->width; i < image->width * image->height; ++i)
        if (v[i] > 40)
            v[i] = 0;
    return 0;
}

// Zeroes values above 25 in columns x0 up to but not including x1, over the full height. x1 must
// itself be a valid column, and x0 >= x1 changes nothing while still returning 0.
long smooth_grad_x(FOTWorkImage* image, int64_t x0, int64_t x1)
{
    if (!usable(image) || x0 < 0 || x1 < 0 || x0 >= image->width || x1 >= image->width)
        return 1;
    int64_t* v = static_cast<int64_t*>(image->pixels);
    for (int64_t i = 0; i < image->height; ++i)
        for (int64_t j = x0; j < x1; ++j)
            if (v[i * image->width + j] > 25)
                v[i * image->width + j] = 0;
    return 0;
}

// The same cut restricted to a block, with x1 and y1 both excluded.
long smooth_grad_xy(FOTWorkImage* image, int64_t x0, int64_t x1, int64_t y0, int64_t y1)
{
    if (!usable(image) || x0 < 0 || x1 < 0 || x0 >= image->width || x1 >= image->width || y0 < 0 || y1 < 0 ||
        y0 >= image->height || y1 >= image->height)
        return 1;
    int64_t* v = static_cast<int64_t*>(image->pixels);
    for (int64_t i = y0; i < y1; ++i)
        for (int64_t j = x0; j < x1; ++j)
            if (v[i * image->width + j] > 25)
                v[i * image->width + j] = 0;
    return 0;
}

// Predicts k points as weighted sums of the m input coordinates, with no constant term. out must
// not overlap in, because the inputs are read again for each output point.
long predict_cheek(const FOTPoint2f* in, int64_t m, const float* weights, FOTPoint2f* out, int64_t k)
{
    if (!in || !weights || !out || m <= 0 || k <= 0)
        return 1;
    for (int64_t o = 0; o < k; ++o) {
        // An output point owns 4m weights: 2m for its x, then 2m for its y, each as pairs for
        // input x and y. With m = 5, point 1 starts at weight 20 and its y part at 30.
        const float* wx = weights + 4 * m * o;
        const float* wy = wx + 2 * m;
        float x = 0, y = 0;
        for (int64_t i = 0; i < m; ++i) {
            x += in[i].x * wx[2 * i] + in[i].y * wx[2 * i + 1];
            y += in[i].x * wy[2 * i] + in[i].y * wy[2 * i + 1];
        }
        out[o] = FOTPoint2f{x, y};
    }
    return 0;
}

// Reduces a 34-point layout to 24 points, or copies 24 points as they are. Other codes leave out
// unwritten and return 0.
long change_pnts(FOTIntPoint* out, const FOTIntPoint* in, int64_t code)
{
    if (!out || !in)
        return 1;
    if (code == 24) {
        std::memmove(out, in, sizeof(FOTIntPoint) * 24);
    } else if (code == 34) {
        // Collecting in a temporary lets out be the same array as in. Taken are the even points
        // 0..16, then 17..25, 27..29 and 31..33, so in must hold 34 points.
        FOTIntPoint tmp[24];
        for (int i = 0; i < 9; ++i)
            tmp[i] = in[2 * i];
        for (int i = 0; i < 9; ++i)
            tmp[9 + i] = in[17 + i];
        for (int i = 0; i < 3; ++i)
            tmp[18 + i] = in[27 + i];
        for (int i = 0; i < 3; ++i)
            tmp[21 + i] = in[31 + i];
        std::memcpy(out, tmp, sizeof(tmp));
    }
    return 0;
}

// Expands five landmarks to 39 by fitting the five-point mean shape onto them and placing the
// 39-point mean shape with the same transform. The array must have room for 39 points, and its
// first five are replaced too.
long change_large(FOTPoint* points)
{
    if (!points)
        return 1;
    FOTPoint2f p[5], q[5];
    float w[5];
    int64_t mask[5];
    // The inputs are copied out before the array is overwritten below. Passing both weights and
    // mask, all 1, selects the rounding form of the fit.
    for (int i = 0; i < 5; ++i) {
        p[i] = FOTPoint2f{float(points[i].x), float(points[i].y)};
        q[i] = FOTPoint2f{fot_mean_shape5[2 * i], fot_mean_shape5[2 * i + 1]};
        w[i] = 1;
        mask[i] = 1;
    }
    float sim[4];
    // If the fit is refused, for example for coordinates beyond its bounds, the caller's points
    // are still as they were.
    if (GetAffine4Param_fot(p, q, w, mask, sim, 0, 4) != 0)
        return 1;
    for (int i = 0; i < 39; ++i) {
        const float x = fot_mean_shape39[2 * i], y = fot_mean_shape39[2 * i + 1];
        points[i].x = truncClamped(sim[0] * x - sim[1] * y + sim[2]);
        points[i].y = truncClamped(sim[1] * x + sim[0] * y + sim[3]);
    }
    return 0;
}

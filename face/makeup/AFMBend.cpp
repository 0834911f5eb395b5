/*
 * Warps a template mask onto a face through two canonical frames in which both chords start at the
 * origin, lie on the x axis and have the template chord's length. Curves through the three key
 * points are sampled per column there, and their difference is the bend. The template's border is
 * sent forward to find the output rectangle, then each output pixel is sent backward and sampled
 * bilinearly. For a strongly shrinking warp the face points are first enlarged by k, and the
 * result is averaged back down. Errors after the first allocation travel in rc to one release
 * block at the end.
 */
#include "face/makeup/AFMBend.h"

#include <algorithm>
#include <cmath>

#include "face/makeup/AFMCurve.h"
#include "face/makeup/AFMMath.h"
#include "face/makeup/AFMMem.h"

namespace {

// Bound of 2^28 on coordinates, which keeps the later conversions to 32-bit integers in range.
constexpr double kFar = double(1 << 28);

// A chord frame: positions relative to its origin, turned so the chord lies
// on the positive x axis, scaled by `scale`.
struct ChordFrame
{
    // (c, s) is the unit vector along the chord, so the two methods are exact inverses apart from
    // floating-point rounding; scale must not be zero.
    double ox, oy, c, s, scale;
    void toCanonical(double x, double y, double& u, double& v) const
    {
        const double dx = x - ox, dy = y - oy;
        u = scale * (c * dx + s * dy);
        v = scale * (-s * dx + c * dy);
    }
    void fromCanonical(double u, double v, double& x, double& y) const
    {
        x = ox + (c * u - s * v) / scale;
        y = oy + (s * u + c * v) / scale;
    }
};

// The canonical key point, rotated in single precision and rounded (+ 0.5,
// truncation) as the curves are fitted through whole pixels.
__tag_point canonicalPoint(const __tag_point& p, const __tag_point& o, float c, float s, float scale)
{
    const float dx = float(p.x - o.x), dy = float(p.y - o.y);
    const float u = scale * (c * dx + s * dy), v = scale * (-s * dx + c * dy);
    // 3.6 becomes 4, but -3.6 becomes -3, since truncation goes towards zero.
    return {static_cast<int32_t>(std::trunc(double(u) + 0.5)), static_cast<int32_t>(std::trunc(double(v) + 0.5))};
}

// The ordinates of a curve (x 256) at x = 0..X by linear interpolation
// between its consecutive points.
void chordTable(const AFMCurve& curve, int64_t X, int64_t* t)
{
    for (int64_t i = 0; i + 1 < curve.count; ++i) {
        const __tag_point a = curve.points[i], b = curve.points[i + 1];
        if (a.x < 0 || a.x > X || b.x < 0 || b.x > X)
            continue;
        if (a.x == b.x) {
            // A vertical step has no slope, so the column takes the mean of both ends: (a.y + b.y)
            // / 2 * 256.
            t[a.x] = (int64_t(a.y) + b.y) * 128;
            continue;
        }
        // Slope per column in 1/256 pixel. From (0, 0) to (4, 2) it is 2 * 256 / 4 = 128, so
        // column 2 holds 256, one whole pixel. A column shared by two segments keeps the value of
        // the later one.
        const int64_t slope = (int64_t(b.y) - a.y) * 256 / (int64_t(b.x) - a.x);
        const int64_t lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
        for (int64_t x = lo; x <= hi; ++x)
            t[x] = int64_t(a.y) * 256 + (x - a.x) * slope;
    }
}

// The bend (in pixels) at canonical x: interpolated between table entries,
// none at or beyond the last entry, odd about x = 0.
double bendAt(const int64_t* bend, int64_t X, double x)
{
    if (x < 0)
        return -bendAt(bend, X, -x);
    // The negated test also sends a NaN to 0. Past it i is at most X - 1, so bend[i + 1] stays
    // within the X + 1 entries.
    if (!(x < double(X)))
        return 0;
    const int64_t i = static_cast<int64_t>(x);
    const double f = x - double(i);
    return (double(bend[i]) * (1 - f) + double(bend[i + 1]) * f) / 256.0;
}

struct Tables
{
    int64_t* tpl = nullptr;
    int64_t* face = nullptr;
    void release(void* mem)
    {
        MMemFree(mem, tpl);
        MMemFree(mem, face);
    }
};

} // namespace

int64_t afmBendWorkScale(float lt, float lf)
{
    // The ratio is cut to a whole number: 500 onto 200 gives 2, 180 onto 50 gives 3, and exactly 2
    // still gives 1.
    const float s = lt / lf;
    return s > 2 ? static_cast<int64_t>(s) : 1;
}

int64_t afmDeformMskByThreePts_BSplin(void* mem, const AFMAreaMask* tpl, const __tag_point* tplPts,
                                      const __tag_point* facePts, AFMAreaMask* out, int64_t fill, AFMRect* outRect)
{
    if (tpl == nullptr || tpl->data == nullptr || tplPts == nullptr || facePts == nullptr || out == nullptr ||
        outRect == nullptr)
        return -2;
    // Different x at the chord ends also guarantees that both lengths are above zero before they
    // are divided by.
    if (tplPts[0].x == tplPts[2].x || facePts[0].x == facePts[2].x)
        return -2;
    const AFMRect& tr = tpl->rect;
    if (tr.right <= tr.left || tr.bottom <= tr.top)
        return -2;
    const float tdx = float(tplPts[2].x - tplPts[0].x), tdy = float(tplPts[2].y - tplPts[0].y);
    const float lt = afmFSQRT(tdx * tdx + tdy * tdy);
    __tag_point Q[3];
    for (int i = 0; i < 3; ++i)
        Q[i] = facePts[i];
    float fdx = float(Q[2].x - Q[0].x), fdy = float(Q[2].y - Q[0].y);
    const float lf = afmFSQRT(fdx * fdx + fdy * fdy);
    const int64_t k = afmBendWorkScale(lt, lf);
    float s = lt / lf;
    if (k > 1) {
        // The enlarged points are stored in 32 bits again, so they are checked in double first.
        if (std::fabs(double(Q[0].x) * double(k)) > kFar || std::fabs(double(Q[2].x) * double(k)) > kFar ||
            std::fabs(double(Q[1].x) * double(k)) > kFar || std::fabs(double(Q[0].y) * double(k)) > kFar ||
            std::fabs(double(Q[1].y) * double(k)) > kFar || std::fabs(double(Q[2].y) * double(k)) > kFar)
            return -2;
        for (auto& q : Q)
            q = {int32_t(q.x * k), int32_t(q.y * k)};
        // s now counts template pixels per enlarged face pixel. Chords of 500 and 200 give k = 2,
        // an enlarged chord of 400 and s = 1.25.
        s /= float(k);
        fdx = float(Q[2].x - Q[0].x);
        fdy = float(Q[2].y - Q[0].y);
    }
    const float lfk = afmFSQRT(fdx * fdx + fdy * fdy);
    const float ct = tdx / lt, st = tdy / lt, cf = fdx / lfk, sf = fdy / lfk;
    __tag_point tc[3], fc[3];
    // The template keeps scale 1 and the face gets s, so both chords end near (lt, 0) and the
    // curves can be compared at the same x.
    for (int i = 0; i < 3; ++i) {
        tc[i] = canonicalPoint(tplPts[i], tplPts[0], ct, st, 1.0f);
        fc[i] = canonicalPoint(Q[i], Q[0], cf, sf, s);
    }
    // The face's middle point stays in the middle three quarters.
    const int32_t lo = fc[0].x + (fc[2].x - fc[0].x) / 8, hi = fc[2].x + (fc[0].x - fc[2].x) / 8;
    // On a canonical chord of 80 the middle point is held within x = 10..70. The min and max give
    // std::clamp the ordered bounds it requires.
    fc[1].x = std::clamp(fc[1].x, std::min(lo, hi), std::max(lo, hi));

    AFMCurve tCurve{nullptr, 0}, fCurve{nullptr, 0};
    Tables tab;
    AFMAreaMask work{nullptr, 0, {0, 0, 0, 0}};
    int64_t rc = CreateBSpline(mem, tc, 3, &tCurve, 1);
    if (rc == 0)
        rc = CreateBSpline(mem, fc, 3, &fCurve, 1);
    int64_t X = 0;
    if (rc == 0) {
        // The table length follows the template curve; chordTable skips face segments that reach
        // beyond it.
        for (int64_t i = 0; i < tCurve.count; ++i)
            X = std::max<int64_t>(X, tCurve.points[i].x);
        tab.tpl = static_cast<int64_t*>(MMemAlloc(mem, uint64_t(X + 1) * sizeof(int64_t)));
        tab.face = static_cast<int64_t*>(MMemAlloc(mem, uint64_t(X + 1) * sizeof(int64_t)));
        if (tab.tpl == nullptr || tab.face == nullptr)
            rc = -201;
    }
    if (rc == 0) {
        // Columns that no segment covers keep this zero.
        MMemSet(tab.tpl, 0, uint64_t(X + 1) * sizeof(int64_t));
        MMemSet(tab.face, 0, uint64_t(X + 1) * sizeof(int64_t));
        chordTable(tCurve, X, tab.tpl);
        chordTable(fCurve, X, tab.face);
        for (int64_t x = 0; x <= X; ++x)
            tab.tpl[x] -= tab.face[x]; // the bend, template minus face
    }
    const int64_t* bend = tab.tpl;
    const ChordFrame tFrame{double(tplPts[0].x), double(tplPts[0].y), double(ct), double(st), 1.0};
    const ChordFrame fFrame{double(Q[0].x), double(Q[0].y), double(cf), double(sf), double(s)};

    // Footprint of the template's border in the working face frame.
    AFMRect wr{0, 0, 0, 0};
    if (rc == 0) {
        int64_t minX = 268435455, minY = 268435455, maxX = -1, maxY = -1;
        auto add = [&](int64_t x, int64_t y) {
            double u, v, fx, fy;
            tFrame.toCanonical(double(x), double(y), u, v);
            // Template to face subtracts the bend, and the sampling loop below adds it. The two
            // signs must stay opposite: a point on the template's curve then lands on the face's
            // curve.
            v -= bendAt(bend, X, u);
            fFrame.fromCanonical(u, v, fx, fy);
            const int64_t px = static_cast<int64_t>(std::floor(std::clamp(fx, -kFar, kFar) + 0.5));
            const int64_t py = static_cast<int64_t>(std::floor(std::clamp(fy, -kFar, kFar) + 0.5));
            minX = std::min(minX, px);
            minY = std::min(minY, py);
            maxX = std::max(maxX, px);
            maxY = std::max(maxY, py);
        };
        // Only border pixels are sent through; right and bottom are exclusive, hence the - 1.
        for (int64_t x = tr.left; x < tr.right; ++x) {
            add(x, tr.top);
            add(x, int64_t(tr.bottom) - 1);
        }
        for (int64_t y = tr.top; y < tr.bottom; ++y) {
            add(tr.left, y);
            add(int64_t(tr.right) - 1, y);
        }
        // Left and top are cut at 0, while right and bottom are not limited to the frame, whose
        // size is not known here.
        wr = AFMRect{int32_t(std::max<int64_t>(0, minX)), int32_t(std::max<int64_t>(0, minY)), int32_t(maxX + 1),
                     int32_t(maxY + 1)};
        if (wr.right <= wr.left || wr.bottom <= wr.top)
            rc = -2;
    }
    if (rc == 0)
        rc = afmAreaMaskCreate(mem, &work, &wr);
    if (rc == 0) {
        afmAreaMaskSet(&work, static_cast<uint8_t>(fill));
        for (int64_t y = wr.top; y < wr.bottom; ++y) {
            uint8_t* row = work.data + (y - wr.top) * work.pitch;
            for (int64_t x = wr.left; x < wr.right; ++x) {
                double u, v, tx, ty;
                fFrame.toCanonical(double(x), double(y), u, v);
                v += bendAt(bend, X, u);
                tFrame.fromCanonical(u, v, tx, ty);
                const double fx0 = std::floor(tx), fy0 = std::floor(ty);
                // Sampling needs a full 2 x 2 block inside the template; other pixels keep the
                // fill value.
                if (!(fx0 >= tr.left && fx0 + 1 < tr.right && fy0 >= tr.top && fy0 + 1 < tr.bottom))
                    continue;
                const int64_t x0 = int64_t(fx0), y0 = int64_t(fy0);
                const int64_t fx = static_cast<int64_t>((tx - fx0) * 256), fy = static_cast<int64_t>((ty - fy0) * 256);
                const uint8_t* p = tpl->data + (y0 - tr.top) * tpl->pitch + (x0 - tr.left);
                // The four weights sum to 256 * 256 = 65536, and 32768 rounds. Neighbours 100 and
                // 200 with fx = 128, fy = 0 give 150.
                const int64_t val = (p[0] * (256 - fx) * (256 - fy) + p[1] * fx * (256 - fy) +
                                     p[tpl->pitch] * (256 - fx) * fy + p[tpl->pitch + 1] * fx * fy + 32768) >>
                                    16;
                row[x - wr.left] = static_cast<uint8_t>(std::min<int64_t>(255, val));
            }
        }
        if (k == 1) {
            *out = work;
            *outRect = wr;
            // The buffer now belongs to the caller; emptying the record keeps the release below
            // from freeing it.
            work = AFMAreaMask{nullptr, 0, {0, 0, 0, 0}};
        } else {
            // Left and top round up, right and bottom down, so each output pixel has a whole k x k
            // block inside wr. With k = 3 and columns 4..19 (right = 20) the output spans columns
            // 2..5, which read 6..17.
            const AFMRect orr{int32_t((wr.left + k - 1) / k), int32_t((wr.top + k - 1) / k), int32_t(wr.right / k),
                              int32_t(wr.bottom / k)};
            AFMAreaMask o{nullptr, 0, {0, 0, 0, 0}};
            rc = afmAreaMaskCreate(mem, &o, &orr);
            if (rc == 0) {
                afmAreaMaskSet(&o, 255);
                // The mean as a 16-bit fixed-point factor: k = 3 gives 7281, and a block of nine
                // 255s comes back as 255.
                const int64_t factor = k * k > 65536 ? 0 : 65536 / (k * k);
                for (int64_t Y = orr.top; Y < orr.bottom; ++Y)
                    for (int64_t Xo = orr.left; Xo < orr.right; ++Xo) {
                        int64_t sum = 0;
                        for (int64_t j = 0; j < k; ++j) {
                            const uint8_t* r = work.data + (Y * k + j - wr.top) * work.pitch + (Xo * k - wr.left);
                            for (int64_t i = 0; i < k; ++i)
                                sum += r[i];
                        }
                        o.data[(Y - orr.top) * o.pitch + (Xo - orr.left)] =
                            static_cast<uint8_t>(std::clamp<int64_t>((sum * factor + 32768) >> 16, 0, 255));
                    }
                *out = o;
                *outRect = orr;
            }
        }
    }
    afmAreaMaskRelease(mem, &work);
    tab.release(mem);
    afmReleaseCurve(mem, &tCurve);
    afmReleaseCurve(mem, &fCurve);
    return rc;
}

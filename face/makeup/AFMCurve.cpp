/*
 * Turns key points into a smooth integer polyline and, as a second step, into a chain of
 * neighbouring pixels. CreateBSpline measures the spans between keys, sets up one tridiagonal
 * matrix shared by x and y, has SolveBSplineTangents turn each right-hand side into tangents, and
 * evaluates a cubic per span. afmGetAllCurvePoints then works on the finished curve and swaps its
 * array for a denser one. The point array stays with the curve from call to call until
 * afmReleaseCurve frees it.
 */
#include "face/makeup/AFMCurve.h"

#include <cmath>
#include <cstdlib>

#include "face/makeup/AFMMath.h"
#include "face/makeup/AFMMem.h"

// Jacobi iteration: a sweep computes its rows from the previous sweep's values alone, which is why
// two arrays are kept. Row i reads l[i], a[i] and c[i], so l[0] and c[n - 1] are never used. The
// diagonals are left untouched, which lets CreateBSpline solve x and y with the same three.
int64_t SolveBSplineTangents(void* mem, float* b, int64_t n, const float* const diagonals[3])
{
    if (b == nullptr || diagonals == nullptr || diagonals[0] == nullptr || diagonals[1] == nullptr ||
        diagonals[2] == nullptr || n < 2)
        return -2;
    const float* l = diagonals[0];
    const float* a = diagonals[1];
    const float* c = diagonals[2];
    auto* cur = static_cast<float*>(MMemAlloc(mem, uint64_t(n) * sizeof(float)));
    auto* prev = static_cast<float*>(MMemAlloc(mem, uint64_t(n) * sizeof(float)));
    if (cur == nullptr || prev == nullptr) {
        MMemFree(mem, cur);
        MMemFree(mem, prev);
        return -201;
    }
    // A diagonal entry this close to zero is not divided by: the row takes its undivided
    // remainder, and row 0 keeps its start value. CreateBSpline can produce one when neighbouring
    // keys coincide, since gp = 0 makes mid[k] = 0.
    auto ok = [](float v) { return std::fabs(v) > 1e-6f; };
    for (int64_t i = 0; i < n; ++i)
        cur[i] = prev[i] = ok(a[i]) ? b[i] / a[i] : b[i];
    for (int sweep = 0; sweep < 10; ++sweep) {
        if (ok(a[0]))
            cur[0] = (b[0] - c[0] * prev[1]) / a[0];
        for (int64_t i = 1; i + 1 < n; ++i) {
            const float s = b[i] - l[i] * prev[i - 1] - c[i] * prev[i + 1];
            cur[i] = ok(a[i]) ? s / a[i] : s;
        }
        const float s = b[n - 1] - l[n - 1] * prev[n - 2];
        cur[n - 1] = ok(a[n - 1]) ? s / a[n - 1] : s;
        MMemCpy(prev, cur, uint64_t(n) * sizeof(float));
    }
    MMemCpy(b, cur, uint64_t(n) * sizeof(float));
    MMemFree(mem, cur);
    MMemFree(mem, prev);
    return 0;
}

int64_t CreateBSpline(void* mem, const __tag_point* keys, int64_t n, AFMCurve* out, int64_t scale)
{
    if (keys == nullptr || out == nullptr || n < 2 || n > (int64_t(1) << 24))
        return -2;
    // dx, dy, the two right-hand sides (then tangents), the two end-tangent
    // arrays, the ratios and the three diagonals.
    auto* block = static_cast<float*>(MMemAlloc(mem, uint64_t(10 * n) * sizeof(float)));
    if (block == nullptr)
        return -201;
    float* dx = block;
    float* dy = block + n;
    float* tx = block + 2 * n;
    float* ty = block + 3 * n;
    float* ex = block + 4 * n;
    float* ey = block + 5 * n;
    float* g = block + 6 * n;
    float* lo = block + 7 * n;
    float* mid = block + 8 * n;
    float* up = block + 9 * n;
    for (int64_t k = 0; k + 1 < n; ++k) {
        dx[k] = static_cast<float>(int64_t(keys[k + 1].x) - keys[k].x);
        dy[k] = static_cast<float>(int64_t(keys[k + 1].y) - keys[k].y);
    }
    dx[n - 1] = dy[n - 1] = 0;
    // g[k] is the length of span k over the length of the next span. It converts a tangent at key
    // k + 1 from the next span's units to those of span k; lengths 30 and 10 give 3. A next span
    // of no length gives 0 instead of a division by zero.
    for (int64_t k = 0; k + 2 < n; ++k) {
        const float L0 = afmFSQRT(dx[k] * dx[k] + dy[k] * dy[k]);
        const float L1 = afmFSQRT(dx[k + 1] * dx[k + 1] + dy[k + 1] * dy[k + 1]);
        g[k] = L1 < 1e-6f ? 0.0f : L0 / L1;
    }
    // The last key starts no span, so its tangent is measured over the final span itself, hence
    // ratio 1. With n = 2 this sets g[0], which the first row needs.
    g[n - 2] = 1.0f;
    g[n - 1] = 0.0f;
    lo[0] = 0;
    mid[0] = 2;
    up[0] = g[0];
    tx[0] = 3 * dx[0];
    ty[0] = 3 * dy[0];
    // Each interior row makes the second derivatives of the two spans meeting at key k agree. With
    // equal spans gp = g[k] = 1, so the row is 1, 4, 1 and the right-hand side 3 * (dx[k] + dx[k -
    // 1]). The first and last rows set the second derivative to zero instead.
    for (int64_t k = 1; k + 1 < n; ++k) {
        const float gp = g[k - 1];
        lo[k] = 1;
        mid[k] = 2 * gp * (gp + 1);
        up[k] = gp * gp * g[k];
        tx[k] = 3 * (gp * gp * dx[k] + dx[k - 1]);
        ty[k] = 3 * (gp * gp * dy[k] + dy[k - 1]);
    }
    lo[n - 1] = 1;
    mid[n - 1] = 2;
    up[n - 1] = 0;
    tx[n - 1] = 3 * dx[n - 2];
    ty[n - 1] = 3 * dy[n - 2];
    const float* diag[3] = {lo, mid, up};
    int64_t rc = SolveBSplineTangents(mem, tx, n, diag);
    if (rc == 0)
        rc = SolveBSplineTangents(mem, ty, n, diag);
    if (rc != 0) {
        MMemFree(mem, block);
        return rc;
    }
    for (int64_t k = 0; k + 1 < n; ++k) {
        ex[k] = g[k] * tx[k + 1];
        ey[k] = g[k] * ty[k + 1];
    }
    int64_t total = 0;
    // Serves both the allocation size and the sampling loop, which must agree because emit checks
    // no bounds. A span with dx = 20, dy = 8 has m = 5 and so takes 6 points.
    auto spanCount = [&](int64_t k) {
        const double mx = std::fmax(std::fabs(std::trunc(double(dx[k]))), std::fabs(std::trunc(double(dy[k]))));
        const auto m = static_cast<int64_t>(mx * 0.25);
        return m == 0 ? int64_t(1) : m;
    };
    for (int64_t k = 0; k + 1 < n; ++k)
        total += spanCount(k) + 1;
    out->points = static_cast<__tag_point*>(MMemAlloc(mem, uint64_t(total) * sizeof(__tag_point)));
    out->count = 0;
    if (out->points == nullptr) {
        MMemFree(mem, block);
        return -201;
    }
    const double s = static_cast<double>(scale);
    auto emit = [&](float x, float y) {
        out->points[out->count].x = static_cast<int32_t>(std::trunc(double(x) * s + 0.5));
        out->points[out->count].y = static_cast<int32_t>(std::trunc(double(y) * s + 0.5));
        ++out->count;
    };
    for (int64_t k = 0; k + 1 < n; ++k) {
        const float px = static_cast<float>(keys[k].x), py = static_cast<float>(keys[k].y);
        emit(px, py);
        const int64_t m = spanCount(k);
        const float inv = 1.0f / static_cast<float>(m);
        // At u = 1, h01 is 1 and the two tangent weights are 0, so the span ends on the next key
        // whatever the tangents are.
        for (int64_t i = 1; i <= m; ++i) {
            const float u = static_cast<float>(i) * inv;
            const float h01 = u * u * (3 - 2 * u);
            const float h10 = u * (u - 1) * (u - 1);
            const float h11 = u * u * (u - 1);
            emit(px + h01 * dx[k] + h10 * tx[k] + h11 * ex[k], py + h01 * dy[k] + h10 * ty[k] + h11 * ey[k]);
        }
    }
    MMemFree(mem, block);
    return 0;
}

// Clearing the fields makes a later afmGetAllCurvePoints return -2 instead of reading freed
// points.
void afmReleaseCurve(void* mem, AFMCurve* curve)
{
    if (curve == nullptr)
        return;
    MMemFree(mem, curve->points);
    curve->points = nullptr;
    curve->count = 0;
}

// Each segment steps along its longer axis while the other coordinate follows by integer division.
// It writes its start but not its end, which comes from the next segment or the final append. From
// (0, 0) to (4, 2) it writes (0, 0), (1, 0), (2, 1), (3, 1), and the append adds (4, 2).
int64_t afmGetAllCurvePoints(void* mem, AFMCurve* curve)
{
    if (curve == nullptr || curve->points == nullptr || curve->count < 1)
        return -2;
    const __tag_point* p = curve->points;
    int64_t total = 0;
    for (int64_t i = 0; i + 1 < curve->count; ++i) {
        const int64_t ax = std::llabs(int64_t(p[i + 1].x) - p[i].x), ay = std::llabs(int64_t(p[i + 1].y) - p[i].y);
        total += ax > ay ? ax : ay;
    }
    auto* q = static_cast<__tag_point*>(MMemAlloc(mem, uint64_t(total + 1) * sizeof(__tag_point)));
    if (q == nullptr)
        return -201;
    int64_t c = 0;
    for (int64_t i = 0; i + 1 < curve->count; ++i) {
        const int64_t x0 = p[i].x, y0 = p[i].y;
        const int64_t ddx = int64_t(p[i + 1].x) - x0, ddy = int64_t(p[i + 1].y) - y0;
        // Drops repeated points, such as the interior keys CreateBSpline emits twice; they added
        // nothing to total either.
        if (ddx == 0 && ddy == 0)
            continue;
        const int64_t ax = std::llabs(ddx), ay = std::llabs(ddy);
        if (ax < ay) {
            for (int64_t t = 0; t < ay; ++t)
                q[c++] = {static_cast<int32_t>(x0 + t * ddx / ay), static_cast<int32_t>(y0 + (ddy > 0 ? t : -t))};
        } else {
            for (int64_t t = 0; t < ax; ++t)
                q[c++] = {static_cast<int32_t>(x0 + (ddx > 0 ? t : -t)), static_cast<int32_t>(y0 + t * ddy / ax)};
        }
    }
    q[c++] = p[curve->count - 1];
    // The old array is read up to the last point above, so it can be freed only now.
    MMemFree(mem, curve->points);
    curve->points = q;
    curve->count = c;
    return 0;
}

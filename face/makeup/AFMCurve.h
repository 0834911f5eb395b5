#pragma once

// Curves through key points: an interpolating cubic spline sampled into a
// polyline of integer points (span parameters proportional to span length,
// zero curvature at both ends, tangents from ten Jacobi sweeps), its release,
// and the rasterisation of a polyline into single pixel steps.

#include <cstdint>

#include "face/makeup/AFMImg.h"

// The point array is owned (MMemAlloc); a released curve is {null, 0}.
struct AFMCurve
{
    __tag_point* points;
    int64_t count;
};

// Samples the spline through n key points, every point times scale and
// rounded (+ 0.5, truncation toward zero). Each span gives its key point and
// m = max(|dx|, |dy|) / 4 samples (at least 1), so interior key points come
// twice. 0; -2 for null pointers or n < 2; -201 when memory runs out (the
// output pointer may then be null). The output's old points are not freed:
// callers release a curve before building into it again.
int64_t CreateBSpline(void* mem, const __tag_point* keys, int64_t n, AFMCurve* out, int64_t scale);
// Ten Jacobi sweeps on the tridiagonal system {lower, main, upper}; the
// right-hand side becomes the tenth iterate. 0, -2 for null pointers or
// n < 2, -201.
int64_t SolveBSplineTangents(void* mem, float* rhs, int64_t n, const float* const diagonals[3]);
void afmReleaseCurve(void* mem, AFMCurve* curve);
// Replaces the polyline by its chain of single steps; 0, or -201 with the
// curve unchanged.
int64_t afmGetAllCurvePoints(void* mem, AFMCurve* curve);

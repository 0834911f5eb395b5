#pragma once

// Control-point image deformation: an image is warped so that each source
// control point lands on its destination control point, by moving least
// squares (affine, similarity, rigid) or a thin-plate spline. The output is
// created over the warped footprint, filled, and every pixel resampled
// bilinearly from the source through the inverse warp; source pixels of
// the first row and column and the last ones are never sampled.

#include <cstdint>

#include "face/makeup/AFMImg.h"
#include "face/makeup/AFMMask.h"

struct AFMPointD
{
    double x;
    double y;
};

constexpr int64_t AFM_WARP_MLS_AFFINE = 0;
constexpr int64_t AFM_WARP_MLS_SIMILARITY = 1;
constexpr int64_t AFM_WARP_MLS_RIGID = 2;
constexpr int64_t AFM_WARP_TPS = 3;

// src: grey (0x10100011), RGB (0x00600013) or BGR (0x00700013); control
// points in the source's pixels and in frame pixels. On success out is
// created in the source's format (the caller releases it) and origin holds
// the frame position of its top-left pixel. 0; 0 with nothing created for
// a type outside 0..3; -2 for a missing argument, n < 1, a thin-plate set
// of more than 253 points, with two equal points or all on one line; -101
// for another format; -201 when memory runs out; the error of
// afmImgCreate for an empty footprint.
int64_t afmDeformation(void* mem, const AFMImg* src, AFMImg* out, __tag_point* origin, const __tag_point* srcPts,
                       const __tag_point* dstPts, int64_t n, int64_t fill, int64_t type);

// One moving-least-squares deformation of v from the centred control points
// pHat, qHat (around pStar, qStar) with weights w; qStar for a type above 2.
// A singular affine moment matrix (|det| < 1e-6) gives the similarity
// result.
AFMPointD afmDeformPointMLS(__tag_point v, const AFMPointD* pHat, const AFMPointD* qHat, const double* w,
                            int64_t n, int64_t type, AFMPointD pStar, AFMPointD qStar);

// The thin-plate map sending centres[i] onto targets[i]: (n + 3) x 2 weights
// (kernel weights, then the affine constant, x and y terms). 0; -2 for
// n outside 3..253, equal centres or centres on one line; -201.
int64_t afmTPSWeights(void* mem, const __tag_point* centres, const __tag_point* targets, int64_t n,
                      double* weights);
// The map at the pixel (x, y); the affine part in single precision when
// floatAffine is set (as the footprint takes it), else in double.
AFMPointD afmTPSMap(const __tag_point* centres, const double* weights, int64_t n, int64_t x, int64_t y,
                    bool floatAffine);

// Warps a template mask by the curves through its three key points and the
// face's (type 0 of afmDeformation on the curves' points, the longer curve
// thinned to the shorter's count). On success out is allocated over the
// warped footprint in frame coordinates. 0 or the first error met.
int64_t _DeformMaskByThreePts_TPS(void* mem, const AFMAreaMask* tpl, const __tag_point* tplPts,
                                  const __tag_point* facePts, AFMAreaMask* out, int64_t fill);

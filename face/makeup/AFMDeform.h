#pragma once

// Three-point template deformation: the affine map fixed by three point
// pairs, the footprint of a rectangle and the image of a point under it,
// mask warps (16.16 bilinear, reduce-then-warp, forward splatting) with a
// combine operation, image warps, the create operations that allocate and
// warp, and small dense-matrix inverse and product.
//
// Collinear three-point sets (determinant 0) have no map: the warps and
// create operations write nothing and return -2.

#include <cstdint>

#include "face/makeup/AFMImg.h"
#include "face/makeup/AFMMask.h"

// (current, sampled) -> value to store; afmfunMax and afmfunSub are
// recognised and carried out inline.
using AFMCombineFunc = int64_t (*)(int64_t current, int64_t sampled);

// Adds the map sending src[i] to dst[i] to coef (a, b, c, d, e, f). 0, or
// -2 for a collinear source set or null pointers (coef unchanged).
int64_t afmGetAffineByThreePts(const __tag_point* src, const __tag_point* dst, float* coef);
// The bounding rectangle of the four mapped corners (+ 0.5, truncation); the
// empty rectangle {0, 0, 0, 0} for a collinear set.
AFMRect afmDeformRectByThreePts(const AFMRect* rect, const __tag_point* tpl, const __tag_point* face);
// The mapped point; the point itself for a collinear set.
__tag_point afmDeformPtByThreePts(const __tag_point* pt, const __tag_point* tpl, const __tag_point* face);
// Modes: 0 direct, 3 reduce a larger template first, 4 forward splatting
// onto a smaller target; others as 0. 0, -2, -201.
int64_t afmDeformMaskByThreePts(void* mem, const AFMAreaMask* tpl, const __tag_point* tplPts,
                                const __tag_point* facePts, AFMAreaMask* dst, AFMCombineFunc combine, int64_t mode);
// The direct 16.16 kernel; nothing for a collinear set.
void afmDeformByThreePts_Arm(const AFMAreaMask* tpl, const __tag_point* tplPts, const __tag_point* facePts,
                             AFMAreaMask* dst, AFMCombineFunc combine);
int64_t afmDeformImgByThreePts(void* mem, const AFMImg* tpl, int64_t ox, int64_t oy, const __tag_point* tplPts,
                               const __tag_point* facePts, AFMImg* dst, int64_t dx, int64_t dy,
                               AFMCombineFunc combine, int64_t mode);
void afmDeformImgByThreePts_Chunky3(const AFMImg* tpl, int64_t ox, int64_t oy, const __tag_point* tplPts,
                                    const __tag_point* facePts, AFMImg* dst, int64_t dx, int64_t dy);
// Type 5: the curve warp of _DeformMaskByThreePts_TPS (AFMWarp.h); type 6:
// the bend warp (AFMBend.h); any other: the affine warp in that mode.
int64_t afmCreateMaskByThreePts(void* mem, const AFMAreaMask* tpl, const __tag_point* tplPts,
                                const __tag_point* facePts, AFMAreaMask* out, int64_t type, int64_t fill);
int64_t afmCreateImgByThreePts(void* mem, const AFMImg* tpl, const AFMRect* tplRect, const __tag_point* tplPts,
                               const __tag_point* facePts, AFMImg* out, AFMRect* outRect, int64_t fill,
                               int64_t mode);
// n = 2: untouched below |det| 1e-6; n = 3: untouched at det 0; else full
// pivot Gauss-Jordan (n up to 256) stopping below 1e-12. src may be dst.
void afmMatrixInverse(const float* src, float* dst, int64_t n);
// C = A B, A m x k, B k x n; C must not overlap A or B.
void afmMatrixMulti(const float* A, int64_t m, int64_t k, const float* B, int64_t kb, int64_t n, float* C);

#pragma once

// The two-level solve of a clone component. With integer factors (fx, fy)
// above 1 the block and the mask are point-sampled, the Poisson problem is
// solved on that coarse grid, the coarse corrections (solution minus
// guidance at the sample points) are interpolated bilinearly over every
// fx x fy cell whose window lies wholly inside the mask, and the remaining
// pixels (a band along the mask's edge) are solved again at full resolution
// with the interpolated cells held fixed. With both factors 1 it is one
// full-resolution solve.
//
// Blocks carry a one-pixel frame (block pixel (x + 1, y + 1) holds mask
// pixel (x, y)); masks follow the inside rule of the Poisson solve.

#include "face/skin/ASMCClonePoisson.h"

#include <cstdint>

struct FRSampleCloneMsk
{
    FRCGThomasMsk coarseSolver;   // of the coarse mask (of the component mask when not down-sampling)
    FRCGThomasMsk bandSolver;     // down-sampling only
    FRMask coarseMask;            // shares the component mask's pixels when not down-sampling
    FRMask bandMask;              // the component mask with the covered cells cleared
    FRMask cellMask;              // coarse size: 128 for each interpolated cell
    int32_t fx;
    int32_t fy;
    const FRMask* componentMask;  // borrowed
};

inline bool FRSampleDownSampling(const FRSampleCloneMsk* r) { return r->fx > 1 || r->fy > 1; }

// 0, -201, or -1201 when a mask to be solved has no inside pixel (a thin
// component can miss every coarse sample). A failed build is freed
// completely by FRReleaseSampleCloneMsk.
long FRCreateSampleCloneMsk(void* memContext, FRSampleCloneMsk* record, const FRMask* componentMask, int32_t fx,
                            int32_t fy);
void FRReleaseSampleCloneMsk(void* memContext, FRSampleCloneMsk* record);
// The solve with a built record. Target and guidance are 8-bit blocks with
// a one-pixel frame around the component mask; they may be the same block
// (when they differ the guidance is first copied into the target). The
// coarse solve gets the budget, the band solve fx + fy.
long FRSampleClone_I(void* memContext, FRBlock* target, const FRBlock* guidance, const FRSampleCloneMsk* record,
                     int32_t budget);
long FRSampleClone(void* memContext, FRBlock* target, const FRBlock* guidance, const FRMask* componentMask,
                   int32_t fx, int32_t fy, int32_t budget);

// The steps; outputs are created by the caller at their final sizes.
void FRMskDownSample(const FRMask* fine, FRMask* coarse);
void FRBlkDownSample(const FRBlock* fine, FRBlock* coarse);
void FRSetUpsampleBoundary(const FRMask* mask, FRMask* band, FRMask* cells);
void FRUpSampleInMask(const FRBlock* coarse, const FRBlock* guidance, const FRMask* cells, FRBlock* target);

#pragma once

// The expression warp of smile and cheek lift: a backward warp of one
// region. Each destination point is mapped to a source position by a
// weighted blend of the displacements the node's point pairs and line
// pairs prescribe, damped toward the region's border; the mapping is
// evaluated at even columns of odd rows and averaged in between. Q15
// coordinates relative to the region's top-left pixel.

#include "face/reshape/FPExpression.h"

#include <cstdint>

// One point pair in Q15 with its displacement in whole pixels.
struct FPPointRecord
{
    int32_t dstX, dstY, srcX, srcY;
    int32_t dispX, dispY;
    FPPointRecord* next;
};

// One line pair (source P0 -> P1, destination Q0 -> Q1, Q15) with its
// projection (A, B: 1.0 = 2^19 at Q1) and unit normals (C, D destination,
// E, F source, Q15).
struct FPLineRecord
{
    int32_t p0x, p0y, p1x, p1y, q0x, q0y, q1x, q1y;
    int32_t dPx, dPy, dQx, dQy;
    int32_t A, B, C, D, E, F;
    FPLineRecord* next;
};

void FPDestroyPointPairAA(FPPointRecord** head);
void FPDestroyLinePairAA(FPLineRecord** head);

// The source position (Q15) of the destination point (x, y) (Q15).
void FPMapPoint(const FPTransformInfo* context, const FPPointRecord* points, const FPLineRecord* lines, int32_t x,
                int32_t y, int32_t* sx, int32_t* sy);

// Warps the region of context (source view into destination view) by the
// node, whose pairs are relative to the region. 1 when warped, 0 when
// memory ran out (what was written stays).
long FPDoTransform(FPTransformInfo* context, const FPExpRegion* node);

#pragma once

// The nose highlight: a light stripe down the nose bridge and shadows on
// both sides, through soft polygon masks (filled, then blurred) blended
// into the luma by two lightness tables. Chroma is not touched.

#include "face/reshape/FPExpression.h"

#include <cstdint>

// entry y = clamp(trunc((y - 128) * ((c + 100) / 100) + a + 128 + 0.5), 0, 255).
void CalcLightTable(int32_t brightness, int32_t contrast, uint8_t* table);
// {min x, min y, max x, max y} of n points.
void asfPolyBBox(const __tag_point* points, int32_t n, FRRect* out);
// Scan-line fill of the polygon through the n points (closed) within rect:
// the pixels x0 <= x < x1 between sorted pairs of edge crossings of each
// row get value where they hold less than limit. buffer: rect width + 1
// ints (crossings beyond it are dropped). 0, or 2 for a bad argument.
long asfPolyFill(uint8_t* mask, int32_t pitch, const FRRect* rect, const __tag_point* points, int32_t n,
                 int32_t* buffer, uint8_t value, uint8_t limit);

// context: filled by FPInitTransformForNose, its destination plane the
// frame's origin (row 0, column 0); node: the nose node (its rectangle and
// 24 vertices in the level frame); roll: the face's roll in degrees.
// 1, or 0 when memory runs out (nothing changed).
long FPDoNoseHighlight_2(FPTransformInfo* context, const FPExpRegion* node, int32_t roll);
// The form without the roll: the destination view starts at the node's
// rectangle. 1, 0 when memory runs out, 3 for a format it does not know.
long FPDoNoseHighlight(FPTransformInfo* context, const FPExpRegion* node);

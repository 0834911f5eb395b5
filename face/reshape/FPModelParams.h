#pragma once

// The distortion model's parameters for the two model warps: the bubble of
// eye enlarging and the sharp chin of face slimming. The callbacks move a
// point's Q15 offsets (dx, dy) from the region centre, given t, its squared
// normalised distance in Q15, and the strength pair (strengthX, strengthY).

#include "face/reshape/FPReshape.h"

#include <cstdint>

// strengthX = strengthY = (intensity << 16) * 3 / 1000 (0.6 in Q15 at 100).
void FPInitBubble(int32_t intensity, FPDistortModel* model);
// Offsets scaled by 1 - s (1 - t): shrunk most at the centre, kept at the rim.
void FPUpdateValueBubble(int32_t t, int32_t* dx, int32_t* dy, const int32_t* strength);
// v = (intensity << 18) / 1000; strengthY = v and strengthX = v >> 1 for
// orientations 1 and 4, the other way round otherwise.
void FPInitSharpChin(int32_t intensity, FPDistortModel* model);
// dy about y (1 + s1 (1 - t) / 32), dx about x (1 + s0 (0.6 + y / 2) (1 - t)).
void FPUpdateValueSharpChin(int32_t t, int32_t* dx, int32_t* dy, const int32_t* strength);
void FPGetCenterBubble(int32_t* cx, int32_t* cy);
void FPGetCenterSharpChin(int32_t* cx, int32_t* cy);

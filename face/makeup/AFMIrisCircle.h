#pragma once

// The iris circle search: in each contrast-stretched eye window, strong and
// mostly vertical edges vote along their gradient toward the darker side;
// the smoothed votes are grouped into components, the best four become
// candidate centres, and a radius histogram of the edge strength around
// each picks centre and radius. Mask coordinates throughout.
//
// Results: 0; -2 a bad argument; -201 no memory; -1405 no component strong
// enough (or the best centre in column 0); -1408 an empty window; the
// smoothing step's code. Both eyes' codes are ORed together.

#include <cstdint>

#include "face/makeup/AFMHandle.h"

// Radius bounds d * 10 / 192 and d >> 3 for d the distance between the two
// rectangles' centres.
void afmSetMinMaxRadius(const AFMRect* r0, const AFMRect* r1, int64_t* minR, int64_t* maxR);
// Searches both windows (eye 1 also when eye 0 fails); circles must be
// zeroed by the caller, a failed eye keeps its zeros.
int64_t afmDetectBothIris(void* mem, const AFMEyeData* data, AFMIrisCircle* circles);
int64_t afmDetectOneIris(void* mem, const AFMEyeData* eye, int64_t minR, int64_t maxR, AFMIrisCircle* circle);
// Adds weight to every pixel of the line start..end (both included),
// saturating at 255: a 10-bit fixed-point walk along the longer axis.
void afmAddLineVotes(uint8_t* votes, int64_t pitch, __tag_point start, __tag_point end, int64_t weight);

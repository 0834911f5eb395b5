#pragma once

// One graph cut of a seeded face crop into face (255) and background (0):
// a node per pixel, terminal weights from the seeded face's Gaussian colour
// model and tri-linear colour histogram, the seeds and the prior distance,
// neighbour edges on the 4-connected grid weighted by colour similarity,
// all in 16.16 capacities, solved once by the max-flow graph (FMFgraph.h).

#include "face/matting/FMImage.h"

// crop: format 33 (YUYV) or 16 (BGR). seeds: 8-bit, the crop's size: 255 the
// initial face region (soft: +100 to the face weight), 100 or 50 hints, 0
// elsewhere (for BGR a hard-ish background: +50). out: 8-bit, the crop's
// size, may be the seeds; written only on success. distance: 32-bit signed
// distance to the landmark prior (format 33 only; positive outside it, 2^30
// for a prior without boundary). 0; -4003 for a missing crop, seeds, output
// or (format 33) distance map; -4002 for another format or sizes that differ
// from the crop's; -4001 when the seeds mark no face colour; -4007 for a
// crop over the graph's node limit; -201.
long FM_Grabcuts_Img(void* memContext, const FMImg* crop, const FMMyImg* seeds, FMMyImg* out, const FMMyImg* distance);

// Kept for callers: the value it was given is read by nothing, so it is not
// stored.
void FM_Set_Foreground(uint64_t value);

#pragma once

// Soft iris masks (255 iris, 0 elsewhere) in mask coordinates, one per eye:
// built from a darkness and a colour feature inside each iris circle
// (CreateBothIrisMask), refined by a top fade and a circle fit
// (UpdateBothIrisAndMask), shaped by eyelid arcs, the completed iris outline
// and a box mean (PostProcessMask); and the brightness of the white of the
// eye around them (ComputeLumWhiteBoth), which scales the iris effects.
//
// Results: 0; -101 a frame outside the YUV family; -201 no memory; -1405 a
// circle whose square misses its eye window; the kit's codes.

#include <cstdint>

#include "face/makeup/AFMHandle.h"

struct AFMIrisMaskStats
{
    int64_t topRow;
    int64_t upperOutside;
    int64_t lowerOutside;
    int64_t bottomRow;
    int64_t total;
    int64_t halfExtent;
};

// The two features of one pixel: a, the luma raised by the chroma of a
// saturated green-to-blue pixel, and c, the colour strength of such pixels.
void afmIrisColourFeature(uint32_t rgb, int64_t y, int64_t k, int64_t* a, int64_t* c);

// The masks must be zeroed by the caller; eye 0, then eye 1, stopping at the
// first error (the caller releases what was made).
int64_t CreateOneIrisMask(void* mem, const AFMImg* image, const AFMEyeData* eye, const AFMIrisCircle* circle,
                          AFMIrisMask* mask, const AFMEyeTransform* t);
int64_t CreateBothIrisMask(void* mem, const AFMImg* image, const AFMEyeData* data, const AFMIrisCircle* circles,
                           AFMIrisMask* masks, const AFMEyeTransform* t);
// Top fade, circle fit, re-crop to a square around the fitted circle;
// -201 leaves the failing eye (and those after it) as they were.
int64_t UpdateBothIrisAndMask(void* mem, AFMIrisMask* masks, AFMIrisCircle* circles);
void afmIrisMaskStats(const AFMIrisMask* mask, AFMIrisMaskStats* out);
int64_t PostProcessMask(void* mem, const AFMIrisCircle* circles, AFMIrisMask* masks);
// Eyelid fades: arcs centred below (top) or above (bottom) the mask.
void _SmoothEdgeTop(AFMIrisMask* mask, int64_t start, int64_t threshold, int64_t length);
void _SmoothEdgeBottom(AFMIrisMask* mask, int64_t threshold, int64_t end, int64_t length);

// The white of the eye, 0-255: the mean of the two eyes; 200 for layouts
// other than the packed and the planar or semi-planar 4:2:2 and 4:2:0 ones.
int64_t ComputeLumWhiteBoth(const AFMImg* image, const AFMIrisMask* masks, const AFMEyeTransform* t);
int64_t ComputeLumWhitePacked(const AFMImg* image, const AFMIrisMask* mask, const AFMEyeTransform* t);
int64_t ComputeLumWhitePlanar(const AFMImg* image, const AFMIrisMask* mask, const AFMEyeTransform* t);

#pragma once

// Masked Canny edges of a luma block, with the gradient and the spot
// candidates computed in the same pass: 3 x 3 Sobel derivatives, their L1
// magnitude, candidates where the magnitude is well above its mean inside
// the skin, and edges by non-maximum suppression in four directions and
// hysteresis, whose thresholds come from the magnitude histogram inside the
// skin mask.

#include <cstdint>

// Y: w x h luma; S: skin mask (255 skin) or null for all skin. Writes C (0
// candidate, 255 not), E (2 edge, 0 suppressed but unconnected, 1 none)
// and, when given, G (|dx| + |dy|, 0 on the one-pixel frame; pitch gp in
// elements, which the internal derivative blocks share). A block without
// any gradient has no candidates and no edges. 0 or -201 (the maps are
// then partly written).
long FRSobelCannyByMask(void* memContext, const uint8_t* Y, int32_t yPitch, const uint8_t* S, int32_t sPitch,
                        uint8_t* C, int32_t cPitch, uint8_t* E, int32_t ePitch, int16_t* G, int32_t gp, int32_t w,
                        int32_t h);

// The hysteresis thresholds from the 257-bin histogram of n counted pixels
// and the largest magnitude: hi within 50 to 200, lo = floor(0.6 hi).
struct FRCannyThresholds
{
    int32_t lo;
    int32_t hi;
};
FRCannyThresholds FRCannyThresholdsFromHistogram(const int32_t* histogram, int32_t n, int32_t maxMagnitude);

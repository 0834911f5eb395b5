#pragma once

// The tooth mask of one face: a soft mask (0 to 255) of the visible teeth
// at a reduced scale of the face rectangle. On the colour-ratio image of
// the reduced face (teeth, being neutral, are high; lips and skin low) the
// mouth region comes from the mouth mask; local contrast is enhanced, the
// region is split into three clusters by position and contrast and the
// largest is dropped; the surviving regions are filtered by size, edge
// strength, the mouth outline and brightness, then dilated and softened.

#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "imaging/PXImageOffscreen.h"   // __tag_point

#include <cstdint>

enum : long {
    AFS_ERR_MOUTH_ONE_ROW = -1,   // the mouth region is exactly one row high
};

// The smallest power of two f >= 1 with floor(width x height / f^2) <=
// 32,768.
int32_t AFSToothReduceFactor(int32_t width, int32_t height);

// source: interior code; face: frame pixels (clipped to the frame here);
// angle in degrees; points: the mouth points in frame pixels (2: the
// corners; 4: left corner, upper middle, right corner, lower middle). out
// is created at the reduced face size when it has no buffer (or one larger
// than that); a smaller one is worked at its own size, from the face
// reduced once more. 0 (an
// empty out when no mouth is found), -1, -2, -201, or a service's code. The
// local images and tables are released on every return.
long FRTW_ToothMask(void* memContext, const FRImg* source, const FRRect* face, int32_t angle, void* unused,
                    const __tag_point* points, int32_t pointCount, FRMask* out);

// K-means of n samples of three i32 (x, y, v^2): labels from the minimal-
// standard generator seeded with 1, at most maxIterations rounds, stopping
// when fewer than 1 % of the labels change or no centre moves by eps
// (squared) or more; centres rounded in 16.16; an empty cluster takes the
// sample the generator picks; ties go to the lowest index. counts: the
// sizes of the assignment the last centres came from. 0 (labels untouched
// for n <= 1 or K <= 1), -2, -201.
long _cvkmeans2_Opti(void* memContext, const int32_t* samples, int32_t n, int32_t dimensions, int32_t K,
                     uint8_t* labels, int32_t maxIterations, int32_t eps, int32_t* counts);

// One step of the minimal-standard generator (48,271 mod 2^31 - 1, in
// Schrage's form).
inline int32_t AFSMinStdStep(int32_t x)
{
    x = 48271 * (x % 44488) - 3399 * (x / 44488);
    return x < 0 ? x + 2147483647 : x;
}

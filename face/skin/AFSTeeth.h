#pragma once

// Teeth whitening: for every face of a context, the mouth is located from
// its landmarks, its teeth are masked at a reduced scale (AFSToothMask.h),
// and the frame pixels under the mask are brightened and pulled from
// yellow and red toward neutral, in proportion to the mask and the level.
// The skin mask is not used.

#include "face/skin/AFSContext.h"
#include "face/skin/AFSToothMask.h"

#include <cstdint>

// Stores the level as given (read as 0 to 100); 0, or -2 for a null
// context.
long AFS_SetTeethWhiteningLevel(AFSContext* context, int32_t level);

// The mask from source, the whitening into target (the same frame for the
// face salon layer); public format indices. 0 (also when a face has no
// mouth); -2; -102 / -101 (the two records differ); -101 (a grey or RGB
// layout); -201; -1301; -1302 (nothing changed); -1 (a mouth one row
// high); or a service's code. Faces before a failing one stay whitened;
// boxes are clipped to the frame and faces left empty skipped.
long AFS_Teeth_Whitening(AFSContext* context, const FRImg* source, FRImg* target, void* unused1, void* unused2);

// Whitens the target (interior code) under the tooth mask of the face
// rectangle. 0, -2, -101 (a layout without a kernel) or FRImgOffset's code.
long FRTW_ToothWhite(FRImg* target, const FRRect* face, const FRMask* toothMask, int32_t level);

// The pair (f, 2f) of the tooth mask's reduction factor f for a face box.
struct AFSReduceScale
{
    int32_t f;
    int32_t twice;
};
AFSReduceScale FRTW_GetReduceScale(int32_t width, int32_t height);

// One step of the k-means' generator.
int32_t _Random(int32_t x);

// The mouth points of a landmark set, in order (left corner, upper middle,
// right corner, lower middle; or the two corners): their number (4 or 2),
// or 0 for a count that carries none.
int32_t AFSMouthPoints(const FRPointSet& set, __tag_point* out);
// The angle of a face in degrees from its mouth points.
int32_t AFSMouthAngle(const __tag_point* points, int32_t count);
// Whether a layout has a whitening kernel.
bool AFSTeethFormatSupported(uint32_t format);

/*
 * Applies the eye-bag and eye-brightening effects at the context's levels, once AFSFeatureImages
 * has checked both records and translated their formats.
 */
#include "face/skin/AFSSkinFeatures.h"

#include "face/skin/FRSkinFrame.h"

long AFS_DePouch(AFSContext* c, const FRImg* src, FRImg* dst, void*, void*)
{
    FRImg s, d;
    long rc = AFSFeatureImages(c, src, dst, &s, &d);
    // Copied before the level test, so level 0 still fills the destination.
    if (rc == AFS_OK)
        rc = AFSCopyUnlessSame(&s, &d);
    if (rc != AFS_OK || c->depouchLevel <= 0)
        return rc;
    return FRDePouchFaces(c->memContext, &d, c->faceCount, c->faceRects, c->facePoints, c->depouchLevel);
}

long AFS_Eye_Brightening(AFSContext* c, const FRImg* src, FRImg* dst, void*, void*)
{
    FRImg s, d;
    const long rc = AFSFeatureImages(c, src, dst, &s, &d);
    // Here level 0 leaves the destination unwritten.
    if (rc != AFS_OK || c->eyeBrightLevel <= 0)
        return rc;
    return FREyeBrighteningFaces(c->memContext, &s, &d, c->faceCount, c->faceRects, c->facePoints, c->eyeBrightLevel);
}

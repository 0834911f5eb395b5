/*
 * Removes shine by securing a skin mask first, then copying the source and retouching the copy's
 * faces in place.
 */
#include "face/skin/AFSSkinFeatures.h"

#include "face/skin/AFSSkinMask.h"
#include "face/skin/FRSkinFrame.h"

long AFS_Antishine(AFSContext* c, const FRImg* src, FRImg* dst, void*, void*)
{
    FRImg s, d;
    long rc = AFSFeatureImages(c, src, dst, &s, &d);
    if (rc != AFS_OK)
        return rc;
    // Without an image argument, a missing mask is built from the context's own frame, not src; an
    // existing mask is reused.
    rc = AFS_SkinMaskDetect(c, nullptr, nullptr, nullptr);
    if (rc != AFS_OK)
        return rc == AFS_NOTHING_TO_DO ? AFS_OK : rc;
    if (c->maskScale < 1)
        return AFS_ERR_NO_MASK;
    // Copying after the mask checks leaves dst untouched when they fail.
    rc = AFSCopyUnlessSame(&s, &d);
    if (rc != AFS_OK)
        return rc;
    rc = FRAntishineFaces(c->memContext, &d, &c->skinMask, c->maskScale, c->faceCount, c->faceRects, c->facePoints,
                          c->antishineLevel, c->antishineArea);
    return rc == AFS_NOTHING_TO_DO ? AFS_OK : rc;
}

#include "face/skin/AFSSkinFeatures.h"

#include "face/skin/AFSSkinMask.h"
#include "face/skin/FRCleanStrip.h"

long FRCleanByMask(AFSContext* c, const FRImg* src, FRImg* dst)
{
    if (!c)
        return AFS_ERR_ARG;
    // Softening and whitening work on the faces' skin only: the skin mask
    // within each face's outline, without the eyes and lips, when the
    // faces have landmarks; the whole skin mask otherwise. A change of tone
    // fades out towards the outline, where a whitened face would otherwise
    // end at a line across the forehead and along the jaw.
    FRMask area{};
    const long made = AFSFaceAreaMask(c, &area, c->whiteLevel > 0 || c->blackLevel > 0);
    if (made != AFS_OK && made != AFS_NOTHING_TO_DO)
        return made;
    FRMask* mask = made == AFS_OK ? &area : &c->skinMask;
    const long rc = FRCleanRegions(c->memContext, src, dst, mask, c->maskScale, (c->flags & AFS_FLAG_WHOLE_MASK) != 0,
                                   c->softenLevel, static_cast<int32_t>(c->softenModel), c->whiteLevel, c->blackLevel);
    if (made == AFS_OK)
        FRMaskRelease(c->memContext, &area);
    return rc;
}

long AFS_SkinSoften(AFSContext* c, const FRImg* src, FRImg* dst, void*, void*)
{
    FRImg s, d;
    long rc = AFSFeatureImages(c, src, dst, &s, &d);
    if (rc != AFS_OK)
        return rc;
    // An odd last column or row is left as it is. The planes of a planar
    // layout are placed from the full size first: taken from the shortened
    // height, the chroma planes would start inside the luma.
    FRImgChunky2Plannar(&s);
    FRImgChunky2Plannar(&d);
    s.width &= ~1;
    s.height &= ~1;
    d.width &= ~1;
    d.height &= ~1;
    rc = AFS_SkinMaskDetect(c, nullptr, nullptr, nullptr);
    if (rc == AFS_OK)
        rc = FRCleanByMask(c, &s, &d);
    return rc == AFS_NOTHING_TO_DO ? AFS_OK : rc;
}

/*
 * Translates a feature's two image records to interior formats, requires equal size and format,
 * and copies pixels only when needed.
 */
#include "face/skin/AFSSkinFeatures.h"

long AFSFeatureImages(const AFSContext* c, const FRImg* src, const FRImg* dst, FRImg* s, FRImg* d)
{
    if (!c || !src || !dst)
        return AFS_ERR_ARG;
    AFS_TransToInteriorImgFmt(s, src);
    AFS_TransToInteriorImgFmt(d, dst);
    if (s->width != d->width || s->height != d->height)
        return AFS_ERR_SIZE;
    if (s->format != d->format)
        return AFS_ERR_FORMAT;
    return AFS_OK;
}

long AFSCopyUnlessSame(const FRImg* s, FRImg* d)
{
    // An in-place call has the same pixels and pitch, so nothing is copied.
    if (s->chunky.data == d->chunky.data && s->chunky.pitch == d->chunky.pitch)
        return AFS_OK;
    return FRImgCpy(s, d);
}

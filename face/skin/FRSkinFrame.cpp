/*
 * Applies shine removal, eye-bag removal and eye brightening to a list of faces, one face after
 * the other, by calling a single-face routine for each. Entry i of the rectangles and entry i of
 * the landmark sets describe the same face, so both arrays must cover faceCount entries when
 * given. The functions keep no state between calls; scratch memory comes from the caller's context
 * and is given back before returning. An error that ends a loop leaves the earlier faces already
 * retouched in the image.
 */
#include "face/skin/FRSkinFrame.h"

#include "face/image/FRFaceMask.h"
#include "face/image/FRSeeds.h"
#include "face/skin/FREyeBright.h"
#include "face/skin/FRPouch.h"
#include "face/skin/FRShine.h"

#include <algorithm>

long FRAntishineFaces(void* mem, FRImg* img, const FRMask* skinMask, int32_t maskScale, int32_t faceCount,
                      const FRRect* faceRects, const FRPointSet* landmarks, int32_t level, int32_t area)
{
    if (!img || !skinMask || (faceCount > 0 && !faceRects))
        return FR_ERR_ARG;
    // The scale divides the face rectangles below, so zero must not get past here.
    if (maskScale < 1)
        return FR_ERR_FACE_MASK_EMPTY;
    FRMask all{}, part{};
    struct Release
    {
        void* mem;
        FRMask* a;
        FRMask* b;
        // Runs on every return after this point, so a failed second create still gives back the
        // first mask.
        ~Release()
        {
            FRMaskRelease(mem, a);
            FRMaskRelease(mem, b);
        }
    } release{mem, &all, &part};
    // A single face uses the whole skin mask directly and needs no copies.
    const bool several = faceCount >= 2;
    if (several) {
        long rc = FRMaskCreate(mem, &all, skinMask->width, skinMask->height);
        if (rc == FR_OK)
            rc = FRMaskCreate(mem, &part, skinMask->width, skinMask->height);
        if (rc != FR_OK)
            return rc;
        FRMaskCpy(skinMask, &all);
    }
    for (int32_t i = 0; i < faceCount; ++i) {
        const FRMask* face = skinMask;
        if (several) {
            const FRRect& r = faceRects[i];
            // Image pixels become mask cells by integer division: at scale 4, a left of 10 and a
            // right of 50 give cells 2 and 12.
            const FRRect cells{r.left / maskScale, r.top / maskScale, r.right / maskScale, r.bottom / maskScale};
            if (FRMoveFaceMask(mem, &all, &part, &cells) != FR_OK)
                continue;
            face = &part;
        }
        if (!face->data || int64_t(face->width) * face->height < 1)
            return FR_OK;
        // Without landmarks the point count passed is 0, and the shine removal then excludes no
        // mouth area.
        const FRPointSet* set = landmarks ? &landmarks[i] : nullptr;
        const long rc = FRFaceDereflect(mem, img, face, level, area, set ? set->points : nullptr,
                                        set && set->points ? static_cast<int32_t>(set->count) : 0);
        // A face whose part holds no skin has nothing to treat; the faces
        // after it still do.
        if (rc != FR_OK && rc != FR_ERR_FACE_MASK_EMPTY)
            return rc;
    }
    return FR_OK;
}

long FRDePouchFaces(void* mem, FRImg* img, int32_t faceCount, const FRRect* faceRects, const FRPointSet* landmarks,
                    int32_t level)
{
    if (!img || (faceCount > 0 && !faceRects))
        return FR_ERR_ARG;
    if (level <= 0 || faceCount <= 0)
        return FR_OK;
    if (!landmarks)
        return FR_ERR_NO_LANDMARKS;
    auto* keys = static_cast<__tag_point*>(FRJMemAlloc(mem, sizeof(__tag_point) * 4 * uint64_t(faceCount)));
    if (!keys)
        return FR_ERR_MEMORY;
    long rc = FR_OK;
    // Key points of all faces are gathered before any retouching, so a face lacking them fails the
    // call while img is still untouched.
    for (int32_t i = 0; i < faceCount && rc == FR_OK; ++i) {
        rc = FRPouchKeyPoints(&landmarks[i], keys + 4 * i);
        if (rc == FR_ERR_ARG)
            rc = FR_ERR_POUCH_POINTS;   // a face without its points has no eye corners either
    }
    for (int32_t i = 0; i < faceCount && rc == FR_OK; ++i) {
        const FRRect& r = faceRects[i];
        const __tag_point* k = keys + 4 * i;
        bool inside = true;
        // The bounds are inclusive: with right at 100, a corner at x = 100 counts as inside, while
        // 101 skips the face without an error.
        for (int32_t j = 0; j < 4; ++j)
            inside = inside && k[j].x >= r.left && k[j].x <= r.right && k[j].y >= r.top && k[j].y <= r.bottom;
        if (inside)
            rc = FRPouchWiper(mem, img, k, level, nullptr, nullptr);
    }
    FRJMemFree(mem, keys);
    return rc;
}

long FREyeBrighteningFaces(void* mem, const FRImg* src, FRImg* dst, int32_t faceCount, const FRRect* faceRects,
                           const FRPointSet* landmarks, int32_t level)
{
    if (!src || !dst || (faceCount > 0 && !faceRects))
        return FR_ERR_ARG;
    if (level <= 0 || !landmarks || faceCount <= 0)
        return FR_OK;
    auto* centres = static_cast<__tag_point*>(FRJMemAlloc(mem, sizeof(__tag_point) * 2 * uint64_t(faceCount)));
    if (!centres)
        return FR_ERR_MEMORY;
    long rc = FR_OK;
    for (int32_t i = 0; i < faceCount; ++i) {
        __tag_point* c = centres + 2 * i;
        if (FREyeCentres(&landmarks[i], c) != FR_OK)
            continue;   // no eye centres in this layout
        rc = FREyeShining(mem, src, &faceRects[i], FREyeOrientation(c), c, level, dst);
        if (rc == FR_ERR_NO_EYES || rc == FR_ERR_NO_SEED) {
            // Without this reset, a skipped last face would make the whole call return its error.
            rc = FR_OK;   // nothing to do for this face; the next ones still are
            continue;
        }
        // Leaves the loop instead of returning, so that centres is still freed.
        if (rc != FR_OK)
            break;
    }
    FRJMemFree(mem, centres);
    return rc;
}

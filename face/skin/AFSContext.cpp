/*
 * Keeps the state that the skin adjustments share: default levels, the current frame, copies of
 * the face list, and buffers derived from the frame such as the skin mask. AFS_Init makes the
 * context, AFS_ResetFacesInImage loads a frame with its faces and drops what was derived from the
 * one before, the setters change levels in between, and AFS_UnInit frees it all. The image
 * functions need no context: they take records whose format is a public index, translate it to an
 * FRImgFormat code on a record copy, and hand that copy to the FRImg routines.
 */
#include "face/skin/AFSContext.h"

#include "face/skin/AFSAlloc.h"
#include "face/image/FRImgFmt.h"

#include <cstring>

namespace {

// Index -> FRImgFormat code; index 11 is kept as it is.
constexpr uint32_t kInteriorFormats[16] = {
    FR_FMT_Y,             FR_FMT_Y1VY0U,       FR_FMT_YUYV,         FR_FMT_YUV420LP,
    FR_FMT_YUV420VU,      FR_FMT_YUV420Planar, FR_FMT_YUV422Planar, FR_FMT_YYUV,
    FR_FMT_UYVY,          FR_FMT_YUV422LP,     FR_FMT_YUV444Planar, AFS_FMT_UNTRANSLATED,
    FR_FMT_YUV,           FR_FMT_Y8U4V4,       FR_FMT_BGR,          FR_FMT_RGB,
};

// Relies on faceCount still matching the length of facePoints, so the count is cleared last.
// Clearing the pointers too lets the list be refilled or freed again later.
void freeFaceList(AFSContext* c)
{
    // The context can hold rectangles without point sets, so a positive faceCount doesn't prove
    // that this array exists.
    if (c->facePoints)
        for (int32_t i = 0; i < c->faceCount; ++i)
            FRJMemFree(c->memContext, c->facePoints[i].points);
    // The array goes only after the point buffers, whose addresses it holds.
    FRJMemFree(c->memContext, c->facePoints);
    FRJMemFree(c->memContext, c->faceRects);
    FRJMemFree(c->memContext, c->faceOrients);
    c->facePoints = nullptr;
    c->faceRects = nullptr;
    c->faceOrients = nullptr;
    c->faceCount = 0;
}

// Copies the face list; on failure the partial copies are freed and the
// context has no faces.
long copyFaceList(AFSContext* c, const AFSFaceInfo* faces)
{
    // The count must be positive. The caller checks this; a negative one would turn into a huge
    // size in the copies below.
    const int32_t n = faces->count;
    void* mem = c->memContext;
    // faceCount counts the slots made so far, so that freeFaceList frees
    // exactly what exists.
    c->faceCount = n;
    bool ok = true;
    if (faces->rects) {
        c->faceRects = AFSAllocZeroed<FRRect>(mem, n);
        ok = c->faceRects != nullptr;
        if (ok)
            FRJMemCpy(c->faceRects, faces->rects, sizeof(FRRect) * n);
    }
    if (ok && faces->orientations) {
        c->faceOrients = AFSAllocZeroed<int32_t>(mem, n);
        ok = c->faceOrients != nullptr;
        if (ok)
            FRJMemCpy(c->faceOrients, faces->orientations, sizeof(int32_t) * n);
    }
    if (ok && faces->pointSets) {
        // Zeroed slots matter for cleanup: with n = 3 and a failed allocation at i = 1,
        // freeFaceList still walks all three slots and finds null in slots 1 and 2, not garbage.
        c->facePoints = AFSAllocZeroed<FRPointSet>(mem, n);
        ok = c->facePoints != nullptr;
        for (int32_t i = 0; ok && i < n; ++i) {
            const FRPointSet& from = faces->pointSets[i];
            c->facePoints[i].count = from.count;
            // A face without points keeps its count and a null pointer, and doesn't count as a
            // failure.
            if (from.count <= 0)
                continue;
            c->facePoints[i].points = AFSAllocZeroed<__tag_point>(mem, static_cast<uint64_t>(from.count));
            ok = c->facePoints[i].points != nullptr;
            if (ok)
                FRJMemCpy(c->facePoints[i].points, from.points, sizeof(__tag_point) * static_cast<size_t>(from.count));
        }
    }
    if (ok)
        return AFS_OK;
    freeFaceList(c);
    return AFS_ERR_MEMORY;
}

} // namespace

// Index 3 gives FR_FMT_YUV420LP, for example, while 16 and above come back unchanged.
uint32_t AFS_InteriorFormat(uint32_t index) { return index < 16 ? kInteriorFormats[index] : index; }

// Copies the record only, so out refers to the same pixels as in. Both may be the same record,
// which is then translated in place.
FRImg* AFS_TransToInteriorImgFmt(FRImg* out, const FRImg* in)
{
    if (!out || !in)
        return out;
    if (out != in)
        std::memcpy(out, in, sizeof(FRImg));
    out->format = AFS_InteriorFormat(in->format);
    return out;
}

long AFS_Init(void* memContext, uint32_t flags, AFSContext** out)
{
    if (!out)
        return AFS_ERR_ARG;
    // Zeroing gives every field not set below a null or 0 start, which AFS_UnInit and the first
    // AFS_ResetFacesInImage depend on when they free buffers.
    AFSContext* c = AFSAllocZeroed<AFSContext>(memContext, 1);
    *out = c;
    if (!c)
        return AFS_ERR_MEMORY;
    c->memContext = memContext;
    c->flags = flags;
    c->multiThread = AFS_DEFAULT_MULTI_THREAD;
    c->depouchLevel = AFS_DEFAULT_DEPOUCH_LEVEL;
    c->teethWhiteningLevel = AFS_DEFAULT_TEETH_WHITENING_LEVEL;
    c->complexionLevel = AFS_DEFAULT_COMPLEXION_LEVEL;
    c->eyeBrightLevel = AFS_DEFAULT_EYE_BRIGHT_LEVEL;
    c->softenModel = AFS_DEFAULT_SOFTEN_MODEL;
    c->softenLevel = AFS_DEFAULT_SOFTEN_LEVEL;
    c->foundationLevel = AFS_DEFAULT_FOUNDATION_LEVEL;
    c->complexionColor = AFS_DEFAULT_COMPLEXION_COLOR;
    c->antishineLevel = AFS_DEFAULT_ANTISHINE_LEVEL;
    c->antishineArea = AFS_DEFAULT_ANTISHINE_AREA;
    // If this step fails, its code is returned but *out already holds the context, so the caller
    // still has to pass it to AFS_UnInit.
    if (flags & AFS_FLAG_MATTING)
        return ASE_Create(memContext, &c->skinExtractHandle);
    return AFS_OK;
}

long AFS_UnInit(AFSContext* c)
{
    if (!c)
        return AFS_OK;
    // The handle is created only under this flag, so flags must not change during the context's
    // life.
    if (c->flags & AFS_FLAG_MATTING)
        ASE_Release(c->skinExtractHandle);
    FRMaskRelease(c->memContext, &c->skinMask);
    FRJMemFree(c->memContext, c->skinHisto);
    FRJMemFree(c->memContext, c->faceColorHistos);
    freeFaceList(c);
    // Freed last, since the calls above read memContext and the buffers from it.
    FRJMemFree(c->memContext, c);
    return AFS_OK;
}

// The face list is copied, but the frame keeps the caller's pixel pointers, so the pixels must
// stay valid while the context works on them. The lists in faces must not be the context's own,
// which are freed before copying. A count of 0 or less leaves the context without faces and still
// succeeds.
long AFS_ResetFacesInImage(AFSContext* c, const FRImg* image, const AFSFaceInfo* faces)
{
    if (!c || !image || !faces)
        return AFS_ERR_ARG;
    // A list the features could not index is refused before anything
    // changes.
    if (faces->count > 0) {
        // Rectangles are required for each non-empty list; orientations and point sets are
        // optional.
        if (!faces->rects)
            return AFS_ERR_ARG;
        if (faces->pointSets)
            for (int32_t i = 0; i < faces->count; ++i)
                if (faces->pointSets[i].count > 0 && !faces->pointSets[i].points)
                    return AFS_ERR_ARG;
    }
    AFS_TransToInteriorImgFmt(&c->frame, image);
    // The mask and colour histograms belong to the previous frame and would be wrong for the new
    // one.
    FRMaskRelease(c->memContext, &c->skinMask);
    c->skinMask = FRMask{};
    FRJMemFree(c->memContext, c->faceColorHistos);
    c->faceColorHistos = nullptr;
    freeFaceList(c);
    if (faces->count > 0) {
        // On failure the new frame stays set, with no faces, and companionHandle keeps its earlier
        // value.
        const long rc = copyFaceList(c, faces);
        if (rc != AFS_OK)
            return rc;
    }
    // Stored as a bare handle; AFS_UnInit doesn't free it.
    c->companionHandle = reinterpret_cast<void*>(static_cast<uintptr_t>(faces->companion));
    return AFS_OK;
}

long AFS_EnableMultiThread(AFSContext* c, int64_t value)
{
    if (!c)
        return AFS_ERR_ARG;
    c->multiThread = value;
    return AFS_OK;
}

void AFS_SaveSkinMask() {}

namespace {

// Stores without range checks, so limits have to be applied where a level is read.
template <typename T> long storeLevel(AFSContext* c, T AFSContext::*field, int32_t value)
{
    if (!c)
        return AFS_ERR_ARG;
    c->*field = static_cast<T>(value);
    return AFS_OK;
}

// Like storeLevel, but returns the value being replaced, so a caller can restore it later.
template <typename T> int32_t swapLevel(AFSContext* c, T AFSContext::*field, int32_t value)
{
    if (!c)
        return static_cast<int32_t>(AFS_ERR_ARG);
    const int32_t previous = static_cast<int32_t>(c->*field);
    c->*field = static_cast<T>(value);
    return previous;
}

} // namespace

int32_t AFS_SetSoftenLevel(AFSContext* c, int32_t level) { return swapLevel(c, &AFSContext::softenLevel, level); }
int32_t AFS_SetSkinWhiteLevel(AFSContext* c, int32_t level) { return swapLevel(c, &AFSContext::whiteLevel, level); }
int32_t AFS_SetSoftenModel(AFSContext* c, int32_t model) { return swapLevel(c, &AFSContext::softenModel, model); }
long AFS_SetSkinBlackLevel(AFSContext* c, int32_t level) { return storeLevel(c, &AFSContext::blackLevel, level); }
long AFS_SetAntishineLevel(AFSContext* c, int32_t level) { return storeLevel(c, &AFSContext::antishineLevel, level); }
long AFS_SetAntishineArea(AFSContext* c, int32_t area) { return storeLevel(c, &AFSContext::antishineArea, area); }
long AFS_SetDepouchLevel(AFSContext* c, int32_t level) { return storeLevel(c, &AFSContext::depouchLevel, level); }
long AFS_SetEyeBrightLevel(AFSContext* c, int32_t level) { return storeLevel(c, &AFSContext::eyeBrightLevel, level); }

long AFS_ImgCreate(void* memContext, FRImg* image, int32_t width, int32_t height, uint32_t formatIndex)
{
    if (!image)
        return AFS_ERR_ARG;
    // Set first because the translation reads the format from the record.
    image->format = formatIndex;
    FRImg interior;
    AFS_TransToInteriorImgFmt(&interior, image);
    const long rc = FRImgCreate(memContext, &interior, interior.format, width, height);
    *image = interior;
    // Public records carry the index, not the interior code, as later calls translate it again.
    // This also happens when creation failed.
    image->format = formatIndex;
    return rc;
}

long AFS_ImgRelease(void* memContext, FRImg* image)
{
    if (!image)
        return AFS_ERR_ARG;
    FRImg interior;
    AFS_TransToInteriorImgFmt(&interior, image);
    FRImgRelease(memContext, &interior);
    // The caller's record must not keep a pointer to freed memory.
    image->chunky.data = nullptr;
    return AFS_OK;
}

long AFS_ImgFmtTrans(const FRImg* source, FRImg* target)
{
    if (!source || !target)
        return AFS_ERR_ARG;
    // Translating local copies leaves the callers' format indexes intact, while pixel writes still
    // reach target through the shared pointers.
    FRImg s, t;
    AFS_TransToInteriorImgFmt(&s, source);
    AFS_TransToInteriorImgFmt(&t, target);
    return FRImgFmtTrans(&s, &t);
}

long AFS_Cpy(const FRImg* source, FRImg* target)
{
    if (!source || !target)
        return AFS_ERR_ARG;
    FRImg s, t;
    AFS_TransToInteriorImgFmt(&s, source);
    AFS_TransToInteriorImgFmt(&t, target);
    return FRImgCpy(&s, &t);
}

FRImg* AFS_ImgOffSet(FRImg* out, const FRImg* image, int32_t x, int32_t y)
{
    if (!out || !image)
        return out;
    // Saved before translating, because out may be image itself and its index would then be
    // overwritten.
    const uint32_t index = image->format;
    AFS_TransToInteriorImgFmt(out, image);
    FRImgOffset(out, x, y);
    out->format = index;
    return out;
}

uint32_t AFS_GetPixel(const FRImg* image, int32_t x, int32_t y)
{
    // The 0 for a null image can't be told apart from a pixel whose value is 0.
    if (!image)
        return 0;
    FRImg interior;
    AFS_TransToInteriorImgFmt(&interior, image);
    return FRImgGetPixel(&interior, x, y);
}

long AFS_SetPixel(FRImg* image, int32_t x, int32_t y, uint32_t value)
{
    if (!image)
        return AFS_ERR_ARG;
    FRImg interior;
    AFS_TransToInteriorImgFmt(&interior, image);
    FRImgSetPixel(&interior, x, y, value);
    return AFS_OK;
}

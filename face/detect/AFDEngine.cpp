/*
 * Creates, runs and frees an engine that looks for faces in one still picture at a time. Creation
 * derives a working size, takes nearly all buffers from one arena, then loads and initialises the
 * sparse and Haar cascades. A search checks the picture, converts it to a small grey image, builds
 * its integral, runs the detection and copies the faces to the caller. Buffers and the worker pool
 * are kept between searches, so each search first resets the per-picture fields and clears stale
 * rows, and two searches must not share an engine at once. The setters only store values in the
 * engine state.
 */
#include "face/detect/AFDEngine.h"

#include "face/detect/AFDHaar.h"
#include "face/detect/AFDInput.h"
#include "face/detect/AFDIntegral.h"
#include "face/detect/AFDModelTables.h"
#include "face/detect/AFDSearch.h"
#include "face/detect/AFDSparse.h"
#include "face/detect/FDThreadPool.h"
#include "imaging/PXLap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Kept per thread: a hook is called only for searches started on the thread that set it.
thread_local AFDInputReadHook t_inputRead = nullptr;
thread_local void* t_inputReadUser = nullptr;

constexpr int32_t kMaxScale = 50;   // working side 1000: windows stay in the 1024-column integrals

// Applied to the creation record only; the format of each picture is tested by converted()
// instead.
bool acceptedAtCreation(uint32_t f)
{
    switch (f) {
    case 0x10: case 0x101: case 0x105: case 0x201: case 0x501: case 0x503: case 0x504:
    case 0x601: case 0x605: case 0x801: case 0x802: case 0xB03:
        return true;
    default:
        return false;
    }
}

// The rows of a kept engine's working sums below this photo's integral
// may still hold an earlier photo's; the smallest scales' area downscale
// reads a little past the last row, so they are cleared as a new engine has
// them (rows up to `written`, which the last search wrote).
void clearRowsBelow(FDImage* sum, int32_t firstRow, int32_t written)
{
    // With a previous working height of 320 and one of 240 now, firstRow is 241 and written is
    // 321, so rows 241 to 320 are cleared. A new engine has written = 0 and clears nothing here,
    // which relies on creation having zeroed the sums.
    const int32_t end = sum ? std::min(written, sum->height) : 0;
    firstRow = std::max(firstRow, 0);
    if (!sum || !sum->data || firstRow >= end)
        return;
    std::memset(sum->data + int64_t(firstRow) * sum->widthStep, 0, size_t(end - firstRow) * size_t(sum->widthStep));
}

// The formats the input conversion turns into the grey working image.
bool converted(uint32_t f)
{
    return f == FD_INPUT_YUYV || f == FD_INPUT_I420 || f == FD_INPUT_YUV422P || f == FD_INPUT_GREY;
}

// For these formats the search copies three planes and pitches into its record; for the others it
// copies the first only.
bool planarDescriptor(uint32_t f)
{
    return f == 0x10 || f == 0x601 || f == 0x603 || f == 0x801 || f == 0x802;
}

struct SparseSlot
{
    const uint32_t* table;
    int32_t base;    // slot index of the base cascade, -1 for a base
};

// A mirror sits right after its base. Loading in slot order therefore finds the base ready, and
// freeing from the last slot down releases the mirror first. Creation also addresses slots 0 and
// 11 by number, so a new entry must not shift them.
const SparseSlot kSparse[16] = {
    {afSmallFaceSparseModelTable, -1},
    {afSmallFaceSparseModelTableyaw60, -1},
    {afSmallFaceSparseModelTableyawn60, 1},
    {afSmallFaceSparseModelTableRoll30, -1},
    {afSmallFaceSparseModelTableRolln30, 3},
    {afSmallFaceSparseModelTable_YAW_Roll_30, -1},
    {afSmallFaceSparseModelTable_YAW_Roll_30_mirror, 5},
    {afSmallFaceSparseModelTable_YAW_Roll_n30, -1},
    {afSmallFaceSparseModelTable_YAW_Roll_n30_mirror, 7},
    {afSmallFaceSparseModelTable_YAW_90, -1},
    {afSmallFaceSparseModelTable_YAW_90_mirror, 9},
    {afBigFaceSparseModelTable, -1},
    {afBigFaceSparseModelTableyaw60, -1},
    {afBigFaceSparseModelTableyawn60, 12},
    {afBigFaceSparseModelTableRoll30, -1},
    {afBigFaceSparseModelTableRolln30, 14},
};

struct HaarSlot
{
    const uint32_t* table;
    int32_t base;
};

// As in kSparse, a base must come before the slot that names it, because creation loads them in
// order. Slot 6 also becomes the engine's reference cascade.
const HaarSlot kHaar[11] = {
    {afFaceModelTable_YAW_Roll_30_smallface, -1},
    {afFaceModelTable_YAW_Roll_30_Mirror_smallface, 0},
    {afFaceModelTable_YAW_Roll_n30_smallface, -1},
    {afFaceModelTable_YAW_Roll_n30_Mirror_smallface, 2},
    {afFaceModelTable_YAW_90_smallface, -1},
    {afFaceModelTable_YAW_90_Mirror_smallface, 4},
    {afFaceModelTable_smallface, -1},
    {afFaceModelTableyaw60_smallface, -1},
    {afFaceModelTableyawn60_smallface, 7},
    {afFaceModelTableRoll30_smallface, -1},
    {afFaceModelTableRolln30_smallface, 9},
};

// The product is taken in 64 bits, so that creation can compare the total with its limit before
// narrowing it to 32 bits.
int64_t imageBytes(int32_t w, int32_t h, uint32_t depth, int32_t channels)
{
    return 32 + 32 + int64_t(face_ImageStep(w, depth, channels)) * h;
}

// Takes an engine at any stage of its creation: the structures come from calloc, so whatever has
// not been made yet is null and is passed over. The face list's arrays lie inside its own block
// and go with it, while the result arrays are blocks of their own.
void freeEngine(AFDEngine* e)
{
    if (!e)
        return;
    AFDDetectorState* st = e->state;
    if (st) {
        if (st->pool)
            FD_Thread_UnInit(st->pool);
        FDReleaseSearchCache(st);
        for (int k : {7, 8, 9, 10, 0, 1, 2, 3, 4, 5, 6})
            if (st->haar[k])
                face_ReleaseLUTHidCascade(&st->haar[k]);
        // Mirrors before their bases: a mirror borrows its base's tables.
        for (int k = 15; k >= 0; --k)
            if (st->sparse[k])
                face_ReleaseLUTHidSparseCascade(&st->sparse[k]);
        if (st->budgetArena)
            face_DestroyMemManager(&st->budgetArena);
        if (st->arena)
            face_DestroyMemManager(&st->arena);
        if (st->budget)
            face_Free(&st->budget);
        std::free(st->result.rects);
        std::free(st->result.orientations);
        std::free(st);
    }
    std::free(e->faces);
    std::free(e);
}

} // namespace

// Finds the largest power of 1.2 below (shorter side - 1) / 20. A side of 40 gives A = 1.95; the
// loop stops at 2.0736 with k = 4, so start is 1.728 and oddStart is 0. A side of 46 gives A =
// 2.25, k = 5, and both are 2.0736. When A is 1 or less, start is 1 / 1.2.
void AFDStartScale(int32_t W, int32_t H, double* start, double* oddStart)
{
    const double A = double(std::min(W, H) - 1) / 20.0;
    if (A > 1) {
        double s = 1.0;
        int k = 0;
        while (A > s) {
            s *= 1.2;
            ++k;
        }
        s /= 1.2;
        *start = s;
        *oddStart = (k & 1) ? s : 0.0;
    } else {
        *start = 0.8333333333333334;
        *oddStart = 0.0;
    }
}

// Makes an engine without a sample picture: creation reads only the size and format of the record,
// so a square of 20 x scale with no planes is enough. The scale is checked first, which also keeps
// that product small.
int AFD_InitialFaceEngine(void* mc, AFDEngine** engine, int32_t mode, int32_t scale, int32_t maxFaces)
{
    if (scale < 1 || scale > kMaxScale)
        return AFD_BAD_ARGUMENT;
    __tag_IMG_OFFSCREEN creation{};
    creation.format = 0x601;
    creation.width = creation.height = 20 * scale;
    creation.pitch[0] = 20 * scale;
    return AMFPAF_InitialFaceEngine(nullptr, 0, mc, nullptr, &creation, nullptr, engine, mode, scale, maxFaces);
}

// Builds the engine in a fixed order: structures, working size, arenas, images, cascades. Each
// stage uses the one before it, and a failure at any point frees what exists and leaves *out null,
// since *out is set only at the very end.
int AMFPAF_InitialFaceEngine(void* budgetContext, int32_t budgetBytes, void* mc, void*,
                             const __tag_IMG_OFFSCREEN* creation, void*, AFDEngine** out, int32_t mode,
                             int32_t scale, int32_t maxFaces)
{
    if (!out || !creation)
        return AFD_BAD_ARGUMENT;
    *out = nullptr;
    const int32_t w = creation->width, h = creation->height;
    if (maxFaces < 1 || (w < 5 * scale && h < 5 * scale) || w <= 0 || h <= 0 || scale < 1)
        return AFD_BAD_ARGUMENT;
    auto* engine = static_cast<AFDEngine*>(std::calloc(1, sizeof(AFDEngine)));
    auto* st = static_cast<AFDDetectorState*>(std::calloc(1, sizeof(AFDDetectorState)));
    // One block holds the list: a 32-byte header, then 16 bytes of rectangle, 4 of label and 4 of
    // score per face. For 10 faces the rectangles start at 32, the labels at 192 and the scores at
    // 232, and the block ends at 272.
    auto* faces = static_cast<AFDFaceList*>(std::calloc(1, 32 + 24 * size_t(maxFaces)));
    if (engine) {
        engine->state = st;
        engine->faces = faces;
    }
    if (!engine || !st || !faces) {
        // Without an engine the other two blocks were never linked to one, so freeEngine could not
        // reach them.
        if (engine)
            freeEngine(engine);
        else {
            std::free(st);
            std::free(faces);
        }
        return AFD_NO_MEMORY;
    }
    st->result.rects = static_cast<FRRect*>(std::calloc(size_t(maxFaces), 16));
    st->result.orientations = static_cast<int32_t*>(std::calloc(size_t(maxFaces), 4));
    engine->result = &st->result;
    auto* facesBytes = reinterpret_cast<uint8_t*>(faces);
    faces->rects = reinterpret_cast<FRRect*>(facesBytes + 32);
    faces->labels = reinterpret_cast<int32_t*>(facesBytes + 32 + 16 * size_t(maxFaces));
    faces->scores = reinterpret_cast<int32_t*>(facesBytes + 32 + 20 * size_t(maxFaces));
    if (!st->result.rects || !st->result.orientations) {
        freeEngine(engine);
        return AFD_NO_MEMORY;
    }
    if (!acceptedAtCreation(creation->format)) {
        freeEngine(engine);
        return AFD_BAD_ARGUMENT;
    }
    // The working side never exceeds the picture: a longer side of 630 turns scale 50 into 31.
    // Under 20 pixels the scale becomes 0, which takes the 40 below just as 1 does.
    const int32_t longer = std::max(w, h);
    if (20 * scale >= longer)
        scale = longer / 20;
    // Tested after the reduction, so scale 60 passes for 800 pixels, where it has become 40, but
    // fails for 1600, where it stays 60.
    if (scale > kMaxScale) {
        freeEngine(engine);
        return AFD_BAD_ARGUMENT;
    }
    // m is the length the longer side is shrunk to; a picture that already fits keeps ratio 1. At
    // scale 16, 1600 x 1200 gives m = 320 and ratio 5, a working picture of 320 x 240, and buffers
    // of 320 x 320.
    const float m = scale < 2 ? 40.0f : float(20 * scale);
    const float ratio = (m >= float(w) && m >= float(h)) ? 1.0f : float(longer) / m;
    // Buffers for the working side both ways, so that a later picture of
    // the other orientation fits them as well.
    const int32_t side = std::max(int32_t(w / ratio + 0.5f), int32_t(h / ratio + 0.5f));
    const int32_t W = std::max(side, 2), H = std::max(side, 2);
    st->workWidth = W;
    st->workHeight = H;
    st->input = FDImage{32, w, h, FD_DEPTH_8U, creation->format == 0x201 ? 3 : 2, 0, nullptr};

    // Memory budget: an optional arena for the LUT 16-bit sum.
    const int64_t R = 2048 * int64_t(H + 3) + 56;
    // R covers 1024 columns of 16-bit sums over H + 3 rows, plus 56 bytes. For H = 320 it is
    // 661560, so the budget is used only above 673144 bytes. If the first allocation fails, the
    // engine goes on without a budget; if the arena fails, creation does.
    if (budgetBytes > 0 && int64_t(budgetBytes) - R - 5120 > 6464) {
        st->budget = face_Alloc(uint32_t(int64_t(budgetBytes) - R - 5120));
        if (st->budget) {
            st->budgetLength = int32_t(int64_t(budgetBytes) - R - 5120);
            st->budgetArena = face_CreateMemManager(int32_t(R - 24), budgetContext);
            if (!st->budgetArena) {
                freeEngine(engine);
                return AFD_NO_MEMORY;
            }
        }
    }

    // An integral of H rows fills H + 1 rows, which leaves two spare rows below it.
    const int32_t wide = 1024, tall = H + 3;
    const int32_t planeStep = face_ImageStep(W, FD_DEPTH_8U, 1);
    const int64_t plane = int64_t(planeStep) * H;
    const int64_t listBytes = FDWindowListBytes(W, H);
    const int64_t nw = FDWindowUnit(W, H);
    int64_t bytes = 0;
    bytes += 3 * imageBytes(W, H, FD_DEPTH_8U, 1);                     // second scaled, grey, second grey
    bytes += imageBytes((W + 1) / 2, (H + 1) / 2, FD_DEPTH_8U, 1);      // candidate mask
    bytes += 3 * imageBytes(wide, tall, FD_DEPTH_32S, 1);              // working sums, squared sum
    bytes += 2 * imageBytes(51, 51, FD_DEPTH_32S, 1);                  // patch sum, patch squares
    bytes += 2 * imageBytes(wide, tall, FD_DEPTH_16S, 1);              // LUT sum16, sum16
    bytes += imageBytes(50, 50, FD_DEPTH_8U, 1) + imageBytes(37, 39, FD_DEPTH_16S, 1);
    bytes += 4 * plane + 8 * 64 + 5184 + 64;                           // granule planes and headers
    bytes += listBytes + 3 * nw + 256;                                 // window lists, skip marks
    // Must come before the int32_t casts below, which hold only for totals up to this limit.
    // Anything new taken from the arena has to be added to the sum above.
    if (bytes > 0x3FFFFFFF) {
        freeEngine(engine);
        return AFD_NO_MEMORY;
    }
    st->arena = face_CreateMemManager(int32_t(bytes), mc);
    if (!st->arena) {
        freeEngine(engine);
        return AFD_NO_MEMORY;
    }
    FDMemManager* a = st->arena;
    st->secondScaled = face_CreateImage(face_Size(W, H), FD_DEPTH_8U, 1, a);
    st->candidateMask = face_CreateImage(face_Size((W + 1) / 2, (H + 1) / 2), FD_DEPTH_8U, 1, a);
    st->workingSum = face_CreateImage(face_Size(wide, tall), FD_DEPTH_32S, 1, a);
    st->patchSum = face_CreateImage(face_Size(51, 51), FD_DEPTH_32S, 1, a);
    st->patchSquareSum = face_CreateImage(face_Size(51, 51), FD_DEPTH_32S, 1, a);
    // The arena total counts this image in either case, so it fits there when no budget arena was
    // made.
    st->lutSum16 = face_CreateImage(face_Size(wide, tall), FD_DEPTH_16S, 1, st->budgetArena ? st->budgetArena : a);
    st->patch = face_CreateImage(face_Size(50, 50), FD_DEPTH_8U, 1, a);
    st->squareSum = face_CreateImage(face_Size(wide, tall), FD_DEPTH_32S, 1, a);
    st->sum16 = face_CreateImage(face_Size(wide, tall), FD_DEPTH_16S, 1, a);
    st->patchSum16 = face_CreateImage(face_Size(37, 39), FD_DEPTH_16S, 1, a);
    auto* planes = static_cast<uint8_t*>(face_AllocMem(int32_t(4 * plane + 32), a));
    auto* patchPlanes = static_cast<uint8_t*>(face_AllocMem(5184 + 32, a));
    st->grey = face_CreateImage(face_Size(W, H), FD_DEPTH_8U, 1, a);
    st->secondGrey = face_CreateImage(face_Size(W, H), FD_DEPTH_8U, 1, a);
    st->secondWorkingSum = face_CreateImage(face_Size(wide, tall), FD_DEPTH_32S, 1, a);
    void* lists = face_AllocMem(int32_t(listBytes + 8), a);
    st->skipMarks = static_cast<uint8_t*>(face_AllocMem(int32_t(3 * nw + 8), a));
    // One test for all of them is enough, because freeEngine drops the arenas whole and no image
    // needs releasing by itself.
    bool ok = st->secondScaled && st->candidateMask && st->workingSum && st->patchSum && st->patchSquareSum &&
              st->lutSum16 && st->patch && st->squareSum && st->sum16 && st->patchSum16 && planes && patchPlanes &&
              st->grey && st->secondGrey && st->secondWorkingSum && lists && st->skipMarks;
    // The headers own no pixels: they point into the two shared blocks, the patch planes 36 x 36 =
    // 1296 bytes apart, at 0, 1296, 2592 and 3888.
    for (int k = 0; k < 4 && ok; ++k) {
        st->granule[k] = face_CreateImageHeader(face_Size(W, H), FD_DEPTH_8U, 1, planes + k * plane, a);
        st->patchGranule[k] = face_CreateImageHeader(face_Size(36, 36), FD_DEPTH_8U, 1, patchPlanes + k * 1296, a);
        ok = st->granule[k] && st->patchGranule[k];
    }
    if (!ok) {
        freeEngine(engine);
        return AFD_NO_MEMORY;
    }
    // The first search does not clear rows below its integral, as workingSumRows is still 0, so
    // the sums have to start out as zeros.
    std::memset(planes, 0, size_t(4 * plane));
    std::memset(patchPlanes, 0, 5184);
    std::memset(st->skipMarks, 0, size_t(3 * nw));
    for (FDImage* im : {st->workingSum, st->squareSum, st->sum16, st->lutSum16, st->secondWorkingSum})
        std::memset(im->data, 0, size_t(im->widthStep) * size_t(im->height));
    FDSetWindowLists(st, lists);

    // Cascades: the 16 sparse ones in slot order, then the LUT-Haar ones.
    for (int k = 0; k < 16; ++k) {
        // Null for a cascade that stands alone; otherwise an earlier slot, already loaded by this
        // loop.
        const FDSparseCascade* base = kSparse[k].base >= 0 ? st->sparse[kSparse[k].base] : nullptr;
        st->sparse[k] = face_LoadLUTHidSparseCascade(mc, base, kSparse[k].table, 5);
        if (!st->sparse[k]) {
            freeEngine(engine);
            return AFD_NO_CASCADE;
        }
    }
    for (int k = 0; k < 11; ++k) {
        const FDHaarCascade* base = kHaar[k].base >= 0 ? st->haar[kHaar[k].base] : nullptr;
        st->haar[k] = face_LoadLUTHidCascade(mc, base, kHaar[k].table, 5);
        if (!st->haar[k]) {
            freeEngine(engine);
            return AFD_NO_CASCADE;
        }
    }
    st->reference = st->haar[6];
    // A mode outside 1 to 6 becomes 1. The rotation starts at 2 for mode 4, at 3 for mode 5 and at
    // 1 otherwise, the same mapping each new picture applies again.
    st->orientationMode = (mode >= 1 && mode <= 6) ? mode : 1;
    st->currentRotation = mode == 4 ? 2 : mode == 5 ? 3 : 1;
    st->outputPriority = 0;
    st->maxFaces = maxFaces;
    st->outputLimit = maxFaces;
    st->minimumScale = 0.9999999999999998;
    st->scaleArgument = scale;
    st->threadCount = 4;
    AFDStartScale(W, H, &st->currentScale, &st->oddStartScale);
    for (int k : {6, 7, 8, 9, 10, 0, 1, 2, 3, 4, 5})
        face_InitialCascade(st->haar[k], st->patchSum, st->patchSquareSum, st->lutSum16);
    for (int k = 0; k < 16; ++k) {
        afInitialSparseCascade_32shift(st->sparse[k], st->patchSum16, st->squareSum, st->sum16, st->granule,
                                       st->patchGranule);
        // Slots 0 and 11 run with one stage fewer than they were loaded with. The count is lowered
        // only after initialisation, which therefore still sees every stage.
        if (k == 0)
            --st->sparse[0]->stageCount;
    }
    --st->sparse[11]->stageCount;
    *out = engine;
    return AFD_OK;
}

// Checks the caller's picture, resets the per-picture state and copies out the faces. The caller's
// rects and orientations need room for the maxFaces given at creation. The count is zeroed once
// engine and result have passed their checks, so after later failures it reads 0.
int AFD_StillImageFaceDetection(void* mc, AFDEngine* engine, __tag_IMG_OFFSCREEN* image, int32_t secondImage,
                                AFDFaceResult* result, AFDCallback callback, void* user, void*, void*)
{
    if (!image)
        return AFD_BAD_ARGUMENT;
    // Rounds the caller's own record down to even sides: 641 x 481 becomes 640 x 480 and stays so
    // after the call, even if a later check fails.
    image->width &= ~1;
    image->height &= ~1;
    if (!engine || !engine->state)
        return AFD_NO_MEMORY;
    if (!result || !result->rects || !result->orientations)
        return AFD_BAD_ARGUMENT;
    // Nothing is reported unless faces are found.
    result->count = 0;
    const int32_t w = image->width, h = image->height;
    if (w < 2 || h < 2 || !converted(image->format))
        return AFD_BAD_ARGUMENT;
    // A picture longer than 7:1 is answered with success and no faces: 700 x 100 is searched, 702
    // x 100 is not.
    if (int64_t(h) > 7 * int64_t(w) || int64_t(w) > 7 * int64_t(h))
        return AFD_OK;
    AFDDetectorState* st = engine->state;
    FRImg record{};
    record.width = w;
    record.height = h;
    record.format = image->format;
    if (planarDescriptor(image->format)) {
        for (int k = 0; k < 3; ++k) {
            record.planar.pitch[k] = image->pitch[k];
            record.planar.plane[k] = image->plane[k];
        }
    } else {
        record.planar.pitch[0] = image->pitch[0];
        record.planar.plane[0] = image->plane[0];
    }
    st->inputFormat = image->format;
    const int32_t scale = st->scaleArgument;
    // The same formula as at creation, now with this picture's size and the stored, possibly
    // reduced, scale. At scale 16, 4000 x 3000 gives ratio 12.5 and a working picture of 320 x
    // 240.
    const float m = scale < 2 ? 40.0f : float(20 * scale);
    const float ratio = (m >= float(w) && m >= float(h)) ? 1.0f : float(std::max(w, h)) / m;
    st->ratio = ratio;
    st->currentScaleF = ratio;
    st->secondImage = (secondImage == 0 || secondImage == 1) ? secondImage : 0;
    st->found = 0;
    // Derived anew for each picture, which is how a change made by AFD_SetFaceDetectionOrientation
    // takes effect.
    st->currentRotation = st->orientationMode == 4 ? 2 : st->orientationMode == 5 ? 3 : 1;
    st->resume = 0;
    st->finalPass = 0;
    st->largestFaceWidth = 0;
    st->minimumScale = 0.9999999999999998;
    st->input.width = w;
    st->input.height = h;
    st->input.widthStep = image->pitch[0];
    // Both sides are rounded to the nearest pixel, then down to even, so the mask is exactly half
    // the working size. For 1000 x 666 at scale 16 the height comes to 213, giving H = 212 and mh
    // = 106.
    const int32_t mw = int32_t(w / ratio + 0.5f) >> 1, mh = int32_t(h / ratio + 0.5f) >> 1;
    const int32_t W = int32_t(w / ratio + 0.5f) & ~1, H = int32_t(h / ratio + 0.5f) & ~1;
    // The buffers were made for the working side at creation.
    if (W > st->grey->width || H > st->grey->height)
        return AFD_BAD_ARGUMENT;
    // Only the header shrinks to this picture; the pixel memory keeps the size it was created
    // with.
    st->candidateMask->width = mw;
    st->candidateMask->height = mh;
    st->workWidth = W;
    st->workHeight = H;
    AFDStartScale(W, H, &st->currentScale, &st->oddStartScale);
    AFDFaceList* faces = engine->faces;
    faces->count = 0;
    std::memset(faces->rects, 0, sizeof(FRRect) * size_t(st->maxFaces));
    std::memset(faces->labels, 0, sizeof(int32_t) * size_t(st->maxFaces));
    std::memset(faces->scores, 0, sizeof(int32_t) * size_t(st->maxFaces));
    const int32_t size[2] = {w, h};
    const int code = AMFPAF_StillImageFaceDetection(mc, engine, &record, &st->result, size, callback, user);
    if (code != AFD_OK)
        return code;
    // The arrays were allocated for maxFaces entries, so the count is capped before it sizes the
    // two copies.
    const int32_t n = std::min(st->result.count, st->maxFaces);
    result->count = n;
    std::memcpy(result->rects, st->result.rects, sizeof(FRRect) * size_t(n));
    std::memcpy(result->orientations, st->result.orientations, sizeof(int32_t) * size_t(n));
    return AFD_OK;
}

// Runs one search on a prepared state: pool, grey conversion, integrals, detection, then smoothing
// and mapping of the result. It relies on the ratio, working size and start scales that
// AFD_StillImageFaceDetection has just set.
int AMFPAF_StillImageFaceDetection(void* mc, AFDEngine* engine, FRImg* image, AFDFaceResult* result,
                                   const int32_t*, AFDCallback callback, void* user)
{
    if (!engine || !engine->state || !image || !result)
        return AFD_BAD_ARGUMENT;
    AFDDetectorState* st = engine->state;
    result->count = 0;
    if (st->orientationMode == 6)
        st->currentRotation = 1;
    // Until the conversion is done this field carries the address of the picture record, not of
    // pixels.
    st->input.data = reinterpret_cast<uint8_t*>(image);
    FDSearchTimes* times = FDCurrentSearchTimes();
    FDMemStorage* storage = nullptr;
    {
        // The worker pool before the input, which is converted on it too.
        // The engine keeps it from one search to the next, made anew only
        // when the cores the process may use have changed; without one the
        // input is converted here and the search reports the failure.
        PXLap lap(times ? &times->pool : nullptr);
        if (st->pool && st->pool->workerCount != FD_Thread_GetCounts()) {
            FD_Thread_UnInit(st->pool);
            st->pool = nullptr;
        }
        if (!st->pool)
            FD_Thread_Init(mc, &st->pool);
    }
    {
        PXLap lap(times ? &times->input : nullptr);
        if (ZoomAndToGray_YUV422(st, &st->result, 1) != 0)
            return AFD_BAD_ARGUMENT;
        // The picture is not read again: its record is forgotten, and the
        // caller may let it go.
        st->input.data = nullptr;
        if (t_inputRead)
            t_inputRead(t_inputReadUser);
        storage = face_CreateMemStorage(0, mc);
        if (!storage)
            return AFD_NO_MEMORY;
        // A copy of the header is narrowed, so the integral covers only the part in use. The
        // image's own header must keep its created size, because the next picture is checked
        // against it.
        FDImage grey = *st->grey;
        grey.width = st->workWidth;
        grey.height = st->workHeight;
        face_Integral(&grey, st->workingSum, nullptr);
        // The second sums are only ever written in step with the first, so
        // the same rows are cleared in both.
        clearRowsBelow(st->workingSum, st->workHeight + 1, st->workingSumRows);
        clearRowsBelow(st->secondWorkingSum, st->workHeight + 1, st->workingSumRows);
        // Updated only after both clears, which need the height of the previous search.
        st->workingSumRows = st->workHeight + 1;
        if (st->secondImage == 1) {
            FDImage second = *st->secondGrey;
            second.width = st->workWidth;
            second.height = st->workHeight;
            face_Integral(&second, st->secondWorkingSum, nullptr);
        }
    }
    // The code is kept rather than tested at once, so that the storage is released whether or not
    // the detection succeeded.
    const int code = face_HaarDetectObjects(mc, engine, storage, callback, user);
    face_ExpSmooth(result, engine->faces, st);
    AFDMapResult(result, st->ratio);
    face_ReleaseMemStorage(&storage, mc);
    return code;
}

// Passing a null hook switches the call off and drops the user pointer with it.
void AFDSetInputReadHook(AFDInputReadHook hook, void* user)
{
    t_inputRead = hook;
    t_inputReadUser = hook ? user : nullptr;
}

// Only this function's copy of the pointer is set to null; the caller must stop using its own.
int AFD_UninitialFaceEngine(void* mc, AFDEngine* engine)
{
    return AMFPAF_UninitialFaceEngine(nullptr, mc, &engine, nullptr);
}

// Sets the caller's pointer to null after freeing, so a second call finds nothing to free and
// returns success, as it does for an engine that was never made.
int AMFPAF_UninitialFaceEngine(void*, void*, AFDEngine** engine, void*)
{
    if (!engine || !*engine)
        return AFD_OK;
    freeEngine(*engine);
    *engine = nullptr;
    return AFD_OK;
}

int AFD_SetFaceOutPriority(AFDEngine* engine, int32_t priority)
{
    return AMFPAF_SetFaceOutPriority(engine, priority);
}

// A value outside 0 to 2 is stored as 0 and still reported as success.
int AMFPAF_SetFaceOutPriority(AFDEngine* engine, int32_t priority)
{
    if (!engine || !engine->state)
        return AFD_BAD_ARGUMENT;
    engine->state->outputPriority = (priority >= 0 && priority <= 2) ? priority : 0;
    return AFD_OK;
}

// Zero, a negative number or more than maxFaces means maxFaces: with room for 10 faces, 0 and 25
// both give 10, and 4 gives 4.
int AMFPAF_SetFaceOutNumber(AFDEngine* engine, int32_t n)
{
    if (!engine || !engine->state)
        return AFD_BAD_ARGUMENT;
    AFDDetectorState* st = engine->state;
    st->outputLimit = (n <= 0 || n > st->maxFaces) ? st->maxFaces : n;
    return AFD_OK;
}

// Narrower than creation, which takes modes 1 to 6: here 1, 6 and anything else outside 2 to 5
// become 3. The next picture picks it up.
int AFD_SetFaceDetectionOrientation(AFDEngine* engine, int32_t mode)
{
    if (!engine || !engine->state)
        return AFD_BAD_ARGUMENT;
    engine->state->orientationMode = (mode >= 2 && mode <= 5) ? mode : 3;
    return AFD_OK;
}

int AFD_SetFaceDetectionThreadNumberandPriority(AFDEngine* engine, int32_t threads, int32_t priority)
{
    if (!engine || !engine->state || threads <= 0)
        return AFD_BAD_ARGUMENT;
    engine->state->threadCount = threads;
    if (priority < -2 || priority > 2)
        return AFD_BAD_ARGUMENT;
    engine->state->threadPriority = priority;
    return AFD_OK;
}

// Does nothing and reports success; a running search is not held up.
int AFD_FaceDetectionThreadPause()
{
    return AFD_OK;
}

int AFD_FaceDetectionThreadResume()
{
    return AFD_OK;
}

int AMFPAF_TuneRectangleStability()
{
    return AFD_OK;
}

// Scores five poses at a point by comparing 30 pairs of bytes around it and returns the index of
// the best, the lower index on a tie. Null input and no positive score also give 0, the same as
// pose 0. The offsets are not checked against the image, so the caller must keep the point far
// enough inside.
int32_t poseEstimation(const uint8_t* image, int32_t x, int32_t y, int32_t step)
{
    static const int32_t thresholds[5] = {6291, 3034, 3045, 3420, 3435};
    if (!image)
        return 0;
    const uint8_t* anchor = image + int64_t(y) * step + x;
    int32_t best = 0;
    int64_t bestScore = 0;
    for (int32_t p = 0; p < 5; ++p) {
        int64_t sum = 0;
        for (int32_t k = 0; k < 30; ++k) {
            const int32_t* d = afPosePointPara[p][k];
            const uint8_t first = anchor[int64_t(d[1]) * step + d[0]];
            const uint8_t second = anchor[int64_t(d[3]) * step + d[2]];
            // Equal bytes count as -1, like a brighter second byte; the pair's weight is added
            // when this differs from the table's sign.
            const int32_t bit = second < first ? 0 : -1;
            if (bit != afPoseSignPara[p][k])
                sum += afPosePara[p][k];
        }
        // Dividing by the pose's own threshold, with 16 fraction bits, makes the sums comparable.
        // A sum of 3000 for pose 0 gives 31252, while 2000 for pose 1 gives 43201 and wins.
        const int64_t score = (sum << 16) / thresholds[p];
        if (score > 0 && score > bestScore) {
            bestScore = score;
            best = p;
        }
    }
    return best;
}

/*
 * Gives access to a salon handle: it stores options, copies face data between handles, hands out
 * makeup masks and curves, and reads or installs skin masks. Makeup requests go through
 * faceHandle, which first refreshes the makeup handle's outline from the stored landmarks. Skin
 * masks come from the skin contexts: one-context mode uses the context at index 0 for all faces,
 * otherwise each face has its own, and a negative face index then means merging on reading and
 * splitting on writing. The drawing functions adapt their arguments and pass them to the afm
 * routines.
 */
#include "face/salon/FSAccess.h"

#include "face/makeup/AFMHandle.h"
#include "face/skin/AFSContext.h"
#include "face/skin/AFSSkinMask.h"

#include <algorithm>
#include <cstring>

namespace {

bool oneContextMode(const FSHandle* h) { return (h->flags & FS_FLAG_ONE_SKIN_CONTEXT) != 0; }

// Sets the stored landmarks on the makeup handle at each call, so a mask or curve asked for next
// follows the current landmarks. Returns null for a face out of range or without a makeup handle,
// which the callers turn into FS_ERR_ARG.
AFMHandle* faceHandle(FSHandle* h, int32_t face)
{
    if (h == nullptr || face < 0 || face >= h->faceCount || face >= kFSMaxFaces)
        return nullptr;
    AFMHandle* m = h->makeupHandles[face];
    if (m != nullptr)
        AFM_SetInputFaceOutline(m, h->landmarks[face].points, static_cast<uint64_t>(h->landmarks[face].count));
    return m;
}

AFMRect toAfm(const FRRect& r) { return AFMRect{r.left, r.top, r.right, r.bottom}; }

// The caller must pass an index inside skinContexts, as no range is checked here. None of the
// callers frees the pixels placed in out.
int64_t maskDetect(FSHandle* h, int32_t face, FRImg* out)
{
    AFSContext* c = h->skinContexts[face];
    if (c == nullptr)
        return FS_ERR_ARG;
    const long rc = AFS_SkinMaskDetect(c, h->makeupHandles[face], nullptr, out);
    return rc;
}

// Merges the masks of every face into the handle's own mask.
int64_t mergeMasks(FSHandle* h, const FRImg& first)
{
    FSJMemFree(h->mem, h->skinMask.chunky.data);
    h->skinMask = first;
    // The pixels of first are not the handle's to free, so the copied pointer is cleared at once;
    // left in place, the next merge would free it at the top of this function.
    h->skinMask.chunky.data = nullptr;
    const int32_t wg = first.width, hg = first.height;
    if (wg <= 0 || hg <= 0 || first.chunky.data == nullptr)
        return 0;   // reported as an empty mask by the caller
    const int32_t pitch = static_cast<int32_t>(FSJMemLength(static_cast<uint64_t>(wg)));
    auto* data = static_cast<uint8_t*>(FSJMemAlloc(h->mem, uint64_t(pitch) * uint64_t(hg)));
    if (data == nullptr) {
        h->skinMask = FRImg{};
        return FS_ERR_MEMORY;
    }
    FSJImgMemCpy(data, pitch, first.chunky.data, first.chunky.pitch, wg, hg);
    h->skinMask.chunky.pitch = pitch;
    h->skinMask.chunky.data = data;
    for (int32_t f = 1; f < h->faceCount; ++f) {
        FRImg m{};
        const int64_t rc = maskDetect(h, f, &m);
        // Stopping here leaves a partly merged mask in the handle, which still owns the buffer;
        // the next merge frees it.
        if (rc != 0)
            return rc;
        if (m.width <= 0 || m.height <= 0 || m.chunky.data == nullptr)
            continue;
        // Steps in 15-bit fixed point map this mask onto the first one's size, rounding down. A
        // width of 160 against wg = 320 gives sx = 16384, so x = 101 reads column 50 and the last
        // x = 319 reads column 159, still inside the row.
        const int64_t sx = (int64_t(m.width) << 15) / wg, sy = (int64_t(m.height) << 15) / hg;
        for (int32_t y = 0; y < hg; ++y) {
            const uint8_t* src = m.chunky.data + ((y * sy) >> 15) * int64_t(m.chunky.pitch);
            uint8_t* dst = data + int64_t(y) * pitch;
            for (int32_t x = 0; x < wg; ++x)
                dst[x] = std::max(dst[x], src[(x * sx) >> 15]);
        }
    }
    return 0;
}

// A stack entry of the region growing. 16 bits per coordinate suffice because FS_SetSkinMask
// refuses masks reaching past 32767.
struct GrowPoint
{
    uint16_t x;
    uint16_t y;
};

// The connected non-zero region of the mask around the face's centre into
// work (cleared first). -201 when the stack cannot be had.
int64_t growRegion(void* mem, const FSMask& mask, int32_t gw, int32_t gh, uint8_t* work, int32_t workPitch,
                   const FRRect& faceRect, int32_t scale)
{
    std::memset(work, 0, size_t(workPitch) * size_t(gh));
    FRRect r = faceRect;
    // Brings the face rectangle from frame to mask size: 200..400 at scale 2 becomes 100..200,
    // centre 150. A scale of 0, which results when the frame is shorter than the mask, leaves it
    // as it is and avoids a division by zero.
    if (scale > 0)
        r = FRRect{r.left / scale, r.top / scale, r.right / scale, r.bottom / scale};
    const int64_t cx = (int64_t(r.left) + r.right) / 2, cy = (int64_t(r.top) + r.bottom) / 2;
    const int64_t W = int64_t(mask.rect.right) - mask.rect.left, H = int64_t(mask.rect.bottom) - mask.rect.top;
    const int64_t xEnd = std::min<int64_t>(W, gw), yEnd = std::min<int64_t>(H, gh);
    auto at = [&](int64_t x, int64_t y) { return mask.data[y * mask.pitch + x]; };
    int64_t seedX = -1, seedY = -1;
    // The seed search widens step by step: step j looks at rows cy - j and cy + j from column cx -
    // j to cx + j. With the centre at (150, 80), j = 3 covers rows 77 and 83, columns 147 to 153.
    // The first non-zero pixel stops both loops, the upper row being tried first in a column.
    for (int64_t j = 0; j < W / 2 && seedX < 0; ++j) {
        for (int64_t x = std::max<int64_t>(cx - j, 0); x < std::min(cx + j + 1, xEnd) && seedX < 0; ++x) {
            if (cy - j >= 0 && cy - j < yEnd && at(x, cy - j) != 0)
                seedX = x, seedY = cy - j;
            else if (cy + j >= 0 && cy + j < yEnd && at(x, cy + j) != 0)
                seedX = x, seedY = cy + j;
        }
    }
    if (seedX < 0)
        return 0;   // no skin around this face: it gets an empty mask
    const int64_t capacity = int64_t(gw) * gh;
    auto* stack = static_cast<GrowPoint*>(FSJMemAlloc(mem, sizeof(GrowPoint) * uint64_t(capacity)));
    if (stack == nullptr)
        return FS_ERR_MEMORY;
    int64_t top = 0;
    stack[top++] = GrowPoint{uint16_t(seedX), uint16_t(seedY)};
    auto open = [&](int64_t x, int64_t y) { return work[y * workPitch + x] == 0 && at(x, y) != 0; };
    while (top > 0) {
        const GrowPoint p = stack[--top];
        const int64_t x = p.x, y = p.y;
        // A pixel can be pushed by several neighbours before its turn comes, so it is tested again
        // when popped.
        if (!open(x, y))
            continue;
        // Storing the mask's own value keeps its gradations and, being non-zero, also marks the
        // pixel as visited, which is what ends the growth.
        work[y * workPitch + x] = at(x, y);
        const int64_t nx[4] = {x - 1, x + 1, x, x};
        const int64_t ny[4] = {y, y, y - 1, y + 1};
        for (int k = 0; k < 4; ++k) {
            if (nx[k] < 0 || nx[k] >= gw || ny[k] < 0 || ny[k] >= gh || top > capacity - 3)
                continue;
            if (open(nx[k], ny[k]))
                stack[top++] = GrowPoint{uint16_t(nx[k]), uint16_t(ny[k])};
        }
    }
    FSJMemFree(mem, stack);
    return 0;
}

} // namespace

int64_t FS_EnableMultiThread(FSHandle* h, int64_t value)
{
    if (h == nullptr)
        return FS_ERR_ARG;
    h->multiThread = value;
    return 0;
}

int64_t FS_EnableIrisDetectInAdvance(FSHandle* h, int64_t value)
{
    if (h == nullptr)
        return FS_ERR_ARG;
    h->irisInAdvance = value;
    return 0;
}

int64_t FS_VideoImageDiff(FSHandle* h, int32_t degrees)
{
    if (h == nullptr)
        return FS_ERR_ARG;
    h->videoRotation = degrees;
    return 0;
}

int64_t FS_EnableVideoFlip(FSHandle* h, int64_t on, int64_t vertical)
{
    if (h == nullptr)
        return FS_ERR_ARG;
    h->mirrorOn = on;
    h->mirrorVertical = vertical;
    return 0;
}

int64_t FS_ImageOffset(FSHandle* h, int64_t x, int64_t y)
{
    if (h == nullptr)
        return FS_ERR_ARG;
    h->offsetX = x;
    h->offsetY = y;
    return 0;
}

int64_t FS_CopyInfo(FSHandle* dst, const FSHandle* src)
{
    if (dst == nullptr || src == nullptr)
        return FS_ERR_ARG;
    std::memcpy(dst->faceOrients, src->faceOrients, sizeof dst->faceOrients);
    std::memcpy(dst->faceRects, src->faceRects, sizeof dst->faceRects);
    dst->faceCount = src->faceCount;
    for (int32_t i = 0; i < src->faceCount && i < kFSMaxFaces; ++i) {
        // Points are copied within the array's bounds, so a negative count copies none, while the
        // count itself goes over unchanged. Code reading dst's points must limit it again, as
        // FS_DrawFeaturePoints does.
        const int32_t n = std::clamp<int32_t>(src->landmarks[i].count, 0, kFSLandmarkCount);
        dst->landmarks[i].count = src->landmarks[i].count;
        std::memcpy(dst->landmarks[i].points, src->landmarks[i].points, sizeof(__tag_point) * n);
    }
    dst->previousFrame = src->previousFrame;
    return 0;
}

int64_t FS_GetEyeMask(FSHandle* h, int32_t face, AFMAreaMask* left, AFMAreaMask* right)
{
    AFMHandle* m = faceHandle(h, face);
    return m == nullptr ? FS_ERR_ARG : AFM_GetEyeMask(m, left, right);
}

int64_t FS_GetLipMask(FSHandle* h, int32_t face, AFMAreaMask* out)
{
    AFMHandle* m = faceHandle(h, face);
    return m == nullptr ? FS_ERR_ARG : AFM_GetLipMask(m, out);
}

int64_t FS_GetBrowCurve(FSHandle* h, int32_t face, AFMCurve* left, AFMCurve* right)
{
    AFMHandle* m = faceHandle(h, face);
    return m == nullptr ? FS_ERR_ARG : AFM_GetEyebrowCurve(m, left, right);
}

int64_t FS_GetSkinMask(FSHandle* h, int32_t face, FSMask* out)
{
    if (h == nullptr || out == nullptr || face >= h->faceCount)
        return FS_ERR_ARG;
    FRImg mask{};
    const FRImg* result = &mask;
    if (oneContextMode(h)) {
        if (face >= 0)
            return FS_ERR_ALL_FACES_MODE;
        const int64_t rc = maskDetect(h, 0, &mask);
        if (rc != 0)
            return rc;
    } else if (face >= 0) {
        const int64_t rc = maskDetect(h, face, &mask);
        if (rc != 0)
            return rc;
    } else {
        const int64_t rc = maskDetect(h, 0, &mask);
        if (rc != 0)
            return rc;
        // A single face needs no merge: its mask is handed out directly and the handle's own
        // skinMask stays untouched.
        if (h->faceCount >= 2) {
            const int64_t mergeRc = mergeMasks(h, mask);
            if (mergeRc != 0)
                return mergeRc;
            result = &h->skinMask;
        }
    }
    // Filled in before the emptiness test, so out also describes the result when FS_ERR_NO_MASK is
    // returned.
    out->data = result->chunky.data;
    out->pitch = result->chunky.pitch;
    out->rect = FRRect{0, 0, result->width, result->height};
    if (result->width <= 0 || result->height <= 0 || result->chunky.data == nullptr)
        return FS_ERR_NO_MASK;
    return 0;
}

int64_t FS_SetSkinMask(FSHandle* h, int32_t face, const FSMask* mask)
{
    if (h == nullptr || mask == nullptr || face >= h->faceCount || mask->data == nullptr ||
        mask->rect.right <= mask->rect.left || mask->rect.bottom <= mask->rect.top || mask->rect.right > 32767 ||
        mask->rect.bottom > 32767 || mask->rect.left < 0 || mask->rect.top < 0 || mask->pitch < mask->rect.right)
        return FS_ERR_ARG;
    FRImg image{};
    // The image starts at column 0 and row 0 of the data, so its size is the rectangle's right and
    // bottom edge; the pitch check above compares with right for the same reason.
    image.width = mask->rect.right;
    image.height = mask->rect.bottom;
    image.format = 0;
    image.chunky.pitch = mask->pitch;
    image.chunky.data = mask->data;
    auto install = [h](int32_t i, const FRImg& m) -> int64_t {
        if (h->skinContexts[i] == nullptr)
            return FS_ERR_ARG;
        return AFS_SkinMaskSet(h->skinContexts[i], &m);
    };
    if (oneContextMode(h)) {
        if (face >= 0)
            return FS_ERR_ALL_FACES_MODE;
        return install(0, image);
    }
    if (face >= 0)
        return install(face, image);

    const int32_t gw = mask->rect.right, gh = mask->rect.bottom;
    // Whole-number ratio of frame to mask height: 1080 over 540 gives 2, 1080 over 700 gives 1.
    // growRegion divides the face rectangle by it.
    const int32_t scale = h->frame.height / (mask->rect.bottom - mask->rect.top);
    const int32_t workPitch = static_cast<int32_t>(FSJMemLength(static_cast<uint64_t>(gw)));
    // One buffer serves the faces in turn: growRegion clears and refills it, then install passes
    // it on. The first error ends the loop, faces before it keep their new masks, and the buffer
    // is freed either way.
    auto* work = static_cast<uint8_t*>(FSJMemAlloc(h->mem, uint64_t(workPitch) * uint64_t(gh)));
    if (work == nullptr)
        return FS_ERR_MEMORY;
    FRImg workImage = image;
    workImage.chunky.pitch = workPitch;
    workImage.chunky.data = work;
    int64_t rc = 0;
    for (int32_t i = 0; i < h->faceCount && rc == 0; ++i) {
        rc = growRegion(h->mem, *mask, gw, gh, work, workPitch, h->faceRects[i], scale);
        if (rc == 0)
            rc = install(i, workImage);
    }
    FSJMemFree(h->mem, work);
    return rc;
}

int64_t FSDrawRectInImage(FSImg* img, const FRRect* rect, uint32_t colour, int64_t halfThickness)
{
    if (rect == nullptr)
        return FS_ERR_ARG;
    const AFMRect r = toAfm(*rect);
    return afmDrawRectInImage(img, &r, colour, halfThickness);
}

void _DrawRectInImage(FSImg* img, const FRRect* rect, uint32_t colour, int64_t halfThickness)
{
    FSDrawRectInImage(img, rect, colour, halfThickness);
}

int64_t FSDrawPointInImage(FSImg* img, const __tag_point* centre, uint32_t colour, int64_t radius)
{
    return afmDrawPointInImage(img, centre, colour, radius);
}

int64_t FSDrawEllipseInImage(FSImg* img, const FSEllipse* e, uint32_t colour)
{
    if (e == nullptr)
        return FS_ERR_ARG;
    const AFMEllipse a{e->cx, e->cy, e->a, e->b, e->angle};
    return afmDrawEllipseInImage(img, &a, colour);
}

int64_t FSDrawLineInImage(FSImg* img, const __tag_point* start, const __tag_point* end, uint32_t colour,
                          int64_t halfThickness)
{
    return afmDrawLineInImage(img, start, end, colour, halfThickness);
}

void FS_DrawFeaturePoints(FSHandle* h, const __tag_IMG_OFFSCREEN* frame, int64_t pointSize)
{
    if (h == nullptr || frame == nullptr)
        return;
    for (int32_t i = 0; i < h->keyCount && i < kFSMaxFaces; ++i) {
        FSImg img{};
        const uint32_t interior = FSInteriorFormat(frame->format);
        img.format = interior != 0 ? interior : frame->format;
        img.width = frame->width;
        img.height = frame->height;
        // The planes are shared with frame, so the drawing lands in the caller's pixels although
        // the record is const.
        for (int k = 0; k < 4; ++k) {
            img.plane[k] = frame->plane[k];
            img.pitch[k] = frame->pitch[k];
        }
        if (pointSize >= 0) {
            const FSLandmarks& s = h->landmarks[i];
            for (int32_t k = 0; k < std::min(s.count, kFSLandmarkCount); ++k) {
                // With right and bottom exclusive, a landmark at (40, 60) gives a 2 x 2 rectangle
                // over columns 40 to 41 and rows 60 to 61.
                const FRRect r{s.points[k].x, s.points[k].y, s.points[k].x + 2, s.points[k].y + 2};
                _DrawRectInImage(&img, &r, 0xFFFFFF, pointSize);
            }
        }
        _DrawRectInImage(&img, &h->faceRects[i], 0xFF, 1);
    }
}

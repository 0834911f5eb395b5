/*
 * Reshapes the faces of one image by warping the pixels of each face's transform regions.
 * FPTransform asks for a face's regions and decides where the result lands: inside the work image,
 * in a separate dst, or back in src by way of a temporary copy. FP_DoTransform then handles one
 * region, choosing by the handle's kind between the distortion model, the nose highlight and the
 * expression warp. The handle carries the state they share: the model's update callback, the
 * region list and the expression nodes, which are needed until a face's last region is done.
 */
#include "face/reshape/FPTransform.h"

#include "face/reshape/FPExpression.h"
#include "face/reshape/FPExpressionWarp.h"
#include "face/reshape/FPModelParams.h"
#include "face/reshape/FPModelWarp.h"
#include "face/reshape/FPNose.h"
#include "face/reshape/FPRegion.h"
#include "face/reshape/FPSharpen.h"

#include <cstdlib>
#include <initializer_list>

namespace {

bool yuvFormat(uint32_t f)
{
    switch (f) {
    case IMG_FMT_YUYV:
    case IMG_FMT_Y1VY0U:
    case IMG_FMT_I420:
    case IMG_FMT_YUV422P:
    case IMG_FMT_I420B:
    case IMG_FMT_NV12:
    case IMG_FMT_NV21:
    case IMG_FMT_YUV422LP:
        return true;
    default:
        return false;
    }
}

int planeCount(uint32_t f)
{
    switch (f) {
    case IMG_FMT_I420:
    case IMG_FMT_YUV422P:
    case IMG_FMT_I420B:
        return 3;
    case IMG_FMT_NV12:
    case IMG_FMT_NV21:
    case IMG_FMT_YUV422LP:
        return 2;
    default:
        return 1;
    }
}

bool planesPresent(const __tag_IMG_OFFSCREEN* img)
{
    for (int p = 0; p < planeCount(img->format); ++p)
        if (!img->plane[p])
            return false;
    return true;
}

// A temporary image of w x h in the layout of format, one block at plane[0]
// from allocateZeroed (released with std::free); false when it cannot be
// allocated.
bool makeTemporary(__tag_IMG_OFFSCREEN* t, uint32_t f, int32_t w, int32_t h, int32_t unit, bool eyeLayout,
                   void* (*allocateZeroed)(size_t, size_t))
{
    *t = {};
    t->format = f;
    t->width = w;
    t->height = h;
    const int64_t P = (int64_t(w) + 3) & ~int64_t(3);
    const bool half = f == IMG_FMT_I420 || f == IMG_FMT_I420B || f == IMG_FMT_NV12 || f == IMG_FMT_NV21;
    // P is w rounded up to a multiple of 4, and the 4:2:0 layouts halve the chroma rows. An I420
    // image of 5 x 4 has P = 8: luma takes 8 * 4 = 32 bytes and each chroma plane 4 * 2 = 8,
    // together the P * h * 3 / 2 = 48 reserved below without eyeLayout.
    const int64_t chromaRows = half ? h / 2 : h;
    int64_t bytes;
    const int planes = planeCount(f);
    if (planes == 1)
        bytes = ((int64_t(w) * unit + 3) & ~int64_t(3)) * h;
    else if (eyeLayout || !half)
        bytes = 2 * P * h;
    else
        bytes = P * h * 3 / 2;
    uint8_t* block = static_cast<uint8_t*>(allocateZeroed(size_t(bytes > 0 ? bytes : 1), 1));
    if (!block)
        return false;
    t->plane[0] = block;
    if (planes == 1) {
        t->pitch[0] = int32_t((int64_t(w) * unit + 3) & ~int64_t(3));
    } else if (planes == 3) {
        t->pitch[0] = int32_t(P);
        t->plane[1] = block + P * h;
        t->pitch[1] = int32_t(P / 2);
        t->plane[2] = t->plane[1] + (P / 2) * chromaRows;
        t->pitch[2] = int32_t(P / 2);
    } else {
        t->pitch[0] = int32_t(P);
        t->plane[1] = block + P * h;
        t->pitch[1] = int32_t(P);
    }
    return true;
}

// The view owns no pixels: its planes lead into image, offset to (x, y), so a warp or copy into
// the view changes the image itself. The caller must keep the rectangle inside the image.
__tag_IMG_OFFSCREEN subView(const __tag_IMG_OFFSCREEN* image, int32_t x, int32_t y, int32_t w, int32_t h,
                            int32_t unit)
{
    __tag_IMG_OFFSCREEN v{};
    v.format = image->format;
    v.width = w;
    v.height = h;
    ftFillOffscnData(&v, image, x, y, unit);
    return v;
}

// plane[0] alone is handed over. In planar layouts the chroma must therefore already be in the
// destination, which enlargeEye ensures by copying the whole eye first.
long sharpenInto(uint32_t f, const __tag_IMG_OFFSCREEN* from, __tag_IMG_OFFSCREEN* to, int32_t w, int32_t h)
{
    if (f == IMG_FMT_YUYV)
        return FPSharpenEdge_YUYV(from->plane[0], w, h, from->pitch[0], to->plane[0], to->pitch[0], 0.5f);
    if (f == IMG_FMT_Y1VY0U)
        return FPSharpenEdge_YVYU(from->plane[0], w, h, from->pitch[0], to->plane[0], to->pitch[0], 0.5f);
    return FPSharpenEdge_YUVPlanar(from->plane[0], w, h, from->pitch[0], to->plane[0], to->pitch[0], 0.5f);
}

// The bubble over one eye rectangle of the region in view.
long enlargeEye(FPReshapeHandle* handle, __tag_IMG_OFFSCREEN* view, __tag_IMG_OFFSCREEN* dstView,
                const FRRect& region, const FRRect& eye, int32_t intensity, int32_t unit)
{
    const int32_t w = eye.right - eye.left, h = eye.bottom - eye.top;
    // Eye rectangles are in frame coordinates while the view starts at the region's corner: an eye
    // at left = 130 in a region at left = 100 begins at column 30 of the view.
    const int32_t x = eye.left - region.left, y = eye.top - region.top;
    if (w < 3 || h < 3)
        return 0;
    // An eye rectangle reaching out of the region is left alone.
    if (x < 0 || y < 0 || x + w > view->width || y + h > view->height)
        return 0;
    const uint32_t f = view->format;
    __tag_IMG_OFFSCREEN src = subView(view, x, y, w, h, unit);
    FRRect rect = eye;
    if (dstView) {
        __tag_IMG_OFFSCREEN dst = subView(dstView, x, y, w, h, unit);
        const long r = FPCallForModel(handle->model, &rect, &src, &dst, unit, 2, 2, intensity, f);
        if (r)
            return r;
        // The warped eye is copied back into the source view, because the slimming that may follow
        // reads from there; without this it would start from the unwarped pixels.
        ftCopyOffscnData(&src, &dst, w, h, unit);
        return 0;
    }
    __tag_IMG_OFFSCREEN tmp;
    const auto heap = [](size_t count, size_t size) { return std::malloc(count * size); };
    if (!makeTemporary(&tmp, f, w, h, unit, true, heap))
        return 4;
    // malloc leaves the block unset and the whole of it is copied back afterwards, so it starts as
    // a copy of the eye; a pixel the warp does not write keeps its original value.
    ftCopyOffscnData(&tmp, &src, w, h, unit);
    const long r = FPCallForModel(handle->model, &rect, &src, &tmp, unit, 2, 2, intensity, f);
    if (r) {
        std::free(tmp.plane[0]);
        return r;
    }
    // The warped eye goes back into the region (chroma included), its luma
    // through the edge sharpening in the full size mode.
    ftCopyOffscnData(&src, &tmp, w, h, unit);
    // Sharpening reads the warped copy and writes the region, so it does not read its own output.
    // Eyes under 9 pixels either way keep the plain copy.
    if (w >= 9 && h >= 9 && handle->sizeMode == 2 && yuvFormat(f))
        sharpenInto(f, &tmp, &src, w, h);
    std::free(tmp.plane[0]);
    return 0;
}

} // namespace

// Runs one region through the stages of its kind. For FP_RESHAPE_EYE_FACE the bubbles come first
// and the slimming then works over the region with the enlarged eyes in it. The expression warp
// rewrites its node's coordinates, so a node may go through here just once.
long FP_DoTransform(FPReshapeHandle* handle, __tag_IMG_OFFSCREEN* view, __tag_IMG_OFFSCREEN* dstView,
                    const FRRect* region)
{
    if (!handle || !view || !region || !handle->model || !handle->regions || !handle->regions->rects)
        return 2;
    if (dstView && (dstView->width != view->width || dstView->height != view->height))
        return 2;
    if (view->width != region->right - region->left || view->height != region->bottom - region->top)
        return 2;
    const uint32_t f = view->format;
    const int32_t unit = FPFormatUnit(f);
    const int32_t kind = handle->kind;
    FPDistortModel* model = handle->model;
    if (kind == FP_RESHAPE_EYE_FACE || kind == FP_RESHAPE_BIG_EYE) {
        // The combined kind keeps the slimming strength in intensity[0], so its eye strength sits
        // in intensity[1]; the eye kind on its own uses intensity[0].
        const int32_t b = kind == FP_RESHAPE_EYE_FACE ? handle->intensity[1] : handle->intensity[0];
        FPInitBubble(b, model);
        // Both stages share one model, so each sets its own update callback, right after its init
        // call, before warping.
        model->update = &FPUpdateValueBubble;
        for (int e = 1; e <= 2; ++e) {
            const long r = enlargeEye(handle, view, dstView, *region, handle->regions->rects[e], b, unit);
            if (r)
                return r;
        }
        if (kind == FP_RESHAPE_BIG_EYE)
            return 0;
    }
    if (kind == FP_RESHAPE_EYE_FACE || kind == FP_RESHAPE_SLIM_FACE) {
        FPInitSharpChin(handle->intensity[0], model);
        model->update = &FPUpdateValueSharpChin;
        return FPCallForModel(model, region, view, dstView, unit, 1, handle->sizeMode, handle->intensity[0], f);
    }
    // The expression kinds: the node of the region; without one the region
    // stays unchanged.
    FPFaceParams* params = handle->faceParams;
    FPTransformInfo* info = handle->transform;
    if (!params || !info)
        return 0;
    // Region i of the list goes with node i: the two are turned back into
    // the image with different roundings for quarter-turned faces, so the
    // rectangles need not be equal.
    const FPRegionList* list = handle->regions;
    // Stays -1 when no rectangle has the same four edges; the node walk then does not move and the
    // check after it leaves the region unchanged. With equal rectangles the first one wins.
    int32_t index = -1;
    for (int32_t i = 0; i < list->count && index < 0; ++i)
        if (list->rects[i].left == region->left && list->rects[i].right == region->right &&
            list->rects[i].top == region->top && list->rects[i].bottom == region->bottom)
            index = i;
    FPExpRegion* node = params->regions;
    for (int32_t i = 0; node && i < index; ++i)
        node = node->next;
    if (index < 0 || !node)
        return 0;
    if (kind == FP_RESHAPE_NOSE_HIGHLIGHT) {
        FPInitTransformForNose(info, view, dstView, 0, 0, handle->width, handle->height);
        info->workWidth = handle->workWidth;
        info->workHeight = handle->workHeight;
        return FPDoNoseHighlight_2(info, node, handle->roll) ? 0 : 4;
    }
    FP_InitTransform(info, view, dstView, 0, 0);
    info->workWidth = handle->workWidth;
    info->workHeight = handle->workHeight;
    // The pairs relative to the region.
    for (FPPointPair* p = node->pointPairs; p; p = p->next) {
        // The shift is written into the node itself: with region->left = 100, x = 130 becomes 30.
        // A second pass over the same node would subtract the corner twice.
        p->src = {p->src.x - region->left, p->src.y - region->top};
        p->dst = {p->dst.x - region->left, p->dst.y - region->top};
    }
    for (FPLinePair* l = node->linePairs; l; l = l->next)
        for (__tag_point* q : {&l->srcStart, &l->srcEnd, &l->dstStart, &l->dstEnd})
            *q = {q->x - region->left, q->y - region->top};
    return FPDoTransform(info, node) ? 0 : 4;
}

long FPTransform(FPReshapeHandle* handle, __tag_IMG_OFFSCREEN* src, const FPFaceInfo* faces,
                 __tag_IMG_OFFSCREEN* dst)
{
    if (!handle || !src || !faces || !faces->orients)
        return 2;
    if (handle->intensity[0] == 0)
        return 0;
    if (src->width <= 0 || src->height <= 0 || !planesPresent(src))
        return 2;
    const uint32_t f = src->format;
    const int32_t unit = FPFormatUnit(f);
    const int32_t kind = handle->kind;
    const bool inPlaceKind = kind == FP_RESHAPE_EYE_FACE || kind == FP_RESHAPE_SLIM_FACE ||
                             kind == FP_RESHAPE_BIG_EYE || kind == FP_RESHAPE_NOSE_HIGHLIGHT;
    const bool inPlace = inPlaceKind && yuvFormat(f);
    __tag_IMG_OFFSCREEN* work = src;
    if (inPlace && dst) {
        if (dst->width != src->width || dst->height != src->height || dst->format != f || !planesPresent(dst))
            return 2;
        // The in-place kinds warp inside the work image, so dst first receives the full frame and
        // the regions are then warped there. The regions themselves are still derived from src.
        ftCopyOffscnData(dst, src, src->width, src->height, unit);
        work = dst;
    }
    const bool separateDst = dst && dst->plane[0] && dst->plane[0] != src->plane[0];
    for (int32_t i = 0; i < faces->count; ++i) {
        const int32_t orient = faces->orients[i];
        if (orient < 1 || orient > 4)
            continue;
        // The points of the faces lie one after another in equal shares: 202 points for 2 faces
        // give n = 101, and face 1 starts at points + 101.
        const int32_t n = faces->points && faces->count > 0 ? faces->pointCount / faces->count : 0;
        const __tag_point* pts = faces->points ? faces->points + int64_t(n) * i : nullptr;
        const FRRect* rect = faces->rects ? &faces->rects[i] : nullptr;
        FPRegionList* list = nullptr;
        long r = FPGetTransformRegion(handle, src, rect, orient, pts, n, kind, handle->intensity, &list);
        if (r)
            return r;
        handle->model->frameWidth = src->width;
        handle->model->frameHeight = src->height;
        for (int32_t k = 0; k < list->count; ++k) {
            FRRect region = list->rects[k];
            const int32_t w = region.right - region.left, h = region.bottom - region.top;
            if (w < 3 || h < 3)
                continue;
            if (kind == FP_RESHAPE_NOSE_HIGHLIGHT) {
                // The nose node lies in the face's level frame and places
                // itself in the image: the view addresses the frame's origin.
                __tag_IMG_OFFSCREEN view = *work;
                view.width = w;
                view.height = h;
                r = FP_DoTransform(handle, &view, nullptr, &region);
                if (r)
                    return r;
                continue;
            }
            if (region.left < 0 || region.top < 0 || region.right > src->width || region.bottom > src->height)
                return 2;
            if (inPlace) {
                __tag_IMG_OFFSCREEN view = subView(work, region.left, region.top, w, h, unit);
                r = FP_DoTransform(handle, &view, nullptr, &region);
            } else if (separateDst) {
                if (dst->format != f || dst->width < src->width || dst->height < src->height || !planesPresent(dst))
                    return 2;
                __tag_IMG_OFFSCREEN from = subView(src, region.left, region.top, w, h, unit);
                __tag_IMG_OFFSCREEN to = subView(dst, region.left, region.top, w, h, unit);
                ftCopyOffscnData(&to, &from, w, h, unit);
                r = FP_DoTransform(handle, &from, &to, &region);
                // Later faces read from src, so this face's result is copied back for overlapping
                // regions to build on. With several faces src is therefore changed even though dst
                // is separate.
                if (!r && i + 1 < faces->count)
                    ftCopyOffscnData(&from, &to, w, h, unit);
            } else {
                __tag_IMG_OFFSCREEN to = subView(src, region.left, region.top, w, h, unit);
                __tag_IMG_OFFSCREEN tmp;
                if (!makeTemporary(&tmp, f, w, h, unit, false, FPExpressionServicesInUse().allocateZeroed))
                    return 4;
                // The warp reads from this copy and writes into src, which keeps its source and
                // destination pixels apart.
                ftCopyOffscnData(&tmp, &to, w, h, unit);
                r = FP_DoTransform(handle, &tmp, &to, &region);
                std::free(tmp.plane[0]);
            }
            if (r)
                return r;
        }
        // Released after the last region, because FP_DoTransform walks this node list for each
        // expression region of the face.
        FPReleaseExpRegion(handle->faceParams);
    }
    return 0;
}

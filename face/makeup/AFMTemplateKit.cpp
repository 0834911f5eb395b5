/*
 * Helpers for placing a template on a face: a size limit and a check to run before warping, and
 * mask and point operations around the warp. frameFootprint is meant to supply the limit that
 * checkTemplateWarp compares with the mapped box.
 */
#include "face/makeup/AFMTemplateKit.h"

#include <algorithm>

#include "face/makeup/AFMDeform.h"
#include "face/makeup/AFMWarpGuard.h"

namespace afm_detail {

// The product is formed in 64 bits; a 1920 x 1080 frame gives 8294400. The 0 for an unusable
// frame, taken as a limit, refuses every box of positive area.
int64_t frameFootprint(const AFMImg* frame)
{
    if (frame == nullptr || frame->width < 1 || frame->height < 1)
        return 0;
    return 4 * int64_t(frame->width) * frame->height;
}

int64_t checkTemplateWarp(const AFMRect& tplRect, const __tag_point* tpl, const __tag_point* face, int64_t limit)
{
    if (tpl == nullptr || face == nullptr)
        return -2;
    if (faceTriangleFlat(face) || templateTriangleFlat(tpl))
        return -1202;
    AFMRect r = afmDeformRectByThreePts(&tplRect, tpl, face);
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    if (rectArea(r) > limit)
        return -201;
    return 0;
}

// Comparing before subtracting keeps the byte from wrapping: 200 cut by 60 leaves 140, 40 cut by
// 60 leaves 0.
void subtractMask(AFMAreaMask* mask, const AFMAreaMask* cut)
{
    if (mask == nullptr || cut == nullptr || mask->data == nullptr || cut->data == nullptr)
        return;
    const AFMRect r = afmRectIntersect(mask->rect, cut->rect);
    if (rectEmpty(r))
        return;
    for (int64_t y = r.top; y < r.bottom; ++y) {
        uint8_t* m = mask->data + (y - mask->rect.top) * mask->pitch + (r.left - mask->rect.left);
        const uint8_t* e = cut->data + (y - cut->rect.top) * cut->pitch + (r.left - cut->rect.left);
        for (int64_t x = 0, n = int64_t(r.right) - r.left; x < n; ++x)
            m[x] = m[x] > e[x] ? uint8_t(m[x] - e[x]) : uint8_t(0);
    }
}

void reverseRows(uint8_t* data, int64_t pitch, int64_t w, int64_t h)
{
    if (data == nullptr)
        return;
    for (int64_t y = 0; y < h; ++y)
        std::reverse(data + y * pitch, data + y * pitch + w);
}

void mirrorWindow(AFMAreaMask* w, int32_t W)
{
    if (w == nullptr || w->data == nullptr)
        return;
    // A copy, because the new right edge needs the old left one: with W = 100, [10, 30) becomes
    // [70, 90).
    const AFMRect r = w->rect;
    reverseRows(w->data, w->pitch, int64_t(r.right) - r.left, int64_t(r.bottom) - r.top);
    w->rect.left = W - r.right;
    w->rect.right = W - r.left;
}

// For a = (0, 0) and b = (10, 0) the result is (5, -5).
__tag_point derivedPoint(const __tag_point& a, const __tag_point& b)
{
    const int64_t x = (int64_t(b.y) - a.y) / 2 + (int64_t(a.x) + b.x) / 2;
    const int64_t y = (int64_t(a.x) - b.x) / 2 + (int64_t(a.y) + b.y) / 2;
    return __tag_point{int32_t(x), int32_t(y)};
}

} // namespace afm_detail

/*
 * Paints eye shadow, sparkle and glitter into a frame by warping grey templates onto both eyes.
 * The setters store models, colours and levels in the handle; AFM_EyeShadow checks them, gets the
 * eye masks, then runs shadow channel by channel, sparkle and glitter in that order on one frame.
 * A layer handles the first eye, reverses its working template and handles the second, while the
 * parallel shadow path prepares two copies instead. Shadow uses separate maps for the upper and
 * lower half; sparkle and glitter use a single map from the two eye corners. The resized sparkle
 * pattern is shared scratch: shadow reads it, then sparkle overwrites it.
 */
#include "face/makeup/AFMEyeShadow.h"

#include <algorithm>
#include <cstdlib>

#include "face/makeup/AFMColorByMask.h"
#include "face/makeup/AFMDeform.h"
#include "face/makeup/AFMMem.h"
#include "face/makeup/AFMTemplateKit.h"
#include "face/makeup/AFMWarpGuard.h"

using namespace afm_detail;

namespace {

// Stands in for a missing eye mask, so the warp code gets an empty mask in place of a null
// pointer.
const AFMAreaMask kNone{};

bool isColourFormat(uint32_t f) { return f == 0x00700013u || f == 0x70700014u; }
// Accepts one to four planes; the low four bits of the format hold the plane count.
bool isGrey(uint32_t f) { return (f & 0x10F00000u) == 0x10100000u && (f & 0xF) >= 1 && (f & 0xF) <= 4; }

const AFMAreaMask* orNone(const AFMAreaMask* m) { return m != nullptr ? m : &kNone; }

// A template plane copied into rows of W rounded up to 4.
struct PlaneCopy
{
    // Owned by the copy, but there is no destructor: release must be called with the same mem on
    // each path out.
    uint8_t* data = nullptr;
    int64_t stride = 0;
    int32_t width = 0, height = 0;

    int64_t make(void* mem, const uint8_t* src, int64_t pitch, int32_t w, int32_t h)
    {
        width = w;
        height = h;
        // Rounds the row length up to a multiple of 4: a width of 5 gives a stride of 8.
        stride = (int64_t(w) + 3) & ~int64_t(3);
        data = static_cast<uint8_t*>(MMemAlloc(mem, uint64_t(stride * h)));
        if (data == nullptr)
            return -201;
        afmJImgMemCpy(data, stride, src, pitch, uint64_t(w), uint64_t(h));
        return 0;
    }
    void release(void* mem)
    {
        MMemFree(mem, data);
        data = nullptr;
    }
    // The returned mask borrows data. It sees later changes to the pixels, which the second eye
    // relies on, and is invalid after release.
    AFMAreaMask mask() const { return AFMAreaMask{data, stride, AFMRect{0, 0, width, height}}; }
};

// The similarity triangle of a pair and the lower-lid triangle of a four
// point set.
void upperTriangle(const __tag_point* p, __tag_point* t)
{
    // The lid point p[1] is not read. The third point is derived from the corners, so how far the
    // upper lid is open does not stretch the shadow.
    t[0] = p[0];
    t[1] = derivedPoint(p[0], p[2]);
    t[2] = p[2];
}
void lowerTriangle(const __tag_point* p, __tag_point* t)
{
    // Here the real lid point p[3] is used, so the lower part does follow the lower lid.
    t[0] = p[0];
    t[1] = p[3];
    t[2] = p[2];
}

// Mirrors a four-point template set: x to W - 1 - x, then corners swapped.
void mirrorKeys(__tag_point* k, int32_t W)
{
    // With W = 100, corners at x = 10 and 80 move to 89 and 19; the swap puts 19 first, so the
    // left corner is again k[0]. The two lid points keep their indices.
    for (int i = 0; i < 4; ++i)
        k[i].x = mirroredX(k[i].x, W);
    std::swap(k[0], k[2]);
}

// The sparkle raise of a shadow plane by the sized pattern.
void raiseBySparkle(PlaneCopy& c, const AFMImg* sized, int64_t sparkleLevel)
{
    // The plane and the pattern are read at the same x and y, so a pattern of another size is
    // ignored and the plane stays as it was.
    if (sparkleLevel <= 0 || sized == nullptr || sized->plane[0] == nullptr || sized->width != c.width ||
        sized->height != c.height)
        return;
    for (int64_t y = 0; y < c.height; ++y) {
        uint8_t* t = c.data + y * c.stride;
        const uint8_t* p = sized->plane[0] + y * sized->pitch[0];
        for (int64_t x = 0; x < c.width; ++x)
            t[x] = afmEyeSparkleRaise(t[x], p[x], sparkleLevel);
    }
}

int64_t checkPlane(const AFMModel* plane)
{
    if (plane == nullptr || plane->image.format == 0)
        return -1506;
    if (plane->keyPointCount != 4 || plane->keyPoints == nullptr)
        return -1202;
    const AFMImg& T = plane->image;
    // Later copies read a full width from each row, so a shorter pitch is refused here.
    if (T.format != kAFMGrey8 || T.plane[0] == nullptr || T.width < 1 || T.height < 1 || T.pitch[0] < T.width)
        return -1502;
    return 0;
}

// The checks of one eye's warp and its output mask, zeroed over the warp
// rectangle.
int64_t makeOutput(void* mem, const AFMImg* frame, const AFMRect& tplRect, const __tag_point* keys,
                   const __tag_point* eye, AFMAreaMask* out)
{
    // The rectangle call also rejects flat triangles, so it has to come before the warp, which
    // does not test the template triangles again.
    AFMRect r{};
    int64_t rc = afmEyeShadowWarpRect(&tplRect, keys, eye, &r);
    if (rc != 0)
        return rc;
    // The limit depends on the frame, so landmarks far apart cannot ask for an oversized mask.
    if (rectArea(r) > frameFootprint(frame))
        return -201;
    rc = afmAreaMaskCreate(mem, out, &r);
    if (rc != 0)
        return rc;
    afmAreaMaskSet(out, 0);
    return 0;
}

int64_t warpOneSide(void* mem, AFMImg* frame, const AFMAreaMask* mask, const __tag_point* tplPair,
                    const __tag_point* eyePair, const AFMAreaMask* eyeMask, int64_t intensity)
{
    if (frame == nullptr || mask == nullptr || tplPair == nullptr || eyePair == nullptr)
        return -2;
    // Two points do not fix a map, so each pair gets a derived third point. Deriving both in the
    // same way keeps the pattern's proportions.
    const __tag_point kt[3] = {tplPair[0], derivedPoint(tplPair[0], tplPair[1]), tplPair[1]};
    const __tag_point et[3] = {eyePair[0], derivedPoint(eyePair[0], eyePair[1]), eyePair[1]};
    int64_t rc = checkTemplateWarp(mask->rect, kt, et, frameFootprint(frame));
    if (rc != 0)
        return rc;
    AFMRect box = afmDeformRectByThreePts(&mask->rect, kt, et);
    box.left = std::max(box.left, 0);
    box.top = std::max(box.top, 0);
    // A warp that lands wholly outside the frame is a success with nothing to paint.
    if (rectEmpty(box) || box.left >= frame->width || box.top >= frame->height)
        return 0;
    AFMAreaMask m{};
    rc = afmCreateMaskByThreePts(mem, mask, kt, et, &m, 0, 0);
    if (rc == 0) {
        // The eye opening is taken out of the warped mask before painting, so the light stays off
        // the eyeball.
        subtractMask(&m, eyeMask);
        afmImgColorByMask(frame, &m, 0xFFFFFF, intensity, AFM_CLR_ADD);
    }
    afmAreaMaskRelease(mem, &m);
    return rc;
}

// The pointer to member picks the model to set, which lets the three model setters share this
// code.
int64_t setModel(AFMHandle* h, AFMModel AFMEyeShadowSettings::*slot, const AFMModel* model)
{
    if (h == nullptr || model == nullptr)
        return -2;
    AFMModel& m = h->eyeShadow.*slot;
    m = *model;
    // Runs after the plain copy, which would otherwise overwrite the converted image.
    AFM_TransToInteriorImgFmt(&m.image, &model->image);
    return 0;
}

template <class T>
int64_t setMulti(AFMHandle* h, T* slots, const T* values, int64_t n)
{
    // The callers pass null slots when h is null, so this test has to come before slots is
    // touched.
    if (h == nullptr || values == nullptr)
        return -2;
    if (n < 1 || n > 4)
        return -1507;
    // Slots from n on keep their earlier values: setting two levels leaves the third and fourth as
    // they were.
    std::copy(values, values + n, slots);
    h->eyeShadow.channelCount = n;
    return 0;
}

} // namespace

int64_t afmEyeShadowWarpRect(const AFMRect* tplRect, const __tag_point* keys, const __tag_point* eye, AFMRect* out)
{
    if (tplRect == nullptr || keys == nullptr || eye == nullptr || out == nullptr)
        return -2;
    __tag_point ku[3], eu[3], kl[3], el[3];
    upperTriangle(keys, ku);
    upperTriangle(eye, eu);
    lowerTriangle(keys, kl);
    lowerTriangle(eye, el);
    // Coinciding corners (zeros, a bad landmark set) or a flat template
    // have no map; a lower lid on the corner line leaves the lower half out.
    if (faceTriangleFlat(eu) || templateTriangleFlat(ku) || templateTriangleFlat(kl))
        return -1202;
    // The lower triangle widens the rectangle only when it has a shape. afmEyeShadowWarpMask uses
    // the same test to skip the lower warp, so the two conditions must stay in step.
    AFMRect r = afmDeformRectByThreePts(tplRect, ku, eu);
    if (!faceTriangleFlat(el))
        r = afmRectUnion(r, afmDeformRectByThreePts(tplRect, kl, el));
    *out = r;
    return 0;
}

int64_t afmEyeShadowWarpMask(void* mem, const AFMAreaMask* tpl, const __tag_point* keys, const __tag_point* eye,
                             const AFMAreaMask* eyeMask, const AFMAreaMask* previous, float movement,
                             AFMAreaMask* out)
{
    // out must already have its buffer, zeroed and covering the warp rectangle, as makeOutput
    // prepares it.
    if (tpl == nullptr || keys == nullptr || eye == nullptr || out == nullptr || out->data == nullptr)
        return -2;
    __tag_point ku[3], eu[3], kl[3], el[3];
    upperTriangle(keys, ku);
    upperTriangle(eye, eu);
    lowerTriangle(keys, kl);
    lowerTriangle(eye, el);
    if (faceTriangleFlat(eu))
        return -1202;
    AFMAreaMask& A = *out;
    int64_t rc = afmDeformMaskByThreePts(mem, tpl, ku, eu, &A, nullptr, 0);
    if (rc != 0)
        return rc;
    AFMAreaMask B{};
    // B covers the same rectangle as A, so both can be walked with the same offsets.
    rc = afmAreaMaskCreate(mem, &B, &A.rect);
    if (rc != 0)
        return rc;
    // With a flat lower lid B stays zero, and the join then clears everything below the corner
    // line.
    afmAreaMaskSet(&B, 0);
    if (!faceTriangleFlat(el))
        rc = afmDeformMaskByThreePts(mem, tpl, kl, el, &B, nullptr, 0);
    if (rc != 0) {
        afmAreaMaskRelease(mem, &B);
        return rc;
    }
    // Below the corner line (C > 0 when P0 is left of P2) the lower map
    // wins; C grows by dCx a column and dCy a row.
    const int64_t dCx = int64_t(eye[0].y) - eye[2].y, dCy = int64_t(eye[2].x) - eye[0].x;
    const AFMRect& r = A.rect;
    // C is computed once for the top left pixel and then only added to. With corners at (10, 50)
    // and (50, 50), dCx is 0 and dCy is 40: row 53 has C = 120 and takes the lower map, row 50 has
    // C = 0 and keeps the upper one.
    int64_t rowC = (int64_t(r.left) - eye[0].x) * dCx + (int64_t(r.top) - eye[0].y) * dCy;
    for (int64_t y = r.top; y < r.bottom; ++y, rowC += dCy) {
        uint8_t* a = A.data + (y - r.top) * A.pitch;
        const uint8_t* b = B.data + (y - r.top) * B.pitch;
        int64_t C = rowC;
        for (int64_t x = 0, n = int64_t(r.right) - r.left; x < n; ++x, C += dCx)
            if (C > 0)
                a[x] = b[x];
    }
    afmAreaMaskRelease(mem, &B);
    subtractMask(&A, eyeMask);
    // A still eye takes part of its previous mask.
    if (previous != nullptr && previous->data != nullptr && movement >= 16.0f) {
        // The weight of the previous mask rises from 0 at 16 to 154 of 256 at 256 and stays there:
        // 136 gives 120 * 154 / 240 = 77. AFM_EyeShadow feeds its stillness values in here, so a
        // larger number means a stiller eye.
        const int64_t w = movement > 256.0f ? 154 : int64_t((movement - 16.0f) * 154.0f / 240.0f);
        // The two masks can have different rectangles, so only the shared part is blended, each
        // read from its own origin.
        const AFMRect o = afmRectIntersect(A.rect, previous->rect);
        if (w > 0 && !rectEmpty(o))
            for (int64_t y = o.top; y < o.bottom; ++y) {
                uint8_t* a = A.data + (y - A.rect.top) * A.pitch + (o.left - A.rect.left);
                const uint8_t* p = previous->data + (y - previous->rect.top) * previous->pitch + (o.left - previous->rect.left);
                // With w = 77, a previous value of 200 and a new one of 100 give 33300 >> 8 = 130.
                for (int64_t x = 0, n = int64_t(o.right) - o.left; x < n; ++x)
                    a[x] = uint8_t((p[x] * w + a[x] * (256 - w)) >> 8);
            }
    }
    return 0;
}

int64_t afmEyeShadowOneSide(void* mem, AFMImg* frame, const AFMAreaMask* tpl, const __tag_point* keys,
                            const __tag_point* eye, const AFMAreaMask* eyeMask, const AFMAreaMask* previous,
                            float movement, int64_t strength, uint32_t colour)
{
    if (frame == nullptr || tpl == nullptr || keys == nullptr || eye == nullptr)
        return -2;
    // Starts zeroed so that the release below is valid when makeOutput fails before creating a
    // mask.
    AFMAreaMask out{};
    int64_t rc = makeOutput(mem, frame, tpl->rect, keys, eye, &out);
    if (rc == 0)
        rc = afmEyeShadowWarpMask(mem, tpl, keys, eye, eyeMask, previous, movement, &out);
    if (rc == 0)
        afmImgColorByMask(frame, &out, colour, strength, AFM_CLR_SHADOW);
    afmAreaMaskRelease(mem, &out);
    return rc;
}

void afmEyeShadowWorkItem(void* p)
{
    auto* it = static_cast<AFMEyeShadowWorkItem*>(p);
    // The callback returns nothing, so the outcome is left in result, where afmEyeShadow_Parallel
    // reads it after the batch.
    it->result = afmEyeShadowWarpMask(it->mem, &it->tpl, it->keys, it->eye, it->eyeMask, it->previous, it->movement,
                                      it->out);
    if (it->result == 0)
        afmImgColorByMask(it->frame, it->out, it->colour, it->strength, AFM_CLR_SHADOW);
}

namespace {

const AFMAreaMask* previousOf(const AFMEyeShadowEyes* e, int eye, int64_t channel)
{
    // Previous masks exist for channels 0 to 3. Another channel gets null, which turns the
    // blending off.
    return e->previous != nullptr && channel >= 0 && channel < 4 ? &e->previous[eye][channel] : nullptr;
}
// Without movement data the value 0 is below the threshold of 16, so no previous mask is mixed in.
float movementOf(const AFMEyeShadowEyes* e, int eye) { return e->movement != nullptr ? e->movement[eye] : 0.0f; }

bool eyesUsable(const AFMEyeShadowEyes* e)
{
    // Both point sets are required, since the painters go through both eyes.
    return e != nullptr && e->points[0] != nullptr && e->points[1] != nullptr;
}

} // namespace

int64_t afmEyeShadow(void* mem, AFMImg* frame, const AFMEyeShadowEyes* eyes, const AFMModel* plane, uint32_t colour,
                     int64_t level, const AFMImg* sized, int64_t sparkleLevel, int64_t channel)
{
    if (frame == nullptr || !eyesUsable(eyes))
        return -2;
    // Tested before the plane, so a channel that is switched off needs no valid template.
    if (level <= 0)
        return 0;
    int64_t rc = checkPlane(plane);
    if (rc != 0)
        return rc;
    const int64_t s = afmEyeShadowStrength(level);
    // Raising and reversing change pixels, so they are done on a copy and the caller's template
    // stays intact for the next frame.
    PlaneCopy c;
    rc = c.make(mem, plane->image.plane[0], plane->image.pitch[0], plane->image.width, plane->image.height);
    if (rc != 0)
        return rc;
    __tag_point k[4];
    std::copy(plane->keyPoints, plane->keyPoints + 4, k);
    // Done once before the first eye; the reversal below carries the raised pixels over to the
    // second.
    raiseBySparkle(c, sized, sparkleLevel);
    // m points into c, so reversing the rows of c changes the template of the second call without
    // building a new mask.
    const AFMAreaMask m = c.mask();
    rc = afmEyeShadowOneSide(mem, frame, &m, k, eyes->points[0], orNone(eyes->mask[0]), previousOf(eyes, 0, channel),
                             movementOf(eyes, 0), s, colour);
    if (rc == 0) {
        reverseRows(c.data, c.stride, c.width, c.height);
        // Pixels and key points must be mirrored together, or the second eye's template would land
        // shifted.
        mirrorKeys(k, c.width);
        rc = afmEyeShadowOneSide(mem, frame, &m, k, eyes->points[1], orNone(eyes->mask[1]),
                                 previousOf(eyes, 1, channel), movementOf(eyes, 1), s, colour);
    }
    c.release(mem);
    return rc;
}

int64_t afmEyeShadow_Parallel(void* mem, void* thread, AFMImg* frame, const AFMEyeShadowEyes* eyes,
                              const AFMModel* plane, uint32_t colour, int64_t level, const AFMImg* sized,
                              int64_t sparkleLevel, int64_t channel)
{
    if (frame == nullptr || !eyesUsable(eyes))
        return -2;
    if (level <= 0)
        return 0;
    int64_t rc = checkPlane(plane);
    if (rc != 0)
        return rc;
    // At least 1, because the batch loop below advances by n and would never end with 0.
    const int64_t n = std::max<int64_t>(afmThread_GetCounts(), 1);
    const int64_t s = afmEyeShadowStrength(level);
    // The eyes may be worked on at the same time, so one plane cannot be reversed in place between
    // them as afmEyeShadow does; each eye gets its own copy.
    PlaneCopy c1, c2;
    AFMAreaMask out[2]{};
    AFMEyeShadowWorkItem items[2]{};
    rc = c1.make(mem, plane->image.plane[0], plane->image.pitch[0], plane->image.width, plane->image.height);
    if (rc == 0) {
        raiseBySparkle(c1, sized, sparkleLevel);
        // Copied from c1 after the raise, so the sparkle raise is not computed twice.
        rc = c2.make(mem, c1.data, c1.stride, c1.width, c1.height);
    }
    if (rc == 0) {
        reverseRows(c2.data, c2.stride, c2.width, c2.height);
        for (int e = 0; e < 2; ++e) {
            AFMEyeShadowWorkItem& it = items[e];
            it.mem = mem;
            it.frame = frame;
            it.tpl = (e == 0 ? c1 : c2).mask();
            // Key points are copied into the item, so mirroring the second eye's set leaves the
            // first eye's set and the model alone.
            std::copy(plane->keyPoints, plane->keyPoints + 4, it.keys);
            if (e == 1)
                mirrorKeys(it.keys, c2.width);
            std::copy(eyes->points[e], eyes->points[e] + 4, it.eye);
            it.eyeMask = orNone(eyes->mask[e]);
            it.previous = previousOf(eyes, e, channel);
            it.movement = movementOf(eyes, e);
            it.out = &out[e];
            it.strength = s;
            it.colour = colour;
            it.sparkleLevel = sparkleLevel;
            // The output masks are made here, before any work starts, and remain owned by this
            // function. After a first failure no further mask is created.
            if (rc == 0)
                rc = makeOutput(mem, frame, it.tpl.rect, it.keys, it.eye, &out[e]);
        }
    }
    if (rc == 0) {
        void* const ptrs[2] = {&items[0], &items[1]};
        // With one thread this makes two batches of one item, and a failure in the first skips the
        // second. With two or more threads both eyes go in one batch.
        for (int64_t k = 0; k < 2 && rc == 0; k += n) {
            const int64_t count = std::min<int64_t>(n, 2 - k);
            // The items live on this stack frame and their results are read right after the call,
            // so it must return only when the batch is done.
            afmDoWork_Parallel(thread, afmEyeShadowWorkItem, ptrs + k, count);
            for (int64_t i = k; i < k + count && rc == 0; ++i)
                rc = items[i].result;
        }
    }
    // Reached on success and on failure after the initial checks; what was never allocated is
    // still zeroed.
    afmAreaMaskRelease(mem, &out[0]);
    afmAreaMaskRelease(mem, &out[1]);
    c1.release(mem);
    c2.release(mem);
    return rc;
}

int64_t afmEyeShadow_ByChannel(void* mem, void* thread, AFMImg* frame, const AFMEyeShadowEyes* eyes,
                               const AFMModel* tpl, const uint32_t* colours, const int64_t* levels,
                               const AFMImg* sized, const int64_t* sparkleLevels, int64_t multiThread)
{
    if (tpl == nullptr || colours == nullptr || levels == nullptr || sparkleLevels == nullptr)
        return -2;
    // The count is capped at 4, which is also how many slots the settings hold for colours and
    // levels.
    const int64_t planes = std::min<int64_t>(tpl->image.format & 0xF, 4);
    for (int64_t c = 0; c < planes; ++c) {
        // Presents one plane as a single grey model. It borrows pixels and key points from tpl, so
        // there is nothing to release.
        AFMModel one{};
        one.image.format = kAFMGrey8;
        one.image.width = tpl->image.width;
        one.image.height = tpl->image.height;
        one.image.plane[0] = tpl->image.plane[c];
        one.image.pitch[0] = tpl->image.pitch[c];
        one.keyPoints = tpl->keyPoints;
        one.keyPointCount = tpl->keyPointCount;
        // The index c selects the colour, both levels and the previous mask of the channel. An
        // error stops the loop, but channels already painted stay in the frame.
        const int64_t rc =
            multiThread != 0
                ? afmEyeShadow_Parallel(mem, thread, frame, eyes, &one, colours[c], levels[c], sized, sparkleLevels[c], c)
                : afmEyeShadow(mem, frame, eyes, &one, colours[c], levels[c], sized, sparkleLevels[c], c);
        if (rc != 0)
            return rc;
    }
    return 0;
}

int64_t afmEyeSparkleOneSide(void* mem, AFMImg* frame, const AFMAreaMask* mask, const __tag_point* tplPair,
                             const __tag_point* eyePair, const AFMAreaMask* eyeMask, int64_t)
{
    // The caller's last argument is ignored and the strength is fixed at 128; the sparkle levels
    // are already worked into the mask values.
    return warpOneSide(mem, frame, mask, tplPair, eyePair, eyeMask, 128);
}

int64_t afmEyeGlitterOneSide(void* mem, AFMImg* frame, const AFMAreaMask* mask, const __tag_point* tplPair,
                             const __tag_point* eyePair, const AFMAreaMask* eyeMask, int64_t intensity)
{
    return warpOneSide(mem, frame, mask, tplPair, eyePair, eyeMask, intensity);
}

int64_t afmEyeSparkle(void* mem, AFMImg* frame, const AFMEyeShadowEyes* eyes, const AFMModel* shadow, AFMImg* sized,
                      const int64_t* levels)
{
    if (frame == nullptr || !eyesUsable(eyes) || shadow == nullptr || sized == nullptr || levels == nullptr)
        return -2;
    if (std::all_of(levels, levels + 4, [](int64_t v) { return v <= 0; }))
        return 0;
    if (shadow->keyPointCount != 4 || shadow->keyPoints == nullptr)
        return -1202;
    if (sized->format != kAFMGrey8 || sized->plane[0] == nullptr)
        return -1502;
    const AFMImg& T = shadow->image;
    const int64_t planes = std::min<int64_t>(T.format & 0xF, 4);
    if ((T.format & 0x10F00000u) != 0x10100000u || planes < 1)
        return -101;
    // Pattern and template are combined pixel by pixel, so their sizes must match; AFM_EyeShadow
    // resizes the pattern for this.
    if (sized->width != T.width || sized->height != T.height)
        return -102;
    for (int64_t k = 0; k < planes; ++k)
        if (T.plane[k] == nullptr || T.pitch[k] < T.width)
            return -101;
    int64_t s[4];
    // Scales the levels to the fixed point that afmEyeSparkleMaskValue shifts away by 8 bits:
    // level 100 becomes 179.
    for (int k = 0; k < 4; ++k)
        s[k] = levels[k] * 17920 / 10000;
    for (int64_t y = 0; y < T.height; ++y) {
        uint8_t* p = sized->plane[0] + y * sized->pitch[0];
        for (int64_t x = 0; x < T.width; ++x) {
            uint8_t t[4] = {};
            for (int64_t k = 0; k < planes; ++k)
                t[k] = T.plane[k][y * T.pitch[k] + x];
            // Overwrites the pattern with the finished sparkle mask. Shadow painting needs the
            // original pattern, so it has to run before this function.
            p[x] = afmEyeSparkleMaskValue(t, planes, p[x], s);
        }
    }
    AFMAreaMask m{sized->plane[0], sized->pitch[0], AFMRect{0, 0, T.width, T.height}};
    __tag_point kp[2] = {shadow->keyPoints[0], shadow->keyPoints[2]};
    const __tag_point e0[2] = {eyes->points[0][0], eyes->points[0][2]};
    int64_t rc = afmEyeSparkleOneSide(mem, frame, &m, kp, e0, orNone(eyes->mask[0]), 128);
    if (rc != 0)
        return rc;
    // The reversal happens in the caller's sized image, which therefore comes back holding a
    // mirrored mask and no longer the pattern.
    reverseRows(m.data, m.pitch, T.width, T.height);
    for (auto& k : kp)
        k.x = mirroredX(k.x, T.width);
    // kp is mirrored but not swapped, unlike in mirrorKeys, so the eye's corners are given in
    // reverse order. The pairing comes out the same: the template's first corner belongs to eye
    // point 2.
    const __tag_point e1[2] = {eyes->points[1][2], eyes->points[1][0]};
    return afmEyeSparkleOneSide(mem, frame, &m, kp, e1, orNone(eyes->mask[1]), 128);
}

uint8_t afmEyeSparkleMaskValue(const uint8_t* t, int64_t planes, uint8_t p, const int64_t* scaled)
{
    // Pattern pixels brighter than 128 give no sparkle at all.
    if (p > 128)
        return 0;
    int64_t v = 0;
    // A plane counts by its own density times its distance from the pattern, so t equal to p adds
    // nothing. With t = 200, p = 50 and a scaled level of 179: 30000 / 255 = 117, times 179 is
    // 20943, and the shift by 8 gives 81.
    for (int64_t k = 0; k < planes && k < 4; ++k)
        v += (int64_t(t[k]) * std::abs(int64_t(t[k]) - p) / 255) * scaled[k];
    // Several dense planes may add up past white: saturated.
    return sat8(v >> 8);
}

int64_t afmMixEyeGlitterByMultiMask(const AFMImg* src, AFMImg* target)
{
    if (src == nullptr || target == nullptr || target->plane[0] == nullptr)
        return -2;
    const int64_t planes = std::min<int64_t>(src->format & 0xF, 4);
    if ((src->format & 0x10F00000u) != 0x10100000u || planes < 1)
        return -101;
    if (target->width != src->width || target->height != src->height)
        return -102;
    for (int64_t k = 0; k < planes; ++k)
        if (src->plane[k] == nullptr || src->pitch[k] < src->width)
            return -101;
    for (int64_t y = 0; y < src->height; ++y) {
        uint8_t* t = target->plane[0] + y * target->pitch[0];
        for (int64_t x = 0; x < src->width; ++x) {
            uint8_t v = 0;
            // The strongest plane wins instead of the sum, so overlapping planes cannot exceed
            // 255: 40, 200 and 90 give 200.
            for (int64_t k = 0; k < planes; ++k)
                v = std::max(v, src->plane[k][y * src->pitch[k] + x]);
            t[x] = v;
        }
    }
    return 0;
}

int64_t afmEyeGlitter(void* mem, AFMImg* frame, const AFMEyeShadowEyes* eyes, const AFMModel* glitter, int64_t level)
{
    if (frame == nullptr || !eyesUsable(eyes) || glitter == nullptr)
        return -2;
    if (level <= 0)
        return 0;
    // Glitter templates carry just the two corner points, so here index 1 is the second corner; in
    // the four-point shadow set that is index 2.
    if (glitter->keyPointCount != 2 || glitter->keyPoints == nullptr)
        return -1202;
    const int64_t g = afmEyeGlitterStrength(level);
    const AFMImg& T = glitter->image;
    if (T.width < 1 || T.height < 1)
        return -101;
    // A private mask, because it is mirrored for the second eye and the template must not change.
    AFMImg m{};
    int64_t rc = afmImgCreate(mem, &m, kAFMGrey8, T.width, T.height);
    if (rc != 0)
        return rc;
    // A usable single plane is copied as it is. Other input goes to the mixer, which merges the
    // planes or returns the error for a missing plane or a short pitch.
    if (T.format == kAFMGrey8 && T.plane[0] != nullptr && T.pitch[0] >= T.width)
        afmJImgMemCpy(m.plane[0], m.pitch[0], T.plane[0], T.pitch[0], uint64_t(T.width), uint64_t(T.height));
    else
        rc = afmMixEyeGlitterByMultiMask(&T, &m);
    if (rc == 0) {
        const AFMAreaMask am{m.plane[0], m.pitch[0], AFMRect{0, 0, T.width, T.height}};
        __tag_point kp[2] = {glitter->keyPoints[0], glitter->keyPoints[1]};
        const __tag_point e0[2] = {eyes->points[0][0], eyes->points[0][2]};
        rc = afmEyeGlitterOneSide(mem, frame, &am, kp, e0, orNone(eyes->mask[0]), g);
        if (rc == 0) {
            // am borrows the pixels of m, so the same mask now shows the mirrored pattern.
            reverseRows(m.plane[0], m.pitch[0], T.width, T.height);
            for (auto& k : kp)
                k.x = mirroredX(k.x, T.width);
            // The corners are reversed to match the mirrored but unswapped key points, as in
            // afmEyeSparkle.
            const __tag_point e1[2] = {eyes->points[1][2], eyes->points[1][0]};
            rc = afmEyeGlitterOneSide(mem, frame, &am, kp, e1, orNone(eyes->mask[1]), g);
        }
    }
    afmImgRelease(mem, &m);
    return rc;
}

int64_t afmEyeShadowArea(const __tag_point* eyeA, const __tag_point* eyeB, const AFMModel* tpl, int64_t,
                         int32_t* first, int32_t* second)
{
    if (eyeA == nullptr || eyeB == nullptr || first == nullptr || second == nullptr)
        return -2;
    if (tpl == nullptr)
        return -1506;
    if (tpl->keyPointCount != 2 || tpl->keyPoints == nullptr)
        return -1202;
    const int32_t W = tpl->image.width;
    const __tag_point k0 = tpl->keyPoints[0], k1 = tpl->keyPoints[1];
    // Mirrors the key points for the second eye without a copy of the image, since only rectangles
    // are computed here.
    const __tag_point m0{W - 1 - k0.x, k0.y}, m1{W - 1 - k1.x, k1.y};
    const __tag_point ka[3] = {k0, k1, derivedPoint(k0, k1)}, kb[3] = {m0, m1, derivedPoint(m0, m1)};
    const __tag_point ea[3] = {eyeA[0], eyeA[2], derivedPoint(eyeA[0], eyeA[2])};
    const __tag_point eb[3] = {eyeB[2], eyeB[0], derivedPoint(eyeB[2], eyeB[0])};
    // kb is not tested because it is the mirror image of ka and is flat only when ka is.
    if (faceTriangleFlat(ka) || faceTriangleFlat(ea) || faceTriangleFlat(eb))
        return -1202;
    const AFMRect r{0, 0, W, tpl->image.height};
    const AFMRect a = afmDeformRectByThreePts(&r, ka, ea), b = afmDeformRectByThreePts(&r, kb, eb);
    // Each output array must hold four values: left, top, right, bottom. They are not clipped to
    // the frame.
    const int32_t qa[4] = {a.left, a.top, a.right, a.bottom}, qb[4] = {b.left, b.top, b.right, b.bottom};
    std::copy(qa, qa + 4, first);
    std::copy(qb, qb + 4, second);
    return 0;
}

int64_t afmDefaultModelLoad(void*, const AFMModel* rec, int64_t)
{
    // Loads nothing; it only reports whether a model has been set, and the last argument has no
    // effect.
    return rec == nullptr || rec->image.format == 0 ? -1506 : 0;
}

int64_t afmDefaultModelRelease(void* mem, AFMModel* rec)
{
    if (rec == nullptr)
        return -2;
    rec->keyPointCount = 0;
    // The points are freed, so this is only for a model that owns them. The local copy in
    // AFM_EyeShadow may point at a stack array and must not come here.
    MMemFree(mem, const_cast<__tag_point*>(rec->keyPoints));
    rec->keyPoints = nullptr;
    afmImgRelease(mem, &rec->image);
    return 0;
}

int64_t afmExtendShadowKeyPts(const __tag_point* two, const AFMModel* E, __tag_point* four)
{
    if (two == nullptr || four == nullptr)
        return -2;
    if (E == nullptr || E->image.format == 0 || E->keyPointCount != 4 || E->keyPoints == nullptr)
        return -1504;
    // Both points are read before four is written, so the two arrays may overlap.
    const __tag_point k0 = two[0], k1 = two[1];
    const __tag_point* S = E->keyPoints;
    const __tag_point from[3] = {S[0], derivedPoint(S[0], S[2]), S[2]};
    const __tag_point to[3] = {k0, derivedPoint(k0, k1), k1};
    if (faceTriangleFlat(from) || faceTriangleFlat(to))
        return -1202;
    four[0] = k0;
    four[1] = derivedPoint(k0, k1);
    four[2] = k1;
    // The missing lower lid point is taken from the standard eye and carried over by the corner
    // map. With standard corners (0, 0) and (100, 0), lower lid (50, 20) and new corners (10, 10)
    // and (60, 10), the map halves distances and the point lands at about (35, 20).
    four[3] = afmDeformPtByThreePts(&S[3], from, to);
    return 0;
}

int64_t AFM_EyeShadow(AFMHandle* h, const AFMImg* image, int64_t, int64_t)
{
    if (h == nullptr || image == nullptr)
        return -2;
    if (h->eyeValid == 0)
        return -1203;
    AFMEyeShadowSettings& s = h->eyeShadow;
    auto off = [](int64_t v) { return v <= 0; };
    // With every effect off the call succeeds before looking at any model, so unset models are no
    // error then.
    if (std::all_of(s.intensity, s.intensity + 4, off) && std::all_of(s.sparkleIntensity, s.sparkleIntensity + 4, off) &&
        s.glitterIntensity <= 0)
        return 0;
    if (isColourFormat(s.shadowModel.image.format))
        return -1501;
    // A local copy, so the extended key points do not get into the stored settings. four must live
    // as long as shadow, which may point to it.
    AFMModel shadow = s.shadowModel;
    __tag_point four[4];
    int64_t rc = 0;
    if (shadow.image.format != 0 && shadow.keyPointCount == 2 && shadow.keyPoints != nullptr) {
        rc = afmExtendShadowKeyPts(shadow.keyPoints, &h->standardEyeModel, four);
        if (rc != 0)
            return rc;
        shadow.keyPoints = four;
        shadow.keyPointCount = 4;
    }
    AFMImg img;
    AFM_TransToInteriorImgFmt(&img, image);
    AFMAreaMask eyeA{}, eyeB{};
    rc = AFM_GetEyeMask(h, &eyeA, &eyeB);
    if (rc != 0)
        return rc;
    // Once any effect is on, all three models have to be set, even those whose own level is 0.
    if (afmDefaultModelLoad(h->mem, &shadow, 0) != 0 || afmDefaultModelLoad(h->mem, &s.sparkleModel, 1) != 0 ||
        afmDefaultModelLoad(h->mem, &s.glitterModel, 2) != 0)
        return -1506;
    if (!isGrey(shadow.image.format))
        return -1502;
    AFMImg sized{};
    // The pattern is built only when some sparkle level differs from 0. Otherwise sized has no
    // pixels, pattern becomes null and the shadow is painted without the raise.
    if (!std::all_of(s.sparkleIntensity, s.sparkleIntensity + 4, [](int64_t v) { return v == 0; })) {
        const AFMImg& P = s.sparkleModel.image;
        if (P.format != kAFMGrey8 || P.plane[0] == nullptr || P.width < 1 || P.height < 1 || P.pitch[0] < P.width)
            return -1502;
        rc = afmImgCreate(h->mem, &sized, kAFMGrey8, shadow.image.width, shadow.image.height);
        if (rc != 0)
            return rc;
        // Brought to the size of the shadow template, because the raise skips a pattern of another
        // size and afmEyeSparkle returns an error for it.
        afmGrayResize(P.plane[0], P.pitch[0], P.width, P.height, sized.plane[0], sized.pitch[0], sized.width,
                      sized.height, 0);
    }
    const AFMEyeShadowEyes eyes{{&eyeA, &eyeB}, {h->eyeKeyPtsA, h->eyeKeyPtsB}, s.previousMask, s.stillness};
    AFMImg* pattern = sized.plane[0] != nullptr ? &sized : nullptr;
    rc = afmEyeShadow_ByChannel(h->mem, h->threadPool, &img, &eyes, &shadow, s.colour, s.intensity, pattern,
                                s.sparkleIntensity, h->multiThread);
    // Has to follow the shadow step, which still reads the untouched pattern. The first error
    // skips the remaining layers, but what is already painted stays.
    if (rc == 0 && pattern != nullptr)
        rc = afmEyeSparkle(h->mem, &img, &eyes, &shadow, pattern, s.sparkleIntensity);
    if (rc == 0)
        rc = afmEyeGlitter(h->mem, &img, &eyes, &s.glitterModel, s.glitterIntensity);
    // The returns above happen before the pattern exists or when its creation failed, so this one
    // release covers the paths that use it.
    afmImgRelease(h->mem, &sized);
    return rc;
}

int64_t AFM_SetEyeShadowIntensity(AFMHandle* h, int64_t level)
{
    if (h == nullptr)
        return -2;
    // One level goes to all four channels; the multi-level setter changes them one by one.
    std::fill(h->eyeShadow.intensity, h->eyeShadow.intensity + 4, level);
    return 0;
}

int64_t AFM_SetEyeShadowMultiIntensity(AFMHandle* h, const int64_t* levels, int64_t n)
{
    // Avoids reading a member through a null handle; setMulti then returns -2.
    return setMulti(h, h != nullptr ? h->eyeShadow.intensity : nullptr, levels, n);
}

int64_t AFM_SetEyeSparkleMultiIntensity(AFMHandle* h, const int64_t* levels, int64_t n)
{
    return setMulti(h, h != nullptr ? h->eyeShadow.sparkleIntensity : nullptr, levels, n);
}

int64_t AFM_SetEyeShadowMultiColor(AFMHandle* h, const uint32_t* colours, int64_t n)
{
    return setMulti(h, h != nullptr ? h->eyeShadow.colour : nullptr, colours, n);
}

int64_t AFM_SetEyeGlitterIntensity(AFMHandle* h, int64_t level)
{
    if (h == nullptr)
        return -2;
    h->eyeShadow.glitterIntensity = level;
    return 0;
}

int64_t AFM_SetEyeShadowModel(AFMHandle* h, const AFMModel* m) { return setModel(h, &AFMEyeShadowSettings::shadowModel, m); }
int64_t AFM_SetEyeSparkleModel(AFMHandle* h, const AFMModel* m) { return setModel(h, &AFMEyeShadowSettings::sparkleModel, m); }
int64_t AFM_SetEyeGlitterModel(AFMHandle* h, const AFMModel* m) { return setModel(h, &AFMEyeShadowSettings::glitterModel, m); }

int64_t AFM_GetEyeShadowArea(AFMHandle* h, int32_t* first, int32_t* second)
{
    if (h == nullptr || first == nullptr || second == nullptr)
        return -2;
    if (h->eyeValid == 0)
        return -1203;
    // Only a two-point shadow model has an area here, although AFM_EyeShadow also paints with a
    // four-point one.
    if (h->eyeShadow.shadowModel.keyPointCount != 2)
        return -1202;
    return afmEyeShadowArea(h->eyeKeyPtsA, h->eyeKeyPtsB, &h->eyeShadow.shadowModel, 0, first, second);
}

/*
 * Runs the iris stage on a handle as a chain of cached steps: detect fills whatever is still null
 * among the eye windows, circles and masks, and reuses the rest. The handle holds circles in image
 * coordinates, while the search, the masks and the checks work in mask coordinates, so toMask and
 * toImage stand wherever the two meet. AFM_IrisMaskDetect runs AFM_IrisDetect first because the
 * windows and the transform it needs are made there. The input setters change the same cached
 * state, so they have to run before the detection that is to see them.
 */
#include "face/makeup/AFMIris.h"

#include <algorithm>

#include "face/makeup/AFMColor.h"
#include "face/makeup/AFMEyeWindow.h"
#include "face/makeup/AFMIrisCircle.h"
#include "face/makeup/AFMIrisMask.h"
#include "face/makeup/AFMMath.h"
#include "face/makeup/AFMIrisUtil.h"
#include "face/makeup/AFMMem.h"

namespace {

using afm_iris::isqrt64;
using afm_iris::clampI;


__tag_point centreOf(const AFMRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The radius is one more than the mean of the two limits afmSetMinMaxRadius would give: for eye
// centres 192 apart, (24 + 10) / 2 + 1 = 18.
void fallbackCircles(const AFMHandle* h, AFMIrisCircle* out)
{
    const __tag_point c0 = centreOf(h->eyeRectA), c1 = centreOf(h->eyeRectB);
    const int64_t dx = int64_t(c1.x) - c0.x, dy = int64_t(c1.y) - c0.y, d = isqrt64(dx * dx + dy * dy);
    const int64_t r = (((d >> 3) + 10 * d / 192) >> 1) + 1;
    out[0] = {c0.x, c0.y, r};
    out[1] = {c1.x, c1.y, r};
}

// The zoom is a 16.16 factor, and adding 0x8000 rounds the radius to the nearest pixel: at zoom
// 0x18000 (1.5) a radius of 9 becomes 13.5 and is stored as 14.
void toMask(const AFMIrisCircle* img, AFMIrisCircle* mask, const AFMEyeTransform* t)
{
    for (int e = 0; e < 2; ++e) {
        const __tag_point p = afmPos_Img2Mask(img[e].x, img[e].y, t);
        mask[e] = {p.x, p.y, (t->zoom * img[e].radius + 0x8000) >> 16};
    }
}

void toImage(const AFMIrisCircle* mask, AFMIrisCircle* img, const AFMEyeTransform* t)
{
    for (int e = 0; e < 2; ++e) {
        const __tag_point p = afmPos_Mask2Img(mask[e].x, mask[e].y, t);
        img[e] = {p.x, p.y, (t->inverseZoom * mask[e].radius + 0x8000) >> 16};
    }
}

// The zero fill matters: AFM_SetInputIrisMask frees the old data pointer of an entry before
// copying into it, so a new pair must start with null pointers. Returns null when memory runs out.
template <class T>
T* zeroedPair(void* mem)
{
    auto* p = static_cast<T*>(MMemAlloc(mem, 2 * sizeof(T)));
    if (p != nullptr)
        MMemSet(p, 0, 2 * sizeof(T));
    return p;
}

void dropMasks(AFMHandle* h) { afmHandleReleaseIrisMasks(h); }

// Mask rows are padded to a multiple of 4 bytes, so a mask 13 wide steps 16 bytes a row and the
// padding is not summed. A mask without data gives 0 and so fails the coverage test in detect.
int64_t maskSum(const AFMIrisMask& m)
{
    const int64_t w = int64_t(m.right) - m.left, hh = int64_t(m.bottom) - m.top, p = (w + 3) & ~int64_t(3);
    int64_t s = 0;
    if (m.data != nullptr)
        for (int64_t y = 0; y < hh; ++y)
            for (int64_t x = 0; x < w; ++x)
                s += m.data[y * p + x];
    return s;
}

// The detection steps after the early checks; the caller fills the outputs.
int64_t detect(AFMHandle* h)
{
    const __tag_point c0 = centreOf(h->eyeRectA), c1 = centreOf(h->eyeRectB);
    // Remade on every call from the present rectangles, while windows, circles and masks are
    // reused. Those must be dropped when the rectangles change, or they would be read through a
    // transform they were not made with.
    h->eyeTransform = afmMakeEyeTransform(c0, c1);
    const AFMEyeTransform* t = &h->eyeTransform;
    const __tag_point m0 = afmPos_Img2Mask(c0.x, c0.y, t), m1 = afmPos_Img2Mask(c1.x, c1.y, t);
    if (h->eyeValid != 0) {
        const int64_t rc = AFM_GetEyeMask(h, nullptr, nullptr);
        if (rc != 0)
            return rc;
    }
    if (h->bothEyeData == nullptr) {
        h->bothEyeData = zeroedPair<AFMEyeData>(h->mem);
        if (h->bothEyeData == nullptr)
            return -201;
        const int64_t rc = afmCreateBothEyeData(h->mem, h->bothEyeData, h->frame, h->eyeValid ? &h->eyeMaskA : nullptr,
                                                h->eyeValid ? &h->eyeMaskB : nullptr, m0, m1, t);
        // The pointer doubles as the mark that the windows are ready, so a failed build has to
        // null it; otherwise the next call would skip this block and search unfinished windows.
        if (rc != 0) {
            ReleaseBothEyeData(h->mem, h->bothEyeData);
            MMemFree(h->mem, h->bothEyeData);
            h->bothEyeData = nullptr;
            return rc;
        }
    }
    // From here on scratch holds the circles in mask coordinates, either fresh from the search or
    // converted back from the stored image circles.
    AFMIrisCircle scratch[2] = {};
    if (h->irisCircles == nullptr) {
        const int64_t rc = afmDetectBothIris(h->mem, h->bothEyeData, scratch);
        if (rc != 0)
            return rc;
        h->irisCircles = zeroedPair<AFMIrisCircle>(h->mem);
        if (h->irisCircles == nullptr)
            return -201;
        toImage(scratch, h->irisCircles, t);
    } else {
        toMask(h->irisCircles, scratch, t);
    }
    // Masks made before carry their verdict; handed-in circles get their
    // masks from AFM_IrisMaskDetect, unchecked.
    if (h->irisMasks != nullptr)
        return h->irisState[0];
    if (h->irisCirclesGiven != 0)
        return 0;
    h->irisMasks = zeroedPair<AFMIrisMask>(h->mem);
    if (h->irisMasks == nullptr)
        return -201;
    int64_t rc = CreateBothIrisMask(h->mem, h->frame, h->bothEyeData, scratch, h->irisMasks, t);
    if (rc != 0) {
        dropMasks(h);
        return rc;
    }
    UpdateBothIrisAndMask(h->mem, h->irisMasks, scratch);
    rc = PostProcessMask(h->mem, scratch, h->irisMasks);
    if (rc != 0)
        return rc;
    // The update step works on scratch together with the masks, so the stored image circles are
    // written again to agree with what the masks were shaped from.
    toImage(scratch, h->irisCircles, t);
    // One failed test on either eye refuses both. The darkness test is limited to masks of kind 0;
    // the skin and coverage tests run for either kind.
    int64_t verdict = 0;
    for (int e = 0; e < 2; ++e) {
        const AFMIrisMask& m = h->irisMasks[e];
        if (m.kind == 0 && !afmCheckIrisDarkness(&h->bothEyeData[e], &scratch[e], &m))
            verdict = -1404;
        if (afmCheckIrisSkin(h->frame, &m, t))
            verdict = -1404;
        // The mask must hold enough weight for its circle: with radius 10 the sum has to exceed
        // 102400 / 6, which takes 67 pixels at 255, roughly a fifth of the disc.
        if (!(6 * maskSum(m) > 1024 * scratch[e].radius * scratch[e].radius))
            verdict = -1404;
    }
    // Entry 0 speaks for both eyes; later calls that find the masks return it without repeating
    // the checks.
    h->irisState[0] = verdict;
    return verdict;
}

} // namespace

// Compares the mean luma of the whole window with that of the disc and that of the mask; both must
// lie below 7/8 of the window mean. With a window mean of 120 a mean of 104 passes and 105 does
// not. Null input, or no pixel in one of the three groups, gives false, which detect takes as a
// refusal.
bool afmCheckIrisDarkness(const AFMEyeData* eye, const AFMIrisCircle* c, const AFMIrisMask* mask)
{
    if (eye == nullptr || c == nullptr || mask == nullptr || eye->rgb == nullptr)
        return false;
    // The window's colour pixels are packed w to a row, but mask rows are padded to 4 bytes, hence
    // two different strides in the loop.
    const int64_t w = int64_t(eye->right) - eye->left, h = int64_t(eye->bottom) - eye->top;
    const int64_t mw = int64_t(mask->right) - mask->left, mp = (mw + 3) & ~int64_t(3);
    int64_t sw = 0, nw = 0, sd = 0, nd = 0, sm = 0, nm = 0;
    for (int64_t i = 0; i < h; ++i)
        for (int64_t j = 0; j < w; ++j) {
            const uint32_t v = eye->rgb[i * w + j];
            const int64_t Y = afmRGB2Y((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
            const int64_t X = eye->left + j, Yp = eye->top + i;
            sw += Y;
            ++nw;
            const int64_t dx = X - c->x, dy = Yp - c->y;
            if (dx * dx + dy * dy < c->radius * c->radius) {
                sd += Y;
                ++nd;
            }
            // The mask rectangle need not match the window, so the bounds are tested before the
            // mask byte is read. Values up to 20 count as outside the iris.
            if (mask->data != nullptr && X >= mask->left && X < mask->right && Yp >= mask->top &&
                Yp < mask->bottom && mask->data[(Yp - mask->top) * mp + (X - mask->left)] > 20) {
                sm += Y;
                ++nm;
            }
        }
    if (nw == 0 || nd == 0 || nm == 0)
        return false;
    const int64_t mw0 = sw / nw;
    return 8 * (sd / nd) < 7 * mw0 && 8 * (sm / nm) < 7 * mw0;
}

// True means the masked area looks like skin and the mask is refused, the opposite sense to
// afmCheckIrisDarkness. Null input or a frame that is not YUV gives false, so the test then
// refuses nothing.
bool afmCheckIrisSkin(const AFMImg* image, const AFMIrisMask* mask, const AFMEyeTransform* t)
{
    if (image == nullptr || mask == nullptr || t == nullptr || mask->data == nullptr ||
        !afmIsYuvFormat(image->format) || image->plane[0] == nullptr || image->width < 1 || image->height < 1)
        return false;
    const int64_t w = int64_t(mask->right) - mask->left, h = int64_t(mask->bottom) - mask->top;
    const int64_t p = (w + 3) & ~int64_t(3);
    int64_t tested = 0, skin = 0;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            if (mask->data[y * p + x] == 0)
                continue;
            // Each non-zero mask pixel is looked up in the frame itself; clamping lets masks that
            // reach past the border read the nearest edge pixel.
            const __tag_point ip = afmPos_Mask2ImgQuick(mask->left + x, mask->top + y, t);
            const AFMColor24 yuv =
                    afmImgGetPixel(image, clampI(ip.x, 0, image->width - 1), clampI(ip.y, 0, image->height - 1));
            const int64_t Y = (yuv >> 16) & 0xFF, U = int64_t((yuv >> 8) & 0xFF) - 128, V = int64_t(yuv & 0xFF) - 128;
            ++tested;
            // A pixel counts as skin when it is bright enough and its chroma lies in a box cut by
            // two slanted lines. Y 120, U 108, V 148 passes: centred U is -20 and V is 20, so
            // -36320 <= 28740 and -11740 + 28740 >= 0.
            if (Y > 100 && V + 128 >= 135 && V + 128 <= 179 && U + 128 >= 85 && U + 128 <= 134 &&
                1816 * U <= 1437 * V && 587 * U + 1437 * V >= 0)
                ++skin;
        }
    // Skin has to exceed 8/9 of the tested pixels: of 90, 81 refuse the mask and 80 do not. An
    // empty mask compares 0 < 0 and is not refused here.
    return 8 * tested < 9 * skin;
}

int64_t AFM_IrisDetect(AFMHandle* h, AFMIrisCircle* out0, AFMIrisCircle* out1)
{
    if (h == nullptr)
        return -2;
    if (h->eyeRectA.left >= h->eyeRectA.right || h->eyeRectB.left >= h->eyeRectB.right ||
        h->eyeRectA.top >= h->eyeRectA.bottom || h->eyeRectB.top >= h->eyeRectB.bottom)
        return -1401;
    if (h->frame == nullptr)
        return -2;
    const int64_t rc = detect(h);
    AFMIrisCircle out[2];
    // The outputs are filled whatever detect returned, so callers must look at the code to tell a
    // found circle from a refused or fallback one.
    if (h->irisCircles != nullptr) {
        out[0] = h->irisCircles[0];
        out[1] = h->irisCircles[1];
    } else {
        fallbackCircles(h, out);
    }
    if (out0 != nullptr)
        *out0 = out[0];
    if (out1 != nullptr)
        *out1 = out[1];
    return rc;
}

int64_t AFM_SetInputIrisCircle(AFMHandle* h, const AFMIrisCircle* c0, const AFMIrisCircle* c1)
{
    if (h == nullptr)
        return -2;
    if (c0 != nullptr && c1 != nullptr && c0->radius != 0 && c1->radius != 0) {
        if (h->irisCircles == nullptr) {
            h->irisCircles = zeroedPair<AFMIrisCircle>(h->mem);
            if (h->irisCircles == nullptr)
                return -201;
        }
        const AFMIrisCircle* in[2] = {c0, c1};
        // A pair allocated just now is all zero and the given radii are not, so it counts as
        // different and masks built from earlier circles are dropped. Repeating the same circles
        // keeps the masks and their verdict.
        bool same = true;
        for (int e = 0; e < 2; ++e)
            same = same && h->irisCircles[e].x == in[e]->x && h->irisCircles[e].y == in[e]->y &&
                   h->irisCircles[e].radius == in[e]->radius;
        if (!same)
            dropMasks(h);
        h->irisCircles[0] = *c0;
        h->irisCircles[1] = *c1;
        h->irisCirclesGiven = 1;
    } else {
        h->irisCirclesGiven = 0;
        MMemFree(h->mem, h->irisCircles);
        h->irisCircles = nullptr;
    }
    return 0;
}

int64_t AFM_SetInputEyeRect(AFMHandle* h, const AFMRect* r0, const AFMRect* r1)
{
    if (h == nullptr || r0 == nullptr || r1 == nullptr)
        return -2;
    afmHandleSetEyeRects(h, r0, r1);
    return 0;
}

int64_t AFM_IrisMaskDetect(AFMHandle* h, AFMIrisMask* out0, AFMIrisMask* out1)
{
    if (h == nullptr)
        return -2;
    int64_t rc = AFM_IrisDetect(h, nullptr, nullptr);
    if (rc != 0)
        return rc;
    // After a successful detection the masks are still null only for handed-in circles, where
    // detect stops early. They are built here from those circles, without the update step that
    // could move them.
    if (h->irisMasks == nullptr) {
        if (h->irisCircles == nullptr || h->bothEyeData == nullptr)
            return -2;
        h->irisMasks = zeroedPair<AFMIrisMask>(h->mem);
        if (h->irisMasks == nullptr)
            return -201;
        AFMIrisCircle scratch[2];
        toMask(h->irisCircles, scratch, &h->eyeTransform);
        rc = CreateBothIrisMask(h->mem, h->frame, h->bothEyeData, scratch, h->irisMasks, &h->eyeTransform);
        if (rc != 0) {
            dropMasks(h);
            return rc;
        }
        rc = PostProcessMask(h->mem, scratch, h->irisMasks);
        if (rc != 0)
            return rc;
    }
    // The data pointers stay owned by the handle. The caller must not free them, and they go stale
    // once the masks are dropped or replaced.
    AFMIrisMask* out[2] = {out0, out1};
    for (int e = 0; e < 2; ++e)
        if (out[e] != nullptr) {
            out[e]->data = h->irisMasks[e].data;
            out[e]->left = h->irisMasks[e].left;
            out[e]->top = h->irisMasks[e].top;
            out[e]->right = h->irisMasks[e].right;
            out[e]->bottom = h->irisMasks[e].bottom;
        }
    return 0;
}

int64_t AFM_SetInputIrisMask(AFMHandle* h, const AFMIrisMask* m0, const AFMIrisMask* m1)
{
    if (h == nullptr || m0 == nullptr || m1 == nullptr)
        return -2;
    const AFMIrisMask* in[2] = {m0, m1};
    // Both masks are checked before the handle is touched, so a bad second mask leaves the stored
    // pair as it was.
    for (const AFMIrisMask* m : in)
        if (m->data == nullptr || m->right <= m->left || m->bottom <= m->top)
            return -2;
    if (h->irisMasks == nullptr) {
        h->irisMasks = zeroedPair<AFMIrisMask>(h->mem);
        if (h->irisMasks == nullptr)
            return -201;
    }
    for (int e = 0; e < 2; ++e) {
        AFMIrisMask& d = h->irisMasks[e];
        MMemFree(h->mem, d.data);
        // The struct copy also brings the caller's data pointer, which the allocation below
        // replaces at once so that the handle owns its bytes. The source must use the same padded
        // rows: a mask 13 x 10 is read as 160 bytes.
        d = *in[e];
        const int64_t w = int64_t(d.right) - d.left, p = (w + 3) & ~int64_t(3), n = p * (int64_t(d.bottom) - d.top);
        d.data = static_cast<uint8_t*>(MMemAlloc(h->mem, uint64_t(n)));
        if (d.data == nullptr)
            return -201;
        MMemCpy(d.data, in[e]->data, uint64_t(n));
    }
    // Clears any earlier refusal: detect returns this value when it finds masks, so handed-in
    // masks are accepted without the checks.
    h->irisState[0] = 0;
    return 0;
}

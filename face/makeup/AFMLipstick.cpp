/*
 * Lays gloss, lipstick colour and a warped tattoo template over the lips of one face, editing the
 * image in place. The setters store values in the handle, and the drawing calls read them later.
 * AFM_LipStick and AFM_LipTattoos follow one path: check arguments and settings, convert the image
 * descriptor, fetch the lip mask, reduce the key points to six, then call the afm-prefixed
 * workers. Lip points must be present first, as a lipKeyMode of 0 ends these calls with -1203. The
 * cached lipMask is shared state, released when a new lip template, a differing adaptive flag or a
 * handed-in mask replaces what it was based on.
 */
#include "face/makeup/AFMLipstick.h"

#include <algorithm>

#include "face/makeup/AFMColor.h"
#include "face/makeup/AFMColorByMask.h"
#include "face/makeup/AFMDeform.h"
#include "face/makeup/AFMLipMask.h"
#include "face/makeup/AFMMath.h"
#include "face/makeup/AFMMem.h"
#include "face/makeup/AFMWarp.h"
#include "face/makeup/AFMWarpGuard.h"

using namespace afm_detail;

namespace {

// Takes a pointer to member so that one body serves the five integer intensities. The value is
// stored unchecked; the effects themselves treat anything below 1 as off.
int64_t setValue(AFMHandle* h, int64_t AFMLipSettings::*field, int64_t v)
{
    if (h == nullptr)
        return -2;
    h->lip.*field = v;
    return 0;
}

// An image format of 0 marks a template that was not set. Turning it into null lets afmLipArea and
// afmLipTattoos answer -1506.
const AFMModel* modelOrNone(const AFMModel& m) { return m.image.format != 0 ? &m : nullptr; }

// The six points of the handle's lips and, in the seven-plus-seven mode,
// the lip curves they are found on.
int64_t sixPoints(AFMHandle* h, __tag_point* Q)
{
    AFMCurve outer = h->lipOuterCurveFx, inner = h->lipInnerCurveFx;
    // The stored curves are used only when both hold points. If either is empty both are fetched
    // again, because the reduction below takes them as a pair.
    if (h->lipKeyMode == 3 && (outer.count <= 0 || inner.count <= 0)) {
        const int64_t rc = AFM_GetFloatLipCurve(h, &outer, &inner);
        if (rc != 0)
            return rc;
    }
    return afmTuneLipPtsToSix(h->lipKeyPts14, h->lipKeyPts, h->lipKeyMode, outer.points, outer.count, Q,
                              inner.points, inner.count);
}

} // namespace

// The result is a view into the mask's own pixels with the same pitch, so it must not be released
// and is valid only as long as the mask is.
AFMAreaMask afmClipMaskToImage(const AFMAreaMask* mask, const AFMImg* img)
{
    AFMAreaMask v{};
    if (mask == nullptr || img == nullptr || mask->data == nullptr)
        return v;
    const AFMRect r = afmRectIntersect(mask->rect, AFMRect{0, 0, img->width, img->height});
    if (rectEmpty(r))
        return v;
    // The pointer moves to the pixel at r's corner. With a mask rectangle starting at (-10, 5) and
    // an image at (0, 0), r starts at (0, 5) and the data moves by 0 rows and 10 columns.
    v.data = mask->data + (int64_t(r.top) - mask->rect.top) * mask->pitch + (int64_t(r.left) - mask->rect.left);
    v.pitch = mask->pitch;
    v.rect = r;
    return v;
}

int64_t afmLipGloss(void* mem, AFMImg* img, const AFMAreaMask* lipMask, const __tag_point* six, int64_t level,
                    const AFMModel* model)
{
    // Percent to 256ths: level 50 gives 128, level 100 gives 256. The same strength shapes the
    // mask and drives the blend.
    const int64_t g = level * 256 / 100;
    AFMAreaMask gloss{};
    const int64_t rc = afmCreateLipGlossMask(mem, img, six, lipMask, g, model, &gloss);
    // Success without mask data means there is nothing to shine, which is not an error. The
    // release below runs on every outcome, so gloss has to start zeroed.
    if (rc == 0 && gloss.data != nullptr)
        afmImgColorByMask(img, &gloss, 0xFFFFFF, g, 0);
    afmAreaMaskRelease(mem, &gloss);
    return rc;
}

int64_t afmLipStick(void*, AFMImg* img, const AFMAreaMask* lipMask, uint32_t colour, int64_t level)
{
    // A missing image or an empty mask counts as no work, so the caller still gets 0.
    if (img != nullptr && lipMask != nullptr && lipMask->data != nullptr)
        afmImgColorByMask(img, lipMask, colour, level * 256 / 100, 5);
    return 0;
}

int64_t AFM_LipStick(AFMHandle* h, const AFMImg* image, int64_t, int64_t)
{
    if (h == nullptr || image == nullptr)
        return -2;
    if (h->lipKeyMode == 0)
        return -1203;
    const AFMLipSettings& s = h->lip;
    if (s.lipstickIntensity < 1 && s.glossIntensity < 1 && s.smoothIntensity < 1)
        return 0;
    AFMImg img;
    AFM_TransToInteriorImgFmt(&img, image);
    AFMAreaMask mask{};
    int64_t rc = AFM_GetLipMask(h, &mask);
    if (rc != 0)
        return rc;
    // The lip rectangle may reach past the picture when the face is cut off; blending works on the
    // part inside only.
    const AFMAreaMask inside = afmClipMaskToImage(&mask, &img);
    __tag_point Q[6];
    rc = sixPoints(h, Q);
    if (rc != 0)
        return rc;
    // Tested after the six points, so a failing point reduction is reported even for lips wholly
    // outside the image.
    if (inside.data == nullptr)
        return 0;
    // A gloss failure returns here, before any lipstick colour has been applied.
    if (s.glossIntensity >= 1) {
        rc = afmLipGloss(h->mem, &img, &inside, Q, s.glossIntensity, modelOrNone(s.glossModel));
        if (rc != 0)
            return rc;
    }
    if (s.lipstickIntensity >= 1)
        afmLipStick(h->mem, &img, &inside, s.lipstickColour, s.lipstickIntensity);
    return 0;
}

int64_t AFM_SetLipStickIntensity(AFMHandle* h, int64_t v) { return setValue(h, &AFMLipSettings::lipstickIntensity, v); }
int64_t AFM_SetLipGlossIntensity(AFMHandle* h, int64_t v) { return setValue(h, &AFMLipSettings::glossIntensity, v); }
int64_t AFM_SetLipSmoothIntensity(AFMHandle* h, int64_t v) { return setValue(h, &AFMLipSettings::smoothIntensity, v); }
int64_t AFM_SetLipLineIntensity(AFMHandle* h, int64_t v) { return setValue(h, &AFMLipSettings::lineIntensity, v); }
int64_t AFM_SetLipTattoosIntensity(AFMHandle* h, int64_t v) { return setValue(h, &AFMLipSettings::tattooIntensity, v); }

int64_t AFM_SetLipStickColor(AFMHandle* h, uint32_t colour)
{
    if (h == nullptr)
        return -2;
    h->lip.lipstickColour = colour;
    return 0;
}

int64_t AFM_SetLipLineColor(AFMHandle* h, uint32_t colour)
{
    if (h == nullptr)
        return -2;
    h->lip.lineColour = colour;
    return 0;
}

int64_t AFM_EnableAdaptiveLipMask(AFMHandle* h, int64_t flag)
{
    if (h == nullptr)
        return -2;
    // Compared before the new flag is stored. Setting the same value again keeps the mask, while
    // any differing value, even 1 to 2, drops it.
    if (flag != h->adaptiveLipMask)
        afmAreaMaskRelease(h->mem, &h->lipMask);
    h->adaptiveLipMask = flag;
    return 0;
}

int64_t AFM_SetLipModel(AFMHandle* h, const AFMModel* model)
{
    if (h == nullptr || model == nullptr)
        return -2;
    if (h->lipKeyMode == 0)
        return -1203;
    if (h->lipKeyMode == 3)
        return -1202;
    h->lip.lipModel = *model;
    // Must follow the whole-struct assignment, which would otherwise put the public image format
    // back over the converted one.
    AFM_TransToInteriorImgFmt(&h->lip.lipModel.image, &model->image);
    // The next effect must not go on using a mask from before this template. A mask given through
    // AFM_SetLipMask is dropped too.
    afmAreaMaskRelease(h->mem, &h->lipMask);
    return 0;
}

// Unlike the lip template, this one is accepted in key mode 3 and leaves the cached lip mask
// alone. Its key points are first checked in afmLipTattoos.
int64_t AFM_SetLipTattoosModel(AFMHandle* h, const AFMModel* model)
{
    if (h == nullptr || model == nullptr)
        return -2;
    if (h->lipKeyMode == 0)
        return -1203;
    h->lip.tattooModel = *model;
    AFM_TransToInteriorImgFmt(&h->lip.tattooModel.image, &model->image);
    return 0;
}

int64_t AFM_SetLipMask(AFMHandle* h, const AFMAreaMask* mask)
{
    if (h == nullptr || mask == nullptr)
        return -2;
    // The caller may hand back the cached mask itself. Releasing it first would free the pixels
    // about to be copied.
    if (mask->data != nullptr && mask->data == h->lipMask.data)
        return 0;
    // The old mask goes before the new one is allocated, so a failure leaves no cached mask.
    // Passing a mask without data or with an empty rectangle is thus the way to clear it.
    afmAreaMaskRelease(h->mem, &h->lipMask);
    if (mask->data == nullptr || rectEmpty(mask->rect))
        return 0;
    if (afmAreaMaskCreate(h->mem, &h->lipMask, &mask->rect) != 0) {
        h->lipMask = AFMAreaMask{};
        return -201;
    }
    afmAreaMaskCpy(mask, &h->lipMask);
    return 0;
}

// Points 0 and 2 are shared by both triangles; point 1 completes the upper and point 3 the lower.
// The result is not clipped and may reach outside the image.
int64_t afmLipArea(const __tag_point* L, const AFMModel* model, AFMRect* out)
{
    if (L == nullptr || out == nullptr)
        return -2;
    if (model == nullptr || model->image.format == 0)
        return -1506;
    if (model->keyPointCount != 6 || model->keyPoints == nullptr)
        return -1202;
    const __tag_point* K = model->keyPoints;
    const __tag_point kUp[3] = {K[0], K[1], K[2]}, lUp[3] = {L[0], L[1], L[2]};
    const __tag_point kLo[3] = {K[0], K[3], K[2]}, lLo[3] = {L[0], L[3], L[2]};
    // A flat template triangle defines no mapping onto the lips, so it is refused before the
    // deformation.
    if (templateTriangleFlat(kUp) || templateTriangleFlat(kLo))
        return -1202;
    const AFMRect r{0, 0, model->image.width, model->image.height};
    *out = afmRectUnion(afmDeformRectByThreePts(&r, kUp, lUp), afmDeformRectByThreePts(&r, kLo, lLo));
    return 0;
}

int64_t AFM_GetLipArea(AFMHandle* h, AFMRect* out)
{
    if (h == nullptr || out == nullptr)
        return -2;
    if (h->lipKeyMode == 0)
        return -1203;
    return afmLipArea(h->lipKeyPts, modelOrNone(h->lip.lipModel), out);
}

int64_t AFM_LipTattoos(AFMHandle* h, const AFMImg* image)
{
    if (h == nullptr || image == nullptr)
        return -2;
    if (h->lipKeyMode == 0)
        return -1203;
    if (h->lip.tattooIntensity <= 0)
        return 0;
    AFMImg img;
    AFM_TransToInteriorImgFmt(&img, image);
    AFMAreaMask mask{};
    int64_t rc = AFM_GetLipMask(h, &mask);
    if (rc != 0)
        return rc;
    __tag_point Q[6];
    rc = sixPoints(h, Q);
    if (rc != 0)
        return rc;
    // The mask goes in unclipped, unlike in AFM_LipStick, since afmLipTattoos checks mask and
    // image bounds for itself. A missing template shows up only here, after any mask or point
    // error.
    return afmLipTattoos(h->mem, &img, Q, modelOrNone(h->lip.tattooModel), &mask, h->lip.tattooIntensity);
}

namespace {

// Weight 0 gives grey 128, which overlay leaves without effect, and 85 or more keeps the colour.
// Between them the ramp is three times as steep: w = 28 gives a = 84, so a channel of 255 becomes
// (128 * 171 + 84 * 255) / 255 = 169.
uint32_t fadeTowardGrey(uint32_t rgb, int64_t w)
{
    const int64_t a = w < 85 ? 3 * w : 255;
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const int64_t v = (rgb >> (8 * c)) & 0xFF;
        out |= uint32_t((128 * (255 - a) + a * v) / 255) << (8 * c);
    }
    return out;
}

// The overlay of the template value t on the base c, mixed by w / 256.
uint32_t overlay(uint32_t base, uint32_t tpl, int64_t w)
{
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        const int64_t c = (base >> (8 * k)) & 0xFF, t = (tpl >> (8 * k)) & 0xFF;
        // A template value of 128 returns c unchanged, 0 gives black and 255 gives white. For c =
        // 100 and t = 200 the result is 255 - 55 * 155 / 128 = 189.
        const int64_t o = t < 129 ? (c * t) >> 7 : 255 - (255 - t) * (255 - c) / 128;
        // w can exceed 256, so the mix may overshoot o and needs the clamp. Intensity 100 on a
        // pixel with Y = 255 gives w = 406.
        const int64_t m = std::clamp<int64_t>((o * w + c * (256 - w)) / 256, 0, 255);
        out |= uint32_t(m) << (8 * k);
    }
    return out;
}

} // namespace

int64_t afmLipTattoos(void* mem, AFMImg* img, const __tag_point* Q, const AFMModel* model,
                      const AFMAreaMask* lipMask, int64_t intensity)
{
    if (img == nullptr || Q == nullptr || lipMask == nullptr)
        return -2;
    // Intensity 100 becomes 204 after truncation; this is the mixing weight of a pixel whose Y is
    // 128.
    const int64_t E = intensity * 20480 / 10000;
    if (model == nullptr || model->image.format == 0 || model->image.plane[0] == nullptr)
        return -1506;
    if (model->keyPointCount != 6 || model->keyPoints == nullptr)
        return -1202;
    AFMImg tpl{};
    int64_t rc = afmImgCreate(mem, &tpl, model->image.format, model->image.width, model->image.height);
    if (rc != 0)
        return rc;
    rc = afmImgCpy(&model->image, &tpl);
    if (rc != 0) {
        afmImgRelease(mem, &tpl);
        return -201;
    }
    __tag_point K[6];
    // Copied because the branch below moves a point, and the caller's template has to stay as it
    // is.
    std::copy(model->keyPoints, model->keyPoints + 6, K);
    const int64_t tw = tpl.width, th = tpl.height;
    // Four exactly grey corners select the second way of fading below: the drawing may extend past
    // the lips and keeps its own proportions.
    const bool framed = afmImgGetPixel(&tpl, 0, 0) == 0x808080 && afmImgGetPixel(&tpl, tw - 1, 0) == 0x808080 &&
                        afmImgGetPixel(&tpl, 0, th - 1) == 0x808080 &&
                        afmImgGetPixel(&tpl, tw - 1, th - 1) == 0x808080;
    if (!framed) {
        auto len = [](const __tag_point& a, const __tag_point& b) {
            // Capped because the root takes a 32-bit argument; a larger squared distance would
            // wrap to a small one.
            return int64_t(afmLSQRT(uint32_t(std::min<int64_t>(side2(a, b), UINT32_MAX))));
        };
        const int64_t A1 = len(K[1], K[4]), A2 = len(K[3], K[5]), B1 = len(Q[1], Q[4]), B2 = len(Q[3], Q[5]);
        // A template lip of no thickness has nothing to match.
        if (A1 != 0 && A2 != 0) {
            // The template gets the face's ratio of upper to lower thickness by pulling the
            // relatively thicker lip's outer point toward its inner one. With A1 = 20, A2 = 10 and
            // B1 = B2 = 10, point 1 moves halfway to point 4, leaving 10 against 10.
            if (A2 * B1 < A1 * B2 && B2 != 0) {
                K[1].x = int32_t(K[4].x - (A2 * B1) * (int64_t(K[4].x) - K[1].x) / B2 / A1);
                K[1].y = int32_t(K[4].y - (A2 * B1) * (int64_t(K[4].y) - K[1].y) / B2 / A1);
            } else if (B1 != 0) {
                K[3].x = int32_t(K[5].x + (int64_t(K[3].x) - K[5].x) * (A1 * B2) / B1 / A2);
                K[3].y = int32_t(K[5].y + (int64_t(K[3].y) - K[5].y) * (A1 * B2) / B1 / A2);
            }
        }
    }
    AFMImg V{};
    __tag_point origin{0, 0};
    rc = afmDeformation(mem, &tpl, &V, &origin, K, Q, 6, 128, AFM_WARP_MLS_AFFINE);
    afmImgRelease(mem, &tpl);
    if (rc != 0) {
        afmImgRelease(mem, &V);
        return rc;
    }
    // V's place in image coordinates. It may stick out of the image on any side.
    const AFMRect vr{origin.x, origin.y, origin.x + V.width, origin.y + V.height};
    const AFMRect frame{0, 0, img->width, img->height};
    // Gives -1 outside the mask, so that callers can tell it from a mask value of 0 inside.
    auto lipAt = [&](int64_t x, int64_t y) -> int64_t {
        const AFMRect& r = lipMask->rect;
        if (lipMask->data == nullptr || x < r.left || y < r.top || x >= r.right || y >= r.bottom)
            return -1;
        return lipMask->data[(y - r.top) * lipMask->pitch + (x - r.left)];
    };
    if (!framed) {
        for (int64_t y = vr.top; y < vr.bottom; ++y)
            for (int64_t x = vr.left; x < vr.right; ++x) {
                // Without a grey frame the drawing is confined to the lips: pixels off the mask or
                // the image turn neutral grey, the others fade with the mask value.
                const int64_t m = lipAt(x, y);
                const bool inImage = x >= 0 && y >= 0 && x < img->width && y < img->height;
                const AFMColor24 p = afmImgGetPixel(&V, x - vr.left, y - vr.top);
                afmImgSetPixel(&V, x - vr.left, y - vr.top, (inImage && m >= 0) ? fadeTowardGrey(p, m) : 0x808080);
            }
    } else {
        const AFMRect D = afmRectIntersect(vr, lipMask->rect);
        if (!rectEmpty(D)) {
            const int64_t dw = int64_t(D.right) - D.left, dh = int64_t(D.bottom) - D.top;
            AFMMask marked{}, weight{}, lips{};
            rc = afmMaskCreate(mem, &marked, dw, dh);
            if (rc == 0)
                rc = afmMaskCreate(mem, &weight, dw, dh);
            if (rc == 0)
                rc = afmMaskCreate(mem, &lips, dw, dh);
            if (rc == 0) {
                // Every pixel starts at full weight. The fill from the mouth centre then replaces
                // the weight by the lip mask value, so the drawing fades in the opening between
                // the lips but survives beyond their outer edge.
                afmMaskSet(&weight, 255);
                for (int64_t y = 0; y < dh; ++y)
                    for (int64_t x = 0; x < dw; ++x) {
                        const AFMColor24 p = afmImgGetPixel(&V, x + D.left - vr.left, y + D.top - vr.top);
                        bool off = false;
                        // Channels from 126 to 130 still count as grey, which absorbs small
                        // rounding from the warp. Only marked pixels let the fill pass.
                        for (int c = 0; c < 3; ++c)
                            off = off || std::abs(int(((p >> (8 * c)) & 0xFF)) - 128) > 2;
                        marked.data[y * marked.pitch + x] = off ? 255 : 0;
                        lips.data[y * lips.pitch + x] = uint8_t(lipAt(x + D.left, y + D.top));
                    }
                const __tag_point c{int32_t((int64_t(Q[4].x) + Q[5].x) / 2), int32_t((int64_t(Q[4].y) + Q[5].y) / 2)};
                // The fill spreads where the lip value is below 85, the point at which
                // fadeTowardGrey reaches full colour. A seed outside D, or on a pixel of 85 or
                // more, changes nothing and leaves all weights at 255.
                afmMaskFillBySeedEx(mem, &lips, &weight, nullptr, &marked, c.x - D.left, c.y - D.top, afmfunIsLess,
                                    85, afmfunSetSrc, 0);
                const AFMRect in = afmRectIntersect(D, frame);
                for (int64_t y = in.top; y < in.bottom; ++y)
                    for (int64_t x = in.left; x < in.right; ++x) {
                        const AFMColor24 p = afmImgGetPixel(&V, x - vr.left, y - vr.top);
                        afmImgSetPixel(&V, x - vr.left, y - vr.top,
                                       fadeTowardGrey(p, weight.data[(y - D.top) * weight.pitch + (x - D.left)]));
                    }
            }
            afmMaskRelease(mem, &marked);
            afmMaskRelease(mem, &weight);
            afmMaskRelease(mem, &lips);
            if (rc != 0) {
                afmImgRelease(mem, &V);
                return -201;
            }
        }
    }
    // The overlay, YUV frames only, over V's rectangle clipped to the image
    // and to whole pixel pairs.
    if (((img->format >> 20) & 0xF) == 2) {
        AFMRect a = afmRectIntersect(vr, frame);
        // Left and top round up and right and bottom round down, e.g. 5 to 9 becomes 6 to 8, so x
        // + 1 stays inside for YUYV.
        a.left = (a.left + 1) & ~1;
        a.top = (a.top + 1) & ~1;
        a.right &= ~1;
        a.bottom &= ~1;
        const bool yuyv = img->format == 0x21200013u;
        for (int64_t y = a.top; y < a.bottom; ++y)
            for (int64_t x = a.left; x < a.right; x += yuyv ? 2 : 1) {
                const int pixels = yuyv ? 2 : 1;
                uint32_t res[2] = {0, 0};
                for (int i = 0; i < pixels; ++i) {
                    const AFMColor24 p = afmImgGetPixel(img, x + i, y);
                    const int64_t Y = (p >> 16) & 0xFF;
                    // The weight follows the pixel's brightness: at Y = 64 it is half of that at
                    // 128, so dark pixels take less of the template.
                    const int64_t w = Y * E / 128;
                    const uint32_t rgb = afmYUV2RGB(p);
                    const uint32_t t = afmImgGetPixel(&V, x + i - vr.left, y - vr.top);
                    res[i] = afmRGB2YUV(overlay(rgb, t, w));
                }
                // Both pixels of a YUYV pair share one U and one V. Each was computed separately,
                // so they are averaged; otherwise the second write would decide the colour of the
                // first.
                if (yuyv) {
                    const uint32_t u = (((res[0] >> 8) & 0xFF) + ((res[1] >> 8) & 0xFF)) / 2;
                    const uint32_t v = ((res[0] & 0xFF) + (res[1] & 0xFF)) / 2;
                    for (int i = 0; i < 2; ++i)
                        afmImgSetPixel(img, x + i, y, (res[i] & 0xFF0000u) | u << 8 | v);
                } else {
                    afmImgSetPixel(img, x, y, res[0]);
                }
            }
    }
    afmImgRelease(mem, &V);
    return 0;
}

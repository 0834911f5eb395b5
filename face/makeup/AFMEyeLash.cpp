/*
 * Paints a lash template along the lids of both eyes and reports the area it covers. AFM_EyeLash
 * reads the settings kept in the handle and sends the upper lid, then the lower one if enabled,
 * through afmPaintLidTemplate, which comes back to afmEyeLashByThreePts for each eye. The handle
 * needs valid eye points before painting at a level above 0 or asking for the area.
 */
#include "face/makeup/AFMEyeLash.h"

#include <algorithm>

#include "face/makeup/AFMColorByMask.h"
#include "face/makeup/AFMDeform.h"
#include "face/makeup/AFMEyeLine.h"
#include "face/makeup/AFMTemplateKit.h"
#include "face/makeup/AFMWarpGuard.h"

using namespace afm_detail;

int64_t afmEyeLashByThreePts(void* mem, AFMImg* img, const AFMAreaMask* area, const __tag_point* tplTri,
                             const __tag_point* eyeTri, uint32_t colour, int64_t g)
{
    if (img == nullptr || area == nullptr || tplTri == nullptr || eyeTri == nullptr)
        return -2;
    if (area->data == nullptr || rectEmpty(area->rect) || g == 0)
        return 0;
    int64_t rc = checkTemplateWarp(area->rect, tplTri, eyeTri, frameFootprint(img));
    if (rc != 0)
        return rc;
    AFMRect box = afmDeformRectByThreePts(&area->rect, tplTri, eyeTri);
    // Only the near edges are clamped: a box from -20 to -5 becomes 0 to -5 and counts as empty,
    // so a lash left of or above the frame costs no allocation.
    box.left = std::max(box.left, 0);
    box.top = std::max(box.top, 0);
    if (rectEmpty(box) || box.left >= img->width || box.top >= img->height)
        return 0;
    // Zeroed because the release below also runs when the create call fails.
    AFMAreaMask m{};
    rc = afmCreateMaskByThreePts(mem, area, tplTri, eyeTri, &m, 3, 255);
    if (rc == 0) {
        const int64_t w = int64_t(m.rect.right) - m.rect.left, h = int64_t(m.rect.bottom) - m.rect.top;
        // The area arrives uninverted, so the warp's fill of 255 matches blank template. Inverting
        // afterwards turns blank and fill into 0 and a dark 40 into 215.
        for (int64_t y = 0; y < h; ++y)
            for (uint8_t *p = m.data + y * m.pitch, *e = p + w; p < e; ++p)
                *p = uint8_t(255 - *p);
        afmImgColorByMask(img, &m, colour, g, AFM_CLR_MULTIPLY);
    }
    afmAreaMaskRelease(mem, &m);
    return rc;
}

int64_t afmUpperEyeLash(void* mem, AFMImg* img, const __tag_point* eyeL, const __tag_point* eyeR,
                        const AFMModel* tpl, uint32_t colour, int64_t intensity)
{
    return afmPaintLidTemplate(mem, img, eyeL, eyeR, tpl, colour, intensity, false, AFMLidMark::Lash);
}

int64_t afmLowerEyeLash(void* mem, AFMImg* img, const __tag_point* eyeL, const __tag_point* eyeR,
                        const AFMModel* tpl, uint32_t colour, int64_t intensity)
{
    return afmPaintLidTemplate(mem, img, eyeL, eyeR, tpl, colour, intensity, true, AFMLidMark::Lash);
}

int64_t afmEyeLashArea(const __tag_point* eyeL, const __tag_point* eyeR, const AFMModel* upper,
                       const AFMModel* lower, int32_t* left, int32_t* right)
{
    return afmLidTemplateArea(eyeL, eyeR, upper, lower, left, right, -1202);
}

int64_t AFM_SetLashIntensity(AFMHandle* h, int64_t level)
{
    if (h == nullptr)
        return -2;
    h->eyeLash.intensity = level;
    return 0;
}

int64_t AFM_SetEyeLashColor(AFMHandle* h, uint32_t colour)
{
    if (h == nullptr)
        return -2;
    h->eyeLash.colour = colour;
    return 0;
}

int64_t AFM_EnableLowerEyeLash(AFMHandle* h, int64_t on)
{
    if (h == nullptr)
        return -2;
    h->eyeLash.lowerEnabled = on;
    return 0;
}

int64_t AFM_EyeLash(AFMHandle* h, const AFMImg* image, int64_t, int64_t)
{
    if (h == nullptr || image == nullptr)
        return -2;
    const AFMLineSettings& s = h->eyeLash;
    // Tested before the eye points, so a level of 0 gives 0 and not -1203 when none are set.
    if (s.intensity <= 0)
        return 0;
    if (h->eyeValid == 0)
        return -1203;
    AFMImg img;
    AFM_TransToInteriorImgFmt(&img, image);
    const int64_t rc = afmUpperEyeLash(h->mem, &img, h->eyeKeyPtsA, h->eyeKeyPtsB, &s.upperModel, s.colour,
                                       s.intensity);
    // A failed upper lid skips the lower one; a failed lower lid leaves the upper lashes already
    // painted.
    if (rc != 0 || s.lowerEnabled == 0)
        return rc;
    return afmLowerEyeLash(h->mem, &img, h->eyeKeyPtsA, h->eyeKeyPtsB, &s.lowerModel, s.colour, s.intensity);
}

int64_t AFM_GetEyeLashArea(AFMHandle* h, int32_t* left, int32_t* right)
{
    if (h == nullptr || left == nullptr || right == nullptr)
        return -2;
    if (h->eyeValid == 0)
        return -1203;
    // lowerEnabled is not consulted, so the lower model needs its three key points even while that
    // lid is off.
    return afmEyeLashArea(h->eyeKeyPtsA, h->eyeKeyPtsB, &h->eyeLash.upperModel, &h->eyeLash.lowerModel, left, right);
}

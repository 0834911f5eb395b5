/*
 * Draws eye lines from a three-point template, and holds the grey-template painting and the area
 * query that the lashes use too. AFM_EyeLine picks a route for each lid by the template's format:
 * a colour texture goes through textureLine, anything else through afmPaintLidTemplate. Both
 * routes copy the template into a scratch buffer, pair its key points with a lid triangle, warp it
 * for the left eye, then mirror the buffer in place for the right eye. The setters fill the
 * handle's settings, which painting and the area query read later.
 */
#include "face/makeup/AFMEyeLine.h"

#include <algorithm>

#include "face/makeup/AFMColorByMask.h"
#include "face/makeup/AFMDeform.h"
#include "face/makeup/AFMEyeLash.h"
#include "face/makeup/AFMMem.h"
#include "face/makeup/AFMRecolor.h"
#include "face/makeup/AFMTemplateKit.h"
#include "face/makeup/AFMWarpGuard.h"

using namespace afm_detail;

namespace {

constexpr uint32_t kTexture = 0x70700014u;
constexpr uint32_t kYuyv = 0x21200013u;

void invert(uint8_t* data, int64_t pitch, int64_t w, int64_t h)
{
    for (int64_t y = 0; y < h; ++y)
        for (uint8_t *p = data + y * pitch, *e = p + w; p < e; ++p)
            *p = uint8_t(255 - *p);
}

// m.data addresses the rectangle's top-left pixel, not the origin of the template, so rows and
// columns count from 0 here.
void invertArea(const AFMAreaMask& m)
{
    invert(m.data, m.pitch, int64_t(m.rect.right) - m.rect.left, int64_t(m.rect.bottom) - m.rect.top);
}

// 0 when the warp may run, 1 when its box misses the frame (nothing to
// paint), else the refusal.
int64_t warpVerdict(const AFMImg* img, const AFMRect& area, const __tag_point* tplTri, const __tag_point* eyeTri)
{
    const int64_t rc = checkTemplateWarp(area, tplTri, eyeTri, frameFootprint(img));
    if (rc != 0)
        return rc;
    AFMRect box = afmDeformRectByThreePts(&area, tplTri, eyeTri);
    box.left = std::max(box.left, 0);
    box.top = std::max(box.top, 0);
    // The box misses the frame when clamping leaves it empty or when it starts at or past the far
    // edge: left 640 misses a frame 640 wide.
    return rectEmpty(box) || box.left >= img->width || box.top >= img->height ? 1 : 0;
}

int64_t lineOneEye(void* mem, AFMImg* img, const AFMAreaMask& area, const __tag_point* tplTri,
                   const __tag_point* eyeTri, uint32_t colour, int64_t g)
{
    const int64_t v = warpVerdict(img, area.rect, tplTri, eyeTri);
    if (v != 0)
        return v == 1 ? 0 : v;
    AFMAreaMask m{};
    // The area comes in already inverted, so blank template is 0 and the fill of 0 around the
    // warped area blends with it. The lashes do it the other way round, with fill 255 and a later
    // inversion.
    const int64_t rc = afmCreateMaskByThreePts(mem, &area, tplTri, eyeTri, &m, 0, 0);
    if (rc == 0)
        afmImgColorByMask(img, &m, colour, g, AFM_CLR_MULTIPLY);
    afmAreaMaskRelease(mem, &m);
    return rc;
}

// The member pointer picks the upper or lower model and lash picks the settings, so one body
// serves four setters.
int64_t setModel(AFMHandle* h, AFMModel AFMLineSettings::*slot, bool lash, const AFMModel* model)
{
    if (h == nullptr || model == nullptr)
        return -2;
    AFMLineSettings* settings = lash ? &h->eyeLash : &h->eyeLine;
    AFMModel& m = settings->*slot;
    // The whole record is copied first; done after the conversion, this would overwrite the
    // interior format code.
    m = *model;
    AFM_TransToInteriorImgFmt(&m.image, &model->image);
    return 0;
}

} // namespace

// Swapping the corners for the right eye keeps each key point on the same end of the drawing: once
// the template is mirrored, key point 0 lies on its other side and so pairs with E[2] instead of
// E[0].
void afmLidTriangle(const __tag_point* E, bool lower, bool rightEye, __tag_point* out)
{
    const __tag_point mid = lower ? E[3] : E[1];
    out[0] = rightEye ? E[2] : E[0];
    out[1] = mid;
    out[2] = rightEye ? E[0] : E[2];
}

// Stops at the first eye that fails, so the left eye may already be painted when an error comes
// back.
int64_t afmPaintLidTemplate(void* mem, AFMImg* img, const __tag_point* eyeL, const __tag_point* eyeR,
                            const AFMModel* tpl, uint32_t colour, int64_t intensity, bool lower, AFMLidMark kind)
{
    if (img == nullptr || eyeL == nullptr || eyeR == nullptr)
        return -2;
    // A lash level of 0 leaves before the template is examined, so a missing lash template is not
    // reported then.
    if (kind == AFMLidMark::Lash && intensity == 0)
        return 0;
    if (tpl == nullptr || tpl->image.format == 0 || tpl->image.plane[0] == nullptr)
        return -1506;
    if (tpl->keyPointCount != 3 || tpl->keyPoints == nullptr)
        return -1202;
    const AFMImg& T = tpl->image;
    if (T.format != kAFMGrey8 || T.width < 1 || T.height < 1 || T.pitch[0] < T.width)
        return -1502;
    const int64_t stride = (int64_t(T.width) + 3) & ~int64_t(3);
    // Inversion and mirroring write in place, so they work on this copy and the caller's template
    // stays as it was.
    auto* buf = static_cast<uint8_t*>(MMemAlloc(mem, uint64_t(stride * T.height)));
    if (buf == nullptr)
        return -201;
    afmJImgMemCpy(buf, stride, T.plane[0], T.pitch[0], uint64_t(T.width), uint64_t(T.height));
    const AFMMask whole{buf, stride, T.width, T.height};
    const AFMRect marked = afmMaskValid(&whole, 255);
    // The data pointer moves to the corner of the marked part: left 6, top 2 and a stride of 104
    // give offset 214. The rectangle stays in template coordinates, as the key points do.
    AFMAreaMask area{buf + int64_t(marked.top) * stride + marked.left, stride, marked};
    // Turns percent into a scale where 256 is full: 100 gives 256, 50 gives 128, 30 gives 76 after
    // truncation.
    const int64_t g = intensity * 256 / 100;
    __tag_point k[3];
    std::copy(tpl->keyPoints, tpl->keyPoints + 3, k);
    // The line is inverted once; both eyes warp the inverted area.
    if (kind == AFMLidMark::Line && !rectEmpty(marked))
        invertArea(area);
    int64_t rc = 0;
    // The left eye must come first: the right pass mirrors both the buffer and the key points in
    // place.
    for (int eye = 0; eye < 2 && rc == 0; ++eye) {
        if (eye == 1) {
            if (!rectEmpty(marked))
                mirrorWindow(&area, T.width);
            // In a template 100 wide, x = 10 becomes 89, in step with the mirrored pixels.
            for (auto& p : k)
                p.x = T.width - 1 - p.x;
        }
        __tag_point tri[3];
        afmLidTriangle(eye == 0 ? eyeL : eyeR, lower, eye == 1, tri);
        if (rectEmpty(marked))
            continue;
        rc = kind == AFMLidMark::Line ? lineOneEye(mem, img, area, k, tri, colour, g)
                                      : afmEyeLashByThreePts(mem, img, &area, k, tri, colour, g);
    }
    MMemFree(mem, buf);
    return rc;
}

int64_t afmUpperEyeLine(void* mem, AFMImg* img, const __tag_point* eyeL, const __tag_point* eyeR,
                        const AFMModel* tpl, uint32_t colour, int64_t intensity)
{
    return afmPaintLidTemplate(mem, img, eyeL, eyeR, tpl, colour, intensity, false, AFMLidMark::Line);
}

int64_t afmLowerEyeLine(void* mem, AFMImg* img, const __tag_point* eyeL, const __tag_point* eyeR,
                        const AFMModel* tpl, uint32_t colour, int64_t intensity)
{
    return afmPaintLidTemplate(mem, img, eyeL, eyeR, tpl, colour, intensity, true, AFMLidMark::Line);
}

int64_t afmCopyMaskByThreePts(void* mem, const AFMAreaMask* area, const __tag_point* tplTri,
                              const __tag_point* eyeTri, AFMAreaMask* out)
{
    if (area == nullptr || out == nullptr)
        return -2;
    return afmCreateMaskByThreePts(mem, area, tplTri, eyeTri, out, 0, 0);
}

namespace {

// Builds four warped planes for each eye and recolours only when all the warps succeeded, so a
// refused or failed warp leaves the frame unpainted for both eyes. From the allocation on,
// failures travel in rc to the common release at the end instead of returning early.
int64_t textureLine(void* mem, AFMImg* img, const __tag_point* eyeL, const __tag_point* eyeR, const AFMModel* tpl,
                    int64_t intensity, bool lower)
{
    if (img == nullptr || eyeL == nullptr || eyeR == nullptr || tpl == nullptr)
        return -2;
    if (tpl->keyPointCount != 3 || tpl->keyPoints == nullptr)
        return -1202;
    const AFMImg& T = tpl->image;
    if (T.format != kTexture || T.plane[0] == nullptr || T.plane[1] == nullptr || T.width < 1 || T.height < 1 ||
        T.pitch[0] < T.width || T.pitch[1] < 3 * T.width)
        return -1502;
    // The recolouring works on YUYV only; another frame would be left as it
    // was without a word.
    if (img->format != kYuyv)
        return -101;
    const int32_t W = T.width, H = T.height;
    const int64_t g = intensity * 256 / 100;
    const int64_t levels[2] = {g, g};
    // Zeroed so that the release loop can run over planes that were never created.
    AFMBGRMask left{}, right{};
    const int64_t stride = (int64_t(W) + 3) & ~int64_t(3);
    auto* buf = static_cast<uint8_t*>(MMemAlloc(mem, uint64_t(stride * H)));
    int64_t rc = buf == nullptr ? -201 : 0;
    __tag_point triL[3], triR[3];
    afmLidTriangle(eyeL, lower, false, triL);
    afmLidTriangle(eyeR, lower, true, triR);
    __tag_point k[3], km[3];
    std::copy(tpl->keyPoints, tpl->keyPoints + 3, k);
    for (int i = 0; i < 3; ++i)
        km[i] = __tag_point{mirroredX(k[i].x, W), k[i].y};
    // The last column and row are not used.
    const AFMRect used{0, 0, W - 1, H - 1};
    bool drawL = true, drawR = true;
    if (rc == 0 && !rectEmpty(used)) {
        // Columns 0 to 98 of a template 100 wide mirror to 1 to 99, hence the right eye's
        // rectangle starts at 1. Both eyes are judged before any warp; a verdict of 1 just drops
        // that eye.
        const int64_t vL = warpVerdict(img, used, k, triL), vR = warpVerdict(img, AFMRect{1, 0, W, H - 1}, km, triR);
        rc = vL < 0 ? vL : vR < 0 ? vR : 0;
        drawL = vL == 0;
        drawR = vR == 0;
    }
    // The buffer and area are set up again for each channel because the pass before inverted and
    // mirrored them. Channel 3 is the alpha plane; for c = 2 and x = 5 the packed source byte is
    // 17.
    for (int c = 0; c < 4 && rc == 0 && !rectEmpty(used); ++c) {
        for (int64_t y = 0; y < H; ++y) {
            uint8_t* d = buf + y * stride;
            if (c == 3)
                std::copy(T.plane[0] + y * T.pitch[0], T.plane[0] + y * T.pitch[0] + W, d);
            else
                for (int64_t x = 0; x < W; ++x)
                    d[x] = T.plane[1][y * T.pitch[1] + 3 * x + c];
        }
        AFMAreaMask area{buf, stride, used};
        // After the inversion, the warp's fill of 0 stands for 255 in the texture's own values.
        invertArea(area);
        if (drawL)
            rc = afmCopyMaskByThreePts(mem, &area, k, triL, &left.plane[c]);
        if (rc == 0 && drawR) {
            // Mirroring has to wait until the left eye has read the buffer.
            mirrorWindow(&area, W);
            rc = afmCopyMaskByThreePts(mem, &area, km, triR, &right.plane[c]);
        }
    }
    if (rc == 0 && !rectEmpty(used)) {
        if (drawL)
            afmImgClrBy_BGR_Mask(mem, img, &left, levels, 2);
        if (drawR)
            afmImgClrBy_BGR_Mask(mem, img, &right, levels, 2);
    }
    for (int c = 0; c < 4; ++c) {
        afmAreaMaskRelease(mem, &left.plane[c]);
        afmAreaMaskRelease(mem, &right.plane[c]);
    }
    MMemFree(mem, buf);
    return rc;
}

} // namespace

int64_t afmUpperEyeLine_ByBGRMask(void* mem, AFMImg* img, const __tag_point* eyeL, const __tag_point* eyeR,
                                  const AFMModel* tpl, int64_t intensity)
{
    return textureLine(mem, img, eyeL, eyeR, tpl, intensity, false);
}

int64_t afmLowerEyeLine_ByBGRMask(void* mem, AFMImg* img, const __tag_point* eyeL, const __tag_point* eyeR,
                                  const AFMModel* tpl, int64_t intensity)
{
    return textureLine(mem, img, eyeL, eyeR, tpl, intensity, true);
}

// Maps the whole template rectangle, not just its marked part, and does not clip to a frame, so a
// box can be larger than what gets painted.
int64_t afmLidTemplateArea(const __tag_point* eyeL, const __tag_point* eyeR, const AFMModel* upper,
                           const AFMModel* lower, int32_t* left, int32_t* right, int64_t upperCountCode)
{
    if (eyeL == nullptr || eyeR == nullptr || left == nullptr || right == nullptr)
        return -2;
    AFMRect out[2]{};
    for (int lid = 0; lid < 2; ++lid) {
        const AFMModel* m = lid == 0 ? upper : lower;
        if (m == nullptr)
            return -1506;
        if (m->keyPointCount != 3 || m->keyPoints == nullptr)
            return lid == 0 ? upperCountCode : -1505;
        const int32_t W = m->image.width;
        const AFMRect r{0, 0, W, m->image.height};
        __tag_point k[3], km[3], tL[3], tR[3];
        std::copy(m->keyPoints, m->keyPoints + 3, k);
        for (int i = 0; i < 3; ++i)
            km[i] = __tag_point{mirroredX(k[i].x, W), k[i].y};
        afmLidTriangle(eyeL, lid == 1, false, tL);
        afmLidTriangle(eyeR, lid == 1, true, tR);
        const AFMRect a = afmDeformRectByThreePts(&r, k, tL), b = afmDeformRectByThreePts(&r, km, tR);
        out[0] = lid == 0 ? a : afmRectUnion(out[0], a);
        out[1] = lid == 0 ? b : afmRectUnion(out[1], b);
        const int32_t qa[4] = {out[0].left, out[0].top, out[0].right, out[0].bottom};
        const int32_t qb[4] = {out[1].left, out[1].top, out[1].right, out[1].bottom};
        // Written after each lid: if the lower model is then refused, the caller's arrays already
        // hold the upper lid's boxes.
        std::copy(qa, qa + 4, left);
        std::copy(qb, qb + 4, right);
    }
    return 0;
}

int64_t afmEyeLineArea(const __tag_point* eyeL, const __tag_point* eyeR, const AFMModel* upper,
                       const AFMModel* lower, int32_t* left, int32_t* right)
{
    return afmLidTemplateArea(eyeL, eyeR, upper, lower, left, right, -1505);
}

int64_t AFM_SetEyeLineIntensity(AFMHandle* h, int64_t level)
{
    if (h == nullptr)
        return -2;
    h->eyeLine.intensity = level;
    return 0;
}

int64_t AFM_SetEyeLineColor(AFMHandle* h, uint32_t colour)
{
    if (h == nullptr)
        return -2;
    h->eyeLine.colour = colour;
    return 0;
}

int64_t AFM_EnableLowerEyeLine(AFMHandle* h, int64_t on)
{
    if (h == nullptr)
        return -2;
    h->eyeLine.lowerEnabled = on;
    return 0;
}

int64_t AFM_SetUpperEyeLineModel(AFMHandle* h, const AFMModel* m) { return setModel(h, &AFMLineSettings::upperModel, false, m); }
int64_t AFM_SetLowerEyeLineModel(AFMHandle* h, const AFMModel* m) { return setModel(h, &AFMLineSettings::lowerModel, false, m); }
// The lash setters sit here with the line's because setModel is local to this source file.
int64_t AFM_SetUpperEyeLashModel(AFMHandle* h, const AFMModel* m) { return setModel(h, &AFMLineSettings::upperModel, true, m); }
int64_t AFM_SetLowerEyeLashModel(AFMHandle* h, const AFMModel* m) { return setModel(h, &AFMLineSettings::lowerModel, true, m); }

int64_t AFM_EyeLine(AFMHandle* h, const AFMImg* image, int64_t, int64_t)
{
    if (h == nullptr || image == nullptr)
        return -2;
    const AFMLineSettings& s = h->eyeLine;
    // A level of 0 or less succeeds even without eye points or a template.
    if (s.intensity <= 0)
        return 0;
    if (h->eyeValid == 0)
        return -1203;
    AFMImg img;
    AFM_TransToInteriorImgFmt(&img, image);
    for (int lid = 0; lid < 2; ++lid) {
        if (lid == 1 && s.lowerEnabled == 0)
            break;
        const AFMModel& m = lid == 0 ? s.upperModel : s.lowerModel;
        const bool lower = lid == 1;
        // The format is tested for each lid, so a texture above and a grey line below can be
        // mixed. The texture route takes no line colour.
        const int64_t rc =
            m.image.format == kTexture
                ? textureLine(h->mem, &img, h->eyeKeyPtsA, h->eyeKeyPtsB, &m, s.intensity, lower)
                : afmPaintLidTemplate(h->mem, &img, h->eyeKeyPtsA, h->eyeKeyPtsB, &m, s.colour, s.intensity, lower,
                                      AFMLidMark::Line);
        if (rc != 0)
            return rc;
    }
    return 0;
}

int64_t AFM_GetEyeLineArea(AFMHandle* h, int32_t* left, int32_t* right)
{
    if (h == nullptr || left == nullptr || right == nullptr)
        return -2;
    if (h->eyeValid == 0)
        return -1203;
    return afmEyeLineArea(h->eyeKeyPtsA, h->eyeKeyPtsB, &h->eyeLine.upperModel, &h->eyeLine.lowerModel, left, right);
}

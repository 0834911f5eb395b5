// Stand-ins for the blending kernels the lip effects call, built only while
// the makeup library lacks them (see CMakeLists.txt): the colour blend by
// mask (the plain and the shading-keeping mode on YUYV by their documented
// arithmetic, every call recorded for the tests to read) and an affine
// control-point warp through the first three pairs.

#include "afm_blend_stand_ins.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "face/makeup/AFMColor.h"
#include "face/makeup/AFMDeform.h"

namespace afm_test {

// The list is created on first use and lives until the program ends. Nothing here empties it, so a
// test that counts calls has to clear it first.
std::vector<ColorByMaskCall>& colorByMaskCalls()
{
    static std::vector<ColorByMaskCall> calls;
    return calls;
}

} // namespace afm_test

#if AFM_COLOR_BY_MASK_STAND_IN
// Each pixel is mixed towards the colour by a weight out of 256, made from the mask and the
// intensity. When flags is 5, the intensity is first adjusted to the area's mean luma, and luma is
// shifted instead of mixed.
void afmImgColorByMask(AFMImg* img, const AFMAreaMask* mask, uint32_t colour,
                                             int64_t intensity, int64_t flags)
{
    afm_test::ColorByMaskCall call;
    call.rect = mask->rect;
    // Only the pointer is kept, not the mask bytes, so it can be followed only while the caller's
    // mask buffer exists.
    call.data = mask->data;
    call.pitch = mask->pitch;
    call.colour = colour;
    call.intensity = intensity;
    call.flags = flags;
    // Recorded before the checks below, so a call that leaves the image untouched still shows up
    // in the list.
    afm_test::colorByMaskCalls().push_back(call);
    if (img->format != 0x21200013u || mask->data == nullptr)
        return;
    // Only the part of the mask inside the image is visited, while m() still counts from the
    // mask's own corner, so a mask hanging over the edge stays aligned.
    const AFMRect r = afmRectIntersect(mask->rect, AFMRect{0, 0, img->width, img->height});
    auto m = [&](int64_t x, int64_t y) {
        return int64_t(mask->data[(y - mask->rect.top) * mask->pitch + (x - mask->rect.left)]);
    };
    const uint32_t c = afmBGR2YUV(colour);
    const int64_t Yc = (c >> 16) & 0xFF, Uc = (c >> 8) & 0xFF, Vc = c & 0xFF;
    int64_t I = intensity;
    double t = 0;
    if (flags == 5) {
        double sw = 0, sy = 0;
        for (int64_t y = r.top; y < r.bottom; ++y)
            for (int64_t x = r.left; x < r.right; ++x)
                if (m(x, y) > 1) {
                    sw += double(m(x, y));
                    sy += double(m(x, y)) * ((afmImgGetPixel(img, x, y) >> 16) & 0xFF);
                }
        // The mean luma, weighted by the mask; 0 when no pixel has a weight above 1.
        t = sw > 0 ? sy / sw : 0;
        // The further the colour's luma lies from the mean, the weaker the blend. With intensity
        // 256 and t 128, a colour luma of 128 gives 384 and one of 64 gives 128.
        I = int64_t(double(I) * (t + 64) * 64 / (256 * std::fabs(t - double(Yc)) + 8192));
    }
    for (int64_t y = r.top; y < r.bottom; ++y)
        for (int64_t x = r.left; x < r.right; ++x) {
            // The cap matters because the adjusted intensity can exceed 256: 384 * 255 / 256 is
            // 382, held at 256, where mix() returns exactly the colour.
            const int64_t f = std::min<int64_t>(256, I * m(x, y) / 256);
            if (f <= 0)
                continue;
            const uint32_t p = afmImgGetPixel(img, x, y);
            const int64_t Y = (p >> 16) & 0xFF, U = (p >> 8) & 0xFF, V = p & 0xFF;
            auto mix = [&](int64_t a, int64_t b) { return std::clamp<int64_t>((a * (256 - f) + b * f + 128) / 256, 0, 255); };
            // The shift does not depend on the pixel's own luma, so contrast survives. With t 120,
            // Yc 80 and f 128, lumas 150 and 90 become 130 and 70, still 60 apart.
            const int64_t nY = flags == 5 ? std::clamp<int64_t>(std::lround(Y + f * (double(Yc) - t) / 256), 0, 255)
                                          : mix(Y, Yc);
            // Only this pixel's own luma; the pair's chroma once, from the
            // even pixel.
            const uint32_t cur = afmImgGetPixel(img, x, y);
            // Two neighbours share one chroma pair. Mixing it at the odd pixel too would apply the
            // colour twice, so that pixel writes back what it just read.
            const bool even = (x & 1) == 0;
            const int64_t nU = even ? mix(U, Uc) : ((cur >> 8) & 0xFF), nV = even ? mix(V, Vc) : (cur & 0xFF);
            afmImgSetPixel(img, x, y, uint32_t(nY) << 16 | uint32_t(nU) << 8 | uint32_t(nV));
        }
}

#endif

#if AFM_DEFORMATION_STAND_IN
int64_t afmDeformation(void* mem, const AFMImg* src, AFMImg* dst, int32_t* origin,
                                             const __tag_point* srcPts, const __tag_point* dstPts, int64_t,
                                             uint8_t fill, int64_t)
{
    float back[6] = {0, 0, 0, 0, 0, 0};
    // The points are passed destination first, giving the map from output back to source. Walking
    // the output this way leaves no holes. On failure dst has not been created yet.
    if (afmGetAffineByThreePts(dstPts, srcPts, back) != 0)
        return -2;
    const AFMRect sr{0, 0, src->width, src->height};
    const AFMRect box = afmDeformRectByThreePts(&sr, srcPts, dstPts);
    const int64_t w = std::max<int64_t>(1, int64_t(box.right) - box.left),
                  h = std::max<int64_t>(1, int64_t(box.bottom) - box.top);
    const int64_t rc = afmImgCreate(mem, dst, src->format, w, h);
    if (rc != 0)
        return rc;
    // Output pixels that map outside the source are skipped in the loop and keep this fill.
    afmImgSet(dst, fill);
    origin[0] = box.left;
    origin[1] = box.top;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Adding the box's corner turns an output pixel into a position in the source's frame;
            // origin hands the same corner to the caller.
            const float gx = float(x + box.left), gy = float(y + box.top);
            const long sx = std::lround(back[0] * gx + back[1] * gy + back[2]);
            const long sy = std::lround(back[3] * gx + back[4] * gy + back[5]);
            if (sx >= 0 && sy >= 0 && sx < src->width && sy < src->height)
                afmImgSetPixel(dst, x, y, afmImgGetPixel(src, sx, sy));
        }
    return 0;
}
#endif

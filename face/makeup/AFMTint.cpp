/*
 * Tints the masked part of a YUV image toward one colour, with one template for seven memory
 * layouts. kernel clips the mask to the image, measures the weighted mean luma when the flags need
 * it, derives the effective intensity and lets pixelPass blend luma and chroma. The mean must be
 * taken before the blend, which overwrites the luma it is measured from. The layout types supply
 * the plane pointers and byte offsets, and the functions ending in _1 and _2 expose the measuring
 * and the blending stage separately.
 */
#include "face/makeup/AFMTint.h"

#include <cstdlib>

#include "face/makeup/AFMYuvLayout.h"

using namespace afm_layout;

namespace {

// Sums of weights (>= 2) and weight x luma over w x h pixels; off(i) is the
// byte offset of pixel i's luma from the row's luma pointer. With pairs set,
// a pair's second pixel counts only when its first one does.
template <class Off>
int64_t weightSums(const uint8_t* mask, int64_t maskPitch, const uint8_t* luma, int64_t lumaPitch, int64_t w,
                   int64_t h, bool pairs, Off off, int64_t* sumWY)
{
    // With pairs set, weights 1 and 200 add nothing, while 200 and 1 add the first pixel; without
    // pairs the 200 counts in either place.
    int64_t s = 0, sy = 0;
    for (int64_t j = 0; j < h; ++j) {
        const uint8_t* m = mask + j * maskPitch;
        const uint8_t* l = luma + j * lumaPitch;
        if (pairs) {
            int64_t i = 0;
            for (; i + 1 < w; i += 2) {
                if (m[i] < 2)
                    continue;
                s += m[i];
                sy += int64_t(m[i]) * l[off(i)];
                if (m[i + 1] >= 2) {
                    s += m[i + 1];
                    sy += int64_t(m[i + 1]) * l[off(i + 1)];
                }
            }
            // With an odd width the last pixel has no partner and counts on its own weight.
            if (i < w && m[i] >= 2) {
                s += m[i];
                sy += int64_t(m[i]) * l[off(i)];
            }
        } else {
            for (int64_t i = 0; i < w; ++i)
                if (m[i] >= 2) {
                    s += m[i];
                    sy += int64_t(m[i]) * l[off(i)];
                }
        }
    }
    if (sumWY != nullptr)
        *sumWY = sy;
    return s;
}

// The per-pixel pass of layout L from (x0, y0); packed layouts blend the
// pair's chroma with every pixel, 4:2:2 planar ones with the odd pixel,
// 4:2:0 ones with the lower right pixel of each block.
template <class L, bool kPacked>
void pixelPass(const uint8_t* mask, int64_t maskPitch, AFMImg* img, int64_t x0, int64_t y0, int64_t width,
               int64_t height, uint32_t colour, int64_t flags, int64_t intensity, int64_t mean)
{
    if (img == nullptr || mask == nullptr || img->format != L::kFormat || !hasPlanes<L>(img))
        return;
    const int64_t yc = (colour >> 16) & 0xFF, uc = (colour >> 8) & 0xFF, vc = colour & 0xFF;
    // Limited here as well, because the adapt gain may have raised the value since kernel limited
    // it, and the _2 functions pass theirs in directly.
    intensity = limitIntensity(intensity);
    for (int64_t j = 0; j < height; ++j) {
        const int64_t y = y0 + j;
        const Rows r = L::rows(img, y);
        const uint8_t* m = mask + j * maskPitch;
        // Layouts with chroma on every row take the first branch; for 4:2:0 only odd image rows
        // update chroma, so each block is blended once.
        const bool chromaRow = !L::k420 || (y & 1) != 0;
        for (int64_t i = 0; i < width; ++i) {
            const int64_t x = x0 + i;
            uint8_t& Y = r.y[L::yOff(x)];
            int64_t w = (int64_t(m[i]) * intensity) >> 8;
            // Uses the luma before it is overwritten, and comes before the cap, so a bright pixel
            // keeps more of a large weight: w = 510 with Y = 128 gives 255.
            if (flags & AFM_TINT_LUMA_WEIGHT)
                w = (w * Y) >> 8;
            if (w <= 0)
                continue;
            // The blends use 256 - w as the old value's share, so the cap keeps that share from
            // turning negative.
            if (w > 256)
                w = 256;
            Y = afmTintLuma(w, Y, yc, mean, flags);
            // In packed layouts both pixels of a pair act on the same chroma in turn: with w = 128
            // twice, 100 moves toward 200 by way of 150 to 175. In planar layouts one pixel
            // decides, and if its weight is zero the chroma stays, even where its neighbours' luma
            // changed.
            if (kPacked || (chromaRow && (x & 1) != 0)) {
                uint8_t& U = r.u[L::uOff(x)];
                uint8_t& V = r.v[L::vOff(x)];
                U = afmTintChroma(w, U, uc);
                V = afmTintChroma(w, V, vc);
            }
        }
    }
}

// kPacked must match the layout: it selects the pairwise sums, the chroma rule in pixelPass and
// whether the start is moved to an even position.
template <class L, bool kPacked>
void kernel(AFMImg* img, const AFMAreaMask* mask, uint32_t colour, int64_t intensity, int64_t flags)
{
    if (img == nullptr || mask == nullptr || mask->data == nullptr || img->format != L::kFormat || intensity == 0 ||
        !hasPlanes<L>(img))
        return;
    AFMAreaMask a;
    if (!clipToImage(mask, img, &a))
        return;
    const int64_t l = a.rect.left, t = a.rect.top, w = int64_t(a.rect.right) - l, h = int64_t(a.rect.bottom) - t;
    // Stays 0 when neither flag is set; the intensity and luma formulas do not read it then.
    int64_t mean = 0;
    if (flags & (AFM_TINT_ADAPT | AFM_TINT_SHIFT_LUMA)) {
        int64_t sy = 0;
        const int64_t s = weightSums(a.data, a.pitch, L::rows(img, t).y, img->pitch[0], w, h, kPacked,
                                     [l](int64_t i) { return L::yOff(l + i); }, &sy);
        // No weight reaches 2, so there is no mean and nothing is tinted; without these flags a
        // weight of 1 can still have an effect.
        if (s == 0)
            return;
        mean = (sy + s / 2) / s;
    }
    const int64_t eff = afmTintIntensity(limitIntensity(intensity), flags, mean, (colour >> 16) & 0xFF);
    if (kPacked) {
        pixelPass<L, true>(a.data, a.pitch, img, l, t, w, h, colour, flags, eff, mean);
        return;
    }
    // Planar layouts start at an even column and row, so a left edge of 5 leaves column 5
    // untouched. The mean above still includes the skipped edge.
    const int64_t xs = (l + 1) & ~int64_t(1), ys = (t + 1) & ~int64_t(1);
    const int64_t r = a.rect.right, b = a.rect.bottom;
    if (xs >= r || ys >= b)
        return;
    // The mask pointer moves by the same amount as the start, keeping each weight on its own
    // pixel.
    pixelPass<L, false>(a.data + (ys - t) * a.pitch + (xs - l), a.pitch, img, xs, ys, r - xs, b - ys, colour,
                        flags, eff, mean);
}

int64_t planarSums(const uint8_t* mask, int64_t maskPitch, const uint8_t* luma, int64_t lumaPitch, int64_t width,
                   int64_t height, int64_t* sumWY)
{
    if (mask == nullptr || luma == nullptr)
        return 0;
    return weightSums(mask, maskPitch, luma, lumaPitch, width, height, false, [](int64_t i) { return i; }, sumWY);
}

} // namespace

// Scales the intensity up for a bright area and down as its mean moves away from the tint's luma.
// From 256, mean and yc both 128 give 384, while mean 64 with yc 128 gives 85. The divisor is at
// least 8192, so it cannot be zero.
int64_t afmTintIntensity(int64_t intensity, int64_t flags, int64_t mean, int64_t yc)
{
    if (!(flags & AFM_TINT_ADAPT))
        return intensity;
    return intensity * (mean + 64) * 64 / (std::llabs(mean - yc) * 256 + 8192);
}

// Shifting moves each pixel by the distance from mean to yc and so keeps the area's detail;
// blending pulls every pixel toward yc itself. At w = 256, yc = 150, mean = 100 and y = 120,
// shifting gives 170 and blending 150.
uint8_t afmTintLuma(int64_t w, int64_t y, int64_t yc, int64_t mean, int64_t flags)
{
    if (flags & AFM_TINT_SHIFT_LUMA)
        return clampByte((w * (yc - mean) + 256 * y + 128) >> 8);
    return clampByte((w * yc + (256 - w) * y + 128) >> 8);
}

// The added 128 rounds to nearest; w = 0 returns c and w = 256 returns cc exactly.
uint8_t afmTintChroma(int64_t w, int64_t c, int64_t cc) { return clampByte((w * cc + (256 - w) * c + 128) >> 8); }

// Stamps out one public function per layout; the packed argument is true just for the two layouts
// that interleave luma and chroma in one plane.
#define AFM_TINT_KERNEL(name, layout, packed)                                                             \
    void name(AFMImg* img, const AFMAreaMask* mask, uint32_t colour, int64_t intensity, int64_t flags)         \
    {                                                                                                         \
        kernel<layout, packed>(img, mask, colour, intensity, flags);                                          \
    }
AFM_TINT_KERNEL(afmImgColorByMask_YUYV_Arm, Yuyv, true)
AFM_TINT_KERNEL(afmImgColorByMask_Y1VY0U_Arm, Y1vy0u, true)
AFM_TINT_KERNEL(afmImgColorByMask_YUV422_Arm, Yuv422P, false)
AFM_TINT_KERNEL(afmImgColorByMask_YUV422LP_Arm, Yuv422Sp, false)
AFM_TINT_KERNEL(afmImgColorByMask_YUV420_Arm, I420, false)
AFM_TINT_KERNEL(afmImgColorByMask_YUV420LP_Arm, Nv12, false)
AFM_TINT_KERNEL(afmImgColorByMask_YUV420_VUVU_Arm, Nv21, false)
#undef AFM_TINT_KERNEL

int64_t ImgColorByMask_YUYV_Arm_1(const uint8_t* mask, int64_t maskPitch, const uint8_t* luma, int64_t lumaPitch,
                                  int64_t width, int64_t height, int64_t* sumWY)
{
    // On a null pointer the result is 0 and sumWY is not written, so a caller must test the result
    // before using the sum.
    if (mask == nullptr || luma == nullptr)
        return 0;
    return weightSums(mask, maskPitch, luma, lumaPitch, width, height, true, [](int64_t i) { return 2 * i; }, sumWY);
}
int64_t ImgColorByMask_Y1VY0U_Arm_1(const uint8_t* mask, int64_t maskPitch, const uint8_t* luma, int64_t lumaPitch,
                                    int64_t width, int64_t height, int64_t* sumWY)
{
    if (mask == nullptr || luma == nullptr)
        return 0;
    // The offset is computed from i alone, so the luma pointer has to stand for column 0 of the
    // layout's pattern.
    return weightSums(mask, maskPitch, luma, lumaPitch, width, height, true,
                      [](int64_t i) { return Y1vy0u::yOff(i); }, sumWY);
}
// Planar layouts keep luma in consecutive bytes, so the same sums serve all five and each weight
// is judged alone, without the pair rule.
#define AFM_TINT_PLANAR_SUMS(name)                                                                         \
    int64_t name(const uint8_t* mask, int64_t maskPitch, const uint8_t* luma, int64_t lumaPitch, int64_t width,   \
                 int64_t height, int64_t* sumWY)                                                                \
    {                                                                                                           \
        return planarSums(mask, maskPitch, luma, lumaPitch, width, height, sumWY);                              \
    }
AFM_TINT_PLANAR_SUMS(ImgColorByMask_YUV422_Arm_1)
AFM_TINT_PLANAR_SUMS(ImgColorByMask_YUV422LP_Arm_1)
AFM_TINT_PLANAR_SUMS(ImgColorByMask_YUV420_Arm_1)
AFM_TINT_PLANAR_SUMS(ImgColorByMask_YUV420LP_Arm_1)
AFM_TINT_PLANAR_SUMS(ImgColorByMask_YUV420_VUVU_Arm_1)
#undef AFM_TINT_PLANAR_SUMS

#define AFM_TINT_PASS(name, layout, packed)                                                                      \
    void name(const uint8_t* mask, int64_t maskPitch, AFMImg* img, int64_t x0, int64_t y0, int64_t width,         \
              int64_t height, uint32_t colour, int64_t flags, int64_t intensity, int64_t mean)                    \
    {                                                                                                             \
        pixelPass<layout, packed>(mask, maskPitch, img, x0, y0, width, height, colour, flags, intensity, mean);   \
    }
AFM_TINT_PASS(ImgColorByMask_YUYV_Arm_2, Yuyv, true)
AFM_TINT_PASS(ImgColorByMask_Y1VY0U_Arm_2, Y1vy0u, true)
AFM_TINT_PASS(ImgColorByMask_YUV422_Arm_2, Yuv422P, false)
AFM_TINT_PASS(ImgColorByMask_YUV422LP_Arm_2, Yuv422Sp, false)
AFM_TINT_PASS(ImgColorByMask_YUV420_Arm_2, I420, false)
AFM_TINT_PASS(ImgColorByMask_YUV420LP_Arm_2, Nv12, false)
AFM_TINT_PASS(ImgColorByMask_YUV420_VUVU_Arm_2, Nv21, false)
#undef AFM_TINT_PASS

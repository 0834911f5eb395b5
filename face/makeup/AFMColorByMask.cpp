/*
 * Recolours the part of an image under an 8-bit mask, by a blend mode or by a tint toward one
 * colour. The mask is first clipped to the image, then the format selects a path: seven YUV
 * layouts have pair-wise templates working directly on their planes, and other YUV or BGR formats
 * go through pixel get and set calls. Pair loops work on an even-aligned area and let two pixels
 * share one chroma sample, while tints take the clipped mask itself. A second entry point places a
 * grey picture as such a mask, or multiplies a BGR picture's own colours into the frame.
 */
#include "face/makeup/AFMColorByMask.h"

#include <algorithm>
#include <cmath>

#include "face/image/FRYuvQ15.h"
#include "face/makeup/AFMColor.h"
#include "face/makeup/AFMTint.h"
#include "face/makeup/AFMYuvLayout.h"

using namespace afm_layout;

namespace {

struct Colour
{
    int64_t c[3]; // red, green, blue
};

// Red is the low byte: 0x000080FF gives red 255, green 128, blue 0.
Colour colourOf(uint32_t colour)
{
    return {{int64_t(colour & 0xFF), int64_t((colour >> 8) & 0xFF), int64_t((colour >> 16) & 0xFF)}};
}

// Index 0 is the high field, which is red in an RGB word but blue in a BGR word.
inline int64_t channel(uint32_t rgb, int i) { return (rgb >> (16 - 8 * i)) & 0xFF; }
inline uint32_t packRgb(const int64_t p[3])
{
    return (uint32_t(clampByte(p[0])) << 16) | (uint32_t(clampByte(p[1])) << 8) | clampByte(p[2]);
}

// The mask byte of image pixel (x, y).
inline const uint8_t* maskRow(const AFMAreaMask& m, int64_t y)
{
    // The result is indexed by image x, not by mask column, so it may point before the row; only x
    // from rect.left up to rect.right may be read through it.
    return m.data + (y - m.rect.top) * m.pitch - m.rect.left;
}

template <class L>
void multiplyFast(AFMImg* img, const AFMAreaMask& mask, const EvenArea& a, const Colour& c, int64_t I)
{
    const MulMatrix A = mulMatrix(c.c[0], c.c[1], c.c[2]);
    for (int64_t y = a.y0; y < a.y1; ++y) {
        const Rows r = L::rows(img, y);
        const uint8_t* m = maskRow(mask, y);
        // In 4:2:0 two rows share one chroma row. It is written on the odd row only, so that the
        // even row above has already used the unmodified chroma.
        const bool chromaRow = !L::k420 || (y & 1) != 0;
        for (int64_t x = a.x0; x < a.x1; x += 2) {
            const int64_t m0 = m[x], m1 = m[x + 1];
            // True only when both mask bytes are 0 or 1.
            if ((m0 | m1) < 2)
                continue;
            uint8_t& Y0 = r.y[L::yOff(x)];
            uint8_t& Y1 = r.y[L::yOff(x + 1)];
            uint8_t& U = r.u[L::uOff(x)];
            uint8_t& V = r.v[L::vOff(x)];
            // Source values are copied before any write, because the chroma below must be computed
            // from the original lumas and not from the blended ones.
            const int64_t y0 = Y0, y1 = Y1, dU = int64_t(U) - 128, dV = int64_t(V) - 128;
            const int64_t ym0 = (A.yy * y0 + A.yu * dU + A.yv * dV) >> 23;
            const int64_t ym1 = (A.yy * y1 + A.yu * dU + A.yv * dV) >> 23;
            // The weights m0 and 256 - m0 sum to 256, so mixLuma receives a value scaled by 256. A
            // full mask of 255 still keeps 1/256 of the source.
            Y0 = mixLuma(ym0 * m0 + (256 - m0) * y0, y0, I);
            Y1 = mixLuma(ym1 * m1 + (256 - m1) * y1, y1, I);
            if (!chromaRow)
                continue;
            // The shared chroma sample uses the mean luma and mean mask of its pair.
            const int64_t ym = (y0 + y1) >> 1, mm = (m0 + m1) >> 1;
            const int64_t um = (A.uy * ym + A.uu * dU + A.uv * dV) >> 23;
            const int64_t vm = (A.vy * ym + A.vu * dU + A.vv * dV) >> 23;
            U = mixChroma(um * mm + dU * (256 - mm), dU, I);
            V = mixChroma(vm * mm + dV * (256 - mm), dV, I);
        }
    }
}

// Pairs through RGB: both pixels converted with the pair's chroma, blended
// per channel by op(pixel index, channel, value), converted back; lumas
// written, chroma the mean of the two results' chroma on chroma rows.
template <class L, class Skip, class Op>
void rgbPairs(AFMImg* img, const AFMAreaMask& mask, const EvenArea& a, Skip skip, Op op)
{
    for (int64_t y = a.y0; y < a.y1; ++y) {
        const Rows r = L::rows(img, y);
        const uint8_t* m = maskRow(mask, y);
        const bool chromaRow = !L::k420 || (y & 1) != 0;
        for (int64_t x = a.x0; x < a.x1; x += 2) {
            const int64_t mw[2] = {m[x], m[x + 1]};
            if (skip(mw[0], mw[1]))
                continue;
            uint8_t* Yp[2] = {&r.y[L::yOff(x)], &r.y[L::yOff(x + 1)]};
            uint8_t& U = r.u[L::uOff(x)];
            uint8_t& V = r.v[L::vOff(x)];
            // The conversions of afmYUV2RGB and afmRGB2YUV, inline.
            int32_t oy[2], ou[2], ov[2];
            // Lumas and chroma are stored only after this loop: the second pass still needs the
            // pair's original U and V, and op receives the even pixel's original luma for both
            // pixels.
            for (int k = 0; k < 2; ++k) {
                uint8_t bgr[3];
                FRYuvToBgr(*Yp[k], U, V, bgr);
                const int64_t p[3] = {bgr[2], bgr[1], bgr[0]};
                int32_t o[3];
                for (int ch = 0; ch < 3; ++ch)
                    o[ch] = clampByte(op(k, *Yp[0], ch, p[ch], mw[k]));
                const FRYuvRaw c = FRRgbToYuvRaw(o[0], o[1], o[2]);
                oy[k] = c.y;
                ou[k] = FRYuvChroma(c.u);
                ov[k] = FRYuvChroma(c.v);
            }
            *Yp[0] = uint8_t(oy[0]);
            *Yp[1] = uint8_t(oy[1]);
            if (chromaRow) {
                // Each pixel yields its own chroma, and the mean is what the shared sample can
                // hold. On even 4:2:0 rows these results are dropped and only luma changes.
                U = uint8_t((ou[0] + ou[1]) >> 1);
                V = uint8_t((ov[0] + ov[1]) >> 1);
            }
        }
    }
}

// The parts of the shadow strength that do not depend on the pixel: the colour's mean level, and
// an offset K that grows as the colour gets darker. Colour 255, 128, 0 at I 256 gives avg 127 and
// K 42.
struct ShadowTerms
{
    int64_t avg, K;
};
ShadowTerms shadowTerms(const Colour& c, int64_t I)
{
    const int64_t avg = (c.c[0] + c.c[1] + c.c[2]) / 3;
    return {avg, (255 - avg) * I / 765};
}
// With both arguments in 0..255 the divisor is at least 1. A colour channel of 0 gives 0, and p
// 100 with c 128 gives 12800 / 228 = 56.
inline int64_t shadowTarget(int64_t p, int64_t c) { return std::min<int64_t>(255, p * c / (p + 256 - c)); }

template <class L>
void shadowFast(AFMImg* img, const AFMAreaMask& mask, const EvenArea& a, const Colour& c, int64_t I)
{
    const ShadowTerms t = shadowTerms(c, I);
    // The blend target of every channel value, once per call.
    uint8_t target[3][256];
    // Moves the division out of the pixel loop. The channel values used as index come from bytes,
    // so 256 entries cover them.
    for (int ch = 0; ch < 3; ++ch)
        for (int p = 0; p < 256; ++p)
            target[ch][p] = static_cast<uint8_t>(shadowTarget(p, c.c[ch]));
    rgbPairs<L>(
        img, mask, a, [](int64_t m0, int64_t m1) { return (m0 | m1) < 2; },
        [&](int, int64_t yEven, int ch, int64_t p, int64_t m) {
            // Brighter pixels get a stronger shadow. With colour 255, 128, 0, I 256 and luma 128,
            // s is 191 + 42 = 233; green 100 with target 56 under mask 255 then drops by 39 to 61.
            // Near white s can exceed 256 and carry the value past its target, which is why
            // rgbPairs limits what op returns.
            const int64_t s = ((yEven * (t.avg + 255) * I) >> 16) + t.K;
            return p - (((p - target[ch][p]) * m * s) >> 16);
        });
}

void screenYuyv(AFMImg* img, const AFMAreaMask& mask, const EvenArea& a, const Colour& c, int64_t I)
{
    I = std::min<int64_t>(I, 256);
    rgbPairs<Yuyv>(
        img, mask, a, [](int64_t m0, int64_t m1) { return m0 == 0 && m1 == 0; },
        [&](int, int64_t, int ch, int64_t p, int64_t m) {
            // The mask scales the colour, not the result: at mask 0, t is 0 and s equals p. For p
            // 100, colour 128 and mask 255, t is 128 and s is 178; I 128 then gives 139.
            const int64_t t = m * c.c[ch] / 255;
            const int64_t s = 255 - (255 - t) * (255 - p) / 255;
            return (s * I + p * (256 - I)) >> 8;
        });
}

void addYuyv(AFMImg* img, const AFMAreaMask& mask, const EvenArea& a, const Colour& c, int64_t I)
{
    I = std::min<int64_t>(I, 256);
    // No pair is skipped, so even pairs under a zero mask are converted to RGB and back and
    // rewritten.
    rgbPairs<Yuyv>(
        img, mask, a, [](int64_t, int64_t) { return false; },
        [&](int, int64_t, int ch, int64_t p, int64_t m) {
            // Saturates before the intensity mix: mask 128, colour 200 and p 220 give 100 + 220,
            // held at 255.
            const int64_t s = std::min<int64_t>(255, m * c.c[ch] / 255 + p);
            return (s * I + p * (256 - I)) >> 8;
        });
}

void dodgeYuyv(AFMImg* img, const AFMAreaMask& mask, const EvenArea& a, const Colour& c, int64_t I)
{
    I = std::min<int64_t>(I, 256);
    rgbPairs<Yuyv>(
        img, mask, a, [](int64_t m0, int64_t m1) { return (m0 | m1) < 2; },
        [&](int, int64_t, int ch, int64_t p, int64_t m) {
            const int64_t mc = m * c.c[ch];
            // 65025 is 255 * 255, the one product that would make the divisor 0; such a channel is
            // left as it is. Any smaller product leaves a divisor of at least 1. For p 100, colour
            // 128 and mask 255, d is 25500 / 127 = 200.
            const int64_t d = mc == 65025 ? p : std::min<int64_t>(255, p * 255 / (255 - mc / 255));
            return (d * I + p * (256 - I)) >> 8;
        });
}

// One pixel at a time through afmImgGetPixel/afmImgSetPixel, every pixel of
// the area. YUV pixels go through RGB; BGR pixels are used as read, their
// red being the low component.
void slowPath(AFMImg* img, const AFMAreaMask& mask, const EvenArea& a, const Colour& c, int64_t I, int64_t flags,
              bool yuv)
{
    const ShadowTerms st = shadowTerms(c, I);
    const int64_t Il = std::min<int64_t>(I, 256);
    for (int64_t y = a.y0; y < a.y1; ++y) {
        const uint8_t* mrow = maskRow(mask, y);
        for (int64_t x = a.x0; x < a.x1; ++x) {
            const int64_t m = mrow[x];
            const uint32_t v = afmImgGetPixel(img, x, y);
            const uint32_t rgb = yuv ? afmYUV2RGB(v) : v;
            // Components red, green, blue of the pixel.
            int64_t p[3];
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = yuv ? channel(rgb, ch) : channel(rgb, 2 - ch);
            // A YUV pixel already carries its luma in the top field; for BGR it has to be computed
            // for the shadow strength.
            const int64_t luma = yuv ? int64_t(v >> 16) : afmRGB2Y(int32_t(p[0]), int32_t(p[1]), int32_t(p[2]));
            int64_t o[3];
            for (int ch = 0; ch < 3; ++ch) {
                const int64_t P = p[ch], C = c.c[ch];
                // The caller sends dodge and tint values elsewhere, so add is the only mode that
                // reaches the default branch.
                switch (flags) {
                case AFM_CLR_MULTIPLY: {
                    // Fades the colour toward white as the mask falls, so mask 0 multiplies by 255
                    // / 255 and changes nothing. Mask 128 with colour 0 gives t 127, which turns P
                    // 200 into 99.
                    const int64_t t = (m * C + (256 - m) * 255) >> 8;
                    o[ch] = ((P * t / 255) * Il + P * (256 - Il)) >> 8;
                    break;
                }
                case AFM_CLR_SCREEN: {
                    const int64_t t = m * C / 255;
                    const int64_t s = 255 - (255 - t) * (255 - P) / 255;
                    o[ch] = (s * Il + P * (256 - Il)) >> 8;
                    break;
                }
                case AFM_CLR_SHADOW: {
                    const int64_t s = luma * (st.avg + 255) * I / 65025 + st.K;
                    // The weights m - 1 and 256 - m sum to 255, so mask 1 returns P exactly and
                    // mask 255 keeps 1/255 of it.
                    const int64_t e = (shadowTarget(P, C) * (m - 1) + P * (256 - m)) / 255;
                    o[ch] = (e * s + P * (256 - s)) / 256;
                    break;
                }
                default: { // AFM_CLR_ADD
                    // Divides by 256 where the YUYV kernel divides by 255, so the two may differ
                    // by one level: mask and colour both 255 add 254 here.
                    const int64_t s = std::min<int64_t>(255, ((m * C) >> 8) + P);
                    o[ch] = (s * Il + P * (256 - Il)) >> 8;
                    break;
                }
                }
            }
            if (yuv) {
                afmImgSetPixel(img, x, y, afmRGB2YUV(packRgb(o)));
            } else {
                // Undoes the reordering done on reading, so blue returns to the high field and red
                // to the low one.
                const int64_t bgr[3] = {o[2], o[1], o[0]};
                afmImgSetPixel(img, x, y, packRgb(bgr));
            }
        }
    }
}

// The tint of a YUV layout without a kernel, pixel by pixel over the mask
// rectangle clipped to the image (not even-aligned).
void slowTint(AFMImg* img, const AFMAreaMask& mask, uint32_t yuvColour, int64_t I, int64_t flags)
{
    if (I == 0)
        return;
    const int64_t x0 = mask.rect.left, y0 = mask.rect.top, x1 = mask.rect.right, y1 = mask.rect.bottom;
    int64_t mean = 0;
    // Only these two flags need the area's mean luma, which costs an extra pass over the pixels.
    // The mean is weighted by the mask: Y 50 at mask 100 and Y 80 at mask 200 give 21000 / 300 =
    // 70.
    if (flags & (AFM_TINT_ADAPT | AFM_TINT_SHIFT_LUMA)) {
        int64_t s = 0, sy = 0;
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* mrow = maskRow(mask, y);
            for (int64_t x = x0; x < x1; ++x)
                if (mrow[x] >= 2) {
                    s += mrow[x];
                    sy += int64_t(mrow[x]) * (afmImgGetPixel(img, x, y) >> 16);
                }
        }
        // With no mask byte of 2 or more there is nothing to average, and the division below would
        // be by zero.
        if (s == 0)
            return;
        mean = static_cast<int64_t>(double(sy) / double(s) + 0.5);
    }
    const int64_t yc = (yuvColour >> 16) & 0xFF, uc = (yuvColour >> 8) & 0xFF, vc = yuvColour & 0xFF;
    const int64_t eff = afmTintIntensity(I, flags, mean, yc);
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* mrow = maskRow(mask, y);
        for (int64_t x = x0; x < x1; ++x) {
            const int64_t mi = mrow[x] * eff;
            // Below 256 the weight mi >> 8 would be 0 or less, so the pixel need not be read.
            if (mi < 256)
                continue;
            const uint32_t v = afmImgGetPixel(img, x, y);
            const int64_t Y = v >> 16, U = (v >> 8) & 0xFF, V = v & 0xFF;
            int64_t w = mi >> 8;
            // Dark pixels take less of the tint: weight 200 at luma 64 becomes 50. It can reach 0,
            // hence the second test.
            if (flags & AFM_TINT_LUMA_WEIGHT)
                w = (w * Y) >> 8;
            if (w <= 0)
                continue;
            w = std::min<int64_t>(w, 256);
            afmImgSetPixel(img, x, y,
                           (uint32_t(afmTintLuma(w, Y, yc, mean, flags)) << 16) |
                               (uint32_t(afmTintChroma(w, U, uc)) << 8) | afmTintChroma(w, V, vc));
        }
    }
}

bool isBlendMode(int64_t flags)
{
    // Modes are compared as whole values, not as bits, so a mode combined with any other flag
    // counts as a tint.
    return flags == AFM_CLR_MULTIPLY || flags == AFM_CLR_SCREEN || flags == AFM_CLR_SHADOW || flags == AFM_CLR_ADD ||
           flags == AFM_CLR_DODGE;
}

using TintKernel = void (*)(AFMImg*, const AFMAreaMask*, uint32_t, int64_t, int64_t);

// A layout with fast paths: multiply and shadow (every mode on YUYV),
// screen and add nothing off YUYV, the tint kernel for every other value.
template <class L>
void fastLayout(AFMImg* img, const AFMAreaMask& m, const EvenArea& a, const Colour& c, int64_t I, int64_t flags,
                TintKernel tint, uint32_t yuvColour, int64_t intensity)
{
    const bool yuyv = L::kFormat == Yuyv::kFormat;
    if (!hasPlanes<L>(img))
        return;
    // This comes before the empty-area test because a tint kernel is given the clipped mask, not
    // the even-aligned area. It also gets the caller's intensity rather than the limited I.
    if (!isBlendMode(flags) || (flags == AFM_CLR_DODGE && !yuyv)) {
        tint(img, &m, yuvColour, intensity, flags);
        return;
    }
    if (a.empty())
        return;
    if (flags == AFM_CLR_MULTIPLY)
        multiplyFast<L>(img, m, a, c, I);
    else if (flags == AFM_CLR_SHADOW)
        shadowFast<L>(img, m, a, c, I);
    else if (yuyv && flags == AFM_CLR_SCREEN)
        screenYuyv(img, m, a, c, I);
    else if (yuyv && flags == AFM_CLR_ADD)
        addYuyv(img, m, a, c, I);
    else if (yuyv && flags == AFM_CLR_DODGE)
        dodgeYuyv(img, m, a, c, I);
}

// The frame multiplied pixel by pixel by a BGR image's colours (flags 16).
template <class L>
void multiplyByImage(AFMImg* img, const AFMImg* src, int64_t sx, int64_t sy, const EvenArea& a, int64_t I)
{
    if (!hasPlanes<L>(img))
        return;
    for (int64_t y = a.y0; y < a.y1; ++y) {
        const Rows r = L::rows(img, y);
        // Source coordinates are frame coordinates less the placement (sx, sy), which may be
        // negative when the picture starts outside the frame.
        const uint8_t* s = src->plane[0] + (y - sy) * src->pitch[0];
        const bool chromaRow = !L::k420 || (y & 1) != 0;
        for (int64_t x = a.x0; x < a.x1; x += 2) {
            const uint8_t* c0 = s + 3 * (x - sx);
            const uint8_t* c1 = c0 + 3;
            // The left source pixel decides for the whole pair. Near-white is treated as no
            // change, which spares building two matrices.
            if (c0[0] >= 254 && c0[1] >= 254 && c0[2] >= 254)
                continue;
            // Source bytes are stored blue, green, red, while mulMatrix is given red first. The
            // colour changes with each pixel, so the matrices cannot be built once per call as in
            // multiplyFast.
            const MulMatrix A0 = mulMatrix(c0[2], c0[1], c0[0]);
            const MulMatrix A1 = mulMatrix(c1[2], c1[1], c1[0]);
            uint8_t& Y0 = r.y[L::yOff(x)];
            uint8_t& Y1 = r.y[L::yOff(x + 1)];
            uint8_t& U = r.u[L::uOff(x)];
            uint8_t& V = r.v[L::vOff(x)];
            const int64_t y0 = Y0, y1 = Y1, dU = int64_t(U) - 128, dV = int64_t(V) - 128;
            // Shifting by 15 rather than 23 leaves the product scaled by 256, the scale
            // multiplyFast reaches through its mask weights, so both can use the same mix helpers.
            Y0 = mixLuma((A0.yy * y0 + A0.yu * dU + A0.yv * dV) >> 15, y0, I);
            Y1 = mixLuma((A1.yy * y1 + A1.yu * dU + A1.yv * dV) >> 15, y1, I);
            if (!chromaRow)
                continue;
            const int64_t ym = (y0 + y1) >> 1;
            U = mixChroma((A0.uy * ym + A0.uu * dU + A0.uv * dV) >> 15, dU, I);
            V = mixChroma((A0.vy * ym + A0.vu * dU + A0.vv * dV) >> 15, dV, I);
        }
    }
}

} // namespace

void afmImgColorByMask(AFMImg* img, const AFMAreaMask* mask, uint32_t colour, int64_t intensity, int64_t flags)
{
    if (img == nullptr || mask == nullptr || mask->data == nullptr || img->plane[0] == nullptr)
        return;
    // Bits 20-23 of the format give the colour space, where 2 is handled as YUV and 7 as BGR;
    // 0x00700013 gives 7. A grey target such as 0x10100011 gives 1 and is left untouched.
    const uint32_t space = (img->format >> 20) & 0xF;
    if (space != 2 && space != 7)
        return;
    // Clipped to the frame before any path runs, the tint kernels included.
    AFMAreaMask m;
    if (!clipToImage(mask, img, &m))
        return;
    const EvenArea a = evenArea(m.rect.left, m.rect.top, m.rect.right, m.rect.bottom, img->width, img->height);
    const Colour c = colourOf(colour);
    const int64_t I = limitIntensity(intensity);
    // Only the tint paths read this, and they run only on YUV images.
    const uint32_t yuvColour = space == 2 ? afmBGR2YUV(colour) : 0;
    switch (img->format) {
    case Yuyv::kFormat:
        return fastLayout<Yuyv>(img, m, a, c, I, flags, afmImgColorByMask_YUYV_Arm, yuvColour, intensity);
    case Y1vy0u::kFormat:
        return fastLayout<Y1vy0u>(img, m, a, c, I, flags, afmImgColorByMask_Y1VY0U_Arm, yuvColour, intensity);
    case Yuv422P::kFormat:
        return fastLayout<Yuv422P>(img, m, a, c, I, flags, afmImgColorByMask_YUV422_Arm, yuvColour, intensity);
    case Yuv422Sp::kFormat:
        return fastLayout<Yuv422Sp>(img, m, a, c, I, flags, afmImgColorByMask_YUV422LP_Arm, yuvColour, intensity);
    case I420::kFormat:
        return fastLayout<I420>(img, m, a, c, I, flags, afmImgColorByMask_YUV420_Arm, yuvColour, intensity);
    case Nv12::kFormat:
        return fastLayout<Nv12>(img, m, a, c, I, flags, afmImgColorByMask_YUV420LP_Arm, yuvColour, intensity);
    case Nv21::kFormat:
        return fastLayout<Nv21>(img, m, a, c, I, flags, afmImgColorByMask_YUV420_VUVU_Arm, yuvColour, intensity);
    default:
        break;
    }
    const bool mode = isBlendMode(flags);
    // Formats without a pair-wise layout arrive here. Dodge has no per-pixel form and is passed on
    // as a tint value, as in fastLayout; on BGR images dodge and tints do nothing.
    if (mode && flags != AFM_CLR_DODGE) {
        if (!a.empty())
            slowPath(img, m, a, c, I, flags, space == 2);
    } else if (space == 2) {
        slowTint(img, m, yuvColour, intensity, flags);
    }
}

void afmImgColorByMaskEx(AFMImg* target, const AFMImg* src, int64_t x, int64_t y, int64_t intensity,
                         uint32_t colour, int64_t flags)
{
    if (target == nullptr || src == nullptr || src->plane[0] == nullptr || target->plane[0] == nullptr ||
        src->width <= 0 || src->height <= 0)
        return;
    const int64_t I = std::min<int64_t>(limitIntensity(intensity), 256);
    const int64_t r = x + src->width, b = y + src->height;
    // The sums are 64-bit, and this test must precede the narrowing to the 32-bit rectangle below.
    if (x < INT32_MIN || y < INT32_MIN || r > INT32_MAX || b > INT32_MAX)
        return;
    if (src->format == 0x10100011u) {
        // A grey picture serves as the mask in place: the record borrows its pixels, and its
        // rectangle may reach outside the target because the call clips it.
        const AFMAreaMask m{src->plane[0], src->pitch[0], {int32_t(x), int32_t(y), int32_t(r), int32_t(b)}};
        afmImgColorByMask(target, &m, colour, I, flags);
        return;
    }
    // A BGR picture brings its own colours, so the colour argument is not used, and multiply is
    // the only mode it supports.
    if (src->format != 0x00700013u || flags != AFM_CLR_MULTIPLY)
        return;
    const EvenArea a = evenArea(x, y, r, b, target->width, target->height);
    if (a.empty())
        return;
    // Other target formats, BGR included, are left unchanged.
    switch (target->format) {
    case Yuyv::kFormat: multiplyByImage<Yuyv>(target, src, x, y, a, I); break;
    case Y1vy0u::kFormat: multiplyByImage<Y1vy0u>(target, src, x, y, a, I); break;
    case Yuv422P::kFormat: multiplyByImage<Yuv422P>(target, src, x, y, a, I); break;
    case Yuv422Sp::kFormat: multiplyByImage<Yuv422Sp>(target, src, x, y, a, I); break;
    case I420::kFormat: multiplyByImage<I420>(target, src, x, y, a, I); break;
    case Nv12::kFormat: multiplyByImage<Nv12>(target, src, x, y, a, I); break;
    case Nv21::kFormat: multiplyByImage<Nv21>(target, src, x, y, a, I); break;
    default: break;
    }
}

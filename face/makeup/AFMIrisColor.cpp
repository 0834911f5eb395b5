/*
 * Recolours both irises or lays a lens picture over them, straight into the frame's YUV pixels.
 * The AFM_ setters only store values in the handle; AFM_IrisColor and AFM_ContactLen go through
 * onIrises, which obtains the masks before the engine functions run. Those turn each mask into a
 * box in image pixels, scale the model to exactly that size and give paintBox a per-pixel kernel.
 * paintBox picks the loop that fits the frame's layout. Recolouring first stretches the luma of
 * both irises, so its strength is measured on the already toned frame.
 */
#include "face/makeup/AFMIrisColor.h"

#include <algorithm>

#include "face/makeup/AFMColor.h"
#include "face/makeup/AFMEyeWindow.h"
#include "face/makeup/AFMIris.h"
#include "face/makeup/AFMIrisMask.h"
#include "face/makeup/AFMIrisUtil.h"
#include "face/makeup/AFMMem.h"
#include "face/makeup/AFMYuvLayout.h"

namespace {

using afm_iris::clampI;

// The box of one iris: its centre in the image, its size in image pixels
// and the mask it is painted through.
struct IrisBox
{
    // Borrowed from the caller; the box must not outlive the mask.
    const AFMIrisMask* mask;
    int64_t pitch;
    // R2 is the sum of both squared half sizes, so a round iris gets twice its squared radius: W =
    // H = 20 gives 200, while the rim lies at a squared distance of 100.
    int64_t cx, cy, W, H, R2;
};

IrisBox boxOf(const AFMIrisMask* m, const AFMEyeTransform* t)
{
    IrisBox b{};
    b.mask = m;
    // Mask rows are padded to a multiple of four bytes, so a width of 41 has a pitch of 44. This
    // has to agree with pitchOf in the mask code, which lays the rows out.
    b.pitch = ((int64_t(m->right) - m->left) + 3) & ~int64_t(3);
    const __tag_point c = afmPos_Mask2Img((int64_t(m->left) + m->right) / 2, (int64_t(m->top) + m->bottom) / 2, t);
    b.cx = c.x;
    b.cy = c.y;
    // inverseZoom is 16.16 fixed point; adding 32768 before the shift rounds to the nearest pixel.
    b.W = (t->inverseZoom * (int64_t(m->right) - m->left) + 32768) >> 16;
    b.H = (t->inverseZoom * (int64_t(m->bottom) - m->top) + 32768) >> 16;
    b.R2 = (b.W / 2) * (b.W / 2) + (b.H / 2) * (b.H / 2);
    return b;
}

// Mask value at an image pixel, -1 outside the mask rectangle.
int64_t maskAt(const IrisBox& b, int64_t x, int64_t y, const AFMEyeTransform* t)
{
    const __tag_point p = afmPos_Img2Mask(x, y, t);
    const AFMIrisMask* m = b.mask;
    // Right and bottom are exclusive. A result of 0 still means inside the mask, which is why
    // callers test for a negative value and not for zero.
    if (p.x < m->left || p.x >= m->right || p.y < m->top || p.y >= m->bottom)
        return -1;
    return m->data[(p.y - m->top) * b.pitch + (p.x - m->left)];
}

struct Yuv
{
    int64_t y, u, v;
};

// The two per-pixel kernels: the iris tint through a grey texel and the
// lens paint from a BGR lens pixel. Both return the new (Y, U, V).
struct TintKernel
{
    const uint8_t* texels;
    int64_t pitch;
    int64_t yc, uc, vc, s;
    Yuv operator()(Yuv p, int64_t col, int64_t row, int64_t m, int64_t d2, int64_t R2) const
    {
        const int64_t L = texels[row * pitch + col];
        // The blend weight falls with distance from the centre: with s = 180, m = 255 and R2 = 200
        // it is 179 at the centre and 119 at d2 = 100.
        const int64_t a = (s * ((R2 * m) / (R2 + d2))) / 256;
        // A dark texel adds more of the tint's luma than a bright one. For p.y = 100, yc = 80 and
        // L = 128 the target is 140; the sum can pass 255, hence the cap.
        const int64_t yt = std::min<int64_t>(255, (256 * p.y + (256 - L) * yc + 128) >> 8);
        // The chroma target slides from the tint at L = 0 towards neutral 128 as the texel
        // brightens; uc = 100 with L = 128 gives 114.
        const int64_t ut = (128 * L + (256 - L) * uc + 128) >> 8, vt = (128 * L + (256 - L) * vc + 128) >> 8;
        return {((256 - a) * p.y + a * yt + 128) >> 8, ((256 - a) * p.u + a * ut + 128) >> 8,
                ((256 - a) * p.v + a * vt + 128) >> 8};
    }
};

struct LensKernel
{
    const uint8_t* pixels;
    int64_t pitch;
    int64_t s;
    bool actual;
    Yuv operator()(Yuv p, int64_t col, int64_t row, int64_t m, int64_t d2, int64_t R2) const
    {
        const uint8_t* q = pixels + row * pitch + 3 * col;
        // The first byte of the lens pixel goes into the top byte of the packed colour, the order
        // in which afmBGR2YUV is used throughout this code.
        const uint32_t yuv = afmBGR2YUV(uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2]);
        const int64_t yl = (yuv >> 16) & 0xFF, ul = (yuv >> 8) & 0xFF, vl = yuv & 0xFF;
        // Doubling s makes the paint as opaque as the mask allows from s = 128 upwards; the cap at
        // 256 keeps K within the mask value.
        const int64_t K = (m * std::min<int64_t>(2 * s, 256)) / 256;
        int64_t ye = yl;
        if (!actual) {
            // Without the actual flag the lens darkens towards its middle, and the inner zone is
            // darkened again by four. With R2 = 200 and yl = 120, d2 = 100 gives 60, but d2 = 40
            // gives 24 and then 6.
            ye = R2 > 0 ? (d2 * yl) / R2 : 0;
            if (d2 < (R2 >> 2))
                ye /= 4;
        }
        return {std::min<int64_t>(255, ((256 - K) * p.y + K * ye + 128) >> 8), ((256 - K) * p.u + K * ul + 128) >> 8,
                ((256 - K) * p.v + K * vl + 128) >> 8};
    }
};

// One iris box in a layout with horizontally shared chroma, cut to the
// frame: whole pairs only, and in 4:2:0 an even first row.
template <class L, class Kernel>
void paintPairs(AFMImg* img, const IrisBox& b, const AFMEyeTransform* t, const Kernel& k)
{
    // In 4:2:0 two rows share one chroma row, so the box has to start on an even row. Clearing the
    // low bit also rounds negative values down, -3 to -4.
    int64_t y0 = b.cy - b.H / 2;
    if (L::k420)
        y0 &= ~int64_t(1);
    const int64_t x0 = (b.cx - b.W / 2) & ~int64_t(1);
    const int64_t yBegin = std::max<int64_t>(y0, 0), yEnd = std::min<int64_t>(y0 + b.H, img->height);
    // An odd W loses its last column, because a chroma pair is written as a whole.
    const int64_t pairs = b.W / 2;
    // The first pair that lies fully in the frame: x0 = -4 gives 2, which is x = 0. A positive x0
    // makes the quotient zero or negative and the maximum restores 0.
    const int64_t pBegin = std::max<int64_t>(0, (-x0 + 1) / 2);
    // Only complete pairs count on the right: a width of 101 with x0 = 90 gives 5 pairs, ending at
    // column 99.
    const int64_t pEnd = std::min<int64_t>(pairs, (img->width - x0) / 2);
    for (int64_t y = yBegin; y < yEnd; ++y) {
        const afm_layout::Rows r = L::rows(img, y);
        for (int64_t pi = pBegin; pi < pEnd; ++pi) {
            const int64_t x = x0 + 2 * pi;
            uint8_t* pu = r.u + L::uOff(x);
            uint8_t* pv = r.v + L::vOff(x);
            // The shared chroma is read once before the inner loop, so both pixels blend from the
            // same old values; the mean is written only after both are done.
            const int64_t U = *pu, V = *pv;
            int64_t su = 0, sv = 0;
            for (int64_t i = 0; i < 2; ++i) {
                const int64_t m = maskAt(b, x + i, y, t);
                uint8_t* py = r.y + L::yOff(x + i);
                // A pixel outside the mask votes with its old chroma, so a pair on the border gets
                // half the change: old 100 and new 120 store 110.
                if (m < 0) {
                    su += U;
                    sv += V;
                    continue;
                }
                const int64_t d2 = (x + i - b.cx) * (x + i - b.cx) + (y - b.cy) * (y - b.cy);
                // Column and row are counted from the clipped-free origin x0, y0, not from the
                // first visible pixel. They index the scaled picture, so a box cut by the frame
                // still shows the right part of it.
                const Yuv o = k(Yuv{*py, U, V}, x + i - x0, y - y0, m, d2, b.R2);
                *py = afm_layout::clampByte(o.y);
                su += clampI(o.u, 0, 255);
                sv += clampI(o.v, 0, 255);
            }
            *pu = uint8_t(su >> 1);
            *pv = uint8_t(sv >> 1);
        }
    }
}

// Any other YUV layout: pixel by pixel through the kit's accessors.
template <class Kernel>
void paintGeneric(AFMImg* img, const IrisBox& b, const AFMEyeTransform* t, const Kernel& k, bool evenStart)
{
    const int64_t y0 = b.cy - b.H / 2;
    // The iris tint asks for an even left edge, as in the paired layouts; the lens starts at the
    // exact column. The picture's column 0 moves along with x0 either way.
    const int64_t x0 = evenStart ? ((b.cx - b.W / 2) & ~int64_t(1)) : b.cx - b.W / 2;
    for (int64_t y = std::max<int64_t>(y0, 0); y < std::min<int64_t>(y0 + b.H, img->height); ++y)
        for (int64_t x = std::max<int64_t>(x0, 0); x < std::min<int64_t>(x0 + b.W, img->width); ++x) {
            const int64_t m = maskAt(b, x, y, t);
            if (m < 0)
                continue;
            const AFMColor24 p = afmImgGetPixel(img, x, y);
            const int64_t d2 = (x - b.cx) * (x - b.cx) + (y - b.cy) * (y - b.cy);
            const Yuv o = k(Yuv{(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}, x - x0, y - y0, m, d2, b.R2);
            afmImgSetPixel(img, x, y,
                           AFMColor24(afm_layout::clampByte(o.y)) << 16 | AFMColor24(afm_layout::clampByte(o.u)) << 8 |
                                   afm_layout::clampByte(o.v));
        }
}

// The layout is chosen once per box, so the pixel loops are compiled for one format each.
// evenGeneric matters only in the default branch.
template <class Kernel>
void paintBox(AFMImg* img, const IrisBox& b, const AFMEyeTransform* t, const Kernel& k, bool evenGeneric)
{
    using namespace afm_layout;
    switch (img->format) {
    case Yuyv::kFormat: paintPairs<Yuyv>(img, b, t, k); break;
    case Y1vy0u::kFormat: paintPairs<Y1vy0u>(img, b, t, k); break;
    case Yuv422P::kFormat: paintPairs<Yuv422P>(img, b, t, k); break;
    case Yuv422Sp::kFormat: paintPairs<Yuv422Sp>(img, b, t, k); break;
    case I420::kFormat: paintPairs<I420>(img, b, t, k); break;
    case Nv12::kFormat: paintPairs<Nv12>(img, b, t, k); break;
    case Nv21::kFormat: paintPairs<Nv21>(img, b, t, k); break;
    default: paintGeneric(img, b, t, k, evenGeneric); break;
    }
}

// Formats not listed need just plane 0; the planar and semi-planar ones would otherwise be written
// through a null chroma pointer.
bool planesPresent(const AFMImg* img)
{
    using namespace afm_layout;
    switch (img->format) {
    case Yuv422P::kFormat:
    case I420::kFormat: return img->plane[0] && img->plane[1] && img->plane[2];
    case Yuv422Sp::kFormat:
    case Nv12::kFormat:
    case Nv21::kFormat: return img->plane[0] && img->plane[1];
    default: return img->plane[0] != nullptr;
    }
}

bool hasModel(const AFMModel* m) { return m != nullptr && m->image.format != 0 && m->image.plane[0] != nullptr; }

// A model with the row pitch its format implies (its descriptor's own pitch
// is not trusted).
AFMImg modelImage(const AFMModel* m, int64_t bytesPerPixel)
{
    // Only the descriptor is copied, so the pixels still belong to the model. A width of 101 at 3
    // bytes gives a pitch of 304.
    AFMImg im = m->image;
    im.pitch[0] = int32_t((int64_t(im.width) * bytesPerPixel + 3) & ~int64_t(3));
    return im;
}

} // namespace

// Brighter eye whites give a stronger tint: a limited intensity of 50 with lw = 200 gives 50 * 228
// / 100 = 114. The cap of 180 keeps some of the original iris visible.
int64_t afmIrisStrength(int64_t intensity, int64_t lw)
{
    return std::min<int64_t>(180, afm_layout::limitIntensity(intensity) * (lw / 2 + 128) / 100);
}

// Three quarters of the intensity, cut to a whole number first: 50 becomes 37, and with lw = 200
// the result is 84. LensKernel doubles this value, so it is not yet the final opacity.
int64_t afmLensStrength(int64_t intensity, int64_t lw)
{
    return std::min<int64_t>(256, ((6 * afm_layout::limitIntensity(intensity)) / 8) * (lw / 2 + 128) / 100);
}

// Splits the histogram into dark, middle and bright parts, takes the mean of each as a control
// point, and builds the curve by summing interpolated slopes. The points therefore shape the
// slopes; the curve need not pass exactly through them. hist needs 256 bins and C room for 256
// entries.
void afmIrisToneCurve(const int64_t* hist, int64_t* C)
{
    int64_t N = 0, S = 0;
    for (int k = 0; k < 256; ++k) {
        N += hist[k];
        S += k * hist[k];
    }
    int64_t mu = N > 0 ? S / N : 0;
    // Leaves *out untouched for an empty range, which the callers use to keep or choose a
    // fallback.
    auto meanOf = [&](int64_t a, int64_t b, int64_t* out) { // bins [a, b)
        int64_t n = 0, s = 0;
        for (int64_t k = std::max<int64_t>(a, 0); k < std::min<int64_t>(b, 256); ++k) {
            n += hist[k];
            s += k * hist[k];
        }
        if (n > 0)
            *out = s / n;
        return n > 0;
    };
    // The thresholds are about 0.45 and 1.53 times the mean, held at least 15 levels away from it
    // for mid-range means. A mean of 100 gives lo = 45 and hi = 153, so the parts are 0..44,
    // 45..152 and 153..255.
    int64_t lo = std::min((931 * mu + 1024) >> 11, std::max<int64_t>(mu, 25) - 15);
    const int64_t hi = std::min<int64_t>(std::max((1567 * mu) >> 10, std::min<int64_t>(mu, 105) + 15), 512);
    int64_t low = 0;
    if (lo <= 0) {
        lo = 0;
    } else if (!meanOf(0, lo, &low)) {
        low = clampI(lo - 15, 0, 255);
    }
    int64_t s = lo;
    if (hi > lo) {
        // From here mu is the mean of the middle part; it stays the overall mean if that part is
        // empty.
        meanOf(lo, hi, &mu);
        s = hi;
    }
    int64_t high = 0;
    // Taken when the bright part is empty or hi lies past the last bin: hi = 153 gives 173.
    if (!(s <= 255 && meanOf(s, 256, &high)))
        high = clampI(hi + 20, 0, 255);
    // The bright mean is raised by about 15 percent and kept in 120..255: 173 becomes 199.
    const int64_t G = std::max<int64_t>(120, std::min<int64_t>(255, (high * 1178) >> 10));
    const int64_t A = std::max<int64_t>(mu, 100);
    const int64_t x4 = (G + 200) / 2;
    const int64_t px[8] = {0, low, A, G, x4, (x4 + 220) / 2, 245, 255};
    const int64_t py[8] = {0, low / 2, (A + low / 2) / 2, G, (x4 + 220) / 2, 220, 250, 255};
    // Slopes are in 1/1024 units. Control points can coincide, so the divisor is kept at 1 or
    // more.
    auto slope = [&](int a, int b) { return ((py[b] - py[a]) * 1024) / std::max<int64_t>(1, px[b] - px[a]); };
    int64_t tau[8];
    tau[0] = slope(0, 1);
    // An inner point takes the slope between its two neighbours, which avoids a sharp bend at the
    // point itself.
    for (int k = 1; k <= 6; ++k)
        tau[k] = slope(k - 1, k + 1);
    tau[7] = slope(6, 7);
    int64_t raw[256];
    raw[0] = 0;
    for (int64_t v = 1; v < 256; ++v) {
        int J = 0, K = 0;
        // The first point above v closes the segment. px need not rise throughout, since a G above
        // 200 puts x4 below it, so the order of this search decides which points take part.
        for (int k = 0; k < 8; ++k) {
            if (v < px[k]) {
                J = k - 1;
                K = k;
                break;
            }
            if (v == px[k]) {
                J = K = k;
                break;
            }
        }
        if (J < 0)
            J = 0;
        const int64_t sl = (J == K || px[K] <= px[J])
                                   ? tau[J]
                                   : ((v - px[J]) * tau[K] + (px[K] - v) * tau[J]) / (px[K] - px[J]);
        raw[v] = raw[v - 1] + sl;
    }
    // Rounding and clamping wait until the sum is complete, so the fractions of the single steps
    // are not lost.
    for (int v = 0; v < 256; ++v)
        raw[v] = clampI((raw[v] + 512) >> 10, 0, 255);
    // A 1-2-1 smoothing from raw into C; keeping the two apart stops smoothed values from feeding
    // into the next entry.
    for (int v = 0; v < 255; ++v)
        C[v] = (raw[v == 0 ? 0 : v - 1] + 2 * raw[v] + raw[v + 1]) >> 2;
    C[255] = 254;
}

int64_t _IrisToneCurve(void* mem, AFMImg* image, const AFMIrisMask* mask, const AFMEyeTransform* t)
{
    if (image == nullptr || mask == nullptr || t == nullptr)
        return -2;
    if (!afmIsYuvFormat(image->format))
        return -101;
    // Nothing to work on counts as success here, whereas IrisColor reports the same condition as
    // -2 before it calls.
    if (mask->data == nullptr || !planesPresent(image))
        return 0;
    auto* hist = static_cast<int64_t*>(MMemAlloc(mem, 512 * sizeof(int64_t)));
    auto* curve = static_cast<int64_t*>(MMemAlloc(mem, 256 * sizeof(int64_t)));
    if (hist == nullptr || curve == nullptr) {
        MMemFree(mem, hist);
        MMemFree(mem, curve);
        return -201;
    }
    MMemSet(hist, 0, 512 * sizeof(int64_t));
    const int64_t w = int64_t(mask->right) - mask->left, h = int64_t(mask->bottom) - mask->top;
    // The histogram uses a disc of 0.35 of the width, about 70 percent of the iris radius, so lids
    // and white at the rim weigh less: w = 41 gives 14.
    const int64_t rho = (7 * w) / 20;
    int64_t N = 0;
    for (int64_t i = 0; i < h; ++i)
        for (int64_t j = 0; j < w; ++j) {
            if ((j - w / 2) * (j - w / 2) + (i - h / 2) * (i - h / 2) >= rho * rho)
                continue;
            const __tag_point p = afmPos_Mask2Img(mask->left + j, mask->top + i, t);
            if (p.x < 0 || p.y < 0 || p.x >= image->width || p.y >= image->height)
                continue;
            ++hist[afmImgGetY(image, p.x, p.y)];
            ++N;
        }
    // With the whole disc outside the frame there is no histogram, and the luma is left alone.
    if (N > 0) {
        afmIrisToneCurve(hist, curve);
        const AFMRect mr{mask->left, mask->top, mask->right, mask->bottom};
        const AFMRect ir = afmRect_Mask2Img(&mr, t);
        const int64_t pitch = (w + 3) & ~int64_t(3);
        // Walks image pixels and maps them back, so that each frame pixel is toned once whatever
        // the zoom; walking mask cells could hit a pixel twice or miss it.
        for (int64_t y = std::max<int64_t>(ir.top, 0); y < std::min<int64_t>(ir.bottom, image->height); ++y)
            for (int64_t x = std::max<int64_t>(ir.left, 0); x < std::min<int64_t>(ir.right, image->width); ++x) {
                const __tag_point p = afmPos_Img2Mask(x, y, t);
                if (p.x < mask->left || p.x >= mask->right || p.y < mask->top || p.y >= mask->bottom)
                    continue;
                const int64_t m = mask->data[(p.y - mask->top) * pitch + (p.x - mask->left)];
                if (m == 0)
                    continue;
                const AFMColor24 px = afmImgGetPixel(image, x, y);
                // The mask is the blend weight: m = 128, Y = 100 and a curve value of 80 give 90.
                // Only the luma byte is replaced below.
                const int64_t Y = (px >> 16) & 0xFF, Yn = (m * curve[Y] + (256 - m) * Y) >> 8;
                afmImgSetPixel(image, x, y, (px & 0xFFFFu) | AFMColor24(Yn) << 16);
            }
    }
    MMemFree(mem, hist);
    MMemFree(mem, curve);
    return 0;
}

int64_t IrisColor(void* mem, AFMImg* image, const AFMIrisMask* masks, const AFMEyeTransform* t, const AFMModel* model,
                  int32_t colour, int64_t intensity)
{
    // Tested before the pointers, so a zero intensity succeeds even with null arguments.
    if (intensity <= 0)
        return 0;
    if (image == nullptr || t == nullptr || masks == nullptr || masks[0].data == nullptr || masks[1].data == nullptr)
        return -2;
    if (!hasModel(model))
        return -1506;
    // Checked before the tone step, so that a refused model leaves the
    // frame as it was.
    if (model->image.format != kAFMGrey8)
        return -1501;
    if (!afmIsYuvFormat(image->format))
        return -101;
    if (!planesPresent(image))
        return -2;
    for (int e = 0; e < 2; ++e) {
        const int64_t rc = _IrisToneCurve(mem, image, &masks[e], t);
        if (rc != 0)
            return rc;
    }
    const int64_t s = afmIrisStrength(intensity, ComputeLumWhiteBoth(image, masks, t));
    const uint32_t yuv = afmBGR2YUV(uint32_t(colour));
    const AFMImg src = modelImage(model, 1);
    for (int e = 0; e < 2; ++e) {
        const IrisBox b = boxOf(&masks[e], t);
        if (b.W < 1 || b.H < 1)
            continue;
        AFMImg scaled{};
        // Exactly W by H, because the kernel indexes the texture by box column and row without a
        // range check.
        int64_t rc = afmImgCreate(mem, &scaled, kAFMGrey8, b.W, b.H);
        if (rc != 0)
            return rc;
        rc = afmImgResize(&src, &scaled, 0);
        if (rc != 0) {
            afmImgRelease(mem, &scaled);
            return rc;
        }
        // One texture serves both eyes, so its rows are reversed in place for the second.
        if (e == 1 && b.W >= 2)
            for (int64_t y = 0; y < b.H; ++y)
                std::reverse(scaled.plane[0] + y * scaled.pitch[0], scaled.plane[0] + y * scaled.pitch[0] + b.W);
        const TintKernel k{scaled.plane[0], scaled.pitch[0], (yuv >> 16) & 0xFF, (yuv >> 8) & 0xFF, yuv & 0xFF, s};
        paintBox(image, b, t, k, true);
        // The kernel holds a bare pointer into this image, so the release has to follow the
        // painting.
        afmImgRelease(mem, &scaled);
    }
    return 0;
}

int64_t ContactLens(void* mem, AFMImg* image, const AFMIrisMask* masks, const AFMEyeTransform* t,
                    const AFMModel* model, int64_t intensity, uint64_t actual)
{
    // An intensity of 1 would give 6 / 8 = 0 in afmLensStrength, so it stops here together with
    // zero.
    if (intensity <= 1)
        return 0;
    if (image == nullptr || t == nullptr || masks == nullptr || masks[0].data == nullptr || masks[1].data == nullptr)
        return -2;
    if (!hasModel(model))
        return -1506;
    if (!afmIsYuvFormat(image->format))
        return -101;
    if (!planesPresent(image))
        return -2;
    const int64_t lw = ComputeLumWhiteBoth(image, masks, t);
    if ((model->image.format & 0xFu) != 3)
        return -1501;
    const int64_t s = afmLensStrength(intensity, lw);
    const AFMImg src = modelImage(model, 3);
    for (int e = 0; e < 2; ++e) {
        const IrisBox b = boxOf(&masks[e], t);
        if (b.W < 1 || b.H < 1)
            continue;
        AFMImg pic{};
        int64_t rc = afmImgCreate(mem, &pic, 0x00700013u, b.W, b.H);
        if (rc != 0)
            return rc;
        rc = afmImgResize(&src, &pic, 0);
        // Rotation comes after scaling, so the picture turns at its final size in image pixels.
        if (rc == 0)
            rc = afmRotateImg(mem, &pic, t->sine, t->cosine, 0xFFFFFFu);
        if (rc != 0) {
            afmImgRelease(mem, &pic);
            return rc;
        }
        const LensKernel k{pic.plane[0], pic.pitch[0], s, actual != 0};
        paintBox(image, b, t, k, false);
        afmImgRelease(mem, &pic);
    }
    return 0;
}

int64_t AFM_SetIrisColor(AFMHandle* h, int32_t bgr)
{
    if (h == nullptr)
        return -2;
    h->iris.colour = uint32_t(bgr);
    return 0;
}

int64_t AFM_SetIrisModel(AFMHandle* h, const AFMModel* model)
{
    if (h == nullptr)
        return -2;
    // A null model replaces the stored one with an empty one. The format code is then translated
    // in place, since the painting code compares interior codes.
    h->iris.model = model != nullptr ? *model : AFMModel{};
    AFM_TransToInteriorImgFmt(&h->iris.model.image, &h->iris.model.image);
    return 0;
}

int64_t AFM_SetIrisIntensity(AFMHandle* h, int64_t intensity)
{
    if (h == nullptr)
        return -2;
    h->iris.intensity = intensity;
    return 0;
}

int64_t AFM_SetContactLenIntensity(AFMHandle* h, int64_t intensity)
{
    if (h == nullptr)
        return -2;
    h->lens.intensity = intensity;
    return 0;
}

int64_t AFM_SetLenModel(AFMHandle* h, const AFMModel* model, uint64_t actual)
{
    if (h == nullptr)
        return -2;
    h->lens.model = model != nullptr ? *model : AFMModel{};
    AFM_TransToInteriorImgFmt(&h->lens.model.image, &h->lens.model.image);
    // Stored as 0 or 1; any nonzero value switches off the darkening towards the centre in
    // LensKernel.
    h->lens.actualSize = int64_t(actual != 0);
    return 0;
}

namespace {

// The handle side of both effects: arguments, the intensity's early out,
// the masks, the frame's interior code; then the engine-side paint.
template <class Paint>
int64_t onIrises(AFMHandle* h, const AFMImg* image, int64_t intensity, Paint paint)
{
    if (h == nullptr || image == nullptr)
        return -2;
    // A disabled effect returns before the mask detection is even asked for.
    if (intensity <= 0)
        return 0;
    const int64_t rc = AFM_IrisMaskDetect(h, nullptr, nullptr);
    if (rc != 0)
        return rc;
    AFMImg img{};
    // The translated descriptor is local, so the caller's own descriptor keeps its format code.
    AFM_TransToInteriorImgFmt(&img, image);
    return paint(&img);
}

} // namespace

int64_t AFM_IrisColor(AFMHandle* h, const AFMImg* image)
{
    // The null test here only protects the read of the intensity; onIrises itself turns a null
    // handle into -2.
    return onIrises(h, image, h != nullptr ? h->iris.intensity : 0, [h](AFMImg* img) {
        const AFMModel model = h->iris.model;
        return IrisColor(h->mem, img, h->irisMasks, &h->eyeTransform, &model, int32_t(h->iris.colour),
                         h->iris.intensity);
    });
}

int64_t AFM_ContactLen(AFMHandle* h, const AFMImg* image)
{
    return onIrises(h, image, h != nullptr ? h->lens.intensity : 0, [h](AFMImg* img) {
        const AFMModel model = h->lens.model;
        return ContactLens(h->mem, img, h->irisMasks, &h->eyeTransform, &model, h->lens.intensity,
                           uint64_t(h->lens.actualSize));
    });
}

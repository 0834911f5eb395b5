/*
 * Brightens masked skin in a YUYV frame by two effects that share one path. Calls on public
 * records go through toneEntry for checks and preparation, then byContext, which takes mask, scale
 * and level from the context. runOverMask turns the mask's non-zero bounds into a pixel rectangle
 * for the effect's kernel and uses the destination only for a size check, since the kernel changes
 * the source's pixels. Both kernels build their tables first, then let walkPairs visit two pixels
 * at a time, because a YUYV pair shares its chroma.
 */
#include "face/skin/AFSMend.h"

#include "face/image/FRImgFmt.h"
#include "face/skin/AFSAlloc.h"
#include "face/skin/AFSComplexion.h"
#include "face/skin/AFSToneCurve.h"

#include <algorithm>

namespace {

using Kernel = long (*)(void*, uint8_t*, int32_t, const FRMask*, const FRRect*, int32_t, int32_t);

// The processing rectangle of the non-zero mask and the kernel over it.
long runOverMask(void* mem, const FRImg* source, FRImg* destination, const FRMask* mask, int32_t s, int32_t level,
                 Kernel kernel)
{
    if (!source || !destination || !mask)
        return AFS_ERR_ARG;
    if (source->width != destination->width || source->height != destination->height)
        return AFS_ERR_ARG;
    if (s < 1 || s > AFS_MAX_MASK_SCALE)
        return AFS_ERR_SIZE;
    if (!mask->data)
        return AFS_OK;
    const FRRect nz = FRMaskValidRect(mask, 0);
    if (nz.left >= nz.right || nz.top >= nz.bottom)
        return AFS_OK;
    const int32_t y0 = s * nz.top, y1 = std::min(s * nz.bottom, source->height);
    // The left edge goes down to a multiple of 4 pixels and then to a whole mask cell: with s = 3
    // and nz.left = 5, 15 becomes 12 and rect.left 4.
    const int32_t x0 = s * nz.left / 4 * 4;
    // Never past the frame's last column (with s = 2 and an odd right edge
    // the rounding would be).
    const int32_t x1 = std::min((s * nz.right + 3) / 4 * 4, source->width & ~1);
    if (x0 >= x1 || y0 >= y1)
        return AFS_OK;
    if (source->format != FR_FMT_YUYV)
        return AFS_OK;
    // Dividing by s rounds right and bottom down to whole cells, so rect.right * s and rect.bottom
    // * s stay within the frame.
    FRRect rect{x0 / s, nz.top, x1 / s, y1 / s};
    // A pixel takes 2 bytes. The start must match rect.left * s rather than x0, because walkPairs
    // counts its columns from there.
    uint8_t* first = source->chunky.data + static_cast<ptrdiff_t>(y0) * source->chunky.pitch + 2 * s * (x0 / s);
    return kernel(mem, first, source->chunky.pitch, mask, &rect, s, level);
}

// Walks the pairs of the processing rectangle with the mask corners of
// each block; fn(p, first-pixel column offset in the block, sub-row k,
// corners, corners of the second pixel's block).
template <typename Fn>
void walkPairs(uint8_t* pixels, int32_t pitch, const FRMask* mask, const FRRect* rect, int32_t s, Fn&& fn)
{
    const int32_t fx0 = rect->left * s, fx1 = rect->right * s;
    const int32_t fy0 = rect->top * s, fy1 = rect->bottom * s;
    for (int32_t y = fy0; y < fy1; ++y) {
        uint8_t* p = pixels + static_cast<ptrdiff_t>(y - fy0) * pitch;
        const int32_t gy = y / s, k = y % s;
        // Corners are fetched only when the cell column changes; -1 matches no column, so a row's
        // first pixel loads them.
        int32_t lastGx = -1;
        AFSMaskCorners c{};
        // Both pixels of a pair must lie before fx1, so a leftover single column is not visited.
        for (int32_t x = fx0; x + 1 < fx1; x += 2, p += 4) {
            int32_t gx = x / s;
            if (gx != lastGx) {
                c = AFSMaskBlockCorners(mask, gx, gy);
                lastGx = gx;
            }
            // A copy, because c may move on to the next cell for the second pixel: with s = 3 and
            // x = 2 the first pixel has cell 0, offset 2, and the second has cell 1, offset 0.
            const AFSMaskCorners c0 = c;
            const int32_t u0 = x % s;
            gx = (x + 1) / s;
            if (gx != lastGx) {
                c = AFSMaskBlockCorners(mask, gx, gy);
                lastGx = gx;
            }
            fn(p, c0, u0, c, (x + 1) % s, k);
        }
    }
}

} // namespace

long AFS_SetSkinMendLevel(AFSContext* context, int32_t level)
{
    if (!context)
        return AFS_ERR_ARG;
    if (level != -1)
        context->mendLevel = level;
    return AFS_OK;
}

long AFS_SetReflectorLevel(AFSContext* context, int32_t level)
{
    if (!context)
        return AFS_ERR_ARG;
    if (level != -1)
        context->reflectorLevel = level;
    return AFS_OK;
}

namespace {

long toneEntry(AFSContext* context, const FRImg* source, FRImg* destination, bool mend)
{
    FRImg s{}, d{};
    long rc = AFSToneEntryCheck(context, source, destination, &s, &d);
    if (rc != AFS_OK)
        return rc;
    // Tested before AFSToneEntryPrepare, so a level of 0 or below skips that work and still
    // returns 0.
    if ((mend ? context->mendLevel : context->reflectorLevel) <= 0)
        return AFS_OK;
    rc = AFSToneEntryPrepare(context, &s, &d);
    if (rc == AFS_OK)
        rc = mend ? FRSkinMendByMask(context, &s, &d) : FRReflectorEffect(context, &s, &d);
    return rc == AFS_NOTHING_TO_DO ? AFS_OK : rc;
}

long byContext(AFSContext* context, const FRImg* source, FRImg* destination, bool mend)
{
    if (!context || !source || !destination)
        return AFS_ERR_ARG;
    if (source->width != destination->width || source->height != destination->height)
        return AFS_ERR_SIZE;
    if (source->format != destination->format)
        return AFS_ERR_FORMAT;
    // Until a mask has been made maskScale is 0, which runOverMask answers with AFS_ERR_SIZE.
    const FRMask mask = AFSContextMask(context);
    return mend ? FRSkinMendByMaskEx(context->memContext, source, destination, &mask, context->maskScale,
                                     AFSClampLevel(context->mendLevel))
                : FRReflectorEffectEx(context->memContext, source, destination, &mask, context->maskScale,
                                      AFSClampLevel(context->reflectorLevel));
}

} // namespace

long AFS_SkinMend(AFSContext* context, const FRImg* source, FRImg* destination, void*, void*)
{
    return toneEntry(context, source, destination, true);
}

long AFS_ReflectorEffect(AFSContext* context, const FRImg* source, FRImg* destination, void*, void*)
{
    return toneEntry(context, source, destination, false);
}

long FRSkinMendByMask(AFSContext* context, const FRImg* source, FRImg* destination)
{
    return byContext(context, source, destination, true);
}

long FRReflectorEffect(AFSContext* context, const FRImg* source, FRImg* destination)
{
    return byContext(context, source, destination, false);
}

long FRSkinMendByMaskEx(void* memContext, const FRImg* source, FRImg* destination, const FRMask* mask, int32_t s,
                        int32_t level)
{
    return runOverMask(memContext, source, destination, mask, s, level, _SkinMendByMask_YUYV);
}

long FRReflectorEffectEx(void* memContext, const FRImg* source, FRImg* destination, const FRMask* mask, int32_t s,
                         int32_t level)
{
    return runOverMask(memContext, source, destination, mask, s, level, _ReflectorEffect_YUYV);
}

long _SkinMendByMask_YUYV(void* memContext, uint8_t* pixels, int32_t pitch, const FRMask* mask, const FRRect* rect,
                          int32_t s, int32_t level)
{
    if (level == 0)
        return AFS_OK;
    if (!pixels || !mask || !mask->data || !rect)
        return AFS_ERR_ARG;
    if (s < 1 || s > AFS_MAX_MASK_SCALE)
        return AFS_ERR_SIZE;
    level = std::min(level, 100);
    int32_t* weight = AFSAllocZeroed<int32_t>(memContext, 256);
    if (!weight)
        return AFS_ERR_MEMORY;
    if (FRCreateToneTables(memContext, {25, 255}, {50, 255}, weight) != FR_OK) {
        FRJMemFree(memContext, weight);
        return AFS_ERR_MEMORY;
    }
    // A green-blue difference of 50 or more gets the full weight of 256; the curve counts only
    // below that.
    for (int32_t i = 50; i < 256; ++i)
        weight[i] = 256;
    const int32_t o = static_cast<int32_t>(1.6 * level), c = static_cast<int32_t>(0.6 * level);
    auto pixel = [&](uint8_t& y, uint8_t& u, uint8_t& v, int32_t m) {
        // Up to 255 the shift by 8 would leave no brightening, so the pixel skips the lossy trip
        // through RGB. At level 100, o is 160 and this drops mask weights 0 and 1. Luma 0 stays
        // black.
        if (o * m <= 255 || y == 0)
            return;
        const int32_t yy = AFSScreenBrighten(y, static_cast<uint32_t>((o * m) >> 8));
        uint32_t rgb;
        FRYUV2RGB(static_cast<uint32_t>(yy) << 16 | static_cast<uint32_t>(u) << 8 | v, &rgb);
        const int32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF;
        int32_t b = rgb & 0xFF;
        // Blue moves toward green by a / 25600. With m = 255, c = 60 and full weight, a is 15300,
        // so b = 100 and g = 200 give 159.
        const int32_t a = (m * c * weight[g > b ? g - b : b - g]) >> 8;
        b = AFSClampByte(((25600 - a) * b + a * g) / 25600);
        uint32_t yuv;
        FRRGB2YUV(static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b), &yuv);
        y = static_cast<uint8_t>(yuv >> 16);
        u = static_cast<uint8_t>(yuv >> 8);
        v = static_cast<uint8_t>(yuv);
    };
    walkPairs(pixels, pitch, mask, rect, s,
              [&](uint8_t* p, const AFSMaskCorners& c0, int32_t u0, const AFSMaskCorners& c1, int32_t u1, int32_t k) {
                  const int32_t m0 = AFSMaskBlockWeight(c0, s, u0, k), m1 = AFSMaskBlockWeight(c1, s, u1, k);
                  if (!m0 && !m1)
                      return;
                  // The second pixel sees the chroma the first one produced.
                  pixel(p[0], p[1], p[3], m0);
                  pixel(p[2], p[1], p[3], m1);
              });
    FRJMemFree(memContext, weight);
    return AFS_OK;
}

long _ReflectorEffect_YUYV(void* memContext, uint8_t* pixels, int32_t pitch, const FRMask* mask, const FRRect* rect,
                           int32_t s, int32_t level)
{
    if (level == 0)
        return AFS_OK;
    if (!pixels || !mask || !mask->data || !rect)
        return AFS_ERR_ARG;
    if (s < 1 || s > AFS_MAX_MASK_SCALE)
        return AFS_ERR_SIZE;
    level = std::clamp(level, -100, 100);
    // Multiplying by e and shifting right by 12 in lift replaces a division by s * s: at s = 4, e
    // is 256 and a weighted sum of 3200 gives 200. At s = 64 e is 1; a larger scale would make it
    // 0.
    const int32_t e = 4096 / (s * s);
    int32_t* curve = static_cast<int32_t*>(FRJMemAlloc(memContext, 256 * sizeof(int32_t)));
    int32_t* table = curve ? AFSMaskBlockWeightTable(memContext, s) : nullptr;
    if (!table || FRCreateToneTables(memContext, {50, 170}, {255, 210}, curve) != FR_OK) {
        FRJMemFree(memContext, table);
        FRJMemFree(memContext, curve);
        return AFS_ERR_MEMORY;
    }
    auto j = [&](const AFSMaskCorners& c, int32_t u, int32_t k) {
        // The table holds four weights per sub-position, row by row, in the order t00, t10, t01,
        // t11.
        const int32_t* w = table + (static_cast<ptrdiff_t>(k) * s + u) * 4;
        return e * (c.t00 * w[0] + c.t10 * w[1] + c.t01 * w[2] + c.t11 * w[3]);
    };
    auto lift = [&](uint8_t& y, int32_t jj) {
        if (jj <= 4095 || y == 0)
            return;
        const int64_t w = static_cast<int64_t>(jj >> 12) * level;
        // 163 / 2^22 stands for 1 / 25600 and comes out slightly low: y = 100, curve[y] = 150 and
        // w = 12800 give 124, not 125. A negative level pushes luma away from the curve, and the
        // clamp then catches values outside a byte.
        y = static_cast<uint8_t>(AFSClampByte(static_cast<int32_t>(((25600 - w) * y + w * curve[y]) * 163 >> 22)));
    };
    walkPairs(pixels, pitch, mask, rect, s,
              [&](uint8_t* p, const AFSMaskCorners& c0, int32_t u0, const AFSMaskCorners& c1, int32_t u1, int32_t k) {
                  const int32_t j0 = j(c0, u0, k), j1 = j(c1, u1, k);
                  if (j0 <= 4095 && j1 <= 4095)
                      return;
                  lift(p[0], j0);
                  lift(p[2], j1);
              });
    FRJMemFree(memContext, table);
    FRJMemFree(memContext, curve);
    return AFS_OK;
}

/*
 * Blends a foundation colour and a brightening into the pixels of a YUV picture, weighted by a
 * coarse skin mask. FRSkinBeautyByMask turns the context's levels into numbers and calls
 * FRSkinBeautyByMaskEx, which bounds the work to the mask's non-zero cells and then takes one of
 * two paths. Formats known to layoutOf are changed in place two pixels at a time when no U pull is
 * asked for; the other cases go pixel by pixel through the accessors. Both paths interpolate a
 * weight between mask cells and hand it to the same Ops, so they share the colour formulas.
 */
#include "face/skin/AFSBeauty.h"

#include "face/skin/AFSAlloc.h"
#include "face/skin/AFSComplexion.h"
#include "face/skin/AFSToneCurve.h"

#include <algorithm>

namespace {

struct Ops
{
    int32_t brighten, strength, yc, uc, vc;

    uint8_t luma(int32_t y, int32_t m) const
    {
        // Zero luma stays zero, whatever the weight, the brightening or the foundation.
        if (y == 0)
            return 0;
        // The product must reach 256 for its shifted value to be at least 1: m 128 with brighten 2
        // gives 1, while m 127 gives 254 and no brightening. The foundation then works on the
        // brightened luma, so the order matters.
        if (m * brighten > 255)
            y = AFSScreenBrighten(y, static_cast<uint32_t>((m * brighten) >> 8));
        return static_cast<uint8_t>(AFSFoundationLuma(y, m, strength, yc));
    }
    void chroma(uint8_t& u, uint8_t& v, int32_t mc) const
    {
        u = static_cast<uint8_t>(AFSFoundationChroma(u, mc, strength, uc));
        v = static_cast<uint8_t>(AFSFoundationChroma(v, mc, strength, vc));
    }
};

// Where the luma and chroma bytes of a pair live, per layout.
struct PairLayout
{
    bool planar;
    int32_t y0, y1, u, v;   // byte offsets in a 4-byte group (packed layouts)
    int32_t chromaRows;     // 1 every row, 2 odd rows only (4:2:0)
    bool interleaved;       // chroma in plane 1 as pairs
    // Read only when interleaved is set: V then takes the first byte of each pair.
    bool vFirst;
};

// Doubles as the test for a kernel layout; false leaves *l untouched. Planar entries keep the four
// offsets at 0 because the planar branch does not read them.
bool layoutOf(uint32_t f, PairLayout* l)
{
    switch (f) {
    case FR_FMT_YUYV: *l = {false, 0, 2, 1, 3, 1, false, false}; return true;
    case FR_FMT_UYVY: *l = {false, 1, 3, 0, 2, 1, false, false}; return true;
    case FR_FMT_Y1VY0U: *l = {false, 2, 0, 3, 1, 1, false, false}; return true;
    case FR_FMT_YUV422Planar: *l = {true, 0, 0, 0, 0, 1, false, false}; return true;
    case FR_FMT_YUV422LP: *l = {true, 0, 0, 0, 0, 1, true, false}; return true;
    case FR_FMT_YUV420Planar: *l = {true, 0, 0, 0, 0, 2, false, false}; return true;
    case FR_FMT_YUV420LP: *l = {true, 0, 0, 0, 0, 2, true, false}; return true;
    case FR_FMT_YUV420VU: *l = {true, 0, 0, 0, 0, 2, true, true}; return true;
    default: return false;
    }
}

bool accessorReadsYuv(uint32_t f)
{
    return f == FR_FMT_YUV || f == FR_FMT_Y || f == FR_FMT_YUV444Planar || f == FR_FMT_YUV444Planar_B2 ||
           f == FR_FMT_YYUV || f == FR_FMT_Y8U4V4;
}

} // namespace

long FRSkinBeautyByMask(AFSContext* context, const FRImg* source, FRImg* destination)
{
    if (!context || !source || !destination)
        return AFS_ERR_ARG;
    if (source->width != destination->width || source->height != destination->height)
        return AFS_ERR_SIZE;
    if (source->format != destination->format)
        return AFS_ERR_FORMAT;
    const FRMask mask = AFSContextMask(context);
    // Computed in 64 bits so that a large level cannot overflow before the cap: level 50 gives 96,
    // 100 gives 192, and from 134 on (257) the cap of 256 holds. Negative levels count as 0.
    const int64_t level = std::max(context->complexionLevel, 0);
    const int32_t brighten = static_cast<int32_t>(std::min<int64_t>(level * 96 / 50, 256));
    return FRSkinBeautyByMaskEx(context->memContext, source, destination, &mask, context->maskScale, brighten, 0,
                                AFSFoundationStrength(context->foundationLevel), context->complexionColor);
}

long FRSkinBeautyByMaskEx(void* memContext, const FRImg* source, FRImg* destination, const FRMask* mask, int32_t s,
                          int32_t brighten, int32_t uLevel, int32_t strength, uint32_t colour)
{
    if (!source || !destination || !mask)
        return AFS_ERR_ARG;
    if (destination->width != source->width || destination->height != source->height)
        return AFS_ERR_ARG;
    if (s < 1 || s > AFS_MAX_MASK_SCALE)
        return AFS_ERR_SIZE;
    const uint32_t f = source->format;
    PairLayout lay{};
    const bool kernel = uLevel == 0 && layoutOf(f, &lay);
    // With a U pull, kernel is false without layoutOf having run, so it is asked again here: those
    // formats are valid too and go through the accessors. The check precedes the empty-mask
    // returns, so an unsupported format fails even without skin.
    if (!kernel && !layoutOf(f, &lay) && !accessorReadsYuv(f))
        return AFS_ERR_FORMAT;
    if (!mask->data || mask->width <= 0 || mask->height <= 0)
        return AFS_OK;
    const FRRect nz = FRMaskValidRect(mask, 0);
    if (nz.left >= nz.right || nz.top >= nz.bottom)
        return AFS_OK;
    // Interpolation carries a cell's weight into neighbouring blocks, hence one cell more on each
    // side, within the mask's valid rectangle. Columns widen to multiples of 4, so X0 is even and
    // pairs line up with the chroma samples: with s = 3, cells 3 to 5 give 9 to 15, widened to 8
    // to 16 and cut at the picture's width.
    const FRRect& mr = mask->valid;
    const int32_t L = std::max(nz.left - 1, mr.left), T = std::max(nz.top - 1, mr.top);
    const int32_t R = std::min(nz.right + 1, mr.right), B = std::min(nz.bottom + 1, mr.bottom);
    const int32_t X0 = std::max(L * s, 0) / 4 * 4;
    const int32_t X1 = std::min((R * s + 3) / 4 * 4, source->width);
    const int32_t Y0 = std::max(T * s, 0), Y1 = std::min(B * s, source->height);
    if (X1 <= X0 || Y1 <= Y0)
        return AFS_OK;
    brighten = std::clamp(brighten, 0, 256);
    strength = std::max(strength, 0);
    const uint32_t target = AFSFoundationTarget(colour);
    const Ops ops{brighten, strength, static_cast<int32_t>(target >> 16 & 0xFF), static_cast<int32_t>(target >> 8 & 0xFF),
                  static_cast<int32_t>(target & 0xFF)};

    if (!kernel) {
        // The accessor path, pixel by pixel.
        int32_t ref = 0;
        // The reference is the largest U at the picture positions of the valid cells, one sample
        // per cell whatever its weight, held to 128. The scan ends before the first pixel is
        // written, so the pass's own changes cannot shift it.
        if (uLevel != 0) {
            for (int32_t gy = mr.top; gy < mr.bottom; ++gy)
                for (int32_t gx = mr.left; gx < mr.right; ++gx) {
                    const int64_t x = static_cast<int64_t>(gx) * s, y = static_cast<int64_t>(gy) * s;
                    if (x >= 0 && y >= 0 && x < source->width && y < source->height)
                        ref = std::max<int32_t>(ref, FRImgGetPixel(source, static_cast<int32_t>(x), static_cast<int32_t>(y)) >> 8 & 0xFF);
                }
            ref = std::min(ref, 128);
        }
        for (int32_t y = Y0; y < Y1; ++y)
            for (int32_t x = X0; x < X1; ++x) {
                const AFSMaskCorners c = AFSMaskBlockCorners(mask, x / s, y / s);
                // fx and fy are the position inside the block in 1/256 steps: x = 4 with s = 3
                // gives 341 - 256 = 85. With t00 and t01 at 0, t10 and t11 at 255 and fy = 0, m
                // becomes (255 * 85) >> 8 = 84.
                const int32_t fx = x * 256 / s - x / s * 256, fy = y * 256 / s - y / s * 256;
                const int32_t m = c.t00 + ((((fx * fy * (c.t00 - c.t10 - c.t01 + c.t11)) >> 8) + (c.t10 - c.t00) * fx +
                                            (c.t01 - c.t00) * fy) >> 8);
                if (m <= 0)
                    continue;
                const uint32_t p = FRImgGetPixel(source, x, y);
                const int32_t yy = ops.luma(p >> 16 & 0xFF, m);
                int32_t u = p >> 8 & 0xFF;
                // Below 100 the product would divide to 0 and pull nothing. For ref 120, u 100, m
                // 255 and uLevel 100 the step is (20 * 44 * 255) >> 15 = 6, so u becomes 106.
                if (uLevel != 0 && m * uLevel > 99) {
                    const int32_t d = u > ref ? u - ref : ref - u;
                    u = AFSClampByte(u + (((ref - u) * (64 - d) * ((m * uLevel) / 100)) >> 15));
                }
                uint8_t uu = static_cast<uint8_t>(u), vv = static_cast<uint8_t>(p & 0xFF);
                ops.chroma(uu, vv, m);
                FRImgSetPixel(destination, x, y, static_cast<uint32_t>(yy) << 16 | static_cast<uint32_t>(uu) << 8 | vv);
            }
        return AFS_OK;
    }
    if (brighten == 0 && strength == 0)
        return AFS_OK;
    const bool division = f == FR_FMT_YUYV;
    int32_t* table = nullptr;
    if (!division && !(table = AFSMaskBlockWeightTable(memContext, s)))
        return AFS_ERR_MEMORY;
    // Turns the division by s * s into a multiplication and a shift by 12, rounding down: s = 3
    // gives 455. At s = 64 it is 1, the last scale where it is not 0.
    const int32_t e = 4096 / (s * s);
    auto weight = [&](int32_t x, int32_t y) {
        const AFSMaskCorners c = AFSMaskBlockCorners(mask, x / s, y / s);
        const int32_t u = x % s, k = y % s;
        if (division)
            return AFSMaskBlockWeight(c, s, u, k);
        // The table holds four corner weights per pixel of a block, row by row.
        const int32_t* w = table + (static_cast<ptrdiff_t>(k) * s + u) * 4;
        return (e * (c.t00 * w[0] + c.t10 * w[1] + c.t01 * w[2] + c.t11 * w[3])) >> 12;
    };
    // From here on the destination is both read and written, with the layout taken from the
    // source's format, so it must already hold the picture in that format.
    for (int32_t y = Y0; y < Y1; ++y) {
        // In 4:2:0 two rows share one chroma row. Changing it on the odd row only applies the
        // foundation once, with the odd row's weights; doing it on both rows would apply it twice.
        const bool chromaRow = lay.chromaRows == 1 || (y & 1);
        uint8_t *yRow, *uRow = nullptr, *vRow = nullptr;
        if (!lay.planar) {
            yRow = destination->chunky.data + static_cast<ptrdiff_t>(y) * destination->chunky.pitch;
        } else {
            yRow = destination->planar.plane[0] + static_cast<ptrdiff_t>(y) * destination->planar.pitch[0];
            const int32_t cy = lay.chromaRows == 2 ? y / 2 : y;
            uRow = destination->planar.plane[1] + static_cast<ptrdiff_t>(cy) * destination->planar.pitch[1];
            vRow = lay.interleaved ? uRow : destination->planar.plane[2] + static_cast<ptrdiff_t>(cy) * destination->planar.pitch[2];
        }
        // A pair needs both pixels, so when X1 is odd the last column keeps its values.
        for (int32_t x = X0; x + 1 < X1; x += 2) {
            const int32_t m0 = weight(x, y), m1 = weight(x + 1, y);
            if (!m0 && !m1)
                continue;
            const int32_t mc = (m0 + m1) >> 1;
            if (!lay.planar) {
                uint8_t* p = yRow + static_cast<ptrdiff_t>(x) * 2;
                p[lay.y0] = ops.luma(p[lay.y0], m0);
                p[lay.y1] = ops.luma(p[lay.y1], m1);
                ops.chroma(p[lay.u], p[lay.v], mc);
                continue;
            }
            yRow[x] = ops.luma(yRow[x], m0);
            yRow[x + 1] = ops.luma(yRow[x + 1], m1);
            if (!chromaRow)
                continue;
            if (lay.interleaved) {
                // An interleaved pair starts at the byte offset of its even column (x = 6 uses
                // bytes 6 and 7), while separate planes use x / 2 = 3.
                uint8_t* c = uRow + (x & ~1);
                if (lay.vFirst)
                    ops.chroma(c[1], c[0], mc);
                else
                    ops.chroma(c[0], c[1], mc);
            } else {
                ops.chroma(uRow[x / 2], vRow[x / 2], mc);
            }
        }
    }
    FRJMemFree(memContext, table);
    return AFS_OK;
}

#include "face/reshape/FPModelWarp.h"

#include "face/reshape/FPFixed.h"

#include <algorithm>

namespace {

enum Family { kPlanar, kSemi, kPacked, kOther };

Family family(uint32_t f)
{
    switch (f) {
    case IMG_FMT_I420:
    case IMG_FMT_YUV422P:
    case IMG_FMT_I420B:
        return kPlanar;
    case IMG_FMT_NV12:
    case IMG_FMT_NV21:
    case IMG_FMT_YUV422LP:
        return kSemi;
    case IMG_FMT_YUYV:
    case IMG_FMT_Y1VY0U:
        return kPacked;
    default:
        return kOther;
    }
}

inline int32_t lumaOffset(bool packed, bool swapped, int32_t c)
{
    if (!packed)
        return c;
    if (!swapped)
        return 2 * c;
    return (c & 1) ? 2 * c - 2 : 2 * c + 2;
}

inline int32_t bilinear(int32_t p00, int32_t p01, int32_t p10, int32_t p11, int32_t fx, int32_t fy)
{
    const int64_t a = int64_t(p00) * 32768 + int64_t(p01 - p00) * fx;
    const int64_t b = int64_t(p10) * 32768 + int64_t(p11 - p10) * fx;
    return int32_t((a + (((b - a) * fy) >> 15)) >> 15);
}

void bubble(const FPDistortModel* m, const __tag_IMG_OFFSCREEN* src, __tag_IMG_OFFSCREEN* dst, uint32_t f)
{
    const Family fam = family(f);
    const bool packed = fam == kPacked, swapped = f == IMG_FMT_Y1VY0U;
    const int32_t W = src->width, H = src->height;
    const int64_t A = m->strengthX;
    const int32_t c0 = W >> 1, h = m->stepX >> 1;
    const int32_t lastRow = packed ? H - 1 : H - 2;
    const uint8_t* sY = src->plane[0];
    uint8_t* dY = dst->plane[0];
    const int64_t sp = src->pitch[0], dp = dst->pitch[0];
    auto luma = [&](int32_t row, int32_t col) -> int32_t {
        row = std::min(std::max(row, 0), H - 1);   // the sample below the last row stays in the region
        col = std::min(std::max(col, 0), W - 1);
        return sY[row * sp + lumaOffset(packed, swapped, col)];
    };
    for (int32_t r = 0; r <= lastRow; ++r) {
        const int64_t y = -32768 + int64_t(r) * m->stepY;
        const int64_t y2 = (y * y) >> 15;
        for (int32_t c = c0; c <= W - 2; ++c) {
            const int64_t x = h + int64_t(c - c0) * m->stepX;
            int64_t r2 = y2 + ((x * x) >> 15);
            if (r2 > 32767)
                break;
            if (r2 <= 22938)
                r2 = 22938;
            const int64_t s = ((r2 * A) >> 15) + (32768 - A);
            const int64_t sx = ((((x * s) >> 15) - h) * m->invStepX) >> 15;
            const int32_t cs = c0 + int32_t(sx >> 15), fx = int32_t(sx & 0x7FFF);
            const int64_t ty = (s * (y * 131072) + (int64_t(1) << 47)) >> 32;
            const int64_t sy = (ty * m->invStepY) >> 15;
            const int32_t rs = int32_t(sy >> 15), fy = int32_t(sy & 0x7FFF);
            dY[r * dp + lumaOffset(packed, swapped, c)] =
                uint8_t(bilinear(luma(rs, cs), luma(rs, cs + 1), luma(rs + 1, cs), luma(rs + 1, cs + 1), fx, fy));
            const int32_t mb = W - 1 - cs, mc = W - c;
            dY[r * dp + lumaOffset(packed, swapped, mc)] = uint8_t(
                bilinear(luma(rs, mb), luma(rs, mb + 1), luma(rs + 1, mb), luma(rs + 1, mb + 1), 32768 - fx, fy));

            if (fam == kPlanar && (r & 1)) {
                const bool half = f != IMG_FMT_YUV422P;
                const int64_t srow = half ? (sy >> 16) : (sy >> 15);
                const int32_t si = cs >> 1, di = c >> 1;
                const int32_t msi = si + ((W - 1 - 2 * cs) >> 1), mdi = di + ((W - 2 * c) >> 1);
                const int32_t cw = (W + 1) >> 1;
                for (int p = 1; p <= 2; ++p) {
                    const uint8_t* srcRow = src->plane[p] + std::min<int64_t>(srow, half ? (H - 1) / 2 : H - 1) * src->pitch[p];
                    const int32_t rows[2] = {half ? (r >> 1) : r - 1, r};
                    for (int k = 0; k < (half ? 1 : 2); ++k) {
                        uint8_t* d = dst->plane[p] + int64_t(rows[k]) * dst->pitch[p];
                        d[di] = srcRow[std::min(std::max(si, 0), cw - 1)];
                        d[std::min(std::max(mdi, 0), cw - 1)] = srcRow[std::min(std::max(msi, 0), cw - 1)];
                    }
                }
            } else if (fam == kSemi && (r & 1)) {
                const bool half = f != IMG_FMT_YUV422LP;
                const int64_t srow = half ? (sy >> 16) : (sy >> 15);
                const uint8_t* srcRow = src->plane[1] + std::min<int64_t>(srow, half ? (H - 1) / 2 : H - 1) * src->pitch[1];
                const int32_t pairs = W & ~1;
                auto clampPair = [&](int32_t o) { return std::min(std::max(o, 0), pairs - 2); };
                const int32_t so = clampPair(cs & ~1), dof = clampPair(c & ~1);
                const int32_t mso = clampPair((cs & ~1) + ((W - 1 - 2 * cs) & ~1));
                const int32_t mdo = clampPair((c & ~1) + ((W - 2 * c) & ~1));
                const int32_t rows[2] = {half ? (r >> 1) : r - 1, r};
                for (int k = 0; k < (half ? 1 : 2); ++k) {
                    uint8_t* d = dst->plane[1] + int64_t(rows[k]) * dst->pitch[1];
                    d[dof] = srcRow[so];
                    d[dof + 1] = srcRow[so + 1];
                    d[mdo] = srcRow[mso];
                    d[mdo + 1] = srcRow[mso + 1];
                }
            } else if (packed) {
                const uint8_t* srow = sY + int64_t(std::min(std::max(rs, 0), H - 1)) * sp;
                uint8_t* drow = dY + int64_t(r) * dp;
                auto chroma = [&](int32_t dc, int32_t scol) {
                    if (!(dc & 1))
                        return;
                    scol = std::min(std::max(scol, 0), W - 2);
                    const int32_t base = 2 * (dc - 1);
                    const uint8_t b1 = srow[2 * scol + 1], b3 = srow[2 * scol + 3];
                    if (scol & 1) {
                        drow[base + 3] = b1;
                        drow[base + 1] = b3;
                    } else {
                        drow[base + 1] = b1;
                        drow[base + 3] = b3;
                    }
                };
                chroma(c, cs);
                chroma(mc, mb);
            }
        }
    }
}

} // namespace

long FPCallForModel(FPDistortModel* model, const FRRect* region, const __tag_IMG_OFFSCREEN* src,
                    __tag_IMG_OFFSCREEN* dst, int32_t unit, int32_t kind, int32_t sizeMode, int32_t intensity,
                    uint32_t format)
{
    (void)region;
    (void)unit;
    (void)sizeMode;
    (void)intensity;
    if (!model || !src || src->width < 1 || src->height < 1)
        return 2;
    const int32_t W = src->width, H = src->height;
    model->stepX = 65536 / W + 1;
    model->stepY = 65536 / H + 1;
    model->invStepX = FPInverse(model->stepX);
    model->invStepY = FPInverse(model->stepY);
    const Family fam = family(format);
    if (fam == kOther)
        return 0;
    if (kind != 2)
        return 3;   // the slim-face row warps are not built yet
    if (!dst || !dst->plane[0] || dst->width != W || dst->height != H)
        return 2;
    if (fam != kPacked && H < 2)
        return 0;
    if (fam == kPacked && (W & 1))
        return 2;
    bubble(model, src, dst, format);
    return 0;
}

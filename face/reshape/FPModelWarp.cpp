/*
 * Warps one face region by a bubble, by the slim-face drivers or by the model's callback.
 * FPCallForModel first writes the region's normalised steps and their reciprocals into the model,
 * because bubble and generic read them from there, and then picks the path by format and kind.
 * Those two walk destination pixels, find the source position of each and interpolate there, so
 * src and dst must not share memory on these paths. bubble mirrors its half of the region to the
 * other side; generic does so only when the model's symmetry asks for it.
 */
#include "face/reshape/FPModelWarp.h"

#include "face/reshape/FPFixed.h"
#include "face/reshape/FPSlimDrivers.h"

#include <algorithm>

namespace {

enum Family { kPlanar, kSemi, kPacked, kOther };

// The RGB layouts land in kOther as well, so FPCallForModel has to test for them separately before
// giving up on a format.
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

// Byte offset of column c's luma. In the swapped layout the two samples of a pair trade places:
// column 0 is at byte 2 and column 1 at byte 0.
inline int32_t lumaOffset(bool packed, bool swapped, int32_t c)
{
    if (!packed)
        return c;
    if (!swapped)
        return 2 * c;
    return (c & 1) ? 2 * c - 2 : 2 * c + 2;
}

// fx and fy run from 0 to 32768 inclusive: mirrored calls pass 32768 - fx or 32768 - fy, and 32768
// takes the far sample entirely. The row difference times fy can need 38 bits, hence the 64-bit
// sums.
inline int32_t bilinear(int32_t p00, int32_t p01, int32_t p10, int32_t p11, int32_t fx, int32_t fy)
{
    const int64_t a = int64_t(p00) * 32768 + int64_t(p01 - p00) * fx;
    const int64_t b = int64_t(p10) * 32768 + int64_t(p11 - p10) * fx;
    return int32_t((a + (((b - a) * fy) >> 15)) >> 15);
}

// Computes the right half from the centre column outwards and mirrors each result to the left.
// Luma is interpolated, chroma is copied from the nearest sample. With a positive strength the
// source point lies nearer the centre than the destination, which enlarges the middle.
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
            // x only grows along the row, so once a pixel is outside the circle the rest of the
            // row is too. Those pixels keep what dst held.
            if (r2 > 32767)
                break;
            // Holding the squared distance at 0.7 or more gives the whole inner area one constant
            // scale. With strength 19660, r2 = 22938 yields s = 13762 + 13108 = 26870, about 0.82,
            // so the middle is magnified about 1.22 times; s then rises to 1.0 at the rim.
            if (r2 <= 22938)
                r2 = 22938;
            const int64_t s = ((r2 * A) >> 15) + (32768 - A);
            // Taking off the half step h and multiplying by the reciprocal of the step turns the
            // offset back into columns from c0, in Q15: the high part is the column, the low 15
            // bits the fraction.
            const int64_t sx = ((((x * s) >> 15) - h) * m->invStepX) >> 15;
            const int32_t cs = c0 + int32_t(sx >> 15), fx = int32_t(sx & 0x7FFF);
            // The added 2^47 is 1.0 after the shift. It moves the scaled y from a centre origin to
            // the top row.
            const int64_t ty = (s * (y * 131072) + (int64_t(1) << 47)) >> 32;
            const int64_t sy = (ty * m->invStepY) >> 15;
            const int32_t rs = int32_t(sy >> 15), fy = int32_t(sy & 0x7FFF);
            dY[r * dp + lumaOffset(packed, swapped, c)] =
                uint8_t(bilinear(luma(rs, cs), luma(rs, cs + 1), luma(rs + 1, cs), luma(rs + 1, cs + 1), fx, fy));
            // Position p mirrors to W - p on both sides. With W = 100, c = 60 and a source at
            // 55.25, the mirror is column 40 with its source at 44.75: column W - 1 - 55 = 44 and
            // fraction 1 - 0.25.
            const int32_t mb = W - 1 - cs, mc = W - c;
            dY[r * dp + lumaOffset(packed, swapped, mc)] = uint8_t(
                bilinear(luma(rs, mb), luma(rs, mb + 1), luma(rs + 1, mb), luma(rs + 1, mb + 1), 32768 - fx, fy));

            // Chroma is handled once per row pair, on the odd row. Layouts with half-height chroma
            // write row r >> 1 from source row sy >> 16; with full-height chroma one source row
            // fills both r - 1 and r.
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
                // Offsets here are bytes of interleaved chroma. They stay even, so that the two
                // components of a pair never swap, and stop at the last whole pair.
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
                    // Two pixels share one chroma pair, so only the odd column writes it. W is
                    // even here, which makes the mirrored column odd whenever c is.
                    if (!(dc & 1))
                        return;
                    scol = std::min(std::max(scol, 0), W - 2);
                    const int32_t base = 2 * (dc - 1);
                    const uint8_t b1 = srow[2 * scol + 1], b3 = srow[2 * scol + 3];
                    // From an odd column the two bytes straddle two groups. Column 5 reads bytes
                    // 11 and 13, the second chroma byte of one group and the first of the next, so
                    // they are stored crosswise to keep the components apart.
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

// The generic path of the 16-bit and 24-bit layouts (both kinds): the
// model's callback moves each normalised point; the symmetry mode picks the
// half that is computed and mirrored.
struct Rgb
{
    bool rgb565;
    int32_t bytes;  // per pixel
};

inline void readPixel(const uint8_t* p, const Rgb& l, int32_t* ch)
{
    if (l.rgb565) {
        const int32_t v = p[0] | (p[1] << 8);
        ch[0] = (v & 0x1F) * 8;
        ch[1] = (v >> 3) & 0xFC;
        ch[2] = (v >> 8) & 0xF8;
    } else {
        ch[0] = p[0];
        ch[1] = p[1];
        ch[2] = p[2];
    }
}

inline void writePixel(uint8_t* p, const Rgb& l, const int32_t* ch)
{
    if (l.rgb565) {
        // Narrowed with rounding on the dropped bits.
        const int32_t b = std::min(((ch[0] >> 3) + ((ch[0] >> 2) & 1)), 31);
        // The cap stops a rounded-up value from spilling into the next field: 254 would give 63 +
        // 1 = 64, one more than six bits hold.
        const int32_t g = std::min(((ch[1] >> 2) + ((ch[1] >> 1) & 1)), 63);
        const int32_t r = std::min(((ch[2] >> 3) + ((ch[2] >> 2) & 1)), 31);
        const int32_t v = (r << 11) | (g << 5) | b;
        p[0] = uint8_t(v & 0xFF);
        p[1] = uint8_t(v >> 8);
    } else {
        p[0] = uint8_t(ch[0]);
        p[1] = uint8_t(ch[1]);
        p[2] = uint8_t(ch[2]);
    }
}

// Walks the whole region, or the right or lower half when a mirror is set, and lets the model's
// update move each point. The start x0, y0 is subtracted again afterwards, so the result counts
// pixels from c0, r0.
void generic(const FPDistortModel* m, const __tag_IMG_OFFSCREEN* src, __tag_IMG_OFFSCREEN* dst, uint32_t f)
{
    const Rgb l = {f == IMG_FMT_RGB565_A || f == IMG_FMT_RGB565_B, (f == IMG_FMT_BGR24 || f == IMG_FMT_RGB24) ? 3 : 2};
    const int32_t W = src->width, H = src->height;
    int32_t c0 = 0, r0 = 0, x0 = -32768, y0 = -32768;
    int mirror = 0;  // 1 left/right, 2 top/bottom
    if (m->symmetry == 1) {
        c0 = W >> 1;
        x0 = m->stepX / 2;
        mirror = 1;
    } else if (m->symmetry & 2) {
        r0 = H >> 1;
        y0 = m->stepY / 2;
        mirror = 2;
    }
    const int32_t strength[2] = {m->strengthX, m->strengthY};
    auto at = [&](const __tag_IMG_OFFSCREEN* img, int32_t r, int32_t c) {
        return img->plane[0] + int64_t(r) * img->pitch[0] + int64_t(c) * l.bytes;
    };
    auto interpolate = [&](int32_t rs, int32_t cs, int32_t fx, int32_t fy, uint8_t* out) {
        int32_t p00[3], p01[3], p10[3], p11[3], v[3];
        readPixel(at(src, rs, cs), l, p00);
        readPixel(at(src, rs, cs + 1), l, p01);
        readPixel(at(src, rs + 1, cs), l, p10);
        readPixel(at(src, rs + 1, cs + 1), l, p11);
        for (int k = 0; k < 3; ++k)
            v[k] = bilinear(p00[k], p01[k], p10[k], p11[k], fx, fy);
        writePixel(out, l, v);
    };
    int64_t y = y0;
    for (int32_t r = r0; r < H; ++r, y += m->stepY) {
        int64_t x = x0;
        for (int32_t c = c0; c < W; ++c, x += m->stepX) {
            const int64_t x2 = (x * x) >> 15, y2 = (y * y) >> 15;
            int64_t r2 = x2 + y2;
            if (r2 >= 32768)
                continue;
            // Below 0.5 the callback sees one constant distance, so the inner area is moved by a
            // uniform rule.
            if (r2 <= 16384)
                r2 = 16384;
            // A small bump in a band beside the centre. r2 is already held at 16384 here, since x2
            // + y2 is below 11576, and the addition is at most 3275 * 1747 / 65536 = 87, fading
            // out towards both upper limits.
            if (y2 < 1747 && x2 >= 6555 && x2 <= 9829)
                r2 += ((9830 - x2) * ((1747 - y2) * 131072)) >> 33;
            int32_t xs = int32_t(x), ys = int32_t(y);
            m->update(int32_t(r2), &xs, &ys, strength);
            const int64_t sx = ((int64_t(xs) - x0) * m->invStepX) >> 15;
            const int64_t sy = ((int64_t(ys) - y0) * m->invStepY) >> 15;
            const int64_t cs = c0 + (sx >> 15), rs = r0 + (sy >> 15);
            const int32_t fx = int32_t(sx & 0x7FFF), fy = int32_t(sy & 0x7FFF);
            // Interpolation also reads the next column and row, so the last ones cannot be a
            // start. A skipped pixel keeps what dst held, and so does its mirror.
            if (cs < 0 || rs < 0 || cs >= W - 1 || rs >= H - 1)
                continue;
            interpolate(int32_t(rs), int32_t(cs), fx, fy, at(dst, r, c));
            if (mirror == 1) {
                const int32_t mc = W - c, mcs = W - 1 - int32_t(cs);
                if (mc >= 0 && mc < W && mcs >= 0 && mcs < W - 1)
                    interpolate(int32_t(rs), mcs, 32768 - fx, fy, at(dst, r, mc));
            } else if (mirror == 2) {
                const int32_t mr = H - r, mrs = H - 1 - int32_t(rs);
                if (mr >= 0 && mr < H && mrs >= 0 && mrs < H - 1)
                    interpolate(mrs, int32_t(cs), fx, 32768 - fy, at(dst, mr, c));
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
    (void)intensity;
    if (!model || !src || !src->plane[0] || src->width < 1 || src->height < 1)
        return 2;
    const int32_t W = src->width, H = src->height;
    // The width spans 2.0 in Q15, from -1.0 to 1.0. Adding 1 keeps the step above 0 for FPInverse
    // at any width and makes W steps cover slightly more than the span: W = 100 gives 656, and 100
    // steps make 65600.
    model->stepX = 65536 / W + 1;
    model->stepY = 65536 / H + 1;
    model->invStepX = FPInverse(model->stepX);
    model->invStepY = FPInverse(model->stepY);
    const bool rgb = format == IMG_FMT_RGB565_A || format == IMG_FMT_RGB565_B || format == IMG_FMT_BGR24 ||
                     format == IMG_FMT_RGB24;
    const Family fam = family(format);
    if (fam == kOther && !rgb)
        return 0;
    if (dst && (dst->width != W || dst->height != H))
        return 2;
    const uint32_t o = model->orientation;
    if (rgb) {
        if (!dst || !dst->plane[0] || !model->update)
            return 2;
        generic(model, src, dst, format);
        return 0;
    }
    if (kind == 2) {
        if (!dst || !dst->plane[0])
            return 2;
        if (fam != kPacked && H < 2)
            return 0;
        // An odd width leaves a pixel without its partner: in the swapped layout, column 4 of 5
        // would sit at byte 10, past the row's 10 bytes.
        if (fam == kPacked && (W & 1))
            return 2;
        bubble(model, src, dst, format);
        return 0;
    }
    // Slim face with chin sharpening; a null destination warps in place.
    switch (fam) {
    case kPlanar:
        if (!src->plane[1] || !src->plane[2] || (dst && (!dst->plane[1] || !dst->plane[2])))
            return 2;
        return FPDistortSlimface_YUVPlanar(model, src->plane[0], src->pitch[0], src->plane[1], src->plane[2],
                                           src->pitch[1], W, H, format, dst ? dst->plane[0] : nullptr,
                                           dst ? dst->pitch[0] : 0, dst ? dst->plane[1] : nullptr,
                                           dst ? dst->plane[2] : nullptr, dst ? dst->pitch[1] : 0, int32_t(o),
                                           nullptr, nullptr, 0);
    case kSemi:
        if (!src->plane[1] || (dst && !dst->plane[1]))
            return 2;
        return FPDistortSlimface_YUV_LP(model, src->plane[0], src->pitch[0], src->plane[1], src->pitch[1], W, H,
                                        format, dst ? dst->plane[0] : nullptr, dst ? dst->pitch[0] : 0,
                                        dst ? dst->plane[1] : nullptr, dst ? dst->pitch[1] : 0, int32_t(o), sizeMode);
    case kPacked:
        if (W & 1)
            return 2;
        return FPDistortSlimface_YUVChunky(model, src->plane[0], W, H, src->pitch[0],
                                           dst ? dst->plane[0] : nullptr, dst ? dst->pitch[0] : 0, int32_t(o),
                                           format == IMG_FMT_Y1VY0U ? 1 : 0, nullptr, nullptr, 0);
    default:
        return 0;
    }
}

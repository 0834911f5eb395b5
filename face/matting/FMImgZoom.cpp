/*
 * Crops, resizes and converts image frames held in packed BGR, YUV and YUYV or in planar 4:2:0 and
 * 4:2:2 layouts, and moves byte blocks in and out of a frame's planes. FM_ImgLocZoom picks a path
 * by source format: BGR is shrunk as a whole frame and then cropped, YUYV is sampled pixel pair by
 * pixel pair, and planar layouts are sampled plane by plane. The crop functions and
 * FM_ImgDownSapling create their destination, while the resizes and FM_ImgTrans need one that
 * already has its size, format and planes. Positions are fixed-point integers with 8 or 16
 * fraction bits, widened to 64 bits before multiplying.
 */
#include "face/matting/FMImgZoom.h"

#include "face/matting/FMColorCvt.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr long kOutside = -4000;
constexpr long kBadValue = -4002;
constexpr long kNull = -4003;
constexpr long kFormat = -4004;
constexpr long kNoMemory = -201;

int32_t clampTo(int64_t v, int32_t lo, int32_t hi) { return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v); }

// The row is widened to ptrdiff_t before the multiplication, so a large frame's offset is not
// computed in 32 bits. The row itself is not checked here; callers have to keep it inside the
// plane.
uint8_t* at(const FMImg* img, int p, int32_t row) { return img->plane[p] + static_cast<ptrdiff_t>(row) * img->pitch[p]; }

bool planarYuv(uint32_t f)
{
    return f == FM_FMT_YUV420VU || f == FM_FMT_YUV420LP || f == FM_FMT_YUV420Planar || f == FM_FMT_YUV422LP ||
           f == FM_FMT_YUV422Planar;
}

// One plane of a planar layout: elements per row, bytes per element, rows.
struct PlaneShape
{
    int32_t elements, bytes, rows;
};

// Fills all three entries even for a two-plane layout, so `out` needs room for three; the result
// says how many count. A 640 x 480 FM_FMT_YUV420VU frame gives {640, 1, 480} and {320, 2, 240}.
// Halves round down, so a width of 5 has 2 chroma elements. Any format not named below is treated
// as three separate planes, which is why callers test planarYuv first.
int planeShapes(const FMImg* img, PlaneShape* out)
{
    const int32_t w = img->width, h = img->height;
    const bool halfRows = img->format == FM_FMT_YUV420VU || img->format == FM_FMT_YUV420LP ||
                          img->format == FM_FMT_YUV420Planar;
    const bool interleaved = img->format == FM_FMT_YUV420VU || img->format == FM_FMT_YUV420LP ||
                             img->format == FM_FMT_YUV422LP;
    out[0] = {w, 1, h};
    const PlaneShape c{w / 2, interleaved ? 2 : 1, halfRows ? h / 2 : h};
    out[1] = c;
    out[2] = c;
    return interleaved ? 2 : 3;
}

// Q8 nearest sample (C * i + 128) >> 8 from a start, clamped to [0, last].
inline int32_t q8(int64_t start, int32_t c, int32_t i, int32_t last)
{
    // With c = 384 (a scale of 1.5) and i = 3 the offset is (1152 + 128) >> 8 = 5, so 4.5 rounds
    // up. Positions beyond an edge repeat the edge element. `last` must not be negative, or the
    // clamp would return it as an index.
    return clampTo(start + ((int64_t{c} * i + 128) >> 8), 0, last);
}

// Copies `bytes` bytes of element (row sr, column sc) of plane p.
inline void copyElement(const FMImg* src, FMImg* dst, int p, int32_t sr, int32_t sc, int32_t dr, int32_t dc, int bytes)
{
    // The column counts elements, not bytes, so an interleaved chroma pair (2 bytes) or a BGR
    // pixel (3 bytes) moves as one unit.
    const uint8_t* s = at(src, p, sr) + static_cast<ptrdiff_t>(sc) * bytes;
    uint8_t* d = at(dst, p, dr) + static_cast<ptrdiff_t>(dc) * bytes;
    for (int b = 0; b < bytes; ++b)
        d[b] = s[b];
}

// A YUYV crop by pairs with Q16 steps from (left, top) over (right - left) x
// (bottom - top) source pixels into the destination's size (both created).
void zoomPairs(const FMImg* src, int32_t left, int32_t top, int32_t right, int32_t bottom, FMImg* dst)
{
    // Both destination sizes must be above 0 because they divide here. 100 source columns into 40
    // give 163840, that is 2.5 in Q16.
    const int64_t sx = (int64_t{right - left} << 16) / dst->width;
    const int64_t sy = (int64_t{bottom - top} << 16) / dst->height;
    // Sampling starts on an even column, so that the first output pair begins on a source pair.
    const int32_t evenLeft = left & ~1;
    // A pair takes 4 bytes with its luma at bytes 0 and 2. Column 5 is the second pixel of pair 2,
    // so its luma is byte 2 * 4 + 2 = 10.
    auto lumaAt = [](const uint8_t* row, int32_t col) { return row[(col >> 1) * 4 + ((col & 1) ? 2 : 0)]; };
    for (int32_t r = 0; r < dst->height; ++r) {
        const uint8_t* s = at(src, 0, top + static_cast<int32_t>((r * sy) >> 16));
        uint8_t* d = at(dst, 0, r);
        for (int32_t k = 0; k < dst->width / 2; ++k) {
            // x is the Q16 offset of the output pair's first pixel, and its second lies one step
            // further. With a step of 2.5, pair 1 reads the luma of columns 5 and 7 after
            // evenLeft.
            const int64_t x = 2 * k * sx;
            const int32_t c0 = evenLeft + static_cast<int32_t>(x >> 16);
            const int32_t c1 = evenLeft + static_cast<int32_t>((x + sx) >> 16);
            // An output pair has room for one U and one V. Both come from the source pair holding
            // the second sample, while the two lumas are sampled separately.
            const uint8_t* pair = s + (c1 >> 1) * 4;
            d[4 * k] = lumaAt(s, c0);
            d[4 * k + 1] = pair[1];
            d[4 * k + 2] = lumaAt(s, c1);
            d[4 * k + 3] = pair[3];
        }
    }
}

// Shrinks the whole frame into a temporary image and then crops the scaled rectangle from it, so
// pixels just outside the rectangle can take part in the bilinear blend along its edges.
long zoomBgr(void* mem, const FMImg* src, FRRect rect, FMImg* dst, float scale)
{
    FMImg tmp{};
    const long created = FM_ImgCreate(mem, &tmp, FM_FMT_BGR, static_cast<int32_t>(src->width / scale),
                                      static_cast<int32_t>(src->height / scale));
    long code = created;
    if (code == 0) {
        code = FM_ImgZoomOut(src, &tmp);
        // Each edge is divided and truncated separately, so the crop's width can differ from
        // (right - left) / scale. Edges 3 and 8 at a scale of 2 become 1 and 4, which is 3
        // columns, where 5 / 2 would give 2.
        const FRRect r{static_cast<int32_t>(rect.left / scale), static_cast<int32_t>(rect.top / scale),
                       static_cast<int32_t>(rect.right / scale), static_cast<int32_t>(rect.bottom / scale)};
        if (code == 0)
            code = FM_ImgLocRect(mem, &tmp, r, dst);
    }
    // The temporary is released on success and on failure alike; it was zeroed at its declaration,
    // so it has defined contents even when creation fails. The cropped result in dst stays with
    // the caller.
    FM_ImgRelease(mem, &tmp);
    return code;
}

long zoomYuyv(void* mem, const FMImg* src, FRRect rect, FMImg* dst, float scale)
{
    const int32_t w = src->width, h = src->height;
    // Right and bottom are exclusive and may equal the frame size, while left and top must name an
    // existing pixel.
    int32_t right = clampTo(rect.right, 0, w), left = clampTo(rect.left, 0, w - 1);
    int32_t bottom = clampTo(rect.bottom, 0, h), top = clampTo(rect.top, 0, h - 1);
    const int32_t dw = static_cast<int32_t>((right - left) / scale);
    const int32_t dh = static_cast<int32_t>((bottom - top) / scale);
    // An empty result is refused before dst is created, which also keeps zero divisors out of
    // zoomPairs.
    if (dw <= 0 || dh <= 0)
        return kBadValue;
    const long code = FM_ImgCreate(mem, dst, FM_FMT_YUYV, dw, dh);
    if (code != 0)
        return code;
    // The output size was taken from the exclusive edges; only now do the edges move back onto the
    // last pixel, so that sampling ends before it. For 640 columns into 320 the step becomes (639
    // << 16) / 320 = 130867, and output column 319 reads source column 637. Doing this before the
    // size was computed would shrink the result.
    right = clampTo(right, 0, w - 1);
    bottom = clampTo(bottom, 0, h - 1);
    zoomPairs(src, left, top, right, bottom, dst);
    return 0;
}

// Unlike zoomYuyv, this does not clamp the rectangle, only the samples. A rectangle reaching past
// the frame keeps its requested size, and the part outside repeats the frame's edge.
long zoomPlanar(void* mem, const FMImg* src, FRRect rect, FMImg* dst, float scale)
{
    const int32_t w = src->width, h = src->height;
    const uint32_t f = src->format;
    // The step is cut to 8 fraction bits: 1.5 becomes 384, and 1.999 becomes 511 rather than
    // 511.7. The output size below still uses the float scale.
    const int32_t c = static_cast<int32_t>(scale * 256.0f);
    const int32_t dw = static_cast<int32_t>((rect.right - rect.left) / scale);
    const int32_t dh = static_cast<int32_t>((rect.bottom - rect.top) / scale);
    const long code = FM_ImgCreate(mem, dst, f, dw > 0 ? dw : 0, dh > 0 ? dh : 0);
    if (code != 0)
        return code;
    const bool is420 = f == FM_FMT_YUV420VU || f == FM_FMT_YUV420LP || f == FM_FMT_YUV420Planar;
    const bool rounded = f == FM_FMT_YUV420VU || f == FM_FMT_YUV420LP;
    // For the two interleaved 4:2:0 layouts the luma start is rounded to even so that it lines up
    // with a chroma pair: left = 5 starts luma at 4 and chroma at element 2. The other planar
    // layouts keep the exact luma start.
    const int32_t yLeft = rounded ? (rect.left & ~1) : rect.left;
    const int32_t yTop = rounded ? (rect.top & ~1) : rect.top;
    for (int32_t r = 0; r < dst->height; ++r) {
        const int32_t sr = q8(yTop, c, r, h - 1);
        for (int32_t col = 0; col < dst->width; ++col)
            copyElement(src, dst, 0, sr, q8(yLeft, c, col, w - 1), r, col, 1);
    }
    PlaneShape shapes[3];
    const int planes = planeShapes(src, shapes);
    PlaneShape dshapes[3];
    planeShapes(dst, dshapes);
    // Chroma rows start at top / 2 (4:2:0) or top; columns at the (rounded)
    // left / 2.
    const int32_t cTop = is420 ? rect.top / 2 : rect.top;
    const int32_t cLeft = (rounded ? (rect.left & ~1) : rect.left) / 2;
    for (int p = 1; p < planes; ++p) {
        // A frame 1 pixel wide or high can have no chroma elements; its last index would then be
        // -1, so such a plane is skipped and left as it was created.
        if (!src->plane[p] || !dst->plane[p] || shapes[p].elements <= 0 || shapes[p].rows <= 0)
            continue;
        for (int32_t r = 0; r < dshapes[p].rows; ++r) {
            // The same Q8 step serves luma and chroma, because k and r count chroma elements here
            // and both planes shrink by the same factor.
            const int32_t sr = q8(cTop, c, r, shapes[p].rows - 1);
            for (int32_t k = 0; k < dshapes[p].elements; ++k)
                copyElement(src, dst, p, sr, q8(cLeft, c, k, shapes[p].elements - 1), r, k, shapes[p].bytes);
        }
    }
    return 0;
}

} // namespace

long FM_ImgLocZoom(void* mem, const FMImg* src, FRRect rect, FMImg* dst, float scale)
{
    if (!src || !dst)
        return kNull;
    // Written as a negated comparison so that a NaN scale is refused too.
    if (!(scale > 0.0f))
        return kBadValue;
    // The samplers clamp to width - 1 and height - 1, which must not be negative.
    if (src->width <= 0 || src->height <= 0)
        return kBadValue;
    switch (src->format) {
    case FM_FMT_BGR:
        return zoomBgr(mem, src, rect, dst, scale);
    case FM_FMT_YUYV:
        return zoomYuyv(mem, src, rect, dst, scale);
    default:
        return planarYuv(src->format) ? zoomPlanar(mem, src, rect, dst, scale) : 0;
    }
}

long FM_ImgZoomOut(const FMImg* src, FMImg* dst)
{
    if (!src || !dst)
        return kNull;
    if (src->format != dst->format)
        return kBadValue;
    const int32_t W = src->width, H = src->height, w = dst->width, h = dst->height;
    if (src->format != FM_FMT_BGR || w > W || h > H || h <= 0 || w <= 0)
        return 0;
    for (int32_t i = 0; i < h; ++i) {
        // The source row in Q8. Shrinking 5 rows to 2 puts output row 1 at 1 * 5 * 256 / 2 = 640,
        // which is row 2 with a fraction of 128.
        const int64_t fy = int64_t{i} * H * 256 / h;
        // The upper row stops at H - 2 so that a lower neighbour exists. A one-row source falls
        // back to row 0, and y1 then equals y0.
        const int32_t y0 = clampTo(fy / 256 < H - 2 ? fy / 256 : H - 2, 0, H - 1);
        // The fraction can reach 256 on the last row, when the cap holds y0 at H - 2; the blend
        // then takes the lower row alone. It cannot go beyond that because h is at most H.
        const int32_t ty = static_cast<int32_t>(fy - 256 * y0);
        const int32_t y1 = y0 + 1 < H ? y0 + 1 : y0;
        const uint8_t* r0 = at(src, 0, y0);
        const uint8_t* r1 = at(src, 0, y1);
        uint8_t* d = at(dst, 0, i);
        for (int32_t j = 0; j < w; ++j) {
            const int64_t fx = int64_t{j} * W * 256 / w;
            const int32_t x0 = clampTo(fx / 256 < W - 2 ? fx / 256 : W - 2, 0, W - 1);
            const int32_t tx = static_cast<int32_t>(fx - 256 * x0);
            const int32_t x1 = x0 + 1 < W ? x0 + 1 : x0;
            for (int b = 0; b < 3; ++b) {
                // The four weights add up to 256 * 256 = 65536, so the largest sum, 255 * 65536,
                // fits in 32 bits. The division truncates: halfway between 10 and 21 gives 15.
                const int32_t v = (256 - tx) * (256 - ty) * r0[3 * x0 + b] + tx * (256 - ty) * r0[3 * x1 + b] +
                                  (256 - tx) * ty * r1[3 * x0 + b] + tx * ty * r1[3 * x1 + b];
                d[3 * j + b] = static_cast<uint8_t>(v / 65536);
            }
        }
    }
    return 0;
}

long FM_ImgLocRect(void* mem, const FMImg* src, FRRect rect, FMImg* dst)
{
    if (!src || !dst)
        return kNull;
    const FRRect r{clampTo(rect.left, 0, src->width), clampTo(rect.top, 0, src->height),
                   clampTo(rect.right, 0, src->width), clampTo(rect.bottom, 0, src->height)};
    const int32_t rows = r.bottom > r.top ? r.bottom - r.top : 0;
    if (src->format == FM_FMT_BGR || src->format == FM_FMT_YUV) {
        // A rectangle that misses the frame ends up with 0 columns or rows. For these formats that
        // is not refused here; the empty size goes to FM_ImgCreate, whose code decides.
        const int32_t cols = r.right > r.left ? r.right - r.left : 0;
        const long code = FM_ImgCreate(mem, dst, src->format, cols, rows);
        if (code != 0)
            return code;
        for (int32_t y = 0; y < rows && cols > 0; ++y)
            std::memcpy(at(dst, 0, y), at(src, 0, r.top + y) + 3 * static_cast<ptrdiff_t>(r.left),
                        3 * static_cast<size_t>(cols));
        return 0;
    }
    if (src->format != FM_FMT_YUYV)
        return 0;
    // Both edges round down to even, so the copy moves whole pairs and luma keeps its own chroma.
    // Columns 3 to 8 become 2 to 8, 6 columns or 12 bytes per row; columns 2 to 3 leave nothing
    // and are refused.
    const int32_t left = r.left & ~1;
    const int32_t cols = (r.right & ~1) - left;
    if (cols < 2 || rows <= 0)
        return kBadValue;
    const long code = FM_ImgCreate(mem, dst, FM_FMT_YUYV, cols, rows);
    if (code != 0)
        return code;
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(at(dst, 0, y), at(src, 0, r.top + y) + 2 * static_cast<ptrdiff_t>(left),
                    4 * static_cast<size_t>(cols / 2));
    return 0;
}

long FM_ImgTrans(const FMImg* src, FMImg* dst)
{
    if (!src || !dst)
        return kNull;
    if (src->width != dst->width || src->height != dst->height)
        return kBadValue;
    if (src->format == dst->format)
        return FM_ImgCpy(src, dst);
    // Negative sizes become 0 before the change to unsigned, where -1 would turn into a huge loop
    // count.
    const uint32_t w = static_cast<uint32_t>(src->width > 0 ? src->width : 0);
    const uint32_t h = static_cast<uint32_t>(src->height > 0 ? src->height : 0);
    const uint32_t sp = static_cast<uint32_t>(src->pitch[0]), dp = static_cast<uint32_t>(dst->pitch[0]);
    const uint32_t sf = src->format, df = dst->format;
    if (sf == FM_FMT_BGR && df == FM_FMT_YUYV)
        FM_BGRIMG2YUYV(src->plane[0], sp, dst->plane[0], dp, w, h);
    else if (sf == FM_FMT_BGR && df == FM_FMT_YUV)
        FM_BGRIMG2YUV(src->plane[0], sp, dst->plane[0], dp, w, h);
    else if (sf == FM_FMT_YUV && df == FM_FMT_BGR)
        FM_YUVIMG2BGR(src->plane[0], sp, dst->plane[0], dp, w, h);
    else if (sf == FM_FMT_YUYV && df == FM_FMT_BGR)
        FM_YUYVIMG2BGR(src->plane[0], sp, dst->plane[0], dp, w, h);
    else if (sf == FM_FMT_YUYV && df == FM_FMT_YUV) {
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* s = at(src, 0, static_cast<int32_t>(y));
            uint8_t* d = at(dst, 0, static_cast<int32_t>(y));
            // Each 4-byte pair becomes two 3-byte pixels, and the pair's U and V are written to
            // both.
            for (uint32_t k = 0; k < w / 2; ++k, s += 4, d += 6) {
                const uint8_t y0 = s[0], u = s[1], y1 = s[2], v = s[3];
                d[0] = y0, d[1] = u, d[2] = v, d[3] = y1, d[4] = u, d[5] = v;
            }
        }
    } else if (sf == FM_FMT_YUV && df == FM_FMT_YUYV) {
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* s = at(src, 0, static_cast<int32_t>(y));
            uint8_t* d = at(dst, 0, static_cast<int32_t>(y));
            for (uint32_t k = 0; k < w / 2; ++k, s += 6, d += 4) {
                d[0] = s[0];
                // The two pixels' chroma is averaged with halves rounded up: 100 and 103 give 204
                // >> 1 = 102.
                d[1] = static_cast<uint8_t>((s[1] + s[4] + 1) >> 1);
                d[2] = s[3];
                d[3] = static_cast<uint8_t>((s[2] + s[5] + 1) >> 1);
            }
        }
    } else if (planarYuv(sf) && (df == FM_FMT_YUYV || (df == FM_FMT_YUV && (sf == FM_FMT_YUV420VU ||
                                                                             sf == FM_FMT_YUV420LP)))) {
        const bool is420 = sf == FM_FMT_YUV420VU || sf == FM_FMT_YUV420LP || sf == FM_FMT_YUV420Planar;
        const bool separate = sf == FM_FMT_YUV420Planar || sf == FM_FMT_YUV422Planar;
        // 4:2:0 frames drop an odd last row, as it has no chroma row of its own. With 5 rows there
        // are 2 chroma rows, and row 4 would ask for a third.
        const uint32_t rows = is420 ? (h & ~1u) : h;
        for (uint32_t y = 0; y < rows; ++y) {
            const int32_t cy = static_cast<int32_t>(is420 ? y / 2 : y);
            const uint8_t* ys = at(src, 0, static_cast<int32_t>(y));
            const uint8_t* c1 = at(src, 1, cy);
            const uint8_t* c2 = separate ? at(src, 2, cy) : nullptr;
            uint8_t* d = at(dst, 0, static_cast<int32_t>(y));
            for (uint32_t k = 0; k < w / 2; ++k) {
                uint8_t u, v;
                if (separate) {
                    u = c1[k], v = c2[k];
                } else if (sf == FM_FMT_YUV420VU) {
                    // This layout stores V before U, the reverse of the other interleaved ones.
                    v = c1[2 * k], u = c1[2 * k + 1];
                } else {
                    u = c1[2 * k], v = c1[2 * k + 1];
                }
                if (df == FM_FMT_YUYV) {
                    uint8_t* q = d + 4 * k;
                    q[0] = ys[2 * k], q[1] = u, q[2] = ys[2 * k + 1], q[3] = v;
                } else {
                    uint8_t* q = d + 6 * k;
                    q[0] = ys[2 * k], q[1] = u, q[2] = v, q[3] = ys[2 * k + 1], q[4] = u, q[5] = v;
                }
            }
        }
    }
    return 0;
}

// --- Further resizes ------------------------------------------------------------

long FM_ImgResize_Fmt16(const FMImg* src, FMImg* dst)
{
    if (!src || !dst)
        return kNull;
    if (src->format != FM_FMT_BGR || dst->format != FM_FMT_BGR)
        return kFormat;
    if (dst->width <= 0 || dst->height <= 0 || src->width <= 0 || src->height <= 0)
        return 0;
    if (src->width == dst->width && src->height == dst->height)
        return FM_ImgCpy(src, dst);
    // Q16 steps without rounding, so a sample falls on the pixel at or before its exact position:
    // 5 columns into 2 give a step of 2.5, and output column 1 reads source column 2.
    const int64_t sx = (int64_t{src->width} << 16) / dst->width;
    const int64_t sy = (int64_t{src->height} << 16) / dst->height;
    for (int32_t r = 0; r < dst->height; ++r) {
        const int32_t sr = clampTo((sy * r) >> 16, 0, src->height - 1);
        for (int32_t c = 0; c < dst->width; ++c)
            copyElement(src, dst, 0, sr, clampTo((sx * c) >> 16, 0, src->width - 1), r, c, 3);
    }
    return 0;
}

long FM_ImgResize_Fmt33(const FMImg* src, FMImg* dst)
{
    if (!src || !dst)
        return kNull;
    if (src->format != FM_FMT_YUYV || dst->format != FM_FMT_YUYV)
        return kFormat;
    if (dst->width <= 0 || dst->height <= 0 || src->width <= 0 || src->height <= 0)
        return 0;
    // Passes the last pixel as the exclusive edge, just as zoomYuyv does after sizing its output.
    // A source 1 pixel wide gives a step of 0, and every output column reads column 0.
    zoomPairs(src, 0, 0, src->width - 1, src->height - 1, dst);
    return 0;
}

namespace {

// Each plane of a planar frame into the destination's shape, element (r, k)
// taken from source element (row(r), col(k)) clamped to the plane.
template <typename RowMap, typename ColMap>
void resamplePlanes(const FMImg* src, FMImg* dst, RowMap row, ColMap col)
{
    // The maps receive an index, the plane's source count and its destination count, so one map
    // can serve luma and chroma. The plane count comes from the source alone, so both images must
    // have the same format, which the callers check.
    PlaneShape s[3], d[3];
    const int planes = planeShapes(src, s);
    planeShapes(dst, d);
    for (int p = 0; p < planes; ++p) {
        if (!src->plane[p] || !dst->plane[p] || s[p].elements <= 0 || s[p].rows <= 0)
            continue;
        for (int32_t r = 0; r < d[p].rows; ++r) {
            const int32_t sr = clampTo(row(r, s[p].rows, d[p].rows), 0, s[p].rows - 1);
            for (int32_t k = 0; k < d[p].elements; ++k)
                copyElement(src, dst, p, sr, clampTo(col(k, s[p].elements, d[p].elements), 0, s[p].elements - 1), r,
                            k, s[p].bytes);
        }
    }
}

} // namespace

long FM_ImgZoomOut_Simple(void*, const FMImg* src, FMImg* dst)
{
    if (!src || !dst)
        return kNull;
    if (src->format != dst->format)
        return kFormat;
    if (src->format == FM_FMT_BGR)
        return FM_ImgResize_Fmt16(src, dst);
    if (src->format == FM_FMT_YUYV)
        return FM_ImgResize_Fmt33(src, dst);
    if (!planarYuv(src->format))
        return 0;
    auto q8step = [](int32_t i, int32_t from, int32_t to) {
        // The step is truncated to Q8 before it is multiplied by i, so the error grows along the
        // row. From 100 elements to 30 the step is 853, and element 29 reads (24737 + 128) >> 8 =
        // 97.
        return to > 0 ? static_cast<int64_t>((int64_t{from} * 256 / to * i + 128) >> 8) : 0;
    };
    resamplePlanes(src, dst, q8step, q8step);
    return 0;
}

long FM_ImgZoomOut_SimpleIntegr(void* mem, const FMImg* src, FMImg* dst, int32_t xStep, int32_t yStep)
{
    if (!src || !dst)
        return kNull;
    if (src->format != dst->format || xStep <= 0 || yStep <= 0)
        return kBadValue;
    if (src->format == FM_FMT_BGR || src->format == FM_FMT_YUYV)
        return FM_ImgZoomOut_Simple(mem, src, dst);
    if (!planarYuv(src->format))
        return 0;
    // The last sample must lie inside the source, otherwise nothing is written: a 640-wide frame
    // with an xStep of 4 allows at most 160 columns. The products are 64-bit so that large steps
    // cannot wrap.
    if (int64_t{dst->width} * xStep > src->width || int64_t{dst->height} * yStep > src->height)
        return 0;
    resamplePlanes(src, dst, [yStep](int32_t r, int32_t, int32_t) { return int64_t{r} * yStep; },
                   [xStep](int32_t k, int32_t, int32_t) { return int64_t{k} * xStep; });
    return 0;
}

long FM_ImgDownSapling(void* mem, int32_t step, const FMImg* src, FMImg* dst)
{
    if (!src || !dst || !src->plane[0])
        return kNull;
    if (step <= 0)
        return kBadValue;
    // Pixels are read as 3 bytes from plane 0, so the source must be a BGR image. Rounding the
    // size down keeps the last sample, (count - 1) * step, inside the source.
    const long code = FM_ImgCreate(mem, dst, FM_FMT_BGR, src->width / step, src->height / step);
    if (code != 0)
        return code;
    for (int32_t r = 0; r < dst->height; ++r)
        for (int32_t c = 0; c < dst->width; ++c)
            copyElement(src, dst, 0, r * step, c * step, r, c, 3);
    return 0;
}

// --- Blocks ------------------------------------------------------------------------

long FM_BlockCreate(void*, FMBlock* block, FRRect rect)
{
    if (!block)
        return kNull;
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w < 0 || h < 0)
        return kBadValue;
    // Rows are padded to a multiple of 4 bytes: a width of 5 gets a pitch of 8.
    const int32_t pitch = ((w + 3) / 4) * 4;
    // The extra byte keeps an empty rectangle from asking for 0 bytes, where calloc may return
    // null and look like a lack of memory. The caller owns the buffer; a block still holding an
    // earlier one must be released first, since its pointer is overwritten.
    auto* data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(pitch) * h + 1, 1));
    if (!data)
        return kNoMemory;
    *block = {w, h, pitch, data, rect};
    return 0;
}

void FM_BlockRelease(void*, FMBlock* block)
{
    if (!block)
        return;
    // Freeing null does nothing, so with data cleared below a second release is harmless.
    std::free(block->data);
    block->data = nullptr;
    block->width = 0;
    block->pitch = 0;
}

long FM_UpdateBlock(FMImg* img, FMBlock* block, int32_t plane, int32_t direction)
{
    if (!img || !block)
        return kNull;
    if (plane < 0 || plane > 2)
        return kBadValue;
    if (img->format != FM_FMT_YUV420VU && img->format != FM_FMT_YUV420LP)
        return 0;
    const FRRect& r = block->rect;
    const int32_t planeW = plane == 0 ? img->width : img->width / 2;
    const int32_t planeH = plane == 0 ? img->height : img->height / 2;
    if (block->width != r.right - r.left || block->height != r.bottom - r.top || r.left < 0 || r.top < 0 ||
        r.right > planeW || r.bottom > planeH || !block->data)
        return kOutside;
    // Planes 1 and 2 both lie in the interleaved plane 1 and differ in their byte offset. For
    // plane 2 with left = 10 the row starts at byte 10 * 2 + 1 = 21.
    const int p = plane == 0 ? 0 : 1;
    const int32_t stride = plane == 0 ? 1 : 2;
    const int32_t offset = plane == 2 ? 1 : 0;
    for (int32_t y = 0; y < block->height; ++y) {
        uint8_t* row = at(img, p, r.top + y) + static_cast<ptrdiff_t>(r.left) * stride + offset;
        uint8_t* b = block->data + static_cast<ptrdiff_t>(y) * block->pitch;
        for (int32_t x = 0; x < block->width; ++x) {
            if (direction)
                b[x] = row[x * stride];
            else
                row[x * stride] = b[x];
        }
    }
    return 0;
}

long FM_BlockZoomOut_Simple(const FMBlock* src, FMBlock* dst)
{
    if (!src || !dst)
        return kNull;
    // The ratios are compared after integer division, so 100 x 60 to 30 x 20 passes with 3 and 3.
    // Enlarging both sides gives 0 and 0 and passes too.
    if (src->width <= 0 || src->height <= 0 || dst->width <= 0 || dst->height <= 0 || !src->data || !dst->data ||
        src->width / dst->width != src->height / dst->height)
        return kBadValue;
    const int64_t sx = int64_t{src->width} * 256 / dst->width;
    const int64_t sy = int64_t{src->height} * 256 / dst->height;
    for (int32_t r = 0; r < dst->height; ++r) {
        // Rounding to the nearest row can pass the end. Stretching 2 rows to 8 has a step of 64,
        // and row 7 lands at (448 + 128) >> 8 = 2, which the clamp brings back to 1.
        const int32_t sr = clampTo((sy * r + 128) >> 8, 0, src->height - 1);
        for (int32_t c = 0; c < dst->width; ++c)
            dst->data[static_cast<ptrdiff_t>(r) * dst->pitch + c] =
                src->data[static_cast<ptrdiff_t>(sr) * src->pitch + clampTo((sx * c + 128) >> 8, 0, src->width - 1)];
    }
    return 0;
}

/*
 * Converts images between BGR and luma, RGB565 and packed, semi-planar and planar YUV, one pixel,
 * pair, block or group at a time. The public functions are mostly thin: each fixes a byte layout
 * through template arguments or flags and hands over to a worker shared by its family, and the
 * colour arithmetic comes from the common YUV helpers. Columns and rows that do not fill a whole
 * pair, block or group are dropped, and their place in the destination is not written. Pointers
 * and pitches are used as given, so the caller has to size both buffers for the chosen layout.
 */
#include "face/matting/FMColorCvt.h"

#include "imaging/FRYuvQ15.h"
#include "imaging/PXVectorClones.h"

#include <cstddef>

namespace {

struct Yuv
{
    uint8_t y, u, v;
};

inline Yuv yuvOf(const uint8_t* bgr)
{
    // The helper takes red first while the pixel is stored blue first, hence the reversed indices.
    // It returns unrounded chroma terms, and FRYuvChroma turns each one into a byte.
    const FRYuvRaw t = FRRgbToYuvRaw(bgr[2], bgr[1], bgr[0]);
    return {static_cast<uint8_t>(t.y), FRYuvChroma(t.u), FRYuvChroma(t.v)};
}

inline uint8_t lumaOf(const uint8_t* bgr) { return static_cast<uint8_t>(FRRgbToYuvRaw(bgr[2], bgr[1], bgr[0]).y); }

// Halves round up: 10 and 11 give 11.
inline uint8_t average2(int a, int b) { return static_cast<uint8_t>((a + b + 1) >> 1); }

// Packed images have unsigned pitches and planes signed ones. Each overload widens the pitch
// before multiplying, so offsets past 32 bits stay exact and a negative plane pitch steps upwards
// in memory.
inline const uint8_t* rowAt(const uint8_t* p, uint32_t pitch, uint32_t y) { return p + static_cast<size_t>(pitch) * y; }
inline uint8_t* rowAt(uint8_t* p, uint32_t pitch, uint32_t y) { return p + static_cast<size_t>(pitch) * y; }
inline const uint8_t* rowAt(const uint8_t* p, int32_t pitch, uint32_t y) { return p + static_cast<ptrdiff_t>(pitch) * y; }
inline uint8_t* rowAt(uint8_t* p, int32_t pitch, uint32_t y) { return p + static_cast<ptrdiff_t>(pitch) * y; }

// Three bytes a pixel to three planes and back.
inline void splitBytes(const uint8_t* __restrict s, uint8_t* __restrict p0, uint8_t* __restrict p1,
                       uint8_t* __restrict p2, size_t n)
{
    // The restrict qualifiers promise that source and planes do not overlap, which lets the loop
    // be vectorised. Callers keep to it by passing local arrays as the planes.
    for (size_t i = 0; i < n; ++i) {
        p0[i] = s[3 * i];
        p1[i] = s[3 * i + 1];
        p2[i] = s[3 * i + 2];
    }
}

inline void joinBytes(uint8_t* __restrict d, const uint8_t* __restrict p0, const uint8_t* __restrict p1,
                      const uint8_t* __restrict p2, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        d[3 * i] = p0[i];
        d[3 * i + 1] = p1[i];
        d[3 * i + 2] = p2[i];
    }
}

// One row of three-byte pixels converted in chunks: the bytes are split into
// planes, the arithmetic runs over the planes and the results are
// interleaved again; each of the three loops takes many pixels a step. Byte
// shuffles need more than the x86-64 baseline, so the rows are built for the
// processors that have them too, and the loader picks the version the
// machine runs.

// Pairs in chunks: the pixels' samples over planes, then each pair's bytes.
template <int Y0, int U, int Y1, int V>
PX_VECTOR_CLONES void bgrToPairs(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width,
                              uint32_t height)
{
    constexpr size_t kChunk = 256;   // pixels
    // Y0, U, Y1 and V are the byte positions within the four-byte group, so one body serves each
    // packed order. An odd last column has no partner and is left out.
    const size_t pairs = width / 2;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = rowAt(src, srcPitch, y);
        uint8_t* d = rowAt(dst, dstPitch, y);
        for (size_t first = 0; first < pairs; first += kChunk / 2) {
            // 128 pairs make a full chunk and the last one takes the rest: a width of 300 gives
            // 150 pairs, handled as 128 and 22. The stack buffers therefore have a fixed size
            // whatever the width.
            const size_t m = pairs - first < kChunk / 2 ? pairs - first : kChunk / 2;
            uint8_t b[kChunk], g[kChunk], r[kChunk], luma[kChunk], cu[kChunk], cv[kChunk];
            splitBytes(s + 6 * first, b, g, r, 2 * m);
            for (size_t i = 0; i < 2 * m; ++i) {
                const FRYuvRaw c = FRRgbToYuvRaw(r[i], g[i], b[i]);
                luma[i] = static_cast<uint8_t>(c.y);
                cu[i] = FRYuvChroma(c.u);
                cv[i] = FRYuvChroma(c.v);
            }
            // A chunk is read whole from byte 6 * first on and written from byte 4 * first on, so
            // writing does not run ahead of reading within a row.
            uint8_t* q = d + 4 * first;
            for (size_t k = 0; k < m; ++k) {
                q[4 * k + Y0] = luma[2 * k];
                q[4 * k + Y1] = luma[2 * k + 1];
                // Here the two chroma values are rounded to bytes first and averaged afterwards.
                // FM_BGRIMG2Y8U4V4 adds the raw terms instead, so the two can differ slightly for
                // the same pixels.
                q[4 * k + U] = average2(cu[2 * k], cu[2 * k + 1]);
                q[4 * k + V] = average2(cv[2 * k], cv[2 * k + 1]);
            }
        }
    }
}

// Backwards, so that the destination may start at the source's first byte:
// each chunk of pairs, from the row's end, is read whole before its pixels
// are written, and lands at or beyond the bytes it came from.
template <int Y0, int U, int Y1, int V>
PX_VECTOR_CLONES void pairsToBgr(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width,
                              uint32_t height)
{
    constexpr size_t kChunk = 256;   // pixels
    const size_t pairs = width / 2;
    // Rows also run from the last to the first. When both images start at the same byte, the
    // destination pitch must not be smaller than the source pitch, or a row would overwrite source
    // rows above it that are still unread.
    for (uint32_t y = height; y-- > 0;) {
        const uint8_t* s = rowAt(src, srcPitch, y);
        uint8_t* d = rowAt(dst, dstPitch, y);
        for (size_t end = pairs; end > 0;) {
            const size_t m = end < kChunk / 2 ? end : kChunk / 2;
            // With 150 pairs the first chunk covers pairs 22 to 149 and the second 0 to 21, so the
            // short chunk is the one at the row's start.
            const size_t first = end - m;
            uint8_t luma[kChunk], cu[kChunk], cv[kChunk], b[kChunk], g[kChunk], r[kChunk];
            const uint8_t* p = s + 4 * first;
            for (size_t k = 0; k < m; ++k) {
                luma[2 * k] = p[4 * k + Y0];
                luma[2 * k + 1] = p[4 * k + Y1];
                // Both pixels of a pair get the same chroma; nothing is interpolated between
                // neighbouring pairs.
                cu[2 * k] = cu[2 * k + 1] = p[4 * k + U];
                cv[2 * k] = cv[2 * k + 1] = p[4 * k + V];
            }
            for (size_t i = 0; i < 2 * m; ++i) {
                uint8_t px[3];
                FRYuvToBgr(luma[i], cu[i], cv[i], px);
                b[i] = px[0];
                g[i] = px[1];
                r[i] = px[2];
            }
            joinBytes(d + 6 * first, b, g, r, 2 * m);
            end = first;
        }
    }
}

// BGR to a Y plane and chroma at (column step cx, row step cy); semi-planar
// when both chroma planes are one (interleaved at offsets uOff and vOff).
enum class Chroma { PairBytes, BlockTerms, BlockBytes, Full };

void bgrToPlanes(const uint8_t* src, uint32_t srcPitch, uint8_t* const* planes, const int32_t* pitches, uint32_t width,
                 uint32_t height, bool halfRows, Chroma mode, bool interleaved, bool vFirst)
{
    uint32_t w = width;
    uint32_t h = height;
    // Subsampled layouts take only whole units, so an odd last column or row is cut off here, and
    // an image one pixel wide may end up with nothing to do.
    if (mode != Chroma::Full)
        w &= ~1u;
    if (halfRows)
        h &= ~1u;
    if (w == 0 || h == 0)
        return;
    const uint32_t rowsPerUnit = halfRows ? 2 : 1;
    const uint32_t colsPerUnit = mode == Chroma::Full ? 1 : 2;
    for (uint32_t y = 0; y < h; y += rowsPerUnit) {
        const uint32_t cy = y / rowsPerUnit;
        uint8_t* uRow = rowAt(planes[1], pitches[1], cy);
        // In interleaved layouts both chroma values go into planes[1], and planes[2] is not read,
        // so callers may pass only two planes and pitches.
        uint8_t* vRow = interleaved ? uRow : rowAt(planes[2], pitches[2], cy);
        for (uint32_t x = 0; x < w; x += colsPerUnit) {
            // Both sums are kept for each unit, of raw terms and of rounded bytes, and the mode
            // picks one of them afterwards. Luma is written on the way, once for each pixel.
            int32_t termU = 0, termV = 0, byteU = 0, byteV = 0;
            for (uint32_t dy = 0; dy < rowsPerUnit; ++dy) {
                const uint8_t* s = rowAt(src, srcPitch, y + dy) + 3 * static_cast<size_t>(x);
                uint8_t* yRow = rowAt(planes[0], pitches[0], y + dy);
                for (uint32_t dx = 0; dx < colsPerUnit; ++dx, s += 3) {
                    const FRYuvRaw t = FRRgbToYuvRaw(s[2], s[1], s[0]);
                    yRow[x + dx] = static_cast<uint8_t>(t.y);
                    termU += t.u;
                    termV += t.v;
                    byteU += FRYuvChroma(t.u);
                    byteV += FRYuvChroma(t.v);
                }
            }
            uint8_t u, v;
            switch (mode) {
            case Chroma::PairBytes:
                // The added 1 is half the divisor, so halves round up; the 2 in the four-pixel
                // case does the same. Chroma bytes 100, 101, 101 and 101 sum to 403, and (403 + 2)
                // >> 2 = 101.
                u = static_cast<uint8_t>((byteU + 1) >> 1);
                v = static_cast<uint8_t>((byteV + 1) >> 1);
                break;
            case Chroma::BlockTerms:
                u = FRYuvBlockChroma(termU);
                v = FRYuvBlockChroma(termV);
                break;
            case Chroma::BlockBytes:
                u = static_cast<uint8_t>((byteU + 2) >> 2);
                v = static_cast<uint8_t>((byteV + 2) >> 2);
                break;
            default:
                // A unit is one pixel here, so the sum already is that pixel's byte.
                u = static_cast<uint8_t>(byteU);
                v = static_cast<uint8_t>(byteV);
                break;
            }
            // The chroma column counts units, not pixels. For x = 6 with two columns a unit, c =
            // 3, and an interleaved row takes the pair at bytes 6 and 7.
            const uint32_t c = x / colsPerUnit;
            if (interleaved) {
                uRow[2 * c + (vFirst ? 1 : 0)] = u;
                uRow[2 * c + (vFirst ? 0 : 1)] = v;
            } else {
                uRow[c] = u;
                vRow[c] = v;
            }
        }
    }
}

void planesToBgr(const uint8_t* const* planes, const int32_t* pitches, uint8_t* dst, uint32_t dstPitch, uint32_t width,
                 uint32_t height, bool halfRows, bool halfCols, bool interleaved, bool vFirst)
{
    // Trimmed like in bgrToPlanes, so a round trip through a subsampled layout covers the same
    // pixels both ways.
    const uint32_t w = halfCols ? (width & ~1u) : width;
    const uint32_t h = halfRows ? (height & ~1u) : height;
    if (w == 0 || h == 0)
        return;
    for (uint32_t y = 0; y < h; ++y) {
        // Each chroma sample is repeated over the pixels it stands for: with both halvings, pixels
        // (4, 2), (5, 2), (4, 3) and (5, 3) share the sample in column 2 of row 1.
        const uint32_t cy = halfRows ? y / 2 : y;
        const uint8_t* yRow = rowAt(planes[0], pitches[0], y);
        const uint8_t* uRow = rowAt(planes[1], pitches[1], cy);
        const uint8_t* vRow = interleaved ? uRow : rowAt(planes[2], pitches[2], cy);
        uint8_t* d = rowAt(dst, dstPitch, y);
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t c = halfCols ? x / 2 : x;
            int u, v;
            if (interleaved) {
                // vFirst only swaps the two byte positions within the pair; the luma path is the
                // same for both orders.
                u = uRow[2 * c + (vFirst ? 1 : 0)];
                v = uRow[2 * c + (vFirst ? 0 : 1)];
            } else {
                u = uRow[c];
                v = vRow[c];
            }
            FRYuvToBgr(yRow[x], u, v, d + 3 * static_cast<size_t>(x));
        }
    }
}

void swapRedBlue(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = rowAt(src, srcPitch, y);
        uint8_t* d = rowAt(dst, dstPitch, y);
        for (uint32_t x = 0; x < width; ++x, s += 3, d += 3) {
            // All three bytes are read before any is written, so source and destination may be the
            // same image. The swap undoes itself, which is why both directions share this
            // function.
            const uint8_t b = s[0], g = s[1], r = s[2];
            d[0] = r;
            d[1] = g;
            d[2] = b;
        }
    }
}

// To RGB565 from three bytes with red at offset redAt (0 or 2).
void toRgb565(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height,
              int redAt)
{
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = rowAt(src, srcPitch, y);
        uint8_t* d = rowAt(dst, dstPitch, y);
        for (uint32_t x = 0; x < width; ++x, s += 3, d += 2) {
            // Red and blue sit at the two ends of the pixel, so 2 - redAt is blue's offset in
            // either order.
            const uint32_t r = s[redAt], g = s[1], b = s[2 - redAt];
            // The low bits are cut off, not rounded. Red 255, green 128 and blue 8 give 31, 32 and
            // 1, packed as 0xFC01.
            const uint32_t word = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
            // Written low byte first by hand, so the result does not depend on the machine's byte
            // order; the example is stored as 01 FC.
            d[0] = static_cast<uint8_t>(word);
            d[1] = static_cast<uint8_t>(word >> 8);
        }
    }
}

} // namespace

uint32_t FM_RGB2YUV(uint32_t rgb, uint32_t* yuv)
{
    // Red is in bits 16 to 23 of the word, green in 8 to 15 and blue in 0 to 7; the top byte is
    // ignored. The result puts Y, U and V in the same three places with a zero top byte.
    const uint8_t bgr[3] = {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16)};
    const Yuv p = yuvOf(bgr);
    const uint32_t word = (uint32_t{p.y} << 16) | (uint32_t{p.u} << 8) | p.v;
    // The output pointer is optional, as the word is returned as well.
    if (yuv)
        *yuv = word;
    return word;
}

uint32_t FM_YUV2RGB(uint32_t yuv, uint32_t* rgb)
{
    uint8_t bgr[3];
    FRYuvToBgr((yuv >> 16) & 0xFF, (yuv >> 8) & 0xFF, yuv & 0xFF, bgr);
    const uint32_t word = (uint32_t{bgr[2]} << 16) | (uint32_t{bgr[1]} << 8) | bgr[0];
    if (rgb)
        *rgb = word;
    return word;
}

uint8_t FM_RGB2Y(int32_t r, int32_t g, int32_t b, uint8_t* y)
{
    // Each argument keeps only its low eight bits and is not clamped: 256 counts as 0 and -1 as
    // 255.
    const uint8_t bgr[3] = {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)};
    const uint8_t luma = lumaOf(bgr);
    if (y)
        *y = luma;
    return luma;
}

namespace {

// Pixels have three bytes on both sides, so one row function is enough and no columns are dropped.
// The restrict qualifiers require that the source and destination rows do not overlap.
PX_VECTOR_CLONES void bgrRowToYuv(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    constexpr size_t kChunk = 256;
    uint8_t b[kChunk], g[kChunk], r[kChunk], y[kChunk], u[kChunk], v[kChunk];
    for (size_t start = 0; start < n; start += kChunk) {
        const size_t m = n - start < kChunk ? n - start : kChunk;
        splitBytes(s + 3 * start, b, g, r, m);
        for (size_t i = 0; i < m; ++i) {
            const FRYuvRaw c = FRRgbToYuvRaw(r[i], g[i], b[i]);
            y[i] = static_cast<uint8_t>(c.y);
            u[i] = FRYuvChroma(c.u);
            v[i] = FRYuvChroma(c.v);
        }
        joinBytes(d + 3 * start, y, u, v, m);
    }
}

// The mirror of bgrRowToYuv, with the same chunking and the same ban on overlapping rows.
PX_VECTOR_CLONES void yuvRowToBgr(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
{
    constexpr size_t kChunk = 256;
    uint8_t y[kChunk], u[kChunk], v[kChunk], b[kChunk], g[kChunk], r[kChunk];
    for (size_t start = 0; start < n; start += kChunk) {
        const size_t m = n - start < kChunk ? n - start : kChunk;
        splitBytes(s + 3 * start, y, u, v, m);
        for (size_t i = 0; i < m; ++i) {
            uint8_t px[3];
            // The helper writes three adjacent bytes, so they go through a small buffer and are
            // then spread over the planes for joinBytes.
            FRYuvToBgr(y[i], u[i], v[i], px);
            b[i] = px[0];
            g[i] = px[1];
            r[i] = px[2];
        }
        joinBytes(d + 3 * start, b, g, r, m);
    }
}

} // namespace

void FM_BGRIMG2YUV(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y)
        bgrRowToYuv(rowAt(src, srcPitch, y), rowAt(dst, dstPitch, y), width);
}

void FM_YUVIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y)
        yuvRowToBgr(rowAt(src, srcPitch, y), rowAt(dst, dstPitch, y), width);
}

void FM_BGRIMG2YUYV(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    // The template order is Y0, U, Y1, V; each argument tells where that sample goes in the group,
    // not which sample comes next.
    bgrToPairs<0, 1, 2, 3>(src, srcPitch, dst, dstPitch, width, height);
}

void FM_YUYVIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    pairsToBgr<0, 1, 2, 3>(src, srcPitch, dst, dstPitch, width, height);
}

void FM_BGRIMG2UYVY(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    // U lands at byte 0, the first luma at 1, V at 2 and the second luma at 3.
    bgrToPairs<1, 0, 3, 2>(src, srcPitch, dst, dstPitch, width, height);
}

void FM_BGRIMG2Y1VY0U(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width,
                      uint32_t height)
{
    // The second pixel's luma comes first: the bytes are Y1, V, Y0, U.
    bgrToPairs<2, 3, 0, 1>(src, srcPitch, dst, dstPitch, width, height);
}

void FM_BGRIMG2YYUV(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    // Both lumas stand together in front: the bytes are Y0, Y1, U, V.
    bgrToPairs<0, 2, 1, 3>(src, srcPitch, dst, dstPitch, width, height);
}

void FM_UYVYIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    // The decoders use the same arguments as their encoders; change one and the other has to
    // follow, or chroma is read as luma.
    pairsToBgr<1, 0, 3, 2>(src, srcPitch, dst, dstPitch, width, height);
}

void FM_Y1VY0UIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width,
                      uint32_t height)
{
    pairsToBgr<2, 3, 0, 1>(src, srcPitch, dst, dstPitch, width, height);
}

void FM_YYUVIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    pairsToBgr<0, 2, 1, 3>(src, srcPitch, dst, dstPitch, width, height);
}

void FM_BGRIMG2Y(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = rowAt(src, srcPitch, y);
        uint8_t* d = rowAt(dst, dstPitch, y);
        for (uint32_t x = 0; x < width; ++x, s += 3)
            d[x] = lumaOf(s);
    }
}

void FM_BGRIMG2RGB565(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width,
                      uint32_t height)
{
    // Red is the third byte of a BGR pixel, so redAt is 2 here and 0 in the RGB variant.
    toRgb565(src, srcPitch, dst, dstPitch, width, height, 2);
}

void FM_RGBIMG2RGB565(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width,
                      uint32_t height)
{
    toRgb565(src, srcPitch, dst, dstPitch, width, height, 0);
}

void FM_RGB565IMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width,
                      uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = rowAt(src, srcPitch, y);
        uint8_t* d = rowAt(dst, dstPitch, y);
        for (uint32_t x = 0; x < width; ++x, s += 2, d += 3) {
            // Assembled from two bytes, low byte first, matching toRgb565 and needing no alignment
            // of the source.
            const uint32_t word = s[0] | (uint32_t{s[1]} << 8);
            // The missing low bits become zero, so full white 0xFFFF comes back as 248, 252, 248.
            // The output grows from two to three bytes a pixel while the walk goes forward, so
            // converting in place would overwrite pixels not yet read.
            d[0] = static_cast<uint8_t>((word & 0x1F) << 3);
            d[1] = static_cast<uint8_t>(((word >> 5) & 0x3F) << 2);
            d[2] = static_cast<uint8_t>((word >> 11) << 3);
        }
    }
}

void FM_BGRIMG2RGB(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    swapRedBlue(src, srcPitch, dst, dstPitch, width, height);
}

void FM_RGBIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    swapRedBlue(src, srcPitch, dst, dstPitch, width, height);
}

void FM_BGRIMG2Y8U4V4(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width,
                      uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = rowAt(src, srcPitch, y);
        uint8_t* d = rowAt(dst, dstPitch, y);
        // Eight pixels, 24 bytes, become a 16-byte group: eight lumas, four U, four V. Only full
        // groups are converted, so a width of 20 handles 16 pixels and leaves the last four.
        for (uint32_t g = 0; g < width / 8; ++g, s += 24, d += 16) {
            for (int pair = 0; pair < 4; ++pair) {
                const FRYuvRaw a = FRRgbToYuvRaw(s[6 * pair + 2], s[6 * pair + 1], s[6 * pair]);
                const FRYuvRaw b = FRRgbToYuvRaw(s[6 * pair + 5], s[6 * pair + 4], s[6 * pair + 3]);
                d[2 * pair] = static_cast<uint8_t>(a.y);
                d[2 * pair + 1] = static_cast<uint8_t>(b.y);
                // The raw terms of both pixels are added and rounded once. These writes land ahead
                // of the pairs still to be read, since the first pair already fills bytes 8 and
                // 12, so source and destination must be separate.
                d[8 + pair] = FRYuvPairChroma(a.u + b.u);
                d[12 + pair] = FRYuvPairChroma(a.v + b.v);
            }
        }
    }
}

void FM_Y8U4V4IMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width,
                      uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = rowAt(src, srcPitch, y);
        uint8_t* d = rowAt(dst, dstPitch, y);
        for (uint32_t g = 0; g < width / 8; ++g, s += 16, d += 24)
            for (int i = 0; i < 8; ++i)
                FRYuvToBgr(s[i], s[8 + i / 2], s[12 + i / 2], d + 3 * i);
    }
}

void FM_BGRIMG2YUV420LP(const uint8_t* src, uint32_t srcPitch, uint8_t* const* planes, const int32_t* pitches,
                        uint32_t width, uint32_t height)
{
    // The flags in order are halved rows, chroma mode, interleaving and V first. This gives one U,
    // V pair for each 2 x 2 block.
    bgrToPlanes(src, srcPitch, planes, pitches, width, height, true, Chroma::BlockTerms, true, false);
}

void FM_BGRIMG2YUV420VU(const uint8_t* src, uint32_t srcPitch, uint8_t* const* planes, const int32_t* pitches,
                        uint32_t width, uint32_t height)
{
    bgrToPlanes(src, srcPitch, planes, pitches, width, height, true, Chroma::BlockTerms, true, true);
}

void FM_BGRIMG2YUV422LP(const uint8_t* src, uint32_t srcPitch, uint8_t* const* planes, const int32_t* pitches,
                        uint32_t width, uint32_t height)
{
    // Rows are not halved, so the chroma plane has as many rows as the luma plane and each pair is
    // averaged from two pixels only.
    bgrToPlanes(src, srcPitch, planes, pitches, width, height, false, Chroma::PairBytes, true, false);
}

void FM_BGRIMG2YUV422Planar(const uint8_t* src, uint32_t srcPitch, uint8_t* const* planes, const int32_t* pitches,
                            uint32_t width, uint32_t height)
{
    bgrToPlanes(src, srcPitch, planes, pitches, width, height, false, Chroma::PairBytes, false, false);
}

void FM_BGRIMG2YUV444Planar(const uint8_t* src, uint32_t srcPitch, uint8_t* const* planes, const int32_t* pitches,
                            uint32_t width, uint32_t height)
{
    // Nothing is halved, so odd widths and heights are converted completely.
    bgrToPlanes(src, srcPitch, planes, pitches, width, height, false, Chroma::Full, false, false);
}

void FM_BGRIMG2YUV420Planar(const uint8_t* src, uint32_t srcPitch, uint8_t* const* planes, const int32_t* pitches,
                            uint32_t width, uint32_t height)
{
    // Unlike the two interleaved 4:2:0 writers this one averages rounded bytes, so its chroma can
    // differ slightly from theirs for the same image.
    bgrToPlanes(src, srcPitch, planes, pitches, width, height, true, Chroma::BlockBytes, false, false);
}

void FM_YUV420LPIMG2BGR(const uint8_t* const* planes, const int32_t* pitches, uint8_t* dst, uint32_t dstPitch,
                        uint32_t width, uint32_t height)
{
    // Here the flags are halved rows, halved columns, interleaving and V first; they have to
    // describe the layout the matching encoder wrote.
    planesToBgr(planes, pitches, dst, dstPitch, width, height, true, true, true, false);
}

void FM_YUV420VUIMG2BGR(const uint8_t* const* planes, const int32_t* pitches, uint8_t* dst, uint32_t dstPitch,
                        uint32_t width, uint32_t height)
{
    planesToBgr(planes, pitches, dst, dstPitch, width, height, true, true, true, true);
}

void FM_YUV422LPIMG2BGR(const uint8_t* const* planes, const int32_t* pitches, uint8_t* dst, uint32_t dstPitch,
                        uint32_t width, uint32_t height)
{
    planesToBgr(planes, pitches, dst, dstPitch, width, height, false, true, true, false);
}

void FM_YUV422PlanarIMG2BGR(const uint8_t* const* planes, const int32_t* pitches, uint8_t* dst, uint32_t dstPitch,
                            uint32_t width, uint32_t height)
{
    planesToBgr(planes, pitches, dst, dstPitch, width, height, false, true, false, false);
}

void FM_YUV444PlanarIMG2BGR(const uint8_t* const* planes, const int32_t* pitches, uint8_t* dst, uint32_t dstPitch,
                            uint32_t width, uint32_t height)
{
    planesToBgr(planes, pitches, dst, dstPitch, width, height, false, false, false, false);
}

void FM_YUV420PlanarIMG2BGR(const uint8_t* const* planes, const int32_t* pitches, uint8_t* dst, uint32_t dstPitch,
                            uint32_t width, uint32_t height)
{
    // The reader needs no counterpart to the chroma mode: however a sample was averaged, it is
    // repeated over its block in the same way.
    planesToBgr(planes, pitches, dst, dstPitch, width, height, true, true, false, false);
}

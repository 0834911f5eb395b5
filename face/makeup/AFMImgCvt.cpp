/*
 * Converts BGR images to and from packed, semi-planar and planar YUV layouts, and makes RGB-order,
 * grey and hue images. For the YUV conversions an exported function picks a layout type, whose
 * at() locates the samples, and when encoding 4:2:2 or 4:2:0 also a Mean. A shared loop then works
 * in chunks: row functions do the arithmetic in stack arrays, and at() gathers the samples before
 * it or scatters them after it. Nothing is allocated or reported back. Pixels of an incomplete
 * pair, group or block at the right or bottom edge are left unwritten in the destination.
 */
#include "face/makeup/AFMImgCvt.h"

#include "face/image/FRYuvQ15.h"
#include "face/makeup/AFMTables.h"
#include "imaging/PXVectorClones.h"

namespace {

// The pitch counts elements of T, which are bytes in every use here. The 64-bit product keeps
// large images from overflowing, and a negative pitch walks a bottom-up image.
template <typename T>
T* rowAt(T* base, int64_t pitch, int64_t y)
{
    return base + y * pitch;
}

// How shared chroma is reduced from the pixels of its group.
enum class Mean { Clamped, Q15 };

// --- Rows in chunks -------------------------------------------------------------

// The arithmetic runs over a chunk of a row at a time, in separate loops
// for the byte shuffles and for the sums, each of which the compiler turns
// into vector code; the machine's best version is picked at load time.

constexpr int64_t kChunk = 512;   // pixels, even

// The luma and the two chroma terms of n <= kChunk BGR pixels.
PX_VECTOR_CLONES
void termsOfRow(const uint8_t* __restrict s, int64_t n, int32_t* __restrict y, int32_t* __restrict tu,
                int32_t* __restrict tv)
{
    // The stack arrays hold exactly kChunk samples and n is not checked, so each caller has to
    // split its row first.
    uint8_t b[kChunk], g[kChunk], r[kChunk];
    for (int64_t i = 0; i < n; ++i) {
        b[i] = s[3 * i];
        g[i] = s[3 * i + 1];
        r[i] = s[3 * i + 2];
    }
    for (int64_t i = 0; i < n; ++i) {
        // The arguments go in as R, G, B although the bytes are stored B, G, R. The chroma terms
        // stay in 32 bits, so the caller can take a mean either before or after they become bytes.
        const FRYuvRaw c = FRRgbToYuvRaw(r[i], g[i], b[i]);
        y[i] = c.y;
        tu[i] = c.u;
        tv[i] = c.v;
    }
}

// The finished samples of n pixels.
PX_VECTOR_CLONES
void finishPixels(const int32_t* __restrict y, const int32_t* __restrict tu, const int32_t* __restrict tv, int64_t n,
                  uint8_t* __restrict yb, uint8_t* __restrict ub, uint8_t* __restrict vb)
{
    for (int64_t i = 0; i < n; ++i) {
        // The luma is narrowed by a plain cast with no clamp, so it must already lie in 0..255;
        // the chroma goes through FRYuvChroma, which turns the term into a byte.
        yb[i] = static_cast<uint8_t>(y[i]);
        ub[i] = FRYuvChroma(tu[i]);
        vb[i] = FRYuvChroma(tv[i]);
    }
}

// The finished luma of n pixels and the chroma of their n / 2 pairs (or, with
// a second row, 2 x 2 blocks), by either mean.
PX_VECTOR_CLONES
void finishPairs(const int32_t* __restrict y, const int32_t* __restrict tu, const int32_t* __restrict tv, int64_t n,
                 bool q15, uint8_t* __restrict yb, uint8_t* __restrict ub, uint8_t* __restrict vb)
{
    for (int64_t i = 0; i < n; ++i)
        yb[i] = static_cast<uint8_t>(y[i]);
    // The two means can differ in the last bit. This branch adds the raw terms and converts once,
    // while the other converts each pixel to a byte first and averages the bytes. A layout has to
    // keep its own mean for its output to stay the same.
    if (q15) {
        for (int64_t j = 0; j < n / 2; ++j) {
            ub[j] = FRYuvPairChroma(tu[2 * j] + tu[2 * j + 1]);
            vb[j] = FRYuvPairChroma(tv[2 * j] + tv[2 * j + 1]);
        }
    } else {
        for (int64_t j = 0; j < n / 2; ++j) {
            // The added 1 rounds halves up: chroma bytes 100 and 101 give (201 + 1) >> 1 = 101.
            ub[j] = static_cast<uint8_t>((FRYuvChroma(tu[2 * j]) + FRYuvChroma(tu[2 * j + 1]) + 1) >> 1);
            vb[j] = static_cast<uint8_t>((FRYuvChroma(tv[2 * j]) + FRYuvChroma(tv[2 * j + 1]) + 1) >> 1);
        }
    }
}

// Chroma only: the caller stores the luma of both rows itself. Block k takes terms 2k and 2k + 1
// of each row, so all four term arrays must hold 2 * blocks values.
PX_VECTOR_CLONES
void finishBlocks(const int32_t* __restrict tu0, const int32_t* __restrict tv0, const int32_t* __restrict tu1,
                  const int32_t* __restrict tv1, int64_t blocks, bool q15, uint8_t* __restrict ub, uint8_t* __restrict vb)
{
    if (q15) {
        for (int64_t k = 0; k < blocks; ++k) {
            ub[k] = FRYuvBlockChroma(tu0[2 * k] + tu0[2 * k + 1] + tu1[2 * k] + tu1[2 * k + 1]);
            vb[k] = FRYuvBlockChroma(tv0[2 * k] + tv0[2 * k + 1] + tv1[2 * k] + tv1[2 * k + 1]);
        }
    } else {
        for (int64_t k = 0; k < blocks; ++k) {
            // Four finished bytes are averaged with halves rounded up: 100, 100, 101 and 101 sum
            // to 402, and (402 + 2) >> 2 = 101.
            ub[k] = static_cast<uint8_t>((FRYuvChroma(tu0[2 * k]) + FRYuvChroma(tu0[2 * k + 1]) + FRYuvChroma(tu1[2 * k]) +
                                          FRYuvChroma(tu1[2 * k + 1]) + 2) >> 2);
            vb[k] = static_cast<uint8_t>((FRYuvChroma(tv0[2 * k]) + FRYuvChroma(tv0[2 * k + 1]) + FRYuvChroma(tv1[2 * k]) +
                                          FRYuvChroma(tv1[2 * k + 1]) + 2) >> 2);
        }
    }
}

// n <= kChunk pixels from their Y, U and V into B G R bytes.
PX_VECTOR_CLONES
void bgrOfRow(const uint8_t* __restrict y, const uint8_t* __restrict u, const uint8_t* __restrict v, int64_t n,
              uint8_t* __restrict d)
{
    // The pixels are computed into three separate arrays and interleaved afterwards. Since the
    // parameters are __restrict, d must not overlap y, u or v; callers that decode in place
    // therefore pass copies of the samples.
    uint8_t b[kChunk], g[kChunk], r[kChunk];
    for (int64_t i = 0; i < n; ++i) {
        uint8_t px[3];
        FRYuvToBgr(y[i], u[i], v[i], px);
        b[i] = px[0];
        g[i] = px[1];
        r[i] = px[2];
    }
    for (int64_t i = 0; i < n; ++i) {
        d[3 * i] = b[i];
        d[3 * i + 1] = g[i];
        d[3 * i + 2] = r[i];
    }
}

// --- One chroma sample a pixel ----------------------------------------------

// Where the samples of pixel x lie in a row.
struct Samples
{
    // The pointers are writable because encoders store through them; decoders use the same struct
    // but only read.
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
};

// A layout type has no state. It is a template argument that supplies at(), so the loops below are
// compiled once per layout with the address arithmetic inlined.
struct PackedYuv
{
    static Samples at(uint8_t* const* plane, const int64_t* pitch, int64_t row, int64_t x)
    {
        uint8_t* p = rowAt(plane[0], pitch[0], row) + 3 * x;
        return {p, p + 1, p + 2};
    }
};

// Each plane has its own pitch, but all three are indexed by the same row and x because chroma is
// at full resolution.
struct Planar444
{
    static Samples at(uint8_t* const* plane, const int64_t* pitch, int64_t row, int64_t x)
    {
        return {rowAt(plane[0], pitch[0], row) + x, rowAt(plane[1], pitch[1], row) + x, rowAt(plane[2], pitch[2], row) + x};
    }
};

// Handles any width, odd ones included, since no pixel shares its chroma with another.
template <class L>
void encodePixels(const uint8_t* src, int64_t srcPitch, uint8_t* const* plane, const int64_t* pitch, int64_t width,
                  int64_t height)
{
    int32_t y[kChunk], tu[kChunk], tv[kChunk];
    uint8_t yb[kChunk], ub[kChunk], vb[kChunk];
    for (int64_t row = 0; row < height; ++row) {
        const uint8_t* s = rowAt(src, srcPitch, row);
        for (int64_t x0 = 0; x0 < width; x0 += kChunk) {
            // The last chunk takes what is left: a width of 1300 runs as 512, 512 and 276 pixels.
            const int64_t n = width - x0 < kChunk ? width - x0 : kChunk;
            termsOfRow(s + 3 * x0, n, y, tu, tv);
            finishPixels(y, tu, tv, n, yb, ub, vb);
            for (int64_t i = 0; i < n; ++i) {
                const Samples d = L::at(plane, pitch, row, x0 + i);
                *d.y = yb[i];
                *d.u = ub[i];
                *d.v = vb[i];
            }
        }
    }
}

// Gathers a chunk into local arrays before writing it. With PackedYuv, where both sides use 3
// bytes a pixel, an image can thus be decoded into its own buffer at the same pitch.
template <class L>
void decodePixels(const uint8_t* const* plane, const int64_t* pitch, uint8_t* dst, int64_t dstPitch, int64_t width,
                  int64_t height)
{
    uint8_t y[kChunk], u[kChunk], v[kChunk];
    for (int64_t row = 0; row < height; ++row) {
        uint8_t* d = rowAt(dst, dstPitch, row);
        for (int64_t x0 = 0; x0 < width; x0 += kChunk) {
            const int64_t n = width - x0 < kChunk ? width - x0 : kChunk;
            for (int64_t i = 0; i < n; ++i) {
                const Samples s = L::at(const_cast<uint8_t* const*>(plane), pitch, row, x0 + i);
                y[i] = *s.y;
                u[i] = *s.u;
                v[i] = *s.v;
            }
            bgrOfRow(y, u, v, n, d + 3 * x0);
        }
    }
}

// --- Horizontal pairs ---------------------------------------------------------

// Where the samples of pair k of a row lie.
struct PairSamples
{
    // y0 is the left pixel of the pair and y1 the right one, whatever their order in memory; u and
    // v serve both.
    uint8_t* y0;
    uint8_t* y1;
    uint8_t* u;
    uint8_t* v;
};

// Packed pairs of 4 bytes, the samples at the given offsets.
template <int Y0, int Y1, int U, int V>
struct PackedPair
{
    // Decoding widens a pair from 4 to 6 bytes, so decodePairs has to run from the right for this
    // layout to work in place.
    static constexpr bool kBackward = true;
    // An odd width rounds down, so the last column is neither encoded nor decoded.
    static int64_t pairs(int64_t width) { return width / 2; }
    static PairSamples at(uint8_t* const* plane, const int64_t* pitch, int64_t row, int64_t k)
    {
        uint8_t* p = rowAt(plane[0], pitch[0], row) + 4 * k;
        return {p + Y0, p + Y1, p + U, p + V};
    }
};

// Groups of 8 pixels in 16 bytes: eight lumas, four U, four V.
struct Y8U4V4Pair
{
    // Decoded left to right, so a row longer than one chunk needs a separate destination: the 6
    // output bytes per pair would overrun pairs still unread.
    static constexpr bool kBackward = false;
    // Only whole groups count: a width of 20 gives 20 / 8 * 4 = 8 pairs, which leaves the last 4
    // pixels untouched.
    static int64_t pairs(int64_t width) { return width / 8 * 4; }
    static PairSamples at(uint8_t* const* plane, const int64_t* pitch, int64_t row, int64_t k)
    {
        // Pair 5 lies in group 1, which starts at byte 16, with j = 1: its lumas are bytes 18 and
        // 19, its U byte 25 and its V byte 29.
        uint8_t* p = rowAt(plane[0], pitch[0], row) + 16 * (k / 4);
        const int64_t j = k % 4;
        return {p + 2 * j, p + 2 * j + 1, p + 8 + j, p + 12 + j};
    }
};

struct SemiPlanarPair   // Y plane, interleaved U V plane
{
    static constexpr bool kBackward = false;
    static int64_t pairs(int64_t width) { return width / 2; }
    static PairSamples at(uint8_t* const* plane, const int64_t* pitch, int64_t row, int64_t k)
    {
        uint8_t* y = rowAt(plane[0], pitch[0], row) + 2 * k;
        // The chroma plane has a row for every luma row, and a U V couple takes as many bytes as
        // the two lumas it serves, so both planes use the offset 2 * k.
        uint8_t* c = rowAt(plane[1], pitch[1], row) + 2 * k;
        return {y, y + 1, c, c + 1};
    }
};

struct PlanarPair   // Y, U, V planes
{
    static constexpr bool kBackward = false;
    static int64_t pairs(int64_t width) { return width / 2; }
    static PairSamples at(uint8_t* const* plane, const int64_t* pitch, int64_t row, int64_t k)
    {
        uint8_t* y = rowAt(plane[0], pitch[0], row) + 2 * k;
        // Chroma is halved across but not down: the column is k, while the row is the luma row.
        return {y, y + 1, rowAt(plane[1], pitch[1], row) + k, rowAt(plane[2], pitch[2], row) + k};
    }
};

// The mean is a template argument, so the test on it is settled at compile time for each layout.
template <class L, Mean M>
void encodePairs(const uint8_t* src, int64_t srcPitch, uint8_t* const* plane, const int64_t* pitch, int64_t width,
                 int64_t height)
{
    const int64_t pairs = L::pairs(width);
    int32_t y[kChunk], tu[kChunk], tv[kChunk];
    uint8_t yb[kChunk], ub[kChunk / 2], vb[kChunk / 2];
    for (int64_t row = 0; row < height && pairs > 0; ++row) {
        const uint8_t* s = rowAt(src, srcPitch, row);
        for (int64_t k0 = 0; k0 < pairs; k0 += kChunk / 2) {
            // n counts pairs, at most 256, so the 2 * n pixels just fill the chunk arrays. A pair
            // spans 6 BGR bytes, hence the offset 6 * k0 below.
            const int64_t n = pairs - k0 < kChunk / 2 ? pairs - k0 : kChunk / 2;
            termsOfRow(s + 6 * k0, 2 * n, y, tu, tv);
            finishPairs(y, tu, tv, 2 * n, M == Mean::Q15, yb, ub, vb);
            for (int64_t j = 0; j < n; ++j) {
                const PairSamples d = L::at(plane, pitch, row, k0 + j);
                *d.y0 = yb[2 * j];
                *d.y1 = yb[2 * j + 1];
                *d.u = ub[j];
                *d.v = vb[j];
            }
        }
    }
}

template <class L>
void decodePairs(const uint8_t* const* plane, const int64_t* pitch, uint8_t* dst, int64_t dstPitch, int64_t width,
                 int64_t height)
{
    // The same count as in encodePairs, so both directions cover the same pixels and leave the
    // same right edge alone.
    const int64_t pairs = L::pairs(width);
    if (pairs <= 0 || height <= 0)
        return;
    uint8_t y[kChunk], u[kChunk], v[kChunk];
    // A chunk of pairs is read whole before its output is written.
    auto chunk = [&](int64_t row, int64_t k0, int64_t n) {
        for (int64_t j = 0; j < n; ++j) {
            const PairSamples s = L::at(const_cast<uint8_t* const*>(plane), pitch, row, k0 + j);
            y[2 * j] = *s.y0;
            y[2 * j + 1] = *s.y1;
            // Chroma is repeated, not interpolated: both pixels of the pair get the same U and V.
            u[2 * j] = u[2 * j + 1] = *s.u;
            v[2 * j] = v[2 * j + 1] = *s.v;
        }
        bgrOfRow(y, u, v, 2 * n, rowAt(dst, dstPitch, row) + 6 * k0);
    };
    constexpr int64_t kPairs = kChunk / 2;
    // The packed layouts go from the last chunk of the last row back, so
    // that an image can be decoded into its own buffer (same pitch): the
    // wider output of a chunk reaches only pairs already read.
    if (L::kBackward) {
        for (int64_t row = height - 1; row >= 0; --row)
            for (int64_t end = pairs; end > 0; end -= kPairs) {
                // The short chunk falls at the left end. With 600 pairs the chunks start at 344,
                // 88 and 0; the first writes from byte 6 * 344 = 2064, while the unread pairs end
                // before byte 4 * 344 = 1376.
                const int64_t n = end < kPairs ? end : kPairs;
                chunk(row, end - n, n);
            }
    } else {
        for (int64_t row = 0; row < height; ++row)
            for (int64_t k0 = 0; k0 < pairs; k0 += kPairs)
                chunk(row, k0, pairs - k0 < kPairs ? pairs - k0 : kPairs);
    }
}

// --- 2 x 2 blocks ---------------------------------------------------------------

// Where the chroma of block k of chroma row j lies.
struct BlockChroma
{
    // One U and one V serve four pixels, two in each of luma rows 2j and 2j + 1.
    uint8_t* u;
    uint8_t* v;
};

// U and V are 0 and 1 in either order, so one type covers both byte orders of the interleaved
// plane. The row passed in is the chroma row, not the luma row.
template <int U, int V>
struct SemiPlanarBlock   // interleaved chroma plane, U at byte U and V at byte V of each pair
{
    static BlockChroma at(uint8_t* const* plane, const int64_t* pitch, int64_t j, int64_t k)
    {
        uint8_t* c = rowAt(plane[1], pitch[1], j) + 2 * k;
        return {c + U, c + V};
    }
};

struct PlanarBlock
{
    static BlockChroma at(uint8_t* const* plane, const int64_t* pitch, int64_t j, int64_t k)
    {
        return {rowAt(plane[1], pitch[1], j) + k, rowAt(plane[2], pitch[2], j) + k};
    }
};

// Width and height both round down to even: a 5 x 5 image has its top left 4 x 4 pixels converted,
// and the last row and column get neither luma nor chroma.
template <class L, Mean M>
void encodeBlocks(const uint8_t* src, int64_t srcPitch, uint8_t* const* plane, const int64_t* pitch, int64_t width,
                  int64_t height)
{
    const int64_t blocks = width / 2;
    // Terms of both rows have to be held together because each chroma sample draws on the two.
    // These arrays take 12 KB of stack.
    int32_t y[2][kChunk], tu[2][kChunk], tv[2][kChunk];
    uint8_t ub[kChunk / 2], vb[kChunk / 2];
    for (int64_t j = 0; j < height / 2 && blocks > 0; ++j) {
        const uint8_t* s0 = rowAt(src, srcPitch, 2 * j);
        const uint8_t* s1 = rowAt(src, srcPitch, 2 * j + 1);
        uint8_t* y0 = rowAt(plane[0], pitch[0], 2 * j);
        uint8_t* y1 = rowAt(plane[0], pitch[0], 2 * j + 1);
        for (int64_t k0 = 0; k0 < blocks; k0 += kChunk / 2) {
            const int64_t n = blocks - k0 < kChunk / 2 ? blocks - k0 : kChunk / 2;
            termsOfRow(s0 + 6 * k0, 2 * n, y[0], tu[0], tv[0]);
            termsOfRow(s1 + 6 * k0, 2 * n, y[1], tu[1], tv[1]);
            for (int64_t i = 0; i < 2 * n; ++i) {
                // Luma is not averaged. It goes straight to its own row, narrowed without a clamp
                // as in finishPixels.
                y0[2 * k0 + i] = static_cast<uint8_t>(y[0][i]);
                y1[2 * k0 + i] = static_cast<uint8_t>(y[1][i]);
            }
            finishBlocks(tu[0], tv[0], tu[1], tv[1], n, M == Mean::Q15, ub, vb);
            for (int64_t k = 0; k < n; ++k) {
                const BlockChroma d = L::at(plane, pitch, j, k0 + k);
                *d.u = ub[k];
                *d.v = vb[k];
            }
        }
    }
}

// Unlike the pair decoder, this hands the source luma directly to bgrOfRow without copying it, so
// the destination must not overlap the Y plane.
template <class L>
void decodeBlocks(const uint8_t* const* plane, const int64_t* pitch, uint8_t* dst, int64_t dstPitch, int64_t width,
                  int64_t height)
{
    const int64_t blocks = width / 2;
    uint8_t u[kChunk], v[kChunk];
    for (int64_t j = 0; j < height / 2 && blocks > 0; ++j) {
        const uint8_t* y0 = rowAt(plane[0], pitch[0], 2 * j);
        const uint8_t* y1 = rowAt(plane[0], pitch[0], 2 * j + 1);
        uint8_t* d0 = rowAt(dst, dstPitch, 2 * j);
        uint8_t* d1 = rowAt(dst, dstPitch, 2 * j + 1);
        for (int64_t k0 = 0; k0 < blocks; k0 += kChunk / 2) {
            const int64_t n = blocks - k0 < kChunk / 2 ? blocks - k0 : kChunk / 2;
            for (int64_t k = 0; k < n; ++k) {
                const BlockChroma c = L::at(const_cast<uint8_t* const*>(plane), pitch, j, k0 + k);
                // The doubled chroma is prepared once and then used for both rows of the block.
                u[2 * k] = u[2 * k + 1] = *c.u;
                v[2 * k] = v[2 * k + 1] = *c.v;
            }
            bgrOfRow(y0 + 2 * k0, u, v, 2 * n, d0 + 6 * k0);
            bgrOfRow(y1 + 2 * k0, u, v, 2 * n, d1 + 6 * k0);
        }
    }
}

// A one-plane side as a plane array.
struct OnePlane
{
    // Lets one-buffer formats use the loops written for plane arrays. It holds a single entry, so
    // only layouts that read plane[0] alone may be used with it. The const_cast serves the
    // decoders, which do not write through the pointer.
    uint8_t* plane[1];
    int64_t pitch[1];
    OnePlane(const uint8_t* p, int64_t pt) : plane{const_cast<uint8_t*>(p)}, pitch{pt} {}
};

using UV420 = SemiPlanarBlock<0, 1>;
using VU420 = SemiPlanarBlock<1, 0>;
using UYVY = PackedPair<1, 3, 0, 2>;
using YUYV = PackedPair<0, 2, 1, 3>;
using Y1VY0U = PackedPair<2, 0, 3, 1>;
using YYUV = PackedPair<0, 1, 2, 3>;

// --- Hue images ---------------------------------------------------------------

// floor(256 G / R) for G < R by the reciprocal table, else 255.
inline uint8_t hueOf(int32_t y, int32_t u, int32_t v)
{
    uint8_t bgr[3];
    FRYuvToBgr(y, u, v, bgr);
    const uint32_t r = bgr[2], g = bgr[1];
    // This also catches r = 0, so the table is read only at indexes 1 to 255. The value 255 is
    // reserved for this case: the largest quotient below it, 256 * 254 / 255, rounds down to 254.
    if (g >= r)
        return 255;
    const uint32_t t = g_afmHueReciprocal[r];
    // The shift by 17 suits entries near 2^25 / r, and t / 512 makes up for a reciprocal rounded
    // down. With t = 5592405 for r = 6 and g = 3, the product 16777215 alone would shift to 127;
    // adding 10922 gives the exact 128.
    return static_cast<uint8_t>((t * g + t / 512) >> 17);
}

// Needs a separate destination: when Y1 is byte 0, the first hue written would land on the luma
// that the second one reads.
template <int Y0, int Y1, int U, int V>
void pairsToHue(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    // The hue image has one byte per pixel, but an odd last column is left unwritten because its
    // pair is incomplete.
    const int64_t pairs = width / 2;
    for (int64_t row = 0; row < height; ++row) {
        // The 32-bit pitch is widened before rowAt multiplies it, so the row offset cannot
        // overflow 32 bits.
        const uint8_t* s = rowAt(src, int64_t{srcPitch}, row);
        uint8_t* d = rowAt(dst, int64_t{dstPitch}, row);
        for (int64_t k = 0; k < pairs; ++k) {
            const uint8_t* p = s + 4 * k;
            d[2 * k] = hueOf(p[Y0], p[U], p[V]);
            d[2 * k + 1] = hueOf(p[Y1], p[U], p[V]);
        }
    }
}

} // namespace

void afmBGRIMG2YUV(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height)
{
    OnePlane d(dst, dstPitch);
    encodePixels<PackedYuv>(src, srcPitch, d.plane, d.pitch, width, height);
}

void afmYUVIMG2BGR(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height)
{
    OnePlane s(src, srcPitch);
    decodePixels<PackedYuv>(s.plane, s.pitch, dst, dstPitch, width, height);
}

// Defines the encoder and decoder of a one-buffer format together, so both share one layout. The
// mean matters to the encoder only, as decoding just repeats the stored chroma.
#define AFM_PACKED_PAIR(NAME, LAYOUT, MEAN)                                                                        \
    void afmBGRIMG2##NAME(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width,     \
                          int64_t height)                                                                           \
    {                                                                                                               \
        OnePlane d(dst, dstPitch);                                                                                  \
        encodePairs<LAYOUT, MEAN>(src, srcPitch, d.plane, d.pitch, width, height);                                  \
    }                                                                                                               \
    void afm##NAME##IMG2BGR(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width,   \
                            int64_t height)                                                                         \
    {                                                                                                               \
        OnePlane s(src, srcPitch);                                                                                  \
        decodePairs<LAYOUT>(s.plane, s.pitch, dst, dstPitch, width, height);                                        \
    }

// The four 4-byte formats average finished chroma bytes, while the 16-byte group format averages
// the raw terms.
AFM_PACKED_PAIR(UYVY, UYVY, Mean::Clamped)
AFM_PACKED_PAIR(YUYV, YUYV, Mean::Clamped)
AFM_PACKED_PAIR(Y1VY0U, Y1VY0U, Mean::Clamped)
AFM_PACKED_PAIR(YYUV, YYUV, Mean::Clamped)
AFM_PACKED_PAIR(Y8U4V4, Y8U4V4Pair, Mean::Q15)

#define AFM_PLANES(NAME, ENCODE, DECODE)                                                                           \
    void afmBGRIMG2##NAME(const uint8_t* src, int64_t srcPitch, uint8_t* const* dst, const int64_t* dstPitch,      \
                          int64_t width, int64_t height)                                                            \
    {                                                                                                               \
        ENCODE(src, srcPitch, dst, dstPitch, width, height);                                                        \
    }                                                                                                               \
    void afm##NAME##IMG2BGR(const uint8_t* const* src, const int64_t* srcPitch, uint8_t* dst, int64_t dstPitch,    \
                            int64_t width, int64_t height)                                                          \
    {                                                                                                               \
        DECODE(src, srcPitch, dst, dstPitch, width, height);                                                        \
    }

AFM_PLANES(YUV420LP, (encodeBlocks<UV420, Mean::Q15>), decodeBlocks<UV420>)
AFM_PLANES(YUV420VU, (encodeBlocks<VU420, Mean::Q15>), decodeBlocks<VU420>)
AFM_PLANES(YUV420Planar, (encodeBlocks<PlanarBlock, Mean::Clamped>), decodeBlocks<PlanarBlock>)
AFM_PLANES(YUV422LP, (encodePairs<SemiPlanarPair, Mean::Q15>), decodePairs<SemiPlanarPair>)
AFM_PLANES(YUV422Planar, (encodePairs<PlanarPair, Mean::Clamped>), decodePairs<PlanarPair>)
AFM_PLANES(YUV444Planar, encodePixels<Planar444>, decodePixels<Planar444>)

void afmBGRIMG2RGB(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height)
{
    for (int64_t row = 0; row < height; ++row) {
        const uint8_t* s = rowAt(src, srcPitch, row);
        uint8_t* d = rowAt(dst, dstPitch, row);
        for (int64_t x = 0; x < width; ++x) {
            // All three bytes are read before any is written, so source and destination may be the
            // same image at the same pitch.
            const uint8_t a = s[3 * x], b = s[3 * x + 1], c = s[3 * x + 2];
            d[3 * x] = c;
            d[3 * x + 1] = b;
            d[3 * x + 2] = a;
        }
    }
}

// Swapping the first and third byte undoes itself, so the same routine serves both directions.
void afmRGBIMG2BGR(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height)
{
    afmBGRIMG2RGB(src, srcPitch, dst, dstPitch, width, height);
}

// FRLumaQ15 takes the bytes in stored order, B, G, R, unlike the R, G, B order used in termsOfRow.
// There is no chroma to share, so every column is written, odd widths included.
void afmBGRIMG2Y(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height)
{
    for (int64_t row = 0; row < height; ++row) {
        const uint8_t* s = rowAt(src, srcPitch, row);
        uint8_t* d = rowAt(dst, dstPitch, row);
        for (int64_t x = 0; x < width; ++x)
            d[x] = static_cast<uint8_t>(FRLumaQ15(s[3 * x], s[3 * x + 1], s[3 * x + 2]));
    }
}

// The template arguments are the byte offsets of Y0, Y1, U and V within each 4-byte pair.
void afmYUYVIMG2Hue(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height)
{
    pairsToHue<0, 2, 1, 3>(src, srcPitch, dst, dstPitch, width, height);
}

// The right pixel's luma comes first in memory, so the offsets 2 and 0 put the hues back in left
// to right order.
void afmY1VY0UIMG2Hue(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height)
{
    pairsToHue<2, 0, 3, 1>(src, srcPitch, dst, dstPitch, width, height);
}

// Each pixel carries its own U and V here, so odd widths are covered in full, unlike in the two
// packed pair versions.
void afmYUVIMG2Hue(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    for (int64_t row = 0; row < height; ++row) {
        const uint8_t* s = rowAt(src, int64_t{srcPitch}, row);
        uint8_t* d = rowAt(dst, int64_t{dstPitch}, row);
        for (int64_t x = 0; x < width; ++x)
            d[x] = hueOf(s[3 * x], s[3 * x + 1], s[3 * x + 2]);
    }
}

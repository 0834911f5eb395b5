#include "face/makeup/AFMImgCvt.h"

#include "face/image/FRYuvQ15.h"
#include "face/makeup/AFMTables.h"

namespace {

inline FRYuvRaw rawOfBgr(const uint8_t* p) { return FRRgbToYuvRaw(p[2], p[1], p[0]); }

template <typename T>
T* rowAt(T* base, int64_t pitch, int64_t y)
{
    return base + y * pitch;
}

// How shared chroma is reduced from the pixels of its group.
enum class Mean { Clamped, Q15 };

template <Mean M>
inline void reducePair(const FRYuvRaw& a, const FRYuvRaw& b, uint8_t* u, uint8_t* v)
{
    if (M == Mean::Clamped) {
        *u = static_cast<uint8_t>((FRYuvChroma(a.u) + FRYuvChroma(b.u) + 1) >> 1);
        *v = static_cast<uint8_t>((FRYuvChroma(a.v) + FRYuvChroma(b.v) + 1) >> 1);
    } else {
        *u = FRYuvPairChroma(a.u + b.u);
        *v = FRYuvPairChroma(a.v + b.v);
    }
}

template <Mean M>
inline void reduceBlock(const FRYuvRaw* c, uint8_t* u, uint8_t* v)
{
    if (M == Mean::Clamped) {
        *u = static_cast<uint8_t>((FRYuvChroma(c[0].u) + FRYuvChroma(c[1].u) + FRYuvChroma(c[2].u) + FRYuvChroma(c[3].u) + 2) >> 2);
        *v = static_cast<uint8_t>((FRYuvChroma(c[0].v) + FRYuvChroma(c[1].v) + FRYuvChroma(c[2].v) + FRYuvChroma(c[3].v) + 2) >> 2);
    } else {
        *u = FRYuvBlockChroma(c[0].u + c[1].u + c[2].u + c[3].u);
        *v = FRYuvBlockChroma(c[0].v + c[1].v + c[2].v + c[3].v);
    }
}

// --- One chroma sample a pixel ----------------------------------------------

// Where the samples of pixel x lie in a row.
struct Samples
{
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
};

struct PackedYuv
{
    static Samples at(uint8_t* const* plane, const int64_t* pitch, int64_t row, int64_t x)
    {
        uint8_t* p = rowAt(plane[0], pitch[0], row) + 3 * x;
        return {p, p + 1, p + 2};
    }
};

struct Planar444
{
    static Samples at(uint8_t* const* plane, const int64_t* pitch, int64_t row, int64_t x)
    {
        return {rowAt(plane[0], pitch[0], row) + x, rowAt(plane[1], pitch[1], row) + x, rowAt(plane[2], pitch[2], row) + x};
    }
};

template <class L>
void encodePixels(const uint8_t* src, int64_t srcPitch, uint8_t* const* plane, const int64_t* pitch, int64_t width,
                  int64_t height)
{
    for (int64_t row = 0; row < height; ++row) {
        const uint8_t* s = rowAt(src, srcPitch, row);
        for (int64_t x = 0; x < width; ++x) {
            const FRYuvRaw c = rawOfBgr(s + 3 * x);
            const Samples d = L::at(plane, pitch, row, x);
            *d.y = static_cast<uint8_t>(c.y);
            *d.u = FRYuvChroma(c.u);
            *d.v = FRYuvChroma(c.v);
        }
    }
}

template <class L>
void decodePixels(const uint8_t* const* plane, const int64_t* pitch, uint8_t* dst, int64_t dstPitch, int64_t width,
                  int64_t height)
{
    for (int64_t row = 0; row < height; ++row) {
        uint8_t* d = rowAt(dst, dstPitch, row);
        for (int64_t x = 0; x < width; ++x) {
            const Samples s = L::at(const_cast<uint8_t* const*>(plane), pitch, row, x);
            FRYuvToBgr(*s.y, *s.u, *s.v, d + 3 * x);
        }
    }
}

// --- Horizontal pairs ---------------------------------------------------------

// Where the samples of pair k of a row lie.
struct PairSamples
{
    uint8_t* y0;
    uint8_t* y1;
    uint8_t* u;
    uint8_t* v;
};

// Packed pairs of 4 bytes, the samples at the given offsets.
template <int Y0, int Y1, int U, int V>
struct PackedPair
{
    static constexpr bool kBackward = true;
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
    static constexpr bool kBackward = false;
    static int64_t pairs(int64_t width) { return width / 8 * 4; }
    static PairSamples at(uint8_t* const* plane, const int64_t* pitch, int64_t row, int64_t k)
    {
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
        return {y, y + 1, rowAt(plane[1], pitch[1], row) + k, rowAt(plane[2], pitch[2], row) + k};
    }
};

template <class L, Mean M>
void encodePairs(const uint8_t* src, int64_t srcPitch, uint8_t* const* plane, const int64_t* pitch, int64_t width,
                 int64_t height)
{
    const int64_t pairs = L::pairs(width);
    for (int64_t row = 0; row < height && pairs > 0; ++row) {
        const uint8_t* s = rowAt(src, srcPitch, row);
        for (int64_t k = 0; k < pairs; ++k) {
            const FRYuvRaw a = rawOfBgr(s + 6 * k), b = rawOfBgr(s + 6 * k + 3);
            const PairSamples d = L::at(plane, pitch, row, k);
            *d.y0 = static_cast<uint8_t>(a.y);
            *d.y1 = static_cast<uint8_t>(b.y);
            reducePair<M>(a, b, d.u, d.v);
        }
    }
}

template <class L>
void decodePairs(const uint8_t* const* plane, const int64_t* pitch, uint8_t* dst, int64_t dstPitch, int64_t width,
                 int64_t height)
{
    const int64_t pairs = L::pairs(width);
    if (pairs <= 0 || height <= 0)
        return;
    auto pair = [&](int64_t row, int64_t k) {
        // All four samples are read before the pair's six bytes are written.
        const PairSamples s = L::at(const_cast<uint8_t* const*>(plane), pitch, row, k);
        const int32_t y0 = *s.y0, y1 = *s.y1, u = *s.u, v = *s.v;
        uint8_t* d = rowAt(dst, dstPitch, row) + 6 * k;
        FRYuvToBgr(y0, u, v, d);
        FRYuvToBgr(y1, u, v, d + 3);
    };
    // The packed layouts go from the last pair of the last row back, so
    // that an image can be decoded into its own buffer (same pitch): every
    // pair is read before the wider output reaches it.
    if (L::kBackward) {
        for (int64_t row = height - 1; row >= 0; --row)
            for (int64_t k = pairs - 1; k >= 0; --k)
                pair(row, k);
    } else {
        for (int64_t row = 0; row < height; ++row)
            for (int64_t k = 0; k < pairs; ++k)
                pair(row, k);
    }
}

// --- 2 x 2 blocks ---------------------------------------------------------------

// Where the chroma of block k of chroma row j lies.
struct BlockChroma
{
    uint8_t* u;
    uint8_t* v;
};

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

template <class L, Mean M>
void encodeBlocks(const uint8_t* src, int64_t srcPitch, uint8_t* const* plane, const int64_t* pitch, int64_t width,
                  int64_t height)
{
    const int64_t blocks = width / 2;
    for (int64_t j = 0; j < height / 2 && blocks > 0; ++j) {
        const uint8_t* s0 = rowAt(src, srcPitch, 2 * j);
        const uint8_t* s1 = rowAt(src, srcPitch, 2 * j + 1);
        uint8_t* y0 = rowAt(plane[0], pitch[0], 2 * j);
        uint8_t* y1 = rowAt(plane[0], pitch[0], 2 * j + 1);
        for (int64_t k = 0; k < blocks; ++k) {
            const FRYuvRaw c[4] = {rawOfBgr(s0 + 6 * k), rawOfBgr(s0 + 6 * k + 3), rawOfBgr(s1 + 6 * k),
                                   rawOfBgr(s1 + 6 * k + 3)};
            y0[2 * k] = static_cast<uint8_t>(c[0].y);
            y0[2 * k + 1] = static_cast<uint8_t>(c[1].y);
            y1[2 * k] = static_cast<uint8_t>(c[2].y);
            y1[2 * k + 1] = static_cast<uint8_t>(c[3].y);
            const BlockChroma d = L::at(plane, pitch, j, k);
            reduceBlock<M>(c, d.u, d.v);
        }
    }
}

template <class L>
void decodeBlocks(const uint8_t* const* plane, const int64_t* pitch, uint8_t* dst, int64_t dstPitch, int64_t width,
                  int64_t height)
{
    const int64_t blocks = width / 2;
    for (int64_t j = 0; j < height / 2 && blocks > 0; ++j) {
        const uint8_t* y0 = rowAt(plane[0], pitch[0], 2 * j);
        const uint8_t* y1 = rowAt(plane[0], pitch[0], 2 * j + 1);
        uint8_t* d0 = rowAt(dst, dstPitch, 2 * j);
        uint8_t* d1 = rowAt(dst, dstPitch, 2 * j + 1);
        for (int64_t k = 0; k < blocks; ++k) {
            const BlockChroma c = L::at(const_cast<uint8_t* const*>(plane), pitch, j, k);
            const int32_t u = *c.u, v = *c.v;
            FRYuvToBgr(y0[2 * k], u, v, d0 + 6 * k);
            FRYuvToBgr(y0[2 * k + 1], u, v, d0 + 6 * k + 3);
            FRYuvToBgr(y1[2 * k], u, v, d1 + 6 * k);
            FRYuvToBgr(y1[2 * k + 1], u, v, d1 + 6 * k + 3);
        }
    }
}

// A one-plane side as a plane array.
struct OnePlane
{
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
    if (g >= r)
        return 255;
    const uint32_t t = g_afmHueReciprocal[r];
    return static_cast<uint8_t>((t * g + t / 512) >> 17);
}

template <int Y0, int Y1, int U, int V>
void pairsToHue(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    const int64_t pairs = width / 2;
    for (int64_t row = 0; row < height; ++row) {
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
            const uint8_t a = s[3 * x], b = s[3 * x + 1], c = s[3 * x + 2];
            d[3 * x] = c;
            d[3 * x + 1] = b;
            d[3 * x + 2] = a;
        }
    }
}

void afmRGBIMG2BGR(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height)
{
    afmBGRIMG2RGB(src, srcPitch, dst, dstPitch, width, height);
}

void afmBGRIMG2Y(const uint8_t* src, int64_t srcPitch, uint8_t* dst, int64_t dstPitch, int64_t width, int64_t height)
{
    for (int64_t row = 0; row < height; ++row) {
        const uint8_t* s = rowAt(src, srcPitch, row);
        uint8_t* d = rowAt(dst, dstPitch, row);
        for (int64_t x = 0; x < width; ++x)
            d[x] = static_cast<uint8_t>(FRLumaQ15(s[3 * x], s[3 * x + 1], s[3 * x + 2]));
    }
}

void afmYUYVIMG2Hue(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height)
{
    pairsToHue<0, 2, 1, 3>(src, srcPitch, dst, dstPitch, width, height);
}

void afmY1VY0UIMG2Hue(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height)
{
    pairsToHue<2, 0, 3, 1>(src, srcPitch, dst, dstPitch, width, height);
}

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

#include "face/image/FRImgFmt.h"
#include "face/image/FRYuvQ15.h"
#include "imaging/PXVectorClones.h"

namespace {

// The finished samples of one BGR pixel.
struct Yuv
{
    uint8_t y, u, v;
};

inline Yuv bgrToYuv(const uint8_t* p)
{
    const FRYuvRaw c = FRRgbToYuvRaw(p[2], p[1], p[0]);
    return {static_cast<uint8_t>(c.y), FRYuvChroma(c.u), FRYuvChroma(c.v)};
}

template <typename T>
T* rowAt(T* base, uint32_t pitch, uint32_t y)
{
    return base + static_cast<size_t>(y) * pitch;
}

// Pixel layouts: f(source pixel, destination pixel) for every pixel.
template <int SrcStep, int DstStep, typename F>
void eachPixel(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width,
               uint32_t height, F f)
{
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = rowAt(src, srcPitch, y);
        uint8_t* d = rowAt(dst, dstPitch, y);
        for (uint32_t x = 0; x < width; ++x)
            f(s + SrcStep * x, d + DstStep * x);
    }
}

inline void storeRgb565(uint8_t* d, uint32_t r, uint32_t g, uint32_t b)
{
    const uint32_t word = (r & 0xF8u) << 8 | (g & 0xFCu) << 3 | b >> 3;
    d[0] = static_cast<uint8_t>(word);
    d[1] = static_cast<uint8_t>(word >> 8);
}

// Where the samples of one 4:2:2 pair lie: the luma at YStep bytes a pair
// from the luma row (Y0 and Y1 bytes in), U and V at CStep bytes a pair
// from their own row starts.
struct PairRows
{
    uint8_t* luma;
    uint8_t* u;
    uint8_t* v;
};

template <int YStep, int Y0, int Y1, int CStep>
void bgrToPairs(const uint8_t* src, uint32_t srcPitch, uint32_t width, uint32_t height,
                PairRows (*rows)(uint8_t* const*, const int32_t*, uint32_t), uint8_t* const* dst,
                const int32_t* dstPitch)
{
    const uint32_t pairs = width / 2;
    for (uint32_t y = 0; y < height && pairs; ++y) {
        const uint8_t* s = rowAt(src, srcPitch, y);
        const PairRows d = rows(dst, dstPitch, y);
        for (uint32_t k = 0; k < pairs; ++k) {
            const Yuv a = bgrToYuv(s + 6 * k);
            const Yuv b = bgrToYuv(s + 6 * k + 3);
            d.luma[YStep * k + Y0] = a.y;
            d.luma[YStep * k + Y1] = b.y;
            d.u[CStep * k] = static_cast<uint8_t>((a.u + b.u + 1) >> 1);
            d.v[CStep * k] = static_cast<uint8_t>((a.v + b.v + 1) >> 1);
        }
    }
}

template <int YStep, int Y0, int Y1, int CStep>
void pairsToBgr(const uint8_t* const* src, const int32_t* srcPitch, uint32_t width, uint32_t height,
                PairRows (*rows)(uint8_t* const*, const int32_t*, uint32_t), uint8_t* dst, uint32_t dstPitch,
                bool backward)
{
    const uint32_t pairs = width / 2;
    if (!pairs)
        return;
    auto pair = [&](const PairRows& s, uint8_t* d, uint32_t k) {
        const int32_t u = s.u[CStep * k], v = s.v[CStep * k];
        FRYuvToBgr(s.luma[YStep * k + Y0], u, v, d + 6 * k);
        FRYuvToBgr(s.luma[YStep * k + Y1], u, v, d + 6 * k + 3);
    };
    // The packed layouts go from the last pair of the last row back, so
    // that a buffer can grow into itself; the result is the same.
    for (uint32_t i = 0; i < height; ++i) {
        const uint32_t y = backward ? height - 1 - i : i;
        const PairRows s = rows(const_cast<uint8_t* const*>(src), srcPitch, y);
        uint8_t* d = rowAt(dst, dstPitch, y);
        if (backward)
            for (uint32_t k = pairs; k-- > 0;)
                pair(s, d, k);
        else
            for (uint32_t k = 0; k < pairs; ++k)
                pair(s, d, k);
    }
}

// Row finders of the pair layouts. A packed side is passed as a one-entry
// plane array whose pitch is its pitch.
template <int U, int V>
PairRows packedRows(uint8_t* const* plane, const int32_t* pitch, uint32_t y)
{
    uint8_t* r = plane[0] + static_cast<size_t>(y) * static_cast<uint32_t>(pitch[0]);
    return {r, r + U, r + V};
}

PairRows semiPlanarRows(uint8_t* const* plane, const int32_t* pitch, uint32_t y)
{
    uint8_t* c = plane[1] + static_cast<ptrdiff_t>(y) * pitch[1];
    return {plane[0] + static_cast<ptrdiff_t>(y) * pitch[0], c, c + 1};
}

PairRows planarRows(uint8_t* const* plane, const int32_t* pitch, uint32_t y)
{
    return {plane[0] + static_cast<ptrdiff_t>(y) * pitch[0], plane[1] + static_cast<ptrdiff_t>(y) * pitch[1],
            plane[2] + static_cast<ptrdiff_t>(y) * pitch[2]};
}

// 4:2:0: rows two at a time, one chroma sample per 2 x 2 block, at CStep
// bytes a block from the U and V row starts (UOff and VOff bytes in).
template <int CStep, int UOff, int VOff, bool RuleB>
void bgrTo420(const uint8_t* src, uint32_t srcPitch, uint8_t* const* plane, const int32_t* pitch, uint32_t width,
              uint32_t height, bool threePlanes)
{
    const uint32_t blocks = width / 2;
    for (uint32_t j = 0; j < height / 2 && blocks; ++j) {
        const uint8_t* s0 = rowAt(src, srcPitch, 2 * j);
        const uint8_t* s1 = rowAt(src, srcPitch, 2 * j + 1);
        uint8_t* y0 = plane[0] + static_cast<ptrdiff_t>(2 * j) * pitch[0];
        uint8_t* y1 = y0 + pitch[0];
        uint8_t* u = plane[1] + static_cast<ptrdiff_t>(j) * pitch[1] + UOff;
        uint8_t* v = (threePlanes ? plane[2] + static_cast<ptrdiff_t>(j) * pitch[2]
                                  : plane[1] + static_cast<ptrdiff_t>(j) * pitch[1]) + VOff;
        for (uint32_t k = 0; k < blocks; ++k) {
            const uint8_t* p[4] = {s0 + 6 * k, s0 + 6 * k + 3, s1 + 6 * k, s1 + 6 * k + 3};
            FRYuvRaw c[4];
            for (int i = 0; i < 4; ++i)
                c[i] = FRRgbToYuvRaw(p[i][2], p[i][1], p[i][0]);
            y0[2 * k] = static_cast<uint8_t>(c[0].y);
            y0[2 * k + 1] = static_cast<uint8_t>(c[1].y);
            y1[2 * k] = static_cast<uint8_t>(c[2].y);
            y1[2 * k + 1] = static_cast<uint8_t>(c[3].y);
            if (RuleB) {
                u[CStep * k] = FRYuvBlockChroma(c[0].u + c[1].u + c[2].u + c[3].u);
                v[CStep * k] = FRYuvBlockChroma(c[0].v + c[1].v + c[2].v + c[3].v);
            } else {
                int32_t su = 2, sv = 2;
                for (int i = 0; i < 4; ++i) {
                    su += FRYuvChroma(c[i].u);
                    sv += FRYuvChroma(c[i].v);
                }
                u[CStep * k] = static_cast<uint8_t>(su >> 2);
                v[CStep * k] = static_cast<uint8_t>(sv >> 2);
            }
        }
    }
}

template <int CStep, int UOff, int VOff>
void yuv420ToBgr(const uint8_t* const* plane, const int32_t* pitch, uint8_t* dst, uint32_t dstPitch, uint32_t width,
                 uint32_t height, bool threePlanes)
{
    const uint32_t blocks = width / 2;
    for (uint32_t j = 0; j < height / 2 && blocks; ++j) {
        const uint8_t* y0 = plane[0] + static_cast<ptrdiff_t>(2 * j) * pitch[0];
        const uint8_t* y1 = y0 + pitch[0];
        const uint8_t* u = plane[1] + static_cast<ptrdiff_t>(j) * pitch[1] + UOff;
        const uint8_t* v = (threePlanes ? plane[2] + static_cast<ptrdiff_t>(j) * pitch[2]
                                        : plane[1] + static_cast<ptrdiff_t>(j) * pitch[1]) + VOff;
        uint8_t* d0 = rowAt(dst, dstPitch, 2 * j);
        uint8_t* d1 = rowAt(dst, dstPitch, 2 * j + 1);
        for (uint32_t k = 0; k < blocks; ++k) {
            const int32_t cu = u[CStep * k], cv = v[CStep * k];
            FRYuvToBgr(y0[2 * k], cu, cv, d0 + 6 * k);
            FRYuvToBgr(y0[2 * k + 1], cu, cv, d0 + 6 * k + 3);
            FRYuvToBgr(y1[2 * k], cu, cv, d1 + 6 * k);
            FRYuvToBgr(y1[2 * k + 1], cu, cv, d1 + 6 * k + 3);
        }
    }
}

} // namespace

void FRRGB2YUV(uint32_t rgb, uint32_t* out)
{
    if (!out)
        return;
    const FRYuvRaw c = FRRgbToYuvRaw((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    *out = static_cast<uint32_t>(c.y) << 16 | static_cast<uint32_t>(FRYuvChroma(c.u)) << 8 | FRYuvChroma(c.v);
}

void FRYUV2RGB(uint32_t yuv, uint32_t* out)
{
    if (!out)
        return;
    uint8_t bgr[3];
    FRYuvToBgr((yuv >> 16) & 0xFF, (yuv >> 8) & 0xFF, yuv & 0xFF, bgr);
    *out = static_cast<uint32_t>(bgr[2]) << 16 | static_cast<uint32_t>(bgr[1]) << 8 | bgr[0];
}

void FRRGB2Y(uint8_t r, uint8_t g, uint8_t b, uint8_t* out)
{
    if (out)
        *out = static_cast<uint8_t>(FRRgbToYuvRaw(r, g, b).y);
}

// --- Pixel layouts -------------------------------------------------------

namespace {

// Three bytes a pixel to three planes and back.
inline void splitBytes(const uint8_t* __restrict s, uint8_t* __restrict p0, uint8_t* __restrict p1,
                                          uint8_t* __restrict p2, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        p0[i] = s[3 * i];
        p1[i] = s[3 * i + 1];
        p2[i] = s[3 * i + 2];
    }
}

inline void joinBytes(uint8_t* __restrict d, const uint8_t* __restrict p0,
                                         const uint8_t* __restrict p1, const uint8_t* __restrict p2, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        d[3 * i] = p0[i];
        d[3 * i + 1] = p1[i];
        d[3 * i + 2] = p2[i];
    }
}

// One row of BGR to YUV in chunks: the bytes are split into planes, the
// arithmetic runs over the planes and the results are interleaved again;
// each of the three loops takes many pixels a step. Byte shuffles need more
// than the x86-64 baseline, so the row is built for the processors that
// have them too, and the loader picks the version the machine runs.
PX_VECTOR_CLONES
void bgrRowToYuv(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n)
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

} // namespace

void FRBGRIMG2YUV(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y)
        bgrRowToYuv(rowAt(src, srcPitch, y), rowAt(dst, dstPitch, y), width);
}

void FRYUVIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    eachPixel<3, 3>(src, srcPitch, dst, dstPitch, width, height,
                    [](const uint8_t* s, uint8_t* d) { FRYuvToBgr(s[0], s[1], s[2], d); });
}

void FRBGRIMG2RGB(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    eachPixel<3, 3>(src, srcPitch, dst, dstPitch, width, height, [](const uint8_t* s, uint8_t* d) {
        const uint8_t b = s[0], g = s[1], r = s[2];
        d[0] = r;
        d[1] = g;
        d[2] = b;
    });
}

void FRRGBIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FRBGRIMG2RGB(src, srcPitch, dst, dstPitch, width, height);
}

void FRBGRIMG2RGB565(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    eachPixel<3, 2>(src, srcPitch, dst, dstPitch, width, height,
                    [](const uint8_t* s, uint8_t* d) { storeRgb565(d, s[2], s[1], s[0]); });
}

void FRRGBIMG2RGB565(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    eachPixel<3, 2>(src, srcPitch, dst, dstPitch, width, height,
                    [](const uint8_t* s, uint8_t* d) { storeRgb565(d, s[0], s[1], s[2]); });
}

void FRRGB565IMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    eachPixel<2, 3>(src, srcPitch, dst, dstPitch, width, height, [](const uint8_t* s, uint8_t* d) {
        const uint32_t word = s[0] | static_cast<uint32_t>(s[1]) << 8;
        d[0] = static_cast<uint8_t>((word << 3) & 0xF8u);
        d[1] = static_cast<uint8_t>((word >> 3) & 0xFCu);
        d[2] = static_cast<uint8_t>((word >> 8) & 0xF8u);
    });
}

void FRBGRIMG2Y(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    eachPixel<3, 1>(src, srcPitch, dst, dstPitch, width, height,
                    [](const uint8_t* s, uint8_t* d) { *d = static_cast<uint8_t>(FRRgbToYuvRaw(s[2], s[1], s[0]).y); });
}

void FRBGRIMG2YUV444Planar(const uint8_t* src, uint32_t srcPitch, uint8_t* const* dstPlane, const int32_t* dstPitch,
                           uint32_t width, uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = rowAt(src, srcPitch, y);
        uint8_t* py = dstPlane[0] + static_cast<ptrdiff_t>(y) * dstPitch[0];
        uint8_t* pu = dstPlane[1] + static_cast<ptrdiff_t>(y) * dstPitch[1];
        uint8_t* pv = dstPlane[2] + static_cast<ptrdiff_t>(y) * dstPitch[2];
        for (uint32_t x = 0; x < width; ++x) {
            const Yuv c = bgrToYuv(s + 3 * x);
            py[x] = c.y;
            pu[x] = c.u;
            pv[x] = c.v;
        }
    }
}

void FRYUV444PlanarIMG2BGR(const uint8_t* const* srcPlane, const int32_t* srcPitch, uint8_t* dst, uint32_t dstPitch,
                           uint32_t width, uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* py = srcPlane[0] + static_cast<ptrdiff_t>(y) * srcPitch[0];
        const uint8_t* pu = srcPlane[1] + static_cast<ptrdiff_t>(y) * srcPitch[1];
        const uint8_t* pv = srcPlane[2] + static_cast<ptrdiff_t>(y) * srcPitch[2];
        uint8_t* d = rowAt(dst, dstPitch, y);
        for (uint32_t x = 0; x < width; ++x)
            FRYuvToBgr(py[x], pu[x], pv[x], d + 3 * x);
    }
}

// --- Pair layouts --------------------------------------------------------

namespace {

template <int Y0, int Y1, int U, int V>
void bgrToPacked(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    uint8_t* plane[1] = {dst};
    const int32_t pitch[1] = {static_cast<int32_t>(dstPitch)};
    bgrToPairs<4, Y0, Y1, 4>(src, srcPitch, width, height, packedRows<U, V>, plane, pitch);
}

template <int Y0, int Y1, int U, int V>
void packedToBgr(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    const uint8_t* plane[1] = {src};
    const int32_t pitch[1] = {static_cast<int32_t>(srcPitch)};
    pairsToBgr<4, Y0, Y1, 4>(plane, pitch, width, height, packedRows<U, V>, dst, dstPitch, true);
}

} // namespace

void FRBGRIMG2YUYV(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    bgrToPacked<0, 2, 1, 3>(src, srcPitch, dst, dstPitch, width, height);
}

void FRBGRIMG2UYVY(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    bgrToPacked<1, 3, 0, 2>(src, srcPitch, dst, dstPitch, width, height);
}

void FRBGRIMG2YYUV(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    bgrToPacked<0, 1, 2, 3>(src, srcPitch, dst, dstPitch, width, height);
}

void FRBGRIMG2Y1VY0U(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    bgrToPacked<2, 0, 3, 1>(src, srcPitch, dst, dstPitch, width, height);
}

void FRYUYVIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    packedToBgr<0, 2, 1, 3>(src, srcPitch, dst, dstPitch, width, height);
}

void FRUYVYIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    packedToBgr<1, 3, 0, 2>(src, srcPitch, dst, dstPitch, width, height);
}

void FRYYUVIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    packedToBgr<0, 1, 2, 3>(src, srcPitch, dst, dstPitch, width, height);
}

void FRY1VY0UIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    packedToBgr<2, 0, 3, 1>(src, srcPitch, dst, dstPitch, width, height);
}

void FRBGRIMG2YUV422LP(const uint8_t* src, uint32_t srcPitch, uint8_t* const* dstPlane, const int32_t* dstPitch,
                       uint32_t width, uint32_t height)
{
    bgrToPairs<2, 0, 1, 2>(src, srcPitch, width, height, semiPlanarRows, dstPlane, dstPitch);
}

void FRYUV422LPIMG2BGR(const uint8_t* const* srcPlane, const int32_t* srcPitch, uint8_t* dst, uint32_t dstPitch,
                       uint32_t width, uint32_t height)
{
    pairsToBgr<2, 0, 1, 2>(srcPlane, srcPitch, width, height, semiPlanarRows, dst, dstPitch, false);
}

void FRBGRIMG2YUV422Planar(const uint8_t* src, uint32_t srcPitch, uint8_t* const* dstPlane, const int32_t* dstPitch,
                           uint32_t width, uint32_t height)
{
    bgrToPairs<2, 0, 1, 1>(src, srcPitch, width, height, planarRows, dstPlane, dstPitch);
}

void FRYUV422PlanarIMG2BGR(const uint8_t* const* srcPlane, const int32_t* srcPitch, uint8_t* dst, uint32_t dstPitch,
                           uint32_t width, uint32_t height)
{
    pairsToBgr<2, 0, 1, 1>(srcPlane, srcPitch, width, height, planarRows, dst, dstPitch, false);
}

// --- Groups of eight -----------------------------------------------------

void FRBGRIMG2Y8U4V4(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    const uint32_t groups = width / 8;
    for (uint32_t y = 0; y < height && groups; ++y) {
        const uint8_t* s = rowAt(src, srcPitch, y);
        uint8_t* d = rowAt(dst, dstPitch, y);
        for (uint32_t g = 0; g < groups; ++g) {
            const uint8_t* p = s + 24 * g;
            uint8_t* o = d + 16 * g;
            for (int pr = 0; pr < 4; ++pr) {
                const FRYuvRaw a = FRRgbToYuvRaw(p[6 * pr + 2], p[6 * pr + 1], p[6 * pr]);
                const FRYuvRaw b = FRRgbToYuvRaw(p[6 * pr + 5], p[6 * pr + 4], p[6 * pr + 3]);
                o[2 * pr] = static_cast<uint8_t>(a.y);
                o[2 * pr + 1] = static_cast<uint8_t>(b.y);
                o[8 + pr] = FRYuvPairChroma(a.u + b.u);
                o[12 + pr] = FRYuvPairChroma(a.v + b.v);
            }
        }
    }
}

void FRY8U4V4IMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    const uint32_t groups = width / 8;
    for (uint32_t y = 0; y < height && groups; ++y) {
        const uint8_t* s = rowAt(src, srcPitch, y);
        uint8_t* d = rowAt(dst, dstPitch, y);
        for (uint32_t g = 0; g < groups; ++g) {
            const uint8_t* p = s + 16 * g;
            for (int i = 0; i < 8; ++i)
                FRYuvToBgr(p[i], p[8 + i / 2], p[12 + i / 2], d + 24 * g + 3 * i);
        }
    }
}

// --- 4:2:0 ----------------------------------------------------------------

void FRBGRIMG2YUV420Planar(const uint8_t* src, uint32_t srcPitch, uint8_t* const* dstPlane, const int32_t* dstPitch,
                           uint32_t width, uint32_t height)
{
    bgrTo420<1, 0, 0, false>(src, srcPitch, dstPlane, dstPitch, width, height, true);
}

void FRBGRIMG2YUV420LP(const uint8_t* src, uint32_t srcPitch, uint8_t* const* dstPlane, const int32_t* dstPitch,
                       uint32_t width, uint32_t height)
{
    bgrTo420<2, 0, 1, true>(src, srcPitch, dstPlane, dstPitch, width, height, false);
}

void FRBGRIMG2YUV420VU(const uint8_t* src, uint32_t srcPitch, uint8_t* const* dstPlane, const int32_t* dstPitch,
                       uint32_t width, uint32_t height)
{
    bgrTo420<2, 1, 0, true>(src, srcPitch, dstPlane, dstPitch, width, height, false);
}

void FRYUV420PlanarIMG2BGR(const uint8_t* const* srcPlane, const int32_t* srcPitch, uint8_t* dst, uint32_t dstPitch,
                           uint32_t width, uint32_t height)
{
    yuv420ToBgr<1, 0, 0>(srcPlane, srcPitch, dst, dstPitch, width, height, true);
}

void FRYUV420LPIMG2BGR(const uint8_t* const* srcPlane, const int32_t* srcPitch, uint8_t* dst, uint32_t dstPitch,
                       uint32_t width, uint32_t height)
{
    yuv420ToBgr<2, 0, 1>(srcPlane, srcPitch, dst, dstPitch, width, height, false);
}

void FRYUV420VUIMG2BGR(const uint8_t* const* srcPlane, const int32_t* srcPitch, uint8_t* dst, uint32_t dstPitch,
                       uint32_t width, uint32_t height)
{
    yuv420ToBgr<2, 1, 0>(srcPlane, srcPitch, dst, dstPitch, width, height, false);
}

// --- The dispatcher -------------------------------------------------------

namespace {

using ChunkyToChunky = void (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t, uint32_t);
using ChunkyToPlanar = void (*)(const uint8_t*, uint32_t, uint8_t* const*, const int32_t*, uint32_t, uint32_t);
using PlanarToChunky = void (*)(const uint8_t* const*, const int32_t*, uint8_t*, uint32_t, uint32_t, uint32_t);

struct Conversion
{
    uint32_t from, to;
    ChunkyToChunky cc;
    ChunkyToPlanar cp;
    PlanarToChunky pc;
};

const Conversion kConversions[] = {
    {FR_FMT_BGR, FR_FMT_YUV, FRBGRIMG2YUV, nullptr, nullptr},
    {FR_FMT_BGR, FR_FMT_RGB, FRBGRIMG2RGB, nullptr, nullptr},
    {FR_FMT_BGR, FR_FMT_RGB565, FRBGRIMG2RGB565, nullptr, nullptr},
    {FR_FMT_BGR, FR_FMT_Y, FRBGRIMG2Y, nullptr, nullptr},
    {FR_FMT_BGR, FR_FMT_YUV444Planar, nullptr, FRBGRIMG2YUV444Planar, nullptr},
    {FR_FMT_BGR, FR_FMT_YUYV, FRBGRIMG2YUYV, nullptr, nullptr},
    {FR_FMT_BGR, FR_FMT_UYVY, FRBGRIMG2UYVY, nullptr, nullptr},
    {FR_FMT_BGR, FR_FMT_Y8U4V4, FRBGRIMG2Y8U4V4, nullptr, nullptr},
    {FR_FMT_BGR, FR_FMT_YYUV, FRBGRIMG2YYUV, nullptr, nullptr},
    {FR_FMT_BGR, FR_FMT_Y1VY0U, FRBGRIMG2Y1VY0U, nullptr, nullptr},
    {FR_FMT_BGR, FR_FMT_YUV422Planar, nullptr, FRBGRIMG2YUV422Planar, nullptr},
    {FR_FMT_BGR, FR_FMT_YUV422LP, nullptr, FRBGRIMG2YUV422LP, nullptr},
    {FR_FMT_BGR, FR_FMT_YUV420Planar, nullptr, FRBGRIMG2YUV420Planar, nullptr},
    {FR_FMT_BGR, FR_FMT_YUV420LP, nullptr, FRBGRIMG2YUV420LP, nullptr},
    {FR_FMT_BGR, FR_FMT_YUV420VU, nullptr, FRBGRIMG2YUV420VU, nullptr},
    {FR_FMT_YUV, FR_FMT_BGR, FRYUVIMG2BGR, nullptr, nullptr},
    {FR_FMT_RGB, FR_FMT_BGR, FRRGBIMG2BGR, nullptr, nullptr},
    {FR_FMT_RGB565, FR_FMT_BGR, FRRGB565IMG2BGR, nullptr, nullptr},
    {FR_FMT_YUV444Planar, FR_FMT_BGR, nullptr, nullptr, FRYUV444PlanarIMG2BGR},
    {FR_FMT_YUYV, FR_FMT_BGR, FRYUYVIMG2BGR, nullptr, nullptr},
    {FR_FMT_UYVY, FR_FMT_BGR, FRUYVYIMG2BGR, nullptr, nullptr},
    {FR_FMT_Y8U4V4, FR_FMT_BGR, FRY8U4V4IMG2BGR, nullptr, nullptr},
    {FR_FMT_YYUV, FR_FMT_BGR, FRYYUVIMG2BGR, nullptr, nullptr},
    {FR_FMT_Y1VY0U, FR_FMT_BGR, FRY1VY0UIMG2BGR, nullptr, nullptr},
    {FR_FMT_YUV422Planar, FR_FMT_BGR, nullptr, nullptr, FRYUV422PlanarIMG2BGR},
    {FR_FMT_YUV422LP, FR_FMT_BGR, nullptr, nullptr, FRYUV422LPIMG2BGR},
    {FR_FMT_YUV420Planar, FR_FMT_BGR, nullptr, nullptr, FRYUV420PlanarIMG2BGR},
    {FR_FMT_YUV420LP, FR_FMT_BGR, nullptr, nullptr, FRYUV420LPIMG2BGR},
    {FR_FMT_YUV420VU, FR_FMT_BGR, nullptr, nullptr, FRYUV420VUIMG2BGR},
    {FR_FMT_RGB, FR_FMT_RGB565, FRRGBIMG2RGB565, nullptr, nullptr},
};

// A side passed as one buffer: the chunky codes and the grey plane.
bool isChunkySide(uint32_t f) { return !FRFmtPlanar(f) || f == FR_FMT_Y; }

bool hasPixels(const FRImg& img)
{
    if (isChunkySide(img.format))
        return img.chunky.data != nullptr;
    const uint32_t family = FRFmtFamily(img.format);
    const uint32_t planes = family == 0x25 || family == 0x41 || family == 0x42 ? 2 : FRFmtCount(img.format);
    for (uint32_t p = 0; p < planes && p < 3; ++p)
        if (!img.planar.plane[p])
            return false;
    return true;
}

} // namespace

long FRImgFmtTrans(const FRImg* source, FRImg* destination)
{
    if (!source || !destination)
        return FR_ERR_ARG;
    const Conversion* conversion = nullptr;
    if (source->format != destination->format) {
        for (const Conversion& c : kConversions)
            if (c.from == source->format && c.to == destination->format)
                conversion = &c;
        if (!conversion)
            return FR_ERR_FORMAT;
    }
    if (destination->width < source->width || destination->height < source->height)
        return FR_ERR_SIZE;
    if (source->width <= 0 || source->height <= 0)
        return FR_OK;
    FRImg s = *source;
    FRImg d = *destination;
    if (!isChunkySide(s.format))
        FRImgChunky2Plannar(&s);
    if (!isChunkySide(d.format))
        FRImgChunky2Plannar(&d);
    if (!hasPixels(s) || !hasPixels(d))
        return FR_ERR_ARG;
    if (!conversion)
        return FRImgCpy(source, destination);
    const uint32_t w = static_cast<uint32_t>(source->width);
    const uint32_t h = static_cast<uint32_t>(source->height);
    if (conversion->cc)
        conversion->cc(s.chunky.data, static_cast<uint32_t>(s.chunky.pitch), d.chunky.data,
                       static_cast<uint32_t>(d.chunky.pitch), w, h);
    else if (conversion->cp)
        conversion->cp(s.chunky.data, static_cast<uint32_t>(s.chunky.pitch), d.planar.plane, d.planar.pitch, w, h);
    else
        conversion->pc(s.planar.plane, s.planar.pitch, d.chunky.data, static_cast<uint32_t>(d.chunky.pitch), w, h);
    return FR_OK;
}

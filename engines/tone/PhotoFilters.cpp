#include "engines/tone/PhotoFilters.h"

#include "engines/tone/ToneRows.h"
#include "imaging/PXParallel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if TONE_WIDE_BUILD
#include <immintrin.h>
#endif

namespace {

TONE_BODY int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

bool validImage(const uchar* data, int width, int height, int stride)
{
    return data && width > 0 && height > 0 && stride >= width * 3;
}

int bitLength(long long v)
{
    int n = 0;
    while (v > 0) {
        ++n;
        v >>= 1;
    }
    return n;
}

inline uchar* rowOf(uchar* data, int stride, int y) { return data + std::ptrdiff_t(y) * stride; }
inline const uchar* rowOf(const uchar* data, int stride, int y) { return data + std::ptrdiff_t(y) * stride; }

// Runs a row kernel over every row of an image, in bands.
template <typename F>
void forEachRow(uchar* data, int height, int stride, F&& f)
{
    PXParallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            f(rowOf(data, stride, y), y);
    });
}

// Per 16 x 16 block, the share (of 256) of the blurred image: `centre` at the
// image centre rising to `far` at the corners, by the block corner's distance.
int* blockWeights(int width, int height, int strength, double far, int* blocksPerRow)
{
    const int bw = (width + 31) >> 4, bh = (height + 31) >> 4;
    int* map = static_cast<int*>(std::malloc(sizeof(int) * std::size_t(bw) * bh));
    if (!map)
        return nullptr;
    PXParallelRows(bh, [&](int b0, int b1) {
        for (int by = b0; by < b1; ++by)
            for (int bx = 0; bx < bw; ++bx)
                map[by * bw + bx] = LensBlurBlockWeight(width, height, strength, far, bx, by);
    });
    *blocksPerRow = bw;
    return map;
}

// d[i] = (c[i] x d[i] + (256 - c[i]) x s[i]) >> 8 for n samples, with c at
// most 256: the sum never exceeds 256 x 255, so 16 bits hold it.
TONE_BODY void blendSamples(const uchar* s, uchar* d, const uint16_t* c, int n)
{
    for (int i = 0; i < n; ++i) {
        const uint16_t t = uint16_t(uint16_t(c[i] * d[i]) + uint16_t((256 - c[i]) * s[i]));
        d[i] = uchar(t >> 8);
    }
}

// The weight of every sample of a row from the weights of its blocks.
TONE_BODY void sampleWeights(const int* blocks, int width, uint16_t* c)
{
    for (int x = 0; x < width; ++x) {
        const uint16_t w = uint16_t(blocks[x >> 4]);
        c[3 * x] = c[3 * x + 1] = c[3 * x + 2] = w;
    }
}

// dst = (C x dst + (256 - C) x src) >> 8 with C from the pixel's block.
void blendByBlocks(const uchar* src, uchar* dst, int width, int height, int stride,
                   const int* map, int blocksPerRow)
{
    PXParallelRows(height, [&](int y0, int y1) {
        std::vector<uint16_t> c(3 * std::size_t(width));
        for (int y = y0; y < y1; ++y) {
            if (y == y0 || (y & 15) == 0)
                sampleWeights(map + (y >> 4) * blocksPerRow, width, c.data());
            blendSamples(rowOf(src, stride, y), rowOf(dst, stride, y), c.data(), 3 * width);
        }
    });
}

TONE_BODY void deinterleaveRow(const uchar* p, int width, uchar* b, uchar* g, uchar* r)
{
    for (int x = 0; x < width; ++x, p += 3) {
        b[x] = p[0];
        g[x] = p[1];
        r[x] = p[2];
    }
}

TONE_BODY void interleaveRow(const uchar* b, const uchar* g, const uchar* r, int width, uchar* p)
{
    for (int x = 0; x < width; ++x, p += 3) {
        p[0] = b[x];
        p[1] = g[x];
        p[2] = r[x];
    }
}

void extractChannel(const uchar* src, int width, int height, int stride, int ch, uchar* plane)
{
    PXParallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar* s = rowOf(src, stride, y) + ch;
            uchar* p = plane + std::ptrdiff_t(y) * width;
            for (int x = 0; x < width; ++x)
                p[x] = s[3 * x];
        }
    });
}

void insertChannel(const uchar* plane, int width, int height, uchar* dst, int stride, int ch)
{
    PXParallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uchar* d = rowOf(dst, stride, y) + ch;
            const uchar* p = plane + std::ptrdiff_t(y) * width;
            for (int x = 0; x < width; ++x)
                d[3 * x] = p[x];
        }
    });
}

// Taps of one output position of Reduce_2D along an axis of length n.
struct ReduceTaps
{
    int i0, i1, i2;   // source indices (i1 = centre)
    int w0, w1, w2;
    int shift;        // log2 of the weight sum
};

TONE_BODY ReduceTaps reduceTaps(int out, int n)
{
    const int c = 2 * out;
    auto at = [n](int i) TONE_LAMBDA { return std::min(i, n - 1); };
    if (out == 0)
        return {0, at(1), 0, 1, 1, 0, 1};
    if (c + 1 >= n)   // odd length: the last output averages the last two
        return {c - 1, at(c), 0, 1, 1, 0, 1};
    return {c - 1, c, c + 1, 1, 2, 1, 2};
}

// One output row of Reduce_2D from the source rows its taps name (s2 only
// when it has a third tap). Columns: output 0 averages source columns 0 and
// 1, an odd width's last output its last two columns; the others take
// (1 2 1) around 2X. `rows` holds 3 x ow sums (a row's at most 1,020, the
// sum of the rows at most 4,080: 16 bits hold them).
TONE_BODY void reduceRow(const ReduceTaps& v, const uchar* s0, const uchar* s1, const uchar* s2, int width, uint16_t* rows, uchar* d)
{
    const int ow = (width + 1) >> 1;
    const bool oddTail = (width & 1) && ow > 1;
    const int interiorEnd = oddTail ? ow - 1 : ow;
    const int second = std::min(1, width - 1);
    auto horizontal = [=](const uchar* s, uint16_t* out) TONE_LAMBDA {
        out[0] = uint16_t(s[0] + s[second]);
        for (int x = 1; x < interiorEnd; ++x)
            out[x] = uint16_t(s[2 * x - 1] + 2 * s[2 * x] + s[2 * x + 1]);
        if (oddTail)
            out[ow - 1] = uint16_t(s[width - 2] + s[width - 1]);
    };
    uint16_t* r0 = rows;
    uint16_t* r1 = rows + ow;
    uint16_t* r2 = rows + 2 * ow;
    horizontal(s0, r0);
    horizontal(s1, r1);
    if (v.w2) {
        horizontal(s2, r2);
        for (int x = 0; x < ow; ++x)
            d[x] = uchar(uint16_t(r0[x] + 2 * r1[x] + r2[x]) >> 4);
    } else {
        for (int x = 0; x < ow; ++x)
            d[x] = uchar(uint16_t(r0[x] + r1[x]) >> 3);
    }
    // The edge columns hold two-tap sums: one bit less to shift.
    auto edge = [&](int x) TONE_LAMBDA {
        const int sum = v.w2 ? r0[x] + 2 * r1[x] + r2[x] : r0[x] + r1[x];
        d[x] = uchar(sum >> (v.shift + 1));
    };
    edge(0);
    if (oddTail)
        edge(ow - 1);
}

// Fine row y of Expand_2D (width samples) from the coarse rows cy = y >> 1
// and, for an odd y, the one below it (the last one at the bottom).
TONE_BODY void expandRow(const uchar* coarse, std::ptrdiff_t coarseStride, int width, int height, int y, uchar* d)
{
    const int cw = (width + 1) >> 1, ch = (height + 1) >> 1;
    const int pairs = width >> 1;           // fine columns 2X, 2X + 1 with X + 1 < cw
    const int inner = std::min(pairs, cw - 1);
    const int cy = y >> 1;
    const uchar* a = coarse + std::ptrdiff_t(cy) * coarseStride;
    if (!(y & 1)) {
        for (int x = 0; x < inner; ++x) {
            d[2 * x] = a[x];
            d[2 * x + 1] = uchar((a[x] + a[x + 1]) >> 1);
        }
        for (int x = 2 * inner; x < width; ++x)
            d[x] = a[std::min(x >> 1, cw - 1)];
    } else {
        const uchar* b = coarse + std::ptrdiff_t(std::min(cy + 1, ch - 1)) * coarseStride;
        for (int x = 0; x < inner; ++x) {
            d[2 * x] = uchar((a[x] + b[x]) >> 1);
            d[2 * x + 1] = uchar((a[x] + a[x + 1] + b[x] + b[x + 1]) >> 2);
        }
        for (int x = 2 * inner; x < width; ++x) {
            const int cx = std::min(x >> 1, cw - 1);
            d[x] = uchar((a[cx] + b[cx]) >> 1);
        }
    }
}

// The detail filter, a row pass and a column pass of (1 2 1):
// out[j] = (p[j - 1] + 2 p[j] + p[j + 1]) >> shift for j = 1 .. width - 2.
// The results of any int16 input fit int16 again. With Narrow, every input
// is at most 8191 in size (the lens blur's details are at most 255), so the
// sums themselves fit 16 bits and the wide build works on 16-bit lanes; the
// values are the same.
template <bool Narrow>
TONE_BODY int detailSum(int v) { return Narrow ? int(int16_t(v)) : v; }

template <bool Narrow, int Shift>
TONE_BODY void detailRowPassBy(const int16_t* p, int width, int16_t* out)
{
    for (int j = 1; j < width - 1; ++j)
        out[j] = int16_t(detailSum<Narrow>(p[j - 1] + 2 * p[j] + p[j + 1]) >> Shift);
}

// The shift is 2 or 4: known to the compiler, it takes 16-bit lanes too.
template <bool Narrow = false>
TONE_BODY void detailRowPass(const int16_t* p, int width, int shift, int16_t* out)
{
    if (shift == 2)
        detailRowPassBy<Narrow, 2>(p, width, out);
    else
        detailRowPassBy<Narrow, 4>(p, width, out);
}

template <bool Narrow = false>
TONE_BODY void detailColumnPass(const int16_t* a, const int16_t* b, const int16_t* c, int width, int16_t* out)
{
    for (int j = 1; j < width - 1; ++j)
        out[j] = int16_t(detailSum<Narrow>(a[j] + 2 * b[j] + c[j]) >> 4);
}

// The 8-bit, normalised counterparts.
void smoothRowPass(const uchar* p, int width, uchar* out)
{
    for (int j = 1; j < width - 1; ++j)
        out[j] = uchar((p[j - 1] + 2 * p[j] + p[j + 1]) >> 2);
}

void smoothColumnPass(const uchar* a, const uchar* b, const uchar* c, int width, uchar* out)
{
    for (int j = 1; j < width - 1; ++j)
        out[j] = uchar((a[j] + 2 * b[j] + c[j]) >> 2);
}

TONE_BODY void diffRow(int16_t* diff, const uchar* a, const uchar* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        diff[i] = int16_t(a[i] - b[i]);
}

// out = clamp(a + diff); Narrow as for the detail filter.
template <bool Narrow = false>
TONE_BODY void addRow(uchar* out, const uchar* a, const int16_t* diff, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = uchar(clamp255(detailSum<Narrow>(a[i] + diff[i])));
}

// Runs f(offset, count) over [0, n) in bands of whole rows of `width`.
template <typename F>
void forEachSpan(int width, int height, F&& f)
{
    if (width <= 0 || height <= 0)
        return;
    PXParallelRows(height, [&](int y0, int y1) {
        f(std::size_t(y0) * std::size_t(width), std::size_t(y1 - y0) * std::size_t(width));
    });
}

} // namespace

// ---------------------------------------------------------------------------
// Per-pixel kernels

namespace {

// The lattice blended along blue ahead of time, for every blue code: entry
// (g, r) x 256 + b holds, for each output channel (blue, green, red),
// (16 - b % 16) x node(b / 16, g, r) + (b % 16) x node(b / 16 + 1, g, r) in
// 16 bits (at most 16 x 255), six bytes an entry so that the table fits a
// core's second-level cache. A pixel reads four entries instead of eight
// nodes, and the sums are the same integers.
struct CrossTables
{
    std::vector<uint16_t> blended;   // 289 x 256 entries of three channels (434 KiB), and a zero one
    // By (g % 16) + 16 x (r % 16): the weights of the four entries, for the
    // pairs (g, r), (g + 1, r) and (g, r + 1), (g + 1, r + 1), each pair
    // repeated for four lanes.
    struct alignas(16) Weights { int16_t near[8], far[8]; };
    std::vector<Weights> weights;
};

const CrossTables& crossTables()
{
    static const CrossTables tables = [] {
        CrossTables t;
        // The wide build reads eight bytes an entry: a zero entry follows the last.
        t.blended.assign(std::size_t(289) * 256 * 3 + 3, 0);
        for (int gr = 0; gr < 289; ++gr)
            for (int b = 0; b < 256; ++b) {
                const int fb = b & 15, gb = 16 - fb, n = (b >> 4) + 17 * gr;
                uint16_t* e = t.blended.data() + (std::size_t(gr) * 256 + std::size_t(b)) * 3;
                for (int c = 0; c < 3; ++c)
                    e[c] = uint16_t(gb * g_pTable[c * 4913 + n] + fb * g_pTable[c * 4913 + n + 1]);
            }
        t.weights.resize(256);
        for (int i = 0; i < 256; ++i) {
            const int fg = i & 15, fr = i >> 4;
            for (int k = 0; k < 8; k += 2) {
                t.weights[std::size_t(i)].near[k] = int16_t((16 - fr) * (16 - fg));
                t.weights[std::size_t(i)].near[k + 1] = int16_t((16 - fr) * fg);
                t.weights[std::size_t(i)].far[k] = int16_t(fr * (16 - fg));
                t.weights[std::size_t(i)].far[k + 1] = int16_t(fr * fg);
            }
        }
        return t;
    }();
    return tables;
}

// The first entry of a pixel and its weights' index.
inline std::size_t crossEntry(int b, int g, int r) { return std::size_t(256 * ((g >> 4) + 17 * (r >> 4)) + b) * 3; }
inline int crossWeights(int g, int r) { return (g & 15) | (r & 15) << 4; }

void crossProcessPixelsPlain(const CrossTables& t, uchar* p, int width)
{
    const uint16_t* blended = t.blended.data();
    for (int x = 0; x < width; ++x, p += 3) {
        const int b = p[0], g = p[1], r = p[2];
        const uint16_t* e = blended + crossEntry(b, g, r);
        const CrossTables::Weights& w = t.weights[std::size_t(crossWeights(g, r))];
        for (int c = 0; c < 3; ++c) {
            const int s = w.near[0] * e[c] + w.near[1] * e[3 * 256 + c] + w.far[0] * e[3 * 17 * 256 + c]
                        + w.far[1] * e[3 * 18 * 256 + c];
            p[c] = uchar(s >> 12);
        }
    }
}

#if TONE_WIDE_BUILD
// Per pixel: the entries in pairs, each channel's two values side by side,
// multiplied by their weights and summed in one step per pair.
TONE_WIDE void crossProcessPixelsWide(const CrossTables& t, uchar* p, int width)
{
    const uint16_t* blended = t.blended.data();
    const CrossTables::Weights* weights = t.weights.data();
    auto pixel = [&](const uchar* q) TONE_LAMBDA {
        const int b = q[0], g = q[1], r = q[2];
        const uint16_t* e = blended + crossEntry(b, g, r);
        const CrossTables::Weights& w = weights[crossWeights(g, r)];
        const __m128i n = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(e)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(e + 3 * 256)));
        const __m128i f = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(e + 3 * 17 * 256)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(e + 3 * 18 * 256)));
        const __m128i s = _mm_add_epi32(_mm_madd_epi16(n, _mm_load_si128(reinterpret_cast<const __m128i*>(w.near))),
                                        _mm_madd_epi16(f, _mm_load_si128(reinterpret_cast<const __m128i*>(w.far))));
        // Blue, green and red, each below 256, then a lane of the next
        // entry's blue, which is dropped.
        return _mm_srli_epi32(s, 12);
    };
    // Four pixels at a time: their twelve bytes are packed and stored
    // together, after all four are read.
    const __m128i squeeze = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (; x + 4 <= width; x += 4, p += 12) {
        const __m128i a = pixel(p), b = pixel(p + 3), c = pixel(p + 6), d = pixel(p + 9);
        const __m128i bytes = _mm_shuffle_epi8(_mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)), squeeze);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
        const int last = _mm_extract_epi32(bytes, 2);
        std::memcpy(p + 8, &last, 4);
    }
    for (; x < width; ++x, p += 3) {
        const __m128i v = pixel(p);
        p[0] = uchar(_mm_cvtsi128_si32(v));
        p[1] = uchar(_mm_extract_epi32(v, 1));
        p[2] = uchar(_mm_extract_epi32(v, 2));
    }
}
#endif

void crossProcessPixels(uchar* p, int width)
{
    const CrossTables& t = crossTables();
#if TONE_WIDE_BUILD
    if (tone::wideKernels()) {
        crossProcessPixelsWide(t, p, width);
        return;
    }
#endif
    crossProcessPixelsPlain(t, p, width);
}

// The pixel's channels in 16 bits: the pieces are half the size; the sums
// go in ints.
template <bool Preserve>
TONE_BODY void colourFilterPieces(const tone::ColourFilterRows& f, uchar* p, int width)
{
    const int yf = f.yf, uf = f.uf, vf = f.vf, h = f.h, k = f.k;
    tone::forPixelPieces<int16_t>(p, p, width, [=](int16_t* bb, int16_t* gg, int16_t* rr, int n, int) TONE_LAMBDA {
        for (int i = 0; i < n; ++i) {
            const int b = bb[i], g = gg[i], r = rr[i];
            int Y = (306 * r + 601 * g + 117 * b) >> 10;
            const int U = (513 * b - 340 * g - 173 * r) >> 10;
            const int V = (512 * r - 429 * g - 83 * b) >> 10;
            const int u1 = (U * k + ((U * yf + Y * uf) >> 8) * h) >> 10;
            const int v1 = (V * k + ((V * yf + Y * vf) >> 8) * h) >> 10;
            int un, vn;
            if (Preserve) {
                const int w = std::max(128, (3 * Y) >> 1);
                un = (U * (w - 128) + u1 * (384 - w)) >> 8;
                vn = (V * (w - 128) + v1 * (384 - w)) >> 8;
            } else {
                Y = (Y * k + ((Y * yf) >> 8) * h) >> 10;
                un = u1;
                vn = v1;
            }
            const int y10 = Y * 1024;
            bb[i] = int16_t(clamp255((y10 + 1812 * un) >> 10));
            gg[i] = int16_t(clamp255((y10 - 352 * un - 731 * vn) >> 10));
            rr[i] = int16_t(clamp255((y10 + 1437 * vn) >> 10));
        }
    });
}

TONE_BODY void colourFilterRowBody(const tone::ColourFilterRows& f, uchar* p, int width)
{
    if (f.preserve)
        colourFilterPieces<true>(f, p, width);
    else
        colourFilterPieces<false>(f, p, width);
}
TONE_KERNEL(colourFilterRow, (const tone::ColourFilterRows& f, uchar* p, int width), (f, p, width))

TONE_BODY void blackAndWhiteRowKBody(uchar* p, int width)
{
    tone::forPixelPieces(p, p, width, [](int* b, int* g, int* r, int n, int) TONE_LAMBDA {
        for (int i = 0; i < n; ++i)
            b[i] = g[i] = r[i] = (306 * r[i] + 601 * g[i] + 117 * b[i]) >> 10;
    });
}
TONE_KERNEL(blackAndWhiteRowK, (uchar* p, int width), (p, width))

// Gains of at most 1,024 (the table's first entry): a byte x gain >> 10 is
// (x << 6) x gain >> 16, which 16-bit lanes compute as the high half of
// their product, on the packed bytes.
TONE_BODY void vignetteRowBody(const int* table, long long last, int shift, long long hw, long long dy2,
                               uchar* p, int width)
{
    alignas(32) int at[64];
    alignas(32) uint16_t gain[3 * 64];
    for (int x0 = 0; x0 < width; x0 += 64, p += 3 * 64) {
        const int n = width - x0 < 64 ? width - x0 : 64;
        // The positions first, with no look-up among them, so that the wide
        // build computes them many at a time: in 32 bits where the piece's
        // largest square distance fits them.
        const long long far = std::max(hw, std::abs(x0 + n - 1 - hw));
        if (far * far + dy2 <= 0x7fffffffLL) {
            const int c = int(hw), d = int(dy2), top = int(last);
            for (int i = 0; i < n; ++i) {
                const int dx = x0 + i - c;
                at[i] = std::min((dx * dx + d) >> shift, top);
            }
        } else {
            for (int i = 0; i < n; ++i) {
                const long long dx = x0 + i - hw;
                at[i] = int(std::min<long long>((dx * dx + dy2) >> shift, last));
            }
        }
        for (int i = 0; i < n; ++i)
            gain[3 * i] = gain[3 * i + 1] = gain[3 * i + 2] = uint16_t(table[at[i]]);
        for (int k = 0; k < 3 * n; ++k)
            p[k] = uchar((uint32_t(uint16_t(p[k] << 6)) * gain[k]) >> 16);
    }
}
TONE_KERNEL(vignetteRow, (const int* table, long long last, int shift, long long hw, long long dy2, uchar* p, int width),
            (table, last, shift, hw, dy2, p, width))

} // namespace

namespace tone {

void contrastTable(int contrast, uint8_t t[256])
{
    const float d = float(contrast) / 200.0f;
    for (int i = 0; i < 256; ++i) {
        const int v = i <= 127 ? i - int(float(64 - std::abs(i - 64)) * d)
                               : i + int(float(64 - std::abs(i - 192)) * d);
        t[i] = uint8_t(clamp255(v));
    }
}

SaturationRows::SaturationRows(int saturation)
{
    for (int i = 0; i < 256; ++i) {
        m_a[i] = (50 - 128 * saturation * i) / 100;
        m_k[i] = 128 * i - m_a[i];
    }
    tabulate();
}

bool isNonDecreasing(const uint8_t table[256])
{
    for (int i = 1; i < 256; ++i)
        if (table[i] < table[i - 1])
            return false;
    return true;
}

bool SaturationRows::foldInput(const uint8_t table[256])
{
    // max(T[b], T[g], T[r]) = T[max(b, g, r)] for a table T that never
    // decreases: the pixel's largest code can be looked up before T.
    if (!m_output.empty() || !isNonDecreasing(table))
        return false;
    int a[256], k[256];
    for (int i = 0; i < 256; ++i) {
        a[i] = m_a[table[i]];
        k[i] = m_k[table[i]];
    }
    std::memcpy(m_a, a, sizeof a);
    std::memcpy(m_k, k, sizeof k);
    tabulate();
    return true;
}

void SaturationRows::foldOutput(const uint8_t table[256])
{
    if (m_output.empty()) {
        const int low = (*std::min_element(m_k, m_k + 256) + *std::min_element(m_a, m_a + 256)) >> 7;
        const int high = (*std::max_element(m_k, m_k + 256) + *std::max_element(m_a, m_a + 256)) >> 7;
        m_low = low;
        m_output.resize(std::size_t(high - low + 1));
        for (int v = low; v <= high; ++v)
            m_output[std::size_t(v - low)] = uint8_t(clamp255(v));
    }
    for (uint8_t& o : m_output)
        o = table[o];
    tabulate();
}

void SaturationRows::tabulate()
{
    // A grey pixel comes out unchanged: every channel is then the largest,
    // and (k[M] + a[M]) >> 7 = M.
    m_result.assign(std::size_t(256) * 257 / 2, 0);
    const uint8_t* out = m_output.empty() ? nullptr : m_output.data() - m_low;
    for (int m = 0; m < 256; ++m) {
        uint8_t* row = m_result.data() + std::size_t(m) * (m + 1) / 2;
        for (int c = 0; c <= m; ++c) {
            const int v = (m_k[c] + m_a[m]) >> 7;
            row[c] = out ? out[v] : uint8_t(clamp255(v));
        }
    }
}

namespace {

// Where the row of each largest code starts in the triangle of results.
struct TriangleRows
{
    uint16_t at[256];
    TriangleRows()
    {
        for (int m = 0; m < 256; ++m)
            at[m] = uint16_t(m * (m + 1) / 2);
    }
};

const TriangleRows g_triangleRows;

} // namespace

void SaturationRows::apply(uchar* p, int width) const
{
    // Table look-ups only: no wide build.
    const uint8_t* result = m_result.data();
    const uint16_t* rows = g_triangleRows.at;
    for (int x = 0; x < width; ++x, p += 3) {
        const int b = p[0], g = p[1], r = p[2];
        const uint8_t* row = result + rows[std::max(b, std::max(g, r))];
        p[0] = row[b];
        p[1] = row[g];
        p[2] = row[r];
    }
}

ColourFilterRows::ColourFilterRows(unsigned red, unsigned green, unsigned blue, int density, bool preserveLuminosity)
    : preserve(preserveLuminosity)
{
    const int R = red & 0xff, G = green & 0xff, B = blue & 0xff;
    yf = (306 * R + 601 * G + 117 * B) >> 10;
    uf = (513 * B - 340 * G - 173 * R) >> 10;
    vf = (512 * R - 429 * G - 83 * B) >> 10;
    h = int(std::min(density, 100) * 10.24 + 0.5);
    k = 1024 - h;
}

void ColourFilterRows::apply(uchar* p, int width) const
{
    colourFilterRow(*this, p, width);
}

void crossProcessRow(uchar* p, int width)
{
    crossProcessPixels(p, width);
}

void blackAndWhiteRow(uchar* p, int width)
{
    blackAndWhiteRowK(p, width);
}

VignetteRows::VignetteRows(int width, int height, int amount)
{
    amount = std::clamp(amount, 0, 100);   // no gain above 1,024
    m_hw = (width + 1) >> 1;
    m_hh = (height + 1) >> 1;
    const long long D = m_hw * m_hw + m_hh * m_hh;
    m_shift = std::max(bitLength(D), 12) - 12;
    const int n = int(D >> m_shift) + 1;
    m_table.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const double r = double(i) * double(1LL << m_shift) / double(D);
        m_table[std::size_t(i)] = int(std::pow(2.0, 2.0 * r * (-0.02 * amount)) * 1024.0 + 0.5);
    }
}

void VignetteRows::apply(uchar* p, int width, int y) const
{
    const long long dy = y - m_hh;
    vignetteRow(m_table.data(), static_cast<long long>(m_table.size()) - 1, m_shift, m_hw, dy * dy, p, width);
}

} // namespace tone

// ---------------------------------------------------------------------------

int LensBlurBlockWeight(int width, int height, int strength, double far, int bx, int by)
{
    const int hw = (width + 1) >> 1, hh = (height + 1) >> 1;
    const double norm = std::max(1.0, double(hw) * hw + double(hh) * hh);
    const double centre = ((100 - strength) * far + strength * 0.2) * 0.01;
    const double dx = 16.0 * bx - hw, dy = 16.0 * by - hh;
    const double x = std::sqrt((dx * dx + dy * dy) / norm);
    const int c = int(((1.0 - x) * centre + x * far) * 256.0 + 0.5);
    return std::clamp(c, 0, 256);
}

int ExecutePhotoFilterImage(uchar* data, int width, int height, int stride,
                            unsigned red, unsigned green, unsigned blue,
                            int density, int preserveLuminosity)
{
    if (density <= 0)
        return 1;
    if (!validImage(data, width, height, stride))
        return 0;
    const tone::ColourFilterRows filter(red, green, blue, density, preserveLuminosity != 0);
    forEachRow(data, height, stride, [&](uchar* row, int) { filter.apply(row, width); });
    return 1;
}

int ExecuteCrossProcessingImage(uchar* data, int width, int height, int stride)
{
    if (!validImage(data, width, height, stride))
        return 0;
    forEachRow(data, height, stride, [&](uchar* row, int) { tone::crossProcessRow(row, width); });
    return 1;
}

int ExecuteContrastSaturationImage(uchar* data, int width, int height, int stride,
                                   int contrast, int saturation)
{
    if (!validImage(data, width, height, stride))
        return 0;
    const bool saturationInRange = saturation >= -100 && saturation <= 100;
    const bool withSaturation = saturationInRange && saturation != 0;
    uint8_t table[256];
    if (contrast != 0)
        tone::contrastTable(contrast, table);
    if (contrast != 0 || withSaturation) {
        tone::SaturationRows rows(withSaturation ? saturation : 0);
        const bool mapFirst = contrast != 0 && !(withSaturation && rows.foldInput(table));
        forEachRow(data, height, stride, [&](uchar* row, int) {
            if (mapFirst)
                tone::mapBytes(row, std::size_t(width) * 3, table);
            if (withSaturation)
                rows.apply(row, width);
        });
    }
    return saturationInRange ? 1 : 0;
}

int ExecuteBlackAndWhite(uchar* data, int width, int height, int stride)
{
    if (!validImage(data, width, height, stride))
        return 0;
    forEachRow(data, height, stride, [&](uchar* row, int) { tone::blackAndWhiteRow(row, width); });
    return 1;
}

int ExecuteVignetting(uchar* data, int width, int height, int stride, int amount)
{
    if (amount <= 0)
        return 1;
    if (!validImage(data, width, height, stride))
        return 0;
    const tone::VignetteRows vignette(width, height, amount);
    forEachRow(data, height, stride, [&](uchar* row, int y) { vignette.apply(row, width, y); });
    return 1;
}

// ---------------------------------------------------------------------------
// Pyramid

void Reduce_2D(const uchar* src, int srcStride, int width, int height, uchar* dst, int dstStride)
{
    if (width <= 0 || height <= 0)
        return;
    const int ow = (width + 1) >> 1, oh = (height + 1) >> 1;
    PXParallelRows(oh, [&](int y0, int y1) {
        std::vector<uint16_t> rows(3 * std::size_t(ow));
        for (int y = y0; y < y1; ++y) {
            const ReduceTaps v = reduceTaps(y, height);
            auto row = [&](int i) { return src + std::ptrdiff_t(i) * srcStride; };
            reduceRow(v, row(v.i0), row(v.i1), v.w2 ? row(v.i2) : nullptr, width, rows.data(),
                      dst + std::ptrdiff_t(y) * dstStride);
        }
    });
}

void Expand_2D(uchar* dst, int dstStride, int width, int height, const uchar* src, int srcStride)
{
    if (width <= 0 || height <= 0)
        return;
    PXParallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            expandRow(src, srcStride, width, height, y, dst + std::ptrdiff_t(y) * dstStride);
    });
}

void FilterImage(int16_t* plane, int stride, int width, int height)
{
    if (width < 3 || height < 3)
        return;
    // Both passes read the plane as it was: the row pass of every row first,
    // then the column pass writes the inner rows.
    std::vector<int16_t> rows(std::size_t(width) * height);
    PXParallelRows(height, [&](int y0, int y1) {
        for (int r = y0; r < y1; ++r)
            detailRowPass(plane + std::ptrdiff_t(r) * stride, width, r == 0 ? 2 : 4, rows.data() + std::ptrdiff_t(r) * width);
    });
    PXParallelRows(height - 2, [&](int y0, int y1) {
        for (int i = y0 + 1; i <= y1; ++i) {
            const int16_t* h = rows.data() + std::ptrdiff_t(i) * width;
            detailColumnPass(h - width, h, h + width, width, plane + std::ptrdiff_t(i) * stride);
        }
    });
}

void FilterImage0(uchar* plane, int stride, int width, int height)
{
    if (width < 3 || height < 3)
        return;
    std::vector<uchar> rows(std::size_t(width) * height);
    PXParallelRows(height, [&](int y0, int y1) {
        for (int r = y0; r < y1; ++r)
            smoothRowPass(plane + std::ptrdiff_t(r) * stride, width, rows.data() + std::ptrdiff_t(r) * width);
    });
    PXParallelRows(height - 2, [&](int y0, int y1) {
        for (int i = y0 + 1; i <= y1; ++i) {
            const uchar* h = rows.data() + std::ptrdiff_t(i) * width;
            smoothColumnPass(h - width, h, h + width, width, plane + std::ptrdiff_t(i) * stride);
        }
    });
}

void DiffImage(int16_t* diff, const uchar* a, const uchar* b, int width, int height)
{
    forEachSpan(width, height, [&](std::size_t at, std::size_t n) { diffRow(diff + at, a + at, b + at, n); });
}

void AddImage(uchar* out, const uchar* a, const int16_t* diff, int width, int height)
{
    forEachSpan(width, height, [&](std::size_t at, std::size_t n) { addRow(out + at, a + at, diff + at, n); });
}

int GenerateLevel(int a, int b)
{
    const int limit = std::max(b, 1);
    int count = 0;
    while (a >= limit) {
        a >>= 1;
        ++count;
    }
    return std::max(count - 1, 0);
}

// ---------------------------------------------------------------------------
// Lens blur
//
// Level i + 1 of the pyramid is Reduce_2D of level i; the detail of level i
// is D = G - Expand(G'), filtered by FilterImage, and the rebuilt level is
// G' = clamp(Expand(rebuilt level i + 1) + filtered D), from the coarsest
// level (kept as it is) down to level 0, which is blended with the source by
// the block weights. Every rebuilt row needs the detail of the rows above and
// below it only, so each band computes those halo rows itself and all levels
// run in bands; level 0 is never stored as a plane.

namespace {

std::size_t align64(std::size_t n) { return (n + 63) & ~std::size_t(63); }

// The rows of one level being rebuilt: the detail and its row pass of three
// rows (r - 1, r, r + 1 by r mod 3), an expansion row and a filtered row.
// Details and their filtered values are at most 255 in size: the filters
// and the sum run Narrow.
class LevelRows
{
public:
    static std::size_t bytes(int width) { return align64(std::size_t(width) * 15 + 16); }

    TONE_BODY LevelRows(int width, int height, const uchar* coarse, const uchar* rebuilt, uint8_t* scratch)
        : m_w(width), m_h(height), m_cw((width + 1) >> 1), m_filter(width >= 3 && height >= 3),
          m_coarse(coarse), m_rebuilt(rebuilt)
    {
        int16_t* s = reinterpret_cast<int16_t*>(scratch);
        for (int k = 0; k < 3; ++k) {
            m_detail[k] = s + k * width;
            m_pass[k] = s + (3 + k) * width;
        }
        m_filtered = s + 6 * width;
        m_expanded = reinterpret_cast<uchar*>(s + 7 * width);
    }

    // Row r of the level itself; rows come in order.
    TONE_BODY void push(const uchar* g, int r)
    {
        expandRow(m_coarse, m_cw, m_w, m_h, r, m_expanded);
        int16_t* d = m_detail[r % 3];
        diffRow(d, g, m_expanded, std::size_t(m_w));
        if (m_filter)
            detailRowPass<true>(d, m_w, r == 0 ? 2 : 4, m_pass[r % 3]);
    }

    // Rebuilt row y; rows y - 1 .. y + 1 (those inside the level) are pushed.
    TONE_BODY void emit(int y, uchar* out)
    {
        const int16_t* d = m_detail[y % 3];
        if (m_filter && y >= 1 && y <= m_h - 2) {
            m_filtered[0] = d[0];
            m_filtered[m_w - 1] = d[m_w - 1];
            detailColumnPass<true>(m_pass[(y + 2) % 3], m_pass[y % 3], m_pass[(y + 1) % 3], m_w, m_filtered);
            d = m_filtered;
        }
        expandRow(m_rebuilt, m_cw, m_w, m_h, y, m_expanded);
        addRow<true>(out, m_expanded, d, std::size_t(m_w));
    }

private:
    int m_w, m_h, m_cw;
    bool m_filter;
    const uchar* m_coarse;
    const uchar* m_rebuilt;
    int16_t* m_detail[3];
    int16_t* m_pass[3];
    int16_t* m_filtered;
    uchar* m_expanded;
};

// Runs rows [y0, y1) of a level: fetch(r) gives row r of the level itself,
// emit(y) writes rebuilt row y.
template <typename Push, typename Emit>
TONE_BODY void rebuildBand(int height, int y0, int y1, Push&& push, Emit&& emit)
{
    int next = std::max(0, y0 - 1);
    for (int y = y0; y < y1; ++y) {
        const int last = std::min(y + 1, height - 1);
        for (; next <= last; ++next)
            push(next);
        emit(y);
    }
}

// The pyramid of one lens blur.
struct BlurLevels
{
    const uchar* src;
    uchar* dst;
    int width, height, stride, strength;
    int count;                 // levels
    int lw[8], lh[8];
    uchar* gauss[8][3];        // levels 1 .. count - 1 of each channel
    uchar* rebuilt[8][3];      // rebuilt levels 1 .. count - 2; the coarsest is its own
    std::size_t downRowsBytes; // of a band's memory, the row sums of the way down
};

// Rows [y0, y1) of level 1 from the packed source, its rows split by
// channel (row r of the source in slot r mod 3).
TONE_BODY void reducePackedBandBody(const BlurLevels& L, int y0, int y1, uint8_t* scratch)
{
    const int wd = L.width, ht = L.height, st = L.stride, cw = L.lw[1];
    const std::size_t n = std::size_t(wd);
    uint16_t* rows = reinterpret_cast<uint16_t*>(scratch);
    uchar* split = scratch + L.downRowsBytes;
    int held[3] = {-1, -1, -1};
    auto channelRow = [&](int r, int c) TONE_LAMBDA {
        uchar* slot = split + std::size_t(r % 3) * 3 * n;
        if (held[r % 3] != r) {
            deinterleaveRow(rowOf(L.src, st, r), wd, slot, slot + n, slot + 2 * n);
            held[r % 3] = r;
        }
        return slot + std::size_t(c) * n;
    };
    for (int y = y0; y < y1; ++y) {
        const ReduceTaps v = reduceTaps(y, ht);
        for (int c = 0; c < 3; ++c)
            reduceRow(v, channelRow(v.i0, c), channelRow(v.i1, c), v.w2 ? channelRow(v.i2, c) : nullptr,
                      wd, rows, L.gauss[1][c] + std::ptrdiff_t(y) * cw);
    }
}
TONE_KERNEL(reducePackedBand, (const BlurLevels& L, int y0, int y1, uint8_t* scratch), (L, y0, y1, scratch))

// Rows [y0, y1) of level i + 1 from level i.
TONE_BODY void reducePlaneBandBody(const BlurLevels& L, int i, int y0, int y1, uint8_t* scratch)
{
    const int fw = L.lw[i], fh = L.lh[i], cw = L.lw[i + 1];
    uint16_t* rows = reinterpret_cast<uint16_t*>(scratch);
    for (int y = y0; y < y1; ++y) {
        const ReduceTaps v = reduceTaps(y, fh);
        for (int c = 0; c < 3; ++c) {
            const uchar* g = L.gauss[i][c];
            reduceRow(v, g + std::ptrdiff_t(v.i0) * fw, g + std::ptrdiff_t(v.i1) * fw,
                      v.w2 ? g + std::ptrdiff_t(v.i2) * fw : nullptr, fw, rows, L.gauss[i + 1][c] + std::ptrdiff_t(y) * cw);
        }
    }
}
TONE_KERNEL(reducePlaneBand, (const BlurLevels& L, int i, int y0, int y1, uint8_t* scratch), (L, i, y0, y1, scratch))

// Rows [y0, y1) of the rebuilt level i (1 .. count - 2).
TONE_BODY void rebuildPlaneBandBody(const BlurLevels& L, int i, int y0, int y1, uint8_t* scratch)
{
    const int fw = L.lw[i], fh = L.lh[i];
    for (int c = 0; c < 3; ++c) {
        LevelRows level(fw, fh, L.gauss[i + 1][c], L.rebuilt[i + 1][c], scratch);
        const uchar* g = L.gauss[i][c];
        uchar* out = L.rebuilt[i][c];
        rebuildBand(fh, y0, y1,
                    [&](int r) TONE_LAMBDA { level.push(g + std::ptrdiff_t(r) * fw, r); },
                    [&](int y) TONE_LAMBDA { level.emit(y, out + std::ptrdiff_t(y) * fw); });
    }
}
TONE_KERNEL(rebuildPlaneBand, (const BlurLevels& L, int i, int y0, int y1, uint8_t* scratch), (L, i, y0, y1, scratch))

// Rows [y0, y1) of level 0, blended with the source into dst.
TONE_BODY void rebuildPackedBandBody(const BlurLevels& L, int y0, int y1, uint8_t* scratch, const tone::RowStep& after)
{
    const int wd = L.width, ht = L.height, st = L.stride, bw = (wd + 31) >> 4;
    const std::size_t n = std::size_t(wd);
    LevelRows level0[3] = {
        LevelRows(wd, ht, L.gauss[1][0], L.rebuilt[1][0], scratch),
        LevelRows(wd, ht, L.gauss[1][1], L.rebuilt[1][1], scratch + LevelRows::bytes(wd)),
        LevelRows(wd, ht, L.gauss[1][2], L.rebuilt[1][2], scratch + 2 * LevelRows::bytes(wd)),
    };
    int* blockRow = reinterpret_cast<int*>(scratch + 3 * LevelRows::bytes(wd));
    uint16_t* weights = reinterpret_cast<uint16_t*>(reinterpret_cast<uchar*>(blockRow) + align64(4 * std::size_t(bw)));
    uchar* plane = reinterpret_cast<uchar*>(weights) + align64(6 * n);   // a row of each channel
    uchar* out = plane + 3 * n;                                           // the rebuilt row of each channel
    int weightRow = -1;
    rebuildBand(ht, y0, y1,
        [&](int r) TONE_LAMBDA {
            deinterleaveRow(rowOf(L.src, st, r), wd, plane, plane + n, plane + 2 * n);
            for (int c = 0; c < 3; ++c)
                level0[c].push(plane + c * n, r);
        },
        [&](int y) TONE_LAMBDA {
            for (int c = 0; c < 3; ++c)
                level0[c].emit(y, out + c * n);
            if ((y >> 4) != weightRow) {
                weightRow = y >> 4;
                for (int bx = 0; bx < bw; ++bx)
                    blockRow[bx] = LensBlurBlockWeight(wd, ht, L.strength, 0.9, bx, weightRow);
                sampleWeights(blockRow, wd, weights);
            }
            uchar* d = rowOf(L.dst, st, y);
            interleaveRow(out, out + n, out + 2 * n, wd, d);
            blendSamples(rowOf(L.src, st, y), d, weights, 3 * wd);
            if (after)
                after(d, wd, y);
        });
}
TONE_KERNEL(rebuildPackedBand, (const BlurLevels& L, int y0, int y1, uint8_t* scratch, const tone::RowStep& after),
            (L, y0, y1, scratch, after))

} // namespace

int tone::lensBlur(const uchar* src, int width, int height, int stride, uchar* dst, int levels, int strength,
                   LensBlurBuffers* buffers, const RowStep& after)
{
    BlurLevels L{};
    L.src = src;
    L.dst = dst;
    L.width = width;
    L.height = height;
    L.stride = stride;
    L.strength = std::clamp(strength, 0, 100);
    L.count = std::min(levels, 8);
    L.lw[0] = width;
    L.lh[0] = height;
    for (int i = 0; i + 1 < L.count; ++i) {
        L.lw[i + 1] = (L.lw[i] + 1) >> 1;
        L.lh[i + 1] = (L.lh[i] + 1) >> 1;
        if (L.lw[i] < 4 || L.lh[i] <= 3) {
            L.count = i + 2;
            break;
        }
    }
    if (L.count <= 1) {
        // One level: the blend of the image with itself.
        PXParallelRows(height, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                uchar* d = rowOf(dst, stride, y);
                std::memcpy(d, rowOf(src, stride, y), std::size_t(width) * 3);
                if (after)
                    after(d, width, y);
            }
        });
        return 1;
    }
    const int count = L.count;

    std::size_t levelBytes = 0;
    for (int i = 1; i < count; ++i)
        levelBytes += 3 * std::size_t(L.lw[i]) * L.lh[i] * (i < count - 1 ? 2 : 1);
    const int bw = (width + 31) >> 4;
    const std::size_t w = std::size_t(width);
    // A band's memory: for the way down, the row sums and three source rows
    // of each channel; for level 0, three channels' level rows, the block
    // and sample weights, and a row of each channel in and out.
    L.downRowsBytes = align64(6 * std::size_t(L.lw[1]) + 16);
    const std::size_t downBytes = L.downRowsBytes + 9 * w;
    const std::size_t upBytes = 3 * LevelRows::bytes(width) + align64(4 * std::size_t(bw)) + align64(6 * w) + 6 * w;
    const std::size_t bandBytes = align64(std::max(downBytes, upBytes));
    const int bands = std::max(1, PXParallelBandCount(height));

    LensBlurBuffers local;
    LensBlurBuffers* work = buffers ? buffers : &local;
    uint8_t* levelMemory = work->levels.reserve(levelBytes);
    uint8_t* bandMemory = work->bands.reserve(bandBytes * std::size_t(bands));
    if (!levelMemory || !bandMemory)
        return 0;
    {
        uint8_t* p = levelMemory;
        for (int i = 1; i < count; ++i)
            for (int c = 0; c < 3; ++c) {
                L.gauss[i][c] = p;
                p += std::size_t(L.lw[i]) * L.lh[i];
                if (i < count - 1) {
                    L.rebuilt[i][c] = p;
                    p += std::size_t(L.lw[i]) * L.lh[i];
                } else {
                    L.rebuilt[i][c] = L.gauss[i][c];   // the coarsest level is kept as it is
                }
            }
    }
    auto scratch = [&](int band) { return bandMemory + std::size_t(band) * bandBytes; };

    try {
        PXParallelBands(L.lh[1], std::min(bands, L.lh[1]), [&](int band, int y0, int y1) {
            reducePackedBand(L, y0, y1, scratch(band));
        });
        for (int i = 1; i + 1 < count; ++i)
            PXParallelBands(L.lh[i + 1], std::min(bands, L.lh[i + 1]), [&](int band, int y0, int y1) {
                reducePlaneBand(L, i, y0, y1, scratch(band));
            });
        for (int i = count - 2; i >= 1; --i)
            PXParallelBands(L.lh[i], std::min(bands, L.lh[i]), [&](int band, int y0, int y1) {
                rebuildPlaneBand(L, i, y0, y1, scratch(band));
            });
        PXParallelBands(height, bands, [&](int band, int y0, int y1) {
            rebuildPackedBand(L, y0, y1, scratch(band), after);
        });
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int ExecuteLensBlur(const uchar* src, int width, int height, int stride, uchar* dst,
                    int levels, int strength)
{
    if (!src || !dst || width <= 0 || height <= 0 || stride < width * 3)
        return 0;
    if (std::min(levels, 8) <= 0) {
        if (dst != src)
            std::memmove(dst, src, std::size_t(stride) * height);
        return 1;
    }
    if (src == dst)   // the blend needs the untouched source
        return 0;
    return tone::lensBlur(src, width, height, stride, dst, levels, strength, nullptr, tone::RowStep());
}

int ExecuteLensBlurNew(const uchar* src, int width, int height, int stride, uchar* dst,
                       int /*unused*/, int strength)
{
    if (!src || !dst || src == dst || width <= 0 || height <= 0 || stride < width * 3)
        return 0;
    strength = std::clamp(strength, 0, 100);
    uchar* plane = static_cast<uchar*>(std::malloc(std::size_t(width) * height));
    int blocksPerRow = 0;
    int* map = blockWeights(width, height, strength, 0.9, &blocksPerRow);
    if (!plane || !map) {
        std::free(plane);
        std::free(map);
        return 0;
    }
    for (int ch = 0; ch < 3; ++ch) {
        extractChannel(src, width, height, stride, ch, plane);
        FilterImage0(plane, width, width, height);
        insertChannel(plane, width, height, dst, stride, ch);
    }
    blendByBlocks(src, dst, width, height, stride, map, blocksPerRow);
    std::free(plane);
    std::free(map);
    return 1;
}

int ExecuteGuassBlur(const uchar* src, int width, int height, int stride, uchar* dst,
                     int strength, double sigma)
{
    if (!src || !dst || src == dst || width <= 0 || height <= 0 || stride < width * 3)
        return 0;
    if (!(sigma > 0.0)) {
        std::memmove(dst, src, std::size_t(stride) * height);
        return 1;
    }
    strength = std::clamp(strength, 0, 100);
    const int radius = int(std::ceil(2.0 * sigma));
    std::vector<int> w(2 * radius + 1);
    for (int k = -radius; k <= radius; ++k)
        w[k + radius] = int(256.0 * std::exp(-double(k) * k / (2.0 * sigma * sigma)) + 0.5);

    uchar* tmp = static_cast<uchar*>(std::malloc(std::size_t(width) * height * 3));
    int blocksPerRow = 0;
    int* map = blockWeights(width, height, strength, 0.8, &blocksPerRow);
    if (!tmp || !map) {
        std::free(tmp);
        std::free(map);
        return 0;
    }
    // Horizontal pass into tmp (packed), vertical pass into dst; weights are
    // renormalised where the kernel leaves the image.
    PXParallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar* s = rowOf(src, stride, y);
            uchar* t = tmp + std::ptrdiff_t(y) * width * 3;
            for (int x = 0; x < width; ++x) {
                const int k0 = std::max(-radius, -x), k1 = std::min(radius, width - 1 - x);
                int sum[3] = {0, 0, 0}, ws = 0;
                for (int k = k0; k <= k1; ++k) {
                    const int wk = w[k + radius];
                    const uchar* p = s + 3 * (x + k);
                    sum[0] += wk * p[0];
                    sum[1] += wk * p[1];
                    sum[2] += wk * p[2];
                    ws += wk;
                }
                for (int c = 0; c < 3; ++c)
                    t[3 * x + c] = uchar((sum[c] + ws / 2) / ws);
            }
        }
    });
    PXParallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const int k0 = std::max(-radius, -y), k1 = std::min(radius, height - 1 - y);
            int ws = 0;
            for (int k = k0; k <= k1; ++k)
                ws += w[k + radius];
            uchar* d = rowOf(dst, stride, y);
            for (int x = 0; x < width * 3; ++x) {
                int sum = 0;
                for (int k = k0; k <= k1; ++k)
                    sum += w[k + radius] * tmp[std::ptrdiff_t(y + k) * width * 3 + x];
                d[x] = uchar((sum + ws / 2) / ws);
            }
        }
    });
    blendByBlocks(src, dst, width, height, stride, map, blocksPerRow);
    std::free(tmp);
    std::free(map);
    return 1;
}

// ---------------------------------------------------------------------------
// Geometric warps
//
// A warp writes each pixel of dst from a fixed-point source position in src,
// sampled bilinearly. A position is inside when it lies between the first
// and the last pixel centre on both axes; the second tap of an axis is read
// only when its fraction is nonzero, so a position on the last row or
// column never reads past it.

namespace {

template <int Bits>
TONE_BODY bool sampleBilinear(const uchar* src, int width, int height, int stride, int sx, int sy, uchar* out)
{
    constexpr int one = 1 << Bits;
    if (sx < 0 || sy < 0 || sx > ((width - 1) << Bits) || sy > ((height - 1) << Bits))
        return false;
    const int x0 = sx >> Bits, y0 = sy >> Bits;
    const int fx = sx & (one - 1), fy = sy & (one - 1);
    const uchar* a = rowOf(src, stride, y0) + 3 * x0;
    const uchar* b = fy ? a + stride : a;
    const int dx = fx ? 3 : 0;
    const int w00 = (one - fx) * (one - fy), w10 = fx * (one - fy), w01 = (one - fx) * fy, w11 = fx * fy;
    for (int c = 0; c < 3; ++c)
        out[c] = uchar((a[c] * w00 + a[c + dx] * w10 + b[c] * w01 + b[c + dx] * w11 + (1 << (2 * Bits - 1))) >> (2 * Bits));
    return true;
}

} // namespace

namespace tone {

RadialWarpGrid::RadialWarpGrid(int width, int height, const std::function<double(double)>& factor)
{
    const int nx = ((width - 1) >> 4) + 2, ny = ((height - 1) >> 4) + 2;
    m_nodesPerRow = nx;
    m_x.resize(std::size_t(nx) * ny);
    m_y.resize(std::size_t(nx) * ny);
    const double cx = (width - 1) * 0.5, cy = (height - 1) * 0.5;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const double dx = 16.0 * i - cx, dy = 16.0 * j - cy;
            const double f = factor(dx * dx + dy * dy);
            m_x[std::size_t(j) * nx + i] = int(std::lround((cx + dx * f) * 256.0));
            m_y[std::size_t(j) * nx + i] = int(std::lround((cy + dy * f) * 256.0));
        }
}

void RadialWarpGrid::position(int x, int y, int* sx, int* sy) const
{
    const std::size_t i = std::size_t(y >> 4) * m_nodesPerRow + (x >> 4);
    const int fx = x & 15, fy = y & 15;
    const int w00 = (16 - fx) * (16 - fy), w10 = fx * (16 - fy), w01 = (16 - fx) * fy, w11 = fx * fy;
    const std::size_t n = std::size_t(m_nodesPerRow);
    *sx = (m_x[i] * w00 + m_x[i + 1] * w10 + m_x[i + n] * w01 + m_x[i + n + 1] * w11 + 128) >> 8;
    *sy = (m_y[i] * w00 + m_y[i + 1] * w10 + m_y[i + n] * w01 + m_y[i + n + 1] * w11 + 128) >> 8;
}

RadialWarpGrid distCorrGrid(int width, int height, int amount, int shape)
{
    const double a = std::clamp(amount, -100, 100) * 0.01, s = std::clamp(shape, 0, 100) * 0.01;
    const double hw = width * 0.5, hh = height * 0.5;
    double R, m, k;
    if (amount < 0) {
        R = std::min(hw, hh);
        m = (0.9 - 0.1 * s) * 0.2 * a;
        k = 0.2 * a * (0.1 + 0.1 * s);
    } else {
        R = std::sqrt(hw * hw + hh * hh);
        m = (0.5 - 0.5 * s) * 0.25 * a;
        k = 0.25 * a * (0.5 * s + 0.5);
    }
    const double R2 = R * R;
    return RadialWarpGrid(width, height, [=](double r2) {
        const double q = r2 / R2;
        return std::sqrt(q) * m + q * k + (1.0 - k - m);
    });
}

double fisheyeRadius(int width, int height, int strength)
{
    const double s = std::clamp(strength, 0, 100);
    const double hw = width * 0.5, hh = height * 0.5;
    return (s * std::min(hw, hh) + (100.0 - s) * std::max(hw, hh)) / 100.0;
}

RadialWarpGrid fisheyeGrid(int width, int height, int strength)
{
    const double s = std::clamp(strength, 0, 100);
    const double d = fisheyeRadius(width, height, strength);
    const double d2 = d * d;
    return RadialWarpGrid(width, height, [=](double r2) {
        return std::sqrt(r2 / d2) * 0.005 * s + (1.0 - 0.005 * s);
    });
}

} // namespace tone

namespace {

bool warpArguments(const uchar* src, int width, int height, int stride, const uchar* dst)
{
    return validImage(src, width, height, stride) && dst && dst != src;
}

void copyImage(const uchar* src, int height, int stride, uchar* dst)
{
    if (dst != src)
        std::memmove(dst, src, std::size_t(stride) * height);
}

// dst from the grid's positions. `lensOut(x, y)` says that a pixel lies
// beyond the lens and is black; a source outside the image makes the pixel
// black when `outsideBlack`, else leaves it as it was.
template <typename LensOut>
void warpByGrid(const uchar* src, int width, int height, int stride, uchar* dst,
                const tone::RadialWarpGrid& grid, bool outsideBlack, LensOut&& lensOut)
{
    PXParallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uchar* d = rowOf(dst, stride, y);
            for (int x = 0; x < width; ++x, d += 3) {
                int sx, sy;
                grid.position(x, y, &sx, &sy);
                const bool out = lensOut(x, y);
                if (!out && sampleBilinear<8>(src, width, height, stride, sx, sy, d))
                    continue;
                if (out || outsideBlack)
                    d[0] = d[1] = d[2] = 0;
            }
        }
    });
}

} // namespace

int ExecuteDistCorr(const uchar* src, int width, int height, int stride, uchar* dst,
                    int amount, int shape)
{
    if (!validImage(src, width, height, stride) || !dst)
        return 0;
    if (amount == 0) {
        copyImage(src, height, stride, dst);
        return 1;
    }
    if (dst == src)
        return 0;
    try {
        const tone::RadialWarpGrid grid = tone::distCorrGrid(width, height, amount, shape);
        warpByGrid(src, width, height, stride, dst, grid, false, [](int, int) { return false; });
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int ExecuteFisheyeDistortion(const uchar* src, int width, int height, int stride, uchar* dst,
                             int strength)
{
    if (!validImage(src, width, height, stride) || !dst)
        return 0;
    if (strength <= 0) {
        copyImage(src, height, stride, dst);
        return 1;
    }
    if (dst == src)
        return 0;
    const double d = tone::fisheyeRadius(width, height, strength);
    const double d2 = d * d, cx = (width - 1) * 0.5, cy = (height - 1) * 0.5;
    try {
        const tone::RadialWarpGrid grid = tone::fisheyeGrid(width, height, strength);
        warpByGrid(src, width, height, stride, dst, grid, true, [=](int x, int y) {
            const double dx = x - cx, dy = y - cy;
            return dx * dx + dy * dy > d2;
        });
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

namespace {

// Q10 source coordinates along one axis of n pixels for a bulge of -100..100:
// the offset from the centre scaled by 1 + a (sqrt(t) - 1), with t the
// offset over the half-length and a = amount / 200.
std::vector<int> bulgePositions(int n, int amount)
{
    std::vector<int> pos(static_cast<std::size_t>(n));
    const double a = std::clamp(amount, -100, 100) / 200.0;
    const double c = (n - 1) * 0.5, half = std::max(c, 0.5);
    for (int i = 0; i < n; ++i) {
        const double o = i - c;
        const int scale = int(std::lround((1.0 + a * (std::sqrt(std::abs(o) / half) - 1.0)) * 1024.0));
        // c + o x scale / 1024, in Q10: (n - 1) x 512 + (2i - (n - 1)) x scale / 2.
        pos[std::size_t(i)] = int((long long)(n - 1) * 512 + (((long long)(2 * i - (n - 1)) * scale) >> 1));
    }
    return pos;
}

} // namespace

int ExecuteDistHoriVert(const uchar* src, int width, int height, int stride, uchar* dst,
                        int horizontal, int vertical)
{
    if (!warpArguments(src, width, height, stride, dst))
        return 0;
    try {
        const std::vector<int> columns = bulgePositions(width, horizontal);
        const std::vector<int> rows = bulgePositions(height, vertical);
        PXParallelRows(height, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                uchar* d = rowOf(dst, stride, y);
                for (int x = 0; x < width; ++x, d += 3)
                    if (!sampleBilinear<10>(src, width, height, stride, columns[std::size_t(x)], rows[std::size_t(y)], d))
                        d[0] = d[1] = d[2] = 0;
            }
        });
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Zoom blur

int MotionBlurBlockShare(int width, int height, int radius, int scale, int bx, int by)
{
    const double hw = width * 0.5, hh = height * 0.5;
    const double half = std::max(std::sqrt(hw * hw + hh * hh), 1e-9);
    const double dx = 16.0 * bx + 8.0 - (width - 1) * 0.5, dy = 16.0 * by + 8.0 - (height - 1) * 0.5;
    const double r = std::sqrt(dx * dx + dy * dy) / half;
    const double v = 0.004 * std::clamp(radius, 0, 100) + 0.5;
    if (r <= v)
        return 0;
    return std::min(int((r - v) / (1.0 - v) * scale + 0.5), scale);
}

int MotionBlurHalvings(int width, int height)
{
    int n = 0;
    for (int side = std::max(width, height); side > 1279 && n < 4; side = (side + 1) >> 1)
        ++n;
    return n;
}

namespace {

// The step toward the centre of the block (bx, by), one of eight.
void zoomStep(int width, int height, int bx, int by, int* sx, int* sy)
{
    const double dx = (width - 1) * 0.5 - (16.0 * bx + 8.0), dy = (height - 1) * 0.5 - (16.0 * by + 8.0);
    static const int steps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    const double pi = 3.14159265358979323846;
    const int k = (int(std::lround(std::atan2(dy, dx) / (pi / 4))) + 8) & 7;
    *sx = steps[k][0];
    *sy = steps[k][1];
}

} // namespace

int ExecuteMotionBlurSmall(const uchar* src, int width, int height, int stride, uchar* dst,
                           int length, int radius)
{
    if (!warpArguments(src, width, height, stride, dst))
        return 0;
    length = std::max(length, 0);
    const int bw = (width + 15) >> 4, bh = (height + 15) >> 4;
    struct Block { int length, sx, sy; };
    std::vector<Block> blocks;
    try {
        blocks.resize(std::size_t(bw) * bh);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            Block& b = blocks[std::size_t(by) * bw + bx];
            b.length = MotionBlurBlockShare(width, height, radius, length, bx, by);
            zoomStep(width, height, bx, by, &b.sx, &b.sy);
        }
    PXParallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uchar* d = rowOf(dst, stride, y);
            for (int x = 0; x < width; ++x, d += 3) {
                const Block& b = blocks[std::size_t(y >> 4) * bw + (x >> 4)];
                int sum[3] = {0, 0, 0};
                for (int k = 0; k <= b.length; ++k) {
                    const int px = std::clamp(x + k * b.sx, 0, width - 1), py = std::clamp(y + k * b.sy, 0, height - 1);
                    const uchar* s = rowOf(src, stride, py) + 3 * px;
                    sum[0] += s[0];
                    sum[1] += s[1];
                    sum[2] += s[2];
                }
                const int n = b.length + 1;
                for (int c = 0; c < 3; ++c)
                    d[c] = uchar((sum[c] + n / 2) / n);
            }
        }
    });
    return 1;
}

int ExecuteMotionBlur(const uchar* src, int width, int height, int stride, uchar* dst,
                      int length, int radius)
{
    if (!warpArguments(src, width, height, stride, dst))
        return 0;
    const int n = MotionBlurHalvings(width, height);
    if (n == 0)
        return ExecuteMotionBlurSmall(src, width, height, stride, dst, length, radius);

    int lw[5], lh[5];
    lw[0] = width;
    lh[0] = height;
    for (int i = 0; i < n; ++i) {
        lw[i + 1] = (lw[i] + 1) >> 1;
        lh[i + 1] = (lh[i] + 1) >> 1;
    }
    const int rw = lw[n], rh = lh[n], rs = (3 * rw + 3) & ~3;
    try {
        std::vector<uchar> levels[5];
        for (int i = 0; i <= n; ++i)
            levels[i].resize(std::size_t(lw[i]) * lh[i]);
        std::vector<uchar> reduced(std::size_t(rs) * rh), blurred(std::size_t(rs) * rh);
        for (int c = 0; c < 3; ++c) {
            extractChannel(src, width, height, stride, c, levels[0].data());
            for (int i = 0; i < n; ++i)
                Reduce_2D(levels[i].data(), lw[i], lw[i], lh[i], levels[i + 1].data(), lw[i + 1]);
            insertChannel(levels[n].data(), rw, rh, reduced.data(), rs, c);
        }
        if (!ExecuteMotionBlurSmall(reduced.data(), rw, rh, rs, blurred.data(), length, radius))
            return 0;
        for (int c = 0; c < 3; ++c) {
            extractChannel(blurred.data(), rw, rh, rs, c, levels[n].data());
            for (int i = n - 1; i >= 0; --i)
                Expand_2D(levels[i].data(), lw[i], lw[i], lh[i], levels[i + 1].data(), lw[i + 1]);
            insertChannel(levels[0].data(), width, height, dst, stride, c);
        }
        const int bw = (width + 15) >> 4, bh = (height + 15) >> 4;
        std::vector<int> map(std::size_t(bw) * bh);
        for (int by = 0; by < bh; ++by)
            for (int bx = 0; bx < bw; ++bx)
                map[std::size_t(by) * bw + bx] = MotionBlurBlockShare(width, height, radius, 256, bx, by);
        blendByBlocks(src, dst, width, height, stride, map.data(), bw);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

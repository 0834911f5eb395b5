#include "engines/tone/PhotoFilters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

inline int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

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

// Per 16 x 16 block, the share (of 256) of the blurred image: `centre` at the
// image centre rising to `far` at the corners, by the block corner's distance.
int* blockWeights(int width, int height, int strength, double far, int* blocksPerRow)
{
    const int bw = (width + 31) >> 4, bh = (height + 31) >> 4;
    int* map = static_cast<int*>(std::malloc(sizeof(int) * std::size_t(bw) * bh));
    if (!map)
        return nullptr;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx)
            map[by * bw + bx] = LensBlurBlockWeight(width, height, strength, far, bx, by);
    *blocksPerRow = bw;
    return map;
}

// dst = (C x dst + (256 - C) x src) >> 8 with C from the pixel's block.
void blendByBlocks(const uchar* src, uchar* dst, int width, int height, int stride,
                   const int* map, int blocksPerRow)
{
    for (int y = 0; y < height; ++y) {
        const uchar* s = src + std::ptrdiff_t(y) * stride;
        uchar* d = dst + std::ptrdiff_t(y) * stride;
        const int* mrow = map + (y >> 4) * blocksPerRow;
        for (int x = 0; x < width; ++x) {
            const int c = mrow[x >> 4];
            const int k = 256 - c;
            for (int ch = 0; ch < 3; ++ch)
                d[3 * x + ch] = uchar((c * d[3 * x + ch] + k * s[3 * x + ch]) >> 8);
        }
    }
}

void extractChannel(const uchar* src, int width, int height, int stride, int ch, uchar* plane)
{
    for (int y = 0; y < height; ++y) {
        const uchar* s = src + std::ptrdiff_t(y) * stride + ch;
        uchar* p = plane + std::ptrdiff_t(y) * width;
        for (int x = 0; x < width; ++x)
            p[x] = s[3 * x];
    }
}

void insertChannel(const uchar* plane, int width, int height, uchar* dst, int stride, int ch)
{
    for (int y = 0; y < height; ++y) {
        uchar* d = dst + std::ptrdiff_t(y) * stride + ch;
        const uchar* p = plane + std::ptrdiff_t(y) * width;
        for (int x = 0; x < width; ++x)
            d[3 * x] = p[x];
    }
}

// Taps of one output position of Reduce_2D along an axis of length n.
struct ReduceTaps
{
    int i0, i1, i2;   // source indices (i1 = centre)
    int w0, w1, w2;
    int shift;        // log2 of the weight sum
};

ReduceTaps reduceTaps(int out, int n)
{
    const int c = 2 * out;
    auto at = [n](int i) { return std::min(i, n - 1); };
    if (out == 0)
        return {0, at(1), 0, 1, 1, 0, 1};
    if (c + 1 >= n)   // odd length: the last output averages the last two
        return {c - 1, at(c), 0, 1, 1, 0, 1};
    return {c - 1, c, c + 1, 1, 2, 1, 2};
}

} // namespace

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
    density = std::min(density, 100);
    const int R = red & 0xff, G = green & 0xff, B = blue & 0xff;
    const int yf = (306 * R + 601 * G + 117 * B) >> 10;
    const int uf = (513 * B - 340 * G - 173 * R) >> 10;
    const int vf = (512 * R - 429 * G - 83 * B) >> 10;
    const int h = int(density * 10.24 + 0.5);
    const int k = 1024 - h;

    for (int y = 0; y < height; ++y) {
        uchar* p = data + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x, p += 3) {
            const int b = p[0], g = p[1], r = p[2];
            int Y = (306 * r + 601 * g + 117 * b) >> 10;
            const int U = (513 * b - 340 * g - 173 * r) >> 10;
            const int V = (512 * r - 429 * g - 83 * b) >> 10;
            const int u1 = (U * k + ((U * yf + Y * uf) >> 8) * h) >> 10;
            const int v1 = (V * k + ((V * yf + Y * vf) >> 8) * h) >> 10;
            int un, vn;
            if (preserveLuminosity) {
                const int w = std::max(128, (3 * Y) >> 1);
                un = (U * (w - 128) + u1 * (384 - w)) >> 8;
                vn = (V * (w - 128) + v1 * (384 - w)) >> 8;
            } else {
                Y = (Y * k + ((Y * yf) >> 8) * h) >> 10;
                un = u1;
                vn = v1;
            }
            const int y10 = Y * 1024;
            p[0] = uchar(clamp255((y10 + 1812 * un) >> 10));
            p[1] = uchar(clamp255((y10 - 352 * un - 731 * vn) >> 10));
            p[2] = uchar(clamp255((y10 + 1437 * vn) >> 10));
        }
    }
    return 1;
}

namespace {

// The lattice with the three output channels of a node packed into one
// 64-bit word, 21 bits apart: a weighted sum of eight nodes (weights summing
// to 4096, values below 256) stays below 2^20 in every field, so one
// multiply-add per node serves all three channels exactly.
const uint64_t* packedCrossTable()
{
    static const std::vector<uint64_t> table = [] {
        std::vector<uint64_t> t(4913);
        for (int i = 0; i < 4913; ++i)
            t[i] = uint64_t(g_pTable[i]) | uint64_t(g_pTable[4913 + i]) << 21
                 | uint64_t(g_pTable[2 * 4913 + i]) << 42;
        return t;
    }();
    return table.data();
}

} // namespace

int ExecuteCrossProcessingImage(uchar* data, int width, int height, int stride)
{
    if (!validImage(data, width, height, stride))
        return 0;
    const uint64_t* lattice = packedCrossTable();
    for (int y = 0; y < height; ++y) {
        uchar* p = data + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x, p += 3) {
            const int b = p[0], g = p[1], r = p[2];
            const unsigned fb = b & 15, fg = g & 15, fr = r & 15;
            const unsigned gb = 16 - fb, gg = 16 - fg, gr = 16 - fr;
            const uint64_t* t = lattice + (b >> 4) + 17 * (g >> 4) + 289 * (r >> 4);
            const uint64_t s = (gb * gg * gr) * t[0] + (fb * gg * gr) * t[1]
                             + (gb * fg * gr) * t[17] + (fb * fg * gr) * t[18]
                             + (gb * gg * fr) * t[289] + (fb * gg * fr) * t[290]
                             + (gb * fg * fr) * t[306] + (fb * fg * fr) * t[307];
            const unsigned mask = (1u << 21) - 1;
            p[0] = uchar((unsigned(s) & mask) >> 12);
            p[1] = uchar((unsigned(s >> 21) & mask) >> 12);
            p[2] = uchar((unsigned(s >> 42) & mask) >> 12);
        }
    }
    return 1;
}

int ExecuteContrastSaturationImage(uchar* data, int width, int height, int stride,
                                   int contrast, int saturation)
{
    if (!validImage(data, width, height, stride))
        return 0;
    if (contrast != 0) {
        const float d = float(contrast) / 200.0f;
        uchar t[256];
        for (int i = 0; i < 256; ++i) {
            const int v = i <= 127 ? i - int(float(64 - std::abs(i - 64)) * d)
                                   : i + int(float(64 - std::abs(i - 192)) * d);
            t[i] = uchar(clamp255(v));
        }
        for (int y = 0; y < height; ++y) {
            uchar* p = data + std::ptrdiff_t(y) * stride;
            for (int x = 0; x < width * 3; ++x)
                p[x] = t[p[x]];
        }
    }
    if (saturation < -100 || saturation > 100)
        return 0;
    if (saturation != 0) {
        int a[256], kk[256];
        for (int i = 0; i < 256; ++i) {
            a[i] = (50 - 128 * saturation * i) / 100;
            kk[i] = 128 * i - a[i];
        }
        for (int y = 0; y < height; ++y) {
            uchar* p = data + std::ptrdiff_t(y) * stride;
            for (int x = 0; x < width; ++x, p += 3) {
                const int mx = std::max({p[0], p[1], p[2]});
                const int mn = std::min({p[0], p[1], p[2]});
                if (mx <= mn)
                    continue;
                const int am = a[mx];
                p[0] = uchar(clamp255((kk[p[0]] + am) >> 7));
                p[1] = uchar(clamp255((kk[p[1]] + am) >> 7));
                p[2] = uchar(clamp255((kk[p[2]] + am) >> 7));
            }
        }
    }
    return 1;
}

int ExecuteBlackAndWhite(uchar* data, int width, int height, int stride)
{
    if (!validImage(data, width, height, stride))
        return 0;
    for (int y = 0; y < height; ++y) {
        uchar* p = data + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x, p += 3) {
            const uchar g = uchar((306 * p[2] + 601 * p[1] + 117 * p[0]) >> 10);
            p[0] = p[1] = p[2] = g;
        }
    }
    return 1;
}

int ExecuteVignetting(uchar* data, int width, int height, int stride, int amount)
{
    if (amount <= 0)
        return 1;
    if (!validImage(data, width, height, stride))
        return 0;
    amount = std::min(amount, 100);
    const long long hw = (width + 1) >> 1, hh = (height + 1) >> 1;
    const long long D = hw * hw + hh * hh;
    const int s = std::max(bitLength(D), 12) - 12;
    const int n = int(D >> s) + 1;
    std::vector<int> table(n);
    for (int i = 0; i < n; ++i) {
        const double r = double(i) * double(1LL << s) / double(D);
        table[i] = int(std::pow(2.0, 2.0 * r * (-0.02 * amount)) * 1024.0 + 0.5);
    }
    for (int y = 0; y < height; ++y) {
        uchar* p = data + std::ptrdiff_t(y) * stride;
        const long long dy2 = (y - hh) * (y - hh);
        for (int x = 0; x < width; ++x, p += 3) {
            const long long d2 = (x - hw) * (x - hw) + dy2;
            const int g = table[std::min<long long>(d2 >> s, n - 1)];
            p[0] = uchar((p[0] * g) >> 10);
            p[1] = uchar((p[1] * g) >> 10);
            p[2] = uchar((p[2] * g) >> 10);
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Pyramid

void Reduce_2D(const uchar* src, int srcStride, int width, int height, uchar* dst, int dstStride)
{
    if (width <= 0 || height <= 0)
        return;
    const int ow = (width + 1) >> 1, oh = (height + 1) >> 1;
    // Columns: output 0 averages source columns 0 and 1, an odd width's last
    // output its last two columns; the others take (1 2 1) around 2X.
    const bool oddTail = (width & 1) && ow > 1;
    const int interiorEnd = oddTail ? ow - 1 : ow;
    std::vector<int> buf(3 * std::size_t(ow));
    int* rows[3] = {buf.data(), buf.data() + ow, buf.data() + 2 * ow};
    auto horizontal = [&](const uchar* s, int* out) {
        out[0] = s[0] + s[std::min(1, width - 1)];
        for (int x = 1; x < interiorEnd; ++x)
            out[x] = s[2 * x - 1] + 2 * s[2 * x] + s[2 * x + 1];
        if (oddTail)
            out[ow - 1] = s[width - 2] + s[width - 1];
    };
    for (int y = 0; y < oh; ++y) {
        const ReduceTaps v = reduceTaps(y, height);
        horizontal(src + std::ptrdiff_t(v.i0) * srcStride, rows[0]);
        horizontal(src + std::ptrdiff_t(v.i1) * srcStride, rows[1]);
        uchar* d = dst + std::ptrdiff_t(y) * dstStride;
        const int* r0 = rows[0];
        const int* r1 = rows[1];
        if (v.w2) {
            horizontal(src + std::ptrdiff_t(v.i2) * srcStride, rows[2]);
            const int* r2 = rows[2];
            for (int x = 0; x < ow; ++x) {
                const int sum = r0[x] + 2 * r1[x] + r2[x];
                d[x] = uchar(sum >> 4);
            }
        } else {
            for (int x = 0; x < ow; ++x)
                d[x] = uchar((r0[x] + r1[x]) >> 3);
        }
        // The edge columns hold two-tap sums: one bit less to shift.
        const int vshift = v.shift;
        auto edge = [&](int x) {
            const int sum = v.w2 ? r0[x] + 2 * r1[x] + rows[2][x] : r0[x] + r1[x];
            d[x] = uchar(sum >> (vshift + 1));
        };
        edge(0);
        if (oddTail)
            edge(ow - 1);
    }
}

void Expand_2D(uchar* dst, int dstStride, int width, int height, const uchar* src, int srcStride)
{
    if (width <= 0 || height <= 0)
        return;
    const int cw = (width + 1) >> 1, ch = (height + 1) >> 1;
    const int pairs = width >> 1;           // fine columns 2X, 2X + 1 with X + 1 < cw
    const int inner = std::min(pairs, cw - 1);
    for (int y = 0; y < height; ++y) {
        const int cy = y >> 1;
        const uchar* a = src + std::ptrdiff_t(cy) * srcStride;
        uchar* d = dst + std::ptrdiff_t(y) * dstStride;
        if (!(y & 1)) {
            for (int x = 0; x < inner; ++x) {
                d[2 * x] = a[x];
                d[2 * x + 1] = uchar((a[x] + a[x + 1]) >> 1);
            }
            for (int x = 2 * inner; x < width; ++x)
                d[x] = a[std::min(x >> 1, cw - 1)];
        } else {
            const uchar* b = src + std::ptrdiff_t(std::min(cy + 1, ch - 1)) * srcStride;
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
}

void FilterImage(int16_t* plane, int stride, int width, int height)
{
    if (width < 3 || height < 3)
        return;
    std::vector<int> buf(3 * std::size_t(width));
    int* rows[3] = {buf.data(), buf.data() + width, buf.data() + 2 * width};
    auto horizontal = [&](int r, int* out) {
        const int16_t* p = plane + std::ptrdiff_t(r) * stride;
        const int shift = r == 0 ? 2 : 4;
        for (int j = 1; j < width - 1; ++j)
            out[j] = (p[j - 1] + 2 * p[j] + p[j + 1]) >> shift;
    };
    horizontal(0, rows[0]);
    horizontal(1, rows[1]);
    for (int i = 1; i < height - 1; ++i) {
        horizontal(i + 1, rows[2]);
        int16_t* p = plane + std::ptrdiff_t(i) * stride;
        for (int j = 1; j < width - 1; ++j)
            p[j] = int16_t((rows[0][j] + 2 * rows[1][j] + rows[2][j]) >> 4);
        int* first = rows[0];
        rows[0] = rows[1];
        rows[1] = rows[2];
        rows[2] = first;
    }
}

void FilterImage0(uchar* plane, int stride, int width, int height)
{
    if (width < 3 || height < 3)
        return;
    std::vector<int> buf(3 * std::size_t(width));
    int* rows[3] = {buf.data(), buf.data() + width, buf.data() + 2 * width};
    auto horizontal = [&](int r, int* out) {
        const uchar* p = plane + std::ptrdiff_t(r) * stride;
        for (int j = 1; j < width - 1; ++j)
            out[j] = (p[j - 1] + 2 * p[j] + p[j + 1]) >> 2;
    };
    horizontal(0, rows[0]);
    horizontal(1, rows[1]);
    for (int i = 1; i < height - 1; ++i) {
        horizontal(i + 1, rows[2]);
        uchar* p = plane + std::ptrdiff_t(i) * stride;
        for (int j = 1; j < width - 1; ++j)
            p[j] = uchar((rows[0][j] + 2 * rows[1][j] + rows[2][j]) >> 2);
        int* first = rows[0];
        rows[0] = rows[1];
        rows[1] = rows[2];
        rows[2] = first;
    }
}

void DiffImage(int16_t* diff, const uchar* a, const uchar* b, int width, int height)
{
    const std::size_t n = std::size_t(std::max(width, 0)) * std::max(height, 0);
    for (std::size_t i = 0; i < n; ++i)
        diff[i] = int16_t(a[i] - b[i]);
}

void AddImage(uchar* out, const uchar* a, const int16_t* diff, int width, int height)
{
    const std::size_t n = std::size_t(std::max(width, 0)) * std::max(height, 0);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = uchar(clamp255(a[i] + diff[i]));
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

int ExecuteLensBlur(const uchar* src, int width, int height, int stride, uchar* dst,
                    int levels, int strength)
{
    if (!src || !dst || width <= 0 || height <= 0 || stride < width * 3)
        return 0;
    int L = std::min(levels, 8);
    if (L <= 0) {
        if (dst != src)
            std::memmove(dst, src, std::size_t(stride) * height);
        return 1;
    }
    if (src == dst)   // the blend needs the untouched source
        return 0;
    strength = std::clamp(strength, 0, 100);

    // Level sizes and buffers.
    int lw[8], lh[8];
    uchar* gauss[8] = {};
    uchar* expand[8] = {};
    int16_t* detail[8] = {};
    lw[0] = width;
    lh[0] = height;
    bool failed = false;
    for (int i = 0; i + 1 < L; ++i) {
        const std::size_t n = std::size_t(lw[i]) * lh[i];
        gauss[i] = static_cast<uchar*>(std::malloc(n));
        expand[i] = static_cast<uchar*>(std::malloc(n));
        detail[i] = static_cast<int16_t*>(std::malloc(n * sizeof(int16_t)));
        if (!gauss[i] || !expand[i] || !detail[i]) {
            failed = true;
            break;
        }
        lw[i + 1] = (lw[i] + 1) >> 1;
        lh[i + 1] = (lh[i] + 1) >> 1;
        if (lw[i] < 4 || lh[i] <= 3) {
            L = i + 2;
            break;
        }
    }
    if (!failed) {
        gauss[L - 1] = static_cast<uchar*>(std::malloc(std::size_t(lw[L - 1]) * lh[L - 1]));
        failed = gauss[L - 1] == nullptr;
    }
    int blocksPerRow = 0;
    int* map = failed ? nullptr : blockWeights(width, height, strength, 0.9, &blocksPerRow);
    if (!map)
        failed = true;

    if (!failed) {
        for (int ch = 0; ch < 3; ++ch) {
            extractChannel(src, width, height, stride, ch, gauss[0]);
            for (int i = 0; i + 1 < L; ++i) {
                Reduce_2D(gauss[i], lw[i], lw[i], lh[i], gauss[i + 1], lw[i + 1]);
                Expand_2D(expand[i], lw[i], lw[i], lh[i], gauss[i + 1], lw[i + 1]);
                DiffImage(detail[i], gauss[i], expand[i], lw[i], lh[i]);
                FilterImage(detail[i], lw[i], lw[i], lh[i]);
            }
            for (int i = L - 2; i >= 0; --i) {
                AddImage(gauss[i], expand[i], detail[i], lw[i], lh[i]);
                if (i > 0)
                    Expand_2D(expand[i - 1], lw[i - 1], lw[i - 1], lh[i - 1], gauss[i], lw[i]);
            }
            insertChannel(gauss[0], width, height, dst, stride, ch);
        }
        blendByBlocks(src, dst, width, height, stride, map, blocksPerRow);
    }

    std::free(map);
    for (int i = 0; i < 8; ++i) {
        std::free(gauss[i]);
        std::free(expand[i]);
        std::free(detail[i]);
    }
    return failed ? 0 : 1;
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
    for (int y = 0; y < height; ++y) {
        const uchar* s = src + std::ptrdiff_t(y) * stride;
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
    for (int y = 0; y < height; ++y) {
        const int k0 = std::max(-radius, -y), k1 = std::min(radius, height - 1 - y);
        int ws = 0;
        for (int k = k0; k <= k1; ++k)
            ws += w[k + radius];
        uchar* d = dst + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width * 3; ++x) {
            int sum = 0;
            for (int k = k0; k <= k1; ++k)
                sum += w[k + radius] * tmp[std::ptrdiff_t(y + k) * width * 3 + x];
            d[x] = uchar((sum + ws / 2) / ws);
        }
    }
    blendByBlocks(src, dst, width, height, stride, map, blocksPerRow);
    std::free(tmp);
    std::free(map);
    return 1;
}

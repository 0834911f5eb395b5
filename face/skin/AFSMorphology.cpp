/*
 * Edits 8-bit mark maps and scores dark spots in a luma plane. FRDilate, FRDilate_KeepOthers and
 * FRErose build their result in a fresh map of 255 and copy it back, so a cell written in a pass
 * is not read again in it. FRMoleMatch slides ring templates from FRFSpecial over the luma with
 * FRFastNCC, which works on integral images and shares cand and out between the template sizes.
 * FRResize, FRReduce and FRMapToOrigin carry maps between scales without blending values.
 */
#include "face/skin/AFSMorphology.h"

#include "face/image/FRImg.h"
#include "face/image/FRImgArith.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// Template values by ring from the centre outward, dark in the middle, so a dark spot in lighter
// surroundings correlates positively.
const uint8_t FRMoleProfile[4][11] = {
    {0, 45, 56, 56, 0, 0, 0, 0, 0, 0, 0},
    {0, 11, 26, 30, 30, 30, 0, 0, 0, 0, 0},
    {0, 4, 13, 21, 24, 24, 24, 24, 0, 0, 0},
    {0, 5, 16, 28, 38, 43, 43, 43, 43, 43, 43},
};

namespace {

// A w x h map of 255 with the map's pitch, or null.
uint8_t* whiteCopy(void* mem, int32_t pitch, int32_t h)
{
    const uint64_t bytes = static_cast<uint64_t>(pitch) * static_cast<uint64_t>(h > 0 ? h : 0);
    auto* t = static_cast<uint8_t*>(FRJMemAlloc(mem, bytes ? bytes : 1));
    if (t)
        FRJMemSet(t, 255, static_cast<size_t>(bytes));
    return t;
}

void replace(void* mem, uint8_t* map, uint8_t* tmp, int32_t pitch, int32_t h)
{
    FRJMemCpy(map, tmp, static_cast<size_t>(pitch) * static_cast<size_t>(h > 0 ? h : 0));
    FRJMemFree(mem, tmp);
}

const uint8_t* profileRow(int32_t n)
{
    switch (n) {
    case 11: return FRMoleProfile[1];
    case 15: return FRMoleProfile[2];
    case 21: return FRMoleProfile[3];
    default: return FRMoleProfile[0];
    }
}

// Sums columns x0 to x1 - 1 and rows y0 to y1 - 1. Entries wrap at 16 bits and the unsigned
// differences cancel that, provided the true sum fits an int16_t: 464 (66000 wrapped) less 65000
// gives 1000.
inline int16_t box16(const int16_t* s, int32_t o, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return static_cast<int16_t>(static_cast<uint16_t>(s[y1 * o + x1]) - static_cast<uint16_t>(s[y1 * o + x0]) -
                                static_cast<uint16_t>(s[y0 * o + x1]) + static_cast<uint16_t>(s[y0 * o + x0]));
}

inline uint32_t box32(const uint32_t* s, int32_t o, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return s[y1 * o + x1] - s[y1 * o + x0] - s[y0 * o + x1] + s[y0 * o + x0];
}

// True when there is nothing to sample (an empty side) or the sizes are
// equal, which copies the rows.
bool emptyOrCopied(const uint8_t* src, int32_t srcPitch, int32_t sw, int32_t sh, uint8_t* dst, int32_t dstPitch,
                   int32_t dw, int32_t dh)
{
    if (dw < 1 || dh < 1 || sw < 1 || sh < 1)
        return true;
    if (sw != dw || sh != dh)
        return false;
    FRJImgMemCpy(dst, dstPitch, src, srcPitch, dw, static_cast<uint32_t>(dh));
    return true;
}

} // namespace

long FRDilate(void* mem, uint8_t* map, int32_t pitch, int32_t w, int32_t h, int32_t kw, int32_t kh, uint8_t value)
{
    uint8_t* t = whiteCopy(mem, pitch, h);
    if (!t)
        return FR_ERR_MEMORY;
    // Only 3 x 3 and 5 x 5 kernels spread marks; with another size the map comes back all 255.
    // Cells within half a kernel of the edge can be reached but do not spread.
    if ((kw == 3 && kh == 3) || (kw == 5 && kh == 5)) {
        const int32_t rx = kw / 2, ry = kh / 2;
        for (int32_t y = ry; y < h - ry; ++y)
            for (int32_t x = rx; x < w - rx; ++x)
                if (map[static_cast<ptrdiff_t>(y) * pitch + x] == value)
                    for (int32_t j = -ry; j <= ry; ++j)
                        std::memset(t + static_cast<ptrdiff_t>(y + j) * pitch + x - rx, value, static_cast<size_t>(kw));
    }
    replace(mem, map, t, pitch, h);
    return FR_OK;
}

// Spreading tests the original map, so other marks hold their place whichever cell comes first:
// with a 3 x 1 kernel and value 1, the row 255 1 2 255 255 becomes 1 1 2 255 255. Other marks
// within half a kernel of the edge turn 255, as the loops do not visit them.
long FRDilate_KeepOthers(void* mem, uint8_t* map, int32_t pitch, int32_t w, int32_t h, int32_t kw, int32_t kh,
                         uint8_t value)
{
    uint8_t* t = whiteCopy(mem, pitch, h);
    if (!t)
        return FR_ERR_MEMORY;
    const int32_t rx = kw / 2, ry = kh / 2;
    for (int32_t y = ry; y < h - ry; ++y)
        for (int32_t x = rx; x < w - rx; ++x) {
            const uint8_t v = map[static_cast<ptrdiff_t>(y) * pitch + x];
            if (v == 255)
                continue;
            if (v != value) {
                t[static_cast<ptrdiff_t>(y) * pitch + x] = v;
                continue;
            }
            for (int32_t j = y - ry; j < y - ry + kh; ++j)
                for (int32_t i = x - rx; i < x - rx + kw; ++i) {
                    const uint8_t u = map[static_cast<ptrdiff_t>(j) * pitch + i];
                    if (u == 255 || u == value)
                        t[static_cast<ptrdiff_t>(j) * pitch + i] = value;
                }
        }
    replace(mem, map, t, pitch, h);
    return FR_OK;
}

// Keeps a cell only if the whole kernel around it holds value. Survivors are written as 0,
// whatever value is; the rest, edge margin included, becomes 255.
long FRErose(void* mem, uint8_t* map, int32_t pitch, int32_t w, int32_t h, int32_t kw, int32_t kh, uint8_t value)
{
    uint8_t* t = whiteCopy(mem, pitch, h);
    if (!t)
        return FR_ERR_MEMORY;
    const int32_t rx = kw / 2, ry = kh / 2;
    for (int32_t y = ry; y < h - ry; ++y)
        for (int32_t x = rx; x < w - rx; ++x) {
            bool all = true;
            for (int32_t j = y - ry; all && j < y - ry + kh; ++j)
                for (int32_t i = x - rx; i < x - rx + kw; ++i)
                    if (map[static_cast<ptrdiff_t>(j) * pitch + i] != value) {
                        all = false;
                        break;
                    }
            if (all)
                t[static_cast<ptrdiff_t>(y) * pitch + x] = 0;
        }
    replace(mem, map, t, pitch, h);
    return FR_OK;
}

// Square rings make the template a set of nested boxes, which the matching relies on. For n = 7
// the middle row reads 56 56 45 0 45 56 56.
void FRFSpecial(uint8_t* tmpl, int32_t pitch, int32_t n)
{
    if (!tmpl || n <= 0)
        return;
    const uint8_t* ring = profileRow(n);
    const int32_t c = n / 2;
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            const int32_t k = std::max(std::abs(x - c), std::abs(y - c));
            tmpl[static_cast<ptrdiff_t>(y) * pitch + x] = k < 11 ? ring[k] : 0;
        }
}

FRNccTemplate FRNccTemplateConstants(const uint8_t* tmpl, int32_t tw, int32_t th)
{
    FRNccTemplate c{};
    int32_t j = 0;
    while ((int64_t{1} << j) <= tw)
        ++j;
    c.shift = 16 + j;
    // A fixed-point reciprocal of tw, which must be at least 1: for 7 the shift is 19 and the
    // multiplier 74899, and 700 * 74899 >> 19 is 100.
    c.multiplier = static_cast<uint32_t>(((uint64_t{1} << j) + (uint64_t{1} << (16 + j)) - 1) / static_cast<uint32_t>(tw));
    uint32_t sum = 0;
    for (int32_t i = 0; i < tw * th; ++i)
        sum += tmpl[i];
    c.mean = sum * 256u / static_cast<uint32_t>(tw * th);
    uint32_t e = 0;
    for (int32_t i = 0; i < tw * th; ++i) {
        const int32_t d = 16 * tmpl[i] - static_cast<int32_t>(c.mean >> 4);
        e += static_cast<uint32_t>(d * d);
    }
    c.energy = e;
    const uint8_t* mid = tmpl + static_cast<ptrdiff_t>(th / 2) * tw;
    // Splits the template into boxes: d0 is the outer ring's value less the mean, with 8 fraction
    // bits, and a step is the change one ring further in. For n = 7 the steps are 0, -11 and -45.
    c.d0 = mid[0] * 256 - static_cast<int32_t>(c.mean);
    c.stepCount = std::min(std::max(tw, th) / 2, 16);
    for (int32_t k = 1; k <= c.stepCount; ++k)
        c.steps[k - 1] = (k < tw ? mid[k] : 0) - (k - 1 < tw ? mid[k - 1] : 0);
    return c;
}

void FRFastNCC(const int16_t* sum, const uint32_t* sumSq, int32_t o, int32_t w, int32_t h, const uint8_t* tmpl,
               int32_t tw, int32_t th, uint8_t* cand, int32_t candPitch, uint8_t* out, int32_t outPitch, int32_t,
               int32_t)
{
    if (tw < 1 || th < 1 || tw > w || th > h)
        return;
    const FRNccTemplate t = FRNccTemplateConstants(tmpl, tw, th);
    const uint32_t vt = t.energy;
    for (int32_t y = 0; y < h - th; ++y)
        for (int32_t x = 0; x < w - tw; ++x) {
            uint8_t* c = cand + static_cast<ptrdiff_t>(y) * candPitch + x;
            if (*c != 0)
                continue;
            const int32_t s0 = box16(sum, o, x, y, x + tw, y + th);
            // mm is the window sum over tw, so for a square template mm * mm is the squared sum
            // over the pixel count, and vi the sum of squared deviations from the window's mean.
            const uint32_t mm = static_cast<uint32_t>((static_cast<uint64_t>(static_cast<uint32_t>(s0)) * t.multiplier) >> t.shift);
            const uint32_t vi = box32(sumSq, o, x, y, x + tw, y + th) - mm * mm;
            if (vi == 0)
                continue;
            uint32_t dn = 0;
            if (vi > 65536)
                dn = (vi >> 8) * (vt >> 8);
            else if (vt >= 0x1000100u)
                dn = vi * (vt >> 16);
            else if (vt > 0xFFFFFFu || vi > 65535)
                continue;
            else
                dn = (vi * (vt >> 8)) >> 8;
            if (dn == 0)
                continue;
            // Box sums replace tw * th products: the whole window times d0, then inner boxes times
            // their steps. Zero steps are skipped, so n = 7 needs three boxes in all.
            int32_t cc = (s0 * t.d0) >> 8;
            for (int32_t k = 1; k <= t.stepCount; ++k)
                if (t.steps[k - 1] != 0 && 2 * k < tw && 2 * k < th)
                    cc += t.steps[k - 1] * box16(sum, o, x + k, y + k, x + tw - k, y + th - k);
            const uint32_t sq = static_cast<uint32_t>(cc) * static_cast<uint32_t>(cc);
            // The quotient is about 256 times the squared correlation, so a correlation of 0.5
            // gives 32 and a score of 160. Squaring loses the sign, which cc restores.
            int32_t sc = static_cast<int32_t>((sq / dn) >> 1);
            if (cc <= 0)
                sc = -sc;
            const int32_t e = std::min(255, std::max(0, sc + 128));
            // Without a positive match here the candidate is closed for later sizes too; a
            // quotient below 2 counts as none.
            if (e <= 128)
                *c = 255;
            else {
                uint8_t* op = out + static_cast<ptrdiff_t>(y) * outPitch + x;
                *op = std::max<uint8_t>(*op, static_cast<uint8_t>(e));
            }
        }
}

long FRMoleMatch(void* mem, const uint8_t* Y, int32_t yPitch, int32_t w, int32_t h, uint8_t* cand,
                 int32_t candPitch, uint8_t* out, int32_t outPitch, int32_t minRadius, int32_t maxRadius,
                 int32_t step)
{
    auto* tmpl = static_cast<uint8_t*>(FRJMemAlloc(mem, 625));
    if (!tmpl)
        return FR_ERR_MEMORY;
    FRJMemSet(out, 0, static_cast<size_t>(outPitch) * static_cast<size_t>(h > 0 ? h : 0));
    if (w < 1 || h < 1 || step < 1 || maxRadius <= minRadius) {
        FRJMemFree(mem, tmpl);
        return FR_OK;
    }
    // At least the largest template the loop asks for; it sets the strip overlap. Radii from 10 to
    // below 35 in steps of 10 end at 30, giving 19.
    const int32_t nmax = 2 * ((3 * (maxRadius - (maxRadius - minRadius) % step)) / 10) + 1;
    const int32_t o = (w + 4) & ~3;
    int32_t r = 1;
    // Doubles the strip count until both integrals, 6 bytes a cell, fit in about 2 MiB: for 1920 x
    // 1080, o is 1924 and r ends at 8, with strips of 135 rows.
    while (6ll * (o / r) * h + 102400 > 2097152 && r < h)
        r *= 2;
    const int32_t t = h / r;
    // With several strips there is room for nmax extra rows, so a template starting in a strip's
    // final rows still fits.
    const int32_t rowsMax = std::min(r == 1 ? t : t + nmax, h);
    const uint64_t cells = static_cast<uint64_t>(rowsMax + 1) * static_cast<uint64_t>(o);
    auto* sum = static_cast<int16_t*>(FRJMemAlloc(mem, cells * sizeof(int16_t)));
    auto* sq = static_cast<uint32_t*>(FRJMemAlloc(mem, cells * sizeof(uint32_t)));
    if (!sum || !sq) {
        FRJMemFree(mem, sum);
        FRJMemFree(mem, sq);
        FRJMemFree(mem, tmpl);
        return FR_ERR_MEMORY;
    }
    for (int32_t strip = 0; strip < r; ++strip) {
        const int32_t y0 = strip * t;
        // a strip's integral never reaches past the luma's last row
        const int32_t rows = std::min(strip == r - 1 ? t : t + nmax, h - y0);
        if (rows < 1)
            continue;
        FRIntegral(Y + static_cast<ptrdiff_t>(y0) * yPitch, yPitch, 0x10, sum, reinterpret_cast<int32_t*>(sq),
                   static_cast<uint32_t>(o), static_cast<uint32_t>(w), static_cast<uint32_t>(rows));
        for (int32_t v = minRadius; v < maxRadius; v += step) {
            // Radius 10 gives n = 7 and 24 gives 15. Above 25 the template would overrun its 625
            // bytes.
            const int32_t n = 2 * ((3 * v) / 10) + 1;
            if (n > 25)
                continue;
            FRFSpecial(tmpl, n, n);
            // FRFastNCC indexes by a window's top left corner; adding n / 2 moves cand and out to
            // its centre, so different sizes meet on the same cell.
            const ptrdiff_t c = static_cast<ptrdiff_t>(y0 + n / 2);
            FRFastNCC(sum, sq, o, w, rows, tmpl, n, n, cand + c * candPitch + n / 2, candPitch,
                      out + c * outPitch + n / 2, outPitch, 0, 0);
        }
    }
    FRJMemFree(mem, sum);
    FRJMemFree(mem, sq);
    FRJMemFree(mem, tmpl);
    return FR_OK;
}

void FRResize(const uint8_t* src, int32_t srcPitch, int32_t sw, int32_t sh, uint8_t* dst, int32_t dstPitch,
              int32_t dw, int32_t dh, int32_t mode)
{
    if (emptyOrCopied(src, srcPitch, sw, sh, dst, dstPitch, dw, dh))
        return;
    if (mode != 0)
        return;
    // The added half unit can carry an index past the source: from 1 cell to 4, ex is 24576 and i
    // = 3 lands on 1, which the min brings back to 0.
    const int64_t ex = ((int64_t{sw} << 16) + 0x8000) / dw, ey = ((int64_t{sh} << 16) + 0x8000) / dh;
    for (int32_t j = 0; j < dh; ++j) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(std::min<int64_t>((j * ey) >> 16, sh - 1)) * srcPitch;
        uint8_t* d = dst + static_cast<ptrdiff_t>(j) * dstPitch;
        for (int32_t i = 0; i < dw; ++i)
            d[i] = s[std::min<int64_t>((i * ex) >> 16, sw - 1)];
    }
}

void FRReduce(const uint8_t* src, int32_t srcPitch, int32_t sw, int32_t sh, uint8_t* dst, int32_t dstPitch,
              int32_t dw, int32_t dh)
{
    if (dw < 1 || dh < 1)
        return;
    // Rounded down, so indices stay below sw without a clamp: 10 cells to 4 picks 0, 2, 5 and 7.
    // The source must not be empty.
    const int64_t ex = (int64_t{sw} << 16) / dw, ey = (int64_t{sh} << 16) / dh;
    for (int32_t j = 0; j < dh; ++j) {
        const uint8_t* s = src + static_cast<ptrdiff_t>((j * ey) >> 16) * srcPitch;
        uint8_t* d = dst + static_cast<ptrdiff_t>(j) * dstPitch;
        for (int32_t i = 0; i < dw; ++i)
            d[i] = s[(i * ex) >> 16];
    }
}

// When the sizes differ, only blocks for cells equal to value are written, so the caller must have
// filled the rest of dst.
void FRMapToOrigin(const uint8_t* src, int32_t srcPitch, int32_t sw, int32_t sh, uint8_t* dst, int32_t dstPitch,
                   int32_t dw, int32_t dh, uint8_t value)
{
    if (emptyOrCopied(src, srcPitch, sw, sh, dst, dstPitch, dw, dh))
        return;
    const int64_t fx = ((int64_t{dw} << 16) + 0x8000) / sw, fy = ((int64_t{dh} << 16) + 0x8000) / sh;
    // One more than the whole scale, so neighbouring blocks leave no gap: from 10 columns to 40,
    // bw is 5, and cells 0 and 1 cover columns 1 to 5 and 5 to 9. Column 0 and row 0 are not
    // painted.
    const int32_t bw = static_cast<int32_t>(fx >> 16) + 1, bh = static_cast<int32_t>(fy >> 16) + 1;
    for (int32_t y = 0; y < sh; ++y)
        for (int32_t x = 0; x < sw; ++x) {
            if (src[static_cast<ptrdiff_t>(y) * srcPitch + x] != value)
                continue;
            const int32_t x0 = static_cast<int32_t>((fx * x) >> 16) + 1, y0 = static_cast<int32_t>((fy * y) >> 16) + 1;
            for (int32_t j = y0; j < std::min(y0 + bh, dh); ++j)
                for (int32_t i = x0; i < std::min(x0 + bw, dw); ++i)
                    dst[static_cast<ptrdiff_t>(j) * dstPitch + i] = value;
        }
}

/*
 * Widens a face mask by skin colour and clears weak blobs from a mask. The widening takes two
 * rounds: the first collects the frame's colours weighted by the mask and raises pixels of
 * frequent colours, the second compares the colours inside and outside the wider mask and raises
 * pixels by that ratio. Histogram writes spread a pixel over neighbouring bins while reads take
 * one bin, so both must keep the same bin widths and index layout. The blob removal is a separate
 * flood fill over the valid rectangle.
 */
#include "face/image/FRSkinMask.h"

#include <algorithm>
#include <cstring>

namespace {

uint8_t* maskAt(const FRMask* m, int32_t x, int32_t y) { return m->data + static_cast<ptrdiff_t>(y) * m->pitch + x; }

int32_t lookupBin(uint32_t p) { return 256 * ((p >> 16 & 0xFF) >> 6) + 16 * ((p >> 8 & 0xFF) >> 4) + ((p & 0xFF) >> 4); }

// Bins of one component around value x with centres (2i + 1) * half: up to
// two (index, weight) pairs.
int tentBins(int32_t x, int32_t shift, int32_t* index, int32_t* weight)
{
    // With shift 4 the centres are 8, 24, 40 and so on. x = 20 gives m = 1: bin 0 gets 16 + 8 - 20
    // = 4 and bin 1 gets 20 - 8 = 12, together the full width 16.
    const int32_t width = 1 << shift, half = width / 2;
    const int32_t m = (x + half) >> shift;
    int k = 0;
    // A value below the first centre or above the last has one neighbour only, so it keeps a
    // single weight smaller than the width.
    if (m >= 1) {
        index[k] = m - 1;
        weight[k++] = width * m + half - x;
    }
    if (width * m + half <= 255) {
        index[k] = m;
        weight[k++] = x - (width * m - half);
    }
    return k;
}

} // namespace

int32_t FRSkinMaskHistoLen() { return FR_SKIN_HISTO_LEN; }

int32_t FRSkinHistoPass(uint32_t p, int32_t* h, int32_t w)
{
    int32_t ai[2], aw[2], bi[2], bw[2], ci[2], cw[2];
    const int na = tentBins(p >> 16 & 0xFF, 6, ai, aw);
    const int nb = tentBins(p >> 8 & 0xFF, 4, bi, bw);
    const int nc = tentBins(p & 0xFF, 4, ci, cw);
    int32_t best = 0;
    for (int a = 0; a < na; ++a)
        for (int b = 0; b < nb; ++b)
            for (int c = 0; c < nc; ++c) {
                int32_t& bin = h[256 * ai[a] + 16 * bi[b] + ci[c]];
                // The three weights multiply to at most 64 * 16 * 16 = 2^14, so the shift brings
                // the split back to the scale of w.
                bin += static_cast<int32_t>((int64_t(w) * aw[a] * bw[b] * cw[c]) >> 14);
                // With weights that are not negative the bins only grow, so the maximum over a
                // series of calls is the histogram's peak.
                best = std::max(best, bin);
            }
    return best;
}

long FRSkinMaskFromFaceMask(void* mem, const FRImg* frame, FRMask* face, int32_t* histogram, FRMask* skin,
                            int32_t sx, int32_t sy)
{
    if (frame && frame->format == FR_FMT_YUV420VU)
        return FR_ERR_FORMAT;
    if (!frame || !face || !skin || !face->data || !skin->data || sx < 1 || sy < 1)
        return FR_ERR_ARG;
    if (face->width != skin->width || face->height != skin->height)
        return FR_ERR_SIZE;
    const int32_t W = face->width, H = face->height;
    // The last mask column reads frame column (W - 1) * sx: a mask 100 wide with sx = 4 needs a
    // frame at least 397 wide.
    if (W > 0 && H > 0 && (int64_t(W - 1) * sx >= frame->width || int64_t(H - 1) * sy >= frame->height))
        return FR_ERR_ARG;
    int32_t* F = static_cast<int32_t*>(FRJMemAlloc(mem, sizeof(int32_t) * FR_SKIN_HISTO_LEN));
    int32_t* G = static_cast<int32_t*>(FRJMemAlloc(mem, sizeof(int32_t) * FR_SKIN_HISTO_LEN));
    if (!F || !G) {
        FRJMemFree(mem, F);
        FRJMemFree(mem, G);
        return FR_ERR_MEMORY;
    }
    std::memset(F, 0, sizeof(int32_t) * FR_SKIN_HISTO_LEN);
    std::memset(G, 0, sizeof(int32_t) * FR_SKIN_HISTO_LEN);
    auto finish = [&](long rc) {
        FRJMemFree(mem, F);
        FRJMemFree(mem, G);
        return rc;
    };
    // The skin mask starts as the face mask and the loops below only raise it.
    FRMaskCpy(face, skin);
    auto pixel = [&](int32_t x, int32_t y) { return FRImgGetPixel(frame, x * sx, y * sy); };

    int32_t c = 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            if (const uint8_t v = *maskAt(face, x, y))
                c = std::max(c, FRSkinHistoPass(pixel(x, y), F, v));
    if (c <= 0)
        return finish(FR_OK);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            uint8_t* p = maskAt(skin, x, y);
            // A share of the peak in 0..255; a colour under 65, about a quarter of the peak,
            // raises nothing.
            const int64_t s = int64_t(F[lookupBin(pixel(x, y))]) * 255 / c;
            if (s >= 65 && s > *p)
                *p = static_cast<uint8_t>(std::min<int64_t>(s, 255));
        }
    FRMaskCpy(skin, face);
    std::memset(F, 0, sizeof(int32_t) * FR_SKIN_HISTO_LEN);

    int32_t dF = 0, dG = 0;
    int64_t g = 0, f = 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const int32_t h = *maskAt(face, x, y);
            const uint32_t p = pixel(x, y);
            dF = std::max(dF, FRSkinHistoPass(p, F, h));
            dG = std::max(dG, FRSkinHistoPass(p, G, 255 - h));
            g += h;
            f += 255 - h;
        }
    // Both sums are shifted down by 8 for K, so a sum under 256 would turn into zero there. This
    // return leaves histogram unwritten.
    if (dF <= 0 || f < 256 || g < 256 || dG <= 0)
        return finish(FR_OK);
    // K scales F / G in steps of 1/256. With equal peaks and equal totals it is 256, so a bin with
    // F = 100 and G = 200 gives 128.
    const float K = (static_cast<float>(dG) / static_cast<float>(dF)) *
                    (static_cast<float>(g >> 8) / static_cast<float>(f >> 8)) * 256.0f;
    const int64_t k = static_cast<int64_t>(K);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            uint8_t* p = maskAt(skin, x, y);
            const int32_t i = lookupBin(pixel(x, y));
            // A bin without outside weight has no ratio; its pixels are raised to at least 180.
            if (G[i] != 0) {
                const int64_t s = k * F[i] / G[i];
                if (s > *p)
                    *p = static_cast<uint8_t>(std::min<int64_t>(s, 255));
            } else if (*p < 180) {
                *p = 180;
            }
        }
    skin->valid = {0, 0, W, H};
    if (histogram)
        std::memcpy(histogram, F, sizeof(int32_t) * FR_SKIN_HISTO_LEN);
    return finish(FR_OK);
}

// Each region is flooded from its first pixel in scan order, measured by
// its own pixels and, when weak, cleared pixel by pixel: regions nested in
// another's box are measured like any other.
long FRRemoveSmallAreaMask(void* mem, FRMask* mask)
{
    if (!mask || !mask->data)
        return FR_ERR_ARG;
    FRRect r = mask->valid;
    FRRectTrim(&r, 0, 0, mask->width, mask->height);
    const int32_t W = r.right - r.left, H = r.bottom - r.top;
    if (W <= 0 || H <= 0)
        return FR_OK;
    const int64_t n = int64_t(W) * H;
    uint8_t* visited = static_cast<uint8_t*>(FRJMemAlloc(mem, static_cast<uint64_t>(n)));
    int32_t* stack = static_cast<int32_t*>(FRJMemAlloc(mem, sizeof(int32_t) * static_cast<uint64_t>(n)));
    int32_t* region = static_cast<int32_t*>(FRJMemAlloc(mem, sizeof(int32_t) * static_cast<uint64_t>(n)));
    if (!visited || !stack || !region) {
        FRJMemFree(mem, visited);
        FRJMemFree(mem, stack);
        FRJMemFree(mem, region);
        return FR_ERR_MEMORY;
    }
    std::memset(visited, 0, static_cast<size_t>(n));
    // Cells are numbered row by row within the trimmed rectangle, so pixels outside it are neither
    // measured nor cleared.
    auto value = [&](int32_t i) -> uint8_t& { return *maskAt(mask, r.left + i % W, r.top + i / W); };
    for (int32_t start = 0; start < n; ++start) {
        if (visited[start] || !value(start))
            continue;
        int64_t top = 0, size = 0, sum = 0;
        visited[start] = 1;
        stack[top++] = start;
        while (top > 0) {
            const int32_t i = stack[--top];
            region[size++] = i;
            sum += value(i);
            const int32_t x = i % W, y = i / W;
            const int32_t next[4] = {x > 0 ? i - 1 : -1, x + 1 < W ? i + 1 : -1, y > 0 ? i - W : -1,
                                     y + 1 < H ? i + W : -1};
            for (const int32_t j : next)
                if (j >= 0 && !visited[j] && value(j)) {
                    // Marking at the push, not at the pop, lets a cell enter the stack once at
                    // most, so n entries are enough for stack and region.
                    visited[j] = 1;
                    stack[top++] = j;
                }
        }
        // Seven full pixels sum to 1785 and are cleared; eight reach 2040 and stay.
        if (sum < FR_SMALL_AREA_SUM)
            for (int64_t k = 0; k < size; ++k)
                value(region[k]) = 0;
    }
    FRJMemFree(mem, visited);
    FRJMemFree(mem, stack);
    FRJMemFree(mem, region);
    return FR_OK;
}

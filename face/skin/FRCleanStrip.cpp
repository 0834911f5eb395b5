/*
 * Cuts a skin mask into regions, and each region into horizontal strips small enough for a
 * work-memory budget, and softens the image strip by strip. FRCleanRegions drives the flow: it
 * copies or extracts a region into a padded private mask, derives its parameters from the region's
 * pixel count, and passes both to FRSkinClean_LineByLine. That wraps its arguments in a StripRun
 * for FRCleanStrips, which scans the mask rows and calls back once per finished strip. The strip's
 * rectangle travels in the mask's valid field, so the field must be set before the strip loop
 * starts. The first non-zero code stops both loops and is returned.
 */
#include "face/skin/FRCleanStrip.h"

#include "face/image/FRMaskRegion.h"
#include "face/skin/FRBlockPass.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

inline int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline uint32_t byteOf(uint32_t word, int32_t k) { return (word >> (8 * k)) & 0xFFu; }

// The old byte is cleared before the new one is merged in: withByte(0x14141900, 1, 0x14) gives
// 0x14141400. k must be 0 to 3, or the shift reaches the width of the word.
inline uint32_t withByte(uint32_t word, int32_t k, uint32_t value)
{
    return (word & ~(0xFFu << (8 * k))) | ((value & 0xFFu) << (8 * k));
}

constexpr int32_t kStripSlack = 32768;
// A region of under 96 x 96 pixels: the skin of a face under about 64
// pixels wide.
constexpr int64_t kSmallFacePixels = 96 * 96;
// Limits a single term of the memory estimate, far above INT32_MAX, so a capped term still makes
// the whole estimate saturate.
constexpr int64_t kCap = int64_t(1) << 33;

} // namespace

// Two ramps meet at level 50. Below it s climbs to 256 while d rests at 256; above it s rests and
// d grows with the square of the level. Level 25 gives s 128, g 89, d 256 and h 286; level 100
// gives s 256, g 179, d 1024 and h 384. Index 0 is the finest level and gets the weakest luma
// strength, s / 2.
void FRSetDefaultCleanParam(FRCleanParam* p, int32_t levels, int32_t level, int32_t model)
{
    if (!p)
        return;
    const int32_t L = clampTo(level, 0, 100);
    const int32_t d = L < 50 ? 256 : L * L * 256 / 2500;
    const int32_t s = L > 50 ? 256 : L * 256 / 50;
    const int32_t g = s * 70 / 100;
    const int32_t h = L > 100 ? 384 : ((L / 2) * 256 + 25600) / 100;
    for (int32_t i = 0; i < 6; ++i) {
        p->lumaMapGain[i] = d;
        p->chromaMapGain[i] = d;
        p->lumaStrength[i] = i == 0 ? s / 2 : g;
        p->chromaStrength[i] = i == 0 ? g : (i == 1 ? s * 80 / 100 : s);
    }
    for (int32_t i = 0; i < 5; ++i) {
        p->lumaDetailGain[i] = i == 0 ? 256 : h;
        p->chromaDetailGain[i] = 256;
    }
    uint32_t luma, chroma;
    switch (model & 0xF) {
    case 1: luma = chroma = 0x14141400u; break;
    case 2: luma = chroma = 0x10101414u; break;
    case 3: luma = chroma = 0x10101014u; break;
    default:
        luma = 0x14141900u;
        chroma = 0x14140000u;
        break;
    }
    // The coarsest level takes the deepest setting; so does the chroma
    // level above it (the coarsest of subsampled chroma).
    if (levels >= 1 && levels <= 3) {
        // Depths of 4 and more need no copy, because byte 3 already serves level 3 and the deeper
        // ones. With 2 levels and model 0 the luma word 0x14141900 becomes 0x14141400.
        luma = withByte(luma, levels - 1, byteOf(luma, 3));
        chroma = withByte(chroma, levels - 1, byteOf(chroma, 3));
    }
    if (levels >= 2 && levels - 2 <= 3)
        chroma = withByte(chroma, levels - 2, byteOf(chroma, 3));
    p->lumaFlags = luma;
    p->chromaFlags = chroma;
    p->levels = levels;
}

// Level 25 gives 128, where the table's entry for the finest level would be 64. FRCleanRegions
// takes the larger of the two.
int32_t FRSmallFaceFinestStrength(int32_t level)
{
    const int32_t L = clampTo(level, 0, 100);
    const int32_t s = L > 50 ? 256 : L * 256 / 50;
    return s * FR_SMALL_FACE_FINEST / 100;
}

int32_t FRCleanWhiteStrength(int32_t whiteLevel)
{
    if (whiteLevel <= 0)
        return 0;
    // The product is 64-bit, so a large level cannot overflow. The limit 12,849 is the last
    // product whose quotient is still 256, so the two branches join without a step.
    const int64_t v = static_cast<int64_t>(whiteLevel) * 96;
    return v > 12849 ? 256 : static_cast<int32_t>(v / 50);
}

int32_t FRCleanBlackStrength(int32_t blackLevel)
{
    if (blackLevel <= 0)
        return 0;
    // Level 200 gives exactly 256 by the formula; cutting off above it also keeps the
    // multiplication within 32 bits.
    return blackLevel > 200 ? 256 : blackLevel * 128 / 100;
}

int32_t FRCleanPyramidLevels(int64_t pixels)
{
    // 131,076 is 4 x 32,769, the first count whose quarter exceeds 32,768, so the loop is skipped
    // where it could not move o. For 1,000,000 pixels the quotients are 250,000, 62,500 and
    // 15,625, so o ends at 8 and the depth is 4.
    int64_t o = 2;
    if (pixels >= 131076)
        while (pixels / (o * o) > 32768)
            o *= 2;
    int32_t levels = 1;
    while (o > 1) {
        o >>= 1;
        ++levels;
    }
    return std::min(levels, 6);
}

void FRCleanRegionParam(FRCleanParam* p, int32_t levels, int32_t softenLevel, int32_t model, int32_t whiteLevel,
                        int32_t blackLevel, uint32_t format)
{
    if (!p)
        return;
    // Must come first: it writes a chroma flag word for any model, which the branch below clears
    // again when chroma is left alone.
    FRSetDefaultCleanParam(p, levels, softenLevel, model);
    p->whiteStrength = FRCleanWhiteStrength(clampTo(whiteLevel, 0, 100));
    p->blackStrength = FRCleanBlackStrength(clampTo(blackLevel, 0, 100));
    if (model & 0xF00) {
        p->chromaLevels = levels;
    } else {
        p->chromaLevels = 0;
        p->chromaFlags = 0;
    }
    // When chroma is off this takes the count from 0 to -1, which still means no chroma levels,
    // since the loops over them test i < chromaLevels.
    if (format >= 0x20000000u)
        p->chromaLevels -= 1;
}

// The budget grows in steps with the image: 3.5 MiB up to 2 Mi pixels, then 4, 8 and 10 MiB above
// 2, 5 and 16 Mi pixels. Larger images thus get taller strips.
int32_t FRCleanStripBudget(int64_t n)
{
    if (n > 16777216)
        return 0xA00000;
    if (n > 5242880)
        return 0x800000;
    if (n > 2097152)
        return 0x400000;
    return 0x380000;
}

int32_t FRCleanStripMemSize(const int32_t size[2], int32_t levels, int32_t chromaLevels, int32_t cellW, int32_t cellH,
                            uint32_t lumaFlags, uint32_t chromaFlags, uint32_t format)
{
    if (!size)
        return INT32_MAX;
    const int64_t w = std::max(size[0], 0), h = std::max(size[1], 0);
    const int32_t deepest = clampTo(std::max(levels, chromaLevels), 0, 24);
    // Border allowance added to both dimensions before they are halved per level; a depth of 4
    // gives 8 << 4 = 128 pixels. The shift is bounded by the clamp to 24.
    const int64_t B = int64_t(8) << deepest;
    // The chroma factor in halves: 4 (two full planes), 2 (two half
    // planes), 1 (two quarter planes).
    const uint32_t group = format & 0xE0000000u;
    const int64_t halves = group == 0 ? 4 : (group == 0x20000000u ? 2 : 1);
    auto chromaTerm = [halves](int64_t v) { return halves == 1 ? v / 2 : v * halves / 2; };
    auto flagAt = [](uint32_t word, int32_t i) { return byteOf(word, std::min(i, 3)); };
    const int64_t cw = std::max(cellW, 1), ch = std::max(cellH, 1);
    // Every term is kept below 2^33 before it is added, so that the sum of
    // at most 64 of them stays exact until it is cut to 32 bits.
    auto product = [](int64_t a, int64_t b) { return a != 0 && b > kCap / a ? kCap : std::min<int64_t>(a * b, kCap); };
    // One weight map: the strip in cells plus 4 cells of margin on either side, its width rounded
    // up to a multiple of 4. It is counted once per level whose flag byte is non-zero.
    const int64_t mapBytes = product((w / cw + 8 + 3) / 4 * 4, h / ch + 8);
    int64_t total = 16384;
    for (int32_t i = 0; i < levels && i < 32; ++i) {
        total += product((w + B) >> i, (h + B) >> i);
        if (flagAt(lumaFlags, i))
            total += mapBytes;
    }
    for (int32_t i = 0; i < chromaLevels && i < 32; ++i) {
        total += chromaTerm(product((w + B) >> i, (h + B) >> i));
        if (flagAt(chromaFlags, i))
            total += chromaTerm(mapBytes);
    }
    return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

// Works greedily: a row joins the open strip if the box around both still fits the budget,
// otherwise the strip is closed and the row is scanned again as the start of the next one. The
// valid rectangle is clipped to the mask's size for scanning, so cells outside the mask are not
// read.
long FRCleanStrips(const FRMask* regionMask, int32_t f, const FRCleanParam* param, int64_t pixels, uint32_t format,
                   long (*onBlock)(void* user, const FRRect* block), void* user)
{
    if (!regionMask || !regionMask->data || !param || !onBlock || f < 1)
        return FR_ERR_ARG;
    const int64_t budget = FRCleanStripBudget(pixels);
    const FRRect region = regionMask->valid;
    const int32_t left = std::max(region.left, 0), right = std::min(region.right, regionMask->width);
    const int32_t bottom = std::min(region.bottom, regionMask->height);
    auto estimate = [&](int32_t cellsW, int32_t cellsH) {
        // The cell counts are multiplied in 64 bits and cut to INT32_MAX, so a huge region gives a
        // saturated estimate rather than a negative one.
        const int32_t size[2] = {static_cast<int32_t>(std::min<int64_t>(int64_t(cellsW) * f, INT32_MAX)),
                                 static_cast<int32_t>(std::min<int64_t>(int64_t(cellsH) * f, INT32_MAX))};
        return int64_t(FRCleanStripMemSize(size, param->levels, param->chromaLevels, f, f, param->lumaFlags,
                                           param->chromaFlags, format)) + kStripSlack;
    };
    bool open = false;
    int32_t start = 0, last = 0, smin = 0, smax = 0;
    // Closes the open strip as a block; returns the row scanning resumes at.
    auto close = [&](long* rc) -> int32_t {
        open = false;
        FRRect block{smin, start, 0, 0};
        // With region.bottom 40, a strip whose last row is 37 ends at 38, while one whose last row
        // is 38 runs on to 40, which avoids a sliver block of one row. The result is always below
        // the strip's first row, so the scan advances after a close.
        block.bottom = start < last && last + 2 < region.bottom ? last + 1 : region.bottom;
        block.right = smin < smax && smax + 2 < region.right ? smax + 1 : region.right;
        if (block.top < block.bottom && block.left < block.right)
            *rc = onBlock(user, &block);
        return block.bottom;
    };
    for (int32_t y = std::max(region.top, 0); y < bottom;) {
        const uint8_t* row = regionMask->data + static_cast<ptrdiff_t>(y) * regionMask->pitch;
        int32_t lo = left;
        while (lo < right && row[lo] == 0)
            ++lo;
        if (lo >= right) {
            ++y;   // a row without skin leaves the open strip as it is
            continue;
        }
        // Needs no lower bound: row[lo] is known to be non-zero, so the search stops there at the
        // latest.
        int32_t hi = right - 1;
        while (row[hi] == 0)
            --hi;
        long rc = FR_OK;
        if (!open) {
            open = true;
            start = last = y;
            smin = lo;
            smax = hi;
            if (estimate(hi - lo + 1, 1) > budget) {
                y = close(&rc);
                if (rc != FR_OK)
                    return rc;
                continue;
            }
            ++y;
            continue;
        }
        const int32_t nmin = std::min(smin, lo), nmax = std::max(smax, hi);
        // The height counts from start, so empty rows between two skin rows are paid for and
        // become part of the block.
        if (estimate(nmax - nmin + 1, y - start + 1) <= budget) {
            last = y;
            smin = nmin;
            smax = nmax;
            ++y;
            continue;
        }
        y = close(&rc);
        if (rc != FR_OK)
            return rc;
    }
    long rc = FR_OK;
    // The resume row no longer matters here; the block's result arrives through rc.
    if (open)
        close(&rc);
    return rc;
}

namespace {

// Carries the arguments of FRSkinClean_LineByLine through the void pointer of the strip callback.
// It borrows its pointers and lives on that function's stack for the duration of the loop.
struct StripRun
{
    void* mem;
    const FRImg* src;
    const FRMask* regionMask;
    int32_t f;
    const FRCleanParam* param;
    FRImg* dst;
};

long runBlock(void* user, const FRRect* rect)
{
    const StripRun& r = *static_cast<const StripRun*>(user);
    // Copies the descriptor, not the cells, so narrowing valid to the strip leaves the region's
    // own rectangle as it was.
    FRMask block = *r.regionMask;
    block.valid = *rect;
    return FRFlt_OneBlock(r.mem, r.dst, r.src, &block, r.f, 0, r.param);
}

} // namespace

long FRSkinClean_LineByLine(void* memContext, const FRImg* src, const FRMask* regionMask, int32_t f,
                            const FRCleanParam* param, FRImg* dst)
{
    if (!src || !dst)
        return FR_ERR_ARG;
    StripRun run{memContext, src, regionMask, f, param, dst};
    // The budget is chosen by the size of the whole source image, not by that of the region.
    return FRCleanStrips(regionMask, f, param, static_cast<int64_t>(src->width) * src->height, dst->format, runBlock,
                         &run);
}

long FRCleanRegions(void* mem, const FRImg* src, FRImg* dst, FRMask* skin, int32_t f, int32_t wholeMask,
                    int32_t softenLevel, int32_t model, int32_t whiteLevel, int32_t blackLevel)
{
    if (!src || !dst || !skin || !skin->data || f < 1)
        return FR_ERR_ARG;
    if (src->width != dst->width || src->height != dst->height)
        return FR_ERR_SIZE;
    if (src->format != dst->format)
        return FR_ERR_FORMAT;
    if (softenLevel <= 0 && whiteLevel <= 0 && blackLevel <= 0)
        return FR_OK;
    const int32_t W = skin->width, H = skin->height;
    // One spare column and row beyond the recorded size.
    FRMask region{};
    long rc = FRMaskCreate(mem, &region, W + 1, H + 1);
    if (rc != FR_OK)
        return rc;
    FRMaskSet(&region, 0);
    // The allocation keeps its spare column and row through the pitch; the recorded size is put
    // back to the mask's so that region extraction sees matching dimensions. The loop repeats this
    // because the edge padding below enlarges it.
    region.width = W;
    region.height = H;
    FRClearMaskFlag(skin);
    const FRRect v = skin->valid;
    int32_t row = v.top;
    rc = FR_OK;
    for (;;) {
        region.width = W;
        region.height = H;
        FRRect r;
        if (wholeMask) {
            FRJImgMemCpy(region.data, region.pitch, skin->data, skin->pitch, W, static_cast<uint32_t>(H));
            r = {0, 0, W, H};
        } else {
            if (FRCatchEachConnectedMask(mem, skin, &region, &row, nullptr) <= 0)
                break;
            const FRRect g = region.valid;
            r.left = g.left > v.left ? g.left - 1 : v.left;
            r.top = g.top > v.top ? g.top - 1 : v.top;
            r.right = g.right < v.right ? g.right + 1 : v.right;
            r.bottom = g.bottom < v.bottom ? g.bottom + 1 : v.bottom;
            if (r.right <= r.left || r.bottom <= r.top)
                continue;
        }
        // At the mask's edge the last cells get a right and lower neighbour
        // of their own values.
        if (wholeMask || r.right == W) {
            // Column W is filled before row H, so that the row copy below, region.width cells
            // long, also fills the corner. The width has to grow as well, or FRCleanStrips would
            // clip the new column away.
            for (int32_t y = 0; y < H; ++y)
                region.data[static_cast<ptrdiff_t>(y) * region.pitch + W] =
                    region.data[static_cast<ptrdiff_t>(y) * region.pitch + W - 1];
            r.right = W + 1;
            region.width = W + 1;
        }
        if (wholeMask || r.bottom == H) {
            std::memcpy(region.data + static_cast<ptrdiff_t>(H) * region.pitch,
                        region.data + static_cast<ptrdiff_t>(H - 1) * region.pitch, static_cast<size_t>(region.width));
            r.bottom = H + 1;
            region.height = H + 1;
        }
        const int64_t f2 = int64_t(f) * f;
        // The grown and padded rectangle can cover more cells than the mask has, so the count is
        // capped at the mask's own area.
        const int64_t pixels = std::min(f2 * W * H, f2 * (r.right - r.left) * (r.bottom - r.top));
        FRCleanParam param{};
        FRCleanRegionParam(&param, FRCleanPyramidLevels(pixels), softenLevel, model, whiteLevel, blackLevel,
                           src->format);
        // A small face's skin texture lies in the finest level, which the
        // table softens at half the strength of the others: a region of a
        // face under about 64 pixels takes it there at full strength.
        if (pixels < kSmallFacePixels)
            param.lumaStrength[0] = std::max(param.lumaStrength[0], FRSmallFaceFinestStrength(softenLevel));
        region.valid = r;
        rc = FRSkinClean_LineByLine(mem, src, &region, f, &param, dst);
        if (rc != FR_OK || wholeMask)
            break;
    }
    // Reached on success and on failure alike once the region mask exists, so the marks are reset
    // and the mask is released in both cases.
    FRClearMaskFlag(skin);
    FRMaskRelease(mem, &region);
    return rc;
}

/*
 * Builds the mouth mask by elimination: skin is grown into a scratch mask from the edges of the
 * chin half of the face, and what stays dark but is walled in by skin is a mouth candidate.
 * FRTW_GetMouthMask drives it all, running edge seeds first, then FRTW_GrowFromBorders for the
 * lines between, each seed going through growAndClear to FRTW_GrowSeed. The growths share one
 * stack and one work mask, whose bit 0 is a visit flag while they run. After them the same mask is
 * thresholded, turned into side counts, then into a 0/255 map that AFSLabelRegions splits into
 * regions.
 */
#include "face/skin/AFSMouthMask.h"

#include "face/image/FRImgArith.h"
#include "face/image/FRMaskRegion.h"
#include "face/skin/AFSAlloc.h"

#include <algorithm>
#include <vector>

// Degrees are expected in 0 to 359. Sector 1 straddles zero, so it is tested apart, and a negative
// angle lands in it too. The rest index the table: 100 gives (100 - 15) / 30 = 2, code 2, and 344
// gives index 10, code 12.
FROrientCode FRTW_OrientCode(int32_t a)
{
    static constexpr FROrientCode kSectors[11] = {5, 6, 2, 7, 8, 4, 9, 10, 3, 11, 12};
    if (a < 15 || a >= 345)
        return 1;
    return kSectors[(a - 15) / 30];
}

namespace {

inline uint8_t* at(const FRImg* g, int32_t x, int32_t y)
{
    return g->chunky.data + static_cast<ptrdiff_t>(y) * g->chunky.pitch + x;
}

inline uint8_t* at(FRMask* m, int32_t x, int32_t y) { return m->data + static_cast<ptrdiff_t>(y) * m->pitch + x; }

// The visit flags of the work view are cleared after a growth that went
// anywhere.
void growAndClear(const FRImg* ratio, AFSCellEntry seed, FRMask* work, AFSCellEntry* stack, int32_t stackBytes)
{
    // A result of 1 means nothing was pushed, so the only flag set is the seed's own. It stays set
    // until a later clear, and growths before that skip the cell.
    if (FRTW_GrowSeed(ratio, seed, work, stack, stackBytes) >= 2)
        FRClearMaskFlag(work);
}

// True for the codes whose chin direction is within 45 degrees of the y axis. Scan lines are then
// rows, so that they run across the face; the other codes use columns.
bool isHorizontal(FROrientCode c) { return c == 1 || c == 4 || c == 5 || c == 8 || c == 9 || c == 12; }

} // namespace

int32_t FRTW_GrowSeed(const FRImg* ratio, AFSCellEntry seed, FRMask* work, AFSCellEntry* stack, int32_t stackBytes)
{
    const int32_t w = work->width, h = work->height;
    int32_t minX = w, minY = h, maxX = 0, maxY = 0;
    // One pop pushes at most four entries, so pushing only while top is at most the capacity less
    // 4 cannot overrun the stack. With 400 bytes there are 100 entries and room is 96. Below four
    // entries room is negative and just the seed is handled.
    const int64_t room = stackBytes / 4 - 4;
    // Cells are compared with the seed, not with their neighbour, so a slow colour gradient cannot
    // carry the growth far from the seed's ratio.
    const int32_t ref = *at(ratio, seed.x, seed.y);
    int64_t top = 0, pushes = 0;
    stack[top++] = seed;
    while (top > 0) {
        const AFSCellEntry e = stack[--top];
        uint8_t* c = at(work, e.x, e.y);
        const int32_t old = *c;
        // The flag is set on popping, not on pushing, so a cell may sit on the stack several
        // times; the later copies end here.
        if (old & 1)
            continue;
        *c = static_cast<uint8_t>(old | 1);
        // Strong skin from an earlier growth is a barrier: it is neither changed nor passed
        // through. This also makes a repeated seed cheap, since its cell already holds about 255.
        if (old > 219)
            continue;
        const int32_t d = ref - *at(ratio, e.x, e.y);
        // d = 12 gives 720 and passes, d = 13 gives 845 and fails. The weakest accepted weight is
        // therefore 255 - 180 = 75, which stays above the later threshold of 64 even without its
        // flag bit.
        if (5 * d * d > 767)
            continue;
        const int32_t u = 255 - ((5 * d * d) >> 2);
        // A weaker match never lowers a weight left by another seed, and the growth does not
        // spread through such a cell.
        if (u < old)
            continue;
        *c = static_cast<uint8_t>(u | 1);
        minX = std::min<int32_t>(minX, e.x);
        minY = std::min<int32_t>(minY, e.y);
        maxX = std::max<int32_t>(maxX, e.x);
        maxY = std::max<int32_t>(maxY, e.y);
        if (top > room)
            continue;
        const int32_t nx[4] = {e.x, e.x - 1, e.x + 1, e.x};
        const int32_t ny[4] = {e.y + 1, e.y, e.y, e.y - 1};
        for (int k = 0; k < 4; ++k) {
            if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h || (*at(work, nx[k], ny[k]) & 1))
                continue;
            stack[top++] = {static_cast<int16_t>(nx[k]), static_cast<int16_t>(ny[k])};
            ++pushes;
        }
    }
    // If no cell was grown, the minima are still w and h and the maxima 0, which leaves an
    // inverted box.
    work->valid = FRRect{minX, minY, maxX, maxY};
    return static_cast<int32_t>(1 + pushes);
}

void FRTW_GrowFromBorders(const FRImg* ratio, const uint8_t* faceMask, int32_t faceMaskPitch, int32_t width,
                          int32_t height, bool rows, AFSCellEntry* stack, int32_t stackBytes, FRMask* work)
{
    const int32_t lines = rows ? height : width, length = rows ? width : height;
    auto face = [&](int32_t line, int32_t pos) {
        return rows ? faceMask[static_cast<ptrdiff_t>(line) * faceMaskPitch + pos]
                    : faceMask[static_cast<ptrdiff_t>(pos) * faceMaskPitch + line];
    };
    auto cellOf = [&](int32_t line, int32_t pos) {
        return rows ? AFSCellEntry{static_cast<int16_t>(pos), static_cast<int16_t>(line)}
                    : AFSCellEntry{static_cast<int16_t>(line), static_cast<int16_t>(pos)};
    };
    // The first and last lines are left out because the caller seeds them separately. Both scans
    // ignore the cell at length - 1. If they stop at the same cell, the second growth ends at once
    // on its high weight.
    for (int32_t line = 1; line + 1 < lines; ++line) {
        for (int32_t pos = 0; pos <= length - 2; ++pos)
            if (face(line, pos) >= 220) {
                growAndClear(ratio, cellOf(line, pos), work, stack, stackBytes);
                break;
            }
        for (int32_t pos = length - 2; pos >= 0; --pos)
            if (face(line, pos) >= 220) {
                growAndClear(ratio, cellOf(line, pos), work, stack, stackBytes);
                break;
            }
    }
}

long FRTW_GetMouthMask(void* memContext, const FRImg* ratio, const FRMask* faceMask, FROrientCode code,
                       const __tag_point* points, int32_t pointCount, FRMask* out)
{
    if (!ratio || !faceMask || !out || !ratio->chunky.data || !faceMask->data || !out->data)
        return FR_ERR_ARG;
    const int32_t W = out->width, H = out->height;
    if (ratio->width < W || ratio->height < H || faceMask->width < W || faceMask->height < H)
        return FR_ERR_ARG;
    // Cleared before the early returns below, so a face without a usable rectangle yields an empty
    // mask together with the success code.
    FRMaskSet(out, 0);
    out->valid = FRRect{0, 0, 0, 0};
    FRRect r = faceMask->valid;
    FRRectTrim(&r, 0, 0, W, H);
    // No face-mask area: no skin to grow from, so no mouth.
    if (r.left >= r.right || r.top >= r.bottom || W < 1 || H < 1)
        return 0;
    FRMask work{};
    long rc = FRMaskCreate(memContext, &work, W, H);
    if (rc != 0)
        return rc;
    FRMaskSet(&work, 0);
    // The stack is sized from the full rectangle, before it is halved, so it has one entry per
    // cell of an area at least as large as the one searched.
    const int64_t seedCells = static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top);
    const int32_t stackBytes = static_cast<int32_t>(seedCells * static_cast<int64_t>(sizeof(AFSCellEntry)));
    AFSCellEntry* stack = AFSAllocZeroed<AFSCellEntry>(memContext, static_cast<uint64_t>(seedCells));
    if (!stack) {
        FRMaskRelease(memContext, &work);
        return FR_ERR_MEMORY;
    }
    // Keeps the half toward the chin. With code 1 and a rectangle from top 40 to bottom 120, top
    // becomes 80. The default branch takes 1, 5 and 12 as well as any unknown code.
    switch (code) {
    case 2: case 6: case 7: r.left = (r.left + r.right) / 2; break;
    case 4: case 8: case 9: r.bottom = (r.top + r.bottom) / 2; break;
    case 3: case 10: case 11: r.right = (r.left + r.right) / 2; break;
    default: r.top = (r.top + r.bottom) / 2; break;
    }
    const int32_t sw = r.right - r.left, sh = r.bottom - r.top;
    // The views are shallow copies with a moved data pointer and the old pitch. Growth in view
    // coordinates therefore writes straight into work, and only work itself is released.
    FRImg ratioView = *ratio;
    ratioView.chunky.data = at(ratio, r.left, r.top);
    ratioView.width = sw;
    ratioView.height = sh;
    FRMask workView = work;
    workView.data = at(&work, r.left, r.top);
    workView.width = sw;
    workView.height = sh;
    const uint8_t* face = faceMask->data + static_cast<ptrdiff_t>(r.top) * faceMask->pitch + r.left;
    const int32_t fp = faceMask->pitch;
    const bool rows = isHorizontal(code);
    // Halving a rectangle one cell wide or high can leave nothing, in which case no skin is grown.
    if (sw > 0 && sh > 0) {
        // Edge seeds: the first and last row (or column), from the first to
        // the last face-mask cell of it.
        const int32_t lines = rows ? sh : sw, length = rows ? sw : sh;
        const int32_t edge[2] = {0, lines - 1};
        // With a single line both edges are the same one, so it is seeded once.
        for (int e = 0; e < (lines > 1 ? 2 : 1); ++e) {
            const int32_t line = edge[e];
            auto faceAt = [&](int32_t pos) {
                return rows ? face[static_cast<ptrdiff_t>(line) * fp + pos] : face[static_cast<ptrdiff_t>(pos) * fp + line];
            };
            int32_t first = -1, last = -1;
            for (int32_t pos = 0; pos < length; ++pos)
                if (faceAt(pos)) {
                    if (first < 0)
                        first = pos;
                    last = pos;
                }
            // Every cell between the first and last face cell is a seed, including gaps where the
            // face mask is 0. A line without face cells keeps first at -1 and is skipped.
            for (int32_t pos = first; first >= 0 && pos <= last; ++pos) {
                const AFSCellEntry seed = rows ? AFSCellEntry{static_cast<int16_t>(pos), static_cast<int16_t>(line)}
                                               : AFSCellEntry{static_cast<int16_t>(line), static_cast<int16_t>(pos)};
                growAndClear(&ratioView, seed, &workView, stack, stackBytes);
            }
        }
        if (lines >= 3)
            FRTW_GrowFromBorders(&ratioView, face, fp, sw, sh, rows, stack, stackBytes, &workView);
    }
    FRJMemFree(memContext, stack);
    // Runs over the whole mask, not just the searched half; cells outside that half were never
    // grown and still hold 0.
    FRImgThresh(work.data, work.pitch, work.data, work.pitch, static_cast<uint32_t>(W), static_cast<uint32_t>(H), 64, 0);

    // Enclosure: a low cell counts the sides on which skin lies within O
    // cells; three or more sides mark it.
    const int32_t O = std::min(W, H) / 2;
    // Walks back or forward from each skin border through the low cells, adding 1 to up to O of
    // them. In 255 0 0 0 255 with O at least 3, each middle cell gets 1 from the left and 1 from
    // the right. Rows and columns together add at most 4, so a cell that starts at 0 stays low and
    // the borders do not move during the passes.
    auto mark = [&](uint8_t* line, ptrdiff_t step, int32_t n) {
        for (int32_t i = 0; i + 1 < n; ++i) {
            const bool lo = line[i * step] <= 64, hiNext = line[(i + 1) * step] > 64;
            if (lo == !hiNext)
                continue;   // no change between i and i + 1
            if (lo) {
                for (int32_t j = i, k = 0; j >= 0 && k < O && line[j * step] <= 64; --j, ++k)
                    ++line[j * step];
            } else {
                for (int32_t j = i + 1, k = 0; j < n && k < O && line[j * step] <= 64; ++j, ++k)
                    ++line[j * step];
            }
        }
    };
    for (int32_t y = 0; y < H; ++y)
        mark(at(&work, 0, y), 1, W);
    for (int32_t x = 0; x < W; ++x)
        mark(at(&work, x, 0), work.pitch, H);
    // The upper limit of 254 keeps cells at 255 out of the marked set.
    for (int32_t y = 0; y < H; ++y) {
        uint8_t* p = at(&work, 0, y);
        for (int32_t x = 0; x < W; ++x)
            p[x] = p[x] >= 3 && p[x] <= 254 ? 255 : 0;
    }

    // The enclosed area nearest the mouth points, or the largest.
    const int64_t cells = static_cast<int64_t>(W) * H;
    uint16_t* labels = AFSAllocZeroed<uint16_t>(memContext, static_cast<uint64_t>(cells));
    AFSCellEntry* fill = labels ? AFSAllocZeroed<AFSCellEntry>(memContext, static_cast<uint64_t>(cells)) : nullptr;
    if (!fill) {
        FRJMemFree(memContext, labels);
        FRMaskRelease(memContext, &work);
        return FR_ERR_MEMORY;
    }
    const bool withPoints = points && pointCount > 0;
    int64_t tx = 0, ty = 0;
    if (withPoints) {
        for (int32_t i = 0; i < pointCount; ++i) {
            tx += points[i].x;
            ty += points[i].y;
        }
        tx /= pointCount;
        ty /= pointCount;
    }
    int64_t sumX = 0, sumY = 0, best = 0;
    int32_t winner = 0;
    // Regions must exceed 1/128 of the mask: at 128 x 96 the count has to be over 96. That count
    // includes repeated pushes, so it can be larger than the region's area.
    const int64_t minCount = cells / 128;
    // The sums take pushed entries plus the seed, exactly what count covers, so sumX / count is a
    // mean weighted by pushes. They must be zeroed after each region. Running out of labels just
    // ends the search with the best region so far.
    AFSLabelRegions(
        labels, W, W, H, 65535, fill, [&](int32_t x, int32_t y) { return *at(&work, x, y) == 255; },
        [&](uint16_t, int32_t x, int32_t y, bool pushed) {
            if (pushed) {
                sumX += x;
                sumY += y;
            }
        },
        [&](uint16_t label, int32_t count, int32_t sx, int32_t sy) {
            sumX += sx;
            sumY += sy;
            if (count > minCount) {
                int64_t score;
                if (withPoints) {
                    const int64_t dx = sumX / count - tx, dy = sumY / count - ty;
                    // Negated so that nearer scores higher: an offset of (3, 4) gives -26 and
                    // beats (6, 8) with -101. These scores are below the initial best of 0, hence
                    // the winner == 0 test that lets the first region in. Ties keep the earlier
                    // region.
                    score = -(dx * dx + dy * dy + 1);
                } else {
                    score = count;
                }
                if (winner == 0 || score > best) {
                    best = score;
                    winner = label;
                }
            }
            sumX = sumY = 0;
        });
    // Without a winner out stays all 0, and the function still returns 0.
    if (winner)
        for (int32_t y = 0; y < H; ++y) {
            const uint16_t* l = labels + static_cast<ptrdiff_t>(y) * W;
            uint8_t* o = at(out, 0, y);
            for (int32_t x = 0; x < W; ++x)
                if (l[x] == winner)
                    o[x] = 255;
        }
    FRMaskRange(out);
    FRJMemFree(memContext, fill);
    FRJMemFree(memContext, labels);
    FRMaskRelease(memContext, &work);
    return 0;
}

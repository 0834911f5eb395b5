/*
 * Smooths one bordered image level block by block, with a strength that a weight map gives per
 * place. FRFlt_Block turns a level's flags into search parameters and passes them to FRFLT_NL,
 * which walks the block grid and skips blocks of weight 0. FRPreFilter first tries to settle a
 * flat block by a simple blend; a block it declines goes to FRNL_OneBlock, which averages similar
 * blocks from the neighbourhood. Blocks are filtered in place, so later ones read samples that
 * earlier ones have changed. One weight table and one scratch buffer serve the whole grid, and the
 * image borders must be filled before the call.
 */
#include "face/skin/FRFltBlock.h"

#include "face/image/FRImg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kWorkBytes = 4096;
// Room for 64 sums of 32 bits, one per sample of an 8 x 8 block. The 16-bit sums use the first
// half and are widened in place.
constexpr int32_t kSumBytes = 64 * 4;

inline int32_t sgn(int32_t v) { return (v > 0) - (v < 0); }
inline int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// floor(log2(v)) of a cell size, a cell below 1 taken as 1.
inline int32_t log2Floor(int32_t v)
{
    int32_t s = 0;
    while (v > 1) {
        v >>= 1;
        ++s;
    }
    return s;
}

// v >> s rounding toward minus infinity, also for negative v.
inline int32_t shiftFloor(int32_t v, int32_t s) { return v >= 0 ? v >> s : -((-v + (1 << s) - 1) >> s); }

// Smallest multiple of 16 that holds 8 + 2 * reach samples: reach 3 gives 16, reach 5 gives 32.
// columnReach rounds the side margin up to a multiple of 4, and the resulting row of 8 + 2 *
// columnReach still fits this pitch.
inline int32_t pitchOf(int32_t reach) { return (2 * reach + 23) / 16 * 16; }
inline int32_t columnReach(int32_t reach) { return (reach + 3) / 4 * 4; }

// FRFLT_NL treats a sample format that fails this test as nothing to do, not as an error.
bool analysed(uint32_t format) { return format == FR_SAMPLE_U8 || format == FR_SAMPLE_I8; }

// Coordinates count from the inner image, past the border; negative ones address the left or top
// border.
const uint8_t* innerAt(const FRBorderBlock* b, int32_t x, int32_t y)
{
    return b->data + static_cast<ptrdiff_t>(b->border.top + y) * b->pitch + b->border.left + x;
}

// The candidate list of one block: displacements and distances, in order.
struct Candidates
{
    int32_t* value;   // distance, then weight
    int32_t* disp;    // dx, dy
    int32_t count;
    int32_t capacity;

    // A full list drops the candidate silently. The capacity of P * P in FRNL_OneBlock is ample:
    // reach 3 gives 256 places, while a square of radius 3 needs 49.
    void push(int32_t dx, int32_t dy, int32_t d)
    {
        if (count >= capacity)
            return;
        value[count] = d;
        disp[2 * count] = dx;
        disp[2 * count + 1] = dy;
        ++count;
    }
};

// a moved one toward 0; 0 becomes -1.
inline int32_t towardZero(int32_t a) { return a > 0 ? a - 1 : (a < 0 ? a + 1 : -1); }

} // namespace

long FRCreateNLTable(void*, FRNLTable* table)
{
    if (!table)
        return FR_ERR_ARG;
    SLDCreateNLTable(table);
    return FR_OK;
}

void FRReleaseNLTable(void*, FRNLTable* table)
{
    SLDReleaseNLTable(table);
}

// Later flag groups override earlier ones, so their order matters: SEARCH1 cancels the walk that
// WALK set, and NOSEARCH clears the radius last. Flags of 0 are accepted, but non-zero flags
// without FR_FLT_ENABLE are an error.
long FRFltNLParamOf(const FRFltLevelParam* lp, FRNLParam* p)
{
    if (!lp || !p)
        return FR_ERR_ARG;
    const uint32_t flags = lp->flags & 0xFFu;
    if (flags && !(flags & FR_FLT_ENABLE))
        return FR_ERR_FLT_FLAGS;
    const int32_t level = std::max(lp->level, 0);
    *p = FRNLParam{lp->alpha, 0, 8, 0, 3, 0, lp->guide};
    if (lp->plane > 0) {
        p->similarity = level == 0 ? 20 : 40;
        if (level >= 2)
            p->step = 4;
    } else {
        // Luma similarity stays at 40 up to level 3, then grows by 40 a level: 80 at level 4, 120
        // at level 5.
        p->similarity = level >= 4 ? 40 * level - 80 : 40;
        if (level >= 2)
            p->step = 4;
    }
    if (flags & FR_FLT_WALK) {
        p->radius = 1;
        p->walk = 2;
        if (level <= 1) {
            p->similarity = 20;
        } else {
            p->similarity = 40;
            p->step = 4;
        }
    }
    if (flags & FR_FLT_SEARCH1) {
        p->radius = 1;
        p->walk = 0;
        p->similarity = 2;
        if (level >= 2)
            p->step = 4;
    }
    if (flags & FR_FLT_FLAT) {
        // Multiplied by the map weight, these become the variance limit of FRPreFilter. Luma at
        // level 0 with weight 4 gives 16 * 4 = 64, a standard deviation of 8. From level 3 on the
        // factor is 0 and the flat test is skipped.
        static const int32_t luma[4] = {16, 8, 1, 0};
        static const int32_t chroma[4] = {4, 2, 1, 0};
        p->flatFactor = level < 4 ? (lp->plane > 0 ? chroma[level] : luma[level]) : 0;
    }
    if (flags & FR_FLT_NOSEARCH)
        p->radius = 0;
    return FR_OK;
}

long FRFlt_Block(void* memContext, FRBorderBlock* level, const FRWeightMap* map, const FRFltLevelParam* lp,
                 FRBorderBlock* out)
{
    if (!level || !lp)
        return FR_ERR_ARG;
    const uint32_t flags = lp->flags & 0xFFu;
    // An alpha of 256 would keep each sample as it is, so the work is skipped. A separate out is
    // not filled on this path and keeps what it held.
    if (lp->alpha == 256 || flags == 0)
        return FR_OK;
    FRNLParam p;
    const long rc = FRFltNLParamOf(lp, &p);
    if (rc != FR_OK)
        return rc;
    return FRFLT_NL(memContext, level, map, &p, out ? out : level);
}

long FRFLT_NL(void* memContext, const FRBorderBlock* level, const FRWeightMap* map, const FRNLParam* p,
              FRBorderBlock* out)
{
    if (!level || !map || !p || !out || !level->data || !out->data || !map->data)
        return FR_ERR_ARG;
    // Only the data pointers decide whether this is in place. A separate out needs the same size
    // and the same left and top borders, because the loop addresses it with the level's inner
    // coordinates.
    if (out->data != level->data) {
        // Filtered into a copy: the level itself stays as it is.
        if (out->width != level->width || out->height != level->height || out->border.left != level->border.left ||
            out->border.top != level->border.top || out->pitch < level->width)
            return FR_ERR_ARG;
        FRJImgMemCpy(out->data, out->pitch, level->data, level->pitch, level->width,
                     static_cast<uint32_t>(std::max(level->height, 0)));
        out->format = level->format;
    }
    const int32_t B = p->step == 4 ? 4 : 8;
    const int32_t W = level->width - level->border.left - level->border.right;
    const int32_t H = level->height - level->border.top - level->border.bottom;
    const uint32_t format = FRFmtSample(level->format);
    if (W <= 0 || H <= 0 || !analysed(format))
        return FR_OK;
    // Moves the grid of 8-wide blocks so that it covers the inner image and overhangs it by at
    // most 4 samples a side. A width of 16 gives starts -4, 4 and 12, ending at 19; a width of 20
    // gives 0, 8 and 16, ending at 23. The borders must hold this overhang plus the search reach:
    // with radius 3, a start of -4 reads 7 rows above and 8 columns to the left.
    const int32_t uStart = (B == 8 && W % 8 <= 3) ? -4 : 0;
    const int32_t vStart = (B == 8 && H % 8 <= 3) ? -4 : 0;
    // Cell sizes are taken down to a power of two so that shifts can replace divisions; a cell of
    // 12 counts as 8.
    const int32_t sx = log2Floor(map->cellW), sy = log2Floor(map->cellH);
    const int32_t hx = (1 << sx) / 2, hy = (1 << sy) / 2;
    FRNLTable table;
    FRCreateNLTable(memContext, &table);
    // The walk starts at the edge of the searched square and moves one sample outward per step, so
    // the two distances add up.
    const int32_t reach = std::max(p->radius, 0) + std::max(p->walk, 0);
    const int32_t workBytes = std::max(kWorkBytes, FRNLWorkSize(reach));
    auto* work = static_cast<uint8_t*>(FRJMemAlloc(memContext, static_cast<uint64_t>(workBytes)));
    if (!work)
        return FR_ERR_MEMORY;
    const FRBorderBlock* guide = p->guide && p->guide->data ? p->guide : nullptr;
    for (int32_t v = vStart; v <= H; v += B) {
        // Picks the nearest map cell, the map having 4 cells of margin before the first inner one.
        // With cells of 8, v = 12 gives (12 + 4) >> 3 = 2, so row 6. Flooring matters for negative
        // v: with cells of 4, v = -4 gives -2, floored to cell -1, so row 3.
        const int32_t my = clampTo(shiftFloor(v + hy, sy) + 4, 0, map->height - 1);
        const uint8_t* mapRow = map->data + static_cast<ptrdiff_t>(my) * map->pitch;
        for (int32_t u = uStart; u <= W; u += B) {
            const int32_t w = mapRow[clampTo(shiftFloor(u + hx, sx) + 4, 0, map->width - 1)];
            if (w == 0)
                continue;
            // Source and target are both out. Neighbouring search windows overlap, so the scan
            // order is part of the result, and running blocks in another order or in parallel
            // would change it.
            uint8_t* block = const_cast<uint8_t*>(innerAt(out, u, v));
            if (p->flatFactor > 0) {
                // The guide is addressed at half scale. u and v are multiples of 4, so the halving
                // is exact for negative starts too.
                const uint8_t* g = guide ? innerAt(guide, u / 2, v / 2) : nullptr;
                if (FRPreFilter(block, out->pitch, block, out->pitch, B, g, guide ? guide->pitch : 0, p->alpha, format,
                                p->flatFactor * w))
                    continue;
            }
            if (reach > 0)
                FRNL_OneBlock(block, out->pitch, block, out->pitch, format, B, p->walk, p->radius, p->alpha, w,
                              p->similarity, &table, work, workBytes);
        }
    }
    FRJMemFree(memContext, work);
    FRReleaseNLTable(memContext, &table);
    return FR_OK;
}

// Returns 1 when the block needs no search, which includes unsupported formats, and 0 when it is
// too textured and left untouched. The variance is measured in src, but the blend reads the
// present samples from out, so both must hold the same block, as they do in FRFLT_NL.
int32_t FRPreFilter(uint8_t* out, int32_t outPitch, const uint8_t* src, int32_t srcPitch, int32_t step,
                    const uint8_t* guide, int32_t guidePitch, int32_t alpha, uint32_t format, int32_t threshold)
{
    format = FRFmtSample(format);
    if (!analysed(format) || !out || !src)
        return 1;
    const int32_t B = step == 4 ? 4 : 8;
    const bool isSigned = format == FR_SAMPLE_I8;
    // The measured window is 8 x 8 for either step. For a 4 x 4 block it starts 2 samples up and
    // left, which centres the block in it.
    const int32_t off = (B - 8) / 2;
    int64_t s1 = 0, s2 = 0;
    for (int32_t y = 0; y < 8; ++y) {
        const uint8_t* r = src + static_cast<ptrdiff_t>(off + y) * srcPitch + off;
        for (int32_t x = 0; x < 8; ++x) {
            const int32_t v = isSigned ? static_cast<int8_t>(r[x]) : r[x];
            s1 += v;
            s2 += v * v;
        }
    }
    // Compares the variance with the threshold without dividing, since 64 * s2 - s1 * s1 is 4096
    // times the variance of 64 samples. Half the samples at 95 and half at 105 give a variance of
    // 25, which passes a threshold of 64; 90 and 110 give 100, which does not.
    if (64 * s2 - s1 * s1 > static_cast<int64_t>(threshold) * 4096)
        return 0;
    if (guide) {
        if (isSigned)
            return 1;
        // Doubles the guide bilinearly: each guide sample yields a 2 x 2 group made of itself and
        // the rounded means with its right, lower and diagonal neighbours. This reads B / 2 + 1
        // guide rows and columns, one beyond the block.
        for (int32_t k = 0; k < B / 2; ++k) {
            const uint8_t* g0 = guide + static_cast<ptrdiff_t>(k) * guidePitch;
            const uint8_t* g1 = g0 + guidePitch;
            uint8_t* o0 = out + static_cast<ptrdiff_t>(2 * k) * outPitch;
            uint8_t* o1 = o0 + outPitch;
            for (int32_t i = 0; i < B / 2; ++i) {
                const int32_t t[4] = {g0[i], (g0[i] + g0[i + 1] + 1) >> 1, (g0[i] + g1[i] + 1) >> 1,
                                      (g0[i] + g0[i + 1] + g1[i] + g1[i + 1] + 2) >> 2};
                uint8_t* at[4] = {o0 + 2 * i, o0 + 2 * i + 1, o1 + 2 * i, o1 + 2 * i + 1};
                // Alpha is the share of the old sample in 256ths: old 120, target 100 and alpha 64
                // give (25600 + 1280 + 128) >> 8 = 105.
                for (int32_t q = 0; q < 4; ++q)
                    *at[q] = static_cast<uint8_t>(clampTo((t[q] * 256 + (*at[q] - t[q]) * alpha + 128) >> 8, 0, 255));
            }
        }
        return 1;
    }
    const int32_t m = static_cast<int32_t>((s1 + 32) >> 6);
    for (int32_t y = 0; y < B; ++y) {
        uint8_t* r = out + static_cast<ptrdiff_t>(y) * outPitch;
        for (int32_t x = 0; x < B; ++x) {
            if (isSigned) {
                const int32_t o = static_cast<int8_t>(r[x]);
                r[x] = static_cast<uint8_t>(static_cast<int8_t>(clampTo((m * 256 + (o - m) * alpha + 128) >> 8, -128, 127)));
            } else {
                r[x] = static_cast<uint8_t>(clampTo((m * 256 + (r[x] - m) * alpha + 128) >> 8, 0, 255));
            }
        }
    }
    return 1;
}

// Layout in bytes: the sums, then 12 per candidate place (4 for the value, 8 for the
// displacement), then the copied neighbourhood of 8 + 2 * reach rows. Reach 3 needs 256 + 3072 +
// 224 = 3552, within the 4096 minimum; reach 5 needs 13120. FRNL_OneBlock splits its buffer in the
// same way, so the two must change together.
int32_t FRNLWorkSize(int32_t reach)
{
    reach = std::max(reach, 0);
    const int32_t P = pitchOf(reach);
    return kSumBytes + 12 * P * P + P * (8 + 2 * reach);
}

// Collects displaced blocks, turns their distances into table weights and blends the weighted mean
// with the block's own samples. Invalid arguments or a buffer smaller than FRNLWorkSize(radius +
// walk) make it return without writing out.
void FRNL_OneBlock(const uint8_t* src, int32_t srcPitch, uint8_t* out, int32_t outPitch, uint32_t format, int32_t step,
                   int32_t walk, int32_t radius, int32_t alpha, int32_t weight, int32_t similarity,
                   const FRNLTable* table, uint8_t* buffer, int32_t bufferSize)
{
    format = FRFmtSample(format);
    radius = std::max(radius, 0);
    walk = std::max(walk, 0);
    const int32_t G = radius + walk;
    if (!analysed(format) || !src || !out || !table || !table->table || !buffer || weight <= 0 ||
        bufferSize < FRNLWorkSize(G))
        return;
    const bool isSigned = format == FR_SAMPLE_I8;
    const int32_t B = step == 4 ? 4 : 8;
    const int32_t P = pitchOf(G), I = columnReach(G);
    const int32_t rows = 8 + 2 * G, cols = 8 + 2 * I;
    if (cols > P)
        return;
    auto* sums = buffer;
    Candidates list{reinterpret_cast<int32_t*>(buffer + kSumBytes), nullptr, 0, P * P};
    list.disp = list.value + P * P;
    uint8_t* local = buffer + kSumBytes + 12 * P * P;

    // 1. The neighbourhood of the 8 x 8 window around the block.
    const int32_t off = (B - 8) / 2;
    const uint8_t* window = src + static_cast<ptrdiff_t>(off) * srcPitch + off;
    // All later reads come from this copy, which is what lets src and out be the same memory.
    FRJImgMemCpy(local, P, window - static_cast<ptrdiff_t>(G) * srcPitch - I, srcPitch, cols,
                 static_cast<uint32_t>(rows));
    const uint8_t* centre = local + static_cast<ptrdiff_t>(G) * P + I;
    // Distances compare the window around the block, also for step 4, so a small block is still
    // matched by its surroundings.
    auto distance = [&](int32_t dx, int32_t dy) {
        return static_cast<int32_t>(FRDiffAbsSum(centre, P, centre + static_cast<ptrdiff_t>(dy) * P + dx, P, format));
    };

    // 2. The square (or the eight neighbours of radius 1).
    list.push(0, 0, 0);
    // The ring lists the straight neighbours before the diagonal ones. The walk below keeps the
    // first of equal distances, so a tie goes to a straight neighbour.
    if (radius == 1) {
        static const int32_t ring[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, 1}, {1, -1}, {-1, 1}};
        for (const auto& d : ring)
            list.push(d[0], d[1], distance(d[0], d[1]));
    } else {
        for (int32_t dy = -radius; dy <= radius; ++dy)
            for (int32_t dx = -radius; dx <= radius; ++dx)
                if (dx || dy)
                    list.push(dx, dy, distance(dx, dy));
    }

    // 3. The walk outward from the best point of the ring.
    if (walk > 0) {
        int32_t x = 0, y = 0;
        int32_t best = -1;
        // Starts at 1 to pass over the block itself, whose distance of 0 would win every time.
        for (int32_t i = 1; i < list.count && radius > 0; ++i) {
            const int32_t dx = list.disp[2 * i], dy = list.disp[2 * i + 1];
            if ((std::abs(dx) == radius || std::abs(dy) == radius) && (best < 0 || list.value[i] < best)) {
                best = list.value[i];
                x = dx;
                y = dy;
            }
        }
        for (int32_t s = 0; s < walk; ++s) {
            // Each step tries the point straight outward and its two neighbours on the same square
            // ring: from (1, 0) these are (2, 0), (2, -1) and (2, 1); from (1, 1) they are (2, 2),
            // (1, 2) and (2, 1). The larger coordinate grows by one per step, so the walk stays
            // inside the copied margin.
            const int32_t nx = x + sgn(x), ny = y + sgn(y);
            int32_t ax, ay, cx, cy;
            if (std::abs(ny) < std::abs(nx)) {
                ax = nx, ay = ny - 1, cx = nx, cy = ny + 1;
            } else if (std::abs(ny) > std::abs(nx)) {
                ax = nx - 1, ay = ny, cx = nx + 1, cy = ny;
            } else {
                ax = towardZero(nx), ay = ny, cx = nx, cy = towardZero(ny);
            }
            const int32_t dn = distance(nx, ny), da = distance(ax, ay), dc = distance(cx, cy);
            // All three points become candidates; only the nearest match sets the next direction,
            // and the outward point wins ties. Radius 1 with a walk of 2 thus lists 9 + 6 = 15
            // candidates.
            list.push(nx, ny, dn);
            list.push(ax, ay, da);
            list.push(cx, cy, dc);
            x = nx, y = ny;
            int32_t d = dn;
            if (da < d) {
                x = ax, y = ay, d = da;
            }
            if (dc < d)
                x = cx, y = cy;
        }
    }

    // 4. Weights: the kept candidates move to the front, in order.
    const uint32_t J = (256u * static_cast<uint32_t>(std::max(similarity, 0)) + static_cast<uint32_t>(weight) / 2u) /
                       static_cast<uint32_t>(weight);
    // Compacting within the same arrays works because kept never passes i, so no unread distance
    // is overwritten.
    int32_t kept = 0;
    uint32_t total = 0;
    for (int32_t i = 0; i < list.count; ++i) {
        // The table index is the distance scaled by similarity / weight, rounded. Similarity 40
        // and weight 8 give J = 1280, so a distance of 256 lands at index 20; weight 16 halves
        // that to 10. The product is 64 bits wide because J times a distance can exceed 32.
        const uint64_t index = (static_cast<uint64_t>(J) * static_cast<uint32_t>(list.value[i]) + 8192u) >> 14;
        if (index >= static_cast<uint64_t>(table->length))
            continue;
        const int32_t w = table->table[index];
        if (w == 0)
            continue;
        list.value[kept] = w;
        list.disp[2 * kept] = list.disp[2 * i];
        list.disp[2 * kept + 1] = list.disp[2 * i + 1];
        total += static_cast<uint32_t>(w);
        ++kept;
    }
    // With nothing kept the total is 0 and there is no mean to form, so the block stays as it is.
    if (kept == 0)
        return;

    // 5. Weighted sums: 16 bits wide for the first 16 candidates, widened
    // before the 17th.
    const uint8_t* own = centre + static_cast<ptrdiff_t>(-off) * P - off;
    // For step 4 the block starts 2 rows and 2 columns inside the window, so own undoes the
    // offset. Weights come from the 8 x 8 window, but only the n x n block is summed.
    auto blockOf = [&](int32_t i) {
        return own + static_cast<ptrdiff_t>(list.disp[2 * i + 1]) * P + list.disp[2 * i];
    };
    auto wOf = [&](int32_t i) { return static_cast<uint32_t>(list.value[i]); };
    const int32_t n = B;
    std::memset(sums, 0, kSumBytes);
    // Sixteen is the limit for 16-bit sums: with table weights up to 16, unsigned samples reach at
    // most 16 * 16 * 255 = 65280.
    const int32_t narrow = std::min(kept, 16);
    int32_t i = 0;
    if (isSigned) {
        for (; i < narrow; ++i)
            FROneWeightSum_I8_I16(reinterpret_cast<int16_t*>(sums), blockOf(i), P, wOf(i), n);
    } else {
        // The largest even count within the first 16: 5 kept candidates give 4, so two pairs are
        // summed and the fifth goes through the single loop.
        const int32_t paired = (std::min(15, kept - 1) + 1) & ~1;
        for (; i + 1 < paired; i += 2)
            FRTwoWeightSum_U8_U16(reinterpret_cast<uint16_t*>(sums), blockOf(i), wOf(i), blockOf(i + 1), wOf(i + 1), P,
                                  n);
        for (; i < narrow; ++i)
            FROneWeightSum_U8_U16(reinterpret_cast<uint16_t*>(sums), blockOf(i), P, wOf(i), n);
    }

    // 6. The blend with the block's own samples (from the copy).
    if (kept <= 16) {
        if (isSigned)
            FRImgFromSum_I8_I16(own, P, total, alpha, n, out, outPitch, reinterpret_cast<const int16_t*>(sums));
        else
            FRImgFromSum_U8_U16(own, P, total, alpha, n, out, outPitch, reinterpret_cast<const uint16_t*>(sums));
        return;
    }
    if (isSigned) {
        // The index i stands at 16 here, so the 32-bit loop continues with the 17th candidate on
        // top of the widened sums.
        FRWidenSumI16(sums, n * n);
        for (; i < kept; ++i)
            FROneWeightSum_I8_I32(reinterpret_cast<int32_t*>(sums), blockOf(i), P, wOf(i), n);
        FRImgFromSum_I8_I32(own, P, total, alpha, n, out, outPitch, reinterpret_cast<const int32_t*>(sums));
    } else {
        FRWidenSumU16(sums, n * n);
        for (; i < kept; ++i)
            FROneWeightSum_U8_U32(reinterpret_cast<uint32_t*>(sums), blockOf(i), P, wOf(i), n);
        FRImgFromSum_U8_U32(own, P, total, alpha, n, out, outPitch, reinterpret_cast<const uint32_t*>(sums));
    }
}

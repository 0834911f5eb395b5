#include "face/skin/FRBlockPass.h"

#include "face/image/FRImgArith.h"
#include "face/image/FRPyramid.h"
#include "face/skin/FRFltTables.h"
#include "imaging/PXParallel.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {

inline int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline uint8_t* levelAt(const FRBorderBlock* b, int32_t x, int32_t y)
{
    return b->data + static_cast<ptrdiff_t>(b->border.top + y) * b->pitch + b->border.left + x;
}

inline uint8_t maskAt(const FRMask* m, int32_t x, int32_t y) { return m->data[static_cast<ptrdiff_t>(y) * m->pitch + x]; }

bool sameGeometry(const FRBorderBlock* a, const FRBorderBlock* b)
{
    return a->width == b->width && a->height == b->height && a->border.left == b->border.left &&
           a->border.top == b->border.top && b->pitch >= b->width;
}

// Calls tone(v, X) -> new value for every pixel of the work rectangle with
// an interpolated mask weight X > 0 and a value v > 0.
template <class Tone>
long forMaskedPixels(FRBorderBlock* level, const FRMask* mask, int32_t c, int32_t strength, FRBorderBlock* out,
                     Tone tone)
{
    if (!level || !mask || !level->data || !mask->data)
        return FR_ERR_ARG;
    if (!out)
        out = level;
    if (out != level) {
        if (!out->data || !sameGeometry(level, out))
            return FR_ERR_ARG;
        FRJImgMemCpy(out->data, out->pitch, level->data, level->pitch, level->width,
                     static_cast<uint32_t>(std::max(level->height, 0)));
    }
    if (FRFmtSample(level->format) != FR_SAMPLE_U8)
        return FR_OK;
    c = std::max(c, 1);
    strength = clampTo(strength, 0, 256);
    const FRRect& v = mask->valid;
    const int32_t L = std::max(v.left - level->border.left / c, 0);
    const int32_t T = std::max(v.top - level->border.top / c, 0);
    const int32_t R = std::min(v.right + level->border.right / c, mask->width);
    const int32_t B = std::min(v.bottom + level->border.bottom / c, mask->height);
    const int64_t Q = 4096 / (static_cast<int64_t>(c) * c);
    for (int32_t y = T; y < B; ++y) {
        const bool lastRow = y + 1 >= mask->height;
        for (int32_t x = L; x < R; ++x) {
            const bool lastColumn = x + 1 >= mask->width;
            const int32_t m = maskAt(mask, x, y);
            const int32_t mR = lastColumn ? m : maskAt(mask, x + 1, y);
            const int32_t mD = lastRow ? m : maskAt(mask, x, y + 1);
            const int32_t mRD = lastColumn || lastRow ? m : maskAt(mask, x + 1, y + 1);
            if (m == 0 && mR == 0 && mD == 0 && mRD == 0)
                continue;
            for (int32_t i = 0; i < c; ++i) {
                const int32_t py = level->border.top + (y - v.top) * c + i;
                if (py < 0 || py >= level->height)
                    continue;
                const uint8_t* in = level->data + static_cast<ptrdiff_t>(py) * level->pitch;
                uint8_t* o = out->data + static_cast<ptrdiff_t>(py) * out->pitch;
                for (int32_t j = 0; j < c; ++j) {
                    const int32_t px = level->border.left + (x - v.left) * c + j;
                    if (px < 0 || px >= level->width)
                        continue;
                    int64_t S;
                    if (lastColumn && lastRow)
                        S = static_cast<int64_t>(c) * c * m;
                    else if (lastColumn)
                        S = static_cast<int64_t>(c) * ((c - i) * m + i * mD);
                    else if (lastRow)
                        S = static_cast<int64_t>(c) * ((c - j) * m + j * mR);
                    else
                        S = static_cast<int64_t>(c - j) * ((c - i) * m + i * mD) +
                            static_cast<int64_t>(j) * ((c - i) * mR + i * mRD);
                    const int32_t X = static_cast<int32_t>((S * Q * strength) >> 20);
                    const int32_t value = in[px];
                    o[px] = X == 0 || value == 0 ? static_cast<uint8_t>(value) : tone(value, X);
                }
            }
        }
    }
    return FR_OK;
}

} // namespace

long FRFlt_Block_White(void*, FRBorderBlock* level, const FRMask* mask, int32_t cell, int32_t strength,
                       FRBorderBlock* out)
{
    return forMaskedPixels(level, mask, cell, strength, out, [](int32_t v, int32_t X) {
        const int32_t k = (X * v) >> 8;
        return static_cast<uint8_t>((256 * k + (256 - k) * v) >> 8);
    });
}

void FRBuildBlackToneLut(uint8_t* lut, uint8_t* marks, int32_t* steps)
{
    for (int32_t i = 0; i < 256; ++i) {
        steps[i] = i;
        marks[i] = 0;
    }
    for (int64_t t = 0; t < 256; ++t) {
        const int64_t x = (32768 + 102400 * t - 145 * t * t) >> 16;
        const int64_t y = (32768 + 25600 * t + 155 * t * t) >> 16;
        if (x >= 0 && x <= 255) {
            steps[x] = static_cast<int32_t>(y);
            marks[x] = 1;
        }
    }
    // Each gap steps linearly from the entry before it toward the next
    // sample; after the last sample the curve stays level.
    for (int32_t i = 1; i < 256; ++i) {
        if (marks[i])
            continue;
        int32_t m = i + 1;
        while (m < 256 && !marks[m])
            ++m;
        steps[i] = m < 256 ? (steps[m] + (m - i) * steps[i - 1]) / (m - i + 1) : steps[i - 1];
    }
    for (int32_t i = 0; i < 256; ++i)
        lut[i] = static_cast<uint8_t>(clampTo(((steps[i] * 360 - 46080) >> 8) + 128, 0, 255));
}

long FRFlt_Block_Black(void* memContext, FRBorderBlock* level, const FRMask* mask, int32_t cell, int32_t strength,
                       FRBorderBlock* out)
{
    if (!level || !mask || !level->data || !mask->data)
        return FR_ERR_ARG;
    auto* tables = static_cast<uint8_t*>(FRJMemAlloc(memContext, 256 + 256 + 1024));
    if (!tables)
        return FR_ERR_MEMORY;
    uint8_t* lut = tables;
    FRBuildBlackToneLut(lut, tables + 256, reinterpret_cast<int32_t*>(tables + 512));
    const long rc = forMaskedPixels(level, mask, cell, strength, out, [lut](int32_t v, int32_t X) {
        return static_cast<uint8_t>((lut[v] * X + v * (256 - X)) >> 8);
    });
    FRJMemFree(memContext, tables);
    return rc;
}

void FRFltFillWeightMap(FRWeightMap* map, const FRBorderBlock* L, const FRMask* mask, int32_t c0, int32_t gain)
{
    if (!map || !map->data || !L || !L->data || !mask || !mask->data)
        return;
    c0 = std::max(c0, 1);
    const FRRect& b = mask->valid;
    const int32_t left = std::min({b.left, 4, L->border.left / c0});
    const int32_t right = std::min({mask->width - b.right, 4, L->border.right / c0});
    const int32_t top = std::min({b.top, 4, L->border.top / c0});
    const int32_t bottom = std::min({mask->height - b.bottom, 4, L->border.bottom / c0});
    const int64_t g = std::max(gain, 0);
    for (int32_t y = b.top - top; y < b.bottom + bottom; ++y) {
        const int32_t my = y - b.top + 4;
        if (y < 0 || y >= mask->height || my < 0 || my >= map->height)
            continue;
        // The cell's top-left pixel, kept inside the level's buffer.
        const int32_t py = clampTo(L->border.top + (y - b.top) * c0, 0, L->height - 1);
        const uint8_t* row = L->data + static_cast<ptrdiff_t>(py) * L->pitch;
        uint8_t* out = map->data + static_cast<ptrdiff_t>(my) * map->pitch;
        for (int32_t x = b.left - left; x < b.right + right; ++x) {
            const int32_t mx = x - b.left + 4;
            if (x < 0 || x >= mask->width || mx < 0 || mx >= map->width)
                continue;
            const int32_t px = clampTo(L->border.left + (x - b.left) * c0, 0, L->width - 1);
            const int64_t w = (maskAt(mask, x, y) * g * FRSoftenLumaFactor[row[px]]) >> 16;
            out[mx] = static_cast<uint8_t>(std::min<int64_t>(w, 255));
        }
    }
}

namespace {

struct Pass
{
    void* mem;
    FRImgPyramid pyramid{};
    FRWeightMap maps[3] = {};
    // Per plane and level, what the signed 8-bit detail band could not
    // hold (null where it held everything).
    int16_t* clipped[3][6] = {};
    ~Pass()
    {
        for (auto& plane : clipped)
            for (int16_t* level : plane)
                FRJMemFree(mem, level);
        for (FRWeightMap& map : maps)
            FRJMemFree(mem, map.data);
        FRIPB_Release(mem, &pyramid);
    }
};

// Blocks of fewer pixels run their planes one after the other: a thread
// would cost more than it saves.
constexpr int64_t kParallelPixels = 256 * 256;

// Runs work(j) for the planes 0..count-1 and returns the first plane's
// failure, or 0: with `parallel`, plane 0 on the calling thread and the
// others on one thread each, else one after the other (stopping at the
// first failure).
template <class Work>
long forPlanes(int32_t count, bool parallel, const Work& work)
{
    if (!parallel || count <= 1) {
        for (int32_t j = 0; j < count; ++j)
            if (const long rc = work(j); rc != FR_OK)
                return rc;
        return FR_OK;
    }
    long codes[3] = {FR_OK, FR_OK, FR_OK};
    std::vector<std::thread> helpers;
    for (int32_t j = 1; j < count && j < 3; ++j)
        helpers.emplace_back([&codes, &work, j] { codes[j] = work(j); });
    codes[0] = work(0);
    for (auto& h : helpers)
        h.join();
    for (long rc : codes)
        if (rc != FR_OK)
            return rc;
    return FR_OK;
}

inline size_t samplesOf(const FRBorderBlock& b)
{
    return static_cast<size_t>(std::max(b.pitch, 0)) * static_cast<size_t>(std::max(b.height, 0));
}

// A detail sample is cut to -128..127, so a step of more than 127 levels
// between a pixel and its prediction from the coarser level (a bright
// badge edge on a dark cap) does not come back from the rebuild. Builds
// band k (which may take level k's own buffer) and the coarser level as
// the pyramid's analysis does, rebuilds level k from them and keeps, where
// that misses the level as it was, the difference; nothing is kept when
// it misses nowhere.
long analyseKeepingClippedDetail(void* mem, FRPyramid& p, int32_t k, int16_t** out)
{
    *out = nullptr;
    long rc = FRPB_ReduceLevel(mem, &p.low[k + 1], nullptr, &p.low[k]);
    const FRBorderBlock level = p.low[k];
    const size_t n = samplesOf(level);
    if (rc != FR_OK || n == 0 || !level.data)
        return rc == FR_OK ? FRPB_DetailLevel(mem, &p.detail[k], nullptr, &p.low[k], &p.low[k + 1]) : rc;
    auto* scratch = static_cast<uint8_t*>(FRJMemAlloc(mem, 2 * n));
    if (!scratch)
        return FR_ERR_MEMORY;
    uint8_t* original = scratch + n;
    std::memcpy(original, level.data, n);
    rc = FRPB_DetailLevel(mem, &p.detail[k], nullptr, &p.low[k], &p.low[k + 1]);
    if (rc == FR_OK) {
        std::memcpy(scratch, original, n);
        FRBorderBlock rebuilt = level;
        rebuilt.data = scratch;
        rebuilt.allocated = 0;
        rc = FRCB_Synthesis(mem, &rebuilt, &p.detail[k], &p.low[k + 1]);
    }
    size_t i = 0;
    while (rc == FR_OK && i < n && scratch[i] == original[i])
        ++i;
    if (rc == FR_OK && i < n) {
        *out = static_cast<int16_t*>(FRJMemAlloc(mem, n * sizeof(int16_t)));
        if (!*out) {
            rc = FR_ERR_MEMORY;
        } else {
            for (size_t j = 0; j < n; ++j)
                (*out)[j] = static_cast<int16_t>(int32_t(original[j]) - scratch[j]);
        }
    }
    FRJMemFree(mem, scratch);
    return rc;
}

// Adds the kept difference, scaled by the band's gain, to a rebuilt level.
void restoreClippedDetail(FRBorderBlock& level, const int16_t* clipped, int32_t gain)
{
    if (!clipped)
        return;
    const size_t n = samplesOf(level);
    for (size_t j = 0; j < n; ++j)
        if (clipped[j] != 0) {
            const int32_t d = (int32_t(clipped[j]) * gain + 128) >> 8;
            level.data[j] = static_cast<uint8_t>(clampTo(int32_t(level.data[j]) + d, 0, 255));
        }
}

// The softened level 0 of one plane laid back over the block as it was,
// pixel by pixel, by the skin mask read between its cell centres: the
// filter decides per block of 8 x 8 (16 x 16 image pixels in a subsampled
// chroma plane), each block by one cell's weight, so without this a block
// reaching into a hole the mask leaves (an eye, the lips) softens what
// lies there too. Cells of at least kFullSkin count wholly; below that the
// result fades to the original, reaching it at cells of 0.
constexpr int32_t kFullSkin = 96;

void keepOutsideTheMask(FRBorderBlock& level, const uint8_t* original, const FRMask* mask, int32_t f, int64_t x0,
                        int64_t y0, int32_t stepX, int32_t stepY)
{
    const int32_t W = level.width - level.border.left - level.border.right;
    const int32_t H = level.height - level.border.top - level.border.bottom;
    if (W <= 0 || H <= 0 || mask->width < 1 || mask->height < 1)
        return;
    const bool isSigned = FRFmtSample(level.format) == FR_SAMPLE_I8;
    const int32_t mw = mask->width, mh = mask->height;
    // Cell weights along one axis: the two cells a pixel lies between and
    // the share of the second, in 1/256.
    struct Tap
    {
        int32_t a, b, t;
    };
    auto taps = [f](int64_t origin, int32_t step, int32_t n, int32_t cells) {
        std::vector<Tap> out(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            // The pixel's centre in cells, from the first cell's centre.
            const int64_t q = (2 * (origin + int64_t(i) * step) + step) * 256 / (2 * int64_t(f)) - 128;
            const int64_t c = q >= 0 ? q >> 8 : -((-q + 255) >> 8);
            const int32_t t = static_cast<int32_t>(q - c * 256);
            out[static_cast<size_t>(i)] = {clampTo(static_cast<int32_t>(c), 0, cells - 1),
                                           clampTo(static_cast<int32_t>(c + 1), 0, cells - 1), t};
        }
        return out;
    };
    const std::vector<Tap> tx = taps(x0, stepX, W, mw), ty = taps(y0, stepY, H, mh);
    for (int32_t y = 0; y < H; ++y) {
        const Tap& v = ty[static_cast<size_t>(y)];
        const uint8_t* r0 = mask->data + static_cast<ptrdiff_t>(v.a) * mask->pitch;
        const uint8_t* r1 = mask->data + static_cast<ptrdiff_t>(v.b) * mask->pitch;
        const ptrdiff_t at = static_cast<ptrdiff_t>(level.border.top + y) * level.pitch + level.border.left;
        uint8_t* out = level.data + at;
        const uint8_t* was = original + at;
        for (int32_t x = 0; x < W; ++x) {
            const Tap& u = tx[static_cast<size_t>(x)];
            const int32_t top = r0[u.a] * (256 - u.t) + r0[u.b] * u.t;
            const int32_t bottom = r1[u.a] * (256 - u.t) + r1[u.b] * u.t;
            const int32_t m = (top * (256 - v.t) + bottom * v.t + 32768) >> 16; // 0..255
            if (m >= kFullSkin)
                continue;
            const int32_t a = m * 256 / kFullSkin;
            if (isSigned) {
                const int32_t o = static_cast<int8_t>(was[x]), n = static_cast<int8_t>(out[x]);
                out[x] = static_cast<uint8_t>(static_cast<int8_t>(o + (((n - o) * a + 128) >> 8)));
            } else {
                out[x] = static_cast<uint8_t>(was[x] + (((out[x] - was[x]) * a + 128) >> 8));
            }
        }
    }
}

inline uint32_t flagByte(uint32_t word, int32_t level) { return (word >> (8 * std::min(level, 3))) & 0xFFu; }

inline int32_t innerWidth(const FRBorderBlock& b) { return b.width - b.border.left - b.border.right; }
inline int32_t innerHeight(const FRBorderBlock& b) { return b.height - b.border.top - b.border.bottom; }

} // namespace

long FRFlt_OneBlock(void* memContext, FRImg* dst, const FRImg* src, const FRMask* blockMask, int32_t f, int32_t,
                    const FRCleanParam* param)
{
    if (!dst || !src || !blockMask || !blockMask->data || !param || f < 1)
        return FR_ERR_ARG;
    if (dst->width != src->width || dst->height != src->height)
        return FR_ERR_SIZE;
    if (dst->format != src->format)
        return FR_ERR_FORMAT;
    const uint32_t format = src->format;
    const int32_t levels = clampTo(param->levels, 1, 6);
    const int32_t chromaLevels = std::min(param->chromaLevels, 6);
    const int32_t planes = chromaLevels > 0 ? static_cast<int32_t>(FRFmtCount(format)) : 1;
    if (planes < 1 || planes > 3)
        return FR_ERR_FORMAT;
    const int32_t maxLevels = std::max(levels, chromaLevels);

    // Pixel rectangle: columns aligned to 4, or 8 for the chroma pairs.
    const int32_t align = planes != 1 || format == FR_FMT_Y8U4V4 ? 8 : 4;
    const FRRect& cells = blockMask->valid;
    const int64_t x0 = (static_cast<int64_t>(cells.left) * f + align - 1) / align * align;
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(cells.right) * f / align * align, src->width);
    const int64_t y0 = static_cast<int64_t>(cells.top) * f;
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(cells.bottom) * f, src->height);
    if (x1 <= x0 || y1 <= y0 || x0 < 0 || y0 < 0)
        return FR_OK;

    Pass pass{memContext};
    const int32_t blockSize[2] = {static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0)};
    const FRRect outer = FRSetRectExt(std::max(8 << (maxLevels - 1), FR_FLT_MIN_BORDER));
    const FRRect minimum = FRSetRectExt(FR_FLT_MIN_BORDER);
    long rc = FRIPB_Init_Ex(memContext, &pass.pyramid, format & ~0xF000u, src->width, src->height, blockSize, &outer,
                            &minimum, levels, chromaLevels > 0 ? chromaLevels : 0, 1);
    if (rc != FR_OK)
        return rc;
    pass.pyramid.channelCount = planes;
    rc = FRIPB_SetPosEx(&pass.pyramid, static_cast<int32_t>(x0), static_cast<int32_t>(y0), blockSize[0], blockSize[1],
                        src->width, src->height);
    if (rc < 0)
        return rc;
    rc = FRIPB_UpdateBlock(&pass.pyramid, src, 1);
    if (rc != FR_OK)
        return rc;
    // Level 0 of each plane as loaded: the analysis may take its buffer.
    std::vector<uint8_t> loaded[3];
    for (int32_t j = 0; j < std::min(pass.pyramid.channelCount, 3); ++j) {
        const FRBorderBlock& l0 = pass.pyramid.pyramids[j].low[0];
        loaded[j].assign(l0.data, l0.data + samplesOf(l0));
    }
    // The analysis, each level's clipped detail kept on the way; the planes
    // are independent of each other.
    const int32_t planeCount = pass.pyramid.channelCount;
    const bool parallel = planeCount > 1 && PXParallelThreadCount() > 1 &&
                          int64_t(blockSize[0]) * blockSize[1] >= kParallelPixels;
    rc = forPlanes(planeCount, parallel, [&](int32_t j) -> long {
        FRPyramid& p = pass.pyramid.pyramids[j];
        if (!p.low)
            return FR_ERR_ARG;
        for (int32_t k = 0; k + 1 < p.levels; ++k) {
            int16_t* kept = nullptr;
            const long r = analyseKeepingClippedDetail(memContext, p, k, &kept);
            if (j < 3 && k < 6)
                pass.clipped[j][k] = kept;
            else
                FRJMemFree(memContext, kept);
            if (r != FR_OK)
                return r;
        }
        return FR_OK;
    });
    if (rc != FR_OK)
        return rc;

    // Tone of the coarsest luma level.
    FRPyramid& luma = pass.pyramid.pyramids[0];
    const int32_t nY = luma.levels;
    FRBorderBlock* coarsest = &luma.low[nY - 1];
    const int32_t c0 = std::max(f >> (nY - 1), 1);
    if (param->whiteStrength != 0)
        FRFlt_Block_White(memContext, coarsest, blockMask, c0, param->whiteStrength, coarsest);
    if (param->blackStrength != 0) {
        rc = FRFlt_Block_Black(memContext, coarsest, blockMask, c0, param->blackStrength, coarsest);
        if (rc != FR_OK)
            return rc;
    }

    // The weight map, one byte per cell and a margin of 4: one per plane, so
    // that the planes can be rebuilt together. Every fill writes the same
    // entries (the block and the margin the mask and the coarsest level
    // hold) and the rest stay 0, so each plane's map reads as the one shared
    // map did.
    const int32_t mapWidth = cells.right - cells.left + 8, mapHeight = cells.bottom - cells.top + 8;
    const int32_t mapPitch = static_cast<int32_t>(FRJMemLength(static_cast<uint32_t>(mapWidth)));
    const uint64_t mapBytes = static_cast<uint64_t>(mapPitch) * static_cast<uint64_t>(mapHeight);
    for (int32_t j = 0; j < planeCount; ++j) {
        FRWeightMap& map = pass.maps[j];
        map.width = mapWidth;
        map.height = mapHeight;
        map.pitch = mapPitch;
        map.margin = FRSetRectExt(4);
        map.data = static_cast<uint8_t*>(FRJMemAlloc(memContext, mapBytes));
        if (!map.data)
            return FR_ERR_MEMORY;
        std::memset(map.data, 0, static_cast<size_t>(mapBytes));
    }

    const int32_t lumaWidth = innerWidth(luma.low[0]), lumaHeight = innerHeight(luma.low[0]);
    // Rebuilds the levels [first, last] of plane j, coarsest first.
    auto rebuild = [&](int32_t j, int32_t last, int32_t first) -> long {
        FRPyramid& p = pass.pyramid.pyramids[j];
        FRWeightMap& map = pass.maps[j];
        const bool isLuma = j == 0;
        const uint32_t word = isLuma ? param->lumaFlags : param->chromaFlags;
        const int32_t* strength = isLuma ? param->lumaStrength : param->chromaStrength;
        const int32_t* mapGain = isLuma ? param->lumaMapGain : param->chromaMapGain;
        const int32_t* detailGain = isLuma ? param->lumaDetailGain : param->chromaDetailGain;
        const int32_t n = std::min(p.levels, 6);
        const int64_t planeW = innerWidth(p.low[0]), planeH = innerHeight(p.low[0]);
        for (int32_t O = std::min(last, n - 1); O >= first; --O) {
            FRFltLevelParam lp{};
            lp.alpha = strength[O] > 255 ? 0 : 256 - clampTo(strength[O], 0, 256);
            lp.plane = j;
            lp.level = O;
            lp.flags = flagByte(word, O);
            map.cellW = static_cast<int32_t>(lumaWidth > 0 ? planeW * f / lumaWidth : f) >> O;
            map.cellH = static_cast<int32_t>(lumaHeight > 0 ? planeH * f / lumaHeight : f) >> O;
            if (lp.flags != 0)
                FRFltFillWeightMap(&map, coarsest, blockMask, c0, mapGain[O]);
            FRBorderBlock* level = &p.low[O];
            long r;
            if (O < n - 1) {
                FRBorderBlock* band = &p.detail[O];
                r = FRImgMulti(band->data, band->pitch, band->format, band->data, band->pitch, band->format,
                               static_cast<uint32_t>(band->width), static_cast<uint32_t>(band->height),
                               detailGain[O]);
                if (r != FR_OK)
                    return r;
                const int16_t* clipped = j < 3 ? pass.clipped[j][O] : nullptr;
                if (isLuma) {
                    r = FRCB_Synthesis(memContext, level, band, &p.low[O + 1]);
                    if (r == FR_OK) {
                        restoreClippedDetail(*level, clipped, detailGain[O]);
                        lp.guide = &p.low[O + 1];
                        r = FRFlt_Block(memContext, level, &map, &lp, level);
                    }
                } else {
                    r = FRFlt_Block(memContext, band, &map, &lp, band);
                    if (r == FR_OK)
                        r = FRCB_Synthesis(memContext, level, band, &p.low[O + 1]);
                    if (r == FR_OK)
                        restoreClippedDetail(*level, clipped, detailGain[O]);
                }
            } else {
                r = FRFlt_Block(memContext, level, &map, &lp, level);
            }
            if (r != FR_OK)
                return r;
        }
        return FR_OK;
    };
    // The coarsest luma level is filtered first: every plane's weight map
    // reads it as that leaves it, and no later step changes it.
    rc = rebuild(0, nY - 1, nY - 1);
    if (rc != FR_OK)
        return rc;
    rc = forPlanes(planeCount, parallel, [&](int32_t j) {
        const long r = j == 0 ? rebuild(0, nY - 2, 0) : rebuild(j, 6, 0);
        if (r == FR_OK && j < 3) {
            FRBorderBlock& l0 = pass.pyramid.pyramids[j].low[0];
            const int32_t w = innerWidth(l0), h = innerHeight(l0);
            const int32_t stepX = w > 0 ? std::max<int32_t>(1, lumaWidth / w) : 1;
            const int32_t stepY = h > 0 ? std::max<int32_t>(1, lumaHeight / h) : 1;
            keepOutsideTheMask(l0, loaded[j].data(), blockMask, f, x0, y0, stepX, stepY);
        }
        return r;
    });
    if (rc != FR_OK)
        return rc;
    return FRIPB_UpdateBlock(&pass.pyramid, dst, 0);
}

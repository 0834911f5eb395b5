#include "face/detect/AFDSparse.h"

#include "imaging/PXProcessor.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

int32_t rd32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint16_t rd16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr size_t kHeader = 16;
constexpr size_t kStageHeader = 24;
// Bytes the wide evaluator may read from a granule's first pixel in a block:
// its 32 windows, and an 8-window span starting at the last of them.
constexpr int64_t kBlockReads = 40;

struct StageView
{
    const uint8_t* p;
    int32_t m, threshold, n[4];
    int64_t granules;
    const uint8_t* codes;
    const uint8_t* params;   // null in a mirror
    const uint8_t* luts;
};

// Walks the stages; f(index, view) returning false stops. Returns the
// length walked, 0 when the walk would pass `length` (when nonzero) or a
// count is negative.
template <typename F>
size_t walk(const uint8_t* t, size_t length, bool mirror, F&& f)
{
    if (length && length < kHeader)
        return 0;
    const int32_t stages = rd32(t + 4);
    size_t pos = kHeader;
    for (int32_t s = 0; s < stages; ++s) {
        if (length && pos + kStageHeader > length)
            return 0;
        StageView v;
        v.p = t + pos;
        v.m = rd32(v.p);
        v.threshold = rd32(v.p + 4);
        v.granules = 0;
        for (int k = 0; k < 4; ++k) {
            v.n[k] = rd32(v.p + 8 + 4 * k);
            if (v.n[k] < 0 || v.n[k] > 100000)
                return 0;
            v.granules += int64_t(v.n[k]) * 2 * (k + 1);
        }
        if (v.m < 0 || v.m > 100000)
            return 0;
        v.codes = v.p + kStageHeader;
        const size_t codeBytes = size_t(v.granules) * 2;
        v.params = mirror ? nullptr : v.codes + codeBytes;
        v.luts = mirror ? nullptr : v.codes + codeBytes + size_t(v.m) * 8;
        pos += kStageHeader + codeBytes + (mirror ? 0 : size_t(v.m) * 104);
        if (length && pos > length)
            return 0;
        if (!f(s, v))
            return 0;
    }
    return pos;
}

// Granule count of feature j of a stage with counts n.
int granulesOf(const int32_t* n, int32_t j)
{
    if (j < n[0]) return 2;
    if (j < n[0] + n[1]) return 4;
    if (j < n[0] + n[1] + n[2]) return 6;
    return 8;
}

// The wide evaluator's view of a stage: each feature's bin range and its
// votes as byte rows. Its lanes are 32-bit, and exact so: a value v of K
// granules (bytes) has |v| <= 255 K / 2, so factor v + offset stays in 32
// bits for factors up to the stage's limit; the normalised value y is
// clamped to [low, high], beyond which the bin stays 0 or 47, so that
// y scale + 2^20 stays in 32 bits for scales up to 2^29.
void prepareWide(FDSparseStage& st, FDSparseWideFeature* out, int32_t* twoSteps)
{
    st.wideFeatures = nullptr;
    st.wideTwoSteps = nullptr;
    st.wideFactorLimit = 0;
    st.wideStumps = false;
    st.wideFirstVotes = 0;
    st.wideSteps = -1;
    if (!st.params || !st.luts || st.count <= 0)
        return;
    const int32_t n[4] = {st.n2, st.n4, st.n6, st.n8};
    int64_t limit = INT32_MAX, firstVotes = 0;
    bool stumps = true;
    int32_t steps = -2;
    for (int32_t j = 0; j < st.count; ++j) {
        const int64_t scale = st.params[j].scale, offset = st.params[j].offset;
        if (scale <= 0 || scale > (int64_t(1) << 29))
            return;
        FDSparseWideFeature& f = out[j];
        f.offset = int32_t(offset);
        f.scale = int32_t(scale);
        const int64_t half = int64_t(1) << 20, last = 47 * (int64_t(1) << 21) - half;
        f.low = int32_t(-((half + scale - 1) / scale) - 1);
        f.high = int32_t((last + scale - 1) / scale);
        const int64_t room = int64_t(INT32_MAX) - std::llabs(offset);
        limit = std::min(limit, room > 0 ? room / (255 * granulesOf(n, j) / 2) : 0);
        const int16_t* lut = st.luts + size_t(j) * FD_HAAR_BINS;
        for (int row = 0; row < 3; ++row)
            for (int b = 0; b < 16; ++b) {
                const auto v = uint16_t(lut[16 * row + b]), before = row ? uint16_t(lut[16 * row - 16 + b]) : uint16_t(0);
                f.votes[row][b] = uint8_t((v ^ before) & 0xFF);
                f.votes[3 + row][b] = uint8_t((v ^ before) >> 8);
            }
        // The values y from `first` (the last of bin 0) to f.high (the first
        // of bin 47): y >= first + t + 1 exactly when factor v exceeds
        // (first + t + 1) 2^14 - offset - 1.
        const int64_t first = (half + scale - 1) / scale - 1;
        const int64_t values = f.high - first + 1;
        f.steps = values <= 4 ? int32_t(values - 1) : -1;
        stumps = stumps && f.steps >= 0;
        steps = steps == -2 || steps == f.steps ? f.steps : -1;
        auto voteAt = [&](int64_t y) {
            const int64_t bin = std::min<int64_t>(47, std::max<int64_t>(0, (y * scale + half) >> 21));
            return int32_t(lut[bin]);
        };
        firstVotes += voteAt(first);
        for (int32_t t = 0; t < 3; ++t) {
            const int64_t above = (first + t + 1) * 16384 - offset - 1;
            f.above[t] = int32_t(std::min<int64_t>(INT32_MAX, std::max<int64_t>(INT32_MIN, above)));
            f.step[t] = t < f.steps ? voteAt(first + t + 1) - voteAt(first + t) : 0;
        }
    }
    st.wideFeatures = out;
    st.wideFactorLimit = int32_t(limit);
    st.wideStumps = stumps && firstVotes >= INT32_MIN && firstVotes <= INT32_MAX;
    st.wideFirstVotes = st.wideStumps ? int32_t(firstVotes) : 0;
    st.wideSteps = st.wideStumps ? steps : -1;
    if (st.wideSteps == 2) {
        for (int32_t j = 0; j < st.count; ++j) {
            int32_t* t = twoSteps + 4 * size_t(j);
            t[0] = out[j].above[0], t[1] = out[j].above[1], t[2] = out[j].step[0], t[3] = out[j].step[1];
        }
        st.wideTwoSteps = twoSteps;
    }
}

} // namespace

size_t face_LUTHidSparseTableLength(const void* table, bool mirror)
{
    if (!table)
        return 0;
    return walk(static_cast<const uint8_t*>(table), 0, mirror, [](int32_t, const StageView&) { return true; });
}

int face_ValidateLUTHidSparseTable(const void* tableArg, size_t length, const void* baseArg, size_t baseLength)
{
    const auto* t = static_cast<const uint8_t*>(tableArg);
    if (!t || (length && length < kHeader))
        return FD_TABLE_HEADER;
    const int32_t stages = rd32(t + 4), W = rd32(t + 8), H = rd32(t + 12);
    if (stages < 1 || stages > 1024 || W != H || W < 3 || W > 32)
        return FD_TABLE_HEADER;
    const bool mirror = baseArg != nullptr;
    std::vector<StageView> base;
    if (mirror) {
        const auto* b = static_cast<const uint8_t*>(baseArg);
        if (int r = face_ValidateLUTHidSparseTable(baseArg, baseLength, nullptr, 0))
            return r == FD_TABLE_LENGTH ? FD_TABLE_MIRROR : r;
        if (rd32(b + 4) != stages || rd32(b + 8) != W || rd32(b + 12) != H)
            return FD_TABLE_MIRROR;
        walk(b, baseLength, false, [&](int32_t, const StageView& v) {
            base.push_back(v);
            return true;
        });
    }
    int fault = FD_TABLE_OK;
    const size_t walked = walk(t, length, mirror, [&](int32_t s, const StageView& v) {
        if (int64_t(v.n[0]) + v.n[1] + v.n[2] + v.n[3] != v.m) {
            fault = FD_TABLE_COUNTS;
            return false;
        }
        if (mirror) {
            const StageView& b = base[size_t(s)];
            if (b.m != v.m || std::memcmp(b.n, v.n, sizeof v.n) != 0) {
                fault = FD_TABLE_MIRROR;
                return false;
            }
        }
        const StageView& own = mirror ? base[size_t(s)] : v;
        const uint8_t* code = v.codes;
        for (int32_t j = 0; j < v.m; ++j) {
            const int k = granulesOf(v.n, j);
            // The contrast window is the inner (W - 2) square: each
            // granule's pixel weights have norm 2^-c, so |f v| stays below
            // 2^28 times their sum over W - 2.
            double norm = 0;
            for (int q = 0; q < k; ++q, code += 2) {
                const uint16_t g = rd16(code);
                const int x = g & 31, y = (g >> 5) & 31, c = g >> 10;
                if (c > 3 || x + (1 << c) > W || y + (1 << c) > H) {
                    fault = FD_TABLE_PLACEMENT;
                    return false;
                }
                norm += 1.0 / (1 << c);
            }
            const int32_t off = rd32(own.params + 8 * size_t(j)), sc = rd32(own.params + 8 * size_t(j) + 4);
            if (sc <= 0 || std::fabs(double(off)) + 268435456.0 * norm / (W - 2) >= 2147483648.0) {
                fault = FD_TABLE_RANGE;
                return false;
            }
        }
        return true;
    });
    if (fault != FD_TABLE_OK)
        return fault;
    return walked ? FD_TABLE_OK : FD_TABLE_LENGTH;
}

void face_ReleaseLUTHidSparseCascade(FDSparseCascade** cascade)
{
    if (!cascade || !*cascade)
        return;
    FDSparseCascade* c = *cascade;
    std::free(c->codeBlock);
    std::free(c->paramBlock);
    std::free(c->wideBlock);
    std::free(c->narrowBlock);
    std::free(c->ceilingBlock);
    std::free(c->wideFeatureBlock);
    std::free(c->twoStepBlock);
    std::free(c->stages);
    std::free(c->areas);
    std::free(c);
    *cascade = nullptr;
}

FDSparseCascade* face_LoadLUTHidSparseCascade(void*, const FDSparseCascade* base, const void* tableArg,
                                              int32_t scaleCount)
{
    const auto* t = static_cast<const uint8_t*>(tableArg);
    if (!t || scaleCount < 1 || scaleCount > 64)
        return nullptr;
#ifndef NDEBUG
    if (!base && face_ValidateLUTHidSparseTable(t, 0, nullptr, 0) != FD_TABLE_OK)
        return nullptr;
#endif
    const int32_t stages = rd32(t + 4);
    const bool mirror = base != nullptr;
    if (stages < 1 || stages > 1024 || (mirror && base->loadedStages != stages))
        return nullptr;
    auto* c = static_cast<FDSparseCascade*>(std::calloc(1, sizeof(FDSparseCascade)));
    if (!c)
        return nullptr;
    c->stageCount = c->loadedStages = stages;
    c->scaleCount = scaleCount;
    c->windowWidth = rd32(t + 8);
    c->windowHeight = rd32(t + 12);
    c->areas = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(scaleCount)));
    c->stages = static_cast<FDSparseStage*>(std::calloc(size_t(stages), sizeof(FDSparseStage)));
    if (!c->areas || !c->stages) {
        face_ReleaseLUTHidSparseCascade(&c);
        return nullptr;
    }
    double f = 1.0;
    for (int32_t i = 0; i < scaleCount; ++i, f *= 1.2)
        c->areas[scaleCount - 1 - i] = int32_t(f * (c->windowWidth - 2) + 0.5) * int32_t(f * (c->windowHeight - 2) + 0.5);
    int64_t features = 0, granules = 0;
    bool agree = true;
    const size_t walked = walk(t, 0, mirror, [&](int32_t s, const StageView& v) {
        features += v.m;
        granules += v.granules;
        if (mirror) {
            const FDSparseStage& b = base->stages[s];
            agree = agree && b.count == v.m && b.n2 == v.n[0] && b.n4 == v.n[1] && b.n6 == v.n[2] && b.n8 == v.n[3];
        }
        return true;
    });
    if (!walked || !agree || features > (1 << 24) || granules > (1 << 24)) {
        face_ReleaseLUTHidSparseCascade(&c);
        return nullptr;
    }
    const size_t pairs = size_t(granules) / 2;
    c->codeBlock = static_cast<uint16_t*>(std::malloc(size_t(granules) * 2 + 2));
    c->wideBlock = static_cast<uint64_t*>(std::calloc(4 * pairs + 1, sizeof(uint64_t)));
    c->narrowBlock = static_cast<uint32_t*>(std::calloc(4 * pairs + 1, sizeof(uint32_t)));
    c->ceilingBlock = static_cast<int32_t*>(std::malloc((size_t(features) + size_t(stages)) * sizeof(int32_t)));
    c->wideFeatureBlock =
        static_cast<FDSparseWideFeature*>(std::malloc((size_t(features) + 1) * sizeof(FDSparseWideFeature)));
    if (!mirror)
        c->paramBlock = static_cast<FDSparseParam*>(std::malloc(size_t(features) * sizeof(FDSparseParam) + 8));
    c->twoStepBlock = static_cast<int32_t*>(std::malloc((size_t(features) + 1) * 4 * sizeof(int32_t)));
    if (!c->codeBlock || !c->wideBlock || !c->narrowBlock || !c->ceilingBlock || !c->wideFeatureBlock ||
        !c->twoStepBlock ||
        (!mirror && !c->paramBlock)) {
        face_ReleaseLUTHidSparseCascade(&c);
        return nullptr;
    }
    size_t codesBefore = 0, featuresBefore = 0;
    walk(t, 0, mirror, [&](int32_t s, const StageView& v) {
        FDSparseStage& st = c->stages[s];
        st.threshold = v.threshold;
        st.count = v.m;
        st.n2 = v.n[0], st.n4 = v.n[1], st.n6 = v.n[2], st.n8 = v.n[3];
        uint16_t* codes = c->codeBlock + codesBefore;
        std::memcpy(codes, v.codes, size_t(v.granules) * 2);
        st.codes = codes;
        if (mirror) {
            st.params = base->stages[s].params;
            st.luts = base->stages[s].luts;
        } else {
            FDSparseParam* p = c->paramBlock + featuresBefore;
            for (int32_t j = 0; j < v.m; ++j) {
                p[j].offset = rd32(v.params + 8 * size_t(j));
                p[j].scale = rd32(v.params + 8 * size_t(j) + 4);
            }
            st.params = p;
            st.luts = reinterpret_cast<const int16_t*>(v.luts);
        }
        int32_t* ceiling = c->ceilingBlock + featuresBefore + size_t(s);
        ceiling[st.count] = 0;
        for (int32_t j = st.count - 1; j >= 0; --j) {
            const int16_t* lut = st.luts + size_t(j) * FD_HAAR_BINS;
            ceiling[j] = ceiling[j + 1] + *std::max_element(lut, lut + FD_HAAR_BINS);
        }
        st.ceiling = ceiling;
        prepareWide(st, c->wideFeatureBlock + featuresBefore, c->twoStepBlock + 4 * featuresBefore);
        for (int r = 0; r < 4; ++r) {
            st.wide[r] = c->wideBlock + size_t(r) * pairs + codesBefore / 2;
            st.narrow[r] = c->narrowBlock + size_t(r) * pairs + codesBefore / 2;
        }
        codesBefore += size_t(v.granules);
        featuresBefore += size_t(v.m);
        return true;
    });
    return c;
}

namespace {

// Position of granule code g in the window for rotation r.
void granuleAt(uint16_t g, int r, int32_t W, int32_t& level, int32_t& col, int32_t& row)
{
    const int32_t x = g & 31, y = (g >> 5) & 31;
    level = g >> 10;
    const int32_t s = 1 << level;
    switch (r) {
    case 2: col = y, row = W - s - x; break;
    case 3: col = W - s - y, row = x; break;
    case 4: col = W - s - x, row = W - s - y; break;
    default: col = x, row = y; break;
    }
}

void bind(FDSparseCascade* c, const FDImage* patchSum, const FDImage* square, const FDImage* sum,
          FDImage* const* granules, FDImage* const* patchGranules, bool narrowInWide)
{
    if (!c)
        return;
    std::memset(&c->patchSum, 0, sizeof c->patchSum);
    std::memset(&c->square, 0, sizeof c->square);
    std::memset(&c->sum, 0, sizeof c->sum);
    if (patchSum)
        face_GetMat(patchSum, &c->patchSum, nullptr);
    if (square)
        face_GetMat(square, &c->square, nullptr);
    if (sum)
        face_GetMat(sum, &c->sum, nullptr);
    for (int k = 0; k < 4; ++k) {
        c->granule[k] = granules ? granules[k] : nullptr;
        c->patchGranule[k] = patchGranules ? patchGranules[k] : nullptr;
    }
    // Each level's plane lies at a fixed distance from level 0's (P apart in
    // the engine's one block).
    int64_t plane[4] = {}, patchPlane[4] = {};
    for (int k = 0; k < 4; ++k) {
        if (c->granule[0] && c->granule[k])
            plane[k] = int64_t(reinterpret_cast<uintptr_t>(c->granule[k]->data)) -
                       int64_t(reinterpret_cast<uintptr_t>(c->granule[0]->data));
        if (c->patchGranule[0] && c->patchGranule[k])
            patchPlane[k] = int64_t(reinterpret_cast<uintptr_t>(c->patchGranule[k]->data)) -
                            int64_t(reinterpret_cast<uintptr_t>(c->patchGranule[0]->data));
    }
    // Where each level's plane ends, from level 0's first pixel.
    int64_t planeEnd[4] = {};
    bool planes = true;
    for (int k = 0; k < 4; ++k) {
        planes = planes && c->granule[k] && c->granule[k]->data;
        if (planes)
            planeEnd[k] = plane[k] + int64_t(c->granule[k]->height) * c->granule[k]->widthStep;
    }
    const int32_t W = c->windowWidth;
    for (int32_t s = 0; s < c->loadedStages; ++s) {
        FDSparseStage& st = c->stages[s];
        const int64_t granuleCount = 2 * int64_t(st.n2) + 4 * int64_t(st.n4) + 6 * int64_t(st.n6) + 8 * int64_t(st.n8);
        for (int r = 1; r <= 4; ++r) {
            int64_t reach = planes && !narrowInWide ? INT64_MAX : -1;
            for (int64_t q = 0; q + 1 < granuleCount; q += 2) {
                uint32_t wide[2] = {0, 0}, narrow[2] = {0, 0};
                for (int e = 0; e < 2; ++e) {
                    int32_t level, col, row;
                    granuleAt(st.codes[q + e], r, W, level, col, row);
                    if (level > 3)
                        level = 3;
                    if (c->granule[level])
                        wide[e] = uint32_t(plane[level] + int64_t(row) * c->granule[level]->widthStep + col);
                    if (reach >= 0)
                        reach = std::min(reach, planeEnd[level] - int64_t(wide[e]) - kBlockReads);
                    if (c->patchGranule[level])
                        narrow[e] = uint32_t(patchPlane[level] + int64_t(row) * c->patchGranule[level]->widthStep + col);
                }
                const uint32_t n = (narrow[0] & 0xFFFFu) | (narrow[1] << 16);
                st.narrow[r - 1][q / 2] = n;
                st.wide[r - 1][q / 2] = narrowInWide ? uint64_t(n) : (uint64_t(wide[0]) | uint64_t(wide[1]) << 32);
            }
            st.wideReach[r - 1] = reach;
        }
    }
}

// The vote of one feature's value v: normalised by the window's factor,
// binned as face_LUTBin bins, without branches: rounding to the nearest
// 2^21 and clamping to 0-47 gives its bin for every x (below -2^20 the
// rounded value is negative, from 0x5F00000 on it is 48 or more).
inline int32_t sparseVote(const FDSparseParam& p, const int16_t* lut, int32_t factor, int64_t v)
{
    const int64_t x = ((int64_t(factor) * v + p.offset) >> 14) * p.scale;
    int64_t bin = (x + (int64_t(1) << 20)) >> 21;
    // Clamped with masks: comparisons become branches, which the bins'
    // spread makes hard to predict.
    bin &= ~(bin >> 63);
    const int64_t over = bin - 47;
    bin = 47 + (over & (over >> 63));
    return lut[bin];
}

// The features of one granule count K (2, 4, 6 or 8) from pair `pair` on:
// each value is its first K / 2 granules minus the others, in 64-bit
// arithmetic.
template <int K, typename Fetch>
inline int64_t featureValue(int64_t& pair, Fetch& fetch)
{
    int64_t v = 0;
    for (int q = 0; q < K; q += 2, ++pair) {
        int32_t a, b;
        fetch(pair, a, b);
        v += (q < K / 2 ? a : -a) + (q + 1 < K / 2 ? b : -b);
    }
    return v;
}

template <int K, typename Fetch>
inline int32_t groupTotal(int32_t count, int64_t& pair, const FDSparseParam* params, const int16_t* luts,
                          int32_t factor, Fetch& fetch)
{
    int32_t total = 0;
    for (int32_t j = 0; j < count; ++j)
        total += sparseVote(params[j], luts + size_t(j) * FD_HAAR_BINS, factor, featureValue<K>(pair, fetch));
    return total;
}

// Feature values from their granules with signs (first half added, second
// subtracted) and the votes of their bins.
template <typename Fetch>
int32_t stageTotal(const FDSparseStage& st, int32_t factor, Fetch&& fetch)
{
    int64_t pair = 0;
    const FDSparseParam* p = st.params;
    const int16_t* lut = st.luts;
    int32_t total = groupTotal<2>(st.n2, pair, p, lut, factor, fetch);
    p += st.n2, lut += size_t(st.n2) * FD_HAAR_BINS;
    total += groupTotal<4>(st.n4, pair, p, lut, factor, fetch);
    p += st.n4, lut += size_t(st.n4) * FD_HAAR_BINS;
    total += groupTotal<6>(st.n6, pair, p, lut, factor, fetch);
    p += st.n6, lut += size_t(st.n6) * FD_HAAR_BINS;
    total += groupTotal<8>(st.n8, pair, p, lut, factor, fetch);
    return total;
}

// A stage's total when it passes; when it rejects, possibly only a bound
// at or below its threshold: the features are summed until the votes still
// to come (their largest) could no longer lift the total above it.
template <int K, typename Fetch>
inline bool boundedGroup(const FDSparseStage& st, int32_t first, int32_t count, int64_t& pair, int32_t factor,
                         Fetch& fetch, int32_t& total)
{
    const FDSparseParam* params = st.params + first;
    const int16_t* luts = st.luts + size_t(first) * FD_HAAR_BINS;
    for (int32_t j = 0; j < count; ++j) {
        total += sparseVote(params[j], luts + size_t(j) * FD_HAAR_BINS, factor, featureValue<K>(pair, fetch));
        const int32_t bound = total + st.ceiling[first + j + 1];
        if (bound <= st.threshold) {
            total = bound;
            return false;
        }
    }
    return true;
}

template <typename Fetch>
int32_t boundedStageTotal(const FDSparseStage& st, int32_t factor, Fetch&& fetch)
{
    if (st.ceiling[0] <= st.threshold)
        return st.ceiling[0];
    int64_t pair = 0;
    int32_t total = 0;
    const int32_t a = st.n2, b = a + st.n4, c = b + st.n6;
    if (boundedGroup<2>(st, 0, st.n2, pair, factor, fetch, total) &&
        boundedGroup<4>(st, a, st.n4, pair, factor, fetch, total) &&
        boundedGroup<6>(st, b, st.n6, pair, factor, fetch, total))
        boundedGroup<8>(st, c, st.n8, pair, factor, fetch, total);
    return total;
}

} // namespace

void afInitialSparseCascade_32shift(FDSparseCascade* c, const FDImage* patchSum, const FDImage* square,
                                    const FDImage* sum, FDImage* const* granules, FDImage* const* patchGranules)
{
    bind(c, patchSum, square, sum, granules, patchGranules, false);
}

void face_InitialSparseCascade(FDSparseCascade* c, const FDImage* patchSum, const FDImage* square, const FDImage* sum,
                               FDImage* const* granules, FDImage* const* patchGranules)
{
    bind(c, patchSum, square, sum, granules, patchGranules, true);
}

void afSetImagesForSparseClassifierCascade(FDSparseCascade* c, const void*, double scale)
{
    if (!c || !(scale > 0))
        return;
    const int32_t e = int32_t(scale + 0.5);
    const int32_t right = e + int32_t((c->windowWidth - 2) * scale + 0.5);
    const int32_t bottom = e + int32_t((c->windowHeight - 2) * scale + 0.5);
    const int32_t xs[4] = {e, right, e, right}, ys[4] = {e, e, bottom, bottom};
    const int32_t sqElem = FDMatType(c->square) == 6 ? 8 : 4;
    for (int k = 0; k < 4; ++k) {
        c->patchSumCorner[k] = c->patchSum.data ? reinterpret_cast<uint16_t*>(c->patchSum.data + int64_t(ys[k]) * c->patchSum.step) + xs[k] : nullptr;
        c->sumCorner[k] = c->sum.data ? reinterpret_cast<uint16_t*>(c->sum.data + int64_t(ys[k]) * c->sum.step) + xs[k] : nullptr;
        c->squareCorner[k] = c->square.data ? c->square.data + int64_t(ys[k]) * c->square.step + int64_t(xs[k]) * sqElem : nullptr;
    }
}

void face_ComputeSparseInvVar_32shift(const FDSparseCascade* c, int32_t k, FDWindow* windows, int32_t count)
{
    if (!c || !windows || k < 0 || k >= c->scaleCount || !c->sumCorner[0] || !c->squareCorner[0])
        return;
    const int64_t A = c->areas[k];
    const int64_t half = int64_t(c->windowHeight & ~1) * 512;
    const bool wide = FDMatType(c->square) == 6;
    const uint16_t* const* S = c->sumCorner;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t p = windows[i].position;
        // Two halves, each below 2^16, so that the wrapped corners give
        // exact sums.
        const uint32_t upper = uint16_t(S[0][p] - S[1][p] - S[0][p + half] + S[1][p + half]);
        const uint32_t lower = uint16_t(S[0][p + half] - S[1][p + half] - S[2][p] + S[3][p]);
        const int64_t sum = int64_t(upper) + lower;
        windows[i].factor = face_InvDeviation(A * face_SquareWindowSum(c->squareCorner, wide, p) - sum * sum);
    }
}

namespace {

// The stages from `first` on: a stage passes when its total exceeds its
// threshold; the score is the mean margin over `divisor` stages.
template <typename Total>
int32_t runStages(const FDSparseCascade* c, int32_t first, int32_t divisor, int32_t* score, Total&& stageTotalOf)
{
    int32_t sum = 0;
    for (int32_t i = first; i < c->stageCount; ++i) {
        const int32_t total = stageTotalOf(c->stages[i]);
        if (total <= c->stages[i].threshold) {
            if (score)
                *score = sum / divisor;
            return -i;
        }
        sum += (total - c->stages[i].threshold) / 1024;
    }
    if (score)
        *score = sum / divisor;
    return 1;
}

// The checks every working-image evaluator makes; the granule-0 pixel of
// the window at `rowLength` positions a row.
const uint8_t* windowBase(const FDSparseCascade* c, const FDWindow* w, int32_t rotation, int32_t first,
                          int32_t rowLength)
{
    if (!c || !w || rotation < 1 || rotation > 4 || first < 0 || first >= c->stageCount ||
        c->stageCount > c->loadedStages || !c->granule[0] || !c->granule[0]->data)
        return nullptr;
    const FDImage* g0 = c->granule[0];
    return g0->data + int64_t(w->position / rowLength) * g0->widthStep + w->position % rowLength;
}

} // namespace

int32_t runSparseClassifier_32shift(const FDSparseCascade* c, const FDWindow* w, int32_t rotation, int32_t* score,
                                    int32_t firstStage)
{
    if (score)
        *score = 0;
    const uint8_t* base = windowBase(c, w, rotation, firstStage, 1024);
    if (!base)
        return 0;
    return runStages(c, firstStage, c->stageCount - firstStage, score, [&](const FDSparseStage& st) {
        const uint64_t* table = st.wide[rotation - 1];
        return boundedStageTotal(st, w->factor, [&](int64_t pair, int32_t& a, int32_t& b) {
            const uint64_t word = table[pair];
            a = base[uint32_t(word)];
            b = base[uint32_t(word >> 32)];
        });
    });
}

bool face_SparseCascadeRejectsAll(const FDSparseCascade* c)
{
    return c && c->stageCount > 0 && c->stages && c->stages[0].ceiling &&
           c->stages[0].ceiling[0] <= c->stages[0].threshold;
}

int32_t face_SparseStageSum(const FDSparseStage* st, const uint32_t* narrow, int32_t factor, const uint8_t* base)
{
    if (!st || !narrow || !base)
        return 0;
    return stageTotal(*st, factor, [&](int64_t pair, int32_t& a, int32_t& b) {
        const uint32_t word = narrow[pair];
        a = base[word & 0xFFFFu];
        b = base[word >> 16];
    });
}

int32_t face_runSparseClassifier(const FDSparseCascade* c, const FDWindow* w, int32_t rotation, int32_t* score,
                                 int32_t firstStage)
{
    if (score)
        *score = 0;
    const uint8_t* base = windowBase(c, w, rotation, firstStage, 256);
    if (!base)
        return 0;
    // The older binding keeps the pair words in the wide slots.
    return runStages(c, firstStage, c->stageCount, score, [&](const FDSparseStage& st) {
        const uint64_t* table = st.wide[rotation - 1];
        return stageTotal(st, w->factor, [&](int64_t pair, int32_t& a, int32_t& b) {
            const uint32_t word = uint32_t(table[pair]);
            a = base[word & 0xFFFFu];
            b = base[word >> 16];
        });
    });
}

int32_t face_RunLUTSparseClassifierCascade(const FDSparseCascade* c, uint64_t point, int32_t rotation, int32_t* score)
{
    if (score)
        *score = 0;
    if (!c || rotation < 1 || rotation > 4 || c->stageCount < 1 || c->stageCount > c->loadedStages ||
        !c->patchGranule[0] || !c->patchGranule[0]->data || !c->patchSumCorner[0] || !c->squareCorner[0])
        return 0;
    const int64_t col = int64_t(uint32_t(point)), row = int64_t(uint32_t(point >> 32));
    const int64_t rowElems = c->patchSum.step / 2;
    const int64_t p = col + row * rowElems;
    const int64_t half = rowElems * (c->windowHeight / 2);
    const uint16_t* const* S = c->patchSumCorner;
    const uint32_t upper = uint16_t(S[0][p] - S[1][p] - S[0][p + half] + S[1][p + half]);
    const uint32_t lower = uint16_t(S[0][p + half] - S[1][p + half] - S[2][p] + S[3][p]);
    const int64_t sum = int64_t(upper) + lower;
    const bool wide = FDMatType(c->square) == 6;
    const int64_t j = col + row * (c->square.step / (wide ? 8 : 4));
    const int64_t g = int64_t(c->areas[c->scaleCount - 1]) * face_SquareWindowSum(c->squareCorner, wide, j) - sum * sum;
    // A window without contrast is no face: rejected, as the LUT-Haar
    // evaluator rejects it.
    if (g <= 0)
        return 0;
    const FDImage* g0 = c->patchGranule[0];
    const uint8_t* base = g0->data + row * g0->widthStep + col;
    const int32_t factor = face_InvDeviation(g);
    return runStages(c, 0, c->stageCount, score, [&](const FDSparseStage& st) {
        return face_SparseStageSum(&st, st.narrow[rotation - 1], factor, base);
    });
}

// --- The first stages, 32 windows at a time ----------------------------------
// A block holds the windows of a list at positions p .. p + 31 of one row, so
// that every granule a feature reads is one 32-byte load at the granule's
// offset from the block's first pixel. Each feature's value, normalisation
// and bin are computed in 32-bit lanes (exact, see prepareWide), the vote is
// looked up in byte rows with shuffles (or, for stumps, added step by step),
// and each stage's whole sum is compared with its threshold: a rejected
// window's result does not depend on how much of its sum was added up, and a
// passing window's whole sum is the plain evaluator's. Windows that pass go
// on through the later stages in the block, in spans of 8 once the live ones
// fit in two.

namespace {

std::atomic<int> g_plainRequests{0};

#if defined(__GNUC__) && defined(__x86_64__)
#define FD_SPARSE_WIDE_BUILD 1
#define FD_WIDE __attribute__((target("avx2")))
#define FD_WIDE_INLINE inline __attribute__((target("avx2"), always_inline))
#else
#define FD_SPARSE_WIDE_BUILD 0
#endif

bool processorHasWide()
{
    return FD_SPARSE_WIDE_BUILD && PXProcessorHasAvx2();
}

constexpr int32_t kBlock = 32;
// A block of fewer windows than this is left to the plain evaluator; once
// started, a block goes on while a window is left (an 8-window span costs
// about what the plain evaluator does for one window).
constexpr int kFewest = 2;

// The factor vectors and the stage sums keep the windows in this order: in
// vector k, lane e is window 4 k + 16 (e / 4) + e % 4, the order in which
// the byte and word shuffles below (within 128-bit halves) interleave and
// widen them.
constexpr int laneWindow(int k, int e)
{
    return 4 * k + 16 * (e / 4) + e % 4;
}

#if FD_SPARSE_WIDE_BUILD

// Granule q's offset in a stage's pair words (the low word holds the even
// granule): one 32-bit load rather than a 64-bit one, a shift and a move.
FD_WIDE_INLINE uint32_t granuleOffset(const uint64_t* pairs, int q)
{
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(pairs) + 4 * q, sizeof v);
    return v;
}

// The signed 16-bit value of K granules (first half added) for windows
// 0-7 and 16-23 (lo) and 8-15 and 24-31 (hi): each granule q of the first
// half is paired with granule q + K / 2, their bytes interleaved and
// multiplied by 1 and -1 and added in pairs (exact: a difference of two
// bytes), so that a pair of granules takes two loads for 32 windows.
template <int K>
FD_WIDE_INLINE void wideValue(const uint64_t* pairs, const uint8_t* base, __m256i& lo, __m256i& hi)
{
    const __m256i plusMinus = _mm256_set1_epi16(int16_t(0xFF01));
    for (int q = 0; q < K / 2; ++q) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + granuleOffset(pairs, q)));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + granuleOffset(pairs, q + K / 2)));
        const __m256i l = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), plusMinus);
        const __m256i h = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), plusMinus);
        lo = q ? _mm256_add_epi16(lo, l) : l;
        hi = q ? _mm256_add_epi16(hi, h) : h;
    }
}

// The 32-bit bin of a feature's values in one vector of lanes.
FD_WIDE_INLINE __m256i wideBin(__m256i v, __m256i factor, const FDSparseWideFeature& f)
{
    __m256i y = _mm256_add_epi32(_mm256_mullo_epi32(v, factor), _mm256_set1_epi32(f.offset));
    y = _mm256_srai_epi32(y, 14);
    y = _mm256_min_epi32(_mm256_max_epi32(y, _mm256_set1_epi32(f.low)), _mm256_set1_epi32(f.high));
    const __m256i x = _mm256_add_epi32(_mm256_mullo_epi32(y, _mm256_set1_epi32(f.scale)), _mm256_set1_epi32(1 << 20));
    return _mm256_srai_epi32(x, 21);
}

FD_WIDE_INLINE __m256i row(const FDSparseWideFeature& f, int k)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f.votes[k])));
}

// Adds the votes of K-granule features [first, first + count) to the sums.
template <int K>
FD_WIDE_INLINE void wideGroup(const FDSparseStage& st, const uint64_t* pairs, int32_t first, int32_t count,
                              const uint8_t* base, const __m256i* factor, __m256i* sum)
{
    const __m256i sixteen = _mm256_set1_epi8(16), thirtyTwo = _mm256_set1_epi8(32);
    const __m256i most = _mm256_set1_epi8(47);
    for (int32_t j = 0; j < count; ++j, pairs += K / 2) {
        const FDSparseWideFeature& f = st.wideFeatures[first + j];
        __m256i lo, hi;
        wideValue<K>(pairs, base, lo, hi);
        const __m256i loSign = _mm256_srai_epi16(lo, 15), hiSign = _mm256_srai_epi16(hi, 15);
        const __m256i b0 = wideBin(_mm256_unpacklo_epi16(lo, loSign), factor[0], f);
        const __m256i b1 = wideBin(_mm256_unpackhi_epi16(lo, loSign), factor[1], f);
        const __m256i b2 = wideBin(_mm256_unpacklo_epi16(hi, hiSign), factor[2], f);
        const __m256i b3 = wideBin(_mm256_unpackhi_epi16(hi, hiSign), factor[3], f);
        // Windows 0-15 | 16-31 as bytes, clamped to 0-47.
        __m256i bins = _mm256_packus_epi16(_mm256_packs_epi32(b0, b1), _mm256_packs_epi32(b2, b3));
        bins = _mm256_min_epu8(bins, most);
        // Rows 1 and 2 hold their bins XOR the row before; an index with its
        // top bit set (a bin below the row) reads 0.
        const __m256i i1 = _mm256_sub_epi8(bins, sixteen), i2 = _mm256_sub_epi8(bins, thirtyTwo);
        const __m256i low = _mm256_xor_si256(
            _mm256_shuffle_epi8(row(f, 0), bins),
            _mm256_xor_si256(_mm256_shuffle_epi8(row(f, 1), i1), _mm256_shuffle_epi8(row(f, 2), i2)));
        const __m256i high = _mm256_xor_si256(
            _mm256_shuffle_epi8(row(f, 3), bins),
            _mm256_xor_si256(_mm256_shuffle_epi8(row(f, 4), i1), _mm256_shuffle_epi8(row(f, 5), i2)));
        // The 16-bit votes of windows 0-7, 16-23 and 8-15, 24-31, widened
        // into the sums' order.
        const __m256i v0 = _mm256_unpacklo_epi8(low, high), v1 = _mm256_unpackhi_epi8(low, high);
        const __m256i s0 = _mm256_srai_epi16(v0, 15), s1 = _mm256_srai_epi16(v1, 15);
        sum[0] = _mm256_add_epi32(sum[0], _mm256_unpacklo_epi16(v0, s0));
        sum[1] = _mm256_add_epi32(sum[1], _mm256_unpackhi_epi16(v0, s0));
        sum[2] = _mm256_add_epi32(sum[2], _mm256_unpacklo_epi16(v1, s1));
        sum[3] = _mm256_add_epi32(sum[3], _mm256_unpackhi_epi16(v1, s1));
    }
}

// Feature j's votes for N vectors of factor v: each threshold exceeded adds
// its step (with two steps, read from the stage's packed table).
template <int Steps, int N>
FD_WIDE_INLINE void stumpVotes(const FDSparseStage& st, int32_t j, const __m256i* fv, __m256i* sum)
{
    if (Steps == 2) {
        const int32_t* t = st.wideTwoSteps + 4 * size_t(j);
        for (int s = 0; s < 2; ++s) {
            const __m256i above = _mm256_set1_epi32(t[s]), step = _mm256_set1_epi32(t[2 + s]);
            for (int k = 0; k < N; ++k)
                sum[k] = _mm256_add_epi32(sum[k], _mm256_and_si256(_mm256_cmpgt_epi32(fv[k], above), step));
        }
        return;
    }
    const FDSparseWideFeature& f = st.wideFeatures[j];
    for (int32_t t = 0; t < f.steps; ++t) {
        const __m256i above = _mm256_set1_epi32(f.above[t]), step = _mm256_set1_epi32(f.step[t]);
        for (int k = 0; k < N; ++k)
            sum[k] = _mm256_add_epi32(sum[k], _mm256_and_si256(_mm256_cmpgt_epi32(fv[k], above), step));
    }
}

// wideGroup for stumps: each threshold that factor v exceeds adds its step.
template <int K, int Steps>
FD_WIDE_INLINE void stumpGroup(const FDSparseStage& st, const uint64_t* pairs, int32_t first, int32_t count,
                               const uint8_t* base, const __m256i* factor, __m256i* sum)
{
    for (int32_t j = 0; j < count; ++j, pairs += K / 2) {
        __m256i lo, hi;
        wideValue<K>(pairs, base, lo, hi);
        const __m256i loSign = _mm256_srai_epi16(lo, 15), hiSign = _mm256_srai_epi16(hi, 15);
        const __m256i v[4] = {_mm256_unpacklo_epi16(lo, loSign), _mm256_unpackhi_epi16(lo, loSign),
                              _mm256_unpacklo_epi16(hi, hiSign), _mm256_unpackhi_epi16(hi, hiSign)};
        __m256i fv[4];
        for (int k = 0; k < 4; ++k)
            fv[k] = _mm256_mullo_epi32(v[k], factor[k]);
        stumpVotes<Steps, 4>(st, first + j, fv, sum);
    }
}

// A stump stage for N spans of 8 windows, span k from base + apart[k] on
// (factors in natural order), walked together so that the spans share each
// feature's offsets, thresholds and steps: the sums in sum[k].
template <int K, int Steps, int N>
FD_WIDE_INLINE void spanGroup(const FDSparseStage& st, const uint64_t* pairs, int32_t first, int32_t count,
                              const uint8_t* base, const int32_t* apart, const __m256i* factor, __m256i* sum)
{
    for (int32_t j = 0; j < count; ++j, pairs += K / 2) {
        __m256i v[N];
        for (int k = 0; k < N; ++k)
            v[k] = _mm256_setzero_si256();
        for (int q = 0; q < K; ++q) {
            const uint8_t* p = base + granuleOffset(pairs, q);
            for (int k = 0; k < N; ++k) {
                const __m256i a = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + apart[k])));
                v[k] = q < K / 2 ? _mm256_add_epi32(v[k], a) : _mm256_sub_epi32(v[k], a);
            }
        }
        __m256i fv[N];
        for (int k = 0; k < N; ++k)
            fv[k] = _mm256_mullo_epi32(v[k], factor[k]);
        stumpVotes<Steps, N>(st, first + j, fv, sum);
    }
}

template <int Steps, int N>
FD_WIDE_INLINE void spanSum(const FDSparseStage& st, const uint64_t* pairs, const uint8_t* base,
                            const int32_t* apart, const __m256i* factor, __m256i* sum)
{
    for (int k = 0; k < N; ++k)
        sum[k] = _mm256_set1_epi32(st.wideFirstVotes);
    const int32_t a = st.n2, b = a + st.n4, c = b + st.n6;
    spanGroup<2, Steps, N>(st, pairs, 0, st.n2, base, apart, factor, sum);
    spanGroup<4, Steps, N>(st, pairs + a, a, st.n4, base, apart, factor, sum);
    spanGroup<6, Steps, N>(st, pairs + a + 2 * st.n4, b, st.n6, base, apart, factor, sum);
    spanGroup<8, Steps, N>(st, pairs + a + 2 * st.n4 + 3 * st.n6, c, st.n8, base, apart, factor, sum);
}

// A stump stage for N spans of 8 windows, span k from window start[k] of
// the block at `base` (factors in natural order, `factors` by window): bit
// w set for each window w of the spans whose sum exceeds the threshold,
// the sums in totals (by window) when it is given.
template <int N>
FD_WIDE uint32_t spanPasses(const FDSparseStage& st, const uint64_t* pairs, const uint8_t* base,
                            const int32_t* start, const int32_t* factors, int32_t* totals)
{
    __m256i factor[N], sum[N];
    for (int k = 0; k < N; ++k)
        factor[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(factors + start[k]));
    if (st.wideSteps == 2)
        spanSum<2, N>(st, pairs, base, start, factor, sum);
    else
        spanSum<0, N>(st, pairs, base, start, factor, sum);
    const __m256i threshold = _mm256_set1_epi32(st.threshold);
    uint32_t passes = 0;
    for (int k = 0; k < N; ++k) {
        if (totals)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(totals + start[k]), sum[k]);
        passes |= uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(sum[k], threshold))))
                  << start[k];
    }
    return passes;
}

// The start of each 8-window span that covers the live windows, at most
// two; 0 spans when two do not cover them.
inline int liveSpans(uint32_t alive, int32_t* start)
{
    int spans = 0;
    while (alive) {
        if (spans == 2)
            return 0;
        const int first = __builtin_ctz(alive);
        start[spans++] = first;
        alive &= first + 8 >= 32 ? 0u : ~0u << (first + 8);
    }
    return spans;
}

// Bit w set for each window w of the block whose stage sum exceeds the
// threshold; the sums in `totals` (by window) when it is given.
FD_WIDE uint32_t widePasses(const FDSparseStage& st, const uint64_t* pairs, const uint8_t* base,
                            const __m256i* factor, int32_t* totals)
{
    const int32_t a = st.n2, b = a + st.n4, c = b + st.n6;
    __m256i sum[4];
    if (st.wideStumps) {
        for (__m256i& s : sum)
            s = _mm256_set1_epi32(st.wideFirstVotes);
        if (st.wideSteps == 2) {
            stumpGroup<2, 2>(st, pairs, 0, st.n2, base, factor, sum);
            stumpGroup<4, 2>(st, pairs + a, a, st.n4, base, factor, sum);
            stumpGroup<6, 2>(st, pairs + a + 2 * st.n4, b, st.n6, base, factor, sum);
            stumpGroup<8, 2>(st, pairs + a + 2 * st.n4 + 3 * st.n6, c, st.n8, base, factor, sum);
        } else {
            stumpGroup<2, 0>(st, pairs, 0, st.n2, base, factor, sum);
            stumpGroup<4, 0>(st, pairs + a, a, st.n4, base, factor, sum);
            stumpGroup<6, 0>(st, pairs + a + 2 * st.n4, b, st.n6, base, factor, sum);
            stumpGroup<8, 0>(st, pairs + a + 2 * st.n4 + 3 * st.n6, c, st.n8, base, factor, sum);
        }
    } else {
        for (__m256i& s : sum)
            s = _mm256_setzero_si256();
        wideGroup<2>(st, pairs, 0, st.n2, base, factor, sum);
        wideGroup<4>(st, pairs + a, a, st.n4, base, factor, sum);
        wideGroup<6>(st, pairs + a + 2 * st.n4, b, st.n6, base, factor, sum);
        wideGroup<8>(st, pairs + a + 2 * st.n4 + 3 * st.n6, c, st.n8, base, factor, sum);
    }
    const __m256i threshold = _mm256_set1_epi32(st.threshold);
    uint32_t passes = 0;
    for (int k = 0; k < 4; ++k) {
        const auto m = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(sum[k], threshold))));
        passes |= (m & 0xFu) << laneWindow(k, 0) | (m >> 4) << laneWindow(k, 4);
    }
    if (totals)
        for (int k = 0; k < 4; ++k)
            _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(totals + laneWindow(k, 4)),
                                 reinterpret_cast<__m128i*>(totals + laneWindow(k, 0)), sum[k]);
    return passes;
}

// Byte k all ones when bit k of `bits` is set.
FD_WIDE_INLINE __m256i laneBytes(uint32_t bits)
{
    const __m256i spread = _mm256_shuffle_epi8(
        _mm256_set1_epi32(int32_t(bits)),
        _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
    const __m256i bit = _mm256_set1_epi64x(int64_t(0x8040201008040201ull));
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
}

// to[k] = from[k] for each bit k of `bits`, the other bytes kept.
FD_WIDE_INLINE void storeLanes(int8_t* to, const int8_t* from, uint32_t bits)
{
    const __m256i kept = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to));
    const __m256i taken = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_blendv_epi8(kept, taken, laneBytes(bits)));
}

template <int N>
FD_WIDE_INLINE void clearLanes(int32_t* lanes)
{
    static_assert(N % 8 == 0, "whole vectors");
    for (int k = 0; k < N; k += 8)
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + k), _mm256_setzero_si256());
}

// Whether the 32 windows from `w` on lie at positions p0 .. p0 + 31 (the
// common block, read 8 windows at a time); when they do, their factors in
// factor[0, 32) (0 outside (0, limit]), bit k of `alive` set for each
// factor taken and of `present` for each factor other than 0.
FD_WIDE_INLINE bool neighbourFactors(const FDWindow* w, int32_t p0, int32_t limit, int32_t* factor, uint32_t& alive,
                                     uint32_t& present)
{
    static_assert(sizeof(FDWindow) == 8, "position and factor, 32 bits each");
    const __m256i most = _mm256_set1_epi32(limit), zero = _mm256_setzero_si256();
    const __m256i along = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    uint32_t same = 0xFFFFFFFFu, taken = 0, nonzero = 0;
    for (int g = 0; g < kBlock / 8; ++g) {
        const auto* words = reinterpret_cast<const float*>(w + 8 * g);
        const __m256 a = _mm256_loadu_ps(words), b = _mm256_loadu_ps(words + 8);
        // Windows 0, 1, 4, 5 | 2, 3, 6, 7, then in order.
        const __m256i position = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88)), 0xD8);
        const __m256i f = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD)), 0xD8);
        const __m256i want = _mm256_add_epi32(_mm256_set1_epi32(p0 + 8 * g), along);
        same &= uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(position, want)))) << (8 * g) |
                ~(0xFFu << (8 * g));
        const __m256i in = _mm256_andnot_si256(_mm256_cmpgt_epi32(f, most), _mm256_cmpgt_epi32(f, zero));
        _mm256_store_si256(reinterpret_cast<__m256i*>(factor + 8 * g), _mm256_and_si256(f, in));
        taken |= uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(in))) << (8 * g);
        nonzero |= (~uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(f, zero)))) & 0xFFu) << (8 * g);
    }
    alive = taken;
    present = nonzero;
    return same == 0xFFFFFFFFu;
}

// Vector k holds windows 4 k .. 4 k + 3 and 4 k + 16 .. 4 k + 19.
static_assert(laneWindow(1, 0) == 4 && laneWindow(0, 4) == 16 && laneWindow(3, 7) == 31, "the lanes' order");

FD_WIDE_INLINE void loadFactors(const int32_t* natural, __m256i* factor)
{
    for (int k = 0; k < 4; ++k)
        factor[k] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(natural + 4 * k + 16),
                                        reinterpret_cast<const __m128i*>(natural + 4 * k));
}

#endif

// The search walks a list in order and skips a window right beside (one
// position after) a window it evaluated and found rejected by one of the
// first `stages` stages; what it does with a skipped window's result is
// nothing. So once a block's early stages have rejected some lanes, the
// lanes the walk is sure to skip need not be taken further: of the
// candidate lanes, those whose lane below starts (or continues) a run of
// rejected lanes of odd length whose first lane the walk evaluates. The
// first lane of such a run is evaluated when the lane below it holds no
// window (`present`), passed the first stages (`passedFirst`) or is itself
// skipped; `firstEvaluated` tells it for a run from lane 0. Lanes not
// certain stay. The guess only saves work: a lane left off keeps the stages
// it passed as its verdict (rejected lanes keep theirs), so that a walk that
// does evaluate it (a window inside a face found, a gap other than one)
// finishes it with the plain evaluator and gets the same result.
inline uint32_t walkSkipsLanes(uint32_t candidates, uint32_t present, uint32_t rejected, uint32_t passedFirst,
                               bool firstEvaluated)
{
    uint32_t skipped = 0;
    for (uint32_t in = candidates & (rejected << 1); in; in &= in - 1) {
        const int lane = __builtin_ctz(in);
        const uint32_t below = ~rejected & ((uint32_t(1) << lane) - 1);
        const int j = below ? 31 - __builtin_clz(below) : -1;
        const bool evaluated = j < 0 ? firstEvaluated
                                     : !(present >> j & 1) || ((passedFirst | skipped) >> j & 1);
        if (evaluated && ((lane - 1 - j) & 1))
            skipped |= uint32_t(1) << lane;
    }
    return skipped;
}

// How many stages from 0 on the wide evaluator can take, and the largest
// factor they all take.
int32_t wideStages(const FDSparseCascade* c, int32_t rotation, int32_t stages, int32_t& factorLimit)
{
    factorLimit = INT32_MAX;
    int32_t n = 0;
    for (; n < std::min(stages, c->stageCount); ++n) {
        const FDSparseStage& st = c->stages[n];
        if (!st.wideFeatures || st.wideReach[rotation - 1] < 0 || st.ceiling[0] <= st.threshold)
            break;
        factorLimit = std::min(factorLimit, st.wideFactorLimit);
    }
    return n;
}

#if FD_SPARSE_WIDE_BUILD
// face_SparseFirstStages over the wide evaluator's first n stages (the
// first pass's `stages` among them when n reaches it), for windows whose
// factors are at most `limit`.
FD_WIDE void wideFirstStages(const FDSparseCascade* c, const FDWindow* windows, int32_t count, int32_t rotation,
                             int32_t stages, int32_t n, int32_t limit, int8_t* verdict, int8_t* rest,
                             int32_t* restSum)
{
    const uint8_t* g0 = c->granule[0]->data;
    const int64_t step = c->granule[0]->widthStep;
    for (int32_t i = 0; i < count;) {
        // The block from window i: the windows at its 32 positions.
        const int32_t p0 = windows[i].position, row = p0 / 1024;
        const int64_t at = row * step + p0 % 1024;
        int32_t end = i;
        // Zeros after the block's factors, for a span from its last window.
        // (Cleared with vector stores: a small memset here became a string
        // instruction that cost more than a block's bookkeeping.)
        alignas(32) int32_t factor[kBlock + 8];
        clearLanes<kBlock + 8>(factor);
        uint32_t alive = 0, present = 0;
        if (i + kBlock <= count && p0 % 1024 <= 1024 - kBlock &&
            neighbourFactors(windows + i, p0, limit, factor, alive, present))
            end = i + kBlock;
        else {
            clearLanes<kBlock>(factor);
            alive = present = 0;
        }
        while (end < count && windows[end].position >= p0 && windows[end].position - p0 < kBlock &&
               windows[end].position / 1024 == row) {
            const FDWindow& w = windows[end];
            present |= uint32_t(w.factor != 0) << (w.position - p0);
            if (w.factor > 0 && w.factor <= limit) {
                factor[w.position - p0] = w.factor;
                alive |= uint32_t(1) << (w.position - p0);
            }
            ++end;
        }
        const uint32_t evaluated = alive;
        // Whether the walk evaluates the block's first window when it is
        // the first of a run of rejected ones: it is the list's first, the
        // window before it is not its neighbour, or that one passed.
        const bool firstEvaluated = i == 0 || windows[i - 1].position != p0 - 1 || windows[i - 1].factor == 0 ||
                                    verdict[i - 1] == stages;
        uint32_t skipped = 0;
        // Per lane: the first stages' verdict and the rest's, as for windows.
        int32_t s = 0;
        alignas(32) int32_t margin[kBlock];
        int32_t totals[kBlock + 8];
        clearLanes<kBlock>(margin);
        int8_t first[kBlock], later[kBlock];
        if (__builtin_popcount(alive) >= kFewest) {
            // Per lane, the stages it passed.
            __m256i passed = _mm256_setzero_si256();
            __m256i f[4];
            loadFactors(factor, f);
            for (; s < n && alive != 0; ++s) {
                const FDSparseStage& st = c->stages[s];
                if (at > st.wideReach[rotation - 1])
                    break;
                if (s > 0 && s <= stages) {
                    // What the walk skips, from the lanes rejected so far
                    // (all by first stages) and, once the first stages are
                    // done, those that passed them.
                    const uint32_t more = walkSkipsLanes(alive, present, evaluated & ~alive & ~skipped,
                                                         s == stages ? alive : 0, firstEvaluated);
                    skipped |= more;
                    alive &= ~more;
                    if (!alive)
                        break;
                }
                const bool scored = s >= stages;
                int32_t start[2];
                const int spans = st.wideStumps ? liveSpans(alive, start) : 0;
                uint32_t passes = 0;
                if (spans == 0)
                    passes = widePasses(st, st.wide[rotation - 1], g0 + at, f, scored ? totals : nullptr);
                int32_t* scoredTotals = scored ? totals : nullptr;
                if (spans == 1)
                    passes = spanPasses<1>(st, st.wide[rotation - 1], g0 + at, start, factor, scoredTotals);
                else if (spans == 2)
                    passes = spanPasses<2>(st, st.wide[rotation - 1], g0 + at, start, factor, scoredTotals);
                alive &= passes;
                passed = _mm256_sub_epi8(passed, laneBytes(alive));
                if (scored)
                    for (uint32_t in = alive; in; in &= in - 1) {
                        const int lane = __builtin_ctz(in);
                        margin[lane] += (totals[lane] - st.threshold) / 1024;
                    }
            }
            // A lane rejected by stage k passed k stages; a live one passed
            // s, the rest still to be run. The first stages' verdict is -k
            // or s below `stages`, else `stages`, and the rest's -k or s.
            const __m256i taken = _mm256_set1_epi8(int8_t(stages));
            // A lane the walk skips keeps the stages it passed, as a live one.
            const __m256i value = _mm256_blendv_epi8(_mm256_sub_epi8(_mm256_setzero_si256(), passed), passed,
                                                     laneBytes(alive | skipped));
            const __m256i beyond = _mm256_cmpgt_epi8(taken, passed);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(first), _mm256_blendv_epi8(taken, value, beyond));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(later), value);
            // Each rest taken: the evaluated lanes that passed the first stages.
            const uint32_t rested = rest && s >= stages
                                        ? evaluated & ~skipped & ~uint32_t(_mm256_movemask_epi8(beyond))
                                        : 0;
            if (s > 0 && end - i == kBlock && windows[end - 1].position - p0 == kBlock - 1) {
                // 32 neighbouring windows: lane k is window i + k.
                storeLanes(verdict + i, first, evaluated);
                if (rested) {
                    storeLanes(rest + i, later, rested);
                    for (uint32_t in = rested; in; in &= in - 1)
                        restSum[i + __builtin_ctz(in)] = margin[__builtin_ctz(in)];
                }
            } else if (s > 0) {
                for (int32_t j = i; j < end; ++j) {
                    const int32_t lane = windows[j].position - p0;
                    if (!(evaluated >> lane & 1))
                        continue;
                    verdict[j] = first[lane];
                    if (rested >> lane & 1) {
                        rest[j] = later[lane];
                        restSum[j] = margin[lane];
                    }
                }
            }
        }
        i = end;
    }
}
#else
void wideFirstStages(const FDSparseCascade*, const FDWindow*, int32_t, int32_t, int32_t, int32_t, int32_t, int8_t*,
                     int8_t*, int32_t*)
{
}
#endif

// The stages from `from` on with `sum` margins so far: runStages's result,
// and its score over `divisor` stages.
int32_t finishStages(const FDSparseCascade* c, const FDWindow* w, int32_t rotation, int32_t from, int32_t sum,
                     int32_t divisor, int32_t* score)
{
    const uint8_t* base = windowBase(c, w, rotation, 0, 1024);
    for (int32_t i = from; i < c->stageCount; ++i) {
        const FDSparseStage& st = c->stages[i];
        const uint64_t* table = st.wide[rotation - 1];
        const int32_t total = boundedStageTotal(st, w->factor, [&](int64_t pair, int32_t& a, int32_t& b) {
            const uint64_t word = table[pair];
            a = base[uint32_t(word)];
            b = base[uint32_t(word >> 32)];
        });
        if (total <= st.threshold) {
            *score = sum / divisor;
            return -i;
        }
        sum += (total - st.threshold) / 1024;
    }
    *score = sum / divisor;
    return 1;
}

} // namespace

bool face_SparseWideActive()
{
    return processorHasWide() && g_plainRequests.load(std::memory_order_relaxed) == 0;
}

void face_SetSparseWide(bool allowed)
{
    if (allowed)
        g_plainRequests.store(0);
    else
        g_plainRequests.store(1);
}

void face_SparseFirstStages(const FDSparseCascade* c, const FDWindow* windows, int32_t count, int32_t rotation,
                            int32_t stages, int8_t* verdict, int8_t* rest, int32_t* restSum)
{
    if (!verdict || count <= 0)
        return;
    std::memset(verdict, FD_SPARSE_UNKNOWN, size_t(count));
    if (rest)
        std::memset(rest, FD_SPARSE_UNKNOWN, size_t(count));
    if (!windows || !face_SparseWideActive() || !windowBase(c, windows, rotation, 0, 1024) || stages < 1 ||
        stages > 100 || (rest && !restSum))
        return;
    int32_t limit = 0;
    const int32_t n = wideStages(c, rotation, rest ? c->stageCount : std::min(stages, c->stageCount), limit);
    if (n > 0)
        wideFirstStages(c, windows, count, rotation, stages, n, limit, verdict, rest, restSum);
}

int32_t face_SparseResultOf(const FDSparseCascade* c, const FDWindow* w, int32_t rotation, int8_t verdict)
{
    int32_t score = 0;
    if (verdict == FD_SPARSE_UNKNOWN || !c)
        return runSparseClassifier_32shift(c, w, rotation, &score, 0);
    if (verdict <= 0)
        return verdict;
    if (verdict >= c->stageCount)
        return 1;
    return runSparseClassifier_32shift(c, w, rotation, &score, verdict);
}

int32_t face_SparseRestOf(const FDSparseCascade* c, const FDWindow* w, int32_t rotation, int32_t stages,
                          int8_t rest, int32_t restSum, int32_t* score)
{
    int32_t unused = 0;
    int32_t* out = score ? score : &unused;
    if (rest == FD_SPARSE_UNKNOWN || !c || stages < 0 || stages >= c->stageCount || !windowBase(c, w, rotation, 0, 1024))
        return runSparseClassifier_32shift(c, w, rotation, out, stages);
    const int32_t divisor = c->stageCount - stages;
    if (rest <= 0) {
        *out = restSum / divisor;
        return rest;
    }
    return finishStages(c, w, rotation, rest, restSum, divisor, out);
}

#include "face/detect/AFDSearch.h"

#include "face/detect/AFDInput.h"
#include "face/detect/AFDIntegral.h"
#include "face/detect/FDThreadPool.h"
#include "imaging/PXLap.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr double kStep = 0.8333333333333334;

thread_local FDSearchTimes* t_times = nullptr;

double* timeSlot(double FDSearchTimes::*member)
{
    return t_times ? &(t_times->*member) : nullptr;
}

double* cascadeSlot(int32_t rotation)
{
    return t_times && rotation >= 1 && rotation <= 3 ? &t_times->cascade[rotation - 1] : nullptr;
}

void countWindows(int64_t n)
{
    if (t_times)
        t_times->windows += n;
}

AFDDetection* elem(const FDSeq* seq, int32_t i)
{
    return static_cast<AFDDetection*>(face_GetSeqElem(seq, i, nullptr));
}

bool listFull(const AFDFaceList* faces, const AFDDetectorState* st)
{
    return faces->count >= st->maxFaces;
}

FDWindow* windowList(const AFDDetectorState* st, int32_t k)
{
    return static_cast<FDWindow*>(st->windowLists[k]);
}

// Sparse slot (0-based) of a scan item: items 0-15 use slots 1-16, items
// 16-25 the small-face slots 1-5 and the big-face slots 12-16.
int32_t slotOfItem(int32_t item)
{
    if (item < 16)
        return item;
    const int32_t k = item - 16;
    return k < 5 ? k : k + 6;
}

// Carry depth: windows rejected later than this are carried too.
int32_t carryDepth(int32_t item)
{
    const int32_t slot = slotOfItem(item);
    return (slot == 9 || slot == 10 || slot == 11) ? -14 : -8;
}

// Whether a window's centre lies strictly inside a face of the scale.
bool centreInFace(const FDSeq* scaleFaces, int32_t column, int32_t row)
{
    const int32_t cx = column + 10, cy = row + 10;
    for (int32_t i = 0; i < scaleFaces->total; ++i) {
        const AFDDetection* f = elem(scaleFaces, i);
        if (cx > f->x && cx < f->x + f->width && cy > f->y && cy < f->y + f->height)
            return true;
    }
    return false;
}

// Whether a window at (column, row) fits the scaled image.
bool windowFits(const AFDDetectorState* st, int32_t column, int32_t row)
{
    return column >= 0 && row >= 0 && column + 20 <= st->scaledWidth && row + 20 <= st->scaledHeight;
}

// Whether window i of the item's list takes part in the first pass at all.
bool firstPassEligible(const FDScanItem* it, int32_t i)
{
    const FDWindow& w = it->windows[i];
    return w.factor != 0 && !centreInFace(it->state->scaleFaces, w.position & 1023, w.position >> 10);
}

// The first pass's walk over windows [begin, end) from `state` (the last
// result and the last position evaluated), which it leaves as it ends: a
// window right beside (closer than minGap) one just rejected is skipped.
// evaluate(i) gives the result of window i; visit(i, result) sees each
// evaluated window and skip(i) each skipped one.
struct WalkState
{
    int32_t previous = 1, last = -(1 << 30);
};

// Whether the walk in `state` skips a window at `position`.
bool walkSkips(const WalkState& state, int32_t position, int32_t minGap, int32_t stages)
{
    const bool rejectedNear = state.previous <= 0 && state.previous > -stages;
    return rejectedNear && position - state.last < minGap;
}

template <typename Evaluate, typename Visit, typename Skip>
void firstPassWalk(const FDScanItem* it, int32_t begin, int32_t end, int32_t stages, WalkState& state,
                   Evaluate&& evaluate, Visit&& visit, Skip&& skip)
{
    for (int32_t i = begin; i < end; ++i) {
        if (!firstPassEligible(it, i))
            continue;
        const FDWindow& w = it->windows[i];
        if (walkSkips(state, w.position, it->minGap, stages)) {
            skip(i);
            continue;
        }
        state.previous = evaluate(i);
        state.last = w.position;
        visit(i, state.previous);
    }
}

// The first pass's result for each window of an item's list before `end`:
// its first stages are evaluated wide a chunk of windows at a time as the
// walk reaches them (face_SparseFirstStages), the rest window by window.
// Windows at or after `end` are evaluated plainly. With `rest`, the
// windows that pass go on through the rest of the cascade wide as well,
// and rest(i) gives their result and score from the first pass's stages on.
class FirstStages
{
public:
    FirstStages(const FDScanItem* it, const FDSparseCascade* cut, int32_t end, bool rest = false)
        : it_(it), cut_(cut), end_(end), rest_(rest)
    {
    }

    int32_t operator()(int32_t i)
    {
        if (i >= end_) {
            int32_t score = 0;
            return runSparseClassifier_32shift(cut_, &it_->windows[i], it_->rotation, &score, 0);
        }
        if (i < begin_ || i >= begin_ + count_) {
            begin_ = i;
            count_ = std::min(kChunk, end_ - i);
            face_SparseFirstStages(it_->cascade, it_->windows + i, count_, it_->rotation, cut_->stageCount, verdict_,
                                   rest_ ? restState_ : nullptr, rest_ ? restSum_ : nullptr);
        }
        // Most verdicts are final (rejected, or through the first stages).
        const int8_t v = verdict_[i - begin_];
        if (v != FD_SPARSE_UNKNOWN && (v <= 0 || v >= cut_->stageCount))
            return v <= 0 ? v : 1;
        return face_SparseResultOf(cut_, &it_->windows[i], it_->rotation, v);
    }

    // The rest of the cascade for window i, which passed the first pass.
    int32_t rest(int32_t i, int32_t* score) const
    {
        const FDWindow* w = &it_->windows[i];
        if (!rest_ || i < begin_ || i >= begin_ + count_)
            return runSparseClassifier_32shift(it_->cascade, w, it_->rotation, score, cut_->stageCount);
        return face_SparseRestOf(it_->cascade, w, it_->rotation, cut_->stageCount, restState_[i - begin_],
                                 restSum_[i - begin_], score);
    }

private:
    static constexpr int32_t kChunk = 256;
    const FDScanItem* it_;
    const FDSparseCascade* cut_;
    int32_t end_;
    bool rest_;
    int32_t begin_ = 0, count_ = 0;
    int8_t verdict_[kChunk];
    int8_t restState_[kChunk];
    int32_t restSum_[kChunk];
};

// Whether an item's first pass need not walk its windows at all: its
// cascade rejects every one (it keeps none, so carries and finds none), and
// it records no skips (only the first item does).
bool skipsWalk(const FDScanItem* it)
{
    return it->item != 0 && face_SparseCascadeRejectsAll(it->cascade);
}

// The first pass of an item whose list was walked ahead in runs. Each run
// started from a fresh walk, so only where a run begins can its walk differ
// from the item's own: from the run's first window the item's walk goes on
// with its true state, evaluating what the run skipped and skipping what
// the run evaluated, until both evaluate the same window; from there they
// agree to the run's end, so the run's survivors and its end state are the
// item's. Runs cut at any length give the walk's own survivors and skips.
// The first item's skip marks go to `marks` when it is given, else to the
// state's. keep(w, ahead) sees each window kept, in order, with the rest of
// the cascade found for it ahead (or null).
template <typename Keep>
void firstPassFromRuns(const FDScanItem* it, int32_t stages, uint8_t* marksTo, Keep&& keep)
{
    const AFDDetectorState* st = it->state;
    FDSparseCascade cut = *it->cascade;
    cut.stageCount = std::min(cut.stageCount, stages);
    uint8_t* const skipMarks = marksTo ? marksTo : st->skipMarks;
    const bool marks = it->item == 0 && skipMarks;
    WalkState state;
    for (int32_t k = 0; k < it->runCount; ++k) {
        const FDFirstRun& run = it->runs[k];
        int32_t i = run.begin;
        for (; i < run.end; ++i) {
            if (!firstPassEligible(it, i))
                continue;
            const FDWindow& w = it->windows[i];
            const bool evaluatedAhead = it->firstResults[i] != FD_FIRST_UNKNOWN;
            if (walkSkips(state, w.position, it->minGap, stages)) {
                if (marks)
                    skipMarks[i] = 1;
                continue;
            }
            if (evaluatedAhead)
                break;
            // The run skipped this window; the item's walk evaluates it.
            if (marks)
                skipMarks[i] = 0;
            int32_t score = 0;
            state.previous = runSparseClassifier_32shift(&cut, &w, it->rotation, &score, 0);
            state.last = w.position;
            if (state.previous > 0)
                keep(w, nullptr);
        }
        if (i == run.end)
            continue;
        for (int32_t s = 0; s < run.survivorCount; ++s)
            if (run.survivors[s].index >= i)
                keep(it->windows[run.survivors[s].index], &run.survivors[s]);
        state.previous = run.previous;
        state.last = run.last;
    }
}

// First pass over the candidate list with the cascade's first `stages`
// stages; keep(w, ahead) sees its survivors in order. The first item records
// the windows it skipped beside a rejection, for the search to mark after
// the batch (in `marksTo` when given). A list walked ahead
// (FDPrefetchFirstPass) is taken from its runs.
template <typename Keep>
void firstPassKept(const FDScanItem* it, int32_t stages, uint8_t* marksTo, Keep&& keep)
{
    if (it->runs) {
        firstPassFromRuns(it, stages, marksTo, keep);
        return;
    }
    uint8_t* const skipMarks = marksTo ? marksTo : it->state->skipMarks;
    FDSparseCascade cut = *it->cascade;
    cut.stageCount = std::min(cut.stageCount, stages);
    FirstStages wide(it, &cut, it->windowCount);
    WalkState state;
    firstPassWalk(
        it, 0, it->windowCount, stages, state, [&](int32_t i) { return wide(i); },
        [&](int32_t i, int32_t result) {
            if (result > 0)
                keep(it->windows[i], nullptr);
        },
        [&](int32_t i) {
            if (it->item == 0 && skipMarks)
                skipMarks[i] = 1;
        });
}

// One run of an item's candidate list for FDPrefetchFirstPass.
struct FirstPassRun
{
    const FDScanItem* item = nullptr;
    int32_t begin = 0, end = 0, stages = 0;
    uint8_t* marks = nullptr;    // the first item's skip marks, or null
    std::vector<FDFirstSurvivor> survivors;
    WalkState state;
    int32_t slot = 0;  // the item's place in its batch
};

// The run's windows are marked unknown first (each run its own, so the
// results need no setting beforehand), then walked.
void firstPassRunWork(void* arg)
{
    auto* run = static_cast<FirstPassRun*>(arg);
    const FDScanItem* it = run->item;
    std::memset(it->firstResults + run->begin, FD_FIRST_UNKNOWN, size_t(run->end - run->begin));
    FDSparseCascade cut = *it->cascade;
    cut.stageCount = std::min(cut.stageCount, run->stages);
    const bool rest = it->cascade->stageCount > run->stages;
    uint8_t* marks = it->item == 0 ? run->marks : nullptr;
    FirstStages wide(it, &cut, run->end, rest);
    firstPassWalk(
        it, run->begin, run->end, run->stages, run->state, [&](int32_t i) { return wide(i); },
        [&](int32_t i, int32_t result) {
            it->firstResults[i] = int8_t(result);
            if (result > 0) {
                FDFirstSurvivor s{i, 0, 0};
                if (rest)
                    s.result = wide.rest(i, &s.score);
                run->survivors.push_back(s);
            }
        },
        [&](int32_t i) {
            if (marks)
                marks[i] = 1;
        });
}

// Rows and columns of the candidate windows at the current scale; false
// for an empty range.
bool candidateRanges(const AFDDetectorState* st, int32_t& c0, int32_t& c1, int32_t& r0, int32_t& r1)
{
    const int32_t W = st->scaledWidth, H = st->scaledHeight, mode = st->orientationMode;
    auto p = [](int32_t v, int32_t q) { return (q * v + 50) / 100; };
    c0 = 0, c1 = W - 20, r0 = 0, r1 = H - 20;
    if (mode == 1 || mode == 2 || mode == 6 || (mode == 3 && W >= 90)) {
        r0 = std::max(0, p(H, 5) - 9);
        r1 = std::min(H - 20, p(H, mode == 3 ? 85 : 100) - 9);
    } else if (mode == 4 && W >= 90) {
        c0 = std::max(0, p(W, 5) - 9);
        c1 = std::min(W - 20, p(W, 85) - 9);
    } else if (mode == 5 && W >= 90) {
        c0 = std::max(0, p(W, 15) - 9);
        c1 = std::min(W - 20, p(W, 95) - 9);
    }
    return c0 <= c1 && r0 <= r1;
}

// The least work a band is given, in units of about a pyramid pixel's cost
// (a candidate window counts eight): waking the workers for less costs more
// than it saves, so the small scales are made in few bands, or one on the
// calling thread. A pixel of a scale's image (its downscale, integral and
// three granule levels) costs about ten nanoseconds on one core, so a band
// of 4 k pixels is already worth a wake-up.
constexpr int32_t kBandWork = 16384;
constexpr int32_t kPyramidBandWork = 4096;

// Bands of `count` rows of `perRow` units each for the pool: about two per
// worker, none below `least` rows nor below `work` units.
std::vector<std::pair<int32_t, int32_t>> poolBands(const FDThreadPool* pool, int32_t count, int32_t least,
                                                   int32_t perRow, int32_t work = kBandWork)
{
    const int32_t workers = pool ? std::max(1, pool->workerCount) : 1;
    least = std::max({1, least, work / std::max(1, perRow)});
    const int32_t n = std::max(1, std::min(2 * workers, count / least));
    std::vector<std::pair<int32_t, int32_t>> bands;
    for (int32_t b = 0; b < n; ++b)
        bands.emplace_back(int32_t(int64_t(count) * b / n), int32_t(int64_t(count) * (b + 1) / n));
    return bands;
}

// Runs functions[i](items[i]) for every item: on the pool, or on the
// calling thread when there is only one (functions[0] for all when
// `stride` is 0).
void runItems(FDThreadPool* pool, const FDWorkFunction* functions, int32_t stride, void* const* items, int32_t count)
{
    if (count == 1) {
        functions[0](items[0]);
        return;
    }
    if (stride)
        FDDoWorkEx_Parallel_Common(pool, functions, items, count);
    else
        FD_Parallel_Work(pool, functions[0], items, count);
}

// The candidate list of the current scale: windows whose centre the
// candidate mask allows, with their normalisation factors. Resets the
// carry counters; false for an empty range. Bands of the candidate rows
// are listed and normalised on the pool, each into a list of its own, and
// the lists then joined in order up to the list's capacity, as one walk
// over the rows would have filled it.
bool buildCandidates(AFDDetectorState* st)
{
    st->windowCount = 0;
    std::memset(st->carry, 0, sizeof st->carry);
    int32_t c0, c1, r0, r1;
    if (!candidateRanges(st, c0, c1, r0, r1))
        return false;
    const int32_t S = st->scale1024;
    const int32_t step = S < 3175 ? 1536 : 1024;
    std::vector<int32_t> rows;
    for (int32_t yq = r0 << 10; ((yq + 512) >> 10) <= r1; yq += step)
        rows.push_back((yq + 512) >> 10);
    struct RowBand
    {
        const AFDDetectorState* st;
        const int32_t* rows;
        int32_t begin, end, c0, c1, step;
        std::vector<FDWindow> windows;
    };
    std::vector<RowBand> bands;
    // A row holds about (c1 - c0) / 1.5 windows, and a window costs about
    // eight pixels of the pyramid.
    for (const auto& b : poolBands(st->pool, int32_t(rows.size()), 2, 8 * std::max(1, (c1 - c0 + 1) * 2 / 3)))
        bands.push_back(RowBand{st, rows.data(), b.first, b.second, c0, c1, step, {}});
    std::vector<void*> pointers;
    for (RowBand& b : bands)
        pointers.push_back(&b);
    const FDWorkFunction listBand = [](void* arg) {
            auto* b = static_cast<RowBand*>(arg);
            const AFDDetectorState* st = b->st;
            const int32_t S = st->scale1024;
            const FDImage* mask = st->candidateMask;
            b->windows.reserve(size_t(b->end - b->begin) * size_t((int64_t(b->c1 - b->c0 + 1) << 10) / b->step + 1));
            for (int32_t k = b->begin; k < b->end; ++k) {
                const int32_t y = b->rows[k];
                const int32_t my = ((y + 10) * S) >> 11;
                if (my < 0 || my >= mask->height)
                    continue;
                const uint8_t* m = mask->data + int64_t(my) * mask->widthStep;
                for (int32_t xq = b->c0 << 10; ((xq + 512) >> 10) <= b->c1; xq += b->step) {
                    const int32_t x = (xq + 512) >> 10;
                    const int32_t mx = ((10 * S) >> 11) + ((x * S) >> 11);
                    if (mx < mask->width && m[mx] == 1)
                        b->windows.push_back(FDWindow{y * 1024 + x, 0});
                }
            }
            // The normalisation area of the 20 x 20 window at scale 1.0 (324).
            face_ComputeSparseInvVar_32shift(st->sparse[0], st->sparse[0]->scaleCount - 1, b->windows.data(),
                                             int32_t(b->windows.size()));
        };
    runItems(st->pool, &listBand, 0, pointers.data(), int32_t(pointers.size()));
    FDWindow* list = windowList(st, 0);
    const int32_t capacity = FDWindowListCapacity(st, 0);
    int32_t count = 0;
    for (const RowBand& b : bands) {
        const int32_t n = std::min(int32_t(b.windows.size()), capacity - count);
        if (n > 0)
            std::memcpy(list + count, b.windows.data(), sizeof(FDWindow) * size_t(n));
        count += std::max(0, n);
    }
    st->windowCount = count;
    return true;
}

// Zeroes the factors of the windows the first item skipped during a batch
// (marks are made only for the batch's list, so only its windows' are
// cleared, and without a branch: about half of them are marked).
void applySkipMarks(AFDDetectorState* st)
{
    if (!st->skipMarks)
        return;
    FDWindow* list = windowList(st, 0);
    const int32_t count = std::max(0, std::min(st->windowCount, FDWindowListCapacity(st, 0)));
    for (int32_t i = 0; i < count; ++i)
        list[i].factor &= int32_t(st->skipMarks[i] != 0) - 1;
    std::memset(st->skipMarks, 0, size_t(count));
}

} // namespace

int32_t FDWindowUnit(int32_t W, int32_t H)
{
    return std::max(1, (W - 21) >> 1) * (H < 23 ? 1 : std::max(1, (H - 21) >> 1));
}

int64_t FDWindowListBytes(int32_t W, int32_t H)
{
    const int64_t nw = FDWindowUnit(W, H);
    return int64_t(sizeof(FDWindow)) * (3 * nw + (4 + 5 + 6 + 7) * nw + 26 * (nw / 25));
}

void FDSetWindowLists(AFDDetectorState* st, void* block)
{
    const int64_t nw = FDWindowUnit(st->workWidth, st->workHeight);
    st->windowUnit = int32_t(nw);
    auto* p = static_cast<FDWindow*>(block);
    for (int32_t k = 0; k < FD_WINDOW_LISTS; ++k) {
        st->windowLists[k] = p;
        p += FDWindowListCapacity(st, k);
    }
}

int32_t FDWindowListCapacity(const AFDDetectorState* st, int32_t k)
{
    const int32_t nw = st->windowUnit;
    if (k == 0)
        return 3 * nw;
    if (k >= 1 && k <= 4)
        return (3 + k) * nw;
    return k < FD_WINDOW_LISTS ? nw / 25 : 0;
}

int32_t DetectionsOf(const FDWindow* w, const FDSparseCascade* c, int32_t score, int32_t n, int32_t r,
                     const AFDDetectorState* st, AFDDetection out[2])
{
    const int32_t S = st->scale1024;
    auto at = [&](int32_t position, int32_t sc) {
        const int32_t column = position & 1023, row = position >> 10;
        const int32_t side = (20 * S + 512) >> 10;
        return AFDDetection{sc, 32 * r + n, (column * S + 512) >> 10, (row * S + 512) >> 10, side, side, 1};
    };
    out[0] = at(w->position, score);
    if (n == 9 || n == 10)
        return 1;
    // One neighbour: the next column unless the list holds it next, else
    // the row below.
    const int32_t column = w->position & 1023, row = w->position >> 10;
    const FDWindow* next = w + 1;
    const FDWindow* list = st->windowLists[0] ? windowList(st, 0) : nullptr;
    const FDWindow* end = list ? list + st->windowCount : nullptr;
    const std::less<const FDWindow*> before;
    const bool listed = end && !before(w, list) && before(next, end) && next->position == w->position + 1;
    int32_t s2 = 0;
    if (!listed && windowFits(st, column + 1, row)) {
        const FDWindow right{w->position + 1, w->factor};
        if (runSparseClassifier_32shift(c, &right, r, &s2, 0) > 0) {
            out[1] = at(right.position, s2);
            return 2;
        }
    }
    if (windowFits(st, column, row + 1)) {
        const FDWindow below{w->position + 1024, w->factor};
        if (runSparseClassifier_32shift(c, &below, r, &s2, 0) > 0) {
            out[1] = at(below.position, s2);
            return 2;
        }
    }
    return 1;
}

void PushDetection(const FDWindow* w, const FDSparseCascade* c, FDSeq* output, int32_t score, int32_t n,
                   int32_t r, AFDDetectorState* st)
{
    AFDDetection found[2];
    const int32_t count = DetectionsOf(w, c, score, n, r, st, found);
    // The neighbour only after the window's own was stored.
    if (face_SeqPush(output, &found[0], nullptr) && count == 2)
        face_SeqPush(output, &found[1], nullptr);
}


namespace {

// Where the windows carried for an item's rotation start in its carry list
// (after those of the turns before), and the list's capacity.
int32_t carryStart(const FDScanItem* it, int32_t* capacity)
{
    const AFDDetectorState* st = it->state;
    const int32_t n = it->item;
    *capacity = FDWindowListCapacity(st, 5 + n);
    int32_t start = 0;
    for (int32_t q = 1; q < it->rotation; ++q)
        start += st->carry[q - 1][n];
    return std::min(start, *capacity);
}

// The windows carried to an item at a propagation scale for its rotation:
// their count, and where they start.
int32_t carriedWindows(const FDScanItem* it, const FDWindow** windows)
{
    int32_t capacity = 0;
    const int32_t start = carryStart(it, &capacity);
    *windows = windowList(it->state, 5 + it->item) + start;
    return std::max(0, std::min(it->state->carry[it->rotation - 1][it->item], capacity - start));
}

// A carried window's result from the third stage on, 0 for one that no
// longer fits or lies inside a face found.
int32_t carriedResult(const FDScanItem* it, const FDWindow& w, int32_t* score)
{
    const AFDDetectorState* st = it->state;
    const int32_t column = w.position & 1023, row = w.position >> 10;
    *score = 0;
    if (!windowFits(st, column, row) || centreInFace(st->scaleFaces, column, row) || it->cascade->stageCount <= 3)
        return 0;
    return runSparseClassifier_32shift(it->cascade, &w, it->rotation, score, 3);
}

} // namespace

namespace {

// An item's pass at a full scale from its first pass (of `stages` stages)
// on, into `finds`: the windows the first pass keeps taken through the rest
// of the cascade, the detections of those that pass, and with `carries` the
// windows carried to the next scale (those that pass, or are rejected after
// the item's carry depth), in the next scale's coordinates. The first
// item's skip marks go to `marksTo` when it is given, else to the state's.
void itemPass(const FDScanItem* it, int32_t stages, bool carries, FDItemFinds& finds, uint8_t* marksTo = nullptr)
{
    finds.detections.clear();
    finds.neighbour.clear();
    finds.carried.clear();
    finds.firstKept = 0;
    finds.firstKeptSum = 0;
    // A first pass keeps at most every window of its list.
    const int32_t capacity = std::max(1, it->windowCount);
    const int32_t g = carryDepth(it->item);
    const bool rest = it->cascade->stageCount > stages;
    firstPassKept(it, stages, marksTo, [&](const FDWindow& listed, const FDFirstSurvivor* ahead) {
        if (finds.firstKept >= capacity)
            return;
        // A copy, as the windows kept were held apart from the list.
        const FDWindow w = listed;
        ++finds.firstKept;
        finds.firstKeptSum += w.position;
        int32_t score = 0, res = 0;
        if (rest && ahead) {
            score = ahead->score;
            res = ahead->result;
        } else if (rest) {
            res = runSparseClassifier_32shift(it->cascade, &w, it->rotation, &score, stages);
        }
        if (res > 0) {
            AFDDetection found[2];
            const int32_t count = DetectionsOf(&w, it->cascade, score, it->item, it->rotation, it->state, found);
            for (int32_t d = 0; d < count; ++d) {
                finds.detections.push_back(found[d]);
                finds.neighbour.push_back(uint8_t(d));
            }
        }
        if (carries && (res > 0 || res < g)) {
            const int32_t column = w.position & 1023, row = w.position >> 10;
            const int32_t row2 = (((row * 78643 + 32768) >> 6) + 2048) >> 10;
            const int32_t column2 = ((column * 78643 + 32768) >> 16) + 2;
            finds.carried.push_back(FDWindow{row2 * 1024 + column2, w.factor});
        }
    });
}

// Stores an item's finds: its detections in its sequence (a neighbour's only
// after its window's own was stored), and with `carries` its carried windows
// after those of the turns before it, as many as the list holds.
void storeFinds(FDScanItem* it, const FDItemFinds& finds, bool carries)
{
    it->firstKept = finds.firstKept;
    it->firstKeptSum = finds.firstKeptSum;
    bool stored = false;
    for (size_t d = 0; d < finds.detections.size(); ++d)
        if (!finds.neighbour[d] || stored)
            stored = face_SeqPush(it->output, &finds.detections[d], nullptr) != nullptr;
    if (!carries)
        return;
    AFDDetectorState* st = it->state;
    int32_t capacity = 0;
    const int32_t start = carryStart(it, &capacity);
    const int32_t carried = std::min(int32_t(finds.carried.size()), capacity - start);
    if (carried > 0)
        std::memcpy(windowList(st, 5 + it->item) + start, finds.carried.data(), sizeof(FDWindow) * size_t(carried));
    st->carry[it->rotation - 1][it->item] = std::max(0, carried);
}

// An item's pass at a full scale, stored: the one made on the pool when it
// has one, else made here.
void passAndStore(FDScanItem* it, int32_t stages, bool carries)
{
    if (it->finds) {
        storeFinds(it, *it->finds, carries);
        return;
    }
    FDItemFinds finds;
    itemPass(it, stages, carries, finds);
    storeFinds(it, finds, carries);
}

} // namespace

void funThreadWork(void* arg)
{
    auto* it = static_cast<FDScanItem*>(arg);
    if (!skipsWalk(it))
        passAndStore(it, 2, false);
}

void funThreadWork_2scale(void* arg)
{
    auto* it = static_cast<FDScanItem*>(arg);
    AFDDetectorState* st = it->state;
    const int32_t n = it->item, r = it->rotation;
    if (st->scaleAlternation) {
        // Propagation scale: only the windows carried for this rotation,
        // with their results when they were evaluated ahead.
        const FDWindow* windows = nullptr;
        const int32_t count = carriedWindows(it, &windows);
        for (int32_t i = 0; i < count; ++i) {
            const FDWindow& w = windows[i];
            int32_t score = 0;
            const int32_t result = it->carriedResults ? it->carriedResults[i].result : carriedResult(it, w, &score);
            if (it->carriedResults)
                score = it->carriedResults[i].score;
            if (result > 0)
                PushDetection(&w, it->cascade, it->output, score, n, r, st);
        }
        return;
    }
    if (skipsWalk(it))
        st->carry[r - 1][n] = 0;
    else
        passAndStore(it, 3, true);
}

void funThreadWork_Resize(void* arg)
{
    auto* it = static_cast<FDResizeItem*>(arg);
    afResize_area_rows(it->table, it->source, it->destination, it->integral, it->sourceWidth, it->sourceHeight,
                       it->width, it->height, it->rowBegin, it->rowEnd);
}

namespace {
std::atomic<bool> g_firstPassAhead{true};
std::atomic<int32_t> g_firstPassRunLength{0};
} // namespace

namespace {

// The length of the runs items[0..count) are cut into ahead: the cascades
// differ widely in cost, so about three runs per worker of the longest
// list, none shorter than 256 windows.
int32_t firstRunLength(const FDThreadPool* pool, FDScanItem* const* items, int32_t count)
{
    const int32_t workers = std::max(1, pool->workerCount);
    int32_t longest = 0;
    for (int32_t n = 0; n < count; ++n)
        longest = std::max(longest, items[n]->windowCount);
    const int32_t chosen = g_firstPassRunLength.load();
    return chosen > 0 ? chosen : std::max(256, longest / (3 * workers) + 1);
}

// Cuts the lists of items[0..count) into runs of `length` windows, the
// items' results ahead in `storage` (one per window, unknown at first).
void cutRuns(FDScanItem** items, int32_t count, int32_t stages, int32_t length, FDFirstPassAhead& ahead,
             uint8_t* marks, std::vector<FirstPassRun>& runs)
{
    size_t total = 0;
    for (int32_t n = 0; n < count; ++n)
        total += size_t(std::max(0, items[n]->windowCount));
    int8_t* storage = ahead.resultsFor(total);
    // The runs' records are reused, their survivors' room with them.
    size_t used = 0;
    size_t at = 0;
    for (int32_t n = 0; n < count; ++n) {
        FDScanItem* it = items[n];
        it->firstResults = storage + at;
        at += size_t(std::max(0, it->windowCount));
        for (int32_t b = 0; b < it->windowCount && !skipsWalk(it); b += length) {
            if (used == runs.size())
                runs.emplace_back();
            FirstPassRun& run = runs[used++];
            run.item = it;
            run.begin = b;
            run.end = std::min(it->windowCount, b + length);
            run.stages = stages;
            run.marks = marks;
            run.survivors.clear();
            run.state = WalkState{};
            run.slot = n;
        }
    }
    runs.resize(used);
}

std::vector<FirstPassRun> cutRuns(FDScanItem** items, int32_t count, int32_t stages, int32_t length,
                                  FDFirstPassAhead& ahead, uint8_t* marks)
{
    std::vector<FirstPassRun> runs;
    cutRuns(items, count, stages, length, ahead, marks, runs);
    return runs;
}

// An item's runs runs[0..count) with their survivors and end states, as
// the item's walk takes them, into `edges` and the item.
void attachRuns(const FirstPassRun* runs, int32_t count, FDScanItem* item, std::vector<FDFirstRun>& edges)
{
    edges.clear();
    for (int32_t k = 0; k < count; ++k) {
        const FirstPassRun& run = runs[k];
        edges.push_back(FDFirstRun{run.begin, run.end, run.survivors.data(), int32_t(run.survivors.size()),
                                   run.state.previous, run.state.last});
    }
    item->runs = edges.empty() ? nullptr : edges.data();
    item->runCount = int32_t(edges.size());
}

// Every item's runs (those of an item follow each other), into `ahead` and
// the items.
void assembleRuns(const std::vector<FirstPassRun>& runs, FDScanItem** items, int32_t count, FDFirstPassAhead& ahead)
{
    ahead.runs.resize(size_t(count));
    size_t r = 0;
    for (int32_t n = 0; n < count; ++n) {
        const size_t from = r;
        while (r < runs.size() && runs[r].item == items[n])
            ++r;
        attachRuns(runs.data() + from, int32_t(r - from), items[n], ahead.runs[size_t(n)]);
    }
}

} // namespace

bool FDPrefetchFirstPass(FDThreadPool* pool, FDScanItem** items, int32_t count, int32_t stages,
                         FDFirstPassAhead& ahead)
{
    if (!pool || !items || count <= 0 || !g_firstPassAhead.load())
        return false;
    std::vector<FirstPassRun> runs =
        cutRuns(items, count, stages, firstRunLength(pool, items, count), ahead, items[0]->state->skipMarks);
    std::vector<void*> pointers(runs.size());
    for (size_t k = 0; k < runs.size(); ++k)
        pointers[k] = &runs[k];
    FD_Parallel_Work(pool, firstPassRunWork, pointers.data(), int32_t(pointers.size()));
    assembleRuns(runs, items, count, ahead);
    // The runs end here; their survivors stay (a vector moved keeps its elements where they are).
    ahead.survivors.resize(runs.size());
    for (size_t k = 0; k < runs.size(); ++k)
        ahead.survivors[k] = std::move(runs[k].survivors);
    return true;
}

namespace {

// A span of an item's carried windows for FDPrefetchCarried.
struct CarriedRun
{
    const FDScanItem* item;
    const FDWindow* windows;
    FDCarriedResult* results;
    int32_t count;
};

void carriedRunWork(void* arg)
{
    const auto* run = static_cast<const CarriedRun*>(arg);
    for (int32_t i = 0; i < run->count; ++i)
        run->results[i].result = carriedResult(run->item, run->windows[i], &run->results[i].score);
}

} // namespace

bool FDPrefetchCarried(FDThreadPool* pool, FDScanItem** items, int32_t count, FDFirstPassAhead& ahead)
{
    if (!pool || !items || count <= 0 || !g_firstPassAhead.load())
        return false;
    std::vector<const FDWindow*> windows(static_cast<size_t>(count));
    std::vector<int32_t> counts(static_cast<size_t>(count));
    size_t total = 0;
    for (int32_t n = 0; n < count; ++n) {
        counts[size_t(n)] = carriedWindows(items[n], &windows[size_t(n)]);
        total += size_t(counts[size_t(n)]);
    }
    ahead.carried.resize(total);
    // A few items carry most of the windows, and few windows are carried
    // (tens to a few hundred), each taken through most of its cascade
    // (microseconds): spans of half a worker's share, none below 8 windows.
    const int32_t workers = std::max(1, pool->workerCount);
    const int32_t chosen = g_firstPassRunLength.load();
    const int32_t length = chosen > 0 ? chosen : std::max<int32_t>(8, int32_t(total / size_t(2 * workers)) + 1);
    std::vector<CarriedRun> runs;
    size_t at = 0;
    for (int32_t n = 0; n < count; ++n) {
        FDCarriedResult* results = ahead.carried.data() + at;
        items[n]->carriedResults = results;
        at += size_t(counts[size_t(n)]);
        for (int32_t b = 0; b < counts[size_t(n)]; b += length)
            runs.push_back(CarriedRun{items[n], windows[size_t(n)] + b, results + b,
                                      std::min(length, counts[size_t(n)] - b)});
    }
    std::vector<void*> pointers(runs.size());
    for (size_t k = 0; k < runs.size(); ++k)
        pointers[k] = &runs[k];
    if (pointers.size() == 1)
        carriedRunWork(pointers[0]);
    else if (!pointers.empty())
        FD_Parallel_Work(pool, carriedRunWork, pointers.data(), int32_t(pointers.size()));
    return true;
}

void FDSetSearchTimes(FDSearchTimes* times)
{
    t_times = times;
}

FDSearchTimes* FDCurrentSearchTimes()
{
    return t_times;
}

void FDSetFirstPassAhead(bool ahead)
{
    g_firstPassAhead.store(ahead);
}

void FDSetFirstPassRunLength(int32_t windows)
{
    g_firstPassRunLength.store(std::max(0, windows));
}

void FDClearFirstPass(FDScanItem** items, int32_t count)
{
    for (int32_t n = 0; items && n < count; ++n) {
        items[n]->firstResults = nullptr;
        items[n]->runs = nullptr;
        items[n]->runCount = 0;
        items[n]->carriedResults = nullptr;
        items[n]->finds = nullptr;
    }
}

int8_t* FDFirstPassAhead::resultsFor(size_t n)
{
    if (n > resultCapacity || !results) {
        results.reset(new int8_t[std::max<size_t>(n, 1)]);
        resultCapacity = std::max<size_t>(n, 1);
    }
    return results.get();
}

void process_multiCore(FDThreadPool* pool, FDScanItem** items, int32_t count)
{
    FD_Parallel_Work(pool, funThreadWork, reinterpret_cast<void* const*>(items), count);
}

void process_multiCore_2scale(FDThreadPool* pool, FDScanItem** items, int32_t count)
{
    FD_Parallel_Work(pool, funThreadWork_2scale, reinterpret_cast<void* const*>(items), count);
}

void process_Resize_multiCore(FDThreadPool* pool, FDResizeItem** items, int32_t count)
{
    FD_Parallel_Work(pool, funThreadWork_Resize, reinterpret_cast<void* const*>(items), count);
}

void MapFacesToScale(void* memContext, const AFDFaceList* faces, FDSeq* scaleFaces, const AFDDetectorState* st)
{
    face_ClearSeq(scaleFaces);
    const int32_t k = int32_t(1024.0f / st->currentScaleF);
    for (int32_t i = 0; i < faces->count; ++i) {
        const FRRect& f = faces->rects[i];
        const AFDDetection d{0, 0, std::max(0, (f.left * k) >> 10), std::max(0, (f.top * k) >> 10),
                             ((f.right - f.left + 1) * k) >> 10, ((f.bottom - f.top + 1) * k) >> 10, 0};
        face_SeqPush(scaleFaces, &d, memContext);
    }
}

void UpdateMaxFaceFactor(const AFDFaceList* faces, AFDDetectorState* st)
{
    for (int32_t i = 0; i < faces->count; ++i) {
        const FRRect& f = faces->rects[i];
        if (f.right - f.left >= st->largestFaceWidth) {
            st->largestFaceWidth = f.right - f.left + 1;
            st->minimumScale = std::max(st->minimumScale, double(float(st->largestFaceWidth * 0.25 * 0.05)));
        }
    }
}

void TransformImageCoordinatestoDetectionCoordinates(int32_t x, int32_t y, int32_t size, const AFDDetectorState* st,
                                                     int32_t* outX, int32_t* outY, int32_t* outSize)
{
    const int32_t k = int32_t(1024.0f / st->currentScaleF + 0.5f);
    if (outX)
        *outX = (x * k + 512) >> 10;
    if (outY)
        *outY = (y * k + 512) >> 10;
    if (outSize)
        *outSize = (size * k + 512) >> 10;
}

namespace {

struct LogTable
{
    int32_t v[256];
    LogTable()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = int32_t(std::floor(std::log(double(std::max(i, 1))) * 1048576.0 + 0.5));
    }
};
const LogTable kLogTable;

} // namespace

const int32_t* const _face_LogTab = kLogTable.v;

void LogTransform(const FDImage* src, FDImage* dst, int32_t* table)
{
    if (!src || !dst || !table || !src->data || !dst->data || src->width <= 3)
        return;
    const int32_t w = src->width & ~3, h = std::min(src->height, dst->height);
    if (w > dst->width || h <= 0)
        return;
    int32_t lo = _face_LogTab[255], hi = _face_LogTab[0];
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t v = _face_LogTab[src->data[int64_t(y) * src->widthStep + x]];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    const int32_t range = hi > lo ? hi - lo : 1;
    const int32_t k = 0xFF00000 / range;
    for (int i = 0; i < 256; ++i) {
        const int32_t d = _face_LogTab[i] - lo;
        table[i] = _face_LogTab[i] < lo ? 0 : d > range ? 255 : int32_t((int64_t(d) * k) >> 20);
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            dst->data[int64_t(y) * dst->widthStep + x] =
                uint8_t(table[src->data[int64_t(y) * src->widthStep + x]]);
}

namespace {

// Runs a batch of scan items with `work` and applies the first item's skip
// marks; a batch that makes a first pass (of `stages` stages) has it
// evaluated ahead on the whole pool. After that each item's own work is
// its runs' edges and its survivors, too little to be worth waking the
// pool again, so the items then run one after another on this thread.
// Items whose first passes or carried windows were evaluated already
// (`ready`) run on this thread at once.
void runScanBatch(AFDDetectorState* st, FDWorkFunction work, FDScanItem** items, int32_t count, int32_t stages,
                  FDFirstPassAhead& ahead, bool ready = false)
{
    for (int32_t n = 0; n < count; ++n) {
        items[n]->firstKept = 0;
        items[n]->firstKeptSum = 0;
    }
    const bool walkedAhead =
        ready || (stages > 0 ? FDPrefetchFirstPass(st->pool, items, count, stages, ahead)
                             : st->scaleAlternation && FDPrefetchCarried(st->pool, items, count, ahead));
    if (walkedAhead) {
        for (int32_t n = 0; n < count; ++n)
            work(items[n]);
    } else {
        FD_Parallel_Work(st->pool, work, reinterpret_cast<void* const*>(items), count);
    }
    FDClearFirstPass(items, count);
    // Only a first pass of the first item marks windows.
    if (stages > 0 && items[0]->item == 0)
        applySkipMarks(st);
    if (t_times)
        for (int32_t n = 0; n < count; ++n) {
            t_times->firstKept += items[n]->firstKept;
            t_times->firstKeptSum += items[n]->firstKeptSum;
        }
}

// An item of a scale's sums: the integral, or a band of level rows.
struct FDSumsItem
{
    AFDDetectorState* st;
    bool squares;
    int32_t y0, y1;
};

void sumsIntegralWork(void* arg)
{
    const auto* item = static_cast<const FDSumsItem*>(arg);
    const AFDDetectorState* st = item->st;
    const FDImage* g0 = st->granule[0];
    iafIntegralImage_8u16u_32s_C1R_Sparse_32shift(
        g0->data, g0->widthStep, reinterpret_cast<uint16_t*>(st->sum16->data), st->sum16->widthStep,
        item->squares ? reinterpret_cast<int32_t*>(st->squareSum->data) : nullptr, st->squareSum->widthStep,
        face_Size(st->scaledWidth, st->scaledHeight));
}

void sumsLevelsWork(void* arg)
{
    const auto* item = static_cast<const FDSumsItem*>(arg);
    const AFDDetectorState* st = item->st;
    const int32_t W = st->scaledWidth, H = st->scaledHeight;
    // The granule-0 image as scanned: the scaled size.
    FDImage source = *st->granule[0];
    source.width = std::min(source.width, W);
    source.height = std::min(source.height, H);
    for (int32_t level = 1; level <= 3; ++level) {
        const int32_t side = 1 << level;
        const int32_t rows = std::min(item->y1, H - side + 1) - item->y0;
        if (W < side || rows <= 0)
            continue;
        // The level's rows from y0 on, as a view of its own.
        FDImage view = *st->granule[level];
        view.data += int64_t(item->y0) * view.widthStep;
        view.height -= item->y0;
        FDGranuleLevelFromImage(&view, &source, W - side + 1, rows, level, item->y0);
    }
}

// A full scale's first passes in each of its turns, walked ahead in one
// batch of the pool (Search::prefetchTurns): the items' copies for the
// turn, the list as the turn will scan it, the first item's skip marks in
// it, the runs, and per item its runs' place, how many are still to be
// walked and the item's pass made from them once they are.
struct TurnAhead
{
    int32_t rotation = 1;
    std::vector<FDScanItem> items;
    std::vector<FDScanItem*> pointers;
    bool ownList = false;            // the turn scans `list` (turns after the first), else the state's
    std::vector<FDWindow> list;
    std::vector<uint8_t> marks;      // turns after the first
    std::vector<FirstPassRun> runs;
    FDFirstPassAhead ahead;
    std::vector<int32_t> firstRun;   // per item: its first run in `runs`
    // Per item: runs not yet walked (room for runsRoom items).
    std::unique_ptr<std::atomic<int32_t>[]> runsLeft;
    int32_t runsRoom = 0;
    std::vector<FDItemFinds> finds;  // per item: its pass, once `passed`
    std::vector<uint8_t> passed;
};

// The runs of the turns as one queue that the batch's threads take from,
// without a lock: each turn's runs in two lists, its first item's and the
// others', each taken from by an atomic count. A thread takes the first
// item's runs of the newest turn queued first, then every turn's runs in
// turn order. The thread that walks an item's last run of a turn makes the
// item's pass of that turn from them; the first item's pass gives the next
// turn's list, whose runs are queued then. Only a thread that finds nothing
// while a turn is still to come waits, on the lock, for it to be queued.
struct TurnQueue
{
    struct Part
    {
        std::vector<FirstPassRun*> runs;
        std::atomic<size_t> next{0};
        FirstPassRun* take()
        {
            if (next.load(std::memory_order_relaxed) >= runs.size())
                return nullptr;
            const size_t k = next.fetch_add(1, std::memory_order_relaxed);
            return k < runs.size() ? runs[k] : nullptr;
        }
    };
    TurnAhead* turns[3] = {};
    Part lead[3], rest[3];
    int32_t total = 3;                 // turns to be queued
    std::atomic<int32_t> queued{0};    // turns queued so far, in order
    std::mutex mutex;                  // for the threads that wait for a turn
    std::condition_variable changed;
    std::function<void(TurnAhead*, int32_t)> walked;   // an item's runs of a turn all walked
    // For the search's times (when `timed`): the threads' time in runs and
    // passes, and when the last run was taken (steady clock, nanoseconds).
    bool timed = false;
    std::atomic<int64_t> busy{0};
    std::atomic<int64_t> lastTaken{0};

    // A run to walk, and its turn; null when none is queued now.
    FirstPassRun* take(TurnAhead*& turn)
    {
        const int32_t q = queued.load(std::memory_order_acquire);
        if (q > 0)
            if (FirstPassRun* run = lead[q - 1].take()) {
                turn = turns[q - 1];
                return run;
            }
        for (int32_t t = 0; t < q; ++t) {
            FirstPassRun* run = lead[t].take();
            if (!run)
                run = rest[t].take();
            if (run) {
                turn = turns[t];
                return run;
            }
        }
        return nullptr;
    }

    // Queues turn t (the turns are queued in order), its first item's runs
    // (those of slot `leader`) apart from the others.
    void enqueue(TurnAhead* turn, int32_t t, int32_t leader)
    {
        turns[t] = turn;
        lead[t].runs.clear();
        rest[t].runs.clear();
        for (FirstPassRun& run : turn->runs)
            (run.slot == leader ? lead[t] : rest[t]).runs.push_back(&run);
        std::lock_guard<std::mutex> lock(mutex);
        queued.store(t + 1, std::memory_order_release);
        changed.notify_all();
    }
};

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void turnQueueWork(void* arg)
{
    auto* q = static_cast<TurnQueue*>(arg);
    for (;;) {
        TurnAhead* turn = nullptr;
        FirstPassRun* run = q->take(turn);
        if (!run) {
            std::unique_lock<std::mutex> lock(q->mutex);
            const int32_t seen = q->queued.load(std::memory_order_acquire);
            run = q->take(turn);
            if (!run) {
                // Every turn queued and none of its runs left: the threads
                // still walking finish them.
                if (seen >= q->total)
                    return;
                q->changed.wait(lock, [&] { return q->queued.load(std::memory_order_acquire) != seen; });
                continue;
            }
        }
        const int64_t start = q->timed ? nowNs() : 0;
        if (q->timed) {
            int64_t last = q->lastTaken.load(std::memory_order_relaxed);
            while (last < start && !q->lastTaken.compare_exchange_weak(last, start, std::memory_order_relaxed)) {
            }
        }
        firstPassRunWork(run);
        if (turn->runsLeft[size_t(run->slot)].fetch_sub(1, std::memory_order_acq_rel) == 1)
            q->walked(turn, run->slot);
        if (q->timed)
            q->busy += nowNs() - start;
    }
}

} // namespace

// A search's buffers that grow with the scales: the downscale's tables (per
// band), the integral's band offsets and their running sums, the first
// passes' results ahead and the carried windows' records.
struct FDSearchBuffers
{
    std::vector<int32_t> resizeTable;
    std::vector<uint16_t> offsets16;      // per band, scaledWidth + 1 entries
    std::vector<uint32_t> offsetsSquare;
    std::vector<uint16_t> run16;          // their running sums, scaledWidth + 1 entries
    std::vector<uint32_t> runSquare;
    FDFirstPassAhead firstResults;
    FDFirstPassAhead carriedAhead;
    std::vector<FDScanItem> carriedTurns;
};

// What an engine keeps from one search to the next for its searches: the
// records of a scale's three turns walked together and the buffers above,
// which so keep their memory rather than taking it anew, page by page, at
// every search (a search's buffers grow scale after scale, and each growth
// copied them and touched fresh pages: about half a millisecond a search).
struct FDSearchCache
{
    TurnAhead turns[3];
    FDSearchBuffers buffers;
};

void FDReleaseSearchCache(AFDDetectorState* state)
{
    if (state) {
        delete state->searchCache;
        state->searchCache = nullptr;
    }
}

namespace {

// Everything one search owns.
struct Search
{
    void* mc;
    AFDEngine* engine;
    AFDDetectorState* st;
    AFDFaceList* faces;
    AFDCallback callback;
    void* user;
    FDScanItem records[FD_SCAN_ITEMS];
    FDScanItem* items[FD_SCAN_ITEMS];
    FDMemStorage* storages[16] = {};
    FDMemStorage* engineStorage = nullptr;
    int32_t phase = 2;
    int64_t carryTotal = 0;
    // The buffers below: the engine's (FDSearchCache), lent to the search
    // for its run, or the search's own.
    FDSearchBuffers buffers;
    std::vector<int32_t>& resizeTable = buffers.resizeTable;
    // The current scale's bands of rows and how its integral is made.
    std::vector<std::pair<int32_t, int32_t>> bands;
    bool bandedIntegral = false;
    bool integral = true;
    bool squares = false;
    std::vector<uint16_t>& offsets16 = buffers.offsets16;
    std::vector<uint32_t>& offsetsSquare = buffers.offsetsSquare;
    std::vector<uint16_t>& run16 = buffers.run16;
    std::vector<uint32_t>& runSquare = buffers.runSquare;
    FDFirstPassAhead& firstResults = buffers.firstResults;
    // At a propagation scale, the carried windows of every turn it passes,
    // evaluated in one batch while no face is known (FDPrefetchCarried over
    // a copy of the items for each turn): items carriedFirst..carriedLast.
    FDFirstPassAhead& carriedAhead = buffers.carriedAhead;
    std::vector<FDScanItem>& carriedTurns = buffers.carriedTurns;
    int32_t carriedFirst = 0, carriedLast = -1;
    // At a full scale, the first passes of its turns walked ahead in one
    // batch while no face is known (prefetchTurns): items turnsFirst..
    // turnsLast; whether the scale's passes ask for it.
    TurnAhead* turns = nullptr;   // three, the engine's (FDSearchCache), or null
    int32_t turnsFirst = 0, turnsLast = -1;
    bool turnsPlanned = false;

    bool full() const { return listFull(faces, st); }

    void setItems(int32_t first, int32_t last, int32_t r)
    {
        for (int32_t n = first; n <= last; ++n) {
            FDScanItem& it = records[n];
            it.rotation = r;
            it.windows = windowList(st, 0);
            it.windowCount = st->windowCount;
        }
    }

    // Runs items first..last and applies the first item's skip marks; a
    // batch that makes a first pass (of `stages` stages) has it evaluated
    // ahead on the whole pool.
    void runBatch(int32_t first, int32_t last, FDWorkFunction work, int32_t stages, bool carriedReady = false)
    {
        runScanBatch(st, work, items + first, last - first + 1, stages, firstResults, carriedReady);
    }

    // A full scale's first passes (3 stages) of items first..last in turns
    // 1, 2 and 3, walked ahead in one batch of the pool rather than one a
    // turn. A window's result reads only the scale's image and sums, its
    // item's cascade and turn; which windows a turn walks reads the faces
    // found (none here) and the list, in which each turn's first item zeroes
    // the windows it skipped for the turns after it. So the first item's
    // runs of a turn are queued first, and once they are all walked its walk
    // is replayed from them (as the turn itself will replay it) into the
    // next turn's list and marks, whose runs are queued then. Each turn takes
    // its runs as long as no face has been found before it and the list is
    // the one they walked (attachTurn); otherwise it walks its own.
    void prefetchTurns(int32_t first, int32_t last)
    {
        turnsLast = -1;
        FDThreadPool* pool = st->pool;
        if (!pool || !turns || !g_firstPassAhead.load() || faces->count != 0 || st->found != 0 ||
            st->windowCount <= 0)
            return;
        const int32_t count = last - first + 1;
        const bool led = first == 0;
        FDWindow* list = windowList(st, 0);
        const int32_t windows = st->windowCount;
        int32_t length = 0;
        for (int32_t r = 1; r <= 3; ++r) {
            TurnAhead* turn = &turns[r - 1];
            turn->rotation = r;
            // (Made anew, a list is overwritten whole before it is read.)
            turn->ownList = r > 1 && led;
            turn->marks.clear();
            if (turn->ownList) {
                turn->list.resize(size_t(windows));
                turn->marks.assign(size_t(windows), 0);
            }
            turn->items.clear();
            turn->pointers.clear();
            for (int32_t n = first; n <= last; ++n) {
                FDScanItem copy = records[n];
                copy.rotation = r;
                copy.windows = turn->ownList ? turn->list.data() : list;
                copy.windowCount = windows;
                turn->items.push_back(copy);
            }
            for (FDScanItem& it : turn->items)
                turn->pointers.push_back(&it);
            if (r == 1)
                length = firstRunLength(pool, turn->pointers.data(), count);
            uint8_t* marks = !led ? nullptr : r == 1 ? st->skipMarks : turn->marks.data();
            cutRuns(turn->pointers.data(), count, 3, length, turn->ahead, marks, turn->runs);
            turn->firstRun.assign(size_t(count), 0);
            if (turn->runsRoom < count) {
                turn->runsLeft.reset(new std::atomic<int32_t>[size_t(count)]);
                turn->runsRoom = count;
            }
            for (int32_t n = 0; n < count; ++n)
                turn->runsLeft[size_t(n)].store(0, std::memory_order_relaxed);
            for (size_t k = turn->runs.size(); k-- > 0;) {
                turn->firstRun[size_t(turn->runs[k].slot)] = int32_t(k);
                turn->runsLeft[size_t(turn->runs[k].slot)].fetch_add(1, std::memory_order_relaxed);
            }
            turn->ahead.runs.resize(size_t(count));
            turn->finds.resize(size_t(count));
            turn->passed.assign(size_t(count), 0);
        }
        TurnQueue queue;
        queue.timed = t_times != nullptr;
        const int32_t leader = led ? 0 : -1;
        // The next turn's list: this turn's with the windows its first item
        // skipped zeroed, as applySkipMarks leaves it after the turn.
        auto leadNext = [&](TurnAhead* turn) {
            const int32_t t = turn->rotation;
            TurnAhead* next = t < 3 ? &turns[t] : nullptr;
            if (!next)
                return;
            const uint8_t* marks = t == 1 ? st->skipMarks : turn->marks.data();
            const FDWindow* from = turn->items[0].windows;
            for (int32_t i = 0; i < windows; ++i) {
                next->list[size_t(i)] = from[i];
                if (marks[i])
                    next->list[size_t(i)].factor = 0;
            }
            queue.enqueue(next, t, leader);
        };
        // An item's pass of a turn from its runs, as the turn itself would
        // make it; the first item's gives the next turn its list first.
        queue.walked = [&](TurnAhead* turn, int32_t slot) {
            FDScanItem& it = turn->items[size_t(slot)];
            const size_t from = size_t(turn->firstRun[size_t(slot)]);
            int32_t runCount = 0;
            while (from + size_t(runCount) < turn->runs.size() && turn->runs[from + size_t(runCount)].slot == slot)
                ++runCount;
            attachRuns(turn->runs.data() + from, runCount, &it, turn->ahead.runs[size_t(slot)]);
            const bool leads = led && slot == 0;
            uint8_t* marks = !leads ? nullptr : turn->rotation == 1 ? st->skipMarks : turn->marks.data();
            itemPass(&it, 3, true, turn->finds[size_t(slot)], marks);
            turn->passed[size_t(slot)] = 1;
            if (leads)
                leadNext(turn);
        };
        for (int32_t t = 0; t < (led ? 1 : 3); ++t)
            queue.enqueue(&turns[t], t, leader);
        // A first item that walks nothing (an empty run list) leads at once.
        if (led)
            for (int32_t t = 0; t < 2; ++t)
                if (turns[t].runsLeft[0].load(std::memory_order_relaxed) == 0)
                    leadNext(&turns[t]);
        const int32_t threads = std::max(1, pool->workerCount);
        std::vector<void*> pointers(size_t(threads), &queue);
        {
            PXLap lap(timeSlot(&FDSearchTimes::turnsWalk));
            FD_Parallel_Work(pool, turnQueueWork, pointers.data(), threads);
        }
        if (t_times) {
            using Ms = std::chrono::duration<double, std::milli>;
            t_times->turnsBusy += Ms(std::chrono::nanoseconds(queue.busy.load())).count();
            const int64_t end = nowNs();
            t_times->turnsTail += Ms(std::chrono::nanoseconds(end - queue.lastTaken.load())).count();
            for (int32_t t = 0; t < 3; ++t)
                t_times->turnsRuns += int64_t(turns[t].runs.size());
        }
        turnsFirst = first;
        turnsLast = last;
    }

    // Gives items first..last of turn r the passes prefetchTurns made for
    // them, and the state the first item's skip marks in that turn; false
    // when it has none for them, a face is known or the list is not the one
    // they walked.
    bool attachTurn(int32_t r, int32_t first, int32_t last)
    {
        if (first != turnsFirst || last != turnsLast || faces->count != 0 || st->found != 0 || r < 1 ||
            r > 3 || !turns)
            return false;
        TurnAhead& turn = turns[r - 1];
        const int32_t windows = st->windowCount;
        if (turn.items.empty() || turn.items[0].windowCount != windows)
            return false;
        if (turn.ownList &&
            std::memcmp(turn.list.data(), windowList(st, 0), sizeof(FDWindow) * size_t(windows)) != 0) {
            if (t_times)
                ++t_times->turnsRedone;
            return false;
        }
        for (int32_t n = first; n <= last; ++n) {
            const size_t slot = size_t(n - first);
            const FDScanItem& it = turn.items[slot];
            FDScanItem& to = records[n];
            to.firstResults = it.firstResults;
            to.runs = it.runs;
            to.runCount = it.runCount;
            to.finds = turn.passed[slot] ? &turn.finds[slot] : nullptr;
        }
        if (!turn.marks.empty())
            std::memcpy(st->skipMarks, turn.marks.data(), size_t(windows));
        if (t_times)
            ++t_times->turnsAhead;
        return true;
    }

    // A propagation scale's carried windows for items first..last in every
    // one of `rotations`, in one batch of the pool rather than one a turn.
    // A carried window's result reads only the scale's image and sums, its
    // item's cascade and turn, and the faces found (none here); so each
    // turn takes them as long as no face has been found before it
    // (attachCarried), and otherwise evaluates its own.
    void prefetchCarriedTurns(std::vector<int32_t> rotations, int32_t first, int32_t last)
    {
        carriedTurns.clear();
        carriedLast = -1;
        turnsLast = -1;
        std::sort(rotations.begin(), rotations.end());
        rotations.erase(std::unique(rotations.begin(), rotations.end()), rotations.end());
        if (!st->scaleAlternation || faces->count != 0 || rotations.size() < 2)
            return;
        PXLap lap(cascadeSlot(rotations[0]));
        MapFacesToScale(mc, faces, st->scaleFaces, st);
        for (int32_t r : rotations)
            for (int32_t n = first; n <= last; ++n) {
                FDScanItem copy = records[n];
                copy.rotation = r;
                copy.carriedResults = nullptr;
                carriedTurns.push_back(copy);
            }
        std::vector<FDScanItem*> pointers;
        for (FDScanItem& it : carriedTurns)
            pointers.push_back(&it);
        if (!FDPrefetchCarried(st->pool, pointers.data(), int32_t(pointers.size()), carriedAhead)) {
            carriedTurns.clear();
            return;
        }
        carriedFirst = first;
        carriedLast = last;
    }

    // Gives items first..last of turn r the results prefetchCarriedTurns
    // found for them; false when it has none for them or a face is known.
    bool attachCarried(int32_t r, int32_t first, int32_t last)
    {
        if (faces->count != 0 || first != carriedFirst || last != carriedLast)
            return false;
        int32_t attached = 0;
        for (const FDScanItem& it : carriedTurns)
            if (it.rotation == r && it.item >= first && it.item <= last) {
                records[it.item].carriedResults = it.carriedResults;
                ++attached;
            }
        if (attached == last - first + 1) {
            if (t_times)
                ++t_times->turnsAhead;
            return true;
        }
        for (int32_t n = first; n <= last; ++n)
            records[n].carriedResults = nullptr;
        return false;
    }

    void group(int32_t first, int32_t last, int32_t r)
    {
        for (int32_t n = first; n <= last && !full(); ++n)
            GroupDetections(mc, st->detections[n], st->candidates[r - 1], st, 1, faces);
    }

    // A pass over items first..last in rotation r (two-scale scheme).
    void twoScalePass(int32_t r, int32_t first, int32_t last)
    {
        st->currentRotation = r;
        if (st->scaleAlternation == 0 && (st->orientationMode > 2 || r == 1 || st->found != 0)) {
            PXLap lap(timeSlot(&FDSearchTimes::pyramid)), part(timeSlot(&FDSearchTimes::candidates));
            buildCandidates(st);
        }
        {
            PXLap lap(cascadeSlot(r));
            MapFacesToScale(mc, faces, st->scaleFaces, st);
            setItems(first, last, r);
            if (!st->scaleAlternation)
                countWindows(int64_t(last - first + 1) * st->windowCount);
            // A propagation scale re-examines carried windows only.
            if (t_times)
                ++t_times->passes;
            if (!st->scaleAlternation && turnsPlanned && r == 1)
                prefetchTurns(first, last);
            const bool ready = st->scaleAlternation ? attachCarried(r, first, last)
                                                    : turnsPlanned && attachTurn(r, first, last);
            runBatch(first, last, funThreadWork_2scale, st->scaleAlternation ? 0 : 3, ready);
        }
        PXLap lap(timeSlot(&FDSearchTimes::grouping));
        group(first, last, r);
    }

    void oneScalePass(int32_t r)
    {
        st->currentRotation = r;
        DetectAtScale(mc, st, faces, &st->result, items);
    }

    // Rotations of this scale's passes (mode 2 handled by the caller).
    std::vector<int32_t> passRotations() const
    {
        switch (st->orientationMode) {
        case 1:
            return {1, 2, 3};
        case 3:
            return {1};
        case 4:
            return {2};
        case 5:
            return {3};
        case 6:
            return {st->currentRotation, st->currentRotation, st->currentRotation};
        default:
            return st->found == 0 ? std::vector<int32_t>{1, 2, 3} : std::vector<int32_t>{st->currentRotation};
        }
    }

    // Whether a full scale's passes may have their turns walked ahead
    // together: turns 1, 2 and 3 in order over one candidate list (made
    // for the first turn only: modes 1 and 2 while no face is known).
    bool threeTurnsAhead(const std::vector<int32_t>& rotations) const
    {
        return st->scaleAlternation == 0 && st->orientationMode <= 2 && st->found == 0 && faces->count == 0 &&
               rotations == std::vector<int32_t>{1, 2, 3};
    }

    // Bands of rows [0, rows) for the pool: about two per worker, none
    // below 16 rows.
    std::vector<std::pair<int32_t, int32_t>> rowBands(int32_t rows) const
    {
        return poolBands(st->pool, rows, 16, st->scaledWidth, kPyramidBandWork);
    }

    // An item of a scale's first batch: a band of rows of the downscaled
    // image (or of the second image's copy into it) and, when the integral
    // is made in bands, the band's own integral rows; or a band of the
    // second downscaled image alone.
    struct BandItem
    {
        Search* search;
        FDResizeItem resize;          // table null: no downscale
        const FDImage* copyFrom;      // the second image's rows to copy, or null
        int32_t band;                 // the band's integral rows, or -1
    };

    static void bandWork(void* arg)
    {
        auto* item = static_cast<BandItem*>(arg);
        Search& s = *item->search;
        if (item->resize.table)
            funThreadWork_Resize(&item->resize);
        if (item->band < 0)
            return;
        const auto [y0, y1] = s.bands[size_t(item->band)];
        const AFDDetectorState* st = s.st;
        const FDImage* g0 = st->granule[0];
        if (item->copyFrom)
            for (int32_t y = y0; y < y1; ++y)
                std::memcpy(g0->data + int64_t(y) * g0->widthStep,
                            item->copyFrom->data + int64_t(y) * item->copyFrom->widthStep, size_t(st->scaledWidth));
        if (!s.bandedIntegral)
            return;
        const int32_t W = st->scaledWidth;
        auto* sum16 = reinterpret_cast<uint16_t*>(st->sum16->data);
        auto* square = s.squares ? reinterpret_cast<int32_t*>(st->squareSum->data) : nullptr;
        FDIntegralRows(g0->data, g0->widthStep, sum16, st->sum16->widthStep, square, st->squareSum->widthStep, W, y0,
                       y1);
        // The band's last row, from which the bands below take their offsets.
        const size_t at = size_t(item->band) * size_t(W + 1);
        std::memcpy(s.offsets16.data() + at, sum16 + int64_t(y1) * (st->sum16->widthStep / 2),
                    sizeof(uint16_t) * size_t(W + 1));
        if (square)
            std::memcpy(s.offsetsSquare.data() + at, square + int64_t(y1) * (st->squareSum->widthStep / 4),
                        sizeof(uint32_t) * size_t(W + 1));
    }

    // An item of a scale's second batch: a band's integral rows completed
    // by its offset (when the integral is made in bands) and its granule
    // levels; or the whole integral in one pass, made while the levels are.
    struct SumsBand
    {
        Search* search;
        FDSumsItem levels;
        int32_t band;                 // -1: the whole integral
    };

    static void sumsWork(void* arg)
    {
        auto* item = static_cast<SumsBand*>(arg);
        Search& s = *item->search;
        if (item->band < 0) {
            sumsIntegralWork(&item->levels);
            return;
        }
        if (s.bandedIntegral && item->band > 0) {
            const AFDDetectorState* st = s.st;
            const int32_t W = st->scaledWidth;
            const size_t at = size_t(item->band) * size_t(W + 1);
            FDIntegralAddRow(reinterpret_cast<uint16_t*>(st->sum16->data), st->sum16->widthStep,
                             s.squares ? reinterpret_cast<int32_t*>(st->squareSum->data) : nullptr,
                             st->squareSum->widthStep, W, item->levels.y0, item->levels.y1,
                             s.offsets16.data() + at, s.offsetsSquare.data() + at);
        }
        sumsLevelsWork(&item->levels);
    }

    // This scale's image in granule 0 (the working image downscaled, with
    // the second one when it is searched too, or the second image's copy
    // when `copyFrom` is given), its integral when asked (16-bit sums, and
    // the squared sums when asked) and granule levels. The integral serves
    // only the candidate windows' normalisation: a propagation scale, which
    // re-examines carried windows from the third stage on with the factors
    // they carry, reads the granule levels alone. A scale small enough for
    // one band is made on this thread. Otherwise two batches of the pool:
    // the bands of the image, each making its own integral rows too (as if
    // the rows above were zero); then each band's integral rows are
    // completed by the sum of the last own rows of the bands above (modulo
    // 2^16 and 2^32, the whole integral's entries) while its granule levels
    // are made.
    void makeScale(const FDImage* copyFrom, bool integralAsked, bool squaresAsked)
    {
        PXLap lap(timeSlot(&FDSearchTimes::pyramid));
        integral = integralAsked;
        squares = integralAsked && squaresAsked;
        const int32_t W = st->workWidth, H = st->workHeight;
        FDImage grey = *st->grey;
        grey.width = W;
        grey.height = H;
        FDImage second = *st->secondGrey;
        second.width = W;
        second.height = H;
        const bool both = !copyFrom && std::min(st->scaledWidth, st->scaledHeight) >= 40 && st->secondImage == 1;
        const size_t tableLength = 2 * size_t(std::max(W, H) + 1);
        bands = rowBands(std::max(st->scaledHeight, 1));
        const size_t n = bands.size();
        // The downscale's last band takes the rows the copy at scale 1 makes
        // beyond the scaled height, as the whole resize does; the sums stop
        // at the scaled height.
        auto resizeItem = [&](size_t b, bool secondImage) {
            const FDImage* from = secondImage ? &second : &grey;
            FDImage* to = secondImage ? st->secondScaled : st->granule[0];
            const FDImage* sum = secondImage ? st->secondWorkingSum : st->workingSum;
            return FDResizeItem{resizeTable.data() + (2 * b + (secondImage ? 1 : 0)) * tableLength, from, to, sum, W, H,
                                st->scaledWidth, st->scaledHeight, bands[b].first,
                                b + 1 == n ? INT32_MAX : bands[b].second};
        };
        for (auto& b : bands)
            b.second = std::min(b.second, st->scaledHeight);
        bandedIntegral = integral && n > 1 && (!squares || st->squareSum->widthStep == 2 * st->sum16->widthStep);
        if (!copyFrom)
            resizeTable.resize(tableLength * n * 2);
        if (bandedIntegral) {
            offsets16.resize(n * size_t(st->scaledWidth + 1));
            if (squares)
                offsetsSquare.resize(offsets16.size());
        }
        std::vector<BandItem> first;
        for (size_t b = 0; b < n; ++b) {
            first.push_back(BandItem{this, copyFrom ? FDResizeItem{} : resizeItem(b, false), copyFrom, int32_t(b)});
            if (both)
                first.push_back(BandItem{this, resizeItem(b, true), nullptr, -1});
        }
        {
            PXLap part(timeSlot(&FDSearchTimes::downscale));
            std::vector<void*> pointers;
            for (BandItem& item : first)
                pointers.push_back(&item);
            const FDWorkFunction work = bandWork;
            runItems(st->pool, &work, 0, pointers.data(), int32_t(pointers.size()));
        }
        PXLap part(timeSlot(&FDSearchTimes::sums));
        if (bandedIntegral) {
            // Each band's offset: the sum of the last own rows above it,
            // band after band along whole rows (a loop the compiler makes
            // wide; across the bands column by column it took about a
            // fifth of a millisecond a search at 22 bands).
            const size_t row = size_t(st->scaledWidth + 1);
            run16.assign(row, 0);
            runSquare.assign(row, 0);
            for (size_t b = 0; b < n; ++b) {
                uint16_t* o16 = offsets16.data() + b * row;
                uint16_t* r16 = run16.data();
                for (size_t x = 0; x < row; ++x) {
                    const uint16_t own = o16[x];
                    o16[x] = r16[x];
                    r16[x] = uint16_t(r16[x] + own);
                }
                if (!squares)
                    continue;
                uint32_t* oSquare = offsetsSquare.data() + b * row;
                uint32_t* rSquare = runSquare.data();
                for (size_t x = 0; x < row; ++x) {
                    const uint32_t own = oSquare[x];
                    oSquare[x] = rSquare[x];
                    rSquare[x] += own;
                }
            }
        }
        std::vector<SumsBand> sums;
        if (integral && !bandedIntegral)
            sums.push_back(SumsBand{this, {st, squares, 0, 0}, -1});
        for (size_t b = 0; b < n; ++b)
            sums.push_back(SumsBand{this, {st, squares, bands[b].first, bands[b].second}, int32_t(b)});
        std::vector<void*> pointers;
        for (SumsBand& item : sums)
            pointers.push_back(&item);
        if (n == 1) {
            for (void* item : pointers)
                sumsWork(item);
            return;
        }
        const FDWorkFunction work = sumsWork;
        runItems(st->pool, &work, 0, pointers.data(), int32_t(pointers.size()));
    }

    // The passes of one scale; false when the face list is full.
    bool scalePasses(double s)
    {
        const bool oddStart = std::fabs(st->oddStartScale - s) < 2.220446049250313e-16;
        const int32_t mode = st->orientationMode;
        carriedLast = -1;
        if (mode == 2 && st->found == 1) {
            st->found = 2;
        } else {
            const std::vector<int32_t> rotations = passRotations();
            if (!oddStart)
                prefetchCarriedTurns(rotations, 0, 15);
            turnsPlanned = !oddStart && threeTurnsAhead(rotations);
            for (int32_t r : rotations) {
                if (oddStart) {
                    oneScalePass(r);
                    if (st->found != 0 || (mode == 2 && r == 3) || (mode >= 3 && mode <= 5))
                        st->scaleAlternation ^= 1;
                } else {
                    twoScalePass(r, 0, 15);
                }
                if (full())
                    return false;
                if (faces->count > 0) {
                    ++st->found;
                    if (mode == 2)
                        break;
                }
            }
        }
        // The second grey image.
        if (phase != 2 && std::min(st->scaledWidth, st->scaledHeight) >= 40 && st->secondImage == 1) {
            makeScale(st->secondScaled, st->scaleAlternation == 0, st->scaleAlternation == 0);
            if (mode == 2 && st->found == 1) {
                st->found = 2;
            } else {
                const std::vector<int32_t> rotations = passRotations();
                prefetchCarriedTurns(rotations, 16, 25);
                turnsPlanned = threeTurnsAhead(rotations);
                for (int32_t r : rotations) {
                    twoScalePass(r, 16, 25);
                    if (full())
                        return false;
                    if (faces->count > 0) {
                        ++st->found;
                        break;
                    }
                }
            }
            phase = -1;
        }
        return true;
    }

    // Verification at the end of a scale; false when the list is full.
    bool scaleStep()
    {
        PXLap lap(timeSlot(&FDSearchTimes::verification));
        if (full())
            return false;
        SuppressAndOrderCandidates(faces, st, st->candidates[st->currentRotation - 1], st->scratch, mc, &st->result,
                                   callback, user);
        VerifyCandidates(mc, faces, st, callback, user);
        face_ClearSeq(st->selected);
        return !full();
    }

    void finalPass();
    int run();
};

void Search::finalPass()
{
    PXLap lap(timeSlot(&FDSearchTimes::verification));
    FDSeq* zero = st->detections[0];
    for (int32_t n = 1; n < FD_SCAN_ITEMS; ++n)
        for (int32_t i = 0; i < st->detections[n]->total; ++i)
            face_SeqPush(zero, elem(st->detections[n], i), mc);
    for (int32_t i = 0; i < st->rejected->total; ++i)
        face_SeqPush(zero, elem(st->rejected, i), mc);
    st->finalPass = 1;
    const int32_t mode = st->orientationMode;
    if (mode == 1 || (mode == 2 && st->found == 0)) {
        std::vector<AFDDetection> all;
        for (int32_t i = 0; i < zero->total; ++i)
            all.push_back(*elem(zero, i));
        face_ClearSeq(zero);
        std::vector<AFDDetection> byRotation[3];
        for (const AFDDetection& d : all)
            byRotation[d.label <= 62 ? 0 : d.label <= 94 ? 1 : 2].push_back(d);
        bool added = false;
        for (int32_t r = 1; r <= 3; ++r) {
            // The grouping uses the scratch sequence itself: each rotation
            // is grouped from a list of its own.
            FDSeq* own = face_CreateSeq(0, 96, sizeof(AFDDetection), storages[0], mc);
            if (!own)
                break;
            for (const AFDDetection& d : byRotation[r - 1])
                face_SeqPush(own, &d, mc);
            if (added) {
                for (int32_t i = 0; i < own->total; ++i)
                    face_SeqPush(zero, elem(own, i), mc);
                continue;
            }
            const int32_t before = faces->count;
            st->currentRotation = r;
            GroupDetections(mc, own, st->candidates[r - 1], st, 0, faces);
            SuppressAndOrderCandidates(faces, st, st->candidates[r - 1], nullptr, mc, &st->result, callback, user);
            VerifyCandidates(mc, faces, st, callback, user);
            face_ClearSeq(st->selected);
            if (faces->count > before) {
                added = true;
                st->found = 2;
            } else {
                for (int32_t i = 0; i < own->total; ++i)
                    face_SeqPush(zero, elem(own, i), mc);
            }
            if (full())
                return;
        }
    } else {
        const int32_t r = st->currentRotation;
        FDSeq* own = face_CreateSeq(0, 96, sizeof(AFDDetection), storages[0], mc);
        if (own) {
            for (int32_t i = 0; i < zero->total; ++i) {
                const AFDDetection& d = *elem(zero, i);
                if (d.label >= 32 * r - 1 && d.label <= 32 * r + 31)
                    face_SeqPush(own, &d, mc);
            }
            GroupDetections(mc, own, st->candidates[r - 1], st, 1, faces);
            face_ClearSeq(zero);
            for (int32_t i = 0; i < own->total; ++i)
                face_SeqPush(zero, elem(own, i), mc);
            SuppressAndOrderCandidates(faces, st, st->candidates[r - 1], st->scratch, mc, &st->result, callback,
                                       user);
            VerifyCandidates(mc, faces, st, callback, user);
            face_ClearSeq(st->selected);
        }
    }
    if (full())
        return;
    // Leftover single detections of the current rotation, and the rejected
    // candidates, away from the faces.
    const int32_t r = st->currentRotation;
    for (int32_t i = 0; i < st->rejected->total; ++i) {
        const AFDDetection& d = *elem(st->rejected, i);
        if (d.label >= 32 * r - 1 && d.label <= 32 * r + 31)
            face_SeqPush(zero, &d, mc);
    }
    std::vector<AFDDetection> left;
    for (int32_t i = 0; i < zero->total; ++i) {
        const AFDDetection& d = *elem(zero, i);
        if (!AFDCentreInExtendedFace(d, faces, r))
            left.push_back(d);
    }
    // Merge duplicate faces.
    auto overlap = [](const FRRect& a, const FRRect& b) {
        const int64_t ix = std::min(a.right, b.right) - std::max(a.left, b.left) + 1;
        const int64_t iy = std::min(a.bottom, b.bottom) - std::max(a.top, b.top) + 1;
        if (ix <= 0 || iy <= 0)
            return false;
        const int64_t i8 = 8 * ix * iy;
        const int64_t areaA = int64_t(a.right - a.left + 1) * (a.bottom - a.top + 1);
        const int64_t areaB = int64_t(b.right - b.left + 1) * (b.bottom - b.top + 1);
        return i8 > 5 * areaA || i8 > 5 * areaB;
    };
    for (bool merged = true; merged;) {
        merged = false;
        for (int32_t j = 0; j < faces->count && !merged; ++j)
            for (int32_t k = faces->count - 1; k > j && !merged; --k) {
                if (!overlap(faces->rects[j], faces->rects[k]))
                    continue;
                if (faces->scores[k] > faces->scores[j]) {
                    faces->rects[j] = faces->rects[k];
                    faces->labels[j] = faces->labels[k];
                    faces->scores[j] = faces->scores[k];
                }
                for (int32_t m = k; m + 1 < faces->count; ++m) {
                    faces->rects[m] = faces->rects[m + 1];
                    faces->labels[m] = faces->labels[m + 1];
                    faces->scores[m] = faces->scores[m + 1];
                }
                --faces->count;
                merged = true;
            }
    }
    if (full())
        return;
    std::vector<AFDDetection> finals;
    for (size_t i = 0; i < left.size(); ++i) {
        bool contained = false;
        for (size_t j = 0; j < left.size() && !contained; ++j)
            contained = j != i && AFDContainedBy(left[i], left[j]);
        if (contained)
            continue;
        const AFDDetection& d = left[i];
        const int32_t n = d.label - 32 * ((d.label + 1) >> 5);
        const int32_t minScore = (n == 9 || n == 10) ? 111 : 101;
        if (d.weight < 8 && d.score < minScore)
            continue;
        finals.push_back(d);
    }
    std::stable_sort(finals.begin(), finals.end(), [&](const AFDDetection& a, const AFDDetection& b) {
        return AFDPriorityKey(a, st) > AFDPriorityKey(b, st);
    });
    for (const AFDDetection& d : finals) {
        if (full())
            break;
        AFDAcceptBox(faces, st, d, false);
    }
}

int Search::run()
{
    st = engine->state;
    faces = engine->faces;
    // Without the engine's records of the turns the search walks them one
    // at a time.
    if (!st->searchCache)
        st->searchCache = new (std::nothrow) FDSearchCache;
    turns = st->searchCache ? st->searchCache->turns : nullptr;
    if (st->searchCache)
        std::swap(buffers, st->searchCache->buffers);
    for (int32_t n = 0; n < FD_SCAN_ITEMS; ++n) {
        items[n] = &records[n];
        records[n] = FDScanItem{mc, faces, st->sparse[slotOfItem(n)], nullptr, 1, 0, nullptr, st, 2, n,
                                &st->result};
    }
    st->pairingId = 1;
    bool ok = true;
    for (int32_t k = 0; k < 16 && ok; ++k)
        ok = (storages[k] = face_CreateMemStorage(0, mc)) != nullptr;
    for (int32_t n = 0; n < FD_SCAN_ITEMS && ok; ++n) {
        st->detections[n] = face_CreateSeq(0, 96, sizeof(AFDDetection), storages[n < 16 ? n : n - 16], mc);
        records[n].output = st->detections[n];
        ok = st->detections[n] != nullptr;
    }
    for (FDSeq** s : {&st->candidates[0], &st->candidates[1], &st->candidates[2], &st->scratch, &st->partitionWork,
                      &st->scaleFaces, &st->rejected, &st->selected})
        if (ok)
            ok = (*s = face_CreateSeq(0, 96, sizeof(AFDDetection), engineStorage, mc)) != nullptr;
    if (ok) {
        for (int32_t k = 0; k < 16; ++k)
            afSetImagesForSparseClassifierCascade(st->sparse[k], nullptr, 1.0);
        st->scaleAlternation = 0;
        std::memset(st->carry, 0, sizeof st->carry);
        // The engine keeps its pool from one search to the next; it is
        // made anew only when the cores the process may use have changed.
        PXLap lap(timeSlot(&FDSearchTimes::pool));
        if (st->pool && st->pool->workerCount != FD_Thread_GetCounts()) {
            FD_Thread_UnInit(st->pool);
            st->pool = nullptr;
        }
        ok = st->pool || FD_Thread_Init(mc, &st->pool) == 0;
    }
    const int64_t batchesBefore = st->pool ? st->pool->batches : 0;
    if (ok) {
        double s = st->currentScale;
        bool more = true;
        do {
            UpdateMaxFaceFactor(faces, st);
            // Below 1 the picture would be enlarged past the working
            // buffers: such scales scan the working image itself.
            const double scan = std::max(s, 1.0);
            st->currentScaleF = float(scan);
            st->scaledWidth = std::min(st->workWidth, int32_t(st->workWidth / scan));
            st->scaledHeight = std::min(st->workHeight, int32_t(st->workHeight / scan));
            st->scale1024 = int32_t(scan * 1024);
            if (t_times)
                ++t_times->scales;
            // The candidates are listed (and normalised) at a full scale and at
            // the odd start scale, whose single pass lists its own.
            const bool oddStart = std::fabs(st->oddStartScale - s) < 2.220446049250313e-16;
            makeScale(nullptr, st->scaleAlternation == 0 || oddStart, st->scaleAlternation == 0);
            if (oddStart)
                phase = 3;
            if (--phase == 0)
                phase = 2;
            if (!scalePasses(s) || !scaleStep()) {
                more = false;
                break;
            }
            const bool wasFull = st->scaleAlternation == 0;
            s *= kStep;
            st->scaleAlternation ^= 1;
            for (int32_t r = 1; r <= 3; ++r)
                if (st->found == 0 || r == st->currentRotation)
                    for (int32_t n = 0; n < FD_SCAN_ITEMS; ++n)
                        carryTotal += st->carry[r - 1][n];
            if (wasFull && carryTotal == 0) {
                st->scaleAlternation = 0;
                s *= kStep;
                carryTotal = 0;
            }
        } while (st->minimumScale <= s);
        if (more && !full())
            finalPass();
        faces->count = std::min(faces->count, st->maxFaces);
    }
    if (t_times && st->pool)
        t_times->batches += st->pool->batches - batchesBefore;
    // Tear-down (the pool stays with the engine).
    for (FDSeq*& s : st->detections)
        s = nullptr;
    for (FDSeq** s : {&st->candidates[0], &st->candidates[1], &st->candidates[2], &st->scratch, &st->partitionWork,
                      &st->scaleFaces, &st->rejected, &st->selected}) {
        if (*s)
            face_ClearSeq(*s);
        *s = nullptr;
    }
    for (FDMemStorage*& m : storages)
        if (m)
            face_ReleaseMemStorage(&m, mc);
    if (st->searchCache)
        std::swap(buffers, st->searchCache->buffers);
    if (!ok)
        faces->count = 0;
    return ok ? 0 : 4;
}

} // namespace

void DetectAtScale(void* mc, AFDDetectorState* st, AFDFaceList* faces, AFDFaceResult*, FDScanItem** items)
{
    const int32_t r = st->currentRotation;
    for (auto& c : st->carry[r - 1])
        c = 0;
    // Candidate windows, built as the two-scale pass builds them (the list
    // of an earlier pass stays otherwise).
    {
        PXLap lap(timeSlot(&FDSearchTimes::pyramid)), part(timeSlot(&FDSearchTimes::candidates));
        if ((st->orientationMode > 2 || r == 1 || st->found != 0) && !buildCandidates(st))
            return;
    }
    {
        PXLap lap(cascadeSlot(r));
        MapFacesToScale(mc, faces, st->scaleFaces, st);
        for (int32_t n = 0; n < 16; ++n) {
            items[n]->rotation = r;
            items[n]->windows = windowList(st, 0);
            items[n]->windowCount = st->windowCount;
        }
        countWindows(int64_t(16) * st->windowCount);
        FDFirstPassAhead ahead;
        runScanBatch(st, funThreadWork, items, 16, 2, ahead);
    }
    PXLap lap(timeSlot(&FDSearchTimes::grouping));
    for (int32_t n = 0; n < 16 && faces->count < st->maxFaces; ++n)
        GroupDetections(mc, st->detections[n], st->candidates[r - 1], st, 1, faces);
}

int face_HaarDetectObjects(void* memContext, AFDEngine* engine, FDMemStorage* storage, AFDCallback callback,
                           void* user)
{
    if (!engine || !engine->state || !engine->faces || !storage)
        return 4;
    if (t_times)
        ++t_times->searches;
    Search search;
    search.mc = memContext;
    search.engine = engine;
    search.callback = callback;
    search.user = user;
    search.engineStorage = storage;
    return search.run();
}

#include "face/detect/AFDGroup.h"

#include "face/detect/AFDHaar.h"
#include "face/detect/AFDInput.h"
#include "face/detect/AFDIntegral.h"

#include "face/detect/FDThreadPool.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

AFDDetection* elem(const FDSeq* seq, int32_t i)
{
    return static_cast<AFDDetection*>(face_GetSeqElem(seq, i, nullptr));
}

bool listFull(const AFDFaceList* faces, const AFDDetectorState* state)
{
    return faces->count >= state->maxFaces;
}

int sameFacePredicate(const void* a, const void* b, void*)
{
    return IsSameFaceRect(static_cast<const AFDDetection*>(a), static_cast<const AFDDetection*>(b));
}

// Items whose accepted boxes grow by 1.1 (n: label - 32 x rotation).
bool enlargedItem(int32_t n)
{
    return n < 11 || (n >= 16 && n <= 20);
}

// Clears the accepted box from the half-resolution candidate mask.
void clearMask(AFDDetectorState* state, int32_t x, int32_t y, int32_t w)
{
    FDImage* mask = state->candidateMask;
    if (!mask || !mask->data)
        return;
    const int32_t r0 = std::max(0, y / 2), r1 = std::min(mask->height - 1, y / 2 + w / 2 - 2);
    const int32_t c0 = std::max(0, x / 2), c1 = std::min(mask->width - 1, x / 2 + w / 2 - 1);
    for (int32_t r = r0; r <= r1; ++r)
        if (c1 >= c0)
            std::memset(mask->data + int64_t(r) * mask->widthStep + c0, 0, size_t(c1 - c0 + 1));
}

} // namespace

int AFDAcceptBox(AFDFaceList* faces, AFDDetectorState* state, const AFDDetection& b, bool clearCandidates)
{
    for (int32_t i = 0; i < faces->count; ++i) {
        if (!AFDOverlapsFace(b.x, b.y, b.width, faces->rects[i]))
            continue;
        if (faces->scores[i] < b.score) {
            faces->rects[i] = FRRect{b.x, b.y, b.x + b.width - 1, b.y + b.width - 1};
            faces->labels[i] = b.label;
            faces->scores[i] = b.score;
        }
        return 0;
    }
    if (listFull(faces, state))
        return 0;
    const int32_t k = faces->count++;
    faces->rects[k] = FRRect{b.x, b.y, b.x + b.width - 1, b.y + b.width - 1};
    faces->labels[k] = b.label;
    faces->scores[k] = b.score;
    if (clearCandidates)
        clearMask(state, b.x, b.y, b.width);
    return 1;
}

int64_t AFDPriorityKey(const AFDDetection& d, const AFDDetectorState* state)
{
    switch (state->outputPriority) {
    case 2:
        return d.width;
    case 1:
        return -(int64_t(std::abs(d.x + (d.width >> 1) - (state->workWidth >> 1))) +
                 std::abs(d.y + (d.width >> 1) - (state->workHeight >> 1)));
    default:
        return d.score;
    }
}

bool AFDCentreInExtendedFace(const AFDDetection& d, const AFDFaceList* faces, int32_t r)
{
    const int32_t cx = d.x + d.width / 2, cy = d.y + d.height / 2;
    for (int32_t k = 0; k < faces->count; ++k) {
        FRRect b = faces->rects[k];
        const int32_t dd = (b.right - b.left + 1) / 20;
        if (r == 1)
            b.bottom += dd;
        else if (r == 2)
            b.right += dd;
        else if (r == 3)
            b.left += dd;
        b.left -= 4;
        if (cx >= b.left && cx <= b.right && cy >= b.top && cy <= b.bottom)
            return true;
    }
    return false;
}

bool AFDContainedBy(const AFDDetection& a, const AFDDetection& b)
{
    return 4 * int64_t(a.width) * a.height < int64_t(b.width) * b.height && b.x < a.x && b.y < a.y &&
           a.x + a.width < b.x + b.width && a.y + a.height < b.y + b.height;
}

namespace {

struct VerifyItem
{
    int32_t slot;        // LUT-Haar slot 1-11
    int32_t window;      // patch window
};

VerifyItem verifyItem(int32_t item)
{
    static const int32_t slots[16] = {7, 8, 9, 10, 11, 3, 4, 1, 2, 5, 6, 7, 8, 9, 10, 11};
    if (item < 0)
        item = 0;
    if (item > 15)
        return {0, 0};
    return {slots[item], item < 11 ? 29 : (item == 11 ? 33 : 32)};
}

// Position step in 1/1024 pixel for a cascade slot, item, rotation and
// scale index.
int32_t verifyStep(int32_t slot, int32_t item, int32_t rotation, int32_t k)
{
    const int32_t A = k > 2 ? 512 : 0, B = k > 1 ? 512 : 0;
    const bool upright = rotation == 1;
    switch (slot) {
    case 7:
        return 0x600;
    case 5:
    case 6:
        return (upright ? 0x800 : 0xA00) + B;
    case 10:
    case 11:
        if (item >= 12)
            return 0x800 + B;
        return upright ? 0x600 + A : 0xA00;
    case 8:
    case 9:
        return upright ? 0x600 + A : 0x800;
    case 1:
    case 2:
        return upright ? 0x600 + B : 0x800;
    default:  // 3, 4
        return upright ? 0x600 + 2 * B : 0x800 + A;
    }
}

} // namespace

int IsSameFaceRect(const AFDDetection* a, const AFDDetection* b)
{
    if (!a || !b)
        return 0;
    const int32_t L = std::max(a->width, b->width), l = std::min(a->width, b->width);
    const int32_t dx = std::abs((a->x + (a->width >> 1)) - (b->x + (b->width >> 1)));
    const int32_t dy = std::abs((a->y + (a->width >> 1)) - (b->y + (b->width >> 1)));
    return dx <= (L >> 2) && dy <= (L >> 2) && ((3 * l) >> 1) > L;
}

int AFDOverlapsFace(int32_t x, int32_t y, int32_t w, const FRRect& f)
{
    const int64_t ix = int64_t(std::min(x + w, f.right)) - std::max(x, f.left);
    const int64_t iy = int64_t(std::min(y + w, f.bottom)) - std::max(y, f.top);
    const int64_t i8 = (ix > 0 && iy > 0) ? 8 * (ix + 1) * (iy + 1) : 0;
    return i8 > 5 * int64_t(w + 1) * (w + 1) ||
           i8 > 5 * int64_t(f.right - f.left + 1) * (f.bottom - f.top + 1);
}

void ResizeRectangleAfrect(AFDDetection* out, const AFDDetectorState* state, float f, const AFDDetection* in)
{
    if (!out || !state || !in)
        return;
    *out = *in;
    int32_t size = int32_t(float(in->width) * f);
    const int32_t hw = (in->width + 1) >> 1;
    const int32_t half = int32_t(double(float(hw) * f) + 0.5);
    const int32_t cx = in->x + hw, cy = in->y + ((in->height + 1) >> 1);
    int32_t x = cx - half, v = half;
    if (x < 0) {
        size += 2 * x;
        v = cx;
        x = 0;
    }
    int32_t y = cy - v;
    if (y < 0) {
        x -= y;
        size += 2 * y;
        y = 0;
    }
    if (x + size >= state->workWidth)
        size -= x + size - (state->workWidth - 1);
    if (y + size >= state->workHeight)
        size -= y + size - (state->workHeight - 1);
    out->x = x;
    out->y = y;
    out->width = out->height = size;
}

void ResizeRectangle(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom, const AFDDetectorState* state,
                     float f)
{
    if (!left || !top || !right || !bottom || !state)
        return;
    const int32_t cx = (*left + *right + 1) >> 1, cy = (*top + *bottom + 1) >> 1;
    const int32_t half = int32_t(double(float((*right - *left + 1) >> 1) * f) + 0.5);
    int32_t l = cx - half, r = cx + half, t = cy - half, b = cy + half;
    if (t < 0) {
        l -= t;
        t = 0;
    }
    if (l < 0) {
        t -= l;
        l = 0;
    }
    if (b > state->workHeight - 1) {
        r -= b - (state->workHeight - 1);
        b = state->workHeight - 1;
    }
    if (r > state->workWidth - 1) {
        b -= r - (state->workWidth - 1);
        r = state->workWidth - 1;
    }
    *left = l;
    *top = t;
    *right = r;
    *bottom = b;
}

void GroupDetections(void* memContext, FDSeq* items, FDSeq* candidates, AFDDetectorState* state, int32_t minWeight,
                     AFDFaceList* faces)
{
    if (!items || !candidates || !state || !faces || items->total == 0 || listFull(faces, state))
        return;
    FDSeq* work = state->partitionWork;
    FDSeq* scratch = state->scratch;
    if (!work || !scratch)
        return;
    const int32_t r = state->currentRotation;
    face_ClearSeq(work);
    face_ClearSeq(scratch);
    for (int32_t i = 0; i < items->total; ++i) {
        const AFDDetection* d = elem(items, i);
        const bool mine = d->label >= 32 * r - 1 && d->label <= 32 * r + 30;
        face_SeqPush(mine ? work : scratch, d, memContext);
    }
    FDSeq* labels = nullptr;
    const int classes =
        work->total ? face_PartitionSeq(memContext, work, nullptr, &labels, sameFacePredicate, nullptr, 0) : 0;

    struct Group
    {
        int64_t weight = 0, count = 0, sx = 0, sy = 0, sw = 0;
        int32_t best = INT_MIN;
        int32_t label = 0;
    };
    std::vector<Group> groups(size_t(std::max(classes, 0)));
    for (int32_t i = 0; labels && i < work->total; ++i) {
        const int32_t c = *static_cast<int32_t*>(face_GetSeqElem(labels, i, nullptr));
        if (c < 0 || c >= classes)
            continue;
        const AFDDetection* d = elem(work, i);
        Group& g = groups[size_t(c)];
        g.weight += d->weight;
        g.count += 1;
        g.sx += d->x;
        g.sy += d->y;
        g.sw += d->width;
        if (g.label != 32 * r - 1) {
            if (d->label == 32 * r)
                g.label = 32 * r - 1;
            else if (d->score > g.best)
                g.label = d->label;
        }
        g.best = std::max(g.best, d->score);
    }

    face_ClearSeq(items);
    bool full = false;
    for (int32_t c = 0; c < classes && !full; ++c) {
        const Group& g = groups[size_t(c)];
        if (g.count == 0)
            continue;
        if (g.weight <= minWeight) {
            for (int32_t i = 0; i < work->total; ++i)
                if (*static_cast<int32_t*>(face_GetSeqElem(labels, i, nullptr)) == c)
                    face_SeqPush(items, elem(work, i), memContext);
            continue;
        }
        AFDDetection box;
        box.x = int32_t((g.count + 2 * g.sx) / (2 * g.count));
        box.y = int32_t((g.count + 2 * g.sy) / (2 * g.count));
        box.width = box.height = int32_t((g.count + 2 * g.sw) / (2 * g.count));
        box.weight = int32_t(std::min<int64_t>(g.weight, INT_MAX));
        box.score = g.best;
        box.label = g.label;
        const int32_t n = g.label - 32 * r;
        const int32_t T = state->finalPass ? 5 : ((n >= 12 && n <= 15) || (n >= 22 && n <= 25)) ? 4 : 3;
        if (n == 9 || n == 10 || box.weight <= T) {
            face_SeqPush(candidates, &box, memContext);
            continue;
        }
        if (n < 11 || (n >= 16 && n <= 20)) {
            AFDDetection grown;
            ResizeRectangleAfrect(&grown, state, 1.1f, &box);
            box = grown;
        }
        AFDAcceptBox(faces, state, box, true);
        full = listFull(faces, state);
    }
    for (int32_t i = 0; i < scratch->total; ++i)
        face_SeqPush(items, elem(scratch, i), memContext);
    face_ClearSeq(scratch);
    face_ClearSeq(work);
}

int SuppressAndOrderCandidates(AFDFaceList* faces, AFDDetectorState* state, FDSeq* candidates, FDSeq* scratch,
                               void* memContext, AFDFaceResult* result, AFDCallback callback, void* user)
{
    if (!faces || !state || !candidates || candidates->total == 0)
        return 0;
    const int32_t r = state->currentRotation;
    std::vector<AFDDetection> kept;
    kept.reserve(size_t(candidates->total));
    for (int32_t i = 0; i < candidates->total; ++i) {
        const AFDDetection d = *elem(candidates, i);
        if (!AFDCentreInExtendedFace(d, faces, r))
            kept.push_back(d);
    }
    face_ClearSeq(candidates);
    if (listFull(faces, state)) {
        for (const AFDDetection& d : kept)
            face_SeqPush(candidates, &d, memContext);
        return 1;
    }
    std::vector<AFDDetection> rest;
    for (size_t i = 0; i < kept.size(); ++i) {
        const AFDDetection& a = kept[i];
        bool contained = false;
        for (size_t j = 0; j < kept.size() && !contained; ++j)
            contained = j != i && AFDContainedBy(a, kept[j]);
        if (!contained)
            rest.push_back(a);
    }
    if (scratch)
        face_ClearSeq(scratch);
    std::stable_sort(rest.begin(), rest.end(), [state](const AFDDetection& a, const AFDDetection& b) {
        return AFDPriorityKey(a, state) > AFDPriorityKey(b, state);
    });
    for (const AFDDetection& d : rest)
        if (state->selected)
            face_SeqPush(state->selected, &d, memContext);
    if (callback && !rest.empty() && result) {
        face_ExpSmooth(result, faces, state);
        AFDMapResult(result, state->ratio);
        callback(result, user);
    }
    return 0;
}

namespace {

// The pairing of GroupSeqElement over any list of hits (at(i): the i-th of
// total): the last hit is paired with the latest earlier one on the same
// face unless that one is already paired; unpaired hits take the next id.
template <class At>
int pairLastHit(int32_t total, At at, int32_t& pairingId, AFDDetection* out)
{
    if (total == 0)
        return 0;
    AFDDetection* L = at(total - 1);
    AFDDetection* E = nullptr;
    for (int32_t i = total - 2; i >= 0 && !E; --i) {
        AFDDetection* h = at(i);
        if (IsSameFaceRect(h, L))
            E = h;
    }
    if (!E || E->height == 0) {
        L->height = pairingId++;
        return 0;
    }
    if (E->height == -1) {
        L->height = -1;
        return 0;
    }
    E->height = L->height = -1;
    if (out) {
        out->score = std::max(E->score, L->score);
        out->label = E->label;
        out->x = ((E->x + L->x) * 2 + 2) >> 2;
        out->y = ((E->y + L->y) * 2 + 2) >> 2;
        out->width = out->height = ((E->width + L->width) * 2 + 2) >> 2;
        out->weight = 2;
    }
    return 1;
}

} // namespace

int GroupSeqElement(void*, FDSeq* hits, AFDDetectorState* state, AFDDetection* out)
{
    if (!hits || !state || hits->total == 0)
        return 0;
    return pairLastHit(hits->total, [hits](int32_t i) { return elem(hits, i); }, state->pairingId, out);
}

int GroupSeqEleandDataAssociation(void* memContext, FDSeq* hits, AFDDetectorState* state, FDSeq* seq,
                                  AFDFaceList* faces, AFDFaceResult* result, AFDCallback callback, void* user)
{
    AFDDetection pair;
    if (!seq || !faces || !GroupSeqElement(nullptr, hits, state, &pair))
        return 0;
    const int32_t m = (pair.width * 307) >> 11;
    FDImage* mask = state->candidateMask;
    if (mask && mask->data) {
        const int32_t r0 = std::max(0, (pair.y - m) / 2), r1 = std::min(mask->height - 1, (pair.y + pair.width + m) / 2);
        const int32_t c0 = std::max(0, (pair.x - m) / 2), c1 = std::min(mask->width - 1, (pair.x + pair.width + m) / 2);
        for (int32_t r = r0; r <= r1 && c1 >= c0; ++r)
            std::memset(mask->data + int64_t(r) * mask->widthStep + c0, 0, size_t(c1 - c0 + 1));
    }
    if (pair.label == 32 * state->currentRotation)
        pair.label = 32 * state->currentRotation - 1;
    if (!face_SeqPush(seq, &pair, memContext))
        return 0;
    return SuppressAndOrderCandidates(faces, state, seq, state->scratch, memContext, result, callback, user);
}

namespace {

// A candidate's item (its label less 32 x rotation, the second image's
// items 16 on), the cascade that verifies it, and whether its verification
// makes a patch and scans it (a cascade, and the image and sums it is read
// from).
int32_t verifyItemOf(const AFDDetection& cand, int32_t r)
{
    const int32_t n = cand.label - 32 * r;
    return n >= 16 ? n - 16 : n;
}

FDHaarCascade* verifyCascade(const AFDDetectorState* state, const AFDDetection& cand, int32_t r)
{
    const VerifyItem vi = verifyItem(verifyItemOf(cand, r));
    return vi.slot ? state->haar[vi.slot - 1] : nullptr;
}

bool verifyScans(const AFDDetectorState* state, const AFDDetection& cand, int32_t r)
{
    const bool second = cand.label - 32 * r >= 16;
    const FDImage* image = second ? state->secondGrey : state->grey;
    const FDImage* sum = second ? state->secondWorkingSum : state->workingSum;
    return verifyCascade(state, cand, r) && image && image->data && sum && sum->data;
}

// A candidate's verification hits: the state's own list (the search's road,
// which later steps see as it is left), or a list of a verification of its
// own on the pool.
struct SeqHits
{
    FDSeq* seq;
    AFDDetectorState* state;
    void* memContext;
    void clear() { face_ClearSeq(seq); }
    void restartPairing() { state->pairingId = 1; }
    bool push(const AFDDetection& hit) { return face_SeqPush(seq, &hit, memContext) != nullptr; }
    bool paired() { return GroupSeqElement(nullptr, seq, state, nullptr) != 0; }
};

struct OwnHits
{
    std::vector<AFDDetection> list;
    int32_t pairingId = 1;
    void clear() { list.clear(); }
    void restartPairing() { pairingId = 1; }
    bool push(const AFDDetection& hit)
    {
        list.push_back(hit);
        return true;
    }
    bool paired()
    {
        return pairLastHit(int32_t(list.size()), [this](int32_t i) { return &list[size_t(i)]; }, pairingId,
                           nullptr) != 0;
    }
};

// The patch and its sums a verification reads and writes: the state's own,
// or copies of them (the same sizes and row steps) for a verification on
// the pool.
struct VerifyImages
{
    FDImage* patch;
    FDImage sumView, squareView;   // 51 x 51 views of the patch sums
};

// The verification's scales, in the order they are tried.
constexpr float kVerifyFactors[5] = {1.44f, 1.2f, 1.728f, 1.0f, 2.0736f};

// The verification's patch of a candidate: the 50 x 50 grey patch around
// it (the window brought to the item's patch window) and its sums; false
// when there is no cascade or image to make it from, or the sums fail.
bool makePatch(const AFDDetectorState* state, const AFDDetection& cand, int32_t r, const FDHaarCascade* cascade,
               VerifyImages& images)
{
    const bool second = cand.label - 32 * r >= 16;
    const VerifyItem vi = verifyItem(verifyItemOf(cand, r));
    const FDImage* image = second ? state->secondGrey : state->grey;
    const FDImage* sum = second ? state->secondWorkingSum : state->workingSum;
    if (!cascade || !image || !image->data || !sum || !sum->data)
        return false;
    int32_t table[256];
    FDImage* patch = images.patch;
    FDImage patchView = *patch;
    patchView.width = patchView.height = 50;
    const float f = std::max(1.0f, float(cand.width) / float(vi.window));
    for (int32_t i = 0; i < 50; ++i)
        std::memset(patch->data + int64_t(i) * patch->widthStep, 0, 50);
    afResize_area_rect(table, image, &patchView, sum, state->workWidth, state->workHeight, f, 50, 50,
                       (cand.width + 2 * cand.x) >> 1, (cand.width + 2 * cand.y) >> 1);
    return face_Integral_smallrect(&patchView, &images.sumView, &images.squareView) == 0;
}

// The rounds (scales) of a candidate's verification: five, one for the
// cascades of slots 5 and 6.
int32_t verifyRounds(const AFDDetection& cand, int32_t r)
{
    const int32_t slot = verifyItem(verifyItemOf(cand, r)).slot;
    return (slot == 5 || slot == 6) ? 1 : 5;
}

// A round's grid on the patch: its window side, its step (1/1024 pixel) and
// its rows of corners.
struct RoundGrid
{
    int32_t side;    // the window's side in the patch
    int32_t step;    // corner step, 1/1024 pixel
    int32_t rows;    // rows of corners (the columns are as many)
};

constexpr int32_t kScaleIndex[5] = {2, 3, 1, 4, 0};

RoundGrid roundGrid(const AFDDetection& cand, int32_t r, int32_t k)
{
    const int32_t item = verifyItemOf(cand, r);
    RoundGrid g;
    g.side = int32_t(kVerifyFactors[k] * 20.0f + 0.5f);
    g.step = verifyStep(verifyItem(item).slot, item, r, kScaleIndex[k]);
    if (cand.weight == 1)
        g.step = std::max(g.step, 0x800);
    g.rows = 0;
    for (int32_t q = 1024; ((q + 512) >> 10) < 50 - g.side - 1; q += g.step)
        ++g.rows;
    return g;
}

// The hits of round k in rows [rowBegin, rowEnd) of its grid, in scan order,
// each given to `visit` with whether the neighbour test passes for it (an
// upright frontal item's hit whose next column or row also hits; false for
// the others); a true return from `visit` ends the scan (true). The cascade
// must be set to the round's scale.
template <class Visit>
bool scanRound(FDHaarCascade* cascade, const AFDDetection& cand, int32_t r, int32_t k, int32_t rowBegin,
               int32_t rowEnd, Visit&& visit)
{
    const int32_t item = verifyItemOf(cand, r);
    const RoundGrid g = roundGrid(cand, r, k);
    const int32_t ws = g.side;
    for (int32_t i = rowBegin; i < rowEnd; ++i) {
        const int32_t row = (1024 + i * g.step + 512) >> 10;
        for (int32_t qx = 1024; ((qx + 512) >> 10) < 50 - ws - 1; qx += g.step) {
            const int32_t col = (qx + 512) >> 10;
            int32_t score = 0;
            if (afRunLUTHaarClassifierCascade(cascade, face_Size(col, row), r, kScaleIndex[k], &score) <= 0)
                continue;
            const AFDDetection hit{score, 32 * r + item, col, row, ws, 0, 1};
            bool neighbour = false;
            if (item >= -1 && item <= 4 && r == 1 && col < 50 - ws - 2) {
                int32_t s2 = 0;
                neighbour =
                    afRunLUTHaarClassifierCascade(cascade, face_Size(col + 1, row), r, kScaleIndex[k], &s2) > 0 ||
                    afRunLUTHaarClassifierCascade(cascade, face_Size(col, row + 1), r, kScaleIndex[k], &s2) > 0;
            }
            if (visit(hit, neighbour))
                return true;
        }
    }
    return false;
}

// One hit a share of a round found, with its neighbour test.
struct RoundHit
{
    AFDDetection hit;
    bool neighbour;
};

// The walk over a candidate's hits, round after round, each hit pushed to
// `hits`: a candidate is verified by a hit paired with an earlier one on
// the same face, or by one whose neighbour test passes; a push that fails
// ends the walk with the candidate rejected.
template <class Hits>
struct HitWalk
{
    Hits& hits;
    bool verified = false;
    // Whether the walk ends at this hit.
    bool take(const AFDDetection& hit, bool neighbour)
    {
        if (!hits.push(hit))
            return true;
        verified = hits.paired() || neighbour;
        return verified;
    }
};

// Whether a candidate of rotation r passes its LUT-Haar cascade on the
// 50 x 50 patch around it (two hits on the same face at any of up to five
// scales). `cascade` is bound to `images`' sums; `scanned` tells whether the
// patch was made and scanned (which sets the hits and the pairing), and
// `lastRound` the last scale the cascade was set to (-1: none).
template <class Hits>
bool verifyCandidate(const AFDDetectorState* state, const AFDDetection& cand, int32_t r, FDHaarCascade* cascade,
                     VerifyImages& images, Hits& hits, bool* scanned, int32_t* lastRound)
{
    *scanned = false;
    *lastRound = -1;
    if (!makePatch(state, cand, r, cascade, images))
        return false;
    *scanned = true;
    hits.restartPairing();
    hits.clear();
    HitWalk<Hits> walk{hits};
    const int32_t rounds = verifyRounds(cand, r);
    for (int32_t k = 0; k < rounds; ++k) {
        afSetImagesForHaarClassifierCascade(cascade, r - 1, double(kVerifyFactors[k]));
        *lastRound = k;
        if (scanRound(cascade, cand, r, k, 0, roundGrid(cand, r, k).rows,
                      [&](const AFDDetection& hit, bool neighbour) { return walk.take(hit, neighbour); }))
            return walk.verified;
    }
    return false;
}

std::atomic<bool> g_verifyOnPool{true};

// One candidate verified on the pool: copies of the patch, its sums and the
// cascade, bound to them, so that candidates run at once; its scan is cut
// into shares (RoundShare), and its verdict is then walked from their hits
// in the scan's order.
struct VerifyJob
{
    const AFDDetectorState* state;
    AFDDetection cand;
    int32_t rotation;
    FDHaarCascade cascade;
    std::vector<uint8_t> patchBytes, sumBytes, squareBytes;
    FDImage patch;
    VerifyImages images;
    OwnHits hits;
    int32_t index;            // in the selected candidates
    int8_t verdict = -1;      // 1 verified, 0 rejected
    bool scanned = false;
    int32_t lastRound = -1;
    bool ran = false;         // the pool made its patch

    static void makePatchWork(void* arg)
    {
        auto* job = static_cast<VerifyJob*>(arg);
        job->scanned = makePatch(job->state, job->cand, job->rotation, &job->cascade, job->images);
        job->ran = true;
    }
};

// A share of a candidate's scan: rows [rowBegin, rowEnd) of one round's
// grid, with a copy of the candidate's cascade set to the round's scale.
// It scans all of its rows (whether an earlier hit ends the walk is known
// only once the shares before it are through), up to a hit whose neighbour
// test passes, where the walk would end if it got there.
struct RoundShare
{
    VerifyJob* job;
    int32_t round, rowBegin, rowEnd;
    FDHaarCascade cascade;
    std::vector<RoundHit> found;
    bool ran = false;

    static void run(void* arg)
    {
        auto* share = static_cast<RoundShare*>(arg);
        share->ran = true;
        const VerifyJob& job = *share->job;
        if (!job.scanned)
            return;
        afSetImagesForHaarClassifierCascade(&share->cascade, job.rotation - 1, double(kVerifyFactors[share->round]));
        scanRound(&share->cascade, job.cand, job.rotation, share->round, share->rowBegin, share->rowEnd,
                  [share](const AFDDetection& hit, bool neighbour) {
                      share->found.push_back(RoundHit{hit, neighbour});
                      return neighbour;
                  });
    }
};

// Corners a share of a round scans, about: a few tens of microseconds.
constexpr int32_t kShareCorners = 96;

// The verdicts of candidates [0, count) of `selected`, each on the pool at
// once; false when they are to be verified one after another here (no pool,
// fewer than three candidates, or no candidate with a cascade). The patches
// are made in one batch; the scans, cut into shares of a round's rows, in a
// second, so that a candidate's verification takes about a share's time
// rather than its whole scan's; each verdict is then walked from the hits
// of its shares, round after round and row after row, as the scan alone
// would have met them.
bool verifyOnPool(const AFDDetectorState* state, const FDSeq* selected, int32_t r,
                  std::vector<std::unique_ptr<VerifyJob>>& jobs, std::vector<int8_t>& verdicts)
{
    // Two candidates gain less than a batch of the pool costs on a busy
    // machine (face_detect_roads_bench).
    const int32_t count = selected->total;
    if (!g_verifyOnPool.load(std::memory_order_relaxed) || !state->pool || count < 3)
        return false;
    std::vector<void*> pointers;
    const FDImage& patch = *state->patch;
    const FDImage& sums = *state->patchSum;
    const FDImage& squares = *state->patchSquareSum;
    for (int32_t e = 0; e < count; ++e) {
        const AFDDetection cand = *elem(selected, e);
        FDHaarCascade* shared = verifyCascade(state, cand, r);
        if (!shared || !verifyScans(state, cand, r))
            continue;
        auto job = std::make_unique<VerifyJob>();
        job->state = state;
        job->index = e;
        job->cand = cand;
        job->rotation = r;
        job->cascade = *shared;
        job->patchBytes.resize(size_t(patch.widthStep) * size_t(patch.height));
        job->sumBytes.resize(size_t(sums.widthStep) * size_t(sums.height));
        job->squareBytes.resize(size_t(squares.widthStep) * size_t(squares.height));
        job->patch = patch;
        job->patch.data = job->patchBytes.data();
        job->images.patch = &job->patch;
        job->images.sumView = sums;
        job->images.sumView.data = job->sumBytes.data();
        job->images.squareView = squares;
        job->images.squareView.data = job->squareBytes.data();
        job->images.sumView.width = job->images.sumView.height = job->images.squareView.width =
            job->images.squareView.height = 51;
        job->cascade.sum.data = job->sumBytes.data();
        job->cascade.square.data = job->squareBytes.data();
        pointers.push_back(job.get());
        jobs.push_back(std::move(job));
    }
    if (pointers.empty())
        return false;
    FD_Parallel_Work(state->pool, VerifyJob::makePatchWork, pointers.data(), int32_t(pointers.size()));
    std::vector<RoundShare> shares;
    for (const auto& job : jobs) {
        if (!job->scanned)
            continue;
        const int32_t rounds = verifyRounds(job->cand, r);
        for (int32_t k = 0; k < rounds; ++k) {
            const RoundGrid g = roundGrid(job->cand, r, k);
            const int32_t rowsPerShare = std::max(1, kShareCorners / std::max(1, g.rows));
            for (int32_t y = 0; y < g.rows; y += rowsPerShare)
                shares.push_back(RoundShare{job.get(), k, y, std::min(g.rows, y + rowsPerShare), job->cascade, {}});
        }
    }
    pointers.clear();
    for (RoundShare& share : shares)
        pointers.push_back(&share);
    if (!pointers.empty())
        FD_Parallel_Work(state->pool, RoundShare::run, pointers.data(), int32_t(pointers.size()));
    // Each verdict, walked from its shares (in the order they were cut); a
    // job the pool did not run (-1) is verified here.
    size_t at = 0;
    for (const auto& job : jobs) {
        bool ran = job->ran;
        for (size_t k = at; k < shares.size() && shares[k].job == job.get(); ++k)
            ran = ran && shares[k].ran;
        if (!ran) {
            while (at < shares.size() && shares[at].job == job.get())
                ++at;
            job->scanned = false;
            continue;
        }
        job->verdict = 0;
        if (!job->scanned)
            continue;
        job->hits.restartPairing();
        job->hits.clear();
        HitWalk<OwnHits> walk{job->hits};
        bool ended = false;
        for (; at < shares.size() && shares[at].job == job.get(); ++at) {
            const RoundShare& share = shares[at];
            if (ended)
                continue;
            job->lastRound = share.round;
            for (const RoundHit& h : share.found)
                if ((ended = walk.take(h.hit, h.neighbour)))
                    break;
        }
        if (!ended)
            job->lastRound = verifyRounds(job->cand, r) - 1;
        job->verdict = int8_t(walk.verified);
    }
    // Candidates without a cascade are rejected.
    verdicts.assign(size_t(count), 0);
    for (const auto& job : jobs)
        verdicts[size_t(job->index)] = job->verdict;
    return true;
}

} // namespace

void FDSetVerifyOnPool(bool allowed)
{
    g_verifyOnPool.store(allowed);
}

void VerifyCandidates(void* memContext, AFDFaceList* faces, AFDDetectorState* state, AFDCallback callback, void* user)
{
    if (!faces || !state || !state->selected)
        return;
    FDSeq* selected = state->selected;
    const int32_t r = state->currentRotation;
    FDSeq* hits = (r >= 1 && r <= 3) ? state->candidates[r - 1] : nullptr;
    FDImage* patch = state->patch;
    if (!hits || !patch || !patch->data || !state->patchSum || !state->patchSquareSum ||
        patch->width < 50 || patch->height < 50) {
        face_ClearSeq(selected);
        return;
    }
    // Views of the patch sums of exactly 51 x 51 with the bound row steps.
    VerifyImages own{patch, *state->patchSum, *state->patchSquareSum};
    own.sumView.width = own.sumView.height = own.squareView.width = own.squareView.height = 51;
    SeqHits seqHits{hits, state, memContext};
    // Each candidate's verdict depends on it and the working images alone,
    // so the candidates are verified at once on the pool when there are
    // several. What the candidates leave behind (the patch and its sums, the
    // hits list, the pairing and the cascade's scale) is that of the last
    // one scanned, which its verification's copies give back once the
    // others are through, so the search goes on from the same state either
    // way.
    std::vector<std::unique_ptr<VerifyJob>> jobs;
    std::vector<int8_t> verdicts;
    const bool ahead = verifyOnPool(state, selected, r, jobs, verdicts);
    const VerifyJob* lastScanned = nullptr;
    for (int32_t e = 0; e < selected->total && !listFull(faces, state); ++e) {
        AFDDetection cand = *elem(selected, e);
        bool verified = false;
        if (ahead && verdicts[size_t(e)] >= 0) {
            verified = verdicts[size_t(e)] == 1;
            for (const auto& job : jobs)
                if (job->index == e && job->scanned)
                    lastScanned = job.get();
        } else {
            bool scanned = false;
            int32_t round = -1;
            verified =
                verifyCandidate(state, cand, r, verifyCascade(state, cand, r), own, seqHits, &scanned, &round);
            if (scanned)
                lastScanned = nullptr;
        }
        if (verified) {
            face_ClearSeq(hits);
            if (enlargedItem(cand.label - 32 * r) && !state->finalPass) {
                AFDDetection grown;
                ResizeRectangleAfrect(&grown, state, 1.1f, &cand);
                cand = grown;
            }
            if (AFDAcceptBox(faces, state, cand, true))
                state->found = 1;
        } else {
            if (verifyItem(verifyItemOf(cand, r)).window == 32)
                cand.weight = 1;
            if (state->rejected)
                face_SeqPush(state->rejected, &cand, memContext);
            if (callback && callback(nullptr, user))
                break;
        }
    }
    if (lastScanned) {
        const VerifyJob& job = *lastScanned;
        std::memcpy(patch->data, job.patchBytes.data(), job.patchBytes.size());
        std::memcpy(state->patchSum->data, job.sumBytes.data(), job.sumBytes.size());
        std::memcpy(state->patchSquareSum->data, job.squareBytes.data(), job.squareBytes.size());
        if (job.verdict != 1)
            for (const AFDDetection& h : job.hits.list)
                face_SeqPush(hits, &h, memContext);
        state->pairingId = job.hits.pairingId;
        if (job.lastRound >= 0)
            afSetImagesForHaarClassifierCascade(verifyCascade(state, job.cand, r), r - 1,
                                                double(kVerifyFactors[job.lastRound]));
    }
    face_ClearSeq(selected);
}

void face_ExpSmooth(AFDFaceResult* result, const AFDFaceList* faces, const AFDDetectorState* state)
{
    if (!result || !faces || !state || !result->rects || !result->orientations)
        return;
    const int32_t W = state->workWidth, H = state->workHeight;
    for (int32_t i = 0; i < faces->count; ++i) {
        FRRect b = faces->rects[i];
        b.left = std::max(b.left, 0);
        b.top = std::max(b.top, 0);
        b.right = std::min(b.right, W - 1);
        b.bottom = std::min(b.bottom, H - 1);
        const int32_t label = faces->labels[i];
        const int32_t r = (label + 1) >> 5;
        const int32_t n = label - 32 * r;
        int32_t code = 4;
        bool enlarge = true;
        if (r >= 1 && r <= 3) {
            static const int32_t upright[3] = {1, 2, 3}, turned[3] = {5, 7, 11}, mirrored[3] = {12, 6, 10};
            switch (n) {
            case -1: case 1: case 2: case 9: case 10: case 16: case 17: case 18:
                code = upright[r - 1];
                break;
            case 11: case 12: case 13: case 21: case 22: case 23:
                code = upright[r - 1];
                enlarge = false;
                break;
            case 3: case 6: case 7: case 19:
                code = turned[r - 1];
                break;
            case 14: case 24:
                code = turned[r - 1];
                enlarge = false;
                break;
            case 4: case 5: case 8: case 20:
                code = mirrored[r - 1];
                break;
            case 15: case 25:
                code = mirrored[r - 1];
                enlarge = false;
                break;
            default:
                break;
            }
        }
        if (enlarge)
            ResizeRectangle(&b.left, &b.top, &b.right, &b.bottom, state, 1.1f);
        result->rects[i] = b;
        result->orientations[i] = code;
    }
    result->count = std::min(faces->count, state->outputLimit);
}

void AFDMapResult(AFDFaceResult* result, float ratio)
{
    if (!result || !result->rects)
        return;
    const int64_t k = int64_t(ratio * 1024.0f);
    for (int32_t i = 0; i < result->count; ++i) {
        FRRect& b = result->rects[i];
        b.left = int32_t((b.left * k) >> 10);
        b.top = int32_t((b.top * k) >> 10);
        b.right = int32_t((b.right * k) >> 10);
        b.bottom = int32_t((b.bottom * k) >> 10);
    }
}

// Grouping, candidate thinning, verification pairing and the result
// smoothing, against brute-force references and hand-worked cases.

#include "face/detect/AFDGroup.h"
#include "face/detect/AFDHaar.h"
#include "face/detect/AFDIntegral.h"
#include "face/detect/AFDMem.h"
#include "fd_test_haar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// A detector state with the sequences and the face list the grouping uses.
struct Fixture
{
    // Owns the memory of the sequences made in the constructor. The destructor releases this
    // storage once, and no sequence is freed on its own.
    FDMemStorage* storage = face_CreateMemStorage(0, nullptr);
    AFDDetectorState state{};
    // The face list below points into these vectors, so they must keep their size for as long as
    // the fixture lives. Copying a Fixture would leave the copy's pointers aimed at the first
    // object and release the storage twice.
    std::vector<FRRect> rects = std::vector<FRRect>(32);
    std::vector<int32_t> labels = std::vector<int32_t>(32), scores = std::vector<int32_t>(32);
    AFDFaceList faces{0, nullptr, nullptr, nullptr};
    std::vector<uint8_t> maskPx;
    FDImage mask{};
    // The raw detections handed to GroupDetections; detections it does not group are read back
    // from here afterwards.
    FDSeq* items;
    explicit Fixture(int W = 320, int H = 240)
    {
        state.workWidth = W;
        state.workHeight = H;
        // Matches the length of the vectors behind the face list, so a full list still fits.
        state.maxFaces = 32;
        state.outputLimit = 32;
        // A label is 32 times the rotation plus the item, so rotation 1 owns the labels from 32
        // up: label 43 is item 11, while 65 is item 1 of rotation 2.
        state.currentRotation = 1;
        state.ratio = 1.0f;
        // An AFDDetection has seven fields, and seven four-byte integers make the 28 bytes of one
        // sequence element.
        for (auto** s : {&state.scratch, &state.partitionWork, &state.selected, &state.rejected, &state.scaleFaces})
            *s = face_CreateSeq(0, 96, 28, storage, nullptr);
        for (auto& c : state.candidates)
            c = face_CreateSeq(0, 96, 28, storage, nullptr);
        items = face_CreateSeq(0, 96, 28, storage, nullptr);
        faces.rects = rects.data();
        faces.labels = labels.data();
        faces.scores = scores.data();
        // The mask has half the working resolution, rounded up, so 320 x 240 gives 160 x 120. It
        // starts at 1 everywhere, so a 0 found later proves that a call cleared that place.
        maskPx.assign(size_t((W + 1) / 2) * ((H + 1) / 2), 1);
        mask = FDImage{32, (W + 1) / 2, (H + 1) / 2, FD_DEPTH_8U, 1, (W + 1) / 2, maskPx.data()};
        state.candidateMask = &mask;
    }
    ~Fixture() { face_ReleaseMemStorage(&storage, nullptr); }
    // A failed ASSERT_TRUE returns from this helper only; the test that called it is marked as
    // failed but runs on.
    void push(FDSeq* s, AFDDetection d) { ASSERT_TRUE(face_SeqPush(s, &d, nullptr)); }
    // Copies the elements from front to back, so the tests can check their order and still hold
    // the values after the sequence is cleared.
    std::vector<AFDDetection> all(const FDSeq* s)
    {
        std::vector<AFDDetection> v;
        for (int i = 0; i < s->total; ++i)
            v.push_back(*static_cast<AFDDetection*>(face_GetSeqElem(s, i, nullptr)));
        return v;
    }
};

// Score comes after the label in these parameters but first in AFDDetection. Width serves as
// height too, so the boxes are square, and the default label 33 is rotation 1, item 1.
AFDDetection det(int x, int y, int w, int label = 33, int score = 10, int weight = 1)
{
    return AFDDetection{score, label, x, y, w, w, weight};
}

} // namespace

TEST(AFDGroup, SameFaceRectTable)
{
    // The first two cases try the size rule at its limit: widths 20 and 21 give 30 and (3 x 21) >>
    // 1 = 31 against 30. The next three try the distance of the centres along x and y, where 10 is
    // still accepted and 11 is not.
    struct Case { AFDDetection a, b; int same; };
    const Case cases[] = {
        {det(0, 0, 20), det(0, 0, 30), 0},     // (3 x 20) >> 1 = 30, not above 30
        {det(0, 0, 21), det(0, 0, 30), 1},
        {det(10, 10, 40), det(20, 10, 40), 1},  // centres 10 apart, 40 >> 2 = 10
        {det(10, 10, 40), det(21, 10, 40), 0},
        {det(10, 10, 40), det(10, 21, 40), 0},
        {det(5, 5, 24), det(5, 5, 24), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSameFaceRect(&c.a, &c.b), c.same) << c.a.x << "," << c.a.width << " / " << c.b.x << "," << c.b.width;
        // Swapping the arguments must not change the answer, so the rule has to find the smaller
        // box by its size and not by its position in the call.
        EXPECT_EQ(IsSameFaceRect(&c.b, &c.a), c.same);
    }
}

TEST(AFDGroup, OverlapRuleAgainstPixelCounting)
{
    // Box (x, y, w) spans the inclusive range x..x + w; the intersection is
    // counted pixel by pixel and must exceed five eighths of either area;
    // a one-pixel-thin intersection does not count.
    std::mt19937 g(121);
    // The generator's seed is constant, so a failure comes back with the same boxes on the next
    // run.
    for (int t = 0; t < 4000; ++t) {
        const int x = int(g() % 60), y = int(g() % 60), w = 1 + int(g() % 40);
        FRRect f{int(g() % 60), int(g() % 60), 0, 0};
        // The offset may be 0, so faces one pixel wide or high occur and reach the rule about thin
        // intersections.
        f.right = f.left + int(g() % 40);
        f.bottom = f.top + int(g() % 40);
        int64_t cols = 0, rows = 0;
        // The common part of two upright boxes is itself a box, so counting columns and rows apart
        // and multiplying gives the same number as visiting its pixels.
        for (int i = x; i <= x + w; ++i)
            cols += (i >= f.left && i <= f.right);
        for (int j = y; j <= y + w; ++j)
            rows += (j >= f.top && j <= f.bottom);
        const int64_t inter = (cols >= 2 && rows >= 2) ? cols * rows : 0;
        // Both ends are inclusive, so a box of width w has w + 1 pixels on a side; w = 7 gives an
        // area of 64.
        const int64_t boxArea = int64_t(w + 1) * (w + 1);
        const int64_t faceArea = int64_t(f.right - f.left + 1) * (f.bottom - f.top + 1);
        // Multiplying out keeps the test in whole numbers. For an area of 64 the limit is 320: 40
        // common pixels give exactly 320 and fail, 41 give 328 and pass. Either area is enough, so
        // a small face inside a large box counts as overlapped.
        const int expected = (8 * inter > 5 * boxArea || 8 * inter > 5 * faceArea) ? 1 : 0;
        ASSERT_EQ(AFDOverlapsFace(x, y, w, f), expected) << x << " " << y << " " << w;
    }
}

TEST(AFDGroup, ResizeRectangleAfrectStaysSquareAndInside)
{
    // The expected numbers of the edge cases below depend on this 100 x 80 working size.
    Fixture fx(100, 80);
    struct Case { AFDDetection in; int x, y, w; };
    // Interior: width 40, hw 20, half (int)(22.0 + 0.5) = 22, size (int)(44.0000...) = 44.
    const Case cases[] = {
        {det(30, 20, 40), 28, 18, 44},
        // Near the top-left corner: x' = 20 - 22 < 0 -> size 44 - 4, v = 20, x' 0;
        // y' = 20 - 20 = 0.
        {det(0, 0, 40), 0, 0, 40},
        // Right edge: x' = 80 - 22 = 58, 58 + 44 >= 100 -> 44 - (102 - 99) = 41.
        {det(60, 10, 40), 58, 8, 41},
    };
    for (const auto& c : cases) {
        AFDDetection out{};
        ResizeRectangleAfrect(&out, &fx.state, 1.1f, &c.in);
        EXPECT_EQ(out.x, c.x);
        EXPECT_EQ(out.y, c.y);
        EXPECT_EQ(out.width, c.w);
        // The height is held against the expected width, because a cut on one axis has to shrink
        // the other one as well.
        EXPECT_EQ(out.height, c.w);
        // Only the geometry changes; score and label are carried over from the input.
        EXPECT_EQ(out.score, c.in.score);
        EXPECT_EQ(out.label, c.in.label);
    }
    // Random boxes: the result is square and fits the working image.
    std::mt19937 g(7);
    for (int t = 0; t < 2000; ++t) {
        const int w = 4 + int(g() % 70);
        // The input lies inside the image, since x is at most 99 - w and y at most 79 - w. What
        // could leave the image is therefore the growth by 1.1, which is the part under test.
        const AFDDetection in = det(int(g() % (100 - w)), int(g() % (80 - std::min(w, 79))), std::min(w, 79));
        AFDDetection out{};
        ResizeRectangleAfrect(&out, &fx.state, 1.1f, &in);
        ASSERT_GE(out.x, 0);
        ASSERT_GE(out.y, 0);
        // Here x + width is the first column after the box, so 100 itself is allowed.
        ASSERT_LE(out.x + out.width, 100);
        ASSERT_LE(out.y + out.width, 80);
        ASSERT_EQ(out.width, out.height);
    }
}

TEST(AFDGroup, ExpSmoothCodesAndEnlargement)
{
    Fixture fx(200, 200);
    // The code depends on rotation and item together: item 3 gives 5 in rotation 1, and item 6
    // gives 7 in rotation 2. Item 26 and label 5, which lies below rotation 1, both end at code 4
    // and are still enlarged.
    struct Case { int label; int code; bool enlarged; };
    const Case cases[] = {
        {31, 1, true},  {63, 2, true},  {95, 3, true},        // frontal group -1
        {33, 1, true},  {32 + 10, 1, true}, {64 + 17, 2, true},
        {32 + 11, 1, false}, {96 + 13, 3, false}, {32 + 23, 1, false},
        {32 + 3, 5, true}, {64 + 6, 7, true}, {96 + 19, 11, true},
        {32 + 14, 5, false}, {96 + 24, 11, false},
        {32 + 4, 12, true}, {64 + 5, 6, true}, {96 + 20, 10, true},
        {32 + 15, 12, false}, {64 + 25, 6, false},
        {32 + 26, 4, true}, {5, 4, true},
    };
    // One result object serves the whole test, with room for the output limit of 32.
    std::vector<FRRect> rr(32);
    std::vector<int32_t> codes(32);
    AFDFaceResult res{rr.data(), 0, codes.data()};
    for (const auto& c : cases) {
        fx.faces.count = 1;
        // The position is far enough from the edges of the 200 x 200 image that growth is not
        // clipped, so the cases differ by label alone.
        fx.rects[0] = FRRect{60, 70, 99, 109};   // 40 x 40
        fx.labels[0] = c.label;
        face_ExpSmooth(&res, &fx.faces, &fx.state);
        // The count is 1 after each call although the result object is reused, so a call starts
        // its list anew and does not append.
        ASSERT_EQ(res.count, 1);
        EXPECT_EQ(codes[0], c.code) << c.label;
        // Enlarged: cx = 80, cy = 90, half = (int)(20 x 1.1 + 0.5) = 22.
        const FRRect want = c.enlarged ? FRRect{58, 68, 102, 112} : FRRect{60, 70, 99, 109};
        EXPECT_EQ(rr[0].left, want.left) << c.label;
        EXPECT_EQ(rr[0].top, want.top);
        EXPECT_EQ(rr[0].right, want.right);
        EXPECT_EQ(rr[0].bottom, want.bottom);
    }
    // A face at the corner stays square: clipping the top by k moves the left by k.
    fx.rects[0] = FRRect{10, 2, 49, 41};
    fx.labels[0] = 31;
    face_ExpSmooth(&res, &fx.faces, &fx.state);
    ASSERT_EQ(res.count, 1);
    // cx 30, cy 22, half 22: [8, 52] x [0, 44], nothing to clip.
    EXPECT_EQ(rr[0].top, 0);
    EXPECT_EQ(rr[0].left, 8);
    EXPECT_EQ(rr[0].right, 52);
    EXPECT_EQ(rr[0].bottom, 44);
    fx.rects[0] = FRRect{30, 0, 69, 39};   // cy 20, top 20 - 22 = -2
    face_ExpSmooth(&res, &fx.faces, &fx.state);
    ASSERT_EQ(res.count, 1);
    EXPECT_EQ(rr[0].top, 0);
    // The two rows cut off at the top are taken from the left side too, 28 + 2 = 30. The box then
    // runs over 30..72 and 0..42, which is square again.
    EXPECT_EQ(rr[0].left, 50 - 22 + 2);
    EXPECT_EQ(rr[0].right, 72);
    EXPECT_EQ(rr[0].bottom, 42);
    // The output count limit and the clamp into the working image.
    fx.faces.count = 3;
    for (int i = 0; i < 3; ++i) {
        // Larger than the 200 x 200 image on all four sides. Item 11 is not enlarged, so the clamp
        // alone accounts for the edges 0 and 199.
        fx.rects[size_t(i)] = FRRect{-5, -5, 230, 230};
        fx.labels[size_t(i)] = 32 + 11;
    }
    // Three faces go in and the limit cuts the result to two.
    fx.state.outputLimit = 2;
    face_ExpSmooth(&res, &fx.faces, &fx.state);
    ASSERT_EQ(res.count, 2);
    EXPECT_EQ(rr[0].left, 0);
    EXPECT_EQ(rr[0].bottom, 199);
}

TEST(AFDGroup, GroupingThresholdsByItem)
{
    // The number of members needed depends on the item: four are enough for items 0, 1 and 11,
    // while items 12 and 15 are refused with four and item 12 passes with five.
    struct Case { int item; int members; bool accepted; };
    const Case cases[] = {
        {1, 2, false}, {8, 2, false}, {11, 2, false},
        {1, 4, true}, {11, 4, true}, {0, 4, true},
        {12, 4, false}, {15, 4, false}, {12, 5, true},
        {9, 6, false}, {10, 6, false},   // profile groups always go to verification
    };
    for (const auto& c : cases) {
        // Grouping changes the face list, the mask and the sequences, so each case needs a fresh
        // fixture.
        Fixture fx;
        // Members move by one pixel, at most 5 in all, well within the 10 allowed for width 40, so
        // they form one group. The scores rise, so the last member holds the best one.
        for (int k = 0; k < c.members; ++k)
            fx.push(fx.items, det(100 + k, 80, 40, 32 + c.item, 10 + k));
        GroupDetections(nullptr, fx.items, fx.state.candidates[0], &fx.state, 1, &fx.faces);
        // A group ends in just one of two places: the face list if accepted, candidates[0] if it
        // still needs verification. In both cases its members leave the item sequence.
        ASSERT_EQ(fx.faces.count, c.accepted ? 1 : 0) << c.item << " x" << c.members;
        ASSERT_EQ(fx.state.candidates[0]->total, c.accepted ? 0 : 1) << c.item;
        EXPECT_EQ(fx.items->total, 0);
        if (c.accepted) {
            EXPECT_EQ(fx.scores[0], 10 + c.members - 1);
            // Mean box: x = (n + 2 sum x) / 2n; item 0 and 1-10 grow by 1.1.
            const int n = c.members;
            // Adding n before dividing by 2n rounds the mean to nearest. With four members the sum
            // is 406, and (4 + 812) / 8 = 102 for a true mean of 101.5.
            const int mx = (n + 2 * (100 * n + n * (n - 1) / 2)) / (2 * n);
            if (c.item >= 11) {
                EXPECT_EQ(fx.rects[0].left, mx);
                EXPECT_EQ(fx.rects[0].right, mx + 39);   // inclusive
            } else {
                // A width of 40 grows to 44, and inclusive edges make the difference 43.
                EXPECT_EQ(fx.rects[0].right - fx.rects[0].left, 43) << c.item << " x" << n;
            }
            // Item 0 is stored as item -1 of its rotation, here label 31.
            EXPECT_EQ(fx.labels[0], c.item == 0 ? 31 : 32 + c.item);
            // The accepted area is cleared from the candidate mask.
            EXPECT_EQ(fx.maskPx[size_t(fx.mask.widthStep) * ((fx.rects[0].top + 10) / 2) + (fx.rects[0].left + 10) / 2], 0);
        } else {
            const auto cand = fx.all(fx.state.candidates[0]);
            // A candidate carries the size of its group as weight.
            EXPECT_EQ(cand[0].weight, c.members);
        }
    }
}

TEST(AFDGroup, GroupingKeepsOtherRotationsAndSingles)
{
    Fixture fx;
    fx.push(fx.items, det(10, 10, 30, 32 + 1));      // single: back unchanged
    fx.push(fx.items, det(200, 10, 30, 64 + 1));     // rotation 2: untouched
    fx.push(fx.items, det(100, 100, 30, 32 + 2, 5));
    fx.push(fx.items, det(101, 100, 30, 32 + 2, 9));  // pair -> candidate
    GroupDetections(nullptr, fx.items, fx.state.candidates[0], &fx.state, 1, &fx.faces);
    const auto back = fx.all(fx.items);
    // The single and the detection of rotation 2 stay behind in their old order; the pair has
    // gone.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].x, 10);
    EXPECT_EQ(back[1].label, 65);
    const auto cand = fx.all(fx.state.candidates[0]);
    ASSERT_EQ(cand.size(), 1u);
    // A pair keeps the better of its scores, 9 and not 5, and its x is 404 / 4 = 101, the mean
    // 100.5 rounded up.
    EXPECT_EQ(cand[0].score, 9);
    EXPECT_EQ(cand[0].weight, 2);
    EXPECT_EQ(cand[0].x, (2 + 2 * 201) / 4);
    // A stronger overlapping group replaces the weaker face (inclusive right).
    Fixture fy;
    fy.faces.count = 1;
    fy.rects[0] = FRRect{100, 80, 139, 119};
    fy.scores[0] = 1;
    // Four members are enough for item 11, and this item does not grow, so the new box covers
    // exactly the face already listed. Score 50 beats 1 and the old entry is overwritten, not
    // joined by a second one.
    for (int k = 0; k < 4; ++k)
        fy.push(fy.items, det(100, 80, 40, 32 + 11, 50));
    GroupDetections(nullptr, fy.items, fy.state.candidates[0], &fy.state, 1, &fy.faces);
    ASSERT_EQ(fy.faces.count, 1);
    EXPECT_EQ(fy.scores[0], 50);
    EXPECT_EQ(fy.rects[0].right, 139);
    EXPECT_EQ(fy.labels[0], 43);
}

TEST(AFDGroup, GroupingStopsWhenTheListIsFull)
{
    Fixture fx;
    fx.state.maxFaces = 2;
    // The groups stand 70 pixels apart and the boxes are 40 wide, so the four groups neither merge
    // nor overlap, and each has enough members. The limit of 2 is what stops the count.
    for (int g = 0; g < 4; ++g)
        for (int k = 0; k < 4; ++k)
            fx.push(fx.items, det(g * 70, 10, 40, 32 + 11));
    GroupDetections(nullptr, fx.items, fx.state.candidates[0], &fx.state, 1, &fx.faces);
    EXPECT_EQ(fx.faces.count, 2);
}

TEST(AFDGroup, SuppressDropsCoveredAndContainedAndOrders)
{
    Fixture fx;
    fx.faces.count = 1;
    fx.rects[0] = FRRect{100, 100, 139, 139};   // d = 2: bottom 141, left 96
    fx.push(fx.state.candidates[0], det(90, 110, 20, 33, 1));     // centre (100, 120): inside
    fx.push(fx.state.candidates[0], det(80, 120, 20, 33, 1));     // centre (90, 130): outside
    fx.push(fx.state.candidates[0], det(110, 130, 20, 33, 1));    // centre (120, 140): inside (bottom + d)
    fx.push(fx.state.candidates[0], det(10, 10, 100, 33, 3));     // big
    fx.push(fx.state.candidates[0], det(20, 20, 40, 33, 7));      // inside big, 4 x 1600 < 10000
    fx.push(fx.state.candidates[0], det(200, 20, 60, 33, 9));
    fx.push(fx.state.candidates[0], det(200, 150, 30, 33, 9));    // tie with the previous: keeps order
    // The box of width 40 is dropped although its score of 7 beats the 3 of the box around it:
    // containment goes by size, not score. The survivors then come out by falling score: 9, 9, 3,
    // 1.
    EXPECT_EQ(SuppressAndOrderCandidates(&fx.faces, &fx.state, fx.state.candidates[0], fx.state.scratch, nullptr,
                                         nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(fx.state.candidates[0]->total, 0);
    auto sel = fx.all(fx.state.selected);
    ASSERT_EQ(sel.size(), 4u);
    EXPECT_EQ(sel[0].y, 20);
    EXPECT_EQ(sel[1].y, 150);
    EXPECT_EQ(sel[2].width, 100);
    EXPECT_EQ(sel[3].x, 80);
    // Priority 2: largest first.
    face_ClearSeq(fx.state.selected);
    fx.state.outputPriority = 2;
    // The four survivors passed the dropping rules already, so the second run changes their order
    // only.
    for (auto d : sel)
        fx.push(fx.state.candidates[0], d);
    SuppressAndOrderCandidates(&fx.faces, &fx.state, fx.state.candidates[0], fx.state.scratch, nullptr, nullptr,
                               nullptr, nullptr);
    sel = fx.all(fx.state.selected);
    ASSERT_EQ(sel.size(), 4u);
    EXPECT_EQ(sel[0].width, 100);
    EXPECT_EQ(sel[1].width, 60);
    EXPECT_EQ(sel[2].width, 30);
    EXPECT_EQ(sel[3].width, 20);
    // A full list keeps the survivors in place.
    face_ClearSeq(fx.state.selected);
    // One face is listed already, so the list is full. The call reports this with 1 and moves
    // nothing.
    fx.state.maxFaces = 1;
    fx.push(fx.state.candidates[0], det(10, 10, 100, 33, 3));
    EXPECT_EQ(SuppressAndOrderCandidates(&fx.faces, &fx.state, fx.state.candidates[0], fx.state.scratch, nullptr,
                                         nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(fx.state.candidates[0]->total, 1);
    EXPECT_EQ(fx.state.selected->total, 0);
}

TEST(AFDGroup, PairingOfVerificationHits)
{
    Fixture fx;
    // Ids are handed out from here. The height field of a hit holds its id: 0 when pushed, a
    // positive number while it waits for a partner, -1 once used.
    fx.state.pairingId = 1;
    FDSeq* hits = fx.state.candidates[0];
    AFDDetection out{};
    fx.push(hits, AFDDetection{5, 33, 1, 1, 29, 0, 1});
    EXPECT_EQ(GroupSeqElement(nullptr, hits, &fx.state, &out), 0);   // first: new id 1
    // Its centre is 19 pixels from the first one, more than 29 >> 2 = 7, so it has to wait under
    // an id of its own.
    fx.push(hits, AFDDetection{9, 34, 20, 1, 29, 0, 1});             // far: no partner -> id 2
    EXPECT_EQ(GroupSeqElement(nullptr, hits, &fx.state, &out), 0);
    EXPECT_EQ(fx.state.pairingId, 3);
    fx.push(hits, AFDDetection{7, 35, 3, 2, 29, 0, 1});              // pairs with the first
    ASSERT_EQ(GroupSeqElement(nullptr, hits, &fx.state, &out), 1);
    // The pair takes the higher score, 7 against 5, but the label of the earlier hit.
    EXPECT_EQ(out.score, 7);
    EXPECT_EQ(out.label, 33);
    // Twice the sum plus 2, divided by 4, is the rounded mean of two: 10 >> 2 = 2 for x values 1
    // and 3.
    EXPECT_EQ(out.x, (2 * 4 + 2) >> 2);
    EXPECT_EQ(out.y, (2 * 3 + 2) >> 2);
    EXPECT_EQ(out.width, 29);
    EXPECT_EQ(out.weight, 2);
    fx.push(hits, AFDDetection{7, 35, 2, 2, 29, 0, 1});              // partner already used
    EXPECT_EQ(GroupSeqElement(nullptr, hits, &fx.state, &out), 0);
    const auto all = fx.all(hits);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].height, -1);
    EXPECT_EQ(all[2].height, -1);
    // The late hit is close to two used ones. It is marked as used itself and gets no new id, so
    // it cannot start another pair.
    EXPECT_EQ(all[3].height, -1);
    EXPECT_EQ(all[1].height, 2);
}

TEST(AFDGroup, PairWithDataAssociationClearsTheMaskAndSelects)
{
    Fixture fx;
    fx.state.pairingId = 1;
    FDSeq* hits = fx.state.candidates[1];
    FDSeq* seq = fx.state.candidates[0];
    fx.push(hits, AFDDetection{5, 32, 100, 100, 40, 0, 1});
    EXPECT_EQ(GroupSeqEleandDataAssociation(nullptr, hits, &fx.state, seq, &fx.faces, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(fx.state.selected->total, 0);
    fx.push(hits, AFDDetection{8, 32, 102, 100, 40, 0, 1});
    // The call returns 0 with and without a pair, so the selected sequence has to be looked at to
    // see what happened.
    EXPECT_EQ(GroupSeqEleandDataAssociation(nullptr, hits, &fx.state, seq, &fx.faces, nullptr, nullptr, nullptr), 0);
    const auto sel = fx.all(fx.state.selected);
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_EQ(sel[0].label, 31);      // item 0 becomes the frontal group
    EXPECT_EQ(sel[0].x, 101);
    EXPECT_EQ(sel[0].weight, 2);
    // Box 101..141 with margin (40 x 307) >> 11 = 5: half-resolution 48..73.
    auto at = [&](int x, int y) { return fx.maskPx[size_t(y) * size_t(fx.mask.widthStep) + size_t(x)]; };
    // Rows go from 100 - 5 to 140 + 5, halved 47..72, so these two points are opposite corners of
    // the cleared area. The next two lie one column outside it and must still be 1.
    EXPECT_EQ(at(48, 47), 0);
    EXPECT_EQ(at(73, 72), 0);
    EXPECT_EQ(at(47, 60), 1);
    EXPECT_EQ(at(74, 60), 1);
}

TEST(AFDGroup, MapResultToPicture)
{
    std::vector<FRRect> rr{FRRect{10, 20, 30, 41}};
    std::vector<int32_t> codes(1);
    AFDFaceResult res{rr.data(), 1, codes.data()};
    AFDMapResult(&res, 2.5f);
    EXPECT_EQ(rr[0].left, 25);
    EXPECT_EQ(rr[0].top, 50);
    EXPECT_EQ(rr[0].right, 75);
    // The factor works in 10-bit fixed point, where 2.5 is 2560. For 41 the exact value is 102.5
    // and the shift cuts it to 102.
    EXPECT_EQ(rr[0].bottom, (41 * 2560) >> 10);
}

namespace {

using namespace fdtest;

// A one-stage LUT-Haar cascade whose look-up table is flat: every textured
// window passes (value 100 against threshold -1000) or fails (0 against 0).
std::vector<uint8_t> flatTable(bool pass, std::mt19937& g)
{
    HStage st{pass ? -1000 : 0, {randomFeature(1, g)}};
    // With the same vote in each bin, the outcome does not depend on the pixels, as long as the
    // window is not flat.
    for (auto& v : st.features[0].lut)
        v = int16_t(pass ? 100 : 0);
    return writeTable({st}, false);
}

} // namespace

TEST(AFDGroup, VerificationAcceptsOrRejectsWithTheItemsCascade)
{
    std::mt19937 g(29);
    const auto passTable = flatTable(true, g), failTable = flatTable(false, g);
    ASSERT_EQ(face_ValidateLUTHidTable(passTable.data(), passTable.size(), nullptr, 0), FD_TABLE_OK);
    ASSERT_EQ(face_ValidateLUTHidTable(failTable.data(), failTable.size(), nullptr, 0), FD_TABLE_OK);
    const int W = 200, H = 160;
    std::vector<uint8_t> greyPx(size_t(W) * H);
    // Noise keeps the variance above zero. A flat window is rejected before the first stage, and
    // the passing table could then not pass.
    for (auto& v : greyPx)
        v = uint8_t(g() % 256);
    // Integral images have one more row and column than their picture, so the 50 x 50 patch needs
    // 51 x 51 sums.
    std::vector<int32_t> sumPx(size_t(W + 1) * (H + 1)), pSum(51 * 51), pSq(51 * 51);
    std::vector<uint8_t> patchPx(50 * 50);
    FDImage grey{32, W, H, FD_DEPTH_8U, 1, W, greyPx.data()};
    FDImage sum{32, W + 1, H + 1, FD_DEPTH_32S, 1, (W + 1) * 4, reinterpret_cast<uint8_t*>(sumPx.data())};
    FDImage patchSum{32, 51, 51, FD_DEPTH_32S, 1, 51 * 4, reinterpret_cast<uint8_t*>(pSum.data())};
    FDImage patchSq{32, 51, 51, FD_DEPTH_32S, 1, 51 * 4, reinterpret_cast<uint8_t*>(pSq.data())};
    FDImage patch{32, 50, 50, FD_DEPTH_8U, 1, 50, patchPx.data()};
    ASSERT_EQ(face_Integral(&grey, &sum, nullptr), 0);

    // The last field matters for rejected candidates only.
    struct Case { int item; bool pass; bool accepted; int weightAfter; };
    const Case cases[] = {
        {0, true, true, 3},    // slot 7
        {0, false, false, 3},
        {11, false, false, 3}, // window 33: weight kept
        {12, false, false, 1}, // window 32: weight becomes 1
        {12, true, true, 3},
        {9, true, true, 3},    // profile: first round only
    };
    for (const auto& c : cases) {
        Fixture fx(W, H);
        fx.state.grey = &grey;
        fx.state.workingSum = &sum;
        fx.state.patch = &patch;
        fx.state.patchSum = &patchSum;
        fx.state.patchSquareSum = &patchSq;
        FDHaarCascade* cascade = face_LoadLUTHidCascade(nullptr, nullptr, (c.pass ? passTable : failTable).data(), 5);
        ASSERT_TRUE(cascade);
        // Binds the cascade to the patch sums, so it reads the patch and not the whole picture.
        face_InitialCascade(cascade, &patchSum, &patchSq, nullptr);
        // Maps the item to a slot number counted from 1; items 0 and 11 share slot 7, items 1 and
        // 12 share slot 8. The other slots stay null, so the result has to come from the slot
        // chosen here.
        static const int slots[16] = {7, 8, 9, 10, 11, 3, 4, 1, 2, 5, 6, 7, 8, 9, 10, 11};
        fx.state.haar[slots[c.item] - 1] = cascade;
        fx.push(fx.state.selected, det(60, 50, 40, 32 + c.item, 17, 3));
        VerifyCandidates(nullptr, &fx.faces, &fx.state, nullptr, nullptr);
        // The candidate is consumed either way and ends in the face list or in the rejected
        // sequence.
        EXPECT_EQ(fx.state.selected->total, 0);
        ASSERT_EQ(fx.faces.count, c.accepted ? 1 : 0) << c.item;
        EXPECT_EQ(fx.state.found, c.accepted ? 1 : 0);
        if (c.accepted) {
            // Items up to 10 grow by 1.1 on acceptance (40 -> 44), big ones do not.
            EXPECT_EQ(fx.rects[0].right - fx.rects[0].left + 1, c.item <= 10 ? 44 : 40) << c.item;
            EXPECT_EQ(fx.scores[0], 17);
        } else {
            const auto rej = fx.all(fx.state.rejected);
            ASSERT_EQ(rej.size(), 1u);
            EXPECT_EQ(rej[0].weight, c.weightAfter);
        }
        // The fixture's destructor frees the sequence storage and not the cascade, so it is
        // released here.
        face_ReleaseLUTHidCascade(&cascade);
    }
}

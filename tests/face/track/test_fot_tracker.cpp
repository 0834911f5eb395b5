// The tracker pair on a real portrait (astronaut.png, 512 x 512) with
// OpenCV's face box for it (x 173, y 63, side 103).
// The models are mean-shape models, so the expected points are the mean
// shape placed by the crop rule, computed here independently; the video
// path queues faces on the pool, and bad input gives codes and zeros.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "face/track/FOTModels.h"
#include "face/track/FOTTracker.h"

namespace {

using namespace std::chrono_literals;

// unique_ptr stores a plain pointer, while fot_release wants the address of one. The by-value
// parameter p supplies that address, and unique_ptr never calls the deleter for null.
struct PairDeleter {
    void operator()(FOTTrackerPair* p) const { fot_release(nullptr, &p); }
};
using PairPtr = std::unique_ptr<FOTTrackerPair, PairDeleter>;

// The photo is decoded once for the suite, but SetUp makes a new tracker pair for every test.
// Tracked flags, model choice and pool counters therefore start fresh, and the tests may run in
// any order.
class Tracker : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        photo() = cv::imread(std::string(PX_TEST_DATA_DIR) + "/astronaut.png", cv::IMREAD_COLOR);
    }
    void SetUp() override
    {
        ASSERT_FALSE(photo().empty()) << "tests/data/astronaut.png is missing";
        ASSERT_EQ(photo().cols, 512);
        // The frame borrows the photo's pixels without copying them. That holds because the Mat is
        // a function-local static which outlives each fixture object.
        frame = FOTImage{IMG_FMT_BGR24, photo().data, photo().cols, photo().rows, int64_t(photo().step)};
        pair.reset(fot_create(nullptr));
        ASSERT_NE(pair, nullptr);
    }
    static cv::Mat& photo()
    {
        static cv::Mat m;
        return m;
    }
    FOTImage frame{};
    PairPtr pair;
    // With this box and orientation 1, cropOf gives x 147, y 39 and side 164, the numbers behind
    // most expectations below.
    const FOTRect face{173, 63, 103, 103};
};

// The crop rule for an untracked face: enlarged by
// g = trunc(float((w + h) / 8) * 1.6 / 1.5) and 1.6 times the mean side.
struct Crop {
    int64_t x, y, side;
};

// Returns the square that the tracker should cut out for a box. The turned orientations shift the
// 0.9 or 1.1 factor to another axis or sign.
Crop cropOf(const FOTRect& r, int orientation)
{
    // The integer division by 8 comes first and drops the remainder: a 103 x 103 box gives 206 / 8
    // = 25, then 25 * 1.6 = 40, and 40 / 1.5 truncates to 26. Dividing in floating point would
    // give 27 and shift the whole crop.
    const int64_t g = int64_t(double(float((r.width + r.height) / 8) * 1.6f) / 1.5);
    const int64_t side = int64_t(float((r.width + r.height) / 2) * 1.6f);
    switch (orientation) {
    case 2: return {int64_t(r.x - 0.9 * g), r.y - g, side};
    case 3: return {int64_t(r.x - 1.1 * g), r.y - g, side};
    case 4: return {r.x - g, int64_t(r.y - 1.1 * g), side};
    // The cast truncates toward zero, which is not floor for negative values. For y -20 and g 34
    // the sum is -50.6 and the result -50, not -51.
    default: return {r.x - g, int64_t(r.y - 0.9 * g), side};
    }
}

// Mean shape (in a square of S) placed by the crop, floored, clamped to the frame.
std::vector<FOTPoint> placedMean(const float* mean, int n, double S, const Crop& c, int orientation = 1)
{
    // S is the side of the model's own square, 200 or 100 here. With S 200 and the crop at x 147,
    // side 164, a mean x of 100 lands at 100 * 164 / 200 + 147 = 229.
    std::vector<FOTPoint> out(n);
    for (int i = 0; i < n; ++i) {
        double x = mean[2 * i], y = mean[2 * i + 1];
        // The shape is turned inside its square before scaling. With S 200 the point (50, 20)
        // becomes (20, 150) for orientation 2, (180, 50) for 3 and (150, 180) for 4.
        if (orientation == 2) {
            const double t = x;
            x = y;
            y = S - t;
        } else if (orientation == 3) {
            const double t = x;
            x = S - y;
            y = t;
        } else if (orientation == 4) {
            x = S - x;
            y = S - y;
        }
        // Floor, not a cast, so that points left of or above the frame round down before the clamp
        // to 0..511.
        const double fx = std::floor(x * c.side / S + c.x), fy = std::floor(y * c.side / S + c.y);
        out[i] = FOTPoint{int64_t(std::min(511.0, std::max(0.0, fx))), int64_t(std::min(511.0, std::max(0.0, fy)))};
    }
    return out;
}

// The largest difference on a single axis, not the Euclidean distance: offsets of 3 and -5 give 5.
// A limit of 0 in the tests therefore means exact equality.
int64_t maxDistance(const FOTPoint* a, const FOTPoint* b, int n)
{
    int64_t d = 0;
    for (int i = 0; i < n; ++i)
        d = std::max<int64_t>({d, std::llabs(a[i].x - b[i].x), std::llabs(a[i].y - b[i].y)});
    return d;
}

TEST_F(Tracker, FromRectanglesGivesTheMeanShapePlacedByTheCropRule)
{
    FOTRect rect = face;
    int64_t orient = 1;
    FOTFaceList list{&rect, 1, &orient};
    // Placed points are clamped to the frame and can't be negative, so a -7 left in the output
    // would show a slot that was not written.
    std::vector<FOTPoint> out(39, FOTPoint{-7, -7});
    ASSERT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 0, 1, out.data()), 0);
    const auto expected = placedMean(fot_mean_shape39, 39, 200, cropOf(face, 1));
    for (int i = 0; i < 39; ++i) {
        EXPECT_EQ(out[i].x, expected[i].x) << i;
        EXPECT_EQ(out[i].y, expected[i].y) << i;
    }
    // The chin lies below the eyes, the eyes inside the box.
    EXPECT_GT(out[3].y, out[7].y + 40);
    EXPECT_GT(out[7].x, face.x);
    EXPECT_LT(out[19].x, face.x + face.width);
    EXPECT_EQ(pair->trackers[0]->tracked, 0) << "mode 0 carries nothing over";

    // Orientation 7 acts as 1; the turned orientations place the turned mean.
    std::vector<FOTPoint> seven(39);
    // The face list holds a pointer to orient, so changing the variable changes the next search
    // without rebuilding the list.
    orient = 7;
    ASSERT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 0, 1, seven.data()), 0);
    EXPECT_EQ(std::memcmp(seven.data(), out.data(), sizeof(FOTPoint) * 39), 0);
    for (int o : {2, 3, 4}) {
        orient = o;
        std::vector<FOTPoint> turned(39);
        ASSERT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 0, 1, turned.data()), 0);
        const auto exp = placedMean(fot_mean_shape39, 39, 200, cropOf(face, o), o);
        // One pixel of difference is allowed for the turned shapes, whereas the upright case above
        // must match exactly.
        EXPECT_LE(maxDistance(turned.data(), exp.data(), 39), 1) << "orientation " << o;
    }
}

TEST_F(Tracker, RefineOnTheStillResultStaysPutOverRepeatedCalls)
{
    FOTRect rect = face;
    int64_t orient = 1;
    FOTFaceList list{&rect, 1, &orient};
    std::vector<FOTPoint> still(39), out(39);
    ASSERT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 0, 1, still.data()), 0);
    // In mode 2 the output array is also the input: refinement starts from the points already in
    // it, so it has to be seeded with the mode 0 result.
    out = still;
    ASSERT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 2, 1, out.data()), 0);
    EXPECT_LE(maxDistance(out.data(), still.data(), 39), 2);
    EXPECT_EQ(pair->trackers[0]->tracked, 1) << "refining sets the tracked flag";
    for (int call = 0; call < 10; ++call) {
        ASSERT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 2, 1, out.data()), 0);
        // The comparison is with the first still result, not with the previous call. A small shift
        // per call would add up over the ten calls and exceed the limit of 2.
        ASSERT_LE(maxDistance(out.data(), still.data(), 39), 2) << "call " << call;
    }
    // The call overwrites its start points, so a copy is refined and out stays as the reference.
    std::vector<FOTPoint> again = out;
    ASSERT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 2, 1, again.data()), 0);
    EXPECT_EQ(std::memcmp(again.data(), out.data(), sizeof(FOTPoint) * 39), 0) << "a fixed point, no drift";
}

TEST_F(Tracker, SmallModelAfterTheFullOneSwitchesBothAndUsesStrideTen)
{
    FOTRect rects[2] = {face, {300, 250, 120, 120}};
    // No orientation array is given; the expected points below are computed for orientation 1.
    FOTFaceList list{rects, 2, nullptr};
    std::vector<FOTPoint> out(2 * 39, FOTPoint{-7, -7});
    ASSERT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 0, 1, out.data()), 0);
    // The full-model call has just filled all 78 points, so the marker is restored before the
    // small model runs.
    std::fill(out.begin(), out.end(), FOTPoint{-7, -7});
    ASSERT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 0, 0, out.data()), 0);
    for (FOTTracker* t : pair->trackers) {
        EXPECT_EQ(t->modelType, FOT_MODEL_SMALL);
        EXPECT_EQ(t->points, 10);
        EXPECT_EQ(t->size, 100);
        EXPECT_EQ(t->tracked, 0);
    }
    for (int f = 0; f < 2; ++f) {
        const auto expected = placedMean(fot_mean_shape10, 10, 100, cropOf(rects[f], 1));
        // With the small model the second face starts at point 10, not at 39. Reading it with the
        // full model's stride would land in the part that stays at -7.
        EXPECT_LE(maxDistance(out.data() + 10 * f, expected.data(), 10), 0) << "face " << f;
    }
    for (int i = 20; i < 78; ++i)
        EXPECT_EQ(out[i].x, -7) << "nothing written past two slots of ten";
    // And back.
    ASSERT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 0, 1, out.data()), 0);
    EXPECT_EQ(pair->trackers[1]->points, 39);
}

TEST_F(Tracker, ABoxPartlyOutsideTheFrameIsTrackedAndClamped)
{
    // The crop is x 406, y -50, side 208. It runs to x 614, past the last column 511, and starts
    // 50 rows above the frame.
    FOTRect rect{440, -20, 130, 130};
    FOTFaceList list{&rect, 1, nullptr};
    std::vector<FOTPoint> out(39);
    ASSERT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 0, 1, out.data()), 0);
    const auto expected = placedMean(fot_mean_shape39, 39, 200, cropOf(rect, 1));
    bool clamped = false;
    for (int i = 0; i < 39; ++i) {
        EXPECT_GE(out[i].x, 0);
        EXPECT_LE(out[i].x, 511);
        EXPECT_GE(out[i].y, 0);
        EXPECT_LE(out[i].y, 511);
        EXPECT_EQ(out[i].x, expected[i].x);
        EXPECT_EQ(out[i].y, expected[i].y);
        clamped = clamped || out[i].x == 511;
    }
    EXPECT_TRUE(clamped) << "the box reaches past the right edge";
    // The part of the crop outside the frame is black.
    const FOTTracker* t = pair->trackers[0];
    const uint8_t* w = static_cast<const uint8_t*>(t->work->pixels);
    // Row 100, last column of the 200-wide work image. It maps to about x 406 + 199 * 208 / 200 =
    // 613, beyond the frame. Pixel 0, the top left corner, lies above the frame.
    EXPECT_EQ(w[100 * 200 + 199], 0);
    EXPECT_EQ(w[0], 0);
}

TEST_F(Tracker, RefineWithAnEmptySlotGives5AndEveryLaterSlotIsWritten)
{
    FOTRect rects[3] = {face, face, face};
    FOTFaceList list{rects, 3, nullptr};
    std::vector<FOTPoint> out(3 * 39);
    ASSERT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 0, 1, out.data()), 0);
    // A slot of zeros is how refinement recognises a face without start points.
    std::fill(out.begin() + 39, out.begin() + 78, FOTPoint{0, 0});  // the second face has no start
    ASSERT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 2, 1, out.data()), 5);
    // The check includes the third face, which did have a valid start: after the empty slot its
    // points are zeroed too instead of being refined or left as they were.
    for (int i = 39; i < 3 * 39; ++i) {
        EXPECT_EQ(out[i].x, 0) << i;
        EXPECT_EQ(out[i].y, 0) << i;
    }
    // An unsupported frame: 7, and every slot holds zeros.
    std::vector<FOTPoint> bad(3 * 39, FOTPoint{5, 5});
    FOTImage odd = frame;
    odd.format = 0x101;
    ASSERT_EQ(fot_search(nullptr, pair.get(), &odd, &list, 0, 1, bad.data()), 7);
    for (const FOTPoint& p : bad) {
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y, 0);
    }
}

TEST_F(Tracker, VideoWithThreeFacesRunsTwoOnThePoolAndZerosTheThird)
{
    FOTRect rects[3] = {face, {330, 280, 110, 110}, {20, 300, 90, 90}};
    FOTFaceList list{rects, 3, nullptr};
    std::vector<FOTPoint> out(3 * 39, FOTPoint{9, 9});
    BTThreadPool* pool0 = pair->trackers[0]->pool;
    BTThreadPool* pool1 = pair->trackers[1]->pool;
    // nextId grows with each accepted task, so its difference tells how many faces went through
    // the pool. The count is relative because only the change matters.
    const uint32_t before = pool0->nextId;
    // With score 0 the mean-shape models report every face lost.
    EXPECT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 1, 1, out.data()), 8);
    EXPECT_EQ(pool0->nextId, before + 2) << "two tasks on tracker 0's pool";
    EXPECT_EQ(pool1->nextId, 0u) << "tracker 1's pool stays idle";
    for (const FOTPoint& p : out) {
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y, 0);
    }
    // Each tracker cropped its own face.
    const Crop c0 = cropOf(rects[0], 1), c1 = cropOf(rects[1], 1);
    // The crops are 147 for the first face and 302, side 176, for the second. Different values
    // prove that the two tasks did not share one tracker's state.
    EXPECT_EQ(pair->trackers[0]->crop.x, c0.x);
    EXPECT_EQ(pair->trackers[1]->crop.x, c1.x);
    EXPECT_EQ(pair->trackers[1]->crop.width, c1.side);
    EXPECT_EQ(pair->trackers[0]->tracked, 0);
    EXPECT_EQ(pair->trackers[1]->tracked, 0);

    // One face alone is tracked in the calling thread.
    FOTFaceList one{rects, 1, nullptr};
    EXPECT_EQ(fot_search(nullptr, pair.get(), &frame, &one, 1, 1, out.data()), 8);
    // An unchanged counter shows that no task was queued for the single face.
    EXPECT_EQ(pool0->nextId, before + 2);
}

TEST_F(Tracker, VideoFromARefinedResultFollowsTheFaceAndLosesItOnScoreZero)
{
    FOTRect rect = face;
    FOTFaceList list{&rect, 1, nullptr};
    std::vector<FOTPoint> out(39);
    ASSERT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 0, 1, out.data()), 0);
    // Refinement has to follow mode 0: it needs that call's points as its start, and it is what
    // sets the tracked flag the rest of this test depends on.
    ASSERT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 2, 1, out.data()), 0);
    ASSERT_EQ(pair->trackers[0]->tracked, 1);
    // The face list's box overlaps tracker 0's last shape: tracker 0 takes
    // it, starts from its own shape (the tracked path) and, scoring 0, loses it.
    int64_t assignment[1];
    // map_faces is called by hand here to see the assignment. It leaves a matched tracker's state
    // alone, so the video call after it still finds the tracked shape.
    ASSERT_EQ(map_faces(&list, pair.get(), assignment), 0);
    EXPECT_EQ(assignment[0], 0);
    EXPECT_EQ(pair->trackers[0]->tracked, 1) << "a matched tracker keeps its state";
    EXPECT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 1, 1, out.data()), 8);
    EXPECT_EQ(pair->trackers[0]->tracked, 0);
    EXPECT_EQ(pair->trackers[0]->score, 0.0f);
    for (const FOTPoint& p : out)
        EXPECT_EQ(p.x | p.y, 0);
}

TEST_F(Tracker, AFaceMatchingBothTrackersGoesToTrackerOne)
{
    FOTRect rect = face;
    FOTFaceList list{&rect, 1, nullptr};
    std::vector<FOTPoint> start(39), a(39), b(39);
    ASSERT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 0, 1, start.data()), 0);
    a = start;
    b = start;
    // Refining the same start on both trackers directly gives them the same last shape, so the
    // face matches both.
    ASSERT_EQ(fot_tracking(nullptr, pair->trackers[0], &frame, 1, 2, a.data(), face), 0);
    ASSERT_EQ(fot_tracking(nullptr, pair->trackers[1], &frame, 1, 2, b.data(), face), 0);
    FOTRect rects[2] = {face, {400, 400, 60, 60}};
    FOTFaceList two{rects, 2, nullptr};
    int64_t assignment[2];
    ASSERT_EQ(map_faces(&two, pair.get(), assignment), 0);
    EXPECT_EQ(assignment[0], 1);
    // The second face matches neither tracker and still gets none: a tracker that matched a face
    // is not handed out to another, even when that face went to the other tracker.
    EXPECT_EQ(assignment[1], -1) << "tracker 0 is taken, though idle";
    EXPECT_EQ(pair->trackers[0]->tracked, 1) << "and keeps its old state";
    // Unmatched faces take the free trackers, which are reset.
    FOTRect far[2] = {{0, 400, 50, 50}, {400, 0, 50, 50}};
    FOTFaceList farList{far, 2, nullptr};
    ASSERT_EQ(map_faces(&farList, pair.get(), assignment), 0);
    EXPECT_EQ(assignment[0], 0);
    EXPECT_EQ(assignment[1], 1);
    EXPECT_EQ(pair->trackers[0]->tracked, 0);
    // A zero coordinate in the stored shape shows that the reset clears the old points as well as
    // the flag.
    EXPECT_EQ(pair->trackers[1]->imageShape[5].x, 0.0f);
}

// Keeps a pool thread busy until the gate opens. Signalling again after the wait passes the
// opening on to the next waiting task, so the test's one signal releases all of them in turn.
void holdThread(void* arg)
{
    BTEvent* gate = static_cast<BTEvent*>(arg);
    BTEventWait(gate, -1);
    BTEventSignal(gate);
}

TEST_F(Tracker, AFullPoolRefusesTheFacesWhichGetTheCodeAndZeros)
{
    BTThreadPool* pool = pair->trackers[0]->pool;
    BTEvent* gate = BTEventCreate(nullptr);
    std::vector<int> ids;
    ids.push_back(BTAddTaskInPool(pool, holdThread, gate));
    ids.push_back(BTAddTaskInPool(pool, holdThread, gate));
    // The two tasks must have left the queue and be held by the threads before it is filled, or
    // they would take up two of the 32 places. The deadline keeps the loop from spinning forever.
    const auto until = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        // The pool's threads change taskCount, so it is read under the pool's own lock.
        pthread_mutex_lock(&pool->taskLock);
        const uint32_t pending = pool->taskCount;
        pthread_mutex_unlock(&pool->taskLock);
        if (pending == 0 || std::chrono::steady_clock::now() > until)
            break;
        std::this_thread::sleep_for(1ms);
    }
    for (int i = 0; i < 32; ++i)
        ids.push_back(BTAddTaskInPool(pool, holdThread, gate));
    ASSERT_EQ(BTAddTaskInPool(pool, holdThread, gate), BT_POOL_ERR_FULL);

    FOTRect rects[2] = {face, {330, 280, 110, 110}};
    FOTFaceList list{rects, 2, nullptr};
    std::vector<FOTPoint> out(2 * 39, FOTPoint{9, 9});
    // Both faces are refused at once, so the search returns although the gate is still shut; the
    // 9s in the output must be replaced by zeros.
    EXPECT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 1, 1, out.data()), BT_POOL_ERR_FULL);
    for (const FOTPoint& p : out)
        EXPECT_EQ(p.x | p.y, 0);
    // Opened at once, 34 tasks finish into a ring of 32: two ids may be lost
    // ("Task lost"), and waiting for those returns at once.
    BTEventSignal(gate);
    int lost = 0;
    for (int id : ids) {
        // Every id is waited for, so the held tasks are out of the way before the tracker uses the
        // pool again. An unknown id counts as lost, not as a failure.
        const int rc = BTWaitTask(pool, id);
        EXPECT_TRUE(rc == 0 || rc == BT_POOL_ERR_UNKNOWN_ID) << rc;
        lost += rc != 0;
    }
    EXPECT_LE(lost, 2);
    // The pool serves the tracker again.
    EXPECT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 1, 1, out.data()), 8);
    // Each held task signals the gate once more after its wait, so the event has to live until
    // they have all finished.
    BTEventDestroy(gate);
}

TEST_F(Tracker, ArgumentsModelsAndRectangleMatching)
{
    FOTRect rect = face;
    FOTFaceList list{&rect, 1, nullptr};
    std::vector<FOTPoint> out(39);
    // The codes tell the missing piece apart: 2 for the tracker, 7 for the image, 3 for the
    // output, 5 for the rectangles. A missing face list is no error and gives 0.
    EXPECT_EQ(fot_search(nullptr, nullptr, &frame, &list, 0, 1, out.data()), 2);
    EXPECT_EQ(fot_search(nullptr, pair.get(), nullptr, &list, 0, 1, out.data()), 7);
    EXPECT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 0, 1, nullptr), 3);
    EXPECT_EQ(fot_search(nullptr, pair.get(), &frame, nullptr, 0, 1, out.data()), 0);
    FOTFaceList noRects{nullptr, 1, nullptr};
    EXPECT_EQ(fot_search(nullptr, pair.get(), &frame, &noRects, 0, 1, out.data()), 5);
    EXPECT_EQ(fot_tracking(nullptr, nullptr, &frame, 1, 0, out.data(), face), 2);
    EXPECT_EQ(fot_tracking(nullptr, pair->trackers[0], nullptr, 1, 0, out.data(), face), 7);
    EXPECT_EQ(fot_tracking(nullptr, pair->trackers[0], &frame, 1, 0, nullptr, face), 3);
    EXPECT_EQ(fot_tracking(nullptr, pair->trackers[0], &frame, 1, 0, out.data(), FOTRect{10, 10, 0, 0}), 5);
    // A mode above 2 is mode 0.
    std::vector<FOTPoint> m0(39), m9(39);
    ASSERT_EQ(fot_tracking(nullptr, pair->trackers[0], &frame, 1, 0, m0.data(), face), 0);
    ASSERT_EQ(fot_tracking(nullptr, pair->trackers[0], &frame, 1, 9, m9.data(), face), 0);
    EXPECT_EQ(std::memcmp(m0.data(), m9.data(), sizeof(FOTPoint) * 39), 0);

    // The five-point variant places its mean shape the same way.
    FOTTracker* t = pair->trackers[1];
    // The array has room for 39 points, but the five-point model is compared on the first five
    // alone, in a square of 200.
    std::vector<FOTPoint> five(39);
    ASSERT_EQ(fot_tracking_5pnts(nullptr, t, &frame, 1, 0, five.data(), face), 0);
    EXPECT_EQ(t->points, 5);
    EXPECT_LE(maxDistance(five.data(), placedMean(fot_mean_shape5, 5, 200, cropOf(face, 1)).data(), 5), 0);
    EXPECT_EQ(change_model(t, 3), 2);
    EXPECT_EQ(t->points, 5) << "an unknown type changes nothing";
    EXPECT_EQ(change_model(nullptr, 1), 2);
    // The model switch clears the gradient images.
    ASSERT_EQ(change_model(t, FOT_MODEL_SMALL), 0);
    const int16_t* mag = static_cast<const int16_t*>(t->magnitude->pixels);
    // The loop covers the full model's 200 x 200 values although the width is now 100, so the
    // whole buffer must be cleared, not just the smaller image.
    for (int i = 0; i < 200 * 200; ++i)
        ASSERT_EQ(mag[i], 0);
    EXPECT_EQ(t->magnitude->width, 100);
    // The task runner stores the code.
    FOTTask task{nullptr, pair->trackers[0], &frame, face, 1, 0, -1, out.data()};
    // Called directly, the runner works in the test's thread and its result can be read straight
    // away. A null task must be tolerated.
    cal_off_parallel(&task);
    EXPECT_EQ(task.result, 0);
    cal_off_parallel(nullptr);

    // Rectangle matching.
    const struct {
        FOTRect a, b;
        bool same;
    } cases[] = {
        {{100, 100, 100, 100}, {110, 105, 95, 100}, true},   // centres close, sizes alike
        {{100, 100, 100, 100}, {105, 105, 30, 30}, true},    // strictly inside
        {{100, 100, 100, 100}, {100, 100, 30, 30}, false},   // in the corner, not strictly inside
        {{100, 100, 100, 100}, {300, 300, 100, 100}, false}, // far apart
        {{100, 100, 0, 100}, {100, 100, 100, 100}, false},   // no width
        {{100, 100, 100, 100}, {140, 140, 20, 20}, true},    // centre inside the middle half
        {{0, 0, 40, 40}, {20, 20, 400, 400}, false},         // touches only a corner
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_same_rct(c.a, c.b), c.same) << c.a.x << "," << c.b.x << "," << c.b.width;
    // The earlier pair with its arguments swapped: the small box may come first or second.
    EXPECT_EQ(is_same_rct(FOTRect{140, 140, 20, 20}, FOTRect{100, 100, 100, 100}), true);
    // Adding x and width here would overflow int64_t; the match has to come out false all the
    // same.
    EXPECT_FALSE(is_same_rct(FOTRect{INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX}, FOTRect{100, 100, 100, 100}));
    FOTFaceList noRects2{nullptr, 1, nullptr};
    // The preset 7 shows that -1 is really written. Unlike fot_search, map_faces returns 0 for a
    // list without rectangles.
    int64_t assigned[1] = {7};
    EXPECT_EQ(map_faces(&noRects2, pair.get(), assigned), 0);
    EXPECT_EQ(assigned[0], -1);

    // A tracker made alone keeps model type 0 but the full model's set-up;
    // tracking on it with the full model uses the full model's tables.
    FOTTracker* alone = fot_create_one(nullptr);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->modelType, 0);
    EXPECT_EQ(alone->points, 39);
    std::vector<FOTPoint> single(39);
    ASSERT_EQ(fot_tracking(nullptr, alone, &frame, 1, 0, single.data(), face), 0);
    EXPECT_LE(maxDistance(single.data(), placedMean(fot_mean_shape39, 39, 200, cropOf(face, 1)).data(), 39), 0);
    fot_release_one(nullptr, &alone);
    EXPECT_EQ(alone, nullptr);

    // Releasing nothing must be harmless both for a null address and for the address of a null
    // pointer; these calls pass by not crashing.
    FOTTrackerPair* gone = nullptr;
    fot_release(nullptr, &gone);
    fot_release(nullptr, nullptr);
    FOTTracker* none = nullptr;
    fot_release_one(nullptr, &none);
}

}  // namespace

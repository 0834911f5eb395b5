// The search's parallel roads against the plain ones, on every photo the
// detector's tests use, upright and in both quarter turns, to the same boxes
// and orientation codes exactly: the first passes evaluated ahead on the
// whole pool against each item's own walk, window after window; a pool of
// one, two and all usable cores; one engine kept for search after search
// against a new one each time; the first stages evaluated wide against the
// plain evaluator alone.
#include "afd_photo_detect.h"
#include "face/detect/AFDEngine.h"
#include "face/detect/AFDGroup.h"
#include "face/detect/AFDSearch.h"
#include "face/detect/AFDSparse.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sched.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

#if defined(__SANITIZE_THREAD__)
// Under the thread sanitizer a search takes some fifty times as long (far
// more on one core of a busy machine). The races it is there to catch lie
// in the roads a search takes (the pool, the runs ahead, the three turns a
// search tries on every photo), not in the photos: the portraits, whose
// faces are found in every turn, and a faceless photo with a false face of
// the detector's, at 0.4 of their size, upright and turned once.
const char* const kPhotos[] = {"astronaut.png", "grace_hopper.jpg", "coffee.png"};
constexpr double kPhotoScale = 0.4;
const int kTurns[] = {-1, int(cv::ROTATE_90_CLOCKWISE)};
#else
const char* const kPhotos[] = {"astronaut.png", "grace_hopper.jpg", "coffee.png", "chelsea.png",
                               "camera.png",    "baboon.jpg",       "fruits.jpg", "building.jpg"};
constexpr double kPhotoScale = 1.0;
const int kTurns[] = {-1, int(cv::ROTATE_90_CLOCKWISE), int(cv::ROTATE_90_COUNTERCLOCKWISE)};
#endif
constexpr int kTurnCount = int(sizeof kTurns / sizeof kTurns[0]);
// The two portraits' faces, found in every turn.
constexpr int kPortraitFaces = 2 * kTurnCount;

cv::Mat readPhoto(const std::string& name)
{
    const cv::Mat photo = cv::imread(std::string(PX_TEST_DATA_DIR "/") + name, cv::IMREAD_COLOR);
    if (photo.empty() || kPhotoScale == 1.0)
        return photo;
    cv::Mat smaller;
    cv::resize(photo, smaller, cv::Size(), kPhotoScale, kPhotoScale, cv::INTER_AREA);
    return smaller;
}

struct Box
{
    int32_t left, top, right, bottom, code;
    bool operator==(const Box& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom && code == o.code;
    }
};

std::vector<Box> detect(const cv::Mat& bgr, AFDEngine* engine = nullptr)
{
    std::vector<int32_t> codes;
    const std::vector<FRRect> rects = afdtest::detectRects(bgr, &codes, engine);
    std::vector<Box> out;
    for (size_t i = 0; i < rects.size(); ++i)
        out.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom, codes[i]});
    return out;
}

// The photo in a quarter turn (a buffer of its own: rotated into a header
// that shares the photo's pixels, a square photo would be turned in place,
// and the next turn would start from it), or the photo itself for -1.
cv::Mat turnedCopy(const cv::Mat& upright, int turn)
{
    if (turn < 0)
        return upright;
    cv::Mat m;
    cv::rotate(upright, m, turn);
    return m;
}

// Every photo upright and in the quarter turns of kTurns.
std::vector<cv::Mat> turnedPhotos()
{
    std::vector<cv::Mat> out;
    for (const char* name : kPhotos) {
        const cv::Mat upright = readPhoto(name);
        EXPECT_FALSE(upright.empty()) << name;
        if (upright.empty())
            continue;
        for (int turn : kTurns) {
            const cv::Mat m = turnedCopy(upright, turn);
            out.push_back(m);
        }
    }
    return out;
}

// The cores of an affinity mask, in order.
std::vector<int> maskCpus(const cpu_set_t& mask)
{
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &mask))
            cpus.push_back(c);
    return cpus;
}

// The mask of the first `count` of them.
cpu_set_t firstCpus(const std::vector<int>& cpus, size_t count)
{
    cpu_set_t some;
    CPU_ZERO(&some);
    for (size_t k = 0; k < count && k < cpus.size(); ++k)
        CPU_SET(cpus[k], &some);
    return some;
}

} // namespace

TEST(SearchAhead, SameBoxesAsTheWalkAloneOnEveryPhotoAndTurn)
{
    int faces = 0;
    for (const char* name : kPhotos) {
        const cv::Mat upright = readPhoto(name);
        ASSERT_FALSE(upright.empty()) << name;
        for (int turn : kTurns) {
            const cv::Mat m = turnedCopy(upright, turn);
            FDSetFirstPassAhead(false);
            const std::vector<Box> alone = detect(m);
            FDSetFirstPassAhead(true);
            const std::vector<Box> ahead = detect(m);
            EXPECT_TRUE(alone == ahead) << name << " turn " << turn << ": " << alone.size() << " vs " << ahead.size();
            faces += int(alone.size());
        }
    }
    // The portraits' faces in every turn at least (and what the detector
    // alone takes for faces elsewhere, which the document's check drops).
    EXPECT_GE(faces, kPortraitFaces);
}

// The boxes and codes the search finds on every photo and turn, as it found
// them before its first passes, turns and pool were made to run in parallel
// the way they do now: the roads above are compared with each other, and
// this with what they gave before, so that a fault common to every road
// (the skips applied to the list, a turn's pass stored from the pool, a
// pool item taken twice) shows too. Photos and turns not listed have no
// box. To be recorded again only when the detector's tables or rules are
// changed on purpose.
TEST(SearchAhead, EveryPhotoAndTurnKeepsItsKnownBoxes)
{
    struct Known
    {
        const char* photo;
        double scale;
        int turn;
        std::vector<Box> boxes;
    };
    const Known known[] = {
        {"astronaut.png", 1.0, -1, {{163, 53, 287, 177, 1}}},
        {"astronaut.png", 1.0, int(cv::ROTATE_90_CLOCKWISE), {{335, 161, 459, 285, 3}}},
        {"astronaut.png", 1.0, int(cv::ROTATE_90_COUNTERCLOCKWISE), {{65, 235, 167, 337, 2}}},
        {"astronaut.png", 0.4, -1, {{66, 21, 114, 69, 1}}},
        {"astronaut.png", 0.4, int(cv::ROTATE_90_CLOCKWISE), {{132, 63, 184, 115, 3}}},
        {"astronaut.png", 0.4, int(cv::ROTATE_90_COUNTERCLOCKWISE), {{15, 83, 75, 143, 2}}},
        {"grace_hopper.jpg", 1.0, -1, {{132, 81, 390, 339, 1}}},
        {"grace_hopper.jpg", 1.0, int(cv::ROTATE_90_CLOCKWISE), {{254, 140, 512, 398, 3}}},
        {"grace_hopper.jpg", 1.0, int(cv::ROTATE_90_COUNTERCLOCKWISE), {{91, 115, 349, 373, 2}}},
        {"grace_hopper.jpg", 0.4, -1, {{45, 23, 169, 147, 1}}},
        {"grace_hopper.jpg", 0.4, int(cv::ROTATE_90_CLOCKWISE), {{92, 44, 216, 168, 3}}},
        {"grace_hopper.jpg", 0.4, int(cv::ROTATE_90_COUNTERCLOCKWISE), {{24, 35, 148, 159, 2}}},
        {"coffee.png", 1.0, int(cv::ROTATE_90_COUNTERCLOCKWISE), {{341, 483, 391, 533, 2}}},
        {"baboon.jpg", 1.0, int(cv::ROTATE_90_CLOCKWISE), {{428, 159, 466, 197, 1}}},
        {"building.jpg", 1.0, -1, {{376, 307, 456, 387, 2}}},
    };
    int boxes = 0;
    for (const char* name : kPhotos) {
        const cv::Mat upright = readPhoto(name);
        ASSERT_FALSE(upright.empty()) << name;
        for (int turn : kTurns) {
            const cv::Mat m = turnedCopy(upright, turn);
            std::vector<Box> expected;
            for (const Known& k : known)
                if (std::string(k.photo) == name && k.scale == kPhotoScale && k.turn == turn)
                    expected = k.boxes;
            const std::vector<Box> found = detect(m);
            std::string seen;
            for (const Box& b : found)
                seen += " [" + std::to_string(b.left) + " " + std::to_string(b.top) + " " + std::to_string(b.right) +
                        " " + std::to_string(b.bottom) + " " + std::to_string(b.code) + "]";
            EXPECT_TRUE(found == expected) << name << " turn " << turn << ": found" << seen << ", "
                                           << expected.size() << " known";
            boxes += int(found.size());
        }
    }
    EXPECT_GT(boxes, 0);
}

// While no face is known, a scale's three turns are walked ahead in one
// batch of the pool (each turn's list made from the one before by its first
// item's skips), and so are the windows carried to a scale: on photos
// without a face every turn of every scale takes its work from such a
// batch, and none finds its list other than the one walked (which would
// walk it again, right but slower). The boxes are the walk alone's (above).
TEST(SearchAhead, TheTurnsOfAScaleAreWalkedTogetherOnPhotosWithoutAFace)
{
    for (const char* name : {"coffee.png", "chelsea.png", "camera.png", "building.jpg"}) {
        const cv::Mat photo = cv::imread(std::string(PX_TEST_DATA_DIR "/") + name, cv::IMREAD_COLOR);
        ASSERT_FALSE(photo.empty()) << name;
        FDSearchTimes times;
        FDSetSearchTimes(&times);
        const std::vector<Box> boxes = detect(photo);
        FDSetSearchTimes(nullptr);
        EXPECT_GT(times.passes, 0) << name;
        EXPECT_EQ(times.turnsAhead, times.passes) << name;
        EXPECT_EQ(times.turnsRedone, 0) << name;
    }
}

TEST(SearchAhead, OneTwoAndAllCoresFindTheSameBoxes)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const std::vector<cv::Mat> photos = turnedPhotos();
    std::vector<std::vector<Box>> wide;
    for (const cv::Mat& m : photos)
        wide.push_back(detect(m));
    // The detector's pool takes the mask's size when a search starts.
    const std::vector<int> cpus = maskCpus(all);
    for (size_t count : {size_t(1), size_t(2)}) {
        if (cpus.size() < count)
            continue;
        const cpu_set_t some = firstCpus(cpus, count);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        for (size_t i = 0; i < photos.size(); ++i)
            EXPECT_TRUE(detect(photos[i]) == wide[i]) << count << " core(s), photo " << i / kTurnCount << " turn " << i % kTurnCount;
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    }
}

TEST(SearchAhead, AKeptEngineFindsWhatANewOneFinds)
{
    const std::vector<cv::Mat> photos = turnedPhotos();
    std::vector<std::vector<Box>> fresh;
    for (const cv::Mat& m : photos)
        fresh.push_back(detect(m));
    // One engine for all of them, forwards and then backwards, so that each
    // search follows pictures of other sizes and other faces.
    AFDEngine* engine = nullptr;
    ASSERT_EQ(AFD_InitialFaceEngine(nullptr, &engine, 2, 32, 32), AFD_OK);
    for (size_t i = 0; i < photos.size(); ++i)
        EXPECT_TRUE(detect(photos[i], engine) == fresh[i]) << "forwards, photo " << i / kTurnCount << " turn " << i % kTurnCount;
    for (size_t i = photos.size(); i-- > 0;)
        EXPECT_TRUE(detect(photos[i], engine) == fresh[i]) << "backwards, photo " << i / kTurnCount << " turn " << i % kTurnCount;
    AFD_UninitialFaceEngine(nullptr, engine);
}

// A kept engine's working sums hold the last photo's rows beyond the new
// one's height; the smallest scales read a little past the last row, so a
// wide photo searched after a tall one must find what a new engine finds.
TEST(SearchAhead, AWidePhotoAfterATallOneFindsWhatANewEngineFinds)
{
    const cv::Mat tall = cv::imread(PX_TEST_DATA_DIR "/portrait_beard.jpg", cv::IMREAD_COLOR);
    ASSERT_FALSE(tall.empty());
    ASSERT_GT(tall.rows, tall.cols);
    for (int turn : {int(cv::ROTATE_90_CLOCKWISE), int(cv::ROTATE_90_COUNTERCLOCKWISE)}) {
        cv::Mat wide;
        cv::rotate(tall, wide, turn);
        const std::vector<Box> fresh = detect(wide);
        AFDEngine* engine = nullptr;
        ASSERT_EQ(AFD_InitialFaceEngine(nullptr, &engine, 2, 32, 32), AFD_OK);
        // A taller, bright picture first: its sums beyond the wide photo's
        // rows are large.
        detect(cv::Mat(1400, 700, CV_8UC3, cv::Scalar(255, 255, 255)), engine);
        EXPECT_TRUE(detect(wide, engine) == fresh) << "turn " << turn;
        AFD_UninitialFaceEngine(nullptr, engine);
    }
}

// The wide first stages against the plain evaluator alone, with the first
// passes ahead and without, on every photo and turn, with a pool of one,
// two and all usable cores (0): the same boxes and orientation codes.
class WideFirstStages : public testing::TestWithParam<size_t>
{
};

TEST_P(WideFirstStages, FindTheSameBoxesAsThePlainEvaluator)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const std::vector<int> cpus = maskCpus(all);
    const size_t count = GetParam() ? GetParam() : cpus.size();
    if (cpus.size() < count)
        GTEST_SKIP() << "fewer usable cores than " << count;
    const std::vector<cv::Mat> photos = turnedPhotos();
    face_SetSparseWide(false);
    std::vector<std::vector<Box>> plain;
    for (const cv::Mat& m : photos)
        plain.push_back(detect(m));
    face_SetSparseWide(true);
    const cpu_set_t some = firstCpus(cpus, count);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    int faces = 0;
    for (bool ahead : {true, false}) {
        FDSetFirstPassAhead(ahead);
        for (size_t i = 0; i < photos.size(); ++i) {
            const std::vector<Box> wide = detect(photos[i]);
            EXPECT_TRUE(wide == plain[i]) << count << " core(s), ahead " << ahead << ", photo " << i / kTurnCount
                                          << " turn " << i % kTurnCount << ": " << wide.size() << " vs " << plain[i].size();
            faces += int(wide.size());
        }
    }
    FDSetFirstPassAhead(true);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_GE(faces, 2 * kPortraitFaces);
}

INSTANTIATE_TEST_SUITE_P(Cores, WideFirstStages, testing::Values(size_t(1), size_t(2), size_t(0)));

// The runs walked ahead cut at many lengths, down to one window each, so
// that nearly every window is a run's first and the items' walks must
// replay the runs' edges right (what a run skipped or evaluated from a
// fresh start where the walk alone did otherwise): the same windows kept by
// every first pass (how many, and their positions summed), the same boxes
// and codes as the walk alone on one core.
TEST(SearchAhead, RunsOfAnyLengthKeepWhatTheWalkAloneKeeps)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    struct Found
    {
        std::vector<Box> boxes;
        int64_t kept, keptSum;
    };
    auto search = [](const cv::Mat& m) {
        FDSearchTimes times;
        FDSetSearchTimes(&times);
        Found f{detect(m), 0, 0};
        FDSetSearchTimes(nullptr);
        f.kept = times.firstKept;
        f.keptSum = times.firstKeptSum;
        return f;
    };
    std::vector<cv::Mat> photos;
    for (const char* name : {"grace_hopper.jpg", "astronaut.png"}) {
        const cv::Mat upright = readPhoto(name);
        ASSERT_FALSE(upright.empty()) << name;
        cv::Mat turned;
        cv::rotate(upright, turned, cv::ROTATE_90_CLOCKWISE);
        photos.push_back(upright);
        photos.push_back(turned);
    }
    const cpu_set_t one = firstCpus(maskCpus(all), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    FDSetFirstPassAhead(false);
    std::vector<Found> alone;
    for (const cv::Mat& m : photos)
        alone.push_back(search(m));
    FDSetFirstPassAhead(true);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    int64_t kept = 0;
    for (int32_t length : {1, 2, 3, 5, 8, 31, 256, 0}) {
        FDSetFirstPassRunLength(length);
        for (size_t i = 0; i < photos.size(); ++i) {
            const Found ahead = search(photos[i]);
            EXPECT_TRUE(ahead.boxes == alone[i].boxes) << "runs of " << length << ", photo " << i;
            EXPECT_EQ(ahead.kept, alone[i].kept) << "runs of " << length << ", photo " << i;
            EXPECT_EQ(ahead.keptSum, alone[i].keptSum) << "runs of " << length << ", photo " << i;
            kept += ahead.kept;
        }
    }
    FDSetFirstPassRunLength(0);
    EXPECT_GT(kept, 0);
    EXPECT_GE(alone[0].boxes.size(), size_t(1));
}

// The selected candidates of a scale verified at once on the pool against
// one after another, on every photo and turn: the same faces with the same
// boxes, labels and scores (the engine's own list) and orientation codes.
TEST(SearchAhead, CandidatesVerifiedOnThePoolGiveTheOneByOneFaces)
{
    struct Found
    {
        std::vector<Box> boxes;
        std::vector<int32_t> labels, scores;
        bool operator==(const Found& o) const { return boxes == o.boxes && labels == o.labels && scores == o.scores; }
    };
    auto search = [](const cv::Mat& m) {
        AFDEngine* engine = nullptr;
        EXPECT_EQ(AFD_InitialFaceEngine(nullptr, &engine, 2, 32, 32), AFD_OK);
        Found f{detect(m, engine), {}, {}};
        const AFDFaceList* list = engine->faces;
        f.labels.assign(list->labels, list->labels + list->count);
        f.scores.assign(list->scores, list->scores + list->count);
        AFD_UninitialFaceEngine(nullptr, engine);
        return f;
    };
    const std::vector<cv::Mat> photos = turnedPhotos();
    int faces = 0;
    for (size_t i = 0; i < photos.size(); ++i) {
        FDSetVerifyOnPool(false);
        const Found alone = search(photos[i]);
        FDSetVerifyOnPool(true);
        const Found pooled = search(photos[i]);
        EXPECT_TRUE(pooled == alone) << "photo " << i / kTurnCount << " turn " << i % kTurnCount << ": " << pooled.boxes.size()
                                     << " vs " << alone.boxes.size();
        faces += int(alone.boxes.size());
    }
    EXPECT_GE(faces, kPortraitFaces);
}

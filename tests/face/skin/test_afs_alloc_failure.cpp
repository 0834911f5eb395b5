// Exhausted memory at every allocation of a reset and of a mask detection
// in turn, through the face image library's allocation gate: the context
// stays consistent (no faces after a failed reset, no mask after a failed
// detection, never a mask that differs from a clean run's) and the next
// call succeeds. The colour runs give rectangle-only faces: with landmarks
// the face mask's seed exclusion goes without its work mask when that
// cannot be made, a different (still complete) mask.
#include "face/matting/ase_recording_fake.h"
#include "face/skin/afs_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>

namespace {

using afstest::cells;
using afstest::Context;
using afstest::Faces;
using afstest::Frame;

std::atomic<int> allocations{0};
std::atomic<int> failAt{-1};

bool countingGate(uint64_t)
{
    return allocations.fetch_add(1) != failAt.load();
}

// Runs f with allocation number k failing; true when f made allocation k
// (so that a larger k is still worth trying).
template <typename F>
bool withFailureAt(int k, F f)
{
    allocations = 0;
    failAt = k;
    FRJMemSetAllocGate(countingGate);
    f();
    FRJMemSetAllocGate(nullptr);
    return allocations.load() > k;
}

class AFSAllocFailure : public testing::Test
{
protected:
    void SetUp() override { asefake::reset(); }
    void TearDown() override { FRJMemSetAllocGate(nullptr); }
};

TEST_F(AFSAllocFailure, InitFailsCleanly)
{
    AFSContext* c = reinterpret_cast<AFSContext*>(1);
    ASSERT_TRUE(withFailureAt(0, [&] { EXPECT_EQ(AFS_Init(nullptr, 0, &c), -201); }));
    EXPECT_EQ(c, nullptr);
}

TEST_F(AFSAllocFailure, ResetLeavesNoFacesAndARetrySucceeds)
{
    Frame frame(128, 128);
    Faces faces;
    faces.add({0, 0, 40, 40}, 0, 95);
    faces.add({40, 0, 80, 40}, 90, 16);
    faces.add({80, 0, 120, 40}, 180, 0);
    faces.points[1][3] = {5, 6};
    const AFSFaceInfo* info = faces.get();
    int k = 0;
    for (;; ++k) {
        Context ctx(0);
        ASSERT_EQ(ctx.initCode, 0);
        // A mask, to be dropped by the reset whatever happens.
        ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, info), 0);
        std::vector<uint8_t> given(32 * 32, 1);
        FRImg m{};
        m.width = m.height = m.chunky.pitch = 32;
        m.chunky.data = given.data();
        ASSERT_EQ(AFS_SkinMaskSet(ctx.c, &m), 0);
        long rc = 0;
        const bool reached = withFailureAt(k, [&] { rc = AFS_ResetFacesInImage(ctx.c, &frame.img, info); });
        if (!reached) {
            EXPECT_EQ(rc, 0);
            break;
        }
        SCOPED_TRACE(k);
        EXPECT_EQ(rc, -201);
        EXPECT_EQ(ctx->faceCount, 0);
        EXPECT_EQ(ctx->faceRects, nullptr);
        EXPECT_EQ(ctx->faceOrients, nullptr);
        EXPECT_EQ(ctx->facePoints, nullptr);
        EXPECT_EQ(ctx->skinMask.data, nullptr);
        ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, info), 0);
        ASSERT_EQ(ctx->faceCount, 3);
        EXPECT_EQ(ctx->faceOrients[2], 180);
        EXPECT_EQ(ctx->facePoints[1].count, 16);
        EXPECT_EQ(ctx->facePoints[1].points[3].y, 6);
    }
    // Rectangles, orientations, the point-set array and two point arrays.
    EXPECT_EQ(k, 5);
}

struct DetectCase
{
    const char* name;
    uint32_t flags;
    bool fullSet;   // a 95-point set, else rectangle-only faces
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class AFSAllocFailureDetect : public AFSAllocFailure, public testing::WithParamInterface<DetectCase>
{};

TEST_P(AFSAllocFailureDetect, NoMaskAfterAFailureAndARetryGivesTheCleanMask)
{
    const uint32_t flags = GetParam().flags;
    asefake::recorder().paint = [](const FMImg*, const FRFaceInfo*, FMMask* m) {
        for (int y = 0; y < m->height; ++y)
            for (int x = 0; x < m->width; ++x)
                m->data[y * m->pitch + x] = (x > 30 && x < 100 && y > 20 && y < 110) ? 255 : 0;
    };
    Frame frame(256, 256);
    afstest::paintPortrait(&frame.img, afstest::kFaceCx, afstest::kFaceCy, afstest::kFaceAx, afstest::kFaceAy);
    Faces faces;
    if (GetParam().fullSet)
        afstest::addPortraitFace(faces);
    else
        faces.add(afstest::kPortraitFace, 0, 0);
    faces.add({104, 190, 152, 250}, 0, 0);   // the neck as a second face: its own fade and histograms
    const AFSFaceInfo* info = faces.get();

    std::vector<uint8_t> clean;
    {
        Context ctx(flags);
        ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, info), 0);
        const long rc = AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, nullptr);
        ASSERT_EQ(rc, 0);
        clean = cells(ctx->skinMask);
    }
    int k = 0;
    for (;; ++k) {
        Context ctx(flags);
        ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, info), 0);
        long rc = 0;
        FRImg out{};
        const bool reached = withFailureAt(k, [&] { rc = AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, &out); });
        if (!reached)
            break;
        SCOPED_TRACE(k);
        if (rc != 0) {
            EXPECT_EQ(ctx->skinMask.data, nullptr) << "code " << rc;
            EXPECT_EQ(out.chunky.data, nullptr);
            EXPECT_EQ(out.width, 0);
        } else {
            EXPECT_EQ(cells(ctx->skinMask), clean) << "a failure inside was taken for success";
        }
        ASSERT_EQ(AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, &out), 0);
        EXPECT_EQ(cells(ctx->skinMask), clean);
        EXPECT_EQ(out.chunky.data, ctx->skinMask.data);
    }
    EXPECT_GE(k, 4) << "landmarks, mask, histograms and the work of the stages";
}

INSTANTIATE_TEST_SUITE_P(Flags, AFSAllocFailureDetect,
                         testing::Values(DetectCase{"colour", 0, false}, DetectCase{"wholeMask", 0x10, false},
                                         DetectCase{"wholeMaskKeepingHistogram", 0x10010, false},
                                         DetectCase{"matting", 0x100000, true}),
                         [](const testing::TestParamInfo<DetectCase>& i) { return std::string(i.param.name); });

// Without its visit map or its cell stack the fade reports it and
// changes nothing, rather than leave a face unfaded behind a success.
TEST_F(AFSAllocFailure, FadeWithoutWorkMemoryFails)
{
    for (int k : {0, 1}) {
        FRMask m{};
        ASSERT_EQ(FRMaskCreate(nullptr, &m, 64, 48), 0);
        FRMaskSet(&m, 255);
        FRFaceLandmarks none{};
        const AFSChinLine line = AFSChinMouthPoints(none, FRRect{64, 48, 160, 128}, 0);
        long rc = 0;
        ASSERT_TRUE(withFailureAt(k, [&] { rc = AFSFadeBeyondChin(nullptr, &m, line, 256, 192, 4); }));
        EXPECT_EQ(rc, -201) << k;
        const auto v = cells(m);
        EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](uint8_t c) { return c == 255; })) << k;
        FRMaskRelease(nullptr, &m);
    }
}

TEST_F(AFSAllocFailure, SetFailsWithoutAMask)
{
    Context ctx(0);
    Frame frame(256, 256);
    Faces faces;
    faces.add({0, 0, 40, 40}, 0, 0);
    ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, faces.get()), 0);
    std::vector<uint8_t> given(64 * 64, 9);
    FRImg in{};
    in.width = in.height = in.chunky.pitch = 64;
    in.chunky.data = given.data();
    long rc = 0;
    ASSERT_TRUE(withFailureAt(0, [&] { rc = AFS_SkinMaskSet(ctx.c, &in); }));
    EXPECT_EQ(rc, -201);
    EXPECT_EQ(ctx->skinMask.data, nullptr);
    ASSERT_EQ(AFS_SkinMaskSet(ctx.c, &in), 0);
    EXPECT_EQ(ctx->skinMask.data[63 * ctx->skinMask.pitch + 63], 9);
}

} // namespace

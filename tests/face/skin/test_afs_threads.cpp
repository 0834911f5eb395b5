// Two contexts on two threads: each builds its mask while the other does,
// again and again, and every mask equals the one a single thread makes.
// Run under the thread sanitizer (scripts/test-tsan.sh skin-context) it
// also shows that contexts share no unguarded state.
#include "face/skin/afs_test_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using afstest::cells;
using afstest::Context;
using afstest::Faces;
using afstest::Frame;

struct Job
{
    uint32_t flags;
    int cx, cy, ax, ay;
    FRRect face;
};

std::vector<uint8_t> maskOf(AFSContext* c, const FRImg* frame, Faces& faces)
{
    EXPECT_EQ(AFS_ResetFacesInImage(c, frame, faces.get()), 0);
    EXPECT_EQ(AFS_SkinMaskDetect(c, nullptr, nullptr, nullptr), 0);
    return c->skinMask.data ? cells(c->skinMask) : std::vector<uint8_t>{};
}

TEST(AFSThreads, TwoContextsOnTwoThreadsGiveTheSequentialMasks)
{
    const Job jobs[2] = {{0x0, 128, 110, 52, 66, {84, 56, 172, 170}},
                         {0x10, 120, 130, 60, 70, {70, 70, 170, 190}}};
    Frame frames[2] = {Frame(256, 256), Frame(320, 256)};
    Faces faces[2];
    std::vector<uint8_t> expected[2];
    for (int i = 0; i < 2; ++i) {
        afstest::paintPortrait(&frames[i].img, jobs[i].cx, jobs[i].cy, jobs[i].ax, jobs[i].ay);
        faces[i].add(jobs[i].face, 0, 95);
        auto& p = faces[i].points.back();
        p[9] = {jobs[i].cx, jobs[i].face.bottom};
        p[75] = {jobs[i].cx - 22, jobs[i].face.bottom - 30};
        p[81] = {jobs[i].cx + 22, jobs[i].face.bottom - 30};
        Context ctx(jobs[i].flags);
        expected[i] = maskOf(ctx.c, &frames[i].img, faces[i]);
        ASSERT_FALSE(expected[i].empty());
    }
    EXPECT_NE(expected[0], expected[1]);

    constexpr int kRounds = 12;
    int mismatches[2] = {0, 0};
    auto run = [&](int i) {
        Context ctx(jobs[i].flags);
        for (int r = 0; r < kRounds; ++r)
            if (maskOf(ctx.c, &frames[i].img, faces[i]) != expected[i])
                ++mismatches[i];
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
}

} // namespace

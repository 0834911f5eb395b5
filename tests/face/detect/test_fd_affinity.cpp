// The detector's worker pool and the row-band pool take their size from the
// cores the process may use: under a one-core affinity mask both run one
// thread, and the detector finds the same faces with one worker as with
// one per core. Its own process, since the row-band pool is made once, on
// first use.
#include "afd_photo_detect.h"
#include "face/detect/AFDEngine.h"
#include "face/detect/FDThreadPool.h"
#include "imaging/PXParallel.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sched.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<FRRect> detect(const cv::Mat& bgr)
{
    return afdtest::detectRects(bgr);
}

bool same(const std::vector<FRRect>& a, const std::vector<FRRect>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].left != b[i].left || a[i].top != b[i].top || a[i].right != b[i].right || a[i].bottom != b[i].bottom)
            return false;
    return true;
}

// The mask of the first CPU in `all` alone.
cpu_set_t firstCoreOf(const cpu_set_t& all)
{
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    return one;
}

} // namespace

TEST(PoolSizes, OneCoreMaskOneThreadEachAndTheSameFaces)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const int allowed = CPU_COUNT(&all);
    EXPECT_EQ(PXUsableCores(), allowed);
    const cv::Mat portrait = cv::imread(PX_TEST_DATA_DIR "/astronaut.png", cv::IMREAD_COLOR);
    ASSERT_FALSE(portrait.empty());
    const std::vector<FRRect> wide = detect(portrait);
    ASSERT_EQ(wide.size(), 1u);

    // One core: the first CPU of the mask.
    cpu_set_t one = firstCoreOf(all);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(PXUsableCores(), 1);
    EXPECT_EQ(FD_Thread_GetCounts(), 1);
    FDThreadPool* pool = nullptr;
    ASSERT_EQ(FD_Thread_Init(nullptr, &pool), 0);
    EXPECT_EQ(pool->workerCount, 1);
    FD_Thread_UnInit(pool);
    // The row-band pool, made now, is the calling thread alone.
    EXPECT_EQ(PXParallelThreadCount(), 1);
    EXPECT_TRUE(same(detect(portrait), wide));
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(FD_Thread_GetCounts(), std::min(64, allowed));
}

// An engine keeps its pool from one search to the next, and makes it anew
// when the cores the process may use change in between: the same faces each
// time, with as many workers as there are cores at that search.
TEST(PoolSizes, AKeptEngineFollowsTheMaskBetweenSearches)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const int allowed = CPU_COUNT(&all);
    const cv::Mat portrait = cv::imread(PX_TEST_DATA_DIR "/astronaut.png", cv::IMREAD_COLOR);
    ASSERT_FALSE(portrait.empty());
    AFDEngine* engine = nullptr;
    ASSERT_EQ(AFD_InitialFaceEngine(nullptr, &engine, 2, 32, 32), AFD_OK);
    const std::vector<FRRect> wide = afdtest::detectRects(portrait, nullptr, engine);
    ASSERT_EQ(wide.size(), 1u);
    FDThreadPool* const first = engine->state->pool;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->workerCount, std::min(64, allowed));
    EXPECT_TRUE(same(afdtest::detectRects(portrait, nullptr, engine), wide));
    EXPECT_EQ(engine->state->pool, first) << "a second search on the same cores restarted the pool";

    cpu_set_t one = firstCoreOf(all);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_TRUE(same(afdtest::detectRects(portrait, nullptr, engine), wide));
    ASSERT_NE(engine->state->pool, nullptr);
    EXPECT_EQ(engine->state->pool->workerCount, 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_TRUE(same(afdtest::detectRects(portrait, nullptr, engine), wide));
    EXPECT_EQ(engine->state->pool->workerCount, std::min(64, allowed));
    AFD_UninitialFaceEngine(nullptr, engine);
}

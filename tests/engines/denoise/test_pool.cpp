#include "engines/denoise/SLDThread.h"
#include "engines/denoise/SLDThreadHooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <dirent.h>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define PX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PX_THREAD_SANITIZER 1
#endif
#endif

namespace {

int threadCount()
{
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d)
        return -1;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            ++n;
    closedir(d);
    return n;
}

// The count before a pool is made. The thread sanitizer starts a background
// thread of its own when the process creates its first thread; a throwaway
// thread makes sure that has happened, so that the counts before and after
// differ only by the threads the pool leaves behind.
// The thread count once it has come down to `expected` or below, or what it
// still is after two seconds: a joined thread may linger in /proc for a
// moment on a loaded machine, a leaked one stays. (Below: a thread of an
// earlier test of the same process may still have counted in `expected`.)
int settledThreadCount(int expected)
{
    int n = threadCount();
    for (int i = 0; i < 200 && n > expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        n = threadCount();
    }
    return n;
}

int baselineThreadCount()
{
#ifdef PX_THREAD_SANITIZER
    pthread_t t;
    if (pthread_create(&t, nullptr, [](void*) -> void* { return nullptr; }, nullptr) == 0)
        pthread_join(t, nullptr);
#endif
    return threadCount();
}

struct CountItem
{
    std::atomic<int> runs{0};
    int result = 0;
};

int32_t countRun(void* p)
{
    auto* item = static_cast<CountItem*>(p);
    item->runs.fetch_add(1);
    item->result = 7;  // written by the worker, read by the caller afterwards
    return 0;
}

class PoolTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(SLDThread_Init(nullptr, &pool), SLD_OK); }
    void TearDown() override { SLDThread_UnInit(pool); }
    SLDThreadPool* pool = nullptr;
};

TEST_F(PoolTest, HasFourWorkers)
{
    EXPECT_EQ(SLDThread_GetCounts(), 4);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->workerCount, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pool->workers[i].state.load(), SLD_WORKER_IDLE);
}

TEST_F(PoolTest, RunsEveryItemExactlyOnce)
{
    for (int count : {0, 1, 3, 4, 5, 37}) {
        std::vector<CountItem> items(static_cast<size_t>(count));
        std::vector<void*> ptrs;
        for (auto& it : items)
            ptrs.push_back(&it);
        ASSERT_EQ(SLDDoWork_Parallel(pool, countRun, ptrs.empty() ? nullptr : ptrs.data(), count), SLD_OK);
        for (auto& it : items) {
            EXPECT_EQ(it.runs.load(), 1) << "count " << count;
            EXPECT_EQ(it.result, 7);
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(pool->workers[i].state.load(), SLD_WORKER_IDLE);
    }
}

TEST_F(PoolTest, PerItemFunctions)
{
    CountItem a, b;
    void* items[2] = {&a, &b};
    SLDWorkFunc funcs[2] = {countRun, [](void* p) -> int32_t {
                                static_cast<CountItem*>(p)->runs.fetch_add(10);
                                return 0;
                            }};
    ASSERT_EQ(SLDDoWorkEx_Parallel_Common(pool, funcs, items, 2), SLD_OK);
    EXPECT_EQ(a.runs.load(), 1);
    EXPECT_EQ(b.runs.load(), 10);
}

TEST(PoolLifecycle, StopWithoutRunAndNullPool)
{
    SLDThreadPool* pool = nullptr;
    ASSERT_EQ(SLDThread_Init(nullptr, &pool), SLD_OK);
    SLDThread_UnInit(pool);
    SLDThread_UnInit(nullptr);
    EXPECT_EQ(SLDThread_Init(nullptr, nullptr), SLD_ERR_ARG);
    EXPECT_EQ(_TNThreads_Init(nullptr, nullptr), SLD_ERR_FAIL);
}

TEST(PoolLifecycle, ThreadsDoNotAccumulate)
{
    const int before = baselineThreadCount();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 500; ++i) {
        SLDThreadPool* pool = nullptr;
        ASSERT_EQ(SLDThread_Init(nullptr, &pool), SLD_OK);
        if (i % 50 == 0) {
            CountItem item;
            void* p = &item;
            SLDDoWork_Parallel(pool, countRun, &p, 1);
            EXPECT_EQ(item.runs.load(), 1);
        }
        SLDThread_UnInit(pool);
    }
    EXPECT_LE(settledThreadCount(before), before);
}

std::atomic<int> g_createCalls{0};

int failOnThird(pthread_t* t, void* (*f)(void*), void* a)
{
    if (g_createCalls.fetch_add(1) == 2)
        return 11;  // EAGAIN
    return pthread_create(t, nullptr, f, a);
}

TEST(PoolLifecycle, ThreadThatFailsToStartStopsTheOthers)
{
    const int before = baselineThreadCount();
    g_createCalls = 0;
    SLDThreadCreateFn old = SLDThread_SetCreateFunction(failOnThird);
    SLDThreadPool* pool = reinterpret_cast<SLDThreadPool*>(0x1);
    const int32_t rc = SLDThread_Init(nullptr, &pool);
    SLDThread_SetCreateFunction(old);
    EXPECT_EQ(rc, SLD_ERR_FAIL);
    EXPECT_EQ(pool, nullptr);
    EXPECT_EQ(g_createCalls.load(), 3);
    EXPECT_LE(settledThreadCount(before), before);
}

TEST(Event, SignalBeforeWaitReturnsAtOnceAndClears)
{
    SLDMEvent* e = SLDMEventCreate();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(SLDMEventSignal(e), SLD_OK);
    EXPECT_EQ(e->signalled, 1);
    EXPECT_EQ(SLDMEventWait(e, -1), SLD_OK);
    EXPECT_EQ(e->signalled, 0);
    // Any timeout other than -1 does not wait.
    EXPECT_EQ(SLDMEventWait(e, 0), SLD_OK);
    EXPECT_EQ(SLDMEventDestroy(nullptr, e), SLD_OK);
    EXPECT_EQ(SLDMEventSignal(nullptr), SLD_ERR_ARG);
    EXPECT_EQ(SLDMEventWait(nullptr, -1), SLD_ERR_ARG);
    EXPECT_EQ(SLDMEventDestroy(nullptr, nullptr), SLD_ERR_ARG);
}

TEST(Event, WakesAWaitingThread)
{
    SLDMEvent* e = SLDMEventCreate();
    ASSERT_NE(e, nullptr);
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, nullptr, [](void* p) -> void* {
                  SLDMEventWait(static_cast<SLDMEvent*>(p), -1);
                  return nullptr;
              }, e), 0);
    SLDMEventSignal(e);
    pthread_join(t, nullptr);
    SLDMEventDestroy(nullptr, e);
}

TEST(Lock, NullArguments)
{
    EXPECT_EQ(SLDMLock(nullptr), SLD_ERR_FAIL);
    EXPECT_EQ(SLDMUnLock(nullptr), SLD_ERR_FAIL);
    SLDMLockData* l = nullptr;
    ASSERT_EQ(SLDMLockInit(nullptr, &l), SLD_OK);
    EXPECT_EQ(SLDMLock(l), SLD_OK);
    EXPECT_EQ(SLDMUnLock(l), SLD_OK);
    EXPECT_EQ(SLDMLockDestroy(l), SLD_OK);
}

TEST(Memory, AlignAndCopy)
{
    EXPECT_EQ(alignMemLength(9), 12);
    EXPECT_EQ(alignMemLength(12), 12);
    EXPECT_EQ(alignMemLength(0), 0);
    EXPECT_EQ(alignMemLength(1), 4);

    uint8_t a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t b[12] = {};
    imageMemcpy(a, 4, a, 4, 4, 3);  // same address: nothing
    EXPECT_EQ(a[5], 6);
    imageMemcpy(b, 6, a, 4, 3, 2);  // rows of 3 bytes
    const uint8_t want[12] = {1, 2, 3, 0, 0, 0, 5, 6, 7, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(b[i], want[i]) << i;
}

TEST(Integral, UnsignedSignedAndWrap)
{
    // 2 x 3 samples, stride 4.
    const uint8_t u[6] = {1, 2, 3, 4, 5, 6};
    uint16_t s[12];
    uint32_t q[12];
    SLDIntegral(u, 3, 0x10, s, q, 4, 3, 2);
    const uint16_t ws[12] = {0, 0, 0, 0, 0, 1, 3, 6, 0, 5, 12, 21};
    const uint32_t wq[12] = {0, 0, 0, 0, 0, 1, 5, 14, 0, 17, 46, 91};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(s[i], ws[i]) << i;
        EXPECT_EQ(q[i], wq[i]) << i;
    }
    const uint8_t sg[2] = {static_cast<uint8_t>(-3), 5};
    SLDIntegral(sg, 2, 0x110, s, q, 3, 2, 1);
    EXPECT_EQ(static_cast<int16_t>(s[4]), -3);
    EXPECT_EQ(s[5], 2);
    EXPECT_EQ(q[5], 34u);

    // 300 x 255 = 76,500 wraps modulo 65,536 in the sums, not in the squares.
    std::vector<uint8_t> big(300, 255);
    std::vector<uint16_t> bs(2 * 301);
    std::vector<uint32_t> bq(2 * 301);
    SLDIntegral(big.data(), 300, 0x10, bs.data(), bq.data(), 301, 300, 1);
    EXPECT_EQ(bs[301 + 300], 76500 % 65536);
    EXPECT_EQ(bq[301 + 300], 300u * 255 * 255);

    // Other formats write nothing.
    uint16_t untouched[4] = {9, 9, 9, 9};
    SLDIntegral(u, 3, 0x20, untouched, nullptr, 2, 1, 1);
    EXPECT_EQ(untouched[0], 9);
}

} // namespace

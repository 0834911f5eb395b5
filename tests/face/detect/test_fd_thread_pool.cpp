// The worker pool: every item of every batch runs exactly once, pools start
// and stop cleanly many times, and a thread that cannot start fails the
// creation at once. The test's timeout bounds a hang.
#include "face/detect/FDThreadPool.h"
#include "imaging/PXParallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace {

// One unit of work: runs shows how often this item ran, total is shared by the batch and shows how
// many runs it had altogether. Both are atomic because different workers may count at the same
// moment.
struct Item
{
    std::atomic<int> runs{0};
    std::atomic<int>* total;
};

void runItem(void* p)
{
    auto* item = static_cast<Item*>(p);
    // Relaxed order is enough, since these are plain counts that guard no other data and the tests
    // read them only after the batch call has returned.
    item->runs.fetch_add(1, std::memory_order_relaxed);
    item->total->fetch_add(1, std::memory_order_relaxed);
}

void runItemTwice(void* p)
{
    runItem(p);
    runItem(p);
}

} // namespace

TEST(FDThreadPool, TenThousandBatchesRunEveryItemOnce)
{
    FDThreadPool* pool = nullptr;
    ASSERT_EQ(FD_Thread_Init(nullptr, &pool), 0);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(FD_Thread_GetCounts(), std::min(64, PXUsableCores()));
    EXPECT_EQ(pool->workerCount, FD_Thread_GetCounts());
    // The fixed seed gives the same batch sizes on each run, so a failing batch number can be
    // reproduced.
    std::mt19937 rng(104);
    // Sized once and never grown: an Item holds an atomic and cannot be moved, and the addresses
    // taken below must stay valid.
    std::vector<Item> items(64);
    std::vector<void*> pointers(64);
    std::atomic<int> total{0};
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].total = &total;
        pointers[i] = &items[i];
    }
    for (int batch = 0; batch < 10000; ++batch) {
        // The remainder is 0 to 64, so both an empty batch and one using every item can occur.
        const int n = int(rng() % 65);
        for (auto& it : items)
            it.runs.store(0);
        total.store(0);
        FD_Parallel_Work(pool, runItem, pointers.data(), n);
        // The batch has returned: every item ran, and nothing runs late.
        ASSERT_EQ(total.load(), n) << "batch " << batch;
        // Items from n on must stay at 0, which shows that the pool reads no further than the
        // count it was given.
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(items[size_t(i)].runs.load(), i < n ? 1 : 0) << "batch " << batch << " item " << i;
        for (int w = 0; w < 4; ++w)
            ASSERT_EQ(pool->workers[w].state.load(), FD_WORKER_IDLE);
    }
    // One function per item.
    std::vector<FDWorkFunction> table(16);
    // Odd items get the function that counts twice, so a function paired with the wrong item shows
    // up as a wrong count.
    for (size_t i = 0; i < 16; ++i)
        table[i] = i % 2 ? runItemTwice : runItem;
    for (auto& it : items)
        it.runs.store(0);
    FDDoWorkEx_Parallel_Common(pool, table.data(), pointers.data(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(items[size_t(i)].runs.load(), i % 2 ? 2 : 1);
    FD_Thread_UnInit(pool);
    // Null pools and items are ignored.
    FD_Parallel_Work(nullptr, runItem, pointers.data(), 3);
    FD_Thread_UnInit(nullptr);
}

TEST(FDThreadPool, ThousandCreateReleaseCycles)
{
    std::atomic<int> total{0};
    Item item;
    item.total = &total;
    void* p = &item;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        FDThreadPool* pool = nullptr;
        ASSERT_EQ(FD_Thread_Init(nullptr, &pool), 0);
        // Odd cycles run one item, giving 500 runs in 1000 cycles. Even cycles stop a pool that
        // never received work.
        if (cycle % 2)
            FD_Parallel_Work(pool, runItem, &p, 1);
        FD_Thread_UnInit(pool);
    }
    EXPECT_EQ(total.load(), 500);
}

namespace {

std::atomic<int> g_creates{0};
int g_failAt = 0;

int failingCreate(pthread_t* t, const pthread_attr_t* a, void* (*f)(void*), void* arg)
{
    // fetch_add returns the count before this call, so g_failAt is zero-based. With 2, the first
    // two calls start real threads and the third fails, leaving g_creates at 3. The failAt + 1
    // check therefore also proves that no creation is tried after the failure.
    if (g_creates.fetch_add(1) == g_failAt)
        return EAGAIN;
    return pthread_create(t, a, f, arg);
}

} // namespace

TEST(FDThreadPool, ThreadStartFailureReturnsPromptly)
{
    for (int failAt = 0; failAt < 4; ++failAt) {
        g_creates.store(0);
        g_failAt = failAt;
        FDThreadPoolSetCreateFunction(failingCreate);
        // A non-null start value, never dereferenced, so that the null check below proves the
        // failed call cleared the pointer itself.
        FDThreadPool* pool = reinterpret_cast<FDThreadPool*>(&g_failAt);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(FD_Thread_Init(nullptr, &pool), -201);
        const auto took = std::chrono::steady_clock::now() - start;
        // Put back before the checks, because the hook is global and would also act on pools made
        // later in this process.
        FDThreadPoolSetCreateFunction(nullptr);
        EXPECT_EQ(pool, nullptr);
        EXPECT_EQ(g_creates.load(), failAt + 1);
        EXPECT_LT(took, std::chrono::seconds(5));
    }
    // The default creation is back.
    FDThreadPool* pool = nullptr;
    ASSERT_EQ(FD_Thread_Init(nullptr, &pool), 0);
    FD_Thread_UnInit(pool);
}

TEST(FDMPrimitives, EventsLocksThreadsAndSleep)
{
    EXPECT_EQ(FDMEventWait(nullptr, -1), -2);
    EXPECT_EQ(FDMEventSignal(nullptr), -2);
    EXPECT_EQ(FDMEventDestroy(nullptr, nullptr), -2);
    FDMEvent* e = FDMEventCreate();
    ASSERT_NE(e, nullptr);
    // A poll never blocks and clears the flag.
    EXPECT_EQ(FDMEventWait(e, 0), 0);
    EXPECT_EQ(FDMEventSignal(e), 0);
    // The signal came before the wait, so the raised flag is what ends it. A timed-out poll
    // returns 0 as well, hence the look at the flag itself.
    EXPECT_EQ(FDMEventWait(e, 5), 0);
    EXPECT_EQ(e->signalled, 0);
    // Auto-reset: one signal releases one wait.
    std::atomic<int> woke{0};
    std::pair<FDMEvent*, std::atomic<int>*> arg(e, &woke);
    FDMThread* t = FDMThreadCreate(
        [](void* arg) -> void* {
            auto* pair = static_cast<std::pair<FDMEvent*, std::atomic<int>*>*>(arg);
            FDMEventWait(pair->first, -1);
            pair->second->store(1);
            return nullptr;
        },
        &arg);
    ASSERT_NE(t, nullptr);
    FDMSleep(0);
    // The thread may or may not be waiting yet. Either order works, since a signal stays set until
    // a wait takes it.
    EXPECT_EQ(FDMEventSignal(e), 0);
    // This has to wait for the thread to end: woke is read right after, and the thread uses arg
    // and woke from this stack frame.
    EXPECT_EQ(FDMThreadDestory(t), 0);
    EXPECT_EQ(woke.load(), 1);
    EXPECT_EQ(FDMEventDestroy(nullptr, e), 0);
    EXPECT_EQ(FDMThreadCreate(nullptr, nullptr), nullptr);
    EXPECT_EQ(FDMThreadDestory(nullptr), 0);

    FDMMutex* m = nullptr;
    ASSERT_EQ(FDMLockInit(nullptr, &m), 0);
    EXPECT_EQ(FDMLock(m), 0);
    EXPECT_EQ(FDMUnLock(m), 0);
    EXPECT_EQ(FDMLockDestroy(m), 0);
    EXPECT_EQ(FDMLock(nullptr), -1);
    EXPECT_EQ(FDMUnLock(nullptr), -1);
}

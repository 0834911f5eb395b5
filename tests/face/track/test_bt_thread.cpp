// The thread events, thread wrappers and the task pool: the event as a lock
// under contention, its auto-reset rule, the pool's ids, its full ring, waits
// out of completion order, its thread counts, and the waits that can never be
// answered (which must return at once instead of blocking).

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "face/track/BTThread.h"

namespace {

using namespace std::chrono_literals;

struct Counter {
    BTEvent* lock;
    int64_t value;
    int rounds;
};

void* incrementUnderLock(void* arg)
{
    Counter* c = static_cast<Counter*>(arg);
    for (int i = 0; i < c->rounds; ++i) {
        EXPECT_EQ(BTEventWait(c->lock, -1), 0);
        const int64_t v = c->value;  // a plain read-modify-write: only the lock keeps it whole
        c->value = v + 1;
        EXPECT_EQ(BTEventSignal(c->lock), 0);
    }
    return nullptr;
}

TEST(BTEvent, FourThreadsIncrementingUnderTheEventGiveTheExactTotal)
{
    Counter c{BTEventCreate(nullptr), 0, 100000};
    ASSERT_NE(c.lock, nullptr);
    ASSERT_EQ(BTEventSignal(c.lock), 0);  // open the lock
    pthread_t* threads[4];
    for (auto& t : threads) {
        t = BTThreadCreate(incrementUnderLock, &c);
        ASSERT_NE(t, nullptr);
    }
    for (auto& t : threads)
        EXPECT_EQ(BTThreadDestory(t), 0);
    EXPECT_EQ(c.value, 400000);
    EXPECT_EQ(BTEventWait(c.lock, -1), 0);  // the owner takes it once more
    EXPECT_EQ(BTEventDestroy(c.lock), 0);
}

struct WaitProbe {
    BTEvent* event;
    std::atomic<int> passed{0};
};

void* waitOnce(void* arg)
{
    WaitProbe* p = static_cast<WaitProbe*>(arg);
    BTEventWait(p->event, -1);
    p->passed++;
    return nullptr;
}

TEST(BTEvent, TwoSignalsWithoutWaiterLetOnlyOneOfTwoWaitsThrough)
{
    WaitProbe p;
    p.event = BTEventCreate(nullptr);
    ASSERT_NE(p.event, nullptr);
    EXPECT_EQ(BTEventSignal(p.event), 0);
    EXPECT_EQ(BTEventSignal(p.event), 0);
    pthread_t* a = BTThreadCreate(waitOnce, &p);
    pthread_t* b = BTThreadCreate(waitOnce, &p);
    ASSERT_TRUE(a && b);
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (p.passed.load() < 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(p.passed.load(), 1) << "one signal opened the event for one waiter only";
    EXPECT_EQ(BTEventSignal(p.event), 0);  // the second waiter goes through now
    BTThreadDestory(a);
    BTThreadDestory(b);
    EXPECT_EQ(p.passed.load(), 2);
    EXPECT_EQ(BTEventDestroy(p.event), 0);
}

TEST(BTEvent, NonBlockingWaitClearsTheFlag)
{
    WaitProbe p;
    p.event = BTEventCreate(nullptr);
    ASSERT_NE(p.event, nullptr);
    EXPECT_EQ(BTEventWait(p.event, 0), 0);  // not signalled: returns at once
    EXPECT_EQ(BTEventSignal(p.event), 0);
    EXPECT_EQ(BTEventWait(p.event, 0), 0);  // signalled: cleared
    pthread_t* t = BTThreadCreate(waitOnce, &p);
    ASSERT_NE(t, nullptr);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(p.passed.load(), 0) << "the flag was cleared, the blocking wait must block";
    EXPECT_EQ(BTEventSignal(p.event), 0);
    BTThreadDestory(t);
    EXPECT_EQ(p.passed.load(), 1);
    EXPECT_EQ(BTEventDestroy(p.event), 0);
}

TEST(BTEvent, NullHandlesAndThreadWrappers)
{
    EXPECT_EQ(BTEventDestroy(nullptr), 2);
    EXPECT_EQ(BTEventWait(nullptr, -1), 2);
    EXPECT_EQ(BTEventSignal(nullptr), 2);
    EXPECT_EQ(BTThreadCreate(nullptr, nullptr), nullptr);
    EXPECT_EQ(BTThreadDestory(nullptr), 0);
    EXPECT_EQ(BTThreadExit(nullptr), 0);
    std::atomic<int> ran{0};
    pthread_t* t = BTThreadCreate([](void* a) -> void* { static_cast<std::atomic<int>*>(a)->store(7); return nullptr; }, &ran);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(BTThreadExit(t), 0);  // joins
    EXPECT_EQ(ran.load(), 7);
}

// A task that blocks until released, recording that it ran.
struct Gate {
    BTEvent* open;
    std::atomic<int> started{0};
    std::atomic<int> done{0};
};

void gatedTask(void* arg)
{
    Gate* g = static_cast<Gate*>(arg);
    g->started++;
    BTEventWait(g->open, -1);
    BTEventSignal(g->open);  // let the next one through as well
    g->done++;
}

void countTask(void* arg)
{
    static_cast<std::atomic<int>*>(arg)->fetch_add(1);
}

bool waitFor(const std::atomic<int>& v, int atLeast)
{
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (v.load() < atLeast) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(BTThreadPool, ThreadCountsFollowTheRule)
{
    for (uint32_t asked : {0u, 7u, 4u, 0xFFFFFFFFu, 1u, 2u, 3u}) {
        BTThreadPool* pool = BTThreadPoollInit(nullptr, asked);
        ASSERT_NE(pool, nullptr);
        const uint32_t expected = (asked >= 1 && asked <= 3) ? asked : 4;
        EXPECT_EQ(BTThreadPoolCores(pool), expected) << asked;
        // All threads really run: that many gated tasks start side by side.
        Gate g;
        g.open = BTEventCreate(nullptr);
        std::vector<int> ids;
        for (uint32_t i = 0; i < expected; ++i)
            ids.push_back(BTAddTaskInPool(pool, gatedTask, &g));
        EXPECT_TRUE(waitFor(g.started, int(expected))) << asked;
        BTEventSignal(g.open);
        for (int id : ids)
            EXPECT_EQ(BTWaitTask(pool, id), 0);
        EXPECT_EQ(BTThreadPoolUninit(pool), 0);
        BTEventDestroy(g.open);
    }
}

struct Steps {
    BTEvent* step;  // each signal lets one task finish
    std::atomic<int> done{0};
};

void stepTask(void* arg)
{
    Steps* s = static_cast<Steps*>(arg);
    BTEventWait(s->step, -1);
    s->done++;
}

uint32_t pendingCount(BTThreadPool* pool)
{
    pthread_mutex_lock(&pool->taskLock);
    const uint32_t n = pool->taskCount;
    pthread_mutex_unlock(&pool->taskLock);
    return n;
}

TEST(BTThreadPool, IdsCountUpAndTheThirtyThirdPendingTaskIsRefused)
{
    BTThreadPool* pool = BTThreadPoollInit(nullptr, 1);
    ASSERT_NE(pool, nullptr);
    Steps s;
    s.step = BTEventCreate(nullptr);
    // The one thread is held by the first task; 32 more fill the ring.
    EXPECT_EQ(BTAddTaskInPool(pool, stepTask, &s), 0);
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (pendingCount(pool) != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    for (int i = 1; i <= 32; ++i)
        EXPECT_EQ(BTAddTaskInPool(pool, stepTask, &s), i);
    EXPECT_EQ(BTAddTaskInPool(pool, stepTask, &s), BT_POOL_ERR_FULL);
    EXPECT_EQ(BTAddTaskInPool(nullptr, stepTask, &s), BT_POOL_ERR_NULL);
    // Task 0 finishes; the thread takes task 1 off the ring: room again.
    BTEventSignal(s.step);
    EXPECT_EQ(BTWaitTask(pool, 0), 0);
    while (pendingCount(pool) != 31 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(pendingCount(pool), 31u);
    // The refused task used no id.
    EXPECT_EQ(BTAddTaskInPool(pool, stepTask, &s), 33);
    for (int i = 1; i <= 33; ++i) {
        BTEventSignal(s.step);
        EXPECT_EQ(BTWaitTask(pool, i), 0) << i;
    }
    EXPECT_EQ(s.done.load(), 34);
    EXPECT_EQ(BTThreadPoolUninit(pool), 0);
    BTEventDestroy(s.step);
}

TEST(BTThreadPool, WaitsInTheOppositeOrderOfCompletionReturnAndKeepTheOthers)
{
    BTThreadPool* pool = BTThreadPoollInit(nullptr, 1);
    ASSERT_NE(pool, nullptr);
    std::atomic<int> counted{0};
    int ids[5];
    for (int& id : ids)
        id = BTAddTaskInPool(pool, countTask, &counted);
    ASSERT_TRUE(waitFor(counted, 5));
    // One thread finishes them in order 0..4; wait 3, then 1, then the rest.
    EXPECT_EQ(BTWaitTask(pool, ids[3]), 0);
    EXPECT_EQ(BTWaitTask(pool, ids[1]), 0);
    // The ids left keep their cyclic order in the finished ring.
    ASSERT_EQ(pool->finishedCount, 3u);
    uint32_t left[3];
    for (uint32_t k = 0; k < 3; ++k)
        left[k] = pool->finished[(pool->finishedHead + k) % BT_POOL_RING].id;
    uint32_t start = 0;
    while (left[start] != uint32_t(ids[0]))
        ++start;
    EXPECT_EQ(left[(start + 1) % 3], uint32_t(ids[2]));
    EXPECT_EQ(left[(start + 2) % 3], uint32_t(ids[4]));
    EXPECT_EQ(BTWaitTask(pool, ids[4]), 0);
    EXPECT_EQ(BTWaitTask(pool, ids[0]), 0);
    EXPECT_EQ(BTWaitTask(pool, ids[2]), 0);
    EXPECT_EQ(BTThreadPoolUninit(pool), 0);
}

TEST(BTThreadPool, AWaitBeforeTheTaskFinishesBlocksUntilItDoes)
{
    BTThreadPool* pool = BTThreadPoollInit(nullptr, 2);
    ASSERT_NE(pool, nullptr);
    Gate g;
    g.open = BTEventCreate(nullptr);
    const int id = BTAddTaskInPool(pool, gatedTask, &g);
    ASSERT_TRUE(waitFor(g.started, 1));
    std::atomic<int> returned{0};
    std::thread waiter([&] {
        EXPECT_EQ(BTWaitTask(pool, id), 0);
        returned = 1;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(returned.load(), 0);
    BTEventSignal(g.open);
    waiter.join();
    EXPECT_EQ(g.done.load(), 1);
    EXPECT_EQ(BTThreadPoolUninit(pool), 0);
    BTEventDestroy(g.open);
}

TEST(BTThreadPool, WaitsThatCanNeverBeAnsweredReturnAnError)
{
    BTThreadPool* pool = BTThreadPoollInit(nullptr, 1);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(BTWaitTask(nullptr, 0), BT_POOL_ERR_NULL);
    // Never handed out.
    EXPECT_EQ(BTWaitTask(pool, 0), BT_POOL_ERR_UNKNOWN_ID);
    EXPECT_EQ(BTWaitTask(pool, 12345), BT_POOL_ERR_UNKNOWN_ID);
    EXPECT_EQ(BTWaitTask(pool, -3), BT_POOL_ERR_UNKNOWN_ID);
    // Already waited for.
    std::atomic<int> counted{0};
    const int id = BTAddTaskInPool(pool, countTask, &counted);
    EXPECT_EQ(BTWaitTask(pool, id), 0);
    EXPECT_EQ(BTWaitTask(pool, id), BT_POOL_ERR_UNKNOWN_ID);
    // Dropped from a full finished ring: 33 tasks finish without a wait.
    int ids[33];
    for (int i = 0; i < 33; ++i) {
        ids[i] = BTAddTaskInPool(pool, countTask, &counted);
        ASSERT_TRUE(waitFor(counted, 2 + i));
    }
    // Wait for the finishing to be recorded: the ring holds 32.
    const auto until = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        pthread_mutex_lock(&pool->finishedLock);
        const uint32_t n = pool->finishedCount;
        pthread_mutex_unlock(&pool->finishedLock);
        pthread_mutex_lock(&pool->taskLock);
        const bool idle = pool->running[0] == -1;
        pthread_mutex_unlock(&pool->taskLock);
        if ((n == 32 && idle) || std::chrono::steady_clock::now() > until)
            break;
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(BTWaitTask(pool, ids[32]), BT_POOL_ERR_UNKNOWN_ID) << "the id was lost with \"Task lost\"";
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(BTWaitTask(pool, ids[i]), 0) << i;
    EXPECT_EQ(BTThreadPoolUninit(pool), 0);
}

TEST(BTThreadPool, StoppingLeavesPendingTasksUnrunAndAnswersTheirWaiters)
{
    BTThreadPool* pool = BTThreadPoollInit(nullptr, 1);
    ASSERT_NE(pool, nullptr);
    Gate g;
    g.open = BTEventCreate(nullptr);
    std::atomic<int> counted{0};
    const int running = BTAddTaskInPool(pool, gatedTask, &g);
    ASSERT_TRUE(waitFor(g.started, 1));
    const int pending = BTAddTaskInPool(pool, countTask, &counted);
    std::atomic<int> waitResult{1};
    std::thread waiter([&] { waitResult = BTWaitTask(pool, pending); });
    std::this_thread::sleep_for(50ms);
    // A second stop while the first is under way is refused.
    std::atomic<int> uninit{1};
    std::thread stopper([&] { uninit = BTThreadPoolUninit(pool); });
    const auto until = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        pthread_mutex_lock(&pool->taskLock);
        const bool stopping = pool->stop != 0;
        pthread_mutex_unlock(&pool->taskLock);
        if (stopping || std::chrono::steady_clock::now() > until)
            break;
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(BTThreadPoolUninit(pool), BT_POOL_ERR_STOPPING);
    BTEventSignal(g.open);  // the running task finishes, the pending one never runs
    waiter.join();
    stopper.join();
    EXPECT_EQ(waitResult.load(), BT_POOL_ERR_UNKNOWN_ID);
    EXPECT_EQ(uninit.load(), 0);
    EXPECT_EQ(g.done.load(), 1);
    EXPECT_EQ(counted.load(), 0);
    (void)running;
    EXPECT_EQ(BTThreadPoolUninit(nullptr), BT_POOL_ERR_NULL);
    BTEventDestroy(g.open);
}

TEST(BTThreadPool, IdsRestartAtZeroAfterTheLargest)
{
    BTThreadPool* pool = BTThreadPoollInit(nullptr, 2);
    ASSERT_NE(pool, nullptr);
    pthread_mutex_lock(&pool->taskLock);
    pool->nextId = 0x7FFFFFFEu;  // as after 2^31 - 2 earlier tasks
    pthread_mutex_unlock(&pool->taskLock);
    std::atomic<int> counted{0};
    const int last = BTAddTaskInPool(pool, countTask, &counted);
    const int first = BTAddTaskInPool(pool, countTask, &counted);
    EXPECT_EQ(last, 0x7FFFFFFE);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(BTWaitTask(pool, last), 0);
    EXPECT_EQ(BTWaitTask(pool, first), 0);
    EXPECT_EQ(BTThreadPoolUninit(pool), 0);
}

TEST(BTThreadPool, ManyProducersAndTwoThreadsRunEveryTaskOnce)
{
    BTThreadPool* pool = BTThreadPoollInit(nullptr, 2);
    ASSERT_NE(pool, nullptr);
    std::atomic<int> counted{0};
    // Each producer waits for its own tasks (one waiter per task), as the
    // tracker does from its calling thread.
    auto produce = [&] {
        for (int i = 0; i < 500; ++i) {
            int id;
            while ((id = BTAddTaskInPool(pool, countTask, &counted)) == BT_POOL_ERR_FULL)
                std::this_thread::yield();
            EXPECT_GE(id, 0);
            EXPECT_EQ(BTWaitTask(pool, id), 0);
        }
    };
    std::thread a(produce), b(produce), c(produce);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counted.load(), 1500);
    EXPECT_EQ(BTThreadPoolUninit(pool), 0);
}

int threadsOfThisProcess()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

// In a child process under a user of its own whose process limit leaves
// room for exactly one more thread: a pool of 3 gets its first thread and
// not its second. Returns the child's verdict (0 when all held).
int runPoolStartFailureInChild()
{
    const pid_t pid = fork();
    if (pid < 0)
        return 100;
    if (pid == 0) {
        alarm(20);  // the child ends even if something hangs
        if (setgid(54321) != 0 || setuid(54321) != 0)
            _exit(101);
        // A first thread started and joined lets a sanitizer's runtime start
        // its own helper threads before the count is taken.
        BTThreadDestory(BTThreadCreate([](void*) -> void* { return nullptr; }, nullptr));
        const int base = threadsOfThisProcess();
        rlimit lim{rlim_t(base + 1), rlim_t(base + 1)};
        if (base < 1 || setrlimit(RLIMIT_NPROC, &lim) != 0)
            _exit(102);
        // The limit holds: one thread starts, a second does not.
        pthread_t* probe = BTThreadCreate([](void*) -> void* { sleep(1); return nullptr; }, nullptr);
        if (!probe)
            _exit(103);
        pthread_t* second = BTThreadCreate([](void*) -> void* { return nullptr; }, nullptr);
        if (second)
            _exit(104);
        BTThreadDestory(probe);
        if (BTThreadPoollInit(nullptr, 3) != nullptr)
            _exit(105);
        // The thread that did start was stopped and joined: none is left,
        // and there is room for a pool of one again.
        if (threadsOfThisProcess() != base)
            _exit(106);
        BTThreadPool* one = BTThreadPoollInit(nullptr, 1);
        if (!one)
            _exit(107);
        BTThreadPoolUninit(one);
        _exit(0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return 108;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

TEST(BTThreadPool, APoolWhoseLaterThreadCannotStartStopsTheOthersAndFreesItself)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs to change user to set a process limit of its own";
    const int verdict = runPoolStartFailureInChild();
    EXPECT_EQ(verdict, 0) << "101-102 set-up, 103-104 the limit did not hold, 105 a pool was returned, "
                             "106 a started thread was left running, 107 no room after the failure";
}

}  // namespace

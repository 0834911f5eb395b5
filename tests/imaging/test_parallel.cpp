/*
 * Checks how PXParallelRows and PXParallelBands split rows into half-open bands and run them on a
 * pool of threads. A PXScopedThreadCount sets the limit for the thread that creates it, for as
 * long as it lives, so the tests open one before the runs they judge. Band callbacks may run at
 * the same time, so they record into atomics, a locked set or a slot of their own. The tests read
 * these after the run has returned, which relies on the run waiting for its bands.
 */
#include "imaging/PXParallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Waits until `count` reaches `target` or a long while has passed (a stuck
// pool fails the test instead of hanging it).
bool waitFor(const std::atomic<int>& count, int target)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (count.load() < target) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(ParallelRows, BandsCoverEveryRowOnceInOrderOfTheirIndex)
{
    struct Case { int height; int threads; };
    const Case cases[] = {{0, 4}, {1, 1}, {1, 8}, {3, 4}, {7, 7}, {8, 3}, {97, 2}, {1000, 16}, {4000, 1}};
    for (const Case& c : cases) {
        PXScopedThreadCount threads(c.threads);
        const int bands = PXParallelBandCount(c.height);
        if (c.height == 0) {
            EXPECT_EQ(bands, 0);
        } else {
            EXPECT_GE(bands, 1);
            EXPECT_LE(bands, c.height);
            // More than one band needs both a second thread and a second row: 3 rows with 4
            // threads must split, 1 row with 8 threads must not.
            EXPECT_EQ(bands > 1, c.threads > 1 && c.height > 1) << c.height << " rows, " << c.threads << " threads";
        }
        std::vector<std::atomic<int>> hits(std::size_t(c.height) + 1);
        PXParallelRows(c.height, [&](int y0, int y1) {
            // A failed ASSERT returns from this callback alone, before a bad range could index
            // outside hits.
            ASSERT_LE(0, y0);
            ASSERT_LT(y0, y1);
            ASSERT_LE(y1, c.height);
            for (int y = y0; y < y1; ++y)
                ++hits[std::size_t(y)];
        });
        for (int y = 0; y < c.height; ++y)
            EXPECT_EQ(hits[std::size_t(y)].load(), 1) << "row " << y << " of " << c.height;

        // Explicit bands: band i is [h i / n, h (i + 1) / n), empty ones included.
        const int n = c.threads + 2;
        // The -1 pair marks a band that was never called, so with height 0 each band must still
        // report {0, 0}. Height 3 with n = 6 gives [0,0), [0,1), [1,1), [1,2), [2,2), [2,3). Each
        // band writes its own element, so no lock is needed.
        std::vector<std::pair<int, int>> seen(std::size_t(n), {-1, -1});
        PXParallelBands(c.height, n, [&](int band, int y0, int y1) { seen[std::size_t(band)] = {y0, y1}; });
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(seen[std::size_t(i)].first, int(static_cast<long long>(c.height) * i / n));
            EXPECT_EQ(seen[std::size_t(i)].second, int(static_cast<long long>(c.height) * (i + 1) / n));
        }
    }
}

TEST(ParallelRows, WorkIsSharedOnlyWhenMoreThanOneThreadIsAllowed)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one hardware thread: the pool has no worker";
    const std::thread::id caller = std::this_thread::get_id();
    {
        // Every band waits until a second thread has entered one: only a
        // pool that really runs bands at the same time gets through.
        PXScopedThreadCount threads(4);
        std::atomic<int> entered{0};
        std::mutex lock;
        std::set<std::thread::id> ids;
        std::atomic<bool> metAnother{true};
        PXParallelBands(64, 4, [&](int, int, int) {
            {
                std::lock_guard<std::mutex> locker(lock);
                ids.insert(std::this_thread::get_id());
            }
            // Counted before the wait and never lowered, so the second arrival releases the first
            // and later bands pass at once. With a single thread the first band would time out and
            // clear metAnother.
            ++entered;
            if (!waitFor(entered, 2))
                metAnother = false;
        });
        EXPECT_TRUE(metAnother);
        EXPECT_GE(ids.size(), 2u);
        EXPECT_LE(ids.size(), 4u);
    }
    {
        PXScopedThreadCount threads(1);
        EXPECT_EQ(PXParallelThreadCount(), 1);
        std::atomic<int> elsewhere{0};
        PXParallelBands(64, 8, [&](int, int, int) {
            if (std::this_thread::get_id() != caller)
                ++elsewhere;
        });
        EXPECT_EQ(elsewhere.load(), 0);
    }
}

TEST(ParallelRows, NestedRunsStayOnTheBandsThread)
{
    PXScopedThreadCount threads(4);
    std::atomic<int> nestedBands{0}, nestedRows{0}, wrongThread{0}, wrongCount{0};
    PXParallelRows(40, [&](int y0, int y1) {
        // Inside a band the limit reads as 1, so even 100 rows would make a single band. The
        // counters carry the outcome out of the callbacks to the checks after the run.
        if (PXParallelThreadCount() != 1 || PXParallelBandCount(100) != 1)
            ++wrongCount;
        const std::thread::id self = std::this_thread::get_id();
        for (int y = y0; y < y1; ++y) {
            PXParallelRows(10, [&](int a, int b) {
                ++nestedBands;
                nestedRows += b - a;
                if (std::this_thread::get_id() != self)
                    ++wrongThread;
            });
        }
    });
    // Each of the 40 outer rows starts one nested run, which makes one band of 10 rows: 40 bands
    // and 400 rows in total.
    EXPECT_EQ(nestedBands.load(), 40);
    EXPECT_EQ(nestedRows.load(), 400);
    EXPECT_EQ(wrongThread.load(), 0);
    EXPECT_EQ(wrongCount.load(), 0);
    EXPECT_EQ(PXParallelThreadCount(), 4);   // back outside any band
}

TEST(ParallelRows, AnExceptionReachesTheCallerAfterEveryBandAndThePoolGoesOn)
{
    // One thread and four, so that the error path is checked both with and without sharing the
    // work.
    for (int threads : {1, 4}) {
        PXScopedThreadCount count(threads);
        std::atomic<int> ran{0};
        EXPECT_THROW(PXParallelBands(100, 10, [&](int band, int, int) {
            ++ran;
            if (band == 3 || band == 7)
                throw std::runtime_error("band failed");
        }), std::runtime_error) << threads << " threads";
        // Bands 3 and 7 both throw, yet the other eight still run and the caller catches a single
        // exception.
        EXPECT_EQ(ran.load(), 10);

        // Not even a throw of something else than an exception stops a worker.
        EXPECT_ANY_THROW(PXParallelBands(50, 5, [](int band, int, int) {
            if (band == 1)
                throw 42;
        }));

        // An ordinary run after both failures shows that no rows are lost afterwards.
        std::atomic<int> rows{0};
        PXParallelRows(1000, [&](int y0, int y1) { rows += y1 - y0; });
        EXPECT_EQ(rows.load(), 1000);
    }
}

TEST(ParallelRows, ThreadSettingIsScopedPerThreadAndCallersMayRunTogether)
{
    const int pool = PXParallelThreadCount();
    EXPECT_GE(pool, 1);
    {
        PXScopedThreadCount outer(3);
        EXPECT_EQ(PXParallelThreadCount(), 3);
        {
            PXScopedThreadCount inner(0);   // at least one
            EXPECT_EQ(PXParallelThreadCount(), 1);
        }
        EXPECT_EQ(PXParallelThreadCount(), 3);
        int other = 0;
        // A new thread has no scope of its own, so it sees the default and not the 3 set here. The
        // join comes before other is read, so a plain int will do.
        std::thread([&] { other = PXParallelThreadCount(); }).join();
        EXPECT_EQ(other, pool);
    }
    EXPECT_EQ(PXParallelThreadCount(), pool);

    // Several threads start runs at once; each gets all of its own rows.
    std::atomic<int> faults{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop changes it while the threads run.
        callers.emplace_back([&, t] {
            PXScopedThreadCount count(2 + t);
            for (int run = 0; run < 200; ++run) {
                // Heights stay within 1 to 300 and vary between callers: run 50 with t 2 gives 1 +
                // 352 % 300 = 53.
                const int height = 1 + (run * 7 + t) % 300;
                std::vector<std::atomic<int>> hits(static_cast<std::size_t>(height));
                PXParallelRows(height, [&](int y0, int y1) {
                    for (int y = y0; y < y1; ++y)
                        ++hits[std::size_t(y)];
                });
                for (auto& h : hits)
                    if (h.load() != 1)
                        ++faults;
            }
        });
    }
    for (std::thread& c : callers)
        c.join();
    EXPECT_EQ(faults.load(), 0);
}

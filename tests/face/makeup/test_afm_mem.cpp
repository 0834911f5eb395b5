// The makeup engine's row copy, memory wrappers and sequential work layer.

#include "face/makeup/AFMMem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

TEST(AfmJImgMemCpy, CopiesEachRowByItsOwnPitchesAndNothingElse)
{
    // Row counts around the groups of four, positive and negative pitches.
    for (uint64_t rows : {1u, 3u, 4u, 5u, 8u, 9u}) {
        // At most nine rows are written, so pitch 11 ends at byte 8 * 11 + 5 = 93 and pitch -13 at
        // 104 + 5 = 109, both inside the 130 bytes.
        for (int64_t dstPitch : {11, -13}) {
            std::vector<uint8_t> src(7 * 10), dst(13 * 10, 0xEE);
            // The source holds 1 to 70, so no copied byte can be mistaken for the 0xEE background.
            std::iota(src.begin(), src.end(), uint8_t{1});
            // With a negative pitch the first row lies highest and the last at offset 0; nine rows
            // start at 8 * 13 = 104.
            uint8_t* d0 = dstPitch > 0 ? dst.data() : dst.data() + (rows - 1) * 13;
            afmJImgMemCpy(d0, dstPitch, src.data(), 7, 5, rows);
            std::vector<uint8_t> want(dst.size(), 0xEE);
            for (uint64_t r = 0; r < rows; ++r)
                std::memcpy(&want[(d0 - dst.data()) + static_cast<int64_t>(r) * dstPitch], &src[r * 7], 5);
            // Comparing the whole buffer also catches writes into the gaps between rows.
            EXPECT_EQ(dst, want) << rows << " rows, pitch " << dstPitch;
        }
    }
}

TEST(AfmJImgMemCpy, GoesRowAfterRowAndSkipsSameAddressOrNoRows)
{
    // Destination one row below the source: copying in row order carries
    // the first row down through all five.
    std::vector<uint8_t> buf(6 * 4);
    std::iota(buf.begin(), buf.end(), uint8_t{0});
    // Loading several rows before storing them would put 4 to 7 in row 2 instead of 0 to 3.
    afmJImgMemCpy(buf.data() + 4, 4, buf.data(), 4, 4, 5);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(buf[r * 4 + c], c) << r;

    std::vector<uint8_t> a(16, 1), b(16, 2);
    afmJImgMemCpy(b.data(), 4, a.data(), 4, 4, 0);
    EXPECT_EQ(b, std::vector<uint8_t>(16, 2));
    afmJImgMemCpy(a.data(), 8, a.data(), 4, 4, 2);
    EXPECT_EQ(a, std::vector<uint8_t>(16, 1));
}

TEST(AfmMemory, WrappersAllocateFillCopyAndRelease)
{
    int context = 0;
    auto* p = static_cast<uint8_t*>(MMemAlloc(&context, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MMemSet(p, 0xAB, 64), p);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(p[i], 0xAB);
    auto* q = static_cast<uint8_t*>(MMemAlloc(nullptr, 64));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(MMemCpy(q, p, 64), q);
    EXPECT_EQ(std::memcmp(p, q, 64), 0);
    EXPECT_EQ(MMemSet(nullptr, 0, 0), nullptr);
    EXPECT_EQ(MMemCpy(q, nullptr, 0), q);
    // A zero size still yields a pointer, which has to go back through MMemFree.
    void* empty = MMemAlloc(nullptr, 0);
    EXPECT_NE(empty, nullptr);
    MMemFree(nullptr, empty);
    MMemFree(&context, p);
    MMemFree(nullptr, q);
    MMemFree(nullptr, nullptr);
    // A size no allocator can give is refused rather than crashing.
    EXPECT_EQ(MMemAlloc(nullptr, ~uint64_t{0}), nullptr);
}

namespace {

struct Item
{
    // Shared by the items without a lock, which relies on their running on one thread.
    std::vector<int>* log;
    int id;
    int result;
};

// Logs the id on entry and its negative on exit, so overlapping items would show as 1, 2, -1, -2.
void work(void* p)
{
    auto* item = static_cast<Item*>(p);
    // The other item has either finished or not started.
    item->log->push_back(item->id);
    item->result = item->id * 10;
    item->log->push_back(-item->id);
}

} // namespace

TEST(AfmThread, RunsTheItemsInOrderOnTheCallingThread)
{
    // Starts non-null so that the check below proves Init itself clears the slot.
    void* slot = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(afmThread_Init(nullptr, &slot), 0);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(afmThread_Init(nullptr, nullptr), 0);
    EXPECT_EQ(afmThread_GetCounts(), 2);
    std::vector<int> log;
    Item a{&log, 1, 0}, b{&log, 2, 0};
    void* items[] = {&a, &b};
    // The array must hold as many entries as the count passed, here two.
    afmDoWork_Parallel(slot, work, items, afmThread_GetCounts());
    EXPECT_EQ(log, (std::vector<int>{1, -1, 2, -2}));
    EXPECT_EQ(a.result, 10);
    EXPECT_EQ(b.result, 20);
    log.clear();
    // A zero or negative count, a null function and a null array must each return without calling
    // work.
    afmDoWork_Parallel(slot, work, items, 0);
    afmDoWork_Parallel(slot, work, items, -3);
    afmDoWork_Parallel(slot, nullptr, items, 2);
    afmDoWork_Parallel(slot, work, nullptr, 2);
    EXPECT_TRUE(log.empty());
    afmThread_UnInit(slot);
}

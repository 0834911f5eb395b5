// The detector's memory: the aligned allocator, the arena, block storages
// and sequences against std::vector, and the partition against a plain
// union-find over the predicate's graph.
#include "face/detect/AFDMem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Seven 32-bit values make 28 bytes, the element size the detections test passes to
// face_CreateSeq. A push copies that many bytes from the record, so the two must change together.
struct Box
{
    int32_t v[7];
};

// Follows the storage's null-ended list from its first block, so blocks lying beyond the current
// one are counted too. That is what lets the tests see whether a cleared storage kept its blocks.
int storageBlocks(const FDMemStorage* s)
{
    int n = 0;
    for (const FDMemBlock* b = s->first; b; b = b->next)
        ++n;
    return n;
}

// A sequence's blocks form a ring, so the walk ends on coming back to the first block and not on
// null. The first is counted before the loop, and an empty ring has to be answered ahead of it.
int seqBlocks(const FDSeq* seq)
{
    if (!seq->first)
        return 0;
    int n = 1;
    for (const FDSeqBlock* b = seq->first->next; b != seq->first; b = b->next)
        ++n;
    return n;
}

} // namespace

TEST(AFDMemAlloc, AlignedBlocksWithBackPointer)
{
    // Sizes on both sides of the 32-byte alignment and of 4096, and zero, which must still give a
    // pointer that can be freed.
    for (uint32_t n : {0u, 1u, 31u, 4095u, 4096u, 100000u}) {
        void* p = face_Alloc(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
        // Touching every byte asked for lets an address checker catch a block that is too short
        // after its start was moved to the alignment.
        std::memset(p, 0xAB, n);
        face_Free(&p);
        EXPECT_EQ(p, nullptr);
    }
    // One byte more than 2^30 must be refused with null.
    EXPECT_EQ(face_Alloc(0x40000001u), nullptr);
    // An unaligned pointer is left alone.
    void* p = face_Alloc(64);
    // Four bytes past a multiple of 32 cannot be a pointer the allocator gave out. The block still
    // belongs to p, so it has to be freed through p afterwards.
    void* odd = static_cast<uint8_t*>(p) + 4;
    face_Free(&odd);
    EXPECT_NE(odd, nullptr);
    face_Free(&p);
    // The function takes the address of the pointer, so there are two kinds of null to accept: a
    // null pointer behind a good address, and no address at all.
    void* none = nullptr;
    face_Free(&none);
    face_Free(nullptr);
}

TEST(AFDMemArena, CutsRoundedPiecesAndFreesOverflowBlocks)
{
    EXPECT_EQ(face_CreateMemManager(0, nullptr), nullptr);
    EXPECT_EQ(face_CreateMemManager(-3, nullptr), nullptr);
    FDMemManager* m = face_CreateMemManager(64, nullptr);
    ASSERT_NE(m, nullptr);
    // Five bytes use up eight, so the next piece starts at base + 8, and its 56 bytes fill the 64
    // exactly.
    auto* a = static_cast<uint8_t*>(face_AllocMem(5, m));
    EXPECT_EQ(a, m->base);
    EXPECT_EQ(m->used, 8);
    auto* b = static_cast<uint8_t*>(face_AllocMem(56, m));
    EXPECT_EQ(b, m->base + 8);
    EXPECT_EQ(m->used, 64);
    // Full: pieces come from the aligned allocator and die with the arena
    // (the address configuration reports a leak otherwise).
    for (int i = 0; i < 10; ++i) {
        auto* c = static_cast<uint8_t*>(face_AllocMem(1000, m));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 32, 0u);
        std::memset(c, i, 1000);
    }
    // Pieces that did not fit leave the arena's own count where it was.
    EXPECT_EQ(m->used, 64);
    face_RewindMemManager(m);
    EXPECT_EQ(m->used, 0);
    face_DestroyMemManager(&m);
    EXPECT_EQ(m, nullptr);
    // The first call set m to null, so destroying again must do nothing.
    face_DestroyMemManager(&m);
}

TEST(AFDMemStorage, BlockSizesAndNullRecords)
{
    // Zero and negative sizes select the default of 262016. Other sizes are rounded up to a
    // multiple of 8: 100 becomes 104, while 96 stays.
    for (auto [asked, got] : std::vector<std::pair<int32_t, int32_t>>{{0, 262016}, {-5, 262016}, {100, 104}, {96, 96}}) {
        FDMemStorage* s = face_CreateMemStorage(asked, nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->signature, FD_STORAGE_SIGNATURE);
        EXPECT_EQ(s->blockSize, got);
        face_ReleaseMemStorage(&s, nullptr);
        EXPECT_EQ(s, nullptr);
    }
    EXPECT_EQ(face_CreateChildMemStorage(nullptr), nullptr);
    face_ReleaseMemStorage(nullptr, nullptr);
    face_ClearMemStorage(nullptr);
    face_ClearSeq(nullptr);
    EXPECT_EQ(face_GetSeqElem(nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(face_SeqPush(nullptr, nullptr, nullptr), nullptr);
    FDMemStorage* s = face_CreateMemStorage(0, nullptr);
    // Each call breaks one condition alone: a header one byte below the 96 accepted elsewhere, an
    // element size of zero, and no storage.
    EXPECT_EQ(face_CreateSeq(0, 95, 28, s, nullptr), nullptr);
    EXPECT_EQ(face_CreateSeq(0, 96, 0, s, nullptr), nullptr);
    EXPECT_EQ(face_CreateSeq(0, 96, 28, nullptr, nullptr), nullptr);
    face_ReleaseMemStorage(&s, nullptr);
}

TEST(AFDMemSeq, DetectionsGrowInPlaceAndIndexWraps)
{
    FDMemStorage* s = face_CreateMemStorage(0, nullptr);
    FDSeq* seq = face_CreateSeq(7, 96, 28, s, nullptr);
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->flags, FD_SEQ_SIGNATURE | 7u);
    // 292 records of 28 bytes take 8176 bytes, the most whole records that fit in 8192.
    EXPECT_EQ(seq->growth, 292);
    for (int32_t i = 0; i < 293; ++i) {
        Box b{};
        b.v[0] = i;
        ASSERT_NE(face_SeqPush(seq, &b, nullptr), nullptr);
        // Looked at after the first push only, because the push that goes beyond the 292 records
        // moves blockEnd.
        if (i == 0) {
            EXPECT_EQ(seq->blockEnd - seq->first->data, 292 * 28);
        }
    }
    EXPECT_EQ(seqBlocks(seq), 1);   // the 293rd push extended the block
    EXPECT_EQ(seq->total, 293);
    face_ClearSeq(seq);
    for (int32_t i = 0; i < 10; ++i) {
        Box b{};
        b.v[0] = i;
        face_SeqPush(seq, &b, nullptr);
    }
    // With ten elements an index out of range is shifted by the total once: -1 becomes 9 and 10
    // becomes 0. One shift leaves 25 at 15 and -11 at -1, both still outside, so they give null.
    EXPECT_EQ(static_cast<Box*>(face_GetSeqElem(seq, -1, nullptr))->v[0], 9);
    EXPECT_EQ(static_cast<Box*>(face_GetSeqElem(seq, 10, nullptr))->v[0], 0);
    EXPECT_EQ(face_GetSeqElem(seq, 25, nullptr), nullptr);
    EXPECT_EQ(face_GetSeqElem(seq, -11, nullptr), nullptr);
    face_ReleaseMemStorage(&s, nullptr);
}

TEST(AFDMemSeq, PushClearCyclesMatchVectorAndReuseBlocks)
{
    std::mt19937 rng(29);
    // The default size holds a whole fill in few blocks, while 512 and 2000 force elements of 4 to
    // 100 bytes to be spread over many, which exercises lookup across block borders.
    for (int32_t blockSize : {0, 512, 2000}) {
        for (int32_t es : {4, 28, 100}) {
            FDMemStorage* s = face_CreateMemStorage(blockSize, nullptr);
            FDSeq* seq = face_CreateSeq(0, 96, es, s, nullptr);
            ASSERT_NE(seq, nullptr);
            std::vector<std::vector<uint8_t>> ref;
            int maxFill = 0;
            int blocksAtMax = 0;
            for (int cycle = 0; cycle < 30; ++cycle) {
                const int n = int(rng() % 1500);
                for (int i = 0; i < n; ++i) {
                    std::vector<uint8_t> e(static_cast<size_t>(es));
                    for (auto& c : e)
                        c = uint8_t(rng());
                    // The vector e dies at the end of each turn of the loop, so the later
                    // comparison also shows that the push copied the bytes.
                    ASSERT_NE(face_SeqPush(seq, e.data(), nullptr), nullptr);
                    ref.push_back(e);
                }
                ASSERT_EQ(seq->total, int32_t(ref.size()));
                for (size_t i = 0; i < ref.size(); ++i)
                    ASSERT_EQ(std::memcmp(face_GetSeqElem(seq, int32_t(i), nullptr), ref[i].data(), size_t(es)), 0)
                        << "element " << i << " of cycle " << cycle;
                // Counted before the clear, at the fullest point of the cycle. A larger fill than
                // before may add blocks and sets the new mark.
                const int blocks = storageBlocks(s);
                if (n <= maxFill) {
                    // Refilling within the largest fill so far takes nothing new.
                    EXPECT_EQ(blocks, blocksAtMax);
                } else {
                    maxFill = n;
                    blocksAtMax = blocks;
                }
                face_ClearSeq(seq);
                ref.clear();
                EXPECT_EQ(seq->total, 0);
            }
            face_ReleaseMemStorage(&s, nullptr);
        }
    }
}

TEST(AFDMemStorage, ChildBorrowsAndReturnsBlocks)
{
    FDMemStorage* parent = face_CreateMemStorage(1024, nullptr);
    FDSeq* own = face_CreateSeq(0, 96, 4, parent, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(storageBlocks(parent), 1);
    FDMemStorage* child = face_CreateChildMemStorage(parent);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->blockSize, 1024);
    FDSeq* seq = face_CreateSeq(0, 96, 8, child, nullptr);
    // 8000 bytes of elements cannot fit in fewer than eight blocks of 1024, so the child has to
    // fetch blocks repeatedly.
    for (int64_t i = 0; i < 1000; ++i)
        ASSERT_NE(face_SeqPush(seq, &i, nullptr), nullptr);
    const int borrowed = storageBlocks(child);
    EXPECT_GT(borrowed, 5);
    // Blocks the child holds are not in the parent's list. They appear there only once the child
    // is released, which gives 1 + borrowed.
    EXPECT_EQ(storageBlocks(parent), 1);
    for (int64_t i = 0; i < 1000; ++i)
        EXPECT_EQ(*static_cast<int64_t*>(face_GetSeqElem(seq, int32_t(i), nullptr)), i);
    face_ReleaseMemStorage(&child, nullptr);
    EXPECT_EQ(storageBlocks(parent), 1 + borrowed);
    // A second child reuses the returned blocks: the parent allocates none.
    child = face_CreateChildMemStorage(parent);
    seq = face_CreateSeq(0, 96, 8, child, nullptr);
    for (int64_t i = 0; i < 1000; ++i)
        ASSERT_NE(face_SeqPush(seq, &i, nullptr), nullptr);
    // Clearing a child hands its blocks back and leaves it with none, whereas clearing the parent
    // below keeps its blocks and goes back to the first.
    face_ClearMemStorage(child);
    EXPECT_EQ(storageBlocks(child), 0);
    EXPECT_EQ(storageBlocks(parent), 1 + borrowed);
    face_ReleaseMemStorage(&child, nullptr);
    // The parent's own sequence survived all of it.
    int32_t v = 42;
    face_SeqPush(own, &v, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(face_GetSeqElem(own, 0, nullptr)), 42);
    face_ClearMemStorage(parent);
    EXPECT_EQ(parent->current, parent->first);
    // A rewound block offers its whole size less 16 bytes, here 1008.
    EXPECT_EQ(parent->freeSpace, 1024 - 16);
    face_ReleaseMemStorage(&parent, nullptr);
}

namespace {

struct Interval
{
    int32_t flag;   // negative: absent under the set flag
    int32_t lo, hi;
};

// The ends belong to the interval, so [0, 10] and [10, 20] overlap. The relation is symmetric but
// not transitive, which is why classes must be joined through chains of neighbours.
int overlaps(const void* a, const void* b, void*)
{
    const auto* p = static_cast<const Interval*>(a);
    const auto* q = static_cast<const Interval*>(b);
    return p->lo <= q->hi && q->lo <= p->hi;
}

// Reference: classes of the overlap graph by a plain union-find, numbered
// in order of first appearance.
std::vector<int32_t> referenceLabels(const std::vector<Interval>& v, bool setFlag)
{
    const size_t n = v.size();
    std::vector<size_t> parent(n);
    std::iota(parent.begin(), parent.end(), size_t(0));
    // A root is its own parent. Paths are not shortened, which is fast enough for the few hundred
    // elements used here and keeps the reference simple.
    auto find = [&](size_t i) {
        while (parent[i] != i)
            i = parent[i];
        return i;
    };
    auto present = [&](size_t i) { return !(setFlag && v[i].flag < 0); };
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            if (i != j && present(i) && present(j) && overlaps(&v[i], &v[j], nullptr))
                parent[find(i)] = find(j);
    // classOf is indexed by root and label by element. Absent elements keep -1, so a present, an
    // absent and a present interval, the outer two overlapping, give 0, -1, 0.
    std::vector<int32_t> label(n, -1), classOf(n, -1);
    int32_t next = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!present(i))
            continue;
        const size_t r = find(i);
        // A class gets its number when its first element is met, so the labels do not depend on
        // which element the joins left as root.
        if (classOf[r] < 0)
            classOf[r] = next++;
        label[i] = classOf[r];
    }
    return label;
}

} // namespace

TEST(AFDMemPartition, MatchesUnionFindOnRandomIntervals)
{
    std::mt19937 rng(3);
    for (int trial = 0; trial < 60; ++trial) {
        // Even trials use small blocks, so that up to 300 intervals of 12 bytes are spread over
        // several of them.
        FDMemStorage* s = face_CreateMemStorage(trial % 2 ? 0 : 700, nullptr);
        FDSeq* seq = face_CreateSeq(0, 96, sizeof(Interval), s, nullptr);
        std::vector<Interval> v;
        const int n = int(rng() % 300);
        for (int i = 0; i < n; ++i) {
            const int32_t lo = int32_t(rng() % 2000);
            // About one in five is marked negative whether or not the flag is set, so trials
            // without it check that such elements take part like the others.
            v.push_back({rng() % 5 == 0 ? -1 : 1, lo, lo + int32_t(rng() % 12)});
            face_SeqPush(seq, &v.back(), nullptr);
        }
        const bool setFlag = trial % 3 == 0;
        FDSeq* labels = nullptr;
        // Three trials in four pass no storage for the labels and must still get a sequence. Both
        // ways are met with the flag set and unset.
        const int classes = face_PartitionSeq(nullptr, seq, trial % 4 ? nullptr : s, &labels, overlaps, nullptr,
                                              setFlag ? 1 : 0);
        const auto ref = referenceLabels(v, setFlag);
        // Labels run from 0 without gaps, so the highest plus one is the class count. It stays 0
        // when there are no elements or all are absent.
        int32_t refClasses = 0;
        for (int32_t l : ref)
            refClasses = std::max(refClasses, l + 1);
        ASSERT_NE(labels, nullptr);
        EXPECT_EQ(classes, refClasses);
        ASSERT_EQ(labels->total, n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(*static_cast<int32_t*>(face_GetSeqElem(labels, i, nullptr)), ref[size_t(i)]) << i;
        face_ReleaseMemStorage(&s, nullptr);
    }
}

TEST(AFDMemPartition, ChainIsOneClassAndBadArgumentsGiveZero)
{
    FDMemStorage* s = face_CreateMemStorage(0, nullptr);
    FDSeq* seq = face_CreateSeq(0, 96, sizeof(Interval), s, nullptr);
    // a meets b at 10 and b meets c at 20, while a and c do not touch, so only the chain through b
    // joins them. d is pushed first and therefore takes class 0.
    const Interval a{1, 0, 10}, b{1, 10, 20}, c{1, 20, 30}, d{1, 100, 110};
    for (const Interval* p : {&d, &a, &b, &c})
        face_SeqPush(seq, p, nullptr);
    FDSeq* labels = nullptr;
    EXPECT_EQ(face_PartitionSeq(nullptr, seq, nullptr, &labels, overlaps, nullptr, 0), 2);
    const int32_t want[] = {0, 1, 1, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(*static_cast<int32_t*>(face_GetSeqElem(labels, i, nullptr)), want[i]);
    // labels still holds the earlier result here, so the zeros come from the one missing argument
    // in each call: the sequence, the place for the labels, then the predicate.
    EXPECT_EQ(face_PartitionSeq(nullptr, nullptr, s, &labels, overlaps, nullptr, 0), 0);
    EXPECT_EQ(face_PartitionSeq(nullptr, seq, s, nullptr, overlaps, nullptr, 0), 0);
    EXPECT_EQ(face_PartitionSeq(nullptr, seq, s, &labels, nullptr, nullptr, 0), 0);
    face_ReleaseMemStorage(&s, nullptr);
}

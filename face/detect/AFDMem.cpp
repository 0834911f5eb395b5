/*
 * Supplies memory at three levels and a classifier built on them. Single aligned blocks underlie
 * everything except the arena's own block, which comes straight from malloc. A storage keeps a
 * list of equal-sized blocks and cuts pieces off the current one, and a child storage borrows its
 * blocks from its parent and hands them back. Sequences put both their headers and their element
 * blocks in a storage, so they live only as long as its contents do. The partition uses all of
 * this: its working nodes go in a temporary child storage, its result in the caller's. Nothing
 * here takes a lock, so callers sharing an arena, storage or sequence must serialise their calls.
 */
#include "face/detect/AFDMem.h"

#include <cstdlib>
#include <cstring>

void* face_Alloc(uint32_t size)
{
    if (size > 0x40000000u)
        return nullptr;
    // The aligned start lies at most 48 bytes in, so 48 extra bytes always leave the full size
    // behind it. With raw at 16 modulo 32 the block starts at raw + 48; with raw at 0 modulo 32,
    // at raw + 32.
    const size_t extra = size >= 4096 ? 80 : 48;
    auto* raw = static_cast<uint8_t*>(std::malloc(size_t(size) + extra));
    if (!raw)
        return nullptr;
    // The first 32-byte boundary at least 8 bytes in: start + 48 rounded down.
    auto* block = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + 48) & ~uintptr_t(31));
    std::memcpy(block - 8, &raw, sizeof raw);
    return block;
}

void face_Free(void** block)
{
    // The alignment test cannot prove where a pointer came from: an aligned one that face_Alloc
    // did not return would have its preceding 8 bytes read as an address to free.
    if (!block || !*block || (reinterpret_cast<uintptr_t>(*block) & 31) != 0)
        return;
    void* raw;
    std::memcpy(&raw, static_cast<uint8_t*>(*block) - 8, sizeof raw);
    std::free(raw);
    *block = nullptr;
}

// ---- arena ----------------------------------------------------------------

namespace {

// An overflow piece is preceded by a 32-byte link so that it stays aligned.
constexpr uint32_t kOverflowLink = 32;

} // namespace

// Header and arena bytes are one malloc block, so a single free releases both. A capacity of zero
// or less gives null.
FDMemManager* face_CreateMemManager(int32_t capacity, void*)
{
    if (capacity <= 0)
        return nullptr;
    auto* m = static_cast<FDMemManager*>(std::malloc(sizeof(FDMemManager) + size_t(capacity)));
    if (!m)
        return nullptr;
    m->base = reinterpret_cast<uint8_t*>(m + 1);
    m->memContext = nullptr;
    m->used = 0;
    m->capacity = capacity;
    m->overflow = nullptr;
    return m;
}

void* face_AllocMem(int32_t size, FDMemManager* manager)
{
    if (size < 0)
        return nullptr;
    // Rounding keeps the next piece on a 4-byte step from the base: size 5 takes 8 bytes. Size 0
    // takes none, so the next piece then gets the same address.
    const uint32_t n = (uint32_t(size) + 3u) & ~3u;
    if (!manager)
        return face_Alloc(n);
    // The sum is made in 64 bits, as used + n can exceed the 32-bit range.
    if (int64_t(manager->used) + n <= manager->capacity) {
        void* p = manager->base + manager->used;
        manager->used += int32_t(n);
        return p;
    }
    if (n > 0x40000000u - kOverflowLink)
        return nullptr;
    auto* block = static_cast<uint8_t*>(face_Alloc(n + kOverflowLink));
    if (!block)
        return nullptr;
    // The link holds the previous head of the chain, so the newest overflow block comes first and
    // face_DestroyMemManager can walk back to the oldest.
    std::memcpy(block, &manager->overflow, sizeof(void*));
    manager->overflow = block;
    return block + kOverflowLink;
}

void face_DestroyMemManager(FDMemManager** manager)
{
    if (!manager || !*manager)
        return;
    void* block = (*manager)->overflow;
    while (block) {
        void* next;
        // The link lies inside the block, so it must be read before the block is freed.
        std::memcpy(&next, block, sizeof next);
        face_Free(&block);
        block = next;
    }
    std::free(*manager);
    *manager = nullptr;
}

// Makes the whole arena available again without clearing it, so pieces handed out earlier will be
// overwritten by later ones. Overflow blocks stay on their chain until the arena is destroyed.
void face_RewindMemManager(FDMemManager* manager)
{
    if (manager)
        manager->used = 0;
}

// ---- block storage ----------------------------------------------------------

namespace {

constexpr int32_t kBlockHeader = int32_t(sizeof(FDMemBlock));

int32_t roundedBlockSize(int32_t blockSize)
{
    if (blockSize <= 0)
        return FD_STORAGE_BLOCK_SIZE;
    // The cap is the largest size face_Alloc accepts, and is itself a multiple of 8, so the
    // rounding below cannot push past it.
    if (blockSize > 0x40000000)
        blockSize = 0x40000000;
    return (blockSize + 7) & ~7;
}

FDMemStorage* newStorage(int32_t blockSize, FDMemStorage* parent)
{
    auto* s = static_cast<FDMemStorage*>(face_Alloc(sizeof(FDMemStorage)));
    if (!s)
        return nullptr;
    // Zeroing leaves no current block and no free space, so the first cutMemory fetches a block.
    std::memset(s, 0, sizeof *s);
    s->signature = FD_STORAGE_SIGNATURE;
    s->blockSize = roundedBlockSize(blockSize);
    s->parent = parent;
    return s;
}

// Leaves s->current alone: a caller that removes the current block must set it anew.
void unlinkBlock(FDMemStorage* s, FDMemBlock* b)
{
    if (b->prev)
        b->prev->next = b->next;
    else
        s->first = b->next;
    if (b->next)
        b->next->prev = b->prev;
    b->prev = b->next = nullptr;
}

void linkAfter(FDMemStorage* s, FDMemBlock* after, FDMemBlock* b)
{
    // Without a predecessor the block goes to the front of the list.
    if (!after) {
        b->prev = nullptr;
        b->next = s->first;
        if (s->first)
            s->first->prev = b;
        s->first = b;
        return;
    }
    b->prev = after;
    b->next = after->next;
    if (after->next)
        after->next->prev = b;
    after->next = b;
}

// Gives every block of s, in order, to its parent, right after the parent's
// current block; s is left without blocks.
void returnBlocksToParent(FDMemStorage* s)
{
    FDMemStorage* p = s->parent;
    FDMemBlock* b = s->first;
    FDMemBlock* after = p->current;
    while (b) {
        FDMemBlock* next = b->next;
        b->prev = b->next = nullptr;
        // A parent without blocks adopts the first one as its current block, wholly free.
        // Otherwise its current block and free space stay as they were, and the returned blocks
        // wait behind it for face_GoNextMemBlock: parent P1 (current), P2 and child A, B give P1,
        // A, B, P2.
        if (!p->first) {
            p->first = p->current = b;
            p->freeSpace = p->blockSize - kBlockHeader;
        } else {
            linkAfter(p, after, b);
        }
        after = b;
        b = next;
    }
    s->first = s->current = nullptr;
    s->freeSpace = 0;
}

// A piece of n bytes from the current block (moving on when it lacks room).
uint8_t* cutMemory(FDMemStorage* s, int32_t n)
{
    if (n < 0)
        return nullptr;
    if (!s->current || s->freeSpace < n) {
        // A piece that not even an empty block could hold is refused before moving on, so the rest
        // of the current block is not given up for nothing.
        if (((s->blockSize - kBlockHeader) & ~7) < n)
            return nullptr;
        face_GoNextMemBlock(s);
        // face_GoNextMemBlock reports no failure; the unchanged state shows it.
        if (!s->current || s->freeSpace < n)
            return nullptr;
    }
    // Free space is counted from the block's end, so the next piece starts at blockSize -
    // freeSpace.
    uint8_t* p = reinterpret_cast<uint8_t*>(s->current) + s->blockSize - s->freeSpace;
    // Rounding down keeps every piece 8-byte aligned, as blockSize is a multiple of 8: 1000 free
    // bytes less 20 leave 976, so the next piece starts 24 bytes on.
    s->freeSpace = (s->freeSpace - n) & ~7;
    return p;
}

} // namespace

FDMemStorage* face_CreateMemStorage(int32_t blockSize, void*)
{
    return newStorage(blockSize, nullptr);
}

FDMemStorage* face_CreateChildMemStorage(FDMemStorage* parent)
{
    if (!parent)
        return nullptr;
    // The same block size is essential, since blocks move between child and parent and neither
    // records a size in them.
    return newStorage(parent->blockSize, parent);
}

// Moves to a block with its full space free: the next one already in the list, else one taken from
// the parent, else a new one. When none can be had the storage keeps its old position, which
// callers must check.
void face_GoNextMemBlock(FDMemStorage* s)
{
    if (!s)
        return;
    if (s->current && s->current->next) {
        s->current = s->current->next;
        s->freeSpace = s->blockSize - kBlockHeader;
        return;
    }
    FDMemBlock* block = nullptr;
    if (FDMemStorage* p = s->parent) {
        FDMemBlock* savedCurrent = p->current;
        const int32_t savedFree = p->freeSpace;
        // The parent advances as if for itself, perhaps asking its own parent in turn; the block
        // it lands on is then taken out and its former position restored, so its half-used block
        // goes on being filled.
        face_GoNextMemBlock(p);
        if (!p->current || p->current == savedCurrent)
            return;
        block = p->current;
        unlinkBlock(p, block);
        p->current = savedCurrent;
        p->freeSpace = savedCurrent ? savedFree : 0;
        if (!p->first)
            p->current = nullptr;
    } else {
        block = static_cast<FDMemBlock*>(face_Alloc(uint32_t(s->blockSize)));
        if (!block)
            return;
        block->prev = block->next = nullptr;
    }
    linkAfter(s, s->current, block);
    s->current = block;
    s->freeSpace = s->blockSize - kBlockHeader;
}

// Children must be released before their parent, because their blocks are handed to it here.
void face_ReleaseMemStorage(FDMemStorage** storage, void*)
{
    if (!storage || !*storage)
        return;
    FDMemStorage* s = *storage;
    if (s->parent) {
        returnBlocksToParent(s);
    } else {
        FDMemBlock* b = s->first;
        while (b) {
            FDMemBlock* next = b->next;
            void* raw = b;
            face_Free(&raw);
            b = next;
        }
    }
    void* raw = s;
    face_Free(&raw);
    *storage = nullptr;
}

void face_ClearMemStorage(FDMemStorage* s)
{
    if (!s)
        return;
    if (s->parent) {
        returnBlocksToParent(s);
        return;
    }
    // A root keeps its blocks and refills them from the first; whatever was cut from them,
    // sequences included, is no longer valid.
    s->current = s->first;
    s->freeSpace = s->first ? s->blockSize - kBlockHeader : 0;
}

// ---- sequences -------------------------------------------------------------

FDSeq* face_CreateSeq(uint32_t flags, int32_t headerSize, int32_t elemSize, FDMemStorage* storage, void*)
{
    // A header may be larger than FDSeq; the extra bytes are zeroed for the caller's use.
    if (!storage || headerSize < int32_t(sizeof(FDSeq)) || elemSize <= 0)
        return nullptr;
    auto* seq = reinterpret_cast<FDSeq*>(cutMemory(storage, headerSize));
    if (!seq)
        return nullptr;
    std::memset(seq, 0, size_t(headerSize));
    seq->flags = FD_SEQ_SIGNATURE | (flags & 0xFFFFu);
    seq->headerSize = headerSize;
    seq->elemSize = elemSize;
    seq->storage = storage;
    // The 48 bytes are the block's 16-byte header and a 32-byte sequence descriptor. Growth aims
    // at 8192 bytes of elements, so 24-byte records grow by 341; when that does not fit, by as
    // many as one block holds. If not even one fits, growth stays 0 and face_GrowSeq refuses.
    const int32_t e = (storage->blockSize - 48) & ~7;
    const int32_t f = elemSize > 8192 ? 0 : 8192 / elemSize;
    if (f > 0 && e >= f * elemSize)
        seq->growth = f;
    else if (e / elemSize > 0)
        seq->growth = e / elemSize;
    return seq;
}

// Makes room for at least one more element, trying in turn a block kept by face_ClearSeq, an
// extension of the last block, and a new block. Returns 0 when none works.
int face_GrowSeq(FDSeq* seq, void*)
{
    if (!seq)
        return 0;
    const int32_t es = seq->elemSize;
    FDSeqBlock* block = seq->freeBlocks;
    if (block) {
        seq->freeBlocks = block->next;
    } else {
        FDMemStorage* s = seq->storage;
        if (!s || !s->current || seq->growth <= 0)
            return 0;
        uint8_t* freeStart = reinterpret_cast<uint8_t*>(s->current) + s->blockSize - s->freeSpace;
        if (seq->blockEnd && s->freeSpace >= es && freeStart >= seq->blockEnd && freeStart - seq->blockEnd <= 8) {
            // The sequence's last block is the storage's last piece: extend
            // it in place.
            int32_t k = s->freeSpace / es;
            if (k > seq->growth)
                k = seq->growth;
            const int32_t delta = es * k;
            // Counted from the old end and not from the rounded free start, so the elements stay
            // contiguous.
            seq->blockEnd += delta;
            s->freeSpace = (s->freeSpace - delta) & ~7;
            return 1;
        }
        int64_t d = int64_t(es) * seq->growth + 32;
        if (s->freeSpace < d) {
            // A shorter block is accepted if about a third of the growth fits, rather than wasting
            // the tail. With 24-byte records and growth 341, at least 2752 bytes are needed; 3000
            // free bytes give d = 2984, the descriptor and 123 elements.
            const int32_t least = es * (seq->growth < 6 ? 1 : seq->growth / 3) + 40;
            if (s->freeSpace < least) {
                face_GoNextMemBlock(s);
                if (s->freeSpace < d)
                    return 0;
            } else {
                d = s->freeSpace - (s->freeSpace - 32) % es;
            }
        }
        if (d - 32 < es || d > 0x40000000)
            return 0;
        uint8_t* piece = cutMemory(s, int32_t(d));
        if (!piece)
            return 0;
        block = reinterpret_cast<FDSeqBlock*>(piece);
        block->data = piece + 32;
        block->count = int32_t(d - 32);
    }
    // block->count holds the capacity in bytes here.
    seq->writePtr = block->data;
    seq->blockEnd = block->data + block->count;
    if (!seq->first) {
        block->prev = block->next = block;
        block->startIndex = 0;
        seq->first = block;
    } else {
        FDSeqBlock* last = seq->first->prev;
        block->prev = last;
        block->next = seq->first;
        last->next = block;
        seq->first->prev = block;
        block->startIndex = last->startIndex + last->count;
    }
    // From here on count means elements, not bytes.
    block->count = 0;
    return 1;
}

// Returns the address of the new element, which stays put while the sequence grows. A null element
// reserves the slot without writing it.
void* face_SeqPush(FDSeq* seq, const void* element, void* memContext)
{
    if (!seq)
        return nullptr;
    // Both pointers are null in an empty sequence, so the first push also comes through here.
    if (seq->writePtr >= seq->blockEnd && !face_GrowSeq(seq, memContext))
        return nullptr;
    uint8_t* p = seq->writePtr;
    if (element)
        std::memcpy(p, element, size_t(seq->elemSize));
    seq->first->prev->count++;
    seq->total++;
    seq->writePtr += seq->elemSize;
    return p;
}

void* face_GetSeqElem(const FDSeq* seq, int32_t index, FDSeqBlock** block)
{
    if (!seq || seq->total <= 0)
        return nullptr;
    // One wrap either way is allowed: with 5 elements, -1 gives element 4 and 7 gives element 2,
    // while -6 and 10 give null.
    int64_t i = index;
    if (i < 0)
        i += seq->total;
    else if (i >= seq->total)
        i -= seq->total;
    if (i < 0 || i >= seq->total)
        return nullptr;
    FDSeqBlock* b = seq->first;
    while (i >= b->count) {
        i -= b->count;
        b = b->next;
    }
    if (block)
        *block = b;
    return b->data + i * seq->elemSize;
}

// Takes blocks off the ring from the last to the first and stacks them on the free list, so they
// are reused in their original order. No memory goes back to the storage.
void face_ClearSeq(FDSeq* seq)
{
    if (!seq)
        return;
    while (seq->first) {
        FDSeqBlock* last = seq->first->prev;
        // The last block's capacity runs to the block end; every earlier
        // block was full when the next one was added.
        const int32_t capacity = int32_t(seq->blockEnd - last->data);
        if (last == seq->first) {
            seq->first = nullptr;
            seq->writePtr = seq->blockEnd = nullptr;
        } else {
            FDSeqBlock* prev = last->prev;
            prev->next = seq->first;
            seq->first->prev = prev;
            seq->blockEnd = seq->writePtr = prev->data + int64_t(prev->count) * seq->elemSize;
        }
        // face_GrowSeq reads the byte capacity from here when it reuses the block.
        last->count = capacity;
        last->next = seq->freeBlocks;
        last->prev = nullptr;
        seq->freeBlocks = last;
    }
    seq->total = 0;
}

// ---- partition ---------------------------------------------------------------

namespace {

FDPartitionNode* findRoot(FDPartitionNode* n)
{
    while (n->parent)
        n = n->parent;
    return n;
}

// Points every node on the path straight at root. The path must lead to root, or the walk runs off
// its end.
void compress(FDPartitionNode* n, FDPartitionNode* root)
{
    while (n != root) {
        FDPartitionNode* next = n->parent;
        n->parent = root;
        n = next;
    }
}

} // namespace

int face_PartitionSeq(void*, FDSeq* seq, FDMemStorage* storage, FDSeq** labels, FDSeqPredicate predicate,
                      void* userData, int setFlag)
{
    if (!labels || !seq || !predicate)
        return 0;
    *labels = nullptr;
    if (!storage)
        storage = seq->storage;
    if (!storage)
        return 0;
    FDMemStorage* temp = face_CreateChildMemStorage(storage);
    if (!temp)
        return 0;
    int classes = 0;
    FDSeq* nodes = face_CreateSeq(0, sizeof(FDSeq), sizeof(FDPartitionNode), temp, nullptr);
    bool ok = nodes != nullptr;
    const int32_t n = seq->total;
    for (int32_t i = 0; ok && i < n; ++i) {
        const void* e = face_GetSeqElem(seq, i, nullptr);
        int32_t first;
        // Read whether or not setFlag is set, so elements must be at least 4 bytes long.
        std::memcpy(&first, e, sizeof first);
        const FDPartitionNode node{nullptr, (setFlag && first < 0) ? nullptr : e, 0};
        ok = face_SeqPush(nodes, &node, nullptr) != nullptr;
    }
    if (ok) {
        // Node addresses are stable: blocks never move.
        for (int32_t i = 0; i < n; ++i) {
            auto* ni = static_cast<FDPartitionNode*>(face_GetSeqElem(nodes, i, nullptr));
            if (!ni->element)
                continue;
            FDPartitionNode* rootI = findRoot(ni);
            // Both orders of each pair are tried, so a predicate that holds in one direction only
            // still joins the two.
            for (int32_t j = 0; j < n; ++j) {
                if (j == i)
                    continue;
                auto* nj = static_cast<FDPartitionNode*>(face_GetSeqElem(nodes, j, nullptr));
                if (!nj->element || !predicate(ni->element, nj->element, userData))
                    continue;
                FDPartitionNode* rootJ = findRoot(nj);
                if (rootJ == rootI)
                    continue;
                FDPartitionNode* root;
                // The lower-ranked tree goes under the higher, which keeps paths short; on a tie
                // the surviving root's rank rises by one.
                if (rootI->rank > rootJ->rank) {
                    rootJ->parent = rootI;
                    root = rootI;
                } else {
                    rootI->parent = rootJ;
                    if (rootI->rank == rootJ->rank)
                        rootJ->rank++;
                    root = rootJ;
                }
                compress(ni, root);
                compress(nj, root);
                rootI = root;
            }
        }
        FDSeq* out = face_CreateSeq(0, sizeof(FDSeq), sizeof(int32_t), storage, nullptr);
        ok = out != nullptr;
        for (int32_t i = 0; ok && i < n; ++i) {
            auto* ni = static_cast<FDPartitionNode*>(face_GetSeqElem(nodes, i, nullptr));
            int32_t label = -1;
            if (ni->element) {
                FDPartitionNode* root = findRoot(ni);
                // The joining is over, so a root's rank now serves to hold its class number,
                // complemented so that a negative value means numbered. Classes are numbered by
                // first appearance: three elements with only the first and third equal get 0, 1,
                // 0.
                if (root->rank >= 0)
                    root->rank = ~classes++;
                label = ~root->rank;
            }
            ok = face_SeqPush(out, &label, nullptr) != nullptr;
        }
        if (ok)
            *labels = out;
    }
    // Runs on failure too, returning the node blocks to the storage. An empty sequence also
    // returns 0, but with *labels set.
    face_ReleaseMemStorage(&temp, nullptr);
    return ok ? classes : 0;
}

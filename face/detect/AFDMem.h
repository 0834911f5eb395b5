#pragma once

// The detector's memory: the 32-byte aligned allocator, the arena that an
// engine's images and lists are cut from, block storages with growable
// sequences of fixed-size records, and the partition of a sequence into
// classes of records a predicate declares equal.
//
// Every routine takes a memory context where a caller may pass one; it is
// kept or ignored, never used: all memory comes from the system allocator.

#include <cstdint>

// Aligned allocation: a 32-byte aligned block with the system block's
// address in the 8 bytes before it. Null above 0x40000000 bytes.
void* face_Alloc(uint32_t size);
// Frees *block and nulls it; nothing for a null or unaligned pointer.
void face_Free(void** block);

// The arena: one block cut front to back and freed as a whole. Pieces it
// cannot serve come from face_Alloc and are kept on a chain that the
// arena frees with itself.
struct FDMemManager
{
    uint8_t* base;           // first arena byte, right after the header
    void* memContext;        // kept, not used
    int32_t used;            // bytes handed out
    int32_t capacity;        // bytes
    void* overflow;          // chain of blocks served past the arena's end
};

FDMemManager* face_CreateMemManager(int32_t capacity, void* memContext);
// A piece of size rounded up to 4 bytes; from face_Alloc when the arena is
// full or absent (without an arena the caller owns the block).
void* face_AllocMem(int32_t size, FDMemManager* manager);
void face_DestroyMemManager(FDMemManager** manager);
void face_RewindMemManager(FDMemManager* manager);

constexpr uint32_t FD_STORAGE_SIGNATURE = 0x42890000u;
constexpr int32_t FD_STORAGE_BLOCK_SIZE = 0x3FF80;   // 262016 bytes

struct FDMemBlock
{
    FDMemBlock* prev;
    FDMemBlock* next;
};

struct FDMemStorage
{
    uint32_t signature;
    FDMemBlock* first;
    FDMemBlock* current;
    FDMemStorage* parent;    // blocks come from and go back to it
    int32_t blockSize;       // a multiple of 8
    int32_t freeSpace;       // free bytes at the end of the current block
};

FDMemStorage* face_CreateMemStorage(int32_t blockSize, void* memContext);
FDMemStorage* face_CreateChildMemStorage(FDMemStorage* parent);
void face_ReleaseMemStorage(FDMemStorage** storage, void* memContext);
void face_ClearMemStorage(FDMemStorage* storage);
void face_GoNextMemBlock(FDMemStorage* storage);

constexpr uint32_t FD_SEQ_SIGNATURE = 0x42990000u;

struct FDSeqBlock
{
    FDSeqBlock* prev;        // ring: the first block's prev is the last
    FDSeqBlock* next;
    int32_t startIndex;      // index of the block's first element
    int32_t count;           // elements; on the free list its capacity in bytes
    uint8_t* data;
};

struct FDSeq
{
    uint32_t flags;
    int32_t headerSize;
    void* hPrev;
    void* hNext;
    void* vPrev;
    void* vNext;
    int32_t total;
    int32_t elemSize;
    uint8_t* blockEnd;
    uint8_t* writePtr;
    int32_t growth;          // elements per new block
    FDMemStorage* storage;
    FDSeqBlock* freeBlocks;
    FDSeqBlock* first;
};
static_assert(sizeof(void*) != 8 || sizeof(FDSeq) == 96, "sequence header of 96 bytes");
static_assert(sizeof(void*) != 8 || sizeof(FDSeqBlock) == 32, "block descriptor of 32 bytes");

FDSeq* face_CreateSeq(uint32_t flags, int32_t headerSize, int32_t elemSize, FDMemStorage* storage,
                      void* memContext);
void* face_SeqPush(FDSeq* seq, const void* element, void* memContext);
void* face_GetSeqElem(const FDSeq* seq, int32_t index, FDSeqBlock** block);
void face_ClearSeq(FDSeq* seq);
int face_GrowSeq(FDSeq* seq, void* memContext);

struct FDPartitionNode
{
    FDPartitionNode* parent;
    const void* element;
    int32_t rank;
};

typedef int (*FDSeqPredicate)(const void* a, const void* b, void* userData);

// Splits seq into classes (the transitive closure of the predicate) and
// stores one i32 class number per element in a new sequence *labels, made in
// storage (or seq's own). With setFlag, an element whose first i32 is
// negative is absent and gets -1. Returns the class count; 0 on bad
// arguments or when memory runs out (then *labels is null).
int face_PartitionSeq(void* memContext, FDSeq* seq, FDMemStorage* storage, FDSeq** labels,
                      FDSeqPredicate predicate, void* userData, int setFlag);

#pragma once

// The makeup engine's memory and work layer: a copy of pitched rows, the
// allocation wrappers every makeup function allocates through, and a work
// interface shaped for parallel items that runs them in sequence on the
// calling thread.

#include <cstddef>
#include <cstdint>

// Copies rows x rowBytes bytes, row by row in order, each side advancing by
// its own pitch (which may be negative). Nothing when destination and
// source are the same address or there are no rows. Rows must not overlap
// within one row copy.
void afmJImgMemCpy(void* dst, int64_t dstPitch, const void* src, int64_t srcPitch, uint64_t rowBytes, uint64_t rows);

// The platform allocation; null when memory is exhausted or the size passes
// PTRDIFF_MAX (a size of 0 gives a block of its own). The memory context is
// ignored.
void* MMemAlloc(void* memContext, uint64_t size);
// Releases a block of MMemAlloc; null is accepted.
void MMemFree(void* memContext, void* p);
// Fill and copy of a byte range; each returns its first argument. A length
// of 0 touches nothing.
void* MMemSet(void* p, int value, uint64_t length);
void* MMemCpy(void* dst, const void* src, uint64_t length);

// The thread slot stays empty: afmThread_Init stores null into it (when
// given one) and returns 0; afmThread_UnInit does nothing.
int64_t afmThread_Init(void* memContext, void** threadSlot);
void afmThread_UnInit(void* thread);
// The number of work items callers size their work by: 2.
int64_t afmThread_GetCounts();
// Calls work(items[i]) for i = 0..count-1 in order on the calling thread and
// returns after the last; nothing for a count of 0 or less, a null work
// function or a null item array.
using AFMWorkFunc = void (*)(void* item);
void afmDoWork_Parallel(void* thread, AFMWorkFunc work, void* const* items, int64_t count);

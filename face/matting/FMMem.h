#pragma once

// The face matting's memory and work-splitting layer. The memory context is
// ignored (memory comes from the process allocator). The work interface is
// shaped for parallel items but runs them in order on the calling thread:
// a caller splits a job into FM_Thread_GetCounts() items, each with its own
// record and band of output, and reads their results when the call returns.

#include <cstdint>

// A block of size bytes, or null when there is none (a negative size fails
// the same way; 0 gives a block of its own). Not cleared.
void* FM_JMemAlloc(void* memContext, int32_t size);
// Null is ignored.
void FM_JMemFree(void* memContext, void* block);
// The length rounded up to a multiple of 4 (the row pitch of the masks).
int32_t FM_JMemLength(uint32_t length);
// length bytes, the ranges apart; nothing for a length of 0 or less.
void FM_JMemCpy(void* dst, const void* src, int32_t length);
// Fills length bytes with the low byte of value; returns dst.
void* FM_JMemSet(void* dst, int32_t value, int32_t length);
// rows x rowBytes bytes, each side advancing by its own pitch; nothing when
// both are the same address or there are no rows.
void FM_JImgMemCpy(void* dst, int32_t dstPitch, const void* src, int32_t srcPitch, int32_t rowBytes, uint32_t rows);

// 0; starts nothing and leaves the slot as it was.
int32_t FM_Thread_Init(void* memContext, void** threadSlot);
void FM_Thread_UnInit(void* thread);
// 4: the number of items callers split a job into, whatever the machine.
int32_t FM_Thread_GetCounts();
// work(items[0]), work(items[1]), ... in order, each finished before the
// next; nothing for a count of 0 or less or a missing function or array.
using FMWorkFunc = void (*)(void* item);
void FM_DoWork_Parallel(void* thread, FMWorkFunc work, void* const* items, int32_t count);

/*
 * Wraps the C library's allocation, fill and copy calls behind null and size checks, copies
 * pitched image rows, and runs work items one after another, so the context and thread arguments
 * go unused.
 */
#include "face/makeup/AFMMem.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

void afmJImgMemCpy(void* dst, int64_t dstPitch, const void* src, int64_t srcPitch, uint64_t rowBytes, uint64_t rows)
{
    if (dst == src || rows == 0 || !dst || !src)
        return;
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    auto row = [&] {
        std::memcpy(d, s, rowBytes);
        d += dstPitch;
        s += srcPitch;
    };
    // The remainder goes first so that the loop below handles whole groups of four: 10 rows run as
    // 2 single copies, then 2 groups.
    for (uint64_t i = rows % 4; i > 0; --i)
        row();
    for (uint64_t i = rows / 4; i > 0; --i) {
        row();
        row();
        row();
        row();
    }
}

void* MMemAlloc(void* /*memContext*/, uint64_t size)
{
    // No object may be larger than PTRDIFF_MAX bytes.
    if (size > static_cast<uint64_t>(PTRDIFF_MAX))
        return nullptr;
    // malloc(0) may return null, which a caller would take for exhausted memory.
    return std::malloc(size ? static_cast<size_t>(size) : 1);
}

void MMemFree(void* /*memContext*/, void* p) { std::free(p); }

void* MMemSet(void* p, int value, uint64_t length)
{
    if (p && length)
        std::memset(p, value, static_cast<size_t>(length));
    return p;
}

void* MMemCpy(void* dst, const void* src, uint64_t length)
{
    if (dst && src && length)
        std::memcpy(dst, src, static_cast<size_t>(length));
    return dst;
}

int64_t afmThread_Init(void* /*memContext*/, void** threadSlot)
{
    if (threadSlot)
        *threadSlot = nullptr;
    return 0;
}

void afmThread_UnInit(void* /*thread*/) {}

int64_t afmThread_GetCounts() { return 2; }

void afmDoWork_Parallel(void* /*thread*/, AFMWorkFunc work, void* const* items, int64_t count)
{
    if (!work || !items)
        return;
    // An item must not wait for a later one, which starts only after it returns.
    for (int64_t i = 0; i < count; ++i)
        work(items[i]);
}

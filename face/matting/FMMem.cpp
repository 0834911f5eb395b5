/*
 * Plain wrappers over the C library's heap and memory calls, plus a work splitter that is an
 * ordinary loop; no state is kept between calls.
 */
#include "face/matting/FMMem.h"

#include <cstdlib>
#include <cstring>

void* FM_JMemAlloc(void*, int32_t size)
{
    if (size < 0)
        return nullptr;
    // malloc(0) may return null, which a caller would read as failure, so an empty request takes
    // one byte.
    return std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
}

void FM_JMemFree(void*, void* block) { std::free(block); }

int32_t FM_JMemLength(uint32_t length)
{
    // Adding 3 and clearing the two low bits rounds up: 5 becomes 8, while 4 becomes 7 and falls
    // back to 4.
    return static_cast<int32_t>(static_cast<uint32_t>((uint64_t{length} + 3) & ~uint64_t{3}));
}

void FM_JMemCpy(void* dst, const void* src, int32_t length)
{
    if (length > 0)
        std::memcpy(dst, src, static_cast<size_t>(length));
}

void* FM_JMemSet(void* dst, int32_t value, int32_t length)
{
    if (length > 0)
        std::memset(dst, value & 0xFF, static_cast<size_t>(length));
    return dst;
}

void FM_JImgMemCpy(void* dst, int32_t dstPitch, const void* src, int32_t srcPitch, int32_t rowBytes, uint32_t rows)
{
    if (dst == src || rows == 0 || rowBytes <= 0)
        return;
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    for (uint32_t r = 0; r < rows; ++r) {
        std::memcpy(d, s, static_cast<size_t>(rowBytes));
        d += dstPitch;
        s += srcPitch;
    }
}

int32_t FM_Thread_Init(void*, void**) { return 0; }

void FM_Thread_UnInit(void*) {}

int32_t FM_Thread_GetCounts() { return 4; }

void FM_DoWork_Parallel(void*, FMWorkFunc work, void* const* items, int32_t count)
{
    if (!work || !items)
        return;
    for (int32_t i = 0; i < count; ++i)
        work(items[i]);
}

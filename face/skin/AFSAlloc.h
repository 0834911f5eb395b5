#pragma once

// The engine's zero-filled allocation through the face image library's
// wrappers (a null result means memory ran out).

#include "face/image/FRImg.h"

#include <cstddef>
#include <cstdint>

// count elements of T, zero-filled; a count of 0 gets one element, a
// count whose bytes do not fit 64 bits none.
template <typename T>
T* AFSAllocZeroed(void* memContext, uint64_t count)
{
    if (count > UINT64_MAX / sizeof(T))
        return nullptr;
    const uint64_t bytes = static_cast<uint64_t>(sizeof(T)) * (count > 0 ? count : 1);
    void* p = FRJMemAlloc(memContext, bytes);
    if (p)
        FRJMemSet(p, 0, static_cast<size_t>(bytes));
    return static_cast<T*>(p);
}

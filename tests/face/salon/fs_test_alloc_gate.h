#pragma once

// Makes the face library's allocations fail after a given number have
// passed, for the scope of one object.

#include <atomic>

#include "face/image/FRImg.h"

inline std::atomic<int>& fsTestAllowed()
{
    static std::atomic<int> allowed{-1};
    return allowed;
}

inline bool fsTestGate(uint64_t)
{
    if (fsTestAllowed().load() < 0)
        return true;
    return fsTestAllowed().fetch_sub(1) > 0;
}

struct FSAllocGateScope
{
    explicit FSAllocGateScope(int allowed)
    {
        fsTestAllowed() = allowed;
        FRJMemSetAllocGate(fsTestGate);
    }
    ~FSAllocGateScope()
    {
        FRJMemSetAllocGate(nullptr);
        fsTestAllowed() = -1;
    }
};

#pragma once

// Small integer helpers of the iris work, inside the makeup engine only.

#include <algorithm>
#include <cstdint>

#include "face/makeup/AFMMath.h"

namespace afm_iris {

// floor(sqrt(v)) for v up to 2^32 - 1 (larger values are limited), 0 for
// v <= 0.
inline int64_t isqrt64(int64_t v)
{
    if (v <= 0)
        return 0;
    return afmLSQRT(uint32_t(std::min<int64_t>(v, UINT32_MAX)));
}

inline int64_t iabs(int64_t v) { return v < 0 ? -v : v; }
inline int64_t clampI(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace afm_iris

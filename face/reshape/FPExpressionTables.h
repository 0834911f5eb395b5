#pragma once

// The expression warp's tables, written by scripts/gen_reshape_tables.py.

#include <cstdint>

// round(2^18 / i) for i >= 1 (853 and 948 hold 308 and 276), 0 at 0.
extern const int32_t inverseTable[1024];
// The border damping by the distance to a region border in whole pixels,
// decreasing from 7894647 at 0 to 0 at 255.
extern const int32_t weightTable[256];

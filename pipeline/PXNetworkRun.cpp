/*
 * Checks that two 3-byte-per-pixel row blocks match in size and copies one into the other.
 */
#include "pipeline/PXNetworkRun.h"

#include <cstring>

namespace PXNetworkRun {

int checkRows(const Rows& source, const Rows& destination)
{
    if (!source.data || !destination.data || source.width <= 0 || source.height <= 0 ||
        source.stride < source.width * 3 || destination.stride < destination.width * 3)
        return PX_ERR_INVALID_ARGUMENT;
    // This equality also rules out a destination with zero or negative sides.
    if (source.width != destination.width || source.height != destination.height)
        return PX_ERR_SIZE;
    return 0;
}

// Tests nothing itself, so checkRows() comes first; destination padding stays untouched.
void copyRows(const Rows& source, const Rows& destination)
{
    const size_t row = size_t(source.width) * 3;
    for (int y = 0; y < source.height; ++y)
        std::memmove(destination.data + size_t(y) * size_t(destination.stride),
                     source.data + size_t(y) * size_t(source.stride), row);
}

} // namespace PXNetworkRun

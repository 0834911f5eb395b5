#pragma once

// Where the luma byte of pixel c lies in a row, by format code, as the tests
// address it: 0x501 byte 2c, 0x506 byte 2c + 2 (even c) or 2c - 2 (odd c),
// the luma plane of the planar and semi-planar codes byte c.

#include "imaging/PXImageOffscreen.h"

#include <cstdint>

inline int testLumaByte(uint32_t format, int c)
{
    if (format == IMG_FMT_YUYV)
        return 2 * c;
    if (format == IMG_FMT_Y1VY0U)
        return (c & 1) ? 2 * c - 2 : 2 * c + 2;
    return c;
}

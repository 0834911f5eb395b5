#pragma once

// What the stand-in colour blend was asked to do, call by call. Empty when
// the library's own kernel is linked (AFM_COLOR_BY_MASK_STAND_IN is then 0).

#include <cstdint>
#include <vector>

#include "face/makeup/AFMMask.h"

namespace afm_test {

struct ColorByMaskCall
{
    AFMRect rect;
    const uint8_t* data;
    int64_t pitch;
    uint32_t colour;
    int64_t intensity;
    int64_t flags;
};

std::vector<ColorByMaskCall>& colorByMaskCalls();

} // namespace afm_test

#pragma once

#include <cstdint>

// The amounts of the Adjust tool's highlight, shadow and haze sliders, as the
// panel sends them: highlight and shadow -100..100, dehaze 0..50.
struct PXCVParameters
{
    int32_t highlight = 0;
    int32_t shadow = 0;
    int32_t dehaze = 0;

    bool isDefault() const { return highlight == 0 && shadow == 0 && dehaze == 0; }
};

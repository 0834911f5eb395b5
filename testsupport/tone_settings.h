#pragma once

// Settings of the Adjust tone chain shared by the tone tests and benchmarks.

#include "engines/tone/PXLomoEngine.h"

namespace tonetest {

// Every control of the chain away from its neutral value at once (with the
// cross-processing look, which no panel control switches on).
inline PXLomoEngineParam everyControlOn()
{
    PXLomoEngineParam p;
    p.effect = 1;
    p.filterBlue = 40;
    p.filterGreen = 120;
    p.filterRed = 230;
    p.filterOpacity = 60;
    p.contrast = 30;
    p.saturation = -20;
    p.vignetting = 40;
    p.blur = 60;
    p.exposure = 25;
    p.sharpness = 50;
    p.temperature = 6500;
    p.tint = -30;
    p.gamma = 10;
    p.vibrance = 45;
    return p;
}

} // namespace tonetest

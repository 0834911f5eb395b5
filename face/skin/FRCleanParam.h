#pragma once
// The per-region parameters of skin softening: per pyramid level the
// weight-map gain, the smoothing strength and the detail gain of the luma
// and the chroma planes, the filter flag words, the level counts and the
// tone strengths of the coarsest luma level. Gains and strengths are in
// 1/256 (256 = 1.0; a strength of 256 replaces a level by its filtered
// value).
#include <cstdint>

struct FRCleanParam
{
    int32_t lumaMapGain[6];
    int32_t lumaStrength[6];
    int32_t lumaDetailGain[5];
    uint32_t lumaFlags;   // byte k: filter flags of level k (k = 0 to 3; byte 3 serves deeper levels too)
    int32_t chromaMapGain[6];
    int32_t chromaStrength[6];
    int32_t chromaDetailGain[5];
    uint32_t chromaFlags;
    int32_t levels;         // luma pyramid levels, 2 to 6
    int32_t chromaLevels;   // levels of each chroma plane; 0 or less: chroma untouched
    int32_t whiteStrength;  // 0 to 256
    int32_t blackStrength;  // 0 to 256
};

#pragma once

// Pyramid filter driver of the noise-reduction engine: cuts an image into
// blocks, loads and filters them in waves on the worker pool, reports
// progress, and owns the per-worker working data of one call.

#include "engines/denoise/SLDFilter.h"

#include <cstdint>

// Progress callback: (percent 0-100, 0, user value); non-zero stops the filter.
typedef int64_t (*SLDProgressCallback)(uint64_t percent, uint64_t reserved, uint64_t user);

struct SLDPydJob
{
    SLDBlockJob* loaded;
    SLDMemCtx mem;
    SLDImg* src;
    SLDImg* dst;
    int32_t stepWidth;
    int32_t stepHeight;
    int32_t x;
    int32_t y;
    SLDImgNoiseConfig* cfg;
    SLDPydFltParam* param;
    int32_t index;
    int64_t result;
};

int32_t SLDPyramid_Filter(SLDMemCtx mem, SLDImg* src, SLDImg* dst, SLDImgNoiseConfig* cfg, SLDPydFltParam* param,
                          SLDProgressCallback callback, uint64_t user);
int32_t SLDPyd_Flt_Parallel(SLDMemCtx mem, SLDImg* src, SLDImg* dst, SLDImgNoiseConfig* cfg, SLDPydFltParam* param,
                            SLDProgressCallback callback, uint64_t user);
int32_t SLDLoopNext(int32_t* x, int32_t* y, int32_t stepW, int32_t stepH, const SLDRect* rect);
int32_t SLDCreateTmpImgData(SLDMemCtx mem, SLDTmpImgData* tmp, const SLDImg* src, int32_t L, int32_t C,
                            uint32_t lumaCodes, uint32_t chromaCodes);
// Frees everything and clears the record. The level counts and plane count
// are those of the creation; the record remembers them, so a mismatch cannot
// free past its arrays.
void SLDReleaseTmpImgData(SLDMemCtx mem, SLDTmpImgData* tmp, int32_t L, int32_t C, int32_t k);
// Pyramid level counts of a denoise call: the size is first rounded as the
// format needs (YUYV and the 4:2:0 layouts: width and height down to even;
// the other 4:2:2 layouts: the width), then L = 2 up to 76,800 pixels, 3
// below 307,200 and 4 from there; C = L, or L - 1 for subsampled layouts.
// The rounded size goes to *roundedW, *roundedH when given.
void SLDLevelCountsForImage(int32_t width, int32_t height, uint32_t interiorFormat, int32_t* L, int32_t* C,
                            int32_t* roundedW, int32_t* roundedH);
// A level code word for `levels` levels: the bytes of the unused coarse
// levels, from byte 2 down, take the code of level 3.
uint32_t SLDFoldLevelCodes(uint32_t word, int32_t levels);
void SLDGetBlockStepEx(const SLDImg* img, int32_t L, int32_t C, uint32_t lumaCodes, uint32_t chromaCodes,
                       int32_t* stepW, int32_t* stepH);

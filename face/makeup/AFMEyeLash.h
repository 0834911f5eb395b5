#pragma once

// Eye lashes: a grey lash template (dark lashes on 255, three key points)
// drawn along the upper lid of each eye, and along the lower lid when that
// is switched on, in the lash colour; the right eye takes the mirrored
// template. A template larger than its place on the face is first reduced
// by whole factors. Codes as the eye line's (AFMEyeLine.h); the area query
// reports -1202 for an upper template without three key points.

#include <cstdint>

#include "face/makeup/AFMHandle.h"

int64_t AFM_SetLashIntensity(AFMHandle* h, int64_t level);
int64_t AFM_SetEyeLashColor(AFMHandle* h, uint32_t colour);
int64_t AFM_EnableLowerEyeLash(AFMHandle* h, int64_t on);
int64_t AFM_SetUpperEyeLashModel(AFMHandle* h, const AFMModel* model);
int64_t AFM_SetLowerEyeLashModel(AFMHandle* h, const AFMModel* model);
int64_t AFM_EyeLash(AFMHandle* h, const AFMImg* image, int64_t unused0, int64_t unused1);
int64_t AFM_GetEyeLashArea(AFMHandle* h, int32_t* left, int32_t* right);

int64_t afmUpperEyeLash(void* mem, AFMImg* img, const __tag_point* eyeL, const __tag_point* eyeR,
                        const AFMModel* tpl, uint32_t colour, int64_t intensity);
int64_t afmLowerEyeLash(void* mem, AFMImg* img, const __tag_point* eyeL, const __tag_point* eyeR,
                        const AFMModel* tpl, uint32_t colour, int64_t intensity);
// One eye: nothing for an empty area or g = 0; the area warped in mode 3
// with fill 255, inverted, and multiplied in at g (kernel scale).
int64_t afmEyeLashByThreePts(void* mem, AFMImg* img, const AFMAreaMask* area, const __tag_point* tplTri,
                             const __tag_point* eyeTri, uint32_t colour, int64_t g);
int64_t afmEyeLashArea(const __tag_point* eyeL, const __tag_point* eyeR, const AFMModel* upper,
                       const AFMModel* lower, int32_t* left, int32_t* right);

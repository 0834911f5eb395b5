#pragma once

// The two iris effects of a face: recolouring (a tone curve from the iris's
// own luma histogram, then a tint through a grey iris texture, mirrored for
// the second eye) and contact lenses (a BGR lens picture turned by the eye
// roll and painted over each iris). Both make sure iris detection has run
// (AFM_IrisMaskDetect), scale their strength by the white of the eye, and
// paint only inside each iris box, cut to the frame, in the frame's own YUV
// layout.
//
// Results: 0; -2 a null handle, image or masks; -101 a frame outside the
// YUV family; -201 no memory; -1501 a model of the wrong kind (checked
// before anything is painted); -1506 no model; iris detection's codes.

#include <cstdint>

#include "face/makeup/AFMHandle.h"

int64_t AFM_SetIrisColor(AFMHandle* h, int32_t bgr);
int64_t AFM_SetIrisModel(AFMHandle* h, const AFMModel* model);
int64_t AFM_SetIrisIntensity(AFMHandle* h, int64_t intensity);
int64_t AFM_SetContactLenIntensity(AFMHandle* h, int64_t intensity);
int64_t AFM_SetLenModel(AFMHandle* h, const AFMModel* model, uint64_t actual);

int64_t AFM_IrisColor(AFMHandle* h, const AFMImg* image);
int64_t AFM_ContactLen(AFMHandle* h, const AFMImg* image);

// The strengths: min(180, I (Lw/2 + 128) / 100) and
// min(256, (6 I / 8) (Lw/2 + 128) / 100), Lw the white of the eye.
int64_t afmIrisStrength(int64_t intensity, int64_t lumWhite);
int64_t afmLensStrength(int64_t intensity, int64_t lumWhite);

// The engine-side forms on interior images.
int64_t IrisColor(void* mem, AFMImg* image, const AFMIrisMask* masks, const AFMEyeTransform* t, const AFMModel* model,
                  int32_t colour, int64_t intensity);
int64_t ContactLens(void* mem, AFMImg* image, const AFMIrisMask* masks, const AFMEyeTransform* t,
                    const AFMModel* model, int64_t intensity, uint64_t actual);
// The iris contrast step of one eye (luma only).
int64_t _IrisToneCurve(void* mem, AFMImg* image, const AFMIrisMask* mask, const AFMEyeTransform* t);
// The 256-entry tone curve for an iris luma histogram (bins 0..255).
void afmIrisToneCurve(const int64_t* hist, int64_t* curve);

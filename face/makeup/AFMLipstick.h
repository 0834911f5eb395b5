#pragma once

// The lip effects of one face: lipstick (a colour laid over the lip mask,
// the lips keeping their shading) and lip gloss (white over the brightest
// part of the lips), in one call with the gloss first; their settings in
// the handle; the hue-adaptive lip mask switch; the lip template; a ready
// lip mask handed in; the rectangle the lip template covers; and a lip
// tattoo that warps a colour template onto the lips.
//
// Results: 0; -2 a missing argument; -201 no memory; -1202 a template
// without six key points (or the lip template in the seven-plus-seven
// mode); -1203 no lip points; -1506 no template; the lip mask's, the point
// reduction's, the gloss mask's or the warp's code.

#include <cstdint>

#include "face/makeup/AFMHandle.h"

// Gloss, then lipstick, on the image (public format code, edited in
// place). The two further arguments are not used. When the lipstick, gloss
// and smooth intensities are all below 1 nothing is done.
int64_t AFM_LipStick(AFMHandle* h, const AFMImg* image, int64_t unused0, int64_t unused1);
int64_t AFM_SetLipStickIntensity(AFMHandle* h, int64_t value);
int64_t AFM_SetLipGlossIntensity(AFMHandle* h, int64_t value);
int64_t AFM_SetLipSmoothIntensity(AFMHandle* h, int64_t value);
int64_t AFM_SetLipLineIntensity(AFMHandle* h, int64_t value);
int64_t AFM_SetLipTattoosIntensity(AFMHandle* h, int64_t value);
int64_t AFM_SetLipStickColor(AFMHandle* h, uint32_t colour);
int64_t AFM_SetLipLineColor(AFMHandle* h, uint32_t colour);
// A change of the flag drops the cached lip mask.
int64_t AFM_EnableAdaptiveLipMask(AFMHandle* h, int64_t flag);
int64_t AFM_SetLipModel(AFMHandle* h, const AFMModel* model);
int64_t AFM_SetLipTattoosModel(AFMHandle* h, const AFMModel* model);
// Replaces the cached lip mask by a copy of mask, which the lip effects then
// use as it is (no refinement, no feathering).
int64_t AFM_SetLipMask(AFMHandle* h, const AFMAreaMask* mask);
int64_t AFM_GetLipArea(AFMHandle* h, AFMRect* out);
int64_t AFM_LipTattoos(AFMHandle* h, const AFMImg* image);

// The lip mask part inside the image, every pixel at its own place; empty
// when the two do not meet.
AFMAreaMask afmClipMaskToImage(const AFMAreaMask* mask, const AFMImg* img);
// Gloss at level (0 to 100): the gloss mask at level * 256 / 100, then
// white blended under it.
int64_t afmLipGloss(void* mem, AFMImg* img, const AFMAreaMask* lipMask, const __tag_point* six, int64_t level,
                    const AFMModel* model);
// The colour blended under the lip mask at level * 256 / 100 with the
// lips' shading kept. Returns 0.
int64_t afmLipStick(void* mem, AFMImg* img, const AFMAreaMask* lipMask, uint32_t colour, int64_t level);
int64_t afmLipTattoos(void* mem, AFMImg* img, const __tag_point* six, const AFMModel* model,
                      const AFMAreaMask* lipMask, int64_t intensity);
// The union of the template rectangle mapped by both lip triangles.
int64_t afmLipArea(const __tag_point* six, const AFMModel* model, AFMRect* out);

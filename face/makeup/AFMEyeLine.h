#pragma once

// Eye line: a grey template (dark marks on 255, three key points: corner,
// lid middle, corner, drawn for the left eye) warped onto the upper lid of
// each eye, and onto the lower lid when that is switched on, and multiplied
// into the frame in the line colour; the right eye takes the mirrored
// template. A colour texture (alpha plane and a packed B G R plane) is
// warped channel by channel instead and recolours a YUYV frame by hue and
// saturation.
//
// Results: 0 (also for a level of 0 or less); -2 a missing argument; -101
// a colour texture on a frame other than YUYV; -201 no memory or a warp
// footprint above four frames; -1202 a template without three key points,
// eye points without area (zeros, collinear) or a flat template triangle;
// -1203 no eye points; -1502 a template that is not 8-bit grey (colour
// texture: planes too narrow); -1505 area query of a template without
// three key points; -1506 no template.

#include <cstdint>

#include "face/makeup/AFMHandle.h"

int64_t AFM_SetEyeLineIntensity(AFMHandle* h, int64_t level);
int64_t AFM_SetEyeLineColor(AFMHandle* h, uint32_t colour);
int64_t AFM_EnableLowerEyeLine(AFMHandle* h, int64_t on);
// Keep the caller's key points and planes (they must outlive their use) and
// the image record with its interior format code.
int64_t AFM_SetUpperEyeLineModel(AFMHandle* h, const AFMModel* model);
int64_t AFM_SetLowerEyeLineModel(AFMHandle* h, const AFMModel* model);
int64_t AFM_EyeLine(AFMHandle* h, const AFMImg* image, int64_t unused0, int64_t unused1);
// The rectangles {left, top, right, bottom} the upper and lower templates
// cover on the left and the right eye (lower included whether or not it is
// switched on).
int64_t AFM_GetEyeLineArea(AFMHandle* h, int32_t* left, int32_t* right);

// The triangles of a lid: the left eye's (E0, E1, E2) or (E0, E3, E2), the
// right eye's reversed, (E2, E1, E0) or (E2, E3, E0).
void afmLidTriangle(const __tag_point* eye, bool lower, bool rightEye, __tag_point* out);

int64_t afmUpperEyeLine(void* mem, AFMImg* img, const __tag_point* eyeL, const __tag_point* eyeR,
                        const AFMModel* tpl, uint32_t colour, int64_t intensity);
int64_t afmLowerEyeLine(void* mem, AFMImg* img, const __tag_point* eyeL, const __tag_point* eyeR,
                        const AFMModel* tpl, uint32_t colour, int64_t intensity);
int64_t afmUpperEyeLine_ByBGRMask(void* mem, AFMImg* img, const __tag_point* eyeL, const __tag_point* eyeR,
                                  const AFMModel* tpl, int64_t intensity);
int64_t afmLowerEyeLine_ByBGRMask(void* mem, AFMImg* img, const __tag_point* eyeL, const __tag_point* eyeR,
                                  const AFMModel* tpl, int64_t intensity);
// The template area warped through the triangles into a new mask (mode 0,
// fill 0); out belongs to the caller, also after an error.
int64_t afmCopyMaskByThreePts(void* mem, const AFMAreaMask* area, const __tag_point* tplTri,
                              const __tag_point* eyeTri, AFMAreaMask* out);
int64_t afmEyeLineArea(const __tag_point* eyeL, const __tag_point* eyeR, const AFMModel* upper,
                       const AFMModel* lower, int32_t* left, int32_t* right);

// The grey-template painting the line and the lashes share: the marked
// area (pixels not 255) of the template, inverted, warped onto each eye's
// lid (lashes: in the reducing mode with fill 255, inverted after the
// warp) and multiplied into the frame at level * 256 / 100.
enum class AFMLidMark { Line, Lash };
int64_t afmPaintLidTemplate(void* mem, AFMImg* img, const __tag_point* eyeL, const __tag_point* eyeR,
                            const AFMModel* tpl, uint32_t colour, int64_t intensity, bool lower, AFMLidMark kind);
// The area of the upper and lower templates of the line or the lashes; the
// code for a wrong upper key count differs (line -1505, lashes -1202).
int64_t afmLidTemplateArea(const __tag_point* eyeL, const __tag_point* eyeR, const AFMModel* upper,
                           const AFMModel* lower, int32_t* left, int32_t* right, int64_t upperCountCode);

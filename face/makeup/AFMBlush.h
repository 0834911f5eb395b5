#pragma once

// Blush: a grey template of one to four planes (one colour and level per
// plane) warped onto the first cheek by the three-point map of its key
// points onto the cheek triple (face contour, eye corner, mouth corner),
// mirrored left to right for the second cheek, cut at the eyes, faded by
// the face mask when the handle holds one, and multiplied into the frame.
// A colour-template form blends a BGR picture instead.
//
// Results: 0 (also when every level is 0 or less); -1 the face mask is
// empty or wider than the frame; -2 a missing argument; -101 a warped
// colour picture of the wrong format; -201 no memory or a warp footprint
// above four frames; -1202 a template without three key points, cheek
// points without area (zeros, collinear) or a flat template triangle;
// -1203 the outline gave no cheek points (26-point sets); -1502 a template
// that is not grey with one to four planes (colour form: not BGR); -1505
// area query of a template without three key points; -1506 no template;
// -1507 a channel count that differs from the template's planes, or a
// multi setter's count outside 1..4; the eye-mask builder's code.

#include <cstdint>

#include "face/makeup/AFMHandle.h"

int64_t AFM_Blush(AFMHandle* h, const AFMImg* image, int64_t unused0, int64_t unused1);
int64_t AFM_SetBlushIntensity(AFMHandle* h, int64_t level);
int64_t AFM_SetBlushMultiIntensity(AFMHandle* h, const int64_t* levels, int64_t n);
int64_t AFM_SetBlushMultiColor(AFMHandle* h, const uint32_t* colours, int64_t n);
// Keeps the caller's key points and planes (they must outlive their use)
// and the image record with its interior format code.
int64_t AFM_SetBlushModel(AFMHandle* h, const AFMModel* model);
// The frame rectangles {left, top, right, bottom} the whole template covers
// on the first and the second cheek.
int64_t AFM_GetBlushArea(AFMHandle* h, int32_t* first, int32_t* second);

// The kernel intensity of a level: 128 i / 100 up to 50, (192 i - 6400) /
// 50 above, limited to 0..256.
int64_t afmBlushStrength(int64_t level);

// One plane over both cheeks, serial and as two work items (the same
// result). limit caps each warp's footprint (0: four frames).
int64_t afmBlush(void* mem, AFMImg* frame, const __tag_point* tripleA, const __tag_point* tripleB,
                 const AFMAreaMask* eyeA, const AFMAreaMask* eyeB, const AFMModel* tpl, uint32_t colour,
                 int64_t level, const AFMMask* faceMask);
int64_t afmBlush_Parallel(void* mem, void* thread, AFMImg* frame, const __tag_point* tripleA,
                          const __tag_point* tripleB, const AFMAreaMask* eyeA, const AFMAreaMask* eyeB,
                          const AFMModel* tpl, uint32_t colour, int64_t level, const AFMMask* faceMask);
// One pass per plane, stopping at the first error (earlier planes stay).
int64_t afmBlush_ByChannel(void* mem, void* thread, AFMImg* frame, const __tag_point* tripleA,
                           const __tag_point* tripleB, const AFMAreaMask* eyeA, const AFMAreaMask* eyeB,
                           const AFMModel* tpl, const uint32_t* colours, const int64_t* levels, int64_t multiThread,
                           const AFMMask* faceMask);
// One cheek from a template window (rectangle in template pixels).
int64_t afmBlushOneSide(void* mem, AFMImg* frame, const AFMAreaMask* window, const __tag_point* keys,
                        const __tag_point* triple, const AFMAreaMask* eyeMask, uint32_t colour, int64_t level,
                        const AFMMask* faceMask);

struct AFMBlushWorkItem
{
    void* mem;
    AFMImg* frame;
    AFMAreaMask window;
    __tag_point keys[3];
    const __tag_point* triple;
    const AFMAreaMask* eyeMask;
    const AFMMask* faceMask;
    uint32_t colour;
    int64_t level;
    int64_t result;
};
void afmBlushWorkItem(void* item);

// Multiplies the area mask by the face mask, bilinear over cells of
// s = frameWidth / mask width pixels: m <- m f >> 8. -1 for an empty face
// mask or one wider than the frame.
int64_t afmAreaMaskMulFaceMask(const AFMMask* faceMask, int64_t frameWidth, int64_t frameHeight, AFMAreaMask* mask);
int64_t afmBlushArea(const __tag_point* tripleA, const __tag_point* tripleB, const AFMModel* tpl, int32_t* first,
                     int32_t* second);

// The colour-template form (BGR, 0x00700013, three key points): the warped
// picture is whitened under the eye masks, faded to white outside the face
// and multiplied into the frame.
int64_t afmBlush_MultiColor(void* mem, AFMImg* frame, const __tag_point* tripleA, const __tag_point* tripleB,
                            const AFMAreaMask* eyeA, const AFMAreaMask* eyeB, const AFMModel* tpl, int64_t level,
                            const AFMMask* faceMask);
int64_t afmBlush_MultiColor_Parallel(void* mem, void* thread, AFMImg* frame, const __tag_point* tripleA,
                                     const __tag_point* tripleB, const AFMAreaMask* eyeA, const AFMAreaMask* eyeB,
                                     const AFMModel* tpl, int64_t level, const AFMMask* faceMask);
int64_t afmBlushMultiColorOneSide(void* mem, AFMImg* frame, const AFMImg* tpl, const __tag_point* keys,
                                  const __tag_point* triple, const AFMAreaMask* eyeMask, int64_t level,
                                  const AFMMask* faceMask);
struct AFMBlushMultiColorWorkItem
{
    void* mem;
    AFMImg* frame;
    const AFMImg* tpl;
    __tag_point keys[3];
    const __tag_point* triple;
    const AFMAreaMask* eyeMask;
    const AFMMask* faceMask;
    int64_t level;
    int64_t result;
};
void afmBlushMultiColorWorkItem(void* item);
// Fades a BGR picture placed at (left, top) of the frame toward white
// outside the face; pure white pixels are skipped. -1 as the mask form.
int64_t afmImgFadeByFaceMask(const AFMMask* faceMask, int64_t frameWidth, int64_t frameHeight, AFMImg* img,
                             int64_t left, int64_t top);

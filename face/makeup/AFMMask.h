#pragma once

// The makeup engine's masks: rectangles, plain 8-bit masks and masks placed
// in image coordinates, their copies, fills and bounding rectangles, seed
// fills under pixel-test and pixel-value callbacks, hole filling and lines
// into 8-bit planes.
//
// Results: 0 success, -1 a size mismatch, -2 a bad argument, -201 no
// memory; the fills return counts.

#include <cstdint>

#include "face/makeup/AFMImg.h"

struct AFMMask
{
    uint8_t* data;
    int64_t pitch;
    int64_t width;
    int64_t height;
};

// data is the value at image pixel (rect.left, rect.top); empty when null.
struct AFMAreaMask
{
    uint8_t* data;
    int64_t pitch;
    AFMRect rect;
};

// Non-zero when a pixel belongs to the region; null means value == reference.
using AFMMatchFunc = int64_t (*)(int64_t value, int64_t reference);
// The value to write from the old one; null means the fixed fill value.
using AFMValueFunc = int64_t (*)(int64_t old);

int64_t afmfunIsLess(int64_t value, int64_t reference);
int64_t afmfunIsMore(int64_t value, int64_t reference);
int64_t afmfunIsEqual(int64_t value, int64_t reference);
int64_t afmfunSetSrc(int64_t old);
int64_t afmfunSub(int64_t a, int64_t b);
int64_t afmfunMax(int64_t a, int64_t b);
int64_t afmfunMin(int64_t a, int64_t b);
int64_t afmfunMinColor(int64_t a, int64_t b);

AFMRect afmRectSet(int64_t left, int64_t top, int64_t right, int64_t bottom);
AFMRect afmRectTrim(AFMRect r, int64_t l, int64_t t, int64_t rt, int64_t b);
AFMRect afmRectUnion(AFMRect a, AFMRect b);
AFMRect afmRectIntersect(AFMRect a, AFMRect b);

int64_t afmMaskCreate(void* mem, AFMMask* mask, int64_t width, int64_t height);
void afmMaskRelease(void* mem, AFMMask* mask);
int64_t afmMaskCpy(const AFMMask* src, AFMMask* dst);
int64_t afmMaskSet(AFMMask* mask, uint8_t value);
int64_t afmMaskFill(AFMMask* mask, void* ignored, AFMMatchFunc test, int64_t reference, AFMValueFunc value,
                    uint8_t fill);
AFMRect afmMaskValid(const AFMMask* mask, uint8_t value);
int64_t afmMaskDilate(void* mem, const AFMMask* src, AFMMask* dst, int64_t size);
int64_t afmMaskErode(void* mem, const AFMMask* src, AFMMask* dst, int64_t size);
int64_t afmMask2Img(const AFMMask* mask, AFMImg* out);
int64_t afmImg2Mask(const AFMImg* img, AFMMask* out);

int64_t afmAreaMaskCreate(void* mem, AFMAreaMask* mask, const AFMRect* rect);
void afmAreaMaskRelease(void* mem, AFMAreaMask* mask);
int64_t afmAreaMaskSet(AFMAreaMask* mask, uint8_t value);
int64_t afmAreaMaskCpy(const AFMAreaMask* src, AFMAreaMask* dst);
int64_t afmAreaMask2Mask(AFMMask* out, const AFMAreaMask* in);
// The 1 x 1 rectangle at the area's top-left corner when nothing matches.
AFMRect afmAreaMaskValid(const AFMAreaMask* mask, AFMMatchFunc test, int64_t reference);
int64_t afmAreaMaskTrim(AFMAreaMask* out, const AFMAreaMask* in, const AFMRect* r);
// A copy with dx added to left and dy to top only.
int64_t afmAreaMaskOffset(AFMAreaMask* out, const AFMAreaMask* in, int64_t dx, int64_t dy);

// 4-connected scan-line fill from (x, y) over the pixels of src that match,
// written into dst (which may be src when the written value does not
// match). The segment stack holds 2 x height runs; when it is full the fill
// ends early. Bounds (right and bottom exclusive) when given. Returns the
// pixels written.
int64_t afmMaskFillBySeed(void* mem, const AFMMask* src, AFMMask* dst, AFMRect* bounds, int64_t x, int64_t y,
                          AFMMatchFunc test, int64_t reference, AFMValueFunc value, uint8_t fill);
// The pixel-stack fill, limited to the non-zero pixels of limit when given.
int64_t afmMaskFillBySeedEx(void* mem, const AFMMask* src, AFMMask* dst, AFMRect* bounds, const AFMMask* limit,
                            int64_t x, int64_t y, AFMMatchFunc test, int64_t reference, AFMValueFunc value,
                            uint8_t fill);
// Closes the outline of the matching region in place: its top and bottom
// rows and leftmost and rightmost columns between their extremes, then four
// monotone chains of straight segments between the corners. 0 (nothing for
// a region under two rows or columns), -2 for a null mask.
int64_t afmMaskConvex(AFMMask* mask, AFMMatchFunc test, int64_t reference, AFMValueFunc value, uint8_t fill);
// Sets every matching pixel not 4-connected to a border 0 pixel through
// matching pixels to fill. 0, -2, -201 (plane unchanged).
int64_t afmFillHollowInGray(void* mem, uint8_t* plane, int64_t pitch, int64_t width, int64_t height,
                            AFMMatchFunc test, int64_t reference, uint8_t fill);
// Lines clipped to the plane: 1 pixel wide for t = 0, else a band of
// half-width t.
int64_t afmDrawLineInGray(uint8_t* plane, int64_t pitch, int64_t width, int64_t height, const __tag_point* p0,
                          const __tag_point* p1, uint8_t value, int64_t t);
// End points in fixed point (scale units per pixel), rounded to pixels.
int64_t afmDrawFloatLineInGray(uint8_t* plane, int64_t pitch, int64_t width, int64_t height, const __tag_point* p0,
                               const __tag_point* p1, int64_t scale, uint8_t value);

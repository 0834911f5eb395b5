#pragma once

// The makeup engine's image record and its kit: creation and release,
// copies, offsets, fills, per-pixel access in every interior layout,
// resizing, simple drawing, a bounding-rectangle search, the 16-bit integral
// image and the box filter built on it. Plain functions on caller-owned
// records; the only memory taken goes through MMemAlloc.
//
// Results: 0 success, -1 a null plane, -2 a parameter out of range, -101 an
// unsupported or mismatched format, -201 out of memory, -1202 a line end
// outside the image.

#include <cstdint>

#include "imaging/PXImageOffscreen.h" // __tag_point, the landmark point layout

// Right and bottom are exclusive wherever a rectangle bounds pixels.
struct AFMRect
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// format: interior code inside the engine, public code at the API. A record
// made by afmImgCreate owns plane[0]; the other planes point into it.
struct AFMImg
{
    uint32_t format;
    int32_t width;
    int32_t height;
    uint8_t* plane[4];
    int32_t pitch[4];
};

// first << 16 | second << 8 | third: Y U V for YUV layouts, the stored bytes
// in memory order for the 3-byte chunky layouts.
using AFMColor24 = uint32_t;

struct AFMEllipse
{
    int64_t cx;
    int64_t cy;
    int64_t a;
    int64_t b;
    int64_t angleDegrees;
};

// Integral image sample types: unsigned and signed 8-bit samples.
constexpr uint32_t kAFMTypeU8 = 16;
constexpr uint32_t kAFMTypeS8 = 272;

// Copies the record, converting a public format code to its interior code;
// a code outside the table passes unchanged. Returns out.
AFMImg* AFM_TransToInteriorImgFmt(AFMImg* out, const AFMImg* in);

// Stores format, width, height, the 4-byte padded pitches and one buffer
// holding all planes in order. -2 for a width or height below 1, -101 for an
// unsupported chunky family or a planar code with no planes, -201 when the
// buffer cannot be had (plane[0] is then null).
int64_t afmImgCreate(void* mem, AFMImg* img, uint32_t format, int64_t width, int64_t height);
void afmImgRelease(void* mem, AFMImg* img);

// Copies src's width x height pixels plane by plane, every chroma sample
// and packed group included (an odd width or height keeps its last chroma
// column and row). Nothing for the same record; -101 for different formats,
// a destination smaller than the source or an unsupported layout; -1 for a
// null plane (planes before it are copied).
int64_t afmImgCpy(const AFMImg* src, AFMImg* dst);
// Copies a w x h block from (srcX, srcY) to (dstX, dstY), every plane with
// its subsampling (chroma positions and sizes divided by the plane's
// factors, rounded toward zero, except that a block ending at the odd last
// column or row of both images also copies that half-covered chroma; packed
// layouts whose groups the block cuts are copied pixel by pixel). -101
// for different formats or an unsupported layout, -1 for a null plane, -2
// for a block outside either image.
int64_t afmImgCpyEx(const AFMImg* src, int64_t srcX, int64_t srcY, AFMImg* dst, int64_t dstX, int64_t dstY,
                    int64_t w, int64_t h);
// Moves the plane pointers in place to pixel (x, y). Returns 0.
int64_t afmImgOffset(AFMImg* img, int64_t x, int64_t y);
int64_t afmImgOffset_YUYV(AFMImg* img, int64_t x, int64_t y);
// Fills every plane's rows with value. Returns 0.
int64_t afmImgSet(AFMImg* img, uint8_t value);
AFMRect afmImgRect(int32_t w, int32_t h);

// Per-pixel access by the layout table; codes outside it read 0 and write
// nothing (0x24200013 and 0x10400013 are read-only). Callers keep (x, y)
// inside the image; debug builds assert it.
AFMColor24 afmImgGetPixel(const AFMImg* img, int64_t x, int64_t y);
void afmImgSetPixel(AFMImg* img, int64_t x, int64_t y, AFMColor24 v);
uint32_t afmImgGetY(const AFMImg* img, int64_t x, int64_t y);
AFMColor24 afmImgGetPixel_YUYV(const AFMImg* img, int64_t x, int64_t y);
void afmImgSetPixel_YUYV(AFMImg* img, int64_t x, int64_t y, AFMColor24 v);

// Resizing: grey planes by afmGrayResize, decimation by nearest sampling
// (YUYV mode 0 by 16.16 steps; BGR mode 3 the box average of afmGrayResize
// per colour byte), enlargement bilinear by source cells.
int64_t afmImgResize(const AFMImg* src, AFMImg* dst, uint32_t mode);
// Modes: 3 box average with whole factors, 1 peak and centre, 0 nearest.
int64_t afmGrayResize(const uint8_t* src, int64_t srcPitch, int64_t srcW, int64_t srcH, uint8_t* dst,
                      int64_t dstPitch, int64_t dstW, int64_t dstH, uint32_t mode);

// Drawing, clipped to the image.
int64_t afmDrawRectInImage(AFMImg* img, const AFMRect* rect, AFMColor24 colour, int64_t t);
int64_t afmDrawPointInImage(AFMImg* img, const __tag_point* c, AFMColor24 colour, int64_t r);
int64_t afmDrawEllipseInImage(AFMImg* img, const AFMEllipse* e, AFMColor24 colour);
// -1202 when an end point lies outside the image; nothing when p0 = p1.
int64_t afmDrawLineInImage(AFMImg* img, const __tag_point* p0, const __tag_point* p1, AFMColor24 colour, int64_t t);

// Bounding rectangle of the pixels of a 0x00700013 image differing from the
// background; {0, 0, 0, 0} for other formats or no such pixel.
AFMRect afmImgGetValidRect(const AFMImg* img, AFMColor24 background);

// (width + 1) x (height + 1) sums at a stride of `stride` elements, row and
// column 0 zero, wrapping modulo 65536; sums of squares in sqsum when given.
// Types 16 (unsigned) and 272 (signed bytes); other types write nothing.
// Returns 0, or -2 for a null pointer or a stride below width + 1.
int64_t afmIntegral(const uint8_t* src, uint32_t srcPitch, uint32_t type, uint16_t* sum, int32_t* sqsum,
                    uint32_t stride, uint32_t width, uint32_t height);
// Mean of the k x k window from (x - k/2, y - k/2), zeros outside. 0 without
// output when width < k, k = 0 or k > height; -2 for k above 16 (the 16-bit
// sums would wrap); -201 when a work buffer cannot be had. Source and
// destination may be the same plane.
int64_t afmSmoothBlock(void* mem, const uint8_t* src, uint32_t srcPitch, uint32_t srcType, uint8_t* dst,
                       uint32_t dstPitch, uint32_t dstType, uint32_t width, uint32_t height, uint32_t k);

#pragma once

// Masks with a valid rectangle (FMRectMask, FMImage.h) and the rectangle
// operations of the matting. Operations that work over the valid rectangle
// visit its rows top..bottom - 1 and columns left..right - 1 (clipped to the
// mask) and do nothing when it is empty. Bytes between a row's width and its
// pitch are never touched. The memory context is ignored.
//
// Codes: 0; -2 a missing record (or, for the seed fill, a mask over 32,767
// on a side); -201 no memory (the mask is then unchanged); -202 masks of
// different sizes; -4002 a missing mask (FM_MaskClose_Cross).
//
// A test callback receives a pixel's value and the reference value and
// returns non-zero for a match (without one a pixel matches when it equals
// the reference); a value callback receives the matched pixel's value, the
// fill value and an extra term (the line's remainder for FM_MaskDrawLine, 0
// elsewhere) and returns the byte to write (without one the fill value).

#include "face/matting/FMImage.h"

using FMMaskTest = int32_t (*)(int32_t value, int32_t reference);
using FMMaskValue = int32_t (*)(int32_t value, int32_t fill, int32_t extra);

void FM_RectTrim(FRRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
FRRect FM_RectUnion(const FRRect* a, const FRRect* b);
// An empty intersection is returned as computed.
FRRect FM_RectIntersect(const FRRect* a, const FRRect* b);

// height x P(width) bytes, not cleared; an empty valid rectangle.
long FM_MaskCreate(void* memContext, FMRectMask* mask, int32_t width, int32_t height);
void FM_MaskRelease(void* memContext, FMRectMask* mask);
// Rows and the valid rectangle; nothing when both share their bytes.
long FM_MaskCpy(const FMRectMask* src, FMRectMask* dst);
void FM_MaskSet(FMRectMask* mask, int32_t value);
// Closing with a cross of arm r: dilation, then erosion, over the pixels at
// least r from every edge (the others keep their values).
long FM_MaskClose_Cross(void* memContext, FMRectMask* mask, int32_t arm);

// The morphology's one cross kernel: out(x, y) = the maximum (dilate) or
// minimum of in over the cross of the arm at (x, y), for the pixels at
// least arm from every edge; the others of out are not written. in and out
// differ.
void FM_CrossExtreme(const FMRectMask* in, FMRectMask* out, int32_t arm, bool dilate);

// Nearest-neighbour resampling of the whole source onto the whole destination.
long FM_MaskZoomOut(const FMRectMask* src, FMRectMask* dst);
// Valid rectangle = bounding box of the non-zero bytes, right at most
// width - 1 and bottom at most height - 1; (0, 0, 0, 0) for none.
void FM_MaskRange(FMRectMask* mask);
// The bounding box of the bytes that differ from value, offset by the valid
// rectangle's left and top; {width, height, 1, height} (before the offsets)
// when every byte equals it.
FRRect FM_MaskValidRect(const FMRectMask* mask, int32_t value);
// Low 16 bits: the first index whose byte is at least the threshold (n for
// none); high 16 bits: the last such index + 1 (0 for none).
uint32_t FM_MaskLineRange(const uint8_t* row, int32_t n, int32_t threshold);
// Over the minuend's valid rectangle: where the subtrahend is non-zero,
// max(minuend - subtrahend, 0).
long FM_MaskSub(const FMRectMask* minuend, const FMRectMask* subtrahend, FMRectMask* dst);
// Grey dilation / erosion with a square of side 2 (size / 2) + 1 (the source
// copied first, the border band kept); dst may be src.
long FM_MaskDilate(void* memContext, const FMRectMask* src, FMRectMask* dst, int32_t size);
long FM_MaskErode(void* memContext, const FMRectMask* src, FMRectMask* dst, int32_t size);
// Grey erosion with a cross of arm r; the border band of width r becomes 0.
long FM_MaskErod_Cross(void* memContext, const FMRectMask* src, FMRectMask* dst, int32_t arm);
// Larger / smaller of two masks over their valid rectangles.
long FM_MaskUnion(const FMRectMask* a, const FMRectMask* b, FMRectMask* dst);
long FM_MaskIntersect(const FMRectMask* a, const FMRectMask* b, FMRectMask* dst);
// Mean row (low 32 bits) and mean column (high 32 bits) of the bytes at
// least the threshold; 0 for none.
int64_t FM_MaskCenter(const FMRectMask* mask, uint8_t threshold);
// Pixel (x, y) takes the old (x - dx, y - dy), 0 from outside; the valid
// rectangle becomes empty.
long FM_MaskOffset(void* memContext, FMRectMask* mask, int32_t dx, int32_t dy);

// One row-by-row pass labelling the 4-connected regions of matching pixels
// of a plane. Labels are entry index + 1 (0 when the table is full); an
// entry's link is its own index with 0x4000 set for a region touching the
// frame, or the complement of the link of the entry it merged into. Sizes
// are 32-bit. At most 16,383 entries are used. Returns the entries used.
struct FMRegionEntry
{
    int32_t size;
    int32_t link;
};
int32_t FM_MaskColor(const uint8_t* plane, int32_t width, int32_t height, int32_t pitch, FMMaskTest test,
                     int32_t reference, int16_t* labels, FMRegionEntry* table, int32_t capacity);
// 4-connected fill from the seed inside the valid rectangle with a stack of
// 16-bit coordinates; the valid rectangle becomes the filled pixels' box.
// Returns the number filled; 0 when the stack cannot be had (the valid
// rectangle then shrinks to its first pixel); -2 for a missing mask or one
// over 32,767 on a side.
int32_t FM_MaskFillBySeed(void* memContext, FMRectMask* mask, int32_t seedX, int32_t seedY, FMMaskTest test,
                          int32_t reference, FMMaskValue value, int32_t fill);
// Every matching pixel of the valid rectangle gets the fill; returns the count.
int32_t FM_MaskFill(FMRectMask* mask, FMMaskTest test, int32_t reference, FMMaskValue value, int32_t fill);
void FM_MaskFill_Spec(FMRectMask* mask, uint8_t value, uint8_t newValue);
// Scan-line fill of the 8-connected region of bytes equal to value around
// the seed, inside the valid rectangle, with the caller's stack of (first
// column, last column, signed row) triples: rows reached going down have a
// positive code, going up 0 or less. Returns the number filled (0 when the
// seed byte differs, or value equals newValue); the valid rectangle becomes
// the filled pixels' box. Spans that do not fit the stack are dropped.
int32_t FM_MaskFillBySeed_ScanLine_Spec(FMRectMask* mask, int32_t seedX, int32_t seedY, uint8_t value,
                                        uint8_t newValue, int32_t* stack, int32_t stackLength);
// Two-pass 8-connected labelling of the pixels that differ from the
// background inside the valid rectangle (its first row and column count as
// background). The label plane (rectangle width x height i32, zeroed by the
// caller) receives region numbers 1, 2, ...; *regions a malloc'd array of
// one record per region (inclusive bounds in mask coordinates), freed by the
// caller. Returns the number of regions; -1 when the provisional labels
// outgrow their table (max(1000, area / 32)); -2 for a missing argument;
// -201.
struct FMConnectRegion
{
    int32_t left, top, right, bottom, count;
};
int32_t FM_GetAllConnectRgn(void* memContext, const FMRectMask* mask, uint8_t background, int32_t* labels,
                            FMConnectRegion** regions);
// A convex outline around the matching pixels of the valid rectangle: the
// top and bottom rows' and the outer columns' segments, then four chains of
// each row's outermost match joined by lines; the inside is not filled.
void FM_MaskConvex(FMRectMask* mask, FMMaskTest test, int32_t reference, FMMaskValue value, int32_t fill);
// A straight line, both ends included (nothing when they are equal).
void FM_MaskDrawLine(uint8_t* plane, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1, FMMaskValue value,
                     int32_t fill);

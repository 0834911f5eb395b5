#pragma once

// Region operations on masks: seed fills (a stack fill with callbacks and a
// scan-line fill over a caller's span stack), value replacement, a monotone
// outline around matching pixels, two connected-component labellings and
// the iterator that copies one connected region at a time, marking visited
// pixels in bit 0.

#include "face/image/FRMask.h"

#include <cstdint>

// Non-zero when a pixel belongs to the region; without one a pixel matches
// when it equals the reference.
typedef int (*FRMaskMatchFn)(uint8_t value, uint32_t reference);
// The byte to write for a pixel; without one the fill value's low byte.
typedef uint8_t (*FRMaskValueFn)(uint8_t value, uint32_t fill);

// One node of FRMaskColor's union-find table: the pixel count, and for a
// root its own index in bits 0-13 with bit 14 set when the component
// touches the border; a merged node holds the complement of its root's
// link.
struct FRLabelNode
{
    int16_t count;
    int16_t link;
};

// One region of FRGetAllConnectRgn: inclusive box in mask coordinates and
// pixel count.
struct FRRegionInfo
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t area;
};

// 4-connected components of the matching pixels of a plane; labels are i16
// per pixel (width x height, no padding), L > 0 naming node L - 1. At most
// maxNodes nodes (and no more than 16384) are used; further components
// stay 0.
void FRMaskColor(const uint8_t* plane, int32_t width, int32_t height, int32_t pitch, FRMaskMatchFn match,
                 uint32_t reference, int16_t* labels, FRLabelNode* nodes, int32_t maxNodes);

// 4-connected fill from (x, y) inside the valid rectangle; each pixel is
// looked at once. Returns the pixels written and sets valid to the box of
// the fill.
int32_t FRMaskFillBySeed(void* memContext, FRMask* mask, int32_t x, int32_t y, FRMaskMatchFn match,
                         uint32_t reference, FRMaskValueFn value, uint32_t fill);
// Rewrites every matching pixel of the valid rectangle; returns their count.
int32_t FRMaskFill(FRMask* mask, FRMaskMatchFn match, uint32_t reference, FRMaskValueFn value, uint32_t fill);
void FRMaskFill_Spec(FRMask* mask, uint8_t value, uint8_t fill);
// Scan-line fill of the 4-connected pixels equal to value around (x, y)
// (mask coordinates) inside the valid rectangle, with a caller's stack of
// stackInts ints (three per span, columns and rows relative to the
// rectangle). Returns the pixels written (0 when fill equals
// value or the seed does not match) and sets valid to the box of the fill.
int32_t FRMaskFillBySeed_ScanLine_Spec(FRMask* mask, int32_t x, int32_t y, uint8_t value, uint8_t fill,
                                       int32_t* stack, int32_t stackInts);
// Draws the monotone outline through the extreme matching pixels.
void FRMaskConvex(FRMask* mask, FRMaskMatchFn match, uint32_t reference, FRMaskValueFn value, uint32_t fill);
// 8-connected regions of the non-background pixels of the valid rectangle
// (its first row and column excluded); labels holds W x H i32, zeroed by
// the caller. Returns the count (0 none), -1 when the label table
// overflows, -2 for a missing argument, -201 for exhausted memory. The
// caller frees *regions with FRJMemFree.
int32_t FRGetAllConnectRgn(void* memContext, const FRMask* mask, uint8_t background, int32_t* labels,
                           FRRegionInfo** regions);
// Copies the next unvisited region (non-zero, bit 0 clear) at or below *row
// into region and marks it visited; returns its pixel count, 0 when none is
// left.
int32_t FRCatchEachConnectedMask(void* memContext, FRMask* source, FRMask* region, int32_t* row, int32_t* sum);
// Clears bit 0 in the valid rectangle widened by 4 pixels.
void FRClearMaskFlag(FRMask* mask);

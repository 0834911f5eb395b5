#pragma once

// Small operations over a face salon handle and the layer's image records:
// the handle's option setters, copying one handle's face information into
// another, a face's makeup masks and curves, reading and installing skin
// masks (one face, or all faces merged and split), and drawing rectangles,
// discs, ellipses, lines and every face's landmarks onto a frame. Drawing
// writes pixel values (first component in bits 16-23) through FSImgSetPixel,
// so it works in every layout FSImgSetPixel writes.

#include <cstdint>

#include "face/makeup/AFMCurve.h"
#include "face/makeup/AFMMask.h"
#include "face/salon/FSHandle.h"

// A skin mask: pixel (x, y) at data[y * pitch + x]; rect gives its extent.
struct FSMask
{
    uint8_t* data;
    int32_t pitch;
    FRRect rect;
};

struct FSEllipse
{
    int64_t cx;
    int64_t cy;
    int64_t a;       // semi-axis along the angle
    int64_t b;       // semi-axis across it
    int64_t angle;   // degrees
};

int64_t FS_EnableMultiThread(FSHandle* h, int64_t value);
int64_t FS_EnableIrisDetectInAdvance(FSHandle* h, int64_t value);
int64_t FS_VideoImageDiff(FSHandle* h, int32_t degrees);
int64_t FS_EnableVideoFlip(FSHandle* h, int64_t on, int64_t vertical);
int64_t FS_ImageOffset(FSHandle* h, int64_t x, int64_t y);
// Orientations, rectangles, face count, each face's landmarks and the
// previous frame; -2 for a null handle on either side.
int64_t FS_CopyInfo(FSHandle* dst, const FSHandle* src);

// The records handed out belong to the face's makeup handle. -2 for a null
// handle or a face outside 0..face count - 1.
int64_t FS_GetEyeMask(FSHandle* h, int32_t face, AFMAreaMask* left, AFMAreaMask* right);
int64_t FS_GetLipMask(FSHandle* h, int32_t face, AFMAreaMask* out);
int64_t FS_GetBrowCurve(FSHandle* h, int32_t face, AFMCurve* left, AFMCurve* right);

// A negative face asks for all faces: with two or more, their masks merged
// by maximum into a mask the handle owns until the next update or merge.
// 0, -2, -1509 (per-face call in all-faces mode), -1003 (empty mask), -201.
int64_t FS_GetSkinMask(FSHandle* h, int32_t face, FSMask* out);
// A negative face on per-face contexts splits the mask: each face gets the
// connected region around its own centre (none found: an empty mask).
// 0, -2, -1509, -201.
int64_t FS_SetSkinMask(FSHandle* h, int32_t face, const FSMask* mask);

// Drawing, clipped to the image. Right and bottom of a rectangle exclusive.
int64_t FSDrawRectInImage(FSImg* img, const FRRect* rect, uint32_t colour, int64_t halfThickness);
void _DrawRectInImage(FSImg* img, const FRRect* rect, uint32_t colour, int64_t halfThickness);
int64_t FSDrawPointInImage(FSImg* img, const __tag_point* centre, uint32_t colour, int64_t radius);
int64_t FSDrawEllipseInImage(FSImg* img, const FSEllipse* ellipse, uint32_t colour);
// -1202 when an end point lies outside the image.
int64_t FSDrawLineInImage(FSImg* img, const __tag_point* start, const __tag_point* end, uint32_t colour,
                          int64_t halfThickness);
// Every face's landmarks as small squares of half-thickness pointSize (none
// when negative), then its rectangle.
void FS_DrawFeaturePoints(FSHandle* h, const __tag_IMG_OFFSCREEN* frame, int64_t pointSize);

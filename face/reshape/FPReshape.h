#pragma once

// The face reshaper's handle and public calls, and the image-view helpers
// that every warp uses. A handle performs one reshape kind at one intensity
// pair; it is used by one thread at a time. Results: 0 success, 2 bad
// argument, 3 unsupported format or landmark count, 4 out of memory.

#include "face/image/FRMask.h"
#include "imaging/PXImageOffscreen.h"

#include <cstdint>

enum : int32_t {
    FP_RESHAPE_EYE_FACE = 0,
    FP_RESHAPE_SLIM_FACE = 1,
    FP_RESHAPE_BIG_EYE = 2,
    FP_RESHAPE_SMILE = 3,
    FP_RESHAPE_CHEEK_LIFT = 4,
    FP_RESHAPE_NOSE_HIGHLIGHT = 5,
};

// The model callback: t (Q15 squared normalised distance), the point's Q15
// offsets from the centre updated in place, the strength pair.
typedef void (*FPUpdateValue)(int32_t t, int32_t* dx, int32_t* dy, const int32_t* strength);

struct FPDistortModel
{
    int32_t strengthX;
    int32_t strengthY;
    int32_t stepX, stepY;
    int32_t invStepX, invStepY;
    int32_t frameWidth, frameHeight;
    uint32_t symmetry;
    FRRect faceBox;
    uint32_t orientation;
    __tag_point keyPoints[12];
    FPUpdateValue update;
};

// Room for exactly three rectangles: the face region, the left and right eye.
struct FPRegionList
{
    FRRect* rects;
    int32_t count;
};

// The expression parameters and the expression warp's context of the
// expression kinds (3-5), in FPExpression.h.
struct FPFaceParams;
struct FPTransformInfo;

struct FPReshapeHandle
{
    int32_t width;
    int32_t height;
    uint32_t format;
    int32_t sizeMode;
    int32_t kind;
    int32_t intensity[2];
    FPRegionList* regions;
    int32_t rotation;
    int32_t roll;
    int32_t workWidth;
    int32_t workHeight;
    FPDistortModel* model;
    FPFaceParams* faceParams;
    FPTransformInfo* transform;
};

struct FPFaceInfo
{
    FRRect* rects;
    int32_t* orients;
    int32_t count;
    __tag_point* points;
    int32_t pointCount;
};

// Size mode 1 (reduced) or 2 (full), else 2 with *out untouched.
long FPInit(int32_t kind, int32_t sizeMode, FPReshapeHandle** out);
long FPInitTransform(FPReshapeHandle** out);
// Clamps the caller's pair to 0..100 in place; stores it, with 1..4 raised to 5.
long FPSetIntensity(FPReshapeHandle* handle, int32_t* pair);
// Warps every face of faces in src (into dst when given: it must have src's
// size and format, and receives a copy of src first). 0 (also when there is
// nothing to do), 2 bad argument, 3 unsupported format, landmark count or
// kind, 4 out of memory; the first failing face ends the call.
long FPTransform(FPReshapeHandle* handle, __tag_IMG_OFFSCREEN* src, const FPFaceInfo* faces,
                 __tag_IMG_OFFSCREEN* dst);
long FPUnInit(FPReshapeHandle* handle);
long FPUninitTransform(FPReshapeHandle** handle);

// The byte step of one pixel in the first plane: 1 planar and semi-planar,
// 3 for the 24-bit codes, 2 otherwise.
int32_t FPFormatUnit(uint32_t format);

// Points the planes of view at pixel (x, y) of image, with its pitches; the
// caller sets the view's format, width and height.
void ftFillOffscnData(__tag_IMG_OFFSCREEN* view, const __tag_IMG_OFFSCREEN* image, int32_t x, int32_t y,
                      int32_t unit);
// Copies a width x height area between two views of src's format, plane by
// plane; a plane whose destination is its source is skipped.
void ftCopyOffscnData(__tag_IMG_OFFSCREEN* dst, const __tag_IMG_OFFSCREEN* src, int32_t width, int32_t height,
                      int32_t unit);
// As ftCopyOffscnData (always copying); a destination without a first plane
// first gets one block for all planes at the source's pitches (4 when that
// fails). The block starts at plane[0]; the caller releases it with free().
long ftCloneOffscnData(__tag_IMG_OFFSCREEN* dst, const __tag_IMG_OFFSCREEN* src, int32_t width, int32_t height,
                       int32_t unit);
void ftMemCopy2D(uint8_t* dst, int64_t dstPitch, const uint8_t* src, int64_t srcPitch, int64_t rowBytes,
                 int64_t rows);

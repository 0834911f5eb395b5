#pragma once

// Expression regions of a face (smile, cheek lift, nose highlight): nodes
// with a rectangle and the instructions of their warp, point pairs and line
// pairs that say where picture content is to move, or for the nose the 24
// vertices of three polygons. Coordinates are pixels in the face's upright
// (for the nose: level) frame. And the warp context that the expression
// warp and the nose highlight share.

#include "face/reshape/FPReshape.h"

#include <cstddef>
#include <cstdint>

// Where the expression kinds' nodes, pairs, warp records, masks and the
// warped region's temporary copy come from: zero-filled blocks released
// with std::free. Tests replace it to provoke the failures the warps must
// report; the default is the heap.
struct FPExpressionServices
{
    void* (*allocateZeroed)(size_t count, size_t size);
};
FPExpressionServices& FPExpressionServicesInUse();
void FPExpressionServicesReset();

// The content at src is to appear at dst; a nose vertex has src = dst.
struct FPPointPair
{
    __tag_point src;
    __tag_point dst;
    FPPointPair* next;
};

// The content along the source line is to appear along the destination line.
struct FPLinePair
{
    __tag_point srcStart, srcEnd;
    __tag_point dstStart, dstEnd;
    FPLinePair* next;
};

struct FPExpRegion
{
    FRRect rect;
    FPPointPair* pointPairs;
    FPLinePair* linePairs;
    FPExpRegion* next;
};

struct FPFaceParams
{
    const __tag_point* keyPoints;  // K0-K35 while the nodes are built
    int32_t keyPointCount;
    int32_t eyeMouthDistance;
    int32_t eyeMouthThird;
    FRRect faceBox;       // may grow while the cheek regions are built
    FPExpRegion* regions;  // list head
    int32_t strength;      // intensity / 50 in Q15
};

struct FPTransformInfo
{
    int32_t originX, originY;
    int32_t width, height;
    int32_t borderLeft, borderTop, borderRight, borderBottom;  // Q15
    int32_t imageWidthQ15, imageHeightQ15;
    int32_t noseIntensity;
    int32_t eyeGap;
    int32_t workWidth, workHeight;
    uint32_t format;
    int32_t dstOffsetX, dstOffsetY;
    int32_t dstWidth, dstHeight;
    uint8_t* srcPlane[3];
    int32_t srcPitch[3];
    uint8_t* dstPlane[3];
    int32_t dstPitch[3];
};

void FPInitFaceParams(FPFaceParams* params, int32_t count, const __tag_point* keyPoints, int32_t intensity,
                      const FRRect* faceBox);
// Appends the kind's nodes: 0, 3 for a kind other than 3-5, 4 when a node
// cannot be allocated (earlier nodes stay). passed: the three stages of the
// control points' coincidence test; the smile needs stage 3.
long FPGetExpression(FPFaceParams* params, int32_t kind, const int32_t* passed);
// The raw rectangle of a part (3 mouth, 6 left cheek, 7 right cheek, other:
// the face box) cut to the face box (the cheeks grow it first), corners
// even; into node->rect.
void FPGetExpRegionRect(FRRect* faceBox, const __tag_point* K, int32_t part, FPExpRegion* node);
// Frees every node with its lists and empties the list.
void FPReleaseExpRegion(FPFaceParams* params);

// The warp context from the views (a null destination: the source's).
void FP_InitTransform(FPTransformInfo* info, const __tag_IMG_OFFSCREEN* src, const __tag_IMG_OFFSCREEN* dst,
                      int32_t dstOffsetX, int32_t dstOffsetY);
// The same, with the frame's width and height.
void FPInitTransformForNose(FPTransformInfo* info, const __tag_IMG_OFFSCREEN* src, const __tag_IMG_OFFSCREEN* dst,
                            int32_t dstOffsetX, int32_t dstOffsetY, int32_t frameWidth, int32_t frameHeight);

#pragma once
// The per-frame loops of the skin features over a list of faces, without
// the skin-retouch context: the context's entries hand over its skin mask,
// mask scale, face rectangles and landmark sets (one FRPointSet per face,
// or none) and their levels.
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "face/matting/ASESkinExtract.h"
#include <cstdint>

enum : long {
    FR_ERR_NO_LANDMARKS = -1301,   // eye bags: no landmark sets at all
};

// Shine of every face, in place: with two or more faces each face works on
// its own part of the skin mask (a face whose part cannot be made is
// skipped). 0, -201, or the first error of a face.
long FRAntishineFaces(void* memContext, FRImg* img, const FRMask* skinMask, int32_t maskScale, int32_t faceCount,
                      const FRRect* faceRects, const FRPointSet* landmarks, int32_t level, int32_t area);

// Eye bags of every face whose four eye corners lie inside its rectangle.
// Level 0 or less: 0. -1301 without landmark sets, -1302 (before any face)
// when a set has no eye corners, -201, or the first error of a face.
long FRDePouchFaces(void* memContext, FRImg* img, int32_t faceCount, const FRRect* faceRects,
                    const FRPointSet* landmarks, int32_t level);

// Eyes of every face (masks from src, tuning in dst). Level 0 or less, or
// no landmark sets: 0. A face without 16 or 95 points, without eye
// centres or without skin seeds is skipped and the later faces are
// treated. 0, -201, or the first other error of a face.
long FREyeBrighteningFaces(void* memContext, const FRImg* src, FRImg* dst, int32_t faceCount, const FRRect* faceRects,
                           const FRPointSet* landmarks, int32_t level);

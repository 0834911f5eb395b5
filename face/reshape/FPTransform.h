#pragma once

// The warp of one transform region of one face, by the handle's kind: the
// bubble over each eye rectangle (kinds 0 and 2, edge-sharpened in size
// mode 2), then for kinds 0 and 1 the slimming with chin sharpening; for
// kind 5 the nose highlight of the region's node.
// FPTransform (FPReshape.h) calls it for every region of a face.

#include "face/reshape/FPReshape.h"

#include <cstdint>

// view: the region of the work image (its size must be the region's; for
// the nose highlight its planes address the frame's origin, the node
// placing itself);
// dstView: null (warp in place) or a view of the same size. 0, 2 for a null
// argument or a size mismatch, 4 when a temporary eye image cannot be
// made, or the model warp's result.
long FP_DoTransform(FPReshapeHandle* handle, __tag_IMG_OFFSCREEN* view, __tag_IMG_OFFSCREEN* dstView,
                    const FRRect* region);

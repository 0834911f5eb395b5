#pragma once

// The model warp of one face region: the normalised steps of the region,
// then the bubble of eye enlarging on the YUV layouts (mirrored about the
// region's vertical centre line).

#include "face/reshape/FPReshape.h"

#include <cstdint>

// Sets the model's steps; for kind 2 warps src into dst (2 without a
// destination). Formats the warp does not know: 0, nothing written. Other
// kinds on the YUV layouts give 3 until the slim-face row warps land.
long FPCallForModel(FPDistortModel* model, const FRRect* region, const __tag_IMG_OFFSCREEN* src,
                    __tag_IMG_OFFSCREEN* dst, int32_t unit, int32_t kind, int32_t sizeMode, int32_t intensity,
                    uint32_t format);

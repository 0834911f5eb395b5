#pragma once

// The model warp of one face region: the normalised steps of the region,
// then by layout and kind: the bubble of eye enlarging on the YUV layouts
// (mirrored about the region's vertical centre line), the slim-face
// drivers for the other kind, and on the 16-bit and 24-bit layouts the
// generic path that moves each point through the model's callback.

#include "face/reshape/FPReshape.h"

#include <cstdint>

// Sets the model's steps; kind 2 warps src into dst (2 without one), any
// other kind slims src into dst or, without dst, in place on the YUV
// layouts; the RGB layouts need dst for both. Formats the warp does not
// know: 0, nothing written. A destination of another size: 2. Otherwise
// the slim-face driver's result (4 no memory).
long FPCallForModel(FPDistortModel* model, const FRRect* region, const __tag_IMG_OFFSCREEN* src,
                    __tag_IMG_OFFSCREEN* dst, int32_t unit, int32_t kind, int32_t sizeMode, int32_t intensity,
                    uint32_t format);

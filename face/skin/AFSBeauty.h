#pragma once

// Skin beauty by mask: one pass that, inside the skin mask, brightens luma
// with the mend's screen-like curve and pulls luma and chroma toward a
// foundation colour with the foundation's formulas; the general variant
// also pulls U toward a reference taken from the frame. Eight YUV layouts
// have kernels of their own (YUYV interpolating the mask by division, the
// others through a table of bilinear weights); the other YUV codes go
// through the face library's per-pixel accessors.

#include "face/skin/AFSContext.h"

#include <cstdint>

// With the context's mask and scale: brightening min(complexionLevel x
// 96 / 50, 256), the foundation strength of foundationLevel and
// complexionColor. 0; -2 (null argument); -102 (sizes differ); -101
// (formats differ); otherwise FRSkinBeautyByMaskEx's result.
long FRSkinBeautyByMask(AFSContext* context, const FRImg* source, FRImg* destination);

// mask at scale s placed in the reduced grid by its rectangle. brighten 0
// to 256 (0 none); uLevel 0 selects the layout kernels, else every layout
// takes the accessor path with the U pull; strength 0 no foundation;
// colour 0x00BBGGRR. Reads the source's pixels and writes the
// destination's (the same pixels). 0; -2 (sizes differ); -102 (s outside 1
// to 64); -101 (an RGB layout); -201 (the frame unchanged).
long FRSkinBeautyByMaskEx(void* memContext, const FRImg* source, FRImg* destination, const FRMask* mask, int32_t s,
                          int32_t brighten, int32_t uLevel, int32_t strength, uint32_t colour);

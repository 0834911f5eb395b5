#pragma once
// A face mask from eleven outline landmarks instead of a graph cut: a soft
// half ellipse over the forehead and a soft disc under the chin mark where
// skin may be, pulled down where the colour is unlike skin (g_pSkinLUT),
// the shrunk outline polygon marks the sure face, a band around it the
// uncertain part, and the mask is grown from skin-coloured seeds into the
// uncertain part.

#include "face/matting/FMImage.h"

// The face in crop coordinates with the outline points in this order:
// contour 0, 3, 6, 9, 12, 15, 18 of the 95-point layout (jaw ends first and
// seventh, chin fourth), then brow points 34, 29, 24, 19.
constexpr int32_t FM_OUTLINE_POINTS = 11;

// out has the crop's size and its memory belongs to the caller. 0 (the
// final closing's code); -4002 a missing argument, fewer than eleven
// points, a mask of another size than the crop or a crop layout that does
// not convert to packed YUV (16, 32, 33, 48, 49); -4012 a face too small to
// sample; -1001 no skin-coloured sample (out keeps the filled outline);
// -201 no memory.
long FaceMaskFromFaceRect(void* memContext, const FMImg* crop, const FMFaceRec* face, FMRectMask* out);
// Over the rectangle topLeft..bottomRight (exclusive, clamped), each mask
// value r > 0 above the table's likelihood T of its packed-YUV pixel
// becomes (weight T + (256 - weight) r) >> 8. -4002 for a missing argument,
// an image other than packed YUV (32) or of another size than the mask.
long FaceMask_SkinLutAttenuate(const FMImg* yuv, __tag_point topLeft, __tag_point bottomRight, uint8_t weight,
                               FMRectMask* mask);

#pragma once
// The matting core: one face inside a small working crop becomes an 8-bit
// face mask of the crop's size (255 face and skin, 0 elsewhere, soft values
// on the forehead) by a fixed pipeline: landmark prior and its signed
// distance, initial region, hint ellipse, graph cut, clean-up, forehead
// completion and a 3 x 3 closing.
//
// Codes: 0; -4003 a missing record (or a 16-point face without points);
// -4004 a crop that is neither YUYV (33) nor BGR (16); -4002 contour points
// 12 and 13 at one place; -201 no memory; the stages' own codes.

#include "face/matting/FMImage.h"
#include "face/matting/FMShape.h"

// video = 1 drops the hint ellipse and the forehead completion. The mask is
// cleared first and, on a failure, keeps what the stages before wrote.
long FM_Facematting_Img(void* memContext, const FMImg* crop, const FMFaceRec* face, FMMyImg* mask, int64_t video);
// The face ellipse of a 16-point set: the first axis along contour points
// 12-13 widened by (1 + widen1), the second from the centre towards the chin
// widened by (1 + widen2).
long FM_EllipseFrom16Pts(const __tag_point* pts16, FMEllipse* out, float widen1, float widen2);
// The signed city-block distance to the boundary of prior > 100: negative
// inside, positive outside, 2^30 (signed) without any boundary. Both images
// of one size, prior 8-bit, distance 32-bit.
void FM_PriorDistanceMap(const FMMyImg* prior, FMMyImg* distance);

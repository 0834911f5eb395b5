#pragma once

// The region filter of a cut face mask (8-bit one-channel FMMyImg, 255 the
// face): short runs above the hairline and outside the face's sides are
// erased, the components labelled, the main one (the face) kept with the
// pieces the face's geometry allows (the neck below it in still images,
// level with it in video, small pieces inside the landmark box), and a
// one-pixel fringe cleared at the mask's border. Positions are compared as
// if the face were upright (its orientation in degrees).

#include "face/matting/FMImage.h"

// Short-run limits: hairline row y0, left and right columns x0 and x1.
struct FMLineLimits
{
    int32_t x0, y0, x1;
};

// mode 1 still image, 2 video, 0 the main component only; line type 2 for
// 95 points, 1 for 16, 0 for the rectangle alone. 0; -4003 for a null mask
// or face; -201 (the mask may already be line-filtered).
long FM_Region_Filter(void* memContext, FMMyImg* mask, int32_t mode, int32_t lineType, const FMFaceRec* face);
// Copies source into destination (when they differ) and erases the short
// runs with the line type's limits: 2: hairline 2 y(21) - y(9), sides x(1),
// x(17), length 5; 1: 2 y(2) - y(14), x(12), x(13), 5; 0: top + height /
// -5, left, right, 4. -4002 for a null mask or rectangle, masks of other
// byte sizes, or points missing for types 1 and 2.
long FM_LineFilterByFeaturePts(const FMMyImg* source, const FRRect* rect, int32_t lineType, const __tag_point* points,
                               FMMyImg* destination);
// Runs of 255 that end inside their row or column: those of length 1, and
// those shorter than the limit above the hairline or beyond a side, become 0.
long FM_Line_Erase(FMMyImg* mask, const FMLineLimits* limits, int32_t length);
// Every run of 255 of at most the limit that ends inside its row or column
// becomes 0, rows first.
long FM_Line_Erase2(FMMyImg* mask, int32_t length);
// Points to upright coordinates in place: (H - 1 - y, x) for 46..135
// degrees, (W - 1 - x, H - 1 - y) for 136..225, (y, W - 1 - x) for
// 226..315, unchanged otherwise.
long FM_RotatePts(uint32_t degrees, int32_t width, int32_t height, __tag_point* points, int32_t count);

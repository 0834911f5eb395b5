#pragma once
// The face mask: a soft skin mask at a reduced scale built from a frame,
// its face rectangles, their rolls and landmarks. Per face, skin-coloured
// seeds sampled on an elliptical grid grow through similar colours inside
// an ellipse fitted to the face, writing 255 minus the colour distance;
// with the matting flag the face matting's skin extractor fills the mask
// instead. With it: the reduction of a frame window into a YUV image, the
// colour histograms of a face's central half, box smoothing of a mask and
// the cutting of one face's part out of a mask of all faces.
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "face/matting/ASESkinExtract.h"
#include <cstdint>

enum : long {
    FR_ERR_FACE_MASK_EMPTY = -1003,   // FRMoveFaceMask: nothing reaches the face
};

constexpr int32_t FR_FACE_LANDMARKS = 95;
constexpr uint32_t FR_FACE_MASK_MATTING = 0x100000u;
constexpr int32_t FR_FACE_HISTO_LEN = 768;

// One face's landmarks: 95 points, of which count are in use (95 for the
// full layout, 16 for the reduced one; other counts are not interpreted).
struct FRFaceLandmarks
{
    __tag_point points[FR_FACE_LANDMARKS];
    int32_t count;
};

// Mask pixel (x, y) stands for frame pixel (x * sx, y * sy); the mask is
// the caller's, at the reduced size. histograms: 768 i32 per face (R, G, B
// running sums of the face's central half), zeroed by the caller, or null.
// 0; -2 (missing record or factor below 1); -201; -1001 (a face finds no
// skin seed; later faces are not processed); -101 (matting path, frame code
// the extractor does not take); or the code of the extractor.
long FRFaceMaskFromFaceRectEx(void* memContext, ASEHandle* matting, const FRImg* frame, const FRRect* faces,
                              int32_t n, const int32_t* orientations, const FRFaceLandmarks* landmarks,
                              int32_t sx, int32_t sy, FRMask* mask, int32_t* histograms, uint32_t flags);

// Destination pixel (i, j) from the source block (i * sx, j * sy) of sx x sy
// pixels; see the source file for the rule of each layout.
void FRReduceImage(const FRImg* source, FRImg* destination, int32_t sx, int32_t sy);

// Histogram of the central half of a rectangle (the quarter of each side
// left out), accumulated into 768 bins (R, G, B) and then replaced by
// running sums. 0, -2 (missing record, or a central part outside the
// image), or the failing routine's code.
long FRFaceCenterRGBHisto(void* memContext, const FRImg* image, const FRRect* face, int32_t* histogram);
// The same from a YUV-coded frame sampled into at most 128 x 128 pixels.
long FRGetTheRGBHisto(void* memContext, const FRImg* frame, const FRRect* face, int32_t* histogram);

// Copies source into destination (when they differ) and box-smooths the
// destination inside its valid rectangle widened by size / 2.
long FRSmoothMask(void* memContext, const FRMask* source, FRMask* destination, int32_t size);
// Writes into face the connected parts of all that reach the inner ellipse
// of the rectangle. 0, -201, -1003.
long FRMoveFaceMask(void* memContext, const FRMask* all, FRMask* face, const FRRect* rectangle);

#pragma once

// The skin mask of a context: one byte per cell of the frame reduced by the
// smallest power of two s >= 2 that keeps it within 32,768 cells, 0 for no
// skin up to 255 for full skin. Made once per face list from the face mask
// (rectangles, colours and landmarks, or the face matting), faded beyond
// each face's chin line, optionally refined by the skin-colour histogram,
// and box-smoothed; handed out unchanged by every later call until the
// next reset, or installed from outside.

#include "face/image/FRFaceMask.h"
#include "face/skin/AFSContext.h"

#include <cstdint>

constexpr int32_t AFS_MASK_MAX_CELLS = 32768;
constexpr int32_t AFS_MASK_SMOOTH_WINDOW = 8;

// Makes the context's mask, or hands out the one it has. companion: stored
// in companionHandle when non-null. image: the frame with a public format
// index, or null for the context's frame. out (optional): receives format
// 0, the mask's width, height, pitch and buffer (the context's; zeros when
// it has none), on failures too.
// 0; -2 (null context, or no pixels to read); -102 (a frame smaller than
// one cell); -905 (no faces and none of the three flags); -201; or the
// code of a face-library stage. A failure leaves the context without a
// mask, so that the next call tries again.
long AFS_SkinMaskDetect(AFSContext* context, void* companion, const FRImg* image, FRImg* out);
// Installs an 8-bit mask (width, height, the first pitch and the chunky
// data of mask); maskScale becomes the frame's width over the mask's.
// Given the context's own buffer, only its recorded size changes. 0 (also
// for a null mask); -2 (null context, no buffer, a width or height below 1,
// or a pitch below the width); -102 (a mask wider than the frame, or the
// context's own buffer described larger than it is); -201.
long AFS_SkinMaskSet(AFSContext* context, const FRImg* mask);

// The stages, for the tests.

// The reduction factor of a W x H frame: the smallest power of two (2 at
// least) that keeps the mask within AFS_MASK_MAX_CELLS. A face narrower
// than AFS_MASK_FACE_CELLS cells at that factor (smallestFace, its width in
// pixels; 0 for none) halves it again while the mask stays within four
// times the cells: the mask's smoothing window would otherwise blur a small
// face's skin into a faint blob, and too little of it gets softened.
constexpr int32_t AFS_MASK_FACE_CELLS = 16;
int32_t AFSMaskScale(int32_t width, int32_t height, int32_t smallestFace = 0);

// The chin tip and the two mouth corners of a face, in frame pixels.
struct AFSChinLine
{
    __tag_point chin;
    __tag_point mouthA;   // the first corner (75 of the full layout)
    __tag_point mouthB;   // the second (81)
};

// From the landmarks (95 or 16 points), none for a mouth-only set of 4
// (all zero), else from the rectangle by the orientation in degrees.
AFSChinLine AFSChinMouthPoints(const FRFaceLandmarks& marks, const FRRect& rect, int32_t orientation);

// Fades the mask region around the face's chin line beyond it: the mouth
// segment moved onto the chin is the start line, the connected non-zero
// cells there are the region, and along the walk away from the mouth the
// region's cells are capped by a weight falling from 256 to 0 at the end
// of the skin. width, height: the frame's; scale: the mask's. 0 (also when
// nothing is to fade) or -201 when the work memory (a visit map and a cell
// stack) cannot be had; the mask is then left as it was.
long AFSFadeBeyondChin(void* memContext, FRMask* mask, const AFSChinLine& line, int32_t width, int32_t height,
                       int32_t scale);

// The outline of a face's skin from a 95-point set: the contour points 0,
// 3, ..., 18 (temple, cheek, jaw, chin, and back up the other side), closed
// over the forehead by an arc as wide as the contour's ends whose top lies
// above the eye line by half the eye line's distance to the chin (about
// where the hair begins). false when the set is not a 95-point one with a
// contour wider than the outer eye corners and a chin below the eyes.
bool AFSFaceOutline(const FRFaceLandmarks& marks, __tag_point outline[12]);

// How far inside a face's outline the mask rises from 0 to its own value
// when the edge fades, as a share of the outline's width (at least a cell
// and a half): below the contour of the cheeks, jaw, chin and temples, and,
// further, below the forehead's arc, which the photo's own skin does not
// end at.
constexpr double kAFSContourFeather = 0.05;
constexpr double kAFSForeheadFeather = 0.15;
// How far beyond the cut of an eye or the lips the mask rises back when the
// edge fades, in mask cells.
constexpr double kAFSFeatureFeather = 1.5;

// Clears the mask cells whose centres lie outside every face's outline and,
// with fade, fades those inside it near its edge, so that a change of the
// skin's tone does not end at a line (with a face that has no usable point
// set, or whose outline is under 64 pixels wide, every cell is kept as it
// is). scale: the mask's. 0 or -201 (the mask is then left as it was).
long AFSKeepWithinFaces(void* memContext, FRMask* mask, const FRFaceLandmarks* marks, int32_t count, int32_t scale,
                        bool fade);

// Clears the mask cells inside each face's eyes and lips: the eye rings
// (points 39-50 and 51-62 of a 95-point set) grown by 35 % and the outer
// lip line (75-86) grown by 20 % about their centres, so that the skin
// features leave the irises, lips and teeth alone. Rings the set leaves
// empty (a tracker that fills only some of the points), and rings less
// than four cells wide once grown, cut nothing. With fade, the cells beyond
// each cut rise back to their value over kAFSFeatureFeather cells.
// scale: the mask's.
void AFSCutEyesAndMouths(FRMask* mask, const FRFaceLandmarks* marks, int32_t count, int32_t scale, bool fade);

// The context's skin mask limited to its faces' skin for softening and
// whitening (the matting can take hair or a background of the skin's
// colour for skin): a copy kept within each face's outline, without the
// eyes and lips, its edge faded when fadeEdges (for a change of tone:
// softening alone keeps its full strength up to the outline). out is
// created (the caller releases it with FRMaskRelease) on 0;
// AFS_NOTHING_TO_DO without a mask or landmark sets (out empty), or -201.
long AFSFaceAreaMask(AFSContext* context, FRMask* out, bool fadeEdges);

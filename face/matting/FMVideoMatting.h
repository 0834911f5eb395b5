#pragma once
// Video face matting: one face of a frame's working crop is cut only along
// a band of undecided pixels around its region (a trimap of 255 face, 128
// undecided, 0 background), the region being either this frame's initial
// face region or the face's mask of the last frame, with colour histograms
// the skin extractor carries from frame to frame. Also the family's other
// band and previous-mask helpers.
//
// Masks and trimaps are 8-bit one-channel FMMyImg. Codes: 0; -4003 a
// missing argument, work image or histogram array; -4002 a bad value (a
// face with a positive count but no points, sizes that differ from the
// crop's, a mask of 4 pixels or less on a side, a YUYV band cut with other
// than 32 bins per channel, stored histograms of another bin count); -4004
// a crop format other than 16, 32 and 33; -4007 a graph over the solver's
// limit; -201 no memory.

#include "face/matting/FMImage.h"
#include "face/matting/FMRegionStat.h"

// The face mask of one crop into out (cleared first). Without previous the
// initial face region is banded; with it, the previous mask is banded and
// the colour model takes the stored background histogram as it is and the
// stored face histogram added to this frame's face colours.
long FM_FaceMatting_video(void* memContext, const FMImg* crop, const FMFaceRec* face, const FMMyImg* previous,
                          const FMHistPair* stored, FMMyImg* out);
// In place: every 255 pixel of the first or last row marks rows 0..4 (or
// the last five) of its column 128, likewise columns for the first and
// last column, and every inner boundary pixel of the 255 region a cross of
// arm 4. Marks are decided on the input.
long FM__BandWidth3(void* memContext, FMMyImg* mask);
// The same with arm n: n + 1 rows next to the top and bottom edges, n
// columns next to the sides. -4002 unless n is below the width and height.
long FM__BandWidth2(void* memContext, FMMyImg* mask, int32_t n);
// From the signed distance to the 255 region's boundary: 255 at or below
// -a, 128 up to a, 0 beyond.
long FM__BandWidth(void* memContext, FMMyImg* mask, int32_t a);
// One graph cut of the trimap's 128 pixels only, terminal weights from the
// pair's histograms (ln of the total over the bin's count, 15 for an empty
// bin), 16.16 capacities. out: 255 where the trimap is 255, the cut's face
// side where it is 128, 0 elsewhere.
long FM_Grabcuts_video(void* memContext, const FMImg* crop, const FMMyImg* trimap, const FMHistPair* hists,
                       FMMyImg* out);

// --- The family's previous-mask helpers.

// A 3-channel BGR image's region: the previous mask eroded by a cross of
// arm 2, then pixels far from the region's YUV Gaussian model removed.
long FM_GetInitRegionByPre(void* memContext, const FMMyImg* bgr, const FMMyImg* previous, FMMyImg* out);
// Fills into mask the small pieces where the previous mask, aligned by the
// centres of both 255 regions, is brighter than the mask and which lie
// inside the mask's box (5 px slack on the sides) with an area below a
// fifth of that box.
long FM_ModifyMaskByPreMask(void* memContext, const FMMyImg* previous, FMMyImg* mask);
// A new image (caller releases it; null on a missing argument or no
// memory): the mask, where rows shared by its box and the face rectangle
// take the previous mask shifted by its mean column against the box
// centre wherever the mask is not 255; pixels 0 in both but 255 in the
// shifted previous mask eroded by a cross of arm 5 become 128.
FMMyImg* FM__GetProbalMask_byPre(void* memContext, const FRRect* face, const FMMyImg* previous, const FMMyImg* mask);

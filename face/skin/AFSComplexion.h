#pragma once

// Skin complexion: four tone adjustments of the skin of one frame, in
// place, each active while its level in the context is positive:
// whitening (a brightening curve with a contrast stretch around the
// measured skin colour, over the whole area the skin mask covers, not
// weighted by it), ruddiness (reddish pixels' red and blue along the same
// curve, weighted by the mask), bronzer (luma toward a dark high-contrast
// curve) and foundation colour (luma and chroma toward a chosen colour),
// the last two weighted by the mask. The reduced skin mask is expanded to
// full resolution strip by strip, so the work memory stays near 3 MiB.
//
// Whitening and ruddiness run on YUYV, NV12 and NV21 frames, bronzer and
// foundation on YUYV; the other YUV layouts are left unchanged (0), any
// other code gives -101.

#include "face/skin/AFSContext.h"

#include <cstdint>

// Levels are stored as given (read as 0 to 100). -1 leaves a level as it
// is. 0, or -2 for a null context.
int32_t AFS_SetSkinComplexionLevel(AFSContext* context, int32_t whiteningLevel, int32_t foundationLevel);
// A negative level is ignored (0).
long AFS_SetSkinRuddyLevel(AFSContext* context, int32_t level);
// 0x00BBGGRR.
long AFS_SetSkinComplexionColor(AFSContext* context, uint32_t colour);
// -1 leaves the level as it is.
long AFS_SetSkinBronzerLevel(AFSContext* context, int32_t level);

// The four adjustments on a frame with a public format index; source and
// destination must be the same record (the work is in place). An odd last
// column or row is never changed. 0; -2 (null argument, or two records);
// -102 (sizes differ); -101 (formats differ, or a layout outside the YUV
// ones); -201; or the skin mask's code. The first error ends the call;
// strips already done stay done.
long AFS_SkinComplexion(AFSContext* context, const FRImg* source, FRImg* destination, void* unused1, void* unused2);

// The driver on interior records: whitening and ruddiness over the whole
// mask, then bronzer and foundation strip by strip over the non-zero mask.
long FRSkinComplexion(AFSContext* context, const FRImg* source, FRImg* destination);
// The foundation strength of a level: q / 250 + 20 for q = level^2 >= 250
// (the level read as 0 to 100), else 0.
int32_t AFSFoundationStrength(int32_t foundationLevel);
// Skin colour estimate (R << 16 | G << 8 | B) from the largest face under
// mask values >= 150, 0x968064 when none; then the whitening strips.
long SkinWhitenByMask(AFSContext* context, const FRImg* source, FRImg* destination);
uint32_t AFSEstimateSkinColour(const AFSContext* context, const FRImg* frame);

// One strip: source and destination describe the same pixels, mask is the
// strip's full-resolution mask. The levels are the kernel's (already
// scaled by 60 / 100). 0; -2 (sizes differ, or an NV12 / NV21 destination
// of another format); -101; -201.
long FRSkinWhitenByMaskEx(void* memContext, const FRImg* source, FRImg* destination, const FRMask* mask,
                          int32_t whitening, int32_t ruddiness, uint32_t skinColour);
long FRSkinBronzerByMaskEx(void* memContext, const FRImg* source, FRImg* destination, const FRMask* mask,
                           int32_t level);
long FRSkinFoundationByMaskEx(void* memContext, const FRImg* source, FRImg* destination, const FRMask* mask,
                              int32_t strength, uint32_t colour);
// The YUYV kernel; target Y << 16 | U << 8 | V. Always 0.
long _SkinFoundationByMask_YUYV(void* memContext, uint8_t* pixels, int32_t pitch, const uint8_t* mask,
                                int32_t maskPitch, int32_t width, int32_t height, int32_t strength, uint32_t target);

// The bronzer's curves: an S-curve of contrast (identity at level 0), and
// a curve that flattens everything toward the pivot.
long _EnhanceContrast(int32_t level, uint8_t* table);
void _GetObjNearValue(uint32_t pivot, uint8_t* table);

// What the in-place skin-tone entries share. Translates both records into
// s and d and checks them: 0; -2 (null context, image or two records);
// -102; -101.
long AFSToneEntryCheck(const AFSContext* context, const FRImg* source, const FRImg* destination, FRImg* s, FRImg* d);
// Planar pointers, odd last column and row dropped, the skin mask made or
// reused. 0 or the failing step's code.
long AFSToneEntryPrepare(AFSContext* context, FRImg* s, FRImg* d);
// A copy of the context's skin mask placed at the grid origin, covering
// all of it.
FRMask AFSContextMask(const AFSContext* context);

// The strip mask's byte budget.
constexpr int32_t AFS_STRIP_MASK_BYTES = 3145728;

#pragma once

// Skin mend and reflector: two mask-weighted luma effects on the skin of a
// YUYV frame, in place. The mend brightens luma with a screen-like curve
// and pulls blue toward green where the two differ; the reflector lifts
// luma toward a curve that raises shadows strongly and caps highlights near
// 210. Both interpolate the reduced skin mask per pixel (no full-size mask)
// and visit only the bounding box of its non-zero cells. Other layouts are
// left unchanged (0).

#include "face/skin/AFSContext.h"

#include <cstdint>

// -1 leaves the level as it is; other values are stored as given (read as
// 0 to 100). 0, or -2 for a null context.
long AFS_SetSkinMendLevel(AFSContext* context, int32_t level);
long AFS_SetReflectorLevel(AFSContext* context, int32_t level);

// In place on a frame with a public format index (source and destination
// the same record); an odd last column or row is never changed. 0; -2
// (null argument or two records); -102; -101; -201; or the skin mask's code.
long AFS_SkinMend(AFSContext* context, const FRImg* source, FRImg* destination, void* unused1, void* unused2);
long AFS_ReflectorEffect(AFSContext* context, const FRImg* source, FRImg* destination, void* unused1, void* unused2);

// On interior records with the context's mask, scale and level.
long FRSkinMendByMask(AFSContext* context, const FRImg* source, FRImg* destination);
long FRReflectorEffect(AFSContext* context, const FRImg* source, FRImg* destination);

// With a mask of scale s: 0; -2 (sizes differ); -102 (s outside 1 to 64);
// -201.
long FRSkinMendByMaskEx(void* memContext, const FRImg* source, FRImg* destination, const FRMask* mask, int32_t s,
                        int32_t level);
long FRReflectorEffectEx(void* memContext, const FRImg* source, FRImg* destination, const FRMask* mask, int32_t s,
                         int32_t level);

// The YUYV kernels over the processing rectangle rect (mask grid units);
// pixels points at frame pixel (rect.left * s, rect.top * s). The mend runs
// for negative levels too (to no effect). 0; -2; -102 (s outside 1 to 64);
// -201 (the frame unchanged).
long _SkinMendByMask_YUYV(void* memContext, uint8_t* pixels, int32_t pitch, const FRMask* mask, const FRRect* rect,
                          int32_t s, int32_t level);
long _ReflectorEffect_YUYV(void* memContext, uint8_t* pixels, int32_t pitch, const FRMask* mask, const FRRect* rect,
                           int32_t s, int32_t level);

#pragma once

// The skin features on a skin-retouch context: softening with whitening
// and darkening, shine removal, eye-bag removal and eye brightening. Each
// entry takes the context first and two public images (an AFSImgFormat
// index in the format field; the caller usually passes one image as both,
// and the frame is edited in place), reads the levels its setters stored
// (AFSContext.h) and hands the context's faces, landmark sets and skin
// mask to the feature's work in FRCleanStrip.h and FRSkinFrame.h.
//
// Results: 0; -2 (a null context or image); -102 (the images differ in
// size); -101 (they differ in format); -201; the feature's own codes. The
// skin mask's "nothing to do" (-1001) is reported as 0.

#include "face/image/FRImg.h"
#include "face/skin/AFSContext.h"

// The two images of an entry, as interior records (formats translated,
// pixels shared): 0, -2, -102 or -101 as above.
long AFSFeatureImages(const AFSContext* context, const FRImg* src, const FRImg* dst, FRImg* interiorSrc,
                      FRImg* interiorDst);
// Copies src into dst unless both describe the same pixels. 0 or the
// image library's code.
long AFSCopyUnlessSame(const FRImg* interiorSrc, FRImg* interiorDst);

// Smooths the skin under the context's mask and whitens (white level) or
// darkens (black level) it, region by region. Widths and heights are taken
// down to even numbers: an odd last column or row stays as it was. The
// reserved arguments are not read.
long AFS_SkinSoften(AFSContext* context, const FRImg* src, FRImg* dst, void* reserved1, void* reserved2);
// The region loop of softening on interior images, over the context's
// skin mask (whole-mask mode with AFS_FLAG_WHOLE_MASK).
long FRCleanByMask(AFSContext* context, const FRImg* src, FRImg* dst);

// Takes the shine off every face's skin: dst receives src, then each
// face's spots are pulled toward the skin around them, the mouth spared.
// -1003 when the context has no mask scale.
long AFS_Antishine(AFSContext* context, const FRImg* src, FRImg* dst, void* reserved1, void* reserved2);

// Lightens and smooths the pouch under each eye of every face whose eye
// corners lie inside its rectangle: dst receives src first. A level of 0
// or less: 0. -1301 without landmark sets; -1302, before any face, for a
// set without eye corners (a size other than 95, 24 or 16).
long AFS_DePouch(AFSContext* context, const FRImg* src, FRImg* dst, void* reserved1, void* reserved2);

// Brightens the eyes of every face (masks found in src, dst tuned; no copy
// is made). A level of 0 or less, or no landmark sets: 0. Faces without
// eye centres, without skin seeds or too small are skipped; the faces
// after them are still treated.
long AFS_Eye_Brightening(AFSContext* context, const FRImg* src, FRImg* dst, void* reserved1, void* reserved2);

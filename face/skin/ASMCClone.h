#pragma once

// The seamless clone: pastes a template patch into an image under a mask,
// component by component, so that the patch keeps its own texture while its
// brightness and colour take the surroundings' (a Poisson solve per
// channel, whose boundary values are the destination's pixels around each
// component).
//
// Two layers: the ASMC_ calls take images whose format field holds an
// ASMCImgFormat index, translate it in a private copy of the record and
// forward to the FRSC_ calls, which hold the logic. The caller's records
// are never changed; the handle borrows the templates' pixels, which must
// stay alive until a clone returns.
//
// Geometry: mask template and image template share one frame (mask pixel
// (x, y) governs template pixel (x, y)); the clone position places
// template pixel (0, 0) on destination pixel (x, y). A component is a
// 4-connected set of non-zero mask pixels; its region is its bounding
// rectangle with left and top moved down to multiples of 4. Mode 1 solves
// regions wider or taller than 50 pixels on a coarse grid first.
//
// Codes: 0; -2 (bad mode or missing out argument, a template without
// pixels); -200 (null handle, record, source or destination); -101
// (formats differ, or a layout the clone does not handle); -102 (sizes
// differ, an image template smaller than the mask template, a mask
// template over 32,767 pixels a side); -201 (memory); -701 (samples wider
// than a byte); -1201 (a component with no pixel the solver counts as
// inside). A clone returns the first failing component's code and still
// processes the others.

#include "face/image/FRBlock.h"
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "face/skin/ASMCCloneTwoLevel.h"

#include <cstdint>

enum : long {
    FRSC_ERR_NULL = -200,
};

// Format indices of the ASMC_ calls (3 and 5 have no entry and, like any
// value outside the table, pass unchanged).
typedef int32_t ASMCImgFormat;
enum : int32_t {
    ASMC_FMT_GREY = 1,
    ASMC_FMT_BGR = 2,
    ASMC_FMT_BGR_4 = 4,
    ASMC_FMT_YUYV = 6,
    ASMC_FMT_UYVY = 7,
    ASMC_FMT_YUV = 8,
    ASMC_FMT_YUV422P = 9,
    ASMC_FMT_I420 = 10,
    ASMC_FMT_YUV422SP = 11,
    ASMC_FMT_NV12 = 12,
    ASMC_FMT_Y1VY0U = 13,
    ASMC_FMT_YUV444P = 14,
    ASMC_FMT_NV21 = 15,
};

// The FRImgFormat code of an index; other values unchanged.
uint32_t ASMC_TransImgFormat(uint32_t index);

struct FRSCHandle
{
    void* memContext;
    FRImg maskTemplate;            // the caller's record; pixels borrowed
    FRImg imageTemplate;           // the caller's record; pixels borrowed
    FRMask componentMask;          // made and freed within each clone
    int32_t mode;                  // 0 full resolution, 1 two-level
    int32_t horizontalFactor;      // of the current component
    int32_t verticalFactor;
    int32_t iterations;            // budget of the current component
    FRSampleCloneMsk twoLevel;     // of the current component
    FRBlock feather;               // feathering mask, when the boundary width is above 0
    int32_t boundaryWidth;         // 0: no feathering
};

// Factors and iteration budget for a w x h region. Mode 1: fx the smallest
// n with w / n <= 50, fy 1 up to 50 rows else the smallest n >= 2 with
// h / n <= 50, budget (w / fx + h / fy) / 2. Mode 0: 1, 1, w + h. Any
// other mode -1 (which FRSC_Create does not accept).
struct FRSCLevels
{
    int32_t fx;
    int32_t fy;
    int32_t budget;
};
FRSCLevels FRSCChooseLevels(int32_t mode, int32_t w, int32_t h);

// Public layer.
long ASMC_Create(void* memContext, int32_t mode, FRSCHandle** handle);
void ASMC_Release(FRSCHandle* handle);
long ASMC_SetImgTemplate(FRSCHandle* handle, const FRImg* image);
// The mask template's first channel governs: 65-192 is cloned (blended by
// the solve), 193-255 is pasted from the template unblended and held fixed
// as a boundary of its neighbours, 1-64 joins a component but is neither
// written nor solved. The blemish removal marks its pixels with 128; a
// mask in the 0/255 convention of other seamless clones therefore pastes
// instead of blending (a component of only such pixels ends with -1201).
long ASMC_SetMskTemplate(FRSCHandle* handle, const FRImg* image);
// Feathering width in pixels (0 or less: off, the default).
long ASMC_SetBoundary(FRSCHandle* handle, int32_t width);
// The reserved arguments are not used (pass 0 and null).
long ASMC_Clone(FRSCHandle* handle, const FRImg* source, int32_t x, int32_t y, FRImg* destination,
                int32_t reserved, void* reserved2);

// Logic layer, on FRImgFormat codes. Modes 0 and 1 only (-2 otherwise);
// on failure *handle is null.
long FRSC_Create(void* memContext, int32_t mode, FRSCHandle** handle);
void FRSC_Release(FRSCHandle* handle);
long FRSC_SetImgTemplate(FRSCHandle* handle, const FRImg* image);
long FRSC_SetMskTemplate(FRSCHandle* handle, const FRImg* image);
long FRSC_SetBoundary(FRSCHandle* handle, int32_t width);
// Copies the source into the destination (planes that are one buffer are
// not copied, so a clone in place costs nothing there), then clones every
// component of the mask template.
long FRSC_Clone(FRSCHandle* handle, const FRImg* source, int32_t x, int32_t y, FRImg* destination);
// The mask template's first channel into a mask of its size (the plane of
// a planar code, channel 0 of an interleaved 8-bit code below 0x20000000);
// the valid rectangle becomes the whole mask. 0, -101, -102.
long FRSetMskClone(const FRImg* maskTemplate, FRMask* mask);
// A record viewing the w x h area at (x, y) of an image (x even for pair
// layouts, y even for 4:2:0 ones).
FRImg FRSCImgView(const FRImg* image, int32_t x, int32_t y, int32_t w, int32_t h);

#pragma once

// Blemish patching: every blemish of a label mask (100 blemish, 255 clean
// skin, 0 excluded) is covered in the full-resolution frame by the box of
// the same size directly above, left, right or below it that holds only
// clean skin and has the least texture (the smallest sum of gradient
// magnitudes), blended in by the seamless clone through a mask over the
// blemish grown by a small margin. Patched boxes count as clean skin for
// the blemishes that follow.

#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "face/skin/ASMCClone.h"

#include <cstdint>

enum : long {
    AFS_ERR_EMPTY_MASK = -103,   // a label mask of zero width or height
};

// roi: a view of the frame over the face's working area, edited in place;
// mask: the label mask {data, pitch, width, height} at the working
// resolution (its blemish pixels end as 80); gradient: i16 magnitudes of
// the mask's size (pitch in elements) or null (every candidate scores 0).
// 0, -103, -201, or the first error of the clone or of a patch buffer (the
// boxes cloned before it stay patched).
long FRInterPolateByMask(void* memContext, FRImg* roi, const FRMask* mask, const int16_t* gradient,
                         int32_t gradientPitch);

// The clone format code of an interior format (-1 for a layout the clone
// is not given).
int32_t FRBlemishCloneFormat(uint32_t format);

// The seamless-clone calls the patching makes. Test seam, not for the
// application: FRBlemishSetCloneOps installs a table (null restores the
// ASMC_ calls) and returns the one it replaces; not to be called while a
// patching runs.
struct FRBlemishCloneOps
{
    long (*create)(void* memContext, int32_t mode, FRSCHandle** handle);
    void (*release)(FRSCHandle* handle);
    long (*setImgTemplate)(FRSCHandle* handle, const FRImg* image);
    long (*setMskTemplate)(FRSCHandle* handle, const FRImg* image);
    long (*clone)(FRSCHandle* handle, const FRImg* source, int32_t x, int32_t y, FRImg* destination,
                  int32_t reserved, void* reserved2);
};
FRBlemishCloneOps FRBlemishSetCloneOps(const FRBlemishCloneOps* ops);

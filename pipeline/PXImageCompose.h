#pragma once

#include <QImage>

#include "pipeline/PXBGRData.h"
#include "pipeline/PXTransformInfo.h"

// Turns a BGR buffer into the image the viewers show: the alpha mask, then
// the crop rectangle, then the rotation and the flips.
namespace PXImageCompose {

struct Options
{
    // The controllers' previews crop only with a valid rectangle; the
    // document crops whenever the rectangle differs from the image's.
    bool requireValidCrop = false;
    bool applyFlips = true;
};

// A QImage in Format_BGR888 over the buffer's memory (no copy).
QImage wrap(const PXBGRData* buffer);

// The finished image; it owns its pixels and never refers to `buffer`.
QImage compose(const PXBGRData* buffer, const QImage& alphaMask, const tagTransformInfo& transform,
               const Options& options);

} // namespace PXImageCompose

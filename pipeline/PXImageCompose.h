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
// A QImage in Format_BGR888 that takes the buffer's bytes over (no copy):
// the buffer is left empty and the image frees the bytes with its last copy.
QImage adopt(PXBGRData* buffer);
// Whether compose() of this buffer would give a plain copy of its pixels
// (no alpha, no crop, no turn, no mirror).
bool composesToCopy(const PXBGRData* buffer, const QImage& alphaMask, const tagTransformInfo& transform,
                    const Options& options);

// An image turned clockwise by `rotation` degrees. Quarter turns of 24- and
// 32-bit images are moved pixel for pixel in bands, the same pixels as
// QImage's own turn; any other image or angle goes through QImage.
QImage turned(const QImage& image, int rotation);

// A rectangle of the width x height image carried into that image turned
// clockwise by `rotation` (0, 90, 180, 270), pixel for pixel as turned()
// moves the pixels (a quarter turn sends (x, y) to (height - 1 - y, x)).
QRect turnedRect(const QRect& rect, int rotation, int width, int height);
// The inverse: a rectangle of the turned image taken back into the unturned
// width x height image; kept on the image.
QRect unturnedRect(const QRect& rect, int rotation, int width, int height);

// An image mirrored left to right and/or top to bottom; 24- and 32-bit
// images are moved pixel for pixel in bands, like QImage::mirrored.
QImage mirrored(const QImage& image, bool horizontal, bool vertical);

// The finished image; it owns its pixels and never refers to `buffer`.
QImage compose(const PXBGRData* buffer, const QImage& alphaMask, const tagTransformInfo& transform,
               const Options& options);

} // namespace PXImageCompose

#include "pipeline/PXImageCompose.h"

#include <QTransform>

namespace PXImageCompose {

QImage wrap(const PXBGRData* buffer)
{
    if (!buffer || !buffer->data)
        return QImage();
    return QImage(buffer->data, buffer->width, buffer->height, buffer->stride, QImage::Format_BGR888);
}

QImage compose(const PXBGRData* buffer, const QImage& alphaMask, const tagTransformInfo& transform,
               const Options& options)
{
    QImage image = wrap(buffer);
    if (image.isNull())
        return image;

    if (alphaMask.isNull()) {
        image = image.copy();
    } else {
        // Converts to a 32-bit image with alpha, detaching from the buffer.
        image.setAlphaChannel(alphaMask);
    }

    const QRect crop = transform.crop;
    const bool cropValid = crop.right() >= crop.left() && crop.bottom() >= crop.top();
    if (crop != image.rect() && (!options.requireValidCrop || cropValid))
        image = image.copy(crop);

    if (image.isNull())
        return image;

    // A quarter turn is an exact pixel permutation; Qt takes its rotation
    // path for pure rotations, and flips are applied as mirrors so that no
    // pixel is resampled.
    if (transform.rotation % 360 != 0) {
        QTransform rotation;
        rotation.rotate(transform.rotation);
        image = image.transformed(rotation, Qt::SmoothTransformation);
    }
    if (options.applyFlips && (transform.flipH || transform.flipV))
        image = image.mirrored(transform.flipH, transform.flipV);
    return image;
}

} // namespace PXImageCompose

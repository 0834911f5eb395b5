/*
 * Builds a displayable QImage from a BGR buffer with as few pixel copies as the requested steps
 * allow. compose() starts from wrap(), which only points at the buffer, and makes a plain copy
 * only when no mask, crop, turn or flip will do so. stepsOf() picks the steps for both compose()
 * and composesToCopy(), so the two cannot disagree. The rectangle functions at the end carry
 * coordinates through the same quarter turns as turned().
 */
#include "pipeline/PXImageCompose.h"

#include <cstdlib>

#include "imaging/PXPixelTurn.h"

#include <QColorSpace>
#include <QTransform>

namespace PXImageCompose {

namespace {
// An image of `size` with the format, pixel ratio and colour space of
// `image`, its pixels not yet set.
QImage blankLike(const QImage& image, const QSize& size)
{
    QImage out(size, image.format());
    if (!out.isNull()) {
        // A new image starts with ratio 1 and no colour space, so both must be carried over. A
        // colour table is not: the callers come here only with 24- and 32-bit pixels, which have
        // none.
        out.setDevicePixelRatio(image.devicePixelRatio());
        out.setColorSpace(image.colorSpace());
    }
    return out;
}
} // namespace

QImage mirrored(const QImage& image, bool horizontal, bool vertical)
{
    if (image.isNull() || (!horizontal && !vertical))
        return image;
    const int depth = image.depth();
    if (depth == 24 || depth == 32) {
        QImage out = blankLike(image, image.size());
        if (out.isNull())
            return out;
        // On false the half-made image is dropped and QImage's own mirror below does the work.
        if (PXMirrorPixels(image.constBits(), image.width(), image.height(), int(image.bytesPerLine()), depth / 8,
                           horizontal, vertical, out.bits(), int(out.bytesPerLine())))
            return out;
    }
    return image.mirrored(horizontal, vertical);
}

QImage turned(const QImage& image, int rotation)
{
    // Brings negative and large angles into 0..359, since % keeps the sign: -90 gives -90 + 360 =
    // 270, and 450 gives 90.
    rotation = ((rotation % 360) + 360) % 360;
    if (image.isNull() || rotation == 0)
        return image;
    const int depth = image.depth();
    if (depth == 24 || depth == 32) {
        // A quarter turn is an exact permutation of pixels: moved directly,
        // in bands, the same pixels as Qt's turn in a fraction of its time.
        QImage out = blankLike(image, rotation == 180 ? image.size() : image.size().transposed());
        if (out.isNull())
            return out;
        if (PXTurnPixels(image.constBits(), image.width(), image.height(), int(image.bytesPerLine()), depth / 8,
                         rotation, out.bits(), int(out.bytesPerLine())))
            return out;
    }
    QTransform turn;
    turn.rotate(rotation);
    return image.transformed(turn, Qt::SmoothTransformation);
}

QImage wrap(const PXBGRData* buffer)
{
    if (!buffer || !buffer->data)
        return QImage();
    // The image borrows the memory, so the buffer must outlive it and every copy that has not
    // detached.
    return QImage(buffer->data, buffer->width, buffer->height, buffer->stride, QImage::Format_BGR888);
}

QImage adopt(PXBGRData* buffer)
{
    if (!buffer || !buffer->data)
        return QImage();
    QImage image(buffer->data, buffer->width, buffer->height, buffer->stride, QImage::Format_BGR888,
                 [](void* bytes) { std::free(bytes); }, buffer->data);
    // Ownership moves only when the image was really made; otherwise the buffer keeps its bytes
    // and its owner still has to free them.
    if (!image.isNull())
        buffer->data = nullptr;
    return image;
}

namespace {

struct Steps
{
    bool cropping = false;
    bool turning = false;
    bool flipping = false;
};

Steps stepsOf(const QRect& imageRect, const tagTransformInfo& transform, const Options& options)
{
    const QRect crop = transform.crop;
    // QRect's right and bottom are inclusive, so a rectangle of zero width has right = left - 1
    // and fails here.
    const bool cropValid = crop.right() >= crop.left() && crop.bottom() >= crop.top();
    Steps steps;
    steps.cropping = crop != imageRect && (!options.requireValidCrop || cropValid);
    steps.turning = transform.rotation % 360 != 0;
    steps.flipping = options.applyFlips && (transform.flipH || transform.flipV);
    return steps;
}

} // namespace

bool composesToCopy(const PXBGRData* buffer, const QImage& alphaMask, const tagTransformInfo& transform,
                    const Options& options)
{
    if (!buffer || !buffer->data || !alphaMask.isNull())
        return false;
    const Steps steps = stepsOf(QRect(0, 0, buffer->width, buffer->height), transform, options);
    return !steps.cropping && !steps.turning && !steps.flipping;
}

QImage compose(const PXBGRData* buffer, const QImage& alphaMask, const tagTransformInfo& transform,
               const Options& options)
{
    QImage image = wrap(buffer);
    if (image.isNull())
        return image;

    const Steps steps = stepsOf(image.rect(), transform, options);
    const QRect crop = transform.crop;
    const bool cropping = steps.cropping;
    const bool turning = steps.turning;
    const bool flipping = steps.flipping;

    if (!alphaMask.isNull()) {
        // Converts to a 32-bit image with alpha, detaching from the buffer.
        image.setAlphaChannel(alphaMask);
        if (cropping)
            image = image.copy(crop);
    } else if (cropping) {
        image = image.copy(crop);
    } else if (!turning && !flipping) {
        // No later step would detach the image from the buffer, so it is copied here.
        image = image.copy();
    }
    // Otherwise the turn or the mirror below makes the image's own copy.
    if (image.isNull())
        return image;

    // A quarter turn is an exact pixel permutation, and flips are applied
    // as mirrors, so that no pixel is resampled.
    if (turning)
        image = turned(image, transform.rotation);
    // Flips follow the turn, so flipH mirrors left to right as seen in the turned image, not in
    // the source.
    if (flipping)
        image = mirrored(image, transform.flipH, transform.flipV);
    return image;
}

} // namespace PXImageCompose

QRect PXImageCompose::turnedRect(const QRect& r, int rotation, int width, int height)
{
    // Only normalised angles are matched: -90 or 450 would return the rectangle unchanged.
    switch (rotation) {
    case 90:
        // In a 200 x 100 image, (10, 20) sized 30 x 40 becomes x = 100 - 20 - 40 = 40, y = 10,
        // sized 40 x 30.
        return QRect(height - r.y() - r.height(), r.x(), r.height(), r.width());
    case 180:
        return QRect(width - r.x() - r.width(), height - r.y() - r.height(), r.width(), r.height());
    case 270:
        return QRect(r.y(), width - r.x() - r.width(), r.height(), r.width());
    default:
        return r;
    }
}

QRect PXImageCompose::unturnedRect(const QRect& r, int rotation, int width, int height)
{
    QRect source;
    switch (rotation) {
    case 90:
        // Undoes the example above: (40, 10) sized 40 x 30 gives x = 10, y = 100 - 40 - 40 = 20,
        // sized 30 x 40.
        source = QRect(r.y(), height - r.x() - r.width(), r.height(), r.width());
        break;
    case 180:
        source = QRect(width - r.x() - r.width(), height - r.y() - r.height(), r.width(), r.height());
        break;
    case 270:
        source = QRect(width - r.y() - r.height(), r.x(), r.height(), r.width());
        break;
    default:
        source = r;
        break;
    }
    return source.intersected(QRect(0, 0, width, height));
}

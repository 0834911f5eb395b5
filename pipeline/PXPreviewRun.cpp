/*
 * Converts the image to a BGR buffer, clones it for the caller's function to write into, and wraps
 * that clone as a QImage without copying again.
 */
#include "pipeline/PXPreviewRun.h"

#include <memory>

#include "pipeline/PXMath.h"

namespace PXPreviewRun {

QImage run(const QImage& image, const Process& process)
{
    if (image.isNull())
        return QImage();
    std::unique_ptr<PXBGRData> source(PXBGRData::bgrData(image.width(), image.height()));
    if (!source)
        return QImage();
    PXMath::image2bgr(image, source.get());
    std::unique_ptr<PXBGRData> result(source->clone());
    if (!result)
        return QImage();
    if (process(*source, *result) != 0)
        return QImage();
    source.reset();
    // The QImage now owns the buffer: its cleanup function deletes it with the last sharing copy.
    PXBGRData* owned = result.release();
    return QImage(owned->data, owned->width, owned->height, owned->stride, QImage::Format_BGR888,
                  [](void* buffer) { delete static_cast<PXBGRData*>(buffer); }, owned);
}

} // namespace PXPreviewRun

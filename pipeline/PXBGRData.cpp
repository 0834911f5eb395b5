/*
 * Allocates and copies pixel buffers. Both factories go through one size check and one malloc, and
 * the shared destructor releases with free(), so data must never come from new. Callers own the
 * returned objects and must handle null.
 */
#include "pipeline/PXBGRData.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Allocates rows of `bytesPerPixel` pixels into `buffer`; false when the size
// is negative, overflows int strides, or memory runs out.
bool allocatePixels(PXBGRData* buffer, int width, int height, int bytesPerPixel)
{
    if (width < 0 || height < 0)
        return false;
    // Three bytes per pixel at width 1000 give a stride of 3000. Widths above 715827882 would pass
    // the int limit and are refused.
    const std::size_t stride = std::size_t(width) * std::size_t(bytesPerPixel);
    if (stride > std::size_t(std::numeric_limits<int>::max()))
        return false;
    const std::size_t bytes = stride * std::size_t(height);
    buffer->width = width;
    buffer->height = height;
    buffer->stride = int(stride);
    // malloc(0) may return null, which would read as failure, so an empty image gets one byte.
    buffer->data = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    return buffer->data != nullptr;
}

// T keeps the copy's real type; rows are copied with any padding, since byteCount() uses stride.
template <class T>
T* copyOf(const PXBGRData& source)
{
    T* copy = new T;
    const std::size_t bytes = source.byteCount();
    copy->data = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    if (!copy->data) {
        delete copy;
        return nullptr;
    }
    if (bytes && source.data)
        std::memcpy(copy->data, source.data, bytes);
    copy->width = source.width;
    copy->height = source.height;
    copy->stride = source.stride;
    return copy;
}

} // namespace

PXBGRData::~PXBGRData()
{
    if (data)
        std::free(data);
}

PXBGRData* PXBGRData::bgrData(int width, int height)
{
    auto* buffer = new PXBGRData;
    if (!allocatePixels(buffer, width, height, 3)) {
        delete buffer;
        return nullptr;
    }
    return buffer;
}

PXBGRData* PXBGRData::clone() const
{
    return copyOf<PXBGRData>(*this);
}

PXBGRAData* PXBGRAData::bgraData(int width, int height)
{
    auto* buffer = new PXBGRAData;
    if (!allocatePixels(buffer, width, height, 4)) {
        delete buffer;
        return nullptr;
    }
    return buffer;
}

PXBGRData* PXBGRAData::clone() const
{
    return copyOf<PXBGRAData>(*this);
}

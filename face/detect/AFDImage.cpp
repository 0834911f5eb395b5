/*
 * Makes image headers in a memory arena and turns them into matrix views. Both creators run the
 * checks of fillHeader on a local probe and ask for arena memory only once these pass, so a
 * refused size takes none. face_GetMat tells a header from a finished view by the first four bytes
 * and maps the depth code to an element type. Failures come back as null, 0 or -1.
 */
#include "face/detect/AFDImage.h"

#include <cstring>

int32_t face_cvDepthToType(uint32_t depth)
{
    // Indexed by ((depth & 255) >> 2) + 1 for a signed depth.
    static const int8_t table[18] = {-1, -1, 0, 1, -1, 2, -1, -1, 4, 3, -1, -1, -1, -1, -1, -1, 5, 6};
    const uint32_t bits = depth & 0x7FFFFFFFu;
    if (bits != 8 && bits != 16 && bits != 32 && bits != 64)
        return -1;
    // Depth 8 gives index 2 and type 0, its signed form index 3 and type 1; unsigned 16 gives
    // index 4, which has no type.
    const uint32_t index = ((depth & 255u) >> 2) + ((depth & 0x80000000u) ? 1u : 0u);
    if (index >= sizeof table)
        return -1;
    return table[index];
}

int32_t face_cvPixSize(int32_t type)
{
    static const int8_t sizes[7] = {1, 1, 2, 4, 4, 8, 8};
    return type >= 0 && type < 7 ? sizes[type] : 0;
}

int32_t face_ImageStep(int32_t width, uint32_t depth, int32_t channels)
{
    const int64_t bits = int64_t(width) * channels * int64_t(depth & 0x7FFFFFFFu);
    // Five 8-bit samples are 40 bits: (40 + 31) >> 3 = 8 bytes, so rows are padded to a multiple
    // of 4.
    return int32_t(((bits + 31) >> 3) & ~int64_t(3));
}

namespace {

bool fillHeader(FDImage* image, uint64_t size, uint32_t depth, int32_t channels, void* data)
{
    const int32_t width = int32_t(uint32_t(size));
    const int32_t height = int32_t(uint32_t(size >> 32));
    if (width < 0 || height < 0 || channels < 1 || channels > 4)
        return false;
    const int64_t step = ((int64_t(width) * channels * int64_t(depth & 0x7FFFFFFFu) + 31) >> 3) & ~int64_t(3);
    // Under 1 GiB of pixels, header and rounding included, the size still fits the int32_t passed
    // to face_AllocMem.
    if (step > 0x7FFFFFFF || step * height > 0x3FFFFFFF)
        return false;
    image->headerSize = int32_t(sizeof(FDImage));
    image->width = width;
    image->height = height;
    image->depth = depth;
    image->channels = channels;
    image->widthStep = int32_t(step);
    image->data = static_cast<uint8_t*>(data);
    return true;
}

// A piece for a header (and pixels) that keeps the header's pointer
// aligned: the arena cuts 4-byte multiples, so a piece may start 4 bytes
// off an 8-byte boundary.
void* alignedPiece(int64_t bytes, FDMemManager* manager)
{
    // The pad is taken only when the request still fits behind it. The size is rounded up too, so
    // 36 bytes become 40.
    if (manager && (manager->used & 7) != 0 && int64_t(manager->used) + 4 + bytes <= manager->capacity)
        face_AllocMem(4, manager);
    return face_AllocMem(int32_t((bytes + 7) & ~int64_t(7)), manager);
}

} // namespace

FDImage* face_CreateImage(uint64_t size, uint32_t depth, int32_t channels, FDMemManager* manager)
{
    FDImage probe;
    if (!fillHeader(&probe, size, depth, channels, nullptr))
        return nullptr;
    const int64_t bytes = int64_t(sizeof(FDImage)) + int64_t(probe.widthStep) * probe.height;
    auto* image = static_cast<FDImage*>(alignedPiece(bytes, manager));
    if (!image)
        return nullptr;
    *image = probe;
    // The pixels follow the header in the same piece, so a copied header still points at these
    // pixels.
    image->data = reinterpret_cast<uint8_t*>(image) + sizeof(FDImage);
    return image;
}

FDImage* face_CreateImageHeader(uint64_t size, uint32_t depth, int32_t channels, void* data, FDMemManager* manager)
{
    FDImage probe;
    // The buffer stays the caller's, and its rows must have the step computed here.
    if (!fillHeader(&probe, size, depth, channels, data))
        return nullptr;
    auto* image = static_cast<FDImage*>(alignedPiece(int64_t(sizeof(FDImage)), manager));
    if (image)
        *image = probe;
    return image;
}

FDMat* face_GetMat(const void* source, FDMat* header, int32_t* coi)
{
    if (!source || !header)
        return nullptr;
    if (coi)
        *coi = 0;
    uint32_t first;
    std::memcpy(&first, source, sizeof first);
    if ((first & 0xFFFF0000u) == FD_MAT_MAGIC) {
        // A finished view is returned itself; header stays untouched.
        auto* view = const_cast<FDMat*>(static_cast<const FDMat*>(source));
        return view->data ? view : nullptr;
    }
    if (first != sizeof(FDImage))
        return nullptr;
    const auto* image = static_cast<const FDImage*>(source);
    const int32_t type = face_cvDepthToType(image->depth);
    if (!image->data || type < 0)
        return nullptr;
    // Headers no view can describe: bad channel count or size, or rows
    // that overlap.
    if (image->channels < 1 || image->channels > 4 || image->width <= 0 || image->height <= 0)
        return nullptr;
    const int64_t minimum = int64_t(image->width) * image->channels * face_cvPixSize(type);
    if (minimum > 0x7FFFFFFF)
        return nullptr;
    int64_t step = image->widthStep;
    // Both values stand for rows without padding.
    if (step == 0 || step == 0x7FFFFFFF)
        step = minimum;
    if (step < minimum)
        return nullptr;
    const bool continuous = step == minimum || image->height == 1;
    // Three 8-bit channels give 0 + 8 * 2 = 16, which FDMatChannels reads back as 3.
    header->type = FD_MAT_MAGIC | (continuous ? FD_MAT_CONTINUOUS : 0u) | uint32_t(type + 8 * (image->channels - 1));
    header->step = image->height == 1 ? 0 : int32_t(step);
    header->refcount = nullptr;
    header->data = image->data;
    header->rows = image->height;
    header->cols = image->width;
    return header;
}

int32_t FROrientDegrees(FROrientCode code)
{
    // The codes do not follow the angle: 3 is 270 and 4 is 180.
    static const int16_t degrees[12] = {0, 90, 270, 180, 30, 60, 120, 150, 210, 240, 300, 330};
    return code >= 1 && code <= 12 ? degrees[code - 1] : -1;
}

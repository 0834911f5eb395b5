/*
 * Sizes and allocates one-channel sample blocks, copies them to and from images, and fills what
 * lies beyond the image edge by reflection. A bordered block goes through the same allocation and
 * release code as a simple one, by way of a cast. The usual order is to set up a bordered block,
 * move its origin if needed, load its samples, then mirror: the fill reads samples already in the
 * buffer. Copies of the inner area go through a temporary view that shares the buffer, and an
 * owned-byte count of zero keeps such views from being freed or reallocated.
 */
#include "face/image/FRBlock.h"

#include "face/image/FRChannel.h"

#include <algorithm>
#include <cstring>

namespace {

// Bits 4-7 of the format hold the byte count, so 0x20 gives 2; a zero there counts as one byte.
int64_t bytesPerSample(uint32_t format) { return std::max<int64_t>(1, (format >> 4) & 0xF); }

// The shared allocation of FRB_Create and the bordered blocks' set-up.
long allocate(void* memContext, FRBlock* b)
{
    // Reads data, allocated and pitch before setting them, so a block must be zeroed or hold an
    // earlier set-up when it first gets here. The callers have already written the new size, which
    // stays even when this fails.
    const int64_t bps = bytesPerSample(b->format);
    const int64_t w = std::max(b->width, 0), h = std::max(b->height, 0);
    // A kept buffer also keeps its old pitch, which is why the width is tested against the pitch
    // and the bytes are counted with it: at pitch 32 and one byte per sample, 20 x 10 needs 320
    // bytes, not 200.
    if (b->data) {
        // A borrowed buffer (a band inside its level) stays as it is; an
        // owned one is kept while the new size fits it.
        if (b->allocated == 0 || (w <= b->pitch && h * b->pitch * bps <= b->allocated))
            return FR_OK;
        FRJMemFree(memContext, b->data);
        b->data = nullptr;
        b->allocated = 0;
    }
    const int64_t pitch = FRJMemLength(static_cast<uint32_t>(w));
    const int64_t bytes = h * pitch * bps;
    if (pitch > INT32_MAX || static_cast<uint64_t>(bytes) > FR_IMG_MAX_BYTES)
        return FR_ERR_MEMORY;
    b->data = static_cast<uint8_t*>(FRJMemAlloc(memContext, static_cast<uint64_t>(bytes > 0 ? bytes : 1)));
    if (!b->data)
        return FR_ERR_MEMORY;
    b->pitch = static_cast<int32_t>(pitch);
    // At least 1 even for an empty block, since 0 would mark the buffer as borrowed and it would
    // never be freed.
    b->allocated = bytes > 0 ? bytes : 1;
    return FR_OK;
}

// Relies on both structs starting with the same six fields in the same order; a change to one must
// be made in the other.
FRBlock* asBlock(FRBorderBlock* b) { return reinterpret_cast<FRBlock*>(b); }

void setGeometry(FRBorderBlock* b, uint32_t format, const FRRect* border, int32_t iw, int32_t ih)
{
    // Width and height cover the whole buffer, borders included: an inner 16 x 8 with 2 on each
    // side gives 20 x 12.
    b->border = border ? *border : FRRect{0, 0, 0, 0};
    b->width = b->border.left + iw + b->border.right;
    b->height = b->border.top + ih + b->border.bottom;
    b->format = format;
}

// Reflection about the edge samples of [lo, hi), repeated until inside.
inline int32_t reflect(int32_t i, int32_t lo, int32_t hi)
{
    // With a single sample the loop below would swing between two outside positions for ever.
    if (hi - lo <= 1)
        return lo;
    // For [0, 4), -1 becomes 1 and 5 becomes 1; -5 becomes 5 first and then 1.
    while (i < lo || i >= hi)
        i = i < lo ? 2 * lo - i : 2 * (hi - 1) - i;
    return i;
}

} // namespace

FRRect FRSetRectExt(int32_t v) { return {v, v, v, v}; }

long FRB_Create(void* memContext, FRBlock* block, uint32_t format, int32_t width, int32_t height)
{
    if (!block)
        return FR_ERR_ARG;
    block->width = width;
    block->height = height;
    block->format = format;
    return allocate(memContext, block);
}

long FRB_Init_Ex(void* memContext, FRBlock* block, uint32_t format, int32_t width, int32_t height)
{
    return FRB_Create(memContext, block, format, width, height);
}

void FRB_Release(void* memContext, FRBlock* block)
{
    if (!block)
        return;
    // A borrowed pointer is only dropped. Clearing both fields makes a second release harmless and
    // lets the block be set up again.
    if (block->data && block->allocated > 0)
        FRJMemFree(memContext, block->data);
    block->data = nullptr;
    block->allocated = 0;
}

void FRCB_Release(void* memContext, FRBorderBlock* block) { FRB_Release(memContext, block ? asBlock(block) : nullptr); }
void FRBE_Release(void* memContext, FRBorderBlock* block) { FRCB_Release(memContext, block); }

long FRCB_Init_Ex(void* memContext, FRBorderBlock* block, uint32_t format, const FRRect* border,
                  const int32_t innerSize[2], int32_t imageWidth, int32_t imageHeight)
{
    if (!block || !innerSize)
        return FR_ERR_ARG;
    block->imageWidth = imageWidth;
    block->imageHeight = imageHeight;
    block->originX = 0;
    block->originY = 0;
    setGeometry(block, format, border, innerSize[0], innerSize[1]);
    return allocate(memContext, asBlock(block));
}

long FRBE_Init_Ex(void* memContext, FRBorderBlock* block, uint32_t format, const FRRect* border, int32_t innerWidth,
                  int32_t innerHeight)
{
    if (!block)
        return FR_ERR_ARG;
    setGeometry(block, format, border, innerWidth, innerHeight);
    return allocate(memContext, asBlock(block));
}

void FRBE_Init(FRBorderBlock* block, uint32_t format, const FRRect* border, int32_t innerWidth, int32_t innerHeight)
{
    // The result is dropped, so a null data pointer is the caller's only sign that the allocation
    // failed.
    FRBE_Init_Ex(nullptr, block, format, border, innerWidth, innerHeight);
}

void FRBE_ValidBlock(FRBlock* view, const FRBorderBlock* b)
{
    if (!view || !b)
        return;
    const int64_t bps = bytesPerSample(b->format);
    // With a top border of 1, a left border of 2, pitch 32 and one byte per sample, the view
    // starts 34 bytes in.
    view->data = b->data ? b->data + (static_cast<int64_t>(b->border.top) * b->pitch + b->border.left) * bps : nullptr;
    view->width = b->width - b->border.left - b->border.right;
    view->height = b->height - b->border.top - b->border.bottom;
    view->pitch = b->pitch;
    view->format = b->format;
    view->allocated = 0;   // a view owns nothing
}

void FRCB_OffSetValidRect(FRBorderBlock* b, int32_t x, int32_t y)
{
    if (!b)
        return;
    // The right and bottom borders stay, so the inner area shrinks as the origin advances: moving
    // x from 0 to 4 turns a left border of 2 into 6 and makes the inner area 4 columns narrower.
    b->border.left += x - b->originX;
    b->border.top += y - b->originY;
    b->originX = x;
    b->originY = y;
}

long FRB_UpdateBlock(const FRBlock* block, uint8_t* image, int32_t imagePitch, uint32_t imageFormat, int32_t channels,
                     int32_t channel, int32_t x, int32_t y, int64_t toBlock)
{
    if (!block || !block->data || !image)
        return FR_ERR_ARG;
    if (block->width <= 0 || block->height <= 0)
        return FR_OK;
    // Here the block's format gives the sample size for both sides and imageFormat is not used.
    // Neither path clips, so the rectangle must lie inside the image.
    if (channels == 1) {
        const int64_t b = bytesPerSample(block->format);
        uint8_t* at = image + (static_cast<int64_t>(y) * imagePitch + x) * b;
        const int32_t imageStride = static_cast<int32_t>(imagePitch * b), blockStride = static_cast<int32_t>(block->pitch * b);
        const int32_t row = static_cast<int32_t>(block->width * b);
        if (toBlock)
            FRJImgMemCpy(block->data, blockStride, at, imageStride, row, static_cast<uint32_t>(block->height));
        else
            FRJImgMemCpy(at, imageStride, block->data, blockStride, row, static_cast<uint32_t>(block->height));
        return FR_OK;
    }
    // Points at the pixel's first channel; the channel number is passed on separately. The pitch
    // counts samples, not pixels: with 3 channels and pitch 300, (10, 2) is sample 630.
    uint8_t* at = image + (static_cast<int64_t>(y) * imagePitch + static_cast<int64_t>(x) * channels) *
                              bytesPerSample(imageFormat);
    return FRAccessChannel(at, static_cast<uint32_t>(imagePitch), block->data, static_cast<uint32_t>(block->pitch),
                           static_cast<uint32_t>(block->width), block->height, channels, channel,
                           block->format & 0xFF0u, toBlock);
}

long FRCB_UpdateValid(const FRBorderBlock* block, int64_t toBlock, uint8_t* image, int32_t imagePitch,
                      uint32_t imageFormat, int32_t channels, int32_t channel)
{
    if (!block)
        return FR_ERR_ARG;
    // A block placed wholly past the right or bottom edge has nothing to exchange, which counts as
    // success.
    if (block->originX >= block->imageWidth || block->originY >= block->imageHeight)
        return FR_OK;
    FRBlock view;
    FRBE_ValidBlock(&view, block);
    return FRB_UpdateBlock(&view, image, imagePitch, imageFormat, channels, channel, block->originX, block->originY,
                           toBlock);
}

void FRCB_AutoMirrorFill(FRBorderBlock* b, int32_t extraWidth, int32_t extraHeight)
{
    if (!b || !b->data)
        return;
    // Image column 0 sits at buffer column left - originX. With a left border of 2 in a 20-wide
    // buffer and a 100-wide image, origin 0 gives valid columns 2 to 19, while origin 8 gives 0 to
    // 19 and no side is mirrored. Border samples inside this rectangle count as real and must be
    // loaded beforehand.
    const FRRect valid{std::max(0, b->border.left - b->originX), std::max(0, b->border.top - b->originY),
                       std::min(b->width, b->border.left - b->originX + b->imageWidth + extraWidth),
                       std::min(b->height, b->border.top - b->originY + b->imageHeight + extraHeight)};
    FRMirrorFill(b->data, b->width, b->height, b->pitch, b->format & 0xFF0u, &valid);
}

void FRMirrorFill(uint8_t* data, int32_t width, int32_t height, int32_t pitch, uint32_t sampleType, const FRRect* valid)
{
    if (!data || !valid || ((sampleType >> 4) & 0xF) != 1)
        return;
    const int32_t L = std::max(valid->left, 0), T = std::max(valid->top, 0);
    const int32_t R = std::min(valid->right, width), B = std::min(valid->bottom, height);
    const int32_t VW = R - L, VH = B - T;
    if (VW <= 0 || VH <= 0)
        return;
    // With valid columns 2 to 7 in a 20-wide buffer this is 14, so columns 14 to 19 keep what they
    // held.
    const int32_t rightEnd = std::min(width, R + VW);
    const int32_t bottomEnd = std::min(height, B + VH);
    auto row = [&](int32_t y) { return data + static_cast<ptrdiff_t>(y) * pitch; };
    // The valid rows get their sides first, because the rows above and below are then copied whole
    // from them, which fills the corners too.
    for (int32_t y = T; y < B; ++y) {
        uint8_t* r = row(y);
        for (int32_t x = 0; x < L; ++x)
            r[x] = r[reflect(2 * L - x, L, R)];
        // With L = 2 and R = 8, column 8 takes column 6; column 13 maps to 1, outside the valid
        // range, and reflects again to 3.
        for (int32_t x = R; x < rightEnd; ++x)
            r[x] = r[reflect(2 * (R - 1) - x, L, R)];
    }
    // Source rows lie in [T, B) and targets outside it, so no copy overlaps or reads a row filled
    // by these loops.
    for (int32_t y = T - 1; y >= 0; --y)
        std::memcpy(row(y), row(reflect(2 * T - y, T, B)), static_cast<size_t>(rightEnd));
    for (int32_t y = B; y < bottomEnd; ++y)
        std::memcpy(row(y), row(reflect(2 * (B - 1) - y, T, B)), static_cast<size_t>(rightEnd));
}

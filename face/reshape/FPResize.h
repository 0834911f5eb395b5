#pragma once

// Bilinear resizers of the reshaping kit with 7-bit weights: a whole image
// into a caller's buffer of Wd x Hd pixels. Pixel centres map as
// p = (j + 0.5) * S / D - 0.5; positions below 0 take the first row or
// column, and from the first column that reaches the source's last one
// every column copies its source pixel. Packed chroma is averaged over the
// pair's two source pixels (and the two rows when interpolating), never
// interpolated. Results: 0, 2 for a bad argument (null planes, sizes of 0
// or below, an odd width of a packed image), 3 for an unsupported source
// format (nothing written), 4 when the working memory cannot be had.

#include "imaging/PXImageOffscreen.h"

#include <cstdint>

// A source row of each destination row and its weight in 1/128.
struct ASFResizeRow
{
    uint32_t row;
    uint32_t weight;
};
// The source byte of a destination sample and its weight in 1/128.
struct ASFResizeColumn
{
    uint32_t index;
    uint32_t weight;
};

// 0x201, 0x204 (3 bytes a pixel) and 0x501, 0x506 (0x506 is read and
// written with 0x501's byte positions) into the same layout.
long asfImageResize_BL(const __tag_IMG_OFFSCREEN* src, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                       int32_t dstPitch);
// 0x201, 0x204 resized as above; 0x501 converted to B, G, R (full-range
// BT.601 in Q14); 0x506 gives 3.
long ImageResize_BL_ToBGR24(const __tag_IMG_OFFSCREEN* src, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                            int32_t dstPitch);
// 0x501, 0x506: only the luma bytes of a packed destination of the same
// layout are written.
long ImageResize_BL_Y(const __tag_IMG_OFFSCREEN* src, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                      int32_t dstPitch);

// The row engine of the 3-byte layouts: columns [0, limit) interpolate,
// the rest copy; columns holds 3 entries a destination pixel, rows one a
// destination row; upper and lower hold 3 * dstWidth values each.
void ImageResize_BL_3Byte(const uint8_t* src, int32_t srcPitch, int32_t srcHeight, uint8_t* dst, int32_t dstPitch,
                          int32_t dstWidth, int32_t dstHeight, int32_t limit, const ASFResizeColumn* columns,
                          const ASFResizeRow* rows, int32_t* upper, int32_t* lower);

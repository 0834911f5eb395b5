#pragma once

// The face matting's colour converters between packed 8-bit BGR and its YUV
// layouts, in full-range BT.601 15-bit fixed point (the face library's Q15
// pair, imaging/FRYuvQ15.h), and between BGR and a few RGB layouts.
//
// Every plane is a start pointer and a pitch in bytes; a converter writes
// only the bytes of the pixels it converts (the rest of a row keeps its
// bytes). A width or height of 0 converts nothing. Subsampled outputs
// average a pair's chroma bytes ((a + b + 1) >> 1), except Y8U4V4 and the
// 4:2:0 semi-planar outputs, which round the sum of the unrounded chroma
// terms once; the 4:2:0 planar output averages the four bytes ((sum + 2) >>
// 2). Subsampled inputs are replicated over their pixels. Packed 4:2:2
// layouts take width / 2 pairs (an odd last column is not touched), Y8U4V4
// width / 8 groups, 4:2:0 layouts even widths and heights (a height of 1
// converts nothing). The packed 4:2:2 inputs are walked from the last row
// and the last pair, so that a BGR destination may start at the source's
// first byte when its pitch is at least the source's (in place).
//
// Plane arrays are laid out like FMImg's plane and pitch fields: Y first,
// then the chroma planes in the layout's order (U then V for planar).

#include <cstdint>

// One pixel: RGB word (R bits 16-23, G 8-15, B 0-7) to a YUV word (Y bits
// 16-23, U 8-15, V 0-7) and back; the out-parameter may be null.
uint32_t FM_RGB2YUV(uint32_t rgb, uint32_t* yuv);
uint32_t FM_YUV2RGB(uint32_t yuv, uint32_t* rgb);
uint8_t FM_RGB2Y(int32_t r, int32_t g, int32_t b, uint8_t* y);

// Packed to packed: source, its pitch, destination, its pitch, width, height.
void FM_BGRIMG2YUV(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FM_YUVIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FM_BGRIMG2YUYV(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FM_YUYVIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FM_BGRIMG2Y(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FM_BGRIMG2RGB565(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FM_RGBIMG2RGB565(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FM_RGB565IMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FM_BGRIMG2RGB(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FM_RGBIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FM_BGRIMG2UYVY(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FM_BGRIMG2Y1VY0U(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FM_BGRIMG2YYUV(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FM_UYVYIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FM_Y1VY0UIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FM_YYUVIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FM_BGRIMG2Y8U4V4(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FM_Y8U4V4IMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);

// BGR to planar or semi-planar: source, its pitch, plane pointers, pitches,
// width, height.
void FM_BGRIMG2YUV420LP(const uint8_t* src, uint32_t srcPitch, uint8_t* const* planes, const int32_t* pitches, uint32_t width,
          uint32_t height);
void FM_BGRIMG2YUV420VU(const uint8_t* src, uint32_t srcPitch, uint8_t* const* planes, const int32_t* pitches, uint32_t width,
          uint32_t height);
void FM_BGRIMG2YUV422LP(const uint8_t* src, uint32_t srcPitch, uint8_t* const* planes, const int32_t* pitches, uint32_t width,
          uint32_t height);
void FM_BGRIMG2YUV422Planar(const uint8_t* src, uint32_t srcPitch, uint8_t* const* planes, const int32_t* pitches, uint32_t width,
          uint32_t height);
void FM_BGRIMG2YUV444Planar(const uint8_t* src, uint32_t srcPitch, uint8_t* const* planes, const int32_t* pitches, uint32_t width,
          uint32_t height);
void FM_BGRIMG2YUV420Planar(const uint8_t* src, uint32_t srcPitch, uint8_t* const* planes, const int32_t* pitches, uint32_t width,
          uint32_t height);

// Planar or semi-planar to BGR: plane pointers, pitches, destination, its
// pitch, width, height.
void FM_YUV420LPIMG2BGR(const uint8_t* const* planes, const int32_t* pitches, uint8_t* dst, uint32_t dstPitch, uint32_t width,
          uint32_t height);
void FM_YUV420VUIMG2BGR(const uint8_t* const* planes, const int32_t* pitches, uint8_t* dst, uint32_t dstPitch, uint32_t width,
          uint32_t height);
void FM_YUV422LPIMG2BGR(const uint8_t* const* planes, const int32_t* pitches, uint8_t* dst, uint32_t dstPitch, uint32_t width,
          uint32_t height);
void FM_YUV422PlanarIMG2BGR(const uint8_t* const* planes, const int32_t* pitches, uint8_t* dst, uint32_t dstPitch, uint32_t width,
          uint32_t height);
void FM_YUV444PlanarIMG2BGR(const uint8_t* const* planes, const int32_t* pitches, uint8_t* dst, uint32_t dstPitch, uint32_t width,
          uint32_t height);
void FM_YUV420PlanarIMG2BGR(const uint8_t* const* planes, const int32_t* pitches, uint8_t* dst, uint32_t dstPitch, uint32_t width,
          uint32_t height);

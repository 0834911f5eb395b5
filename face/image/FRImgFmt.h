#pragma once

// Pixel-format conversion of face-library images, with packed BGR as the
// hub, and the single-colour conversions between RGB and YUV that all the
// library's colour arithmetic uses: full-range BT.601 (Y, U and V span
// 0-255, U and V centred on 128) in 15-bit fixed point, rounded to nearest
// and clamped.
//
// Converters are named FR + source layout + IMG2 + destination layout and
// share one argument order: source, source pitch, destination, destination
// pitch, width, height. A chunky side is its buffer and its pitch in bytes;
// a planar side is the record's plane array and pitch array (bytes per row
// of each plane). Width and height are the source's. Subsampled chroma is
// one sample per pair or 2 x 2 block; a last odd column or row of those
// layouts is not converted (the destination keeps it), and an image smaller
// than one unit writes nothing. The converters allocate nothing and write
// only the destination's pixels.

#include "face/image/FRImg.h"

#include <cstdint>

// Packed colours: R (or Y) in bits 16-23, G (or U) in 8-15, B (or V) in 0-7.
void FRRGB2YUV(uint32_t rgb, uint32_t* out);
void FRYUV2RGB(uint32_t yuv, uint32_t* out);
void FRRGB2Y(uint8_t r, uint8_t g, uint8_t b, uint8_t* out);

// Converts the source's pixels into the destination, whose record (code,
// size, buffer) the caller fills. 0; -101 for a pair of codes outside the
// converters below; -102 when the destination is smaller than the source;
// -2 for a missing record or buffer. Equal codes copy (FRImgCpy).
long FRImgFmtTrans(const FRImg* source, FRImg* destination);

// From BGR.
void FRBGRIMG2YUV(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FRBGRIMG2RGB(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FRBGRIMG2RGB565(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FRBGRIMG2Y(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FRBGRIMG2YUV444Planar(const uint8_t* src, uint32_t srcPitch, uint8_t* const* dstPlane, const int32_t* dstPitch,
                           uint32_t width, uint32_t height);
void FRBGRIMG2YUYV(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FRBGRIMG2UYVY(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FRBGRIMG2Y8U4V4(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FRBGRIMG2YYUV(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FRBGRIMG2Y1VY0U(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FRBGRIMG2YUV422Planar(const uint8_t* src, uint32_t srcPitch, uint8_t* const* dstPlane, const int32_t* dstPitch,
                           uint32_t width, uint32_t height);
void FRBGRIMG2YUV422LP(const uint8_t* src, uint32_t srcPitch, uint8_t* const* dstPlane, const int32_t* dstPitch,
                       uint32_t width, uint32_t height);
void FRBGRIMG2YUV420Planar(const uint8_t* src, uint32_t srcPitch, uint8_t* const* dstPlane, const int32_t* dstPitch,
                           uint32_t width, uint32_t height);
void FRBGRIMG2YUV420LP(const uint8_t* src, uint32_t srcPitch, uint8_t* const* dstPlane, const int32_t* dstPitch,
                       uint32_t width, uint32_t height);
void FRBGRIMG2YUV420VU(const uint8_t* src, uint32_t srcPitch, uint8_t* const* dstPlane, const int32_t* dstPitch,
                       uint32_t width, uint32_t height);

// To BGR.
void FRYUVIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FRRGBIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FRRGB565IMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FRYUV444PlanarIMG2BGR(const uint8_t* const* srcPlane, const int32_t* srcPitch, uint8_t* dst, uint32_t dstPitch,
                           uint32_t width, uint32_t height);
void FRYUYVIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FRUYVYIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FRY8U4V4IMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FRYYUVIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FRY1VY0UIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);
void FRYUV422PlanarIMG2BGR(const uint8_t* const* srcPlane, const int32_t* srcPitch, uint8_t* dst, uint32_t dstPitch,
                           uint32_t width, uint32_t height);
void FRYUV422LPIMG2BGR(const uint8_t* const* srcPlane, const int32_t* srcPitch, uint8_t* dst, uint32_t dstPitch,
                       uint32_t width, uint32_t height);
void FRYUV420PlanarIMG2BGR(const uint8_t* const* srcPlane, const int32_t* srcPitch, uint8_t* dst, uint32_t dstPitch,
                           uint32_t width, uint32_t height);
void FRYUV420LPIMG2BGR(const uint8_t* const* srcPlane, const int32_t* srcPitch, uint8_t* dst, uint32_t dstPitch,
                       uint32_t width, uint32_t height);
void FRYUV420VUIMG2BGR(const uint8_t* const* srcPlane, const int32_t* srcPitch, uint8_t* dst, uint32_t dstPitch,
                       uint32_t width, uint32_t height);

// RGB to RGB565.
void FRRGBIMG2RGB565(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height);

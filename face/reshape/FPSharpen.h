#pragma once

// Edge-aware luma sharpening of a warped region, written from a work copy
// (source) into the image (destination). One kernel; the three entry points
// differ only in where a pixel's luma byte lies in a row:
//   FPSharpenEdge_YUYV       packed Y0 U Y1 V: byte 2c
//   FPSharpenEdge_YVYU       packed Y1 V Y0 U: byte 2c + 2 (even c), 2c - 2 (odd c)
//   FPSharpenEdge_YUVPlanar  a luma plane: byte c
// Only luma bytes of the destination are written. The 4-pixel border is
// copied; so is a whole region under 9 x 9. Results: 0, or 2 for a null
// plane, a negative size, or an odd width on the packed layouts (nothing
// written).

#include <cstdint>

long FPSharpenEdge_YUYV(const uint8_t* src, int32_t width, int32_t height, int32_t srcPitch,
                        uint8_t* dst, int32_t dstPitch, float amount);
long FPSharpenEdge_YVYU(const uint8_t* src, int32_t width, int32_t height, int32_t srcPitch,
                        uint8_t* dst, int32_t dstPitch, float amount);
long FPSharpenEdge_YUVPlanar(const uint8_t* src, int32_t width, int32_t height, int32_t srcPitch,
                             uint8_t* dst, int32_t dstPitch, float amount);

#pragma once

// Hue measures and HSV / HSL conversions taken from and returned to the
// library's YUV colour space (colour arithmetic as FRYUV2RGB and FRRGB2YUV).
// The hue ratio is not an angle: floor(256 G / R) when G < R, else 255.

#include <cstdint>

void FRYUV2Hue(uint8_t y, uint8_t u, uint8_t v, uint8_t* out);
// Packed HSV: hue in degrees (0-359) in bits 16-31, saturation in 8-15,
// value in 0-7.
void FRYUV2HSV(uint32_t yuv, uint32_t* out);
// Packed HSL: hue in degrees (0-359) in bits 16-31, saturation in 8-15,
// lightness in 0-7.
void FRYUV2HSL(uint32_t yuv, uint32_t* out);
// Hue of 360 degrees or more gives black.
void FRHSV2YUV(uint32_t hsv, uint32_t* out);
// The hue here is one byte (bits 16-23) spanning the whole circle in 0-255.
void FRHSL2YUV(uint32_t hsl, uint32_t* out);

// Hue-ratio maps: one destination byte per pixel of a YUV, YUYV or Y1VY0U
// source. The pair layouts convert width / 2 pairs per row.
void FRYUVIMG2Hue(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height);
void FRYUYVIMG2Hue(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height);
void FRY1VY0UIMG2Hue(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height);

#pragma once

// Tinting a YUV frame toward a colour under a weight mask: chroma is blended
// toward the colour's chroma, luma either toward the colour's luma or shifted
// by the colour's distance from the mean luma under the mask. One kernel per
// YUV layout with a fast path in afmImgColorByMask; each kernel is an
// averaging pass (the weighted mean luma) followed by a per-pixel pass.
//
// Kernels take the mask rectangle in image coordinates and clip it to the
// image. The packed kernels (YUYV, Y1VY0U) start at the rectangle's own
// corner and blend a pair's chroma once per pixel of the pair; the planar
// kernels start at the next even column and row and blend chroma once per
// pair (4:2:2, with the odd pixel's weight) or per 2 x 2 block (4:2:0, with
// the lower right pixel's weight). A kernel does nothing for a format other
// than its own, intensity 0 or an empty area.

#include <cstdint>

#include "face/makeup/AFMImg.h"
#include "face/makeup/AFMMask.h"

// Tint flags (bits of the flags argument of afmImgColorByMask).
constexpr int64_t AFM_TINT_ADAPT = 1;       // intensity scaled by the mean luma's distance from the colour's
constexpr int64_t AFM_TINT_LUMA_WEIGHT = 2; // each weight scaled by the pixel's own luma
constexpr int64_t AFM_TINT_SHIFT_LUMA = 4;  // luma shifted by (Yc - mean) instead of blended toward Yc

// colour: the YUV colour Y << 16 | U << 8 | V.
void afmImgColorByMask_YUYV_Arm(AFMImg* img, const AFMAreaMask* mask, uint32_t colour, int64_t intensity,
                                int64_t flags);
void afmImgColorByMask_Y1VY0U_Arm(AFMImg* img, const AFMAreaMask* mask, uint32_t colour, int64_t intensity,
                                  int64_t flags);
void afmImgColorByMask_YUV422_Arm(AFMImg* img, const AFMAreaMask* mask, uint32_t colour, int64_t intensity,
                                  int64_t flags);
void afmImgColorByMask_YUV422LP_Arm(AFMImg* img, const AFMAreaMask* mask, uint32_t colour, int64_t intensity,
                                    int64_t flags);
void afmImgColorByMask_YUV420_Arm(AFMImg* img, const AFMAreaMask* mask, uint32_t colour, int64_t intensity,
                                  int64_t flags);
void afmImgColorByMask_YUV420LP_Arm(AFMImg* img, const AFMAreaMask* mask, uint32_t colour, int64_t intensity,
                                    int64_t flags);
void afmImgColorByMask_YUV420_VUVU_Arm(AFMImg* img, const AFMAreaMask* mask, uint32_t colour, int64_t intensity,
                                       int64_t flags);

// Averaging passes: over width x height pixels, every weight of 2 or more
// adds itself to the returned sum and weight x luma to *sumWY. `luma` points
// at the first pixel's luma byte (packed: the byte of the first pixel of a
// pair, pairs starting at that pixel); the packed passes count a pair's
// second pixel only when its first one counts, an odd last column on its
// own; the planar passes count every pixel.
int64_t ImgColorByMask_YUYV_Arm_1(const uint8_t* mask, int64_t maskPitch, const uint8_t* luma, int64_t lumaPitch,
                                  int64_t width, int64_t height, int64_t* sumWY);
// `luma` points at the pair group (Y1 V Y0 U) whose even pixel is the first.
int64_t ImgColorByMask_Y1VY0U_Arm_1(const uint8_t* mask, int64_t maskPitch, const uint8_t* luma, int64_t lumaPitch,
                                    int64_t width, int64_t height, int64_t* sumWY);
int64_t ImgColorByMask_YUV422_Arm_1(const uint8_t* mask, int64_t maskPitch, const uint8_t* luma, int64_t lumaPitch,
                                    int64_t width, int64_t height, int64_t* sumWY);
int64_t ImgColorByMask_YUV422LP_Arm_1(const uint8_t* mask, int64_t maskPitch, const uint8_t* luma,
                                      int64_t lumaPitch, int64_t width, int64_t height, int64_t* sumWY);
int64_t ImgColorByMask_YUV420_Arm_1(const uint8_t* mask, int64_t maskPitch, const uint8_t* luma, int64_t lumaPitch,
                                    int64_t width, int64_t height, int64_t* sumWY);
int64_t ImgColorByMask_YUV420LP_Arm_1(const uint8_t* mask, int64_t maskPitch, const uint8_t* luma,
                                      int64_t lumaPitch, int64_t width, int64_t height, int64_t* sumWY);
int64_t ImgColorByMask_YUV420_VUVU_Arm_1(const uint8_t* mask, int64_t maskPitch, const uint8_t* luma,
                                         int64_t lumaPitch, int64_t width, int64_t height, int64_t* sumWY);

// Per-pixel passes: `mask` is the weight of pixel (x0, y0); width x height
// pixels from there (the planar passes expect x0 and y0 even). intensity is
// the effective intensity, mean the mean luma (0 without flags 1 and 4).
void ImgColorByMask_YUYV_Arm_2(const uint8_t* mask, int64_t maskPitch, AFMImg* img, int64_t x0, int64_t y0,
                               int64_t width, int64_t height, uint32_t colour, int64_t flags, int64_t intensity,
                               int64_t mean);
void ImgColorByMask_Y1VY0U_Arm_2(const uint8_t* mask, int64_t maskPitch, AFMImg* img, int64_t x0, int64_t y0,
                                 int64_t width, int64_t height, uint32_t colour, int64_t flags, int64_t intensity,
                                 int64_t mean);
void ImgColorByMask_YUV422_Arm_2(const uint8_t* mask, int64_t maskPitch, AFMImg* img, int64_t x0, int64_t y0,
                                 int64_t width, int64_t height, uint32_t colour, int64_t flags, int64_t intensity,
                                 int64_t mean);
void ImgColorByMask_YUV422LP_Arm_2(const uint8_t* mask, int64_t maskPitch, AFMImg* img, int64_t x0, int64_t y0,
                                   int64_t width, int64_t height, uint32_t colour, int64_t flags, int64_t intensity,
                                   int64_t mean);
void ImgColorByMask_YUV420_Arm_2(const uint8_t* mask, int64_t maskPitch, AFMImg* img, int64_t x0, int64_t y0,
                                 int64_t width, int64_t height, uint32_t colour, int64_t flags, int64_t intensity,
                                 int64_t mean);
void ImgColorByMask_YUV420LP_Arm_2(const uint8_t* mask, int64_t maskPitch, AFMImg* img, int64_t x0, int64_t y0,
                                   int64_t width, int64_t height, uint32_t colour, int64_t flags, int64_t intensity,
                                   int64_t mean);
void ImgColorByMask_YUV420_VUVU_Arm_2(const uint8_t* mask, int64_t maskPitch, AFMImg* img, int64_t x0, int64_t y0,
                                      int64_t width, int64_t height, uint32_t colour, int64_t flags,
                                      int64_t intensity, int64_t mean);

// The effective intensity of the tint from the mean luma and the colour's
// luma (flag 1), else the intensity itself.
int64_t afmTintIntensity(int64_t intensity, int64_t flags, int64_t mean, int64_t yc);
// One pixel's tint with weight w (already scaled and limited, 1..256): the
// new luma, and one new chroma component toward the colour's cc.
uint8_t afmTintLuma(int64_t w, int64_t y, int64_t yc, int64_t mean, int64_t flags);
uint8_t afmTintChroma(int64_t w, int64_t c, int64_t cc);

#pragma once

// Photo filters over packed 8-bit BGR images (three bytes a pixel, blue
// first, rows `stride` bytes apart). Every filter is stateless and works in
// fixed point: Q10 BT.601 colour conversions (306, 601, 117), blends in
// units of 1/256 and look-up tables. Filters return 1 when done and 0 when a
// working buffer cannot be allocated or an argument is unusable.

#include <cstdint>

typedef unsigned char uchar;

// Cross-processing lattice: three planes (output blue, green, red) of
// 17 x 17 x 17 nodes; node (b, g, r) stands for the input 16 x index and sits
// at b + 17 g + 289 r within its plane.
extern const uchar g_pTable[3 * 4913];

// Colour filter in place; only the low byte of each component is used.
// density 0..100 (0 returns at once).
int ExecutePhotoFilterImage(uchar* data, int width, int height, int stride,
                            unsigned red, unsigned green, unsigned blue,
                            int density, int preserveLuminosity);
int ExecuteCrossProcessingImage(uchar* data, int width, int height, int stride);
// contrast and saturation -100..100; 0 skips that part. A saturation outside
// the range returns 0 after the contrast has been applied.
int ExecuteContrastSaturationImage(uchar* data, int width, int height, int stride,
                                   int contrast, int saturation);
// Blur with a sharp centre from src into dst (same size and stride). levels
// 0 copies; strength 0..100 sets how sharp the centre stays.
int ExecuteLensBlur(const uchar* src, int width, int height, int stride, uchar* dst,
                    int levels, int strength);
int ExecuteBlackAndWhite(uchar* data, int width, int height, int stride);
// Darkened corners in place; amount 0..100 (0 returns at once).
int ExecuteVignetting(uchar* data, int width, int height, int stride, int amount);

// A single-pass (1 2 1) x (1 2 1) blur blended by the lens blur's weight map.
int ExecuteLensBlurNew(const uchar* src, int width, int height, int stride, uchar* dst,
                       int unused, int strength);
// Separable Gaussian blur of radius ceil(2 sigma), blended with the source by
// a radial block weight map.
int ExecuteGuassBlur(const uchar* src, int width, int height, int stride, uchar* dst,
                     int strength, double sigma);

// Blend weight (of 256) of the blurred image for the 16 x 16 block (bx, by):
// from ((100 - strength) x far + strength x 0.2)% at the centre to far at
// the corners. The lens blur uses far = 0.9, the Gaussian blur 0.8.
int LensBlurBlockWeight(int width, int height, int strength, double far, int bx, int by);

// Pyramid operations on single-channel planes (strides in elements).
// Halves a plane to ((width + 1) >> 1) x ((height + 1) >> 1).
void Reduce_2D(const uchar* src, int srcStride, int width, int height, uchar* dst, int dstStride);
// Doubles a plane of ((width + 1) >> 1) x ((height + 1) >> 1) to width x height.
void Expand_2D(uchar* dst, int dstStride, int width, int height, const uchar* src, int srcStride);
// Smooths and scales down a detail plane in place (about 1/16).
void FilterImage(int16_t* plane, int stride, int width, int height);
// The 8-bit, normalised counterpart of FilterImage.
void FilterImage0(uchar* plane, int stride, int width, int height);
// diff = a - b; out = clamp(a + diff, 0, 255). Planes are width x height, contiguous.
void DiffImage(int16_t* diff, const uchar* a, const uchar* b, int width, int height);
void AddImage(uchar* out, const uchar* a, const int16_t* diff, int width, int height);
// Halvings of a that stay at least max(b, 1), minus one; 0 when a < b.
int GenerateLevel(int a, int b);

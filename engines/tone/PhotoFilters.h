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

// Barrel (amount < 0) or pincushion (amount > 0) correction from src into
// dst (same size and stride, src != dst); amount -100..100, shape 0..100.
// Pixels whose source falls outside the image keep what dst held; amount 0
// copies.
int ExecuteDistCorr(const uchar* src, int width, int height, int stride, uchar* dst,
                    int amount, int shape);
// Fisheye from src into dst (src != dst), strength 0..100 (0 copies). Pixels outside the
// lens circle, or whose source falls outside the image, become black.
int ExecuteFisheyeDistortion(const uchar* src, int width, int height, int stride, uchar* dst,
                             int strength);
// Separate horizontal and vertical bulge from src into dst (src != dst),
// each -100..100: positive values magnify the middle columns (rows),
// negative ones shrink them; the centre and the edges stay in place. Pixels
// whose source falls outside the image become black.
int ExecuteDistHoriVert(const uchar* src, int width, int height, int stride, uchar* dst,
                        int horizontal, int vertical);
// Zoom blur from src into dst (src != dst): blocks beyond a radius (0..100
// moves it from half to nine tenths of the half-diagonal) are averaged along
// the direction to the centre, up to `length` pixels at the corners.
int ExecuteMotionBlurSmall(const uchar* src, int width, int height, int stride, uchar* dst,
                           int length, int radius);
// The zoom blur of large images: run on a copy halved until its larger side
// is at most 1279 pixels (at most four times), expanded back and blended
// with the source by the same radial block share.
int ExecuteMotionBlur(const uchar* src, int width, int height, int stride, uchar* dst,
                      int length, int radius);
// The zoom blur's share for the 16 x 16 block (bx, by): with r the distance
// of the block's centre to the image centre over the half-diagonal and
// v = 0.004 radius + 0.5, trunc((r - v) / (1 - v) x scale + 0.5) beyond v
// (at most scale), 0 inside. scale is the blur length, or 256 for a weight.
int MotionBlurBlockShare(int width, int height, int radius, int scale, int bx, int by);
// How many times ExecuteMotionBlur halves an image of this size.
int MotionBlurHalvings(int width, int height);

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

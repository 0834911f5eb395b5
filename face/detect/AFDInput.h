#pragma once

// The detector's input conversion: a caller's picture (packed YUYV, I420,
// planar 4:2:2 or grey) becomes the 8-bit grey working image and the
// half-size skin-candidate mask, and for I420 the contrast-compressed
// second grey image; the crop-and-zoom of a candidate patch; and the
// fixed-point resamplers of the same design.
//
// Bilinear sampling is Q16 with the pixel centres aligned: with step
// a = (int)(x 65536 + 0.5), output sample k reads the source at
// t0 + k a, t0 = a / 2 - 32768.

#include "face/detect/AFDImage.h"

#include <cstdint>

// Input format codes of the detector's image record.
enum : uint32_t {
    FD_INPUT_YUYV = 0x501,
    FD_INPUT_I420 = 0x601,
    FD_INPUT_YUV422P = 0x603,
    FD_INPUT_GREY = 0x701,
};

// 256 rows (blurred brightness) of 256 bytes (pixel value), made by
// scripts/gen_detector_sigmoid.py.
extern const uint8_t afSigmoid[256 * 256];
extern const int32_t afGaussian[27];
extern const int32_t afGaussian2[21];

// Not skin when 1816 U - 1437 V > 48512 or 1437 V + 587 U < 254847.
inline bool FDIsSkin(int32_t u, int32_t v)
{
    return !(1816 * u - 1437 * v > 48512 || 1437 * v + 587 * u < 254847);
}

// Mode 1: the state's input (its header's data pointing at an FRImg-layout
// record: width, height, format code, then plane pointers and pitches in
// bytes in the planar member, plane 0 alone for packed codes) becomes the
// grey working image, the skin mask and, for I420 with the second-image
// flag, the second grey image; the flag is cleared when no second image
// was made. Mode 0: the grey image area-downscaled to the scaled size into
// granule level 0. 0, or 1 for a format it does not convert or a record it
// cannot read safely (nothing converted).
int ZoomAndToGray_YUV422(AFDDetectorState* state, AFDFaceResult* unused, int mode);
void YUV422ToYUV420_Bistretch(uint8_t* grey, int32_t greyStep, int32_t width, int32_t height, const uint8_t* yuyv,
                              int32_t pitch, int32_t inWidth, int32_t inHeight, FDImage* mask, int32_t step);
struct FDThreadPool;
// The same in bands of rows on the pool (serially without one).
void YUV422ToYUV420_Bistretch_Pool(FDThreadPool* pool, uint8_t* grey, int32_t greyStep, int32_t width,
                                   int32_t height, const uint8_t* yuyv, int32_t pitch, int32_t inWidth,
                                   int32_t inHeight, FDImage* mask, int32_t step);
// 0, or -201 when a buffer cannot be had (destination unchanged).
int DynamicRC(const uint8_t* grey, uint8_t* scratch, uint8_t* dst, int32_t width, int32_t height, int32_t step,
              int32_t unused, const uint8_t* tone);
int afSeparableGaussBlur(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t step, int32_t taps,
                         const int32_t* kernel);
// Patch c x d centred on (e, f) of a sw x sh source at scale z, through
// the source's 32-bit integral. Pixels whose source square leaves the
// source are 0.
void afResize_area_rect(int32_t* table, const FDImage* src, FDImage* patch, const FDImage* integral, int32_t sw,
                        int32_t sh, float z, int32_t c, int32_t d, int32_t e, int32_t f);

// Resamplers of the same design.
// Bilinear B G R to planar 4:2:0: Y = (117 B + 601 G + 306 R) >> 10; on even
// rows, at columns of the width's parity, U = ((B - Y) 578 + 131072) >> 10
// and V = ((R - Y) 730 + 131072) >> 10; the chroma planes advance by
// (yStep - width + 1) / 2 after each even row.
void B8G8R8ToYUV420_Bistretch(uint8_t* y, int32_t yStep, int32_t width, int32_t height, const uint8_t* bgr,
                              int32_t pitch, int32_t inWidth, int32_t inHeight, uint8_t* u, uint8_t* v, int32_t step);
// Bilinear grey resize (Q16 step).
void bistretchResize_fixZoomLevel(uint8_t* dst, int32_t dstStep, int32_t width, int32_t height, const uint8_t* src,
                                  int32_t pitch, int32_t inWidth, int32_t inHeight, int32_t step);
// Bilinear (Q10) crop-and-zoom of a c x d patch centred on (e, f) at scale
// z; pixels outside the computed margins, or whose taps would leave the
// source, keep what they held.
void ZoomYUV420Y_bilinear_rect(uint8_t* dst, int32_t dstStep, const uint8_t* src, int32_t pitch, int32_t inWidth,
                               int32_t inHeight, float z, int32_t c, int32_t d, int32_t e, int32_t f);
// Nearest neighbour (Q10 step b): output (j, i) = source ((b j + 512) >> 10,
// (b i + 512) >> 10).
void NNResize_fixZoomLevel(uint8_t* dst, int32_t dstStep, int32_t width, int32_t height, const uint8_t* src,
                           int32_t pitch, int32_t step);
// Nearest neighbour from packed YUYV to planar 4:2:0 (width rounded down to
// a multiple of 4); chroma from the odd rows.
void ZoomYUV_YUV422(uint8_t* y, uint8_t* u, uint8_t* v, int32_t pitch, int32_t step, int32_t dstStep,
                    const uint8_t* yuyv, int32_t width, int32_t height);

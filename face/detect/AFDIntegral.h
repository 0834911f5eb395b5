#pragma once

// Integral images of the detector's working image: the 32-bit integral, the
// 16-bit modular integral with 32-bit squared sums, the granule levels (block
// means of 2, 4 and 8 pixels) read from the 16-bit integral, and the
// area-averaging downscale through the 32-bit integral.
//
// An integral of a W x H source has W + 1 columns and H + 1 rows; row 0 and
// column 0 are zero and entry (x, y) sums the source over [0, x) x [0, y).

#include "face/detect/AFDImage.h"

#include <cstdint>

// size: width in the low, height in the high 32 bits. Row steps in bytes.
// Sums modulo 2^16, squared sums modulo 2^32 (square may be null).
void iafIntegralImage_8u16u_32s_C1R_Sparse_32shift(const uint8_t* src, int32_t srcStep, uint16_t* sum16,
                                                   int32_t sum16Step, int32_t* square, int32_t squareStep,
                                                   uint64_t size);

// The same integral made in bands of rows at once. FDIntegralRows makes
// integral rows y0 + 1 to y1 from source rows [y0, y1) as if row y0 were
// zero (the band's own sums; row 0 is cleared when y0 is 0, as the whole
// integral clears it). FDIntegralAddRow then adds to rows y0 + 1 to y1 the
// whole integral's row y0, which is the sum of the last own rows of the bands
// above (modulo 2^16 and 2^32, so the entries are those of the whole
// integral). Steps in bytes; square may be null, else its step must be twice
// sum16Step. Offsets: width + 1 entries.
void FDIntegralRows(const uint8_t* src, int32_t srcStep, uint16_t* sum16, int32_t sum16Step, int32_t* square,
                    int32_t squareStep, int32_t width, int32_t y0, int32_t y1);
void FDIntegralAddRow(uint16_t* sum16, int32_t sum16Step, int32_t* square, int32_t squareStep, int32_t width,
                      int32_t y0, int32_t y1, const uint16_t* offset16, const uint32_t* offsetSquare);

// The same family: _SPARSE_FT keeps no 64-bit running row (each squared
// entry is the one above plus the row's running sum, in 32 bits); _FD and
// _FT sum the halved pixel (pixel >> 1) and its square. All store the sums
// modulo 2^16 and the squared sums modulo 2^32, so the four give the values
// of their summed quantity exactly as the first does.
void iafIntegralImage_8u16u_32s_C1R_SPARSE_FT(const uint8_t* src, int32_t srcStep, uint16_t* sum16, int32_t sum16Step,
                                              int32_t* square, int32_t squareStep, uint64_t size);
void iafIntegralImage_8u16u_32s_C1R_FD(const uint8_t* src, int32_t srcStep, uint16_t* sum16, int32_t sum16Step,
                                       int32_t* square, int32_t squareStep, uint64_t size);
void iafIntegralImage_8u16u_32s_C1R_FT(const uint8_t* src, int32_t srcStep, uint16_t* sum16, int32_t sum16Step,
                                       int32_t* square, int32_t squareStep, uint64_t size);

// Level b (1-3) granule image: pixel (x, y) is the floor of the mean of the
// 2^b x 2^b block at (x0 + x, y0 + y) of the image whose 16-bit integral is
// sum16. Computes width x height pixels.
void ComputeimgpyramidbasedonIntegral(FDImage* dst, const FDImage* sum16, int32_t width, int32_t height, int32_t level,
                                      int32_t x0, int32_t y0);
// The same pixels from the image itself: pixel (x, y) of dst is the floor
// of the mean of the 2^b x 2^b block at (x, y0 + y) of src, for width x
// height pixels (those whose block leaves src are not computed), so that
// the levels need not wait for the integral.
void FDGranuleLevelFromImage(FDImage* dst, const FDImage* src, int32_t width, int32_t height, int32_t level,
                             int32_t y0);
void face_ComputeimgpyramidbasedonIntegral(FDImage* dst, const FDImage* sum16, int32_t width, int32_t height,
                                           int32_t level, int32_t x0, int32_t y0);

// Area downscale of sw x sh to dw x dh (one factor sw / dw for both axes)
// through the source's 32-bit integral, which needs one column and row
// beyond its used area. table: at least 2 (max(dw, dh) + 1) i32.
void afResize_area(int32_t* table, const FDImage* src, FDImage* dst, const FDImage* integral, int32_t sw, int32_t sh,
                   int32_t dw, int32_t dh);
// The same for destination rows [rowBegin, rowEnd) only, so that bands of
// rows can be made at once (each with a table of its own).
void afResize_area_rows(int32_t* table, const FDImage* src, FDImage* dst, const FDImage* integral, int32_t sw,
                        int32_t sh, int32_t dw, int32_t dh, int32_t rowBegin, int32_t rowEnd);

// The area downscale takes a wide road (AVX2, chosen at run time) for the
// rows it can, with the same bytes as the plain one; FDSetAreaWide(false)
// keeps it to the plain road (the reference), FDAreaWideActive tells which.
void FDSetAreaWide(bool allowed);
bool FDAreaWideActive();

namespace fd_detail {
// The area downscale's coordinate tables for factor c, entries 0 to m:
// X[g] = (int)(g c), F[g] = its fraction in 1/128 (truncated); and the
// inverse area (int)(65536 / c^2 + 0.5).
int32_t areaTables(float c, int32_t m, int32_t* X, int32_t* F);
// One destination pixel: the mean over the square between the fractional
// columns X[j] + F[j] / 128 and X[j + 1] + F[j + 1] / 128 (rows likewise,
// index i) of the image whose 32-bit integral starts at I (pitch in
// elements), read with linear interpolation between whole entries.
uint8_t areaPixel(const int32_t* I, int64_t pitch, const int32_t* X, const int32_t* F, int32_t j, int32_t i,
                  int32_t A);
} // namespace fd_detail

// 32-bit integral (and squared sums: 64-bit for a 64-bit integer image,
// else modulo 2^32) of an 8-bit image; each argument an FDImage or FDMat.
// 0, or nonzero when the types do not fit (nothing computed).
int face_Integral(const void* src, void* sum, void* square);
// The same with exact size checks: the sum must be (w + 1) x (h + 1); a
// mismatch returns the expected column or row count. A 64-bit squared-sum
// image is refused.
int face_Integral_smallrect(const void* src, void* sum, void* square);

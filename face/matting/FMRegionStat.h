#pragma once

// Colour statistics of a masked region of a face crop: the Gaussian model
// (integer means and variances of the three channels in memory order: B, G,
// R for format 16, Y, U, V for 32 and 33) of the pixels a mask marks 255,
// and a pair of 3-D histograms over the pixels of two mask values. Masks are
// one-channel 8-bit FMMyImg of the crop's size. Sums are kept in 64 bits, so
// any region size gives the exact truncated mean and variance.

#include "face/matting/FMImage.h"

struct FMGaussModel
{
    int32_t mean[3];
    int32_t var[3];
};

// d bins per channel (1 to 256), index bin(c0) d^2 + bin(c1) d + bin(c2) with
// bin(c) = (d c) >> 8. The histograms are allocated by FM_GetHistgram and
// freed by the caller.
struct FMHistPair
{
    int32_t bins;
    int32_t countA;
    int32_t countB;
    int32_t* histA;
    int32_t* histB;
};

// Formats 16 and 32 by FM_Regn_Gauss_3Chnls, 33 by FM_Regn_Gauss_YUYV, others
// 0 with the record untouched; -4003 for a null argument; -4002 for a mask of
// another size.
long FM_Regn_Gauss(const FMImg* img, const FMMyImg* mask, FMGaussModel* model);
// No marked pixel: 0 and the record as it was.
long FM_Regn_Gauss_3Chnls(const FMImg* img, const FMMyImg* mask, FMGaussModel* model);
// Pairs Y0 U Y1 V; each marked pixel counts its own Y and the pair's U and V
// (the chroma twice when both are marked). No marked pixel: all six 0.
long FM_Regn_Gauss_YUYV(const FMImg* img, const FMMyImg* mask, FMGaussModel* model);

// Counts the pixels of mask value a into histogram a and those of value b
// (not a) into histogram b. Formats 16 and 32 or 33; -4004 for others, -4003
// for a null argument, -4002 for bins outside 1..256 or a mask of another
// size, -201 with the record unchanged (nothing left allocated).
long FM_GetHistgram(void* memContext, const FMImg* img, const FMMyImg* mask, int32_t a, int32_t b, FMHistPair* pair);
long FM_Histgram_3Chnls(void* memContext, const FMImg* img, const FMMyImg* mask, int32_t a, int32_t b,
                        FMHistPair* pair);
long FM_Histo_YUYV(void* memContext, const FMImg* img, const FMMyImg* mask, int32_t a, int32_t b, FMHistPair* pair);

// --- The family over 3-channel FMMyImg images and 8-bit masks (read with
// their channel count as pixel stride). The memory context is ignored.

// The Q16 model of the pixels whose mask byte is value, over rows 1..h - 2
// and columns 1..w - 2: k = 65536 / n, mean = (sum k) >> 16, variance =
// (k sum (c - mean)^2) >> 16. -4003; -4000 for h <= 2 or no such pixel.
long FM_Region_Gaussian_BGR(const FMMyImg* img, const FMMyImg* mask, uint8_t value, FMGaussModel* model);
// The model of every pixel; -4002 for an empty image.
long FM_ColorGauss(const FMMyImg* img, FMGaussModel* model);
// The model of the pixels of rect {left, top, right, bottom} (exclusive)
// whose mask byte (mask indexed from the rectangle's corner) is value; the
// sums are added to the record, which starts at zero. -4000 when no pixel
// qualifies.
long FM_Region_Colorgaussian_Local(const FMMyImg* img, const FMMyImg* mask, uint8_t value, FMGaussModel* model,
                                   FRRect rect);

// b bins per channel (1 to 256), bin(c) = c / (256 / b), index bin(c0) +
// b (bin(c1) + b bin(c2)); counts allocated here, owned by the caller.
struct FMRegionHist
{
    int32_t bins;
    int32_t count;
    int32_t* counts;
};
long FM_Region_Histgram(void* memContext, const FMMyImg* img, const FMMyImg* mask, uint8_t value, FMRegionHist* hist);

// Two 16 x 16 x 16 histograms.
struct FMRGBHistPair
{
    int32_t* first;
    int32_t* second;
};
long FM_Create_RGBHist(void* memContext, FMRGBHistPair* pair);
void FM_Release_RGBHist(void* memContext, FMRGBHistPair* pair);

// Mask edits by a 32-bin histogram of the pixels marked 255: a marked pixel
// whose bin holds a share below the level's threshold (0.004, 0.006, 0.008
// for levels 0 to 2; other levels remove nothing) becomes 0; the local form
// (thresholds 0.008, 0.012, 0.02) only in columns x <= x0 or x >= x1; the
// extension marks 255 every pixel marked 0 whose bin share exceeds 0.01.
long FM_RemoveRegion_ByHistgram(void* memContext, const FMMyImg* img, FMMyImg* mask, int32_t level);
long FM_RemoveLocalRegion_ByHistgram(void* memContext, const FMMyImg* img, FMMyImg* mask, int32_t x0, int32_t x1,
                                     int32_t level);
long FM_ExtendRegion_ByHistgram(void* memContext, const FMMyImg* img, FMMyImg* mask);

// Mask edits by the Q16 model of the pixels marked 255 (d the deviations
// from its means, V its variances). ByGauss: a non-zero pixel becomes 0 when
// FEXP(-(g0 d0^2 + g1 d1^2 + g2 d2^2) 1e-5) is below 0.008, 0.015, 0.05 or
// 0.1 (levels 1 to 4; others remove nothing), g0 = 0.2 / (2 V0 + 1) 1e5,
// g1, g2 = 2 / (2 V + 1) 1e5. _YUV: when dc^2 >= kc Vc for some channel,
// (k) = (8, 4, 4), (6, 3, 3), (6, 2, 2), (4, 2, 2) for levels 0 to 3 (any
// other level clears every non-zero pixel); _BGR with (3, 3, 3). The local
// extension marks 255 the pixels below the face rectangle (rows bottom to
// bottom + 2/3 of its height, the middle half of its columns) with
// FEXP(-sum dc^2 / (k Vc + 1)) above 0.015. Each returns the model's code.
long FM_RemoveRegion_ByGauss(const FMMyImg* img, FMMyImg* mask, int32_t level);
long FM_RemoveReg_byGauss_YUV(const FMMyImg* img, FMMyImg* mask, uint32_t level);
long FM_RemoveReg_byGauss_BGR(const FMMyImg* img, FMMyImg* mask);
long FM_ExtendRegionLocal_ByGauss(const FMMyImg* img, FMMyImg* mask, int32_t k, FRRect face);

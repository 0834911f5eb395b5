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

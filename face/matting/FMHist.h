#pragma once

// Colour histograms of a face crop: the face (foreground) and background
// models as pairs of three-dimensional histograms, over YUYV (format 33,
// colours (Y, U, V)) or BGR (format 16, colours (B, G, R)) crops. A colour
// (c0, c1, c2) lies in bin (ck * Nk) >> 8 on each axis, element
// (i0 * N1 + i1) * N2 + i2. Counting fills add 1 per pixel; tri-linear fills
// spread a weight over the up to eight bins whose centres surround the
// colour, and add nothing unless the bin widths 256 / Nk multiply to a power
// of two.
//
// The fills take the crop and a one-channel 8-bit map of its size (read with
// its own step), clear both histograms, fill them and set their peaks; the
// second histogram must have the first one's sizes. A YUYV crop is read in
// width / 2 pairs per row (an odd last column is not read), the pair's
// chroma shared by its two pixels. 0; -4003 for a null argument; -4002 for
// a crop of the wrong format, a map of another size, a histogram without
// bins or two histograms of different sizes.

#include "face/matting/FMImage.h"

struct FMHist
{
    int32_t bins0;   // Y or B
    int32_t bins1;   // U or G
    int32_t bins2;   // V or R
    int32_t peak;    // tri-linear: the largest bin; counting: pixels counted
    int32_t* bins;
};

// Allocates bins0 x bins1 x bins2 values (not cleared); nothing for a product
// of 0 or less.
long FM_HistCreate(void* memContext, FMHist* hist);
void FM_HistRelease(void* memContext, FMHist* hist);

// Pixels labelled fg go to the first histogram, those labelled bg (and not
// fg) to the second, with weight 255.
long FM_Hist_YUYV_TriLinear(const FMImg* img, const FMMyImg* labels, int32_t fg, int32_t bg, FMHist* first,
                            FMHist* second);
// Every pixel goes to the first histogram with its map value w as weight and
// to the second with 255 - w.
long FM_Hist_TriLinear_YUYV(const FMImg* img, const FMMyImg* weights, FMHist* first, FMHist* second);
long FM_Histo_TriLinear_BGR(const FMImg* img, const FMMyImg* weights, FMHist* first, FMHist* second);
// The label-driven tri-linear fill of a BGR crop, with weight 800.
long FM_Histo_BGR_TriLinear(const FMImg* img, const FMMyImg* labels, int32_t fg, int32_t bg, FMHist* first,
                            FMHist* second);
// Counting fills; each peak is the number of pixels its histogram received.
long FM_Hist_YUYV(const FMImg* img, const FMMyImg* labels, int32_t fg, int32_t bg, FMHist* first, FMHist* second);
long FM_Histo_BGR(const FMImg* img, const FMMyImg* labels, int32_t fg, int32_t bg, FMHist* first, FMHist* second);
// FM_Hist_YUYV for format 33, FM_Histo_BGR for 16; any other format gives 0
// and touches nothing.
long FM_CalcHistogram(const FMImg* img, const FMMyImg* labels, int32_t fg, int32_t bg, FMHist* first, FMHist* second);

// Adds one sample of a packed colour (c0 bits 16-23, c1 8-15, c2 0-7) with a
// weight; returns the largest new value among the bins it touched (0 when
// none).
int32_t FM_HistAddTriLinear(int32_t color, int32_t* bins, int32_t weight, int32_t n0, int32_t n1, int32_t n2);

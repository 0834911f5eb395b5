#pragma once

// Grey statistics, thresholds and clustering of the matting's images
// (FMMyImg: colour images 3 channels B, G, R; grey images and masks 8-bit,
// masks marking 255): grey conversion ((7471 B + 38469 G + 19595 R) >> 16)
// and histograms, fixed and Otsu thresholds, two- and three-class colour
// k-means and a general k-means seeded by grey quantiles, and byte-wise
// arithmetic. Each image is walked with its own row step. The memory
// context is ignored.

#include "face/matting/FMImage.h"

long FM_RGB2Grey(const FMMyImg* colour, FMMyImg* grey);
long FM_ReverseImgClr(const FMMyImg* src, FMMyImg* dst);
long FM_Histgram_Grey(void* memContext, const FMMyImg* img, int32_t hist[256]);
long FM_Histgram_Grey_Local(void* memContext, const FMMyImg* img, const FMMyImg* mask, int32_t hist[256]);
// n = 256 / q bins per channel, index bin(B) + n bin(G) + n^2 bin(R).
long FM_Histgram_RBG(const FMMyImg* colour, int32_t binWidth, int32_t* out);
// mode 0: 255 where grey > t; 1: 0 where grey <= t; 2: 255 or 0.
long FM_Thresh_Proces(const FMMyImg* grey, FMMyImg* mask, int32_t threshold, int32_t mode);
// Otsu over the masked grey values: returns the threshold (the first best
// split t + 1, -1 when none, the classes' means under 6 apart not moving
// it), the best score, and marks 255 the masked pixels at or above the
// threshold. -2 when the mask marks nothing; -4002; -201.
int32_t FM_Otsu_Local(void* memContext, const FMMyImg* grey, const FMMyImg* mask, FMMyImg* out, int32_t* score);
// Otsu in an inclusive rectangle with the score kept whole (a repeated
// maximum moves the split up), accepted only for a score of 200 or more and
// (flag 0) a foreground whose centre lies beside the rest's: the threshold
// is then lowered by 8 and the masked pixels above it marked.
int32_t FM_Otsu_Local_Rect(void* memContext, const FMMyImg* grey, const FMMyImg* mask, FRRect rect, int32_t flag,
                           FMMyImg* out, int32_t* score);
// Two-class colour k-means seeded by the central third.
void FM_Kmeans(const FMMyImg* colour, FMMyImg* out);
long FM_Kmeans_local(const FMMyImg* colour, const FMMyImg* region, FMMyImg* out);
// Three-class colour k-means with labels 128 (top third), 0 and 255 (centre).
long FM_Kmeans3(const FMMyImg* colour, FMMyImg* labels);
// k initial centres (B, G, R each) from the grey quantiles.
long FM_KmeansInitial(void* memContext, const FMMyImg* colour, int32_t k, int32_t* centres);
long FM_KmeansInitial_local(void* memContext, const FMMyImg* colour, const FMMyImg* mask, int32_t k, int32_t* centres);
// k-means with k classes: each pixel's class index into the label image.
long FM_KmeansNew(void* memContext, const FMMyImg* img, int32_t k, FMMyImg* labels);
long FM_kmeansNew_local(void* memContext, const FMMyImg* img, const FMMyImg* mask, int32_t k, FMMyImg* labels);
// Byte-wise a - b, a + b (modulo 256) and min(a, b).
long FM_ImgAbstract(const FMMyImg* a, const FMMyImg* b, FMMyImg* out);
long FM_ImgAdd(const FMMyImg* a, const FMMyImg* b, FMMyImg* out);
long FM_ImgIntersect(const FMMyImg* a, const FMMyImg* b, FMMyImg* out);
// The source into the destination's geometry, the rest filled.
long FM_MakeSameSize(FMMyImg* dst, const FMMyImg* src, uint8_t fill);

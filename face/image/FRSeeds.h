#pragma once
// Skin-colour seeds: seed points sampled on an elliptical grid inside a
// rectangle and kept when their colour lies in a fixed skin range of YUV,
// their representative colour (median luma, fullest chroma bins), and the
// thinning of a seed list to the seeds nearest that colour. The face mask
// applies the same range, distance and ordering to single pixels.
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include <cstdint>

// Seed positions are pairs of i16; colours 0x00YYUUVV, same index.
struct FRSeedPoint
{
    int16_t x;
    int16_t y;
};

struct FRSeedSet
{
    FRSeedPoint* points;
    uint32_t* colours;
    int32_t count;
};

// The library's code for a grid that finds no skin.
enum : long { FR_ERR_NO_SEED = -1001 };

// The skin range: 75 <= U <= 140, U <= V, Y >= 32, 128 <= V <= 189.
bool FRIsSkinColour(uint32_t yuv);
// 2 dU^2 + 4 dV^2 + (dY^2 >> 5) between two packed colours.
int32_t FRSkinDistance(uint32_t yuv, uint32_t reference);
// Sorts the first count entries by distance ascending by repeated selection
// of the first smallest remaining (points, colours and distances move
// together; points may be null).
void FRSortSeedsByDistance(FRSeedPoint* points, uint32_t* colours, int32_t* distances, int32_t count);

// 0 with seeds, 0 with count 0 when the rectangle gives no grid, -1001
// when the grid finds no skin; -2 for a missing record.
long FRGenerateSeeds(const FRImg* image, const FRRect* rectangle, FRSeedSet* seeds, int32_t margin);
// Median luma and the centres of the fullest 4-wide U and V bins; counts
// above 512 are taken as 512, and no colour (or no work buffer) gives 0.
uint32_t FRMidColor(void* memContext, const uint32_t* colours, int32_t count);
// Orders the seeds by their distance to the reference, cuts the list at
// 90 % and keeps the seeds within distance 512, then the seeds brighter than
// 240 up to the cut; a list of one seed keeps it. 0, -201 (seeds
// untouched), -2 (no record).
long FRFilterSeeds(void* memContext, uint32_t reference, FRSeedSet* seeds, int32_t spacing);
// Element of rank n / 2 of an array of u8 (element 16) or u16 (element
// 32), reordering it; 0xFFFFFFFF for another element code, 0 for n < 1.
uint32_t FRFindMidian(void* array, int32_t n, int32_t element);
// Index of the first largest u16 (element 32); 0xFFFFFFFF for another
// element code, 0 for n < 2.
uint32_t FRFindMaxIndex(const uint16_t* array, uint32_t n, int32_t element);

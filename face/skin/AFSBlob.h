#pragma once

// Blobs of byte label maps: a blob is a 4-connected set of pixels of one
// value. Breadth-first extraction of one blob into a caller's point list,
// and the filters over it that relabel the blobs of one value, keep those
// whose size, shape, position or relation to a second map fits and erase
// the others to 255. Positions are judged against a central region of the
// map chosen by the face's orientation code (1 upright, 2 and 3 the two
// quarter turns, 4 upside down), so that spots in the middle of the face
// must be smaller. Nothing allocates except FRDeleteBlob4Con; a full point
// list only stops a blob's growth.

#include "face/image/FRMask.h"
#include "face/matting/ASESkinExtract.h"   // __tag_point

#include <cstdint>

// Compactness of a w x h box in Q16, indexed by 20 * min(w, h) / max(w, h).
extern const int32_t FRBlobShape[21];

// The central regions {left, top, right, bottom} of a w x h map; a seed
// (x, y) lies inside when left < x < right and top < y < bottom.
void FRBlobInnerRect1(int32_t w, int32_t h, FRRect* rect);
void FRBlobInnerRect2(int32_t w, int32_t h, FRRect* rect);
void FRBlobInnerRect3(int32_t w, int32_t h, FRRect* rect);
void FRBlobInnerRect4(int32_t w, int32_t h, FRRect* rect);
typedef void (*FRBlobInnerRectFn)(int32_t w, int32_t h, FRRect* rect);
// Codes 2, 3 and 4 (index code - 2); every other code takes FRBlobInnerRect1.
extern const FRBlobInnerRectFn FRBlobInnerRectTable[3];
// The region of an orientation code.
FRRect FRBlobInnerRect(int32_t orientation, int32_t w, int32_t h);

// Extracts the blob of value holding the pixel at start (at position seed
// of the w x h map): every pixel taken becomes newValue, the point list
// receives the points relative to the seed, count the number of points and
// box the inclusive extremes {min x, min y, max x, max y} relative to the
// seed (both may be null). The seed's own value is not tested.
void FRExtractBlob_4Con(uint8_t* start, int32_t pitch, int32_t w, int32_t h, __tag_point* points, int32_t capacity,
                        int32_t* count, uint8_t value, uint8_t newValue, FRRect* box, __tag_point seed);

// Keeps small compact spots: blobs of value become newValue when they hold
// 3 to maxSize points (maxSize / 2 with the seed in the central region),
// fit a 9 x 9 box and score at least minScore (of 100) in shape and fill.
void FRFilterBlob(uint8_t* map, int32_t pitch, int32_t w, int32_t h, __tag_point* points, int32_t capacity,
                  uint8_t value, uint8_t newValue, int32_t maxSize, int32_t minScore, int32_t orientation);
// Keeps large or spread-out structures (edges): blobs of at least minSize
// points (minSize / 2 in the central region) become newValue unless they
// fit a 14 x 14 box and score above score (10 % more inside the region).
void FRFilterBlob8Con(uint8_t* map, int32_t pitch, int32_t w, int32_t h, __tag_point* points, int32_t capacity,
                      uint8_t value, uint8_t newValue, int32_t minSize, int32_t score, int32_t orientation);
// Erases the blobs of value whose points lie on referenceValue of the
// reference map for more than percent of their points; the others become
// newValue. Positions (j, i) below cols x rows; the map is read at
// (offsetX + j, offsetY + i).
void FRFilterConnect2Mask(uint8_t* map, int32_t pitch, int32_t w, int32_t h, const uint8_t* reference,
                          int32_t referencePitch, int32_t cols, int32_t rows, int32_t offsetX, int32_t offsetY,
                          __tag_point* points, int32_t capacity, uint8_t referenceValue, uint8_t value,
                          uint8_t newValue, int32_t percent);
// Relabels every blob of value to newValue and erases those of fewer than
// minSize points.
void FRFilterBlob4Con(uint8_t* map, int32_t pitch, int32_t w, int32_t h, __tag_point* points, int32_t capacity,
                      int32_t minSize, uint8_t value, uint8_t newValue);

// The seed list of FRFilterSimilar.
struct FRBlobSeeds
{
    int32_t count;
    __tag_point* points;
};
// Records every pixel of value or 64 as a seed while the list holds at most
// maxSeeds; each blob of value becomes newValue and is erased when its mean
// image value is within 5 of the mean over the 255 pixels of its box grown
// by 2 (where that stays inside the map).
void FRFilterSimilar(const uint8_t* img, int32_t imgPitch, uint8_t* map, int32_t mapPitch, int32_t w, int32_t h,
                     __tag_point* points, int32_t capacity, uint8_t value, uint8_t newValue, FRBlobSeeds* seeds,
                     int32_t maxSeeds);
// Fills with 127 every 4-connected region of value that touches
// referenceValue of the reference map, depth-first on the stack.
void FRFilterEdge(uint8_t* map, int32_t pitch, int32_t w, int32_t h, const uint8_t* reference, int32_t referencePitch,
                  int32_t cols, int32_t rows, int32_t offsetX, int32_t offsetY, __tag_point* stack, int32_t capacity,
                  uint8_t referenceValue, uint8_t value);
// Erases the region of value around seed breadth-first with a queue of
// 1024 points. 0 or -201.
long FRDeleteBlob4Con(void* memContext, uint8_t* map, int32_t pitch, int32_t w, int32_t h, uint8_t value,
                      __tag_point seed);

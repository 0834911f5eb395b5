#pragma once

// The LUT-Haar cascade: its compiled-in table format, loading (mirrors share
// their base's look-up tables), binding to the integral images for every
// scale and four in-plane rotations, and evaluation of one window.
//
// Table (little-endian i32 unless said): model word, stage count, window
// width, window height; per stage: feature count n, eleven kind counts,
// threshold, the n feature records in kind order (rectangle words 0, 1 and,
// for kind 5, 2; offset T; bin scale K), then 48-entry i16 look-up tables:
// n of them in a base table (block A: kinds 1 and 5; block B: the others),
// block A only in a mirror table. A rectangle word packs x, y, width,
// height in bytes 0-3.

#include "face/detect/AFDImage.h"

#include <cstddef>
#include <cstdint>

constexpr int FD_HAAR_KINDS = 11;
constexpr int FD_HAAR_BINS = 48;

struct FDHaarFeature
{
    uint32_t rect[3];
};

struct FDHaarNorm
{
    int32_t bias;            // 8192 - T
    int32_t scale;           // K
};

struct FDHaarStage
{
    int32_t threshold;
    int32_t count;
    int32_t kindCount[FD_HAAR_KINDS];
    FDHaarFeature* features;
    int32_t** offsets[4];    // per rotation: scale-count pointers to this stage's offsets
    uint32_t** packed[4];    // per rotation: one pointer to the base-scale packed words
    FDHaarNorm* norm;
    const int16_t* lutA;     // kinds 1 then 5
    const int16_t* lutB;     // kinds 2-4, 6-11
};

struct FDHaarCascade
{
    int32_t stageCount;
    int32_t scaleCount;
    int32_t windowWidth;
    int32_t windowHeight;
    int32_t* areas;
    FDHaarStage* stages;
    FDMat sum;
    FDMat square;
    FDMat sum16;
    uint8_t* squareCorner[4];   // top-left, top-right, bottom-left, bottom-right
    int32_t* sumCorner[4];
    uint16_t* sum16Corner[4];
    // Blocks owned by the cascade.
    FDHaarFeature* featureBlock;
    FDHaarNorm* normBlock;
    uint32_t* packedBlock;
    int32_t* offsetBlock;
};

// Validation of a table (the engine's tables are trusted; this serves the
// tests, table generators and a debug check at load). length: bytes
// available (0: unknown, not checked); base: the base table of a mirror, or
// null for a base table. 0 when the table is sound, otherwise a code
// naming the first fault (FD_TABLE_*).
enum : int {
    FD_TABLE_OK = 0,
    FD_TABLE_HEADER = 1,      // missing table, stage count or window size out of range
    FD_TABLE_LENGTH = 2,      // the table runs past its length
    FD_TABLE_COUNTS = 3,      // feature count differs from the kind counts' sum
    FD_TABLE_PLACEMENT = 4,   // a rectangle outside the window or breaking its kind's rule
    FD_TABLE_MIRROR = 5,      // a mirror's counts differ from its base
    FD_TABLE_RANGE = 6,       // bias plus the largest normalised value leaves 31 bits, or K <= 0
};
int face_ValidateLUTHidTable(const void* table, size_t length, const void* baseTable, size_t baseLength);
// The table's length in bytes as its counts give it.
size_t face_LUTHidTableLength(const void* table, bool mirror);

FDHaarCascade* face_LoadLUTHidCascade(void* memContext, const FDHaarCascade* base, const void* table,
                                      int32_t scaleCount);
void face_ReleaseLUTHidCascade(FDHaarCascade** cascade);
void face_InitialCascade(FDHaarCascade* cascade, const FDImage* sum, const FDImage* square, const FDImage* sum16);

void afSetImagesForHaarClassifierCascade(FDHaarCascade* cascade, int32_t rotationMinusOne, double scale);
// point: x in the low, y in the high 32 bits. 1 (score written), 0 for a
// flat window (score 0) or a refused rotation or scale index (score
// untouched), or -k for the first failing stage k.
int32_t afRunLUTHaarClassifierCascade(FDHaarCascade* cascade, uint64_t point, int32_t rotation, int32_t scaleIndex,
                                      int32_t* score);
int32_t afComputeStageSum(const FDHaarStage* stage, const int32_t* offsets, int32_t invDev, const int32_t* window);
int32_t afComputeStageSum2(const FDHaarStage* stage, const int32_t* offsets, int32_t invDev, const int32_t* window);
int32_t afComputeStageSum3(const FDHaarStage* stage, const int32_t* offsets, int32_t invDev, const int32_t* window);
int32_t afComputeStageSum4(const FDHaarStage* stage, const int32_t* offsets, int32_t invDev, const int32_t* window);

extern const int32_t afSquareRootTable[256];
int32_t face_ISqrt(int32_t value);
// Exact floor square root of a 64-bit value.
uint32_t face_ISqrt64(uint64_t value);
// The window sum over four corner pointers of a squared-sum image at
// element index j: 64-bit entries when wide, else the 32-bit difference
// taken as unsigned.
int64_t face_SquareWindowSum(uint8_t* const* corners, bool wide, int64_t j);
// 2^28 over the floor square root of g (the table root below 2^31, the exact
// one above); 0 when g <= 0.
int32_t face_InvDeviation(int64_t g);
// Bin of a normalised feature: ((n v + bias) >> 14) K to the nearest 2^21,
// clamped to 0-47, in 64-bit arithmetic.
int32_t face_LUTBin(int64_t x);

// The 16-bit road: windows of a 16-bit sum image with rows of 256 (_8) or
// 512 (_9) elements, features from the packed base-scale words, every
// rectangle sum taken modulo 2^16 (exact while each stays below 2^16).
struct FDHaarShortWindow
{
    int32_t offset;          // top-left element in the 16-bit sum and squared-sum images
    int32_t invDev;
};
void ComputeInvVar_FD(const FDHaarCascade* cascade, int32_t unused, FDHaarShortWindow* windows, int32_t count);
int32_t runClassifier_8(const FDHaarCascade* cascade, const FDHaarShortWindow* window, int32_t slot, int32_t rotation,
                        int32_t* score, int32_t firstStage);
int32_t runClassifier_9(const FDHaarCascade* cascade, const FDHaarShortWindow* window, int32_t slot, int32_t rotation,
                        int32_t* score, int32_t firstStage);
int32_t afComputeShortStageSum_8(const FDHaarStage* stage, const uint32_t* packed, int32_t invDev, const uint16_t* window);
int32_t afComputeShortStageSum2_8(const FDHaarStage* stage, const uint32_t* packed, int32_t invDev, const uint16_t* window);
int32_t afComputeShortStageSum3_8(const FDHaarStage* stage, const uint32_t* packed, int32_t invDev, const uint16_t* window);
int32_t afComputeShortStageSum4_8(const FDHaarStage* stage, const uint32_t* packed, int32_t invDev, const uint16_t* window);
int32_t afComputeShortStageSum_9(const FDHaarStage* stage, const uint32_t* packed, int32_t invDev, const uint16_t* window);
int32_t afComputeShortStageSum2_9(const FDHaarStage* stage, const uint32_t* packed, int32_t invDev, const uint16_t* window);
int32_t afComputeShortStageSum3_9(const FDHaarStage* stage, const uint32_t* packed, int32_t invDev, const uint16_t* window);
int32_t afComputeShortStageSum4_9(const FDHaarStage* stage, const uint32_t* packed, int32_t invDev, const uint16_t* window);

#pragma once

// The sparse-feature cascade: features compare the means of a few square
// granules (blocks of 1, 2, 4 or 8 pixels read from the granule images),
// normalised by the window's contrast and binned into 48 votes.
//
// Table (little-endian): i32 size word, stage count S, window width W,
// height H; per stage: i32 feature count m, i32 threshold, i32 N2, N4, N6,
// N8 (features of 2, 4, 6 and 8 granules), u16 granule codes (x in bits
// 0-4, y 5-9, level 10-15), then (full tables only) m pairs {i32 bin
// offset, i32 bin scale} and m 48-entry i16 look-up tables. A mirror
// table holds the header, counts, thresholds and its own codes only.

#include "face/detect/AFDHaar.h"
#include "face/detect/AFDImage.h"

#include <cstddef>
#include <cstdint>

struct FDSparseParam
{
    int32_t offset;
    int32_t scale;
};

// One feature as the wide evaluator reads it: the bin offset and scale, the
// range outside which its normalised value can only give the first or the
// last bin (so that 32-bit lanes stay exact), and its 48 votes split into
// low and high bytes, 16 bins a row, each row after the first XORed with
// the one before it.
//
// When the normalised value can take only a few values between those two
// ends (as in every feature of the detector's own tables, which are stumps
// in effect), the vote is the first value's plus a step for each threshold
// that factor v exceeds: `steps` thresholds and their steps.
struct FDSparseWideFeature
{
    int32_t offset;
    int32_t scale;
    int32_t low;
    int32_t high;
    uint8_t votes[6][16];   // low bytes in rows 0-2, high bytes in rows 3-5
    int32_t steps;          // 0 to 3, or -1 when there are more values
    int32_t above[3];
    int32_t step[3];
};

struct FDSparseStage
{
    int32_t threshold;
    int32_t count;
    const uint16_t* codes;
    int32_t n2, n4, n6, n8;
    uint64_t* wide[4];       // per rotation: one word per granule pair
    uint32_t* narrow[4];
    const FDSparseParam* params;
    const int16_t* luts;     // count x 48, in the model table
    // ceiling[j]: the most features j .. count - 1 can still add (the sum of
    // their largest votes); count + 1 entries, ceiling[count] = 0.
    const int32_t* ceiling;
    // The wide evaluator's features (null when a bin scale is too large for
    // its exact 32-bit arithmetic), the largest window factor it takes
    // (above it a feature value could leave 32 bits), and per rotation the
    // furthest window (bytes from level 0's first pixel) whose 32-window
    // block it may read without passing the end of a granule plane.
    // With stumps (every feature has steps), the sum of the features' first
    // votes, and the features' steps when they all have as many (else -1).
    const FDSparseWideFeature* wideFeatures;
    // With two steps in every feature, each feature's two thresholds and
    // two steps side by side (16 bytes a feature, four to a cache line: a
    // stage's walk reads them for every span), else null.
    const int32_t* wideTwoSteps;
    int32_t wideFactorLimit;
    bool wideStumps;
    int32_t wideFirstVotes;
    int32_t wideSteps;
    int64_t wideReach[4];
};

struct FDSparseCascade
{
    int32_t stageCount;
    int32_t scaleCount;
    int32_t windowWidth;
    int32_t windowHeight;
    int32_t* areas;
    FDSparseStage* stages;
    FDMat patchSum;
    FDMat square;
    FDMat sum;
    FDImage* granule[4];
    FDImage* patchGranule[4];
    uint8_t* squareCorner[4];
    uint16_t* patchSumCorner[4];
    uint16_t* sumCorner[4];
    // Blocks owned by the cascade.
    uint16_t* codeBlock;
    FDSparseParam* paramBlock;   // null for a mirror (it uses its base's)
    uint64_t* wideBlock;
    uint32_t* narrowBlock;
    int32_t* ceilingBlock;
    FDSparseWideFeature* wideFeatureBlock;
    int32_t* twoStepBlock;
    int32_t loadedStages;        // stage records allocated
};

// A candidate window: top-left pixel as row x 1024 + column, and its
// normalisation factor.
struct FDWindow
{
    int32_t position;
    int32_t factor;
};

// 0 when the table is sound (codes inside the window, counts, length, a
// mirror's counts equal to its base's, bin offsets and values within 31
// bits); otherwise an FD_TABLE_* code.
int face_ValidateLUTHidSparseTable(const void* table, size_t length, const void* baseTable, size_t baseLength);
size_t face_LUTHidSparseTableLength(const void* table, bool mirror);

FDSparseCascade* face_LoadLUTHidSparseCascade(void* memContext, const FDSparseCascade* base, const void* table,
                                              int32_t scaleCount);
void face_ReleaseLUTHidSparseCascade(FDSparseCascade** cascade);

void afInitialSparseCascade_32shift(FDSparseCascade* cascade, const FDImage* patchSum, const FDImage* square,
                                    const FDImage* sum, FDImage* const* granules, FDImage* const* patchGranules);
void face_InitialSparseCascade(FDSparseCascade* cascade, const FDImage* patchSum, const FDImage* square,
                               const FDImage* sum, FDImage* const* granules, FDImage* const* patchGranules);
void afSetImagesForSparseClassifierCascade(FDSparseCascade* cascade, const void* unused, double scale);
void face_ComputeSparseInvVar_32shift(const FDSparseCascade* cascade, int32_t areaIndex, FDWindow* windows,
                                      int32_t count);
// 1 when every stage from firstStage on passes, else -k for the rejecting
// stage k (0 for stage 0); a refused rotation or first stage gives 0. The
// score is always written.
int32_t runSparseClassifier_32shift(const FDSparseCascade* cascade, const FDWindow* window, int32_t rotation,
                                    int32_t* score, int32_t firstStage);
// Whether the cascade's first stage can never pass (its votes' largest sum
// does not exceed its threshold), so that every window is rejected there.
bool face_SparseCascadeRejectsAll(const FDSparseCascade* cascade);
int32_t face_runSparseClassifier(const FDSparseCascade* cascade, const FDWindow* window, int32_t rotation,
                                 int32_t* score, int32_t firstStage);
// point: column in the low, row in the high 32 bits of the 36 x 36 patch.
int32_t face_RunLUTSparseClassifierCascade(const FDSparseCascade* cascade, uint64_t point, int32_t rotation,
                                           int32_t* score);
// The first `stages` stages of windows[0, count) (in list order, positions
// increasing) evaluated 32 neighbouring positions at a time where the
// processor has AVX2 and the wide evaluator is allowed. verdict[i] is -k
// when window i is rejected by stage k, s >= 1 when it passed stages 0 to
// s - 1 and the rest of the first stages is still to be run,
// FD_SPARSE_UNKNOWN when it was not evaluated (no wide evaluator, a factor
// outside its exact range, a lone window, a block at a plane's end).
// face_SparseResultOf turns a verdict into the result
// runSparseClassifier_32shift gives the cascade cut to `stages` stages.
// With `rest` (and `restSum`), the windows that pass the first stages go on
// through the rest of the cascade while enough of a block is left: rest[i]
// is -k (rejected by stage k), s (passed up to stage s - 1, s = stageCount
// when it passed them all) or FD_SPARSE_UNKNOWN, restSum[i] the margins so
// far; face_SparseRestOf turns them into runSparseClassifier_32shift's
// result and score from stage `stages` on.
constexpr int8_t FD_SPARSE_UNKNOWN = 127;
void face_SparseFirstStages(const FDSparseCascade* cascade, const FDWindow* windows, int32_t count,
                            int32_t rotation, int32_t stages, int8_t* verdict, int8_t* rest = nullptr,
                            int32_t* restSum = nullptr);
int32_t face_SparseResultOf(const FDSparseCascade* cut, const FDWindow* window, int32_t rotation, int8_t verdict);
int32_t face_SparseRestOf(const FDSparseCascade* cascade, const FDWindow* window, int32_t rotation, int32_t stages,
                          int8_t rest, int32_t restSum, int32_t* score);
// Whether face_SparseFirstStages evaluates wide: the processor has AVX2 and
// no face_SetSparseWide(false) is in force (the plain road is the
// reference the tests compare it with).
bool face_SparseWideActive();
void face_SetSparseWide(bool allowed);

int32_t face_SparseStageSum(const FDSparseStage* stage, const uint32_t* narrow, int32_t factor, const uint8_t* base);

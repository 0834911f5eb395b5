#pragma once

// Block filtering of the noise-reduction engine: the per-block load step
// (pyramid, sharpening, noise maps, edge map), the filter step (non-local
// filter on every level from coarse to fine, then the store), the non-local
// tile filter with its pre-filter, its kernels, and the block size rule.
// Also the per-level dispatcher that turns a level filter code into the
// parameters of the non-local filter.
//
// Level filter code (one byte per level): bits 4-7 family (0 unchanged,
// 1 and 2 the non-local parameter sets, others refused); bit 0 family 1:
// pre-filter on, family 2: no refinement and a distance scale of 3/4; bit 1
// tile size 8; bit 2 family 1: radius 1 with 3 refinement steps, family 2:
// radius 0 and no refinement.

#include "engines/denoise/SLDNoise.h"

#include <cstdint>

struct SLDTmpImgData;

// Filter parameters of one call. All factors are Q8 (256 = 1.0).
struct SLDPydFltParam
{
    int32_t lumaNoise[4];
    int32_t lumaDenoise[4];
    int32_t lumaSharp[4];
    int32_t chromaNoise[4];
    int32_t chromaDenoise[4];
    int32_t chromaSharp[4];
    int32_t reserved[3];
    int32_t lumaLevels;
    int32_t chromaLevels;
    int32_t one;
    uint32_t lumaCodes;    // byte k: code of level k (0: not filtered)
    uint32_t chromaCodes;
    int64_t minNoise;
    SLDTmpImgData* tmp;
    SLDThreadPool* pool;
};

// Noise map of one plane and level (or any level record): a block with
// margins whose format field holds the level index of its noise table, and
// the shifts from the level's coordinates to the luma residual's.
struct SLDLevelRec : SLDBlockExt
{
    int32_t xShift;
    int32_t yShift;
};

// Working data of one filter call (one set of level records and one edge
// map per worker).
struct SLDTmpImgData
{
    int32_t threadCount;
    SLDLevelRec** levels;
    SLDBlockExt* edges;
    SLDImgNoiseConfig cfg;
    // Sizes the level-record and edge-map buffers were allocated for.
    int32_t mapCapWidth;
    int32_t mapCapHeight;
    int32_t edgeCapWidth;
    int32_t edgeCapHeight;
    // Level records per worker, as allocated.
    int32_t recordCount;
};

struct SLDBlockJob
{
    SLDMemCtx mem;
    SLDImgPyramid ipb;
    SLDLevelRec* levels;
    int32_t lumaLevels;
    int32_t chromaLevels;
    SLDPydFltParam* param;
    int32_t index;
};

struct SLDFltParam
{
    int32_t keep;
    int32_t channel;
    int32_t level;
    int32_t code;
    int64_t minNoise;
    SLDCBlock* coarser;
    SLDBlockExt* edge;
};

struct SLDNLParam
{
    int32_t keep;
    int32_t h;
    int32_t tile;
    int32_t preFilter;
    int32_t radius;   // e
    int32_t steps;    // d
    SLDCBlock* coarser;
    SLDBlockExt* edge;
};

struct SLDNLTable
{
    const uint8_t* table;
    int32_t length;
};

extern const uint8_t g_DN_NLTable[64];
void SLDCreateNLTable(SLDNLTable* t);
void SLDReleaseNLTable(SLDNLTable* t);

int32_t SLDLoadBlockFromImg(SLDBlockJob** job, SLDMemCtx mem, SLDImg* src, const SLDRect* rect, int32_t index,
                            const SLDImgNoiseConfig* cfg, SLDPydFltParam* param);
int32_t SLDFilterAndSaveBlock(SLDBlockJob* job, SLDImg* dst);
// Frees a job that was loaded but will not be filtered.
void SLDReleaseBlockJob(SLDBlockJob* job);
int32_t SLDFlt_OneBlock(SLDMemCtx mem, SLDImg* dst, SLDImg* src, const SLDRect* rect, int32_t index,
                        const SLDImgNoiseConfig* cfg, SLDPydFltParam* param);
int32_t SLDFlt_OneBlock_Pyd(SLDMemCtx mem, SLDImgPyramid* ipb, SLDLevelRec* levels, int32_t index,
                            SLDPydFltParam* param);
void _GetFltParam(const SLDPydFltParam* param, int32_t channel, int32_t level, int32_t index, SLDFltParam* out);
// Index of plane p's level i in a thread's level records.
int32_t SLDLevelRecIndex(int32_t lumaLevels, int32_t chromaLevels, int32_t plane, int32_t level);

// Filters one level with the parameters its code names (a copy for keep
// 256, nothing for family 0).
int32_t SLDFlt_Block(SLDMemCtx mem, SLDCBlock* level, const SLDLevelRec* rec, const SLDFltParam* fp,
                     SLDCBlock* dst);
// Non-local parameters of a level code (false for family 0 or >= 3).
bool SLDNLParamFromCode(const SLDFltParam* fp, int32_t levelIndex, SLDNLParam* out);

int32_t SLDFLT_NL(SLDMemCtx mem, SLDCBlock* src, const SLDLevelRec* noise, const SLDNLParam* p, SLDCBlock* dst);
int32_t SLDPreFilter(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t tile,
                     const uint8_t* coarser, int32_t coarserPitch, int32_t keep, uint32_t format, int32_t threshold);
// Returns the number of candidates used (for tests), or 0 when the tile was
// left untouched.
int32_t SLDNL_OneBlock(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, uint32_t format,
                       int32_t tile, int32_t steps, int32_t radius, int32_t keep, int32_t noise, int32_t h,
                       const uint8_t* table, uint8_t* work, int32_t workSize);

// Kernels.
int32_t SLDDiffAbsSum(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch, uint32_t format);
// The block distance by sample format, under the names of its word-aligned
// (_Arm) and bytewise (_C) forms. One implementation, SLDDiffAbsSum's,
// serves all four, so they agree on any alignment.
int32_t SLDDiffAbsSum_B8_U8_Arm(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch);
int32_t SLDDiffAbsSum_B8_I8_Arm(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch);
int32_t SLDDiffAbsSum_U8_C(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch);
int32_t SLDDiffAbsSum_I8_C(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch);
// Quarter distance of two 8 x 8 windows: with q1..q4 the sums of absolute
// differences of the four 4 x 4 quarters and T their total,
// T^2 / 64 x (max q + 1) / (2 min q + 2), saturated to INT32_MAX. The
// format-dispatching form returns INT32_MAX when 32 min q < max q (one
// quarter differs far more than another); the fixed-format forms instead
// divide max q and min q by 4 when max q exceeds 1,024. Other formats: 0.
int32_t SLDQtrDiffAbsSum_B8(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch, uint32_t format);
int32_t SLDQtrDiffAbsSum_B8_U8_Arm(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch);
int32_t SLDQtrDiffAbsSum_B8_I8_Arm(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch);
// Self-distance of the 8 x 8 block at p against itself moved by one sample,
// as SLDDiffAbsSum: V: *first one row up, *second one row down; H: one
// column left, one right; DL (the left diagonal): left and down, then right
// and up; DR (the right diagonal): right and down, then left and up. The
// caller's buffer must hold the block with a one-sample ring around it.
void SLDDiffAbsSum_V8_U8_Arm(const uint8_t* p, int32_t pitch, int32_t* first, int32_t* second);
void SLDDiffAbsSum_H8_U8_Arm(const uint8_t* p, int32_t pitch, int32_t* first, int32_t* second);
void SLDDiffAbsSum_DL8_U8_Arm(const uint8_t* p, int32_t pitch, int32_t* first, int32_t* second);
void SLDDiffAbsSum_DR8_U8_Arm(const uint8_t* p, int32_t pitch, int32_t* first, int32_t* second);
void SLDDiffAbsSum_V8_I8_Arm(const uint8_t* p, int32_t pitch, int32_t* first, int32_t* second);
void SLDDiffAbsSum_H8_I8_Arm(const uint8_t* p, int32_t pitch, int32_t* first, int32_t* second);
void SLDDiffAbsSum_DL8_I8_Arm(const uint8_t* p, int32_t pitch, int32_t* first, int32_t* second);
void SLDDiffAbsSum_DR8_I8_Arm(const uint8_t* p, int32_t pitch, int32_t* first, int32_t* second);
// Moves each sample of an 8 x 8 block toward a reference block by the
// factor f = b x 2^17 / a (kept within 0 to 2^17; a <= 0 gives 2^17):
// dst = src + round((ref - src) x f / 2^17), clamped to the sample range.
// In place (dst == src), f < 1,024 leaves the block as it is and
// f > 128,000 copies the reference.
void SLDMMSE_B8_U8_Arm(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, const uint8_t* ref,
                       int32_t refPitch, int32_t a, int32_t b);
void SLDMMSE_B8_I8_Arm(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, const uint8_t* ref,
                       int32_t refPitch, int32_t a, int32_t b);
void SLDCpyBlk_U8_to_U8_Arm(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width,
                            int32_t height);
// Appends one candidate to a list (count first, then offsets and distances).
struct SLDNLCandidates
{
    int32_t* x;
    int32_t* y;
    int32_t* distance;
    int32_t count;
};
void _UpdateNLSQ(int32_t x, int32_t y, int32_t distance, SLDNLCandidates* list);
// Sum and 64 x (sum of squares) - sum^2 of an 8 x 8 window: signed samples
// directly, unsigned ones by SLDGetMeanAndVar_B8_U8_Arm.
void SLDGetMeanAndVar(const uint8_t* src, int32_t pitch, uint32_t format, int32_t* sum, int64_t* var);
void SLDGetMeanAndVar_B8_U8_Arm(const uint8_t* src, int32_t pitch, int32_t* sum, int64_t* var);
// Expands the 5 x 5 coarse samples at `coarse` by 2 into an 8 x 8 tile: even
// positions take the coarse sample, positions between two the rounded mean
// of both, centre positions the rounded mean of four.
void SLDExpand_88_U8_Arm(const uint8_t* coarse, int32_t coarsePitch, uint8_t* dst, int32_t dstPitch);

// Weighted sums of candidate tiles (t x t samples, sums in row order).
// 16-bit sums are packed two to a 32-bit word: sum k in word k / 2, even k in
// the low half. Signed samples are summed as sample + 128. The generic forms
// take the tile size and hand 8 x 8 and 4 x 4 tiles to their fixed-size
// forms; the signed fixed-size forms take 4 or 8 as their tile size.
void SLDOneWeightSum_U8_U16(const uint8_t* src, int32_t pitch, int32_t tile, uint32_t weight, uint32_t* sums);
void SLDOneWeightSum_B4_U8_Arm_16(const uint8_t* src, int32_t pitch, uint32_t weight, uint32_t* sums);
void SLDOneWeightSum_B8_U8_Arm_16(const uint8_t* src, int32_t pitch, uint32_t weight, uint32_t* sums);
void SLDOneWeightSum_U8_U32(const uint8_t* src, int32_t pitch, int32_t tile, uint32_t weight, uint32_t* sums);
void SLDOneWeightSum_B8_U8_Arm_32(const uint8_t* src, int32_t pitch, uint32_t weight, uint32_t* sums);
void SLDOneWeightSum_I8_I16(const uint8_t* src, int32_t pitch, int32_t tile, uint32_t weight, uint32_t* sums);
void SLDOneWeightSum_B8_I8_Arm_16(const uint8_t* src, int32_t pitch, int32_t tile, uint32_t weight, uint32_t* sums);
void SLDOneWeightSum_I8_I32(const uint8_t* src, int32_t pitch, int32_t tile, uint32_t weight, uint32_t* sums);
void SLDOneWeightSum_B8_I8_Arm_32(const uint8_t* src, int32_t pitch, int32_t tile, uint32_t weight, uint32_t* sums);
// sums[k] += wa x a[k] + wb x b[k], unsigned samples, 16-bit sums.
void SLDTwoWeightSum_U8_U16(const uint8_t* a, int32_t aPitch, uint32_t wa, const uint8_t* b, int32_t bPitch,
                            uint32_t wb, int32_t tile, uint32_t* sums);
void SLDTwoWeightSum_B4_U8_Arm_16(const uint8_t* a, int32_t aPitch, uint32_t wa, const uint8_t* b, int32_t bPitch,
                                  uint32_t wb, uint32_t* sums);
void SLDTwoWeightSum_B8_U8_Arm_16(const uint8_t* a, int32_t aPitch, uint32_t wa, const uint8_t* b, int32_t bPitch,
                                  uint32_t wb, uint32_t* sums);
// n packed 16-bit sums become n 32-bit sums in the same buffer, from the last
// to the first.
void _WidenSum_U16(uint32_t* sums, int32_t n);
void _WidenSum_I16(uint32_t* sums, int32_t n);
// The weighted mean a = (sum + W / 2) / W of every sample (minus 128 for
// signed samples) blended with the source tile: dst = clamp((a x 256 +
// keep x (src - a) + 128) >> 8). 8 x 8 and 4 x 4 tiles divide by the
// reciprocal of W (floor(65,535 / W) and a shift by 16 for 16-bit sums,
// floor(4,294,967,295 / W) and a shift by 32 for 32-bit sums); other sizes
// divide exactly. W of 0 is taken as 1.
void SLDImgFromSum_U8_U16(const uint32_t* sums, uint32_t weightSum, const uint8_t* src, int32_t srcPitch,
                          uint8_t* dst, int32_t dstPitch, int32_t tile, int32_t keep);
void SLDImgFromSum_B4_U8_U16_Arm(const uint32_t* sums, uint32_t weightSum, const uint8_t* src, int32_t srcPitch,
                                 uint8_t* dst, int32_t dstPitch, int32_t keep);
void SLDImgFromSum_B8_U8_U16_Arm(const uint32_t* sums, uint32_t weightSum, const uint8_t* src, int32_t srcPitch,
                                 uint8_t* dst, int32_t dstPitch, int32_t keep);
void SLDImgFromSum_U8_U32(const uint32_t* sums, uint32_t weightSum, const uint8_t* src, int32_t srcPitch,
                          uint8_t* dst, int32_t dstPitch, int32_t tile, int32_t keep);
void SLDImgFromSum_B8_U8_U32_Arm(const uint32_t* sums, uint32_t weightSum, const uint8_t* src, int32_t srcPitch,
                                 uint8_t* dst, int32_t dstPitch, int32_t keep);
void SLDImgFromSum_I8_I16(const uint32_t* sums, uint32_t weightSum, const uint8_t* src, int32_t srcPitch,
                          uint8_t* dst, int32_t dstPitch, int32_t tile, int32_t keep);
void SLDImgFromSum_B8_I8_I16_Arm(const uint32_t* sums, uint32_t weightSum, const uint8_t* src, int32_t srcPitch,
                                 uint8_t* dst, int32_t dstPitch, int32_t tile, int32_t keep);
void SLDImgFromSum_I8_I32(const uint32_t* sums, uint32_t weightSum, const uint8_t* src, int32_t srcPitch,
                          uint8_t* dst, int32_t dstPitch, int32_t tile, int32_t keep);
void SLDImgFromSum_B8_I8_I32_Arm(const uint32_t* sums, uint32_t weightSum, const uint8_t* src, int32_t srcPitch,
                                 uint8_t* dst, int32_t dstPitch, int32_t keep);

// Block size of the parallel filter and its memory estimates.
void SLDGetBlockStep(int32_t width, int32_t height, int32_t threads, int32_t L, int32_t C, uint32_t lumaCodes,
                     uint32_t chromaCodes, uint32_t format, int32_t* stepW, int32_t* stepH);
int64_t SLDTotalMemBytes(int32_t w, int32_t h, int32_t L, int32_t C, uint32_t lumaCodes, uint32_t chromaCodes,
                         int32_t margin, uint32_t format);
// The residual's share of SLDTotalMemBytes.
int64_t SLDFltMemBytes(int32_t w, int32_t h, int32_t L);
int64_t SLDPydMemBytes(int32_t w, int32_t h, int32_t L, int32_t C, int32_t margin, uint32_t format);

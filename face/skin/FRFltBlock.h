#pragma once
// The skin engine's non-local smoothing filter over one pyramid level of an
// image block. The level is cut into square blocks of 8 x 8 or 4 x 4
// samples; each block becomes a weighted mean of nearby blocks whose 8 x 8
// neighbourhood looks like its own (the more alike, the heavier), blended
// with its own samples by a strength. A weight map at mask resolution says
// per block how strongly: 0 leaves a block alone, higher values smooth
// more. Flat blocks take a shortcut toward their mean, or toward the
// upsampled coarser level, without a search.
//
// Levels are bordered blocks of unsigned (sample type 0x010, low-pass
// levels) or signed (0x110, detail bands) 8-bit samples; any other type
// passes through. The filter writes up to 4 samples into the border on
// every side and, with the built-in search reach of 3, reads up to 8
// samples left of and 7 rows above the inner area, and right and below up
// to 8 samples and 7 rows (block size 8) or 10 samples and 9 rows (block
// size 4): levels need borders of at least 10 (the block pass gives them
// that).
#include "engines/denoise/SLDFilter.h"
#include "face/image/FRBlock.h"
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include <cstdint>

enum : long {
    FR_ERR_FLT_FLAGS = -800,   // a non-zero flag byte without its enable bit
};

// Flag byte of one level (see FRFlt_Block).
enum : uint32_t {
    FR_FLT_FLAT = 0x01,      // flat-block shortcut
    FR_FLT_SEARCH1 = 0x02,   // search radius 1, no walk, fine similarity
    FR_FLT_WALK = 0x04,      // search radius 1 and a walk of 2 steps
    FR_FLT_NOSEARCH = 0x08,  // radius 0: only the shortcut acts
    FR_FLT_ENABLE = 0x10,
};

// The weight map of one block: one byte per mask cell, with a margin of 4
// cells on every side (block cell (x, y) at map position (x + 4, y + 4)).
// cellW and cellH: the size of one cell in samples of the level being
// filtered (powers of two; taken as at least 1).
struct FRWeightMap
{
    uint8_t* data;
    int32_t width;
    int32_t height;
    int32_t pitch;
    FRRect margin;
    int32_t cellW;
    int32_t cellH;
};

// The input of FRFlt_Block: the share of a block's own value kept (1/256;
// 256 unchanged, 0 fully replaced), the plane (0 luma, above 0 chroma), the
// pyramid level (0 full resolution), the level's flag byte and the next
// coarser low-pass level as a guide (or none).
struct FRFltLevelParam
{
    int32_t alpha;
    int32_t plane;
    int32_t level;
    uint32_t flags;
    const FRBorderBlock* guide;
};

// The parameters of one filtered level: kept share, distance scale
// (larger is stricter), block size 8 or 4, flat-shortcut factor (0 none),
// square search radius, extra walk steps beyond the square, guide.
struct FRNLParam
{
    int32_t alpha;
    int32_t similarity;
    int32_t step;
    int32_t flatFactor;
    int32_t radius;
    int32_t walk;
    const FRBorderBlock* guide;
};

// The weight table record and its 64 entries are the noise-reduction
// engine's (SLDNLTable over g_DN_NLTable).
using FRNLTable = SLDNLTable;

// Points the record at the built-in 64-entry weight table; allocates
// nothing. 0 (-2 without a record).
long FRCreateNLTable(void* memContext, FRNLTable* table);
void FRReleaseNLTable(void* memContext, FRNLTable* table);

// The parameters of a level from its plane, level and flag byte: 0, or
// -800 for a non-zero byte without FR_FLT_ENABLE. Does not look at alpha.
long FRFltNLParamOf(const FRFltLevelParam* levelParam, FRNLParam* out);

// Filters `level` in place by its plane, level and flags (out null or the
// level itself), or into `out`, a block of the same geometry, leaving the
// level as it was. Alpha 256 or a flag byte of 0: nothing to do. 0, -800,
// -201 (no work buffer; nothing written) or -2.
long FRFlt_Block(void* memContext, FRBorderBlock* level, const FRWeightMap* map, const FRFltLevelParam* levelParam,
                 FRBorderBlock* out);
// The block grid: blocks from -4 (block size 8 and inner size mod 8 of at
// most 3) or 0, in steps of the block size while the start is at most the
// inner size, row by row; each looks up its map entry at the cell of its
// centre, tries the shortcut and then searches. In place on `out`.
long FRFLT_NL(void* memContext, const FRBorderBlock* level, const FRWeightMap* map, const FRNLParam* nlParam,
              FRBorderBlock* out);

// The flat-block shortcut of one block at src (out the block's place in
// the output, the same samples when in place; guide the coarser level's
// sample at half the block's position, or null). Returns 1 when the block
// was handled (flat: its 8 x 8 statistics window has a variance of at most
// threshold; or a sample type it does not analyse), 0 when it is textured.
int32_t FRPreFilter(uint8_t* out, int32_t outPitch, const uint8_t* src, int32_t srcPitch, int32_t step,
                    const uint8_t* guide, int32_t guidePitch, int32_t alpha, uint32_t format, int32_t threshold);

// Work bytes FRNL_OneBlock needs for a search reach (radius + walk).
int32_t FRNLWorkSize(int32_t reach);
// One block's search and weighted mean (weight: the map value, 1 to 255).
// Reads the neighbourhood into the buffer first, so out may be src.
// Writes nothing for other sample types, a weight of 0, or a buffer
// smaller than FRNLWorkSize(radius + walk).
void FRNL_OneBlock(const uint8_t* src, int32_t srcPitch, uint8_t* out, int32_t outPitch, uint32_t format,
                   int32_t step, int32_t walk, int32_t radius, int32_t alpha, int32_t weight, int32_t similarity,
                   const FRNLTable* table, uint8_t* buffer, int32_t bufferSize);

// Kernels. Distances of two 8 x 8 windows: S the sum of absolute
// differences, floor(S^2 / 64); unsigned samples for 0x010, signed for
// 0x110, 0 for any other type. The noise-reduction engine's SLDDiffAbsSum
// under the skin filter's names.
inline uint32_t FRDiffAbsSum(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch, uint32_t format)
{
    return static_cast<uint32_t>(SLDDiffAbsSum(a, aPitch, b, bPitch, FRFmtSample(format)));
}
inline uint32_t FRDiffAbsSum_U8_C(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch)
{
    return static_cast<uint32_t>(SLDDiffAbsSum_U8_C(a, aPitch, b, bPitch));
}
inline uint32_t FRDiffAbsSum_I8_C(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch)
{
    return static_cast<uint32_t>(SLDDiffAbsSum_I8_C(a, aPitch, b, bPitch));
}
// The quarter distance: q1..q4 the sums of the four 4 x 4 quarters; when
// 32 min(q) >= max(q), floor((q1 + q2 + q3 + q4)^2 / 64) (max + 1) /
// (2 min + 2) in single precision, truncated (0x80000000 outside the
// 32-bit range); otherwise 0x7FFFFFFF. 0 for other sample types.
uint32_t FRQtrDiffAbsSum_B8(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch, uint32_t format);

// Weighted sums of n x n samples (rows of `pitch`) into n x n accumulators
// in row order: sums += w a (and + wb b).
void FRTwoWeightSum_U8_U16(uint16_t* sums, const uint8_t* a, uint32_t wa, const uint8_t* b, uint32_t wb,
                           int32_t pitch, int32_t n);
void FROneWeightSum_U8_U16(uint16_t* sums, const uint8_t* a, int32_t pitch, uint32_t w, int32_t n);
void FROneWeightSum_U8_U32(uint32_t* sums, const uint8_t* a, int32_t pitch, uint32_t w, int32_t n);
void FROneWeightSum_I8_I16(int16_t* sums, const uint8_t* a, int32_t pitch, uint32_t w, int32_t n);
void FROneWeightSum_I8_I32(int32_t* sums, const uint8_t* a, int32_t pitch, uint32_t w, int32_t n);
// The output blend: m = (sum + total / 2) / total (truncated toward zero),
// out = ((m 256) + (orig - m) alpha + 128) >> 8, clamped to the sample
// range.
void FRImgFromSum_U8_U16(const uint8_t* orig, int32_t origPitch, uint32_t total, int32_t alpha, int32_t n,
                         uint8_t* out, int32_t outPitch, const uint16_t* sums);
void FRImgFromSum_U8_U32(const uint8_t* orig, int32_t origPitch, uint32_t total, int32_t alpha, int32_t n,
                         uint8_t* out, int32_t outPitch, const uint32_t* sums);
void FRImgFromSum_I8_I16(const uint8_t* orig, int32_t origPitch, uint32_t total, int32_t alpha, int32_t n,
                         uint8_t* out, int32_t outPitch, const int16_t* sums);
void FRImgFromSum_I8_I32(const uint8_t* orig, int32_t origPitch, uint32_t total, int32_t alpha, int32_t n,
                         uint8_t* out, int32_t outPitch, const int32_t* sums);
// count 16-bit accumulators at sums become 32-bit ones in the same bytes.
void FRWidenSumU16(void* sums, int32_t count);
void FRWidenSumI16(void* sums, int32_t count);

#pragma once

// The Poisson solve of the seamless clone, on one 8-bit block and one mask,
// in place. The block arrives holding the guidance g (the template's values
// under the mask) and the boundary (the destination's values elsewhere);
// it leaves holding, at every inside pixel p of the mask, the f with
//
//   4 f(p) - sum of f(q) over inside neighbours q
//        = sum of (g(p) - g(q)) over inside neighbours + sum of g(q) over outside ones
//
// (the diagonal is always 4; the guidance difference across the mask's edge
// is dropped). A cheap start from 1-D tridiagonal solves along every row
// run and column run (Thomas, Q11), then conjugate gradients in fixed point
// (Q19) on the 2-D system; the matrix is never stored, only the runs, the
// break positions inside each row and the overlaps of adjacent rows.
//
// Geometry: block pixel (x + 1, y + 1) holds mask pixel (x, y); the block's
// one-pixel frame holds boundary values. Only the mask's valid rectangle is
// analysed, and every inside pixel lies in it. Inside means a mask value of
// 65 to 192; 0-64 and 193-255 are outside (held fixed).
//
// Sums of products are 64-bit; step sizes are Q30 in 32 bits, saturated
// (a large smooth component asks for steps above 2), and every 32-bit store
// of a sum saturates, so no input makes the arithmetic overflow.

#include "face/image/FRBlock.h"
#include "face/image/FRMask.h"

#include <cstdint>

enum : long {
    FRSC_ERR_NO_INSIDE = -1201,   // a mask (or its coarse mask) has no inside pixel
};

constexpr int FRSC_INSIDE_MIN = 65;
constexpr int FRSC_INSIDE_MAX = 192;
inline bool FRSCInside(uint8_t v) { return v >= FRSC_INSIDE_MIN && v <= FRSC_INSIDE_MAX; }

// One run of consecutive inside pixels on a line; end exclusive. Columns
// for a row run, rows for a column run.
struct FRSect
{
    int16_t start;
    int16_t end;
};

// The runs of a mask in one direction, row by row (column by column), and
// the line (row or column) of each run.
struct FRMskAnalyse
{
    FRSect* sects;
    int16_t* lines;
    int32_t count;
};

// One matrix line (a mask row between the first and the last row with a
// run): its length, and the vector index at which each run after the first
// starts.
struct FRCGLine
{
    int16_t length;
    int16_t breakCount;
    int16_t* breaks;
};

// Where two adjacent lines' runs overlap in x. Downward links describe the
// pair (line k, line k + 1) from line k: pair.self indexes line k's vector,
// pair.other line k + 1's. Upward links describe the same pair from line
// k + 1 (self and other swapped).
struct FRCGLinkPair
{
    uint16_t other;
    uint16_t self;
};

struct FRCGLink
{
    int16_t selfLength;
    int16_t otherLength;
    int32_t count;
    FRCGLinkPair* pairs;
    int16_t* lengths;
};

struct FRCGMatrix
{
    int32_t lineCount;
    int32_t firstRow;
    int16_t* lineLengths;
    FRCGLine* lines;
    FRCGLink* down;      // lineCount - 1 entries: line k to line k + 1
    FRCGLink* up;        // lineCount - 1 entries: line k + 1 to line k
    int64_t* scratch;    // one line of 64-bit sums for the product
    int32_t maxLength;
};

// The solver structure of one mask; the mask is borrowed.
struct FRCGThomasMsk
{
    FRMskAnalyse rows;
    FRMskAnalyse cols;
    FRCGMatrix matrix;
    const FRMask* mask;
};

// A vector laid out over lines or runs: line[k] points at the running total
// of the lengths before k within one block of elements.
struct FRVect
{
    void** line;
    void* data;
    int32_t count;
    int32_t elementBytes;   // 2 (i16) or 4 (i32)
};

inline int16_t* FRVectS16(const FRVect* v, int32_t k) { return static_cast<int16_t*>(v->line[k]); }
inline int32_t* FRVectS32(const FRVect* v, int32_t k) { return static_cast<int32_t*>(v->line[k]); }

// Vectors. The lengths are count i16 entries; the elements are zeroed.
// 0 or -201.
long FRCreateVect(void* memContext, FRVect* v, const int16_t* lengths, int32_t count, int32_t elementBytes);
void FRReleaseVect(void* memContext, FRVect* v);

// Mask analysis.
int FRRowSectNum(const FRMask* mask);
int FRColSectNum(const FRMask* mask);
long FRCreateMskAnalyse(void* memContext, FRMskAnalyse* analyse, int32_t count);
void FRAnalyseMsk_Row(const FRMask* mask, FRMskAnalyse* analyse);
void FRAnalyseMsk_Col(const FRMask* mask, FRMskAnalyse* analyse);
void FRReleaseMskAnalyse(void* memContext, FRMskAnalyse* analyse);
int FRSumLength(const FRSect* sects, int32_t count);
// Clears (last line - first line + 1) entries and adds each run's length
// to the entry of its line.
void FRSumLengthbyLine(const FRSect* sects, const int16_t* lines, int32_t count, int16_t* lengths);

// Matrix.
long FRCreateCGMatrix(void* memContext, FRCGMatrix* matrix, const FRCGThomasMsk* structure);
void FRReleaseCGMatrix(void* memContext, FRCGMatrix* matrix);
// y = A x over 32-bit line vectors (sums in 64 bits, stored saturated).
void FRMatrix_Multi_Vector(const FRCGMatrix* matrix, const FRVect* x, FRVect* y);
// The in-line part of one line: acc[i] = 4 x[i] - x[i - 1] - x[i + 1]
// within each run.
void FRMatrix_Multi_Vector_Rows(const FRCGLine* line, const int32_t* x, int64_t* acc);

// Right-hand sides (weight 128 in every call) and transfer (shift 19).
void FRSetDirection_Row(const FRBlock* block, const FRMskAnalyse* rows, int32_t weight, FRVect* out);
void FRSetDirection_Col(const FRBlock* block, const FRMskAnalyse* cols, int32_t weight, FRVect* out);
void FRSetDirection(const FRBlock* block, const FRMask* mask, const FRCGThomasMsk* structure, int32_t weight,
                    FRVect* b);
void FRSetBlkToVect(const FRBlock* block, const FRCGThomasMsk* structure, int32_t shift, FRVect* x);
void FRSetVectToBlk(FRBlock* block, const FRCGThomasMsk* structure, int32_t shift, const FRVect* x);

// Solvers.
long FRThomas_I(void* memContext, FRBlock* block, const FRMskAnalyse* rows, const FRVect* rowRhs,
                const FRMskAnalyse* cols, const FRVect* colRhs);
// Sum of ((v * v) >> 19) >> 19 in 64 bits: pixel value squared.
int64_t FRCG_SquareSum(const FRVect* v, const int16_t* lengths, int32_t lineCount);
int64_t FRCG_Dot(const FRVect* a, const FRVect* b, const int16_t* lengths, int32_t lineCount);
// out = y + ((z * alpha) >> 30), saturated; out may be y or z.
void FRCG_AddScaled(const FRVect* y, int64_t alpha, const FRVect* z, FRVect* out, const int16_t* lengths,
                    int32_t lineCount);
// Q30 step from a ratio of two 64-bit sums, truncated and saturated.
int64_t FRCG_StepQ30(int64_t numerator, int64_t denominator);
// At most limit - 1 iterations; x0 and x may be the same vector.
long FRCG_I(void* memContext, const FRCGMatrix* matrix, const FRVect* x0, const FRVect* b, int32_t limit,
            FRVect* x);
long FRCreateCGThomasMsk(void* memContext, FRCGThomasMsk* structure, const FRMask* mask);
void FRReleaseCGThomasMsk(void* memContext, FRCGThomasMsk* structure);
// The full solve on a prepared structure; guidance and target may be the
// same block. A negative limit or an empty structure changes nothing.
long FRCGUsingThomas_I(void* memContext, const FRBlock* guidance, const FRCGThomasMsk* structure, int32_t limit,
                       FRBlock* target);
long FRCGUsingThomas(void* memContext, const FRBlock* guidance, const FRMask* mask, int32_t limit, FRBlock* target);
// The Thomas start alone.
long FRThomas(void* memContext, const FRBlock* guidance, const FRMask* mask, FRBlock* target);

/*
 * Warps one row of a region, together with its mirror row across the horizontal centre line, by
 * fetching each pixel from a source position displaced from the centre. The row functions pick an
 * entry of the member table, turn their row pointers into plane pointers and pass an argument
 * record to the dispatcher, which checks it and runs the kernel built for that layout and
 * sampling. The kernel evaluates columns from the centre rightwards and derives three mirrored
 * pixels from each. Nothing is kept between calls, so the caller must advance i and y together. In
 * place, with non-negative amplitudes, rows must run from the centre outwards, because sources
 * then lie in rows not yet rewritten.
 */
#include "face/reshape/FPSlimRows.h"

#include <algorithm>
#include <cassert>

// Entries are found by index, so their order must match the _Id constants; a moved entry would
// silently select another kernel. The name cannot serve as a key, since two semi-planar entries
// share one and differ only in sampling and chroma handling.
const FPSlimMember kFPSlimMembers[FP_SLIM_MEMBER_COUNT] = {
    {"FPProcessOneRow_YUYV_SlimfaceFirst", FP_SLIM_YUYV, 0, true, false, FP_SLIM_BILINEAR, FP_SLIM_CHROMA_NONE},
    {"FPProcessOneRow_YUYV_SlimfaceSecond", FP_SLIM_YUYV, 0, true, false, FP_SLIM_BILINEAR, FP_SLIM_CHROMA_PACKED},
    {"FPProcessOneRow_YUYV_SlimfaceFirst_90", FP_SLIM_YUYV, 90, false, false, FP_SLIM_BILINEAR, FP_SLIM_CHROMA_NONE},
    {"FPProcessOneRow_YUYV_SlimfaceFirst_270", FP_SLIM_YUYV, 270, false, false, FP_SLIM_BILINEAR, FP_SLIM_CHROMA_NONE},
    {"FPProcessOneRow_YUYV_SlimfaceSecond_90", FP_SLIM_YUYV, 90, false, false, FP_SLIM_BILINEAR,
     FP_SLIM_CHROMA_PACKED},
    {"FPProcessOneRow_YUYV_SlimfaceSecond_270", FP_SLIM_YUYV, 270, false, false, FP_SLIM_BILINEAR,
     FP_SLIM_CHROMA_PACKED},
    {"FPProcessOneRow_YVYU_SlimfaceFirst", FP_SLIM_YVYU, 0, true, true, FP_SLIM_BILINEAR, FP_SLIM_CHROMA_NONE},
    {"FPProcessOneRow_YVYU_SlimfaceSecond", FP_SLIM_YVYU, 0, true, true, FP_SLIM_BILINEAR, FP_SLIM_CHROMA_PACKED},
    {"FPProcessOneRow_YVYU_SlimfaceFirst_90", FP_SLIM_YVYU, 90, true, true, FP_SLIM_BILINEAR, FP_SLIM_CHROMA_NONE},
    {"FPProcessOneRow_YVYU_SlimfaceSecond_90", FP_SLIM_YVYU, 90, false, false, FP_SLIM_BILINEAR,
     FP_SLIM_CHROMA_PACKED},
    {"FPProcessOneRow_YVYU_SlimfaceFirst_270", FP_SLIM_YVYU, 270, false, false, FP_SLIM_BILINEAR,
     FP_SLIM_CHROMA_NONE},
    {"FPProcessOneRow_YVYU_SlimfaceSecond_270", FP_SLIM_YVYU, 270, false, false, FP_SLIM_BILINEAR,
     FP_SLIM_CHROMA_PACKED},
    {"FPProcessOneRow_YUVPlanar_Slimface_0", FP_SLIM_PLANAR, 0, true, true, FP_SLIM_BILINEAR, FP_SLIM_CHROMA_PLANAR},
    {"FPProcessOneRow_YUVPlanar_Slimface_90", FP_SLIM_PLANAR, 90, false, false, FP_SLIM_BILINEAR,
     FP_SLIM_CHROMA_PLANAR},
    {"FPProcessOneRow_YUVPlanar_Slimface_270", FP_SLIM_PLANAR, 270, false, false, FP_SLIM_BILINEAR,
     FP_SLIM_CHROMA_PLANAR},
    {"FPProcessOneRow_YUV_LP_Slimface_0", FP_SLIM_SEMI, 0, false, false, FP_SLIM_ALONG_ROW, FP_SLIM_CHROMA_SEMI},
    {"FPProcessOneRow_YUV_LP_Slimface_0", FP_SLIM_SEMI, 0, false, false, FP_SLIM_NEAREST_ROW,
     FP_SLIM_CHROMA_SEMI_VIDEO},
    {"FPProcessOneRow_YUV_LP_Slimface_90_Reduced", FP_SLIM_SEMI, 90, false, false, FP_SLIM_ALONG_COLUMN,
     FP_SLIM_CHROMA_SEMI},
    {"FPProcessOneRow_YUV_LP_Slimface_270_Reduced", FP_SLIM_SEMI, 270, false, false, FP_SLIM_ALONG_COLUMN,
     FP_SLIM_CHROMA_SEMI},
    {"FPProcessOneRow_YUV_LP_Slimface_90_Reduced_Video", FP_SLIM_SEMI, 90, false, false, FP_SLIM_NEAREST_COLUMN,
     FP_SLIM_CHROMA_SEMI_VIDEO},
    {"FPProcessOneRow_YUV_LP_Slimface_270_Reduced_Video", FP_SLIM_SEMI, 270, false, false, FP_SLIM_NEAREST_COLUMN,
     FP_SLIM_CHROMA_SEMI_VIDEO},
    {"FPProcessOneRow_YUV_LP_Slimface_90", FP_SLIM_SEMI, 90, false, false, FP_SLIM_BILINEAR, FP_SLIM_CHROMA_SEMI},
    {"FPProcessOneRow_YUV_LP_Slimface_270", FP_SLIM_SEMI, 270, false, false, FP_SLIM_BILINEAR, FP_SLIM_CHROMA_SEMI},
};

// Returns null for an orientation outside 1 to 4 or a format without a row kernel. Only the packed
// formats look at the parity of i, and only the semi-planar ones look at video.
const FPSlimMember* FPSlimSelectMember(uint32_t format, int32_t orientation, int32_t i, int32_t video)
{
    if (orientation < 1 || orientation > 4)
        return nullptr;
    // Orientations 1 and 4 share the upright entries; the kernel separates them later by
    // exchanging the strengths of the two halves.
    const int a = (orientation == 2) ? 1 : (orientation == 3) ? 2 : 0;  // upright, 90, 270
    const bool odd = (i & 1) != 0;
    switch (format) {
    case IMG_FMT_YUYV: {
        static const int first[3] = {FPProcessOneRow_YUYV_SlimfaceFirst_Id, FPProcessOneRow_YUYV_SlimfaceFirst_90_Id,
                                     FPProcessOneRow_YUYV_SlimfaceFirst_270_Id};
        static const int second[3] = {FPProcessOneRow_YUYV_SlimfaceSecond_Id,
                                      FPProcessOneRow_YUYV_SlimfaceSecond_90_Id,
                                      FPProcessOneRow_YUYV_SlimfaceSecond_270_Id};
        // Odd rows warp luma alone, while even rows also carry chroma to themselves and the row
        // after: i = 6 fills the chroma of rows 6 and 7, and i = 7 then adds only luma.
        return &kFPSlimMembers[odd ? first[a] : second[a]];
    }
    case IMG_FMT_Y1VY0U: {
        static const int first[3] = {FPProcessOneRow_YVYU_SlimfaceFirst_Id, FPProcessOneRow_YVYU_SlimfaceFirst_90_Id,
                                     FPProcessOneRow_YVYU_SlimfaceFirst_270_Id};
        static const int second[3] = {FPProcessOneRow_YVYU_SlimfaceSecond_Id,
                                      FPProcessOneRow_YVYU_SlimfaceSecond_90_Id,
                                      FPProcessOneRow_YVYU_SlimfaceSecond_270_Id};
        return &kFPSlimMembers[odd ? first[a] : second[a]];
    }
    case IMG_FMT_I420:
    case IMG_FMT_YUV422P:
    case IMG_FMT_I420B: {
        static const int planar[3] = {FPProcessOneRow_YUVPlanar_Slimface_0_Id, FPProcessOneRow_YUVPlanar_Slimface_90_Id,
                                      FPProcessOneRow_YUVPlanar_Slimface_270_Id};
        return &kFPSlimMembers[planar[a]];
    }
    case IMG_FMT_NV12:
    case IMG_FMT_NV21:
    case IMG_FMT_YUV422LP: {
        // The video chroma path writes to chroma row r >> 1, which fits only formats with halved
        // chroma height. The 4:2:2 format therefore keeps the linear entry even when video is 1.
        const bool v = video == 1 && format != IMG_FMT_YUV422LP;
        static const int linear[3] = {FPProcessOneRow_YUV_LP_Slimface_0_Linear_Id,
                                      FPProcessOneRow_YUV_LP_Slimface_90_Reduced_Id,
                                      FPProcessOneRow_YUV_LP_Slimface_270_Reduced_Id};
        static const int vid[3] = {FPProcessOneRow_YUV_LP_Slimface_0_Video_Id,
                                   FPProcessOneRow_YUV_LP_Slimface_90_Reduced_Video_Id,
                                   FPProcessOneRow_YUV_LP_Slimface_270_Reduced_Video_Id};
        return &kFPSlimMembers[v ? vid[a] : linear[a]];
    }
    default:
        return nullptr;
    }
}

namespace {

// In the YVYU order the two luma bytes of a four-byte group are swapped: columns 0, 1, 2, 3 lie at
// bytes 2, 0, 6, 4. An even last column would fall past 2 * W bytes, so a packed region needs an
// even width.
inline int32_t lumaByte(FPSlimLayout l, int32_t c)
{
    if (l == FP_SLIM_YUYV)
        return 2 * c;
    if (l == FP_SLIM_YVYU)
        return (c & 1) ? 2 * c - 2 : 2 * c + 2;
    return c;
}

// The comparison is made in 64 bits before narrowing, so a large position ends at a bound instead
// of wrapping.
inline int32_t clampTo(int64_t v, int32_t lo, int32_t hi)
{
    return int32_t(v < lo ? lo : v > hi ? hi : v);
}

// One of the four pixels of an evaluated point: its destination and its Q15
// source position.
struct Tap
{
    int32_t row, col;
    // The low 15 bits are the fraction and the rest the whole pixel: 237568 = 7 * 32768 + 8192
    // means pixel 7.25.
    int64_t srcRow, srcCol;
};

// The layout and the sampling are template parameters, so that the inner
// loop has no branch on them; the member's other differences are tested
// per point (they do not vary along a row).
template <FPSlimLayout Lay, FPSlimSampling Smp>
class RowKernel
{
public:
    // Only references to the member and the arguments are kept, so both must outlive the kernel;
    // the dispatcher uses it as a temporary within one call.
    RowKernel(const FPSlimMember& m, const FPSlimRowArgs& a) : m_(m), a_(a), W_(a.width), H_(a.height) {}

    void run();

private:
    // The source sample's whole pixel, clamped to the region. Within the
    // intensities 0-100 the model never sends a sample outside it.
    int32_t baseRow(int64_t q) const
    {
        assert((q >> 15) >= 0 && (q >> 15) <= H_ - 1);
        // When asserts are compiled out, this clamp alone keeps the read inside the region.
        return clampTo(q >> 15, 0, H_ - 1);
    }
    int32_t baseCol(int64_t q) const
    {
        assert((q >> 15) >= 0 && (q >> 15) <= W_ - 1);
        return clampTo(q >> 15, 0, W_ - 1);
    }
    // The row chroma is copied from: the nearest to the source position. A
    // sample just above row i (the reciprocal steps fall a hair short of
    // whole rows) must not take row i - 1, which warping in place has
    // already rewritten: each row would pass its chroma on to the next.
    int32_t chromaRow(int64_t q) const { return clampTo((q + 16384) >> 15, 0, H_ - 1); }
    int32_t readLuma(int32_t r, int32_t c) const { return a_.readY[r * a_.readYPitch + lumaByte(Lay, c)]; }
    uint8_t sample(const Tap& t) const;
    void writeChroma(const Tap* taps, int32_t c, bool nextEvaluated, int32_t nextCol);
    void copyChromaPair(int32_t dstRow, int32_t dstOffset, int32_t srcRow, int32_t srcOffset);

    const FPSlimMember& m_;
    const FPSlimRowArgs& a_;
    const int32_t W_, H_;
};

// Interpolated results need no final clamp: the weights are fractions below one, so the value
// stays between the pixels it is mixed from.
template <FPSlimLayout Lay, FPSlimSampling Smp>
uint8_t RowKernel<Lay, Smp>::sample(const Tap& t) const
{
    const int32_t fx = int32_t(t.srcCol & 0x7FFF), fy = int32_t(t.srcRow & 0x7FFF);
    switch (Smp) {
    case FP_SLIM_ALONG_ROW: {
        // At the last column both neighbours are the same pixel, so the fraction has no effect and
        // nothing beyond the row is read.
        const int32_t c0 = baseCol(t.srcCol), c1 = std::min(c0 + 1, W_ - 1);
        const int64_t p0 = readLuma(t.row, c0), p1 = readLuma(t.row, c1);
        // With p0 = 100, p1 = 140 and fx = 8192 (a quarter) this gives 100 + 10 = 110.
        return uint8_t((p0 * 32768 + (p1 - p0) * fx) >> 15);
    }
    case FP_SLIM_ALONG_COLUMN: {
        const int32_t r0 = baseRow(t.srcRow), r1 = std::min(r0 + 1, H_ - 1);
        const int64_t p0 = readLuma(r0, t.col), p1 = readLuma(r1, t.col);
        return uint8_t((p0 * 32768 + (p1 - p0) * fy) >> 15);
    }
    case FP_SLIM_NEAREST_ROW:
        return uint8_t(readLuma(t.row, baseCol(t.srcCol)));
    case FP_SLIM_NEAREST_COLUMN:
        return uint8_t(readLuma(baseRow(t.srcRow), t.col));
    case FP_SLIM_BILINEAR:
    default: {
        const int32_t r0 = baseRow(t.srcRow), r1 = std::min(r0 + 1, H_ - 1);
        const int32_t c0 = baseCol(t.srcCol), c1 = std::min(c0 + 1, W_ - 1);
        const int64_t p00 = readLuma(r0, c0), p01 = readLuma(r0, c1);
        const int64_t p10 = readLuma(r1, c0), p11 = readLuma(r1, c1);
        const int64_t a = p00 * 32768 + (p01 - p00) * fx;
        const int64_t b = p10 * 32768 + (p11 - p10) * fx;
        // Both row results still carry 15 fraction bits, so multiplying by fy can need about 38
        // bits; the 64-bit operands are required here.
        return uint8_t((a + (((b - a) * fy) >> 15)) >> 15);
    }
    }
}

// The two bytes move as a unit, so the same code serves both orders of U and V. Offsets must be
// even, or the bytes of two neighbouring pairs would be mixed.
template <FPSlimLayout Lay, FPSlimSampling Smp>
void RowKernel<Lay, Smp>::copyChromaPair(int32_t dstRow, int32_t dstOffset, int32_t srcRow, int32_t srcOffset)
{
    const uint8_t* s = a_.readC[0] + srcRow * a_.readCPitch + srcOffset;
    uint8_t* d = a_.writeC[0] + dstRow * a_.writeCPitch + dstOffset;
    d[0] = s[0];
    d[1] = s[1];
}

// Chroma of the evaluated column c, from its taps: (i, c), (i, W - c),
// (m, c), (m, W - c). When reads come from another buffer than the writes,
// a pair that the next evaluated column writes again is left to it: the
// result is the same, and each pair has one writer, so that workers on
// neighbouring column strips never write the same bytes.
template <FPSlimLayout Lay, FPSlimSampling Smp>
void RowKernel<Lay, Smp>::writeChroma(const Tap* taps, int32_t c, bool nextEvaluated, int32_t nextCol)
{
    const uint32_t f = a_.format;
    switch (m_.chroma) {
    case FP_SLIM_CHROMA_NONE:
        return;
    case FP_SLIM_CHROMA_PACKED: {
        // Odd destination columns take the pair holding the source pixel, on
        // the destination row and the row after it.
        for (int k = 0; k < 4; ++k) {
            const Tap& t = taps[k];
            // Two columns share one chroma pair, so acting on odd columns alone writes each pair
            // once per row instead of twice.
            if (!(t.col & 1))
                continue;
            const int32_t sr = chromaRow(t.srcRow), sc = baseCol(t.srcCol);
            const int32_t pair = std::min(sc >> 1, (W_ >> 1) - 1);
            const uint8_t* s = a_.readY + sr * a_.readYPitch + 4 * pair;
            // Bytes 1 and 3 hold the chroma in both packed orders, and each is copied to its own
            // position, so U and V need not be told apart.
            const uint8_t u = s[1], v = s[3];
            for (int32_t r = t.row; r <= std::min(t.row + 1, H_ - 1); ++r) {
                uint8_t* d = a_.writeY + r * a_.writeYPitch + 4 * (t.col >> 1);
                d[1] = u;
                d[3] = v;
            }
        }
        return;
    }
    case FP_SLIM_CHROMA_PLANAR:
    case FP_SLIM_CHROMA_SEMI: {
        const bool planar = m_.chroma == FP_SLIM_CHROMA_PLANAR;
        const bool half = f == IMG_FMT_I420 || f == IMG_FMT_I420B || f == IMG_FMT_NV12 || f == IMG_FMT_NV21;
        const int32_t chromaRows = half ? std::max(H_ >> 1, 1) : H_;
        // Pairs may be left to the next column only when reads and writes use different buffers;
        // in place, every evaluated column writes its pair.
        const bool separate = a_.readC[0] != a_.writeC[0];
        // Destination index of a direct and a mirrored column, and the
        // source index of a mirrored sample from the direct one's column.
        auto direct = [&](int32_t col) { return planar ? (col >> 1) : (col & ~1); };
        // Gives the pair that holds column W - col. For W = 10 and col = 7, planar: 3 + (-4 >> 1)
        // = 1, the pair of column 3. Semi-planar: 6 - 4 = 2, the byte offset of that same pair.
        auto mirrored = [&](int32_t col) {
            return planar ? (col >> 1) + ((W_ - 2 * col) >> 1) : (col & ~1) + ((W_ - 2 * col) & ~1);
        };
        // Here s is a whole source column, already rounded down. Mirroring a position with a
        // fraction and rounding down again gives W - 1 - s, which is why W - 1 takes the place of
        // W.
        auto mirroredSrc = [&](int32_t s) {
            return planar ? (s >> 1) + ((W_ - 1 - 2 * s) >> 1) : (s & ~1) + ((W_ - 1 - 2 * s) & ~1);
        };
        // This is the last complete pair, as a sample index for planar data and as a byte offset
        // for interleaved data; with an odd width the leftover column has no pair of its own.
        const int32_t maxIndex = planar ? std::max((W_ >> 1) - 1, 0) : std::max((W_ & ~1) - 2, 0);
        const bool skipDirect = separate && nextEvaluated && direct(c) == direct(nextCol);
        const bool skipMirror = separate && nextEvaluated && mirrored(c) == mirrored(nextCol);
        for (int side = 0; side < 2; ++side) {   // row i, then row m
            const Tap& td = taps[2 * side];      // (r, c)
            const Tap& tm = taps[2 * side + 1];  // (r, W - c)
            const int32_t r = td.row;
            // When sampling runs along the column, the source column is the destination column by
            // definition, so no position is consulted.
            const int32_t s = (Smp == FP_SLIM_ALONG_COLUMN) ? td.col : baseCol(td.srcCol);
            auto srcChromaRow = [&](const Tap& t) {
                const int32_t sr = (Smp == FP_SLIM_ALONG_ROW) ? t.row : chromaRow(t.srcRow);
                // With halved chroma height only the displacement is halved, then added to the
                // destination's chroma row. An undisplaced row thus keeps exactly r >> 1, and r =
                // 7 with sr = 10 gives 3 + (3 >> 1) = 4.
                return clampTo(half ? (int64_t(r >> 1) + ((sr - r) >> 1)) : sr, 0, chromaRows - 1);
            };
            const int32_t srD = srcChromaRow(td), srM = srcChromaRow(tm);
            // Full-height chroma is filled two rows at a time, because run() calls this for every
            // second row only. Halved chroma has one target row, and the -1 makes the loop skip
            // the second.
            const int32_t dRows[2] = {half ? (r >> 1) : r, half ? -1 : std::min(r + 1, H_ - 1)};
            const int32_t dD = clampTo(direct(c), 0, maxIndex), dM = clampTo(mirrored(c), 0, maxIndex);
            const int32_t sD = clampTo(direct(s), 0, maxIndex), sM = clampTo(mirroredSrc(s), 0, maxIndex);
            for (int k = 0; k < 2; ++k) {
                const int32_t dr = dRows[k];
                if (dr < 0 || dr >= chromaRows || (k == 1 && dr == dRows[0]))
                    continue;
                if (planar) {
                    for (int p = 0; p < 2; ++p) {
                        const uint8_t* sp = a_.readC[p];
                        uint8_t* dp = a_.writeC[p] + dr * a_.writeCPitch;
                        if (!skipDirect)
                            dp[dD] = sp[srD * a_.readCPitch + sD];
                        if (!skipMirror)
                            dp[dM] = sp[srM * a_.readCPitch + sM];
                    }
                } else {
                    if (!skipDirect)
                        copyChromaPair(dr, dD, srD, sD);
                    if (!skipMirror)
                        copyChromaPair(dr, dM, srM, sM);
                }
            }
        }
        return;
    }
    case FP_SLIM_CHROMA_SEMI_VIDEO: {
        // Odd destination columns copy the pair of their own nearest sample,
        // on one row.
        const int32_t chromaRows = std::max(H_ >> 1, 1);
        const int32_t maxPair = std::max((W_ & ~1) - 2, 0);
        for (int k = 0; k < 4; ++k) {
            const Tap& t = taps[k];
            if (!(t.col & 1))
                continue;
            const int32_t sr = (Smp == FP_SLIM_NEAREST_ROW) ? t.row : chromaRow(t.srcRow);
            const int32_t sc = (Smp == FP_SLIM_NEAREST_COLUMN) ? t.col : baseCol(t.srcCol);
            const int32_t srcRow = clampTo(int64_t(t.row >> 1) + ((sr - t.row) >> 1), 0, chromaRows - 1);
            // The target row is r >> 1 without a format test, so this case relies on the selector
            // admitting only half-height formats.
            copyChromaPair(t.row >> 1, clampTo(t.col & ~1, 0, maxPair), srcRow, clampTo(sc & ~1, 0, maxPair));
        }
        return;
    }
    }
}

// x and y are Q15 distances from the centre, where 32768 is the edge of the unit disc. Each source
// position is the pixel's own position plus a displacement proportional to 1 - r2, so the warp
// fades to nothing at the edge and joins the untouched pixels without a step.
template <FPSlimLayout Lay, FPSlimSampling Smp>
void RowKernel<Lay, Smp>::run()
{
    const FPSlimRowArgs& a = a_;
    const int32_t W = W_, H = H_;
    // Rows mirror as H - 1 - i but columns as W - c. For W = 10 the columns 5 to 8 pair with 5 to
    // 2, so columns 0, 1 and 9 keep their luma.
    const int32_t i = a.row, mRow = H - 1 - i;
    const int64_t y = a.y, stepX = a.stepX, stepY = a.stepY, invX = a.invStepX, invY = a.invStepY;
    const int64_t ampX = a.ampX, ampY = a.ampY;
    const int64_t y2 = (y * y) >> 15;
    const int64_t cRow = int64_t(H >> 1) << 15, cCol = int64_t(W >> 1) << 15;
    const int64_t mirrorRow = int64_t(H - 1) << 15, mirrorCol = int64_t(W) << 15;
    // The last column is never evaluated, whatever end the caller passes.
    const int32_t end = std::min(a.endColumn, W - 1);

    // Whether the semi-planar chroma rows of this row are written.
    bool chromaRow = true;
    if (m_.chroma == FP_SLIM_CHROMA_PLANAR)
        chromaRow = (i & 1) != 0;
    else if (m_.chroma == FP_SLIM_CHROMA_SEMI || m_.chroma == FP_SLIM_CHROMA_SEMI_VIDEO)
        chromaRow = ((H - 1 - i) & 1) != 0;

    // Row constants.
    int64_t dy = 0, rowBase = 0, colStep = 0, kCur = 0, kMir = 0, dyx = 0;
    if (m_.angle == 0) {
        dy = (ampY * y) >> 15;
        // The caller's y is stepY on the centre row, so subtracting one step gives that row offset
        // zero. invY turns the normalised distance into Q15 pixels; dy is added unscaled, so ampY
        // must already be in Q15 pixels here.
        rowBase = (((y - stepY) * invY) >> 15) + dy;
        // One column in Q15 pixels, which may come out slightly short: stepX = 327 and invStepX =
        // 3283614 give 32767 rather than 32768.
        colStep = (stepX * invX) >> 15;
        // The horizontal pull varies with height as 0.6 + y / 2 (19661 is 0.6 in Q15). Multiplying
        // by 131072 and shifting by 32 equals a shift by 15.
        const int64_t kLow = (((((y >> 1) + 19661) * (ampX * 131072)) >> 32) * invX) >> 15;
        // The other half uses 0.6 - y / 2. At y = 16384 the two factors are 0.85 and 0.35, and for
        // y up to 32767 this one stays positive.
        const int64_t kHigh = ((((((-y) >> 1) + 19661) * (ampX * 131072)) >> 32) * invX) >> 15;
        // The current row lies below the centre and takes the stronger factor, except for
        // orientation 4, where the row above takes it.
        kCur = a.orientation == 4 ? kHigh : kLow;
        kMir = a.orientation == 4 ? kLow : kHigh;
    } else {
        // In the rotated cases the amplitudes change roles: the vertical one still needs invY to
        // become pixels, while ampX is used as Q15 pixels directly.
        dyx = ((((ampY * y) >> 15)) * invY) >> 15;
        rowBase = ((y - stepY) * invY) >> 15;
        colStep = (invX * stepX) >> 15;
    }

    auto radius = [&](int64_t x, int64_t* x2) {
        *x2 = (x * x) >> 15;
        return y2 + *x2;
    };

    int64_t x = a.xFirst;
    for (int32_t c = a.firstColumn; c < end; ++c, x += stepX) {
        int64_t x2;
        const int64_t r2 = radius(x, &x2);
        // x grows with c, so once one column is outside the disc the rest of the row is too, and
        // the loop can end.
        if (r2 > 32767)
            break;
        int64_t r2c = r2;
        // Inside r2 = 0.6 the displacement factor is held at 0.4, which caps the pull near the
        // centre.
        if (m_.floor && r2c <= 19661)
            r2c = 19661;
        // Weakens the pull in a narrow band beside the centre line, by up to 1637 at x2 = 6555 and
        // by nothing at 9829. It must follow the floor: r2 is at most 1746 + 9829 = 11575 here, so
        // a bump added first would vanish under 19661.
        if (m_.bump && y2 < 1747 && x2 >= 6555 && x2 <= 9829)
            r2c += (9830 - x2) >> 1;
        const int64_t k = c - (W >> 1);
        Tap taps[4];
        if (m_.angle == 0) {
            // Equals the row offset plus dy * (1 - r2). With dy = 32768 (one pixel) and r2c =
            // 10240, the extra is 32768 - 10240 = 22528, about 0.69 of a pixel.
            const int64_t E = rowBase - ((dy * r2c) >> 15);
            const int64_t L = (x * (32768 - r2c)) >> 15;
            const int64_t F = k * colStep + ((kCur * L) >> 15);
            const int64_t G = k * colStep + ((kMir * L) >> 15);
            int64_t R = cRow + E, Rm = mirrorRow - R;
            // These samplings move pixels only sideways. Pinning the row position to the
            // destination row makes the chroma code see no vertical displacement either.
            if (Smp == FP_SLIM_ALONG_ROW || Smp == FP_SLIM_NEAREST_ROW) {
                R = int64_t(i) << 15;
                Rm = int64_t(mRow) << 15;
            }
            const int64_t S = cCol + F, T = cCol + G;
            taps[0] = {i, c, R, S};
            taps[1] = {i, W - c, R, mirrorCol - S};
            taps[2] = {mRow, c, Rm, T};
            taps[3] = {mRow, W - c, Rm, mirrorCol - T};
        } else {
            const int64_t hi = ((x * 131072) * (32768 - r2c)) >> 32;
            // Here the strength varies across the columns instead of the rows: P carries the
            // factor 0.6 + x / 2.
            const int64_t P = rowBase + (((((32768 - r2c) * (dyx * 131072)) >> 32) * ((x >> 1) + 19661)) >> 15);
            // Subtracting the full x term turns 0.6 + x / 2 into 0.6 - x / 2, the factor of the
            // opposite side, without a second evaluation.
            const int64_t Q = P - ((dyx * hi) >> 15);
            const int64_t C = k * colStep + ((ampX * hi) >> 15);
            // At 90 the right side takes the stronger factor P, at 270 the left side does; this
            // choice is the only difference between the two angles.
            const int64_t Rr = cRow + (m_.angle == 90 ? P : Q);
            const int64_t Rl = cRow + (m_.angle == 90 ? Q : P);
            int64_t S = cCol + C, Sm = mirrorCol - S;
            // Luma is read from the destination's own column only, so a column strip needs no luma
            // from its neighbours.
            if (Smp == FP_SLIM_ALONG_COLUMN || Smp == FP_SLIM_NEAREST_COLUMN) {
                S = int64_t(c) << 15;
                Sm = int64_t(W - c) << 15;
            }
            taps[0] = {i, c, Rr, S};
            taps[1] = {i, W - c, Rl, Sm};
            taps[2] = {mRow, c, mirrorRow - Rr, S};
            taps[3] = {mRow, W - c, mirrorRow - Rl, Sm};
        }
        // All four samples are taken before any luma is written, because in place one pixel's
        // target can be another's source. At the centre of an even width c equals W - c, and the
        // later, mirrored value remains.
        uint8_t v[4];
        for (int t = 0; t < 4; ++t)
            v[t] = sample(taps[t]);
        if (chromaRow && m_.chroma != FP_SLIM_CHROMA_NONE) {
            // The next column is evaluated when it lies in the row's range
            // (not only this call's strip) and inside the unit disc.
            int64_t nx2;
            const bool nextEvaluated = c + 1 <= W - 2 && radius(x + stepX, &nx2) <= 32767;
            writeChroma(taps, c, nextEvaluated, c + 1);
        }
        for (int t = 0; t < 4; ++t)
            a.writeY[taps[t].row * a.writeYPitch + lumaByte(Lay, taps[t].col)] = v[t];
    }
}

} // namespace

// Bad arguments make it return silently with the row unwritten, so callers get no sign of a
// refused row. For packed layouts the chroma planes are not examined, since chroma travels in
// readY and writeY.
void FPSlimRunMember(const FPSlimMember* member, const FPSlimRowArgs* args)
{
    if (!member || !args || !args->readY || !args->writeY || args->width < 3 || args->height < 3)
        return;
    // Keeps the mirrors inside the region: a row of at most H - 2 has its mirror at 1 or below the
    // top edge, and starting at the centre column or later keeps W - c from passing the right
    // edge.
    if (args->row < (args->height >> 1) || args->row > args->height - 2 || args->firstColumn < (args->width >> 1))
        return;
    if (member->chroma == FP_SLIM_CHROMA_PLANAR && (!args->readC[0] || !args->readC[1] || !args->writeC[0] ||
                                                    !args->writeC[1]))
        return;
    if ((member->chroma == FP_SLIM_CHROMA_SEMI || member->chroma == FP_SLIM_CHROMA_SEMI_VIDEO) &&
        (!args->readC[0] || !args->writeC[0]))
        return;
    // Turns the member's runtime fields into template arguments. Packed and planar layouts are
    // built for bilinear sampling alone and ignore the member's sampling field, so another
    // sampling for them needs its own case here.
    switch (member->layout) {
    case FP_SLIM_YUYV:
        RowKernel<FP_SLIM_YUYV, FP_SLIM_BILINEAR>(*member, *args).run();
        return;
    case FP_SLIM_YVYU:
        RowKernel<FP_SLIM_YVYU, FP_SLIM_BILINEAR>(*member, *args).run();
        return;
    case FP_SLIM_PLANAR:
        RowKernel<FP_SLIM_PLANAR, FP_SLIM_BILINEAR>(*member, *args).run();
        return;
    case FP_SLIM_SEMI:
        switch (member->sampling) {
        case FP_SLIM_ALONG_ROW:
            RowKernel<FP_SLIM_SEMI, FP_SLIM_ALONG_ROW>(*member, *args).run();
            return;
        case FP_SLIM_ALONG_COLUMN:
            RowKernel<FP_SLIM_SEMI, FP_SLIM_ALONG_COLUMN>(*member, *args).run();
            return;
        case FP_SLIM_NEAREST_ROW:
            RowKernel<FP_SLIM_SEMI, FP_SLIM_NEAREST_ROW>(*member, *args).run();
            return;
        case FP_SLIM_NEAREST_COLUMN:
            RowKernel<FP_SLIM_SEMI, FP_SLIM_NEAREST_COLUMN>(*member, *args).run();
            return;
        case FP_SLIM_BILINEAR:
            RowKernel<FP_SLIM_SEMI, FP_SLIM_BILINEAR>(*member, *args).run();
            return;
        }
    }
}

namespace {

// Fills the record for a whole half row; the semi-planar caller then narrows the columns. Plane
// pointers start as null, so a plane left unset is caught by the dispatcher's checks.
FPSlimRowArgs rowArgs(int32_t width, int32_t height, uint32_t format, int32_t stepX, int32_t invStepX, int32_t ampX,
                      int32_t i, int32_t y, int32_t stepY, int32_t invStepY, int32_t ampY, int32_t orientation)
{
    FPSlimRowArgs a{};
    a.width = width;
    a.height = height;
    a.format = format;
    a.row = i;
    a.y = y;
    a.firstColumn = width >> 1;
    a.endColumn = width - 1;
    // x starts one step out, not at zero, on the centre column; xFirst and firstColumn must always
    // describe the same column.
    a.xFirst = stepX;
    a.stepX = stepX;
    a.invStepX = invStepX;
    a.ampX = ampX;
    a.stepY = stepY;
    a.invStepY = invStepY;
    a.ampY = ampY;
    a.orientation = orientation;
    return a;
}

} // namespace

// srcRow and dstRow point at row i itself, not at the top of the region. The same buffer may be
// passed for both to warp in place.
void FPProcessOneRow_YUVChunky_Slimface(const uint8_t* srcRow, uint8_t* dstRow, int32_t width, int32_t height,
                                        int32_t srcPitch, int32_t stepX, int32_t invStepX, int32_t ampX, int32_t i,
                                        int32_t y, int32_t stepY, int32_t invStepY, int32_t ampY, int32_t dstPitch,
                                        int32_t orientation, int32_t byteOrder)
{
    const uint32_t format = byteOrder ? IMG_FMT_Y1VY0U : IMG_FMT_YUYV;
    const FPSlimMember* member = FPSlimSelectMember(format, orientation, i, 0);
    if (!member || !srcRow || !dstRow)
        return;
    FPSlimRowArgs a = rowArgs(width, height, format, stepX, invStepX, ampX, i, y, stepY, invStepY, ampY, orientation);
    // The kernel addresses rows by absolute number, for the mirror row as well, so the pointer is
    // moved back to row 0. The product is formed in 64 bits to avoid overflow with large pitches.
    a.readY = srcRow - int64_t(i) * srcPitch;
    a.readYPitch = srcPitch;
    a.writeY = dstRow - int64_t(i) * dstPitch;
    a.writeYPitch = dstPitch;
    FPSlimRunMember(member, &a);
}

// The chroma pointers must already stand at the chroma row that belongs to i: row i for 4:2:2,
// otherwise i >> 1, so i = 7 expects chroma row 3.
void FPProcessOneRow_YUVPlanar_Slimface(const uint8_t* srcY, int32_t srcYPitch, const uint8_t* srcU,
                                        const uint8_t* srcV, int32_t srcCPitch, uint8_t* dstY, int32_t dstYPitch,
                                        uint8_t* dstU, uint8_t* dstV, int32_t dstCPitch, int32_t width,
                                        int32_t height, uint32_t format, int32_t stepX, int32_t invStepX,
                                        int32_t ampX, int32_t i, int32_t y, int32_t stepY, int32_t invStepY,
                                        int32_t ampY, int32_t orientation)
{
    const FPSlimMember* member = FPSlimSelectMember(format, orientation, i, 0);
    if (!member || member->layout != FP_SLIM_PLANAR || !srcY || !dstY || !srcU || !srcV || !dstU || !dstV)
        return;
    const int64_t ci = format == IMG_FMT_YUV422P ? i : (i >> 1);
    FPSlimRowArgs a = rowArgs(width, height, format, stepX, invStepX, ampX, i, y, stepY, invStepY, ampY, orientation);
    a.readY = srcY - int64_t(i) * srcYPitch;
    a.readYPitch = srcYPitch;
    a.readC[0] = srcU - ci * srcCPitch;
    a.readC[1] = srcV - ci * srcCPitch;
    a.readCPitch = srcCPitch;
    a.writeY = dstY - int64_t(i) * dstYPitch;
    a.writeYPitch = dstYPitch;
    a.writeC[0] = dstU - ci * dstCPitch;
    a.writeC[1] = dstV - ci * dstCPitch;
    a.writeCPitch = dstCPitch;
    FPSlimRunMember(member, &a);
}

// Handles columns [firstColumn, endColumn) of one row, which lets several callers share a row in
// strips. xFirst is the distance that belongs to firstColumn.
void FPProcessOneRow_YUV_LP_Slimface(const uint8_t* srcY, int32_t srcYPitch, const uint8_t* srcC,
                                     int32_t srcCPitch, uint8_t* dstY, int32_t dstYPitch, uint8_t* dstC,
                                     int32_t dstCPitch, int32_t width, int32_t height, uint32_t format,
                                     int32_t firstColumn, int32_t endColumn, int32_t xFirst, int32_t stepX,
                                     int32_t invStepX, int32_t ampX, int32_t i, int32_t y, int32_t stepY,
                                     int32_t invStepY, int32_t ampY, int32_t orientation, int32_t video)
{
    const FPSlimMember* member = FPSlimSelectMember(format, orientation, i, video);
    // The selector also accepts packed and planar formats; the layout test turns them away,
    // because this function supplies a single interleaved chroma plane.
    if (!member || member->layout != FP_SLIM_SEMI || !srcY || !dstY || !srcC || !dstC)
        return;
    const int64_t ci = format == IMG_FMT_YUV422LP ? i : (i >> 1);
    FPSlimRowArgs a = rowArgs(width, height, format, stepX, invStepX, ampX, i, y, stepY, invStepY, ampY, orientation);
    a.readY = srcY - int64_t(i) * srcYPitch;
    a.readYPitch = srcYPitch;
    a.readC[0] = srcC - ci * srcCPitch;
    a.readCPitch = srcCPitch;
    a.writeY = dstY - int64_t(i) * dstYPitch;
    a.writeYPitch = dstYPitch;
    a.writeC[0] = dstC - ci * dstCPitch;
    a.writeCPitch = dstCPitch;
    // A strip that starts left of the centre column starts at it.
    const int32_t first = std::max(firstColumn, width >> 1);
    a.firstColumn = first;
    a.endColumn = std::min(endColumn, width - 1);
    // Moves x along with the skipped columns. For firstColumn = 40, width = 100, stepX = 600 and
    // xFirst = -5400, the start becomes column 50 with x = -5400 + 10 * 600 = 600.
    a.xFirst = int32_t(xFirst + int64_t(first - firstColumn) * stepX);
    FPSlimRunMember(member, &a);
}

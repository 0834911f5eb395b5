/*
 * Works on rectangular blocks of 8-bit samples: difference, sum, scaling, tuning, thresholding,
 * resizing, summed-area tables and a box mean. Callers pass raw pointers with pitches counted in
 * samples, and no state is kept here between calls. The scaling, tuning and threshold routines
 * check their arguments and hand a small per-sample function to mapBlock, while settings that
 * change nothing go to copyBlock instead. FRSmoothBlock builds a temporary table through
 * FRIntegral_UINT32 and then takes each mean from four table entries. Routines returning long
 * report bad input as a code; the void ones return and leave the output as it was.
 */
#include "face/image/FRImgArith.h"

#include "face/image/FRImg.h"

#include <algorithm>
#include <cstring>

namespace {

// The pitch counts elements of T, not bytes. The product is formed at pointer width, because row
// number times pitch can exceed 32 bits on a large block.
template <typename T>
T* rowAt(T* base, int32_t pitch, uint32_t y)
{
    return base + static_cast<ptrdiff_t>(y) * pitch;
}

// Takes 64 bits so that callers can form their products in full and narrow only after the limits
// are applied.
int32_t clampTo(int64_t v, int32_t lo, int32_t hi) { return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v); }

// Rows of width x b bytes, each side stepping by its own pitch x b.
void copyBlock(const void* src, int32_t srcPitch, void* dst, int32_t dstPitch, uint32_t type, uint32_t width,
               uint32_t height)
{
    // Pitches and width arrive in samples, but FRJImgMemCpy wants bytes, so all three are scaled
    // by the sample size.
    const int64_t b = FRFmtBytes(type);
    // Equal pointers count as already copied, whatever the pitches. A type code with no bytes per
    // sample copies nothing, and the callers still return FR_OK.
    if (src == dst || b == 0 || width == 0)
        return;
    FRJImgMemCpy(dst, static_cast<int32_t>(dstPitch * b), src, static_cast<int32_t>(srcPitch * b),
                 static_cast<int32_t>(width * b), height);
}

// Per-sample map of a u8 or i8 block into a block of the same type.
template <typename T, typename F>
void mapBlock(const void* src, int32_t srcPitch, void* dst, int32_t dstPitch, uint32_t width, uint32_t height, F f)
{
    // The function f has to return a value already in T's range, since the cast below would
    // otherwise wrap it. Each sample is read before its place is written, so source and
    // destination may be the same block with the same pitch.
    for (uint32_t y = 0; y < height; ++y) {
        const T* s = rowAt(static_cast<const T*>(src), srcPitch, y);
        T* d = rowAt(static_cast<T*>(dst), dstPitch, y);
        for (uint32_t x = 0; x < width; ++x)
            d[x] = static_cast<T>(f(static_cast<int32_t>(s[x])));
    }
}

// Entry (y, x) of the table holds the sum of the samples in rows below y and columns below x,
// hence the extra zero row and column. The block 1 2 / 3 4 gives 0 0 0 / 0 1 3 / 0 4 10, and the
// last sample comes back as 10 - 3 - 4 + 1 = 4.
template <typename Sum, typename T>
void integral(const T* src, int32_t srcPitch, Sum* sum, int32_t* squareSum, uint32_t pitch, uint32_t width,
              uint32_t height)
{
    // Sums are formed in unsigned arithmetic and stored modulo the element's
    // range, so that a box of four corners still gives the exact sum of any
    // box whose true sum fits.
    using U = typename std::conditional<sizeof(Sum) == 2, uint16_t, uint32_t>::type;
    std::fill(sum, sum + pitch + 1, Sum(0));
    if (squareSum)
        std::fill(squareSum, squareSum + pitch + 1, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const T* s = rowAt(src, srcPitch, y);
        const Sum* above = sum + static_cast<size_t>(y) * pitch;
        Sum* row = sum + static_cast<size_t>(y + 1) * pitch;
        // The running sum of the row, then the row above added (a loop that
        // takes many entries a step).
        row[0] = 0;
        U run = 0;
        for (uint32_t x = 0; x < width; ++x) {
            run = static_cast<U>(run + static_cast<U>(s[x]));
            row[x + 1] = static_cast<Sum>(run);
        }
        for (uint32_t x = 1; x <= width; ++x)
            row[x] = static_cast<Sum>(static_cast<U>(static_cast<U>(row[x]) + static_cast<U>(above[x])));
        // The table of squares is optional; when given, it has the same pitch and layout as the
        // sums.
        if (!squareSum)
            continue;
        const int32_t* sqAbove = squareSum + static_cast<size_t>(y) * pitch;
        int32_t* sqRow = squareSum + static_cast<size_t>(y + 1) * pitch;
        sqRow[0] = 0;
        uint32_t sq = 0;
        for (uint32_t x = 0; x < width; ++x) {
            const int32_t v = s[x];
            sq += static_cast<uint32_t>(v * v);
            sqRow[x + 1] = static_cast<int32_t>(sq);
        }
        for (uint32_t x = 1; x <= width; ++x)
            sqRow[x] = static_cast<int32_t>(static_cast<uint32_t>(sqRow[x]) + static_cast<uint32_t>(sqAbove[x]));
    }
}

template <typename Sum>
void integralOfType(const void* src, int32_t srcPitch, uint32_t srcType, Sum* sum, int32_t* squareSum,
                    uint32_t pitch, uint32_t width, uint32_t height)
{
    // A table row needs width + 1 entries. Bad arguments and other sample types return without a
    // word and leave the table unwritten, so a caller has to make sure of them beforehand.
    if (!src || !sum || pitch < width + 1)
        return;
    // Only the sample bits of the code count, so a full format such as FR_FMT_Y is taken as
    // unsigned 8-bit.
    if (FRFmtSample(srcType) == FR_SAMPLE_U8)
        integral(static_cast<const uint8_t*>(src), srcPitch, sum, squareSum, pitch, width, height);
    else if (FRFmtSample(srcType) == FR_SAMPLE_I8)
        integral(static_cast<const int8_t*>(src), srcPitch, sum, squareSum, pitch, width, height);
}

// (n + d / 2) / d for the window means: a multiply by a reciprocal, exact
// while n x d stays below 2^32, else a division.
struct RoundedDivider
{
    // The multiplier is 2^32 / d rounded up past the exact quotient, and 0 marks the division
    // path. With d = 9 it is 477218589; a sum of 904 including the half gives 100, as 904 / 9
    // does. The limit of 4096 keeps full windows of 8-bit samples within the exact range: 63 x 63
    // is 3969, and 255 x 3969 x 3969 is still below 2^32.
    explicit RoundedDivider(uint32_t d) : d(d), half(d / 2), m(d < 4096 ? (uint64_t(1) << 32) / d + 1 : 0) {}
    uint32_t operator()(uint32_t n) const
    {
        const uint64_t v = uint64_t(n) + half;
        return m ? static_cast<uint32_t>((v * m) >> 32) : static_cast<uint32_t>(v / d);
    }
    uint32_t d, half;
    uint64_t m;
};

} // namespace

long FRImgSubtract(const uint8_t* a, int32_t aPitch, uint32_t aType, const uint8_t* b, int32_t bPitch,
                   uint32_t bType, int8_t* out, int32_t outPitch, uint32_t outType, uint32_t width,
                   uint32_t height)
{
    if (aType != bType || FRFmtSample(aType) != FR_SAMPLE_U8 || FRFmtSample(outType) != FR_SAMPLE_I8)
        return FR_ERR_TYPE;
    // Null pointers are accepted for an empty block, since no row is then touched.
    if (width && height && (!a || !b || !out))
        return FR_ERR_ARG;
    // The difference can span -255 to 255 but is stored in 8 bits, so large ones saturate: 200 -
    // 50 is kept as 127.
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* pa = rowAt(a, aPitch, y);
        const uint8_t* pb = rowAt(b, bPitch, y);
        int8_t* po = rowAt(out, outPitch, y);
        for (uint32_t x = 0; x < width; ++x)
            po[x] = static_cast<int8_t>(std::clamp(int32_t(pa[x]) - int32_t(pb[x]), -128, 127));
    }
    return FR_OK;
}

long FRImgAdd(const uint8_t* a, int32_t aPitch, uint32_t aType, const int8_t* d, int32_t dPitch, uint32_t dType,
              uint8_t* out, int32_t outPitch, uint32_t outType, uint32_t width, uint32_t height)
{
    if (aType != outType || FRFmtSample(aType) != FR_SAMPLE_U8 || FRFmtSample(dType) != FR_SAMPLE_I8)
        return FR_ERR_TYPE;
    if (width && height && (!a || !d || !out))
        return FR_ERR_ARG;
    // Undoes FRImgSubtract only where the difference did not saturate: 50 + 127 gives 177, not the
    // 200 it came from.
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* pa = rowAt(a, aPitch, y);
        const int8_t* pd = rowAt(d, dPitch, y);
        uint8_t* po = rowAt(out, outPitch, y);
        for (uint32_t x = 0; x < width; ++x)
            po[x] = static_cast<uint8_t>(std::clamp(int32_t(pa[x]) + int32_t(pd[x]), 0, 255));
    }
    return FR_OK;
}

long FRImgMulti(const void* src, int32_t srcPitch, uint32_t srcType, void* dst, int32_t dstPitch, uint32_t dstType,
                uint32_t width, uint32_t height, int32_t factor)
{
    if (srcType != dstType)
        return FR_ERR_TYPE;
    if (width && height && (!src || !dst))
        return FR_ERR_ARG;
    // The factor is in 1/256 steps, so 256 means one. This branch comes before the sample type is
    // looked at and therefore copies types that the mappings below refuse.
    if (factor == 256) {
        // The identity: nothing to do in place, a copy into a destination
        // of its own.
        copyBlock(src, srcPitch, dst, dstPitch, srcType, width, height);
        return FR_OK;
    }
    // Adding 128 before the shift rounds to nearest, with halves going up. A factor of 384 (1.5)
    // turns 101 into (38784 + 128) >> 8 = 152, and -101 into -151.
    const int64_t f = factor;
    // The whole code is compared here, not just its sample bits, so a full format code gets past
    // this point only with the identity factor.
    if (srcType == FR_SAMPLE_I8) {
        mapBlock<int8_t>(src, srcPitch, dst, dstPitch, width, height,
                         [f](int32_t v) { return clampTo((f * v + 128) >> 8, -128, 127); });
        return FR_OK;
    }
    if (srcType == FR_SAMPLE_U8) {
        mapBlock<uint8_t>(src, srcPitch, dst, dstPitch, width, height,
                          [f](int32_t v) { return clampTo((f * v + 128) >> 8, 0, 255); });
        return FR_OK;
    }
    return FR_ERR_TYPE;
}

long FRImgTune(const void* src, int32_t srcPitch, uint32_t srcType, void* dst, int32_t dstPitch, uint32_t dstType,
               uint32_t width, uint32_t height, int32_t offset, int32_t gain)
{
    if (width && height && (!src || !dst))
        return FR_ERR_ARG;
    if (srcType == dstType && offset == 0 && gain == 256) {
        copyBlock(src, srcPitch, dst, dstPitch, srcType, width, height);
        return FR_OK;
    }
    // The offset is added before the gain is applied, and the shift rounds down: 100 with offset
    // 10 and gain 300 gives 33000 >> 8 = 128. 64-bit operands hold the product for any pair of
    // 32-bit settings.
    const int64_t o = offset, g = gain;
    if (FRFmtSample(srcType) == FR_SAMPLE_U8 && FRFmtSample(dstType) == FR_SAMPLE_U8) {
        mapBlock<uint8_t>(src, srcPitch, dst, dstPitch, width, height,
                          [o, g](int32_t v) { return clampTo(((v + o) * g) >> 8, 0, 255); });
        return FR_OK;
    }
    if (FRFmtSample(srcType) == FR_SAMPLE_I8 && FRFmtSample(dstType) == FR_SAMPLE_I8) {
        mapBlock<int8_t>(src, srcPitch, dst, dstPitch, width, height,
                         [o, g](int32_t v) { return clampTo(((v + o) * g) >> 8, -128, 127); });
        return FR_OK;
    }
    return FR_ERR_TYPE;
}

long FRImgThresh(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, uint32_t width,
                 uint32_t height, int32_t threshold, uint32_t kind)
{
    if (width && height && (!src || !dst))
        return FR_ERR_ARG;
    // The comparison is strict, so a sample equal to the threshold falls on the low side. With
    // threshold 100, samples 100 and 101 become 255, 0 for kind 1; 0, 101 for kind 2; 100, 0 for
    // kind 3; 100, 255 for kind 4; 255, 101 for kind 5; and 0, 255 for any other kind.
    const int32_t t = threshold;
    switch (kind) {
    case 1:
        mapBlock<uint8_t>(src, srcPitch, dst, dstPitch, width, height, [t](int32_t v) { return v <= t ? 255 : 0; });
        break;
    case 2:
        mapBlock<uint8_t>(src, srcPitch, dst, dstPitch, width, height, [t](int32_t v) { return v > t ? v : 0; });
        break;
    case 3:
        mapBlock<uint8_t>(src, srcPitch, dst, dstPitch, width, height, [t](int32_t v) { return v > t ? 0 : v; });
        break;
    case 4:
        mapBlock<uint8_t>(src, srcPitch, dst, dstPitch, width, height, [t](int32_t v) { return v > t ? 255 : v; });
        break;
    case 5:
        mapBlock<uint8_t>(src, srcPitch, dst, dstPitch, width, height, [t](int32_t v) { return v > t ? v : 255; });
        break;
    default:
        mapBlock<uint8_t>(src, srcPitch, dst, dstPitch, width, height, [t](int32_t v) { return v > t ? 255 : 0; });
        break;
    }
    return FR_OK;
}

void GrayResize(const uint8_t* src, int32_t srcPitch, int32_t srcWidth, int32_t srcHeight, uint8_t* dst,
                int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, int32_t kind)
{
    if (!src || !dst || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return;
    const int64_t sw = srcWidth, sh = srcHeight, dw = dstWidth, dh = dstHeight;
    // Takes the row first, then the column; the resize branches below depend on that order.
    auto s = [&](int64_t y, int64_t x) -> int64_t { return src[y * srcPitch + x]; };
    auto out = [&](int64_t y) { return dst + y * dstPitch; };
    // Equal sizes are copied whatever the kind, even one that no branch below handles.
    if (sw == dw && sh == dh) {
        FRJImgMemCpy(dst, dstPitch, src, srcPitch, srcWidth, static_cast<uint32_t>(srcHeight));
        return;
    }
    if (kind == FR_RESIZE_NEAREST) {
        // Columns in 1/256 steps, rounded; the last columns of a large
        // enlargement stay on the last source column.
        const int64_t t = (sw * 256 + dw / 2) / dw;
        // Rows round down while columns round to nearest. From 4 to 8, row 1 reads source row 0,
        // but column 1 reads (128 + 128) >> 8 = 1; column 7 would reach 4 and is held at 3.
        for (int64_t i = 0; i < dh; ++i) {
            const uint8_t* row = src + (i * sh / dh) * srcPitch;
            uint8_t* o = out(i);
            for (int64_t j = 0; j < dw; ++j)
                o[j] = row[std::min((j * t + 128) >> 8, sw - 1)];
        }
        return;
    }
    // Growth in one direction is enough, so a resize that widens and flattens also takes the
    // enlarging branch.
    const bool enlarge = sw < dw || sh < dh;
    if (kind == FR_RESIZE_BILINEAR && enlarge) {
        for (int64_t i = 0; i < dh; ++i) {
            const int64_t b = i * sh / dh;
            // Y and X are source positions in 1/256 steps, and b and x are their whole parts. The
            // two weights on each axis therefore add up to 256, and the final shift by 16 removes
            // both scales.
            const int64_t Y = i * sh * 256 / dh;
            const int64_t nb = b + 1 < sh ? b + 1 : sh - 1;
            uint8_t* o = out(i);
            for (int64_t j = 0; j < dw; ++j) {
                const int64_t x = j * sw / dw;
                const int64_t X = j * sw * 256 / dw;
                const int64_t nx = std::min(x + 1, sw - 1);
                // On the last source row or column there is no neighbour, and the sample is copied
                // without blending on either axis. Widening 10, 20 to four columns gives 10, 15,
                // 20, 20 on the rows that blend.
                if (b < sh - 1 && nx > x) {
                    const int64_t top = s(b, x) * (nx * 256 - X) + s(b, nx) * (X - x * 256);
                    const int64_t bottom = s(b + 1, x) * (nx * 256 - X) + s(b + 1, nx) * (X - x * 256);
                    o[j] = static_cast<uint8_t>((top * (nb * 256 - Y) + bottom * (Y - b * 256)) >> 16);
                } else {
                    o[j] = static_cast<uint8_t>(s(b, x));
                }
            }
        }
        return;
    }
    // The remaining methods only shrink; for an enlargement they leave the destination unwritten.
    if (enlarge)
        return;
    if (kind == FR_RESIZE_BILINEAR) {
        for (int64_t i = 0; i < dh; ++i) {
            // With no growth on either axis, the last position is at most (sh - 1) x 256. A
            // non-zero fraction thus always has a next row or column to read, and at the last one
            // the fraction is 0, which is why the zero-weight test must stay.
            const int64_t Y = i * sh * 256 / dh;
            const int64_t y = Y >> 8, fy = Y & 255;
            uint8_t* o = out(i);
            for (int64_t j = 0; j < dw; ++j) {
                const int64_t X = j * sw * 256 / dw;
                const int64_t x = X >> 8, fx = X & 255;
                // A neighbour of weight 0 is not read.
                auto rowValue = [&](int64_t r) {
                    return s(r, x) * (256 - fx) + (fx ? s(r, x + 1) * fx : 0);
                };
                const int64_t v = rowValue(y) * (256 - fy) + (fy ? rowValue(y + 1) * fy : 0);
                o[j] = static_cast<uint8_t>(v >> 16);
            }
        }
        return;
    }
    if (kind == FR_RESIZE_MAX_CENTRE) {
        for (int64_t i = 0; i < dh; ++i) {
            // Since the image does not grow, each cell covers at least one source row and column,
            // and the centre read below stays inside it.
            const int64_t b = i * sh / dh, e = std::min((i + 1) * sh / dh, sh);
            uint8_t* o = out(i);
            for (int64_t j = 0; j < dw; ++j) {
                const int64_t c = j * sw / dw, f = std::min((j + 1) * sw / dw, sw);
                int64_t m = 0;
                for (int64_t y = b; y < e; ++y)
                    for (int64_t x = c; x < f; ++x)
                        m = std::max(m, s(y, x));
                // The result is the mean of the cell's maximum and its centre, rounded down:
                // maximum 200 and centre 101 give 150. In a 2 x 2 cell the centre is the lower
                // right sample.
                o[j] = static_cast<uint8_t>((m + s((b + e) / 2, (c + f) / 2)) * 4 / 8);
            }
        }
    }
}

void FRIntegral(const void* src, int32_t srcPitch, uint32_t srcType, int16_t* sum, int32_t* squareSum,
                uint32_t pitch, uint32_t width, uint32_t height)
{
    // Entries wrap at 16 bits, so a box sum must be cut back to 16 bits after the subtraction.
    // Totals of 40000 and 30000 are stored as -25536 and 30000; their difference, -55536, becomes
    // 10000 again.
    integralOfType(src, srcPitch, srcType, sum, squareSum, pitch, width, height);
}

void FRIntegral_UINT32(const void* src, int32_t srcPitch, uint32_t srcType, int32_t* sum, int32_t* squareSum,
                       uint32_t pitch, uint32_t width, uint32_t height)
{
    integralOfType(src, srcPitch, srcType, sum, squareSum, pitch, width, height);
}

long FRSmoothBlock(void* memContext, const uint8_t* src, int32_t srcPitch, uint32_t srcType, uint8_t* dst,
                   int32_t dstPitch, uint32_t dstType, uint32_t width, uint32_t height, uint32_t size)
{
    const uint32_t e = size;
    // A window of size 0, or one that reaches the full width or height, counts as nothing to do.
    // FR_OK then does not mean that the destination was written.
    if (e == 0 || e >= width || e >= height)
        return FR_OK;
    // The rule forms unsigned means of unsigned samples.
    if (FRFmtSample(dstType) != FR_SAMPLE_U8 || FRFmtSample(srcType) != FR_SAMPLE_U8)
        return FR_ERR_TYPE;
    if (!src || !dst)
        return FR_ERR_ARG;
    const uint64_t ip = uint64_t(width) + 1;
    const uint64_t bytes = ip * (uint64_t(height) + 1) * sizeof(uint32_t);
    if (ip > UINT32_MAX || bytes > FR_IMG_MAX_BYTES)
        return FR_ERR_MEMORY;
    auto* integralImage = static_cast<int32_t*>(FRJMemAlloc(memContext, bytes));
    if (!integralImage)
        return FR_ERR_MEMORY;
    // The source is read in full here and not again afterwards, so the destination may overlay it.
    FRIntegral_UINT32(src, srcPitch, srcType, integralImage, nullptr, static_cast<uint32_t>(ip), width, height);
    // Read as unsigned so that the corner subtractions may wrap on the way and still end at the
    // right sum.
    const auto* I = reinterpret_cast<const uint32_t*>(integralImage);
    auto boxSum = [&](int64_t r0, int64_t r1, int64_t c0, int64_t c1) {
        // Rows r0 to r1 - 1, columns c0 to c1 - 1.
        const uint32_t* top = I + r0 * ip;
        const uint32_t* bottom = I + r1 * ip;
        return bottom[c1] - bottom[c0] - top[c1] + top[c0];
    };
    const int64_t w = width, h = height, n = e / 2;
    const int64_t area = int64_t(e) * e;
    // For a power of two the interior mean is a plain shift that rounds down, unlike every other
    // mean here: with size 2, a sum of 7 gives 1, while rounding would give 2.
    int shift = -1;
    if ((e & (e - 1)) == 0)
        for (shift = 0; (int64_t(1) << shift) < area; ++shift) {
        }
    const RoundedDivider interiorMean(static_cast<uint32_t>(area));
    // The window of column X starts at X - n; an even size reaches one further back than forward.
    // The last column with a whole window, x1, is left to the clipped path, where its area comes
    // out as the full one.
    const int64_t x0 = n, x1 = n + (w - e);   // interior columns [x0, x1)
    const int64_t y0 = n, y1 = n + (h - e);
    for (int64_t Y = 0; Y < h; ++Y) {
        uint8_t* o = dst + Y * dstPitch;
        const int64_t r0 = std::max<int64_t>(Y - n, 0), r1 = std::min<int64_t>(Y - n + e, h);
        const bool interiorRow = Y >= y0 && Y < y1;
        for (int64_t X = 0; X < w; ++X) {
            if (interiorRow && X == x0) {
                // The interior: whole windows, four reads each.
                const uint32_t* top = I + (Y - n) * ip;
                const uint32_t* bottom = I + (Y - n + e) * ip;
                // This loop advances the outer X, and the code after it then handles column x1 in
                // the same pass, so no column is skipped.
                for (; X < x1; ++X) {
                    const int64_t c = X - n;
                    const uint32_t S = bottom[c + e] - bottom[c] - top[c + e] + top[c];
                    o[X] = static_cast<uint8_t>(shift >= 0 ? S >> shift : interiorMean(S));
                }
                if (X >= w)
                    break;
            }
            // At the borders the window is cut to the block and divided by the samples it really
            // covers. With size 3 the top left pixel is the mean of 4 samples, not 9.
            const int64_t c0 = std::max<int64_t>(X - n, 0), c1 = std::min<int64_t>(X - n + e, w);
            const uint32_t A = static_cast<uint32_t>((r1 - r0) * (c1 - c0));
            const uint32_t S = boxSum(r0, r1, c0, c1);
            o[X] = static_cast<uint8_t>((S + A / 2) / A);
        }
    }
    // This is the only release of the table, so any return added after the allocation has to free
    // it as well.
    FRJMemFree(memContext, integralImage);
    return FR_OK;
}

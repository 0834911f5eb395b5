/*
 * Scales camera frames to the detector's grey working image, marks skin-coloured places in a
 * half-size mask, and cuts or resizes patches from the result. ZoomAndToGray_YUV422 drives it from
 * the detector state: a non-zero mode converts the input and fills grey and mask, and mode 0 then
 * shrinks that grey image by way of its integral sums. The conversions share precomputed sample
 * positions (Tap) and one Q16 bilinear formula, while the rectangle and nearest-neighbour zooms
 * work in Q10. The optional second image borrows the memory of the working sums, so these must be
 * built after the conversion.
 */
#include "face/detect/AFDInput.h"

#include "face/detect/AFDIntegral.h"
#include "face/detect/FDThreadPool.h"
#include "face/image/FRImg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// The weights add up to 2034, just under the 2048 that the blur divides by, so no weighted sum can
// leave the byte range. The price is a slight darkening: a flat 255 becomes 253 after one pass and
// 251 after both.
const int32_t afGaussian[27] = {5,   9,   14,  22,  32,  45,  61,  80,  99, 119, 137, 151, 161, 164,
                                161, 151, 137, 119, 99,  80,  61,  45,  32, 22,  14,  9,   5};
// These add up to 2039, again below 2048.
const int32_t afGaussian2[21] = {22,  33,  47,  63,  82,  102, 123, 141, 156, 166, 169,
                                 166, 156, 141, 123, 102, 82,  63,  47,  33,  22};

namespace {

// Sample pair and weight of one coordinate of the Q16 sampler over n samples.
struct Tap
{
    int32_t index;
    int32_t weight;
};

// Keeps index and index + 1 inside the n samples, so callers can read the pair without further
// checks. This needs n >= 2; with fewer samples the index itself would turn negative.
Tap tapAt(int64_t t, int32_t n)
{
    if (t < 0)
        return {0, 0};
    // Past the last pair the full weight of 65536 selects sample n - 1 alone.
    if ((t >> 16) > n - 2)
        return {n - 2, 65536};
    return {int32_t(t >> 16), int32_t(t & 0xFFFF)};
}

std::vector<Tap> taps(int32_t count, int32_t step, int32_t n)
{
    std::vector<Tap> out(size_t(std::max(count, 0)));
    // Lines up pixel centres instead of corners. A step of 65536 starts at 0 and copies samples
    // one to one; a step of 131072 starts at 32768, halfway between samples 0 and 1, and so
    // averages each pair.
    const int64_t t0 = step / 2 - 32768;
    for (int32_t k = 0; k < count; ++k)
        out[size_t(k)] = tapAt(t0 + int64_t(k) * step, n);
    return out;
}

// Each of the three blends drops its fraction: 10 and 21 at weight 32768 give 15, not 15.5. Byte
// samples shifted by 16 stay well inside int32_t, and a weight of 65536 returns the second sample
// exactly.
inline int32_t bilinear(int32_t A, int32_t B, int32_t C, int32_t D, int32_t wx, int32_t wy)
{
    const int32_t top = ((A << 16) + wx * (B - A)) >> 16;
    const int32_t bottom = ((C << 16) + wx * (D - C)) >> 16;
    return ((top << 16) + (bottom - top) * wy) >> 16;
}

// One plane resampled into a grey image (every sample `stride` bytes apart).
void resamplePlane(uint8_t* dst, int32_t dstStep, int32_t w, int32_t h, const uint8_t* src, int64_t pitch,
                   int32_t stride, int32_t sw, int32_t sh, int32_t step)
{
    // The positions are worked out once per column and once per row, as they do not depend on each
    // other. The same step serves both axes, so the aspect ratio is kept.
    const std::vector<Tap> cols = taps(w, step, sw), rows = taps(h, step, sh);
    for (int32_t i = 0; i < h; ++i) {
        const uint8_t* r0 = src + rows[size_t(i)].index * pitch;
        // The row below exists even at the bottom edge, because tapAt stops at sh - 2.
        const uint8_t* r1 = r0 + pitch;
        uint8_t* out = dst + int64_t(i) * dstStep;
        for (int32_t j = 0; j < w; ++j) {
            const Tap c = cols[size_t(j)];
            const int64_t x = int64_t(c.index) * stride;
            out[j] = uint8_t(bilinear(r0[x], r0[x + stride], r1[x], r1[x + stride], c.weight, rows[size_t(i)].weight));
        }
    }
}

} // namespace

namespace {

// Rows [rowBegin, rowEnd) of YUV422ToYUV420_Bistretch: each writes its own
// grey row and, when even, its own mask row.
void yuyvRows(uint8_t* grey, int32_t greyStep, int32_t width, const uint8_t* yuyv, int32_t pitch, const Tap* cols,
              const Tap* rows, FDImage* mask, int32_t rowBegin, int32_t rowEnd)
{
    for (int32_t i = rowBegin; i < rowEnd; ++i) {
        const Tap r = rows[i];
        const uint8_t* r0 = yuyv + int64_t(r.index) * pitch;
        const uint8_t* r1 = r0 + pitch;
        uint8_t* out = grey + int64_t(i) * greyStep;
        // Grey rows 2k and 2k + 1 share mask row k, but only the even one writes it. Bands may
        // therefore be cut at any row without two of them writing the same mask row.
        uint8_t* m = mask && mask->data && (i & 1) == 0 && (i >> 1) < mask->height
                         ? mask->data + int64_t(i >> 1) * mask->widthStep
                         : nullptr;
        for (int32_t j = 0; j < width; ++j) {
            const Tap c = cols[j];
            // Luma sits on every second byte of YUYV, hence the factor 2 here and the neighbour at
            // x + 2.
            const int64_t x = int64_t(c.index) * 2;
            out[j] = uint8_t(bilinear(r0[x], r0[x + 2], r1[x], r1[x + 2], c.weight, r.weight));
            // An even width tests columns 0, 2, 4 and an odd one columns 1, 3, 5; both land in
            // mask columns 0, 1, 2.
            if (m && (j & 1) == (width & 1) && (j >> 1) < mask->width) {
                // The chroma of the group that holds the upper-left sample.
                const uint8_t* group = r0 + int64_t(c.index >> 1) * 4;
                // Entries are only ever cleared here, so the caller must fill the mask with a
                // non-zero value first. A group is four bytes for two pixels: sample 5 lies in
                // group 2, with its chroma at bytes 9 and 11.
                if (!FDIsSkin(group[1], group[3]))
                    m[j >> 1] = 0;
            }
        }
    }
}

// The least pixels a band of the input conversion is given on the pool.
constexpr int32_t kInputBand = 16384;

} // namespace

void YUV422ToYUV420_Bistretch(uint8_t* grey, int32_t greyStep, int32_t width, int32_t height, const uint8_t* yuyv,
                              int32_t pitch, int32_t inWidth, int32_t inHeight, FDImage* mask, int32_t step)
{
    // A null pool makes the pooled version run in a single band on the calling thread.
    YUV422ToYUV420_Bistretch_Pool(nullptr, grey, greyStep, width, height, yuyv, pitch, inWidth, inHeight, mask, step);
}

void YUV422ToYUV420_Bistretch_Pool(FDThreadPool* pool, uint8_t* grey, int32_t greyStep, int32_t width,
                                   int32_t height, const uint8_t* yuyv, int32_t pitch, int32_t inWidth,
                                   int32_t inHeight, FDImage* mask, int32_t step)
{
    if (!grey || !yuyv || width <= 0 || height <= 0 || inWidth < 2 || inHeight < 2)
        return;
    const std::vector<Tap> cols = taps(width, step, inWidth), rows = taps(height, step, inHeight);
    // With four workers a 320 x 240 image could have 8 bands, but 76800 / 16384 allows only 4.
    // Images under 16384 pixels stay in one band.
    const int32_t bands =
        pool ? std::max(1, std::min({2 * std::max(1, pool->workerCount), height,
                                     int32_t(int64_t(width) * height / kInputBand)}))
             : 1;
    if (bands == 1) {
        yuyvRows(grey, greyStep, width, yuyv, pitch, cols.data(), rows.data(), mask, 0, height);
        return;
    }
    // The job is a lambda without captures that receives a single pointer, so everything a band
    // needs travels in this record.
    struct Band
    {
        uint8_t* grey;
        int32_t greyStep, width;
        const uint8_t* yuyv;
        int32_t pitch;
        const Tap* cols;
        const Tap* rows;
        FDImage* mask;
        int32_t rowBegin, rowEnd;
    };
    std::vector<Band> work;
    // Each band ends at the row where the next begins, since both come from the same formula; no
    // row is lost or done twice when height does not divide evenly.
    for (int32_t b = 0; b < bands; ++b)
        work.push_back(Band{grey, greyStep, width, yuyv, pitch, cols.data(), rows.data(), mask,
                            int32_t(int64_t(height) * b / bands), int32_t(int64_t(height) * (b + 1) / bands)});
    std::vector<void*> pointers;
    // Addresses are taken only after the vector is full, because a later push_back could move the
    // bands.
    for (Band& b : work)
        pointers.push_back(&b);
    // The bands, pointers and tap tables are locals of this function, so the call has to last
    // until the final band is finished.
    FD_Parallel_Work(
        pool,
        [](void* arg) {
            const auto* b = static_cast<const Band*>(arg);
            yuyvRows(b->grey, b->greyStep, b->width, b->yuyv, b->pitch, b->cols, b->rows, b->mask, b->rowBegin,
                     b->rowEnd);
        },
        pointers.data(), int32_t(pointers.size()));
}

// Blurs the rows into a temporary plane, then the columns of that plane into dst. As src is fully
// read before dst is first written, both may be the same buffer. Returns -2 for bad arguments and
// -201 when memory runs out. The weights must be non-negative and add up to at most 2048, or the
// results wrap in a byte.
int afSeparableGaussBlur(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t step, int32_t n,
                         const int32_t* k)
{
    if (!src || !dst || !k || width <= 0 || height <= 0 || step < width || n <= 0)
        return -2;
    auto* tmp = static_cast<uint8_t*>(std::malloc(size_t(height) * size_t(step)));
    if (!tmp)
        return -201;
    const int32_t half = n / 2;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = src + int64_t(y) * step;
        uint8_t* o = tmp + int64_t(y) * step;
        for (int32_t x = 0; x < width; ++x) {
            int32_t acc = 0;
            for (int32_t t = 0; t < n; ++t)
                acc += k[t] * s[std::clamp(x - half + t, 0, width - 1)];
            o[x] = uint8_t(acc >> 11);
        }
    }
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* o = dst + int64_t(y) * step;
        for (int32_t x = 0; x < width; ++x) {
            int32_t acc = 0;
            for (int32_t t = 0; t < n; ++t)
                acc += k[t] * tmp[int64_t(std::clamp(y - half + t, 0, height - 1)) * step + x];
            o[x] = uint8_t(acc >> 11);
        }
    }
    std::free(tmp);
    return 0;
}

// Tone-maps each pixel by its own value and the blurred brightness around it, adds a little local
// contrast, and stretches the result so that its brightest pixel reaches 255. The scratch buffer
// must hold three planes of height * step bytes and must not overlap grey, which is read again
// after the first plane has been written.
int DynamicRC(const uint8_t* grey, uint8_t* scratch, uint8_t* dst, int32_t width, int32_t height, int32_t step,
              int32_t, const uint8_t* tone)
{
    if (!grey || !scratch || !dst || !tone || width <= 0 || height <= 0 || step < width)
        return -2;
    const size_t plane = size_t(height) * size_t(step);
    uint8_t* b1 = scratch;
    uint8_t* t = scratch + plane;
    uint8_t* b2 = scratch + 2 * plane;
    if (int rc = afSeparableGaussBlur(grey, b1, width, height, step, 27, afGaussian))
        return rc;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(step) + size_t(x);
            // The table has one row of 256 entries per blurred level: surroundings of 100 and a
            // pixel of 50 read entry 25650.
            t[i] = tone[size_t(b1[i]) * 256 + grey[i]];
        }
    if (int rc = afSeparableGaussBlur(t, b2, width, height, step, 21, afGaussian2))
        return rc;
    auto* o = static_cast<float*>(std::malloc(plane * sizeof(float)));
    if (!o)
        return -201;
    float M = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(step) + size_t(x);
            const float d = (float(t[i]) - float(b2[i])) / 255.0f;
            // The distance from the local mean is at most 1 after the division, so this adds no
            // more than one grey level, whichever side of the mean the pixel lies on.
            o[i] = d != 0 ? float(t[i]) + std::pow(std::fabs(d), 0.75f) : float(t[i]);
            M = std::max(M, o[i]);
        }
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(step) + size_t(x);
            // An all-black tone image has no maximum to scale by: it stays black.
            const int v = M > 0 ? int(o[i] / M * 255.0f) : 0;
            // With a maximum of 240, a value of 200 becomes 212.
            dst[i] = uint8_t(std::clamp(v, 0, 255));
        }
    std::free(o);
    return 0;
}

// Fills a c x d patch with the source area centred on (e, f), where z is the number of source
// pixels per patch pixel. Patch pixels whose source square leaves the image become 0. Sizes of 3
// or less are refused, since up to three rows or columns may be cut at an edge.
void afResize_area_rect(int32_t* table, const FDImage* src, FDImage* patch, const FDImage* integral, int32_t sw,
                        int32_t sh, float z, int32_t c, int32_t d, int32_t e, int32_t f)
{
    if (!table || !src || !patch || !patch->data || c <= 3 || d <= 3 || sw <= 0 || sh <= 0 || !(z > 0))
        return;
    c = std::min(c, patch->width);
    d = std::min(d, patch->height);
    const int64_t g = int64_t(z * 65536.0f + 0.5f);
    // Half the source width that the patch covers: 24 pixels at z = 2 give h = 24, so a centre at
    // e = 10 hangs over the left edge and col0 becomes 2.
    const int64_t h = (c * g + 32768) >> 17;
    const int64_t o = f - ((g * (d / 2) + 32768) >> 16);
    const int64_t hi = (g * (c / 2) + 32768) >> 16;
    const int64_t x0 = e - hi;
    const int32_t col0 = e < h ? 2 : 0, row0 = f < h ? 2 : 0;
    // Where the patch hangs over the right or bottom edge, its last three columns or rows are not
    // written and keep their former contents.
    const int32_t colEnd = e + h >= sw ? c - 3 : c, rowEnd = f + h >= sh ? d - 3 : d;
    auto out = [&](int32_t j, int32_t i) -> uint8_t& { return patch->data[int64_t(i) * patch->widthStep + j]; };
    for (int32_t i = 0; i < row0; ++i)
        for (int32_t j = 0; j < colEnd; ++j)
            out(j, i) = 0;
    for (int32_t i = row0; i < rowEnd; ++i)
        for (int32_t j = 0; j < col0; ++j)
            out(j, i) = 0;
    // Scales up to 1 take this branch too and are copied pixel for pixel from src, without need of
    // an integral.
    if (z - 1.0f < 0.00001f) {
        if (!src->data)
            return;
        for (int32_t i = row0; i < rowEnd; ++i)
            for (int32_t j = col0; j < colEnd; ++j) {
                const int64_t sx = x0 + j, sy = o + i;
                out(j, i) = sx >= 0 && sx < sw && sy >= 0 && sy < sh ? src->data[sy * src->widthStep + sx] : 0;
            }
        return;
    }
    if (!integral || !integral->data)
        return;
    const int32_t m = std::max(c, d);
    int32_t* X = table;
    // One pair of tables serves both axes, so it is sized by the longer side. X and F are each
    // read up to entry m, so table needs room for at least 2 * (m + 1) integers, 50 for a 24 x 24
    // patch.
    int32_t* F = table + m + 1;
    const int32_t A = fd_detail::areaTables(z, m, X, F);
    const int64_t pitch = integral->widthStep / 4;
    const int64_t iw = std::min<int64_t>(integral->width, pitch), ih = integral->height;
    for (int32_t i = row0; i < rowEnd; ++i)
        for (int32_t j = col0; j < colEnd; ++j) {
            // The square must lie in the source; its reads (one entry past
            // its far edges) in the integral.
            const int64_t left = x0 + X[j], right = x0 + X[j + 1] + (F[j + 1] ? 1 : 0);
            const int64_t top = o + X[i], bottom = o + X[i + 1] + (F[i + 1] ? 1 : 0);
            if (left < 0 || top < 0 || right > sw || bottom > sh || x0 + X[j + 1] + 1 >= iw || o + X[i + 1] + 1 >= ih) {
                out(j, i) = 0;
                continue;
            }
            // Moved to the patch's source corner, as the offsets in X count from there.
            const int32_t* I = reinterpret_cast<const int32_t*>(integral->data) + o * pitch + x0;
            out(j, i) = fd_detail::areaPixel(I, pitch, X, F, j, i, A);
        }
}

namespace {

// Can judge only pointer, pitch and row count; that the buffer really holds that many rows is up
// to the caller. A negative pitch is refused.
bool planeFits(const uint8_t* plane, int64_t pitch, int64_t rowBytes, int64_t rows)
{
    return plane && pitch >= rowBytes && rows >= 1;
}

} // namespace

// Returns 0 on success and 1 when a buffer is absent or too small or the format is unknown. Mode 0
// relies on grey and workingSum already describing the same picture, so it has to follow a
// converting call and the building of the sums.
int ZoomAndToGray_YUV422(AFDDetectorState* st, AFDFaceResult*, int mode)
{
    if (!st || !st->grey || !st->grey->data)
        return 1;
    const int32_t W = st->workWidth, H = st->workHeight;
    if (W <= 0 || H <= 0 || W > st->grey->width || H > st->grey->height)
        return 1;
    if (mode == 0) {
        FDImage* dst = st->granule[0];
        if (!dst || !st->workingSum || st->scaledWidth > (dst ? dst->width : 0) || st->scaledHeight > dst->height ||
            !st->patchSum)
            return 1;
        // The pixels of patchSum serve only as table space here, so its contents are lost.
        afResize_area(reinterpret_cast<int32_t*>(st->patchSum->data), st->grey, dst, st->workingSum, W, H,
                      st->scaledWidth, st->scaledHeight);
        return 0;
    }
    FDImage* mask = st->candidateMask;
    const auto* in = reinterpret_cast<const FRImg*>(st->input.data);
    if (!in || !mask || !mask->data || mask->width < (W + 1) / 2 || mask->height < (H + 1) / 2)
        return 1;
    const int32_t iw = in->width, ih = in->height;
    const uint32_t format = in->format;
    const int32_t* pitch = in->planar.pitch;
    uint8_t* const* plane = in->planar.plane;
    // Check the planes before anything is written.
    switch (format) {
    case FD_INPUT_YUYV:
        if (iw < 2 || ih < 2 || !planeFits(plane[0], pitch[0], 2 * int64_t(iw), ih))
            return 1;
        break;
    case FD_INPUT_I420:
    case FD_INPUT_YUV422P:
        // At least 4 x 4 luma pixels leave 2 x 2 chroma samples, the least that tapAt can pair.
        if (iw < 4 || ih < 4 || !planeFits(plane[0], pitch[0], iw, ih) || !planeFits(plane[1], pitch[1], iw / 2, ih) ||
            !planeFits(plane[2], pitch[2], iw / 2, ih))
            return 1;
        break;
    case FD_INPUT_GREY:
        if (iw < 2 || ih < 2 || !planeFits(plane[0], pitch[0], iw, ih))
            return 1;
        break;
    default:
        return 1;
    }
    // Every place starts as a candidate and the colour tests only clear some. Grey input has no
    // colour to test, so its mask stays all ones.
    std::memset(mask->data, 1, size_t(mask->widthStep) * size_t(mask->height));
    // Source pixels per working pixel in Q16: a scale of 2.5 becomes 163840.
    const int32_t a = int32_t(st->currentScaleF * 65536.0f + 0.5f);
    uint8_t* grey = st->grey->data;
    const int32_t gs = st->grey->widthStep;
    bool second = false;
    switch (format) {
    case FD_INPUT_YUYV:
        YUV422ToYUV420_Bistretch_Pool(st->pool, grey, gs, W, H, plane[0], pitch[0], iw, ih, mask, a);
        break;
    case FD_INPUT_I420:
    case FD_INPUT_YUV422P: {
        resamplePlane(grey, gs, W, H, plane[0], pitch[0], 1, iw, ih, a);
        // Chroma at the same start and step over the half-size planes; the
        // full-height planes of 4:2:2 are read on every second row.
        const int64_t rowStep = format == FD_INPUT_YUV422P ? 2 * int64_t(pitch[1]) : pitch[1];
        const int64_t rowStepV = format == FD_INPUT_YUV422P ? 2 * int64_t(pitch[2]) : pitch[2];
        const int32_t cw = iw / 2, ch = ih / 2;
        const int32_t mw = (W + 1) / 2, mh = (H + 1) / 2;
        // Half the output samples over half the source samples need the same step as the luma, so
        // a is used unchanged.
        const std::vector<Tap> cols = taps(mw, a, cw), rows = taps(mh, a, ch);
        for (int32_t i = 0; i < mh; ++i) {
            const Tap r = rows[size_t(i)];
            const uint8_t* u0 = plane[1] + r.index * rowStep;
            const uint8_t* v0 = plane[2] + r.index * rowStepV;
            uint8_t* m = mask->data + int64_t(i) * mask->widthStep;
            for (int32_t j = 0; j < mw; ++j) {
                const Tap c = cols[size_t(j)];
                const int32_t u = bilinear(u0[c.index], u0[c.index + 1], u0[c.index + rowStep],
                                           u0[c.index + rowStep + 1], c.weight, r.weight);
                const int32_t v = bilinear(v0[c.index], v0[c.index + 1], v0[c.index + rowStepV],
                                           v0[c.index + rowStepV + 1], c.weight, r.weight);
                if (!FDIsSkin(u, v))
                    m[j] = 0;
            }
        }
        // The working sums lend their memory as the three scratch planes, hence the size test;
        // whatever they held is overwritten. The steps must match because DynamicRC takes just one
        // for all its planes.
        if (format == FD_INPUT_I420 && st->secondImage == 1 && st->secondGrey && st->secondGrey->data &&
            st->workingSum && st->workingSum->data &&
            int64_t(st->workingSum->widthStep) * st->workingSum->height >= 3 * int64_t(gs) * H &&
            st->secondGrey->widthStep == gs)
            second = DynamicRC(grey, st->workingSum->data, st->secondGrey->data, W, H, gs, 0, afSigmoid) == 0;
        break;
    }
    case FD_INPUT_GREY:
        resamplePlane(grey, gs, W, H, plane[0], pitch[0], 1, iw, ih, a);
        break;
    }
    // Clears the request whenever no second image was made, so the flag never points to a stale
    // one. This does not fail the call, as the grey image is usable alone.
    if (!second)
        st->secondImage = 0;
    return 0;
}

void B8G8R8ToYUV420_Bistretch(uint8_t* y, int32_t yStep, int32_t width, int32_t height, const uint8_t* bgr,
                              int32_t pitch, int32_t inWidth, int32_t inHeight, uint8_t* u, uint8_t* v, int32_t step)
{
    if (!y || !bgr || !u || !v || width <= 0 || height <= 0 || inWidth < 2 || inHeight < 2)
        return;
    const std::vector<Tap> cols = taps(width, step, inWidth), rows = taps(height, step, inHeight);
    uint8_t* pu = u;
    uint8_t* pv = v;
    for (int32_t i = 0; i < height; ++i) {
        const Tap r = rows[size_t(i)];
        const uint8_t* r0 = bgr + int64_t(r.index) * pitch;
        const uint8_t* r1 = r0 + pitch;
        uint8_t* out = y + int64_t(i) * yStep;
        for (int32_t j = 0; j < width; ++j) {
            const Tap c = cols[size_t(j)];
            const int64_t x = int64_t(c.index) * 3;
            int32_t ch[3];
            for (int k = 0; k < 3; ++k)
                ch[k] = bilinear(r0[x + k], r0[x + 3 + k], r1[x + k], r1[x + 3 + k], c.weight, r.weight);
            // The weights add up to 1024, so equal channels keep their value.
            const int32_t Y = (117 * ch[0] + 601 * ch[1] + 306 * ch[2]) >> 10;
            out[j] = uint8_t(Y);
            // Chroma is taken from even rows only. Adding 131072 moves the zero point to 128: pure
            // blue gives Y = 29, U = 255 and V = 107.
            if ((i & 1) == 0 && (j & 1) == (width & 1)) {
                *pu++ = uint8_t(((ch[0] - Y) * 578 + 131072) >> 10);
                *pv++ = uint8_t(((ch[2] - Y) * 730 + 131072) >> 10);
            }
        }
        if ((i & 1) == 0) {
            // Brings both pointers to the next chroma row, yStep / 2 further on for an even yStep:
            // width 5 and yStep 8 write 2 samples and skip 2.
            pu += (yStep - width + 1) / 2;
            pv += (yStep - width + 1) / 2;
        }
    }
}

void bistretchResize_fixZoomLevel(uint8_t* dst, int32_t dstStep, int32_t width, int32_t height, const uint8_t* src,
                                  int32_t pitch, int32_t inWidth, int32_t inHeight, int32_t step)
{
    if (!dst || !src || width <= 0 || height <= 0 || inWidth < 2 || inHeight < 2)
        return;
    resamplePlane(dst, dstStep, width, height, src, pitch, 1, inWidth, inHeight, step);
}

// Bilinear counterpart of the area patch, also centred on (e, f), but in Q10. Pixels it skips at
// the image edges are not zeroed, so dst keeps what it held there.
void ZoomYUV420Y_bilinear_rect(uint8_t* dst, int32_t dstStep, const uint8_t* src, int32_t pitch, int32_t W, int32_t H,
                               float z, int32_t c, int32_t d, int32_t e, int32_t f)
{
    if (!dst || !src || !(z > 0) || c <= 0 || d <= 0 || W < 2 || H < 2)
        return;
    const int64_t m = int64_t(z * 1024.0f), T = int64_t(1024.0f / z);
    const int64_t o = (c * m + 512) >> 11;
    // Turns the overhang from source into patch pixels and rounds up to a multiple of 4. With z =
    // 2, c = 24 and e = 20, o is 24, the overhang of 5 becomes 3 columns, and writing starts at
    // column 4.
    const int64_t colStart = e < o ? (((((o - e + 1) * T + 512) >> 10) + 3) & ~int64_t(3)) : 0;
    const int64_t colEnd = e + o >= W ? c - (((e + o - W + 1) * T + 512) >> 10) : c;
    const int64_t rowStart = f < o ? ((o - f + 1) * T + 512) >> 10 : 0;
    const int64_t rowEnd = f + o >= H ? d - (((f + o - H + 1) * T + 512) >> 10) : d;
    const int64_t left = e - ((m * (c / 2) + 512) >> 10), top = f - ((m * (d / 2) + 512) >> 10);
    for (int64_t i = std::max<int64_t>(rowStart, 0); i < std::min<int64_t>(rowEnd, d); ++i) {
        // The term m / 2 - 512 aligns pixel centres and vanishes at z = 1.
        const int64_t ty = top * 1024 + m * i + m / 2 - 512;
        const int64_t sy = ty >> 10, fy = ty & 1023;
        if (sy < 0 || sy + 1 >= H)
            continue;
        const uint8_t* r0 = src + sy * pitch;
        const uint8_t* r1 = r0 + pitch;
        for (int64_t j = std::max<int64_t>(colStart, 0); j < std::min<int64_t>(colEnd, c); ++j) {
            const int64_t tx = left * 1024 + m * j + m / 2 - 512;
            const int64_t sx = tx >> 10, fx = tx & 1023;
            if (sx < 0 || sx + 1 >= W)
                continue;
            const int64_t upper = r0[sx] * 1024 + fx * (r0[sx + 1] - r0[sx]);
            const int64_t lower = r1[sx] * 1024 + fx * (r1[sx + 1] - r1[sx]);
            // Unlike bilinear above, the fractions are kept up to this one shift.
            dst[i * dstStep + j] = uint8_t((upper * 1024 + (lower - upper) * fy) >> 20);
        }
    }
}

// Here step is Q10, so 1024 means one to one; 1536 picks rows 0, 2, 3. No source size is passed,
// so the caller must make sure the last row and column picked exist.
void NNResize_fixZoomLevel(uint8_t* dst, int32_t dstStep, int32_t width, int32_t height, const uint8_t* src,
                           int32_t pitch, int32_t step)
{
    if (!dst || !src || width <= 0 || height <= 0)
        return;
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t* row = src + ((int64_t(step) * i + 512) >> 10) * pitch;
        uint8_t* out = dst + int64_t(i) * dstStep;
        for (int32_t j = 0; j < width; ++j)
            out[j] = row[(int64_t(step) * j + 512) >> 10];
    }
}

void ZoomYUV_YUV422(uint8_t* y, uint8_t* u, uint8_t* v, int32_t pitch, int32_t step, int32_t dstStep,
                    const uint8_t* yuyv, int32_t width, int32_t height)
{
    if (!y || !u || !v || !yuyv || width <= 0 || height <= 0)
        return;
    // Only whole groups of four columns are written; up to three at the right keep their old
    // contents.
    const int32_t w4 = width & ~3;
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t* row = yuyv + ((int64_t(step) * i + 512) >> 10) * pitch;
        uint8_t* out = y + int64_t(i) * dstStep;
        for (int32_t j = 0; j < w4; ++j)
            out[j] = row[2 * ((int64_t(step) * j + 512) >> 10)];
        // Odd rows supply the chroma: rows 1 and 3 fill chroma rows 0 and 1, so a height of 5
        // gives two.
        if (i & 1) {
            uint8_t* pu = u + int64_t(i / 2) * (dstStep / 2);
            uint8_t* pv = v + int64_t(i / 2) * (dstStep / 2);
            for (int32_t j = 0; j + 1 < w4 + 1 && j < w4; j += 2) {
                // Uses the group of the luma sample chosen for column j: step 2048 and j = 2 pick
                // sample 4, in group 2 at byte 8.
                const uint8_t* group = row + ((((int64_t(step) * j + 512) >> 10)) >> 1) * 4;
                pu[j / 2] = group[1];
                pv[j / 2] = group[3];
            }
        }
    }
}

/*
 * Measures the colour of mask-selected pixels as means, variances or 3-D histograms, and rewrites
 * masks from those measurements. The first half takes FMImg crops: its entry points check
 * arguments and format, then share one pixel walker that hides how the layouts are packed. The
 * second half takes FMMyImg images, where a removal or extension first builds its statistics from
 * the mask bytes equal to 255 and then edits the mask in one pass. The statistics must be complete
 * before the first edit, or changed pixels would influence later ones. Histogram buffers either
 * pass to the caller or are freed by Shares.
 */
#include "face/matting/FMRegionStat.h"

#include "face/matting/FMMath.h"

#include <cstdlib>

namespace {

constexpr long kBadValue = -4002;
constexpr long kNull = -4003;
constexpr long kFormat = -4004;
constexpr long kNoMemory = -201;

// The row walks below index the mask with the image's coordinates and test no bounds themselves,
// so the two sizes must be equal. The pointers img and mask have to be checked before the call.
bool maskFits(const FMImg* img, const FMMyImg* mask)
{
    return mask->data && mask->width == img->width && mask->height == img->height && img->plane[0];
}

const uint8_t* maskRow(const FMMyImg* m, int32_t y)
{
    return static_cast<const uint8_t*>(m->data) + static_cast<ptrdiff_t>(y) * m->step;
}

// visit(c0, c1, c2, mask byte) for every pixel the layout holds: three bytes
// per pixel, or the pairs of a YUYV row (an odd last column is not read).
template <typename Visit>
void forEachPixel(const FMImg* img, const FMMyImg* mask, Visit visit)
{
    for (int32_t y = 0; y < img->height; ++y) {
        const uint8_t* s = img->plane[0] + static_cast<ptrdiff_t>(y) * img->pitch[0];
        const uint8_t* m = maskRow(mask, y);
        if (img->format == FM_FMT_YUYV) {
            // One step of four bytes covers two pixels, so a width of 5 gives two steps and visits
            // columns 0 to 3.
            for (int32_t k = 0; k < img->width / 2; ++k, s += 4) {
                visit(s[0], s[1], s[3], m[2 * k]);
                visit(s[2], s[1], s[3], m[2 * k + 1]);
            }
        } else {
            for (int32_t x = 0; x < img->width; ++x, s += 3)
                visit(s[0], s[1], s[2], m[x]);
        }
    }
}

// Two passes over the pixels marked 255; false when there is none.
bool gauss(const FMImg* img, const FMMyImg* mask, FMGaussModel* model)
{
    int64_t sum[3] = {0, 0, 0};
    int64_t n = 0;
    forEachPixel(img, mask, [&](int c0, int c1, int c2, int m) {
        if (m != 255)
            return;
        sum[0] += c0, sum[1] += c1, sum[2] += c2;
        ++n;
    });
    // Leaving here avoids a division by zero and keeps the record untouched. The two
    // format-specific callers treat this result differently.
    if (n == 0)
        return false;
    // Bytes are non-negative, so the division rounds down, and the second pass measures deviations
    // from this rounded mean. Values 10 and 11 give mean 10, squared deviations 0 and 1, and a
    // variance of 1 / 2 = 0.
    const int64_t mean[3] = {sum[0] / n, sum[1] / n, sum[2] / n};
    int64_t dev[3] = {0, 0, 0};
    forEachPixel(img, mask, [&](int c0, int c1, int c2, int m) {
        if (m != 255)
            return;
        const int64_t d0 = c0 - mean[0], d1 = c1 - mean[1], d2 = c2 - mean[2];
        dev[0] += d0 * d0, dev[1] += d1 * d1, dev[2] += d2 * d2;
    });
    for (int c = 0; c < 3; ++c) {
        model->mean[c] = static_cast<int32_t>(mean[c]);
        model->var[c] = static_cast<int32_t>(dev[c] / n);
    }
    return true;
}

// The pair is filled only after both allocations have succeeded, so a failure leaves the caller's
// record as it was. Buffers already held by the pair are overwritten, not freed; release them
// before reusing the record.
long histograms(const FMImg* img, const FMMyImg* mask, int32_t a, int32_t b, FMHistPair* pair)
{
    const int32_t d = pair->bins;
    if (d < 1 || d > 256 || !maskFits(img, mask))
        return kBadValue;
    // Memory grows with the cube of the bins: 32 bins need 32768 counters per histogram, 256 bins
    // need 16777216.
    const size_t cells = static_cast<size_t>(d) * d * d;
    auto* ha = static_cast<int32_t*>(std::calloc(cells, sizeof(int32_t)));
    if (!ha)
        return kNoMemory;
    auto* hb = static_cast<int32_t*>(std::calloc(cells, sizeof(int32_t)));
    if (!hb) {
        std::free(ha);
        return kNoMemory;
    }
    int32_t na = 0, nb = 0;
    forEachPixel(img, mask, [&](int c0, int c1, int c2, int m) {
        // A byte is below 256, so each shifted product stays below d. With 32 bins the bytes 200,
        // 16, 255 fall in bins 25, 2, 31 and in cell (25 * 32 + 2) * 32 + 31 = 25695. The first
        // channel is the most significant digit here, the reverse of FM_Region_Histgram, so the
        // two kinds of histogram cannot share an index.
        const size_t index = ((static_cast<size_t>((d * c0) >> 8) * d) + ((d * c1) >> 8)) * d + ((d * c2) >> 8);
        // When a equals b this branch takes all the matches and histogram b stays empty.
        if (m == a) {
            ++ha[index];
            ++na;
        } else if (m == b) {
            ++hb[index];
            ++nb;
        }
    });
    pair->countA = na;
    pair->countB = nb;
    pair->histA = ha;
    pair->histB = hb;
    return 0;
}

} // namespace

long FM_Regn_Gauss(const FMImg* img, const FMMyImg* mask, FMGaussModel* model)
{
    if (!img || !mask || !model)
        return kNull;
    if (img->format == FM_FMT_BGR || img->format == FM_FMT_YUV)
        return FM_Regn_Gauss_3Chnls(img, mask, model);
    if (img->format == FM_FMT_YUYV)
        return FM_Regn_Gauss_YUYV(img, mask, model);
    return 0;
}

long FM_Regn_Gauss_3Chnls(const FMImg* img, const FMMyImg* mask, FMGaussModel* model)
{
    if (!img || !mask || !model)
        return kNull;
    if (img->format != FM_FMT_BGR && img->format != FM_FMT_YUV)
        return kBadValue;
    // An image without rows is accepted before the mask is compared, so the mask's size and data
    // do not matter in that case.
    if (img->height <= 0)
        return 0;
    if (!maskFits(img, mask))
        return kBadValue;
    // The boolean is not passed on. A caller that must tell an empty region from a measured one
    // has to preset the record.
    gauss(img, mask, model);
    return 0;
}

long FM_Regn_Gauss_YUYV(const FMImg* img, const FMMyImg* mask, FMGaussModel* model)
{
    if (!img || !mask || !model)
        return kNull;
    if (img->format != FM_FMT_YUYV)
        return kBadValue;
    if (img->height > 0 && !maskFits(img, mask))
        return kBadValue;
    // The short circuit skips the pixel walk when there are no rows. Both empty cases then end
    // with zeros instead of stale values, unlike the three-channel form.
    if (img->height <= 0 || !gauss(img, mask, model))
        *model = FMGaussModel{};
    return 0;
}

long FM_GetHistgram(void* mem, const FMImg* img, const FMMyImg* mask, int32_t a, int32_t b, FMHistPair* pair)
{
    if (!img || !mask || !pair)
        return kNull;
    if (img->format == FM_FMT_BGR || img->format == FM_FMT_YUV)
        return FM_Histgram_3Chnls(mem, img, mask, a, b, pair);
    if (img->format == FM_FMT_YUYV)
        return FM_Histo_YUYV(mem, img, mask, a, b, pair);
    return kFormat;
}

long FM_Histgram_3Chnls(void*, const FMImg* img, const FMMyImg* mask, int32_t a, int32_t b, FMHistPair* pair)
{
    // A null argument gives the bad-value code here but the null code in the YUYV counterpart.
    // Calls through FM_GetHistgram do not show the difference, because null is caught there first.
    if (!img || !mask || !pair || (img->format != FM_FMT_BGR && img->format != FM_FMT_YUV))
        return kBadValue;
    return histograms(img, mask, a, b, pair);
}

long FM_Histo_YUYV(void*, const FMImg* img, const FMMyImg* mask, int32_t a, int32_t b, FMHistPair* pair)
{
    if (!img || !mask || !pair)
        return kNull;
    if (img->format != FM_FMT_YUYV)
        return kBadValue;
    return histograms(img, mask, a, b, pair);
}

// --- The family over generic images ----------------------------------------------

namespace {

constexpr long kEmpty = -4000;

// Serves images and masks alike. A channel count of zero or less is read as one, so that columns
// do not all collapse onto the first byte of the row. Coordinates are not checked; the calling
// loops must limit them.
const uint8_t* pixelAt(const FMMyImg* img, int32_t y, int32_t x)
{
    return static_cast<const uint8_t*>(img->data) + static_cast<ptrdiff_t>(y) * img->step +
           static_cast<ptrdiff_t>(x) * (img->channels > 0 ? img->channels : 1);
}

// The cast only takes off the const that pixelAt put on, since the mask comes in writable.
uint8_t* maskAt(FMMyImg* mask, int32_t y, int32_t x) { return const_cast<uint8_t*>(pixelAt(mask, y, x)); }

// Unlike maskFits this admits a mask larger than the image, because the loops that follow run over
// the image's size. Three channels are required since bytes 0 to 2 of a pixel are read.
bool pairFits(const FMMyImg* img, const FMMyImg* mask)
{
    return img && mask && img->data && mask->data && img->channels >= 3 && mask->width >= img->width &&
           mask->height >= img->height;
}

// A 32-bin histogram of the marked pixels and the share of a pixel's bin.
struct Shares
{
    FMRegionHist hist{32, 0, nullptr};
    // FM_Region_Histgram sets counts only on success, so after a failure this frees a null
    // pointer, which does nothing. The early returns of the mask edits therefore need no cleanup
    // of their own.
    ~Shares() { std::free(hist.counts); }
    double of(const uint8_t* p) const
    {
        // The bin formula must stay identical to the one in FM_Region_Histgram, or shares would be
        // read from the wrong cells. With 32 bins w is 8, so the bytes 200, 16, 255 give bins 25,
        // 2, 31 and cell 25 + 32 * (2 + 32 * 31) = 31833.
        const int32_t w = 256 / hist.bins;
        const int32_t i = p[0] / w + hist.bins * (p[1] / w + hist.bins * (p[2] / w));
        // With nothing marked the share is 0 and the division is avoided.
        return hist.count > 0 ? static_cast<double>(hist.counts[i]) / hist.count : 0.0;
    }
};

// The mask byte is handed over by reference, so an edit takes effect at once. Each position is
// visited once, in row order.
template <typename Edit>
void forEachMaskPixel(const FMMyImg* img, FMMyImg* mask, Edit edit)
{
    for (int32_t y = 0; y < img->height; ++y)
        for (int32_t x = 0; x < img->width; ++x)
            edit(pixelAt(img, y, x), *maskAt(mask, y, x), x, y);
}

// The squared deviations of a pixel from a model's means.
inline void deviations(const uint8_t* p, const FMGaussModel& m, int64_t d2[3])
{
    for (int c = 0; c < 3; ++c) {
        const int64_t d = p[c] - m.mean[c];
        d2[c] = d * d;
    }
}

// The model comes from the bytes equal to 255, but the pass that follows judges any non-zero byte,
// so intermediate values can be cleared too.
long removeByFactors(const FMMyImg* img, FMMyImg* mask, const int64_t k[3])
{
    if (!pairFits(img, mask))
        return kNull;
    FMGaussModel m{};
    const long code = FM_Region_Gaussian_BGR(img, mask, 255, &m);
    if (code != 0)
        return code;
    forEachMaskPixel(img, mask, [&](const uint8_t* p, uint8_t& v, int32_t, int32_t) {
        if (!v)
            return;
        int64_t d2[3];
        deviations(p, m, d2);
        // One channel out of range is enough. A factor of 3 with a variance of 100 puts the limit
        // at 300: a deviation of 17 (289) stays and 18 (324) is cleared. The comparison includes
        // equality, so factors of zero are met by any deviation.
        if (d2[0] >= k[0] * m.var[0] || d2[1] >= k[1] * m.var[1] || d2[2] >= k[2] * m.var[2])
            v = 0;
    });
    return 0;
}

} // namespace

long FM_Region_Gaussian_BGR(const FMMyImg* img, const FMMyImg* mask, uint8_t value, FMGaussModel* model)
{
    if (!img || !model || !img->data)
        return kNull;
    // Too few rows are rejected here. An image at most two columns wide has no interior column
    // either and leaves with the same code through n == 0.
    if (!mask || !mask->data || img->height <= 2 || mask->width < img->width || mask->height < img->height)
        return kEmpty;
    int64_t sum[3] = {0, 0, 0}, n = 0;
    for (int32_t y = 1; y < img->height - 1; ++y)
        for (int32_t x = 1; x < img->width - 1; ++x)
            if (*pixelAt(mask, y, x) == value) {
                const uint8_t* p = pixelAt(img, y, x);
                sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
                ++n;
            }
    if (n == 0)
        return kEmpty;
    // The reciprocal is rounded down before it is used, so results can fall below those of a plain
    // division. Three pixels of value 100 give k = 21845 and a mean of (300 * 21845) >> 16 = 99.
    // Replacing this with a division would shift the limits of the mask edits built on the model.
    const int64_t k = 65536 / n;
    int64_t mean[3], dev[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c)
        mean[c] = (sum[c] * k) >> 16;
    for (int32_t y = 1; y < img->height - 1; ++y)
        for (int32_t x = 1; x < img->width - 1; ++x)
            if (*pixelAt(mask, y, x) == value) {
                const uint8_t* p = pixelAt(img, y, x);
                for (int c = 0; c < 3; ++c)
                    dev[c] += (p[c] - mean[c]) * (p[c] - mean[c]);
            }
    for (int c = 0; c < 3; ++c) {
        model->mean[c] = static_cast<int32_t>(mean[c]);
        model->var[c] = static_cast<int32_t>((k * dev[c]) >> 16);
    }
    return 0;
}

namespace {

// The plain model of the pixels forEach(visit) hands to visit, its sums
// starting from the record's values; false when there is none.
template <typename ForEach>
bool plainModel(ForEach forEach, FMGaussModel* model)
{
    // The record's old means join the sums, and its old variances join the deviations below, so a
    // fresh model needs a zeroed record.
    int64_t sum[3] = {model->mean[0], model->mean[1], model->mean[2]}, n = 0;
    forEach([&](const uint8_t* p) {
        for (int c = 0; c < 3; ++c)
            sum[c] += p[c];
        ++n;
    });
    if (n == 0)
        return false;
    int64_t dev[3] = {model->var[0], model->var[1], model->var[2]};
    // forEach runs a second time and must present the same pixels as before, because n and the
    // sums from the first run are used here.
    forEach([&](const uint8_t* p) {
        for (int c = 0; c < 3; ++c) {
            const int64_t d = p[c] - sum[c] / n;
            dev[c] += d * d;
        }
    });
    for (int c = 0; c < 3; ++c) {
        model->mean[c] = static_cast<int32_t>(sum[c] / n);
        model->var[c] = static_cast<int32_t>(dev[c] / n);
    }
    return true;
}

} // namespace

long FM_ColorGauss(const FMMyImg* img, FMGaussModel* model)
{
    if (!img || !model || !img->data)
        return kNull;
    if (int64_t{img->width} * img->height <= 0)
        return kBadValue;
    *model = FMGaussModel{};
    // plainModel adds to what the record holds, so the record has to be zeroed before this call.
    plainModel(
        [img](auto visit) {
            for (int32_t y = 0; y < img->height; ++y)
                for (int32_t x = 0; x < img->width; ++x)
                    visit(pixelAt(img, y, x));
        },
        model);
    return 0;
}

long FM_Region_Colorgaussian_Local(const FMMyImg* img, const FMMyImg* mask, uint8_t value, FMGaussModel* model,
                                   FRRect rect)
{
    if (!img || !mask || !model || !img->data || !mask->data)
        return kNull;
    // The rectangle may hang over the image; the loops see just the part inside it.
    const int32_t left = rect.left < 0 ? 0 : rect.left, top = rect.top < 0 ? 0 : rect.top;
    const int32_t right = rect.right > img->width ? img->width : rect.right;
    const int32_t bottom = rect.bottom > img->height ? img->height : rect.bottom;
    const auto marked = [&](auto visit) {
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x) {
                // The mask is indexed from the unclipped corner, which keeps it aligned when the
                // rectangle starts outside the image: with rect.left = -5, image column 0 reads
                // mask column 5. A mask smaller than the rectangle counts as unmarked beyond its
                // edge.
                const int32_t my = y - rect.top, mx = x - rect.left;
                if (my < mask->height && mx < mask->width && *pixelAt(mask, my, mx) == value)
                    visit(pixelAt(img, y, x));
            }
    };
    return plainModel(marked, model) ? 0 : kEmpty;
}

long FM_Region_Histgram(void*, const FMMyImg* img, const FMMyImg* mask, uint8_t value, FMRegionHist* hist)
{
    if (!img || !mask || !hist || !img->data || !mask->data)
        return kNull;
    const int32_t b = hist->bins;
    if (b < 1 || b > 256)
        return kBadValue;
    const size_t cells = static_cast<size_t>(b) * b * b;
    auto* counts = static_cast<int32_t*>(std::calloc(cells, sizeof(int32_t)));
    if (!counts)
        return kNoMemory;
    const int32_t w = 256 / b;
    int32_t n = 0;
    // Both sizes bound the loops, so where image and mask differ just their common area is
    // counted.
    for (int32_t y = 0; y < img->height && y < mask->height; ++y)
        for (int32_t x = 0; x < img->width && x < mask->width; ++x)
            if (*pixelAt(mask, y, x) == value) {
                const uint8_t* p = pixelAt(img, y, x);
                ++counts[p[0] / w + b * (p[1] / w + b * (p[2] / w))];
                ++n;
            }
    // Written last, so errors leave the record unchanged. An earlier counts buffer is replaced
    // without being freed.
    hist->counts = counts;
    hist->count = n;
    return 0;
}

long FM_Create_RGBHist(void*, FMRGBHistPair* pair)
{
    if (!pair)
        return kNull;
    // 16384 bytes hold 4096 four-byte counters, 16 for each of three channels cubed. malloc does
    // not clear them, so they must be zeroed before counting.
    auto* a = static_cast<int32_t*>(std::malloc(16384));
    auto* b = static_cast<int32_t*>(std::malloc(16384));
    // The pair gets both buffers or neither; freeing the one that is null does nothing.
    if (!a || !b) {
        std::free(a);
        std::free(b);
        return kNoMemory;
    }
    pair->first = a;
    pair->second = b;
    return 0;
}

void FM_Release_RGBHist(void*, FMRGBHistPair* pair)
{
    if (!pair)
        return;
    std::free(pair->first);
    std::free(pair->second);
    // Clearing the pointers makes a second release of the same pair harmless.
    pair->first = nullptr;
    pair->second = nullptr;
}

namespace {

// The histogram is taken from the whole mask even when the edit is limited to the columns outside
// x0 and x1, so the sides are judged by the colours of the full region.
long removeByShares(void* mem, const FMMyImg* img, FMMyImg* mask, float threshold, int32_t x0, int32_t x1)
{
    if (!pairFits(img, mask))
        return kNull;
    Shares s;
    const long code = FM_Region_Histgram(mem, img, mask, 255, &s.hist);
    if (code != 0)
        return code;
    forEachMaskPixel(img, mask, [&](const uint8_t* p, uint8_t& v, int32_t x, int32_t) {
        // A marked pixel is itself counted in its bin, so its share is above zero and a threshold
        // of 0 removes nothing.
        if (v == 255 && (x <= x0 || x >= x1) && s.of(p) < threshold)
            v = 0;
    });
    return 0;
}

} // namespace

long FM_RemoveRegion_ByHistgram(void* mem, const FMMyImg* img, FMMyImg* mask, int32_t level)
{
    static const float kLevels[3] = {0.004f, 0.006f, 0.008f};
    const float t = level >= 0 && level < 3 ? kLevels[level] : 0.0f;
    // These limits make x <= x0 true for any column, which turns the local form into one over the
    // full width.
    return removeByShares(mem, img, mask, t, INT32_MAX, INT32_MIN);
}

long FM_RemoveLocalRegion_ByHistgram(void* mem, const FMMyImg* img, FMMyImg* mask, int32_t x0, int32_t x1,
                                     int32_t level)
{
    static const float kLevels[3] = {0.008f, 0.012f, 0.02f};
    const float t = level >= 0 && level < 3 ? kLevels[level] : 0.0f;
    return removeByShares(mem, img, mask, t, x0, x1);
}

// Colour alone decides: a pixel need not touch the region to join it. Mask bytes other than 0 stay
// as they are, and an empty region adds nothing because its shares are 0.
long FM_ExtendRegion_ByHistgram(void* mem, const FMMyImg* img, FMMyImg* mask)
{
    if (!pairFits(img, mask))
        return kNull;
    Shares s;
    const long code = FM_Region_Histgram(mem, img, mask, 255, &s.hist);
    if (code != 0)
        return code;
    forEachMaskPixel(img, mask, [&](const uint8_t* p, uint8_t& v, int32_t, int32_t) {
        if (v == 0 && s.of(p) > 0.01)
            v = 255;
    });
    return 0;
}

long FM_RemoveRegion_ByGauss(const FMMyImg* img, FMMyImg* mask, int32_t level)
{
    if (!pairFits(img, mask))
        return kNull;
    FMGaussModel m{};
    const long code = FM_Region_Gaussian_BGR(img, mask, 255, &m);
    if (code != 0)
        return code;
    static const float kLevels[4] = {0.008f, 0.015f, 0.05f, 0.1f};
    // Levels start at 1 here, while the histogram forms start at 0.
    const float t = level >= 1 && level <= 4 ? kLevels[level - 1] : 0.0f;
    // The weights are kept as integers scaled by 100000, and the added 1 keeps the divisor above
    // zero for a flat channel. A variance of 50 gives g0 = 198 but g1 = 1980, so the first channel
    // counts a tenth as much as the others.
    const int64_t g0 = static_cast<int32_t>(0.2f / (2.0f * m.var[0] + 1.0f) * 100000.0f);
    const int64_t g1 = static_cast<int32_t>(2.0f / (2.0f * m.var[1] + 1.0f) * 100000.0f);
    const int64_t g2 = static_cast<int32_t>(2.0f / (2.0f * m.var[2] + 1.0f) * 100000.0f);
    forEachMaskPixel(img, mask, [&](const uint8_t* p, uint8_t& v, int32_t, int32_t) {
        if (!v)
            return;
        int64_t d2[3];
        deviations(p, m, d2);
        // Multiplying by 0.00001 undoes the scale of the weights. With all variances 50, a
        // deviation of 15 in the second channel alone gives 1980 * 225 = 445500 and an exponent of
        // -4.455.
        const float e = -static_cast<float>(g0 * d2[0] + g1 * d2[1] + g2 * d2[2]) * 0.00001f;
        if (FEXP(e) < t)
            v = 0;
    });
    return 0;
}

long FM_RemoveReg_byGauss_YUV(const FMMyImg* img, FMMyImg* mask, uint32_t level)
{
    static const int64_t kFactors[4][3] = {{8, 4, 4}, {6, 3, 3}, {6, 2, 2}, {4, 2, 2}};
    static const int64_t kNone[3] = {0, 0, 0};
    // The level is unsigned, so a negative argument becomes a large number and selects the zero
    // factors, which clear the non-zero bytes.
    return removeByFactors(img, mask, level < 4 ? kFactors[level] : kNone);
}

long FM_RemoveReg_byGauss_BGR(const FMMyImg* img, FMMyImg* mask)
{
    static const int64_t kFactors[3] = {3, 3, 3};
    return removeByFactors(img, mask, kFactors);
}

long FM_ExtendRegionLocal_ByGauss(const FMMyImg* img, FMMyImg* mask, int32_t k, FRRect face)
{
    if (!pairFits(img, mask))
        return kNull;
    FMGaussModel m{};
    const long code = FM_Region_Gaussian_BGR(img, mask, 255, &m);
    if (code != 0)
        return code;
    const int32_t w = face.right - face.left;
    // A face from row 60 to row 120 gives end = 120 + 2 * 60 / 3 = 160, so rows 120 to 159 are
    // tried. The clip to height - 1 keeps the image's last row out.
    int32_t end = face.bottom + 2 * (face.bottom - face.top) / 3;
    end = end > img->height - 1 ? img->height - 1 : end;
    // A quarter of the width is cut from both sides: columns 40 to 80 leave 50 to 69.
    const int32_t from = face.left + w / 4 > 0 ? face.left + w / 4 : 0;
    const int32_t to = face.right - w / 4 < img->width ? face.right - w / 4 : img->width;
    for (int32_t y = face.bottom > 0 ? face.bottom : 0; y < end; ++y)
        for (int32_t x = from; x < to; ++x) {
            int64_t d2[3];
            deviations(pixelAt(img, y, x), m, d2);
            float s = 0.0f;
            // The added 1 keeps the divisor above zero for a flat channel. A larger k accepts
            // colours further from the mean: with a variance of 50 and a deviation of 20, k = 2
            // adds 400 / 101, about 3.96.
            for (int c = 0; c < 3; ++c)
                s += static_cast<float>(d2[c]) / (static_cast<float>(k) * m.var[c] + 1.0f);
            // Passing pixels become 255 whatever the mask held; failing ones keep their value.
            if (FEXP(-s) > 0.015f)
                *maskAt(mask, y, x) = 255;
        }
    return 0;
}

#include "face/matting/FMRegionStat.h"

#include <cstdlib>

namespace {

constexpr long kBadValue = -4002;
constexpr long kNull = -4003;
constexpr long kFormat = -4004;
constexpr long kNoMemory = -201;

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
    if (n == 0)
        return false;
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

long histograms(const FMImg* img, const FMMyImg* mask, int32_t a, int32_t b, FMHistPair* pair)
{
    const int32_t d = pair->bins;
    if (d < 1 || d > 256 || !maskFits(img, mask))
        return kBadValue;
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
        const size_t index = ((static_cast<size_t>((d * c0) >> 8) * d) + ((d * c1) >> 8)) * d + ((d * c2) >> 8);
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
    if (img->height <= 0)
        return 0;
    if (!maskFits(img, mask))
        return kBadValue;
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

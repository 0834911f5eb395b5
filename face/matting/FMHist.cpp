/*
 * Fills pairs of three-dimensional colour histograms from a YUYV or BGR image, steered by a map of
 * the same size. The public fills fix the format, prepare checks the arguments and clears both
 * histograms, and forEachPixel hands packed colours with their map values to a visitor. The map
 * holds either labels, which send a pixel to one histogram or neither, or weights, which split it
 * between both. Histograms must be created before a fill and released afterwards.
 */
#include "face/matting/FMHist.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr long kBadValue = -4002;
constexpr long kNull = -4003;
constexpr long kNoMemory = -201;

int64_t binCount(const FMHist* h) { return int64_t{h->bins0} * h->bins1 * h->bins2; }

const uint8_t* mapRow(const FMMyImg* m, int32_t y)
{
    return static_cast<const uint8_t*>(m->data) + static_cast<ptrdiff_t>(y) * m->step;
}

// Checks the arguments of a fill and clears both histograms.
long prepare(const FMImg* img, const FMMyImg* map, FMHist* a, FMHist* b, uint32_t format)
{
    if (!img || !map || !a || !b)
        return kNull;
    if (img->format != format || !img->plane[0] || !map->data || map->width != img->width ||
        map->height != img->height)
        return kBadValue;
    if (!a->bins || !b->bins || binCount(a) <= 0 || a->bins0 != b->bins0 || a->bins1 != b->bins1 ||
        a->bins2 != b->bins2)
        return kBadValue;
    // The dimensions are equal by now, so one byte count serves both. Clearing here makes a fill
    // start from zero: several images do not add up.
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(binCount(a));
    std::memset(a->bins, 0, bytes);
    std::memset(b->bins, 0, bytes);
    a->peak = 0;
    b->peak = 0;
    return 0;
}

inline int32_t pack(int c0, int c1, int c2) { return (c0 << 16) | (c1 << 8) | c2; }

// Calls visit(colour, map value) for every pixel the layout reads.
template <typename Visit>
void forEachPixel(const FMImg* img, const FMMyImg* map, Visit visit)
{
    for (int32_t y = 0; y < img->height; ++y) {
        const uint8_t* s = img->plane[0] + static_cast<ptrdiff_t>(y) * img->pitch[0];
        const uint8_t* m = mapRow(map, y);
        if (img->format == FM_FMT_YUYV) {
            // Four bytes hold two pixels: s[0] and s[2] are their own, s[1] and s[3] are shared.
            // An odd width leaves its last column unread.
            for (int32_t k = 0; k < img->width / 2; ++k, s += 4) {
                visit(pack(s[0], s[1], s[3]), m[2 * k]);
                visit(pack(s[2], s[1], s[3]), m[2 * k + 1]);
            }
        } else {
            for (int32_t x = 0; x < img->width; ++x, s += 3)
                visit(pack(s[0], s[1], s[2]), m[x]);
        }
    }
}

// Keeps peak at the largest cell without a scan: the weights passed here are not negative, so
// cells never shrink, and the call returns the largest one it touched.
inline void addTo(FMHist* h, int32_t color, int32_t weight)
{
    const int32_t v = FM_HistAddTriLinear(color, h->bins, weight, h->bins0, h->bins1, h->bins2);
    if (v > h->peak)
        h->peak = v;
}

long labelledTriLinear(const FMImg* img, const FMMyImg* labels, int32_t fg, int32_t bg, FMHist* a, FMHist* b,
                       uint32_t format, int32_t weight)
{
    const long code = prepare(img, labels, a, b, format);
    if (code != 0)
        return code;
    forEachPixel(img, labels, [&](int32_t color, int32_t label) {
        if (label == fg)
            addTo(a, color, weight);
        else if (label == bg)
            addTo(b, color, weight);
    });
    return 0;
}

// A map value of 200 adds weight 200 to a and 55 to b.
long weightedTriLinear(const FMImg* img, const FMMyImg* weights, FMHist* a, FMHist* b, uint32_t format)
{
    const long code = prepare(img, weights, a, b, format);
    if (code != 0)
        return code;
    forEachPixel(img, weights, [&](int32_t color, int32_t w) {
        addTo(a, color, w);
        addTo(b, color, 255 - w);
    });
    return 0;
}

// Here peak ends as the number of pixels counted, not as the largest cell as in the tri-linear
// fills.
long counting(const FMImg* img, const FMMyImg* labels, int32_t fg, int32_t bg, FMHist* a, FMHist* b, uint32_t format)
{
    const long code = prepare(img, labels, a, b, format);
    if (code != 0)
        return code;
    const int32_t n0 = a->bins0, n1 = a->bins1, n2 = a->bins2;
    forEachPixel(img, labels, [&](int32_t color, int32_t label) {
        FMHist* h = label == fg ? a : label == bg ? b : nullptr;
        if (!h)
            return;
        const int32_t c0 = (color >> 16) & 0xFF, c1 = (color >> 8) & 0xFF, c2 = color & 0xFF;
        // The third channel varies fastest. With 8 bins per channel, colour (200, 128, 10) falls
        // in bins 6, 4 and 0: cell (6 * 8 + 4) * 8 + 0 = 416.
        ++h->bins[(((c0 * n0) >> 8) * n1 + ((c1 * n1) >> 8)) * n2 + ((c2 * n2) >> 8)];
        ++h->peak;
    });
    return 0;
}

} // namespace

// The bin counts must be set beforehand; if one is not positive, 0 is returned with nothing
// allocated. The pointer is overwritten, so an array already held must be released first. The
// cells start uninitialised.
long FM_HistCreate(void*, FMHist* hist)
{
    if (!hist)
        return kNull;
    const int64_t n = binCount(hist);
    if (hist->bins0 <= 0 || hist->bins1 <= 0 || hist->bins2 <= 0 || n <= 0)
        return 0;
    hist->bins = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(n)));
    return hist->bins ? 0 : kNoMemory;
}

// Resetting the pointer makes a second release do nothing and lets prepare refuse the histogram.
void FM_HistRelease(void*, FMHist* hist)
{
    if (!hist)
        return;
    std::free(hist->bins);
    hist->bins = nullptr;
}

int32_t FM_HistAddTriLinear(int32_t color, int32_t* bins, int32_t weight, int32_t n0, int32_t n1, int32_t n2)
{
    const int32_t n[3] = {n0, n1, n2};
    const int32_t c[3] = {(color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF};
    int32_t bin[3][2], wt[3][2];
    bool has[3][2];
    int64_t spread = 1;
    for (int k = 0; k < 3; ++k) {
        if (n[k] <= 0 || 256 / n[k] == 0)
            return 0;
        const int32_t w = 256 / n[k];
        spread *= w;
        // lo and hi are the bin centres around the value. With n = 8, w = 32 and c = 100: r = 116
        // % 32 = 20, lo = 80 (bin 2), hi = 112 (bin 3), with weights 12 and 20.
        const int32_t r = (w / 2 + c[k]) % w;
        const int32_t lo = c[k] - r;
        const int32_t hi = lo + w;
        // Near the ends of the range one neighbour is missing and its share is dropped: c = 5
        // gives lo = -16 and hi = 16, and bin 0 gets 21 of 32.
        has[k][0] = lo > 0;
        has[k][1] = hi < 256;
        bin[k][0] = has[k][0] ? (lo * n[k]) >> 8 : 0;
        bin[k][1] = has[k][1] ? (hi * n[k]) >> 8 : 0;
        wt[k][0] = w - r;
        wt[k][1] = r;
    }
    // The shift below replaces a division by spread, which needs a power of two: 8 bins per
    // channel give 32 * 32 * 32 = 32768, shift 15. Other widths add nothing.
    if ((spread & (spread - 1)) != 0)
        return 0;
    int shift = 0;
    while ((int64_t{1} << shift) < spread)
        ++shift;
    int32_t best = 0;
    for (int i = 0; i < 2; ++i) {
        if (!has[0][i])
            continue;
        for (int j = 0; j < 2; ++j) {
            if (!has[1][j])
                continue;
            for (int l = 0; l < 2; ++l) {
                if (!has[2][l])
                    continue;
                int32_t& cell = bins[(bin[0][i] * n1 + bin[1][j]) * n2 + bin[2][l]];
                // The product needs 64 bits: with one bin per channel 255 * 256 * 256 * 256
                // exceeds int32_t.
                cell += static_cast<int32_t>(((int64_t{weight} * wt[0][i] * wt[1][j]) * wt[2][l]) >> shift);
                if (cell > best)
                    best = cell;
            }
        }
    }
    return best;
}

long FM_Hist_YUYV_TriLinear(const FMImg* img, const FMMyImg* labels, int32_t fg, int32_t bg, FMHist* first,
                            FMHist* second)
{
    return labelledTriLinear(img, labels, fg, bg, first, second, FM_FMT_YUYV, 255);
}

// A pixel weighs 800 here against 255 for YUYV, so the cells of the two formats are on different
// scales.
long FM_Histo_BGR_TriLinear(const FMImg* img, const FMMyImg* labels, int32_t fg, int32_t bg, FMHist* first,
                            FMHist* second)
{
    return labelledTriLinear(img, labels, fg, bg, first, second, FM_FMT_BGR, 800);
}

long FM_Hist_TriLinear_YUYV(const FMImg* img, const FMMyImg* weights, FMHist* first, FMHist* second)
{
    return weightedTriLinear(img, weights, first, second, FM_FMT_YUYV);
}

long FM_Histo_TriLinear_BGR(const FMImg* img, const FMMyImg* weights, FMHist* first, FMHist* second)
{
    return weightedTriLinear(img, weights, first, second, FM_FMT_BGR);
}

long FM_Hist_YUYV(const FMImg* img, const FMMyImg* labels, int32_t fg, int32_t bg, FMHist* first, FMHist* second)
{
    return counting(img, labels, fg, bg, first, second, FM_FMT_YUYV);
}

long FM_Histo_BGR(const FMImg* img, const FMMyImg* labels, int32_t fg, int32_t bg, FMHist* first, FMHist* second)
{
    return counting(img, labels, fg, bg, first, second, FM_FMT_BGR);
}

// Another format returns 0 with both histograms neither cleared nor filled.
long FM_CalcHistogram(const FMImg* img, const FMMyImg* labels, int32_t fg, int32_t bg, FMHist* first, FMHist* second)
{
    if (!img || !labels || !first || !second)
        return kNull;
    if (img->format == FM_FMT_YUYV)
        return FM_Hist_YUYV(img, labels, fg, bg, first, second);
    if (img->format == FM_FMT_BGR)
        return FM_Histo_BGR(img, labels, fg, bg, first, second);
    return 0;
}

/*
 * Derives grey values, histograms, thresholds and colour clusters from byte images, and combines
 * such images position by position. The clustering entry points share templates: whole-image and
 * masked variants differ in the predicate in(x, y) they pass, which is constantly true or tests a
 * mask byte for 255. Otsu's split works on a histogram its caller has filled, and the general
 * k-means first takes its centres from grey quantiles. Results go into images the caller has
 * allocated, and nothing is kept between calls.
 */
#include "face/matting/FMGreyStat.h"

#include "face/matting/FMMath.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Distinct from -1: FM_Otsu_Local returns thresholds and codes through the same int32_t, and -1
// there means that no split was found.
constexpr long kEmpty = -2;
constexpr long kBadValue = -4002;
constexpr long kNull = -4003;

// Every image is walked with its own row step: images of different element
// sizes have different steps, and one image's step would run past another's
// rows.
uint8_t* at(const FMMyImg* img, int32_t y, int32_t x)
{
    const int32_t c = img->channels > 0 ? img->channels : 1;
    return static_cast<uint8_t*>(img->data) + static_cast<ptrdiff_t>(y) * img->step + static_cast<ptrdiff_t>(x) * c;
}

// The weights add up to 65535, so white gives 255 * 65535 >> 16 = 254: the result fits a 256-entry
// table and never reaches 255.
inline int32_t greyOf(const uint8_t* p) { return (7471 * p[0] + 38469 * p[1] + 19595 * p[2]) >> 16; }

// Includes the null checks, so both images may be dereferenced once this returns true. Channels
// and row steps are not compared.
bool sameSize(const FMMyImg* a, const FMMyImg* b)
{
    return a && b && a->data && b->data && a->width == b->width && a->height == b->height;
}

// Otsu's split of a histogram: the threshold (t + 1 of the best t, unless
// the means lie under 6 apart), -1 when none; the best score. Exact: the
// first best t wins. Truncated (the rectangle form, which then lowers the
// threshold towards the upper class): the best is kept as a whole number,
// so a repeated fractional maximum moves the split to the last of them.
int32_t otsu(const int32_t* h, int64_t n, int64_t s, float* best, bool truncated)
{
    // n must be above 0, since the score divides by it; both callers return earlier for an empty
    // histogram. Worked case: one pixel at 10 and two at 50 score 2/9 * 40 * 40 = 355.6 for t from
    // 10 to 49. The exact form stays at the first, threshold 11. The truncated form stores 355, so
    // the later t beat it again and the threshold ends at 50.
    int32_t threshold = -1;
    *best = 0.0f;
    int64_t w0 = 0, s0 = 0, m0 = 0, m1 = 0;
    for (int32_t t = 0; t <= 254; ++t) {
        w0 += h[t];
        s0 += int64_t{t} * h[t];
        // A mean keeps its last value while its class is empty; p * (1 - p) is about 0 there, so
        // the stale value hardly counts.
        if (w0 > 0)
            m0 = s0 / w0;
        if (n - w0 > 0)
            m1 = (s - s0) / (n - w0);
        const float p = (1.0f / static_cast<float>(n)) * static_cast<float>(w0);
        const float d = static_cast<float>(m0 - m1);
        const float x = p * (1.0f - p) * d * d;
        if (x > *best) {
            *best = truncated ? static_cast<float>(static_cast<int32_t>(x)) : x;
            // The score rises even when the means are too close, so best can be above 0 while the
            // threshold is still an earlier one, or -1.
            if (std::abs(m0 - m1) >= 6)
                threshold = t + 1;
        }
    }
    return threshold;
}

template <typename Visit>
void forMasked(const FMMyImg* grey, const FMMyImg* mask, Visit visit)
{
    for (int32_t y = 0; y < grey->height; ++y)
        for (int32_t x = 0; x < grey->width; ++x)
            if (*at(mask, y, x) == 255)
                visit(x, y, *at(grey, y, x));
}

// A result depends on the same position of a and b alone, so out may be either of them.
long binaryOp(const FMMyImg* a, const FMMyImg* b, FMMyImg* out, uint8_t (*op)(uint8_t, uint8_t))
{
    if (!sameSize(a, b) || !sameSize(a, out))
        return kBadValue;
    for (int32_t y = 0; y < a->height; ++y)
        for (int32_t x = 0; x < a->width; ++x)
            *at(out, y, x) = op(*at(a, y, x), *at(b, y, x));
    return 0;
}

// Squared colour distance over three channels.
inline int64_t dist2(const uint8_t* p, const int64_t* m)
{
    int64_t d = 0;
    for (int c = 0; c < 3; ++c)
        d += (p[c] - m[c]) * (p[c] - m[c]);
    return d;
}

// Two-class k-means over the pixels in(x, y) selects, seeded by the central
// third; false when the seed is empty or all.
template <typename In>
bool twoClass(const FMMyImg* img, FMMyImg* out, In in)
{
    const int32_t w = img->width, h = img->height;
    int64_t n = 0, marked = 0, total[3] = {0, 0, 0};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Cleared before in(x, y) is asked, so unselected pixels end at 0. For the same reason
            // out must not be the image that in reads its mask from: the mask would be erased
            // before it is looked at.
            uint8_t& o = *at(out, y, x);
            o = 0;
            if (!in(x, y))
                continue;
            ++n;
            for (int c = 0; c < 3; ++c)
                total[c] += at(img, y, x)[c];
            if (y >= h / 3 && y < 2 * h / 3 && x >= w / 3 && x < 2 * w / 3) {
                o = 255;
                ++marked;
            }
        }
    // With 0 < marked < n both classes have members, so the first means() succeeds and fg and bg
    // are set before they are read. On failure out still holds the seed.
    if (marked == 0 || marked == n)
        return false;
    int64_t fg[3], bg[3];
    // Recomputes both means from the labels in out; the background's sum is the total less the
    // foreground's. When a class has run empty the previous means stay in force, which avoids a
    // division by zero.
    auto means = [&]() {
        int64_t sum[3] = {0, 0, 0}, m = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (in(x, y) && *at(out, y, x) == 255) {
                    ++m;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += at(img, y, x)[c];
                }
        if (m == 0 || m == n)
            return false;
        for (int c = 0; c < 3; ++c) {
            fg[c] = sum[c] / m;
            bg[c] = (total[c] - sum[c]) / (n - m);
        }
        return true;
    };
    means();
    int64_t previousChanges = 0, previousM = 0;
    for (int guard = 0; guard < 1000; ++guard) {
        int64_t changes = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                if (!in(x, y))
                    continue;
                const uint8_t* p = at(img, y, x);
                // Negative when the pixel is nearer to the foreground mean. At 0 the label stays
                // as it is.
                const int64_t d = dist2(p, fg) - dist2(p, bg);
                uint8_t& o = *at(out, y, x);
                if (o == 0 && d < 0)
                    o = 255, ++changes;
                else if (o == 255 && d > 0)
                    o = 0, ++changes;
            }
        // Stops when the change count, averaged over two rounds, settles, not when it reaches 0.
        // With 100, 60, 60 and 62 changes the averages are 50, 80, 60 and 61, and the fourth round
        // ends the loop. A first round with under 10 changes ends it at once.
        const int64_t m = (changes + previousChanges) >> 1;
        if (std::abs(m - previousM) < 5)
            break;
        previousChanges = changes;
        previousM = m;
        means();
    }
    return true;
}

// Grey quantile centres over the pixels in(x, y) selects.
template <typename In>
long initialCentres(const FMMyImg* img, int32_t k, int32_t* centres, In in)
{
    if (!img || !centres || !img->data || k < 1)
        return kBadValue;
    int64_t hist[256] = {0}, total = 0;
    for (int32_t y = 0; y < img->height; ++y)
        for (int32_t x = 0; x < img->width; ++x)
            if (in(x, y))
                ++hist[greyOf(at(img, y, x))], ++total;
    std::vector<int32_t> thresholds;
    int64_t cumulative = 0;
    int32_t bin = 0;
    for (int32_t j = 0; j < k - 1; ++j) {
        // 90 pixels and k = 3 give the targets 30 and 60. bin and cumulative run on from one
        // target to the next, and stepping past the bin just taken keeps the thresholds rising, as
        // the binary search below needs sorted input. If grey 100 holds all 90 pixels, the
        // thresholds are 100 and 101.
        const int64_t target = total * (j + 1) / k;
        bool found = false;
        for (; bin < 256; ++bin) {
            cumulative += hist[bin];
            if (cumulative >= target) {
                thresholds.push_back(bin++);
                found = true;
                break;
            }
        }
        if (!found)
            break;
    }
    std::vector<int64_t> sum(3 * static_cast<size_t>(k), 0), count(static_cast<size_t>(k), 0);
    for (int32_t y = 0; y < img->height; ++y)
        for (int32_t x = 0; x < img->width; ++x) {
            if (!in(x, y))
                continue;
            const uint8_t* p = at(img, y, x);
            const int32_t g = greyOf(p);
            // Counts the thresholds not above g, so a grey equal to a threshold goes to the upper
            // class: with thresholds 100 and 150, grey 99 is class 0, 100 is class 1 and 150 is
            // class 2.
            const int32_t cls = static_cast<int32_t>(std::upper_bound(thresholds.begin(), thresholds.end(), g) -
                                                     thresholds.begin());
            for (int c = 0; c < 3; ++c)
                sum[3 * cls + c] += p[c];
            ++count[cls];
        }
    // An empty class gets black as its centre. With nothing selected all centres are 0 and the
    // call still returns 0.
    for (int32_t j = 0; j < k; ++j)
        for (int c = 0; c < 3; ++c)
            centres[3 * j + c] = count[j] ? static_cast<int32_t>(sum[3 * j + c] / count[j]) : 0;
    return 0;
}

// Alternates between giving pixels to their nearest centre and moving the centres to the means.
// Unselected pixels keep what labels held, unlike in twoClass. The class index is stored in one
// byte and read back for the distortion, so k must not exceed 256. labels is walked over img's
// width and height and has to be at least that large.
template <typename In>
long kmeans(const FMMyImg* img, int32_t k, FMMyImg* labels, In in)
{
    if (!img || !labels || !img->data || !labels->data || k < 2)
        return kBadValue;
    const int32_t ch = img->channels > 0 ? img->channels : 1;
    std::vector<int32_t> seeds(3 * static_cast<size_t>(k));
    const long code = initialCentres(img, k, seeds.data(), in);
    if (code != 0)
        return code;
    std::vector<int64_t> centre(static_cast<size_t>(k) * ch, 0);
    for (int32_t j = 0; j < k; ++j)
        for (int32_t c = 0; c < ch && c < 3; ++c)
            centre[static_cast<size_t>(j) * ch + c] = seeds[3 * j + c];
    int64_t previous = 0;
    for (int guard = 0; guard < 1000; ++guard) {
        std::vector<int64_t> sum(centre.size(), 0), count(static_cast<size_t>(k), 0);
        for (int32_t y = 0; y < img->height; ++y)
            for (int32_t x = 0; x < img->width; ++x) {
                if (!in(x, y))
                    continue;
                const uint8_t* p = at(img, y, x);
                int32_t bestClass = 0;
                int64_t best = INT64_MAX;
                for (int32_t j = 0; j < k; ++j) {
                    int64_t d = 0;
                    for (int32_t c = 0; c < ch; ++c)
                        d += (p[c] - centre[static_cast<size_t>(j) * ch + c]) * (p[c] - centre[static_cast<size_t>(j) * ch + c]);
                    // Of equally near centres the lowest index wins.
                    if (d < best)
                        best = d, bestClass = j;
                }
                *at(labels, y, x) = static_cast<uint8_t>(bestClass);
                for (int32_t c = 0; c < ch; ++c)
                    sum[static_cast<size_t>(bestClass) * ch + c] += p[c];
                ++count[bestClass];
            }
        // A class that lost its pixels keeps its old centre, so it can win some back in a later
        // round.
        for (int32_t j = 0; j < k; ++j)
            if (count[j])
                for (int32_t c = 0; c < ch; ++c)
                    centre[static_cast<size_t>(j) * ch + c] = sum[static_cast<size_t>(j) * ch + c] / count[j];
        // Squared error of this round's labels against the centres just moved. previous starts at
        // 0, so a first error below 100 ends the loop too.
        int64_t distortion = 0;
        for (int32_t y = 0; y < img->height; ++y)
            for (int32_t x = 0; x < img->width; ++x) {
                if (!in(x, y))
                    continue;
                const uint8_t* p = at(img, y, x);
                const int32_t j = *at(labels, y, x);
                for (int32_t c = 0; c < ch; ++c)
                    distortion += (p[c] - centre[static_cast<size_t>(j) * ch + c]) * (p[c] - centre[static_cast<size_t>(j) * ch + c]);
            }
        if (std::abs(distortion - previous) < 100)
            break;
        previous = distortion;
    }
    return 0;
}

} // namespace

long FM_RGB2Grey(const FMMyImg* colour, FMMyImg* grey)
{
    if (!sameSize(colour, grey) || colour->channels < 3)
        return kBadValue;
    for (int32_t y = 0; y < colour->height; ++y)
        for (int32_t x = 0; x < colour->width; ++x)
            *at(grey, y, x) = static_cast<uint8_t>(greyOf(at(colour, y, x)));
    return 0;
}

// Inverts raw bytes, width * channels per row, and leaves row padding alone. src and dst may be
// the same image.
long FM_ReverseImgClr(const FMMyImg* src, FMMyImg* dst)
{
    if (!sameSize(src, dst) || src->channels != dst->channels)
        return kBadValue;
    const int32_t ch = src->channels > 0 ? src->channels : 1;
    for (int32_t y = 0; y < src->height; ++y)
        for (int32_t i = 0; i < src->width * ch; ++i)
            at(dst, y, 0)[i] = static_cast<uint8_t>(255 - at(src, y, 0)[i]);
    return 0;
}

long FM_Histgram_Grey(void* mem, const FMMyImg* img, int32_t hist[256])
{
    if (!img || !img->data || !hist)
        return kBadValue;
    return FM_Histgram_Grey_Local(mem, img, nullptr, hist);
}

// A null mask counts every pixel. The table is cleared first, so counts do not add up over calls.
long FM_Histgram_Grey_Local(void*, const FMMyImg* img, const FMMyImg* mask, int32_t hist[256])
{
    if (!img || !img->data || !hist || (mask && !mask->data) || (img->channels != 1 && img->channels != 3))
        return kBadValue;
    std::fill(hist, hist + 256, 0);
    for (int32_t y = 0; y < img->height; ++y)
        for (int32_t x = 0; x < img->width; ++x) {
            if (mask && *at(mask, y, x) != 255)
                continue;
            const uint8_t* p = at(img, y, x);
            ++hist[img->channels == 1 ? p[0] : greyOf(p)];
        }
    return 0;
}

// out must hold n * n * n counters. Bins are 256 / n wide, not always binWidth: 32 gives n = 8 and
// puts 200 in bin 8 * 200 >> 8 = 6, while 100 gives n = 2 bins of 128.
long FM_Histgram_RBG(const FMMyImg* colour, int32_t binWidth, int32_t* out)
{
    if (!colour || !colour->data || !out || binWidth < 1 || binWidth > 256 || colour->channels < 3)
        return kBadValue;
    const int32_t n = 256 / binWidth;
    std::fill(out, out + n * n * n, 0);
    for (int32_t y = 0; y < colour->height; ++y)
        for (int32_t x = 0; x < colour->width; ++x) {
            const uint8_t* p = at(colour, y, x);
            ++out[((n * p[0]) >> 8) + n * ((n * p[1]) >> 8) + n * n * ((n * p[2]) >> 8)];
        }
    return 0;
}

// Modes 0 and 1 write one side of the threshold and leave the rest of mask as it was, so mask must
// be filled beforehand. Mode 0 with t = 100, then mode 1 with t = 50, sets greys over 100, clears
// those up to 50 and keeps the earlier mask between.
long FM_Thresh_Proces(const FMMyImg* grey, FMMyImg* mask, int32_t t, int32_t mode)
{
    if (!grey || !mask || !grey->data || !mask->data)
        return kNull;
    for (int32_t y = 0; y < grey->height; ++y)
        for (int32_t x = 0; x < grey->width; ++x) {
            const int32_t g = *at(grey, y, x);
            uint8_t& m = *at(mask, y, x);
            if (mode == 0 && g > t)
                m = 255;
            else if (mode == 1 && g <= t)
                m = 0;
            else if (mode == 2)
                m = g > t ? 255 : 0;
        }
    return 0;
}

int32_t FM_Otsu_Local(void*, const FMMyImg* grey, const FMMyImg* mask, FMMyImg* out, int32_t* score)
{
    if (!sameSize(grey, mask) || !sameSize(grey, out) || !score)
        return static_cast<int32_t>(kBadValue);
    int32_t h[256] = {0};
    int64_t n = 0, s = 0;
    forMasked(grey, mask, [&](int32_t, int32_t, uint8_t v) { ++h[v], ++n, s += v; });
    if (n == 0)
        return static_cast<int32_t>(kEmpty);
    float best;
    const int32_t threshold = otsu(h, n, s, &best, false);
    *score = static_cast<int32_t>(best);
    // With threshold -1 the grey test holds for all values, so a region that cannot be split is
    // marked whole. out may be mask, as a mask byte is read before its position is written.
    for (int32_t y = 0; y < grey->height; ++y)
        for (int32_t x = 0; x < grey->width; ++x)
            *at(out, y, x) = *at(mask, y, x) == 255 && *at(grey, y, x) >= threshold ? 255 : 0;
    return threshold;
}

// Several paths return a threshold without writing out: the raw one for a score under 200, the one
// lowered by 8 when a later test fails. The return value alone does not tell these from success.
int32_t FM_Otsu_Local_Rect(void*, const FMMyImg* grey, const FMMyImg* mask, FRRect r, int32_t flag, FMMyImg* out,
                           int32_t* score)
{
    // The last row and column are refused too: for a width of 100, right may be 98 at most.
    if (!grey || !mask || !out || !score || !grey->data || !mask->data || !out->data || r.left < 0 || r.top < 0 ||
        r.right >= grey->width - 1 || r.bottom >= grey->height - 1)
        return static_cast<int32_t>(kEmpty);
    int32_t h[256] = {0};
    int64_t n = 0, s = 0;
    for (int32_t y = r.top; y <= r.bottom; ++y)
        for (int32_t x = r.left; x <= r.right; ++x)
            if (*at(mask, y, x) == 255) {
                const uint8_t v = *at(grey, y, x);
                ++h[v], ++n, s += v;
            }
    if (n == 0)
        return static_cast<int32_t>(kEmpty);
    float best;
    int32_t threshold = otsu(h, n, s, &best, true);
    *score = static_cast<int32_t>(best);
    // A score of 200 needs means at least 29 apart, as p * (1 - p) is at most 1/4 and 28 * 28 / 4
    // = 196. Past this line the threshold therefore comes from a real split and is not -1.
    if (best < 200.0f)
        return threshold;
    // A split at 100 becomes 92, and the greater-than tests below then take greys from 93 up.
    threshold -= 8;
    int64_t f = 0, fx = 0, fy = 0, ox = 0, oy = 0, others = 0;
    for (int32_t y = r.top; y <= r.bottom; ++y)
        for (int32_t x = r.left; x <= r.right; ++x) {
            // Unmasked pixels count among the others, so f + others is the rectangle's area while
            // n covers masked pixels alone.
            if (*at(mask, y, x) == 255 && *at(grey, y, x) > threshold)
                ++f, fx += x, fy += y;
            else
                ++others, ox += x, oy += y;
        }
    if (f == 0 || f == n)
        return threshold;
    if (flag == 0 && others > 0) {
        // The slope is a whole-number quotient: centres 10 across and 19 down give 1 and pass, 10
        // and 20 give 2 and fail. Equal cx values are caught first, as they would divide by zero.
        const int64_t cx0 = ox / others, cy0 = oy / others, cx1 = fx / f, cy1 = fy / f;
        if (cx1 == cx0 || std::abs((cy0 - cy1) / (cx0 - cx1)) > 1)
            return threshold;
    }
    for (int32_t y = r.top; y <= r.bottom; ++y)
        for (int32_t x = r.left; x <= r.right; ++x)
            *at(out, y, x) = *at(mask, y, x) == 255 && *at(grey, y, x) > threshold ? 255 : 0;
    return threshold;
}

// Failure is not signalled: on a size mismatch out is untouched, and for a width of 1, which has
// no central third, it ends all 0.
void FM_Kmeans(const FMMyImg* colour, FMMyImg* out)
{
    if (!sameSize(colour, out) || colour->channels < 3)
        return;
    twoClass(colour, out, [](int32_t, int32_t) { return true; });
}

long FM_Kmeans_local(const FMMyImg* colour, const FMMyImg* region, FMMyImg* out)
{
    if (!sameSize(colour, out) || !sameSize(colour, region) || colour->channels < 3)
        return kBadValue;
    // A height of 0 or 1 has no central third. Returning here leaves out untouched, whereas a
    // failure inside twoClass has already overwritten it.
    if (colour->height / 3 >= 2 * colour->height / 3)
        return kEmpty;
    const bool ok = twoClass(colour, out, [&](int32_t x, int32_t y) { return *at(region, y, x) == 255; });
    return ok ? 0 : kEmpty;
}

long FM_Kmeans3(const FMMyImg* colour, FMMyImg* labels)
{
    if (!sameSize(colour, labels) || colour->channels < 3)
        return kBadValue;
    const int32_t w = colour->width, h = colour->height;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *at(labels, y, x) = (y >= h / 3 && y < 2 * h / 3 && x >= w / 3 && x < 2 * w / 3) ? 255
                                        : y < h / 3                                                  ? 128
                                                                                                     : 0;
    // The index order must match the one used for sum, count and mean below: 0 for 255, 1 for 128,
    // 2 for 0.
    const uint8_t kLabels[3] = {255, 128, 0};
    for (int guard = 0; guard < 1000; ++guard) {
        int64_t sum[3][3] = {}, count[3] = {};
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t l = *at(labels, y, x);
                const int i = l == 255 ? 0 : l == 128 ? 1 : 2;
                for (int c = 0; c < 3; ++c)
                    sum[i][c] += at(colour, y, x)[c];
                ++count[i];
            }
        int64_t mean[3][3];
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 3; ++c)
                mean[i][c] = count[i] ? sum[i][c] / count[i] : 0;   // an empty label's mean sits at black
        int64_t changes = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* p = at(colour, y, x);
                int32_t d[3];
                // The squared distance is at most 3 * 255 * 255 = 195075, so the cast to int32_t
                // loses nothing.
                for (int i = 0; i < 3; ++i)
                    d[i] = LSQRT(static_cast<int32_t>(dist2(p, mean[i])));
                uint8_t& l = *at(labels, y, x);
                // A mean takes the pixel only when strictly nearer than both others; on a tie for
                // nearest the present label stays.
                uint8_t next = l;
                for (int i = 0; i < 3; ++i)
                    if (d[i] < d[(i + 1) % 3] && d[i] < d[(i + 2) % 3])
                        next = kLabels[i];
                if (next != l)
                    l = next, ++changes;
            }
        if (changes < 5)
            break;
    }
    return 0;
}

long FM_KmeansInitial(void*, const FMMyImg* colour, int32_t k, int32_t* centres)
{
    return initialCentres(colour, k, centres, [](int32_t, int32_t) { return true; });
}

// centres must hold 3 * k values, and mask must cover colour's width and height.
long FM_KmeansInitial_local(void*, const FMMyImg* colour, const FMMyImg* mask, int32_t k, int32_t* centres)
{
    if (!colour || !mask || !mask->data)
        return kBadValue;
    return initialCentres(colour, k, centres, [&](int32_t x, int32_t y) { return *at(mask, y, x) == 255; });
}

long FM_KmeansNew(void*, const FMMyImg* img, int32_t k, FMMyImg* labels)
{
    return kmeans(img, k, labels, [](int32_t, int32_t) { return true; });
}

long FM_kmeansNew_local(void*, const FMMyImg* img, const FMMyImg* mask, int32_t k, FMMyImg* labels)
{
    if (!mask || !mask->data)
        return kBadValue;
    return kmeans(img, k, labels, [&](int32_t x, int32_t y) { return *at(mask, y, x) == 255; });
}

// Wraps below 0: 10 - 20 gives 246.
long FM_ImgAbstract(const FMMyImg* a, const FMMyImg* b, FMMyImg* out)
{
    return binaryOp(a, b, out, [](uint8_t p, uint8_t q) { return static_cast<uint8_t>(p - q); });
}

// Two marked mask pixels give 255 + 255 = 254 modulo 256, which no longer passes a test for 255.
long FM_ImgAdd(const FMMyImg* a, const FMMyImg* b, FMMyImg* out)
{
    return binaryOp(a, b, out, [](uint8_t p, uint8_t q) { return static_cast<uint8_t>(p + q); });
}

// On masks of 0 and 255 the result is 255 only where both are marked.
long FM_ImgIntersect(const FMMyImg* a, const FMMyImg* b, FMMyImg* out)
{
    return binaryOp(a, b, out, [](uint8_t p, uint8_t q) { return std::min(p, q); });
}

long FM_MakeSameSize(FMMyImg* dst, const FMMyImg* src, uint8_t fill)
{
    if (!dst || !src || !dst->data || !src->data)
        return kNull;
    if (dst->channels != src->channels)
        return kBadValue;
    // Copied as one block, row padding included, so the rows line up when both steps agree.
    if (dst->width == src->width && dst->height == src->height) {
        std::memcpy(dst->data, src->data, static_cast<size_t>(std::min(dst->size, src->size)));
        return 0;
    }
    // The images share their top left corner, without scaling: a one-channel 4 x 4 source in a 6 x
    // 3 destination gives three rows of four copied bytes and two filled ones.
    for (int32_t y = 0; y < dst->height; ++y) {
        uint8_t* d = at(dst, y, 0);
        for (int32_t x = 0; x < dst->width; ++x)
            d[x] = y < src->height && x < src->width ? at(src, y, 0)[x] : fill;
    }
    return 0;
}

/*
 * Finds skin-coloured seed points in an image rectangle and thins them by colour. FRGenerateSeeds
 * samples a grid inside an ellipse and fills the parallel point and colour arrays of a seed set.
 * FRMidColor condenses a colour list into one typical colour, and FRFilterSeeds sorts a set by
 * distance to such a reference and shortens it in place. Colours are packed as Y in bits 16 to 23,
 * U in 8 to 15 and V in 0 to 7, and points and colours must always move together.
 */
#include "face/image/FRSeeds.h"

#include "face/image/FRImgFmt.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int32_t kMidColourMax = 512;

int32_t yOf(uint32_t c) { return static_cast<int32_t>((c >> 16) & 0xFFu); }
int32_t uOf(uint32_t c) { return static_cast<int32_t>((c >> 8) & 0xFFu); }
int32_t vOf(uint32_t c) { return static_cast<int32_t>(c & 0xFFu); }

// Inside the grid's ellipse: the weights are 2^30 over the squared radii,
// the sum in 64 bits.
bool inGridEllipse(int64_t dx, int64_t dy, int64_t rx, int64_t ry)
{
    // Division truncates, so a point exactly on an axis end still passes: rx = 3 gives 9 *
    // 119304647 = 2^30 - 1.
    const int64_t one = int64_t(1) << 30;
    return dx * dx * (one / (rx * rx)) + dy * dy * (one / (ry * ry)) <= one;
}

// Selects the item of rank n / 2 by partitioning around the last item, reordering the array. For
// even n this is the upper median: {7, 3, 9, 1} gives 7. Needs n >= 1.
template <typename T>
uint32_t quickSelect(T* a, int32_t n)
{
    const int32_t k = n / 2;
    int32_t lo = 0, hi = n - 1;
    while (lo < hi) {
        const T pivot = a[hi];
        int32_t p = lo;
        for (int32_t i = lo; i < hi; ++i)
            if (a[i] < pivot)
                std::swap(a[i], a[p++]);
        std::swap(a[p], a[hi]);
        if (p == k)
            return a[p];
        if (k < p)
            hi = p - 1;
        else
            lo = p + 1;
    }
    return a[k];
}

} // namespace

bool FRIsSkinColour(uint32_t c)
{
    // The u <= v test matters only where the ranges overlap: u = 135 with v = 130 is refused
    // though each is in range.
    const int32_t y = yOf(c), u = uOf(c), v = vOf(c);
    return u <= v && y >= 32 && u >= 75 && u <= 140 && v >= 128 && v <= 189;
}

// Squared distance that weighs chroma far above luma, so lighting differences count little: dy =
// 16, du = 4, dv = 3 gives 32 + 36 + 8 = 76.
int32_t FRSkinDistance(uint32_t c, uint32_t r)
{
    const int32_t dy = yOf(c) - yOf(r), du = uOf(c) - uOf(r), dv = vOf(c) - vOf(r);
    return 2 * du * du + 4 * dv * dv + ((dy * dy) >> 5);
}

// Selection sort, nearest first, keeping the arrays in step; points may be null.
void FRSortSeedsByDistance(FRSeedPoint* points, uint32_t* colours, int32_t* d, int32_t count)
{
    for (int32_t i = 0; i + 1 < count; ++i) {
        int32_t best = i;
        for (int32_t j = i + 1; j < count; ++j)
            if (d[j] < d[best])
                best = j;
        if (best == i)
            continue;
        std::swap(d[i], d[best]);
        std::swap(colours[i], colours[best]);
        if (points)
            std::swap(points[i], points[best]);
    }
}

// The margin a is counted in grid steps. For a >= 0 the grid has at most 16 columns and 17 rows,
// which bounds the room the seed arrays need; coordinates must fit 16 bits. A degenerate rectangle
// returns FR_OK with no seeds, while a grid without a single hit returns FR_ERR_NO_SEED.
long FRGenerateSeeds(const FRImg* image, const FRRect* rect, FRSeedSet* seeds, int32_t a)
{
    if (!image || !rect || !seeds || !seeds->points || !seeds->colours)
        return FR_ERR_ARG;
    seeds->count = 0;
    const int32_t L = rect->left, T = rect->top, R = rect->right, B = rect->bottom;
    // Rounded up, so a non-empty side never gives step 0, which would loop forever; a width of 170
    // gives 11.
    const int32_t stepx = (R - L + 15) / 16, stepy = (B - T + 15) / 16;
    const int32_t cx = (L + R) / 2;
    const int32_t xEnd = R - a * stepx;
    const int32_t rx = xEnd - cx;
    if (rx <= 0 || B - T <= 0 || R - L <= 0)
        return FR_OK;
    const int32_t yStart = T + a * stepy;
    const int32_t yEnd = B - a * stepx;
    const int32_t cy = (yStart + yEnd) / 2;
    const int32_t ry = yEnd - cy;
    if (ry <= 0)
        return FR_OK;
    const int32_t yLast = std::min(yEnd, image->height - 1);
    if (yStart > yLast)
        return FR_ERR_NO_SEED;
    const uint32_t f = image->format;
    int32_t n = 0;
    for (int32_t y = yStart; y <= yLast; y += stepy) {
        // The 4x4 window reaches from 2 before to 1 after the point and must lie wholly inside the
        // image.
        if (y < 2 || y + 2 > image->height)
            continue;
        for (int32_t x = L + a * stepx; x < xEnd; x += stepx) {
            if (x < 2 || x + 2 > image->width)
                continue;
            if (!inGridEllipse(x - cx, y - cy, rx, ry))
                continue;
            uint32_t s0 = 0, s1 = 0, s2 = 0;
            for (int32_t j = y - 2; j < y + 2; ++j)
                for (int32_t i = x - 2; i < x + 2; ++i) {
                    const uint32_t p = FRImgGetPixel(image, i, j);
                    s0 += (p >> 16) & 0xFFu;
                    s1 += (p >> 8) & 0xFFu;
                    s2 += p & 0xFFu;
                }
            // Rounded mean of the 16 samples.
            const uint32_t m0 = (s0 + 8) >> 4, m1 = (s1 + 8) >> 4, m2 = (s2 + 8) >> 4;
            uint32_t yuv = m0 << 16 | m1 << 8 | m2;
            // Other formats are taken as YUV already; for BGR the outer channels are swapped
            // first.
            if (f == FR_FMT_RGB || f == FR_FMT_RGB565)
                FRRGB2YUV(yuv, &yuv);
            else if (f == FR_FMT_BGR)
                FRRGB2YUV(m2 << 16 | m1 << 8 | m0, &yuv);
            if (!FRIsSkinColour(yuv))
                continue;
            seeds->points[n] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
            seeds->colours[n] = yuv & 0xFFFFFFu;
            ++n;
        }
    }
    seeds->count = n;
    return n ? long(FR_OK) : long(FR_ERR_NO_SEED);
}

// Element 16 selects 8-bit items and 32 selects 16-bit ones. The array is left reordered.
uint32_t FRFindMidian(void* array, int32_t n, int32_t element)
{
    if (element != 16 && element != 32)
        return 0xFFFFFFFFu;
    if (!array || n < 1)
        return 0;
    if (element == 16)
        return quickSelect(static_cast<uint8_t*>(array), n);
    return quickSelect(static_cast<uint16_t*>(array), n);
}

// The first of equal maxima wins.
uint32_t FRFindMaxIndex(const uint16_t* array, uint32_t n, int32_t element)
{
    if (element != 32)
        return 0xFFFFFFFFu;
    if (n < 2 || !array)
        return 0;
    uint32_t best = 0;
    for (uint32_t i = 1; i < n; ++i)
        if (array[i] > array[best])
            best = i;
    return best;
}

// Combines the median luma with the fullest U and V bins. Bins are 4 wide and answer with their
// middle: u = 117 falls in bin 29 and returns 118. Only the first 512 colours count, and 0 also
// reports a failed allocation.
uint32_t FRMidColor(void* memContext, const uint32_t* colours, int32_t count)
{
    if (!colours || count < 1)
        return 0;
    count = std::min(count, kMidColourMax);
    uint8_t* luma = static_cast<uint8_t*>(FRJMemAlloc(memContext, kMidColourMax));
    if (!luma)
        return 0;
    uint16_t bu[64] = {}, bv[64] = {};
    for (int32_t i = 0; i < count; ++i) {
        luma[i] = static_cast<uint8_t>(yOf(colours[i]));
        ++bu[uOf(colours[i]) / 4];
        ++bv[vOf(colours[i]) / 4];
    }
    const uint32_t m = FRFindMidian(luma, count, 16);
    FRJMemFree(memContext, luma);
    const uint32_t iu = FRFindMaxIndex(bu, 64, 32), iv = FRFindMaxIndex(bv, 64, 32);
    return m << 16 | (4 * iu + 2) << 8 | (4 * iv + 2);
}

long FRFilterSeeds(void* memContext, uint32_t reference, FRSeedSet* seeds, int32_t spacing)
{
    if (!seeds || (seeds->count > 0 && (!seeds->points || !seeds->colours)))
        return FR_ERR_ARG;
    const int32_t count = std::max(seeds->count, 0);
    int32_t* d = static_cast<int32_t*>(FRJMemAlloc(memContext, sizeof(int32_t) * (count > 0 ? count : 1)));
    if (!d)
        return FR_ERR_MEMORY;
    for (int32_t i = 0; i < count; ++i)
        d[i] = FRSkinDistance(seeds->colours[i], reference);
    FRSortSeedsByDistance(seeds->points, seeds->colours, d, count);
    // Drops the farthest tenth; a single seed gives n = 0 and is handled below.
    int32_t n = (9 * count) / 10;
    if (spacing > 0) {
        int32_t kept = 0;
        for (int32_t i = 0; i < n; ++i) {
            // The kept seed of index m must lie at least spacing * m away, so with spacing 10 the
            // distances 0, 4, 12, 15, 20 leave 0, 12, 20. Order stays ascending, which the cut
            // below relies on.
            if (d[i] < spacing * kept)
                continue;
            seeds->points[kept] = seeds->points[i];
            seeds->colours[kept] = seeds->colours[i];
            d[kept] = d[i];
            ++kept;
        }
        n = kept;
    }
    // Positions 0 to j - 1 lie within distance 512; beyond them only the
    // seeds brighter than 240 are kept, moved up behind them. The list ends
    // with the last seed kept. A list too short for the cut keeps its one
    // seed (an empty list stays empty).
    int32_t j = n;
    while (j >= 1 && d[j - 1] > 512)
        --j;
    if (j == 0 && n <= 0) {
        seeds->count = std::min(count, 1);
        FRJMemFree(memContext, d);
        return FR_OK;
    }
    int32_t k = j;
    for (int32_t i = j; i < n; ++i) {
        if (yOf(seeds->colours[i]) <= 240)
            continue;
        // Swapping d as well keeps the three arrays aligned; rejected seeds drift behind k and
        // fall outside the new count, which can be 0.
        std::swap(seeds->points[i], seeds->points[k]);
        std::swap(seeds->colours[i], seeds->colours[k]);
        std::swap(d[i], d[k]);
        ++k;
    }
    seeds->count = k;
    FRJMemFree(memContext, d);
    return FR_OK;
}

/*
 * Measures colour differences and distances around pixels, draws bands along mask edges, and
 * cleans masks up by rows, columns and connected regions. The 32-bit measures are written through
 * out32, which expects rows without padding. rowRuns serves the clean-ups that work on horizontal
 * runs of 255. The two region filters first erase short runs from the mask they are given, label
 * what remains through Components, mark the regions to drop and clear those in the output. No
 * state is kept between calls.
 */
#include "face/matting/FMLocalMeasure.h"

#include "face/matting/FMGreyStat.h"
#include "face/matting/FMLabel.h"
#include "face/matting/FMMath.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr long kBadValue = -4002;
constexpr long kNull = -4003;
constexpr long kNoMemory = -201;
constexpr int32_t kFar = 1 << 30;

uint8_t* at(const FMMyImg* img, int32_t y, int32_t x)
{
    return static_cast<uint8_t*>(img->data) + static_cast<ptrdiff_t>(y) * img->step +
           static_cast<ptrdiff_t>(x) * (img->channels > 0 ? img->channels : 1);
}

// A 32-bit output with packed rows: element c of pixel (x, y).
int32_t& out32(FMMyImg* img, int32_t y, int32_t x, int32_t c)
{
    return static_cast<int32_t*>(img->data)[(static_cast<size_t>(y) * img->width + x) * img->channels + c];
}

bool fits(const FMMyImg* a, const FMMyImg* b)
{
    return a && b && a->data && b->data && a->width == b->width && a->height == b->height;
}

// Sums absolute, not squared, differences between the centre pixel and a square of side 2r + 1,
// for three channels. Without a mask the result is the mean, with one it is the raw sum, so the
// two outputs differ in scale. Pixels within r of the border, and those the mask leaves out, keep
// their old output.
long varianceOf(const FMMyImg* window, const FMMyImg* centre, const FMMyImg* mask, FMMyImg* out, int32_t r)
{
    if (!fits(window, centre) || !fits(window, out) || (mask && !fits(window, mask)) || r < 0 || window->channels < 3 ||
        centre->channels < 3 || out->channels < 3 || out->depth != 32)
        return kBadValue;
    const int32_t w = window->width, h = window->height;
    if (h <= 2 * r)
        return 0;
    // The reciprocal of the window size in 16-bit fixed point, rounded down, so a mean can come
    // out one low: for r = 1 it is 65536 / 9 = 7281, and a sum of 90 gives 655290 >> 16 = 9.
    const uint64_t k = 65536u / static_cast<uint64_t>((2 * r + 1) * (2 * r + 1));
    for (int32_t y = r; y < h - r; ++y)
        for (int32_t x = r; x < w - r; ++x) {
            if (mask && *at(mask, y, x) != 255)
                continue;
            const uint8_t* c = at(centre, y, x);
            int64_t sum[3] = {0, 0, 0};
            for (int32_t dy = -r; dy <= r; ++dy)
                for (int32_t dx = -r; dx <= r; ++dx) {
                    const uint8_t* p = at(window, y + dy, x + dx);
                    for (int ch = 0; ch < 3; ++ch)
                        sum[ch] += std::abs(c[ch] - p[ch]);
                }
            for (int ch = 0; ch < 3; ++ch)
                out32(out, y, x, ch) = mask ? static_cast<int32_t>(sum[ch])
                                            : static_cast<int32_t>((k * static_cast<uint64_t>(sum[ch])) >> 16);
        }
    return 0;
}

// The runs of 255 of a row, found in `row` and cleared in `out` (which may
// be the same row) when pick(start, end) says so.
template <typename Pick>
void rowRuns(const uint8_t* row, uint8_t* out, int32_t n, Pick pick)
{
    // A run is measured to its end before it is cleared and the scan resumes behind it, which lets
    // row and out be the same memory. Values other than 255 end a run and are not cleared.
    for (int32_t s = 0; s < n;) {
        if (row[s] != 255) {
            ++s;
            continue;
        }
        int32_t e = s;
        while (e < n && row[e] == 255)
            ++e;
        if (pick(s, e))
            std::memset(out + s, 0, static_cast<size_t>(e - s));
        s = e;
    }
}

void eraseShortRows(FMMyImg* mask, int32_t maxLength)
{
    for (int32_t y = 0; y < mask->height; ++y)
        rowRuns(at(mask, y, 0), at(mask, y, 0), mask->width, [&](int32_t s, int32_t e) { return e - s <= maxLength; });
}

// Labels the non-zero pixels of an 8-bit mask.
struct Components
{
    FMMyImg* labels = nullptr;
    FMRegion* list = nullptr;
    int32_t n = 0;
    ~Components()
    {
        std::free(list);
        FM_ReleaseImg(nullptr, &labels);
    }
    // To be called once per object, since it overwrites the pointers that the destructor releases.
    // The mask is widened first because the labelling takes 32-bit images only.
    long of(const FMMyImg* mask)
    {
        FMMyImg* wide = FM_CreateImg(nullptr, mask->width, mask->height, 32, 1);
        labels = FM_CreateImg(nullptr, mask->width, mask->height, 32, 1);
        if (!wide || !labels) {
            FM_ReleaseImg(nullptr, &wide);
            return kNoMemory;
        }
        FM_U1to_I32(mask, wide);
        n = FM_Connectivity_labeling2(nullptr, wide, 0, labels, &list);
        FM_ReleaseImg(nullptr, &wide);
        return n < 0 ? n : 0;
    }
    int32_t labelAt(int32_t y, int32_t x) const { return reinterpret_cast<const int32_t*>(at(labels, y, 0))[x]; }
    void clearMarked(FMMyImg* out, const std::vector<bool>& marked) const
    {
        for (int32_t y = 0; y < out->height; ++y)
            for (int32_t x = 0; x < out->width; ++x) {
                const int32_t l = labelAt(y, x);
                if (l >= 1 && l <= n && marked[l - 1])
                    *at(out, y, x) = 0;
            }
    }
};

} // namespace

// Writes, for the upper left, upper, upper right and right neighbours, a weight that falls with
// the squared colour distance: 2040 for equal colours, 2040 / 26 = 78 for differences of 3, 4 and
// 0, and 0 from a distance of 2040 on. The other four directions are the same pairs seen from the
// neighbour. The image's outermost pixels are not written.
long FM_Get_Gradient(const FMMyImg* colour, FMMyImg* out)
{
    if (!fits(colour, out) || colour->channels < 3 || out->channels < 4 || out->depth != 32)
        return kBadValue;
    const int32_t w = colour->width, h = colour->height;
    if (h <= 1)
        return 0;
    for (int32_t y = 1; y <= h - 2; ++y)
        for (int32_t x = 1; x <= w - 2; ++x) {
            const uint8_t* p = at(colour, y, x);
            const uint8_t* q[4] = {at(colour, y - 1, x - 1), at(colour, y - 1, x), at(colour, y - 1, x + 1),
                                   at(colour, y, x + 1)};
            for (int k = 0; k < 4; ++k) {
                uint32_t d = 0;
                for (int c = 0; c < 3; ++c)
                    d += static_cast<uint32_t>((p[c] - q[k][c]) * (p[c] - q[k][c]));
                out32(out, y, x, k) = static_cast<int32_t>(2040u / (d + 1));
            }
        }
    return 0;
}

long FM_Get_variance(const FMMyImg* window, const FMMyImg* centre, FMMyImg* out, int32_t radius)
{
    return varianceOf(window, centre, nullptr, out, radius);
}

long FM_Get_local_variance(const FMMyImg* window, const FMMyImg* centre, const FMMyImg* mask, FMMyImg* out,
                           int32_t radius)
{
    if (!mask)
        return kBadValue;
    return varianceOf(window, centre, mask, out, radius);
}

// City-block distance to the rim of the area holding v: 0 on the rim, negative inside, positive
// outside. Rim pixels hold v and lie on the image border or have one of their eight neighbours
// different. In a 5 x 5 image filled with v the centre gets -2 and the ring around it -1. Without
// any v pixel the output stays at kFar.
long FM_CalcSignedDistance(const FMMyImg* img, FMMyImg* out, uint8_t v)
{
    if (!fits(img, out) || out->depth != 32)
        return kNull;
    const int32_t w = img->width, h = img->height;
    auto is = [&](int32_t x, int32_t y) { return *at(img, y, x) == v; };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            bool seed = false;
            if (is(x, y)) {
                // A border pixel is a seed at once, which also keeps the neighbour loops from
                // reading outside the image.
                seed = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                for (int32_t dy = -1; dy <= 1 && !seed; ++dy)
                    for (int32_t dx = -1; dx <= 1 && !seed; ++dx)
                        seed = !is(x + dx, y + dy);
            }
            out32(out, y, x, 0) = seed ? 0 : kFar;
        }
    auto d = [&](int32_t x, int32_t y) { return x < 0 || y < 0 || x >= w || y >= h ? kFar : out32(out, y, x, 0); };
    auto relax = [&](int32_t x, int32_t y, int32_t ny, int32_t nx) {
        const int32_t m = std::min(d(x, ny), d(nx, y));
        if (m < kFar && m + 1 < out32(out, y, x, 0))
            out32(out, y, x, 0) = m + 1;
    };
    // Four sweeps, each bringing distances from the seeds in one quadrant. The loop directions
    // must match the neighbours passed to relax, so that both are up to date when they are read.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            relax(x, y, y - 1, x - 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = w; x-- > 0;)
            relax(x, y, y - 1, x + 1);
    for (int32_t y = h; y-- > 0;)
        for (int32_t x = 0; x < w; ++x)
            relax(x, y, y + 1, x - 1);
    for (int32_t y = h; y-- > 0;)
        for (int32_t x = w; x-- > 0;)
            relax(x, y, y + 1, x + 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (is(x, y))
                out32(out, y, x, 0) = -out32(out, y, x, 0);
    return 0;
}

// Dims the rim of the bright area in passes - 1 rounds with rising thresholds. The first takes
// pixels above 0.4 * 255 = 102 and scales those on the rim by 614 / 1024, so 200 becomes 119; the
// next thresholds at 153, where that pixel no longer counts, so the rim moves inwards. The factor
// stops at 0.9.
long FM_WeakenEdge(void* mem, FMMyImg* img, int32_t r, int32_t passes)
{
    if (!img || !img->data)
        return kNull;
    FMMyImg* mask = FM_CreateImg(mem, img->width, img->height, 8, 1);
    if (!mask)
        return kNoMemory;
    float previous = 0.4f;
    for (int32_t k = 1; k < passes; ++k) {
        const float f = std::min(0.9f, previous + 0.2f);
        const int32_t t = static_cast<int32_t>(previous * 255.0f);
        // A snapshot of the round's start: pixels dimmed during the round do not turn their
        // neighbours into edges.
        for (int32_t y = 0; y < img->height; ++y)
            for (int32_t x = 0; x < img->width; ++x)
                *at(mask, y, x) = *at(img, y, x) > t ? 255 : 0;
        const int32_t q = static_cast<int32_t>(f * 1024.0f);
        for (int32_t y = r; y < img->height - r; ++y)
            for (int32_t x = r; x < img->width - r; ++x) {
                if (!*at(mask, y, x))
                    continue;
                bool edge = false;
                for (int32_t dy : {-r, 0, r})
                    for (int32_t dx : {-r, 0, r})
                        edge = edge || ((dx || dy) && !*at(mask, y + dy, x + dx));
                if (edge)
                    *at(img, y, x) = static_cast<uint8_t>((*at(img, y, x) * q) >> 10);
            }
        previous = f;
    }
    FM_ReleaseImg(mem, &mask);
    return 0;
}

namespace {

// Stamps a cross with arms of r pixels for each v pixel that has a 4-neighbour other than v. The
// ranges must stay r away from the borders, as neither the arms nor the neighbour reads are
// checked here. src must not share memory with out, or fresh marks would alter the tests.
long band(const FMMask* src, FMMask* out, int32_t y0, int32_t y1, int32_t x0, int32_t x1, int32_t r, uint8_t v,
          uint8_t fill)
{
    auto s = [&](int32_t x, int32_t y) { return src->data[static_cast<ptrdiff_t>(y) * src->pitch + x]; };
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            if (s(x, y) != v || (s(x - 1, y) == v && s(x + 1, y) == v && s(x, y - 1) == v && s(x, y + 1) == v))
                continue;
            for (int32_t i = -r; i <= r; ++i) {
                out->data[static_cast<ptrdiff_t>(y) * out->pitch + x + i] = fill;
                out->data[static_cast<ptrdiff_t>(y + i) * out->pitch + x] = fill;
            }
        }
    return 0;
}

bool bandFits(const FMMask* src, const FMMask* out, int32_t r)
{
    return r > 0 && 2 * r + 1 < src->width && 2 * r + 1 < src->height && out->width == src->width &&
           out->height == src->height;
}

} // namespace

long FM_MskBandRegion(const FMMask* src, FMMask* out, int32_t r, uint8_t v, uint8_t fill)
{
    if (!src || !out || !src->data || !out->data)
        return kNull;
    if (!bandFits(src, out, r))
        return kBadValue;
    for (int32_t y = 0; y < out->height; ++y)
        std::memset(out->data + static_cast<ptrdiff_t>(y) * out->pitch, 0, static_cast<size_t>(out->width));
    return band(src, out, r, src->height - r, r, src->width - r, r, v, fill);
}

// Unlike the full form, this does not clear out, so the new band is added to what it holds.
long FM_MskBandRegion_loc(const FMMask* src, FMMask* out, FRRect rect, int32_t r, uint8_t v, uint8_t fill)
{
    if (!src || !out || !src->data || !out->data)
        return kNull;
    if (!bandFits(src, out, r))
        return kBadValue;
    const int32_t w = src->width, h = src->height;
    // With r = 5 and 100 rows, a rectangle from -10 to 200 is cut to rows 5 to 94, which keeps the
    // arms inside the image.
    const int32_t y0 = std::min(std::max(rect.top, r), h - r - 1), y1 = std::max(std::min(rect.bottom, h - r), 0);
    const int32_t x0 = std::min(std::max(rect.left, r), w - r - 1), x1 = std::max(std::min(rect.right, w - r), 0);
    return band(src, out, y0, y1, x0, x1, r, v, fill);
}

long FM_Line_Erase_X(FMMyImg* mask, const void* context, int32_t length)
{
    if (!mask || !mask->data || !context)
        return kNull;
    for (int32_t y = 0; y < mask->height; ++y)
        rowRuns(at(mask, y, 0), at(mask, y, 0), mask->width, [&](int32_t s, int32_t e) { return e - s < length; });
    return 0;
}

long FM_Shape_filter(const FMMyImg* head, FRRect rect, FMMyImg* out)
{
    if (!fits(head, out))
        return kBadValue;
    const int32_t w = head->width;
    for (int32_t y = 0; y < head->height; ++y)
        std::memcpy(at(out, y, 0), at(head, y, 0), static_cast<size_t>(w));
    auto extent = [&](int32_t y) {
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < w; ++x)
            if (*at(head, y, x) == 255) {
                first = first < 0 ? x : first;
                last = x;
            }
        return first < 0 ? 0 : last - first;
    };
    int32_t n = std::max(0, std::min(rect.top + (rect.bottom - rect.top) / 8, head->height - 1));
    // Walks up two rows at a time to where the shape widens again: successive extents of 40, 43
    // and 46 stop it, as does one above twice the extent two samples back plus 2. Starting from
    // the full width keeps the first two samples from stopping the walk. Near the top n becomes 0
    // and no rows are cleared.
    int32_t e1 = w, e2 = w;
    for (;;) {
        if (n - 2 < 1) {
            n = 0;
            break;
        }
        n -= 2;
        const int32_t e = extent(n);
        if ((e2 + 1 < e1 && e1 + 1 < e) || 2 * e2 + 2 < e)
            break;
        e2 = e1;
        e1 = e;
    }
    for (int32_t y = 0; y < n; ++y)
        std::memset(at(out, y, 0), 0, static_cast<size_t>(w));
    const int32_t limit = (rect.right - rect.left) / 6;
    for (int32_t y = 0; y <= std::min(rect.top + (rect.bottom - rect.top) / 10, head->height - 1); ++y)
        rowRuns(at(head, y, 0), at(out, y, 0), w, [limit](int32_t s, int32_t e) { return e - s < limit; });
    return 0;
}

long FM_Hollow_Fill(FMMyImg* mask, FRRect face)
{
    if (!mask || !mask->data)
        return 0;
    const int32_t W = face.right - face.left, H = face.bottom - face.top;
    const int32_t x0 = std::max(0, face.left + W / 10), x1 = std::min(mask->width, face.right - W / 10);
    const int32_t y0 = std::max(2, face.top + H / 8), yEnd = std::min(mask->height, face.bottom - H / 2);
    for (int32_t x = x0; x < x1; ++x) {
        int32_t open = -1, m = 0;
        // A gap opens at a value below 128, from the tenth row on, and closes at one above 128. It
        // is filled upwards on a line from the closing value towards the one two rows above the
        // gap: with 255 there, a gap from row 20 and 155 at row 30, the slope is 10, so row 29
        // gets 155 and row 20 gets 245. A gap still open at yEnd is left alone.
        for (int32_t y = y0; y < yEnd; ++y) {
            const int32_t v = *at(mask, y, x);
            if (open < 0) {
                if (y - y0 >= 9 && v < 128) {
                    open = y;
                    m = *at(mask, y - 2, x);
                }
            } else if (v > 128) {
                const float s = static_cast<float>(m - v) / static_cast<float>(y - open);
                for (int32_t yy = y - 1, i = 0; yy >= open; --yy, ++i)
                    *at(mask, yy, x) = static_cast<uint8_t>(std::clamp(v + static_cast<int32_t>(s * i), 0, 255));
                open = -1;
            }
        }
    }
    return 0;
}

// The mask is changed too: it loses runs of up to 6 pixels and is handed to the Otsu step before
// being copied to out, while dropped regions are cleared in out alone. Without any region the
// result is -1 and out is not written.
long FM_Face_Region_Filter(void*, FMMyImg* mask, const FMMyImg* grey, FRRect face, FMMyImg* out, int32_t x0, int32_t x1)
{
    if (!fits(mask, out) || !fits(mask, grey))
        return kBadValue;
    eraseShortRows(mask, 6);
    Components c;
    const long code = c.of(mask);
    if (code != 0)
        return code;
    if (c.n == 0)
        return -1;
    const int32_t W = face.right - face.left, H = face.bottom - face.top;
    std::vector<bool> marked(static_cast<size_t>(c.n), false), flagged(static_cast<size_t>(c.n), false);
    const int64_t big = int64_t{mask->width} * mask->height / 3;
    // Drops regions covering a third of the image or more, centred at least two fifths of the face
    // width off its middle, or starting no lower than its top fifth. A region reaching x0 or x1
    // stays, flagged, only if more than 95 percent of its area lies between them: of 200 pixels,
    // at least 191.
    for (int32_t i = 0; i < c.n; ++i) {
        const FMRegion& g = c.list[i];
        if (g.area >= big || std::abs(g.centreX - (face.left + face.right) / 2) >= 2 * W / 5 || g.top <= face.top + H / 5) {
            marked[i] = true;
            continue;
        }
        if (g.left <= x0 || g.right >= x1) {
            int64_t inside = 0;
            for (int32_t y = g.top; y <= g.bottom; ++y)
                for (int32_t x = std::max(x0, g.left); x <= std::min(x1, g.right); ++x)
                    inside += c.labelAt(y, x) == g.label;
            if (inside > 0.95 * g.area)
                flagged[i] = true;
            else
                marked[i] = true;
        }
    }
    for (int32_t i = 0; i < c.n; ++i) {
        const FMRegion& g = c.list[i];
        if (marked[i] || !(g.left < face.left + 3 * W / 10 || g.right > face.right - 3 * W / 10))
            continue;
        int32_t score = 0;
        const FRRect box{g.left, g.top, std::min(g.right, mask->width - 2), std::min(g.bottom, mask->height - 2)};
        FM_Otsu_Local_Rect(nullptr, grey, mask, box, flagged[i] ? 1 : 0, mask, &score);
    }
    for (int32_t y = 0; y < mask->height; ++y)
        std::memcpy(at(out, y, 0), at(mask, y, 0), static_cast<size_t>(mask->width));
    c.clearMarked(out, marked);
    return 0;
}

// out takes the mask before short runs are erased, so runs of up to 6 pixels can survive there
// without belonging to a region. Without any region the result is -1, with out filled but left and
// right not set.
long FM_Head_Region_Filter(void*, FMMyImg* mask, FRRect head, FMMyImg* out, int32_t* left, int32_t* right)
{
    if (!fits(mask, out) || !left || !right)
        return kBadValue;
    for (int32_t y = 0; y < mask->height; ++y)
        std::memcpy(at(out, y, 0), at(mask, y, 0), static_cast<size_t>(mask->width));
    eraseShortRows(mask, 6);
    Components c;
    const long code = c.of(mask);
    if (code != 0)
        return code;
    if (c.n == 0)
        return -1;
    const int32_t W = head.right - head.left, H = head.bottom - head.top;
    const int64_t small = int64_t{mask->width} * mask->height / 60;
    std::vector<bool> marked(static_cast<size_t>(c.n), false);
    int32_t best = -1;
    // Drops specks below a sixtieth of the image (1280 pixels for 320 x 240) centred above the
    // line an eighth down the head, and regions lying wholly within or beyond its outer tenth at
    // either side. left and right come from the largest kept region, the first on a tie, or are 0
    // and the image width when none is kept.
    for (int32_t i = 0; i < c.n; ++i) {
        const FMRegion& g = c.list[i];
        marked[i] = (g.area < small && g.centreY < head.top + H / 8) || g.left > head.right - W / 10 ||
                    g.right < head.left + W / 10;
        if (!marked[i] && (best < 0 || g.area > c.list[best].area))
            best = i;
    }
    *left = best >= 0 ? c.list[best].left : 0;
    *right = best >= 0 ? c.list[best].right : mask->width;
    c.clearMarked(out, marked);
    return 0;
}

/*
 * Repairs masks and small images in place with box means, closings, dilations and hole filling,
 * working straight on the FMMyImg pixel block. A filter whose result depends on neighbours reads
 * one buffer and writes another, so no pixel sees a neighbour already changed in the same pass;
 * the second buffer is a scratch image, a padded canvas or a table of sums. Scratch images are
 * created and released with the caller's memory context. Errors come back as negative codes, and a
 * function of several passes that fails late leaves the work of its earlier passes in the image.
 */
#include "face/matting/FMCleanup.h"

#include "face/matting/FMLabel.h"
#include "face/matting/FMMask.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A null image gives kBadValue from the box means, FM_CloseOperation and FM_CloseOperation2 but
// kNull from the other functions, so a caller that tests for one exact code depends on which
// function it called.
constexpr long kBadValue = -4002;
constexpr long kNull = -4003;
constexpr long kNoMemory = -201;

// The row offset is widened before the multiplication, so a large image cannot overflow 32 bits.
uint8_t* row(const FMMyImg* img, int32_t y)
{
    return static_cast<uint8_t*>(img->data) + static_cast<ptrdiff_t>(y) * img->step;
}

// The box mean of one channel (elements `stride` bytes apart, at offset c).
long boxMean(FMMyImg* img, int32_t r, int32_t stride, int32_t c)
{
    const int32_t w = img->width, h = img->height;
    // A radius of zero or less, or a window that does not fit, counts as success and leaves the
    // pixels as they are.
    if (r <= 0 || w <= 2 * r || h <= 2 * r)
        return 0;
    // The whole table of sums is built before the first pixel is written, which is what lets the
    // result go back into the source.
    std::vector<int64_t> sum;
    try {
        sum.assign(static_cast<size_t>(w) * h, 0);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* p = row(img, y) + c;
        int64_t run = 0;
        for (int32_t x = 0; x < w; ++x) {
            run += p[static_cast<ptrdiff_t>(x) * stride];
            // The sum of row y up to x plus the entry above gives the sum of the rectangle from
            // the top left corner to (x, y).
            sum[static_cast<size_t>(y) * w + x] = run + (y > 0 ? sum[static_cast<size_t>(y - 1) * w + x] : 0);
        }
    }
    // A multiplication and a shift stand in for a division per pixel. The reciprocal is rounded
    // down, so means come out slightly low: for r = 1, k = 65536 / 9 = 7281, and a window full of
    // 255 has the sum 2295 and gives (2295 * 7281) >> 16 = 254. Thresholds compared with these
    // means have to allow for that.
    const uint64_t k = 65536u / static_cast<uint64_t>((2 * r + 1) * (2 * r + 1));
    auto at = [&](int32_t y, int32_t x) { return y < 0 || x < 0 ? int64_t{0} : sum[static_cast<size_t>(y) * w + x]; };
    for (int32_t y = r; y < h - r; ++y) {
        uint8_t* p = row(img, y) + c;
        for (int32_t x = r; x < w - r; ++x) {
            // Four corners of the table give the window's sum at the same cost for any radius. At
            // y = x = r the three corners with a negative index count as 0 and only at(2r, 2r) is
            // left.
            const int64_t s = at(y + r, x + r) - at(y - r - 1, x + r) - at(y + r, x - r - 1) + at(y - r - 1, x - r - 1);
            p[static_cast<ptrdiff_t>(x) * stride] = static_cast<uint8_t>((static_cast<uint64_t>(s) * k) >> 16);
        }
    }
    return 0;
}

// A scratch copy of an image's pixel block.
FMMyImg* scratchOf(void* mem, const FMMyImg* img)
{
    return FM_CopyImg(mem, img);
}

// The filling of regions of elements other than 255 - a, gated or not.
long fill(void* mem, FMMyImg* img, int32_t a, const FMMyImg* gate)
{
    if (!img || !img->data)
        return kNull;
    FMMyImg* labels = FM_CreateImg(mem, img->width, img->height, 32, 1);
    if (!labels)
        return kNoMemory;
    FMRegion* regions = nullptr;
    // The labelling allocates the region list and hands it over; it is released with free below. A
    // negative n is an error code: the loop then does not run and the code is returned after the
    // clean-up.
    const int32_t n = FM_Connectivity_labeling2(mem, img, 255 - a, labels, &regions);
    for (int32_t i = 0; i < n; ++i) {
        const FMRegion& g = regions[i];
        // Holes near the border are left open, since they may be background reaching in from
        // outside. In an image 100 wide a box may span columns 2 to 97. A box with top below
        // bottom holds no rows and is skipped too.
        if (g.left < 2 || g.top < 2 || g.right >= img->width - 2 || g.bottom >= img->height - 2 || g.top > g.bottom)
            continue;
        for (int32_t y = g.top; y <= g.bottom; ++y) {
            auto* v = reinterpret_cast<int32_t*>(row(img, y));
            const auto* l = reinterpret_cast<const int32_t*>(row(labels, y));
            // The box can also cover parts of other regions, so the label decides for each
            // element.
            for (int32_t x = g.left; x <= g.right; ++x)
                if (l[x] == g.label && (!gate || row(gate, y)[x] == 255))
                    v[x] = 255;
        }
    }
    std::free(regions);
    FM_ReleaseImg(mem, &labels);
    return n < 0 ? n : 0;
}

// A view of an 8-bit image as a mask record, for the shared cross kernel.
FMRectMask maskView(const FMMyImg* img)
{
    FMRectMask m{};
    FM_MyImgToMask(&m, img);
    return m;
}

long crossOnce(void* mem, FMMyImg* img, int32_t r, bool dilate)
{
    if (!img || !img->data)
        return kNull;
    // The kernel needs its input unchanged while it writes. The copy starts with the same pixels,
    // so whatever the kernel does not write, and the whole image when the radius does not fit,
    // comes back unchanged.
    FMMyImg* copy = scratchOf(mem, img);
    if (!copy)
        return kNoMemory;
    const FMRectMask in = maskView(img);
    FMRectMask out = maskView(copy);
    if (r >= 0 && img->width > 2 * r && img->height > 2 * r)
        FM_CrossExtreme(&in, &out, r, dilate);
    std::memcpy(img->data, copy->data, static_cast<size_t>(img->size));
    FM_ReleaseImg(mem, &copy);
    return 0;
}

} // namespace

long FM_AverageFilter_Fast(void*, FMMyImg* img, int32_t radius)
{
    if (!img || !img->data)
        return kBadValue;
    // Only the first channel is filtered; a channel count of zero or less is read as one byte per
    // pixel.
    return boxMean(img, radius, img->channels > 0 ? img->channels : 1, 0);
}

long FM_AverageFilterClr_Fast(void*, FMMyImg* img, int32_t radius)
{
    if (!img || !img->data || img->channels < 3)
        return kBadValue;
    for (int32_t c = 0; c < 3; ++c) {
        // Channels are filtered one after another, so running out of memory on a later one leaves
        // the earlier ones already smoothed.
        const long code = boxMean(img, radius, img->channels, c);
        if (code != 0)
            return code;
    }
    return 0;
}

long FM_SmoothBinaryImg(void* mem, FMMyImg* mask, int32_t radius, int32_t passes, int32_t low, int32_t high)
{
    if (!mask || !mask->data)
        return kNull;
    FMMyImg* scratch = FM_CreateImg(mem, mask->width, mask->height, 8, 1);
    if (!scratch)
        return kNoMemory;
    long code = 0;
    for (int32_t pass = 0; pass < passes && code == 0; ++pass) {
        // The scratch is refilled from the mask on each pass, so a pass averages the previous
        // pass's thresholded result. Rows are copied one by one because the two images may have
        // different steps.
        for (int32_t y = 0; y < mask->height; ++y)
            std::memcpy(scratch->rows[y], row(mask, y), static_cast<size_t>(mask->width));
        code = FM_AverageFilter_Fast(mem, scratch, radius);
        if (code != 0)
            break;
        for (int32_t y = 0; y < mask->height; ++y) {
            uint8_t* m = row(mask, y);
            const uint8_t* s = scratch->rows[y];
            // Within radius of the border the scratch still holds the pixel itself, so there the
            // thresholds apply to the plain value. High is tested first and wins if the two limits
            // overlap.
            for (int32_t x = 0; x < mask->width; ++x)
                m[x] = s[x] > high ? 255 : s[x] < low ? 0 : m[x];
        }
    }
    FM_ReleaseImg(mem, &scratch);
    return code;
}

long FM_CloseOperation3(void*, FMMyImg* mask, int32_t radius)
{
    if (!mask || !mask->data)
        return kNull;
    const int32_t r = radius > 0 ? radius : 0, w = mask->width, h = mask->height;
    // The dilation can spill up to r pixels past the image, and the erosion must see that spill
    // and the background beyond. With the margin, the window of an image pixel is never clipped;
    // without it, shapes near the border would grow into the edge and stay there.
    const int32_t W = w + 2 * r, H = h + 2 * r;
    std::vector<uint8_t> a, b, line;
    try {
        a.assign(static_cast<size_t>(W) * H, 0);
        b.assign(a.size(), 0);
        line.assign(static_cast<size_t>(W), 0);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(&a[static_cast<size_t>(y + r) * W + r], row(mask, y), static_cast<size_t>(w));
    // The clipped square's extreme, column window first, then row window.
    auto pass = [&](const std::vector<uint8_t>& in, std::vector<uint8_t>& out, bool dilate) {
        auto pick = [dilate](uint8_t p, uint8_t q) { return dilate ? std::max(p, q) : std::min(p, q); };
        for (int32_t y = 0; y < H; ++y) {
            // The square is split into a column pass and a row pass, which gives the same extreme
            // for about 2(2r + 1) reads per pixel instead of (2r + 1) squared. The input must not
            // be the output, because rows above y are still needed.
            const int32_t y0 = std::max(0, y - r), y1 = std::min(H - 1, y + r);
            std::memcpy(line.data(), &in[static_cast<size_t>(y0) * W], static_cast<size_t>(W));
            for (int32_t yy = y0 + 1; yy <= y1; ++yy)
                for (int32_t x = 0; x < W; ++x)
                    line[x] = pick(line[x], in[static_cast<size_t>(yy) * W + x]);
            uint8_t* o = &out[static_cast<size_t>(y) * W];
            for (int32_t x = 0; x < W; ++x) {
                uint8_t v = line[std::max(0, x - r)];
                for (int32_t xx = std::max(0, x - r) + 1; xx <= std::min(W - 1, x + r); ++xx)
                    v = pick(v, line[xx]);
                o[x] = v;
            }
        }
    };
    pass(a, b, true);
    // Going back into a reuses the first canvas. With r = 1 the row 255 0 0 255 closes up, while
    // 255 0 0 0 255 keeps its three zeros: gaps up to 2r wide are filled.
    pass(b, a, false);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(row(mask, y), &a[static_cast<size_t>(y + r) * W + r], static_cast<size_t>(w));
    return 0;
}

long FM_Region_Filling(void* mem, FMMyImg* img, int32_t a) { return fill(mem, img, a, nullptr); }

long FM_Fill_FaceRegion(void* mem, FMMyImg* img, int32_t a, const FMMyImg* gate)
{
    if (!gate || !gate->data)
        return kNull;
    // The gate is indexed with the image's coordinates, so the sizes have to match. A null image
    // passes this test and is reported by fill.
    if (img && (gate->width != img->width || gate->height != img->height))
        return kBadValue;
    return fill(mem, img, a, gate);
}

long FM_CloseOperation(void* mem, FMMyImg* img, int32_t radius, int32_t threshold)
{
    if (!img || !img->data)
        return kBadValue;
    const int32_t r = radius, w = img->width, h = img->height;
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass judges pixels by their values at its start; the second pass sees what the
        // first one filled.
        FMMyImg* copy = scratchOf(mem, img);
        if (!copy)
            return kNoMemory;
        for (int32_t y = r; y < h - r; ++y)
            for (int32_t x = r; x < w - r; ++x) {
                const bool low = row(img, y)[x] < threshold;
                // The first pass works on pixels below the threshold, the second on the others.
                if (low != (pass == 0))
                    continue;
                int64_t sum = 0, n = 0;
                for (int32_t dy = -r; dy <= r; ++dy)
                    for (int32_t dx = -r; dx <= r; ++dx) {
                        if (dx * dx + dy * dy > r * r)
                            continue;
                        const uint8_t v = row(img, y + dy)[x + dx];
                        if ((v >= threshold) == (pass == 0))
                            sum += v, ++n;
                    }
                // Without a pixel from the other side in the disc the value stays. Otherwise the
                // mean is cut down: neighbours 200 and 201 give 401 / 2 = 200.
                if (n > 0)
                    copy->rows[y][x] = static_cast<uint8_t>(sum / n);
            }
        std::memcpy(img->data, copy->data, static_cast<size_t>(img->size));
        FM_ReleaseImg(mem, &copy);
    }
    return 0;
}

long FM_CloseOperation2(void* mem, FMMyImg* img, int32_t radius)
{
    if (!img || !img->data)
        return kBadValue;
    const int32_t r = radius;
    FMMyImg* copy = scratchOf(mem, img);
    if (!copy)
        return kNoMemory;
    if (r >= 0 && img->width > 2 * r && img->height > 2 * r) {
        FMRectMask in = maskView(img), out = maskView(copy);
        FM_CrossExtreme(&in, &out, r, true);
        std::memcpy(img->data, copy->data, static_cast<size_t>(img->size));
        // Erosion with arm r / 2 over the same pixels (at least r from the edges).
        const int32_t e = r / 2;
        for (int32_t y = r; y < img->height - r; ++y)
            for (int32_t x = r; x < img->width - r; ++x) {
                int32_t m = 255;
                for (int32_t d = -e; d <= e; ++d)
                    m = std::min<int32_t>({m, row(img, y + d)[x], row(img, y)[x + d]});
                copy->rows[y][x] = static_cast<uint8_t>(m);
            }
        std::memcpy(img->data, copy->data, static_cast<size_t>(img->size));
    }
    FM_ReleaseImg(mem, &copy);
    return 0;
}

long FM_Dilate(void* mem, FMMyImg* img, int32_t radius, int32_t passes, int32_t threshold)
{
    if (!img || !img->data)
        return kNull;
    const int32_t r = radius;
    for (int32_t pass = 0; pass < passes; ++pass) {
        FMMyImg* start = scratchOf(mem, img);
        if (!start)
            return kNoMemory;
        for (int32_t y = r; y < img->height - r; ++y)
            for (int32_t x = r; x < img->width - r; ++x) {
                if (start->rows[y][x] >= threshold)
                    continue;
                int32_t m = 0;
                for (int32_t dy = -r; dy <= r; ++dy)
                    for (int32_t dx = -r; dx <= r; ++dx)
                        m = std::max<int32_t>(m, start->rows[y + dy][x + dx]);
                // The fill fades with each step away from the source: 255 gives 203, and 203 in
                // turn gives 161. A pixel below the threshold with nothing brighter around it
                // darkens as well, 100 to 79. Once a filled pixel reaches the threshold, later
                // passes leave it alone.
                row(img, y)[x] = static_cast<uint8_t>((m * 204) >> 8);
            }
        FM_ReleaseImg(mem, &start);
    }
    return 0;
}

long FM_Erosion_cross(void* mem, FMMyImg* img, int32_t radius) { return crossOnce(mem, img, radius, false); }

long FM_Dilate_cross(void* mem, FMMyImg* img, int32_t radius) { return crossOnce(mem, img, radius, true); }

long FM_Region_Contact(void* mem, FMMyImg* img, uint8_t value)
{
    if (!img || !img->data)
        return kNull;
    // The 7 x 7 disc of radius 3: half widths per row offset -3..3.
    static const int32_t kHalf[7] = {0, 2, 2, 3, 2, 2, 0};
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass spreads value over everything the disc reaches, whatever was there
        // before; the second spreads 0 back and so trims the outline. The three outer rows and
        // columns are read but not changed.
        const uint8_t target = pass == 0 ? value : 0;
        FMMyImg* copy = scratchOf(mem, img);
        if (!copy)
            return kNoMemory;
        for (int32_t y = 3; y < img->height - 3; ++y)
            for (int32_t x = 3; x < img->width - 3; ++x) {
                bool hit = false;
                for (int32_t dy = -3; dy <= 3 && !hit; ++dy)
                    for (int32_t dx = -kHalf[dy + 3]; dx <= kHalf[dy + 3] && !hit; ++dx)
                        hit = row(img, y + dy)[x + dx] == target;
                if (hit)
                    copy->rows[y][x] = target;
            }
        std::memcpy(img->data, copy->data, static_cast<size_t>(img->size));
        FM_ReleaseImg(mem, &copy);
    }
    return 0;
}

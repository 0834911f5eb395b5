/*
 * Works on 8-bit masks that carry a pitch and a half-open valid rectangle: allocation, copying,
 * cross and square morphology, set operations, statistics, flood fills, region labelling and
 * outline drawing. Most set operations and fills touch only pixels inside the valid rectangle
 * clipped to the mask, so that rectangle is the state which ties the calls together, and an empty
 * one turns many of them into no-ops. Set operations first bring one operand into the destination
 * and then combine the other into it. Filters whose neighbourhood reads would see their own output
 * build the result in a temporary plane with the mask's pitch and copy it back. Fills, labelling
 * and outlines share optional callbacks for choosing a pixel and computing its new value.
 */
#include "face/matting/FMMask.h"

#include "face/matting/FMMem.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The codes are negative so that functions returning a pixel or region count can report failure
// through the same value; counts are zero or more.
constexpr long kMissing = -2;
constexpr long kNoMemory = -201;
constexpr long kSizes = -202;
// Returned by FM_MaskClose_Cross for a null mask or null data, where other functions in this code
// use kMissing.
constexpr long kNoMask = -4002;

uint8_t* row(const FMRectMask* m, int32_t y) { return m->data + static_cast<ptrdiff_t>(y) * m->pitch; }

// Compares the data pointers, so two descriptors over one block count as the same mask even when
// their valid rectangles differ. Callers use it to skip copying a block onto itself.
bool sameBlock(const FMRectMask* a, const FMRectMask* b) { return a == b || a->data == b->data; }

// Pitch is left out on purpose of the comparison: row() and copyRows step each mask by its own
// pitch, so masks of equal size may be padded differently.
bool sameSize(const FMRectMask* a, const FMRectMask* b) { return a->width == b->width && a->height == b->height; }

// An inverted rectangle also counts as empty, which matters because trimming and intersecting can
// produce one.
bool emptyRect(const FRRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// The valid rectangle clipped to the mask.
FRRect workArea(const FMRectMask* m)
{
    // Once clipped, the bounds can index rows and columns directly. A valid rectangle wholly
    // outside the mask comes out empty or inverted, and the loops over it then run zero times.
    FRRect r = m->valid;
    FM_RectTrim(&r, 0, 0, m->width, m->height);
    return r;
}

// A null test means plain equality with the reference; otherwise any non-zero result of the
// callback selects the pixel.
inline bool matches(FMMaskTest test, int32_t v, int32_t reference)
{
    return test ? test(v, reference) != 0 : v == reference;
}

// A null callback means the constant fill. The extra argument carries the division remainder when
// a line is drawn and is 0 in the area fills. The result is cut to 8 bits.
inline uint8_t valueFor(FMMaskValue value, int32_t v, int32_t fill, int32_t extra)
{
    return static_cast<uint8_t>(value ? value(v, fill, extra) : fill);
}

// Copies the source's width and height, so the destination must be at least that large; the valid
// rectangle is left to the caller.
void copyRows(const FMRectMask* src, FMRectMask* dst)
{
    FM_JImgMemCpy(dst->data, dst->pitch, src->data, src->pitch, src->width, static_cast<uint32_t>(src->height));
}

// A plane of the mask's rows (its own pitch), or null.
uint8_t* tempPlane(const FMRectMask* m)
{
    // A zero-sized mask still asks for one byte, so a null result can only mean that the
    // allocation failed. The caller frees the plane with std::free.
    const size_t bytes = static_cast<size_t>(m->pitch) * (m->height > 0 ? m->height : 0);
    return static_cast<uint8_t*>(std::malloc(bytes > 0 ? bytes : 1));
}

// out(x, y) = max (or min) of in over the square of radius r, for the
// pixels in [r, yEnd) x [r, xEnd); out starts as a copy of in.
long squareMorphology(const FMRectMask* src, FMRectMask* dst, int32_t size, bool dilate)
{
    if (!src || !dst || !src->data || !dst->data)
        return kMissing;
    if (!sameSize(src, dst))
        return kSizes;
    // Sizes 2 and 3 both give r = 1, a 3 x 3 window, since the window is always 2r + 1 wide.
    const int32_t r = size / 2;
    const int32_t w = src->width, h = src->height;
    uint8_t* plane = tempPlane(src);
    if (!plane)
        return kNoMemory;
    // Writing to a separate plane keeps the window reading unmodified input, and lets src and dst
    // be the same mask. The copy that follows gives pixels outside the treated range their input
    // value.
    FMRectMask out{plane, src->pitch, w, h, src->valid};
    copyRows(src, &out);
    const int32_t yEnd = dilate ? h - r - 1 : h - r;
    const int32_t xEnd = dilate ? w - r - 1 : w - r;
    for (int32_t y = r; y < yEnd; ++y)
        for (int32_t x = r; x < xEnd; ++x) {
            // Starts from the neutral value of the operation, 0 for a maximum and 255 for a
            // minimum, so the first window pixel replaces it or equals it.
            int32_t best = dilate ? 0 : 255;
            for (int32_t dy = -r; dy <= r; ++dy) {
                const uint8_t* s = row(src, y + dy) + x;
                for (int32_t dx = -r; dx <= r; ++dx)
                    best = dilate ? (s[dx] > best ? s[dx] : best) : (s[dx] < best ? s[dx] : best);
            }
            row(&out, y)[x] = static_cast<uint8_t>(best);
        }
    copyRows(&out, dst);
    std::free(plane);
    return 0;
}

// out(x, y) = the extreme (max or min) of in over the cross of arm r at
// (x, y), for the pixels at least r from every edge: the column's extreme
// row by row, then the row's, each loop over a whole row at a time.
template <bool Dilate>
void crossPassOf(const FMRectMask* in, FMRectMask* out, int32_t r)
{
    // Needs r >= 0 and a width of at least 2r, because the copied length w - 2r is converted to an
    // unsigned size. The two masks must not share a block: row y is still read as an upper
    // neighbour for rows down to y + r.
    const int32_t w = in->width;
    std::vector<uint8_t> acc(static_cast<size_t>(w));
    auto pick = [](uint8_t a, uint8_t b) { return Dilate ? (a > b ? a : b) : (a < b ? a : b); };
    for (int32_t y = r; y < in->height - r; ++y) {
        uint8_t* __restrict a = acc.data();
        // Row y - r seeds the accumulator, so the loop below starts at -r + 1. With r = 2 it takes
        // rows y - 1 to y + 2, five rows in total.
        std::memcpy(a, row(in, y - r), static_cast<size_t>(w));
        for (int32_t d = -r + 1; d <= r; ++d) {
            const uint8_t* __restrict s = row(in, y + d);
            for (int32_t x = 0; x < w; ++x)
                a[x] = pick(a[x], s[x]);
        }
        // The horizontal arm reads the input row, not the accumulator. Reading the accumulator
        // would spread the column extremes sideways and turn the cross into a square; with r = 2
        // the cross covers 9 pixels, the square 25.
        const uint8_t* __restrict c = row(in, y);
        for (int32_t d = -r; d <= r; ++d)
            for (int32_t x = r; x < w - r; ++x)
                a[x] = pick(a[x], c[x + d]);
        // Only columns r to w - r - 1 are written, so the margin of out keeps whatever the caller
        // placed there. FM_MaskClose_Cross prepares it with a copy of the mask, FM_MaskErod_Cross
        // with zeros.
        std::memcpy(row(out, y) + r, a + r, static_cast<size_t>(w - 2 * r));
    }
}

void crossPass(const FMRectMask* in, FMRectMask* out, int32_t r, bool dilate) { FM_CrossExtreme(in, out, r, dilate); }

} // namespace

// Makes no checks itself: the arm must be non-negative and at most half the width, and in and out
// must be separate blocks. Margin pixels closer than arm to an edge are not written.
void FM_CrossExtreme(const FMRectMask* in, FMRectMask* out, int32_t arm, bool dilate)
{
    if (dilate)
        crossPassOf<true>(in, out, arm);
    else
        crossPassOf<false>(in, out, arm);
}

namespace {

// For union and intersection: the mask that is not the destination, after
// copying b into a separate destination.
const FMRectMask* otherMask(const FMRectMask* a, const FMRectMask* b, FMRectMask* dst)
{
    // Leaves the destination holding one operand and returns the other, so union and intersection
    // reduce to combining a single mask into dst. If dst is a, the other is b; if dst is b or a
    // third mask, the other is a.
    if (sameBlock(dst, a))
        return b;
    if (!sameBlock(dst, b) && sameSize(b, dst)) {
        copyRows(b, dst);
        dst->valid = b->valid;
    }
    return a;
}

} // namespace

// Clips each side on its own, so a rectangle outside the limits becomes inverted: {5, 5, 8, 8}
// trimmed to 0..4 gives {5, 5, 4, 4}, which emptyRect treats as empty.
void FM_RectTrim(FRRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!rect)
        return;
    rect->left = rect->left < left ? left : rect->left;
    rect->top = rect->top < top ? top : rect->top;
    rect->right = rect->right > right ? right : rect->right;
    rect->bottom = rect->bottom > bottom ? bottom : rect->bottom;
}

// Empty rectangles get no special treatment: joining {0, 0, 0, 0} with {5, 5, 8, 8} gives {0, 0,
// 8, 8}. FM_MaskUnion therefore deals with empty operands before calling this.
FRRect FM_RectUnion(const FRRect* a, const FRRect* b)
{
    return {a->left < b->left ? a->left : b->left, a->top < b->top ? a->top : b->top,
            a->right > b->right ? a->right : b->right, a->bottom > b->bottom ? a->bottom : b->bottom};
}

// Disjoint inputs give an inverted rectangle, not a zero one; test the result with left >= right
// or top >= bottom.
FRRect FM_RectIntersect(const FRRect* a, const FRRect* b)
{
    return {a->left > b->left ? a->left : b->left, a->top > b->top ? a->top : b->top,
            a->right < b->right ? a->right : b->right, a->bottom < b->bottom ? a->bottom : b->bottom};
}

// On success the valid rectangle starts empty, so operations limited to it do nothing until the
// caller sets it, for example through FM_MaskRange. Negative sizes and a size beyond 32 bits
// return the same code as a failed allocation, and the mask is then left as it was.
long FM_MaskCreate(void* mem, FMRectMask* mask, int32_t width, int32_t height)
{
    if (!mask)
        return kMissing;
    if (width < 0 || height < 0)
        return kNoMemory;
    const int32_t pitch = FM_JMemLength(static_cast<uint32_t>(width));
    // Multiplied in 64 bits because the allocator takes a 32-bit length; the check below must see
    // the true product, not a wrapped one.
    const int64_t bytes = int64_t{pitch} * height;
    if (bytes > INT32_MAX)
        return kNoMemory;
    auto* data = static_cast<uint8_t*>(FM_JMemAlloc(mem, static_cast<int32_t>(bytes)));
    if (!data)
        return kNoMemory;
    *mask = {data, pitch, width, height, {0, 0, 0, 0}};
    return 0;
}

void FM_MaskRelease(void* mem, FMRectMask* mask)
{
    if (!mask || !mask->data)
        return;
    FM_JMemFree(mem, mask->data);
    // Clearing the pointer makes a second release of the same descriptor do nothing. Other
    // descriptors over the same block are not updated.
    mask->data = nullptr;
}

long FM_MaskCpy(const FMRectMask* src, FMRectMask* dst)
{
    if (!src || !dst)
        return kMissing;
    if (!sameSize(src, dst))
        return kSizes;
    // Two descriptors over one block return here, before the valid rectangle is copied, so dst
    // keeps its own.
    if (sameBlock(src, dst))
        return 0;
    copyRows(src, dst);
    dst->valid = src->valid;
    return 0;
}

// Sets the whole mask whatever its valid rectangle says, and leaves both that rectangle and the
// padding bytes after each row alone.
void FM_MaskSet(FMRectMask* mask, int32_t value)
{
    if (!mask || !mask->data)
        return;
    for (int32_t y = 0; y < mask->height; ++y)
        FM_JMemSet(row(mask, y), value, mask->width);
}

long FM_MaskClose_Cross(void*, FMRectMask* mask, int32_t arm)
{
    if (!mask || !mask->data)
        return kNoMask;
    // With an arm of zero or less, or a mask no larger than twice the arm, no pixel has a full
    // cross; the mask stays unchanged and the call still reports success.
    if (arm <= 0 || mask->width <= 2 * arm || mask->height <= 2 * arm)
        return 0;
    uint8_t* plane = tempPlane(mask);
    if (!plane)
        return kNoMemory;
    FMRectMask tmp{plane, mask->pitch, mask->width, mask->height, mask->valid};
    // The passes skip a margin of arm pixels, so the temporary plane must start as a copy; without
    // it that margin would come back as uninitialised bytes.
    copyRows(mask, &tmp);
    // A closing is a dilation followed by an erosion, which fills gaps narrower than the cross.
    // The dilated plane goes back into the mask between the passes because the erosion must read
    // dilated values throughout.
    crossPass(mask, &tmp, arm, true);
    copyRows(&tmp, mask);
    crossPass(mask, &tmp, arm, false);
    copyRows(&tmp, mask);
    std::free(plane);
    return 0;
}

long FM_MaskZoomOut(const FMRectMask* src, FMRectMask* dst)
{
    if (!src || !dst || !src->data || !dst->data || dst->width <= 0 || dst->height <= 0)
        return kMissing;
    // Nearest-neighbour sampling with Q16 steps rounded down, so an index cannot pass the source's
    // end. From 100 to 30 columns the step is 218453, and column 29 reads 6335137 >> 16 = 96. The
    // destination's valid rectangle is not rescaled.
    const int64_t sx = (int64_t{src->width} << 16) / dst->width;
    const int64_t sy = (int64_t{src->height} << 16) / dst->height;
    for (int32_t y = 0; y < dst->height; ++y) {
        const uint8_t* s = row(src, static_cast<int32_t>((y * sy) >> 16));
        uint8_t* d = row(dst, y);
        for (int32_t x = 0; x < dst->width; ++x)
            d[x] = s[(x * sx) >> 16];
    }
    return 0;
}

void FM_MaskRange(FMRectMask* mask)
{
    if (!mask || !mask->data)
        return;
    int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    for (int32_t y = 0; y < mask->height; ++y) {
        const uint8_t* s = row(mask, y);
        for (int32_t x = 0; x < mask->width; ++x)
            if (s[x]) {
                left = x < left ? x : left;
                right = x > right ? x : right;
                top = y < top ? y : top;
                // Rows are visited downwards, so the latest row with a set pixel is the bottom and
                // needs no comparison.
                bottom = y;
            }
    }
    if (right < 0) {
        mask->valid = {0, 0, 0, 0};
        return;
    }
    mask->valid = {left, top, right + 1 < mask->width - 1 ? right + 1 : mask->width - 1,
                   bottom + 1 < mask->height - 1 ? bottom + 1 : mask->height - 1};
}

// Finds the half-open box of the pixels that differ from value, scanning the whole mask, and then
// shifts it by the top-left corner of the valid rectangle. Only that corner is used; the rectangle
// does not limit the scan.
FRRect FM_MaskValidRect(const FMRectMask* mask, int32_t value)
{
    FRRect r{0, 0, 0, 0};
    if (!mask || !mask->data)
        return r;
    const uint8_t v = static_cast<uint8_t>(value);
    auto rowHas = [&](int32_t y) {
        const uint8_t* s = row(mask, y);
        for (int32_t x = 0; x < mask->width; ++x)
            if (s[x] != v)
                return true;
        return false;
    };
    int32_t top = 0;
    while (top < mask->height && !rowHas(top))
        ++top;
    if (top == mask->height) {
        // With no differing pixel, top equals bottom, so the result is empty and stays empty after
        // the shift below.
        r = {mask->width, mask->height, 1, mask->height};
    } else {
        int32_t bottom = mask->height - 1;
        while (bottom > top && !rowHas(bottom))
            --bottom;
        int32_t left = mask->width, right = 0;
        for (int32_t y = top; y <= bottom; ++y) {
            const uint8_t* s = row(mask, y);
            for (int32_t x = 0; x < mask->width; ++x)
                if (s[x] != v) {
                    left = x < left ? x : left;
                    right = x + 1 > right ? x + 1 : right;
                }
        }
        r = {left, top, right, bottom + 1};
    }
    r.left += mask->valid.left;
    r.right += mask->valid.left;
    r.top += mask->valid.top;
    r.bottom += mask->valid.top;
    return r;
}

// Packs the end (exclusive) in the upper 16 bits and the first index in the lower 16. Hits from 3
// to 5 give 0x00060003. Without a hit the end is 0 and the first is n. Both halves hold their
// values only while n is at most 65535.
uint32_t FM_MaskLineRange(const uint8_t* bytes, int32_t n, int32_t threshold)
{
    int32_t first = n, end = 0;
    for (int32_t i = 0; i < n; ++i)
        if (bytes[i] >= threshold) {
            first = i < first ? i : first;
            end = i + 1;
        }
    return (static_cast<uint32_t>(end) << 16) | (static_cast<uint32_t>(first) & 0xFFFF);
}

long FM_MaskSub(const FMRectMask* minuend, const FMRectMask* subtrahend, FMRectMask* dst)
{
    if (!minuend || !subtrahend || !dst || !minuend->data || !subtrahend->data || !dst->data)
        return kMissing;
    if (!sameSize(minuend, subtrahend) || !sameSize(minuend, dst))
        return kSizes;
    // The destination may share the minuend's block, but must not share the subtrahend's: this
    // copy would overwrite the subtrahend before it is read.
    if (!sameBlock(minuend, dst))
        copyRows(minuend, dst);
    dst->valid = minuend->valid;
    const FRRect r = workArea(minuend);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* s = row(subtrahend, y);
        uint8_t* d = row(dst, y);
        for (int32_t x = r.left; x < r.right; ++x)
            if (s[x])
                d[x] = static_cast<uint8_t>(d[x] > s[x] ? d[x] - s[x] : 0);
    }
    return 0;
}

long FM_MaskDilate(void*, const FMRectMask* src, FMRectMask* dst, int32_t size)
{
    return squareMorphology(src, dst, size, true);
}

long FM_MaskErode(void*, const FMRectMask* src, FMRectMask* dst, int32_t size)
{
    return squareMorphology(src, dst, size, false);
}

// Unlike FM_MaskErode, which keeps the input in its margin, this clears pixels closer than arm to
// an edge. A negative arm or a mask that is too small returns 0 with dst unwritten. The valid
// rectangle of dst is not changed.
long FM_MaskErod_Cross(void*, const FMRectMask* src, FMRectMask* dst, int32_t arm)
{
    if (!src || !dst || !src->data || !dst->data)
        return kMissing;
    if (!sameSize(src, dst))
        return kSizes;
    if (arm < 0 || src->width <= 2 * arm || src->height <= 2 * arm)
        return 0;
    uint8_t* plane = tempPlane(src);
    if (!plane)
        return kNoMemory;
    FMRectMask out{plane, src->pitch, src->width, src->height, dst->valid};
    for (int32_t y = 0; y < src->height; ++y)
        std::memset(row(&out, y), 0, static_cast<size_t>(src->width));
    crossPass(src, &out, arm, false);
    copyRows(&out, dst);
    std::free(plane);
    return 0;
}

long FM_MaskUnion(const FMRectMask* a, const FMRectMask* b, FMRectMask* dst)
{
    if (!a || !b || !dst || !a->data || !b->data || !dst->data)
        return kMissing;
    if (!sameSize(a, b) || !sameSize(a, dst))
        return kSizes;
    const FMRectMask* other = otherMask(a, b, dst);
    // An empty operand adds nothing, so dst already holds the answer, either from its own content
    // or from the copy made by otherMask.
    if (emptyRect(other->valid))
        return 0;
    // With nothing valid in dst, its pixels may be stale; they are replaced outright, not combined
    // by maximum.
    if (emptyRect(dst->valid)) {
        copyRows(other, dst);
        dst->valid = other->valid;
        return 0;
    }
    dst->valid = FM_RectUnion(&dst->valid, &other->valid);
    // Only the other mask's area needs visiting, because elsewhere dst already holds its own
    // operand. The per-pixel maximum keeps soft mask edges.
    const FRRect r = workArea(other);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* s = row(other, y);
        uint8_t* d = row(dst, y);
        for (int32_t x = r.left; x < r.right; ++x)
            d[x] = s[x] > d[x] ? s[x] : d[x];
    }
    return 0;
}

long FM_MaskIntersect(const FMRectMask* a, const FMRectMask* b, FMRectMask* dst)
{
    if (!a || !b || !dst || !a->data || !b->data || !dst->data)
        return kMissing;
    if (!sameSize(a, b) || !sameSize(a, dst))
        return kSizes;
    const FMRectMask* other = otherMask(a, b, dst);
    if (emptyRect(dst->valid))
        return 0;
    if (emptyRect(other->valid)) {
        FM_MaskSet(dst, 0);
        return 0;
    }
    // The rectangle shrinks first and only its inside is combined. Pixels of dst outside it keep
    // their old bytes, so later readers must respect the valid rectangle.
    dst->valid = FM_RectIntersect(&dst->valid, &other->valid);
    const FRRect r = workArea(dst);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* s = row(other, y);
        uint8_t* d = row(dst, y);
        for (int32_t x = r.left; x < r.right; ++x)
            d[x] = s[x] < d[x] ? s[x] : d[x];
    }
    return 0;
}

int64_t FM_MaskCenter(const FMRectMask* mask, uint8_t threshold)
{
    if (!mask || !mask->data || mask->height <= 0)
        return 0;
    int64_t n = 0, sx = 0, sy = 0;
    for (int32_t y = 0; y < mask->height; ++y) {
        const uint8_t* s = row(mask, y);
        for (int32_t x = 0; x < mask->width; ++x)
            if (s[x] >= threshold) {
                ++n;
                sx += x;
                sy += y;
            }
    }
    if (n == 0)
        return 0;
    // The mean column goes in the upper 32 bits and the mean row in the lower, both rounded down:
    // column 5, row 7 gives 0x0000000500000007. Without a matching pixel the result is 0, the same
    // as a centre at (0, 0).
    return static_cast<int64_t>((static_cast<uint64_t>(sx / n) << 32) | static_cast<uint32_t>(sy / n));
}

long FM_MaskOffset(void*, FMRectMask* mask, int32_t dx, int32_t dy)
{
    if (!mask || !mask->data)
        return kMissing;
    const size_t bytes = static_cast<size_t>(mask->pitch) * (mask->height > 0 ? mask->height : 0);
    // Zeroed memory supplies the pixels uncovered by the shift. A separate plane is needed because
    // an in-place shift could overwrite source pixels before they are read.
    auto* plane = static_cast<uint8_t*>(std::calloc(bytes > 0 ? bytes : 1, 1));
    if (!plane)
        return kNoMemory;
    FMRectMask out{plane, mask->pitch, mask->width, mask->height, {0, 0, 0, 0}};
    for (int32_t y = 0; y < mask->height; ++y) {
        // Computed in 64 bits so that an extreme offset cannot overflow before the range check.
        const int64_t sy = int64_t{y} - dy;
        if (sy < 0 || sy >= mask->height)
            continue;
        const uint8_t* s = row(mask, static_cast<int32_t>(sy));
        uint8_t* d = row(&out, y);
        for (int32_t x = 0; x < mask->width; ++x) {
            const int64_t sx = int64_t{x} - dx;
            if (sx >= 0 && sx < mask->width)
                d[x] = s[sx];
        }
    }
    copyRows(&out, mask);
    std::free(plane);
    // The old rectangle no longer fits the moved content, so it is emptied. Recompute it before
    // calling operations limited to the valid area.
    mask->valid = {0, 0, 0, 0};
    return 0;
}

// Labels 4-connected matching pixels in one pass, merging table entries when a left and an upper
// region meet. A label is an entry index plus 1, and 0 means none. The returned value counts
// entries, not regions: merged entries remain in the table as duplicates of their root, so summing
// the sizes would count pixels twice.
int32_t FM_MaskColor(const uint8_t* plane, int32_t width, int32_t height, int32_t pitch, FMMaskTest test,
                     int32_t reference, int16_t* labels, FMRegionEntry* table, int32_t capacity)
{
    if (!plane || !labels || !table || width <= 0 || height <= 0)
        return 0;
    // An index must fit the low 14 bits of link, since bit 0x4000 marks a region touching the
    // plane's border.
    if (capacity > 0x3FFF)
        capacity = 0x3FFF;
    std::memset(labels, 0, sizeof(int16_t) * static_cast<size_t>(width) * height);
    int32_t used = 0;
    auto root = [&](int32_t e) {
        // A negative link is the complement of the entry it was merged into. If entry 5 joins
        // entry 3 with the border bit set, its link is ~0x4003, and undoing the complement and
        // masking gives 3.
        while (table[e].link < 0)
            e = (~table[e].link) & 0x3FFF;
        return e;
    };
    auto isMatch = [&](int32_t x, int32_t y) {
        return matches(test, plane[static_cast<ptrdiff_t>(y) * pitch + x], reference);
    };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            if (!isMatch(x, y))
                continue;
            const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            const int32_t leftLabel = x > 0 && isMatch(x - 1, y) ? labels[static_cast<size_t>(y) * width + x - 1] : 0;
            const int32_t upLabel = y > 0 && isMatch(x, y - 1) ? labels[static_cast<size_t>(y - 1) * width + x] : 0;
            int32_t e;
            if (leftLabel == 0 && upLabel == 0) {
                // When the table is full, new regions stay unlabelled, and so do pixels whose only
                // matching neighbours were left without a label.
                if ((x > 0 && isMatch(x - 1, y)) || (y > 0 && isMatch(x, y - 1)) || used >= capacity)
                    continue;   // a neighbour without a region, or no entry left
                e = used++;
                table[e] = {0, e};
            } else if (leftLabel && upLabel) {
                const int32_t a = root(leftLabel - 1), b = root(upLabel - 1);
                e = a < b ? a : b;
                if (a != b) {
                    const int32_t gone = a < b ? b : a;
                    // The surviving lower entry takes over the border bit and size before the
                    // other's link is overwritten, otherwise both would be lost.
                    table[e].link |= table[gone].link & 0x4000;
                    table[e].size += table[gone].size;
                    table[gone].link = ~table[e].link;
                }
            } else {
                e = root((leftLabel ? leftLabel : upLabel) - 1);
            }
            ++table[e].size;
            if (border)
                table[e].link |= 0x4000;
            labels[static_cast<size_t>(y) * width + x] = static_cast<int16_t>(e + 1);
        }
    // Copies each root over its merged entries, so a label leads straight to the final size and
    // border bit without following links.
    for (int32_t e = 0; e < used; ++e)
        if (table[e].link < 0) {
            const int32_t r = root(e);
            table[e] = table[r];
        }
    return used;
}

// Fills the 4-connected region around the seed inside the valid rectangle, then shrinks that
// rectangle to the changed pixels. A seed outside it returns 0 with the mask untouched. With
// callbacks, repeated changes must end in a value that fails the test or stays the same, or the
// loop does not finish.
int32_t FM_MaskFillBySeed(void* mem, FMRectMask* mask, int32_t seedX, int32_t seedY, FMMaskTest test,
                          int32_t reference, FMMaskValue value, int32_t fill)
{
    if (!mask || !mask->data || mask->width > 32767 || mask->height > 32767)
        return static_cast<int32_t>(kMissing);
    const FRRect r = workArea(mask);
    if (emptyRect(r) || seedX < r.left || seedX >= r.right || seedY < r.top || seedY >= r.bottom)
        return 0;
    const int32_t rw = r.right - r.left, rh = r.bottom - r.top;
    // Each stack entry is a pair of 16-bit coordinates relative to the working area, 4 bytes,
    // which is why sides above 32767 are refused at the start.
    const int64_t entries = int64_t{rw} * rh;
    auto* stack = entries * 4 <= INT32_MAX ? static_cast<int16_t*>(FM_JMemAlloc(mem, static_cast<int32_t>(entries * 4)))
                                           : nullptr;
    if (!stack) {
        mask->valid = {r.left, r.top, r.left + 1, r.top + 1};
        return 0;
    }
    int64_t top = 0;
    stack[0] = static_cast<int16_t>(seedX - r.left);
    stack[1] = static_cast<int16_t>(seedY - r.top);
    top = 1;
    int32_t count = 0;
    FRRect box{INT32_MAX, INT32_MAX, -1, -1};
    while (top > 0) {
        --top;
        const int32_t x = stack[2 * top] + r.left, y = stack[2 * top + 1] + r.top;
        uint8_t& p = row(mask, y)[x];
        // Pixels are tested when popped, not when pushed, so one pushed by several neighbours is
        // normally changed once and then dropped here.
        if (!matches(test, p, reference))
            continue;
        const uint8_t v = valueFor(value, p, fill, 0);
        // An unchanged pixel would still match and be pushed back and forth by its neighbours;
        // stopping here also means filling with the reference value returns 0.
        if (v == p)
            continue;
        p = v;
        ++count;
        box = {x < box.left ? x : box.left, y < box.top ? y : box.top, x > box.right ? x : box.right,
               y > box.bottom ? y : box.bottom};
        const int32_t nx[4] = {x - 1, x + 1, x, x};
        const int32_t ny[4] = {y, y, y - 1, y + 1};
        for (int k = 0; k < 4; ++k) {
            // Requiring four free entries keeps every push inside the allocation; a neighbour that
            // does not fit is dropped.
            if (nx[k] < r.left || nx[k] >= r.right || ny[k] < r.top || ny[k] >= r.bottom || entries - top < 4)
                continue;
            stack[2 * top] = static_cast<int16_t>(nx[k] - r.left);
            stack[2 * top + 1] = static_cast<int16_t>(ny[k] - r.top);
            ++top;
        }
    }
    FM_JMemFree(mem, stack);
    if (count == 0)
        mask->valid = {r.left, r.top, r.left + 1, r.top + 1};
    else
        mask->valid = {box.left, box.top, box.right + 1 < mask->width ? box.right + 1 : mask->width,
                       box.bottom + 1 < mask->height ? box.bottom + 1 : mask->height};
    return count;
}

// Counts each match in the valid area, including pixels whose new value equals the old.
// Connectivity plays no part, and the valid rectangle is kept.
int32_t FM_MaskFill(FMRectMask* mask, FMMaskTest test, int32_t reference, FMMaskValue value, int32_t fill)
{
    if (!mask || !mask->data)
        return 0;
    const FRRect r = workArea(mask);
    int32_t count = 0;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint8_t* s = row(mask, y);
        for (int32_t x = r.left; x < r.right; ++x)
            if (matches(test, s[x], reference)) {
                s[x] = valueFor(value, s[x], fill, 0);
                ++count;
            }
    }
    return count;
}

void FM_MaskFill_Spec(FMRectMask* mask, uint8_t value, uint8_t newValue)
{
    FM_MaskFill(mask, nullptr, value, nullptr, newValue);
}

// Steps along the longer axis, one pixel per step, so the line has no gaps. Both ends are drawn,
// but a line whose ends coincide draws nothing. There is no clipping: both points must lie in the
// plane.
void FM_MaskDrawLine(uint8_t* plane, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1, FMMaskValue value,
                     int32_t fill)
{
    if (!plane || (x0 == x1 && y0 == y1))
        return;
    const bool byColumn = std::abs(y1 - y0) < std::abs(x1 - x0);
    // Ordering the ends lets the loops count upwards and makes the divisor negative; it cannot be
    // zero because the points differ.
    if (byColumn ? x1 < x0 : y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    auto put = [&](int32_t x, int32_t y, int32_t remainder) {
        uint8_t& p = plane[static_cast<ptrdiff_t>(y) * pitch + x];
        p = valueFor(value, p, fill, remainder);
    };
    if (byColumn) {
        const int64_t d = x0 - x1;
        for (int32_t x = x0; x <= x1; ++x) {
            // Interpolates exactly, without accumulated error. From (0, 0) to (4, 2), column 3
            // gives n = -6 and d = -4, so row 1 with remainder -2, which goes to the value
            // callback.
            const int64_t n = int64_t{y0} * (x0 - x1) + int64_t{x - x0} * (y0 - y1);
            put(x, static_cast<int32_t>(n / d), static_cast<int32_t>(n % d));
        }
    } else {
        const int64_t d = y0 - y1;
        for (int32_t y = y0; y <= y1; ++y) {
            const int64_t n = int64_t{x0} * (y0 - y1) + int64_t{y - y0} * (x0 - x1);
            put(static_cast<int32_t>(n / d), y, static_cast<int32_t>(n % d));
        }
    }
}

// Fills whole runs at a time, 8-connected, using the caller's stack of three ints per pending
// span. A span that does not fit is dropped, so with a short stack part of the region can stay
// unfilled. Equal old and new values are refused because filled pixels must stop matching for the
// loop to end.
int32_t FM_MaskFillBySeed_ScanLine_Spec(FMRectMask* mask, int32_t seedX, int32_t seedY, uint8_t value,
                                        uint8_t newValue, int32_t* stack, int32_t stackLength)
{
    if (!mask || !mask->data || !stack || value == newValue)
        return 0;
    const FRRect r = workArea(mask);
    if (seedX < r.left || seedX >= r.right || seedY < r.top || seedY >= r.bottom || row(mask, seedY)[seedX] != value)
        return 0;
    int32_t count = 0;
    FRRect box{seedX, seedY, seedX, seedY};
    // Fills the run of value bytes through x on row y; returns its ends.
    auto fillRun = [&](int32_t x, int32_t y, int32_t& first, int32_t& last) {
        uint8_t* s = row(mask, y);
        first = x;
        last = x;
        while (first > r.left && s[first - 1] == value)
            --first;
        while (last + 1 < r.right && s[last + 1] == value)
            ++last;
        for (int32_t i = first; i <= last; ++i)
            s[i] = newValue;
        count += last - first + 1;
        box = {first < box.left ? first : box.left, y < box.top ? y : box.top, last > box.right ? last : box.right,
               y > box.bottom ? y : box.bottom};
    };
    int32_t top = 0;
    auto push = [&](int32_t first, int32_t last, int32_t nextRow, bool down) {
        if (nextRow < r.top || nextRow >= r.bottom || stackLength - top < 3)
            return;
        stack[top++] = first;
        stack[top++] = last;
        // The sign carries the direction. Row 0 is reached only when moving up, since a downward
        // row is at least 1, so a code of 0 is read correctly as up.
        stack[top++] = down ? nextRow : -nextRow;
    };
    int32_t first, last;
    fillRun(seedX, seedY, first, last);
    push(first, last, seedY + 1, true);
    push(first, last, seedY - 1, false);
    while (top >= 3) {
        top -= 3;
        const int32_t spanFirst = stack[top], spanLast = stack[top + 1], code = stack[top + 2];
        const bool down = code > 0;
        const int32_t y = down ? code : -code;
        // Looking one pixel beyond both ends of the parent span is what makes the fill join
        // diagonal neighbours.
        const int32_t from = spanFirst - 1 > r.left ? spanFirst - 1 : r.left;
        const int32_t to = spanLast + 1 < r.right - 1 ? spanLast + 1 : r.right - 1;
        for (int32_t x = from; x <= to; ++x) {
            if (row(mask, y)[x] != value)
                continue;
            int32_t a, b;
            fillRun(x, y, a, b);
            push(a, b, down ? y + 1 : y - 1, down);
            // A run reaching past its parent may touch unfilled pixels back on the parent's row,
            // so that part is sent the other way. For a parent span 10..20 and a run from 5, the
            // span 5..8 goes back; pixel 9 is known not to match and is still covered by the
            // one-pixel margin.
            if (a < spanFirst - 1)
                push(a, spanFirst - 2, down ? y - 1 : y + 1, !down);
            if (b > spanLast + 1)
                push(spanLast + 2, b, down ? y - 1 : y + 1, !down);
            x = b;
        }
    }
    mask->valid = {box.left, box.top, box.right + 1 < mask->width ? box.right + 1 : mask->width,
                   box.bottom + 1 < mask->height ? box.bottom + 1 : mask->height};
    return count;
}

// Labels 8-connected regions of pixels other than background with a two-pass union-find, then
// measures them. Labels are packed at the working area's width, not the mask's. On success the
// region array comes from malloc and belongs to the caller; it stays null when the result is 0 or
// negative.
int32_t FM_GetAllConnectRgn(void*, const FMRectMask* mask, uint8_t background, int32_t* labels,
                            FMConnectRegion** regions)
{
    if (!mask || !mask->data || !labels || !regions)
        return static_cast<int32_t>(kMissing);
    *regions = nullptr;
    const FRRect r = workArea(mask);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h < 2)
        return 0;
    const int64_t area = int64_t{w} * h;
    // One provisional label per 32 pixels, at least 1000: a 320 x 240 area gets 2400. Slot 0
    // stands for background, and running out ends the call with -1.
    const int64_t tableSize = area >> 5 > 1000 ? area >> 5 : 1000;
    auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(area)));
    auto* parent = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(tableSize)));
    if (!copy || !parent) {
        std::free(copy);
        std::free(parent);
        return static_cast<int32_t>(kNoMemory);
    }
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(copy + static_cast<size_t>(y) * w, row(mask, r.top + y) + r.left, static_cast<size_t>(w));
    // The first row and column of the working copy become background, so pixels there get no
    // label. The scan can then start at 1 and have upper and left neighbours.
    std::memset(copy, background, static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y)
        copy[static_cast<size_t>(y) * w] = background;
    auto find = [&](int32_t a) {
        int32_t root = a;
        while (parent[root] != root)
            root = parent[root];
        // Points each visited label straight at the root, which keeps later lookups short.
        while (parent[a] != root) {
            const int32_t next = parent[a];
            parent[a] = root;
            a = next;
        }
        return root;
    };
    int32_t next = 1;
    parent[0] = 0;
    auto label = [&](int32_t x, int32_t y) -> int32_t {
        // Asks the copy, not the label array, whether a pixel is background, so old contents of
        // background cells cannot be taken for neighbours.
        if (x < 0 || x >= w || y < 0 || copy[static_cast<size_t>(y) * w + x] == background)
            return 0;
        return labels[static_cast<size_t>(y) * w + x];
    };
    int32_t code = 0;
    for (int32_t y = 1; y < h && code == 0; ++y)
        for (int32_t x = 1; x < w; ++x) {
            if (copy[static_cast<size_t>(y) * w + x] == background)
                continue;
            const int32_t around[4] = {label(x, y - 1), label(x - 1, y - 1), label(x + 1, y - 1), label(x - 1, y)};
            int32_t mine = 0;
            for (int32_t n : around) {
                if (n == 0)
                    continue;
                if (mine == 0) {
                    mine = n;
                    continue;
                }
                const int32_t a = find(mine), b = find(n);
                if (a != b) {
                    // The lower root wins, so final numbers follow the scan order in which regions
                    // were first met.
                    const int32_t low = a < b ? a : b;
                    parent[a] = low;
                    parent[b] = low;
                }
            }
            if (mine == 0) {
                if (next >= tableSize) {
                    code = -1;
                    break;
                }
                parent[next] = next;
                mine = next++;
            }
            labels[static_cast<size_t>(y) * w + x] = mine;
        }
    if (code != 0) {
        std::free(copy);
        std::free(parent);
        return code;
    }
    // Roots numbered 1, 2, ... in order of their provisional labels.
    std::vector<int32_t> number(static_cast<size_t>(next), 0);
    int32_t regionsFound = 0;
    for (int32_t l = 1; l < next; ++l)
        if (find(l) == l)
            number[l] = ++regionsFound;
    // Gives merged labels the number of their root. If label 3 was merged into 1 and 2 stands
    // alone, labels 1, 2, 3 become 1, 2, 1.
    for (int32_t l = 1; l < next; ++l)
        number[l] = number[find(l)];
    // Background cells are not written earlier, yet this pass and the measuring pass read them, so
    // the caller must hand over a zeroed label array.
    for (int64_t i = 0; i < area; ++i)
        if (labels[i] > 0)
            labels[i] = number[labels[i]];
    std::free(copy);
    std::free(parent);
    if (regionsFound == 0)
        return 0;
    auto* out = static_cast<FMConnectRegion*>(std::malloc(sizeof(FMConnectRegion) * regionsFound));
    if (!out)
        return static_cast<int32_t>(kNoMemory);
    // The box starts at the far corner so that the first pixel sets left and top. Right and bottom
    // end up inclusive, unlike the half-open valid rectangle, and the coordinates are the mask's.
    for (int32_t k = 0; k < regionsFound; ++k)
        out[k] = {mask->width, mask->height, 0, 0, 0};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t l = labels[static_cast<size_t>(y) * w + x];
            if (l <= 0)
                continue;
            FMConnectRegion& g = out[l - 1];
            const int32_t mx = r.left + x, my = r.top + y;
            g.left = mx < g.left ? mx : g.left;
            g.top = my < g.top ? my : g.top;
            g.right = mx > g.right ? mx : g.right;
            g.bottom = my > g.bottom ? my : g.bottom;
            ++g.count;
        }
    *regions = out;
    return regionsFound;
}

// Draws a closed outline around the matching pixels of the valid area and leaves its inside
// unfilled. It joins extreme rows and columns by four chains of outermost points, which is simpler
// than a strict convex hull. Extents are collected before drawing starts, so drawn pixels cannot
// alter them.
void FM_MaskConvex(FMRectMask* mask, FMMaskTest test, int32_t reference, FMMaskValue value, int32_t fill)
{
    if (!mask || !mask->data)
        return;
    const FRRect r = workArea(mask);
    if (emptyRect(r))
        return;
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // Each row's first and last match, and each column's.
    std::vector<int32_t> rowFirst(h, -1), rowLast(h, -1), colFirst(w, -1), colLast(w, -1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (matches(test, row(mask, r.top + y)[r.left + x], reference)) {
                if (rowFirst[y] < 0)
                    rowFirst[y] = x;
                rowLast[y] = x;
                if (colFirst[x] < 0)
                    colFirst[x] = y;
                colLast[x] = y;
            }
    int32_t t = 0, b = h - 1, lc = 0, rc = w - 1;
    while (t < h && rowFirst[t] < 0)
        ++t;
    if (t == h)
        return;
    // These scans need no bounds check: a matching row was found above, so a match exists in some
    // row and some column.
    while (rowFirst[b] < 0)
        --b;
    while (colFirst[lc] < 0)
        ++lc;
    while (colFirst[rc] < 0)
        --rc;
    auto line = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        FM_MaskDrawLine(mask->data, mask->pitch, r.left + x0, r.top + y0, r.left + x1, r.top + y1, value, fill);
    };
    line(rowFirst[t], t, rowLast[t], t);
    line(rowFirst[b], b, rowLast[b], b);
    line(lc, colFirst[lc], lc, colLast[lc]);
    line(rc, colFirst[rc], rc, colLast[rc]);
    // One chain: from (x, y0) towards yEnd by step, each row's outermost match.
    auto chain = [&](int32_t x, int32_t y0, int32_t yEnd, int32_t step, bool leftSide) {
        int32_t cx = x, cy = y0;
        for (int32_t y = y0 + step; step > 0 ? y <= yEnd : y >= yEnd; y += step) {
            if (rowFirst[y] < 0)
                continue;
            const int32_t px = leftSide ? rowFirst[y] : rowLast[y];
            // Keeps a row only if it reaches at least as far out as the last kept point, so dents
            // are bridged by one line. With left ends 10, 12, 8, the middle row is skipped and the
            // line runs from 10 to 8.
            if (leftSide ? px <= cx : px >= cx) {
                line(cx, cy, px, y);
                cx = px;
                cy = y;
            }
        }
    };
    // Each chain ends at the row where the extreme column is first or last matched. That row's end
    // lies on the extreme column, so the chain meets the vertical line drawn there.
    chain(rowFirst[t], t, colFirst[lc], 1, true);
    chain(rowFirst[b], b, colLast[lc], -1, true);
    chain(rowLast[t], t, colFirst[rc], 1, false);
    chain(rowLast[b], b, colLast[rc], -1, false);
}

/*
 * Creates, copies, measures, combines and filters 8-bit masks. A mask is a pitched pixel buffer
 * plus a valid rectangle, whose right and bottom are exclusive; subtraction, union and
 * intersection limit their pixel loops by it, so it has to match the pixels before they are
 * called. FRMaskRange derives it from the pixels, and copyWhole carries it along with them. The
 * square and cross filters read neighbouring pixels of the source while writing, so when source
 * and destination share a buffer they work in a temporary mask and copy the result back.
 */
#include "face/image/FRMask.h"
#include "face/matting/FMMask.h"

#include <algorithm>
#include <cstring>

namespace {

// The row offset is computed in ptrdiff_t, because y times pitch can pass the int32_t range: row
// 50000 at pitch 50000 starts at byte 2500000000.
uint8_t* rowOf(const FRMask* m, int32_t y) { return m->data + static_cast<ptrdiff_t>(y) * m->pitch; }

bool sameSize(const FRMask* a, const FRMask* b) { return a->width == b->width && a->height == b->height; }

// Inverted rectangles count as empty too. Trimming and intersecting can produce them, and loops
// from left to right or top to bottom then run zero times.
bool isEmpty(const FRRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// A rectangle limited to the part that lies in both masks.
FRRect clipTo(FRRect r, const FRMask* a, const FRMask* b)
{
    FRRectTrim(&r, 0, 0, std::min(a->width, b->width), std::min(a->height, b->height));
    return r;
}

// Rows and valid of one mask into another of at least its size.
void copyWhole(const FRMask* source, FRMask* destination)
{
    // A negative height is raised to 0 first, since the cast to unsigned would otherwise ask for
    // billions of rows. The destination keeps its own pitch, width and height.
    FRJImgMemCpy(destination->data, destination->pitch, source->data, source->pitch, source->width,
                 static_cast<uint32_t>(std::max(source->height, 0)));
    destination->valid = source->valid;
}

// A buffer of the source's geometry for an in-place operation.
bool makeWorkCopy(void* memContext, const FRMask* source, FRMask* work)
{
    *work = FRMask{};
    // On success the caller owns the buffer and must give it to FRMaskRelease. The new mask starts
    // with an empty valid rectangle, and no pixels are copied here.
    return FRMaskCreate(memContext, work, source->width, source->height) == FR_OK;
}

template <bool Max>
inline uint8_t extreme(uint8_t a, uint8_t b)
{
    return Max ? std::max(a, b) : std::min(a, b);
}

// Whole windows compared pixel by pixel: for windows too wide for the
// separable passes' row span.
template <bool Max>
void squareFilterDirect(const FRMask* src, FRMask* w, int32_t half, int32_t x0, int32_t n, int32_t y)
{
    uint8_t* out = rowOf(w, y) + x0;
    // Start from the value that cannot win: 0 for a maximum, 255 for a minimum.
    std::memset(out, Max ? 0 : 255, static_cast<size_t>(n));
    for (int32_t r = y - half; r <= y + half; ++r) {
        const uint8_t* in = rowOf(src, r) + x0;
        for (int32_t dx = -half; dx <= half; ++dx)
            for (int32_t i = 0; i < n; ++i)
                out[i] = extreme<Max>(out[i], in[i + dx]);
    }
}

// The square maximum (dilate) or minimum (erode) of the processed pixels:
// rows y0 to y1 and columns x0 to x1 of w from the window of half pixels
// around each of them in src. The window lies inside src by the callers'
// ranges; an empty window (half < 0) gives the start value. A square's
// extreme is the extreme of the columns' extremes: per row, the window's
// rows are reduced into a span of columns, then the span across the
// window's columns, each loop over whole rows of bytes.
template <bool Max>
void squareFilter(const FRMask* src, FRMask* w, int32_t half, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    // x1 is inclusive, hence the + 1.
    const int32_t n = x1 - x0 + 1;
    if (n <= 0)
        return;
    // A half of 0 is a 1 x 1 window, so the result is the source pixel itself.
    if (half <= 0) {
        for (int32_t y = y0; y <= y1; ++y) {
            if (half < 0)
                std::memset(rowOf(w, y) + x0, Max ? 0 : 255, static_cast<size_t>(n));
            else
                std::memcpy(rowOf(w, y) + x0, rowOf(src, y) + x0, static_cast<size_t>(n));
        }
        return;
    }
    constexpr int32_t kSpan = 4096;
    // Each output column needs half extra columns on both sides, so a span of 4096 yields 4096 - 2
    // * half results. With half 1920 the step is 256 and the span is still used; with 1921 it is
    // 254 and the direct filter takes over. This limit also keeps step positive, without which the
    // loop over cx would not advance.
    const int32_t step = kSpan - 2 * half;   // output columns a span serves
    if (step < 256) {
        for (int32_t y = y0; y <= y1; ++y)
            squareFilterDirect<Max>(src, w, half, x0, n, y);
        return;
    }
    uint8_t column[kSpan];
    for (int32_t y = y0; y <= y1; ++y) {
        uint8_t* out = rowOf(w, y);
        // Rows wider than one step are done in pieces. For 10000 columns and half 2 the step is
        // 4092, giving pieces of 4092, 4092 and 1816.
        for (int32_t cx = x0; cx <= x1; cx += step) {
            const int32_t m = std::min(step, x1 - cx + 1);
            const int32_t len = m + 2 * half;
            // column[i] stands for source column c0 + i, so output column cx + i needs column[i]
            // to column[i + 2 * half].
            const int32_t c0 = cx - half;
            std::memcpy(column, rowOf(src, y - half) + c0, static_cast<size_t>(len));
            for (int32_t r = y - half + 1; r <= y + half; ++r) {
                const uint8_t* in = rowOf(src, r) + c0;
                for (int32_t i = 0; i < len; ++i)
                    column[i] = extreme<Max>(column[i], in[i]);
            }
            uint8_t* o = out + cx;
            // The copy is the window's first column, d = 0; the loop adds the rest. With half 1,
            // o[0] becomes the extreme of column[0], column[1] and column[2].
            std::memcpy(o, column, static_cast<size_t>(m));
            for (int32_t d = 1; d <= 2 * half; ++d)
                for (int32_t i = 0; i < m; ++i)
                    o[i] = extreme<Max>(o[i], column[i + d]);
        }
    }
}

// Shared body of FRMaskDilate and FRMaskErode. Pixels whose window would leave the source are not
// filtered: they hold the source's value when the sizes match, and otherwise what the destination
// held before.
template <bool Max>
long squareMorphology(void* memContext, const FRMask* source, FRMask* destination, int32_t size)
{
    if (!source || !destination || !source->data || !destination->data)
        return FR_ERR_ARG;
    // Two different records over one buffer count as in place as well; filtering straight into it
    // would feed already filtered rows into the windows of later rows.
    const bool inPlace = source == destination || source->data == destination->data;
    FRMask local{};
    FRMask* w = destination;
    if (inPlace) {
        if (!makeWorkCopy(memContext, source, &local))
            return FR_ERR_MEMORY;
        w = &local;
    }
    // Fills the unfiltered border and takes over valid. It must come before the filter, which then
    // overwrites the inner part.
    if (sameSize(w, source) && w->data != source->data)
        copyWhole(source, w);
    // Sizes 4 and 5 both give half 2, a 5 x 5 window, and size 1 gives a plain copy.
    const int32_t half = size / 2;
    // The dilate leaves one more column and row at the right and bottom
    // than the erode; both never reach outside either mask.
    const int32_t tail = Max ? 2 : 1;
    const int32_t wmax = std::min(source->width, w->width) - 1;
    const int32_t hmax = std::min(source->height, w->height) - 1;
    const int32_t x0 = std::max(half, 0);
    const int32_t y0 = std::max(half, 0);
    // With width 10 and half 1 the erode handles columns 1 to 8 and the dilate 1 to 7. The limit
    // wmax matters when the destination is narrower or half is negative.
    const int32_t x1 = std::min(source->width - half - tail, wmax);
    const int32_t y1 = std::min(source->height - half - tail, hmax);
    if (x0 <= x1 && y0 <= y1)
        squareFilter<Max>(source, w, half, x0, x1, y0, y1);
    if (inPlace) {
        copyWhole(&local, destination);
        FRMaskRelease(memContext, &local);
    }
    return FR_OK;
}

} // namespace

// Only ever shrinks the rectangle. One lying wholly outside the limits comes out inverted, which
// isEmpty recognises.
void FRRectTrim(FRRect* r, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!r)
        return;
    r->left = std::max(r->left, left);
    r->top = std::max(r->top, top);
    r->right = std::min(r->right, right);
    r->bottom = std::min(r->bottom, bottom);
}

// The bounding box of both, with no special case for an empty operand: {0, 0, 0, 0} and {5, 5, 8,
// 8} give {0, 0, 8, 8}. FRMaskUnion therefore tests for empty rectangles first.
FRRect FRRectUnion(const FRRect* a, const FRRect* b)
{
    return {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
            std::max(a->bottom, b->bottom)};
}

// Disjoint rectangles give an inverted result: {0, 0, 2, 2} and {5, 5, 8, 8} give {5, 5, 2, 2}.
FRRect FRRectIntersect(const FRRect* a, const FRRect* b)
{
    return {std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
            std::min(a->bottom, b->bottom)};
}

long FRMaskCreate(void* memContext, FRMask* mask, int32_t width, int32_t height)
{
    if (!mask)
        return FR_ERR_ARG;
    // Rows are padded to a multiple of 4 bytes, so width 5 gets pitch 8. The sum is done in 64
    // bits; a width of INT32_MAX rounds up to 2147483648 and is refused below instead of wrapping.
    const uint64_t pitch = width > 0 ? (static_cast<uint64_t>(width) + 3) & ~uint64_t(3) : 0;
    const uint64_t bytes = height > 0 ? pitch * static_cast<uint64_t>(height) : 0;
    if (width < 0 || height < 0 || pitch > INT32_MAX || bytes > FR_IMG_MAX_BYTES) {
        mask->data = nullptr;
        return FR_ERR_MEMORY;
    }
    // A mask without pixels still asks for one byte, so that a null pointer means failure and
    // nothing else.
    void* data = FRJMemAlloc(memContext, bytes > 0 ? bytes : 1);
    mask->data = static_cast<uint8_t*>(data);
    if (!data)
        return FR_ERR_MEMORY;
    mask->pitch = static_cast<int32_t>(pitch);
    mask->width = width;
    mask->height = height;
    // The new mask counts as empty until FRMaskRange or a copy sets valid.
    mask->valid = FRRect{0, 0, 0, 0};
    return FR_OK;
}

void FRMaskRelease(void* memContext, FRMask* mask)
{
    if (!mask)
        return;
    if (mask->data)
        FRJMemFree(memContext, mask->data);
    // Clearing the pointer makes a second release of the same record harmless; the geometry fields
    // stay.
    mask->data = nullptr;
}

long FRMaskCpy(const FRMask* source, FRMask* destination)
{
    if (!source || !destination)
        return FR_ERR_ARG;
    if (source->width != destination->width || source->height != destination->height)
        return FR_ERR_SIZE;
    // Records sharing a buffer return here, so the destination's valid is not updated in that
    // case.
    if (source == destination || source->data == destination->data)
        return FR_OK;
    copyWhole(source, destination);
    return FR_OK;
}

// Writes only width bytes of each row, leaving the padding alone, and does not change valid.
void FRMaskSet(FRMask* mask, uint8_t value)
{
    if (!mask || !mask->data || mask->width <= 0)
        return;
    for (int32_t y = 0; y < mask->height; ++y)
        std::memset(rowOf(mask, y), value, static_cast<size_t>(mask->width));
}

// The image borrows the mask's buffer and no pixels are copied, so it must not be used after the
// mask is released.
void FRMask2Img(const FRMask* mask, FRImg* image)
{
    if (!mask || !image)
        return;
    image->width = mask->width;
    image->height = mask->height;
    image->format = FR_FMT_Y;
    std::memset(&image->planar, 0, sizeof image->planar);
    image->chunky.pitch = mask->pitch;
    image->chunky.data = mask->data;
}

void FRMaskRange(FRMask* mask)
{
    if (!mask)
        return;
    // l and t start at the far edges and r and b at 0, so that the first non-zero pixel replaces
    // them through min and max.
    int32_t l = mask->width, t = mask->height, r = 0, b = 0;
    bool any = false;
    for (int32_t y = 0; mask->data && y < mask->height; ++y) {
        const uint8_t* row = rowOf(mask, y);
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < mask->width; ++x) {
            if (row[x]) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        // A row of zeros must be skipped, or its first of -1 would become the left edge.
        if (first < 0)
            continue;
        any = true;
        l = std::min(l, first);
        r = std::max(r, last + 1);
        t = std::min(t, y);
        b = y + 1;
    }
    if (!any)
        l = t = r = b = 0;
    mask->valid = FRRect{l, t, std::min(r, mask->width - 1), std::min(b, mask->height - 1)};
}

FRRect FRMaskValidRect(const FRMask* mask, uint8_t value)
{
    if (!mask)
        return FRRect{0, 0, 0, 0};
    const int32_t ox = mask->valid.left, oy = mask->valid.top;
    int32_t minC = INT32_MAX, maxC = -1, top = -1, bottom = -1;
    for (int32_t y = 0; mask->data && y < mask->height; ++y) {
        const uint8_t* row = rowOf(mask, y);
        for (int32_t x = 0; x < mask->width; ++x) {
            if (row[x] != value) {
                minC = std::min(minC, x);
                maxC = std::max(maxC, x);
                // Rows are visited downwards, so top is set once while bottom follows the latest
                // row with a differing pixel.
                if (top < 0)
                    top = y;
                bottom = y;
            }
        }
    }
    // No pixel differs from value: left equals right and top equals bottom, which isEmpty reports
    // as empty.
    if (top < 0)
        return FRRect{ox + 1, oy + mask->height, ox + 1, oy + mask->height};
    return FRRect{ox + minC, oy + top, ox + maxC + 1, oy + bottom + 1};
}

namespace {

// The matting's view of a mask: the same fields in the same order.
FMRectMask matting(const FRMask* m) { return FMRectMask{m->data, m->pitch, m->width, m->height, m->valid}; }

} // namespace

uint32_t FRMaskLineRange(const uint8_t* row, int32_t n, int32_t threshold)
{
    // Without a row the result is n cut to its low 16 bits, so 0x10005 gives 5.
    if (!row)
        return static_cast<uint32_t>(n) & 0xFFFFu;
    return FM_MaskLineRange(row, n, threshold);
}

long FRMaskZoomOut(const FRMask* source, FRMask* destination)
{
    if (!source || !destination || destination->width <= 0 || destination->height <= 0 || !source->data
        || !destination->data)
        return FR_ERR_ARG;
    // An empty source succeeds and leaves the destination as it was, while an empty destination
    // was already refused above.
    if (source->width <= 0 || source->height <= 0)
        return FR_OK;
    const FMRectMask from = matting(source);
    FMRectMask to = matting(destination);
    return FM_MaskZoomOut(&from, &to);
}

void FRMaskSub(const FRMask* a, const FRMask* b, FRMask* destination)
{
    if (!a || !b || !destination || !a->data || !b->data || !destination->data)
        return;
    const FRRect v = a->valid;
    if (a != destination && sameSize(a, destination) && a->data != destination->data)
        copyWhole(a, destination);
    destination->valid = v;
    // The second clipTo names the destination twice to limit the rectangle by its size alone.
    const FRRect r = clipTo(clipTo(v, a, b), destination, destination);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* pa = rowOf(a, y);
        const uint8_t* pb = rowOf(b, y);
        uint8_t* pd = rowOf(destination, y);
        for (int32_t x = r.left; x < r.right; ++x) {
            // Where b is 0 nothing is written, which relies on a's pixels already being in the
            // destination. The difference stops at 0: 200 - 50 gives 150, 50 - 200 gives 0.
            if (pb[x])
                pd[x] = pa[x] >= pb[x] ? static_cast<uint8_t>(pa[x] - pb[x]) : 0;
        }
    }
}

namespace {

// The operand that is combined into the destination; b is copied into the
// destination first when a is the operand.
const FRMask* twoMaskOperand(const FRMask* a, const FRMask* b, FRMask* destination)
{
    // a already occupies the destination, so b is the one left to combine; copying b in would
    // overwrite a.
    if (a == destination || a->data == destination->data)
        return b;
    if (b != destination && b->data != destination->data && sameSize(b, destination))
        copyWhole(b, destination);
    return a;
}

} // namespace

void FRMaskUnion(const FRMask* a, const FRMask* b, FRMask* destination)
{
    if (!a || !b || !destination || !a->data || !b->data || !destination->data)
        return;
    // Has to run before the destination's valid is read, because it may copy b's pixels and valid
    // into it.
    const FRMask* s = twoMaskOperand(a, b, destination);
    if (isEmpty(s->valid))
        return;
    // Nothing valid to merge with, so the operand replaces the destination whole when the sizes
    // match.
    if (isEmpty(destination->valid)) {
        if (sameSize(s, destination) && s->data != destination->data)
            copyWhole(s, destination);
        return;
    }
    destination->valid = FRRectUnion(&destination->valid, &s->valid);
    // Only the operand's own valid area is visited, as elsewhere the destination's pixels already
    // stand.
    const FRRect r = clipTo(s->valid, s, destination);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* ps = rowOf(s, y);
        uint8_t* pd = rowOf(destination, y);
        for (int32_t x = r.left; x < r.right; ++x)
            pd[x] = std::max(pd[x], ps[x]);
    }
}

void FRMaskIntersect(const FRMask* a, const FRMask* b, FRMask* destination)
{
    if (!a || !b || !destination || !a->data || !b->data || !destination->data)
        return;
    const FRMask* s = twoMaskOperand(a, b, destination);
    if (isEmpty(destination->valid))
        return;
    if (isEmpty(s->valid)) {
        FRMaskSet(destination, 0);
        return;
    }
    // The rectangle is narrowed before the loop, and pixels outside it are not cleared. A reader
    // of the result has to keep to valid.
    destination->valid = FRRectIntersect(&destination->valid, &s->valid);
    const FRRect r = clipTo(destination->valid, s, destination);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* ps = rowOf(s, y);
        uint8_t* pd = rowOf(destination, y);
        for (int32_t x = r.left; x < r.right; ++x)
            pd[x] = std::min(pd[x], ps[x]);
    }
}

long FRMaskDilate(void* memContext, const FRMask* source, FRMask* destination, int32_t size)
{
    return squareMorphology<true>(memContext, source, destination, size);
}

long FRMaskErode(void* memContext, const FRMask* source, FRMask* destination, int32_t size)
{
    return squareMorphology<false>(memContext, source, destination, size);
}

long FRMaskErod_Cross(void* memContext, const FRMask* source, FRMask* destination, int32_t r)
{
    if (!source || !destination || !source->data || !destination->data)
        return FR_ERR_ARG;
    const int32_t w = source->width, h = source->height;
    // The cross must fit inside the source: with r 2 a side of 4 returns without writing, and a
    // side of 5 leaves one column or row to process. The 64-bit sums keep 2 * r from overflowing.
    if (static_cast<int64_t>(w) - 2 * static_cast<int64_t>(r) <= 0
        || static_cast<int64_t>(h) - 2 * static_cast<int64_t>(r) <= 0)
        return FR_OK;
    const bool inPlace = source == destination || source->data == destination->data;
    FRMask local{};
    FRMask* work = destination;
    if (inPlace) {
        if (!makeWorkCopy(memContext, source, &local))
            return FR_ERR_MEMORY;
        // copyWhole below brings the work mask's valid back to the destination, and FRMaskCreate
        // left it empty, so it has to be set here.
        local.valid = source->valid;
        work = &local;
    }
    // The border of r pixels that the loops do not reach ends up 0, unlike in the square filters,
    // which do not clear it.
    FRMaskSet(work, 0);
    const int32_t x0 = std::max(r, 0), y0 = std::max(r, 0);
    const int32_t x1 = std::min(w - r, work->width), y1 = std::min(h - r, work->height);
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* out = rowOf(work, y);
        const uint8_t* in = rowOf(source, y);
        for (int32_t x = x0; x < x1; ++x) {
            uint8_t m = 255;
            // Walks the horizontal and vertical arms together, meeting the centre twice at d = 0.
            // It stops once m is 0, since no minimum can go lower. With r -1 it does not run and
            // the pixel becomes 255.
            for (int32_t d = -r; d <= r && m; ++d) {
                m = std::min(m, in[x + d]);
                m = std::min(m, rowOf(source, y + d)[x]);
            }
            out[x] = m;
        }
    }
    if (inPlace) {
        copyWhole(&local, destination);
        FRMaskRelease(memContext, &local);
    }
    return FR_OK;
}

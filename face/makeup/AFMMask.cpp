/*
 * Provides the 8-bit mask operations: rectangle arithmetic, allocation and copying, pixel tests,
 * flood fills, line drawing and a convex outline. An AFMMask is a plain buffer addressed from 0,
 * while an AFMAreaMask also carries the rectangle it occupies in outer coordinates; the
 * conversions between them, and to images, are views that share pixels. Fills and scans are
 * steered by two callbacks, one choosing the pixels and one giving the value to write. Rectangles
 * are half open, so right and bottom lie one past the last pixel.
 */
#include "face/makeup/AFMMask.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "face/makeup/AFMMem.h"
#include "face/makeup/AFMMorph.h"

namespace {

// Without a test function a pixel matches when it equals the reference.
inline bool matches(AFMMatchFunc test, int64_t v, int64_t ref) { return test ? test(v, ref) != 0 : v == ref; }
// With a value function fill is ignored, and the function's result is cut to its low 8 bits.
inline uint8_t toWrite(AFMValueFunc value, int64_t old, uint8_t fill)
{
    return value ? static_cast<uint8_t>(value(old)) : fill;
}
inline int32_t clamp32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}
// Zero sizes pass, since the row and column loops then do nothing. The pitch condition keeps the
// rows from overlapping.
bool usable(const AFMMask* m)
{
    return m != nullptr && m->data != nullptr && m->width >= 0 && m->height >= 0 && m->pitch >= m->width;
}

} // namespace

int64_t afmfunIsLess(int64_t value, int64_t reference) { return value < reference; }
int64_t afmfunIsMore(int64_t value, int64_t reference) { return value > reference; }
int64_t afmfunIsEqual(int64_t value, int64_t reference) { return value == reference; }
// As the value function of a seed fill it copies the source pixel into the destination. In
// afmMaskFill it changes nothing, so that call merely counts the matches.
int64_t afmfunSetSrc(int64_t old) { return old; }
// Stops at 0 instead of going negative, which would wrap when cut to a byte: 3 minus 5 gives 0.
int64_t afmfunSub(int64_t a, int64_t b) { return a > b ? a - b : 0; }
int64_t afmfunMax(int64_t a, int64_t b) { return std::max(a, b); }
int64_t afmfunMin(int64_t a, int64_t b) { return std::min(a, b); }
// Takes the minimum of each 8-bit channel on its own: 0x102030 and 0x201040 give 0x101030. Bits
// above the lowest 24 are dropped.
int64_t afmfunMinColor(int64_t a, int64_t b)
{
    int64_t r = 0;
    for (int s = 0; s < 24; s += 8)
        r |= std::min((a >> s) & 0xFF, (b >> s) & 0xFF) << s;
    return r;
}

AFMRect afmRectSet(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    return AFMRect{clamp32(left), clamp32(top), clamp32(right), clamp32(bottom)};
}
// Takes 64-bit limits and saturates the result to 32 bits. Like afmRectIntersect it can return an
// inverted rectangle.
AFMRect afmRectTrim(AFMRect r, int64_t l, int64_t t, int64_t rt, int64_t b)
{
    return afmRectSet(std::max<int64_t>(r.left, l), std::max<int64_t>(r.top, t), std::min<int64_t>(r.right, rt),
                      std::min<int64_t>(r.bottom, b));
}
// An empty rectangle is not ignored: joining {0, 0, 0, 0} with {10, 10, 20, 20} gives {0, 0, 20,
// 20}.
AFMRect afmRectUnion(AFMRect a, AFMRect b)
{
    return AFMRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                   std::max(a.bottom, b.bottom)};
}
// Rectangles that do not meet give an inverted result, e.g. columns 0 to 4 and 6 to 9 give left 6
// and right 4. Callers have to test for that before using it as a size or an offset.
AFMRect afmRectIntersect(AFMRect a, AFMRect b)
{
    return AFMRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom)};
}

int64_t afmMaskCreate(void* mem, AFMMask* mask, int64_t width, int64_t height)
{
    // The upper limit keeps the pitch rounding below from overflowing.
    if (mask == nullptr || width < 0 || height < 0 || width > (int64_t(1) << 40) || height > (int64_t(1) << 40))
        return -2;
    // Rows are padded to a multiple of 4 bytes: width 5 gives pitch 8, width 8 stays 8.
    const int64_t pitch = (width + 3) & ~int64_t(3);
    // Divides instead of multiplying, so the size check cannot itself overflow.
    if (height != 0 && pitch > (int64_t(1) << 46) / height)
        return -201;
    auto* d = static_cast<uint8_t*>(MMemAlloc(mem, uint64_t(pitch * height)));
    // On failure only the data pointer is cleared; the other fields keep what they held before.
    if (d == nullptr) {
        mask->data = nullptr;
        return -201;
    }
    *mask = AFMMask{d, pitch, width, height};
    return 0;
}

// Clears the pointer but leaves the sizes. The null pointer is what makes the other mask functions
// refuse it afterwards.
void afmMaskRelease(void* mem, AFMMask* mask)
{
    if (mask == nullptr)
        return;
    MMemFree(mem, mask->data);
    mask->data = nullptr;
}

int64_t afmMaskCpy(const AFMMask* src, AFMMask* dst)
{
    if (src == nullptr || dst == nullptr)
        return -2;
    // The destination must already be allocated at the same size; nothing is resized here.
    if (src->width != dst->width || src->height != dst->height)
        return -1;
    // Masks sharing their pixels count as copied already, which is what lets afmMaskDilate and
    // afmMaskErode work in place.
    if (src == dst || src->data == dst->data)
        return 0;
    if (!usable(src) || !usable(dst))
        return -2;
    afmJImgMemCpy(dst->data, dst->pitch, src->data, src->pitch, uint64_t(src->width), uint64_t(src->height));
    return 0;
}

int64_t afmMaskSet(AFMMask* mask, uint8_t value)
{
    if (!usable(mask))
        return -2;
    // Goes row by row so that bytes between width and pitch stay untouched. That matters when the
    // mask is a view into a wider buffer.
    for (int64_t y = 0; y < mask->height; ++y)
        MMemSet(mask->data + y * mask->pitch, value, uint64_t(mask->width));
    return 0;
}

// Works in place and returns the number of matching pixels, including those whose value does not
// change. An unusable mask returns 0, the same as no match.
int64_t afmMaskFill(AFMMask* mask, void*, AFMMatchFunc test, int64_t reference, AFMValueFunc value, uint8_t fill)
{
    if (!usable(mask))
        return 0;
    int64_t n = 0;
    for (int64_t y = 0; y < mask->height; ++y) {
        uint8_t* r = mask->data + y * mask->pitch;
        for (int64_t x = 0; x < mask->width; ++x)
            if (matches(test, r[x], reference)) {
                r[x] = toWrite(value, r[x], fill);
                ++n;
            }
    }
    return n;
}

// Finds the box around the pixels that differ from value. A single such pixel at (3, 2) gives {3,
// 2, 4, 3}; no such pixel gives an all-zero rectangle.
AFMRect afmMaskValid(const AFMMask* mask, uint8_t value)
{
    AFMRect out{0, 0, 0, 0};
    if (!usable(mask))
        return out;
    int64_t l = mask->width, t = mask->height, r = -1, b = -1;
    for (int64_t y = 0; y < mask->height; ++y) {
        const uint8_t* p = mask->data + y * mask->pitch;
        for (int64_t x = 0; x < mask->width; ++x)
            if (p[x] != value) {
                l = std::min(l, x); r = std::max(r, x);
                t = std::min(t, y); b = std::max(b, y);
            }
    }
    if (r < 0)
        return out;
    return afmRectSet(l, t, r + 1, b + 1);
}

// Copies first and then grows the copy, so src stays intact unless both masks share pixels. The
// sizes must be equal, or the copy's -1 comes back. afmMaskErode follows the same plan.
int64_t afmMaskDilate(void* mem, const AFMMask* src, AFMMask* dst, int64_t size)
{
    const int64_t rc = afmMaskCpy(src, dst);
    if (rc != 0)
        return rc;
    return afmDilate_Gray(mem, dst->data, dst->pitch, dst->width, dst->height, size);
}

int64_t afmMaskErode(void* mem, const AFMMask* src, AFMMask* dst, int64_t size)
{
    const int64_t rc = afmMaskCpy(src, dst);
    if (rc != 0)
        return rc;
    return afmErose_Gray(mem, dst->data, dst->pitch, dst->width, dst->height, size);
}

// The image borrows the mask's pixels and must not outlive them. Sizes and pitch are narrowed to
// 32 bits, and only the first plane is filled in.
int64_t afmMask2Img(const AFMMask* mask, AFMImg* out)
{
    if (mask == nullptr || out == nullptr)
        return -2;
    out->format = 0x10100011u;
    out->width = static_cast<int32_t>(mask->width);
    out->height = static_cast<int32_t>(mask->height);
    out->pitch[0] = static_cast<int32_t>(mask->pitch);
    out->plane[0] = mask->data;
    return 0;
}

int64_t afmImg2Mask(const AFMImg* img, AFMMask* out)
{
    if (out == nullptr)
        return -2;
    // An image of another format gives an empty mask and still returns 0, so callers must look at
    // data instead of the result code.
    if (img == nullptr || img->format != 0x10100011u) {
        *out = AFMMask{nullptr, 0, 0, 0};
        return 0;
    }
    *out = AFMMask{img->plane[0], img->pitch[0], img->width, img->height};
    return 0;
}

// Accepts a rectangle of zero area but refuses an inverted one with -2. The pixels are not given a
// start value here.
int64_t afmAreaMaskCreate(void* mem, AFMAreaMask* mask, const AFMRect* rect)
{
    if (mask == nullptr || rect == nullptr || rect->right < rect->left || rect->bottom < rect->top)
        return -2;
    const int64_t w = int64_t(rect->right) - rect->left, h = int64_t(rect->bottom) - rect->top;
    // Leaves room for the rounding to a multiple of 4, so the pitch still fits 32 bits.
    if (w > std::numeric_limits<int32_t>::max() - 3)
        return -2;
    const int64_t pitch = (w + 3) & ~int64_t(3);
    auto* d = static_cast<uint8_t*>(MMemAlloc(mem, uint64_t(pitch * h)));
    mask->data = d;
    if (d == nullptr)
        return -201;
    mask->pitch = pitch;
    mask->rect = *rect;
    return 0;
}

// Resets the pitch and rectangle as well as the pointer, unlike afmMaskRelease. Only the owner of
// the pixels may call it, not the holder of a trimmed view.
void afmAreaMaskRelease(void* mem, AFMAreaMask* mask)
{
    if (mask == nullptr)
        return;
    MMemFree(mem, mask->data);
    *mask = AFMAreaMask{nullptr, 0, {0, 0, 0, 0}};
}

int64_t afmAreaMaskSet(AFMAreaMask* mask, uint8_t value)
{
    if (mask == nullptr || mask->data == nullptr || mask->rect.bottom < mask->rect.top)
        return -2;
    // Writes all rows in one run, padding included. It therefore suits a mask that owns its
    // buffer; on a view from afmAreaMaskTrim it would also overwrite the parent's pixels between
    // the rows.
    MMemSet(mask->data, value, uint64_t((int64_t(mask->rect.bottom) - mask->rect.top) * mask->pitch));
    return 0;
}

int64_t afmAreaMaskCpy(const AFMAreaMask* src, AFMAreaMask* dst)
{
    if (src == nullptr || dst == nullptr || src->data == nullptr || dst->data == nullptr)
        return -2;
    // Pixels are matched by outer coordinates, not by buffer position, and dst keeps its values
    // outside the overlap. With src starting at column 10 and dst at 4, reading starts at source
    // column 0 and writing at destination column 6.
    const AFMRect o = afmRectIntersect(src->rect, dst->rect);
    if (o.left >= o.right || o.top >= o.bottom)
        return 0;
    const uint8_t* s = src->data + (int64_t(o.top) - src->rect.top) * src->pitch + (o.left - src->rect.left);
    uint8_t* d = dst->data + (int64_t(o.top) - dst->rect.top) * dst->pitch + (o.left - dst->rect.left);
    for (int64_t y = 0; y < int64_t(o.bottom) - o.top; ++y)
        MMemCpy(d + y * dst->pitch, s + y * src->pitch, uint64_t(int64_t(o.right) - o.left));
    return 0;
}

// The view drops the position: pixel (0, 0) of out is the rectangle's top left corner, so callers
// add rect.left and rect.top to get back to outer coordinates.
int64_t afmAreaMask2Mask(AFMMask* out, const AFMAreaMask* in)
{
    if (out == nullptr || in == nullptr)
        return -2;
    *out = AFMMask{in->data, in->pitch, int64_t(in->rect.right) - in->rect.left,
                   int64_t(in->rect.bottom) - in->rect.top};
    return 0;
}

// Boxes the pixels that pass the test, whereas afmMaskValid boxes those that differ from a value.
// The result is in outer coordinates.
AFMRect afmAreaMaskValid(const AFMAreaMask* mask, AFMMatchFunc test, int64_t reference)
{
    if (mask == nullptr)
        return AFMRect{0, 0, 1, 1};
    const AFMRect& r = mask->rect;
    int64_t l = std::numeric_limits<int64_t>::max(), t = l, mr = -1, mb = -1;
    if (mask->data != nullptr)
        for (int64_t y = 0; y < int64_t(r.bottom) - r.top; ++y) {
            const uint8_t* p = mask->data + y * mask->pitch;
            for (int64_t x = 0; x < int64_t(r.right) - r.left; ++x)
                if (matches(test, p[x], reference)) {
                    l = std::min(l, x); mr = std::max(mr, x);
                    t = std::min(t, y); mb = std::max(mb, y);
                }
        }
    // With no match, or no data, a one-pixel box at the top left corner is returned, giving
    // callers a non-empty area. It looks the same as a true match on that one pixel.
    if (mr < 0)
        return afmRectSet(r.left, r.top, int64_t(r.left) + 1, int64_t(r.top) + 1);
    return afmRectSet(r.left + l, r.top + t, std::min<int64_t>(r.left + mr + 1, r.right),
                      std::min<int64_t>(r.top + mb + 1, r.bottom));
}

// Returns a view with the parent's pitch and no copy. When the rectangles do not meet, the result
// is still 0 and the rectangle comes out empty or inverted, so it has to be tested before data is
// read.
int64_t afmAreaMaskTrim(AFMAreaMask* out, const AFMAreaMask* in, const AFMRect* r)
{
    if (out == nullptr || in == nullptr || r == nullptr)
        return -2;
    const AFMRect n = afmRectIntersect(in->rect, *r);
    // Built in a local first, so out and in may be the same mask.
    AFMAreaMask v = *in;
    v.rect = n;
    if (in->data != nullptr)
        v.data = in->data + (int64_t(n.top) - in->rect.top) * in->pitch + (int64_t(n.left) - in->rect.left);
    *out = v;
    return 0;
}

int64_t afmAreaMaskOffset(AFMAreaMask* out, const AFMAreaMask* in, int64_t dx, int64_t dy)
{
    if (out == nullptr || in == nullptr)
        return -2;
    AFMAreaMask v = *in;
    v.rect.left = clamp32(int64_t(v.rect.left) + dx);
    v.rect.top = clamp32(int64_t(v.rect.top) + dy);
    *out = v;
    return 0;
}

namespace {

// One filled run waiting to have the rows above and below searched: columns x0 up to but not
// including x1 of row y. side tells where the run it was found from lies, and px0 and px1 are that
// run's columns; the seed run has side 0, meaning no parent.
struct Segment
{
    int64_t y, x0, x1, side, px0, px1;
};

} // namespace

// Fills the 4-connected region around the seed run by run, testing src and writing dst, and
// returns the number of pixels written. A result of 0 covers bad arguments, a seed that does not
// match and a failed allocation alike; bounds is then left untouched.
int64_t afmMaskFillBySeed(void* mem, const AFMMask* src, AFMMask* dst, AFMRect* bounds, int64_t x, int64_t y,
                          AFMMatchFunc test, int64_t reference, AFMValueFunc value, uint8_t fill)
{
    if (!usable(src) || !usable(dst) || dst->width < src->width || dst->height < src->height)
        return 0;
    const int64_t W = src->width, H = src->height;
    if (x < 0 || y < 0 || x >= W || y >= H)
        return 0;
    auto S = [&](int64_t cx, int64_t cy) { return src->data[cy * src->pitch + cx]; };
    auto D = [&](int64_t cx, int64_t cy) -> uint8_t& { return dst->data[cy * dst->pitch + cx]; };
    auto open = [&](int64_t cx, int64_t cy) {
        const uint8_t s = S(cx, cy);
        // A pixel already holding its target value counts as visited, which is what ends the fill.
        // So dst must not start out with that value inside the region; afmFillHollowInGray clears
        // its mask to 0 and fills with 255.
        return matches(test, s, reference) && D(cx, cy) != toWrite(value, s, fill);
    };
    if (!matches(test, S(x, y), reference))
        return 0;
    const int64_t capacity = 2 * H;
    auto* stack = static_cast<Segment*>(MMemAlloc(mem, uint64_t(capacity) * sizeof(Segment)));
    if (stack == nullptr)
        return 0;
    int64_t count = 0, minX = x, maxX = x, minY = y, maxY = y;
    auto put = [&](int64_t cx, int64_t cy) {
        D(cx, cy) = toWrite(value, S(cx, cy), fill);
        ++count;
        minX = std::min(minX, cx); maxX = std::max(maxX, cx);
        minY = std::min(minY, cy); maxY = std::max(maxY, cy);
    };
    // The seed's own run along its row (a seed alone would leave a one-row
    // region unfilled).
    put(x, y);
    int64_t s0 = x, s1 = x + 1;
    while (s0 > 0 && open(s0 - 1, y))
        put(--s0, y);
    while (s1 < W && open(s1, y))
        put(s1++, y);
    int64_t top = 0;
    stack[top++] = Segment{y, s0, s1, 0, s0, s1};
    while (top > 0) {
        const Segment seg = stack[--top];
        // Both neighbouring rows are searched, also the one the run came from, because a run wider
        // than its parent can lead back around an obstacle.
        for (int64_t dir : {-1, 1}) {
            const int64_t ny = seg.y + dir;
            if (ny < 0 || ny >= H)
                continue;
            // The parent lies on side `seg.side` (+1 below, -1 above).
            const bool parentRow = (seg.side == dir);
            int64_t cx = seg.x0;
            while (cx < seg.x1) {
                // The parent's columns are filled already and can be jumped. With a parent over 3
                // to 6 and a run over 1 to 9, only columns 1, 2 and 6 to 8 are tested on the
                // parent's row.
                if (parentRow && cx >= seg.px0 && cx < seg.px1) {
                    cx = seg.px1;
                    continue;
                }
                if (!open(cx, ny)) {
                    ++cx;
                    continue;
                }
                // The new run grows both ways, possibly past the ends of the run it was found
                // from. The search then resumes at its right end.
                int64_t a = cx, b = cx + 1;
                put(cx, ny);
                while (a > 0 && open(a - 1, ny))
                    put(--a, ny);
                while (b < W && open(b, ny))
                    put(b++, ny);
                // Going down, the parent lies above the new run, and going up, below it; hence the
                // negated direction.
                if (top < capacity - 1)
                    stack[top++] = Segment{ny, a, b, -dir, seg.x0, seg.x1};
                cx = b;
            }
        }
    }
    MMemFree(mem, stack);
    if (bounds != nullptr)
        *bounds = afmRectSet(minX, minY, maxX + 1, maxY + 1);
    return count;
}

// Like afmMaskFillBySeed, but works pixel by pixel and can be confined: where limit is 0 the fill
// neither writes nor passes.
int64_t afmMaskFillBySeedEx(void* mem, const AFMMask* src, AFMMask* dst, AFMRect* bounds, const AFMMask* limit,
                            int64_t x, int64_t y, AFMMatchFunc test, int64_t reference, AFMValueFunc value,
                            uint8_t fill)
{
    if (!usable(src) || !usable(dst) || dst->width < src->width || dst->height < src->height)
        return 0;
    if (limit != nullptr && (!usable(limit) || limit->width < src->width || limit->height < src->height))
        return 0;
    const int64_t W = src->width, H = src->height;
    if (x < 0 || y < 0 || x >= W || y >= H)
        return 0;
    // Pairs of 32-bit coordinates: 16-bit ones would wrap past 32,767.
    const uint64_t capacity = 4 * uint64_t(W) * uint64_t(H);
    auto* stack = static_cast<int32_t*>(MMemAlloc(mem, capacity * 2 * sizeof(int32_t)));
    if (stack == nullptr)
        return 0;
    int64_t minX = x, maxX = x, minY = y, maxY = y, count = 0;
    uint64_t top = 0;
    stack[0] = int32_t(x);
    stack[1] = int32_t(y);
    top = 1;
    while (top > 0) {
        --top;
        const int64_t cx = stack[2 * top], cy = stack[2 * top + 1];
        const uint8_t s = src->data[cy * src->pitch + cx];
        // Pixels are tested when popped, not when pushed, so one may be waiting several times. The
        // repeats drop out at the comparison with the target value.
        if (!matches(test, s, reference))
            continue;
        if (limit != nullptr && limit->data[cy * limit->pitch + cx] == 0)
            continue;
        uint8_t& d = dst->data[cy * dst->pitch + cx];
        const uint8_t w = toWrite(value, s, fill);
        if (d == w)
            continue;
        d = w;
        ++count;
        minX = std::min(minX, cx); maxX = std::max(maxX, cx);
        minY = std::min(minY, cy); maxY = std::max(maxY, cy);
        const int64_t nb[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
        for (const auto& n : nb)
            if (n[0] >= 0 && n[1] >= 0 && n[0] < W && n[1] < H && top < capacity) {
                stack[2 * top] = int32_t(n[0]);
                stack[2 * top + 1] = int32_t(n[1]);
                ++top;
            }
    }
    MMemFree(mem, stack);
    // A seed that fails the tests yields a count of 0 here while bounds still becomes that single
    // pixel, so callers should go by the count.
    if (bounds != nullptr)
        *bounds = afmRectSet(minX, minY, maxX + 1, maxY + 1);
    return count;
}

// Finds holes by exclusion: background is filled inward from the border, and matching pixels it
// never reaches are enclosed. With reference 0 and no test function, a ring of 255 around zeros
// gets its inside set to fill. Diagonal gaps do not let the fill through, as it moves in four
// directions only.
int64_t afmFillHollowInGray(void* mem, uint8_t* plane, int64_t pitch, int64_t width, int64_t height,
                            AFMMatchFunc test, int64_t reference, uint8_t fill)
{
    if (plane == nullptr || width < 0 || height < 0 || pitch < width)
        return -2;
    AFMMask tmp{};
    if (afmMaskCreate(mem, &tmp, width, height) != 0)
        return -201;
    afmMaskSet(&tmp, 0);
    const AFMMask src{plane, pitch, width, height};
    auto seed = [&](int64_t x, int64_t y) {
        // Border pixels already reached from an earlier seed are skipped, so a connected
        // background is filled once instead of once per border pixel.
        if (plane[y * pitch + x] == 0 && tmp.data[y * tmp.pitch + x] == 0)
            afmMaskFillBySeed(mem, &src, &tmp, nullptr, x, y, test, reference, nullptr, 255);
    };
    // The height condition keeps an empty plane from being read; the width condition below does
    // the same for the columns.
    for (int64_t x = 0; x < width && height > 0; ++x) {
        seed(x, 0);
        seed(x, height - 1);
    }
    for (int64_t y = 0; y < height && width > 0; ++y) {
        seed(0, y);
        seed(width - 1, y);
    }
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x) {
            uint8_t& p = plane[y * pitch + x];
            // Only tmp records what was reached, so writing into plane during this scan does not
            // affect later decisions.
            if (matches(test, p, reference) && tmp.data[y * tmp.pitch + x] == 0)
                p = fill;
        }
    afmMaskRelease(mem, &tmp);
    return 0;
}

// Draws a one-pixel line for t = 0, and otherwise a band of 2 * t + 1 pixels measured along the
// minor axis, not at right angles to the line. Parts outside the plane are cut off. Equal end
// points draw nothing, unlike in afmDrawFloatLineInGray.
int64_t afmDrawLineInGray(uint8_t* plane, int64_t pitch, int64_t width, int64_t height, const __tag_point* p0,
                          const __tag_point* p1, uint8_t value, int64_t t)
{
    if (plane == nullptr || p0 == nullptr || p1 == nullptr || width < 0 || height < 0 || pitch < width || t < 0)
        return -2;
    const int64_t x0 = p0->x, y0 = p0->y, x1 = p1->x, y1 = p1->y;
    if (x0 == x1 && y0 == y1)
        return 0;
    auto put = [&](int64_t x, int64_t y) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            plane[y * pitch + x] = value;
    };
    const int64_t dx = x1 - x0, dy = y1 - y0;
    if (t == 0) {
        if (std::llabs(dy) < std::llabs(dx)) {
            // Always runs from the smaller to the larger x, so swapping the two points gives the
            // same pixels.
            const bool fwd = x0 < x1;
            const int64_t xs = fwd ? x0 : x1, ys = fwd ? y0 : y1, xe = fwd ? x1 : x0, ye = fwd ? y1 : y0;
            // The slope has 15 fraction bits. From (0, 0) to (4, 2) it is 16384, and columns 0 to
            // 3 get rows 0, 1, 1 and 2. Its truncation adds up over a long line, so the end point
            // is written separately.
            const int64_t s = ((ye - ys) * 32768) / (xe - xs);
            for (int64_t x = xs; x < xe; ++x)
                put(x, (ys * 32768 + (x - xs + 1) * s) >> 15);
            put(xe, ye);
        } else {
            const bool fwd = y0 < y1;
            const int64_t ys = fwd ? y0 : y1, xs = fwd ? x0 : x1, ye = fwd ? y1 : y0, xe = fwd ? x1 : x0;
            const int64_t s = ((xe - xs) * 32768) / (ye - ys);
            for (int64_t y = ys; y < ye; ++y)
                put((xs * 32768 + (y - ys + 1) * s) >> 15, y);
            put(xe, ye);
        }
        return 0;
    }
    // A zero dx would need a zero dy here, which the test for equal points has ruled out, so the
    // division below is defined.
    if (std::llabs(dy) <= std::llabs(dx)) {
        // Equal |dx| = |dy| gives the exact diagonal by the same formula.
        for (int64_t x = std::max<int64_t>(0, std::min(x0, x1)); x <= std::min(width - 1, std::max(x0, x1)); ++x) {
            // Each centre is computed afresh from the end points, so no slope error builds up and
            // the loop can start at the plane's edge. A centre of 5 with t = 1 covers rows 4 to 6.
            const int64_t c = ((x - x0) * dy + y0 * dx) / dx;
            for (int64_t y = std::max<int64_t>(c - t, 0); y < std::min(c + t + 1, height); ++y)
                plane[y * pitch + x] = value;
        }
    } else {
        for (int64_t y = std::max<int64_t>(0, std::min(y0, y1)); y <= std::min(height - 1, std::max(y0, y1)); ++y) {
            const int64_t c = ((y - y0) * dx + x0 * dy) / dy;
            for (int64_t x = std::max<int64_t>(c - t, 0); x < std::min(c + t + 1, width); ++x)
                plane[y * pitch + x] = value;
        }
    }
    return 0;
}

int64_t afmDrawFloatLineInGray(uint8_t* plane, int64_t pitch, int64_t width, int64_t height, const __tag_point* p0,
                               const __tag_point* p1, int64_t scale, uint8_t value)
{
    if (plane == nullptr || p0 == nullptr || p1 == nullptr || scale <= 0 || width < 0 || height < 0 ||
        pitch < width)
        return -2;
    // scale is the number of coordinate units per pixel, and the result is rounded: at scale 256,
    // 384 becomes 2 and 383 becomes 1. Negative values need the offset subtracted, as integer
    // division cuts toward zero.
    auto px = [&](int64_t v) { return v >= 0 ? (v + scale / 2) / scale : (v - scale / 2 - 1) / scale; };
    const int64_t x0 = px(p0->x), y0 = px(p0->y), x1 = px(p1->x), y1 = px(p1->y);
    auto put = [&](int64_t x, int64_t y) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            plane[y * pitch + x] = value;
    };
    // A line shorter than a pixel still leaves a dot. It also keeps den below from being 0.
    if (x0 == x1 && y0 == y1) {
        put(x0, y0);
        return 0;
    }
    // Walks the longer axis so that the line has no gaps. a is the walked coordinate and b the
    // other; the swap makes a rise.
    const bool xMajor = std::llabs(x1 - x0) >= std::llabs(y1 - y0);
    int64_t a0 = xMajor ? x0 : y0, a1 = xMajor ? x1 : y1, b0 = xMajor ? y0 : x0, b1 = xMajor ? y1 : x1;
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    const int64_t num = (b1 - b0) * 32768, den = a1 - a0;
    // Rounds the slope to the nearest 32768th, treating both signs alike.
    const int64_t s = num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
    for (int64_t k = 0; k <= den; ++k) {
        // Adding 16384, half of 32768, rounds to the nearest pixel. From (0, 0) to (4, 2) the rows
        // are 0, 1, 1, 2 and 2.
        const int64_t m = (b0 * 32768 + k * s + 16384) >> 15;
        if (xMajor)
            put(a0 + k, m);
        else
            put(m, a0 + k);
    }
    return 0;
}

// Joins the outermost matching pixels by straight lines into an outline, in place, without filling
// the inside. The outline's edges are written before the chains search the same mask, so the
// written value should itself pass the test, or the chains can miss the extreme points.
int64_t afmMaskConvex(AFMMask* mask, AFMMatchFunc test, int64_t reference, AFMValueFunc value, uint8_t fill)
{
    if (!usable(mask))
        return -2;
    const int64_t W = mask->width, H = mask->height;
    auto at = [&](int64_t x, int64_t y) -> uint8_t& { return mask->data[y * mask->pitch + x]; };
    auto hit = [&](int64_t x, int64_t y) { return matches(test, at(x, y), reference); };
    auto put = [&](int64_t x, int64_t y) { at(x, y) = toWrite(value, at(x, y), fill); };
    int64_t L = W, Lt = 0, Lb = 0, R = -1, Rt = 0, Rb = 0, T = H, Tl = 0, Tr = 0, B = -1, Bl = 0, Br = 0;
    for (int64_t y = 0; y < H; ++y)
        for (int64_t x = 0; x < W; ++x) {
            if (!hit(x, y))
                continue;
            // Records each extreme with the first and last place it is touched. The scan runs by
            // rows, so a tie on a column extends its lower end and a tie on a row its right end.
            if (x < L) { L = x; Lt = Lb = y; } else if (x == L) { Lb = y; }
            if (x > R) { R = x; Rt = Rb = y; } else if (x == R) { Rb = y; }
            if (y < T) { T = y; Tl = Tr = x; } else if (y == T) { Tr = x; }
            if (y > B) { B = y; Bl = Br = x; } else if (y == B) { Br = x; }
        }
    // No match at all, a single row or a single column encloses nothing, so the mask is left
    // unchanged.
    if (R <= L || B <= T)
        return 0;
    for (int64_t x = Tl; x <= Tr; ++x) put(x, T);
    for (int64_t x = Bl; x <= Br; ++x) put(x, B);
    for (int64_t y = Lt; y <= Lb; ++y) put(L, y);
    for (int64_t y = Rt; y <= Rb; ++y) put(R, y);
    auto segment = [&](int64_t xa, int64_t ya, int64_t xb, int64_t yb) {
        const int64_t dx = xb - xa, dy = yb - ya;
        if (dx == 0 && dy == 0) {
            put(xa, ya);
            return;
        }
        // Steps along the longer axis, which cannot be 0 here, and includes both end points.
        if (std::llabs(dx) >= std::llabs(dy)) {
            const int64_t st = dx > 0 ? 1 : -1;
            for (int64_t x = xa;; x += st) {
                put(x, ya + (x - xa) * dy / dx);
                if (x == xb) break;
            }
        } else {
            const int64_t st = dy > 0 ? 1 : -1;
            for (int64_t y = ya;; y += st) {
                put(xa + (y - ya) * dx / dy, y);
                if (y == yb) break;
            }
        }
    };
    // Left chains: the first matching column at or right of L, kept when it
    // lies at or left of the corner; right chains mirror them.
    auto chain = [&](int64_t from, int64_t to, int64_t step, int64_t cx0, int64_t cy0, bool left) {
        int64_t cx = cx0, cy = cy0;
        for (int64_t y = from; step > 0 ? y <= to : y >= to; y += step) {
            int64_t found = -1;
            if (left) {
                for (int64_t x = L; x < W; ++x)
                    if (hit(x, y)) { found = x; break; }
            } else {
                for (int64_t x = R; x >= 0; --x)
                    if (hit(x, y)) { found = x; break; }
            }
            if (found < 0)
                continue;
            // Only a row that reaches at least as far out as the last corner becomes a new one;
            // dents are bridged by the next segment. On the left, starting at column 5, rows found
            // at 7, 4, 6 and 2 keep just 4 and 2.
            if (left ? found <= cx : found >= cx) {
                segment(cx, cy, found, y);
                cx = found;
                cy = y;
            }
        }
    };
    // Four chains close the outline: from the top and from the bottom row toward the touching
    // points on the left, then the same on the right. If an extreme column is already touched in
    // the top or bottom row, that chain has no rows to visit.
    chain(T + 1, Lt, 1, Tl, T, true);
    chain(B - 1, Lb, -1, Bl, B, true);
    chain(T + 1, Rt, 1, Tr, T, false);
    chain(B - 1, Rb, -1, Br, B, false);
    return 0;
}

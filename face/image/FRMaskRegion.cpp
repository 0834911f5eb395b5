/*
 * Finds, fills and outlines groups of matching pixels in one-byte masks. The mask routines take
 * their working area from the valid rectangle, and most compute relative to its corner, adding the
 * corner back when they touch a pixel. The two seed fills gather a Box of what they changed and
 * store it as the new valid rectangle, while the labelling routines leave the pixels alone and
 * report through label arrays. FRCatchEachConnectedMask and FRClearMaskFlag share bit 0 of the
 * source pixels as a visited mark, so the order in which they are called matters.
 */
#include "face/image/FRMaskRegion.h"
#include "face/matting/FMMask.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The offset is formed in ptrdiff_t because y * pitch in 32 bits could overflow on a large mask.
uint8_t* rowOf(const FRMask* m, int32_t y) { return m->data + static_cast<ptrdiff_t>(y) * m->pitch; }

// The valid rectangle, kept inside the mask.
FRRect validInside(const FRMask* m)
{
    // Trims a copy, so mask->valid keeps its value. The result can be empty; callers either test
    // its width and height or use loops that then do not run.
    FRRect r = m->valid;
    FRRectTrim(&r, 0, 0, m->width, m->height);
    return r;
}

// Without a callback only the low byte of reference counts: a reference of 0x1FF matches pixels of
// 255.
bool matches(FRMaskMatchFn match, uint8_t v, uint32_t reference)
{
    return match ? match(v, reference) != 0 : v == static_cast<uint8_t>(reference);
}

uint8_t newValue(FRMaskValueFn value, uint8_t v, uint32_t fill)
{
    return value ? value(v, fill) : static_cast<uint8_t>(fill);
}

// Bounding box with no empty state: it is started from one pixel, so a box to which nothing was
// added still covers that pixel.
struct Box
{
    int32_t l, t, r, b;   // inclusive
    void add(int32_t x, int32_t y)
    {
        l = std::min(l, x);
        r = std::max(r, x);
        t = std::min(t, y);
        b = std::max(b, y);
    }
};

// valid from a box relative to the old valid rectangle's origin.
void setValidFromBox(FRMask* mask, const FRRect& rect, const Box& box)
{
    // The + 1 turns the inclusive right and bottom into exclusive ones: with rect.left 10 and box
    // columns 2 to 5, valid runs from 12 to 16.
    mask->valid = FRRect{rect.left + box.l, rect.top + box.t, std::min(rect.left + box.r + 1, mask->width),
                         std::min(rect.top + box.b + 1, mask->height)};
}

// A root's link holds its own index in the low 14 bits, plus kBorderBit when its group touches the
// plane's edge, so it is never negative. A merged node holds the complement of its parent's link,
// which is always negative. The sign alone tells the two apart.
constexpr int16_t kBorderBit = 0x4000;
constexpr int16_t kIndexBits = 0x3FFF;

// Undoes the complement and masks off the border flag at each step. For a parent 3 on the border,
// the merged node stores ~0x4003 = -16388; complementing gives 0x4003 again, and the mask leaves
// 3.
int32_t rootOf(const FRLabelNode* nodes, int32_t node)
{
    while (nodes[node].link < 0)
        node = static_cast<int16_t>(~nodes[node].link) & kIndexBits;
    return node;
}

} // namespace

// Labels groups joined through left and upper neighbours in one pass. A pixel's label is its node
// index + 1, and 0 means no group. Labels are not rewritten after a merge, so pixels of one group
// may carry different labels; look up nodes[label - 1] and compare the index bits of link to tell
// whether two labels belong together.
void FRMaskColor(const uint8_t* plane, int32_t width, int32_t height, int32_t pitch, FRMaskMatchFn match,
                 uint32_t reference, int16_t* labels, FRLabelNode* nodes, int32_t maxNodes)
{
    if (!plane || !labels || width <= 0 || height <= 0)
        return;
    std::memset(labels, 0, sizeof(int16_t) * static_cast<size_t>(width) * static_cast<size_t>(height));
    // Without a node table the call still clears the labels.
    if (!nodes)
        return;
    // Limits node indices to 0x3FFF, so that they fit beside kBorderBit and the largest label,
    // 0x4000, still fits in int16_t.
    const int32_t capacity = std::min(maxNodes, int32_t(kIndexBits) + 1);
    int32_t used = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = plane + static_cast<ptrdiff_t>(y) * pitch;
        int16_t* lab = labels + static_cast<size_t>(y) * width;
        const uint8_t* above = y > 0 ? row - pitch : nullptr;
        const int16_t* labAbove = y > 0 ? lab - width : nullptr;
        for (int32_t x = 0; x < width; ++x) {
            if (!matches(match, row[x], reference))
                continue;
            int32_t left = -1, up = -1;
            // The label is tested because a matching neighbour may have stayed 0 when the node
            // table was full.
            if (x > 0 && lab[x - 1] > 0 && matches(match, row[x - 1], reference))
                left = rootOf(nodes, lab[x - 1] - 1);
            if (y > 0 && labAbove[x] > 0 && matches(match, above[x], reference))
                up = rootOf(nodes, labAbove[x] - 1);
            const bool border = x == 0 || y == 0 || y == height - 1 || x == width - 1;
            if (left < 0 && up < 0) {
                // With the table full, the pixel keeps label 0 and the scan goes on; later pixels
                // can still join existing groups.
                if (used >= capacity)
                    continue;
                const int32_t n = used++;
                nodes[n].link = static_cast<int16_t>(n | (border ? kBorderBit : 0));
                nodes[n].count = 1;
                lab[x] = static_cast<int16_t>(n + 1);
                continue;
            }
            if (left < 0 || up < 0 || left == up) {
                const int32_t r = left >= 0 ? left : up;
                if (border)
                    nodes[r].link = static_cast<int16_t>(nodes[r].link | kBorderBit);
                nodes[r].count = static_cast<int16_t>(nodes[r].count + 1);
                lab[x] = static_cast<int16_t>(r + 1);
                continue;
            }
            // Two groups meet at this pixel. The lower index stays the root, so links always lead
            // to lower indices, which the final loop relies on. If node 2 has 5 pixels and node 4
            // has 3, node 2 ends with 5 + 3 + 1 = 9 and node 4 points to it.
            const int32_t R = std::min(left, up), O = std::max(left, up);
            if (border || (nodes[O].link & kBorderBit))
                nodes[R].link = static_cast<int16_t>(nodes[R].link | kBorderBit);
            nodes[R].count = static_cast<int16_t>(nodes[R].count + nodes[O].count + 1);
            nodes[O].link = static_cast<int16_t>(~nodes[R].link);
            lab[x] = static_cast<int16_t>(R + 1);
        }
    }
    // Copies the root's link and count into each merged node, so callers need not follow chains.
    // Going upwards works because a node's parent has a lower index and is already resolved:
    // rootOf may stop at that parent, which by then holds the same data as the root.
    for (int32_t n = 0; n < used; ++n) {
        if (nodes[n].link < 0) {
            const int32_t r = rootOf(nodes, n);
            nodes[n].link = nodes[r].link;
            nodes[n].count = nodes[r].count;
        }
    }
}

// Flood fill over the four direct neighbours, limited to the valid rectangle; x and y are mask
// coordinates. Returns the number of pixels changed and shrinks valid to their box, which begins
// as the seed pixel.
int32_t FRMaskFillBySeed(void* memContext, FRMask* mask, int32_t x, int32_t y, FRMaskMatchFn match,
                         uint32_t reference, FRMaskValueFn value, uint32_t fill)
{
    if (!mask || !mask->data)
        return 0;
    const FRRect rect = validInside(mask);
    const int32_t W = rect.right - rect.left, H = rect.bottom - rect.top;
    const int32_t sx = x - rect.left, sy = y - rect.top;
    if (W <= 0 || H <= 0 || sx < 0 || sy < 0 || sx >= W || sy >= H)
        return 0;
    // Every pixel enters the stack at most once (it is marked when pushed),
    // so a value callback whose results keep matching cannot loop, and the
    // stack of W x H entries never overflows.
    const size_t n = static_cast<size_t>(W) * static_cast<size_t>(H);
    // Entries are pixel indices y * W + x (the rectangle has fewer than 2^32
    // pixels): one word each.
    auto* stack = static_cast<uint32_t*>(FRJMemAlloc(memContext, uint64_t(n) * sizeof(uint32_t)));
    auto* seen = static_cast<uint8_t*>(FRJMemAlloc(memContext, n));
    Box box{sx, sy, sx, sy};
    if (!stack || !seen) {
        FRJMemFree(memContext, stack);
        FRJMemFree(memContext, seen);
        // When memory runs out no pixel is changed, but valid is still replaced, by the single
        // pixel at the old rectangle's corner.
        setValidFromBox(mask, rect, Box{0, 0, 0, 0});
        return 0;
    }
    std::memset(seen, 0, n);
    size_t sp = 0;
    auto push = [&](int32_t px, int32_t py) {
        uint8_t& s = seen[static_cast<size_t>(py) * W + px];
        if (s)
            return;
        s = 1;
        stack[sp++] = static_cast<uint32_t>(py) * static_cast<uint32_t>(W) + static_cast<uint32_t>(px);
    };
    push(sx, sy);
    int32_t count = 0;
    while (sp) {
        --sp;
        const int32_t px = static_cast<int32_t>(stack[sp] % static_cast<uint32_t>(W));
        const int32_t py = static_cast<int32_t>(stack[sp] / static_cast<uint32_t>(W));
        uint8_t* p = rowOf(mask, rect.top + py) + rect.left + px;
        // Neighbours are pushed untested, so the match is decided here, when they are taken off
        // the stack.
        if (!matches(match, *p, reference))
            continue;
        const uint8_t v = newValue(value, *p, fill);
        // A pixel whose new value equals the old one is neither counted nor passed through, so it
        // stops the fill like a pixel that does not match.
        if (v == *p)
            continue;
        *p = v;
        ++count;
        box.add(px, py);
        if (px > 0)
            push(px - 1, py);
        if (px + 1 < W)
            push(px + 1, py);
        if (py > 0)
            push(px, py - 1);
        if (py + 1 < H)
            push(px, py + 1);
    }
    FRJMemFree(memContext, stack);
    FRJMemFree(memContext, seen);
    setValidFromBox(mask, rect, box);
    return count;
}

// Replaces matching pixels across the whole valid rectangle, connected or not. The count is of
// matches, including those whose value stays the same, and valid is not updated.
int32_t FRMaskFill(FRMask* mask, FRMaskMatchFn match, uint32_t reference, FRMaskValueFn value, uint32_t fill)
{
    if (!mask || !mask->data)
        return 0;
    const FRRect r = validInside(mask);
    int32_t count = 0;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint8_t* row = rowOf(mask, y);
        for (int32_t x = r.left; x < r.right; ++x) {
            if (matches(match, row[x], reference)) {
                row[x] = newValue(value, row[x], fill);
                ++count;
            }
        }
    }
    return count;
}

void FRMaskFill_Spec(FRMask* mask, uint8_t value, uint8_t fill)
{
    if (!mask)
        return;
    // The local record points at the same pixels, so the fill lands in the mask, but changes to
    // the record's own fields do not come back.
    FMRectMask m{mask->data, mask->pitch, mask->width, mask->height, mask->valid};
    FM_MaskFill_Spec(&m, value, fill);
}

// Flood fill by whole row spans over direct neighbours, with the stack supplied by the caller.
// Each entry takes three ints: first column, last column and a code whose size is the row to look
// at and whose sign is the direction of travel. When the seed does not equal value, it returns 0
// and leaves valid as it was.
int32_t FRMaskFillBySeed_ScanLine_Spec(FRMask* mask, int32_t x, int32_t y, uint8_t value, uint8_t fill,
                                       int32_t* stack, int32_t stackInts)
{
    // A fill equal to the value would never stop matching.
    if (!mask || !mask->data || fill == value)
        return 0;
    const FRRect rect = validInside(mask);
    const int32_t W = rect.right - rect.left, H = rect.bottom - rect.top;
    const int32_t sx = x - rect.left, sy = y - rect.top;
    if (W <= 0 || H <= 0 || sx < 0 || sy < 0 || sx >= W || sy >= H)
        return 0;
    auto row = [&](int32_t r) { return rowOf(mask, rect.top + r) + rect.left; };
    if (row(sy)[sx] != value)
        return 0;
    // With no room every push is refused, so only the seed's own run in its row is filled.
    if (!stack)
        stackInts = 0;

    Box box{sx, sy, sx, sy};
    // Fills row y from column a towards step (-1 or +1) while the pixels
    // equal value; returns the last column filled (a - step when none).
    auto run = [&](int32_t r, int32_t a, int32_t step) {
        uint8_t* p = row(r);
        int32_t c = a;
        for (; c >= 0 && c < W && p[c] == value; c += step)
            p[c] = fill;
        const int32_t last = c - step;
        // Tests whether anything was filled. Going left from a = 5 with no match, last is 6 and -6
        // >= -5 fails, so the box is left alone.
        if (last * step >= a * step) {
            box.add(std::min(a, last), r);
            box.add(std::max(a, last), r);
        }
        return last;
    };

    int32_t used = 0;
    auto push = [&](int32_t l, int32_t r, int32_t code) {
        // A span that does not fit is dropped without notice, so a stack that is too small leaves
        // part of the area unfilled. The test wants more than three free ints: 6 ints hold one
        // entry, 7 hold two.
        if (used >= stackInts - 3)
            return;
        stack[used] = l;
        stack[used + 1] = r;
        stack[used + 2] = code;
        used += 3;
    };
    const int32_t xl = run(sy, sx, -1);
    const int32_t xr = sx + 1 < W ? std::max(run(sy, sx + 1, +1), sx) : sx;
    int32_t count = xr - xl + 1;
    if (sy + 1 < H)
        push(xl, xr, sy + 1);
    // 1 - sy is minus the row above, which marks the span as travelling up.
    if (sy > 0)
        push(xl, xr, 1 - sy);

    while (used >= 3) {
        used -= 3;
        const int32_t l = stack[used], r = stack[used + 1], v = stack[used + 2];
        const int32_t yy = std::abs(v);
        // c continues in the same direction and d turns back. For v = 5 they are 6 and -4: row 6
        // downwards, row 4 upwards. For v = -5 they are -4 and 6. Row 0 is only reached going up,
        // and there both give row 1 downwards.
        const int32_t c = v + 1, d = 1 - v;
        const bool pushC = std::abs(c) < H, pushD = std::abs(d) < H;
        uint8_t* p = row(yy);
        // The extensions start only from a pixel under the span's own end,
        // so that the fill never crosses a corner.
        if (l > 0 && p[l] == value && p[l - 1] == value) {
            const int32_t nl = run(yy, l - 1, -1);
            if (pushC) {
                // Takes the popped entry's place.
                stack[used] = nl;
                stack[used + 1] = l - 1;
                stack[used + 2] = c;
                used += 3;
            }
            // Counts columns nl to l - 1 only; column l is left for the loop below. With l = 10
            // and nl = 7 that is 3 pixels.
            count += l - nl;
            // Every overhang, a single pixel too, looks back the other way.
            if (pushD)
                push(nl, l - 1, d);
        }
        if (r + 1 < W && p[r] == value && p[r + 1] == value) {
            const int32_t nr = run(yy, r + 1, +1);
            if (pushC)
                push(r + 1, nr, c);
            count += nr - r;
            if (pushD)
                push(r + 1, nr, d);
        }
        // Splits the part under the parent span into separate runs, since pixels that do not match
        // may interrupt it, and pushes each run onwards by itself.
        for (int32_t cx = l; cx <= r; ++cx) {
            if (p[cx] != value)
                continue;
            int32_t end = cx;
            while (end <= r && p[end] == value) {
                p[end] = fill;
                ++end;
            }
            box.add(cx, yy);
            box.add(end - 1, yy);
            if (pushC)
                push(cx, end - 1, c);
            count += end - cx;
            // The loop's ++cx then skips column end as well, which is either known not to match or
            // past r.
            cx = end;
        }
    }
    setValidFromBox(mask, rect, box);
    return count;
}

namespace {

// Writes one pixel of the outline (relative to the valid rectangle).
struct OutlinePen
{
    FRMask* mask;
    FRRect rect;
    FRMaskValueFn value;
    uint32_t fill;
    // Chained lines share their end points, so a value callback can be given a pixel it has
    // already changed.
    void dot(int32_t x, int32_t y) const
    {
        uint8_t* p = rowOf(mask, rect.top + y) + rect.left + x;
        *p = newValue(value, *p, fill);
    }
    // Both ends included; stepped along the longer axis from its smaller
    // end. A line of one point draws nothing.
    void line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const
    {
        if (x0 == x1 && y0 == y1)
            return;
        if (std::abs(y1 - y0) < std::abs(x1 - x0)) {
            const bool first = x0 < x1;
            const int32_t sx = first ? x0 : x1, sy = first ? y0 : y1, ex = first ? x1 : x0, ey = first ? y1 : y0;
            // Both divisor and numerator are negative or zero, with the divisor never zero in this
            // branch, so the quotient rounds down. From (0, 0) to (4, 2) the rows are 0, 0, 1, 1,
            // 2.
            for (int32_t i = 0; i <= ex - sx; ++i)
                dot(sx + i, (sy * (sx - ex) + i * (sy - ey)) / (sx - ex));
        } else {
            const bool first = y0 < y1;
            const int32_t sy = first ? y0 : y1, sx = first ? x0 : x1, ey = first ? y1 : y0, ex = first ? x1 : x0;
            for (int32_t i = 0; i <= ey - sy; ++i)
                dot((sx * (sy - ey) + i * (sx - ex)) / (sy - ey), sy + i);
        }
    }
};

} // namespace

// Draws a closed-in outline around all matching pixels together: the four extreme sides, then four
// chains of lines joining them. It does not fill the inside or change valid.
void FRMaskConvex(FRMask* mask, FRMaskMatchFn match, uint32_t reference, FRMaskValueFn value, uint32_t fill)
{
    if (!mask || !mask->data)
        return;
    const FRRect rect = validInside(mask);
    const int32_t W = rect.right - rect.left, H = rect.bottom - rect.top;
    if (W <= 0 || H <= 0)
        return;
    auto at = [&](int32_t x, int32_t y) { return matches(match, rowOf(mask, rect.top + y)[rect.left + x], reference); };
    // X0 and X1 are the outermost columns, with the first and last matching rows found there; T
    // and B are the outermost rows, with their first and last columns.
    int32_t X0 = W, Y0a = 0, Y0b = 0, X1 = 0, Y1a = 0, Y1b = 0;
    int32_t T = H, Ta = 0, Tb = 0, B = 0, Ba = 0, Bb = 0;
    bool any = false;
    auto* rowFirst = static_cast<int32_t*>(FRJMemAlloc(nullptr, uint64_t(2) * static_cast<uint64_t>(H) * sizeof(int32_t)));
    if (!rowFirst)
        return;
    int32_t* rowLast = rowFirst + H;
    std::fill(rowFirst, rowFirst + 2 * static_cast<size_t>(H), -1);
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            if (!at(x, y))
                continue;
            if (rowFirst[y] < 0)
                rowFirst[y] = x;
            rowLast[y] = x;
            if (!any || x < X0) {
                X0 = x;
                Y0a = Y0b = y;
            } else if (x == X0) {
                Y0b = y;
            }
            if (!any || x > X1) {
                X1 = x;
                Y1a = Y1b = y;
            } else if (x == X1) {
                Y1b = y;
            }
            if (!any || y < T) {
                T = y;
                Ta = Tb = x;
            } else if (y == T) {
                Tb = x;
            }
            if (!any || y > B) {
                B = y;
                Ba = Bb = x;
            } else if (y == B) {
                Bb = x;
            }
            any = true;
        }
    }
    if (!any) {
        FRJMemFree(nullptr, rowFirst);
        return;
    }
    const OutlinePen pen{mask, rect, value, fill};
    // The sides are drawn from first to last match, across any gaps between them.
    for (int32_t x = Ta; x <= Tb; ++x)
        pen.dot(x, T);
    for (int32_t x = Ba; x <= Bb; ++x)
        pen.dot(x, B);
    for (int32_t y = Y0a; y <= Y0b; ++y)
        pen.dot(X0, y);
    for (int32_t y = Y1a; y <= Y1b; ++y)
        pen.dot(X1, y);
    // The chains: rows between an extreme row and an extreme column's rows,
    // through each row's first (left chains) or last (right chains) matching
    // pixel as the rectangle held it before anything was drawn; a row
    // without a match is passed over.
    auto chain = [&](int32_t vx, int32_t vy, int32_t endRow, int32_t step, bool leftSide) {
        for (int32_t y = vy + step; step > 0 ? y <= endRow : y >= endRow; y += step) {
            const int32_t k = leftSide ? rowFirst[y] : rowLast[y];
            if (k < 0)
                continue;
            // Accepts a row only if it reaches at least as far out as the last accepted point. For
            // first columns 10, 7, 9, 4 the row with 9 is passed over and one line runs from 7 to
            // 4.
            if (leftSide ? k <= vx : k >= vx) {
                pen.line(vx, vy, k, y);
                vx = k;
                vy = y;
            }
        }
    };
    chain(Ta, T, Y0a, +1, true);
    chain(Ba, B, Y0b, -1, true);
    chain(Tb, T, Y1a, +1, false);
    chain(Bb, B, Y1b, -1, false);
    FRJMemFree(nullptr, rowFirst);
}

// Labels groups joined through all eight neighbours and returns their number, with one record each
// in *regions. labels holds W * H entries relative to the valid rectangle and must be zero on
// entry, because background entries are not written but are read later. The caller owns the
// records, allocated from memContext; *regions is null when the count is 0 or, once the arguments
// are accepted, on an error.
int32_t FRGetAllConnectRgn(void* memContext, const FRMask* mask, uint8_t background, int32_t* labels,
                           FRRegionInfo** regions)
{
    if (!mask || !labels || !regions || !mask->data)
        return -2;
    const FRRect rect = validInside(mask);
    const int32_t W = rect.right - rect.left, H = rect.bottom - rect.top;
    *regions = nullptr;
    if (W <= 0 || H <= 0)
        return 0;
    const size_t area = static_cast<size_t>(W) * static_cast<size_t>(H);
    // Room for labels: a 640 x 480 area gives 9600 entries. Needing more than fits ends the call
    // with -1.
    const size_t n = std::max<size_t>(1000, area / 32);
    auto* table = static_cast<int32_t*>(FRJMemAlloc(memContext, uint64_t(n) * sizeof(int32_t)));
    auto* work = static_cast<uint8_t*>(FRJMemAlloc(memContext, area));
    auto release = [&] {
        FRJMemFree(memContext, table);
        FRJMemFree(memContext, work);
    };
    if (!table || !work) {
        release();
        return FR_ERR_MEMORY;
    }
    std::memset(table, 0, n * sizeof(int32_t));
    for (int32_t y = 0; y < H; ++y) {
        uint8_t* w = work + static_cast<size_t>(y) * W;
        std::memcpy(w, rowOf(mask, rect.top + y) + rect.left, static_cast<size_t>(W));
        // The first row and column are turned into background in the work copy, so neighbour reads
        // need no test there, and pixels in them belong to no region.
        w[0] = background;
    }
    std::memset(work, background, static_cast<size_t>(W));

    // An entry smaller than its index points to a lower equivalent label; an entry equal to its
    // index is a root.
    auto rootOfLabel = [&](int32_t a) {
        while (table[a] < a)
            a = table[a];
        return a;
    };
    auto compress = [&](int32_t a, int32_t root) {
        while (table[a] < a) {
            const int32_t next = table[a];
            table[a] = root;
            a = next;
        }
        table[a] = root;
    };
    auto unite = [&](int32_t a, int32_t b) {
        const int32_t root = std::min(rootOfLabel(a), rootOfLabel(b));
        compress(a, root);
        compress(b, root);
        return root;
    };

    int32_t next = 0;
    for (int32_t y = 1; y < H; ++y) {
        const uint8_t* w = work + static_cast<size_t>(y) * W;
        const uint8_t* wa = w - W;
        int32_t* lab = labels + static_cast<size_t>(y) * W;
        const int32_t* labAbove = lab - W;
        for (int32_t x = 1; x < W; ++x) {
            if (w[x] == background)
                continue;
            const bool u = wa[x] != background;
            const bool ul = wa[x - 1] != background;
            // Outside the rectangle counts as background.
            const bool ur = x + 1 < W && wa[x + 1] != background;
            const bool l = w[x - 1] != background;
            // The pixel above touches the other three neighbours, so its label already stands for
            // them. Without it, the upper right touches neither the upper left nor the left, so
            // those must be united here, while the upper left and left already touch each other.
            if (u) {
                lab[x] = labAbove[x];
            } else if (ur) {
                if (ul)
                    lab[x] = unite(labAbove[x - 1], labAbove[x + 1]);
                else if (!l)
                    lab[x] = labAbove[x + 1];
                else
                    lab[x] = unite(labAbove[x + 1], lab[x - 1]);
            } else if (ul) {
                lab[x] = labAbove[x - 1];
            } else if (l) {
                lab[x] = lab[x - 1];
            } else {
                const int32_t j = ++next;
                if (static_cast<size_t>(j) + 1 >= n) {
                    release();
                    return -1;
                }
                table[j] = j;
                lab[x] = j;
            }
        }
    }
    int32_t count = 0;
    // Gives roots consecutive numbers from 1. Parents are lower and so already renumbered: entries
    // 1, 1, 3, 2 for labels 1 to 4 become 1, 1, 2, 1.
    for (int32_t j = 1; j <= next; ++j)
        table[j] = table[j] < j ? table[table[j]] : ++count;
    for (int32_t y = 1; y < H; ++y) {
        int32_t* lab = labels + static_cast<size_t>(y) * W;
        for (int32_t x = 1; x < W; ++x)
            if (lab[x] > 0)
                lab[x] = table[lab[x]];
    }
    release();
    if (count == 0)
        return 0;
    auto* out = static_cast<FRRegionInfo*>(FRJMemAlloc(memContext, uint64_t(count) * sizeof(FRRegionInfo)));
    if (!out)
        return FR_ERR_MEMORY;
    for (int32_t i = 0; i < count; ++i)
        out[i] = FRRegionInfo{mask->width, mask->height, 0, 0, 0};
    for (int32_t y = 1; y < H; ++y) {
        const int32_t* lab = labels + static_cast<size_t>(y) * W;
        for (int32_t x = 1; x < W; ++x) {
            if (lab[x] <= 0)
                continue;
            FRRegionInfo& r = out[lab[x] - 1];
            // Region boxes use mask coordinates, unlike labels, and their right and bottom are the
            // last pixels included.
            const int32_t mx = rect.left + x, my = rect.top + y;
            r.area += 1;
            r.left = std::min(r.left, mx);
            r.right = std::max(r.right, mx);
            r.top = std::min(r.top, my);
            r.bottom = std::max(r.bottom, my);
        }
    }
    *regions = out;
    return count;
}

// Copies the next unvisited group, joined through direct neighbours, into region and returns its
// pixel count; 0 ends the series, but is also returned on bad arguments or lack of memory. Odd
// pixels count as visited, so run FRClearMaskFlag beforehand if there may be any: 255 becomes 254
// and is found, while 1 becomes 0 and is lost.
int32_t FRCatchEachConnectedMask(void* memContext, FRMask* source, FRMask* region, int32_t* row, int32_t* sum)
{
    if (!source || !region || !row || !source->data || !region->data || region->width < source->width
        || region->height < source->height)
        return 0;
    const FRRect v = validInside(source);
    const int32_t l = v.left, t = v.top, r = v.right, b = v.bottom;
    const int32_t w = source->width, h = source->height;
    const size_t capacity = (static_cast<size_t>(w) + 8) * (static_cast<size_t>(h) + 8);
    // Entries are pixel indices y * width + x, one word each.
    auto* stack = static_cast<uint32_t*>(FRJMemAlloc(memContext, uint64_t(capacity) * sizeof(uint32_t)));
    if (!stack)
        return 0;
    auto unvisited = [&](int32_t x, int32_t y) {
        const uint8_t p = rowOf(source, y)[x];
        return p != 0 && (p & 1) == 0;
    };
    int32_t sx = -1, sy = -1;
    for (int32_t y = std::max(*row, t); y < b && sx < 0; ++y)
        for (int32_t x = l; x < r; ++x)
            if (unvisited(x, y)) {
                sx = x;
                sy = y;
                break;
            }
    if (sx < 0) {
        FRJMemFree(memContext, stack);
        return 0;
    }
    FRMaskSet(region, 0);
    region->valid = FRRect{sx, sy, sx, sy};
    Box box{sx, sy, sx, sy};
    // The fill may run up to 4 pixels beyond the valid rectangle, although seeds are looked for
    // only inside it.
    const int32_t downEnd = std::min(h, b + 4), leftEnd = std::max(l - 4, 0);
    const int32_t rightEnd = std::min(w, r + 4), upEnd = std::max(t - 4, 0);
    size_t sp = 0;
    auto push = [&](int32_t x, int32_t y) {
        stack[sp++] = static_cast<uint32_t>(y) * static_cast<uint32_t>(w) + static_cast<uint32_t>(x);
    };
    push(sx, sy);
    int32_t count = 0, total = 0;
    while (sp) {
        const size_t before = sp--;
        const int32_t x = static_cast<int32_t>(stack[sp] % static_cast<uint32_t>(w));
        const int32_t y = static_cast<int32_t>(stack[sp] / static_cast<uint32_t>(w));
        // Pixels are marked when taken off, not when pushed, so one may be on the stack twice;
        // this test keeps it from being counted again.
        if (!unvisited(x, y))
            continue;
        uint8_t* p = rowOf(source, y) + x;
        // Copied and summed before the mark is set, so region and total get the unmarked value.
        rowOf(region, y)[x] = *p;
        total += *p;
        *p = static_cast<uint8_t>(*p | 1);
        box.add(x, y);
        ++count;
        // Up to four pushes follow, so neighbours are skipped when they might not fit.
        if (before + 4 > capacity)
            continue;
        if (y + 1 < downEnd && unvisited(x, y + 1))
            push(x, y + 1);
        if (x > leftEnd && unvisited(x - 1, y))
            push(x - 1, y);
        if (x + 1 < rightEnd && unvisited(x + 1, y))
            push(x + 1, y);
        if (y > upEnd && unvisited(x, y - 1))
            push(x, y - 1);
    }
    // The box is cut back to the source's valid rectangle, though count and total include pixels
    // from the margin.
    region->valid = FRRect{std::max(box.l, l), std::max(box.t, t), std::min(box.r + 1, r), std::min(box.b + 1, b)};
    if (sum)
        *sum = total;
    *row = sy;
    FRJMemFree(memContext, stack);
    return count;
}

void FRClearMaskFlag(FRMask* mask)
{
    if (!mask || !mask->data)
        return;
    const FRRect v = mask->valid;
    // An empty rectangle must stop here, as the margin below would make it non-empty.
    if (v.left >= v.right || v.top >= v.bottom)
        return;
    // Covers the same 4-pixel margin that FRCatchEachConnectedMask can mark, so valid must not
    // shrink between the two calls or marks would remain.
    FRRect r{v.left - 4, v.top - 4, v.right + 4, v.bottom + 4};
    FRRectTrim(&r, 0, 0, mask->width, mask->height);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint8_t* p = rowOf(mask, y);
        for (int32_t x = r.left; x < r.right; ++x)
            p[x] = static_cast<uint8_t>(p[x] & ~1u);
    }
}

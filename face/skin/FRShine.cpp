/*
 * Tones down bright shiny patches on the skin of one face, in place. The entry point crops the
 * image to the face mask's box, samples its luma onto a working grid of full or half resolution
 * and marks skin brighter than the mean bright skin as candidates. Two passes over the candidate
 * regions follow, and their order matters: the first labels regions in a copy of the marks as
 * shine or rejected, the second reads those verdicts while it treats the regions. Treatment goes
 * through a pyramid of the region's box, whose result is written back to the image. Regions,
 * verdicts and luma share one grid, so a cell has the same coordinates in all three.
 */
#include "face/skin/FRShine.h"

#include "face/image/FRFaceMask.h"
#include "face/image/FRImgArith.h"
#include "face/image/FRMaskRegion.h"
#include "face/image/FRPyramid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

inline int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline uint8_t* at(const FRMask* m, int32_t x, int32_t y) { return m->data + static_cast<ptrdiff_t>(y) * m->pitch + x; }

// The valid rectangle cut to the mask's own size, right and bottom exclusive. The loops below
// index without further bounds checks inside it; a rectangle that ends up empty just gives them no
// iterations.
FRRect validOf(const FRMask* m)
{
    return {std::max(m->valid.left, 0), std::max(m->valid.top, 0), std::min(m->valid.right, m->width),
            std::min(m->valid.bottom, m->height)};
}

// Block samples per mask cell, rounded down and at least 1: a block 200 wide over a mask 100 wide
// gives 2. It is taken from the widths and used for rows as well.
inline int32_t scaleOf(const FRBlock* b, const FRMask* m) { return std::max(m->width > 0 ? b->width / m->width : 1, 1); }

// Reads the first of the p x p samples of cell (x, y). Coordinates past the block's end fall back
// to its last column or row, which covers a mask slightly larger than the block.
inline uint8_t sampleOf(const FRBlock* b, int32_t p, int32_t x, int32_t y)
{
    const int32_t bx = std::min(x * p, b->width - 1), by = std::min(y * p, b->height - 1);
    return b->data[static_cast<ptrdiff_t>(by) * b->pitch + bx];
}

// Releases its mask on leaving the scope, so the early error returns need no cleanup. It must not
// be copied, since both copies would release the same storage.
struct OwnedMask
{
    void* mem;
    FRMask m{};
    explicit OwnedMask(void* memContext) : mem(memContext) {}
    ~OwnedMask() { FRMaskRelease(mem, &m); }
};

// The same ownership rule for raw memory. The allocation may have failed, so users check p before
// the first access.
struct OwnedBuffer
{
    void* mem;
    void* p = nullptr;
    explicit OwnedBuffer(void* memContext) : mem(memContext) {}
    OwnedBuffer(void* memContext, uint64_t bytes) : mem(memContext), p(FRJMemAlloc(memContext, bytes)) {}
    ~OwnedBuffer() { FRJMemFree(mem, p); }
};

// A view of mask m over the rectangle r, its valid rectangle (0, 0, w, h).
FRMask subView(const FRMask* m, const FRRect& r)
{
    // The view shares the bytes of m and owns nothing: writes go through to m, and it must not be
    // released or outlive m. The rectangle has to lie inside m.
    FRMask v = *m;
    v.data = at(m, r.left, r.top);
    v.width = r.right - r.left;
    v.height = r.bottom - r.top;
    v.valid = {0, 0, v.width, v.height};
    return v;
}

} // namespace

// Reduces a soft mask to two values in place, 0 below the threshold and the skin label from it
// upwards, and returns the number of cells left non-zero.
int32_t FRTrans2SkinVal(FRMask* mask, int32_t threshold)
{
    if (!mask || !mask->data)
        return 0;
    const FRRect r = validOf(mask);
    int32_t n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            uint8_t* p = at(mask, x, y);
            *p = *p < threshold ? 0 : FR_SHINE_SKIN;
            n += *p != 0;
        }
    return n;
}

// The mean of the labelled samples above 100. The result is therefore 0 (no such sample) or at
// least 101, which callers can use as a test: samples 90, 120 and 140 give 130, because 90 is left
// out.
int32_t FRMidBrightByMask(const FRBlock* block, const FRMask* mask, int32_t label)
{
    if (!block || !block->data || !mask || !mask->data)
        return 0;
    const FRRect r = validOf(mask);
    const int32_t p = scaleOf(block, mask);
    int64_t sum = 0, n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            if (*at(mask, x, y) == label) {
                const int32_t v = sampleOf(block, p, x, y);
                if (v > 100) {
                    sum += v;
                    ++n;
                }
            }
    return n ? static_cast<int32_t>(sum / n) : 0;
}

// Relabels the cells brighter than the threshold; a cell equal to it keeps its label, as do the
// cells of other labels.
void FRReflectMaskBySkin(const FRBlock* block, FRMask* mask, int32_t label, int32_t newLabel, int32_t threshold)
{
    if (!block || !block->data || !mask || !mask->data)
        return;
    const FRRect r = validOf(mask);
    const int32_t p = scaleOf(block, mask);
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            if (*at(mask, x, y) == label && sampleOf(block, p, x, y) > threshold)
                *at(mask, x, y) = static_cast<uint8_t>(newLabel);
}

// The two-way form: each cell of the label leaves it, to brightLabel above the threshold and to
// darkLabel otherwise. regionPass relies on this to empty the label it splits.
void FRReflectMaskBySkin_Spec(const FRBlock* block, FRMask* mask, int32_t label, int32_t brightLabel,
                              int32_t threshold, int32_t darkLabel)
{
    if (!block || !block->data || !mask || !mask->data)
        return;
    const FRRect r = validOf(mask);
    const int32_t p = scaleOf(block, mask);
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            if (*at(mask, x, y) == label)
                *at(mask, x, y) = static_cast<uint8_t>(sampleOf(block, p, x, y) > threshold ? brightLabel : darkLabel);
}

// Judges a region by what it touches. Each side of a labelled cell counts as skin, as another
// label, or as the mask's edge, and the region passes when the last two together stay below an
// eighth of the skin contacts. With 80 skin contacts up to 9 others are accepted; below 8 skin
// contacts the division gives 0 and the answer is 0.
int32_t FRIsReflectArea(const FRMask* mask, int32_t skinLabel, int32_t label)
{
    if (!mask || !mask->data)
        return 0;
    const FRRect r = validOf(mask);
    int64_t edge = 0, other = 0, skin = 0;
    static const int32_t d4[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            if (*at(mask, x, y) != label)
                continue;
            for (const auto& d : d4) {
                const int32_t nx = x + d[0], ny = y + d[1];
                // The limit is the mask's size and not the valid rectangle, so a region that fills
                // its own box still sees the skin around that box.
                if (nx < 0 || ny < 0 || nx >= mask->width || ny >= mask->height) {
                    ++edge;
                    continue;
                }
                const int32_t v = *at(mask, nx, ny);
                if (v == skinLabel)
                    ++skin;
                else if (v != label)
                    ++other;
            }
        }
    return edge + other < skin / 8 ? 1 : 0;
}

// Judges a region by its luma: it passes when its rim is smooth (mean absolute Laplacian below 32)
// and the cells just outside are clearly darker than its inside. A region too thin to have an
// inner cell passes without a measurement.
int32_t FRIsReflectAreaByLumin(const FRMask* mask, int32_t label, const FRBlock* block)
{
    if (!mask || !mask->data || !block || !block->data)
        return 0;
    const FRRect r = validOf(mask);
    if (r.right - r.left < 3 || r.bottom - r.top < 3)
        return 1;
    const int32_t p = scaleOf(block, mask);
    auto is = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < mask->width && y < mask->height && *at(mask, x, y) == label;
    };
    // A rim cell has at least one 4-neighbour that is not of the label; positions outside the mask
    // count as such.
    auto rim = [&](int32_t x, int32_t y) { return !is(x - 1, y) || !is(x + 1, y) || !is(x, y - 1) || !is(x, y + 1); };
    bool innerFound = false;
    for (int32_t y = r.top + 1; y < r.bottom - 1 && !innerFound; ++y)
        for (int32_t x = r.left + 1; x < r.right - 1 && !innerFound; ++x)
            innerFound = is(x, y) && !rim(x, y);
    if (!innerFound)
        return 1;
    auto Y = [&](int32_t x, int32_t y) {
        return int32_t(sampleOf(block, p, clampTo(x, 0, mask->width - 1), clampTo(y, 0, mask->height - 1)));
    };
    int64_t lap = 0, rims = 0, outside = 0, outsideN = 0, inner = 0, innerN = 0;
    static const int32_t d4[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            if (!is(x, y))
                continue;
            if (!rim(x, y)) {
                inner += Y(x, y);
                ++innerN;
                continue;
            }
            ++rims;
            lap += std::abs(4 * Y(x, y) - Y(x - 1, y) - Y(x + 1, y) - Y(x, y - 1) - Y(x, y + 1));
            // An outside cell is counted once per rim cell it touches, so a cell in a notch weighs
            // more in the outside mean.
            for (const auto& d : d4)
                if (!is(x + d[0], y + d[1]) && x + d[0] >= 0 && y + d[1] >= 0 && x + d[0] < mask->width &&
                    y + d[1] < mask->height) {
                    outside += Y(x + d[0], y + d[1]);
                    ++outsideN;
                }
        }
    if (!rims || !innerN || !outsideN)
        return 0;
    // The first test is the mean compared without a division. For the second, an inner mean of 180
    // needs an outside mean of 173 or less.
    return lap < 32 * rims && outside / outsideN < inner / innerN - 6 ? 1 : 0;
}

// Labels the connected parts of the mask's valid rectangle, skips those that reach its frame, and
// gives the remaining labelled cells the new value where the block is brighter than the threshold.
// The decision is made per cell, so a part may be changed partially.
long FRFillBrightHole(void* mem, FRMask* mask, const FRBlock* block, int32_t value, int32_t threshold)
{
    if (!mask || !mask->data || !block || !block->data)
        return FR_ERR_ARG;
    const FRRect r = validOf(mask);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return FR_OK;
    // The cap of 16384 nodes also keeps the labels within the 16-bit cells of L.
    const int32_t maxNodes = std::clamp(w * h / 4, 1, 16384);
    OwnedBuffer labels(mem, uint64_t(w) * h * sizeof(int16_t));
    OwnedBuffer nodes(mem, uint64_t(maxNodes) * sizeof(FRLabelNode));
    if (!labels.p || !nodes.p)
        return FR_ERR_MEMORY;
    auto* L = static_cast<int16_t*>(labels.p);
    auto* N = static_cast<FRLabelNode*>(nodes.p);
    std::memset(L, 0, size_t(w) * h * sizeof(int16_t));
    FRMaskColor(at(mask, r.left, r.top), w, h, mask->pitch, nullptr, 0, L, N, maxNodes);
    const int32_t p = scaleOf(block, mask);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t l = L[y * w + x];
            if (l <= 0 || l > maxNodes)
                continue;
            // Labels are one-based, nodes zero-based. A negative link is the complement of the
            // node it was merged into (-5 leads to node 4), so the chain is followed to its root,
            // where the frame flag is read; guard bounds the walk.
            int32_t node = l - 1;
            for (int32_t guard = 0; N[node].link < 0 && guard < maxNodes; ++guard)
                node = ~N[node].link;
            if (node < 0 || node >= maxNodes || (N[node].link & 0x4000))
                continue;   // touches the frame
            if (sampleOf(block, p, r.left + x, r.top + y) > threshold)
                *at(mask, r.left + x, r.top + y) = static_cast<uint8_t>(value);
        }
    return FR_OK;
}

// Peels one layer off the labelled cells, giving the layer the new label, and shrinks the valid
// rectangle by one on each side. A rectangle of width or height 2 or less is left as it is, since
// nothing would remain.
long FRShinkMask(void* mem, FRMask* mask, int32_t label, int32_t newLabel)
{
    if (!mask || !mask->data)
        return FR_ERR_ARG;
    const FRRect r = validOf(mask);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 2 || h <= 2)
        return FR_OK;
    OwnedBuffer marks(mem, uint64_t(w) * h);
    if (!marks.p)
        return FR_ERR_MEMORY;
    auto* M = static_cast<uint8_t*>(marks.p);
    auto is = [&](int32_t x, int32_t y) { return *at(mask, x, y) == label; };
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            // Testing the frame first also keeps the neighbour reads below inside the valid
            // rectangle.
            const bool frame = x == r.left || y == r.top || x == r.right - 1 || y == r.bottom - 1;
            M[(y - r.top) * w + (x - r.left)] =
                is(x, y) && (frame || !is(x - 1, y) || !is(x + 1, y) || !is(x, y - 1) || !is(x, y + 1));
        }
    // The marks are written back in a second loop on purpose: relabelling during the first would
    // turn the next cell into a border cell too and eat through the region.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (M[y * w + x])
                *at(mask, r.left + x, r.top + y) = static_cast<uint8_t>(newLabel);
    mask->valid = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    return FR_OK;
}

// Pulls the region's samples five eighths of the way to the mean of the region's rim in this
// channel. Regions of fewer than 17 cells in the view's rectangle are left alone.
long FRDereflectFaceGray(void* mem, FRBlock* channel, const FRMask* regionView, int32_t label)
{
    if (!channel || !channel->data || !regionView || !regionView->data)
        return FR_ERR_ARG;
    const FRRect r = validOf(regionView);
    const int32_t rw = r.right - r.left, rh = r.bottom - r.top;
    if (int64_t(rw) * rh < 17 || channel->width <= 0 || channel->height <= 0)
        return FR_OK;
    const int32_t cw = channel->width, ch = channel->height;
    OwnedBuffer resized(mem, uint64_t(cw) * ch);
    if (!resized.p)
        return FR_ERR_MEMORY;
    auto* R = static_cast<uint8_t*>(resized.p);
    // Nearest neighbour keeps the labels intact; interpolation would produce values between two
    // labels that mean something else.
    GrayResize(at(regionView, r.left, r.top), regionView->pitch, rw, rh, R, cw, cw, ch, FR_RESIZE_NEAREST);
    auto is = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < cw && y < ch && R[y * cw + x] == label; };
    int64_t sum = 0, n = 0;
    for (int32_t y = 0; y < ch; ++y)
        for (int32_t x = 0; x < cw; ++x) {
            if (!is(x, y))
                continue;
            const bool edge = x == 0 || y == 0 || x == cw - 1 || y == ch - 1;
            if (edge || !is(x - 1, y) || !is(x + 1, y) || !is(x, y - 1) || !is(x, y + 1)) {
                sum += channel->data[static_cast<ptrdiff_t>(y) * channel->pitch + x];
                ++n;
            }
        }
    if (!n)
        return FR_OK;
    // With a rim mean of 120 a sample of 200 becomes (600 + 600) >> 3 = 150. The weights add up to
    // 8, so the result stays within a byte.
    const int32_t mu = static_cast<int32_t>(sum / n);
    for (int32_t y = 0; y < ch; ++y) {
        uint8_t* row = channel->data + static_cast<ptrdiff_t>(y) * channel->pitch;
        for (int32_t x = 0; x < cw; ++x)
            if (R[y * cw + x] == label)
                row[x] = static_cast<uint8_t>((5 * mu + 3 * row[x]) >> 3);
    }
    return FR_OK;
}

namespace {

// What one face's passes share.
struct Face
{
    void* mem;
    FRImg view;                 // the image over the face mask's box
    // skinWeight reads this mask with its soft values, so the treatment fades out where the face
    // mask does; the thresholded copy serves for labels.
    const FRMask* faceMask;     // as given
    FRRect maskBox;             // its box of non-zero cells
    int32_t k;                  // mask cells per working pixel, Q16
    int32_t s;                  // working exponent
    int32_t strength;           // Q16
    FRMask* work;               // W
    const FRMask* classes;      // C
    FRBlock* luma;              // B
};

// Releases the pyramid on each return path of treat, also after a failed step.
struct Pyramid
{
    void* mem;
    FRImgPyramid p{};
    ~Pyramid() { FRIPB_Release(mem, &p); }
};

// The skin weight of a region's box at a level's size (bilinear).
long skinWeight(const Face& f, int32_t l, int32_t t, int32_t w, int32_t h, int32_t outW, int32_t outH,
                OwnedBuffer* out)
{
    // The caller's buffer is replaced by a new one of the requested size, with outW as its pitch.
    // It starts as zeros, so a box that falls outside the face mask gets weight 0 and its samples
    // keep their values.
    FRJMemFree(f.mem, out->p);
    out->p = FRJMemAlloc(f.mem, uint64_t(std::max(outW, 1)) * std::max(outH, 1));
    if (!out->p)
        return FR_ERR_MEMORY;
    std::memset(out->p, 0, size_t(std::max(outW, 1)) * std::max(outH, 1));
    // Working pixels become mask cells through the Q16 factor, rounded: with k = 0x8000 (half a
    // cell per pixel) column 25 lands on cell 13, relative to the mask box.
    const int32_t x0 = f.maskBox.left + static_cast<int32_t>((int64_t(l) * f.k + 0x8000) >> 16);
    const int32_t y0 = f.maskBox.top + static_cast<int32_t>((int64_t(t) * f.k + 0x8000) >> 16);
    int32_t sw = static_cast<int32_t>((int64_t(w) * f.k + 0x8000) >> 16);
    int32_t sh = static_cast<int32_t>((int64_t(h) * f.k + 0x8000) >> 16);
    sw = std::min(sw, f.faceMask->width - x0);
    sh = std::min(sh, f.faceMask->height - y0);
    if (sw > 0 && sh > 0 && x0 >= 0 && y0 >= 0)
        GrayResize(at(f.faceMask, x0, y0), f.faceMask->pitch, sw, sh, static_cast<uint8_t*>(out->p), outW, outW, outH,
                   FR_RESIZE_BILINEAR);
    return FR_OK;
}

inline FRBlock innerOf(const FRBorderBlock& b)
{
    FRBlock v{};
    FRBE_ValidBlock(&v, &b);
    return v;
}

// Treats one region: its box [l, r) x [t, b) in working pixels, its label.
long treat(const Face& f, const FRRect& box, int32_t label, int32_t target)
{
    // The start is rounded down to even, 7 to 6, so that the pixel offset fits formats whose
    // chroma is shared by pairs of pixels. Width and height grow accordingly.
    const int32_t l = box.left & ~1, t = box.top & ~1;
    const int32_t w = box.right - l, h = box.bottom - t;
    if (w <= 0 || h <= 0)
        return FR_OK;
    const FRMask region = subView(f.work, {l, t, box.right, box.bottom});
    // This copies the descriptor, not the pixels: block still points into the image, which is how
    // the last step reaches it.
    FRImg block = f.view;
    FRImgOffset(&block, l << f.s, t << f.s);
    block.width = std::min(w << f.s, f.view.width - (l << f.s));
    block.height = std::min(h << f.s, f.view.height - (t << f.s));
    if (block.width <= 0 || block.height <= 0)
        return FR_OK;
    Pyramid pyr{f.mem};
    const int32_t size[2] = {block.width, block.height};
    const FRRect border = FRSetRectExt(8);
    long rc = FRIPB_Create(f.mem, &pyr.p, block.format & ~0xF000u, block.width, block.height, size, &border, &border,
                           f.s + 1, f.s + 1, 1);
    if (rc == FR_OK)
        rc = FRIPB_UpdateBlock(&pyr.p, &block, 1);
    if (rc == FR_OK)
        rc = FRPB_Analysis(f.mem, &pyr.p.pyramids[0], nullptr);
    if (rc != FR_OK)
        return rc;
    FRPyramid& Y = pyr.p.pyramids[0];
    const int32_t own = label;
    // Leaves out the outermost ring of the box, so the luma steps stay one working pixel away from
    // the block's edge.
    auto visited = [&](int32_t x, int32_t y) {
        return x >= 1 && y >= 1 && x < w - 1 && y < h - 1 && *at(&region, x, y) == own;
    };
    // The c x c samples of working pixel (x, y) on a block of width bw.
    auto forCell = [&](const FRBlock& b, int32_t x, int32_t y, auto fn) {
        const int32_t c = std::max(b.width / w, 1);
        for (int32_t i = 0; i < c; ++i)
            for (int32_t j = 0; j < c; ++j) {
                // The group of samples is centred on x * c: for c = 2 pixel 3 covers samples 5 and
                // 6, for c = 1 just sample 3. Positions beyond the block are dropped.
                const int32_t px = x * c - c / 2 + j, py = y * c - c / 2 + i;
                if (px >= 0 && py >= 0 && px < b.width && py < b.height)
                    fn(px, py);
            }
    };

    // Luma low-pass toward the target, brighter samples harder.
    if (w >= 3 && h >= 3) {
        FRBlock top = innerOf(Y.low[Y.levels - 1]);
        OwnedBuffer weight(f.mem);
        rc = skinWeight(f, l, t, w, h, top.width, top.height, &weight);
        if (rc != FR_OK)
            return rc;
        const auto* Sw = static_cast<const uint8_t*>(weight.p);
        for (int32_t y = 1; y < h - 1; ++y)
            for (int32_t x = 1; x < w - 1; ++x) {
                if (!visited(x, y))
                    continue;
                forCell(top, x, y, [&](int32_t px, int32_t py) {
                    uint8_t* v = top.data + static_cast<ptrdiff_t>(py) * top.pitch + px;
                    // The weight is the product of skin weight, strength and the sample's own
                    // brightness. At level 50, skin 255 and sample 240 it is (127 * 240) >> 8 =
                    // 119, and a target of 180 turns 240 into 212. Samples darker than the target
                    // are raised by the same formula.
                    const int32_t omega = (((int32_t(Sw[py * top.width + px]) * f.strength) >> 16) * *v) >> 8;
                    *v = static_cast<uint8_t>(clampTo(((256 - omega) * *v + omega * target) >> 8, 0, 255));
                });
            }
    }

    // Chroma toward the rim's colour.
    if (int64_t(w) * h >= 101 && pyr.p.channelCount >= 3) {
        FRBlock c1 = innerOf(pyr.p.pyramids[1].low[0]), c2 = innerOf(pyr.p.pyramids[2].low[0]);
        // Both chroma planes use one weight buffer and one copy, so their sizes have to agree.
        if (c1.width == c2.width && c1.height == c2.height && c1.width > 0 && c1.height > 0) {
            OwnedBuffer weight(f.mem);
            rc = skinWeight(f, l, t, w, h, c1.width, c1.height, &weight);
            if (rc != FR_OK)
                return rc;
            const auto* Sw = static_cast<const uint8_t*>(weight.p);
            OwnedBuffer copy(f.mem, uint64_t(c1.width) * c1.height);
            if (!copy.p)
                return FR_ERR_MEMORY;
            auto* C = static_cast<uint8_t*>(copy.p);
            for (FRBlock* ch : {&c1, &c2}) {
                // FRDereflectFaceGray works in place, so the unchanged plane is kept here to blend
                // against by weight afterwards. Even at weight 255 a 256th of the original
                // remains.
                FRJImgMemCpy(C, ch->width, ch->data, ch->pitch, ch->width, static_cast<uint32_t>(ch->height));
                rc = FRDereflectFaceGray(f.mem, ch, &region, own);
                if (rc != FR_OK)
                    return rc;
                for (int32_t y = 0; y < ch->height; ++y) {
                    uint8_t* row = ch->data + static_cast<ptrdiff_t>(y) * ch->pitch;
                    for (int32_t x = 0; x < ch->width; ++x) {
                        const int32_t omega = (int32_t(Sw[y * ch->width + x]) * f.strength) >> 16;
                        row[x] = static_cast<uint8_t>(
                            clampTo(((256 - omega) * C[y * ch->width + x] + omega * row[x]) >> 8, 0, 255));
                    }
                }
            }
        }
    }

    // Luma detail limited to the region's typical amplitude.
    for (int32_t i = 0; i + 1 < Y.levels; ++i) {
        FRBlock d = innerOf(Y.detail[i]);
        const int32_t c = std::max(d.width / w, 1);
        int64_t sum = 0, n = 0;
        int32_t mx = 0;
        for (int32_t y = 1; y < h - 1; ++y)
            for (int32_t x = 1; x < w - 1; ++x) {
                // One sample per working pixel is enough for the statistics; the limit below is
                // applied to the whole group of samples.
                if (!visited(x, y) || x * c >= d.width || y * c >= d.height)
                    continue;
                // Detail is stored as signed bytes in unsigned storage, hence the casts here and
                // in the clamp.
                const int32_t v = std::abs(int32_t(int8_t(d.data[static_cast<ptrdiff_t>(y * c) * d.pitch + x * c])));
                sum += v;
                mx = std::max(mx, v);
                ++n;
            }
        if (!n)
            continue;
        int32_t mu = static_cast<int32_t>(sum / n);
        // A maximum far above the mean means that a few strong details stand out, and the limit is
        // doubled to keep more of them: mean 3 and maximum 14 give 7 > 6, so the limit becomes 6.
        // A mean that rounds down to 0 flattens the detail completely.
        if (mx / 2 > 2 * mu)
            mu = mu * 200 / 100;
        for (int32_t y = 1; y < h - 1; ++y)
            for (int32_t x = 1; x < w - 1; ++x) {
                if (!visited(x, y))
                    continue;
                forCell(d, x, y, [&](int32_t px, int32_t py) {
                    auto* v = reinterpret_cast<int8_t*>(d.data + static_cast<ptrdiff_t>(py) * d.pitch + px);
                    *v = static_cast<int8_t>(clampTo(*v, -mu, mu));
                });
            }
    }
    rc = FRPB_Synthesis(f.mem, &Y);
    if (rc != FR_OK)
        return rc;
    // The flag 0 is the way back: the first call with 1 filled the pyramid from block, this one
    // stores the synthesised result into the image.
    return FRIPB_UpdateBlock(&pyr.p, &block, 0);
}

// One pass of the region stack over mask (C in the classification pass,
// W in the treatment pass).
long regionPass(const Face& f, FRMask* mask, bool classify, int32_t area, int32_t T0)
{
    const int64_t cells = int64_t(mask->width) * mask->height;
    // Working space of the fill. The two rules meet at 640000 cells, where 640000 / 32 is 20000 as
    // well.
    const int32_t seedInts = cells < 640000 ? 20000 : static_cast<int32_t>(std::min<int64_t>(cells / 32, INT32_MAX));
    OwnedBuffer seeds(f.mem, uint64_t(seedInts) * sizeof(int32_t));
    OwnedBuffer entries(f.mem, sizeof(FRShineRegion) * FR_SHINE_STACK);
    if (!seeds.p || !entries.p)
        return FR_ERR_MEMORY;
    std::memset(entries.p, 0, sizeof(FRShineRegion) * FR_SHINE_STACK);
    auto* stack = static_cast<FRShineRegion*>(entries.p);
    int32_t depth = 1;
    stack[0] = {*mask, FR_SHINE_CANDIDATE, T0};
    stack[0].view.valid = {0, 0, mask->width, mask->height};
    while (depth > 0) {
        FRShineRegion& top = stack[depth - 1];
        const FRRect r = validOf(&top.view);
        bool restarted = false;
        for (int32_t y = r.top; y < r.bottom && !restarted; ++y)
            for (int32_t x = r.left; x < r.right && !restarted; ++x) {
                if (*at(mask, x, y) != top.label)
                    continue;
                const int32_t label = top.label;
                FRMask view = top.view;
                view.valid = r;
                // The fill returns the region's cell count or a negative error code, and
                // view.valid serves from here on as the region's box.
                const int32_t A = FRMaskFillBySeed_ScanLine_Spec(&view, x, y, static_cast<uint8_t>(label),
                                                                 static_cast<uint8_t>(label + 1),
                                                                 static_cast<int32_t*>(seeds.p), seedInts);
                if (A < 0)
                    return A;
                if (A == 0)
                    continue;
                // Labels go up by two a split: a region at 253 is not split
                // again (the byte would wrap).
                const bool split = label <= 253 && int64_t(A) * 4096 > cells * (classify ? 100 : area);
                if (split) {
                    const int32_t M = FRMidBrightByMask(f.luma, &view, label + 1);
                    // The darker part becomes plain skin, so the brighter core is later judged by
                    // its contact with skin. The mean M is also the core's target, which is nearer
                    // to its own brightness than the parent's target.
                    FRReflectMaskBySkin_Spec(f.luma, &view, label + 1, label + 2, M, FR_SHINE_SKIN);
                    if (depth < FR_SHINE_STACK)
                        stack[depth++] = {view, label + 2, M};
                    // The scan ends here because the new entry must be handled first. The parent
                    // is scanned again from its start afterwards; the split region no longer
                    // carries its label, so the work shrinks each time.
                    restarted = true;
                    continue;
                }
                if (classify) {
                    const bool shine = FRIsReflectArea(&view, FR_SHINE_SKIN, label + 1) == 1;
                    FRMaskFill_Spec(&view, static_cast<uint8_t>(label + 1), shine ? FR_SHINE_DONE : FR_SHINE_REJECTED);
                    continue;
                }
                // Regions under 10 cells are skipped, and so is a region that shares even one cell
                // with a rejected one of the classification pass.
                bool rejected = A < 10;
                for (int32_t yy = view.valid.top; yy < view.valid.bottom && !rejected; ++yy)
                    for (int32_t xx = view.valid.left; xx < view.valid.right && !rejected; ++xx)
                        rejected = *at(mask, xx, yy) == label + 1 && *at(f.classes, xx, yy) == FR_SHINE_REJECTED;
                if (!rejected) {
                    const long rc = treat(f, view.valid, label + 1, top.target);
                    if (rc != FR_OK)
                        return rc;
                }
                // Skipped regions are relabelled too. The box-based helpers test just the label,
                // so leftover label + 1 cells would be counted as part of a later region whose box
                // overlaps this one.
                FRMaskFill_Spec(&view, static_cast<uint8_t>(label + 1), FR_SHINE_DONE);
            }
        if (!restarted)
            --depth;
    }
    return FR_OK;
}

// Luma of the view sampled at the working grid; -101 for layouts without
// a handled luma.
long sampleLuma(const FRImg& view, FRBlock* B)
{
    // Steps in Q16 from a working pixel to an image pixel; positions are rounded and held to the
    // last row and column.
    const int64_t sx = (int64_t(view.width) << 16) / B->width, sy = (int64_t(view.height) << 16) / B->height;
    const uint32_t f = view.format;
    FRImg planar = view;
    const uint8_t* base = nullptr;
    int32_t pitch = 0;
    int32_t packed = -1;   // byte of the luma in a pair: 0 (even bytes), 1 (UYVY)
    switch (f) {
    case FR_FMT_YUYV:
    case FR_FMT_Y1VY0U: base = view.chunky.data; pitch = view.chunky.pitch; packed = 0; break;
    case FR_FMT_UYVY: base = view.chunky.data; pitch = view.chunky.pitch; packed = 1; break;
    case FR_FMT_YUV422Planar:
    case FR_FMT_YUV422LP:
    case FR_FMT_YUV420Planar:
    case FR_FMT_YUV420LP:
    case FR_FMT_YUV420VU:
        FRImgChunky2Plannar(&planar);
        base = planar.planar.plane[0];
        pitch = planar.planar.pitch[0];
        break;
    default: return FR_ERR_FORMAT;
    }
    for (int32_t j = 0; j < B->height; ++j) {
        const int32_t row = std::min(static_cast<int32_t>((sy * j + 0x8000) >> 16), view.height - 1);
        const uint8_t* src = base + static_cast<ptrdiff_t>(row) * pitch;
        uint8_t* out = B->data + static_cast<ptrdiff_t>(j) * B->pitch;
        for (int32_t i = 0; i < B->width; ++i) {
            if (packed >= 0) {
                // Pixels take two bytes here. Shifting by 15 and clearing the low bit gives twice
                // the rounded pixel index: with a step of 2.0, i = 3 yields 13, then 12, the byte
                // pair of pixel 6.
                const int64_t off = std::min<int64_t>(((sx * i + 0x8000) >> 15) & ~int64_t(1), 2 * (view.width - 1));
                out[i] = src[off + packed];
            } else {
                out[i] = src[std::min<int64_t>((sx * i + 0x8000) >> 16, view.width - 1)];
            }
        }
    }
    return FR_OK;
}

} // namespace

// Returns without change when level or area is below 1, before the other arguments are checked;
// larger values are held to 100. The caller's face mask is not modified. Errors of the
// classification pass prevent the treatment, while an error during treatment leaves the regions
// already written as they are.
long FRFaceDereflect(void* mem, FRImg* img, const FRMask* faceMask, int32_t level, int32_t area,
                     const __tag_point* points, int32_t pointCount)
{
    if (level < 1 || area < 1)
        return FR_OK;
    if (!img || !faceMask || !faceMask->data || faceMask->width < 1 || faceMask->height < 1)
        return FR_ERR_ARG;
    level = std::min(level, 100);
    area = std::min(area, 100);
    const int32_t r = img->width / faceMask->width;
    int32_t m = 0;
    // m is the largest power of two that fits the ratio of image to mask width: 4 gives 2, 3 gives
    // 1, and 1 or less gives 0. Mask coordinates are shifted by it to reach image pixels.
    while ((2 << m) <= r)
        ++m;
    const int32_t s = std::min(m, 1);

    // The mouth: four points of the landmark set.
    __tag_point mouth[4];
    bool hasMouth = false;
    if (points && (pointCount == 95 || pointCount == 16)) {
        const int32_t idx95[4] = {75, 78, 81, 84}, idx16[4] = {8, 9, 10, 11};
        for (int32_t i = 0; i < 4; ++i)
            mouth[i] = points[pointCount == 95 ? idx95[i] : idx16[i]];
        hasMouth = true;
    }

    OwnedMask copy(mem);
    long rc = FRMaskCreate(mem, &copy.m, faceMask->width, faceMask->height);
    if (rc != FR_OK)
        return rc;
    FRJImgMemCpy(copy.m.data, copy.m.pitch, faceMask->data, faceMask->pitch, faceMask->width,
                 static_cast<uint32_t>(faceMask->height));
    // The box is taken before the threshold, so it also spans faint cells that the next step sets
    // to 0.
    FRMaskRange(&copy.m);
    FRRect box = copy.m.valid;
    if (box.right <= box.left || box.bottom <= box.top)
        return FR_ERR_FACE_MASK_EMPTY;
    FRTrans2SkinVal(&copy.m, 16);
    // This applies when m is 0 and the left edge is odd; the image offset has to be even for
    // pixels that share chroma in pairs.
    if ((box.left << m) & 1)
        box.left &= ~1;
    FRImg view = *img;
    const int32_t vx = box.left << m, vy = box.top << m;
    FRImgOffset(&view, vx, vy);
    view.width = std::min((box.right - box.left) << m, img->width - vx);
    view.height = std::min((box.bottom - box.top) << m, img->height - vy);
    OwnedMask W(mem), C(mem);
    const int32_t ww = view.width >> s, wh = view.height >> s;
    if (ww <= 0 || wh <= 0)
        return FR_ERR_ARG;
    rc = FRMaskCreate(mem, &W.m, ww, wh);
    if (rc != FR_OK)
        return rc;
    GrayResize(at(&copy.m, box.left, box.top), copy.m.pitch, box.right - box.left, box.bottom - box.top, W.m.data,
               W.m.pitch, ww, wh, FR_RESIZE_NEAREST);
    W.m.valid = {0, 0, ww, wh};
    // Mask cells per working pixel: a box of 100 cells with m = 2 and s = 1 is 400 image pixels
    // and 200 working pixels wide, so k is 0x8000, half a cell.
    const int32_t k = static_cast<int32_t>((int64_t(box.right - box.left) << 16) / ww);
    for (auto& p : mouth) {
        p.x = (p.x - vx) >> s;
        p.y = (p.y - vy) >> s;
    }

    OwnedBuffer lumaBytes(mem, uint64_t(FRJMemLength(uint32_t(ww))) * wh);
    if (!lumaBytes.p)
        return FR_ERR_MEMORY;
    FRBlock B{static_cast<uint8_t*>(lumaBytes.p), FR_SAMPLE_U8, ww, wh, static_cast<int32_t>(FRJMemLength(uint32_t(ww))), 0};
    rc = sampleLuma(view, &B);
    if (rc != FR_OK)
        return rc;

    const int32_t T0 = FRMidBrightByMask(&B, &W.m, FR_SHINE_SKIN);
    // Given how the mean is formed this means 0: no skin sample is brighter than 100, so there is
    // nothing to tone down.
    if (T0 < 101)
        return FR_OK;
    FRReflectMaskBySkin(&B, &W.m, FR_SHINE_SKIN, FR_SHINE_CANDIDATE, T0);
    if (hasMouth) {
        auto edge = [](const __tag_point& a, const __tag_point& b, int32_t x, int32_t y) {
            return int64_t(b.x - a.x) * (y - a.y) - int64_t(b.y - a.y) * (x - a.x);
        };
        for (int32_t y = 0; y < wh; ++y)
            for (int32_t x = 0; x < ww; ++x)
                if (edge(mouth[0], mouth[1], x, y) > 19 && edge(mouth[1], mouth[2], x, y) > 19 &&
                    edge(mouth[2], mouth[3], x, y) > 19 && edge(mouth[3], mouth[0], x, y) > 19)
                    *at(&W.m, x, y) = 0;
    }
    rc = FRMaskCreate(mem, &C.m, ww, wh);
    if (rc != FR_OK)
        return rc;
    // Copied after the candidates are marked and the mouth is cleared, so both passes start from
    // the same labels.
    FRMaskCpy(&W.m, &C.m);

    Face face{mem, view, faceMask, box, k, s, (level << 16) / 100, &W.m, &C.m, &B};
    rc = regionPass(face, &C.m, true, 100, T0);
    if (rc == FR_OK)
        rc = regionPass(face, &W.m, false, area, T0);
    return rc;
}

/*
 * Lets a filter write its results back into the image it reads from, while later blocks still get
 * unfiltered samples. SLDCL_Create sizes the buffer and strips and sets the first position. For
 * each position the caller loads with SLDCL_UpdateBlock, filters the buffer, stores, and moves on
 * with SLDCL_LoopNext until that returns 0. Overlaps are worked out as image rectangles from the
 * fields place() sets, and moveRect turns them into buffer and strip offsets. The strips carry
 * samples from one position to the next, so positions must be loaded in raster order, once each.
 */
#include "engines/denoise/SLDLoop.h"

#include "engines/denoise/SLDPydFilter.h"

#include <algorithm>
#include <cstring>

namespace {

// Undoes the sum made in place(): the result is the step already clipped to the rectangle, so x +
// innerWidth is where the next block starts.
inline int32_t innerWidth(const SLDCBlock& b) { return b.width - b.left - b.right; }
inline int32_t innerHeight(const SLDCBlock& b) { return b.height - b.top - b.bottom; }

SLDRect intersect(const SLDRect& a, const SLDRect& b)
{
    return SLDRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom)};
}

// Tests with >= because intersect() of disjoint rectangles gives crossed edges: columns 0..4 and
// 6..9 give left 6, right 4.
inline bool isEmpty(const SLDRect& r) { return r.left >= r.right || r.top >= r.bottom; }

constexpr SLDRect kEmpty{0, 0, 0, 0};

// The image rectangle that the block's whole buffer shows, cut to the image.
SLDRect bufferInImage(const SLDLoopBlock& cl)
{
    // Image position of buffer sample (0, 0). It is negative where a margin hangs over the image:
    // x = 0 with left = 8 gives -8, and the cut then starts at column 0.
    const int32_t ox = cl.x - cl.left, oy = cl.y - cl.top;
    return intersect(SLDRect{ox, oy, ox + cl.width, oy + cl.height}, ImgRect(cl.imgWidth, cl.imgHeight));
}

// Copies the image rectangle r between a strip (whose sample (0, 0) is image
// (sx, sy)) and the block buffer. toBlock: strip to block.
void moveRect(SLDLoopBlock* cl, SLDBlock* strip, int32_t sx, int32_t sy, const SLDRect& r, bool toBlock)
{
    // Also covers strips that have no buffer. r must lie inside both the buffer and the strip, as
    // the offsets below are not checked.
    if (isEmpty(r) || !strip->data)
        return;
    const int32_t ox = cl->x - cl->left, oy = cl->y - cl->top;
    for (int32_t iy = r.top; iy < r.bottom; ++iy) {
        uint8_t* b = cl->data + static_cast<ptrdiff_t>(iy - oy) * cl->pitch + (r.left - ox);
        uint8_t* s = strip->data + static_cast<ptrdiff_t>(iy - sy) * strip->pitch + (r.left - sx);
        if (toBlock)
            std::memcpy(b, s, static_cast<size_t>(r.right - r.left));
        else
            std::memcpy(s, b, static_cast<size_t>(r.right - r.left));
    }
}

// Sets the block's window, sizes and margins for position (x, y).
void place(SLDLoopBlock* cl, int32_t x, int32_t y)
{
    // With step 32 and a rectangle ending at column 100, the block at x = 96 is 4 wide.
    const int32_t w = std::min(cl->step.width, cl->rect.right - x);
    const int32_t h = std::min(cl->step.height, cl->rect.bottom - y);
    cl->left = x == cl->rect.left ? cl->maxMargins.left : cl->margins.left;
    cl->top = y == cl->rect.top ? cl->maxMargins.top : cl->margins.top;
    // The right and bottom sides take the loop margins even on the rectangle's last column or row;
    // maxMargins.right and .bottom only enter the allocation sizes.
    cl->right = cl->margins.right;
    cl->bottom = cl->margins.bottom;
    cl->width = w + cl->left + cl->right;
    cl->height = h + cl->top + cl->bottom;
    cl->x = x;
    cl->y = y;
}

} // namespace

// Negative sizes count as 0. If the row strip fails, the column strip stays in lt until
// SLDLT_Release.
int32_t SLDLT_Create(SLDMemCtx mem, SLDLineTable* lt, uint32_t format, int32_t colWidth, int32_t colHeight,
                     int32_t rowWidth, int32_t rowHeight)
{
    if (!lt)
        return SLD_ERR_ARG;
    int32_t rc = B_Init_Ex(mem, &lt->col, format, std::max(0, colWidth), std::max(0, colHeight));
    if (rc == SLD_OK)
        rc = B_Init_Ex(mem, &lt->row, format, std::max(0, rowWidth), std::max(0, rowHeight));
    return rc;
}

void SLDLT_Release(SLDMemCtx mem, SLDLineTable* lt)
{
    if (!lt)
        return;
    B_Release(mem, &lt->col);
    B_Release(mem, &lt->row);
}

void SLDLT_SaveToBlock(SLDLoopBlock* cl)
{
    if (!cl || !cl->data)
        return;
    SLDRect left, top;
    SLDCL_GetLoopLT(cl, &left, &top);
    // The top first: the column strip is newer where the two meet. Strip
    // rows count from the top overlap's first row, strip columns from the
    // left margin's first column.
    moveRect(cl, &cl->lt.row, cl->lt.rowX, cl->y - cl->margins.top, top, true);
    // Example for a 100 x 100 image, step 32, margins 2: block (0, 32) has already put rows 62 to
    // 65 over columns 0 to 33 of the row strip, so block (32, 32) gets wrong samples from it in
    // columns 30 to 33. The column strip spans exactly those columns and replaces them.
    moveRect(cl, &cl->lt.col, cl->x - cl->margins.left, cl->y - cl->top, left, true);
}

void SLDLT_LoadFromBlockRB(SLDLoopBlock* cl)
{
    if (!cl || !cl->data)
        return;
    SLDRect right, bottom;
    SLDCL_GetLoopRB(cl, &right, &bottom);
    // In the coordinates that the next block to the right and the blocks
    // below read them with (SLDLT_SaveToBlock).
    moveRect(cl, &cl->lt.col, cl->x + innerWidth(*cl) - cl->margins.left, cl->y - cl->top, right, false);
    moveRect(cl, &cl->lt.row, cl->lt.rowX, cl->y + innerHeight(*cl) - cl->margins.top, bottom, false);
}

int32_t SLDCL_Create(SLDMemCtx mem, SLDLoopBlock* cl, const SLDSize* blockSize, const SLDRect* rect,
                     const SLDRect* margins, const SLDRect* maxMargins, uint32_t format, int32_t imgWidth,
                     int32_t imgHeight)
{
    if (!cl || imgWidth <= 0 || imgHeight <= 0)
        return SLD_ERR_ARG;
    *cl = SLDLoopBlock{};
    cl->step = blockSize ? *blockSize : SLDSize{imgWidth, imgHeight};
    cl->rect = intersect(rect ? *rect : ImgRect(imgWidth, imgHeight), ImgRect(imgWidth, imgHeight));
    if (cl->step.width <= 0 || cl->step.height <= 0 || isEmpty(cl->rect))
        return SLD_ERR_ARG;
    cl->margins = margins ? *margins : SLDRect{0, 0, 0, 0};
    const SLDRect mx = maxMargins ? *maxMargins : cl->margins;
    // The raise keeps strip offsets from going negative: no block's buffer may start left of rowX,
    // whichever of the two left margins it uses.
    cl->maxMargins = SLDRect{std::max(mx.left, cl->margins.left), std::max(mx.top, cl->margins.top),
                             std::max(mx.right, cl->margins.right), std::max(mx.bottom, cl->margins.bottom)};
    const SLDRect& M = cl->maxMargins;
    int32_t rc = CB_Init_Ex(mem, cl, format, &M, cl->step.width, cl->step.height, imgWidth, imgHeight);
    if (rc != SLD_OK)
        return rc;
    const SLDRect& m = cl->margins;
    // cl->height is still the height set by CB_Init_Ex here. place() overwrites it with that of
    // the first position, so the strips must be made before that call.
    rc = SLDLT_Create(mem, &cl->lt, format, m.left + m.right, cl->height,
                      cl->rect.right - cl->rect.left + M.left + M.right, m.top + m.bottom);
    // Nothing is freed on this path; the block buffer stays in cl for SLDCL_Release.
    if (rc != SLD_OK)
        return rc;
    cl->lt.rowX = cl->rect.left - M.left;
    place(cl, cl->rect.left, cl->rect.top);
    return SLD_OK;
}

void SLDCL_Init(SLDLoopBlock* dst, const SLDLoopBlock* src)
{
    // Both records then point to the same buffer and strips, so only one of them may be released,
    // while their positions advance separately.
    if (dst && src)
        *dst = *src;
}

void SLDUpdateLoopExt(const SLDLoopBlock* cl, int32_t x, int32_t y, SLDRect* out)
{
    if (!cl || !out)
        return;
    // Repeats the size and margin rules of place() for a position the block need not be at.
    // SLDCL_GetLoopValid combines both results, so the two must change together.
    const int32_t w = std::min(cl->step.width, cl->rect.right - x);
    const int32_t h = std::min(cl->step.height, cl->rect.bottom - y);
    const int32_t l = x == cl->rect.left ? cl->maxMargins.left : cl->margins.left;
    const int32_t t = y == cl->rect.top ? cl->maxMargins.top : cl->margins.top;
    out->left = std::max(0, std::min(l, x));
    out->top = std::max(0, std::min(t, y));
    // For an image 100 wide and a margin of 2, a block covering columns 64 to 95 gets 2, and one
    // ending at column 99 gets 0.
    out->right = std::max(0, std::min(cl->margins.right, cl->imgWidth - (x + w)));
    out->bottom = std::max(0, std::min(cl->margins.bottom, cl->imgHeight - (y + h)));
}

int32_t SLDCL_LoopNext(SLDLoopBlock* cl)
{
    if (!cl)
        return 0;
    int32_t x = cl->x, y = cl->y;
    if (!SLDLoopNext(&x, &y, cl->step.width, cl->step.height, &cl->rect))
        return 0;
    place(cl, x, y);
    return 1;
}

// Tests against the rectangle's edge, not the image's: samples left of or above the rectangle are
// never stored to, so the image itself still serves for them.
void SLDCL_GetLoopLT(const SLDLoopBlock* cl, SLDRect* left, SLDRect* top)
{
    if (!cl)
        return;
    const SLDRect buf = bufferInImage(*cl);
    if (left) {
        // The column strip holds the left margin and the previous block's
        // right margin beyond it.
        *left = cl->x > cl->rect.left
                    ? intersect(buf, SLDRect{cl->x - cl->margins.left, buf.top, cl->x + cl->margins.right, buf.bottom})
                    : kEmpty;
    }
    if (top)
        *top = cl->y > cl->rect.top ? intersect(buf, SLDRect{buf.left, cl->y - cl->margins.top, buf.right, cl->y})
                                    : kEmpty;
}

// Each overlap starts inside this block's own inner area. With x = 0, width 32 and margins 2 it is
// columns 30 to 33, the same columns SLDCL_GetLoopLT gives for the next block at x = 32.
void SLDCL_GetLoopRB(const SLDLoopBlock* cl, SLDRect* right, SLDRect* bottom)
{
    if (!cl)
        return;
    const SLDRect buf = bufferInImage(*cl);
    const int32_t xe = cl->x + innerWidth(*cl), ye = cl->y + innerHeight(*cl);
    if (right)
        *right = xe < cl->rect.right
                     ? intersect(buf, SLDRect{xe - cl->margins.left, buf.top, xe + cl->margins.right, buf.bottom})
                     : kEmpty;
    if (bottom)
        *bottom = ye < cl->rect.bottom
                      ? intersect(buf, SLDRect{buf.left, ye - cl->margins.top, buf.right, ye + cl->margins.bottom})
                      : kEmpty;
}

void SLDCL_GetLoopValid(const SLDLoopBlock* cl, SLDRect* valid)
{
    if (!cl || !valid)
        return;
    SLDRect ext;
    SLDUpdateLoopExt(cl, cl->x, cl->y, &ext);
    *valid = SLDRect{cl->x - ext.left, cl->y - ext.top, cl->x + innerWidth(*cl) + ext.right,
                     cl->y + innerHeight(*cl) + ext.bottom};
}

int32_t SLDCL_UpdateBlock(SLDLoopBlock* cl, int32_t load, uint8_t* img, int32_t imgPitch, uint32_t imgSample,
                          int32_t step, int32_t index)
{
    if (!cl || !cl->data || !img)
        return SLD_ERR_ARG;
    if (!load)
        return CB_UpdateValid(cl, 0, img, imgPitch, imgSample, step, index);
    SLDRect v;
    SLDCL_GetLoopValid(cl, &v);
    if (!isEmpty(v)) {
        SLDBlock win{};
        // win is a view into the block's buffer and owns nothing. At x = 0 with left = 8, v.left
        // is 0 and the window starts at buffer column 8.
        win.data = cl->data + static_cast<ptrdiff_t>(v.top - (cl->y - cl->top)) * cl->pitch + (v.left - (cl->x - cl->left));
        win.format = cl->format;
        win.width = v.right - v.left;
        win.height = v.bottom - v.top;
        win.pitch = cl->pitch;
        const int32_t rc = B_UpdateBlock(&win, img, imgPitch, imgSample, step, index, v.left, v.top, 1);
        if (rc != SLD_OK)
            return rc;
    }
    // The strips must follow the image read, since they replace samples that earlier blocks have
    // already stored filtered. The mirror fill comes last so that it reflects the restored
    // samples.
    SLDCL_UpdateBlockLoop(cl);
    CB_AutoMirrorFill(cl, 0, 0);
    return SLD_OK;
}

// Run once per position, before filtering. A second run would take the block's own right overlap
// from the column strip as its left one.
void SLDCL_UpdateBlockLoop(SLDLoopBlock* cl)
{
    SLDLT_SaveToBlock(cl);
    SLDLT_LoadFromBlockRB(cl);
}

void SLDCL_Release(SLDMemCtx mem, SLDLoopBlock* cl)
{
    if (!cl)
        return;
    SLDLT_Release(mem, &cl->lt);
    CB_Release(mem, cl);
}

/*
 * Steps a bordered block buffer over an area of an image, reusing the samples that neighbouring
 * blocks share, and stacks such loops into pyramids with one pyramid per channel. FRCL_Create
 * places the first block; the caller then alternates between filling the current block
 * (FRCL_UpdateBlock, FRCL_ReduceLoop or FRCL_ExpandLoop) and moving on with FRCL_LoopNext. A fill
 * produces the part not met before and then swaps the carry strips, so it has to happen once for
 * each block, in raster order. A pyramid moves its levels together, and FRPL_Analysis carries one
 * block position from fine to coarse.
 */
#include "face/image/FRBlockLoop.h"

#include "face/image/FRPyrKernel.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Image coordinate of buffer column 0. It goes negative when the border hangs over the image's
// edge: origin 0 with a left border of 2 gives -2.
int32_t bufferX0(const FRBorderBlock& b) { return b.originX - b.border.left; }
int32_t bufferY0(const FRBorderBlock& b) { return b.originY - b.border.top; }

// The left and top borders exceed A only on the area's first column or row, and then by no more
// than the image holds before the area. The right and bottom ones depend on what the image still
// holds after the block. With A 1 and B 8, an image 100 wide and an area covering it, blocks of 40
// get left and right borders 1 and 8 at x 0 and at x 40, but 1 and 1 at x 80, where nothing is
// left over and A wins.
FRRect bordersFor(int32_t imageWidth, int32_t imageHeight, int32_t x, int32_t y, int32_t xEnd, int32_t yEnd,
                  const FRRect& start, const FRRect& A, const FRRect& B)
{
    return {x == start.left ? std::max(A.left, std::min(B.left, start.left)) : A.left,
            y == start.top ? std::max(A.top, std::min(B.top, start.top)) : A.top,
            std::max(A.right, std::min(B.right, imageWidth - xEnd)),
            std::max(A.bottom, std::min(B.bottom, imageHeight - yEnd))};
}

// Cuts the block at the area's edge, so the last one of a row or column may be smaller than the
// step: with step 40 and a right edge at 100, the block at 80 is 20 wide. The borders are worked
// out anew because edge blocks and inner blocks differ.
void place(FRBlockLoop* l, int32_t x, int32_t y)
{
    const FRLoopContext& c = l->context;
    const int32_t xEnd = std::min(x + c.step[0], c.area.right), yEnd = std::min(y + c.step[1], c.area.bottom);
    const FRRect border = bordersFor(l->block.imageWidth, l->block.imageHeight, x, y, xEnd, yEnd, c.area,
                                     c.minBorder, c.maxBorder);
    FRBE_Init(&l->block, l->block.format, &border, xEnd - x, yEnd - y);
    l->block.originX = x;
    l->block.originY = y;
}

} // namespace

// Bits 4 to 7 of the format scale the byte count, and negative sizes count as zero. The memset
// drops any strips the struct already held, so those must be released beforehand.
long FRLT_Create(void* memContext, FRCarryStrips* s, uint32_t format, int32_t columnWidth, int32_t columnHeight,
                 int32_t rowWidth, int32_t rowHeight)
{
    if (!s)
        return FR_ERR_ARG;
    std::memset(s, 0, sizeof *s);
    const int64_t bps = std::max<int64_t>(1, (format >> 4) & 0xF);
    s->columnPitch = int32_t(FRJMemLength(uint32_t(std::max(columnWidth, 0))));
    s->rowPitch = int32_t(FRJMemLength(uint32_t(std::max(rowWidth, 0))));
    // At least one byte is requested even for an empty strip, so a null result can only mean
    // failure. The product is taken in 64 bits to keep large sizes from overflowing.
    s->columnStrip = static_cast<uint8_t*>(
        FRJMemAlloc(memContext, uint64_t(std::max<int64_t>(1, int64_t(std::max(columnHeight, 0)) * bps * s->columnPitch))));
    s->rowStrip = static_cast<uint8_t*>(
        FRJMemAlloc(memContext, uint64_t(std::max<int64_t>(1, int64_t(std::max(rowHeight, 0)) * bps * s->rowPitch))));
    // One strip may have been granted while the other failed, so both are handed back.
    if (!s->columnStrip || !s->rowStrip) {
        FRLT_Release(memContext, s);
        return FR_ERR_MEMORY;
    }
    return FR_OK;
}

void FRLT_Release(void* memContext, FRCarryStrips* s)
{
    if (!s)
        return;
    FRJMemFree(memContext, s->columnStrip);
    FRJMemFree(memContext, s->rowStrip);
    // Null strips make FRCL_UpdateBlockLoop return at once, so a released loop no longer copies
    // through them.
    s->columnStrip = s->rowStrip = nullptr;
}

// Without blockSize the block takes the image's size, cut to the area. If only the strips fail to
// allocate, the block is kept, so FRCL_Release is still due after that error.
long FRCL_Create(void* memContext, FRBlockLoop* l, const int32_t blockSize[2], const FRRect* area,
                 const FRRect* minBorder, const FRRect* maxBorder, uint32_t format, int32_t imageWidth,
                 int32_t imageHeight)
{
    if (!l || !area)
        return FR_ERR_ARG;
    FRLoopContext& c = l->context;
    c.minBorder = minBorder ? *minBorder : FRRect{0, 0, 0, 0};
    c.maxBorder = maxBorder ? *maxBorder : FRRect{0, 0, 0, 0};
    c.area = *area;
    const int32_t bw = blockSize ? blockSize[0] : imageWidth, bh = blockSize ? blockSize[1] : imageHeight;
    const int32_t x = area->left, y = area->top;
    const int32_t xEnd = std::min(x + bw, area->right), yEnd = std::min(y + bh, area->bottom);
    const FRRect border = bordersFor(imageWidth, imageHeight, x, y, xEnd, yEnd, c.area, c.minBorder, c.maxBorder);
    const int32_t inner[2] = {xEnd - x, yEnd - y};
    long rc = FRCB_Init_Ex(memContext, &l->block, format, &border, inner, imageWidth, imageHeight);
    if (rc != FR_OK)
        return rc;
    l->block.originX = x;
    l->block.originY = y;
    // The step is the first block as cut by the area, not the size asked for: an area 30 wide with
    // blocks of 40 steps by 30 and ends after one column. An empty area gives a step of zero or
    // less, at which FRLoopNext stops.
    c.step[0] = inner[0];
    c.step[1] = inner[1];
    const FRRect& B = c.maxBorder;
    // Sized once for the whole walk, which works because no later block is taller than the first:
    // its top border is at least A, its bottom border is cut least by the image's end, and its
    // inner area is a full step. The row strip spans the whole area plus borders, since a row of
    // blocks fills it piece by piece.
    rc = FRLT_Create(memContext, &c.strips, format, B.left + B.right, l->block.height,
                     B.left + B.right + (area->right - area->left), B.top + B.bottom);
    return rc;
}

void FRCL_Release(void* memContext, FRBlockLoop* l)
{
    if (!l)
        return;
    FRLT_Release(memContext, &l->context.strips);
    FRCB_Release(memContext, &l->block);
}

// Overwrites only the halves that are given, so a view can join one loop's block to another's
// context. The structs alone are copied: the view then points at the same strips as its source,
// and only one of the two may release them.
FRBlockLoop* FRCL_Init(FRBlockLoop* view, const FRBorderBlock* block, const FRLoopContext* context)
{
    if (!view)
        return nullptr;
    if (block)
        view->block = *block;
    if (context)
        view->context = *context;
    return view;
}

// With step 40 by 40 over an area of 100 by 60, (80, 0) runs past the right edge and becomes (0,
// 40), while (80, 40) would become (0, 80), below the area, and gives 0. The position is written
// only on success, so after a 0 it still names the last block.
int32_t FRLoopNext(int32_t position[2], const int32_t step[2], const FRRect* area)
{
    if (!position || !step || !area)
        return 0;
    int32_t x = position[0] + step[0], y = position[1];
    if (x >= area->right) {
        x = area->left;
        y += step[1];
    }
    // A step of zero or less would never reach the end, so it counts as finished.
    if (y >= area->bottom || step[0] <= 0 || step[1] <= 0)
        return 0;
    position[0] = x;
    position[1] = y;
    return 1;
}

int32_t FRCL_LoopNext(FRBlockLoop* l)
{
    if (!l)
        return 0;
    int32_t pos[2] = {l->block.originX, l->block.originY};
    if (!FRLoopNext(pos, l->context.step, &l->context.area))
        return 0;
    place(l, pos[0], pos[1]);
    return 1;
}

FRRect FRUpdateLoopExt(int32_t imageWidth, int32_t imageHeight, const FRRect* block, const int32_t start[2],
                       const FRRect* minBorder, const FRRect* maxBorder)
{
    if (!block || !start)
        return {0, 0, 0, 0};
    const FRRect A = minBorder ? *minBorder : FRRect{0, 0, 0, 0};
    const FRRect B = maxBorder ? *maxBorder : FRRect{0, 0, 0, 0};
    // bordersFor reads only the left and top of its start rectangle, so the other two can stay
    // zero.
    const FRRect s{start[0], start[1], 0, 0};
    return bordersFor(imageWidth, imageHeight, block->left, block->top, block->right, block->bottom, s, A, B);
}

// Samples before this point arrived with earlier blocks. The block to the left has already read
// B.right columns past its own end, so with B 8 the block at x 40 loads from 48 on. On the area's
// first column or row nothing was carried, and loading starts at the buffer's edge or the image's,
// whichever lies further in.
FRLoopPoint FRCL_GetLoopLT(const FRBlockLoop* l)
{
    const FRBorderBlock& b = l->block;
    const FRLoopContext& c = l->context;
    return {b.originX > c.area.left ? b.originX + c.maxBorder.right : std::max(0, bufferX0(b)),
            b.originY > c.area.top ? b.originY + c.maxBorder.bottom : std::max(0, bufferY0(b))};
}

// Counterpart of FRCL_GetLoopLT. The next block's buffer begins A.left before this block's inner
// end, so saving starts there: block 0 to 40 with A 1 and B 8 saves columns 39 to 47, just what
// the block at 40 lacks before its fresh start at 48. In the last column the result is the end of
// the usable samples, which leaves nothing to save.
FRLoopPoint FRCL_GetLoopRB(const FRBlockLoop* l)
{
    const FRBorderBlock& b = l->block;
    const FRLoopContext& c = l->context;
    const int32_t X0 = bufferX0(b), Y0 = bufferY0(b);
    const int32_t xEnd = X0 + b.width - b.border.right, yEnd = Y0 + b.height - b.border.bottom;
    return {xEnd < c.area.right ? xEnd - c.minBorder.left : std::min(X0 + b.width, b.imageWidth),
            yEnd < c.area.bottom ? yEnd - c.minBorder.top : std::min(Y0 + b.height, b.imageHeight)};
}

void FRCL_GetLoopValid(FRBorderBlock* view, const FRBlockLoop* l)
{
    if (!view || !l)
        return;
    *view = l->block;
    // The view borrows the loop's samples and must not count as their owner.
    view->allocated = 0;
    const FRLoopPoint p = FRCL_GetLoopLT(l);
    FRCB_OffSetValidRect(view, p.x, p.y);
    // Only what lies past the image stays border: a buffer starting at 79 and 22 wide reaches 101
    // in an image of 100, so one column is left out. The part of the loop's right border that is
    // inside the image gets loaded as well.
    view->border.right = std::max(0, bufferX0(l->block) + l->block.width - l->block.imageWidth);
    view->border.bottom = std::max(0, bufferY0(l->block) + l->block.height - l->block.imageHeight);
}

// Restoring must come before saving, as both use the same strips and saving overwrites what the
// blocks to the left and above put there. Call it after the fresh part is in the buffer and before
// the samples are altered in place, so that the neighbours receive them as loaded.
void FRCL_UpdateBlockLoop(FRBlockLoop* l)
{
    if (!l || !l->block.data || !l->context.strips.rowStrip || !l->context.strips.columnStrip)
        return;
    FRBorderBlock& b = l->block;
    const FRLoopContext& c = l->context;
    const FRCarryStrips& s = c.strips;
    const int32_t X0 = bufferX0(b), Y0 = bufferY0(b);
    const FRLoopPoint fresh = FRCL_GetLoopLT(l);
    const int32_t xoff = X0 - c.area.left;
    // Strip column 0 is the area's left edge. A buffer starting 1 before it skips one buffer
    // column (bcol 1, scol 0); a buffer starting 39 after it uses the strip from column 39 (bcol
    // 0, scol 39).
    const int32_t bcol = std::max(0, -xoff), scol = std::max(0, xoff);
    auto blockRow = [&](int32_t r) { return b.data + static_cast<ptrdiff_t>(r) * b.pitch; };
    // Only as far as both the block's row and the strip reach.
    const int32_t rowRun = std::max(0, std::min(b.width - bcol, s.rowPitch - scol));
    const int32_t stripRows = c.maxBorder.top + c.maxBorder.bottom;
    // Zero on the area's first row, where fresh samples start at the top. For a block at y 40 with
    // A 1 and B 8 it is 48 - 39 = 9 rows.
    const int32_t r = std::min(fresh.y - std::max(0, Y0), stripRows);
    for (int32_t i = 0; i < r && i < b.height; ++i)
        std::memcpy(blockRow(i) + bcol, s.rowStrip + static_cast<ptrdiff_t>(i) * s.rowPitch + scol, size_t(rowRun));
    // Columns go in after the rows and over the full height, so in the top left corner the left
    // block's samples win. They are complete there, because that block had restored its own rows
    // before it saved its columns.
    const int32_t cols = std::min(fresh.x - std::max(0, X0), s.columnPitch);
    if (cols > 0)
        for (int32_t i = 0; i < b.height; ++i)
            std::memcpy(blockRow(i), s.columnStrip + static_cast<ptrdiff_t>(i) * s.columnPitch, size_t(cols));

    const FRLoopPoint saved = FRCL_GetLoopRB(l);
    const int32_t colEnd = std::min(X0 + b.width, b.imageWidth);
    // Comes to zero in the last column of blocks, where saved.x equals colEnd.
    const int32_t cs = std::min(std::max(0, colEnd - saved.x), s.columnPitch);
    const int32_t rowEnd = std::min(Y0 + b.height, b.imageHeight);
    const int32_t rs = std::min(std::max(0, rowEnd - saved.y), stripRows);
    // The last cs columns are left to the next block, whose own save begins at that strip column.
    // For a first block with bcol 1, width 49 and cs 9 this writes 39 samples, strip columns 0 to
    // 38, and the next block goes on at 39.
    const int32_t saveRun = std::max(0, std::min(rowRun, b.width - cs - bcol));
    for (int32_t i = 0; i < rs; ++i)
        std::memcpy(s.rowStrip + static_cast<ptrdiff_t>(i) * s.rowPitch + scol, blockRow(saved.y - Y0 + i) + bcol,
                    size_t(saveRun));
    // Border rows are included, since the next block of the row has the same top and bottom
    // borders.
    if (cs > 0)
        for (int32_t i = 0; i < b.height; ++i)
            std::memcpy(s.columnStrip + static_cast<ptrdiff_t>(i) * s.columnPitch, blockRow(i) + (saved.x - X0),
                        size_t(cs));
}

// With toBlock zero the block is written back. Otherwise only the fresh part is read from the
// image and the overlap comes from the strips, because earlier blocks may already have been
// written over those samples in the image.
long FRCL_UpdateBlock(FRBlockLoop* l, int64_t toBlock, uint8_t* image, int32_t pitch, uint32_t format,
                      int32_t channels, int32_t channel)
{
    if (!l || !image)
        return FR_ERR_ARG;
    if (!toBlock)
        return FRCB_UpdateValid(&l->block, 0, image, pitch, format, channels, channel);
    FRBorderBlock view;
    FRCL_GetLoopValid(&view, l);
    long rc = FRCB_UpdateValid(&view, 1, image, pitch, format, channels, channel);
    FRCL_UpdateBlockLoop(l);
    // The strips start at the area's left edge: for a first block of a row
    // the columns left of the area, in the rows the row strip restored, are
    // read from the image, which the loop never writes there.
    const FRBorderBlock& b = l->block;
    const FRLoopPoint fresh = FRCL_GetLoopLT(l);
    const int32_t x0 = std::max(0, bufferX0(b)), y0 = std::max(0, bufferY0(b));
    // w is positive only where the buffer starts left of the area, h only below the first row of
    // blocks. An area starting at 10 with a buffer starting at 2 gives w 8.
    const int32_t w = std::min(l->context.area.left, b.imageWidth) - x0, h = fresh.y - y0;
    if (rc == FR_OK && w > 0 && h > 0) {
        FRBorderBlock left = b;
        left.allocated = 0;
        FRCB_OffSetValidRect(&left, x0, y0);
        // Chosen so that the width less both borders leaves w, and the height less both leaves h.
        left.border.right = left.width - left.border.left - w;
        left.border.bottom = left.height - left.border.top - h;
        rc = FRCB_UpdateValid(&left, 1, image, pitch, format, channels, channel);
    }
    // Runs last, once the loaded and the restored samples are all in the buffer.
    FRCB_AutoMirrorFill(&l->block, 0, 0);
    return rc;
}

namespace {

// The rectangle in image coordinates: the whole buffer, the buffer cut to the image, or the inner
// area alone. inImage only counts when valid is set.
FRRect extentOf(const FRBorderBlock* b, bool valid, bool inImage)
{
    const int32_t X0 = bufferX0(*b), Y0 = bufferY0(*b);
    if (!valid)
        return {X0, Y0, X0 + b->width, Y0 + b->height};
    if (inImage)
        return {std::max(0, X0), std::max(0, Y0), std::min(b->imageWidth, X0 + b->width),
                std::min(b->imageHeight, Y0 + b->height)};
    return {b->originX, b->originY, b->originX + b->width - b->border.left - b->border.right,
            b->originY + b->height - b->border.top - b->border.bottom};
}

// Floor halving, for level coordinates left of the image.
int32_t halfDown(int32_t v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

} // namespace

// Halving a fine range of 39 to 88 gives coarse 20 to 44, which is then cut to the coarse block.
// Sharing no samples is a success that leaves the coarse block as it was.
long FRCB_Reduce(void* memContext, const FRBorderBlock* fine, FRBorderBlock* coarse, int64_t valid)
{
    if (!fine || !coarse || !fine->data || !coarse->data)
        return FR_ERR_ARG;
    const FRRect f = extentOf(fine, valid != 0, true), c = extentOf(coarse, valid != 0, false);
    // The fine rectangle halved; its start rounded up so that the first
    // coarse sample's centre lies inside it.
    const FRRect common{std::max(c.left, halfDown(f.left + 1)), std::max(c.top, halfDown(f.top + 1)),
                        std::min(c.right, (f.right + 1) >> 1), std::min(c.bottom, (f.bottom + 1) >> 1)};
    if (common.left >= common.right || common.top >= common.bottom)
        return FR_OK;
    // fp is moved to the corner of f and cp to the corner of common, so the rectangles passed
    // along state the coordinates of exactly these two addresses.
    const uint8_t* fp = fine->data + static_cast<ptrdiff_t>(f.top - bufferY0(*fine)) * fine->pitch +
                        (f.left - bufferX0(*fine));
    uint8_t* cp = coarse->data + static_cast<ptrdiff_t>(common.top - bufferY0(*coarse)) * coarse->pitch +
                  (common.left - bufferX0(*coarse));
    const int32_t origin[2] = {common.left, common.top};
    return FRReduceRect(memContext, fp, &f, fine->pitch, &common, cp, origin, coarse->pitch, fine->format);
}

// Doubles the coarse rectangle to find what it can cover: coarse 20 to 44 reaches fine 40 to 88,
// and only the part of that inside the fine block is passed on.
long FRCB_Expand(const FRBorderBlock* coarse, FRBorderBlock* fine, int64_t valid)
{
    if (!fine || !coarse || !fine->data || !coarse->data)
        return FR_ERR_ARG;
    const FRRect f = extentOf(fine, valid != 0, true), c = extentOf(coarse, valid != 0, false);
    const FRRect common{std::max(f.left, 2 * c.left), std::max(f.top, 2 * c.top), std::min(f.right, 2 * c.right),
                        std::min(f.bottom, 2 * c.bottom)};
    if (common.left >= common.right || common.top >= common.bottom)
        return FR_OK;
    // The target pointer is the buffer's start here, not the corner of common as in FRCB_Reduce,
    // so origin must be the buffer's corner.
    const int32_t origin[2] = {bufferX0(*fine), bufferY0(*fine)};
    const uint8_t* cp = coarse->data + static_cast<ptrdiff_t>(c.top - bufferY0(*coarse)) * coarse->pitch +
                        (c.left - bufferX0(*coarse));
    return FRExpandRect(fine->data, origin, fine->pitch, &common, cp, &c, coarse->pitch, fine->format & 0xFFFu);
}

// Reduces into the fresh part alone, through a view onto the coarse loop's buffer, and completes
// the overlap from the strips. After an error the strips are not swapped and still hold the
// earlier blocks' samples.
long FRCL_ReduceLoop(void* memContext, FRBlockLoop* coarse, const FRBorderBlock* fine)
{
    if (!coarse || !fine)
        return FR_ERR_ARG;
    FRBorderBlock view;
    FRCL_GetLoopValid(&view, coarse);
    const long rc = FRCB_Reduce(memContext, fine, &view, 1);
    if (rc == FR_OK)
        FRCL_UpdateBlockLoop(coarse);
    return rc;
}

// Same order as FRCL_ReduceLoop, with the fine loop as the target.
long FRCL_ExpandLoop(FRBlockLoop* fine, const FRBorderBlock* coarse)
{
    if (!fine || !coarse)
        return FR_ERR_ARG;
    FRBorderBlock view;
    FRCL_GetLoopValid(&view, fine);
    const long rc = FRCB_Expand(coarse, &view, 1);
    if (rc == FR_OK)
        FRCL_UpdateBlockLoop(fine);
    return rc;
}

namespace {

// Address of the first inner sample. The pyramid code also compares these addresses to tell
// whether a band lies in its level's buffer.
const uint8_t* innerOf(const FRBorderBlock& b) { return b.data + static_cast<ptrdiff_t>(b.border.top) * b.pitch + b.border.left; }

FRRect maxRect(const FRRect& a, const FRRect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

} // namespace

// Builds from fine to coarse. An error part way leaves the loops made so far in p, to be handed to
// FRPL_Release with the same share. With no levels p is not touched at all, so it must already be
// in a state the other calls accept.
long FRPL_Create(void* memContext, FRPyramidLoop* p, uint32_t format, int32_t W, int32_t H,
                 const int32_t blockSize[2], const FRRect* area, const FRRect* seedBorder, const FRRect* minBorder,
                 int32_t levels, const void* share)
{
    if (!p)
        return FR_ERR_ARG;
    if (levels <= 0)
        return FR_OK;
    // One allocation holds both lists: 4 levels need 4 low loops followed by 3 bands, as the
    // coarsest level has none.
    const size_t n = 2 * static_cast<size_t>(levels) - 1;
    p->low = static_cast<FRBlockLoop*>(FRJMemAlloc(memContext, sizeof(FRBlockLoop) * n));
    if (!p->low)
        return FR_ERR_MEMORY;
    // FRPL_Release walks every entry, so levels that were not reached must hold null pointers.
    std::memset(p->low, 0, sizeof(FRBlockLoop) * n);
    p->detail = p->low + levels;
    p->levels = levels;
    const FRRect A = minBorder ? *minBorder : FRRect{0, 0, 0, 0};
    FRRect E = seedBorder ? *seedBorder : FRRect{0, 0, 0, 0};
    FRRect r = area ? *area : FRRect{0, 0, W, H};
    int32_t bs[2] = {blockSize ? blockSize[0] : W, blockSize ? blockSize[1] : H};
    for (int32_t k = 0; k < levels; ++k) {
        // The seed shrinks from level to level but the border never falls below A: a seed of 16
        // with A 2 gives 16, 8, 4, 2 and then 2 again.
        const FRRect B = maxRect(E, A);
        long rc = FRCL_Create(memContext, &p->low[k], bs, &r, &A, &B, format, W, H);
        if (rc != FR_OK)
            return rc;
        if (k + 1 < levels) {
            FRBlockLoop& d = p->detail[k];
            if (share) {
                const FRBorderBlock& l = p->low[k].block;
                // Pitch and data are set before FRCL_Create so that the band uses the level's
                // memory. The level's border is at least A on every side, so stepping back by A
                // from its inner start stays inside its buffer.
                d.block.pitch = l.pitch;
                d.block.data = const_cast<uint8_t*>(innerOf(l)) -
                               (static_cast<ptrdiff_t>(A.top) * l.pitch + A.left);
                d.block.allocated = 0;
            }
            rc = FRCL_Create(memContext, &d, bs, &r, &A, &A, format | 0x100u, W, H);
            if (rc != FR_OK)
                return rc;
            if (share)
                // The band starts where its level starts.
                d.block.data = const_cast<uint8_t*>(innerOf(p->low[k].block)) -
                               (static_cast<ptrdiff_t>(d.block.border.top) * d.block.pitch + d.block.border.left);
        }
        E = {E.left / 2, E.top / 2, E.right / 2, E.bottom / 2};
        // The start rounds down and the end up, so no edge sample is lost: 5 to 37 becomes 2 to
        // 19. Sizes round up as well, 101 to 51 to 26.
        r = {r.left / 2, r.top / 2, (r.right + 1) / 2, (r.bottom + 1) / 2};
        bs[0] = (bs[0] + 1) / 2;
        bs[1] = (bs[1] + 1) / 2;
        W = (W + 1) / 2;
        H = (H + 1) / 2;
    }
    return FR_OK;
}

// share must match what FRPL_Create was given: with it a band owns only its strips, and its
// samples belong to the level's block.
void FRPL_Release(void* memContext, FRPyramidLoop* p, const void* share)
{
    if (!p)
        return;
    if (p->low) {
        for (int32_t k = 0; k < p->levels; ++k)
            FRCL_Release(memContext, &p->low[k]);
        for (int32_t k = 0; k + 1 < p->levels; ++k) {
            if (share)
                FRLT_Release(memContext, &p->detail[k].context.strips);
            else
                FRCL_Release(memContext, &p->detail[k]);
        }
    }
    // This frees the bands as well, since detail points into the same allocation.
    FRJMemFree(memContext, p->low);
    p->low = p->detail = nullptr;
    p->levels = 0;
}

// The coarsest level moves first and decides: once it is at its end, no finer level is moved. The
// finer levels' own results are ignored, which relies on area and block size having been halved
// together.
int32_t FRPL_LoopNext(FRPyramidLoop* p)
{
    if (!p || p->levels <= 0 || !p->low)
        return 0;
    std::vector<char> together(static_cast<size_t>(p->levels), 0);
    // Recorded before any move, because moving a level can change its border and with it the
    // address compared here.
    for (int32_t k = 0; k + 1 < p->levels; ++k)
        together[k] = innerOf(p->detail[k].block) == innerOf(p->low[k].block);
    const int32_t result = FRCL_LoopNext(&p->low[p->levels - 1]);
    if (!result)
        return 0;
    for (int32_t k = 0; k + 1 < p->levels; ++k) {
        FRCL_LoopNext(&p->low[k]);
        FRCL_LoopNext(&p->detail[k]);
        if (together[k]) {
            FRBorderBlock& d = p->detail[k].block;
            // Ties the band to its level's new inner start. With an area starting at 16, A 2 and B
            // 8, the level's left border drops from 8 to 2 after the first block, so that start
            // shifts by 6 samples while the band's border stays 2.
            d.data = const_cast<uint8_t*>(innerOf(p->low[k].block)) -
                     (static_cast<ptrdiff_t>(d.border.top) * d.pitch + d.border.left);
        }
    }
    return result;
}

// Expects low[0] to be filled for the current position. copies, when given, needs an entry for
// each level, and entries without data are skipped.
long FRPL_Analysis(void* memContext, FRPyramidLoop* p, FRBorderBlock* copies)
{
    if (!p || (p->levels > 0 && !p->low))
        return FR_ERR_ARG;
    if (p->levels <= 0)
        return FR_OK;
    if (copies && copies[0].data)
        FRPB_CopyLevel(&copies[0], &p->low[0].block);
    for (int32_t k = 0; k + 1 < p->levels; ++k) {
        // The order matters when a band shares its level's buffer: writing the band replaces level
        // k, so level k + 1 is reduced from it first, and the copy of level k was taken earlier
        // still.
        long rc = FRPB_ReduceLevel(memContext, &p->low[k + 1].block, &p->low[k + 1].context, &p->low[k].block);
        if (rc != FR_OK)
            return rc;
        if (copies && copies[k + 1].data)
            FRPB_CopyLevel(&copies[k + 1], &p->low[k + 1].block);
        rc = FRPB_DetailLevel(memContext, &p->detail[k].block, &p->detail[k].context, &p->low[k].block,
                              &p->low[k + 1].block);
        if (rc != FR_OK)
            return rc;
    }
    return FR_OK;
}

// After an error the pyramids made so far stay in ip for FRIPL_Release; the ones not reached are
// zeroed and have no levels to walk.
long FRIPL_Create(void* memContext, FRImgPyramidLoop* ip, uint32_t fmt, int32_t W, int32_t H,
                  const int32_t blockSize[2], const FRRect* area, const FRRect* seedBorder, const FRRect* minBorder,
                  int32_t lumaLevels, int32_t chromaLevels, const void* share)
{
    if (!ip)
        return FR_ERR_ARG;
    const int32_t count = int32_t(fmt & 0xFu);
    if (count < 1 || count > 3)
        return FR_ERR_FORMAT;
    ip->pyramids = static_cast<FRPyramidLoop*>(FRJMemAlloc(memContext, sizeof(FRPyramidLoop) * count));
    if (!ip->pyramids)
        return FR_ERR_MEMORY;
    std::memset(ip->pyramids, 0, sizeof(FRPyramidLoop) * count);
    ip->channelCount = count;
    // Drops the channel count and the bits from 16 up, as each pyramid is built for a single
    // channel.
    const uint32_t blockFormat = fmt & 0xFFF0u;
    long rc = FRPL_Create(memContext, &ip->pyramids[0], blockFormat, W, H, blockSize, area, seedBorder, minBorder,
                          lumaLevels, share);
    if (rc != FR_OK || count == 1)
        return rc;
    // Chroma after the code's layout: halved across for 4:2:2, both ways
    // for 4:2:0, full size otherwise; the area and seed halved alike.
    const uint32_t group = fmt & 0xE0000000u;
    const bool hx = group == 0x20000000u || group == 0x40000000u || (group != 0 && group != 0x20000000u);
    const bool hy = group == 0x40000000u;
    const FRRect E = seedBorder ? *seedBorder : FRRect{0, 0, 0, 0};
    const FRRect a = area ? *area : FRRect{0, 0, W, H};
    const bool sizedBlock = group == 0x20000000u || group == 0x40000000u;
    const FRRect cE{hx && sizedBlock ? E.left / 2 : E.left, hy ? E.top / 2 : E.top,
                    hx && sizedBlock ? E.right / 2 : E.right, hy ? E.bottom / 2 : E.bottom};
    const FRRect ca{hx ? a.left / 2 : a.left, hy ? a.top / 2 : a.top, hx ? a.right / 2 : a.right,
                    hy ? a.bottom / 2 : a.bottom};
    // In the two layouts that halve the block, halving it along with the area keeps chroma in step
    // with luma: 640 in blocks of 64 and 320 in blocks of 32 are both ten blocks across.
    const int32_t bw = blockSize ? blockSize[0] : W, bh = blockSize ? blockSize[1] : H;
    const int32_t cb[2] = {sizedBlock ? bw / 2 : bw, hy ? bh / 2 : bh};
    for (int32_t c = 1; c < count; ++c) {
        rc = FRPL_Create(memContext, &ip->pyramids[c], blockFormat, hx ? W / 2 : W, hy ? H / 2 : H, cb, &ca, &cE,
                         minBorder, chromaLevels, share);
        if (rc != FR_OK)
            return rc;
    }
    return FR_OK;
}

void FRIPL_Release(void* memContext, FRImgPyramidLoop* ip, const void* share)
{
    if (!ip)
        return;
    if (ip->pyramids)
        for (int32_t c = 0; c < ip->channelCount; ++c)
            FRPL_Release(memContext, &ip->pyramids[c], share);
    FRJMemFree(memContext, ip->pyramids);
    ip->pyramids = nullptr;
    ip->channelCount = 0;
}

// The first pyramid's result speaks for all of them. The others simply follow, so they need the
// same number of blocks.
int32_t FRIPL_LoopNext(FRImgPyramidLoop* ip)
{
    if (!ip || !ip->pyramids)
        return 0;
    const int32_t result = FRPL_LoopNext(&ip->pyramids[0]);
    for (int32_t c = 1; c < ip->channelCount; ++c)
        FRPL_LoopNext(&ip->pyramids[c]);
    return result;
}

// Moves samples for level 0 only; the coarser levels are derived from it by FRPL_Analysis.
long FRIPL_UpdateBlock(FRImgPyramidLoop* ip, const FRImg* image, int64_t toBlock)
{
    if (!ip || !ip->pyramids || !image || ip->channelCount < 1 || !ip->pyramids[0].low)
        return FR_ERR_ARG;
    FRBorderBlock* level0[3] = {};
    FRLoopContext* loops[3] = {};
    const int32_t n = std::min(ip->channelCount, 3);
    for (int32_t c = 0; c < n; ++c) {
        // A pyramid built with no levels has no low block, so the call is refused before anything
        // is copied.
        if (!ip->pyramids[c].low)
            return FR_ERR_ARG;
        level0[c] = &ip->pyramids[c].low[0].block;
        loops[c] = &ip->pyramids[c].low[0].context;
    }
    // A one-channel pyramid over a three-channel image takes the luma path; the other path needs a
    // pyramid for each channel of the image.
    if (ip->channelCount != int32_t(FRFmtCount(image->format)))
        return FRIPB_UpdateLumin(level0[0], loops[0], image, toBlock);
    return FRIPB_UpdateChannels(level0, loops, image, toBlock);
}

#include "face/image/FRBlockLoop.h"

#include <algorithm>
#include <cstring>

namespace {

int32_t bufferX0(const FRBorderBlock& b) { return b.originX - b.border.left; }
int32_t bufferY0(const FRBorderBlock& b) { return b.originY - b.border.top; }

FRRect bordersFor(int32_t imageWidth, int32_t imageHeight, int32_t x, int32_t y, int32_t xEnd, int32_t yEnd,
                  const FRRect& start, const FRRect& A, const FRRect& B)
{
    return {x == start.left ? std::max(A.left, std::min(B.left, start.left)) : A.left,
            y == start.top ? std::max(A.top, std::min(B.top, start.top)) : A.top,
            std::max(A.right, std::min(B.right, imageWidth - xEnd)),
            std::max(A.bottom, std::min(B.bottom, imageHeight - yEnd))};
}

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

long FRLT_Create(void* memContext, FRCarryStrips* s, uint32_t format, int32_t columnWidth, int32_t columnHeight,
                 int32_t rowWidth, int32_t rowHeight)
{
    if (!s)
        return FR_ERR_ARG;
    std::memset(s, 0, sizeof *s);
    const int64_t bps = std::max<int64_t>(1, (format >> 4) & 0xF);
    s->columnPitch = int32_t(FRJMemLength(uint32_t(std::max(columnWidth, 0))));
    s->rowPitch = int32_t(FRJMemLength(uint32_t(std::max(rowWidth, 0))));
    s->columnStrip = static_cast<uint8_t*>(
        FRJMemAlloc(memContext, uint64_t(std::max<int64_t>(1, int64_t(std::max(columnHeight, 0)) * bps * s->columnPitch))));
    s->rowStrip = static_cast<uint8_t*>(
        FRJMemAlloc(memContext, uint64_t(std::max<int64_t>(1, int64_t(std::max(rowHeight, 0)) * bps * s->rowPitch))));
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
    s->columnStrip = s->rowStrip = nullptr;
}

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
    c.step[0] = inner[0];
    c.step[1] = inner[1];
    const FRRect& B = c.maxBorder;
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

int32_t FRLoopNext(int32_t position[2], const int32_t step[2], const FRRect* area)
{
    if (!position || !step || !area)
        return 0;
    int32_t x = position[0] + step[0], y = position[1];
    if (x >= area->right) {
        x = area->left;
        y += step[1];
    }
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
    const FRRect s{start[0], start[1], 0, 0};
    return bordersFor(imageWidth, imageHeight, block->left, block->top, block->right, block->bottom, s, A, B);
}

FRLoopPoint FRCL_GetLoopLT(const FRBlockLoop* l)
{
    const FRBorderBlock& b = l->block;
    const FRLoopContext& c = l->context;
    return {b.originX > c.area.left ? b.originX + c.maxBorder.right : std::max(0, bufferX0(b)),
            b.originY > c.area.top ? b.originY + c.maxBorder.bottom : std::max(0, bufferY0(b))};
}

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
    view->allocated = 0;
    const FRLoopPoint p = FRCL_GetLoopLT(l);
    FRCB_OffSetValidRect(view, p.x, p.y);
    view->border.right = std::max(0, bufferX0(l->block) + l->block.width - l->block.imageWidth);
    view->border.bottom = std::max(0, bufferY0(l->block) + l->block.height - l->block.imageHeight);
}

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
    const int32_t bcol = std::max(0, -xoff), scol = std::max(0, xoff);
    auto blockRow = [&](int32_t r) { return b.data + static_cast<ptrdiff_t>(r) * b.pitch; };
    // Only as far as both the block's row and the strip reach.
    const int32_t rowRun = std::max(0, std::min(b.width - bcol, s.rowPitch - scol));
    const int32_t stripRows = c.maxBorder.top + c.maxBorder.bottom;
    const int32_t r = std::min(fresh.y - std::max(0, Y0), stripRows);
    for (int32_t i = 0; i < r && i < b.height; ++i)
        std::memcpy(blockRow(i) + bcol, s.rowStrip + static_cast<ptrdiff_t>(i) * s.rowPitch + scol, size_t(rowRun));
    const int32_t cols = std::min(fresh.x - std::max(0, X0), s.columnPitch);
    if (cols > 0)
        for (int32_t i = 0; i < b.height; ++i)
            std::memcpy(blockRow(i), s.columnStrip + static_cast<ptrdiff_t>(i) * s.columnPitch, size_t(cols));

    const FRLoopPoint saved = FRCL_GetLoopRB(l);
    const int32_t colEnd = std::min(X0 + b.width, b.imageWidth);
    const int32_t cs = std::min(std::max(0, colEnd - saved.x), s.columnPitch);
    const int32_t rowEnd = std::min(Y0 + b.height, b.imageHeight);
    const int32_t rs = std::min(std::max(0, rowEnd - saved.y), stripRows);
    const int32_t saveRun = std::max(0, std::min(rowRun, b.width - cs - bcol));
    for (int32_t i = 0; i < rs; ++i)
        std::memcpy(s.rowStrip + static_cast<ptrdiff_t>(i) * s.rowPitch + scol, blockRow(saved.y - Y0 + i) + bcol,
                    size_t(saveRun));
    if (cs > 0)
        for (int32_t i = 0; i < b.height; ++i)
            std::memcpy(s.columnStrip + static_cast<ptrdiff_t>(i) * s.columnPitch, blockRow(i) + (saved.x - X0),
                        size_t(cs));
}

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
    const int32_t w = std::min(l->context.area.left, b.imageWidth) - x0, h = fresh.y - y0;
    if (rc == FR_OK && w > 0 && h > 0) {
        FRBorderBlock left = b;
        left.allocated = 0;
        FRCB_OffSetValidRect(&left, x0, y0);
        left.border.right = left.width - left.border.left - w;
        left.border.bottom = left.height - left.border.top - h;
        rc = FRCB_UpdateValid(&left, 1, image, pitch, format, channels, channel);
    }
    FRCB_AutoMirrorFill(&l->block, 0, 0);
    return rc;
}

/*
 * Builds and runs block pyramids: chains of bordered low-pass blocks, each half the size of the
 * one before, with a signed detail band between neighbouring levels. Data enters level 0 from an
 * image, analysis reduces it level by level and leaves the differences in the bands, and synthesis
 * adds them back from the coarsest level down. The image pyramids at the end hold one such chain
 * per colour channel. Records must be created and initialised, then positioned, before samples are
 * loaded. Block origins are image coordinates of their own level, and a band may share its level's
 * buffer, in which case analysis overwrites that level.
 */
#include "face/image/FRPyramid.h"

#include "face/image/FRBlockLoop.h"

#include "face/image/FRChannel.h"
#include "face/image/FRImgArith.h"
#include "face/image/FRPyrKernel.h"

#include <algorithm>
#include <cstring>

namespace {

// Image column of the buffer's first sample. It is negative where the left margin hangs over the
// image edge: origin 0 with a margin of 8 gives -8.
int32_t bufferX0(const FRBorderBlock* b) { return b->originX - b->border.left; }
int32_t bufferY0(const FRBorderBlock* b) { return b->originY - b->border.top; }

// Address of the first sample inside the margins. Two records with equal inner origins are taken
// to lie on the same storage, which is how the detail and synthesis steps choose their in-place
// path.
const uint8_t* innerOrigin(const FRBorderBlock* b)
{
    return b->data + static_cast<ptrdiff_t>(b->border.top) * b->pitch + b->border.left;
}

FRRect maxRect(const FRRect& a, const FRRect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The in-image part of a bordered block, in image coordinates, clipped also
// to the image actually handed over.
struct Region
{
    int32_t x, y, w, h;
};

// Margins that lie inside the image count as part of the region. With X0 = -8, a block width of 80
// and an image width of 100, x is 0 and w is min(100, 72) - 0 = 72. A block wholly outside gives a
// width or height of zero or less, so callers test both before use.
Region inImage(const FRBorderBlock* b, int32_t imageWidth, int32_t imageHeight)
{
    const int32_t X0 = bufferX0(b), Y0 = bufferY0(b);
    const int32_t x = std::max(0, X0), y = std::max(0, Y0);
    const int32_t w = std::min(std::min(b->imageWidth, imageWidth), X0 + b->width) - x;
    const int32_t h = std::min(std::min(b->imageHeight, imageHeight), Y0 + b->height) - y;
    return {x, y, w, h};
}

// The part of the block without margins, cut at the right and bottom image edges. It is used when
// samples go back to the image, so that margin samples, which repeat neighbouring pixels, are not
// written there.
Region innerArea(const FRBorderBlock* b, int32_t imageWidth, int32_t imageHeight)
{
    const int32_t iw = b->width - b->border.left - b->border.right;
    const int32_t ih = b->height - b->border.top - b->border.bottom;
    return {b->originX, b->originY, std::min(iw, std::min(b->imageWidth, imageWidth) - b->originX),
            std::min(ih, std::min(b->imageHeight, imageHeight) - b->originY)};
}

// Takes level coordinates and does no clipping, so (x, y) has to lie within the block's buffer;
// the regions computed above are meant as its input.
uint8_t* blockAt(const FRBorderBlock* b, int32_t x, int32_t y)
{
    return b->data + static_cast<ptrdiff_t>(y - bufferY0(b)) * b->pitch + (x - bufferX0(b));
}

} // namespace

// Makes the records but no sample buffers. A pyramid that already has records is left as it is,
// whatever count is asked for; FRPB_Init_Ex is the one that compares the counts.
long FRPB_CreateFrame(void* memContext, FRPyramid* p, int32_t levels)
{
    if (!p)
        return FR_ERR_ARG;
    if (p->low)
        return FR_OK;
    if (levels > 0) {
        // One allocation holds the low-pass records followed by the bands, and the last level has
        // no band: 3 levels need 3 + 2 = 5 records, with detail starting at low + 3. Freeing low
        // therefore frees the bands' records too. The zero fill matters, because a null data
        // pointer and allocated = 0 mean that a record has no buffer yet.
        const size_t n = 2 * static_cast<size_t>(levels) - 1;
        p->low = static_cast<FRBorderBlock*>(FRJMemAlloc(memContext, sizeof(FRBorderBlock) * n));
        if (!p->low)
            return FR_ERR_MEMORY;
        std::memset(p->low, 0, sizeof(FRBorderBlock) * n);
        p->detail = p->low + levels;
    }
    p->levels = levels;
    return FR_OK;
}

// Frees the records alone. Sample buffers owned by the blocks are not touched, so a pyramid that
// went through FRPB_Init_Ex is to be ended with FRPB_Release instead.
void FRPB_ReleaseFrame(void* memContext, FRPyramid* p)
{
    if (!p)
        return;
    FRJMemFree(memContext, p->low);
    p->low = p->detail = nullptr;
    p->levels = 0;
}

// Lays out each level from the one above it. Without a block size the level 0 block covers the
// whole image. A failure part way returns at once and leaves the levels done so far in place, for
// FRPB_Release to free. With levels of zero or less nothing is changed and FR_OK is returned.
long FRPB_Init_Ex(void* memContext, FRPyramid* p, uint32_t format, int32_t W, int32_t H, const int32_t blockSize[2],
                  const FRRect* seedBorder, const FRRect* minBorder, int32_t levels, int64_t share)
{
    if (!p)
        return FR_ERR_ARG;
    if (levels <= 0)
        return FR_OK;
    if (!p->low) {
        const long rc = FRPB_CreateFrame(memContext, p, levels);
        if (rc != FR_OK)
            return rc;
    } else if (levels > p->levels) {
        return FR_ERR_ARG;   // the records were made for fewer levels
    }
    const FRRect A = minBorder ? *minBorder : FRRect{0, 0, 0, 0};
    FRRect E = seedBorder ? *seedBorder : FRRect{0, 0, 0, 0};
    int32_t bw = blockSize ? blockSize[0] : W, bh = blockSize ? blockSize[1] : H;
    for (int32_t k = 0; k < levels; ++k) {
        // Taking the larger value on each side keeps every level's margin at least as wide as the
        // minimum one. The offset of a shared band, computed from border - A below, can then never
        // be negative.
        const FRRect border = maxRect(E, A);
        const int32_t inner[2] = {bw, bh};
        long rc = FRCB_Init_Ex(memContext, &p->low[k], format, &border, inner, W, H);
        if (rc != FR_OK)
            return rc;
        if (k < levels - 1) {
            // A shared band starts inside its level's buffer, shifted so that both inner origins
            // coincide: with a level margin of 8 and a minimum margin of 2 it starts 6 columns in,
            // and 6 + 2 = 8. It must use the level's pitch, and allocated = 0 marks the storage as
            // not its own, so that releasing the band does not free it.
            FRBorderBlock& d = p->detail[k];
            if (share) {
                d.pitch = p->low[k].pitch;
                d.data = p->low[k].data + static_cast<ptrdiff_t>(border.top - A.top) * d.pitch + (border.left - A.left);
                d.allocated = 0;
            } else if (d.allocated == 0) {
                d.data = nullptr;   // a band that once shared its level's buffer
            }
            rc = FRCB_Init_Ex(memContext, &d, format | 0x100u, &A, inner, W, H);
            if (rc != FR_OK)
                return rc;
        }
        // The next margin is half of this one, with right and bottom rounded up: 5 on all sides
        // becomes 2, 2, 3, 3 before the minimum is applied. Block and image sizes round up as
        // well, so an odd last column keeps a coarse sample: a width of 101 goes to 51 and then
        // 26.
        E = {border.left / 2, border.top / 2, (border.right + 1) / 2, (border.bottom + 1) / 2};
        bw = (bw + 1) >> 1;
        bh = (bh + 1) >> 1;
        W = (W + 1) >> 1;
        H = (H + 1) >> 1;
    }
    p->levels = levels;
    return FR_OK;
}

long FRPB_Create(void* memContext, FRPyramid* p, uint32_t format, int32_t W, int32_t H, const int32_t blockSize[2],
                 const FRRect* seedBorder, const FRRect* minBorder, int32_t levels, int64_t share)
{
    return FRPB_Init_Ex(memContext, p, format, W, H, blockSize, seedBorder, minBorder, levels, share);
}

// Frees the sample buffers first, since their pointers live in the records, and then the records.
// The last level is released apart from the loop because it has no band beside it.
void FRPB_Release(void* memContext, FRPyramid* p)
{
    if (!p)
        return;
    if (p->low) {
        for (int32_t k = 0; k + 1 < p->levels; ++k) {
            FRCB_Release(memContext, &p->low[k]);
            FRCB_Release(memContext, &p->detail[k]);   // frees only a buffer of its own
        }
        if (p->levels > 0)
            FRCB_Release(memContext, &p->low[p->levels - 1]);
    }
    FRJMemFree(memContext, p->low);
    p->low = p->detail = nullptr;
    p->levels = 0;
}

namespace {

// Moves a record to a new origin and inner size while its margins stay. The width is bounded by
// the pitch and the height by the rows that fit into the allocation: with a pitch of 80, 4800
// bytes and margins of 8, at most 80 - 16 = 64 columns and 60 - 16 = 44 rows remain. Negative
// sizes become 0, so a block outside the image is left with its margins alone.
void placeRecord(FRBorderBlock* b, int32_t ox, int32_t oy, int32_t iw, int32_t ih)
{
    b->originX = ox;
    b->originY = oy;
    iw = std::max(iw, 0);
    ih = std::max(ih, 0);
    if (b->allocated > 0) {
        // The buffer is not reallocated here: the block stays inside it.
        iw = std::min(iw, b->pitch - b->border.left - b->border.right);
        ih = std::min<int64_t>(ih, b->allocated / std::max(b->pitch, 1) - b->border.top - b->border.bottom);
    }
    b->width = b->border.left + iw + b->border.right;
    b->height = b->border.top + ih + b->border.bottom;
}

} // namespace

// Each level's inner size is the asked size less what sticks out past the image. For x = 64, bw =
// 64, W = 100 level 0 keeps 64 - 28 = 36 columns; level 1 has origin 32, size 32 and width 50, and
// keeps 32 - 14 = 18. The block size is halved rounding down but the image size rounding up. W and
// H serve for this cut alone; the image size stored in the records is not changed.
void FRPB_SetPosEx(FRPyramid* p, int32_t x, int32_t y, int32_t bw, int32_t bh, int32_t W, int32_t H)
{
    if (!p || !p->low)
        return;
    for (int32_t k = 0; k < p->levels; ++k) {
        const int32_t ox = x >> k, oy = y >> k;
        const int32_t iw = bw - std::max(0, ox + bw - W), ih = bh - std::max(0, oy + bh - H);
        placeRecord(&p->low[k], ox, oy, iw, ih);
        if (k + 1 < p->levels)
            placeRecord(&p->detail[k], ox, oy, iw, ih);
        bw >>= 1;
        bh >>= 1;
        W = (W + 1) >> 1;
        H = (H + 1) >> 1;
    }
}

// Moves the blocks and trims them at the right and bottom edges, starting from their present size:
// 64 columns at 80 in an image of width 100 lose 44 and keep 20. Sizes can only shrink here, so
// FRPB_SetPosEx or a new initialisation is needed to make a trimmed block large again. The inner
// min stops the cut at an empty inner area and leaves the margins whole.
void FRPB_SetPos(FRPyramid* p, int32_t x, int32_t y)
{
    if (!p || !p->low)
        return;
    auto cut = [](FRBorderBlock* b, int32_t ox, int32_t oy) {
        b->originX = ox;
        b->originY = oy;
        const int32_t iw = b->width - b->border.left - b->border.right;
        const int32_t ih = b->height - b->border.top - b->border.bottom;
        b->width -= std::max(0, std::min(iw, ox + iw - b->imageWidth));
        b->height -= std::max(0, std::min(ih, oy + ih - b->imageHeight));
    };
    for (int32_t k = 0; k < p->levels; ++k) {
        cut(&p->low[k], x >> k, y >> k);
        if (k + 1 < p->levels)
            cut(&p->detail[k], x >> k, y >> k);
    }
}

// Computes a coarse level from the whole fine buffer, margins included, so the fine margins must
// be filled before the call. The kernel counts from the first fine sample, and hx, hy are the
// coarse image coordinates of that point. This lines up when the fine buffer starts at even
// coordinates: -8 gives -4.
long FRPB_ReduceLevel(void* memContext, FRBorderBlock* coarse, FRLoopContext* loop, const FRBorderBlock* fine)
{
    if (!coarse || !fine || !coarse->data || !fine->data)
        return FR_ERR_ARG;
    const int32_t fX0 = bufferX0(fine), fY0 = bufferY0(fine), cX0 = bufferX0(coarse), cY0 = bufferY0(coarse);
    const int32_t hx = fX0 / 2, hy = fY0 / 2;
    // With a loop, what the strips carry is not computed again.
    FRBlockLoop view;
    FRLoopPoint start{std::max(0, cX0), std::max(0, cY0)};
    if (loop) {
        FRCL_Init(&view, coarse, loop);
        start = FRCL_GetLoopLT(&view);
    }
    // Coarse kernel column x is coarse buffer column hx - cX0 + x.
    const int32_t x0 = std::max({0, start.x - hx, cX0 - hx});
    const int32_t y0 = std::max({0, start.y - hy, cY0 - hy});
    // ux and uy count coarse samples from kernel position 0 to the end of the image or of the
    // coarse buffer, whichever comes first. With hx = cX0 = -4, a coarse width of 40 and a coarse
    // image width of 50, ux is min(50, 36) + 4 = 40. A fine block 80 wide supplies all of them, a
    // narrower one limits x1 to half its width rounded up. Here x0 is 4, so image columns 0 to 35
    // are computed.
    const int32_t ux = std::min(coarse->imageWidth, cX0 + coarse->width) - hx;
    const int32_t uy = std::min(coarse->imageHeight, cY0 + coarse->height) - hy;
    const int32_t x1 = fine->width < 2 * ux ? (fine->width + 1) / 2 : ux;
    const int32_t y1 = fine->height < 2 * uy ? (fine->height + 1) / 2 : uy;
    uint8_t* c = coarse->data + static_cast<ptrdiff_t>(hy - cY0) * coarse->pitch + (hx - cX0);
    long rc = FR_OK;
    if (x0 < x1 && y0 < y1)
        rc = FRReduceBlock(memContext, fine->data, fine->pitch, fine->width, fine->height, x0, x1, y0, y1, c,
                           coarse->pitch, fine->format);
    // The loop is brought up to date after the kernel has written its part and before the mirror
    // fill, which takes the in-image samples as complete, including those the kernel skipped
    // because of start.
    if (loop)
        FRCL_UpdateBlockLoop(&view);
    FRCB_AutoMirrorFill(coarse, 0, 0);
    return rc;
}

// Turns a fine level into its difference from the prediction made from the coarse level. The
// coarse block must be finished, margins included, because the prediction reads right and lower
// neighbours there. Kernel position (0, 0) is the first coarse sample, which is fine image
// position (2 cX0, 2 cY0).
long FRPB_DetailLevel(void* memContext, FRBorderBlock* band, FRLoopContext* loop, FRBorderBlock* fine,
                      const FRBorderBlock* coarse)
{
    if (!band || !fine || !coarse || !band->data || !fine->data || !coarse->data)
        return FR_ERR_ARG;
    const int32_t cX0 = bufferX0(coarse), cY0 = bufferY0(coarse), bX0 = bufferX0(band), bY0 = bufferY0(band);
    FRBlockLoop view;
    FRLoopPoint start{std::max(0, bX0), std::max(0, bY0)};
    if (loop) {
        FRCL_Init(&view, band, loop);
        start = FRCL_GetLoopLT(&view);
    }
    const int32_t x0 = std::max(0, start.x - 2 * cX0);
    const int32_t y0 = std::max(0, start.y - 2 * cY0);
    const int32_t x1 = std::min(2 * coarse->width, std::min(band->imageWidth, bX0 + band->width) - 2 * cX0);
    const int32_t y1 = std::min(2 * coarse->height, std::min(band->imageHeight, bY0 + band->height) - 2 * cY0);
    // Address of kernel position (0, 0) in the band. It may lie before the buffer, and is used
    // only together with x0 and y0, which lead back inside. With cX0 = -4 and bX0 = -2 it is 6
    // columns before the data; x0 is then 8, so the first sample written is data + 2, image column
    // 0.
    uint8_t* b = band->data + static_cast<ptrdiff_t>(2 * cY0 - bY0) * band->pitch + (2 * cX0 - bX0);
    long rc = FR_OK;
    if (x0 < x1 && y0 < y1) {
        // On shared storage the kernel replaces the fine samples by their differences. From then
        // on the fine level no longer holds its low-pass picture, so whatever still needs it has
        // to be read before this call.
        if (innerOrigin(band) == innerOrigin(fine)) {
            rc = FRAnalysisBlock(memContext, b, fine->pitch, x0, x1, y0, y1, coarse->data, coarse->pitch,
                                 coarse->width, coarse->height, fine->format);
        } else {
            // With separate storage the prediction is first written into the band and then
            // replaced by fine minus prediction, so no extra buffer is needed and the fine level
            // stays intact.
            rc = FRExpandBlock(b, band->pitch, x0, x1, y0, y1, coarse->data, coarse->pitch, coarse->width,
                               coarse->height, fine->format);
            const uint8_t* f = fine->data + static_cast<ptrdiff_t>(2 * cY0 - bufferY0(fine)) * fine->pitch +
                               (2 * cX0 - bufferX0(fine));
            // The expansion leaves the last column at x1 = 2 Wc unwritten:
            // only what it wrote is subtracted.
            const int32_t xs = x1 == 2 * coarse->width ? x1 - 1 : x1;
            if (rc == FR_OK && fine->format == FR_SAMPLE_U8 && xs > x0) {
                uint8_t* at = b + static_cast<ptrdiff_t>(y0) * band->pitch + x0;
                rc = FRImgSubtract(f + static_cast<ptrdiff_t>(y0) * fine->pitch + x0, fine->pitch, FR_SAMPLE_U8, at,
                                   band->pitch, FR_SAMPLE_U8, reinterpret_cast<int8_t*>(at), band->pitch,
                                   FR_SAMPLE_I8, static_cast<uint32_t>(xs - x0), static_cast<uint32_t>(y1 - y0));
            }
        }
    }
    if (loop)
        FRCL_UpdateBlockLoop(&view);
    FRCB_AutoMirrorFill(band, 0, 0);
    return rc;
}

// Reverses FRPB_DetailLevel: prediction from the coarse level plus the band gives the fine level.
// When out and band share an inner origin, the differences in out are overwritten by the restored
// samples; running it twice on the same storage would therefore add the prediction twice.
long FRCB_SynthesisLevel(void* memContext, FRBorderBlock* out, const FRBorderBlock* band, const FRBorderBlock* coarse)
{
    if (!out || !band || !coarse || !out->data || !band->data || !coarse->data)
        return FR_ERR_ARG;
    const int32_t cX0 = bufferX0(coarse), cY0 = bufferY0(coarse), oX0 = bufferX0(out), oY0 = bufferY0(out);
    const bool inPlace = innerOrigin(out) == innerOrigin(band);
    int32_t x0 = std::max(0, std::max(0, oX0) - 2 * cX0);
    int32_t y0 = std::max(0, std::max(0, oY0) - 2 * cY0);
    int32_t x1 = std::min(2 * coarse->width, std::min(out->imageWidth, oX0 + out->width) - 2 * cX0);
    int32_t y1 = std::min(2 * coarse->height, std::min(out->imageHeight, oY0 + out->height) - 2 * cY0);
    if (!inPlace) {
        // The band is read where it exists only.
        const int32_t bX0 = bufferX0(band), bY0 = bufferY0(band);
        x0 = std::max(x0, bX0 - 2 * cX0);
        y0 = std::max(y0, bY0 - 2 * cY0);
        x1 = std::min(x1, bX0 + band->width - 2 * cX0);
        y1 = std::min(y1, bY0 + band->height - 2 * cY0);
    }
    uint8_t* o = out->data + static_cast<ptrdiff_t>(2 * cY0 - oY0) * out->pitch + (2 * cX0 - oX0);
    long rc = FR_OK;
    if (x0 < x1 && y0 < y1) {
        if (inPlace) {
            rc = FRSynthesisBlock(memContext, o, out->pitch, x0, x1, y0, y1, coarse->data, coarse->pitch,
                                  coarse->width, coarse->height, out->format);
        } else {
            rc = FRExpandBlock(o, out->pitch, x0, x1, y0, y1, coarse->data, coarse->pitch, coarse->width,
                               coarse->height, out->format);
            const uint8_t* d = band->data + static_cast<ptrdiff_t>(2 * cY0 - bufferY0(band)) * band->pitch +
                               (2 * cX0 - bufferX0(band));
            // Same cut as in FRPB_DetailLevel: with a coarse width of 40 and x1 = 80 the
            // prediction ends at column 78, so xs is 79 and the band is not added to a column that
            // holds no prediction.
            const int32_t xs = x1 == 2 * coarse->width ? x1 - 1 : x1;
            if (rc == FR_OK && out->format == FR_SAMPLE_U8 && xs > x0) {
                uint8_t* at = o + static_cast<ptrdiff_t>(y0) * out->pitch + x0;
                rc = FRImgAdd(at, out->pitch, FR_SAMPLE_U8,
                              reinterpret_cast<const int8_t*>(d + static_cast<ptrdiff_t>(y0) * band->pitch + x0),
                              band->pitch, band->format & 0xFF0u, at, out->pitch, FR_SAMPLE_U8,
                              static_cast<uint32_t>(xs - x0), static_cast<uint32_t>(y1 - y0));
            }
        }
    }
    // The next finer level predicts from this block, margins included, so they are refreshed from
    // the restored samples before it is used as the coarse input.
    FRCB_AutoMirrorFill(out, 0, 0);
    return rc;
}

// Restores a level into a buffer with a layout of its own. A temporary record takes size, origin
// and margins from the band but lies on the output's samples, with the inner origins matched. The
// output therefore needs margins at least as wide as the band's, and room for its inner area. The
// output record itself is not changed, and allocated = 0 shows that the temporary owns nothing.
long FRCB_Synthesis(void* memContext, FRBorderBlock* output, const FRBorderBlock* detail, const FRBorderBlock* coarse)
{
    if (!output || !detail || !output->data)
        return FR_ERR_ARG;
    FRBorderBlock rec = *detail;
    rec.pitch = output->pitch;
    rec.format = output->format;
    rec.allocated = 0;
    rec.data = const_cast<uint8_t*>(innerOrigin(output)) -
               (static_cast<ptrdiff_t>(detail->border.top) * output->pitch + detail->border.left);
    return FRCB_SynthesisLevel(memContext, &rec, detail, coarse);
}

// Copies the inner area and as much margin as both blocks have. It also rewrites dst's right and
// bottom margins, so that dst's inner size becomes that of the level while its full size stays.
void FRPB_CopyLevel(FRBorderBlock* dst, const FRBorderBlock* level)
{
    if (!dst || !level || !dst->data || !level->data)
        return;
    const int32_t iw = level->width - level->border.left - level->border.right;
    const int32_t ih = level->height - level->border.top - level->border.bottom;
    dst->border.right = dst->width - dst->border.left - iw;
    dst->border.bottom = dst->height - dst->border.top - ih;
    const int32_t m = std::min(dst->border.left, level->border.left);
    const int32_t t = std::min(dst->border.top, level->border.top);
    // The left and top margins serve both sides, as far as both blocks reach.
    const int32_t w = std::min({iw + 2 * m, dst->width - dst->border.left + m, level->width - level->border.left + m});
    const int32_t h = std::min({ih + 2 * t, dst->height - dst->border.top + t, level->height - level->border.top + t});
    if (w <= 0 || h <= 0)
        return;
    FRJImgMemCpy(dst->data + static_cast<ptrdiff_t>(dst->border.top - t) * dst->pitch + (dst->border.left - m),
                 dst->pitch,
                 level->data + static_cast<ptrdiff_t>(level->border.top - t) * level->pitch + (level->border.left - m),
                 level->pitch, w, static_cast<uint32_t>(h));
}

// Level 0 must be loaded and its margins filled. If copies is given it needs one entry per level;
// entries without data are passed over. The order inside the loop is binding with shared bands:
// level k is reduced before its differences overwrite it, and level k + 1 is copied before the
// next round does the same to it.
long FRPB_Analysis(void* memContext, FRPyramid* p, FRBorderBlock* copies)
{
    if (!p || (p->levels > 0 && !p->low))
        return FR_ERR_ARG;
    if (p->levels <= 0)
        return FR_OK;
    if (copies && copies[0].data)
        FRPB_CopyLevel(&copies[0], &p->low[0]);
    for (int32_t k = 0; k + 1 < p->levels; ++k) {
        long rc = FRPB_ReduceLevel(memContext, &p->low[k + 1], nullptr, &p->low[k]);
        if (rc != FR_OK)
            return rc;
        if (copies && copies[k + 1].data)
            FRPB_CopyLevel(&copies[k + 1], &p->low[k + 1]);
        rc = FRPB_DetailLevel(memContext, &p->detail[k], nullptr, &p->low[k], &p->low[k + 1]);
        if (rc != FR_OK)
            return rc;
    }
    return FR_OK;
}

// Runs from the coarsest pair to the finest, because each step predicts from the level restored
// just before. The result ends up in low[0]. The coarsest level has no band and is taken as it
// stands.
long FRPB_Synthesis(void* memContext, FRPyramid* p)
{
    if (!p || p->levels < 1 || !p->low)
        return FR_ERR_ARG;
    for (int32_t k = p->levels - 2; k >= 0; --k) {
        const long rc = FRCB_SynthesisLevel(memContext, &p->low[k], &p->detail[k], &p->low[k + 1]);
        if (rc != FR_OK)
            return rc;
    }
    return FR_OK;
}

// Image pyramids.

namespace {

struct ChromaGeometry
{
    int32_t w, h, bw, bh;
    FRRect seed;
};

// The top three bits of the format choose how chroma is scaled against luma. Halving rounds down
// here, unlike the halving between levels: a width of 101 gives 50. In the default case the image
// width is halved while the block size and margins stay whole.
ChromaGeometry chromaOf(uint32_t format, int32_t W, int32_t H, const int32_t* block, const FRRect& E)
{
    const int32_t bw = block ? block[0] : W, bh = block ? block[1] : H;
    switch (format & 0xE0000000u) {
    case 0x20000000u: return {W / 2, H, bw / 2, bh, {E.left / 2, E.top, E.right / 2, E.bottom}};
    case 0x40000000u: return {W / 2, H / 2, bw / 2, bh / 2, {E.left / 2, E.top / 2, E.right / 2, E.bottom / 2}};
    case 0x00000000u: return {W, H, bw, bh, E};
    default: return {W / 2, H, bw, bh, E};
    }
}

long initChannels(void* memContext, FRImgPyramid* ip, uint32_t fmt, int32_t W, int32_t H, const int32_t blockSize[2],
                  const FRRect* seed, const FRRect* minBorder, int32_t lumaLevels, int32_t chromaLevels,
                  int64_t share)
{
    // Drops the low four bits, which channelsFor reads as the channel count, and the layout bits
    // above bit 15, because each block holds a single channel.
    const uint32_t blockFormat = fmt & 0xFFF0u;
    long rc = FRPB_Init_Ex(memContext, &ip->pyramids[0], blockFormat, W, H, blockSize, seed, minBorder, lumaLevels,
                           share);
    if (rc != FR_OK)
        return rc;
    const FRRect E = seed ? *seed : FRRect{0, 0, 0, 0};
    const ChromaGeometry g = chromaOf(fmt, W, H, blockSize, E);
    const int32_t cb[2] = {g.bw, g.bh};
    for (int32_t c = 1; c < ip->channelCount; ++c) {
        // Without a block size a null is passed on, so that each chroma block covers the plane of
        // g.w by g.h. The values in cb would not do in the default case of chromaOf, where they
        // keep the full luma width.
        rc = FRPB_Init_Ex(memContext, &ip->pyramids[c], blockFormat, g.w, g.h, blockSize ? cb : nullptr, &g.seed,
                          minBorder, chromaLevels, share);
        if (rc != FR_OK)
            return rc;
    }
    return FR_OK;
}

// Without chroma levels a single luma pyramid is made, whatever the format holds; otherwise the
// count comes from the low four bits, and callers reject results outside 1 to 3.
int32_t channelsFor(uint32_t fmt, int32_t chromaLevels) { return chromaLevels > 0 ? int32_t(fmt & 0xFu) : 1; }

} // namespace

// The records are zeroed and channelCount is set before the pyramids get theirs. If one of them
// fails, FRIPB_Release can still walk the whole array, since an untouched pyramid has a null low
// and zero levels.
long FRIPB_CreateFrame(void* memContext, FRImgPyramid* ip, int32_t count, int32_t lumaLevels, int32_t chromaLevels)
{
    if (!ip)
        return FR_ERR_ARG;
    if (ip->pyramids)
        return FR_OK;
    if (count < 1)
        return FR_ERR_ARG;
    ip->pyramids = static_cast<FRPyramid*>(FRJMemAlloc(memContext, sizeof(FRPyramid) * count));
    if (!ip->pyramids)
        return FR_ERR_MEMORY;
    std::memset(ip->pyramids, 0, sizeof(FRPyramid) * count);
    ip->channelCount = count;
    for (int32_t j = 0; j < count; ++j) {
        const long rc = FRPB_CreateFrame(memContext, &ip->pyramids[j], j == 0 ? lumaLevels : chromaLevels);
        if (rc != FR_OK)
            return rc;
    }
    return FR_OK;
}

long FRIPB_Create(void* memContext, FRImgPyramid* ip, uint32_t fmt, int32_t W, int32_t H, const int32_t blockSize[2],
                  const FRRect* seed, const FRRect* minBorder, int32_t lumaLevels, int32_t chromaLevels, int64_t share)
{
    if (!ip)
        return FR_ERR_ARG;
    const int32_t count = channelsFor(fmt, chromaLevels);
    if (count > 3 || count < 1)
        return FR_ERR_FORMAT;
    const long rc = FRIPB_CreateFrame(memContext, ip, count, lumaLevels, chromaLevels);
    if (rc != FR_OK)
        return rc;
    return initChannels(memContext, ip, fmt, W, H, blockSize, seed, minBorder, lumaLevels, chromaLevels, share);
}

long FRIPB_Init_Ex(void* memContext, FRImgPyramid* ip, uint32_t fmt, int32_t W, int32_t H,
                   const int32_t blockSize[2], const FRRect* seed, const FRRect* minBorder, int32_t lumaLevels,
                   int32_t chromaLevels, int64_t share)
{
    if (!ip)
        return FR_ERR_ARG;
    const int32_t count = channelsFor(fmt, chromaLevels);
    if (count > 3 || count < 1)
        return FR_ERR_FORMAT;
    if (ip->pyramids) {
        // The records hold as many levels as they were made for: other
        // counts get new records (and buffers).
        bool same = ip->channelCount == count;
        for (int32_t j = 0; same && j < count; ++j)
            same = ip->pyramids[j].levels == (j == 0 ? lumaLevels : chromaLevels);
        if (!same)
            FRIPB_Release(memContext, ip);
    }
    // With matching counts the existing records are kept, as FRIPB_CreateFrame returns early for
    // them, and the blocks are just initialised again for the new sizes.
    return FRIPB_Create(memContext, ip, fmt, W, H, blockSize, seed, minBorder, lumaLevels, chromaLevels, share);
}

void FRIPB_Release(void* memContext, FRImgPyramid* ip)
{
    if (!ip)
        return;
    if (ip->pyramids)
        for (int32_t j = 0; j < ip->channelCount; ++j)
            FRPB_Release(memContext, &ip->pyramids[j]);
    FRJMemFree(memContext, ip->pyramids);
    ip->pyramids = nullptr;
    ip->channelCount = 0;
}

// Frees the records of all channels but no sample buffers; after an initialisation FRIPB_Release
// is the counterpart.
void FRIPB_ReleaseFrame(void* memContext, FRImgPyramid* ip)
{
    if (!ip)
        return;
    if (ip->pyramids)
        for (int32_t j = 0; j < ip->channelCount; ++j)
            FRPB_ReleaseFrame(memContext, &ip->pyramids[j]);
    FRJMemFree(memContext, ip->pyramids);
    ip->pyramids = nullptr;
    ip->channelCount = 0;
}

// Position and sizes are given in luma pixels and scaled down for each channel. Channels without
// levels are skipped. Success returns 1 here, not FR_OK.
long FRIPB_SetPosEx(FRImgPyramid* ip, int32_t x, int32_t y, int32_t bw, int32_t bh, int32_t W, int32_t H)
{
    if (!ip || !ip->pyramids || ip->channelCount < 1 || !ip->pyramids[0].low)
        return FR_ERR_ARG;
    const FRBorderBlock& l0 = ip->pyramids[0].low[0];
    for (int32_t j = 0; j < ip->channelCount; ++j) {
        FRPyramid& p = ip->pyramids[j];
        if (p.levels <= 0 || !p.low)
            continue;
        if (p.low[0].imageWidth <= 0 || p.low[0].imageHeight <= 0)
            return FR_ERR_ARG;
        // The scale follows from the stored level 0 image sizes, so no format is needed: 101 / 50
        // = 2 for a half-width channel, 1 for one of equal size. The lower bound of 1 keeps the
        // divisions below valid when a channel is larger than luma.
        const int32_t fx = std::max(1, l0.imageWidth / p.low[0].imageWidth);
        const int32_t fy = std::max(1, l0.imageHeight / p.low[0].imageHeight);
        FRPB_SetPosEx(&p, x / fx, y / fy, bw / fx, bh / fy, W / fx, H / fy);
    }
    return 1;
}

// Returns the number of channels, or 0 when there is nothing to move. A coordinate is halved for a
// channel exactly when half the luma size, rounded down, equals that channel's size, which agrees
// with the rounding in chromaOf.
int32_t FRIPB_SetPos(FRImgPyramid* ip, int32_t x, int32_t y)
{
    if (!ip || !ip->pyramids || ip->channelCount < 1 || !ip->pyramids[0].low)
        return 0;
    const FRBorderBlock& l0 = ip->pyramids[0].low[0];
    FRPB_SetPos(&ip->pyramids[0], x, y);
    for (int32_t j = 1; j < ip->channelCount; ++j) {
        FRPyramid& p = ip->pyramids[j];
        if (p.levels <= 0 || !p.low)
            continue;
        const int32_t cx = l0.imageWidth / 2 == p.low[0].imageWidth ? x / 2 : x;
        const int32_t cy = l0.imageHeight / 2 == p.low[0].imageHeight ? y / 2 : y;
        FRPB_SetPos(&p, cx, cy);
    }
    return ip->channelCount;
}

// A non-zero toBlock loads the block from the plane, zero writes the block back. With a loop the
// whole job is handed to the loop's view; the rest of the function is the plain case.
long FRCB_UpdateBorderedBlock(FRBorderBlock* block, FRLoopContext* loop, int64_t toBlock, uint8_t* plane,
                              int32_t pitch, uint32_t format, int32_t channels, int32_t channel)
{
    if (!block || !block->data || !plane)
        return FR_ERR_ARG;
    if (loop) {
        FRBlockLoop view;
        FRCL_Init(&view, block, loop);
        return FRCL_UpdateBlock(&view, toBlock, plane, pitch, format, channels, channel);
    }
    if (!toBlock)
        return FRCB_UpdateValid(block, 0, plane, pitch, format, channels, channel);
    // When loading, the margins inside the image get real pixels and the rest is mirrored. This is
    // done on a copied record whose margins shrink to the parts outside the image: with X0 = 56, a
    // width of 80 and an image width of 100 the right margin becomes 136 - 100 = 36, so columns 56
    // to 99 are read. The block's own origin and margins stay as they were, and the mirror fill
    // runs on it.
    FRBorderBlock copy = *block;
    const int32_t X0 = bufferX0(block), Y0 = bufferY0(block);
    FRCB_OffSetValidRect(&copy, std::max(0, X0), std::max(0, Y0));
    copy.border.right = std::max(0, X0 + block->width - block->imageWidth);
    copy.border.bottom = std::max(0, Y0 + block->height - block->imageHeight);
    const long rc = FRCB_UpdateValid(&copy, 1, plane, pitch, format, channels, channel);
    FRCB_AutoMirrorFill(block, 0, 0);
    return rc;
}

namespace {

typedef void (*LumaMover)(uint8_t*, int32_t, uint8_t*, int32_t, uint32_t, int32_t, int64_t);
typedef void (*PairMover)(uint8_t*, int32_t, uint8_t*, int32_t, uint8_t*, int32_t, uint8_t*, int32_t, uint32_t,
                          int32_t, int64_t);

// A region of a layout that moves units of `unit` pixels, shrunk to whole
// units.
Region wholeUnits(Region r, int32_t unit)
{
    if (unit <= 1)
        return r;
    // The start rounds up and the end down, so no unit is moved in part: x = 5, w = 30 with units
    // of 8 gives columns 8 to 31. A region without a whole unit gets a width of zero or less,
    // which callers test.
    const int32_t x = (r.x + unit - 1) / unit * unit;
    const int32_t end = (r.x + r.w) / unit * unit;
    return {x, r.y, end - x, r.h};
}

// Moves luma for layouts that have a mover of their own. It takes no loop, so the full region is
// moved on each call. Loading covers the in-image margins too, storing just the inner area. An
// empty region still returns FR_OK.
long moveLuma(FRBorderBlock* b, const FRImg* image, LumaMover mover, int32_t bytesPerPixel, int32_t unit,
              int64_t toBlock)
{
    Region r = toBlock ? inImage(b, image->width, image->height) : innerArea(b, image->width, image->height);
    r = wholeUnits(r, unit);
    if (r.w > 0 && r.h > 0) {
        uint8_t* at = image->chunky.data + static_cast<ptrdiff_t>(r.y) * image->chunky.pitch * FRFmtBytes(image->format) +
                      static_cast<ptrdiff_t>(r.x) * bytesPerPixel;
        mover(at, image->chunky.pitch * static_cast<int32_t>(FRFmtBytes(image->format)), blockAt(b, r.x, r.y),
              b->pitch, static_cast<uint32_t>(r.w), r.h, toBlock);
    }
    if (toBlock)
        FRCB_AutoMirrorFill(b, 0, 0);
    return FR_OK;
}

} // namespace

// Chooses how luma is reached in each layout. Planar images use their luma plane, and YUYV and
// UYVY count as two interleaved channels with luma at index 0 or 1. A layout not handled here
// returns FR_OK and leaves the block as it was.
long FRIPB_UpdateLumin(FRBorderBlock* b, FRLoopContext* loop, const FRImg* image, int64_t toBlock)
{
    if (!b || !image || !b->data)
        return FR_ERR_ARG;
    const uint32_t f = image->format;
    if (FRFmtPlanar(f)) {
        // The plane pointers are derived in a local copy, so the caller's image record is not
        // altered. For FR_FMT_Y the plane is read from the chunky fields instead.
        FRImg view = *image;
        FRImgChunky2Plannar(&view);
        uint8_t* plane = f == FR_FMT_Y ? view.chunky.data : view.planar.plane[0];
        const int32_t pitch = f == FR_FMT_Y ? view.chunky.pitch : view.planar.pitch[0];
        return FRCB_UpdateBorderedBlock(b, loop, toBlock, plane, pitch, FR_SAMPLE_U8, 1, 0);
    }
    uint8_t* data = image->chunky.data;
    const int32_t pitch = image->chunky.pitch;
    switch (f) {
    case FR_FMT_RGB565: return moveLuma(b, image, FRAccessLuminChannel_RGB565, 2, 1, toBlock);
    case FR_FMT_BGR: return moveLuma(b, image, FRAccessLuminChannel_BGR888, 3, 1, toBlock);
    case FR_FMT_RGB: return moveLuma(b, image, FRAccessLuminChannel_RGB888, 3, 1, toBlock);
    case FR_FMT_YUYV: return FRCB_UpdateBorderedBlock(b, loop, toBlock, data, pitch, f, 2, 0);
    case FR_FMT_UYVY: return FRCB_UpdateBorderedBlock(b, loop, toBlock, data, pitch, f, 2, 1);
    case FR_FMT_Y8U4V4: return moveLuma(b, image, FRAccessLuminChannel_Y8C44, 2, 8, toBlock);
    case FR_FMT_YYUV: return moveLuma(b, image, FRAccessLuminChannel_Y2C11, 2, 2, toBlock);
    case FR_FMT_Y1VY0U: return moveLuma(b, image, FRAccessLuminChannel_Y1VY0U, 2, 2, toBlock);
    default:
        if (FRFmtFamily(f) == 0x00 && FRFmtCount(f) == 3)
            return FRCB_UpdateBorderedBlock(b, loop, toBlock, data, pitch, f, 3, 0);
        return FR_OK;
    }
}

// Moves all channels between the image and the level 0 blocks, in either direction. level0 needs a
// block with data for each of the format's channels, up to three. loops may be null, and is used
// for planar data moved plane by plane; the paired and packed movers work without it.
long FRIPB_UpdateChannels(FRBorderBlock* level0[], FRLoopContext* loops[], const FRImg* image, int64_t toBlock)
{
    if (!level0 || !image || !level0[0] || !level0[0]->data)
        return FR_ERR_ARG;
    const uint32_t f = image->format;
    const int32_t channels = std::min<int32_t>(3, FRFmtCount(f));
    for (int32_t c = 0; c < channels; ++c)
        if (!level0[c] || !level0[c]->data)
            return FR_ERR_ARG;
    auto loopOf = [&](int c) { return loops ? loops[c] : nullptr; };
    FRBorderBlock* Y = level0[0];
    if (FRFmtPlanar(f)) {
        FRImg view = *image;
        FRImgChunky2Plannar(&view);
        const uint32_t family = FRFmtFamily(f);
        if (family == 0x25 || family == 0x41 || family == 0x42) {
            FRCB_UpdateBorderedBlock(Y, loopOf(0), toBlock, view.planar.plane[0], view.planar.pitch[0], FR_SAMPLE_U8,
                                     1, 0);
            if (channels < 3)
                return FR_OK;
            FRBorderBlock* C1 = level0[1];
            FRBorderBlock* C2 = level0[2];
            // The chroma width rounds up here, while the blocks may have been set up with a width
            // rounded down. The region takes the smaller of the two: for an image 101 wide, 51
            // against a stored 50 gives 50. Both chroma channels lie interleaved in plane 1, hence
            // the step of two bytes per sample.
            const int32_t cw = family == 0x25 ? (image->width + 1) / 2 : (image->width + 1) / 2;
            const int32_t ch = family == 0x25 ? image->height : (image->height + 1) / 2;
            const Region r = toBlock ? inImage(C1, cw, ch) : innerArea(C1, cw, ch);
            if (r.w > 0 && r.h > 0)
                FRAccessChannel_C1C2(view.planar.plane[1] + static_cast<ptrdiff_t>(r.y) * view.planar.pitch[1] + 2 * r.x,
                                     view.planar.pitch[1], blockAt(C1, r.x, r.y), C1->pitch, blockAt(C2, r.x, r.y),
                                     C2->pitch, static_cast<uint32_t>(r.w), r.h, toBlock);
            if (toBlock) {
                FRCB_AutoMirrorFill(C1, 0, 0);
                FRCB_AutoMirrorFill(C2, 0, 0);
            }
            return FR_OK;
        }
        for (int32_t c = 0; c < channels; ++c)
            FRCB_UpdateBorderedBlock(level0[c], loopOf(c), toBlock, view.planar.plane[c], view.planar.pitch[c],
                                     FR_SAMPLE_U8, 1, 0);
        return FR_OK;
    }
    if (channels < 3)
        return FR_OK;
    FRBorderBlock* C1 = level0[1];
    FRBorderBlock* C2 = level0[2];
    uint8_t* data = image->chunky.data;
    const int32_t pitch = image->chunky.pitch;
    PairMover pair = nullptr;
    int32_t unit = 2;
    switch (f) {
    case FR_FMT_YUYV: pair = FRAccessChannel_YC1YC2; break;
    case FR_FMT_UYVY: pair = FRAccessChannel_C1YC2Y; break;
    case FR_FMT_Y1VY0U: pair = FRAccessChannel_Y1VY0U; break;
    case FR_FMT_Y8U4V4:
        pair = FRAccessChannel_Y8C44;
        unit = 8;
        break;
    default: break;
    }
    if (pair) {
        // The luma block decides the region for all three channels. Whole units make r.x even, so
        // r.x / 2 is the exact chroma column: r.x = 56 starts at byte 112 of the image row and at
        // chroma column 28, on the same row. The chroma blocks are not clipped on their own and
        // must cover half the luma range.
        Region r = toBlock ? inImage(Y, image->width, image->height) : innerArea(Y, image->width, image->height);
        r = wholeUnits(r, unit);
        if (r.w > 0 && r.h > 0)
            pair(data + static_cast<ptrdiff_t>(r.y) * pitch + 2 * r.x, pitch, blockAt(Y, r.x, r.y), Y->pitch,
                 blockAt(C1, r.x / 2, r.y), C1->pitch, blockAt(C2, r.x / 2, r.y), C2->pitch, static_cast<uint32_t>(r.w),
                 r.h, toBlock);
    } else if (FRFmtFamily(f) == 0x00 && FRFmtCount(f) == 3 && FRFmtBytes(f) == 1) {
        // Three interleaved bytes per pixel without subsampling: the blocks share the same
        // coordinates, and the chroma blocks must cover the luma block's region.
        const Region r = toBlock ? inImage(Y, image->width, image->height) : innerArea(Y, image->width, image->height);
        if (r.w > 0 && r.h > 0)
            FRAccessChannel_YC1C2(data + static_cast<ptrdiff_t>(r.y) * pitch + 3 * r.x, pitch, FR_SAMPLE_U8,
                                  blockAt(Y, r.x, r.y), Y->pitch, blockAt(C1, r.x, r.y), C1->pitch,
                                  blockAt(C2, r.x, r.y), C2->pitch, FR_SAMPLE_U8, static_cast<uint32_t>(r.w), r.h,
                                  toBlock);
    } else {
        return FR_OK;
    }
    if (toBlock)
        for (int32_t c = 0; c < 3; ++c)
            FRCB_AutoMirrorFill(level0[c], 0, 0);
    return FR_OK;
}

// Loads or stores level 0 only; the coarser levels follow through FRIPB_Analysis. If the pyramid's
// channel count differs from the image's, as with a luma-only pyramid on a colour image, just the
// luma is moved.
long FRIPB_UpdateBlock(FRImgPyramid* ip, const FRImg* image, int64_t toBlock)
{
    if (!ip || !image || !ip->pyramids || ip->channelCount < 1 || !ip->pyramids[0].low)
        return FR_ERR_ARG;
    if (ip->channelCount != int32_t(FRFmtCount(image->format)))
        return FRIPB_UpdateLumin(&ip->pyramids[0].low[0], nullptr, image, toBlock);
    FRBorderBlock* level0[3] = {};
    const int32_t n = std::min(ip->channelCount, 3);
    for (int32_t c = 0; c < n; ++c) {
        if (!ip->pyramids[c].low)
            return FR_ERR_ARG;
        level0[c] = &ip->pyramids[c].low[0];
    }
    return FRIPB_UpdateChannels(level0, nullptr, image, toBlock);
}

// Analyses each channel separately, as FRPB_Analysis does but without copies. The reduction comes
// before the detail step, since a shared band overwrites the level it reads. Channels with fewer
// than two levels have nothing to do, and the first error ends the run with the later channels
// untouched.
long FRIPB_Analysis(void* memContext, FRImgPyramid* ip)
{
    if (!ip)
        return FR_ERR_ARG;
    if (!ip->pyramids)
        return FR_OK;
    for (int32_t j = 0; j < ip->channelCount; ++j) {
        FRPyramid& p = ip->pyramids[j];
        for (int32_t k = 0; k + 1 < p.levels; ++k) {
            long rc = FRPB_ReduceLevel(memContext, &p.low[k + 1], nullptr, &p.low[k]);
            if (rc == FR_OK)
                rc = FRPB_DetailLevel(memContext, &p.detail[k], nullptr, &p.low[k], &p.low[k + 1]);
            if (rc != FR_OK)
                return rc;
        }
    }
    return FR_OK;
}

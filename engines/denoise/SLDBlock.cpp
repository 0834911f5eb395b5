/*
 * Cuts images into blocks with margins, splits them into multi-level pyramids of coarse images and
 * residual details, and puts them back together. A block knows its place in the image, and every
 * step derives from that place which buffer pixels correspond between levels. The usual path is to
 * create an image pyramid, position it, load a block, analyse it, change the levels or details,
 * synthesise from the coarsest level up and store the block. Margins outside the image are filled
 * by mirroring, so that filters can read past the edge. The kernels at the end do the arithmetic,
 * four samples at a time where alignment and edges permit, else one by one.
 */
#include "engines/denoise/SLDBlock.h"

#include "engines/denoise/SLDWord.h"

#include <algorithm>
#include <cstring>

namespace {

inline int32_t clampI8(int32_t v) { return v < -128 ? -128 : (v > 127 ? 127 : v); }
inline int32_t clampU8(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
// Half of v rounded up, for negative values too: 3 gives 2 and -3 gives -1. A plain shift would
// round -3 down to -2.
inline int32_t ceilHalf(int32_t v) { return v >= 0 ? (v + 1) >> 1 : -((-v) >> 1); }

// True when `inner` lies in the buffer that `owner` allocated.
bool sharesBuffer(const SLDBlock& inner, const SLDBlock& owner)
{
    // Tells a detail block that lives inside its level's buffer from one with a buffer of its own;
    // the first must not be freed separately.
    if (!inner.data || !owner.data)
        return false;
    const uint8_t* end = owner.data + static_cast<ptrdiff_t>(owner.height) * owner.pitch;
    return inner.data >= owner.data && inner.data < end;
}

// Image column of buffer column 0.
inline int32_t originX(const SLDCBlock& b) { return b.x - b.left; }
// Negative when the margin hangs over the image's top: y = 0 with a margin of 8 gives -8, so
// buffer rows 0 to 7 have no image row.
inline int32_t originY(const SLDCBlock& b) { return b.y - b.top; }

// The rectangle of `target` (in its buffer coordinates) that lies in the
// image and that the coarse level `coarse` can predict; dx, dy: the target
// buffer position of coarse pixel (0, 0).
bool predictedRect(const SLDCBlock& target, const SLDCBlock& coarse, int32_t* dx, int32_t* dy, SLDRect* r)
{
    // Coarse image pixel c sits on fine image pixel 2c. With a target origin of -8 and a coarse
    // origin of -4, dx is 2 * -4 + 8 = 0, so both buffers start at the same image point.
    const int32_t ox = originX(target);
    const int32_t oy = originY(target);
    *dx = 2 * originX(coarse) - ox;
    *dy = 2 * originY(coarse) - oy;
    // The three limits are the buffer's start, image column 0 and the first coarse column.
    r->left = std::max({0, -ox, *dx});
    r->top = std::max({0, -oy, *dy});
    // Each coarse column predicts two fine ones, hence the factor 2. The result is false when
    // nothing is left, and the rectangle must then not be used.
    r->right = std::min({target.width, target.imgWidth - ox, *dx + 2 * coarse.width});
    r->bottom = std::min({target.height, target.imgHeight - oy, *dy + 2 * coarse.height});
    return r->left < r->right && r->top < r->bottom;
}

inline int32_t coarseAt(const uint8_t* c, int32_t pitch, int32_t cw, int32_t ch, int32_t X, int32_t Y)
{
    X = X < 0 ? 0 : (X >= cw ? cw - 1 : X);
    Y = Y < 0 ? 0 : (Y >= ch ? ch - 1 : Y);
    return c[static_cast<ptrdiff_t>(Y) * pitch + X];
}

// Truncating prediction of fine position (u, v) relative to coarse (0, 0).
// A neighbour past the coarse block's last column or row is the pixel
// itself, so analysis and synthesis are exact inverses up to saturation.
template <typename Apply>
void predictWalk(uint8_t* fine, int32_t finePitch, const uint8_t* coarse, int32_t coarsePitch, int32_t cw,
                 int32_t ch, int32_t dx, int32_t dy, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Apply apply)
{
    for (int32_t fy = y0; fy < y1; ++fy) {
        const int32_t v = fy - dy;
        const int32_t Y = v >> 1;
        // Clamping the second row to the last one makes the mean of an odd row at the bottom equal
        // to that row itself.
        const int32_t Y1 = std::min(Y + 1, ch - 1);
        const uint8_t* r0 = coarse + static_cast<ptrdiff_t>(std::min(Y, ch - 1)) * coarsePitch;
        const uint8_t* r1 = coarse + static_cast<ptrdiff_t>(Y1) * coarsePitch;
        uint8_t* row = fine + static_cast<ptrdiff_t>(fy) * finePitch;
        const bool oddRow = (v & 1) != 0;
        for (int32_t fx = x0; fx < x1; ++fx) {
            const int32_t u = fx - dx;
            const int32_t X = std::min(u >> 1, cw - 1);
            const int32_t X1 = std::min(X + 1, cw - 1);
            int32_t p;
            if (!(u & 1)) {
                p = oddRow ? (r0[X] + r1[X]) >> 1 : r0[X];
            } else if (!oddRow) {
                p = (r0[X] + r0[X1]) >> 1;
            } else {
                // The column means are taken and truncated first, then their mean, just as
                // predictWord does. The order matters: columns (1, 0) and (1, 2) give 0 and 1,
                // then 0, while one sum of all four would give 1.
                p = (((r0[X] + r1[X]) >> 1) + ((r0[X1] + r1[X1]) >> 1)) >> 1;
            }
            // The callback gets the sample by reference and overwrites it, so each position must
            // be visited once.
            apply(row[fx], p);
        }
    }
}

} // namespace

// ---------------------------------------------------------------- blocks

int32_t B_Init_Ex(SLDMemCtx mem, SLDBlock* blk, uint32_t format, int32_t width, int32_t height)
{
    if (!blk)
        return SLD_ERR_ARG;
    // The geometry is written on every call, but memory is allocated only while data is null. A
    // caller may therefore preset data and pitch to lay the block over memory it already has,
    // which must be large enough for the new size.
    blk->format = format;
    blk->width = width;
    blk->height = height;
    if (!blk->data) {
        // The pitch counts samples, so the byte total below needs the factor b for the sample
        // size.
        blk->pitch = alignMemLength(width);
        const int32_t b = std::max<int32_t>(1, static_cast<int32_t>(SLDFmtBytes(format)));
        const size_t bytes = static_cast<size_t>(std::max(0, height)) * std::max(0, blk->pitch) * b;
        // A block without area still gets four bytes, so its data pointer is set and a later init
        // does not allocate again.
        blk->data = static_cast<uint8_t*>(memAllocEx(mem, bytes ? bytes : 4));
        if (!blk->data)
            return SLD_ERR_MEMORY;
        // Zeroed, so that margins an image too small to mirror leaves unfilled
        // still read the same on every run.
        std::memset(blk->data, 0, bytes);
    }
    return SLD_OK;
}

int32_t B_Init(SLDBlock* blk, uint32_t format, int32_t width, int32_t height)
{
    return B_Init_Ex(nullptr, blk, format, width, height);
}

int32_t B_Create(SLDMemCtx mem, SLDBlock* blk, uint32_t format, int32_t width, int32_t height)
{
    return B_Init_Ex(mem, blk, format, width, height);
}

void B_Release(SLDMemCtx mem, SLDBlock* blk)
{
    if (!blk)
        return;
    // Only the pointer is cleared, so a later init allocates anew. A block laid over another
    // block's memory must have its pointer nulled instead of coming here.
    memFreeEx(mem, blk->data);
    blk->data = nullptr;
}

int32_t B_UpdateBlock(SLDBlock* blk, uint8_t* img, int32_t imgPitch, uint32_t imgSample, int32_t step,
                      int32_t index, int32_t x, int32_t y, int32_t load)
{
    if (!blk || !img)
        return SLD_ERR_ARG;
    const int32_t b = static_cast<int32_t>(SLDFmtBytes(imgSample));
    // x counts pixels and step the samples from one pixel to the next: with pitch 100, step 3 and
    // one-byte samples, pixel (10, 2) starts at byte 230. Nothing is clipped here; the block's
    // whole area must lie in the image.
    uint8_t* win = img + (static_cast<ptrdiff_t>(y) * imgPitch + static_cast<ptrdiff_t>(x) * step) * b;
    return AccessChannel(win, imgPitch, blk->data, blk->pitch, blk->width, blk->height, index, step, imgSample, load);
}

int32_t BE_Init_Ex(SLDMemCtx mem, SLDBlockExt* blk, uint32_t format, const SLDRect* margins, int32_t width,
                   int32_t height)
{
    if (!blk)
        return SLD_ERR_ARG;
    const SLDRect m = margins ? *margins : SLDRect{0, 0, 0, 0};
    blk->left = m.left;
    blk->top = m.top;
    blk->right = m.right;
    blk->bottom = m.bottom;
    // width and height describe the valid area and the margins come on top: 64 with 8 on each side
    // makes a buffer 80 wide.
    return B_Init_Ex(mem, blk, format, width + m.left + m.right, height + m.top + m.bottom);
}

int32_t BE_Create(SLDMemCtx mem, SLDBlockExt* blk, uint32_t format, const SLDRect* margins, int32_t width,
                  int32_t height)
{
    return BE_Init_Ex(mem, blk, format, margins, width, height);
}

int32_t BE_Init(SLDMemCtx mem, SLDBlockExt* blk, uint32_t format, const SLDRect* margins, int32_t width,
                int32_t height)
{
    return BE_Init_Ex(mem, blk, format, margins, width, height);
}

void BE_Release(SLDMemCtx mem, SLDBlockExt* blk)
{
    B_Release(mem, blk);
}

// Returns a header on the area inside the margins. It shares the buffer and must not be released;
// without data it is an empty block.
SLDBlock BE_ValidBlock(const SLDBlockExt* blk)
{
    SLDBlock b{};
    if (!blk || !blk->data)
        return b;
    b.data = blk->data + static_cast<ptrdiff_t>(blk->top) * blk->pitch + blk->left;
    b.format = blk->format;
    b.width = blk->width - blk->left - blk->right;
    b.height = blk->height - blk->top - blk->bottom;
    b.pitch = blk->pitch;
    return b;
}

int32_t CB_Init_Ex(SLDMemCtx mem, SLDCBlock* blk, uint32_t format, const SLDRect* margins, int32_t width,
                   int32_t height, int32_t imgWidth, int32_t imgHeight)
{
    if (!blk)
        return SLD_ERR_ARG;
    // The image size is kept with the block, as it decides later which buffer pixels are real and
    // which are mirrored.
    blk->imgWidth = imgWidth;
    blk->imgHeight = imgHeight;
    blk->x = 0;
    blk->y = 0;
    return BE_Init_Ex(mem, blk, format, margins, width, height);
}

int32_t CB_Create(SLDMemCtx mem, SLDCBlock* blk, uint32_t format, const SLDRect* margins, int32_t width,
                  int32_t height, int32_t imgWidth, int32_t imgHeight)
{
    return CB_Init_Ex(mem, blk, format, margins, width, height, imgWidth, imgHeight);
}

int32_t CB_Init(SLDMemCtx mem, SLDCBlock* blk, uint32_t format, const SLDRect* margins, int32_t width,
                int32_t height, int32_t imgWidth, int32_t imgHeight)
{
    return CB_Init_Ex(mem, blk, format, margins, width, height, imgWidth, imgHeight);
}

void CB_Release(SLDMemCtx mem, SLDCBlock* blk)
{
    B_Release(mem, blk);
}

// Moves the valid corner inside the same buffer. left changes by as much as x, so x - left, the
// image column of buffer column 0, stays put: from x = 16, left = 8 to x = 8 gives left = 0, and
// the origin is 8 both times. right and bottom are left to the caller.
void CB_OffSetValidRect(SLDCBlock* blk, int32_t x, int32_t y)
{
    blk->left += x - blk->x;
    blk->top += y - blk->y;
    blk->x = x;
    blk->y = y;
}

// Extends the filled rectangle `in` outwards by reflection about its edge pixels, which are not
// repeated themselves. It handles one-byte samples only and returns silently for others or for an
// empty rectangle.
void MirrorFill(uint8_t* buf, int32_t width, int32_t height, int32_t pitch, uint32_t format, const SLDRect* in)
{
    if (!buf || !in || SLDFmtBytes(format) != 1)
        return;
    const int32_t l0 = in->left, t0 = in->top, r0 = in->right, b0 = in->bottom;
    if (l0 >= r0 || t0 >= b0)
        return;
    // Right band end: never past the buffer, and never reading left of it.
    const int32_t rightEnd = std::min({width, 2 * r0 - l0, 2 * r0 - 1});
    // For a filled range 2 to 5 in a buffer 8 wide, columns 1 and 0 take columns 3 and 4, and
    // columns 6 and 7 take columns 4 and 3. The left side goes first because the right band may
    // reach back to column l0 - 1.
    for (int32_t y = t0; y < b0; ++y) {
        uint8_t* row = buf + static_cast<ptrdiff_t>(y) * pitch;
        for (int32_t k = 1; k <= l0 && l0 + k < r0; ++k)
            row[l0 - k] = row[l0 + k];
        for (int32_t c = r0; c < rightEnd; ++c)
            row[c] = row[2 * (r0 - 1) - c];
    }
    const int32_t filled = std::max(rightEnd, r0);
    // Whole rows are copied, side bands included, so the corners come out mirrored both ways. This
    // is why the columns must be done before the rows. A band too short to reflect leaves the
    // outer margin rows as they were.
    for (int32_t k = 1; k <= t0 && t0 + k < b0; ++k)
        std::memcpy(buf + static_cast<ptrdiff_t>(t0 - k) * pitch, buf + static_cast<ptrdiff_t>(t0 + k) * pitch,
                    static_cast<size_t>(filled));
    // The same bounds as on the right: row t0 - 1 is the furthest one read back, and never a row
    // before the buffer.
    const int32_t bottomEnd = std::min({height, 2 * b0 - t0, 2 * b0 - 1});
    for (int32_t r = b0; r < bottomEnd; ++r)
        std::memcpy(buf + static_cast<ptrdiff_t>(r) * pitch, buf + static_cast<ptrdiff_t>(2 * (b0 - 1) - r) * pitch,
                    static_cast<size_t>(filled));
}

void BE_MirrorFill(SLDBlockExt* blk)
{
    if (!blk || !blk->data)
        return;
    // Every margin is mirrored here, wherever the block lies. CB_AutoMirrorFill instead keeps
    // margins that hold real image pixels.
    const SLDRect in{blk->left, blk->top, blk->width - blk->right, blk->height - blk->bottom};
    MirrorFill(blk->data, blk->width, blk->height, blk->pitch, blk->format, &in);
}

void CB_AutoMirrorFill(SLDCBlock* blk, int32_t, int32_t)
{
    if (!blk || !blk->data)
        return;
    SLDRect in;
    // This is the buffer column of image column 0, or 0 when the block starts further in. At x =
    // 64 with left 8 it is 0, so the left margin keeps its image pixels.
    in.left = std::max(0, blk->left - blk->x);
    in.top = std::max(0, blk->top - blk->y);
    // One past the buffer column of the last image column: for an image 100 wide, x = 64 and left
    // 8 it is 44, so a buffer 80 wide is mirrored from column 44 on.
    in.right = std::min(blk->width, blk->left + blk->imgWidth - blk->x);
    in.bottom = std::min(blk->height, blk->top + blk->imgHeight - blk->y);
    MirrorFill(blk->data, blk->width, blk->height, blk->pitch, blk->format, &in);
}

int32_t CB_UpdateValid(SLDCBlock* blk, int32_t load, uint8_t* img, int32_t imgPitch, uint32_t imgSample,
                       int32_t step, int32_t index)
{
    if (!blk)
        return SLD_ERR_ARG;
    // A corner outside the image counts as success with nothing moved.
    if (blk->x < 0 || blk->y < 0 || blk->x >= blk->imgWidth || blk->y >= blk->imgHeight)
        return SLD_OK;
    // The valid area goes over whole, without a cut at the image's far edges, so the caller sets
    // the margins to keep it inside; GetValidBlock does that.
    SLDBlock inner;
    inner.data = blk->data + static_cast<ptrdiff_t>(blk->top) * blk->pitch + blk->left;
    inner.format = blk->format;
    inner.width = blk->width - blk->left - blk->right;
    inner.height = blk->height - blk->top - blk->bottom;
    inner.pitch = blk->pitch;
    return B_UpdateBlock(&inner, img, imgPitch, imgSample, step, index, blk->x, blk->y, load);
}

int32_t CB_Synthesis(SLDMemCtx, SLDCBlock* dst, SLDCBlock* detail, SLDCBlock* coarse)
{
    if (!dst || !detail || !coarse)
        return SLD_ERR_ARG;
    // The destination seen with the detail's geometry.
    SLDCBlock view = *detail;
    // Shifted by the difference of the margins so that one index means the same image pixel in
    // both: margins of 8 and 2 move it six columns. This relies on both blocks having the same
    // position.
    view.data = dst->data + static_cast<ptrdiff_t>(dst->top - detail->top) * dst->pitch + (dst->left - detail->left);
    view.pitch = dst->pitch;
    view.format = dst->format;
    int32_t dx = 0, dy = 0;
    SLDRect r;
    if (predictedRect(view, *coarse, &dx, &dy, &r)) {
        // Equal memory means that the detail was made in place, and the prediction is added to the
        // residual where it stands. Otherwise the prediction goes to the destination first and the
        // detail is added to it. Each branch undoes the matching one in PB_Analysis; the first
        // truncates its means, the second rounds them, so they cannot be mixed.
        if (view.data == detail->data && view.pitch == detail->pitch) {
            SLDSynthesisBlock(view.data, view.pitch, coarse->data, coarse->pitch, coarse->width, coarse->height,
                              coarse->format, dx, dy, r.left, r.top, r.right, r.bottom);
        } else {
            SLDExpandBlock(coarse->data, coarse->pitch, coarse->width, coarse->height, coarse->format, view.data,
                           view.pitch, dx, dy, r.left, r.top, r.right, r.bottom);
            const ptrdiff_t vo = static_cast<ptrdiff_t>(r.top) * view.pitch + r.left;
            const ptrdiff_t dOff = static_cast<ptrdiff_t>(r.top) * detail->pitch + r.left;
            const int32_t rc = SLDImgAdd(view.data + vo, view.pitch, SLD_SAMPLE_U8, detail->data + dOff,
                                         detail->pitch, detail->format, view.data + vo, view.pitch, SLD_SAMPLE_U8,
                                         r.right - r.left, r.bottom - r.top);
            if (rc != SLD_OK)
                return rc;
        }
    }
    // The next finer level is predicted from this one and may read its margins, so they are
    // refilled after the sum.
    CB_AutoMirrorFill(dst, 0, 0);
    return SLD_OK;
}

// Returns a header on the same buffer whose valid area is all of the buffer that lies in the
// image, margins included. Loading through it fills margins with real neighbouring pixels where
// there are some.
SLDCBlock GetValidBlock(const SLDCBlock* blk)
{
    SLDCBlock v{};
    if (!blk)
        return v;
    v = *blk;
    CB_OffSetValidRect(&v, std::max(0, originX(*blk)), std::max(0, originY(*blk)));
    // The overhang past the image: origin 56, width 80 and an image 100 wide give 36, which leaves
    // 44 valid columns.
    v.right = std::max(0, originX(*blk) + blk->width - blk->imgWidth);
    v.bottom = std::max(0, originY(*blk) + blk->height - blk->imgHeight);
    return v;
}

int32_t CB_LoadBlock(SLDCBlock* blk, uint8_t* img, int32_t imgPitch, uint32_t imgSample, int32_t step,
                     int32_t index)
{
    if (!blk || !blk->data || !img)
        return SLD_ERR_ARG;
    SLDCBlock v = GetValidBlock(blk);
    // A buffer wholly outside the image has no valid area, and the load is skipped.
    if (v.width - v.left - v.right > 0 && v.height - v.top - v.bottom > 0) {
        const int32_t rc = CB_UpdateValid(&v, 1, img, imgPitch, imgSample, step, index);
        if (rc != SLD_OK)
            return rc;
    }
    CB_AutoMirrorFill(blk, 0, 0);
    return SLD_OK;
}

int32_t CB_Reduce(const SLDCBlock* fine, SLDCBlock* coarse, int32_t clip)
{
    if (!fine || !coarse || !fine->data || !coarse->data)
        return SLD_ERR_ARG;
    const int32_t ocx = originX(*coarse), ocy = originY(*coarse);
    // Fine buffer position of coarse buffer pixel (0, 0).
    const int32_t dx = 2 * ocx - originX(*fine);
    const int32_t dy = 2 * ocy - originY(*fine);
    // The first coarse column whose fine position 2X + dx is not negative: dx = -3 gives 2, as 2 *
    // 2 - 3 = 1.
    int32_t x0 = std::max(0, ceilHalf(-dx));
    int32_t y0 = std::max(0, ceilHalf(-dy));
    // One past the last coarse column whose fine position is still in the buffer: a width of 9 at
    // dx = 0 gives 5, and column 4 reads fine column 8.
    int32_t x1 = std::min(coarse->width, ceilHalf(fine->width - dx));
    int32_t y1 = std::min(coarse->height, ceilHalf(fine->height - dy));
    // Clipping leaves coarse pixels outside the image alone. Without it they are computed from the
    // fine block's margins, which must then be filled.
    if (clip) {
        x0 = std::max(x0, -ocx);
        y0 = std::max(y0, -ocy);
        x1 = std::min(x1, coarse->imgWidth - ocx);
        y1 = std::min(y1, coarse->imgHeight - ocy);
    }
    SLDReduceBlock(fine->data, fine->pitch, fine->width, fine->height, fine->format, coarse->data, coarse->pitch,
                   coarse->format, dx, dy, x0, y0, x1, y1);
    return SLD_OK;
}

int32_t CB_Expand(const SLDCBlock* coarse, SLDCBlock* fine, int32_t clip)
{
    if (!fine || !coarse || !fine->data || !coarse->data)
        return SLD_ERR_ARG;
    int32_t dx = 0, dy = 0;
    SLDRect r;
    // With clip, an empty overlap is success and fine stays unchanged. Without it only the two
    // buffers limit the rectangle, so margins outside the image are predicted as well.
    if (clip) {
        if (!predictedRect(*fine, *coarse, &dx, &dy, &r))
            return SLD_OK;
    } else {
        dx = 2 * originX(*coarse) - originX(*fine);
        dy = 2 * originY(*coarse) - originY(*fine);
        r = SLDRect{std::max(0, dx), std::max(0, dy), std::min(fine->width, dx + 2 * coarse->width),
                    std::min(fine->height, dy + 2 * coarse->height)};
    }
    SLDExpandBlock(coarse->data, coarse->pitch, coarse->width, coarse->height, coarse->format, fine->data, fine->pitch,
                   dx, dy, r.left, r.top, r.right, r.bottom);
    return SLD_OK;
}

// ---------------------------------------------------------------- pyramids

int32_t PB_CreateFrame(SLDMemCtx mem, SLDPyramid* pyd, int32_t n)
{
    if (!pyd)
        return SLD_ERR_ARG;
    if (!pyd->levels && n > 0) {
        // n levels and n - 1 details share one allocation: four levels make seven records, with
        // the details from index 4 on. The coarsest level has no detail.
        const size_t count = static_cast<size_t>(2 * n - 1);
        auto* recs = static_cast<SLDCBlock*>(memAllocEx(mem, count * sizeof(SLDCBlock)));
        if (!recs)
            return SLD_ERR_MEMORY;
        // Null data pointers are what makes the later init allocate the buffers.
        std::memset(static_cast<void*>(recs), 0, count * sizeof(SLDCBlock));
        pyd->levels = recs;
        pyd->details = n > 1 ? recs + n : nullptr;
    }
    // An existing frame is kept and only the count changes, so n must not exceed the number it was
    // allocated for.
    pyd->levelCount = n;
    return SLD_OK;
}

void PB_ReleaseFrame(SLDMemCtx mem, SLDPyramid* pyd)
{
    if (!pyd)
        return;
    // Frees the records of levels and details together, but not the pixel buffers they point to.
    // PB_Release has to run first, while the records still exist.
    memFreeEx(mem, pyd->levels);
    pyd->levels = nullptr;
    pyd->details = nullptr;
    pyd->levelCount = 0;
}

int32_t PB_Init_Ex(SLDMemCtx mem, SLDPyramid* pyd, uint32_t format, int32_t imgWidth, int32_t imgHeight,
                   const SLDSize* blockSize, const SLDRect* levelMargins, const SLDRect* detailMargins, int32_t n,
                   int32_t inPlace)
{
    if (!pyd)
        return SLD_ERR_ARG;
    if (n <= 0)
        return SLD_OK;
    int32_t rc = PB_CreateFrame(mem, pyd, n);
    if (rc != SLD_OK)
        return rc;
    SLDRect M = levelMargins ? *levelMargins : SLDRect{0, 0, 0, 0};
    const SLDRect D = detailMargins ? *detailMargins : SLDRect{0, 0, 0, 0};
    int32_t sw = blockSize ? blockSize->width : imgWidth;
    int32_t sh = blockSize ? blockSize->height : imgHeight;
    int32_t iw = imgWidth, ih = imgHeight;
    for (int32_t i = 0; i < n; ++i) {
        // Level margins are raised to the detail margins at each level, since they halve on the
        // way down. The detail area then fits inside the level's buffer, and M - D below is not
        // negative.
        M.left = std::max(M.left, D.left);
        M.top = std::max(M.top, D.top);
        M.right = std::max(M.right, D.right);
        M.bottom = std::max(M.bottom, D.bottom);
        SLDCBlock* lv = &pyd->levels[i];
        rc = CB_Init_Ex(mem, lv, format, &M, sw, sh, iw, ih);
        if (rc != SLD_OK)
            return rc;
        if (i == n - 1)
            break;
        SLDCBlock* dt = &pyd->details[i];
        // With data and pitch preset, the init below finds memory and allocates none. The detail
        // then overlays the level, aligned so that both valid areas start at the same pixel.
        if (inPlace) {
            dt->data = lv->data + static_cast<ptrdiff_t>(M.top - D.top) * lv->pitch + (M.left - D.left);
            dt->pitch = lv->pitch;
        }
        rc = CB_Init_Ex(mem, dt, format | 0x100u, &D, sw, sh, iw, ih);
        if (rc != SLD_OK)
            return rc;
        // A coarse pixel stands on each even fine column. A left margin of 5 reaches columns -4
        // and -2 and so becomes 2, while the right one is rounded up to 3.
        M.left >>= 1;
        M.top >>= 1;
        M.right = (M.right + 1) >> 1;
        M.bottom = (M.bottom + 1) >> 1;
        // Rounded up so that the last even column of an odd size keeps its coarse pixel: an image
        // 101 wide goes to 51, then 26.
        sw = (sw + 1) >> 1;
        sh = (sh + 1) >> 1;
        iw = (iw + 1) >> 1;
        ih = (ih + 1) >> 1;
    }
    return SLD_OK;
}

int32_t PB_Create(SLDMemCtx mem, SLDPyramid* pyd, uint32_t format, int32_t imgWidth, int32_t imgHeight,
                  const SLDSize* blockSize, const SLDRect* levelMargins, const SLDRect* detailMargins, int32_t n,
                  int32_t inPlace)
{
    return PB_Init_Ex(mem, pyd, format, imgWidth, imgHeight, blockSize, levelMargins, detailMargins, n, inPlace);
}

void PB_SetPosEx(SLDPyramid* pyd, int32_t x, int32_t y, int32_t w, int32_t h, int32_t imgWidth, int32_t imgHeight)
{
    if (!pyd || !pyd->levels)
        return;
    for (int32_t i = 0; i < pyd->levelCount; ++i) {
        const int32_t xi = x >> i;
        const int32_t yi = y >> i;
        // The part past the image's right edge is cut from the width: x = 64 and w = 64 in an
        // image 100 wide cut 28 and leave 36 plus margins. Only headers change, so w and h must
        // not exceed the block size given at creation.
        const int32_t cutW = std::max(0, xi + w - imgWidth);
        const int32_t cutH = std::max(0, yi + h - imgHeight);
        SLDCBlock* lv = &pyd->levels[i];
        lv->x = xi;
        lv->y = yi;
        lv->width = w + lv->left + lv->right - cutW;
        lv->height = h + lv->top + lv->bottom - cutH;
        if (i < pyd->levelCount - 1) {
            SLDCBlock* dt = &pyd->details[i];
            dt->x = xi;
            dt->y = yi;
            dt->width = w + dt->left + dt->right - cutW;
            dt->height = h + dt->top + dt->bottom - cutH;
        }
        // The block halves rounding down, within the rounded-up size allocated for the level; the
        // image size rounds up as it did at creation.
        w >>= 1;
        h >>= 1;
        imgWidth = (imgWidth + 1) >> 1;
        imgHeight = (imgHeight + 1) >> 1;
    }
}

void PB_SetPos(SLDPyramid* pyd, int32_t x, int32_t y)
{
    if (!pyd || !pyd->levels)
        return;
    for (int32_t i = 0; i < pyd->levelCount; ++i) {
        // Only the position moves here. Widths stay as they are, and an overhang is left for the
        // clipping and mirroring steps to handle.
        pyd->levels[i].x = x >> i;
        pyd->levels[i].y = y >> i;
        if (i + 1 < pyd->levelCount) {
            pyd->details[i].x = x >> i;
            pyd->details[i].y = y >> i;
        }
    }
}

// Works from fine to coarse, reducing each level before its detail is made. That order is needed
// because an in-place detail overwrites the level it was taken from. At the end the coarsest level
// holds an image and the details hold signed residuals.
int32_t PB_Analysis(SLDMemCtx, SLDPyramid* pyd, SLDCBlock* copies)
{
    if (!pyd)
        return SLD_ERR_ARG;
    for (int32_t i = 0; i + 1 < pyd->levelCount; ++i) {
        SLDCBlock* fine = &pyd->levels[i];
        SLDCBlock* coarse = &pyd->levels[i + 1];
        // Levels of another sample type end the work with success, leaving this and the coarser
        // levels as they were.
        if (SLDFmtSample(fine->format) != SLD_SAMPLE_U8)
            return SLD_OK;
        // 1. Reduce into the part of the coarse buffer that lies in the image
        //    and whose sources lie in the fine buffer.
        const int32_t ocx = originX(*coarse), ocy = originY(*coarse);
        const int32_t dxr = 2 * ocx - originX(*fine);
        const int32_t dyr = 2 * ocy - originY(*fine);
        // In order: the buffer's start, image column 0, and the first coarse column whose source
        // lies in the fine buffer.
        const int32_t x0 = std::max({0, -ocx, ceilHalf(-dxr)});
        const int32_t y0 = std::max({0, -ocy, ceilHalf(-dyr)});
        const int32_t x1 = std::min({coarse->width, coarse->imgWidth - ocx, ceilHalf(fine->width - dxr)});
        const int32_t y1 = std::min({coarse->height, coarse->imgHeight - ocy, ceilHalf(fine->height - dyr)});
        SLDReduceBlock(fine->data, fine->pitch, fine->width, fine->height, fine->format, coarse->data, coarse->pitch,
                       coarse->format, dxr, dyr, x0, y0, x1, y1);
        // 2.
        CB_AutoMirrorFill(coarse, 0, 0);
        // Keeps the reduced image before the next round may turn it into a residual. copies is
        // indexed like the levels, entry 0 is not touched, and entries without data are skipped.
        // The smaller of the two valid areas is copied.
        if (copies) {
            SLDCBlock* cp = &copies[i + 1];
            if (cp->data)
                imageMemcpy(cp->data + static_cast<ptrdiff_t>(cp->top) * cp->pitch + cp->left, cp->pitch,
                            coarse->data + static_cast<ptrdiff_t>(coarse->top) * coarse->pitch + coarse->left,
                            coarse->pitch, std::min(cp->width - cp->left - cp->right,
                                                    coarse->width - coarse->left - coarse->right),
                            std::min(cp->height - cp->top - cp->bottom,
                                     coarse->height - coarse->top - coarse->bottom));
        }
        // 3. Detail.
        SLDCBlock* detail = &pyd->details[i];
        int32_t dx = 0, dy = 0;
        SLDRect r;
        // The coarse margins had to be filled by now: in an image 10 wide, fine column 9 is
        // predicted from coarse columns 4 and 5, and column 5 lies outside the coarse image.
        if (predictedRect(*detail, *coarse, &dx, &dy, &r)) {
            const bool inPlace = sharesBuffer(*detail, *fine);
            if (inPlace) {
                SLDAnalysisBlock(detail->data, detail->pitch, coarse->data, coarse->pitch, coarse->width,
                                 coarse->height, coarse->format, dx, dy, r.left, r.top, r.right, r.bottom);
            } else {
                // With a buffer of its own the detail first receives the prediction, then fine
                // minus prediction on top of it, stored as signed bytes. The fine level survives
                // unchanged.
                SLDExpandBlock(coarse->data, coarse->pitch, coarse->width, coarse->height, coarse->format,
                               detail->data, detail->pitch, dx, dy, r.left, r.top, r.right, r.bottom);
                // Fine samples at the same image positions.
                const int32_t fx = r.left + originX(*detail) - originX(*fine);
                const int32_t fy = r.top + originY(*detail) - originY(*fine);
                // The detail and the level have different margins, so the same image pixel has one
                // index here and another, (fx, fy), in the level.
                uint8_t* d = detail->data + static_cast<ptrdiff_t>(r.top) * detail->pitch + r.left;
                const int32_t rc = SLDImgSubtract(fine->data + static_cast<ptrdiff_t>(fy) * fine->pitch + fx,
                                                  fine->pitch, SLD_SAMPLE_U8, d, detail->pitch, SLD_SAMPLE_U8, d,
                                                  detail->pitch, SLD_SAMPLE_I8, r.right - r.left, r.bottom - r.top);
                if (rc != SLD_OK)
                    return rc;
            }
        }
        // 4.
        CB_AutoMirrorFill(detail, 0, 0);
    }
    return SLD_OK;
}

int32_t PB_Synthesis(SLDMemCtx mem, SLDPyramid* pyd)
{
    if (!pyd)
        return SLD_ERR_ARG;
    // Runs from the second coarsest level to the finest, because each one needs the coarser level
    // already restored. A single level has nothing to add.
    for (int32_t i = pyd->levelCount - 2; i >= 0; --i) {
        const int32_t rc = CB_Synthesis(mem, &pyd->levels[i], &pyd->details[i], &pyd->levels[i + 1]);
        if (rc != SLD_OK)
            return rc;
    }
    return SLD_OK;
}

void PB_Release(SLDMemCtx mem, SLDPyramid* pyd)
{
    if (!pyd || !pyd->levels)
        return;
    for (int32_t i = 0; i < pyd->levelCount; ++i) {
        if (i + 1 < pyd->levelCount) {
            SLDCBlock* dt = &pyd->details[i];
            // An in-place detail goes with its level's buffer, and freeing it too would free
            // memory inside that buffer. The test reads the level's data pointer, so details are
            // handled before the level is released.
            if (!sharesBuffer(*dt, pyd->levels[i]))
                CB_Release(mem, dt);
            dt->data = nullptr;
        }
        // The records stay, with null data, so the pyramid can be initialised again;
        // PB_ReleaseFrame frees them.
        CB_Release(mem, &pyd->levels[i]);
    }
}

// ---------------------------------------------------------------- image pyramids

namespace {

// Chroma reduction of a format: 0 none, 1 width, 2 width and height;
// -1 for a format the pyramid does not handle.
int32_t chromaReduction(uint32_t format)
{
    if (format == SLD_IFMT_YUV422P)
        return -1;
    const uint32_t top = SLDFmtTopByte(format & ~0x10000000u);
    // These formats store chroma in each row, but one chroma row here serves a pair of image rows,
    // so the height is halved as well.
    if (top == 0x20)
        return 2;  // YUYV
    const uint32_t family = SLDFmtFamily(format);
    if (family == 0)
        return 0;
    if (family == 1)
        return 1;
    if (family == 2)
        return 2;
    return -1;
}

} // namespace

int32_t IPB_CreateFrame(SLDMemCtx mem, SLDImgPyramid* ipb, int32_t k, int32_t lumaLevels, int32_t chromaLevels)
{
    if (!ipb)
        return SLD_ERR_ARG;
    if (!ipb->pyramids) {
        auto* p = static_cast<SLDPyramid*>(memAllocEx(mem, sizeof(SLDPyramid) * static_cast<size_t>(k)));
        if (!p)
            return SLD_ERR_MEMORY;
        // Zeroed records tell PB_CreateFrame that no frame exists yet.
        std::memset(p, 0, sizeof(SLDPyramid) * static_cast<size_t>(k));
        ipb->pyramids = p;
        // Set before the frames of the planes are made, so that after a failure IPB_ReleaseFrame
        // finds whatever was created.
        ipb->planeCount = k;
        for (int32_t i = 0; i < k; ++i) {
            const int32_t rc = PB_CreateFrame(mem, &p[i], i == 0 ? lumaLevels : chromaLevels);
            if (rc != SLD_OK)
                return rc;
        }
    } else {
        // For an existing frame the plane count k is ignored and only the level counts change;
        // they must fit the frames made earlier.
        for (int32_t i = 0; i < ipb->planeCount; ++i)
            ipb->pyramids[i].levelCount = i == 0 ? lumaLevels : chromaLevels;
    }
    return SLD_OK;
}

void IPB_ReleaseFrame(SLDMemCtx mem, SLDImgPyramid* ipb)
{
    if (!ipb)
        return;
    if (ipb->pyramids) {
        for (int32_t i = 0; i < ipb->planeCount; ++i)
            PB_ReleaseFrame(mem, &ipb->pyramids[i]);
        memFreeEx(mem, ipb->pyramids);
    }
    ipb->pyramids = nullptr;
    ipb->planeCount = 0;
}

int32_t IPB_Init_Ex(SLDMemCtx mem, SLDImgPyramid* ipb, uint32_t format, int32_t imgWidth, int32_t imgHeight,
                    const SLDSize* blockSize, const SLDRect* levelMargins, const SLDRect* detailMargins,
                    int32_t lumaLevels, int32_t chromaLevels, int32_t inPlace)
{
    if (!ipb)
        return SLD_ERR_ARG;
    const int32_t red = chromaReduction(format);
    if (red < 0)
        return SLD_ERR_FORMAT;
    // Without chroma levels only the first plane gets a pyramid, and the size test further down
    // does not apply.
    const int32_t k = chromaLevels > 0 ? static_cast<int32_t>(SLDFmtChannels(format)) : 1;
    int32_t rc = IPB_CreateFrame(mem, ipb, k, lumaLevels, chromaLevels);
    if (rc != SLD_OK)
        return rc;
    const uint32_t sample = format & 0xFFF0u;
    const SLDSize bs = blockSize ? *blockSize : SLDSize{imgWidth, imgHeight};
    const SLDRect lm = levelMargins ? *levelMargins : SLDRect{0, 0, 0, 0};
    rc = PB_Init_Ex(mem, &ipb->pyramids[0], sample, imgWidth, imgHeight, &bs, &lm, detailMargins, lumaLevels,
                    inPlace);
    if (rc != SLD_OK)
        return rc;
    SLDSize cbs = bs;
    SLDRect cm = lm;
    int32_t cw = imgWidth, ch = imgHeight;
    // Chroma halves rounding down, unlike the levels inside a pyramid: an image 101 wide has 50
    // chroma columns. The level margins halve too, but the detail margins are handed on whole, and
    // PB_Init_Ex raises the level margins to them where needed.
    if (red >= 1) {
        cw /= 2;
        cbs.width /= 2;
        cm.left /= 2;
        cm.right /= 2;
    }
    if (red >= 2) {
        ch /= 2;
        cbs.height /= 2;
        cm.top /= 2;
        cm.bottom /= 2;
    }
    // A subsampled image one pixel wide or high has no chroma to filter.
    if (k > 1 && (cw < 1 || ch < 1 || cbs.width < 1 || cbs.height < 1))
        return SLD_ERR_SIZE;
    for (int32_t p = 1; p < k; ++p) {
        // An error leaves the planes built so far in place, and IPB_Release can free them.
        rc = PB_Init_Ex(mem, &ipb->pyramids[p], sample, cw, ch, &cbs, &cm, detailMargins, chromaLevels, inPlace);
        if (rc != SLD_OK)
            return rc;
    }
    return SLD_OK;
}

int32_t IPB_Create(SLDMemCtx mem, SLDImgPyramid* ipb, uint32_t format, int32_t imgWidth, int32_t imgHeight,
                   const SLDSize* blockSize, const SLDRect* levelMargins, const SLDRect* detailMargins,
                   int32_t lumaLevels, int32_t chromaLevels, int32_t inPlace)
{
    return IPB_Init_Ex(mem, ipb, format, imgWidth, imgHeight, blockSize, levelMargins, detailMargins, lumaLevels,
                       chromaLevels, inPlace);
}

void IPB_SetPosEx(SLDImgPyramid* ipb, int32_t x, int32_t y, int32_t w, int32_t h, int32_t imgWidth,
                  int32_t imgHeight)
{
    if (!ipb || !ipb->pyramids || ipb->planeCount < 1 || !ipb->pyramids[0].levels)
        return;
    // The first plane's finest level is the reference from which each plane's subsampling is
    // worked out.
    const SLDCBlock& l0 = ipb->pyramids[0].levels[0];
    for (int32_t p = 0; p < ipb->planeCount; ++p) {
        SLDPyramid* pyd = &ipb->pyramids[p];
        if (!pyd->levels || pyd->levelCount <= 0)
            continue;
        const SLDCBlock& pl = pyd->levels[0];
        // The factor is recovered from the image sizes stored at creation: 101 / 50 gives 2 in
        // whole numbers, and equal sizes give 1. The lower bound of 1 keeps the divisions below
        // defined.
        const int32_t fx = pl.imgWidth > 0 ? std::max(1, l0.imgWidth / pl.imgWidth) : 1;
        const int32_t fy = pl.imgHeight > 0 ? std::max(1, l0.imgHeight / pl.imgHeight) : 1;
        PB_SetPosEx(pyd, x / fx, y / fy, w / fx, h / fy, imgWidth / fx, imgHeight / fy);
    }
}

void IPB_SetPos(SLDImgPyramid* ipb, int32_t x, int32_t y)
{
    if (!ipb || !ipb->pyramids || ipb->planeCount < 1 || !ipb->pyramids[0].levels)
        return;
    const SLDCBlock& l0 = ipb->pyramids[0].levels[0];
    for (int32_t p = 0; p < ipb->planeCount; ++p) {
        SLDPyramid* pyd = &ipb->pyramids[p];
        if (!pyd->levels || pyd->levelCount <= 0)
            continue;
        // Uses the same factors as IPB_SetPosEx, but the block sizes stay as they are.
        const SLDCBlock& pl = pyd->levels[0];
        const int32_t fx = pl.imgWidth > 0 ? std::max(1, l0.imgWidth / pl.imgWidth) : 1;
        const int32_t fy = pl.imgHeight > 0 ? std::max(1, l0.imgHeight / pl.imgHeight) : 1;
        PB_SetPos(pyd, x / fx, y / fy);
    }
}

namespace {

enum ChannelKind {
    kStep,         // byte x * step + index of row y
    kYuyvChroma,   // row 2y, byte 4x + index; stored to both rows of the pair
    // Groups of 16 bytes: eight luma samples, then four of each chroma channel.
    kY8C44Luma,
    kY8C44Chroma,  // index 8 (U) or 12 (V)
    // Groups of four bytes with the even column's luma at byte 2 and the odd column's at byte 0.
    kY1VY0ULuma,
    // Groups of four bytes with two luma samples in bytes 0 and 1.
    kY2C11Luma,
};

// Says where one channel's samples lie in an image, so that moveWindow can treat planar and packed
// layouts alike. It borrows the image memory. step counts for kStep alone; the other kinds have
// their spacing built into their offset formulas.
struct ChannelView
{
    ChannelKind kind;
    uint8_t* base;
    int32_t pitch;
    int32_t step;
    int32_t index;
    int32_t fullHeight;  // image rows (for the YUYV chroma store)
};

// offsetOf turns a block column into a byte offset within the image row. Loading and storing use
// the same mapping, so a block that is loaded and stored unchanged leaves the image as it was.
template <typename OffsetOf>
void moveRows(uint8_t* img, int32_t imgPitch, int32_t rowStep, uint8_t* blk, int32_t blkPitch, int32_t w, int32_t h,
              int32_t load, OffsetOf offsetOf)
{
    for (int32_t r = 0; r < h; ++r) {
        uint8_t* row = img + static_cast<ptrdiff_t>(r) * rowStep * imgPitch;
        uint8_t* b = blk + static_cast<ptrdiff_t>(r) * blkPitch;
        if (load) {
            for (int32_t c = 0; c < w; ++c)
                b[c] = row[offsetOf(c)];
        } else {
            for (int32_t c = 0; c < w; ++c)
                row[offsetOf(c)] = b[c];
        }
    }
}

void moveWindow(const ChannelView& v, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* blk, int32_t blkPitch,
                int32_t load)
{
    // Blocks that lie past the image arrive here with a zero or negative size and move nothing.
    if (w <= 0 || h <= 0)
        return;
    switch (v.kind) {
    case kStep:
        AccessChannel(v.base + static_cast<ptrdiff_t>(y) * v.pitch + static_cast<ptrdiff_t>(x) * v.step, v.pitch,
                      blk, blkPitch, w, h, v.index, v.step, SLD_SAMPLE_U8, load);
        break;
    case kYuyvChroma: {
        // One chroma sample covers two rows and four bytes, hence 2 * y and 4 * x.
        uint8_t* p = v.base + static_cast<ptrdiff_t>(2 * y) * v.pitch + static_cast<ptrdiff_t>(4) * x;
        // Tells whether the last row pair has its second row: four chroma rows over an image of 7
        // rows would need row 7, which does not exist, so the flag is 0.
        const int32_t lastOdd = 2 * (y + h - 1) + 1 < v.fullHeight ? 1 : 0;
        AccessChroma_YUYV_Reduced(p, v.pitch, blk, blkPitch, w, h, v.index, lastOdd, load);
        break;
    }
    case kY8C44Luma:
        // x goes into the formula instead of the base pointer, because the group depends on the
        // absolute image column: column 9 lies at byte 16 + 1 = 17.
        moveRows(v.base + static_cast<ptrdiff_t>(y) * v.pitch, v.pitch, 1, blk, blkPitch, w, h, load,
                 [x](int32_t c) { return ((x + c) >> 3) * 16 + ((x + c) & 7); });
        break;
    case kY8C44Chroma:
        // Chroma column 5 with index 12 lies at byte 16 + 12 + 1 = 29.
        moveRows(v.base + static_cast<ptrdiff_t>(y) * v.pitch, v.pitch, 1, blk, blkPitch, w, h, load,
                 [x, &v](int32_t c) { return ((x + c) >> 2) * 16 + v.index + ((x + c) & 3); });
        break;
    case kY1VY0ULuma:
        // Column 4 lies at byte 8 + 2 = 10, and column 5 at byte 8.
        moveRows(v.base + static_cast<ptrdiff_t>(y) * v.pitch, v.pitch, 1, blk, blkPitch, w, h, load,
                 [x](int32_t c) { return ((x + c) >> 1) * 4 + (((x + c) & 1) ? 0 : 2); });
        break;
    case kY2C11Luma:
        // Column 5 lies at byte 8 + 1 = 9.
        moveRows(v.base + static_cast<ptrdiff_t>(y) * v.pitch, v.pitch, 1, blk, blkPitch, w, h, load,
                 [x](int32_t c) { return ((x + c) >> 1) * 4 + ((x + c) & 1); });
        break;
    }
}

// Channel views for `planes` pyramids of the image; false when the layout
// cannot give them.
bool channelViews(SLDImg* img, int32_t planes, ChannelView* views)
{
    const uint32_t f = img->format;
    if (SLDFmtBytes(f) != 1)
        return false;
    const int32_t H = img->height;
    if (SLDFmtPlanar(f)) {
        if (SLDFmtIsSemiPlanar(f)) {
            views[0] = {kStep, img->p.plane[0], img->p.pitch[0], 1, 0, H};
            // Both chroma channels share the second plane, alternating byte by byte, so they
            // differ only in their index.
            views[1] = {kStep, img->p.plane[1], img->p.pitch[1], 2, 0, H};
            views[2] = {kStep, img->p.plane[1], img->p.pitch[1], 2, 1, H};
        } else {
            for (int32_t i = 0; i < 3; ++i)
                views[i] = {kStep, img->p.plane[i], img->p.pitch[i], 1, 0, H};
        }
        // Only the planes asked for need memory, so a luma-only pyramid works on an image without
        // chroma pointers.
        for (int32_t i = 0; i < planes; ++i)
            if (!views[i].base)
                return false;
        return true;
    }
    uint8_t* d = img->c.data;
    const int32_t pitch = img->c.pitch;
    if (!d)
        return false;
    const uint32_t top = SLDFmtTopByte(f);
    if (top == 0x00 && SLDFmtChannels(f) == 3) {
        for (int32_t i = 0; i < 3; ++i)
            views[i] = {kStep, d, pitch, 3, i, H};
        return true;
    }
    switch (f) {
    case SLD_IFMT_YUYV:
        views[0] = {kStep, d, pitch, 2, 0, H};
        // Chroma is read through row pairs here, while the case below steps through every row and
        // is halved in width alone.
        views[1] = {kYuyvChroma, d, pitch, 0, 1, H};
        views[2] = {kYuyvChroma, d, pitch, 0, 3, H};
        return true;
    case SLD_IFMT_UYVY:
        views[0] = {kStep, d, pitch, 2, 1, H};
        views[1] = {kStep, d, pitch, 4, 0, H};
        views[2] = {kStep, d, pitch, 4, 2, H};
        return true;
    case SLD_IFMT_Y8C44:
        views[0] = {kY8C44Luma, d, pitch, 0, 0, H};
        views[1] = {kY8C44Chroma, d, pitch, 0, 8, H};
        views[2] = {kY8C44Chroma, d, pitch, 0, 12, H};
        return true;
    case SLD_IFMT_Y1VY0U:
        views[0] = {kY1VY0ULuma, d, pitch, 0, 0, H};
        // There is no chroma view for this layout, so a pyramid with more planes is refused.
        return planes == 1;
    case SLD_IFMT_Y2C11:
        views[0] = {kY2C11Luma, d, pitch, 0, 0, H};
        return planes == 1;
    default:
        return false;
    }
}

} // namespace

int32_t IPB_UpdateBlock(SLDImgPyramid* ipb, SLDImg* img, int32_t load)
{
    if (!ipb || !img || !ipb->pyramids)
        return SLD_ERR_ARG;
    // Blocks of one image are moved by several workers at once: the planar
    // view is made on a copy of the record, never on the shared one.
    SLDImg view = *img;
    img = &view;
    const int32_t rc = SLDImgChunky2Plannar(img);
    if (rc != SLD_OK)
        return rc;
    // Neither side may ask for more than the other has: extra pyramids stay untouched, and extra
    // image channels are ignored.
    int32_t planes = ipb->planeCount;
    if (planes > static_cast<int32_t>(SLDFmtChannels(img->format)))
        planes = static_cast<int32_t>(SLDFmtChannels(img->format));
    ChannelView views[3] = {};
    if (!channelViews(img, planes, views))
        return SLD_ERR_FORMAT;
    for (int32_t p = 0; p < planes; ++p) {
        SLDPyramid* pyd = &ipb->pyramids[p];
        if (!pyd->levels || pyd->levelCount <= 0)
            continue;
        SLDCBlock* b = &pyd->levels[0];
        // A load fetches every buffer pixel that lies in the image, margins included, because the
        // filters need real neighbours. A store writes the valid area alone, so adjoining blocks
        // do not write over each other's pixels.
        if (load) {
            const int32_t ox = originX(*b), oy = originY(*b);
            const int32_t ix0 = std::max(0, ox), iy0 = std::max(0, oy);
            const int32_t ix1 = std::min(b->imgWidth, ox + b->width);
            const int32_t iy1 = std::min(b->imgHeight, oy + b->height);
            // The target is moved by the overhang: with origin -8 the first image column lands in
            // buffer column 8, and the mirror fill supplies columns 0 to 7.
            moveWindow(views[p], ix0, iy0, ix1 - ix0, iy1 - iy0,
                       b->data + static_cast<ptrdiff_t>(iy0 - oy) * b->pitch + (ix0 - ox), b->pitch, 1);
            CB_AutoMirrorFill(b, 0, 0);
        } else {
            // Cut at the image's far edge: 64 valid columns at x = 64 in an image 100 wide store
            // 36.
            const int32_t w = std::min(b->width - b->left - b->right, b->imgWidth - b->x);
            const int32_t h = std::min(b->height - b->top - b->bottom, b->imgHeight - b->y);
            moveWindow(views[p], b->x, b->y, w, h, b->data + static_cast<ptrdiff_t>(b->top) * b->pitch + b->left,
                       b->pitch, 0);
        }
    }
    return SLD_OK;
}

int32_t IPB_Analysis(SLDMemCtx mem, SLDImgPyramid* ipb)
{
    if (!ipb || !ipb->pyramids)
        return SLD_ERR_ARG;
    for (int32_t p = 0; p < ipb->planeCount; ++p) {
        // No copies are requested, so with in-place details the intermediate images are lost.
        const int32_t rc = PB_Analysis(mem, &ipb->pyramids[p], nullptr);
        if (rc != SLD_OK)
            return rc;
    }
    return SLD_OK;
}

void IPB_Release(SLDMemCtx mem, SLDImgPyramid* ipb)
{
    if (!ipb)
        return;
    // The pixel buffers go first, since they are reached through the records that IPB_ReleaseFrame
    // then frees.
    if (ipb->pyramids)
        for (int32_t p = ipb->planeCount - 1; p >= 0; --p)
            PB_Release(mem, &ipb->pyramids[p]);
    IPB_ReleaseFrame(mem, ipb);
}

// ---------------------------------------------------------------- kernels

namespace {

// Address and pitch are tested together: when both are multiples of four, every row starts on a
// word boundary.
inline bool wordAligned(const void* p, int32_t pitch)
{
    return ((reinterpret_cast<uintptr_t>(p) | static_cast<uintptr_t>(static_cast<uint32_t>(pitch))) & 3u) == 0;
}

// The reduce kernel sample by sample over the coarse rectangle `walk`, with
// its edge columns and rows decided by the whole rectangle `full`.
void reduceBytes(const uint8_t* fine, int32_t finePitch, int32_t fineWidth, int32_t fineHeight, uint8_t* coarse,
                 int32_t coarsePitch, int32_t dx, int32_t dy, const SLDRect& full, const SLDRect& walk)
{
    // From here on fine positions are relative to coarse pixel (0, 0), so the buffer spans -dx to
    // wr - 1 across and -dy to hr - 1 down.
    const int32_t wr = fineWidth - dx;   // fine width seen from coarse (0, 0)
    const int32_t hr = fineHeight - dy;
    const uint8_t* f = fine + static_cast<ptrdiff_t>(dy) * finePitch + dx;
    for (int32_t Y = walk.top; Y < walk.bottom; ++Y) {
        // Vertical taps and weights.
        int32_t ry[3], wy[3], ny;
        // At the first row there is nothing above, so two equal weights on rows 2Y and 2Y + 1
        // replace the 1 2 1 filter. The test uses `full`, as the first row of a partial walk is
        // not an edge.
        const bool topEdge = (Y == 0 && full.top == 0) || 2 * Y - 1 + dy < 0;
        // True when the fine row after the rectangle's last pair would be past the block; the
        // filter then leans on the rows 2Y - 1 and 2Y.
        const bool bottomEdge = Y == full.bottom - 1 && 2 * full.bottom >= hr;
        if (topEdge) {
            ry[0] = 2 * Y; ry[1] = 2 * Y + 1; wy[0] = wy[1] = 1; ny = 2;
        } else if (bottomEdge) {
            ry[0] = 2 * Y - 1; ry[1] = 2 * Y; wy[0] = wy[1] = 1; ny = 2;
        } else {
            ry[0] = 2 * Y - 1; ry[1] = 2 * Y; ry[2] = 2 * Y + 1; wy[0] = 1; wy[1] = 2; wy[2] = 1; ny = 3;
        }
        // Holds the taps inside the fine block where the chosen rule still reaches past it, so the
        // edge sample is counted again.
        for (int32_t i = 0; i < ny; ++i)
            ry[i] = std::min(std::max(ry[i], -dy), hr - 1);
        uint8_t* out = coarse + static_cast<ptrdiff_t>(Y) * coarsePitch;
        for (int32_t X = walk.left; X < walk.right; ++X) {
            int32_t rx[3], wx[3], nx;
            const bool leftEdge = (X == 0 && full.left == 0) || 2 * X - 1 + dx < 0;
            const bool rightEdge = X == full.right - 1 && 2 * full.right >= wr;
            if (leftEdge) {
                rx[0] = 2 * X; rx[1] = 2 * X + 1; wx[0] = wx[1] = 1; nx = 2;
            } else if (rightEdge) {
                rx[0] = 2 * X - 1; rx[1] = 2 * X; wx[0] = wx[1] = 1; nx = 2;
            } else {
                rx[0] = 2 * X - 1; rx[1] = 2 * X; rx[2] = 2 * X + 1; wx[0] = 1; wx[1] = 2; wx[2] = 1; nx = 3;
            }
            int32_t sum = 0;
            for (int32_t j = 0; j < ny; ++j) {
                const uint8_t* row = f + static_cast<ptrdiff_t>(ry[j]) * finePitch;
                int32_t sv = 0;
                for (int32_t i = 0; i < nx; ++i)
                    sv += wx[i] * row[std::min(std::max(rx[i], -dx), wr - 1)];
                sum += wy[j] * sv;
            }
            // The weights add up to 4 for three taps and 2 for two, so the shift is 4 inside, 3 on
            // an edge and 2 in a corner. Half the divisor rounds to nearest: a corner of 10, 20,
            // 30 and 41 sums to 101 and gives (101 + 2) >> 2 = 25.
            const int32_t shift = (nx == 3 ? 2 : 1) + (ny == 3 ? 2 : 1);
            out[X] = static_cast<uint8_t>((sum + (1 << (shift - 1))) >> shift);
        }
    }
}

// Splits a word into its even lanes (0, 2) and its odd lanes (1, 3), each
// widened to the two 16-bit halves of a word.
inline uint32_t evenLanes(uint32_t w) { return w & 0x00FF00FFu; }
inline uint32_t oddLanes(uint32_t w) { return (w >> 8) & 0x00FF00FFu; }
// The low bytes of two 16-bit halves as two adjacent bytes.
inline uint32_t packHalves(uint32_t w) { return (w | (w >> 8)) & 0xFFFFu; }

// Four coarse samples X .. X + 3 of an inner row Y (all taps 2X - 1 .. 2X + 7
// and 2Y - 1 .. 2Y + 1 inside the fine block, no edge rule): the 1 2 1 sums
// of three fine rows in 16-bit halves, then the 1 2 1 sum across.
inline uint32_t reduceWord(const uint8_t* rm, const uint8_t* r0, const uint8_t* rp, int32_t c, uint32_t* carry)
{
    using namespace sld_word;
    // c is the fine column 2X. The two words per row hold columns 2X to 2X + 7, with the lowest
    // column in the lowest byte, so even lanes hold the centre taps and odd lanes the side taps.
    const uint32_t am = load(rm + c), a0 = load(r0 + c), ap = load(rp + c);
    const uint32_t bm = load(rm + c + 4), b0 = load(r0 + c + 4), bp = load(rp + c + 4);
    // Each half holds at most 4 * 255 = 1020, and the sum across at most 4080 plus rounding, so
    // nothing spills from one 16-bit half into the other.
    const uint32_t ea = evenLanes(am) + 2 * evenLanes(a0) + evenLanes(ap);
    const uint32_t oa = oddLanes(am) + 2 * oddLanes(a0) + oddLanes(ap);
    const uint32_t eb = evenLanes(bm) + 2 * evenLanes(b0) + evenLanes(bp);
    const uint32_t ob = oddLanes(bm) + 2 * oddLanes(b0) + oddLanes(bp);
    // Column 2X - 1 comes from the word before (or the caller, first time).
    const uint32_t lo = (((oa << 16) | *carry) + 2 * ea + oa + 0x00080008u) >> 4;
    // Each half adds the odd column before it, twice its even column and the odd column after it.
    // Shifting the odd sums up by one half supplies the column before. The last odd column, 2X +
    // 7, is carried on as the left tap of the next four samples.
    const uint32_t hi = (((ob << 16) | (oa >> 16)) + 2 * eb + ob + 0x00080008u) >> 4;
    *carry = ob >> 16;
    // The shift by 4 pushes low bits of the upper half into the lower one; the mask removes them
    // before packing.
    return packHalves(lo & 0x00FF00FFu) | packHalves(hi & 0x00FF00FFu) << 16;
}

// Rows and columns of a coarse rectangle where the reduce kernel applies no
// edge rule; empty when there are none.
SLDRect reduceInner(int32_t wr, int32_t hr, int32_t dx, int32_t dy, const SLDRect& r)
{
    // Repeats the edge tests of reduceBytes and adds that the right tap is inside the block. A
    // change to the edge rule there must be made here too, or the word path and the byte path
    // would disagree.
    auto innerCol = [&](int32_t X) {
        return !(X == 0 && r.left == 0) && 2 * X - 1 + dx >= 0 && !(X == r.right - 1 && 2 * r.right >= wr) &&
               2 * X + 1 <= wr - 1;
    };
    auto innerRow = [&](int32_t Y) {
        return !(Y == 0 && r.top == 0) && 2 * Y - 1 + dy >= 0 && !(Y == r.bottom - 1 && 2 * r.bottom >= hr) &&
               2 * Y + 1 <= hr - 1;
    };
    SLDRect in = r;
    // Shrinking from the ends is enough, because the columns and rows that need an edge rule or a
    // clamp lie at the ends.
    while (in.left < in.right && !innerCol(in.left))
        ++in.left;
    while (in.right > in.left && !innerCol(in.right - 1))
        --in.right;
    while (in.top < in.bottom && !innerRow(in.top))
        ++in.top;
    while (in.bottom > in.top && !innerRow(in.bottom - 1))
        --in.bottom;
    return in;
}

// Calls walk(sub) for the parts of `r` outside `inner` (top band, bottom
// band, then left and right pieces of the inner rows).
template <typename Walk>
void aroundInner(const SLDRect& r, const SLDRect& inner, Walk walk)
{
    // An empty inner part means that the whole rectangle is walked sample by sample.
    if (inner.left >= inner.right || inner.top >= inner.bottom) {
        walk(r);
        return;
    }
    // The four pieces and the inner part cover each sample exactly once. The in-place kernels
    // depend on this, as a second visit would subtract or add the prediction twice.
    if (r.top < inner.top)
        walk(SLDRect{r.left, r.top, r.right, inner.top});
    if (inner.bottom < r.bottom)
        walk(SLDRect{r.left, inner.bottom, r.right, r.bottom});
    if (r.left < inner.left)
        walk(SLDRect{r.left, inner.top, inner.left, inner.bottom});
    if (inner.right < r.right)
        walk(SLDRect{inner.right, inner.top, r.right, inner.bottom});
}

// The word columns of an inner rectangle: from its first multiple of 4 to
// its last whole word.
SLDRect wordColumns(SLDRect in)
{
    // Columns 3 to 13 become 4 to 11, two whole words. Columns 5 and 6 hold no whole word, and the
    // result is empty.
    const int32_t first = (in.left + 3) & ~3;
    const int32_t last = in.right & ~3;
    if (first >= last)
        return SLDRect{0, 0, 0, 0};
    in.left = first;
    in.right = last;
    return in;
}

// Fine positions whose prediction needs no clamp at the coarse block's last
// column or row, for words of four fine samples: coarse X .. X + 2 and rows
// Y, Y + 1 all inside the coarse block.
SLDRect predictInner(int32_t cw, int32_t ch, int32_t dx, int32_t dy, const SLDRect& r)
{
    SLDRect in = r;
    // u = fx - dx >= 0, and a word starting at u reads coarse columns up to
    // (u >> 1) + 2: its start is at most 2 cw - 5, its end 2 cw - 1.
    in.left = std::max(in.left, dx);
    // For a coarse block 8 wide the end is dx + 15, so the last word starts at u = 11 and reads
    // coarse columns 5 to 7.
    in.right = std::min(in.right, dx + 2 * cw - 1);
    // v = fy - dy >= 0; odd rows read coarse row (v >> 1) + 1, so v < 2 ch - 1.
    in.top = std::max(in.top, dy);
    in.bottom = std::min(in.bottom, dy + 2 * ch - 1);
    in = wordColumns(in);
    // An empty rectangle is returned in one fixed form, so the word loops do not run and
    // aroundInner walks everything.
    return in.top < in.bottom ? in : SLDRect{0, 0, 0, 0};
}

// Coarse samples X, X + 1, X + 2 of row c as the two words the prediction of
// four fine samples needs: a = (C[X], C[X + 1]) and b = (C[X + 1], C[X + 2])
// in lanes 0 and 2.
inline void coarseTriple(const uint8_t* c, int32_t X, uint32_t* a, uint32_t* b)
{
    *a = c[X] | static_cast<uint32_t>(c[X + 1]) << 16;
    *b = c[X + 1] | static_cast<uint32_t>(c[X + 2]) << 16;
}

// Truncating prediction of four fine samples starting at u (u >> 1 = X):
// even positions C, odd positions the floor mean of two neighbours; odd rows
// first take the floor mean of the two coarse rows.
inline uint32_t predictWord(const uint8_t* r0, const uint8_t* r1, bool oddRow, int32_t u)
{
    using namespace sld_word;
    const int32_t X = u >> 1;
    uint32_t a, b;
    coarseTriple(r0, X, &a, &b);
    // The row means come first and are truncated, then the column means, in the same order as
    // predictWalk, so both give the same value.
    if (oddRow) {
        uint32_t a1, b1;
        coarseTriple(r1, X, &a1, &b1);
        a = avgFloor(a, a1);
        b = avgFloor(b, b1);
    }
    const uint32_t mid = avgFloor(a, b);
    // From an even u the four samples are C[X], mean, C[X + 1], mean; from an odd u they are mean,
    // C[X + 1], mean, C[X + 2]. The shift by 8 puts the second kind into lanes 1 and 3.
    return (u & 1) ? mid | b << 8 : a | mid << 8;
}

// Passes the stored word and its prediction to `word` and writes the answer back over the stored
// word. `in` must come from predictInner, as no coarse read is clamped here.
template <typename Word>
void predictWords(uint8_t* fine, int32_t finePitch, const uint8_t* coarse, int32_t coarsePitch, int32_t dx, int32_t dy,
                  const SLDRect& in, Word word)
{
    for (int32_t fy = in.top; fy < in.bottom; ++fy) {
        const int32_t v = fy - dy;
        const uint8_t* r0 = coarse + static_cast<ptrdiff_t>(v >> 1) * coarsePitch;
        uint8_t* row = fine + static_cast<ptrdiff_t>(fy) * finePitch;
        for (int32_t fx = in.left; fx < in.right; fx += 4) {
            // An even row passes r0 twice, so the row below, which may not exist, is not even
            // addressed.
            const uint32_t p = predictWord(r0, (v & 1) ? r0 + coarsePitch : r0, (v & 1) != 0, fx - dx);
            sld_word::store(row + fx, word(sld_word::load(row + fx), p));
        }
    }
}

} // namespace

void SLDReduceBlock_U8_C(const uint8_t* fine, int32_t finePitch, int32_t fineWidth, int32_t fineHeight, uint8_t* coarse,
                         int32_t coarsePitch, int32_t dx, int32_t dy, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const SLDRect r{x0, y0, x1, y1};
    // The rectangle is both the whole and the part to walk, so its own borders count as edges.
    reduceBytes(fine, finePitch, fineWidth, fineHeight, coarse, coarsePitch, dx, dy, r, r);
}

void SLDReduceBlock_U8_Arm(const uint8_t* fine, int32_t finePitch, int32_t fineWidth, int32_t fineHeight,
                           uint8_t* coarse, int32_t coarsePitch, int32_t dx, int32_t dy, int32_t x0, int32_t y0,
                           int32_t x1, int32_t y1)
{
    const SLDRect r{x0, y0, x1, y1};
    SLDRect in{0, 0, 0, 0};
    // Without alignment `in` stays empty and the byte kernel does all the work. Both ways give the
    // same samples, so alignment affects speed and not the result.
    if (wordAligned(fine, finePitch) && wordAligned(coarse, coarsePitch))
        in = wordColumns(reduceInner(fineWidth - dx, fineHeight - dy, dx, dy, r));
    // r is passed as the whole rectangle, so a piece beside the inner part does not mistake its
    // own border for an image edge.
    aroundInner(r, in, [&](const SLDRect& part) {
        reduceBytes(fine, finePitch, fineWidth, fineHeight, coarse, coarsePitch, dx, dy, r, part);
    });
    const uint8_t* f = fine + static_cast<ptrdiff_t>(dy) * finePitch + dx;
    for (int32_t Y = in.top; Y < in.bottom; ++Y) {
        const uint8_t* r0 = f + static_cast<ptrdiff_t>(2 * Y) * finePitch;
        const uint8_t* rm = r0 - finePitch;
        const uint8_t* rp = r0 + finePitch;
        uint8_t* out = coarse + static_cast<ptrdiff_t>(Y) * coarsePitch;
        const int32_t c = 2 * in.left - 1;
        // The first word has no predecessor, so the vertical sum of column 2 * left - 1 is made by
        // hand: rows 10, 20 and 30 give 10 + 40 + 30 = 80. reduceInner made sure that this column
        // exists.
        uint32_t carry = static_cast<uint32_t>(rm[c]) + 2u * r0[c] + rp[c];
        for (int32_t X = in.left; X < in.right; X += 4)
            sld_word::store(out + X, reduceWord(rm, r0, rp, 2 * X, &carry));
    }
}

void SLDReduceBlock(const uint8_t* fine, int32_t finePitch, int32_t fineWidth, int32_t fineHeight, uint32_t fineFmt,
                    uint8_t* coarse, int32_t coarsePitch, uint32_t coarseFmt, int32_t dx, int32_t dy, int32_t x0,
                    int32_t y0, int32_t x1, int32_t y1)
{
    // Other sample types, empty rectangles and null buffers are skipped without a report, so the
    // target keeps its old content.
    if (fineFmt != SLD_SAMPLE_U8 || coarseFmt != SLD_SAMPLE_U8 || x0 >= x1 || y0 >= y1 || !fine || !coarse)
        return;
    SLDReduceBlock_U8_Arm(fine, finePitch, fineWidth, fineHeight, coarse, coarsePitch, dx, dy, x0, y0, x1, y1);
}

void SLDExpandBlock_U8_C(const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight,
                         uint8_t* fine, int32_t finePitch, int32_t dx, int32_t dy, int32_t x0, int32_t y0, int32_t x1,
                         int32_t y1)
{
    for (int32_t fy = y0; fy < y1; ++fy) {
        const int32_t v = fy - dy;
        const int32_t Y = std::min(v >> 1, coarseHeight - 1);
        // On an even row the second row is the first, so nothing below is needed. On an odd last
        // row the clamp repeats the edge.
        const int32_t Y1 = (v & 1) ? std::min(Y + 1, coarseHeight - 1) : Y;
        const uint8_t* r0 = coarse + static_cast<ptrdiff_t>(Y) * coarsePitch;
        const uint8_t* r1 = coarse + static_cast<ptrdiff_t>(Y1) * coarsePitch;
        uint8_t* out = fine + static_cast<ptrdiff_t>(fy) * finePitch;
        for (int32_t fx = x0; fx < x1; ++fx) {
            const int32_t u = fx - dx;
            const int32_t X = std::min(u >> 1, coarseWidth - 1);
            const int32_t X1 = (u & 1) ? std::min(X + 1, coarseWidth - 1) : X;
            // Means are rounded to nearest, while predictWalk truncates: 10 and 13 give 12 here
            // and 11 there. This kernel therefore cannot undo an in-place analysis.
            int32_t val;
            if (!(u & 1) && !(v & 1))
                val = r0[X];
            else if (!(v & 1))
                val = (r0[X] + r0[X1] + 1) >> 1;
            else if (!(u & 1))
                val = (r0[X] + r1[X] + 1) >> 1;
            else
                val = (r0[X] + r0[X1] + r1[X] + r1[X1] + 2) >> 2;
            out[fx] = static_cast<uint8_t>(val);
        }
    }
}

void SLDExpandBlock_U8_Arm(const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight,
                           uint8_t* fine, int32_t finePitch, int32_t dx, int32_t dy, int32_t x0, int32_t y0, int32_t x1,
                           int32_t y1)
{
    const SLDRect r{x0, y0, x1, y1};
    SLDRect in{0, 0, 0, 0};
    if (wordAligned(fine, finePitch) && wordAligned(coarse, coarsePitch))
        in = predictInner(coarseWidth, coarseHeight, dx, dy, r);
    // The byte kernel takes the samples whose neighbours may need clamping, and the loop below
    // reads coarse pixels without a check.
    aroundInner(r, in, [&](const SLDRect& p) {
        SLDExpandBlock_U8_C(coarse, coarsePitch, coarseWidth, coarseHeight, fine, finePitch, dx, dy, p.left, p.top,
                            p.right, p.bottom);
    });
    for (int32_t fy = in.top; fy < in.bottom; ++fy) {
        const int32_t v = fy - dy;
        const uint8_t* r0 = coarse + static_cast<ptrdiff_t>(v >> 1) * coarsePitch;
        uint8_t* row = fine + static_cast<ptrdiff_t>(fy) * finePitch;
        for (int32_t fx = in.left; fx < in.right; fx += 4) {
            const int32_t u = fx - dx;
            uint32_t a, b, mid;
            coarseTriple(r0, u >> 1, &a, &b);
            if (v & 1) {
                // Odd rows: sums of the two coarse rows in 16-bit halves.
                uint32_t a1, b1;
                coarseTriple(r0 + coarsePitch, u >> 1, &a1, &b1);
                const uint32_t sa = a + a1, sb = b + b1;
                // The mean of four is rounded once from the full sums, as in the byte kernel.
                // Columns (0, 1) and (0, 0) give (1 + 2) >> 2 = 0, while a mean of the two rounded
                // column means would give 1.
                mid = ((sa + sb + 0x00020002u) >> 2) & 0x00FF00FFu;
                a = ((sa + 0x00010001u) >> 1) & 0x00FF00FFu;
                b = ((sb + 0x00010001u) >> 1) & 0x00FF00FFu;
            } else {
                mid = sld_word::avgRound(a, b);
            }
            // Direct samples and means interleave as in predictWord, depending on whether the word
            // starts on an even or an odd position.
            sld_word::store(row + fx, (u & 1) ? mid | b << 8 : a | mid << 8);
        }
    }
}

void SLDExpandBlock(const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight,
                    uint32_t coarseFmt, uint8_t* fine, int32_t finePitch, int32_t dx, int32_t dy, int32_t x0,
                    int32_t y0, int32_t x1, int32_t y1)
{
    // The size test matters because the kernels clamp to coarseWidth - 1 and coarseHeight - 1,
    // which would be -1 for an empty block.
    if (coarseFmt != SLD_SAMPLE_U8 || x0 >= x1 || y0 >= y1 || !coarse || !fine || coarseWidth <= 0 ||
        coarseHeight <= 0)
        return;
    SLDExpandBlock_U8_Arm(coarse, coarsePitch, coarseWidth, coarseHeight, fine, finePitch, dx, dy, x0, y0, x1, y1);
}

void SLDAnalysisBlock_U8_C(uint8_t* fine, int32_t finePitch, const uint8_t* coarse, int32_t coarsePitch,
                           int32_t coarseWidth, int32_t coarseHeight, int32_t dx, int32_t dy, int32_t x0, int32_t y0,
                           int32_t x1, int32_t y1)
{
    // The residual is stored as a signed byte in the sample's own place. A difference outside -128
    // to 127 is cut: 200 over a prediction of 50 keeps 127, and synthesis gives back 177.
    predictWalk(fine, finePitch, coarse, coarsePitch, coarseWidth, coarseHeight, dx, dy, x0, y0, x1, y1,
                [](uint8_t& s, int32_t p) { s = static_cast<uint8_t>(static_cast<int8_t>(clampI8(s - p))); });
}

void SLDAnalysisBlock_U8_Arm(uint8_t* fine, int32_t finePitch, const uint8_t* coarse, int32_t coarsePitch,
                             int32_t coarseWidth, int32_t coarseHeight, int32_t dx, int32_t dy, int32_t x0, int32_t y0,
                             int32_t x1, int32_t y1)
{
    const SLDRect r{x0, y0, x1, y1};
    SLDRect in{0, 0, 0, 0};
    if (wordAligned(fine, finePitch) && wordAligned(coarse, coarsePitch))
        in = predictInner(coarseWidth, coarseHeight, dx, dy, r);
    // The border pieces and the word loop may run in either order, since neither changes the
    // coarse block that both read.
    aroundInner(r, in, [&](const SLDRect& p) {
        SLDAnalysisBlock_U8_C(fine, finePitch, coarse, coarsePitch, coarseWidth, coarseHeight, dx, dy, p.left, p.top,
                              p.right, p.bottom);
    });
    // The saturating subtraction matches the clamp of the byte kernel, so a sample gets the same
    // residual on either path.
    predictWords(fine, finePitch, coarse, coarsePitch, dx, dy, in,
                 [](uint32_t f, uint32_t p) { return sld_word::subU8U8SatI8(f, p); });
}

void SLDAnalysisBlock(uint8_t* fine, int32_t finePitch, const uint8_t* coarse, int32_t coarsePitch,
                      int32_t coarseWidth, int32_t coarseHeight, uint32_t coarseFmt, int32_t dx, int32_t dy,
                      int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (coarseFmt != SLD_SAMPLE_U8 || x0 >= x1 || y0 >= y1 || !fine || !coarse || coarseWidth <= 0 ||
        coarseHeight <= 0)
        return;
    SLDAnalysisBlock_U8_Arm(fine, finePitch, coarse, coarsePitch, coarseWidth, coarseHeight, dx, dy, x0, y0, x1, y1);
}

void SLDSynthesisBlock_U8_C(uint8_t* fine, int32_t finePitch, const uint8_t* coarse, int32_t coarsePitch,
                            int32_t coarseWidth, int32_t coarseHeight, int32_t dx, int32_t dy, int32_t x0, int32_t y0,
                            int32_t x1, int32_t y1)
{
    // The byte is read back as signed before the prediction is added: 0xF6 is -10, and with a
    // prediction of 90 it gives 80. The coarse block must be the one the analysis used, or the sum
    // does not return the original.
    predictWalk(fine, finePitch, coarse, coarsePitch, coarseWidth, coarseHeight, dx, dy, x0, y0, x1, y1,
                [](uint8_t& s, int32_t p) { s = static_cast<uint8_t>(clampU8(static_cast<int8_t>(s) + p)); });
}

void SLDSynthesisBlock_U8_Arm(uint8_t* fine, int32_t finePitch, const uint8_t* coarse, int32_t coarsePitch,
                              int32_t coarseWidth, int32_t coarseHeight, int32_t dx, int32_t dy, int32_t x0,
                              int32_t y0, int32_t x1, int32_t y1)
{
    const SLDRect r{x0, y0, x1, y1};
    SLDRect in{0, 0, 0, 0};
    if (wordAligned(fine, finePitch) && wordAligned(coarse, coarsePitch))
        in = predictInner(coarseWidth, coarseHeight, dx, dy, r);
    aroundInner(r, in, [&](const SLDRect& p) {
        SLDSynthesisBlock_U8_C(fine, finePitch, coarse, coarsePitch, coarseWidth, coarseHeight, dx, dy, p.left, p.top,
                               p.right, p.bottom);
    });
    // The arguments swap places: predictWords hands over the residual first, while the addition
    // takes the unsigned prediction first.
    predictWords(fine, finePitch, coarse, coarsePitch, dx, dy, in,
                 [](uint32_t d, uint32_t p) { return sld_word::addU8I8SatU8(p, d); });
}

void SLDSynthesisBlock(uint8_t* fine, int32_t finePitch, const uint8_t* coarse, int32_t coarsePitch,
                       int32_t coarseWidth, int32_t coarseHeight, uint32_t coarseFmt, int32_t dx, int32_t dy,
                       int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // The fine buffer keeps its residuals when a call is refused here, and no error is reported.
    if (coarseFmt != SLD_SAMPLE_U8 || x0 >= x1 || y0 >= y1 || !fine || !coarse || coarseWidth <= 0 ||
        coarseHeight <= 0)
        return;
    SLDSynthesisBlock_U8_Arm(fine, finePitch, coarse, coarsePitch, coarseWidth, coarseHeight, dx, dy, x0, y0, x1, y1);
}

void SLDReduceRect(const uint8_t* fine, int32_t finePitch, int32_t fineWidth, int32_t fineHeight, uint32_t fineFmt,
                   uint8_t* coarse, int32_t coarsePitch, uint32_t coarseFmt, const SLDRect* r)
{
    // Zero offsets mean that coarse pixel (0, 0) lies on fine pixel (0, 0). The rectangle is in
    // coarse pixels, and a null one does nothing.
    if (r)
        SLDReduceBlock(fine, finePitch, fineWidth, fineHeight, fineFmt, coarse, coarsePitch, coarseFmt, 0, 0, r->left,
                       r->top, r->right, r->bottom);
}

void SLDExpandRect(const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight,
                   uint32_t coarseFmt, uint8_t* fine, int32_t finePitch, const SLDRect* r)
{
    // Here the rectangle is in fine pixels, again with both buffers starting at the same point.
    if (r)
        SLDExpandBlock(coarse, coarsePitch, coarseWidth, coarseHeight, coarseFmt, fine, finePitch, 0, 0, r->left,
                       r->top, r->right, r->bottom);
}

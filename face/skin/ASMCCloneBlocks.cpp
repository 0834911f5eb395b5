/*
 * Moves one image channel at a time between an image and an 8-bit work block, and builds and
 * applies the feathering ramp. layoutOf turns a format and a channel into a plane, a step and a
 * byte index, and transfer uses that description in both directions. A clone fills its block with
 * FRSetInitBlk (destination first, template over it under the mask), has the block solved
 * elsewhere, optionally mixes it with the loaded values through FRMixBlkWithMask, and stores it
 * with FRSetBlk2Img. Fill and store must derive the same border from the format, or the region
 * would shift inside the block.
 */
#include "face/skin/ASMCCloneBlocks.h"

#include "face/image/FRChannel.h"
#include "face/skin/ASMCClonePoisson.h"

#include <algorithm>
#include <cstring>

namespace {

// Equals the "above 64" test in FRSetBoundarySmoothMask, so the pixels that take template values
// are the ones that get a feather weight above 0 to start from. Change both together.
constexpr int kWriteThreshold = 65;

// Where channel c of a layout lives: sample of pixel (x, y) at
// row(y)[offset(x)].
struct ChannelLayout
{
    // The defaults describe a full-size plane 0 with one byte a pixel, which is why layoutOf can
    // return for channel 0 of a planar image without setting a field.
    enum Kind { Full, PairLuma, Pair, Quad } kind = Full;
    int plane = 0;
    int32_t step = 1;     // between pixels (Full) or chroma samples (Pair, Quad)
    int32_t index = 0;
    int32_t luma[2] = {0, 0};   // PairLuma: byte of the even and the odd pixel in a pair's 4 bytes
};

// Resolves a format and channel, or fails with a code. The wide-sample test comes first, so such a
// format reports FR_ERR_TYPE whatever the channel is.
long layoutOf(uint32_t format, int32_t c, ChannelLayout* l)
{
    if (FRFmtBytes(format) != 1)
        return FR_ERR_TYPE;
    const int32_t n = static_cast<int32_t>(FRFmtCount(format));
    // A format that reports a count of 0 is still treated as having channel 0.
    if (c < 0 || c >= std::max(n, 1))
        return FR_ERR_FORMAT;
    *l = ChannelLayout{};
    if (FRFmtPlanar(format)) {
        if (c == 0)
            return FR_OK;
        switch (format) {
        case FR_FMT_YUV444Planar:
            l->plane = c;
            return FR_OK;
        case FR_FMT_YUV422Planar:
            l->kind = ChannelLayout::Pair;
            l->plane = c;
            return FR_OK;
        // Channels 1 and 2 share plane 1 and are told apart by the index c - 1, so channel 2 of
        // pixel 6 is byte (6 / 2) * 2 + 1 = 7.
        case FR_FMT_YUV422LP:
            *l = ChannelLayout{ChannelLayout::Pair, 1, 2, c - 1, {0, 0}};
            return FR_OK;
        case FR_FMT_YUV420Planar:
            l->kind = ChannelLayout::Quad;
            l->plane = c;
            return FR_OK;
        // Both byte orders take the same entry: channel 1 is the first interleaved byte whatever
        // it stands for. Channel numbers therefore correspond between two images only when their
        // formats are the same.
        case FR_FMT_YUV420LP:
        case FR_FMT_YUV420VU:
            *l = ChannelLayout{ChannelLayout::Quad, 1, 2, c - 1, {0, 0}};
            return FR_OK;
        default:
            return FR_ERR_FORMAT;
        }
    }
    if (FRFmtFamily(format) == 0x00) {
        l->step = n;
        l->index = c;
        return FR_OK;
    }
    // The three packed 4:2:2 layouts: luma bytes of the even and odd pixel,
    // chroma bytes of the pair.
    static const struct { uint32_t format; int32_t y0, y1, c1, c2; } kPairs[] = {
        {FR_FMT_YUYV, 0, 2, 1, 3},
        {FR_FMT_UYVY, 1, 3, 0, 2},
        {FR_FMT_Y1VY0U, 2, 0, 3, 1},
    };
    for (const auto& p : kPairs) {
        if (p.format != format)
            continue;
        // Each group of 4 bytes covers two pixels. For YUYV, pixel 5 is the odd one of group 2:
        // its luma is byte 4 * 2 + 2 = 10 and its channel 1 sample is byte 2 * 4 + 1 = 9.
        if (c == 0)
            *l = ChannelLayout{ChannelLayout::PairLuma, 0, 4, 0, {p.y0, p.y1}};
        else
            *l = ChannelLayout{ChannelLayout::Pair, 0, 4, c == 1 ? p.c1 : p.c2, {0, 0}};
        return FR_OK;
    }
    return FR_ERR_FORMAT;
}

// The planar view of a record (packed records as they are).
FRImg planesOf(const FRImg* image)
{
    // The conversion acts on a copy of the record, so the caller's fields stay as they were while
    // the copy still leads to the caller's pixels.
    FRImg v = *image;
    FRImgChunky2Plannar(&v);
    return v;
}

// The plane number matters for planar formats only; packed ones have a single base and pitch.
uint8_t* planeBase(const FRImg& v, int plane, int32_t* pitch)
{
    if (!FRFmtPlanar(v.format)) {
        *pitch = v.chunky.pitch;
        return v.chunky.data;
    }
    *pitch = v.planar.pitch[plane];
    return v.planar.plane[plane];
}

inline uint8_t* rowOf(const FRImg& v, const ChannelLayout& l, int32_t y)
{
    int32_t pitch = 0;
    uint8_t* base = planeBase(v, l.plane, &pitch);
    // Rows 6 and 7 both map to chroma row 3. The row is absolute in the image, so the pairing
    // doesn't depend on where a region starts.
    const int32_t r = l.kind == ChannelLayout::Quad ? y / 2 : y;
    return base + static_cast<ptrdiff_t>(r) * pitch;
}

inline int32_t offsetOf(const ChannelLayout& l, int32_t x)
{
    switch (l.kind) {
    case ChannelLayout::Full:
        return x * l.step + l.index;
    case ChannelLayout::PairLuma:
        return 4 * (x / 2) + l.luma[x & 1];
    default:
        // Integer division gives both pixels of a pair the same sample, which is what replicates
        // chroma on a load.
        return (x / 2) * l.step + l.index;
    }
}

// Channel c of the image area of w x h pixels at (x0, y0) (absolute
// coordinates) to or from the block rows.
long transfer(const FRImg* image, int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t c, uint8_t* block,
              int32_t blockPitch, bool load)
{
    ChannelLayout l;
    const long rc = layoutOf(image->format, c, &l);
    // An empty area succeeds, but only after the layout was checked, so an unsupported format is
    // still reported.
    if (rc != FR_OK || w <= 0 || h <= 0)
        return rc;
    const FRImg v = planesOf(image);
    if (l.kind == ChannelLayout::Full) {
        int32_t pitch = 0;
        // The base moves to the area's first pixel without the channel's index, because
        // FRAccessChannel receives that index as its own argument.
        uint8_t* base = planeBase(v, l.plane, &pitch) + static_cast<ptrdiff_t>(y0) * pitch +
                        static_cast<ptrdiff_t>(x0) * l.step;
        return FRAccessChannel(base, static_cast<uint32_t>(pitch), block, static_cast<uint32_t>(blockPitch),
                               static_cast<uint32_t>(w), h, l.step, l.index, FR_SAMPLE_U8, load ? 1 : 0);
    }
    const bool chroma = l.kind != ChannelLayout::PairLuma;
    for (int32_t r = 0; r < h; ++r) {
        const int32_t y = y0 + r;
        uint8_t* row = rowOf(v, l, y);
        uint8_t* b = block + static_cast<ptrdiff_t>(r) * blockPitch;
        if (load) {
            for (int32_t i = 0; i < w; ++i)
                b[i] = row[offsetOf(l, x0 + i)];
            continue;
        }
        // A quad is stored from its upper row only. Without this test the odd row would overwrite
        // the sample just written from the even one.
        if (chroma && l.kind == ChannelLayout::Quad && (y & 1))
            continue;
        // Luma stores every pixel, chroma only even image columns. An area of 3 pixels from column
        // 4 writes the samples of columns 4 and 6; one that starts at an odd column leaves that
        // column's sample alone, since its pair began further left.
        for (int32_t i = 0; i < w; ++i)
            if (!chroma || ((x0 + i) & 1) == 0)
                row[offsetOf(l, x0 + i)] = b[i];
    }
    return FR_OK;
}

long checkSampleTypes(uint32_t imageFormat, const FRBlock* block)
{
    // Compares bits 4 to 15 of the two codes, so the block's format need not equal the image's.
    return ((block->format >> 4) & 0xFFFu) == ((imageFormat >> 4) & 0xFFFu) ? FR_OK : FR_ERR_TYPE;
}

// Positions of the block outside [x0, x1) x [y0, y1) repeat the nearest
// loaded pixel.
void replicateEdges(FRBlock* k, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // Sides come first, then whole rows are copied up and down, so the corners get their values
    // from rows that are already extended. The loaded rectangle must hold at least one pixel and
    // lie within the block.
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* row = k->data + static_cast<ptrdiff_t>(y) * k->pitch;
        std::memset(row, row[x0], static_cast<size_t>(x0));
        std::memset(row + x1, row[x1 - 1], static_cast<size_t>(k->width - x1));
    }
    const uint8_t* top = k->data + static_cast<ptrdiff_t>(y0) * k->pitch;
    const uint8_t* bottom = k->data + static_cast<ptrdiff_t>(y1 - 1) * k->pitch;
    for (int32_t y = 0; y < y0; ++y)
        std::memcpy(k->data + static_cast<ptrdiff_t>(y) * k->pitch, top, static_cast<size_t>(k->width));
    for (int32_t y = y1; y < k->height; ++y)
        std::memcpy(k->data + static_cast<ptrdiff_t>(y) * k->pitch, bottom, static_cast<size_t>(k->width));
}

// A whole region to or from a block view of its size, with the checks of
// the public load and save.
long regionTransfer(const FRImg* region, const FRBlock* block, int32_t channel, bool load)
{
    if (!region || !block)
        return FR_ERR_ARG;
    if (region->width != block->width || region->height != block->height)
        return FR_ERR_SIZE;
    if (checkSampleTypes(region->format, block) != FR_OK)
        return FR_ERR_TYPE;
    // Coordinates start at 0 here, so pairs and quads are counted from the region's own first
    // pixel. That is why the region has to begin on an even column or row.
    return transfer(region, 0, 0, region->width, region->height, channel, block->data, block->pitch, load);
}

} // namespace

// An even border keeps the first pixel of a chroma pair on an even block column whenever the
// region starts on an even image column; the same holds for rows of quads.
FRBlkBorder FRBlkExt(uint32_t format)
{
    return FRBlkBorder{format >= 0x20000000u ? 2 : 1, format >= 0x40000000u && format <= 0x5FFFFFFFu ? 2 : 1};
}

long FRImgLoadChannel(const FRImg* region, FRBlock* block, int32_t channel)
{
    return regionTransfer(region, block, channel, true);
}

long FRImgSaveChannel(FRImg* region, const FRBlock* block, int32_t channel)
{
    return regionTransfer(region, block, channel, false);
}

// Meant for interleaved formats, and the caller keeps x, y and channel within the image.
uint8_t FRImgGetPixelV(const FRImg* image, int32_t x, int32_t y, int32_t channel)
{
    const int32_t n = static_cast<int32_t>(FRFmtCount(image->format));
    return image->chunky.data[static_cast<ptrdiff_t>(y) * image->chunky.pitch + static_cast<ptrdiff_t>(n) * x +
                              channel];
}

// Both pointers must stand on the start of a quad, because y / 2 and x / 2 count from them: with
// step 2, columns 2 and 3 read byte 2. Pixels below the threshold keep the destination value
// already in the block.
void FRSetInitBlkCore(const uint8_t* chroma, int32_t chromaPitch, const uint8_t* mask, int32_t maskPitch,
                      int32_t width, int32_t height, int32_t chromaStep, uint8_t* block, int32_t blockPitch)
{
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* c = chroma + static_cast<ptrdiff_t>(y / 2) * chromaPitch;
        const uint8_t* m = mask + static_cast<ptrdiff_t>(y) * maskPitch;
        uint8_t* b = block + static_cast<ptrdiff_t>(y) * blockPitch;
        for (int32_t x = 0; x < width; ++x)
            if (m[x] >= kWriteThreshold)
                b[x] = c[(x / 2) * chromaStep];
    }
}

long FRSetInitBlk(const FRImg* D, int32_t X, int32_t Y, const FRImg* T, const FRMask* M, FRBlock* K, FRBlock* K2,
                  int32_t c)
{
    if (!D || !T || !M || !K)
        return FR_ERR_ARG;
    const FRBlkBorder ext = FRBlkExt(T->format);
    // The load area is the region plus its border, cut to the destination. The sums are 64-bit, so
    // a position near the integer limits can't overflow.
    const int64_t ax = std::max<int64_t>(int64_t(X) - ext.x, 0), ay = std::max<int64_t>(int64_t(Y) - ext.y, 0);
    const int64_t ex = std::min<int64_t>(int64_t(X) + T->width + ext.x, D->width);
    const int64_t ey = std::min<int64_t>(int64_t(Y) + T->height + ext.y, D->height);
    // With nothing left inside the border the block is not touched and the call still succeeds.
    if (ex - ax - 2 * ext.x < 1 || ey - ay - 2 * ext.y < 1)
        return FR_OK;
    // Block position of the load area's first pixel.
    const int32_t bx = static_cast<int32_t>(ax - (int64_t(X) - ext.x));
    // Example with a border of 1, X = -3, a 20-wide template and a 100-wide destination: the load
    // covers columns 0 to 17 and starts at block column 4, and block columns 0 to 3 are then
    // replicated from it.
    const int32_t by = static_cast<int32_t>(ay - (int64_t(Y) - ext.y));
    const int32_t lw = static_cast<int32_t>(ex - ax), lh = static_cast<int32_t>(ey - ay);
    if (checkSampleTypes(D->format, K) != FR_OK)
        return FR_ERR_TYPE;
    long rc = transfer(D, static_cast<int32_t>(ax), static_cast<int32_t>(ay), lw, lh, c,
                       K->data + static_cast<ptrdiff_t>(by) * K->pitch + bx, K->pitch, true);
    if (rc != FR_OK)
        return rc;
    replicateEdges(K, bx, by, std::min(bx + lw, K->width), std::min(by + lh, K->height));
    if (K2)
        FRJImgMemCpy(K2->data, K2->pitch, K->data, K->pitch, K->width, static_cast<uint32_t>(K->height));

    // The template area processed: all of it unless clipped, less the
    // border width beyond a clipped edge.
    const int32_t dtx = static_cast<int32_t>(ax + ext.x - X), dty = static_cast<int32_t>(ay + ext.y - Y);
    // In the same example dtx is 4 and sw is 16. Template column 4 lands on destination column 1
    // and block column 5, so destination column 0 serves as the border.
    const int32_t sw = lw - 2 * ext.x, sh = lh - 2 * ext.y;
    ChannelLayout l;
    rc = layoutOf(T->format, c, &l);
    if (rc != FR_OK)
        return rc;
    const FRImg v = planesOf(T);
    uint8_t* kb = K->data + static_cast<ptrdiff_t>(dty + ext.y) * K->pitch + dtx + ext.x;
    const uint8_t* mb = M->data + static_cast<ptrdiff_t>(dty) * M->pitch + dtx;
    if (l.kind == ChannelLayout::Quad) {
        // The quad of template pixel (dtx, dty) starts a pair of rows and
        // columns only when both are even; the region's offsets are.
        const uint8_t* chroma = rowOf(v, l, dty) + offsetOf(l, dtx);
        // An unclipped region has offsets 0 and takes this path. A 4:2:0 one placed at X = -3
        // starts at template column 5, inside a pair, and goes to the general loop, which
        // addresses each pixel by its own coordinates.
        if (((dtx | dty) & 1) == 0) {
            int32_t pitch = 0;
            planeBase(v, l.plane, &pitch);
            FRSetInitBlkCore(chroma, pitch, mb, M->pitch, sw, sh, l.step, kb, K->pitch);
            return FR_OK;
        }
    }
    for (int32_t y = 0; y < sh; ++y) {
        const uint8_t* row = rowOf(v, l, dty + y);
        const uint8_t* m = mb + static_cast<ptrdiff_t>(y) * M->pitch;
        uint8_t* b = kb + static_cast<ptrdiff_t>(y) * K->pitch;
        for (int32_t x = 0; x < sw; ++x)
            if (m[x] >= kWriteThreshold)
                b[x] = row[offsetOf(l, dtx + x)];
    }
    return FR_OK;
}

// Stores the whole clipped rectangle, not just masked pixels, so the block must still hold the
// destination's values wherever nothing was cloned.
long FRSetBlk2Img(FRImg* D, int32_t X, int32_t Y, const FRBlock* K, int32_t c)
{
    if (!D || !K)
        return FR_ERR_ARG;
    const FRBlkBorder ext = FRBlkExt(D->format);
    const int64_t e0 = std::max<int64_t>(X, 0), e1 = std::max<int64_t>(Y, 0);
    const int64_t d0 = std::min<int64_t>(int64_t(X) + K->width - 2 * ext.x, D->width);
    const int64_t d1 = std::min<int64_t>(int64_t(Y) + K->height - 2 * ext.y, D->height);
    if (d0 - e0 <= 0 || d1 - e1 <= 0)
        return FR_OK;
    if (checkSampleTypes(D->format, K) != FR_OK)
        return FR_ERR_TYPE;
    const int32_t bx = static_cast<int32_t>(e0 - X + ext.x), by = static_cast<int32_t>(e1 - Y + ext.y);
    return transfer(D, static_cast<int32_t>(e0), static_cast<int32_t>(e1), static_cast<int32_t>(d0 - e0),
                    static_cast<int32_t>(d1 - e1), c, K->data + static_cast<ptrdiff_t>(by) * K->pitch + bx, K->pitch,
                    false);
}

// Marks a band along the mask's edge in T, draws the mask as 0 and 255 in S, then lets the solver
// bridge the band. With b = 2, a long run taken alone rises 0, 85, 170, 255.
long FRSetBoundarySmoothMask(void* memContext, const FRMask* M, int32_t b, FRBlock* S)
{
    if (!M || !S || b < 1)
        return FR_ERR_ARG;
    FRMask T{};
    if (FRMaskCreate(memContext, &T, M->width, M->height) != FR_OK)
        return FR_ERR_MEMORY;
    // Cleared in full because only band pixels are marked later; what stays 0 is held fixed by the
    // solver.
    std::memset(T.data, 0, static_cast<size_t>(T.pitch) * M->height);
    T.valid = M->valid;
    FRRect r = M->valid;
    FRRectTrim(&r, 0, 0, M->width, M->height);
    const auto above = [](uint8_t v) { return v > 64; };
    // Band of a run from s to e (exclusive) along a line: its first and
    // last b pixels, or all of it when it is not longer than 2b.
    const auto band = [b](int32_t s, int32_t e, auto mark) {
        // With b = 3 a run of 6 is marked entirely, while a run of 7 keeps its middle pixel as a
        // fixed 255.
        if (e - s > 2 * b) {
            for (int32_t i = s; i < s + b; ++i)
                mark(i);
            for (int32_t i = e - b; i < e; ++i)
                mark(i);
        } else {
            for (int32_t i = s; i < e; ++i)
                mark(i);
        }
    };
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* m = M->data + static_cast<ptrdiff_t>(y) * M->pitch;
        uint8_t* t = T.data + static_cast<ptrdiff_t>(y) * T.pitch;
        for (int32_t x = r.left; x < r.right;) {
            if (!above(m[x])) {
                ++x;
                continue;
            }
            const int32_t s = x;
            while (x < r.right && above(m[x]))
                ++x;
            band(s, x, [t](int32_t i) { t[i] = 128; });
        }
    }
    // Adds the bands of the vertical runs to those of the rows, so horizontal edges get a ramp as
    // well.
    for (int32_t x = r.left; x < r.right; ++x) {
        for (int32_t y = r.top; y < r.bottom;) {
            if (!above(M->data[static_cast<ptrdiff_t>(y) * M->pitch + x])) {
                ++y;
                continue;
            }
            const int32_t s = y;
            while (y < r.bottom && above(M->data[static_cast<ptrdiff_t>(y) * M->pitch + x]))
                ++y;
            band(s, y, [&T, x](int32_t i) { T.data[static_cast<ptrdiff_t>(i) * T.pitch + x] = 128; });
        }
    }
    long rc = FRB_Create(memContext, S, FR_SAMPLE_U8, M->width + 2, M->height + 2);
    if (rc == FR_OK) {
        // The extra frame is zeroed too, since it supplies the outer boundary values where the
        // mask touches its own sides.
        for (int32_t y = 0; y < S->height; ++y)
            std::memset(S->data + static_cast<ptrdiff_t>(y) * S->pitch, 0, static_cast<size_t>(S->width));
        for (int32_t y = 0; y < M->height; ++y) {
            const uint8_t* m = M->data + static_cast<ptrdiff_t>(y) * M->pitch;
            uint8_t* s = S->data + static_cast<ptrdiff_t>(y + 1) * S->pitch + 1;
            for (int32_t x = 0; x < M->width; ++x)
                if (above(m[x]))
                    s[x] = 255;
        }
        // S is both guidance and target, which works because the solver derives its right-hand
        // sides before it writes.
        rc = FRCGUsingThomas(memContext, S, &T, 4 * b, S);
    }
    FRMaskRelease(memContext, &T);
    return rc;
}

// A weight of 255 returns the solved value exactly and 0 the loaded one; solved 200, loaded 100
// and weight 85 give 34127 / 255 = 133. Each pixel is read before it is written, so mixing in
// place works.
void FRMixBlkWithMask(const FRBlock* solved, const FRBlock* loaded, const FRBlock* feather, FRBlock* out)
{
    for (int32_t y = 0; y < solved->height; ++y) {
        const uint8_t* s = solved->data + static_cast<ptrdiff_t>(y) * solved->pitch;
        const uint8_t* o = loaded->data + static_cast<ptrdiff_t>(y) * loaded->pitch;
        const uint8_t* m = feather->data + static_cast<ptrdiff_t>(y) * feather->pitch;
        uint8_t* d = out->data + static_cast<ptrdiff_t>(y) * out->pitch;
        for (int32_t x = 0; x < solved->width; ++x)
            d[x] = static_cast<uint8_t>((s[x] * m[x] + o[x] * (255 - m[x]) + 127) / 255);
    }
}

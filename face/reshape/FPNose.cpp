/*
 * Brightens one polygon and darkens two others in a frame's luma to shape the nose. Both entry
 * points gather 24 vertices from the node, make them relative to the area to be drawn and call
 * highlight. That fills one mask for the bright polygon and one for the dark pair, blurs them, and
 * blends the luma through a brightness table by mask weight. FPDoNoseHighlight_2 draws into a full
 * frame and can rotate the shapes first, while FPDoNoseHighlight draws into a view that begins at
 * the node's rectangle.
 */
#include "face/reshape/FPNose.h"

#include "face/reshape/FPBlur.h"
#include "face/reshape/FPRegion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

void CalcLightTable(int32_t brightness, int32_t contrast, uint8_t* table)
{
    if (!table)
        return;
    const float k = float(contrast + 100) / 100.0f;
    for (int y = 0; y < 256; ++y) {
        // Contrast scales around the middle grey 128. With contrast 0 the entry is y + brightness,
        // clamped: brightness 40 turns 100 into 140 and 230 into 255.
        float v = float(y - 128) * k + float(brightness) + 128.0f + 0.5f;
        // Limiting the float first keeps the conversion to int defined for extreme arguments.
        v = std::min(std::max(v, -32768.0f), 32767.0f);
        const int32_t t = int32_t(v);
        table[y] = uint8_t(std::min(std::max(t, 0), 255));
    }
}

void asfPolyBBox(const __tag_point* points, int32_t n, FRRect* out)
{
    if (!points || n < 1 || !out)
        return;
    FRRect r = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (int32_t i = 1; i < n; ++i) {
        r.left = std::min(r.left, points[i].x);
        r.top = std::min(r.top, points[i].y);
        r.right = std::max(r.right, points[i].x);
        r.bottom = std::max(r.bottom, points[i].y);
    }
    *out = r;
}

long asfPolyFill(uint8_t* mask, int32_t pitch, const FRRect* rect, const __tag_point* p, int32_t n, int32_t* buffer,
                 uint8_t value, uint8_t limit)
{
    if (!mask || !rect || !p || n < 2 || !buffer)
        return 2;
    // The buffer holds one int per rect column plus one; a row of a
    // polygon has at most n crossings.
    const int32_t room = std::max(rect->right - rect->left + 1, 0);
    for (int32_t y = rect->top; y < rect->bottom; ++y) {
        int32_t count = 0;
        for (int32_t k = 0; k < n; ++k) {
            const __tag_point& a = p[k];
            const __tag_point& b = p[k == 0 ? n - 1 : k - 1];
            // An edge counts when one end is above row y and the other is on or below it. A closed
            // polygon therefore gives an even number of crossings even where a vertex lies on the
            // row, and a horizontal edge never counts, so b.y - a.y is not 0 in the division.
            if ((a.y >= y && y > b.y) || (a.y < y && y <= b.y)) {
                if (count >= room)
                    break;
                buffer[count++] = a.x + int32_t(int64_t(b.x - a.x) * (y - a.y) / (b.y - a.y));
            }
        }
        std::sort(buffer, buffer + count);
        uint8_t* row = mask + int64_t(y) * pitch;
        // Sorted crossings pair up as entry and exit, and the exit column itself is not filled.
        for (int32_t i = 0; i + 1 < count; i += 2) {
            const int32_t x0 = std::max(buffer[i], rect->left), x1 = std::min(buffer[i + 1], rect->right);
            for (int32_t x = x0; x < x1; ++x)
                if (row[x] < limit)
                    row[x] = value;
        }
    }
    return 0;
}

namespace {

bool packedFormat(uint32_t f) { return f == IMG_FMT_YUYV || f == IMG_FMT_Y1VY0U; }

// The masks of the node's polygons over a w x h area whose top-left pixel
// is at luma (row 0, column 0) of frame, blended into its luma. verts are
// relative to the area. false when memory runs out.
bool highlight(const FPTransformInfo* ctx, uint8_t* frame, int32_t pitch, int32_t unit, int32_t w, int32_t h,
               const __tag_point* verts)
{
    const int32_t mpitch = (w + 3) & ~3;
    // Both buffers are released with std::free, so the allocation service has to hand out memory
    // that std::free accepts. Zeroed memory matters as well, because the fill writes only inside
    // the polygons.
    uint8_t* block = static_cast<uint8_t*>(FPExpressionServicesInUse().allocateZeroed(size_t(2) * size_t(mpitch) * size_t(h), 1));
    int32_t* crossings = static_cast<int32_t*>(FPExpressionServicesInUse().allocateZeroed(size_t(std::max(w + 1, 25)), sizeof(int32_t)));
    if (!block || !crossings) {
        std::free(block);
        std::free(crossings);
        return false;
    }
    uint8_t* masks[2] = {block, block + size_t(mpitch) * size_t(h)};
    // Only the box is clipped to the area; the vertices may lie outside it and still give correct
    // edges.
    auto fill = [&](uint8_t* m, const __tag_point* v, int32_t n) {
        FRRect box;
        asfPolyBBox(v, n, &box);
        box.left = std::max(box.left, 0);
        box.top = std::max(box.top, 0);
        box.right = std::min(box.right, w);
        box.bottom = std::min(box.bottom, h);
        asfPolyFill(m, mpitch, &box, v, n, crossings, 255, 255);
    };
    fill(masks[0], verts, 6);
    fill(masks[1], verts + 6, 9);
    fill(masks[1], verts + 15, 9);
    // The blur size follows the face's scale, a third of eyeGap but never below 3.
    int32_t size = ctx->eyeGap / 3;
    if (size < 4)
        size = 3;
    for (uint8_t* m : masks)
        adlGaussianBlurA(m, w, h, mpitch, 0, m, size);
    uint8_t table[256];
    for (int k = 0; k < 2; ++k) {
        // The second pass works on the luma the first one left. Intensity 50 gives +40 for the
        // bright mask and -30 for the dark one.
        const int32_t a = k == 0 ? ctx->noseIntensity * 40 / 50 : -(ctx->noseIntensity * 30 / 50);
        CalcLightTable(a, 0, table);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* m = masks[k] + size_t(y) * mpitch;
            uint8_t* row = frame + int64_t(y) * pitch;
            for (int32_t x = 0; x < w; ++x) {
                const int32_t mv = m[x];
                // The skip is more than a saving: the weights sum to 255 but the shift divides by
                // 256, so a luma of 200 under a zero mask would drop to 199.
                if (mv == 0)
                    continue;
                uint8_t& Y = row[int64_t(unit) * x];
                Y = uint8_t(((255 - mv) * Y + mv * table[Y]) >> 8);
            }
        }
    }
    std::free(block);
    std::free(crossings);
    return true;
}

// List order decides the shape: vertices 0 to 5 form the bright polygon, 6 to 14 and 15 to 23 the
// dark ones. Points after the 24th are ignored.
int collectVertices(const FPExpRegion* node, __tag_point* v)
{
    int n = 0;
    for (const FPPointPair* p = node->pointPairs; p && n < 24; p = p->next)
        v[n++] = p->src;
    return n;
}

} // namespace

// Returns 0 when an argument or plane is missing or memory runs out, and 1 when drawn or when
// there is nothing to draw.
long FPDoNoseHighlight_2(FPTransformInfo* ctx, const FPExpRegion* node, int32_t roll)
{
    if (!ctx || !node || !ctx->dstPlane[0])
        return 0;
    const int32_t unit = packedFormat(ctx->format) ? 2 : 1;
    __tag_point v[24];
    if (collectVertices(node, v) != 24)
        return 1;   // a vertex left out: no polygon to draw
    FRRect r = node->rect;
    const int32_t W = ctx->imageWidthQ15 >> 15, H = ctx->imageHeightQ15 >> 15;
    if (roll != 0) {
        int32_t Wr = 0, Hr = 0;
        FPRotateFaceFeaturesForNose(ctx->workWidth, ctx->workHeight, &r, 1, roll, v, 24, 0, &Wr, &Hr);
        // Half the size difference is taken off to line up the centres of the rotated canvas and
        // the frame: Wr = 140 against W = 100 shifts by 20.
        const int32_t tx = (Wr - W) / 2, ty = (Hr - H) / 2;
        r.left -= tx;
        r.right -= tx;
        r.top -= ty;
        r.bottom -= ty;
        for (__tag_point& p : v) {
            p.x -= tx;
            p.y -= ty;
        }
        if (r.left <= 0)
            r.left = 0;
        if (r.top <= 0)
            r.top = 0;
    }
    // The area inside the frame.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, W);
    r.bottom = std::min(r.bottom, H);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return 1;
    // This has to follow the clipping, as the vertices must be relative to the same corner that
    // frame points to.
    for (__tag_point& p : v) {
        p.x -= r.left;
        p.y -= r.top;
    }
    uint8_t* frame = ctx->dstPlane[0] + int64_t(r.top) * ctx->dstPitch[0] + int64_t(unit) * r.left;
    return highlight(ctx, frame, ctx->dstPitch[0], unit, w, h, v) ? 1 : 0;
}

long FPDoNoseHighlight(FPTransformInfo* ctx, const FPExpRegion* node)
{
    if (!ctx || !node || !ctx->dstPlane[0])
        return 0;
    switch (ctx->format) {
    case IMG_FMT_I420:
    case IMG_FMT_YUV422P:
    case IMG_FMT_I420B:
    case IMG_FMT_NV12:
    case IMG_FMT_NV21:
    case IMG_FMT_YUV422LP:
    case IMG_FMT_YUYV:
    case IMG_FMT_Y1VY0U:
        break;
    default:
        return 3;
    }
    const int32_t unit = packedFormat(ctx->format) ? 2 : 1;
    __tag_point v[24];
    if (collectVertices(node, v) != 24)
        return 1;
    const FRRect& r = node->rect;
    // The destination's first pixel is the rectangle's top-left corner, so only the size needs
    // limiting to the view.
    const int32_t w = std::min(r.right - r.left, ctx->dstWidth), h = std::min(r.bottom - r.top, ctx->dstHeight);
    if (w <= 0 || h <= 0)
        return 1;
    for (__tag_point& p : v) {
        p.x -= r.left;
        p.y -= r.top;
    }
    return highlight(ctx, ctx->dstPlane[0], ctx->dstPitch[0], unit, w, h, v) ? 1 : 0;
}

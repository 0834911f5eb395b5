/*
 * Builds the list of warp regions for one expression from a face's key points and an intensity,
 * and fills the warp context with picture sizes and planes. FPInitFaceParams comes first, since
 * FPGetExpression reads the strength, distances and face box it stores; it leaves the region list
 * alone, so that must already be null or a valid list. FPGetExpression links each new node into
 * the list before filling it, which lets FPReleaseExpRegion free everything even after a failure
 * half way. Blocks come from the service table in use at the time of the call.
 */
#include "face/reshape/FPExpression.h"

#include "face/reshape/FPFixed.h"

#include <algorithm>
#include <cstdlib>

namespace {

FPExpressionServices g_services = {&std::calloc};

void* allocate(size_t count, size_t size) { return g_services.allocateZeroed(count, size); }

// Walks the links themselves rather than the nodes, so an empty list needs no special case. Zeroed
// memory already gives the node null lists and a null next.
FPExpRegion* appendNode(FPFaceParams* params)
{
    FPExpRegion* node = static_cast<FPExpRegion*>(allocate(1, sizeof(FPExpRegion)));
    if (!node)
        return nullptr;
    FPExpRegion** at = &params->regions;
    while (*at)
        at = &(*at)->next;
    *at = node;
    return node;
}

// A pair whose allocation fails is left out.
void appendPointPair(FPExpRegion* node, __tag_point src, __tag_point dst)
{
    FPPointPair* p = static_cast<FPPointPair*>(allocate(1, sizeof(FPPointPair)));
    if (!p)
        return;
    p->src = src;
    p->dst = dst;
    FPPointPair** at = &node->pointPairs;
    while (*at)
        at = &(*at)->next;
    *at = p;
}

// Puts the vertex at the head without walking the list, so a caller that wants a given order must
// pass the vertices from last to first.
void prependPointPair(FPExpRegion* node, __tag_point vertex)
{
    FPPointPair* p = static_cast<FPPointPair*>(allocate(1, sizeof(FPPointPair)));
    if (!p)
        return;
    p->src = p->dst = vertex;
    p->next = node->pointPairs;
    node->pointPairs = p;
}

void appendLinePair(FPExpRegion* node, __tag_point s0, __tag_point s1, __tag_point d0, __tag_point d1)
{
    FPLinePair* l = static_cast<FPLinePair*>(allocate(1, sizeof(FPLinePair)));
    if (!l)
        return;
    *l = {s0, s1, d0, d1, nullptr};
    FPLinePair** at = &node->linePairs;
    while (*at)
        at = &(*at)->next;
    *at = l;
}

// n must be at least 1, since the first point seeds all four limits.
void minMax(const __tag_point* const* pts, int n, int32_t* minX, int32_t* minY, int32_t* maxX, int32_t* maxY)
{
    *minX = *maxX = pts[0]->x;
    *minY = *maxY = pts[0]->y;
    for (int i = 1; i < n; ++i) {
        *minX = std::min(*minX, pts[i]->x);
        *maxX = std::max(*maxX, pts[i]->x);
        *minY = std::min(*minY, pts[i]->y);
        *maxY = std::max(*maxY, pts[i]->y);
    }
}

// The ending every region rectangle shares: ordered, cut to the box (one
// pixel in at the left and top), corners even.
FRRect finishRect(FRRect r, const FRRect& box)
{
    // Only reversed edges are repaired here. Nothing reorders them after the cut, so a region
    // wholly outside the box can come out with right below left.
    if (r.left > r.right)
        r.right = r.left + 1;
    if (r.top > r.bottom)
        r.bottom = r.top + 1;
    // Together with the mask further down, the + 1 rounds up to even: an edge at 11 becomes 12,
    // while one at 10 becomes 11 and then 10 again. Right and bottom round down, so no edge passes
    // the box on its own side.
    r.left = std::max(r.left, box.left) + 1;
    r.top = std::max(r.top, box.top) + 1;
    r.right = std::min(r.right, box.right);
    r.bottom = std::min(r.bottom, box.bottom);
    r.left &= ~1;
    r.top &= ~1;
    r.right &= ~1;
    r.bottom &= ~1;
    return r;
}

} // namespace

FPExpressionServices& FPExpressionServicesInUse() { return g_services; }

void FPExpressionServicesReset() { g_services = {&std::calloc}; }

void FPInitFaceParams(FPFaceParams* params, int32_t count, const __tag_point* K, int32_t intensity,
                      const FRRect* faceBox)
{
    if (!params || !K || !faceBox)
        return;
    // The divisor is 50 in Q16 like the dividend, so an intensity of 50 gives 32768, which is 1.0
    // in Q15.
    params->strength = FPDivide(intensity << 16, 0x320000);
    params->keyPoints = K;
    params->keyPointCount = count;
    params->faceBox = *faceBox;
    const int32_t D = ((K[2].y + K[3].y + 1) >> 1) - ((K[0].y + K[1].y + 1) >> 1);
    params->eyeMouthDistance = D;
    // The factor 9830 / 32768 is about 0.3, with rounding: a distance of 100 gives 30.
    params->eyeMouthThird = int32_t((int64_t(D) * 9830 + 16384) >> 15);
}

// Parts 6 and 7 write to *box, so a caller that passes its stored face box changes the limits for
// later regions too; part 3 only reads it.
void FPGetExpRegionRect(FRRect* box, const __tag_point* K, int32_t part, FPExpRegion* node)
{
    if (!box || !K || !node)
        return;
    FRRect r = *box;
    int32_t minX, minY, maxX, maxY;
    if (part == 3) {
        const __tag_point* pts[4] = {&K[2], &K[3], &K[10], &K[11]};
        minMax(pts, 4, &minX, &minY, &maxX, &maxY);
        const int32_t Dp = ((K[2].y + K[3].y + 1) >> 1) - ((K[0].y + K[1].y + 1) >> 1);
        // The same formula as eyeMouthThird, worked out from K because this function does not get
        // the face parameters.
        const int32_t v = int32_t((int64_t(Dp) * 9830 + 16384) >> 15);
        // Half the width, halved again: points spanning 100 pixels get a margin of 25 on each
        // side.
        const int32_t u = ((maxX - minX + 1) >> 1) / 2;
        r = {minX - u, minY - v, maxX + u, maxY + v};
    } else if (part == 6 || part == 7) {
        const bool left = part == 6;
        const __tag_point& cheek = left ? K[16] : K[17];
        const __tag_point& mouth = left ? K[2] : K[3];
        const __tag_point& nose = left ? K[14] : K[15];
        const __tag_point* pts[3] = {&cheek, &mouth, &nose};
        minMax(pts, 3, &minX, &minY, &maxX, &maxY);
        const int32_t dy = mouth.y - cheek.y;
        const int32_t eyes = left ? (K[6].y + K[0].y) / 2 : (K[1].y + K[7].y) / 2;
        // The top rises above the highest point by the cheek-to-mouth height but stops at the eye
        // level. maxY is never above the mouth corner, so with dy >= 0 the bottom comes out as
        // mouth.y.
        r.top = std::max(minY - dy, eyes);
        r.bottom = std::min(maxY + dy / 3, mouth.y);
        const int32_t u = (maxX - minX + 1) / 6;
        // The inner edge of either cheek stops at this mean x, which keeps the left and right
        // rectangles from overlapping in the middle of the face.
        const int32_t middle = (K[14].x + K[12].x + K[13].x + K[15].x + 2) / 4;
        r.left = left ? minX - u : std::max(minX - u, middle);
        r.right = left ? std::min(maxX + u, middle) : maxX + u;
        // The cheeks widen the face box.
        box->left = std::min(box->left, r.left);
        box->top = std::min(box->top, r.top);
        box->right = std::max(box->right, r.right);
        box->bottom = std::max(box->bottom, r.bottom);
    }
    // For the cheeks the box has already grown around r, so this cut only rounds their edges; the
    // mouth is really cut to the face box.
    node->rect = finishRect(r, *box);
}

// Also returns 2 when the parameters or their key points are null. Calls add to the list, so nodes
// of earlier kinds stay until FPReleaseExpRegion.
long FPGetExpression(FPFaceParams* params, int32_t kind, const int32_t* passed)
{
    if (!params || !params->keyPoints)
        return 2;
    const __tag_point* K = params->keyPoints;
    if (kind == FP_RESHAPE_SMILE) {
        // Not an error: the smile simply adds no region when the third stage failed or no stages
        // were given.
        if (!passed || !passed[2])
            return 0;
        FPExpRegion* node = appendNode(params);
        if (!node)
            return 4;
        FPGetExpRegionRect(&params->faceBox, K, 3, node);
        // Takes a third of the scaled distance, rounded to pixels. With eyeMouthThird 30 and
        // strength 32768, v is 10 and a is 5, so each mouth corner moves 5 pixels outward and 5
        // up.
        const int64_t P = int64_t(params->eyeMouthThird) * params->strength;
        const int32_t v = (int32_t((P * 10922) >> 15) + 16384) >> 15;
        const int32_t a = v / 2;
        appendPointPair(node, K[2], {K[2].x - a, K[2].y - a});
        appendPointPair(node, K[3], {K[3].x + a, K[3].y - a});
        return 0;
    }
    if (kind == FP_RESHAPE_CHEEK_LIFT) {
        // 655360 is 20 in Q15, so full strength lifts by a twentieth of the distance: 100 gives f
        // = 5 and h = 2. The minimum of 2 keeps h at 1 or more.
        const int32_t f = std::max<int32_t>(2, int32_t((int64_t(params->strength) * params->eyeMouthDistance) / 655360));
        const int32_t h = f >> 1;
        // A copy, because the caller's points are const and the cheek point is moved for the
        // rectangle. It needs 36 readable points; keyPointCount is not consulted.
        __tag_point k[36];
        std::copy(K, K + 36, k);
        for (int side = 0; side < 2; ++side) {
            FPExpRegion* node = appendNode(params);
            if (!node)
                return 4;
            const bool left = side == 0;
            const __tag_point cheek = left ? K[16] : K[17];
            const __tag_point nose = left ? K[14] : K[15];
            const __tag_point eye = left ? K[12] : K[13];
            const __tag_point mouth = left ? K[2] : K[3];
            const int32_t W = left ? nose.x - cheek.x : cheek.x - nose.x;
            const int32_t e = (nose.y + eye.y) / 2;
            // The rectangle with the cheek point raised to e.
            (left ? k[16] : k[17]).y = e;
            // Passing params->faceBox makes the growth permanent, so the right cheek starts from
            // the box the left one has widened.
            FPGetExpRegionRect(&params->faceBox, k, left ? 6 : 7, node);
            (left ? k[16] : k[17]).y = cheek.y;
            const int32_t y1 = e + (mouth.y - e) / 3;
            const int32_t sgn = left ? 1 : -1;
            // sgn mirrors the right cheek, so both sides run from cheek to nose. The line covers
            // the middle half: a left cheek at x = 100 with W = 80 gives 120 to 160.
            const int32_t x0 = cheek.x + sgn * (W / 4), x1 = cheek.x + sgn * (3 * W / 4);
            appendLinePair(node, {x0, y1}, {x1, y1}, {x0, y1 - f}, {x1, y1 - f});
            // The two points sit an eighth of W in from either end, at the upper level e, and rise
            // by only half the line's lift.
            const int32_t a = cheek.x + sgn * (W / 8), b = nose.x - sgn * (W / 8);
            appendPointPair(node, {a, e}, {a, e - h});
            appendPointPair(node, {b, e}, {b, e - h});
        }
        return 0;
    }
    if (kind == FP_RESHAPE_NOSE_HIGHLIGHT) {
        FPExpRegion* node = appendNode(params);
        if (!node)
            return 4;
        // The floor of 1 keeps the margin from going negative when the two points coincide or are
        // swapped; hw is then 0.
        const int32_t hw = std::max(K[15].x - K[14].x, 1) >> 1;
        FRRect r;
        r.left = std::min(K[14].x, K[6].x) - hw;
        r.right = std::max(K[15].x, K[7].x) + hw;
        r.top = std::min(K[5].y, K[9].y) - hw;
        r.bottom = std::min(std::max(K[14].y, K[15].y) + hw, K[10].y);
        node->rect = finishRect(r, params->faceBox);
        const int32_t g = K[23].x - K[20].x, q = K[13].x - K[12].x;
        // Moving in by 7/16 of q from both sides leaves an eighth of q between the inner edges: q
        // = 32 gives rr = 14 and a strip 4 pixels wide.
        const int32_t n = std::max(K[14].y - K[12].y, 1) / 5, rr = 7 * q / 16;
        // The order matters to whoever splits the list into polygons: entries 0 to 5 outline the
        // middle strip, 6 to 14 are built on the K[12] and K[20] side, and 15 to 23 are their
        // counterparts on the K[13] and K[23] side.
        const __tag_point v[24] = {
            {(K[20].x + K[23].x) / 2 + 1, K[23].y},
            {K[13].x - rr, K[13].y},
            {K[13].x - rr, K[15].y - n},
            {K[12].x + rr, K[14].y - n},
            {K[12].x + rr, K[12].y},
            {(K[20].x + K[23].x) / 2 - 1, K[20].y},
            {(3 * K[20].x + K[5].x) / 4, (K[6].y + K[5].y) / 2},
            {K[20].x + g / 8, K[20].y},
            {(K[12].x + K[20].x) / 2 + q / 8, (K[12].y + K[20].y) / 2},
            {K[12].x + q / 8, K[12].y},
            {K[12].x, (3 * K[12].y + K[14].y) / 4},
            {(K[14].x + K[12].x) / 2, (K[14].y + K[12].y) / 2},
            {(K[20].x + 3 * K[12].x) / 4, (K[20].y + 3 * K[12].y) / 4},
            {K[12].x - g / 12, (K[12].y + 15 * K[20].y) / 16},
            {K[5].x - (K[6].x - K[4].x) / 3, (3 * K[5].y + K[6].y) / 4},
            {K[13].x + g / 12, (K[13].y + 15 * K[23].y) / 16},
            {(K[23].x + 3 * K[13].x) / 4, (K[23].y + 3 * K[13].y) / 4},
            {(K[15].x + K[13].x) / 2, (K[15].y + K[13].y) / 2},
            {K[13].x, (3 * K[13].y + K[15].y) / 4},
            {K[13].x - q / 8, K[13].y},
            {(K[13].x + K[23].x) / 2 - q / 8, (K[13].y + K[23].y) / 2},
            {K[23].x - g / 8, K[23].y},
            {(3 * K[23].x + K[9].x) / 4, (K[7].y + K[9].y) / 2},
            {K[9].x + (K[8].x - K[9].x) / 3, (K[7].y + 3 * K[9].y) / 4},
        };
        // Backwards, because each vertex goes to the head; the finished list then starts with
        // v[0].
        for (int i = 23; i >= 0; --i)
            prependPointPair(node, v[i]);
        return 0;
    }
    return 3;
}

void FPReleaseExpRegion(FPFaceParams* params)
{
    if (!params)
        return;
    FPExpRegion* node = params->regions;
    while (node) {
        // Each next link is read before the block that holds it is freed.
        for (FPPointPair* p = node->pointPairs; p;) {
            FPPointPair* next = p->next;
            std::free(p);
            p = next;
        }
        for (FPLinePair* l = node->linePairs; l;) {
            FPLinePair* next = l->next;
            std::free(l);
            l = next;
        }
        FPExpRegion* next = node->next;
        std::free(node);
        node = next;
    }
    params->regions = nullptr;
}

namespace {

// Resets the whole context first, so fields the caller wants to keep must be saved before the
// call. Plane pointers beyond the format's plane count stay null.
void fillContext(FPTransformInfo* t, const __tag_IMG_OFFSCREEN* src, const __tag_IMG_OFFSCREEN* dst, int32_t ox,
                 int32_t oy)
{
    const uint32_t f = src->format;
    const int planes = (f == IMG_FMT_I420 || f == IMG_FMT_YUV422P || f == IMG_FMT_I420B) ? 3
                       : (f == IMG_FMT_NV12 || f == IMG_FMT_NV21 || f == IMG_FMT_YUV422LP) ? 2
                                                                                            : 1;
    const __tag_IMG_OFFSCREEN* d = dst ? dst : src;
    *t = FPTransformInfo{};
    t->width = src->width;
    t->height = src->height;
    // The left and top borders stay 0, so the limits are those of the source view. Q15 in 32 bits
    // holds sizes up to 65535.
    t->borderRight = src->width << 15;
    t->borderBottom = src->height << 15;
    t->format = f;
    t->dstOffsetX = ox;
    t->dstOffsetY = oy;
    t->dstWidth = d->width;
    t->dstHeight = d->height;
    for (int p = 0; p < planes; ++p) {
        t->srcPlane[p] = src->plane[p];
        t->srcPitch[p] = src->pitch[p];
        t->dstPlane[p] = d->plane[p];
        t->dstPitch[p] = d->pitch[p];
    }
}

} // namespace

void FP_InitTransform(FPTransformInfo* info, const __tag_IMG_OFFSCREEN* src, const __tag_IMG_OFFSCREEN* dst,
                      int32_t dstOffsetX, int32_t dstOffsetY)
{
    if (!info || !src)
        return;
    // These two are inputs the caller has set beforehand; fillContext would wipe them, so they are
    // carried across it.
    const int32_t nose = info->noseIntensity, gap = info->eyeGap;
    fillContext(info, src, dst, dstOffsetX, dstOffsetY);
    info->imageWidthQ15 = src->width << 15;
    info->imageHeightQ15 = src->height << 15;
    info->noseIntensity = nose;
    info->eyeGap = gap;
}

void FPInitTransformForNose(FPTransformInfo* info, const __tag_IMG_OFFSCREEN* src, const __tag_IMG_OFFSCREEN* dst,
                            int32_t dstOffsetX, int32_t dstOffsetY, int32_t frameWidth, int32_t frameHeight)
{
    if (!info || !src)
        return;
    const int32_t nose = info->noseIntensity, gap = info->eyeGap;
    fillContext(info, src, dst, dstOffsetX, dstOffsetY);
    // Only the image size comes from the frame; the borders still follow the source view.
    info->imageWidthQ15 = frameWidth << 15;
    info->imageHeightQ15 = frameHeight << 15;
    info->noseIntensity = nose;
    info->eyeGap = gap;
}

/*
 * Turns the landmarks of one face into the rectangles and model data that a warp needs.
 * FPGetTransformRegion drives everything: it checks the input, derives the key points K, turns
 * them into an upright or level work frame where needed, and builds a face box and twelve control
 * points there. The expression kinds then get region nodes from FPGetExpression, the other kinds a
 * slimming region and two eye rectangles from FPGetDistortRegion. Except for the nose, results of
 * a quarter-turned face are rotated back into the image frame at the end. State lives in the
 * handle and is overwritten for each face, so its results must be used before the next call.
 */
#include "face/reshape/FPRegion.h"

#include "face/reshape/FPExpression.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3, so mirrored coordinates round
// symmetrically.
int32_t roundAway(float v) { return int32_t(v >= 0.0f ? v + 0.5f : v - 0.5f); }
int32_t roundDown(float v) { return int32_t(std::floor(v)); }

// 0 accepted, 2 parity violation, 3 unsupported.
long formatCheck(uint32_t f, int32_t w, int32_t h)
{
    switch (f) {
    case IMG_FMT_YUYV:
    case IMG_FMT_Y1VY0U:
    case IMG_FMT_YUV422P:
    case IMG_FMT_YUV422LP:
        // In 4:2:2 two neighbouring pixels share their chroma, so an odd width would leave half a
        // pair.
        return (w & 1) ? 2 : 0;
    case IMG_FMT_I420:
    case IMG_FMT_I420B:
        return ((w | h) & 1) ? 2 : 0;
    case IMG_FMT_NV12:
    case IMG_FMT_NV21:
        return 0;
    default:
        return 3;
    }
}

// Angle of the line from a to b in whole degrees, 0 to 359, growing clockwise on screen because y
// points down. The angle is taken from absolute differences, which gives 0 to 90, and is then
// placed by the signs. For a = (100, 100) and b = (200, 150) theta is 26.57 and the roll 27; with
// b = (200, 50) it is 360 - 26.57, stored as 333.
int32_t rollFromEyes(__tag_point a, __tag_point b)
{
    const int32_t dx = b.x - a.x, dy = b.y - a.y;
    int32_t roll;
    if (dx == 0) {
        // Two equal points also end here, with dy = 0, and give 270.
        roll = dy > 0 ? 90 : 270;
    } else if (dy == 0) {
        roll = dx > 0 ? 0 : 180;
    } else {
        const double theta = std::atan2(std::fabs(double(dy)), std::fabs(double(dx))) * 57.295780181884766;
        double deg;
        if (dx > 0 && dy > 0)
            deg = theta;
        else if (dx < 0 && dy > 0)
            deg = 180.0 - theta;
        else if (dx < 0)
            deg = 180.0 + theta;
        else
            deg = 360.0 - theta;
        roll = int32_t(deg + 0.5);
    }
    // Rounding can reach 360, for example from 359.6; the modulo brings that back to 0.
    roll = (roll + 360) % 360;
    // Small tilts count as level, which spares the nose path its rotation. The limits themselves
    // are kept: 15 and 345 are returned unchanged, 14 and 346 become 0.
    return (roll < 15 || roll > 345) ? 0 : roll;
}

// The distance is tested per axis, so points two pixels apart both ways still coincide.
bool coincide(const __tag_point& p, const __tag_point& q)
{
    return std::abs(p.x - q.x) <= 2 && std::abs(p.y - q.y) <= 2;
}

// The control points C0-C11 from A, B (eye corners) and M1, M2 (mouth
// corners), clamped to the work frame; false when all three stages of the
// coincidence test fail. passed receives each stage's outcome.
bool controlPoints(const __tag_point* k, int32_t W, int32_t H, __tag_point* c, int32_t* passed)
{
    const __tag_point A = k[0], M1 = k[2], M2 = k[3];
    __tag_point B = k[1];
    // The offsets below scale with B.x - A.x, so eye corners closer than six pixels horizontally
    // are spread to exactly six. Only the local copy of B changes.
    if (std::abs(A.x - B.x) <= 5)
        B.x = A.x + 6;
    // E sums both sides and is therefore twice the mean eye-to-mouth height. With eyes at (100,
    // 100) and (200, 100) and mouth corners at (120, 200) and (180, 200), E is 200 and s is 30, C6
    // and C7 become (130, 100) and (170, 100), and C10 and C11 become (150, 190) and (150, 220).
    const int32_t E = (M1.y + M2.y) - (A.y + B.y);
    const int32_t s = 3 * E / 20;
    const int32_t mx = (M1.x + M2.x) / 2, my = (M1.y + M2.y) / 2;
    c[0] = A;
    c[1] = B;
    c[2] = M1;
    c[3] = M2;
    c[6] = {A.x + 3 * (B.x - A.x) / 10, A.y + 3 * (B.y - A.y) / 10};
    c[7] = {B.x - 3 * (B.x - A.x) / 10, B.y - 3 * (B.y - A.y) / 10};
    c[4] = {A.x - A.y / 10, c[6].y - 10 * s / 9};
    c[5] = {c[6].x + A.y / 10, c[6].y - 9 * s / 10};
    c[8] = {B.x + B.y / 10, c[7].y - 10 * s / 9};
    c[9] = {c[7].x - c[7].y / 10, c[7].y - 9 * s / 10};
    c[10] = {mx, my - E / 20};
    c[11] = {mx, my + 2 * (E / 20)};
    // Clamping comes before the coincidence test, so points pushed onto the same spot of the
    // border count as coinciding.
    for (int i = 0; i < 12; ++i) {
        c[i].x = std::min(std::max(c[i].x, 0), W - 1);
        c[i].y = std::min(std::max(c[i].y, 0), H - 1);
    }
    // Stage 1 over C0-C3.
    int start = 4;
    // A failed stage hands the next one a start just past the first point of the coinciding pair;
    // a passed stage lets it start with its own group. If C0 meets C2, stage 2 scans from C1;
    // otherwise it begins at C4.
    bool pass1 = true;
    if (coincide(c[0], c[1]) || coincide(c[0], c[2]) || coincide(c[0], c[3])) {
        start = 1;
        pass1 = false;
    } else if (coincide(c[1], c[2]) || coincide(c[1], c[3])) {
        start = 2;
        pass1 = false;
    } else if (coincide(c[2], c[3])) {
        start = 3;
        pass1 = false;
    }
    bool pass2 = true;
    int start3 = 8;
    // Compares each pair from start up to C7 and stops at the first hit. A hit at i makes stage 3
    // resume at i + 1 rather than at C8.
    for (int i = start; i <= 7 && pass2; ++i)
        for (int j = i + 1; j <= 7; ++j)
            if (coincide(c[i], c[j])) {
                pass2 = false;
                start3 = i + 1;
                break;
            }
    bool pass3 = true;
    for (int i = start3; i <= 10 && pass3; ++i)
        for (int j = i + 1; j <= 11; ++j)
            if (coincide(c[i], c[j])) {
                pass3 = false;
                break;
            }
    passed[0] = pass1;
    passed[1] = pass2;
    passed[2] = pass3;
    // One passed stage is enough to go on; the separate outcomes still reach FPGetExpression
    // through passed.
    return pass1 || pass2 || pass3;
}

// Clamps to the image with two rows kept free at the top and bottom, then makes the corner even
// and the sizes multiples of 4. The corner is rounded first because the size is measured from it:
// left 5 and right 50 become left 4, width 46 cut to 44, right 48. A rectangle outside the image
// collapses to zero size instead of a negative one.
void alignRect(FRRect& r, int32_t imageW, int32_t imageH)
{
    r.left = std::max(r.left, 0);
    r.right = std::min(r.right, imageW);
    r.top = std::max(r.top, 2);
    r.bottom = std::max(std::min(r.bottom, imageH - 2), r.top);
    r.left &= ~1;
    r.top &= ~1;
    const int32_t w = std::max(r.right - r.left, 0) & ~3;
    const int32_t h = std::max(r.bottom - r.top, 0) & ~3;
    r.right = r.left + w;
    r.bottom = r.top + h;
}

// A node of a quarter-turned face back into the image frame: rotated by
// -rotation, rounded to nearest, shifted by the rotated frame's offset;
// its rectangle clamped to the image and aligned (corners even, sizes
// multiples of 4).
void turnNodeBack(FPExpRegion* n, int32_t W, int32_t H, int32_t rotation, int32_t imageW, int32_t imageH)
{
    const float a = float(-rotation) * 0.017453292f;
    const float s = std::sin(a), c = std::cos(a);
    float offX = 0, offY = 0;
    const int32_t cx[4] = {0, W, 0, W}, cy[4] = {0, 0, H, H};
    // The smallest rotated corner on each axis is the offset that moves the turned frame to start
    // at the origin. W and H are the upright frame's size, not the image's.
    for (int i = 0; i < 4; ++i) {
        const float x = std::floor(float(cx[i]) * c - float(cy[i]) * s);
        const float y = std::floor(float(cx[i]) * s + float(cy[i]) * c);
        offX = i == 0 ? x : std::min(offX, x);
        offY = i == 0 ? y : std::min(offY, y);
    }
    auto turn = [&](__tag_point& p) {
        const float x = float(p.x) * c - float(p.y) * s, y = float(p.x) * s + float(p.y) * c;
        p = {int32_t(std::floor(x + 0.5f) - offX), int32_t(std::floor(y + 0.5f) - offY)};
    };
    __tag_point a0 = {n->rect.left, n->rect.top}, a1 = {n->rect.right, n->rect.bottom};
    turn(a0);
    turn(a1);
    // A turn swaps which corner is the smaller one, so the rectangle is sorted again before
    // clamping.
    FRRect r = {std::min(a0.x, a1.x), std::min(a0.y, a1.y), std::max(a0.x, a1.x), std::max(a0.y, a1.y)};
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, imageW);
    r.bottom = std::min(r.bottom, imageH);
    r.left &= ~1;
    r.top &= ~1;
    r.right = r.left + (std::max(r.right - r.left, 0) & ~3);
    r.bottom = r.top + (std::max(r.bottom - r.top, 0) & ~3);
    n->rect = r;
    // Source and destination positions turn together; the displacement between them would
    // otherwise point in the wrong direction.
    for (FPPointPair* p = n->pointPairs; p; p = p->next) {
        turn(p->src);
        turn(p->dst);
    }
    for (FPLinePair* l = n->linePairs; l; l = l->next) {
        turn(l->srcStart);
        turn(l->srcEnd);
        turn(l->dstStart);
        turn(l->dstEnd);
    }
}

} // namespace

// Rotates the four frame corners first, since their minimum is the shift applied to each rectangle
// and point afterwards. For a 640 x 480 frame and 90 degrees, (x, y) goes to (-y, x), minX is -480
// and the new size 480 x 640, so the point (100, 50) lands on (430, 100). Rectangles and points
// are changed in place, and either array may be null.
void FPRotateFaceFeatures(int32_t width, int32_t height, FRRect* rects, int32_t rectCount, int32_t angle,
                          __tag_point* points, int32_t pointCount, int32_t* outWidth, int32_t* outHeight)
{
    const float a = float(angle) * 0.017453292f;
    const float s = std::sin(a), c = std::cos(a);
    auto rot = [&](int32_t x, int32_t y, int32_t& ox, int32_t& oy) {
        ox = roundAway(float(x) * c - float(y) * s);
        oy = roundAway(float(x) * s + float(y) * c);
    };
    const int32_t cx[4] = {0, width, 0, width}, cy[4] = {0, 0, height, height};
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        int32_t x, y;
        rot(cx[i], cy[i], x, y);
        if (i == 0 || x < minX) minX = x;
        if (i == 0 || y < minY) minY = y;
        if (i == 0 || x > maxX) maxX = x;
        if (i == 0 || y > maxY) maxY = y;
    }
    for (int32_t i = 0; rects && i < rectCount; ++i) {
        int32_t x0, y0, x1, y1;
        rot(rects[i].left, rects[i].top, x0, y0);
        rot(rects[i].right, rects[i].bottom, x1, y1);
        // Two opposite corners describe the result fully at quarter turns, the angles this file
        // passes here.
        rects[i] = {std::min(x0, x1) - minX, std::min(y0, y1) - minY, std::max(x0, x1) - minX, std::max(y0, y1) - minY};
    }
    for (int32_t i = 0; points && i < pointCount; ++i) {
        int32_t x, y;
        rot(points[i].x, points[i].y, x, y);
        points[i] = {x - minX, y - minY};
    }
    if (outWidth)
        *outWidth = maxX - minX;
    if (outHeight)
        *outHeight = maxY - minY;
}

void FPRotateFaceFeaturesForNose(int32_t width, int32_t height, FRRect* rects, int32_t rectCount, int32_t angle,
                                 __tag_point* points, int32_t pointCount, int32_t q15, int32_t* outWidth,
                                 int32_t* outHeight)
{
    const float a = float(angle) * 0.017453292f;
    const float s = std::sin(a), c = std::cos(a);
    auto rot = [&](float x, float y, int32_t& ox, int32_t& oy) {
        ox = roundDown(x * c - y * s);
        oy = roundDown(x * s + y * c);
    };
    // Bounding box of a rotated rectangle. The four corners are needed because at a free angle,
    // such as a face's roll, any of them can be the extreme one.
    auto corners = [&](int32_t l, int32_t t, int32_t r, int32_t b, int32_t& minX, int32_t& minY, int32_t& maxX,
                       int32_t& maxY) {
        const int32_t xs[4] = {l, r, l, r}, ys[4] = {t, t, b, b};
        for (int i = 0; i < 4; ++i) {
            int32_t x, y;
            rot(float(xs[i]), float(ys[i]), x, y);
            if (i == 0 || x < minX) minX = x;
            if (i == 0 || y < minY) minY = y;
            if (i == 0 || x > maxX) maxX = x;
            if (i == 0 || y > maxY) maxY = y;
        }
    };
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    corners(0, 0, width, height, minX, minY, maxX, maxY);
    for (int32_t i = 0; rects && i < rectCount; ++i) {
        int32_t l = 0, t = 0, r = 0, b = 0;
        corners(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom, l, t, r, b);
        rects[i] = {l - minX, t - minY, r - minX, b - minY};
    }
    // The shift has to be in the points' own scale, so for Q15 points it is multiplied by 32768,
    // in 64 bits to keep the product from overflowing.
    const int64_t offX = q15 ? int64_t(minX) * 32768 : minX, offY = q15 ? int64_t(minY) * 32768 : minY;
    for (int32_t i = 0; points && i < pointCount; ++i) {
        int32_t x, y;
        rot(float(points[i].x), float(points[i].y), x, y);
        points[i] = {int32_t(x - offX), int32_t(y - offY)};
    }
    if (outWidth)
        *outWidth = maxX - minX;
    if (outHeight)
        *outHeight = maxY - minY;
}

// Each eye is first widened by bubble / 50 sixteenths of its width on both sides, then gets a
// rectangle 1.2 times as wide and 0.8 times as high as the widened corner distance, centred
// between the corners. At bubble 50 an eye 64 pixels wide grows by 4 on each side to 72, which
// gives a rectangle of 86 x 57.
void FPCalcBubbleRect(__tag_point* a0, __tag_point* a1, __tag_point* b0, __tag_point* b1, int32_t bubble,
                      FRRect* rects)
{
    const float k = float(bubble) / 50.0f;
    __tag_point* ends[2][2] = {{a0, a1}, {b0, b1}};
    for (int e = 0; e < 2; ++e) {
        __tag_point& p = *ends[e][0];
        __tag_point& q = *ends[e][1];
        // The width counts as at least 1, so reversed or equal corners never shrink the eye.
        const int32_t grow = int32_t(float(std::max(q.x - p.x, 1)) * k * 0.0625f);
        p.x -= grow;
        q.x += grow;
        const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
        // The length is held in 1/1024 pixel; 1229 and 819 are 1.2 and 0.8 in the same scale,
        // hence the shift by 20.
        const int64_t L = int64_t(std::sqrt(dx * dx + dy * dy) * 1024.0 + 0.5);
        const int32_t W = int32_t((L * 1229) >> 20), Hh = int32_t((L * 819) >> 20);
        FRRect& r = rects[e];
        r.left = (p.x + q.x - W + 1) >> 1;
        r.top = (p.y + q.y - Hh + 1) >> 1;
        r.right = r.left + W;
        r.bottom = r.top + Hh;
    }
    // Overlapping rectangles are cut at the middle of the overlap so that they share an edge: a
    // right edge of 120 and a left edge of 110 both become 115. This relies on the first eye lying
    // to the left.
    if (rects[0].right > rects[1].left) {
        const int32_t mid = (rects[1].left + rects[0].right) >> 1;
        rects[0].right = mid;
        rects[1].left = mid;
    }
}

// Grows the model's faceBox by the slimming intensity c, moves it down by a tenth of its height,
// and fits the eye rectangles inside. The grown region replaces faceBox, so the caller must set a
// fresh box before each call. rects needs room for three entries although count becomes 1.
void FPGetDistortRegion(int32_t W, int32_t H, int32_t c, int32_t d, FPDistortModel* model, FRRect* rects,
                        int32_t* count)
{
    model->symmetry = 1;
    const float l = float(7 * c) / 500.0f;
    // m scales the sideways margin and l the vertical ones. They are equal up to c = 65; above
    // that m rises more slowly, in pieces that meet at 65 (0.91) and 85 (1.07), and reaches 1.115
    // at c = 100 where l is 1.4.
    float m = l;
    if (c >= 86)
        m = (1.5f * float(c) + 407.5f) / 500.0f;
    else if (c >= 66)
        m = float(4 * c + 195) / 500.0f;
    FRRect b = model->faceBox;
    const int32_t bw = b.right - b.left, bh = b.bottom - b.top;
    // A box 200 wide at c = 50 has m = 0.7 and gains 17 pixels on each side.
    const int32_t o = int32_t(float(bw) * m * 0.125f);
    b.left -= o;
    b.right += o;
    b.top -= int32_t(0.125f * (l * float(bh)));
    b.bottom += int32_t((l * float(bh)) / 6.0f);
    b.left = std::max(b.left, 0);
    b.right = std::min(b.right, W);
    b.top = std::max(b.top, 0);
    b.bottom = std::min(b.bottom, H);
    const int32_t h2 = b.bottom - b.top;
    // 6554 / 65536 is a rounded tenth: a height of 300 gives 30.
    const int32_t t = int32_t((int64_t(h2) * 6554 + 32768) / 65536);
    const int32_t top = (b.top + t) & ~1;
    // When the shifted box would pass the bottom of the frame, the height is cut to the rows that
    // remain.
    int32_t height = (b.bottom + t <= H) ? h2 : H - (b.top + t);
    int32_t width = std::min(b.right, W) - b.left;
    const int32_t left = b.left & ~1;
    width = std::max(width, 0) & ~3;
    height = std::max(height, 0) & ~3;
    const FRRect region = {left, top, left + width, top + height};
    model->faceBox = region;
    rects[0] = region;

    // The eye rectangles, relative to the region, fitted into it.
    const __tag_point* K = model->keyPoints;
    // The eyes' inner ends are not landmarks but C6 and C7, three tenths of the way in from each
    // outer corner.
    __tag_point a0 = {K[0].x - left, K[0].y - top}, a1 = {K[6].x - left, K[6].y - top};
    __tag_point b0 = {K[7].x - left, K[7].y - top}, b1 = {K[1].x - left, K[1].y - top};
    FRRect eyes[2];
    FPCalcBubbleRect(&a0, &a1, &b0, &b1, d, eyes);
    for (int e = 0; e < 2; ++e) {
        const FRRect& r = eyes[e];
        const int32_t x = std::max(r.left, 0), y = std::max(r.top, 0);
        // A rectangle that sticks out is cut to end one pixel before the region's edge, and a
        // negative remainder becomes 0.
        int32_t w = (x + (r.right - r.left) <= width) ? r.right - r.left : width - x - 1;
        int32_t h = (y + (r.bottom - r.top) <= height) ? r.bottom - r.top : height - y - 1;
        w = std::max(w, 0) & ~3;
        h = std::max(h, 0) & ~3;
        const int32_t ex = (x & ~1) + left, ey = (y & ~1) + top;
        rects[1 + e] = {ex, ey, ex + w, ey + h};
    }
    *count = 1;
}

// The steps depend on each other: the roll needs the landmarks as they lie in the image, the key
// points need the turned landmarks, and the box and control points need the final K together with
// the matching W and H.
long FPGetTransformRegion(FPReshapeHandle* handle, const __tag_IMG_OFFSCREEN* src, const FRRect* faceRect,
                          int32_t orientCode, const __tag_point* points, int32_t pointCount, int32_t kind,
                          const int32_t* intensity, FPRegionList** out)
{
    if (!handle || !src || !faceRect || !points || !out || !intensity || !handle->model || !handle->regions ||
        src->width <= 0 || src->height <= 0)
        return 2;
    const long fc = formatCheck(src->format, src->width, src->height);
    if (fc)
        return fc;
    // These fields are already replaced when a later check fails, so an error return does not
    // leave the handle as it was.
    handle->width = src->width;
    handle->height = src->height;
    handle->format = src->format;
    if (kind < 0 || kind > 5)
        return 3;
    // Nodes left over from a face that failed.
    FPReleaseExpRegion(handle->faceParams);

    __tag_point K[36] = {};
    int32_t carried;
    // The 95-point key points, filled again from the level frame's copy of
    // the landmarks for the nose of a rolled face.
    auto keyPoints95 = [&K](const __tag_point* p) {
        K[0] = p[39];
        K[1] = p[57];
        K[2] = p[75];
        K[3] = p[81];
        // These points lie a quarter of the way in between landmarks 45 and 51 and two thirds down
        // towards 67 and 70. With p[45] = (90, 100), p[51].x = 110 and p[67].y = 160, K[12] is
        // (95, 140) and K[20] is (95, 90).
        K[12] = {p[45].x + (p[51].x - p[45].x) / 4, p[45].y + 2 * (p[67].y - p[45].y) / 3};
        K[13] = {p[51].x - (p[51].x - p[45].x) / 4, p[51].y + 2 * (p[70].y - p[51].y) / 3};
        K[14] = p[67];
        K[15] = p[70];
        K[16] = p[3];
        K[17] = p[15];
        K[20] = {K[12].x, p[45].y - (p[67].y - p[45].y) / 6};
        K[23] = {K[13].x, p[51].y - (p[70].y - p[51].y) / 6};
    };
    if (pointCount == 95) {
        keyPoints95(points);
        carried = 24;
    } else if (pointCount == 16 || pointCount == 4) {
        // The small layouts fill just K[0] to K[3]; the cheek and nose points would stay zero.
        if (kind == 4 || kind == 5)
            return 2;
        // Positions of the eye and mouth corners in the 16-point and 4-point layouts, in the order
        // K[0] to K[3].
        const int idx[2][4] = {{0, 7, 8, 10}, {0, 1, 2, 3}};
        for (int i = 0; i < 4; ++i)
            K[i] = points[idx[pointCount == 16 ? 0 : 1][i]];
        carried = 4;
    } else {
        return 3;
    }

    int32_t rotation = 0;
    // Degrees that bring the face upright; other orientation codes count as upright already.
    switch (orientCode) {
    case 2: rotation = 90; break;
    case 3: rotation = 270; break;
    case 4: rotation = 180; break;
    default: rotation = 0; break;
    }
    if (pointCount == 95)
        handle->roll = rollFromEyes(points[39], points[57]);

    int32_t W = src->width, H = src->height;
    FRRect rect = *faceRect;
    const bool nose = kind == FP_RESHAPE_NOSE_HIGHLIGHT;
    if (rotation != 0 && !nose) {
        if (pointCount == 95) {
            // The landmarks are turned upright before the key points are
            // derived: those between the eyes and the nose mix the x of one
            // landmark with the y of another, which only holds upright.
            __tag_point upright[95];
            std::copy(points, points + 95, upright);
            FPRotateFaceFeatures(src->width, src->height, &rect, 1, rotation, upright, 95, &W, &H);
            keyPoints95(upright);
        } else {
            FPRotateFaceFeatures(src->width, src->height, &rect, 1, rotation, K, carried, &W, &H);
        }
    }
    // Kind 5 gets this far only with 95 landmarks, so the roll was just set and the copy has its
    // full length. The copy leaves the caller's landmarks untouched, and W and H become the size
    // of the level frame.
    if (nose && handle->roll != 0) {
        // The nose is built in the level frame of the face.
        __tag_point level[95];
        std::copy(points, points + 95, level);
        FPRotateFaceFeaturesForNose(src->width, src->height, &rect, 1, -handle->roll, level, 95, 0, &W, &H);
        keyPoints95(level);
    }

    // The face box from the four corner points.
    int32_t minX = W, maxX = 0, minY = H, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        minX = std::min(minX, K[i].x);
        maxX = std::max(maxX, K[i].x);
        minY = std::min(minY, K[i].y);
        maxY = std::max(maxY, K[i].y);
    }
    // The margins are 2/5 of the width at each side, 3/5 of the height above and 2/5 below.
    // Corners spanning 100 to 200 on both axes give left 60, right 240, top 40 and bottom 240,
    // with the edges kept even.
    const int32_t gx = (maxX - minX) * 2 / 5;
    FRRect box;
    box.top = (minY - (maxY - minY) * 3 / 5 + 1) & ~1;
    box.bottom = (maxY + (maxY - minY) * 2 / 5) & ~1;
    box.left = (minX - gx + 1) & ~1;
    box.right = (maxX + gx) & ~1;
    // Corner points on one line would give an empty box, so each side is at least 2 before the
    // clamping to the frame.
    if (box.bottom <= box.top)
        box.bottom = box.top + 2;
    if (box.right <= box.left)
        box.right = box.left + 2;
    box.top = std::max(box.top, 0);
    box.left = std::max(box.left, 0);
    if (box.right > W)
        box.right = W & ~1;
    if (box.bottom > H)
        box.bottom = H & ~1;

    __tag_point C[12];
    int32_t passed[3];
    if (!controlPoints(K, W, H, C, passed))
        return 2;
    // Replaces K[0] to K[11] with the clamped control points; the landmark-based points from K[12]
    // on stay as they are.
    for (int i = 0; i < 12; ++i)
        K[i] = C[i];
    handle->workWidth = W;
    handle->workHeight = H;
    FPRegionList* list = handle->regions;

    if (kind >= FP_RESHAPE_SMILE) {
        FPFaceParams* params = handle->faceParams;
        FRRect fb = box;
        fb.left = std::max(fb.left, 0);
        fb.top = std::max(fb.top, 0);
        fb.right = std::min(fb.right, W);
        fb.bottom = std::min(fb.bottom, H);
        FPInitFaceParams(params, 36, K, intensity[0], &fb);
        const long r = FPGetExpression(params, kind, passed);
        // K is a local array, so a pointer to it must not outlive this call. It is cleared before
        // the result is tested, which covers the failing path as well.
        params->keyPoints = nullptr;
        if (r)
            return r;
        if (nose) {
            handle->transform->noseIntensity = intensity[0];
            // Because both points sit a quarter in, this is about half the x distance between
            // landmarks 45 and 51.
            handle->transform->eyeGap = K[23].x - K[20].x;
        }
        list->count = 0;
        // The list has room for three rectangles; nodes after the third are neither clamped nor
        // listed. The copies are taken before the nodes are turned, so that each rectangle is
        // turned back once.
        for (FPExpRegion* n = params->regions; n && list->count < 3; n = n->next) {
            n->rect.left = std::max(n->rect.left, 0);
            n->rect.top = std::max(n->rect.top, 0);
            n->rect.right = std::min(n->rect.right, W);
            n->rect.bottom = std::min(n->rect.bottom, H);
            list->rects[list->count++] = n->rect;
        }
        if (!nose && rotation != 0) {
            // The nodes back into the image frame, and the region list.
            for (FPExpRegion* n = params->regions; n; n = n->next)
                turnNodeBack(n, W, H, rotation, src->width, src->height);
            // W and H are the upright size, so the negative angle leads back to the image's own
            // size.
            FPRotateFaceFeatures(W, H, list->rects, list->count, -rotation, nullptr, 0, nullptr, nullptr);
            for (int i = 0; i < list->count; ++i)
                alignRect(list->rects[i], src->width, src->height);
        }
        handle->rotation = rotation;
        *out = list;
        return 0;
    }

    FPDistortModel* model = handle->model;
    model->faceBox = box;
    for (int i = 0; i < 12; ++i)
        model->keyPoints[i] = C[i];
    int32_t slim = 0, bubble = 0;
    if (kind == 1)
        slim = intensity[0];
    else if (kind == 2)
        bubble = intensity[0];
    else {
        // Kind 0 does both at once, slimming by the first intensity and enlarging the eyes by the
        // second.
        slim = intensity[0];
        bubble = intensity[1];
    }
    FPGetDistortRegion(W, H, slim, bubble, model, list->rects, &list->count);
    model->orientation = uint32_t(orientCode);

    if (rotation != 0) {
        // Three rectangles are turned whatever count says, because the eye rectangles follow the
        // region in the same array. The model's key points turn with them, while its faceBox keeps
        // upright coordinates.
        FPRotateFaceFeatures(W, H, list->rects, 3, -rotation, model->keyPoints, 12, nullptr, nullptr);
        for (int i = 0; i < 3; ++i)
            alignRect(list->rects[i], src->width, src->height);
    }
    handle->rotation = rotation;
    *out = list;
    return 0;
}

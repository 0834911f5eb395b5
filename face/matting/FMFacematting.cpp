/*
 * Runs one crop through a chain of stages that share the caller's mask. A set of 16 or 95
 * landmarks first becomes a signed distance map; the initial region and a hint ellipse then seed
 * the mask, and the graph cut reads mask and distance map and writes its result back into the
 * mask. Clean-up, a colour-based forehead fill and a closing refine that result, so the stage
 * order is fixed. Scratch images live in one Work object, and the first negative code from a stage
 * ends the call.
 */
#include "face/matting/FMFacematting.h"

#include <algorithm>
#include <cstring>

#include "face/matting/FMCleanup.h"
#include "face/matting/FMColorCvt.h"
#include "face/matting/FMGeometry.h"
#include "face/matting/FMGrabcut.h"
#include "face/matting/FMHist.h"
#include "face/matting/FMInitRegion.h"
#include "face/matting/FMMath.h"
#include "face/matting/FMMem.h"
#include "face/matting/FMRegionFilter.h"

namespace {

// Marks a pixel that no boundary has reached; 2^30 can still be negated in int32_t when inside
// pixels get their sign.
constexpr int32_t kFar = 1 << 30;

// step counts bytes, so the offset is applied before the cast. T must match the image's depth, and
// y is not checked.
template <typename T> T* rowOf(const FMMyImg* img, int32_t y)
{
    return reinterpret_cast<T*>(static_cast<uint8_t*>(img->data) + static_cast<size_t>(y) * img->step);
}

// Work images and buffers of one call, released on every path.
struct Work
{
    void* mem;
    FMMyImg* fill = nullptr;
    FMMyImg* prior = nullptr;
    FMMyImg* distance = nullptr;
    FMMyImg* hint = nullptr;
    FMMyImg* disc = nullptr;
    __tag_point* pts16 = nullptr;
    // 4 x 16 x 16 cells, 1024 in all; the bin index in foreheadCompletion is built for these sizes
    // and must change with them.
    FMHist face{4, 16, 16, 0, nullptr};
    FMHist back{4, 16, 16, 0, nullptr};
    explicit Work(void* m) : mem(m) {}
    // Also runs for members no stage has created, which are then still null. A copied Work would
    // release the same images twice, so it is passed by reference.
    ~Work()
    {
        FM_ReleaseImg(mem, &fill);
        FM_ReleaseImg(mem, &prior);
        FM_ReleaseImg(mem, &distance);
        FM_ReleaseImg(mem, &hint);
        FM_ReleaseImg(mem, &disc);
        FM_JMemFree(mem, pts16);
        FM_HistRelease(mem, &face);
        FM_HistRelease(mem, &back);
    }
};

__tag_point meanOf(const __tag_point* p, int a, int b, int c, int d)
{
    return {(p[a].x + p[b].x + p[c].x + p[d].x) / 4, (p[a].y + p[b].y + p[c].y + p[d].y) / 4};
}

// The 16-point set the prior and the hint use: the face's own, or the
// reduction of its 95 points (into work.pts16). Null without either.
long sixteenPoints(const FMFaceRec* face, const FMMyImg* mask, Work& work, const __tag_point** out)
{
    *out = nullptr;
    if (face->pointCount == 16) {
        if (!face->points) return -4003;
        *out = face->points;
        return 0;
    }
    // A 95-point face without points ends here with code 0 and a null set, whereas the 16-point
    // case above fails.
    if (face->pointCount != 95 || !face->points) return 0;
    if (!work.pts16) {
        work.pts16 = static_cast<__tag_point*>(FM_JMemAlloc(work.mem, 16 * sizeof(__tag_point)));
        if (!work.pts16) return -201;
        const long rc = FM_Trans95ptsTo16pts(face->points, work.pts16, mask->width, mask->height);
        if (rc < 0) return rc;
    }
    *out = work.pts16;
    return 0;
}

// Stage 1: the neck disc and the face ellipse into the prior map, then the
// signed distance to its boundary.
long shapePrior(const __tag_point* p, Work& work)
{
    const __tag_point m = meanOf(p, 8, 9, 10, 11);
    const __tag_point e = meanOf(p, 0, 3, 4, 7);
    const int32_t dx = m.x - e.x, dy = m.y - e.y;
    const int32_t len = LSQRT(dx * dx + dy * dy);
    // Continues from m, in the direction from e to m, by a little under 128 pixels, so the disc of
    // radius 128 has m close to its rim. With dx 0 and dy 60 the shift is 128 * 60 / 61 = 125. The
    // + 1 keeps the division valid when both means coincide.
    const __tag_point neck{m.x + 128 * dx / (len + 1), m.y + 128 * dy / (len + 1)};
    long rc = FM_FillCircle(work.prior, &neck, 128, 200);
    if (rc < 0) return rc;
    FMEllipse ellipse{};
    rc = FM_EllipseFrom16Pts(p, &ellipse, 0.2f, 0.2f);
    if (rc < 0) return rc;
    // Disc and ellipse share a value above the threshold of 100 in FM_PriorDistanceMap, so they
    // count as one shape and the distance is measured to the outline of their union.
    rc = FM_FillEllipse(work.prior, &ellipse, 200);
    if (rc < 0) return rc;
    FM_PriorDistanceMap(work.prior, work.distance);
    return 0;
}

// Stage 2: the initial region; a BGR crop is measured on a YUV copy.
long initialRegion(void* mem, const FMImg* crop, const FMFaceRec* face, FMMyImg* mask)
{
    if (crop->format != FM_FMT_BGR) return FM_Init_Face_Rgn(mem, crop, face, mask);
    FMImg yuv{};
    long rc = FM_ImgCreate(mem, &yuv, FM_FMT_YUV, crop->width, crop->height);
    if (rc >= 0) {
        FM_BGRIMG2YUV(crop->plane[0], static_cast<uint32_t>(crop->pitch[0]), yuv.plane[0],
                      static_cast<uint32_t>(yuv.pitch[0]), static_cast<uint32_t>(crop->width),
                      static_cast<uint32_t>(crop->height));
        rc = FM_Init_Face_Rgn(mem, &yuv, face, mask);
    }
    // Also reached when FM_ImgCreate failed, which is why yuv starts out zeroed.
    FM_ImgRelease(mem, &yuv);
    return rc;
}

// True near 0 and 180 degrees, where the face stands along the image's y axis; 90 and 270 give
// false, and hintEllipse swaps the two axes.
bool axisVertical(int32_t o) { return o < 46 || o > 315 || (o >= 136 && o <= 224); }

// Stage 3: the hint ellipse and its value (100 with landmarks, 50 from the
// rectangle alone).
long hintEllipse(const FMFaceRec* face, const __tag_point* p16, FMEllipse* ellipse, uint8_t* value)
{
    if (face->pointCount == 4 && face->points) {
        const __tag_point* p = face->points;
        const int32_t qx = (p[0].x + p[1].x) / 2, qy = (p[0].y + p[1].y) / 2;
        const int32_t nx = (p[2].x + p[3].x) / 2, ny = (p[2].y + p[3].y) / 2;
        const int32_t dx = nx - qx, dy = ny - qy;
        // The ends move outwards by a third of their spacing and a quarter of the way towards the
        // lower pair. Points (40,50), (80,50), (50,90), (70,90) give p0 (27,60), p2 (93,60) and p1
        // (60,138).
        ellipse->p0 = {p[0].x + (p[0].x - p[1].x) / 3 + dx / 4, p[0].y + (p[0].y - p[1].y) / 3 + dy / 4};
        ellipse->p2 = {p[1].x + (p[1].x - p[0].x) / 3 + dx / 4, p[1].y + (p[1].y - p[0].y) / 3 + dy / 4};
        ellipse->p1 = {static_cast<int32_t>(1.2 * dx + nx), static_cast<int32_t>(1.2 * dy + ny)};
        *value = 100;
        return 0;
    }
    if (p16) {
        *value = 100;
        return FM_EllipseFrom16Pts(p16, ellipse, 0.008f, 0.01f);
    }
    const FRRect& r = face->rect;
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // A rectangle from (0,0) to (100,100) at orientation 0 gives p0 (10,50), p2 (90,50) and p1
    // (50,120): narrower than the rectangle across the face, longer along it.
    if (axisVertical(face->orientation)) {
        ellipse->p0 = {r.left + w / 10, cy};
        ellipse->p2 = {r.right - w / 10, cy};
        ellipse->p1 = {cx, r.bottom + h / 5};
    } else {
        ellipse->p0 = {cx, r.bottom - h / 10};
        ellipse->p2 = {cx, r.top + h / 10};
        ellipse->p1 = {r.right + w / 5, cy};
    }
    *value = 50;
    return 0;
}

// Draws the ellipse into an image of its own and unites it with the initial region already in the
// mask, so it has to run after initialRegion and before the graph cut.
long mergeHint(const FMFaceRec* face, const __tag_point* p16, int64_t video, FMMyImg* mask, Work& work)
{
    work.hint = FM_CreateImg(work.mem, mask->width, mask->height, 8, 1);
    if (!work.hint) return -201;
    FMEllipse ellipse{};
    uint8_t value = 0;
    long rc = hintEllipse(face, p16, &ellipse, &value);
    if (rc < 0) return rc;
    if (video) value = 0;
    rc = FM_FillEllipse(work.hint, &ellipse, value);
    if (rc < 0) return rc;
    FMMask hintView{}, maskView{};
    FM_TranToMyMask(&hintView, work.hint);
    FM_TranToMyMask(&maskView, mask);
    rc = FM_UnionMask(&hintView, &maskView);
    // Given up before the graph cut starts; the error returns above leave it to Work's destructor.
    FM_ReleaseImg(work.mem, &work.hint);
    return rc;
}

// Stage 5: majority smoothing, the feature-point filter, hole filling.
long cleanUp(void* mem, FMMyImg* mask, const FMFaceRec* face, int32_t kind, Work& work)
{
    long rc = FM_SmoothBinaryImg(mem, mask, 2, 1, 100, 130);
    if (rc < 0) return rc;
    rc = FM_Region_Filter(mem, mask, 1, kind, face);
    if (rc < 0) return rc;
    // The filling works on a 32-bit copy, so when it fails the mask still holds the filtered,
    // unfilled state.
    FM_U1to_I32(mask, work.fill);
    rc = FM_Region_Filling(mem, work.fill, 0);
    if (rc < 0) return rc;
    FM_I32to_U1(work.fill, mask);
    return 0;
}

// Stage 6: the forehead half-disc's centre and radius.
void foreheadDisc(const FMFaceRec* face, __tag_point* c, int32_t* r)
{
    // Four points whose first two lie 40 apart give a radius of 32 around their midpoint. Points
    // in an unknown count give radius 0, hence an empty box and no forehead fill; without points
    // the rectangle decides.
    const __tag_point* p = face->points;
    auto span = [](const __tag_point& a, const __tag_point& b) {
        const float dx = static_cast<float>(a.x - b.x), dy = static_cast<float>(a.y - b.y);
        return FSQRT(dx * dx + dy * dy);
    };
    if (p && face->pointCount == 4) {
        *c = {(p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2};
        *r = static_cast<int32_t>(0.8 * span(p[1], p[0]));
    } else if (p && face->pointCount == 16) {
        *c = meanOf(p, 0, 3, 4, 7);
        *r = static_cast<int32_t>(0.65 * span(p[12], p[13]));
    } else if (p && face->pointCount == 95) {
        *c = meanOf(p, 39, 45, 51, 57);
        *r = static_cast<int32_t>(0.6 * span(p[18], p[0]));
    } else if (p) {
        *c = {0, 0};
        *r = 0;
    } else {
        const FRRect& b = face->rect;
        const int32_t w = b.right - b.left, h = b.bottom - b.top, o = face->orientation;
        *r = static_cast<int32_t>(0.22 * (w + h));
        // The centre lies 0.4 of the way in from the side whose half halfDiscBox keeps. A box 100
        // wide and 120 high at orientation 0 gives radius 0.22 * 220 = 48 and a centre 48 rows
        // below its top.
        if (o >= 45 && o <= 134)
            *c = {static_cast<int32_t>(b.left + 0.4 * w), (b.top + b.bottom) / 2};
        else if (o >= 135 && o <= 224)
            *c = {(b.left + b.right) / 2, static_cast<int32_t>(b.bottom - 0.4 * h)};
        else if (o >= 225 && o <= 315)
            *c = {static_cast<int32_t>(b.right - 0.4 * w), (b.top + b.bottom) / 2};
        else
            *c = {(b.left + b.right) / 2, static_cast<int32_t>(b.top + 0.4 * h)};
    }
}

// The half of the disc's box on the forehead side; false for an orientation
// off the four axes.
bool halfDiscBox(int32_t o, __tag_point c, int32_t r, int32_t w, int32_t h, FRRect* box)
{
    *box = {c.x - r, c.y - r, c.x + r, c.y + r};
    // Cuts the square at the centre. With c (50,40), r 30 and orientation 0 the box spans x 20 to
    // 80 and y 10 to 40; orientation 30 lies between the windows and gives false.
    if (o < 15 || o > 345) box->bottom = c.y;
    else if (o >= 76 && o <= 104) box->right = c.x;
    else if (o >= 166 && o <= 194) box->top = c.y;
    else if (o >= 256 && o <= 284) box->left = c.x;
    else return false;
    // The callers' loops treat right and bottom as exclusive, so the image's last column and row
    // stay out. std::clamp needs w and h to be at least 1.
    box->left = std::clamp(box->left, 0, w - 1);
    box->right = std::clamp(box->right, 0, w - 1);
    box->top = std::clamp(box->top, 0, h - 1);
    box->bottom = std::clamp(box->bottom, 0, h - 1);
    return true;
}

// Learns the face's colours from the cut mask, then gives disc pixels outside the face a soft
// value by how common their colour is in it. Crop and mask must have one size, as both are indexed
// by the crop's.
long foreheadCompletion(const FMImg* crop, const FMFaceRec* face, FMMyImg* mask, Work& work)
{
    const int32_t w = crop->width, h = crop->height;
    work.disc = FM_CreateImg(work.mem, w, h, 8, 1);
    if (!work.disc) return -201;
    __tag_point c{};
    int32_t r = 0;
    foreheadDisc(face, &c, &r);
    FRRect box{};
    const bool drawn = halfDiscBox(face->orientation, c, r, w, h, &box);
    if (drawn) {
        for (int32_t y = box.top; y < box.bottom; ++y) {
            uint8_t* d = rowOf<uint8_t>(work.disc, y);
            for (int32_t x = box.left; x < box.right; ++x) {
                const int64_t dx = x - c.x, dy = y - c.y;
                if (dx * dx + dy * dy <= static_cast<int64_t>(r) * r) d[x] = 255;
            }
        }
    }
    if (FM_HistCreate(work.mem, &work.face) < 0 || !work.face.bins) return -201;
    if (FM_HistCreate(work.mem, &work.back) < 0 || !work.back.bins) return -201;
    // Has to come before the loop below, while no soft value has yet been written into the mask.
    const long rc = FM_Hist_YUYV_TriLinear(crop, mask, 255, 0, &work.face, &work.back);
    if (rc < 0) return rc;
    const int32_t peak = work.face.peak;
    if (!drawn || peak == 0) return 0;
    // Two YUYV pixels share four bytes, so the walk starts at an even x. Left 21 and right 80 give
    // a start of 20 and 30 pairs, ending at x 79; the disc test per pixel decides about the added
    // pixel 20.
    const int32_t x0e = box.left - (box.left & 1);
    const int32_t pairs = (box.right - x0e) / 2;
    for (int32_t y = box.top; y < box.bottom && pairs > 0; ++y) {
        const uint8_t* src = crop->plane[0] + static_cast<size_t>(y) * crop->pitch[0];
        uint8_t* m = rowOf<uint8_t>(mask, y);
        const uint8_t* d = rowOf<uint8_t>(work.disc, y);
        for (int32_t i = 0; i < pairs; ++i) {
            const int32_t x = x0e + 2 * i;
            if ((m[x] == 255 && m[x + 1] == 255) || (d[x] != 255 && d[x + 1] != 255)) continue;
            const uint8_t* q = src + 2 * x;
            const int32_t u = q[1] >> 4, v = q[3] >> 4;
            for (int k = 0; k < 2; ++k) {
                if (m[x + k] == 255 || d[x + k] != 255) continue;
                // Y 150, U 110 and V 150 fall into cells 2, 6 and 9, so the bin is 2 * 256 + 6 *
                // 16 + 9 = 617.
                const int32_t bin = work.face.bins[(q[2 * k] >> 6) * 256 + u * 16 + v];
                // A bin of 300 against a peak of 1200 gives 63. The product is 64-bit because a
                // bin above 8421504 times 255 would overflow int32_t.
                m[x + k] = static_cast<uint8_t>(std::min<int64_t>(255, static_cast<int64_t>(bin) * 255 / peak));
            }
        }
    }
    return 0;
}

} // namespace

void FM_PriorDistanceMap(const FMMyImg* prior, FMMyImg* distance)
{
    const int32_t w = prior->width, h = prior->height;
    for (int32_t y = 0; y < h; ++y) std::fill_n(rowOf<int32_t>(distance, y), w, kFar);
    auto inside = [&](int32_t x, int32_t y) { return rowOf<uint8_t>(prior, y)[x] > 100; };
    // Seeds the map: an inside pixel with an outside pixel among its eight neighbours gets 0. The
    // image's border pixels are left out so that the 3 x 3 test stays within the image.
    for (int32_t y = 1; y <= h - 2; ++y)
        for (int32_t x = 1; x <= w - 2; ++x) {
            if (!inside(x, y)) continue;
            bool edge = false;
            for (int32_t dy = -1; dy <= 1 && !edge; ++dy)
                for (int32_t dx = -1; dx <= 1 && !edge; ++dx) edge = !inside(x + dx, y + dy);
            if (edge) rowOf<int32_t>(distance, y)[x] = 0;
        }
    auto at = [&](int32_t x, int32_t y) {
        return (x < 0 || y < 0 || x >= w || y >= h) ? kFar : rowOf<int32_t>(distance, y)[x];
    };
    // Takes one city-block step from the vertical or horizontal neighbour. Skipping kFar keeps
    // unreached pixels at exactly 2^30.
    auto relax = [&](int32_t x, int32_t y, int32_t ny, int32_t nx) {
        int32_t& d = rowOf<int32_t>(distance, y)[x];
        const int32_t best = std::min(at(x, ny), at(nx, y));
        if (best < kFar) d = std::min(d, best + 1);
    };
    // Four sweeps, one from each corner. The ny and nx passed in must name the neighbours the
    // sweep has already visited, or distances would spread by only one pixel.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) relax(x, y, y - 1, x - 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = w - 1; x >= 0; --x) relax(x, y, y - 1, x + 1);
    for (int32_t y = h - 1; y >= 0; --y)
        for (int32_t x = 0; x < w; ++x) relax(x, y, y + 1, x - 1);
    for (int32_t y = h - 1; y >= 0; --y)
        for (int32_t x = w - 1; x >= 0; --x) relax(x, y, y + 1, x + 1);
    // The sign comes last because relax takes minima of non-negative distances. Across a tall
    // shape covering x 3 to 9, x 3 and 9 hold 0, x 6 holds -3 and x 1 holds 2.
    for (int32_t y = 0; y < h; ++y) {
        int32_t* d = rowOf<int32_t>(distance, y);
        for (int32_t x = 0; x < w; ++x)
            if (inside(x, y)) d[x] = -d[x];
    }
}

long FM_EllipseFrom16Pts(const __tag_point* p, FMEllipse* out, float a, float b)
{
    if (!p || !out) return -4003;
    const int32_t dx = p[13].x - p[12].x, dy = p[13].y - p[12].y;
    const int32_t len = LSQRT(dx * dx + dy * dy);
    if (len == 0) return -4002;
    const int32_t c0x = (p[3].x + p[4].x + p[15].x) / 3, c0y = (p[3].y + p[4].y + p[15].y) / 3;
    const int32_t mx = (p[12].x + p[13].x) / 2, my = (p[12].y + p[13].y) / 2;
    const int32_t s = -(((c0x - mx) * dx + (c0y - my) * dy) / len);
    const int32_t cx = c0x + dx * s / len, cy = c0y + s * dy / len;
    const float ax = dx * (a + 1) * 0.5f, ay = dy * (a + 1) * 0.5f;
    out->p0 = {static_cast<int32_t>(cx + ax), static_cast<int32_t>(cy + ay)};
    out->p2 = {static_cast<int32_t>(cx - ax), static_cast<int32_t>(cy - ay)};
    const int32_t bx = cx - p[14].x, by = cy - p[14].y;
    const int32_t chin = LSQRT(bx * bx + by * by);
    // Point 14 supplies only a length; the direction is 12-13 turned by a quarter, so swapping
    // those points would flip p1 to the other side. With 14 at (50,160) and b 0.2 the example
    // gives p1 (50,180).
    out->p1 = {static_cast<int32_t>(static_cast<float>(-dy * chin) * (b + 1) / len + cx),
               static_cast<int32_t>(static_cast<float>(dx * chin) * (b + 1) / len + cy)};
    return 0;
}

long FM_Facematting_Img(void* mem, const FMImg* crop, const FMFaceRec* face, FMMyImg* mask, int64_t video)
{
    if (!crop || !face || !mask || !mask->data) return -4003;
    if (crop->format != FM_FMT_YUYV && crop->format != FM_FMT_BGR) return -4004;
    std::memset(mask->data, 0, static_cast<size_t>(mask->size));
    Work work(mem);
    work.fill = FM_CreateImg(mem, mask->width, mask->height, 32, 1);
    work.prior = FM_CreateImg(mem, mask->width, mask->height, 8, 1);
    work.distance = FM_CreateImg(mem, mask->width, mask->height, 32, 1);
    if (!work.fill || !work.prior || !work.distance) return -201;
    const int32_t kind = face->pointCount == 95 ? 2 : face->pointCount == 16 ? 1 : 0;

    // Points into the face record or into work.pts16, so it is valid only while both exist.
    const __tag_point* p16 = nullptr;
    long rc = sixteenPoints(face, mask, work, &p16);
    if (rc < 0) return rc;
    if (p16 && (rc = shapePrior(p16, work)) < 0) return rc;
    if ((rc = initialRegion(mem, crop, face, mask)) < 0) return rc;
    if ((rc = mergeHint(face, p16, video, mask, work)) < 0) return rc;
    if ((rc = FM_Grabcuts_Img(mem, crop, mask, mask, work.distance)) < 0) return rc;
    if ((rc = cleanUp(mem, mask, face, kind, work)) < 0) return rc;
    // The completion reads packed YUYV bytes, so a BGR crop goes straight to the closing.
    if (!video && crop->format == FM_FMT_YUYV && (rc = foreheadCompletion(crop, face, mask, work)) < 0) return rc;
    return FM_CloseOperation3(mem, mask, 1);
}

/*
 * Finds small spots on faces and interpolates over them, with a few mask helpers beside that.
 * AFS_Deblemish prepares key points and a skin mask for each face and calls FRFaceDeBlemish, which
 * gets a label mask and a gradient at a working size from FRCreateBlemishMask and lets
 * FRInterPolateByMask change the picture with them. The detection steps run in a fixed order, as
 * they hand their results on through shared buffers. Key points are converted to working
 * coordinates in place, so a set serves one detection. The smoothing, projection and rectangle
 * helpers at the end stand apart from that path.
 */
#include "face/skin/AFSBlemish.h"

#include "face/image/FRFaceMask.h"
#include "face/image/FRImgArith.h"
#include "face/skin/AFSAlloc.h"
#include "face/skin/AFSBlemishPatch.h"
#include "face/skin/AFSBlob.h"
#include "face/skin/AFSCanny.h"
#include "face/skin/AFSMorphology.h"
#include "face/skin/AFSRasterGeometry.h"
#include "face/skin/AFSSkinMask.h"
#include "face/skin/ASMCClone.h"

#include <algorithm>
#include <cstddef>
#include <cmath>

namespace {

// Splits skin from the rest of a face mask, both for the detection and in FRAdjustValidRect, so
// the two agree on what skin is.
constexpr int32_t kSkinThreshold = 50;
// A face wider or taller than this is examined on a picture scaled so that the face's width
// becomes 300.
constexpr int32_t kWorkWidth = 300;

// Key point k of the 95-point layout (mid(67, 70) for the nose) and of the
// 16-point one.
constexpr int kFull[16] = {39, 45, 51, 57, 19, 24, 29, 34, 75, 78, 81, 84, -1, 3, 15, 9};
// Both tables lead to one common order, which the code below indexes by number: 0 to 3 the ends of
// the two eyes, 4 to 7 those of the brows, 8 to 11 the mouth's outline, 12 the nose, 13 to 15 the
// points that place the chin line. A change of order here breaks cutFeatures, spareNose and
// FRBlemishOrientation.
constexpr int kReduced[16] = {0, 3, 4, 7, 1, 2, 5, 6, 8, 9, 10, 11, 15, 12, 13, 14};

inline bool inArea(__tag_point p, int32_t w, int32_t h) { return p.x >= 0 && p.y >= 0 && p.x < w && p.y < h; }

inline __tag_point clampTo(__tag_point p, int32_t w, int32_t h)
{
    return __tag_point{std::min(std::max(p.x, 0), w - 1), std::min(std::max(p.y, 0), h - 1)};
}

// Meant for v of 0 or more: the division truncates toward zero, so -5 with q = 4 would give -4,
// not -8.
inline int32_t roundDown(int32_t v, int32_t q) { return v / q * q; }
inline int32_t roundUp(int32_t v, int32_t q) { return (v + q - 1) / q * q; }

// The working buffers of one detection.
struct Work
{
    // The context the buffers come from. The destructor gives them back to it, which is why the
    // detection can return at any step without cleaning up.
    void* mem;
    FRBlock Y{};
    FRMask S{};
    FRMask threshold{};
    FRMask M{};
    FRBlock G{};
    uint8_t* C = nullptr;
    uint8_t* E = nullptr;
    __tag_point* points = nullptr;

    ~Work()
    {
        FRB_Release(mem, &Y);
        FRMaskRelease(mem, &S);
        FRMaskRelease(mem, &threshold);
        FRMaskRelease(mem, &M);
        FRB_Release(mem, &G);
        FRJMemFree(mem, C);
        FRJMemFree(mem, E);
        FRJMemFree(mem, points);
    }
    // Hands M and G to out.
    void handOver(FRBlemishMask* out)
    {
        out->mask = M.data;
        out->maskPitch = M.pitch;
        out->gradient = reinterpret_cast<int16_t*>(G.data);
        out->gradientPitch = G.pitch;
        // The caller owns both buffers from here on; without the null pointers ~Work would free
        // them under it.
        M.data = nullptr;
        G.data = nullptr;
    }
};

// Cuts eyes, brows, mouth, nose and everything below the chin out of the
// skin area (working coordinates). 0 or -701.
long cutFeatures(uint8_t* s, int32_t sp, int32_t rw, int32_t rh, const __tag_point* k, __tag_point* noseQ)
{
    // Each eye becomes a diamond: its two ends, and two points set off to the sides using half the
    // eye's length. If a side point falls outside the working picture, the whole cut fails and S
    // is left partly cut, so the caller must drop it.
    for (int e = 0; e < 2; ++e) {
        const __tag_point P = k[2 * e], Q = k[2 * e + 1];
        __tag_point A{}, B{};
        FRvPerpendPoint(P, Q, &A, &B, FRvDistance1L(P, Q) / 2);
        if (!inArea(A, rw, rh) || !inArea(B, rw, rh))
            return AFS_ERR_OUTSIDE;
        const __tag_point diamond[4] = {P, A, Q, B};
        FRvFillMultiPolygon(s, sp, rw, rh, diamond, 4, 0);
    }
    for (int b = 0; b < 2; ++b) {
        const __tag_point P = k[4 + 2 * b], Q = k[5 + 2 * b];
        const __tag_point D{Q.x - P.x, Q.y - P.y};
        const __tag_point a{P.x - D.x / 4, P.y - D.y / 4}, bb{Q.x + D.x / 4, Q.y + D.y / 4};
        const __tag_point e{(bb.x - a.x) / 4, (bb.y - a.y) / 4};
        const __tag_point rect[4] = {
            clampTo({a.x + e.y, a.y - e.x}, rw, rh), clampTo({bb.x + e.y, bb.y - e.x}, rw, rh),
            clampTo({bb.x - e.y, bb.y + e.x}, rw, rh), clampTo({a.x - e.y, a.y + e.x}, rw, rh)};
        FRvFillMultiPolygon(s, sp, rw, rh, rect, 4, 0);
    }
    const __tag_point mouth[4] = {k[8], k[9], k[10], k[11]};
    FRvFillMultiPolygon(s, sp, rw, rh, mouth, 4, 0);

    // The nose ellipse takes its size and tilt from the mouth: P and Q lie a third of the distance
    // between mouth points 8 and 10 to either side of the nose point.
    const __tag_point D{(k[8].x - k[10].x) / 3, (k[8].y - k[10].y) / 3};
    const __tag_point P{k[12].x + D.x, k[12].y + D.y}, Q{k[12].x - D.x, k[12].y - D.y};
    __tag_point A{}, B{};
    FRvPerpendPoint(P, Q, &A, &B, FRvDistance1L(P, Q) / 2);
    if (!inArea(A, rw, rh) || !inArea(B, rw, rh))
        return AFS_ERR_OUTSIDE;
    const __tag_point quad[4] = {P, A, Q, B};
    FRvFillEllipse(s, sp, rw, rh, quad, 0);
    *noseQ = Q;

    // The chin line runs parallel to the line from point 13 to point 14, through point 15 shifted
    // by an eighth of the distance from point 13 to Q, at right angles to that direction.
    const __tag_point c{k[15].x - (k[13].y - Q.y) / 8, k[15].y - (Q.x - k[13].x) / 8};
    const __tag_point hh{(k[13].x - k[14].x) / 2, (k[13].y - k[14].y) / 2};
    const __tag_point q1{c.x + hh.x, c.y + hh.y}, q2{c.x - hh.x, c.y - hh.y};
    const int64_t ax = int64_t{q1.y} - q2.y, by = int64_t{q2.x} - q1.x;
    const int64_t lim = int64_t{q1.y} * q2.x - int64_t{q2.y} * q1.x;
    // Clears the pixels on one side of the line through q1 and q2. For q1 (50, 200) and q2 (150,
    // 200), ax is 0, by 100 and lim 20000, so rows below 200 go. The side depends on the order of
    // points 13 and 14; swapped, they would clear the face instead.
    for (int32_t y = 0; y < rh; ++y) {
        uint8_t* row = s + static_cast<ptrdiff_t>(y) * sp;
        for (int32_t x = 0; x < rw; ++x)
            if (ax * x + by * y > lim)
                row[x] = 0;
    }
    return FR_OK;
}

// The disc around the nose within the band along the eye line becomes 128.
void spareNose(uint8_t* m, int32_t mp, int32_t rw, int32_t rh, const __tag_point* k)
{
    // 32-bit arithmetic as the comparisons have it, formed in 64 bits
    const int64_t x1 = k[1].x, y1 = k[1].y, x2 = k[2].x, y2 = k[2].y;
    // Points 1 and 2 are the facing ends of the two point pairs of the eyes; their distance q sets
    // the size of the disc and scales the line values.
    const uint32_t d2 = static_cast<uint32_t>((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
    const int32_t q = static_cast<int32_t>(std::sqrt(static_cast<double>(d2)));
    const int64_t o = q <= 5 ? -((q + 1) >> 1) : -6;
    const __tag_point N = k[12];
    // The value is 0 on the line through points 1 and 2 and grows by q per pixel of distance from
    // it. Negative values wrap, but their squares come out the same in 32 bits.
    auto line = [&](int64_t x, int64_t y) {
        return static_cast<uint32_t>((y2 - y1) * x - (x2 - x1) * y + (y1 * x2 - y2 * x1));
    };
    // With points (100, 100) and (140, 100) and the nose at (120, 130), q is 40, the nose's line
    // value -1200 and lim -1200 - 240 = -1440. The band then covers rows 64 to 136, six rows past
    // the nose.
    const uint32_t lim = line(N.x, N.y) + static_cast<uint32_t>(o * q);
    const uint32_t lim2 = lim * lim;
    for (int32_t y = 0; y < rh; ++y)
        for (int32_t x = 0; x < rw; ++x) {
            const int64_t dx = int64_t{x} - N.x, dy = int64_t{y} - N.y;
            const uint32_t r2 = 4u * static_cast<uint32_t>(dx * dx + dy * dy);
            const uint32_t l = line(x, y);
            // Comparing four times the squared distance with d2 makes q the disc's diameter:
            // radius 20 for q = 40. 128 is the background value FRSoftThres leaves, so a spot here
            // is dropped and ends up as clean.
            if (r2 <= d2 && l * l <= lim2)
                m[static_cast<ptrdiff_t>(y) * mp + x] = 128;
        }
}

} // namespace

bool FRBlemishKeyPoints(const FRPointSet& set, __tag_point out[16])
{
    // Other point counts have no index table and are refused before out is written.
    if (!set.points || (set.count != 95 && set.count != 16))
        return false;
    const __tag_point* p = set.points;
    for (int k = 0; k < 16; ++k) {
        if (set.count == 16)
            out[k] = p[kReduced[k]];
        else if (kFull[k] >= 0)
            out[k] = p[kFull[k]];
        else
            out[k] = __tag_point{(p[67].x + p[70].x + 1) / 2, (p[67].y + p[70].y + 1) / 2};
    }
    return true;
}

FRRect FRExtendFaceRect(FRRect rect, int32_t width, int32_t height, int32_t factor)
{
    // Left and top land on multiples of four mask cells, so dividing them by factor later is
    // exact. Right and bottom are cut at the picture's edge and may miss such a multiple.
    const int32_t q = std::max(1, 4 * factor);
    const int32_t w = rect.right - rect.left;
    // The margin is about a tenth of the width, half of what a square needs to reach its
    // circumscribed circle: w = 200 gives 282 / 2 - 100 = 41, halved to 20. The height gets the
    // same margin.
    const int32_t m = (static_cast<int32_t>((int64_t{w} * 92668) >> 16) / 2 - w / 2) / 2;
    FRRect r{};
    r.left = roundDown(std::max(rect.left - m, 0), q);
    r.top = roundDown(std::max(rect.top - m, 0), q);
    r.right = std::min(roundUp(std::min(rect.right + m, width), q), width);
    r.bottom = std::min(roundUp(std::min(rect.bottom + m, height), q), height);
    return r;
}

int32_t FRBlemishOrientation(const FRPointSet& kp)
{
    // Without usable points the face counts as upright, code 1.
    if (!kp.points || kp.count < 16)
        return 1;
    const __tag_point* k = kp.points;
    const __tag_point c1{(k[0].x + k[1].x) / 2, (k[0].y + k[1].y) / 2};
    const __tag_point c2{(k[2].x + k[3].x) / 2, (k[2].y + k[3].y) / 2};
    // Follows the direction from the first eye's centre to the second's: 1 to the right, 2 down, 3
    // up, 4 to the left. Equal distances count as horizontal.
    if (std::abs(c2.y - c1.y) > std::abs(c2.x - c1.x))
        return c2.y > c1.y ? 2 : 3;
    return c2.x > c1.x ? 1 : 4;
}

void FRThreshold(const uint8_t* src, int32_t srcPitch, int32_t width, int32_t height, uint8_t* dst, int32_t dstPitch,
                 int32_t threshold)
{
    // Must come before the casts below, which would turn a negative size into a huge one.
    if (width < 1 || height < 1)
        return;
    FRImgThresh(src, srcPitch, dst, dstPitch, static_cast<uint32_t>(width), static_cast<uint32_t>(height), threshold, 0);
}

long FRReduceImg2YCh(const FRImg* img, uint8_t* dst, int32_t dstPitch, int32_t dw, int32_t dh)
{
    if (!img || !dst)
        return FR_ERR_ARG;
    const uint32_t f = img->format;
    enum { Planar, Pairs, PairsShifted, Pixel } kind;
    switch (f) {
    case FR_FMT_YUV444Planar:
    case FR_FMT_YUV422Planar:
    case FR_FMT_YUV420Planar:
    case FR_FMT_YUV422LP:
    case FR_FMT_YUV420LP:
    case FR_FMT_YUV420VU: kind = Planar; break;
    case FR_FMT_YUYV: kind = Pairs; break;
    case FR_FMT_UYVY: kind = PairsShifted; break;
    case FR_FMT_Y1VY0U: kind = Pixel; break;
    default: return FR_ERR_FORMAT;
    }
    if (dh < 1 || dw < 1)
        return FR_OK;
    // Steps in 16.16 fixed point. Rounding them down keeps the last sampled column and row inside
    // the picture. Samples are picked, not averaged.
    const int64_t sx = (int64_t{img->width} << 16) / dw, sy = (int64_t{img->height} << 16) / dh;
    FRImg v = *img;
    // The plane pointers are prepared on a copy, since img is const and its chunky fields are
    // still read on the next lines.
    FRImgChunky2Plannar(&v);
    const uint8_t* base = kind == Planar ? v.planar.plane[0] : img->chunky.data;
    const int32_t pitch = kind == Planar ? v.planar.pitch[0] : img->chunky.pitch;
    for (int32_t j = 0; j < dh; ++j) {
        const int32_t sr = static_cast<int32_t>((j * sy) >> 16);
        const uint8_t* row = base + static_cast<ptrdiff_t>(sr) * pitch;
        uint8_t* d = dst + static_cast<ptrdiff_t>(j) * dstPitch;
        for (int32_t i = 0; i < dw; ++i) {
            switch (kind) {
            case Planar: d[i] = row[(i * sx) >> 16]; break;
            // The shift by 15 yields twice the column, and clearing the low bit drops the half
            // step: column 5 gives 10 or 11 and so byte 10. UYVY has its luma one byte further.
            case Pairs: d[i] = row[((i * sx) >> 15) & ~int64_t{1}]; break;
            case PairsShifted: d[i] = row[(((i * sx) >> 15) & ~int64_t{1}) + 1]; break;
            case Pixel:
                d[i] = static_cast<uint8_t>(FRImgGetPixel(img, static_cast<int32_t>((i * sx) >> 16), sr) >> 16);
                break;
            }
        }
    }
    return FR_OK;
}

long FRSoftThres(void* mem, uint8_t* map, int32_t pitch, int32_t w, int32_t h, __tag_point* stack, int32_t stackSize,
                 int32_t peak, int32_t low, int32_t percent, uint8_t fill)
{
    struct Peak
    {
        int32_t x, y, v;
    };
    constexpr int32_t kPeaks = 1024;
    auto* peaks = static_cast<Peak*>(FRJMemAlloc(mem, sizeof(Peak) * kPeaks));
    if (!peaks)
        return FR_ERR_MEMORY;
    int32_t count = 0;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = map + static_cast<ptrdiff_t>(y) * pitch;
        for (int32_t x = 0; x < w; ++x) {
            // The outermost pixels become background, so the peak test below can read all four
            // neighbours without leaving the map.
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                row[x] = 128;
                continue;
            }
            const int32_t v = row[x];
            // Peaks are collected first and not filled yet, since the fill would change the
            // neighbours of later ones. Values from low to peak stay, as a region may still grow
            // into them. Peaks past the first 1024 are ignored.
            if (v > peak) {
                if (v >= row[x - 1] && v >= row[x + 1] && v >= row[x - pitch] && v >= row[x + pitch] && count < kPeaks)
                    peaks[count++] = Peak{x, y, v};
            } else if (v < low)
                row[x] = 128;
        }
    }
    // Sorted from weak to strong; the loop after it runs backwards, so strong peaks claim their
    // pixels first.
    for (int32_t i = 0; i < count; ++i) {
        int32_t m = i;
        for (int32_t j = i + 1; j < count; ++j)
            if (peaks[j].v < peaks[m].v)
                m = j;
        std::swap(peaks[i], peaks[m]);
    }
    for (int32_t i = count - 1; i >= 0 && stackSize > 0; --i) {
        const int32_t v = peaks[i].v;
        // The region's limit is a percentage of its peak, lowered by up to 10 points for strong
        // peaks. With peak 148 and percent 80, v = 200 gives 80 - 4 = 76 percent, a factor of 195
        // / 256 and t = 152.
        int32_t t = (v * ((((percent - (v - peak) * 10 / (256 - peak)) * 256) + 50) / 100) + 128) >> 8;
        t = std::max(t, low);
        // Background is 128, so a lower limit would let the region flood it. The fill value must
        // also be below t, or the fill would keep returning to its own pixels.
        if (t < 129)
            continue;
        int32_t top = 0;
        stack[top++] = __tag_point{peaks[i].x, peaks[i].y};
        while (top > 0) {
            const __tag_point p = stack[--top];
            // A pixel is dropped unless four more entries still fit, so the pushes below need no
            // check of their own. A small stack therefore cuts regions short instead of
            // overflowing.
            if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h || top > stackSize - 4)
                continue;
            uint8_t* px = map + static_cast<ptrdiff_t>(p.y) * pitch + p.x;
            *px = fill;
            if (p.y + 1 < h && px[pitch] >= t)
                stack[top++] = __tag_point{p.x, p.y + 1};
            if (p.x > 0 && px[-1] >= t)
                stack[top++] = __tag_point{p.x - 1, p.y};
            if (p.x + 1 < w && px[1] >= t)
                stack[top++] = __tag_point{p.x + 1, p.y};
            if (p.y > 0 && px[-pitch] >= t)
                stack[top++] = __tag_point{p.x, p.y - 1};
        }
    }
    FRJMemFree(mem, peaks);
    return FR_OK;
}

long FRExcludeCandidates(void*, uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint8_t value,
                         int32_t offsetX, int32_t offsetY, int32_t width, int32_t height)
{
    // Neither offset is checked against dst: the caller must make sure the shifted area fits.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (src[static_cast<ptrdiff_t>(y) * srcPitch + x] == value)
                dst[static_cast<ptrdiff_t>(y + offsetY) * dstPitch + x + offsetX] = 255;
    return FR_OK;
}

void FRReleaseBlemishMask(void* mem, FRBlemishMask* b)
{
    if (!b)
        return;
    FRJMemFree(mem, b->mask);
    FRJMemFree(mem, b->gradient);
    *b = FRBlemishMask{};
}

long FRCreateBlemishMask(void* mem, const FRImg* src, const FRMask* faceMask, const FRRect* faceRects,
                         FRPointSet* keyPoints, int32_t rectCount, FRBlemishMask* out)
{
    // Emptied before the other checks, so that a failure, or a FR_OK without a result, leaves a
    // null mask for the caller to test.
    if (!out)
        return FR_ERR_ARG;
    *out = FRBlemishMask{};
    if (!src || !faceMask || !faceMask->data || faceMask->width < 1 || !faceRects)
        return FR_ERR_ARG;
    // Picture pixels per mask cell. It would be 0 for a mask wider than the picture, which is
    // refused since the code divides by it.
    const int32_t f = src->width / faceMask->width;
    if (rectCount < 1 || f < 1)
        return FR_ERR_ARG;
    // Taken now because the points are overwritten with working coordinates further down.
    const int32_t orientation = keyPoints ? FRBlemishOrientation(*keyPoints) : 1;

    const FRRect face = faceRects[0];
    FRRect area = FRExtendFaceRect(face, src->width, src->height, f);
    // The first face's extended area in picture pixels, before the union with the others; it later
    // sets the size limit for blobs, such as 160000 / 1024 = 156 for 400 by 400.
    const int64_t A = int64_t{area.right - area.left} * (area.bottom - area.top);
    for (int32_t i = 1; i < rectCount; ++i) {
        const FRRect more = FRExtendFaceRect(faceRects[i], src->width, src->height, f);
        area = FRRectUnion(&area, &more);
    }
    out->area = area;
    const int32_t fw = face.right - face.left, fh = face.bottom - face.top;
    // s is the number of picture pixels per working pixel in 16.16: a face 600 wide gives 131072,
    // so the work runs at half size. Faces of at most 150 in both directions end here with FR_OK
    // and no mask; those in between keep full size.
    int32_t s = 65536;
    if (fw > kWorkWidth || fh > kWorkWidth)
        s = static_cast<int32_t>(int64_t{fw} * 65536 / kWorkWidth);
    else if (fw <= 150 && fh <= 150)
        return FR_OK;
    const int32_t L = area.left, T = area.top, aw = area.right - area.left, ah = area.bottom - area.top;
    if (aw < 1 || ah < 1 || s < 1)
        return FR_OK;
    // FRFaceDeBlemish derives the label size again from area and scale, so both formulas must stay
    // the same.
    const int32_t rw = static_cast<int32_t>(int64_t{aw} * 65536 / s), rh = static_cast<int32_t>(int64_t{ah} * 65536 / s);
    if (rw < 1 || rh < 1)
        return FR_OK;

    Work wk{mem};
    // 5. skin area; cells beyond the mask's edge count as no skin
    const int32_t tw = std::max(1, aw / f), th = std::max(1, ah / f);
    if (FRMaskCreate(mem, &wk.threshold, tw, th) != FR_OK || FRMaskCreate(mem, &wk.S, rw, rh) != FR_OK)
        return FR_ERR_MEMORY;
    // Cleared first because the threshold below fills only the part where the area and the face
    // mask overlap.
    FRMaskSet(&wk.threshold, 0);
    const int32_t mx = L / f, my = T / f;
    const int32_t cw = std::min(tw, faceMask->width - mx), ch = std::min(th, faceMask->height - my);
    if (cw > 0 && ch > 0)
        FRThreshold(faceMask->data + static_cast<ptrdiff_t>(my) * faceMask->pitch + mx, faceMask->pitch, cw, ch,
                    wk.threshold.data, wk.threshold.pitch, kSkinThreshold);
    FRResize(wk.threshold.data, wk.threshold.pitch, tw, th, wk.S.data, wk.S.pitch, rw, rh, 0);

    // 6. luma
    if (FRB_Create(mem, &wk.Y, 0x10, rw, rh) != FR_OK)
        return FR_ERR_MEMORY;
    const FRImg view = FRSCImgView(src, L, T, aw, ah);
    long code = FRReduceImg2YCh(&view, wk.Y.data, wk.Y.pitch, rw, rh);
    if (code != FR_OK)
        return code;

    // 7, 8. key points to working coordinates, features cut out
    __tag_point noseQ{};
    if (keyPoints && keyPoints->points && keyPoints->count >= 16) {
        __tag_point* k = keyPoints->points;
        // points far off the frame are held where the geometry stays in range
        constexpr int64_t kFar = 1 << 24;
        // Both axes use rw / aw, which keeps the face's proportions: with L = 100, aw = 600 and rw
        // = 300, x = 400 becomes 150. The caller's array itself is changed, so it cannot be passed
        // in again as picture coordinates.
        for (int32_t i = 0; i < 16; ++i) {
            k[i].x = static_cast<int32_t>(std::clamp((int64_t{k[i].x} - L) * rw / aw, -kFar, kFar));
            k[i].y = static_cast<int32_t>(std::clamp((int64_t{k[i].y} - T) * rw / aw, -kFar, kFar));
        }
        code = cutFeatures(wk.S.data, wk.S.pitch, rw, rh, k, &noseQ);
        if (code != FR_OK)
            return code;
    }

    // 9. buffers
    const int32_t rw4 = static_cast<int32_t>(FRJMemLength(static_cast<uint32_t>(rw)));
    const uint64_t bytes = static_cast<uint64_t>(rw4) * static_cast<uint64_t>(rh);
    // The stack gets one point per 64 working pixels (1406 for 300 by 300) and at least 16, so the
    // fill in FRSoftThres has room to start.
    const int32_t capacity = static_cast<int32_t>(std::max<int64_t>(int64_t{rw} * rh / 64, 16));
    if (FRB_Create(mem, &wk.G, 0x20, rw, rh) != FR_OK || FRMaskCreate(mem, &wk.M, rw, rh) != FR_OK)
        return FR_ERR_MEMORY;
    wk.C = static_cast<uint8_t*>(FRJMemAlloc(mem, bytes));
    wk.E = static_cast<uint8_t*>(FRJMemAlloc(mem, bytes));
    wk.points = static_cast<__tag_point*>(FRJMemAlloc(mem, sizeof(__tag_point) * static_cast<uint64_t>(capacity)));
    if (!wk.C || !wk.E || !wk.points)
        return FR_ERR_MEMORY;
    auto* G = reinterpret_cast<int16_t*>(wk.G.data);
    uint8_t* C = wk.C;
    uint8_t* E = wk.E;
    uint8_t* M = wk.M.data;
    const int32_t mp = wk.M.pitch;

    // 10. gradient, candidates, edges
    code = FRSobelCannyByMask(mem, wk.Y.data, wk.Y.pitch, wk.S.data, wk.S.pitch, C, rw4, E, rw4, G, wk.G.pitch, rw, rh);
    if (code == FR_OK)
        code = FRDilate(mem, C, rw4, rw, rh, 3, 3, 0);
    if (code == FR_OK)
        code = FRDilate(mem, E, rw4, rw, rh, 3, 3, 2);
    // 11. long or large edge structures leave the candidates
    if (code == FR_OK) {
        FRFilterBlob8Con(E, rw4, rw, rh, wk.points, capacity, 2, 1, 30, 50, orientation);
        code = FRDilate(mem, E, rw4, rw, rh, 3, 3, 1);
    }
    if (code == FR_OK)
        code = FRExcludeCandidates(mem, C, rw4, E, rw4, 1, 0, 0, rw, rh);
    // 12-14. spot scores, regions, filter
    if (code == FR_OK)
        code = FRMoleMatch(mem, wk.Y.data, wk.Y.pitch, rw, rh, C, rw4, M, mp, 18, 20, 8);
    // Regions grown from the scores become 0 and are then picked up by the blob filter, which is
    // given the same value.
    if (code == FR_OK)
        code = FRSoftThres(mem, M, mp, rw, rh, wk.points, capacity, 148, 133, 80, 0);
    if (code != FR_OK)
        return code;
    FRFilterBlob(M, mp, rw, rh, wk.points, capacity, 0, 90, static_cast<int32_t>(A / 1024), 50, orientation);
    // 15. the area under the nose is spared
    if (keyPoints && keyPoints->points && keyPoints->count >= 16)
        spareNose(M, mp, rw, rh, keyPoints->points);
    // 16. spots mostly off the skin go
    FRFilterConnect2Mask(M, mp, rw, rh, wk.S.data, wk.S.pitch, rw, rh, 0, 0, wk.points, capacity, 0, 90, 100, 50);
    // 17. final labels
    for (int32_t y = 0; y < rh; ++y) {
        uint8_t* m = M + static_cast<ptrdiff_t>(y) * mp;
        const uint8_t* sk = wk.S.data + static_cast<ptrdiff_t>(y) * wk.S.pitch;
        const uint8_t* e = E + static_cast<ptrdiff_t>(y) * rw4;
        // Exclusion wins over a spot. Of the remaining values 100 alone counts as a spot;
        // background and leftover scores become clean.
        for (int32_t x = 0; x < rw; ++x)
            m[x] = (sk[x] == 0 || e[x] == 1) ? FR_BLEMISH_EXCLUDED : m[x] == 100 ? FR_BLEMISH_SPOT : FR_BLEMISH_CLEAN;
    }
    out->scale = s;
    wk.handOver(out);
    return FR_OK;
}

long FRFaceDeBlemish(void* mem, const FRImg* src, const FRRect* faceRects, const FRMask* faceMask, FRImg* dst,
                     FRPointSet* keyPoints, int32_t rectCount, void*, void*)
{
    if (!src || !dst)
        return AFS_ERR_NO_DESTINATION;
    FRBlemishMask bm{};
    long code = FRCreateBlemishMask(mem, src, faceMask, faceRects, keyPoints, rectCount, &bm);
    // A face too small for detection yields FR_OK with a null mask; dst is then not written at
    // all.
    if (code == FR_OK && bm.mask && bm.scale > 0) {
        code = FRImgCpy(src, dst);
        if (code == FR_OK) {
            const int32_t aw = bm.area.right - bm.area.left, ah = bm.area.bottom - bm.area.top;
            // The view covers the detected area inside dst, so the repair goes straight into dst
            // after the copy.
            FRImg view = FRSCImgView(dst, bm.area.left, bm.area.top, aw, ah);
            const FRMask labels{bm.mask, bm.maskPitch, static_cast<int32_t>(int64_t{aw} * 65536 / bm.scale),
                                static_cast<int32_t>(int64_t{ah} * 65536 / bm.scale), FRRect{}};
            code = FRInterPolateByMask(mem, &view, &labels, bm.gradient, bm.gradientPitch);
        }
    }
    FRReleaseBlemishMask(mem, &bm);
    return code;
}

long AFS_Deblemish(AFSContext* ctx, const FRImg* src, FRImg* dst, void* reserved1, void* reserved2)
{
    // A missing picture is reported ahead of a missing context, so the order of these tests
    // decides the code when several arguments are null.
    if (!src)
        return AFS_ERR_NO_DESTINATION;
    if (!ctx)
        return AFS_ERR_FORMAT;
    if (!dst)
        return AFS_ERR_NO_DESTINATION;
    FRImg s{}, d{};
    AFS_TransToInteriorImgFmt(&s, src);
    AFS_TransToInteriorImgFmt(&d, dst);
    if (s.width != d.width || s.height != d.height)
        return AFS_ERR_SIZE;
    if (s.format != d.format)
        return AFS_ERR_FORMAT;
    long code = AFS_SkinMaskDetect(ctx, nullptr, nullptr, nullptr);
    // No skin to work on is a success, and dst stays as it was.
    if (code == AFS_NOTHING_TO_DO)
        return AFS_OK;
    if (code != AFS_OK)
        return code;
    if (ctx->faceCount < 1)
        return AFS_OK;
    // Keeps the picture at least as wide as the mask and the scale usable as a divisor below.
    if (ctx->skinMask.width > s.width || ctx->maskScale < 1)
        return AFS_ERR_ARG;

    void* mem = ctx->memContext;
    const int32_t n = ctx->faceCount;
    // Zero-filled so that finish, which walks all n sets, meets null pointers and not garbage for
    // those not yet allocated.
    auto* sets = AFSAllocZeroed<FRPointSet>(mem, static_cast<uint64_t>(n));
    if (!sets)
        return AFS_ERR_MEMORY;
    FRMask all{}, one{};
    auto finish = [&](long c) {
        for (int32_t i = 0; i < n; ++i)
            FRJMemFree(mem, sets[i].points);
        FRJMemFree(mem, sets);
        FRMaskRelease(mem, &all);
        FRMaskRelease(mem, &one);
        return c;
    };
    for (int32_t i = 0; i < n; ++i) {
        sets[i].points = AFSAllocZeroed<__tag_point>(mem, 16);
        if (!sets[i].points)
            return finish(AFS_ERR_MEMORY);
        sets[i].count = 16;
    }
    if (!ctx->facePoints)
        return finish(AFS_ERR_NO_LANDMARKS);
    // All faces are converted before the first is repaired, so a wrong point count in one of them
    // fails before a pixel changes.
    for (int32_t i = 0; i < n; ++i)
        if (!FRBlemishKeyPoints(ctx->facePoints[i], sets[i].points))
            return finish(AFS_ERR_LANDMARK_COUNT);

    const FRMask& skin = ctx->skinMask;
    // With several faces each gets a mask of its own in one, drawn from a working copy so that the
    // context's mask stays as detected.
    if (n >= 2) {
        if (FRMaskCreate(mem, &all, skin.width, skin.height) != FR_OK ||
            FRMaskCreate(mem, &one, skin.width, skin.height) != FR_OK)
            return finish(AFS_ERR_MEMORY);
        FRMaskCpy(&skin, &all);
    }
    for (int32_t i = 0; i < n; ++i) {
        FRMask faceMask{};
        // A single face borrows the context's data through a plain copy of the struct; finish
        // releases all and one, not this.
        if (n < 2) {
            faceMask = skin;
            faceMask.valid = FRMaskValidRect(&faceMask, 0);
        } else {
            const FRRect& r = ctx->faceRects[i];
            const int32_t q = ctx->maskScale;
            const FRRect inMask{r.left / q, r.top / q, r.right / q, r.bottom / q};
            // A face whose mask cannot be separated is skipped, and the others are still handled.
            if (FRMoveFaceMask(mem, &all, &one, &inMask) != FR_OK)
                continue;
            faceMask = one;
        }
        if (!faceMask.data || int64_t{faceMask.width} * faceMask.height < 1)
            break;
        // Passing one rectangle at a time gives every face its own working scale and size limits.
        code = FRFaceDeBlemish(mem, &s, &ctx->faceRects[i], &faceMask, &d, &sets[i], 1, reserved1, reserved2);
        if (code != FR_OK)
            return finish(code);
    }
    return finish(AFS_OK);
}

long FRGaussSmooth(void* mem, const uint8_t* src, int32_t srcPitch, int32_t w, int32_t h, uint8_t* dst, int32_t dstPitch)
{
    if (w < 1 || h < 1)
        return FR_OK;
    // The horizontal pass is completed here before dst is touched, so src and dst may be the same
    // buffer.
    auto* t = static_cast<uint8_t*>(FRJMemAlloc(mem, static_cast<uint64_t>(w) * static_cast<uint64_t>(h)));
    if (!t)
        return FR_ERR_MEMORY;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcPitch;
        uint8_t* r = t + static_cast<ptrdiff_t>(y) * w;
        r[0] = s[0];
        r[w - 1] = s[w - 1];
        // Weights 1, 2, 1 with the remainder dropped: 10, 20, 31 give 81 / 4 = 20. The first and
        // last columns have just one neighbour and are copied.
        for (int32_t x = 1; x < w - 1; ++x)
            r[x] = static_cast<uint8_t>((s[x - 1] + 2 * s[x] + s[x + 1]) / 4);
    }
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstPitch;
        const uint8_t* r = t + static_cast<ptrdiff_t>(y) * w;
        // The first and last rows lack a row on one side and keep the result of the horizontal
        // pass.
        if (y == 0 || y == h - 1) {
            FRJMemCpy(d, r, static_cast<size_t>(w));
            continue;
        }
        for (int32_t x = 0; x < w; ++x)
            d[x] = static_cast<uint8_t>((r[x - w] + 2 * r[x] + r[x + w]) / 4);
    }
    FRJMemFree(mem, t);
    return FR_OK;
}

long FRVertProject(void* mem, uint8_t* mask, int32_t pitch, int32_t w, int32_t h)
{
    if (w < 3 || h < 1)
        return FR_OK;
    // One block holds the raw column counts and, behind them, the smoothed ones, so one call frees
    // both.
    auto* counts = static_cast<int32_t*>(FRJMemAlloc(mem, 2ull * static_cast<uint64_t>(w) * sizeof(int32_t)));
    if (!counts)
        return FR_ERR_MEMORY;
    int32_t* sm = counts + w;
    for (int32_t x = 0; x < w; ++x)
        counts[x] = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            counts[x] += mask[static_cast<ptrdiff_t>(y) * pitch + x] == 255;
    sm[0] = counts[0];
    sm[w - 1] = counts[w - 1];
    int32_t top = std::max(sm[0], sm[w - 1]);
    for (int32_t x = 1; x < w - 1; ++x) {
        sm[x] = (counts[x - 1] + 2 * counts[x] + counts[x + 1]) / 4;
        top = std::max(top, sm[x]);
    }
    // A valley is no higher than its neighbours and is either empty or below a quarter of the
    // highest column: with top at 100, 24 qualifies and 25 does not. Border columns are ruled out
    // first, as a neighbour would lie outside the array.
    auto minimum = [&](int32_t x) {
        return x > 0 && x < w - 1 && sm[x] <= sm[x - 1] && sm[x] <= sm[x + 1] && (sm[x] == 0 || top > 4 * sm[x]);
    };
    int32_t left = -1, right = -1;
    // Only the outer quarters are searched, so the middle half of the mask cannot be cut. The last
    // valley found in each is kept, and -1 means that side stays whole.
    for (int32_t x = 0; x < w / 4; ++x)
        if (minimum(x))
            left = x;
    for (int32_t x = (w * 3) / 4; x < w; ++x)
        if (minimum(x))
            right = x;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = mask + static_cast<ptrdiff_t>(y) * pitch;
        for (int32_t x = 0; x < left; ++x)
            row[x] = 0;
        if (right >= 0)
            for (int32_t x = right + 1; x < w; ++x)
                row[x] = 0;
    }
    FRJMemFree(mem, counts);
    return FR_OK;
}

void FRExtractValidRC(const uint8_t* mask, int32_t pitch, int32_t w, int32_t h, FRRect* rect, uint8_t value)
{
    // Right and bottom are the last matching column and row, not one past them. Without a match
    // the rectangle stays inverted, left above right, which FRAdjustValidRect tests for.
    FRRect r{w, h, 0, 0};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (mask[static_cast<ptrdiff_t>(y) * pitch + x] == value) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x);
                r.bottom = std::max(r.bottom, y);
            }
    if (rect)
        *rect = r;
}

long FRAdjustValidRect(void* mem, FRRect* out, const FRRect* faceRect, const FRMask* faceMask, FRMask* workMask,
                       int32_t width, int32_t height, int32_t minBlob)
{
    if (!out || !faceRect || !faceMask || !faceMask->data || !workMask || !workMask->data || faceMask->width < 1)
        return FR_ERR_ARG;
    // The same cell offsets are used in both masks, so their sizes must agree.
    if (workMask->width != faceMask->width || workMask->height != faceMask->height)
        return FR_ERR_SIZE;
    const int32_t f = width / faceMask->width;
    if (f < 1)
        return FR_ERR_ARG;
    const FRRect area = FRExtendFaceRect(*faceRect, width, height, f);
    const int32_t mw = faceMask->width, mh = faceMask->height;
    const int32_t x0 = std::min(area.left / f, mw), y0 = std::min(area.top / f, mh);
    const int32_t x1 = std::min(area.right / f, mw), y1 = std::min(area.bottom / f, mh);
    FRMaskSet(workMask, 0);
    *out = *faceRect;
    // With *out set to the face rectangle and this one empty, the early FR_OK returns below
    // already carry a complete answer.
    workMask->valid = FRRect{};
    if (x1 <= x0 || y1 <= y0)
        return FR_OK;
    const int32_t aw = x1 - x0, ah = y1 - y0;
    uint8_t* base = workMask->data + static_cast<ptrdiff_t>(y0) * workMask->pitch + x0;
    FRThreshold(faceMask->data + static_cast<ptrdiff_t>(y0) * faceMask->pitch + x0, faceMask->pitch, aw, ah, base,
                workMask->pitch, kSkinThreshold);
    // Marks the background reached from either side as 1, so the zeros left are gaps between skin
    // in their row: 0 0 255 0 255 0 becomes 1 1 255 0 255 1. Only those gaps are then treated as
    // holes.
    for (int32_t y = 0; y < ah; ++y) {
        uint8_t* row = base + static_cast<ptrdiff_t>(y) * workMask->pitch;
        for (int32_t x = 0; x < aw && row[x] == 0; ++x)
            row[x] = 1;
        for (int32_t x = aw - 1; x >= 0 && row[x] == 0; --x)
            row[x] = 1;
    }
    // One point per cell of the area.
    const int32_t capacity = std::max(aw * ah, 16);
    auto* points = static_cast<__tag_point*>(FRJMemAlloc(mem, sizeof(__tag_point) * static_cast<uint64_t>(capacity)));
    if (!points)
        return FR_ERR_MEMORY;
    // holes: kept ones to 2 and back, small ones closed to skin
    FRFilterBlob4Con(base, workMask->pitch, aw, ah, points, capacity, minBlob, 0, 2);
    FRJMemFree(mem, points);
    for (int32_t y = 0; y < ah; ++y) {
        uint8_t* row = base + static_cast<ptrdiff_t>(y) * workMask->pitch;
        for (int32_t x = 0; x < aw; ++x)
            if (row[x] == 2)
                row[x] = 0;
    }
    FRRect box{};
    FRExtractValidRC(base, workMask->pitch, aw, ah, &box, 255);
    if (box.left > box.right)
        return FR_OK;
    // The box includes its last column and row, hence the + 1 for edges that lie one past the end.
    const FRRect inMask{x0 + box.left, y0 + box.top, x0 + box.right + 1, y0 + box.bottom + 1};
    workMask->valid = inMask;
    const FRRect inImage{inMask.left * f, inMask.top * f, inMask.right * f, inMask.bottom * f};
    FRRect grown = FRRectUnion(faceRect, &inImage);
    // All four edges go down, 403 to 400 for example, so rounding cannot push right or bottom past
    // the picture.
    grown.left = roundDown(grown.left, 4);
    grown.top = roundDown(grown.top, 4);
    grown.right = roundDown(grown.right, 4);
    grown.bottom = roundDown(grown.bottom, 4);
    *out = grown;
    return FR_OK;
}

/*
 * Removes thin streaks and stray blobs from a 0/255 mask, judged by where they lie relative to a
 * face. FM_Region_Filter first erases short runs through FM_LineFilterByFeaturePts and
 * FM_Line_Erase, then labels the regions that remain, picks a main one, and keeps others only if
 * their position suits it. Erasing comes first because the labels are built from the thinned mask.
 * Position tests use coordinates turned upright by quarter turns; the pixels themselves are not
 * rotated.
 */
#include "face/matting/FMRegionFilter.h"

#include "face/matting/FMLabel.h"
#include "face/matting/FMMath.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr long kBadValue = -4002;
constexpr long kNull = -4003;
constexpr long kNoMemory = -201;

// step counts bytes, also for the 32-bit images, so callers cast the returned pointer.
uint8_t* row(const FMMyImg* m, int32_t y) { return static_cast<uint8_t*>(m->data) + static_cast<ptrdiff_t>(y) * m->step; }

// Maps a point of a w x h image to the nearest quarter turn. For 100 x 60 and point (10, 20), 90
// degrees gives (39, 10) and 270 gives (20, 89). Angles outside the three ranges, including
// negative ones that wrap to large values, leave the point as it is.
__tag_point upright(uint32_t degrees, int32_t w, int32_t h, __tag_point p)
{
    const uint32_t t = degrees;
    if (t >= 46 && t <= 135)
        return {h - 1 - p.y, p.x};
    if (t >= 136 && t <= 225)
        return {w - 1 - p.x, h - 1 - p.y};
    if (t >= 226 && t <= 315)
        return {p.y, w - 1 - p.x};
    return p;
}

// A box {left, top, right, bottom} (either kind of bounds) upright: the box
// spanned by its mapped corners.
FRRect uprightBox(uint32_t degrees, int32_t w, int32_t h, FRRect r)
{
    // Turning changes which corner is the smaller one, so the bounds are sorted again. With height
    // 60 at 90 degrees, {10, 20, 30, 40} maps to (39, 10) and (19, 30), giving {19, 10, 39, 30}.
    const __tag_point a = upright(degrees, w, h, {r.left, r.top});
    const __tag_point b = upright(degrees, w, h, {r.right, r.bottom});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Erases the runs of 255 along one line (n bytes `stride` apart) that end
// inside it and that erase(start, end) picks.
template <typename Pick>
void eraseRuns(uint8_t* p, int32_t n, ptrdiff_t stride, Pick erase)
{
    for (int32_t s = 0; s < n;) {
        if (p[s * stride] != 255) {
            ++s;
            continue;
        }
        int32_t e = s;
        while (e < n && p[e * stride] == 255)
            ++e;
        // e is one past the run. A run that reaches the last element is kept whatever its length,
        // while one starting at the first element can be erased.
        if (e < n && erase(s, e))
            for (int32_t i = s; i < e; ++i)
                p[i * stride] = 0;
        s = e;
    }
}

} // namespace

long FM_Line_Erase(FMMyImg* mask, const FMLineLimits* limits, int32_t length)
{
    if (!mask || !limits || !mask->data)
        return kBadValue;
    const FMLineLimits l = *limits;
    for (int32_t y = 0; y < mask->height; ++y)
        eraseRuns(row(mask, y), mask->width, 1, [&](int32_t s, int32_t e) {
            // Single pixels go everywhere. Longer runs below length go only above y0 or wholly
            // outside x0..x1: with length 5, a run of 4 there is erased and a run of 5 stays.
            return e - s == 1 || (e - s < length && (y < l.y0 || e < l.x0 || s > l.x1));
        });
    // Works on what the row pass left, so swapping the two passes can change the result. y0 plays
    // no part here.
    for (int32_t x = 0; x < mask->width; ++x) {
        const bool outside = x < l.x0 || x > l.x1;
        eraseRuns(row(mask, 0) + x, mask->height, mask->step,
                  [&](int32_t s, int32_t e) { return e - s == 1 || (e - s < length && outside); });
    }
    return 0;
}

long FM_Line_Erase2(FMMyImg* mask, int32_t length)
{
    if (!mask || !mask->data)
        return kNull;
    // Unlike FM_Line_Erase the limit itself is included, so length 3 also removes runs of 3, and
    // position does not matter.
    auto shortRun = [length](int32_t s, int32_t e) { return e - s <= length; };
    for (int32_t y = 0; y < mask->height; ++y)
        eraseRuns(row(mask, y), mask->width, 1, shortRun);
    for (int32_t x = 0; x < mask->width; ++x)
        eraseRuns(row(mask, 0) + x, mask->height, mask->step, shortRun);
    return 0;
}

long FM_RotatePts(uint32_t degrees, int32_t width, int32_t height, __tag_point* points, int32_t count)
{
    if (!points)
        return kNull;
    for (int32_t i = 0; i < count; ++i)
        points[i] = upright(degrees, width, height, points[i]);
    return 0;
}

long FM_LineFilterByFeaturePts(const FMMyImg* source, const FRRect* rect, int32_t lineType, const __tag_point* p,
                               FMMyImg* destination)
{
    if (!source || !destination || !rect || !source->data || !destination->data || source->size != destination->size)
        return kBadValue;
    if ((lineType == 1 || lineType == 2) && !p)
        return kBadValue;
    // An in-place call skips the copy, since memcpy does not allow overlapping ranges.
    if (source != destination)
        std::memcpy(destination->data, source->data, static_cast<size_t>(source->size));
    FMLineLimits l{};
    int32_t length;
    switch (lineType) {
    case 2:
        // Reads p up to index 21. The middle value mirrors p[9].y about p[21].y, held at 0 or
        // more: 120 about 100 gives 80.
        l = {p[1].x, std::max(0, 2 * p[21].y - p[9].y), p[17].x};
        length = 5;
        break;
    case 1:
        // Built the same way from other points, reading p up to index 14.
        l = {p[12].x, std::max(0, 2 * p[2].y - p[14].y), p[13].x};
        length = 5;
        break;
    case 0:
        // Needs no landmarks: the limit is a fifth of the rectangle's height above its top, so
        // 100..200 gives 80.
        l = {rect->left, std::max(0, rect->top + (rect->bottom - rect->top) / -5), rect->right};
        length = 4;
        break;
    default:
        // Any other type erases nothing, but the copy has already been made.
        return 0;
    }
    return FM_Line_Erase(destination, &l, length);
}

long FM_Region_Filter(void* mem, FMMyImg* mask, int32_t mode, int32_t lineType, const FMFaceRec* face)
{
    if (!mask || !face || !mask->data)
        return kNull;
    const int32_t w = mask->width, h = mask->height;
    FM_LineFilterByFeaturePts(mask, &face->rect, lineType, face->points, mask);
    FMMyImg* wide = FM_CreateImg(mem, w, h, 32, 1);
    FMMyImg* labels = FM_CreateImg(mem, w, h, 32, 1);
    if (!wide || !labels) {
        FM_ReleaseImg(mem, &wide);
        FM_ReleaseImg(mem, &labels);
        return kNoMemory;
    }
    FM_U1to_I32(mask, wide);
    FMRegion* regions = nullptr;
    const int32_t n = FM_Connectivity_labeling2(mem, wide, 0, labels, &regions);
    long code = n < 0 ? n : 0;
    if (n > 0) {
        // Every region starts out condemned and has to earn its place through one of the tests
        // below.
        std::vector<bool> remove(static_cast<size_t>(n), true);
        const FRRect& rect = face->rect;
        // The main component: of the three largest overlapping the
        // rectangle, the one with most pixels inside the overlap.
        std::vector<int32_t> overlapping;
        for (int32_t i = 0; i < n; ++i) {
            const FMRegion& g = regions[i];
            if (g.left < rect.right && rect.left < g.right && g.top < rect.bottom && rect.top < g.bottom)
                overlapping.push_back(i);
        }
        // The stable sort keeps labelling order between equal areas, so the choice of three is
        // repeatable.
        std::stable_sort(overlapping.begin(), overlapping.end(),
                         [&](int32_t a, int32_t b) { return regions[a].area > regions[b].area; });
        if (overlapping.size() > 3)
            overlapping.resize(3);
        // If nothing overlaps the rectangle, the first region serves as the main one. The strict
        // comparison below lets the larger region win a tie.
        int32_t main = 0, best = 0;
        for (int32_t i : overlapping) {
            const FMRegion& g = regions[i];
            int32_t count = 0;
            for (int32_t y = std::max(g.top, rect.top); y < std::min(g.bottom, rect.bottom); ++y) {
                const auto* l = reinterpret_cast<const int32_t*>(row(labels, y));
                for (int32_t x = std::max(g.left, rect.left); x < std::min(g.right, rect.right); ++x)
                    count += l[x] == g.label;
            }
            if (count > best) {
                best = count;
                main = i;
            }
        }
        remove[main] = false;
        const uint32_t theta = static_cast<uint32_t>(face->orientation);
        const FRRect faceUp = uprightBox(theta, w, h, rect);
        const FMRegion& m = regions[main];
        const FRRect mainUp = uprightBox(theta, w, h, {m.left, m.top, m.right, m.bottom});
        const int32_t mainCx = upright(theta, w, h, {m.centreX, m.centreY}).x;
        for (int32_t i = 0; i < n; ++i) {
            const FMRegion& g = regions[i];
            // Regions under 20 pixels skip the mode test and stay marked, though the landmark test
            // further down can still rescue those above 10.
            if (i == main || g.area < 20)
                continue;
            const FRRect up = uprightBox(theta, w, h, {g.left, g.top, g.right, g.bottom});
            const __tag_point c = upright(theta, w, h, {g.centreX, g.centreY});
            // Mode 2 accepts regions centred between the face's sides that reach lower than 12
            // pixels above the main region: with its top at 100, a bottom of 89 passes and 88 does
            // not. Mode 1 accepts regions centred at or below its bottom with a gap under a tenth
            // of the face height. Both limit the sideways offset; any other mode accepts none.
            if (mode == 2)
                remove[i] = !(c.x > faceUp.left && c.x < faceUp.right && up.bottom - mainUp.top > -12 &&
                              std::abs(c.x - mainCx) < (faceUp.right - faceUp.left) / 2);
            else if (mode == 1)
                remove[i] = !(c.y >= mainUp.bottom && up.top - mainUp.bottom < (faceUp.bottom - faceUp.top) / 10 &&
                              std::abs(c.x - mainCx) < (faceUp.right - faceUp.left) / 3);
        }
        if ((face->pointCount == 95 || face->pointCount == 16) && face->points) {
            // Starts inverted, so the first landmark sets all four sides.
            FRRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
            for (int32_t k = 0; k < face->pointCount; ++k) {
                box.left = std::min(box.left, face->points[k].x);
                box.right = std::max(box.right, face->points[k].x);
                box.top = std::min(box.top, face->points[k].y);
                box.bottom = std::max(box.bottom, face->points[k].y);
            }
            const FRRect pts = uprightBox(theta, w, h, box);
            for (int32_t i = 0; i < n; ++i) {
                const FMRegion& g = regions[i];
                // Only marked regions are looked at, so this step can rescue but not remove. The
                // upper limit of half the main area keeps large blobs out.
                if (!remove[i] || !(g.area > 10 && g.area < m.area / 2))
                    continue;
                const FRRect up = uprightBox(theta, w, h, {g.left, g.top, g.right, g.bottom});
                const int32_t cx = upright(theta, w, h, {g.centreX, g.centreY}).x;
                // The region must end between 12 pixels above the landmarks' top and their bottom,
                // stick out less than 10 pixels sideways, and have its centre between their sides.
                if (up.bottom > pts.top - 12 && up.bottom < pts.bottom && up.left > pts.left - 10 &&
                    up.right < pts.right + 10 && cx > pts.left && cx < pts.right)
                    remove[i] = false;
            }
        }
        for (int32_t y = 0; y < h; ++y) {
            auto* v = reinterpret_cast<int32_t*>(row(wide, y));
            const auto* l = reinterpret_cast<const int32_t*>(row(labels, y));
            // Labels count from 1 while remove counts from 0; the range test comes before the
            // lookup so that an unlabelled pixel does not index outside it.
            for (int32_t x = 0; x < w; ++x)
                if (v[x] == 255 && l[x] >= 1 && l[x] <= n && remove[l[x] - 1])
                    v[x] = 0;
        }
        FM_I32to_U1(wide, mask);
        // The border fringe.
        for (int32_t y = 0; y < h && w >= 2; ++y) {
            uint8_t* r = row(mask, y);
            if (r[0] == 255 && r[1] != 255)
                r[0] = 0;
            if (r[w - 1] == 255 && r[w - 2] != 255)
                r[w - 1] = 0;
        }
        // The top and bottom rows are tested after the side columns and so see corners already
        // cleared there.
        if (h >= 2) {
            for (int32_t x = 0; x < w; ++x)
                if (row(mask, 0)[x] == 255 && row(mask, 1)[x] != 255)
                    row(mask, 0)[x] = 0;
            for (int32_t x = 0; x < w; ++x)
                if (row(mask, h - 1)[x] == 255 && row(mask, h - 2)[x] != 255)
                    row(mask, h - 1)[x] = 0;
        }
    }
    // Reached on failed labelling too, where regions may still be null; free accepts that.
    std::free(regions);
    FM_ReleaseImg(mem, &wide);
    FM_ReleaseImg(mem, &labels);
    return code;
}

#include "face/skin/AFSSkinMask.h"

#include "face/skin/AFSAlloc.h"
#include "face/image/FRSkinMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>

namespace {

int32_t clampTo(int64_t v, int32_t lo, int32_t hi) { return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, lo), hi)); }

// A record that points at pixels: the chunky buffer, or the first plane of
// a record already in its planar form.
bool hasPixels(const FRImg& image) { return image.chunky.data != nullptr || image.planar.plane[0] != nullptr; }

void dropMask(AFSContext* c)
{
    FRMaskRelease(c->memContext, &c->skinMask);
    c->skinMask = FRMask{};
}

void describeMask(const AFSContext* c, FRImg* out)
{
    if (!out)
        return;
    *out = FRImg{};
    out->format = AFS_FMT_GREY;
    if (!c->skinMask.data)
        return;
    out->width = c->skinMask.width;
    out->height = c->skinMask.height;
    out->chunky.pitch = c->skinMask.pitch;
    out->chunky.data = c->skinMask.data;
}

// The stages after the mask exists; any non-zero code leaves the mask to
// be dropped by the caller.
long buildStages(AFSContext* c, const FRImg& frame, const FRFaceLandmarks* marks, int32_t s)
{
    void* mem = c->memContext;
    FRMask* mask = &c->skinMask;
    const int32_t n = std::max(c->faceCount, 0);

    FRJMemFree(mem, c->faceColorHistos);
    c->faceColorHistos = nullptr;
    if (n == 0) {
        FRMaskSet(mask, 0);
        if (!c->skinHisto)
            mask->valid = FRRect{0, 0, mask->width, mask->height};
    } else {
        c->faceColorHistos = AFSAllocZeroed<int32_t>(mem, static_cast<uint64_t>(n) * FR_FACE_HISTO_LEN);
        if (!c->faceColorHistos)
            return AFS_ERR_MEMORY;
    }

    long rc = FRFaceMaskFromFaceRectEx(mem, c->skinExtractHandle, &frame, c->faceRects, n, c->faceOrients, marks,
                                       s, s, mask, c->faceColorHistos, c->flags);
    if (rc != AFS_OK)
        return rc;

    if (marks) {
        for (int32_t i = 0; i < n; ++i) {
            const int32_t o = c->faceOrients ? c->faceOrients[i] : 0;
            const AFSChinLine line = AFSChinMouthPoints(marks[i], c->faceRects[i], o);
            rc = AFSFadeBeyondChin(mem, mask, line, frame.width, frame.height, s);
            if (rc != AFS_OK)
                return rc;
        }
    }

    // The colour refinement needs the faces' mask to learn the skin from;
    // without faces the empty mask stands.
    if ((c->flags & AFS_FLAG_WHOLE_MASK) && !(c->flags & AFS_FLAG_FACE_MATTE) && n > 0) {
        if (!c->skinHisto) {
            c->skinHisto = AFSAllocZeroed<int32_t>(mem, static_cast<uint64_t>(FRSkinMaskHistoLen()));
            if (!c->skinHisto)
                return AFS_ERR_MEMORY;
        }
        int32_t* keep = (c->flags & AFS_FLAG_MATTING) ? c->skinHisto : nullptr;
        rc = FRSkinMaskFromFaceMask(mem, &frame, mask, keep, mask, s, s);
        if (rc != AFS_OK)
            return rc;
        if (!(c->flags & AFS_FLAG_MATTING)) {
            rc = FRRemoveSmallAreaMask(mem, mask);
            if (rc != AFS_OK)
                return rc;
        }
    }

    const uint32_t wholeByMatte = AFS_FLAG_WHOLE_MASK | AFS_FLAG_FACE_MATTE;
    if (n > 0 || (c->flags & wholeByMatte) == wholeByMatte)
        return FRSmoothMask(mem, mask, mask, AFS_MASK_SMOOTH_WINDOW);
    return AFS_OK;
}

long buildMask(AFSContext* c, const FRImg& frame)
{
    if (!hasPixels(frame))
        return AFS_ERR_ARG;
    int32_t smallest = 0;
    for (int32_t i = 0; c->faceRects && i < c->faceCount; ++i) {
        const int32_t fw = c->faceRects[i].right - c->faceRects[i].left;
        if (fw > 0 && (smallest == 0 || fw < smallest))
            smallest = fw;
    }
    const int32_t s = AFSMaskScale(frame.width, frame.height, smallest);
    const int32_t mw = frame.width / s, mh = frame.height / s;
    if (mw < 1 || mh < 1)
        return AFS_ERR_SIZE;
    void* mem = c->memContext;
    const int32_t n = std::max(c->faceCount, 0);

    FRFaceLandmarks* marks = nullptr;
    if (c->facePoints && n > 0) {
        marks = AFSAllocZeroed<FRFaceLandmarks>(mem, static_cast<uint64_t>(n));
        if (!marks)
            return AFS_ERR_MEMORY;
        for (int32_t i = 0; i < n; ++i) {
            const FRPointSet& set = c->facePoints[i];
            marks[i].count = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(set.count, INT32_MIN), INT32_MAX));
            const int64_t k = std::min<int64_t>(set.count, FR_FACE_LANDMARKS);
            if (k > 0 && set.points)
                FRJMemCpy(marks[i].points, set.points, sizeof(__tag_point) * static_cast<size_t>(k));
        }
    }

    c->maskScale = s;
    long rc = FRMaskCreate(mem, &c->skinMask, mw, mh);
    if (rc == AFS_OK)
        rc = buildStages(c, frame, marks, s);
    if (rc != AFS_OK)
        dropMask(c);
    FRJMemFree(mem, marks);
    return rc;
}

struct Cell
{
    int16_t x;
    int16_t y;
};

} // namespace

int32_t AFSMaskScale(int32_t width, int32_t height, int32_t smallestFace)
{
    const int64_t w = std::max(width, 0), h = std::max(height, 0);
    int32_t s = 2;
    while ((w / s) * (h / s) > AFS_MASK_MAX_CELLS)
        s *= 2;
    while (s > 2 && smallestFace > 0 && smallestFace < AFS_MASK_FACE_CELLS * s &&
           (w / (s / 2)) * (h / (s / 2)) <= 4 * int64_t(AFS_MASK_MAX_CELLS))
        s /= 2;
    return s;
}

AFSChinLine AFSChinMouthPoints(const FRFaceLandmarks& marks, const FRRect& rect, int32_t o)
{
    if (marks.count == 95)
        return {marks.points[9], marks.points[75], marks.points[81]};
    if (marks.count == 16)
        return {marks.points[14], marks.points[8], marks.points[10]};
    if (marks.count == 4)
        return {};
    const int32_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    const int32_t midX = static_cast<int32_t>((int64_t(l) + r) / 2), midY = static_cast<int32_t>((int64_t(t) + b) / 2);
    if (o >= 45 && o <= 134)
        return {{r, midY}, {r, b}, {r, t}};
    if (o >= 135 && o <= 224)
        return {{midX, t}, {r, t}, {l, t}};
    if (o >= 225 && o <= 314)
        return {{l, midY}, {l, t}, {l, b}};
    return {{midX, b}, {l, b}, {r, b}};
}

long AFSFadeBeyondChin(void* mem, FRMask* mask, const AFSChinLine& line, int32_t width, int32_t height, int32_t s)
{
    if (!mask || !mask->data || mask->width < 1 || mask->height < 1 || width < 1 || height < 1 || s < 1)
        return AFS_OK;
    const int32_t mw = mask->width, mh = mask->height, pitch = mask->pitch;
    auto at = [&](int32_t x, int32_t y) -> uint8_t& { return mask->data[static_cast<ptrdiff_t>(y) * pitch + x]; };

    // The mouth segment moved onto the chin tip, in mask cells.
    const int64_t mx = (int64_t(line.mouthA.x) + line.mouthB.x) / 2, my = (int64_t(line.mouthA.y) + line.mouthB.y) / 2;
    const int64_t vx = line.chin.x - mx, vy = line.chin.y - my;
    auto toCell = [&](const __tag_point& p, int32_t& cx, int32_t& cy) {
        cx = std::min(clampTo(p.x + vx, 0, width - 1) / s, mw - 1);
        cy = std::min(clampTo(p.y + vy, 0, height - 1) / s, mh - 1);
    };
    int32_t ax, ay, bx, by;
    toCell(line.mouthA, ax, ay);
    toCell(line.mouthB, bx, by);
    const int32_t cx = (ax + bx) / 2, cy = (ay + by) / 2;

    // The nearest skin to the segment's middle, ring by ring.
    int32_t sx = cx, sy = cy;
    if (mw >= 2) {
        bool found = false;
        for (int32_t l = 0; !found && l < mw / 2; ++l)
            for (int32_t x = std::max(cx - l, 0); !found && x <= std::min(cx + l, mw - 1); ++x) {
                if (cy - l >= 0 && cy - l < mh && at(x, cy - l)) {
                    sx = x, sy = cy - l, found = true;
                } else if (cy + l >= 0 && cy + l < mh && at(x, cy + l)) {
                    sx = x, sy = cy + l, found = true;
                }
            }
        if (!found)
            return AFS_OK;
    }
    if (sx < 0 || sy < 0 || sx >= mw || sy >= mh || at(sx, sy) == 0)
        return AFS_OK;

    const int64_t capacity = int64_t(mw) * mh;
    uint8_t* visited = AFSAllocZeroed<uint8_t>(mem, static_cast<uint64_t>(pitch) * mh);
    if (!visited)
        return AFS_ERR_MEMORY;
    Cell* stack = static_cast<Cell*>(FRJMemAlloc(mem, sizeof(Cell) * static_cast<uint64_t>(capacity)));
    if (!stack) {
        FRJMemFree(mem, visited);
        return AFS_ERR_MEMORY;
    }
    auto seen = [&](int32_t x, int32_t y) -> uint8_t& { return visited[static_cast<ptrdiff_t>(y) * pitch + x]; };

    // The 4-connected skin around the seed, with its bounding box.
    int32_t minx = sx, maxx = sx, miny = sy, maxy = sy;
    int64_t top = 0;
    stack[top++] = Cell{static_cast<int16_t>(sx), static_cast<int16_t>(sy)};
    while (top > 0) {
        const Cell e = stack[--top];
        const int32_t x = e.x, y = e.y;
        if (seen(x, y) || at(x, y) == 0)
            continue;
        seen(x, y) = 255;
        minx = std::min(minx, x), maxx = std::max(maxx, x);
        miny = std::min(miny, y), maxy = std::max(maxy, y);
        if (capacity - top < 4)
            continue;
        auto push = [&](int32_t px, int32_t py) {
            if (px >= 0 && py >= 0 && px < mw && py < mh && !seen(px, py) && at(px, py))
                stack[top++] = Cell{static_cast<int16_t>(px), static_cast<int16_t>(py)};
        };
        push(x - 1, y);
        push(x + 1, y);
        push(x, y - 1);
        push(x, y + 1);
    }
    FRJMemFree(mem, stack);

    // Walk away from the mouth: along rows when the segment lies closer to
    // horizontal, else along columns; the cross span covers the region.
    const bool byRows = std::abs(bx - ax) >= std::abs(by - ay);
    int32_t start, step, lo, hi, limit;
    if (byRows) {
        start = ay, step = bx > ax ? 1 : -1;
        lo = std::min(ax, minx), hi = std::max(ax, maxx), limit = mh;
    } else {
        start = ax, step = by <= ay ? 1 : -1;
        lo = std::min(ay, miny), hi = std::max(ay, maxy), limit = mw;
    }
    auto cell = [&](int32_t pos, int32_t k) -> uint8_t& { return byRows ? at(k, pos) : at(pos, k); };
    auto seenAt = [&](int32_t pos, int32_t k) { return byRows ? seen(k, pos) : seen(pos, k); };
    auto lineHasSkin = [&](int32_t pos) {
        if (pos < 0 || pos >= limit)
            return false;
        for (int32_t k = lo; k <= hi; ++k)
            if (cell(pos, k))
                return true;
        return false;
    };
    // The walk ends at the first line without skin, outside the mask, or
    // on reaching the mask's first line.
    int32_t pos = start;
    while (lineHasSkin(pos)) {
        pos += step;
        if (pos == 0)
            break;
    }
    const int64_t D = std::abs(pos - start);
    for (int64_t d = 0; D > 0; ++d) {
        const int64_t q = 256 * d / D;
        if (q > 256)
            break;
        const int64_t p = start + d * step;
        if (p < 0 || p >= limit)
            break;
        const int32_t w = static_cast<int32_t>(256 - q);
        for (int32_t k = lo; k <= hi; ++k)
            if (seenAt(static_cast<int32_t>(p), k)) {
                uint8_t& v = cell(static_cast<int32_t>(p), k);
                v = static_cast<uint8_t>(std::min<int32_t>(v, w));
            }
        if (p + step == 0)
            break;
    }
    FRJMemFree(mem, visited);
    return AFS_OK;
}

namespace {

// Whether (x, y) lies inside the closed polygon of n points (even-odd).
bool insidePolygon(const double* px, const double* py, int32_t n, double x, double y)
{
    bool in = false;
    for (int32_t a = 0, b = n - 1; a < n; b = a++)
        if ((py[a] > y) != (py[b] > y) && x < (px[b] - px[a]) * (y - py[a]) / (py[b] - py[a]) + px[a])
            in = !in;
    return in;
}

// The distance from (x, y) to the segment from point b to point a.
double distanceToSegment(const double* px, const double* py, int32_t b, int32_t a, double x, double y)
{
    const double ex = px[a] - px[b], ey = py[a] - py[b], l2 = ex * ex + ey * ey;
    const double t = l2 > 0 ? std::clamp(((x - px[b]) * ex + (y - py[b]) * ey) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(x - (px[b] + t * ex), y - (py[b] + t * ey));
}

// The distance from (x, y) to the path through the points first ... last of
// a closed 12-point outline (last 12 closes it at point 0).
double distanceToPath(const double* px, const double* py, int32_t first, int32_t last, double x, double y)
{
    double best = 1e300;
    for (int32_t k = first; k < last; ++k)
        best = std::min(best, distanceToSegment(px, py, k, (k + 1) % 12, x, y));
    return best;
}

} // namespace

bool AFSFaceOutline(const FRFaceLandmarks& marks, __tag_point outline[12])
{
    constexpr double kForeheadLift = 0.5;
    if (marks.count != 95)
        return false;
    const __tag_point* p = marks.points;
    for (int32_t i : {0, 3, 6, 9, 12, 15, 18, 39, 57})
        if (p[i].x == 0 && p[i].y == 0)
            return false;
    // The eye line's middle from the outer eye corners, and the height of
    // the forehead's arc above it.
    const double ex = (p[39].x + p[57].x) / 2.0, ey = (p[39].y + p[57].y) / 2.0;
    const double dx = p[9].x - ex, dy = p[9].y - ey; // eye line to chin
    // A contour no wider than the eyes, or a chin on the eye line, is no
    // outline of a face.
    const double cw = std::hypot(double(p[18].x - p[0].x), double(p[18].y - p[0].y));
    const double ew = std::hypot(double(p[57].x - p[39].x), double(p[57].y - p[39].y));
    if (cw <= ew || std::hypot(dx, dy) < ew / 2)
        return false;
    for (int32_t k = 0; k < 7; ++k)
        outline[k] = p[18 - 3 * k]; // 18, 15, ..., 0
    // Over the forehead: an arc over the eye line, as wide as the contour's
    // ends, its top lifted from the eye line's middle by half the eye
    // line's distance to the chin (about where the hair begins).
    const __tag_point a = p[0], b = p[18];
    const double t[5] = {0.0, 0.2, 0.5, 0.8, 1.0};
    const double h[5] = {0.3, 0.85, 1.0, 0.85, 0.3};
    for (int32_t k = 0; k < 5; ++k) {
        const double bx = ex + (b.x - a.x) * (t[k] - 0.5), by = ey + (b.y - a.y) * (t[k] - 0.5);
        const double px = bx - dx * kForeheadLift * h[k], py = by - dy * kForeheadLift * h[k];
        outline[7 + k] = __tag_point{static_cast<int32_t>(std::lround(px)), static_cast<int32_t>(std::lround(py))};
    }
    return true;
}

long AFSKeepWithinFaces(void* mem, FRMask* mask, const FRFaceLandmarks* marks, int32_t count, int32_t s, bool fade)
{
    constexpr double kMinWidth = 64;
    if (!mask || !mask->data || !marks || count < 1 || s < 1 || mask->width < 1 || mask->height < 1)
        return AFS_OK;
    const int32_t W = mask->width, H = mask->height;
    uint8_t* keep = static_cast<uint8_t*>(FRJMemAlloc(mem, static_cast<uint64_t>(W) * static_cast<uint64_t>(H)));
    if (!keep)
        return AFS_ERR_MEMORY;
    std::memset(keep, 0, static_cast<size_t>(W) * static_cast<size_t>(H));
    bool any = false;
    for (int32_t i = 0; i < count; ++i) {
        __tag_point o[12];
        // A face without an outline, or one under 64 pixels wide (there the
        // mask's cells are too coarse to part the skin from what lies
        // beside it, and the cut takes skin too), keeps the whole mask.
        const bool outlined = AFSFaceOutline(marks[i], o);
        const double width = outlined ? std::hypot(double(o[0].x - o[6].x), double(o[0].y - o[6].y)) : 0.0;
        if (!outlined || width < kMinWidth) {
            FRJMemFree(mem, keep);
            return AFS_OK;
        }
        any = true;
        double px[12], py[12];
        for (int32_t k = 0; k < 12; ++k) {
            px[k] = o[k].x;
            py[k] = o[k].y;
        }
        // The contour (points 0-6 of the outline) and the temples up to the
        // arc's ends follow the face's own edge, where the skin mask mostly
        // ends by itself; the arc over the forehead (points 7-11) is no
        // edge of the photo, so the mask fades out over a wider band below
        // it.
        const double contourFeather = std::max(kAFSContourFeather * width, 1.5 * s);
        const double arcFeather = std::max(kAFSForeheadFeather * width, 1.5 * s);
        for (int32_t y = 0; y < H; ++y) {
            const double cy = (y + 0.5) * s;
            for (int32_t x = 0; x < W; ++x) {
                const double cx = (x + 0.5) * s;
                if (!insidePolygon(px, py, 12, cx, cy))
                    continue;
                double w = 1.0;
                if (fade) {
                    const double contour =
                        std::min(distanceToPath(px, py, 0, 7, cx, cy), distanceToPath(px, py, 11, 12, cx, cy));
                    w = std::min({w, contour / contourFeather, distanceToPath(px, py, 7, 11, cx, cy) / arcFeather});
                }
                uint8_t& k = keep[static_cast<size_t>(y) * W + x];
                k = std::max<uint8_t>(k, static_cast<uint8_t>(std::lround(255.0 * w)));
            }
        }
    }
    if (any)
        for (int32_t y = 0; y < H; ++y) {
            uint8_t* row = mask->data + static_cast<ptrdiff_t>(y) * mask->pitch;
            const uint8_t* k = keep + static_cast<size_t>(y) * W;
            for (int32_t x = 0; x < W; ++x)
                row[x] = static_cast<uint8_t>((row[x] * k[x] + 127) / 255);
        }
    FRJMemFree(mem, keep);
    return AFS_OK;
}

void AFSCutEyesAndMouths(FRMask* mask, const FRFaceLandmarks* marks, int32_t count, int32_t s, bool fade)
{
    if (!mask || !mask->data || !marks || count < 1 || s < 1)
        return;
    // The eye rings 39-50 and 51-62 and the outer lip line 75-86, each
    // grown about its centre: the skin mask's cells reach a little over
    // the lids and lips.
    struct Ring
    {
        int32_t first;
        double grow;
    };
    constexpr Ring kRings[] = {{39, 1.35}, {51, 1.35}, {75, 1.2}};
    constexpr int32_t kMinCells = 4;
    for (int32_t i = 0; i < count; ++i) {
        if (marks[i].count != 95)
            continue;
        for (const Ring& ring : kRings) {
            const __tag_point* p = marks[i].points + ring.first;
            double cx = 0, cy = 0;
            bool empty = true;
            for (int32_t k = 0; k < 12; ++k) {
                cx += p[k].x / 12.0;
                cy += p[k].y / 12.0;
                empty = empty && p[k].x == 0 && p[k].y == 0;
            }
            // A ring the tracker did not fill (its points zero or all in one
            // place) cuts nothing.
            double px[12], py[12], x0, y0, x1, y1;
            const auto bound = [&] {
                x0 = *std::min_element(px, px + 12);
                x1 = *std::max_element(px, px + 12);
                y0 = *std::min_element(py, py + 12);
                y1 = *std::max_element(py, py + 12);
            };
            for (int32_t k = 0; k < 12; ++k) {
                px[k] = cx + (p[k].x - cx) * ring.grow;
                py[k] = cy + (p[k].y - cy) * ring.grow;
            }
            bound();
            // A feature under four cells wide is left in the mask: a hole at
            // that grain would take as much skin around it as feature.
            if (empty || x1 - x0 < kMinCells * s || y1 - y0 < 1)
                continue;
            // Half a cell more all round, so that the cells the feature
            // reaches into are cut, not only those whose centres it holds:
            // the softening fades from each cut cell's centre to the next
            // one's, and the feature's edge stays within the fade.
            for (int32_t k = 0; k < 12; ++k) {
                const double dx = px[k] - cx, dy = py[k] - cy, d = std::hypot(dx, dy);
                if (d > 0) {
                    px[k] += dx / d * s / 2;
                    py[k] += dy / d * s / 2;
                }
            }
            bound();
            for (int32_t k = 0; k < 12; ++k)
                if ((p[k].x == 0 && p[k].y == 0) || (k > 0 && p[k].x == p[k - 1].x && p[k].y == p[k - 1].y &&
                                                        p[k].x == p[(k + 1) % 12].x && p[k].y == p[(k + 1) % 12].y))
                    empty = true;
            if (empty)
                continue;
            // With fade, the cells beyond the cut rise back to the mask over
            // a cell and a half, so that a change of tone around an eye or
            // the mouth does not end at a step of whole cells.
            const double feather = fade ? kAFSFeatureFeather * s : 0.0;
            const int32_t reach = static_cast<int32_t>(std::ceil(feather / s)) + 1;
            const int32_t cx0 = std::max(0, static_cast<int32_t>(x0 / s) - reach);
            const int32_t cx1 = std::min(mask->width - 1, static_cast<int32_t>(x1 / s) + reach);
            const int32_t cy0 = std::max(0, static_cast<int32_t>(y0 / s) - reach);
            const int32_t cy1 = std::min(mask->height - 1, static_cast<int32_t>(y1 / s) + reach);
            for (int32_t y = cy0; y <= cy1; ++y) {
                uint8_t* row = mask->data + static_cast<ptrdiff_t>(y) * mask->pitch;
                for (int32_t x = cx0; x <= cx1; ++x) {
                    const double qx = (x + 0.5) * s, qy = (y + 0.5) * s;
                    if (insidePolygon(px, py, 12, qx, qy)) {
                        row[x] = 0;
                        continue;
                    }
                    if (feather > 0) {
                        const double d = distanceToPath(px, py, 0, 12, qx, qy);
                        if (d < feather)
                            row[x] = static_cast<uint8_t>(std::lround(row[x] * d / feather));
                    }
                }
            }
        }
    }
}

long AFSFaceAreaMask(AFSContext* c, FRMask* out, bool fadeEdges)
{
    if (!c || !out)
        return AFS_ERR_ARG;
    *out = FRMask{};
    const FRMask& skin = c->skinMask;
    const int32_t n = std::max(c->faceCount, 0);
    if (!skin.data || skin.width < 1 || skin.height < 1 || !c->facePoints || n == 0)
        return AFS_NOTHING_TO_DO;
    void* mem = c->memContext;
    auto* marks = AFSAllocZeroed<FRFaceLandmarks>(mem, static_cast<uint64_t>(n));
    if (!marks)
        return AFS_ERR_MEMORY;
    for (int32_t i = 0; i < n; ++i) {
        const FRPointSet& set = c->facePoints[i];
        const int64_t k = std::min<int64_t>(set.count, FR_FACE_LANDMARKS);
        marks[i].count = k == set.count ? static_cast<int32_t>(k) : 0;
        if (k > 0 && set.points)
            FRJMemCpy(marks[i].points, set.points, sizeof(__tag_point) * static_cast<size_t>(k));
    }
    long rc = FRMaskCreate(mem, out, skin.width, skin.height);
    if (rc == AFS_OK) {
        FRJImgMemCpy(out->data, out->pitch, skin.data, skin.pitch, skin.width, static_cast<uint32_t>(skin.height));
        out->valid = skin.valid;
        rc = AFSKeepWithinFaces(mem, out, marks, n, c->maskScale, fadeEdges);
        if (rc == AFS_OK)
            AFSCutEyesAndMouths(out, marks, n, c->maskScale, fadeEdges);
        else
            FRMaskRelease(mem, out);
    }
    FRJMemFree(mem, marks);
    return rc;
}

long AFS_SkinMaskDetect(AFSContext* c, void* companion, const FRImg* image, FRImg* out)
{
    if (!c)
        return AFS_ERR_ARG;
    if (c->faceCount <= 0 && !(c->flags & (AFS_FLAG_WHOLE_MASK | AFS_FLAG_MATTING | AFS_FLAG_FACE_MATTE)))
        return AFS_ERR_NO_FACE;
    FRImg frame = c->frame;
    if (image)
        AFS_TransToInteriorImgFmt(&frame, image);
    if (companion)
        c->companionHandle = companion;
    const long rc = c->skinMask.data ? AFS_OK : buildMask(c, frame);
    describeMask(c, out);
    return rc;
}

long AFS_SkinMaskSet(AFSContext* c, const FRImg* given)
{
    if (!c)
        return AFS_ERR_ARG;
    if (!given)
        return AFS_OK;
    const int32_t w = given->width, h = given->height, pitch = given->chunky.pitch;
    const uint8_t* data = given->chunky.data;
    if (!data || w < 1 || h < 1 || pitch < w)
        return AFS_ERR_ARG;
    // The features divide by the scale.
    const int32_t scale = c->frame.width / w;
    if (scale < 1)
        return AFS_ERR_SIZE;
    FRMask* mask = &c->skinMask;
    if (data == mask->data) {
        // The context's own buffer handed back: it must not be described
        // larger than it is.
        if (int64_t(h) * pitch > int64_t(mask->height) * mask->pitch)
            return AFS_ERR_SIZE;
        mask->width = w;
        mask->height = h;
        mask->pitch = pitch;
    } else {
        dropMask(c);
        const long rc = FRMaskCreate(c->memContext, mask, w, h);
        if (rc != AFS_OK) {
            dropMask(c);
            return rc;
        }
        FRJImgMemCpy(mask->data, mask->pitch, data, pitch, w, static_cast<uint32_t>(h));
    }
    c->maskScale = scale;
    mask->valid.right = w;
    mask->valid.bottom = h;
    return AFS_OK;
}

/*
 * Relabels connected regions of a byte map, with a breadth-first fill into a caller's point list
 * as the shared core. Apart from FRFilterEdge and FRDeleteBlob4Con, which run fills of their own,
 * the filters scan in raster order, hand the first pixel met of a region to FRExtractBlob_4Con and
 * judge the region by the count, box and points it returns. The points already carry newValue by
 * then, so keeping a region needs no further write, while rejecting it sets the listed points to
 * 255. The next extraction overwrites the point list, so a filter has to be done with one region
 * before it scans on. For a region to be met once, value must differ from newValue, 254 and 255.
 */
#include "face/skin/AFSBlob.h"

#include "face/image/FRImg.h"

#include <algorithm>
#include <cstddef>

// The entries rise with the index and end at 65503, just under 1.0 in Q16. A 4 x 8 box has index
// 20 * 4 / 8 = 10 and so 38708, about 0.59.
const int32_t FRBlobShape[21] = {0,     4171,  8321,  12430, 16480, 20452, 24332, 28107, 31767, 35302, 38708,
                                 41980, 45117, 48119, 50987, 53723, 56331, 58815, 61179, 63429, 65503};

// The four regions are halves of the middle box that runs from one quarter to three quarters of
// each side. For a 100 x 80 map this one is {25, 40, 75, 60}, the lower half; the next three take
// the right, left and upper half.
void FRBlobInnerRect1(int32_t w, int32_t h, FRRect* r) { *r = FRRect{w / 4, h / 2, (w * 3) / 4, (h * 3) / 4}; }
void FRBlobInnerRect2(int32_t w, int32_t h, FRRect* r) { *r = FRRect{w / 2, h / 4, (w * 3) / 4, (h * 3) / 4}; }
void FRBlobInnerRect3(int32_t w, int32_t h, FRRect* r) { *r = FRRect{w / 4, h / 4, w / 2, (h * 3) / 4}; }
void FRBlobInnerRect4(int32_t w, int32_t h, FRRect* r) { *r = FRRect{w / 4, h / 4, (w * 3) / 4, h / 2}; }

const FRBlobInnerRectFn FRBlobInnerRectTable[3] = {FRBlobInnerRect2, FRBlobInnerRect3, FRBlobInnerRect4};

FRRect FRBlobInnerRect(int32_t orientation, int32_t w, int32_t h)
{
    FRRect r{};
    // The range test also guards the index: code 1 or 5 would reach outside the three table
    // entries.
    if (orientation >= 2 && orientation <= 4)
        FRBlobInnerRectTable[orientation - 2](w, h, &r);
    else
        FRBlobInnerRect1(w, h, &r);
    return r;
}

namespace {

// Strict on all four sides, so a narrow region can be empty: in a map 4 wide FRBlobInnerRect3
// gives left 1 and right 2, and no x lies between them.
bool inside(const FRRect& r, int32_t x, int32_t y) { return r.left < x && x < r.right && r.top < y && y < r.bottom; }

// 20 * min / max of the box's sides.
int32_t shapeIndex(int32_t bw, int32_t bh)
{
    const int32_t lo = std::min(bw, bh), hi = std::max(bw, bh);
    // Integer division rounds down, so a 6 x 9 box gets 120 / 9 = 13. The test on hi avoids
    // dividing by zero for a box without extent.
    return std::min<int32_t>(20, hi > 0 ? 20 * lo / hi : 0);
}

// Calls blob(px, x, y) at every pixel of value in raster order (each blob
// is relabelled by the call, so it is met once).
template <typename Fn>
void forEachBlob(uint8_t* map, int32_t pitch, int32_t w, int32_t h, uint8_t value, Fn blob)
{
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The label is read when the scan arrives, which is why pixels relabelled by an
            // earlier call are passed over. Widening y first keeps the product with pitch out of
            // 32-bit range trouble.
            uint8_t* px = map + static_cast<ptrdiff_t>(y) * pitch + x;
            if (*px == value)
                blob(px, x, y);
        }
}

// start must be the very pixel the list was extracted from: the points are offsets from it, and x
// is negative for points to its left.
void erase(uint8_t* start, int32_t pitch, const __tag_point* points, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        start[static_cast<ptrdiff_t>(points[i].y) * pitch + points[i].x] = 255;
}

} // namespace

// The point list is both result and queue: head walks over the points still to expand while tail
// appends new ones, so nothing is removed and the finished list holds the whole blob. When the
// list fills up, pixels not yet queued keep value, and a scanning filter later meets them as a
// separate blob.
void FRExtractBlob_4Con(uint8_t* start, int32_t pitch, int32_t w, int32_t h, __tag_point* points, int32_t capacity,
                        int32_t* count, uint8_t value, uint8_t newValue, FRRect* box, __tag_point seed)
{
    // The first point is the seed at (0, 0), so right and bottom can start at 0, while left and
    // top start high and drop to 0 with it. With a capacity of 5 or less the seed is not expanded
    // and the box keeps these start values.
    FRRect b{w, h, 0, 0};
    int32_t tail = 0;
    if (capacity > 0)
        points[tail++] = __tag_point{0, 0};
    for (int32_t head = 0; head < tail; ++head) {
        const __tag_point p = points[head];
        uint8_t* px = start + static_cast<ptrdiff_t>(p.y) * pitch + p.x;
        *px = newValue;
        // The map's borders are tested on absolute positions, as p is relative to the seed. One
        // expansion can append four points, hence the room test: with capacity 100 the last one
        // starts at tail 95 and ends at 99 at most. Points popped after that are still relabelled
        // and counted, but no longer widen the box.
        const int32_t ax = seed.x + p.x, ay = seed.y + p.y;
        // taken so far (head + 1) plus waiting (tail - head - 1) is tail
        if (ax < 0 || ax > w || ay < 0 || ay > h || tail + 4 >= capacity)
            continue;
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x);
        b.bottom = std::max(b.bottom, p.y);
        if (ay > 0 && px[-pitch] == value) {
            // Marking the pixel when it is queued, not when it is popped, keeps another neighbour
            // from queueing it again. Since queued points are popped even when the list is full,
            // each 254 is later replaced by newValue.
            px[-pitch] = 254;
            points[tail++] = __tag_point{p.x, p.y - 1};
        }
        if (ax > 0 && px[-1] == value) {
            px[-1] = 254;
            points[tail++] = __tag_point{p.x - 1, p.y};
        }
        if (ax + 1 < w && px[1] == value) {
            px[1] = 254;
            points[tail++] = __tag_point{p.x + 1, p.y};
        }
        if (ay + 1 < h && px[pitch] == value) {
            px[pitch] = 254;
            points[tail++] = __tag_point{p.x, p.y + 1};
        }
    }
    if (count)
        *count = tail;
    if (box)
        *box = b;
}

void FRFilterBlob(uint8_t* map, int32_t pitch, int32_t w, int32_t h, __tag_point* points, int32_t capacity,
                  uint8_t value, uint8_t newValue, int32_t maxSize, int32_t minScore, int32_t orientation)
{
    const FRRect centre = FRBlobInnerRect(orientation, w, h);
    // Scores are kept in Q16 on a scale of 100, so minScore is scaled the same way and no fraction
    // is lost in the comparison.
    const int64_t threshold = static_cast<int64_t>(minScore) * 65536;
    forEachBlob(map, pitch, w, h, value, [&](uint8_t* px, int32_t x, int32_t y) {
        int32_t n = 0;
        FRRect box{};
        FRExtractBlob_4Con(px, pitch, w, h, points, capacity, &n, value, newValue, &box, __tag_point{x, y});
        // The seed is the blob's first pixel in raster order, its topmost row's leftmost pixel,
        // and that pixel alone decides whether the blob counts as central.
        const int32_t limit = inside(centre, x, y) ? maxSize / 2 : maxSize;
        const int32_t bw = box.right - box.left + 1, bh = box.bottom - box.top + 1;
        // The box is inclusive, hence the + 1 above. Testing n >= 3 first also ensures that the
        // seed was expanded, so the box area divided by below is positive.
        bool keep = n >= 3 && n <= limit && bw <= 9 && bh <= 9;
        if (keep) {
            // Shape and fill give up to 50 points each, 3276800 being 50 * 65536. Twelve points in
            // a 4 x 4 box score 50 * 65503 + 12 * 3276800 / 16 = 5732750, about 87.5, which passes
            // a minScore of 87 and fails 88.
            const int64_t score = 50 * static_cast<int64_t>(FRBlobShape[shapeIndex(bw, bh)]) +
                                  static_cast<int64_t>(n) * 3276800 / (static_cast<int64_t>(bw) * bh);
            keep = score >= threshold;
        }
        if (!keep)
            erase(px, pitch, points, n);
    });
}

void FRFilterBlob8Con(uint8_t* map, int32_t pitch, int32_t w, int32_t h, __tag_point* points, int32_t capacity,
                      uint8_t value, uint8_t newValue, int32_t minSize, int32_t score, int32_t orientation)
{
    const FRRect centre = FRBlobInnerRect(orientation, w, h);
    const int64_t outer = static_cast<int64_t>(score) * 65536;
    // The factor 72192 / 65536 is about 1.10, and the mask drops the fraction to a whole score: 60
    // becomes 66.09 and then 66.
    const int64_t inner = (static_cast<int64_t>(score) * 72192) & ~static_cast<int64_t>(0xFFFF);
    forEachBlob(map, pitch, w, h, value, [&](uint8_t* px, int32_t x, int32_t y) {
        int32_t n = 0;
        FRRect box{};
        FRExtractBlob_4Con(px, pitch, w, h, points, capacity, &n, value, newValue, &box, __tag_point{x, y});
        const bool central = inside(centre, x, y);
        if (n < (central ? minSize / 2 : minSize)) {
            erase(px, pitch, points, n);
            return;
        }
        const int32_t bw = box.right - box.left + 1, bh = box.bottom - box.top + 1;
        // A blob too long for the compactness test is kept without being scored.
        if (bw > 14 || bh > 14)
            return;
        // Here shape weighs 40 and fill 60, and a high score means a compact spot to erase. A
        // diagonal staircase of 19 points in a 10 x 10 box scores about 51 and stays at a limit of
        // 60; a full 10 x 2 bar scores about 70 and goes.
        const int64_t s = 40 * static_cast<int64_t>(FRBlobShape[shapeIndex(bw, bh)]) +
                          static_cast<int64_t>(n) * 3932160 / (static_cast<int64_t>(bw) * bh);
        if (s > (central ? inner : outer))
            erase(px, pitch, points, n);
    });
}

void FRFilterConnect2Mask(uint8_t* map, int32_t pitch, int32_t w, int32_t h, const uint8_t* reference,
                          int32_t referencePitch, int32_t cols, int32_t rows, int32_t offsetX, int32_t offsetY,
                          __tag_point* points, int32_t capacity, uint8_t referenceValue, uint8_t value,
                          uint8_t newValue, int32_t percent)
{
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j) {
            uint8_t* px = map + static_cast<ptrdiff_t>(offsetY + i) * pitch + offsetX + j;
            if (*px != value)
                continue;
            int32_t n = 0;
            FRExtractBlob_4Con(px, pitch, w, h, points, capacity, &n, value, newValue, nullptr, __tag_point{j, i});
            int64_t u = 0;
            for (int32_t k = 0; k < n; ++k)
                u += reference[static_cast<ptrdiff_t>(i + points[k].y) * referencePitch + j + points[k].x] ==
                     referenceValue;
            // Cross-multiplied to avoid a rounded percentage. With 40 points and percent 30, 12
            // hits give 1200 > 1200 and the blob stays; 13 hits erase it.
            if (100 * u > static_cast<int64_t>(percent) * n)
                erase(px, pitch, points, n);
        }
}

void FRFilterBlob4Con(uint8_t* map, int32_t pitch, int32_t w, int32_t h, __tag_point* points, int32_t capacity,
                      int32_t minSize, uint8_t value, uint8_t newValue)
{
    forEachBlob(map, pitch, w, h, value, [&](uint8_t* px, int32_t x, int32_t y) {
        int32_t n = 0;
        FRExtractBlob_4Con(px, pitch, w, h, points, capacity, &n, value, newValue, nullptr, __tag_point{x, y});
        // n cannot exceed what the point list holds, so a minSize above that would erase large
        // blobs as well.
        if (n < minSize)
        erase(px, pitch, points, n);
    });
}

void FRFilterSimilar(const uint8_t* img, int32_t imgPitch, uint8_t* map, int32_t mapPitch, int32_t w, int32_t h,
                     __tag_point* points, int32_t capacity, uint8_t value, uint8_t newValue, FRBlobSeeds* seeds,
                     int32_t maxSeeds)
{
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* px = map + static_cast<ptrdiff_t>(y) * mapPitch + x;
            if (*px != value && *px != 64)
                continue;
            // A blob of value leaves one seed, its first pixel in raster order, because its other
            // pixels are relabelled before the scan reaches them. Pixels of 64 are not filled
            // here, so they are recorded one by one.
            if (seeds && seeds->points && seeds->count <= maxSeeds)
                seeds->points[seeds->count++] = __tag_point{x, y};
            if (*px == 64)
                continue;
            int32_t n = 0;
            FRRect box{};
            FRExtractBlob_4Con(px, mapPitch, w, h, points, capacity, &n, value, newValue, &box, __tag_point{x, y});
            int64_t inSum = 0;
            for (int32_t k = 0; k < n; ++k)
                inSum += img[static_cast<ptrdiff_t>(y + points[k].y) * imgPitch + x + points[k].x];
            const int32_t l = std::max(0, x + box.left - 2), t = std::max(0, y + box.top - 2);
            const int32_t r = std::min(w - 1, x + box.right + 2), b = std::min(h - 1, y + box.bottom + 2);
            // Only erased or background pixels of 255 count as surroundings; the blob itself
            // carries newValue by now and neighbouring blobs have other labels, so neither blurs
            // the mean.
            int64_t outSum = 0, outCount = 0;
            for (int32_t yy = t; yy <= b; ++yy)
                for (int32_t xx = l; xx <= r; ++xx)
                    if (map[static_cast<ptrdiff_t>(yy) * mapPitch + xx] == 255) {
                        outSum += img[static_cast<ptrdiff_t>(yy) * imgPitch + xx];
                        ++outCount;
                    }
            if (n > 0 && outCount > 0) {
                // Both means are truncated before the comparison: 1040 / 8 = 130 inside against
                // 3400 / 25 = 136 outside gives -6, and the blob stays. Without any 255 pixel
                // around it there is nothing to compare with and it stays too.
                const int64_t d = inSum / n - outSum / outCount;
                if (d >= -5 && d <= 5)
                    erase(px, mapPitch, points, n);
            }
        }
}

void FRFilterEdge(uint8_t* map, int32_t pitch, int32_t w, int32_t h, const uint8_t* reference, int32_t referencePitch,
                  int32_t cols, int32_t rows, int32_t offsetX, int32_t offsetY, __tag_point* stack, int32_t capacity,
                  uint8_t referenceValue, uint8_t value)
{
    // With value 127 the fill would write the label it searches for and never finish.
    if (value == 127 || capacity < 1)
        return;
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j) {
            const int32_t x0 = offsetX + j, y0 = offsetY + i;
            if (map[static_cast<ptrdiff_t>(y0) * pitch + x0] != value ||
                reference[static_cast<ptrdiff_t>(i) * referencePitch + j] != referenceValue)
                continue;
            int32_t top = 0;
            stack[top++] = __tag_point{x0, y0};
            while (top > 0) {
                const __tag_point p = stack[--top];
                uint8_t* px = map + static_cast<ptrdiff_t>(p.y) * pitch + p.x;
                // Labels are written on popping, so a pixel can be on the stack several times; the
                // later copies are dropped here.
                if (*px != value)
                    continue;
                *px = 127;
                const __tag_point next[4] = {{p.x, p.y + 1}, {p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}};
                for (const __tag_point& q : next) {
                    // The window of cols x rows limits where a fill may start, while the fill
                    // itself may run over the whole w x h map. Neighbours found while the stack is
                    // nearly full are not pushed and keep value unless another path reaches them.
                    if (q.x < 0 || q.y < 0 || q.x >= w || q.y >= h || top > capacity - 4)
                        continue;
                    if (map[static_cast<ptrdiff_t>(q.y) * pitch + q.x] == value)
                        stack[top++] = q;
                }
            }
        }
}

long FRDeleteBlob4Con(void* mem, uint8_t* map, int32_t pitch, int32_t w, int32_t h, uint8_t value, __tag_point seed)
{
    constexpr int32_t kQueue = 1024;
    auto* queue = static_cast<__tag_point*>(FRJMemAlloc(mem, sizeof(__tag_point) * kQueue));
    if (!queue)
        return FR_ERR_MEMORY;
    // a ring: a point is expanded only while at most 1020 wait
    if (value != 255 && seed.x >= 0 && seed.y >= 0 && seed.x < w && seed.y < h &&
        map[static_cast<ptrdiff_t>(seed.y) * pitch + seed.x] == value) {
        // Both counters only grow and the remainder picks the slot, so tail - head is the number
        // of waiting points.
        int64_t head = 0, tail = 0;
        queue[tail++ % kQueue] = seed;
        // Writing 255 on queueing also marks the pixel as visited, which is why a value of 255 is
        // refused above.
        map[static_cast<ptrdiff_t>(seed.y) * pitch + seed.x] = 255;
        while (head < tail) {
            const __tag_point p = queue[head++ % kQueue];
            // Up to 1020 waiting points plus four neighbours just fill the 1024 slots. A point
            // popped above that limit is already erased, but the fill does not go on from it.
            if (tail - head > 1020)
                continue;
            const __tag_point next[4] = {{p.x, p.y - 1}, {p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y + 1}};
            for (const __tag_point& q : next) {
                if (q.x < 0 || q.y < 0 || q.x >= w || q.y >= h)
                    continue;
                uint8_t* px = map + static_cast<ptrdiff_t>(q.y) * pitch + q.x;
                if (*px == value) {
                    *px = 255;
                    queue[tail++ % kQueue] = q;
                }
            }
        }
    }
    // A seed outside the map or on another label arrives here with the map unchanged and still
    // reports FR_OK.
    FRJMemFree(mem, queue);
    return FR_OK;
}

/*
 * Makes the eyes of a face stand out by raising luma values that lie above their smoothed
 * surroundings. FREyeShining leads: it picks a reduction ratio for the face, places a rectangle
 * around each eye centre, has FRDoubleEyeMask build two eye masks on the reduced face, and runs
 * FREyeTuningByMask on each rectangle. A mask is found by growing skin from colour seeds and
 * keeping what the skin encloses. The masks come from src but the tuning reads and writes dst, so
 * dst must already hold the picture. FREyeCentres and FREyeOrientation derive eye centres and a
 * direction code from face points.
 */
#include "face/skin/FREyeBright.h"

#include "face/image/FRBlock.h"
#include "face/image/FRFaceMask.h"
#include "face/image/FRImgArith.h"
#include "face/image/FRPyramid.h"
#include "face/image/FRSeeds.h"
#include "face/skin/FRBlockPass.h"
#include "face/skin/FRFltBlock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

inline int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline uint8_t* at(const FRMask* m, int32_t x, int32_t y) { return m->data + static_cast<ptrdiff_t>(y) * m->pitch + x; }

// Owns one block of context memory and frees it on scope exit, which lets the functions below
// return early. p can be null after construction, so test it before use. Do not copy a Buffer:
// both copies would free the same block.
struct Buffer
{
    void* mem;
    void* p;
    Buffer(void* memContext, uint64_t bytes) : mem(memContext), p(FRJMemAlloc(memContext, bytes ? bytes : 1)) {}
    ~Buffer() { FRJMemFree(mem, p); }
    template <class T>
    T* as() const
    {
        return static_cast<T*>(p);
    }
};

// Owns a mask and releases it on scope exit, whether or not create was called or succeeded. Like
// Buffer it must not be copied once it holds cells.
struct Mask
{
    void* mem;
    FRMask m{};
    explicit Mask(void* memContext) : mem(memContext) {}
    ~Mask() { FRMaskRelease(mem, &m); }
    long create(int32_t w, int32_t h)
    {
        // A width or height of 0 becomes 1, so a successful create gives at least one cell, all
        // zero and fully valid.
        const long rc = FRMaskCreate(mem, &m, std::max(w, 1), std::max(h, 1));
        if (rc == FR_OK) {
            FRMaskSet(&m, 0);
            m.valid = {0, 0, m.width, m.height};
        }
        return rc;
    }
};

} // namespace

// Reads two layouts, told apart by the number of points: 16 averages two points per eye, 95
// averages four. Adding half the divisor rounds non-negative coordinates to nearest, so 10 and 15
// give 13. Other counts yield FR_ERR_NO_EYES and leave c untouched.
long FREyeCentres(const FRPointSet* set, __tag_point c[2])
{
    if (!set || !set->points || !c)
        return FR_ERR_NO_EYES;
    const __tag_point* p = set->points;
    if (set->count == 16) {
        c[0] = {(p[0].x + p[3].x + 1) / 2, (p[0].y + p[3].y + 1) / 2};
        c[1] = {(p[4].x + p[7].x + 1) / 2, (p[4].y + p[7].y + 1) / 2};
        return FR_OK;
    }
    if (set->count == 95) {
        c[0] = {(p[39].x + p[45].x + p[42].x + p[48].x + 2) / 4, (p[39].y + p[45].y + p[42].y + p[48].y + 2) / 4};
        c[1] = {(p[51].x + p[57].x + p[60].x + p[54].x + 2) / 4, (p[51].y + p[57].y + p[60].y + p[54].y + 2) / 4};
        return FR_OK;
    }
    return FR_ERR_NO_EYES;
}

// Classifies the step from the first eye to the second: 1 mainly to the right, 2 mainly upwards, 3
// mainly downwards, 4 the rest, which includes coinciding centres. An exact diagonal to the right
// counts as 1: a step of (10, 10) gives 1, (-10, 10) gives 4.
int32_t FREyeOrientation(const __tag_point c[2])
{
    const int32_t dx = c[1].x - c[0].x, dy = c[1].y - c[0].y;
    if (c[0].x < c[1].x && dx >= std::abs(dy))
        return 1;
    if (dy < 0 && std::abs(dx) < -dy)
        return 2;
    if (dy > 0 && std::abs(dx) < dy)
        return 3;
    return 4;
}

int32_t FR_GetReduceRatio(const FRRect* rect, int32_t limit)
{
    if (!rect)
        return 1;
    const int64_t w = std::max(rect->right - rect->left, 0), h = std::max(rect->bottom - rect->top, 0);
    // Each side is divided before multiplying, so the test uses the real size of the reduced
    // image. For 1000 x 1000 and a limit of 65,536 the areas are 1,000,000, 250,000 and 62,500,
    // giving 4.
    int64_t a = 1;
    while ((h / a) * (w / a) > limit)
        a *= 2;
    return static_cast<int32_t>(std::min<int64_t>(a, INT32_MAX));
}

long FRSetEyeRect(void*, const FRImg*, const FRRect* face, int32_t code, const __tag_point* centres, FRRect* left,
                  FRRect* right)
{
    if (!centres)
        return FR_ERR_NO_EYES;
    if (!face || !left || !right)
        return FR_ERR_ARG;
    const int32_t w = face->right - face->left, h = face->bottom - face->top;
    const bool turned = code == 2 || code == 3;
    // Half sizes of the eye rectangle as shares of the face: about 1/6 of the width and 1/10 of
    // the height, or 1/10 and 1/8 when the eyes lie above one another.
    const int32_t hx = turned ? (w + 5) / 10 : (w + 3) / 6, hy = turned ? (h + 4) / 8 : (h + 5) / 10;
    FRRect* out[2] = {left, right};
    for (int32_t i = 0; i < 2; ++i) {
        const __tag_point c = centres[i];
        // A centre on the face's edge is still accepted. If the second centre fails, the first
        // rectangle has already been written.
        if (c.x < face->left || c.x > face->right || c.y < face->top || c.y > face->bottom)
            return FR_ERR_EYE_CENTRE;
        FRRect r;
        // The origin is rounded up and the size down to multiples of 4, so the rectangle stays
        // inside the face. With the face from 0 to 300 and a centre at 101, hx is 50, the left
        // edge goes from 51 to 52, and the right edge from 151 to 148. Near the face's edge the
        // size can shrink to nothing, which FREyeShining skips.
        r.left = (std::max(c.x - hx, face->left) + 3) & ~3;
        r.right = r.left + ((std::min(c.x + hx, face->right) - r.left) & ~3);
        r.top = (std::max(c.y - hy, face->top) + 3) & ~3;
        r.bottom = r.top + ((std::min(c.y + hy, face->bottom) - r.top) & ~3);
        *out[i] = r;
    }
    return FR_OK;
}

// Turns the image record itself into a view of the rectangle, so callers pass a copy of the
// record. The pixels stay shared, and the rectangle is not checked against the image.
void FRSetRectOnImg(FRImg* img, const FRRect* r)
{
    if (!img || !r)
        return;
    FRImgOffset(img, r->left, r->top);
    img->width = r->right - r->left;
    img->height = r->bottom - r->top;
}

// Clears a band of 4 cells along those sides that the mask's content comes close to, judged by the
// bounding box of its non-zero cells. In a mask 40 wide, content reaching column 36 clears columns
// 36 to 39, while content starting at column 3 leaves the left side alone.
void FRMaskClearEdgeBand(FRMask* m)
{
    if (!m || !m->data)
        return;
    int32_t l = m->width, t = m->height, r = -1, b = -1;
    for (int32_t y = 0; y < m->height; ++y)
        for (int32_t x = 0; x < m->width; ++x)
            if (*at(m, x, y)) {
                l = std::min(l, x);
                r = std::max(r, x);
                t = std::min(t, y);
                b = std::max(b, y);
            }
    // r is still -1 when no cell was set, and then there is nothing to clear.
    if (r < 0)
        return;
    const int32_t band = 4;
    for (int32_t y = 0; y < m->height; ++y)
        for (int32_t x = 0; x < m->width; ++x) {
            const bool clear = (l <= 2 && x < band) || (r > m->width - 5 && x >= m->width - band) ||
                               (t <= 2 && y < band) || (b > m->height - 5 && y >= m->height - band);
            if (clear)
                *at(m, x, y) = 0;
        }
}

// Breadth-first fill over 4-connected cells of value 255, which become 128. The queue is also a
// result: its first n coordinate pairs list the region, and FRDoubleEyeMaskCore repaints from
// them. It needs room for 2 x queueSize entries, and coordinates must fit 16 bits.
int32_t FRGrowRegionFromSeed(uint8_t* buf, int32_t pitch, int32_t width, int32_t height, __tag_point seed,
                             int16_t* queue, int32_t queueSize, int32_t* count, __tag_point* centroid)
{
    if (count)
        *count = 0;
    if (!buf || !queue || queueSize < 1 || seed.x < 0 || seed.y < 0 || seed.x >= width || seed.y >= height)
        return 0;
    auto px = [&](int32_t x, int32_t y) -> uint8_t& { return buf[static_cast<ptrdiff_t>(y) * pitch + x]; };
    int32_t n = 1;
    queue[0] = static_cast<int16_t>(seed.x);
    queue[1] = static_cast<int16_t>(seed.y);
    // The seed is taken whatever its value, so a valid call returns at least 1. Cells are marked
    // as they enter the queue, which keeps any cell from being queued twice.
    px(seed.x, seed.y) = 128;
    int64_t sx = 0, sy = 0;
    static const int32_t d4[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (int32_t i = 0; i < n; ++i) {
        const int32_t x = queue[2 * i], y = queue[2 * i + 1];
        sx += x;
        sy += y;
        for (const auto& d : d4) {
            const int32_t nx = x + d[0], ny = y + d[1];
            // A full queue ends the growth quietly; cells not taken stay 255.
            if (nx < 0 || ny < 0 || nx >= width || ny >= height || px(nx, ny) != 255 || n >= queueSize)
                continue;
            px(nx, ny) = 128;
            queue[2 * n] = static_cast<int16_t>(nx);
            queue[2 * n + 1] = static_cast<int16_t>(ny);
            ++n;
        }
    }
    if (count)
        *count = n;
    if (centroid)
        *centroid = {static_cast<int32_t>((sx + n / 2) / n), static_cast<int32_t>((sy + n / 2) / n)};
    return n;
}

// Turns the face's skin mask into a soft mask for one eye, in place in M, whose size is the box's
// size in reduced pixels. Of the box just the corner is used, as the offset into F.
long FRDoubleEyeMaskCore(void* mem, const FRImg* reduced, const FRMask* F, const FRRect* box, FRMask* M, int32_t a,
                         int32_t)
{
    if (!reduced || !F || !F->data || !box || !M || !M->data)
        return FR_ERR_ARG;
    const int32_t w = M->width, h = M->height, bx = box->left, by = box->top;
    auto inF = [&](int32_t x, int32_t y) {
        const int32_t fx = bx + x, fy = by + y;
        // Places outside the face mask read as 255, which the next step turns into 0, so they
        // never become eye.
        return fx >= 0 && fy >= 0 && fx < F->width && fy < F->height ? int32_t(*at(F, fx, fy)) : 255;
    };
    // 1. What the skin did not reach.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Enclosed holes are 0 in F and become 255 here. Weakly matched skin stays as a
            // candidate, 100 giving 155, while values above 145 drop to 0.
            const int32_t f = inF(x, y);
            *at(M, x, y) = static_cast<uint8_t>(f <= 145 ? 255 - f : 0);
        }
    FRMaskClearEdgeBand(M);
    // 2.-3. The blue-red ratio against the mask's local mean.
    Buffer integral(mem, uint64_t(w + 1) * (h + 1) * sizeof(int64_t));
    Buffer contrast(mem, uint64_t(w) * h);
    if (!integral.p || !contrast.p)
        return FR_ERR_MEMORY;
    auto* I = integral.as<int64_t>();
    for (int32_t x = 0; x <= w; ++x)
        I[x] = 0;
    for (int32_t y = 0; y < h; ++y) {
        int64_t row = 0;
        I[(y + 1) * (w + 1)] = 0;
        for (int32_t x = 0; x < w; ++x) {
            row += *at(M, x, y);
            I[(y + 1) * (w + 1) + x + 1] = I[y * (w + 1) + x + 1] + row;
        }
    }
    auto* Cn = contrast.as<uint8_t>();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t out = 0;
            // Values of 180 and more come from holes and from the weakest skin matches (75 or less
            // in F); other cells get contrast 0.
            if (*at(M, x, y) >= 180) {
                const int32_t fx = std::min(bx + x, reduced->width - 1), fy = std::min(by + y, reduced->height - 1);
                const uint32_t p = FRImgGetPixel(reduced, std::max(fx, 0), std::max(fy, 0));
                const int32_t Y = (p >> 16) & 0xFF, U = (p >> 8) & 0xFF, V = p & 0xFF;
                // Full-range YUV to blue and red in 15-bit fixed point: 58065 / 32768 is 1.772 and
                // 45941 / 32768 is 1.402. Green is not needed.
                const int32_t B = clampTo(((Y << 15) + 58065 * (U - 128) + 16384) >> 15, 0, 255);
                const int32_t R = clampTo(((Y << 15) + 45941 * (V - 128) + 16384) >> 15, 0, 255);
                // Blue over red in 1/256: 90 against 120 gives 192. Neutral and bluish pixels give
                // 255, reddish ones less. The division is reached only with R above B, so R is not
                // zero.
                const int32_t Q = B < R ? (B * 256) / R : 255;
                // A window of up to 30 cells to each side, cut at the mask's edges; x1 and y1 are
                // exclusive in the sum. The mean stays 0 if the window has no width or height. A
                // ratio of 192 over a mean of 100 leaves 92.
                const int32_t x0 = std::max(x - 30, 0), x1 = std::min(x + 30, w - 1);
                const int32_t y0 = std::max(y - 30, 0), y1 = std::min(y + 30, h - 1);
                int32_t mean = 0;
                if (x1 > x0 && y1 > y0) {
                    const int64_t s = I[y1 * (w + 1) + x1] - I[y1 * (w + 1) + x0] - I[y0 * (w + 1) + x1] + I[y0 * (w + 1) + x0];
                    mean = static_cast<int32_t>(s / (int64_t(x1 - x0) * (y1 - y0)));
                }
                out = static_cast<uint8_t>(clampTo(Q - mean, 0, 255));
            }
            Cn[y * w + x] = out;
        }
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(at(M, 0, y), Cn + y * w, size_t(w));
    // 4.-5. The region around the box's centre.
    Mask G(mem);
    long rc = G.create(w, h);
    if (rc != FR_OK)
        return rc;
    // The fill accepts nothing but 255, so the contrast is made binary first. The dilation by 2
    // lets fragments lying close together join into one region.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *at(&G.m, x, y) = *at(M, x, y) >= 16 ? 255 : 0;
    rc = FRMaskDilate(mem, &G.m, &G.m, 2);
    if (rc != FR_OK)
        return rc;
    Buffer queue(mem, uint64_t(w) * h * 2 * sizeof(int16_t));
    if (!queue.p)
        return FR_ERR_MEMORY;
    auto* q = queue.as<int16_t>();
    const int32_t cx = std::min((w + 1) / 2, w - 1), cy = std::min((h + 1) / 2, h - 1);
    const int64_t wh = int64_t(w) * h;
    const int32_t n = FRGrowRegionFromSeed(G.m.data, G.m.pitch, w, h, {cx, cy}, q, static_cast<int32_t>(wh), nullptr,
                                           nullptr);
    // The region at the centre is trusted if it covers more than 5 per cent of the mask. In a 40 x
    // 30 mask that means more than 60 cells, and above 240 cells (20 per cent) it is also eroded.
    // Everything outside it is dropped.
    if (n > (5 * wh + 50) / 100) {
        FRMaskSet(M, 0);
        for (int32_t i = 0; i < n; ++i)
            *at(M, q[2 * i], q[2 * i + 1]) = 220;
        if (n > (20 * wh + 50) / 100) {
            rc = FRMaskErode(mem, M, M, 2);
            if (rc != FR_OK)
                return rc;
        }
    } else {
        // With too small a centre region, the other regions are weighted by how near their
        // centroid is to the mask's centre. In a 40 x 30 mask T is 13 x 10 = 130; a centroid 5
        // cells away has E = 25 and gets 206. Beyond T the region becomes 0.
        const int64_t T = int64_t((w + 1) / 3) * ((h + 1) / 3);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                if (*at(&G.m, x, y) != 255)
                    continue;
                __tag_point c{};
                // The fill turns the region to 128, so the scan takes each region once, and the
                // centre region, already at 128, is passed over with its contrast values kept.
                const int32_t k = FRGrowRegionFromSeed(G.m.data, G.m.pitch, w, h, {x, y}, q, static_cast<int32_t>(wh),
                                                       nullptr, &c);
                const int64_t E = int64_t(c.x - (w + 1) / 2) * (c.x - (w + 1) / 2) +
                                  int64_t(c.y - (h + 1) / 2) * (c.y - (h + 1) / 2);
                // T is 0 for a mask under 2 cells wide or high; testing it first avoids the
                // division by zero.
                const uint8_t v = E > T || T == 0 ? 0 : static_cast<uint8_t>(255 - (255 * E + T / 2) / T);
                for (int32_t i = 0; i < k; ++i)
                    *at(M, q[2 * i], q[2 * i + 1]) = v;
            }
    }
    // 6. Falloff from the mask's centre of mass.
    double S = 0, X = 0, Yc = 0, V = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const double m = *at(M, x, y);
            S += m;
            X += x * m;
            Yc += y * m;
            V += (double(x) * x + double(y) * y) * m;
        }
    if (S > 0) {
        X /= S;
        Yc /= S;
        // X and Yc must already be divided by S here. V then becomes the weighted mean squared
        // distance from the centre of mass.
        V = V / S - (X * X + Yc * Yc);
        const int32_t ox = static_cast<int32_t>(std::trunc(X + 0.5)), oy = static_cast<int32_t>(std::trunc(Yc + 0.5));
        // A lower limit for the spread, an eighth of the shorter side, so that a very compact mask
        // is not cut down to a few cells.
        const int32_t least = (std::min(w, h) + 4) >> 3;
        const int64_t d = std::max<int64_t>(static_cast<int64_t>(std::trunc(V + 0.5)), int64_t(least) * least);
        if (ox > 0 && oy > 0 && d > 0)
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    uint8_t* p = at(M, x, y);
                    if (!*p)
                        continue;
                    const int64_t r2 = int64_t(x - ox) * (x - ox) + int64_t(y - oy) * (y - oy);
                    // Far cells are set to a fixed value rather than scaled, so a weaker one is
                    // raised to it. With d = 50, squared distances above 100 give 64 and those
                    // from 76 to 100 give 128.
                    if (r2 > 2 * d)
                        *p = 64;
                    else if (r2 > (3 * d + 1) >> 1)
                        *p = 128;
                }
    }
    // 7. Smoothed, edges cleared.
    M->valid = {0, 0, w, h};
    // The smoothing parameter grows with the reduction ratio: 4 below 3, 6 below 8, otherwise 10.
    // The edge band is cleared once more afterwards because smoothing can carry values back
    // towards the border.
    rc = FRSmoothMask(mem, M, M, a < 3 ? 4 : (a < 8 ? 6 : 10));
    M->valid = {0, 0, w, h};
    FRMaskClearEdgeBand(M);
    return rc;
}

// Works on a YUV copy of the face reduced by a. F collects how well each pixel matches skin, its
// enclosed holes are kept as eye candidates, and the core function shapes them per eye. The two
// masks are created here and belong to the caller, who must release them after a failure too.
long FRDoubleEyeMask(void* mem, const FRImg* src, const FRRect* face, int32_t, int32_t a, const FRRect* leftEye,
                     const FRRect* rightEye, FRMask* leftMask, FRMask* rightMask)
{
    if (!src || !face || !leftEye || !rightEye || !leftMask || !rightMask || a < 1)
        return FR_ERR_ARG;
    const int32_t fw = face->right - face->left, fh = face->bottom - face->top;
    const int32_t w = fw / a, h = fh / a;
    if (w < 1 || h < 1)
        return FR_ERR_ARG;
    FRImg view = *src;
    FRSetRectOnImg(&view, face);
    FRImg reduced{};
    long rc = FRImgCreate(mem, &reduced, FR_FMT_YUV, w, h);
    if (rc != FR_OK)
        return rc;
    // Frees the reduced image on each of the many returns that follow.
    struct Release
    {
        void* mem;
        FRImg* img;
        ~Release() { FRImgRelease(mem, img); }
    } releaseReduced{mem, &reduced};
    FRReduceImage(&view, &reduced, a, a);
    Mask F(mem);
    rc = F.create(w, h);
    if (rc != FR_OK)
        return rc;

    // Skin seeds around their median colour.
    constexpr int32_t kSeeds = 17 * 17;
    // Two parallel arrays, with entry i of each describing the same seed, and room for 289 seeds.
    Buffer points(mem, sizeof(FRSeedPoint) * kSeeds), colours(mem, sizeof(uint32_t) * kSeeds);
    if (!points.p || !colours.p)
        return FR_ERR_MEMORY;
    FRSeedSet seeds{points.as<FRSeedPoint>(), colours.as<uint32_t>(), 0};
    const FRRect all{0, 0, w, h};
    rc = FRGenerateSeeds(&reduced, &all, &seeds, 2);
    if (rc != FR_OK)
        return rc;
    if (seeds.count > 0) {
        const uint32_t mid = FRMidColor(mem, seeds.colours, seeds.count);
        // Filtering can lower the count, even to none, which is why it is tested again below.
        rc = FRFilterSeeds(mem, mid, &seeds, 2);
        if (rc != FR_OK)
            return rc;
    }
    if (seeds.count <= 0)
        return FR_ERR_NO_SEED;

    // Skin grown from each seed by colour distance.
    Buffer visited(mem, uint64_t(w) * h), stack(mem, uint64_t(w) * h * 2 * sizeof(int32_t));
    if (!visited.p || !stack.p)
        return FR_ERR_MEMORY;
    auto* vis = visited.as<uint8_t>();
    auto* st = stack.as<int32_t>();
    const int64_t capacity = int64_t(w) * h;
    // Starts above 1 so that the first seed clears the visited marks. After a seed that reached at
    // most one pixel the clearing is skipped to save time, and its few marks stay.
    int64_t lastReached = 2;
    for (int32_t i = 0; i < seeds.count; ++i) {
        const int32_t sx = seeds.points[i].x, sy = seeds.points[i].y;
        if (sx < 0 || sy < 0 || sx >= w || sy >= h)
            continue;
        const int32_t Ys = (seeds.colours[i] >> 16) & 0xFF, Us = (seeds.colours[i] >> 8) & 0xFF, Vs = seeds.colours[i] & 0xFF;
        if (lastReached > 1)
            std::memset(vis, 0, size_t(w) * h);
        int64_t top = 0, reached = 0;
        st[0] = sx;
        st[1] = sy;
        top = 1;
        while (top > 0) {
            --top;
            const int32_t x = st[2 * top], y = st[2 * top + 1];
            uint8_t& seen = vis[y * w + x];
            // Pixels are marked when popped, not when pushed, so one can be on the stack several
            // times; repeats end here.
            if (seen)
                continue;
            uint8_t* f = at(&F.m, x, y);
            // A match of 220 or better is left as it is, and growth does not pass through it for
            // this seed.
            if (*f >= 220) {
                seen = 1;
                continue;
            }
            const uint32_t p = FRImgGetPixel(&reduced, x, y);
            const int32_t Y = (p >> 16) & 0xFF, U = (p >> 8) & 0xFF, V = p & 0xFF;
            if (!(V >= U && Y > 31 && V >= 128 && V < 190 && U >= 75 && U <= 140))
                continue;
            // Weighted squared colour distance to the seed, with V counting double and Y a
            // thirty-second. Differences of 4 in V, 3 in U and 16 in Y give 32 + 9 + 8 = 49,
            // stored as 206. The comparison is with the seed, not the neighbour, so growth cannot
            // drift along a gradient.
            const int32_t D = 2 * (V - Vs) * (V - Vs) + (U - Us) * (U - Us) + (Y - Ys) * (Y - Ys) / 32;
            // A pixel is taken only if this seed matches it better than earlier ones, so F keeps
            // the best match. The lowest value written is 64, which leaves 0 to mean not skin.
            if (D >= 192 || *f >= 255 - D)
                continue;
            *f = static_cast<uint8_t>(255 - D);
            seen = 1;
            ++reached;
            static const int32_t d4[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            for (const auto& d : d4) {
                const int32_t nx = x + d[0], ny = y + d[1];
                // Pushing stops shortly before the stack is full, so up to four neighbours of one
                // pixel always fit.
                if (nx < 0 || ny < 0 || nx >= w || ny >= h || vis[ny * w + nx] || top >= capacity - 4)
                    continue;
                st[2 * top] = nx;
                st[2 * top + 1] = ny;
                ++top;
            }
        }
        lastReached = reached;
    }

    // Holes enclosed by skin on at least three sides stay 0; all else of
    // the non-skin becomes 255.
    Buffer counts(mem, uint64_t(w) * h), got(mem, uint64_t(w) * h);
    if (!counts.p || !got.p)
        return FR_ERR_MEMORY;
    auto* cnt = counts.as<uint8_t>();
    auto* g = got.as<uint8_t>();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            cnt[y * w + x] = *at(&F.m, x, y);
    // Walks all lines in one direction, with g remembering that skin was met earlier on the line.
    // In the row skin, 0, 0 swept to the right, both zeros gain 1, the first from its neighbour
    // and the second through g. The first cell of a line has nothing before it and gains nothing.
    // F must not change until all four sweeps are done.
    auto sweep = [&](int32_t dx, int32_t dy) {
        std::memset(g, 0, size_t(w) * h);
        const int32_t xs = dx > 0 ? 0 : w - 1, ys = dy > 0 ? 0 : h - 1;
        for (int32_t yi = 0; yi < h; ++yi)
            for (int32_t xi = 0; xi < w; ++xi) {
                // Rows run along x for a horizontal sweep, columns along y
                // for a vertical one.
                const int32_t x = dx ? xs + dx * xi : xi, y = dy ? ys + dy * yi : yi;
                const int32_t px = x - dx, py = y - dy;
                if (px < 0 || py < 0 || px >= w || py >= h)
                    continue;
                const bool prevSkin = *at(&F.m, px, py) != 0;
                if (prevSkin || (*at(&F.m, x, y) == 0 && g[py * w + px])) {
                    cnt[y * w + x] = static_cast<uint8_t>(cnt[y * w + x] + 1);
                    g[y * w + x] = 1;
                }
            }
    };
    sweep(1, 0);
    sweep(-1, 0);
    sweep(0, 1);
    sweep(0, -1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (cnt[y * w + x] <= 2)
                *at(&F.m, x, y) = 255;

    const FRRect* eyes[2] = {leftEye, rightEye};
    FRMask* masks[2] = {leftMask, rightMask};
    for (int32_t e = 0; e < 2; ++e) {
        const FRRect& r = *eyes[e];
        // Right and bottom stay 0 because the core takes the size from the mask. The corner is
        // relative to the face and in reduced pixels, matching F.
        const FRRect box{(r.left - face->left) / a, (r.top - face->top) / a, 0, 0};
        const int32_t bw = std::max((r.right - r.left) / a, 1), bh = std::max((r.bottom - r.top) / a, 1);
        rc = FRMaskCreate(mem, masks[e], bw, bh);
        if (rc != FR_OK)
            return rc;
        FRMaskSet(masks[e], 0);
        masks[e]->valid = {0, 0, bw, bh};
        rc = FRDoubleEyeMaskCore(mem, &reduced, &F.m, &box, masks[e], a, e == 0 ? 1 : 0);
        if (rc != FR_OK)
            return rc;
    }
    return FR_OK;
}

namespace {

// One row of a level: the backward and forward range-weighted passes.
template <bool isSigned>
void tuneRow(uint8_t* row, int32_t n, const uint8_t* maskRow, int32_t s, const uint8_t* table, int32_t* back)
{
    auto get = [&](int32_t x) { return isSigned ? int32_t(int8_t(row[x])) : int32_t(row[x]); };
    auto sat = [](int32_t v) { return isSigned ? clampTo(v, -128, 127) : clampTo(v, 0, 255); };
    auto step = [&](int32_t r, int32_t p) {
        // The table gives the weight of the running value according to its difference from the
        // next sample, so the averaging adapts at edges.
        const int32_t t = table[std::min(std::abs(r - p), 255)];
        return sat((t * r + (255 - t) * p + 128) >> 8);
    };
    int32_t r = get(n - 1);
    // This pass has to finish before the forward one starts, since that one overwrites the row in
    // place.
    for (int32_t x = n - 1; x >= 0; --x) {
        r = step(r, get(x));
        back[x] = r;
    }
    int32_t f = get(0);
    for (int32_t x = 0; x < n; ++x) {
        const int32_t p = get(x), m = maskRow[x];
        if (isSigned) {
            f = step(f, p);
            if (m) {
                // Detail is raised, never lowered. With m 220, s 24, p 20 and v 10 the gain is
                // 6600 / 256, and the value becomes 45.
                const int32_t v = (f + back[x]) >> 1;
                if (v < p)
                    row[x] = static_cast<uint8_t>(static_cast<int8_t>(sat((p * 256 + ((m * s * (p - v) + 4) >> 3)) >> 8)));
            }
        } else if (m) {
            // Here the forward average advances under the mask alone; outside it keeps its last
            // value.
            f = step(f, p);
            const int32_t e = p - ((f + back[x]) >> 1);
            // Pixels slightly below the average are still treated, and are lowered a little;
            // darker ones stay. With m 220 and s 16, a pixel of 120 goes to 128 for e = 5 and to
            // 116 for e = -2.
            if (e >= -2)
                row[x] = static_cast<uint8_t>(sat((p * 256 + ((m * s * e + 4) >> 3)) >> 8));
        }
    }
}

struct EyePyramid
{
    void* mem;
    FRImgPyramid p{};
    ~EyePyramid() { FRIPB_Release(mem, &p); }
};

} // namespace

// Tunes one eye rectangle in place: the luma plane is split into a pyramid, its levels are
// sharpened row by row under the mask, and the plane is rebuilt and written back at the end. A
// failure before that leaves the image as it was. One mask cell covers a x a pixels of the view.
long FREyeTuningByMask(void* mem, FRImg* view, int32_t level, const FRMask* M, int32_t a)
{
    if (!view || !M || !M->data)
        return FR_ERR_ARG;
    if (a > 32 || a < 1)
        return FR_OK;   // no strengths are defined for such faces
    const int32_t W = M->width * a, H = M->height * a;
    // An empty mask, or one reaching past the view, is not an error; the eye is simply left alone.
    if (W <= 0 || H <= 0 || W > view->width || H > view->height)
        return FR_OK;
    level = clampTo(level, 0, 100);
    // Strengths by pyramid level, finest first. Level 100 gives 4, 24 and 16 (14 for a = 2); level
    // 50 gives 4, 12 and 8.
    const int32_t strength[3] = {4, (24 * level + 50) / 100, ((a == 2 ? 14 : 16) * level + 50) / 100};
    uint32_t codes[3] = {0, 0, 0};
    // A non-zero code turns on the non-local filter for that level: levels 1 and 2 from a ratio of
    // 4, level 1 for 2, none for 1.
    if (a >= 4)
        codes[1] = codes[2] = 0x13;
    else if (a == 2)
        codes[1] = 0x13;
    const bool anyCode = codes[0] || codes[1] || codes[2];

    FRImg block = *view;
    block.width = W;
    block.height = H;
    EyePyramid pyr{mem};
    const int32_t size[2] = {W, H};
    const FRRect seed = FRSetRectExt(16), least = FRSetRectExt(FR_FLT_MIN_BORDER);
    long rc = FRIPB_Create(mem, &pyr.p, view->format & ~0xF000u, W, H, size, &seed, &least, 3, 0, 1);
    if (rc == FR_OK)
        rc = FRIPB_SetPosEx(&pyr.p, 0, 0, W, H, W, H) < 0 ? FR_ERR_ARG : FR_OK;
    if (rc == FR_OK)
        rc = FRIPB_UpdateBlock(&pyr.p, &block, 1);
    if (rc == FR_OK)
        rc = FRPB_Analysis(mem, &pyr.p.pyramids[0], nullptr);
    if (rc != FR_OK)
        return rc;
    FRPyramid& Y = pyr.p.pyramids[0];

    // The level masks of the filter: M with a mirrored frame of 4, scaled
    // to a quarter of a unit.
    const int32_t mw = M->width + 8, mh = M->height + 8, mp = static_cast<int32_t>(FRJMemLength(uint32_t(mw)));
    Buffer maps(mem, uint64_t(mp) * mh * 3);
    if (!maps.p)
        return FR_ERR_MEMORY;
    std::memset(maps.p, 0, size_t(mp) * mh * 3);
    FRWeightMap levelMap[3];
    // Fills the k-th third of maps and points levelMap[k] at it, so maps must outlive the rebuild.
    // The cell size is given in pixels of that level: a = 8 at level 2 gives 2.
    auto prepare = [&](int32_t k) {
        uint8_t* d = maps.as<uint8_t>() + size_t(mp) * mh * k;
        for (int32_t y = 0; y < M->height; ++y)
            std::memcpy(d + (y + 4) * mp + 4, at(M, 0, y), size_t(M->width));
        const FRRect valid{4, 4, 4 + M->width, 4 + M->height};
        FRMirrorFill(d, mw, mh, mp, FR_SAMPLE_U8, &valid);
        FRImgTune(d, mp, FR_SAMPLE_U8, d, mp, FR_SAMPLE_U8, uint32_t(mw), uint32_t(mh), 0, Y.levels < 2 ? 2 : 4);
        const int32_t cell = std::max(a >> k, 1);
        levelMap[k] = FRWeightMap{d, mw, mh, mp, FRSetRectExt(4), cell, cell};
    };

    Buffer back(mem, sizeof(int32_t) * uint64_t(W + 32));
    Buffer maskRow(mem, uint64_t(W + 32));
    if (!back.p || !maskRow.p)
        return FR_ERR_MEMORY;
    // Visits level 0 only for an unreduced face. The coarsest level is tuned on its pixels, finer
    // ones on their detail, and those just when some level is also filtered.
    for (int32_t k = a == 1 ? 0 : 1; k <= 2; ++k) {
        const bool coarsest = k == Y.levels - 1;
        FRBlock b{};
        FRBE_ValidBlock(&b, coarsest ? &Y.low[k] : &Y.detail[k]);
        if (b.width <= 0 || b.height <= 0)
            continue;
        if (coarsest || anyCode) {
            // Steps from level pixels to mask cells in 16.16 fixed point. With 40 cells over 80
            // pixels the step is 32,768, so pixel 5 reads cell 2. The minimum guards the last
            // cell.
            const int64_t sx = (int64_t(M->width) << 16) / b.width, sy = (int64_t(M->height) << 16) / b.height;
            const uint8_t* table = !coarsest && b.width / M->width > 1 ? g_pEyeRangeFar : g_pEyeRangeNear;
            for (int32_t y = 0; y < b.height; ++y) {
                const int32_t my = std::min(static_cast<int32_t>((y * sy) >> 16), M->height - 1);
                for (int32_t x = 0; x < b.width; ++x)
                    maskRow.as<uint8_t>()[x] = *at(M, std::min(static_cast<int32_t>((x * sx) >> 16), M->width - 1), my);
                uint8_t* row = b.data + static_cast<ptrdiff_t>(y) * b.pitch;
                if (coarsest)
                    tuneRow<false>(row, b.width, maskRow.as<uint8_t>(), strength[k], table, back.as<int32_t>());
                else
                    tuneRow<true>(row, b.width, maskRow.as<uint8_t>(), strength[k], table, back.as<int32_t>());
            }
        }
        if (codes[k])
            prepare(k);
    }

    // Rebuild, each level finished by the non-local filter.
    for (int32_t k = Y.levels - 1; k >= 0; --k) {
        if (k < Y.levels - 1) {
            rc = FRCB_Synthesis(mem, &Y.low[k], &Y.detail[k], &Y.low[k + 1]);
            if (rc != FR_OK)
                return rc;
        }
        if (codes[k]) {
            const FRFltLevelParam lp{0, 0, k, codes[k], k < Y.levels - 1 ? &Y.low[k + 1] : nullptr};
            rc = FRFlt_Block(mem, &Y.low[k], &levelMap[k], &lp, &Y.low[k]);
            if (rc != FR_OK)
                return rc;
        }
    }
    return FRIPB_UpdateBlock(&pyr.p, &block, 0);
}

long FREyeShining(void* mem, const FRImg* src, const FRRect* faceRect, int32_t code, const __tag_point* centres,
                  int32_t level, FRImg* dst)
{
    if (!src || !faceRect || !dst)
        return FR_ERR_ARG;
    // The ratio is taken from the rectangle as given, before it is aligned. Faces that would need
    // more than 32 are left unchanged without an error.
    const int32_t a = FR_GetReduceRatio(faceRect, 65536);
    if (a > 32 || level <= 0)
        return FR_OK;
    // Left and top are rounded up, right and bottom down, so the aligned face lies inside the
    // given one: 5 to 103 becomes 8 to 100.
    const FRRect face{(faceRect->left + 3) & ~3, (faceRect->top + 3) & ~3, faceRect->right & ~3,
                      faceRect->bottom & ~3};
    // The side test is needed beside the area: two negative sides would multiply to a positive
    // area.
    if (int64_t(face.right - face.left) * (face.bottom - face.top) < 10000 || face.right <= face.left)
        return FR_OK;
    if (face.left < 0 || face.top < 0 || face.right > src->width || face.bottom > src->height ||
        dst->width != src->width || dst->height != src->height)
        return FR_ERR_ARG;
    FRRect eyes[2];
    long rc = FRSetEyeRect(mem, src, &face, code, centres, &eyes[0], &eyes[1]);
    if (rc != FR_OK)
        return rc;
    Mask masks[2] = {Mask(mem), Mask(mem)};
    rc = FRDoubleEyeMask(mem, src, &face, code, a, &eyes[0], &eyes[1], &masks[0].m, &masks[1].m);
    if (rc != FR_OK)
        return rc;
    for (int32_t e = 0; e < 2; ++e) {
        if (eyes[e].right <= eyes[e].left || eyes[e].bottom <= eyes[e].top)
            continue;
        // A fresh copy per eye, since placing the rectangle shifts the view from where it stands.
        // If the second eye fails, the first is already written.
        FRImg view = *dst;
        FRSetRectOnImg(&view, &eyes[e]);
        rc = FREyeTuningByMask(mem, &view, level, &masks[e].m, a);
        if (rc != FR_OK)
            return rc;
    }
    return FR_OK;
}

// Boxes four outline points per eye, entries 0 to 3 and 4 to 7, with a margin u. For a 400 x 500
// face u is 12, so points from x 101 to 130 give 88 to 144. Clipping to the face comes last and
// can undo the alignment to 4. Returns the second box's bottom, or 0 for a null argument.
int32_t FRSetRtEyeByOutline(const FRRect* face, const __tag_point* o, FRRect* left, FRRect* right)
{
    if (!face || !o || !left || !right)
        return 0;
    const int32_t u = std::min(((std::min(face->right - face->left, face->bottom - face->top)) / 32 + 3) & ~3, 32);
    FRRect* out[2] = {left, right};
    for (int32_t e = 0; e < 2; ++e) {
        int32_t x0 = o[4 * e].x, x1 = x0, y0 = o[4 * e].y, y1 = y0;
        for (int32_t i = 1; i < 4; ++i) {
            x0 = std::min(x0, o[4 * e + i].x);
            x1 = std::max(x1, o[4 * e + i].x);
            y0 = std::min(y0, o[4 * e + i].y);
            y1 = std::max(y1, o[4 * e + i].y);
        }
        out[e]->left = std::max((x0 & ~3) - u, face->left);
        out[e]->top = std::max((y0 & ~3) - u, face->top);
        out[e]->right = std::min(((x1 + 3) & ~3) + u, face->right);
        out[e]->bottom = std::min(((y1 + 3) & ~3) + u, face->bottom);
    }
    return right->bottom;
}

/*
 * Evens out and brightens the skin below each eye of an image, working in place. Two points per
 * eye are turned into a quad and an aligned pixel box; a template mask is warped onto the quad,
 * and an image pyramid is built over the box. The coarsest level of each colour plane is pulled
 * toward a smoothed copy of itself, selected luma detail bands are damped, and the levels are then
 * put together again and written back. The warped mask steers both steps as a per-pixel weight,
 * and level (0 to 100) scales them. The key points have to be picked from the landmark set first,
 * because their order decides which side of the eye line is treated.
 */
#include "face/skin/FRPouch.h"

#include "face/image/FRFaceMask.h"
#include "face/image/FRImgArith.h"
#include "face/image/FRMath.h"
#include "face/image/FRPyramid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

inline int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Owned masks released on every path.
struct OwnedMask
{
    void* mem;
    FRMask m{};
    explicit OwnedMask(void* memContext) : mem(memContext) {}
    ~OwnedMask() { FRMaskRelease(mem, &m); }
    // Cleared and valid over its whole area on success. The mask must be empty when this is
    // called: a reused one is released first, as FRPouchWipeOneEye does for each band.
    long create(int32_t w, int32_t h)
    {
        const long rc = FRMaskCreate(mem, &m, w, h);
        if (rc == FR_OK) {
            FRMaskSet(&m, 0);
            m.valid = {0, 0, w, h};
        }
        return rc;
    }
};

inline uint8_t* at(const FRMask& m, int32_t x, int32_t y) { return m.data + static_cast<ptrdiff_t>(y) * m.pitch + x; }

// Nearest-neighbour Q16 sampling of a mask at another size.
inline uint8_t sampled(const FRMask& m, int32_t x, int32_t y, int64_t stepX, int64_t stepY)
{
    // Example: a mask 10 wide read for a band 20 wide has a step of 32768, so x = 7 reads column
    // 229376 >> 16 = 3. The minimum keeps the index inside the mask.
    const int32_t sx = std::min(static_cast<int32_t>((x * stepX) >> 16), m.width - 1);
    const int32_t sy = std::min(static_cast<int32_t>((y * stepY) >> 16), m.height - 1);
    return *at(m, sx, sy);
}

inline float distance(const __tag_point& a, const __tag_point& b)
{
    const float dx = static_cast<float>(a.x - b.x), dy = static_cast<float>(a.y - b.y);
    return FRFSQRT(dx * dx + dy * dy);
}

// The result is a view without the border: what is written through it lands in the pyramid's own
// level, which the later synthesis reads.
FRBlock innerOf(const FRBorderBlock& b)
{
    FRBlock v{};
    FRBE_ValidBlock(&v, &b);
    return v;
}

// Attenuates the dark (sign -1: coefficients <= -2) or bright (+1: >= 3)
// structures of a luma detail band that the weight mask g covers.
long attenuate(void* mem, FRBlock* band, const FRMask& g, const FRRect& box, OwnedMask* e, int32_t S, int32_t sign)
{
    // Both passes of a band share e, so marks left by the dark pass must not reach the bright one.
    // Marking one sign at a time also keeps touching dark and bright structures from merging into
    // one region.
    FRMaskSet(&e->m, 0);
    for (int32_t y = box.top; y < box.bottom; ++y) {
        const auto* c = reinterpret_cast<const int8_t*>(band->data + static_cast<ptrdiff_t>(y) * band->pitch);
        for (int32_t x = box.left; x < box.right; ++x)
            if (*at(g, x, y) && (sign < 0 ? c[x] <= -2 : c[x] >= 3))
                *at(e->m, x, y) = 255;
    }
    e->m.valid = box;
    // Turns marks in groups of 4 or fewer into 0, which leaves isolated noise alone, and the rest
    // into 128; below only zero or non-zero matters.
    const long rc = FRMaskFloodRegions(mem, &e->m);
    if (rc != FR_OK)
        return rc;
    for (int32_t y = box.top; y < box.bottom; ++y) {
        auto* c = reinterpret_cast<int8_t*>(band->data + static_cast<ptrdiff_t>(y) * band->pitch);
        for (int32_t x = box.left; x < box.right; ++x) {
            if (!*at(e->m, x, y))
                continue;
            // Example: v = -20, G = 128, S = 128. Damping gives (128 * -20 + 128) >> 8 = -10, and
            // mixing by strength (-10 * 128 - 20 * 128 + 128) >> 8 = -15. A negative coefficient
            // never turns positive here, so the bright pass cannot damp it a second time.
            const int32_t v = c[x], G = *at(g, x, y);
            const int32_t damped = ((256 - G) * v + 128) >> 8;
            const int32_t out = (damped * S + v * (256 - S) + 128) >> 8;
            c[x] = static_cast<int8_t>(clampTo(out, -128, 127));
        }
    }
    return FR_OK;
}

} // namespace

// Output is in the order FRPouchWiper expects: entries 0 and 1 belong to the first eye, 2 and 3 to
// the second. The landmark count alone selects the index table; with another count out stays
// unwritten.
long FRPouchKeyPoints(const FRPointSet* set, __tag_point out[4])
{
    if (!set || !set->points || !out)
        return FR_ERR_ARG;
    static const int32_t of95[4] = {39, 45, 51, 57}, of24[4] = {0, 6, 12, 18}, of16[4] = {0, 3, 4, 7};
    const int32_t* idx = set->count == 95 ? of95 : set->count == 24 ? of24 : set->count == 16 ? of16 : nullptr;
    if (!idx)
        return FR_ERR_POUCH_POINTS;
    for (int32_t i = 0; i < 4; ++i)
        out[i] = set->points[idx[i]];
    return FR_OK;
}

// Builds the quad from the two points of one eye: q[0] lies a quarter of their distance beyond a,
// q[2] 26/74 of it beyond b, and q[1] and q[3] on the perpendicular through the middle. Example: a
// = (100, 100), b = (180, 100) give (80, 100), (140, 124), (208, 100), (140, 172) and width 80.
void FRPouchQuad(__tag_point a, __tag_point b, __tag_point q[4], float* eyeWidth)
{
    const int64_t x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
    q[0] = {static_cast<int32_t>((100 * x0 - 20 * x1) / 80), static_cast<int32_t>((100 * y0 - 20 * y1) / 80)};
    q[2] = {static_cast<int32_t>((100 * x1 - 26 * x0) / 74), static_cast<int32_t>((100 * y1 - 26 * y0) / 74)};
    const int32_t mx = static_cast<int32_t>((x0 + x1 + 1) / 2), my = static_cast<int32_t>((y0 + y1 + 1) / 2);
    const float d = std::sqrt(static_cast<float>((x0 - x1) * (x0 - x1) + (y0 - y1) * (y0 - y1)));
    if (eyeWidth)
        *eyeWidth = d;
    const double dx = static_cast<double>(x1 - x0), dy = static_cast<double>(y1 - y0);
    const double L = std::sqrt(dx * dx + dy * dy);
    // Without a direction there is no perpendicular, and dividing by L would fail. The quad
    // collapses and FRQuadMapping then finds triangles without area.
    if (L == 0) {
        q[1] = q[3] = {mx, my};
        return;
    }
    // The offset is (-dy, dx) scaled by f, which points down the image when a is left of b.
    // Swapping the two points would put the quad above the eye.
    auto along = [&](double f) {
        return __tag_point{static_cast<int32_t>(std::trunc(mx - f * d * dy / L + 0.5)),
                           static_cast<int32_t>(std::trunc(my + f * d * dx / L + 0.5))};
    };
    q[1] = along(0.3);
    q[3] = along(0.9);
}

// The box covers the quad and a square of half-width r around q[1], r being the mean distance from
// q[1] to the other corners. It grows by margin, then outward to multiples of 16. Example: the
// quad from the 80-wide eye with margin 5 has r = (64 + 72 + 48) / 3 = 61 and gives 64 to 224
// across and 48 to 192 down.
FRRect FRPouchRect(const __tag_point q[4], int32_t W, int32_t H, int32_t margin)
{
    const int32_t r = (static_cast<int32_t>(distance(q[1], q[0])) + static_cast<int32_t>(distance(q[1], q[2])) +
                       static_cast<int32_t>(distance(q[1], q[3]))) / 3;
    int32_t minX = q[0].x, maxX = q[0].x, minY = q[0].y, maxY = q[0].y;
    for (int32_t i = 1; i < 4; ++i) {
        minX = std::min(minX, q[i].x);
        maxX = std::max(maxX, q[i].x);
        minY = std::min(minY, q[i].y);
        maxY = std::max(maxY, q[i].y);
    }
    FRRect box;
    box.left = std::max((std::min(std::max(q[1].x - r, 0), minX) - margin) & ~15, 0);
    box.top = std::max((std::min(std::max(q[1].y - r, 0), minY) - margin) & ~15, 0);
    // Clipping to the image comes last, so right and bottom need not be multiples of 16. A quad
    // beyond the image can leave an empty box, which FRPouchWipeOneEye rejects.
    box.right = std::min((std::max(maxX, std::min(q[1].x + r, W)) + margin + 15) & ~15, W);
    box.bottom = std::min((std::max(maxY, std::min(q[1].y + r, H)) + margin + 15) & ~15, H);
    return box;
}

// Works backward from each target pixel: its barycentric weights in triangle t, applied to the
// corners s, give the template position to sample. Corner i of t must therefore match corner i of
// s. No test keeps pixels inside t; the cleared side of the template stops one half from spilling
// across the shared edge.
void FRQuadMapping(const FRMask* templ, const float s[3][2], const __tag_point t[3], FRMask* target)
{
    if (!templ || !templ->data || !s || !t || !target || !target->data)
        return;
    const int64_t den = int64_t(t[1].y - t[2].y) * (t[0].x - t[2].x) + int64_t(t[2].x - t[1].x) * (t[0].y - t[2].y);
    if (den == 0)
        return;   // a triangle without area maps nothing
    const float inv = 1.0f / static_cast<float>(den);
    const FRRect& tv = templ->valid;
    const FRRect& v = target->valid;
    for (int32_t y = std::max(v.top, 0); y < std::min(v.bottom, target->height); ++y)
        for (int32_t x = std::max(v.left, 0); x < std::min(v.right, target->width); ++x) {
            const float l0 = (static_cast<float>(t[1].y - t[2].y) * static_cast<float>(x - t[2].x) +
                              static_cast<float>(t[2].x - t[1].x) * static_cast<float>(y - t[2].y)) * inv;
            const float l1 = (static_cast<float>(t[2].y - t[0].y) * static_cast<float>(x - t[2].x) +
                              static_cast<float>(t[0].x - t[2].x) * static_cast<float>(y - t[2].y)) * inv;
            const float l2 = 1.0f - l0 - l1;
            const float u = l0 * s[0][0] + l1 * s[1][0] + l2 * s[2][0];
            const float w = l0 * s[0][1] + l1 * s[1][1] + l2 * s[2][1];
            // Written as a negated test so that NaN is rejected too. Requiring u and w to be
            // non-negative also makes the truncation below a floor.
            if (!(u >= 0 && w >= 0 && u >= static_cast<float>(tv.left) && w >= static_cast<float>(tv.top)))
                continue;
            // Bounds the values before the conversion, which is undefined for floats outside the
            // int32_t range.
            if (!(u < 2147483000.0f && w < 2147483000.0f))
                continue;
            const int32_t iu = static_cast<int32_t>(u), iw = static_cast<int32_t>(w);
            if (iu + 1 >= tv.right || iw + 1 >= tv.bottom)
                continue;
            const float fu = u - static_cast<float>(iu), fw = w - static_cast<float>(iw);
            const float p00 = *at(*templ, iu, iw), p01 = *at(*templ, iu + 1, iw);
            const float p10 = *at(*templ, iu, iw + 1), p11 = *at(*templ, iu + 1, iw + 1);
            // Example: fu = 0.25, fw = 0.5 and samples 100, 200, 0, 40 give 37.5 + 25 + 0 + 5 =
            // 67.5, stored as 68.
            const float value = (1 - fu) * (1 - fw) * p00 + fu * (1 - fw) * p01 + (1 - fu) * fw * p10 + fu * fw * p11;
            const int32_t q = static_cast<int32_t>(value + 0.5f);
            uint8_t* o = at(*target, x, y);
            // Keeps the larger value, so the two triangles can be drawn into one target in either
            // order and their overlap along the shared edge is not added up.
            if (*o != 255 && q > *o)
                *o = static_cast<uint8_t>(std::min(q, 255));
        }
}

// Labels 8-connected regions of 255 inside the valid box and rewrites each in place: 0 for up to 4
// pixels, 128 for larger ones. Neither result equals 255, so the scan does not take up a finished
// region again. If the queue cannot be allocated the mask is unchanged.
long FRMaskFloodRegions(void* mem, FRMask* mask)
{
    if (!mask || !mask->data)
        return FR_ERR_ARG;
    const FRRect v{std::max(mask->valid.left, 0), std::max(mask->valid.top, 0), std::min(mask->valid.right, mask->width),
                   std::min(mask->valid.bottom, mask->height)};
    if (v.right <= v.left || v.bottom <= v.top)
        return FR_OK;
    // The queue holds half the box's pixels, as x, y pairs. A region that fills it stops growing;
    // its remaining pixels are still 255 and lie later in the scan, which takes them up as new
    // regions.
    const int64_t capacity = std::max<int64_t>(int64_t(v.right - v.left) * (v.bottom - v.top) / 2, 1);
    auto* queue = static_cast<int32_t*>(FRJMemAlloc(mem, static_cast<uint64_t>(capacity) * 2 * sizeof(int32_t)));
    if (!queue)
        return FR_ERR_MEMORY;
    constexpr uint8_t kQueued = 1;   // never a value of the input, which is 0 or 255
    for (int32_t y = v.top; y < v.bottom; ++y)
        for (int32_t x = v.left; x < v.right; ++x) {
            if (*at(*mask, x, y) != 255)
                continue;
            int64_t n = 0;
            queue[0] = x;
            queue[1] = y;
            *at(*mask, x, y) = kQueued;
            n = 1;
            // n grows while the loop runs, so the queue serves as a breadth-first frontier and
            // afterwards as the list of pixels to rewrite. Marking a pixel when it is queued, not
            // when it is visited, keeps it from entering twice.
            for (int64_t i = 0; i < n; ++i) {
                const int32_t px = queue[2 * i], py = queue[2 * i + 1];
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        const int32_t nx = px + dx, ny = py + dy;
                        if ((!dx && !dy) || nx < v.left || nx >= v.right || ny < v.top || ny >= v.bottom)
                            continue;
                        if (*at(*mask, nx, ny) != 255 || n >= capacity)
                            continue;
                        *at(*mask, nx, ny) = kQueued;
                        queue[2 * n] = nx;
                        queue[2 * n + 1] = ny;
                        ++n;
                    }
            }
            const uint8_t value = n <= 4 ? 0 : 128;
            for (int64_t i = 0; i < n; ++i)
                *at(*mask, queue[2 * i], queue[2 * i + 1]) = value;
        }
    FRJMemFree(mem, queue);
    return FR_OK;
}

// Pulls the weighted part of block toward its smoothed copy, in place. Luma goes through a tone
// curve first and may only rise; other planes move either way. Weights that are all zero leave the
// block unchanged and still return FR_OK.
long _RegionFill_U8(void* mem, FRBlock* block, int32_t level, const FRMask* weights, int32_t isLuma)
{
    if (!block || !block->data || !weights || !weights->data || weights->width < 1 || weights->height < 1)
        return FR_ERR_ARG;
    const int32_t bw = block->width, bh = block->height;
    if (bw <= 0 || bh <= 0)
        return FR_OK;
    const int32_t pitch = static_cast<int32_t>(FRJMemLength(static_cast<uint32_t>(bw)));
    auto* smooth = static_cast<uint8_t*>(FRJMemAlloc(mem, static_cast<uint64_t>(pitch) * static_cast<uint64_t>(bh)));
    if (!smooth)
        return FR_ERR_MEMORY;
    FRJImgMemCpy(smooth, pitch, block->data, block->pitch, bw, static_cast<uint32_t>(bh));
    // Smooths the copy, so the mean and the blend below still read the original samples from
    // block.
    long rc = FRSmoothBlock(mem, smooth, pitch, FR_SAMPLE_U8, smooth, pitch, FR_SAMPLE_U8, static_cast<uint32_t>(bw),
                            static_cast<uint32_t>(bh), 12);
    if (rc != FR_OK) {
        FRJMemFree(mem, smooth);
        return rc;
    }
    const int64_t stepX = (int64_t(weights->width) << 16) / bw, stepY = (int64_t(weights->height) << 16) / bh;
    int64_t sum = 0, count = 0;
    for (int32_t y = 0; y < bh; ++y)
        for (int32_t x = 0; x < bw; ++x)
            if (sampled(*weights, x, y, stepX, stepY)) {
                // Each pixel with a non-zero weight counts once; the size of the weight has no
                // influence on the mean.
                sum += block->data[static_cast<ptrdiff_t>(y) * block->pitch + x];
                ++count;
            }
    if (count > 0) {
        // Example: sum 1000 over 9 pixels gives (1000 + 4) / 9 = 111, which selects curve 1. The
        // ranges are below 106, 106 to 160 and above 160.
        const int32_t m = static_cast<int32_t>((sum + count / 2) / count);
        const uint8_t* curve = g_pPouchCurve[m < 106 ? 0 : (m <= 160 ? 1 : 2)];
        const int32_t S = clampTo(level, 0, 100) * 256 / 100;
        for (int32_t y = 0; y < bh; ++y) {
            uint8_t* row = block->data + static_cast<ptrdiff_t>(y) * block->pitch;
            const uint8_t* srow = smooth + static_cast<ptrdiff_t>(y) * pitch;
            for (int32_t x = 0; x < bw; ++x) {
                const int32_t u = sampled(*weights, x, y, stepX, stepY);
                if (u == 0)
                    continue;
                const int32_t v = row[x], s = srow[x];
                const int32_t t = isLuma ? curve[s] : s;
                if (isLuma && t < v)
                    continue;   // the pouch is only brightened
                // Example: v = 100, t = 140, u = 128 gives pulled = (25600 + 5120 + 128) >> 8 =
                // 120; with level 50, S = 128 and the result is (15360 + 12800 + 128) >> 8 = 110.
                // Level 0 returns v exactly.
                const int32_t pulled = (v * 256 + (t - v) * u + 128) >> 8;
                row[x] = static_cast<uint8_t>(clampTo((S * pulled + v * (256 - S) + 128) >> 8, 0, 255));
            }
        }
    }
    FRJMemFree(mem, smooth);
    return FR_OK;
}

namespace {

struct PouchPyramid
{
    // Stays the first member, because the struct is initialised as an aggregate from the memory
    // context alone. The destructor then covers the early returns after a failed pyramid step.
    void* mem;
    FRImgPyramid p{};
    ~PouchPyramid() { FRIPB_Release(mem, &p); }
};

// The template copy with one side of the line 51 x +- y = c cleared
// (mirrored: x read as 119 - x).
void halfTemplate(uint8_t* out, bool mirrored, int32_t ySign, int32_t c, bool keepBelow)
{
    for (int32_t y = 0; y < FR_POUCH_TEMPLATE_H; ++y)
        for (int32_t x = 0; x < FR_POUCH_TEMPLATE_W; ++x) {
            const int32_t sx = mirrored ? FR_POUCH_TEMPLATE_W - 1 - x : x;
            // Measured on the output x even when the source is mirrored, so c has to fit the
            // mirrored picture. Pixels exactly on the line survive in both halves, which leaves no
            // gap along the seam.
            const int32_t side = 51 * x + ySign * y;
            const bool clear = keepBelow ? side > c : side < c;
            out[y * FR_POUCH_TEMPLATE_W + x] = clear ? 0 : g_pPouchTemplate[y * FR_POUCH_TEMPLATE_W + sx];
        }
}

} // namespace

// Treats one eye inside box. The work is done on pyramid levels and the image is written by the
// last call, so box and quad must both be in image coordinates and box must lie inside the image.
long FRPouchWipeOneEye(void* mem, FRImg* img, int32_t level, const FRRect* box, const __tag_point quad[4],
                       int32_t firstEye)
{
    if (!img || !box || !quad)
        return FR_ERR_ARG;
    const int32_t w = box->right - box->left, h = box->bottom - box->top;
    if (w <= 0 || h <= 0 || box->left < 0 || box->top < 0 || box->right > img->width || box->bottom > img->height)
        return FR_ERR_ARG;
    if (FRFmtCount(img->format) < 3)
        return FR_ERR_FORMAT;
    // Pyramid depth follows the box area in 8 x 8 cells: a 160 x 144 box has 20 * 18 = 360 cells
    // and gets 3 levels, 192 x 192 has 576 and gets 4, 384 x 384 has 2304 and gets 5. With 3
    // levels shift is 2 and the mask is 40 x 36.
    const int64_t O = int64_t((w + 4) >> 3) * ((h + 4) >> 3);
    const int32_t P = O < 576 ? 3 : (O < 2304 ? 4 : 5);
    const int32_t shift = P - 1, half = (1 << shift) / 2;

    // The weight mask at the coarsest scale: the template's two halves
    // warped onto the quad's two triangles.
    OwnedMask m1(mem), m2(mem), g(mem), e(mem);
    long rc = m1.create(std::max((w + half) >> shift, 1), std::max((h + half) >> shift, 1));
    if (rc != FR_OK)
        return rc;
    __tag_point q[4];
    for (int32_t i = 0; i < 4; ++i)
        q[i] = {(quad[i].x - box->left + half) >> shift, (quad[i].y - box->top + half) >> shift};
    auto* work = static_cast<uint8_t*>(FRJMemAlloc(mem, FR_POUCH_TEMPLATE_W * FR_POUCH_TEMPLATE_H));
    if (!work)
        return FR_ERR_MEMORY;
    // Only wraps work without owning it, so it is of no use after work is freed. The buffer is
    // refilled for the second half, hence each mapping has to follow its own halfTemplate call.
    FRMask templ{work, FR_POUCH_TEMPLATE_W, FR_POUCH_TEMPLATE_W, FR_POUCH_TEMPLATE_H,
                 {0, 0, FR_POUCH_TEMPLATE_W, FR_POUCH_TEMPLATE_H}};
    const __tag_point outer[3] = {q[0], q[1], q[3]}, inner[3] = {q[1], q[2], q[3]};
    // The constants belong together: c is the line through the two template corners shared by a
    // and b. Here 51 * 60 + 29 = 51 * 59 + 80 = 3089; for the other eye, with x mirrored, 51 * 59
    // - 29 = 51 * 60 - 80 = 2980. Moving a corner means recomputing c.
    if (firstEye) {
        const float a[3][2] = {{0, 5}, {60, 29}, {59, 80}}, b[3][2] = {{60, 29}, {119, 11}, {59, 80}};
        halfTemplate(work, false, 1, 3089, true);
        FRQuadMapping(&templ, a, outer, &m1.m);
        halfTemplate(work, false, 1, 3089, false);
        FRQuadMapping(&templ, b, inner, &m1.m);
    } else {
        const float a[3][2] = {{0, 11}, {59, 29}, {60, 80}}, b[3][2] = {{59, 29}, {119, 5}, {60, 80}};
        halfTemplate(work, true, -1, 2980, true);
        FRQuadMapping(&templ, a, outer, &m1.m);
        halfTemplate(work, true, -1, 2980, false);
        FRQuadMapping(&templ, b, inner, &m1.m);
    }
    FRJMemFree(mem, work);

    // The box's pyramid: P luma levels, at least 3 chroma levels.
    FRImg view = *img;
    FRImgOffset(&view, box->left, box->top);
    view.width = w;
    view.height = h;
    PouchPyramid pyr{mem};
    const int32_t size[2] = {w, h};
    const FRRect seed = FRSetRectExt(P == 5 ? 16 : 8), none = FRSetRectExt(0);
    rc = FRIPB_Create(mem, &pyr.p, img->format & ~0xF000u, w, h, size, &seed, &none, P, std::max(P - 1, 3), 1);
    if (rc == FR_OK)
        rc = FRIPB_UpdateBlock(&pyr.p, &view, 1);
    if (rc == FR_OK)
        rc = FRIPB_Analysis(mem, &pyr.p);
    if (rc != FR_OK)
        return rc;
    rc = m2.create(m1.m.width, m1.m.height);
    if (rc != FR_OK)
        return rc;

    const int32_t S = clampTo(level, 0, 100) * 256 / 100;
    for (int32_t c = 0; c < pyr.p.channelCount && c < 3; ++c) {
        FRPyramid& p = pyr.p.pyramids[c];
        for (int32_t k = p.levels - 1; k >= 0; --k) {
            // Starts again from the unsmoothed mask; smoothing m2 in place on each level would
            // otherwise add up.
            FRMaskCpy(&m1.m, &m2.m);
            if (k == p.levels - 1) {
                FRSmoothMask(mem, &m2.m, &m2.m, clampTo((m2.m.width + m2.m.height) / 12, 2, 10));
                FRBlock low = innerOf(p.low[k]);
                rc = _RegionFill_U8(mem, &low, level, &m2.m, c == 0);
                if (rc != FR_OK)
                    return rc;
                continue;
            }
            // Picks luma band 1 for 3 levels, 1 and 2 for 4 levels, 2 and 3 for 5 levels. The
            // finest band is left alone, so fine skin texture stays, and other planes change only
            // at their coarsest level.
            const bool attenuated = c == 0 && k >= 1 && (P <= 4 || k == 2 || k == 3);
            if (!attenuated)
                continue;
            if (p.levels >= 4)
                FRSmoothMask(mem, &m2.m, &m2.m, 4);
            FRBlock band = innerOf(p.detail[k]);
            if (band.width <= 0 || band.height <= 0)
                continue;
            FRMaskRelease(mem, &g.m);
            FRMaskRelease(mem, &e.m);
            rc = g.create(band.width, band.height);
            if (rc == FR_OK)
                rc = e.create(band.width, band.height);
            if (rc != FR_OK)
                return rc;
            const int64_t stepX = (int64_t(m2.m.width) << 16) / band.width;
            const int64_t stepY = (int64_t(m2.m.height) << 16) / band.height;
            for (int32_t y = 0; y < band.height; ++y)
                for (int32_t x = 0; x < band.width; ++x)
                    *at(g.m, x, y) = sampled(m2.m, x, y, stepX, stepY);
            FRMaskRange(&g.m);
            FRRect r = g.m.valid;
            if (r.right <= r.left || r.bottom <= r.top)
                continue;
            // Grows the box outward to multiples of 4 and clips it to the band: columns 5 to 22
            // become 4 to 24.
            r.left &= ~3;
            r.top &= ~3;
            r.right = std::min((r.right + 3) & ~3, band.width);
            r.bottom = std::min((r.bottom + 3) & ~3, band.height);
            rc = attenuate(mem, &band, g.m, r, &e, S, -1);
            if (rc == FR_OK)
                rc = attenuate(mem, &band, g.m, r, &e, S, 1);
            if (rc != FR_OK)
                return rc;
        }
    }
    for (int32_t c = 0; c < pyr.p.channelCount; ++c) {
        FRPyramid& p = pyr.p.pyramids[c];
        // Runs from coarse to fine because each step needs low[k + 1] already rebuilt; that is how
        // the filled coarsest level reaches full resolution.
        for (int32_t k = p.levels - 2; k >= 0; --k) {
            rc = FRCB_Synthesis(mem, &p.low[k], &p.detail[k], &p.low[k + 1]);
            if (rc != FR_OK)
                return rc;
        }
    }
    return FRIPB_UpdateBlock(&pyr.p, &view, 0);
}

// Expects four points, two per eye, with the first eye's pair first. Without points there is
// nothing to do and the call succeeds. The second eye works on the image as the first left it, and
// an error on the second does not undo the first.
long FRPouchWiper(void* mem, FRImg* img, const __tag_point* keyPoints, int32_t level, void*, void*)
{
    if (!keyPoints)
        return FR_OK;
    if (!img)
        return FR_ERR_ARG;
    for (int32_t eye = 0; eye < 2; ++eye) {
        __tag_point quad[4];
        float d = 0;
        FRPouchQuad(keyPoints[2 * eye], keyPoints[2 * eye + 1], quad, &d);
        // The margin is a sixteenth of the eye width: 5 pixels for a width of 80.
        const FRRect box = FRPouchRect(quad, img->width, img->height, static_cast<int32_t>(d) / 16);
        const long rc = FRPouchWipeOneEye(mem, img, level, &box, quad, eye == 0 ? 1 : 0);
        if (rc != FR_OK)
            return rc;
    }
    return FR_OK;
}

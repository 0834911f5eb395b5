/*
 * Finds the teeth in a face rectangle and writes them as a soft mask; the k-means routine it
 * relies on is here too. The face is reduced to a small working size and turned into a one-channel
 * ratio image, and the mouth found there bounds the later work. From then on out and the label
 * mask are worked as a pair: clustering and a chain of region passes clear cells, and the edge and
 * brightness passes read the labels left by earlier ones, so their order matters. Scratch buffers
 * live in one Work object, while out stays with the caller and may hold an intermediate mask after
 * a failure.
 */
#include "face/skin/AFSToothMask.h"

#include "face/image/FRFaceMask.h"
#include "face/image/FRHue.h"
#include "face/image/FRImgArith.h"
#include "face/skin/AFSAlloc.h"
#include "face/skin/AFSMouthMask.h"

#include <algorithm>

// Doubles the divisor until the reduced area fits, in 64 bits so that large sides do not overflow.
// For 640 x 480 the area of 307,200 gives 76,800 at f = 2 and 19,200 at f = 4, so 4 is returned. A
// negative side counts as zero and gives 1.
int32_t AFSToothReduceFactor(int32_t width, int32_t height)
{
    const int64_t area = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
    int64_t f = 1;
    while (area / (f * f) > 32768)
        f *= 2;
    return static_cast<int32_t>(f);
}

long _cvkmeans2_Opti(void* memContext, const int32_t* samples, int32_t n, int32_t, int32_t K, uint8_t* labels,
                     int32_t maxIterations, int32_t eps, int32_t* counts)
{
    // This test comes before the pointer checks, so a trivial request succeeds even with null
    // arrays and leaves counts unwritten as well.
    if (n <= 1 || K <= 1)
        return 0;
    // A label is stored in one byte, which limits K to 256.
    if (!samples || !labels || !counts || K > 256)
        return FR_ERR_ARG;
    // With fewer samples than clusters, just the first n clusters take part; the counts of the
    // others stay zero.
    const int32_t k = std::min(n, K);
    uint8_t* previous = AFSAllocZeroed<uint8_t>(memContext, static_cast<uint64_t>(n));
    // Each allocation is tried only if the one before it worked, so testing centres alone covers a
    // failure of any of the three.
    int64_t* sums = previous ? AFSAllocZeroed<int64_t>(memContext, static_cast<uint64_t>(K) * 3) : nullptr;
    // Room for two sets of K centres: the current ones, then those of the round before, which old
    // points to.
    int64_t* centres = sums ? AFSAllocZeroed<int64_t>(memContext, static_cast<uint64_t>(K) * 6) : nullptr;
    if (!centres) {
        FRJMemFree(memContext, sums);
        FRJMemFree(memContext, previous);
        return FR_ERR_MEMORY;
    }
    int64_t* old = centres + static_cast<ptrdiff_t>(K) * 3;
    int32_t b = 1;
    // The seed is fixed, so equal input gives equal clusters. The first step turns 1 into 48,271,
    // and with k = 3 the first sample gets label 48,271 % 3 = 1.
    for (int32_t i = 0; i < n; ++i) {
        b = AFSMinStdStep(b);
        labels[i] = static_cast<uint8_t>(b % k);
    }
    for (int32_t c = 0; c < K; ++c)
        counts[c] = 0;
    // A round brings sums and counts up to date with the labels, derives the centres and then
    // relabels the samples. After at least one round the labels are therefore one assignment newer
    // than counts.
    for (int32_t it = 0; it < maxIterations; ++it) {
        if (it == 0) {
            for (int32_t i = 0; i < n; ++i) {
                const int32_t* s = samples + static_cast<ptrdiff_t>(i) * 3;
                int64_t* sum = sums + labels[i] * 3;
                sum[0] += s[0];
                sum[1] += s[1];
                sum[2] += s[2];
                ++counts[labels[i]];
            }
        } else {
            int32_t changes = 0;
            for (int32_t i = 0; i < n; ++i)
                changes += labels[i] != previous[i];
            // For n = 250, two changed labels stop the run (200 < 250) and three do not. The break
            // comes before sums and counts are touched.
            if (static_cast<int64_t>(changes) * 100 < n)
                break;
            // Only samples that changed cluster are moved, which works because sums and counts
            // still describe the labels saved in previous. Leaving out either side of the move
            // would carry a wrong total into later rounds.
            for (int32_t i = 0; i < n; ++i) {
                if (labels[i] == previous[i])
                    continue;
                const int32_t* s = samples + static_cast<ptrdiff_t>(i) * 3;
                int64_t* from = sums + previous[i] * 3;
                int64_t* to = sums + labels[i] * 3;
                for (int d = 0; d < 3; ++d) {
                    from[d] -= s[d];
                    to[d] += s[d];
                }
                --counts[previous[i]];
                ++counts[labels[i]];
            }
        }
        // The labels must be saved before the assignment below overwrites them, since the next
        // round compares against this copy.
        FRJMemCpy(previous, labels, static_cast<size_t>(n));
        int64_t shift = 0;
        for (int32_t c = 0; c < k; ++c) {
            int64_t* centre = centres + c * 3;
            if (counts[c] > 0) {
                // The mean uses a 16.16 reciprocal, with half a unit added for rounding. A sum of
                // 30 over 3 samples gives q = 21,845 and (655,350 + 32,768) >> 16 = 10.
                const int64_t q = 65536 / counts[c];
                for (int d = 0; d < 3; ++d)
                    centre[d] = (sums[c * 3 + d] * q + 32768) >> 16;
            } else {
                b = AFSMinStdStep(b);
                const int32_t* s = samples + static_cast<ptrdiff_t>(b % n) * 3;
                for (int d = 0; d < 3; ++d)
                    centre[d] = s[d];
            }
            if (it > 0) {
                int64_t d2 = 0;
                for (int d = 0; d < 3; ++d)
                    d2 += (centre[d] - old[c * 3 + d]) * (centre[d] - old[c * 3 + d]);
                shift = std::max(shift, d2);
            }
        }
        // The first round has no earlier centres to compare with, so shift is set to eps to pass
        // the test at the end of the loop.
        if (it == 0)
            shift = eps;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t* s = samples + static_cast<ptrdiff_t>(i) * 3;
            int64_t bestD = INT64_MAX;
            int32_t best = 0;
            for (int32_t c = 0; c < k; ++c) {
                int64_t d2 = 0;
                for (int d = 0; d < 3; ++d) {
                    const int64_t e = s[d] - centres[c * 3 + d];
                    d2 += e * e;
                }
                if (d2 < bestD) {
                    bestD = d2;
                    best = c;
                }
            }
            labels[i] = static_cast<uint8_t>(best);
        }
        FRJMemCpy(old, centres, sizeof(int64_t) * 3 * static_cast<size_t>(K));
        if (!(shift >= eps && it + 1 < maxIterations))
            break;
    }
    FRJMemFree(memContext, centres);
    FRJMemFree(memContext, sums);
    FRJMemFree(memContext, previous);
    return 0;
}

namespace {

inline uint8_t* cellOf(FRMask* m, int32_t x, int32_t y) { return m->data + static_cast<ptrdiff_t>(y) * m->pitch + x; }
inline uint8_t* cellOf(const FRImg* g, int32_t x, int32_t y)
{
    return g->chunky.data + static_cast<ptrdiff_t>(y) * g->chunky.pitch + x;
}

// Everything a tooth mask allocates for one call, released together.
struct Work
{
    // The destructor needs the context, so it is set at construction. The other fields start empty
    // because an early return can run the destructor before they are created.
    void* mem;
    FRImg face{};
    FRImg work{};
    FRImg ratio{};
    FRMask faceMask{};
    FRMask mouth{};
    FRMask label{};
    int32_t* integral = nullptr;
    int32_t* samples = nullptr;
    uint8_t* clusters = nullptr;
    AFSCellEntry* stack = nullptr;
    ~Work()
    {
        FRImgRelease(mem, &face);
        FRImgRelease(mem, &work);
        FRImgRelease(mem, &ratio);
        FRMaskRelease(mem, &faceMask);
        FRMaskRelease(mem, &mouth);
        FRMaskRelease(mem, &label);
        FRJMemFree(mem, integral);
        FRJMemFree(mem, samples);
        FRJMemFree(mem, clusters);
        FRJMemFree(mem, stack);
    }
};

} // namespace

long FRTW_ToothMask(void* memContext, const FRImg* source, const FRRect* faceRect, int32_t angle, void*,
                    const __tag_point* points, int32_t pointCount, FRMask* out)
{
    if (!source || !faceRect || !out || (pointCount > 0 && !points))
        return FR_ERR_ARG;
    FRRect rect = *faceRect;
    FRRectTrim(&rect, 0, 0, source->width, source->height);
    const int32_t f = AFSToothReduceFactor(rect.right - rect.left, rect.bottom - rect.top);
    const FROrientCode code = FRTW_OrientCode(angle);
    // The corners move to positions the pixel format can start at: left as FRImgAlign gives it,
    // the other sides down to even numbers, so a bottom of 301 becomes 300.
    const int32_t left = FRImgAlign(source->format, rect.left), top = rect.top / 2 * 2;
    const int32_t w = rect.right / 2 * 2 - left, h = rect.bottom / 2 * 2 - top;
    // The reduced face area; the output may be smaller (a caller's).
    const int32_t FW = w > 0 ? w / f : 0, FH = h > 0 ? h / f : 0;
    // A face outside the frame, or smaller than one reduced cell, ends here with success and out
    // untouched.
    if (FW < 1 || FH < 1)
        return 0;
    // A copy of the descriptor is moved to the face corner. It still points into the pixels of
    // source, so it is not released here.
    FRImg area = *source;
    long rc = FRImgOffset(&area, left, top);
    if (rc != FR_OK)
        return rc;
    area.width = w;
    area.height = h;
    __tag_point mouthPts[4] = {};
    // At most four points are used, shifted to the face corner and divided by f: with left = 100
    // and f = 4, an x of 180 becomes 20.
    const int32_t np = std::min(std::max(pointCount, 0), 4);
    for (int32_t i = 0; i < np; ++i)
        mouthPts[i] = {(points[i].x - left) / f, (points[i].y - top) / f};

    if (out->data && (out->width < 1 || out->height < 1 || out->width > FW || out->height > FH))
        FRMaskRelease(memContext, out);
    if (!out->data && (rc = FRMaskCreate(memContext, out, FW, FH)) != FR_OK)
        return rc;
    const int32_t W = out->width, H = out->height;
    Work k{memContext};
    if ((rc = FRImgCreate(memContext, &k.face, FR_FMT_YUV, FW, FH)) != FR_OK ||
        (rc = FRMaskCreate(memContext, &k.faceMask, FW, FH)) != FR_OK)
        return rc;
    FRReduceImage(&area, &k.face, f, f);
    FRMaskSet(&k.faceMask, 0);
    const FRRect whole{0, 0, FW, FH};
    FRFaceMaskFromFaceRectEx(memContext, nullptr, &k.face, &whole, 1, &angle, nullptr, 1, 1, &k.faceMask, nullptr, 0);
    // The working image: the face image itself, or the face image reduced
    // to the output's size.
    const FRImg* work = &k.face;
    // The extra reduction is taken from the heights alone and used on both axes: FH = 120 and H =
    // 60 give 2.
    const int32_t kf = FH / H;
    if (kf != 1) {
        if ((rc = FRImgCreate(memContext, &k.work, FR_FMT_YUV, W, H)) != FR_OK)
            return rc;
        FRReduceImage(&k.face, &k.work, kf, kf);
        work = &k.work;
    }
    if ((rc = FRImgCreate(memContext, &k.ratio, FR_FMT_Y, W, H)) != FR_OK)
        return rc;
    FRYUVIMG2Hue(work->chunky.data, work->chunky.pitch, k.ratio.chunky.data, k.ratio.chunky.pitch, W, H);
    // Clearing out and its box now lets the return for an absent mouth hand back an empty mask,
    // whatever a caller's buffer held before.
    FRMaskSet(out, 0);
    out->valid = FRRect{0, 0, 0, 0};
    if ((rc = FRMaskCreate(memContext, &k.label, W, H)) != FR_OK || (rc = FRMaskCreate(memContext, &k.mouth, W, H)) != FR_OK)
        return rc;
    FRMaskSet(&k.label, 0);
    FRMaskSet(&k.mouth, 0);

    rc = FRTW_GetMouthMask(memContext, &k.ratio, &k.faceMask, code, np > 0 ? mouthPts : nullptr, np, &k.mouth);
    if (rc != 0)
        return rc;
    const FRRect m = k.mouth.valid;
    if (m.right <= m.left || m.bottom <= m.top)
        return 0;
    // A single row would make L zero, and the reciprocal below would divide by zero. Two rows
    // already give L = 1.
    if (m.bottom - m.top == 1)
        return AFS_ERR_MOUTH_ONE_ROW;

    // Local contrast: the ratio less its mean over a window of 2L cells.
    const int32_t L = (m.bottom - m.top) / 2;
    // The table has one extra row and column, so I(x, y) is the sum of the cells left of x and
    // above y, and a rectangle sum takes four reads without a special case at the edges.
    const int32_t ip = W + 1;
    if (!(k.integral = AFSAllocZeroed<int32_t>(memContext, static_cast<uint64_t>(ip) * (H + 1))))
        return FR_ERR_MEMORY;
    FRIntegral_UINT32(k.ratio.chunky.data, k.ratio.chunky.pitch, FR_SAMPLE_U8, k.integral, nullptr,
                      static_cast<uint32_t>(ip), static_cast<uint32_t>(W), static_cast<uint32_t>(H));
    auto I = [&](int32_t x, int32_t y) { return static_cast<int64_t>(static_cast<uint32_t>(k.integral[static_cast<ptrdiff_t>(y) * ip + x])); };
    // Reciprocal of the window's 4 * L * L cells in 21-bit fixed point. For L = 4 it is 2,097,152
    // / 64 = 32,768, and a window sum of 6,400 gives (6,400 * 32,768) >> 21 = 100, its mean.
    const int64_t inv = (int64_t(1) << 21) / (4 * static_cast<int64_t>(L) * L);
    for (int32_t y = 0; y < H; ++y) {
        uint8_t* o = cellOf(out, 0, y);
        for (int32_t x = 0; x < W; ++x) {
            const int32_t ratio = *cellOf(&k.ratio, x, y);
            int64_t v;
            // A window that fits the image can share the reciprocal. Near an edge it is clipped
            // and its cell count varies, so the mean is divided out directly.
            if (x >= L && x < W - L && y >= L && y < H - L) {
                const int64_t s = I(x + L, y + L) - I(x - L, y + L) - I(x + L, y - L) + I(x - L, y - L);
                v = ratio - ((s * inv) >> 21);
            } else {
                const int32_t x0 = std::max(x - L, 0), x1 = std::min(x + L, W), y0 = std::max(y - L, 0), y1 = std::min(y + L, H);
                const int64_t s = I(x1, y1) - I(x0, y1) - I(x1, y0) + I(x0, y0);
                v = ratio - s / (static_cast<int64_t>(x1 - x0) * (y1 - y0));
            }
            // A cell at or below its local mean becomes 0.
            o[x] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
        }
    }

    // Three clusters of the mouth rectangle by position and contrast.
    const int32_t mw = m.right - m.left, mh = m.bottom - m.top, n = mw * mh;
    if (!(k.samples = AFSAllocZeroed<int32_t>(memContext, static_cast<uint64_t>(n) * 3)) ||
        !(k.clusters = AFSAllocZeroed<uint8_t>(memContext, static_cast<uint64_t>(n))))
        return FR_ERR_MEMORY;
    // The index i follows row order here and again where the clusters are read back, so both loops
    // must walk the rectangle the same way.
    for (int32_t y = m.top, i = 0; y < m.bottom; ++y)
        for (int32_t x = m.left; x < m.right; ++x, ++i) {
            const int32_t v = *cellOf(out, x, y);
            k.samples[i * 3] = x;
            k.samples[i * 3 + 1] = y;
            // Squaring lets strong contrast outweigh position: contrasts of 10 and 30 end up 800
            // apart, while two cells differ along an axis by less than the rectangle's side.
            k.samples[i * 3 + 2] = v * v;
        }
    int32_t counts[3] = {};
    if ((rc = _cvkmeans2_Opti(memContext, k.samples, n, 3, 3, k.clusters, 10, 2, counts)) != 0)
        return rc;
    // Picks the index of the largest cluster, the lower one on a tie. Counts of 40, 70 and 70 give
    // 1; counts of 50, 50 and 60 give 2.
    int32_t drop = counts[0] < counts[1] ? 1 : 0;
    if (!(counts[drop] >= counts[2]))
        drop = 2;
    for (int32_t y = m.top, i = 0; y < m.bottom; ++y)
        for (int32_t x = m.left; x < m.right; ++x, ++i) {
            uint8_t* o = cellOf(out, x, y);
            if (k.clusters[i] == drop) {
                *o = 0;
                *cellOf(&k.label, x, y) = 0;
            } else {
                *o = static_cast<uint8_t>(std::min(*o + *cellOf(&k.ratio, x, y) / 2, 255));
                *cellOf(&k.label, x, y) = k.clusters[i];
            }
        }
    // The contrast pass wrote the whole image and clustering touched just the rectangle, so cells
    // off the mouth mask still have to be cleared.
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            if (!*cellOf(&k.mouth, x, y))
                *cellOf(out, x, y) = 0;

    const int64_t A = static_cast<int64_t>(W) * H;
    if (!(k.stack = AFSAllocZeroed<AFSCellEntry>(memContext, static_cast<uint64_t>(A))))
        return FR_ERR_MEMORY;
    // Reads out as it stands at the time, so cells cleared by one pass no longer join a region in
    // the next labelling.
    auto lit = [&](int32_t x, int32_t y) { return *cellOf(out, x, y) != 0; };
    auto clearLabels = [&] { FRMaskSet(&k.label, 0); };
    // Label and cell are cleared together because later passes read them as a pair, with label 0
    // as background.
    auto removeWhere = [&](const bool* removed) {
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                uint8_t* l = cellOf(&k.label, x, y);
                if (*l && removed[*l]) {
                    *l = 0;
                    *cellOf(out, x, y) = 0;
                }
            }
    };

    // Size: regions between max(A / 8192, 5) and A / 16 cells survive.
    {
        // Both limits are exclusive. With W = 200 and H = 160, A is 32,000 and A >> 13 is 3, so lo
        // is 5 and hi is 2,000: regions of 6 to 1,999 cells stay.
        const int64_t lo = std::max<int64_t>(A >> 13, 5), hi = A / 16;
        bool removed[256] = {};
        clearLabels();
        const int32_t labelled = AFSLabelRegions(
            k.label.data, k.label.pitch, W, H, 254, k.stack, lit, [](uint8_t, int32_t, int32_t, bool) {},
            [&](uint8_t l, int32_t count, int32_t, int32_t) { removed[l] = !(lo < count && count < hi); });
        if (labelled >= 0)
            removeWhere(removed);
    }

    // Edge strength: the mean ratio range along each region's border.
    {
        int64_t sum[256] = {}, cnt[256] = {};
        // The outermost rows and columns are left out so that the 3 x 3 reads stay inside the
        // image. A cell is on the border when one of its eight neighbours has no label; its
        // strength is the largest minus the smallest ratio in that block.
        for (int32_t y = 1; y + 1 < H; ++y)
            for (int32_t x = 1; x + 1 < W; ++x) {
                const uint8_t l = *cellOf(&k.label, x, y);
                if (!l)
                    continue;
                bool border = false;
                int32_t lo = 255, hi = 0;
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        if ((dx || dy) && !*cellOf(&k.label, x + dx, y + dy))
                            border = true;
                        const int32_t r = *cellOf(&k.ratio, x + dx, y + dy);
                        lo = std::min(lo, r);
                        hi = std::max(hi, r);
                    }
                if (!border)
                    continue;
                sum[l] += hi - lo;
                ++cnt[l];
            }
        int64_t mean[256] = {}, D = 0;
        for (int l = 1; l <= 254; ++l) {
            mean[l] = cnt[l] ? sum[l] / cnt[l] : 0;
            D = std::max(D, mean[l]);
        }
        // Regions are scaled against the strongest one, and D > 0 guards the division. With D =
        // 40, q is 1,638, and a cell of 200 in a region of mean 20 becomes (200 * 1,638 * 20) >>
        // 16 = 99. A mean of 4 or less clears the cell but leaves its label, which is why the
        // brightness pass tests both.
        if (D > 0) {
            const int64_t q = 65536 / D;
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x) {
                    const uint8_t l = *cellOf(&k.label, x, y);
                    uint8_t* o = cellOf(out, x, y);
                    if (!l || !*o)
                        continue;
                    *o = mean[l] > 4 ? static_cast<uint8_t>(std::min<int64_t>((*o * q * mean[l]) >> 16, 255)) : 0;
                }
        }
    }

    // Mouth outline: regions mostly outside the lips' quadrilateral go.
    if (np == 4) {
        const __tag_point* p = mouthPts;
        // With y growing downwards and the points in their documented order, a point inside gives
        // a positive cross product on each edge. For p[0] = (0, 10) and p[1] = (10, 0), the point
        // (10, 10) gives 100 and (0, 0) gives -100.
        const __tag_point edges[4][2] = {{p[3], p[0]}, {p[0], p[1]}, {p[1], p[2]}, {p[2], p[3]}};
        int32_t outside = 0;
        bool removed[256] = {};
        clearLabels();
        const int32_t labelled = AFSLabelRegions(
            k.label.data, k.label.pitch, W, H, 127, k.stack, lit,
            [&](uint8_t, int32_t x, int32_t y, bool pushed) {
                if (pushed)
                    return;
                for (const auto& e : edges) {
                    const int64_t cross = static_cast<int64_t>(e[1].x - e[0].x) * (y - e[0].y) -
                                          static_cast<int64_t>(e[1].y - e[0].y) * (x - e[0].x);
                    // The margin of 5 spares cells barely past an edge. One failed edge is enough,
                    // and the break keeps the cell from being counted again for another.
                    if (cross < -5) {
                        ++outside;
                        break;
                    }
                }
            },
            [&](uint8_t l, int32_t count, int32_t, int32_t) {
                // Half or more outside removes the region: 20 cells of 40 do, 19 do not. Both
                // callbacks share the counter, so it must be reset before the next region starts.
                removed[l] = static_cast<int64_t>(outside) * 100 >= static_cast<int64_t>(count) * 50;
                outside = 0;
            });
        if (labelled >= 0)
            removeWhere(removed);
    }

    // Brightness: dark cells go, dim ones are weakened, and each region
    // takes its mean.
    int64_t N = 0;
    {
        int64_t sum[256] = {}, cnt[256] = {};
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                uint8_t* l = cellOf(&k.label, x, y);
                uint8_t* o = cellOf(out, x, y);
                if (!*l || !*o)
                    continue;
                const int32_t Y = work->chunky.data[static_cast<ptrdiff_t>(y) * work->chunky.pitch + x * 3];
                if (Y <= 32) {
                    *o = 0;
                    *l = 0;
                    continue;
                }
                // The value is replaced, not scaled: Y = 48 gives 256 >> 6 = 4 and Y = 64 gives
                // 16. From 33 to 39 the result is 0, yet the cell still counts in its region's
                // mean.
                if (Y <= 64)
                    *o = static_cast<uint8_t>(((Y - 32) * (Y - 32)) >> 6);
                sum[*l] += *o;
                ++cnt[*l];
            }
        int64_t mean[256] = {};
        for (int l = 1; l < 256; ++l)
            if (cnt[l] && sum[l]) {
                mean[l] = sum[l] / cnt[l];
                N += cnt[l];
            }
        // A second walk is needed because a mean is known only after the region's last cell. Cells
        // already at zero stay zero, so holes are not filled.
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const uint8_t l = *cellOf(&k.label, x, y);
                uint8_t* o = cellOf(out, x, y);
                if (l && *o)
                    *o = static_cast<uint8_t>(mean[l]);
            }
    }
    // Thresholding needs the regions to cover about 1.7 % of the mask. For A = 32,000 it starts at
    // N = 532, where 532 * 1,024 / 32,000 is 17; 531 gives 16 and skips it.
    if (N * 1024 / A >= 17 &&
        (rc = FRImgThresh(out->data, out->pitch, out->data, out->pitch, static_cast<uint32_t>(W), static_cast<uint32_t>(H), 72, 2)) != 0)
        return rc;

    // Soften: dilate and box-smooth the box of the teeth widened by 16.
    FRMaskRange(out);
    FRRect g{std::max(out->valid.left - 16, 0), std::max(out->valid.top - 16, 0), std::min(out->valid.right + 16, W - 1),
             std::min(out->valid.bottom + 16, H - 1)};
    if (g.right > g.left && g.bottom > g.top) {
        // The view shares the pixels and pitch of out, so both filters change out in place and the
        // view itself is not released.
        FRMask view = *out;
        view.data = cellOf(out, g.left, g.top);
        view.width = g.right - g.left;
        view.height = g.bottom - g.top;
        view.valid = FRRect{0, 0, view.width, view.height};
        if ((rc = FRMaskDilate(memContext, &view, &view, 3)) != 0)
            return rc;
        if ((rc = FRSmoothBlock(memContext, view.data, view.pitch, FR_SAMPLE_U8, view.data, view.pitch, FR_SAMPLE_U8,
                                static_cast<uint32_t>(view.width), static_cast<uint32_t>(view.height), 4)) != 0)
            return rc;
    }
    // Dilation and smoothing can spread the mask past the earlier box, so it is measured again.
    FRMaskRange(out);
    return 0;
}

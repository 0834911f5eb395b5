/*
 * Finds the iris circle in each eye window by voting. Edge pixels cast lines of votes towards
 * their dark side, the votes are smoothed and split into connected blobs, and the strongest blobs
 * become candidate centres. A histogram of edge strength by distance then picks the centre and
 * radius together. The radius limits come from the distance between the two windows and steer the
 * whole search, so afmDetectBothIris works them out before it searches either eye.
 */
#include "face/makeup/AFMIrisCircle.h"

#include <algorithm>
#include <vector>

#include "face/makeup/AFMImg.h"
#include "face/makeup/AFMMath.h"
#include "face/makeup/AFMIrisUtil.h"
#include "face/makeup/AFMMem.h"

namespace {

using afm_iris::isqrt64;
using afm_iris::iabs;


// The key is the blob's mean vote times 1024 and orders the list; the score measures how tightly
// the strong votes gather and later weights the radius histogram. The position is relative to the
// window, not in mask coordinates.
struct Candidate
{
    int64_t score;
    int64_t key;
    int32_t x;
    int32_t y;
};

// Per-eye work buffers, freed together on every path.
struct Work
{
    void* mem;
    // Edge strength from 0 to 255, with the lowest bit used as a flag for pixels that passed the
    // voting test.
    uint8_t* edge = nullptr;
    uint8_t* votes = nullptr;
    uint8_t* labels = nullptr;
    // Holds pixel indices as y * w + x without row padding, unlike the three byte maps, which use
    // the padded pitch.
    int32_t* todo = nullptr;
    int64_t* radii = nullptr;
    explicit Work(void* m) : mem(m) {}
    ~Work()
    {
        MMemFree(mem, edge);
        MMemFree(mem, votes);
        MMemFree(mem, labels);
        MMemFree(mem, todo);
        MMemFree(mem, radii);
    }
};

template <class T>
T* zeroed(void* mem, uint64_t n)
{
    auto* p = static_cast<T*>(MMemAlloc(mem, n * sizeof(T)));
    if (p != nullptr)
        MMemSet(p, 0, n * sizeof(T));
    return p;
}

} // namespace

// The limits are 10/192 and 1/8 of the distance between the rectangle centres: 192 gives 10 and
// 24, 130 gives 6 and 16. Either output may be null.
void afmSetMinMaxRadius(const AFMRect* r0, const AFMRect* r1, int64_t* minR, int64_t* maxR)
{
    const int64_t dx = (int64_t(r0->left) + r0->right) / 2 - (int64_t(r1->left) + r1->right) / 2;
    const int64_t dy = (int64_t(r0->top) + r0->bottom) / 2 - (int64_t(r1->top) + r1->bottom) / 2;
    const int64_t d = isqrt64(dx * dx + dy * dy);
    if (minR != nullptr)
        *minR = d * 10 / 192;
    if (maxR != nullptr)
        *maxR = d >> 3;
}

// Steps along the longer axis with 10 fraction bits, starting at the pixel centre (+512), and
// votes on both end pixels. From (10,10) to (14,12) the rows visited are 10, 11, 11, 12, 12. Equal
// ends give a single vote. Nothing is clipped here, so the caller must keep both ends inside the
// map.
void afmAddLineVotes(uint8_t* votes, int64_t pitch, __tag_point start, __tag_point end, int64_t weight)
{
    if (votes == nullptr || weight <= 0)
        return;
    const int64_t dx = int64_t(end.x) - start.x, dy = int64_t(end.y) - start.y;
    const int64_t n = std::max(iabs(dx), iabs(dy));
    const int64_t sx = n > 0 ? (dx * 1024) / n : 0, sy = n > 0 ? (dy * 1024) / n : 0;
    int64_t fx = int64_t(start.x) * 1024 + 512, fy = int64_t(start.y) * 1024 + 512;
    for (int64_t i = 0; i <= n; ++i, fx += sx, fy += sy) {
        uint8_t& v = votes[(fy >> 10) * pitch + (fx >> 10)];
        // Votes saturate at 255; without the limit a much-voted centre would wrap round to a low
        // value.
        v = uint8_t(std::min<int64_t>(255, v + weight));
    }
}

// The result is written only at the very end, so a failure code leaves the circle as the caller
// passed it.
int64_t afmDetectOneIris(void* mem, const AFMEyeData* eye, int64_t minR, int64_t maxR, AFMIrisCircle* circle)
{
    if (eye == nullptr || circle == nullptr || eye->rgb == nullptr)
        return -2;
    const int64_t w = int64_t(eye->right) - eye->left, h = int64_t(eye->bottom) - eye->top;
    if (w <= 0 || h <= 0)
        return -1408;
    const int64_t pitch = (w + 3) & ~int64_t(3);
    Work k(mem);
    k.edge = zeroed<uint8_t>(mem, uint64_t(pitch * h));
    k.votes = zeroed<uint8_t>(mem, uint64_t(pitch * h));
    k.labels = zeroed<uint8_t>(mem, uint64_t(pitch * h));
    k.todo = zeroed<int32_t>(mem, uint64_t(w * h));
    if (k.edge == nullptr || k.votes == nullptr || k.labels == nullptr || k.todo == nullptr)
        return -201;

    // Gradients and votes.
    const int64_t s = minR > 6 ? 2 : 1;
    // Larger irises (minR above 6) use samples two pixels away and a lower threshold. The rows
    // skipped at the top and bottom are an eighth of the height, with a small minimum: 5 rows each
    // for a height of 40.
    const int64_t m = minR > 6 ? (h < 24 ? 2 : h / 8) : (h < 16 ? 1 : h / 8);
    const int64_t threshold = minR > 6 ? 18 : 40;
    auto P = [&](int64_t x, int64_t y, int sh) { return int64_t((eye->rgb[y * w + x] >> sh) & 0xFF); };
    for (int64_t y = m; y < h - m; ++y)
        for (int64_t x = s; x < w - s; ++x) {
            if (eye->areaMask != nullptr && eye->areaMask[y * pitch + x] == 0)
                continue;
            if (y - s < 0 || y + s >= h)
                continue;
            int64_t gx = 0, gy = 0;
            for (int sh = 0; sh <= 16; sh += 8) { // B, G, R
                // Differences are left minus right and top minus bottom, so the gradient points
                // from bright to dark, which at the rim of a dark iris is inwards. The channel
                // with the largest magnitude wins separately for x and y.
                const int64_t cx = 2 * P(x - s, y, sh) + P(x - s, y - s, sh) + P(x - s, y + s, sh) -
                                   2 * P(x + s, y, sh) - P(x + s, y - s, sh) - P(x + s, y + s, sh);
                const int64_t cy = 2 * P(x, y - s, sh) + P(x - s, y - s, sh) + P(x + s, y - s, sh) -
                                   2 * P(x, y + s, sh) - P(x - s, y + s, sh) - P(x + s, y + s, sh);
                if (sh == 0 || iabs(cx) >= iabs(gx))
                    gx = cx;
                if (sh == 0 || iabs(cy) >= iabs(gy))
                    gy = cy;
            }
            const int64_t qx = gx >> 2, qy = gy >> 2, a = iabs(qx), b = iabs(qy), M = std::max(a, b);
            // Only mainly horizontal gradients vote, that is the left and right flanks of a
            // circle. Because b < a, M is at least 1 for voters and can be divided by.
            const bool votes = b < a && a + b > threshold;
            if (votes) {
                // The direction is scaled by its larger component, not its length, so the line
                // covers minR to maxR along that axis. At (50,30) with gradient (40,20) and limits
                // 10 and 24 it runs from (60,35) to (74,42).
                const __tag_point st{int32_t(x + minR * qx / M), int32_t(y + minR * qy / M)};
                if (st.x > 0 && st.x < w && st.y > 0 && st.y < h) {
                    const __tag_point en{int32_t(std::clamp<int64_t>(x + maxR * qx / M, 0, w - 1)),
                                         int32_t(std::clamp<int64_t>(y + maxR * qy / M, 0, h - 1))};
                    // Voters with M below 24 have weight 0 and add nothing to the map, but they
                    // still carry the flag in the edge map.
                    afmAddLineVotes(k.votes, pitch, st, en, M / 24);
                }
            }
            const int64_t e = std::min<int64_t>(M, 255);
            // Forcing the lowest bit costs at most one step of strength: 40 is stored as 41 for a
            // voter and as 40 otherwise.
            k.edge[y * pitch + x] = uint8_t(votes ? (e | 1) : (e & ~int64_t(1)));
        }
    const int64_t sm = afmSmoothBlock(mem, k.votes, uint32_t(pitch), kAFMTypeU8, k.votes, uint32_t(pitch), kAFMTypeU8,
                                      uint32_t(w), uint32_t(h), 2);
    if (sm != 0)
        return sm;

    // The 80th percentile of the non-zero votes, and the map's range.
    int64_t hist[256] = {}, nz = 0, vmin = 255, vmax = 0;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t v = k.votes[y * pitch + x];
            vmin = std::min(vmin, v);
            vmax = std::max(vmax, v);
            if (v != 0) {
                ++hist[v];
                ++nz;
            }
        }
    int64_t t = 0;
    // Ends with the highest level whose running count is still under 80 percent. With 5 votes of
    // 1, 2 of 2 and 3 of 3, t becomes 2 and just the three strongest pixels pass. With no votes at
    // all t stays 0 and no blob is found.
    for (int64_t lv = 1, cum = 0; lv < 256; ++lv) {
        cum += hist[lv];
        if (10 * cum < 8 * nz)
            t = lv;
    }
    const int64_t T9 = (vmax - vmin) * 9 / 16;

    // Components of votes above t, 4-connected, at most 255, each grown
    // from an explicit work list (every pixel enters it once).
    Candidate best[4] = {};
    int nBest = 0;
    int label = 0;
    const int64_t maxR2 = maxR * maxR;
    for (int64_t y0 = 0; y0 < h && label < 255; ++y0)
        for (int64_t x0 = 0; x0 < w && label < 255; ++x0) {
            if (k.votes[y0 * pitch + x0] <= t || k.labels[y0 * pitch + x0] != 0)
                continue;
            // Labels are stored in bytes with 0 meaning unvisited, which is why the scan stops at
            // 255.
            ++label;
            int64_t nTodo = 0, head = 0;
            k.labels[y0 * pitch + x0] = uint8_t(label);
            k.todo[nTodo++] = int32_t(y0 * w + x0);
            int64_t n = 0, S = 0;
            while (head < nTodo) {
                const int64_t p = k.todo[head++], x = p % w, y = p / w;
                ++n;
                S += k.votes[y * pitch + x];
                const int64_t nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
                for (int q = 0; q < 4; ++q) {
                    if (nx[q] < 0 || nx[q] >= w || ny[q] < 0 || ny[q] >= h)
                        continue;
                    const int64_t o = ny[q] * pitch + nx[q];
                    if (k.votes[o] > t && k.labels[o] == 0) {
                        // Marking a pixel when it is queued, not when it is taken out, keeps it
                        // from entering twice, so the list never outgrows its w * h entries.
                        // Afterwards the list still names the whole blob for the two passes below.
                        k.labels[o] = uint8_t(label);
                        k.todo[nTodo++] = int32_t(ny[q] * w + nx[q]);
                    }
                }
            }
            const int64_t mu = S / n;
            int64_t sw = 0, sx = 0, sy = 0;
            for (int64_t i = 0; i < nTodo; ++i) {
                const int64_t p = k.todo[i], x = p % w, y = p / w, v = k.votes[y * pitch + x];
                if (v > mu) {
                    sw += v;
                    sx += v * x;
                    sy += v * y;
                }
            }
            // The centre is weighted by votes above the blob's mean. A blob with equal votes
            // throughout, such as a single pixel, has none above it and is dropped.
            if (sw == 0)
                continue;
            const int64_t cx = sx / sw, cy = sy / sw;
            int64_t sv = 0, ax = 0, ay = 0;
            for (int64_t i = 0; i < nTodo; ++i) {
                const int64_t p = k.todo[i], x = p % w, y = p / w, v = k.votes[y * pitch + x];
                if (v > T9) {
                    sv += v;
                    // Strong votes near the centre add close to maxR squared, and those maxR or
                    // more away on an axis add nothing for it. With maxR 24 and every strong vote
                    // on the centre, the score is the root of 1152, about 33.
                    ax += v * std::max<int64_t>(0, maxR2 - (x - cx) * (x - cx));
                    ay += v * std::max<int64_t>(0, maxR2 - (y - cy) * (y - cy));
                }
            }
            const Candidate c{sv > 0 ? isqrt64(ax / sv + ay / sv) : 0, S * 1024 / n, int32_t(cx), int32_t(cy)};
            // Keeps the four highest keys in falling order; equal keys stay in scan order, and a
            // fifth entry pushes out the lowest.
            int at = nBest;
            while (at > 0 && best[at - 1].key < c.key)
                --at;
            if (at < 4) {
                for (int i = std::min(nBest, 3); i > at; --i)
                    best[i] = best[i - 1];
                best[at] = c;
                nBest = std::min(nBest + 1, 4);
            }
        }
    for (int i = 0; i < nBest; ++i) {
        // Lowers the score of candidates away from the window's middle. For a width of 80 the
        // factor is 80 at the middle, 55 at 20 pixels off and 30 at the edge; a central candidate
        // keeps its score after the division. The list stays ordered by key.
        const int64_t gx = 4 * w - 5 * iabs(best[i].x - w / 2), gy = 4 * h - 5 * iabs(best[i].y - h / 2);
        const int64_t fx = gx < -3 ? 0 : gx / 4, fy = gy < -3 ? 0 : gy / 4;
        best[i].score = fx * best[i].score * fy / (w * h);
    }
    // The best mean vote must exceed w * h / 2048, about 1.56 for a window of 80 x 40.
    if (nBest == 0 || !(16 * best[0].key > 8 * w * h) || best[0].x < 1)
        return -1405;

    // Radius histograms at every candidate and its qualifying neighbours.
    int64_t bestValue = 0, bx = 0, by = 0, br = 0;
    const int64_t bins = maxR - minR;
    if (bins > 0) {
        k.radii = zeroed<int64_t>(mem, uint64_t(bins));
        if (k.radii == nullptr)
            return -201;
        // Below a minR of 32 the reach is 0 and only the candidate itself is tried; a minR of 40
        // also tries its eight neighbours.
        const int64_t minR2 = minR * minR, reach = minR / 32;
        for (int i = 0; i < nBest; ++i) {
            const Candidate& c = best[i];
            if (c.score == 0 || c.x < 1 || c.y < 1)
                continue;
            const int64_t centreVote = k.votes[c.y * pitch + c.x];
            const int64_t need = std::max(c.key / 1024, centreVote);
            for (int64_t oy = -reach; oy <= reach; ++oy)
                for (int64_t ox = -reach; ox <= reach; ++ox) {
                    const int64_t tx = c.x + ox, ty = c.y + oy;
                    if (tx < 0 || tx >= w || ty < 0 || ty >= h)
                        continue;
                    // A neighbour is tried only if its vote reaches both the blob's mean and the
                    // candidate's own vote; the candidate itself is exempt.
                    if ((ox != 0 || oy != 0) && k.votes[ty * pitch + tx] < need)
                        continue;
                    std::fill(k.radii, k.radii + bins, 0);
                    for (int64_t y = std::max<int64_t>(0, ty - maxR); y < std::min(h, ty + maxR + 1); ++y)
                        for (int64_t x = std::max<int64_t>(0, tx - maxR); x < std::min(w, tx + maxR + 1); ++x) {
                            const int64_t q = (x - tx) * (x - tx) + (y - ty) * (y - ty);
                            const int64_t e = k.edge[y * pitch + x];
                            // Both ends of the ring are excluded, which keeps r - minR inside the
                            // bins given that the square root rounds down.
                            if (q <= minR2 || q >= maxR2 || e == 0)
                                continue;
                            const int64_t r = isqrt64(q);
                            // Flagged edges count double, and the weight grows with the radius,
                            // though more slowly than the number of pixels on the circle. With
                            // maxR 24, r 16 and score 30, a flagged edge of 41 adds 38 * 8 * 30 *
                            // 41 / 24 = 15580, an unflagged 40 adds 7600.
                            k.radii[r - minR] += (maxR + ((7 * r) >> 3)) * ((e & 1) ? 8 : 4) * c.score * e / maxR;
                        }
                    for (int64_t b = 0; b < bins; ++b)
                        if (k.radii[b] > bestValue) {
                            bestValue = k.radii[b];
                            bx = tx;
                            by = ty;
                            br = minR + b;
                        }
                }
        }
    }
    // Adding the window's origin turns the window position into mask coordinates, which the
    // callers expect.
    circle->x = int32_t(bx + eye->left);
    circle->y = int32_t(by + eye->top);
    circle->radius = br;
    return 0;
}

int64_t afmDetectBothIris(void* mem, const AFMEyeData* data, AFMIrisCircle* circles)
{
    if (data == nullptr || circles == nullptr)
        return -2;
    for (int e = 0; e < 2; ++e)
        if (data[e].left >= data[e].right || data[e].top >= data[e].bottom)
            return -1408;
    const AFMRect r0{data[0].left, data[0].top, data[0].right, data[0].bottom};
    const AFMRect r1{data[1].left, data[1].top, data[1].right, data[1].bottom};
    int64_t minR = 0, maxR = 0;
    afmSetMinMaxRadius(&r0, &r1, &minR, &maxR);
    // Both eyes are searched even if the first fails. The result is 0 only when both succeed; a
    // failure beside a success, or the same failure twice, comes through unchanged.
    const int64_t a = afmDetectOneIris(mem, &data[0], minR, maxR, &circles[0]);
    const int64_t b = afmDetectOneIris(mem, &data[1], minR, maxR, &circles[1]);
    return a | b;
}

/*
 * Builds a face mask by gathering evidence in two images: out receives the sure face, and a
 * guidance image of the same size holds how far each other pixel may be trusted as skin.
 * FaceMaskFromFaceRect paints both from the outline points, then runs uncertaintyBand, pickSeeds
 * and grow in that order, since each relies on the guidance values the step before it left or
 * used. Colours are read from a packed YUV copy of the crop. One result code runs through the
 * stages: a negative value skips those that follow, but the releases at the end still happen.
 */
#include "face/matting/FMOutlineMask.h"

#include "face/matting/ASEHandle.h"
#include "face/matting/FMImgZoom.h"
#include "face/matting/FMMask.h"
#include "face/matting/FMMath.h"
#include "face/matting/FMShape.h"
#include "face/matting/FMSkinLUT.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr long kBadValue = -4002;
constexpr long kTooSmall = ASE_ERR_FACE_TOO_SMALL;
constexpr long kNoSample = -1001;
constexpr long kNoMemory = -201;
// Bounds the quadratic sort in pickSeeds. The vector is reserved to this size, so adding samples
// does not reallocate.
constexpr int32_t kMaxSamples = 4096;
// Must stay within 1..254, the only guidance values grow enters. With a perfect colour match at
// full strength it yields 255 * 180 / 200 = 229.
constexpr uint8_t kUncertain = 180;

// One grid pixel that passed the skin gate. A lower score means a colour nearer the weighted mean;
// weight is the guidance value at that pixel and is never 0.
struct Sample
{
    uint16_t x, y;
    int32_t colour;   // Y << 16 | U << 8 | V
    uint8_t weight;
    int32_t score;
};

int32_t luma(int32_t c) { return (c >> 16) & 255; }
int32_t chromaU(int32_t c) { return (c >> 8) & 255; }
int32_t chromaV(int32_t c) { return c & 255; }

bool convertible(uint32_t f)
{
    return f == FM_FMT_BGR || f == FM_FMT_YUV || f == FM_FMT_YUYV || f == FM_FMT_YUV420VU || f == FM_FMT_YUV420LP;
}

// Does no bounds check, so callers keep x and y inside the image. The row offset is widened before
// multiplying to avoid 32-bit overflow.
const uint8_t* yuvAt(const FMImg& img, int32_t x, int32_t y)
{
    return img.plane[0] + static_cast<ptrdiff_t>(y) * img.pitch[0] + 3 * x;
}

// Step 6: pixels near the sure face become uncertain, decided on the input
// and written back from a copy.
void uncertaintyBand(FMMyImg* w)
{
    const int32_t width = w->width, height = w->height;
    // The reach of the band is a twentieth of the width, held to 3..7 pixels: width 40 gives 2,
    // raised to 3; width 100 gives 5; width 200 gives 10, cut to 7.
    const int32_t m = std::clamp(width / 20, 3, 7);
    auto at = [&](int32_t x, int32_t y) { return static_cast<uint8_t*>(w->data)[static_cast<ptrdiff_t>(y) * w->step + x]; };
    std::vector<uint8_t> out(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&out[static_cast<size_t>(y) * width], static_cast<uint8_t*>(w->data) + static_cast<ptrdiff_t>(y) * w->step,
                    static_cast<size_t>(width));
    auto put = [&](int32_t x, int32_t y) -> uint8_t& { return out[static_cast<size_t>(y) * width + x]; };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t v = at(x, y);
            // An inner pixel is at least m from every edge, so both scans from -m to m stay inside
            // the image.
            const bool inner = x >= m && x < width - m && y >= m && y < height - m;
            if (inner) {
                if (v == 255) continue;
                bool rowHit = false, colHit = false;
                for (int32_t d = -m; d <= m && !rowHit; ++d) rowHit = at(x + d, y) == 255;
                // A sure pixel in the row sets 180 whatever was there, so 250 drops to 180. One
                // found only in the column can raise the value but not lower it.
                if (rowHit) {
                    put(x, y) = kUncertain;
                    continue;
                }
                for (int32_t d = -m; d <= m && !colHit; ++d) colHit = at(x, y + d) == 255;
                if (colHit) put(x, y) = std::max(v, kUncertain);
            } else if (v == 0) {
                // Too close to an edge for the full scan, so one probe is made m pixels inward for
                // each nearby edge; with m = 5, x = 2 looks at x = 7. The second half of each test
                // guards images smaller than the probe distance.
                bool hit = false;
                if (x < m && x + m < width) hit = hit || at(x + m, y) == 255;
                if (x >= width - m && x - m >= 0) hit = hit || at(x - m, y) == 255;
                if (y < m && y + m < height) hit = hit || at(x, y + m) == 255;
                if (y >= height - m && y - m >= 0) hit = hit || at(x, y - m) == 255;
                if (hit) put(x, y) = kUncertain;
            }
        }
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(w->data) + static_cast<ptrdiff_t>(y) * w->step, &out[static_cast<size_t>(y) * width],
                    static_cast<size_t>(width));
}

// All bounds are inclusive, and V may not be below U: (120, 110, 150) passes, (120, 130, 128) does
// not.
bool skinGate(int32_t y, int32_t u, int32_t v) { return u >= 75 && u <= 140 && v >= u && y >= 32 && v >= 127 && v <= 189; }

// Steps 7 to 10: samples on the 16 x 16 grid of the face, scored against
// their weighted mean, sorted, and the seeds at the front. Returns the seed
// count, or a negative code.
long pickSeeds(const FMImg& yuv, const FMMyImg* w, const FRRect& face, std::vector<Sample>& samples)
{
    const int32_t fw = face.right - face.left, fh = face.bottom - face.top;
    const int32_t width = w->width, height = w->height;
    // Rounding up keeps the steps at 1 or more for any non-empty face, without which the loops
    // below would not advance; a face 100 wide gives 115 / 16 = 7.
    const int32_t sx = (fw + 15) / 16, sy = (fh + 15) / 16;
    // Empty or reversed rectangles are refused before the steps are used. The width test also asks
    // for room between the middle column and the right margin of two steps: width 10 with a step
    // of 3 leaves 10 - 6 - 5 = -1.
    if (fw < 1 || fh < 1 || width - 2 * sx - width / 2 < 1 || height - height / 2 < 1) return kTooSmall;
    for (int32_t y = 0; y < height && samples.size() < kMaxSamples; y += sy)
        for (int32_t x = 2 * sx; x < width - 2 * sx && samples.size() < kMaxSamples; x += sx) {
            const uint8_t wv = static_cast<uint8_t*>(w->data)[static_cast<ptrdiff_t>(y) * w->step + x];
            if (!wv) continue;
            const uint8_t* p = yuvAt(yuv, x, y);
            if (!skinGate(p[0], p[1], p[2])) continue;
            samples.push_back({static_cast<uint16_t>(x), static_cast<uint16_t>(y), p[0] << 16 | p[1] << 8 | p[2], wv, 0});
        }
    if (samples.empty()) return kNoSample;
    int64_t sum[3] = {0, 0, 0}, total = 0;
    // The first pass leaves out samples with luma above 229, so that highlights do not pull the
    // mean away from ordinary skin.
    auto accumulate = [&](bool brightToo) {
        for (const Sample& s : samples) {
            if (!brightToo && luma(s.colour) > 229) continue;
            sum[0] += int64_t{s.weight} * luma(s.colour);
            sum[1] += int64_t{s.weight} * chromaU(s.colour);
            sum[2] += int64_t{s.weight} * chromaV(s.colour);
            total += s.weight;
        }
    };
    accumulate(false);
    // Only reached when every sample is a highlight. The sums are still zero then, and since
    // weights are at least 1 the second pass makes total positive, which the divisions below need.
    if (total == 0) accumulate(true);
    const int32_t my = static_cast<int32_t>(sum[0] / total), mu = static_cast<int32_t>(sum[1] / total),
                  mv = static_cast<int32_t>(sum[2] / total);
    for (Sample& s : samples) {
        const int32_t dy = luma(s.colour) - my, du = chromaU(s.colour) - mu, dv = chromaV(s.colour) - mv;
        // Chroma differences count far more than brightness, and a low weight raises the score.
        // For dy 32, du 4, dv 3 the bracket is 32 + 36 + 32 = 100, which scores 100 at weight 199
        // and 200 at weight 99.
        s.score = (2 * du * du + 4 * dv * dv + dy * dy / 32) * 200 / (s.weight + 1);
    }
    const size_t n = samples.size();
    // Selection sort, lowest score first; the seed choice and the falling strength in grow both
    // depend on this order.
    for (size_t a = 0; a + 1 < n; ++a) {
        size_t best = a;
        for (size_t b = a + 1; b < n; ++b)
            if (samples[b].score < samples[best].score) best = b;
        std::swap(samples[a], samples[best]);
    }
    // The worst tenth can not be chosen by score: 50 samples leave 45 candidates. A single sample
    // gives 0 here, yet still becomes the one seed.
    const int32_t last = static_cast<int32_t>(n) * 9 / 10;
    int32_t i = 0;
    // As the scores ascend, the first hit from the back is the last sample within 600. If there is
    // none, i stays 0 and one seed is still returned.
    for (int32_t k = last - 1; k >= 0; --k)
        if (samples[static_cast<size_t>(k)].score <= 600) {
            i = k;
            break;
        }
    // Very bright skin (highlights) is kept among the seeds.
    for (int32_t k = i; k < last; ++k)
        if (luma(samples[static_cast<size_t>(k)].colour) > 240) std::swap(samples[static_cast<size_t>(k)], samples[static_cast<size_t>(i++)]);
    return i + 1;
}

// Step 11: growth from each seed into the uncertain part of out, never
// lowering a value; the grown pixels' box is returned (inclusive).
FRRect grow(const FMImg& yuv, const FMMyImg* w, FMRectMask* out, const std::vector<Sample>& samples, int32_t seeds,
            std::vector<uint8_t>& visited, std::vector<int32_t>& stack)
{
    const int32_t width = out->width, height = out->height;
    const size_t capacity = stack.size();
    // Starting from the first sample gives a valid box even when no pixel grows. This needs a
    // non-empty sample list.
    FRRect box{samples[0].x, samples[0].y, samples[0].x, samples[0].y};
    int32_t lastVisits = 2;
    for (int32_t k = 0; k < seeds; ++k) {
        // Clearing the whole map is costly, so it is skipped when the previous seed marked no more
        // than one pixel. A mark left that way makes later seeds pass over that pixel. The initial
        // 2 forces a clear for the first seed.
        if (lastVisits > 1) std::fill(visited.begin(), visited.end(), 0);
        lastVisits = 0;
        const Sample& seed = samples[static_cast<size_t>(k)];
        // The first third of the seeds grow at full strength, later ones ever more weakly: of 30
        // seeds, number 9 gets 7680 / 30 = 256 and number 19 gets 7680 / 60 = 128.
        const int32_t strength = std::min(256, seeds * 256 / (3 * k + 3));
        size_t top = 0;
        stack[top++] = seed.y * width + seed.x;
        while (top > 0) {
            const int32_t pos = stack[--top];
            // A pixel can be pushed by several neighbours before it is popped, so the test here is
            // what limits it to one visit per seed.
            if (visited[static_cast<size_t>(pos)]) continue;
            visited[static_cast<size_t>(pos)] = 1;
            ++lastVisits;
            const int32_t x = pos % width, y = pos / width;
            uint8_t& t = out->data[static_cast<ptrdiff_t>(y) * out->pitch + x];
            const int32_t wv = static_cast<uint8_t*>(w->data)[static_cast<ptrdiff_t>(y) * w->step + x];
            // Growth stops at pixels already strong, at those the guidance rules out (0) and at
            // the sure face (255). A seed lying in the sure face therefore ends after a single
            // visit.
            if (t > 219 || wv < 1 || wv > 254) continue;
            const uint8_t* p = yuvAt(yuv, x, y);
            const int32_t dist = _GetDist_Opti(p[0], p[1], p[2], static_cast<uint32_t>(luma(seed.colour)),
                                               static_cast<uint32_t>(chromaU(seed.colour)),
                                               static_cast<uint32_t>(chromaV(seed.colour)));
            // The result is in 8-bit fixed point. Distance 55, guidance 180 and strength 256 give
            // 200 * 180 / 200 * 256 = 46080, which is 180 after the shift; strength 128 gives 90.
            const int64_t value = int64_t{255 - dist} * wv / 200 * strength;
            // 16384 is 64 in this scale, so weaker matches neither write nor spread. An equal
            // value does pass, which lets a seed spread on through pixels an earlier one filled.
            if (value < 16384 || (value >> 8) < t) continue;
            t = static_cast<uint8_t>(std::min<int64_t>(255, value >> 8));
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
            const int32_t next[4][2] = {{x, y + 1}, {x - 1, y}, {x + 1, y}, {x, y - 1}};
            for (const auto& q : next) {
                if (q[0] < 0 || q[0] >= width || q[1] < 0 || q[1] >= height) continue;
                const int32_t np = q[1] * width + q[0];
                // The stack holds one entry per image pixel. When it is nearly full, neighbours
                // are dropped instead of written past its end.
                if (!visited[static_cast<size_t>(np)] && top + 4 <= capacity) stack[top++] = np;
            }
        }
    }
    return box;
}

} // namespace

long FaceMask_SkinLutAttenuate(const FMImg* yuv, __tag_point tl, __tag_point br, uint8_t weight, FMRectMask* mask)
{
    if (!yuv || !mask || !mask->data || !yuv->plane[0]) return kBadValue;
    if (yuv->format != FM_FMT_YUV || yuv->width != mask->width || yuv->height != mask->height) return kBadValue;
    if (mask->width < 1 || mask->height < 1) return 0;
    // The near corner is clamped to a valid pixel and the far one to an exclusive end, so a
    // reversed or outside rectangle never indexes beyond the mask.
    const int32_t top = std::clamp(tl.y, 0, mask->height - 1), bottom = std::clamp(br.y, 0, mask->height);
    const int32_t left = std::clamp(tl.x, 0, mask->width - 1), right = std::clamp(br.x, 0, mask->width);
    for (int32_t y = top; y < bottom; ++y) {
        uint8_t* m = mask->data + static_cast<ptrdiff_t>(y) * mask->pitch;
        for (int32_t x = left; x < right; ++x) {
            const int32_t r = m[x];
            if (r == 0) continue;
            const uint8_t* p = yuvAt(*yuv, x, y);
            const int32_t t = FM_SkinLikelihood(p[0], p[1], p[2]);
            // Moves the value part of the way down to t. With r = 250 and t = 100, weight 40 gives
            // 58000 >> 8 = 226 and weight 128 gives 175.
            if (t < r) m[x] = static_cast<uint8_t>((weight * t + (256 - weight) * r) >> 8);
        }
    }
    return 0;
}

long FaceMaskFromFaceRect(void* mem, const FMImg* crop, const FMFaceRec* face, FMRectMask* out)
{
    if (!crop || !face || !out || !out->data || !crop->plane[0]) return kBadValue;
    // The outline is read as eleven points: a shorter set would be read past its end.
    if (face->pointCount < FM_OUTLINE_POINTS || !face->points) return kBadValue;
    if (!convertible(crop->format) || crop->width != out->width || crop->height != out->height || out->width < 1 ||
        out->height < 1)
        return kBadValue;
    const int32_t width = out->width, height = out->height;

    // Step 1: packed YUV, a cleared output and a cleared guidance mask.
    FMImg yuv{};
    long rc = FM_ImgCreate(mem, &yuv, FM_FMT_YUV, width, height);
    if (rc >= 0) rc = FM_ImgTrans(crop, &yuv);
    FMMyImg* guide = rc >= 0 ? FM_CreateImg(mem, width, height, 8, 1) : nullptr;
    if (rc >= 0 && !guide) rc = kNoMemory;
    if (rc < 0) {
        FM_ImgRelease(mem, &yuv);
        return rc;
    }
    // Cleared row by row, because the caller's pitch may be wider than the image; bytes beyond the
    // width are left alone.
    for (int32_t y = 0; y < height; ++y) std::memset(out->data + static_cast<ptrdiff_t>(y) * out->pitch, 0, static_cast<size_t>(width));
    FMRectMask guideMask{};
    FM_MyImgToMask(&guideMask, guide);

    const __tag_point* p = face->points;
    const __tag_point p0 = p[0], p3 = p[3], p6 = p[6];
    // Step 2: the forehead half ellipse, weakened where the colour is unlike skin.
    const __tag_point mid{(p0.x + p6.x) / 2, (p0.y + p6.y) / 2};
    // The ends lie a seventh of the jaw width outside the jaw points: x of 100 and 240 become 80
    // and 260. The top is the chin mirrored about their midpoint at 0.85 of the distance: midpoint
    // y 100 and chin y 200 give 15.
    FMEllipse forehead{{p0.x + (p0.x - p6.x) / 7, p0.y + (p0.y - p6.y) / 7},
                       {static_cast<int32_t>(mid.x + 0.85 * (mid.x - p3.x)), static_cast<int32_t>(mid.y + 0.85 * (mid.y - p3.y))},
                       {p6.x + (p6.x - p0.x) / 7, p6.y + (p6.y - p0.y) / 7}};
    FRRect drawn{};
    rc = FM_FillEllipseHalf_Weaken(guide, &forehead, 250, &drawn);
    if (rc >= 0) rc = FaceMask_SkinLutAttenuate(&yuv, {drawn.left, drawn.top}, {drawn.right, drawn.bottom}, 40, &guideMask);
    // Step 3: the chin disc.
    if (rc >= 0) {
        // The centre lies beyond the chin by 0.3 of the distance from the jaw midpoint: y 100 and
        // 200 give 230.
        const __tag_point centre{static_cast<int32_t>(p3.x + 0.3 * (p3.x - mid.x)), static_cast<int32_t>(p3.y + 0.3 * (p3.y - mid.y))};
        const float dx = static_cast<float>(p0.x - p6.x), dy = static_cast<float>(p0.y - p6.y);
        const int32_t r = static_cast<int32_t>(0.7 * FSQRT(dx * dx + dy * dy));
        rc = FM_FillCircle_Weaken(guide, &centre, p3, r, 200);
        if (rc >= 0) rc = FaceMask_SkinLutAttenuate(&yuv, {centre.x - r, centre.y - r}, {centre.x + r, centre.y + r}, 128, &guideMask);
    }
    // Step 4: the outline pulled a tenth towards its centre is the sure face.
    if (rc >= 0) {
        int32_t cx = 0, cy = 0;
        FRRect extent{p[0].x, p[0].y, p[0].x, p[0].y};
        for (int32_t k = 0; k < FM_OUTLINE_POINTS; ++k) {
            cx += p[k].x, cy += p[k].y;
            extent = {std::min(extent.left, p[k].x), std::min(extent.top, p[k].y), std::max(extent.right, p[k].x),
                      std::max(extent.bottom, p[k].y)};
        }
        cx /= FM_OUTLINE_POINTS, cy /= FM_OUTLINE_POINTS;
        __tag_point shrunk[FM_OUTLINE_POINTS];
        // Each point keeps nine tenths of its distance from the mean point: with the centre at
        // 100, 200 becomes 190.
        for (int32_t k = 0; k < FM_OUTLINE_POINTS; ++k)
            shrunk[k] = {static_cast<int32_t>(cx + 0.9 * (p[k].x - cx)), static_cast<int32_t>(cy + 0.9 * (p[k].y - cy))};
        // Landmarks may lie off the crop, so their extent is cut to the image before filling.
        const FRRect clip{std::max(0, extent.left), std::max(0, extent.top), std::min(width, extent.right + 1),
                          std::min(height, extent.bottom)};
        rc = FM_FillPolyRgn(mem, out->data, out->pitch, clip, shrunk, FM_OUTLINE_POINTS, 255);
    }
    // Step 5 and 6: the guidance holds the sure face, with an uncertain band round it.
    if (rc >= 0) {
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* g = guide->rows[y];
            const uint8_t* d = out->data + static_cast<ptrdiff_t>(y) * out->pitch;
            // The larger value wins, which carries the 255 of the polygon into the guidance;
            // uncertaintyBand looks for exactly that value.
            for (int32_t x = 0; x < width; ++x) g[x] = std::max(g[x], d[x]);
        }
        // Allocation failures are turned into a code here, since an exception leaving the function
        // would skip the releases below.
        try {
            uncertaintyBand(guide);
        } catch (const std::bad_alloc&) {
            rc = kNoMemory;
        }
    }
    // Steps 7 to 12: seeds, growth and a closing over what grew.
    if (rc >= 0) {
        try {
            std::vector<Sample> samples;
            samples.reserve(kMaxSamples);
            // A positive result is the seed count, not a status; the closing's code replaces it.
            // On a negative one, out keeps the filled polygon.
            rc = pickSeeds(yuv, guide, face->rect, samples);
            if (rc > 0) {
                std::vector<uint8_t> visited(static_cast<size_t>(width) * height);
                std::vector<int32_t> stack(static_cast<size_t>(width) * height);
                const FRRect box = grow(yuv, guide, out, samples, static_cast<int32_t>(rc), visited, stack);
                const int32_t l = std::clamp(box.left, 0, width - 1), t = std::clamp(box.top, 0, height - 1);
                // The grown box is inclusive, so one is added to get exclusive ends.
                const int32_t r = std::clamp(box.right + 1, l, width), b = std::clamp(box.bottom + 1, t, height);
                // A view into out's own memory with the same pitch, which confines the closing to
                // the grown box.
                FMRectMask part{out->data + static_cast<ptrdiff_t>(t) * out->pitch + l, out->pitch, r - l, b - t, {0, 0, r - l, b - t}};
                rc = FM_MaskClose_Cross(mem, &part, 3);
                out->valid = {l, t, r, b};
            }
        } catch (const std::bad_alloc&) {
            rc = kNoMemory;
        }
    }
    FM_ReleaseImg(mem, &guide);
    FM_ImgRelease(mem, &yuv);
    return rc < 0 ? rc : 0;
}

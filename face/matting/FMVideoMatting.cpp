/*
 * Cuts one face out of a video crop by deciding anew only a band of pixels around a region that is
 * already known. FM_FaceMatting_video finds the initial region, collects colour histograms from
 * it, bands either that region or the last frame's mask into a trimap, passes both to
 * FM_Grabcuts_video and filters the mask that comes back. Histogram A holds face colours and B
 * background colours throughout. The other band functions and the previous-mask helpers are not
 * called on that path; they work on whole masks and return their result in place, in out or as a
 * new image.
 */
#include "face/matting/FMVideoMatting.h"

#include "face/matting/FMCleanup.h"
#include "face/matting/FMColorCvt.h"
#include "face/matting/FMFgraph.h"
#include "face/matting/FMGeometry.h"
#include "face/matting/FMInitRegion.h"
#include "face/matting/FMLabel.h"
#include "face/matting/FMLocalMeasure.h"
#include "face/matting/FMMath.h"
#include "face/matting/FMRegionFilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr long kBadValue = -4002;
constexpr long kNull = -4003;
constexpr long kFormat = -4004;
constexpr long kNoMemory = -201;
constexpr uint8_t kUndecided = 128;

// step counts bytes and may exceed the width, so rows are reached through it; widening y first
// keeps the product out of 32-bit arithmetic.
uint8_t* row(const FMMyImg* m, int32_t y) { return static_cast<uint8_t*>(m->data) + static_cast<ptrdiff_t>(y) * m->step; }

bool usable(const FMMyImg* m) { return m && m->data && m->width > 0 && m->height > 0; }

// Owns one work image and releases it on every way out of the scope, with the same mem it was
// created from. It must not be copied, since both copies would release the same image.
struct ImgGuard
{
    void* mem;
    FMMyImg* img = nullptr;
    ~ImgGuard() { FM_ReleaseImg(mem, &img); }
};

// The band marks on a copy: edge pixels of the region mark edgeRows rows or
// edgeCols columns next to their edge, inner boundary pixels a cross of arm.
long bandMarks(FMMyImg* mask, int32_t arm, int32_t edgeRows, int32_t edgeCols)
{
    // Every test reads mask while every mark goes to the packed copy out. Marking in place would
    // turn 255 pixels into 128 and make their neighbours look like new boundary pixels, so the
    // band would grow as the scan moves on.
    const int32_t w = mask->width, h = mask->height;
    std::vector<uint8_t> out;
    try {
        out.resize(static_cast<size_t>(w) * h);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    for (int32_t y = 0; y < h; ++y) std::memcpy(&out[static_cast<size_t>(y) * w], row(mask, y), static_cast<size_t>(w));
    auto in = [&](int32_t x, int32_t y) { return row(mask, y)[x] == 255; };
    auto mark = [&](int32_t x, int32_t y) { out[static_cast<size_t>(y) * w + x] = kUndecided; };
    // The strips are cut to the mask's size so that h - edgeRows and w - edgeCols below cannot go
    // negative.
    edgeRows = std::min(edgeRows, h);
    edgeCols = std::min(edgeCols, w);
    for (int32_t x = 0; x < w; ++x) {
        if (in(x, 0))
            for (int32_t y = 0; y < edgeRows; ++y) mark(x, y);
        if (in(x, h - 1))
            for (int32_t y = h - edgeRows; y < h; ++y) mark(x, y);
    }
    for (int32_t y = 0; y < h; ++y) {
        if (in(0, y))
            for (int32_t x = 0; x < edgeCols; ++x) mark(x, y);
        if (in(w - 1, y))
            for (int32_t x = w - edgeCols; x < w; ++x) mark(x, y);
    }
    // The border rows and columns are left out because the four neighbours are read unchecked;
    // region pixels there get only the strips above. An inner pixel is on the boundary when one of
    // its four neighbours is not 255. With arm 4, a region whose last column is 20 gets columns 16
    // to 24 marked, so the band reaches both into the face and out into the background.
    for (int32_t y = 1; y <= h - 2; ++y)
        for (int32_t x = 1; x <= w - 2; ++x) {
            if (!in(x, y) || (in(x, y - 1) && in(x - 1, y) && in(x + 1, y) && in(x, y + 1))) continue;
            for (int32_t k = std::max(0, x - arm); k <= std::min(w - 1, x + arm); ++k) mark(k, y);
            for (int32_t k = std::max(0, y - arm); k <= std::min(h - 1, y + arm); ++k) mark(x, k);
        }
    for (int32_t y = 0; y < h; ++y) std::memcpy(row(mask, y), &out[static_cast<size_t>(y) * w], static_cast<size_t>(w));
    return 0;
}

int32_t binsOf(uint32_t format) { return format == FM_FMT_BGR ? 16 : 32; }

// ln(total) - ln(count) rounded, 15 for an empty bin.
int32_t terminalOf(int32_t total, int32_t count)
{
    if (count == 0) return 15;
    const float gap = LLOG(total) - LLOG(count);
    return static_cast<int32_t>(static_cast<double>(gap) + 0.5);
}

// The arrays are freed with std::free, so they must come from malloc; nulling the pointers makes a
// second call harmless.
void releasePair(FMHistPair& p)
{
    std::free(p.histA);
    std::free(p.histB);
    p.histA = p.histB = nullptr;
}

} // namespace

// The strips of 5 rows or columns reach as far as a cross of arm 4 centred on the edge pixel: the
// pixel itself and 4 beyond it.
long FM__BandWidth3(void*, FMMyImg* mask)
{
    if (!mask || !mask->data) return kNull;
    if (mask->width <= 4 || mask->height <= 4) return kBadValue;
    return bandMarks(mask, 4, 5, 5);
}

// n = 3 marks rows 0 to 3 under a top edge pixel but only columns 0 to 2 beside a left one.
// Requiring n below both sides keeps the n + 1 rows within the height.
long FM__BandWidth2(void*, FMMyImg* mask, int32_t n)
{
    if (!mask || !mask->data) return kNull;
    if (n < 0 || n >= mask->width || n >= mask->height) return kBadValue;
    return bandMarks(mask, n, n + 1, n);
}

// Distances are negative inside the region, so with a = 3 a pixel at -3 stays 255, those from -2
// to 3 become 128, and one at 4 becomes 0. The mask is rewritten only after the distance image is
// complete.
long FM__BandWidth(void* mem, FMMyImg* mask, int32_t a)
{
    if (!mask || !mask->data) return kNull;
    ImgGuard dist{mem, FM_CreateImg(mem, mask->width, mask->height, 32, 1)};
    if (!dist.img) return kNoMemory;
    const long rc = FM_CalcSignedDistance(mask, dist.img, 255);
    if (rc < 0) return rc;
    for (int32_t y = 0; y < mask->height; ++y) {
        const int32_t* d = reinterpret_cast<const int32_t*>(row(dist.img, y));
        uint8_t* m = row(mask, y);
        for (int32_t x = 0; x < mask->width; ++x) m[x] = d[x] <= -a ? 255 : d[x] <= a ? kUndecided : 0;
    }
    return 0;
}

// Each undecided pixel becomes a graph node tied to the face side (source) and the background side
// (sink) by its colour, and to undecided neighbours by their likeness. The order is link weights,
// nodes, terminal weights, edges, flow, and out is written only when all of them succeeded.
long FM_Grabcuts_video(void* mem, const FMImg* crop, const FMMyImg* trimap, const FMHistPair* hists, FMMyImg* out)
{
    if (!crop || !trimap || !hists || !out || !crop->plane[0] || !trimap->data || !out->data) return kNull;
    const uint32_t f = crop->format;
    if (f != FM_FMT_YUYV && f != FM_FMT_YUV && f != FM_FMT_BGR) return kFormat;
    const int32_t w = crop->width, h = crop->height;
    if (w <= 0 || h <= 0 || trimap->width != w || trimap->height != h || out->width != w || out->height != h)
        return kBadValue;
    if (!hists->histA || !hists->histB) return kNull;
    const int32_t q = hists->bins;
    // The YUYV bin index is written for 32 bins per channel.
    if ((f == FM_FMT_YUYV && q != 32) || q < 1 || q > 256) return kBadValue;

    const size_t pixels = static_cast<size_t>(w) * h;
    std::vector<int32_t> nodeOf, link;
    try {
        // -1 stands for a decided pixel, which gets no node.
        nodeOf.assign(pixels, -1);
        link.assign(2 * pixels, 0);   // [0] the edge below, [1] the edge to the right
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    auto tri = [&](int32_t x, int32_t y) { return row(trimap, y)[x]; };
    auto px = [&](int32_t x, int32_t y) {
        return crop->plane[0] + static_cast<ptrdiff_t>(y) * crop->pitch[0] + (f == FM_FMT_YUYV ? 2 * x : 3 * x);
    };
    int32_t undecided = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (tri(x, y) != kUndecided) continue;
            ++undecided;
            // The differences read the pixel to the right and the one below, so the last column
            // and row are skipped and keep both weights at 0.
            if (x > w - 2 || y > h - 2) continue;
            int32_t* l = &link[2 * (static_cast<size_t>(y) * w + x)];
            if (f == FM_FMT_YUYV) {
                const int32_t c = px(x, y)[0], r = px(x + 1, y)[0], d = px(x, y + 1)[0];
                // The weight falls with the squared luma difference, so the cut prefers to run
                // along strong edges: equal pixels give 3276800, which is 50 in 16.16, and a
                // difference of 9 gives 3276800 / 82 = 39960. The + 1 prevents a division by zero.
                l[1] = 3276800 / ((c - r) * (c - r) + 1);
                l[0] = 3276800 / ((c - d) * (c - d) + 1);
            } else {
                auto delta = [](const uint8_t* a, const uint8_t* b) {
                    int32_t s = 0;
                    for (int k = 0; k < 3; ++k) s += (a[k] - b[k]) * (a[k] - b[k]);
                    return s;
                };
                // Three squared differences are summed here, and the numerator is three times the
                // one used for luma alone.
                l[1] = 9830400 / (delta(px(x, y), px(x + 1, y)) + 1);
                l[0] = 9830400 / (delta(px(x, y), px(x, y + 1)) + 1);
            }
        }

    FMFgraph graph{};
    // A node adds at most two edges, one down and one right, so the edge room grows with the
    // undecided count alone.
    long rc = FM_Alloc_Fgraph(mem, &graph, undecided + 50, 4 * undecided + 50);
    for (size_t i = 0; rc == 0 && i < pixels; ++i) {
        if (static_cast<const uint8_t*>(trimap->data)[(i / w) * trimap->step + i % w] != kUndecided) continue;
        nodeOf[i] = FM_Add_Node(&graph);
        if (nodeOf[i] < 0) rc = -4007;
    }
    // The terminals are crossed on purpose: a colour rare in the background ties the pixel
    // strongly to the source, the face side, and one rare in the face ties it to the sink. A bin
    // with no background samples gives a source weight of 15 * 65536 = 983040.
    auto weigh = [&](int32_t x, int32_t y, int32_t bin) {
        const int32_t faceCount = hists->histA[bin], backCount = hists->histB[bin];
        const int32_t source = terminalOf(hists->countB, backCount);
        const int32_t sink = terminalOf(hists->countA, faceCount);
        FM_Set_t_Weight(&graph, nodeOf[static_cast<size_t>(y) * w + x], source * 65536, sink * 65536);
    };
    if (rc == 0) {
        for (int32_t y = 0; y < h; ++y) {
            if (f == FM_FMT_YUYV) {
                // Two pixels share one U and one V, so the row is walked in pairs, each pixel
                // using its own Y. Y 200, U 100, V 150 falls in bin 25 * 1024 + 12 * 32 + 18 =
                // 26002.
                for (int32_t k = 0; k < w / 2; ++k) {
                    if (tri(2 * k, y) != kUndecided && tri(2 * k + 1, y) != kUndecided) continue;
                    const uint8_t* s = px(2 * k, y);
                    for (int32_t i = 0; i < 2; ++i)
                        if (tri(2 * k + i, y) == kUndecided)
                            weigh(2 * k + i, y, (s[2 * i] >> 3) * 1024 + (s[1] >> 3) * 32 + (s[3] >> 3));
                }
            } else {
                for (int32_t x = 0; x < w; ++x) {
                    if (tri(x, y) != kUndecided) continue;
                    const uint8_t* s = px(x, y);
                    // (s * q) >> 8 maps 0..255 onto 0..q - 1; with 16 bins the value 200 lands in
                    // 12. The channel order must match the one used when the histograms were
                    // filled.
                    weigh(x, y, (((s[0] * q) >> 8) * q + ((s[1] * q) >> 8)) * q + ((s[2] * q) >> 8));
                }
            }
        }
        for (int32_t y = 0; y < h && rc == 0; ++y)
            for (int32_t x = 0; x < w && rc == 0; ++x) {
                if (tri(x, y) != kUndecided) continue;
                const size_t i = static_cast<size_t>(y) * w + x;
                // Looking only down and right adds each neighbouring pair once, with the same
                // capacity in both directions. A decided neighbour gets no edge and so has no pull
                // on the cut.
                if (y < h - 1 && tri(x, y + 1) == kUndecided)
                    rc = FM_Add_Edge(&graph, nodeOf[i], nodeOf[i + w], link[2 * i], link[2 * i]);
                if (rc == 0 && x < w - 1 && tri(x + 1, y) == kUndecided)
                    rc = FM_Add_Edge(&graph, nodeOf[i], nodeOf[i + 1], link[2 * i + 1], link[2 * i + 1]);
            }
    }
    // The link weights now live in the graph, so their memory is given back before the flow runs.
    std::vector<int32_t>().swap(link);
    if (rc == 0) rc = FM_MaxFlow(mem, &graph);
    if (rc == 0)
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* o = row(out, y);
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t t = tri(x, y);
                const int32_t node = nodeOf[static_cast<size_t>(y) * w + x];
                // The node is looked up only for undecided pixels, as the index is -1 elsewhere.
                // Bit 0 of flags marks the background side after the flow.
                o[x] = t == 255 ? 255 : t == kUndecided ? ((graph.nodes[node].flags & 1) ? 0 : 255) : 0;
            }
        }
    FM_Free_Fgraph(mem, &graph);
    return rc;
}

// The initial region is computed even when a previous mask is given, because this frame's face
// colours are taken from it; the previous mask then only supplies the trimap.
long FM_FaceMatting_video(void* mem, const FMImg* crop, const FMFaceRec* face, const FMMyImg* previous,
                          const FMHistPair* stored, FMMyImg* out)
{
    if (!crop || !face || !out || !out->data) return kNull;
    if (face->pointCount > 0 && !face->points) return kBadValue;
    // out is cleared before the remaining checks, so a failure at any step up to the cut leaves an
    // empty mask.
    std::memset(out->data, 0, static_cast<size_t>(out->size));
    const uint32_t f = crop->format;
    if (f != FM_FMT_YUYV && f != FM_FMT_YUV && f != FM_FMT_BGR) return kFormat;
    const int32_t q = binsOf(f);
    if (previous && (!stored || !stored->histA || !stored->histB)) return kNull;
    // The stored arrays are read below as q * q * q cells, 4096 for BGR and 32768 otherwise, so a
    // different bin count would misread them.
    if (previous && stored->bins != q) return kBadValue;

    ImgGuard region{mem, FM_CreateImg(mem, crop->width, crop->height, 8, 1)};
    if (!region.img) return kNoMemory;
    long rc = FM_Init_Face_Rgn(mem, crop, face, region.img);
    if (rc < 0) return rc;
    FMHistPair pair{q, 0, 0, nullptr, nullptr};
    rc = FM_GetHistgram(mem, crop, region.img, 255, 0, &pair);
    if (rc < 0) return rc;
    ImgGuard trimap{mem, nullptr};
    if (!previous) {
        trimap.img = FM_CopyImg(mem, region.img);
    } else {
        // The background is what the earlier frames saw; this frame adds face colours only.
        const size_t cells = static_cast<size_t>(q) * q * q;
        std::memcpy(pair.histB, stored->histB, cells * sizeof(int32_t));
        pair.countB = stored->countB;
        for (size_t i = 0; i < cells; ++i) pair.histA[i] += stored->histA[i];
        pair.countA += stored->countA;
        trimap.img = FM_CopyImg(mem, previous);
    }
    // From here errors travel in rc instead of returning, so that releasePair runs on each path. A
    // previous mask of another size than the crop is turned down inside FM_Grabcuts_video.
    rc = trimap.img ? FM__BandWidth3(mem, trimap.img) : kNoMemory;
    if (rc == 0) rc = FM_Grabcuts_video(mem, crop, trimap.img, &pair, out);
    const int32_t kind = face->pointCount == 95 ? 2 : face->pointCount == 16 ? 1 : 0;
    if (rc == 0) rc = FM_Region_Filter(mem, out, 2, kind, face);
    releasePair(pair);
    return rc;
}

long FM_GetInitRegionByPre(void* mem, const FMMyImg* bgr, const FMMyImg* previous, FMMyImg* out)
{
    if (!usable(bgr) || !usable(previous) || !usable(out)) return kNull;
    if (bgr->channels != 3 || previous->width != bgr->width || previous->height != bgr->height ||
        out->width != bgr->width || out->height != bgr->height)
        return kBadValue;
    ImgGuard yuv{mem, FM_CreateImg(mem, bgr->width, bgr->height, 8, 3)};
    if (!yuv.img) return kNoMemory;
    FM_BGRIMG2YUV(static_cast<const uint8_t*>(bgr->data), static_cast<uint32_t>(bgr->step),
                  static_cast<uint8_t*>(yuv.img->data), static_cast<uint32_t>(yuv.img->step),
                  static_cast<uint32_t>(bgr->width), static_cast<uint32_t>(bgr->height));
    // Rows are copied singly since the two images may have different steps. The erosion must
    // follow the copy and precede the Gaussian step, which works on the shrunken region.
    for (int32_t y = 0; y < out->height; ++y) std::memcpy(row(out, y), row(previous, y), static_cast<size_t>(out->width));
    long rc = FM_Erosion_cross(mem, out, 2);
    if (rc < 0) return rc;
    rc = FM_RemoveReg_byGauss_YUV(yuv.img, out, 2);
    return rc < 0 ? rc : 0;
}

long FM_ModifyMaskByPreMask(void* mem, const FMMyImg* previous, FMMyImg* mask)
{
    if (!usable(previous) || !usable(mask)) return kNull;
    if (previous->width != mask->width || previous->height != mask->height) return kBadValue;
    const int32_t w = mask->width, h = mask->height;
    int32_t px = -1, py = -1, cx = -1, cy = -1;
    FM_GetMaskCenter(previous, 255, &px, &py);
    FM_GetMaskCenter(mask, 255, &cx, &cy);
    // When either centre is missing the previous mask is compared where it stands, without a
    // shift.
    const bool centred = px >= 0 && py >= 0 && cx >= 0 && cy >= 0;
    ImgGuard shifted{mem, FM_CopyImg(mem, previous)};
    if (!shifted.img) return kNoMemory;
    long rc = FM_TranslateMsk(mem, shifted.img, centred ? cx - px : 0, centred ? cy - py : 0);
    if (rc < 0) return rc;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* s = row(shifted.img, y);
        const uint8_t* m = row(mask, y);
        // What remains is the part the previous mask has and this one lacks, the candidates for
        // filling.
        for (int32_t x = 0; x < w; ++x) s[x] = s[x] > m[x] ? 255 : 0;
    }
    rc = FM_Line_Erase2(shifted.img, 5);
    if (rc < 0) return rc;
    ImgGuard in32{mem, FM_CreateImg(mem, w, h, 32, 1)}, labels{mem, FM_CreateImg(mem, w, h, 32, 1)};
    if (!in32.img || !labels.img) return kNoMemory;
    FM_U1to_I32(shifted.img, in32.img);
    FMRegion* regions = nullptr;
    const int32_t n = FM_Connectivity_labeling2(mem, in32.img, 0, labels.img, &regions);
    if (n < 0) return n;
    FRRect box{};
    FM_Get_BoundRect(mask, &box);
    // A piece must stay under a fifth of the box: for a box of 100 by 150 the limit is 3000, and a
    // piece of exactly 3000 is not filled.
    const int64_t limit = int64_t{box.right - box.left} * (box.bottom - box.top) / 5;
    // Labels run from 1 to n with 0 as background, hence n + 1 entries indexed by label and not by
    // position in regions.
    std::vector<char> fill(static_cast<size_t>(n) + 1, 0);
    for (int32_t i = 0; i < n; ++i) {
        const FMRegion& r = regions[i];
        if (r.left >= box.left - 5 && r.right <= box.right + 5 && r.top >= box.top && r.bottom <= box.bottom &&
            r.area < limit && r.label > 0 && r.label <= n)
            fill[static_cast<size_t>(r.label)] = 1;
    }
    std::free(regions);
    for (int32_t y = 0; y < h; ++y) {
        const int32_t* l = reinterpret_cast<const int32_t*>(row(labels.img, y));
        uint8_t* m = row(mask, y);
        for (int32_t x = 0; x < w; ++x)
            if (l[x] > 0 && l[x] <= n && fill[static_cast<size_t>(l[x])]) m[x] = 255;
    }
    return 0;
}

FMMyImg* FM__GetProbalMask_byPre(void* mem, const FRRect* face, const FMMyImg* previous, const FMMyImg* mask)
{
    if (!face || !usable(previous) || !usable(mask)) return nullptr;
    const int32_t w = mask->width, h = mask->height;
    FMMyImg* result = FM_CopyImg(mem, mask);
    if (!result) return nullptr;
    int64_t sum = 0, count = 0;
    for (int32_t y = 0; y < previous->height; ++y) {
        const uint8_t* p = row(previous, y);
        for (int32_t x = 0; x < previous->width; ++x)
            if (p[x]) sum += x, ++count;
    }
    FRRect box{};
    FM_Get_BoundRect(mask, &box);
    // The shift is added when reading: if the previous mask's mean column is 60 and the box centre
    // 50, column 50 reads column 60. An empty previous mask gives 0.
    const int32_t shift = count ? static_cast<int32_t>(sum / count) - (box.left + box.right) / 2 : 0;
    // Coordinates outside the image repeat its nearest border pixel, so a shifted read stays in
    // bounds.
    auto prevAt = [&](const FMMyImg* img, int32_t x, int32_t y) {
        return row(img, std::clamp(y, 0, img->height - 1))[std::clamp(x, 0, img->width - 1)];
    };
    // bottom is inclusive here, while the face rectangle's own bottom is exclusive, hence the - 1.
    const int32_t top = std::max({box.top, face->top, 0}), bottom = std::min({box.bottom, face->bottom - 1, h - 1});
    for (int32_t y = top; y <= bottom; ++y) {
        const uint8_t* m = row(mask, y);
        uint8_t* r = row(result, y);
        for (int32_t x = 0; x < w; ++x)
            if (m[x] != 255) r[x] = prevAt(previous, x + shift, y);
    }
    FMMyImg* eroded = FM_CopyImg(mem, previous);
    if (!eroded || FM_Erosion_cross(mem, eroded, 5) < 0) {
        FM_ReleaseImg(mem, &eroded);
        FM_ReleaseImg(mem, &result);
        return nullptr;
    }
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* m = row(mask, y);
        uint8_t* r = row(result, y);
        // In the rows handled above, r already holds the previous mask, and the eroded mask is 255
        // only where that one was, so these marks arise in the other rows.
        for (int32_t x = 0; x < w; ++x)
            if (m[x] == 0 && r[x] == 0 && prevAt(eroded, x + shift, y) == 255) r[x] = kUndecided;
    }
    FM_ReleaseImg(mem, &eroded);
    return result;
}

/*
 * Splits a YUYV or BGR crop into 255 and 0 pixels by a minimum cut over a graph with one node per
 * pixel. Pixels seeded 255 give a Gaussian colour model and the seeds fill two histograms;
 * terminalOf turns the model and the first histogram into terminal weights, and colour differences
 * between neighbours become the edges. Nodes must exist before weights and edges are set, and the
 * solver runs after both. A single result code carries the first failure past the remaining stages
 * to the common release at the end.
 */
#include "face/matting/FMGrabcut.h"

#include "face/matting/FMFgraph.h"
#include "face/matting/FMHist.h"
#include "face/matting/FMMath.h"
#include "face/matting/FMRegionStat.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr long kNoFace = -4001;
constexpr long kBadValue = -4002;
constexpr long kNull = -4003;
constexpr long kTooLarge = -4007;
constexpr long kNoMemory = -201;

// The crop must not be null; a null image or one without data simply does not match. Depth and
// channels are not compared here.
bool sameSize(const FMMyImg* m, const FMImg* crop)
{
    return m && m->data && m->width == crop->width && m->height == crop->height;
}

const uint8_t* byteRow(const FMMyImg* m, int32_t y)
{
    return static_cast<const uint8_t*>(m->data) + static_cast<ptrdiff_t>(y) * m->step;
}

// The terminal weights of one pixel with colour c, histogram value h and
// seed, before the prior distance (format 33) and the BGR background seed.
struct Terminal
{
    int32_t source, sink;
};

// inv holds 65536 / (variance + 1), a Q16 reciprocal: variance 0 gives 65536 (1.0) and variance 15
// gives 4096.
struct Model
{
    FMGaussModel gauss;
    int32_t inv[3];
    int32_t hmax;
    int32_t k;   // the histogram's share of the face weight, in 2^24
};

// hmax must not be 0, since it is a divisor. The distance sums each channel's squared difference
// over its variance, in Q16. At distance 4 with an empty bin, source is 10 / (4 + 1) = 2, and sink
// is about 0.8 * 15 + 0.2 * 2 = 12.4, cut to 12.
Terminal terminalOf(const Model& m, const int32_t c[3], int32_t h)
{
    int64_t d = 0;
    for (int k = 0; k < 3; ++k) {
        const int64_t diff = c[k] - m.gauss.mean[k];
        // 64 bits are needed: 255 squared times 65536 already passes the 32-bit range.
        d += diff * diff * m.inv[k];
    }
    const int32_t dist = static_cast<int32_t>(d > INT32_MAX ? INT32_MAX : d);
    // An empty bin has no logarithm, so it gets the fixed value 15.
    int32_t likelihood = 15;
    if (h > 0) {
        const float gap = LLOG(m.hmax) - LLOG(h);
        likelihood = static_cast<int32_t>(static_cast<double>(gap) + 0.5);
    }
    const int32_t source = static_cast<int32_t>(
        (int64_t{167772160} / ((dist >> 16) + 1) + int64_t{h} * (m.k / m.hmax)) >> 24);
    const int32_t sink = static_cast<int32_t>((int64_t{likelihood} * 52428 + int64_t{dist >> 17} * 13107) >> 16);
    return {source, sink};
}

} // namespace

void FM_Set_Foreground(uint64_t) {}

long FM_Grabcuts_Img(void* mem, const FMImg* crop, const FMMyImg* seeds, FMMyImg* out, const FMMyImg* distance)
{
    if (!crop || !seeds || !out || !crop->plane[0])
        return kNull;
    const bool yuyv = crop->format == FM_FMT_YUYV;
    if (!yuyv && crop->format != FM_FMT_BGR)
        return kBadValue;
    if (yuyv && (!distance || !distance->data))
        return kNull;
    if (!sameSize(seeds, crop) || !sameSize(out, crop) || (yuyv && !sameSize(distance, crop)) ||
        (yuyv && distance->depth != 32))
        return kBadValue;
    const int32_t w = crop->width, h = crop->height;
    if (w <= 0 || h <= 0)
        return kBadValue;
    // The bound admits at most 81,910 pixels, so 256 x 320 is refused. It also keeps the arc
    // capacity of 4 * pixels within 32 bits.
    const int64_t pixels = int64_t{w} * h;
    if (pixels + 10 > FM_FGRAPH_MAX_NODES)
        return kTooLarge;

    // Neighbour weights: [0] the edge below, [1] the edge to the right.
    std::vector<int32_t> link;
    std::vector<int32_t> nodeOf;
    try {
        link.assign(static_cast<size_t>(2 * pixels), 0);
        nodeOf.assign(static_cast<size_t>(pixels), -1);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    // Two bytes per YUYV pixel put the pixel's own luma at offset 0 for even and odd columns
    // alike; BGR takes three bytes.
    auto px = [&](int32_t x, int32_t y) { return crop->plane[0] + static_cast<ptrdiff_t>(y) * crop->pitch[0] + (yuyv ? 2 * x : 3 * x); };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            int32_t* l = &link[static_cast<size_t>(2 * (int64_t{y} * w + x))];
            if (yuyv) {
                if (x > w - 2 || y > h - 2)
                    continue;
                const int32_t c = px(x, y)[0], r = px(x + 1, y)[0], d = px(x, y + 1)[0];
                // The link is 450 / (difference squared + 1) in 16.16, so similar neighbours are
                // costly to separate: equal lumas give 450, a difference of 7 gives 9. The + 1
                // keeps the divisor from being 0.
                l[1] = 29491200 / ((c - r) * (c - r) + 1);
                l[0] = 29491200 / ((c - d) * (c - d) + 1);
            } else {
                auto delta = [&](const uint8_t* a, const uint8_t* b) {
                    int32_t s = 0;
                    for (int k = 0; k < 3; ++k)
                        s += (a[k] - b[k]) * (a[k] - b[k]);
                    return s;
                };
                if (x <= w - 2)
                    l[1] = 147456000 / (delta(px(x, y), px(x + 1, y)) + 1);
                if (y <= h - 2)
                    l[0] = 147456000 / (delta(px(x, y), px(x, y + 1)) + 1);
            }
        }

    // The graph and histograms start out empty so that the release at the end can run even when an
    // earlier allocation failed.
    FMFgraph graph{};
    FMMyImg* face = FM_CreateImg(mem, w, h, 8, 1);
    FMHist fg{}, bg{};
    // These sizes must agree with the bin formulas further down, which reach 8191 for 8 x 32 x 32
    // and 4095 for 16 x 16 x 16.
    if (yuyv)
        fg = {8, 32, 32, 0, nullptr};
    else
        fg = {16, 16, 16, 0, nullptr};
    bg = fg;
    // A pixel adds at most two edges, below and right, of two arcs each, hence 4 * pixels.
    long code = face ? FM_Alloc_Fgraph(mem, &graph, static_cast<int32_t>(pixels + 10), static_cast<int32_t>(4 * pixels))
                     : kNoMemory;
    if (code == 0)
        code = FM_HistCreate(mem, &fg) == 0 && FM_HistCreate(mem, &bg) == 0 && fg.bins && bg.bins ? 0 : kNoMemory;
    Model model{};
    if (code == 0) {
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* s = byteRow(seeds, y);
            uint8_t* f = face->rows[y];
            for (int32_t x = 0; x < w; ++x)
                f[x] = s[x] == 255 ? 255 : 0;
        }
        FM_Regn_Gauss(crop, face, &model.gauss);
        for (int64_t i = 0; i < pixels; ++i)
            nodeOf[static_cast<size_t>(i)] = FM_Add_Node(&graph);
        code = yuyv ? FM_Hist_TriLinear_YUYV(crop, seeds, &fg, &bg) : FM_Histo_TriLinear_BGR(crop, seeds, &fg, &bg);
    }
    // Must come before the weights, because terminalOf divides by the peak.
    if (code == 0 && fg.peak == 0)
        code = kNoFace;
    if (code == 0) {
        model.hmax = fg.peak;
        model.k = yuyv ? 335544320 : 167772160;
        for (int k = 0; k < 3; ++k)
            model.inv[k] = 65536 / (model.gauss.var[k] + 1);
        auto setWeights = [&](int32_t x, int32_t y, const int32_t c[3], int32_t bin) {
            Terminal t = terminalOf(model, c, fg.bins[bin]);
            int64_t sink = t.sink;
            if (yuyv) {
                // Distances of 0 or less and the value 1 << 30 add nothing; others count double
                // towards the sink.
                const int32_t d = reinterpret_cast<const int32_t*>(byteRow(distance, y))[x];
                if (d > 0 && d != (1 << 30))
                    sink += 2 * int64_t{d};
            }
            const uint8_t seed = byteRow(seeds, y)[x];
            int64_t source = t.source;
            if (seed == 255)
                source += 100;
            // In BGR a seed of 0 loses its whole source weight. In YUYV such a pixel keeps its
            // colour weights.
            if (!yuyv && seed == 0) {
                source = 0;
                sink += 50;
            }
            // 32767 * 65536 still fits in 32 bits, while 32768 * 65536 would not.
            sink = sink > 32767 ? 32767 : sink;
            FM_Set_t_Weight(&graph, nodeOf[static_cast<size_t>(int64_t{y} * w + x)], static_cast<int32_t>(source * 65536),
                            static_cast<int32_t>(sink * 65536));
        };
        for (int32_t y = 0; y < h; ++y) {
            if (yuyv) {
                for (int32_t k = 0; k < w / 2; ++k) {
                    const uint8_t* q = px(2 * k, y);
                    for (int i = 0; i < 2; ++i) {
                        // The two pixels of a YUYV pair have their own luma, at bytes 0 and 2, and
                        // share the chroma at bytes 1 and 3.
                        const int32_t c[3] = {q[2 * i], q[1], q[3]};
                        const int32_t bin = ((c[0] * 8) >> 8) * 1024 + ((c[1] * 32) >> 8) * 32 + ((c[2] * 32) >> 8);
                        setWeights(2 * k + i, y, c, bin);
                    }
                }
            } else {
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t* q = px(x, y);
                    const int32_t c[3] = {q[0], q[1], q[2]};
                    const int32_t bin = ((c[0] * 16) >> 8) * 256 + ((c[1] * 16) >> 8) * 16 + ((c[2] * 16) >> 8);
                    setWeights(x, y, c, bin);
                }
            }
        }
        // Equal capacities both ways make a link cost the same whichever side each pixel falls on.
        for (int32_t y = 0; y < h && code == 0; ++y)
            for (int32_t x = 0; x < w && code == 0; ++x) {
                const int64_t i = int64_t{y} * w + x;
                const int32_t* l = &link[static_cast<size_t>(2 * i)];
                if (y < h - 1)
                    code = FM_Add_Edge(&graph, nodeOf[i], nodeOf[i + w], l[0], l[0]);
                if (code == 0 && x < w - 1)
                    code = FM_Add_Edge(&graph, nodeOf[i], nodeOf[i + 1], l[1], l[1]);
            }
        // The weights now live in the arcs. Swapping with an empty vector gives the memory back
        // before the solver runs, which clear() would not do.
        std::vector<int32_t>().swap(link);
        if (code == 0)
            code = FM_MaxFlow(mem, &graph);
        // The output is written only after a successful solve, so a failure leaves its contents
        // alone. Free nodes have the flag at 0 and become 255.
        if (code == 0)
            for (int32_t y = 0; y < h; ++y) {
                uint8_t* o = static_cast<uint8_t*>(out->data) + static_cast<ptrdiff_t>(y) * out->step;
                for (int32_t x = 0; x < w; ++x)
                    o[x] = graph.nodes[nodeOf[static_cast<size_t>(int64_t{y} * w + x)]].flags & 1 ? 0 : 255;
            }
    }
    FM_HistRelease(mem, &fg);
    FM_HistRelease(mem, &bg);
    FM_ReleaseImg(mem, &face);
    FM_Free_Fgraph(mem, &graph);
    return code;
}

// The face matting's whole-image work beside OpenCV on a 1920 x 1080 frame:
// the four main-road converters (BGR to packed YUV and back beside
// cvtColor's YCrCb pair, YUYV to BGR beside its YUYV decode; the YUYV
// encode, which OpenCV lacks, alone), the closing with a cross of arm 3
// beside morphologyEx, and the counting histogram beside calcHist. Ours and
// the reference run in turns in the same iterations, each first every other
// time; OpenCV on all cores (cv_threads 0) or on one, ours on the calling
// thread. Counters: our median (ms, mpix_s), the reference's (ref_ms) and
// the ratio of the times (ours / reference; below 1 is faster). The
// max-flow graph on a 20,000-pixel crop and on 81,920 nodes beside OpenCV's
// GCGraph<int>, building and solving timed apart; the labelling of a
// face-sized mask beside connectedComponentsWithStats (8-connected, SAUF).

#include "face/matting/FMColorCvt.h"
#include "face/matting/FMFgraph.h"
#include "face/matting/FMHist.h"
#include "face/matting/FMLabel.h"
#include "face/matting/FMMask.h"

#include "face/face_bench_timing.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/imgproc/detail/gcgraph.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// Times the matting's image converters, mask closing, histogram, max-flow graph and labelling,
// with an OpenCV counterpart wherever one exists. The full-frame benchmarks prepare their input
// once, then pass two closures to compare(), which sets OpenCV's thread count, runs both through
// faceBenchAlternate and leaves the counters and label to report(). The YUYV encode has its own
// loop but shares report(). Max-flow times building and solving separately, so it alternates the
// two sides itself, and labelling fixes OpenCV to one thread. All of them report manual time,
// since an iteration may also contain the reference's work.
constexpr int kW = 1920, kH = 1080;
constexpr double kMegapixels = kW * double(kH) / 1e6;

// Built on first use and shared by every caller, so the benchmarks must only read it. The fixed
// seed gives the same pixels in each run, and the blur ties neighbouring pixels together where raw
// noise would not.
const cv::Mat& frame()
{
    static const cv::Mat p = [] {
        cv::Mat r(kH, kW, CV_8UC3);
        cv::RNG rng(32);
        rng.fill(r, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(r, r, cv::Size(5, 5), 1.5);
        return r;
    }();
    return p;
}

void report(benchmark::State& state, double ms, const char* reference, double ref)
{
    state.counters["ms"] = ms;
    state.counters["mpix_s"] = ms > 0 ? kMegapixels / (ms / 1000.0) : 0;
    char label[160];
    if (reference) {
        state.counters["ref_ms"] = ref;
        state.counters["ratio"] = ref > 0 ? ms / ref : 0;
        std::snprintf(label, sizeof label, "%.1f Mpix/s vs %s %.1f Mpix/s: ratio %.2f", kMegapixels / (ms / 1000.0),
                      reference, kMegapixels / (ref / 1000.0), ref > 0 ? ms / ref : 0.0);
    } else {
        std::snprintf(label, sizeof label, "%.1f Mpix/s (no OpenCV counterpart)", kMegapixels / (ms / 1000.0));
    }
    state.SetLabel(label);
}

// Needs a benchmark registered with an Arg, because range(0) is the OpenCV thread count; 0 keeps
// the default. The count is global to OpenCV, so it is put back at the end, after threads_cv has
// recorded the one in force during the timing.
void compare(benchmark::State& state, const char* reference, const std::function<void()>& ours,
             const std::function<void()>& theirs)
{
    const int defaultThreads = cv::getNumThreads();
    if (state.range(0) > 0)
        cv::setNumThreads(static_cast<int>(state.range(0)));
    double ms = 0, ref = 0;
    faceBenchAlternate(state, ours, theirs, &ms, &ref);
    report(state, ms, reference, ref);
    state.counters["threads_cv"] = cv::getNumThreads();
    cv::setNumThreads(defaultThreads);
}

// Our output is allocated up front. The reference's is allocated by its first cvtColor and reused
// afterwards, as size and type stay the same.
void BM_BgrToYuv(benchmark::State& state)
{
    const cv::Mat& src = frame();
    cv::Mat ours(kH, kW, CV_8UC3), theirs;
    compare(state, "cv::cvtColor(BGR2YCrCb)",
            [&] {
                FM_BGRIMG2YUV(src.data, uint32_t(src.step), ours.data, uint32_t(ours.step), kW, kH);
                benchmark::DoNotOptimize(ours.data);
            },
            [&] {
                cv::cvtColor(src, theirs, cv::COLOR_BGR2YCrCb);
                benchmark::DoNotOptimize(theirs.data);
            });
}

// The BGR frame's bytes are read as if they were YUV triples. The colours mean nothing, but both
// sides convert the same input.
void BM_YuvToBgr(benchmark::State& state)
{
    const cv::Mat& src = frame();
    cv::Mat ours(kH, kW, CV_8UC3), theirs;
    compare(state, "cv::cvtColor(YCrCb2BGR)",
            [&] {
                FM_YUVIMG2BGR(src.data, uint32_t(src.step), ours.data, uint32_t(ours.step), kW, kH);
                benchmark::DoNotOptimize(ours.data);
            },
            [&] {
                cv::cvtColor(src, theirs, cv::COLOR_YCrCb2BGR);
                benchmark::DoNotOptimize(theirs.data);
            });
}

void BM_YuyvToBgr(benchmark::State& state)
{
    cv::Mat yuyv(kH, kW, CV_8UC2);
    // The upper bound is exclusive, so bytes cover 0 to 255. randu draws from OpenCV's default
    // generator, not from a seed set here.
    cv::randu(yuyv, 0, 256);
    cv::Mat ours(kH, kW, CV_8UC3), theirs;
    compare(state, "cv::cvtColor(YUV2BGR_YUYV)",
            [&] {
                FM_YUYVIMG2BGR(yuyv.data, uint32_t(yuyv.step), ours.data, uint32_t(ours.step), kW, kH);
                benchmark::DoNotOptimize(ours.data);
            },
            [&] {
                cv::cvtColor(yuyv, theirs, cv::COLOR_YUV2BGR_YUYV);
                benchmark::DoNotOptimize(theirs.data);
            });
}

// Registered without an Arg, so it can't go through compare(), which reads range(0). It collects
// its own times, gives each iteration's to the library in seconds and reports the median.
void BM_BgrToYuyv(benchmark::State& state)
{
    const cv::Mat& src = frame();
    cv::Mat out(kH, kW, CV_8UC2);
    std::vector<double> times;
    for (auto _ : state) {
        const double t = faceBenchMilliseconds([&] {
            FM_BGRIMG2YUYV(src.data, uint32_t(src.step), out.data, uint32_t(out.step), kW, kH);
            benchmark::DoNotOptimize(out.data);
        });
        times.push_back(t);
        state.SetIterationTime(t / 1000.0);
    }
    report(state, faceBenchMedian(times), nullptr, 0);
}

void BM_CloseCross3(benchmark::State& state)
{
    cv::Mat mask(kH, kW, CV_8U), theirs;
    cv::randu(mask, 0, 256);
    // Only values above 200 become 255, which sets about 55 of every 256 pixels, or 21%.
    cv::threshold(mask, mask, 200, 255, cv::THRESH_BINARY);
    FMRectMask m{};
    FM_MaskCreate(nullptr, &m, kW, kH);
    // An arm of 3 on each side of the centre makes a cross 2 * 3 + 1 = 7 wide, matching the 3
    // passed to our closing.
    const cv::Mat cross = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(7, 7));
    compare(state, "cv::morphologyEx(CLOSE, cross 7)",
            [&] {
                // Our closing works in place, so the mask is restored before each run; otherwise
                // later iterations would close an already closed mask. The copy goes row by row
                // because the pitch may differ from the width, and its cost counts in our time.
                for (int y = 0; y < kH; ++y)
                    std::memcpy(m.data + size_t(y) * m.pitch, mask.ptr(y), kW);
                FM_MaskClose_Cross(nullptr, &m, 3);
                benchmark::DoNotOptimize(m.data);
            },
            [&] {
                cv::morphologyEx(mask, theirs, cv::MORPH_CLOSE, cross);
                benchmark::DoNotOptimize(theirs.data);
            });
    FM_MaskRelease(nullptr, &m);
}

void BM_HistogramYuyv32(benchmark::State& state)
{
    const cv::Mat& src = frame();
    FMImg img{};
    FM_ImgCreate(nullptr, &img, FM_FMT_YUYV, kW, kH);
    FM_BGRIMG2YUYV(src.data, uint32_t(src.step), img.plane[0], uint32_t(img.pitch[0]), kW, kH);
    FMMyImg* labels = FM_CreateImg(nullptr, kW, kH, 8, 1);
    // A view of the labels' own memory: filling labelMat fills the image that our histogram reads,
    // and calcHist takes the same view as its mask.
    cv::Mat labelMat(kH, kW, CV_8U, labels->data, labels->step);
    cv::randu(labelMat, 0, 2);
    // randu gave 0 or 1, so the labels become 0 or 255, the two values passed to FM_CalcHistogram
    // below.
    labelMat *= 255;
    FMHist fg{32, 32, 32, 0, nullptr}, bg{32, 32, 32, 0, nullptr};
    FM_HistCreate(nullptr, &fg);
    FM_HistCreate(nullptr, &bg);
    // The reference counts the same pixels: the YUYV crop as a 3-channel view.
    cv::Mat yuv(kH, kW, CV_8UC3), hist;
    FM_BGRIMG2YUV(src.data, uint32_t(src.step), yuv.data, uint32_t(yuv.step), kW, kH);
    // 32 bins over 0 to 256 are 8 levels wide each, so a value of 100 falls in bin 12.
    const int channels[] = {0, 1, 2}, sizes[] = {32, 32, 32};
    const float range[] = {0, 256};
    const float* ranges[] = {range, range, range};
    compare(state, "cv::calcHist (one mask)",
            [&] {
                // Our call is given both labels and both histograms, whereas the reference counts
                // only the pixels whose mask is nonzero.
                FM_CalcHistogram(&img, labels, 255, 0, &fg, &bg);
                benchmark::DoNotOptimize(fg.bins);
            },
            [&] {
                cv::calcHist(&yuv, 1, channels, labelMat, hist, 3, sizes, ranges);
                benchmark::DoNotOptimize(hist.data);
            });
    FM_HistRelease(nullptr, &fg);
    FM_HistRelease(nullptr, &bg);
    FM_ReleaseImg(nullptr, &labels);
    FM_ImgRelease(nullptr, &img);
}

} // namespace

BENCHMARK(BM_BgrToYuv)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YuvToBgr)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YuyvToBgr)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// No Arg here: the encode has no OpenCV side whose threads could be set.
BENCHMARK(BM_BgrToYuyv)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseCross3)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistogramYuyv32)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

namespace {

// A 4-connected grid with a blob of source preference, as a face crop's
// graph looks: terminal weights and neighbour capacities in 16.16.
struct GridWeights
{
    int w, h;
    std::vector<int> s, t, right, down;
    // The fixed seed makes every GridWeights of one size identical, so runs solve the same
    // problem.
    GridWeights(int width, int height) : w(width), h(height)
    {
        cv::RNG rng(5);
        const int n = w * h;
        s.resize(n), t.resize(n), right.resize(n), down.resize(n);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int i = y * w + x;
                // Distance from the centre in units of half the shorter side. On a 160 x 125 grid
                // that unit is 62.5, so the blob ends at 0.6 * 62.5 = 37.5 pixels and the corner
                // (0, 0) lies at about 1.62.
                const double r = std::hypot(x - w / 2.0, y - h / 2.0) / (std::min(w, h) / 2.0);
                // Inside the blob s is 40000 to 69999 and t, set next, 2000 to 31999; outside they
                // swap. The ranges don't overlap, so each node's own weights clearly favour one
                // side, while the noise keeps them uneven.
                s[i] = (r < 0.6 ? 40000 : 2000) + rng.uniform(0, 30000);
                t[i] = (r < 0.6 ? 2000 : 40000) + rng.uniform(0, 30000);
                right[i] = 20000 + rng.uniform(0, 40000);
                down[i] = 20000 + rng.uniform(0, 40000);
            }
    }
    // Feeds the same graph to either library through three callbacks. Nodes are added in index
    // order, each before its terminal weights, and all of them exist before the first edge names a
    // neighbour.
    template <typename Node, typename Term, typename Edge>
    void build(Node node, Term term, Edge edge) const
    {
        for (int i = 0; i < w * h; ++i) {
            node();
            term(i, s[i], t[i]);
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int i = y * w + x;
                // The last column has no right neighbour and the last row none below, so their
                // stored weights go unused. Without these tests an edge would wrap to the next row
                // or point past the last node.
                if (x + 1 < w)
                    edge(i, i + 1, right[i]);
                if (y + 1 < h)
                    edge(i, i + w, down[i]);
            }
    }
};

// Build and solve timed apart, ours and GCGraph in turns; the iteration's
// time is our build and solve.
void maxFlowBeside(benchmark::State& state, int w, int h)
{
    const GridWeights grid(w, h);
    const int n = w * h;
    std::vector<double> ourBuild, ourSolve, refBuild, refSolve;
    bool oursFirst = true;
    for (auto _ : state) {
        // Each side starts from a new graph every iteration, because solving uses up the
        // capacities. Allocation counts as building; releasing the graph is outside both timings.
        auto ours = [&] {
            FMFgraph g{};
            double solve = 0;
            const double build = faceBenchMilliseconds([&] {
                // Room for 4n covers both directions of every edge: 160 x 125 has 39,715 neighbour
                // pairs, so 79,430 directed edges against 80,000.
                FM_Alloc_Fgraph(nullptr, &g, n, 4 * n);
                grid.build([&] { FM_Add_Node(&g); }, [&](int i, int s, int t) { FM_Set_t_Weight(&g, i, s, t); },
                           [&](int i, int j, int c) { FM_Add_Edge(&g, i, j, c, c); });
            });
            solve = faceBenchMilliseconds([&] { FM_MaxFlow(nullptr, &g); });
            benchmark::DoNotOptimize(g.flow);
            FM_Free_Fgraph(nullptr, &g);
            ourBuild.push_back(build);
            ourSolve.push_back(solve);
        };
        auto theirs = [&] {
            cv::detail::GCGraph<int> g;
            const double build = faceBenchMilliseconds([&] {
                g.create(n, 4 * n);
                grid.build([&] { g.addVtx(); }, [&](int i, int s, int t) { g.addTermWeights(i, s, t); },
                           [&](int i, int j, int c) { g.addEdges(i, j, c, c); });
            });
            int flow = 0;
            const double solve = faceBenchMilliseconds([&] { flow = g.maxFlow(); });
            benchmark::DoNotOptimize(flow);
            refBuild.push_back(build);
            refSolve.push_back(solve);
        };
        if (oursFirst)
            ours(), theirs();
        else
            theirs(), ours();
        // Swapping the order each time keeps either side from always running on the caches the
        // other left behind.
        oursFirst = !oursFirst;
        // Both back() values belong to this iteration, as ours() has pushed exactly one of each by
        // now.
        state.SetIterationTime((ourBuild.back() + ourSolve.back()) / 1000.0);
    }
    // The four medians are taken independently, so a build and a solve median may come from
    // different iterations. The ratio below compares solving only.
    const double ob = faceBenchMedian(ourBuild), os = faceBenchMedian(ourSolve);
    const double rb = faceBenchMedian(refBuild), rs = faceBenchMedian(refSolve);
    state.counters["build_ms"] = ob;
    state.counters["solve_ms"] = os;
    state.counters["ref_build_ms"] = rb;
    state.counters["ref_solve_ms"] = rs;
    state.counters["ratio"] = rs > 0 ? os / rs : 0;
    char label[200];
    std::snprintf(label, sizeof label, "%d nodes: build %.2f / solve %.2f ms vs GCGraph<int> %.2f / %.2f ms: solve ratio %.2f",
                  n, ob, os, rb, rs, rs > 0 ? os / rs : 0.0);
    state.SetLabel(label);
}

void BM_MaxFlowFaceCrop(benchmark::State& state) { maxFlowBeside(state, 160, 125); }   // 20,000 pixels
void BM_MaxFlowLargest(benchmark::State& state) { maxFlowBeside(state, 320, 256); }    // 81,920 nodes

} // namespace

BENCHMARK(BM_MaxFlowFaceCrop)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaxFlowLargest)->UseManualTime()->Unit(benchmark::kMillisecond);

namespace {

void BM_Labelling(benchmark::State& state)
{
    // A 320 x 256 mask of blobs and specks, as a cut face mask with noise.
    cv::Mat mask(256, 320, CV_8U);
    cv::randu(mask, 0, 256);
    // Blurring turns single-pixel noise into patches around the mid level, and the cut at 128 then
    // sets roughly half of them.
    cv::GaussianBlur(mask, mask, cv::Size(9, 9), 3);
    cv::threshold(mask, mask, 128, 255, cv::THRESH_BINARY);
    mask.row(0).setTo(0);
    mask.col(0).setTo(0);
    // Our labelling gets 32-bit pixels, so the byte mask is widened into this image below, keeping
    // its 0 and 255.
    FMMyImg* input = FM_CreateImg(nullptr, mask.cols, mask.rows, 32, 1);
    FMMyImg* labels = FM_CreateImg(nullptr, mask.cols, mask.rows, 32, 1);
    for (int y = 0; y < mask.rows; ++y)
        for (int x = 0; x < mask.cols; ++x)
            reinterpret_cast<int32_t*>(input->rows[y])[x] = mask.at<uint8_t>(y, x);
    cv::Mat cvLabels, stats, centroids;
    const int defaultThreads = cv::getNumThreads();
    cv::setNumThreads(1);
    double ms = 0, ref = 0;
    faceBenchAlternate(
        state,
        [&] {
            // The call hands back a region array that the caller must free. That happens within
            // the timed closure, so it counts in our time and doesn't pile up over the iterations.
            FMRegion* regions = nullptr;
            benchmark::DoNotOptimize(FM_Connectivity_labeling2(nullptr, input, 0, labels, &regions));
            std::free(regions);
        },
        [&] {
            // Uses 8-connectivity and also computes statistics and centroids, so the reference's
            // time covers more than the label image.
            benchmark::DoNotOptimize(
                cv::connectedComponentsWithStats(mask, cvLabels, stats, centroids, 8, CV_32S, cv::CCL_SAUF));
        },
        &ms, &ref);
    cv::setNumThreads(defaultThreads);
    state.counters["ms"] = ms;
    state.counters["ref_ms"] = ref;
    state.counters["ratio"] = ref > 0 ? ms / ref : 0;
    char label[160];
    std::snprintf(label, sizeof label, "320x256: %.3f ms vs connectedComponentsWithStats %.3f ms: ratio %.2f", ms, ref,
                  ref > 0 ? ms / ref : 0.0);
    state.SetLabel(label);
    FM_ReleaseImg(nullptr, &input);
    FM_ReleaseImg(nullptr, &labels);
}

} // namespace

BENCHMARK(BM_Labelling)->UseManualTime()->Unit(benchmark::kMillisecond);

// Haze removal and the guided filters on a 24-megapixel photo, beside
// OpenCV's reference guided filter on the same input.
//
// The Ratio benchmarks time both filters in the same iteration and report
// ximgproc_ms / ours_ms as "speedup" (above 1: ours is faster).

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc/edge_filter.hpp>

#include "QtAlgorithms/QOpenCV/dehazing/dehaze/dehaze.h"
#include "QtAlgorithms/QOpenCV/tools/fastguidedfilter/fastguidedfilter.h"
#include "QtAlgorithms/QOpenCV/tools/guidedfilter/guidedfilter.h"
#include "testsupport/quiet_stdout.h"

namespace {

struct Photo
{
    cv::Mat hazy;  // 6000 x 4000, 8-bit BGR, with haze added
    cv::Mat guide; // its luminance, float 0..1
    cv::Mat input; // a float map to filter: a noisy colour plane
};

const Photo& photo()
{
    static const Photo p = [] {
        Photo r;
        const cv::Mat small = cv::imread(std::string(PX_SOURCE_DIR) + "/tests/data/coffee.png");
        if (small.empty())
            throw std::runtime_error("tests/data/coffee.png is missing");
        cv::Mat big;
        cv::resize(small, big, cv::Size(6000, 4000), 0, 0, cv::INTER_CUBIC);
        big.convertTo(r.hazy, CV_8UC3, 0.6, 0.4 * 230);
        cv::Mat gray;
        cv::cvtColor(r.hazy, gray, cv::COLOR_BGR2GRAY);
        gray.convertTo(r.guide, CV_32F, 1.0 / 255);
        std::vector<cv::Mat> ch;
        cv::split(r.hazy, ch);
        ch[2].convertTo(r.input, CV_32F, 1.0 / 255);
        cv::Mat noise(r.input.size(), CV_32F);
        cv::RNG rng(3);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, 0.03);
        r.input += noise;
        return r;
    }();
    return p;
}

void BM_DeHaze(benchmark::State& state)
{
    const Photo& p = photo();
    const int radius = int(state.range(0));
    QuietStdout quiet;
    cv::Mat out;
    for (auto _ : state) {
        pxcv::DeHaze(radius, 0.1, 0.95, 0.00001).imageHazeRemove(p.hazy, out);
        benchmark::DoNotOptimize(out.data);
    }
    state.counters["Mpix/s"] = benchmark::Counter(double(p.hazy.total()) * 1e-6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DeHaze)->Arg(24)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

enum Filter { Fast = 0, Plain = 1 };

cv::Mat runOurs(Filter f, const Photo& p, int r, double eps)
{
    return f == Fast ? pxcv::fastGuidedFilter(p.guide, p.input, r, 4, eps, -1)
                     : pxcv::guidedFilter(p.guide, p.input, r, eps, -1);
}

// args: filter (0 fast with s = 4, 1 plain), radius
void BM_GuidedFilterRatio(benchmark::State& state)
{
    const Photo& p = photo();
    const Filter f = Filter(state.range(0));
    const int r = int(state.range(1));
    const double eps = 0.00001;
    double ours = 0;
    double reference = 0;
    cv::Mat q;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        q = runOurs(f, p, r, eps);
        auto t1 = std::chrono::steady_clock::now();
        cv::ximgproc::guidedFilter(p.guide, p.input, q, r, eps, -1);
        auto t2 = std::chrono::steady_clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        ours += a;
        reference += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ours / n * 1e3;
    state.counters["ximgproc_ms"] = reference / n * 1e3;
    state.counters["speedup"] = reference / ours;
}
BENCHMARK(BM_GuidedFilterRatio)
    ->ArgNames({"plain", "r"})
    ->Args({Fast, 192}) // the haze remover's setting at radius 24
    ->Args({Fast, 8})
    ->Args({Plain, 192})
    ->Args({Plain, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

// The Adjust tool's tone chain on a 24-megapixel image (6000 x 4000), each
// figure beside its floor, measured in the same iterations so that both see
// the same machine:
//
//   - the chain with every Adjust control away from neutral, beside one
//     memcpy of the image: at most 15 times the copy on all cores without
//     the cross-processing look (no control switches it on), 18 with it,
//     and at most 50 times on one core;
//   - Exposure alone, beside a plain 256-entry table look-up over the image
//     on all cores (aim: at most 3 times the look-up).
//
// The counters give the medians in milliseconds (ms and floor_ms), their
// ratio, the aim and the thread count the chain ran on; the label says the
// same in words. The chain runs on the process's thread pool; the /threads:1
// rows run it on the calling thread alone, for the scaling. The last table
// runs one control at a time, to see where the chain spends its time.
//
// Each iteration runs the floor and the chain, in turns first, each on its
// own copy of the input restored just before (not timed). The engine is created and warmed up once, as the
// Adjust controller keeps it: the one-time exposure analysis and the first
// allocation of the working memory are outside the loop.

#include "engines/tone/PXLomoEngine.h"
#include "testsupport/tone_settings.h"
#include "imaging/PXParallel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kStride = kWidth * 3;

const std::vector<uint8_t>& sourceImage()
{
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> img(std::size_t(kStride) * kHeight);
        uint32_t seed = 1;
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = img.data() + std::size_t(y) * kStride;
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int n = int(seed >> 27);   // 0..31 of texture
                row[3 * x] = uint8_t(x * 200 / kWidth + n);
                row[3 * x + 1] = uint8_t(y * 180 / kHeight + 30 + n);
                row[3 * x + 2] = uint8_t((x + y) * 150 / (kWidth + kHeight) + 60 + n);
            }
        }
        return img;
    }();
    return image;
}

using tonetest::everyControlOn;

PXLomoEngineParam exposureOnly()
{
    PXLomoEngineParam p;
    p.exposure = 25;
    return p;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The floors.
void copyImage(const std::vector<uint8_t>& src, std::vector<uint8_t>& dst)
{
    std::memcpy(dst.data(), src.data(), src.size());
}

// p[i] = table[p[i]], written as plainly as it gets.
void lookUp(uint8_t* p, std::size_t n, const uint8_t* table)
{
    for (std::size_t i = 0; i < n; ++i)
        p[i] = table[p[i]];
}

void tableLookUpOnAllCores(std::vector<uint8_t>& img)
{
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(256);
        for (int i = 0; i < 256; ++i)
            t[std::size_t(i)] = uint8_t(255 - i / 2);
        return t;
    }();
    uint8_t* data = img.data();
    PXParallelRows(kHeight, [data](int y0, int y1) {
        lookUp(data + std::size_t(y0) * kStride, std::size_t(y1 - y0) * kStride, table.data());
    });
}

// Runs the floor and the chain in each iteration and reports both medians,
// their ratio against the aim, and the thread count.
void chainBesideFloor(benchmark::State& state, const PXLomoEngineParam& param, const char* floorName,
                      const std::function<void(std::vector<uint8_t>&)>& floor, double aim)
{
    const int threads = int(state.range(0));
    PXScopedThreadCount count(threads > 0 ? threads : PXParallelThreadCount());
    const std::vector<uint8_t>& src = sourceImage();
    std::vector<uint8_t> work(src.size());
    std::vector<uint8_t> floorWork(src.size());
    PXLomoEngine engine(kWidth, kHeight);
    engine.setEngineParam(param);
    copyImage(src, work);
    engine.runLomo(work.data(), kWidth, kHeight, kStride);   // first run: handles, analysis, working memory
    floor(floorWork);

    std::vector<double> chainMs, floorMs;
    auto timeFloor = [&] {
        copyImage(src, floorWork);
        const auto start = std::chrono::steady_clock::now();
        floor(floorWork);
        floorMs.push_back(msSince(start));
        benchmark::ClobberMemory();
    };
    auto timeChain = [&] {
        copyImage(src, work);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = engine.runLomo(work.data(), kWidth, kHeight, kStride);
        const double ms = msSince(start);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
        chainMs.push_back(ms);
        return ms;
    };
    for (auto _ : state) {
        // Taking turns at going first, so neither profits from the other.
        double ms;
        if (chainMs.size() % 2) {
            ms = timeChain();
            timeFloor();
        } else {
            timeFloor();
            ms = timeChain();
        }
        state.SetIterationTime(ms / 1000.0);
    }
    const double chain = median(chainMs), base = median(floorMs);
    const double ratio = base > 0.0 ? chain / base : 0.0;
    const int used = PXParallelThreadCount();
    state.counters["ms"] = chain;
    state.counters["floor_ms"] = base;
    state.counters["ratio"] = ratio;
    state.counters["aim"] = aim;
    state.counters["threads"] = used;
    state.counters["Mpx"] = kWidth * kHeight / 1e6;
    char label[200];
    std::snprintf(label, sizeof label, "%.1f ms vs %s %.1f ms: ratio %.1f (aim %.0f), %d thread%s", chain, floorName,
                  base, ratio, aim, used, used == 1 ? "" : "s");
    state.SetLabel(label);
}

PXLomoEngineParam everyAdjustControlOn()
{
    PXLomoEngineParam p = everyControlOn();
    p.effect = 0;
    return p;
}

// The aim on one core, and on all cores with and without the look.
double chainAim(const benchmark::State& state, bool crossProcessing)
{
    return state.range(0) == 1 ? 50.0 : crossProcessing ? 18.0 : 15.0;
}

void BM_ChainEveryControlOn_vsMemcpy(benchmark::State& state)
{
    const std::vector<uint8_t>& src = sourceImage();
    chainBesideFloor(state, everyAdjustControlOn(), "memcpy",
                     [&](std::vector<uint8_t>& dst) { copyImage(src, dst); }, chainAim(state, false));
}

void BM_ChainEveryControlOnWithCrossProcessing_vsMemcpy(benchmark::State& state)
{
    const std::vector<uint8_t>& src = sourceImage();
    chainBesideFloor(state, everyControlOn(), "memcpy",
                     [&](std::vector<uint8_t>& dst) { copyImage(src, dst); }, chainAim(state, true));
}

void BM_Exposure_vsTableLookUpAllCores(benchmark::State& state)
{
    // The look-up always runs on all cores: it is the floor for any count.
    chainBesideFloor(state, exposureOnly(), "table look-up on all cores",
                     [](std::vector<uint8_t>& img) {
                         PXScopedThreadCount all(std::max(1u, std::thread::hardware_concurrency()));
                         tableLookUpOnAllCores(img);
                     },
                     3.0);
}

void runChain(benchmark::State& state, const PXLomoEngineParam& param)
{
    const std::vector<uint8_t>& src = sourceImage();
    std::vector<uint8_t> work(src.size());
    PXLomoEngine engine(kWidth, kHeight);
    engine.setEngineParam(param);
    std::memcpy(work.data(), src.data(), src.size());
    engine.runLomo(work.data(), kWidth, kHeight, kStride);   // first run: handles, analysis, working memory
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), src.data(), src.size());
        state.ResumeTiming();
        const bool ok = engine.runLomo(work.data(), kWidth, kHeight, kStride);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
    state.counters["threads"] = PXParallelThreadCount();
}

// One control at a time, on all threads (second argument 0) or on one.
void BM_ToneStep24MP(benchmark::State& state)
{
    const int threads = int(state.range(1));
    PXScopedThreadCount count(threads > 0 ? threads : PXParallelThreadCount());
    PXLomoEngineParam p;
    switch (state.range(0)) {
    case 0: state.SetLabel("vibrance"); p.vibrance = 45; break;
    case 1: state.SetLabel("contrast+saturation"); p.contrast = 30; p.saturation = -20; break;
    case 2: state.SetLabel("exposure"); p.exposure = 25; break;
    case 3: state.SetLabel("sharpness"); p.sharpness = 50; break;
    case 4: state.SetLabel("gamma"); p.gamma = 10; break;
    case 5: state.SetLabel("white balance"); p.temperature = 6500; p.tint = -30; break;
    case 6: state.SetLabel("cross processing"); p.effect = 1; break;
    case 7: state.SetLabel("colour filter"); p.filterBlue = 40; p.filterGreen = 120; p.filterRed = 230; p.filterOpacity = 60; break;
    case 8: state.SetLabel("lens blur"); p.blur = 60; break;
    case 9: state.SetLabel("vignetting"); p.vignetting = 40; break;
    }
    runChain(state, p);
}

} // namespace

// Argument: the thread count, 0 for the pool's.
BENCHMARK(BM_ChainEveryControlOn_vsMemcpy)->ArgName("threads")->Arg(0)->Unit(benchmark::kMillisecond)
    ->UseManualTime()->MinTime(3.0);
BENCHMARK(BM_ChainEveryControlOnWithCrossProcessing_vsMemcpy)->ArgName("threads")->Arg(0)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
BENCHMARK(BM_ChainEveryControlOn_vsMemcpy)->ArgName("threads")->Arg(1)->Unit(benchmark::kMillisecond)
    ->UseManualTime()->Iterations(5);
BENCHMARK(BM_ChainEveryControlOnWithCrossProcessing_vsMemcpy)->ArgName("threads")->Arg(1)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Exposure_vsTableLookUpAllCores)->ArgName("threads")->Arg(0)->Unit(benchmark::kMillisecond)
    ->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_ToneStep24MP)->ArgNames({"step", "threads"})->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The Adjust tool's tone chain on a 24-megapixel image (6000 x 4000), with
// every control away from neutral, beside a plain copy of the same image as
// the floor. The tone engines run on the calling thread only (they have no
// threading of their own), so the chain is measured single-threaded.
//
// Each iteration first restores the input (not timed), then runs the chain
// in place. The engine is created and warmed up once, as the Adjust
// controller keeps it: the one-time exposure analysis is outside the loop.

#include "engines/tone/PXLomoEngine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>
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

PXLomoEngineParam everyControlOn()
{
    PXLomoEngineParam p;
    p.contrast = 30;
    p.saturation = -20;
    p.vibrance = 45;
    p.exposure = 25;
    p.sharpness = 50;
    p.gamma = 10;
    p.temperature = 6500;
    p.tint = -30;
    p.effect = 1;
    p.filterBlue = 40;
    p.filterGreen = 120;
    p.filterRed = 230;
    p.filterOpacity = 60;
    p.blur = 60;
    p.vignetting = 40;
    return p;
}

void runChain(benchmark::State& state, const PXLomoEngineParam& param)
{
    const std::vector<uint8_t>& src = sourceImage();
    std::vector<uint8_t> work(src.size());
    PXLomoEngine engine(kWidth, kHeight);
    engine.setEngineParam(param);
    std::memcpy(work.data(), src.data(), src.size());
    engine.runLomo(work.data(), kWidth, kHeight, kStride);   // first run: handles, analysis, swap buffer
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), src.data(), src.size());
        state.ResumeTiming();
        const bool ok = engine.runLomo(work.data(), kWidth, kHeight, kStride);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
    state.counters["Mpx"] = kWidth * kHeight / 1e6;
}

void BM_Copy24MP(benchmark::State& state)
{
    const std::vector<uint8_t>& src = sourceImage();
    std::vector<uint8_t> dst(src.size(), 1);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}

void BM_ToneChainAll24MP(benchmark::State& state)
{
    runChain(state, everyControlOn());
}

// One control at a time, to see where the chain spends its time.
void BM_ToneStep24MP(benchmark::State& state)
{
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

BENCHMARK(BM_Copy24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToneChainAll24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_ToneStep24MP)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->UseRealTime();

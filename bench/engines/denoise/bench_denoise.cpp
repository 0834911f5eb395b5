// Noise estimation and the block filter of the noise-reduction engine on a
// 12-megapixel YUYV image, as one Adjust run on a camera photo.
#include "testsupport/denoise_test_util.h"

#include <benchmark/benchmark.h>

namespace {

using namespace denoise_test;

YuyvImage& photo()
{
    static YuyvImage img = [] {
        YuyvImage i(4000, 3000);
        i.gradient();
        i.addNoise(5.0, 3);
        return i;
    }();
    return img;
}

void BM_NoiseEstimation(benchmark::State& state)
{
    // Fetched before the loop, so the one-time building of the image, noise included, is not
    // timed.
    YuyvImage& src = photo();
    for (auto _ : state) {
        // Made and released in every iteration, so the figure covers the configuration's set-up as
        // well as the estimation.
        SLDImgNoiseConfig cfg{};
        SLDCreateImgNoiseConfig(nullptr, &cfg);
        const SLDLevelCounts lv{4, 3};
        benchmark::DoNotOptimize(SLDNS_CreateFromImage(nullptr, &cfg, src.sld(), &lv));
        SLDReleaseImgNoiseConfig(nullptr, &cfg);
    }
}
BENCHMARK(BM_NoiseEstimation)->Unit(benchmark::kMillisecond);

void BM_DenoiseYuyv12MP(benchmark::State& state)
{
    YuyvImage& src = photo();
    YuyvImage dst(src.width, src.height);
    const Denoiser denoiser;
    for (auto _ : state)
        benchmark::DoNotOptimize(denoiser.run(src.sld(), dst.sld()));
}
BENCHMARK(BM_DenoiseYuyv12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PoolRoundTrip(benchmark::State& state)
{
    SLDThreadPool* pool = nullptr;
    SLDThread_Init(nullptr, &pool);
    // One counter per work item, so no two items write to the same int.
    int items[8] = {};
    void* ptrs[8];
    for (int i = 0; i < 8; ++i)
        ptrs[i] = &items[i];
    // An item is a single increment, which leaves the pool's own overhead as nearly all of the
    // time.
    for (auto _ : state)
        SLDDoWork_Parallel(pool, [](void* p) -> int32_t { return ++*static_cast<int*>(p); }, ptrs, 8);
    SLDThread_UnInit(pool);
}
// Wall time, because the default CPU time counts the calling thread alone and would miss the
// pool's threads.
BENCHMARK(BM_PoolRoundTrip)->UseRealTime();

} // namespace

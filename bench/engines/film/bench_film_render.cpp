// One film-look render as the filter controller makes it (an engine made,
// started on the source, set and rendered into the destination, then
// destroyed) on a 12-megapixel image (4000 x 3000), beside one memcpy of the
// image, measured in the same iterations:
//
//   - "Chill" (a colour look-up alone): aim at most 12 times the copy;
//   - "Kodak BW 400CN" (grain, then the look-up): aim at most 40 times the copy.
//
// The counters give the medians in milliseconds (ms and floor_ms), their
// ratio, the aim and the thread count; the label says the same in words.

#include "engines/film/PXFilmEngine.h"
#include "imaging/PXParallel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kStride = kWidth * 3;

const std::vector<uint8_t>& filmTable()
{
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in(PX_FILM_TABLE_FILE, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

const std::vector<uint8_t>& sourceImage()
{
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> img(size_t(kStride) * kHeight);
        uint32_t seed = 1;
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = img.data() + size_t(y) * kStride;
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int n = int(seed >> 27);
                row[3 * x] = uint8_t(x * 200 / kWidth + n);
                row[3 * x + 1] = uint8_t(y * 180 / kHeight + 30 + n);
                row[3 * x + 2] = uint8_t((x + y) * 150 / (kWidth + kHeight) + 60 + n);
            }
        }
        return img;
    }();
    return image;
}

double elapsedMs(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void renderLook(benchmark::State& state, int type, int model, int grain, double aim, const char* name)
{
    const std::vector<uint8_t>& table = filmTable();
    std::vector<uint8_t> src = sourceImage();
    std::vector<uint8_t> dst(src.size()), copy(src.size());
    std::vector<double> looks, floors;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), src.data(), src.size());
        benchmark::DoNotOptimize(copy.data());
        floors.push_back(elapsedMs(start));

        start = std::chrono::steady_clock::now();
        PXFilmEngine engine(table.data(), long(table.size()));
        engine.startFilm(src.data(), kWidth, kHeight, kStride, 0);
        engine.applyFilmEffectType(FilmEffectType(type));
        engine.applyFilmEffectModel(FilmEffectModel(model));
        engine.applyFilmGrainModel(FilmGrainModel(grain));
        if (engine.convet(dst.data(), kWidth, kHeight, kStride) != 0)
            state.SkipWithError("the render failed (is the film table built?)");
        benchmark::DoNotOptimize(dst.data());
        const double ms = elapsedMs(start);
        looks.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    const double look = median(looks), base = median(floors);
    const double ratio = base > 0 ? look / base : 0;
    state.counters["ms"] = look;
    state.counters["floor_ms"] = base;
    state.counters["ratio"] = ratio;
    state.counters["aim"] = aim;
    state.counters["threads"] = PXParallelThreadCount();
    char label[160];
    std::snprintf(label, sizeof label, "%s %.1f ms vs memcpy %.1f ms: ratio %.1f (aim %.0f), %d threads", name, look,
                  base, ratio, aim, PXParallelThreadCount());
    state.SetLabel(label);
}

void BM_ChillLook(benchmark::State& state)
{
    renderLook(state, 4, 28, 0, 12, "Chill");
}

void BM_BlackAndWhiteGrainLook(benchmark::State& state)
{
    renderLook(state, 3, 18, 13, 40, "Kodak BW 400CN");
}

BENCHMARK(BM_ChillLook)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_BlackAndWhiteGrainLook)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

} // namespace

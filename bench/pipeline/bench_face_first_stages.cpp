// The sparse cascades' first stages evaluated 32 windows at a time (AVX2)
// against the plain evaluator, window after window, in the document's face
// detection (PXEngineDataSource::detectFaces) on every test photo. Both run
// in the same iterations, in turns, on the same cores; the plain evaluator
// is the reference. Counters: medians of the detection (ms, ref_ms, ratio:
// wide / plain, below 1 is faster), the cascades' part of it from the
// detector's search times (cascade_ms, ref_cascade_ms, cascade_ratio; means
// per call, all three turns), the process CPU time (cpu_ms, ref_cpu_ms) and
// whether both found the same boxes (same).

#include "face/detect/AFDSearch.h"
#include "face/detect/AFDSparse.h"
#include "bench_bgr_view.h"
#include "face/face_bench_timing.h"
#include "imaging/PXParallel.h"
#include "pipeline/PXBGRData.h"
#include "pipeline/PXEngineDataSource.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

const char* const kPhotos[] = {"astronaut.png", "grace_hopper.jpg", "coffee.png", "chelsea.png",
                               "camera.png",    "baboon.jpg",       "fruits.jpg", "building.jpg"};

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Side
{
    FDSearchTimes search;
    std::vector<double> cpu;
    std::vector<int> boxes;
    int calls = 0;

    void detect(const PXBGRData& view, bool wide)
    {
        face_SetSparseWide(wide);
        const double start = processCpuMs();
        FDSetSearchTimes(&search);
        const auto faces = PXEngineDataSource::detectFaces(view);
        FDSetSearchTimes(nullptr);
        cpu.push_back(processCpuMs() - start);
        face_SetSparseWide(true);
        boxes.clear();
        for (const auto& f : faces)
            boxes.insert(boxes.end(), {f->rect.x(), f->rect.y(), f->rect.width(), f->rect.height()});
        ++calls;
    }
    double cascadeMs() const
    {
        return (search.cascade[0] + search.cascade[1] + search.cascade[2]) / std::max(1, calls);
    }
};

void BM_FirstStages(benchmark::State& state)
{
    const char* name = kPhotos[state.range(0)];
    const cv::Mat bgr = cv::imread(std::string(PX_SOURCE_DIR "/tests/data/") + name, cv::IMREAD_COLOR);
    if (bgr.empty()) {
        state.SkipWithError("photo missing");
        return;
    }
    if (!face_SparseWideActive()) {
        state.SkipWithError("the processor has no AVX2: only the plain evaluator runs");
        return;
    }
    BGRMatView lent(bgr);
    PXBGRData& view = lent.data();
    Side wide, plain;
    double ms = 0, refMs = 0;
    faceBenchAlternate(state, [&] { wide.detect(view, true); }, [&] { plain.detect(view, false); }, &ms, &refMs);
    const double cascade = wide.cascadeMs(), refCascade = plain.cascadeMs();
    state.counters["ms"] = ms;
    state.counters["ref_ms"] = refMs;
    state.counters["ratio"] = refMs > 0 ? ms / refMs : 0;
    state.counters["cascade_ms"] = cascade;
    state.counters["ref_cascade_ms"] = refCascade;
    state.counters["cascade_ratio"] = refCascade > 0 ? cascade / refCascade : 0;
    state.counters["cpu_ms"] = faceBenchMedian(wide.cpu);
    state.counters["ref_cpu_ms"] = faceBenchMedian(plain.cpu);
    state.counters["same"] = wide.boxes == plain.boxes ? 1 : 0;
    char label[240];
    std::snprintf(label, sizeof label,
                  "%s: cascades %.1f ms (turns %.1f/%.1f/%.1f) vs plain %.1f ms, ratio %.2f; detection %.1f vs "
                  "%.1f ms (%d cores); %s boxes",
                  name, cascade, wide.search.cascade[0] / wide.calls, wide.search.cascade[1] / wide.calls,
                  wide.search.cascade[2] / wide.calls, refCascade, refCascade > 0 ? cascade / refCascade : 0.0, ms,
                  refMs, PXUsableCores(), wide.boxes == plain.boxes ? "same" : "DIFFERENT");
    state.SetLabel(label);
}

void photoArgs(benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < int(sizeof kPhotos / sizeof kPhotos[0]); ++i)
        b->Args({i});
}

} // namespace

BENCHMARK(BM_FirstStages)->Apply(photoArgs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// The document's face detection (PXEngineDataSource::detectFaces: the
// photo's YUYV form, the still-image detector, the public cascades' check
// of its faces) on every test photo, beside cv::CascadeClassifier::
// detectMultiScale with haarcascade_frontalface_alt.xml (scaleFactor 1.2,
// minNeighbors 3, minSize 20) on the grey photo at the detector's working
// side (the longer side brought to 640 pixels when it is longer). Both run
// in the same iterations, in turns, on the same cores (OpenCV's threads
// limited to the process's usable cores, as the detector's pool is).
// Counters: medians (ms, ref_ms), the ratio (ours / reference; below 1 is
// faster), the faces that hit the photo's known face (IoU >= 0.5) and the
// false ones, for both; then the full findFaces (detection, landmark fit,
// thumbnails: find_ms), the process CPU time of either side (cpu_ms,
// ref_cpu_ms: medians, all threads; steadier than the wall clock while the
// machine is busy) and where the detection's time goes (means per call, the
// detector's own parts from its search times).
// Pose coverage differs: ours searches upright and quarter-turned frontal
// and profile faces in one call, the reference upright frontal faces only.

#include "bench_bgr_view.h"
#include "face/face_bench_timing.h"
#include "face/face_detect_reference.h"
#include "face/detect/AFDSearch.h"
#include "imaging/PXParallel.h"
#include "pipeline/PXBGRData.h"
#include "pipeline/PXEngineDataSource.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Photo
{
    const char* name;
    cv::Rect face;   // empty: no face
};

// The portraits' boxes are OpenCV's own (frontalface_alt, as above).
const Photo kPhotos[] = {
    {"astronaut.png", {173, 63, 103, 103}}, {"grace_hopper.jpg", {149, 103, 231, 231}},
    {"coffee.png", {}},  {"chelsea.png", {}}, {"camera.png", {}},
    {"baboon.jpg", {}},  {"fruits.jpg", {}},  {"building.jpg", {}},
};
constexpr int kPhotoCount = int(sizeof kPhotos / sizeof kPhotos[0]);

struct Input
{
    cv::Mat bgr;
    cv::Mat grey;      // at the working side
    double factor = 1; // photo pixels per working pixel
};

Input load(const Photo& p)
{
    Input in;
    in.bgr = cv::imread(std::string(PX_SOURCE_DIR "/tests/data/") + p.name, cv::IMREAD_COLOR);
    if (in.bgr.empty())
        return in;
    cv::Mat grey;
    cv::cvtColor(in.bgr, grey, cv::COLOR_BGR2GRAY);
    const int longer = std::max(grey.cols, grey.rows);
    if (longer > 640) {
        in.factor = longer / 640.0;
        cv::resize(grey, in.grey, cv::Size(int(grey.cols / in.factor + 0.5), int(grey.rows / in.factor + 0.5)), 0, 0,
                   cv::INTER_AREA);
    } else {
        in.grey = grey;
    }
    return in;
}

std::vector<cv::Rect> boxes(const std::vector<std::shared_ptr<PXFace>>& faces)
{
    std::vector<cv::Rect> out;
    for (const auto& f : faces)
        out.emplace_back(f->rect.x(), f->rect.y(), f->rect.width(), f->rect.height());
    return out;
}

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

using facebench::reference;
using facebench::score;

void BM_DocumentFaces(benchmark::State& state)
{
    const Photo& p = kPhotos[state.range(0)];
    const Input in = load(p);
    if (in.bgr.empty() || reference().empty()) {
        state.SkipWithError("photo or cascade missing");
        return;
    }
    const int cores = PXUsableCores();
    cv::setNumThreads(cores);
    std::vector<cv::Rect> ours, theirs;
    BGRMatView lent(in.bgr);
    PXBGRData& view = lent.data();
    PXEngineDataSource::FaceSearchTimes parts;
    FDSearchTimes search;
    int calls = 0;
    double ms = 0, refMs = 0;
    std::vector<double> cpu, refCpu;
    faceBenchAlternate(
        state,
        [&] {
            const double start = processCpuMs();
            FDSetSearchTimes(&search);
            ours = boxes(PXEngineDataSource::detectFaces(view, &parts));
            FDSetSearchTimes(nullptr);
            cpu.push_back(processCpuMs() - start);
            ++calls;
        },
        [&] {
            const double start = processCpuMs();
            std::vector<cv::Rect> found;
            reference().detectMultiScale(in.grey, found, 1.2, 3, 0, cv::Size(20, 20));
            theirs.clear();
            for (const cv::Rect& r : found)
                theirs.emplace_back(int(r.x * in.factor + 0.5), int(r.y * in.factor + 0.5),
                                    int(r.width * in.factor + 0.5), int(r.height * in.factor + 0.5));
            refCpu.push_back(processCpuMs() - start);
        },
        &ms, &refMs);
    // The full findFaces, landmarks and thumbnails included, on its own.
    PXEngineDataSource::FaceSearchTimes fullParts;
    std::vector<double> full;
    for (int i = 0; i < 5; ++i)
        full.push_back(faceBenchMilliseconds([&] { PXEngineDataSource::findFaces(view, &fullParts); }));
    const double findMs = faceBenchMedian(full);
    int hits, falses, refHits, refFalses;
    score(ours, p.face, &hits, &falses);
    score(theirs, p.face, &refHits, &refFalses);
    const double ratio = refMs > 0 ? ms / refMs : 0;
    state.counters["ms"] = ms;
    state.counters["ref_ms"] = refMs;
    state.counters["ratio"] = ratio;
    state.counters["find_ms"] = findMs;
    state.counters["cpu_ms"] = faceBenchMedian(cpu);
    state.counters["ref_cpu_ms"] = faceBenchMedian(refCpu);
    state.counters["hits"] = hits;
    state.counters["false"] = falses;
    state.counters["ref_hits"] = refHits;
    state.counters["ref_false"] = refFalses;
    char label[240];
    std::snprintf(label, sizeof label,
                  "%s: detection %.1f ms vs OpenCV %.1f ms (%d cores), ratio %.2f (goal <= 1.0); faces %d+%d false "
                  "vs %d+%d; findFaces %.1f ms",
                  p.name, ms, refMs, cores, ratio, hits, falses, refHits, refFalses, findMs);
    state.SetLabel(label);
    const double n = std::max(1, calls), f = double(full.size());
    const double cascade = search.cascade[0] + search.cascade[1] + search.cascade[2];
    std::printf("  %-17s yuyv %.1f | detector %.1f = input %.1f + pool %.1f + pyramid %.1f (downscale %.1f, sums %.1f, candidates %.1f) + cascade %.1f "
                "(turns %.1f/%.1f/%.1f, %.0f k windows, %d scales, %.0f pool batches, %.0f turns walked with others) + grouping %.1f + verification %.1f | check %.1f | "
                "findFaces: landmarks %.1f, thumbnails %.1f (ms per call)\n",
                p.name, parts.yuyv / n, parts.detector / n, search.input / n, search.pool / n, search.pyramid / n,
                search.downscale / n, search.sums / n, search.candidates / n,
                cascade / n, search.cascade[0] / n, search.cascade[1] / n, search.cascade[2] / n,
                double(search.windows) / n / 1000.0, int(search.scales / n), double(search.batches) / n,
                double(search.turnsAhead) / n, search.grouping / n,
                search.verification / n, parts.check / n, fullParts.landmarks / f, fullParts.thumbnails / f);
    // The batches that walk a full scale's turns together: their time, the
    // threads' time in them (busy / (time x cores) is how well they use the
    // cores), the time after their last run was taken, and their runs.
    std::printf("  %-17s turns walked together %.1f ms of the cascade (threads busy %.1f ms of %d x %.1f, tail "
                "%.1f ms, %.0f runs)\n",
                p.name, search.turnsWalk / n, search.turnsBusy / n, cores, search.turnsWalk / n, search.turnsTail / n,
                double(search.turnsRuns) / n);
    std::fflush(stdout);
    cv::setNumThreads(-1);
}

void photoArgs(benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < kPhotoCount; ++i)
        b->Args({i});
}

} // namespace

BENCHMARK(BM_DocumentFaces)->Apply(photoArgs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

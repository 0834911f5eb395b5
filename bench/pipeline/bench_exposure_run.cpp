// One Exposure run of the Adjust tool on a 24-megapixel photo (6000 x 4000)
// through the controller and the document, as the editor makes it: the
// document's request, the controller's copy of its private image, the tone
// chain, the working image's copy of the result and the result image handed
// out (the previous result is let go when the next arrives, as the viewer
// does). Beside it, in the same iterations, its floor: cv::LUT of the same
// image through a 256-entry table (OpenCV's own threads). Counters: the
// medians (ms, floor_ms), their ratio and the aim (at most 2.5).
#include "engines/tone/PXLomoEngine.h"
#include "pipeline/PXCVEngineController.h"
#include "pipeline/PXEngineDataSource.h"

#include "pattern_photo.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_ExposureRunThroughTheDocument_vsCvLUT(benchmark::State& state)
{
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage(QStringLiteral("/tmp/bench-24mp.png"), benchPatternPhoto(kWidth, kHeight), QImage());
    auto controller = std::make_shared<PXCVEngineController>();
    {
        std::unique_ptr<PXBGRData> copy(doc->cloneWorkingImage());
        controller->openEngine(copy.get(), doc->alphaMask);
    }
    QImage shown;   // the viewer's image: let go when the next result arrives
    QObject context;
    QObject::connect(doc.get(), &PXEngineDataSource::runFinished, &context,
                     [&shown](QImage image, int) { shown = image; });

    cv::Mat lutImage(kHeight, kWidth, CV_8UC3, cv::Scalar(30, 120, 200)), lutOut;
    cv::Mat table(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i)
        table.at<uint8_t>(i) = uint8_t(std::min(255, i + i / 4));
    cv::LUT(lutImage, table, lutOut);

    int exposure = 20;
    auto runOnce = [&] {
        PXLomoEngineParam p;
        p.exposure = exposure;
        exposure = exposure == 20 ? 21 : 20;   // each run a new value, as a drag gives
        controller->setLomoEngineParam(p);
        const auto start = std::chrono::steady_clock::now();
        doc->syncRun(controller);
        return msSince(start);
    };
    runOnce();   // the engine's one-time analysis
    runOnce();

    std::vector<double> ours, floor;
    for (auto _ : state) {
        double ms;
        auto timeFloor = [&] {
            const auto start = std::chrono::steady_clock::now();
            cv::LUT(lutImage, table, lutOut);
            floor.push_back(msSince(start));
            benchmark::DoNotOptimize(lutOut.data);
        };
        if (ours.size() % 2) {
            ms = runOnce();
            timeFloor();
        } else {
            timeFloor();
            ms = runOnce();
        }
        ours.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    const double a = median(ours), b = median(floor);
    const double ratio = b > 0 ? a / b : 0.0;
    state.counters["ms"] = a;
    state.counters["floor_ms"] = b;
    state.counters["ratio"] = ratio;
    state.counters["aim"] = 2.5;
    char label[160];
    std::snprintf(label, sizeof label, "%.1f ms vs cv::LUT %.1f ms: ratio %.2f (aim 2.5)", a, b, ratio);
    state.SetLabel(label);
}

} // namespace

BENCHMARK(BM_ExposureRunThroughTheDocument_vsCvLUT)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

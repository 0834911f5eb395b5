// The face detector's wide area downscale and its verification of a scale's
// candidates on the pool, beside the plain roads they replace
// (FDSetAreaWide(false), FDSetVerifyOnPool(false)) on every test photo, one
// engine, the two searches in turns in the same iterations. Both find the
// same faces (the tests check it); the counters are the searches' medians
// (ms, ref_ms, ratio: ours / plain) and the means per search of the two
// parts (downscale_ms, verification_ms and their plain ref_ columns), from
// the detector's search times. Then the area downscale alone on one thread,
// both roads.

#include "face/detect/AFDEngine.h"
#include "face/detect/AFDGroup.h"
#include "face/detect/AFDIntegral.h"
#include "face/detect/AFDSearch.h"
#include "bench_bgr_view.h"
#include "face/face_bench_timing.h"
#include "pipeline/PXBGRData.h"
#include "pipeline/PXMath.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kPhotos[] = {"astronaut.png", "grace_hopper.jpg", "coffee.png", "chelsea.png",
                               "camera.png",    "baboon.jpg",       "fruits.jpg", "building.jpg"};

void BM_DetectorRoads(benchmark::State& state)
{
    const char* name = kPhotos[state.range(0)];
    const cv::Mat bgr = cv::imread(std::string(PX_SOURCE_DIR "/tests/data/") + name, cv::IMREAD_COLOR);
    AFDEngine* engine = nullptr;
    __tag_IMG_OFFSCREEN* yuv = bgr.empty() ? nullptr : PXMath::createOffscreen(IMG_FMT_YUYV, bgr.cols, bgr.rows);
    if (!yuv || AFD_InitialFaceEngine(nullptr, &engine, 2, 32, 32) != AFD_OK) {
        state.SkipWithError("photo or engine missing");
        if (yuv)
            PXMath::freeOffscreen(yuv, true);
        return;
    }
    BGRMatView lent(bgr);
    PXBGRData& view = lent.data();
    PXMath::BGR2YUYV(&view, yuv);
    FDSearchTimes times[2];
    auto search = [&](bool wide) {
        FDSetAreaWide(wide);
        FDSetVerifyOnPool(wide);
        std::vector<FRRect> rects(32);
        std::vector<int32_t> codes(32);
        AFDFaceResult result{rects.data(), 0, codes.data()};
        __tag_IMG_OFFSCREEN working = *yuv;
        FDSetSearchTimes(&times[wide ? 0 : 1]);
        AFD_StillImageFaceDetection(nullptr, engine, &working, 1, &result, nullptr, nullptr, nullptr, nullptr);
        FDSetSearchTimes(nullptr);
    };
    faceBenchCompare(state, "the plain roads", [&] { search(true); }, [&] { search(false); });
    FDSetAreaWide(true);
    FDSetVerifyOnPool(true);
    const double n = double(state.iterations());
    state.counters["downscale_ms"] = times[0].downscale / n;
    state.counters["ref_downscale_ms"] = times[1].downscale / n;
    state.counters["verification_ms"] = times[0].verification / n;
    state.counters["ref_verification_ms"] = times[1].verification / n;
    std::printf("  %-17s downscale %.2f vs %.2f ms, verification %.2f vs %.2f ms (per search, ours vs plain)\n", name,
                times[0].downscale / n, times[1].downscale / n, times[0].verification / n, times[1].verification / n);
    std::fflush(stdout);
    PXMath::freeOffscreen(yuv, true);
    AFD_UninitialFaceEngine(nullptr, engine);
}

// The area downscale alone on one thread: a 640 x 480 picture to every
// scale of a search (factor 1.2 apart, down to 24 pixels high), the wide
// road beside the plain one, in turns.
void BM_AreaDownscale(benchmark::State& state)
{
    const cv::Mat bgr = cv::imread(PX_SOURCE_DIR "/tests/data/building.jpg", cv::IMREAD_GRAYSCALE);
    if (bgr.empty()) {
        state.SkipWithError("photo missing");
        return;
    }
    cv::Mat grey;
    cv::resize(bgr, grey, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
    const int W = grey.cols, H = grey.rows;
    // The integral with room for the rows the smallest scales read, zero
    // beyond the picture's own, as the detector's buffers are.
    std::vector<int32_t> integral(size_t(W + 2) * size_t(2 * H), 0);
    FDImage src{32, W, H, FD_DEPTH_8U, 1, int32_t(grey.step[0]), grey.data};
    FDImage sum{32, W + 2, 2 * H, FD_DEPTH_32S, 1, (W + 2) * 4, reinterpret_cast<uint8_t*>(integral.data())};
    face_Integral(&src, &sum, nullptr);
    std::vector<uint8_t> out(size_t(W) * size_t(H));
    std::vector<int32_t> table(4 * size_t(W + H + 2));
    auto pyramid = [&](bool wide) {
        FDSetAreaWide(wide);
        for (double s = 1.2; H / s >= 24; s *= 1.2) {
            const int dw = int(W / s), dh = int(H / s);
            FDImage dst{32, dw, dh, FD_DEPTH_8U, 1, dw, out.data()};
            afResize_area_rows(table.data(), &src, &dst, &sum, W, H, dw, dh, 0, dh);
        }
    };
    faceBenchCompare(state, "the plain road", [&] { pyramid(true); }, [&] { pyramid(false); });
    FDSetAreaWide(true);
}

} // namespace

BENCHMARK(BM_AreaDownscale)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_DetectorRoads)->DenseRange(0, 7)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

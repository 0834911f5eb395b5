// Iris detection on synthetic eye frames of faces 150, 600 and 2,400 pixels
// wide (the zoom keeps each eye window at 8,192 pixels or less, so the
// times should stay comparable), its cached call, and the iris recolouring
// and contact lens, each beside cv::HoughCircles on the same two eye
// windows (grey, the same radius range), single-threaded, in turns.
// Counters: our median (ms), the reference's (ref_ms) and their ratio
// (ours / reference; below 1 is faster).

#include "face/makeup/AFMHandle.h"
#include "face/makeup/AFMIris.h"
#include "face/makeup/AFMIrisCircle.h"
#include "face/makeup/AFMIrisColor.h"
#include "testsupport/afm_iris_face.h"

#include "makeup_bench_compare.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace {

// Times the iris calls of one prepared handle against a circle search on the same eyes. Bench
// paints a face, feeds it to the engine, runs a first detection and keeps grey copies of the two
// eye windows plus the radius range derived from their rectangles. run() builds one Bench per
// benchmark, picks the timed call by What and hands it with the reference to makeupBenchCompare.
// Set-up stays outside the timing, and the first detection must precede the window copies because
// they are read from the handle's bothEyeData.
enum class What { Detect, Cached, IrisColour, Lens };

struct Bench
{
    afm_test::YuvFrame frame;
    AFMImg image{};
    AFMHandle* handle = nullptr;
    std::vector<uint8_t> grey, bgr;
    AFMModel iris{}, lens{};
    cv::Mat windows[2];
    int minR = 0, maxR = 0;

    explicit Bench(int faceWidth)
    {
        afm_test::EyeScene s;
        s.face.size = faceWidth;
        // Rounds the side down to a multiple of four, which also gives YUYV the even width its
        // pixel pairs need. Faces of 150, 600 and 2,400 give sides of 240, 960 and 3,840.
        s.width = s.height = (faceWidth * 8 / 5) & ~3;
        s.face.cx = s.width / 2.0;
        s.face.cy = s.height / 2.0;
        s.face.rollDegrees = 8;
        s.irisRadius = faceWidth / 25.0;
        frame = afm_test::packYuv(afm_test::paintEyes(s, nullptr), afm_test::YuvLayout::Yuyv);
        image = frame.image();
        AFM_InitialEngine(nullptr, &handle);
        AFM_SetInputImage(handle, &image);
        AFM_SetModelData(handle, g_afmBuiltinModelData, kAFMBuiltinModelDataSize);
        auto pts = afm_test::trackerOnly(afm_test::fullFace(s.face));
        AFM_SetInputFaceOutline(handle, pts.data(), 95);
        AFM_IrisDetect(handle, nullptr, nullptr);
        grey.assign(32 * 32, 0);
        bgr.assign(96 * 32, 0);
        for (int i = 0; i < 32 * 32; ++i) {
            // 37 is odd, so the low byte runs through all 256 grey levels before it repeats.
            grey[size_t(i)] = uint8_t((i * 37) & 255);
            bgr[size_t(3 * i)] = uint8_t(i & 255);
            bgr[size_t(3 * i + 1)] = 120;
            bgr[size_t(3 * i + 2)] = 60;
        }
        iris.image = AFMImg{17, 32, 32, {grey.data()}, {32}};
        lens.image = AFMImg{51, 32, 32, {bgr.data()}, {96}};
        AFM_SetIrisModel(handle, &iris);
        AFM_SetIrisColor(handle, 0x00A06020);
        AFM_SetLenModel(handle, &lens, 0);
        // The reference's input: the same two eye windows as grey pictures.
        for (int e = 0; e < 2 && handle->bothEyeData != nullptr; ++e) {
            const AFMEyeData& d = handle->bothEyeData[e];
            // Wraps the eye's pixels without copying, four bytes each with no row padding.
            // cvtColor then allocates windows[e], so the reference keeps its own picture when the
            // Detect case drops the iris caches.
            cv::Mat rgb(d.bottom - d.top, d.right - d.left, CV_8UC4, d.rgb);
            cv::cvtColor(rgb, windows[e], cv::COLOR_BGRA2GRAY);
        }
        if (handle->bothEyeData != nullptr) {
            const AFMRect r0{handle->bothEyeData[0].left, handle->bothEyeData[0].top, handle->bothEyeData[0].right,
                             handle->bothEyeData[0].bottom};
            const AFMRect r1{handle->bothEyeData[1].left, handle->bothEyeData[1].top, handle->bothEyeData[1].right,
                             handle->bothEyeData[1].bottom};
            int64_t lo = 0, hi = 0;
            afmSetMinMaxRadius(&r0, &r1, &lo, &hi);
            // Both limits stay 0 when detection left no eye data; run() stops on the empty window
            // before they are used.
            minR = int(lo);
            maxR = int(hi);
        }
    }
    ~Bench() { AFM_UnInitialEngine(handle); }
};

void run(benchmark::State& state, What what)
{
    Bench b(int(state.range(0)));
    if (b.windows[0].empty()) {
        state.SkipWithError("no eye windows");
        return;
    }
    // Return codes are ORed together, so one failing call in any iteration still shows after the
    // last.
    int64_t rc = 0;
    auto ours = [&] {
        switch (what) {
        case What::Detect:
            AFM_SetInputImage(b.handle, &b.image); // drops every iris cache
            rc |= AFM_IrisDetect(b.handle, nullptr, nullptr);
            break;
        case What::Cached: rc |= AFM_IrisDetect(b.handle, nullptr, nullptr); break;
        case What::IrisColour: rc |= AFM_IrisColor(b.handle, &b.image); break;
        case What::Lens: rc |= AFM_ContactLen(b.handle, &b.image); break;
        }
    };
    std::vector<cv::Vec3f> circles;
    auto theirs = [&] {
        // The minimum centre distance is the window's width, which keeps a second circle beside
        // the first from being reported.
        for (const cv::Mat& w : b.windows)
            cv::HoughCircles(w, circles, cv::HOUGH_GRADIENT, 1, w.cols, 100, 15, b.minR, b.maxR);
        benchmark::DoNotOptimize(circles.data());
    };
    makeupBenchCompare(state, ours, theirs);
    // The zoom is 16.16 fixed point: 65536 is reported as 1.0.
    state.counters["zoom"] = double(b.handle->eyeTransform.zoom) / 65536.0;
    if (rc != 0)
        state.SkipWithError("an iris call failed");
}

void BM_IrisDetect(benchmark::State& s) { run(s, What::Detect); }
void BM_IrisDetectCached(benchmark::State& s) { run(s, What::Cached); }
void BM_IrisColor(benchmark::State& s) { run(s, What::IrisColour); }
void BM_ContactLen(benchmark::State& s) { run(s, What::Lens); }

BENCHMARK(BM_IrisDetect)->Arg(150)->Arg(600)->Arg(2400)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IrisDetectCached)->Arg(150)->Arg(600)->Arg(2400)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IrisColor)->Arg(150)->Arg(600)->Arg(2400)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContactLen)->Arg(150)->Arg(600)->Arg(2400)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);

} // namespace

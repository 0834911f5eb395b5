// The lip mask and the lipstick on one 400-pixel face in YUYV frames of 1,
// 12 and 24 megapixels: the mask built from the template (rebuilt every
// iteration) alone, and with AFM_LipStick's blend, beside OpenCV filling the
// lip polygon over the lip box and mixing a colour there (cv::fillPoly and
// cv::addWeighted), single-threaded, in turns. Times that stay flat as the
// frame grows show that only the lips' rectangle is touched. Counters: our
// median (ms), the reference's (ref_ms) and their ratio (ours / reference;
// below 1 is faster).

#include "face/makeup/AFMHandle.h"
#include "face/makeup/AFMLipstick.h"
#include "testsupport/afm_face_fixture.h"

#include "makeup_bench_frame.h"

#include "face/face_bench_timing.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <vector>

namespace {

void run(benchmark::State& state, bool withBlend)
{
    MakeupBenchFrame f = makeupBenchFrame(state.range(0));
    afm_test::FaceShape shape;
    shape.cx = f.width / 2.0;
    shape.cy = f.height / 2.0;
    shape.size = 400;
    const auto pts = afm_test::trackerOnly(afm_test::fullFace(shape));
    AFMHandle* h = nullptr;
    AFM_InitialEngine(nullptr, &h);
    AFMImg img = f.image();
    AFM_SetInputImage(h, &img);
    AFM_SetModelData(h, g_afmBuiltinModelData, kAFMBuiltinModelDataSize);
    AFM_SetInputFaceOutline(h, pts.data(), 95);
    AFM_SetLipGlossIntensity(h, 0);
    AFMAreaMask m{};
    AFM_GetLipMask(h, &m);
    const AFMRect box = m.rect;

    // The reference: the lip polygon filled over the lip box, then a colour
    // mixed in there.
    cv::Mat frame(f.height, f.width, CV_8UC2, f.yuyv.data());
    std::vector<cv::Point> poly;
    for (int i = 75; i <= 86; ++i) {
        const auto full = afm_test::fullFace(shape);
        poly.emplace_back(full[size_t(i)].x - box.left, full[size_t(i)].y - box.top);
    }
    const cv::Rect roi(box.left, box.top, box.right - box.left, box.bottom - box.top);
    cv::Mat mask(roi.size(), CV_8U), tint(roi.size(), CV_8UC2, cv::Scalar(90, 200)), mixed;
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    double ms = 0, ref = 0;
    faceBenchAlternate(
        state,
        [&] {
            afmAreaMaskRelease(h->mem, &h->lipMask);
            if (withBlend) {
                AFMImg frameImg = f.image();
                AFM_LipStick(h, &frameImg, 0, 0);
            } else {
                AFMAreaMask out{};
                AFM_GetLipMask(h, &out);
            }
        },
        [&] {
            mask.setTo(0);
            cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{poly}, 255);
            if (withBlend) {
                cv::Mat region = frame(roi);
                cv::addWeighted(region, 0.5, tint, 0.5, 0, mixed);
                mixed.copyTo(region, mask);
            }
        },
        &ms, &ref);
    cv::setNumThreads(threads);
    AFM_UnInitialEngine(h);
    state.counters["ms"] = ms;
    state.counters["ref_ms"] = ref;
    state.counters["ratio"] = ref > 0 ? ms / ref : 0;
}

void BM_LipMask(benchmark::State& state) { run(state, false); }
void BM_LipMaskAndLipStick(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_LipMask)->Arg(1)->Arg(12)->Arg(24)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LipMaskAndLipStick)->Arg(1)->Arg(12)->Arg(24)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

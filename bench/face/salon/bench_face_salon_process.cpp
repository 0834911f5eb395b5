// FS_ProcessFace on a 12-megapixel YUYV frame (4000 x 3000) with one face
// of 600 pixels (a drawn 95-point face supplied to the update), one run per
// iteration into a second frame: every feature off (the copy and the skin
// mask), skin softening with whitening (Face Clean's main work), lipstick,
// and the slim-face reshape. The floor is a memcpy of the frame (24 MB);
// the label gives each run's median beside it and the ratio. For the
// softening the counters add OpenCV's bilateral filter (d 9) on the face's
// box in BGR, a common cost of smoothing that area elsewhere.

#include "face/salon/FSProcess.h"

#include "face/face_bench_timing.h"
#include "testsupport/afm_face_fixture.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <vector>

namespace {

constexpr int kW = 4000, kH = 3000;

enum Work : int { AllOff, SoftenWhiten, Lipstick, SlimFace };

std::vector<uint8_t>& frameBytes()
{
    static std::vector<uint8_t> f = [] {
        std::vector<uint8_t> v(size_t(kW) * kH * 2);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < 2 * kW; ++x)
                v[size_t(y) * 2 * kW + x] = uint8_t((x & 1) ? 128 + ((x / 2 + y) % 9) : 150 + (x / 2 * 7 + y * 3) % 50);
        return v;
    }();
    return f;
}

void BM_ProcessFace(benchmark::State& state)
{
    const Work work = Work(state.range(0));
    std::vector<uint8_t>& bytes = frameBytes();
    std::vector<uint8_t> out(bytes.size()), copy(bytes.size());
    const __tag_IMG_OFFSCREEN src{IMG_FMT_YUYV, kW, kH, {bytes.data()}, {2 * kW}};
    __tag_IMG_OFFSCREEN dst{IMG_FMT_YUYV, kW, kH, {out.data()}, {2 * kW}};

    afm_test::FaceShape shape;
    shape.cx = 2000;
    shape.cy = 1500;
    shape.size = 600;
    std::vector<__tag_point> pts = afm_test::fullFace(shape);
    FSFaceInput in{};
    in.count = 1;
    in.rects[0] = FRRect{1650, 1250, 2350, 1950};
    FRPointSet set{pts.data(), 95};
    FSHandle* h = nullptr;
    FS_Create(nullptr, nullptr, &h);
    FS_UpdateFaceInfo(h, &src, &in, &set, nullptr, nullptr, 0x100000);

    FSFaceParam block{};
    FSResetFaceParam(&block);
    for (int k = 0; k < kFSStatusArrayCount; ++k)
        FSStatusArray(&block, k)[0] = FS_STATUS_OFF;
    switch (work) {
    case SoftenWhiten:
        block.soften.status[0] = block.whiten.status[0] = FS_STATUS_ON;
        block.soften.level = 100;
        block.whiten.whiteLevel = 60;
        break;
    case Lipstick:
        block.lipstick.status[0] = FS_STATUS_ON;
        block.lipstick.intensity = 80;
        break;
    case SlimFace:
        block.reshape1.status[0] = FS_STATUS_ON;
        block.reshape1.level = 100;
        break;
    case AllOff:
        break;
    }
    FS_ProcessFace(h, &src, &block, nullptr, nullptr, &dst, nullptr, nullptr);   // masks made once
    faceBenchCompare(
        state, "memcpy of the frame", [&] { FS_ProcessFace(h, &src, &block, nullptr, nullptr, &dst, nullptr, nullptr); },
        [&] { std::memcpy(copy.data(), bytes.data(), bytes.size()); });
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(copy.data());
    FS_Release(h);

    if (work == SoftenWhiten) {
        cv::Mat box(700, 700, CV_8UC3), smoothed;
        cv::randu(box, cv::Scalar::all(90), cv::Scalar::all(200));
        std::vector<double> t;
        for (int k = 0; k < 5; ++k)
            t.push_back(faceBenchMilliseconds([&] { cv::bilateralFilter(box, smoothed, 9, 40, 9); }));
        state.counters["bilateral_face_box_ms"] = faceBenchMedian(t);
        state.counters["ratio_vs_bilateral"] = state.counters["ms"] / faceBenchMedian(t);
    }
}

} // namespace

BENCHMARK(BM_ProcessFace)
    ->ArgName("work")
    ->Arg(AllOff)
    ->Arg(SoftenWhiten)
    ->Arg(Lipstick)
    ->Arg(SlimFace)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

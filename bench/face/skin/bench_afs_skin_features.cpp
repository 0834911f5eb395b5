// The skin features through their context entries on a 12-megapixel YUYV
// frame (4000 x 3000) with one face of 1,500 pixels: a context with that
// face, its 95 landmarks (eye corners) and a skin mask installed at the
// scale the context picks for that frame (32 pixels a cell); then
// AFS_SkinSoften (level 100, model 0x103), AFS_Antishine (level 100, area
// 45, on three specular spots) and AFS_DePouch (level 100), each in place.
// Beside them, on the face box, cv::fastNlMeansDenoising (h 10, windows 7
// and 21) of its luma and a 5 x 5 cv::GaussianBlur of its YUYV bytes;
// OpenCV and ours on one thread. Counters: our median (ms), the
// reference's (ref_ms) and the ratio (ours / reference; below 1 is
// faster). The frame is restored before every run of ours.
#include "face/skin/AFSContext.h"
#include "face/skin/AFSSkinFeatures.h"
#include "face/skin/AFSSkinMask.h"

#include "face/face_bench_timing.h"
#include "skin_bench_frame.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace skinbench;

// The context over a copy of the frame, with the face and its mask.
struct Scene
{
    const cv::Mat spotted = spottedFrameBytes();
    cv::Mat bytes = spotted.clone();
    FRImg img{};
    AFSContext* ctx = nullptr;
    std::vector<__tag_point> points = std::vector<__tag_point>(95, __tag_point{kFaceX + kFace / 2, kFaceY + kFace / 2});

    Scene()
    {
        img.width = kW;
        img.height = kH;
        img.format = AFS_FMT_YUYV;
        img.chunky.pitch = static_cast<int32_t>(bytes.step);
        img.chunky.data = bytes.data;
        AFS_Init(nullptr, 0, &ctx);
        const int y = kFaceY + kFace * 2 / 5;
        points[39] = {kFaceX + kFace * 2 / 10, y};
        points[45] = {kFaceX + kFace * 4 / 10, y};
        points[51] = {kFaceX + kFace * 6 / 10, y};
        points[57] = {kFaceX + kFace * 8 / 10, y};
        FRRect rect{kFaceX, kFaceY, kFaceX + kFace, kFaceY + kFace};
        int32_t orientation = 0;
        FRPointSet set{points.data(), 95};
        const AFSFaceInfo faces{&rect, &orientation, &set, 1, 0};
        AFS_ResetFacesInImage(ctx, &img, &faces);
        std::vector<uint8_t> cells(size_t(kW / kCell) * (kH / kCell), 0);
        for (int cy = 0; cy < kH / kCell; ++cy)
            for (int cx = 0; cx < kW / kCell; ++cx)
                if (inFace((cx + 0.5) * kCell, (cy + 0.5) * kCell))
                    cells[size_t(cy) * (kW / kCell) + cx] = 254;
        FRImg mask{kW / kCell, kH / kCell, AFS_FMT_GREY, {}};
        mask.chunky.pitch = kW / kCell;
        mask.chunky.data = cells.data();
        AFS_SkinMaskSet(ctx, &mask);
        AFS_SetSoftenLevel(ctx, 100);
        AFS_SetAntishineLevel(ctx, 100);
        AFS_SetAntishineArea(ctx, 45);
        AFS_SetDepouchLevel(ctx, 100);
    }
    ~Scene() { AFS_UnInit(ctx); }

    long code = 0;   // the first failure of a run, reported by the benchmark

    void run(long (*entry)(AFSContext*, const FRImg*, FRImg*, void*, void*))
    {
        spotted.copyTo(bytes);
        const long rc = entry(ctx, &img, &img, nullptr, nullptr);
        code = code ? code : rc;
        benchmark::DoNotOptimize(bytes.data);
    }
    // A benchmark whose runs failed reports that instead of its time.
    void check(benchmark::State& state) const
    {
        if (code != 0)
            state.SkipWithError(("the entry failed with " + std::to_string(code)).c_str());
    }
};

std::function<void()> fastNlMeansOnFace()
{
    auto luma = std::make_shared<cv::Mat>(), out = std::make_shared<cv::Mat>();
    cv::extractChannel(frameBytes().reshape(2)(cv::Rect(kFaceX, kFaceY, kFace, kFace)), *luma, 0);
    return [luma, out] {
        cv::fastNlMeansDenoising(*luma, *out, 10.0f, 7, 21);
        benchmark::DoNotOptimize(out->data);
    };
}

std::function<void()> gaussianOnFace()
{
    auto out = std::make_shared<cv::Mat>();
    return [out] {
        cv::GaussianBlur(frameBytes()(cv::Rect(2 * kFaceX, kFaceY, 2 * kFace, kFace)), *out, cv::Size(5, 5), 0);
        benchmark::DoNotOptimize(out->data);
    };
}

using Entry = long (*)(AFSContext*, const FRImg*, FRImg*, void*, void*);

void compareEntry(benchmark::State& state, Entry entry, const char* reference, const std::function<void()>& theirs)
{
    cv::setNumThreads(1);
    Scene s;
    faceBenchCompare(state, reference, [&] { s.run(entry); }, theirs);
    s.check(state);
}

void BM_AFSSkinSoftenVsFastNlMeans(benchmark::State& state)
{
    compareEntry(state, AFS_SkinSoften, "cv::fastNlMeansDenoising", fastNlMeansOnFace());
}
void BM_AFSSkinSoftenVsGaussianBlur(benchmark::State& state)
{
    compareEntry(state, AFS_SkinSoften, "cv::GaussianBlur 5x5", gaussianOnFace());
}
void BM_AFSAntishineVsGaussianBlur(benchmark::State& state)
{
    compareEntry(state, AFS_Antishine, "cv::GaussianBlur 5x5", gaussianOnFace());
}
void BM_AFSDePouchVsGaussianBlur(benchmark::State& state)
{
    compareEntry(state, AFS_DePouch, "cv::GaussianBlur 5x5", gaussianOnFace());
}

} // namespace

BENCHMARK(BM_AFSSkinSoftenVsFastNlMeans)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AFSSkinSoftenVsGaussianBlur)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AFSAntishineVsGaussianBlur)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AFSDePouchVsGaussianBlur)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

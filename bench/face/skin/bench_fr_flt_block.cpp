// The skin features on a 12-megapixel YUYV frame (4000 x 3000) with one
// face of 1,500 pixels: the strip loop over the face's skin region at the
// mask scale the skin context picks for that frame (32 pixels a cell),
// soften 100 with the chroma planes (model 0x103); shine removal (level
// 100, area 45) and both eye bags (level 100) of that face; and one
// full-resolution
// luma level of the face box through the non-local filter alone (the
// walk search of level 0, map at full weight). Beside them, on the same
// face box, cv::fastNlMeansDenoising (h 10, windows 7 and 21) of its luma
// and a 5 x 5 cv::GaussianBlur of its YUYV bytes; OpenCV and ours on one
// thread. Counters: our median (ms), the reference's (ref_ms) and the
// ratio (ours / reference; below 1 is faster).
#include "face/image/FRBlock.h"
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "face/skin/FRCleanStrip.h"
#include "face/skin/FRFltBlock.h"
#include "face/skin/FRPouch.h"
#include "face/skin/FRShine.h"

#include "face/face_bench_timing.h"
#include "skin_bench_frame.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using namespace skinbench;

struct Frame
{
    cv::Mat bytes;
    FRImg img{};
    Frame() : bytes(frameBytes().clone())
    {
        img.width = kW;
        img.height = kH;
        img.format = FR_FMT_YUYV;
        img.chunky.pitch = static_cast<int32_t>(bytes.step);
        img.chunky.data = bytes.data;
    }
};

struct FaceMask
{
    FRMask m{};
    FaceMask()
    {
        FRMaskCreate(nullptr, &m, kW / kCell, kH / kCell);
        FRMaskSet(&m, 0);
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x)
                if (inFace((x + 0.5) * kCell, (y + 0.5) * kCell))
                    m.data[y * m.pitch + x] = 254;
        FRMaskRange(&m);
        m.valid.right += 1;
        m.valid.bottom += 1;
    }
    ~FaceMask() { FRMaskRelease(nullptr, &m); }
};

// The frame, the face's region mask and its soften-100 parameters.
struct Soften
{
    Frame frame;
    FaceMask mask;
    FRCleanParam param{};
    Soften()
    {
        const FRRect& v = mask.m.valid;
        const int64_t pixels = int64_t(kCell) * kCell * (v.right - v.left) * (v.bottom - v.top);
        FRCleanRegionParam(&param, FRCleanPyramidLevels(pixels), 100, 0x103, 0, 0, FR_FMT_YUYV);
    }
    void run()
    {
        frameBytes().copyTo(frame.bytes);
        FRSkinClean_LineByLine(nullptr, &frame.img, &mask.m, kCell, &param, &frame.img);
        benchmark::DoNotOptimize(frame.bytes.data);
    }
};

void BM_SoftenFaceVsFastNlMeans(benchmark::State& state)
{
    cv::setNumThreads(1);
    Soften soften;
    const cv::Rect box(kFaceX, kFaceY, kFace, kFace);
    cv::Mat luma, denoised;
    cv::extractChannel(frameBytes().reshape(2)(box), luma, 0);
    faceBenchCompare(state, "cv::fastNlMeansDenoising", [&] { soften.run(); },
                     [&] {
                         cv::fastNlMeansDenoising(luma, denoised, 10.0f, 7, 21);
                         benchmark::DoNotOptimize(denoised.data);
                     });
}

void BM_SoftenFaceVsGaussianBlur(benchmark::State& state)
{
    cv::setNumThreads(1);
    Soften soften;
    const cv::Rect box(2 * kFaceX, kFaceY, 2 * kFace, kFace);
    cv::Mat blurred;
    faceBenchCompare(state, "cv::GaussianBlur 5x5", [&] { soften.run(); },
                     [&] {
                         cv::GaussianBlur(frameBytes()(box), blurred, cv::Size(5, 5), 0);
                         benchmark::DoNotOptimize(blurred.data);
                     });
}

// Shine of the face: its skin mask at the frame's scale, the skin's own
// noise above its mean as candidates (the hard case) and three specular
// spots.
void BM_ShineFaceVsGaussianBlur(benchmark::State& state)
{
    cv::setNumThreads(1);
    Frame frame;
    FaceMask mask;
    const cv::Mat spotted = spottedFrameBytes();
    const cv::Rect box(2 * kFaceX, kFaceY, 2 * kFace, kFace);
    cv::Mat blurred;
    faceBenchCompare(state, "cv::GaussianBlur 5x5",
                     [&] {
                         spotted.copyTo(frame.bytes);
                         FRFaceDereflect(nullptr, &frame.img, &mask.m, 100, 45, nullptr, 0);
                         benchmark::DoNotOptimize(frame.bytes.data);
                     },
                     [&] {
                         cv::GaussianBlur(frameBytes()(box), blurred, cv::Size(5, 5), 0);
                         benchmark::DoNotOptimize(blurred.data);
                     });
}

// Both eye bags of the face from its four eye corners.
void BM_DePouchVsGaussianBlur(benchmark::State& state)
{
    cv::setNumThreads(1);
    Frame frame;
    const int y = kFaceY + kFace * 2 / 5;
    const __tag_point corners[4] = {{kFaceX + kFace * 2 / 10, y}, {kFaceX + kFace * 4 / 10, y},
                                    {kFaceX + kFace * 6 / 10, y}, {kFaceX + kFace * 8 / 10, y}};
    const cv::Rect box(2 * kFaceX, kFaceY, 2 * kFace, kFace);
    cv::Mat blurred;
    faceBenchCompare(state, "cv::GaussianBlur 5x5",
                     [&] {
                         FRPouchWiper(nullptr, &frame.img, corners, 100, nullptr, nullptr);
                         benchmark::DoNotOptimize(frame.bytes.data);
                     },
                     [&] {
                         cv::GaussianBlur(frameBytes()(box), blurred, cv::Size(5, 5), 0);
                         benchmark::DoNotOptimize(blurred.data);
                     });
}

// One full-resolution luma level of the face box through the non-local
// filter (flags 0x14 of level 0: radius 1 and a walk of 2, blocks of 8).
void BM_NonLocalLevelVsFastNlMeans(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Rect box(kFaceX, kFaceY, kFace, kFace);
    cv::Mat luma, denoised;
    cv::extractChannel(frameBytes().reshape(2)(box), luma, 0);
    FRBorderBlock level{};
    const FRRect border = FRSetRectExt(10);
    const int32_t inner[2] = {kFace, kFace};
    FRCB_Init_Ex(nullptr, &level, FR_SAMPLE_U8, &border, inner, kFace, kFace);
    std::vector<uint8_t> mapBytes(size_t(((kFace / 2 + 8 + 3) & ~3) * (kFace / 2 + 8)), 255);
    FRWeightMap map{mapBytes.data(), kFace / 2 + 8, kFace / 2 + 8, (kFace / 2 + 8 + 3) & ~3, FRSetRectExt(4), 2, 2};
    const FRFltLevelParam lp{0, 0, 0, 0x14, nullptr};
    cv::Mat bordered;
    cv::copyMakeBorder(luma, bordered, 10, 10, 10, 10, cv::BORDER_REFLECT_101);
    faceBenchCompare(state, "cv::fastNlMeansDenoising",
            [&] {
                for (int y = 0; y < level.height; ++y)
                    std::memcpy(level.data + y * level.pitch, bordered.ptr<uint8_t>(y), size_t(level.width));
                FRFlt_Block(nullptr, &level, &map, &lp, &level);
                benchmark::DoNotOptimize(level.data);
            },
            [&] {
                cv::fastNlMeansDenoising(luma, denoised, 10.0f, 7, 21);
                benchmark::DoNotOptimize(denoised.data);
            });
    FRCB_Release(nullptr, &level);
}

} // namespace

BENCHMARK(BM_SoftenFaceVsFastNlMeans)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftenFaceVsGaussianBlur)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShineFaceVsGaussianBlur)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DePouchVsGaussianBlur)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NonLocalLevelVsFastNlMeans)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

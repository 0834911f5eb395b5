// The makeup blending on one thread: afmImgColorByMask in multiply (16),
// shadow (48) and lipstick tint (5) on a 12-megapixel YUYV frame under a
// 600 x 300 mask, beside cv::multiply and cv::addWeighted on the same
// region of a BGR frame; and a 4-point thin-plate warp of a 120 x 100
// template beside OpenCV's thin-plate shape transformer's warpImage, in
// turns. Counters: our median (ms), the reference's (ref_ms) and their
// ratio (ours / reference; below 1 is faster).

#include "face/makeup/AFMColorByMask.h"
#include "face/makeup/AFMImg.h"
#include "face/makeup/AFMWarp.h"

#include "face/makeup/makeup_bench_compare.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/shape/shape_transformer.hpp>

#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr int kFrameW = 4000, kFrameH = 3000;
constexpr int kMaskW = 600, kMaskH = 300;
const cv::Rect kRegion(1701, 1201, kMaskW, kMaskH);


struct Frame
{
    AFMImg yuyv{};
    cv::Mat bgr;
    cv::Mat mask;
    Frame()
    {
        afmImgCreate(nullptr, &yuyv, 0x21200013u, kFrameW, kFrameH);
        cv::Mat luma(kFrameH, kFrameW * 2, CV_8U);
        cv::RNG rng(42);
        rng.fill(luma, cv::RNG::UNIFORM, 40, 220);
        for (int y = 0; y < kFrameH; ++y)
            std::copy(luma.ptr(y), luma.ptr(y) + 2 * kFrameW, yuyv.plane[0] + int64_t(y) * yuyv.pitch[0]);
        bgr = cv::Mat(kFrameH, kFrameW, CV_8UC3);
        rng.fill(bgr, cv::RNG::UNIFORM, 40, 220);
        // A lip-like weight: full in the middle, falling off to the edges.
        mask = cv::Mat(kMaskH, kMaskW, CV_8U);
        for (int y = 0; y < kMaskH; ++y)
            for (int x = 0; x < kMaskW; ++x) {
                const double dx = (x - kMaskW / 2.0) / (kMaskW / 2.0), dy = (y - kMaskH / 2.0) / (kMaskH / 2.0);
                mask.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(255 * (1.2 - dx * dx - dy * dy));
            }
    }
    ~Frame() { afmImgRelease(nullptr, &yuyv); }
};

Frame& frame()
{
    static Frame f;
    return f;
}

void BM_ColorByMask(benchmark::State& state)
{
    const int64_t flags = state.range(0);
    Frame& f = frame();
    const AFMAreaMask m{f.mask.data, int64_t(f.mask.step),
                        {kRegion.x, kRegion.y, kRegion.x + kMaskW, kRegion.y + kMaskH}};
    const cv::Mat colour(kMaskH, kMaskW, CV_8UC3, cv::Scalar(80, 60, 200));
    cv::Mat region = f.bgr(kRegion), out;
    makeupBenchCompare(state, [&] { afmImgColorByMask(&f.yuyv, &m, 0x503CC8, 230, flags); },
            [&] {
                if (flags == AFM_CLR_MULTIPLY)
                    cv::multiply(region, colour, out, 1.0 / 255);
                else
                    cv::addWeighted(region, 0.6, colour, 0.4, 0, out);
            });
}
BENCHMARK(BM_ColorByMask)->Arg(16)->Arg(48)->Arg(5)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_ThinPlateWarp(benchmark::State& state)
{
    AFMImg src{};
    afmImgCreate(nullptr, &src, 0x10100011u, 120, 100);
    cv::Mat view(100, 120, CV_8U, src.plane[0], size_t(src.pitch[0]));
    cv::RNG rng(7);
    rng.fill(view, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(view, view, cv::Size(5, 5), 1.5);
    const __tag_point p[4] = {{10, 10}, {110, 12}, {108, 90}, {12, 88}};
    const __tag_point q[4] = {{14, 6}, {104, 18}, {112, 84}, {8, 92}};
    std::vector<cv::Point2f> a, b;
    std::vector<cv::DMatch> matches;
    for (int i = 0; i < 4; ++i) {
        a.emplace_back(float(p[i].x), float(p[i].y));
        b.emplace_back(float(q[i].x), float(q[i].y));
        matches.emplace_back(i, i, 0.0f);
    }
    auto tps = cv::createThinPlateSplineShapeTransformer(0);
    cv::Mat ref;
    makeupBenchCompare(state,
            [&] {
                AFMImg out{};
                __tag_point origin{0, 0};
                afmDeformation(nullptr, &src, &out, &origin, p, q, 4, 0, AFM_WARP_TPS);
                afmImgRelease(nullptr, &out);
            },
            [&] {
                // warpImage samples backwards: estimated from the
                // destination shape toward the source one.
                tps->estimateTransformation(b, a, matches);
                tps->warpImage(view, ref, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
            });
    afmImgRelease(nullptr, &src);
}
BENCHMARK(BM_ThinPlateWarp)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

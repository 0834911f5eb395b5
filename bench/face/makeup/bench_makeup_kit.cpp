// The makeup kit's box filter, grey dilation and erosion, and grey box resize on a
// 1024 x 1024 grey plane, and the three-point mask warp of 200 x 86 and
// 608 x 608 templates onto 60 to 300 pixel footprints, single-threaded, beside OpenCV's on one thread
// (cv::boxFilter, cv::dilate, cv::erode, cv::resize INTER_AREA, cv::warpAffine), in turns. Counters:
// our median (ms), the reference's (ref_ms) and their ratio (ours /
// reference; below 1 is faster).
//
// Dilation and erosion on the 1024 x 1024 plane, medians in ms on the
// 15-core build machine (shared), r = 1 / 3 / 8:
//   window scan per pixel (before): dilate 8.2 / 17.4 / 24.8 (27-69x
//   cv::dilate), erode 3.9 / 8.7 / 20.1 (23-56x cv::erode);
//   doubling passes (now): dilate 0.15 / 0.20 / 0.36, erode 0.22 / 0.29 /
//   0.44 (1.4-2.0x OpenCV; this side includes the copy of the plane).

#include "face/makeup/AFMDeform.h"
#include "face/makeup/AFMImg.h"
#include "face/makeup/AFMMorph.h"

#include "face/makeup/makeup_bench_compare.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <vector>

namespace {

constexpr int kSide = 1024;

const cv::Mat& plane()
{
    static const cv::Mat p = [] {
        cv::Mat r(kSide, kSide, CV_8U);
        cv::RNG rng(41);
        rng.fill(r, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(r, r, cv::Size(5, 5), 1.5);
        return r;
    }();
    return p;
}


void BM_BoxFilter(benchmark::State& state)
{
    const int k = static_cast<int>(state.range(0));
    cv::Mat out(kSide, kSide, CV_8U), ref;
    makeupBenchCompare(state,
            [&] {
                afmSmoothBlock(nullptr, plane().data, kSide, kAFMTypeU8, out.data, kSide, kAFMTypeU8, kSide, kSide, k);
            },
            [&] {
                cv::boxFilter(plane(), ref, CV_8U, cv::Size(k, k), cv::Point(k / 2, k / 2), true,
                              cv::BORDER_CONSTANT);
            });
}
BENCHMARK(BM_BoxFilter)->Arg(4)->Arg(7)->Arg(16)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// Dilation (cv::dilate) or erosion (cv::erode) of radius r.
template <bool Dilate>
void BM_Morph(benchmark::State& state)
{
    const int r = static_cast<int>(state.range(0));
    cv::Mat work = plane().clone(), ref;
    const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1));
    makeupBenchCompare(state,
            [&] {
                plane().copyTo(work);
                if (Dilate)
                    afmDilate_Gray(nullptr, work.data, kSide, kSide, kSide, r);
                else
                    afmErose_Gray(nullptr, work.data, kSide, kSide, kSide, r);
            },
            [&] {
                if (Dilate)
                    cv::dilate(plane(), ref, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
                else
                    cv::erode(plane(), ref, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
            });
}
BENCHMARK(BM_Morph<true>)->Name("BM_Dilate")->Arg(1)->Arg(3)->Arg(8)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Morph<false>)->Name("BM_Erode")->Arg(1)->Arg(3)->Arg(8)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

void BM_GreyResize(benchmark::State& state)
{
    const int f = static_cast<int>(state.range(0));
    const int d = kSide / f;
    cv::Mat out(d, d, CV_8U), ref;
    makeupBenchCompare(state, [&] { afmGrayResize(plane().data, kSide, kSide, kSide, out.data, d, d, d, 3); },
            [&] { cv::resize(plane(), ref, cv::Size(d, d), 0, 0, cv::INTER_AREA); });
}
BENCHMARK(BM_GreyResize)->Arg(2)->Arg(4)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

void BM_MaskWarp(benchmark::State& state)
{
    const int tw = static_cast<int>(state.range(0)), th = static_cast<int>(state.range(1));
    const int side = static_cast<int>(state.range(2));
    cv::Mat t = plane()(cv::Rect(0, 0, tw, th)).clone();
    AFMAreaMask tpl{t.data, static_cast<int64_t>(t.step), AFMRect{0, 0, tw, th}};
    const __tag_point tp[3] = {{tw / 10, th / 2}, {tw * 9 / 10, th / 2}, {tw / 2, th * 9 / 10}};
    const __tag_point fp[3] = {{10, side / 2}, {side - 10, side / 2 + side / 20}, {side / 2, side - 5}};
    AFMAreaMask out{};
    afmCreateMaskByThreePts(nullptr, &tpl, tp, fp, &out, 0, 0);
    const int W = out.rect.right - out.rect.left, H = out.rect.bottom - out.rect.top;
    cv::Point2f s[3], d[3];
    for (int i = 0; i < 3; ++i) {
        s[i] = cv::Point2f(float(tp[i].x), float(tp[i].y));
        d[i] = cv::Point2f(float(fp[i].x - out.rect.left), float(fp[i].y - out.rect.top));
    }
    const cv::Mat M = cv::getAffineTransform(s, d);
    cv::Mat ref;
    makeupBenchCompare(state, [&] { afmDeformMaskByThreePts(nullptr, &tpl, tp, fp, &out, nullptr, 0); },
            [&] { cv::warpAffine(t, ref, M, cv::Size(W, H), cv::INTER_LINEAR); });
    afmAreaMaskRelease(nullptr, &out);
}
BENCHMARK(BM_MaskWarp)
    ->Args({200, 86, 60})->Args({200, 86, 300})->Args({608, 608, 60})->Args({608, 608, 300})
    ->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace

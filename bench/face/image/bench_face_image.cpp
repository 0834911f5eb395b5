// The face image layer beside OpenCV, each pair timed in the same
// iterations (in turns, each first every other time): the integral image,
// box smoothing with the windows of 4 and 12 that skin retouching uses and
// the 3 x 3 dilate on a 32,768-pixel mask (256 x 128, a face crop's mask),
// BGR to YUV on a 12-megapixel photo, and three-level Laplacian pyramids
// of a 12-megapixel luma plane in blocks of 256 x 256 (load, analysis,
// synthesis, store) beside cv::pyrDown / cv::pyrUp over the whole plane
// with the same levels. OpenCV runs on all cores (and,
// for the conversion, also on one); ours on the calling thread. Counters: our median (ms), the
// reference's (ref_ms) and their ratio (ours / reference; below 1 is
// faster).

#include "face/image/FRImgArith.h"
#include "face/image/FRImgFmt.h"
#include "face/image/FRMask.h"
#include "face/image/FRPyramid.h"

#include "face/face_bench_timing.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const cv::Mat& mask()
{
    static const cv::Mat m = [] {
        cv::Mat r(128, 256, CV_8U);
        cv::RNG rng(32768);
        rng.fill(r, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(r, r, cv::Size(9, 9), 3);   // mask-like: smooth, with edges
        return r;
    }();
    return m;
}

const cv::Mat& photo()
{
    static const cv::Mat p = [] {
        cv::Mat r(3000, 4000, CV_8UC3);
        cv::RNG rng(12);
        rng.fill(r, cv::RNG::UNIFORM, 0, 256);
        return r;
    }();
    return p;
}

void compare(benchmark::State& state, const char* reference, const std::function<void()>& ours,
             const std::function<void()>& theirs)
{
    double ms = 0, ref = 0;
    faceBenchAlternate(state, ours, theirs, &ms, &ref);
    state.counters["ms"] = ms;
    state.counters["ref_ms"] = ref;
    state.counters["ratio"] = ref > 0 ? ms / ref : 0;
    char label[128];
    std::snprintf(label, sizeof label, "%.4f ms vs %s %.4f ms: ratio %.2f", ms, reference, ref, ref > 0 ? ms / ref : 0.0);
    state.SetLabel(label);
}

void BM_Integral(benchmark::State& state)
{
    const cv::Mat& m = mask();
    std::vector<int32_t> sum(static_cast<size_t>((m.cols + 1) * (m.rows + 1)));
    cv::Mat cvSum;
    compare(state, "cv::integral",
            [&] {
                FRIntegral_UINT32(m.data, static_cast<int32_t>(m.step), FR_SAMPLE_U8, sum.data(), nullptr,
                                  static_cast<uint32_t>(m.cols + 1), static_cast<uint32_t>(m.cols),
                                  static_cast<uint32_t>(m.rows));
                benchmark::DoNotOptimize(sum.data());
            },
            [&] {
                cv::integral(m, cvSum, CV_32S);
                benchmark::DoNotOptimize(cvSum.data);
            });
}
BENCHMARK(BM_Integral)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SmoothBlock(benchmark::State& state)
{
    const cv::Mat& m = mask();
    const int e = static_cast<int>(state.range(0));
    cv::Mat out(m.size(), CV_8U), cvOut;
    compare(state, "cv::blur",
            [&] {
                FRSmoothBlock(nullptr, m.data, static_cast<int32_t>(m.step), FR_SAMPLE_U8, out.data,
                              static_cast<int32_t>(out.step), FR_SAMPLE_U8, static_cast<uint32_t>(m.cols),
                              static_cast<uint32_t>(m.rows), static_cast<uint32_t>(e));
                benchmark::DoNotOptimize(out.data);
            },
            [&] {
                cv::blur(m, cvOut, cv::Size(e, e));
                benchmark::DoNotOptimize(cvOut.data);
            });
}
BENCHMARK(BM_SmoothBlock)->ArgName("window")->Arg(4)->Arg(12)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Dilate3x3(benchmark::State& state)
{
    const cv::Mat& m = mask();
    FRMask src{}, dst{};
    FRMaskCreate(nullptr, &src, m.cols, m.rows);
    FRMaskCreate(nullptr, &dst, m.cols, m.rows);
    for (int y = 0; y < m.rows; ++y)
        std::copy(m.ptr(y), m.ptr(y) + m.cols, src.data + y * src.pitch);
    const cv::Mat kernel = cv::Mat::ones(3, 3, CV_8U);
    cv::Mat cvOut;
    compare(state, "cv::dilate",
            [&] {
                FRMaskDilate(nullptr, &src, &dst, 3);
                benchmark::DoNotOptimize(dst.data);
            },
            [&] {
                cv::dilate(m, cvOut, kernel);
                benchmark::DoNotOptimize(cvOut.data);
            });
    FRMaskRelease(nullptr, &src);
    FRMaskRelease(nullptr, &dst);
}
BENCHMARK(BM_Dilate3x3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Argument: OpenCV's thread count (0: its default, all cores; ours runs on
// the calling thread).
void BM_BgrToYuv12MP(benchmark::State& state)
{
    const cv::Mat& p = photo();
    const int defaultThreads = cv::getNumThreads();
    if (state.range(0) > 0)
        cv::setNumThreads(static_cast<int>(state.range(0)));
    cv::Mat out(p.size(), CV_8UC3), cvOut;
    compare(state, "cv::cvtColor(BGR2YCrCb)",
            [&] {
                FRBGRIMG2YUV(p.data, static_cast<uint32_t>(p.step), out.data, static_cast<uint32_t>(out.step),
                             static_cast<uint32_t>(p.cols), static_cast<uint32_t>(p.rows));
                benchmark::DoNotOptimize(out.data);
            },
            [&] {
                cv::cvtColor(p, cvOut, cv::COLOR_BGR2YCrCb);
                benchmark::DoNotOptimize(cvOut.data);
            });
    state.counters["threads_cv"] = cv::getNumThreads();
    cv::setNumThreads(defaultThreads);
}
BENCHMARK(BM_BgrToYuv12MP)->ArgName("cv_threads")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A smooth 12-megapixel luma plane (a blurred random field).
const cv::Mat& luma12MP()
{
    static const cv::Mat l = [] {
        cv::Mat r(3000, 4000, CV_8U);
        cv::RNG rng(3);
        rng.fill(r, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(r, r, cv::Size(7, 7), 2);
        return r;
    }();
    return l;
}

// Ours: every 256 x 256 block loaded with its border, decomposed (and, with
// the argument 1, rebuilt and stored). OpenCV: the same three levels over
// the whole plane, low-pass levels by pyrDown, detail bands by pyrUp and a
// subtraction (and the rebuild by pyrUp and an addition).
void BM_Pyramid12MP(benchmark::State& state)
{
    const bool rebuild = state.range(0) != 0;
    const int defaultThreads = cv::getNumThreads();
    if (state.range(1) > 0)
        cv::setNumThreads(static_cast<int>(state.range(1)));
    const cv::Mat& l = luma12MP();
    cv::Mat out = l.clone();
    FRImg in{l.cols, l.rows, FR_FMT_Y, {}};
    in.chunky.pitch = static_cast<int32_t>(l.step);
    in.chunky.data = const_cast<uint8_t*>(l.data);
    FRImg dst = in;
    dst.chunky.data = out.data;
    constexpr int kBlock = 256, kLevels = 3;
    FRImgPyramid ip{};
    const int32_t size[2] = {kBlock, kBlock};
    const FRRect seed = FRSetRectExt(8 << (kLevels - 1)), minimum = FRSetRectExt(8);
    if (FRIPB_Create(nullptr, &ip, FR_FMT_Y, l.cols, l.rows, size, &seed, &minimum, kLevels, 0, 1) != 0) {
        state.SkipWithError("pyramid not created");
        cv::setNumThreads(defaultThreads);
        return;
    }
    cv::Mat low1, low2, up1, up0, d0, d1, r1, r0;
    compare(state, rebuild ? "cv::pyrDown + cv::pyrUp, decomposed and rebuilt" : "cv::pyrDown + cv::pyrUp, decomposed",
            [&] {
                for (int y = 0; y < l.rows; y += kBlock)
                    for (int x = 0; x < l.cols; x += kBlock) {
                        FRIPB_SetPosEx(&ip, x, y, kBlock, kBlock, l.cols, l.rows);
                        FRIPB_UpdateBlock(&ip, &in, 1);
                        FRIPB_Analysis(nullptr, &ip);
                        if (rebuild) {
                            FRPB_Synthesis(nullptr, &ip.pyramids[0]);
                            FRIPB_UpdateBlock(&ip, &dst, 0);
                        }
                    }
                benchmark::DoNotOptimize(out.data);
            },
            [&] {
                cv::pyrDown(l, low1);
                cv::pyrDown(low1, low2);
                cv::pyrUp(low2, up1, low1.size());
                cv::subtract(low1, up1, d1, cv::noArray(), CV_16S);
                cv::pyrUp(low1, up0, l.size());
                cv::subtract(l, up0, d0, cv::noArray(), CV_16S);
                if (rebuild) {
                    cv::pyrUp(low2, r1, low1.size());
                    cv::add(r1, d1, r1, cv::noArray(), CV_8U);
                    cv::pyrUp(r1, r0, l.size());
                    cv::add(r0, d0, r0, cv::noArray(), CV_8U);
                }
                benchmark::DoNotOptimize(d0.data);
                benchmark::DoNotOptimize(r0.data);
            });
    FRIPB_Release(nullptr, &ip);
    state.counters["threads_cv"] = cv::getNumThreads();
    cv::setNumThreads(defaultThreads);
}
// Arguments: rebuild, OpenCV's thread count (0: its default, all cores).
BENCHMARK(BM_Pyramid12MP)
    ->ArgNames({"rebuild", "cv_threads"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

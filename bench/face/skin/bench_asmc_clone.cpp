// The seamless clone pasting a disc-masked patch of 16 x 16 to 256 x 256
// pixels into the middle of a 12-megapixel BGR frame (4000 x 3000), in
// place, three channels: the two-level solve (mode 1), the full-resolution
// solve (mode 0) and OpenCV's cv::seamlessClone (NORMAL_CLONE), all on one
// thread, in turns. Counters: the medians in ms (mode1_ms, mode0_ms,
// opencv_ms on the whole frame, opencv_crop_ms on a crop 16 pixels round
// the patch), each method's ratio to OpenCV's (ours / reference; below 1
// is faster), and each result's error against the converged solve of the
// clone's own equation (double-precision conjugate gradients to 1e-10):
// mean and largest absolute difference in levels over the mask.

#include "face/skin/ASMCClone.h"

#include "face/face_bench_timing.h"
#include "testsupport/asmc_clone_images.h"
#include "testsupport/asmc_poisson_reference.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr int kFrameW = 4000, kFrameH = 3000;

cv::Mat& frame()
{
    static cv::Mat f = asmcSmoothImage(kFrameW, kFrameH, 1);
    return f;
}

struct Errors
{
    double mean = 0;
    int worst = 0;
};

// Errors of a result region against the converged solve, per channel.
Errors errorsOf(const cv::Mat& result, const std::vector<std::vector<double>>& reference,
                const std::vector<cv::Point>& pixels)
{
    Errors e;
    double sum = 0;
    for (int c = 0; c < 3; ++c)
        for (size_t k = 0; k < pixels.size(); ++k) {
            const double want = std::min(255.0, std::max(0.0, reference[c][k]));
            const double d = std::fabs(result.at<cv::Vec3b>(pixels[k])[c] - want);
            sum += d;
            e.worst = std::max(e.worst, static_cast<int>(std::lround(d)));
        }
    e.mean = sum / (3.0 * pixels.size());
    return e;
}

void BM_SeamlessClone(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    cv::Mat& dst = frame();
    const int X = (kFrameW - side) / 2 & ~3, Y = (kFrameH - side) / 2 & ~3;
    const cv::Rect area(X - 2, Y - 2, side + 4, side + 4);
    const cv::Mat saved = dst(area).clone();
    cv::Mat patch = asmcSmoothImage(side, side, 9);
    patch -= cv::Scalar::all(20);
    cv::Mat maskOurs(side, (side + 3) & ~3, CV_8U, cv::Scalar(0)), maskCv(side, side, CV_8U, cv::Scalar(0));
    cv::circle(maskOurs, {side / 2, side / 2}, side / 2 - 2, 128, -1);
    cv::circle(maskCv, {side / 2, side / 2}, side / 2 - 2, 255, -1);

    // The converged solve of each channel: guidance from the patch under
    // the mask, the frame around it.
    std::vector<std::vector<double>> reference(3);
    std::vector<cv::Point> pixels;
    {
        const int bp = side + 2;
        std::vector<uint8_t> block(static_cast<size_t>(bp) * bp);
        const int valid[4] = {0, 0, side, side};
        for (int c = 0; c < 3; ++c) {
            for (int y = 0; y < bp; ++y)
                for (int x = 0; x < bp; ++x) {
                    const int tx = x - 1, ty = y - 1;
                    const bool in = tx >= 0 && ty >= 0 && tx < side && ty < side && maskOurs.at<uchar>(ty, tx);
                    block[y * bp + x] = in ? patch.at<cv::Vec3b>(ty, tx)[c] : dst.at<cv::Vec3b>(Y + ty, X + tx)[c];
                }
            const AsmcPoissonSystem s = asmcBuildPoissonSystem(block.data(), bp, maskOurs.data,
                                                               static_cast<int>(maskOurs.step), side, side, valid);
            reference[c] = asmcSolvePoisson(s);
            if (c == 0)
                for (int p : s.pixelOf)
                    pixels.emplace_back(X + p % side, Y + p / side);
        }
    }

    FRImg t = asmcRecordOf(patch, ASMC_FMT_BGR), m{};
    m.width = side;
    m.height = side;
    m.format = ASMC_FMT_GREY;
    m.chunky.pitch = static_cast<int32_t>(maskOurs.step);
    m.chunky.data = maskOurs.data;
    cv::Mat outMode[2], outCv;
    const auto ours = [&](int mode) {
        return [&, mode] {
            saved.copyTo(dst(area));
            FRSCHandle* h = nullptr;
            FRImg d = asmcRecordOf(dst, ASMC_FMT_BGR);
            if (ASMC_Create(nullptr, mode, &h) != 0 || ASMC_SetImgTemplate(h, &t) != 0 ||
                ASMC_SetMskTemplate(h, &m) != 0 || ASMC_Clone(h, &d, X, Y, &d, 0, nullptr) != 0)
                state.SkipWithError("clone failed");
            ASMC_Release(h);
        };
    };
    const cv::Point centre(X + side / 2, Y + side / 2);
    const auto theirs = [&] {
        saved.copyTo(dst(area));
        cv::seamlessClone(patch, dst, maskCv, centre, outCv, cv::NORMAL_CLONE);
    };
    // The same on a crop of the frame around the patch (OpenCV's clone
    // writes a whole output image; a crop keeps that copy small).
    const cv::Rect crop(X - 16, Y - 16, side + 32, side + 32);
    cv::Mat cropOut;
    const auto theirsCropped = [&] {
        saved.copyTo(dst(area));
        cv::Mat in = dst(crop);
        cv::seamlessClone(patch, in, maskCv, cv::Point(16 + side / 2, 16 + side / 2), cropOut, cv::NORMAL_CLONE);
        cropOut.copyTo(in);
    };
    std::vector<double> t1, t0, tc, tr;
    bool order = false;
    for (auto _ : state) {
        const std::function<void()> steps[4] = {ours(1), ours(0), theirs, theirsCropped};
        std::vector<double>* into[4] = {&t1, &t0, &tc, &tr};
        for (int i = 0; i < 4; ++i) {
            const int k = order ? 3 - i : i;
            const double ms = faceBenchMilliseconds(steps[k]);
            into[k]->push_back(ms);
            if (k < 2)
                outMode[1 - k] = dst(area).clone();
        }
        order = !order;
        state.SetIterationTime(t1.back() / 1000.0);
    }
    // Results placed back into the frame for the error counts.
    const auto errorsIn = [&](const cv::Mat& region) {
        cv::Mat whole = dst.clone();
        region.copyTo(whole(area));
        return errorsOf(whole, reference, pixels);
    };
    const Errors e1 = errorsIn(outMode[1]), e0 = errorsIn(outMode[0]), ec = errorsOf(outCv, reference, pixels);
    saved.copyTo(dst(area));
    cv::setNumThreads(threads);
    const double m1 = faceBenchMedian(t1), m0 = faceBenchMedian(t0), mc = faceBenchMedian(tc),
                 mr = faceBenchMedian(tr);
    state.counters["mode1_ms"] = m1;
    state.counters["mode0_ms"] = m0;
    state.counters["opencv_ms"] = mc;
    state.counters["opencv_crop_ms"] = mr;
    state.counters["mode1_ratio"] = mc > 0 ? m1 / mc : 0;
    state.counters["mode0_ratio"] = mc > 0 ? m0 / mc : 0;
    state.counters["mode1_crop_ratio"] = mr > 0 ? m1 / mr : 0;
    state.counters["mode0_crop_ratio"] = mr > 0 ? m0 / mr : 0;
    state.counters["mode1_err"] = e1.mean;
    state.counters["mode1_max"] = e1.worst;
    state.counters["mode0_err"] = e0.mean;
    state.counters["mode0_max"] = e0.worst;
    state.counters["opencv_err"] = ec.mean;
    state.counters["opencv_max"] = ec.worst;
}
BENCHMARK(BM_SeamlessClone)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

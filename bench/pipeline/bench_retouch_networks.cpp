// The AI tool's three networks through the controller at the size where
// each runner still works at full size (noise 2000 x 2000, haze and low
// light 3000 x 1920), beside the classical method of the same job on the
// same input, timed in the same run:
//
//   BM_Denoise   Gaussian noise sigma 25; OpenCV's fastNlMeansDenoisingColored
//                at h = hColor = 16 (its best strength for sigma 25 on the
//                held-out photos, see the retouch-networks tests).
//   BM_LowLight  -2.5 EV in linear light through the sRGB curve; a gamma
//                2.2 lift.
//   BM_Dehaze    haze t = exp(-beta d), d rising towards the top, at the
//                settings of the retouch-networks tests: thin under a bluish
//                sky (beta 1.0, airlight RGB 0.70 0.76 0.82), grey (1.4,
//                0.85), dense and bright (2.0, 0.90 0.92 0.95), warm (1.2,
//                0.86 0.80 0.70); the dark-channel haze remover (radius 15
//                timed; reference_best_db is its best over the radii the
//                tests try).
//
// Counters: network_ms, reference_ms, reference_over_network (above 1: the
// network is faster), network_db and reference_db (PSNR against the clean
// photo: the coffee photo upscaled to the size, so both gain more than on
// real detail; the tests measure quality on held-out crops), network_mean_off
// and reference_mean_off (the largest difference of a channel's mean from
// the clean photo's, in 8-bit levels: the low-light row's brightness and
// colour), network_balance_off and reference_balance_off (the same with each
// mean taken relative to the mean of the three: the colour balance alone).
//
// BM_LowLightFile runs another low-light network file (the path in the
// environment variable PX_LOWLIGHT_ONNX, say the one a change replaces)
// through the same runner on the same input, so that the two are timed in
// one run; without the variable it is skipped.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "QtAlgorithms/QOpenCV/dehazing/dehaze/dehaze.h"
#include "dnn/opencv/DnnRunners.h"
#include "pipeline/PXAIEngineController.h"
#include "testsupport/quiet_stdout.h"
#include "testsupport/retouch_test_util.h"

namespace {

cv::Mat clean(cv::Size size)
{
    const cv::Mat small = cv::imread(std::string(PX_SOURCE_DIR) + "/tests/data/coffee.png");
    if (small.empty())
        throw std::runtime_error("tests/data/coffee.png is missing");
    cv::Mat big;
    cv::resize(small, big, size, 0, 0, cv::INTER_CUBIC);
    return big;
}

cv::Mat noisy(const cv::Mat& c)
{
    cv::Mat noise(c.size(), CV_32FC3);
    cv::RNG rng(25);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 25.0);
    cv::Mat f;
    c.convertTo(f, CV_32FC3);
    cv::Mat out;
    cv::Mat(f + noise).convertTo(out, CV_8UC3);
    return out;
}

double toLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double toSrgb(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

cv::Mat dark(const cv::Mat& c)
{
    cv::Mat table(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i)
        table.at<uchar>(i) = cv::saturate_cast<uchar>(toSrgb(toLinear(i / 255.0) * std::pow(2.0, -2.5)) * 255.0);
    cv::Mat out;
    cv::LUT(c, table, out);
    return out;
}

struct HazeSetting
{
    double beta;
    double airlight[3]; // RGB in [0, 1]
};

const HazeSetting kHazeSettings[] = {
    {1.0, {0.70, 0.76, 0.82}}, // thin, bluish
    {1.4, {0.85, 0.85, 0.85}}, // grey
    {2.0, {0.90, 0.92, 0.95}}, // dense, bright
    {1.2, {0.86, 0.80, 0.70}}, // warm
};

cv::Mat hazy(const cv::Mat& c, const HazeSetting& setting)
{
    cv::Mat out(c.size(), CV_8UC3);
    for (int y = 0; y < c.rows; ++y) {
        const double t = std::exp(-setting.beta * (1.0 - double(y) / c.rows));
        const cv::Vec3b* in = c.ptr<cv::Vec3b>(y);
        cv::Vec3b* o = out.ptr<cv::Vec3b>(y);
        for (int x = 0; x < c.cols; ++x)
            for (int k = 0; k < 3; ++k)
                o[x][k] = cv::saturate_cast<uchar>(in[x][k] * t + 255.0 * setting.airlight[2 - k] * (1.0 - t));
    }
    return out;
}

cv::Mat darkChannel(const cv::Mat& in, int radius)
{
    QuietStdout quiet;
    cv::Mat out;
    pxcv::DeHaze(radius, 0.1, 0.95, 0.00001).imageHazeRemove(in, out);
    return out;
}

cv::Mat retouch(PXAIParameters::enAIFunction function, const cv::Mat& in)
{
    int code = -1;
    cv::Mat out = retouchtest::retouch(function, in, code);
    if (code != 0)
        throw std::runtime_error("the network did not run");
    return out;
}

using Clock = std::chrono::steady_clock;

// `run` (the network under test) beside `reference` on the degraded clean
// photo of `size`, timed in the same loop.
template <class Network, class Degrade, class Reference>
void compareRuns(benchmark::State& state, Network run, cv::Size size, Degrade degrade, Reference reference)
{
    const cv::Mat c = clean(size);
    const cv::Mat input = degrade(c);
    double network = 0.0, classical = 0.0;
    cv::Mat fromNetwork, fromReference;
    for (auto _ : state) {
        const auto a = Clock::now();
        fromNetwork = run(input);
        const auto b = Clock::now();
        fromReference = reference(input);
        const auto e = Clock::now();
        network += std::chrono::duration<double>(b - a).count();
        classical += std::chrono::duration<double>(e - b).count();
    }
    const double n = double(state.iterations());
    state.counters["network_ms"] = network / n * 1e3;
    state.counters["reference_ms"] = classical / n * 1e3;
    state.counters["reference_over_network"] = classical / network;
    state.counters["network_db"] = cv::PSNR(fromNetwork, c);
    state.counters["reference_db"] = cv::PSNR(fromReference, c);
    const auto meanOff = [&c](const cv::Mat& out) {
        const cv::Scalar a = cv::mean(out), b = cv::mean(c);
        return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
    };
    // The colour balance alone: each channel's mean minus the mean of the
    // three, against the same in the clean photo.
    const auto balanceOff = [&c](const cv::Mat& out) {
        const cv::Scalar a = cv::mean(out), b = cv::mean(c);
        const double la = (a[0] + a[1] + a[2]) / 3.0, lb = (b[0] + b[1] + b[2]) / 3.0;
        return std::max({std::abs(a[0] - la - b[0] + lb), std::abs(a[1] - la - b[1] + lb),
                         std::abs(a[2] - la - b[2] + lb)});
    };
    state.counters["network_mean_off"] = meanOff(fromNetwork);
    state.counters["reference_mean_off"] = meanOff(fromReference);
    state.counters["network_balance_off"] = balanceOff(fromNetwork);
    state.counters["reference_balance_off"] = balanceOff(fromReference);
}

template <class Degrade, class Reference>
void compare(benchmark::State& state, PXAIParameters::enAIFunction function, cv::Size size, Degrade degrade,
             Reference reference)
{
    compareRuns(state, [function](const cv::Mat& in) { return retouch(function, in); }, size, degrade, reference);
}

void BM_Denoise(benchmark::State& state)
{
    compare(state, PXAIParameters::AI_DENOISE, cv::Size(2000, 2000), noisy, [](const cv::Mat& in) {
        cv::Mat out;
        cv::fastNlMeansDenoisingColored(in, out, 16, 16, 7, 21);
        return out;
    });
}

void BM_LowLight(benchmark::State& state)
{
    compare(state, PXAIParameters::AI_LOWLIGHT, cv::Size(3000, 1920), dark, retouchtest::gammaLift);
}

void BM_LowLightFile(benchmark::State& state)
{
    const char* path = std::getenv("PX_LOWLIGHT_ONNX");
    if (!path || !*path) {
        state.SkipWithError("set PX_LOWLIGHT_ONNX to a low-light network file to time it here");
        return;
    }
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> model((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (model.empty()) {
        state.SkipWithError("PX_LOWLIGHT_ONNX: the file cannot be read or is empty");
        return;
    }
    const auto run = [&model](const cv::Mat& in) {
        cv::Mat src = in.clone(), dst;
        cv::enlightenONNX::DnnEnlighten().run(model.data(), (unsigned long)model.size(), src, dst);
        if (dst.size() != in.size())
            throw std::runtime_error("the network file did not run");
        return dst;
    };
    // The compiled-in network is the reference here: reference_over_network
    // above 1 means the file's network is faster.
    const auto compiledIn = [](const cv::Mat& in) { return retouch(PXAIParameters::AI_LOWLIGHT, in); };
    compareRuns(state, run, cv::Size(3000, 1920), dark, compiledIn);
}

void BM_Dehaze(benchmark::State& state)
{
    const HazeSetting& setting = kHazeSettings[state.range(0)];
    const cv::Size size(3000, 1920);
    compare(state, PXAIParameters::AI_DEHAZE, size, [&setting](const cv::Mat& c) { return hazy(c, setting); },
            [](const cv::Mat& in) { return darkChannel(in, 15); });
    const cv::Mat c = clean(size);
    const cv::Mat input = hazy(c, setting);
    double best = 0.0;
    for (int radius : {2, 4, 7, 10, 15, 20, 25})
        best = std::max(best, cv::PSNR(darkChannel(input, radius), c));
    state.counters["reference_best_db"] = best;
}

} // namespace

BENCHMARK(BM_Denoise)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LowLight)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LowLightFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// Argument: the index in kHazeSettings (thin, grey, dense, warm).
BENCHMARK(BM_Dehaze)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime()->DenseRange(0, 3);

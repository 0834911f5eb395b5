// Noise reduction of a 12-megapixel photo with Gaussian noise (sigma 10):
// the Adjust tool's engine (YUYV in and out, noise estimated on the call, as
// the first Adjust run on a photo) beside OpenCV's non-local means on the
// same input. Each reports its time and its PSNR against the clean photo.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <memory>

#include "engines/denoise/PXDenoiseEngine.h"
#include "pipeline/PXBGRData.h"
#include "pipeline/PXMath.h"

namespace {

struct Photos
{
    cv::Mat clean;
    cv::Mat noisy;
};

const Photos& photos()
{
    static const Photos p = [] {
        Photos r;
        const cv::Mat src = cv::imread(PX_SOURCE_DIR "/tests/data/astronaut.png", cv::IMREAD_COLOR);
        if (src.empty())
            return r;
        cv::resize(src, r.clean, cv::Size(4000, 3000), 0, 0, cv::INTER_CUBIC);
        cv::Mat noise(r.clean.size(), CV_32FC3);
        cv::RNG rng(20261221);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, 10.0);
        cv::Mat f;
        r.clean.convertTo(f, CV_32FC3);
        f += noise;
        f.convertTo(r.noisy, CV_8UC3);  // rounds and saturates
        return r;
    }();
    return p;
}

double psnr(const cv::Mat& a, const cv::Mat& b) { return cv::PSNR(a, b); }

// A PXBGRData view over a Mat's rows.
std::unique_ptr<PXBGRData> bgrCopy(const cv::Mat& m)
{
    std::unique_ptr<PXBGRData> d(PXBGRData::bgrData(m.cols, m.rows));
    for (int y = 0; y < m.rows; ++y)
        std::memcpy(d->data + static_cast<size_t>(y) * d->stride, m.ptr(y), static_cast<size_t>(m.cols) * 3);
    return d;
}

cv::Mat toMat(const PXBGRData* d)
{
    return cv::Mat(d->height, d->width, CV_8UC3, d->data, static_cast<size_t>(d->stride)).clone();
}

void BM_Reference(benchmark::State& state)
{
    const Photos& p = photos();
    if (p.clean.empty()) {
        state.SkipWithError("tests/data/astronaut.png not readable");
        return;
    }
    // The input itself, and the clean photo after the YUYV round trip every
    // Adjust run makes (the ceiling of any result through the 4:2:2 copy).
    std::unique_ptr<PXBGRData> c = bgrCopy(p.clean);
    __tag_IMG_OFFSCREEN* yuv = PXMath::createOffscreen(IMG_FMT_YUYV, c->width, c->height);
    for (auto _ : state) {
        PXMath::BGR2YUYV(c.get(), yuv);
        PXMath::YUYV2BGR(yuv, c.get());
    }
    state.counters["PSNR_noisy_dB"] = psnr(p.noisy, p.clean);
    state.counters["PSNR_yuyv_roundtrip_dB"] = psnr(toMat(c.get()), p.clean);
    PXMath::freeOffscreen(yuv, true);
}
BENCHMARK(BM_Reference)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: luminance level, colour level (the Adjust sliders).
void BM_AdjustEngine(benchmark::State& state)
{
    const Photos& p = photos();
    if (p.clean.empty()) {
        state.SkipWithError("tests/data/astronaut.png not readable");
        return;
    }
    std::unique_ptr<PXBGRData> in = bgrCopy(p.noisy);
    std::unique_ptr<PXBGRData> out = bgrCopy(p.noisy);
    __tag_IMG_OFFSCREEN* yin = PXMath::createOffscreen(IMG_FMT_YUYV, in->width, in->height);
    __tag_IMG_OFFSCREEN* yout = PXMath::createOffscreen(IMG_FMT_YUYV, in->width, in->height);
    int code = 0;
    for (auto _ : state) {
        PXDenoiseEngine engine(nullptr);
        engine.setDenoiseLuminLevel(static_cast<int>(state.range(0)));
        engine.setDenoiseColorLevel(static_cast<int>(state.range(1)));
        PXMath::BGR2YUYV(in.get(), yin);
        PXMath::copyOffscreen(yin, yout);
        code = engine.denoise(yin, yout);
        PXMath::YUYV2BGR(yout, out.get());
    }
    if (code != 0)
        state.SkipWithError("noise reduction failed");
    state.counters["PSNR_dB"] = psnr(toMat(out.get()), p.clean);
    PXMath::freeOffscreen(yin, true);
    PXMath::freeOffscreen(yout, true);
}
BENCHMARK(BM_AdjustEngine)
    ->ArgNames({"lumin", "color"})
    ->Args({25, 50})
    ->Args({50, 50})
    ->Args({100, 100})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FastNlMeansColored(benchmark::State& state)
{
    const Photos& p = photos();
    if (p.clean.empty()) {
        state.SkipWithError("tests/data/astronaut.png not readable");
        return;
    }
    cv::Mat out;
    for (auto _ : state)
        cv::fastNlMeansDenoisingColored(p.noisy, out, 10.0f, 10.0f, 7, 21);
    state.counters["PSNR_dB"] = psnr(out, p.clean);
}
BENCHMARK(BM_FastNlMeansColored)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

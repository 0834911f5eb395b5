// The face reshaper on a face of about 600 pixels (its slimming region is
// some 690 x 600) in 2-MP (1920 x 1080) and 12-MP (4000 x 3000) frames:
// slimming (kind 1) and eye enlarging (kind 2) through FPTransform in the
// full size mode, each beside cv::remap (bilinear, one thread) of the luma
// of the region it warps with a map computed beforehand (16-bit fixed
// point, as cv::convertMaps makes it). The reduced size mode on NV21 runs
// on four workers; its single-thread counterpart is the same call with the
// threads refused. Counters: our median (ms), the reference's (ref_ms),
// ratio = ms / ref_ms (below 1 is faster); for the workers also one_ms and
// speedup = one_ms / ms. The machine's cores are shared, so the speed-up
// of four workers depends on its load.
//
// The smile (kind 3) on the same face beside cv::remap of its mouth region
// with a precomputed map.
//
// The box and Gaussian blurs of the nose highlight's masks (one 8-bit
// channel, in place) on 64^2 to 1024^2 planes at reaches 1 to 32, beside
// cv::boxFilter and cv::GaussianBlur (sigma of three box passes, one
// thread); our time stays flat in the reach.

#include "face/reshape/FPBlur.h"
#include "face/reshape/FPReshape.h"
#include "face/reshape/FPSlimDrivers.h"

#include "face/face_bench_timing.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace {

struct Frame
{
    std::vector<uint8_t> bytes;
    __tag_IMG_OFFSCREEN img{};
};

Frame makeFrame(uint32_t f, int W, int H)
{
    Frame fr;
    const bool packed = f == IMG_FMT_YUYV;
    const int p0 = packed ? 2 * W : W;
    fr.bytes.resize(size_t(p0) * H + (packed ? 0 : size_t(W) * (H / 2)));
    cv::RNG rng(47);
    cv::Mat noise(1, int(fr.bytes.size()), CV_8U);
    rng.fill(noise, cv::RNG::UNIFORM, 30, 220);
    std::copy(noise.ptr<uint8_t>(), noise.ptr<uint8_t>() + fr.bytes.size(), fr.bytes.begin());
    fr.img.format = f;
    fr.img.width = W;
    fr.img.height = H;
    fr.img.plane[0] = fr.bytes.data();
    fr.img.pitch[0] = p0;
    if (!packed) {
        fr.img.plane[1] = fr.bytes.data() + size_t(p0) * H;
        fr.img.pitch[1] = W;
    }
    return fr;
}

// A 4-point face centred in the frame: eyes 300 px apart, the mouth 250 px
// below them.
struct Face
{
    __tag_point points[4];
    FRRect rect;
    int32_t orient = 1;
    FPFaceInfo info() { return {&rect, &orient, 1, points, 4}; }
};

Face faceIn(int W, int H)
{
    Face f;
    const int cx = W / 2, cy = H / 2 - 100;
    f.points[0] = {cx - 150, cy};
    f.points[1] = {cx + 150, cy};
    f.points[2] = {cx - 90, cy + 250};
    f.points[3] = {cx + 90, cy + 250};
    f.rect = {cx - 300, cy - 200, cx + 300, cy + 400};
    return f;
}

struct Sizes
{
    int W, H;
};
const Sizes kFrames[] = {{1920, 1080}, {4000, 3000}};

FPReshapeHandle* handleAt100(int kind, int sizeMode)
{
    FPReshapeHandle* h = nullptr;
    FPInit(kind, sizeMode, &h);
    int32_t pair[2] = {100, 0};
    FPSetIntensity(h, pair);
    return h;
}

// The regions FPTransform warps for this face and kind.
std::vector<FRRect> regionsOf(uint32_t f, int W, int H, int kind)
{
    Frame fr = makeFrame(f, W, H);
    Face face = faceIn(W, H);
    FPReshapeHandle* h = handleAt100(kind, 2);
    FPFaceInfo info = face.info();
    FPTransform(h, &fr.img, &info, nullptr);
    std::vector<FRRect> out;
    if (kind == FP_RESHAPE_BIG_EYE)
        out = {h->regions->rects[1], h->regions->rects[2]};
    else
        out.assign(h->regions->rects, h->regions->rects + h->regions->count);
    FPUnInit(h);
    return out;
}

// cv::remap of the regions' luma with maps made beforehand: a gentle
// inward pull, the work's shape does not matter for the timing.
struct RemapReference
{
    cv::Mat luma;
    std::vector<cv::Rect> rects;
    std::vector<cv::Mat> map1, map2, out;

    RemapReference(int W, int H, const std::vector<FRRect>& regions)
    {
        luma.create(H, W, CV_8U);
        cv::randu(luma, 30, 220);
        for (const FRRect& q : regions) {
            const cv::Rect r(q.left, q.top, q.right - q.left, q.bottom - q.top);
            rects.push_back(r);
            cv::Mat mx(r.height, r.width, CV_32F), my(r.height, r.width, CV_32F);
            for (int y = 0; y < r.height; ++y)
                for (int x = 0; x < r.width; ++x) {
                    const double nx = 2.0 * x / r.width - 1, ny = 2.0 * y / r.height - 1;
                    const double k = 1 + 0.2 * std::max(0.0, 1 - nx * nx - ny * ny);
                    mx.at<float>(y, x) = float(r.width / 2.0 + nx * k * r.width / 2.0);
                    my.at<float>(y, x) = float(y);
                }
            cv::Mat m1, m2;
            cv::convertMaps(mx, my, m1, m2, CV_16SC2);
            map1.push_back(m1);
            map2.push_back(m2);
            out.emplace_back(r.height, r.width, CV_8U);
        }
    }
    void run()
    {
        for (size_t i = 0; i < rects.size(); ++i)
            cv::remap(luma(rects[i]), out[i], map1[i], map2[i], cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    }
};

void transformBench(benchmark::State& state, int kind, uint32_t f)
{
    const Sizes s = kFrames[state.range(0)];
    Frame fr = makeFrame(f, s.W, s.H);
    Face face = faceIn(s.W, s.H);
    FPFaceInfo info = face.info();
    FPReshapeHandle* h = handleAt100(kind, 2);
    RemapReference ref(s.W, s.H, regionsOf(f, s.W, s.H, kind));
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    double ms = 0, refMs = 0;
    faceBenchAlternate(state, [&] { FPTransform(h, &fr.img, &info, nullptr); }, [&] { ref.run(); }, &ms, &refMs);
    cv::setNumThreads(threads);
    FPUnInit(h);
    state.counters["ms"] = ms;
    state.counters["ref_ms"] = refMs;
    state.counters["ratio"] = refMs > 0 ? ms / refMs : 0;
    state.SetLabel(std::to_string(s.W) + "x" + std::to_string(s.H));
}

void BM_SlimYUYV(benchmark::State& state) { transformBench(state, FP_RESHAPE_SLIM_FACE, IMG_FMT_YUYV); }
void BM_SlimNV21(benchmark::State& state) { transformBench(state, FP_RESHAPE_SLIM_FACE, IMG_FMT_NV21); }
void BM_BigEyeYUYV(benchmark::State& state) { transformBench(state, FP_RESHAPE_BIG_EYE, IMG_FMT_YUYV); }
void BM_BigEyeNV21(benchmark::State& state) { transformBench(state, FP_RESHAPE_BIG_EYE, IMG_FMT_NV21); }
BENCHMARK(BM_SlimYUYV)->Arg(0)->Arg(1)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlimNV21)->Arg(0)->Arg(1)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigEyeYUYV)->Arg(0)->Arg(1)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigEyeNV21)->Arg(0)->Arg(1)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

pthread_t* refuseThread(BTThreadFunc, void*) { return nullptr; }

// The reduced size mode on NV21: four workers, one thread, cv::remap.
void BM_SlimNV21Reduced(benchmark::State& state)
{
    const Sizes s = kFrames[state.range(0)];
    Frame fr = makeFrame(IMG_FMT_NV21, s.W, s.H);
    Face face = faceIn(s.W, s.H);
    FPFaceInfo info = face.info();
    FPReshapeHandle* h = handleAt100(FP_RESHAPE_SLIM_FACE, 1);
    RemapReference ref(s.W, s.H, regionsOf(IMG_FMT_NV21, s.W, s.H, FP_RESHAPE_SLIM_FACE));
    auto one = [&] {
        FPSlimServicesInUse().threadCreate = &refuseThread;
        FPTransform(h, &fr.img, &info, nullptr);
        FPSlimServicesReset();
    };
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    double ms = 0, oneMs = 0;
    faceBenchAlternate(state, [&] { FPTransform(h, &fr.img, &info, nullptr); }, one, &ms, &oneMs);
    std::vector<double> refTimes;
    for (int i = 0; i < 15; ++i)
        refTimes.push_back(faceBenchMilliseconds([&] { ref.run(); }));
    const double refMs = faceBenchMedian(refTimes);
    cv::setNumThreads(threads);
    FPUnInit(h);
    state.counters["ms"] = ms;
    state.counters["one_ms"] = oneMs;
    state.counters["speedup"] = ms > 0 ? oneMs / ms : 0;
    state.counters["ref_ms"] = refMs;
    state.counters["ratio"] = refMs > 0 ? ms / refMs : 0;
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    state.SetLabel(std::to_string(s.W) + "x" + std::to_string(s.H));
}
BENCHMARK(BM_SlimNV21Reduced)->Arg(0)->Arg(1)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

const cv::Mat& maskPlane(int side)
{
    static cv::Mat planes[4];
    const int k = side == 64 ? 0 : side == 256 ? 1 : side == 512 ? 2 : 3;
    if (planes[k].empty()) {
        planes[k].create(side, side, CV_8U);
        cv::RNG(48).fill(planes[k], cv::RNG::UNIFORM, 0, 256);
    }
    return planes[k];
}

void blurCounters(benchmark::State& state, double ms, double ref)
{
    state.counters["ms"] = ms;
    state.counters["ref_ms"] = ref;
    state.counters["ratio"] = ref > 0 ? ms / ref : 0;
}

void BM_BoxBlur(benchmark::State& state)
{
    const int side = int(state.range(0)), reach = int(state.range(1));
    cv::Mat work = maskPlane(side).clone(), ref;
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    double ms = 0, refMs = 0;
    faceBenchAlternate(state,
                       [&] {
                           maskPlane(side).copyTo(work);
                           adlBoxBlurA(work.data, side, side, side, IMG_FMT_GRAY, work.data, reach, reach, reach, reach);
                       },
                       [&] {
                           cv::boxFilter(maskPlane(side), ref, CV_8U, cv::Size(2 * reach + 1, 2 * reach + 1),
                                         cv::Point(-1, -1), true, cv::BORDER_CONSTANT);
                       },
                       &ms, &refMs);
    cv::setNumThreads(threads);
    blurCounters(state, ms, refMs);
}
BENCHMARK(BM_BoxBlur)
    ->ArgsProduct({{64, 256, 1024}, {1, 4, 32}})
    ->UseManualTime()
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);

void BM_GaussianBlur(benchmark::State& state)
{
    const int side = int(state.range(0)), size = 2 * int(state.range(1)) + 1;
    cv::Mat work = maskPlane(side).clone(), ref;
    // Three box passes of reach r have the variance of 3 (2r + 1)^2 - 1) / 12.
    const double sigma = std::sqrt(3.0 * (double(size) * size - 1) / 12.0);
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    double ms = 0, refMs = 0;
    faceBenchAlternate(state,
                       [&] {
                           maskPlane(side).copyTo(work);
                           adlGaussianBlurA(work.data, side, side, side, IMG_FMT_GRAY, work.data, size);
                       },
                       [&] { cv::GaussianBlur(maskPlane(side), ref, cv::Size(0, 0), sigma); }, &ms, &refMs);
    cv::setNumThreads(threads);
    blurCounters(state, ms, refMs);
}
// Reach 31: the size 63 still fits the 64-pixel plane.
BENCHMARK(BM_GaussianBlur)
    ->ArgsProduct({{64, 256, 1024}, {1, 4, 31}})
    ->UseManualTime()
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);

void BM_SmileYUYV(benchmark::State& state) { transformBench(state, FP_RESHAPE_SMILE, IMG_FMT_YUYV); }
BENCHMARK(BM_SmileYUYV)->Arg(0)->Arg(1)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

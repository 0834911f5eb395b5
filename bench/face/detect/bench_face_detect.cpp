// The still-image face detector on the five test photos (tests/data):
// create + detect + release as the application runs it, and detect alone
// on one engine, beside cv::CascadeClassifier::detectMultiScale with the
// same frontal cascade (haarcascade_frontalface_alt.xml, scaleFactor 1.2,
// minNeighbors 3, minSize 20) on the same grey picture, with OpenCV on 4
// and on 1 thread (our search runs one worker per usable core). Both run in
// the same iterations, in turns. Counters: medians (ms, ref_ms), the ratio
// of the times (ours / reference; below 1 is faster), the faces that hit
// the photo's known face (IoU >= 0.5) and the false ones, for both. Pose
// coverage: ours searches upright and quarter-turned frontal and profile
// faces in one call; the reference searches upright frontal faces only.

#include "face/detect/AFDEngine.h"

#include "face/face_bench_timing.h"
#include "face/face_detect_reference.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Photo
{
    const char* name;
    cv::Rect face;   // empty: no face
};

const Photo kPhotos[] = {
    {"astronaut.png", {173, 63, 103, 103}}, {"grace_hopper.jpg", {149, 103, 231, 231}},
    {"coffee.png", {}}, {"chelsea.png", {}}, {"camera.png", {}},
};

struct Input
{
    cv::Mat grey;
    std::vector<uint8_t> yuyv;
    int width = 0, height = 0;
};

Input load(const Photo& p)
{
    Input in;
    const cv::Mat bgr = cv::imread(std::string(PX_SOURCE_DIR "/tests/data/") + p.name, cv::IMREAD_COLOR);
    if (bgr.empty())
        return in;
    cv::Mat ycc;
    cv::cvtColor(bgr, ycc, cv::COLOR_BGR2YCrCb);
    in.width = bgr.cols & ~1;
    in.height = bgr.rows;
    in.yuyv.resize(size_t(in.width) * 2 * in.height);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; x += 2) {
            const cv::Vec3b a = ycc.at<cv::Vec3b>(y, x), b = ycc.at<cv::Vec3b>(y, x + 1);
            uint8_t* o = &in.yuyv[(size_t(y) * in.width + x) * 2];
            o[0] = a[0];
            o[1] = uint8_t((a[2] + b[2] + 1) / 2);
            o[2] = b[0];
            o[3] = uint8_t((a[1] + b[1] + 1) / 2);
        }
    cv::extractChannel(ycc, in.grey, 0);
    in.grey = in.grey(cv::Rect(0, 0, in.width, in.height)).clone();
    return in;
}

std::vector<cv::Rect> detectOurs(AFDEngine* e, Input& in)
{
    __tag_IMG_OFFSCREEN img{IMG_FMT_YUYV, in.width, in.height, {in.yuyv.data()}, {2 * in.width}};
    std::vector<FRRect> rects(32);
    std::vector<int32_t> codes(32);
    AFDFaceResult res{rects.data(), 0, codes.data()};
    AFD_StillImageFaceDetection(nullptr, e, &img, 1, &res, nullptr, nullptr, nullptr, nullptr);
    std::vector<cv::Rect> out;
    for (int i = 0; i < res.count; ++i)
        out.emplace_back(cv::Point(rects[i].left, rects[i].top), cv::Point(rects[i].right + 1, rects[i].bottom + 1));
    return out;
}

using facebench::reference;
using facebench::score;

void run(benchmark::State& state, bool withCreate)
{
    const Photo& p = kPhotos[state.range(0)];
    const int cvThreads = int(state.range(1));
    Input in = load(p);
    if (in.yuyv.empty() || reference().empty()) {
        state.SkipWithError("photo or cascade missing");
        return;
    }
    cv::setNumThreads(cvThreads);
    AFDEngine* engine = nullptr;
    if (!withCreate && AFD_InitialFaceEngine(nullptr, &engine, 2, 32, 32) != AFD_OK) {
        state.SkipWithError("no engine");
        return;
    }
    std::vector<cv::Rect> ours, theirs;
    double ms = 0, refMs = 0;
    faceBenchAlternate(
        state,
        [&] {
            if (withCreate) {
                AFDEngine* e = nullptr;
                if (AFD_InitialFaceEngine(nullptr, &e, 2, 32, 32) == AFD_OK) {
                    ours = detectOurs(e, in);
                    AFD_UninitialFaceEngine(nullptr, e);
                }
            } else {
                ours = detectOurs(engine, in);
            }
        },
        [&] { reference().detectMultiScale(in.grey, theirs, 1.2, 3, 0, cv::Size(20, 20)); }, &ms, &refMs);
    if (engine)
        AFD_UninitialFaceEngine(nullptr, engine);
    int hits, falses, refHits, refFalses;
    score(ours, p.face, &hits, &falses);
    score(theirs, p.face, &refHits, &refFalses);
    state.counters["ms"] = ms;
    state.counters["ref_ms"] = refMs;
    state.counters["ratio"] = refMs > 0 ? ms / refMs : 0;
    state.counters["hits"] = hits;
    state.counters["false"] = falses;
    state.counters["ref_hits"] = refHits;
    state.counters["ref_false"] = refFalses;
    char label[200];
    std::snprintf(label, sizeof label, "%s: %.1f ms vs OpenCV (%d threads) %.1f ms, ratio %.2f; faces %d+%d false vs %d+%d",
                  p.name, ms, cvThreads, refMs, refMs > 0 ? ms / refMs : 0.0, hits, falses, refHits, refFalses);
    state.SetLabel(label);
    cv::setNumThreads(-1);
}

void BM_CreateDetectRelease(benchmark::State& state)
{
    run(state, true);
}

void BM_DetectOnly(benchmark::State& state)
{
    run(state, false);
}

void photoArgs(benchmark::internal::Benchmark* b)
{
    for (int threads : {4, 1})
        for (int i = 0; i < 5; ++i)
            b->Args({i, threads});
}

} // namespace

BENCHMARK(BM_CreateDetectRelease)->Apply(photoArgs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_DetectOnly)->Apply(photoArgs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

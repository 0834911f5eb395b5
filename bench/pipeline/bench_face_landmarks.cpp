// Landmarks for one face at open, as the document fits them (the network on
// the detector's box, then on the box of the points found with the mirror
// image of the last box), on the four hand-marked portraits
// (tests/data), beside the document's face detection on the same photo and
// one cv::dnn forward of the same ONNX model alone (one 192 x 192 crop);
// run_ms is one run of the fit's own runner (onnxruntime, crop included).
// The goal is 15 ms per face: ratio = landmark ms / 15 (below 1 meets it).
// Counters: medians in ms; runs = the network runs of one fit.

#include "face/salon/PXFaceDetecionEngine.h"
#include "pipeline/PXFaceLandmarks.h"
#include "pipeline/PXMath.h"

#include "face/face_bench_timing.h"

#include <benchmark/benchmark.h>
#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>

#include <QFile>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kPhotos[] = {"astronaut.png", "grace_hopper.jpg", "portrait_smile.jpg", "portrait_beard.jpg"};
constexpr double kGoalMs = 15.0;

void BM_LandmarksAtOpen(benchmark::State& state)
{
    const char* name = kPhotos[state.range(0)];
    const cv::Mat bgr = cv::imread(std::string(PX_SOURCE_DIR "/tests/data/") + name, cv::IMREAD_COLOR);
    if (bgr.empty() || !PXFaceLandmarks::available()) {
        state.SkipWithError("photo or landmark network missing");
        return;
    }
    PXBGRData* data = PXBGRData::bgrData(bgr.cols, bgr.rows);
    for (int y = 0; y < bgr.rows; ++y)
        std::memcpy(data->data + size_t(y) * size_t(data->stride), bgr.ptr(y), size_t(bgr.cols) * 3);
    __tag_IMG_OFFSCREEN* yuv = PXMath::createOffscreen(IMG_FMT_YUYV, bgr.cols, bgr.rows);
    PXMath::BGR2YUYV(data, yuv);
    std::vector<std::shared_ptr<PXFace>> faces = PXFaceDetecionEngine::detectFace(yuv);
    if (faces.empty()) {
        state.SkipWithError("no face found");
        return;
    }
    const PXFace found = *faces.front();

    // The model's bytes, for the plain forward.
    QFile file(QStringLiteral(":/models/face_landmark.onnx"));
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    cv::dnn::Net net = cv::dnn::readNetFromONNX(std::vector<uchar>(bytes.constBegin(), bytes.constEnd()));
    const cv::Mat crop = cv::Mat(bgr, cv::Rect(0, 0, std::min(192, bgr.cols), std::min(192, bgr.rows))).clone();
    const cv::Mat blob = cv::dnn::blobFromImage(crop, 1.0 / 255.0, cv::Size(192, 192), cv::Scalar(), true);

    std::vector<double> fit, detect, forward, single;
    int runs = 0;
    for (auto _ : state) {
        PXFace face = found;
        fit.push_back(faceBenchMilliseconds([&] { PXFaceLandmarks::fit(bgr, face); }));
        runs = PXFaceLandmarks::fitFace(bgr, found.rect, -found.angle).runs;
        single.push_back(faceBenchMilliseconds([&] {
            PXFaceLandmarks::fitBox(bgr, cv::Point2f(float(found.rect.center().x()), float(found.rect.center().y())),
                                    float(found.rect.width()) * 1.5f, -found.angle);
        }));
        detect.push_back(faceBenchMilliseconds([&] { PXFaceDetecionEngine::detectFace(yuv); }));
        forward.push_back(faceBenchMilliseconds([&] {
            net.setInput(blob);
            net.forward();
        }));
        state.SetIterationTime(fit.back() / 1000.0);
    }
    const double ms = faceBenchMedian(fit), detectMs = faceBenchMedian(detect), forwardMs = faceBenchMedian(forward);
    const double runMs = faceBenchMedian(single);
    state.counters["ms"] = ms;
    state.counters["detect_ms"] = detectMs;
    state.counters["forward_ms"] = forwardMs;
    state.counters["ratio"] = ms / kGoalMs;
    state.counters["runs"] = runs;
    state.counters["run_ms"] = runMs;
    char label[200];
    std::snprintf(label, sizeof label,
                  "%s: landmarks %.1f ms in %d runs of %.1f ms (goal %.0f ms, ratio %.2f); detection %.1f ms; "
                  "one cv::dnn forward %.1f ms",
                  name, ms, runs, runMs, kGoalMs, ms / kGoalMs, detectMs, forwardMs);
    state.SetLabel(label);
    PXMath::freeOffscreen(yuv, true);
    delete data;
}

} // namespace

BENCHMARK(BM_LandmarksAtOpen)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

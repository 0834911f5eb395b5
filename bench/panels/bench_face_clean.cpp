// One change of Face Clean's Skin Soften on grace_hopper.jpg scaled to 12
// megapixels (3200 x 3750, the face found when the photo opens): the time
// from the slider's value change to the document's runFinished on the GUI
// thread, beside two references in the same run: the frame's YUYV round trip
// (the pipeline's BGR -> YUYV -> BGR, which every Face Clean run includes)
// and cv::bilateralFilter (d 9, sigmas 75) on the face box, a plain
// edge-preserving smoothing of the same skin.
//
// The change is split into its parts by running them alone on the same
// frame and face, the calls the face controller makes, one after the other:
//   tracking        the landmark tracking of the face update (FSTrackLandmarks)
//   skin_contexts   the update's skin context of the face (AFS_ResetFacesInImage:
//                   the face mask by the skin extractor)
//   update          the whole face update (FS_UpdateFaceInfo, flags 0x100000):
//                   tracking, skin context and makeup handle set-up
//   frame_copy      FS_ProcessFace's copy of the source into the destination
//   skin_mask       its skin mask (AFS_SkinMaskDetect)
//   skin_features   its skin features (here softening at the slider's level)
//   makeup_pass     its makeup pass (binding the handle to the destination and
//                   handing it the face and the skin mask; no effect is on)
//   reshape_pass    its reshape pass (no kind on)
//   yuyv_to_bgr     the conversion of the result into the working image
// The parts of FS_ProcessFace are the intervals between its progress
// reports in one call (4 after the copy, then one per step: the skin mask,
// softening, two for the makeup set-up, five for the reshape kinds).
// "document" is what the change costs beyond these: the request, the
// worker's hand-over, the controller's own work around the engine, the
// result image, the queued signal and the panel's histogram of the result
// (the panel receives runFinished before the benchmark does).
//
// Counters are medians in ms; *_vs_bilateral and *_vs_round_trip are the
// ratios of a part to each reference.
#include "face/face_bench_timing.h"

#include "face/salon/FSHandle.h"
#include "face/salon/FSProcess.h"
#include "face/skin/AFSContext.h"
#include "panels/PXFaceFrame.h"
#include "pipeline/PXBGRData.h"
#include "pipeline/PXEngineDataSource.h"
#include "pipeline/PXMath.h"
#include "widgets/QSliderWidget.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kW = 3200, kH = 3750;

QImage photo12MP()
{
    QImage image(QStringLiteral(PX_TEST_DATA_DIR "/grace_hopper.jpg"));
    return image.scaled(kW, kH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The times of FS_ProcessFace's progress reports since the call began.
struct ProgressTimes
{
    Clock::time_point begin;
    std::vector<double> at;
};
int64_t noteProgress(int64_t, int64_t, void* user)
{
    auto* t = static_cast<ProgressTimes*>(user);
    t->at.push_back(msSince(t->begin));
    return 0;
}

void BM_FaceCleanSoftenChange(benchmark::State& state)
{
    (void)*qApp;
    const QImage source = photo12MP();
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage(QStringLiteral("/tmp/bench-face-clean-12mp.png"), source, QImage());
    doc->waitForFaces();
    if (doc->faces.empty()) {
        state.SkipWithError("no face found on the scaled portrait");
        return;
    }
    const QRect faceRect = doc->faces.front()->rect;
    PXFaceFrame panel;
    panel.setEngineDataSource(doc);
    auto* soften = panel.findChild<QSliderWidget*>(QStringLiteral("skinSoftenWidget"));

    int finished = 0;
    Clock::time_point sent;
    double lastMs = 0;
    QObject context;
    QObject::connect(doc.get(), &PXEngineDataSource::runFinished, &context, [&](QImage, int) {
        ++finished;
        lastMs = msSince(sent);
    });
    const auto change = [&](int value) {
        const int before = finished;
        sent = Clock::now();
        soften->setValue(value);
        Q_EMIT soften->propertyValueChanged(soften->propertyName, value);
        while (finished == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return lastMs;
    };
    // The first change also makes the face-salon engine.
    const double firstMs = change(99);

    // The same frame and face for the parts and the references.
    std::unique_ptr<PXBGRData> bgr(PXBGRData::bgrData(kW, kH));
    std::unique_ptr<PXBGRData> back(PXBGRData::bgrData(kW, kH));
    PXMath::image2bgr(source, bgr.get());
    __tag_IMG_OFFSCREEN* yuv = PXMath::createOffscreen(IMG_FMT_YUYV, kW, kH);
    __tag_IMG_OFFSCREEN* out = PXMath::createOffscreen(IMG_FMT_YUYV, kW, kH);
    PXMath::BGR2YUYV(bgr.get(), yuv);
    PXMath::copyOffscreen(yuv, out);
    FSFaceInput in{};
    in.count = 1;
    int x1, y1, x2, y2;
    faceRect.getCoords(&x1, &y1, &x2, &y2);
    in.rects[0] = FRRect{x1, y1, x2, y2};
    FSHandle* h = nullptr;
    FS_Create(nullptr, nullptr, &h);
    const int64_t bound = FS_UpdateFaceInfo(h, out, &in, nullptr, nullptr, nullptr, 0x100000);
    FRImg skinImage{};
    FSToAFSImage(out, &skinImage);
    if (bound != 0) {
        FS_Release(h);
        PXMath::freeOffscreen(yuv, true);
        PXMath::freeOffscreen(out, true);
        state.SkipWithError("the face update failed");
        return;
    }
    FSFaceParam block{};
    FS_Set_Status(block.soften.status, 1, 0);
    block.soften.level = 100;
    const cv::Mat faceBox = cv::Mat(kH, kW, CV_8UC3, bgr->data, size_t(bgr->stride))(
        cv::Rect(faceRect.x(), faceRect.y(), faceRect.width(), faceRect.height()) & cv::Rect(0, 0, kW, kH));
    cv::Mat filtered;

    std::vector<double> changes, tracking, contexts, update, copy, mask, features, makeup, reshape, toBgr, process,
        roundTrip, bilateral;
    int value = 60;
    for (auto _ : state) {
        const double ms = change(value);
        // The parts run with the level the change just set.
        block.soften.level = value;
        value = value == 60 ? 61 : 60;
        changes.push_back(ms);
        state.SetIterationTime(ms / 1000.0);

        tracking.push_back(faceBenchMilliseconds([&] {
            FSTrackLandmarks(nullptr, &h->previousFrame, out, &h->faceRects[0], &h->orientCodes[0], 1, &h->tracker,
                             h->previousPoints, &h->landmarks[0], false, 0, 0, -1, 0, 0);
        }));
        contexts.push_back(faceBenchMilliseconds([&] {
            FRPointSet set{h->landmarks[0].points, h->landmarks[0].count};
            int32_t orient = 0;
            AFSFaceInfo list{&h->faceRects[0], &orient, &set, 1, 0};
            AFS_ResetFacesInImage(h->skinContexts[0], &skinImage, &list);
        }));
        update.push_back(faceBenchMilliseconds(
            [&] { FS_UpdateFaceInfo(h, out, &in, nullptr, nullptr, nullptr, 0x100000); }));
        ProgressTimes t;
        t.begin = Clock::now();
        FS_ProcessFace(h, yuv, &block, nullptr, nullptr, out, noteProgress, &t);
        const double total = msSince(t.begin);
        process.push_back(total);
        // Reports: 0 after the copy, 1 the skin mask, 2 softening, 3-4 the
        // makeup set-up, 5-9 the reshape kinds.
        if (t.at.size() == 10) {
            copy.push_back(t.at[0]);
            mask.push_back(t.at[1] - t.at[0]);
            features.push_back(t.at[2] - t.at[1]);
            makeup.push_back(t.at[4] - t.at[2]);
            reshape.push_back(total - t.at[4]);
        }
        toBgr.push_back(faceBenchMilliseconds([&] { PXMath::YUYV2BGR(out, back.get()); }));
        roundTrip.push_back(faceBenchMilliseconds([&] {
            PXMath::BGR2YUYV(bgr.get(), yuv);
            PXMath::YUYV2BGR(yuv, back.get());
        }));
        bilateral.push_back(faceBenchMilliseconds([&] { cv::bilateralFilter(faceBox, filtered, 9, 75, 75); }));
        benchmark::DoNotOptimize(back->data);
    }
    FS_Release(h);
    PXMath::freeOffscreen(yuv, true);
    PXMath::freeOffscreen(out, true);
    if (copy.empty()) {
        state.SkipWithError("FS_ProcessFace did not report its steps as expected");
        return;
    }

    const double ref = faceBenchMedian(bilateral), trip = faceBenchMedian(roundTrip);
    const double changeMs = faceBenchMedian(changes);
    const double known = faceBenchMedian(update) + faceBenchMedian(process) + faceBenchMedian(toBgr);
    struct Part
    {
        const char* name;
        double ms;
    };
    const Part parts[] = {{"change", changeMs},
                          {"tracking", faceBenchMedian(tracking)},
                          {"skin_contexts", faceBenchMedian(contexts)},
                          {"update", faceBenchMedian(update)},
                          {"frame_copy", faceBenchMedian(copy)},
                          {"skin_mask", faceBenchMedian(mask)},
                          {"skin_features", faceBenchMedian(features)},
                          {"makeup_pass", faceBenchMedian(makeup)},
                          {"reshape_pass", faceBenchMedian(reshape)},
                          {"yuyv_to_bgr", faceBenchMedian(toBgr)},
                          {"document", std::max(0.0, changeMs - known)}};
    std::printf("Face Clean, Skin Soften change on %d x %d, face %d px (first change %.1f ms):\n", kW, kH,
                faceRect.width(), firstMs);
    std::printf("  references: YUYV round trip %.1f ms, bilateralFilter d 9 on the face box %.1f ms\n", trip, ref);
    for (const Part& p : parts) {
        std::printf("  %-14s %8.1f ms  %6.2f x bilateral  %6.2f x round trip\n", p.name, p.ms, p.ms / ref,
                    p.ms / trip);
        state.counters[std::string(p.name) + "_ms"] = p.ms;
        state.counters[std::string(p.name) + "_vs_bilateral"] = p.ms / ref;
        state.counters[std::string(p.name) + "_vs_round_trip"] = p.ms / trip;
    }
    state.counters["first_change_ms"] = firstMs;
    state.counters["round_trip_ms"] = trip;
    state.counters["bilateral_ms"] = ref;
}
BENCHMARK(BM_FaceCleanSoftenChange)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

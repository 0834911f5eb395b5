// The face pass of the Filters tool's portrait looks on a 20-megapixel
// portrait: grace_hopper.jpg scaled so that its face is about 1,500 pixels
// wide (6.5 times), laid on a 4,500 x 4,400 frame filled with the same
// photo blurred and stretched. Super Nature (look 5) is run by a controller
// that found the face and by one that has none (the look alone on the same
// frame) twice each; then the face pass by itself (the retouch of the
// controller's YUYV copy and its conversion back to BGR, as the run makes
// them) is timed over the iterations. The goal is 3 s for the face pass.
// Counters in ms (the face pass's a median).
#include "face/face_bench_timing.h"

#include "pipeline/PXBGRData.h"
#include "pipeline/PXEffectEngineController.h"
#include "pipeline/PXEngineDataSource.h"
#include "pipeline/PXMath.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kW = 4500, kH = 4400;
constexpr double kGoalMs = 3000.0;

QImage portrait20MP()
{
    const QImage photo(QStringLiteral(PX_TEST_DATA_DIR "/grace_hopper.jpg"));
    QImage frame = photo.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .scaled(kW, kH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32);
    const QImage big = photo.scaled(int(photo.width() * 6.5), int(photo.height() * 6.5), Qt::IgnoreAspectRatio,
                                    Qt::SmoothTransformation);
    QPainter p(&frame);
    p.drawImage(QPoint((kW - big.width()) / 2, (kH - big.height()) / 2), big);
    return frame;
}

void BM_PortraitLookFacePass(benchmark::State& state)
{
    (void)*qApp;
    const QImage source = portrait20MP();
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage(QStringLiteral("/tmp/bench-face-pass-20mp.png"), source, QImage());
    doc->waitForFaces();
    if (doc->faces.empty()) {
        state.SkipWithError("no face found on the scaled portrait");
        return;
    }
    tagEffectParam look{};
    look.type = 5;
    PXEffectEngineController withFace, alone;
    withFace.openEngine(doc->workingImage, QImage());
    withFace.detectFace(doc->transform, doc->faces);
    alone.openEngine(doc->workingImage, QImage());
    if (withFace.faces().empty()) {
        state.SkipWithError("the controller found no face");
        return;
    }
    withFace.setEffectParam(look);
    alone.setEffectParam(look);
    std::unique_ptr<PXBGRData> out(PXBGRData::bgrData(kW, kH));
    // One whole run of each, in the order with, alone, alone, with, so that
    // neither always comes first; the first run with the face also makes
    // the face salon engine.
    std::vector<double> withRuns, aloneRuns;
    for (int i = 0; i < 4; ++i) {
        const bool face = i == 0 || i == 3;
        const double ms = faceBenchMilliseconds([&] { (face ? withFace : alone).run(out.get(), doc->transform); });
        (face ? withRuns : aloneRuns).push_back(ms);
    }
    const double w = (withRuns[0] + withRuns[1]) / 2, wo = (aloneRuns[0] + aloneRuns[1]) / 2;
    if (withFace.lastFacePassCode() != 0) {
        state.SkipWithError("the face pass failed");
        return;
    }
    // Then the face pass by itself, as the run makes it: the retouch of the
    // controller's YUYV copy into a frame of its own, and that frame back to
    // BGR.
    const __tag_IMG_OFFSCREEN* in = withFace.yuvInput();
    __tag_IMG_OFFSCREEN* retouched = PXMath::createOffscreen(IMG_FMT_YUYV, kW, kH);
    std::vector<double> pass;
    for (auto _ : state) {
        const double ms = faceBenchMilliseconds([&] {
            withFace.syncProcessYUV(const_cast<__tag_IMG_OFFSCREEN*>(in), retouched);
            PXMath::YUYV2BGR(retouched, out.get());
        });
        pass.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        benchmark::DoNotOptimize(out->data);
    }
    PXMath::freeOffscreen(retouched, true);
    const double facePass = faceBenchMedian(pass);
    std::printf("Super Nature on %d x %d (%.1f MP), face %d px: with the face pass %.0f and %.0f ms, the look alone "
                "%.0f and %.0f ms\n",
                kW, kH, kW * double(kH) / 1e6, withFace.faces().front()->rect.width(), withRuns[0], withRuns[1],
                aloneRuns[0], aloneRuns[1]);
    std::printf("  face pass %.0f ms (median of %zu); goal %.0f ms; ratio %.2f (below 1 meets it)\n", facePass,
                pass.size(), kGoalMs, facePass / kGoalMs);
    state.counters["with_face_pass_ms"] = w;
    state.counters["look_alone_ms"] = wo;
    state.counters["face_pass_ms"] = facePass;
    state.counters["face_pass_vs_goal"] = facePass / kGoalMs;
}
BENCHMARK(BM_PortraitLookFacePass)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

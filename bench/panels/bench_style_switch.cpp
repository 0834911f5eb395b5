// Switching the editor's tools to AI Style Transfer on a 20-megapixel photo
// (5472 x 3648): the time from the selector's click until the Style panel
// is current and the events the switch posted are handled, the first time
// (the panel is built then) and again after going back to Adjust. Aim: at
// most 300 ms.
#include "panels/PXProcessingFrame.h"
#include "panels/PXToolsFrame.h"
#include "pipeline/PXEngineDataSource.h"

#include "pattern_photo.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QRadioButton>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kWidth = 5472, kHeight = 3648;

double clickMs(PXToolsFrame& tools, int id)
{
    const auto start = std::chrono::steady_clock::now();
    tools.selectorButton(id)->click();
    QCoreApplication::processEvents();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_SwitchToStyleTransfer20MP(benchmark::State& state)
{
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage(QStringLiteral("/tmp/bench-20mp.png"), benchPatternPhoto(kWidth, kHeight), QImage());
    double first = 0, again = 0;
    for (auto _ : state) {
        PXToolsFrame tools;
        tools.show();
        tools.setEngineDataSource(doc);
        QCoreApplication::processEvents();
        first = clickMs(tools, PXToolsFrame::Style);
        clickMs(tools, PXToolsFrame::Adjusting);
        again = clickMs(tools, PXToolsFrame::Style);
        if (tools.currentFrame != PXToolsFrame::Style)
            state.SkipWithError("the Style panel did not become current");
        state.SetIterationTime(first / 1000.0);
        clickMs(tools, PXToolsFrame::Adjusting);
    }
    state.counters["first_ms"] = first;
    state.counters["again_ms"] = again;
    state.counters["aim_ms"] = 300;
    char label[160];
    std::snprintf(label, sizeof label, "first switch %.0f ms, again %.0f ms (aim 300)", first, again);
    state.SetLabel(label);
}

} // namespace

BENCHMARK(BM_SwitchToStyleTransfer20MP)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

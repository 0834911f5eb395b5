// Save As PNG of a 19.7-megapixel result (5424 x 3632) from the editor page:
// how long the window goes without answering an event while the file is
// written (the longest gap between the ticks of a 10 ms timer on the GUI
// thread), beside the save's own time and its floor, the same image encoded
// by QImageWriter into memory. Aim: the window stays live, no gap above
// 100 ms, however long the save takes.
#include "app/PXEditingFrame.h"
#include "panels/PXToolsFrame.h"
#include "pipeline/PXEngineDataSource.h"

#include "pattern_photo.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kWidth = 5424, kHeight = 3632;

void BM_SaveAsPng20MP_LongestEventGap(benchmark::State& state)
{
    QTemporaryDir dir;
    PXToolsFrame tools;
    PXEditingFrame page;
    page.bindToolsFrame(&tools);
    page.resize(800, 600);
    page.show();
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage(QStringLiteral("photo.png"), benchPatternPhoto(kWidth, kHeight), QImage());
    page.resetEngineControllerManager(doc);
    QCoreApplication::processEvents();
    const QImage shown = page.afterImage();

    double gapMs = 0, saveMs = 0, floorMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        timer.start();
        clock.start();
        const bool ok = page.writeImage(dir.filePath(QStringLiteral("out.png")));
        const qint64 total = clock.elapsed();
        longest = std::max(longest, total - last);
        timer.stop();
        if (!ok)
            state.SkipWithError("the save failed");
        gapMs = double(longest);
        saveMs = double(total);
        state.SetIterationTime(total / 1000.0);

        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QElapsedTimer floorClock;
        floorClock.start();
        QImageWriter(&buffer, "png").write(shown);
        floorMs = double(floorClock.elapsed());
    }
    state.counters["longest_gap_ms"] = gapMs;
    state.counters["save_ms"] = saveMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["aim_gap_ms"] = 100;
    char label[200];
    std::snprintf(label, sizeof label, "longest gap %.0f ms (aim 100) in a save of %.0f ms; encoding alone %.0f ms",
                  gapMs, saveMs, floorMs);
    state.SetLabel(label);
}

} // namespace

BENCHMARK(BM_SaveAsPng20MP_LongestEventGap)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A drag of the Adjust panel's Exposure slider on a 12-megapixel photo: 100
// positions sent at 60 per second, as a hand moving the handle for 1.7 s.
// Reports how many runs the document executed (the newest request wins, so
// far fewer than 100) and the time from the last position to its result
// arriving on the GUI thread, which should be about one run, not a backlog.
#include "panels/PXAdjustingFrame.h"
#include "pipeline/PXEngineDataSource.h"
#include "widgets/QSliderWidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <atomic>
#include <memory>

namespace {

// The application of the benchmark main.
QApplication& application()
{
    return *qApp;
}

QImage photo12MP()
{
    QImage image(QStringLiteral(PX_TEST_DATA_DIR "/coffee.png"));
    return image.scaled(4000, 3000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

void pumpUntil(qint64 deadlineMs, const QElapsedTimer& clock)
{
    while (clock.elapsed() < deadlineMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

void BM_ExposureDrag60Hz(benchmark::State& state)
{
    application();
    const QImage source = photo12MP();
    for (auto _ : state) {
        auto doc = std::make_shared<PXEngineDataSource>();
        doc->resetImage(QStringLiteral("/tmp/bench-12mp.png"), source, QImage());
        PXAdjustingFrame panel;
        panel.setEngineDataSource(doc);
        auto* exposure = panel.findChild<QSliderWidget*>(QStringLiteral("brightnessWidget"));

        std::atomic<int> began{0};
        int finished = 0;
        qint64 lastResultMs = 0;
        QElapsedTimer clock;
        QObject::connect(doc.get(), &PXEngineDataSource::runBegan, doc.get(), [&began]() { ++began; },
                         Qt::DirectConnection);
        QObject context;
        QObject::connect(doc.get(), &PXEngineDataSource::runFinished, &context, [&](QImage, int) {
            ++finished;
            lastResultMs = clock.elapsed();
        });

        // One run alone first, for the time a run takes here.
        clock.start();
        exposure->setValue(1);
        Q_EMIT exposure->propertyValueChanged(exposure->propertyName, 1);
        while (finished < 1)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        const double singleRunMs = double(lastResultMs);

        began = 0;
        finished = 0;
        clock.restart();
        qint64 lastSentMs = 0;
        for (int i = 0; i < 100; ++i) {
            const int value = 2 + i * 98 / 99; // 2 .. 100
            exposure->setValue(value);
            Q_EMIT exposure->propertyValueChanging(exposure->propertyName, value);
            Q_EMIT exposure->propertyValueChanged(exposure->propertyName, value);
            lastSentMs = clock.elapsed();
            pumpUntil((i + 1) * 1000 / 60, clock);
        }
        // Everything asked for has been reported once nothing arrives for a
        // few run lengths.
        qint64 quietSince = clock.elapsed();
        int seen = finished;
        while (clock.elapsed() - quietSince < qint64(3 * singleRunMs) + 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (finished != seen) {
                seen = finished;
                quietSince = clock.elapsed();
            }
        }
        state.counters["runs_executed"] = began.load();
        state.counters["results_shown"] = finished;
        state.counters["single_run_ms"] = singleRunMs;
        state.counters["last_value_to_result_ms"] = double(lastResultMs - lastSentMs);
        state.counters["drag_ms"] = double(lastSentMs);
    }
}
BENCHMARK(BM_ExposureDrag60Hz)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

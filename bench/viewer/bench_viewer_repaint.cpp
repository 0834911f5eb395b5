// Repaint time of a 24-megapixel photo (6000 x 4000) in a 1920 x 1080 view
// on the offscreen platform, at the fitted scale and at 0.5, 1 and 4. Each
// iteration repaints the whole viewport synchronously.
#include "viewer/GraphicsImageViewer.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The application of the benchmark main.
QApplication* app()
{
    return qApp;
}

std::unique_ptr<QPixmap> photo()
{
    // A smooth two-axis gradient with some fine detail, opaque like a photo.
    QImage img(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            row[x] = qRgb((x * 255) / 5999, (y * 255) / 3999, ((x ^ y) & 0x3f) * 4);
    }
    return std::make_unique<QPixmap>(QPixmap::fromImage(img));
}

// scale <= 0 means "fitted to the window".
void repaint(benchmark::State& state, double scale)
{
    app();
    GraphicsImageViewer view;
    view.resize(1920, 1080);
    view.show();
    QCoreApplication::processEvents();
    view.displayImage(photo());
    if (scale > 0)
        view.zoom(float(scale));
    QCoreApplication::processEvents();
    view.viewport()->repaint(); // warm up caches
    // Make sure the photo is what gets painted, not only the background.
    const QImage shot = view.viewport()->grab().toImage();
    if (shot.pixel(shot.width() / 2, shot.height() / 2) == qRgb(0x22, 0x22, 0x22)) {
        state.SkipWithError("the view does not show the photo");
        return;
    }

    for (auto _ : state)
        view.viewport()->repaint();

    state.counters["scale"] = view.currentScale();
    state.counters["viewW"] = view.viewport()->width();
}

} // namespace

BENCHMARK_CAPTURE(repaint, fit, 0.0)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(repaint, scale_0_5, 0.5)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(repaint, scale_1, 1.0)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(repaint, scale_4, 4.0)->Unit(benchmark::kMillisecond)->MinTime(1.0);

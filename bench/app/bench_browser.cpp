// The browser with 2,000 twelve-megapixel JPEGs: the time from adding them
// to the first screen of real thumbnails, and the longest stall of the GUI
// thread while the thumbnails load and while the grid is scrolled to the
// end. A 10 ms timer measures its own lateness; its worst lateness is the
// stall. The photos are one generated 4000 x 3000 JPEG linked 2,000 times
// into a cache folder of the build, made on the first run.
#include "app/FileInfoFrame.h"
#include "app/PXBrowserFrame.h"
#include "widgets/PXThumbnailItem.h"
#include "widgets/PXThumbsViewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QStandardItem>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kPhotos = 2000;

// The application of the benchmark main.
QApplication* app()
{
    return qApp;
}

// A 12-megapixel photo-like picture: smooth light with fine texture, so that
// the JPEG has the size and decoding cost of a real camera file.
QImage makePhoto()
{
    QImage img(4000, 3000, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 27) - 16;
            const int r = std::clamp(60 + x * 150 / 4000 + n, 0, 255);
            const int g = std::clamp(90 + y * 120 / 3000 + n, 0, 255);
            const int b = std::clamp(200 - (x + y) * 120 / 7000 + n, 0, 255);
            row[x] = qRgb(r, g, b);
        }
    }
    return img;
}

QStringList photoPaths()
{
    const QString dir = QStringLiteral(PX_BENCH_CACHE_DIR "/browser-12mp");
    QDir().mkpath(dir);
    const QString master = dir + QStringLiteral("/master.jpg");
    if (!QFile::exists(master))
        makePhoto().save(master, "JPG", 90);
    QStringList paths;
    for (int i = 0; i < kPhotos; ++i) {
        const QString path = dir + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QChar('0'));
        if (!QFile::exists(path)) {
            // One file, many names: hard links cost no space.
            if (::link(QFile::encodeName(master).constData(), QFile::encodeName(path).constData()) != 0)
                QFile::copy(master, path);
        }
        paths << path;
    }
    return paths;
}

// The worst lateness of a 10 ms timer, in milliseconds.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [this]() {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, double(now - last) / 1e6 - 10.0);
            last = now;
            if (probe)
                probe();
        });
    }
    void start()
    {
        worst = 0;
        clock.start();
        last = clock.nsecsElapsed();
        timer.start();
    }
    void stop() { timer.stop(); }

    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    double worst = 0;
    std::function<void()> probe;
};

bool visibleRowsLoaded(const PXThumbsViewer* grid)
{
    const int first = grid->getFirstVisibleThumb();
    const int last = grid->getLastVisibleThumb();
    if (first < 0 || last < 0)
        return false;
    for (int r = first; r <= last; ++r) {
        if (!grid->itemAtRow(r)->data(PXThumbsViewer::LoadedRole).toBool())
            return false;
    }
    return true;
}

void BM_Browser2000Photos(benchmark::State& state)
{
    app();
    const QStringList paths = photoPaths();
    for (auto _ : state) {
        PXBrowserFrame page;
        page.resize(1171, 600);
        page.show();
        QCoreApplication::processEvents();
        PXThumbsViewer* grid = page.thumbsViewer();

        // Adding, up to the first screen of real thumbnails.
        StallMeter meter;
        QElapsedTimer elapsed;
        double firstScreenMs = -1;
        meter.probe = [&]() {
            if (firstScreenMs < 0 && visibleRowsLoaded(grid))
                firstScreenMs = double(elapsed.nsecsElapsed()) / 1e6;
        };
        elapsed.start();
        meter.start();
        page.addFiles(paths);
        const double addReturnedMs = double(elapsed.nsecsElapsed()) / 1e6;
        if (firstScreenMs < 0 && visibleRowsLoaded(grid))
            firstScreenMs = addReturnedMs;
        QCoreApplication::processEvents();
        const double loadingStall = meter.worst;
        meter.stop();
        int loadedAfterAdd = 0;
        for (int r = 0; r < grid->sourceCount(); ++r)
            loadedAfterAdd += grid->itemAtRow(r)->data(PXThumbsViewer::LoadedRole).toBool() ? 1 : 0;

        // Scrolling to the end like a dragged scroll bar: one screen per
        // 30 ms, then wait for the end range to load.
        meter.probe = nullptr;
        QScrollBar* bar = grid->verticalScrollBar();
        const int step = std::max(1, grid->viewport()->height());
        QTimer scroller;
        scroller.setInterval(30);
            // Each move arrives as its own event, as a dragged scroll bar's do.
        int target = bar->value();
        QObject::connect(&scroller, &QTimer::timeout, [&]() {
            target = std::min(bar->maximum(), target + step);
            if (target >= bar->maximum())
                scroller.stop();
            QMetaObject::invokeMethod(bar, [bar, t = target]() { bar->setValue(t); }, Qt::QueuedConnection);
        });
        meter.start();
        elapsed.restart();
        scroller.start();
        while (scroller.isActive() || bar->value() < bar->maximum() || !visibleRowsLoaded(grid)
               || grid->isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double scrollMs = double(elapsed.nsecsElapsed()) / 1e6;
        const double scrollingStall = meter.worst;
        meter.stop();
        int loadedAtEnd = 0;
        for (int r = 0; r < grid->sourceCount(); ++r)
            loadedAtEnd += grid->itemAtRow(r)->data(PXThumbsViewer::LoadedRole).toBool() ? 1 : 0;

        // One read of the information pane for a 12-MP photo, on its own.
        QElapsedTimer paneTimer;
        paneTimer.start();
        page.fileInfoFrame()->setFile(paths.first());
        state.counters["pane_read_ms"] = double(paneTimer.nsecsElapsed()) / 1e6;
        // One thumbnail of a 12-MP photo, on its own.
        PXImageFileItem item(paths.last());
        paneTimer.restart();
        const QImage thumb = item.thumbnail(QSize(120, 120));
        benchmark::DoNotOptimize(thumb.constBits());
        state.counters["thumbnail_ms"] = double(paneTimer.nsecsElapsed()) / 1e6;

        state.counters["first_screen_ms"] = firstScreenMs;
        state.counters["add_returned_ms"] = addReturnedMs;
        state.counters["stall_loading_ms"] = loadingStall;
        state.counters["scroll_to_end_ms"] = scrollMs;
        state.counters["stall_scrolling_ms"] = scrollingStall;
        state.counters["decoded_after_add"] = loadedAfterAdd;
        state.counters["decoded_at_end"] = loadedAtEnd;
        state.counters["visible_rows"]
            = grid->getLastVisibleThumb() - grid->getFirstVisibleThumb() + 1;
    }
}
BENCHMARK(BM_Browser2000Photos)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

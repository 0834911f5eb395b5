// Decoding costs of the image input: a RAW thumbnail (embedded preview)
// against the full demosaic, a HEIC, and a tile icon of a large JPEG; and
// what refusing an icon named as a photo that carries a PNG chunk bomb costs
// on each reading road, against the 50 ms and 64 MiB a refusal may take at
// most. The fixtures are written by scripts/fixtures/input-images.sh and
// hostile-images.sh into a temporary folder first.
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "pipeline/io/PXIconReadThread.h"
#include "pipeline/io/PXImageIO.h"
#include "pipeline/io/PXImageReadThread.h"
#include "app/PXDocumentInfo.h"
#include "widgets/PXThumbnailItem.h"

#include <QElapsedTimer>

#include <functional>

#include <sys/resource.h>

namespace {

QString fixture(const QString& name)
{
    static QTemporaryDir dir;
    static const bool made = [] {
        PXImageIO::initializeImageIO();
        return QProcess::execute(QStringLiteral(PX_SOURCE_DIR "/scripts/fixtures/input-images.sh"),
                                 {dir.path()}) == 0;
    }();
    return made ? dir.path() + QStringLiteral("/input/") + name : QString();
}

QString hostileFixture(const QString& name)
{
    static const bool made = [] {
        const QString input = fixture(QString());
        if (input.isEmpty())
            return false;
        return QProcess::execute(QStringLiteral(PX_SOURCE_DIR "/scripts/fixtures/hostile-images.sh"),
                                 {QDir(input).absoluteFilePath(QStringLiteral(".."))}) == 0;
    }();
    return made ? QDir(fixture(QString())).absoluteFilePath(QStringLiteral("../hostile/") + name) : QString();
}

long peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Each reading road on the ICO- and ICNS-wrapped bombs, named .png and .jpg.
void BM_IconBombRefusal(benchmark::State& state)
{
    static const std::function<bool(const QString&)> roads[] = {
        [](const QString& p) {
            QImage image;
            QImage mask;
            return PXImageReadThread::readImage(p, &image, &mask) != PXImageReadThread::ReadSucceeded;
        },
        [](const QString& p) { return PXIconReadThread::readTileImage(p, 2.0).isNull(); },
        [](const QString& p) { return PXImageFileItem(p).thumbnail(QSize(240, 240)).isNull(); },
        [](const QString& p) { return PXDocumentInfo(p).imageSize().isEmpty(); },
    };
    const auto& road = roads[state.range(0)];
    QStringList files;
    for (const char* name : {"ico-bomb.png", "ico-bomb.jpg", "icns-bomb.png", "icns-bomb.jpg"})
        files << hostileFixture(QLatin1String(name));
    const long before = peakMiB();
    bool refused = true;
    qint64 reads = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        for (const QString& file : files)
            refused = road(file) && refused;
        reads += files.size();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6 / double(std::max<qint64>(reads, 1));
    state.counters["ms"] = ms;
    state.counters["ref_ms"] = 50;
    state.counters["ratio"] = ms / 50;
    state.counters["peak_MiB"] = double(peakMiB() - before);
    state.counters["ref_MiB"] = 64;
    state.counters["refused"] = refused ? 1 : 0;
}
// 0 editor open, 1 tile icon, 2 grid thumbnail, 3 document size.
BENCHMARK(BM_IconBombRefusal)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_RawScaledRead(benchmark::State& state)
{
    const QString path = fixture(QStringLiteral("landscape.dng"));
    for (auto _ : state) {
        QImageReader reader(path);
        reader.setScaledSize(QSize(160, 120));
        benchmark::DoNotOptimize(reader.read());
    }
}
BENCHMARK(BM_RawScaledRead)->Unit(benchmark::kMicrosecond);

void BM_RawFullRead(benchmark::State& state)
{
    const QString path = fixture(QStringLiteral("landscape.dng"));
    for (auto _ : state) {
        QImageReader reader(path);
        benchmark::DoNotOptimize(reader.read());
    }
}
BENCHMARK(BM_RawFullRead)->Unit(benchmark::kMicrosecond);

void BM_HeicRead(benchmark::State& state)
{
    const QString path = fixture(QStringLiteral("plain.heic"));
    for (auto _ : state) {
        QImage image;
        QImage mask;
        PXImageReadThread::readImage(path, &image, &mask);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_HeicRead)->Unit(benchmark::kMicrosecond);

void BM_TileIconOfLargeJpeg(benchmark::State& state)
{
    const QString path = fixture(QStringLiteral("large.jpg"));
    for (auto _ : state) {
        const QImage picture = PXIconReadThread::readTileImage(path, 2.0);
        benchmark::DoNotOptimize(PXIconReadThread::tileIcon(picture, 2.0));
    }
}
BENCHMARK(BM_TileIconOfLargeJpeg)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Decoding costs of the image input: a RAW thumbnail (embedded preview)
// against the full demosaic, a HEIC, and a tile icon of a large JPEG. The
// fixtures are written by scripts/fixtures/input-images.sh into a temporary
// folder first.
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "pipeline/io/PXIconReadThread.h"
#include "pipeline/io/PXImageIO.h"
#include "pipeline/io/PXImageReadThread.h"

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

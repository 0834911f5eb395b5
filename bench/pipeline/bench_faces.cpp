// Face mosaic and blur of four faces on a 24-megapixel photo beside the same
// on a 6-megapixel one, and beside the whole-image reference (filter the
// whole photo per face, then copy through the face's mask): the reference
// grows with the photo, the per-face engine does not. Then the decryption of
// a 50 MB sealed model beside a plain read of the same file.
//
// Counters: "ms_24mp" and "ms_6mp" per run; "size_ratio" = 24 MP / 6 MP
// (1 when the cost does not follow the photo's size); "reference_ms" and
// "speedup" = reference / ours at 24 MP. For the files: "MB/s" of each and
// "plain_over_sealed" = the plain read's rate over the decryption's; the
// empty sealed file shows the fixed cost of the key derivation within it.

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <QFile>
#include <QTemporaryDir>

#include "pipeline/PXFaceMaskEngine.h"
#include "pipeline/PXSettings.h"
#include "pipeline/SodiumCrypt.h"

namespace {

using Clock = std::chrono::steady_clock;

cv::Mat photo(int w, int h)
{
    cv::Mat m(h, w, CV_8UC3);
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(256));
    return m;
}

// Four 480-pixel faces, the same on either photo.
PXFaceMaskParam fourFaces(int type)
{
    PXFaceMaskParam p;
    const QRect places[] = {QRect(200, 300, 480, 480), QRect(900, 250, 480, 480), QRect(1600, 400, 480, 480),
                            QRect(2300, 900, 480, 480)};
    int shape = 0;
    for (const QRect& r : places) {
        PXFaceMask m;
        m.rect = r;
        m.type = type;
        m.strength = PXFaceMask::High;
        m.shape = shape++ % 2;
        p.masks.push_back(m);
    }
    return p;
}

double ours(cv::Mat& image, const PXFaceMaskParam& masks)
{
    PXFaceMaskEngine engine;
    engine.setMaskParam(masks);
    const auto t0 = Clock::now();
    engine.runEngine(image.data, image.cols, image.rows, int(image.step), image.data, image.cols, image.rows,
                     int(image.step));
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// What each face used to cost: the filter over the whole photo and a mask of
// the whole photo's size.
double wholeImageReference(cv::Mat& image, const PXFaceMaskParam& masks)
{
    PXFaceMaskEngine shapes;
    const auto t0 = Clock::now();
    cv::Mat work = image.clone();
    for (const PXFaceMask& m : masks.masks) {
        const int size = PXFaceMaskEngine::kernelSize(m.type, m.strength, m.rect.width());
        const cv::Rect region = PXFaceMaskEngine::clippedRegion(m.rect, image.cols, image.rows);
        const cv::Mat mask = shapes.faceRoi(image, region, PXFaceMask::enFaceMaskShape(m.shape));
        if (m.type == PXFaceMask::Blur)
            cv::blur(image, work, cv::Size(size, size));
        else
            mosaic(image, work, size);
        work.copyTo(image, mask);
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_FaceMasks(benchmark::State& state)
{
    const int type = int(state.range(0));
    static const cv::Mat big = photo(6000, 4000);
    static const cv::Mat small = photo(3000, 2000);
    const PXFaceMaskParam masks = fourFaces(type);
    cv::Mat a = big.clone(), b = small.clone(), c = big.clone();
    double t24 = 0, t6 = 0, tRef = 0;
    for (auto _ : state) {
        const double x = ours(a, masks);
        t24 += x;
        t6 += ours(b, masks);
        tRef += wholeImageReference(c, masks);
        state.SetIterationTime(x);
    }
    const double n = double(state.iterations());
    state.counters["ms_24mp"] = t24 / n * 1e3;
    state.counters["ms_6mp"] = t6 / n * 1e3;
    state.counters["size_ratio"] = t24 / t6;
    state.counters["reference_ms"] = tRef / n * 1e3;
    state.counters["speedup"] = tRef / t24;
}
BENCHMARK(BM_FaceMasks)->ArgName("blur")->Arg(PXFaceMask::Mosaic)->Arg(PXFaceMask::Blur)->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The container prints its progress lines; keep them out of the report.
class QuietStdout
{
public:
    QuietStdout()
    {
        std::fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

struct SealedFile
{
    QTemporaryDir dir;
    QString plain;
    QString sealed;
    qint64 bytes = 50 * 1000 * 1000;
};

const SealedFile& sealedFile()
{
    static SealedFile* file = [] {
        auto* f = new SealedFile;
        SodiumCrypt::init_sodium();
        f->plain = f->dir.filePath(QStringLiteral("model.onnx"));
        f->sealed = f->dir.filePath(QStringLiteral("model.sealed"));
        QFile out(f->plain);
        out.open(QIODevice::WriteOnly);
        cv::Mat noise(1000, 50000, CV_8UC1);
        cv::randu(noise, 0, 256);
        out.write(reinterpret_cast<const char*>(noise.data), f->bytes);
        out.close();
        QuietStdout quiet;
        SodiumCrypt::encrypt(f->plain.toUtf8().constData(), f->sealed.toUtf8().constData(),
                             PXSettings::defaultModelPassword());
        return f;
    }();
    return *file;
}

void BM_SealedModelRead(benchmark::State& state)
{
    const SealedFile& f = sealedFile();
    double sealedSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        QuietStdout quiet;
        const auto t0 = Clock::now();
        const QByteArray opened =
            SodiumCrypt::decrypt(f.sealed.toUtf8().constData(), PXSettings::defaultModelPassword());
        const auto t1 = Clock::now();
        QFile in(f.plain);
        in.open(QIODevice::ReadOnly);
        const QByteArray plain = in.readAll();
        const auto t2 = Clock::now();
        if (opened.size() != f.bytes || plain.size() != f.bytes)
            state.SkipWithError("the sealed file did not open whole");
        const double a = std::chrono::duration<double>(t1 - t0).count();
        sealedSeconds += a;
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
    }
    const double n = double(state.iterations());
    const double mb = double(f.bytes) / 1e6;
    state.counters["sealed_MB/s"] = mb * n / sealedSeconds;
    state.counters["plain_MB/s"] = mb * n / plainSeconds;
    state.counters["plain_over_sealed"] = sealedSeconds / plainSeconds;
}
BENCHMARK(BM_SealedModelRead)->Unit(benchmark::kMillisecond)->UseManualTime();

// The fixed part of every opening: the Argon2id derivation (64 MiB, two
// passes), timed on a sealed empty file.
void BM_SealedEmptyFile(benchmark::State& state)
{
    const SealedFile& f = sealedFile();
    const QString empty = f.dir.filePath(QStringLiteral("empty"));
    const QString sealed = f.dir.filePath(QStringLiteral("empty.sealed"));
    {
        QFile(empty).open(QIODevice::WriteOnly);
        QuietStdout quiet;
        SodiumCrypt::encrypt(empty.toUtf8().constData(), sealed.toUtf8().constData(), PXSettings::defaultModelPassword());
    }
    for (auto _ : state) {
        QuietStdout quiet;
        benchmark::DoNotOptimize(SodiumCrypt::decrypt(sealed.toUtf8().constData(), PXSettings::defaultModelPassword()));
    }
}
BENCHMARK(BM_SealedEmptyFile)->Unit(benchmark::kMillisecond);

} // namespace

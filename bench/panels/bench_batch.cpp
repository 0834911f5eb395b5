// Batch noise reduction of 20 twelve-megapixel JPEGs with known noise at
// Luminance and Chrominance 50: the application's batch thread beside
// RawTherapee's command line (the reference, its noise reduction at
// luminance and chrominance 50) on the same files, in one run. Each reports
// photos per minute, its peak resident memory and the mean PSNR of its
// outputs against the clean originals; the reference's row carries the
// ratios (batch over reference). Run through bench/panels/batch-bench.sh,
// which makes the photos and provides rawtherapee-cli:
//   PX_BATCH_BENCH_DATA   folder with clean/photoNN.png and noisy/photoNN.jpg
//   PX_RAWTHERAPEE        the rawtherapee-cli executable
//   PX_RAWTHERAPEE_PROFILES  its processing profiles, separated by ':'

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "panels/PXBatchThread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kLevel = 50;

struct RunFigures
{
    bool valid = false;
    double photosPerMinute = 0;
    double peakMiB = 0;
    double psnr = 0;
    int written = 0;
};
RunFigures g_batch;

QString dataDir() { return qEnvironmentVariable("PX_BATCH_BENCH_DATA"); }

QStringList noisyPhotos()
{
    const QDir dir(dataDir() + QStringLiteral("/noisy"));
    QStringList files;
    for (const QString& name : dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        files << dir.absoluteFilePath(name);
    return files;
}

double psnrOf(const QString& output, const QString& clean)
{
    const cv::Mat a = cv::imread(output.toStdString(), cv::IMREAD_COLOR);
    const cv::Mat b = cv::imread(clean.toStdString(), cv::IMREAD_COLOR);
    if (a.empty() || b.empty() || a.size() != b.size())
        return 0;
    return cv::PSNR(a, b);
}

// Mean PSNR of every output of `dir` whose base name has a clean original;
// `written` receives their number.
double meanPsnr(const QString& dir, int* written)
{
    double sum = 0;
    int n = 0;
    for (const QFileInfo& out : QDir(dir).entryInfoList(QDir::Files, QDir::Name)) {
        const QString clean = dataDir() + QStringLiteral("/clean/") + out.completeBaseName() + QStringLiteral(".png");
        if (!QFileInfo::exists(clean))
            continue;
        sum += psnrOf(out.absoluteFilePath(), clean);
        ++n;
    }
    *written = n;
    return n ? sum / n : 0;
}

double peakSelfMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Runs a program to its end; its wall time and its own peak resident memory.
bool runChild(const std::vector<std::string>& args, double* seconds, double* peakMiB)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    *seconds = clock.nsecsElapsed() / 1e9;
    *peakMiB = usage.ru_maxrss / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_BatchDenoise(benchmark::State& state)
{
    const QStringList files = noisyPhotos();
    if (files.isEmpty()) {
        state.SkipWithError("no photos: run bench/panels/batch-bench.sh");
        return;
    }
    QTemporaryDir out;
    PXDenoiseParameters levels;
    levels.luminLevel = kLevel;
    levels.colorLevel = kLevel;
    double seconds = 0;
    int finished = 0;
    for (auto _ : state) {
        PXBatchThread thread(files, levels, out.path());
        QObject::connect(
            &thread, &PXBatchThread::batchFinished, &thread,
            [&finished](QStringList done, QStringList) { finished = int(done.size()); }, Qt::DirectConnection);
        QElapsedTimer clock;
        clock.start();
        thread.start();
        thread.wait();
        seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
    }
    g_batch.peakMiB = peakSelfMiB();
    g_batch.photosPerMinute = finished * 60.0 / seconds;
    g_batch.psnr = meanPsnr(out.path(), &g_batch.written);
    g_batch.valid = finished == files.size();

    int noisyCount = 0;
    double noisyPsnr = 0;
    {
        double sum = 0;
        for (const QString& f : files)
            sum += psnrOf(f, dataDir() + QStringLiteral("/clean/") + QFileInfo(f).completeBaseName() + ".png");
        noisyPsnr = sum / files.size();
        noisyCount = int(files.size());
    }
    state.counters["photos"] = noisyCount;
    state.counters["photos_per_min"] = g_batch.photosPerMinute;
    state.counters["peak_RSS_MiB"] = g_batch.peakMiB;
    state.counters["PSNR_dB"] = g_batch.psnr;
    state.counters["PSNR_noisy_dB"] = noisyPsnr;
    state.counters["memory_floor_MiB"] = 1024;
}

void BM_RawTherapeeReference(benchmark::State& state)
{
    const QStringList files = noisyPhotos();
    const QString cli = qEnvironmentVariable("PX_RAWTHERAPEE");
    if (files.isEmpty() || cli.isEmpty() || !QFileInfo(cli).isExecutable()) {
        state.SkipWithError("no photos or no rawtherapee-cli: run bench/panels/batch-bench.sh");
        return;
    }
    QTemporaryDir out;
    std::vector<std::string> args = {cli.toStdString(), "-q", "-o", out.path().toStdString()};
    for (const QString& profile : qEnvironmentVariable("PX_RAWTHERAPEE_PROFILES").split(':', Qt::SkipEmptyParts)) {
        args.push_back("-p");
        args.push_back(profile.toStdString());
    }
    // JPEG at the batch's quality and with its chroma subsampling (4:2:0).
    args.insert(args.end(), {"-j95", "-js1", "-Y", "-c"});
    for (const QString& f : files)
        args.push_back(f.toStdString());

    double seconds = 0, peak = 0;
    for (auto _ : state) {
        if (!runChild(args, &seconds, &peak)) {
            state.SkipWithError("rawtherapee-cli failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    int written = 0;
    const double psnr = meanPsnr(out.path(), &written);
    const double perMinute = written * 60.0 / seconds;
    state.counters["photos"] = written;
    state.counters["photos_per_min"] = perMinute;
    state.counters["peak_RSS_MiB"] = peak;
    state.counters["PSNR_dB"] = psnr;
    if (g_batch.valid && perMinute > 0 && peak > 0) {
        // The aims: at least three times the photos per minute at an equal
        // or better PSNR, and under 1 GiB.
        state.counters["speed_ratio"] = g_batch.photosPerMinute / perMinute;
        state.counters["memory_ratio"] = g_batch.peakMiB / peak;
        state.counters["PSNR_gain_dB"] = g_batch.psnr - psnr;
    }
}

} // namespace

// The batch first: its peak memory is the process's own, before the
// reference's outputs are read back.
BENCHMARK(BM_BatchDenoise)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RawTherapeeReference)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A 24-megapixel camera photo through the editor, each figure beside its
// floor in the same run:
//   - opening the JPEG as a document and running Adjust once with only
//     Exposure changed, beside cv::imread plus one cv::LUT (time, and the peak
//     resident memory of a process that does only that);
//   - Rotate Right of the opened photo until the editor shows the turned
//     result, beside cv::rotate of the same image.
// Each scenario runs in a child process of its own, so that its peak memory
// is its own. The photo is generated once into a cache folder of the build.
#include "app/PXEditingFrame.h"
#include "pipeline/PXCVEngineController.h"
#include "pipeline/PXEngineDataSource.h"
#include "pipeline/io/PXImageIO.h"
#include "pipeline/io/PXImageReadThread.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kRepeats = 3;

std::string photoPath()
{
    const std::string dir = PX_BENCH_CACHE_DIR;
    QDir().mkpath(QString::fromStdString(dir));
    const std::string path = dir + "/camera-24mp.jpg";
    if (!QFile::exists(QString::fromStdString(path))) {
        // A photo-like picture: a real photo enlarged, with sensor-like noise,
        // so the JPEG decodes like a camera file.
        cv::Mat src = cv::imread(PX_SOURCE_DIR "/tests/data/coffee.png", cv::IMREAD_COLOR);
        cv::Mat big;
        cv::resize(src, big, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_CUBIC);
        cv::Mat noise(big.size(), CV_16SC3);
        cv::RNG rng(24);
        rng.fill(noise, cv::RNG::NORMAL, 0, 4);
        cv::Mat with;
        big.convertTo(with, CV_16SC3);
        with += noise;
        with.convertTo(big, CV_8UC3);
        cv::imwrite(path, big, {cv::IMWRITE_JPEG_QUALITY, 92});
    }
    return path;
}

struct Measure
{
    double bestMs = 0;
    long peakMiB = 0;
};

// Runs `scenario` `repeats` times in a child process; the best time and the
// child's peak resident memory.
Measure inChild(const std::function<double()>& scenario, int repeats = kRepeats)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double best = 1e30;
        for (int i = 0; i < repeats; ++i)
            best = std::min(best, scenario());
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const Measure m{best, usage.ru_maxrss / 1024};
        if (write(fds[1], &m, sizeof m) != ssize_t(sizeof m))
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Measure m;
    const bool got = read(fds[0], &m, sizeof m) == ssize_t(sizeof m);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got ? m : Measure{};
}

double elapsedMs(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The floor of opening: decode the JPEG and apply one 256-entry table.
double floorOpen(const std::string& path)
{
    cv::Mat lut(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i)
        lut.at<uchar>(i) = uchar(std::min(255, i + 20));
    QElapsedTimer t;
    t.start();
    const cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
    cv::Mat out;
    cv::LUT(image, lut, out);
    return elapsedMs(t);
}

// Opening as the editor does it (reader, document, Adjust controller) and one
// Adjust run with Exposure changed, until the composed result exists.
double documentOpenAndExposure(const std::string& path)
{
    QElapsedTimer t;
    t.start();
    QImage image;
    QImage mask;
    PXImageReadThread::readImage(QString::fromStdString(path), &image, &mask);
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage(QString::fromStdString(path), image, mask);
    image = QImage();
    auto controller = std::make_shared<PXCVEngineController>();
    {
        QMutexLocker locker(&doc->mutex());
        controller->openEngine(doc->workingImage, doc->alphaMask);
    }
    PXLomoEngineParam lomo;
    lomo.exposure = 30;
    controller->setLomoEngineParam(lomo);
    controller->setDenoiseEngineParam(PXDenoiseParameters());
    controller->setCVEngineParam(PXCVParameters());
    QImage result;
    QObject::connect(doc.get(), &PXEngineDataSource::runFinished, doc.get(),
                     [&result](QImage r, int) { result = r; }, Qt::DirectConnection);
    doc->syncRun(controller);
    const double ms = elapsedMs(t);
    if (result.isNull())
        std::fprintf(stderr, "the Adjust run gave no result\n");
    return ms;
}

double floorRotate(const cv::Mat& image)
{
    QElapsedTimer t;
    t.start();
    cv::Mat out;
    cv::rotate(image, out, cv::ROTATE_90_CLOCKWISE);
    return elapsedMs(t);
}

// Rotate Right in the editor page until it has shown the turned pair.
double editorRotateRight(const std::string& path)
{
    int argc = 1;
    char name[] = "bench_camera_photo";
    char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QImage image;
    QImage mask;
    PXImageReadThread::readImage(QString::fromStdString(path), &image, &mask);
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage(QString::fromStdString(path), image, mask);
    PXEditingFrame page;
    page.resize(1200, 800);
    page.show();
    page.resetEngineControllerManager(doc);
    QCoreApplication::processEvents();
    double best = 1e30;
    for (int i = 0; i < kRepeats; ++i) {
        QElapsedTimer t;
        t.start();
        page.rotateRight();
        QCoreApplication::processEvents();
        best = std::min(best, elapsedMs(t));
    }
    return best;
}

void report(const char* what, const Measure& m, const char* floorName, const Measure& floor, double aim,
            bool memory = false, double memoryAim = 0)
{
    std::printf("%-34s %9.1f ms   floor (%s) %9.1f ms   ratio %5.2f   aim <= %.1f\n", what, m.bestMs, floorName,
                floor.bestMs, floor.bestMs > 0 ? m.bestMs / floor.bestMs : 0.0, aim);
    if (memory) {
        std::printf("%-34s %9ld MiB  floor process      %9ld MiB  ratio %5.2f   aim <= %.1f\n", "  peak resident memory",
                    m.peakMiB, floor.peakMiB, floor.peakMiB > 0 ? double(m.peakMiB) / double(floor.peakMiB) : 0.0,
                    memoryAim);
    }
}

} // namespace

int main()
{
    const std::string path = photoPath();
    std::printf("24-MP photo (%d x %d), %u cores\n", kWidth, kHeight, std::thread::hardware_concurrency());
    PXImageIO::initializeImageIO();

    const Measure openFloor = inChild([&] { return floorOpen(path); });
    const Measure open = inChild([&] { return documentOpenAndExposure(path); });
    report("open + one Exposure run", open, "imread + LUT", openFloor, 2.0, true, 2.0);

    const Measure rotateFloor = inChild([&] {
        static const cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
        return floorRotate(image);
    });
    // One application per process: the scenario repeats the turn itself.
    const Measure rotate = inChild([&] { return editorRotateRight(path); }, 1);
    report("Rotate Right in the editor", rotate, "cv::rotate", rotateFloor, 3.0);
    return 0;
}

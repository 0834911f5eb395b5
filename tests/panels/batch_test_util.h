#pragma once

// Shared set-up of the batch noise-reduction tests: the settings file in a
// temporary home (never the real user's), the generated fixtures, a batch
// run to its end and the pixel statistics the tests compare.

#include "panels/PXBatchThread.h"
#include "testsupport/px_gui_test_util.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>
#include <QCoreApplication>

#include <cmath>

#include <gtest/gtest.h>

namespace batchtest {

inline QString useTemporarySettings()
{
    static QTemporaryDir home;
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        const QString h = home.path();
        qputenv("HOME", h.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (h + "/share").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (h + "/config").toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
    }
    return home.path();
}

// The English texts of the interface (the IDS_ keys), installed once.
inline void useEnglishTexts()
{
    static QTranslator* translator = nullptr;
    if (translator)
        return;
    translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral(":/qm/language_en")))
        QCoreApplication::installTranslator(translator);
}

// A file of the generated fixtures (scripts/fixtures/batch-images.sh).
inline QString fixture(const QString& name) { return QStringLiteral(PX_TEST_GENERATED_DIR "/batch/") + name; }

#define BATCH_REQUIRE_FIXTURES()                                                                                    \
    do {                                                                                                           \
        if (!QFileInfo::exists(batchtest::fixture(QStringLiteral("noisy-flat.png"))))                              \
            GTEST_FAIL() << "the batch images are missing: run the tests through ctest, or "                        \
                             "scripts/fixtures/batch-images.sh " PX_TEST_GENERATED_DIR;                             \
    } while (0)

struct BatchResult
{
    QStringList finished;
    QStringList failed;
    QList<int> progress;
};

// Runs one batch to its end on its own thread.
inline BatchResult runBatch(const QStringList& files, int lumin, int color, const QString& dir)
{
    PXDenoiseParameters param;
    param.luminLevel = lumin;
    param.colorLevel = color;
    PXBatchThread thread(files, param, dir);
    BatchResult result;
    QObject::connect(
        &thread, &PXBatchThread::batchFinished, &thread,
        [&result](QStringList finished, QStringList failed) {
            result.finished = finished;
            result.failed = failed;
        },
        Qt::DirectConnection);
    QObject::connect(
        &thread, &PXBatchThread::batchProgress, &thread, [&result](int done) { result.progress.append(done); },
        Qt::DirectConnection);
    thread.start();
    EXPECT_TRUE(thread.wait(120000));
    return result;
}

// The names in a folder, hidden ones included, sorted.
inline QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Mean and standard deviation of the luma (Qt's grey) over a rectangle.
struct Stats
{
    double mean = 0;
    double deviation = 0;
};
inline Stats lumaStats(const QImage& image, const QRect& rect)
{
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const double g = qGray(image.pixel(x, y));
            sum += g;
            sum2 += g * g;
            ++n;
        }
    }
    Stats s;
    if (n == 0)
        return s;
    s.mean = sum / n;
    s.deviation = std::sqrt(std::max(0.0, sum2 / n - s.mean * s.mean));
    return s;
}

// Mean absolute luma difference of two images of one size.
inline double meanLumaDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (double(a.width()) * a.height());
}

} // namespace batchtest

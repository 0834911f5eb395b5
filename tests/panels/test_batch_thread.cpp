// The batch thread: the names it writes under, what it counts as finished
// and failed, its progress, and what it does to the pixels.

#include "batch_test_util.h"

#include "panels/PXBatchThread.h"
#include "pipeline/PXMath.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstring>

using namespace batchtest;

namespace {

QImage readBack(const QString& path)
{
    QImageReader reader(path);
    return reader.read();
}

void touch(const QString& path, const QByteArray& content = QByteArray("taken"))
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The output names, for folders with and without files of the first names.
TEST(BatchNames, FollowTheSequenceWithoutEverReplacingAFile)
{
    struct Case
    {
        const char* input;
        QStringList existing;
        const char* expected;
    };
    const Case cases[] = {
        {"/in/beach.jpg", {}, "beach.jpg"},
        {"/in/beach.jpg", {"beach.jpg"}, "beach_1.jpg"},
        {"/in/beach.jpg", {"beach.jpg", "beach_1.jpg"}, "beach_2.jpg"},
        {"/in/my.holiday.png", {}, "my.holiday.png"},
        {"/in/IMG_0042.CR2", {}, "IMG_0042.CR2.jpeg"},
        {"/in/IMG_0042.CR2", {"IMG_0042.CR2.jpeg"}, "IMG_0042.CR2_1.jpeg"},
        {"/in/scan.tar.TIFF", {"scan.tar.TIFF"}, "scan.tar_1.TIFF"},
    };
    for (const Case& c : cases) {
        QTemporaryDir out;
        for (const QString& name : c.existing)
            touch(out.filePath(name));
        EXPECT_EQ(PXBatchThread::outputFileName(QString::fromLatin1(c.input), out.path()),
                  out.filePath(QString::fromLatin1(c.expected)))
            << c.input << " with " << c.existing.join(',').toStdString();
    }
}

// A folder whose name holds a placeholder keeps it: the parts are put in
// at once, not one after another.
TEST(BatchNames, AFolderNamedWithAPercentSignStaysAsItIs)
{
    QTemporaryDir parent;
    const QString odd = parent.filePath(QStringLiteral("100%2 done"));
    ASSERT_TRUE(QDir().mkpath(odd));
    EXPECT_EQ(PXBatchThread::outputFileName(QStringLiteral("/in/beach.jpg"), odd), odd + "/beach.jpg");
}

TEST(BatchEncoder, WritesJpegAndPngWithItsOwnSettings)
{
    const PXBatchThread::EncoderOptions jpeg = PXBatchThread::encoderOptionsFor(QStringLiteral("/in/a.JPG"));
    EXPECT_EQ(jpeg.format, QByteArray("jpg"));
    EXPECT_EQ(jpeg.quality, 95);
    EXPECT_TRUE(jpeg.optimizedWrite);
    const PXBatchThread::EncoderOptions raw = PXBatchThread::encoderOptionsFor(QStringLiteral("/in/a.nef"));
    EXPECT_EQ(raw.format, QByteArray("jpeg"));
    EXPECT_EQ(raw.quality, 95);
    const PXBatchThread::EncoderOptions png = PXBatchThread::encoderOptionsFor(QStringLiteral("/in/a.png"));
    EXPECT_EQ(png.format, QByteArray("png"));
    EXPECT_EQ(png.compression, 3);
    EXPECT_TRUE(PXBatchThread::encoderOptionsFor(QStringLiteral("/in/a.gif")).format.isEmpty());
}

// Three photos of one name from three folders, into a folder that already
// holds a "beach.jpg" of the user's: it is kept byte for byte, and the
// three arrive in list order.
TEST(BatchRun, NamesNeverOverwriteAndFollowTheListOrder)
{
    BATCH_REQUIRE_FIXTURES();
    QTemporaryDir out;
    touch(out.filePath("beach.jpg"), "the user's own photo");
    const QStringList files = {fixture("a/beach.jpg"), fixture("b/beach.jpg"), fixture("c/beach.jpg")};
    const BatchResult r = runBatch(files, 50, 50, out.path());
    EXPECT_EQ(r.finished, files);
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_EQ(contentOf(out.filePath("beach.jpg")), QByteArray("the user's own photo"));
    EXPECT_EQ(entries(out.path()), (QStringList{"beach.jpg", "beach_1.jpg", "beach_2.jpg", "beach_3.jpg"}));
    for (const char* name : {"beach_1.jpg", "beach_2.jpg", "beach_3.jpg"}) {
        QImageReader reader(out.filePath(name));
        EXPECT_EQ(reader.format(), QByteArray("jpeg")) << name;
        EXPECT_EQ(reader.read().size(), QSize(320, 240)) << name;
    }
}

// The second of three cannot be read: two written, one failed, and the
// progress counts every photo up to the last.
TEST(BatchRun, AnUnreadableSecondPhotoOfThreeFailsAlone)
{
    BATCH_REQUIRE_FIXTURES();
    for (const char* broken : {"damaged.jpg", "text.jpg", "missing.jpg"}) {
        QTemporaryDir out;
        const QStringList files = {fixture("a/beach.jpg"), fixture(broken), fixture("my.holiday.png")};
        const BatchResult r = runBatch(files, 30, 30, out.path());
        EXPECT_EQ(r.finished, (QStringList{files[0], files[2]})) << broken;
        EXPECT_EQ(r.failed, QStringList{files[1]}) << broken;
        EXPECT_EQ(r.progress, (QList<int>{1, 2, 3})) << broken;
        EXPECT_EQ(entries(out.path()), (QStringList{"beach.jpg", "my.holiday.png"})) << broken;
    }
}

// A name as long as a file name may be is written under that name (the
// hidden file it goes through has a shorter one).
TEST(BatchRun, ALongNameIsWrittenInFull)
{
    BATCH_REQUIRE_FIXTURES();
    QTemporaryDir in;
    QTemporaryDir out;
    const QString name = QString(250, QLatin1Char('n')) + QStringLiteral(".png");
    ASSERT_TRUE(QFile::copy(fixture("my.holiday.png"), in.filePath(name)));
    const BatchResult r = runBatch({in.filePath(name)}, 50, 50, out.path());
    EXPECT_EQ(r.finished.size(), 1);
    EXPECT_EQ(entries(out.path()), QStringList{name});
}

// The check that refuses a JPEG cut short passes every sound one.
TEST(BatchRun, SoundJpegsOfEveryMakingAreWritten)
{
    BATCH_REQUIRE_FIXTURES();
    QTemporaryDir out;
    const QStringList files = {fixture("progressive.jpg"), fixture("tagged.jpg"), fixture("trailing.jpg")};
    const BatchResult r = runBatch(files, 50, 50, out.path());
    EXPECT_EQ(r.finished, files);
    EXPECT_TRUE(r.failed.isEmpty());
    for (const QString& name : entries(out.path()))
        EXPECT_EQ(readBack(out.filePath(name)).size(), QSize(320, 240)) << name.toStdString();
}

TEST(BatchRun, AnEmptyListWritesNothingAndReportsNothing)
{
    QTemporaryDir out;
    const BatchResult r = runBatch({}, 50, 50, out.path());
    EXPECT_TRUE(r.finished.isEmpty());
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_TRUE(r.progress.isEmpty());
    EXPECT_TRUE(entries(out.path()).isEmpty());
}

// A suffix without a writer (GIF) and a folder that cannot be written fail
// without leaving any file behind.
TEST(BatchRun, WhatCannotBeWrittenFailsAndLeavesNothing)
{
    BATCH_REQUIRE_FIXTURES();
    QTemporaryDir out;
    BatchResult r = runBatch({fixture("anim.gif"), fixture("a/beach.jpg")}, 50, 50, out.path());
    EXPECT_EQ(r.failed, QStringList{fixture("anim.gif")});
    EXPECT_EQ(entries(out.path()), QStringList{"beach.jpg"});

    const QString gone = out.filePath("no-such-folder");
    r = runBatch({fixture("a/beach.jpg")}, 50, 50, gone);
    EXPECT_EQ(r.failed, QStringList{fixture("a/beach.jpg")});
    EXPECT_FALSE(QFileInfo::exists(gone));
}

// Both levels 0: every photo is still written, and the picture is the input
// as the engine's YUV copy holds it.
TEST(BatchRun, LevelsZeroStillWriteACopyOfEveryPhoto)
{
    BATCH_REQUIRE_FIXTURES();
    QTemporaryDir out;
    const QStringList files = {fixture("a/beach.jpg"), fixture("my.holiday.png"), fixture("noisy-flat.png")};
    const BatchResult r = runBatch(files, 0, 0, out.path());
    EXPECT_EQ(r.finished, files);
    ASSERT_EQ(entries(out.path()), (QStringList{"beach.jpg", "my.holiday.png", "noisy-flat.png"}));
    const QImage in = readBack(fixture("my.holiday.png"));
    const QImage copy = readBack(out.filePath("my.holiday.png"));
    ASSERT_EQ(copy.size(), in.size());
    EXPECT_LT(meanLumaDifference(in, copy), 1.0);
}

// A flat grey field with Gaussian noise: the noise goes down as the levels
// go up, and the grey stays.
TEST(BatchRun, NoiseInAFlatFieldFallsWithTheLevels)
{
    BATCH_REQUIRE_FIXTURES();
    const QImage in = readBack(fixture("noisy-flat.png"));
    const QRect inner(32, 32, in.width() - 64, in.height() - 64);
    const Stats before = lumaStats(in, inner);
    ASSERT_GT(before.deviation, 8.0);
    double previous = before.deviation;
    for (int level : {25, 50, 100}) {
        QTemporaryDir out;
        const BatchResult r = runBatch({fixture("noisy-flat.png")}, level, level, out.path());
        ASSERT_EQ(r.finished.size(), 1);
        const QImage result = readBack(out.filePath("noisy-flat.png"));
        const Stats after = lumaStats(result, inner);
        EXPECT_LT(after.deviation, previous) << "level " << level;
        EXPECT_NEAR(after.mean, before.mean, 2.0) << "level " << level;
        previous = after.deviation;
    }
    EXPECT_LT(previous, before.deviation / 3);
}

// Widths that are not multiples of 32 and an odd height: the output has the
// input's exact size, and one-pixel stripes (which any resampling smears)
// come through levels 0 unchanged up to the engine's YUV copy, the padded
// last column and row included.
TEST(BatchRun, OddSizesKeepTheirSizeAndAreNeverResampled)
{
    BATCH_REQUIRE_FIXTURES();
    for (const char* name : {"stripes-1000x667.png", "stripes-999x501.png"}) {
        QTemporaryDir out;
        const BatchResult r = runBatch({fixture(name)}, 0, 0, out.path());
        ASSERT_EQ(r.finished.size(), 1) << name;
        const QImage in = readBack(fixture(name));
        const QImage result = readBack(out.filePath(name));
        ASSERT_EQ(result.size(), in.size()) << name;
        EXPECT_LT(meanLumaDifference(in, result), 1.5) << name;
        // The last column and the last row are the photo's own.
        const int x = in.width() - 1, y = in.height() - 1;
        EXPECT_NEAR(qGray(result.pixel(x, y / 2)), qGray(in.pixel(x, y / 2)), 3) << name;
        EXPECT_NEAR(qGray(result.pixel(x / 2, y)), qGray(in.pixel(x / 2, y)), 3) << name;
    }
}

// The padding itself: every padded column repeats the last one, every
// padded row the last row, through a real denoise.
TEST(BatchDenoise, PaddingRepeatsTheEdgeAndTheCropGivesTheInputSize)
{
    EXPECT_EQ(PXBatchThread::paddedWidth(1000), 1024);
    EXPECT_EQ(PXBatchThread::paddedWidth(1024), 1024);
    EXPECT_EQ(PXBatchThread::paddedWidth(999), 1024);
    EXPECT_EQ(PXBatchThread::paddedHeight(501), 502);

    QImage stripes(77, 33, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, (x % 2) ? qRgb(200, 200, 200) : qRgb(60, 60, 60));
    PXDenoiseParameters levels;
    QImage out;
    ASSERT_EQ(PXBatchThread::denoiseImage(stripes, levels, false, &out), 0);
    ASSERT_EQ(out.size(), stripes.size());
    EXPECT_LT(meanLumaDifference(stripes, out), 1.5);
    EXPECT_EQ(out.format(), QImage::Format_RGB32);
}

// The padded copy itself: for an odd width, the pairs after the last
// column repeat its luma and its pair's colour, and the rows below repeat
// the last row, byte for byte; the crop back gives the picture again.
TEST(BatchDenoise, ThePaddedCopyRepeatsTheLastColumnAndRow)
{
    QImage image(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, qRgb(40 * x, 20 + 50 * y, 200 - 30 * x));
    __tag_IMG_OFFSCREEN* padded = PXMath::createOffscreen(IMG_FMT_YUYV, 32, 4);
    ASSERT_NE(padded, nullptr);
    ASSERT_TRUE(PXMath::image2PaddedOffscreen(image, padded));
    for (int y = 0; y < 3; ++y) {
        const uint8_t* row = padded->plane[0] + y * padded->pitch[0];
        const uint8_t* last = row + 2 * 4; // the pair of columns 4 and 5
        EXPECT_EQ(last[2], last[0]) << "row " << y;
        for (int p = 3; p < 16; ++p) {
            const uint8_t* pair = row + p * 4;
            EXPECT_EQ(pair[0], last[0]);
            EXPECT_EQ(pair[2], last[0]);
            EXPECT_EQ(pair[1], last[1]);
            EXPECT_EQ(pair[3], last[3]);
        }
    }
    EXPECT_EQ(std::memcmp(padded->plane[0] + 3 * padded->pitch[0], padded->plane[0] + 2 * padded->pitch[0],
                          std::size_t(padded->pitch[0])),
              0);
    QImage back(5, 3, QImage::Format_RGB32);
    ASSERT_TRUE(PXMath::offscreen2Image(padded, &back));
    EXPECT_LT(meanLumaDifference(image, back), 2.0);
    // A descriptor smaller than the picture is refused.
    __tag_IMG_OFFSCREEN* small = PXMath::createOffscreen(IMG_FMT_YUYV, 4, 3);
    EXPECT_FALSE(PXMath::image2PaddedOffscreen(image, small));
    EXPECT_FALSE(PXMath::offscreen2Image(small, &back));
    PXMath::freeOffscreen(small, true);
    PXMath::freeOffscreen(padded, true);
}

// Transparency survives (the engine works on colour alone).
TEST(BatchRun, APhotoWithTransparencyKeepsIt)
{
    BATCH_REQUIRE_FIXTURES();
    QTemporaryDir out;
    const BatchResult r = runBatch({fixture("alpha.png")}, 50, 50, out.path());
    ASSERT_EQ(r.finished.size(), 1);
    const QImage result = readBack(out.filePath("alpha.png")).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(result.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(result.pixel(80, 60)), 255);
}

// A camera RAW file is written as JPEG under its whole name.
TEST(BatchRun, ARawPhotoBecomesAJpegNamedAfterTheWholeFile)
{
    const QString dng = QStringLiteral(PX_TEST_GENERATED_DIR "/input/landscape.dng");
    if (!QFileInfo::exists(dng))
        GTEST_FAIL() << "the input images are missing: run the tests through ctest";
    QTemporaryDir out;
    const BatchResult r = runBatch({dng, dng}, 50, 50, out.path());
    EXPECT_EQ(r.finished.size(), 2);
    ASSERT_EQ(entries(out.path()), (QStringList{"landscape.dng.jpeg", "landscape.dng_1.jpeg"}));
    QImageReader reader(out.filePath("landscape.dng.jpeg"));
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_FALSE(reader.read().isNull());
}

// Asked to stop (the application quitting) after its first photo, the
// batch writes the photos in hand completely and stops: no part-written
// file, under any name.
TEST(BatchRun, AnInterruptedBatchLeavesOnlyCompletePhotos)
{
    BATCH_REQUIRE_FIXTURES();
    QTemporaryDir out;
    QStringList files;
    for (int i = 0; i < 6; ++i)
        files << fixture("stripes-1000x667.png");
    PXDenoiseParameters param;
    param.luminLevel = 50;
    param.colorLevel = 50;
    PXBatchThread thread(files, param, out.path());
    QStringList finished, failed;
    QObject::connect(
        &thread, &PXBatchThread::batchProgress, &thread,
        [&thread](int done) {
            if (done == 1)
                thread.requestInterruption();
        },
        Qt::DirectConnection);
    QObject::connect(
        &thread, &PXBatchThread::batchFinished, &thread,
        [&](QStringList f, QStringList e) {
            finished = f;
            failed = e;
        },
        Qt::DirectConnection);
    thread.start();
    ASSERT_TRUE(thread.wait(120000));
    EXPECT_LT(finished.size(), files.size());
    EXPECT_GE(finished.size(), 1);
    EXPECT_TRUE(failed.isEmpty());
    const QStringList written = entries(out.path());
    EXPECT_EQ(written.size(), finished.size());
    for (const QString& name : written) {
        EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
        EXPECT_EQ(readBack(out.filePath(name)).size(), QSize(1000, 667)) << name.toStdString();
    }
}

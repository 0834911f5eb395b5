// Damaged, hostile and huge files (scripts/fixtures/hostile-images.py): each
// is refused or read safely, quickly, and without a large allocation, by
// every path that reads outside files: the document reader, the tile reader,
// the HEIF layer and the structure check in front of Qt's decoders.
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include "input_test_util.h"
#include "pipeline/io/PXIconReadThread.h"
#include "pipeline/io/PXImageIO.h"
#include "pipeline/io/PXImageReadThread.h"
#include "pipeline/io/PXPlatformImageIO.h"

namespace {

QString hostile(const QString& name)
{
    return QStringLiteral(PX_TEST_GENERATED_DIR "/hostile/") + name;
}

// The process's peak resident size so far, in MiB.
long peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Runs `read`, and fails when it takes longer than a second or raises the
// process's peak memory by more than `budgetMiB`.
template <typename Read>
void expectCheap(const char* what, Read read, long budgetMiB = 150)
{
    const long before = peakMiB();
    QElapsedTimer timer;
    timer.start();
    read();
    EXPECT_LT(timer.elapsed(), 1000) << what;
    EXPECT_LT(peakMiB() - before, budgetMiB) << what << ": peak memory grew by " << peakMiB() - before << " MiB";
}

// A file that every road refuses at once: no tile, no image, no size.
void expectRefusedCheaply(const char* name)
{
    const QString path = hostile(name);
    expectCheap("tile", [&path] { EXPECT_TRUE(PXIconReadThread::readTileImage(path, 1.0).isNull()); });
    expectCheap("reader", [&path] {
        QImage image;
        QImage mask;
        EXPECT_EQ(PXImageReadThread::readImage(path, &image, &mask), PXImageReadThread::ReadFailed);
    });
    expectCheap("size", [&path] { EXPECT_FALSE(QImageReader(path).size().isValid()); });
}

// Restores the document memory budget after a test that sets it.
struct BudgetGuard
{
    ~BudgetGuard() { PXImageIO::setDocumentMemoryBudget(0); }
};

TEST(HostileInput, FixturesAreThere)
{
    for (const char* name : {"preview-bitmap.dng", "truncated-ifd.dng", "sensor-bomb.dng", "no-preview.dng", "preview-layered.dng", "cfa-36-in-2x2.dng",
                             "cfa-36-in-6x6.dng", "kodak-cfa-36.dng", "stream-bomb.heic", "chunk-bomb.png", "truncated.png",
                             "no-end.png", "huge-declared.png"})
        ASSERT_TRUE(QFile::exists(hostile(name))) << name << ": run the tests through ctest";
}

// A DNG whose JPEG preview is declared uncompressed: LibRaw hands over the
// preview's few bytes as a bitmap of width x height x 3. The converter must
// not read past them; the preview counts as unreadable.
TEST(HostileInput, RawPreviewDeclaredLargerThanItsDataIsNotRead)
{
    expectCheap("tile", [] {
        EXPECT_TRUE(PXIconReadThread::readTileImage(hostile("preview-bitmap.dng"), 1.0).isNull());
    });
    expectCheap("reduced read", [] {
        QImageReader reader(hostile("preview-bitmap.dng"));
        reader.setScaledSize(QSize(64, 48));
        EXPECT_TRUE(reader.read().isNull());
    });
    // The sensor data is sound: the full picture still opens.
    QImage image;
    QImage mask;
    EXPECT_EQ(PXImageReadThread::readImage(hostile("preview-bitmap.dng"), &image, &mask),
              PXImageReadThread::ReadSucceeded);
    EXPECT_EQ(image.size(), QSize(256, 192));
}

// A DNG cut inside its first directory: the RAW decoder must never see a
// directory table that runs past the data.
TEST(HostileInput, RawWithATruncatedDirectoryIsRefused)
{
    expectRefusedCheaply("truncated-ifd.dng");
}

// A DNG that declares an 8192 x 6144 sensor in 100 KB, with no preview: the
// RAW decoder would fill the missing data with zeros and demosaic 50
// megapixels for every tile, size query and open.
TEST(HostileInput, RawSensorLargerThanItsFileIsRefused)
{
    expectRefusedCheaply("sensor-bomb.dng");
}

// The same DNG at its true size: with no preview, a reduced read comes from
// the sensor data at half its resolution, upright and at the size asked.
TEST(HostileInput, RawWithoutAPreviewGivesItsSensorImageForAReducedRead)
{
    const struct { QSize size; } cases[] = {{QSize(120, 90)}, {QSize(128, 96)}, {QSize(200, 150)}};
    for (const auto& c : cases) {
        QImageReader reader(hostile("no-preview.dng"));
        reader.setScaledSize(c.size);
        const QImage image = reader.read();
        ASSERT_EQ(image.size(), c.size) << reader.errorString().toStdString();
        EXPECT_EQ(checkUprightScene(image), QString()) << c.size.width();
    }
    EXPECT_FALSE(PXIconReadThread::readTileImage(hostile("no-preview.dng"), 1.0).isNull());
}

// A DNG whose preview no longer reads as JPEG: the RAW decoder takes it for
// a layered bitmap, whose reader writes past its buffer. Such a preview is
// never unpacked; the reduced pictures come from the sensor data.
TEST(HostileInput, RawPreviewOfAnOldKindIsNotUnpacked)
{
    expectCheap("reduced read", [] {
        QImageReader reader(hostile("preview-layered.dng"));
        reader.setScaledSize(QSize(128, 96));
        const QImage image = reader.read();
        ASSERT_EQ(image.size(), QSize(128, 96)) << reader.errorString().toStdString();
        EXPECT_EQ(checkUprightScene(image), QString());
    });
    expectCheap("tile", [] { EXPECT_FALSE(PXIconReadThread::readTileImage(hostile("preview-layered.dng"), 1.0).isNull()); });
}

// Colour filter patterns of 36 values: read as 6 x 6, which the RAW decoder's
// parser overruns its stack on unless the directory declares a 6 x 6
// repeat pattern for it. Refused before the decoder sees them; the sound
// 6 x 6 case still opens.
TEST(HostileInput, RawColourPatternsOfThirtySixValuesNeedASixBySixRepeat)
{
    const struct { const char* file; bool refused; } cases[] = {
        {"cfa-36-in-2x2.dng", true},
        {"kodak-cfa-36.dng", true},
        {"cfa-36-in-6x6.dng", false},
    };
    for (const auto& c : cases) {
        expectCheap(c.file, [&c] {
            EXPECT_EQ(!QImageReader(hostile(c.file)).size().isValid(), c.refused) << c.file;
            EXPECT_EQ(PXIconReadThread::readTileImage(hostile(c.file), 1.0).isNull(), c.refused) << c.file;
        });
    }
}

// A HEIC whose coded stream declares 16384 x 12288 while its container says
// 64 x 48: nothing may be decoded at the stream's size.
TEST(HostileInput, HeifStreamLargerThanItsContainerIsRefused)
{
    QFile file(hostile("stream-bomb.heic"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    expectCheap("decode", [&] { EXPECT_TRUE(PXPlatformImageIO::decodeHeif(data).isNull()); });
    expectCheap("thumbnail", [&] { EXPECT_TRUE(PXPlatformImageIO::decodeHeif(data, QSize(32, 24)).isNull()); });
    expectCheap("reader", [] {
        QImage image;
        QImage mask;
        EXPECT_EQ(PXImageReadThread::readImage(hostile("stream-bomb.heic"), &image, &mask),
                  PXImageReadThread::ReadFailed);
        EXPECT_TRUE(image.isNull());
    });
    expectCheap("tile", [] { EXPECT_TRUE(PXIconReadThread::readTileImage(hostile("stream-bomb.heic"), 1.0).isNull()); });
    // The sound file it came from still reads.
    QImage image;
    QImage mask;
    EXPECT_EQ(PXImageReadThread::readImage(fixture("plain.heic"), &image, &mask), PXImageReadThread::ReadSucceeded);
}

TEST(HostileInput, PngChunksMustLieWithinTheFile)
{
    const struct { const char* file; bool sound; } cases[] = {
        {"chunk-bomb.png", false},    // a text chunk declaring 2^31 - 1 bytes
        {"truncated.png", false},     // cut inside the image data
        {"no-end.png", true},         // every chunk whole, IEND missing
        {"huge-declared.png", true},  // sound chunks; the size is another matter
    };
    for (const auto& c : cases)
        EXPECT_EQ(PXImageIO::isSafeToDecode(hostile(c.file)), c.sound) << c.file;
    EXPECT_TRUE(PXImageIO::isSafeToDecode(fixture("scene.png")));
    EXPECT_TRUE(PXImageIO::isSafeToDecode(fixture("plain.jpg")));
    // Nothing to decode.
    EXPECT_FALSE(PXImageIO::isSafeToDecode(hostile("no-such-file.png")));
    // The same check on an open device keeps its position.
    for (const auto& c : cases) {
        QFile file(hostile(c.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QBuffer buffer;
        buffer.setData("junk" + file.readAll());
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        buffer.seek(4);
        EXPECT_EQ(PXImageIO::isSafeToDecode(&buffer), c.sound) << c.file;
        EXPECT_EQ(buffer.pos(), 4);
    }

    expectCheap("reader", [] {
        QImage image;
        QImage mask;
        EXPECT_EQ(PXImageReadThread::readImage(hostile("chunk-bomb.png"), &image, &mask), PXImageReadThread::ReadFailed);
    });
    expectCheap("tile", [] { EXPECT_TRUE(PXIconReadThread::readTileImage(hostile("chunk-bomb.png"), 1.0).isNull()); });
}

TEST(HostileInput, DocumentsBeyondTheMemoryBudgetAreRefusedBeforeDecoding)
{
    BudgetGuard guard;
    // 64 x 48 pixels at the document's cost per pixel, exactly.
    const qint64 plainCost = qint64(64) * 48 * PXImageIO::kDocumentBytesPerPixel;
    const struct { qint64 budget; PXImageReadThread::ReadStatus status; } cases[] = {
        {plainCost, PXImageReadThread::ReadSucceeded},
        {plainCost - 1, PXImageReadThread::ReadTooLarge},
    };
    for (const auto& c : cases) {
        PXImageIO::setDocumentMemoryBudget(c.budget);
        QImage image;
        QImage mask;
        EXPECT_EQ(PXImageReadThread::readImage(fixture("plain.jpg"), &image, &mask), c.status) << c.budget;
        EXPECT_EQ(image.isNull(), c.status != PXImageReadThread::ReadSucceeded);
    }

    // 200 megapixels declared: refused from the header alone.
    PXImageIO::setDocumentMemoryBudget(qint64(1) << 30);
    expectCheap("huge", [] {
        QImage image;
        QImage mask;
        EXPECT_EQ(PXImageReadThread::readImage(hostile("huge-declared.png"), &image, &mask),
                  PXImageReadThread::ReadTooLarge);
    });

    // The default budget is a quarter of the machine's memory.
    PXImageIO::setDocumentMemoryBudget(0);
    EXPECT_GE(PXImageIO::documentMemoryBudget(), qint64(256) << 20);
    EXPECT_FALSE(PXImageIO::documentFits(QSize(1 << 20, 1 << 20)));
}

// The reader thread reports why a read failed.
TEST(HostileInput, ReaderThreadReportsItsStatus)
{
    BudgetGuard guard;
    const struct { const char* file; qint64 budget; PXImageReadThread::ReadStatus status; } cases[] = {
        {"plain.jpg", 0, PXImageReadThread::ReadSucceeded},
        {"fake.jpg", 0, PXImageReadThread::ReadFailed},
        {"plain.jpg", 1000, PXImageReadThread::ReadTooLarge},
    };
    for (const auto& c : cases) {
        PXImageIO::setDocumentMemoryBudget(c.budget);
        PXImageReadThread thread(fixture(c.file));
        thread.start();
        ASSERT_TRUE(thread.wait(10000)) << c.file;
        EXPECT_EQ(thread.status(), c.status) << c.file;
    }
}

} // namespace

/*
 * Drives documents through runs with small fake controllers and checks what reaches a listener and
 * what stays in the working image. A run lets the controller write an output; on success this
 * becomes the working image and is shown through mask, crop, rotation and flip, in that order.
 * Asynchronous runs execute on another thread, so the tests pump the event loop until the expected
 * number of finished signals has arrived, and only then look at the results. The original copy
 * stays untouched, which is what restoring relies on.
 */
#include "pipeline/PXEngineDataSource.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

#include "pipeline/PXBaseEngineController.h"
#include "pipeline_test_util.h"

namespace {

// Inverts its private copy into the output.
class InvertController : public PXBaseEngineController
{
public:
    // Reads the controller's own copy and not the output, so repeated runs give the same inverted
    // picture instead of undoing each other. A byte of 10 becomes 245 every time.
    int run(PXBGRData* output, const tagTransformInfo&) override
    {
        const PXBGRData* in = imageData();
        for (std::size_t i = 0; i < in->byteCount(); ++i)
            output->data[i] = uint8_t(255 - in->data[i]);
        ++runs;
        return 0;
    }
    std::atomic<int> runs{0};
};

// Scribbles over half the output, then fails or throws.
class BrokenController : public PXBaseEngineController
{
public:
    explicit BrokenController(bool throws) : m_throws(throws) {}
    int run(PXBGRData* output, const tagTransformInfo&) override
    {
        // Half the output is spoiled before the failure, so a document that let a partly written
        // output through would show it in its working image.
        std::memset(output->data, 0x11, output->byteCount() / 2);
        if (m_throws)
            throw std::runtime_error("engine failure");
        return -7;
    }

private:
    bool m_throws;
};

// Records the document's signals on the GUI thread (queued, as the editor gets them).
class Recorder : public QObject
{
public:
    // The recorder is the context object of each connection, so signals sent from a worker thread
    // are queued and the counters change only on the recorder's own thread. They need no locking,
    // but queued signals show up only once events are processed.
    explicit Recorder(PXEngineDataSource* source)
    {
        connect(source, &PXEngineDataSource::runBegan, this, [this] { ++began; });
        connect(source, &PXEngineDataSource::runFinished, this, [this](QImage image, int code) {
            images.push_back(image);
            codes.push_back(code);
        });
        connect(source, &PXEngineDataSource::transformChanged, this, [this] { ++transforms; });
        connect(source, &PXEngineDataSource::dataRestored, this, [this] { ++restored; });
    }
    // Waits until count runs have finished since the recorder was made, not count further ones, so
    // callers pass 1, then 2, and so on. It processes events instead of sleeping because queued
    // signals arrive no other way. The last pass picks up signals already waiting; a timeout
    // returns false.
    bool waitFinished(int count, int ms = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (int(codes.size()) < count && timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        return int(codes.size()) >= count;
    }
    int began = 0, transforms = 0, restored = 0;
    std::vector<QImage> images;
    std::vector<int> codes;
};

std::shared_ptr<PXEngineDataSource> makeDocument(int w, int h, const QImage& mask = QImage())
{
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage("/tmp/gradient.png", makeGradientImage(w, h), mask);
    return doc;
}

bool sameBytes(const PXBGRData* a, const PXBGRData* b)
{
    // The sizes are compared first, so memcmp can't read past the end of the shorter buffer.
    return a->byteCount() == b->byteCount() && std::memcmp(a->data, b->data, a->byteCount()) == 0;
}

QRgb inverted(QRgb c)
{
    // qRgb sets alpha to 255, so the result compares equal to an opaque pixel.
    return qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c));
}

} // namespace

TEST(PXEngineDataSource, ResetImageMakesTwoEqualCopiesAndANeutralTransform)
{
    auto doc = makeDocument(40, 30);
    ASSERT_NE(doc->originalImage, nullptr);
    ASSERT_NE(doc->workingImage, nullptr);
    // The copies need separate storage: runs change the working image, while restore needs the
    // original bytes.
    EXPECT_NE(doc->originalImage->data, doc->workingImage->data);
    EXPECT_TRUE(sameBytes(doc->originalImage, doc->workingImage));
    EXPECT_TRUE(sameBytes(doc->originalImage, makeGradient(40, 30).get()));
    EXPECT_EQ(doc->transform.crop, QRect(0, 0, 40, 30));
    EXPECT_EQ(doc->transform.rotation, 0);
    EXPECT_EQ(doc->path, "/tmp/gradient.png");
    EXPECT_TRUE(doc->faces.empty());
}

// Fills its output with its own value; optionally blocks until released.
class MarkingController : public PXBaseEngineController
{
public:
    explicit MarkingController(uint8_t mark, bool blocking = false) : m_mark(mark), m_blocking(blocking) {}
    int run(PXBGRData* output, const tagTransformInfo&) override
    {
        // Tells the test that the run has begun before it may block on the gate. Both semaphores
        // start empty, so a blocking run stays here until the test releases the gate.
        started.release();
        if (m_blocking)
            gate.acquire();
        std::memset(output->data, m_mark, output->byteCount());
        ++runs;
        return 0;
    }
    QSemaphore started;
    QSemaphore gate;
    std::atomic<int> runs{0};

private:
    uint8_t m_mark;
    bool m_blocking;
};

// While a run executes, three more requests arrive: only the newest of the
// queued ones runs after it.
TEST(PXEngineDataSource, NewestRequestWins)
{
    auto doc = makeDocument(64, 48);
    Recorder rec(doc.get());
    auto first = openOn<MarkingController>(*doc, uint8_t(10), true);
    auto second = openOn<MarkingController>(*doc, uint8_t(20));
    auto third = openOn<MarkingController>(*doc, uint8_t(30));
    auto last = openOn<MarkingController>(*doc, uint8_t(40));

    doc->asyncRun(first);
    // Without this wait the later requests could replace the first one before it starts, and the
    // counts below would depend on timing.
    ASSERT_TRUE(first->started.tryAcquire(1, 5000)); // the first run executes
    doc->asyncRun(second);
    doc->asyncRun(third);
    doc->asyncRun(last);
    first->gate.release();

    // Two runs are expected to finish: the one that was executing and the newest of the three
    // queued behind it.
    ASSERT_TRUE(rec.waitFinished(2));
    // Nothing else is pending: give a dropped run every chance to appear.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(first->runs.load(), 1);
    EXPECT_EQ(second->runs.load(), 0);
    EXPECT_EQ(third->runs.load(), 0);
    EXPECT_EQ(last->runs.load(), 1);
    // A replaced request sends no began signal either, so began and finished signals stay paired.
    EXPECT_EQ(rec.began, 2);
    EXPECT_EQ(rec.codes, std::vector<int>({0, 0}));
    ASSERT_EQ(rec.images.size(), 2u);
    // Each run fills all channels with its mark, so one channel of one pixel tells which run made
    // the image.
    EXPECT_EQ(qBlue(rec.images[0].pixel(5, 5)), 10);
    EXPECT_EQ(qBlue(rec.images[1].pixel(5, 5)), 40);
    EXPECT_EQ(doc->workingImage->data[0], 40);
}

TEST(PXEngineDataSource, MaskThenCropThenRotationThenFlip)
{
    QImage mask(400, 300, QImage::Format_Grayscale8);
    mask.fill(255);
    mask.setPixel(10, 10, 0); // transparent at the crop's top-left corner
    auto doc = makeDocument(400, 300, mask);
    Recorder rec(doc.get());
    auto controller = openOn<InvertController>(*doc);

    struct Case { int rotation; bool flipH, flipV; QSize size; };
    // Quarter turns swap the 100 x 50 crop to 50 x 100. The cases with both a turn and a flip fix
    // the order of the two, as flipping before turning would give another picture.
    const Case cases[] = {
        {0, false, false, QSize(100, 50)},
        {90, false, false, QSize(50, 100)},
        {90, true, false, QSize(50, 100)},
        {180, false, false, QSize(100, 50)},
        {270, false, true, QSize(50, 100)},
    };
    int expectedRuns = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        tagTransformInfo t;
        t.rotation = c.rotation;
        t.flipH = c.flipH;
        t.flipV = c.flipV;
        // The crop is given in the coordinates of the unrotated picture. Its corners are
        // inclusive, so it is 100 x 50 and starts exactly at the transparent mask pixel.
        t.crop = QRect(QPoint(10, 10), QPoint(109, 59));
        doc->setTransformInfo(t);
        doc->asyncRun(controller);
        ASSERT_TRUE(rec.waitFinished(++expectedRuns));
        const QImage image = rec.images.back();
        ASSERT_EQ(image.size(), c.size);
        ASSERT_TRUE(image.hasAlphaChannel());
        // Map every shown pixel back to the cropped picture (100 x 50).
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Undoes the steps in reverse, the flip first and then the rotation. For 90
                // degrees with flipH, the shown pixel (0, 0) gives u = 49 and v = 0, then cx = 0
                // and cy = 49 - 49 = 0, the crop's top-left corner.
                int u = c.flipH ? image.width() - 1 - x : x;
                int v = c.flipV ? image.height() - 1 - y : y;
                int cx = u, cy = v; // position in the cropped picture
                // 99 and 49 are the last column and row of the 100 x 50 crop.
                switch (c.rotation) {
                case 90: cx = v; cy = 49 - u; break;
                case 180: cx = 99 - u; cy = 49 - v; break;
                case 270: cx = 99 - v; cy = u; break;
                default: break;
                }
                const QRgb p = image.pixel(x, y);
                // The mask's only transparent pixel, (10, 10), becomes (0, 0) once the crop's
                // corner is subtracted. Only its alpha is checked, as a fully transparent pixel
                // has no visible colour.
                if (cx == 0 && cy == 0) {
                    ASSERT_EQ(qAlpha(p), 0) << x << "," << y;
                } else {
                    ASSERT_EQ(qAlpha(p), 255) << x << "," << y;
                    ASSERT_EQ(p, inverted(gradientAt(cx + 10, cy + 10)) | 0xff000000u) << x << "," << y;
                }
            }
        }
    }
    EXPECT_EQ(rec.transforms, int(std::size(cases)));
}

TEST(PXEngineDataSource, ResultDepthFollowsTheMaskAndCropsOutsideAreZero)
{
    auto doc = makeDocument(40, 30);
    Recorder rec(doc.get());
    auto controller = openOn<InvertController>(*doc);
    doc->asyncRun(controller);
    ASSERT_TRUE(rec.waitFinished(1));
    EXPECT_FALSE(rec.images[0].hasAlphaChannel());
    EXPECT_EQ(rec.images[0].size(), QSize(40, 30));
    EXPECT_EQ(rec.images[0].pixel(3, 4), inverted(gradientAt(3, 4)));

    tagTransformInfo t = doc->transform;
    // Only the left 10 x 10 pixels of this crop lie inside the 40 x 30 picture. Result pixel (15,
    // 15) would be source pixel (45, 35), which is outside and therefore zero, while the result
    // keeps the full crop size.
    t.crop = QRect(30, 20, 20, 20);
    doc->setTransformInfo(t);
    doc->asyncRun(controller);
    ASSERT_TRUE(rec.waitFinished(2));
    const QImage outside = rec.images[1];
    EXPECT_EQ(outside.size(), QSize(20, 20));
    EXPECT_EQ(outside.pixel(0, 0), inverted(gradientAt(30, 20)));
    EXPECT_EQ(qRed(outside.pixel(15, 15)), 0);
    EXPECT_EQ(qGreen(outside.pixel(15, 15)), 0);
}

TEST(PXEngineDataSource, FailedOrThrowingRunsLeaveTheWorkingImageAlone)
{
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws);
        auto doc = makeDocument(32, 16);
        Recorder rec(doc.get());
        // A clone is needed because the comparison must be with the pixels from before the run.
        std::unique_ptr<PXBGRData> before(doc->workingImage->clone());
        doc->asyncRun(openOn<BrokenController>(*doc, throws));
        ASSERT_TRUE(rec.waitFinished(1));
        EXPECT_EQ(rec.began, 1);
        // A failed run still sends its finished signal, with a null image and a nonzero code, so a
        // listener isn't left waiting. A returned code arrives unchanged; for an exception only a
        // nonzero value is required.
        EXPECT_TRUE(rec.images[0].isNull());
        if (throws)
            EXPECT_NE(rec.codes[0], 0);
        else
            EXPECT_EQ(rec.codes[0], -7);
        EXPECT_TRUE(sameBytes(before.get(), doc->workingImage));

        // The worker is still alive and the next tool starts from intact pixels.
        doc->asyncRun(openOn<InvertController>(*doc));
        ASSERT_TRUE(rec.waitFinished(2));
        EXPECT_EQ(rec.codes[1], 0);
        EXPECT_EQ(rec.images[1].pixel(5, 5), inverted(gradientAt(5, 5)));
    }
}

TEST(PXEngineDataSource, RestoreIsByteExact)
{
    auto doc = makeDocument(50, 20);
    Recorder rec(doc.get());
    doc->asyncRun(openOn<InvertController>(*doc));
    ASSERT_TRUE(rec.waitFinished(1));
    EXPECT_FALSE(sameBytes(doc->originalImage, doc->workingImage));
    // Changes the transform as well as the pixels, so restore has both to undo.
    tagTransformInfo t = doc->transform;
    t.rotation = 270;
    t.flipV = true;
    t.crop = QRect(1, 2, 3, 4);
    doc->setTransformInfo(t);

    doc->restore();
    // The signal comes from the calling thread and is delivered directly, so no events need
    // processing before this check.
    EXPECT_EQ(rec.restored, 1);
    EXPECT_TRUE(sameBytes(doc->originalImage, doc->workingImage));
    // The neutral transform has no turn, no flips and a crop of the whole picture, not a null
    // rectangle.
    EXPECT_EQ(doc->transform, (tagTransformInfo{0, false, false, QRect(0, 0, 50, 20)}));
    EXPECT_TRUE(doc->faces.empty());
}

TEST(PXEngineDataSource, NullControllerAndEmptyDocument)
{
    auto doc = makeDocument(8, 8);
    Recorder rec(doc.get());
    doc->asyncRun(nullptr);
    doc->syncRun(nullptr);
    // Lets queued signals arrive first; otherwise the zero counts below could pass merely because
    // nothing had been delivered yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(rec.began, 0);
    EXPECT_TRUE(rec.codes.empty());

    doc->closeImage();
    EXPECT_EQ(doc->workingImage, nullptr);
    // Unlike a null controller, which is ignored, a run on a closed document reports its end with
    // a nonzero code.
    doc->syncRun(std::make_shared<PXBaseEngineController>());
    ASSERT_TRUE(rec.waitFinished(1));
    EXPECT_NE(rec.codes[0], 0);
}

TEST(PXEngineDataSource, SyncRunUsesTheSameSteps)
{
    auto doc = makeDocument(30, 20);
    Recorder rec(doc.get());
    tagTransformInfo t = doc->transform;
    t.rotation = 90;
    doc->setTransformInfo(t);
    doc->syncRun(openOn<InvertController>(*doc));
    // A synchronous run reports its result through the same finished signal. The quarter turn
    // makes 30 x 20 into 20 x 30.
    ASSERT_TRUE(rec.waitFinished(1));
    EXPECT_EQ(rec.images[0].size(), QSize(20, 30));
}

// Writes the number of its run into every byte.
class CountingController : public PXBaseEngineController
{
public:
    // With this set, run has to write every byte of the output, as the memset below does.
    CountingController() { setWritesWholeOutput(true); }
    int run(PXBGRData* output, const tagTransformInfo&) override
    {
        // The counter rises before the fill, so the first run writes 1 and the second 2, and each
        // image can be traced to its run.
        std::memset(output->data, ++runs, output->byteCount());
        return 0;
    }
    int runs = 0;
};

// Assumes three bytes per pixel, so callers must check the format first. Padding after the last
// pixel of a row is left out.
bool allBytes(const QImage& image, int value)
{
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width() * 3; ++x)
            if (row[x] != value)
                return false;
    }
    return true;
}

// The document hands out images that share its storage (the image as read
// is a view of the original; a plain result takes the run's storage over):
// each must keep its pixels after later runs and after the document is gone.
TEST(PXEngineDataSource, HandedOutImagesKeepTheirPixelsAfterLaterRunsAndTheDocument)
{
    // An odd width gives rows of 33 * 3 = 99 bytes, which is no multiple of four, so shared images
    // must carry the right stride.
    auto doc = makeDocument(33, 21);
    const QImage before = doc->sourceImage;
    ASSERT_EQ(before.size(), QSize(33, 21));
    Recorder rec(doc.get());
    auto controller = openOn<CountingController>(*doc);
    doc->syncRun(controller);
    // The second run must not write into the storage that the first result still shows.
    doc->syncRun(controller);
    ASSERT_TRUE(rec.waitFinished(2));
    ASSERT_EQ(rec.images[0].format(), QImage::Format_BGR888);
    EXPECT_TRUE(allBytes(rec.images[0], 1));
    EXPECT_TRUE(allBytes(rec.images[1], 2));
    EXPECT_TRUE(std::all_of(doc->workingImage->data, doc->workingImage->data + doc->workingImage->byteCount(),
                            [](uint8_t v) { return v == 2; }));

    // Storage could be lost at two moments, when another picture is loaded and when the document
    // is destroyed, so both happen before the images are read again.
    doc->resetImage("/tmp/other.png", makeGradientImage(5, 4), QImage());
    doc.reset();
    EXPECT_TRUE(allBytes(rec.images[0], 1));
    EXPECT_TRUE(allBytes(rec.images[1], 2));
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 33; ++x)
            ASSERT_EQ(before.pixel(x, y), gradientAt(x, y)) << x << "," << y;
}

// An image with transparency keeps it in the image as read (the before view),
// and the result of a run is composed with the mask.
TEST(PXEngineDataSource, AnImageWithAlphaKeepsItsOwnCopyAsRead)
{
    QImage image = makeGradientImage(8, 6);
    image.setPixel(2, 3, qRgba(10, 20, 30, 0));
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage("/tmp/alpha.png", image, CreateAlphaMask(image));
    EXPECT_TRUE(doc->sourceImage.hasAlphaChannel());
    EXPECT_EQ(qAlpha(doc->sourceImage.pixel(2, 3)), 0);
    // The original holds three bytes per pixel and has no room for alpha, so this image can't be a
    // view of it.
    EXPECT_NE(doc->sourceImage.constBits(), static_cast<const uchar*>(doc->originalImage->data));
}

TEST(CreateAlphaMask, OneBitOfOpacity)
{
    QImage image(10, 2, QImage::Format_ARGB32);
    image.fill(qRgba(1, 2, 3, 255));
    image.setPixel(3, 0, qRgba(1, 2, 3, 0));
    image.setPixel(9, 1, qRgba(1, 2, 3, 0));
    const QImage mask = CreateAlphaMask(image);
    ASSERT_EQ(mask.format(), QImage::Format_MonoLSB);
    EXPECT_EQ(mask.color(0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(mask.color(1), qRgba(0, 0, 0, 255));
    // The leftmost pixel is the lowest bit and a set bit means opaque. Pixel 3 is transparent, so
    // bit 3 is clear: 0xff - 0x08 = 0xf7.
    EXPECT_EQ(mask.constScanLine(0)[0], 0xf7);
    // A width of 10 leaves pixels 8 and 9 for the second byte: both opaque give 0x03, and with
    // pixel 9 transparent the second row gives 0x01. The unused bits stay zero.
    EXPECT_EQ(mask.constScanLine(0)[1], 0x03);
    EXPECT_EQ(mask.constScanLine(1)[1], 0x01);

    // Without an alpha channel the mask is filled in whole bytes, so the second byte is 0xff
    // although only its lowest bit belongs to the 9 pixels of the row.
    const QImage gray = CreateAlphaMask(QImage(9, 3, QImage::Format_Grayscale8));
    EXPECT_EQ(gray.constScanLine(2)[0], 0xff);
    EXPECT_EQ(gray.constScanLine(2)[1], 0xff);
}

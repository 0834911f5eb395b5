// The document keeps its runs' scratch storage from one run to the next:
// storage comes back only once no result image holds it, so a result never
// shows pixels of a later run, and a run that writes part of its output
// never shows pixels of an older run where it leaves the output alone.
#include "pipeline/PXEngineDataSource.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstring>
#include <memory>
#include <vector>

#include "engines/tone/PXLomoEngine.h"
#include "imaging/PXParallel.h"
#include "pipeline/PXBaseEngineController.h"
#include "pipeline/PXCVEngineController.h"
#include "pipeline/PXImageCompose.h"
#include "pipeline_test_util.h"

#include <thread>

namespace {

// Fills the whole output with one value.
class FillController : public PXBaseEngineController
{
public:
    explicit FillController(uint8_t value) : m_value(value) { setWritesWholeOutput(true); }
    void setValue(uint8_t value) { m_value = value; }
    int run(PXBGRData* output, const tagTransformInfo&) override
    {
        std::memset(output->data, m_value, output->byteCount());
        return 0;
    }

private:
    uint8_t m_value;
};

// Writes its value over the top half of the output only.
class TopHalfController : public PXBaseEngineController
{
public:
    int run(PXBGRData* output, const tagTransformInfo&) override
    {
        std::memset(output->data, 9, std::size_t(output->height / 2) * std::size_t(output->stride));
        return 0;
    }
};

// The results, as the editor gets them (queued to the GUI thread).
struct Results : QObject
{
    explicit Results(PXEngineDataSource* doc)
    {
        connect(doc, &PXEngineDataSource::runFinished, this, [this](QImage image, int) { images.push_back(image); });
    }
    QImage next()
    {
        QCoreApplication::processEvents();
        if (images.empty())
            return QImage();
        QImage image = images.front();
        images.erase(images.begin());
        return image;
    }
    std::vector<QImage> images;
};

// Each row of the image's top and bottom half holds only `top` and `bottom`.
bool halves(const QImage& image, int top, int bottom)
{
    for (int y = 0; y < image.height(); ++y) {
        const int want = y < image.height() / 2 ? top : bottom;
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width() * 3; ++x)
            if (row[x] != want)
                return false;
    }
    return true;
}

std::shared_ptr<PXEngineDataSource> document()
{
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage("/tmp/scratch.png", makeGradientImage(61, 40), QImage());
    return doc;
}

} // namespace

TEST(ScratchReuse, StorageComesBackWhenTheLastResultGoesAndOnlyThen)
{
    auto doc = document();
    Results results(doc.get());
    auto fill = openOn<FillController>(*doc, uint8_t(1));

    doc->syncRun(fill);
    QImage first = results.next();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(doc->scratchStore().spare(), nullptr);

    // The first result is still held: the second run gets other storage and
    // the first result keeps its pixels.
    fill->setValue(2);
    doc->syncRun(fill);
    QImage second = results.next();
    EXPECT_NE(second.constBits(), first.constBits());
    EXPECT_TRUE(halves(first, 1, 1));
    EXPECT_TRUE(halves(second, 2, 2));

    // Let go of the first (a copy of it too), and its storage serves the next run.
    const uchar* firstBytes = first.constBits();
    QImage copy = first;
    first = QImage();
    EXPECT_EQ(doc->scratchStore().spare(), nullptr);
    copy = QImage();
    EXPECT_EQ(doc->scratchStore().spare(), firstBytes);
    fill->setValue(3);
    doc->syncRun(fill);
    QImage third = results.next();
    EXPECT_EQ(third.constBits(), firstBytes);
    EXPECT_TRUE(halves(third, 3, 3));
    EXPECT_TRUE(halves(second, 2, 2));

    // A result outlives its document and keeps its pixels.
    doc.reset();
    EXPECT_TRUE(halves(third, 3, 3));
    EXPECT_TRUE(halves(second, 2, 2));
}

TEST(ScratchReuse, APartialRunShowsTheWorkingImageNotOlderStorage)
{
    auto doc = document();
    Results results(doc.get());
    auto fill = openOn<FillController>(*doc, uint8_t(1));
    doc->syncRun(fill);
    QImage ones = results.next();
    fill->setValue(2);
    doc->syncRun(fill);
    QImage twos = results.next();
    ones = QImage();   // the storage of 1s goes back to the store
    ASSERT_NE(doc->scratchStore().spare(), nullptr);

    // The spare still holds the 1s; the half this run leaves alone must show
    // the working image, the 2s.
    auto half = openOn<TopHalfController>(*doc);
    doc->syncRun(half);
    const QImage result = results.next();
    EXPECT_TRUE(halves(result, 9, 2));
    EXPECT_TRUE(halves(twos, 2, 2));
}

TEST(ScratchReuse, AFailedRunGivesItsStorageBackAndLeavesTheWorkingImage)
{
    class Failing : public PXBaseEngineController
    {
    public:
        Failing() { setWritesWholeOutput(true); }
        int run(PXBGRData* output, const tagTransformInfo&) override
        {
            std::memset(output->data, 7, output->byteCount());
            return -1;
        }
    };
    auto doc = document();
    Results results(doc.get());
    auto fill = openOn<FillController>(*doc, uint8_t(4));
    doc->syncRun(fill);
    const QImage fours = results.next();
    doc->syncRun(openOn<Failing>(*doc));
    EXPECT_TRUE(results.next().isNull());
    EXPECT_NE(doc->scratchStore().spare(), nullptr);
    ASSERT_NE(doc->workingImage, nullptr);
    for (std::size_t i = 0; i < doc->workingImage->byteCount(); ++i)
        ASSERT_EQ(doc->workingImage->data[i], 4) << i;
    EXPECT_TRUE(halves(fours, 4, 4));
}

// Exposure through the Adjust controller and the document (its copies in
// bands, its storage reused) gives the engine's own bytes at every thread
// count, run after run.
TEST(ScratchReuse, ExposureThroughTheDocumentGivesTheEnginesBytesAtEveryThreadCount)
{
    const int w = 203, h = 157;
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage("/tmp/exposure.png", makeGradientImage(w, h), QImage());
    PXLomoEngineParam param;
    param.exposure = 35;
    std::unique_ptr<PXBGRData> expected(doc->cloneWorkingImage());
    {
        PXLomoEngine engine(w, h);
        engine.setEngineParam(param);
        ASSERT_TRUE(engine.runLomo(expected->data, w, h, expected->stride));
    }
    Results results(doc.get());
    auto controller = openOn<PXCVEngineController>(*doc);
    controller->setLomoEngineParam(param);
    const int all = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int threads : {1, 2, 4, all}) {
        SCOPED_TRACE(threads);
        PXScopedThreadCount count(threads);
        for (int run = 0; run < 2; ++run) {
            doc->syncRun(controller);
            const QImage result = results.next();
            ASSERT_EQ(result.size(), QSize(w, h));
            for (int y = 0; y < h; ++y)
                ASSERT_EQ(std::memcmp(result.constScanLine(y), expected->data + std::size_t(y) * expected->stride,
                                      std::size_t(w) * 3), 0) << "row " << y;
            ASSERT_EQ(std::memcmp(doc->workingImage->data, expected->data, expected->byteCount()), 0);
        }
    }
}

namespace {

// Copies the image it was opened on into the output.
class CopyController : public PXBaseEngineController
{
public:
    CopyController() { setWritesWholeOutput(true); }
    int run(PXBGRData* output, const tagTransformInfo&) override
    {
        std::memcpy(output->data, m_imageData->data, output->byteCount());
        return 0;
    }
};

template <class C, class... A>
std::shared_ptr<C> openOnSnapshot(PXEngineDataSource& doc, A&&... args)
{
    auto c = std::make_shared<C>(std::forward<A>(args)...);
    std::unique_ptr<PXBGRData> snapshot(doc.workingSnapshot());
    c->openEngine(snapshot.get(), doc.alphaMask);
    return c;
}

bool sameBytes(const PXBGRData* a, const PXBGRData* b)
{
    return a && b && a->byteCount() == b->byteCount() && std::memcmp(a->data, b->data, a->byteCount()) == 0;
}

} // namespace

// A controller opened on the document shares the bytes of the last result
// (or of the photo as opened) instead of copying them, and a later run never
// writes over what it reads: its runs show the image it was opened on.
TEST(ScratchReuse, AControllerSharesTheLastResultAndNeverSeesALaterRun)
{
    auto doc = document();
    Results results(doc.get());

    // Opened on the photo as read: the original's own bytes.
    auto onPhoto = openOnSnapshot<CopyController>(*doc);
    EXPECT_EQ(onPhoto->imageData()->data, doc->sourceImage.constBits());
    EXPECT_TRUE(sameBytes(onPhoto->imageData(), doc->originalImage));

    auto fill = openOn<FillController>(*doc, uint8_t(1));
    doc->syncRun(fill);
    QImage ones = results.next();
    auto onOnes = openOnSnapshot<CopyController>(*doc);
    EXPECT_EQ(onOnes->imageData()->data, ones.constBits());
    // Nothing shows the 1s but the document and the controller: the storage
    // is not handed to the next run.
    ones = QImage();
    EXPECT_EQ(doc->scratchStore().spare(), nullptr);
    fill->setValue(2);
    doc->syncRun(fill);
    QImage twos = results.next();
    EXPECT_TRUE(halves(PXImageCompose::wrap(onOnes->imageData()), 1, 1));
    EXPECT_TRUE(halves(twos, 2, 2));

    // Runs of the shared controllers give the images they were opened on,
    // the document's working image follows, the earlier result keeps its
    // pixels.
    doc->syncRun(onOnes);
    const QImage again = results.next();
    EXPECT_TRUE(halves(again, 1, 1));
    EXPECT_TRUE(halves(twos, 2, 2));
    EXPECT_TRUE(halves(PXImageCompose::wrap(doc->workingImage), 1, 1));
    doc->syncRun(onPhoto);
    const QImage photo = results.next();
    EXPECT_EQ(photo, doc->sourceImage);
    EXPECT_TRUE(halves(again, 1, 1));

    // After a run whose result is composed (cropped) the snapshot is a copy
    // of the working image; after Revert the photo's bytes again.
    tagTransformInfo crop = doc->transform;
    crop.crop = QRect(0, 0, 30, 20);
    doc->setTransformInfo(crop);
    fill->setValue(5);
    doc->syncRun(fill);
    const QImage cropped = results.next();
    EXPECT_EQ(cropped.size(), QSize(30, 20));
    std::unique_ptr<PXBGRData> copy(doc->workingSnapshot());
    EXPECT_NE(copy->data, doc->workingImage->data);
    EXPECT_TRUE(sameBytes(copy.get(), doc->workingImage));
    doc->restore();
    std::unique_ptr<PXBGRData> reverted(doc->workingSnapshot());
    EXPECT_EQ(reverted->data, doc->sourceImage.constBits());
    EXPECT_TRUE(sameBytes(reverted.get(), doc->workingImage));
}

// An image with alpha is kept as read, not as the BGR original: the
// snapshot is then a copy of the working image.
TEST(ScratchReuse, ASnapshotOfAnImageWithAlphaIsACopy)
{
    QImage image = makeGradientImage(40, 30).convertToFormat(QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage("/tmp/alpha.png", image, CreateAlphaMask(image));
    std::unique_ptr<PXBGRData> snapshot(doc->workingSnapshot());
    ASSERT_NE(snapshot, nullptr);
    EXPECT_NE(snapshot->data, doc->workingImage->data);
    EXPECT_TRUE(sameBytes(snapshot.get(), doc->workingImage));
}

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

/*
 * Checks the life cycle of the base controller: opening copies the picture and prepares a YUYV
 * version, the preview and thumbnail apply crop and rotation, and closing or reopening releases
 * what the last opening made. A counting subclass makes the releases visible, since the base
 * reaches them through a virtual call. The remaining tests cover the alpha mask taken from a
 * QImage and how model paths and bytes are found.
 */
#include "pipeline/PXBaseEngineController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "pipeline_test_util.h"

namespace {

// A family that creates one "engine" per opening and counts what it releases.
class CountingController : public PXBaseEngineController
{
public:
    // Releases here because a virtual call from the base destructor would no longer reach this
    // override.
    ~CountingController() override { releaseEngine(); }
    void openEngine(const PXBGRData* image, QImage mask) override
    {
        // The base call has to come first: it releases the engine of the previous opening through
        // the override below. Creating the new engine before it would release the wrong one.
        PXBaseEngineController::openEngine(image, mask);
        engine = std::make_unique<int>(++openings);
    }
    void releaseEngine() override
    {
        // The check makes a second release do nothing, so the destructor adds no entry after
        // closeEngine.
        if (engine) {
            releasedEngines.push_back(*engine);
            engine.reset();
        }
    }
    int openings = 0;
    std::unique_ptr<int> engine;
    std::vector<int> releasedEngines;
};

} // namespace

TEST(PXBaseEngineController, ImageIsRotatedCroppedAndOwnsItsPixels)
{
    auto source = makeGradient(400, 300);
    auto controller = std::make_shared<PXBaseEngineController>();
    controller->openEngine(source.get(), QImage());
    ASSERT_NE(controller->imageData(), nullptr);
    EXPECT_NE(controller->imageData()->data, source->data);
    ASSERT_NE(controller->yuvInput(), nullptr);
    EXPECT_EQ(controller->yuvInput()->format, uint32_t(IMG_FMT_YUYV));
    // YUYV takes two bytes per pixel, so 400 pixels need a pitch of 800.
    EXPECT_EQ(controller->yuvInput()->pitch[0], 800);

    tagTransformInfo t;
    t.crop = QRect(0, 0, 400, 300);
    t.rotation = 90;
    const QImage rotated = controller->image(t);
    EXPECT_EQ(rotated.size(), QSize(300, 400));
    // Clockwise: the top-left source pixel lands at the top-right.
    EXPECT_EQ(rotated.pixel(299, 0), gradientAt(0, 0));

    t.rotation = 0;
    const QImage plain = controller->image(t);
    EXPECT_EQ(plain.size(), QSize(400, 300));
    EXPECT_FALSE(plain.hasAlphaChannel());
    controller->openEngine(makeGradient(10, 10).get(), QImage());
    EXPECT_EQ(plain.pixel(123, 45), gradientAt(123, 45)); // still valid after reopening

    // QRect corners are inclusive: 109 - 10 + 1 = 100 wide and 59 - 10 + 1 = 50 high.
    t.crop = QRect(QPoint(10, 10), QPoint(109, 59));
    controller->openEngine(source.get(), QImage());
    EXPECT_EQ(controller->image(t).size(), QSize(100, 50));
    EXPECT_EQ(controller->image(t).pixel(0, 0), gradientAt(10, 10));
    // An invalid crop rectangle is no crop for the preview.
    t.crop = QRect(QPoint(50, 50), QPoint(10, 10));
    EXPECT_EQ(controller->image(t).size(), QSize(400, 300));
}

TEST(PXBaseEngineController, ThumbnailKeepsAspect)
{
    auto source = makeGradient(400, 300);
    tagTransformInfo t;
    t.crop = QRect(0, 0, 400, 300);
    // The width limits the scale: 96 / 400 = 0.24, and 300 * 0.24 = 72. A quarter turn below swaps
    // the two sides.
    EXPECT_EQ(PXBaseEngineController::thumbnail(source.get(), QSize(96, 96), t).size(), QSize(96, 72));
    t.rotation = 270;
    EXPECT_EQ(PXBaseEngineController::thumbnail(source.get(), QSize(96, 96), t).size(), QSize(72, 96));
    EXPECT_TRUE(PXBaseEngineController::thumbnail(nullptr, QSize(96, 96), t).isNull());
}

TEST(PXBaseEngineController, ReopeningReleasesTheEnginesOfTheLastOpening)
{
    auto source = makeGradient(8, 8);
    CountingController controller;
    controller.openEngine(source.get(), QImage());
    EXPECT_TRUE(controller.releasedEngines.empty());
    controller.openEngine(source.get(), QImage());
    ASSERT_EQ(controller.releasedEngines, std::vector<int>({1}));
    EXPECT_EQ(*controller.engine, 2);
    controller.closeEngine();
    EXPECT_EQ(controller.releasedEngines, std::vector<int>({1, 2}));
    EXPECT_EQ(controller.imageData(), nullptr);
    EXPECT_EQ(controller.yuvInput(), nullptr);
}

TEST(PXBaseEngineController, OpeningFromAQImageKeepsItsAlpha)
{
    QImage image = makeGradientImage(6, 4);
    image.setPixel(2, 1, qRgba(9, 9, 9, 0));
    PXBaseEngineController controller;
    controller.openEngine(image);
    ASSERT_NE(controller.imageData(), nullptr);
    ASSERT_FALSE(controller.alphaMask().isNull());
    // White where opaque.
    EXPECT_EQ(QColor(controller.alphaMask().pixel(0, 0)).lightness(), 255);
    EXPECT_EQ(QColor(controller.alphaMask().pixel(2, 1)).lightness(), 0);
    // Opening a null image also drops the picture of the opening before it.
    controller.openEngine(QImage());
    EXPECT_EQ(controller.imageData(), nullptr);
}

TEST(PXBaseEngineController, ModelsFromFilesAndBundlePaths)
{
    PXBaseEngineController controller;
    QTemporaryDir dir;
    const QString file = dir.filePath("model.onnx");
    {
        // The inner scope closes the file, so its bytes are flushed before loadModel reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("bytes");
    }
    EXPECT_EQ(controller.loadModel(file, false), QByteArray("bytes"));
    EXPECT_TRUE(controller.loadModel(dir.filePath("missing.onnx"), false).isEmpty());
    // Taking path() of the application directory strips its last component, so bundle paths start
    // one level above the executable's folder.
    const QString expected = QFileInfo(QCoreApplication::applicationDirPath()).path() + "/Models/Face/facev5s.onnx";
    EXPECT_EQ(controller.modelPath("/Models/Face/facev5s.onnx"), expected);
}

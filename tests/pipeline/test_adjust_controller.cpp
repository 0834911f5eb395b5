// The Adjust tool's controller on a document: noise reduction on the YUYV
// copy, then haze, highlights and shadows, then the tone chain, run on the
// document's worker thread.

#include "pipeline/PXCVEngineController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstring>
#include <memory>

#include "QtAlgorithms/QOpenCV/cvengine/PXCVEngine.h"
#include "engines/denoise/SLDenoise.h"
#include "pipeline/PXEngineDataSource.h"
#include "pipeline/PXMath.h"

namespace {

struct Settings
{
    PXLomoEngineParam lomo;
    PXDenoiseParameters denoise;
    PXCVParameters cv;
};

// A real photo with noise added, small enough for quick runs.
QImage photo(const char* name, int w, int h)
{
    QImage image(QString(PX_TEST_DATA_DIR) + "/" + name);
    EXPECT_FALSE(image.isNull()) << name;
    image = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    uint32_t state = 12345;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const int n = static_cast<int>((state >> 24) % 25) - 12;
            auto add = [n](int v) { return std::clamp(v + n, 0, 255); };
            line[x] = qRgb(add(qRed(line[x])), add(qGreen(line[x])), add(qBlue(line[x])));
        }
    }
    return image;
}

class Document
{
public:
    explicit Document(const QImage& image)
    {
        doc = std::make_shared<PXEngineDataSource>();
        doc->resetImage("/tmp/adjust.png", image, QImage());
        QObject::connect(doc.get(), &PXEngineDataSource::runFinished, doc.get(),
                         [this](QImage, int code) { codes.push_back(code); });
    }

    std::shared_ptr<PXCVEngineController> openController()
    {
        auto c = std::make_shared<PXCVEngineController>();
        std::unique_ptr<PXBGRData> copy(doc->cloneWorkingImage());
        c->openEngine(copy.get(), doc->alphaMask);
        return c;
    }

    // Sets the three records as the Adjust panel does and runs on the worker.
    int run(const std::shared_ptr<PXCVEngineController>& c, const Settings& s)
    {
        c->setLomoEngineParam(s.lomo);
        c->setDenoiseEngineParam(s.denoise);
        c->setCVEngineParam(s.cv);
        const size_t before = codes.size();
        doc->asyncRun(c);
        QElapsedTimer timer;
        timer.start();
        while (codes.size() == before && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return codes.size() > before ? codes.back() : 1;
    }

    std::unique_ptr<PXBGRData> working() const { return std::unique_ptr<PXBGRData>(doc->cloneWorkingImage()); }

    std::shared_ptr<PXEngineDataSource> doc;
    std::vector<int> codes;
};

bool sameBytes(const PXBGRData* a, const PXBGRData* b)
{
    if (!a || !b || a->width != b->width || a->height != b->height)
        return false;
    for (int y = 0; y < a->height; ++y)
        if (std::memcmp(a->data + y * a->stride, b->data + y * b->stride, static_cast<size_t>(a->width) * 3) != 0)
            return false;
    return true;
}

std::unique_ptr<PXBGRData> yuyvRoundTrip(const PXBGRData* src)
{
    std::unique_ptr<PXBGRData> out(src->clone());
    __tag_IMG_OFFSCREEN* yuv = PXMath::createOffscreen(IMG_FMT_YUYV, src->width, src->height);
    PXMath::BGR2YUYV(src, yuv);
    PXMath::YUYV2BGR(yuv, out.get());
    PXMath::freeOffscreen(yuv, true);
    return out;
}

// The Adjust run done step by step with engines of its own: with noise
// reduction, YUYV, noise reduction, BGR; then either haze/highlight/shadow
// before the tone chain (the controller's order) or after it.
std::unique_ptr<PXBGRData> byHand(const PXBGRData* src, const Settings& s, bool toneFirst = false)
{
    std::unique_ptr<PXBGRData> out(src->clone());
    if (s.denoise.luminLevel != 0 || s.denoise.colorLevel != 0) {
        __tag_IMG_OFFSCREEN* in = PXMath::createOffscreen(IMG_FMT_YUYV, src->width, src->height);
        __tag_IMG_OFFSCREEN* dn = PXMath::createOffscreen(IMG_FMT_YUYV, src->width, src->height);
        PXMath::BGR2YUYV(src, in);
        PXMath::copyOffscreen(in, dn);
        PXDenoiseEngine engine(nullptr);
        engine.setDenoiseLuminLevel(s.denoise.luminLevel);
        engine.setDenoiseColorLevel(s.denoise.colorLevel);
        EXPECT_EQ(engine.denoise(in, dn), 0);
        PXMath::YUYV2BGR(dn, out.get());
        PXMath::freeOffscreen(in, true);
        PXMath::freeOffscreen(dn, true);
    }

    std::unique_ptr<PXBGRData> masks(src->clone());
    PXCVEngine cv;
    cv.setImage(masks->data, masks->width, masks->height, masks->stride);
    cv.setEngineParam(s.cv);
    PXLomoEngine lomo(src->width, src->height);
    lomo.setEngineParam(s.lomo);
    uint8_t* d = out->data;
    if (toneFirst) {
        EXPECT_TRUE(lomo.runLomo(d, out->width, out->height, out->stride));
    }
    cv.runEngine(d, out->width, out->height, out->stride, d, out->width, out->height, out->stride);
    if (!toneFirst) {
        EXPECT_TRUE(lomo.runLomo(d, out->width, out->height, out->stride));
    }
    return out;
}

Settings everyStep()
{
    Settings s;
    s.denoise.luminLevel = 40;
    s.denoise.colorLevel = 30;
    s.cv.highlight = -40;
    s.cv.shadow = 50;
    s.lomo.contrast = 35;
    s.lomo.exposure = 20;
    s.lomo.saturation = 25;
    s.lomo.temperature = 6500;
    return s;
}

} // namespace

TEST(AdjustController, DefaultsGiveThePhotoBackByteForByte)
{
    // The panel's defaults: tone record default-constructed (temperature 5000
    // with tint 10 is the neutral white balance), the other two all zero.
    const Settings s;
    EXPECT_EQ(s.lomo.temperature, 5000);
    EXPECT_EQ(s.lomo.tint, 10);
    EXPECT_TRUE(s.denoise.isDefault());
    EXPECT_TRUE(s.cv.isDefault());

    Document d(photo("astronaut.png", 320, 240));
    auto c = d.openController();
    const std::unique_ptr<PXBGRData> original(c->imageData()->clone());
    ASSERT_EQ(d.run(c, s), 0);
    EXPECT_EQ(c->denoiseCalls(), 0);
    EXPECT_TRUE(sameBytes(d.working().get(), original.get()));
}

// With noise reduction off, a tone change works on the full colour of every
// pixel; the YUYV detour would share the colour of pixel pairs.
TEST(AdjustController, WithoutNoiseReductionColourIsNotSubsampled)
{
    Document d(photo("astronaut.png", 320, 240));
    auto c = d.openController();
    const std::unique_ptr<PXBGRData> original(c->imageData()->clone());
    Settings s;
    s.lomo.exposure = 30;
    ASSERT_EQ(d.run(c, s), 0);
    std::unique_ptr<PXBGRData> expected(original->clone());
    PXLomoEngine lomo(original->width, original->height);
    lomo.setEngineParam(s.lomo);
    ASSERT_TRUE(lomo.runLomo(expected->data, expected->width, expected->height, expected->stride));
    EXPECT_TRUE(sameBytes(d.working().get(), expected.get()));
    const auto roundTrip = yuyvRoundTrip(original.get());
    EXPECT_FALSE(sameBytes(roundTrip.get(), original.get())); // the detour would have changed it
}

TEST(AdjustController, RunOrderIsNoiseThenHazeHighlightShadowThenTone)
{
    Document d(photo("coffee.png", 300, 200));
    auto c = d.openController();
    const std::unique_ptr<PXBGRData> original(c->imageData()->clone());
    const Settings s = everyStep();
    ASSERT_EQ(d.run(c, s), 0);
    EXPECT_EQ(c->denoiseCalls(), 1);
    const auto result = d.working();
    EXPECT_TRUE(sameBytes(result.get(), byHand(original.get(), s).get()));
    // The order shows: the tone chain first gives another image.
    EXPECT_FALSE(sameBytes(result.get(), byHand(original.get(), s, true).get()));

    // Every run starts again from the private copy.
    ASSERT_EQ(d.run(c, s), 0);
    EXPECT_TRUE(sameBytes(d.working().get(), result.get()));
}

// The highlight and shadow masks come from the opening's private copy even
// when the first runs needed none: a later recovery run gives what it gives
// on a fresh controller.
TEST(AdjustController, MasksMadeOnFirstNeedDescribeThePrivateCopy)
{
    Document d(photo("coffee.png", 300, 200));
    auto c = d.openController();
    const std::unique_ptr<PXBGRData> original(c->imageData()->clone());
    Settings s;
    s.lomo.exposure = 40;
    ASSERT_EQ(d.run(c, s), 0);
    EXPECT_TRUE(c->cvEngine()->getHighlightsMask().empty());
    s.cv.highlight = -40;
    s.cv.shadow = 50;
    ASSERT_EQ(d.run(c, s), 0);
    EXPECT_TRUE(sameBytes(d.working().get(), byHand(original.get(), s).get()));
}

TEST(AdjustController, ColourLevelAlonePassesBothLevels)
{
    Document d(photo("coffee.png", 300, 200));
    auto c = d.openController();
    Settings s;
    s.denoise.colorLevel = 30;
    ASSERT_EQ(d.run(c, s), 0);
    EXPECT_EQ(c->denoiseCalls(), 1);
    EXPECT_EQ(c->denoiseEngine()->lumaLevel(), 0);
    EXPECT_EQ(c->denoiseEngine()->chromaLevel(), 30);
    EXPECT_EQ(static_cast<SLDenoiserHandle*>(c->denoiseEngine()->handle())->chroma.denoiseLevel, 54);
}

// The slider order of a user: Luminance, then Chrominance. The second run must
// filter the chroma from a defined estimate: the same as a controller that
// saw both levels from the start.
TEST(AdjustController, LuminanceThenChrominance)
{
    Document d(photo("astronaut.png", 320, 240));
    auto c = d.openController();
    Settings s;
    s.denoise.luminLevel = 30;
    ASSERT_EQ(d.run(c, s), 0);
    const auto lumaOnly = d.working();
    s.denoise.colorLevel = 50;
    ASSERT_EQ(d.run(c, s), 0);
    const auto both = d.working();
    EXPECT_FALSE(sameBytes(both.get(), lumaOnly.get()));

    Document fresh(photo("astronaut.png", 320, 240));
    ASSERT_EQ(fresh.run(fresh.openController(), s), 0);
    EXPECT_TRUE(sameBytes(both.get(), fresh.working().get()));
}

TEST(AdjustController, FailedNoiseReductionFailsTheRun)
{
    Document d(photo("coffee.png", 300, 200));
    auto c = d.openController();
    const auto before = d.working();
    // A denoiser type the engine does not have makes every call fail.
    SL_SetDenoiserType(static_cast<SLDenoiserHandle*>(c->denoiseEngine()->handle()), 99);
    Settings s = everyStep();
    EXPECT_EQ(d.run(c, s), SLD_ERR_TYPE);
    EXPECT_TRUE(sameBytes(d.working().get(), before.get()));
    // Without noise reduction the same controller still runs.
    s.denoise = PXDenoiseParameters();
    EXPECT_EQ(d.run(c, s), 0);
}

TEST(AdjustController, ReopeningUsesTheNewImage)
{
    const Settings s = everyStep();
    Document d(photo("astronaut.png", 320, 240));
    auto c = d.openController();
    ASSERT_EQ(d.run(c, s), 0);

    // The document now holds the result; reopen on it as the panel does.
    const auto next = d.working();
    c->openEngine(next.get(), QImage());
    ASSERT_EQ(d.run(c, s), 0);
    EXPECT_TRUE(sameBytes(d.working().get(), byHand(next.get(), s).get()));
}

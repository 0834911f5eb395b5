// The AI and Style controllers on the generated test networks: each function
// and style through its runner, the size limits, the previews, and every
// failure ending with a code of its own instead of a silent unchanged image.
#include "pipeline/PXAIEngineController.h"
#include "pipeline/PXEngineDataSource.h"
#include "pipeline/PXStylizeEngineController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>

#include <cstring>

#include "imaging/PXErrors.h"
#include "pipeline/PXMath.h"
#include "pipeline_test_util.h"
#include "testsupport/network_test_util.h"

namespace {

// A controller whose models come from the generated networks: a requested
// path found in `files` reads that network (a name that is not there stands
// for a model that cannot be read), any other path as the application would.
template <class Controller>
class WithModels : public Controller
{
public:
    // Logs each request before looking it up, so a test can check what the controller asked for
    // even when nothing could be read. A path that is not in `files` falls through to the
    // controller's own loader.
    QByteArray loadModel(QString path, bool sealed) override
    {
        requests << QStringLiteral("%1 %2").arg(path, sealed ? "sealed" : "plain");
        const auto it = files.constFind(path);
        if (it == files.constEnd())
            return Controller::loadModel(path, sealed);
        // A file that cannot be opened yields an empty array, which the controllers must report as
        // a missing model. Bytes that are present but are no model pass this point and fail later.
        QFile file(QString::fromStdString(testNetworkPath(it.value().toStdString())));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Requested path to generated network name. The key must be the exact string the controller
    // passes to loadModel, or the request goes to the application's loader instead.
    QMap<QString, QString> files;
    QStringList requests;
};

using AIController = WithModels<PXAIEngineController>;
using StyleController = WithModels<PXStylizeEngineController>;

// The BGR buffer's pixel (x, y).
cv::Vec3b pixel(const PXBGRData& b, int x, int y)
{
    // Rows are stepped by stride, not by width * 3, because a row may carry padding.
    const uint8_t* p = b.data + size_t(y) * size_t(b.stride) + size_t(x) * 3;
    return cv::Vec3b(p[0], p[1], p[2]);
}

enum class Expect { Same, Swapped, Inverted };

// Every pixel of `out` against `in` (within one level).
bool matches(const PXBGRData& in, const PXBGRData& out, Expect expect)
{
    // The loops run over the size of `in`, so `out` must be at least as large.
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            const cv::Vec3b a = pixel(in, x, y), b = pixel(out, x, y);
            // For a pixel (10, 20, 30) Swapped wants (30, 20, 10) and Inverted wants (245, 235,
            // 225).
            cv::Vec3b want = a;
            if (expect == Expect::Swapped)
                want = cv::Vec3b(a[2], a[1], a[0]);
            else if (expect == Expect::Inverted)
                want = cv::Vec3b(255 - a[0], 255 - a[1], 255 - a[2]);
            for (int k = 0; k < 3; ++k)
                if (std::abs(int(want[k]) - int(b[k])) > 1)
                    return false;
        }
    return true;
}

// The tests prefill outputs with a known value, so that a run which wrote nothing can be told from
// one that copied its input. The caller owns the buffer.
std::unique_ptr<PXBGRData> filled(int w, int h, uint8_t value)
{
    std::unique_ptr<PXBGRData> b(PXBGRData::bgrData(w, h));
    std::memset(b->data, value, b->byteCount());
    return b;
}

// Source and destination sizes are passed separately, which lets a test hand the controller a
// destination that does not fit.
template <class C>
int runOn(C& controller, const PXBGRData& in, PXBGRData& out)
{
    return controller.syncProcessBGR(in.data, in.width, in.height, in.stride, out.data, out.width, out.height,
                                     out.stride);
}

// The counts are compared first, so memcmp cannot read past the shorter buffer. Unlike matches(),
// this allows no difference at all.
bool sameBytes(const PXBGRData& a, const PXBGRData& b)
{
    return a.byteCount() == b.byteCount() && std::memcmp(a.data, b.data, a.byteCount()) == 0;
}

// Waits for the document's runFinished on the GUI thread.
struct Finished
{
    // Construct this before asyncRun, or the signal could be missed. `receiver` is the context
    // object of the connection: it dies with this struct, which disconnects the lambda before its
    // captured `this` dangles.
    explicit Finished(PXEngineDataSource* doc)
    {
        QObject::connect(doc, &PXEngineDataSource::runFinished, &receiver, [this](QImage i, int c) {
            image = i;
            code = c;
            done = true;
        });
    }
    // Pumps the event loop instead of blocking, since a signal queued from another thread reaches
    // the lambda only through event processing. Gives up after 20 seconds and returns false, so a
    // lost signal fails the test rather than hanging it.
    bool wait()
    {
        QElapsedTimer t;
        t.start();
        while (!done && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done;
    }
    QObject receiver;
    QImage image;
    // Starts non-zero, so a check for 0 passes only if the signal delivered it.
    int code = 1;
    bool done = false;
};

// The keys come from modelResource, the controller's own mapping from function to path, so the
// replacement holds for whatever path it returns.
void useGeneratedAIModels(AIController& c, const char* lowLight, const char* haze, const char* noise)
{
    c.files[PXAIEngineController::modelResource(PXAIParameters::AI_LOWLIGHT)] = lowLight;
    c.files[PXAIEngineController::modelResource(PXAIParameters::AI_DEHAZE)] = haze;
    c.files[PXAIEngineController::modelResource(PXAIParameters::AI_DENOISE)] = noise;
}

PXAIParameters function(PXAIParameters::enAIFunction f)
{
    PXAIParameters p;
    p.function = f;
    return p;
}

} // namespace

TEST(AIController, EachFunctionRunsItsNetworkOnItsResource)
{
    auto in = makeGradient(40, 30);
    // One controller serves all three runs, so `requests` gathers one entry per run in loop order,
    // and the list compared at the end also shows that no run loads a model twice.
    AIController c;
    // Each function gets a network with a different effect, so loading the wrong model shows up in
    // the pixels.
    useGeneratedAIModels(c, "swap.onnx", "invert_unit.onnx", "identity.onnx");
    struct Case { PXAIParameters::enAIFunction f; Expect expect; };
    for (const Case k : {Case{PXAIParameters::AI_LOWLIGHT, Expect::Swapped}, Case{PXAIParameters::AI_DEHAZE, Expect::Inverted},
                         Case{PXAIParameters::AI_DENOISE, Expect::Same}}) {
        auto out = filled(40, 30, 9);
        c.setAIEngineParam(function(k.f));
        EXPECT_EQ(runOn(c, *in, *out), 0);
        EXPECT_TRUE(matches(*in, *out, k.expect)) << k.f;
    }
    EXPECT_EQ(c.requests, QStringList({":/ai/retouch/retouchmodels/lowlight_12_12_cv.onnx plain",
                                       ":/ai/retouch/retouchmodels/dehaze_aod_256_256_cv.onnx plain",
                                       ":/ai/retouch/retouchmodels/denoise_dudenet_512_512_cv.onnx plain"}));
}

TEST(AIController, NoFunctionCopiesAndAnUnknownOneWritesNothing)
{
    auto in = makeGradient(33, 21);
    AIController c;
    auto out = filled(33, 21, 9);
    // No parameters have been set yet: the default function is the one that copies.
    EXPECT_EQ(runOn(c, *in, *out), 0);
    EXPECT_TRUE(matches(*in, *out, Expect::Same));

    // An out-of-range function also returns 0 but leaves the output alone, so the return code does
    // not tell it from a copy. Only the prefilled 9s do.
    c.setAIEngineParam(function(PXAIParameters::enAIFunction(4)));
    auto untouched = filled(33, 21, 9);
    EXPECT_EQ(runOn(c, *in, *untouched), 0);
    EXPECT_TRUE(sameBytes(*untouched, *filled(33, 21, 9)));
    // Neither value has a model to load: the result is empty and, as the last check shows,
    // loadModel is not even called.
    EXPECT_TRUE(c.modelByteArray(PXAIParameters::AI_NONE).isEmpty());
    EXPECT_TRUE(c.modelByteArray(PXAIParameters::enAIFunction(4)).isEmpty());
    EXPECT_TRUE(c.requests.isEmpty());
}

TEST(AIController, MissingAndBrokenModelsEndWithTheirCodes)
{
    auto in = makeGradient(24, 16);
    // A model that cannot be read: every function reports it missing, and
    // the output holds the unchanged image.
    for (auto f : {PXAIParameters::AI_LOWLIGHT, PXAIParameters::AI_DEHAZE, PXAIParameters::AI_DENOISE}) {
        AIController c;
        useGeneratedAIModels(c, "missing.onnx", "missing.onnx", "missing.onnx");
        c.setAIEngineParam(function(f));
        auto out = filled(24, 16, 9);
        EXPECT_EQ(runOn(c, *in, *out), PX_ERR_MODEL_MISSING) << f;
        EXPECT_TRUE(matches(*in, *out, Expect::Same));
    }
    // Bytes that are no model: the runner's exception becomes a code.
    AIController broken;
    useGeneratedAIModels(broken, "not_a_model.onnx", "not_a_model.onnx", "not_a_model.onnx");
    // The same controller is run again after each failure, so a failed open must leave nothing
    // behind that changes the next result.
    for (auto f : {PXAIParameters::AI_LOWLIGHT, PXAIParameters::AI_DEHAZE, PXAIParameters::AI_DENOISE}) {
        broken.setAIEngineParam(function(f));
        auto out = filled(24, 16, 9);
        EXPECT_EQ(runOn(broken, *in, *out), PX_ERR_NETWORK_FAILED) << f;
        EXPECT_TRUE(matches(*in, *out, Expect::Same));
    }
    // A destination of another size is refused.
    auto smaller = filled(23, 16, 9);
    // The models here are still the broken ones, so getting PX_ERR_SIZE rather than
    // PX_ERR_NETWORK_FAILED shows that the size mismatch takes precedence.
    EXPECT_EQ(runOn(broken, *in, *smaller), PX_ERR_SIZE);
}

TEST(AIController, DocumentRunDeliversTheResultOrTheFailure)
{
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage("/tmp/ai.png", makeGradientImage(48, 32), QImage());
    // A separate copy, used both as the engine's input and as the reference, because a successful
    // run changes the document's working image.
    std::unique_ptr<PXBGRData> before(doc->cloneWorkingImage());

    auto missing = std::make_shared<AIController>();
    useGeneratedAIModels(*missing, "missing.onnx", "missing.onnx", "missing.onnx");
    missing->openEngine(before.get(), QImage());
    missing->setAIEngineParam(function(PXAIParameters::AI_DEHAZE));
    {
        // The inner scope drops this listener before the second run, which gets one of its own.
        Finished finished(doc.get());
        doc->asyncRun(missing);
        ASSERT_TRUE(finished.wait());
        EXPECT_EQ(finished.code, PX_ERR_MODEL_MISSING);
        // A failed document run differs from a failed syncProcessBGR: it delivers a null image
        // with the code, and the working image stays byte for byte as it was.
        EXPECT_TRUE(finished.image.isNull());
        EXPECT_TRUE(sameBytes(*doc->workingImage, *before));
    }

    auto ai = std::make_shared<AIController>();
    useGeneratedAIModels(*ai, "swap.onnx", "invert_unit.onnx", "identity.onnx");
    ai->openEngine(before.get(), QImage());
    ai->setAIEngineParam(function(PXAIParameters::AI_DEHAZE));
    Finished finished(doc.get());
    doc->asyncRun(ai);
    ASSERT_TRUE(finished.wait());
    EXPECT_EQ(finished.code, 0);
    ASSERT_FALSE(finished.image.isNull());
    // The result lands in the document's working image, so it has to be compared with the copy
    // taken before the run.
    EXPECT_TRUE(matches(*before, *doc->workingImage, Expect::Inverted));
}

TEST(AIController, PreviewRunsLeaveTheirFunctionAndFailVisibly)
{
    AIController c;
    useGeneratedAIModels(c, "swap.onnx", "invert_unit.onnx", "identity.onnx");
    const QImage thumb = makeGradientImage(96, 72);
    c.setAIEngineParam(function(PXAIParameters::AI_LOWLIGHT));
    const QImage preview = c.runEngine(thumb);
    ASSERT_EQ(preview.size(), thumb.size());
    EXPECT_EQ(preview.format(), QImage::Format_BGR888);
    // Swapping exchanges red and blue, so each is compared with the other channel of the source,
    // here without a tolerance.
    const QRgb source = thumb.pixel(10, 5), swappedPixel = preview.pixel(10, 5);
    EXPECT_EQ(qRed(swappedPixel), qBlue(source));
    EXPECT_EQ(qBlue(swappedPixel), qRed(source));
    EXPECT_EQ(c.aiEngineParam().function, PXAIParameters::AI_LOWLIGHT);

    AIController missing;
    useGeneratedAIModels(missing, "missing.onnx", "missing.onnx", "missing.onnx");
    missing.setAIEngineParam(function(PXAIParameters::AI_DENOISE));
    // A preview has no return code, so a null image is how it shows failure. The chosen function
    // must survive both outcomes.
    EXPECT_TRUE(missing.runEngine(thumb).isNull());
    EXPECT_EQ(missing.aiEngineParam().function, PXAIParameters::AI_DENOISE);
}

TEST(StyleController, PixelLimitsWithARunnerDoubleRecordingItsInput)
{
    // The double answers every style with the colour (10, 20, 30) at the
    // size it was given, and records that size.
    class Recording : public PXStylizeEngineController
    {
    public:
        class Double : public Network
        {
        public:
            explicit Double(std::vector<cv::Size>* seen) : m_seen(seen) {}
            // Accepts any non-empty bytes, which is why loadModel below returns a dummy text: an
            // empty array would count as a missing model.
            bool open(const QByteArray& model) override { return !model.isEmpty(); }
            void run(const cv::Mat& input, cv::Mat& output) override
            {
                m_seen->push_back(input.size());
                output = cv::Mat(input.size(), CV_8UC3, cv::Scalar(10, 20, 30));
            }

        private:
            // Borrowed from the Recording controller that creates this runner, so it must outlive
            // every run.
            std::vector<cv::Size>* m_seen;
        };
        QByteArray loadModel(QString, bool) override { return QByteArray("model"); }
        std::unique_ptr<Network> makeNetwork(enPXStyleID) override { return std::make_unique<Double>(&seen); }
        std::vector<cv::Size> seen;
    };

    struct Case { int id, width, height, seenWidth, seenHeight; };
    // In these cases the divisor u is the area over the limit, rounded up, and it divides both
    // sides with the fraction dropped. 2400 x 1600 is 3,840,000, and over 1,440,000 that is 2.67,
    // so u = 3 and the network sees 800 x 533.
    const Case cases[] = {
        {2, 1200, 1200, 1200, 1200}, // exactly 1,440,000: no reduction
        {2, 1201, 1200, 600, 600},   // u = 2
        {9, 4000, 1001, 2000, 500},  // 4,004,000 over 4,000,000: u = 2
        {9, 2000, 2000, 2000, 2000},
        {1, 2400, 1600, 800, 533},   // 3,840,000: u = 3 on onnxruntime
        {5, 2400, 1600, 800, 533},
        {6, 2400, 1600, 2400, 1600}, // and full size on OpenCV
        {12, 2400, 1600, 2400, 1600},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.id) + ": " + std::to_string(k.width) + "x" + std::to_string(k.height));
        Recording c;
        c.styleId = enPXStyleID(k.id);
        auto in = filled(k.width, k.height, 200);
        // Neither 200 nor 0 occurs in the double's colour, so a corner holding (10, 20, 30) was
        // really written. The far corner matters: 533 rows times 3 give only 1599 of the 1600, so
        // plain multiplication would miss the last row.
        auto out = filled(k.width, k.height, 0);
        EXPECT_EQ(runOn(c, *in, *out), 0);
        // One entry means the image went through the network in a single run, not in tiles.
        ASSERT_EQ(c.seen.size(), 1u);
        EXPECT_EQ(c.seen[0], cv::Size(k.seenWidth, k.seenHeight));
        // Enlarged back (bicubic) to the whole image.
        EXPECT_EQ(pixel(*out, k.width - 1, k.height - 1), cv::Vec3b(10, 20, 30));
        EXPECT_EQ(pixel(*out, 0, 0), cv::Vec3b(10, 20, 30));
    }
    EXPECT_EQ(PXStylizeEngineController::pixelLimit(3), 1440000);
    EXPECT_EQ(PXStylizeEngineController::pixelLimit(7), 4000000);
    EXPECT_EQ(PXStylizeEngineController::networkInputSize(1201, 1200, 1440000), cv::Size(600, 600));
}

TEST(StyleController, EachRunnerKindOnTheGeneratedNetworks)
{
    // 45 x 37 is 1665 pixels, far below either limit, so nothing is resized and output pixels can
    // be compared with input pixels directly.
    auto in = makeGradient(45, 37);
    struct Case { int id; const char* network; Expect expect; };
    // An inversion only comes out right if the pixels reach the network in the value range it
    // works in, so these rows check the scaling of each runner as well as the choice of runner.
    const Case cases[] = {
        {2, "swap.onnx", Expect::Swapped},           // StyleTransferONNX, values -1 to 1
        {4, "invert_signed.onnx", Expect::Inverted},
        {5, "invert_signed.onnx", Expect::Inverted}, // CartoonStyleONNX
        {6, "swap.pb", Expect::Swapped},             // TensorFlow cartoon
        {6, "invert_signed.pb", Expect::Inverted},
        {9, "invert_byte.onnx", Expect::Inverted},   // OpenCV painting style, 0 to 255
        {12, "identity.onnx", Expect::Same},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.id) + " " + k.network);
        StyleController c;
        const PXStyleModel* style = PXStylizeEngineController::styleModel(k.id);
        ASSERT_NE(style, nullptr);
        const QString path = QString::fromUtf8(style->model);
        // Sealed styles are requested under modelPath(path), the others under the path as the
        // table has it. The key has to follow the same rule.
        c.files[style->sealed ? c.modelPath(path) : path] = k.network;
        c.styleId = enPXStyleID(k.id);
        auto out = filled(45, 37, 9);
        EXPECT_EQ(runOn(c, *in, *out), 0);
        EXPECT_TRUE(matches(*in, *out, k.expect));
        ASSERT_EQ(c.requests.size(), 1);
        EXPECT_EQ(c.requests[0], QStringLiteral("%1 %2").arg(style->sealed ? c.modelPath(path) : path,
                                                              style->sealed ? "sealed" : "plain"));
    }
}

TEST(StyleController, OriginalCopiesAndUnknownIdsWriteNothing)
{
    auto in = makeGradient(20, 10);
    StyleController c;
    auto out = filled(20, 10, 9);
    // The style id is left at its default, which copies the image without asking for a model.
    EXPECT_EQ(runOn(c, *in, *out), 0);
    EXPECT_TRUE(matches(*in, *out, Expect::Same));
    EXPECT_TRUE(c.requests.isEmpty());

    // One past the highest style id, 12.
    c.styleId = enPXStyleID(13);
    auto untouched = filled(20, 10, 9);
    EXPECT_EQ(runOn(c, *in, *untouched), 0);
    EXPECT_TRUE(sameBytes(*untouched, *filled(20, 10, 9)));
    // An unknown id's model is an empty sealed path.
    EXPECT_TRUE(c.styleModelByteArray(enPXStyleID(14)).isEmpty());
    // Only the newest entry is checked: the empty path, the separating space and the word. It says
    // nothing about what the run with id 13 requested.
    EXPECT_EQ(c.requests.back(), " sealed");
    EXPECT_EQ(PXStylizeEngineController::styleModel(10)->name, std::string("Neon Light"));
}

TEST(StyleController, MissingRefusedAndFailingModelsEndWithTheirCodes)
{
    auto in = makeGradient(30, 20);
    for (int id = 1; id <= 12; ++id) {
        // Not installed: every style reports its model missing.
        StyleController c;
        // `files` is empty here, so each request reaches the application's own loader. The loop
        // therefore relies on the test machine having none of the style models installed.
        c.styleId = enPXStyleID(id);
        auto out = filled(30, 20, 9);
        EXPECT_EQ(runOn(c, *in, *out), PX_ERR_MODEL_MISSING) << id;
        EXPECT_TRUE(matches(*in, *out, Expect::Same));
    }
    struct Case { int id; int code; };
    // The same unusable bytes give different codes: styles 2 and 5 report an invalid model, 6 and
    // 9 a failed network. The output holds the unchanged image either way.
    for (const Case k : {Case{2, PX_ERR_MODEL_INVALID}, Case{5, PX_ERR_MODEL_INVALID},
                         Case{6, PX_ERR_NETWORK_FAILED}, Case{9, PX_ERR_NETWORK_FAILED}}) {
        StyleController c;
        const PXStyleModel* style = PXStylizeEngineController::styleModel(k.id);
        const QString path = QString::fromUtf8(style->model);
        c.files[style->sealed ? c.modelPath(path) : path] = "not_a_model.onnx";
        c.styleId = enPXStyleID(k.id);
        auto out = filled(30, 20, 9);
        EXPECT_EQ(runOn(c, *in, *out), k.code) << k.id;
        EXPECT_TRUE(matches(*in, *out, Expect::Same));
    }
}

TEST(StyleController, PreviewAndDocumentRun)
{
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage("/tmp/style.png", makeGradientImage(64, 40), QImage());
    std::unique_ptr<PXBGRData> before(doc->cloneWorkingImage());
    auto c = std::make_shared<StyleController>();
    c->files[c->modelPath("/Models/Style/pointilisms.onnx")] = "invert_byte.onnx";
    c->openEngine(before.get(), QImage());
    c->styleId = PXStylePointillism;

    // The preview runs on an image of its own, 96 x 60, and must not disturb the 64 x 40 working
    // image that the document run uses next.
    const QImage preview = c->runEngine(makeGradientImage(96, 60));
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.pixel(3, 4), qRgb(255 - qRed(gradientAt(3, 4)), 255 - qGreen(gradientAt(3, 4)),
                                        255 - qBlue(gradientAt(3, 4))));
    Finished finished(doc.get());
    doc->asyncRun(c);
    ASSERT_TRUE(finished.wait());
    EXPECT_EQ(finished.code, 0);
    EXPECT_TRUE(matches(*before, *doc->workingImage, Expect::Inverted));

    c->styleId = PXStyleMonet; // not installed
    EXPECT_TRUE(c->runEngine(makeGradientImage(96, 60)).isNull());
    // A new listener is needed because `finished` already has done set and its wait() would return
    // at once. `finished` is still connected and is overwritten by this run too, so its checks had
    // to come first.
    Finished failed(doc.get());
    // Taken after the successful run: the failure must leave the inverted image in place, not
    // bring back the original.
    std::unique_ptr<PXBGRData> inverted(doc->cloneWorkingImage());
    doc->asyncRun(c);
    ASSERT_TRUE(failed.wait());
    EXPECT_EQ(failed.code, PX_ERR_MODEL_MISSING);
    EXPECT_TRUE(sameBytes(*doc->workingImage, *inverted));
}

TEST(AIController, YuvFormIsACopy)
{
    AIController c;
    __tag_IMG_OFFSCREEN* in = PXMath::createOffscreen(IMG_FMT_YUYV, 16, 8);
    __tag_IMG_OFFSCREEN* out = PXMath::createOffscreen(IMG_FMT_YUYV, 16, 8);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    // Since 7 is odd, the low byte goes through all 256 values before it repeats, so a shifted or
    // misplaced row would not compare equal.
    for (int i = 0; i < in->pitch[0] * 8; ++i)
        in->plane[0][i] = uint8_t(i * 7);
    // A function is chosen but no network is supplied, and the call still returns 0 with an exact
    // copy: the YUV form does not apply the function.
    c.setAIEngineParam(function(PXAIParameters::AI_DEHAZE));
    EXPECT_EQ(c.syncProcessYUV(in, out), 0);
    EXPECT_EQ(std::memcmp(in->plane[0], out->plane[0], size_t(in->pitch[0]) * 8), 0);
    EXPECT_EQ(c.syncProcessYUV(nullptr, out), PX_ERR_INVALID_ARGUMENT);
    PXMath::freeOffscreen(in, true);
    PXMath::freeOffscreen(out, true);
}

// The Filters tool's controller: effects and film looks on the private copy,
// the face pass of the portrait looks through the face salon engine (against
// an engine of the test's own driven the same way), previews without it,
// and failures that reach the caller.

#include "pipeline/PXEffectEngineController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstring>
#include <functional>
#include <opencv2/xphoto/oilpainting.hpp>

#include "imaging/PXErrors.h"
#include "pipeline/PXEngineDataSource.h"
#include "pipeline/PXFilmTable.h"
#include "pipeline/PXMath.h"
#include "pipeline/SodiumCrypt.h"
#include "pipeline_test_util.h"
#include "tests/QtAlgorithms/QOpenCV/effect_reference.h"
#include "tests/face/salon/fs_test_alloc_gate.h"

namespace {

class FilterController : public PXEffectEngineController
{
public:
    // No face network here: detection takes the document's faces.
    QString modelPath(QString relativePath) override { return "/nonexistent" + relativePath; }

    // Detects faces as the Filters panel does after opening, the document
    // having found `count` faces.
    void giveFaces(int count)
    {
        ASSERT_GE(SodiumCrypt::init_sodium(), 0); // as main does before any panel
        std::vector<std::shared_ptr<PXFace>> document;
        for (int i = 0; i < count; ++i) {
            auto face = std::make_shared<PXFace>();
            face->rect = QRect(10 + 60 * i, 10, 48, 48);
            document.push_back(face);
        }
        tagTransformInfo transform;
        transform.crop = QRect(0, 0, imageData()->width, imageData()->height);
        detectFace(transform, document);
        ASSERT_EQ(faces().size(), size_t(count));
    }
};

std::unique_ptr<PXBGRData> photo(int w = 160, int h = 120)
{
    std::unique_ptr<PXBGRData> b(PXBGRData::bgrData(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b->data + size_t(y) * b->stride + size_t(x) * 3;
            p[0] = uint8_t(40 + x);
            p[1] = uint8_t(30 + (x * y) % 150);
            p[2] = uint8_t(((x / 10 + y / 10) % 2) ? 190 : 60);
        }
    return b;
}

cv::Mat matOf(const PXBGRData* b)
{
    return cv::Mat(b->height, b->width, CV_8UC3, b->data, size_t(b->stride));
}

bool sameBytes(const PXBGRData* a, const PXBGRData* b)
{
    return a->width == b->width && a->height == b->height &&
           cv::norm(matOf(a), matOf(b), cv::NORM_INF) == 0;
}

std::unique_ptr<PXBGRData> blank(const PXBGRData* like, uint8_t fill = 7)
{
    std::unique_ptr<PXBGRData> b(PXBGRData::bgrData(like->width, like->height));
    std::memset(b->data, fill, b->byteCount());
    return b;
}

// The face pass the way the controller's road runs it, on an engine of the
// test's own over the same faces: bound to the frame it renders into (first
// a copy of the input), every face given the same record, rendered from the
// input. `runs` passes in turn, each binding to the last one's result, as
// the controller's runs do; the result back in BGR.
std::unique_ptr<PXBGRData> retouched(const PXEffectEngineController& c, int runs)
{
    std::vector<std::shared_ptr<PXFace>> faces;
    for (const auto& f : c.faces())
        faces.push_back(std::make_shared<PXFace>(*f));
    PXFaceSalonEngine engine(faces);
    __tag_IMG_OFFSCREEN* frame = PXMath::createOffscreen(IMG_FMT_YUYV, c.yuvInput()->width, c.yuvInput()->height);
    PXMath::copyOffscreen(c.yuvInput(), frame);
    const PXFaceSalonParameters record = c.faceParameters();
    for (int run = 0; run < runs; ++run) {
        engine.resetEngine(frame);
        for (int i = 0; i < int(faces.size()); ++i)
            engine.setEngineParam(&record, i);
        EXPECT_EQ(engine.runEngine(const_cast<__tag_IMG_OFFSCREEN*>(c.yuvInput()), frame), 0);
    }
    std::unique_ptr<PXBGRData> out(c.imageData()->clone());
    PXMath::YUYV2BGR(frame, out.get());
    PXMath::freeOffscreen(frame, true);
    return out;
}

// The number of pixels of a region that differ between two images.
int changedIn(const PXBGRData* a, const PXBGRData* b, const QRect& region)
{
    const cv::Rect r(region.x(), region.y(), region.width(), region.height());
    cv::Mat diff;
    cv::absdiff(matOf(a)(r), matOf(b)(r), diff);
    return cv::countNonZero(diff.reshape(1));
}

std::unique_ptr<PXBGRData> effectOf(const PXBGRData* source, int type, int value)
{
    std::unique_ptr<PXBGRData> out = blank(source);
    PXCVEffectEngine engine;
    const tagEffectParam param{type, value};
    engine.runEngine(&param, source->data, source->width, source->height, source->stride, out->data, out->width,
                     out->height, out->stride);
    return out;
}

std::unique_ptr<PXBGRData> filmOf(const PXBGRData* source, int type, int model, int grain)
{
    std::unique_ptr<PXBGRData> out = blank(source);
    const QByteArray table = PXFilmTable::read();
    PXFilmEngine engine(table.constData(), long(table.size()));
    engine.startFilm(source->data, source->width, source->height, source->stride, 0);
    engine.applyFilmEffectType(FilmEffectType(type));
    engine.applyFilmEffectModel(FilmEffectModel(model));
    engine.applyFilmGrainModel(FilmGrainModel(grain));
    EXPECT_EQ(engine.convet(out->data, out->width, out->height, out->stride), 0);
    return out;
}

int runOn(PXEffectEngineController& c, PXBGRData* output, int type, int value = 0)
{
    c.setEffectParam(tagEffectParam{type, value});
    return c.run(output, tagTransformInfo());
}

TEST(EffectController, FilmLooksTable)
{
    const char* names[] = {"Chill", "Psychedelic", "Kodak BW 400CN", "Kodak Tri-X 400", "Kodak T-Max 3200",
                           "Fuji Neopan Acros 100", "Ilford Pan F Plus 50", "Ilford XP2", "Ilford Delta 400",
                           "Ilford HP5 Plus 400", "Ilford HPS 800"};
    for (int type = 14; type <= 24; ++type) {
        const PXFilmLook* look = PXEffectEngineController::filmLook(type);
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(look->type, type);
        EXPECT_STREQ(look->name, names[type - 14]);
        if (type >= 16) {
            EXPECT_EQ(look->effectType, 3);
            EXPECT_EQ(look->effectModel, 18 + (type - 16));
            EXPECT_EQ(look->grainModel, 13 + (type - 16));
        }
    }
    EXPECT_EQ(PXEffectEngineController::filmLook(14)->effectType, 4);
    EXPECT_EQ(PXEffectEngineController::filmLook(14)->effectModel, 28);
    EXPECT_EQ(PXEffectEngineController::filmLook(14)->grainModel, 0);
    EXPECT_EQ(PXEffectEngineController::filmLook(15)->effectModel, 27);
    EXPECT_EQ(PXEffectEngineController::filmLook(13), nullptr);
    EXPECT_EQ(PXEffectEngineController::filmLook(25), nullptr);
    EXPECT_EQ(PXFilmTable::read().size(), 916401);
    EXPECT_TRUE(PXFilmTable::read("/nonexistent/film.data").isEmpty());
}

// The test photo with three flat patches of 16 x 16 whose film looks are
// known from the film table's telling values: middle grey (128), white,
// and the colour blue 200, green 100, red 50.
const cv::Rect kGreyPatch(8, 8, 16, 16), kWhitePatch(32, 8, 16, 16), kColourPatch(56, 8, 16, 16);

std::unique_ptr<PXBGRData> patchedPhoto()
{
    auto b = photo();
    cv::Mat m = matOf(b.get());
    m(kGreyPatch).setTo(cv::Scalar(128, 128, 128));
    m(kWhitePatch).setTo(cv::Scalar(255, 255, 255));
    m(kColourPatch).setTo(cv::Scalar(200, 100, 50));
    return b;
}

// Every pixel of a patch, inset by 2 (a lookup is per pixel, the grain
// too, but the inset keeps the check clear of any neighbourhood).
bool patchIs(const cv::Mat& image, const cv::Rect& patch, const cv::Scalar& bgr)
{
    const cv::Mat inner = image(cv::Rect(patch.x + 2, patch.y + 2, patch.width - 4, patch.height - 4));
    cv::Mat want(inner.size(), CV_8UC3, bgr);
    return cv::norm(inner, want, cv::NORM_INF) == 0;
}

bool equalPlanes(const cv::Mat& image)
{
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    return cv::countNonZero(planes[0] != planes[1]) + cv::countNonZero(planes[1] != planes[2]) == 0;
}

// Every effect and film type the Filters tool offers, run through the
// controller on one photo: each changes it (but Original, which keeps it),
// differs from the types beside it, and where a reference that does not
// go through the controller exists, equals it: OpenCV's own recipe, the
// film table's telling values or the film engine run with the look's
// settings as the Filters tool lists them.
TEST(EffectController, EveryTypeThroughTheControllerAgainstItsReference)
{
    // The photo as a buffer and as a picture, the controller's output, the
    // row's value.
    using Check = std::function<void(const PXBGRData* photo, const cv::Mat& source, const cv::Mat& out, int value)>;
    auto film = [](int effectType, int model, int grain) -> Check {
        return [=](const PXBGRData* photo, const cv::Mat&, const cv::Mat& out, int) {
            auto want = filmOf(photo, effectType, model, grain);
            EXPECT_EQ(cv::norm(out, matOf(want.get()), cv::NORM_INF), 0) << "the film engine's render";
            if (effectType == 3) {
                EXPECT_TRUE(equalPlanes(out)) << "a black-and-white film";
            }
        };
    };
    struct Row
    {
        int type;
        int value;
        Check check; // null: the photo changed and the neighbours differ are all it checks
    };
    const Row rows[] = {
        {0, 0, [](const PXBGRData*, const cv::Mat& source, const cv::Mat& out, int) {
             EXPECT_EQ(cv::norm(out, source, cv::NORM_INF), 0);
         }},
        {1, 0, nullptr},
        {2, 0, nullptr},
        {3, 0, nullptr},
        {4, 0, nullptr},
        {5, 0, nullptr},
        {6, 5, nullptr},
        {7, 0, nullptr},
        {8, 4,
         [](const PXBGRData*, const cv::Mat& source, const cv::Mat& out, int value) {
             cv::Mat oil;
             cv::xphoto::oilPainting(source, oil, value, 1, cv::COLOR_BGR2Lab);
             EXPECT_EQ(cv::norm(out, oil, cv::NORM_INF), 0);
         }},
        {9, 0,
         [](const PXBGRData*, const cv::Mat& source, const cv::Mat& out, int) {
             EXPECT_EQ(cv::norm(out, effectref::pencilSketch(source), cv::NORM_INF), 0);
         }},
        {10, 0, [](const PXBGRData*, const cv::Mat&, const cv::Mat& out, int) { EXPECT_TRUE(equalPlanes(out)); }},
        {11, 0, nullptr},
        {12, 0, [](const PXBGRData*, const cv::Mat&, const cv::Mat& out, int) { EXPECT_TRUE(equalPlanes(out)); }},
        {13, 0,
         [](const PXBGRData*, const cv::Mat& source, const cv::Mat& out, int) {
             // A photo narrower than 1,000 pixels: blue moves 25 pixels
             // right, red 25 left, black comes in; green stays.
             const int w = source.cols, shift = 25;
             cv::Mat want = cv::Mat::zeros(source.size(), CV_8UC3);
             for (int y = 0; y < source.rows; ++y)
                 for (int x = 0; x < w; ++x) {
                     cv::Vec3b& p = want.at<cv::Vec3b>(y, x);
                     p[1] = source.at<cv::Vec3b>(y, x)[1];
                     if (x >= shift)
                         p[0] = source.at<cv::Vec3b>(y, x - shift)[0];
                     if (x + shift < w)
                         p[2] = source.at<cv::Vec3b>(y, x + shift)[2];
                 }
             EXPECT_EQ(cv::norm(out, want, cv::NORM_INF), 0);
         }},
        {14, 0,
         [film](const PXBGRData* photo, const cv::Mat& source, const cv::Mat& out, int value) {
             // "Chill": middle grey becomes blue 187, green 140, red 78;
             // white stays (nearly) white.
             EXPECT_TRUE(patchIs(out, kGreyPatch, cv::Scalar(187, 140, 78)));
             EXPECT_TRUE(patchIs(out, kWhitePatch, cv::Scalar(254, 254, 254)));
             film(4, 28, 0)(photo, source, out, value);
         }},
        {15, 0, film(4, 27, 0)},
        {16, 0,
         [film](const PXBGRData* photo, const cv::Mat& source, const cv::Mat& out, int value) {
             // The first black-and-white film takes middle grey to 127 and
             // the colour patch to 123 before its grain, which moves a
             // patch's mean by little.
             const auto meanOf = [&](const cv::Rect& r) { return cv::mean(out(r))[0]; };
             EXPECT_NEAR(meanOf(kGreyPatch), 127, 3);
             EXPECT_NEAR(meanOf(kColourPatch), 123, 3);
             film(3, 18, 13)(photo, source, out, value);
         }},
        {17, 0, film(3, 19, 14)},
        {18, 0, film(3, 20, 15)},
        {19, 0, film(3, 21, 16)},
        {20, 0, film(3, 22, 17)},
        {21, 0, film(3, 23, 18)},
        {22, 0, film(3, 24, 19)},
        {23, 0, film(3, 25, 20)},
        {24, 0, film(3, 26, 21)},
    };
    auto source = patchedPhoto();
    const cv::Mat src = matOf(source.get()).clone();
    PXEffectEngineController c;
    c.openEngine(source.get(), QImage());
    std::vector<cv::Mat> outs;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.type);
        ASSERT_EQ(row.type, int(outs.size()));
        auto out = blank(source.get());
        ASSERT_EQ(runOn(c, out.get(), row.type, row.value), 0);
        outs.push_back(matOf(out.get()).clone());
        if (row.type > 0) {
            EXPECT_GT(cv::norm(outs.back(), src, cv::NORM_L1) / double(src.total()), 1.0) << "the photo changed";
        }
        if (row.check)
            row.check(source.get(), src, outs.back(), row.value);
    }
    ASSERT_EQ(outs.size(), 25u);
    for (size_t t = 1; t < outs.size(); ++t) {
        EXPECT_GT(cv::norm(outs[t], outs[t - 1], cv::NORM_L1) / double(src.total()), 1.0)
            << "types " << t - 1 << " and " << t << " look alike";
    }
    // The controller's private copy is as it was opened.
    EXPECT_EQ(cv::norm(matOf(c.imageData()), src, cv::NORM_INF), 0);
}

TEST(EffectController, FailedFilmRenderIsReportedAndWritesNothing)
{
    auto source = photo();
    PXEffectEngineController c;
    c.openEngine(source.get(), QImage());
    c.setFilmTablePath("/nonexistent/film.data");
    auto out = blank(source.get(), 9);
    const auto before = blank(source.get(), 9);
    EXPECT_EQ(runOn(c, out.get(), 16), PX_ERR_UNAVAILABLE);
    EXPECT_TRUE(sameBytes(out.get(), before.get()));
    QByteArray shorter = PXFilmTable::read();
    shorter.chop(1);
    EXPECT_EQ(PXEffectEngineController::runFilm(shorter, FilmEffectType(4), FilmEffectModel(28), FilmGrainModel(0),
                                                source->data, source->width, source->height, source->stride,
                                                out->data, out->width, out->height, out->stride),
              PX_ERR_UNAVAILABLE);
    EXPECT_TRUE(sameBytes(out.get(), before.get()));
    // The OpenCV effects need no table.
    EXPECT_EQ(runOn(c, out.get(), 3), 0);
}

TEST(EffectController, FailedFilmRenderReachesTheDocument)
{
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage("/tmp/filters.png", makeGradientImage(64, 48), QImage());
    std::vector<int> codes;
    QObject::connect(doc.get(), &PXEngineDataSource::runFinished, doc.get(),
                     [&codes](QImage, int code) { codes.push_back(code); });
    auto c = std::make_shared<PXEffectEngineController>();
    std::unique_ptr<PXBGRData> copy(doc->cloneWorkingImage());
    c->openEngine(copy.get(), QImage());
    auto waitForRun = [&](size_t count) {
        QElapsedTimer timer;
        timer.start();
        while (codes.size() < count && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return codes.size() >= count ? codes.back() : 1;
    };
    c->setEffectParam(tagEffectParam{18, 0});
    doc->asyncRun(c);
    EXPECT_EQ(waitForRun(1), 0);
    c->setFilmTablePath("/nonexistent/film.data");
    doc->asyncRun(c);
    EXPECT_EQ(waitForRun(2), PX_ERR_UNAVAILABLE);
}

TEST(EffectController, PainterlyWithoutFacesIsTheEffectOfThePrivateCopy)
{
    auto source = photo();
    FilterController c;
    c.openEngine(source.get(), QImage());
    auto out = blank(source.get());
    EXPECT_EQ(runOn(c, out.get(), 8, 4), 0);
    cv::Mat oil;
    cv::xphoto::oilPainting(matOf(source.get()), oil, 4, 1, cv::COLOR_BGR2Lab);
    EXPECT_EQ(cv::norm(matOf(out.get()), oil, cv::NORM_INF), 0);
    EXPECT_EQ(c.lastFacePassCode(), 0);
}

TEST(EffectController, FacePassRunsOnlyOnTheFullRunOfThePortraitLooks)
{
    auto source = photo();
    FilterController c;
    c.openEngine(source.get(), QImage());
    c.giveFaces(2);
    auto out = blank(source.get());

    // Types without the pass render the private copy as it is.
    for (int type : {0, 1, 6, 9, 14, 16}) {
        EXPECT_EQ(runOn(c, out.get(), type, 3), 0) << type;
        auto plain = blank(source.get());
        c.syncProcessBGR(source->data, source->width, source->height, source->stride, plain->data, plain->width,
                         plain->height, plain->stride);
        EXPECT_TRUE(sameBytes(out.get(), plain.get())) << type;
    }
    // Type 5: both faces get the same three features at full strength.
    EXPECT_EQ(runOn(c, out.get(), 5), 0);
    EXPECT_EQ(c.lastFacePassCode(), 0);
    ASSERT_NE(c.faceSalonEngine(), nullptr);
    EXPECT_EQ(c.faceSalonEngine()->faceCount(), 2);
    const PXFaceSalonParameters& p = c.faceParameters();
    EXPECT_EQ(p.depouchLevel, 100);
    EXPECT_EQ(p.depouchStatus, PXFaceSalonParameters::StatusOn);
    EXPECT_EQ(p.softenLevel, 100);
    EXPECT_EQ(p.softenStatus, PXFaceSalonParameters::StatusOn);
    EXPECT_EQ(p.antishineLevel, 100);
    EXPECT_EQ(p.antishineStatus, PXFaceSalonParameters::StatusOn);
    EXPECT_EQ(p.whitenStatus, PXFaceSalonParameters::StatusOff);
    EXPECT_FALSE(PXFaceSalonParameters::isDefaultParameters(p));
    const auto once = retouched(c, 1);
    EXPECT_TRUE(sameBytes(out.get(), effectOf(once.get(), 5, 0).get()));
    // The pass changed both faces.
    for (const auto& f : c.faces())
        EXPECT_GT(changedIn(once.get(), source.get(), f->rect), f->rect.width() * f->rect.height() / 10);

    // Type 8: the effect of the retouched copy; the pass runs again.
    EXPECT_EQ(runOn(c, out.get(), 8, 3), 0);
    EXPECT_TRUE(sameBytes(out.get(), effectOf(retouched(c, 2).get(), 8, 3).get()));

    // A preview of type 12 skips the pass; the full run includes it.
    c.setEffectParam(tagEffectParam{12, 0});
    const QImage small = makeGradientImage(96, 72);
    const QImage preview = c.runEngine(small);
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.size(), QSize(96, 72));
    EXPECT_EQ(c.run(out.get(), tagTransformInfo()), 0);
    EXPECT_TRUE(sameBytes(out.get(), effectOf(retouched(c, 3).get(), 12, 0).get()));
}

TEST(EffectController, AFacePassThatFailsLeavesThePortraitLooksUnretouched)
{
    auto source = photo();
    FilterController c;
    c.openEngine(source.get(), QImage());
    c.giveFaces(1);
    {
        // The face library has no memory for the engine's handle.
        FSAllocGateScope gate(0);
        ASSERT_NE(c.faceSalonEngine(), nullptr);
    }
    auto out = blank(source.get());
    EXPECT_EQ(runOn(c, out.get(), 8, 3), 0);
    EXPECT_EQ(c.lastFacePassCode(), -201);
    EXPECT_TRUE(sameBytes(out.get(), effectOf(source.get(), 8, 3).get()));
    EXPECT_EQ(c.faceParameters().softenLevel, 100);
}

TEST(EffectController, OtherTypesAndPreviews)
{
    auto source = photo();
    PXEffectEngineController c;
    c.openEngine(source.get(), QImage());
    auto out = blank(source.get(), 5);
    const auto before = blank(source.get(), 5);
    EXPECT_EQ(runOn(c, out.get(), 25), 0); // nothing written, success
    EXPECT_TRUE(sameBytes(out.get(), before.get()));
    EXPECT_EQ(runOn(c, out.get(), -1), 0);
    EXPECT_TRUE(sameBytes(out.get(), before.get()));
    EXPECT_EQ(runOn(c, out.get(), 3), 0);
    EXPECT_TRUE(sameBytes(out.get(), effectOf(source.get(), 3, 0).get()));

    // A preview never touches the private copy and owns its pixels.
    c.setEffectParam(tagEffectParam{11, 0});
    QImage preview = c.runEngine(makeGradientImage(40, 30));
    ASSERT_EQ(preview.format(), QImage::Format_BGR888);
    c.releaseEngine();
    c.releaseInternalData();
    EXPECT_EQ(c.imageData(), nullptr);
    const QRgb corner = preview.pixel(0, 0);
    EXPECT_EQ(qRed(corner), 10);   // black through the comic look: (0, 10, 10)
    EXPECT_EQ(qBlue(corner), 0);
    // A run without an image reports it.
    EXPECT_EQ(c.run(out.get(), tagTransformInfo()), PX_ERR_NO_IMAGE);
    // The engine made by a run before any setting has the controller's record.
    PXEffectEngineController fresh;
    EXPECT_EQ(fresh.effectEngine()->effectParam().type, 0);
    EXPECT_EQ(fresh.effectParam().type, 0);
}

} // namespace

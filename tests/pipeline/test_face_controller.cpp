// The Face controller through the document: Face Mosaic changes the masked
// face and nothing else, Face Clean retouches every face with the panel's
// settings through the face salon engine (on a portrait whose two halves
// are the same face), binds the engine to written frames only and reports
// an engine that cannot retouch, and without faces the private copy comes
// back untouched.

#include "pipeline/PXFaceEngineController.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstring>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "pipeline/PXEngineDataSource.h"
#include "tests/face/salon/fs_test_alloc_gate.h"
#include "pipeline/PXImageCompose.h"
#include "pipeline/PXMath.h"
#include "pipeline_test_util.h"

namespace {

// The face controller with a bundle that holds no face network, so its faces
// are the document's.
class NoNetworkFaceController : public PXFaceEngineController
{
public:
    QString modelPath(QString relativePath) override { return m_empty.path() + relativePath; }

private:
    QTemporaryDir m_empty;
};

std::shared_ptr<PXFace> documentFace(const QRect& rect)
{
    auto face = std::make_shared<PXFace>();
    face->rect = rect;
    return face;
}

// A document over a gradient photo whose face list holds `faces`.
std::shared_ptr<PXEngineDataSource> makeDocument(int w, int h, std::vector<std::shared_ptr<PXFace>> faces)
{
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage(QStringLiteral("/tmp/faces.png"), makeGradientImage(w, h), QImage());
    doc->waitForFaces();
    doc->faces = std::move(faces);
    return doc;
}

// What a face panel does on its first use: open the controller on the
// working image and find the faces at once.
std::shared_ptr<NoNetworkFaceController> openFaceTool(PXEngineDataSource& doc)
{
    auto controller = std::make_shared<NoNetworkFaceController>();
    std::unique_ptr<PXBGRData> working(doc.cloneWorkingImage());
    controller->openEngine(working.get(), doc.alphaMask);
    controller->detectFace(doc.transform, doc.faces);
    return controller;
}

// Runs through the document and returns the image it reports.
QImage runThroughDocument(PXEngineDataSource& doc, const std::shared_ptr<PXBaseEngineController>& controller,
                          int* code = nullptr)
{
    QSignalSpy finished(&doc, &PXEngineDataSource::runFinished);
    doc.syncRun(controller);
    if (finished.size() != 1)
        return QImage();
    if (code)
        *code = finished.at(0).at(1).toInt();
    return finished.at(0).at(0).value<QImage>().convertToFormat(QImage::Format_RGB32);
}

class FaceControllerTest : public ::testing::Test
{
};

// The astronaut's head and shoulders twice side by side: two faces of the
// same pixels, at kPairFaces.
const std::vector<QRect> kPairFaces = {QRect(45, 63, 103, 103), QRect(301, 63, 103, 103)};

QImage portraitPair()
{
    const cv::Mat photo = cv::imread(std::string(PX_TEST_DATA_DIR) + "/astronaut.png", cv::IMREAD_COLOR);
    if (photo.empty())
        return QImage();
    cv::Mat pair;
    cv::hconcat(photo(cv::Rect(128, 0, 256, 256)), photo(cv::Rect(128, 0, 256, 256)), pair);
    cv::cvtColor(pair, pair, cv::COLOR_BGR2RGB);
    return QImage(pair.data, pair.cols, pair.rows, int(pair.step), QImage::Format_RGB888)
        .convertToFormat(QImage::Format_ARGB32);
}

// The variance of the Laplacian of the grey of a region: lower is smoother.
double roughness(const QImage& image, const QRect& region)
{
    const QImage grey = image.copy(region).convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat m(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                    size_t(grey.bytesPerLine()));
    cv::Mat lap;
    cv::Laplacian(m, lap, CV_64F);
    cv::Scalar mean, dev;
    cv::meanStdDev(lap, mean, dev);
    return dev[0] * dev[0];
}

// The picture after the pipeline's BGR -> YUYV -> BGR round trip.
QImage roundTrip(const PXBGRData* picture)
{
    __tag_IMG_OFFSCREEN* yuv = PXMath::createOffscreen(IMG_FMT_YUYV, picture->width, picture->height);
    PXMath::BGR2YUYV(picture, yuv);
    std::unique_ptr<PXBGRData> back(picture->clone());
    PXMath::YUYV2BGR(yuv, back.get());
    PXMath::freeOffscreen(yuv, true);
    return PXImageCompose::wrap(back.get()).convertToFormat(QImage::Format_RGB32);
}

// A face's landmarks as the engine holds them.
std::vector<__tag_point> landmarks(PXFaceSalonEngine* engine, int face)
{
    std::vector<__tag_point> points(95);
    long count = 0;
    engine->getFeaturePoints(face, points.data(), &count);
    points.resize(size_t(std::max(0L, count)));
    return points;
}

bool samePoints(const std::vector<__tag_point>& a, const std::vector<__tag_point>& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const __tag_point& p, const __tag_point& q) {
               return p.x == q.x && p.y == q.y;
           });
}

PXFaceSalonParameters softening()
{
    PXFaceSalonParameters p;
    p.softenLevel = 70;
    p.softenStatus = PXFaceSalonParameters::StatusOn;
    return p;
}

} // namespace

TEST_F(FaceControllerTest, FaceMosaicChangesOnlyTheMaskedFace)
{
    auto doc = makeDocument(320, 240, {documentFace(QRect(40, 40, 100, 100)), documentFace(QRect(190, 60, 90, 90))});
    const QImage before = PXImageCompose::wrap(doc->originalImage).convertToFormat(QImage::Format_RGB32);
    auto controller = openFaceTool(*doc);
    ASSERT_EQ(controller->faces().size(), 2u);

    PXFaceMaskParam masks;
    PXFaceMask mask;
    mask.rect = controller->faces()[1]->rect;
    mask.type = PXFaceMask::Mosaic;
    mask.strength = PXFaceMask::High;
    mask.shape = PXFaceMask::Ellipse;
    masks.masks = {mask};
    controller->setFaceMaskParam(masks);

    int code = -1;
    const QImage after = runThroughDocument(*doc, controller, &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(after.size(), before.size());
    const cv::Mat shape = controller->faceMaskEngine()->faceRoi(
        cv::Mat(240, 320, CV_8UC3), PXFaceMaskEngine::clippedRegion(mask.rect, 320, 240), PXFaceMask::Ellipse);
    int changedInside = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (after.pixel(x, y) == before.pixel(x, y))
                continue;
            ASSERT_NE(shape.at<uchar>(y, x), 0) << "changed outside the face's mask at " << x << "," << y;
            ++changedInside;
        }
    }
    EXPECT_GT(changedInside, 1000);
}

TEST_F(FaceControllerTest, FaceCleanRetouchesEveryFaceAlikeAndBindsToWrittenFrames)
{
    const QImage pair = portraitPair();
    ASSERT_FALSE(pair.isNull()) << "tests/data/astronaut.png is missing";
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage(QStringLiteral("/tmp/pair.png"), pair, QImage());
    doc->waitForFaces();
    doc->faces.clear();
    for (const QRect& r : kPairFaces)
        doc->faces.push_back(documentFace(r));
    auto controller = openFaceTool(*doc);
    ASSERT_EQ(controller->faces().size(), 2u);

    // Made on first use and bound to the YUYV copy: its landmarks are those
    // of an engine of its own bound to that frame.
    PXFaceSalonEngine* engine = controller->faceSalonEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->faceCount(), 2);
    __tag_IMG_OFFSCREEN* input = PXMath::createOffscreen(IMG_FMT_YUYV, pair.width(), pair.height());
    PXMath::copyOffscreen(controller->yuvInput(), input);
    PXFaceSalonEngine reference({documentFace(kPairFaces[0]), documentFace(kPairFaces[1])});
    ASSERT_EQ(reference.resetEngine(input), 0);
    for (int f = 0; f < 2; ++f) {
        ASSERT_EQ(landmarks(engine, f).size(), 95u);
        EXPECT_TRUE(samePoints(landmarks(engine, f), landmarks(&reference, f))) << "face " << f;
    }

    controller->setFaceEngineParam(softening());
    int code = -1;
    const QImage first = runThroughDocument(*doc, controller, &code);
    ASSERT_EQ(code, 0);
    // The first run bound the engine to a copy of the input, not to an
    // unwritten buffer: the landmarks are still the input's.
    for (int f = 0; f < 2; ++f)
        EXPECT_TRUE(samePoints(landmarks(engine, f), landmarks(&reference, f))) << "face " << f;

    // Both faces are smoother, and alike: the same settings reached both.
    const QImage original = PXImageCompose::wrap(doc->originalImage).convertToFormat(QImage::Format_RGB32);
    const QRect cheeks[2] = {QRect(62, 110, 70, 30), QRect(318, 110, 70, 30)};
    for (const QRect& c : cheeks)
        EXPECT_LT(roughness(first, c), roughness(original, c) * 0.9) << c.x();
    const QImage left = first.copy(kPairFaces[0]);
    const QImage right = first.copy(kPairFaces[1]);
    int differing = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x)
            differing += std::abs(qGray(left.pixel(x, y)) - qGray(right.pixel(x, y))) > 2;
    EXPECT_LT(differing, left.width() * left.height() / 50);
    // Away from the faces the run is the photo's YUYV round trip.
    const QImage trip = roundTrip(doc->originalImage);
    for (int y = 0; y < first.height(); y += 3)
        for (int x : {0, 1, 2, 508, 509, 510, 511})
            ASSERT_EQ(first.pixel(x, y), trip.pixel(x, y)) << x << "," << y;

    // The next run binds to the previous result: the landmarks are tracked
    // on the retouched frame, and the run is still the input's retouch.
    const QImage second = runThroughDocument(*doc, controller, &code);
    EXPECT_EQ(code, 0);
    for (const QRect& c : cheeks)
        EXPECT_LT(roughness(second, c), roughness(original, c) * 0.9) << c.x();
    PXMath::freeOffscreen(input, true);
}

TEST_F(FaceControllerTest, AnEngineThatCannotRetouchIsReported)
{
    auto doc = makeDocument(200, 120, {documentFace(QRect(10, 10, 60, 60))});
    auto controller = openFaceTool(*doc);
    {
        // The face library has no memory for the engine's handle.
        FSAllocGateScope gate(0);
        ASSERT_NE(controller->faceSalonEngine(), nullptr);
    }
    controller->setFaceEngineParam(softening());
    int code = 0;
    const QImage after = runThroughDocument(*doc, controller, &code);
    EXPECT_EQ(code, -201) << "a retouch that failed is not passed off as done";
}

TEST_F(FaceControllerTest, WithoutFacesEveryRunGivesThePrivateCopy)
{
    auto doc = makeDocument(160, 100, {});
    auto controller = openFaceTool(*doc);
    controller->setFaceEngineParam(softening());
    int code = -1;
    const QImage after = runThroughDocument(*doc, controller, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(after, PXImageCompose::wrap(doc->originalImage).convertToFormat(QImage::Format_RGB32));
    ASSERT_NE(controller->faceSalonEngine(), nullptr);
    EXPECT_EQ(controller->faceSalonEngine()->faceCount(), 0);
}

TEST_F(FaceControllerTest, ReleasingTheEnginesDropsBothAndReopeningMakesThemAgain)
{
    auto doc = makeDocument(120, 90, {documentFace(QRect(20, 20, 50, 50))});
    auto controller = openFaceTool(*doc);
    ASSERT_NE(controller->faceSalonEngine(), nullptr);
    PXFaceMaskEngine* masks = controller->faceMaskEngine();
    ASSERT_NE(masks, nullptr);
    controller->releaseEngine();
    // Made again, and bound again to the YUYV copy.
    PXFaceSalonEngine* again = controller->faceSalonEngine();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(landmarks(again, 0).size(), 95u);

    // Direct calls of the family operations on the controller's buffers.
    std::unique_ptr<PXBGRData> copy(controller->imageData()->clone());
    EXPECT_EQ(controller->syncProcessBGR(copy->data, copy->width, copy->height, copy->stride, copy->data, copy->width,
                                         copy->height, copy->stride),
              0);
    __tag_IMG_OFFSCREEN* out = PXMath::createOffscreen(IMG_FMT_YUYV, 120, 90);
    EXPECT_EQ(controller->syncProcessYUV(const_cast<__tag_IMG_OFFSCREEN*>(controller->yuvInput()), out), 0);
    EXPECT_EQ(std::memcmp(out->plane[0], controller->yuvInput()->plane[0], size_t(out->pitch[0]) * 90), 0);
    PXMath::freeOffscreen(out, true);
}

// The whole road without the face network: the document finds the face
// when the photo opens, the tool takes it, and Face Clean softens it.
TEST_F(FaceControllerTest, FaceCleanWorksOnTheFacesTheDocumentFoundAtOpening)
{
    const QImage photo(QStringLiteral(PX_TEST_DATA_DIR "/astronaut.png"));
    ASSERT_FALSE(photo.isNull()) << "tests/data/astronaut.png is missing";
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage(QStringLiteral("/tmp/astronaut.png"), photo.convertToFormat(QImage::Format_ARGB32), QImage());
    doc->waitForFaces();
    ASSERT_EQ(doc->faces.size(), 1u) << "the document's detector finds the astronaut";
    auto controller = openFaceTool(*doc);
    ASSERT_EQ(controller->faces().size(), 1u);
    const QRect face = controller->faces()[0]->rect;
    EXPECT_TRUE(face.intersects(QRect(173, 63, 103, 103))) << face.x() << "," << face.y() << " " << face.width();

    controller->setFaceEngineParam(softening());
    int code = -1;
    const QImage after = runThroughDocument(*doc, controller, &code);
    ASSERT_EQ(code, 0);
    const QImage original = PXImageCompose::wrap(doc->originalImage).convertToFormat(QImage::Format_RGB32);
    const QRect cheeks(190, 110, 70, 30);
    EXPECT_LT(roughness(after, cheeks), roughness(original, cheeks) * 0.9);

    // Every Face Clean feature at full strength, blemish removal too (which
    // leaves a face this small alone): a success, not a failed edit.
    PXFaceSalonParameters all;
    for (auto level : {&PXFaceSalonParameters::softenLevel, &PXFaceSalonParameters::whitenLevel,
                       &PXFaceSalonParameters::antishineLevel, &PXFaceSalonParameters::depouchLevel})
        all.*level = 100;
    all.softenStatus = all.whitenStatus = all.antishineStatus = all.depouchStatus = PXFaceSalonParameters::StatusOn;
    all.deblemish = true;
    controller->setFaceEngineParam(all);
    runThroughDocument(*doc, controller, &code);
    EXPECT_EQ(code, 0);
}

// The Face controller through the document: Face Mosaic changes the masked
// face and nothing else, Face Clean hands every face the panel's settings
// through the face-salon interface (a recording double stands in for the
// face library's engine), and without faces or an engine the private copy
// comes back untouched.

#include "pipeline/PXFaceEngineController.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstring>

#include "pipeline/PXEngineDataSource.h"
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

// What the double saw, shared with the test.
struct SalonLog
{
    int created = 0;
    std::vector<QRect> faceRects;
    std::vector<std::vector<uint8_t>> boundFrames; // the frame at each resetEngine
    std::vector<std::pair<int, int>> softenByIndex;  // (index, soften level)
    int runs = 0;
    long code = 0;
};

// Copies the source and darkens the luma of every face rectangle.
class RecordingSalon : public PXFaceSalonInterface
{
public:
    RecordingSalon(std::vector<std::shared_ptr<PXFace>> faces, SalonLog* log) : m_faces(std::move(faces)), m_log(log)
    {
        ++m_log->created;
        for (const auto& f : m_faces)
            m_log->faceRects.push_back(f->rect);
    }
    long resetEngine(__tag_IMG_OFFSCREEN* frame) override
    {
        const auto* p = frame->plane[0];
        m_log->boundFrames.emplace_back(p, p + size_t(frame->pitch[0]) * size_t(frame->height));
        return 0;
    }
    void setEngineParam(const PXFaceSalonParameters* parameters, int index) override
    {
        m_log->softenByIndex.emplace_back(index, parameters->softenLevel);
    }
    long runEngine(__tag_IMG_OFFSCREEN* source, __tag_IMG_OFFSCREEN* destination) override
    {
        ++m_log->runs;
        PXMath::copyOffscreen(source, destination);
        for (const auto& f : m_faces) {
            const QRect r = f->rect.intersected(QRect(0, 0, destination->width, destination->height));
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    destination->plane[0][size_t(y) * size_t(destination->pitch[0]) + size_t(x) * 2] /= 2;
        }
        return m_log->code;
    }

private:
    std::vector<std::shared_ptr<PXFace>> m_faces;
    SalonLog* m_log;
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
protected:
    void SetUp() override
    {
        PXFaceSalonInterface::setFactory([this](std::vector<std::shared_ptr<PXFace>> faces) {
            return std::make_unique<RecordingSalon>(std::move(faces), &log);
        });
    }
    void TearDown() override { PXFaceSalonInterface::setFactory({}); }

    SalonLog log;
};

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
    EXPECT_EQ(log.runs, 0) << "default retouch settings skip the face pass";
}

TEST_F(FaceControllerTest, FaceCleanGivesEveryFaceTheSameSettingsAndBindsToWrittenFrames)
{
    auto doc = makeDocument(200, 120, {documentFace(QRect(10, 10, 60, 60)), documentFace(QRect(120, 40, 50, 50))});
    auto controller = openFaceTool(*doc);
    ASSERT_EQ(controller->faces().size(), 2u);
    // The panel passes its settings to each face directly as well.
    ASSERT_NE(controller->faceSalonEngine(), nullptr);
    EXPECT_EQ(log.created, 1);
    EXPECT_EQ(log.faceRects, (std::vector<QRect>{QRect(10, 10, 60, 60), QRect(120, 40, 50, 50)}));
    const std::vector<uint8_t> input(controller->yuvInput()->plane[0],
                                     controller->yuvInput()->plane[0] + size_t(controller->yuvInput()->pitch[0]) * 120);
    ASSERT_EQ(log.boundFrames.size(), 1u);
    EXPECT_EQ(log.boundFrames[0], input) << "bound to the YUYV copy when made";

    controller->setFaceEngineParam(softening());
    int code = -1;
    const QImage first = runThroughDocument(*doc, controller, &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(log.runs, 1);
    EXPECT_EQ(log.softenByIndex, (std::vector<std::pair<int, int>>{{0, 70}, {1, 70}}));
    ASSERT_EQ(log.boundFrames.size(), 2u);
    EXPECT_EQ(log.boundFrames[1], input) << "the first run reads landmarks from a copy of the input";

    // Both faces were retouched (darkened by the double); the rest is the
    // photo after the YUYV round trip.
    const QImage original = PXImageCompose::wrap(doc->originalImage).convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(qGray(first.pixel(30, 30)), qGray(original.pixel(30, 30)) - 20);
    EXPECT_LT(qGray(first.pixel(140, 60)), qGray(original.pixel(140, 60)) - 20);
    EXPECT_NEAR(qGray(first.pixel(100, 5)), qGray(original.pixel(100, 5)), 3);

    // The next run binds to the previous result.
    runThroughDocument(*doc, controller);
    ASSERT_EQ(log.boundFrames.size(), 3u);
    EXPECT_NE(log.boundFrames[2], input);

    // A retouch that fails is reported, not passed off as done.
    log.code = -7;
    runThroughDocument(*doc, controller, &code);
    EXPECT_EQ(code, -7);
}

TEST_F(FaceControllerTest, WithoutFacesOrAnEngineEveryRunGivesThePrivateCopy)
{
    struct Case
    {
        const char* name;
        bool faces;
        bool engine;
    };
    for (const Case c : {Case{"no face found", false, true}, Case{"no face-salon engine linked", true, false}}) {
        SCOPED_TRACE(c.name);
        if (!c.engine)
            PXFaceSalonInterface::setFactory({});
        std::vector<std::shared_ptr<PXFace>> faces;
        if (c.faces)
            faces = {documentFace(QRect(20, 20, 60, 60))};
        auto doc = makeDocument(160, 100, faces);
        auto controller = openFaceTool(*doc);
        controller->setFaceEngineParam(softening());
        int code = -1;
        const QImage after = runThroughDocument(*doc, controller, &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(after, PXImageCompose::wrap(doc->originalImage).convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(controller->faceSalonEngine() != nullptr, c.engine);
        EXPECT_EQ(log.runs, 0);
    }
}

TEST_F(FaceControllerTest, ReleasingTheEnginesDropsBothAndReopeningMakesThemAgain)
{
    auto doc = makeDocument(120, 90, {documentFace(QRect(20, 20, 50, 50))});
    auto controller = openFaceTool(*doc);
    ASSERT_NE(controller->faceSalonEngine(), nullptr);
    PXFaceMaskEngine* masks = controller->faceMaskEngine();
    ASSERT_NE(masks, nullptr);
    controller->releaseEngine();
    ASSERT_NE(controller->faceSalonEngine(), nullptr);
    EXPECT_EQ(log.created, 2);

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

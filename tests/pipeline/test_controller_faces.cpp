// The controller's models and faces: model bytes from plain and sealed
// files, the faces of the planted face network (squared, filtered, moved by
// the crop), the document's faces when no network is installed, and no
// faces from a model that cannot be used.

#include "pipeline/PXBaseEngineController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "pipeline/PXMath.h"
#include "pipeline/PXSettings.h"
#include "pipeline/SodiumCrypt.h"
#include "pipeline_test_util.h"

namespace {

const QString kModels = QStringLiteral(PX_TEST_GENERATED_DIR "/models");

// A controller whose bundle is a folder of the test's choice.
class BundleController : public PXBaseEngineController
{
public:
    explicit BundleController(QString bundle) : m_bundle(std::move(bundle)) {}
    QString modelPath(QString relativePath) override { return m_bundle + relativePath; }

private:
    QString m_bundle;
};

std::unique_ptr<PXBGRData> gray(int w, int h)
{
    std::unique_ptr<PXBGRData> b(PXBGRData::bgrData(w, h));
    memset(b->data, 128, b->byteCount());
    return b;
}

// Rectangles of the planted network on a 1280 x 640 picture: face rectangle
// and detection box, inclusive corners. The small box and the two threshold
// rows are left out; the duplicate is suppressed.
struct Expected
{
    QRect face;
    QRect box;
};
const Expected kPlanted[] = {
    {QRect(QPoint(603, 195), QPoint(707, 299)), QRect(583, 195, 146, 105)},
    {QRect(QPoint(179, 227), QPoint(395, 443)), QRect(142, 227, 292, 217)},
    {QRect(QPoint(-77, -28), QPoint(139, 188)), QRect(-114, -28, 292, 217)},
    {QRect(QPoint(1093, 364), QPoint(1178, 449)), QRect(1093, 298, 86, 220)},
};

std::shared_ptr<PXFace> documentFace(const QRect& rect, float angle)
{
    auto face = std::make_shared<PXFace>();
    face->rect = rect;
    face->angle = angle;
    return face;
}

class ControllerFacesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_GE(SodiumCrypt::init_sodium(), 0);
        // A settings file of this process's own, before the first use.
        static QTemporaryDir home;
        qputenv("HOME", QFile::encodeName(home.path()));
        QStandardPaths::setTestModeEnabled(true);
    }
};

} // namespace

TEST_F(ControllerFacesTest, BoxesAreSquaredOnTheirLongerSideAndSmallOnesDropped)
{
    struct Case
    {
        QRect box; // x, y, width, height
        QRect face;
    };
    const Case cases[] = {
        {QRect(10, 20, 100, 60), QRect(QPoint(29, 20), QPoint(88, 79))},
        {QRect(0, 0, 32, 40), QRect(QPoint(0, 3), QPoint(31, 34))},
        {QRect(0, 0, 40, 31), QRect()},
        {QRect(0, 0, 31, 200), QRect()},
        // Centres of negative boxes truncate toward zero: (-300 - 201) / 2 = -250.
        {QRect(-300, 5, 100, 50), QRect(QPoint(-275, 5), QPoint(-226, 54))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box.x());
        const auto face = PXBaseEngineController::faceFromBox(c.box.x(), c.box.y(), c.box.width(), c.box.height(),
                                                              QPoint(0, 0));
        if (c.face.isNull()) {
            EXPECT_EQ(face, nullptr);
            continue;
        }
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->rect, c.face);
        EXPECT_EQ(face->detectionBox, c.box);
        EXPECT_EQ(face->angle, 0.0f);
    }
    // A square box goes through the same rule, (10 + 49) / 2 - 20 = 9, and
    // the offset moves both rectangles.
    const auto moved = PXBaseEngineController::faceFromBox(10, 10, 40, 40, QPoint(100, 50));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->rect, QRect(QPoint(110, 59), QPoint(149, 98)));
    EXPECT_EQ(moved->detectionBox, QRect(QPoint(110, 60), QPoint(149, 99)));
}

TEST_F(ControllerFacesTest, ModelsComeFromPlainAndSealedFilesAndTheBundle)
{
    PXBaseEngineController controller;
    EXPECT_EQ(controller.modelPath(QStringLiteral("/Models/Face/facev5s.onnx")),
              QFileInfo(QCoreApplication::applicationDirPath()).path() + QStringLiteral("/Models/Face/facev5s.onnx"));

    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("model.onnx"));
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("model bytes");
    }
    EXPECT_EQ(controller.loadModel(plain, false), QByteArray("model bytes"));
    EXPECT_TRUE(controller.loadModel(dir.filePath(QStringLiteral("absent")), false).isEmpty());

    // Sealed with the password the settings give (the shipped default).
    const QString sealed = dir.filePath(QStringLiteral("model.sealed"));
    testing::internal::CaptureStdout();
    ASSERT_EQ(SodiumCrypt::encrypt(plain.toUtf8().constData(), sealed.toUtf8().constData(),
                                   PXSettings::defaultSettings()->modelPassword().constData()),
              0);
    EXPECT_EQ(controller.loadModel(sealed, true), QByteArray("model bytes"));
    EXPECT_TRUE(controller.loadModel(plain, true).isEmpty()) << "a plain file is no sealed model";
    EXPECT_TRUE(controller.loadModel(dir.filePath(QStringLiteral("absent")), true).isEmpty());

    // A password stored in the settings replaces the default.
    EXPECT_EQ(PXSettings::defaultSettings()->modelPassword(), QByteArray(PXSettings::defaultModelPassword()));
    {
        QSettings stored(PXSettings::defaultSettings()->fileName(), QSettings::IniFormat);
        stored.setValue(QStringLiteral("/app/modelPassword"), QStringLiteral("another.phrase"));
    }
    EXPECT_EQ(PXSettings::defaultSettings()->modelPassword(), QByteArray("another.phrase"));
    EXPECT_TRUE(controller.loadModel(sealed, true).isEmpty()) << "sealed under the other password";
    testing::internal::GetCapturedStdout();
    QSettings(PXSettings::defaultSettings()->fileName(), QSettings::IniFormat).remove(QStringLiteral("/app/modelPassword"));
}

// The planted network on the whole picture, squeezed from 1280 x 640, and on
// a crop of a larger picture: the same faces, moved by the crop's corner.
TEST_F(ControllerFacesTest, PlantedNetworkGivesSquaredFilteredAndCropShiftedFaces)
{
    const QString bundle = kModels + QStringLiteral("/planted");
    ASSERT_TRUE(QFileInfo::exists(bundle + QStringLiteral("/Models/Face/facev5s.onnx")));

    struct Case
    {
        const char* name;
        QSize image;
        QRect crop; // null: the whole picture
    };
    const Case cases[] = {
        {"whole picture", QSize(1280, 640), QRect()},
        {"crop", QSize(1400, 700), QRect(100, 50, 1280, 640)},
        {"crop equal to the image", QSize(1280, 640), QRect(0, 0, 1280, 640)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BundleController controller(bundle);
        const auto image = gray(c.image.width(), c.image.height());
        controller.openEngine(image.get(), QImage());
        testing::internal::CaptureStdout();
        if (c.crop.isNull()) {
            controller.detectFace();
        } else {
            tagTransformInfo transform;
            transform.crop = c.crop;
            transform.rotation = 90; // searched unrotated, whatever the view shows
            controller.detectFace(transform);
        }
        testing::internal::GetCapturedStdout();
        const QPoint offset = c.crop.isNull() ? QPoint() : c.crop.topLeft();
        ASSERT_EQ(controller.faces().size(), std::size(kPlanted));
        for (size_t i = 0; i < std::size(kPlanted); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(controller.faces()[i]->rect, kPlanted[i].face.translated(offset));
            EXPECT_EQ(controller.faces()[i]->detectionBox, kPlanted[i].box.translated(offset));
            EXPECT_EQ(controller.faces()[i]->angle, 0.0f);
        }
    }
}

TEST_F(ControllerFacesTest, AModelThatCannotBeUsedGivesNoFaces)
{
    // Sealed bytes that are no network, and a controller that was never opened.
    BundleController broken(kModels + QStringLiteral("/broken"));
    ASSERT_TRUE(QFileInfo::exists(kModels + QStringLiteral("/broken/Models/Face/facev5s.onnx")));
    const auto image = gray(320, 240);
    broken.openEngine(image.get(), QImage());
    const std::vector<std::shared_ptr<PXFace>> document = {documentFace(QRect(10, 10, 100, 100), 0)};
    testing::internal::CaptureStdout();
    broken.detectFace(document);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(broken.faces().empty()) << "a broken model is not a missing one";

    BundleController unopened(kModels + QStringLiteral("/planted"));
    unopened.detectFace();
    EXPECT_TRUE(unopened.faces().empty());
}

// Without the network the document's faces stand in: cut to the crop, taken
// through the same rules as the network's boxes (a face that is square
// already stays where it is) and kept in the coordinates of the whole image,
// so they turn with the document as any face does.
TEST_F(ControllerFacesTest, WithoutTheNetworkTheDocumentsFacesAreUsedMappedAsTheNetworksWouldBe)
{
    QTemporaryDir noBundle;
    BundleController controller(noBundle.path());
    const auto image = gray(400, 300);
    controller.openEngine(image.get(), QImage());

    const std::vector<std::shared_ptr<PXFace>> document = {
        documentFace(QRect(QPoint(60, 40), QPoint(139, 119)), 0.0f),
        documentFace(QRect(QPoint(250, 100), QPoint(329, 189)), 90.0f), // 80 x 90
    };
    tagTransformInfo transform;
    transform.rotation = 90;
    transform.crop = QRect(QPoint(20, 30), QPoint(359, 279));

    testing::internal::CaptureStdout();
    controller.detectFace(transform, document);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(controller.faces().size(), 2u);
    EXPECT_EQ(controller.faces()[0]->rect, document[0]->rect);
    // 80 x 90 is squared to 80, centred on its height: (100 + 189) / 2 - 40 = 104.
    EXPECT_EQ(controller.faces()[1]->rect, QRect(QPoint(250, 104), QPoint(329, 183)));
    EXPECT_EQ(controller.faces()[1]->angle, 90.0f);

    // Shown turned with the document: the view's rectangle comes from the
    // same rotation the editor applies to the cropped image.
    const QRect inCrop = controller.faces()[0]->rect.translated(-transform.crop.topLeft());
    EXPECT_EQ(PXMath::rotateRect(transform.crop.width(), transform.crop.height(), inCrop, 90, true),
              QRect(QPoint(161, 40), QPoint(240, 119)));

    // A face that the crop cuts is cut with it; one outside it is gone; and
    // the whole-picture search keeps both.
    const std::vector<std::shared_ptr<PXFace>> cut = {
        documentFace(QRect(QPoint(0, 0), QPoint(99, 99)), 0.0f),
        documentFace(QRect(QPoint(370, 0), QPoint(399, 29)), 0.0f),
    };
    testing::internal::CaptureStdout();
    controller.detectFace(transform, cut);
    ASSERT_EQ(controller.faces().size(), 1u);
    // (0, 0)-(79, 69) in the crop, squared to 70: (0 + 79) / 2 - 35 = 4.
    EXPECT_EQ(controller.faces()[0]->rect, QRect(QPoint(24, 30), QPoint(93, 99)));
    controller.detectFace(document);
    EXPECT_EQ(controller.faces().size(), 2u);
    controller.detectFace(transform);
    EXPECT_TRUE(controller.faces().empty());
    testing::internal::GetCapturedStdout();
}

// Face Clean as a new user meets it, through the application's own road:
// the main window, the browser's open (the reader thread), the document the
// shell makes, the tool chosen and its controls moved with the mouse.
// - A busy photo of 550 x 340 (coffee.png) with one frontal face about 40
//   pixels wide in it (grace_hopper.jpg scaled down into it): both face
//   panels find the face, and Skin Soften smooths it.
// - Revert to Original after a retouch: the faces are there again and the
//   sliders work on the restored photo.

#include "tool_panel_test_util.h"

#include "app/MainWindow.h"
#include "panels/PXFaceFrame.h"
#include "panels/PXFaceMaskFrame.h"
#include "pipeline/PXFaceEngineController.h"
#include "testsupport/face_clean_measure.h"
#include "widgets/QSliderWidget.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace paneltest;

namespace {

// grace_hopper.jpg's face box (tests/data/README.md) and where its scaled
// head goes in the busy photo.
const QRect kPortraitFace(149, 103, 231, 231);
const QPoint kHeadAt(390, 60);

// The busy photo: coffee.png cut to 550 x 340, and the portrait's head
// (the face box and some hair, collar and background around it), scaled so
// that the face is faceWidth pixels wide, laid in as an ellipse. Returns the
// face's box in the photo through `face`.
QImage busyPhotoWithSmallFace(int faceWidth, QRect* face)
{
    const QImage scene = QImage(QStringLiteral(PX_TEST_DATA_DIR "/coffee.png")).copy(25, 30, 550, 340);
    const QImage portrait(QStringLiteral(PX_TEST_DATA_DIR "/grace_hopper.jpg"));
    if (scene.isNull() || portrait.isNull())
        return QImage();
    const QRect head = kPortraitFace.adjusted(-60, -80, 60, 90) & portrait.rect();
    const double s = double(faceWidth) / kPortraitFace.width();
    const QImage small = portrait.copy(head).scaled(int(head.width() * s + 0.5), int(head.height() * s + 0.5),
                                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out = scene.convertToFormat(QImage::Format_RGB32);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(QRectF(kHeadAt, small.size()));
    p.setClipPath(clip);
    p.drawImage(kHeadAt, small);
    p.end();
    if (face) {
        const QPoint offset = kPortraitFace.topLeft() - head.topLeft();
        *face = QRect(kHeadAt + QPoint(int(offset.x() * s + 0.5), int(offset.y() * s + 0.5)),
                      QSize(faceWidth, faceWidth));
    }
    return out;
}

class FaceCleanOpenRoad : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { shelltest::useTemporarySettings(); }

    // Imports the file into the browser and opens it as a double click
    // does: the reader thread decodes it and the shell makes the document.
    void openInWindow(const QString& file)
    {
        window = std::make_unique<MainWindow>();
        ASSERT_TRUE(window->importFiles({file}));
        window->show();
        settle();
        window->onBrowserFileTriggered(file);
        QElapsedTimer t;
        t.start();
        while (window->currentPage() != MainWindow::EditorPage && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(window->currentPage(), MainWindow::EditorPage);
        ASSERT_NE(window->editorPage()->engineDataSource(), nullptr);
    }
    template <class Panel>
    Panel* choose(int tool)
    {
        QTest::mouseClick(window->toolsPanel()->selectorButton(tool), Qt::LeftButton);
        settle();
        return qobject_cast<Panel*>(window->toolsPanel()->frame(tool));
    }
    // Drags a Face Clean slider's handle past the right end of its track, a
    // few pixels per event as a hand moves, and waits for the run of the
    // last value to be shown.
    void dragToEnd(PXFaceFrame* face, const char* widget)
    {
        auto* control = face->findChild<QSliderWidget*>(QLatin1String(widget));
        ASSERT_NE(control, nullptr) << widget;
        auto* handle = control->findChild<QSlider*>(QStringLiteral("valueSlider"));
        ASSERT_NE(handle, nullptr);
        auto doc = window->editorPage()->engineDataSource();
        int finished = 0;
        QObject context;
        QObject::connect(doc.get(), &PXEngineDataSource::runFinished, &context, [&](QImage, int) { ++finished; },
                         Qt::QueuedConnection);
        QPoint at = pxtest::sliderHandleCentre(handle);
        pxtest::sendMouse(handle, QEvent::MouseButtonPress, at, Qt::LeftButton);
        for (int moved = 0; moved < handle->width() + 20; moved += 6) {
            at.rx() += 6;
            pxtest::sendMouse(handle, QEvent::MouseMove, at, Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        pxtest::sendMouse(handle, QEvent::MouseButtonRelease, at, Qt::NoButton);
        EXPECT_EQ(control->value(), 100) << widget;
        // The newest request wins: wait until results stop coming.
        QElapsedTimer t, quiet;
        t.start();
        quiet.start();
        int seen = 0;
        while (t.elapsed() < 60000 && (finished == 0 || quiet.elapsed() < 500)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (finished != seen) {
                seen = finished;
                quiet.restart();
            }
        }
        ASSERT_GT(finished, 0) << "no result shown";
        settle();
    }
    // The cheek discs' Laplacian variance in the after view against the
    // photo as opened.
    void expectSmootherCheeks(const QImage& opened, const QRect& faceBox)
    {
        const cv::Mat before = pxface::yuyvRoundTrip(pxface::bgrOf(opened));
        const cv::Mat after = pxface::bgrOf(window->editorPage()->afterImage());
        ASSERT_EQ(after.size(), before.size());
        const cv::Mat cheeks = pxface::cheekMask(before.size(), pxface::rectOf(faceBox));
        const double b = pxface::laplacianVariance(pxface::lumaOf(before), cheeks);
        const double a = pxface::laplacianVariance(pxface::lumaOf(after), cheeks);
        EXPECT_LT(a, 0.85 * b) << "cheek Laplacian variance " << b << " -> " << a;
    }

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(FaceCleanOpenRoad, SmallFaceInABusyPhotoIsFoundByBothFacePanels)
{
    QRect pasted;
    const QImage photo = busyPhotoWithSmallFace(40, &pasted);
    ASSERT_FALSE(photo.isNull());
    // As a camera or a browser saves it: a JPEG.
    const QString file = dir.filePath(QStringLiteral("cafe.jpg"));
    ASSERT_TRUE(photo.save(file, "JPG", 92));
    openInWindow(file);
    if (HasFatalFailure())
        return;

    auto* face = choose<PXFaceFrame>(PXToolsFrame::Face);
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(face->findChild<QWidget*>(QStringLiteral("warningWidget"))->isVisible())
        << "Face Clean says it found no face";
    EXPECT_TRUE(face->findChild<QWidget*>(QStringLiteral("faceWidget"))->isVisible());
    ASSERT_NE(face->engineController(), nullptr);
    ASSERT_EQ(face->engineController()->faces().size(), 1u);
    const QRect found = face->engineController()->faces().front()->rect;
    EXPECT_TRUE(found.intersects(pasted)) << "found at " << found.x() << ", " << found.y();
    dragToEnd(face, "skinSoftenWidget");
    if (HasFatalFailure())
        return;
    const QImage opened(file);
    expectSmootherCheeks(opened, pasted);

    auto* mosaic = choose<PXFaceMaskFrame>(PXToolsFrame::FaceMask);
    ASSERT_NE(mosaic, nullptr);
    EXPECT_FALSE(mosaic->findChild<QWidget*>(QStringLiteral("warningWidget"))->isVisible())
        << "Face Mosaic says it found no face";
}

TEST_F(FaceCleanOpenRoad, AfterRevertTheFacesAreThereAndTheSlidersWork)
{
    const QString file = dir.filePath(QStringLiteral("grace_hopper.jpg"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PX_TEST_DATA_DIR "/grace_hopper.jpg"), file));
    openInWindow(file);
    if (HasFatalFailure())
        return;
    auto* face = choose<PXFaceFrame>(PXToolsFrame::Face);
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(face->engineController()->faces().size(), 1u);
    const QRect box = face->engineController()->faces().front()->rect;
    dragToEnd(face, "skinSoftenWidget");
    if (HasFatalFailure())
        return;

    // Revert to Original on the toolbar, clicked.
    QToolButton* revert = nullptr;
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            if (a->text() == QStringLiteral("Revert to Original"))
                revert = qobject_cast<QToolButton*>(bar->widgetForAction(a));
    ASSERT_NE(revert, nullptr);
    ASSERT_TRUE(revert->isEnabled());
    QTest::mouseClick(revert, Qt::LeftButton);
    settle();
    const QImage opened(file);
    EXPECT_EQ(window->editorPage()->afterImage().convertToFormat(QImage::Format_RGB32),
              opened.convertToFormat(QImage::Format_RGB32))
        << "the after view shows the original";

    EXPECT_FALSE(face->findChild<QWidget*>(QStringLiteral("warningWidget"))->isVisible())
        << "after Revert Face Clean says it found no face";
    ASSERT_NE(face->engineController(), nullptr);
    ASSERT_EQ(face->engineController()->faces().size(), 1u);
    EXPECT_EQ(face->engineController()->faces().front()->rect, box);
    EXPECT_EQ(face->findChild<QSliderWidget*>(QStringLiteral("skinSoftenWidget"))->value(), 0);
    dragToEnd(face, "skinSoftenWidget");
    if (HasFatalFailure())
        return;
    expectSmootherCheeks(opened, box);
}

// The AI Retouch panel with its compiled-in networks, in the main window as
// a user works it: each choice clicked changes the photo, the after view
// shows the result, and Save As (the toolbar button) writes it.
#include "editor_test_util.h"
#include "hostile_test_env.h"

#include "app/MainWindow.h"
#include "panels/PXAIFrame.h"
#include "panels/PXToolsFrame.h"
#include "pipeline/PXAIEngineController.h"
#include "viewer/EditingGraphicsImageViewer.h"
#include "widgets/PixmapButton.h"
#include "testsupport/retouch_test_util.h"

#include <QGraphicsPixmapItem>
#include <QImageReader>
#include <QRadioButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace editortest;

namespace {

// The mean absolute difference of two images of one size, in levels.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    if (x.size() != y.size() || x.isNull())
        return -1.0;
    double sum = 0.0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (double(x.width()) * x.height() * 3);
}

// A part of the held-out coffee photo, darkened by half so that every
// network has something to do.
QImage testPhoto()
{
    QImage image(QStringLiteral(PX_TEST_DATA_DIR "/coffee.png"));
    EXPECT_FALSE(image.isNull());
    image = image.copy(100, 40, 300, 200).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb(qRed(row[x]) / 2, qGreen(row[x]) / 2, qBlue(row[x]) / 2);
    }
    return image;
}

class AIRetouchWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        original = testPhoto();
        ASSERT_TRUE(openInEditor(w, original, dir.filePath("photo.png")));
        QTest::mouseClick(w.toolsPanel()->selectorButton(PXToolsFrame::AI), Qt::LeftButton);
        settle();
        panel = qobject_cast<PXAIFrame*>(w.toolsPanel()->frame(PXToolsFrame::AI));
        ASSERT_NE(panel, nullptr);
    }

    // Clicks the entry of `function` and waits for the run's end; returns its
    // code, or 1 when no result came.
    int choose(PXAIParameters::enAIFunction function)
    {
        PixmapTextButton* button = panel->entryButton(function);
        EXPECT_NE(button, nullptr) << function;
        if (!button)
            return 1;
        auto doc = w.editorPage()->engineDataSource();
        QObject context;
        int code = 1;
        bool done = false;
        QObject::connect(doc.get(), &PXEngineDataSource::runFinished, &context,
                         [&](QImage, int c) {
                             code = c;
                             done = true;
                         },
                         Qt::QueuedConnection);
        panel->findChild<QScrollArea*>(QStringLiteral("scrollArea"))->ensureWidgetVisible(button, 0, 0);
        settle();
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        QElapsedTimer t;
        t.start();
        while (!done && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settle();
        return code;
    }

    QToolButton* saveAsButton()
    {
        auto* bar = w.findChild<QToolBar*>(QStringLiteral("editToolBar"));
        for (QAction* a : bar->actions()) {
            if (a->text() == MainWindow::tr("Save As"))
                return qobject_cast<QToolButton*>(bar->widgetForAction(a));
        }
        return nullptr;
    }

    QTemporaryDir dir;
    MainWindow w;
    QImage original;
    PXAIFrame* panel = nullptr;
};

} // namespace

TEST_F(AIRetouchWindow, EachChoiceChangesThePhotoAndSaveAsWritesIt)
{
    const QString missing = QStringLiteral("This tool's model is not installed.");
    // Each choice's preview is its network's result, not the thumbnail.
    const QImage thumbnail = panel->entryButton(PXAIParameters::AI_NONE)->pixmap().toImage();
    for (auto function : {PXAIParameters::AI_LOWLIGHT, PXAIParameters::AI_DEHAZE, PXAIParameters::AI_DENOISE})
        EXPECT_GT(meanDifference(panel->entryButton(function)->pixmap().toImage(), thumbnail), 0.5) << function;
    int saved = 0;
    for (auto function : {PXAIParameters::AI_LOWLIGHT, PXAIParameters::AI_DEHAZE, PXAIParameters::AI_DENOISE}) {
        SCOPED_TRACE(int(function));
        const QImage before = w.editorPage()->afterImage();
        ASSERT_EQ(choose(function), 0);
        EXPECT_FALSE(hostiletest::toastTexts(*w.editorPage()).contains(missing));
        const QImage after = w.editorPage()->afterImage();
        ASSERT_EQ(after.size(), original.size());
        EXPECT_GT(meanDifference(after, before), 0.5);
        EXPECT_TRUE(w.editorPage()->hasUnsavedChanges);
        // The after view shows the result.
        const QImage shown = w.editorPage()->afterViewer()->imageItem()->pixmap().toImage();
        EXPECT_TRUE(samePixels(shown, after));

        // Save As from the toolbar writes what is shown.
        const QString name = dir.filePath(QStringLiteral("retouched%1").arg(int(function)));
        SaveDialogDriver driver{QStringLiteral("PNG image (*.png)"), name, false};
        driver.arm();
        QToolButton* save = saveAsButton();
        ASSERT_NE(save, nullptr);
        QTest::mouseClick(save, Qt::LeftButton);
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(name + ".png") && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settle();
        EXPECT_TRUE(driver.seen);
        const QImage written = QImageReader(name + ".png").read();
        EXPECT_TRUE(samePixels(written, after));
        saved += written.isNull() ? 0 : 1;
    }
    EXPECT_EQ(saved, 3);
}

// The low-light choice brightens a dark photo, and what the panel shows is
// the network's own result on the photo.
TEST_F(AIRetouchWindow, LowLightBrightensTheDarkPhoto)
{
    ASSERT_EQ(choose(PXAIParameters::AI_LOWLIGHT), 0);
    const QImage after = w.editorPage()->afterImage().convertToFormat(QImage::Format_RGB888);
    double before = 0.0, now = 0.0;
    const QImage src = original.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width() * 3; ++x) {
            before += src.constScanLine(y)[x];
            now += after.constScanLine(y)[x];
        }
    EXPECT_GT(now, before * 1.3);

    QImage bgr = original.convertToFormat(QImage::Format_BGR888);
    int code = -1;
    const cv::Mat result = retouchtest::retouch(
        PXAIParameters::AI_LOWLIGHT, cv::Mat(bgr.height(), bgr.width(), CV_8UC3, bgr.bits(), bgr.bytesPerLine()),
        code);
    ASSERT_EQ(code, 0);
    const QImage expected(result.data, result.cols, result.rows, int(result.step), QImage::Format_BGR888);
    EXPECT_TRUE(samePixels(after, expected));
}

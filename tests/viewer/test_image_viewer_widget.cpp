// The single-image widget as the file-information preview uses it.
#include "viewer_test_util.h"

#include "viewer/ImageViewerWidget.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace viewertest;

namespace {
// Each test gets its own widget, resized and shown before its pending events are delivered, so
// that images are fitted to 800 x 600. Commands and queries then go through the widget, while
// mouse events are sent to the viewer inside it.
std::unique_ptr<ImageViewerWidget> makeWidget()
{
    auto w = std::make_unique<ImageViewerWidget>();
    w->resize(800, 600);
    w->show();
    settle();
    return w;
}
} // namespace

TEST(ImageViewerWidget, PreviewWithInteractionDisabled)
{
    auto w = makeWidget();
    w->disableInteraction();
    w->setExpandImage(false);
    QSignalSpy out(w.get(), &ImageViewerWidget::draggedOut);

    ASSERT_TRUE(w->showImage(makePixmap(4000, 3000)));
    EXPECT_NEAR(w->currentScale(), 0.2, 1e-6);
    GraphicsImageViewer* v = w->viewer();
    const QRect shown = w->imageRect();

    // Mouse, wheel and commands are all tried in one go; the unchanged scale and rectangle below
    // cover the four of them together.
    drag(v, Qt::LeftButton, {{400, 300}, {410, 300}, {450, 300}, {500, 300}});
    wheel(v, {400, 300}, 120);
    w->setFitMode(FIT_ORIGINAL);
    w->slotZoomIn();
    EXPECT_NEAR(w->currentScale(), 0.2, 1e-6);
    EXPECT_EQ(w->imageRect(), shown);
    EXPECT_EQ(out.size(), 0);

    // New images are still fitted to the window.
    ASSERT_TRUE(w->showImage(makePixmap(2000, 3000)));
    // The height decides here: 600 / 3000 = 0.2 is less than 800 / 2000 = 0.4.
    EXPECT_NEAR(w->currentScale(), 0.2, 1e-6);
    EXPECT_EQ(w->fitMode(), FIT_WINDOW);

    // A small image is shown at its own size, centred.
    ASSERT_TRUE(w->showImage(makePixmap(200, 100)));
    EXPECT_DOUBLE_EQ(w->currentScale(), 1.0);
    // Centred at (800 - 200) / 2 = 300 and (600 - 100) / 2 = 250.
    EXPECT_NEAR(w->imageRect().left(), 300, 1);
    EXPECT_NEAR(w->imageRect().top(), 250, 1);

    w->closeImage();
    EXPECT_FALSE(w->isDisplaying());
    EXPECT_FALSE(w->showImage(nullptr));
    EXPECT_FALSE(w->isDisplaying());
}

TEST(ImageViewerWidget, CommandsReachTheViewerWhileInteractive)
{
    auto w = makeWidget();
    QSignalSpy scale(w.get(), &ImageViewerWidget::scaleChanged);
    QSignalSpy range(w.get(), &ImageViewerWidget::scaleRangeChanged);
    ASSERT_TRUE(w->showImage(makePixmap(4000, 3000)));
    EXPECT_FALSE(range.isEmpty());
    w->slotZoomIn();
    EXPECT_NEAR(w->currentScale(), 0.24, 1e-6);
    ASSERT_FALSE(scale.isEmpty());
    EXPECT_NEAR(scale.last().at(0).toDouble(), 0.24, 1e-6);
    w->setFitMode(FIT_WINDOW);
    EXPECT_NEAR(w->currentScale(), 0.2, 1e-6);
    // The argument is an absolute scale, not a factor: from 0.2 a factor would give 0.1.
    w->slotZoom(0.5);
    EXPECT_NEAR(w->currentScale(), 0.5, 1e-6);

    // Disabling and enabling again restores the commands once.
    w->disableInteraction();
    w->enableInteraction();
    w->setFitMode(FIT_WINDOW);
    w->slotZoomIn();
    // If enabling connected the commands a second time, one call would step twice and give 0.288.
    EXPECT_NEAR(w->currentScale(), 0.24, 1e-6);
}

TEST(ImageViewerWidget, HiddenWidgetReportsNoScale)
{
    auto w = makeWidget();
    ASSERT_TRUE(w->showImage(makePixmap(4000, 3000)));
    w->hide();
    // Created after hiding, so it sees only the zoom, which changes the scale without being
    // reported.
    QSignalSpy scale(w.get(), &ImageViewerWidget::scaleChanged);
    w->slotZoom(0.5);
    EXPECT_NEAR(w->currentScale(), 0.5, 1e-6);
    EXPECT_TRUE(scale.isEmpty());
}

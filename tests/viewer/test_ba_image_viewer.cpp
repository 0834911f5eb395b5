// The before/after pair: both views kept at one scale and on one region.
#include "viewer_test_util.h"

#include "viewer/BAImageViewerWidget.h"

#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace viewertest;

namespace {

// Margins 1 and spacing 1: in comparison mode each view is 800 x 600.
constexpr int kPairWidth = 1603;
constexpr int kPairHeight = 602;

struct Pair {
    std::unique_ptr<BAImageViewerWidget> w = std::make_unique<BAImageViewerWidget>();
    GraphicsImageViewer* before() const { return w->beforeViewer(); }
    GraphicsImageViewer* after() const { return w->afterViewer(); }

    Pair(QSize beforeImage, QSize afterImage, bool compare = true)
    {
        w->resize(kPairWidth, kPairHeight);
        w->show();
        settle();
        if (compare) {
            w->setBA(true);
            settle();
        }
        w->resetImages(makePixmap(beforeImage.width(), beforeImage.height()),
                       makePixmap(afterImage.width(), afterImage.height()));
        settle();
    }
};

void expectInStep(const Pair& p, double tolerancePx = 1.5)
{
    EXPECT_NEAR(p.before()->currentScale(), p.after()->currentScale(), 1e-6);
    const QPointF a = p.after()->viewportRelativePos();
    const QPointF b = p.before()->viewportRelativePos();
    const QRect ar = p.after()->scaledRect();
    EXPECT_NEAR((a.x() - b.x()) * ar.width(), 0.0, tolerancePx);
    EXPECT_NEAR((a.y() - b.y()) * ar.height(), 0.0, tolerancePx);
}

} // namespace

TEST(BAImageViewer, ComparisonLayoutAndFit)
{
    Pair p({4000, 3000}, {4000, 3000});
    EXPECT_TRUE(p.w->isBA());
    EXPECT_TRUE(p.before()->isVisible());
    EXPECT_EQ(p.before()->viewport()->size(), QSize(800, 600));
    EXPECT_EQ(p.after()->viewport()->size(), QSize(800, 600));
    EXPECT_NEAR(p.w->currentScale(), 0.2, 1e-6);
    EXPECT_NEAR(p.before()->currentScale(), 0.2, 1e-6);
    EXPECT_EQ(p.w->fitMode(), FIT_WINDOW);

    // Only the after view's range reaches the owner.
    QSignalSpy range(p.w.get(), &BAImageViewerWidget::scaleRangeChanged);
    p.before()->setExpandImage(true);
    EXPECT_TRUE(range.isEmpty());
    p.after()->setExpandImage(false);
    ASSERT_EQ(range.size(), 1);
    EXPECT_NEAR(range.at(0).at(0).toDouble(), 0.2, 1e-6);

    p.w->setBA(false);
    settle();
    EXPECT_FALSE(p.before()->isVisible());
    EXPECT_EQ(p.after()->viewport()->width(), kPairWidth - 2);
}

TEST(BAImageViewer, ZoomStepsThroughThePairDoNotCompound)
{
    Pair p({4000, 3000}, {4000, 3000});
    QSignalSpy scale(p.w.get(), &BAImageViewerWidget::scaleChanged);
    p.w->slotZoomIn();
    EXPECT_NEAR(p.after()->currentScale(), 0.24, 1e-6);
    EXPECT_NEAR(p.before()->currentScale(), 0.24, 1e-6);
    ASSERT_EQ(scale.size(), 1);
    EXPECT_NEAR(scale.at(0).at(0).toDouble(), 0.24, 1e-6);

    p.w->slotZoom(1.0);
    p.w->slotZoomOut();
    EXPECT_NEAR(p.after()->currentScale(), 0.8, 1e-6);
    EXPECT_NEAR(p.before()->currentScale(), 0.8, 1e-6);
    expectInStep(p);

    // An absolute zoom below the after view's range leaves both at its end.
    p.w->slotZoom(0.05);
    EXPECT_NEAR(p.after()->currentScale(), 0.2, 1e-6);
    expectInStep(p);
}

TEST(BAImageViewer, WheelOverEitherViewMovesBoth)
{
    Pair p({4000, 3000}, {4000, 3000});
    for (GraphicsImageViewer* v : {p.after(), p.before()}) {
        const double s0 = p.after()->currentScale();
        wheel(v, {400, 300}, 120);
        EXPECT_NEAR(p.after()->currentScale(), s0 * 1.2, 1e-5);
        EXPECT_NEAR(p.before()->currentScale(), s0 * 1.2, 1e-5);
        expectInStep(p);
    }
}

TEST(BAImageViewer, DragsInEitherViewStayInStep)
{
    Pair p({4000, 3000}, {4000, 3000});
    p.w->slotZoom(1.0);
    drag(p.before(), Qt::LeftButton, {{400, 300}, {390, 290}, {250, 180}});
    expectInStep(p);
    drag(p.after(), Qt::LeftButton, {{400, 300}, {410, 310}, {600, 420}});
    expectInStep(p);
    drag(p.before(), Qt::RightButton, {{300, 200}, {300, 190}, {300, 160}});
    EXPECT_GT(p.after()->currentScale(), 1.0);
    expectInStep(p);
}

TEST(BAImageViewer, NothingMirroredWhileHidden)
{
    Pair p({4000, 3000}, {4000, 3000});
    p.w->hide();
    QSignalSpy scale(p.w.get(), &BAImageViewerWidget::scaleChanged);
    QSignalSpy range(p.w.get(), &BAImageViewerWidget::scaleRangeChanged);
    p.after()->zoom(0.5f);
    p.after()->scroll(p.after()->horizontalScrollBar()->value() + 100, p.after()->verticalScrollBar()->value());
    p.before()->zoom(0.3f);
    p.after()->setExpandImage(false);
    EXPECT_NEAR(p.after()->currentScale(), 0.5, 1e-6);
    EXPECT_NEAR(p.before()->currentScale(), 0.3, 1e-6);
    EXPECT_TRUE(scale.isEmpty());
    EXPECT_TRUE(range.isEmpty());
}

TEST(BAImageViewer, AfterViewsFitWinsWhenSizesDiffer)
{
    // A cropped result fits at a larger scale than the original.
    {
        Pair p({4000, 3000}, {2000, 1000});
        p.w->setFitMode(FIT_WINDOW);
        EXPECT_NEAR(p.after()->currentScale(), 0.4, 1e-6);
        EXPECT_NEAR(p.before()->currentScale(), 0.4, 1e-6);
        EXPECT_NEAR(p.w->currentScale(), 0.4, 1e-6);
    }
    // A turned result fits at a smaller scale than the original can reach.
    {
        Pair p({4000, 3000}, {3000, 4000});
        QSignalSpy scale(p.w.get(), &BAImageViewerWidget::scaleChanged);
        p.w->slotZoom(0.5);
        p.w->setFitMode(FIT_WINDOW);
        EXPECT_NEAR(p.after()->currentScale(), 0.15, 1e-6);
        EXPECT_EQ(p.after()->fitMode(), FIT_WINDOW);
        // The original cannot go below its own fit; it stays as close as it can.
        EXPECT_NEAR(p.before()->currentScale(), 0.2, 1e-6);
        ASSERT_FALSE(scale.isEmpty());
        EXPECT_NEAR(scale.last().at(0).toDouble(), 0.15, 1e-6);
    }
    // Fit width of a tall result: the original's own fit width (0.2) lies
    // inside the result's range and must not pull the result off its fit.
    {
        Pair p({4000, 3000}, {2000, 4000});
        p.w->setFitMode(FIT_WIDTH);
        EXPECT_NEAR(p.after()->currentScale(), 0.4, 1e-6);
        EXPECT_EQ(p.after()->fitMode(), FIT_WIDTH);
        EXPECT_NEAR(p.before()->currentScale(), 0.4, 1e-6);
        // Both show their top: the original cannot follow the result's
        // relative position past its own edge.
        EXPECT_EQ(p.after()->scaledRect().top(), 0) << "a tall image shows its top";
        EXPECT_EQ(p.before()->scaledRect().top(), 0);
        // Showing the comparison again re-lays both views; the result keeps
        // its fit.
        p.w->setBA(false);
        settle();
        p.w->setBA(true);
        settle();
        EXPECT_NEAR(p.after()->currentScale(), 0.4, 1e-6);
        EXPECT_NEAR(p.before()->currentScale(), 0.4, 1e-6);
    }
}

TEST(BAImageViewer, RelativePositionMirroredAcrossSizes)
{
    Pair p({4000, 3000}, {2000, 1500});
    p.w->setFitMode(FIT_ORIGINAL);
    // Pan the after view to its top-left quarter: the original shows its
    // own top-left quarter, not the same raw scroll values.
    drag(p.after(), Qt::LeftButton, {{400, 300}, {410, 310}, {800, 600}});
    const QPointF a = p.after()->viewportRelativePos();
    const QPointF b = p.before()->viewportRelativePos();
    EXPECT_LT(a.x(), 0.45);
    EXPECT_NEAR(a.x(), b.x(), 1.0 / 1000);
    EXPECT_NEAR(a.y(), b.y(), 1.0 / 1000);

    drag(p.before(), Qt::LeftButton, {{400, 300}, {390, 290}, {100, 100}});
    EXPECT_NEAR(p.after()->viewportRelativePos().x(), p.before()->viewportRelativePos().x(), 1.0 / 1000);
    EXPECT_NEAR(p.after()->viewportRelativePos().y(), p.before()->viewportRelativePos().y(), 1.0 / 1000);
}

TEST(BAImageViewer, ShowingBeforeViewCatchesUpWithAfterView)
{
    Pair p({4000, 3000}, {4000, 3000}, /*compare=*/false);
    EXPECT_FALSE(p.before()->isVisible());
    p.w->slotZoom(1.0);
    drag(p.after(), Qt::LeftButton, {{400, 300}, {410, 310}, {900, 500}});
    p.w->setBA(true);
    settle();
    EXPECT_TRUE(p.before()->isVisible());
    EXPECT_NEAR(p.after()->currentScale(), 1.0, 1e-6);
    expectInStep(p);
}

TEST(BAImageViewer, ImageReplacementRules)
{
    Pair p({4000, 3000}, {4000, 3000});
    EXPECT_FALSE(p.w->resetImages(nullptr, makePixmap(10, 10)));
    EXPECT_FALSE(p.w->resetImages(makePixmap(10, 10), nullptr));
    EXPECT_EQ(p.w->sourceSize(), QSize(4000, 3000));

    p.w->slotZoom(0.5);
    p.w->updateAfterImage(nullptr, true);
    EXPECT_TRUE(p.after()->isDisplaying());
    p.w->updateAfterImage(makePixmap(4000, 3000), false);
    EXPECT_NEAR(p.w->currentScale(), 0.5, 1e-6);
    p.w->updateAfterImage(makePixmap(4000, 3000), true);
    EXPECT_NEAR(p.w->currentScale(), 0.2, 1e-6);
    expectInStep(p);

    p.w->updateBeforeImage(nullptr, false);
    EXPECT_TRUE(p.before()->isDisplaying());
    p.w->updateBeforeImage(nullptr, true);
    EXPECT_FALSE(p.before()->isDisplaying());
    EXPECT_TRUE(p.w->beforeImage().isNull());
    EXPECT_EQ(p.w->afterImage().size(), QSize(4000, 3000));

    p.w->closeImage();
    EXPECT_FALSE(p.after()->isDisplaying());
    EXPECT_TRUE(p.w->afterImage().isNull());
}

// Fitting, zooming, panning and scrolling of the graphics image viewer,
// driven headless through its slots and synthetic mouse events.
#include "viewer_test_util.h"

#include "viewer/GraphicsImageViewer.h"

#include <QCursor>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace viewertest;

namespace {

// The tests build a shown viewer of a known size, load a generated pixmap, act on it through slots
// or synthetic events, and compare scale, fit mode and image rectangle with values worked out by
// hand. An Op names what a table row does after its image is loaded: the row goes through
// makeViewer(), displayImage() and apply(), and its results are checked last. Behaviour that
// depends on signals, several images or the mouse has tests of its own, which share makeViewer()
// and the event helpers.
enum class Op { Display, FitWidth, FitOriginal, ZoomIn, ZoomOut, ZoomInOut, Zoom05, Zoom20, ZoomBackToFit };

struct FitCase {
    const char* name;
    QSize image;
    QSize view;
    // Whether an image smaller than the view may be enlarged to fit: 400 x 300 in 800 x 600 is
    // shown at 2.0 when set and at 1.0 when not.
    bool expand;
    Op op;
    double scale;
    ImageFitMode mode;
    QRect shown; // expected image rectangle in view coordinates
};

// The viewer is resized and shown before the pending events are delivered, so the image loaded
// later is fitted to the final view size. The caller owns the viewer, which has no parent.
std::unique_ptr<GraphicsImageViewer> makeViewer(QSize view, bool expand)
{
    auto v = std::make_unique<GraphicsImageViewer>();
    v->resize(view);
    v->show();
    settle();
    v->setExpandImage(expand);
    return v;
}

void apply(GraphicsImageViewer& v, Op op)
{
    switch (op) {
    case Op::Display:
        // Loading the image has already fitted it, so the row checks that first fit alone.
        break;
    case Op::FitWidth:
        v.setFitWidth();
        break;
    case Op::FitOriginal:
        v.setFitOriginal();
        break;
    case Op::ZoomIn:
        v.zoomIn();
        break;
    case Op::ZoomOut:
        v.zoomOut();
        break;
    case Op::ZoomInOut:
        // A step in multiplies by 1.2 and a step out by 0.8, so the pair does not cancel: 1.0 *
        // 1.2 * 0.8 = 0.96.
        v.setFitOriginal();
        v.zoomIn();
        v.zoomOut();
        break;
    case Op::Zoom05:
        v.zoom(0.5f);
        break;
    case Op::Zoom20:
        v.zoom(20.0f);
        break;
    case Op::ZoomBackToFit:
        // Leaves the fitted state first, so that the FIT_WINDOW expected afterwards must come from
        // the second zoom reaching the fit scale.
        v.zoom(0.5f);
        v.zoom(0.2f);
        break;
    }
}

// The rectangle is the image's corners in view coordinates; allow for the
// rounding of the scroll position. Zooms keep the image point under the
// view centre ((w - 1) / 2, (h - 1) / 2) in place, so an image zoomed past
// the view is not exactly centred.
void expectRectNear(const QRect& got, const QRect& want)
{
    // Example for 4000 x 3000 going from 0.2 to 1.0: the image x under view x 399 is 399 / 0.2 =
    // 1995, so the left edge moves to 399 - 1995 = -1596. Exact centring would give -1600, which
    // the tolerance of 2 rejects.
    EXPECT_NEAR(got.left(), want.left(), 2) << "left";
    EXPECT_NEAR(got.top(), want.top(), 2) << "top";
    EXPECT_NEAR(got.right(), want.right(), 2) << "right";
    EXPECT_NEAR(got.bottom(), want.bottom(), 2) << "bottom";
}

QRect corners(int l, int t, int r, int b)
{
    // QRect built from two points includes both, so right() returns r itself. A rectangle built
    // from a width of r - l would report r - 1 instead.
    return QRect(QPoint(l, t), QPoint(r, b));
}

// The window fit takes the smaller of the two side ratios, up to 4: 4000 x 1000 in 800 x 600 gives
// min(0.2, 0.6) = 0.2, hence 200 rows with 200 free above and below. For 100 x 50 the ratios are 8
// and 12, so the cap of 4 applies. The width fit ignores the height: 800 / 1000 = 0.8 makes 4000
// rows 3200 high, shown from the top.
const FitCase kFitCases[] = {
    {"large image fits window", {4000, 3000}, {800, 600}, true, Op::Display, 0.2, FIT_WINDOW, corners(0, 0, 800, 600)},
    {"large image, expand off", {4000, 3000}, {800, 600}, false, Op::Display, 0.2, FIT_WINDOW, corners(0, 0, 800, 600)},
    {"wide image letterboxed", {4000, 1000}, {800, 600}, true, Op::Display, 0.2, FIT_WINDOW, corners(0, 200, 800, 400)},
    {"small image, expand off", {400, 300}, {800, 600}, false, Op::Display, 1.0, FIT_WINDOW, corners(200, 150, 600, 450)},
    {"small image enlarged", {400, 300}, {800, 600}, true, Op::Display, 2.0, FIT_WINDOW, corners(0, 0, 800, 600)},
    {"tiny image capped at 4", {100, 50}, {800, 600}, true, Op::Display, 4.0, FIT_WINDOW, corners(200, 200, 600, 400)},
    {"fit width shows top", {1000, 4000}, {800, 600}, true, Op::FitWidth, 0.8, FIT_WIDTH, corners(0, 0, 800, 3200)},
    {"fit width capped at 4", {100, 100}, {800, 600}, true, Op::FitWidth, 4.0, FIT_WIDTH, corners(200, 100, 600, 500)},
    {"fit width, expand off", {200, 100}, {800, 600}, false, Op::FitWidth, 1.0, FIT_WIDTH, corners(300, 250, 500, 350)},
    {"original size centred", {4000, 3000}, {800, 600}, true, Op::FitOriginal, 1.0, FIT_ORIGINAL,
     corners(-1596, -1196, 2404, 1804)},
    {"zoom in from fit", {4000, 3000}, {800, 600}, true, Op::ZoomIn, 0.24, FIT_FREE, corners(-80, -60, 880, 660)},
    {"zoom out stops at fit", {4000, 3000}, {800, 600}, true, Op::ZoomOut, 0.2, FIT_WINDOW, corners(0, 0, 800, 600)},
    {"zoom out stops at 1 for small", {400, 300}, {800, 600}, false, Op::ZoomOut, 1.0, FIT_FREE,
     corners(200, 150, 600, 450)},
    {"in then out is 0.96", {4000, 3000}, {800, 600}, true, Op::ZoomInOut, 0.96, FIT_FREE,
     corners(-1516, -1136, 2324, 1744)},
    {"zoom to 0.5", {4000, 3000}, {800, 600}, true, Op::Zoom05, 0.5, FIT_FREE, corners(-598, -448, 1402, 1052)},
    {"zoom clamped to 10", {400, 300}, {800, 600}, true, Op::Zoom20, 10.0, FIT_FREE,
     corners(-1596, -1196, 2404, 1804)},
    {"zoom landing on fit restores fit", {4000, 3000}, {800, 600}, true, Op::ZoomBackToFit, 0.2, FIT_WINDOW,
     corners(0, 0, 800, 600)},
};

} // namespace

TEST(GraphicsImageViewerFit, TableOfImageViewAndOperation)
{
    for (const FitCase& c : kFitCases) {
        SCOPED_TRACE(c.name);
        // A new viewer for each row keeps the scale, mode and scroll position of one case out of
        // the next.
        auto v = makeViewer(c.view, c.expand);
        v->displayImage(makePixmap(c.image.width(), c.image.height()));
        apply(*v, c.op);
        // The zoom factors are passed as float, so a scale such as 0.24 need not equal the double
        // exactly.
        EXPECT_NEAR(v->currentScale(), c.scale, 1e-6);
        EXPECT_EQ(v->fitMode(), c.mode);
        expectRectNear(v->scaledRect(), c.shown);
        // Whatever the operation, the resulting scale has to lie within the range the viewer
        // itself reports.
        EXPECT_GE(v->currentScale(), v->minimumScale());
        EXPECT_LE(v->currentScale(), v->maximalScale());
    }
}

TEST(GraphicsImageViewerFit, ScaleRangeFollowsWhetherTheImageFits)
{
    auto v = makeViewer({800, 600}, false);
    // Attached before the first image, because loading that image is what must announce the range.
    QSignalSpy range(v.get(), &GraphicsImageViewer::scaleRangeChanged);
    v->displayImage(makePixmap(400, 300));
    // An assertion rather than an expectation, since last() must not be called on an empty list.
    ASSERT_FALSE(range.isEmpty());
    // An image that fits without enlarging has 1.0 as its lower limit, so it cannot be zoomed
    // below its own size.
    EXPECT_DOUBLE_EQ(range.last().at(0).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(range.last().at(1).toDouble(), 10.0);

    v->displayImage(makePixmap(4000, 3000));
    // The larger image moves the lower limit down to its fit scale, min(800 / 4000, 600 / 3000) =
    // 0.2.
    EXPECT_NEAR(range.last().at(0).toDouble(), 0.2, 1e-6);
    EXPECT_NEAR(v->fitWindowScale(), 0.2, 1e-6);
}

TEST(GraphicsImageViewerFit, ResizeRefitsAndHiddenParentFreezes)
{
    auto v = makeViewer({800, 600}, true);
    v->displayImage(makePixmap(4000, 3000));
    v->resize(400, 300);
    settle();
    // Both ratios halve with the view: 400 / 4000 = 300 / 3000 = 0.1.
    EXPECT_NEAR(v->currentScale(), 0.1, 1e-6);
    EXPECT_EQ(v->fitMode(), FIT_WINDOW);

    // Inside a hidden parent a resize changes nothing.
    QWidget parent;
    // Owned by the parent on the stack, which deletes it at the end of the test.
    auto* inner = new GraphicsImageViewer(&parent);
    inner->resize(800, 600);
    parent.resize(800, 600);
    parent.show();
    settle();
    // Loaded while the parent is still visible, so the image gets its normal fit of 0.2 before the
    // freeze is tested.
    inner->displayImage(makePixmap(4000, 3000));
    ASSERT_NEAR(inner->currentScale(), 0.2, 1e-6);
    parent.hide();
    // Created after hiding, so that it records only what the resize causes. A refit to 400 x 300
    // would change the scale to 0.1 and show up here or in the scale check.
    QSignalSpy range(inner, &GraphicsImageViewer::scaleRangeChanged);
    inner->resize(400, 300);
    settle();
    EXPECT_NEAR(inner->currentScale(), 0.2, 1e-6);
    EXPECT_TRUE(range.isEmpty());
}

TEST(GraphicsImageViewerFit, ExpandSwitchRefitsAndEmptyImagesAreHarmless)
{
    auto v = makeViewer({800, 600}, true);
    v->displayImage(makePixmap(400, 300));
    EXPECT_NEAR(v->currentScale(), 2.0, 1e-6);
    // The switch takes effect on the image already shown, without loading it again.
    v->setExpandImage(false);
    EXPECT_NEAR(v->currentScale(), 1.0, 1e-6);

    // A pixmap without pixels is shown as nothing, never fitted.
    v->displayImage(std::make_unique<QPixmap>());
    EXPECT_FALSE(v->isDisplaying());
    EXPECT_EQ(v->sourceSize(), QSize(0, 0));
    EXPECT_TRUE(v->displayedImage().isNull());
    EXPECT_TRUE(v->imageFits());
    // With nothing displayed these commands have no image size to divide by; the scale must stay
    // at its neutral 1.0.
    v->zoomIn();
    v->setFitWidth();
    EXPECT_DOUBLE_EQ(v->currentScale(), 1.0);

    // A real image is loaded again so that closeImage() has something to remove, and to show that
    // the viewer still works after an empty one.
    v->displayImage(makePixmap(640, 480));
    EXPECT_EQ(v->displayedImage().size(), QSize(640, 480));
    v->closeImage();
    EXPECT_FALSE(v->isDisplaying());
    EXPECT_TRUE(v->displayedImage().isNull());
}

TEST(GraphicsImageViewerFit, ReplacementKeepsViewAndNewImageRefits)
{
    auto v = makeViewer({800, 600}, true);
    v->displayImage(makePixmap(4000, 3000));
    v->zoom(0.5f);
    const QRect shown = v->scaledRect();
    // With an equal size the zoom, the mode and even the exact rectangle survive, which is why the
    // rectangle is compared without a tolerance further down.
    v->updateDisplayImage(makePixmap(4000, 3000));
    EXPECT_NEAR(v->currentScale(), 0.5, 1e-6);
    EXPECT_EQ(v->fitMode(), FIT_FREE);
    EXPECT_EQ(v->scaledRect(), shown);
    // A null replacement is ignored: the current image stays on display.
    v->updateDisplayImage(nullptr);
    EXPECT_TRUE(v->isDisplaying());

    // A replacement of another size stays centred on the same region.
    v->updateDisplayImage(makePixmap(2000, 1500));
    EXPECT_EQ(v->sourceSize(), QSize(2000, 1500));
    // The scale can be kept because it is above the new lower limit, 800 / 2000 = 0.4.
    EXPECT_NEAR(v->currentScale(), 0.5, 1e-6);
    EXPECT_NEAR(v->minimumScale(), 0.4, 1e-6);
    const QRect smaller = v->scaledRect();
    // At 0.5 the replacement measures 1000 x 750, so centring puts its corner at ((800 - 1000) /
    // 2, (600 - 750) / 2) = (-100, -75).
    EXPECT_NEAR(smaller.left(), -100, 2);
    EXPECT_NEAR(smaller.top(), -75, 2);

    // Unlike updateDisplayImage(), this variant drops the free zoom and fits the new image to the
    // window.
    v->updateDisplayImage2(makePixmap(4000, 3000));
    EXPECT_NEAR(v->currentScale(), 0.2, 1e-6);
    EXPECT_EQ(v->fitMode(), FIT_WINDOW);
}

TEST(GraphicsImageViewerZoom, ClampedAtMaximumStillReports)
{
    auto v = makeViewer({800, 600}, true);
    v->displayImage(makePixmap(400, 300));
    // Reaches the maximum before the spy exists, so that the signal counted below can come only
    // from zoomIn().
    v->zoom(10.0f);
    QSignalSpy scale(v.get(), &GraphicsImageViewer::scaleChanged);
    v->zoomIn();
    EXPECT_DOUBLE_EQ(v->currentScale(), 10.0);
    // The step would lead to 12 and is cut back to 10. The scale does not change, yet exactly one
    // signal carries the value, so listeners still hear about the attempt.
    ASSERT_EQ(scale.size(), 1);
    EXPECT_DOUBLE_EQ(scale.at(0).at(0).toDouble(), 10.0);
}

TEST(GraphicsImageViewerZoom, ScalingRequestedOnlyBelowOriginal)
{
    auto v = makeViewer({800, 600}, true);
    QSignalSpy req(v.get(), &GraphicsImageViewer::scalingRequested);
    v->displayImage(makePixmap(4000, 3000));
    ASSERT_FALSE(req.isEmpty());
    // The requested size is that of the image on screen, 4000 * 0.2 by 3000 * 0.2, not that of the
    // source.
    EXPECT_EQ(req.last().at(0).toSize(), QSize(800, 600));
    // Drops the requests made while fitting, so the check below sees only the change to 1.0.
    req.clear();
    v->setFitOriginal();
    EXPECT_TRUE(req.isEmpty());
}

TEST(GraphicsImageViewerZoom, LockedZoomCarriesOverToNextImage)
{
    auto v = makeViewer({800, 600}, true);
    v->displayImage(makePixmap(4000, 3000));
    v->zoom(0.5f);
    v->toggleLockZoom();
    EXPECT_TRUE(v->lockZoomEnabled());
    // This image would be fitted at about 0.267 by itself; the lock keeps both the scale of 0.5
    // and the free mode.
    v->displayImage(makePixmap(3000, 2000));
    EXPECT_NEAR(v->currentScale(), 0.5, 1e-6);
    EXPECT_EQ(v->fitMode(), FIT_FREE);
    v->toggleLockZoom();
    EXPECT_FALSE(v->lockZoomEnabled());
    v->displayImage(makePixmap(3000, 2000));
    // Once unlocked, loading fits again. The width decides, as 800 / 3000 is less than 600 / 2000
    // = 0.3.
    EXPECT_NEAR(v->currentScale(), 800.0 / 3000.0, 1e-6);
}

TEST(GraphicsImageViewerWheel, NotchZoomsAboutPointer)
{
    auto v = makeViewer({800, 600}, true);
    v->displayImage(makePixmap(4000, 3000));
    v->setFitOriginal();

    // Pointer outside the view: about the view centre.
    v->setAttribute(Qt::WA_UnderMouse, false);
    const QRect before = v->scaledRect();
    // The event position (100, 100) differs from the view centre on purpose: it must not serve as
    // the anchor here.
    wheel(v.get(), {100, 100}, 120);
    EXPECT_NEAR(v->currentScale(), 1.2, 1e-6);
    EXPECT_EQ(v->fitMode(), FIT_FREE);
    const QRect after = v->scaledRect();
    // The image point under the centre (399, 299) stays there.
    EXPECT_NEAR((399 - after.left()) / 1.2, 399 - before.left(), 1.5);

    // Pointer over the view: the image point under it stays put.
    const QPoint at(150, 120);
    QCursor::setPos(v->viewport()->mapToGlobal(at));
    // The anchor check needs the pointer really at this spot, and some platforms ignore setPos().
    // Skipping here still keeps the checks made above.
    if (v->viewport()->mapFromGlobal(QCursor::pos()) != at)
        GTEST_SKIP() << "the platform does not move the pointer";
    v->setAttribute(Qt::WA_UnderMouse, true);
    const QRect r0 = v->scaledRect();
    const double s0 = v->currentScale();
    // The image point under the pointer, in source pixels. Multiplied by the new scale and added
    // to the new left edge, it must give the pointer position again.
    const double imgX = (at.x() - r0.left()) / s0;
    const double imgY = (at.y() - r0.top()) / s0;
    wheel(v.get(), at, -120);
    const double s1 = v->currentScale();
    // One notch back multiplies by 0.8, from 1.2 to 0.96.
    EXPECT_NEAR(s1, s0 * 0.8, 1e-5);
    const QRect r1 = v->scaledRect();
    EXPECT_NEAR(r1.left() + imgX * s1, at.x(), 1.5);
    EXPECT_NEAR(r1.top() + imgY * s1, at.y(), 1.5);
}

TEST(GraphicsImageViewerWheel, NoDeltaPhaseOrDisabledChangesNothing)
{
    auto v = makeViewer({800, 600}, true);
    v->displayImage(makePixmap(4000, 3000));
    // At 1.0 there is room to zoom both ways, with limits of 0.2 and 10, so an unwanted step could
    // not be hidden by clamping.
    v->setFitOriginal();
    wheel(v.get(), {400, 300}, 0);
    wheel(v.get(), {400, 300}, 120, Qt::ScrollBegin);
    wheel(v.get(), {400, 300}, 120, Qt::ScrollEnd);
    EXPECT_DOUBLE_EQ(v->currentScale(), 1.0);
    v->disableInteraction();
    // The same notch without a phase would zoom to 1.2 if interaction were enabled.
    wheel(v.get(), {400, 300}, 120);
    EXPECT_DOUBLE_EQ(v->currentScale(), 1.0);
}

namespace {
// A parent that records the mouse releases its child views pass on.
class ReleaseRecorder : public QWidget
{
public:
    int releases = 0;

protected:
    // Qt passes a mouse event that a child ignores up to its parent, so a count here means that
    // the view did not keep the release.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        ++releases;
        // Accepting ends the event's way up through the parents.
        e->accept();
    }
};
} // namespace

TEST(GraphicsImageViewerDrag, RightDragZoomsAboutPressPoint)
{
    ReleaseRecorder parent;
    auto* v = new GraphicsImageViewer(&parent);
    parent.resize(800, 600);
    v->resize(800, 600);
    parent.show();
    settle();
    v->displayImage(makePixmap(4000, 3000));
    v->setFitOriginal();

    // A click, or a drag within the threshold, does not zoom and hands the
    // release on to the parent.
    drag(v, Qt::RightButton, {{300, 200}, {300, 197}});
    EXPECT_DOUBLE_EQ(v->currentScale(), 1.0);
    EXPECT_EQ(parent.releases, 1);

    const QPoint press(300, 200);
    const QRect r0 = v->scaledRect();
    // The scale is 1.0 at this point, so the offset within the view is already in image pixels.
    const double imgX = press.x() - r0.left();
    const double imgY = press.y() - r0.top();
    drag(v, Qt::RightButton, {press, {300, 190}, {300, 180}});
    // Two steps of 10 pixels upwards: 1.03 then 1.03 again.
    const double s = v->currentScale();
    EXPECT_NEAR(s, 1.03f * 1.03f, 1e-4);
    EXPECT_EQ(v->fitMode(), FIT_FREE);
    const QRect r1 = v->scaledRect();
    // The anchor stays at the press position although the pointer has since moved 20 pixels up.
    EXPECT_NEAR(r1.left() + imgX * s, press.x(), 1.5);
    EXPECT_NEAR(r1.top() + imgY * s, press.y(), 1.5);
    EXPECT_EQ(parent.releases, 1) << "a zoom drag keeps its release";

    // The opposite direction, 30 pixels down, has to shrink the image.
    drag(v, Qt::RightButton, {press, {300, 230}});
    EXPECT_LT(v->currentScale(), s);
}

TEST(GraphicsImageViewerDrag, LeftDragPansWithinTheImage)
{
    auto v = makeViewer({800, 600}, true);
    v->displayImage(makePixmap(4000, 3000));
    v->setFitOriginal();
    const QRect r0 = v->scaledRect();
    drag(v.get(), Qt::LeftButton, {{400, 300}, {390, 300}, {300, 250}});
    const QRect r1 = v->scaledRect();
    // The whole way from the press counts, 400 to 300, including the first 10 pixels that only
    // start the drag. The scale is 1.0, so the result is exact.
    EXPECT_EQ(r1.left(), r0.left() - 100) << "the image follows the pointer from the press";
    EXPECT_EQ(r1.top(), r0.top() - 50);

    // Far past the corner: the image stays against the view's edges.
    drag(v.get(), Qt::LeftButton, {{400, 300}, {410, 310}, {5000, 5000}});
    const QRect r2 = v->scaledRect();
    EXPECT_EQ(r2.left(), 0);
    EXPECT_EQ(r2.top(), 0);
    // Starts from the corner reached above. The image can move by 4000 - 800 = 3200 pixels
    // sideways, far less than the 8400 asked for.
    drag(v.get(), Qt::LeftButton, {{400, 300}, {390, 290}, {-8000, -8000}});
    const QRect r3 = v->scaledRect();
    // The image's last column may touch the view's edge at 799 or 800, but no gap may open beside
    // it.
    EXPECT_GE(r3.right(), 799);
    EXPECT_LE(r3.right(), 800);
    EXPECT_GE(r3.bottom(), 599);
}

TEST(GraphicsImageViewerDrag, AxisThatFitsStaysCentred)
{
    auto v = makeViewer({800, 600}, true);
    v->displayImage(makePixmap(4000, 400));
    v->setFitOriginal();
    const QRect r0 = v->scaledRect();
    // At 1.0 the image is 400 high in a view of 600, which leaves (600 - 400) / 2 = 100 above it.
    EXPECT_NEAR(r0.top(), 100, 1);
    // The drag is diagonal, so the vertical 200 pixels must be dropped while the horizontal 100
    // still pan.
    drag(v.get(), Qt::LeftButton, {{400, 300}, {390, 290}, {300, 100}});
    const QRect r1 = v->scaledRect();
    EXPECT_EQ(r1.top(), r0.top());
    EXPECT_EQ(r1.left(), r0.left() - 100) << "the image follows the pointer from the press";
}

// A left drag has two uses, chosen by whether the image fits the view: over a fitting image it
// reports draggedOut, over a larger one it pans.
TEST(GraphicsImageViewerDrag, DragOutOnlyOverAFittingImage)
{
    auto v = makeViewer({800, 600}, true);
    QSignalSpy out(v.get(), &GraphicsImageViewer::draggedOut);
    v->displayImage(makePixmap(4000, 3000));
    drag(v.get(), Qt::LeftButton, {{400, 300}, {405, 300}, {410, 300}, {411, 300}, {420, 300}, {430, 300}});
    // The first move only classifies the drag; 411 is the first beyond 10,
    // then every further move passes the distance again.
    EXPECT_EQ(out.size(), 2);
    const QRect shown = v->scaledRect();
    EXPECT_EQ(shown.left(), 0) << "a fitting image does not pan";

    out.clear();
    // The image now exceeds the view, so a drag of 100 pixels must pan and send no signal.
    v->setFitOriginal();
    drag(v.get(), Qt::LeftButton, {{400, 300}, {405, 300}, {450, 300}, {500, 300}});
    EXPECT_EQ(out.size(), 0);
}

TEST(GraphicsImageViewerDrag, PressedFlagBelongsToEachViewer)
{
    auto a = makeViewer({800, 600}, true);
    auto b = makeViewer({800, 600}, true);
    a->displayImage(makePixmap(4000, 3000));
    b->displayImage(makePixmap(4000, 3000));
    a->setFitOriginal();
    b->setFitOriginal();
    // Sent singly instead of through drag(), because the button has to stay down while the other
    // viewer receives events.
    sendMouse(a->viewport(), QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(a->isPressed());
    EXPECT_FALSE(b->isPressed());

    // Moves with the button held that reach the other view (never pressed
    // there) must not pan it.
    const QRect rb = b->scaledRect();
    sendMouse(b->viewport(), QEvent::MouseMove, {390, 300}, Qt::NoButton, Qt::LeftButton);
    // A second move is needed, as the first one of a drag may only classify it without panning.
    sendMouse(b->viewport(), QEvent::MouseMove, {300, 300}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(b->scaledRect(), rb);

    sendMouse(b->viewport(), QEvent::MouseButtonRelease, {300, 300}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(a->isPressed()) << "a release elsewhere leaves this viewer's press";
    sendMouse(a->viewport(), QEvent::MouseButtonRelease, {400, 300}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(a->isPressed());
}

TEST(GraphicsImageViewerScroll, StepsAccelerateWhileRunning)
{
    auto v = makeViewer({800, 600}, false);
    // A very tall image leaves enough room below for all the steps, so that the end of the bar
    // does not cut them short.
    v->displayImage(makePixmap(800, 20000));
    v->setFitWidth();
    ASSERT_DOUBLE_EQ(v->currentScale(), 1.0);
    QScrollBar* bar = v->verticalScrollBar();
    const int start = bar->value();
    v->scrollDown();
    v->scrollDown();
    v->scrollDown();
    // The first step is 220 and one made during the animation is 220 * 1.3 = 286. The third is 286
    // again, so the factor does not build up. The steps add to the target, not to the position
    // reached so far.
    const int target = start + 220 + 286 + 286;
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == target; }, 5000));
    QTest::qWait(200); // and it stays there once the animation is over
    EXPECT_EQ(bar->value(), target);

    // A step against the running direction starts afresh from where it is.
    const int here = bar->value();
    v->scrollDown();
    v->scrollUp();
    // A fixed wait, because the end point depends on how far the downward step got before it was
    // reversed.
    QTest::qWait(600);
    EXPECT_LE(std::abs(bar->value() - (here - 220)), 220);
    // Adding the upward step to the old target would give here + 220 - 220 = here, which this
    // strict comparison rejects.
    EXPECT_LT(bar->value(), here);
}

TEST(GraphicsImageViewerScroll, PositionChangedCarriesBarValues)
{
    auto v = makeViewer({800, 600}, true);
    v->displayImage(makePixmap(4000, 3000));
    v->setFitOriginal();
    QSignalSpy pos(v.get(), &GraphicsImageViewer::positionChanged);
    // The arguments are absolute bar positions, so the current values are read first and only the
    // horizontal one is moved.
    v->scroll(v->horizontalScrollBar()->value() + 50, v->verticalScrollBar()->value());
    ASSERT_FALSE(pos.isEmpty());
    EXPECT_EQ(pos.last().at(0).toInt(), v->horizontalScrollBar()->value());
    EXPECT_EQ(pos.last().at(1).toInt(), v->verticalScrollBar()->value());
}

TEST(GraphicsImageViewerTypes, EnumsStreamAsIntegers)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The inner block ends the writing stream before the bytes are read back.
        out << FIT_WIDTH << FILTER_NEAREST << SCROLLING_BY_DRAG;
    }
    QDataStream in(bytes);
    // The three variables start with values other than those written, so a read that does nothing
    // would be noticed.
    ImageFitMode m = FIT_WINDOW;
    ScalingFilter f = FILTER_BILINEAR;
    ImageScrolling s = SCROLLING_NONE;
    in >> m >> f >> s;
    EXPECT_EQ(m, FIT_WIDTH);
    EXPECT_EQ(f, FILTER_NEAREST);
    EXPECT_EQ(s, SCROLLING_BY_DRAG);
    // Three values of four bytes each. Another integer width would change the stored format even
    // if the round trip still worked.
    EXPECT_EQ(bytes.size(), 12);
    EXPECT_TRUE(QMetaType::fromType<ImageFitMode>().isValid());
    EXPECT_LT(FIT_WINDOW, FIT_FREE);
}

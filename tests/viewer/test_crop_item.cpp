#include "editing_test_util.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using editingtest::View;

namespace {

// The crop frame of a shown view, with its handles moved the way a drag
// moves them (each move passes the handle's constraint, then re-lays out
// the frame).
struct Crop : View
{
    QSignalSpy spy;
    explicit Crop(QSize image, QSize viewSize = QSize(900, 700))
        : View(image, viewSize), spy(&view, &EditingGraphicsImageViewer::cropRectChanged)
    {
    }
    PXCropItem* frame() const { return view.cropFrame(); }
    QGraphicsItem* handle(int p) const { return frame()->handle(p); }
    // Moves a handle so that its point lands at an image position.
    void moveTo(int p, QPointF image) { handle(p)->setPos(origin() + image); }
    QRect last() const { return spy.isEmpty() ? QRect() : spy.last().at(0).toRect(); }
    QPointF imagePos(int p) const { return handle(p)->pos() - origin(); }
};

} // namespace

TEST(CropFrame, NewFrameCoversTheImageUntilPlaced)
{
    View v(QSize(1000, 800));
    auto* frame = new PXCropItem(v.item());
    EXPECT_EQ(frame->cropRect(), QRectF(0, 0, 1000, 800));
    EXPECT_EQ(frame->rect(), v.item()->boundingRect());
    EXPECT_EQ(frame->handle(CropBottomRight)->pos(), v.item()->boundingRect().bottomRight());
    delete frame;
}

TEST(CropFrame, PlacedRectanglesStayOnTheImage)
{
    struct Case
    {
        QRectF asked;
        QRect reported;
    };
    const Case cases[] = {
        {QRectF(100, 100, 600, 400), QRect(100, 100, 600, 400)},
        // Past the right edge: moved left until it fits.
        {QRectF(700, 100, 500, 300), QRect(500, 100, 500, 300)},
        // Larger than the image: at the top-left, cut to the image.
        {QRectF(50, 60, 1500, 900), QRect(0, 0, 1000, 800)},
        // Fractions are reported through QRectF::toRect.
        {QRectF(10.4, 20.6, 100.2, 50.0), QRect(10, 21, 100, 50)},
    };
    for (const Case& c : cases) {
        Crop crop(QSize(1000, 800));
        crop.view.beginImageCrop(c.asked.toRect());
        crop.frame()->setCropRect(c.asked, false);
        EXPECT_EQ(crop.last(), c.reported) << c.asked.x() << "," << c.asked.y();
        const QRectF r = crop.frame()->cropRect();
        EXPECT_GE(r.left(), 0);
        EXPECT_LE(r.right(), 1000);
        EXPECT_LE(r.bottom(), 800);
        EXPECT_TRUE(crop.frame()->isVisible());
    }
}

TEST(CropFrame, SideDragsKeepTheMinimumAndTheImage)
{
    struct Case
    {
        const char* what;
        int handle;
        QPointF to;
        QRect reported;
    };
    const Case cases[] = {
        {"left side towards the right stops 200 pixels from the right side", CropLeft, {650, 300}, {500, 100, 200, 400}},
        {"left side past the image's left edge stops at the edge", CropLeft, {-80, 300}, {0, 100, 700, 400}},
        {"right side moves only across", CropRight, {900, 20}, {100, 100, 800, 400}},
        {"top side towards the bottom stops at the minimum", CropTop, {300, 480}, {100, 300, 600, 200}},
        {"bottom side past the bottom edge stops at the edge", CropBottom, {300, 900}, {100, 100, 600, 700}},
        {"inside moves the rectangle and stops at the borders", CropCenter, {900, 700}, {400, 400, 600, 400}},
        {"inside dragged past the top-left", CropCenter, {-50, -70}, {0, 0, 600, 400}},
        {"top-left corner past both edges", CropTopLeft, {-30, -40}, {0, 0, 700, 500}},
        {"bottom-right corner towards the top-left keeps the minimum", CropBottomRight, {120, 130}, {100, 100, 200, 200}},
    };
    for (const Case& c : cases) {
        Crop crop(QSize(1000, 800));
        crop.view.beginImageCrop(QRect(100, 100, 600, 400));
        const int before = int(crop.spy.count());
        crop.moveTo(c.handle, c.to);
        EXPECT_EQ(crop.spy.count(), before + 1) << c.what;
        EXPECT_EQ(crop.last(), c.reported) << c.what;
        // Every handle stands on the reported rectangle.
        const QRect r = crop.last();
        EXPECT_EQ(crop.imagePos(CropTopLeft), QPointF(r.x(), r.y())) << c.what;
        EXPECT_EQ(crop.imagePos(CropBottomRight), QPointF(r.x() + r.width(), r.y() + r.height())) << c.what;
    }
}

TEST(CropFrame, KeptRatioFollowsSideAndCornerDrags)
{
    struct Case
    {
        const char* what;
        QRect start;
        int handle;
        QPointF to;
        QRect reported;
    };
    // A 1000 x 500 image, ratio 3:2 taken from the start rectangle.
    const Case cases[] = {
        {"right side widens and lowers the bottom", {100, 100, 300, 200}, CropRight, {550, 150}, {100, 100, 450, 300}},
        {"right side stops where the bottom would leave the image", {100, 100, 300, 200}, CropRight, {950, 150},
         {100, 100, 600, 400}},
        {"bottom-left corner near the bottom edge keeps the right edge", {400, 100, 300, 200}, CropBottomLeft,
         {0, 500}, {100, 100, 600, 400}},
        {"top-right corner", {100, 200, 300, 200}, CropTopRight, {550, 0}, {100, 100, 450, 300}},
    };
    for (const Case& c : cases) {
        Crop crop(QSize(1000, 500));
        crop.view.setImageCrop(c.start, true);
        ASSERT_TRUE(crop.frame()->keepsRatio());
        crop.moveTo(c.handle, c.to);
        EXPECT_EQ(crop.last(), c.reported) << c.what;
        const QRect r = crop.last();
        EXPECT_NEAR(double(r.width()) / r.height(), 1.5, 0.01) << c.what;
        EXPECT_LE(r.y() + r.height(), 500) << c.what;
    }
    // False switches the kept ratio off and leaves the ratio as it was.
    Crop crop(QSize(1000, 500));
    crop.view.setImageCrop(QRect(100, 100, 300, 200), true);
    crop.view.setImageCrop(QRect(100, 100, 400, 200), false);
    EXPECT_FALSE(crop.frame()->keepsRatio());
    EXPECT_EQ(crop.frame()->keptRatio(), QSizeF(300, 200));
    crop.moveTo(CropRight, QPointF(800, 150));
    EXPECT_EQ(crop.last(), QRect(100, 100, 700, 200));
}

TEST(CropFrame, SmallImageMinimumIsTheImageSide)
{
    // Under 200 pixels the minimum is the image's own side, so the frame
    // never reaches outside the image.
    struct Case
    {
        int handle;
        QPointF to;
    };
    for (const Case c : {Case{CropLeft, {100, 10}}, Case{CropRight, {20, 10}}, Case{CropTopLeft, {90, 90}},
                         Case{CropBottomRight, {0, 0}}, Case{CropBottom, {0, 10}}}) {
        Crop crop(QSize(150, 120));
        crop.view.beginImageCrop(QRect(0, 0, 150, 120));
        EXPECT_EQ(crop.frame()->effectiveMinimumSize(), QSize(150, 120));
        crop.moveTo(c.handle, c.to);
        EXPECT_EQ(crop.last(), QRect(0, 0, 150, 120)) << c.handle;
        for (int p = CropLeft; p <= CropBottomRight; ++p) {
            const QPointF at = crop.imagePos(p);
            EXPECT_GE(at.x(), 0) << p;
            EXPECT_LE(at.x(), 150) << p;
            EXPECT_GE(at.y(), 0) << p;
            EXPECT_LE(at.y(), 120) << p;
        }
    }
}

TEST(CropFrame, CornerIsGrabbedAroundItsDot)
{
    // One image pixel per screen pixel, so distances on screen are pixels.
    Crop crop(QSize(400, 300), QSize(600, 500));
    crop.view.zoom(1.0f);
    editingtest::settle();
    crop.view.beginImageCrop(QRect(50, 50, 300, 200));
    // Outside the frame, up and left of the top-left dot: only a grab area
    // centred on the dot reaches here.
    const QPoint press = crop.toViewport(crop.origin() + QPointF(50 - 9, 50 - 9));
    const QPoint release = press + QPoint(-20, -10);
    crop.mouse(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    crop.mouse(QEvent::MouseMove, press + QPoint(-10, -5), Qt::NoButton, Qt::LeftButton);
    crop.mouse(QEvent::MouseMove, release, Qt::NoButton, Qt::LeftButton);
    crop.mouse(QEvent::MouseButtonRelease, release, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(crop.last(), QRect(30, 40, 320, 210));
}

TEST(CropFrame, SidesCanBeGrabbedWhenZoomedOut)
{
    // A large photo fitted to a small view: a side is still a few screen
    // pixels wide to grab.
    Crop crop(QSize(4000, 3000), QSize(500, 400));
    ASSERT_LT(crop.view.currentScale(), 0.2);
    crop.view.beginImageCrop(QRect(0, 0, 4000, 3000));
    const QPoint press = crop.toViewport(crop.origin() + QPointF(4000, 1500)) + QPoint(-3, 0);
    const QPoint release = press + QPoint(-50, 0);
    crop.mouse(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    crop.mouse(QEvent::MouseMove, release, Qt::NoButton, Qt::LeftButton);
    crop.mouse(QEvent::MouseButtonRelease, release, Qt::LeftButton, Qt::NoButton);
    const QRect r = crop.last();
    EXPECT_EQ(r.topLeft(), QPoint(0, 0));
    EXPECT_LT(r.width(), 4000);
    EXPECT_EQ(r.height(), 3000);
}

TEST(CropFrame, EndRemovesTheFrameAndItsReports)
{
    Crop crop(QSize(1000, 800));
    crop.view.endImageCrop(); // nothing to end
    EXPECT_EQ(crop.frame(), nullptr);
    crop.view.beginImageCrop(QRect(100, 100, 300, 300));
    QGraphicsItem* handle = crop.handle(CropCenter);
    ASSERT_NE(handle, nullptr);
    crop.view.endImageCrop();
    EXPECT_EQ(crop.frame(), nullptr);
    const int reports = int(crop.spy.count());
    crop.view.zoom(float(crop.view.currentScale() * 1.5));
    EXPECT_EQ(crop.spy.count(), reports);
    // A new crop makes a new frame.
    crop.view.setImageCrop(QRect(0, 0, 500, 400), false);
    ASSERT_NE(crop.frame(), nullptr);
    EXPECT_EQ(crop.last(), QRect(0, 0, 500, 400));
}

// The Crop panel in the editor: the selection's numbers follow the frame
// dragged in the after view, the proportions chosen from the list (worked
// out by hand), Free and the section reset releasing the proportion, and
// leaving the panel showing the cut photo.

#include "tool_panel_test_util.h"

#include "panels/PXCropFrame.h"
#include "pipeline/PXImageCompose.h"
#include "viewer/PXCropItem.h"
#include "widgets/QHistogramWidget.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace paneltest;

namespace {

struct CropEditor : PanelEditor
{
    PXCropFrame* crop = nullptr;

    CropEditor(QSize size, int turns = 0)
    {
        open(document(photo(size.width(), size.height())));
        for (int i = 0; i < turns; ++i)
            page.rotateRight();
        settle();
        choose(PXToolsFrame::Crop);
        crop = panel<PXCropFrame>(PXToolsFrame::Crop);
    }
    QString number(const char* edit) const { return crop->findChild<QLineEdit*>(QLatin1String(edit))->text(); }
    // Width, height, x and y as the panel shows them.
    QRect shown() const
    {
        return QRect(number("xPosEdit").toInt(), number("yPosEdit").toInt(), number("widthEdit").toInt(),
                     number("heightEdit").toInt());
    }
    PXCropItem* frame() const { return view()->cropFrame(); }
    // Places the frame as a finished drag would leave it.
    void place(const QRect& r) { frame()->setCropRect(r, false); settle(); }
    void chooseRatio(const char* text)
    {
        const int index = crop->ratioBox()->findText(QLatin1String(text));
        ASSERT_GE(index, 0) << text;
        clickComboItem(crop->ratioBox(), index);
    }
};

} // namespace

TEST(CropPanel, ProportionRectanglesWorkedOutByHand)
{
    // (selection, proportion, turned photo size) -> selection.
    struct Case
    {
        QRect selection;
        int ratio;
        QSize display;
        QRect expected;
    };
    const Case cases[] = {
        // 1000 x 1000 * 9 / 16 = 562.5, rounded up.
        {{100, 200, 1000, 1000}, 8, {4000, 3000}, {100, 200, 1000, 563}},
        {{100, 200, 1000, 1000}, 3, {4000, 3000}, {100, 200, 1000, 1500}},
        {{3500, 0, 500, 3000}, 1, {4000, 3000}, {3500, 0, 500, 500}},
        // 1000 * 2 / 3 = 666.7 passes the bottom: the height 200 decides,
        // 200 * 3 / 2 = 300.
        {{0, 2800, 1000, 200}, 2, {4000, 3000}, {0, 2800, 300, 200}},
        // Turned a quarter: 4000 high, so 1500 would pass the bottom from
        // 3000; 1000 high allows 1000 * 2 / 3 = 666.7 wide.
        {{0, 3000, 1000, 1000}, 3, {3000, 4000}, {0, 3000, 667, 1000}},
        {{0, 0, 4000, 3000}, 8, {4000, 3000}, {0, 0, 4000, 2250}},
        {{0, 0, 4000, 3000}, 9, {4000, 3000}, {0, 0, 4000, 2500}},
        {{10, 10, 700, 700}, 6, {4000, 3000}, {10, 10, 700, 500}},
        // Free and indexes off the list leave the selection.
        {{100, 200, 1000, 1000}, 0, {4000, 3000}, {100, 200, 1000, 1000}},
        {{100, 200, 1000, 1000}, 10, {4000, 3000}, {100, 200, 1000, 1000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PXCropFrame::ratioRect(c.selection, c.ratio, c.display), c.expected) << c.ratio;
}

TEST(CropPanel, TurnedRectanglesCoverTheTurnedPixels)
{
    // A white rectangle on black, turned as the views turn the photo: the
    // white pixels of the turned image are the turned rectangle, and taking
    // it back gives the rectangle again. Odd and even sides both.
    for (QSize size : {QSize(40, 30), QSize(41, 27)}) {
        const QRect r(3, 5, 11, 7);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::black);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                image.setPixel(x, y, qRgb(255, 255, 255));
        for (int rotation : {0, 90, 180, 270}) {
            const QImage turned = PXImageCompose::turned(image, rotation);
            QRect white;
            for (int y = 0; y < turned.height(); ++y)
                for (int x = 0; x < turned.width(); ++x)
                    if (qRed(turned.pixel(x, y)) == 255)
                        white |= QRect(x, y, 1, 1);
            const QRect mapped = PXImageCompose::turnedRect(r, rotation, size.width(), size.height());
            EXPECT_EQ(mapped, white) << rotation << " " << size.width();
            EXPECT_EQ(PXImageCompose::unturnedRect(mapped, rotation, size.width(), size.height()), r) << rotation;
        }
    }
}

TEST(CropPanel, ListOfProportions)
{
    PXCropFrame panel;
    const QStringList expected = {"Free", "Square", "3:2", "2:3", "4:3", "3:4", "7:5", "5:7", "16:9", "16:10"};
    ASSERT_EQ(panel.ratioBox()->count(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(panel.ratioBox()->itemText(i), expected[i]);
    EXPECT_EQ(panel.ratioBox()->currentIndex(), 0);
    EXPECT_EQ(panel.cropSection()->actionName, QStringLiteral("crop"));
    EXPECT_EQ(panel.objectName(), QStringLiteral("PXCropFrame"));
    EXPECT_EQ(panel.maximumWidth(), 240);
    EXPECT_TRUE(panel.selection().isNull());
}

TEST(CropPanel, ActivationFramesTheWholePhotoAndShowsItsNumbers)
{
    CropEditor e(QSize(4000, 3000));
    EXPECT_TRUE(e.page.isCropping());
    ASSERT_NE(e.frame(), nullptr);
    EXPECT_TRUE(e.frame()->isVisible());
    EXPECT_EQ(e.frame()->cropRect(), QRectF(0, 0, 4000, 3000));
    EXPECT_EQ(e.shown(), QRect(0, 0, 4000, 3000));
    EXPECT_FALSE(e.crop->histogram()->histogramValues().isEmpty());
    EXPECT_EQ(e.doc->requests, 0) << "the panel itself starts no run";
}

TEST(CropPanel, ProportionsChosenFromTheListMoveTheFrame)
{
    struct Case
    {
        int turns;
        QRect placed;
        const char* ratio;
        QRect expected;
        QRect documentCrop;
    };
    const Case cases[] = {
        {0, {100, 200, 1000, 1000}, "16:9", {100, 200, 1000, 563}, {100, 200, 1000, 563}},
        {0, {100, 200, 1000, 1000}, "2:3", {100, 200, 1000, 1500}, {100, 200, 1000, 1500}},
        {0, {3500, 0, 500, 3000}, "Square", {3500, 0, 500, 500}, {3500, 0, 500, 500}},
        {0, {0, 2800, 1000, 200}, "3:2", {0, 2800, 300, 200}, {0, 2800, 300, 200}},
        // A quarter turn: the numbers and the bounds are the turned photo's;
        // the document keeps the crop in the unturned photo, where the
        // turned photo's columns 0..666 are the rows 3000 - 667 = 2333 to
        // 2999 and its rows 3000..3999 the columns 3000..3999.
        {1, {0, 3000, 1000, 1000}, "2:3", {0, 3000, 667, 1000}, {3000, 2333, 1000, 667}},
    };
    for (const Case& c : cases) {
        CropEditor e(QSize(4000, 3000), c.turns);
        // The frame starts around the whole turned photo.
        EXPECT_EQ(e.shown(), c.turns == 1 ? QRect(0, 0, 3000, 4000) : QRect(0, 0, 4000, 3000));
        e.place(c.placed);
        EXPECT_EQ(e.shown(), c.placed);
        e.chooseRatio(c.ratio);
        EXPECT_EQ(e.crop->ratioBox()->currentText(), QLatin1String(c.ratio));
        EXPECT_EQ(e.shown(), c.expected) << c.ratio;
        EXPECT_EQ(e.crop->selection(), c.expected) << c.ratio;
        EXPECT_EQ(e.frame()->cropRect().toRect(), c.expected) << c.ratio;
        EXPECT_TRUE(e.frame()->keepsRatio());
        EXPECT_EQ(e.doc->transform.crop, c.documentCrop) << c.ratio;
    }
}

TEST(CropPanel, DraggedHandlesShowTheirNumbers)
{
    // One photo pixel per screen pixel, so the drag's distances are pixels.
    CropEditor e(QSize(600, 400));
    e.view()->zoom(1.0f);
    settle();
    QWidget* viewport = e.view()->viewport();
    auto toViewport = [&](QPointF imagePoint) {
        QGraphicsPixmapItem* item = e.view()->imageItem();
        return e.view()->mapFromScene(item->mapToScene(item->offset() + imagePoint));
    };
    // The top-left corner, down and right by (50, 40).
    QPoint at = toViewport(QPointF(0, 0));
    pxtest::sendMouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton);
    for (int i = 0; i < 5; ++i) {
        at += QPoint(10, 8);
        pxtest::sendMouse(viewport, QEvent::MouseMove, at, Qt::LeftButton);
    }
    pxtest::sendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::NoButton);
    settle();
    EXPECT_EQ(e.shown(), QRect(50, 40, 550, 360));
    // The right side, left by 100.
    at = toViewport(QPointF(600, 200));
    pxtest::sendMouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton);
    at += QPoint(-100, 0);
    pxtest::sendMouse(viewport, QEvent::MouseMove, at, Qt::LeftButton);
    pxtest::sendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::NoButton);
    settle();
    EXPECT_EQ(e.shown(), QRect(50, 40, 450, 360));
    EXPECT_EQ(e.doc->transform.crop, QRect(50, 40, 450, 360));
}

TEST(CropPanel, FreeAndTheResetReleaseTheProportion)
{
    CropEditor e(QSize(4000, 3000));
    e.place(QRect(100, 200, 1000, 1000));
    e.chooseRatio("16:9");
    ASSERT_TRUE(e.frame()->keepsRatio());
    // Free: the frame stays where it is and is free again.
    e.chooseRatio("Free");
    EXPECT_FALSE(e.frame()->keepsRatio());
    EXPECT_EQ(e.shown(), QRect(100, 200, 1000, 563));

    e.chooseRatio("4:3");
    ASSERT_TRUE(e.frame()->keepsRatio());
    QTest::mouseClick(resetButton(e.crop->cropSection()), Qt::LeftButton);
    settle();
    EXPECT_FALSE(e.frame()->keepsRatio());
    EXPECT_EQ(e.shown(), QRect(0, 0, 4000, 3000));
    EXPECT_EQ(e.crop->ratioBox()->currentIndex(), 0);
    EXPECT_EQ(e.doc->requests, 0);
}

TEST(CropPanel, LeavingShowsTheCutPhotoMarkedUnsavedAndComingBackStartsAtTheCrop)
{
    CropEditor e(QSize(4000, 3000));
    EXPECT_FALSE(e.page.hasUnsavedChanges);
    e.chooseRatio("16:9");
    // While cropping the after view shows the whole photo.
    EXPECT_EQ(e.page.afterImage().size(), QSize(4000, 3000));
    e.choose(PXToolsFrame::Adjusting);
    EXPECT_FALSE(e.page.isCropping());
    EXPECT_FALSE(e.frame() && e.frame()->isVisible());
    EXPECT_EQ(e.page.afterImage().size(), QSize(4000, 2250));
    EXPECT_TRUE(e.page.hasUnsavedChanges);
    EXPECT_EQ(e.crop->ratioBox()->currentIndex(), 0);

    e.choose(PXToolsFrame::Crop);
    EXPECT_TRUE(e.page.isCropping());
    EXPECT_EQ(e.shown(), QRect(0, 0, 4000, 2250));
    EXPECT_EQ(e.crop->ratioBox()->currentText(), QStringLiteral("Free"));
    EXPECT_FALSE(e.frame()->keepsRatio());
}

TEST(CropPanel, RevertWhileCroppingFramesTheWholePhotoAgain)
{
    CropEditor e(QSize(800, 600));
    e.place(QRect(100, 100, 300, 300));
    e.chooseRatio("Square");
    e.page.restore();
    settle();
    EXPECT_EQ(e.shown(), QRect(0, 0, 800, 600));
    EXPECT_TRUE(e.page.isCropping());
    EXPECT_FALSE(e.frame()->keepsRatio());
}

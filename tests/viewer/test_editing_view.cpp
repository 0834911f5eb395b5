/*
 * Checks the face rectangles of the editing view: their enlarged geometry, selection colours,
 * double-click reports, and how they fare when the image is replaced or zoomed. Each test builds a
 * shown View, hands it image-pixel rectangles through setFaces, and reads back both the pixel
 * rectangles and the graphics items made from them. Faces start hidden, so tests that need them
 * visible call showFaceItems after setFaces.
 */
#include "editing_test_util.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using editingtest::View;

namespace {

const QColor kSelected(67, 156, 243);
const QColor kNormal(191, 191, 191);

QList<QRect> threeFaces()
{
    return {QRect(40, 60, 100, 100), QRect(300, 80, 120, 120), QRect(520, 200, 90, 90)};
}

} // namespace

TEST(EditingView, FacesStartHiddenAndEnlargedInItemCoordinates)
{
    View v(QSize(800, 600));
    v.view.setFaces(threeFaces());
    ASSERT_EQ(v.view.faceRectItems().size(), 3);
    ASSERT_EQ(v.view.faceRectangles().size(), 3);
    // Each side moves out by 2 pixels. QRect corners are inclusive: x runs from 40 to 139 before
    // and 38 to 141 after, which makes the width 104.
    EXPECT_EQ(v.view.faceRectangles()[0], QRect(QPoint(38, 58), QPoint(141, 161)));
    // One image pixel per item unit at a device pixel ratio of 1; the
    // enlarged rectangle is 104 pixels wide.
    const qreal f = v.item()->boundingRect().width() / 800.0;
    const QRectF expected(38 * f + v.origin().x(), 58 * f + v.origin().y(), 104 * f, 104 * f);
    EXPECT_EQ(v.view.faceRectItems()[0]->rect(), expected);
    for (PXGraphicsRectItem* item : v.view.faceRectItems()) {
        EXPECT_FALSE(item->isVisible());
        EXPECT_EQ(item->parentItem(), v.item());
        EXPECT_EQ(item->acceptedMouseButtons(), Qt::LeftButton);
    }
}

TEST(EditingView, FaceAtTheBorderReachesBeyondTheImage)
{
    View v(QSize(400, 300));
    v.view.setFaces({QRect(0, 0, 50, 50)});
    // The enlarged rectangle is not clipped to the image: 0 to 49 becomes -2 to 51.
    EXPECT_EQ(v.view.faceRectangles()[0], QRect(QPoint(-2, -2), QPoint(51, 51)));
    EXPECT_LT(v.view.faceRectItems()[0]->rect().left(), v.origin().x());
}

TEST(EditingView, EmptyListOrNoImageLeavesNoRectangles)
{
    View v(QSize(400, 300));
    v.view.setFaces(threeFaces());
    v.view.setFaces({});
    EXPECT_TRUE(v.view.faceRectItems().isEmpty());
    EXPECT_TRUE(v.view.faceRectangles().isEmpty());

    // This view was never given an image, so setFaces has no pixmap item to attach rectangles to.
    EditingGraphicsImageViewer empty;
    empty.setFaces(threeFaces());
    EXPECT_TRUE(empty.faceRectItems().isEmpty());
}

TEST(EditingView, ShowFaceItemsMarksTheSelectedOne)
{
    View v(QSize(800, 600));
    v.view.setFaces(threeFaces());
    struct Case
    {
        bool show;
        int selected;
    };
    // With three faces, -1 and 7 match no index, so all are shown in the normal colour. The last
    // case hides the faces, yet face 0 must still carry the selected state and colour.
    for (const Case c : {Case{true, 1}, Case{true, -1}, Case{true, 7}, Case{false, 0}}) {
        v.view.showFaceItems(c.show, c.selected);
        const auto& items = v.view.faceRectItems();
        for (int i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->isVisible(), c.show) << c.selected;
            EXPECT_EQ(items[i]->state(), i == c.selected) << c.selected;
            EXPECT_EQ(items[i]->currentColor(), i == c.selected ? kSelected : kNormal);
        }
    }
}

TEST(EditingView, DoubleClickSelectsTheFaceAndReportsItsIndex)
{
    View v(QSize(800, 600));
    v.view.setFaces(threeFaces());
    // Hidden items receive no mouse events, so the faces must be shown first. Selecting face 0
    // here means the double click has to move the selection to face 2.
    v.view.showFaceItems(true, 0);
    QSignalSpy spy(&v.view, &EditingGraphicsImageViewer::faceItemDoubleClicked);
    PXGraphicsRectItem* third = v.view.faceRectItems()[2];
    const QPoint at = v.toViewport(third->rect().center());
    // The second round double-clicks a face that is already selected: it must report the same
    // values again and stay selected, not toggle off.
    for (int round = 0; round < 2; ++round) {
        v.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        v.mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        v.mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        v.mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    ASSERT_EQ(spy.count(), 2);
    for (const auto& args : spy) {
        EXPECT_EQ(args.at(0).toInt(), 2);
        EXPECT_EQ(args.at(1).toInt(), 1);
    }
    const auto& items = v.view.faceRectItems();
    EXPECT_FALSE(items[0]->state());
    EXPECT_FALSE(items[1]->state());
    EXPECT_TRUE(items[2]->state());
}

TEST(EditingView, NewImageDropsFacesAnUpdateKeepsThem)
{
    View v(QSize(800, 600));
    v.view.setFaces(threeFaces());
    v.view.updateDisplayImage(editingtest::pixmap(800, 600));
    EXPECT_EQ(v.view.faceRectItems().size(), 3);
    v.view.displayImage(editingtest::pixmap(800, 600));
    EXPECT_TRUE(v.view.faceRectItems().isEmpty());
    EXPECT_TRUE(v.view.faceRectangles().isEmpty());
}

TEST(EditingView, FacesFollowTheZoom)
{
    View v(QSize(800, 600));
    v.view.setFaces(threeFaces());
    v.view.showFaceItems(true, 0);
    PXGraphicsRectItem* face = v.view.faceRectItems()[0];
    const QRect before = v.view.mapFromScene(face->sceneBoundingRect()).boundingRect();
    v.view.zoom(float(v.view.currentScale() * 2.0));
    const QRect after = v.view.mapFromScene(face->sceneBoundingRect()).boundingRect();
    // mapFromScene rounds to whole viewport pixels and doubling also doubles the rounding error in
    // the first width, hence the tolerance of 3.
    EXPECT_NEAR(after.width(), before.width() * 2.0, 3.0);
}

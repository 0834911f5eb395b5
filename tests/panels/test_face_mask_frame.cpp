// The Face Mosaic panel in the editor: one record per face, the faces'
// rectangles in the after view, a face chosen by double-clicking its
// rectangle, one run per choice and what the runs cover.

#include "tool_panel_test_util.h"

#include "panels/PXFaceMaskFrame.h"
#include "pipeline/PXFaceEngineController.h"

#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

using namespace paneltest;

namespace {

// All three lie inside the 400 x 300 photo and are well apart: face 1 ends at x 279 and face 2
// starts at x 300. A mask that reaches the wrong face can therefore be told from one that spills a
// little over its edge.
const std::vector<QRect> kThreeFaces = {QRect(40, 60, 100, 100), QRect(200, 50, 80, 80), QRect(300, 180, 64, 64)};

struct MaskEditor : PanelEditor
{
    PXFaceMaskFrame* mask = nullptr;

    // Opens the photo first and chooses the panel afterwards, so a test starts with the faces
    // already known to the document and the panel active.
    explicit MaskEditor(const std::vector<QRect>& faces, QSize size = QSize(400, 300))
    {
        open(document(photo(size.width(), size.height()), faces));
        choose(PXToolsFrame::FaceMask);
        mask = panel<PXFaceMaskFrame>(PXToolsFrame::FaceMask);
    }
    // The name must be an object name used in the panel: findChild() gives null for any other, and
    // the callers use the result straight away.
    QCheckBox* check(const char* name) const { return mask->findChild<QCheckBox*>(QLatin1String(name)); }
    void click(const char* name)
    {
        clickCheckBox(check(name));
    }
    // The checked box of each group, by object name.
    QStringList checked() const
    {
        // The names come in the fixed order type, strength, shape, so a test can compare the whole
        // list. A group with two boxes checked would give four names, and one with none only two,
        // and either fails the comparison.
        QStringList names;
        for (const char* n : {"nomaskChck", "mosaicChck", "glassChck", "lowChck", "mediumChck", "highChck",
                              "roundedChck", "ellipseChck"}) {
            if (check(n)->isChecked())
                names << QLatin1String(n);
        }
        return names;
    }
    bool strengthAndShapeEnabled() const
    {
        // Both flags survive only if all five boxes agree. With one box enabled and four disabled
        // both end up false; the expectation then fails, but the function still goes on and
        // returns false.
        bool all = true, none = true;
        for (const char* n : {"lowChck", "mediumChck", "highChck", "roundedChck", "ellipseChck"}) {
            all = all && check(n)->isEnabled();
            none = none && !check(n)->isEnabled();
        }
        EXPECT_TRUE(all || none) << "the strength and shape boxes go together";
        return all;
    }
    QWidget* warning() const { return mask->findChild<QWidget*>(QStringLiteral("warningWidget")); }
    QWidget* controls() const { return mask->findChild<QWidget*>(QStringLiteral("faceMasoicWidget")); }
};

// How many pixels of `rect` differ between the two images.
int changedIn(const QImage& a, const QImage& b, const QRect& rect)
{
    int n = 0;
    // Cutting the rectangle to the first image keeps pixel() in range, and one wholly outside
    // counts 0. The second image must be at least as large as the first.
    const QRect r = rect.intersected(a.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// Whether the images differ anywhere outside the rectangles (and the two
// pixels round them that the rounded box's smoothed outline may touch).
bool changedOutside(const QImage& a, const QImage& b, const std::vector<QRect>& rects)
{
    // Stops at the first pixel that differs. With the margin, face 0 at (40, 60) covers x 38 to
    // 141 and y 58 to 161; a change at x 142 counts as outside. With an empty list the whole image
    // is compared.
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            bool inside = false;
            for (const QRect& r : rects)
                inside = inside || r.adjusted(-2, -2, 2, 2).contains(x, y);
            if (!inside && a.pixel(x, y) != b.pixel(x, y))
                return true;
        }
    }
    return false;
}

QImage rgb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(FaceMosaicPanel, WithoutAFaceTheNoticeStandsInForTheControls)
{
    MaskEditor e({});
    EXPECT_TRUE(e.warning()->isVisible());
    EXPECT_FALSE(e.controls()->isVisible());
    EXPECT_EQ(e.mask->findChild<QLabel*>(QStringLiteral("faceLabel"))->text(),
              QStringLiteral("Failed to recognize face, It is either obscured or too small."));
    EXPECT_FALSE(e.mask->findChild<QLabel*>(QStringLiteral("iconLabel"))->pixmap().isNull());
    EXPECT_FALSE(resetButton(e.mask->maskSection())->isEnabled());
    // Without faces the view gets no rectangles either, so there is nothing to double-click.
    EXPECT_TRUE(e.view()->faceRectItems().isEmpty());
    EXPECT_EQ(e.doc->requests, 0);
}

TEST(FaceMosaicPanel, ActivationShowsEveryFaceWithTheFirstSelectedAndRunsNothing)
{
    MaskEditor e(kThreeFaces);
    EXPECT_FALSE(e.warning()->isVisible());
    EXPECT_TRUE(e.controls()->isVisible());
    const auto& items = e.view()->faceRectItems();
    // The count has to be certain before the loop indexes the list.
    ASSERT_EQ(items.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(items[i]->isVisible()) << i;
        EXPECT_EQ(items[i]->state(), i == 0) << i;
        // The view draws each face 2 pixels larger all round.
        EXPECT_EQ(e.view()->faceRectangles()[i], kThreeFaces[size_t(i)].adjusted(-2, -2, 2, 2)) << i;
    }
    // One box is checked in each of the three groups even while no mask is set; strength and shape
    // keep their defaults but are disabled until a type is chosen.
    EXPECT_EQ(e.checked(), QStringList({"nomaskChck", "lowChck", "roundedChck"}));
    EXPECT_FALSE(e.strengthAndShapeEnabled());
    EXPECT_EQ(e.mask->selectedFace(), 0);
    ASSERT_EQ(e.mask->maskSettings().masks.size(), 3);
    EXPECT_EQ(e.doc->requests, 0);
    const QString tip = e.mask->findChild<QLabel*>(QStringLiteral("tipsLabel"))->text();
    EXPECT_EQ(tip, QStringLiteral("Double click face rectangle to switch face."));
}

TEST(FaceMosaicPanel, ChoicesRunOnceEachAndDoubleClicksSwitchFaces)
{
    MaskEditor e(kThreeFaces);
    // Taken before the first choice, as the reference that all later results are compared with.
    const QImage original = rgb(e.page.afterImage());

    e.click("mosaicChck");
    EXPECT_EQ(e.doc->requests, 1);
    EXPECT_TRUE(e.strengthAndShapeEnabled());
    ASSERT_TRUE(e.doc->settleRuns());
    const QImage first = rgb(e.page.afterImage());
    // Face 0 has 100 x 100 = 10000 pixels, so a tenth of them must change; a mask need not alter
    // every pixel, since some may already have the new colour.
    EXPECT_GT(changedIn(first, original, kThreeFaces[0]), 1000);
    EXPECT_FALSE(changedOutside(first, original, {kThreeFaces[0]}));
    // The face rectangles stay on the new result.
    EXPECT_EQ(e.view()->faceRectItems().size(), 3);

    // Face 1, by double-clicking its rectangle: its own record, no run.
    e.doubleClickFace(1);
    EXPECT_EQ(e.mask->selectedFace(), 1);
    EXPECT_TRUE(e.view()->faceRectItems()[1]->state());
    EXPECT_EQ(e.checked(), QStringList({"nomaskChck", "lowChck", "roundedChck"}));
    EXPECT_FALSE(e.strengthAndShapeEnabled());
    EXPECT_EQ(e.doc->requests, 1);

    // Two choices in a row without waiting between them: each still counts as a request, and the
    // picture is read only when the runs have settled.
    e.click("glassChck");
    e.click("highChck");
    EXPECT_EQ(e.doc->requests, 3);
    const auto& masks = e.mask->maskSettings().masks;
    ASSERT_EQ(masks.size(), 3);
    EXPECT_EQ(masks[0].type, PXFaceMask::Mosaic);
    EXPECT_EQ(masks[0].strength, PXFaceMask::Low);
    EXPECT_EQ(masks[0].shape, PXFaceMask::RoundedBox);
    EXPECT_EQ(masks[1].type, PXFaceMask::Blur);
    EXPECT_EQ(masks[1].strength, PXFaceMask::High);
    EXPECT_EQ(masks[1].shape, PXFaceMask::RoundedBox);
    EXPECT_EQ(masks[2].type, PXFaceMask::None);
    ASSERT_TRUE(e.doc->settleRuns());
    const QImage third = rgb(e.page.afterImage());
    // Both faces hidden, from the photo as it was: face 0 as the first run
    // left it, the third face and the rest untouched.
    EXPECT_EQ(changedIn(third, first, kThreeFaces[0]), 0);
    // Face 1 has 80 x 80 = 6400 pixels, so the same limit asks for nearly a sixth of them here.
    EXPECT_GT(changedIn(third, original, kThreeFaces[1]), 1000);
    EXPECT_FALSE(changedOutside(third, original, {kThreeFaces[0], kThreeFaces[1]}));

    // The selected face again: nothing changes.
    e.doubleClickFace(1);
    EXPECT_EQ(e.checked(), QStringList({"glassChck", "highChck", "roundedChck"}));
    EXPECT_EQ(e.doc->requests, 3);

    // Back to face 0, whose record differs in type and strength; then an
    // ellipse for it.
    e.doubleClickFace(0);
    EXPECT_EQ(e.checked(), QStringList({"mosaicChck", "lowChck", "roundedChck"}));
    EXPECT_EQ(e.doc->requests, 3);
    e.click("ellipseChck");
    EXPECT_EQ(e.doc->requests, 4);
    // Going to the other face and back makes the boxes load from the record again, which shows
    // that the ellipse was stored with face 0 and not merely left checked.
    e.doubleClickFace(1);
    e.doubleClickFace(0);
    EXPECT_EQ(e.checked(), QStringList({"mosaicChck", "lowChck", "ellipseChck"}));
    EXPECT_EQ(e.doc->requests, 4);
}

TEST(FaceMosaicPanel, ResetPutsEveryFaceBackToNoneInOneRun)
{
    MaskEditor e(kThreeFaces);
    const QImage original = rgb(e.page.afterImage());
    e.click("mosaicChck");
    // Faces 0 and 2 are masked and face 2 is the selected one, so a reset that reached only the
    // selected face would leave the mosaic on face 0.
    e.doubleClickFace(2);
    e.click("glassChck");
    ASSERT_TRUE(e.doc->settleRuns());
    const int before = e.doc->requests;
    QTest::mouseClick(resetButton(e.mask->maskSection()), Qt::LeftButton);
    settle();
    EXPECT_EQ(e.doc->requests, before + 1);
    for (const PXFaceMask& m : e.mask->maskSettings().masks) {
        EXPECT_EQ(m.type, PXFaceMask::None);
        EXPECT_EQ(m.strength, PXFaceMask::Low);
        EXPECT_EQ(m.shape, PXFaceMask::RoundedBox);
    }
    EXPECT_EQ(e.checked(), QStringList({"nomaskChck", "lowChck", "roundedChck"}));
    ASSERT_TRUE(e.doc->settleRuns());
    // The match has to be exact: with every mask at None no pixel may keep a trace of the earlier
    // runs.
    EXPECT_EQ(rgb(e.page.afterImage()), original);
}

TEST(FaceMosaicPanel, IndexesOffTheListSelectNothing)
{
    MaskEditor e(kThreeFaces);
    // Face 1 is chosen first because face 0 is the default; falling back to 0 on a bad index would
    // otherwise go unnoticed.
    e.doubleClickFace(1);
    // Valid indexes are 0 to 2, so these are one below, one above and one far off. They are sent
    // through the tools frame because no rectangle exists that could be clicked for them.
    for (int index : {-1, 3, 100}) {
        e.tools.setFaceStatus(index, 1);
        EXPECT_EQ(e.mask->selectedFace(), 1) << index;
    }
    e.click("mosaicChck");
    EXPECT_EQ(e.mask->maskSettings().masks[1].type, PXFaceMask::Mosaic);
}

TEST(FaceMosaicPanel, TurningKeepsTheRecordsAndMovesTheRectangles)
{
    MaskEditor e(kThreeFaces);
    // The last face is used so that a selection or record that fell back to face 0 during the turn
    // would show.
    e.doubleClickFace(2);
    e.click("mosaicChck");
    e.page.rotateRight();
    settle();
    // A quarter turn of the 400 x 300 photo: (x, y, w, h) goes to
    // (300 - y - h, x, h, w).
    const std::vector<QRect> turned = {QRect(140, 40, 100, 100), QRect(170, 200, 80, 80), QRect(56, 300, 64, 64)};
    // Face 1 at (200, 50) with side 80, for example, lands at x 300 - 50 - 80 = 170 and y 200. The
    // order of the faces stays the same, which is what keeps each record with its face.
    const auto& items = e.view()->faceRectItems();
    ASSERT_EQ(items.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(e.view()->faceRectangles()[i], turned[size_t(i)].adjusted(-2, -2, 2, 2)) << i;
        EXPECT_TRUE(items[i]->isVisible());
        EXPECT_EQ(items[i]->state(), i == 2) << i;
    }
    EXPECT_EQ(e.mask->maskSettings().masks[2].type, PXFaceMask::Mosaic);
    EXPECT_EQ(e.mask->selectedFace(), 2);
    // The turned rectangles are still where a double-click finds them.
    e.doubleClickFace(0);
    EXPECT_EQ(e.mask->selectedFace(), 0);
}

TEST(FaceMosaicPanel, FacesOutsideTheCropAreLeftOutAndTheRestMoveWithIt)
{
    auto doc = document(photo(400, 300), kThreeFaces);
    tagTransformInfo t = doc->transform;
    // The crop is set before the document is opened, so the panel sees it on activation. It begins
    // at x 150 and face 0 ends at x 139, so that face drops out and only two records are made.
    t.crop = QRect(150, 0, 250, 300);
    doc->setTransformInfo(t);
    PanelEditor e;
    e.open(doc);
    e.choose(PXToolsFrame::FaceMask);
    auto* mask = e.panel<PXFaceMaskFrame>(PXToolsFrame::FaceMask);
    ASSERT_EQ(mask->maskSettings().masks.size(), 2);
    // The left edges move by the crop's 150, so 200 becomes 50 and 300 becomes 150; the tops stay,
    // as the crop starts at y 0. These rectangles don't have the 2 pixel margin of the ones in the
    // view.
    EXPECT_EQ(mask->displayRects(), QList<QRect>({QRect(50, 50, 80, 80), QRect(150, 180, 64, 64)}));
}

TEST(FaceMosaicPanel, LeavingRemovesTheRectanglesAndComingBackStartsAtNone)
{
    MaskEditor e(kThreeFaces);
    e.click("mosaicChck");
    ASSERT_TRUE(e.doc->settleRuns());
    e.choose(PXToolsFrame::Adjusting);
    // Either way of clearing the view is accepted: the items may be gone or merely hidden.
    EXPECT_TRUE(e.view()->faceRectItems().isEmpty() || !e.view()->faceRectItems()[0]->isVisible());
    EXPECT_EQ(e.mask->selectedFace(), -1);
    EXPECT_TRUE(e.mask->maskSettings().masks.isEmpty());
    EXPECT_EQ(e.mask->engineController(), nullptr);

    // The records were dropped on leaving, so new ones are made for the three faces and the mosaic
    // set earlier on face 0 doesn't come back.
    e.choose(PXToolsFrame::FaceMask);
    EXPECT_EQ(e.view()->faceRectItems().size(), 3);
    EXPECT_EQ(e.checked(), QStringList({"nomaskChck", "lowChck", "roundedChck"}));
    for (const PXFaceMask& m : e.mask->maskSettings().masks)
        EXPECT_EQ(m.type, PXFaceMask::None);
}

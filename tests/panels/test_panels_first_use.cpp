// The tools frame builds a tool's panel when the user first chooses it:
// the window opens with the Adjust panel only, each selector click builds
// and shows its panel with the open document, and the dock keeps the size
// it has with every panel built.
#include "app/editor_test_util.h"

#include "panels/PXProcessingFrame.h"

#include <QRadioButton>
#include <QStackedLayout>
#include <QTest>

#include <gtest/gtest.h>

using namespace editortest;

TEST(PanelsOnFirstUse, EachClickBuildsAndShowsItsPanelWithTheDocument)
{
    Editor e;
    e.open(photo(320, 240));
    e.tools.show();   // the dock's content, as the main window shows it
    settle();
    const QSize hintAtStart = e.tools.sizeHint();
    const QSize sizeAtStart = e.tools.size();
    EXPECT_TRUE(e.tools.frameBuilt(PXToolsFrame::Adjusting));
    for (int i = 1; i < PXToolsFrame::FrameCount; ++i)
        EXPECT_FALSE(e.tools.frameBuilt(i)) << i;

    const int order[] = {PXToolsFrame::AI, PXToolsFrame::Face, PXToolsFrame::FaceMask, PXToolsFrame::Effect,
                         PXToolsFrame::Cartoon, PXToolsFrame::Style, PXToolsFrame::Crop, PXToolsFrame::Adjusting};
    int previous = PXToolsFrame::Adjusting;
    for (int id : order) {
        SCOPED_TRACE(id);
        QTest::mouseClick(e.tools.selectorButton(id), Qt::LeftButton);
        settle();
        ASSERT_TRUE(e.tools.frameBuilt(id));
        PXProcessingFrame* panel = e.tools.frame(id);
        EXPECT_EQ(e.tools.currentFrame, id);
        EXPECT_EQ(e.tools.frameStack()->currentWidget(), panel);
        EXPECT_EQ(e.tools.frameStack()->currentIndex(), id);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->dataSource, e.doc);
        EXPECT_EQ(panel->toolsFrame, &e.tools);
        EXPECT_TRUE(e.tools.selectorButton(id)->isChecked());
        EXPECT_FALSE(e.tools.frame(previous)->isVisible());
        // Built once: a second visit shows the same panel.
        previous = id;
    }
    QTest::mouseClick(e.tools.selectorButton(PXToolsFrame::Effect), Qt::LeftButton);
    settle();
    EXPECT_EQ(e.tools.frameStack()->currentWidget(), e.tools.frame(PXToolsFrame::Effect));
    EXPECT_EQ(e.tools.frameStack()->count(), PXToolsFrame::FrameCount);

    // A slot made current through the stack itself gets its panel too.
    {
        Editor other;
        other.open(photo(64, 48));
        other.tools.frameStack()->setCurrentIndex(PXToolsFrame::Crop);
        settle();
        EXPECT_EQ(other.tools.currentFrame, int(PXToolsFrame::Crop));
        EXPECT_EQ(other.tools.frameStack()->currentWidget(), other.tools.frame(PXToolsFrame::Crop));
        EXPECT_EQ(other.tools.frame(PXToolsFrame::Crop)->dataSource, other.doc);
    }

    // Every panel built, the dock asks for the size it asked for at start.
    EXPECT_EQ(e.tools.sizeHint(), hintAtStart);
    EXPECT_EQ(e.tools.size(), sizeAtStart);
}

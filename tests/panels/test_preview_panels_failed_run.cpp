// A choice whose run fails (its model is not installed) in the editor, with
// the mouse: the toast tells it, the photo stays, and the list goes back to
// the choice that made the photo, checked and framed, with the controller
// and the panel's record holding that look; the entry clicked is neither,
// so a second click on it tries again.

#include "panels/preview_list_test_util.h"

#include "app/hostile_test_env.h"
#include "imaging/PXErrors.h"
#include "panels/PXCartoonFrame.h"
#include "panels/PXStyleFrame.h"
#include "panels/PXToolsFrame.h"

#include <QAbstractButton>
#include <QRadioButton>
#include <QButtonGroup>
#include <QColor>

#include <gtest/gtest.h>

using namespace editortest;
using namespace previewtest;

namespace {

const QString kNotInstalled = QStringLiteral("This tool's model is not installed.");

// How light the top edge of an entry is drawn in the middle: the frame of a
// checked entry is light grey, that of the others dark.
int topEdgeLightness(QAbstractButton* button)
{
    const QImage shot = button->grab().toImage();
    int lightest = 0;
    for (int y = 0; y < 2; ++y)
        lightest = std::max(lightest, QColor(shot.pixel(shot.width() / 2, y)).lightness());
    return lightest;
}

std::vector<int> checkedIds(const PXPreviewListFrame& panel)
{
    std::vector<int> ids;
    for (QAbstractButton* b : panel.entryGroup()->buttons()) {
        if (b->isChecked())
            ids.push_back(panel.entryGroup()->id(b));
    }
    return ids;
}

template <typename Panel>
Panel* openPanel(Editor& e, int index)
{
    QTest::mouseClick(e.tools.selectorButton(index), Qt::LeftButton);
    settle();
    return qobject_cast<Panel*>(e.tools.frame(index));
}

} // namespace

TEST(PreviewPanelsFailedRun, TheAIPanelKeepsTheChoiceThatRan)
{
    Editor e;
    // Low-light recovery is installed (red and blue swapped), haze removal not.
    e.tools.replaceFrame(PXToolsFrame::AI, new AIFrameWithNetworks({PXAIParameters::AI_LOWLIGHT}));
    e.tools.resize(300, 900);
    e.tools.show();
    const QImage image = coffee(64, 48);
    e.open(image);
    auto* panel = openPanel<PXAIFrame>(e, PXToolsFrame::AI);
    ASSERT_NE(panel, nullptr);
    Results results(e.doc.get());

    clickEntry(*panel, PXAIParameters::AI_LOWLIGHT);
    ASSERT_TRUE(results.waitFor(1));
    ASSERT_EQ(results.codes[0], PX_OK);
    const QImage lowlight = e.after();
    ASSERT_FALSE(samePixels(lowlight, image));
    QAbstractButton* applied = panel->entryButton(PXAIParameters::AI_LOWLIGHT);
    QAbstractButton* missing = panel->entryButton(PXAIParameters::AI_DEHAZE);
    const int framed = topEdgeLightness(applied);
    const int plain = topEdgeLightness(missing);
    ASSERT_GT(framed, plain + 40);

    // Twice: an entry left checked would not even run on a second click.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        clickEntry(*panel, PXAIParameters::AI_DEHAZE);
        ASSERT_TRUE(results.waitFor(size_t(1 + attempt)));
        EXPECT_EQ(results.codes[size_t(attempt)], PX_ERR_MODEL_MISSING);
        EXPECT_EQ(hostiletest::toastCount(e.page, kNotInstalled), 1);
        EXPECT_TRUE(samePixels(e.after(), lowlight));
        EXPECT_EQ(checkedIds(*panel), std::vector<int>{PXAIParameters::AI_LOWLIGHT});
        EXPECT_FALSE(missing->isChecked());
        EXPECT_EQ(topEdgeLightness(missing), plain);
        EXPECT_EQ(topEdgeLightness(applied), framed);
        EXPECT_EQ(panel->aiParameters().function, PXAIParameters::AI_LOWLIGHT);
        EXPECT_EQ(panel->engineController()->aiEngineParam().function, PXAIParameters::AI_LOWLIGHT);
    }

    // The next choice that runs starts from the photo as attached, as always.
    clickEntry(*panel, PXAIParameters::AI_NONE);
    ASSERT_TRUE(results.waitFor(4));
    EXPECT_EQ(results.codes[3], PX_OK);
    EXPECT_TRUE(samePixels(e.after(), image));
    EXPECT_EQ(checkedIds(*panel), std::vector<int>{PXAIParameters::AI_NONE});
}

TEST(PreviewPanelsFailedRun, TheStylePanelsKeepOriginal)
{
    struct Case
    {
        int panel;
        int style;
    };
    for (const Case c : {Case{PXToolsFrame::Style, PXStyleMonet}, Case{PXToolsFrame::Cartoon, PXStyleClassic}}) {
        SCOPED_TRACE(c.panel);
        Editor e;
        e.tools.resize(300, 900);
        e.tools.show();
        const QImage image = coffee(64, 48);
        e.open(image);
        auto* panel = openPanel<PXStylizeListFrame>(e, c.panel);
        ASSERT_NE(panel, nullptr);
        Results results(e.doc.get());
        clickEntry(*panel, c.style);
        ASSERT_TRUE(results.waitFor(1));
        EXPECT_EQ(results.codes[0], PX_ERR_MODEL_MISSING);
        EXPECT_EQ(hostiletest::toastTexts(e.page), QStringList{kNotInstalled});
        EXPECT_TRUE(samePixels(e.after(), image));
        EXPECT_EQ(checkedIds(*panel), std::vector<int>{PXStyleOriginal});
        EXPECT_GT(topEdgeLightness(panel->entryButton(PXStyleOriginal)),
                  topEdgeLightness(panel->entryButton(c.style)) + 40);
        EXPECT_EQ(panel->engineController()->styleId.load(), PXStyleOriginal);
    }
}

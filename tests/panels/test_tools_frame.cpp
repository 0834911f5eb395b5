/*
 * Checks how the tools frame switches between its eight panels and which of them gets the
 * document, the activation calls and the face index. Recording panels take the place of the real
 * ones and write their calls to one shared log, to which the frame's own change signal is added as
 * well. Comparing that log with a list of strings therefore checks the order of the calls as well
 * as their presence. The tests clear the log between steps, so an expected list covers one action.
 * The last test uses a panel without the frame, to check how its connections to a document are
 * replaced.
 */
#include "app/editor_test_util.h"

#include "panels/PXProcessingFrame.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QStackedLayout>

#include <gtest/gtest.h>

using namespace editortest;

namespace {

// A panel that writes down what the tools frame asks of it.
class RecordingPanel : public PXProcessingFrame
{
    Q_OBJECT
public:
    // The log is borrowed, not owned, and must be alive whenever the panel is called.
    RecordingPanel(int id, QStringList* log) : m_id(id), m_log(log) {}

    void setEngineDataSource(std::shared_ptr<PXEngineDataSource> source) override
    {
        // The base runs first, because the lines after it read the dataSource it has stored. A
        // null document is logged with the suffix, as in "0:set-empty".
        PXProcessingFrame::setEngineDataSource(source);
        *m_log << QStringLiteral("%1:set%2").arg(m_id).arg(dataSource ? "" : "-empty");
        // Connects again at each hand-over, even of the same document. The count stays right
        // because the base has dropped the earlier connection by then.
        if (dataSource)
            connect(dataSource.get(), &PXEngineDataSource::dataRestored, this, [this]() { ++restored; });
    }
    void activate() override { *m_log << QStringLiteral("%1:activate").arg(m_id); }
    void deactive() override
    {
        *m_log << QStringLiteral("%1:deactive").arg(m_id);
        // Panels that were never given a document are deactivated too when the tools are left,
        // hence the null check.
        if (dataSource)
            disconnect(dataSource.get(), nullptr, this, nullptr);
    }

    int restored = 0;
    // The value -100 means that no index has arrived; the tests never send it.
    int faceIndex = -100;

public Q_SLOTS:
    void setFaceIndex(int index) { faceIndex = index; }

private:
    int m_id;
    QStringList* m_log;
};

// A tools frame whose panels are all recorders. The panels and the signal handler keep pointers
// into this object, so it has to stay where it was built.
struct Tools
{
    PXToolsFrame tools;
    QStringList log;
    RecordingPanel* panels[PXToolsFrame::FrameCount] = {};

    Tools()
    {
        for (int i = 0; i < PXToolsFrame::FrameCount; ++i) {
            panels[i] = new RecordingPanel(i, &log);
            tools.replaceFrame(i, panels[i]);
        }
        // Connected after the panels are replaced, so a signal sent during the replacement would
        // not reach the log.
        QObject::connect(&tools, &PXToolsFrame::frameChanged, &tools,
                         [this](int f) { log << QStringLiteral("frameChanged:%1").arg(f); });
    }
    void click(int id) { tools.selectorButton(id)->click(); }
};

} // namespace

TEST(ToolsFrame, EightSlotsWithTheirSelectors)
{
    PXToolsFrame tools;
    struct Row
    {
        int id;
        const char* button;
        const char* icon;
        const char* tip;
    };
    // One id has to serve as button id, group id and stack index. Row 3, for instance, needs
    // filterRadio in the group under 3, its panel at stack index 3, and both filters_H.png and
    // filters_N.png in its style sheet.
    const Row rows[] = {{0, "adjustingRadio", "adjust", "Adjust"},
                        {1, "faceRadio", "face", "Face Clean"},
                        {2, "faceMaskRadio", "mosaic", "Face Mosaic"},
                        {3, "filterRadio", "filters", "Filters"},
                        {4, "stylizationRadio", "style", "AI Style Transfer"},
                        {5, "cropRadio", "crop", "Crop"},
                        {6, "aiRetouchRadio", "ai", "AI Retouch"},
                        {7, "cartoonRadio", "cartoon", "AI Cartoonization"}};
    for (const Row& r : rows) {
        QRadioButton* b = tools.selectorButton(r.id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->objectName(), r.button);
        EXPECT_EQ(b->toolTip(), r.tip);
        EXPECT_EQ(tools.selectorGroup()->id(b), r.id);
        EXPECT_TRUE(b->styleSheet().contains(QStringLiteral(":/kp/icon/%1_H.png").arg(r.icon)));
        EXPECT_TRUE(b->styleSheet().contains(QStringLiteral(":/kp/icon/%1_N.png").arg(r.icon)));
        ASSERT_NE(tools.frame(r.id), nullptr);
        EXPECT_EQ(tools.frame(r.id)->toolsFrame, &tools);
        EXPECT_EQ(tools.frameStack()->indexOf(tools.frame(r.id)), r.id);
    }
    EXPECT_TRUE(tools.selectorButton(0)->isChecked());
    EXPECT_EQ(tools.currentFrame, 0);
    EXPECT_EQ(tools.frameStack()->currentIndex(), 0);
    EXPECT_TRUE(tools.selectorGroup()->exclusive());
}

TEST(ToolsFrame, SwitchDeactivatesTheOldThenHandsOnAndActivatesTheNew)
{
    Tools t;
    auto doc = document(photo(40, 30));
    t.tools.setEngineDataSource(doc);
    // A new document goes to the current panel alone, without activate.
    EXPECT_EQ(t.log, QStringList({"0:set"}));

    t.log.clear();
    t.click(PXToolsFrame::Crop);
    // The old panel lets go before the new one gets the document, and the new one has the document
    // before it is activated. The signal comes last, when the switch is complete.
    EXPECT_EQ(t.log, QStringList({"0:deactive", "5:set", "5:activate", "frameChanged:5"}));
    EXPECT_EQ(t.tools.currentFrame, 5);
    EXPECT_EQ(t.panels[5]->dataSource, doc);

    // The current panel's own button changes nothing.
    t.log.clear();
    t.click(PXToolsFrame::Crop);
    EXPECT_TRUE(t.log.isEmpty());

    // A second document while the Filters panel is current goes there only.
    t.click(PXToolsFrame::Effect);
    t.log.clear();
    auto second = document(photo(20, 20));
    t.tools.setEngineDataSource(second);
    EXPECT_EQ(t.log, QStringList({"3:set"}));
    // Panel 0 was current earlier and is not told of the second document; a panel gets the
    // document when it is chosen.
    EXPECT_NE(t.panels[0]->dataSource, second);

    // Leaving: every panel deactivated once, in order; the document released.
    t.log.clear();
    t.tools.deactive();
    EXPECT_EQ(t.log, QStringList({"0:deactive", "1:deactive", "2:deactive", "3:deactive", "4:deactive",
                                  "5:deactive", "6:deactive", "7:deactive"}));
    EXPECT_EQ(t.tools.engineDataSource(), nullptr);
    // Leaving releases the document but keeps the chosen tool, so the next switch starts by
    // deactivating panel 3.
    EXPECT_EQ(t.tools.currentFrame, 3);

    // A switch without a document hands on an empty one.
    t.log.clear();
    t.click(PXToolsFrame::Adjusting);
    EXPECT_EQ(t.log, QStringList({"3:deactive", "0:set-empty", "0:activate", "frameChanged:0"}));
}

TEST(ToolsFrame, FaceDoubleClickReachesOnlyTheFacePanels)
{
    Tools t;
    for (int current = 0; current < PXToolsFrame::FrameCount; ++current) {
        t.tools.switchFrame(PXToolsFrame::enProcessingFrame(current));
        for (RecordingPanel* p : t.panels)
            p->faceIndex = -100;
        // The first argument, 2, is the index expected to arrive at the panel.
        t.tools.setFaceStatus(2, 1);
        for (int i = 0; i < PXToolsFrame::FrameCount; ++i) {
            // While Face is current its panel alone reads 2, and Face Mosaic still reads -100.
            // While Crop is current all the panels keep -100.
            const bool reaches = i == current && (i == PXToolsFrame::Face || i == PXToolsFrame::FaceMask);
            EXPECT_EQ(t.panels[i]->faceIndex, reaches ? 2 : -100) << current << " " << i;
        }
    }
}

TEST(ToolsFrame, ReattachedPanelNoLongerHearsTheOldDocument)
{
    // The base disconnects what tied the previous document to the panel.
    QStringList log;
    RecordingPanel panel(0, &log);
    auto first = document(photo(20, 20));
    auto second = document(photo(20, 20));
    panel.setEngineDataSource(first);
    // There is no deactive() between the two calls, so the panel's own disconnect cannot hide a
    // missing one in the base.
    panel.setEngineDataSource(second);
    Q_EMIT first->dataRestored();
    EXPECT_EQ(panel.restored, 0);
    Q_EMIT second->dataRestored();
    EXPECT_EQ(panel.restored, 1);
    // Handed the same document again (a tool switch), it hears it once.
    panel.setEngineDataSource(second);
    // The count goes from 1 to 2. A connection left over from the earlier hand-over would make it
    // 3.
    Q_EMIT second->dataRestored();
    EXPECT_EQ(panel.restored, 2);
}

#include "test_tools_frame.moc"

// The Face Clean panel in the editor: its captions and its notice, the
// sliders and the switch driving a stand-in for the face-salon engine
// (which arrives with the face library), the section reset, Revert and
// leaving; and which retouch records count as nothing to do.

#include "tool_panel_test_util.h"

#include "app/PXLanguage.h"
#include "face/salon/PXFaceSalonInterface.h"
#include "panels/PXFaceFrame.h"
#include "pipeline/PXFaceEngineController.h"
#include "pipeline/PXMath.h"
#include "widgets/QOnOffWidget.h"
#include "widgets/QSliderWidget.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace paneltest;

namespace {

const std::vector<QRect> kTwoFaces = {QRect(20, 20, 80, 80), QRect(200, 60, 64, 64)};

// What the stand-in engine was asked.
struct SalonLog
{
    int created = 0;
    int runs = 0;
    // (face index, record) of every setEngineParam.
    std::vector<std::pair<int, PXFaceSalonParameters>> given;
};

// A face-salon engine that darkens each face's luma by its soften level
// (percent), so a result shows which level reached which face.
class StandInSalon : public PXFaceSalonInterface
{
public:
    StandInSalon(std::vector<std::shared_ptr<PXFace>> faces, SalonLog* log) : m_faces(std::move(faces)), m_log(log)
    {
        ++m_log->created;
        m_levels.assign(m_faces.size(), 0);
    }
    long resetEngine(__tag_IMG_OFFSCREEN*) override { return 0; }
    void setEngineParam(const PXFaceSalonParameters* p, int index) override
    {
        m_log->given.emplace_back(index, *p);
        if (index >= 0 && index < int(m_levels.size()))
            m_levels[size_t(index)] = p->softenLevel;
    }
    long runEngine(__tag_IMG_OFFSCREEN* source, __tag_IMG_OFFSCREEN* destination) override
    {
        ++m_log->runs;
        PXMath::copyOffscreen(source, destination);
        for (size_t i = 0; i < m_faces.size(); ++i) {
            const QRect r = m_faces[i]->rect.intersected(QRect(0, 0, destination->width, destination->height));
            for (int y = r.top(); y <= r.bottom(); ++y) {
                uint8_t* row = destination->plane[0] + size_t(y) * size_t(destination->pitch[0]);
                for (int x = r.left(); x <= r.right(); ++x)
                    row[x * 2] = uint8_t(row[x * 2] * (100 - m_levels[i]) / 100);
            }
        }
        return 0;
    }

private:
    std::vector<std::shared_ptr<PXFace>> m_faces;
    std::vector<int> m_levels;
    SalonLog* m_log;
};

class FaceCleanPanel : public ::testing::Test
{
protected:
    // The captions' IDS_ keys show their English texts.
    static void SetUpTestSuite()
    {
        shelltest::useTemporarySettings();
        app = new QTranslator;
        qt = new QTranslator;
        update = new QTranslator;
        PXLanguage::installTranslators(QLocale::English, *app, *qt, *update);
    }
    static void TearDownTestSuite()
    {
        for (QTranslator* t : {app, qt, update}) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
    static inline QTranslator* app = nullptr;
    static inline QTranslator* qt = nullptr;
    static inline QTranslator* update = nullptr;

    void link()
    {
        PXFaceSalonInterface::setFactory([this](std::vector<std::shared_ptr<PXFace>> faces) {
            return std::make_unique<StandInSalon>(std::move(faces), &log);
        });
    }
    void TearDown() override { PXFaceSalonInterface::setFactory({}); }

    void start(const std::vector<QRect>& faces)
    {
        editor = std::make_unique<PanelEditor>();
        editor->open(document(photo(320, 200), faces));
        editor->choose(PXToolsFrame::Face);
        face = editor->panel<PXFaceFrame>(PXToolsFrame::Face);
        ASSERT_NE(face, nullptr);
    }
    QSliderWidget* slider(const char* name) const { return face->findChild<QSliderWidget*>(QLatin1String(name)); }
    QOnOffWidget* blemish() const { return face->findChild<QOnOffWidget*>(QStringLiteral("blemishWidget")); }
    QWidget* warning() const { return face->findChild<QWidget*>(QStringLiteral("warningWidget")); }
    QWidget* controls() const { return face->findChild<QWidget*>(QStringLiteral("faceWidget")); }
    // Drags a slider's handle to the right with the mouse until it shows
    // `value` or more; returns what it shows.
    int dragTo(const char* name, int value)
    {
        auto* handle = slider(name)->findChild<QSlider*>(QStringLiteral("valueSlider"));
        while (slider(name)->value() < value)
            pxtest::dragSliderHandle(handle, 1, 2);
        settle();
        return slider(name)->value();
    }
    void clickSwitch()
    {
        clickCheckBox(blemish()->findChild<QCheckBox*>(QStringLiteral("onoffChckButn")));
    }

    SalonLog log;
    std::unique_ptr<PanelEditor> editor;
    PXFaceFrame* face = nullptr;
};

QImage rgb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST_F(FaceCleanPanel, CaptionsAndTheNoticeWhileNoEngineIsLinked)
{
    // Faces are found, but without the face-salon engine the controls
    // would do nothing: the notice stands in for them.
    start(kTwoFaces);
    const struct
    {
        const char* widget;
        const char* caption;
    } rows[] = {{"skinSoftenWidget", "Skin Soften"},
                {"skinBrightnessWidget", "Skin Whiten"},
                {"skinShineWidget", "Shine Removal"},
                {"depouchWidget", "Eye Circles Removal"}};
    for (const auto& r : rows) {
        QSliderWidget* s = slider(r.widget);
        ASSERT_NE(s, nullptr) << r.widget;
        EXPECT_EQ(s->findChild<QLabel*>(QStringLiteral("valueDescLabel"))->text(), QLatin1String(r.caption));
        EXPECT_EQ(s->value(), 0);
        EXPECT_FALSE(s->isEnabled());
    }
    EXPECT_EQ(blemish()->findChild<QLabel*>(QStringLiteral("descLabel"))->text(), QStringLiteral("Blemish Removal"));
    EXPECT_TRUE(warning()->isVisible());
    EXPECT_FALSE(controls()->isVisible());
    EXPECT_EQ(face->findChild<QLabel*>(QStringLiteral("faceLabel"))->text(),
              QStringLiteral("Failed to recognize face, It is either obscured or too small."));
    EXPECT_FALSE(face->findChild<QLabel*>(QStringLiteral("iconLabel"))->pixmap().isNull());
    // The disabled section still opens and closes; its reset is off.
    QToolBoxWidget* section = face->beautySection();
    EXPECT_FALSE(resetButton(section)->isEnabled());
    const bool open = section->isExpanded();
    QTest::mouseClick(titleBar(section), Qt::LeftButton);
    EXPECT_NE(section->isExpanded(), open);
    EXPECT_EQ(editor->doc->requests, 0);
}

TEST_F(FaceCleanPanel, APhotoWithoutAFaceShowsTheNotice)
{
    link();
    start({});
    EXPECT_TRUE(warning()->isVisible());
    EXPECT_FALSE(controls()->isVisible());
    EXPECT_FALSE(resetButton(face->beautySection())->isEnabled());
    EXPECT_EQ(face->selectedFace(), -1);
}

TEST_F(FaceCleanPanel, SkinSoftenReachesEveryFaceWithTheSameLevel)
{
    link();
    start(kTwoFaces);
    ASSERT_FALSE(warning()->isVisible());
    ASSERT_TRUE(controls()->isVisible());
    EXPECT_EQ(face->selectedFace(), 0);
    const QImage original = rgb(editor->page.afterImage());

    const int level = dragTo("skinSoftenWidget", 40);
    ASSERT_GE(level, 40);
    EXPECT_EQ(face->faceSettings().softenLevel, level);
    EXPECT_EQ(face->faceSettings().softenStatus, PXFaceSalonParameters::StatusOn);
    ASSERT_TRUE(editor->doc->settleRuns());
    ASSERT_FALSE(log.given.empty());
    // The last run gave both faces the slider's level.
    const auto last = std::vector<std::pair<int, PXFaceSalonParameters>>(log.given.end() - 2, log.given.end());
    EXPECT_EQ(last[0].first, 0);
    EXPECT_EQ(last[1].first, 1);
    EXPECT_EQ(last[0].second.softenLevel, level);
    EXPECT_EQ(last[1].second.softenLevel, level);
    const QImage softened = rgb(editor->page.afterImage());
    for (const QRect& r : kTwoFaces) {
        const QPoint c = r.center();
        EXPECT_LT(qGray(softened.pixel(c)), qGray(original.pixel(c)) * (100 - level + 8) / 100) << c.x();
    }

    // A face chosen in the view changes nothing: every face has the record.
    editor->tools.setFaceStatus(1, 1);
    EXPECT_EQ(face->selectedFace(), 1);
    editor->tools.setFaceStatus(-1, 1);
    editor->tools.setFaceStatus(5, 1);
    EXPECT_EQ(face->selectedFace(), 1) << "indexes off the list are ignored";
    QTest::mouseClick(resetButton(face->beautySection()), Qt::LeftButton);
    dragTo("skinSoftenWidget", level);
    ASSERT_TRUE(editor->doc->settleRuns());
    EXPECT_EQ(rgb(editor->page.afterImage()), softened);
}

TEST_F(FaceCleanPanel, AFeatureMovedBackToZeroStaysOnButRetouchesNothing)
{
    link();
    start(kTwoFaces);
    const QImage original = rgb(editor->page.afterImage());
    QSliderWidget* whiten = slider("skinBrightnessWidget");
    // Typed into the slider's number field, 30 and then 0.
    auto* field = whiten->findChild<QAbstractSpinBox*>();
    ASSERT_NE(field, nullptr);
    int runsBeforeZero = 0;
    for (const char* typed : {"30", "0"}) {
        if (editor->doc->requests > 0)
            ASSERT_TRUE(editor->doc->settleRuns());
        runsBeforeZero = log.runs;
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QLatin1String(typed));
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    }
    EXPECT_EQ(whiten->value(), 0);
    EXPECT_EQ(face->faceSettings().whitenStatus, PXFaceSalonParameters::StatusOn);
    EXPECT_EQ(face->faceSettings().whitenLevel, 0);
    EXPECT_GE(editor->doc->requests, 2);
    ASSERT_TRUE(editor->doc->settleRuns());
    // A feature switched on is not a default record, whatever its level:
    // the face pass runs for the 0 too, and (the stand-in darkening only by
    // the soften level) the photo comes back as it was, but for the
    // rounding of the pass's YUYV frame.
    EXPECT_FALSE(PXFaceSalonParameters::isDefaultParameters(face->faceSettings()));
    EXPECT_GT(log.runs, runsBeforeZero);
    const QImage after = rgb(editor->page.afterImage());
    ASSERT_EQ(after.size(), original.size());
    double sum = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            sum += std::abs(qGray(after.pixel(x, y)) - qGray(original.pixel(x, y)));
    EXPECT_LT(sum / (after.width() * after.height()), 1.0);
}

TEST_F(FaceCleanPanel, ResetSwitchesTheSlidersOffKeepsBlemishRemovalAndRunsOnce)
{
    link();
    start(kTwoFaces);
    dragTo("skinSoftenWidget", 20);
    dragTo("skinShineWidget", 10);
    dragTo("depouchWidget", 10);
    clickSwitch();
    ASSERT_TRUE(face->faceSettings().deblemish);
    ASSERT_TRUE(editor->doc->settleRuns());
    const int before = editor->doc->requests;
    QTest::mouseClick(resetButton(face->beautySection()), Qt::LeftButton);
    settle();
    EXPECT_EQ(editor->doc->requests, before + 1);
    const PXFaceSalonParameters& p = face->faceSettings();
    for (const auto& s : PXFaceFrame::kSliders) {
        EXPECT_EQ(p.*(s.level), 0) << s.widget;
        EXPECT_EQ(p.*(s.status), PXFaceSalonParameters::StatusOff) << s.widget;
        EXPECT_EQ(slider(s.widget)->value(), 0) << s.widget;
    }
    EXPECT_TRUE(p.deblemish);
    EXPECT_TRUE(blemish()->findChild<QCheckBox*>(QStringLiteral("onoffChckButn"))->isChecked());
    EXPECT_EQ(p.antishineArea, 45);
}

TEST_F(FaceCleanPanel, BlemishRemovalRunsOnceEachWay)
{
    link();
    start(kTwoFaces);
    clickSwitch();
    EXPECT_EQ(editor->doc->requests, 1);
    EXPECT_TRUE(face->faceSettings().deblemish);
    clickSwitch();
    EXPECT_EQ(editor->doc->requests, 2);
    EXPECT_FALSE(face->faceSettings().deblemish);
    ASSERT_TRUE(editor->doc->settleRuns());
}

TEST_F(FaceCleanPanel, ComingBackAndRevertStartAgainWithoutARun)
{
    link();
    start(kTwoFaces);
    dragTo("skinSoftenWidget", 30);
    clickSwitch();
    ASSERT_TRUE(editor->doc->settleRuns());
    const int created = log.created;

    editor->choose(PXToolsFrame::Adjusting);
    EXPECT_EQ(face->selectedFace(), -1);
    EXPECT_EQ(slider("skinSoftenWidget")->value(), 0);
    EXPECT_EQ(face->engineController(), nullptr);
    editor->choose(PXToolsFrame::Face);
    EXPECT_TRUE(controls()->isVisible());
    EXPECT_EQ(slider("skinSoftenWidget")->value(), 0);
    EXPECT_FALSE(blemish()->findChild<QCheckBox*>(QStringLiteral("onoffChckButn"))->isChecked());
    EXPECT_EQ(face->selectedFace(), 0);
    dragTo("skinSoftenWidget", 10);
    ASSERT_TRUE(editor->doc->settleRuns());
    EXPECT_GT(log.created, created) << "a new controller, a new engine";

    // Revert: the controls start again and the faces are looked for again
    // on the restored photo (the document forgets the faces it had, so
    // none is found until the face library finds them), without a run.
    const int requests = editor->doc->requests;
    editor->page.restore();
    settle();
    EXPECT_EQ(slider("skinSoftenWidget")->value(), 0);
    EXPECT_EQ(face->faceSettings().softenStatus, PXFaceSalonParameters::StatusOff);
    EXPECT_TRUE(PXFaceSalonParameters::isDefaultParameters(face->faceSettings()));
    ASSERT_NE(face->engineController(), nullptr);
    EXPECT_TRUE(face->engineController()->faces().empty());
    EXPECT_TRUE(warning()->isVisible());
    EXPECT_EQ(editor->doc->requests, requests);
}

TEST(FaceSalonParameters, WhatCountsAsNothingToDo)
{
    struct Case
    {
        const char* what;
        std::function<void(PXFaceSalonParameters&)> change;
        bool isDefault;
    };
    const Case cases[] = {
        {"a new record", [](PXFaceSalonParameters&) {}, true},
        {"a skin feature switched on at level 0", [](PXFaceSalonParameters& p) { p.whitenStatus = 1; }, false},
        {"every skin feature switched on at level 0",
         [](PXFaceSalonParameters& p) { p.softenStatus = p.whitenStatus = p.antishineStatus = p.depouchStatus = 1; }, false},
        {"every skin feature switched off again",
         [](PXFaceSalonParameters& p) { p.softenStatus = p.whitenStatus = p.antishineStatus = p.depouchStatus = 2; }, true},
        {"a soften level", [](PXFaceSalonParameters& p) { p.softenLevel = 1; }, false},
        {"a whiten level", [](PXFaceSalonParameters& p) { p.whitenLevel = 30; }, false},
        {"a shine level", [](PXFaceSalonParameters& p) { p.antishineLevel = 5; }, false},
        {"an eye-circle level", [](PXFaceSalonParameters& p) { p.depouchLevel = 100; }, false},
        {"blemish removal", [](PXFaceSalonParameters& p) { p.deblemish = true; }, false},
        {"another shine area", [](PXFaceSalonParameters& p) { p.antishineArea = 50; }, false},
        {"another foundation level", [](PXFaceSalonParameters& p) { p.foundationLevel = 0; }, false},
    };
    for (const Case& c : cases) {
        PXFaceSalonParameters p;
        c.change(p);
        EXPECT_EQ(PXFaceSalonParameters::isDefaultParameters(p), c.isDefault) << c.what;
    }
}

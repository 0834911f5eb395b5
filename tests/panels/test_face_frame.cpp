// The Face Clean panel in the editor: its captions and its notice, the
// sliders and the switch driving the face salon engine (Skin Soften on a
// portrait whose two halves are the same face), the section reset, Revert
// and leaving; and which retouch records count as nothing to do.

#include "tool_panel_test_util.h"

#include "app/PXLanguage.h"
#include "panels/PXFaceFrame.h"
#include "pipeline/PXFaceEngineController.h"
#include "pipeline/PXMath.h"
#include "widgets/QOnOffWidget.h"
#include "widgets/QSliderWidget.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace paneltest;

namespace {

// Both rectangles lie inside the 320 x 200 picture that start() opens by default; the second ends
// at x 263, y 123. They are handed to the document as they are, so they suit tests where no real
// face has to lie under them.
const std::vector<QRect> kTwoFaces = {QRect(20, 20, 80, 80), QRect(200, 60, 64, 64)};

// The astronaut's head and shoulders twice side by side (tests/data), two
// faces of the same pixels at kPairFaces.
const std::vector<QRect> kPairFaces = {QRect(45, 63, 103, 103), QRect(301, 63, 103, 103)};

// Gives a null image when the photo can't be loaded, so the caller has to check it before handing
// it to start().
QImage portraitPair()
{
    const QImage photo(QStringLiteral(PX_TEST_DATA_DIR "/astronaut.png"));
    if (photo.isNull())
        return QImage();
    QImage pair(512, 256, QImage::Format_ARGB32);
    QPainter painter(&pair);
    // The same 256 x 256 cut is drawn twice without scaling, so the pixel at (x, y) in the left
    // half equals the one at (x + 256, y) in the right. That is why the second face rectangle
    // starts at 45 + 256 = 301.
    painter.drawImage(QPoint(0, 0), photo, QRect(128, 0, 256, 256));
    painter.drawImage(QPoint(256, 0), photo, QRect(128, 0, 256, 256));
    return pair;
}

// The mean absolute Laplacian of the grey of a region: lower is smoother.
double roughness(const QImage& image, const QRect& region)
{
    // One byte per pixel lets the scan lines be read directly, and the copy moves the region's
    // corner to (0, 0). On a flat grey of 100 a single pixel of 110 adds 40 at its own place and
    // 10 at each of its four neighbours.
    const QImage grey = image.copy(region).convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    int n = 0;
    // The outermost rows and columns are skipped because they lack a neighbour on one side. A 70 x
    // 30 region gives 68 x 28 = 1904 samples; one under 3 pixels wide or high gives none, and the
    // result is then 0.
    for (int y = 1; y + 1 < grey.height(); ++y) {
        const uchar* above = grey.constScanLine(y - 1);
        const uchar* row = grey.constScanLine(y);
        const uchar* below = grey.constScanLine(y + 1);
        for (int x = 1; x + 1 < grey.width(); ++x, ++n)
            sum += std::abs(4 * row[x] - row[x - 1] - row[x + 1] - above[x] - below[x]);
    }
    return n ? sum / n : 0.0;
}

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
        // The translators are shared by the whole suite through static pointers, so they are taken
        // out of the application and deleted here, after the last test, and not by the single
        // tests.
        for (QTranslator* t : {app, qt, update}) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
    static inline QTranslator* app = nullptr;
    static inline QTranslator* qt = nullptr;
    static inline QTranslator* update = nullptr;

    // The document is opened before the panel is chosen, so the panel is activated with the faces
    // already planted. A failed assertion here leaves only this helper, not the test that called
    // it.
    void start(const std::vector<QRect>& faces, const QImage& picture = photo(320, 200))
    {
        editor = std::make_unique<PanelEditor>();
        editor->open(document(picture, faces));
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
        // The value is read back after each small drag, so the handle may stop past the target and
        // callers should use the returned number. It only moves to the right: a slider already at
        // the value or above stays put. The value must lie within the slider's range, since
        // reaching it is the loop's only exit.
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

    // Each test gets a fixture of its own, so nothing is carried over from one editor to the next.
    // `face` is looked up inside this editor and is not owned here.
    std::unique_ptr<PanelEditor> editor;
    PXFaceFrame* face = nullptr;
};

// Brings images to one format without alpha, so that comparing two of them turns on their colours
// alone.
QImage rgb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST_F(FaceCleanPanel, CaptionsAndControlsWhenFacesAreFound)
{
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
        // The test ends here if the widget is missing, because the next lines use the pointer.
        ASSERT_NE(s, nullptr) << r.widget;
        EXPECT_EQ(s->findChild<QLabel*>(QStringLiteral("valueDescLabel"))->text(), QLatin1String(r.caption));
        EXPECT_EQ(s->value(), 0);
        EXPECT_TRUE(s->isEnabled());
    }
    EXPECT_EQ(blemish()->findChild<QLabel*>(QStringLiteral("descLabel"))->text(), QStringLiteral("Blemish Removal"));
    EXPECT_TRUE(blemish()->isEnabled());
    EXPECT_FALSE(warning()->isVisible());
    EXPECT_TRUE(controls()->isVisible());
    // The section opens and closes.
    QToolBoxWidget* section = face->beautySection();
    // The section may start open or closed; only the change is checked, so the test doesn't depend
    // on the starting state.
    const bool open = section->isExpanded();
    QTest::mouseClick(titleBar(section), Qt::LeftButton);
    EXPECT_NE(section->isExpanded(), open);
    // Neither activating the panel nor folding its section may ask for a run.
    EXPECT_EQ(editor->doc->requests, 0);
}

TEST_F(FaceCleanPanel, APhotoWithoutAFaceShowsTheNotice)
{
    start({});
    EXPECT_TRUE(warning()->isVisible());
    EXPECT_FALSE(controls()->isVisible());
    EXPECT_EQ(face->findChild<QLabel*>(QStringLiteral("faceLabel"))->text(),
              QStringLiteral("Failed to recognize face, It is either obscured or too small."));
    EXPECT_FALSE(face->findChild<QLabel*>(QStringLiteral("iconLabel"))->pixmap().isNull());
    // isEnabled() also reports false when a parent widget is disabled, so this holds whether the
    // sliders or the section round them were switched off.
    for (const auto& s : PXFaceFrame::kSliders)
        EXPECT_FALSE(slider(s.widget)->isEnabled()) << s.widget;
    // The disabled section still opens and closes; its reset is off.
    QToolBoxWidget* section = face->beautySection();
    EXPECT_FALSE(resetButton(section)->isEnabled());
    const bool open = section->isExpanded();
    QTest::mouseClick(titleBar(section), Qt::LeftButton);
    EXPECT_NE(section->isExpanded(), open);
    EXPECT_EQ(face->selectedFace(), -1);
    EXPECT_EQ(editor->doc->requests, 0);
}

TEST_F(FaceCleanPanel, SkinSoftenReachesEveryFaceWithTheSameLevel)
{
    const QImage pair = portraitPair();
    ASSERT_FALSE(pair.isNull()) << "tests/data/astronaut.png is missing";
    start(kPairFaces, pair);
    ASSERT_FALSE(warning()->isVisible());
    ASSERT_TRUE(controls()->isVisible());
    EXPECT_EQ(face->selectedFace(), 0);
    const QImage original = rgb(editor->page.afterImage());

    // The drag can end above 60, so the record is compared with the level actually reached.
    const int level = dragTo("skinSoftenWidget", 60);
    ASSERT_GE(level, 60);
    EXPECT_EQ(face->faceSettings().softenLevel, level);
    EXPECT_EQ(face->faceSettings().softenStatus, PXFaceSalonParameters::StatusOn);
    // The run has to be finished before the after view is read, or the picture compared could
    // still be the old one.
    ASSERT_TRUE(editor->doc->settleRuns());
    const QImage softened = rgb(editor->page.afterImage());
    // Both cheeks are smoother, and by as much: the same level reached both
    // faces.
    const QRect cheeks[2] = {QRect(62, 110, 70, 30), QRect(318, 110, 70, 30)};
    // The second cheek is the first moved by 256 pixels, and both lie inside their face
    // rectangles: x 62 to 131 within 45 to 147. Equal treatment must therefore give nearly equal
    // roughness.
    const double left = roughness(softened, cheeks[0]);
    const double right = roughness(softened, cheeks[1]);
    for (const QRect& c : cheeks)
        EXPECT_LT(roughness(softened, c), roughness(original, c) * 0.9) << c.x();
    // The tolerance is a share of the original roughness, not of the softened one: with 10 at the
    // start the two sides may differ by 0.5, however smooth they have become.
    EXPECT_NEAR(left, right, 0.05 * roughness(original, cheeks[0]));

    // A face chosen in the view changes nothing: every face has the record.
    editor->tools.setFaceStatus(1, 1);
    EXPECT_EQ(face->selectedFace(), 1);
    editor->tools.setFaceStatus(-1, 1);
    editor->tools.setFaceStatus(5, 1);
    EXPECT_EQ(face->selectedFace(), 1) << "indexes off the list are ignored";
    // The reset is needed because dragTo() never moves a handle back; without it the second drag
    // would do nothing. Face 1 is selected by now, so the same result on both cheeks shows that
    // the selection doesn't steer the level.
    QTest::mouseClick(resetButton(face->beautySection()), Qt::LeftButton);
    dragTo("skinSoftenWidget", level);
    ASSERT_TRUE(editor->doc->settleRuns());
    const QImage again = rgb(editor->page.afterImage());
    for (const QRect& c : cheeks)
        EXPECT_NEAR(roughness(again, c), roughness(softened, c), 0.02 * roughness(original, c)) << c.x();
}

TEST_F(FaceCleanPanel, AFeatureMovedBackToZeroStaysOnButRetouchesNothing)
{
    start(kTwoFaces);
    const QImage original = rgb(editor->page.afterImage());
    QSliderWidget* whiten = slider("skinBrightnessWidget");
    // Typed into the slider's number field, 30 and then 0.
    auto* field = whiten->findChild<QAbstractSpinBox*>();
    ASSERT_NE(field, nullptr);
    for (const char* typed : {"30", "0"}) {
        // The run for 30 is finished before 0 is typed, so each number makes a request of its own.
        // On the first pass nothing has been asked for yet and there is nothing to wait for.
        if (editor->doc->requests > 0) {
            ASSERT_TRUE(editor->doc->settleRuns());
        }
        field->setFocus();
        // Selecting the whole text first makes the typed digits replace the old number instead of
        // being added to it; Return then commits them.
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
    // the face pass runs for the 0 too (the photo has been through its YUYV
    // frame), and the photo comes back as it was, but for that rounding.
    EXPECT_FALSE(PXFaceSalonParameters::isDefaultParameters(face->faceSettings()));
    const QImage after = rgb(editor->page.afterImage());
    ASSERT_EQ(after.size(), original.size());
    // The pictures must differ, which proves that the pass ran for level 0 and wasn't skipped as
    // nothing to do; the sum below then keeps that difference small.
    EXPECT_NE(after, original);
    double sum = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            sum += std::abs(qGray(after.pixel(x, y)) - qGray(original.pixel(x, y)));
    // This is the mean grey difference per pixel on a scale of 0 to 255. Over 320 x 200 = 64000
    // pixels the sum has to stay under 64000.
    EXPECT_LT(sum / (after.width() * after.height()), 1.0);
}

TEST_F(FaceCleanPanel, ResetSwitchesTheSlidersOffKeepsBlemishRemovalAndRunsOnce)
{
    start(kTwoFaces);
    dragTo("skinSoftenWidget", 20);
    dragTo("skinShineWidget", 10);
    dragTo("depouchWidget", 10);
    clickSwitch();
    ASSERT_TRUE(face->faceSettings().deblemish);
    ASSERT_TRUE(editor->doc->settleRuns());
    // The count is taken after the earlier runs have settled, so the one request added below can
    // only come from the reset. Three sliders go back to 0 there, and they must not ask for a run
    // each.
    const int before = editor->doc->requests;
    QTest::mouseClick(resetButton(face->beautySection()), Qt::LeftButton);
    settle();
    EXPECT_EQ(editor->doc->requests, before + 1);
    const PXFaceSalonParameters& p = face->faceSettings();
    // The table holds member pointers to the level and the status behind each slider, so the loop
    // also covers the whiten slider, which this test never moved.
    for (const auto& s : PXFaceFrame::kSliders) {
        EXPECT_EQ(p.*(s.level), 0) << s.widget;
        EXPECT_EQ(p.*(s.status), PXFaceSalonParameters::StatusOff) << s.widget;
        EXPECT_EQ(slider(s.widget)->value(), 0) << s.widget;
    }
    EXPECT_TRUE(p.deblemish);
    EXPECT_TRUE(blemish()->findChild<QCheckBox*>(QStringLiteral("onoffChckButn"))->isChecked());
    // The shine area isn't a slider level: after a reset it stands at 45, not at 0. Another value
    // would keep the record from counting as default.
    EXPECT_EQ(p.antishineArea, 45);
}

TEST_F(FaceCleanPanel, BlemishRemovalRunsOnceEachWay)
{
    start(kTwoFaces);
    // The switch starts off, so the first click turns it on and the second off. Each click is
    // counted at once, before any run has been waited for.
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
    start(kTwoFaces);
    dragTo("skinSoftenWidget", 30);
    clickSwitch();
    ASSERT_TRUE(editor->doc->settleRuns());
    // A weak pointer watches the controller without keeping it alive. A shared one held here would
    // stop it from ever expiring, and the check further down could not pass.
    const std::weak_ptr<PXFaceEngineController> used = face->engineController();
    ASSERT_FALSE(used.expired());

    // Leaving the panel clears its state at once: no face is selected, the slider is at 0 and the
    // controller is let go. Coming back then starts from this clean state and doesn't bring back
    // the old values.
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
    EXPECT_TRUE(used.expired()) << "a new controller, a new engine";
    EXPECT_EQ(face->engineController()->faceSalonEngine()->faceCount(), 2);

    // Revert: the controls start again and the faces are looked for again
    // on the restored photo, without a run. The document finds the faces of
    // the restored original again: on this drawn photo the face library
    // finds none (the two above were planted at opening).
    const int requests = editor->doc->requests;
    // The order matters: the restored photo's face search must end and its events be handled
    // before the panel is checked, or the notice and the empty face list would not be there yet.
    editor->page.restore();
    editor->doc->waitForFaces();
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
    // Status 1 is enough to make a record count as work even at level 0, while 2 is not. A level
    // counts without its status being touched. Setting the foundation level to 0 is a change as
    // well, so a new record holds another value there.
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
        // Every case starts from a fresh record, so a change made by one can't decide the result
        // of the next.
        PXFaceSalonParameters p;
        c.change(p);
        EXPECT_EQ(PXFaceSalonParameters::isDefaultParameters(p), c.isDefault) << c.what;
    }
}

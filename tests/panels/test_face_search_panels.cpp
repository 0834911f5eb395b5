// The face panels while the document is still finding the faces of a photo
// just opened, driven with the mouse: Face Clean and Face Mosaic chosen at
// once show the busy sign (never the no-face notice), then work on the
// faces found; a look of the Filters panel chosen meanwhile waits behind
// the spinner and takes the faces; a second photo opened during the search shows only its own
// faces.

#include "panels/PXEffectFrame.h"
#include "panels/PXFaceFrame.h"
#include "panels/PXFaceMaskFrame.h"
#include "tool_panel_test_util.h"
#include "widgets/PixmapButton.h"
#include "widgets/QBusyIndicator.h"
#include "widgets/QSliderWidget.h"
#include "widgets/QWaitingDialog.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QSlider>
#include <QTimer>

using namespace paneltest;

namespace {

QImage portrait(const char* name)
{
    QImage image(QStringLiteral(PX_TEST_DATA_DIR "/") + QLatin1String(name));
    EXPECT_FALSE(image.isNull()) << name;
    return image;
}

// A document of the photo whose faces are still being found (the search
// held until release).
std::shared_ptr<CountingDocument> openedPending(const QImage& image)
{
    PXEngineDataSource::holdFaceSearches(true);
    auto doc = std::make_shared<CountingDocument>();
    doc->resetImage(QStringLiteral("portrait.png"), image, QImage());
    return doc;
}

bool settleUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    settle();
    return done();
}

struct Release
{
    ~Release() { PXEngineDataSource::holdFaceSearches(false); }
};

} // namespace

TEST(FaceSearchPanels, FaceCleanChosenAtOnceWaitsThenWorks)
{
    Release release;
    PanelEditor editor;
    editor.open(openedPending(portrait("astronaut.png")));
    editor.choose(PXToolsFrame::Face);
    auto* face = editor.panel<PXFaceFrame>(PXToolsFrame::Face);
    ASSERT_NE(face, nullptr);
    QWidget* warning = face->findChild<QWidget*>(QStringLiteral("warningWidget"));
    QWidget* controls = face->findChild<QWidget*>(QStringLiteral("faceWidget"));
    QBusyIndicator* busy = face->faceSearchIndicator();
    ASSERT_NE(busy, nullptr);
    // Searching: the busy sign, neither the notice nor the controls.
    EXPECT_TRUE(busy->isVisible());
    EXPECT_TRUE(busy->isAnimated());
    EXPECT_FALSE(warning->isVisible());
    EXPECT_FALSE(controls->isVisible());
    EXPECT_FALSE(resetButton(face->beautySection())->isEnabled());

    PXEngineDataSource::holdFaceSearches(false);
    ASSERT_TRUE(settleUntil([&] { return !editor.doc->facesPending(); }));
    EXPECT_FALSE(busy->isVisible());
    EXPECT_FALSE(warning->isVisible());
    EXPECT_TRUE(controls->isVisible());
    ASSERT_EQ(editor.doc->faces.size(), 1u);
    EXPECT_EQ(face->selectedFace(), 0);
    // And the panel works: Skin Soften dragged with the mouse runs.
    auto* slider = face->findChild<QSliderWidget*>(QStringLiteral("skinSoftenWidget"));
    ASSERT_NE(slider, nullptr);
    auto* handle = slider->findChild<QSlider*>(QStringLiteral("valueSlider"));
    while (slider->value() < 40)
        pxtest::dragSliderHandle(handle, 1, 2);
    EXPECT_TRUE(editor.doc->settleRuns());
    EXPECT_GE(editor.doc->requests, 1);
}

TEST(FaceSearchPanels, AFacelessPhotoShowsTheNoticeOnlyOnceTheSearchEnds)
{
    Release release;
    PanelEditor editor;
    editor.open(openedPending(portrait("coffee.png")));
    editor.choose(PXToolsFrame::Face);
    auto* face = editor.panel<PXFaceFrame>(PXToolsFrame::Face);
    ASSERT_NE(face, nullptr);
    QWidget* warning = face->findChild<QWidget*>(QStringLiteral("warningWidget"));
    EXPECT_FALSE(warning->isVisible());
    EXPECT_TRUE(face->faceSearchIndicator()->isVisible());
    PXEngineDataSource::holdFaceSearches(false);
    ASSERT_TRUE(settleUntil([&] { return !editor.doc->facesPending(); }));
    EXPECT_TRUE(warning->isVisible());
    EXPECT_FALSE(face->faceSearchIndicator()->isVisible());
    EXPECT_EQ(editor.doc->requests, 0);
}

TEST(FaceSearchPanels, ASecondPhotoDuringTheSearchShowsOnlyItsOwnFaces)
{
    Release release;
    PanelEditor editor;
    editor.open(openedPending(portrait("astronaut.png")));
    editor.choose(PXToolsFrame::FaceMask);
    auto* mask = editor.panel<PXFaceMaskFrame>(PXToolsFrame::FaceMask);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(mask->faceSearchIndicator()->isVisible());
    EXPECT_FALSE(mask->findChild<QWidget*>(QStringLiteral("warningWidget"))->isVisible());
    EXPECT_TRUE(editor.view()->faceRectItems().isEmpty());

    // The second photo, opened as the editor opens one: a new document.
    editor.open(openedPending(portrait("grace_hopper.jpg")));
    editor.choose(PXToolsFrame::FaceMask);
    mask = editor.panel<PXFaceMaskFrame>(PXToolsFrame::FaceMask);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(mask->faceSearchIndicator()->isVisible());
    PXEngineDataSource::holdFaceSearches(false);
    ASSERT_TRUE(settleUntil([&] { return !editor.doc->facesPending(); }));
    EXPECT_FALSE(mask->faceSearchIndicator()->isVisible());
    ASSERT_EQ(editor.doc->faces.size(), 1u);
    // Grace Hopper's face, where OpenCV's cascade puts it (x 149, y 103,
    // side 231), and it alone in the view.
    const QRect found = editor.doc->faces[0]->rect;
    EXPECT_TRUE(found.contains(QPoint(149 + 115, 103 + 115))) << found.x() << " " << found.y();
    ASSERT_EQ(editor.view()->faceRectItems().size(), 1);
    EXPECT_TRUE(mask->maskSection()->isEnabled());
    // Nothing from the first photo's search arrives later.
    QTest::qWait(300);
    EXPECT_EQ(editor.doc->faces.size(), 1u);
    EXPECT_EQ(editor.view()->faceRectItems().size(), 1);
}

TEST(FaceSearchPanels, ALookChosenDuringTheSearchWaitsForTheFaces)
{
    Release release;
    PanelEditor editor;
    editor.open(openedPending(portrait("astronaut.png")));
    editor.choose(PXToolsFrame::Effect);
    auto* filters = editor.panel<PXEffectFrame>(PXToolsFrame::Effect);
    ASSERT_NE(filters, nullptr);
    ASSERT_NE(filters->entryButton(8), nullptr);
    // The click waits in the spinner's own loop: look at it from there, then
    // let the search go.
    bool spinner = false, pending = false;
    QTimer::singleShot(300, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            spinner = spinner || (qobject_cast<QWaitingDialog*>(w) && w->isVisible());
        pending = editor.doc->facesPending();
        PXEngineDataSource::holdFaceSearches(false);
    });
    PixmapTextButton* painterly = filters->entryButton(8);
    filters->findChild<QScrollArea*>(QStringLiteral("scrollArea"))->ensureWidgetVisible(painterly, 0, 0);
    settle();
    QTest::mouseClick(painterly, Qt::LeftButton, Qt::NoModifier, painterly->rect().center());
    EXPECT_TRUE(spinner);
    EXPECT_TRUE(pending);
    EXPECT_FALSE(editor.doc->facesPending());
    // Painterly took the portrait's face.
    EXPECT_EQ(filters->engineController()->faces().size(), 1u);
    EXPECT_TRUE(editor.doc->settleRuns());
    EXPECT_EQ(filters->effectParameters().type, 8);
    EXPECT_EQ(editor.doc->requests, 1);
}

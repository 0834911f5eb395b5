// Runs that fail: the editor page says so in a toast, keeps the result it
// shows and sets no unsaved mark. Through the Adjust panel's noise
// reduction on a photo one pixel wide, stepped with the keyboard, and
// through the document's run with a failing tool.
#include "editor_test_util.h"
#include "hostile_test_env.h"

#include "panels/PXAdjustingFrame.h"
#include "widgets/QSliderWidget.h"

#include <QSpinBox>
#include <QTest>

using namespace editortest;

namespace {

const char kNotApplied[] = "The edit could not be applied to this photo.";

// Clicks the number field of a control of the Adjust panel, presses a key
// there and waits for the run that asks for; returns the run's error code,
// or 1000 when none finished.
int step(PXEngineDataSource& doc, PXAdjustingFrame& panel, const char* control, Qt::Key key)
{
    auto* widget = panel.findChild<QSliderWidget*>(QLatin1String(control));
    EXPECT_NE(widget, nullptr) << control;
    auto* field = widget ? widget->findChild<QSpinBox*>(QStringLiteral("valueSpinBox")) : nullptr;
    EXPECT_NE(field, nullptr) << control;
    if (!field)
        return 1000;
    // Queued after the page's own connection: the page has handled the
    // result when the code is in.
    QObject context;
    int code = 1000;
    QObject::connect(&doc, &PXEngineDataSource::runFinished, &context, [&code](QImage, int e) { code = e; },
                     Qt::QueuedConnection);
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(4, field->height() / 2));
    QTest::keyClick(field, key);
    QElapsedTimer timer;
    timer.start();
    while (code == 1000 && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    settle();
    return code;
}

} // namespace

TEST(FailedRun, NoiseReductionOnAPhotoOnePixelWideIsToldAndChangesNothing)
{
    Editor e;
    e.tools.resize(260, 900);
    e.tools.show();
    const QImage image = photo(1, 20000);
    e.open(image);
    auto* panel = e.tools.findChild<PXAdjustingFrame*>();
    ASSERT_NE(panel, nullptr);
    QSignalSpy processed(&e.page, &PXEditingFrame::imageProcessed);

    ASSERT_NE(step(*e.doc, *panel, "luminanceWidget", Qt::Key_Up), 0);
    EXPECT_EQ(hostiletest::toastTexts(e.page), QStringList{kNotApplied});
    EXPECT_TRUE(samePixels(e.after(), image));
    EXPECT_FALSE(e.page.hasUnsavedChanges);
    EXPECT_EQ(processed.count(), 0);
    // Another failure while the toast shows adds no second one.
    ASSERT_NE(step(*e.doc, *panel, "chrominanceWidget", Qt::Key_Up), 0);
    EXPECT_EQ(hostiletest::toastTexts(e.page), QStringList{kNotApplied});
    EXPECT_FALSE(e.page.hasUnsavedChanges);
}

// After an edit, a failure keeps that edit on screen.
TEST(FailedRun, FailureAfterAnEditKeepsTheEditShown)
{
    Editor e;
    e.tools.resize(260, 900);
    e.tools.show();
    const QImage image = photo(1, 20000);
    e.open(image);
    auto* panel = e.tools.findChild<PXAdjustingFrame*>();
    ASSERT_NE(panel, nullptr);

    ASSERT_EQ(step(*e.doc, *panel, "brightnessWidget", Qt::Key_Up), 0);
    const QImage result = e.after();
    ASSERT_FALSE(samePixels(result, image));
    ASSERT_TRUE(e.page.hasUnsavedChanges);
    EXPECT_TRUE(hostiletest::toastTexts(e.page).isEmpty());

    ASSERT_NE(step(*e.doc, *panel, "luminanceWidget", Qt::Key_Up), 0);
    EXPECT_TRUE(samePixels(e.after(), result));
    EXPECT_EQ(hostiletest::toastTexts(e.page), QStringList{kNotApplied});
}

TEST(FailedRun, EveryNonzeroCodeIsToldOnceWhileItsToastShows)
{
    Editor e;
    const QImage image = photo(160, 120);
    e.open(image);
    for (int code : {-2, -101, -102, -201, 1, 42}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(e.runInvert(code));
        EXPECT_EQ(hostiletest::toastTexts(e.page), QStringList{kNotApplied});
        EXPECT_EQ(PXEditingFrame::runFailureText(code), kNotApplied);
        EXPECT_TRUE(samePixels(e.after(), image));
        EXPECT_FALSE(e.page.hasUnsavedChanges);
    }
    // Once its toast has gone, the next failure shows a new one.
    QTRY_VERIFY_WITH_TIMEOUT(hostiletest::toastTexts(e.page).isEmpty(), 5000);
    ASSERT_TRUE(e.runInvert(-5));
    EXPECT_EQ(hostiletest::toastTexts(e.page), QStringList{kNotApplied});

    // A success after failures shows as usual, and says nothing.
    ASSERT_TRUE(e.runInvert(0));
    EXPECT_TRUE(samePixels(e.after(), inverted(image)));
    EXPECT_TRUE(e.page.hasUnsavedChanges);
    EXPECT_EQ(hostiletest::toastCount(e.page, kNotApplied), 1);
}

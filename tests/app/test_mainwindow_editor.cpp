// The editor page inside the main window: opening a read photo, the toolbar's
// turns and View Original, the zoom controls and the save question.
#include "editor_test_util.h"

#include "app/MainWindow.h"
#include "app/PXBrowserFrame.h"
#include "app/PXLanguage.h"
#include "panels/PXProcessingFrame.h"
#include "panels/PXToolsFrame.h"
#include "testsupport/px_gui_test_util.h"
#include "widgets/PXThumbsViewer.h"
#include "widgets/QSliderWidget.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QRadioButton>
#include <QSlider>
#include <QStackedLayout>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>

using namespace editortest;

namespace {

// Starts each test with a fresh window whose editor already shows a 300 x 200 photo. GoogleTest
// builds a new fixture object per test, so the directory and the window are never shared, while
// the translators are static and serve the whole suite. The helpers find actions and buttons by
// their visible text, which is why the language is fixed first.
class EditorWindow : public ::testing::Test
{
protected:
    // Runs before the first fixture object exists, and so before the first window is constructed.
    static void SetUpTestSuite()
    {
        shelltest::settings()->setLanguage(int(QLocale::English));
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
        // The settings outlive this suite, so the language is put back to 0 for whatever runs
        // later in the same process.
        shelltest::settings()->setLanguage(0);
    }

    void SetUp() override
    {
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so every test can rely on
        // the editor page being open.
        ASSERT_TRUE(photo(300, 200).save(dir.filePath("photo.png")));
        ASSERT_TRUE(w.importFiles({dir.filePath("photo.png")}));
        w.show();
        settle();
        // The photo's tile double-clicked in the browser.
        PXThumbsViewer* grid = w.browserPage()->thumbsViewer();
        // visualRect() answers in viewport coordinates, so the click goes to the viewport and not
        // to the view itself. The window is shown and settled beforehand so that the tile has its
        // place.
        pxtest::doubleClick(grid->viewport(), grid->visualRect(grid->model()->index(0, 0)).center());
        settle();
        ASSERT_EQ(w.currentPage(), MainWindow::EditorPage);
    }

    // Matches the whole text exactly and returns null when no action has it. The bar must be the
    // object name of an existing toolbar.
    QAction* action(const char* bar, const QString& text)
    {
        for (QAction* a : w.findChild<QToolBar*>(QLatin1String(bar))->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
    // Looks only at the menu's own actions; entries inside a submenu are not searched.
    QAction* menuAction(const char* menu, const QString& text)
    {
        for (QAction* a : w.menuBar()->findChild<QMenu*>(QLatin1String(menu))->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
    PXEditingFrame* editor() { return w.editorPage(); }
    // The toolbar button that shows an action, where the user clicks.
    QToolButton* button(const char* bar, const QString& text)
    {
        // The cast gives null when the toolbar shows the action with something other than a
        // QToolButton.
        return qobject_cast<QToolButton*>(w.findChild<QToolBar*>(QLatin1String(bar))->widgetForAction(action(bar, text)));
    }
    // Waits until the page has handled a result of the open document.
    bool waitForResult(const std::function<void()>& start)
    {
        auto doc = editor()->engineDataSource();
        // The connection ends when this object is destroyed, so a result that comes after the
        // return cannot write to the dead local flag.
        QObject context;
        bool done = false;
        // Connected before start() runs, so even a very quick result is caught. The queued call
        // sets the flag from this thread's event loop, after slots that were connected earlier
        // have been called or queued.
        QObject::connect(doc.get(), &PXEngineDataSource::runFinished, &context, [&](QImage, int) { done = true; },
                         Qt::QueuedConnection);
        start();
        QElapsedTimer t;
        t.start();
        // The queued call arrives only while events are processed, so the loop must pump them
        // rather than sleep. After ten seconds it gives up and the method returns false.
        while (!done && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settle();
        // True means that at least one result arrived, not that it was the last: a start that
        // causes several runs can leave more on the way.
        return done;
    }

    static inline QTranslator* app = nullptr;
    static inline QTranslator* qt = nullptr;
    static inline QTranslator* update = nullptr;
    // Declared before the window because members are destroyed in reverse order: the window goes
    // first, then the directory holding its photo is removed.
    QTemporaryDir dir;
    MainWindow w;
};

} // namespace

TEST_F(EditorWindow, ReadPhotoOpensInTheEditor)
{
    // PNG is lossless, so the loaded pixels can be compared with a newly generated photo.
    EXPECT_TRUE(samePixels(editor()->afterImage(), photo(300, 200)));
    EXPECT_EQ(w.statusBar()->currentMessage(), "300 x 200 Pix");
    EXPECT_TRUE(w.windowTitle().endsWith(" - photo.png"));
    // The panel and the page must share one document, or a tool would change something other than
    // the photo on view.
    EXPECT_EQ(w.toolsPanel()->engineDataSource(), editor()->engineDataSource());
    EXPECT_TRUE(menuAction("fileMenu", "Save As...")->isEnabled());
    EXPECT_TRUE(menuAction("viewMenu", "Before / After")->isEnabled());
    EXPECT_FALSE(editor()->hasUnsavedChanges);
    // The zoom percentage follows the view.
    const QString percent = w.findChild<QLineEdit*>("zoomText")->text();
    EXPECT_TRUE(percent.endsWith(" %")) << percent.toStdString();

    menuAction("viewMenu", "Before / After")->trigger();
    EXPECT_TRUE(editor()->isBeforeAndAfter());
    EXPECT_TRUE(menuAction("viewMenu", "Before / After")->isChecked());
}

TEST_F(EditorWindow, RotateRightTurnsAndMarksThePhoto)
{
    QTest::mouseClick(button("editToolBar", "Rotate Right"), Qt::LeftButton);
    // A quarter turn swaps the sides, 300 x 200 to 200 x 300. Nothing waits here, so the turn must
    // be complete when the click returns.
    EXPECT_EQ(editor()->afterImage().size(), QSize(200, 300));
    EXPECT_EQ(w.statusBar()->currentMessage(), "200 x 300 Pix");
    EXPECT_TRUE(editor()->hasUnsavedChanges);
    QTest::mouseClick(button("editToolBar", "Rotate Left"), Qt::LeftButton);
    EXPECT_EQ(editor()->afterImage().size(), QSize(300, 200));
    // Turned once more so that reverting starts from 200 x 300; from 300 x 200 the size check
    // below would pass even if nothing happened.
    QTest::mouseClick(button("editToolBar", "Rotate Right"), Qt::LeftButton);
    QTest::mouseClick(button("viewToolBar", "Revert to Original"), Qt::LeftButton);
    EXPECT_FALSE(editor()->hasUnsavedChanges);
    EXPECT_EQ(editor()->afterImage().size(), QSize(300, 200));
    EXPECT_EQ(w.statusBar()->currentMessage(), "300 x 200 Pix");
}

TEST_F(EditorWindow, DiscardClearsTheMarkSoClosingDoesNotAskAgain)
{
    QTest::mouseClick(button("editToolBar", "Rotate Right"), Qt::LeftButton);
    shelltest::MessageBoxCatcher box;
    box.answer = QMessageBox::Discard;
    // Armed before the click, because the question is raised and answered while the click is still
    // being handled.
    box.arm();
    QTest::mouseClick(button("editToolBar", "Thumbnails"), Qt::LeftButton);
    EXPECT_TRUE(box.seen);
    EXPECT_EQ(w.currentPage(), MainWindow::BrowserPage);
    EXPECT_FALSE(editor()->hasUnsavedChanges);
    EXPECT_FALSE(editor()->hasAfterImage());
    // close() returns false when the window refuses to close.
    EXPECT_TRUE(w.close());
}

TEST_F(EditorWindow, ViewOriginalWhileHeld)
{
    // The same wait as in waitForResult, with a limit of five seconds. The lambda returns a bool
    // so that a timeout ends the test here.
    ASSERT_TRUE([this] {
        auto doc = editor()->engineDataSource();
        auto c = invertController(*doc);
        QObject context;
        bool done = false;
        QObject::connect(doc.get(), &PXEngineDataSource::runFinished, &context, [&](QImage, int) { done = true; },
                         Qt::QueuedConnection);
        doc->asyncRun(c);
        QElapsedTimer t;
        t.start();
        while (!done && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done;
    }());
    settle();
    const QImage result = editor()->afterImage();
    EXPECT_TRUE(samePixels(result, inverted(photo(300, 200))));
    QAction* original = action("viewToolBar", "View Original");
    // This local hides the fixture's button() method, so the widget is looked up directly.
    auto* button = qobject_cast<QToolButton*>(w.findChild<QToolBar*>("viewToolBar")->widgetForAction(original));
    ASSERT_NE(button, nullptr);
    // Press and release are sent separately so that the image can be checked in between.
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_TRUE(samePixels(editor()->afterImage(), photo(300, 200)));
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_TRUE(samePixels(editor()->afterImage(), result));
}

// The user's path through the editor: tools chosen by their selector
// buttons, a slider dragged with the mouse, the toolbar's buttons clicked.

TEST_F(EditorWindow, ChoosingCropByItsSelectorButtonDisablesTheTurns)
{
    PXToolsFrame* tools = w.toolsPanel();
    QTest::mouseClick(tools->selectorButton(PXToolsFrame::Crop), Qt::LeftButton);
    settle();
    EXPECT_EQ(tools->frameStack()->currentIndex(), int(PXToolsFrame::Crop));
    EXPECT_FALSE(action("editToolBar", "Rotate Left")->isEnabled());
    EXPECT_FALSE(action("editToolBar", "Rotate Right")->isEnabled());
    // Leaving Crop for another tool must enable the turns again.
    QTest::mouseClick(tools->selectorButton(PXToolsFrame::Adjusting), Qt::LeftButton);
    settle();
    EXPECT_EQ(tools->frameStack()->currentIndex(), int(PXToolsFrame::Adjusting));
    EXPECT_TRUE(action("editToolBar", "Rotate Left")->isEnabled());
    EXPECT_TRUE(action("editToolBar", "Rotate Right")->isEnabled());
}

TEST_F(EditorWindow, ASliderDraggedMarksThePhotoAndLeavingAsksFirst)
{
    auto* exposure = w.toolsPanel()->frame(PXToolsFrame::Adjusting)->findChild<QSliderWidget*>("brightnessWidget");
    ASSERT_NE(exposure, nullptr);
    auto* handle = exposure->findChild<QSlider*>(QStringLiteral("valueSlider"));
    ASSERT_NE(handle, nullptr);
    // The mark has to be clear beforehand, or finding it set later would prove nothing about the
    // drag.
    ASSERT_FALSE(editor()->hasUnsavedChanges);
    // The drag runs inside the wait, so the connection exists before the first slider movement.
    ASSERT_TRUE(waitForResult([&] { pxtest::dragSliderHandle(handle, 8, 5); }));
    ASSERT_GT(handle->value(), 0);
    // The newest result may still be on its way: let it arrive.
    QTest::qWait(300);
    settle();
    EXPECT_TRUE(editor()->hasUnsavedChanges);
    EXPECT_FALSE(samePixels(editor()->afterImage(), photo(300, 200)));

    // Thumbnails asks first: Cancel keeps the editor and the mark, Discard leaves.
    shelltest::MessageBoxCatcher keep;
    keep.answer = QMessageBox::Cancel;
    keep.arm();
    QTest::mouseClick(button("editToolBar", "Thumbnails"), Qt::LeftButton);
    EXPECT_TRUE(keep.seen);
    EXPECT_EQ(w.currentPage(), MainWindow::EditorPage);
    EXPECT_TRUE(editor()->hasUnsavedChanges);

    // A second catcher has its own seen flag, so this question is proved separately from the
    // cancelled one.
    shelltest::MessageBoxCatcher discard;
    discard.answer = QMessageBox::Discard;
    discard.arm();
    QTest::mouseClick(button("editToolBar", "Thumbnails"), Qt::LeftButton);
    EXPECT_TRUE(discard.seen);
    EXPECT_EQ(w.currentPage(), MainWindow::BrowserPage);
}

// A result that arrives while View Original is held marks the photo at once
// and shows when the button is let go.
TEST_F(EditorWindow, AResultArrivingWhileViewOriginalIsHeldShowsOnRelease)
{
    QToolButton* original = button("viewToolBar", "View Original");
    ASSERT_NE(original, nullptr);
    QTest::mousePress(original, Qt::LeftButton);
    EXPECT_TRUE(samePixels(editor()->afterImage(), photo(300, 200)));
    ASSERT_TRUE(waitForResult([&] { editor()->engineDataSource()->asyncRun(invertController(*editor()->engineDataSource())); }));
    // Shows that the button stayed down throughout the wait, so the next check really concerns the
    // held state.
    EXPECT_TRUE(original->isDown());
    EXPECT_TRUE(samePixels(editor()->afterImage(), photo(300, 200)));
    EXPECT_TRUE(editor()->hasUnsavedChanges);
    QTest::mouseRelease(original, Qt::LeftButton);
    settle();
    // Release must show the result that arrived meanwhile, not the image from before the press.
    EXPECT_TRUE(samePixels(editor()->afterImage(), inverted(photo(300, 200))));
    EXPECT_TRUE(editor()->hasUnsavedChanges);
}

// What the window builds when the user first needs it instead of at
// start-up: the start page appears without the tool panels, the tools frame
// in its dock, the browser's information pane or any picture decoded; each
// is there, shown and working, when the user's way first reaches it.
#include "editor_test_util.h"

#include "app/FileInfoFrame.h"
#include "app/MainWindow.h"
#include "app/PXBrowserFrame.h"
#include "app/PXEditingFrame.h"
#include "app/PXStartUp.h"
#include "app/PXWizardFrame.h"
#include "panels/PXProcessingFrame.h"
#include "panels/PXToolsFrame.h"
#include "testsupport/px_gui_test_util.h"
#include "widgets/PXThumbsViewer.h"
#include "widgets/QSliderWidget.h"

#include <QApplication>
#include <QDockWidget>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace editortest;

namespace {

// Every widget of the tree that is on the screen has been styled.
void expectShownWidgetsStyled(QWidget* root)
{
    EXPECT_TRUE(root->testAttribute(Qt::WA_WState_Polished)) << root->metaObject()->className();
    for (QWidget* c : root->findChildren<QWidget*>()) {
        if (c->isVisible()) {
            EXPECT_TRUE(c->testAttribute(Qt::WA_WState_Polished)) << c->metaObject()->className();
        }
    }
}

// Whether any of Qt's image format plugins is mapped into the process:
// they are loaded by the first picture decoded.
bool imagePluginsLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("/imageformats/");
}

// A window shown on its start page with one photo dropped onto it: the
// browser page.
struct WindowWithAPhoto
{
    QTemporaryDir dir;
    QString path;
    MainWindow w;

    explicit WindowWithAPhoto(const QString& name)
    {
        path = dir.filePath(name);
        EXPECT_TRUE(photo(300, 200).save(path));
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        pxtest::dropFiles(w, {path});
        settle();
    }
};

QDockWidget* dockOf(MainWindow& w) { return w.findChild<QDockWidget*>(QStringLiteral("dockWidget")); }

// The browser's first tile double-clicked: the photo opens in the editor.
void openFirstTile(MainWindow& w)
{
    PXThumbsViewer* grid = w.browserPage()->thumbsViewer();
    pxtest::doubleClick(grid->viewport(), grid->visualRect(grid->model()->index(0, 0)).center());
    settle();
}

} // namespace

// First in this binary on purpose: no picture has been decoded in the
// process before the window is made. The application is set up as main()
// sets it up, for the whole binary.
TEST(FirstUse, TheStartPageAppearsWithoutBuildingTheOtherPages)
{
    shelltest::useTemporarySettings();
    PXStartUp::prepare(*qApp);
    MainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    settle();
    EXPECT_TRUE(w.startPage()->isVisible());
    // Nothing of the browser, the editor or its tools is made before the
    // user reaches them.
    int otherPagesMade = 0;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (qobject_cast<PXBrowserFrame*>(widget) || qobject_cast<PXEditingFrame*>(widget) ||
            qobject_cast<PXToolsFrame*>(widget))
            ++otherPagesMade;
    }
    EXPECT_EQ(otherPagesMade, 0);
    for (int i = 0; i < PXToolsFrame::FrameCount; ++i)
        EXPECT_FALSE(w.toolsPanel()->frameBuilt(i)) << i;
    ASSERT_NE(dockOf(w), nullptr);
    EXPECT_EQ(dockOf(w)->widget(), nullptr);
    EXPECT_EQ(dockOf(w)->titleBarWidget(), nullptr);
    // Nor styled: that waits for the dock to show it, and the browser and the
    // editor wait for their pages to show.
    EXPECT_FALSE(w.toolsPanel()->testAttribute(Qt::WA_WState_Polished));
    EXPECT_FALSE(w.browserPage()->testAttribute(Qt::WA_WState_Polished));
    EXPECT_FALSE(w.editorPage()->testAttribute(Qt::WA_WState_Polished));
    EXPECT_EQ(w.browserPage()->findChild<FileInfoFrame*>(), nullptr);
    EXPECT_FALSE(imagePluginsLoaded());
}

TEST(FirstUse, QuittingOnTheStartPageClosesTheWindow)
{
    shelltest::useTemporarySettings();
    MainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // File > Exit, clicked: no editor was made, so there is nothing to ask about.
    QMenuBar* bar = w.menuBar();
    auto* file = w.findChild<QMenu*>(QStringLiteral("fileMenu"));
    ASSERT_NE(file, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(file->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    QAction* exit = file->actions().last();
    ASSERT_EQ(exit->text(), QObject::tr("E&xit"));
    QTest::mouseClick(file, Qt::LeftButton, Qt::NoModifier, file->actionGeometry(exit).center());
    settle();
    EXPECT_FALSE(w.isVisible());
}

TEST(FirstUse, TheInformationPaneIsThereWithTheFirstPhotosDropped)
{
    shelltest::useTemporarySettings();
    WindowWithAPhoto window("first.png");
    MainWindow& w = window.w;
    ASSERT_EQ(w.currentPage(), MainWindow::BrowserPage);
    EXPECT_EQ(w.browserPage()->window(), &w);
    expectShownWidgetsStyled(w.browserPage());

    // Built and laid out with the page, before anything asks for it.
    auto* pane = w.browserPage()->findChild<FileInfoFrame*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_GT(pane->width(), 100);
    EXPECT_GT(pane->height(), 100);
    EXPECT_TRUE(w.browserPage()->rect().contains(pane->geometry()));
    EXPECT_GE(pane->x(), w.browserPage()->thumbsViewer()->geometry().right());

    // The tile clicked: the pane shows the photo.
    PXThumbsViewer* grid = w.browserPage()->thumbsViewer();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(grid->model()->index(0, 0)).center());
    settle();
    EXPECT_EQ(pane->valueLabel(FileInfoFrame::captions().at(0))->text(), "first.png");
    EXPECT_EQ(w.browserPage()->fileInfoFrame(), pane);
}

TEST(FirstUse, OpeningAPhotoShowsTheAdjustPanelWorkingOnIt)
{
    shelltest::useTemporarySettings();
    WindowWithAPhoto window("photo.png");
    MainWindow& w = window.w;
    openFirstTile(w);
    ASSERT_EQ(w.currentPage(), MainWindow::EditorPage);
    EXPECT_EQ(w.editorPage()->window(), &w);
    expectShownWidgetsStyled(w.editorPage());

    // The dock holds the tools frame, which shows the Adjust panel with the
    // open document, all before anything asked for the panel.
    PXToolsFrame* tools = w.toolsPanel();
    ASSERT_EQ(dockOf(w)->widget(), tools);
    EXPECT_TRUE(dockOf(w)->isVisible());
    ASSERT_TRUE(tools->frameBuilt(PXToolsFrame::Adjusting));
    auto* panel = qobject_cast<PXProcessingFrame*>(tools->frameStack()->currentWidget());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel, tools->frame(PXToolsFrame::Adjusting));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->dataSource, w.editorPage()->engineDataSource());
    EXPECT_GE(panel->width(), 200);
    for (int i = 1; i < PXToolsFrame::FrameCount; ++i)
        EXPECT_FALSE(tools->frameBuilt(i)) << i;

    // Exposure dragged: the photo changes.
    auto* exposure = panel->findChild<QSliderWidget*>(QStringLiteral("brightnessWidget"));
    ASSERT_NE(exposure, nullptr);
    auto* handle = exposure->findChild<QSlider*>(QStringLiteral("valueSlider"));
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->isVisible());
    auto doc = w.editorPage()->engineDataSource();
    bool done = false;
    QObject context;
    QObject::connect(doc.get(), &PXEngineDataSource::runFinished, &context, [&](QImage, int) { done = true; },
                     Qt::QueuedConnection);
    pxtest::dragSliderHandle(handle, 8, 5);
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(300);
    settle();
    EXPECT_TRUE(done);
    EXPECT_GT(handle->value(), 0);
    EXPECT_FALSE(samePixels(w.editorPage()->afterImage(), photo(300, 200)));
}

TEST(FirstUse, TheDockHasItsTitleBarWhenTheEditorFirstShows)
{
    shelltest::useTemporarySettings();
    WindowWithAPhoto window("photo.png");
    MainWindow& w = window.w;
    openFirstTile(w);
    ASSERT_EQ(w.currentPage(), MainWindow::EditorPage);

    // The title bar: the bold "Histogram" title over the tools, its button
    // at the right.
    QDockWidget* dock = dockOf(w);
    QWidget* titleBar = dock->titleBarWidget();
    ASSERT_NE(titleBar, nullptr);
    EXPECT_EQ(titleBar->objectName(), "dockTitleBar");
    EXPECT_TRUE(titleBar->isVisible());
    auto* title = titleBar->findChild<QLabel*>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QObject::tr("Histogram"));
    EXPECT_TRUE(title->font().bold());
    EXPECT_LT(titleBar->geometry().bottom(), w.toolsPanel()->geometry().top());
    auto* floatButton = titleBar->findChild<QPushButton*>(QStringLiteral("dockFloatButton"));
    ASSERT_NE(floatButton, nullptr);
    EXPECT_GT(floatButton->x(), title->geometry().right());

    // The tools frame is styled as it shows, every widget of it on the screen.
    expectShownWidgetsStyled(w.toolsPanel());

    // Its button floats the dock and docks it again.
    ASSERT_FALSE(dock->isFloating());
    QTest::mouseClick(floatButton, Qt::LeftButton);
    settle();
    EXPECT_TRUE(dock->isFloating());
    QTest::mouseClick(floatButton, Qt::LeftButton);
    settle();
    EXPECT_FALSE(dock->isFloating());
    EXPECT_EQ(w.dockWidgetArea(dock), Qt::RightDockWidgetArea);

    // Back to the browser and into the editor again: the same title bar.
    QToolBar* editBar = w.findChild<QToolBar*>(QStringLiteral("editToolBar"));
    ASSERT_NE(editBar, nullptr);
    QAction* thumbnails = nullptr;
    for (QAction* a : editBar->actions())
        if (a->text() == QObject::tr("Thumbnails"))
            thumbnails = a;
    ASSERT_NE(thumbnails, nullptr);
    QTest::mouseClick(editBar->widgetForAction(thumbnails), Qt::LeftButton);
    settle();
    ASSERT_EQ(w.currentPage(), MainWindow::BrowserPage);
    EXPECT_FALSE(dock->isVisible());
    openFirstTile(w);
    ASSERT_EQ(w.currentPage(), MainWindow::EditorPage);
    EXPECT_EQ(dock->titleBarWidget(), titleBar);
}

// The tool panels inside the main window: while Crop is current the turns
// and Before / After are off, and they come back when another tool is
// chosen.

#include "tool_panel_test_util.h"

#include "app/MainWindow.h"
#include "panels/PXCropFrame.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace paneltest;

namespace {

// Matches the shown text exactly and looks through the container's own actions, not those of its
// submenus. Returns null when nothing matches; the container itself must not be null, as it is
// dereferenced at once.
QAction* findAction(QWidget* container, const QString& text)
{
    for (QAction* a : container->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

} // namespace

TEST(ToolPanelsWindow, CropTurnsOffTheTurnsAndBeforeAfter)
{
    shelltest::useTemporarySettings();
    // Declared before the window, so the folder with the photo is removed after the window is
    // destroyed.
    QTemporaryDir dir;
    ASSERT_TRUE(photo(400, 300).save(dir.filePath("photo.png")));
    MainWindow w;
    ASSERT_TRUE(w.importFiles({dir.filePath("photo.png")}));
    w.show();
    settle();
    w.onBrowserFileTriggered(dir.filePath("photo.png"));
    settle();
    ASSERT_EQ(w.currentPage(), MainWindow::EditorPage);
    auto* bar = w.findChild<QToolBar*>(QStringLiteral("editToolBar"));
    // The texts go through MainWindow::tr, so the lookup follows the language the window is shown
    // in.
    QAction* left = findAction(bar, MainWindow::tr("Rotate Left"));
    QAction* right = findAction(bar, MainWindow::tr("Rotate Right"));
    QAction* beforeAfter = findAction(w.menuBar()->findChild<QMenu*>(QStringLiteral("viewMenu")), MainWindow::tr("IDS_BEFORE_AFTER"));
    ASSERT_TRUE(left && right && beforeAfter);
    // The state before Crop: without it, the disabled state checked below could have been there
    // from the start.
    EXPECT_TRUE(beforeAfter->isEnabled());

    QTest::mouseClick(w.toolsPanel()->selectorButton(PXToolsFrame::Crop), Qt::LeftButton);
    settle();
    EXPECT_TRUE(w.editorPage()->isCropping());
    EXPECT_FALSE(left->isEnabled());
    EXPECT_FALSE(right->isEnabled());
    EXPECT_FALSE(beforeAfter->isEnabled());

    // Any change of tool has to end cropping; Face Mosaic stands for the others here.
    QTest::mouseClick(w.toolsPanel()->selectorButton(PXToolsFrame::FaceMask), Qt::LeftButton);
    settle();
    EXPECT_FALSE(w.editorPage()->isCropping());
    EXPECT_TRUE(left->isEnabled());
    EXPECT_TRUE(right->isEnabled());
    EXPECT_TRUE(beforeAfter->isEnabled());
    w.editorPage()->hasUnsavedChanges = false;
}

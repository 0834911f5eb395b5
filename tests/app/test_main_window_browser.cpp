// The browser inside the main window: import, drops, counts in the status
// bar, the way back to the start page, opening a photo into the editor and
// the damaged-file message.
#include "browser_test_env.h"

#include "app/FileInfoFrame.h"
#include "app/MainWindow.h"
#include "app/PXEditingFrame.h"
#include "app/PXBrowserFrame.h"
#include "app/PXEnvironment.h"
#include "widgets/PXThumbsViewer.h"
#include "widgets/QToast.h"
#include "testsupport/px_gui_test_util.h"

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

using browsertest::fixture;

namespace {

// Drives the browser page inside a real MainWindow and reads the results from the page, the title,
// the status bar and the toasts. Each test gets a fresh window from the fixture; photos enter
// through importFiles or a simulated drop, then clicks go to the grid's viewport and to real
// toolbar buttons. Events are processed between an import and the first click, because the click
// positions come from the grid's laid-out tiles. Opening a photo moves the window to the editor
// and puts the file name in the title; a damaged file leaves both alone.
class BrowserInMainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BROWSER_REQUIRE_FIXTURES();
        browsertest::settings();
    }

    // Sends a drag-enter and a drop of these files; returns whether the
    // drag was accepted.
    bool drop(const QStringList& files) { return pxtest::dropFiles(w, files); }

    // Collects the label texts of the toasts found anywhere below the window; findChildren also
    // returns hidden ones.
    QStringList toastTexts() const
    {
        QStringList texts;
        for (QToast* toast : w.findChildren<QToast*>()) {
            for (QLabel* label : toast->findChildren<QLabel*>())
                texts << label->text();
        }
        return texts;
    }

    // The toolbar button that shows an action, where the user clicks.
    QToolButton* button(const char* bar, const QString& text)
    {
        auto* toolBar = w.findChild<QToolBar*>(QLatin1String(bar));
        // The bar builds a button of its own for an action, so the action is found by its exact
        // text first and then mapped to that widget. Null when no text matches.
        for (QAction* a : toolBar->actions()) {
            if (a->text() == text)
                return qobject_cast<QToolButton*>(toolBar->widgetForAction(a));
        }
        return nullptr;
    }
    // Imports the first count shots and returns their paths in import order. The number is padded
    // to two digits, so i = 3 gives IMG_2003.jpg and row 2 holds that photo.
    QStringList importShots(int count)
    {
        QStringList files;
        for (int i = 1; i <= count; ++i)
            files << fixture(QStringLiteral("shots/IMG_20%1.jpg").arg(i, 2, 10, QChar('0')));
        EXPECT_TRUE(w.importFiles(files));
        // Lets pending layout run, so that tile() finds the new rows in place.
        QCoreApplication::processEvents();
        return files;
    }
    // The rectangle is in viewport coordinates, which is why clicks at this point must go to
    // tiles() and not to the grid itself.
    QPoint tile(int row)
    {
        PXThumbsViewer* grid = w.browserPage()->thumbsViewer();
        return grid->visualRect(grid->model()->index(row, 0)).center();
    }
    QWidget* tiles() { return w.browserPage()->thumbsViewer()->viewport(); }

    MainWindow w;
};

} // namespace

// Photos imported before the window first shows (an open from the start
// page) must not disturb the window's own show.
TEST_F(BrowserInMainWindow, ShowsWithPhotosImportedBeforehand)
{
    ASSERT_TRUE(w.importFiles({fixture("tagged.jpg"), fixture("missing.jpg")}));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Runs the event loop a little longer, so work that the show has queued can still upset the
    // page or the count before they are checked.
    QTest::qWait(20);
    EXPECT_EQ(w.currentPage(), MainWindow::BrowserPage);
    EXPECT_EQ(w.browserPage()->fileCount(), 2);
    EXPECT_EQ(w.statusBar()->currentMessage(), "2 Photo(s)");
}

TEST_F(BrowserInMainWindow, DropsAddToTheBrowserAndAreRefusedInTheEditor)
{
    w.show();
    EXPECT_EQ(w.currentPage(), MainWindow::StartPage);
    EXPECT_TRUE(drop({fixture("mixed/a.jpg"), fixture("mixed/notes.txt")}));
    EXPECT_EQ(w.currentPage(), MainWindow::BrowserPage);
    // The text file is left out, yet the drag was accepted, so one supported file in the drop is
    // enough.
    EXPECT_EQ(w.browserPage()->getAllFiles(), QList<QString>{fixture("mixed/a.jpg")});
    EXPECT_EQ(w.statusBar()->currentMessage(), "1 Photo(s)");

    EXPECT_TRUE(drop({fixture("mixed/b.png"), fixture("mixed/a.jpg")}));
    // One photo plus b.png makes 2: a.jpg is listed already and is not added again.
    EXPECT_EQ(w.browserPage()->fileCount(), 2);
    EXPECT_EQ(w.statusBar()->currentMessage(), "2 Photo(s)");

    w.setCurrentPage(MainWindow::EditorPage);
    EXPECT_FALSE(drop({fixture("mixed/c.bmp")}));
    EXPECT_EQ(w.browserPage()->fileCount(), 2);
    EXPECT_EQ(w.currentPage(), MainWindow::EditorPage);
}

TEST_F(BrowserInMainWindow, RemovingTheLastPhotoReturnsToTheStartPage)
{
    w.show();
    ASSERT_TRUE(w.importFiles({fixture("shots/IMG_2001.jpg"), fixture("shots/IMG_2002.jpg")}));
    QCoreApplication::processEvents();
    QToolButton* remove = button("fileToolBar", "Remove");
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(tiles(), Qt::LeftButton, Qt::NoModifier, tile(0));
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(w.currentPage(), MainWindow::BrowserPage);
    EXPECT_EQ(w.statusBar()->currentMessage(), "1 Photo(s)");

    // The remaining photo has moved up to row 0, so the same tile position selects it.
    QTest::mouseClick(tiles(), Qt::LeftButton, Qt::NoModifier, tile(0));
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(w.browserPage()->fileCount(), 0);
    EXPECT_EQ(w.currentPage(), MainWindow::StartPage);
    // An empty list clears the message instead of showing a count of 0.
    EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty());
}

TEST_F(BrowserInMainWindow, DamagedFileGivesTheToastAndStaysInTheBrowser)
{
    w.show();
    ASSERT_TRUE(w.importFiles({fixture("damaged.jpg")}));
    QCoreApplication::processEvents();
    pxtest::doubleClick(tiles(), tile(0));
    EXPECT_EQ(toastTexts(),
              QStringList{"The current file cannot be opened. It is either damaged or unsupported."});
    // Import took the damaged file without complaint; the failure shows on opening, and the page
    // and title must stay as they were.
    EXPECT_EQ(w.currentPage(), MainWindow::BrowserPage);
    EXPECT_EQ(w.windowTitle(), PXEnvironment::applicationName());
}

TEST_F(BrowserInMainWindow, EditOpensThePhotoThePaneShows)
{
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QStringList files;
    for (int i = 1; i <= 4; ++i)
        files << fixture(QStringLiteral("shots/IMG_20%1.jpg").arg(i, 2, 10, QChar('0')));
    ASSERT_TRUE(w.importFiles(files));
    PXThumbsViewer* grid = w.browserPage()->thumbsViewer();
    QCoreApplication::processEvents();
    // Click the fourth, shift-click the second: the current item is the
    // second, while the selection list ends with another photo.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(grid->model()->index(3, 0)).center());
    // The range reaches from row 3 back to row 1, so three photos are selected and the last one
    // clicked becomes current.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      grid->visualRect(grid->model()->index(1, 0)).center());
    // The pane shows the current item, not the first of the selection list.
    ASSERT_EQ(w.browserPage()->currentFile(), files.at(1));
    // Keeps the case meaningful: if both were the same photo, opening the wrong one would go
    // unnoticed.
    ASSERT_NE(w.browserPage()->getSelectedFiles().first(), files.at(1));
    EXPECT_EQ(w.browserPage()->fileInfoFrame()->valueLabel(FileInfoFrame::captions().at(0))->text(),
              "IMG_2002.jpg");

    QTest::mouseClick(button("browserToolBar", "Edit"), Qt::LeftButton);
    EXPECT_EQ(w.currentPage(), MainWindow::EditorPage);
    EXPECT_EQ(w.windowTitle(), PXEnvironment::applicationName() + " - IMG_2002.jpg");
}

// The user's path through the browser: tiles clicked and double-clicked,
// the toolbar's buttons clicked.

TEST_F(BrowserInMainWindow, SelectingTilesEnablesEditAndRemoveWhichRemovesThem)
{
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QStringList files = importShots(3);
    QToolButton* edit = button("browserToolBar", "Edit");
    QToolButton* remove = button("fileToolBar", "Remove");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(w.statusBar()->currentMessage(), "3 Photo(s)");

    QTest::mouseClick(tiles(), Qt::LeftButton, Qt::NoModifier, tile(0));
    EXPECT_EQ(w.browserPage()->getSelectedFiles().size(), 1);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    // Ctrl-click takes the only selected tile out again: nothing to edit.
    QTest::mouseClick(tiles(), Qt::LeftButton, Qt::ControlModifier, tile(0));
    EXPECT_TRUE(w.browserPage()->getSelectedFiles().isEmpty());
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(remove->isEnabled());

    QTest::mouseClick(tiles(), Qt::LeftButton, Qt::NoModifier, tile(1));
    // Ctrl-click adds row 2 to row 1, so Remove takes two of the three photos and the first shot
    // is left.
    QTest::mouseClick(tiles(), Qt::LeftButton, Qt::ControlModifier, tile(2));
    EXPECT_EQ(w.browserPage()->getSelectedFiles().size(), 2);
    EXPECT_TRUE(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(w.browserPage()->getAllFiles(), QList<QString>{files.at(0)});
    EXPECT_EQ(w.statusBar()->currentMessage(), "1 Photo(s)");
    EXPECT_EQ(w.currentPage(), MainWindow::BrowserPage);
}

TEST_F(BrowserInMainWindow, DoubleClickingATileOpensItInTheEditor)
{
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    importShots(3);
    // Row 2 is the third shot, IMG_2003.jpg, as the file numbers start at 1 and the rows at 0.
    pxtest::doubleClick(tiles(), tile(2));
    EXPECT_EQ(w.currentPage(), MainWindow::EditorPage);
    EXPECT_EQ(w.windowTitle(), PXEnvironment::applicationName() + " - IMG_2003.jpg");
    EXPECT_TRUE(w.editorPage()->hasAfterImage());
}

TEST_F(BrowserInMainWindow, TheEditButtonOpensTheClickedPhoto)
{
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    importShots(3);
    QTest::mouseClick(tiles(), Qt::LeftButton, Qt::NoModifier, tile(1));
    // The single click has made row 1 current without leaving the browser; the button then opens
    // that photo.
    QTest::mouseClick(button("browserToolBar", "Edit"), Qt::LeftButton);
    EXPECT_EQ(w.currentPage(), MainWindow::EditorPage);
    EXPECT_EQ(w.windowTitle(), PXEnvironment::applicationName() + " - IMG_2002.jpg");
}

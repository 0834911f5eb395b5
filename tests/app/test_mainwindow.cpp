// The main window: geometry, menus, toolbars, page-dependent states, the
// style sheet and the start page.
#include "shell_test_env.h"

#include "app/MainWindow.h"
#include "app/PXEditingFrame.h"
#include "app/PXEnvironment.h"
#include "app/PXGuideDialog.h"
#include "app/PXLanguage.h"
#include "app/PXPlatformUI.h"
#include "app/PXWizardFrame.h"
#include "app/PXBrowserFrame.h"
#include "panels/PXToolsFrame.h"
#include "testsupport/px_gui_test_util.h"
#include "widgets/PXThumbsViewer.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <QClipboard>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTranslator>

namespace {

// Tests the main window as a user meets it: placement, menus, toolbars, states that follow the
// page and the selection, style sheet, icons, start page, help addresses and import. The fixture
// installs English translators once for a suite, because actions are found by their English text,
// and builds a new window for each test. Helpers lead from written photos through import and
// clicks to the editor, processing pending events so that layout and states settle. Dialog
// catchers are armed before the step that opens a dialog. Changes to the default locale and the
// URL handler are undone after use.
class ShellMainWindow : public ::testing::Test
{
protected:
    // Runs before the first window of the suite is built, so its texts are already English.
    // ShellImport inherits the pair, so it runs once more for that suite.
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
        // The application must let go of the translators before they are deleted.
        QCoreApplication::removeTranslator(app);
        QCoreApplication::removeTranslator(qt);
        QCoreApplication::removeTranslator(update);
        delete app;
        delete qt;
        delete update;
        shelltest::settings()->setLanguage(0);
    }

    QMenu* menu(const char* name) { return w.menuBar()->findChild<QMenu*>(QLatin1String(name)); }
    QToolBar* toolBar(const char* name) { return w.findChild<QToolBar*>(QLatin1String(name)); }
    // Matches the whole English text within one bar and gives null when no action has it.
    QAction* toolAction(const char* bar, const QString& text)
    {
        for (QAction* a : toolBar(bar)->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
    // The same search in a menu. Separators have no text and so do not match a named entry.
    QAction* menuAction(const char* name, const QString& text)
    {
        for (QAction* a : menu(name)->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
    // The toolbar button that shows an action, where the user clicks.
    QToolButton* toolButton(const char* bar, const QString& text)
    {
        return qobject_cast<QToolButton*>(toolBar(bar)->widgetForAction(toolAction(bar, text)));
    }
    // Writes `count` photos of this size into the test's folder and opens
    // them into the browser as the Open dialog does.
    void importPhotos(int count, QSize size = QSize(32, 24))
    {
        QStringList files;
        for (int i = 0; i < count; ++i) {
            QImage photo(size, QImage::Format_RGB32);
            // A different colour per photo. Blue falls by 40 from 200 and reaches 0 at i = 5, so
            // the formula holds for up to six photos; i = 2 gives (80, 120, 120).
            photo.fill(QColor(40 * i, 120, 200 - 40 * i));
            files << dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
            // A fatal assertion in a helper leaves the helper and not the test that called it.
            ASSERT_TRUE(photo.save(files.back()));
        }
        ASSERT_TRUE(w.importFiles(files));
        QCoreApplication::processEvents();
    }
    QWidget* tiles() { return w.browserPage()->thumbsViewer()->viewport(); }
    QPoint tile(int row)
    {
        PXThumbsViewer* grid = w.browserPage()->thumbsViewer();
        return grid->visualRect(grid->model()->index(row, 0)).center();
    }
    // Without a point QTest clicks the widget's centre, which suits buttons; a tile needs its own
    // point because the target is the whole viewport.
    void click(QWidget* target, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPoint at = QPoint())
    {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, modifiers, at);
        QCoreApplication::processEvents();
    }
    // Double-clicks the browser's tile to open its photo in the editor.
    void openTile(int row)
    {
        pxtest::doubleClick(tiles(), tile(row));
        QCoreApplication::processEvents();
        ASSERT_EQ(w.currentPage(), MainWindow::EditorPage);
    }

    static QTranslator* app;
    static QTranslator* qt;
    static QTranslator* update;
    // Declared before the window, so the folder with the photos is deleted after the window is
    // gone.
    QTemporaryDir dir;
    MainWindow w;
};
QTranslator* ShellMainWindow::app = nullptr;
QTranslator* ShellMainWindow::qt = nullptr;
QTranslator* ShellMainWindow::update = nullptr;

TEST_F(ShellMainWindow, TitleSizeAndMinimumSize)
{
    EXPECT_EQ(w.windowTitle(), "Korvane Pictavo");
    EXPECT_EQ(w.objectName(), "MainWindow");
    EXPECT_EQ(w.size(), QSize(1171, 644));
    EXPECT_EQ(w.minimumSize(), QSize(960, 560));
    EXPECT_TRUE(w.acceptDrops());
    // Stops QMainWindow's built-in popup menu, which would let the user hide toolbars and the
    // dock.
    EXPECT_EQ(w.contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_TRUE(w.statusBar()->isSizeGripEnabled());
}

TEST(ShellPlacement, CentredOnTheAvailableAreaWithItsOrigin)
{
    // One placement: frame size, usable screen area and the expected top-left corner.
    struct Case
    {
        QSize frame;
        QRect available;
        QPoint expected;
    };
    // The position on an axis is the area's origin plus half the free space. First row: (1920 -
    // 1171) / 2 = 374 and (1080 - 644) / 2 = 218. With the top panel, y is 27 + 409 / 2 = 231. In
    // the last row both free spaces are negative, -371 and -44, so the area's origin (0, 30) is
    // used.
    const Case cases[] = {
        {{1171, 644}, {0, 0, 1920, 1080}, {374, 218}},
        // Available area below a top panel and right of a side panel.
        {{1171, 644}, {0, 27, 1920, 1053}, {374, 231}},
        {{960, 560}, {64, 0, 1856, 1080}, {512, 260}},
        // Odd differences truncate.
        {{1171, 645}, {0, 0, 1920, 1080}, {374, 217}},
        // A second screen to the right.
        {{1000, 600}, {1920, 0, 1280, 1024}, {2060, 212}},
        // Larger than the area: the title bar stays reachable.
        {{1171, 644}, {0, 30, 800, 600}, {0, 30}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainWindow::centeredPosition(c.frame, c.available), c.expected)
            << c.available.x() << "," << c.available.y();
}

TEST_F(ShellMainWindow, ShownWindowIsCentredOnThePrimaryScreen)
{
    w.show();
    // Called after show(), when the window frame is known; centring works on the frame with its
    // title bar, not on the client area.
    w.moveToCenter();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(w.frameGeometry().topLeft(), MainWindow::centeredPosition(w.frameGeometry().size(), available));
}

// One expected menu entry: the menu's object name, its English text, and the shortcut and state in
// a fresh window.
struct MenuRow
{
    const char* menu;
    const char* text;
    QKeySequence shortcut;
    bool enabled;
};

TEST_F(ShellMainWindow, MenusItemsShortcutsAndStates)
{
    const QStringList titles = [&] {
        QStringList t;
        for (QAction* a : w.menuBar()->actions())
            t << a->text();
        return t;
    }();
    EXPECT_EQ(titles, QStringList({"File", "Edit", "View", "Help"}));

    // The standard shortcuts are given as Qt's named keys because the actual keys depend on the
    // platform. The states are those of the start page with no photo, so saving and the view
    // entries are off.
    const MenuRow rows[] = {
        {"fileMenu", "Open", QKeySequence(QKeySequence::Open), true},
        {"fileMenu", "Save As...", QKeySequence(QKeySequence::Save), false},
        {"fileMenu", "Quit", QKeySequence(QKeySequence::Quit), true},
        {"editMenu", "Copy", QKeySequence(QKeySequence::Copy), true},
        {"editMenu", "Paste", QKeySequence(QKeySequence::Paste), true},
        {"editMenu", "Select All", QKeySequence(QKeySequence::SelectAll), true},
        {"viewMenu", "Actual Size", QKeySequence("Ctrl+0"), false},
        {"viewMenu", "Fit In", QKeySequence("Ctrl+9"), false},
        {"viewMenu", "Zoom In", QKeySequence(QKeySequence::ZoomIn), false},
        {"viewMenu", "Zoom Out", QKeySequence(QKeySequence::ZoomOut), false},
        {"viewMenu", "Before / After", QKeySequence("Ctrl+B"), false},
        {"helpMenu", "Language", QKeySequence(), true},
        {"helpMenu", "Online Help", QKeySequence(QKeySequence::HelpContents), true},
        {"helpMenu", "Product FAQ", QKeySequence(), true},
        {"helpMenu", "Contact Customer Service", QKeySequence(), true},
        {"helpMenu", "About", QKeySequence(), true},
    };
    QMap<QString, QStringList> items;
    for (const MenuRow& r : rows) {
        // Collects the rows of a menu in table order; the loop below compares that list as a
        // whole, so a surplus or misplaced entry fails as well as a missing one.
        items[r.menu] << r.text;
        QAction* a = menuAction(r.menu, r.text);
        ASSERT_NE(a, nullptr) << r.menu << " / " << r.text;
        EXPECT_EQ(a->shortcut(), r.shortcut) << r.text;
        EXPECT_EQ(a->isEnabled(), r.enabled) << r.text;
    }
    // Exactly these entries, in this order, separators aside.
    for (auto it = items.constBegin(); it != items.constEnd(); ++it) {
        QStringList actual;
        for (QAction* a : menu(it.key().toLatin1().constData())->actions()) {
            if (!a->isSeparator())
                actual << a->text();
        }
        EXPECT_EQ(actual, it.value()) << it.key().toStdString();
    }
    // On macOS Qt uses these roles to move Quit and About into the application menu.
    EXPECT_EQ(menuAction("fileMenu", "Quit")->menuRole(), QAction::QuitRole);
    EXPECT_EQ(menuAction("helpMenu", "About")->menuRole(), QAction::AboutRole);
    EXPECT_TRUE(menuAction("viewMenu", "Before / After")->isCheckable());
    EXPECT_TRUE(menuAction("viewMenu", "Zoom In")->autoRepeat());
}

TEST_F(ShellMainWindow, StartPageHasNoToolbarNoDock)
{
    // Child widgets count as invisible until the window is shown, so without this the visibility
    // checks would pass for the wrong reason.
    w.show();
    EXPECT_EQ(w.currentPage(), MainWindow::StartPage);
    for (const char* bar : {"fileToolBar", "browserToolBar", "editToolBar", "viewToolBar"}) {
        ASSERT_NE(toolBar(bar), nullptr) << bar;
        EXPECT_FALSE(toolBar(bar)->isVisible()) << bar;
        EXPECT_FALSE(toolBar(bar)->isMovable()) << bar;
    }
    QDockWidget* dock = w.findChild<QDockWidget*>("dockWidget");
    ASSERT_NE(dock, nullptr);
    EXPECT_FALSE(dock->isVisible());
    EXPECT_EQ(dock->allowedAreas(), Qt::RightDockWidgetArea);
    // The user cannot close the dock, so it comes and goes with the page.
    EXPECT_FALSE(dock->features() & QDockWidget::DockWidgetClosable);
    EXPECT_TRUE(w.startPage()->isVisible());
}

// As MenuRow, for an action on a named toolbar. An action can be enabled while its bar is hidden.
struct ToolRow
{
    const char* bar;
    const char* text;
    QKeySequence shortcut;
    bool enabled;
};

TEST_F(ShellMainWindow, ToolbarActions)
{
    const ToolRow rows[] = {
        // The standard Open shortcut stays with File > Open alone.
        {"fileToolBar", "Add", QKeySequence(), true},
        {"fileToolBar", "Remove", QKeySequence(QKeySequence::Delete), false},
        {"fileToolBar", "Batch Noise Reduction", QKeySequence(), false},
        {"browserToolBar", "Edit", QKeySequence(), true},
        {"editToolBar", "Thumbnails", QKeySequence(), true},
        {"editToolBar", "Save As", QKeySequence(QKeySequence::SaveAs), true},
        {"editToolBar", "Rotate Left", QKeySequence(), true},
        {"editToolBar", "Rotate Right", QKeySequence(), true},
        {"viewToolBar", "View Original", QKeySequence(), true},
        {"viewToolBar", "Revert to Original", QKeySequence(), true},
    };
    for (const ToolRow& r : rows) {
        QAction* a = toolAction(r.bar, r.text);
        ASSERT_NE(a, nullptr) << r.text;
        EXPECT_EQ(a->shortcut(), r.shortcut) << r.text;
        EXPECT_EQ(a->isEnabled(), r.enabled) << r.text;
    }
    // Right-to-left layout puts the bar's first action at its right edge.
    EXPECT_EQ(toolBar("viewToolBar")->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(toolBar("browserToolBar")->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(toolBar("fileToolBar")->iconSize(), QSize(16, 16));
    QLineEdit* zoom = w.findChild<QLineEdit*>("zoomText");
    ASSERT_NE(zoom, nullptr);
    EXPECT_TRUE(zoom->isReadOnly());
}

TEST_F(ShellMainWindow, BrowserCountsDriveStatusBarPageAndActions)
{
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    importPhotos(3);
    EXPECT_EQ(w.currentPage(), MainWindow::BrowserPage);
    EXPECT_TRUE(toolBar("fileToolBar")->isVisible());
    EXPECT_TRUE(toolBar("browserToolBar")->isVisible());
    EXPECT_FALSE(toolBar("editToolBar")->isVisible());
    EXPECT_TRUE(menuAction("fileMenu", "Open")->isEnabled());
    EXPECT_EQ(w.statusBar()->currentMessage(), "3 Photo(s)");
    // Batch needs photos in the list but no selection, while Remove needs a selection.
    EXPECT_TRUE(toolAction("fileToolBar", "Batch Noise Reduction")->isEnabled());

    click(tiles(), Qt::NoModifier, tile(0));
    click(tiles(), Qt::ControlModifier, tile(1));
    EXPECT_EQ(w.browserPage()->getSelectedFiles().size(), 2);
    EXPECT_TRUE(toolAction("fileToolBar", "Remove")->isEnabled());
    EXPECT_TRUE(toolAction("browserToolBar", "Edit")->isEnabled());
    // Ctrl-click toggles a tile, so repeating it on both empties the selection, and Remove and
    // Edit go off with it.
    click(tiles(), Qt::ControlModifier, tile(0));
    click(tiles(), Qt::ControlModifier, tile(1));
    EXPECT_TRUE(w.browserPage()->getSelectedFiles().isEmpty());
    EXPECT_FALSE(toolAction("fileToolBar", "Remove")->isEnabled());
    EXPECT_FALSE(toolAction("browserToolBar", "Edit")->isEnabled());

    // The last files removed: the start page again, an empty status bar.
    click(tiles(), Qt::NoModifier, tile(0));
    // Shift-click extends from row 0 to row 2, which selects the three photos for a single Remove.
    click(tiles(), Qt::ShiftModifier, tile(2));
    click(toolButton("fileToolBar", "Remove"));
    EXPECT_EQ(w.browserPage()->fileCount(), 0);
    EXPECT_EQ(w.statusBar()->currentMessage(), "");
    EXPECT_EQ(w.currentPage(), MainWindow::StartPage);
    EXPECT_FALSE(toolBar("fileToolBar")->isVisible());
    EXPECT_FALSE(toolAction("fileToolBar", "Batch Noise Reduction")->isEnabled());
}

TEST_F(ShellMainWindow, EditorPageStatesWithoutImage)
{
    w.show();
    // Switches the page without opening a photo, a state that separates what the page decides from
    // what a loaded image decides.
    w.setCurrentPage(MainWindow::EditorPage);
    EXPECT_TRUE(toolBar("editToolBar")->isVisible());
    EXPECT_TRUE(toolBar("viewToolBar")->isVisible());
    EXPECT_FALSE(toolBar("fileToolBar")->isVisible());
    EXPECT_TRUE(w.findChild<QDockWidget*>("dockWidget")->isVisible());
    // Open depends on the page and is off in the editor. Save As also needs an opened photo, as
    // the next test shows.
    EXPECT_FALSE(menuAction("fileMenu", "Open")->isEnabled());
    EXPECT_FALSE(menuAction("fileMenu", "Save As...")->isEnabled());
    EXPECT_FALSE(menuAction("viewMenu", "Zoom In")->isEnabled());
}

TEST_F(ShellMainWindow, TheOpenedPhotoAndTheChosenToolDriveTheEditorStates)
{
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    importPhotos(1, QSize(640, 480));
    openTile(0);
    EXPECT_EQ(w.statusBar()->currentMessage(), "640 x 480 Pix");
    EXPECT_TRUE(menuAction("fileMenu", "Save As...")->isEnabled());

    // Rotation is locked while the crop tool is chosen and comes back with another tool, here
    // Adjusting.
    click(w.toolsPanel()->selectorButton(PXToolsFrame::Crop));
    EXPECT_FALSE(toolAction("editToolBar", "Rotate Left")->isEnabled());
    EXPECT_FALSE(toolAction("editToolBar", "Rotate Right")->isEnabled());
    click(w.toolsPanel()->selectorButton(PXToolsFrame::Adjusting));
    EXPECT_TRUE(toolAction("editToolBar", "Rotate Left")->isEnabled());
    EXPECT_TRUE(toolAction("editToolBar", "Rotate Right")->isEnabled());

    // Back in the browser the status bar counts the photos again.
    click(toolButton("editToolBar", "Thumbnails"));
    EXPECT_EQ(w.currentPage(), MainWindow::BrowserPage);
    EXPECT_EQ(w.statusBar()->currentMessage(), "1 Photo(s)");
}

TEST_F(ShellMainWindow, ClosingWithNothingUnsavedIsAccepted)
{
    w.show();
    EXPECT_TRUE(w.close());
}

// A real edit (the toolbar's Rotate Right) and then the toolbar's
// Thumbnails button, or closing the window: the question, and what each
// answer does.
TEST_F(ShellMainWindow, UnsavedChangesAskBeforeClosingOrLeavingTheEditor)
{
    PXEditingFrame* editor = w.editorPage();
    ASSERT_NE(editor, nullptr);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    importPhotos(1);
    // Brings back an unsaved edit. After Cancel or Save the editor is still open and another
    // rotation is enough; after Discard the photo has to be opened from its tile again.
    const auto editAgain = [&] {
        if (w.currentPage() != MainWindow::EditorPage)
            openTile(0);
        click(toolButton("editToolBar", "Rotate Right"));
        ASSERT_TRUE(editor->hasUnsavedChanges);
    };

    struct Case
    {
        QMessageBox::StandardButton answer;
        bool leaves;
    };
    // Save opens the save dialog; cancelling it keeps the editor (or the window).
    const Case cases[] = {{QMessageBox::Cancel, false}, {QMessageBox::Save, false}, {QMessageBox::Discard, true}};
    for (const Case& c : cases) {
        editAgain();
        // A fatal assertion in editAgain ends the lambda but not the test, so the test has to
        // check for it and stop.
        if (HasFatalFailure())
            return;
        shelltest::MessageBoxCatcher box;
        box.answer = c.answer;
        box.arm();
        shelltest::ModalCatcher saveDialog;
        // Restricted to the file dialog, so this catcher leaves the message box to the other one.
        saveDialog.onlyClass = "QFileDialog";
        saveDialog.arm();
        click(toolButton("editToolBar", "Thumbnails"));
        ASSERT_TRUE(box.seen);
        EXPECT_EQ(box.text, "Your changes will be lost if you don\u2019t save them.");
        EXPECT_EQ(saveDialog.seen, c.answer == QMessageBox::Save);
        EXPECT_EQ(w.currentPage(), c.leaves ? MainWindow::BrowserPage : MainWindow::EditorPage) << c.answer;
    }
    // Discard was the last answer, so the browser is the current page again.
    EXPECT_EQ(w.statusBar()->currentMessage(), "1 Photo(s)");

    // Closing asks the same question.
    for (const Case& c : cases) {
        editAgain();
        if (HasFatalFailure())
            return;
        shelltest::MessageBoxCatcher box;
        box.answer = c.answer;
        box.arm();
        shelltest::ModalCatcher saveDialog;
        saveDialog.onlyClass = "QFileDialog";
        saveDialog.arm();
        // close() returns whether the window accepted it, so it must be false for Cancel and for
        // Save with its dialog cancelled.
        EXPECT_EQ(w.close(), c.leaves) << c.answer;
        EXPECT_TRUE(box.seen);
    }
    // Discarded: nothing unsaved, no question.
    EXPECT_FALSE(editor->hasUnsavedChanges);
    w.show();
    shelltest::MessageBoxCatcher none;
    none.arm();
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(none.seen);
}

TEST_F(ShellMainWindow, StyleSheetAndPalette)
{
    QFile file(":/qss/darkstyle.css");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromLatin1(file.readAll());
    // Fixed characters: the window colour at positions 20 to 26, in the first rule.
    EXPECT_EQ(sheet.mid(20, 7), "#222222");
    // The colour must come before the first closing brace. A sheet without a brace fails too, as
    // indexOf then gives -1.
    EXPECT_LT(20, sheet.indexOf('}'));
    EXPECT_EQ(qApp->styleSheet(), sheet);
    EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor("#222222"));
    // Every image the sheet names is among the resources.
    const QRegularExpression url(R"(url\((:/[^)]+)\))");
    // Counted so that a pattern matching nothing cannot pass as success.
    int images = 0;
    for (auto it = url.globalMatch(sheet); it.hasNext();) {
        // The first group is the path alone, without url( and the closing bracket.
        const QString path = it.next().captured(1);
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        EXPECT_TRUE(path.startsWith(":/qss/darkstyle/")) << path.toStdString();
        ++images;
    }
    EXPECT_GT(images, 0);
}

TEST(ShellResources, IconsAreCompiledIn)
{
    const char* icons[] = {"icon_expand", "icon_add", "icon_remove", "icon_remove_disable", "icon_batch",
                           "icon_batch_disable", "icon_grid", "icon_saveas", "icon_reset", "icon_ba",
                           "icon_ba_pressed", "rotate-left", "rotate-left-D", "rotate-right", "rotate-right-D"};
    for (const char* name : icons) {
        const QString path = QStringLiteral(":/kp/icon/%1.png").arg(QLatin1String(name));
        const QImage image(path);
        // A missing resource gives a null image; the check is fatal, so the size comparison is not
        // reached with one.
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        // Drawn at twice the toolbars' 16-pixel display size.
        EXPECT_EQ(image.size(), QSize(32, 32)) << path.toStdString();
    }
    // Icons the controls, the browser and the panels name, at twice their display size.
    const QList<QPair<const char*, QSize>> others = {
        {"Icon_ret", {18, 18}}, {"Icon_ex", {18, 18}}, {"restore_small", {32, 32}}, {"CK_OnOff1", {32, 18}},
        {"CK_OnOff2", {32, 18}}, {"icon_loading", {240, 240}}, {"icon_loading_error", {240, 240}},
        {"icon_cry", {64, 64}}, {"icon_app", {256, 256}}};
    // No separate null check is needed: a missing resource has size 0 x 0 and fails the
    // comparison.
    for (const auto& [name, size] : others)
        EXPECT_EQ(QImage(QStringLiteral(":/kp/icon/%1.png").arg(QLatin1String(name))).size(), size) << name;
    for (const char* tool : {"adjust", "ai", "face", "mosaic", "filters", "cartoon", "style", "crop"}) {
        const QImage normal(QStringLiteral(":/kp/icon/%1_N.png").arg(QLatin1String(tool)));
        const QImage hover(QStringLiteral(":/kp/icon/%1_H.png").arg(QLatin1String(tool)));
        EXPECT_EQ(normal.size(), QSize(48, 48)) << tool;
        EXPECT_EQ(hover.size(), QSize(48, 48)) << tool;
        // A hover picture equal to the normal one would give the user no sign of the hover.
        EXPECT_NE(normal, hover) << tool;
    }
    // A disabled variant differs from its normal icon.
    EXPECT_NE(QImage(":/kp/icon/icon_remove.png"), QImage(":/kp/icon/icon_remove_disable.png"));
}

TEST_F(ShellMainWindow, StartPageTextsAndImport)
{
    PXWizardFrame* page = w.startPage();
    EXPECT_EQ(page->objectName(), "PXWizardFrame");
    EXPECT_EQ(page->importButton()->text(), "Import");
    EXPECT_EQ(page->orTextLabel()->text(), "Or");
    EXPECT_EQ(page->dragTextLabel()->text(), "Drag your photos here");
    EXPECT_TRUE(page->importButton()->isDefault());
    EXPECT_EQ(page->importButton()->minimumSize(), QSize(120, 32));

    // Import opens the import dialog; cancelling it leaves the start page.
    w.show();
    shelltest::ModalCatcher dialog;
    dialog.arm();
    page->importButton()->click();
    ASSERT_TRUE(dialog.seen);
    EXPECT_EQ(dialog.className, "QFileDialog");
    EXPECT_EQ(dialog.title, "Open File");
    EXPECT_EQ(w.currentPage(), MainWindow::StartPage);

    PXWizardFrame lone;
    // The signal is named as text and looked up at run time, so renaming it breaks this line
    // without a compile error.
    QSignalSpy spy(&lone, SIGNAL(select_file()));
    lone.importButton()->click();
    EXPECT_EQ(spy.count(), 1);
}

TEST(ShellGuideDialog, RecordsDontShowAgain)
{
    PXSettings* s = shelltest::settings();
    PXGuideDialog dialog;
    // The setting is written as the box changes, not when the dialog closes: 2 when checked, 0
    // when cleared.
    dialog.showAgainCheckBox()->setChecked(true);
    EXPECT_EQ(s->showGuide(), 2);
    dialog.showAgainCheckBox()->setChecked(false);
    EXPECT_EQ(s->showGuide(), 0);
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::CustomizeWindowHint));
    dialog.show();
    dialog.closeButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(s->showGuide(), 0);
}

TEST(ShellPlatform, CopyAndPasteActOnTheFocusedWidget)
{
    QWidget window;
    auto* source = new QLineEdit("portrait", &window);
    auto* target = new QLineEdit(&window);
    target->move(0, 40);
    window.show();
    window.activateWindow();
    // Keyboard focus goes to the active window, so it is activated before setFocus().
    QApplication::setActiveWindow(&window);
    source->setFocus();
    source->selectAll();
    if (QApplication::focusWidget() != source)
        GTEST_SKIP() << "no keyboard focus on this platform";
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(PXPlatformUI::copy());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "portrait");
    // The functions take no widget; moving the focus is what directs paste and select-all to the
    // target.
    target->setFocus();
    EXPECT_TRUE(PXPlatformUI::paste());
    EXPECT_EQ(target->text(), "portrait");
    EXPECT_TRUE(PXPlatformUI::selectAll());
    EXPECT_EQ(target->selectedText(), "portrait");

    // A focused widget without those slots: nothing happens.
    auto* label = new QPushButton("x", &window);
    label->move(0, 80);
    label->show();
    label->setFocus();
    // Fatal, because with the focus still on the target copy() would not be tried on the button,
    // and the next check would say nothing about it.
    ASSERT_EQ(QApplication::focusWidget(), label);
    EXPECT_FALSE(PXPlatformUI::copy());
}

// Receives the addresses that the Help menu opens instead of a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Opened addresses in call order, which the test below indexes.
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices calls this through the meta-object by the name "open" with a QUrl, so it
    // must stay a slot of that name and signature; the moc file included at the end serves this
    // class.
    void open(const QUrl& url) { urls.append(url); }
};

TEST_F(ShellMainWindow, HelpMenuOpensTheAddressesOfTheSystemLanguage)
{
    const QLocale saved;
    UrlCatcher catcher;
    // From here https addresses go to the catcher. It is a local object, so the handler has to be
    // unset before it is destroyed.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    menuAction("helpMenu", "Online Help")->trigger();
    menuAction("helpMenu", "Product FAQ")->trigger();
    menuAction("helpMenu", "Contact Customer Service")->trigger();
    // The same window now yields another language, so the address is made when the entry is
    // triggered and not when the menu is built.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    menuAction("helpMenu", "Online Help")->trigger();
    QDesktopServices::unsetUrlHandler("https");
    QLocale::setDefault(saved);
    // Checked after handler and locale are restored, so a failure here leaves neither changed;
    // fatal, because the list is indexed next.
    ASSERT_EQ(catcher.urls.size(), 4);
    EXPECT_EQ(catcher.urls[0].toString(), "https://pictavo.example/jp/pictavo/guide");
    EXPECT_EQ(catcher.urls[1].toString(), "https://pictavo.example/jp/faq/pictavo");
    EXPECT_EQ(catcher.urls[2].toString(), "https://pictavo.example/jp/support");
    // No Russian pages: the English ones.
    EXPECT_EQ(catcher.urls[3].toString(), "https://pictavo.example/pictavo/guide");
}

TEST_F(ShellMainWindow, AboutShowsNameAndVersion)
{
    shelltest::MessageBoxCatcher box;
    box.arm();
    menuAction("helpMenu", "About")->trigger();
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.title, "Korvane Pictavo");
    EXPECT_TRUE(box.text.contains("Korvane Pictavo"));
    EXPECT_TRUE(box.text.contains(PXEnvironment::applicationVersion()));
}

// Adds a folder tree with photos and other files to the window fixture, so that tests can tell
// which folder is remembered after an import.
class ShellImport : public ShellMainWindow
{
protected:
    void SetUp() override
    {
        for (const char* d : {"a", "b", "c"})
            ASSERT_TRUE(QDir(root.path()).mkpath(d));
        // Real, readable photos where the names are of supported types.
        QImage photo(32, 24, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        // f[2] is the first letter after "b/" or "a/": 'b' in b/beach.JPG chooses the JPG writer,
        // 'o' in a/one.png the PNG one.
        for (const char* f : {"b/beach.JPG", "a/one.png"})
            ASSERT_TRUE(photo.save(path(f), f[2] == 'b' ? "JPG" : "PNG")) << f;
        // Plain text under various names. c/three.heic is still taken on a drop, so support is
        // judged by the name and not by the content.
        for (const char* f : {"a/notes.txt", "c/raw.nef", "a/two.txt", "c/three.heic", "b/clip.mp4"}) {
            QFile file(path(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a photo");
        }
        // A known starting value, so a test can see whether the remembered folder changed.
        shelltest::settings()->setLastOpenDir(root.path());
    }
    QString path(const char* relative) const { return root.path() + "/" + relative; }
    QTemporaryDir root;
};

TEST_F(ShellImport, KeepsSupportedFilesAndRemembersTheFirstFolder)
{
    // Two of the four are kept. a/notes.txt comes first but is dropped, so the folder remembered
    // is that of b/beach.JPG; its upper-case ending is accepted.
    EXPECT_TRUE(w.importFiles({path("a/notes.txt"), path("b/beach.JPG"), path("c/raw.nef"), path("a/x.gif")}));
    EXPECT_EQ(w.currentPage(), MainWindow::BrowserPage);
    EXPECT_EQ(w.statusBar()->currentMessage(), "2 Photo(s)");
    EXPECT_EQ(QDir::cleanPath(shelltest::settings()->lastOpenDir()), QDir::cleanPath(path("b")));
}

TEST_F(ShellImport, OnlyUnsupportedFilesChangeNothing)
{
    EXPECT_FALSE(w.importFiles({path("a/notes.txt"), path("b/clip.mp4")}));
    // An empty list gives the same answer as a list without supported files.
    EXPECT_FALSE(w.importFiles({}));
    EXPECT_EQ(w.currentPage(), MainWindow::StartPage);
    EXPECT_EQ(QDir::cleanPath(shelltest::settings()->lastOpenDir()), QDir::cleanPath(root.path()));
}

TEST_F(ShellImport, DropsOnStartPageAndBrowserOnly)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path("a/one.png")), QUrl::fromLocalFile(path("a/two.txt")),
                  QUrl::fromLocalFile(path("c/three.heic"))});
    // Sent straight to the window in the order of a real drag: enter first, then drop. data stays
    // alive for both.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    EXPECT_EQ(w.currentPage(), MainWindow::BrowserPage);
    EXPECT_EQ(w.statusBar()->currentMessage(), "2 Photo(s)");
    // A drop does not change the remembered folder.
    EXPECT_EQ(QDir::cleanPath(shelltest::settings()->lastOpenDir()), QDir::cleanPath(root.path()));

    w.setCurrentPage(MainWindow::EditorPage);
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(ShellMainWindow, ViewOriginalShowsOnlyWhileHeld)
{
    w.show();
    w.setCurrentPage(MainWindow::EditorPage);
    QAction* action = toolAction("viewToolBar", "View Original");
    ASSERT_NE(action, nullptr);
    auto* button = qobject_cast<QToolButton*>(toolBar("viewToolBar")->widgetForAction(action));
    ASSERT_NE(button, nullptr);
    // A tool button normally triggers its action when released. This spy must stay at 0, as the
    // original is shown by press and release alone.
    QSignalSpy triggered(action, &QAction::triggered);
    // QIcon has no equality operator, so the icons are compared as rendered images.
    const QImage normal = action->icon().pixmap(32).toImage();
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_TRUE(button->isDown());
    EXPECT_NE(action->icon().pixmap(32).toImage(), normal);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_FALSE(button->isDown());
    EXPECT_EQ(action->icon().pixmap(32).toImage(), normal);
    EXPECT_EQ(triggered.count(), 0);
}

} // namespace

#include "test_mainwindow.moc"

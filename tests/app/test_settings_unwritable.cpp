// Choices that cannot be saved because the settings folder cannot be
// written: the language menu says so instead of asking for a restart, and
// any other choice tells once with a toast, through the window's own menus,
// buttons and dialogs. (The folder is made unwritable in a way that binds
// root too, who runs the tests: see testsupport/px_unwritable_folder.h.)
#include "editor_test_util.h"
#include "hostile_test_env.h"

#include "app/MainWindow.h"
#include "app/PXBrowserFrame.h"
#include "pipeline/PXSettings.h"
#include "testsupport/px_unwritable_folder.h"

#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

using hostiletest::fixture;

namespace {

const char kNotSaved[] = "Your settings could not be saved.";
const char kLanguageNotSaved[] = "The language could not be saved. Check that the settings folder can be written.";
const char kLanguageSaved[] = "The language is switched successfully, please restart your application.";

QString settingsFolder()
{
    return QFileInfo(PXSettings::defaultSettings()->fileName()).absolutePath();
}

// Clicks a menu's entry the way a user does: the menu bar's title, then
// the entries down to the action.
void clickMenuPath(MainWindow& w, const QList<QMenu*>& menus, QAction* action)
{
    QMenuBar* bar = w.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menus.first()->menuAction()).center());
    for (int i = 0; i < menus.size(); ++i) {
        QMenu* menu = menus.at(i);
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 5000);
        QAction* next = i + 1 < menus.size() ? menus.at(i + 1)->menuAction() : action;
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(next).center());
    }
}

// Answers the next open dialog with the given file.
void openWith(const QString& file)
{
    pxtest::whenShown<QFileDialog>([file](QFileDialog* d) {
        d->selectFile(file);
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
    });
}

QToolButton* toolButton(const MainWindow& w, const QString& text)
{
    for (QToolButton* b : w.findChildren<QToolButton*>()) {
        if (b->text() == text && b->isVisible())
            return b;
    }
    return nullptr;
}

} // namespace

TEST(SettingsUnwritableInTheWindow, LanguageMenuSaysWhenTheChoiceWasNotSaved)
{
    MainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QMenu* help = w.menuBar()->findChild<QMenu*>("helpMenu");
    QMenu* language = w.findChild<QMenu*>("languageMenu");
    ASSERT_NE(help, nullptr);
    ASSERT_NE(language, nullptr);
    auto entry = [&](QLocale::Language l) {
        for (QAction* a : w.languageActionGroup()->actions()) {
            if (a->data().toInt() == int(l))
                return a;
        }
        return static_cast<QAction*>(nullptr);
    };
    struct Step {
        QLocale::Language chosen;
        bool writable;
        const char* message;
    };
    const Step steps[] = {
        {QLocale::German, false, kLanguageNotSaved},
        {QLocale::German, false, kLanguageNotSaved}, // asked again, told again
        {QLocale::Japanese, true, kLanguageSaved},
        {QLocale::French, false, kLanguageNotSaved},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(int(s.chosen));
        pxtest::UnwritableFolder blocked(settingsFolder());
        ASSERT_TRUE(blocked.isValid());
        if (s.writable)
            blocked.restore();
        QAction* action = entry(s.chosen);
        ASSERT_NE(action, nullptr);
        shelltest::MessageBoxCatcher box;
        box.arm();
        clickMenuPath(w, {help, language}, action);
        QTRY_VERIFY_WITH_TIMEOUT(box.seen, 5000);
        EXPECT_EQ(box.text, QLatin1String(s.message));
        EXPECT_EQ(box.title, QApplication::applicationDisplayName());
        // The choice takes no toast of its own: its message said it all.
        EXPECT_EQ(hostiletest::toastCount(w, kNotSaved), 0);
    }
}

TEST(SettingsUnwritableInTheWindow, OtherChoicesTellOnceWithAToast)
{
    MainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.importFiles({fixture("tagged.jpg")}));
    EXPECT_EQ(hostiletest::toastCount(w, kNotSaved), 0);
    QToolButton* add = toolButton(w, "Add");
    ASSERT_NE(add, nullptr);

    struct Step {
        const char* file;
        bool writable;
        int toasts; // shown "not saved" toasts afterwards
    };
    const Step steps[] = {
        {"plain.png", false, 1},
        {"tagged.tif", false, 1}, // still failing: told already
        {"tagged.heic", true, 1}, // saved again (the first toast still fades)
        {"plain.bmp", false, 2},  // failing anew: told anew
    };
    int count = 1;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.file);
        pxtest::UnwritableFolder blocked(settingsFolder());
        ASSERT_TRUE(blocked.isValid());
        if (s.writable)
            blocked.restore();
        openWith(fixture(s.file));
        QTest::mouseClick(add, Qt::LeftButton);
        // The photo is added all the same.
        EXPECT_EQ(w.browserPage()->fileCount(), ++count);
        EXPECT_EQ(hostiletest::toastCount(w, kNotSaved), s.toasts);
    }
}

TEST(SettingsUnwritableInTheWindow, SaveAsWritesThePhotoAndTellsTheFolderWasNotKept)
{
    editortest::Editor e;
    e.open(editortest::photo(160, 120));
    QTemporaryDir dir;
    for (bool writable : {true, false}) {
        SCOPED_TRACE(writable);
        ASSERT_TRUE(e.runInvert());
        pxtest::UnwritableFolder blocked(settingsFolder());
        ASSERT_TRUE(blocked.isValid());
        if (writable)
            blocked.restore();
        const QString name = dir.filePath(writable ? "first.png" : "second.png");
        editortest::SaveDialogDriver driver{"PNG image (*.png)", name, false};
        driver.arm();
        EXPECT_EQ(e.page.saveAs(), 1);
        EXPECT_TRUE(QFileInfo::exists(name));
        EXPECT_FALSE(e.page.hasUnsavedChanges);
        EXPECT_EQ(hostiletest::toastCount(e.page, kNotSaved), writable ? 0 : 1);
    }
}

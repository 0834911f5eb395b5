// The file and folder dialogs: captions, filters, modes, start folders, what
// comes back on acceptance and on cancel.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include "input_test_util.h"
#include "testsupport/px_gui_test_util.h"

#include "pipeline/io/PXCommon.h"
#include "pipeline/io/PXFileController.h"

namespace {

using pxtest::visibleTopLevel;
using pxtest::whenShown;

struct Seen {
    QString caption;
    QStringList filters;
    QString selectedFilter;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QString directory;
    bool modal = false;
};

// Callbacks call this before they touch the dialog, so the result is its opening state. The values
// follow the member order of Seen, which aggregate initialisation relies on.
Seen look(QFileDialog* d)
{
    return {d->windowTitle(), d->nameFilters(), d->selectedNameFilter(), d->acceptMode(),
            d->fileMode(), d->directory().absolutePath(), d->isModal()};
}

// A failed ASSERT returns from this helper alone; the calling test goes on with the failure
// recorded. Nothing is written, so an empty file remains once f goes out of scope and closes.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// GoogleTest builds a new fixture object for each test, so files left by one test cannot raise an
// overwrite question in another.
class FileDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.path() + "/" + name; }
    QTemporaryDir dir;
};

} // namespace

TEST_F(FileDialogTest, OpenImageDialog)
{
    touch(path("one.jpg"));
    Seen seen;
    // The callback has to be registered first, because openImageDialog() returns its result after
    // the dialog has been closed.
    whenShown<QFileDialog>([&](QFileDialog* d) {
        seen = look(d);
        d->selectFile(path("one.jpg"));
        // QFileDialog declares accept() protected; the call through QDialog is allowed and still
        // reaches the override, as the method is virtual.
        static_cast<QDialog*>(d)->accept();
    });
    // The old entry must be replaced, not added to.
    QStringList files{"untouched"};
    EXPECT_EQ(PXFileController::openImageDialog(nullptr, files, dir.path(), QFileDialog::ExistingFiles), 1);
    EXPECT_EQ(files, QStringList{path("one.jpg")});
    EXPECT_EQ(seen.caption, "Open File");
    EXPECT_EQ(seen.filters, QStringList{PXCommon::supportedExt()});
    EXPECT_EQ(seen.selectedFilter, PXCommon::supportedExt());
    EXPECT_EQ(seen.acceptMode, QFileDialog::AcceptOpen);
    EXPECT_EQ(seen.fileMode, QFileDialog::ExistingFiles);
    EXPECT_EQ(seen.directory, dir.path());
    EXPECT_TRUE(seen.modal);
}

// Cancelling returns 0 and keeps the caller's value: a filled list, an empty name and a filled
// folder come back as they went in.
TEST_F(FileDialogTest, CancelledDialogsLeaveTheOutParameter)
{
    whenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    QStringList files{"kept"};
    EXPECT_EQ(PXFileController::openImageDialog(nullptr, files, dir.path(), QFileDialog::ExistingFiles), 0);
    EXPECT_EQ(files, QStringList{"kept"});

    whenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    QString file;
    EXPECT_EQ(PXFileController::saveImageDialog(nullptr, file, dir.path(), QString()), 0);
    EXPECT_TRUE(file.isEmpty());

    whenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    QString folder = "kept";
    EXPECT_EQ(PXFileController::openDirDialog(nullptr, folder, dir.path()), 0);
    EXPECT_EQ(folder, "kept");
}

TEST_F(FileDialogTest, FolderDialogs)
{
    // A dialog in Directory mode accepts just a folder that exists.
    QDir(dir.path()).mkdir("out");
    const struct {
        // Both functions share this signature, so one loop can drive them through a pointer.
        int (*open)(QWidget*, QString&, const QString&);
        const char* caption;
    } cases[] = {
        {&PXFileController::openDirDialog, ""},
        {&PXFileController::selectDirectoryDialog, "Select Folder"},
    };
    for (const auto& c : cases) {
        Seen seen;
        whenShown<QFileDialog>([&](QFileDialog* d) {
            seen = look(d);
            d->selectFile(path("out"));
            static_cast<QDialog*>(d)->accept();
        });
        QString folder;
        EXPECT_EQ(c.open(nullptr, folder, dir.path()), 1);
        EXPECT_EQ(folder, path("out"));
        // Qt's own title can vary with its version and language, so that case checks just that the
        // other dialog's title is not used.
        if (*c.caption)
            EXPECT_EQ(seen.caption, QString::fromLatin1(c.caption));
        else // no caption of ours: the dialog shows Qt's own
            EXPECT_NE(seen.caption, "Select Folder");
        EXPECT_EQ(seen.fileMode, QFileDialog::Directory);
        EXPECT_EQ(seen.acceptMode, QFileDialog::AcceptOpen);
        EXPECT_EQ(seen.directory, dir.path());
    }
}

// A typed name without a suffix takes that of the filter in force on acceptance: "holiday" becomes
// holiday.jpg under the JPEG default and holiday.png once PNG is chosen. A name that already has a
// suffix is kept, so "holiday.final" gains nothing and "holiday.png" stays as it is under the JPEG
// filter.
TEST_F(FileDialogTest, SaveDialogSuffixFollowsTheFilter)
{
    const struct {
        const char* typed;
        const char* filter; // passed in; empty preselects JPEG
        const char* chosen; // chosen by the user in the dialog, or null
        const char* result;
    } cases[] = {
        {"holiday", "", nullptr, "holiday.jpg"},
        {"holiday", "", "PNG image (*.png)", "holiday.png"},
        {"holiday", "Windows BMP image (*.bmp)", nullptr, "holiday.bmp"},
        {"holiday.final", "", "PNG image (*.png)", "holiday.final"},
        {"holiday.png", "", nullptr, "holiday.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Seen seen;
        whenShown<QFileDialog>([&](QFileDialog* d) {
            seen = look(d);
            if (c.chosen)
                d->selectNameFilter(QString::fromLatin1(c.chosen));
            d->selectFile(QString::fromLatin1(c.typed));
            static_cast<QDialog*>(d)->accept();
        });
        QString file;
        EXPECT_EQ(PXFileController::saveImageDialog(nullptr, file, dir.path(), QString::fromLatin1(c.filter)), 1);
        EXPECT_EQ(file, path(QString::fromLatin1(c.result)));
        EXPECT_EQ(seen.caption, "Save File");
        EXPECT_EQ(seen.filters, PXFileController::saveImageFilters());
        // The state was taken before the callback chose a filter, so the second case expects JPEG
        // here although its file ends in .png.
        EXPECT_EQ(seen.selectedFilter, *c.filter ? QString::fromLatin1(c.filter) : "JPEG Image (*.jpeg *.jpg)");
        EXPECT_EQ(seen.acceptMode, QFileDialog::AcceptSave);
        EXPECT_EQ(seen.directory, dir.path());
    }
}

// The overwrite question must be about the file that will be written, that
// is the typed name with the filter's suffix.
TEST_F(FileDialogTest, SaveDialogAsksBeforeOverwritingTheSuffixedName)
{
    // Just the suffixed name exists: a check made on the bare "holiday" would find no file and ask
    // nothing.
    touch(path("holiday.jpg"));
    bool asked = false;
    whenShown<QFileDialog>([&](QFileDialog* d) {
        // Becomes null if the dialog is destroyed before the box callback runs.
        QPointer<QFileDialog> dialog(d);
        // Registered before accept() so that it is in place when the question appears.
        whenShown<QMessageBox>([&, dialog](QMessageBox* box) {
            asked = true;
            // button() returns null when the box has no such button; rejecting the box then
            // declines as well.
            box->button(QMessageBox::No) ? box->button(QMessageBox::No)->click() : box->reject();
            // Declining leaves the file dialog open, and saveImageDialog() would go on waiting.
            // The zero timer rejects it from the event loop, after this callback has returned.
            if (dialog)
                QTimer::singleShot(0, dialog, &QFileDialog::reject);
        });
        d->selectFile("holiday");
        static_cast<QDialog*>(d)->accept();
    });
    QString file;
    EXPECT_EQ(PXFileController::saveImageDialog(nullptr, file, dir.path(), QString()), 0);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(file.isEmpty());
}

TEST_F(FileDialogTest, GifSaveDialog)
{
    Seen seen;
    whenShown<QFileDialog>([&](QFileDialog* d) {
        seen = look(d);
        // Typed without a suffix, so the .gif in the result has to be added on the way out.
        d->selectFile("anim");
        static_cast<QDialog*>(d)->accept();
    });
    QString file;
    EXPECT_EQ(PXFileController::saveGifImageDialog(nullptr, file, dir.path()), 1);
    EXPECT_EQ(file, path("anim.gif"));
    EXPECT_EQ(seen.caption, "Save File");
    EXPECT_EQ(seen.filters, QStringList{"GIF image (*.gif)"});
    EXPECT_EQ(seen.selectedFilter, "GIF image (*.gif)");
}

TEST_F(FileDialogTest, OpenAllImageDialogOffersQtsFormats)
{
    Seen seen;
    whenShown<QFileDialog>([&](QFileDialog* d) {
        seen = look(d);
        d->reject();
    });
    QStringList files;
    EXPECT_EQ(PXFileController::openAllImageDialog(nullptr, files, dir.path(), QFileDialog::ExistingFiles), 0);
    // first() below needs a non-empty list, so an empty one ends the test here.
    ASSERT_FALSE(seen.filters.isEmpty());
    // The patterns that follow depend on the image plugins installed, so the beginning alone is
    // compared.
    EXPECT_TRUE(seen.filters.first().startsWith("All Images ("));
    EXPECT_TRUE(seen.filters.contains("cr2 (*.cr2)"));
    EXPECT_TRUE(seen.filters.contains("jpeg (*.jpeg *.jpg)"));
    EXPECT_FALSE(seen.filters.contains("xpm (*.xpm)"));
    EXPECT_EQ(seen.caption, "Open File");
}

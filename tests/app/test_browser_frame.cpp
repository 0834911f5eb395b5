// The browser page: import through the dialog, adding lists, selection to
// the information pane, double click, removal, counts.
#include "browser_test_env.h"

#include "app/FileInfoFrame.h"
#include "app/PXBrowserFrame.h"
#include "widgets/PXThumbsViewer.h"
#include "pipeline/PXSettings.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using browsertest::fixture;

namespace {

// Gives each test its own page, empty and already on screen. The window has to be laid out and
// exposed because several tests work out click positions from the tile rectangles of the grid.
class BrowserFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BROWSER_REQUIRE_FIXTURES();
        browsertest::settings();
        page.resize(900, 600);
        page.show();
        // A fatal failure here makes GoogleTest skip the test body, so no test clicks into a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    // Reads the value beside the pane's first caption. The tests expect the bare file name there,
    // or "---" when nothing is selected.
    QString shownName() const
    {
        return page.fileInfoFrame()->valueLabel(FileInfoFrame::captions().at(0))->text();
    }
    PXBrowserFrame page;
};

} // namespace

TEST_F(BrowserFrame, ImportOfAMixedFolderAddsOnlySupportedFiles)
{
    const QString mixed = QDir(fixture("mixed")).absolutePath();
    const QString elsewhere = QDir(fixture("shots")).absolutePath();
    // Starts from a folder other than the one imported from, so the later check on the remembered
    // folder passes only if the import changed it.
    browsertest::settings()->setLastOpenDir(elsewhere);

    QSignalSpy counts(&page, &PXBrowserFrame::countChanged);
    // Registered before addFiles() is called, because the checks right after that call expect the
    // dialog to have been answered already.
    browsertest::whenShown<QFileDialog>([&](QFileDialog* d) {
        d->setDirectory(mixed);
        // Qt's own file dialog names its line edit "fileNameEdit" and takes several names when
        // each is quoted and they are separated by spaces.
        if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText("\"notes.txt\" \"a.jpg\" \"page.html\" \"b.png\" \"c.bmp\" \"d.webp\"");
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(d)->accept();
    });
    page.addFiles();
    // The supported files come in, in the dialog's order.
    QStringList names;
    for (const QString& f : page.getAllFiles())
        names << QFileInfo(f).fileName();
    EXPECT_EQ(names, QStringList({"a.jpg", "b.png", "c.bmp", "d.webp"}));
    // The folder of the first returned path, though that file was not taken.
    EXPECT_EQ(QDir(browsertest::settings()->lastOpenDir()).absolutePath(), mixed);
    // Stops here if no signal came, since last() must not be called on an empty list.
    ASSERT_FALSE(counts.isEmpty());
    // Only the final count has to agree with the page; how many signals the import sends is left
    // open.
    EXPECT_EQ(counts.last().first().toInt(), page.fileCount());
    // The first photo is selected and shown.
    EXPECT_EQ(shownName(), "a.jpg");
}

TEST_F(BrowserFrame, ImportOfOnlyUnsupportedFilesStillRemembersTheFolder)
{
    const QString mixed = QDir(fixture("mixed")).absolutePath();
    browsertest::settings()->setLastOpenDir(QDir(fixture("shots")).absolutePath());
    browsertest::whenShown<QFileDialog>([&](QFileDialog* d) {
        d->setDirectory(mixed);
        if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText("\"notes.txt\"");
        static_cast<QDialog*>(d)->accept();
    });
    page.addFiles();
    // Nothing was added, yet the folder is still remembered: that depends on the dialog being
    // accepted, not on a file being taken.
    EXPECT_EQ(page.fileCount(), 0);
    EXPECT_EQ(QDir(browsertest::settings()->lastOpenDir()).absolutePath(), mixed);

    // A cancelled dialog changes nothing.
    browsertest::settings()->setLastOpenDir(QDir(fixture("shots")).absolutePath());
    browsertest::whenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    page.addFiles();
    EXPECT_EQ(page.fileCount(), 0);
    EXPECT_EQ(QDir(browsertest::settings()->lastOpenDir()).absolutePath(), QDir(fixture("shots")).absolutePath());
}

TEST_F(BrowserFrame, AddingSkipsPathsAlreadyPresent)
{
    const QString a = fixture("shots/IMG_2001.jpg");
    const QString b = fixture("shots/IMG_2002.jpg");
    EXPECT_TRUE(page.addFiles(QList<QString>{a, b}));
    // Present paths are skipped; the same path twice in one call gives two
    // items; another spelling is another path.
    const QString upper = QString(a).replace("IMG_2001.jpg", "IMG_2001.JPG");
    // a and b are dropped and both copies of upper are kept, so the list grows from 2 to 4 items
    // in the order given.
    EXPECT_TRUE(page.addFiles(QList<QString>{a, b, upper, upper}));
    EXPECT_EQ(page.getAllFiles(), QList<QString>({a, b, upper, upper}));
    // An empty list also counts as success and leaves the four items alone.
    EXPECT_TRUE(page.addFiles(QList<QString>{}));
    EXPECT_EQ(page.fileCount(), 4);
}

TEST_F(BrowserFrame, SelectionDrivesThePaneAndTheEditTarget)
{
    QStringList files;
    // The number is padded to two digits, so i = 1 gives IMG_2001.jpg and i = 6 gives
    // IMG_2006.jpg.
    for (int i = 1; i <= 6; ++i)
        files << fixture(QStringLiteral("shots/IMG_20%1.jpg").arg(i, 2, 10, QChar('0')));
    page.addFiles(files);
    PXThumbsViewer* grid = page.thumbsViewer();
    // Adding files to an empty page selects the first one without a click.
    EXPECT_EQ(page.currentFile(), files.at(0));
    EXPECT_EQ(shownName(), "IMG_2001.jpg");

    // Click the fifth, then shift-click the second: the range is 2..5 and the
    // current item is the second; the pane and the edit command agree on it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(grid->model()->index(4, 0)).center());
    EXPECT_EQ(shownName(), "IMG_2005.jpg");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      grid->visualRect(grid->model()->index(1, 0)).center());
    // Rows 1 to 4 are selected, which makes 4 files. The current item is the end that was clicked
    // last, not the row where the range began.
    EXPECT_EQ(page.getSelectedFiles().size(), 4);
    EXPECT_EQ(page.currentFile(), files.at(1));
    EXPECT_EQ(shownName(), "IMG_2002.jpg");

    // Keyboard: the pane follows the current item.
    QTest::keyClick(grid, Qt::Key_Right);
    // Right moves from row 1 to row 2 and, without Shift, shrinks the selection to that one photo,
    // which batchFiles() relies on below.
    EXPECT_EQ(page.currentFile(), files.at(2));
    EXPECT_EQ(shownName(), "IMG_2003.jpg");

    // Batch works on the selection, or on everything without one.
    EXPECT_EQ(page.batchFiles(), QList<QString>{files.at(2)});
    // With no selection the pane goes blank, while batchFiles() falls back to all six photos.
    grid->clearSelection();
    EXPECT_EQ(shownName(), "---");
    EXPECT_EQ(page.batchFiles(), page.getAllFiles());
}

TEST_F(BrowserFrame, DoubleClickTriggersThePhotoInAddingOrder)
{
    page.addFiles(QList<QString>{fixture("shots/IMG_2001.jpg"), fixture("shots/IMG_2002.jpg"),
                                 fixture("shots/IMG_2003.jpg")});
    QSignalSpy triggered(&page, &PXBrowserFrame::fileTriggered);
    PXThumbsViewer* grid = page.thumbsViewer();
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                       grid->visualRect(grid->model()->index(2, 0)).center());
    // One double click must give exactly one signal, and the check also guards first() below.
    ASSERT_EQ(triggered.size(), 1);
    EXPECT_EQ(triggered.first().first().toString(), fixture("shots/IMG_2003.jpg"));
}

TEST_F(BrowserFrame, RemovingAndCounts)
{
    page.addFiles(QList<QString>{fixture("shots/IMG_2001.jpg"), fixture("shots/IMG_2002.jpg")});
    // Both spies are created after the photos are added, so the signals of that step are not
    // counted.
    QSignalSpy counts(&page, &PXBrowserFrame::countChanged);
    QSignalSpy selections(&page, &PXBrowserFrame::selectionCountChanged);
    page.active();
    ASSERT_EQ(counts.size(), 1);
    // active() reports the current count once. Taking the entry out empties the spy, so the size
    // checked after the removal belongs to the removal alone.
    EXPECT_EQ(counts.takeFirst().first().toInt(), 2);

    page.thumbsViewer()->selectAll();
    page.removeSelectedFiles();
    EXPECT_EQ(page.fileCount(), 0);
    // Removing two photos in one call reports the new count once, not once per photo.
    ASSERT_EQ(counts.size(), 1);
    EXPECT_EQ(counts.first().first().toInt(), 0);
    EXPECT_EQ(selections.last().first().toInt(), 0);
    EXPECT_EQ(shownName(), "---");
}

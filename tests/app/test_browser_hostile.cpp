// The browser with damaged and hostile photos, driven with the mouse in the
// real main window: a HEIC whose ftyp box is damaged leaves the window
// responsive and shows no EXIF, the tags of one photo never show for the
// next, and a photo that cannot be decoded shows no leftovers in the pane
// and says so when it is opened.
#include "hostile_test_env.h"

#include "app/FileInfoFrame.h"
#include "app/MainWindow.h"
#include "app/PXBrowserFrame.h"
#include "app/PXEnvironment.h"
#include "widgets/PXThumbsViewer.h"
#include "pipeline/io/PXImageIO.h"
#include "viewer/ImageViewerWidget.h"
#include "widgets/QHistogramWidget.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <sys/resource.h>

using hostiletest::fixture;

namespace {

const char kCannotOpen[] = "The current file cannot be opened. It is either damaged or unsupported.";

class HostileBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HOSTILE_REQUIRE_FIXTURES();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }

    FileInfoFrame* pane() { return w.browserPage()->fileInfoFrame(); }
    PXThumbsViewer* grid() { return w.browserPage()->thumbsViewer(); }
    QString row(int index) { return pane()->valueLabel(FileInfoFrame::captions().at(index))->text(); }
    // The seven EXIF rows, Maker to Focal Length.
    QStringList exifRows()
    {
        QStringList rows;
        for (int i = 6; i <= 12; ++i)
            rows << row(i);
        return rows;
    }
    QPoint tile(int r) { return grid()->visualRect(grid()->model()->index(r, 0)).center(); }
    void clickTile(int r) { QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, tile(r)); }

    // Imports the files and waits until the pane's first photo has its EXIF.
    void import(const QStringList& names)
    {
        QStringList files;
        for (const QString& n : names)
            files << fixture(n);
        QSignalSpy updated(pane(), &FileInfoFrame::exifUpdated);
        ASSERT_TRUE(w.importFiles(files));
        QCoreApplication::processEvents();
        if (updated.isEmpty()) {
            ASSERT_TRUE(updated.wait(10000));
        }
    }

    QToolButton* editButton() const
    {
        for (QToolButton* b : w.findChildren<QToolButton*>()) {
            if (b->text() == "Edit" && b->isVisible())
                return b;
        }
        return nullptr;
    }

    MainWindow w;
};

const QStringList kNoExif(7, QStringLiteral("---"));

} // namespace

TEST_F(HostileBrowser, DamagedHeicKeepsTheWindowResponsiveAndShowsNoExif)
{
    import({"tagged.jpg", "ftyp-damaged.heic", "tagged.heic"});
    ASSERT_EQ(row(6), "Korvane Optics");

    QSignalSpy updated(pane(), &FileInfoFrame::exifUpdated);
    QElapsedTimer clock;
    clock.start();
    clickTile(1);
    EXPECT_LT(clock.elapsed(), 1000) << "the click blocked the window";
    EXPECT_EQ(row(0), "ftyp-damaged.heic");
    // The event loop keeps turning: a timer set now fires on time.
    bool fired = false;
    QTimer::singleShot(50, [&fired]() { fired = true; });
    QTest::qWait(150);
    EXPECT_TRUE(fired);
    if (updated.isEmpty()) {
        ASSERT_TRUE(updated.wait(2000));
    }
    EXPECT_EQ(updated.last().first().toString(), fixture("ftyp-damaged.heic"));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(exifRows(), kNoExif);

    // A sound HEIC beside it still shows its tags.
    updated.clear();
    clickTile(2);
    if (updated.isEmpty()) {
        ASSERT_TRUE(updated.wait(10000));
    }
    EXPECT_EQ(row(6), "Korvane Optics");
    EXPECT_EQ(row(8), "1/250 sec");
}

TEST_F(HostileBrowser, TagsOfOnePhotoNeverShowForTheNext)
{
    import({"plain.png", "tagged.jpg", "tagged.tif", "ftyp-damaged.heic"});
    ASSERT_EQ(exifRows(), kNoExif);
    struct Step {
        int from; // clicked first, its answer still on the way
        int to;   // clicked right after
        bool tagged;
    };
    const Step steps[] = {{1, 0, false}, {2, 3, false}, {1, 2, true}, {2, 1, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.from << " then " << s.to);
        QSignalSpy updated(pane(), &FileInfoFrame::exifUpdated);
        clickTile(s.from);
        clickTile(s.to);
        const QString shown = w.browserPage()->getAllFiles().at(s.to);
        // Wait long enough for any answer about the first photo to arrive.
        QTest::qWait(500);
        ASSERT_FALSE(updated.isEmpty());
        for (const QList<QVariant>& u : updated)
            EXPECT_EQ(u.first().toString(), shown);
        if (s.tagged) {
            EXPECT_EQ(row(6), "Korvane Optics");
        } else {
            EXPECT_EQ(exifRows(), kNoExif);
        }
    }
}

// A JPEG cut short after its headers, and text named like a photo.
class DamagedPhoto : public HostileBrowser, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(DamagedPhoto, PaneShowsNoLeftoversAndOpeningSaysWhy)
{
    import({"tagged.jpg", GetParam()});
    ASSERT_TRUE(pane()->previewWidget()->isDisplaying());
    ASSERT_FALSE(pane()->histogramWidget()->histogramValues().isEmpty());

    clickTile(1);
    EXPECT_EQ(row(0), QLatin1String(GetParam()));
    EXPECT_EQ(row(5), "---");
    EXPECT_FALSE(pane()->previewWidget()->isDisplaying());
    EXPECT_TRUE(pane()->histogramWidget()->histogramValues().isEmpty());

    // Double-click on the tile.
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, tile(1));
    EXPECT_EQ(hostiletest::toastCount(w, kCannotOpen), 1);
    EXPECT_EQ(w.currentPage(), MainWindow::BrowserPage);
    EXPECT_EQ(w.windowTitle(), PXEnvironment::applicationName());

    // The Edit button of the toolbar.
    QToolButton* edit = editButton();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isEnabled());
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(hostiletest::toastCount(w, kCannotOpen), 2);
    EXPECT_EQ(w.currentPage(), MainWindow::BrowserPage);
    EXPECT_EQ(w.browserPage()->fileCount(), 2);

    // The sound photo still opens.
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, tile(0));
    EXPECT_EQ(w.currentPage(), MainWindow::EditorPage);
}

INSTANTIATE_TEST_SUITE_P(CutOrText, DamagedPhoto, ::testing::Values("damaged.jpg", "text.jpg"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

namespace {

const char kTooLarge[] = "This photo is too large to be edited on this computer.";

// Restores the document memory budget a test sets.
struct BudgetGuard
{
    ~BudgetGuard() { PXImageIO::setDocumentMemoryBudget(0); }
};

// A photo whose header declares 200 megapixels: opening it by a double
// click or by Edit says it is too large (not that it is damaged), decodes
// nothing, and leaves the browser as it was.
TEST_F(HostileBrowser, TooLargePhotoIsRefusedWithItsOwnMessage)
{
    BudgetGuard guard;
    PXImageIO::setDocumentMemoryBudget(qint64(1) << 30);
    import({"tagged.jpg", "huge-declared.png"});
    clickTile(1);

    QElapsedTimer timer;
    timer.start();
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, tile(1));
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(hostiletest::toastCount(w, kTooLarge), 1);
    EXPECT_EQ(hostiletest::toastCount(w, kCannotOpen), 0);
    EXPECT_EQ(w.currentPage(), MainWindow::BrowserPage);

    QToolButton* edit = editButton();
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(hostiletest::toastCount(w, kTooLarge), 2);
    EXPECT_EQ(w.currentPage(), MainWindow::BrowserPage);
}

// A PNG whose text chunk declares 2 GiB, and a HEIF whose stream is far
// larger than its container: their tiles and the pane come up at once, with
// nothing shown for them, and opening them says they cannot be opened.
TEST_F(HostileBrowser, BombsInTheBrowserCostNeitherTimeNorMemory)
{
    const long before = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss / 1024;
    }();
    import({"tagged.jpg", "chunk-bomb.png", "stream-bomb.heic"});
    for (int r : {1, 2}) {
        SCOPED_TRACE(r);
        QElapsedTimer timer;
        timer.start();
        clickTile(r);
        EXPECT_LT(timer.elapsed(), 2000);
        EXPECT_FALSE(pane()->previewWidget()->isDisplaying());
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, tile(r));
        EXPECT_EQ(w.currentPage(), MainWindow::BrowserPage);
    }
    EXPECT_EQ(hostiletest::toastCount(w, kCannotOpen), 2);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss / 1024 - before, 300) << "peak memory grew by MiB";
}

} // namespace

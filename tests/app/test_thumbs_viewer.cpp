// The thumbnail grid: items, lazy loading of the visible rows with the
// read-ahead, the visible-row search, selection, removal, wheel, double click
// and two grids loading at once.
#include "browser_test_env.h"

#include "widgets/PXThumbnailItem.h"
#include "widgets/PXThumbsViewer.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItem>
#include <QTest>
#include <QWheelEvent>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>

using browsertest::fixture;

namespace {

// Counts its thumbnail reads.
class CountingItem : public PXImageFileItem
{
public:
    using PXImageFileItem::PXImageFileItem;
    // Counts the call before delegating, so a read that ends in a null image counts as well.
    QImage thumbnail(QSize size) override
    {
        ++reads;
        return PXImageFileItem::thumbnail(size);
    }
    int reads = 0;
};

// Builds separate items that share one path, so a grid of thousands of rows needs a single photo
// on disk. `raw` receives plain pointers in row order that own nothing: they may be dereferenced
// only while the returned list, or a grid given it, still holds the items.
PXThumbnailItemList makeItems(int count, const QString& path, QList<CountingItem*>* raw = nullptr)
{
    PXThumbnailItemList items;
    for (int i = 0; i < count; ++i) {
        auto item = std::make_shared<CountingItem>(path);
        if (raw)
            raw->append(item.get());
        items.append(item);
    }
    return items;
}

// Counts rows by LoadedRole, which tells that loading was tried and not that it succeeded: a file
// that cannot be decoded has it set too.
int loadedRows(const PXThumbsViewer& grid)
{
    int n = 0;
    for (int r = 0; r < grid.sourceCount(); ++r)
        n += grid.itemAtRow(r)->data(PXThumbsViewer::LoadedRole).toBool() ? 1 : 0;
    return n;
}

// The visibility test walked over every row, as the reference for the
// binary search.
std::pair<int, int> linearVisible(PXThumbsViewer& grid)
{
    // -1 stands for "no visible row", the same answer the grid's own search must give when it is
    // empty.
    int first = -1;
    int last = -1;
    for (int r = 0; r < grid.model()->rowCount(); ++r) {
        const QRect rect = grid.visualRect(grid.model()->index(r, 0));
        // The probe is a point just under the row at x = 0, so the column plays no part. In a
        // viewport 600 high, a row with top -50 and height 120 is probed at 71 and counts as
        // visible; one with top 500 is probed at 621 and does not, although its upper part shows.
        if (grid.viewport()->rect().contains(QPoint(0, rect.top() + rect.height() + 1))) {
            if (first < 0)
                first = r;
            last = r;
        }
    }
    return {first, last};
}

// GoogleTest builds a new fixture object for each test, so no rows, selection or scroll position
// carry over from one test to the next.
class BrowserThumbsViewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BROWSER_REQUIRE_FIXTURES();
        // The tests depend on this size: the double click on empty space aims at (790, 590), and
        // the number of visible rows follows from it.
        grid.resize(800, 600);
        grid.show();
        // Visible rows are worked out from laid-out geometry, so the window has to be on screen
        // first. A failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    PXThumbsViewer grid;
    const QString photo = fixture("tagged.jpg");
};

} // namespace

TEST(BrowserThumbnailItem, TagTextAndReading)
{
    BROWSER_REQUIRE_FIXTURES();
    PXImageFileItem a(fixture("rotated.jpg"));
    PXImageFileItem b(fixture("rotated.jpg"));
    // The tag identifies the item, not the file: two items on the same path must still differ.
    EXPECT_NE(a.tag(), b.tag());
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(a.tag())
                    .hasMatch())
        << a.tag().toStdString();
    EXPECT_EQ(a.text(), "rotated.jpg");
    EXPECT_EQ(a.fileName(), "rotated.jpg");
    EXPECT_EQ(a.suffix(), "jpg");
    EXPECT_TRUE(a.dateTime().isValid());
    // Decoded at the display size with the orientation applied.
    const QImage thumb = a.thumbnail(QSize(120, 120));
    // The box is a limit and the proportions stay: 200x300 fits into 120x120 at a factor of
    // min(0.6, 0.4) = 0.4, which gives 80x120.
    EXPECT_EQ(thumb.size(), QSize(80, 120));
    EXPECT_EQ(a.image().size(), QSize(200, 300));
    EXPECT_TRUE(PXImageFileItem(fixture("damaged.jpg")).thumbnail(QSize(120, 120)).isNull());
    EXPECT_TRUE(PXImageFileItem(fixture("gone.jpg")).image().isNull());
}

TEST_F(BrowserThumbsViewer, AddingLoadsOnlyTheVisibleRowsAndTheReadAhead)
{
    QList<CountingItem*> raw;
    QSignalSpy counts(&grid, &PXThumbsViewer::countChanged);
    QSignalSpy selections(&grid, &PXThumbsViewer::selectionCountChanged);
    grid.addThumbs(makeItems(2000, photo, &raw));

    // One signal for the whole batch, not one per photo.
    ASSERT_EQ(counts.size(), 1);
    EXPECT_EQ(counts.first().first().toInt(), 2000);
    EXPECT_EQ(grid.sourceCount(), 2000);
    // The first photo is selected so that the pane shows it.
    EXPECT_EQ(grid.selectedCount(), 1);
    ASSERT_FALSE(selections.isEmpty());
    EXPECT_EQ(selections.last().first().toInt(), 1);

    const int first = grid.getFirstVisibleThumb();
    const int last = grid.getLastVisibleThumb();
    ASSERT_EQ(first, 0);
    ASSERT_GT(last, 0);
    // The read-ahead reaches three visible spans past the last visible row; the + 1 turns a row
    // index into a count. With rows 0 to 29 visible, the last row to load is 29 + 3 * 29 = 116,
    // which makes 117 rows.
    const int bound = last + 3 * (last - first) + 1;
    const int loaded = loadedRows(grid);
    // Rows count from 0, so more than `last` loaded rows means at least all the visible ones.
    EXPECT_GT(loaded, last);
    EXPECT_LE(loaded, bound);
    int reads = 0;
    for (CountingItem* item : raw)
        reads += item->reads;
    // Equal sums mean that no file was decoded a second time and none was decoded without its row
    // being marked.
    EXPECT_EQ(reads, loaded);
    EXPECT_LT(reads, 2000);
    // Every row is loaded from first to the end of the read-ahead.
    for (int r = 0; r < loaded; ++r)
        EXPECT_TRUE(grid.itemAtRow(r)->data(PXThumbsViewer::LoadedRole).toBool()) << r;
    EXPECT_EQ(grid.itemAtRow(0)->data(Qt::ToolTipRole).toString(), "tagged.jpg");
    EXPECT_FALSE(grid.itemAtRow(1999)->data(PXThumbsViewer::LoadedRole).toBool());
}

TEST_F(BrowserThumbsViewer, ScrollingToTheEndLoadsTheEndRange)
{
    grid.addThumbs(makeItems(2000, photo));
    QScrollBar* bar = grid.verticalScrollBar();
    // The jump goes straight from the first screen to the last; the rows between were never on
    // screen and must stay unread.
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    const int first = grid.getFirstVisibleThumb();
    const int last = grid.getLastVisibleThumb();
    EXPECT_EQ(last, 1999);
    for (int r = first; r <= last; ++r)
        EXPECT_TRUE(grid.itemAtRow(r)->data(PXThumbsViewer::LoadedRole).toBool()) << r;
    // The middle stayed unread.
    EXPECT_FALSE(grid.itemAtRow(1000)->data(PXThumbsViewer::LoadedRole).toBool());
    // Leaves room for two loaded ranges, the one from adding and the one at the end, out of 2000
    // rows.
    EXPECT_LT(loadedRows(grid), 400);

    // Scrolling up: from three spans above the first visible row to ten
    // rows below the last one (cut at the last row).
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(grid.isLoadingForward());
    const int f = grid.getFirstVisibleThumb();
    const int l = grid.getLastVisibleThumb();
    // With rows 900 to 929 visible the range runs from 900 - 3 * 29 = 813 to 929 + 10 = 939. The
    // long side lies in the direction of scrolling, here upwards.
    EXPECT_EQ(grid.firstLoadRow(), std::max(0, f - 3 * (l - f)));
    EXPECT_EQ(grid.lastLoadRow(), std::min(1999, l + 10));
    for (int r = grid.firstLoadRow(); r <= grid.lastLoadRow(); ++r)
        EXPECT_TRUE(grid.itemAtRow(r)->data(PXThumbsViewer::LoadedRole).toBool()) << r;
}

TEST_F(BrowserThumbsViewer, VisibleRowSearchMatchesAWalkOverAllRows)
{
    // An empty grid has no visible row, and the search must say so instead of returning row 0.
    EXPECT_EQ(grid.getFirstVisibleThumb(), -1);
    EXPECT_EQ(grid.getLastVisibleThumb(), -1);
    grid.addThumbs(makeItems(500, photo));
    QScrollBar* bar = grid.verticalScrollBar();
    for (int step = 0; step <= 10; ++step) {
        // The extra 0, 17 or 34 pixels cut the rows at different heights, where a search is most
        // easily off by one. At step 10 the sum passes the maximum and the scroll bar clamps it.
        bar->setValue(bar->maximum() * step / 10 + (step % 3) * 17);
        QCoreApplication::processEvents();
        const auto [first, last] = linearVisible(grid);
        SCOPED_TRACE(bar->value());
        EXPECT_EQ(grid.getFirstVisibleThumb(), first);
        EXPECT_EQ(grid.getLastVisibleThumb(), last);
    }
}

TEST_F(BrowserThumbsViewer, WheelMovesByOneThumbnailAndIgnoresHorizontalTurns)
{
    grid.addThumbs(makeItems(300, photo));
    QScrollBar* bar = grid.verticalScrollBar();
    // Starts away from both ends, so that no expected value below comes from clamping.
    bar->setValue(600);
    // Sends the event to the viewport, where a scroll area receives its wheel input. `delta` is
    // the angle delta; the pixel delta stays empty.
    auto wheel = [&](QPoint delta) {
        const QPointF pos(100, 100);
        QWheelEvent event(pos, grid.viewport()->mapToGlobal(pos), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(grid.viewport(), &event);
    };
    // Only the sign of the vertical turn matters: -15 and -480 both move the bar by 120, from 600
    // to 720 and then to 840.
    wheel(QPoint(0, -15));
    EXPECT_EQ(bar->value(), 720);
    wheel(QPoint(0, -480));
    EXPECT_EQ(bar->value(), 840);
    wheel(QPoint(0, 120));
    EXPECT_EQ(bar->value(), 720);
    wheel(QPoint(120, 0));
    EXPECT_EQ(bar->value(), 720);
    wheel(QPoint(-120, 0));
    EXPECT_EQ(bar->value(), 720);
}

TEST_F(BrowserThumbsViewer, FailedFilesShowTheFailedIcon)
{
    // Both icons are set before the photos are added, because addThumbs already loads the visible
    // rows.
    grid.setLoadingIcon(":/kp/icon/icon_loading.png");
    grid.setLoadFailedIcon(":/kp/icon/icon_loading_error.png");
    EXPECT_FALSE(grid.loadFailedIcon().isNull());
    PXThumbnailItemList items;
    items << std::make_shared<PXImageFileItem>(fixture("damaged.jpg"))
          << std::make_shared<PXImageFileItem>(fixture("text.jpg"))
          << std::make_shared<PXImageFileItem>(photo);
    grid.addThumbs(items);
    const QImage failed = grid.loadFailedIcon().toImage();
    for (int r = 0; r < 2; ++r) {
        QStandardItem* row = grid.itemAtRow(r);
        // A failed file is marked loaded like a good one; the icon is what tells them apart.
        EXPECT_TRUE(row->data(PXThumbsViewer::LoadedRole).toBool());
        EXPECT_FALSE(row->data(Qt::ToolTipRole).toString().isEmpty());
        const QIcon icon = row->data(Qt::DecorationRole).value<QIcon>();
        // QImage's comparison also looks at the pixel format, so the icon's image is converted to
        // the expected one first.
        EXPECT_EQ(icon.pixmap(failed.size()).toImage().convertToFormat(failed.format()), failed) << r;
    }
    // The counter-check: a readable photo in the same batch must not carry the failed icon.
    const QIcon good = grid.itemAtRow(2)->data(Qt::DecorationRole).value<QIcon>();
    EXPECT_NE(good.pixmap(failed.size()).toImage().convertToFormat(failed.format()), failed);
}

TEST_F(BrowserThumbsViewer, SelectionOrderAndRemoval)
{
    QList<CountingItem*> raw;
    grid.addThumbs(makeItems(6, photo, &raw));
    grid.selectionModel()->select(grid.model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    // Adds a second range to row 1, so the selection holds rows 1, 3 and 4 in two ranges of
    // different age.
    grid.selectionModel()->select(QItemSelection(grid.model()->index(3, 0), grid.model()->index(4, 0)),
                                  QItemSelectionModel::Select);
    const PXThumbnailItemList selected = grid.getSelectedThumbs();
    ASSERT_EQ(selected.size(), 3);
    // The last row of the newest range first.
    EXPECT_EQ(selected.at(0).get(), raw.at(4));
    EXPECT_EQ(selected.at(1).get(), raw.at(3));
    EXPECT_EQ(selected.at(2).get(), raw.at(1));

    // A callback that refuses the second row ends the removal before it.
    QList<int> seenRows;
    // `removed` is the number of rows already removed. Row 4 comes with 0 and is accepted, row 3
    // comes with 1 and is refused, and row 1 is never offered: 6 - 1 = 5 rows stay.
    grid.removeSelected([&](PXThumbnailItemPtr item, int removed, bool*) {
        // The position in `raw` is the row the item had at first, which stays valid while the
        // grid's rows shift. The cast holds because makeItems creates nothing but CountingItem.
        seenRows << int(raw.indexOf(static_cast<CountingItem*>(item.get())));
        return removed < 1;
    });
    EXPECT_EQ(seenRows, QList<int>({4, 3}));
    EXPECT_EQ(grid.sourceCount(), 5);

    QSignalSpy counts(&grid, &PXThumbsViewer::countChanged);
    QSignalSpy selections(&grid, &PXThumbsViewer::selectionCountChanged);
    grid.selectAll();
    // Drops the signals of selectAll itself, so that those counted below belong to the removal.
    selections.clear();
    // An empty callback means nobody is asked: all selected rows go, with one signal of each kind
    // for the five of them.
    grid.removeSelected(PXThumbsViewer::RemoveCallback());
    EXPECT_EQ(grid.sourceCount(), 0);
    EXPECT_TRUE(grid.getAllThumbnails(false).isEmpty());
    ASSERT_EQ(counts.size(), 1);
    EXPECT_EQ(counts.first().first().toInt(), 0);
    ASSERT_EQ(selections.size(), 1);
    EXPECT_EQ(selections.first().first().toInt(), 0);
}

TEST_F(BrowserThumbsViewer, DoubleClickNeedsExactlyOneSelectedRow)
{
    grid.addThumbs(makeItems(4, photo));
    QSignalSpy clicks(&grid, &QAbstractItemView::doubleClicked);
    const QPoint third = grid.visualRect(grid.model()->index(2, 0)).center();
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, third);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.first().first().value<QModelIndex>().row(), 2);
    // The index must belong to the model that holds the items, since receivers use its row to find
    // the photo.
    EXPECT_EQ(clicks.first().first().value<QModelIndex>().model(), grid.itemAtRow(0)->model());

    clicks.clear();
    // Row 2 is still selected from the double click above, so this makes two selected rows before
    // the next one.
    grid.selectionModel()->select(grid.model()->index(0, 0), QItemSelectionModel::Select);
    const QPoint fourth = grid.visualRect(grid.model()->index(3, 0)).center();
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, fourth);
    EXPECT_GE(grid.selectedCount(), 2);
    EXPECT_TRUE(clicks.isEmpty());
    // Empty space clears the selection.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(790, 590));
    EXPECT_TRUE(clicks.isEmpty());
    EXPECT_EQ(grid.selectedCount(), 0);
}

// A second grid (a dialog's) that starts loading while the first one is
// still loading must load at once, not wait for the first grid's load.
TEST_F(BrowserThumbsViewer, TwoGridsLoadIndependently)
{
    PXThumbsViewer other;
    other.resize(600, 400);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    int otherLoadedInside = -1;
    bool fired = false;
    QTimer poll;
    poll.setInterval(0);
    // Fires from the event processing that goes on inside grid.addThumbs, which is how the second
    // grid can start in the middle of the first one's load. Were no events handled there, `fired`
    // would stay false and the test would fail.
    QObject::connect(&poll, &QTimer::timeout, &grid, [&]() {
        if (fired || !grid.isLoading())
            return;
        fired = true;
        poll.stop();
        other.addThumbs(makeItems(40, photo));
        // Counted here, while the first grid's addThumbs has not returned; a count taken
        // afterwards could not tell a load at once from a delayed one.
        otherLoadedInside = loadedRows(other);
    });
    poll.start();
    grid.addThumbs(makeItems(400, photo));
    ASSERT_TRUE(fired);
    EXPECT_GT(otherLoadedInside, 0);
    EXPECT_FALSE(other.isLoading());
}

namespace {
// A thumbnail that takes as long as a camera file's.
class SlowItem : public CountingItem
{
public:
    using CountingItem::CountingItem;
    QImage thumbnail(QSize size) override
    {
        // At 10 ms a file, decoding all 1000 rows would take 10 seconds, long enough for scrolling
        // to overtake the loading.
        QThread::msleep(10);
        return CountingItem::thumbnail(size);
    }
};
} // namespace

// Dragging the scroll bar to the end over slow files decodes what was on
// screen on the way and the end range, not every row in between.
TEST_F(BrowserThumbsViewer, ScrollingPastSlowFilesSkipsTheMiddle)
{
    PXThumbnailItemList items;
    QList<CountingItem*> raw;
    for (int i = 0; i < 1000; ++i) {
        auto item = std::make_shared<SlowItem>(photo);
        raw << item.get();
        items << item;
    }
    grid.addThumbs(items);
    QScrollBar* bar = grid.verticalScrollBar();
    QTimer scroller;
    scroller.setInterval(20);
    int steps = 0;
    // Each step arrives as its own event, as the moves of a dragged scroll
    // bar do (a timer is not re-entered while its own handler runs).
    QObject::connect(&scroller, &QTimer::timeout, [&]() {
        ++steps;
        // Moves on by one viewport height, cut at the end of the bar.
        const int target = std::min(bar->maximum(), bar->value() + grid.viewport()->height());
        if (target >= bar->maximum())
            scroller.stop();
        // `target` is captured by value, because the handler has returned by the time the queued
        // call runs.
        QMetaObject::invokeMethod(bar, [bar, target]() { bar->setValue(target); }, Qt::QueuedConnection);
    });
    scroller.start();
    QElapsedTimer t;
    t.start();
    // The timer stops before its last queued move has run, so an inactive timer is not enough: the
    // bar must also have reached its end and the load be over. The time limit turns a hang into a
    // failed check.
    while ((scroller.isActive() || grid.isLoading() || bar->value() < bar->maximum()) && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    int reads = 0;
    for (CountingItem* item : raw)
        reads += item->reads;
    // Makes sure that the drag really crossed many screens; otherwise a low read count would prove
    // nothing.
    EXPECT_GT(steps, 10);
    EXPECT_LT(reads, 500);
    const int last = grid.getLastVisibleThumb();
    EXPECT_EQ(last, 999);
    for (int r = grid.getFirstVisibleThumb(); r <= last; ++r)
        EXPECT_TRUE(grid.itemAtRow(r)->data(PXThumbsViewer::LoadedRole).toBool()) << r;
}

// Rows added while the grid is hidden load once it shows at its real size.
TEST(BrowserThumbsViewerHidden, RowsAddedWhileHiddenLoadWhenShown)
{
    BROWSER_REQUIRE_FIXTURES();
    PXThumbsViewer grid;
    // Tiny on purpose: a range worked out from this size would cover far fewer rows than the
    // window shows later.
    grid.resize(100, 30);
    grid.addThumbs(makeItems(300, fixture("tagged.jpg")));
    grid.resize(900, 700);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // Gives the load that follows the showing time to run in the event loop.
    QTest::qWait(50);
    const int first = grid.getFirstVisibleThumb();
    const int last = grid.getLastVisibleThumb();
    ASSERT_GE(first, 0);
    // Shows that the visible range comes from the size of 900x700 and not from the one the rows
    // were added at.
    EXPECT_GT(last - first, 10);
    for (int r = first; r <= last; ++r)
        EXPECT_TRUE(grid.itemAtRow(r)->data(PXThumbsViewer::LoadedRole).toBool()) << r;
    // Loading on show stays lazy: the rows far below remain unread.
    EXPECT_LT(loadedRows(grid), 300);
}

/*
 * Shows thumbnail items as a grid whose pictures are read lazily. Each item becomes a source-model
 * row that holds its tag, m_items maps the tag back to the item, and the view sees the rows
 * through a filtering and sorting proxy. Scrolling, resizing, showing, bulk adding and removing
 * lead to loadVisibleThumbs(), which chooses a range of rows and has loadThumbsRange() replace
 * their icons. Loading runs on the calling thread and pumps the event loop, so other methods can
 * run in the middle of it; m_loadingBusy and m_abort keep loads from nesting.
 */
#include "widgets/PXThumbsViewer.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <random>

// ---------------------------------------------------------------------------
// SortFilterModel

SortFilterModel::SortFilterModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

// Only stores the text. The caller must invalidate the proxy afterwards to have the rows filtered
// again.
void SortFilterModel::setFilter(const QString& filter) { m_filter = filter; }

// Matches anywhere in the text and ignores case: "img" accepts "My_IMG_01.jpg".
bool SortFilterModel::isInCondition(const QString& text) const
{
    return m_filter.isEmpty() || text.indexOf(m_filter, 0, Qt::CaseInsensitive) >= 0;
}

bool SortFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_filter.isEmpty())
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return isInCondition(sourceModel()->data(index, filterRole()).toString());
}

// The left value's type chooses the comparison. Dates compare by time and strings by character
// code, so "B" comes before "a"; other types go to the base class.
bool SortFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QVariant l = sourceModel()->data(left, sortRole());
    const QVariant r = sourceModel()->data(right, sortRole());
    if (l.typeId() == QMetaType::QDateTime)
        return l.toDateTime() < r.toDateTime();
    if (l.typeId() == QMetaType::QString)
        return QString::compare(l.toString(), r.toString(), Qt::CaseSensitive) < 0;
    return QSortFilterProxyModel::lessThan(left, right);
}

// ---------------------------------------------------------------------------
// PXThumbsViewer

namespace {

// A row's icon. The same picture serves the selected state, so a selected
// photo keeps its true colours instead of the style's tint.
QIcon tileIcon(const QPixmap& pixmap)
{
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Selected);
    return icon;
}

} // namespace

PXThumbsViewer::PXThumbsViewer(QWidget* parent)
    : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setResizeMode(QListView::Adjust);
    setWordWrap(false);
    setDragEnabled(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(false);
    setSpacing(0);
    setTextElideMode(Qt::ElideMiddle);

    // Rows live in m_model, but the view works on m_proxy: an index taken from the view must be
    // mapped to the source before it is used with m_model, and mapped back for the view.
    m_model = new QStandardItemModel(this);
    m_model->setSortRole(SortRole);
    m_proxy = new SortFilterModel(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setSortRole(SortRole);
    m_proxy->setFilterRole(Qt::DisplayRole);
    setModel(m_proxy);

    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, this, &PXThumbsViewer::loadVisibleThumbs);
    // setModel() gives the view a new selection model, so this connection has to come after it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &PXThumbsViewer::onSelectionChanged);
    loadPrepare();
}

PXThumbsViewer::~PXThumbsViewer()
{
    m_abort = true;
    // The view lets go of the proxy before the models go.
    setModel(nullptr);
    // The proxy goes before its source model, which is left to its parent, this widget.
    delete m_proxy;
    m_proxy = nullptr;
}

// Brings the grid back to empty and unfiltered. The item map is not touched here; resetThumbs()
// clears it. A load range of -1 to -1 stands for none, so the next loadVisibleThumbs() cannot
// mistake its range for one already done.
void PXThumbsViewer::loadPrepare()
{
    m_model->clear();
    m_proxy->setFilter(QString());
    m_proxy->invalidate();
    setIconSize(QSize(m_thumbnailSize, m_thumbnailSize));
    setSpacing(QFontMetrics(font()).height());
    if (m_needToScroll)
        scrollToTop();
    m_abort = false;
    m_firstLoadRow = -1;
    m_lastLoadRow = -1;
}

qreal PXThumbsViewer::devicePixelRatioOfGrid() const
{
    // The metric is an integer multiplied by devicePixelRatioFScale(); dividing by that scale
    // recovers fractional ratios such as 1.25.
    return metric(QPaintDevice::PdmDevicePixelRatioScaled) / QPaintDevice::devicePixelRatioFScale();
}

// Centres the picture in a transparent square measured in device pixels: thumbnail size 160 at
// ratio 1.5 gives a 240-pixel canvas. The margin is left free at both sides and twice over at the
// bottom, since the drawing area starts at y = 0. A null picture gives a blank canvas, not a null
// one.
QPixmap PXThumbsViewer::canvasFor(const QPixmap& picture) const
{
    const qreal dpr = devicePixelRatioOfGrid();
    const int n = int(m_thumbnailSize * dpr);
    QPixmap canvas(n, n);
    canvas.fill(Qt::transparent);
    if (!picture.isNull()) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const int side = int(m_thumbnailSize * dpr - 2 * kIconMargin);
        QIcon(picture).paint(&painter, QRect(kIconMargin, 0, side, side), Qt::AlignCenter, QIcon::Normal,
                             QIcon::Off);
    }
    return canvas;
}

QPixmap PXThumbsViewer::readIcon(const QString& path) const { return canvasFor(QPixmap(path)); }

QPixmap PXThumbsViewer::readThumbnail(const PXThumbnailItemPtr& item) const
{
    if (!item)
        return QPixmap();
    const int n = int(m_thumbnailSize * devicePixelRatioOfGrid());
    const QImage image = item->thumbnail(QSize(n, n));
    // Tested before canvasFor(), which would turn the failure into a blank canvas. Callers take a
    // null pixmap as the sign to show the load-failed icon.
    if (image.isNull())
        return QPixmap();
    return canvasFor(QPixmap::fromImage(image));
}

void PXThumbsViewer::setLoadingIcon(const QString& path)
{
    m_loadingIconPath = path;
    // Dropping the cached pixmap makes loadingIcon() read the new path at its next call. Rows
    // already made keep the icon they were given.
    m_loadingIcon = QPixmap();
}

void PXThumbsViewer::setLoadFailedIcon(const QString& path)
{
    m_loadFailedIconPath = path;
    m_loadFailedIcon = QPixmap();
}

QPixmap PXThumbsViewer::loadingIcon() const
{
    // Read at the first request and then shared by later rows, so a long list does not decode the
    // same file for each row.
    if (m_loadingIcon.isNull() && !m_loadingIconPath.isEmpty())
        m_loadingIcon = readIcon(m_loadingIconPath);
    return m_loadingIcon;
}

QPixmap PXThumbsViewer::loadFailedIcon() const
{
    if (m_loadFailedIcon.isNull() && !m_loadFailedIconPath.isEmpty())
        m_loadFailedIcon = readIcon(m_loadFailedIconPath);
    return m_loadFailedIcon;
}

void PXThumbsViewer::setThumbColors()
{
    setStyleSheet(QStringLiteral("QListView { ") + QStringLiteral("background: rgb(%1, %2, %3); ").arg(34).arg(34).arg(34)
                  + QStringLiteral("background-attachment: fixed; }"));
    // The scroll bar inherits palette changes from the view, so its palette is saved before the
    // text colour turns white and set back afterwards.
    const QPalette scrollPalette = verticalScrollBar()->palette();
    QPalette p = palette();
    p.setColor(QPalette::All, QPalette::Text, Qt::white);
    setPalette(p);
    verticalScrollBar()->setPalette(scrollPalette);
}

QStandardItem* PXThumbsViewer::makeRow(const PXThumbnailItemPtr& item) const
{
    // The tile leaves one and a half text lines under the picture: size 160 with a font height of
    // 16 gives 160x184.
    const QSize hint(m_thumbnailSize, m_thumbnailSize + int(QFontMetrics(font()).height() * 1.5));
    auto* row = new QStandardItem;
    // This flag is what makes loadThumbsRange() pick the row up later; until then it shows the
    // loading icon.
    row->setData(false, LoadedRole);
    row->setData(item->text(), SortRole);
    row->setData(item->suffix(), SuffixRole);
    row->setData(item->birthTime(), BirthTimeRole);
    row->setData(item->dateTime(), DateTimeRole);
    row->setData(item->tag(), TagRole);
    row->setData(int(Qt::AlignHCenter | Qt::AlignTop), Qt::TextAlignmentRole);
    row->setData(hint, Qt::SizeHintRole);
    row->setData(item->text(), Qt::DisplayRole);
    row->setData(QBrush(QColor(39, 39, 39)), Qt::BackgroundRole);
    row->setData(tileIcon(loadingIcon()), Qt::DecorationRole);
    return row;
}

void PXThumbsViewer::addThumbs(const PXThumbnailItemList& items)
{
    int added = 0;
    for (const PXThumbnailItemPtr& item : items) {
        if (!item)
            continue;
        m_items[item->tag()] = item;
        m_model->appendRow(makeRow(item));
        // Lets the window respond during a long list. Event handlers can therefore run while only
        // part of the items has been added.
        if (++added % kProcessEventsEvery == 0)
            QCoreApplication::processEvents();
    }
    Q_EMIT countChanged(m_proxy->rowCount());

    // The same row numbers may now hold other items, so the last range is forgotten; otherwise
    // loadVisibleThumbs() could return early and leave them unread.
    m_firstLoadRow = -1;
    m_lastLoadRow = -1;
    loadVisibleThumbs(0);

    // The first source row is chosen only when nothing is selected, so adding more items keeps an
    // existing selection.
    if (!m_items.isEmpty() && selectionModel()->selectedIndexes().isEmpty()) {
        selectThumbByRow(0);
        Q_EMIT selectionCountChanged(int(selectionModel()->selectedIndexes().size()));
    }
}

// Reads the picture at once, so the row enters the model already marked as loaded and the lazy
// loader skips it. No countChanged goes out here; updateThumbsCount() can send it after a series
// of calls.
void PXThumbsViewer::addThumb(const PXThumbnailItemPtr& item)
{
    if (!item)
        return;
    m_items[item->tag()] = item;
    QStandardItem* row = makeRow(item);
    const QPixmap pixmap = readThumbnail(item);
    row->setData(tileIcon(pixmap.isNull() ? loadFailedIcon() : pixmap), Qt::DecorationRole);
    row->setData(item->fileName(), Qt::ToolTipRole);
    row->setData(true, LoadedRole);
    m_model->appendRow(row);
}

void PXThumbsViewer::resetThumbs(const PXThumbnailItemList& items)
{
    loadPrepare();
    m_items.clear();
    addThumbs(items);
}

// View order follows the proxy: sorted, and without the rows the filter hides. The other order
// walks the source model and includes hidden rows.
PXThumbnailItemList PXThumbsViewer::getAllThumbnails(bool viewOrder) const
{
    PXThumbnailItemList list;
    if (viewOrder) {
        for (int r = 0; r < m_proxy->rowCount(); ++r)
            list.append(m_items.value(m_proxy->index(r, 0).data(TagRole).toString()));
    } else {
        for (int r = 0; r < m_model->rowCount(); ++r)
            list.append(m_items.value(m_model->item(r)->data(TagRole).toString()));
    }
    return list;
}

PXThumbnailItemList PXThumbsViewer::getSelectedThumbs() const
{
    PXThumbnailItemList list;
    const QModelIndexList indexes = m_proxy->mapSelectionToSource(selectionModel()->selection()).indexes();
    // The result is the mapped selection read backwards, which need not be row order;
    // removeSelected() sorts its own list for that reason.
    for (auto it = indexes.crbegin(); it != indexes.crend(); ++it) {
        const QStandardItem* row = m_model->item(it->row());
        if (row)
            list.append(m_items.value(row->data(TagRole).toString()));
    }
    return list;
}

// Removes the selected rows from the highest down, so the remaining row numbers stay right: with
// 2, 5 and 7 selected, taking out 7 does not move 2 or 5. The callback runs before each removal
// and gets the number removed so far. Returning false keeps the current item and ends the loop;
// setting stop ends it after the current item is removed.
void PXThumbsViewer::removeSelected(const RemoveCallback& callback)
{
    QModelIndexList indexes = m_proxy->mapSelectionToSource(selectionModel()->selection()).indexes();
    std::sort(indexes.begin(), indexes.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });

    // The view's own signals are held back so that listeners do not get a new selection count for
    // each row. They are restored before the two final counts are emitted, which would otherwise
    // be lost.
    const bool wasBlocked = blockSignals(true);
    int removed = 0;
    while (!indexes.isEmpty()) {
        const QModelIndex index = indexes.takeLast();
        const QString tag = m_model->data(m_model->index(index.row(), 0), TagRole).toString();
        const PXThumbnailItemPtr item = m_items.value(tag);
        bool stop = false;
        if (callback && !callback(item, removed, &stop))
            break;
        m_items.remove(tag);
        m_model->removeRows(index.row(), 1);
        if (stop)
            break;
        QCoreApplication::processEvents();
        ++removed;
    }
    m_firstLoadRow = -1;
    m_lastLoadRow = -1;
    blockSignals(wasBlocked);
    loadVisibleThumbs(0);
    Q_EMIT selectionCountChanged(int(selectionModel()->selectedIndexes().size()));
    Q_EMIT countChanged(m_proxy->rowCount());
}

int PXThumbsViewer::sourceCount() const { return m_model->rowCount(); }

// Counts the rows that pass the filter, whether or not they are scrolled into view.
int PXThumbsViewer::visibleCount() const { return m_proxy->rowCount(); }

int PXThumbsViewer::selectedCount() const
{
    return int(m_proxy->mapSelectionToSource(selectionModel()->selection()).indexes().size());
}

void PXThumbsViewer::updateThumbsCount() { Q_EMIT countChanged(m_proxy->rowCount()); }

void PXThumbsViewer::applyFilter(QString filter)
{
    m_proxy->setFilter(filter);
    // The counts below are read from the refiltered proxy, so this must come before them.
    m_proxy->invalidate();
    Q_EMIT selectionCountChanged(int(selectionModel()->selectedIndexes().size()));
    Q_EMIT countChanged(m_proxy->rowCount());
}

// Touches only rows that pass the filter. Each toggle is a selection change of its own, so
// selectionCountChanged goes out row by row.
void PXThumbsViewer::invertSelection()
{
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        selectionModel()->select(m_proxy->index(r, 0), QItemSelectionModel::Toggle);
}

void PXThumbsViewer::selectCurrentIndex()
{
    if (!m_currentIndex.isValid() || m_model->rowCount() == 0)
        return;
    // m_currentIndex belongs to the source model. The mapped index is invalid when the filter
    // hides that row.
    const QModelIndex viewIndex = m_proxy->mapFromSource(m_currentIndex);
    scrollTo(viewIndex);
    setCurrentIndex(viewIndex);
}

// Takes a source row, not a position in the sorted view. The stored row and index are replaced
// even when the row does not exist; only the scrolling and selecting are then skipped.
void PXThumbsViewer::selectThumbByRow(int row)
{
    m_currentIndex = m_model->index(row, 0);
    m_currentRow = row;
    if (m_currentIndex.isValid() && m_model->rowCount() > 0) {
        const QModelIndex viewIndex = m_proxy->mapFromSource(m_currentIndex);
        scrollTo(viewIndex);
        setCurrentIndex(viewIndex);
    }
}

// Moves the stored position and leaves the view's selection alone; selectCurrentIndex() then shows
// it. A row that does not exist returns false and changes nothing.
bool PXThumbsViewer::setCurrentIndexByRow(int row)
{
    if (!m_model->item(row))
        return false;
    m_currentIndex = m_model->index(row, 0);
    m_currentRow = row;
    return true;
}

// Does not wrap round: with 5 rows, 3 gives 4 and 4 gives -1.
int PXThumbsViewer::getNextRow() const { return m_currentRow == getLastRow() ? -1 : m_currentRow + 1; }

// Row 0 gives -1, a row that setCurrentIndexByRow() refuses.
int PXThumbsViewer::getPrevRow() const { return m_currentRow - 1; }

int PXThumbsViewer::getLastRow() const { return m_model->rowCount() - 1; }

int PXThumbsViewer::getRandomRow() const
{
    const int count = m_model->rowCount();
    if (count <= 0)
        return -1;
    // Seeded once and shared by all grids in the process. The draw does not exclude the current
    // row.
    static std::mt19937 generator{std::random_device{}()};
    return int(generator() % unsigned(count));
}

PXThumbnailItemPtr PXThumbsViewer::getThumbnailByTag(const QString& tag) const { return m_items.value(tag); }

// Takes a source row; one outside the model gives a null pointer.
PXThumbnailItemPtr PXThumbsViewer::getThumbnailByIndex(int row) const
{
    const QStandardItem* item = m_model->item(row);
    return item ? m_items.value(item->data(TagRole).toString()) : PXThumbnailItemPtr();
}

QStandardItem* PXThumbsViewer::itemAtRow(int row) const { return m_model->item(row); }

// Shrinks but never enlarges. A 400x300 size in a 200x200 rectangle has the factors 0.5 and 0.667;
// the smaller one gives 200x150. The returned factor is slightly lower, 0.499, while width and
// height use the exact 0.5. A size that already fits comes back unchanged with 1.0.
double PXThumbsViewer::shrinkSizeToFit(QSize size, QRect rect, double* width, double* height)
{
    if (size.width() > rect.width() || size.height() > rect.height()) {
        const double factor = std::min(double(rect.width()) / size.width(), double(rect.height()) / size.height());
        if (width)
            *width = size.width() * factor;
        if (height)
            *height = size.height() * factor;
        return factor - 0.001;
    }
    if (width)
        *width = size.width();
    if (height)
        *height = size.height();
    return 1.0;
}

// ---------------------------------------------------------------------------
// Lazy loading

int PXThumbsViewer::sourceRowOfProxyRow(int proxyRow) const
{
    return m_proxy->mapToSource(m_proxy->index(proxyRow, 0)).row();
}

// Returns -1 for a row above the viewport, 0 for a visible one and 1 for one below. In a viewport
// 600 high, a tile at top 420 with height 184 is tested at 605 and counts as below, although its
// upper part shows.
int PXThumbsViewer::rowPlacement(int proxyRow) const
{
    const QRect r = visualRect(m_proxy->index(proxyRow, 0));
    // A thumbnail counts as visible when the point just below its bottom
    // edge lies in the viewport.
    const int y = r.top() + r.height() + 1;
    if (y < 0)
        return -1;
    if (y >= viewport()->height())
        return 1;
    return 0;
}

// The rows are laid out in order, so the visibility test is monotonic in the
// row number: a binary search finds the boundary rows in O(log n).
int PXThumbsViewer::getFirstVisibleThumb() const
{
    const int count = m_proxy->rowCount();
    if (count == 0 || m_model->rowCount() == 0 || viewport()->width() <= 0 || viewport()->height() <= 0)
        return -1;
    // With placements -1, -1, 0, 0, 1 the middle row 2 lowers hi to 2, then row 1 raises lo to 2,
    // and row 2 is the answer.
    int lo = 0;
    int hi = count; // first row not above the viewport
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (rowPlacement(mid) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The search also ends when no row is visible: on count if all are above, or on a row that
    // lies below. Both give -1.
    if (lo >= count || rowPlacement(lo) != 0)
        return -1;
    return sourceRowOfProxyRow(lo);
}

int PXThumbsViewer::getLastVisibleThumb() const
{
    const int count = m_proxy->rowCount();
    if (count == 0 || m_model->rowCount() == 0 || viewport()->width() <= 0 || viewport()->height() <= 0)
        return -1;
    // With the same placements -1, -1, 0, 0, 1 the search stops at 4, the first row below, so the
    // last visible row is 3.
    int lo = 0;
    int hi = count; // first row below the viewport
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (rowPlacement(mid) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    const int last = lo - 1;
    if (last < 0 || rowPlacement(last) != 0)
        return -1;
    return sourceRowOfProxyRow(last);
}

void PXThumbsViewer::loadVisibleThumbs(int scrollBarValue)
{
    // An unchanged value counts as forward, so a first load at the top reads ahead downwards.
    m_loadingForward = scrollBarValue >= m_lastScrollValue;
    m_lastScrollValue = scrollBarValue;
    // Loading pumps events, so the visible rows may differ by the time it returns. The loop
    // measures again and ends when the range is the one just handled, when nothing is visible, or
    // on an abort.
    do {
        const int first = getFirstVisibleThumb();
        const int last = getLastVisibleThumb();
        if (m_abort || first < 0 || last < 0)
            return;
        const int span = last - first;
        int start;
        int end;
        // Reads further ahead in the scroll direction. With rows 10 to 20 visible and a read-ahead
        // factor of 1, forward gives 10 to 20 + 2 * 10 = 40, while backward starts at 10 - 20,
        // held at 0, and ends a few rows after 20. The end is cut to the last row below.
        if (m_loadingForward) {
            start = first;
            end = last + (kReadAheadFactor + 1) * span;
        } else {
            start = std::max(0, first - (kReadAheadFactor + 1) * span);
            end = last + kBackwardExtraRows;
        }
        const int rows = m_model->rowCount();
        if (end >= rows)
            end = rows - 1;
        if (start == m_firstLoadRow && end == m_lastLoadRow)
            return;
        m_firstLoadRow = start;
        m_lastLoadRow = end;
        loadThumbsRange();
    } while (!m_abort);
}

void PXThumbsViewer::loadThumbsRange()
{
    if (m_loadingBusy) {
        // A load of this grid is running further down the call stack: ask it
        // to stop and continue with the newest range once it has.
        m_abort = true;
        QTimer::singleShot(0, this, &PXThumbsViewer::loadThumbsRange);
        return;
    }
    m_loadingBusy = true;
    const int rowCount = m_model->rowCount();
    // Backward loading starts at the bottom of the range, so in both directions rows on or near
    // the screen are filled before the read-ahead ones.
    int row = m_loadingForward ? m_firstLoadRow : m_lastLoadRow;
    while ((m_loadingForward ? row <= m_lastLoadRow : row >= m_firstLoadRow) && !m_abort) {
        // Events handled after the previous row may have added or removed rows. A changed count
        // means the row numbers can no longer be relied on, so the run ends.
        if (m_model->rowCount() != rowCount || row < 0 || row >= rowCount)
            break;
        QStandardItem* item = m_model->item(row);
        if (item && !item->data(LoadedRole).toBool()) {
            const PXThumbnailItemPtr thumb = m_items.value(item->data(TagRole).toString());
            const QPixmap pixmap = readThumbnail(thumb);
            item->setData(tileIcon(pixmap.isNull() ? loadFailedIcon() : pixmap), Qt::DecorationRole);
            item->setData(thumb ? thumb->fileName() : QString(), Qt::ToolTipRole);
            // Set for a failed read too, so an unreadable file is not tried again at each scroll.
            // It is set before events are processed, so a later pass skips this row.
            item->setData(true, LoadedRole);
            QCoreApplication::processEvents();
        }
        row += m_loadingForward ? 1 : -1;
    }
    // With both flags cleared, the postponed call finds the grid free, and a loadVisibleThumbs()
    // loop that started this run can measure again.
    m_loadingBusy = false;
    m_abort = false;
}

// ---------------------------------------------------------------------------
// Selection, mouse and wheel

void PXThumbsViewer::onSelectionChanged(const QItemSelection&, const QItemSelection&)
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    // Only a selection of exactly one row moves the current row; an empty or larger one leaves it
    // as it was.
    if (selected.size() == 1)
        m_currentRow = std::max(0, selected.first().row());
    Q_EMIT selectionCountChanged(int(selected.size()));
}

void PXThumbsViewer::mousePressEvent(QMouseEvent* event) { QListView::mousePressEvent(event); }

void PXThumbsViewer::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!indexAt(event->position().toPoint()).isValid()) {
        // Empty space: nothing to open, and nothing stays selected.
        clearSelection();
        return;
    }
    // Handled as a plain press, so the tile is selected first. The signal goes out only if exactly
    // one row is selected after that, and it carries a source-model index.
    QAbstractItemView::mousePressEvent(event);
    const QModelIndexList indexes = m_proxy->mapSelectionToSource(selectionModel()->selection()).indexes();
    if (indexes.size() == 1)
        Q_EMIT doubleClicked(indexes.first());
}

void PXThumbsViewer::wheelEvent(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    event->accept();
    // A purely horizontal turn has nothing to scroll in a vertical grid.
    if (dy == 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    // Each event moves by one thumbnail size, whatever its angle: a turn of 30 scrolls as far as
    // one of 120. The bar limits the value to its range, and a changed value triggers loading
    // through valueChanged.
    bar->setValue(bar->value() + (dy < 0 ? m_thumbnailSize : -m_thumbnailSize));
}

void PXThumbsViewer::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    // The index passed on is the view's own proxy index, unlike the source index sent with
    // doubleClicked.
    if (index.isValid())
        Q_EMIT contextMenu(index);
}

// Dragging is enabled in the constructor, but this empty override keeps a drag from starting.
void PXThumbsViewer::startDrag(Qt::DropActions) {}

void PXThumbsViewer::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    scheduleRemeasure();
}

void PXThumbsViewer::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    scheduleRemeasure();
}

// Rows added while the grid was hidden or smaller were measured against the
// old viewport: once the event loop turns, load what is visible now.
void PXThumbsViewer::scheduleRemeasure()
{
    // A burst of resize events shares one pending measurement.
    if (m_remeasurePending)
        return;
    m_remeasurePending = true;
    QTimer::singleShot(0, this, [this]() {
        // Cleared before the load, which pumps events: a resize that arrives during it can then
        // schedule another measurement.
        m_remeasurePending = false;
        loadVisibleThumbs(verticalScrollBar()->value());
    });
}

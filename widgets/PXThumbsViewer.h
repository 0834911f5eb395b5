#pragma once

#include "widgets/PXThumbnailItem.h"

#include <QItemSelection>
#include <QList>
#include <QListView>
#include <QMap>
#include <QPixmap>
#include <QSortFilterProxyModel>
#include <QString>

#include <functional>
#include <memory>

class QStandardItem;
class QStandardItemModel;

// The grid's proxy: filters by the file name (case-insensitive containment)
// and orders dates chronologically and texts case-sensitively.
class SortFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit SortFilterModel(QObject* parent = nullptr);

    void setFilter(const QString& filter);
    QString filter() const { return m_filter; }
    bool isInCondition(const QString& text) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QString m_filter;
};

using PXThumbnailItemPtr = std::shared_ptr<PXThumbnailItem>;
using PXThumbnailItemList = QList<PXThumbnailItemPtr>;

// A thumbnail grid in icon mode. New rows show the loading icon; the real
// thumbnails are read lazily on the GUI thread, only for the visible rows and
// a read-ahead in the direction of scrolling, one at a time with the event
// loop served between them. Each grid keeps its own loading state, so two
// grids (the browser's and a dialog's) never wait for each other.
class PXThumbsViewer : public QListView
{
    Q_OBJECT
public:
    enum Roles {
        TagRole = Qt::UserRole + 1,
        SortRole = Qt::UserRole + 2,
        SuffixRole = Qt::UserRole + 3,
        BirthTimeRole = Qt::UserRole + 4,
        DateTimeRole = Qt::UserRole + 5,
        LoadedRole = Qt::UserRole + 6,
    };

    static constexpr int kThumbnailSize = 120;
    static constexpr int kIconMargin = 10;
    static constexpr int kReadAheadFactor = 2;
    static constexpr int kBackwardExtraRows = 10;
    static constexpr int kProcessEventsEvery = 100;

    using RemoveCallback = std::function<bool(PXThumbnailItemPtr, int, bool*)>;

    explicit PXThumbsViewer(QWidget* parent = nullptr);
    ~PXThumbsViewer() override;

    void setLoadingIcon(const QString& path);
    void setLoadFailedIcon(const QString& path);
    void setThumbColors();

    void addThumbs(const PXThumbnailItemList& items);
    void addThumb(const PXThumbnailItemPtr& item);
    void resetThumbs(const PXThumbnailItemList& items);
    // With true in the view's row order, with false in the order of adding.
    PXThumbnailItemList getAllThumbnails(bool viewOrder) const;
    // The selected items, the last row of the newest selection range first.
    PXThumbnailItemList getSelectedThumbs() const;
    void removeSelected(const RemoveCallback& callback);

    int sourceCount() const;
    int visibleCount() const;
    int selectedCount() const;
    void updateThumbsCount();

    void selectCurrentIndex();
    void selectThumbByRow(int row);
    bool setCurrentIndexByRow(int row);
    int getNextRow() const;
    int getPrevRow() const;
    int getCurrentRow() const { return m_currentRow; }
    void setCurrentRow(int row) { m_currentRow = row < 0 ? 0 : row; }
    int getLastRow() const;
    int getRandomRow() const;

    PXThumbnailItemPtr getThumbnailByTag(const QString& tag) const;
    PXThumbnailItemPtr getThumbnailByIndex(int row) const;
    QStandardItem* itemAtRow(int row) const;

    void abort() { m_abort = true; }
    void setNeedToScroll(bool needToScroll) { m_needToScroll = needToScroll; }

    static double shrinkSizeToFit(QSize size, QRect rect, double* width, double* height);

    // Item-model rows of the first and last visible thumbnail, -1 when none.
    int getFirstVisibleThumb() const;
    int getLastVisibleThumb() const;
    // The row range of the newest load request.
    int firstLoadRow() const { return m_firstLoadRow; }
    int lastLoadRow() const { return m_lastLoadRow; }
    bool isLoading() const { return m_loadingBusy; }
    bool isLoadingForward() const { return m_loadingForward; }

    // Read from their files when first asked for (the grid is built before
    // its page is first shown).
    QPixmap loadingIcon() const;
    QPixmap loadFailedIcon() const;

Q_SIGNALS:
    void selectionCountChanged(int selection);
    void countChanged(int count);
    void contextMenu(QModelIndex index);

public Q_SLOTS:
    void loadVisibleThumbs(int scrollBarValue = 0);
    void onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void invertSelection();
    void applyFilter(QString filter);
    void loadThumbsRange();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void loadPrepare();
    void scheduleRemeasure();
    qreal devicePixelRatioOfGrid() const;
    QPixmap readIcon(const QString& path) const;
    QPixmap readThumbnail(const PXThumbnailItemPtr& item) const;
    QPixmap canvasFor(const QPixmap& picture) const;
    QStandardItem* makeRow(const PXThumbnailItemPtr& item) const;
    // Whether the proxy row's thumbnail bottom lies inside the viewport:
    // -1 above it, 0 inside, 1 below.
    int rowPlacement(int proxyRow) const;
    int sourceRowOfProxyRow(int proxyRow) const;

    QStandardItemModel* m_model = nullptr;
    SortFilterModel* m_proxy = nullptr;
    int m_thumbnailSize = kThumbnailSize;
    QMap<QString, PXThumbnailItemPtr> m_items;
    QPersistentModelIndex m_currentIndex;
    bool m_abort = false;
    bool m_needToScroll = false;
    int m_currentRow = 0;
    bool m_loadingForward = true;
    int m_firstLoadRow = -1;
    int m_lastLoadRow = -1;
    // Per grid: a load running further down this grid's call stack.
    bool m_loadingBusy = false;
    int m_lastScrollValue = 0;
    bool m_remeasurePending = false;
    QString m_loadingIconPath;
    QString m_loadFailedIconPath;
    mutable QPixmap m_loadingIcon;
    mutable QPixmap m_loadFailedIcon;
};

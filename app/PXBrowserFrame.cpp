/*
 * Builds the thumbnail page and ties its grid to the information pane. Paths enter through
 * addFiles, become grid items, and are read back from the grid whenever a list, a count or the
 * current photo is asked for. Two grid events lead to showFileInfo, a changed selection count and
 * a moved current item; m_shownFile, the path last shown, keeps them from loading the same photo
 * twice. The pane is built on first need, so code here reaches it through infoPane and not through
 * m_infoFrame.
 */
#include "app/PXBrowserFrame.h"

#include "app/FileInfoFrame.h"
#include "app/PXSettingsNotice.h"
#include "panels/PXBatchDenoiseDialog.h"
#include "pipeline/PXSettings.h"
#include "pipeline/io/PXCommon.h"
#include "pipeline/io/PXFileController.h"
#include "widgets/PXThumbnailItem.h"
#include "widgets/PXThumbsViewer.h"
#include "widgets/PXRule.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

namespace {

// Makes a one pixel line: the limit is on the height of a horizontal rule and on the width of a
// vertical one, so the layout can still stretch it along its length.
QFrame* browserRule(QFrame::Shape shape, QWidget* parent, const char* name)
{
    QFrame* rule = makeRule(parent, name, shape, QStringLiteral("border:none; background-color:#191919;"));
    if (shape == QFrame::HLine)
        rule->setMaximumHeight(1);
    else
        rule->setMaximumWidth(1);
    return rule;
}

} // namespace

void Ui::PXBrowserFrame::setupUi(QFrame* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("PXBrowserFrame"));
    form->resize(480, 378);

    verticalLayout_3 = new QVBoxLayout(form);
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);

    line_2 = browserRule(QFrame::HLine, form, "line_2");
    verticalLayout_3->addWidget(line_2);

    verticalLayout = new QVBoxLayout();
    verticalLayout->setSpacing(0);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    {
        // Margins not set to a number here keep what the style gives, so they are read first and
        // only the chosen sides are replaced.
        const QMargins m = verticalLayout->contentsMargins();
        verticalLayout->setContentsMargins(m.left(), m.top(), m.right(), 0);
    }
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    {
        const int bottom = form->style()->pixelMetric(QStyle::PM_LayoutBottomMargin);
        horizontalLayout_2->setContentsMargins(0, 0, 0, bottom);
    }

    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    horizontalLayout_5 = new QHBoxLayout();
    horizontalLayout_5->setSpacing(0);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    {
        const QMargins m = horizontalLayout_5->contentsMargins();
        horizontalLayout_5->setContentsMargins(0, m.top(), m.right(), m.bottom());
    }
    listView = new PXThumbsViewer(form);
    listView->setObjectName(QStringLiteral("listView"));
    horizontalLayout_5->addWidget(listView);
    verticalLayout_2->addLayout(horizontalLayout_5);
    horizontalLayout_2->addLayout(verticalLayout_2);

    line_3 = browserRule(QFrame::VLine, form, "line_3");
    horizontalLayout_2->addWidget(line_3);

    infoFrame = new QVBoxLayout();
    infoFrame->setSpacing(0);
    infoFrame->setObjectName(QStringLiteral("infoFrame"));
    {
        const QMargins m = infoFrame->contentsMargins();
        infoFrame->setContentsMargins(0, m.top(), m.right(), m.bottom());
    }
    horizontalLayout_2->addLayout(infoFrame);
    verticalLayout->addLayout(horizontalLayout_2);
    verticalLayout_3->addLayout(verticalLayout);

    line = browserRule(QFrame::HLine, form, "line");
    verticalLayout_3->addWidget(line);

    retranslateUi(form);
    QMetaObject::connectSlotsByName(form);
}

void Ui::PXBrowserFrame::retranslateUi(QFrame* form) { form->setWindowTitle(QString()); }

PXBrowserFrame::PXBrowserFrame(QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::PXBrowserFrame)
{
    // The form must be set up first: initFrame configures and connects the grid that setupUi
    // creates.
    ui->setupUi(this);
    initFrame();
}

// The form object holds only pointers. The widgets they point to are children of this frame, and
// Qt deletes them with it.
PXBrowserFrame::~PXBrowserFrame() { delete ui; }

PXThumbsViewer* PXBrowserFrame::thumbsViewer() const { return ui->listView; }

void PXBrowserFrame::initFrame()
{
    PXThumbsViewer* grid = ui->listView;
    grid->setLoadingIcon(QStringLiteral(":/kp/icon/icon_loading.png"));
    grid->setLoadFailedIcon(QStringLiteral(":/kp/icon/icon_loading_error.png"));
    grid->setViewMode(QListView::IconMode);
    grid->setIconSize(QSize(120, 120));
    grid->setStyleSheet(QStringLiteral(
        "QListView::Item{padding-top:0px; padding-bottom:0px; }"
        "QListView::Item:hover{background:rgb(79,79,79); }"
        "QListView::Item:selected{background:rgb(79,79,79); }"
        "QListView::item:selected:!active{border-width:2px; background:rgb(49,49,49); }"));

    // Slots run in the order of connection, so listeners of this page's own selectionCountChanged
    // are called before the pane moves to the new photo. currentFile reads the grid and does not
    // depend on the pane.
    connect(grid, &PXThumbsViewer::selectionCountChanged, this, &PXBrowserFrame::selectionCountChanged);
    connect(grid, &PXThumbsViewer::selectionCountChanged, this, &PXBrowserFrame::onSelectionCountChanged);
    connect(grid, &PXThumbsViewer::countChanged, this, &PXBrowserFrame::countChanged);
    connect(grid, &QAbstractItemView::doubleClicked, this, &PXBrowserFrame::onListDoubleClicked);

    // The selection changes before the current item moves along with it
    // (keyboard navigation): follow the current item too.
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this]() {
        // Without a selection there is nothing to follow here; onSelectionCountChanged empties the
        // pane when the count falls to 0.
        if (ui->listView->selectionModel()->hasSelection()) {
            const QString path = currentFile();
            if (path != m_shownFile)
                showFileInfo(path);
        }
    });

}

FileInfoFrame* PXBrowserFrame::fileInfoFrame() const
{
    // Asking for the pane may build it, so this const getter can add a widget to the page.
    return const_cast<PXBrowserFrame*>(this)->infoPane();
}

FileInfoFrame* PXBrowserFrame::infoPane()
{
    if (!m_infoFrame) {
        // Made without a parent; addWidget then gives it to the widget that the layout belongs to,
        // which from there on owns it.
        m_infoFrame = new FileInfoFrame(nullptr);
        ui->infoFrame->addWidget(m_infoFrame);
        // Built while the page appears: shown and laid out at once, not
        // after the page's first picture.
        if (isVisible()) {
            m_infoFrame->show();
            layout()->activate();
        }
    }
    return m_infoFrame;
}

void PXBrowserFrame::showEvent(QShowEvent* event)
{
    infoPane();
    QFrame::showEvent(event);
}

void PXBrowserFrame::addFiles()
{
    PXSettings* settings = PXSettings::defaultSettings();
    const QString dir = settings->lastOpenDir();
    QStringList chosen;
    if (PXFileController::openImageDialog(this, chosen, dir, QFileDialog::ExistingFiles) != 1 || chosen.isEmpty())
        return;
    // The folder of the first chosen file is remembered even when none of the chosen files turns
    // out to be supported.
    PXSettingsNotice::report(settings->setLastOpenDir(QFileInfo(chosen.first()).path()), this);
    // The format is checked here, before the other addFiles, which takes the paths as they come.
    // Code that calls that one directly has to filter its list first.
    QList<QString> supported;
    for (const QString& path : chosen) {
        if (PXCommon::isSupportedFile(path))
            supported.append(path);
    }
    if (!supported.isEmpty())
        addFiles(supported);
}

bool PXBrowserFrame::addFiles(QList<QString> const& files)
{
    if (files.isEmpty())
        return true;
    // The grid is read once, before the loop. Paths are compared as exact text, case included:
    // with /p/a.jpg in the grid, adding /p/a.jpg and /p/A.jpg adds only the second.
    const PXThumbnailItemList current = ui->listView->getAllThumbnails(false);
    PXThumbnailItemList added;
    for (const QString& path : files) {
        bool present = false;
        for (const PXThumbnailItemPtr& item : current) {
            if (QString::compare(item->path(), path, Qt::CaseSensitive) == 0) {
                present = true;
                break;
            }
        }
        if (!present)
            added.append(std::make_shared<PXImageFileItem>(path));
    }
    // When every path was already there, the grid is left alone and the keyboard focus stays where
    // it was. The result is true in that case too, so it does not tell whether anything was added.
    if (!added.isEmpty()) {
        ui->listView->addThumbs(added);
        ui->listView->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

QList<QString> PXBrowserFrame::getSelectedFiles() const
{
    QList<QString> files;
    for (const PXThumbnailItemPtr& item : ui->listView->getSelectedThumbs()) {
        if (item)
            files.append(item->path());
    }
    return files;
}

QList<QString> PXBrowserFrame::getAllFiles() const
{
    QList<QString> files;
    for (const PXThumbnailItemPtr& item : ui->listView->getAllThumbnails(false)) {
        if (item)
            files.append(item->path());
    }
    return files;
}

int PXBrowserFrame::fileCount() const { return ui->listView->sourceCount(); }

// Emits the count without any change in the grid, for listeners that need to refresh what they
// show.
void PXBrowserFrame::active() { Q_EMIT countChanged(fileCount()); }

bool PXBrowserFrame::isSupportedFileFormat(QString const& file) { return PXCommon::isSupportedFile(file); }

QString PXBrowserFrame::currentFile() const
{
    PXThumbsViewer* grid = ui->listView;
    const QModelIndex current = grid->currentIndex();
    // The current item can be unselected, for instance after a Ctrl+click that takes it out of the
    // selection, so being current is not enough.
    if (current.isValid() && grid->selectionModel()->isSelected(current)) {
        // The model index yields only the item's tag, which is looked up to get the path. If no
        // item is found, the selection below decides.
        if (PXThumbnailItemPtr item = grid->getThumbnailByTag(current.data(PXThumbsViewer::TagRole).toString()))
            return item->path();
    }
    const QList<QString> selected = getSelectedFiles();
    return selected.isEmpty() ? QString() : selected.first();
}

void PXBrowserFrame::showFileInfo(const QString& path)
{
    // Recorded before the pane is filled; both callers compare against it to skip a photo already
    // shown. An empty path stands for the cleared pane.
    m_shownFile = path;
    if (path.isEmpty())
        infoPane()->clear();
    else
        infoPane()->setFile(path);
}

void PXBrowserFrame::onSelectionCountChanged(int count)
{
    const QString path = count <= 0 ? QString() : currentFile();
    // Adding photos announces the same selection twice; the pane already
    // shows that photo, so it is not read again.
    if (!path.isEmpty() && path == m_shownFile)
        return;
    showFileInfo(path);
}

void PXBrowserFrame::onListDoubleClicked(const QModelIndex& index)
{
    const QList<QString> files = getAllFiles();
    // The grid row serves as the index into getAllFiles, so that list has to keep the order of the
    // rows. An invalid index has row -1 and is ignored.
    if (index.row() >= 0 && index.row() < files.size())
        Q_EMIT fileTriggered(files.at(index.row()));
}

void PXBrowserFrame::removeSelectedFiles() { ui->listView->removeSelected(PXThumbsViewer::RemoveCallback()); }

QList<QString> PXBrowserFrame::batchFiles() const
{
    // With 2 of 10 photos selected this gives those 2, with none selected all 10, and with an
    // empty grid an empty list.
    QList<QString> files = getSelectedFiles();
    if (files.isEmpty())
        files = getAllFiles();
    return files;
}

void PXBrowserFrame::batchDenoise()
{
    // Over the main window, which it blocks while it runs: the window cannot
    // be closed under a running batch.
    PXBatchDenoiseDialog dialog(batchFiles(), window());
    // Returns only when the dialog closes, which is why the dialog can live on the stack.
    dialog.exec();
}

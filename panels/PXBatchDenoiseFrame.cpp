/*
 * Builds the batch panel and runs one batch at a time from it. Start checks the output folder,
 * hands the file list and noise levels to a worker thread and waits in the event loop of a modal
 * progress dialog, which the thread's signals move and finally close. Two flags mark the end in
 * turn: m_batchReported lets the progress dialog close, and processing, cleared once the result
 * message is gone, allows the next Start. The order of the thread's signals matters, because the
 * report has to arrive before the close.
 */
#include "panels/PXBatchDenoiseFrame.h"

#include "panels/PXBatchThread.h"
#include "pipeline/PXSettings.h"
#include "pipeline/io/PXFileController.h"
#include "widgets/PXThumbnailItem.h"
#include "widgets/PXThumbsViewer.h"
#include "widgets/QSliderWidget.h"
#include "widgets/PXRule.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// A one-pixel black rule; `extent` is the style sheet's size line.
QFrame* blackRule(QFrame::Shape shape, QWidget* parent, const char* name, const char* extent)
{
    // The size line has to limit the side on which the shape is thin: the vertical rule passes
    // "max-width : 1px;", the horizontal one "max-height : 1px;".
    return makeRule(parent, name, shape,
                    QStringLiteral("QFrame{border:none;\nbackground-color:black;\n%1}").arg(QLatin1String(extent)));
}

} // namespace

void Ui::PXBatchDenoiseFrame::setupUi(QFrame* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("PXBatchDenoiseFrame"));
    form->resize(521, 252);

    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setSpacing(0);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    // Made without a parent, since it is nested: addLayout further down hands it to the outer
    // layout, which then owns it.
    horizontalLayout_5 = new QHBoxLayout();
    horizontalLayout_5->setSpacing(0);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    {
        // Only the bottom margin keeps the style's default.
        const QMargins m = horizontalLayout_5->contentsMargins();
        horizontalLayout_5->setContentsMargins(0, 0, 0, m.bottom());
    }
    listView = new PXThumbsViewer(form);
    listView->setObjectName(QStringLiteral("listView"));
    listView->setProperty("isWrapping", QVariant(true));
    // Together with wrapping, this lays the thumbnails out again whenever the view changes size.
    listView->setResizeMode(QListView::Adjust);
    horizontalLayout_5->addWidget(listView);

    rightLine = blackRule(QFrame::VLine, form, "rightLine", "max-width : 1px;");
    horizontalLayout_5->addWidget(rightLine);

    verticalLayout_19 = new QVBoxLayout();
    verticalLayout_19->setObjectName(QStringLiteral("verticalLayout_19"));
    {
        const QMargins m = verticalLayout_19->contentsMargins();
        verticalLayout_19->setContentsMargins(0, 0, m.right(), m.bottom());
    }
    filmGrainBox = new QFrame(form);
    filmGrainBox->setObjectName(QStringLiteral("filmGrainBox"));
    filmGrainBox->setFixedWidth(220);
    {
        QFont font = filmGrainBox->font();
        font.setPointSize(18);
        filmGrainBox->setFont(font);
    }
    verticalLayout_3 = new QVBoxLayout(filmGrainBox);
    verticalLayout_3->setSpacing(9);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setContentsMargins(12, 12, 12, 12);
    luminanceWidget = new ::QSliderWidget(filmGrainBox);
    luminanceWidget->setObjectName(QStringLiteral("luminanceWidget"));
    verticalLayout_3->addWidget(luminanceWidget);
    chrominanceWidget = new ::QSliderWidget(filmGrainBox);
    chrominanceWidget->setObjectName(QStringLiteral("chrominanceWidget"));
    verticalLayout_3->addWidget(chrominanceWidget);
    // Takes up the spare height, so the two sliders stay at the top of the column.
    verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_3->addItem(verticalSpacer);
    verticalLayout_19->addWidget(filmGrainBox);
    horizontalLayout_5->addLayout(verticalLayout_19);
    verticalLayout->addLayout(horizontalLayout_5);

    bottomLine = blackRule(QFrame::HLine, form, "bottomLine", "max-height : 1px;");
    verticalLayout->addWidget(bottomLine);

    horizontalLayout_7 = new QHBoxLayout();
    horizontalLayout_7->setObjectName(QStringLiteral("horizontalLayout_7"));
    horizontalLayout_7->setContentsMargins(12, 12, 12, 12);
    horizontalLayout_9 = new QHBoxLayout();
    horizontalLayout_9->setSpacing(9);
    horizontalLayout_9->setObjectName(QStringLiteral("horizontalLayout_9"));
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_9->addItem(horizontalSpacer);
    startButn = new QPushButton(form);
    startButn->setObjectName(QStringLiteral("startButn"));
    startButn->setMaximumWidth(140);
    horizontalLayout_9->addWidget(startButn);
    cancelButn = new QPushButton(form);
    cancelButn->setObjectName(QStringLiteral("cancelButn"));
    cancelButn->setMaximumWidth(140);
    horizontalLayout_9->addWidget(cancelButn);
    horizontalLayout_7->addLayout(horizontalLayout_9);
    horizontalLayout_7->setStretch(0, 1);
    verticalLayout->addLayout(horizontalLayout_7);

    retranslateUi(form);
    // Connects startButn's clicked signal to on_startButn_clicked purely by name, so the button
    // must already exist with that object name. Renaming the button or the slot alone drops the
    // connection without a compile error. The Cancel button has no such slot and is connected in
    // initFrame.
    QMetaObject::connectSlotsByName(form);
}

void Ui::PXBatchDenoiseFrame::retranslateUi(QFrame* form) { form->setWindowTitle(QString()); }

PXBatchDenoiseFrame::PXBatchDenoiseFrame(const QStringList& fileList, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::PXBatchDenoiseFrame)
    , fileList(fileList)
{
    ui->setupUi(this);
    initFrame();
    ui->luminanceWidget->setValue(0);
    ui->chrominanceWidget->setValue(0);
}

PXBatchDenoiseFrame::~PXBatchDenoiseFrame()
{
    // Destroyed during a batch (the application quitting): the photos in
    // hand are written completely, then the batch stops.
    if (m_thread) {
        // The thread looks at this request once per photo, after decoding it; that photo is still
        // denoised and written before the loop ends.
        m_thread->requestInterruption();
        m_thread->wait();
        // The thread's own deleteLater is queued to this thread, which was blocked in wait, so it
        // cannot have run yet. Deleting here also discards that pending event.
        delete m_thread.data();
    }
    delete ui;
}

PXThumbsViewer* PXBatchDenoiseFrame::thumbsViewer() const { return ui->listView; }

void PXBatchDenoiseFrame::initFrame()
{
    ui->luminanceWidget->setDesc(tr("Luminance"));
    ui->chrominanceWidget->setDesc(tr("Chrominance"));
    ui->startButn->setText(tr("IDS_START"));
    ui->cancelButn->setText(tr("IDS_CANCEL"));
    connect(ui->cancelButn, &QAbstractButton::clicked, this, &PXBatchDenoiseFrame::cancel);
    // Return in a slider's number field sets the number; it starts no
    // batch and closes nothing.
    ui->startButn->setAutoDefault(false);
    ui->cancelButn->setAutoDefault(false);

    PXThumbsViewer* grid = ui->listView;
    grid->setLoadingIcon(QStringLiteral(":/kp/icon/icon_loading.png"));
    grid->setLoadFailedIcon(QStringLiteral(":/kp/icon/icon_loading_error.png"));
    grid->setViewMode(QListView::IconMode);
    grid->setIconSize(QSize(120, 120));
    // Nothing can be selected, because a batch takes the whole of fileList and not a choice from
    // the grid.
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setStyleSheet(QStringLiteral("QListView::Item{padding-top:0px; padding-bottom:0px; "
                                       "background:transparent;}QListView::Item:hover{background:transparent; }"));
    addFiles(fileList);
}

bool PXBatchDenoiseFrame::addFiles(const QStringList& files)
{
    // One snapshot serves the whole call, and the comparison ignores case: with "/p/a.jpg" already
    // shown, "/p/A.JPG" adds nothing.
    const PXThumbnailItemList current = ui->listView->getAllThumbnails(false);
    PXThumbnailItemList added;
    for (const QString& path : files) {
        bool present = false;
        for (const PXThumbnailItemPtr& item : current) {
            if (item && QString::compare(item->path(), path, Qt::CaseInsensitive) == 0) {
                present = true;
                break;
            }
        }
        if (!present)
            added.append(std::make_shared<PXImageFileItem>(path));
    }
    if (!added.isEmpty()) {
        ui->listView->addThumbs(added);
        ui->listView->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

void PXBatchDenoiseFrame::on_startButn_clicked()
{
    // One batch at a time (the progress dialog may be gone while the last
    // photos are written).
    if (processing)
        return;
    // Read before the folder is asked for, so denoiseParam holds the new levels even when the
    // folder dialog is cancelled.
    denoiseParam.luminLevel = ui->luminanceWidget->value();
    denoiseParam.colorLevel = ui->chrominanceWidget->value();

    PXSettings* settings = PXSettings::defaultSettings();
    QString folder;
    if (PXFileController::openDirDialog(this, folder, settings->lastBatchDir()) != 1 || folder.isEmpty())
        return;
    const QFileInfo chosen(folder);
    if (!chosen.isDir() || !chosen.isWritable()) {
        QMessageBox::warning(this, QGuiApplication::applicationDisplayName(),
                             tr("The photos cannot be written to this folder. Choose another one."),
                             QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    folder = chosen.absoluteFilePath();
    settings->setLastBatchDir(folder);
    // Set only once the folder has passed the checks; each return above leaves the frame ready for
    // another Start.
    processing = true;

    // One step per photo: for three files the range is 0 to 3, and the thread reports 1, 2 and 3
    // as photos are written or fail.
    auto* progress = new QProgressDialog(tr("IDS_PROCESSING"), QString(), 0, int(fileList.size()), this);
    progress->setWindowModality(Qt::WindowModal);
    progress->setCancelButton(nullptr);
    progress->setMinimumDuration(10);
    progress->setMinimumWidth(480);
    progress->setMaximumWidth(480);
    progress->setWindowFlags(progress->windowFlags() & ~Qt::WindowCloseButtonHint);
    // The bar stays at n of n until the thread ends and closes the dialog.
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    // No key closes it: the batch cannot be cancelled.
    progress->installEventFilter(this);
    m_progress = progress;
    // Has to be cleared before the thread starts, since eventFilter refuses to close the progress
    // dialog until batchFinished sets it again.
    m_batchReported = false;

    auto* thread = new PXBatchThread(fileList, denoiseParam, folder);
    m_thread = thread;
    connect(thread, &PXBatchThread::batchFinished, this, &PXBatchDenoiseFrame::batchFinished);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Signals from the worker are queued to the GUI thread and arrive in the order they were sent.
    // run() emits batchFinished before the thread finishes, so m_batchReported is already true
    // when this close reaches eventFilter; otherwise the close would be swallowed and exec below
    // would not return.
    connect(thread, &QThread::finished, progress, &QWidget::close);
    connect(thread, &PXBatchThread::batchProgress, progress, &QProgressDialog::setValue);
    // Connected after close, so the dialog is closed first and deleted afterwards.
    connect(thread, &QThread::finished, progress, &QObject::deleteLater);
    thread->start();
    // Runs a nested event loop, which delivers the thread's queued signals while this slot waits
    // for the dialog to close.
    progress->exec();
}

void PXBatchDenoiseFrame::batchFinished(QStringList finishedFileList, QStringList errorFileList)
{
    // Reported before the thread's end closes the progress dialog.
    m_batchReported = true;
    const int finished = int(finishedFileList.size());
    const int failed = int(errorFileList.size());
    // The delay gives the queued close of the progress dialog time to run before the message
    // opens. With this as the context object, the call is dropped if the frame is destroyed first.
    QTimer::singleShot(100, this, [this, finished, failed]() {
        QMessageBox::information(this, QGuiApplication::applicationDisplayName(),
                                 tr("IDS_BATCH_FINISHED").arg(finished).arg(failed), QMessageBox::Ok,
                                 QMessageBox::NoButton);
        // Reached only when the message has been closed, since information() blocks; until then
        // Start does nothing.
        processing = false;
    });
}

bool PXBatchDenoiseFrame::eventFilter(QObject* watched, QEvent* event)
{
    // m_progress turns null once the dialog is deleted, and then nothing matches.
    if (watched == m_progress.data()) {
        // Escape would otherwise reject the dialog and leave the batch running with no progress
        // shown.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return true;
        // A close from the window system while the batch runs; the thread's
        // own close comes once it has ended.
        if (event->type() == QEvent::Close && !m_batchReported) {
            // Both steps are needed: the ignored event makes close() leave the dialog visible, and
            // returning true keeps the dialog's own close handler, which signals a cancel, from
            // running.
            event->ignore();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

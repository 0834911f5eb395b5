/*
 * Keeps a list of look buttons in step with one document. Attaching a document connects its
 * signals and runs resetList, which drops the old controller, opens a new one on the working
 * image, checks entry 0 and draws the histogram and previews. A run then comes back through two
 * slots: its start opens the waiting dialog, and its end closes it and either records the checked
 * entry as applied or goes back to the last applied one. A derived class must call setupUi and
 * then buildList before a document is attached, because resetList uses the histogram and the
 * button group without checking them.
 */
#include "panels/PXPreviewListFrame.h"

#include "pipeline/PXBaseEngineController.h"
#include "pipeline/PXEngineDataSource.h"
#include "pipeline/PXImageCompose.h"
#include "widgets/PixmapButton.h"
#include "widgets/QHistogramWidget.h"
#include "widgets/QToolBoxWidget.h"
#include "widgets/QWaitingDialog.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPixmap>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

constexpr int kPreviewSide = 96;
constexpr int kListWidth = 240;

// The document's alpha mask as the thumbnail shows the photo: cut to the
// crop rectangle, turned, and scaled to the thumbnail's size.
QImage previewMask(const QImage& mask, const tagTransformInfo& transform, QSize size)
{
    // A null result tells updateEffects to leave the alpha channel of the previews alone.
    if (mask.isNull() || size.isEmpty())
        return QImage();
    QImage shown = mask.convertToFormat(QImage::Format_Grayscale8);
    // The crop rectangle is compared with the unturned mask, so the cut has to come before the
    // turn. A 4000x3000 mask cropped to 2000x1000 and given a quarter turn becomes 1000x2000, and
    // is then scaled to the thumbnail.
    if (transform.crop.isValid() && transform.crop != shown.rect())
        shown = shown.copy(transform.crop);
    shown = PXImageCompose::turned(shown, transform.rotation);
    // The aspect ratio is ignored so that the mask gets exactly the thumbnail's size, even where
    // rounding made the proportions differ slightly; updateEffects applies it to a preview only
    // when the two sizes are equal.
    return shown.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

PXPreviewListFrame::PXPreviewListFrame(QWidget* parent) : PXProcessingFrame(parent) {}

PXPreviewListFrame::~PXPreviewListFrame() = default;

void PXPreviewListFrame::setupUi(const char* className, NoteBox noteBox)
{
    if (objectName().isEmpty())
        setObjectName(QLatin1String(className));
    resize(242, 347);

    verticalLayout_3 = new QVBoxLayout(this);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);

    verticalLayout_19 = new QVBoxLayout;
    verticalLayout_19->setObjectName(QStringLiteral("verticalLayout_19"));
    verticalLayout_19->setSpacing(0);
    {
        const QMargins m = verticalLayout_19->contentsMargins();
        verticalLayout_19->setContentsMargins(m.left(), 0, m.right(), m.bottom());
    }

    histWidget = new QHistogramWidget(this);
    histWidget->setObjectName(QStringLiteral("histWidget"));
    histWidget->setFixedHeight(120);
    verticalLayout_19->addWidget(histWidget);

    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scrollArea->setMinimumWidth(kListWidth);
    scrollArea->setMaximumWidth(kListWidth);
    scrollArea->setBaseSize(0, 1000);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    scrollArea->setWidgetResizable(true);
    scrollArea->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);

    scrollAreaWidgetContents = new QWidget;
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollAreaWidgetContents->setGeometry(0, 0, kListWidth, 225);
    scrollAreaWidgetContents->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    scrollAreaWidgetContents->setMinimumWidth(kListWidth);
    scrollAreaWidgetContents->setMaximumWidth(kListWidth);
    scrollAreaWidgetContents->setContextMenuPolicy(Qt::NoContextMenu);

    verticalLayout = new QVBoxLayout(scrollAreaWidgetContents);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    // Sections get a layout of their own, so those that buildList adds after setupUi still land
    // above the note and the spacer.
    scrollLayout = new QVBoxLayout;
    scrollLayout->setObjectName(QStringLiteral("scrollLayout"));
    scrollLayout->setSpacing(0);
    scrollLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->addLayout(scrollLayout);

    if (noteBox != NoteBox::None) {
        if (noteBox == NoteBox::Horizontal) {
            noteLayout = new QHBoxLayout;
            noteLayout->setObjectName(QStringLiteral("horizontalLayout"));
        } else {
            noteLayout = new QVBoxLayout;
            noteLayout->setObjectName(QStringLiteral("verticalLayout_2"));
        }
        noteLayout->setContentsMargins(13, 12, 13, 12);
        label = new QLabel(scrollAreaWidgetContents);
        label->setObjectName(QStringLiteral("label"));
        label->setWordWrap(true);
        noteLayout->addWidget(label);
        verticalLayout->addLayout(noteLayout);
    }
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    scrollArea->setWidget(scrollAreaWidgetContents);
    verticalLayout_19->addWidget(scrollArea);
    verticalLayout_3->addLayout(verticalLayout_19);

    setWindowTitle(QString());
    QMetaObject::connectSlotsByName(this);
}

// Calls the pure virtual sectionEntries and entryName, so it must run from the constructor of a
// class that implements them, or later, and after setupUi has made scrollLayout.
void PXPreviewListFrame::buildList(const QStringList& sectionTitles)
{
    buttonGroup = new QButtonGroup(this);
    for (int section = 0; section < sectionTitles.size(); ++section) {
        auto* box = new QToolBoxWidget(nullptr, QToolBoxWidget::PlainSection);
        box->setTitle(sectionTitles.at(section));
        box->setHasTrigger(false);
        box->setMargins(12, 12, 12, 12);
        scrollLayout->addWidget(box);
        sectionBoxes << box;
        for (int id : sectionEntries(section)) {
            auto* button = new PixmapTextButton;
            button->setCheckable(true);
            button->setText(entryName(id));
            button->setFixedSize(210, 56);
            // The look's id doubles as the group's button id, which lets checkedId and button(id)
            // speak in looks. Ids must be unique across all sections, since `buttons` keeps one
            // button per id, and must not be -1, which asks Qt to number the button itself.
            buttonGroup->addButton(button, id);
            buttons.insert(id, button);
            box->addWidget(button);
        }
        box->expand();
    }
}

QList<int> PXPreviewListFrame::idsOf(const PXLook* looks, int count, int section)
{
    QList<int> ids;
    for (int i = 0; i < count; ++i) {
        if (looks[i].section == section)
            ids << looks[i].id;
    }
    return ids;
}

QMap<int, QString> PXPreviewListFrame::namesOf(const char* context, const PXLook* looks, int count)
{
    QMap<int, QString> names;
    for (int i = 0; i < count; ++i) {
        const PXLook& look = looks[i];
        // An id without a caption stays out of the map, so looking it up with value() gives an
        // empty string.
        if (!look.caption)
            continue;
        names.insert(look.id, look.translated ? QCoreApplication::translate(context, look.caption)
                                              : QString::fromUtf8(look.caption));
    }
    return names;
}

void PXPreviewListFrame::controllerOpened(PXBaseEngineController&) {}

void PXPreviewListFrame::lookRestored(PXBaseEngineController&) {}

// Runs after a successful run and after a reset. With no controller only the checked id is kept,
// and a later restore just checks the button.
void PXPreviewListFrame::keepAppliedChoice()
{
    appliedId = buttonGroup->checkedId();
    restoreAppliedLook = nullptr;
    if (!controller)
        return;
    std::shared_ptr<PXBaseEngineController> c = controller;
    QMutexLocker locker(&c->mutex());
    // The function from keepRunLook takes no lock itself, because updateEffects calls it with the
    // lock already held; the wrapper adds the lock for calls made later. Capturing `c` keeps the
    // controller alive for a `restore` that may hold only a plain pointer to it.
    restoreAppliedLook = [c, restore = keepRunLook(*c)]() {
        QMutexLocker relock(&c->mutex());
        restore();
    };
}

// If look 0 is applied and a run of look 3 fails, button 0 is checked again and the controller
// returns to look 0. Clicking 3 then toggles it once more and asks for a new run, which it would
// not do had it stayed checked.
void PXPreviewListFrame::restoreAppliedChoice()
{
    {
        // Not a new choice: no run is asked for.
        const QSignalBlocker blocker(buttonGroup);
        if (QAbstractButton* applied = buttonGroup->button(appliedId))
            applied->setChecked(true);
    }
    if (restoreAppliedLook && controller) {
        restoreAppliedLook();
        // The controller's lock has been released by now, so an override that needs it must take
        // it itself.
        lookRestored(*controller);
    }
}

// The member is set only at the very end, so a failure on the way leaves it empty and the next
// call tries again.
std::shared_ptr<PXBaseEngineController> PXPreviewListFrame::openedController()
{
    if (!controller) {
        if (!dataSource)
            return {};
        std::shared_ptr<PXBaseEngineController> made = createController();
        if (!made)
            return {};
        {
            // No run writes the working image while the controller copies it.
            QMutexLocker locker(&dataSource->mutex());
            if (!dataSource->workingImage)
                return {};
            // The snapshot is freed at the end of this block, before the document's lock is
            // released.
            const std::unique_ptr<PXBGRData> snapshot(dataSource->workingSnapshot());
            made->openEngine(snapshot.get(), QImage(dataSource->alphaMask));
        }
        // `controller` is still empty here, so an override must work on the reference it is given;
        // calling openedController from it would start making another controller.
        controllerOpened(*made);
        controller = made;
    }
    return controller;
}

void PXPreviewListFrame::updateEffects()
{
    std::shared_ptr<PXBaseEngineController> c = openedController();
    if (!c || !dataSource)
        return;
    tagTransformInfo transform;
    {
        QMutexLocker locker(&dataSource->mutex());
        // The transform is copied out so that the document's lock is not held while the previews
        // are made.
        transform = dataSource->transform;
    }

    // The controller's lock is held from the first preview until the chosen
    // look is back: a run waiting to start reads its look only under it.
    QMutexLocker locker(&c->mutex());
    const QImage thumbnail = PXBaseEngineController::thumbnail(c->imageData(), QSize(kPreviewSide, kPreviewSide),
                                                               transform);
    const QImage mask = previewMask(c->alphaMask(), transform, thumbnail.size());
    QImage plain = thumbnail;
    if (!mask.isNull() && !plain.isNull())
        plain.setAlphaChannel(mask);

    // Must be taken before the first setPreviewLook, which overwrites the look the controller
    // holds.
    const std::function<void()> restoreRunLook = keepRunLook(*c);
    for (auto it = buttons.constBegin(); it != buttons.constEnd(); ++it) {
        setPreviewLook(*c, it.key());
        QImage preview = thumbnail.isNull() ? QImage() : previewImage(*c, thumbnail);
        if (preview.isNull()) {
            // A look that cannot be made here (its model is not installed)
            // shows the photo as it is.
            preview = plain;
        } else if (!mask.isNull() && preview.size() == mask.size()) {
            preview.setAlphaChannel(mask);
        }
        it.value()->setPixmap(QPixmap::fromImage(preview));
    }
    // The loop leaves the controller on the look with the highest id. Without this call a waiting
    // run would use that look instead of the chosen one.
    restoreRunLook();
}

void PXPreviewListFrame::resetList()
{
    // Dropped first, or openedController would hand back the controller with the earlier copy of
    // the photo.
    controller.reset();
    {
        // With the group's signals blocked, going back to entry 0 does not ask the document for a
        // run.
        const QSignalBlocker blocker(buttonGroup);
        if (QAbstractButton* original = buttonGroup->button(0))
            original->setChecked(true);
    }
    std::shared_ptr<PXBaseEngineController> c = openedController();
    // Comes after openedController so that the restore function belongs to the new controller; it
    // also replaces the one that kept the old controller alive.
    keepAppliedChoice();
    if (!c || !dataSource) {
        histWidget->setImage(QImage());
        return;
    }
    tagTransformInfo transform;
    {
        QMutexLocker locker(&dataSource->mutex());
        transform = dataSource->transform;
    }
    histWidget->setImage(c->image(transform));
    updateEffects();
}

void PXPreviewListFrame::setEngineDataSource(std::shared_ptr<PXEngineDataSource> source)
{
    PXProcessingFrame::setEngineDataSource(std::move(source));
    // `source` has been moved from, so the stored member is tested instead.
    if (!dataSource)
        return;
    PXEngineDataSource* doc = dataSource.get();
    // A run's beginning and end come queued and in order even when the run
    // is made on this thread (syncRun): the waiting dialog's loop must not
    // start inside the run it waits for.
    connect(doc, &PXEngineDataSource::runBegan, this, &PXPreviewListFrame::onDataSourceBegan, Qt::QueuedConnection);
    connect(doc, &PXEngineDataSource::runFinished, this, &PXPreviewListFrame::onDataSourceRunFinished,
            Qt::QueuedConnection);
    // These two use the default connection: when emitted on the panel's thread, the list has been
    // remade by the time the emit returns.
    connect(doc, &PXEngineDataSource::dataRestored, this, &PXPreviewListFrame::onDataSourceRestored);
    connect(doc, &PXEngineDataSource::transformChanged, this, &PXPreviewListFrame::onDataSourceTransformChanged);
    resetList();
}

void PXPreviewListFrame::activate()
{
    PXProcessingFrame::activate();
}

void PXPreviewListFrame::deactive()
{
    PXProcessingFrame::deactive();
    if (dataSource) {
        PXEngineDataSource* doc = dataSource.get();
        disconnect(doc, &PXEngineDataSource::runBegan, this, &PXPreviewListFrame::onDataSourceBegan);
        disconnect(doc, &PXEngineDataSource::runFinished, this, &PXPreviewListFrame::onDataSourceRunFinished);
        disconnect(doc, &PXEngineDataSource::dataRestored, this, &PXPreviewListFrame::onDataSourceRestored);
        disconnect(doc, &PXEngineDataSource::transformChanged, this,
                   &PXPreviewListFrame::onDataSourceTransformChanged);
    }
    dataSource.reset();
    controller.reset();
    // The function holds a shared pointer to the controller, which would otherwise outlive the
    // reset above.
    restoreAppliedLook = nullptr;
}

void PXPreviewListFrame::onDataSourceBegan()
{
    // The start of a run reported after the panel let its document go (a
    // switch between the run's start and the delivery of this call): the
    // end of that run will not reach the panel, so no dialog may wait for it.
    if (!dataSource || sender() != dataSource.get())
        return;
    auto* dialog = new QWaitingDialog(this);
    // Stored before exec, which blocks here in its own event loop; onDataSourceRunFinished is
    // delivered inside that loop and finds the dialog through this pointer.
    waitingDialog = dialog;
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Returns when the run's result has closed the dialog.
    dialog->exec();
}

void PXPreviewListFrame::onDataSourceRunFinished(QImage image, int errorCode)
{
    // A failed run changes nothing: the histogram keeps the result it shows
    // and the list the choice that made it.
    if (errorCode == 0) {
        histWidget->setImage(image);
        keepAppliedChoice();
    } else {
        restoreAppliedChoice();
    }
    // Closes the dialog after success and failure alike. Its exec call is still on the stack
    // beneath this slot, so it is deleted later rather than at once.
    if (QWaitingDialog* dialog = waitingDialog) {
        waitingDialog = nullptr;
        dialog->close();
        dialog->deleteLater();
    }
}

void PXPreviewListFrame::onDataSourceRestored()
{
    resetList();
}

// The controller's copy is uncropped and unturned, so a new transform needs only new previews; the
// controller and the checked entry stay.
void PXPreviewListFrame::onDataSourceTransformChanged()
{
    updateEffects();
}

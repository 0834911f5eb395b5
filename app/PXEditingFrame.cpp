#include "app/PXEditingFrame.h"

#include "app/PXSaveImageDialog.h"
#include "app/PXSettingsNotice.h"
#include "app/PXToastMessage.h"
#include "imaging/PXErrors.h"
#include "panels/PXToolsFrame.h"
#include "pipeline/PXEngineDataSource.h"
#include "pipeline/PXImageCompose.h"
#include "pipeline/PXSettings.h"
#include "pipeline/io/PXFileWriter.h"
#include "viewer/BAImageViewerWidget.h"
#include "viewer/EditingGraphicsImageViewer.h"
#include "widgets/QToast.h"
#include "widgets/PXRule.h"
#include "widgets/QWaitingDialog.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QMessageBox>
#include <QMutexLocker>
#include <QThread>
#include <QTransform>
#include <QVBoxLayout>

namespace {

const char kLineStyle[] = "QFrame\n{\n\tborder:none;\n\tbackground-color:#191919;\n\tmax-height : 1px;\n}";

QFrame* horizontalLine(QWidget* parent, const char* name)
{
    return makeRule(parent, name, QFrame::HLine, QLatin1String(kLineStyle));
}

QImage turned(const QImage& image, int rotation)
{
    return PXImageCompose::turned(image, rotation);
}

} // namespace

PXEditingFrame::PXEditingFrame(QWidget* parent) : PXBAImageFrame(parent)
{
    setupUi();
    bindViewLayout(graphicsLayout);
}

PXEditingFrame::~PXEditingFrame()
{
    if (dataSource)
        disconnect(dataSource.get(), nullptr, this, nullptr);
}

void PXEditingFrame::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PXEditingFrame"));
    resize(840, 679);
    setWindowTitle(QString());
    setLineWidth(0);

    verticalLayout_2 = new QVBoxLayout(this);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    line_2 = horizontalLine(this, "line_2");
    verticalLayout_2->addWidget(line_2);

    horizontalLayout_5 = new QHBoxLayout;
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setSpacing(0);
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    verticalLayout = new QVBoxLayout;
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    {
        const QMargins m = verticalLayout->contentsMargins();
        verticalLayout->setContentsMargins(m.left(), m.top(), 0, m.bottom());
    }
    graphicsLayout = new QHBoxLayout;
    graphicsLayout->setObjectName(QStringLiteral("graphicsLayout"));
    graphicsLayout->setSpacing(1);
    {
        const QMargins m = graphicsLayout->contentsMargins();
        graphicsLayout->setContentsMargins(0, m.top(), m.right(), 0);
    }
    verticalLayout->addLayout(graphicsLayout);
    horizontalLayout->addLayout(verticalLayout);
    horizontalLayout_5->addLayout(horizontalLayout);
    verticalLayout_2->addLayout(horizontalLayout_5);

    line = horizontalLine(this, "line");
    verticalLayout_2->addWidget(line);

    QMetaObject::connectSlotsByName(this);
}

void PXEditingFrame::initFrame()
{
    bindViewLayout(graphicsLayout);
}

void PXEditingFrame::bindViewLayout(QLayout* layout)
{
    if (viewer || !layout)
        return;
    auto* before = new GraphicsImageViewer();
    auto* after = new EditingGraphicsImageViewer();
    // Made in the widget it is laid out in: moved there, its whole tree would
    // be styled again.
    viewer = new BAImageViewerWidget(before, after, layout->parentWidget());
    viewLayout = layout;
    layout->addWidget(viewer);
    connect(viewer, &BAImageViewerWidget::scaleChanged, this, &PXEditingFrame::onScaleChanged);
    connect(viewer, &BAImageViewerWidget::scaleRangeChanged, this, &PXEditingFrame::onScaleRangeChanged);
    connect(after, &EditingGraphicsImageViewer::faceItemDoubleClicked, this,
            &PXEditingFrame::onFaceItemDoubleClicked);
    connect(after, &EditingGraphicsImageViewer::cropRectChanged, this, &PXEditingFrame::onCropRectChaned);
}

EditingGraphicsImageViewer* PXEditingFrame::afterViewer() const
{
    return viewer ? qobject_cast<EditingGraphicsImageViewer*>(viewer->afterViewer()) : nullptr;
}

void PXEditingFrame::bindToolsFrame(PXToolsFrame* frame)
{
    if (toolsFrame)
        disconnect(toolsFrame, nullptr, this, nullptr);
    toolsFrame = frame;
    if (!toolsFrame)
        return;
    connect(toolsFrame, &PXToolsFrame::beginCropRequested, this, &PXEditingFrame::beginCrop);
    connect(toolsFrame, &PXToolsFrame::setCropRequested, this, &PXEditingFrame::setCrop);
    connect(toolsFrame, &PXToolsFrame::endCropRequested, this, &PXEditingFrame::endCrop);
    connect(toolsFrame, &PXToolsFrame::setFaceRectsRequested, this, &PXEditingFrame::setFaceRects);
    connect(toolsFrame, &PXToolsFrame::showFaceRectsRequested, this, &PXEditingFrame::showFaceRects);
}

void PXEditingFrame::resetEngineControllerManager(std::shared_ptr<PXEngineDataSource> source)
{
    // Nothing the previous document still sends may reach the new one.
    if (dataSource)
        disconnect(dataSource.get(), nullptr, this, nullptr);
    dataSource = std::move(source);
    showingOriginal = false;
    savedResultImage = QImage();
    cropping = false;
    if (EditingGraphicsImageViewer* after = afterViewer())
        after->endImageCrop();
    if (dataSource) {
        connect(dataSource.get(), &PXEngineDataSource::runFinished, this, &PXEditingFrame::onProcessFinished);
        connect(dataSource.get(), &PXEngineDataSource::runBegan, this, &PXEditingFrame::imageProcessing);
        resetImages(dataSource->sourceImage, dataSource->sourceImage);
    } else {
        releaseFrameImage();
    }
    hasUnsavedChanges = false;
    if (toolsFrame)
        toolsFrame->setEngineDataSource(dataSource);
    Q_EMIT imageChanged(dataSource ? dataSource->sourceImage : QImage());
}

void PXEditingFrame::deactive()
{
    if (EditingGraphicsImageViewer* after = afterViewer())
        after->endImageCrop();
    cropping = false;
    showingOriginal = false;
    savedResultImage = QImage();
    releaseFrameImage();
    if (toolsFrame)
        toolsFrame->deactive();
    if (dataSource)
        disconnect(dataSource.get(), nullptr, this, nullptr);
    dataSource.reset();
}

void PXEditingFrame::dropResultsInFlight()
{
    // The document's results reach this page queued, in the order they were
    // sent. Every result sent before now was made for what the page showed
    // before; the marker posted here arrives right after the last of them.
    ++staleResults;
    QMetaObject::invokeMethod(
        this, [this]() { --staleResults; }, Qt::QueuedConnection);
}

void PXEditingFrame::onProcessFinished(QImage image, int errorCode)
{
    // A late result of a document that is no longer the open one, or one
    // made before a rotation, crop or Revert, would show a wrong image.
    QObject* from = sender();
    if (from && (!dataSource || from != dataSource.get()))
        return;
    if (from && staleResults > 0)
        return;
    if (errorCode != 0) {
        showRunFailure(errorCode);
        return;
    }
    if (image.isNull())
        return;
    if (showingOriginal) {
        // View Original is held: the result shows when it is released.
        savedResultImage = image;
    } else {
        updateAfterImage(image, false);
    }
    hasUnsavedChanges = true;
    Q_EMIT imageProcessed(image);
}

QString PXEditingFrame::runFailureText(int errorCode)
{
    if (errorCode == PX_ERR_MODEL_MISSING)
        return tr("This tool's model is not installed.");
    return tr("The edit could not be applied to this photo.");
}

void PXEditingFrame::showRunFailure(int errorCode)
{
    const QString text = runFailureText(errorCode);
    if (runFailureToast && runFailureToast->isVisible() && runFailureToastText == text)
        return;
    runFailureToast = PXToastMessage::show(text, 1500, this, 0.5, 0.5);
    runFailureToastText = text;
}

QImage PXEditingFrame::composeResult(const tagTransformInfo& transform, bool cropped) const
{
    if (!dataSource || !dataSource->workingImage)
        return QImage();
    tagTransformInfo t = transform;
    t.flipH = t.flipV = false;
    if (!cropped)
        t.crop = QRect(0, 0, dataSource->workingImage->width, dataSource->workingImage->height);
    return PXImageCompose::compose(dataSource->workingImage, dataSource->alphaMask, t, PXImageCompose::Options());
}

QImage PXEditingFrame::composeSource(const tagTransformInfo& transform, bool cropped) const
{
    if (!dataSource)
        return QImage();
    QImage source = dataSource->sourceImage;
    if (cropped && transform.crop != source.rect())
        source = source.copy(transform.crop);
    return turned(source, transform.rotation);
}

void PXEditingFrame::showPair(const QImage& before, const QImage& after)
{
    if (showingOriginal) {
        // View Original is held: the original shows now, the new result on
        // release.
        savedResultImage = after;
        resetImages(before, before);
    } else {
        resetImages(before, after);
    }
}

void PXEditingFrame::rotate(int degrees)
{
    if (!dataSource)
        return;
    QImage before;
    QImage after;
    tagTransformInfo transform;
    {
        QMutexLocker locker(&dataSource->mutex());
        transform = dataSource->transform;
        transform.rotation = ((transform.rotation + degrees) % 360 + 360) % 360;
        after = composeResult(transform, true);
        before = composeSource(transform, true);
        dropResultsInFlight();
    }
    if (after.isNull())
        return;
    showPair(before, after);
    // A turned photo differs from the file it came from.
    hasUnsavedChanges = true;
    Q_EMIT imageProcessed(after);
    dataSource->setTransformInfo(transform);
}

void PXEditingFrame::rotateRight()
{
    rotate(90);
}

void PXEditingFrame::rotateLeft()
{
    rotate(270);
}

void PXEditingFrame::restore()
{
    if (!dataSource)
        return;
    showPair(dataSource->sourceImage, dataSource->sourceImage);
    dataSource->restore();
    dropResultsInFlight();
    hasUnsavedChanges = false;
    // The after view shows the original again (the status bar's size follows).
    Q_EMIT imageProcessed(dataSource->sourceImage);
}

bool PXEditingFrame::isBeforeAndAfter() const
{
    return viewer && viewer->isBA();
}

void PXEditingFrame::toggleBeforeAndAfter()
{
    if (viewer)
        viewer->setBA(!viewer->isBA());
}

void PXEditingFrame::toggleOriginalAndResult()
{
    if (!showingOriginal) {
        savedResultImage = afterImage();
        updateAfterImage(beforeImage(), false);
    } else {
        updateAfterImage(savedResultImage, false);
        savedResultImage = QImage();
    }
    showingOriginal = !showingOriginal;
}

void PXEditingFrame::beginCrop(QRect rect)
{
    if (!dataSource)
        return;
    if (viewer && viewer->isBA())
        viewer->setBA(false);
    QImage before;
    QImage after;
    {
        QMutexLocker locker(&dataSource->mutex());
        after = composeResult(dataSource->transform, false);
        before = composeSource(dataSource->transform, false);
        dropResultsInFlight();
    }
    showPair(before, after);
    cropping = true;
    if (EditingGraphicsImageViewer* view = afterViewer())
        view->beginImageCrop(rect);
    Q_EMIT imageProcessed(after);
}

void PXEditingFrame::setCrop(QRect rect, bool keepRatio)
{
    if (EditingGraphicsImageViewer* view = afterViewer())
        view->setImageCrop(rect, keepRatio);
}

void PXEditingFrame::onCropRectChaned(QRect cropRect)
{
    if (!dataSource)
        return;
    tagTransformInfo transform;
    {
        QMutexLocker locker(&dataSource->mutex());
        transform = dataSource->transform;
    }
    // The overlay's rectangle is in the turned image; the crop is kept in
    // the unturned source. The mapping is the exact inverse of the turn, so
    // the area framed is the area cut, and never reaches past the image.
    transform.crop = PXImageCompose::unturnedRect(cropRect, transform.rotation, dataSource->sourceImage.width(),
                                   dataSource->sourceImage.height());
    dataSource->setTransformInfo(transform);
}

void PXEditingFrame::endCrop()
{
    if (EditingGraphicsImageViewer* view = afterViewer())
        view->endImageCrop();
    if (!dataSource || !cropping)
        return;
    cropping = false;
    QImage before;
    QImage after;
    {
        QMutexLocker locker(&dataSource->mutex());
        if (dataSource->transform.crop == dataSource->sourceImage.rect())
            return;
        after = composeResult(dataSource->transform, true);
        before = composeSource(dataSource->transform, true);
        dropResultsInFlight();
    }
    showPair(before, after);
    hasUnsavedChanges = true;
    Q_EMIT imageProcessed(after);
}

void PXEditingFrame::setFaceRects(const QList<QRect>& rects)
{
    if (EditingGraphicsImageViewer* view = afterViewer())
        view->setFaces(rects);
}

void PXEditingFrame::showFaceRects(bool show, int selected)
{
    if (EditingGraphicsImageViewer* view = afterViewer())
        view->showFaceItems(show, selected);
}

void PXEditingFrame::onFaceItemDoubleClicked(int index, int status)
{
    if (toolsFrame)
        toolsFrame->setFaceStatus(index, status);
}

int PXEditingFrame::saveAs()
{
    QString fileName;
    const int result = PXSaveImageDialog::getFileName(this, fileName, PXSettings::defaultSettings()->lastSaveDir());
    if (result != QDialog::Accepted || fileName.isEmpty())
        return result == QDialog::Accepted ? 0 : result;
    const bool written = writeImage(fileName);
    PXSettingsNotice::report(PXSettings::defaultSettings()->setLastSaveDir(QFileInfo(fileName).path()), this);
    return written ? 1 : 0;
}

bool PXEditingFrame::writeImage(const QString& fileName)
{
    // What the after view shows, with its rotation, crop and transparency;
    // while View Original is held that is the result it will show again.
    const QImage image = showingOriginal ? savedResultImage : afterImage();
    const QString reason = encodeAndWriteBehindWaitingDialog(image, fileName);
    if (!reason.isEmpty()) {
        QMessageBox::information(this, QApplication::applicationDisplayName(),
                                 QObject::tr("Cannot write %1: %2").arg(QDir::toNativeSeparators(fileName), reason),
                                 QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    hasUnsavedChanges = false;
    return true;
}

QString PXEditingFrame::encodeAndWriteBehindWaitingDialog(const QImage& image, const QString& fileName)
{
    // Encoding a camera-sized PNG takes seconds: it runs on a thread of its
    // own while the waiting dialog turns, so the window keeps painting and
    // answering events. The dialog is modal and cannot be dismissed, so
    // nothing in the window changes under the save. The thread's finished
    // signal reaches the dialog through the event loop exec() runs, so it
    // cannot be missed even when the write ends at once.
    QString reason;
    QWaitingDialog dialog(this);
    std::unique_ptr<QThread> writer(QThread::create([&reason, image, fileName] { reason = encodeAndWrite(image, fileName); }));
    connect(writer.get(), &QThread::finished, &dialog, &QDialog::accept);
    writer->start();
    dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog.exec();
    writer->wait();
    return reason;
}

QString PXEditingFrame::encodeAndWrite(const QImage& image, const QString& fileName)
{
    // The encoder's defaults, no metadata; the format follows the suffix.
    // The image is encoded in memory first; the file is then written beside
    // the chosen name and takes it only when complete, so a full disk or a
    // failing device leaves the old file as it was (or no file) and says
    // why.
    QByteArray encoded;
    {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, QFileInfo(fileName).suffix().toLower().toLatin1());
        if (image.isNull())
            return QImageWriter::tr("Unknown error");
        if (!writer.write(image))
            return writer.errorString();
    }
    return PXFileWriter::writeFile(fileName, encoded);
}

/*
 * Keeps one selection rectangle, in pixels of the turned photo, in step with the document's
 * transform, the crop frame and the read-only number fields. A transform change in the document is
 * converted to selectionRect and shown, while a chosen proportion or the section's action goes the
 * other way, to toolsFrame. Taking a document or restoring it opens a new controller, fills the
 * histogram and begins the crop. The document has to be set first, since the controller is made
 * from it, and deactive drops both again.
 */
#include "panels/PXCropFrame.h"

#include "panels/PXToolsFrame.h"
#include "pipeline/PXBaseEngineController.h"
#include "pipeline/PXEngineDataSource.h"
#include "pipeline/PXImageCompose.h"
#include "widgets/QHistogramWidget.h"
#include "widgets/QToolBoxWidget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QSignalBlocker>
#include <QSizeF>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <cmath>

// The row number is also the index in comboBox. Row 0 has to stay "Free", which ratioRect and
// onCropRatioChanged treat as having no proportion; the other rows need non-zero sides, because
// ratioRect divides by the width.
const PXCropFrame::CropRatio PXCropFrame::kRatios[10] = {
    {QT_TRANSLATE_NOOP("PXCropFrame", "Free"), true, 0, 0},
    {QT_TRANSLATE_NOOP("PXCropFrame", "Square"), true, 1, 1},
    {"3:2", false, 3, 2},
    {"2:3", false, 2, 3},
    {"4:3", false, 4, 3},
    {"3:4", false, 3, 4},
    {"7:5", false, 7, 5},
    {"5:7", false, 5, 7},
    {"16:9", false, 16, 9},
    {"16:10", false, 16, 10},
};

namespace {

// A caption and its read-only number in a row.
QLineEdit* addNumberRow(QWidget* parent, QVBoxLayout* column, const char* layoutName, QLabel*& caption,
                        const char* captionName, const char* editName)
{
    auto* row = new QHBoxLayout;
    row->setObjectName(QLatin1String(layoutName));
    row->setSpacing(12);
    // The caption goes back through the reference without a text, which setupUi sets afterwards;
    // the number field is the return value.
    caption = new QLabel(parent);
    caption->setObjectName(QLatin1String(captionName));
    caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(caption);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(editName));
    edit->setMaximumWidth(80);
    edit->setReadOnly(true);
    row->addWidget(edit);
    column->addLayout(row);
    return edit;
}

// Rounds halves away from zero.
int roundHalfAway(double v)
{
    // Negative values are mirrored before the floor: 2.5 gives 3 and -2.5 gives -3, where floor(v
    // + 0.5) alone would give -2.
    return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

} // namespace

PXCropFrame::PXCropFrame(QWidget* parent) : PXProcessingFrame(parent)
{
    setupUi();
    initFrame();
}

PXCropFrame::~PXCropFrame() = default;

void PXCropFrame::setupUi()
{
    form.setupUi(this, "PXCropFrame", 563);

    faceMasoicWidget = new QWidget(form.scrollAreaWidgetContents);
    faceMasoicWidget->setObjectName(QStringLiteral("faceMasoicWidget"));
    auto* verticalLayout_3 = new QVBoxLayout(faceMasoicWidget);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(9);
    {
        // Only the side margins are fixed; top and bottom stay as the layout reports them.
        const QMargins m = verticalLayout_3->contentsMargins();
        verticalLayout_3->setContentsMargins(13, m.top(), 13, m.bottom());
    }
    maskOptionWidget = new QWidget(faceMasoicWidget);
    maskOptionWidget->setObjectName(QStringLiteral("maskOptionWidget"));
    auto* verticalLayout_2 = new QVBoxLayout(maskOptionWidget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(9);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    tipsLabel = new QLabel(maskOptionWidget);
    tipsLabel->setObjectName(QStringLiteral("tipsLabel"));
    tipsLabel->setWordWrap(true);
    tipsLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    verticalLayout_2->addWidget(tipsLabel);
    verticalLayout_2->addWidget(PXPanelForm::makeLine(maskOptionWidget, "line_3", PXPanelForm::GreyRule));
    widthEdit = addNumberRow(maskOptionWidget, verticalLayout_2, "horizontalLayout_2", label, "label", "widthEdit");
    widthEdit->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    heightEdit = addNumberRow(maskOptionWidget, verticalLayout_2, "horizontalLayout_3", label_4, "label_4", "heightEdit");
    xPosEdit = addNumberRow(maskOptionWidget, verticalLayout_2, "horizontalLayout_4", label_5, "label_5", "xPosEdit");
    yPosEdit = addNumberRow(maskOptionWidget, verticalLayout_2, "horizontalLayout_5", label_6, "label_6", "yPosEdit");
    verticalLayout_2->addWidget(PXPanelForm::makeLine(maskOptionWidget, "line_4", PXPanelForm::GreyRule));
    label_2 = new QLabel(maskOptionWidget);
    label_2->setObjectName(QStringLiteral("label_2"));
    verticalLayout_2->addWidget(label_2);
    comboBox = new QComboBox(maskOptionWidget);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    verticalLayout_2->addWidget(comboBox);
    verticalLayout_3->addWidget(maskOptionWidget);

    tipsLabel->setText(tr("Selection"));
    label->setText(tr("Width:"));
    label_4->setText(tr("Height:"));
    label_5->setText(tr("X:"));
    label_6->setText(tr("Y:"));
    label_2->setText(tr("Ratio"));
}

void PXCropFrame::initFrame()
{
    // The key "crop" is the text that onPropertyActionTrigged tests for, so the two have to change
    // together.
    toolBox = PXPanelForm::addSection(form.scrollLayout, tr("Crop"), faceMasoicWidget, "crop", this,
                                      &PXCropFrame::onPropertyActionTrigged);
    for (const CropRatio& r : kRatios)
        comboBox->addItem(r.translated ? tr(r.text) : QString::fromLatin1(r.text));
    // Connected after the list is filled, since adding the first item moves the current index from
    // -1 to 0 and would already emit the signal.
    connect(comboBox, &QComboBox::currentIndexChanged, this, &PXCropFrame::onCropRatioChanged);
}

std::shared_ptr<PXCropEngineController> PXCropFrame::engineController()
{
    // A controller already held is reused, so whoever needs one for a new working image has to
    // reset it first, as onDataSourceRestored does.
    if (!controller) {
        if (!dataSource)
            return {};
        controller = PXPanelForm::openController<PXCropEngineController>(*dataSource);
    }
    return std::dynamic_pointer_cast<PXCropEngineController>(controller);
}

void PXCropFrame::setEngineDataSource(std::shared_ptr<PXEngineDataSource> source)
{
    // Dropped before the new document is taken, so that engineController cannot hand out the one
    // made for the previous document.
    controller.reset();
    PXProcessingFrame::setEngineDataSource(std::move(source));
    if (!dataSource)
        return;
    connect(dataSource.get(), &PXEngineDataSource::runFinished, this, &PXCropFrame::onDataSourceRunFinished);
    connect(dataSource.get(), &PXEngineDataSource::dataRestored, this, &PXCropFrame::onDataSourceRestored);
    connect(dataSource.get(), &PXEngineDataSource::transformChanged, this,
            &PXCropFrame::onDataSourceTransformChanged);
    toolBox->setEnabled(true);
    // Opening a document takes the same path as a restore, which makes the controller and begins
    // the crop.
    onDataSourceRestored();
}

QSize PXCropFrame::displaySize() const
{
    const PXBGRData* data = controller ? controller->imageData() : nullptr;
    // The default QSize is invalid and also empty, so the isValid test of the section's action and
    // the isEmpty test in ratioRect both catch it.
    if (!data || !dataSource)
        return {};
    const int rotation = dataSource->transform.rotation;
    // A 6000 x 4000 photo turned by 90 or 270 degrees is shown as 4000 x 6000; at other rotations
    // the sides stay as they are.
    return rotation == 90 || rotation == 270 ? QSize(data->height, data->width) : QSize(data->width, data->height);
}

void PXCropFrame::onDataSourceRestored()
{
    // The old controller belongs to the image from before the restore; without the reset
    // engineController would return it again.
    controller.reset();
    std::shared_ptr<PXCropEngineController> c = engineController();
    if (!c || !c->imageData()) {
        form.histWidget->setImage(QImage());
        return;
    }
    tagTransformInfo transform;
    {
        QMutexLocker locker(&dataSource->mutex());
        // Copied under the document's mutex, so the rest of the method works on one consistent
        // transform without holding the lock.
        transform = dataSource->transform;
    }
    const int w = c->imageData()->width;
    const int h = c->imageData()->height;
    // The histogram covers the whole turned photo, as the view shows it.
    tagTransformInfo whole = transform;
    // The transform's crop is in pixels of the photo before turning, hence w and h unswapped here,
    // and turnedRect for the selection below.
    whole.crop = QRect(0, 0, w, h);
    form.histWidget->setImage(c->image(whole));
    selectionRect = PXImageCompose::turnedRect(transform.crop, transform.rotation, w, h);
    showSelection();
    if (toolsFrame)
        toolsFrame->beginCrop(selectionRect);
}

void PXCropFrame::onDataSourceTransformChanged()
{
    if (!dataSource)
        return;
    tagTransformInfo transform;
    {
        QMutexLocker locker(&dataSource->mutex());
        transform = dataSource->transform;
    }
    // Sizes come from the document's source image here, so this works without a controller. The
    // crop frame is not set again; only the panel's own rectangle and numbers follow.
    selectionRect = PXImageCompose::turnedRect(transform.crop, transform.rotation, dataSource->sourceImage.width(),
                                               dataSource->sourceImage.height());
    showSelection();
}

void PXCropFrame::showSelection()
{
    widthEdit->setText(QString::number(selectionRect.width()));
    heightEdit->setText(QString::number(selectionRect.height()));
    xPosEdit->setText(QString::number(selectionRect.left()));
    yPosEdit->setText(QString::number(selectionRect.top()));
}

QRect PXCropFrame::ratioRect(const QRect& current, int index, QSize displaySize)
{
    if (index < 1 || index >= int(std::size(kRatios)) || current.isEmpty() || displaySize.isEmpty())
        return current;
    const CropRatio& r = kRatios[index];
    // The width is kept and the height derived from it: 600 wide at 3:2 gives 600 x 400.
    const QSizeF target(current.width(), double(current.width()) / r.width * r.height);
    // The room from the fixed top-left corner to the photo's edges, with the width never above the
    // current one, so a proportion cannot widen the selection.
    const QSizeF bound(std::min(current.width(), displaySize.width() - current.left()),
                       displaySize.height() - current.top());
    if (bound.width() <= 0 || bound.height() <= 0)
        return current;
    // Takes the largest size of that proportion within the bound. For Square on 600 x 200 at (100,
    // 500) in a 1000 x 800 photo, the target 600 x 600 meets a bound of 600 x 300 and becomes 300
    // x 300.
    const QSizeF fitted = target.scaled(bound, Qt::KeepAspectRatio);
    QRect result = current;
    // QRect's right and bottom are the last pixels inside, hence the -1: the 300 x 300 square at
    // (100, 500) ends at 399 and 799, the photo's last row.
    result.setRight(current.left() + roundHalfAway(fitted.width()) - 1);
    result.setBottom(current.top() + roundHalfAway(fitted.height()) - 1);
    return result;
}

void PXCropFrame::onCropRatioChanged(int index)
{
    if (!dataSource || !controller || index < 0 || index >= int(std::size(kRatios)))
        return;
    if (index == 0) {
        // "Free" lets the frame go where it is, without a proportion.
        if (toolsFrame)
            toolsFrame->setCrop(selectionRect, false);
        return;
    }
    // The proportion is applied to the present selection, so one that was shrunk by an earlier
    // choice is the start for the next.
    selectionRect = ratioRect(selectionRect, index, displaySize());
    if (toolsFrame)
        toolsFrame->setCrop(selectionRect, true);
}

void PXCropFrame::onPropertyActionTrigged(QString actionName)
{
    if (actionName != QLatin1String("crop"))
        return;
    const QSize size = displaySize();
    if (toolsFrame && size.isValid())
        toolsFrame->setCrop(QRect(QPoint(0, 0), size), false);
    // With signals blocked, going back to "Free" does not reach onCropRatioChanged, which would
    // send selectionRect to the frame on top of the whole-photo rectangle just set.
    const QSignalBlocker blocker(comboBox);
    comboBox->setCurrentIndex(0);
}

void PXCropFrame::onDataSourceRunFinished(QImage image, int /*code*/)
{
    // Replaces the uncropped picture that onDataSourceRestored put into the histogram.
    form.histWidget->setImage(image);
}

void PXCropFrame::deactive()
{
    // Disconnecting needs the document's pointer, so it comes before the reset. By the time
    // endCrop runs, signals of the document no longer reach this panel.
    if (dataSource)
        QObject::disconnect(dataSource.get(), nullptr, this, nullptr);
    dataSource.reset();
    controller.reset();
    if (toolsFrame)
        toolsFrame->endCrop();
    const QSignalBlocker blocker(comboBox);
    comboBox->setCurrentIndex(0);
}

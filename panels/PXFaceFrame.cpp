/*
 * Collects the values of four sliders and one switch in a single retouch record and runs the
 * document's engine with it. The control signals meet in applyValue, which writes the record and
 * calls runEngine; that fetches the controller, hands it the record and asks the data source for a
 * run, whose finished image comes back to the histogram. The controller is made on demand and
 * dropped whenever the source changes or its data is restored, because its faces belong to the
 * image it was opened on. setEngineDataSource attaches the panel to a document and deactive
 * detaches it.
 */
#include "panels/PXFaceFrame.h"

#include "pipeline/PXEngineDataSource.h"
#include "pipeline/PXFaceEngineController.h"
#include "widgets/QBusyIndicator.h"
#include "widgets/QHistogramWidget.h"
#include "widgets/QOnOffWidget.h"
#include "widgets/QSliderWidget.h"
#include "widgets/QToolBoxWidget.h"

#include <QLabel>
#include <QMutexLocker>
#include <QVBoxLayout>

// Row i belongs to sliders[i], so the rows must keep in step with that array and with the loops
// that count to 4. The member pointers let applyValue, the reset and showSettings treat the
// sliders alike. Captions are only marked for translation here; initFrame passes them through
// tr().
const PXFaceFrame::RetouchSlider PXFaceFrame::kSliders[4] = {
    {"skinSoftenWidget", SKINSOFTEN_NAME, QT_TRANSLATE_NOOP("PXFaceFrame", "IDS_SKIN_SOFT"),
     &PXFaceSalonParameters::softenLevel, &PXFaceSalonParameters::softenStatus},
    {"skinBrightnessWidget", SKINWHITEN_NAME, QT_TRANSLATE_NOOP("PXFaceFrame", "IDS_SKIN_WHITEN"),
     &PXFaceSalonParameters::whitenLevel, &PXFaceSalonParameters::whitenStatus},
    {"skinShineWidget", SHINE_REMOVAL_NAME, QT_TRANSLATE_NOOP("PXFaceFrame", "Shine Removal"),
     &PXFaceSalonParameters::antishineLevel, &PXFaceSalonParameters::antishineStatus},
    {"depouchWidget", DEPOUCH_NAME, QT_TRANSLATE_NOOP("PXFaceFrame", "Eye Circles Removal"),
     &PXFaceSalonParameters::depouchLevel, &PXFaceSalonParameters::depouchStatus},
};

PXFaceFrame::PXFaceFrame(QWidget* parent) : PXProcessingFrame(parent)
{
    // The order matters: initFrame fills and connects widgets that setupUi creates.
    setupUi();
    initFrame();
}

PXFaceFrame::~PXFaceFrame() = default;

void PXFaceFrame::setupUi()
{
    form.setupUi(this, "PXFaceFrame", 563);

    faceWidget = new QWidget(form.scrollAreaWidgetContents);
    faceWidget->setObjectName(QStringLiteral("faceWidget"));
    auto* verticalLayout = new QVBoxLayout(faceWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(9);
    {
        // Only the side margins are fixed at 13; top and bottom keep what the style gives.
        const QMargins m = verticalLayout->contentsMargins();
        verticalLayout->setContentsMargins(13, m.top(), 13, m.bottom());
    }
    for (int i = 0; i < 4; ++i)
        sliders[i] = PXPanelForm::makeSlider(faceWidget, verticalLayout, kSliders[i].widget);
    blemishWidget = new QOnOffWidget(faceWidget);
    blemishWidget->setObjectName(QStringLiteral("blemishWidget"));
    verticalLayout->addWidget(blemishWidget);

    // The notice and the busy sign sit below the scroll area and not inside the section, so they
    // can be seen while faceWidget is hidden.
    warningWidget = PXPanelForm::makeWarningWidget(this, iconLabel, faceLabel);
    form.verticalLayout_19->addWidget(warningWidget);
    searchIndicator = PXPanelForm::makeFaceSearchIndicator(this);
    form.verticalLayout_19->addWidget(searchIndicator);
}

// Connects the signals last, so the starting value set here cannot come back through applyValue
// and ask for a run. The name has to be a key from kSliders, because applyValue finds the record's
// fields by it.
void PXFaceFrame::initSlideWidget(QSliderWidget* widget, const QString& desc, int minimum, int maximum,
                                  const QString& name, int value)
{
    widget->setDesc(desc);
    widget->setMinMaxValue(minimum, maximum);
    widget->propertyName = name;
    widget->setValue(value);
    connect(widget, &QSliderWidget::propertyValueChanged, this, &PXFaceFrame::onPropertyValueChanged);
    connect(widget, &QSliderWidget::propertyValueChanging, this, &PXFaceFrame::onPropertyValueChanging);
}

void PXFaceFrame::initFrame()
{
    for (int i = 0; i < 4; ++i)
        initSlideWidget(sliders[i], tr(kSliders[i].caption), 0, 100, QLatin1String(kSliders[i].key), 0);
    blemishWidget->setDesc(tr("Blemish Removal"));
    blemishWidget->setStatus(Qt::Unchecked, true);
    blemishWidget->propertyName = QStringLiteral(DEBLEMISH_NAME);
    connect(blemishWidget, &QOnOffWidget::onOffStateChanged, this, &PXFaceFrame::onPropertyValueChanged);

    beautyBox = PXPanelForm::addSection(form.scrollLayout, tr("Face Clean"), faceWidget, "beauty", this,
                                        &PXFaceFrame::onPropertyActionTrigged);

    faceLabel->setText(tr("Failed to recognize face, It is either obscured or too small."));
    iconLabel->setPixmap(PXPanelForm::warningIcon(this));
}

// Both slider signals end here. A drag to 30 reported as changing and then as changed stores 30
// and runs once, since the second call finds 30 already in force; a drag to 0 runs on both calls.
void PXFaceFrame::applyValue(const QString& name, int value)
{
    for (const RetouchSlider& s : kSliders) {
        if (name != QLatin1String(s.key))
            continue;
        // A drag reports each position twice; a level already in force asks
        // nothing more, except 0, which is always stored and run. A moved
        // feature stays switched on.
        if (value != 0 && faceParam.*(s.level) == value)
            return;
        faceParam.*(s.status) = PXFaceSalonParameters::StatusOn;
        faceParam.*(s.level) = value;
        runEngine(false);
        return;
    }
    if (name == QLatin1String(DEBLEMISH_NAME)) {
        // The switch delivers a Qt::CheckState, in which Qt::Checked is 2, so the value is
        // compared with the constant and not taken as a plain true or false.
        const bool on = value == Qt::Checked;
        if (faceParam.deblemish == on)
            return;
        faceParam.deblemish = on;
    }
    runEngine(false);
}

void PXFaceFrame::onPropertyValueChanged(QString name, int value)
{
    applyValue(name, value);
}

void PXFaceFrame::onPropertyValueChanging(QString name, int value)
{
    applyValue(name, value);
}

// Unlike a slider moved to 0, which leaves its feature on at level 0, the reset also turns the
// status off. It ends in one run for all four sliders.
void PXFaceFrame::onPropertyActionTrigged(QString name)
{
    if (name != QLatin1String("beauty"))
        return;
    for (const RetouchSlider& s : kSliders) {
        faceParam.*(s.status) = PXFaceSalonParameters::StatusOff;
        faceParam.*(s.level) = 0;
    }
    // Blemish Removal is a switch of its own; the reset leaves it as it is.
    showSettings();
    runEngine(false);
}

// Without a controller, for instance while the faces are pending, the change stays in faceParam
// and no run starts. The record is handed over before asyncRun, so the run is requested with the
// current values.
void PXFaceFrame::runEngine(bool /*flag*/)
{
    std::shared_ptr<PXFaceEngineController> c = engineController();
    if (!c || !dataSource)
        return;
    c->setFaceEngineParam(faceParam);
    dataSource->asyncRun(c);
}

// Opens the controller on first use and returns the same one until it is reset. A failed opening
// is not remembered, so the next call tries again.
std::shared_ptr<PXFaceEngineController> PXFaceFrame::engineController()
{
    if (!controller) {
        // No controller before the document knows the photo's faces.
        if (!dataSource || dataSource->facesPending())
            return {};
        auto made = PXPanelForm::openController<PXFaceEngineController>(*dataSource);
        if (!made)
            return {};
        tagTransformInfo transform;
        {
            // The lock covers only the copy of the transform and is released before the face
            // detection below.
            QMutexLocker locker(&dataSource->mutex());
            transform = dataSource->transform;
        }
        made->detectFace(transform, dataSource->faces);
        // Stored only after detectFace, so a controller found in this member has been given its
        // faces.
        controller = made;
    }
    return std::dynamic_pointer_cast<PXFaceEngineController>(controller);
}

void PXFaceFrame::setEngineDataSource(std::shared_ptr<PXEngineDataSource> source)
{
    // The old controller was opened on the previous source, so it must not outlive the switch. An
    // empty source leaves the panel without connections to a new one.
    controller.reset();
    PXProcessingFrame::setEngineDataSource(std::move(source));
    if (!dataSource)
        return;
    connect(dataSource.get(), &PXEngineDataSource::runFinished, this, &PXFaceFrame::onDataSourceRunFinished);
    connect(dataSource.get(), &PXEngineDataSource::dataRestored, this, &PXFaceFrame::onDataSourceRestored);
    connect(dataSource.get(), &PXEngineDataSource::facesFound, this, &PXFaceFrame::onDataSourceRestored);
    beautyBox->setEnabled(true);
    onDataSourceRestored();
}

// Starts over on the current image: new controller, default record, first face selected if there
// is one. It starts no run. A controller that cannot be made counts as zero faces and so leads to
// the notice.
void PXFaceFrame::onDataSourceRestored()
{
    controller.reset();
    if (dataSource && dataSource->facesPending()) {
        // The faces are still being found: the busy sign until they are in
        // (facesFound brings the panel back here).
        beautyBox->setEnabled(false);
        faceWidget->setVisible(false);
        warningWidget->setVisible(false);
        PXPanelForm::showFaceSearch(searchIndicator, true);
        return;
    }
    PXPanelForm::showFaceSearch(searchIndicator, false);
    std::shared_ptr<PXFaceEngineController> c = engineController();
    int faces = 0;
    if (c) {
        tagTransformInfo transform;
        {
            QMutexLocker locker(&dataSource->mutex());
            transform = dataSource->transform;
        }
        form.histWidget->setImage(c->image(transform));
        faces = int(c->faces().size());
    } else {
        form.histWidget->setImage(QImage());
    }
    faceParam = PXFaceSalonParameters();
    if (faces > 0)
        faceIndex = 0;
    showSettings();
    // A photo without a face shows the notice in place of the controls.
    updateFaceControls(faces);
}

void PXFaceFrame::showSettings()
{
    for (int i = 0; i < 4; ++i)
        sliders[i]->setValue(faceParam.*(kSliders[i].level));
    blemishWidget->setStatus(faceParam.deblemish ? Qt::Checked : Qt::Unchecked, true);
}

void PXFaceFrame::updateFaceControls(int faceCount)
{
    const bool enabled = faceCount > 0;
    beautyBox->setEnabled(enabled);
    faceWidget->setVisible(enabled);
    for (QSliderWidget* s : sliders)
        s->setEnabled(enabled);
    blemishWidget->setEnabled(enabled);
    warningWidget->setVisible(!enabled);
}

void PXFaceFrame::onDataSourceRunFinished(QImage image, int /*code*/)
{
    form.histWidget->setImage(image);
}

void PXFaceFrame::setFaceIndex(int index)
{
    // With no controller the count is 0 and every index is refused; with three faces only 0 to 2
    // pass.
    const int faces = controller ? int(controller->faces().size()) : 0;
    if (index < 0 || index >= faces)
        return;
    faceIndex = index;
}

void PXFaceFrame::deactive()
{
    // Disconnecting first keeps a run that finishes later from reaching a panel that has let go of
    // its document.
    if (dataSource)
        QObject::disconnect(dataSource.get(), nullptr, this, nullptr);
    dataSource.reset();
    controller.reset();
    PXPanelForm::showFaceSearch(searchIndicator, false);
    faceIndex = -1;
    faceParam = PXFaceSalonParameters();
    showSettings();
}

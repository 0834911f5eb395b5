/*
 * Panel of sliders for tone, colour, noise and haze, with a histogram of the photo. Every slider
 * reports through applyValue, which stores the value in one of three parameter sets and has
 * runEngine hand all three to the controller and start a run on the data source. The controller is
 * opened on first need and dropped whenever the document changes, is restored or is let go. When
 * the parameter sets are reset, they are written before the sliders, so that a slider reporting
 * its new value finds it already in force and starts no run.
 */
#include "panels/PXAdjustingFrame.h"

#include "panels/PXPanelForm.h"
#include "pipeline/PXCVEngineController.h"
#include "pipeline/PXEngineDataSource.h"
#include "pipeline/PXImageCompose.h"
#include "widgets/QHistogramWidget.h"
#include "widgets/QSliderWidget.h"
#include "widgets/QToolBoxWidget.h"

#include <QFrame>
#include <QMetaObject>
#include <QMutexLocker>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Makes an empty section body and hands its layout back through `layout`, ready for sliders.
// Framed bodies get fixed margins on all sides; the others keep the top and bottom margins the
// layout already has and fix only the left and right.
QWidget* makeContent(QWidget* parent, const char* name, QVBoxLayout*& layout, const char* layoutName, bool framed)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    layout = new QVBoxLayout(w);
    layout->setObjectName(QLatin1String(layoutName));
    layout->setSpacing(9);
    if (framed) {
        layout->setContentsMargins(13, 12, 13, 12);
    } else {
        const QMargins m = layout->contentsMargins();
        layout->setContentsMargins(13, m.top(), 13, m.bottom());
    }
    return w;
}

} // namespace

PXAdjustingFrame::PXAdjustingFrame(QWidget* parent) : PXProcessingFrame(parent)
{
    // The order matters: initFrame configures the sliders that setupUi creates and moves their
    // bodies into sections.
    setupUi();
    initFrame();
}

PXAdjustingFrame::~PXAdjustingFrame() = default;

void PXAdjustingFrame::setupUi()
{
    // Has to run before anything else here, since the histogram, the scroll layout and the parent
    // of the section bodies are taken from the form.
    form.setupUi(this, "PXAdjustingFrame", 507);
    histWidget = form.histWidget;
    scrollLayout = form.scrollLayout;
    QWidget* scrollAreaWidgetContents = form.scrollAreaWidgetContents;

    // Section contents; initFrame moves each into its section.
    retouchWidget = makeContent(scrollAreaWidgetContents, "retouchWidget", verticalLayout_2, "verticalLayout_2", true);
    brightnessWidget = PXPanelForm::makeSlider(retouchWidget, verticalLayout_2, "brightnessWidget");
    contrastWidget = PXPanelForm::makeSlider(retouchWidget, verticalLayout_2, "contrastWidget");
    hightlightsWidget = PXPanelForm::makeSlider(retouchWidget, verticalLayout_2, "hightlightsWidget");
    shadowsWidget = PXPanelForm::makeSlider(retouchWidget, verticalLayout_2, "shadowsWidget");
    // makeSlider is given the layout but makeLine is not, so each rule is added by hand, between
    // the sliders it separates.
    line_3 = PXPanelForm::makeLine(retouchWidget, "line_3", PXPanelForm::GreyRule);
    verticalLayout_2->addWidget(line_3);
    saturationWidget = PXPanelForm::makeSlider(retouchWidget, verticalLayout_2, "saturationWidget");
    vibranceWidget = PXPanelForm::makeSlider(retouchWidget, verticalLayout_2, "vibranceWidget");
    temperatureWidget = PXPanelForm::makeSlider(retouchWidget, verticalLayout_2, "temperatureWidget");
    tintWidget = PXPanelForm::makeSlider(retouchWidget, verticalLayout_2, "tintWidget");
    line_4 = PXPanelForm::makeLine(retouchWidget, "line_4", PXPanelForm::GreyRule);
    verticalLayout_2->addWidget(line_4);
    sharpnessWidget = PXPanelForm::makeSlider(retouchWidget, verticalLayout_2, "sharpnessWidget");
    blurWidget = PXPanelForm::makeSlider(retouchWidget, verticalLayout_2, "blurWidget");

    colorFilterWidget =
        makeContent(scrollAreaWidgetContents, "colorFilterWidget", verticalLayout_6, "verticalLayout_6", true);
    redWidget = PXPanelForm::makeSlider(colorFilterWidget, verticalLayout_6, "redWidget");
    greenWidget = PXPanelForm::makeSlider(colorFilterWidget, verticalLayout_6, "greenWidget");
    blueWidget = PXPanelForm::makeSlider(colorFilterWidget, verticalLayout_6, "blueWidget");
    opacityWidget = PXPanelForm::makeSlider(colorFilterWidget, verticalLayout_6, "opacityWidget");
    line_2 = PXPanelForm::makeLine(colorFilterWidget, "line_2", PXPanelForm::GreyRule);
    verticalLayout_6->addWidget(line_2);
    vignettingWidget = PXPanelForm::makeSlider(colorFilterWidget, verticalLayout_6, "vignettingWidget");

    denoiseWidget = makeContent(scrollAreaWidgetContents, "denoiseWidget", verticalLayout_5, "verticalLayout_5", false);
    luminanceWidget = PXPanelForm::makeSlider(denoiseWidget, verticalLayout_5, "luminanceWidget");
    chrominanceWidget = PXPanelForm::makeSlider(denoiseWidget, verticalLayout_5, "chrominanceWidget");

    hazeWidget = makeContent(scrollAreaWidgetContents, "hazeWidget", verticalLayout, "verticalLayout", false);
    hazeRadiusWidget = PXPanelForm::makeSlider(hazeWidget, verticalLayout, "hazeRadiusWidget");

    retranslateUi();
    QMetaObject::connectSlotsByName(this);
}

// The captions of sliders and sections are not set here but in initFrame.
void PXAdjustingFrame::retranslateUi()
{
    setWindowTitle(QString());
}

// Gives a slider its caption, range, key and start value, then listens to it. The key is what
// applyValue compares to find the parameter, so a new slider needs a branch there as well.
void PXAdjustingFrame::initSlideWidget(QSliderWidget* widget, const QString& desc, int minimum, int maximum,
                                       int value, const QString& name)
{
    widget->setDesc(desc);
    // The range goes in before the value, so that a start such as the temperature's 5000 is set
    // against 2000..12000 and not against the range the widget had before.
    widget->setMinMaxValue(minimum, maximum);
    widget->propertyName = name;
    widget->setValue(value);
    // Connected last, so setting the start value above cannot reach applyValue and start a run.
    connect(widget, &QSliderWidget::propertyValueChanged, this, &PXAdjustingFrame::onPropertyValueChanged);
    connect(widget, &QSliderWidget::propertyValueChanging, this, &PXAdjustingFrame::onPropertyValueChanging);
}

void PXAdjustingFrame::initFrame()
{
    initSlideWidget(contrastWidget, tr("IDS_CONTRAST"), -100, 100, 0, QStringLiteral(CONTRAST_NAME));
    initSlideWidget(brightnessWidget, tr("Exposure"), -100, 100, 0, QStringLiteral(EXPOSURE_NAME));
    initSlideWidget(sharpnessWidget, tr("Sharpness"), 0, 100, 0, QStringLiteral(SHARPNESS_NAME));
    initSlideWidget(blurWidget, tr("Blur"), 0, 100, 0, QStringLiteral(BLUR_NAME));
    initSlideWidget(temperatureWidget, tr("Temperature"), 2000, 12000, 5000, QStringLiteral(TEMPERATURE_NAME));
    initSlideWidget(tintWidget, tr("Tint"), -150, 150, 0, QStringLiteral(TINT_NAME));
    initSlideWidget(hightlightsWidget, tr("Highlights"), -100, 100, 0, QStringLiteral(HIGHLIGHT_NAME));
    initSlideWidget(shadowsWidget, tr("Shadows"), -100, 100, 0, QStringLiteral(SHADOW_NAME));
    initSlideWidget(saturationWidget, tr("IDS_SATURATION"), -100, 100, 0, QStringLiteral(SATURATION_NAME));
    initSlideWidget(vibranceWidget, tr("Vibrance"), -100, 100, 0, QStringLiteral(VIBRANCE_NAME));
    blurWidget->hide();
    // The short key, here "adjust", is the name onPropertyActionTrigged tests to know which
    // section to reset; the two must stay the same.
    retouchBox = PXPanelForm::addSection(scrollLayout, tr("Enhancement"), retouchWidget, "adjust", this, &PXAdjustingFrame::onPropertyActionTrigged);

    initSlideWidget(redWidget, tr("Red"), 0, 255, 255, QStringLiteral(COLOR_FILTER_R_NAME));
    initSlideWidget(greenWidget, tr("Green"), 0, 255, 255, QStringLiteral(COLOR_FILTER_G_NAME));
    initSlideWidget(blueWidget, tr("Blue"), 0, 255, 255, QStringLiteral(COLOR_FILTER_B_NAME));
    // These starts, 255 for each colour and 50 for opacity, are the values the "colorFilter" reset
    // puts back.
    initSlideWidget(opacityWidget, tr("Opacity"), 0, 100, 50, QStringLiteral(COLOR_FILTER_OPACITY_NAME));
    initSlideWidget(vignettingWidget, tr("IDS_VIGNETTING"), 0, 100, 0, QStringLiteral(VIGNETTING_NAME));
    colorFilterBox = PXPanelForm::addSection(scrollLayout, tr("Color Adjustment"), colorFilterWidget, "colorFilter", this, &PXAdjustingFrame::onPropertyActionTrigged);

    initSlideWidget(luminanceWidget, tr("Luminance"), 0, 100, 0, QStringLiteral(LUMINANCE_NAME));
    initSlideWidget(chrominanceWidget, tr("Chrominance"), 0, 100, 0, QStringLiteral(CHROMINANCE_NAME));
    denoiseBox = PXPanelForm::addSection(scrollLayout, tr("Noise Reduction"), denoiseWidget, "denoise", this, &PXAdjustingFrame::onPropertyActionTrigged);

    initSlideWidget(hazeRadiusWidget, tr("Amount"), 0, 50, 0, QStringLiteral(HAZE_RADIUS_NAME));
    hazeBox = PXPanelForm::addSection(scrollLayout, tr("Haze Removal"), hazeWidget, "haze", this, &PXAdjustingFrame::onPropertyActionTrigged);
    // The section is hidden but still built, because restoreControls and the resets set its
    // slider.
    hazeBox->hide();
}

// Stores a slider's value in the parameter that its name stands for and starts a run if that
// changed anything. The parameters are spread over three sets: highlights, shadows and haze are in
// cvParam, the two noise levels in denoiseParam, the rest in lomoParam.
void PXAdjustingFrame::applyValue(const QString& name, int value)
{
    // Pointing at the field lets one comparison and one assignment below serve every slider.
    int* field = nullptr;
    if (name == QLatin1String(EXPOSURE_NAME))
        field = &lomoParam.exposure;
    else if (name == QLatin1String(CONTRAST_NAME))
        field = &lomoParam.contrast;
    else if (name == QLatin1String(HIGHLIGHT_NAME))
        field = &cvParam.highlight;
    else if (name == QLatin1String(SHADOW_NAME))
        field = &cvParam.shadow;
    else if (name == QLatin1String(SATURATION_NAME))
        field = &lomoParam.saturation;
    else if (name == QLatin1String(VIBRANCE_NAME))
        field = &lomoParam.vibrance;
    else if (name == QLatin1String(TEMPERATURE_NAME))
        field = &lomoParam.temperature;
    else if (name == QLatin1String(TINT_NAME))
        field = &lomoParam.tint;
    else if (name == QLatin1String(SHARPNESS_NAME))
        field = &lomoParam.sharpness;
    else if (name == QLatin1String(BLUR_NAME))
        field = &lomoParam.blur;
    else if (name == QLatin1String(COLOR_FILTER_R_NAME))
        field = &lomoParam.filterRed;
    else if (name == QLatin1String(COLOR_FILTER_G_NAME))
        field = &lomoParam.filterGreen;
    else if (name == QLatin1String(COLOR_FILTER_B_NAME))
        field = &lomoParam.filterBlue;
    else if (name == QLatin1String(COLOR_FILTER_OPACITY_NAME))
        field = &lomoParam.filterOpacity;
    else if (name == QLatin1String(VIGNETTING_NAME))
        field = &lomoParam.vignetting;
    else if (name == QLatin1String(LUMINANCE_NAME))
        field = &denoiseParam.luminLevel;
    else if (name == QLatin1String(CHROMINANCE_NAME))
        field = &denoiseParam.colorLevel;
    else if (name == QLatin1String(HAZE_RADIUS_NAME))
        field = &cvParam.dehaze;

    if (field) {
        // A drag reports each position twice (changing, then changed); the
        // second report, and any value already in force, asks for nothing.
        if (*field == value)
            return;
        *field = value;
    }
    runEngine(false);
}

void PXAdjustingFrame::onPropertyValueChanged(QString name, int value)
{
    applyValue(name, value);
}

// Handled like a finished change, so the photo is processed again while the slider is still being
// dragged.
void PXAdjustingFrame::onPropertyValueChanging(QString name, int value)
{
    applyValue(name, value);
}

// Resets one section to fixed values and leaves the parameters of the others as they are. The
// fields are written first and the sliders after them, so whatever the sliders report matches the
// fields and is dropped by applyValue; the single run at the end then covers the whole reset.
void PXAdjustingFrame::onPropertyActionTrigged(QString name)
{
    if (name == QLatin1String("colorFilter")) {
        lomoParam.filterBlue = lomoParam.filterGreen = lomoParam.filterRed = 255;
        lomoParam.filterOpacity = 50;
        // Vignetting has its slider in this section, so it is reset here and not with "adjust".
        lomoParam.vignetting = 0;
        updateLomoControls(lomoParam);
    } else if (name == QLatin1String("denoise")) {
        denoiseParam.luminLevel = denoiseParam.colorLevel = 0;
        luminanceWidget->setValue(denoiseParam.luminLevel);
        chrominanceWidget->setValue(denoiseParam.colorLevel);
    } else if (name == QLatin1String("adjust")) {
        lomoParam.contrast = lomoParam.saturation = lomoParam.exposure = 0;
        // Gamma has no slider in this panel, so applyValue never sets it.
        lomoParam.sharpness = lomoParam.gamma = lomoParam.vibrance = 0;
        lomoParam.temperature = 5000;
        lomoParam.tint = 10;
        cvParam.highlight = cvParam.shadow = 0;
        updateLomoControls(lomoParam);
        // Highlights and shadows belong to cvParam, which updateLomoControls does not reach, so
        // their sliders are set separately.
        hightlightsWidget->setValue(cvParam.highlight);
        shadowsWidget->setValue(cvParam.shadow);
        hazeRadiusWidget->setValue(cvParam.dehaze);
    } else if (name == QLatin1String("haze")) {
        cvParam.dehaze = 0;
        hightlightsWidget->setValue(cvParam.highlight);
        shadowsWidget->setValue(cvParam.shadow);
        hazeRadiusWidget->setValue(cvParam.dehaze);
    }
    runEngine(false);
}

// Hands over all three parameter sets each time, not just the one that changed, so a run always
// reflects the whole panel. With no document open it does nothing, though the values stay in the
// fields.
void PXAdjustingFrame::runEngine(bool /*flag*/)
{
    std::shared_ptr<PXCVEngineController> c = engineController();
    if (!c || !dataSource)
        return;
    // The parameters must be in the controller before asyncRun is called with it.
    c->setLomoEngineParam(lomoParam);
    c->setDenoiseEngineParam(denoiseParam);
    c->setCVEngineParam(cvParam);
    dataSource->asyncRun(c);
}

// Moves the sliders to match `param` without touching lomoParam. Callers pass lomoParam itself,
// already updated; with other values, a slider that reports its change would be taken for an edit
// by the user.
void PXAdjustingFrame::updateLomoControls(const PXLomoEngineParam& param)
{
    saturationWidget->setValue(param.saturation);
    vibranceWidget->setValue(param.vibrance);
    contrastWidget->setValue(param.contrast);
    brightnessWidget->setValue(param.exposure);
    sharpnessWidget->setValue(param.sharpness);
    temperatureWidget->setValue(param.temperature);
    tintWidget->setValue(param.tint);
    vignettingWidget->setValue(param.vignetting);
    redWidget->setValue(param.filterRed);
    greenWidget->setValue(param.filterGreen);
    blueWidget->setValue(param.filterBlue);
    opacityWidget->setValue(param.filterOpacity);
}

// Puts the parameter sets back to their default-constructed values and moves the sliders to match.
// It starts no run itself, so it can also be used when no document is open.
void PXAdjustingFrame::restoreControls()
{
    lomoParam = PXLomoEngineParam();
    denoiseParam = PXDenoiseParameters();
    cvParam = PXCVParameters();
    updateLomoControls(lomoParam);
    luminanceWidget->setValue(denoiseParam.luminLevel);
    chrominanceWidget->setValue(denoiseParam.colorLevel);
    hightlightsWidget->setValue(cvParam.highlight);
    shadowsWidget->setValue(cvParam.shadow);
    hazeRadiusWidget->setValue(cvParam.dehaze);
}

std::shared_ptr<PXCVEngineController> PXAdjustingFrame::engineController()
{
    // Opened once and then kept, so later calls return the same controller until a reset of
    // `controller`. Without a data source the result is empty, and it is also null if the
    // controller is of another type; callers have to test it.
    if (!controller) {
        if (!dataSource)
            return {};
        controller = PXPanelForm::openController<PXCVEngineController>(*dataSource);
    }
    return std::dynamic_pointer_cast<PXCVEngineController>(controller);
}

void PXAdjustingFrame::setEngineDataSource(std::shared_ptr<PXEngineDataSource> source)
{
    // A new document (or the same one handed again) is opened afresh.
    controller.reset();
    PXProcessingFrame::setEngineDataSource(std::move(source));
    // Without a document the sliders go back to their defaults and the histogram is emptied; there
    // is nothing to connect to.
    if (!dataSource) {
        restoreControls();
        histWidget->setImage(QImage());
        return;
    }
    // From here on the histogram follows the document: finished runs bring a new image, and a
    // restore makes the panel start over. deactive undoes both connections.
    connect(dataSource.get(), &PXEngineDataSource::runFinished, this, &PXAdjustingFrame::onDataSourceRunFinished);
    connect(dataSource.get(), &PXEngineDataSource::dataRestored, this, &PXAdjustingFrame::onDataSourceRestored);
    updateDataSource();
}

// Brings the panel to its starting state for the current document: sections enabled, sliders at
// their defaults, and the histogram taken from the controller's image, or emptied if no controller
// could be opened.
void PXAdjustingFrame::updateDataSource()
{
    retouchBox->setEnabled(true);
    colorFilterBox->setEnabled(true);
    denoiseBox->setEnabled(true);
    restoreControls();
    std::shared_ptr<PXCVEngineController> c = engineController();
    if (c && dataSource) {
        // Held until the end of this block, so that the transform and the pixels are read under
        // the data source's mutex, including while the histogram takes the image.
        QMutexLocker locker(&dataSource->mutex());
        const tagTransformInfo& t = dataSource->transform;
        const PXBGRData* data = c->imageData();
        // The short way is open only if the pixels are already what would be shown: no alpha mask,
        // no net rotation and a crop covering the full image. A rotation of 360 passes, 90 does
        // not; for a 400 x 300 photo the crop must be exactly (0, 0, 400, 300).
        if (data && c->alphaMask().isNull() && t.rotation % 360 == 0 && t.crop == QRect(0, 0, data->width, data->height)) {
            // The private copy as it is: counted in place (runs only read
            // it), without a copy of the photo.
            histWidget->setImage(PXImageCompose::wrap(data));
        } else {
            // Also reached when the controller has no image data; otherwise the image is made with
            // the rotation and crop applied.
            histWidget->setImage(c->image(t));
        }
    } else {
        histWidget->setImage(QImage());
    }
}

void PXAdjustingFrame::activate() {}

// Lets go of the document and returns to defaults.
void PXAdjustingFrame::deactive()
{
    if (dataSource) {
        // Has to come before dataSource.reset(), which clears the pointer needed here. The data
        // source may live on elsewhere, and its signals would otherwise still reach this panel.
        disconnect(dataSource.get(), &PXEngineDataSource::runFinished, this, &PXAdjustingFrame::onDataSourceRunFinished);
        disconnect(dataSource.get(), &PXEngineDataSource::dataRestored, this, &PXAdjustingFrame::onDataSourceRestored);
    }
    dataSource.reset();
    controller.reset();
    restoreControls();
}

void PXAdjustingFrame::onDataSourceRunFinished(QImage image, int /*errorCode*/)
{
    histWidget->setImage(image);
}

void PXAdjustingFrame::onDataSourceRestored()
{
    // Dropping the old controller first makes engineController below open a new one on the
    // restored document instead of returning the one already held.
    controller.reset();
    restoreControls();
    std::shared_ptr<PXCVEngineController> c = engineController();
    const PXBGRData* data = c ? c->imageData() : nullptr;
    if (!data || !data->data) {
        histWidget->setImage(QImage());
        return;
    }
    // Wraps the controller's pixels without copying, so they must stay alive while `shown` uses
    // them; `c` keeps the controller until the end of the call. The stride is passed because Qt
    // would otherwise expect rows padded to 4 bytes: 5 pixels are 15 bytes packed but 16 padded.
    QImage shown(data->data, data->width, data->height, data->stride, QImage::Format_BGR888);
    // BGR888 has no room for alpha, so setting it converts `shown` to another format with its own
    // memory, and the controller's pixels stay unchanged.
    if (!c->alphaMask().isNull())
        shown.setAlphaChannel(c->alphaMask());
    histWidget->setImage(shown);
}

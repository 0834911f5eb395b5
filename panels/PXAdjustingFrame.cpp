#include "panels/PXAdjustingFrame.h"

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

const char* const kLineStyle = "QFrame\n{\n\tborder:none;\n\tbackground-color:black;\n\tmax-height : 1px;\n}";
const char* const kSeparatorStyle = "QFrame\n{\n\tborder:none;\n\tbackground-color:#444444;\n\tmax-height : 1px;\n}";

QFrame* makeLine(QWidget* parent, const char* name, const char* style)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    f->setStyleSheet(QLatin1String(style));
    return f;
}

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

QSliderWidget* makeSlider(QWidget* parent, QVBoxLayout* layout, const char* name)
{
    auto* s = new QSliderWidget(parent);
    s->setObjectName(QLatin1String(name));
    layout->addWidget(s);
    return s;
}

} // namespace

PXAdjustingFrame::PXAdjustingFrame(QWidget* parent) : PXProcessingFrame(parent)
{
    setupUi();
    initFrame();
}

PXAdjustingFrame::~PXAdjustingFrame() = default;

void PXAdjustingFrame::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PXAdjustingFrame"));
    resize(240, 507);
    setMinimumSize(240, 0);
    setMaximumSize(240, QWIDGETSIZE_MAX);
    setWindowTitle(QString());

    verticalLayout_4 = new QVBoxLayout(this);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    verticalLayout_4->setContentsMargins(0, 0, 0, 0);

    histWidget = new QHistogramWidget(this);
    histWidget->setObjectName(QStringLiteral("histWidget"));
    histWidget->setFixedHeight(120);
    verticalLayout_4->addWidget(histWidget);

    line = makeLine(this, "line", kLineStyle);
    verticalLayout_4->addWidget(line);

    verticalLayout_19 = new QVBoxLayout;
    verticalLayout_19->setObjectName(QStringLiteral("verticalLayout_19"));
    {
        const QMargins m = verticalLayout_19->contentsMargins();
        verticalLayout_19->setContentsMargins(m.left(), 0, m.right(), m.bottom());
    }

    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scrollArea->setMinimumWidth(240);
    scrollArea->setMaximumWidth(240);
    scrollArea->setBaseSize(0, 1000);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    scrollArea->setWidgetResizable(true);
    scrollArea->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);

    scrollAreaWidgetContents = new QWidget;
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollAreaWidgetContents->setMinimumWidth(240);
    scrollAreaWidgetContents->setMaximumWidth(250);
    scrollAreaWidgetContents->setContextMenuPolicy(Qt::NoContextMenu);
    verticalLayout_10 = new QVBoxLayout(scrollAreaWidgetContents);
    verticalLayout_10->setObjectName(QStringLiteral("verticalLayout_10"));
    verticalLayout_10->setContentsMargins(0, 0, 0, 0);
    scrollLayout = new QVBoxLayout;
    scrollLayout->setObjectName(QStringLiteral("scrollLayout"));
    verticalLayout_10->addLayout(scrollLayout);
    verticalLayout_10->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    scrollArea->setWidget(scrollAreaWidgetContents);
    verticalLayout_19->addWidget(scrollArea);
    verticalLayout_4->addLayout(verticalLayout_19);

    // Section contents; initFrame moves each into its section.
    retouchWidget = makeContent(scrollAreaWidgetContents, "retouchWidget", verticalLayout_2, "verticalLayout_2", true);
    brightnessWidget = makeSlider(retouchWidget, verticalLayout_2, "brightnessWidget");
    contrastWidget = makeSlider(retouchWidget, verticalLayout_2, "contrastWidget");
    hightlightsWidget = makeSlider(retouchWidget, verticalLayout_2, "hightlightsWidget");
    shadowsWidget = makeSlider(retouchWidget, verticalLayout_2, "shadowsWidget");
    line_3 = makeLine(retouchWidget, "line_3", kSeparatorStyle);
    verticalLayout_2->addWidget(line_3);
    saturationWidget = makeSlider(retouchWidget, verticalLayout_2, "saturationWidget");
    vibranceWidget = makeSlider(retouchWidget, verticalLayout_2, "vibranceWidget");
    temperatureWidget = makeSlider(retouchWidget, verticalLayout_2, "temperatureWidget");
    tintWidget = makeSlider(retouchWidget, verticalLayout_2, "tintWidget");
    line_4 = makeLine(retouchWidget, "line_4", kSeparatorStyle);
    verticalLayout_2->addWidget(line_4);
    sharpnessWidget = makeSlider(retouchWidget, verticalLayout_2, "sharpnessWidget");
    blurWidget = makeSlider(retouchWidget, verticalLayout_2, "blurWidget");

    colorFilterWidget =
        makeContent(scrollAreaWidgetContents, "colorFilterWidget", verticalLayout_6, "verticalLayout_6", true);
    redWidget = makeSlider(colorFilterWidget, verticalLayout_6, "redWidget");
    greenWidget = makeSlider(colorFilterWidget, verticalLayout_6, "greenWidget");
    blueWidget = makeSlider(colorFilterWidget, verticalLayout_6, "blueWidget");
    opacityWidget = makeSlider(colorFilterWidget, verticalLayout_6, "opacityWidget");
    line_2 = makeLine(colorFilterWidget, "line_2", kSeparatorStyle);
    verticalLayout_6->addWidget(line_2);
    vignettingWidget = makeSlider(colorFilterWidget, verticalLayout_6, "vignettingWidget");

    denoiseWidget = makeContent(scrollAreaWidgetContents, "denoiseWidget", verticalLayout_5, "verticalLayout_5", false);
    luminanceWidget = makeSlider(denoiseWidget, verticalLayout_5, "luminanceWidget");
    chrominanceWidget = makeSlider(denoiseWidget, verticalLayout_5, "chrominanceWidget");

    hazeWidget = makeContent(scrollAreaWidgetContents, "hazeWidget", verticalLayout, "verticalLayout", false);
    hazeRadiusWidget = makeSlider(hazeWidget, verticalLayout, "hazeRadiusWidget");

    retranslateUi();
    QMetaObject::connectSlotsByName(this);
}

void PXAdjustingFrame::retranslateUi()
{
    setWindowTitle(QString());
}

void PXAdjustingFrame::initSlideWidget(QSliderWidget* widget, const QString& desc, int minimum, int maximum,
                                       int value, const QString& name)
{
    widget->setDesc(desc);
    widget->setMinMaxValue(minimum, maximum);
    widget->propertyName = name;
    widget->setValue(value);
    connect(widget, &QSliderWidget::propertyValueChanged, this, &PXAdjustingFrame::onPropertyValueChanged);
    connect(widget, &QSliderWidget::propertyValueChanging, this, &PXAdjustingFrame::onPropertyValueChanging);
}

QToolBoxWidget* PXAdjustingFrame::addSection(const QString& title, QWidget* content, const char* actionName)
{
    auto* box = new QToolBoxWidget(nullptr, QToolBoxWidget::PlainSection);
    box->addWidget(title, content, true);
    box->actionName = QLatin1String(actionName);
    connect(box, &QToolBoxWidget::actionTrigged, this, &PXAdjustingFrame::onPropertyActionTrigged);
    scrollLayout->addWidget(box);
    return box;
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
    retouchBox = addSection(tr("Enhancement"), retouchWidget, "adjust");

    initSlideWidget(redWidget, tr("Red"), 0, 255, 255, QStringLiteral(COLOR_FILTER_R_NAME));
    initSlideWidget(greenWidget, tr("Green"), 0, 255, 255, QStringLiteral(COLOR_FILTER_G_NAME));
    initSlideWidget(blueWidget, tr("Blue"), 0, 255, 255, QStringLiteral(COLOR_FILTER_B_NAME));
    initSlideWidget(opacityWidget, tr("Opacity"), 0, 100, 50, QStringLiteral(COLOR_FILTER_OPACITY_NAME));
    initSlideWidget(vignettingWidget, tr("IDS_VIGNETTING"), 0, 100, 0, QStringLiteral(VIGNETTING_NAME));
    colorFilterBox = addSection(tr("Color Adjustment"), colorFilterWidget, "colorFilter");

    initSlideWidget(luminanceWidget, tr("Luminance"), 0, 100, 0, QStringLiteral(LUMINANCE_NAME));
    initSlideWidget(chrominanceWidget, tr("Chrominance"), 0, 100, 0, QStringLiteral(CHROMINANCE_NAME));
    denoiseBox = addSection(tr("Noise Reduction"), denoiseWidget, "denoise");

    initSlideWidget(hazeRadiusWidget, tr("Amount"), 0, 50, 0, QStringLiteral(HAZE_RADIUS_NAME));
    hazeBox = addSection(tr("Haze Removal"), hazeWidget, "haze");
    hazeBox->hide();
}

void PXAdjustingFrame::applyValue(const QString& name, int value)
{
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

void PXAdjustingFrame::onPropertyValueChanging(QString name, int value)
{
    applyValue(name, value);
}

void PXAdjustingFrame::onPropertyActionTrigged(QString name)
{
    if (name == QLatin1String("colorFilter")) {
        lomoParam.filterBlue = lomoParam.filterGreen = lomoParam.filterRed = 255;
        lomoParam.filterOpacity = 50;
        lomoParam.vignetting = 0;
        updateLomoControls(lomoParam);
    } else if (name == QLatin1String("denoise")) {
        denoiseParam.luminLevel = denoiseParam.colorLevel = 0;
        luminanceWidget->setValue(denoiseParam.luminLevel);
        chrominanceWidget->setValue(denoiseParam.colorLevel);
    } else if (name == QLatin1String("adjust")) {
        lomoParam.contrast = lomoParam.saturation = lomoParam.exposure = 0;
        lomoParam.sharpness = lomoParam.gamma = lomoParam.vibrance = 0;
        lomoParam.temperature = 5000;
        lomoParam.tint = 10;
        cvParam.highlight = cvParam.shadow = 0;
        updateLomoControls(lomoParam);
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

void PXAdjustingFrame::runEngine(bool /*flag*/)
{
    std::shared_ptr<PXCVEngineController> c = engineController();
    if (!c || !dataSource)
        return;
    c->setLomoEngineParam(lomoParam);
    c->setDenoiseEngineParam(denoiseParam);
    c->setCVEngineParam(cvParam);
    dataSource->asyncRun(c);
}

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
    if (!controller) {
        if (!dataSource)
            return {};
        auto made = std::make_shared<PXCVEngineController>();
        {
            // No run writes the working image while the controller copies it.
            QMutexLocker locker(&dataSource->mutex());
            if (!dataSource->workingImage)
                return {};
            made->openEngine(dataSource->workingImage, QImage(dataSource->alphaMask));
        }
        controller = made;
    }
    return std::dynamic_pointer_cast<PXCVEngineController>(controller);
}

void PXAdjustingFrame::setEngineDataSource(std::shared_ptr<PXEngineDataSource> source)
{
    // A new document (or the same one handed again) is opened afresh.
    controller.reset();
    PXProcessingFrame::setEngineDataSource(std::move(source));
    if (!dataSource) {
        restoreControls();
        histWidget->setImage(QImage());
        return;
    }
    connect(dataSource.get(), &PXEngineDataSource::runFinished, this, &PXAdjustingFrame::onDataSourceRunFinished);
    connect(dataSource.get(), &PXEngineDataSource::dataRestored, this, &PXAdjustingFrame::onDataSourceRestored);
    updateDataSource();
}

void PXAdjustingFrame::updateDataSource()
{
    retouchBox->setEnabled(true);
    colorFilterBox->setEnabled(true);
    denoiseBox->setEnabled(true);
    restoreControls();
    std::shared_ptr<PXCVEngineController> c = engineController();
    if (c && dataSource) {
        QMutexLocker locker(&dataSource->mutex());
        const tagTransformInfo& t = dataSource->transform;
        const PXBGRData* data = c->imageData();
        if (data && c->alphaMask().isNull() && t.rotation % 360 == 0 && t.crop == QRect(0, 0, data->width, data->height)) {
            // The private copy as it is: counted in place (runs only read
            // it), without a copy of the photo.
            histWidget->setImage(PXImageCompose::wrap(data));
        } else {
            histWidget->setImage(c->image(t));
        }
    } else {
        histWidget->setImage(QImage());
    }
}

void PXAdjustingFrame::activate() {}

void PXAdjustingFrame::deactive()
{
    if (dataSource) {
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
    controller.reset();
    restoreControls();
    std::shared_ptr<PXCVEngineController> c = engineController();
    const PXBGRData* data = c ? c->imageData() : nullptr;
    if (!data || !data->data) {
        histWidget->setImage(QImage());
        return;
    }
    QImage shown(data->data, data->width, data->height, data->stride, QImage::Format_BGR888);
    if (!c->alphaMask().isNull())
        shown.setAlphaChannel(c->alphaMask());
    histWidget->setImage(shown);
}

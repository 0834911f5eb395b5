#pragma once

#include "QtAlgorithms/QOpenCV/cvengine/PXCVParameters.h"
#include "engines/denoise/PXDenoiseEngine.h"
#include "engines/tone/PXLomoEngine.h"
#include "panels/PXPanelForm.h"
#include "panels/PXProcessingFrame.h"

#include <QImage>
#include <QString>

#include <memory>

class PXCVEngineController;
class QFrame;
class QHistogramWidget;
class QScrollArea;
class QSliderWidget;
class QSpacerItem;
class QToolBoxWidget;
class QVBoxLayout;
class QWidget;

// The keys the Adjust panel's sliders carry.
#define EXPOSURE_NAME "exposure"
#define CONTRAST_NAME "contrast"
#define HIGHLIGHT_NAME "highlight"
#define SHADOW_NAME "shadow"
#define SATURATION_NAME "saturation"
#define VIBRANCE_NAME "vibrance"
#define TEMPERATURE_NAME "temperature"
#define TINT_NAME "tint"
#define SHARPNESS_NAME "sharpness"
#define BLUR_NAME "blur"
#define COLOR_FILTER_R_NAME "colorFilterRed"
#define COLOR_FILTER_G_NAME "colorFilterGreen"
#define COLOR_FILTER_B_NAME "colorFilterBlue"
#define COLOR_FILTER_OPACITY_NAME "colorFilterOpacity"
#define VIGNETTING_NAME "vignetting"
#define LUMINANCE_NAME "luminance"
#define CHROMINANCE_NAME "chrominance"
#define HAZE_RADIUS_NAME "hazeRadius"

// The Adjust tool: tone, colour filter, vignetting and noise reduction
// sliders in sections, each with a reset button, over a histogram of the
// latest result. Every new slider position hands the three settings records
// to the panel's controller and asks the document for a run; the document
// keeps only the newest request, so a drag costs one run per position the
// worker can reach.
class PXAdjustingFrame : public PXProcessingFrame
{
    Q_OBJECT
public:
    explicit PXAdjustingFrame(QWidget* parent = nullptr);
    ~PXAdjustingFrame() override;

    void setEngineDataSource(std::shared_ptr<PXEngineDataSource> source) override;
    void activate() override;
    void deactive() override;

    // The panel's controller, made (on the document's working image) when
    // the panel holds none; empty without a document.
    std::shared_ptr<PXCVEngineController> engineController();

    const PXLomoEngineParam& lomoSettings() const { return lomoParam; }
    const PXDenoiseParameters& denoiseSettings() const { return denoiseParam; }
    const PXCVParameters& cvSettings() const { return cvParam; }

    QToolBoxWidget* retouchSection() const { return retouchBox; }
    QToolBoxWidget* colorFilterSection() const { return colorFilterBox; }
    QToolBoxWidget* denoiseSection() const { return denoiseBox; }
    QToolBoxWidget* hazeSection() const { return hazeBox; }
    QHistogramWidget* histogram() const { return histWidget; }

public Q_SLOTS:
    void onPropertyValueChanged(QString name, int value);
    void onPropertyValueChanging(QString name, int value);
    void onPropertyActionTrigged(QString name);
    void onDataSourceRunFinished(QImage image, int errorCode);
    void onDataSourceRestored();

private:
    void setupUi();
    void retranslateUi();
    void initFrame();
    void initSlideWidget(QSliderWidget* widget, const QString& desc, int minimum, int maximum, int value,
                         const QString& name);
    void applyValue(const QString& name, int value);
    void runEngine(bool flag);
    void updateLomoControls(const PXLomoEngineParam& param);
    void restoreControls();
    void updateDataSource();

    PXLomoEngineParam lomoParam;
    PXDenoiseParameters denoiseParam;
    PXCVParameters cvParam;

    QToolBoxWidget* retouchBox = nullptr;
    QToolBoxWidget* colorFilterBox = nullptr;
    QToolBoxWidget* denoiseBox = nullptr;
    QToolBoxWidget* hazeBox = nullptr;

    // Form.
    PXPanelFrameForm form;
    QHistogramWidget* histWidget = nullptr;
    QVBoxLayout* scrollLayout = nullptr;
    QWidget* retouchWidget = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QWidget* colorFilterWidget = nullptr;
    QVBoxLayout* verticalLayout_6 = nullptr;
    QWidget* denoiseWidget = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    QWidget* hazeWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QFrame* line_2 = nullptr;
    QFrame* line_3 = nullptr;
    QFrame* line_4 = nullptr;

    QSliderWidget* brightnessWidget = nullptr;
    QSliderWidget* contrastWidget = nullptr;
    QSliderWidget* hightlightsWidget = nullptr;
    QSliderWidget* shadowsWidget = nullptr;
    QSliderWidget* saturationWidget = nullptr;
    QSliderWidget* vibranceWidget = nullptr;
    QSliderWidget* temperatureWidget = nullptr;
    QSliderWidget* tintWidget = nullptr;
    QSliderWidget* sharpnessWidget = nullptr;
    QSliderWidget* blurWidget = nullptr;
    QSliderWidget* redWidget = nullptr;
    QSliderWidget* greenWidget = nullptr;
    QSliderWidget* blueWidget = nullptr;
    QSliderWidget* opacityWidget = nullptr;
    QSliderWidget* vignettingWidget = nullptr;
    QSliderWidget* luminanceWidget = nullptr;
    QSliderWidget* chrominanceWidget = nullptr;
    QSliderWidget* hazeRadiusWidget = nullptr;
};

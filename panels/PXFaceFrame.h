#pragma once

#include "face/salon/PXFaceSalonParameters.h"
#include "panels/PXPanelForm.h"
#include "panels/PXProcessingFrame.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

class PXFaceEngineController;
class QBusyIndicator;
class QLabel;
class QOnOffWidget;
class QSliderWidget;
class QToolBoxWidget;

// The keys the Face Clean panel's controls carry.
#define SKINSOFTEN_NAME "SKINSOFTEN_NAME"
#define SKINWHITEN_NAME "SKINWHITEN_NAME"
#define SHINE_REMOVAL_NAME "SHINE_REMOVAL_NAME"
#define DEPOUCH_NAME "DEPOUCH_NAME"
#define DEBLEMISH_NAME "DEBLEMISH_NAME"

// The Face Clean tool: skin softening, whitening, shine and eye-circle
// removal as sliders and blemish removal as a switch, over every face that
// the panel's face controller found. Every change hands the one retouch
// record to the controller and asks the document for a run. Without a face,
// or while no face-salon engine is linked, a notice stands in place of the
// controls.
class PXFaceFrame : public PXProcessingFrame
{
    Q_OBJECT
public:
    // One slider of the panel: its form object, key, caption (translated in
    // this class's context) and the level and status it writes.
    struct RetouchSlider
    {
        const char* widget;
        const char* key;
        const char* caption;
        int PXFaceSalonParameters::*level;
        uint8_t PXFaceSalonParameters::*status;
    };
    static const RetouchSlider kSliders[4];

    explicit PXFaceFrame(QWidget* parent = nullptr);
    ~PXFaceFrame() override;

    void setEngineDataSource(std::shared_ptr<PXEngineDataSource> source) override;
    void deactive() override;

    // The panel's controller, made on the document's working image with its
    // faces detected inside the current crop; empty without a document.
    std::shared_ptr<PXFaceEngineController> engineController();

    const PXFaceSalonParameters& faceSettings() const { return faceParam; }
    int selectedFace() const { return faceIndex; }
    QToolBoxWidget* beautySection() const { return beautyBox; }
    QHistogramWidget* histogram() const { return form.histWidget; }
    // The busy sign shown while the document is still finding the faces.
    QBusyIndicator* faceSearchIndicator() const { return searchIndicator; }

public Q_SLOTS:
    void onPropertyValueChanged(QString name, int value);
    void onPropertyValueChanging(QString name, int value);
    void onPropertyActionTrigged(QString name);
    void onDataSourceRunFinished(QImage image, int code);
    void onDataSourceRestored();
    // The face last double-clicked in the editor's view; every face gets
    // the same record, so this only remembers it. An index off the list of
    // faces is ignored.
    void setFaceIndex(int index);

private:
    void setupUi();
    void initFrame();
    void initSlideWidget(QSliderWidget* widget, const QString& desc, int minimum, int maximum, const QString& name,
                         int value);
    void applyValue(const QString& name, int value);
    void runEngine(bool flag);
    void updateFaceControls(int faceCount);
    // Shows the record's levels and switch, without signals.
    void showSettings();

    PXFaceSalonParameters faceParam;
    int faceIndex = -1;
    QToolBoxWidget* beautyBox = nullptr;

    // Form.
    PXPanelFrameForm form;
    QWidget* faceWidget = nullptr;
    QSliderWidget* sliders[4] = {};
    QOnOffWidget* blemishWidget = nullptr;
    QWidget* warningWidget = nullptr;
    QBusyIndicator* searchIndicator = nullptr;
    QLabel* iconLabel = nullptr;
    QLabel* faceLabel = nullptr;
};

#pragma once

#include "panels/PXPanelForm.h"
#include "panels/PXProcessingFrame.h"
#include "pipeline/PXFaceMaskEngine.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <memory>

class PXFaceEngineController;
class QButtonGroup;
class QCheckBox;
class QBusyIndicator;
class QLabel;
class QToolBoxWidget;

// The Face Mosaic tool: one mask record per face that the panel's face
// controller found (None, Low, Rounded Box to begin with), the faces'
// rectangles in the editor's after view, and check boxes for the selected
// face's type, strength and shape. A double-click on a rectangle selects
// that face; every choice hands all records to the controller and starts
// one run. Without a face the panel shows a notice instead of its controls.
class PXFaceMaskFrame : public PXProcessingFrame
{
    Q_OBJECT
public:
    explicit PXFaceMaskFrame(QWidget* parent = nullptr);
    ~PXFaceMaskFrame() override;

    void setEngineDataSource(std::shared_ptr<PXEngineDataSource> source) override;
    void deactive() override;

    // The panel's controller, made on the document's working image with its
    // faces detected inside the current crop; empty without a document.
    std::shared_ptr<PXFaceEngineController> engineController();

    const PXFaceMaskParam& maskSettings() const { return masks; }
    int selectedFace() const { return currentFace; }
    // The rectangles of the controller's faces as the after view shows them
    // (cut by the crop, turned by the rotation).
    QList<QRect> displayRects() const;

    QToolBoxWidget* maskSection() const { return toolBox; }
    QHistogramWidget* histogram() const { return form.histWidget; }
    // The busy sign shown while the document is still finding the faces.
    QBusyIndicator* faceSearchIndicator() const { return searchIndicator; }

public Q_SLOTS:
    // Selects the face whose record the controls show; an index off the
    // list is ignored.
    void setFaceIndex(int index);

private Q_SLOTS:
    void onPropertyActionTrigged(QString actionName);
    void onDataSourceRunFinished(QImage image, int code);
    void onDataSourceRestored();
    void onDataSourceTransformChanged();
    void onMaskTypeToggled(int id, bool checked);
    void onMaskStrengthToggled(int id, bool checked);
    void onMaskShapeToggled(int id, bool checked);

private:
    void setupUi();
    void initFrame();
    void runEngine(bool flag);
    void updateMaskControls(const PXFaceMask& mask);
    void updateMaskControlsAsDefault();
    void enableStrengthAndShape(bool enabled);
    bool hasFace(int index) const { return index >= 0 && index < masks.masks.size(); }

    PXFaceMaskParam masks;
    int currentFace = 0;
    QToolBoxWidget* toolBox = nullptr;
    QButtonGroup* typeGroup = nullptr;
    QButtonGroup* strengthGroup = nullptr;
    QButtonGroup* shapeGroup = nullptr;

    // Form.
    PXPanelFrameForm form;
    QWidget* faceMasoicWidget = nullptr;
    QWidget* maskOptionWidget = nullptr;
    QLabel* tipsLabel = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_3 = nullptr;
    QCheckBox* nomaskChck = nullptr;
    QCheckBox* mosaicChck = nullptr;
    QCheckBox* glassChck = nullptr;
    QCheckBox* lowChck = nullptr;
    QCheckBox* mediumChck = nullptr;
    QCheckBox* highChck = nullptr;
    QCheckBox* roundedChck = nullptr;
    QCheckBox* ellipseChck = nullptr;
    QWidget* warningWidget = nullptr;
    QBusyIndicator* searchIndicator = nullptr;
    QLabel* iconLabel = nullptr;
    QLabel* faceLabel = nullptr;
};
